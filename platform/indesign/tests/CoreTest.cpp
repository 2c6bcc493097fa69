// The component model, databases, commands, undo and notification of the host.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>

#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

// A persistent counter with a list, the kind of object plug-ins keep in documents.
class ICounter : public IPMUnknown {
 public:
  // PMIID, ClassID and ImplementationID are separate types, so one number can stand in all three
  // without a clash; the first test below relies on that.
  static constexpr PMIID kDefaultIID{0x1F467};  // the same number as a class below
  virtual void Add(UID u) = 0;
  virtual const std::vector<UID>& Items() const = 0;
};

class Counter : public CPMPersist<ICounter> {
 public:
  using CPMPersist<ICounter>::CPMPersist;
  // The change is announced before the list is touched. The rollback and undo tests expect the
  // list as it stood before the push, and the dirty count test expects one announcement for one
  // added value.
  void Add(UID u) override {
    PreDirty();
    fItems.push_back(u);
  }
  const std::vector<UID>& Items() const override { return fItems; }
  // One method serves saving and loading: the stream decides whether XferUIDs writes fItems or
  // fills it, so there is no second layout to keep in step.
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(fItems); }
  // Kept in the order of the Add calls, duplicates included; the tests compare the whole vector,
  // so order matters.
  std::vector<UID> fItems;
};

constexpr ImplementationID kCounterImpl{0x1F467};
constexpr ClassID kCounterBoss{0x1F467};
// The last hex digits of the two command classes, 8 and 9, end up in the log entries of Recorder
// below, so changing these numbers changes the strings expected there.
constexpr ClassID kAddCmdBoss{0x1F468};
constexpr ClassID kFailingCmdBoss{0x1F469};
constexpr ImplementationID kAddCmdImpl{0x1F468};
constexpr ImplementationID kFailingCmdImpl{0x1F469};
constexpr PluginID kTestPlugIn{0x1F466};

// Adds the IIntData value as a UID to the counter of each item; creates one when the
// IBoolData is set.
class AddCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Do returns nothing; a failure is reported through the global error code, as FailingCmd shows.
  void Do() override {
    // Used below without a null check, so a class built on AddCmd must supply IIntData, while
    // IBoolData may be lacking.
    InterfacePtr<IIntData> v(this, IIntData::kDefaultIID);
    InterfacePtr<IBoolData> create(this, IBoolData::kDefaultIID);
    UIDList* items = GetItemListReference();
    // The new object joins the item list before the loop starts, so it receives the value too:
    // with items {root} and value 7 the list becomes {root, made} and both counters get 7.
    if (create && create->Get()) items->Append(items->GetDataBase()->NewUID(kCounterBoss));
    for (int32 i = 0; i < items->Length(); i++) {
      InterfacePtr<ICounter> c(items->GetDataBase(), (*items)[i], ICounter::kDefaultIID);
      // An item without an ICounter is passed over silently and does not fail the command.
      if (c) c->Add(UID(uint32(v->Get())));
    }
  }
  // The undo step of a lone command carries this name; a step made by a named sequence carries the
  // name of the sequence instead.
  PMString* CreateName() override { return new PMString("AddStep"); }
};

// Changes its item, then fails.
class FailingCmd : public AddCmd {
 public:
  using AddCmd::AddCmd;
  // The real change comes first so that there is something to roll back when the error is found
  // after Do.
  void Do() override {
    AddCmd::Do();
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
  }
};

// Runs before each K2Core test and again after a test has unregistered kTestPlugIn. The counter
// class stands for the whole set in the check, so a class added here must belong to the same
// plug-in to come and go with it.
void RegisterTestClasses() {
  if (K2ObjectModel::IsClassRegistered(kCounterBoss)) return;
  K2ObjectModel::RegisterImpl<Counter>(kCounterImpl, kTestPlugIn);
  K2ObjectModel::RegisterImpl<AddCmd>(kAddCmdImpl, kTestPlugIn);
  K2ObjectModel::RegisterImpl<FailingCmd>(kFailingCmdImpl, kTestPlugIn);
  K2ObjectModel::RegisterClass(kCounterBoss, kInvalidClass, {{ICounter::kDefaultIID, kCounterImpl}}, kTestPlugIn);
  K2ObjectModel::RegisterClass(kAddCmdBoss, kInvalidClass,
                               {{ICommand::kDefaultIID, kAddCmdImpl},
                                {IIntData::kDefaultIID, kIntDataImpl},
                                {IBoolData::kDefaultIID, kBoolDataImpl}},
                               kTestPlugIn);
  // Derives from kAddCmdBoss and replaces only ICommand. IIntData and IBoolData come from the
  // parent class, which NewAdd needs when it sets the value.
  K2ObjectModel::RegisterClass(kFailingCmdBoss, kAddCmdBoss, {{ICommand::kDefaultIID, kFailingCmdImpl}},
                               kTestPlugIn);
}

