// Small data interfaces that commands and workspaces carry. The host registers a plain
// implementation of each (for command bosses) and a persistent one (for database objects).
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

// One value of type T.
template <class T>
class IValueData : public IPMUnknown {
 public:
  virtual void Set(T v) = 0;
  virtual T Get() const = 0;
};

class IBoolData : public IValueData<bool> {
 public:
  static constexpr PMIID kDefaultIID = IID_IBOOLDATA;
  using IValueData::Set;
  // The host's 16-bit forms, as plug-ins call them.
  void Set(int16 v) { Set(v != 0); }
  void Set(int v) { Set(v != 0); }
  bool16 GetBool() const { return Get() ? 1 : 0; }
};

class IIntData : public IValueData<int32> {
 public:
  static constexpr PMIID kDefaultIID = IID_IINTDATA;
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

class IRealData : public IValueData<PMReal> {
 public:
  static constexpr PMIID kDefaultIID = IID_IREALDATA;
};

class IStringData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTRINGDATA;
  virtual void Set(const PMString& s) = 0;
  virtual const PMString& GetString() const = 0;
};
