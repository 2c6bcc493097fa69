// Databases of objects by UID, saved to SQLite files (layout in IDataBase.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "K2Internal.h"
#include "indesign/IDFile.h"
#include "indesign/PMString.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"
#include "store/OzSqlFile.h"

namespace {

// The change logs, by database. A log longer than this loses its older half: composition
// older than that starts over.
constexpr size_t kLogLimit = 1 << 16;

// Allocated with new and never destroyed, so a database that is torn down late, during static
// destruction, can still reach its entry.
std::unordered_map<const IDataBase*, k2::ChangeLog>& Logs() {
  static auto* logs = new std::unordered_map<const IDataBase*, k2::ChangeLog>;
  return *logs;
}

// Makes the log on first use, even for a caller that only wants to read. An id of 0 marks a fresh
// entry, and real ids count up from 1 without reuse. A new database at the address of a destroyed
// one therefore gets a different id, and positions remembered for the old one no longer match.
k2::ChangeLog& LogOf(const IDataBase* db) {
  static uint64_t next = 1;
  k2::ChangeLog& log = Logs()[db];
  if (log.id == 0) log.id = next++;
  return log;
}

// log.first is the serial of uids[0], so an entry's serial is first plus its index. Dropping
// entries from the front has to raise first by the same amount. With first at 0 and 65536 entries,
// the older 32768 go, first becomes 32768, and the new UID lands at index 32768 with serial 65536,
// just as if nothing had been dropped.
void LogChange(const IDataBase* db, UID uid) {
  k2::ChangeLog& log = LogOf(db);
  if (log.uids.size() >= kLogLimit) {
    log.uids.erase(log.uids.begin(), log.uids.begin() + kLogLimit / 2);
    log.first += kLogLimit / 2;
  }
  log.uids.push_back(uid);
}

}  // namespace

// The reference stays good until the database is destroyed, which erases its log.
const k2::ChangeLog& k2::ChangesOf(const IDataBase* db) { return LogOf(db); }

// False means the caller cannot catch up and has to start over: the log belongs to another
// database, the serial is older than the entries still held, or it lies past the end. In that case
// uids is left alone. A serial equal to the end gives true and an empty list. With first at 32768,
// serial 32770 copies from index 2 on. A UID that changed twice is listed twice.
bool k2::ChangedSince(const IDataBase* db, uint64_t id, uint64_t serial, std::vector<UID>* uids) {
  const k2::ChangeLog& log = LogOf(db);
  if (log.id != id || serial < log.first || serial > log.Serial()) return false;
  uids->assign(log.uids.begin() + ptrdiff_t(serial - log.first), log.uids.end());
  return true;
}

// A null in the near vector does not settle the matter. An object put in the far map while the
// vector was short stays there when the vector later grows past its UID, so both places are
// searched.
K2Boss* IDataBase::ObjectTable::Find(UID uid) const {
  if (uid.Get() < fNear.size() && fNear[uid.Get()]) return fNear[uid.Get()];
  if (fFar.empty()) return nullptr;
  auto it = fFar.find(uid);
  return it == fFar.end() ? nullptr : it->second;
}

// Stores the pointer only; the hold on the boss is the caller's business. A new UID is counted
// before the size test. With the vector still at 4096 or less, UID 5000 goes to the far map while
// there are 100 objects, but to the vector once there are 3000, since 2 * 3000 is above 5000.
void IDataBase::ObjectTable::Put(UID uid, K2Boss* boss) {
  const size_t u = uid.Get();
  if (!Find(uid)) fCount++;
  // Near enough when the vector would stay at most about twice as long as the objects.
  if (u < fNear.size() || u < std::max<size_t>(4096, 2 * fCount)) {
    // The UID may have been put in the far map earlier. Removing it there keeps one entry per UID,
    // which fCount and UIDs() depend on.
    if (!fFar.empty()) fFar.erase(uid);
    // Growing by at least half keeps a run of rising UIDs from resizing the vector each time: from
    // 4096 entries, UID 4096 grows it to 6144.
    if (u >= fNear.size()) fNear.resize(std::max(u + 1, fNear.size() + fNear.size() / 2), nullptr);
    fNear[u] = boss;
  } else {
    fFar[uid] = boss;
  }
}

