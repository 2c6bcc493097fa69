// Masters and new documents: threaded master frames overridden onto pages and kept in their
// threads when masters are applied again, the default master text frame, and the responder
// that prepares new documents.
#include "DocThreadObserver.h"
#include "ThreadTestSupport.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IIdleTask.h"
#include "indesign/IItemLockData.h"
#include "indesign/ILayerList.h"
#include "indesign/IScrapItem.h"
#include "indesign/ITransform.h"
#include "indesign/IScript.h"
#include "indesign/ITextFrame.h"
#include "oztest/Frames.h"

namespace {

using namespace thrtest;

// Fixture for tests that change session preferences, the script-request flag and the
// command-failure switch. These live outside any one document, so TearDown puts them back to the
// values the next test expects.
class Masters : public ThreadHost {
 protected:
  void SetUp() override {
    ThreadHost::SetUp();
    // Registered before a test body makes its first document, because the responder acts while the
    // new-document command runs. A document made earlier would miss its preparation.
    strandex::RegisterDocResponder(kStrandexPluginID);
  }
  // A failed ASSERT leaves a test body early and can skip the resets written there, so they are
  // repeated here. They run before the base teardown because SessionPrefs() queries the workspace
  // of the live session.
  void TearDown() override {
    OzSetScriptRequest(false);
    OzCmdResetFailure();
    SessionPrefs()->SetMasterDefaultAutoTextFrameOn(0);
    SessionPrefs()->SetAutoPage(IAutoFlowPrefsData::kAutoPageStory);
    ThreadHost::TearDown();
  }
  // The session's copy of the preferences, which a test sets before Create(). Prefs(db) reads the
  // same interface on a document's own workspace, so comparing the two shows what the new document
  // took over.
  static InterfacePtr<IAutoFlowPrefsData> SessionPrefs() {
    InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
    return InterfacePtr<IAutoFlowPrefsData>(ws, IAutoFlowPrefsData::kDefaultIID);
  }
  static InterfacePtr<IAutoFlowPrefsData> Prefs(IDataBase* db) {
    return InterfacePtr<IAutoFlowPrefsData>(Workspace(db), IAutoFlowPrefsData::kDefaultIID);
  }
  // A new document through the host's command, with its master text frame option.
  IDataBase* Create(bool masterFrame, int32 pages = 1, int32 perSpread = 1, InterfacePtr<INewDocCmdData>* keep = nullptr) {
    // When keep is given it receives the command's data interface, so a test can read the host's
    // options as they stand after the command has run.
    return NewDocByCommand(pages, perSpread, masterFrame, keep);
  }
  static InterfacePtr<ITextThreadManager> Manager(IDataBase* db) {
    return InterfacePtr<ITextThreadManager>(QueryTextThreadManager(db));
  }
  static int32 Overrides(IDataBase* db, UID page) {
    // Counts the entries in the page's override list. An overridden group is one entry, however
    // many frames it holds.
    return InterfacePtr<IMasterOverrideList>(db, page, IMasterOverrideList::kDefaultIID)->GetOverrideCount();
  }
  // Looks up the page's copy of a master item. FindMasterItem answers with a negative index when
  // the page has no override of it, and that becomes kInvalidUID here.
  static UID OverrideOf(IDataBase* db, UID page, UID masterItem) {
    InterfacePtr<IMasterOverrideList> list(db, page, IMasterOverrideList::kDefaultIID);
    int32 k = list->FindMasterItem(masterItem);
    return k < 0 ? kInvalidUID : list->GetNthOverrideItemUID(k);
  }
  // A thread T with its frame `a` on the first master and `b` on a second master, `other`;
  // the first page takes the first master, and `overA` is its override of `a`.
  struct TwoMasters {
    // The tests unpack this struct by position with structured bindings. All the fields are UIDs,
    // so reordering them would still compile but hand the tests the wrong objects.
    UID t, a, other, b, page, overA;
  };
  // Returns a value, so it can't use ASSERT, which needs a void function. It records failures with
  // EXPECT instead, and callers check HasFailure() before they use the result.
  static TwoMasters ThreadOnTwoMasters(IDataBase* db) {
    TwoMasters m;
    m.t = NewThread(db, "T");
    m.a = NewFrame(db, MasterPage(db, 0, 0), 0);
    EXPECT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, m.a), m.t), kSuccess);
    m.other = NewMaster(db);
    m.b = NewFrame(db, Get<ISpread>(db, m.other)->GetNthPageUID(0), 2);
    EXPECT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, m.b), m.t), kSuccess);
    // Stops before a master is applied if a frame could not be bound. The page and overA fields
    // are then not filled in.
    if (::testing::Test::HasFailure()) return m;
    m.page = Page(db, 0);
    ApplyMaster(db, m.page, Master(db, 0));
    m.overA = OverrideOf(db, m.page, m.a);
    return m;
  }
  // Asks about the exact pairing of the spread list protocol and the observer's own id. An
  // attachment under another protocol would not count.
  static bool Attached(IDataBase* db) {
    InterfacePtr<ISubject> subject(db, db->GetRootUID(), ISubject::kDefaultIID);
    InterfacePtr<IObserver> observer(db, db->GetRootUID(), IID_IDOCTHREADOBSERVER);
    return subject->IsAttached(observer, IID_ISPREADLIST, IID_IDOCTHREADOBSERVER);
  }
};