// Returns a reference the caller must release, which is why callers put the result straight into
// an InterfacePtr. The class must exist and offer IIntData, as neither pointer is checked.
ICommand* NewAdd(IDataBase* db, UID item, int32 value, ClassID cls = kAddCmdBoss) {
  ICommand* cmd = CmdUtils::CreateCommand(cls);
  cmd->SetItemList(UIDList(db, item));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(value);
  return cmd;
}

// Goes through ProcessCommand, so the change is undoable, is heard by observers and is refused
// while a global error is set. Calling ICounter::Add directly would skip all that.
ErrorCode Add(IDataBase* db, UID item, int32 value, ClassID cls = kAddCmdBoss) {
  InterfacePtr<ICommand> cmd(NewAdd(db, item, value, cls));
  return CmdUtils::ProcessCommand(cmd);
}

// An object without a counter gives {999}, which keeps it apart from a counter that is merely
// empty.
std::vector<UID> ItemsOf(IDataBase* db, UID uid) {
  InterfacePtr<ICounter> c(db, uid, ICounter::kDefaultIID);
  return c ? c->Items() : std::vector<UID>{UID(999)};
}

// Scratch folders of this test program, removed when it ends.
std::string TempDir() {
  // Static, so a folder outlives the test that asked for it. Each call makes another folder, so
  // two calls in one test never share a path.
  static std::vector<std::unique_ptr<oztest::ScratchFolder>> folders;
  folders.push_back(std::make_unique<oztest::ScratchFolder>("k2core"));
  return folders.back()->path();
}

class K2Core : public testing::Test {
 protected:
  // The database is new for each test, but the class registry, failure switches, error code and
  // undo history are shared by the whole program and must be put back here.
  void SetUp() override {
    RegisterTestClasses();
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    OzClearUndoHistory();
    fRoot = fDB.NewUID(kCounterBoss);
    fDB.SetRootUID(fRoot);
    // Taken last, so that references kept by the setup itself, such as those for the root, are not
    // counted as leaks of the test.
    fBaseRefs = K2ObjectModel::GetLiveReferenceCount();
  }
  // Runs after the test body, when its local InterfacePtrs have already released what they held;
  // only references that outlive the body can upset the count.
  void TearDown() override {
    OzClearUndoHistory();  // steps hold their commands
    EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), fBaseRefs) << "leaked references";
  }
  // The root holding 11 and a second counter (*other) holding 12, saved to path.
  ErrorCode SaveRootAndOther(const std::string& path, UID* other) {
    // The results of the two Adds are not returned, only that of the save. The second counter gets
    // the highest UID in the database, on which the reopening test builds.
    Add(&fDB, fRoot, 11);
    *other = fDB.NewUID(kCounterBoss);
    Add(&fDB, *other, 12);
    return fDB.SaveAs(path);
  }
  IDataBase fDB;
  UID fRoot;
  int32 fBaseRefs = 0;
};

TEST_F(K2Core, IdentifierSpacesCollideWithoutConfusion) {
  // 0x1F467 is a class, an interface and an implementation at once.
  InterfacePtr<ICounter> c(&fDB, fRoot, ICounter::kDefaultIID);
  ASSERT_TRUE(c);
  EXPECT_EQ(::GetClass(c), kCounterBoss);
  // All three arguments and results carry the same number here, and only their types tell them
  // apart.
  EXPECT_EQ(K2ObjectModel::GetImplementation(kCounterBoss, PMIID(0x1F467)), kCounterImpl);
  EXPECT_FALSE(InterfacePtr<IBoolData>(c, IBoolData::kDefaultIID));  // a lacking interface is null
  EXPECT_EQ(::GetUID(c), fRoot);
  EXPECT_EQ(::GetDataBase(c), &fDB);
}

