// Layout views and their selections: kinds, targets, suites of plug-ins reached from the
// selection, announcements; the delete command and what it does to the selection.
#include <gtest/gtest.h>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ILayerList.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISpread.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "indesign/Utils.h"
#include "oztest/Frames.h"
#include "oztest/Session.h"

namespace {

// Drives the selection of a layout view through real commands and checks what is selected, what is
// announced and what deletion and undo leave behind. The fixture registers two probe suites and an
// observer as if from a plug-in, then opens a two-page document in a window and keeps that
// window's selection manager in fSel. Probe reaches the suites through the active selection, and
// their strings tell which kind of selection answered and what its target held. Watcher records
// announcements between AttachObserver and DetachObserver. Teardown ends the session before it
// withdraws the registered classes.
constexpr PluginID kOwner{0x1F46C};
constexpr PMIID IID_IPROBESUITE{0x1F46C};
constexpr ImplementationID kProbeLayoutImpl{0x1F46C};
constexpr ImplementationID kProbeTextImpl{0x1F46D};
constexpr ImplementationID kWatcherImpl{0x1F46E};
constexpr ClassID kWatcherBoss{0x1F46C};

// A plug-in's concrete suite: says what it sees through its own target.
class IProbeSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IPROBESUITE;
  virtual std::string Describe() const = 0;
};

// Finds its target by querying itself for ILayoutTarget, so it works only as an add-in on a boss
// that carries one. Two selected frames read as "layout 2".
class ProbeLayout : public CPMUnknown<IProbeSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  std::string Describe() const override {
    InterfacePtr<ILayoutTarget> t(this, ILayoutTarget::kDefaultIID);
    return "layout " + std::to_string(t->GetUIDList(ILayoutTarget::kStripStandoffs).Length());
  }
};

// The text counterpart, which reads the range from the ITextTarget beside it: a selection from 2
// to 5 reads as "text 2-5".
class ProbeText : public CPMUnknown<IProbeSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  std::string Describe() const override {
    InterfacePtr<ITextTarget> t(this, ITextTarget::kDefaultIID);
    return "text " + std::to_string(t->GetRange().Start()) + "-" + std::to_string(t->GetRange().End());
  }
};

// Counts what a subject announces.
class Watcher : public CObserver {
 public:
  using CObserver::CObserver;
  // Keeps the change IDs in the order they arrive and ignores the subject, protocol and data, so a
  // test can compare both the kind and the number of announcements.
  void Update(const ClassID& change, ISubject*, const PMIID&, void*) override { heard.push_back(change); }
  std::vector<ClassID> heard;
};

// Does nothing if the first implementation is already registered, which stands for the whole set.
// The add-ins put IProbeSuite on the layout and text suite bosses that exist already, while the
// watcher gets a boss of its own. All of it is filed under kOwner, so one UnregisterPlugIn call
// removes it.
void Register() {
  if (K2ObjectModel::IsImplementationRegistered(kProbeLayoutImpl)) return;
  K2ObjectModel::RegisterImpl<ProbeLayout>(kProbeLayoutImpl, kOwner);
  K2ObjectModel::RegisterImpl<ProbeText>(kProbeTextImpl, kOwner);
  K2ObjectModel::RegisterImpl<Watcher>(kWatcherImpl, kOwner);
  K2ObjectModel::RegisterAddIn(kLayoutSuiteBoss, {{IID_IPROBESUITE, kProbeLayoutImpl}}, kOwner);
  K2ObjectModel::RegisterAddIn(kTextSuiteBoss, {{IID_IPROBESUITE, kProbeTextImpl}}, kOwner);
  K2ObjectModel::RegisterClass(kWatcherBoss, kInvalidClass, {{IObserver::kDefaultIID, kWatcherImpl}}, kOwner);
}