// Unlinks the object without releasing the database's hold, which passes to the caller. The vector
// keeps its length, so the slot is free for the same UID again.
K2Boss* IDataBase::ObjectTable::Take(UID uid) {
  K2Boss* boss = nullptr;
  if (uid.Get() < fNear.size() && fNear[uid.Get()]) {
    boss = std::exchange(fNear[uid.Get()], nullptr);
  } else if (auto it = fFar.find(uid); it != fFar.end()) {
    boss = it->second;
    fFar.erase(it);
  }
  if (boss) fCount--;
  return boss;
}

// Gives the UIDs in ascending order by merging the two places, since far UIDs may lie between near
// ones. With 3 and 7000 in the vector and 5000 in the far map, the inner loop puts out 5000 just
// before 7000. The result is a copy, so callers may change the table while walking it.
std::vector<UID> IDataBase::ObjectTable::UIDs() const {
  std::vector<UID> out;
  out.reserve(fCount);
  auto far = fFar.begin();
  for (size_t u = 0; u < fNear.size(); u++) {
    if (!fNear[u]) continue;
    for (; far != fFar.end() && far->first.Get() < u; ++far) out.push_back(far->first);
    out.push_back(UID(uint32(u)));
  }
  for (; far != fFar.end(); ++far) out.push_back(far->first);
  return out;
}

std::vector<K2Boss*> IDataBase::ObjectTable::TakeAll() {
  std::vector<K2Boss*> out;
  out.reserve(fCount);
  // The bosses have to be looked up before the two containers are cleared below.
  for (UID uid : UIDs()) out.push_back(Find(uid));
  fNear.clear();
  fFar.clear();
  fCount = 0;
  return out;
}

IDataBase::IDataBase() = default;

// The tables are emptied before any hold is released, because a release may destroy a boss, and
// code that runs then must not find half-released objects here. The log is erased last: LogOf
// makes an entry for any database it is asked about, so an earlier erase could be undone by a late
// change.
IDataBase::~IDataBase() {
  k2::ForgetDataBase(this);
  k2::ForgetComposition(this);
  auto objects = fObjects.TakeAll();
  auto retired = std::move(fRetired);
  K2ObjectModel::DetachDataBase(this);
  for (K2Boss* boss : objects) K2ObjectModel::SetDataBaseHold(boss, false);
  for (auto& [uid, boss] : retired) K2ObjectModel::SetDataBaseHold(boss, false);
  Logs().erase(this);
}

// Finds live objects only. A deleted object waiting in fRetired gives null here, as does an
// unknown UID.
K2Boss* IDataBase::GetBoss(UID uid) const { return fObjects.Find(uid); }

IPMUnknown* IDataBase::Instantiate(UID uid, PMIID iid) const {
  K2Boss* b = GetBoss(uid);
  return b ? b->QueryInterface(iid) : nullptr;
}

ClassID IDataBase::GetClass(UID uid) const {
  K2Boss* b = GetBoss(uid);
  return b ? b->GetClass() : kInvalidClass;
}

// An object retired under this UID comes back as the same boss if its class still matches, so
// pointers held from before the deletion are good again. It kept its hold while retired, so none
// is added. A retired object of another class is let go and a new one is made.
K2Boss* IDataBase::MakeObject(UID uid, ClassID cls) {
  auto kept = fRetired.find(uid);
  if (kept != fRetired.end()) {
    K2Boss* boss = kept->second;
    fRetired.erase(kept);
    if (boss->GetClass() == cls) {
      fObjects.Put(uid, boss);
      return boss;
    }
    K2ObjectModel::SetDataBaseHold(boss, false);
  }
  // Null when the object model cannot make the class; the table and fNextUID are then unchanged.
  // Open counts on this to set such objects aside.
  K2Boss* boss = K2ObjectModel::NewBoss(cls, this, uid);
  if (!boss) return nullptr;
  K2ObjectModel::SetDataBaseHold(boss, true);
  fObjects.Put(uid, boss);
  // Keeps fNextUID above every UID made here, also when the UID came from a file: making UID 40
  // while fNextUID is 12 moves it to 41.
  if (uid.Get() >= fNextUID) fNextUID = uid.Get() + 1;
  return boss;
}

// Lets the object go for good, unlike RetireObject. The dirty count is cleared first because
// giving up the hold may destroy the boss.
void IDataBase::DropObject(UID uid) {
  K2Boss* boss = fObjects.Take(uid);
  if (!boss) return;
  K2ObjectModel::DirtyCount(boss) = 0;
  K2ObjectModel::SetDataBaseHold(boss, false);
}

