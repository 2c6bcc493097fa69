// The thread commands: what each changes, what it announces where, what undo gives back,
// and that a command with a wrong target or item list fails and changes nothing.
#include "ThreadTestSupport.h"

namespace {

using namespace thrtest;

// Gives null when the class cannot be created, so a caller must test the result before using it.
// Each caller hands the pointer straight to an InterfacePtr, which releases it at the end of its
// scope.
ICommand* Cmd(ClassID cls, const UIDList& items) {
  ICommand* cmd = CmdUtils::CreateCommand(cls);
  if (cmd) cmd->SetItemList(items);
  return cmd;
}

// Runs the new-thread command on the document's workspace. With setFlag false the command's flag
// is left as it was created and makeDefault is ignored, which lets a test see what the command
// does when nobody fills in the flag.
ErrorCode NewThreadCmd(IDataBase* db, const char* name, int16 makeDefault, UID* made, bool setFlag = true) {
  InterfacePtr<ICommand> cmd(Cmd(kStrandexNewTextThreadCmdBoss, UIDList(ThreadHost::Workspace(db))));
  InterfacePtr<ITextThreadData>(cmd, ITextThreadData::kDefaultIID)->Set(PMString(name));
  if (setFlag) InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(makeDefault);
  ErrorCode err = CmdUtils::ProcessCommand(cmd);
  // The item list goes in holding the workspace and comes out holding the new thread, still one
  // item, so the UID can be read only after processing.
  EXPECT_EQ(cmd->GetItemList()->Length(), 1);
  *made = cmd->GetItemList()->First();
  return err;
}

TEST_F(ThreadHost, NewThreadIsAddedOrReplacesTheDefaultAndUndoTakesItBack) {
  IDataBase* db = NewDoc();
  auto list = List(db);
  // A listed thread is there first, so that index 1 for the next one shows that new threads go to
  // the end of the list.
  UID a = NewThread(db, "A");
  UID t;
  ASSERT_EQ(NewThreadCmd(db, "Chapter", 0, &t, false), kSuccess);
  EXPECT_EQ(db->GetClass(t), kStrandexTextThreadBoss);
  EXPECT_EQ(list->GetTextThreadCount(), 2);
  EXPECT_EQ(list->GetNthTextThreadUID(1), t);
  EXPECT_EQ(Get<ITextThreadData>(db, t)->GetThreadName().GetUTF8(), "Chapter");
  // Neither thread asked to be the default, so there still is none.
  EXPECT_EQ(list->GetDefaultTextThreadUID(), kInvalidUID);

  // Redo announces the creation again, on the thread's own subject.
  auto heard = Listen(UIDRef(db, t), IID_ITEXTTHREADLIST);
  // The listener was attached after the creation and stays attached while the thread is gone. The
  // single entry counted below covers undo and redo together, so undo itself is not heard here.
  ASSERT_TRUE(OzUndo());
  EXPECT_FALSE(db->IsValidUID(t));
  ASSERT_TRUE(OzRedo());
  ASSERT_EQ(Heard(heard).size(), 1u);
  EXPECT_EQ(Heard(heard)[0].change, kStrandexTextThreadCreatedMessage);
  EXPECT_EQ(Heard(heard)[0].protocol, IID_ITEXTTHREADLIST);
  EXPECT_EQ(Heard(heard)[0].subject, t);
  Done(UIDRef(db, t), heard, IID_ITEXTTHREADLIST);

  UID x, t2;
  // X becomes the default first, so that T2 has a default to replace.
  ASSERT_EQ(NewThreadCmd(db, "X", 1, &x), kSuccess);
  ASSERT_EQ(NewThreadCmd(db, "T2", 1, &t2), kSuccess);
  EXPECT_EQ(list->GetDefaultTextThreadUID(), t2);
  EXPECT_EQ(db->GetClass(x), kInvalidClass);  // the old default is gone
  // A default thread is kept apart from the list: after four creations the count is still 2, for A
  // and Chapter.
  ASSERT_EQ(list->GetTextThreadCount(), 2);
  EXPECT_EQ(list->GetNthTextThreadUID(0), a);
  EXPECT_EQ(list->GetNthTextThreadUID(1), t);
  // Deleting X and making T2 are one step: a single undo brings X back with its name and removes
  // T2.
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(list->GetDefaultTextThreadUID(), x);
  EXPECT_EQ(Get<ITextThreadData>(db, x)->GetThreadName().GetUTF8(), "X");
  EXPECT_FALSE(db->IsValidUID(t2));

  // A default read from a damaged file may name another kind of object, or none: a new
  // default replaces it and deletes nothing else.
  UID page = Page(db, 0);
  UID story = Get<IFrameList>(db, ListOf(db, NewFrame(db, page, 0)).GetUID())->GetTextModelUID();
  // A page, a story and a number given to no object in this test. The class is noted before the
  // command and compared afterwards, so one check serves all three.
  for (UID other : {page, story, UID(9999)}) {
    ClassID was = db->GetClass(other);
    // Set directly on the list, past the commands, to put the wrong UID where a damaged file would
    // leave it.
    list->SetDefaultTextThread(other);
    UID d;
    ASSERT_EQ(NewThreadCmd(db, "D", 1, &d), kSuccess);
    EXPECT_EQ(list->GetDefaultTextThreadUID(), d);
    EXPECT_EQ(db->GetClass(other), was) << other.Get();
  }
  EXPECT_EQ(db->GetClass(page), kPageBoss);
}

TEST_F(ThreadHost, BindingAndOrphanFlagAnnounceOnTheirSubjects) {
  IDataBase* db = NewDoc();
  UID t = NewThread(db, "T");
  UIDRef fl = ListOf(db, NewFrame(db, Page(db, 0), 0));
  InterfacePtr<IBoolData> orphaned(fl, IID_ITHREADORPHANED);
  auto onList = Listen(fl, IID_ITEXTTHREADUID);
  // Two listeners, because the two changes are announced in different places: the binding on the
  // frame list's subject, the orphan flag on the workspace's.
  auto onWorkspace = Listen(Workspace(db), IID_ITEXTTHREADLIST);

  // Setting the flag to 1 first matters for the binding below: with a flag of 0, keeping it and
  // clearing it would look the same.
  ASSERT_EQ(TextThreadUtils::ProcessSetThreadOrphanCmd(fl, 1), kSuccess);
  ASSERT_EQ(Heard(onWorkspace).size(), 1u);
  EXPECT_EQ(Heard(onWorkspace)[0].change, kStrandexThreadOrphanChangedMessage);
  EXPECT_EQ(Heard(onWorkspace)[0].subject, fl.GetUID());  // names the frame list's subject

  // The last argument decides about the orphan flag: 0 leaves it alone, 1 clears it.
  ASSERT_EQ(TextThreadUtils::ProcessSetTextThreadUIDCmd(fl, t, 0), kSuccess);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(fl), t);
  EXPECT_TRUE(orphaned->GetBool());  // kept
  // One entry also shows that the orphan change made earlier did not arrive here under this
  // protocol.
  ASSERT_EQ(Heard(onList).size(), 1u);
  EXPECT_EQ(Heard(onList)[0].change, kStrandexTextThreadUIDChangedMessage);
  // Checked as a number as well as by name, so that renumbering the constant makes the test fail.
  EXPECT_EQ(Heard(onList)[0].change, ClassID(0xA673E));
  EXPECT_EQ(Heard(onList)[0].subject, fl.GetUID());

