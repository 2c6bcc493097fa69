// Automatic flow: the document observer's attachment and counters, pages inserted for a
// threaded story that overflows (by mode, spread and break), their undo, and the faults the
// insertion must not have (pages without end).
#include "DocThreadObserver.h"
#include "ThreadTestSupport.h"
#include "indesign/IIdleTask.h"
#include "indesign/IScrapItem.h"
#include "indesign/ISelectionManager.h"
#include "oztest/Frames.h"
#include "oztest/ScratchFolder.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"

namespace {

using namespace thrtest;

// Records the class of every command the document hears begin.
class CommandRecorder : public CObserver {
 public:
  using CObserver::CObserver;
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    if (change.Get() == 4101 && changedBy) classes.push_back(::GetClass(static_cast<ICommand*>(changedBy)));
  }
  int32 Count(ClassID cls) const { return int32(std::count(classes.begin(), classes.end(), cls)); }
  std::vector<ClassID> classes;
};
constexpr ClassID kRecorderBoss{0xA67F2};
constexpr ImplementationID kRecorderImpl{0xA67F2};

class AutoFlow : public ThreadHost {
 protected:
  void SetUp() override {
    ThreadHost::SetUp();
    strandex::RegisterDocResponder(kStrandexPluginID);
    K2ObjectModel::RegisterImpl<CommandRecorder>(kRecorderImpl, kStrandexPluginID);
    K2ObjectModel::RegisterClass(kRecorderBoss, kInvalidClass, {{IObserver::kDefaultIID, kRecorderImpl}},
                                 kStrandexPluginID);
  }
  void TearDown() override {
    if (recorder) {
      InterfacePtr<ISubject>(db, db->GetRootUID(), ISubject::kDefaultIID)
          ->DetachObserver(recorder, IID_ICOMMAND, IObserver::kDefaultIID);
      recorder.reset();
    }
    OzSetScheduledCmdsAutoRun(true);
    OzCmdResetFailure();
    OzSetPageLimit(kDefaultPageLimit);
    pageList.reset();
    ThreadHost::TearDown();
  }

  // A document of `pages` pages whose master "A" has a threaded frame on each of its pages
  // (slot 0), its pages given the master again so that each carries the frame's override.
  void MakeDoc(int32 pages, int32 perSpread = 1, int32 withOverrides = 1) {
    db = NewDoc(pages, perSpread);
    thread = NewThread(db, "T");
    for (int32 k = 0; k < perSpread; k++) {
      UID m = NewFrame(db, MasterPage(db, 0, k), 0);
      ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, m), thread), kSuccess);
      masterFrames.push_back(m);
    }
    for (int32 p = 0; p < withOverrides; p++) ApplyMaster(db, Page(db, p), Master(db, 0));
    OzClearUndoHistory();
  }
  IPageList* Pages() {
    pageList = Get<IPageList>(db, db->GetRootUID());
    return pageList.get();
  }
  int32 PageCount() { return Pages()->GetPageCount(); }
  // The override of the master frame on the page (its thread item).
  UID FrameOn(int32 page) {
    UIDList items;
    Manager()->GatherAutoThreadItemsOnPage(Page(db, page), &items, kInvalidUID);
    if (items.IsEmpty()) {
      // An override not bound itself answers its master's thread.
      UIDList all(db);
      InterfacePtr<IMasterOverrideList> overrides(db, Page(db, page), IMasterOverrideList::kDefaultIID);
      return overrides && overrides->GetOverrideCount() > 0 ? overrides->GetNthOverrideItemUID(0) : kInvalidUID;
    }
    return items.First();
  }
  InterfacePtr<ITextThreadManager> Manager() { return InterfacePtr<ITextThreadManager>(QueryTextThreadManager(db)); }
  InterfacePtr<strandex::DocThreadObserver> Observer() {
    return InterfacePtr<strandex::DocThreadObserver>(strandex::QueryDocThreadObserver(db));
  }
  // Types into the story of the frame on the page, as one command.
  void Type(UID frame, const std::u16string& text) {
    PMString s;
    s.SetUTF16(reinterpret_cast<const UniChar*>(text.data()), int32(text.size()));
    ASSERT_EQ(oztest::TypeText(db, Frames(db, frame)->GetTextModelUID(), s), kSuccess);
  }
  void Record() {
    recorder.reset(CreateObject2<IObserver>(kRecorderBoss));
    InterfacePtr<ISubject>(db, db->GetRootUID(), ISubject::kDefaultIID)
        ->AttachObserver(recorder, IID_ICOMMAND, IObserver::kDefaultIID);
  }
  CommandRecorder& Recorded() { return *static_cast<CommandRecorder*>(recorder.get()); }
  void SetMode(IAutoFlowPrefsData::AutoPageType mode) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexSetAutoFlowPrefsCmdBoss));
    cmd->SetItemList(UIDList(Workspace(db)));
    InterfacePtr<IAutoFlowPrefsData>(cmd, IAutoFlowPrefsData::kDefaultIID)->SetAutoPage(mode);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    OzClearUndoHistory();
  }
  bool Fits(UID frame) { return !TextComposer::IsOverset(db, ListOf(db, frame).GetUID()); }
  // The document saved to the path and opened again; null when either failed.
  IDataBase* SaveAndReopen(const std::string& path) {
    if (DocumentSaveAs(db, path) != kSuccess) return nullptr;
    InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
    PMString p(path.c_str());
    p.SetTranslatable(false);
    InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(p);
    return CmdUtils::ProcessCommand(open) == kSuccess ? open->GetItemList()->GetDataBase() : nullptr;
  }

  IDataBase* db = nullptr;
  UID thread;
  std::vector<UID> masterFrames;
  InterfacePtr<IPageList> pageList;
  InterfacePtr<IObserver> recorder;
};

