// The component model: every host object is a boss, an instance of a boss class made of
// (interface id -> implementation id) pairs. Callers never see the boss itself, only its
// interfaces; each interface answers QueryInterface for any other interface of the same
// boss, and the reference count belongs to the boss, so any interface keeps it alive.
//
// The three operations of IPMUnknown come first in every vtable: a plug-in may call an
// interface of another plug-in through its own declaration of that interface.
#pragma once
#include "indesign/K2Export.h"
#include <memory>
#include <utility>

#include "indesign/IDTypes.h"

class IDataBase;
class IPMStream;
class K2Boss;

class IPMUnknown {
 public:
  // The interface iid of the same boss, counted (the caller releases it); null when the
  // boss has no such interface.
  virtual IPMUnknown* QueryInterface(PMIID iid) const = 0;
  virtual void AddRef() const = 0;
  virtual void Release() const = 0;
  // The host's own implementations answer the boss they belong to (K2GetBoss); any other null.
  virtual K2Boss* GetImplBoss() const { return nullptr; }

 protected:
  ~IPMUnknown() = default;  // bosses delete their implementations, never callers
};

// A counted reference to an interface of type T. Each interface declares kDefaultIID.
template <class T>
class InterfacePtr {
 public:
  InterfacePtr() = default;
  // Takes over a reference the caller already holds (the result of a Query... call).
  explicit InterfacePtr(T* p) : fP(p) {}
  // Queries iid of the boss of `from` (adds a reference of its own).
  InterfacePtr(const IPMUnknown* from, PMIID iid)
      : fP(from ? static_cast<T*>(from->QueryInterface(iid)) : nullptr) {}
  explicit InterfacePtr(const IPMUnknown* from) : InterfacePtr(from, T::kDefaultIID) {}
  template <class U>
  explicit InterfacePtr(const InterfacePtr<U>& from) : InterfacePtr(from.get(), T::kDefaultIID) {}
  template <class U>
  InterfacePtr(const InterfacePtr<U>& from, PMIID iid) : InterfacePtr(from.get(), iid) {}
  // Instantiates iid of object uid in db (defined in IDataBase.h).
  InterfacePtr(IDataBase* db, UID uid, PMIID iid);
  InterfacePtr(IDataBase* db, UID uid) : InterfacePtr(db, uid, T::kDefaultIID) {}
  template <class R, class = decltype(std::declval<const R&>().GetDataBase())>
  InterfacePtr(const R& ref, PMIID iid) : InterfacePtr(ref.GetDataBase(), ref.GetUID(), iid) {}
  template <class R, class = decltype(std::declval<const R&>().GetDataBase())>
  explicit InterfacePtr(const R& ref) : InterfacePtr(ref.GetDataBase(), ref.GetUID(), T::kDefaultIID) {}

  InterfacePtr(const InterfacePtr& o) : fP(o.fP) {
    if (fP) fP->AddRef();
  }
  InterfacePtr(InterfacePtr&& o) noexcept : fP(o.fP) { o.fP = nullptr; }
  InterfacePtr& operator=(const InterfacePtr& o) {
    if (o.fP) o.fP->AddRef();
    reset(o.fP);
    return *this;
  }
  InterfacePtr& operator=(InterfacePtr&& o) noexcept {
    if (this != &o) {
      reset(o.fP);
      o.fP = nullptr;
    }
    return *this;
  }
  ~InterfacePtr() { reset(); }

  T* get() const { return fP; }
  T* operator->() const { return fP; }
  T& operator*() const { return *fP; }
  explicit operator bool() const { return fP != nullptr; }
  bool operator!() const { return fP == nullptr; }
  operator T*() const { return fP; }
  // Gives up the reference without releasing it.
  T* forget() {
    T* p = fP;
    fP = nullptr;
    return p;
  }
  void reset(T* p = nullptr) {
    T* old = fP;
    fP = p;
    if (old) old->Release();
  }

 private:
  T* fP = nullptr;
};

// The boss behind every interface. Implementations reach it through CPMUnknown.
class K2_API K2Boss {
 public:
  IPMUnknown* QueryInterface(PMIID iid) const;
  void AddRef() const;
  void Release() const;
  ClassID GetClass() const { return fClass; }
  IDataBase* GetDataBase() const { return fDataBase; }
  UID GetUID() const { return fUID; }
  // Announces a change of a persistent implementation: marks the object dirty and, inside
  // a command, records its state once for undo.
  void PreDirty(ImplementationID impl);

 private:
  friend class K2ObjectModel;
  K2Boss() = default;
  ClassID fClass;
  IDataBase* fDataBase = nullptr;
  UID fUID;
  mutable int32 fRefCount = 0;
  struct Data;
  Data* fData = nullptr;
};

// Persistent implementations stream their state in both directions through one routine;
// documents are saved and undo restores through it.
class IPMPersist {
 public:
  virtual void ReadWrite(IPMStream* s, ImplementationID prop) = 0;
  // Undo keeps an object's state as it was before a change, and again after. A large
  // implementation (a story's text) answers a state that shares what later changes leave
  // alone, so that each undo step costs what changed; null: the state is its ReadWrite bytes.
  virtual std::shared_ptr<const void> SaveUndoState(ImplementationID) const { return nullptr; }
  virtual void RestoreUndoState(ImplementationID, const std::shared_ptr<const void>&) {}

 protected:
  ~IPMPersist() = default;
};

// Base of every implementation: the three operations over the boss.
template <class T>
class CPMUnknown : public T {
 public:
  explicit CPMUnknown(K2Boss* boss) : fBoss(boss) {}
  CPMUnknown(const CPMUnknown&) = delete;
  CPMUnknown& operator=(const CPMUnknown&) = delete;
  virtual ~CPMUnknown() = default;

  IPMUnknown* QueryInterface(PMIID iid) const override { return fBoss->QueryInterface(iid); }
  void AddRef() const override { fBoss->AddRef(); }
  void Release() const override { fBoss->Release(); }
  K2Boss* GetImplBoss() const override { return fBoss; }

 protected:
  K2Boss* Boss() const { return fBoss; }
  IDataBase* GetDataBaseOfBoss() const { return fBoss->GetDataBase(); }
  void PreDirty(ImplementationID impl) { fBoss->PreDirty(impl); }
  void PreDirty() { fBoss->PreDirty(fImplID); }

 private:
  template <class>
  friend struct K2ImplFactory;
  K2Boss* fBoss;
  ImplementationID fImplID;
};

// Base of persistent implementations.
template <class T>
class CPMPersist : public CPMUnknown<T>, public IPMPersist {
 public:
  using CPMUnknown<T>::CPMUnknown;
};

// The boss of an interface, for the host's free functions below (p must be alive).
K2_API K2Boss* K2GetBoss(const IPMUnknown* p);
// The class of the boss that p belongs to; kInvalidClass for null.
K2_API ClassID GetClass(const IPMUnknown* p);
// The database and UID of a persistent object; null and kInvalidUID otherwise.
K2_API IDataBase* GetDataBase(const IPMUnknown* p);
K2_API UID GetUID(const IPMUnknown* p);
