// Bosses, classes, implementations and add-ins.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "K2Internal.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

namespace {

// Who registered something: the owner and the file and line of the call.
struct Registrant {
  PluginID owner;
  std::string where;
};
struct ImplReg {
  K2ImplCreator creator = nullptr;
  Registrant by;
};
struct ClassReg {
  ClassID parent;
  std::vector<K2ImplEntry> entries;
  Registrant by;
};
struct AddInReg {
  std::vector<K2ImplEntry> entries;
  Registrant by;
};

// What a new boss of a class is made of: its interfaces with their factories (unregistered
// implementations left out), worked out once per class until the registrations change.
struct Made {
  PMIID iid;
  ImplementationID impl;
  K2ImplCreator creator;
};
struct ClassIDHash {
  size_t operator()(ClassID id) const { return std::hash<uint32>()(id.Get()); }
};

struct Registry {
  std::map<ImplementationID, ImplReg> impls;
  std::map<ClassID, ClassReg> classes;
  std::multimap<ClassID, AddInReg> addIns;
  std::unordered_map<ClassID, std::shared_ptr<const std::vector<Made>>, ClassIDHash> made;
  // Observers of live bosses: a subject may still name one whose boss is gone.
  std::unordered_map<const IObserver*, K2Boss*> observerBoss;
  std::vector<K2Boss*> live;  // each boss knows its place
  std::vector<std::string> problems;
  int32 liveRefs = 0;
};
Registry& R() {
  static Registry* r = nullptr;  // outlives every static object that holds bosses
  if (!r) {
    r = new Registry;
    k2::RegisterHostClasses();
  }
  return *r;
}

}  // namespace

// A boss lives in one block with what a query reads: the block holds the boss, this record
// and its slots, the interface ids packed and the objects beside them, so that a query
// touches a few neighbouring cache lines. Slots added later (add-ins of a plug-in loaded
// after the boss was made) move the three rows to the heap.
struct K2Boss::Data {
  struct Slot {
    PMIID iid;
    ImplementationID impl;
    K2ImplRecord rec;
  };
  static_assert(std::is_trivially_copyable_v<Slot> && std::is_trivially_destructible_v<Slot>, "rows are plain");
  PMIID* iids = nullptr;  // iids[i] == slots[i].iid
  IPMUnknown** objects = nullptr;  // slots[i].rec.object
  uint32 count = 0;
  uint32 capacity = 0;
  Slot* slots = nullptr;
  bool onHeap = false;  // the rows were moved out of the boss's block
  bool heldByDataBase = false;
  int32 dirty = 0;
  size_t liveAt = 0;  // in Registry::live
  std::vector<std::pair<ImplementationID, std::vector<uint8_t>>> orphans;

  const Slot* begin() const { return slots; }
  const Slot* end() const { return slots + count; }
  Slot* begin() { return slots; }
  Slot* end() { return slots + count; }

  // The size of a block for a boss of n slots, and where each row starts in it.
  static size_t RowsAt() { return (sizeof(K2Boss) + sizeof(Data) + 7) & ~size_t(7); }
  static size_t ObjectsAt(uint32 n) { return RowsAt() + ((n * sizeof(PMIID) + 7) & ~size_t(7)); }
  static size_t SlotsAt(uint32 n) { return ObjectsAt(n) + n * sizeof(IPMUnknown*); }
  static size_t BlockSize(uint32 n) { return SlotsAt(n) + n * sizeof(Slot); }
  void PointInto(char* base, uint32 n) {
    iids = reinterpret_cast<PMIID*>(base + RowsAt());
    objects = reinterpret_cast<IPMUnknown**>(base + ObjectsAt(n));
    slots = reinterpret_cast<Slot*>(base + SlotsAt(n));
    capacity = n;
  }
  void FreeRows() {
    if (!onHeap) return;
    delete[] iids;
    delete[] objects;
    delete[] slots;
  }

  void Add(K2Boss* boss, const Slot& s) {
    if (s.rec.observer) R().observerBoss[s.rec.observer] = boss;
    if (count == capacity) {
      const uint32 n = capacity ? 2 * capacity : 4;
      auto* i = new PMIID[n];
      auto* o = new IPMUnknown*[n];
      auto* sl = new Slot[n];
      std::copy(iids, iids + count, i);
      std::copy(objects, objects + count, o);
      std::copy(slots, slots + count, sl);
      FreeRows();
      iids = i;
      objects = o;
      slots = sl;
      capacity = n;
      onHeap = true;
    }
    new (&iids[count]) PMIID(s.iid);
    new (&objects[count]) IPMUnknown*(s.rec.object);
    new (&slots[count]) Slot(s);
    count++;
  }
};