// Each entry point reports an unknown class, object or command by its own empty value: null,
// kInvalidUID or kFailure.
TEST_F(K2Core, AbsentClassYieldsNothing) {
  EXPECT_EQ(CmdUtils::CreateCommand(ClassID(0xA6799)), nullptr);
  EXPECT_EQ(CreateObject(ClassID(0xA6799), IBoolData::kDefaultIID), nullptr);
  EXPECT_EQ(fDB.NewUID(ClassID(0xA6799)), kInvalidUID);
  EXPECT_EQ(CmdUtils::ProcessCommand(nullptr), kFailure);
  EXPECT_EQ(fDB.Instantiate(UID(4242), ICounter::kDefaultIID), nullptr);
}

TEST_F(K2Core, AddInsServeAnotherClassAndGoWithTheirPlugIn) {
  PluginID other(0xA6702);
  K2ObjectModel::RegisterAddIn(kCounterBoss, {{PMIID(0xA6719), kPersistIntDataImpl}}, other);
  UID u = fDB.NewUID(kCounterBoss);
  EXPECT_TRUE(InterfacePtr<IIntData>(&fDB, u, PMIID(0xA6719)));
  K2ObjectModel::UnregisterPlugIn(other);
  // A fresh object is asked after the plug-in has gone, because the first one was made while the
  // add-in was still registered.
  UID v = fDB.NewUID(kCounterBoss);
  EXPECT_FALSE(InterfacePtr<IIntData>(&fDB, v, PMIID(0xA6719)));
}

TEST_F(K2Core, DeletedObjectAnswersInvalidClassButLivesWhileHeld) {
  UID u = fDB.NewUID(kCounterBoss);
  // The pointer must be taken before the deletion, since the UID leads nowhere afterwards.
  InterfacePtr<ICounter> held(&fDB, u, ICounter::kDefaultIID);
  EXPECT_TRUE(fDB.DeleteUID(u));
  EXPECT_EQ(fDB.GetClass(u), kInvalidClass);
  EXPECT_FALSE(fDB.IsValidUID(u));
  held->Items();  // still usable until released
}

TEST_F(K2Core, PreDirtyCountsEveryAnnouncedChange) {
  // The root was created in SetUp, so the counts start from zero here and the 1 expected below
  // comes from the Add alone.
  fDB.ResetDirtyCounts();
  EXPECT_EQ(Add(&fDB, fRoot, 5), kSuccess);
  EXPECT_EQ(fDB.GetDirtyCount(fRoot), 1);
  EXPECT_TRUE(fDB.IsModified());
}

// The failing command turns {1} into {1, 2} before it sets the error, and the rollback brings back
// {1}. Once the error is cleared, 3 is accepted.
TEST_F(K2Core, FailingCommandRollsBackAndLeavesTheErrorSet) {
  EXPECT_EQ(Add(&fDB, fRoot, 1), kSuccess);
  EXPECT_EQ(Add(&fDB, fRoot, 2, kFailingCmdBoss), kFailure);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), std::vector<UID>{UID(1)});
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
  // Nothing runs while the error is set.
  EXPECT_EQ(Add(&fDB, fRoot, 3), kFailure);
  ErrorUtils::PMClearGlobalErrorCode();
  EXPECT_EQ(Add(&fDB, fRoot, 3), kSuccess);
  // Two steps, for the values 1 and 3; neither the rolled back command nor the refused one leaves
  // a step.
  EXPECT_EQ(OzUndoStepCount(), 2);
}

TEST_F(K2Core, FailureOnDemandByClassAndByCount) {
  OzCmdFailClass(kAddCmdBoss);
  EXPECT_EQ(Add(&fDB, fRoot, 1), kFailure);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kFailure);
  EXPECT_TRUE(ItemsOf(&fDB, fRoot).empty());
  // The failure switch and the global error are separate states; with either left in place the
  // next Add would fail.
  OzCmdResetFailure();
  ErrorUtils::PMClearGlobalErrorCode();
  // Lets one command through and fails the one after it, so 1 is stored and 2 is not.
  OzCmdFailAfter(1);
  EXPECT_EQ(Add(&fDB, fRoot, 1), kSuccess);
  EXPECT_EQ(Add(&fDB, fRoot, 2), kFailure);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), std::vector<UID>{UID(1)});
}