class HostSelection : public oztest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Register();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    // Two pages give the document a second spread, which the tests that switch pages ask for by
    // index 1.
    data->GetParams().pageCount = 2;
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    fDB = data->GetNewDocument().GetDataBase();
    InterfacePtr<ICommand> layout(CmdUtils::CreateCommand(kOpenLayoutCmdBoss));
    layout->SetItemList(UIDList(fDB, fDB->GetRootUID()));
    ASSERT_EQ(CmdUtils::ProcessCommand(layout), kSuccess);
    // There is an active selection only once a layout window is open, so this must follow the
    // open-layout command. fSel is a plain pointer that holds no reference; it must not be used
    // after the document is closed.
    fSel = SelectionUtils::GetActiveSelection();
    ASSERT_TRUE(fSel);
  }
  // Undoes SetUp in reverse: the session ends first, and its classes are withdrawn after it.
  void TearDown() override {
    SessionTest::TearDown();
    K2ObjectModel::UnregisterPlugIn(kOwner);
  }

  // A document layer has its own layer object on a spread. This looks up the first document layer
  // and asks the spread for the matching one, which is the parent new frames need.
  UID SpreadLayer(int32 spread = 0) {
    UID s = Get<ISpreadList>(fDB, fDB->GetRootUID())->GetNthSpreadUID(spread);
    UID layer = Get<ILayerList>(fDB, fDB->GetRootUID())->GetNthLayerUID(0);
    return Get<ISpread>(fDB, s)->QueryLayerUID(layer);
  }
  // Frames made here share one rectangle and one parent on the first spread, so tests tell them
  // apart by UID and by order of creation.
  UID Frame(bool text) { return oztest::NewFrame(fDB, SpreadLayer(), PMRect(-200, -200, -100, -100), text); }
  // Goes from the frame to its text content and from there to the story. The frame must have been
  // made with text, as there is no check for a missing content UID.
  UID StoryOf(UID frame) {
    UID cols = Get<IGraphicFrameData>(fDB, frame)->GetTextContentUID();
    return Get<IMultiColumnTextFrame>(fDB, cols)->GetTextModelUID();
  }
  // The result is saved before the global error code is cleared, so a refused deletion can be
  // checked without its error carrying over into the next command.
  ErrorCode Delete(const UIDList& items) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    cmd->SetItemList(items);
    ErrorCode e = CmdUtils::ProcessCommand(cmd);
    ErrorUtils::PMClearGlobalErrorCode();
    return e;
  }
  // Returns one string for each concrete suite that CallEach reaches, so the result is empty when
  // nothing is selected.
  std::vector<std::string> Probe() {
    InterfacePtr<IPMUnknown> asb(fSel, IIntegratorTarget::kDefaultIID);
    std::vector<std::string> out;
    SelectionSuites::CallEach<IProbeSuite>(asb, [&](IProbeSuite* s) { out.push_back(s->Describe()); });
    return out;
  }

  IDataBase* fDB = nullptr;
  ISelectionManager* fSel = nullptr;
};

TEST_F(HostSelection, ViewsAreObjectsWithSubjectsAndASelectionEach) {
  K2LayoutView* view = LayoutUIUtils::GetFrontLayoutView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetDataBase(), fDB);
  EXPECT_EQ(view->GetSelectionManager(), fSel);
  EXPECT_EQ(fSel->GetDataBase(), fDB);
  InterfacePtr<ISubject> subject(view, ISubject::kDefaultIID);
  ASSERT_TRUE(subject);
  InterfacePtr<IObserver> watcher(CreateObject2<IObserver>(kWatcherBoss));
  // The observer hears changes under this one protocol. The detach below names the same observer
  // and protocol, and comes while the watcher is still held.
  subject->AttachObserver(watcher, IID_ILAYOUTCONTROLDATA, IObserver::kDefaultIID);
  UID spread = Get<ISpreadList>(fDB, fDB->GetRootUID())->GetNthSpreadUID(1);
  view->ShowPage(spread, Get<ISpread>(fDB, spread)->GetNthPageUID(0));
  view->ShowPage(spread, Get<ISpread>(fDB, spread)->GetNthPageUID(0));  // unchanged: nothing said
  // The cast holds because kWatcherBoss was registered with Watcher as its IObserver.
  EXPECT_EQ(static_cast<Watcher*>(watcher.get())->heard, std::vector<ClassID>{kShownPageChangedMessage});
  subject->DetachObserver(watcher, IID_ILAYOUTCONTROLDATA, IObserver::kDefaultIID);

  // A second window has a selection of its own; closing the document closes both.
  K2LayoutView* second = LayoutUIUtils::OpenLayoutWindow(fDB);
  EXPECT_NE(second->GetSelectionManager(), fSel);
  // Opening a window makes its selection the active one, so from here on the active selection is
  // no longer fSel.
  EXPECT_EQ(SelectionUtils::GetActiveSelection(), second->GetSelectionManager());
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(fDB, fDB->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  EXPECT_EQ(SelectionUtils::GetActiveSelection(), nullptr);
  EXPECT_EQ(LayoutUIUtils::GetFrontLayoutView(), nullptr);
}