// Takes the object out of sight but keeps the hold, so that MakeObject can bring it back. There is
// one retired object per UID at most; an older one under the same UID is released first, or its
// hold would be lost when the entry is overwritten.
void IDataBase::RetireObject(UID uid) {
  K2Boss* boss = fObjects.Take(uid);
  if (!boss) return;
  auto old = fRetired.find(uid);
  if (old != fRetired.end()) {
    K2ObjectModel::SetDataBaseHold(old->second, false);
    fRetired.erase(old);
  }
  fRetired[uid] = boss;
  K2ObjectModel::DirtyCount(boss) = 0;
}

// The class is checked before anything is touched or logged. TouchObject runs while the UID has no
// object yet, so a state captured at that moment records that it did not exist. MakeObject is what
// moves fNextUID on.
UID IDataBase::NewUID(ClassID cls) {
  if (!K2ObjectModel::IsClassRegistered(cls)) return kInvalidUID;
  UID uid(fNextUID);
  k2::TouchObject(this, uid);
  LogChange(this, uid);
  if (!MakeObject(uid, cls)) return kInvalidUID;
  fModified = true;
  return uid;
}

// TouchObject has to come while the object is still in the table, since a capture afterwards would
// find nothing. A second delete of the same UID returns false, because a retired object no longer
// counts as present.
bool IDataBase::DeleteUID(UID uid) {
  if (!GetBoss(uid)) return false;
  k2::TouchObject(this, uid);
  LogChange(this, uid);
  RetireObject(uid);
  fModified = true;
  k2::ReleaseIfUnnamed(this, uid);  // deleted outside any command: nothing gives it back
  return true;
}

// Does nothing when no object is retired under the UID. The entry is erased before the hold is
// given up, so the map never keeps a pointer to a destroyed boss.
void IDataBase::ReleaseRetired(UID uid) {
  auto it = fRetired.find(uid);
  if (it == fRetired.end()) return;
  K2Boss* boss = it->second;
  fRetired.erase(it);
  K2ObjectModel::SetDataBaseHold(boss, false);  // callers' references keep it until they let go
}

std::vector<UID> IDataBase::GetUIDs() const {
  return fObjects.UIDs();
}

int32 IDataBase::GetDirtyCount(UID uid) const {
  K2Boss* boss = GetBoss(uid);
  return boss ? K2ObjectModel::DirtyCount(boss) : 0;
}

// Touches the counts alone; fModified and the change log stay as they are.
void IDataBase::ResetDirtyCounts() {
  for (UID uid : fObjects.UIDs()) K2ObjectModel::DirtyCount(fObjects.Find(uid)) = 0;
}

// The change is logged even when the UID has no live object; only the count needs one.
void IDataBase::NoteDirty(UID uid) {
  LogChange(this, uid);
  if (K2Boss* boss = GetBoss(uid)) K2ObjectModel::DirtyCount(boss)++;
  fModified = true;
}

// Collects the bytes of each persistent implementation, keyed by its ID. An implementation that
// serves several interfaces shows up in several slots and is written once. Orphan bytes, which
// belong to implementations the boss does not have, are carried along so that saving does not lose
// them.
IDataBase::ObjectState IDataBase::CaptureState(UID uid) const {
  ObjectState st;
  K2Boss* boss = GetBoss(uid);
  if (!boss) return st;
  st.exists = true;
  st.cls = boss->GetClass();
  for (uint32 i = 0, n = K2ObjectModel::SlotCount(boss); i < n; i++) {
    const K2ObjectModel::Slot s = K2ObjectModel::GetSlot(boss, i);
    if (!s.persist || st.data.count(s.impl)) continue;
    K2MemoryStream out;
    s.persist->ReadWrite(&out, s.impl);
    st.data[s.impl] = out.Bytes();
  }
  for (auto& [impl, bytes] : K2ObjectModel::OrphanData(boss)) st.data[impl] = bytes;
  return st;
}

// Brings the object at this UID to the right existence and class, and leaves its contents to the
// caller. Null means there is nothing to fill in. A live object of the wrong class is dropped
// rather than retired, and MakeObject then supplies one of the right class.
K2Boss* IDataBase::Restoring(UID uid, bool exists, ClassID cls) {
  LogChange(this, uid);
  K2Boss* boss = GetBoss(uid);
  if (!exists) {
    RetireObject(uid);  // undoing a creation: redo gives back the same object
    return nullptr;
  }
  if (boss && boss->GetClass() != cls) {
    DropObject(uid);
    boss = nullptr;
  }
  if (!boss) boss = MakeObject(uid, cls);
  if (!boss) return nullptr;
  fModified = true;
  // Both callers add the orphans of the restored state again; without this, old ones would remain
  // beside them.
  K2ObjectModel::OrphanData(boss).clear();
  return boss;
}

