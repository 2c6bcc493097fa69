// Registration of implementations and boss classes, and creation of objects by class.
//
// The host and each plug-in register their implementations (by implementation id, with a
// factory) and their boss classes (by class id: a parent class and interface ->
// implementation pairs). Add-ins let a plug-in add interfaces to a class it does not own,
// the host's included. Everything a plug-in registered goes away when it is unloaded, so a
// missing plug-in's class or interface simply yields nothing.
//
// An id belongs to whoever registered it first: a second registration of an implementation
// or class id, or of an interface a class already has, is refused and reported
// (TakeRegistrationProblems) with both registrants (owner and the file and line of the call),
// whoever makes it; only the same registration made again is accepted. The plug-in loader
// then refuses that plug-in; a refusal of the host's own is written to stderr at once, as
// nobody else would say it.
// Objects that exist when a plug-in registers add-ins get them too (CompleteLiveObjects).
#pragma once
#include "indesign/K2Export.h"
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "indesign/IPMUnknown.h"
#include "indesign/ISubject.h"

struct K2ImplEntry {
  PMIID iid;
  ImplementationID impl;
};

// How an implementation is made and unmade; persist is null for non-persistent ones.
struct K2ImplRecord {
  IPMUnknown* object = nullptr;
  IPMPersist* persist = nullptr;
  IObserver* observer = nullptr;  // the host calls its AutoAttach and AutoDetach
  void (*destroy)(IPMUnknown*) = nullptr;
};
// What making an implementation takes: a boss is one block with its implementations inside
// (its size and alignment say where each goes), so that an object's parts share a few cache
// lines and one allocation. make builds it at place, or on the heap of its own when place is
// null (an add-in given to a boss made before it); destroy then unmakes it the same way.
struct K2ImplKind {
  size_t size;
  size_t align;
  K2ImplRecord (*make)(void* place, K2Boss* boss, ImplementationID id);
};
typedef const K2ImplKind* K2ImplCreator;

template <class Impl>
struct K2ImplFactory {
  static K2ImplRecord Make(void* place, K2Boss* boss, ImplementationID id) {
    Impl* impl = place ? new (place) Impl(boss) : new Impl(boss);
    impl->fImplID = id;
    K2ImplRecord r;
    r.object = static_cast<IPMUnknown*>(impl);
    if constexpr (std::is_base_of_v<IPMPersist, Impl>) r.persist = static_cast<IPMPersist*>(impl);
    if constexpr (std::is_base_of_v<IObserver, Impl>) r.observer = static_cast<IObserver*>(impl);
    if (place)
      r.destroy = [](IPMUnknown* p) { static_cast<Impl*>(p)->~Impl(); };
    else
      r.destroy = [](IPMUnknown* p) { delete static_cast<Impl*>(p); };
    return r;
  }
  static constexpr K2ImplKind Create{sizeof(Impl), alignof(Impl), &Make};
};

// An interface of a class and the implementation that serves it, as RegisterClass and
// RegisterAddIn take them. Made with K2Impl<Impl>, it carries the implementation's factory and
// the call registers the implementation first, so a plug-in names an implementation's type and
// id once, where it serves; made from two ids, it names one registered elsewhere.
struct K2ImplUse {
  PMIID iid;
  ImplementationID impl;
  K2ImplCreator creator = nullptr;
};
template <class Impl>
K2ImplUse K2Impl(PMIID iid, ImplementationID id) {
  return {iid, id, &K2ImplFactory<Impl>::Create};
}