TEST_F(HostSelection, TheShowSpreadCommandShowsAPageOfTheViewsDocument) {
  K2LayoutView* view = LayoutUIUtils::GetFrontLayoutView();
  Utils<ILayoutUIUtils> ui;
  Utils<ISelectionUtils> utils;
  ASSERT_TRUE(ui && utils);
  EXPECT_EQ(ui->GetFrontLayoutView(), view);
  InterfacePtr<IPMUnknown> active(utils->QueryActiveSelection());
  EXPECT_EQ(InterfacePtr<ISelectionManager>(active, ISelectionManager::kDefaultIID).get(), fSel);

  auto spreads = Get<ISpreadList>(fDB, fDB->GetRootUID());
  UID s0 = spreads->GetNthSpreadUID(0), s1 = spreads->GetNthSpreadUID(1);
  UID p0 = Get<ISpread>(fDB, s0)->GetNthPageUID(0), p1 = Get<ISpread>(fDB, s1)->GetNthPageUID(0);
  InterfacePtr<ICommand> other(CmdUtils::CreateCommand(kNewDocCmdBoss));
  ASSERT_EQ(CmdUtils::ProcessCommand(other), kSuccess);
  IDataBase* otherDB = InterfacePtr<INewDocCmdData>(other, INewDocCmdData::kDefaultIID)->GetNewDocument().GetDataBase();
  K2LayoutView* otherView = LayoutUIUtils::OpenLayoutWindow(otherDB);
  // Each row differs in one respect from a valid request: the page belongs to another spread, the
  // view shows another document, or there is no view.
  struct Case {
    const char* name;
    UID spread, page;
    K2LayoutView* view;
    ErrorCode result;
  } cases[] = {
      {"a page of the spread", s1, p1, view, kSuccess},
      {"a page of another spread", s0, p1, view, kFailure},
      {"a view of another document", s0, p0, otherView, kFailure},
      {"no view", s0, p0, nullptr, kFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the view back on the first page before each case. The first case leaves it on p1, and
    // without this the second would fail its check for p0 although the command had changed
    // nothing.
    view->ShowPage(s0, p0);
    InterfacePtr<ICommand> show(CmdUtils::CreateCommand(kShowSpreadCmdBoss));
    ASSERT_TRUE(show);
    show->SetItemList(UIDList(fDB, c.spread));
    InterfacePtr<IUIDData>(show, IUIDData::kDefaultIID)->Set(fDB, c.page);
    InterfacePtr<ILayoutCmdData>(show, ILayoutCmdData::kDefaultIID)->Set(UIDRef(fDB, fDB->GetRootUID()), c.view);
    EXPECT_EQ(CmdUtils::ProcessCommand(show), c.result);
    ErrorUtils::PMClearGlobalErrorCode();
    EXPECT_EQ(view->GetShownPage(), c.result == kSuccess ? c.page : p0);
    // No page was ever shown in the other window, so it must stay without one even in the case
    // that passes it to the command.
    EXPECT_EQ(otherView->GetShownPage(), kInvalidUID);
  }
}

TEST_F(HostSelection, KindsTargetsAndPlugInSuites) {
  UID a = Frame(false), b = Frame(true), c = Frame(false);
  InterfacePtr<ILayoutSelectionSuite> layout(fSel, ILayoutSelectionSuite::kDefaultIID);
  InterfacePtr<ITextSelectionSuite> text(fSel, ITextSelectionSuite::kDefaultIID);
  InterfacePtr<ISubject> subject(fSel, ISubject::kDefaultIID);
  InterfacePtr<IObserver> watcher(CreateObject2<IObserver>(kWatcherBoss));
  subject->AttachObserver(watcher, IID_ISELECTIONMANAGER, IObserver::kDefaultIID);
  EXPECT_FALSE(fSel->SelectionExists());
  EXPECT_TRUE(Probe().empty());

  layout->SelectPageItems(UIDList(fDB, a), Selection::kReplace);
  layout->SelectPageItems(UIDList(fDB, b), Selection::kAddTo);
  layout->SelectPageItems(UIDList(fDB, a), Selection::kAddTo);  // already: no change
  layout->SelectPageItems(UIDList(fDB, UID(9999)), Selection::kAddTo);  // no such item: ignored
  EXPECT_EQ(fSel->GetSelectionKind(), ISelectionManager::kLayoutSelection);
  EXPECT_TRUE(layout->IsPageItemSelected(b));
  EXPECT_FALSE(layout->IsPageItemSelected(c));
  EXPECT_EQ(Probe(), std::vector<std::string>{"layout 2"});
  InterfacePtr<IPMUnknown> concrete(fSel->QueryConcreteSelection());
  InterfacePtr<ILayoutTarget> target(concrete, ILayoutTarget::kDefaultIID);
  ASSERT_TRUE(target);
  // The target lists items in the order they were added, and adding a again neither repeats nor
  // moves it.
  EXPECT_EQ(target->GetUIDList(0).UIDs(), (std::vector<UID>{a, b}));
  // Items on a locked layer are stripped on request.
  Get<IDocumentLayer>(fDB, Get<ILayerList>(fDB, fDB->GetRootUID())->GetNthLayerUID(0))->SetLocked(true);
  // The target obtained before the lock sees it at once. The flag drops both frames from the
  // answer, while 0 strips nothing and still gives two, so the selection itself is unchanged.
  EXPECT_EQ(target->GetUIDList(ILayoutTarget::kStripIfParentLocked).Length(), 0);
  EXPECT_EQ(target->GetUIDList(0).Length(), 2);

  // A text selection ends the layout one; its range stays before the closing return.
  UID story = StoryOf(b);
  Get<ITextModel>(fDB, story)->Insert(0, u"Hello");
  // "Hello" has five units before the closing return, so the end 99 is cut to 5 and the probe
  // below reads 2-5.
  EXPECT_TRUE(text->SetTextSelection(UIDRef(fDB, story), RangeData(2, 99)));
  EXPECT_FALSE(text->SetTextSelection(UIDRef(fDB, a), RangeData(0, 1)));  // no story
  EXPECT_EQ(fSel->GetSelectionKind(), ISelectionManager::kTextSelection);
  EXPECT_EQ(Probe(), std::vector<std::string>{"text 2-5"});
  InterfacePtr<ITextTarget> onSelection(fSel, ITextTarget::kDefaultIID);
  EXPECT_EQ(onSelection->GetTextModel(), UIDRef(fDB, story));
  EXPECT_FALSE(layout->IsPageItemSelected(a));
  // Text taken away keeps the range within the story.
  Get<ITextModel>(fDB, story)->Delete(0, 4);
  // Deleting four units leaves "o" and the return, so the last allowed position is 1. Both ends of
  // 2-5 are cut to 1; they are not moved left with the text, which would give 0-1.
  EXPECT_EQ(onSelection->GetRange(), RangeData(1, 1));

  // A block of cells; an empty block is refused.
  InterfacePtr<ITableSelectionSuite> table(fSel, ITableSelectionSuite::kDefaultIID);
  // The first and third numbers are both 0, so the block covers no cells. The call below differs
  // only in the third.
  EXPECT_FALSE(table->Select(UIDRef(fDB, c), GridArea{0, 0, 0, 2}));
  EXPECT_TRUE(table->Select(UIDRef(fDB, c), GridArea{0, 0, 1, 2}));
  // Queried again because the pointer held so far is the concrete layout selection, and the cells
  // belong to another one.
  concrete.reset(fSel->QueryConcreteSelection());
  InterfacePtr<ITableTarget> cells(concrete, ITableTarget::kDefaultIID);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->GetRange(), (GridArea{0, 0, 1, 2}));

  fSel->DeselectAll();
  fSel->DeselectAll();
  EXPECT_FALSE(fSel->SelectionExists());
  // The repeated a, the unknown UID, the two refused selections and the second DeselectAll add
  // nothing. Nor does the range shortened by deleting text.
  EXPECT_EQ(static_cast<Watcher*>(watcher.get())->heard.size(), 5u);  // a, b, text, cells, none
  EXPECT_EQ(fSel->GetChangeCount(), 5);
  subject->DetachObserver(watcher, IID_ISELECTIONMANAGER, IObserver::kDefaultIID);
}