TEST_F(K2Core, UndoAndRedoRestoreChangesCreationsIncluded) {
  InterfacePtr<ICommand> cmd(NewAdd(&fDB, fRoot, 7));
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(true);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  // Processing extends the command's own item list, which is how the caller learns the UID of the
  // created object.
  ASSERT_EQ(cmd->GetItemList()->Length(), 2);  // the result item list holds the new object
  UID made = (*cmd->GetItemList())[1];
  EXPECT_EQ(ItemsOf(&fDB, made), std::vector<UID>{UID(7)});
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "AddStep");

  ASSERT_TRUE(OzUndo());
  EXPECT_FALSE(fDB.IsValidUID(made));
  EXPECT_TRUE(ItemsOf(&fDB, fRoot).empty());
  // The created object must return under the same UID, or UIDs stored elsewhere would no longer
  // find it.
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(ItemsOf(&fDB, made), std::vector<UID>{UID(7)});
  EXPECT_EQ(ItemsOf(&fDB, fRoot), std::vector<UID>{UID(7)});
  // The only undone step has been redone, so nothing is left to redo.
  EXPECT_FALSE(OzRedo());
}

TEST_F(K2Core, UndoRestoresADeletedObject) {
  UID u = fDB.NewUID(kCounterBoss);
  ASSERT_EQ(Add(&fDB, u, 3), kSuccess);
  // Declared inside the test and registered by it alone, under kTestPlugIn, so unregistering that
  // plug-in removes it as well.
  class DeleteCmd : public CCommand {
   public:
    using CCommand::CCommand;
    void Do() override { GetItemList()->GetDataBase()->DeleteUID((*GetItemList())[0]); }
  };
  K2ObjectModel::RegisterImpl<DeleteCmd>(ImplementationID(0x1F46A), kTestPlugIn);
  K2ObjectModel::RegisterClass(ClassID(0x1F46A), kInvalidClass, {{ICommand::kDefaultIID, ImplementationID(0x1F46A)}},
                               kTestPlugIn);
  InterfacePtr<ICommand> del(CmdUtils::CreateCommand(ClassID(0x1F46A)));
  del->SetItemList(UIDList(&fDB, u));
  ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
  EXPECT_FALSE(fDB.IsValidUID(u));
  ASSERT_TRUE(OzUndo());
  // Both the UID and the contents are back: the object still holds the 3 added before it was
  // deleted.
  EXPECT_EQ(ItemsOf(&fDB, u), std::vector<UID>{UID(3)});
}

// The list goes {1}, then {1, 2} inside the inner sequence, back to {1} when that is aborted, and
// {1, 3} at the end. Undoing the single step empties it.
TEST_F(K2Core, SequenceIsOneStepAndAbortRollsBackNestedToo) {
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  seq->SetName(PMString("Outer"));
  Add(&fDB, fRoot, 1);
  IAbortableCmdSeq* inner = CmdUtils::BeginAbortableCmdSeq();
  Add(&fDB, fRoot, 2);
  CmdUtils::AbortCommandSequence(inner);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), std::vector<UID>{UID(1)});
  Add(&fDB, fRoot, 3);
  CmdUtils::EndCommandSequence(seq);
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "Outer");
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(ItemsOf(&fDB, fRoot).empty());

  IAbortableCmdSeq* all = CmdUtils::BeginAbortableCmdSeq();
  Add(&fDB, fRoot, 4);
  // Created directly on the database and not by a command, yet aborting the sequence must take it
  // back too.
  UID made = fDB.NewUID(kCounterBoss);
  CmdUtils::AbortCommandSequence(all);
  EXPECT_TRUE(ItemsOf(&fDB, fRoot).empty());
  EXPECT_FALSE(fDB.IsValidUID(made));
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), 0);
}

