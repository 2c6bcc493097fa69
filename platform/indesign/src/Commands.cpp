// Command processing, sequences, roll-back, scheduled commands and the undo history.
//
// Every command processed and every sequence opened pushes a level. The first time an
// object changes within a level (PreDirty, creation, deletion), the level keeps the state
// it had before. A level that fails restores those states; one that ends hands them to
// the level below; the outermost one becomes an undo step. The states after, for redo, are
// taken when the step is undone: the history is linear, so they are what the objects hold
// then, and a step that is never undone costs only what it changed.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <utility>

#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

typedef std::pair<IDataBase*, UID> ObjKey;

// A change announced on a subject of a database while a command ran: undo and redo
// announce it again, so observers follow what they take back.
struct Announcement {
  IDataBase* db;
  UID subject;
  ClassID change;
  PMIID protocol;
  InterfacePtr<ICommand> cmd;  // changedBy, when it was the command
  UID named;                    // the changed object's subject named on another's
};

struct CreatedDB {
  IDataBase* db;
  std::function<void()> discard;  // closes a document made inside the level
};

// An object's state as a level or a step found it, kept in a log.
struct Entry {
  ObjKey key;
  int32 prev = -1;  // while levels are open: the entry of the same key in a level below
  IDataBase::UndoMark mark;
};

// States in a few blocks whatever their number: the entries in the order their objects
// first changed, and what the databases captured for them, in the same order.
struct Log {
  std::vector<Entry> entries;
  IDataBase::UndoLog data;
  // The end of entry i's shared states (the next one's start).
  uint32 SharedEnd(size_t i) const {
    return i + 1 < entries.size() ? entries[i + 1].mark.shared : uint32(data.shared.size());
  }
  // Entry i of from, with what it captured, added at the end.
  void Append(const Log& from, size_t i) {
    Entry e = from.entries[i];
    const uint32 sharedEnd = from.SharedEnd(i);
    const uint32 bytes = uint32(data.bytes.size()), shared = uint32(data.shared.size());
    data.bytes.insert(data.bytes.end(), from.data.bytes.begin() + e.mark.bytes, from.data.bytes.begin() + e.mark.bytesEnd);
    data.shared.insert(data.shared.end(), from.data.shared.begin() + e.mark.shared,
                       from.data.shared.begin() + sharedEnd);
    e.mark.bytesEnd = bytes + (e.mark.bytesEnd - e.mark.bytes);
    e.mark.bytes = bytes;
    e.mark.shared = shared;
    entries.push_back(e);
  }
  // The entries of from that keep() accepts, each block sized once.
  template <class Keep>
  static Log Copy(const Log& from, Keep keep) {
    Log out;
    size_t n = 0, bytes = 0, shared = 0;
    for (size_t i = 0; i < from.entries.size(); i++)
      if (keep(from.entries[i])) {
        n++;
        bytes += from.entries[i].mark.bytesEnd - from.entries[i].mark.bytes;
        shared += from.SharedEnd(i) - from.entries[i].mark.shared;
      }
    out.entries.reserve(n);
    out.data.bytes.reserve(bytes);
    out.data.shared.reserve(shared);
    for (size_t i = 0; i < from.entries.size(); i++)
      if (keep(from.entries[i])) out.Append(from, i);
    return out;
  }
};

