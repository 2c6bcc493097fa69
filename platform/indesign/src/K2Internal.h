// Host internals shared by the substitute's sources, not part of the plug-in interface.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

class IObserver;
class ISubject;
class K2LayoutView;
class IPMStream;
class PMString;

namespace k2 {
// Called before object uid of db changes, is made or is deleted: inside a command, the
// object's state is kept once per step so that abort and undo can restore it.
void TouchObject(IDataBase* db, UID uid);
// The database goes away: undo steps that touched it are dropped.
void ForgetDataBase(IDataBase* db);
// Object uid of db was deleted: freed at once unless an open command, an undo or a redo step
// names it (nor while an undo or redo runs).
void ReleaseIfUnnamed(IDataBase* db, UID uid);
// A command made a new document: rolling the command back calls discard.
void NoteDataBaseCreated(IDataBase* db, std::function<void()> discard);
// A subject of object `subject` announced a change: kept with the running step so that
// undo and redo announce it again.
void NoteAnnouncement(IDataBase* db, UID subject, ClassID change, PMIID protocol, void* changedBy, UID named);
// The next announcement is not kept with the running step (composition, which undo leaves
// to the next compose).
void SkipNextAnnouncement();
// The document closes: what its frames showed when last composed is forgotten.
void ForgetComposition(IDataBase* db);
// What the composer keeps of the database's frame lists is dropped.
void ForgetComposedLists(const IDataBase* db);
// Every object of a database changed, made, deleted or given back by undo, in order, so that
// composition works again only from what changed since it last looked. A serial counts the
// changes; the log keeps the recent ones and is the same for the database's life (`id`).
struct ChangeLog {
  uint64_t id = 0;     // unique to the database
  uint64_t first = 0;  // serial of uids[0]
  std::vector<UID> uids;
  uint64_t Serial() const { return first + uids.size(); }
};
const ChangeLog& ChangesOf(const IDataBase* db);
// The UIDs (repeats included) changed in db after serial; false when the log no longer
// reaches back that far or belongs to another database.
bool ChangedSince(const IDataBase* db, uint64_t id, uint64_t serial, std::vector<UID>* uids);
// The boss of an observer; null once that boss is gone.
K2Boss* LiveObserverBoss(const IObserver* o);
// The session's subject (counted), which hears every command.
ISubject* QuerySessionSubject();
// Registers the host's own implementations and classes; run once, before any look-up.
void RegisterHostClasses();
// A command fails: the global error code says so.
inline void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }
// Changes made while one lives are no part of any undo step (the host's own set-up).
struct UntrackedScope {
  UntrackedScope();
  ~UntrackedScope();
};
// Meets each UID of a chain of parents once: false for one met before (a loop in a damaged
// hierarchy). Chains are short, so the first UIDs are kept without a heap block.
class ChainGuard {
 public:
  bool First(UID u) {
    for (uint32 i = 0; i < fCount; i++)
      if (fNear[i] == u) return false;
    if (fCount < kNear) {
      fNear[fCount++] = u;
      return true;
    }
    return fFar.insert(u).second;
  }