// 18 characters fill one frame of NewFrame's size.
const std::u16string kLong(100, u'x');

TEST_F(AutoFlow, TheObserverAttachesOnceForItsProtocolsInOrder) {
  MakeDoc(1);
  InterfacePtr<ISubject> subject(db, db->GetRootUID(), ISubject::kDefaultIID);
  auto observer = Observer();
  ASSERT_TRUE(observer);
  int32 before = subject->CountObservers();
  observer->AutoAttach();  // the responder attached it already
  observer->AutoAttach();
  EXPECT_EQ(subject->CountObservers(), before);
  const std::vector<PMIID> order{PMIID{570}, PMIID{1281}, PMIID{5121}, PMIID{4114},
                                 PMIID{11306}, PMIID{572}, PMIID{5124}};
  EXPECT_EQ(OzAttachedProtocols(subject, observer.get(), IID_IDOCTHREADOBSERVER), order);
  observer->AutoDetach();
  EXPECT_EQ(subject->CountObservers(), before - 7);
  EXPECT_TRUE(OzAttachedProtocols(subject, observer.get(), IID_IDOCTHREADOBSERVER).empty());
  observer->AutoAttach();
  EXPECT_EQ(OzAttachedProtocols(subject, observer.get(), IID_IDOCTHREADOBSERVER), order);
}

TEST_F(AutoFlow, OverflowOutsideACommandSchedulesOneDeferredFlow) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  ASSERT_TRUE(frame.IsValid());
  OzSetScheduledCmdsAutoRun(false);
  Type(frame, kLong);
  EXPECT_EQ(OzScheduledCmdCount(), 0);  // nothing composed yet
  OzComposeDocuments();                 // the host idle: composition outside any command
  ASSERT_EQ(OzScheduledCmdCount(), 1);
  EXPECT_EQ(OzScheduledCmdClass(0), kStrandexDeferredFlowCmdBoss);
  EXPECT_EQ(OzScheduledCmdPriority(0), 1);
  EXPECT_TRUE(Observer()->FlowScheduled());
  EXPECT_TRUE(Manager()->IsRecomposePending(thread));
  // A second composition of the frame before it runs: no second command, one pending entry.
  InterfacePtr<ISubject> doc(db, db->GetRootUID(), ISubject::kDefaultIID);
  InterfacePtr<ISubject> column(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, frame),
                                ISubject::kDefaultIID);
  doc->ModelChange(kTextFrameComposedMessage, IID_IFRAMELIST, nullptr, column);
  EXPECT_EQ(OzScheduledCmdCount(), 1);
  EXPECT_EQ(Observer()->Pending().size(), 1u);

  EXPECT_EQ(CmdUtils::ProcessScheduledCmds(), 1);
  EXPECT_TRUE(Fits(frame));
  EXPECT_EQ(PageCount(), 6);  // 100 characters, 18 a frame
  EXPECT_FALSE(Manager()->IsRecomposePending(thread));
  EXPECT_FALSE(Observer()->FlowScheduled());
  EXPECT_TRUE(Observer()->Pending().empty());
}