TEST_F(HostSelection, DeletedItemsLeaveTheSelectionAndComeBackWithUndo) {
  UID text = Frame(true), inner = Frame(false), other = Frame(false);
  UIDList members(fDB);
  members.Append(inner);
  members.Append(other);
  InterfacePtr<ICommand> grouping(CmdUtils::CreateCommand(kGroupCmdBoss));
  grouping->SetItemList(members);
  ASSERT_EQ(CmdUtils::ProcessCommand(grouping), kSuccess);
  // After the command has run, its item list holds the new group in place of the members it was
  // given.
  UID group = grouping->GetItemList()->First();
  // The story and columns are looked up now because they can't be reached through the frame once
  // it is deleted.
  UID story = StoryOf(text);
  UID cols = Get<IGraphicFrameData>(fDB, text)->GetTextContentUID();
  InterfacePtr<ILayoutSelectionSuite> layout(fSel, ILayoutSelectionSuite::kDefaultIID);
  UIDList both(fDB);
  both.Append(text);
  both.Append(group);
  layout->SelectPageItems(both, Selection::kReplace);

  // Pages and spreads are no page items; nothing changes.
  UID page = Get<IPageList>(fDB, fDB->GetRootUID())->GetNthPageUID(0);
  EXPECT_NE(Delete(UIDList(fDB, page)), kSuccess);
  // An empty list is refused as well, rather than counted as a deletion of nothing.
  EXPECT_NE(Delete(UIDList(fDB)), kSuccess);
  EXPECT_TRUE(fDB->IsValidUID(page));

  UIDList list = both;
  list.Append(inner);  // goes with its parent
  int32 changes = fSel->GetChangeCount();
  ASSERT_EQ(Delete(list), kSuccess);
  EXPECT_GT(fSel->GetChangeCount(), changes);
  EXPECT_FALSE(fSel->SelectionExists());
  // Deleting the text frame takes its columns and story along, and deleting the group takes its
  // child.
  for (UID u : {text, group, inner, cols, story}) EXPECT_FALSE(fDB->IsValidUID(u)) << u.Get();
  EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(fDB));

  ASSERT_TRUE(OzUndo());
  for (UID u : {text, group, inner, cols, story}) EXPECT_TRUE(fDB->IsValidUID(u)) << u.Get();
  // The text frame was made first, so undo must put it back at index 0 and not at the end of its
  // parent's children.
  EXPECT_EQ(Get<IHierarchy>(fDB, SpreadLayer())->GetChildIndex(text), 0);
  ASSERT_TRUE(OzRedo());
  EXPECT_FALSE(fDB->IsValidUID(story));

  // A selection whose items an undo takes away holds nothing more.
  ASSERT_TRUE(OzUndo());
  layout->SelectPageItems(UIDList(fDB, group), Selection::kReplace);
  // The first undo brought the deleted items back, and selecting the group added no undo step.
  // This one therefore takes back the grouping, and the selected group ceases to exist.
  ASSERT_TRUE(OzUndo());  // the grouping
  EXPECT_FALSE(fSel->SelectionExists());
}

}  // namespace