 private:
  static constexpr uint32 kNear = 16;
  UID fNear[kNear];
  uint32 fCount = 0;
  std::set<UID> fFar;
};
// One field of a persistent part in its stream form: UIDs as references, ids as their number.
inline void Xfer(IPMStream* s, bool& v) { s->XferBool(v); }
inline void Xfer(IPMStream* s, uchar& v) { s->XferByte(v); }
inline void Xfer(IPMStream* s, int16& v) { s->XferInt16(v); }
inline void Xfer(IPMStream* s, int32& v) { s->XferInt32(v); }
inline void Xfer(IPMStream* s, PMReal& v) { s->XferReal(v); }
inline void Xfer(IPMStream* s, UID& v) { s->XferReference(v); }
inline void Xfer(IPMStream* s, ClassID& v) { s->XferID(v); }
inline void Xfer(IPMStream* s, PMPoint& v) {
  s->XferReal(v.x);
  s->XferReal(v.y);
}
inline void Xfer(IPMStream* s, PMRect& v) { s->XferRect(v); }
inline void Xfer(IPMStream* s, PMMatrix& v) { s->XferMatrix(v); }
inline void Xfer(IPMStream* s, std::vector<UID>& v) { s->XferUIDs(v); }
template <class T, size_t N>
void Xfer(IPMStream* s, T (&v)[N]) {
  for (T& x : v) Xfer(s, x);
}
// Fields in their stream order.
template <class... V>
void XferFields(IPMStream* s, V&... v) {
  (Xfer(s, v), ...);
}
// Streams a host string: its translatable flag, then its units.
void XferString(IPMStream* s, PMString& str);
// The UTF-16 units of a host string.
std::u16string UnitsOf(const PMString& str);
// A host string of UTF-8 text that is not translated (the names the host makes itself).
PMString Literal(const char* utf8);
PMString Literal(const std::string& utf8);
// What is left of a reading stream, at most `most` bytes: the importers' input.
std::vector<uint8_t> ReadStreamBytes(IPMStream* s, size_t most = SIZE_MAX);
// The application's documents: it owns their databases from here on.
void AddDocument(IDataBase* db);
void CloseDocument(IDataBase* db);
// ---- Views and selection (Selection.cpp).
// A new layout view of db with its selection (counted; the application holds it).
K2LayoutView* NewLayoutView(IDataBase* db);
// The view's window closes: its selection empties and the view belongs to no document.
void CloseLayoutView(K2LayoutView* view);
// Items about to go leave every selection of their document.
void DeselectItems(IDataBase* db, const UIDList& items);
// Closes the document once no command is being processed any more (its commands are
// still told about it until then).
void CloseDocumentLater(IDataBase* db);
// The tagged-text name and abbreviation of text or cell attribute class cls; false when the
// class has no tagged-text form (TaggedTextAttributes.cpp).
bool TagNamesOf(ClassID cls, PMString* tag, PMString* abbr);
// Registers command class cls, implemented by Impl under impl, with its data interfaces.
template <class Impl>
void RegisterCommand(ClassID cls, ImplementationID impl, std::vector<K2ImplEntry> data = {}) {
  K2ObjectModel::RegisterImpl<Impl>(impl);
  data.insert(data.begin(), K2ImplEntry{ICommand::kDefaultIID, impl});
  K2ObjectModel::RegisterClass(cls, kInvalidClass, data);
}

// Lists of UIDs: the n-th (kInvalidUID out of range), the index of u (-1 without it), and u
// put before index at (at the end for -1 or beyond).
inline UID At(const std::vector<UID>& v, int32 n) { return n >= 0 && n < int32(v.size()) ? v[size_t(n)] : kInvalidUID; }
inline int32 IndexOf(const std::vector<UID>& v, UID u) {
  auto it = std::find(v.begin(), v.end(), u);
  return it == v.end() ? -1 : int32(it - v.begin());
}
inline void Insert(std::vector<UID>& v, UID u, int32 at) {
  if (at < 0 || at > int32(v.size())) at = int32(v.size());
  v.insert(v.begin() + at, u);
}

// A persistent part of the document: every change is announced before it is made.
template <class T>
class PersistentPart : public CPMPersist<T> {
 public:
  using CPMPersist<T>::CPMPersist;

 protected:
  template <class F, class V>
  void Change(F& field, const V& value) {
    this->PreDirty();
    field = value;
  }
  // Several fields at once: Change(std::tie(fA, fB), std::tuple(a, b)).
  template <class... F, class V>
  void Change(std::tuple<F&...> fields, const V& values) {
    this->PreDirty();
    fields = values;
  }
  void Add(std::vector<UID>& v, UID u, int32 at = -1) {
    this->PreDirty();
    Insert(v, u, at);
  }
  void Remove(std::vector<UID>& v, UID u) {
    this->PreDirty();
    std::erase(v, u);
  }
};

// Base of an implementation registered both plain (Base CPMUnknown, for command bosses) and
// persistent (Base CPMPersist, for database objects): a persistent one announces every change.
template <class Base>
class DataPart : public Base {
 public:
  using Base::Base;

 protected:
  void Announce() {
    if constexpr (std::is_base_of_v<IPMPersist, Base>) this->PreDirty();
  }
  template <class F, class V>
  void Change(F& field, const V& value) {
    Announce();
    field = value;
  }
};

// One value of type T (IValueData<T>): IBoolData, IIntData, IRealData and the single-value
// parts of documents and page items.
template <class Base, class T>
class ValueData : public DataPart<Base> {
 public:
  using DataPart<Base>::DataPart;
  void Set(T v) override { this->Change(f, v); }
  T Get() const override { return f; }
  void ReadWrite(IPMStream* s, ImplementationID) { Xfer(s, f); }
  T f{};
};
template <class I, class T>
using PersistentValue = ValueData<CPMPersist<I>, T>;
}  // namespace k2