// The first match is enough, since slots with the same implementation ID stand for one
// implementation serving several interfaces.
IPMPersist* IDataBase::PersistOf(K2Boss* boss, ImplementationID impl) {
  for (uint32 i = 0, n = K2ObjectModel::SlotCount(boss); i < n; i++)
    if (const K2ObjectModel::Slot s = K2ObjectModel::GetSlot(boss, i); s.impl == impl && s.persist) return s.persist;
  return nullptr;
}

// Bytes whose implementation is not on the boss are kept as orphans, so the next CaptureState
// returns them unchanged.
void IDataBase::RestoreState(UID uid, const ObjectState& st) {
  K2Boss* boss = Restoring(uid, st.exists, st.cls);
  if (!boss) return;
  for (auto& [impl, bytes] : st.data) {
    if (IPMPersist* p = PersistOf(boss, impl)) {
      K2MemoryStream in(bytes);
      p->ReadWrite(&in, impl);
    } else {
      K2ObjectModel::OrphanData(boss).push_back({impl, bytes});
    }
  }
}

namespace {
// It sits in the field that otherwise holds a record's length, so no real length may take this
// value.
constexpr uint32 kShared = 0xFFFFFFFF;  // a record of the undo log whose state is shared

// Uses the machine's own byte order, which GetU32 reads back the same way.
void PutU32(std::vector<uint8_t>& out, uint32 v) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}
// Copied with memcpy because records follow byte strings of any length, so a number may start at
// an address that is not a multiple of 4.
uint32 GetU32(const uint8_t* p) {
  uint32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// The memory stream's byte form written straight onto the end of the undo log: capturing an
// object copies its bytes once and allocates nothing of its own.
class LogWriter final : public K2ByteFormStream {
 public:
  explicit LogWriter(std::vector<uint8_t>* out) : fOut(out) {}
  bool IsReading() const override { return false; }
  bool IsWriting() const override { return true; }

 private:
  // Appending may move the vector's storage, so no pointer into the log may be kept across a
  // write.
  void Transfer(uint8_t* bigEndian, size_t n) override { fOut->insert(fOut->end(), bigEndian, bigEndian + n); }
  std::vector<uint8_t>* fOut;
};

}  // namespace

// The same as Capture for undo, appended to the log: the records follow the slots, an
// implementation serving several interfaces once, then the orphans' bytes.
IDataBase::UndoMark IDataBase::CaptureUndo(UID uid, UndoLog* log) const {
  // The mark is a window into the log: a byte range and the index of the first shared state.
  // Offsets stay right when later captures make the log grow. For a UID without an object the
  // range is empty and exists stays false, which on restore means that the object goes away.
  UndoMark m;
  m.bytes = m.bytesEnd = uint32(log->bytes.size());
  m.shared = uint32(log->shared.size());
  K2Boss* boss = GetBoss(uid);
  if (!boss) return m;
  m.exists = true;
  m.cls = boss->GetClass();
  const uint32 n = K2ObjectModel::SlotCount(boss);
  for (uint32 i = 0; i < n; i++) {
    const K2ObjectModel::Slot s = K2ObjectModel::GetSlot(boss, i);
    if (!s.persist) continue;
    // Looks back over the earlier persistent slots instead of building a set. Slots with
    // implementations A, B, A give two records.
    bool again = false;
    for (uint32 j = 0; j < i && !again; j++) {
      const K2ObjectModel::Slot o = K2ObjectModel::GetSlot(boss, j);
      again = o.persist && o.impl == s.impl;
    }
    if (again) continue;
    PutU32(log->bytes, s.impl.Get());
    // An implementation may hand over a shared state in place of bytes. The record is then just
    // its ID and the kShared mark, 8 bytes, and the pointer goes to the end of log->shared.
    if (auto shared = s.persist->SaveUndoState(s.impl)) {
      PutU32(log->bytes, kShared);
      log->shared.push_back(std::move(shared));
      continue;
    }
    // The length goes before the bytes, once they are written.
    const size_t length = log->bytes.size();
    PutU32(log->bytes, 0);
    LogWriter out(&log->bytes);
    s.persist->ReadWrite(&out, s.impl);
    // With the length field at offset 100 and 10 bytes streamed, the log ends at 114, and 114 -
    // 100 - 4 gives 10. The field is reached through its offset, as the writes may have moved the
    // storage.
    const uint32 written = uint32(log->bytes.size() - length - 4);
    std::memcpy(log->bytes.data() + length, &written, 4);
  }
  for (auto& [impl, bytes] : K2ObjectModel::OrphanData(boss)) {
    PutU32(log->bytes, impl.Get());
    PutU32(log->bytes, uint32(bytes.size()));
    log->bytes.insert(log->bytes.end(), bytes.begin(), bytes.end());
  }
  m.bytesEnd = uint32(log->bytes.size());
  return m;
}