TEST_F(K2Core, CompoundCommandIsOneStepAndFailsWhole) {
  InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCommandBoss));
  InterfacePtr<ICmdCollection> list(compound, ICmdCollection::kDefaultIID);
  InterfacePtr<ICommand> a(NewAdd(&fDB, fRoot, 1)), b(NewAdd(&fDB, fRoot, 2));
  list->Append(a);
  list->Append(b);
  // The item list of the compound is its own; the commands inside work on the lists NewAdd gave
  // them.
  compound->SetItemList(UIDList(&fDB, fRoot));
  EXPECT_EQ(CmdUtils::ProcessCommand(compound), kSuccess);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), (std::vector<UID>{UID(1), UID(2)}));
  EXPECT_EQ(OzUndoStepCount(), 1);

  InterfacePtr<ICommand> again(CmdUtils::CreateCommand(kCompoundCommandBoss));
  InterfacePtr<ICommand> c(NewAdd(&fDB, fRoot, 3)), d(NewAdd(&fDB, fRoot, 4, kFailingCmdBoss));
  InterfacePtr<ICmdCollection>(again, ICmdCollection::kDefaultIID)->Append(c);
  InterfacePtr<ICmdCollection>(again, ICmdCollection::kDefaultIID)->Append(d);
  // The first inner command succeeds and the second fails, so the list passes through {1, 2, 3}
  // and {1, 2, 3, 4} before the rollback returns it to {1, 2}. The success of the first does not
  // survive.
  EXPECT_EQ(CmdUtils::ProcessCommand(again), kFailure);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), (std::vector<UID>{UID(1), UID(2)}));
}

// Records what it hears; processes a nested command when told so.
class Recorder : public CObserver {
 public:
  using CObserver::CObserver;
  // An entry reads change, protocol and last hex digit of the command's class, so "4101:1281:8" is
  // change 4101 on protocol 1281 by kAddCmdBoss. The cast holds only if the notifier passes an
  // ICommand as changedBy.
  void Update(const ClassID& change, ISubject* subject, const PMIID& protocol, void* changedBy) override {
    auto* cmd = static_cast<ICommand*>(changedBy);
    lastSubject = subject;
    log.push_back(std::to_string(change.Get()) + ":" + std::to_string(protocol.Get()) + ":" +
                  std::to_string(::GetClass(cmd).Get() & 0xF));
    if (nested && change.Get() == 4101 && ::GetClass(cmd) == kAddCmdBoss) {
      // Dropped before the nested command starts, so only one is processed however many
      // notifications follow.
      nested = false;
      Add(db, root, 9, kFailingCmdBoss);
      // The nested command is meant to fail, and it leaves the error set; without this the outer
      // command would carry on under an error that is not its own.
      ErrorUtils::PMClearGlobalErrorCode();
    }
  }
  // Static because the object model creates the observer and the test reaches it only through
  // IObserver. The values outlast a test, so a user must clear or set them first; db in particular
  // points into a fixture that is gone afterwards.
  static inline std::vector<std::string> log;
  static inline ISubject* lastSubject = nullptr;
  static inline bool nested = false;
  static inline IDataBase* db = nullptr;
  static inline UID root;
};

