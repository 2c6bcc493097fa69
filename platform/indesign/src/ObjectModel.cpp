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

// What a boss of a class is made of, worked out once per class until the registrations
// change and shared by every boss of the class: its interface ids packed for the query and,
// per interface, the factory of its implementation (unregistered ones left out), where in
// the boss's block the implementation goes and where its sides lie there (learnt as the
// first boss is made: the same types sit at the same places in every boss). A boss keeps
// the layout of its class, so layouts outlive the registrations that made them.
struct Made {
  ImplementationID impl;
  K2ImplCreator creator;
  uint32 at;  // of the implementation, in the block
  int32 persist = -1, observer = -1;  // of its persistent and observer sides; -1: none
  void (*destroy)(IPMUnknown*) = nullptr;
};
struct Layout {
  std::vector<PMIID> iids;
  std::vector<uint32> objects;  // where the interface iids[i] lies in the block
  std::vector<Made> made;
  size_t blockSize = 0;
  size_t align = 0;
  uint32 learnt = 0;  // the slots whose places are known
};
struct ClassIDHash {
  size_t operator()(ClassID id) const { return std::hash<uint32>()(id.Get()); }
};

struct Registry {
  std::map<ImplementationID, ImplReg> impls;
  std::map<ClassID, ClassReg> classes;
  std::multimap<ClassID, AddInReg> addIns;
  std::unordered_map<ClassID, Layout*, ClassIDHash> made;
  std::vector<std::unique_ptr<Layout>> layouts;  // every one made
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

// A boss is one block: the boss, this record, then its implementations, each where its
// class's layout puts it. A query reads the boss's first line and the layout, which every
// boss of the class shares, and a boss carries no row per interface of its own. Add-ins
// given to a boss made before them (a plug-in loaded later) are made on the heap and kept
// in a row of extras, after the layout's slots.
struct K2Boss::Data {
  struct Row {
    PMIID iid;
    ImplementationID impl;
    K2ImplRecord rec;
  };
  const Layout* layout = nullptr;
  uint32 count = 0;  // the layout's slots made so far: all of them once the boss is made
  uint32 liveAt = 0;  // in Registry::live
  int32 dirty = 0;
  bool heldByDataBase = false;
  std::unique_ptr<std::vector<Row>> extras;
  std::vector<std::pair<ImplementationID, std::vector<uint8_t>>> orphans;

  // Where the implementations start in a block.
  static size_t ImplsAt() { return (sizeof(K2Boss) + sizeof(Data) + 15) & ~size_t(15); }
  char* Block() const { return const_cast<char*>(reinterpret_cast<const char*>(this)) - sizeof(K2Boss); }