TEST_F(AutoFlow, AFlowThatCouldNotBeScheduledHoldsNothingBack) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  OzSetScheduledCmdsAutoRun(false);
  Type(frame, kLong);
  OzCmdFailScheduling();
  OzComposeDocuments();
  OzCmdResetFailure();
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  EXPECT_FALSE(Observer()->FlowScheduled());
  EXPECT_EQ(Observer()->Pending().size(), 1u);
  EXPECT_EQ(PageCount(), 1);
  // The next command's after-notification inserts the pages: no recompose needed.
  Type(frame, u"y");
  EXPECT_EQ(PageCount(), 6);
  EXPECT_TRUE(Observer()->Pending().empty());
  EXPECT_TRUE(Fits(frame));
  // And a later overflow schedules its flow again.
  Type(frame, std::u16string(20, u'z'));
  OzComposeDocuments();
  ASSERT_EQ(OzScheduledCmdCount(), 1);
  EXPECT_EQ(OzScheduledCmdClass(0), kStrandexDeferredFlowCmdBoss);
  EXPECT_TRUE(Observer()->FlowScheduled());
  EXPECT_EQ(CmdUtils::ProcessScheduledCmds(), 1);
  EXPECT_EQ(PageCount(), 7);
  EXPECT_TRUE(Fits(frame));
}

TEST_F(AutoFlow, OverflowInsideACommandWaitsForItsAfterNotification) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  OzSetScheduledCmdsAutoRun(false);
  Record();
  InterfacePtr<ICommand> outer(CmdUtils::CreateCommand(kCompoundCommandBoss));
  InterfacePtr<ICmdCollection> inner(outer, ICmdCollection::kDefaultIID);
  InterfacePtr<ICommand> type(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  type->SetItemList(UIDList(db, Frames(db, frame)->GetTextModelUID()));
  InterfacePtr<IIntData>(type, IIntData::kDefaultIID)->Set(-1);
  PMString s;
  s.SetUTF16(reinterpret_cast<const UniChar*>(kLong.data()), int32(kLong.size()));
  InterfacePtr<IStringData>(type, IStringData::kDefaultIID)->Set(s);
  inner->Append(type);
  InterfacePtr<ICommand> recompose(CmdUtils::CreateCommand(kRecomposeCmdBoss));
  InterfacePtr<IUIDData>(recompose, IUIDData::kDefaultIID)
      ->Set(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, frame));
  inner->Append(recompose);
  outer->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(outer), kSuccess);
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  EXPECT_EQ(Recorded().Count(kStrandexDeferredFlowCmdBoss), 0);
  EXPECT_EQ(PageCount(), 6);
  EXPECT_TRUE(Fits(frame));
  EXPECT_EQ(Observer()->CommandDepth(), 0);
  // Nothing was scheduled, so nothing holds a later insertion back.
  EXPECT_FALSE(Observer()->FlowScheduled());
  // One undo step takes the typing and the pages back.
  EXPECT_EQ(OzUndoStepCount(), 1);
}