// ---- Overrides kept in their threads

TEST_F(Masters, AThreadedMasterFrameIsOverriddenOnceAndJoinsItsThread) {
  IDataBase* db = NewDoc(2);
  UID t = NewThread(db, "T");
  UID a = NewFrame(db, MasterPage(db, 0, 0), 0);
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, a), t), kSuccess);
  // Empties the history so that the undo count below covers just the apply-master. Without it the
  // steps that built the thread and the frame would be counted too.
  OzClearUndoHistory();
  int32 before = OzCmdProcessedCount();
  ApplyMaster(db, Page(db, 0), Master(db, 0));
  ASSERT_EQ(Overrides(db, Page(db, 0)), 1);
  UID made = OverrideOf(db, Page(db, 0), a);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, made)), t);
  EXPECT_EQ(OzUndoStepCount(), 1);  // with the apply-master
  // Again: nothing is overridden twice.
  ApplyMaster(db, Page(db, 0), Master(db, 0));
  EXPECT_EQ(Overrides(db, Page(db, 0)), 1);
  // The same UID as before shows that the first override was kept, not deleted and replaced by a
  // new one. The count of 1 alone could not tell these apart.
  EXPECT_EQ(OverrideOf(db, Page(db, 0), a), made);
  EXPECT_GT(OzCmdProcessedCount(), before);
  // The second page joins the story of the first when its frame continues it; alone it is
  // bound to the thread.
  ApplyMaster(db, Page(db, 1), Master(db, 0));
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, OverrideOf(db, Page(db, 1), a))), t);
}

TEST_F(Masters, AThreadedMasterFrameInAGroupIsOverriddenWithItsGroupAndJoinsItsThread) {
  IDataBase* db = NewDoc(2);
  UID t = NewThread(db, "T");
  UID a = NewFrame(db, MasterPage(db, 0, 0), 0), c = NewFrame(db, MasterPage(db, 0, 0), 2);
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, a), t), kSuccess);
  UID g = oztest::Group(db, a, c);
  ASSERT_NE(g, kInvalidUID);
  // The copy of a in the page's copy of the group (members keep their order); and the
  // page's items of the thread.
  auto overrideOfA = [&](UID page) {
    // The override list knows the group and not its members, so the copy of a is found by its
    // position: the child index of a in the master group is used in the page's copy. With no copy
    // the loop does not run and the result is kInvalidUID.
    auto master = Get<IHierarchy>(db, g), copy = Get<IHierarchy>(db, OverrideOf(db, page, g));
    for (int32 i = 0; copy && i < master->GetChildCount(); i++)
      if (master->GetChildUID(i) == a) return copy->GetChildUID(i);
    return kInvalidUID;
  };
  // Gathers by thread, so c, the unthreaded member of the group, must not appear in the result
  // although it was copied along with a.
  auto threadItems = [&](UID page) {
    UIDList items(db);
    Manager(db)->GatherAutoThreadItemsOnPage(page, &items, t);
    return items.UIDs();
  };

  ApplyMaster(db, Page(db, 0), Master(db, 0));
  ASSERT_EQ(Overrides(db, Page(db, 0)), 1);
  UID first = overrideOfA(Page(db, 0));
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(TextThreadUtils::FindItemTextThreadUID(UIDRef(db, first), true), t);
  EXPECT_EQ(threadItems(Page(db, 0)), (std::vector<UID>{first}));
  // The next page's copy is in the thread too, where page insertion finds what to join.
  ApplyMaster(db, Page(db, 1), Master(db, 0));
  UID second = overrideOfA(Page(db, 1));
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(threadItems(Page(db, 1)), (std::vector<UID>{second}));
}