// Where each key was captured last while levels are open, by open addressing: a walk's
// sequence names tens of thousands of objects and makes no node for any of them.
class KeyIndex {
 public:
  int32 Find(const ObjKey& k) const {
    if (fSlots.empty()) return -1;
    for (size_t i = Home(k);; i = (i + 1) & fMask) {
      if (fSlots[i].value < 0) return -1;
      if (fSlots[i].key == k) return fSlots[i].value;
    }
  }
  void Set(const ObjKey& k, int32 value) {
    if ((fCount + 1) * 2 > fSlots.size()) Grow();
    for (size_t i = Home(k);; i = (i + 1) & fMask) {
      Slot& s = fSlots[i];
      if (s.value < 0) {
        s = Slot{k, value};
        fCount++;
        return;
      }
      if (s.key == k) {
        s.value = value;
        return;
      }
    }
  }
  void Erase(const ObjKey& k) {
    if (fSlots.empty()) return;
    size_t i = Home(k);
    for (;; i = (i + 1) & fMask) {
      if (fSlots[i].value < 0) return;
      if (fSlots[i].key == k) break;
    }
    // The slots after the hole that a search would no longer reach move into it.
    for (size_t j = (i + 1) & fMask; fSlots[j].value >= 0; j = (j + 1) & fMask) {
      const size_t h = Home(fSlots[j].key);
      if (i <= j ? (i < h && h <= j) : (i < h || h <= j)) continue;
      fSlots[i] = fSlots[j];
      i = j;
    }
    fSlots[i].value = -1;
    if (--fCount == 0 && fSlots.size() > kKept) {  // a long sequence's table goes with it
      fSlots.clear();
      fMask = 0;
    }
  }
  // Every key at once, in one pass over the table instead of a search per key.
  void Clear() {
    if (fSlots.size() > kKept) {
      fSlots.clear();
      fMask = 0;
    } else {
      for (Slot& slot : fSlots) slot.value = -1;
    }
    fCount = 0;
  }

 private:
  struct Slot {
    ObjKey key{nullptr, kInvalidUID};
    int32 value = -1;
  };
  static constexpr size_t kKept = 1024;
  size_t Home(const ObjKey& k) const {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(k.first)) ^ (uint64_t(k.second.Get()) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return size_t(h) & fMask;
  }
  void Grow() {
    std::vector<Slot> old = std::move(fSlots);
    fSlots.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
    fMask = fSlots.size() - 1;
    fCount = 0;
    for (auto& s : old)
      if (s.value >= 0) Set(s.key, s.value);
  }
  std::vector<Slot> fSlots;
  size_t fMask = 0, fCount = 0;
};

// The open levels keep their states in one log: a level's entries follow its parent's, from
// `first` on, so that a level ending hands them down by keeping them where they are.
struct Level {
  bool isSequence = false;
  ICommand* cmd = nullptr;  // the command of a command's level
  ICommandSequence* seq = nullptr;
  PMString name;
  bool regular = false;  // a regular command or sequence ran in it
  bool automatic = false;  // an automatic command's: what runs inside it joins the step before
  size_t first = 0;
  std::vector<InterfacePtr<ICommand>> done;
  std::vector<Announcement> said;
  std::vector<CreatedDB> created;
  std::vector<IDataBase*> closing;  // documents to close once the outermost level succeeds
};

struct Step {
  PMString name;
  Log before;
  Log after;  // only while the step is on the redo stack
  std::vector<InterfacePtr<ICommand>> done;
  std::vector<Announcement> said;
};

struct Scheduled {
  InterfacePtr<ICommand> cmd;
  int32 priority;
};

struct State {
  std::vector<Level> levels;
  Log open;  // the open levels' states
  KeyIndex latest;
  // A deque, so that the oldest step goes without moving the others: a keystroke with the
  // history full costs the same however many steps it keeps.
  std::deque<Step> undo, redo;
  std::deque<Scheduled> scheduled;
  ErrorCode globalError = kSuccess;
  std::vector<ClassID> failClasses;
  int32 failAfter = -1;
  bool failOnce = false;  // the failing command is the only one
  bool failScheduling = false;
  int32 processed = 0;
  bool autoRun = true;
  bool runningScheduled = false;
  bool undoing = false;
  std::vector<IDataBase*> closing;
  int32 untracked = 0;
  int32 historyLimit = kDefaultUndoHistoryLimit;
  bool skipNext = false;  // the next announcement is kept with no step
};
State& S() {
  static State* s = new State;
  return *s;
}

Level& PushLevel() {
  auto& s = S();
  s.levels.emplace_back();
  s.levels.back().first = s.open.entries.size();
  return s.levels.back();
}

class SequenceImpl final : public IAbortableCmdSeq {
 public:
  void SetName(const PMString& name) override { fName = name; }
  const PMString& GetName() const override { return fName; }
  void SetUndoability(ICommand::Undoability u) override { fUndo = u; }
  PMString fName;
  ICommand::Undoability fUndo = ICommand::kRegularUndo;
};