TEST_F(AutoFlow, MastersAppliedInABatchAreNotOverriddenOneByOne) {
  MakeDoc(2, 1, 0);
  Record();
  for (ClassID batch : {kMasterBatchCmdBoss, kMasterBatch2CmdBoss}) {
    InterfacePtr<ICommand> outer(CmdUtils::CreateCommand(batch));
    InterfacePtr<ICommand> apply(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
    apply->SetItemList(UIDList(db, Page(db, 0)));
    InterfacePtr<IApplyMasterCmdData>(apply, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(Master(db, 0));
    InterfacePtr<ICmdCollection>(outer, ICmdCollection::kDefaultIID)->Append(apply);
    outer->SetItemList(UIDList(db, db->GetRootUID()));
    ASSERT_EQ(CmdUtils::ProcessCommand(outer), kSuccess);
  }
  EXPECT_EQ(Recorded().Count(kStrandexOverrideMasterFrameCmdBoss), 0);
  ApplyMaster(db, Page(db, 1), Master(db, 0));  // alone it is
  EXPECT_EQ(Recorded().Count(kStrandexOverrideMasterFrameCmdBoss), 1);
}

TEST_F(AutoFlow, StoryLocksAreAuditedOnlyInsideTheirCommand) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  UIDRef list = ListOf(db, frame);
  auto lock = [&](ClassID outerClass) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetStoryLockCmdBoss));
    cmd->SetItemList(UIDList(db, Frames(db, frame)->GetTextModelUID()));
    InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(true);
    if (!outerClass.IsValid()) return CmdUtils::ProcessCommand(cmd);
    InterfacePtr<ICommand> outer(CmdUtils::CreateCommand(outerClass));
    InterfacePtr<ICmdCollection>(outer, ICmdCollection::kDefaultIID)->Append(cmd);
    outer->SetItemList(UIDList(db, db->GetRootUID()));
    return CmdUtils::ProcessCommand(outer);
  };
  ASSERT_EQ(lock(kInvalidClass), kSuccess);
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(list));
  ASSERT_EQ(TextThreadUtils::SetFrameListStoryLock(list, false), kSuccess);
  ASSERT_EQ(lock(kLockAuditCmdBoss), kSuccess);  // a threaded story on a page arrives unlocked
  EXPECT_FALSE(TextThreadUtils::IsFrameListStoryLocked(list));
  // A threaded master story may be locked.
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetStoryLockCmdBoss));
  cmd->SetItemList(UIDList(db, Frames(db, masterFrames[0])->GetTextModelUID()));
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(true);
  InterfacePtr<ICommand> outer(CmdUtils::CreateCommand(kLockAuditCmdBoss));
  InterfacePtr<ICmdCollection>(outer, ICmdCollection::kDefaultIID)->Append(cmd);
  outer->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(outer), kSuccess);
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, masterFrames[0])));
}

// ---- Where pages go

TEST_F(AutoFlow, ByStoryPagesFollowTheLastFramesPageUntilTheStoryFits) {
  MakeDoc(3);
  UID p1 = Page(db, 1), p2 = Page(db, 2);
  UID frame = FrameOn(0);
  Type(frame, kLong);
  OzRunIdle(0);
  EXPECT_TRUE(Fits(frame));
  ASSERT_EQ(PageCount(), 8);  // five pages after the first, before the two that were there
  EXPECT_EQ(Page(db, 6), p1);
  EXPECT_EQ(Page(db, 7), p2);
  for (int32 i = 1; i <= 5; i++) {
    EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, ItemsOf(ListOf(db, frame))[size_t(i)]), Page(db, i)) << i;
    EXPECT_EQ(Get<IMasterPage>(db, Page(db, i))->GetMasterSpreadUID(), Master(db, 0));
  }
  // Each spread keeps its one page.
  auto spreads = Get<ISpreadList>(db, db->GetRootUID());
  ASSERT_EQ(spreads->GetSpreadCount(), 8);
  for (int32 s = 0; s < 8; s++) EXPECT_EQ(Get<ISpread>(db, spreads->GetNthSpreadUID(s))->GetNumPages(), 1);

  // Undo takes the typing and every page back; redo puts them again.
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(PageCount(), 3);
  EXPECT_EQ(ItemsOf(ListOf(db, frame)).size(), 1u);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(PageCount(), 8);
  EXPECT_EQ(ItemsOf(ListOf(db, frame)).size(), 6u);
  EXPECT_TRUE(Fits(frame));
}