TEST_F(K2Core, EveryObserverHearsEachCommandOnceInNestedPairs) {
  K2ObjectModel::RegisterImpl<Recorder>(ImplementationID(0x1F46B), kTestPlugIn);
  // Derives from the counter class, so AddCmd works on these objects while they also carry a
  // subject and an observer.
  K2ObjectModel::RegisterClass(ClassID(0x1F46B), kCounterBoss,
                               {{IObserver::kDefaultIID, ImplementationID(0x1F46B)},
                                {ISubject::kDefaultIID, ImplementationID(0x1F101)}},
                               kTestPlugIn);
  UID root = fDB.NewUID(ClassID(0x1F46B));
  fDB.SetRootUID(root);
  InterfacePtr<ISubject> subject(&fDB, root, ISubject::kDefaultIID);
  InterfacePtr<IObserver> obs(&fDB, root, IObserver::kDefaultIID);
  subject->AttachObserver(obs, PMIID(1281), IObserver::kDefaultIID);
  subject->AttachObserver(obs, PMIID(572), IObserver::kDefaultIID);
  subject->AttachObserver(obs, PMIID(572), IObserver::kDefaultIID);  // once only
  Recorder::log.clear();
  Recorder::nested = true;
  Recorder::db = &fDB;
  Recorder::root = root;
  Add(&fDB, root, 1);
  // The observer is attached for two protocols, one of them twice, but hears each command once,
  // under 1281, the first attached. The failing command runs inside the before-notification of the
  // outer one, so its pair 9, 9 sits between the two 8s, and it gets its after-notification
  // although it failed.
  EXPECT_EQ(Recorder::log, (std::vector<std::string>{"4101:1281:8", "4101:1281:9", "4102:1281:9", "4102:1281:8"}));

  // Attached between before and after: no lone after-notification.
  Recorder::log.clear();
  subject->DetachObserver(obs, PMIID(1281), IObserver::kDefaultIID);
  subject->DetachObserver(obs, PMIID(572), IObserver::kDefaultIID);
  InterfacePtr<ICommand> cmd(NewAdd(&fDB, root, 2));
  // Sent while nobody is attached. The observer that joins next has missed the before part, so the
  // matching after part is withheld from it.
  subject->CommandChange(ClassID(4101), cmd, true);
  subject->AttachObserver(obs, PMIID(572), IObserver::kDefaultIID);
  subject->CommandChange(ClassID(4102), cmd, false);
  EXPECT_TRUE(Recorder::log.empty());
  subject->Change(ClassID(516), PMIID(572), cmd);
  subject->Change(ClassID(516), PMIID(1281), cmd);  // not attached for it
  EXPECT_EQ(Recorder::log, std::vector<std::string>{"516:572:8"});
  EXPECT_EQ(Recorder::lastSubject, subject.get());
  // The form that names another object's subject hands that one on.
  InterfacePtr<ISubject> other(&fDB, fDB.NewUID(ClassID(0x1F46B)), ISubject::kDefaultIID);
  // The observer is attached to the first subject and is called through it, but the subject it is
  // handed is the other one.
  subject->ModelChange(ClassID(0xA671F), PMIID(572), cmd, other);
  EXPECT_EQ(Recorder::lastSubject, other.get());
  subject->DetachObserver(obs, PMIID(572), IObserver::kDefaultIID);
}

// The scheduled 5 waits while 1 is added inside the sequence and runs when the sequence ends,
// which gives {1, 5}.
TEST_F(K2Core, ScheduledCommandsRunAfterTheOutermostSequence) {
  InterfacePtr<ICommand> later(NewAdd(&fDB, fRoot, 5));
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  CmdUtils::ScheduleCommand(later, 1);
  Add(&fDB, fRoot, 1);
  EXPECT_EQ(OzScheduledCmdCount(), 1);  // not inside the sequence
  CmdUtils::EndCommandSequence(seq);
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  EXPECT_EQ(ItemsOf(&fDB, fRoot), (std::vector<UID>{UID(1), UID(5)}));

  // With automatic running off, the queue survives the next command and stays until
  // ProcessScheduledCmds is called.
  OzSetScheduledCmdsAutoRun(false);
  InterfacePtr<ICommand> low(NewAdd(&fDB, fRoot, 6)), high(NewAdd(&fDB, fRoot, 7));
  CmdUtils::ScheduleCommand(low, 1);
  CmdUtils::ScheduleCommand(high, 3);
  Add(&fDB, fRoot, 2);
  EXPECT_EQ(OzScheduledCmdCount(), 2);
  EXPECT_EQ(CmdUtils::ProcessScheduledCmds(), 2);
  // The 2 was processed at once; of the queued pair, 7 with priority 3 goes before 6 with priority
  // 1, although it was scheduled later.
  EXPECT_EQ(ItemsOf(&fDB, fRoot), (std::vector<UID>{UID(1), UID(5), UID(2), UID(7), UID(6)}));

  // A refused command is not queued, and says so.
  InterfacePtr<ICommand> refused(NewAdd(&fDB, fRoot, 8));
  OzCmdFailScheduling();
  EXPECT_EQ(CmdUtils::ScheduleCommand(refused, 1), kFailure);
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  OzCmdResetFailure();
  // A refusal does not use the command up: the same object can be scheduled once the switch is
  // reset.
  EXPECT_EQ(CmdUtils::ScheduleCommand(refused, 1), kSuccess);
  EXPECT_EQ(CmdUtils::ScheduleCommand(nullptr, 1), kFailure);
  EXPECT_EQ(OzScheduledCmdCount(), 1);
  EXPECT_EQ(CmdUtils::ProcessScheduledCmds(), 1);
  // SetUp does not restore this setting, so the test must, or later tests would find their
  // scheduled commands waiting.
  OzSetScheduledCmdsAutoRun(true);
}

