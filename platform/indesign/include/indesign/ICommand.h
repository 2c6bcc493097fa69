// Commands: every change of a database goes through a command boss, created by class and
// processed by CmdUtils::ProcessCommand, which sends the before-notification, calls Do,
// then DoNotify, then sends the after-notification. When Do leaves the global error code
// set, everything the command changed is rolled back and DoNotify is skipped.
//
// Undo is the host's: the persistent state of every object a command touches is kept
// before the change, so undo, redo, abort and roll-back need nothing from the command.
// Undo/Redo are only for effects outside any database. Undo and redo announce again, to
// the same subjects, every change the step's commands announced (with the command as
// changedBy), so observers follow. The after-notification of a command is sent before its
// step closes: commands an observer processes in answer belong to the same step.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <memory>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class ICommand : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICOMMAND;
  // kRegularUndo: a step of its own; kAutoUndo: joins the step before it.
  enum Undoability { kRegularUndo = 0, kAutoUndo = 1 };
  enum CommandState { kNotDone = 0, kDone = 1, kDoneWithErrors = 2 };

  virtual void Do() = 0;
  virtual void DoNotify() = 0;
  // The step's name as a string key (caller deletes it); null for no name of its own.
  virtual PMString* CreateName() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;

  virtual void SetItemList(const UIDList& list) = 0;
  virtual const UIDList* GetItemList() const = 0;
  virtual UIDList* GetItemListReference() = 0;  // commands may replace their list in Do
  virtual void SetUndoability(Undoability u) = 0;
  virtual Undoability GetUndoability() const = 0;
  // The database whose document hears the notifications: the item list's unless set.
  virtual void SetTarget(IDataBase* db) = 0;
  virtual IDataBase* GetTarget() const = 0;
  virtual CommandState GetCommandState() const = 0;
  virtual void SetCommandState(CommandState s) = 0;
  virtual ErrorCode GetErrorCode() const = 0;
  virtual void SetErrorCode(ErrorCode e) = 0;
};

// Base of command implementations: everything but Do.
class K2_API CCommand : public CPMUnknown<ICommand> {
 public:
  using CPMUnknown<ICommand>::CPMUnknown;
  void DoNotify() override {}
  PMString* CreateName() override { return nullptr; }
  void Undo() override {}
  void Redo() override {}
  void SetItemList(const UIDList& list) override { fItems = list; }
  const UIDList* GetItemList() const override { return &fItems; }
  UIDList* GetItemListReference() override { return &fItems; }
  void SetUndoability(Undoability u) override { fUndo = u; }
  Undoability GetUndoability() const override { return fUndo; }
  void SetTarget(IDataBase* db) override { fTarget = db; }
  IDataBase* GetTarget() const override { return fTarget ? fTarget : fItems.GetDataBase(); }
  CommandState GetCommandState() const override { return fState; }
  void SetCommandState(CommandState s) override { fState = s; }
  ErrorCode GetErrorCode() const override { return fError; }
  void SetErrorCode(ErrorCode e) override { fError = e; }

 protected:
  // Broadcasts a change on the subject of the target's document with this command as
  // changedBy (what DoNotify usually does).
  void NotifyTarget(ClassID theChange, PMIID protocol);

 private:
  UIDList fItems;
  IDataBase* fTarget = nullptr;
  Undoability fUndo = kRegularUndo;
  CommandState fState = kNotDone;
  ErrorCode fError = kSuccess;
};

// The commands of a compound command (class kCompoundCommandBoss), processed as one.
class ICmdCollection : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICMDCOLLECTION;
  virtual void Append(ICommand* cmd) = 0;  // adds a reference
  virtual int32 Length() const = 0;
  virtual ICommand* GetNthCommand(int32 n) const = 0;  // not counted
};

// An open command sequence: every command processed while it is open is one undo step.
class ICommandSequence {
 public:
  virtual void SetName(const PMString& name) = 0;
  virtual const PMString& GetName() const = 0;
  virtual void SetUndoability(ICommand::Undoability u) = 0;