TEST_F(AutoFlow, TheFrontViewGoesToTheLastPageAddedWhereTheUserTypes) {
  struct Case {
    const char* what;
    bool caretInStory;
    int32 shown;  // commands that showed a page
  } cases[] = {{"typing in the story", true, 1}, {"the story not selected", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    masterFrames.clear();
    MakeDoc(1);
    UID frame = FrameOn(0);
    K2LayoutView* view = LayoutUIUtils::GetFrontLayoutView();
    ASSERT_TRUE(view);
    if (c.caretInStory)
      InterfacePtr<ITextSelectionSuite>(view->GetSelectionManager(), ITextSelectionSuite::kDefaultIID)
          ->SetTextSelection(UIDRef(db, Frames(db, frame)->GetTextModelUID()), RangeData(0, 0));
    Record();
    Type(frame, kLong);
    OzRunIdle(0);
    ASSERT_EQ(PageCount(), 6);
    EXPECT_EQ(Recorded().Count(kShowSpreadCmdBoss), c.shown);
    EXPECT_EQ(view->GetShownPage(), c.shown ? Page(db, 5) : kInvalidUID);
    // Showing the page is no step of its own: one undo takes the typing and the pages back.
    ASSERT_TRUE(OzUndo());
    EXPECT_EQ(PageCount(), 1);
    EXPECT_EQ(StoryOf(db, frame)->TotalLength(), 1);
    InterfacePtr<ISubject>(db, db->GetRootUID(), ISubject::kDefaultIID)
        ->DetachObserver(recorder, IID_ICOMMAND, IObserver::kDefaultIID);
    recorder.reset();
  }
}

TEST_F(AutoFlow, BySectionPagesGoAtTheEndOfTheLastFramesSection) {
  MakeDoc(4);
  SetMode(IAutoFlowPrefsData::kAutoPageSection);
  UID p2 = Page(db, 2);
  ISectionList::Section first, second;
  first.startPage = Page(db, 0);
  second.startPage = p2;
  Get<ISectionList>(db, db->GetRootUID())->SetSections({first, second});
  UID frame = FrameOn(0);
  Type(frame, std::u16string(30, u'x'));  // one frame more
  OzRunIdle(0);
  ASSERT_EQ(PageCount(), 5);
  EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, ItemsOf(ListOf(db, frame)).back()), Page(db, 2));
  EXPECT_EQ(Page(db, 3), p2);  // the second section starts after the new page
}

TEST_F(AutoFlow, InsertStoryPagesNamesTheLastPageAdded) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  OzSetScheduledCmdsAutoRun(false);
  Type(frame, std::u16string(40, u'y'));  // three frames
  UIDRef newPage;
  auto observer = Observer();
  strandex::BusyScope busy(observer.get());  // as the host runs it: its own commands start nothing
  InterfacePtr<IFrameList> list(ListOf(db, frame), IFrameList::kDefaultIID);
  observer->InsertStoryPages(list.get(), IAutoFlowPrefsData::kAutoPageStory, &newPage);
  ASSERT_EQ(PageCount(), 3);
  EXPECT_EQ(newPage.GetUID(), Page(db, 2));
  UIDRef none;
  observer->InsertStoryPages(list.get(), IAutoFlowPrefsData::kAutoPageStory, &none);  // it fits
  EXPECT_FALSE(none.GetUID().IsValid());
}

TEST_F(AutoFlow, ModeOffInsertsNoPageHoweverLong) {
  MakeDoc(1);
  SetMode(IAutoFlowPrefsData::kAutoPageOff);
  UID frame = FrameOn(0);
  Type(frame, std::u16string(2000, u'x'));
  OzRunIdle(0);
  EXPECT_EQ(PageCount(), 1);
  EXPECT_FALSE(Fits(frame));
}

struct FacingCase {
  const char* name;
  int32 pages;            // facing, two to a spread
  int32 spreadsAdded;     // commands 1285
  int32 arranged;         // commands 1332
  int32 lastSpreadPages;  // after one page was added
};

