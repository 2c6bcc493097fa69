// Command processing, sequences, roll-back, scheduled commands and the undo history.
//
// Every command processed and every sequence opened pushes a level. The first time an
// object changes within a level (PreDirty, creation, deletion), the level keeps the state
// it had before. A level that fails restores those states; one that ends hands them to
// the level below; the outermost one becomes an undo step, which also records the states
// after, for redo.
#include <algorithm>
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

struct Level {
  bool isSequence = false;
  ICommand* cmd = nullptr;  // the command of a command's level
  ICommandSequence* seq = nullptr;
  PMString name;
  bool regular = false;  // a regular command or sequence ran in it
  bool automatic = false;  // an automatic command's: what runs inside it joins the step before
  std::vector<ObjKey> order;
  std::map<ObjKey, IDataBase::ObjectState> before;
  std::vector<InterfacePtr<ICommand>> done;
  std::vector<Announcement> said;
  std::vector<CreatedDB> created;
  std::vector<IDataBase*> closing;  // documents to close once the outermost level succeeds
};

struct Step {
  PMString name;
  std::vector<ObjKey> order;
  std::map<ObjKey, IDataBase::ObjectState> before, after;
  std::vector<InterfacePtr<ICommand>> done;
  std::vector<Announcement> said;
};

struct Scheduled {
  InterfacePtr<ICommand> cmd;
  int32 priority;
};