// Deleted objects of keys that nothing names any more (no open level, no step of the
// history) are freed now, not when their database closes.
void ReleaseUnnamed(const std::vector<ObjKey>& keys) {
  auto& s = S();
  if (s.undoing) return;
  std::vector<ObjKey> retired;
  for (auto& k : keys)
    if (k.first->IsRetired(k.second) && s.latest.Find(k) < 0) retired.push_back(k);
  if (retired.empty()) return;
  std::sort(retired.begin(), retired.end());
  retired.erase(std::unique(retired.begin(), retired.end()), retired.end());
  std::vector<bool> named(retired.size());
  for (auto* steps : {&s.undo, &s.redo})
    for (auto& st : *steps)
      for (auto& e : st.before.entries) {
        auto at = std::lower_bound(retired.begin(), retired.end(), e.key);
        if (at != retired.end() && *at == e.key) named[size_t(at - retired.begin())] = true;
      }
  for (size_t i = 0; i < retired.size(); i++)
    if (!named[i]) retired[i].first->ReleaseRetired(retired[i].second);
}

std::vector<ObjKey> KeysOf(const Log& log) {
  std::vector<ObjKey> keys;
  keys.reserve(log.entries.size());
  for (auto& e : log.entries) keys.push_back(e.key);
  return keys;
}

template <class Steps>
std::vector<ObjKey> KeysOf(const Steps& steps) {
  std::vector<ObjKey> keys;
  for (auto& st : steps)
    for (auto& e : st.before.entries) keys.push_back(e.key);
  return keys;
}

// Drops the oldest undo steps beyond the history's bound.
void TrimHistory() {
  auto& s = S();
  if (s.historyLimit < 0 || int32(s.undo.size()) <= s.historyLimit) return;
  auto end = s.undo.begin() + (ptrdiff_t(s.undo.size()) - s.historyLimit);
  std::vector<Step> gone(std::make_move_iterator(s.undo.begin()), std::make_move_iterator(end));
  s.undo.erase(s.undo.begin(), end);
  ReleaseUnnamed(KeysOf(gone));
}

// Later objects first: what was made last goes first.
void RestoreBackwards(const Log& log, size_t from = 0) {
  for (size_t i = log.entries.size(); i-- > from;) {
    const Entry& e = log.entries[i];
    e.key.first->RestoreUndo(e.key.second, e.mark, log.data);
  }
}

// The top level's entries (from `first` on) that keep() accepts stay, moved down with what
// they captured over what the others held; a key whose entry goes is found at its entry
// below again.
template <class Keep>
void KeepTail(size_t first, Keep keep) {
  auto& s = S();
  Log& log = s.open;
  const size_t n = log.entries.size();
  uint32 bytes = first < n ? log.entries[first].mark.bytes : uint32(log.data.bytes.size());
  uint32 shared = first < n ? log.entries[first].mark.shared : uint32(log.data.shared.size());
  size_t w = first;
  for (size_t i = first; i < n; i++) {
    Entry e = log.entries[i];
    const uint32 sharedEnd = log.SharedEnd(i);
    if (!keep(e)) {
      for (uint32 j = e.mark.shared; j < sharedEnd; j++) log.data.shared[j].reset();
      if (e.prev >= 0)
        s.latest.Set(e.key, e.prev);
      else
        s.latest.Erase(e.key);
      continue;
    }
    const uint32 size = e.mark.bytesEnd - e.mark.bytes;
    if (bytes != e.mark.bytes) std::memmove(log.data.bytes.data() + bytes, log.data.bytes.data() + e.mark.bytes, size);
    for (uint32 j = e.mark.shared; j < sharedEnd; j++)
      if (shared + (j - e.mark.shared) != j) log.data.shared[shared + (j - e.mark.shared)] = std::move(log.data.shared[j]);
    const uint32 sharedCount = sharedEnd - e.mark.shared;
    e.mark.bytes = bytes;
    e.mark.bytesEnd = bytes + size;
    e.mark.shared = shared;
    bytes += size;
    shared += sharedCount;
    s.latest.Set(e.key, int32(w));
    log.entries[w++] = e;
  }
  log.entries.resize(w);
  log.data.bytes.resize(bytes);
  log.data.shared.resize(shared);
}

