// Small data interfaces that commands and workspaces carry. The host registers a plain
// implementation of each (for command bosses) and a persistent one (for database objects).
#pragma once
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IBoolData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{0x1F120};
  virtual void Set(bool v) = 0;
  virtual bool Get() const = 0;
};

class IIntData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{0x1F121};
  virtual void Set(int32 v) = 0;
  virtual int32 Get() const = 0;
};

class IUIDData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{0x1F122};
  virtual void Set(IDataBase* db, UID uid) = 0;
  virtual void Set(const UIDRef& ref) = 0;
  virtual UID GetUID() const = 0;
  virtual IDataBase* GetItemDataBase() const = 0;
  virtual UIDRef GetRef() const = 0;
};

class IRealData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{0x1F123};
  virtual void Set(PMReal v) = 0;
  virtual PMReal Get() const = 0;
};

class IStringData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID{0x1F124};
  virtual void Set(const PMString& s) = 0;
  virtual const PMString& GetString() const = 0;
};

// Implementation ids of the host's generic data, for plug-ins' class definitions.
constexpr ImplementationID kBoolDataImpl{0x1F120};
constexpr ImplementationID kIntDataImpl{0x1F121};
constexpr ImplementationID kUIDDataImpl{0x1F122};
constexpr ImplementationID kRealDataImpl{0x1F123};
constexpr ImplementationID kStringDataImpl{0x1F124};
constexpr ImplementationID kPersistBoolDataImpl{0x1F130};
constexpr ImplementationID kPersistIntDataImpl{0x1F131};
constexpr ImplementationID kPersistUIDDataImpl{0x1F132};
constexpr ImplementationID kPersistRealDataImpl{0x1F133};
constexpr ImplementationID kPersistStringDataImpl{0x1F134};
