// Small data interfaces that commands and workspaces carry. The host registers a plain
// implementation of each (for command bosses) and a persistent one (for database objects).
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IBoolData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IBOOLDATA;
  virtual void Set(bool v) = 0;
  virtual bool Get() const = 0;
  // The host's 16-bit forms, as plug-ins call them.
  void Set(int16 v) { Set(v != 0); }
  void Set(int v) { Set(v != 0); }
  bool16 GetBool() const { return Get() ? 1 : 0; }
};

class IIntData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IINTDATA;
  virtual void Set(int32 v) = 0;
  virtual int32 Get() const = 0;
};

class IUIDData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IUIDDATA;
  virtual void Set(IDataBase* db, UID uid) = 0;
  virtual void Set(const UIDRef& ref) = 0;
  virtual UID GetUID() const = 0;
  virtual IDataBase* GetItemDataBase() const = 0;
  virtual UIDRef GetRef() const = 0;
};

class IRealData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IREALDATA;
  virtual void Set(PMReal v) = 0;
  virtual PMReal Get() const = 0;
};

class IStringData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTRINGDATA;
  virtual void Set(const PMString& s) = 0;
  virtual const PMString& GetString() const = 0;
};