TEST_F(K2Core, SavedDatabaseReopensByteExact) {
  std::string path = TempDir() + "/doc.idsub";
  UID other;
  ASSERT_EQ(SaveRootAndOther(path, &other), kSuccess);
  EXPECT_FALSE(fDB.IsModified());
  ErrorCode err = kFailure;
  IDataBase* again = IDataBase::Open(path, &err);
  ASSERT_TRUE(again);
  EXPECT_EQ(err, kSuccess);
  EXPECT_EQ(again->GetRootUID(), fRoot);
  // Compares the captured state of each object on both sides, not only the lists that ICounter
  // shows.
  for (UID u : fDB.GetUIDs()) EXPECT_EQ(again->CaptureState(u), fDB.CaptureState(u));
  // Numbering goes on after the highest UID in the file, which is that of the second counter.
  EXPECT_EQ(again->NewUID(kCounterBoss).Get(), other.Get() + 1);
  delete again;

  // Opened and saved again while the plug-in is absent: its objects answer nothing, and
  // come back whole once it is there again.
  K2ObjectModel::UnregisterPlugIn(kTestPlugIn);
  IDataBase* without = IDataBase::Open(path, &err);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->GetClass(other), kInvalidClass);
  EXPECT_EQ(without->Instantiate(other, ICounter::kDefaultIID), nullptr);
  std::string path2 = TempDir() + "/again.idsub";
  // The counters cannot be instantiated now, so their stored data must pass through this save
  // without being understood.
  ASSERT_EQ(without->SaveAs(path2), kSuccess);
  delete without;
  // The counter class is missing at this point, so the early return is not taken and the whole set
  // is registered again.
  RegisterTestClasses();
  IDataBase* back = IDataBase::Open(path2, &err);
  ASSERT_TRUE(back);
  EXPECT_EQ(ItemsOf(back, other), std::vector<UID>{UID(12)});
  EXPECT_EQ(ItemsOf(back, fRoot), std::vector<UID>{UID(11)});
  delete back;

  // Not a database: no object, no crash.
  std::string junk = TempDir() + "/junk";
  FILE* f = fopen(junk.c_str(), "w");
  fputs("not a document", f);
  fclose(f);
  EXPECT_EQ(IDataBase::Open(junk, &err), nullptr);
  // Earlier opens left kSuccess in err, so this shows that a failed Open writes the code as well
  // as returning null.
  EXPECT_EQ(err, kFailure);
  EXPECT_EQ(IDataBase::Open(TempDir() + "/missing", &err), nullptr);
  // A database of the right tables but keys that are no keys.
  std::string odd = TempDir() + "/odd.idsub";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(odd.c_str(), &raw), SQLITE_OK);
  // Has the expected tables, but its one db_info row has NULL for a key; Open must reject it
  // instead of treating the key as text.
  sqlite3_exec(raw,
               "CREATE TABLE db_info(key TEXT, value INTEGER); INSERT INTO db_info VALUES(NULL, 1);"
               "CREATE TABLE objects(uid INTEGER, class INTEGER); CREATE TABLE data(uid, impl, bytes);",
               nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  EXPECT_EQ(IDataBase::Open(odd, &err), nullptr);
  EXPECT_EQ(err, kFailure);
}