TEST_F(AutoFlow, ByDocumentFacingPagesFillTheLastSpreadOrAddOne) {
  for (const FacingCase& c : {FacingCase{"last spread holds one left page", 3, 0, 0, 2},
                              FacingCase{"last spread ends on a right page", 2, 1, 1, 1}}) {
    SCOPED_TRACE(c.name);
    masterFrames.clear();
    MakeDoc(c.pages, 2);
    SetMode(IAutoFlowPrefsData::kAutoPageDocument);
    UID frame = FrameOn(0);
    int32 spreadsBefore = Get<ISpreadList>(db, db->GetRootUID())->GetSpreadCount();
    Record();
    Type(frame, std::u16string(30, u'x'));  // one frame more
    OzRunIdle(0);
    EXPECT_EQ(PageCount(), c.pages + 1);
    EXPECT_EQ(Recorded().Count(kNewSpreadCmdBoss), c.spreadsAdded);
    EXPECT_EQ(Recorded().Count(kArrangeSpreadCmdBoss), c.arranged);
    auto spreads = Get<ISpreadList>(db, db->GetRootUID());
    EXPECT_EQ(spreads->GetSpreadCount(), spreadsBefore + c.spreadsAdded);
    EXPECT_EQ(Get<ISpread>(db, spreads->GetNthSpreadUID(spreads->GetSpreadCount() - 1))->GetNumPages(),
              c.lastSpreadPages);
    // The new page is the document's last, with the frame that continues the story.
    EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, ItemsOf(ListOf(db, frame)).back()), Page(db, c.pages));
    EXPECT_TRUE(Fits(frame));
    InterfacePtr<ISubject>(db, db->GetRootUID(), ISubject::kDefaultIID)
        ->DetachObserver(recorder, IID_ICOMMAND, IObserver::kDefaultIID);
    recorder.reset();
  }
}

// Spreads of three pages, by story: the page goes right after the last frame's page, not at
// its spread's end, and carries the frame of the master page at its own place.
TEST_F(AutoFlow, ByStoryOnWideSpreadsThePageFollowsTheLastFramesPage) {
  struct Case {
    const char* name;
    int32 pages;
    int32 spreads;  // after the page was added
  };
  for (const Case& c : {Case{"its spread has room", 2, 1}, Case{"its spread is full", 6, 3}}) {
    SCOPED_TRACE(c.name);
    masterFrames.clear();
    MakeDoc(c.pages, 3);
    std::vector<UID> before;
    for (int32 i = 0; i < c.pages; i++) before.push_back(Page(db, i));
    UID frame = FrameOn(0);
    Type(frame, std::u16string(30, u'x'));  // one frame more
    OzRunIdle(0);
    ASSERT_EQ(PageCount(), c.pages + 1);
    EXPECT_EQ(Page(db, 0), before[0]);
    for (int32 i = 1; i < c.pages; i++) EXPECT_EQ(Page(db, i + 1), before[size_t(i)]) << i;
    EXPECT_EQ(Get<ISpreadList>(db, db->GetRootUID())->GetSpreadCount(), c.spreads);
    auto items = ItemsOf(ListOf(db, frame));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, items[1]), Page(db, 1));
    EXPECT_EQ(Get<IMasterPage>(db, Page(db, 1))->GetMasterPageIndex(), 1);
    EXPECT_EQ(Get<IControllingPageItem>(db, items[1])->GetControllingUID(), masterFrames[1]);
    EXPECT_TRUE(Fits(frame));
    ASSERT_TRUE(OzUndo());
    EXPECT_EQ(PageCount(), c.pages);
    ASSERT_TRUE(OzRedo());
    EXPECT_EQ(PageCount(), c.pages + 1);
    EXPECT_EQ(ItemsOf(ListOf(db, frame)).size(), 2u);
    EXPECT_TRUE(Fits(frame));
  }
}

// A break of the paragraph that starts at `at` (a start break) or after the character at
// `at` (an end break).
void Break(IDataBase* db, UID story, int32 at, int32 location, bool end = false) {
  InterfacePtr<ITextModelCmds> cmds(db, story, ITextModelCmds::kDefaultIID);
  AttributeBossList list;
  InterfacePtr<ITextAttrBreakMode> mode(
      CreateObject2<ITextAttrBreakMode>(end ? kTextAttrEndBreakBoss : kTextAttrGotoNextXBoss));
  mode->Set(location);
  list.ApplyAttribute(mode);
  InterfacePtr<ICommand> cmd(cmds->ApplyCmd(at, 1, list, end ? kCharAttrStrandBoss : kParaAttrStrandBoss));
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
}