TEST_F(Masters, ReapplyingAnotherMasterMovesTheTextIntoItsFrame) {
  IDataBase* db = NewDoc(1);
  auto [t, a, other, b, page, overA] = ThreadOnTwoMasters(db);
  ASSERT_FALSE(HasFailure());
  StoryOf(db, overA)->Insert(0, u"the text");
  // The story's UID is noted now because overA is deleted by the next master, and its frame list
  // can't be asked afterwards.
  UIDRef story(db, Frames(db, overA)->GetTextModelUID());

  ApplyMaster(db, page, other);
  EXPECT_FALSE(db->IsValidUID(overA));  // A's page item is deleted
  UID overB = OverrideOf(db, page, b);
  ASSERT_TRUE(overB.IsValid());
  // Comparing story UIDs proves that the original story moved into the new frame. Equal text alone
  // would also be found if the words had been copied into a new story.
  EXPECT_EQ(Frames(db, overB)->GetTextModelUID(), story.GetUID());  // the text continues in B
  EXPECT_EQ(StoryOf(db, overB)->GetText(0, 8), u"the text");
  // The list must hold just the new frame, with no entry left for the deleted one.
  EXPECT_EQ(ItemsOf(ListOf(db, overB)), (std::vector<UID>{overB}));
  // One undo puts A's frame and text back.
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(db->IsValidUID(overA));
  EXPECT_EQ(StoryOf(db, overA)->GetText(0, 8), u"the text");
}

TEST_F(Masters, AMasterWithoutTheThreadKeepsTheStoryAsAnOrphanOrDeletesAnEmptyOne) {
  // The same change of master has two outcomes that depend on the story. With text the override
  // survives and is marked as an orphan; when empty it is deleted. That is why withText also
  // serves as the expected validity of overA.
  for (bool withText : {true, false}) {
    SCOPED_TRACE(withText ? "with text" : "empty");
    IDataBase* db = NewDoc(1);
    UID t = NewThread(db, "T");
    UID a = NewFrame(db, MasterPage(db, 0, 0), 0);
    ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, a), t), kSuccess);
    UID bare = NewMaster(db);
    UID page = Page(db, 0);
    ApplyMaster(db, page, Master(db, 0));
    UID overA = OverrideOf(db, page, a);
    if (withText) StoryOf(db, overA)->Insert(0, u"kept");
    ApplyMaster(db, page, bare);
    EXPECT_EQ(db->IsValidUID(overA), withText);
    if (withText) {
      EXPECT_TRUE(Manager(db)->IsOrphaned(UIDRef(db, overA)));
    }
  }
}