class K2_API K2ObjectModel {
 public:
  // Registration. `owner` is the plug-in that registers (kInvalid for the host itself).
  // Each returns false when it refused (see above).
  // `file` and `line` name the registrant in a refusal; callers leave them to their defaults.
  static bool RegisterImplementation(ImplementationID id, K2ImplCreator creator, PluginID owner = PluginID(),
                                     const char* file = __builtin_FILE(), int line = __builtin_LINE());
  template <class Impl>
  static bool RegisterImpl(ImplementationID id, PluginID owner = PluginID(), const char* file = __builtin_FILE(),
                           int line = __builtin_LINE()) {
    return RegisterImplementation(id, &K2ImplFactory<Impl>::Create, owner, file, line);
  }
  // A boss class; interfaces of the parent class come first, the class's own override them.
  // A class naming one interface twice is refused.
  static bool RegisterClass(ClassID id, ClassID parent, const std::vector<K2ImplEntry>& entries,
                            PluginID owner = PluginID(), const char* file = __builtin_FILE(),
                            int line = __builtin_LINE());
  // Interfaces a plug-in adds to another's class (and to every class derived from it).
  static bool RegisterAddIn(ClassID id, const std::vector<K2ImplEntry>& entries, PluginID owner,
                            const char* file = __builtin_FILE(), int line = __builtin_LINE());
  // The same with entries that may carry their implementation (K2Impl): true when nothing was refused.
  static bool RegisterClass(ClassID id, ClassID parent, std::initializer_list<K2ImplUse> entries,
                            PluginID owner = PluginID(), const char* file = __builtin_FILE(),
                            int line = __builtin_LINE()) {
    bool ok = RegisterUsedImpls(entries, owner, file, line);
    return RegisterClass(id, parent, Entries(entries), owner, file, line) && ok;
  }
  static bool RegisterAddIn(ClassID id, std::initializer_list<K2ImplUse> entries, PluginID owner,
                            const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    bool ok = RegisterUsedImpls(entries, owner, file, line);
    return RegisterAddIn(id, Entries(entries), owner, file, line) && ok;
  }
  // Refused registrations since the last call, one line each; the list is emptied.
  static std::vector<std::string> TakeRegistrationProblems();
  // Gives every existing object the interfaces its class has gained since it was made
  // (add-ins of a plug-in loaded later); persistent ones read what the object's file kept
  // for them.
  static void CompleteLiveObjects();
  // The observers among the object's interfaces.
  static std::vector<IObserver*> GetObservers(const K2Boss* boss);
  // Forgets everything `owner` registered.
  static void UnregisterPlugIn(PluginID owner);

  static bool IsClassRegistered(ClassID id);
  static bool IsImplementationRegistered(ImplementationID id);
  // The implementation that serves iid on class id, or kInvalidImpl.
  static ImplementationID GetImplementation(ClassID id, PMIID iid);
  // The class's interfaces with their implementations, parent's and add-ins' included.
  static std::vector<K2ImplEntry> GetClassEntries(ClassID id);
  // True when class id is cls or derives from it.
  static bool IsDerivedFrom(ClassID id, ClassID cls);

  // A new boss of class id: null when the class is unknown. Interfaces whose
  // implementation is unregistered are simply absent.
  static K2Boss* NewBoss(ClassID id, IDataBase* db = nullptr, UID uid = kInvalidUID);
  static void DeleteBoss(K2Boss* boss);  // a database's own objects, when it lets them go
  // A database going away: objects of it that callers still hold belong to no database.
  static void DetachDataBase(IDataBase* db);

  // References held by callers on all bosses (a database's own hold excluded), so tests
  // can check that what was queried was released.
  static int32 GetLiveReferenceCount();
  // Every implementation of a boss with its persistent side, for the database.
  struct Slot {
    PMIID iid;
    ImplementationID impl;
    IPMUnknown* object;
    IPMPersist* persist;
  };
  static uint32 SlotCount(const K2Boss* boss);
  // Asks the processor for the boss's whole block without waiting for it (its first line
  // should be in cache: the block's size is read there).
  static void PrefetchBlock(const K2Boss* boss);
  static Slot GetSlot(const K2Boss* boss, uint32 i);  // 0 <= i < SlotCount(boss)
  // Stream bytes of implementations this session cannot make (an absent plug-in's), kept
  // so a document passes through unchanged.
  static std::vector<std::pair<ImplementationID, std::vector<uint8_t>>>& OrphanData(K2Boss* boss);
  // Database bookkeeping: the database holds one reference of its own.
  static void SetDataBaseHold(K2Boss* boss, bool held);
  // How often the object announced a change since the database's counts were reset: kept
  // with the object, which the change touches anyway.
  static int32& DirtyCount(K2Boss* boss);

 private:
  static bool RegisterUsedImpls(std::initializer_list<K2ImplUse> entries, PluginID owner, const char* file,
                                int line) {
    bool ok = true;
    for (const K2ImplUse& e : entries)
      if (e.creator) ok = RegisterImplementation(e.impl, e.creator, owner, file, line) && ok;
    return ok;
  }
  static std::vector<K2ImplEntry> Entries(std::initializer_list<K2ImplUse> entries) {
    std::vector<K2ImplEntry> out;
    out.reserve(entries.size());
    for (const K2ImplUse& e : entries) out.push_back({e.iid, e.impl});
    return out;
  }
};

// A new non-persistent object of class id, queried for iid (counted); null when the class
// is unknown or lacks iid.
K2_API IPMUnknown* CreateObject(ClassID id, PMIID iid);
// A new persistent object of class id in db, queried for iid (counted); null (and no
// object left behind) when the class is unknown or lacks iid.
K2_API IPMUnknown* CreateObject(IDataBase* db, ClassID id, PMIID iid);
template <class T>
T* CreateObject2(ClassID id, PMIID iid = T::kDefaultIID) {
  return static_cast<T*>(CreateObject(id, iid));
}