  // The thread is the one already bound, so the cleared flag is what this call has to show.
  ASSERT_EQ(TextThreadUtils::ProcessSetTextThreadUIDCmd(fl, t, 1), kSuccess);
  EXPECT_FALSE(orphaned->GetBool());  // cleared
  // The fixture's TearDown keeps no record of listeners, so a test that attaches one also detaches
  // it.
  Done(fl, onList, IID_ITEXTTHREADUID);
  Done(Workspace(db), onWorkspace, IID_ITEXTTHREADLIST);
}

TEST_F(ThreadHost, CommandsWithAWrongItemListFailAndChangeNothing) {
  IDataBase* db = NewDoc();
  UID t = NewThread(db, "T");
  UID frame = NewFrame(db, Page(db, 0), 0);
  UIDRef fl = ListOf(db, frame);
  // The same valid thread twice: each item is fine by itself and the length alone is wrong. The
  // frame list pair below works the same way.
  UIDList two(db);
  two.Append(t);
  two.Append(t);
  UIDList lists(db);
  lists.Append(fl.GetUID());
  lists.Append(fl.GetUID());
  // The first four rows have one item too many. The other five have a single item of the wrong
  // kind, such as a frame list where a thread is wanted, or an invalid UID.
  struct Case {
    const char* what;
    ClassID cls;
    UIDList items;
  } cases[] = {
      {"rename two", kStrandexSetTextThreadCmdBoss, two},
      {"delete two", kStrandexDeleteTextThreadCmdBoss, two},
      {"bind two", kStrandexSetTextThreadUIDCmdBoss, lists},
      {"orphan two", kStrandexSetThreadOrphanCmdBoss, lists},
      {"rename no thread", kStrandexSetTextThreadCmdBoss, UIDList(fl)},
      {"delete a page item", kStrandexDeleteTextThreadCmdBoss, UIDList(db, frame)},
      {"delete nothing", kStrandexDeleteTextThreadCmdBoss, UIDList(db, kInvalidUID)},
      {"bind a thread", kStrandexSetTextThreadUIDCmdBoss, UIDList(db, t)},
      {"prefs without prefs", kStrandexSetAutoFlowPrefsCmdBoss, UIDList(db, db->GetRootUID())},
  };
  int32 steps = OzUndoStepCount();
  for (auto& c : cases) {
    // The thread is compared by its stored state, which would catch a new name. The frame list is
    // checked after the loop.
    auto before = db->CaptureState(t);
    InterfacePtr<ICommand> cmd(Cmd(c.cls, c.items));
    ASSERT_TRUE(cmd) << c.what;
    // A command has only some of these data interfaces, so each is filled in where it exists. The
    // values are valid and differ from the present state, so a failure comes from the item list
    // and a wrongly made change would be seen.
    if (InterfacePtr<IUIDData> uid{cmd, IUIDData::kDefaultIID}) uid->Set(db, t);
    if (InterfacePtr<IBoolData> flag{cmd, IBoolData::kDefaultIID}) flag->Set(int16(1));
    if (InterfacePtr<ITextThreadData> name{cmd, ITextThreadData::kDefaultIID}) name->Set(PMString("New"));
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kFailure) << c.what;
    // The failure leaves a global error code behind. Without clearing it, one case would carry
    // over into the next.
    ErrorUtils::PMClearGlobalErrorCode();
    EXPECT_EQ(db->CaptureState(t), before) << c.what;
    EXPECT_TRUE(db->IsValidUID(frame)) << c.what;
  }
  // These two cover the bind and orphan rows, which would change the frame list and not the
  // thread.
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(fl), kInvalidUID);
  EXPECT_FALSE(TextThreadUtils::IsThreadOrphaned(InterfacePtr<IFrameList>(fl, IFrameList::kDefaultIID)));
  // A command that fails must not leave an empty step for the user to undo.
  EXPECT_EQ(OzUndoStepCount(), steps);
}