TEST_F(Masters, AnotherStoryOfTheThreadOnThePageKeepsItsTextWhenTheMasterChanges) {
  // The page holds the empty override of A and, after it, a story of its own in the same
  // thread with text; the new master has B in the thread, or no frame of it.
  for (bool withB : {true, false}) {
    SCOPED_TRACE(withB ? "master with B" : "master without the thread");
    IDataBase* db = NewDoc(1);
    auto [t, a, other, b, page, overA] = ThreadOnTwoMasters(db);
    ASSERT_FALSE(HasFailure());
    UID bare = NewMaster(db);
    UID mine = NewFrame(db, page, 5);
    // Binds the user's own frame straight to the thread. It is not an override of a master item,
    // so the page now has two separate stories in one thread.
    ASSERT_EQ(TextThreadUtils::SetFrameListTextThreadUID(ListOf(db, mine), t, 1), kSuccess);
    StoryOf(db, mine)->Insert(0, u"typed");
    UID story = Frames(db, mine)->GetTextModelUID();

    ApplyMaster(db, page, withB ? other : bare);
    EXPECT_FALSE(db->IsValidUID(overA));
    ASSERT_TRUE(db->IsValidUID(mine));
    // The story must stay in its own frame and not be poured into B, even when the new master
    // offers a frame of the same thread.
    EXPECT_EQ(Frames(db, mine)->GetTextModelUID(), story);
    EXPECT_EQ(StoryOf(db, mine)->GetText(0, 5), u"typed");
    EXPECT_TRUE(Manager(db)->IsOrphaned(UIDRef(db, mine)));
    if (withB) {
      EXPECT_TRUE(OverrideOf(db, page, b).IsValid());
    }
  }
}

TEST_F(Masters, AnOverrideTheUserChangedBecomesAnOrphanAndStays) {
  IDataBase* db = NewDoc(1);
  auto [t, a, other, b, page, overA] = ThreadOnTwoMasters(db);
  ASSERT_FALSE(HasFailure());
  // The untouched override has to read as unmodified first, so that the opposite answer below can
  // be put down to the move.
  EXPECT_FALSE(strandex::DocThreadObserver::IsControlledSplineItemModified(UIDRef(db, overA)));
  // The user moves it.
  InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kTransformCmdBoss));
  move->SetItemList(UIDList(db, overA));
  InterfacePtr<ITransformCmdData>(move, ITransformCmdData::kDefaultIID)
      ->SetTransformData(kPasteboardCoordinates, PMPoint(0, 0), 0, PMMatrix::Translation(5, 0));
  ASSERT_EQ(CmdUtils::ProcessCommand(move), kSuccess);
  EXPECT_TRUE(strandex::DocThreadObserver::IsControlledSplineItemModified(UIDRef(db, overA)));

  ApplyMaster(db, page, other);
  EXPECT_TRUE(db->IsValidUID(overA));
  EXPECT_TRUE(Manager(db)->IsOrphaned(UIDRef(db, overA)));
  // Being an orphan and being bound to a thread are separate states: the frame list keeps its
  // thread UID while the orphan mark is set.
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, overA)), t);  // bound still
}

TEST_F(Masters, LinkingAnUnthreadedFrameToAThreadedOneGivesTheListTheThread) {
  IDataBase* db = NewDoc(1);
  UID t = NewThread(db, "T");
  UID page = Page(db, 0);
  UID plain = NewFrame(db, page, 0), threaded = NewFrame(db, page, 1);
  Bind(db, threaded, t);
  // The unthreaded frame comes first in the link, so the thread has to be taken from the second
  // frame's list. Both frames then share one list.
  ASSERT_EQ(oztest::LinkFrames(db, plain, threaded), kSuccess);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, plain)), t);
  EXPECT_EQ(ListOf(db, plain), ListOf(db, threaded));
}

TEST_F(Masters, ACopyMadeWhileMastersAreAppliedKeepsItsThread) {
  IDataBase* db = NewDoc(1);
  UID t = NewThread(db, "T");
  UID page = Page(db, 0);
  UID threaded = NewFrame(db, page, 0);
  Bind(db, threaded, t);
  // Duplicates the threaded frame inside an outer command of the given class and returns the copy.
  // The duplicate command runs as a member of the outer one, and its item list names the new item
  // once the outer command has been processed.
  auto copy = [&](ClassID outerClass) {
    InterfacePtr<IScrapItem> scrap(db, threaded, IScrapItem::kDefaultIID);
    InterfacePtr<ICommand> dup(scrap->GetDuplicateCmd(db, Get<IHierarchy>(db, threaded)->GetParentUID()));
    InterfacePtr<ICommand> outer(CmdUtils::CreateCommand(outerClass));
    InterfacePtr<ICmdCollection>(outer, ICmdCollection::kDefaultIID)->Append(dup);
    outer->SetItemList(UIDList(db, db->GetRootUID()));
    EXPECT_EQ(CmdUtils::ProcessCommand(outer), kSuccess);
    return dup->GetItemList()->First();
  };
  // The two copies differ just in the class of the outer command. Under a plain compound command
  // the copy loses its thread; under the master batch it keeps it.
  UID plain = copy(kCompoundCommandBoss), batched = copy(kMasterBatchCmdBoss);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, plain)), kInvalidUID);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, batched)), t);
}