// A log whose blocks a long sequence made large: the next command does not reuse them.
bool Large(const Log& log) {
  constexpr size_t kKept = 1 << 16;
  return log.data.bytes.capacity() > kKept || log.entries.capacity() > kKept / sizeof(Entry);
}

// The log of the open levels once none is open, handed over with the entries keep() accepts,
// and emptied. A large one kept whole (a walk's) is handed over as it is instead of copied,
// and its index cleared at once; a small one is copied to size, and its blocks serve the
// next command.
template <class Keep>
Log TakeOpenLog(bool whole, Keep keep) {
  auto& s = S();
  if (Large(s.open)) {
    Log log = whole ? std::move(s.open) : Log::Copy(s.open, keep);
    s.latest.Clear();  // it names the open levels' entries only
    s.open = Log();
    return log;
  }
  Log log = Log::Copy(s.open, keep);
  for (auto& e : s.open.entries) s.latest.Erase(e.key);
  s.open.entries.clear(), s.open.data.bytes.clear(), s.open.data.shared.clear();
  return log;
}

// The outermost level ends well: it becomes a step (or joins the one before). The redo
// steps it makes void are handed to *dropped, to be released once the new step names what
// it kept.
void CommitOutermost(Level& level, std::vector<Step>* dropped) {
  auto& s = S();
  // A document made in this step starts its life here: nothing of it is undone.
  auto kept = [&](const Entry& e) {
    return std::none_of(level.created.begin(), level.created.end(), [&](const CreatedDB& c) { return c.db == e.key.first; });
  };
  Log log = TakeOpenLog(level.created.empty(), kept);
  // Only changes of the model make a step (opening a window, say, is none).
  if (log.entries.empty()) return;
  for (auto& st : s.redo) dropped->push_back(std::move(st));
  s.redo.clear();
  if (!level.regular && s.undo.empty()) return;  // nothing to join
  if (!level.regular) {
    // An automatic step joins the one before it.
    Step& prev = s.undo.back();
    std::vector<ObjKey> named = KeysOf(prev.before);
    std::sort(named.begin(), named.end());
    for (size_t i = 0; i < log.entries.size(); i++)
      if (!std::binary_search(named.begin(), named.end(), log.entries[i].key)) prev.before.Append(log, i);
    for (auto& c : level.done) prev.done.push_back(c);
    for (auto& a : level.said) prev.said.push_back(a);
    return;
  }
  Step step;
  step.name = level.name;
  step.before = std::move(log);
  step.done = std::move(level.done);
  step.said = std::move(level.said);
  s.undo.push_back(std::move(step));
  TrimHistory();  // the oldest steps go once the history is full
}

void MergeIntoParent(Level& child, Level& parent) {
  // What the parent keeps already it keeps from before the child.
  KeepTail(child.first, [&](const Entry& e) { return e.prev < 0 || size_t(e.prev) < parent.first; });
  for (auto& c : child.done) parent.done.push_back(c);
  for (auto& a : child.said) parent.said.push_back(a);
  for (auto& c : child.created) parent.created.push_back(c);
  for (IDataBase* db : child.closing)
    if (std::find(parent.closing.begin(), parent.closing.end(), db) == parent.closing.end())
      parent.closing.push_back(db);
  if (!parent.automatic) parent.regular = parent.regular || child.regular;
  if (parent.name.IsEmpty()) parent.name = child.name;
}