IPMUnknown* K2Boss::QueryInterface(PMIID iid) const {
  const Data* d = fData;
  for (uint32 i = 0; i < d->count; i++)
    if (d->iids[i] == iid) {
      AddRef();
      return d->objects[i];
    }
  return nullptr;
}

void K2Boss::AddRef() const {
  fRefCount++;
  R().liveRefs++;
}

void K2Boss::Release() const {
  R().liveRefs--;
  if (--fRefCount <= 0) K2ObjectModel::DeleteBoss(const_cast<K2Boss*>(this));
}

void K2Boss::PreDirty(ImplementationID) {
  if (!fDataBase || !fUID.IsValid() || !fData->heldByDataBase) return;
  if (fDataBase->GetBoss(fUID) != this) return;  // deleted: kept aside for undo only
  k2::TouchObject(fDataBase, fUID);
  fDataBase->NoteDirty(fUID);
}

namespace {

std::string Hex(uint32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

std::string OwnerName(PluginID owner) { return owner.IsValid() ? "plug-in " + Hex(owner.Get()) : "the host"; }

Registrant By(PluginID owner, const char* file, int line) {
  std::string where = file ? file : "?";
  constexpr std::string_view root = OZ_SOURCE_ROOT;
  if (where.compare(0, root.size(), root) == 0) where.erase(0, root.size());
  // A compiler cache hands the compiler paths relative to the build folder.
  while (where.compare(0, 3, "../") == 0) where.erase(0, 3);
  return Registrant{owner, where + ":" + std::to_string(line)};
}
std::string Name(const Registrant& r) { return OwnerName(r.owner) + " (" + r.where + ")"; }

bool SameEntries(const std::vector<K2ImplEntry>& a, const std::vector<K2ImplEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const K2ImplEntry& x, const K2ImplEntry& y) { return x.iid == y.iid && x.impl == y.impl; });
}

// Refuses (and reports) what somebody else registered already. The host's own refusals go to
// stderr too: there is no loader to report them, and a silent one breaks far from its cause.
bool Refuse(const std::string& what, const Registrant& by, const std::string& holder) {
  std::string line = what + " of " + Name(by) + " is refused: " + holder;
  if (!by.owner.IsValid()) std::fprintf(stderr, "K2ObjectModel: %s\n", line.c_str());
  R().problems.push_back(line);
  return false;
}

}  // namespace

bool K2ObjectModel::RegisterImplementation(ImplementationID id, K2ImplCreator creator, PluginID owner,
                                           const char* file, int line) {
  auto& r = R();
  Registrant by = By(owner, file, line);
  auto it = r.impls.find(id);
  if (it != r.impls.end()) {
    if (it->second.by.owner == owner && it->second.creator == creator) return true;  // the same again
    return Refuse("implementation " + Hex(id.Get()), by, "it belongs to " + Name(it->second.by));
  }
  r.impls[id] = ImplReg{creator, by};
  r.made.clear();
  return true;
}