TEST_F(ThreadHost, DeletingAThreadTakesItOutOfTheListAndClearsADeletedDefault) {
  IDataBase* db = NewDoc();
  UID def = NewThread(db, "D", 1);
  UID a = NewThread(db, "A");
  auto list = List(db);
  // The listed thread goes first and the default second, so the deletions reach both places where
  // the list can hold a thread.
  for (UID u : {a, def}) {
    InterfacePtr<ICommand> cmd(Cmd(kStrandexDeleteTextThreadCmdBoss, UIDList(db, u)));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    EXPECT_FALSE(db->IsValidUID(u));
  }
  EXPECT_EQ(list->GetTextThreadCount(), 0);
  EXPECT_EQ(list->GetDefaultTextThreadUID(), kInvalidUID);
  // Undo runs backwards: the first takes back the deletion of the default, the second that of A,
  // which returns to index 0.
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(list->GetDefaultTextThreadUID(), def);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(list->GetNthTextThreadUID(0), a);
  EXPECT_EQ(Get<ITextThreadData>(db, a)->GetThreadName().GetUTF8(), "A");
}

TEST_F(ThreadHost, PreferencesChangeAndEveryStepIsNamedByItsKey) {
  IDataBase* db = NewDoc();
  InterfacePtr<IAutoFlowPrefsData> prefs(Workspace(db), IAutoFlowPrefsData::kDefaultIID);
  auto heard = Listen(Workspace(db), IID_IAUTOFLOWPREFSDATA);
  InterfacePtr<ICommand> cmd(Cmd(kStrandexSetAutoFlowPrefsCmdBoss, UIDList(Workspace(db))));
  // The command has its own copy of the preferences interface. Setting values there changes
  // nothing in the document until the command is processed.
  InterfacePtr<IAutoFlowPrefsData> values(cmd, IAutoFlowPrefsData::kDefaultIID);
  values->SetMasterDefaultAutoTextFrameOn(1);
  values->SetAutoPage(IAutoFlowPrefsData::kAutoPageDocument);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  EXPECT_EQ(prefs->GetMasterDefaultAutoTextFrameOn(), 1);
  EXPECT_EQ(prefs->GetAutoPage(), IAutoFlowPrefsData::kAutoPageDocument);
  // Two values changed but one message was sent, since it stands for the whole set of preferences.
  ASSERT_EQ(Heard(heard).size(), 1u);
  EXPECT_EQ(Heard(heard)[0].change, kStrandexAutoFlowPrefsChangedMessage);
  EXPECT_EQ(Heard(heard)[0].protocol, IID_IAUTOFLOWPREFSDATA);
  Done(Workspace(db), heard, IID_IAUTOFLOWPREFSDATA);
  // Step 0 is the newest one, so each name is read right after the command that made it.
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672a");
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(prefs->GetMasterDefaultAutoTextFrameOn(), 0);
  EXPECT_EQ(prefs->GetAutoPage(), IAutoFlowPrefsData::kAutoPageStory);

  UID t = NewThread(db, "T");
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672b");
  InterfacePtr<ICommand> rename(Cmd(kStrandexSetTextThreadCmdBoss, UIDList(db, t)));
  InterfacePtr<ITextThreadData>(rename, ITextThreadData::kDefaultIID)->Set(PMString("U"));
  ASSERT_EQ(CmdUtils::ProcessCommand(rename), kSuccess);
  EXPECT_EQ(Get<ITextThreadData>(db, t)->GetThreadName().GetUTF8(), "U");
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672c");
  UIDRef fl = ListOf(db, NewFrame(db, Page(db, 0), 0));
  ASSERT_EQ(TextThreadUtils::ProcessSetTextThreadUIDCmd(fl, t, 0), kSuccess);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672e");
  ASSERT_EQ(TextThreadUtils::ProcessSetThreadOrphanCmd(fl, 1), kSuccess);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672j");
  // The thread is still bound to fl here, and that does not stop the deletion.
  InterfacePtr<ICommand> del(Cmd(kStrandexDeleteTextThreadCmdBoss, UIDList(db, t)));
  ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672d");
  // The deferred-flow command does nothing, so it leaves no step to undo.
  int32 steps = OzUndoStepCount();
  InterfacePtr<ICommand> null(Cmd(kStrandexDeferredFlowCmdBoss, UIDList(db, db->GetRootUID())));
  EXPECT_EQ(CmdUtils::ProcessCommand(null), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), steps);
}