// Ends the top level: rolled back when failed, else merged or committed.
void PopLevel(bool failed) {
  auto& s = S();
  Level level = std::move(s.levels.back());
  s.levels.pop_back();
  if (failed) {
    RestoreBackwards(s.open, level.first);
    std::vector<ObjKey> keys;
    for (size_t i = level.first; i < s.open.entries.size(); i++) keys.push_back(s.open.entries[i].key);
    KeepTail(level.first, [](const Entry&) { return false; });
    for (auto it = level.done.rbegin(); it != level.done.rend(); ++it) (*it)->Undo();
    for (auto it = level.created.rbegin(); it != level.created.rend(); ++it) it->discard();  // documents made in the level go with it
    std::erase_if(keys, [&](const ObjKey& k) {
      return std::any_of(level.created.begin(), level.created.end(), [&](const CreatedDB& c) { return c.db == k.first; });
    });
    ReleaseUnnamed(keys);  // made in the level and taken back with it
    return;
  }
  if (s.levels.empty()) {
    s.closing.insert(s.closing.end(), level.closing.begin(), level.closing.end());
    std::vector<ObjKey> keys = KeysOf(s.open);
    std::vector<Step> dropped;
    CommitOutermost(level, &dropped);
    for (auto& k : KeysOf(dropped)) keys.push_back(k);
    ReleaseUnnamed(keys);  // a level that made no step, a document made in it, redo made void
  } else {
    MergeIntoParent(level, s.levels.back());
  }
}

void AfterOutermost() {
  auto& s = S();
  if (s.levels.empty()) {
    auto closing = std::move(s.closing);
    s.closing.clear();
    for (IDataBase* db : closing) k2::CloseDocument(db);
  }
  if (s.levels.empty() && s.autoRun && !s.runningScheduled) CmdUtils::ProcessScheduledCmds();
}

bool ShouldFail(ICommand* cmd) {
  auto& s = S();
  ClassID cls = ::GetClass(cmd);
  if (std::find(s.failClasses.begin(), s.failClasses.end(), cls) != s.failClasses.end()) return true;
  if (s.failAfter >= 0) {
    if (s.failAfter == 0) {
      if (s.failOnce) s.failAfter = -1;
      return true;
    }
    s.failAfter--;
  }
  return false;
}

void NotifyCommand(ICommand* cmd, bool begin) {
  ClassID change(begin ? 4101 : 4102);
  if (IDataBase* db = cmd->GetTarget()) {
    InterfacePtr<ISubject> subject(db, db->GetRootUID(), ISubject::kDefaultIID);
    if (subject) subject->CommandChange(change, cmd, begin);
  }
  InterfacePtr<ISubject> session(k2::QuerySessionSubject());
  if (session) session->CommandChange(change, cmd, begin);
}

// Announces the step's changes again: backwards for undo, forwards for redo.
void Reannounce(const std::vector<Announcement>& said, bool backwards) {
  auto one = [](const Announcement& a) {
    InterfacePtr<ISubject> subject(a.db, a.subject, ISubject::kDefaultIID);
    if (!subject) return;  // its object is gone with the change taken back
    InterfacePtr<ISubject> named(a.db, a.named, ISubject::kDefaultIID);
    subject->ModelChange(a.change, a.protocol, a.cmd.get(), named.get());
  };
  if (backwards)
    for (auto it = said.rbegin(); it != said.rend(); ++it) one(*it);
  else
    for (auto& a : said) one(a);
}

}  // namespace