  uint32 Size() const { return count + (extras ? uint32(extras->size()) : 0); }
  Row At(uint32 i) const {
    if (i >= count) return (*extras)[i - count];
    const Made& m = layout->made[i];
    char* base = Block();
    Row r;
    r.iid = layout->iids[i];
    r.impl = m.impl;
    r.rec.object = reinterpret_cast<IPMUnknown*>(base + layout->objects[i]);
    r.rec.persist = m.persist < 0 ? nullptr : reinterpret_cast<IPMPersist*>(base + m.persist);
    r.rec.observer = m.observer < 0 ? nullptr : reinterpret_cast<IObserver*>(base + m.observer);
    r.rec.destroy = m.destroy;
    return r;
  }
  void AddExtra(K2Boss* boss, const Row& row) {
    if (row.rec.observer) R().observerBoss[row.rec.observer] = boss;
    if (!extras) extras = std::make_unique<std::vector<Row>>();
    extras->push_back(row);
  }
};

IPMUnknown* K2Boss::QueryInterface(PMIID iid) const {
  const Data* d = fData;
  const PMIID* iids = d->layout->iids.data();
  for (uint32 i = 0; i < d->count; i++)
    if (iids[i] == iid) {
      AddRef();
      return reinterpret_cast<IPMUnknown*>(d->Block() + d->layout->objects[i]);
    }
  if (d->extras)
    for (const Data::Row& row : *d->extras)
      if (row.iid == iid) {
        AddRef();
        return row.rec.object;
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

// implsAt: where the implementations start in a block.
Layout* LayoutOf(ClassID id, size_t implsAt) {
  auto& r = R();
  auto it = r.made.find(id);
  if (it != r.made.end()) return it->second;
  auto layout = std::make_unique<Layout>();
  for (auto& e : K2ObjectModel::GetClassEntries(id)) {
    auto impl = r.impls.find(e.impl);
    if (impl == r.impls.end()) continue;
    layout->iids.push_back(e.iid);
    layout->made.push_back(Made{e.impl, impl->second.creator, 0});
  }
  layout->objects.resize(layout->made.size());
  size_t at = implsAt;
  layout->align = alignof(std::max_align_t);
  for (Made& m : layout->made) {
    const size_t align = std::max<size_t>(m.creator->align, 1);
    at = (at + align - 1) & ~(align - 1);
    m.at = uint32(at);
    at += m.creator->size;
    layout->align = std::max(layout->align, align);
  }
  layout->blockSize = at;
  Layout* made = layout.get();
  r.layouts.push_back(std::move(layout));
  return r.made[id] = made;
}

}  // namespace

namespace {
void* NewBlock(const Layout& l) {
  if (l.align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(l.blockSize, std::align_val_t(l.align));
  return ::operator new(l.blockSize);
}
void FreeBlock(void* block, const Layout& l) {
  if (l.align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
    ::operator delete(block, std::align_val_t(l.align));
  else
    ::operator delete(block);
}
int32 Offset(const void* side, const char* block) {
  return side ? int32(static_cast<const char*>(side) - block) : -1;
}
}  // namespace

K2Boss* K2ObjectModel::NewBoss(ClassID id, IDataBase* db, UID uid) {
  auto& r = R();
  if (!r.classes.count(id)) return nullptr;
  Layout* layout = LayoutOf(id, K2Boss::Data::ImplsAt());
  char* block = static_cast<char*>(NewBlock(*layout));
  K2Boss* boss = new (block) K2Boss;
  boss->fClass = id;
  boss->fDataBase = db;
  boss->fUID = uid;
  K2Boss::Data* d = new (block + sizeof(K2Boss)) K2Boss::Data;
  boss->fData = d;
  d->layout = layout;
  const uint32 n = uint32(layout->made.size());
  for (uint32 i = 0; i < n; i++) {
    Made& m = layout->made[i];
    const K2ImplRecord rec = m.creator->make(block + m.at, boss, m.impl);
    if (i >= layout->learnt) {
      layout->objects[i] = uint32(Offset(rec.object, block));
      m.persist = Offset(rec.persist, block);
      m.observer = Offset(rec.observer, block);
      m.destroy = rec.destroy;
      layout->learnt = i + 1;
    }
    if (rec.observer) r.observerBoss[rec.observer] = boss;
    d->count = i + 1;  // a later implementation's constructor may query this one
  }
  d->liveAt = uint32(r.live.size());
  r.live.push_back(boss);
  return boss;
}

void K2ObjectModel::CompleteLiveObjects() {
  auto& r = R();
  for (size_t i = 0; i < r.live.size(); i++) {
    K2Boss* boss = r.live[i];
    K2Boss::Data& d = *boss->fData;
    for (auto& e : GetClassEntries(boss->fClass)) {
      bool present = false;
      for (uint32 k = 0; k < d.Size() && !present; k++) present = d.At(k).iid == e.iid;
      auto impl = r.impls.find(e.impl);
      if (present || impl == r.impls.end()) continue;
      K2Boss::Data::Row s{e.iid, e.impl, impl->second.creator->make(nullptr, boss, e.impl)};
      d.AddExtra(boss, s);
      // What the object's file kept for an implementation nobody served until now.
      auto& orphans = d.orphans;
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
    for (uint32 i = 0; i < boss->fData->Size(); i++)
      if (IObserver* o = boss->fData->At(i).rec.observer; o && std::find(out.begin(), out.end(), o) == out.end())
        out.push_back(o);
  return out;
}

void K2ObjectModel::DetachDataBase(IDataBase* db) {
  for (K2Boss* boss : R().live)
    if (boss->fDataBase == db) boss->fDataBase = nullptr;
}

void K2ObjectModel::DeleteBoss(K2Boss* boss) {
  if (!boss) return;
  auto& r = R();
  const uint32 at = boss->fData->liveAt;
  r.live[at] = r.live.back();
  r.live[at]->fData->liveAt = at;
  r.live.pop_back();
  // Destroy in reverse creation order; an implementation may still call its siblings.
  K2Boss::Data* d = boss->fData;
  for (uint32 i = d->Size(); i-- > 0;) {
    const K2ImplRecord rec = d->At(i).rec;
    if (rec.observer) r.observerBoss.erase(rec.observer);
    rec.destroy(rec.object);
  }
  const Layout* layout = d->layout;
  d->~Data();
  boss->~K2Boss();
  FreeBlock(boss, *layout);
}

int32 K2ObjectModel::GetLiveReferenceCount() { return R().liveRefs; }

uint32 K2ObjectModel::SlotCount(const K2Boss* boss) { return boss ? boss->fData->Size() : 0; }

void K2ObjectModel::PrefetchBlock(const K2Boss* boss) {
  const char* block = reinterpret_cast<const char*>(boss);
  const size_t size = std::min<size_t>(boss->fData->layout->blockSize, 2048);
  for (size_t at = 64; at < size; at += 64) __builtin_prefetch(block + at);
}

K2ObjectModel::Slot K2ObjectModel::GetSlot(const K2Boss* boss, uint32 i) {
  const K2Boss::Data::Row row = boss->fData->At(i);
  return Slot{row.iid, row.impl, row.rec.object, row.rec.persist};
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