 protected:
  ~ICommandSequence() = default;
};
// A sequence that can be aborted: abort rolls back every command processed inside it.
class IAbortableCmdSeq : public ICommandSequence {
 protected:
  ~IAbortableCmdSeq() = default;
};

class K2_API CmdUtils {
 public:
  // A new command of class cls (counted); null when no loaded plug-in provides the class.
  static ICommand* CreateCommand(ClassID cls);
  // Processes the command; returns its error code. While the global error code is set,
  // nothing runs and that code is returned.
  static ErrorCode ProcessCommand(ICommand* cmd);
  // Queues the command; queued commands run after the outermost command or sequence ends
  // (or when the host is idle), higher priority first, in order within a priority.
  // kFailure, and nothing queued, when the command cannot be scheduled.
  static ErrorCode ScheduleCommand(ICommand* cmd, int32 priority);
  static int32 ProcessScheduledCmds();  // runs the queue; the number run

  static ICommandSequence* BeginCommandSequence();
  static IAbortableCmdSeq* BeginAbortableCmdSeq();
  // Ends (and frees) the sequence; sequences opened inside it and still open end first.
  static ErrorCode EndCommandSequence(ICommandSequence* seq);
  // Rolls back every change made since the sequence began, then ends it.
  static void AbortCommandSequence(IAbortableCmdSeq* seq);
  static int32 GetSequenceDepth();  // open sequences and commands being processed

  // A sequence for the lifetime of the object: begun on construction, ended on
  // destruction, aborted instead when SetState was given a failure or the global error code
  // is set by then.
  class K2_API SequenceContext {
   public:
    explicit SequenceContext(const PMString* name = nullptr);
    ~SequenceContext();
    SequenceContext(const SequenceContext&) = delete;
    SequenceContext& operator=(const SequenceContext&) = delete;
    void SetState(ErrorCode state) { fState = state; }

   private:
    IAbortableCmdSeq* fSeq;
    ErrorCode fState = kSuccess;
  };
};

class K2_API ErrorUtils {
 public:
  static void PMSetGlobalErrorCode(ErrorCode code, const PMString* message = nullptr);
  static ErrorCode PMGetGlobalErrorCode();
  static void PMClearGlobalErrorCode() { PMSetGlobalErrorCode(kSuccess); }
  // The user's text for an error code from the error-string services; empty for none.
  static PMString PMGetErrorString(ErrorCode code);
};

// Substitute controls.
// Commands of class cls fail (never Do, set the global error code kFailure) until reset.
K2_API void OzCmdFailClass(ClassID cls);
// The command after `successes` more processed ones fails, and so do the following ones.
K2_API void OzCmdFailAfter(int32 successes);
// The command after `successes` more processed ones fails; the ones after it do not.
K2_API void OzCmdFailOnceAfter(int32 successes);
// ScheduleCommand refuses every command until reset.
K2_API void OzCmdFailScheduling();
K2_API void OzCmdResetFailure();
K2_API int32 OzCmdProcessedCount();  // commands processed so far
// Scheduled commands run after each outermost command or sequence unless switched off.
K2_API void OzSetScheduledCmdsAutoRun(bool on);
K2_API int32 OzScheduledCmdCount();
// The n-th queued command, in the order they will run: its class and priority (kInvalidClass
// and 0 out of range).
K2_API ClassID OzScheduledCmdClass(int32 n);
K2_API int32 OzScheduledCmdPriority(int32 n);
// The undo history: a step per outermost regular command or sequence.
K2_API int32 OzUndoStepCount();
K2_API int32 OzRedoStepCount();
K2_API PMString OzUndoStepName(int32 fromTop);  // 0 = the step that undo would undo
K2_API bool OzUndo();
K2_API bool OzRedo();
K2_API void OzClearUndoHistory();
// The history keeps at most this many steps (the oldest go first); -1 keeps every step.
constexpr int32 kDefaultUndoHistoryLimit = 100;
K2_API void OzSetUndoHistoryLimit(int32 steps);
K2_API int32 OzGetUndoHistoryLimit();
// True while undo or redo puts a step back; commands are refused meanwhile.
K2_API bool OzIsUndoingOrRedoing();