namespace k2 {

void SkipNextAnnouncement() { S().skipNext = true; }

void NoteAnnouncement(IDataBase* db, UID subject, ClassID change, PMIID protocol, void* changedBy, UID named) {
  auto& s = S();
  if (std::exchange(s.skipNext, false)) return;
  if (s.levels.empty() || s.undoing || s.untracked || !db || !subject.IsValid()) return;
  Announcement a{db, subject, change, protocol, InterfacePtr<ICommand>(), named};
  for (auto it = s.levels.rbegin(); it != s.levels.rend(); ++it)
    if (it->cmd && static_cast<void*>(it->cmd) == changedBy) {
      a.cmd = InterfacePtr<ICommand>(it->cmd, ICommand::kDefaultIID);
      break;
    }
  s.levels.back().said.push_back(std::move(a));
}

void TouchObject(IDataBase* db, UID uid) {
  auto& s = S();
  if (s.levels.empty() || s.undoing || s.untracked) return;
  const ObjKey k{db, uid};
  const int32 at = s.latest.Find(k);
  if (at >= 0 && size_t(at) >= s.levels.back().first) return;  // the top level has it already
  Entry e;
  e.key = k;
  e.prev = at;
  e.mark = db->CaptureUndo(uid, &s.open.data);
  s.latest.Set(k, int32(s.open.entries.size()));
  s.open.entries.push_back(e);
}

void ReleaseIfUnnamed(IDataBase* db, UID uid) { ReleaseUnnamed({ObjKey{db, uid}}); }

void ForgetDataBase(IDataBase* db) {
  auto& s = S();
  auto touches = [&](const Step& st) {
    return std::any_of(st.before.entries.begin(), st.before.entries.end(), [&](const Entry& e) { return e.key.first == db; }) ||
           std::any_of(st.done.begin(), st.done.end(), [&](const InterfacePtr<ICommand>& c) {
             return c->GetTarget() == db || c->GetItemList()->GetDataBase() == db;
           });
  };
  std::vector<ObjKey> others;  // objects of other documents those steps named
  for (auto* steps : {&s.undo, &s.redo})
    for (auto& st : *steps)
      if (touches(st))
        for (auto& e : st.before.entries)
          if (e.key.first != db) others.push_back(e.key);
  std::erase_if(s.undo, touches);
  std::erase_if(s.redo, touches);
  ReleaseUnnamed(others);
  for (auto& l : s.levels) std::erase_if(l.said, [&](const Announcement& a) { return a.db == db; });
  // A command waiting for a closed document has nothing left to work on.
  std::erase_if(s.scheduled, [&](const Scheduled& e) {
    return e.cmd->GetTarget() == db || e.cmd->GetItemList()->GetDataBase() == db;
  });
  // The open levels' entries of the document go; each level's start, and where each key was
  // captured before, follow.
  {
    Log& log = s.open;
    std::vector<size_t> kept(log.entries.size() + 1);  // kept entries before each one
    for (size_t i = 0; i < log.entries.size(); i++) kept[i + 1] = kept[i] + (log.entries[i].key.first != db);
    for (auto& l : s.levels) l.first = kept[l.first];
    for (auto& e : log.entries) s.latest.Erase(e.key);
    log = Log::Copy(log, [&](const Entry& e) { return e.key.first != db; });
    for (size_t i = 0; i < log.entries.size(); i++) {
      log.entries[i].prev = s.latest.Find(log.entries[i].key);
      s.latest.Set(log.entries[i].key, int32(i));
    }
  }
  for (auto& l : s.levels) {
    std::erase_if(l.created, [&](const CreatedDB& c) { return c.db == db; });
    std::erase(l.closing, db);
  }
  std::erase(s.closing, db);
}

UntrackedScope::UntrackedScope() { S().untracked++; }
UntrackedScope::~UntrackedScope() { S().untracked--; }

void CloseDocumentLater(IDataBase* db) {
  auto& s = S();
  if (s.levels.empty()) {
    CloseDocument(db);
    return;
  }
  // A level rolled back keeps the document open.
  auto& closing = s.levels.back().closing;
  if (std::find(closing.begin(), closing.end(), db) == closing.end()) closing.push_back(db);
}

void NoteDataBaseCreated(IDataBase* db, std::function<void()> discard) {
  auto& s = S();
  if (s.levels.empty()) return;
  s.levels.back().created.push_back(CreatedDB{db, std::move(discard)});
}

}  // namespace k2

ICommand* CmdUtils::CreateCommand(ClassID cls) { return CreateObject2<ICommand>(cls); }