TEST_F(AutoFlow, TheBreakLocationIsTheParagraphsStartBreakElseTheEndBreakBeforeIt) {
  struct Case {
    const char* name;
    int32 startAt, startLocation;  // a start break of the paragraph at startAt
    int32 endAt, endLocation;      // an end break on the character at endAt
    int32 position, location;
  } cases[] = {
      {"no break", 0, 0, 0, 0, 4, 0},
      {"start break of the paragraph", 4, 2, 0, 0, 4, 2},
      {"start break inside its paragraph", 4, 2, 0, 0, 5, 0},
      {"end break before", 0, 0, 3, 4, 4, 4},
      {"end break inside a paragraph", 0, 0, 5, 1, 6, 1},
      {"end break at the position, not before", 0, 0, 4, 5, 4, 0},
      {"start break wins", 4, 1, 3, 2, 4, 1},
      {"the first position", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    masterFrames.clear();
    MakeDoc(1);
    UID frame = FrameOn(0);
    InterfacePtr<ITextModel> story = StoryOf(db, frame);
    Type(frame, u"abc\rdef\rghi");
    if (c.startLocation) Break(db, ::GetUID(story.get()), c.startAt, c.startLocation);
    if (c.endLocation) Break(db, ::GetUID(story.get()), c.endAt, c.endLocation, true);
    EXPECT_EQ(Observer()->GetTextBreakLocationAt(story, c.position), c.location);
  }
}

TEST_F(AutoFlow, AnEmptyLastFrameAddsPagesOnlyForAPageBreak) {
  struct Case {
    const char* name;
    int32 location;  // of the break before the second paragraph
    bool end;        // an end break on the first paragraph's return
    int32 pages;     // afterwards
  };
  for (const Case& c : {Case{"page break", 2, false, 2}, Case{"page break ending a paragraph", 4, true, 2},
                        Case{"no break", 0, false, 1}}) {
    SCOPED_TRACE(c.name);
    masterFrames.clear();
    MakeDoc(1);
    UID frame = FrameOn(0);
    // A second frame of the story on the same page, the last one.
    UID second = NewFrame(db, Page(db, 0), 4, ListOf(db, frame).GetUID());
    InterfacePtr<ITextModel> story = StoryOf(db, frame);
    OzSetScheduledCmdsAutoRun(false);
    Type(frame, u"short\rnext");
    if (c.location) Break(db, ::GetUID(story.get()), c.end ? 5 : 6, c.location, c.end);
    else Type(frame, std::u16string(40, u'z'));  // overset through both frames
    if (!c.location) {
      // Without a break the last frame holds text; empty it by giving it no room.
      InterfacePtr<ITextFrameOptions>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, second),
                                      ITextFrameOptions::kDefaultIID)
          ->SetCapacity(0);
      InterfacePtr<ITextFrameOptions>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, frame),
                                      ITextFrameOptions::kDefaultIID)
          ->SetCapacity(0);
    }
    InterfacePtr<ITextFrameColumn> last(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, second),
                                        ITextFrameColumn::kDefaultIID);
    EXPECT_EQ(last->TextSpan(), 0);
    InterfacePtr<IFrameList> list(ListOf(db, frame), IFrameList::kDefaultIID);
    UIDRef newPage;
    auto observer = Observer();
    strandex::BusyScope busy(observer.get());
    observer->InsertStoryPages(list.get(), IAutoFlowPrefsData::kAutoPageStory, &newPage);
    EXPECT_EQ(PageCount(), c.pages);
    OzSetScheduledCmdsAutoRun(true);
  }
}

TEST_F(AutoFlow, AMasterWithoutTheThreadsFrameUnbindsTheStory) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  // The page's story is bound itself; its master loses the thread's frame.
  UIDRef list = ListOf(db, frame);
  ASSERT_EQ(TextThreadUtils::SetFrameListTextThreadUID(list, thread, 0), kSuccess);
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, masterFrames[0]), kInvalidUID), kSuccess);
  Type(frame, kLong);
  OzRunIdle(0);
  EXPECT_EQ(PageCount(), 1);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(list), kInvalidUID);
}