// As RestoreState: the bytes first, then the shared states.
void IDataBase::RestoreUndo(UID uid, const UndoMark& m, const UndoLog& log) {
  K2Boss* boss = Restoring(uid, m.exists, m.cls);
  if (!boss) return;
  const uint8_t* at = log.bytes.data() + m.bytes;
  const uint8_t* end = log.bytes.data() + m.bytesEnd;
  // The index of shared states counts up in both passes, and also past records whose
  // implementation is gone, so that it stays in step with the records. A record of 6 bytes
  // followed by a shared one moves p from 0 to 14 and then to 22: a shared record has nothing
  // after its 8-byte header.
  for (int pass = 0; pass < 2; pass++) {
    uint32 shared = m.shared;
    for (const uint8_t* p = at; p < end;) {
      const ImplementationID impl(GetU32(p));
      const uint32 n = GetU32(p + 4);
      p += 8;
      if (n == kShared) {
        if (pass == 1)
          if (IPMPersist* persist = PersistOf(boss, impl)) persist->RestoreUndoState(impl, log.shared[shared]);
        shared++;
        continue;
      }
      if (pass == 0) {
        if (IPMPersist* persist = PersistOf(boss, impl)) {
          K2MemoryStream in(p, n);
          persist->ReadWrite(&in, impl);
        } else {
          K2ObjectModel::OrphanData(boss).push_back({impl, std::vector<uint8_t>(p, p + n)});
        }
      }
      p += n;
    }
  }
}

using ozsql::Exec;
using ozsql::Prepare;
typedef ozsql::DB SqlDB;
typedef ozsql::Stmt SqlStmt;

// fPath and fModified change only after the write has succeeded, so a failed save leaves the
// database modified and tied to its former file. The reason is passed on in either case.
ErrorCode IDataBase::SaveAs(const std::string& path, int16_t* why) {
  OSErr reason = noErr;
  bool ok = ozsql::WriteAside(path, [&](sqlite3* raw) {
    bool ok = Exec(raw,
                   "CREATE TABLE db_info(key TEXT PRIMARY KEY, value INTEGER);"
                   "CREATE TABLE objects(uid INTEGER PRIMARY KEY, class INTEGER NOT NULL);"
                   "CREATE TABLE data(uid INTEGER, impl INTEGER, bytes BLOB, PRIMARY KEY(uid, impl));");
    SqlStmt info = Prepare(raw, "INSERT INTO db_info VALUES(?, ?)");
    SqlStmt obj = Prepare(raw, "INSERT INTO objects VALUES(?, ?)");
    SqlStmt dat = Prepare(raw, "INSERT INTO data VALUES(?, ?, ?)");
    ok = ok && info && obj && dat;
    // A stepped statement has to be reset before it takes new values. The keys are string
    // literals, so SQLite may use them in place without a copy.
    auto putInfo = [&](const char* key, int64_t v) {
      sqlite3_reset(info.get());
      sqlite3_bind_text(info.get(), 1, key, -1, SQLITE_STATIC);
      sqlite3_bind_int64(info.get(), 2, v);
      return sqlite3_step(info.get()) == SQLITE_DONE;
    };
    ok = ok && putInfo("format", 1) && putInfo("root", fRoot.Get()) && putInfo("next_uid", fNextUID);
    // Starts from the objects Open could not make, so that they are written back with the class
    // and bytes they came with. Live objects then take their places by UID.
    std::map<UID, ObjectState> all = fOrphans;
    for (UID uid : fObjects.UIDs()) all[uid] = CaptureState(uid);
    for (auto& [uid, st] : all) {
      if (!ok) break;
      sqlite3_reset(obj.get());
      sqlite3_bind_int64(obj.get(), 1, uid.Get());
      sqlite3_bind_int64(obj.get(), 2, st.cls.Get());
      ok = sqlite3_step(obj.get()) == SQLITE_DONE;
      for (auto& [impl, bytes] : st.data) {
        if (!ok) break;
        sqlite3_reset(dat.get());
        sqlite3_bind_int64(dat.get(), 1, uid.Get());
        sqlite3_bind_int64(dat.get(), 2, impl.Get());
        // SQLITE_STATIC makes SQLite read the bytes where they lie; they belong to the map above,
        // which outlives the step. Empty data may be stored as NULL, and Open turns that back into
        // an empty vector.
        sqlite3_bind_blob(dat.get(), 3, bytes.data(), int(bytes.size()), SQLITE_STATIC);
        ok = sqlite3_step(dat.get()) == SQLITE_DONE;
      }
    }
    return ok;
  }, &reason);
  if (why) *why = reason;
  if (!ok) return kFailure;
  fPath = path;
  fModified = false;
  return kSuccess;
}