// ---- The default master text frame

TEST_F(Masters, TheDefaultFrameFillsThePageWithinItsMarginsAndColumns) {
  struct Case {
    const char* name;
    int margins;  // 0 none, 1 the page's own
    int32 columns;
    PMRect frame;  // relative to the page's top left
  };
  // The expected edges agree with a page of 612 by 792. With margins the right edge is 612 - 54 =
  // 558 and the bottom 792 - 54 = 738. With none, an inset of 36 is used on all sides, giving 576
  // and 756. Three columns leave the outer rectangle as it is.
  for (const Case& c : {Case{"no margins", 0, 1, PMRect(36, 36, 576, 756)},
                        Case{"margins", 1, 1, PMRect(36, 36, 558, 738)},
                        Case{"three columns", 0, 3, PMRect(36, 36, 576, 756)}}) {
    SCOPED_TRACE(c.name);
    IDataBase* db = NewDoc(1);
    UIDRef page(db, MasterPage(db, 0, 0));
    InterfacePtr<IMargins> margins(page, IMargins::kDefaultIID);
    if (c.margins)
      margins->SetMargins(36, 36, 54, 54);
    else
      margins->SetNoMargins();
    InterfacePtr<IColumns>(page, IColumns::kDefaultIID)->SetColumns(c.columns, 12);
    // The document's first-baseline options go onto the frame, vertical justification cleared.
    InterfacePtr<ITextOptions> options(Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace(), ITextOptions::kDefaultIID);
    ASSERT_TRUE(options);
    options->SetFirstBaselineMetric(3);
    // The offset follows the column count, 4.5 for one column and 13.5 for three, so a fixed value
    // on the frame could not satisfy all the cases.
    options->SetMinFirstBaselineOffset(c.columns * 4.5);
    InterfacePtr<strandex::DocThreadObserver> observer(strandex::QueryDocThreadObserver(db));
    // The frame goes on a layer of the master spread, so the document's first layer is first
    // translated into that spread's own layer UID.
    UID layer = Get<ISpread>(db, Master(db, 0))->QueryLayerUID(Get<ILayerList>(db, db->GetRootUID())->GetNthLayerUID(0));
    UIDRef frame;
    ASSERT_TRUE(observer->CreateDefaultTextFrame(page, layer, &frame));
    PMRect pb = LayoutUtils::GetBoundsInSpread(db, page.GetUID());
    PMRect fb = LayoutUtils::GetBoundsInSpread(db, frame.GetUID());
    // Both rectangles are in spread coordinates. Taking away the page's left and top makes the
    // result independent of where the page lies in the spread.
    EXPECT_EQ(PMRect(fb.left - pb.left, fb.top - pb.top, fb.right - pb.left, fb.bottom - pb.top), c.frame);
    // Column count and gutter are read from the multi-column frame inside the page item, not from
    // the page item itself.
    auto sizer = Get<ITextColumnSizer>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(frame));
    EXPECT_EQ(sizer->GetNumberOfColumns(), c.columns);
    EXPECT_EQ(sizer->GetGutterWidth(), 12);
    auto column = Get<ITextFrameOptions>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(frame));
    EXPECT_EQ(column->GetFirstBaselineMetric(), 3);
    EXPECT_EQ(column->GetColumnValueB(), c.columns * 4.5);
    EXPECT_EQ(column->GetVerticalJustification(), ITextFrameOptions::kVJTop);
  }
}