// ---- Master frames overridden onto pages and threaded

class OverrideMasterFrames : public ThreadHost {
 protected:
  // The base class has to go first, since it registers the plug-in and starts the session NewDoc
  // needs. Page 0 is the page a thread may continue from, page 1 receives the override, and both
  // have the master with the bound frame.
  void SetUp() override {
    ThreadHost::SetUp();
    db = NewDoc(2);
    t = NewThread(db, "T");
    master = NewFrame(db, MasterPage(db, 0, 0), 1);
    Bind(db, master, t);
    pageA = Page(db, 0);
    pageP = Page(db, 1);
  }
  // Overrides the master frame on pageP, continuing from the given page, or from none with
  // kInvalidUID. Each run overwrites made, so a test that compares two runs must save the first
  // result.
  ErrorCode Run(UID continued) {
    InterfacePtr<ICommand> cmd(Cmd(kStrandexOverrideMasterFrameCmdBoss, UIDList(db, db->GetRootUID())));
    InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kDefaultIID);
    data->GetEntries().push_back({master, pageP, kInvalidUID, PMPoint()});
    InterfacePtr<IUIDData>(cmd, IID_ICONTINUEDPAGEUIDDATA)->Set(db, continued);
    ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The command reports the page item through the entry it was given, not through its item list.
    made = data->GetEntries()[0].overrideItem;
    return err;
  }
  int32 OverridesOnP() {
    return InterfacePtr<IMasterOverrideList>(db, pageP, IMasterOverrideList::kDefaultIID)->GetOverrideCount();
  }
  IDataBase* db = nullptr;
  UID t, master, pageA, pageP, made;
};