// A file may number its objects far beyond how many there are: they open, list in order,
// take their changes and make room for the next UID like the others.
TEST_F(K2Core, ObjectsNumberedFarApartOpenAndListInOrder) {
  std::string path = TempDir() + "/far.idsub";
  UID other;
  ASSERT_EQ(SaveRootAndOther(path, &other), kSuccess);
  // Above 2147483647, the largest signed 32-bit value, but within the unsigned range, so a UID
  // handled as signed anywhere would sort or compare wrongly.
  constexpr uint32 kFar = 3000000000u;
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  // The data rows refer to their object by uid, so both tables are changed together; otherwise the
  // counter would lose its contents.
  const std::string renumber = "UPDATE objects SET uid = " + std::to_string(kFar) + " WHERE uid = " +
                               std::to_string(other.Get()) + "; UPDATE data SET uid = " + std::to_string(kFar) +
                               " WHERE uid = " + std::to_string(other.Get()) + ";";
  ASSERT_EQ(sqlite3_exec(raw, renumber.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);

  ErrorCode err = kFailure;
  // Open hands the database over to the caller, who must delete it.
  std::unique_ptr<IDataBase> db(IDataBase::Open(path, &err));
  ASSERT_TRUE(db);
  const std::vector<UID> uids = db->GetUIDs();
  EXPECT_TRUE(std::is_sorted(uids.begin(), uids.end()));
  ASSERT_FALSE(uids.empty());
  EXPECT_EQ(uids.back(), UID(kFar));
  EXPECT_EQ(db->GetClass(other), kInvalidClass);
  EXPECT_EQ(ItemsOf(db.get(), UID(kFar)), std::vector<UID>{UID(12)});
  Add(db.get(), UID(kFar), 13);
  EXPECT_EQ(ItemsOf(db.get(), UID(kFar)), (std::vector<UID>{UID(12), UID(13)}));
  const UID next = db->NewUID(kCounterBoss);
  // The next number is 3000000001: the gap below kFar is not filled.
  EXPECT_EQ(next.Get(), kFar + 1);
  EXPECT_EQ(db->GetUIDs().back(), next);
  EXPECT_TRUE(db->DeleteUID(UID(kFar)));
  EXPECT_EQ(db->GetClass(UID(kFar)), kInvalidClass);
  // Deleting kFar must not disturb its neighbour, which was created just after it.
  EXPECT_EQ(db->GetClass(next), kCounterBoss);
}

TEST(K2Stream, ReadsWhatItWroteAndFlagsTheEnd) {
  K2MemoryStream out;
  int32 i = -5;
  bool16 b16 = 1;
  PMReal r = 2.5;
  UID u(77);
  std::u16string s = u"Grüße";
  // The Xfer calls take references and work in both directions, so the values written sit in named
  // variables, and the reading stream must make the same calls in the same order.
  out.XferInt32(i);
  out.XferBool(b16);
  out.XferReal(r);
  out.XferReference(u);
  out.XferUTF16(s);
  // The first value, -5, is 0xFFFFFFFB: its high byte FF comes first, where little-endian order
  // would start with FB.
  EXPECT_EQ(out.Bytes()[0], 0xFF);  // big-endian
  K2MemoryStream in(out.Bytes());
  int32 i2 = 0;
  bool16 b2 = 0;
  PMReal r2 = 0;
  UID u2;
  std::u16string s2;
  in.XferInt32(i2);
  in.XferBool(b2);
  in.XferReal(r2);
  in.XferReference(u2);
  in.XferUTF16(s2);
  EXPECT_EQ(std::tie(i2, b2, r2, u2, s2), std::tie(i, b16, r, u, s));
  // Reading exactly to the end still counts as good; only the next read, past the end, sets the
  // EOF state and turns the 9 in extra into 0.
  EXPECT_EQ(in.GetStreamState(), IPMStream::kStreamStateGood);
  uchar extra = 9;
  in.XferByte(extra);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(in.GetStreamState(), IPMStream::kStreamStateEOF);
}

TEST(K2Stream, AStringCutShortKeepsOnlyTheUnitsThatAreThere) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string read;
  };
  // The first four bytes give the number of units, high byte first, and each unit takes two bytes.
  // The first case announces 3 units but holds one and a half, so only "A" is kept; the other two
  // hold no whole unit and give an empty string.
  for (const Case& c : {Case{{0, 0, 0, 3, 0, 'A', 0}, u"A"}, Case{{0, 0, 0, 2}, u""}, Case{{0, 0, 0, 1, 0}, u""}}) {
    K2MemoryStream in(c.bytes);
    // Starts with other text to show that a short read replaces the old contents and does not
    // leave them standing.
    std::u16string s = u"old";
    in.XferUTF16(s);
    EXPECT_EQ(s, c.read);
    EXPECT_NE(in.GetStreamState(), IPMStream::kStreamStateGood);
  }
}

}  // namespace