ErrorCode CmdUtils::ProcessCommand(ICommand* cmd) {
  if (!cmd) return kFailure;
  auto& s = S();
  if (s.globalError != kSuccess) return s.globalError;
  // Undo and redo only put back and announce: what observers would do in answer is in the
  // step already.
  if (s.undoing) return kFailure;
  InterfacePtr<ICommand> hold(cmd, ICommand::kDefaultIID);
  s.processed++;
  bool fail = ShouldFail(cmd);

  NotifyCommand(cmd, true);
  Level& mine = PushLevel();
  mine.cmd = cmd;
  mine.regular = cmd->GetUndoability() == ICommand::kRegularUndo;
  mine.automatic = !mine.regular;
  if (PMString* name = cmd->CreateName()) {
    mine.name = *name;
    delete name;
  }
  if (fail)
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
  else
    cmd->Do();
  ErrorCode err = s.globalError;
  if (err == kSuccess) cmd->DoNotify();
  err = s.globalError;
  cmd->SetErrorCode(err);
  cmd->SetCommandState(err == kSuccess ? ICommand::kDone : ICommand::kDoneWithErrors);
  if (err == kSuccess) {
    s.levels.back().done.push_back(hold);
    // Still inside the command's level: what observers process in answer joins its step,
    // so one undo takes back the cause and its effects.
    NotifyCommand(cmd, false);
    // An observer's command that failed was rolled back on its own; this one stands.
    s.globalError = kSuccess;
    PopLevel(false);
  } else {
    PopLevel(true);
    NotifyCommand(cmd, false);
  }
  AfterOutermost();
  return err;
}

ErrorCode CmdUtils::ScheduleCommand(ICommand* cmd, int32 priority) {
  if (!cmd || S().failScheduling) return kFailure;
  auto& q = S().scheduled;
  auto at = std::find_if(q.begin(), q.end(), [&](const Scheduled& e) { return e.priority < priority; });
  q.insert(at, Scheduled{InterfacePtr<ICommand>(cmd, ICommand::kDefaultIID), priority});
  return kSuccess;
}

int32 CmdUtils::ProcessScheduledCmds() {
  auto& s = S();
  if (s.runningScheduled || !s.levels.empty()) return 0;
  s.runningScheduled = true;
  int32 n = 0;
  while (!s.scheduled.empty()) {
    InterfacePtr<ICommand> cmd = s.scheduled.front().cmd;
    s.scheduled.pop_front();
    ProcessCommand(cmd);
    n++;
  }
  s.runningScheduled = false;
  return n;
}

ICommandSequence* CmdUtils::BeginCommandSequence() { return BeginAbortableCmdSeq(); }

IAbortableCmdSeq* CmdUtils::BeginAbortableCmdSeq() {
  auto* seq = new SequenceImpl;
  Level& l = PushLevel();
  l.isSequence = true;
  l.seq = seq;
  return seq;
}

namespace {
// Index of the sequence's level; -1 when it is not open.
int FindSequence(ICommandSequence* seq) {
  auto& lv = S().levels;
  for (int i = int(lv.size()) - 1; i >= 0; i--)
    if (lv[size_t(i)].isSequence && lv[size_t(i)].seq == seq) return i;
  return -1;
}

void EndSequence(ICommandSequence* seq, bool abort) {
  auto& s = S();
  int at = FindSequence(seq);
  if (at < 0) return;
  while (int(s.levels.size()) > at + 1) {  // left open inside it
    Level& inner = s.levels.back();
    if (inner.isSequence) delete static_cast<SequenceImpl*>(inner.seq);
    PopLevel(abort);
  }
  auto* impl = static_cast<SequenceImpl*>(seq);
  Level& mine = s.levels.back();
  if (!impl->fName.IsEmpty()) mine.name = impl->fName;
  if (impl->fUndo == ICommand::kAutoUndo) mine.regular = false;
  else if (!mine.done.empty()) mine.regular = true;
  PopLevel(abort);
  delete impl;
  AfterOutermost();
}
}  // namespace

ErrorCode CmdUtils::EndCommandSequence(ICommandSequence* seq) {
  EndSequence(seq, false);
  return S().globalError;
}

void CmdUtils::AbortCommandSequence(IAbortableCmdSeq* seq) { EndSequence(seq, true); }

int32 CmdUtils::GetSequenceDepth() { return int32(S().levels.size()); }

void CCommand::NotifyTarget(ClassID theChange, PMIID protocol) {
  IDataBase* db = GetTarget();
  if (!db) return;
  InterfacePtr<ISubject> subject(db, db->GetRootUID(), ISubject::kDefaultIID);
  if (subject) subject->ModelChange(theChange, protocol, static_cast<ICommand*>(this));
}

void ErrorUtils::PMSetGlobalErrorCode(ErrorCode code, const PMString*) { S().globalError = code; }
ErrorCode ErrorUtils::PMGetGlobalErrorCode() { return S().globalError; }