// An empty entry list is not an error: the command succeeds and page P gets no override.
TEST_F(OverrideMasterFrames, WithoutEntriesNothingHappens) {
  InterfacePtr<ICommand> cmd(Cmd(kStrandexOverrideMasterFrameCmdBoss, UIDList(db, db->GetRootUID())));
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  EXPECT_EQ(OverridesOnP(), 0);
}

TEST_F(OverrideMasterFrames, AFrameWithNothingToJoinIsBoundToItsThread) {
  ASSERT_EQ(Run(kInvalidUID), kSuccess);
  EXPECT_EQ(OverridesOnP(), 1);
  ASSERT_TRUE(made.IsValid());
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, made)), t);
  // The override has a frame list of its own, so binding it does not touch the master's.
  EXPECT_NE(ListOf(db, made), ListOf(db, master));
  // No existing frame list grew, so no recompose is asked for.
  EXPECT_TRUE(OzTakeRecomposeRequests().empty());
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672f");
}

TEST_F(OverrideMasterFrames, AFrameContinuesTheThreadOfTheOtherPageOnce) {
  UID l1 = NewFrame(db, pageA, 0);
  // The frame on page A has the same thread as the master frame, and that is what lets the
  // override join its list.
  Bind(db, l1, t);
  UIDRef l = ListOf(db, l1);
  ASSERT_EQ(Run(pageA), kSuccess);
  ASSERT_TRUE(made.IsValid());
  // The new frame comes after the one on page A, so the text runs on from page A to page P.
  EXPECT_EQ(ItemsOf(l), (std::vector<UID>{l1, made}));
  auto requests = OzTakeRecomposeRequests();
  // One request, for the list that gained a frame.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].frameList, l.GetUID());
  EXPECT_EQ(requests[0].index, -1);

  // Again: the item already there is threaded, no second copy is made.
  UID first = made;
  ASSERT_EQ(Run(pageA), kSuccess);
  EXPECT_EQ(made, first);
  EXPECT_EQ(OverridesOnP(), 1);
  // The list still has two frames, so the second run did not append the same frame again.
  EXPECT_EQ(ItemsOf(l), (std::vector<UID>{l1, first}));
}

}  // namespace