TEST_F(Masters, ANewDocumentsMastersGetOneDefaultThreadFramePerPage) {
  // The session preference and the document's master text frame option must both be on for the
  // default thread frames to be made.
  SessionPrefs()->SetMasterDefaultAutoTextFrameOn(1);
  IDataBase* db = Create(true, 2, 2);
  ASSERT_TRUE(db);
  UID second = NewMaster(db, 2);  // a second facing master spread
  InterfacePtr<strandex::DocThreadObserver> observer(strandex::QueryDocThreadObserver(db));
  UIDList spreads(db);
  spreads.Append(Master(db, 0));
  spreads.Append(second);
  // Passing the first spread again tests that the call can be repeated: a page that already has
  // its default frame must not get another.
  observer->PopulateMasterSpreads(spreads);  // the first has its frames already: none twice

  UID thread = List(db)->GetDefaultTextThreadUID();
  ASSERT_TRUE(thread.IsValid());
  PMString name("A672DefThrd");  // the plug-in's text for the key
  name.Translate();
  EXPECT_EQ(Get<ITextThreadData>(db, thread)->GetThreadName().GetUTF8(), name.GetUTF8());
  int32 frames = 0;
  for (UID spread : spreads.UIDs())
    for (int32 i = 0; i < 2; i++) {
      UIDList items;
      Manager(db)->GatherAutoThreadItemsOnPage(Get<ISpread>(db, spread)->GetNthPageUID(i), &items, thread);
      // Exactly one item per page covers both mistakes: a page left out gives 0 and a page filled
      // twice gives 2.
      ASSERT_EQ(items.Length(), 1);
      frames++;
      EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, items.First())));
    }
  // Two master spreads with two pages each and one frame per page make 4.
  EXPECT_EQ(frames, 4);
  // The host made no frame of its own; the first page's frame is the master's text frame.
  EXPECT_TRUE(Get<IMasterSpread>(db, Master(db, 0))->GetPrimaryTextFrameUID().IsValid());
  // The pages carry the default frames, overridden once the document is made.
  EXPECT_EQ(Overrides(db, Page(db, 0)), 1);
  EXPECT_EQ(Overrides(db, Page(db, 1)), 1);
}

TEST_F(Masters, OverridesThatCannotBeScheduledAreMadeAtOnce) {
  SessionPrefs()->SetMasterDefaultAutoTextFrameOn(1);
  // Scheduling is made to fail just while the document is created, and is restored before anything
  // is checked.
  OzCmdFailScheduling();
  IDataBase* db = Create(true, 2, 1);
  OzCmdResetFailure();
  ASSERT_TRUE(db);
  // An empty queue shows that the overrides counted next were made directly and are not still
  // waiting to be run.
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  EXPECT_EQ(Overrides(db, Page(db, 0)), 1);
  EXPECT_EQ(Overrides(db, Page(db, 1)), 1);
}