struct State {
  std::vector<Level> levels;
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

class SequenceImpl final : public IAbortableCmdSeq {
 public:
  void SetName(const PMString& name) override { fName = name; }
  const PMString& GetName() const override { return fName; }
  void SetUndoability(ICommand::Undoability u) override { fUndo = u; }
  PMString fName;
  ICommand::Undoability fUndo = ICommand::kRegularUndo;
};

// Whether an open level or a step of the history still names the object, so that its
// deleted boss may come back (with its observers).
bool Named(const ObjKey& k) {
  auto& s = S();
  for (auto& l : s.levels)
    if (l.before.count(k)) return true;
  for (auto* steps : {&s.undo, &s.redo})
    for (auto st = steps->rbegin(); st != steps->rend(); ++st)  // the newest name it most often
      if (st->before.count(k) || st->after.count(k)) return true;
  return false;
}

// Deleted objects of keys that nothing names any more are freed now, not when their
// database closes.
void ReleaseUnnamed(const std::vector<ObjKey>& keys) {
  if (S().undoing) return;
  for (auto& k : keys)
    if (k.first->IsRetired(k.second) && !Named(k)) k.first->ReleaseRetired(k.second);
}

template <class Steps>
std::vector<ObjKey> KeysOf(const Steps& steps) {
  std::vector<ObjKey> keys;
  for (auto& st : steps) keys.insert(keys.end(), st.order.begin(), st.order.end());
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

void Restore(const std::vector<ObjKey>& order, const std::map<ObjKey, IDataBase::ObjectState>& states) {
  // Later objects first: what was made last goes first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto st = states.find(*it);
    if (st != states.end()) it->first->RestoreState(it->second, st->second);
  }
}

void RollBack(Level& level) {
  Restore(level.order, level.before);
  for (auto it = level.done.rbegin(); it != level.done.rend(); ++it) (*it)->Undo();
  for (auto it = level.created.rbegin(); it != level.created.rend(); ++it) it->discard();
}

// The outermost level ends well: it becomes a step (or joins the one before). The redo
// steps it makes void are handed to *dropped, to be released once the new step names what
// it kept.
void CommitOutermost(Level& level, std::vector<Step>* dropped) {
  // A document made in this step starts its life here: nothing of it is undone.
  for (auto& c : level.created) {
    std::erase_if(level.order, [&](const ObjKey& k) { return k.first == c.db; });
    std::erase_if(level.before, [&](auto& p) { return p.first.first == c.db; });
  }
  // Only changes of the model make a step (opening a window, say, is none).
  if (level.order.empty()) return;
  Step step;
  step.name = level.name;
  step.order = level.order;
  step.before = std::move(level.before);
  for (auto& k : step.order) step.after[k] = k.first->CaptureUndoState(k.second);
  step.done = std::move(level.done);
  step.said = std::move(level.said);
  auto& s = S();
  for (auto& st : s.redo) dropped->push_back(std::move(st));
  s.redo.clear();
  if (!level.regular && s.undo.empty()) return;  // nothing to join
  if (!level.regular) {
    // An automatic step joins the one before it.
    Step& prev = s.undo.back();
    for (auto& k : step.order) {
      if (!prev.before.count(k)) {
        prev.order.push_back(k);
        prev.before[k] = step.before[k];
      }
      prev.after[k] = step.after[k];
    }
    for (auto& c : step.done) prev.done.push_back(c);
    for (auto& a : step.said) prev.said.push_back(a);
    return;
  }
  s.undo.push_back(std::move(step));
  TrimHistory();  // the oldest steps go once the history is full
}

void MergeIntoParent(Level& child, Level& parent) {
  for (auto& k : child.order)
    if (!parent.before.count(k)) {
      parent.order.push_back(k);
      parent.before[k] = std::move(child.before[k]);
    }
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
    RollBack(level);  // documents made in the level are gone with it
    std::erase_if(level.order, [&](const ObjKey& k) {
      return std::any_of(level.created.begin(), level.created.end(), [&](const CreatedDB& c) { return c.db == k.first; });
    });
    ReleaseUnnamed(level.order);  // made in the level and taken back with it
    return;
  }
  if (s.levels.empty()) {
    s.closing.insert(s.closing.end(), level.closing.begin(), level.closing.end());
    std::vector<ObjKey> keys = level.order;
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
  Level& top = s.levels.back();
  ObjKey k{db, uid};
  if (top.before.count(k)) return;
  top.order.push_back(k);
  top.before[k] = db->CaptureUndoState(uid);
}

void ReleaseIfUnnamed(IDataBase* db, UID uid) { ReleaseUnnamed({ObjKey{db, uid}}); }

void ForgetDataBase(IDataBase* db) {
  auto& s = S();
  auto touches = [&](const Step& st) {
    return std::any_of(st.order.begin(), st.order.end(), [&](const ObjKey& k) { return k.first == db; }) ||
           std::any_of(st.done.begin(), st.done.end(), [&](const InterfacePtr<ICommand>& c) {
             return c->GetTarget() == db || c->GetItemList()->GetDataBase() == db;
           });
  };
  std::vector<ObjKey> others;  // objects of other documents those steps named
  for (auto* steps : {&s.undo, &s.redo})
    for (auto& st : *steps)
      if (touches(st))
        for (auto& k : st.order)
          if (k.first != db) others.push_back(k);
  std::erase_if(s.undo, touches);
  std::erase_if(s.redo, touches);
  ReleaseUnnamed(others);
  for (auto& l : s.levels) std::erase_if(l.said, [&](const Announcement& a) { return a.db == db; });
  // A command waiting for a closed document has nothing left to work on.
  std::erase_if(s.scheduled, [&](const Scheduled& e) {
    return e.cmd->GetTarget() == db || e.cmd->GetItemList()->GetDataBase() == db;
  });
  for (auto& l : s.levels) {
    std::erase_if(l.order, [&](const ObjKey& k) { return k.first == db; });
    std::erase_if(l.before, [&](auto& p) { return p.first.first == db; });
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
  s.levels.push_back(Level{});
  Level& mine = s.levels.back();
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
  Level l;
  l.isSequence = true;
  l.seq = seq;
  S().levels.push_back(std::move(l));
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
  Restore(step.order, step.before);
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
  for (auto& k : step.order) k.first->RestoreState(k.second, step.after[k]);
  for (auto& c : step.done) c->Redo();
  Reannounce(step.said, false);
  s.undoing = false;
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