void OzCmdFailClass(ClassID cls) { S().failClasses.push_back(cls); }
void OzCmdFailAfter(int32 successes) {
  S().failAfter = successes < 0 ? 0 : successes;
  S().failOnce = false;
}
void OzCmdFailOnceAfter(int32 successes) {
  OzCmdFailAfter(successes);
  S().failOnce = true;
}
void OzCmdFailScheduling() { S().failScheduling = true; }
void OzCmdResetFailure() {
  S().failScheduling = false;
  S().failClasses.clear();
  S().failAfter = -1;
  S().failOnce = false;
}
int32 OzCmdProcessedCount() { return S().processed; }
void OzSetScheduledCmdsAutoRun(bool on) { S().autoRun = on; }
int32 OzScheduledCmdCount() { return int32(S().scheduled.size()); }
ClassID OzScheduledCmdClass(int32 n) {
  auto& q = S().scheduled;
  return n >= 0 && n < int32(q.size()) ? ::GetClass(q[size_t(n)].cmd.get()) : kInvalidClass;
}
int32 OzScheduledCmdPriority(int32 n) {
  auto& q = S().scheduled;
  return n >= 0 && n < int32(q.size()) ? q[size_t(n)].priority : 0;
}
int32 OzUndoStepCount() { return int32(S().undo.size()); }
int32 OzRedoStepCount() { return int32(S().redo.size()); }

PMString OzUndoStepName(int32 fromTop) {
  auto& u = S().undo;
  if (fromTop < 0 || fromTop >= int32(u.size())) return PMString();
  return u[u.size() - 1 - size_t(fromTop)].name;
}

bool OzUndo() {
  auto& s = S();
  if (s.undo.empty() || !s.levels.empty()) return false;
  Step step = std::move(s.undo.back());
  s.undo.pop_back();
  s.undoing = true;
  step.after = Log();
  step.after.entries.reserve(step.before.entries.size());
  for (auto& e : step.before.entries) {
    Entry a;
    a.key = e.key;
    a.mark = e.key.first->CaptureUndo(e.key.second, &step.after.data);
    step.after.entries.push_back(a);
  }
  RestoreBackwards(step.before);
  for (auto it = step.done.rbegin(); it != step.done.rend(); ++it) (*it)->Undo();
  Reannounce(step.said, true);
  s.undoing = false;
  s.redo.push_back(std::move(step));
  return true;
}

bool OzRedo() {
  auto& s = S();
  if (s.redo.empty() || !s.levels.empty()) return false;
  Step step = std::move(s.redo.back());
  s.redo.pop_back();
  s.undoing = true;
  // Made first, changed after: the forward order.
  for (auto& e : step.after.entries) e.key.first->RestoreUndo(e.key.second, e.mark, step.after.data);
  for (auto& c : step.done) c->Redo();
  Reannounce(step.said, false);
  s.undoing = false;
  step.after = Log();  // taken again when it is undone
  s.undo.push_back(std::move(step));
  return true;
}

void OzSetUndoHistoryLimit(int32 steps) {
  S().historyLimit = steps < 0 ? -1 : steps;
  TrimHistory();
}
int32 OzGetUndoHistoryLimit() { return S().historyLimit; }
bool OzIsUndoingOrRedoing() { return S().undoing; }

void OzClearUndoHistory() {
  auto undo = std::move(S().undo), redo = std::move(S().redo);
  S().undo.clear();
  S().redo.clear();
  ReleaseUnnamed(KeysOf(undo));
  ReleaseUnnamed(KeysOf(redo));
}

CmdUtils::SequenceContext::SequenceContext(const PMString* name) : fSeq(CmdUtils::BeginAbortableCmdSeq()) {
  if (name) fSeq->SetName(*name);
}

CmdUtils::SequenceContext::~SequenceContext() {
  if (fState != kSuccess || ErrorUtils::PMGetGlobalErrorCode() != kSuccess)
    CmdUtils::AbortCommandSequence(fSeq);
  else
    CmdUtils::EndCommandSequence(fSeq);
}