// The caller owns the database returned. The error starts as kFailure, so every early return
// reports it, and the unique_ptr frees a partly built database.
IDataBase* IDataBase::Open(const std::string& path, ErrorCode* error) {
  ErrorCode dummy;
  if (!error) error = &dummy;
  *error = kFailure;
  SqlDB sdb = ozsql::OpenReadOnly(path);
  if (!sdb) return nullptr;
  sqlite3* raw = sdb.get();
  SqlStmt info = Prepare(raw, "SELECT key, value FROM db_info");
  SqlStmt obj = Prepare(raw, "SELECT uid, class FROM objects ORDER BY uid");
  SqlStmt dat = Prepare(raw, "SELECT impl, bytes FROM data WHERE uid = ? ORDER BY impl");
  if (!info || !obj || !dat) return nullptr;
  // Any answer but a row or the end (a truncated or damaged file) fails the open.
  std::map<std::string, int64_t> meta;
  int irc;
  while ((irc = sqlite3_step(info.get())) == SQLITE_ROW)
    if (auto* key = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 0)))  // a file we did not write
      meta[key] = sqlite3_column_int64(info.get(), 1);
  // A file without the key reads as format 0 here and is refused like any other unknown format.
  if (irc != SQLITE_DONE || meta["format"] != 1) return nullptr;

  std::unique_ptr<IDataBase> db(new IDataBase);
  std::map<UID, ObjectState> states;
  int rc;
  while ((rc = sqlite3_step(obj.get())) == SQLITE_ROW) {
    UID uid(uint32(sqlite3_column_int64(obj.get(), 0)));
    ObjectState& st = states[uid];
    st.exists = true;
    st.cls = ClassID(uint32(sqlite3_column_int64(obj.get(), 1)));
    // The one statement is reused for each object, so it is reset before the next UID is bound.
    sqlite3_reset(dat.get());
    sqlite3_bind_int64(dat.get(), 1, uid.Get());
    int drc;
    while ((drc = sqlite3_step(dat.get())) == SQLITE_ROW) {
      ImplementationID impl(uint32(sqlite3_column_int64(dat.get(), 0)));
      auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(dat.get(), 1));
      int n = sqlite3_column_bytes(dat.get(), 1);
      st.data[impl] = p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
    }
    if (drc != SQLITE_DONE) return nullptr;
  }
  if (rc != SQLITE_DONE) return nullptr;
  // Make every object first, then read their states: objects may refer to each other.
  for (auto& [uid, st] : states)
    if (!db->MakeObject(uid, st.cls)) db->fOrphans[uid] = st;  // an absent plug-in's class
  for (auto& [uid, st] : states)
    if (db->GetBoss(uid)) db->RestoreState(uid, st);
  db->fRoot = UID(uint32(meta["root"]));
  // Raises the number and never lowers it. If the highest object is 7 and the file says 12, the
  // next new UID is 12, so UIDs 8 to 11, which may have been used and deleted, are not given out
  // again.
  if (meta["next_uid"] > db->fNextUID) db->fNextUID = uint32(meta["next_uid"]);
  db->fPath = path;
  // Restoring the states set fModified, so this has to come after it.
  db->fModified = false;
  db->ResetDirtyCounts();
  *error = kSuccess;
  return db.release();
}

// False until the database has been opened from a path or saved to one.
bool IDataBase::GetSysFile(IDFile* file) const {
  return file && !fPath.empty() && IDFile::FromPOSIXPath(fPath, file);
}