TEST_F(AutoFlow, AStoryThatCanNeverFitStopsAddingPages) {
  // Pages whose frames hold nothing: the first pass adds a page, the text end stays.
  MakeDoc(1);
  UID frame = FrameOn(0);
  InterfacePtr<ITextFrameOptions>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, masterFrames[0]),
                                  ITextFrameOptions::kDefaultIID);
  InterfacePtr<IGeometry>(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, masterFrames[0]),
                          IGeometry::kDefaultIID)
      ->SetBoundingBox(PMRect(0, 0, 4, 4));
  Type(frame, kLong);
  OzRunIdle(0);
  EXPECT_EQ(PageCount(), 2);
  EXPECT_FALSE(Fits(frame));

  // And the host refuses pages above its limit: the insertion stops there.
  masterFrames.clear();
  MakeDoc(1);
  OzSetPageLimit(3);
  UID other = FrameOn(0);
  Type(other, kLong);
  OzRunIdle(0);
  EXPECT_EQ(PageCount(), 3);
  EXPECT_FALSE(Fits(other));
}

TEST_F(AutoFlow, PagesOfAMasterBasedOnTheThreadsMasterCarryItsFrame) {
  // Master "B" holds nothing itself and is based on "A", whose frame is the thread's.
  MakeDoc(1);
  UID based = NewMaster(db);
  ApplyMaster(db, Get<ISpread>(db, based)->GetNthPageUID(0), Master(db, 0));
  ApplyMaster(db, Page(db, 0), based);
  UID frame = FrameOn(0);
  ASSERT_TRUE(frame.IsValid());
  OzClearUndoHistory();
  Type(frame, kLong);
  OzRunIdle(0);
  // Every page added takes B and carries A's frame where A has it, linked into the story.
  EXPECT_TRUE(Fits(frame));
  ASSERT_EQ(PageCount(), 6);
  auto items = ItemsOf(ListOf(db, frame));
  ASSERT_EQ(items.size(), 6u);
  PMRect first = LayoutUtils::GetBoundsInSpread(db, items[0]);
  PMRect firstPage = LayoutUtils::GetBoundsInSpread(db, Page(db, 0));
  for (int32 i = 1; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Get<IMasterPage>(db, Page(db, i))->GetMasterSpreadUID(), based);
    EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, items[size_t(i)]), Page(db, i));
    PMRect r = LayoutUtils::GetBoundsInSpread(db, items[size_t(i)]);
    PMRect page = LayoutUtils::GetBoundsInSpread(db, Page(db, i));
    EXPECT_EQ(r.left - page.left, first.left - firstPage.left);
    EXPECT_EQ(r.top - page.top, first.top - firstPage.top);
  }
  // One undo takes the typing and the pages back.
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(PageCount(), 1);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(PageCount(), 6);
  EXPECT_TRUE(Fits(frame));
}

// ---- Save and reopen

TEST_F(AutoFlow, AReopenedDocumentKeepsItsPagesThreadsAndOverrides) {
  MakeDoc(1);
  UID frame = FrameOn(0);
  Type(frame, kLong);
  OzRunIdle(0);
  ASSERT_EQ(PageCount(), 6);
  oztest::ScratchFolder scratch;
  IDataBase* again = SaveAndReopen(scratch / "flow.indd");
  ASSERT_NE(again, nullptr);
  ASSERT_NE(again, db);
  EXPECT_EQ(Get<IPageList>(again, again->GetRootUID())->GetPageCount(), 6);
  EXPECT_EQ(ItemsOf(UIDRef(again, ListOf(db, frame).GetUID())).size(), 6u);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(UIDRef(again, ListOf(db, frame).GetUID())), thread);
  for (int32 i = 1; i < 6; i++) {
    InterfacePtr<IMasterOverrideList> overrides(again, Get<IPageList>(again, again->GetRootUID())->GetNthPageUID(i),
                                                IMasterOverrideList::kDefaultIID);
    EXPECT_EQ(overrides->GetOverrideCount(), 1) << i;
  }
  // The reopened document's observer listens: it goes on flowing.
  InterfacePtr<ISubject> subject(again, again->GetRootUID(), ISubject::kDefaultIID);
  InterfacePtr<IObserver> observer(again, again->GetRootUID(), IID_IDOCTHREADOBSERVER);
  EXPECT_TRUE(subject->IsAttached(observer, IID_ISPREADLIST, IID_IDOCTHREADOBSERVER));
}

}  // namespace