bool K2ObjectModel::RegisterClass(ClassID id, ClassID parent, const std::vector<K2ImplEntry>& entries,
                                  PluginID owner, const char* file, int line) {
  auto& r = R();
  Registrant by = By(owner, file, line);
  for (size_t i = 0; i < entries.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (entries[i].iid == entries[j].iid)
        return Refuse("class " + Hex(id.Get()), by,
                      "it names interface " + Hex(entries[i].iid.Get()) + " twice (implementations " +
                          Hex(entries[j].impl.Get()) + " and " + Hex(entries[i].impl.Get()) + ")");
  auto it = r.classes.find(id);
  if (it != r.classes.end()) {
    const ClassReg& held = it->second;
    if (held.by.owner == owner && held.parent == parent && SameEntries(held.entries, entries)) return true;
    return Refuse("class " + Hex(id.Get()), by, "it belongs to " + Name(held.by));
  }
  r.classes[id] = ClassReg{parent, entries, by};
  r.made.clear();
  return true;
}

bool K2ObjectModel::RegisterAddIn(ClassID id, const std::vector<K2ImplEntry>& entries, PluginID owner,
                                  const char* file, int line) {
  auto& r = R();
  Registrant by = By(owner, file, line);
  auto range = r.addIns.equal_range(id);
  for (auto a = range.first; a != range.second; ++a)
    if (a->second.by.owner == owner && SameEntries(a->second.entries, entries)) return true;  // the same again
  // An interface the class has already, from its own registration or an add-in, stays where it is.
  auto holder = [&](PMIID iid) -> const Registrant* {
    auto cls = r.classes.find(id);
    if (cls != r.classes.end())
      for (auto& e : cls->second.entries)
        if (e.iid == iid) return &cls->second.by;
    for (auto a = range.first; a != range.second; ++a)
      for (auto& e : a->second.entries)
        if (e.iid == iid) return &a->second.by;
    return nullptr;
  };
  for (size_t i = 0; i < entries.size(); i++) {
    std::string what = "interface " + Hex(entries[i].iid.Get()) + " of class " + Hex(id.Get());
    if (const Registrant* held = holder(entries[i].iid)) return Refuse(what, by, "it belongs to " + Name(*held));
    for (size_t j = 0; j < i; j++)
      if (entries[j].iid == entries[i].iid) return Refuse(what, by, "the add-in names it twice");
  }
  r.addIns.insert({id, AddInReg{entries, by}});
  r.made.clear();
  return true;
}

std::vector<std::string> K2ObjectModel::TakeRegistrationProblems() {
  auto out = std::move(R().problems);
  R().problems.clear();
  return out;
}

void K2ObjectModel::UnregisterPlugIn(PluginID owner) {
  auto& r = R();
  std::erase_if(r.impls, [&](auto& p) { return p.second.by.owner == owner; });
  std::erase_if(r.classes, [&](auto& p) { return p.second.by.owner == owner; });
  std::erase_if(r.addIns, [&](auto& p) { return p.second.by.owner == owner; });
  r.made.clear();
}

bool K2ObjectModel::IsClassRegistered(ClassID id) { return R().classes.count(id) != 0; }
bool K2ObjectModel::IsImplementationRegistered(ImplementationID id) { return R().impls.count(id) != 0; }

std::vector<K2ImplEntry> K2ObjectModel::GetClassEntries(ClassID id) {
  auto& r = R();
  std::vector<ClassID> chain;
  for (ClassID c = id; c.IsValid() && chain.size() < 64;) {
    auto it = r.classes.find(c);
    if (it == r.classes.end()) break;
    chain.push_back(c);
    c = it->second.parent;
  }
  std::vector<K2ImplEntry> out;
  auto put = [&](const K2ImplEntry& e) {
    for (auto& o : out)
      if (o.iid == e.iid) {
        o.impl = e.impl;
        return;
      }
    out.push_back(e);
  };
  for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
    for (auto& e : r.classes[*c].entries) put(e);
    auto range = r.addIns.equal_range(*c);
    for (auto it = range.first; it != range.second; ++it)
      for (auto& e : it->second.entries) put(e);
  }
  return out;
}

ImplementationID K2ObjectModel::GetImplementation(ClassID id, PMIID iid) {
  for (auto& e : GetClassEntries(id))
    if (e.iid == iid) return e.impl;
  return kInvalidImpl;
}

bool K2ObjectModel::IsDerivedFrom(ClassID id, ClassID cls) {
  auto& r = R();
  for (int depth = 0; id.IsValid() && depth < 64; depth++) {
    if (id == cls) return true;
    auto it = r.classes.find(id);
    if (it == r.classes.end()) return false;
    id = it->second.parent;
  }
  return false;
}

namespace {

std::shared_ptr<const std::vector<Made>> MadeOf(ClassID id) {
  auto& r = R();
  auto it = r.made.find(id);
  if (it != r.made.end()) return it->second;
  auto made = std::make_shared<std::vector<Made>>();
  for (auto& e : K2ObjectModel::GetClassEntries(id)) {
    auto impl = r.impls.find(e.impl);
    if (impl != r.impls.end()) made->push_back(Made{e.iid, e.impl, impl->second.creator});
  }
  return r.made[id] = std::move(made);
}

}  // namespace

K2Boss* K2ObjectModel::NewBoss(ClassID id, IDataBase* db, UID uid) {
  auto& r = R();
  if (!r.classes.count(id)) return nullptr;
  // Held while the factories run: one of them may register something.
  auto made = MadeOf(id);
  const uint32 n = uint32(made->size());
  char* block = static_cast<char*>(::operator new(K2Boss::Data::BlockSize(n)));
  K2Boss* boss = new (block) K2Boss;
  boss->fClass = id;
  boss->fDataBase = db;
  boss->fUID = uid;
  boss->fData = new (block + sizeof(K2Boss)) K2Boss::Data;
  boss->fData->PointInto(block, n);
  for (const Made& m : *made) boss->fData->Add(boss, K2Boss::Data::Slot{m.iid, m.impl, m.creator(boss, m.impl)});
  boss->fData->liveAt = r.live.size();
  r.live.push_back(boss);
  return boss;
}