TEST_F(Masters, TheDefaultThreadsStoryFlowsOnThroughNewPages) {
  SessionPrefs()->SetMasterDefaultAutoTextFrameOn(1);
  IDataBase* db = Create(true, 1, 1);
  ASSERT_TRUE(db);
  // The master's primary text frame leads to its override on the first page, which is the frame
  // that holds the story being typed into.
  UID frame = OverrideOf(db, Page(db, 0), Get<IMasterSpread>(db, Master(db, 0))->GetPrimaryTextFrameUID());
  ASSERT_TRUE(frame.IsValid());
  InterfacePtr<ITextModel> story = StoryOf(db, frame);
  // A frame within the margins holds 90 characters a line, 60 lines.
  int32 perPage = TextComposer::Capacity(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, frame));
  ASSERT_GT(perPage, 0);
  InterfacePtr<ICommand> type(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  type->SetItemList(UIDList(db, ::GetUID(story.get())));
  InterfacePtr<IIntData>(type, IIntData::kDefaultIID)->Set(-1);
  // Two full pages and 5 characters more. At 90 characters by 60 lines a page holds 5400, so 10805
  // characters fill two pages and put 5 on a third.
  InterfacePtr<IStringData>(type, IStringData::kDefaultIID)->Set(PMString(std::string(size_t(perPage * 2 + 5), 'x').c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(type), kSuccess);
  // Idle time is run before the pages are counted, so work left for idle has its chance to finish.
  OzRunIdle(0);
  EXPECT_EQ(Get<IPageList>(db, db->GetRootUID())->GetPageCount(), 3);
  EXPECT_EQ(ItemsOf(ListOf(db, frame)).size(), 3u);  // the default thread's one story
  // The page count alone would not show that the last 5 characters found a place, so the end of
  // the story is checked as well.
  EXPECT_FALSE(TextComposer::IsOverset(db, ListOf(db, frame).GetUID()));
}

// ---- The responder

TEST_F(Masters, TheResponderPreparesNewDocumentsUnlessAScriptMakesThem) {
  struct Case {
    const char* name;
    bool script;
    bool option;
    int16 defaultFrame;   // MasterDefaultAutoTextFrameOn afterwards
    bool optionAfter;     // the host's option
    bool attached;
  };
  SessionPrefs()->SetMasterDefaultAutoTextFrameOn(1);
  // Differs from kAutoPageStory, the value expected in a script's document, so the check below can
  // tell whether the session's preferences were carried over.
  SessionPrefs()->SetAutoPage(IAutoFlowPrefsData::kAutoPageDocument);
  // Without a script the document's preference follows the option, 1 or 0, and the host's option
  // ends up off so that it adds no frame of its own. A script's document keeps the option as
  // given, takes none of the session's settings and has no observer attached.
  for (const Case& c : {Case{"option on", false, true, 1, false, true}, Case{"option off", false, false, 0, false, true},
                        Case{"a script's document", true, true, 0, true, false}}) {
    SCOPED_TRACE(c.name);
    OzSetScriptRequest(c.script);
    InterfacePtr<INewDocCmdData> data;
    IDataBase* db = Create(c.option, 1, 1, &data);
    // The flag is lowered as soon as the document exists, so the checks and the next case do not
    // run as a script request.
    OzSetScriptRequest(false);
    ASSERT_TRUE(db);
    EXPECT_EQ(Prefs(db)->GetMasterDefaultAutoTextFrameOn(), c.defaultFrame);
    EXPECT_EQ(Prefs(db)->GetAutoPage(),
              c.script ? IAutoFlowPrefsData::kAutoPageStory : IAutoFlowPrefsData::kAutoPageDocument);
    EXPECT_EQ(data->GetCreateMasterTextFrame(), c.optionAfter);
    EXPECT_EQ(Attached(db), c.attached);
  }
  // Without the application's leave the host keeps its own master text frame.
  SessionPrefs()->SetMasterDefaultAutoTextFrameOn(0);
  InterfacePtr<INewDocCmdData> data;
  IDataBase* db = Create(true, 1, 1, &data);
  EXPECT_TRUE(data->GetCreateMasterTextFrame());
  EXPECT_EQ(Prefs(db)->GetMasterDefaultAutoTextFrameOn(), 0);
  EXPECT_FALSE(List(db)->GetDefaultTextThreadUID().IsValid());
}

TEST_F(Masters, ErrorTextsComeFromThePlugInsTable) {
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  bool found = false;
  // Other providers may be registered for the same service, so the search goes through them all
  // and recognises the right one by its plug-in ID, not by its position.
  for (int32 i = 0; i < registry->GetServiceProviderCount(kErrorStringService); i++) {
    InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kErrorStringService, i));
    InterfacePtr<IErrorStringService> es(sp, IErrorStringService::kDefaultIID);
    if (es && static_cast<CErrorStringService*>(es.get())->GetPlugInID() == kStrandexPluginID) found = true;
  }
  EXPECT_TRUE(found);
  InterfacePtr<IK2ServiceProvider> responder;
  for (int32 i = 0; i < registry->GetServiceProviderCount(kNewDocSignalResponderService); i++) {
    InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kNewDocSignalResponderService, i));
    PMString name;
    sp->GetName(&name);
    if (name.GetUTF8() == "Strandex Doc Responder") responder = sp;
  }
  ASSERT_TRUE(responder);
  // The single service ID names the general responder service, while the list below names the
  // signals it answers: opening and creating documents. The vectors are compared whole, so the
  // order matters too.
  EXPECT_EQ(responder->GetServiceID(), kDocResponderService);
  std::vector<ServiceID> ids;
  responder->GetServiceIDs(ids);
  EXPECT_EQ(ids, (std::vector<ServiceID>{kOpenDocSignalResponderService, kNewDocSignalResponderService}));
}

}  // namespace