void K2ObjectModel::CompleteLiveObjects() {
  auto& r = R();
  for (size_t i = 0; i < r.live.size(); i++) {
    K2Boss* boss = r.live[i];
    const K2Boss::Data& slots = *boss->fData;
    for (auto& e : GetClassEntries(boss->fClass)) {
      bool present = std::any_of(slots.begin(), slots.end(), [&](auto& s) { return s.iid == e.iid; });
      auto impl = r.impls.find(e.impl);
      if (present || impl == r.impls.end()) continue;
      K2Boss::Data::Slot s{e.iid, e.impl, impl->second.creator(boss, e.impl)};
      boss->fData->Add(boss, s);
      // What the object's file kept for an implementation nobody served until now.
      auto& orphans = boss->fData->orphans;
      auto kept = std::find_if(orphans.begin(), orphans.end(), [&](auto& o) { return o.first == e.impl; });
      if (s.rec.persist && kept != orphans.end()) {
        K2MemoryStream in(kept->second);
        s.rec.persist->ReadWrite(&in, e.impl);
        orphans.erase(kept);
      }
    }
  }
}

std::vector<IObserver*> K2ObjectModel::GetObservers(const K2Boss* boss) {
  std::vector<IObserver*> out;
  if (boss)
    for (auto& s : *boss->fData)
      if (s.rec.observer && std::find(out.begin(), out.end(), s.rec.observer) == out.end()) out.push_back(s.rec.observer);
  return out;
}

void K2ObjectModel::DetachDataBase(IDataBase* db) {
  for (K2Boss* boss : R().live)
    if (boss->fDataBase == db) boss->fDataBase = nullptr;
}

void K2ObjectModel::DeleteBoss(K2Boss* boss) {
  if (!boss) return;
  auto& r = R();
  const size_t at = boss->fData->liveAt;
  r.live[at] = r.live.back();
  r.live[at]->fData->liveAt = at;
  r.live.pop_back();
  // Destroy in reverse creation order; an implementation may still call its siblings.
  K2Boss::Data* d = boss->fData;
  for (uint32 i = d->count; i-- > 0;) {
    const K2ImplRecord& rec = d->slots[i].rec;
    if (rec.observer) r.observerBoss.erase(rec.observer);
    rec.destroy(rec.object);
  }
  d->FreeRows();
  d->~Data();
  boss->~K2Boss();
  ::operator delete(static_cast<void*>(boss));
}

int32 K2ObjectModel::GetLiveReferenceCount() { return R().liveRefs; }

std::vector<K2ObjectModel::Slot> K2ObjectModel::GetSlots(const K2Boss* boss) {
  std::vector<Slot> out;
  if (boss)
    for (auto& s : *boss->fData) out.push_back(Slot{s.iid, s.impl, s.rec.object, s.rec.persist});
  return out;
}

std::vector<std::pair<ImplementationID, std::vector<uint8_t>>>& K2ObjectModel::OrphanData(K2Boss* boss) {
  return boss->fData->orphans;
}

int32& K2ObjectModel::DirtyCount(K2Boss* boss) { return boss->fData->dirty; }

void K2ObjectModel::SetDataBaseHold(K2Boss* boss, bool held) {
  if (boss->fData->heldByDataBase == held) return;
  boss->fData->heldByDataBase = held;
  if (held) {
    boss->fRefCount++;
  } else if (--boss->fRefCount <= 0) {
    DeleteBoss(boss);
  }
}

K2Boss* K2GetBoss(const IPMUnknown* p) { return p ? p->GetImplBoss() : nullptr; }

K2Boss* k2::LiveObserverBoss(const IObserver* o) {
  auto& m = R().observerBoss;
  auto it = m.find(o);
  return it == m.end() ? nullptr : it->second;
}

ClassID GetClass(const IPMUnknown* p) {
  K2Boss* b = K2GetBoss(p);
  return b ? b->GetClass() : kInvalidClass;
}

IDataBase* GetDataBase(const IPMUnknown* p) {
  K2Boss* b = K2GetBoss(p);
  return b ? b->GetDataBase() : nullptr;
}

UID GetUID(const IPMUnknown* p) {
  K2Boss* b = K2GetBoss(p);
  return b ? b->GetUID() : kInvalidUID;
}

IPMUnknown* CreateObject(ClassID id, PMIID iid) {
  K2Boss* boss = K2ObjectModel::NewBoss(id);
  if (!boss) return nullptr;
  IPMUnknown* p = boss->QueryInterface(iid);
  if (!p) K2ObjectModel::DeleteBoss(boss);
  return p;
}
