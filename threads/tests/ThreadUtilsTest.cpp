// The thread helpers and the document's thread manager: frames behind page items, thread
// items on pages in reading order, masters and overrides, master stories, the default
// thread, joining frame lists to a thread, and the recompose-pending set.
#include <functional>

#include "ThreadTestSupport.h"
#include "indesign/IItemLockData.h"
#include "indesign/ISelectionManager.h"
#include "oztest/Frames.h"

namespace {

using namespace thrtest;

// The manager comes from the document's database. The InterfacePtr takes over the reference that
// the Query call returns, so callers have nothing to release.
InterfacePtr<ITextThreadManager> Manager(IDataBase* db) { return InterfacePtr<ITextThreadManager>(QueryTextThreadManager(db)); }

// Passing kInvalidUID as the thread asks for the items of every thread. The order the manager
// appends them in is kept, so tests can compare the whole vector and check order and content at
// once.
std::vector<UID> Gathered(IDataBase* db, UID page, UID thread) {
  UIDList items;
  Manager(db)->GatherAutoThreadItemsOnPage(page, &items, thread);
  return items.UIDs();
}

// Naming the item's present parent as the target changes only its place among its siblings, and
// index -1 puts it in front. The helper returns void, so a failed ASSERT_EQ leaves this helper but
// not the test that called it.
void MoveToFront(IDataBase* db, UID item) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
  cmd->SetItemList(UIDList(db, item));
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, Get<IHierarchy>(db, item)->GetParentUID());
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(-1);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
}

TEST_F(ThreadHost, AFrameWithoutTextHasNoThread) {
  IDataBase* db = NewDoc();
  // The last argument, false, makes a frame without text content. The lookups below must then
  // answer "none" through their return values instead of failing.
  UID graphic = NewFrame(db, Page(db, 0), 0, kInvalidUID, false);
  UIDRef item(db, graphic);
  auto manager = Manager(db);
  EXPECT_EQ(TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(item), kInvalidUID);
  EXPECT_EQ(InterfacePtr<IMultiColumnTextFrame>(TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(item)), nullptr);
  EXPECT_EQ(TextThreadUtils::GetFrameListFromSplineItem(item).GetUID(), kInvalidUID);
  EXPECT_EQ(manager->FindBossContainingItemTextThreadLink(item), kInvalidUID);
  EXPECT_FALSE(manager->ItemIsThreadable(item));
  EXPECT_EQ(manager->GetTextThreadUID(item), kInvalidUID);
  EXPECT_FALSE(manager->IsOrphaned(item));
  EXPECT_EQ(TextThreadUtils::FindItemTextThreadUID(item, true), kInvalidUID);
  // The getters answer kInvalidUID for such a frame, but the setter has nowhere to store a thread
  // and must report failure.
  EXPECT_EQ(TextThreadUtils::SetItemTextThreadUID(item, UID(5), 0), kFailure);

  UID text = NewFrame(db, Page(db, 0), 1);
  EXPECT_TRUE(manager->ItemIsThreadable(UIDRef(db, text)));
  // A text frame's thread link sits on its frame list, not on the page item. Frames of one list
  // therefore share a binding, which is why tests bind through the first frame only.
  EXPECT_EQ(manager->FindBossContainingItemTextThreadLink(UIDRef(db, text)), ListOf(db, text).GetUID());
  // No object with UID 77 was made here, yet it comes straight back: a frame list's UID is already
  // the UID of the link's holder.
  EXPECT_EQ(manager->FindFrameListTextThreadLinkBossUID(UID(77)), UID(77));
}

TEST_F(ThreadHost, ThreadItemsOfAPageComeInReadingOrder) {
  IDataBase* db = NewDoc();
  UID page = Page(db, 0);
  UID t = NewThread(db, "T"), u = NewThread(db, "U");
  UID f1 = NewFrame(db, page, 0);
  // f2 joins the frame list of f1, so binding f1 to t below binds f2 as well.
  UID f2 = NewFrame(db, page, 1, ListOf(db, f1).GetUID());
  UID x = NewFrame(db, page, 2);
  NewFrame(db, page, -1, ListOf(db, f1).GetUID());  // on the pasteboard
  NewFrame(db, page, 3);                            // bound to nothing
  Bind(db, f1, t);
  Bind(db, x, u);
  // This makes stacking order disagree with position. A gatherer that followed the spread's
  // children would return f2, x, f1, so the expected f1, f2, x shows that position decides.
  MoveToFront(db, f1);  // spread order: f2, x, ..., f1
  // The pasteboard frame is left out although its frame list is bound to t, and the unbound frame
  // is left out although it is on the page.
  EXPECT_EQ(Gathered(db, page, kInvalidUID), (std::vector<UID>{f1, f2, x}));
  EXPECT_EQ(Gathered(db, page, u), (std::vector<UID>{x}));
  EXPECT_EQ(Gathered(db, page, t), (std::vector<UID>{f1, f2}));
  auto manager = Manager(db);
  EXPECT_TRUE(manager->PageContainsAutoThreadItem(page, t));
  EXPECT_FALSE(manager->PageContainsAutoThreadItem(page, UID(999)));
  K2Vector<UID> threads;
  manager->AppendTextThreadUIDsOnPage(threads, UIDRef(db, page));
  // The walk starts at the front item. f1 gives t, x gives u, and f2 is of t again, which is not
  // added twice.
  EXPECT_EQ(threads, (K2Vector<UID>{t, u}));  // last item first: f1, then x

  // The first frame list of the thread that is no orphan.
  UID y = NewFrame(db, page, 4);
  Bind(db, y, u);
  // With x orphaned, u still has two frame lists on the page. The lookup must pass over x, which
  // comes first in position, and answer the list of y.
  Orphan(db, x);
  EXPECT_EQ(manager->FindAutoThreadFrameListUIDOnPage(page, u), ListOf(db, y).GetUID());
  // Here kInvalidUID is not a wildcard as it is when gathering: no thread means no frame list.
  EXPECT_EQ(manager->FindAutoThreadFrameListUIDOnPage(page, kInvalidUID), kInvalidUID);
  manager->GatherAutoThreadItemsOnPage(page, nullptr, t);  // nowhere to put them: nothing
}

// The frames sit at positions 0, 1 and 2 as a, x, b. Once a and b are grouped, the group is placed
// as a whole, so b comes before x even though x lies between them.
TEST_F(ThreadHost, AGroupsFramesGoTogetherBeforeTheItemBetweenThem) {
  IDataBase* db = NewDoc();
  UID page = Page(db, 0);
  UID t = NewThread(db, "T"), u = NewThread(db, "U");
  UID a = NewFrame(db, page, 0);
  UID x = NewFrame(db, page, 1);
  UID b = NewFrame(db, page, 2, ListOf(db, a).GetUID());
  Bind(db, a, t);
  Bind(db, x, u);
  MoveToFront(db, x);
  UID g = oztest::Group(db, a, b);
  ASSERT_NE(g, kInvalidUID);
  EXPECT_EQ(Gathered(db, page, kInvalidUID), (std::vector<UID>{a, b, x}));
  EXPECT_EQ(TextThreadUtils::FindAutoThreadFrameListInItem(UIDRef(db, g), t), ListOf(db, a));
  // x is on the page but outside the group, so the search inside the group finds nothing. "Not
  // found" is a reference without a database.
  EXPECT_FALSE(TextThreadUtils::FindAutoThreadFrameListInItem(UIDRef(db, g), u).GetDataBase());
}

// The chain is page 1, based on masterB, based on masterA, and only masterA holds a frame of the
// thread. Finding it takes two steps up.
TEST_F(ThreadHost, MastersUpTheChainAndOverridesAnswerTheirMastersThread) {
  IDataBase* db = NewDoc(2);
  UID t = NewThread(db, "T");
  UID masterA = Master(db, 0);
  UID inA = NewFrame(db, MasterPage(db, 0, 0), 0);
  Bind(db, inA, t);
  UID masterB = NewMaster(db);
  ApplyMaster(db, MasterPage(db, 1, 0), masterA);
  UID page = Page(db, 1);
  ApplyMaster(db, page, masterB);
  EXPECT_FALSE(Manager(db)->PageContainsAutoThreadItem(page, t));
  EXPECT_TRUE(TextThreadUtils::MasterPageContainsAutoThreadItem(UIDRef(db, page), t));
  EXPECT_FALSE(TextThreadUtils::MasterPageContainsAutoThreadItem(UIDRef(db, page), UID(999)));
  // A master is never based on itself: the host refuses it, and masters a damaged file
  // applies in a circle end the walk.
  InterfacePtr<ICommand> circle(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
  circle->SetItemList(UIDList(db, MasterPage(db, 0, 0)));
  InterfacePtr<IApplyMasterCmdData>(circle, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(masterB);
  EXPECT_EQ(CmdUtils::ProcessCommand(circle), kFailure);
  // The refused command leaves the global error code set. It is cleared so that the commands
  // further down can run.
  ErrorUtils::PMClearGlobalErrorCode();
  // Writing the master data directly goes round the command's refusal and makes the circle A, B,
  // A. The search for UID 999 matches nothing, so it returns only if the walk notices a master it
  // has already visited.
  Get<IMasterPage>(db, MasterPage(db, 0, 0))->SetMasterPageData(masterB, 0);
  EXPECT_FALSE(TextThreadUtils::MasterPageContainsAutoThreadItem(UIDRef(db, page), UID(999)));
  EXPECT_TRUE(TextThreadUtils::MasterPageContainsAutoThreadItem(UIDRef(db, page), t));
  // The circle is opened again before the override below, so that the rest of the test works on an
  // ordinary master chain.
  Get<IMasterPage>(db, MasterPage(db, 0, 0))->SetMasterPageData(kInvalidUID, 0);

  // The lock has to be set before the override is made, because the test then checks that the new
  // item's story received a copy of it.
  ASSERT_EQ(TextThreadUtils::SetFrameListStoryLock(ListOf(db, inA), true), kSuccess);
  InterfacePtr<ICommand> ov(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
  ov->SetItemList(UIDList(db, inA));
  InterfacePtr<IUIDData>(ov, IUIDData::kDefaultIID)->Set(db, Page(db, 0));
  ASSERT_EQ(CmdUtils::ProcessCommand(ov), kSuccess);
  UIDRef o = ov->GetItemList()->GetRef(0);
  EXPECT_EQ(Manager(db)->GetTextThreadUID(o), kInvalidUID);  // a fresh frame list of its own
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, o.GetUID())));  // its story's lock copied
  // With true the search goes on from the override to its master item and finds t. With false it
  // stops at the item's own frame list, which is unbound.
  EXPECT_EQ(TextThreadUtils::FindItemTextThreadUID(o, true), t);
  EXPECT_EQ(TextThreadUtils::FindItemTextThreadUID(o, false), kInvalidUID);
  EXPECT_TRUE(TextThreadUtils::IsItemOnMasterSpread(UIDRef(db, inA)));
  EXPECT_FALSE(TextThreadUtils::IsItemOnMasterSpread(o));
}

TEST_F(ThreadHost, OnlyAnEmptyStoryOnOneMasterPageTakesAThread) {
  IDataBase* db = NewDoc();
  UID mp = MasterPage(db, 0, 0);
  UID empty = NewFrame(db, mp, 0);
  UID withText = NewFrame(db, mp, 1);
  StoryOf(db, withText)->Insert(0, u"x");
  // The two frames below share one frame list but stand on different pages of this master, so
  // their story covers both pages.
  UID twoPages = NewMaster(db, 2);
  UID left = NewFrame(db, Get<ISpread>(db, twoPages)->GetNthPageUID(0), 0);
  NewFrame(db, Get<ISpread>(db, twoPages)->GetNthPageUID(1), 0, ListOf(db, left).GetUID());
  UID onPage = NewFrame(db, Page(db, 0), 0);
  struct Case {
    const char* what;
    UID frame;
    bool can;
  } cases[] = {{"empty master frame", empty, true},
               {"master frame with text", withText, false},
               {"story on two master pages", left, false},
               {"frame on a document page", onPage, false}};
  for (auto& c : cases) EXPECT_EQ(bool(TextThreadUtils::CanApplyTextThreadUID(StoryOf(db, c.frame))), c.can) << c.what;

  // Applying takes the binding from the thread's other frame list on the master page, in
  // one undo step; applying again takes it back.
  UID t = NewThread(db, "T");
  UID other = NewFrame(db, mp, 2);
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToSplineItem(UIDRef(db, other), t), kSuccess);
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, other)));
  // The history is emptied so that the count below covers the next apply alone. That apply binds
  // and locks one list and unbinds and unlocks the other, and all of it must be a single step.
  OzClearUndoHistory();
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToMasterStory(StoryOf(db, empty), t), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "A672i");
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromTextModel(StoryOf(db, empty)), t);
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, empty)));
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, other)), kInvalidUID);
  EXPECT_FALSE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, other)));
  // Applying the thread a story already has works as a toggle: it removes the binding and the
  // lock, and still reports success.
  ASSERT_EQ(TextThreadUtils::ApplyTextThreadUIDToMasterStory(StoryOf(db, empty), t), kSuccess);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromTextModel(StoryOf(db, empty)), kInvalidUID);
  EXPECT_FALSE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, empty)));
  // Only the second apply is undone, so the lock from the first one is back.
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(TextThreadUtils::IsFrameListStoryLocked(ListOf(db, empty)));
  // Without a story the call fails and does not count as "nothing to do".
  EXPECT_EQ(TextThreadUtils::ApplyTextThreadUIDToMasterStory(nullptr, t), kFailure);
}

TEST_F(ThreadHost, AFrameListIsOnOnePageOnlyWhenEveryFrameIs) {
  IDataBase* db = NewDoc(2);
  UID p0 = Page(db, 0), p1 = Page(db, 1);
  struct Case {
    const char* what;
    std::vector<int32> pages;  // the page of each frame, -1 the pasteboard
    bool single;
  } cases[] = {{"one page", {0, 0}, true},
               {"two pages", {0, 1}, false},
               {"page, then pasteboard", {0, -1}, false},
               {"pasteboard, then page", {-1, 0}, false},
               {"all on the pasteboard", {-1, -1}, true}};
  // The frames of one case form one list: the first frame starts it and later ones join it. For
  // {0, -1} that is a frame on page 0 followed by a pasteboard frame in the same list.
  for (auto& c : cases) {
    UID first;
    for (int32 p : c.pages) {
      // A negative entry still needs a page to create the frame from, so p0 is passed and the
      // position -1 moves it to the pasteboard.
      UID f = NewFrame(db, p == 1 ? p1 : p0, p < 0 ? -1 : 0, first.IsValid() ? ListOf(db, first).GetUID() : kInvalidUID);
      if (!first.IsValid()) first = f;
    }
    EXPECT_EQ(bool(TextThreadUtils::IsFrameListOnSinglePage(Frames(db, first))), c.single) << c.what;
  }
  // No frame list means no frame that could be on a second page, so the answer is true.
  EXPECT_TRUE(TextThreadUtils::IsFrameListOnSinglePage(nullptr));

  // The orphaned flag through the story.
  UID f = NewFrame(db, p0, 2);
  ASSERT_EQ(TextThreadUtils::SetThreadOrphanStatus(StoryOf(db, f), 1), kSuccess);
  EXPECT_TRUE(TextThreadUtils::IsThreadOrphaned(StoryOf(db, f).get()));
  EXPECT_EQ(TextThreadUtils::SetThreadOrphanStatus(nullptr, 1), kFailure);
}

// The cases share one selection and run in order, each replacing the state the previous one left.
// The case that opens another document must stay last, because that document remains in front
// afterwards.
TEST_F(ThreadHost, TheTextFocusIsTheFrontViewsTextSelectionInTheFrameListsStory) {
  IDataBase* db = NewDoc(1);
  UID frame = NewFrame(db, Page(db, 0), 0), other = NewFrame(db, Page(db, 0), 2);
  UIDRef list = ListOf(db, frame);
  UIDRef story(db, Frames(db, frame)->GetTextModelUID()), otherStory(db, Frames(db, other)->GetTextModelUID());
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  ASSERT_TRUE(sel);
  InterfacePtr<ITextSelectionSuite> text(sel, ITextSelectionSuite::kDefaultIID);
  InterfacePtr<ILayoutSelectionSuite> layout(sel, ILayoutSelectionSuite::kDefaultIID);
  struct Case {
    const char* what;
    std::function<void()> select;
    bool focus;
  } cases[] = {
      {"nothing selected", [&] { sel->DeselectAll(); }, false},
      {"the caret in the story", [&] { text->SetTextSelection(story, RangeData(0, 0)); }, true},
      {"a range of another story", [&] { text->SetTextSelection(otherStory, RangeData(0, 0)); }, false},
      {"the frame as a page item", [&] { layout->SelectPageItems(UIDList(db, frame), Selection::kReplace); }, false},
      {"the story, another document in front",
       [&] {
         // The caret is set while this document is still in front. The new window then takes the
         // front, so the answer is false although a caret was placed in the right story.
         text->SetTextSelection(story, RangeData(0, 0));
         LayoutUIUtils::OpenLayoutWindow(NewDoc(1));
       },
       false},
  };
  for (const Case& c : cases) {
    // The selection is made here and not while the table is built. Otherwise the last entry would
    // decide the state for all of them.
    c.select();
    EXPECT_EQ(bool(TextThreadUtils::FrameListHasFocusInFrontLayout(list)), c.focus) << c.what;
  }
}

TEST_F(ThreadHost, TheDefaultThreadIsMadeOnFirstUse) {
  IDataBase* db = NewDoc();
  auto manager = Manager(db);
  UID def = manager->GetDefaultAutoTextThreadUID();
  ASSERT_TRUE(def.IsValid());
  EXPECT_EQ(List(db)->GetDefaultTextThreadUID(), def);
  // The default thread is kept apart from the numbered threads, so making it does not raise the
  // count, and the first thread created by name gets index 0.
  EXPECT_EQ(List(db)->GetTextThreadCount(), 0);
  EXPECT_EQ(Get<ITextThreadData>(db, def)->GetThreadName().GetUTF8(), "A672DefThrd");  // no table loaded
  // A second call must answer the stored thread instead of making another.
  EXPECT_EQ(manager->GetDefaultAutoTextThreadUID(), def);

  // Without a workspace the front document's is taken; without one, nothing is made.
  UIDRef made;
  ASSERT_EQ(TextThreadUtils::CreateTextThread(&made, PMString("Front"), UIDRef(), 0), kSuccess);
  EXPECT_EQ(List(db)->GetNthTextThreadUID(0), made.GetUID());
  // Closing the windows leaves no front document to take a workspace from, while the database
  // stays usable for the checks below.
  LayoutUIUtils::CloseLayoutWindows(db);
  EXPECT_EQ(TextThreadUtils::CreateTextThread(&made, PMString("None"), UIDRef(), 0), kFailure);
  // made still held the thread "Front" before the failing call, so this shows that a failure
  // resets the output.
  EXPECT_FALSE(made.GetUID().IsValid());
  OzCmdFailClass(kStrandexNewTextThreadCmdBoss);
  // Clearing the stored default forces the getter to create one again. With the creating command
  // set to fail, it must answer kInvalidUID.
  InterfacePtr<ITextThreadList>(Workspace(db), ITextThreadList::kDefaultIID)->SetDefaultTextThread(kInvalidUID);
  EXPECT_EQ(manager->GetDefaultAutoTextThreadUID(), kInvalidUID);
}

// Each test starts with two lists of two frames on one page: S (s1, s2, text "one") is bound to t,
// and F (f1, f2, text "two") is bound to nothing.
class JoinFrameLists : public ThreadHost {
 protected:
  void SetUp() override {
    ThreadHost::SetUp();
    db = NewDoc();
    page = Page(db, 0);
    t = NewThread(db, "T");
    s1 = NewFrame(db, page, 0);
    s2 = NewFrame(db, page, 1, ListOf(db, s1).GetUID());
    Bind(db, s1, t);
    StoryOf(db, s1)->Insert(0, u"one");
    f1 = NewFrame(db, page, 2);
    f2 = NewFrame(db, page, 3, ListOf(db, f1).GetUID());
    StoryOf(db, f1)->Insert(0, u"two");
    S = ListOf(db, s1);
    F = ListOf(db, f1);
  }
  // Joins a list to t as seen from the given page. `joined` receives the frame list that the
  // frames were linked into, or kInvalidUID when there was nothing to link.
  ErrorCode Join(const UIDRef& list, UID onPage, UID* joined) {
    return TextThreadUtils::AddFrameListToTextThread(t, list, UIDRef(db, onPage), kInvalidUID, kInvalidUID, joined);
  }
  IDataBase* db = nullptr;
  UID page, t, s1, s2, f1, f2;
  UIDRef S, F;
};

TEST_F(JoinFrameLists, FramesOfADocumentPageAreLinkedAfterTheThreadsFrames) {
  // Held from before the join, because afterwards f1 belongs to S and ListOf(db, f1) would no
  // longer lead to the emptied list.
  InterfacePtr<IFrameList> held(F, IFrameList::kDefaultIID);
  int32 before = OzCmdProcessedCount();
  UID joined;
  ASSERT_EQ(Join(F, page, &joined), kSuccess);
  EXPECT_EQ(OzCmdProcessedCount() - before, 2);  // one link a frame
  EXPECT_EQ(joined, S.GetUID());
  EXPECT_EQ(ItemsOf(S), (std::vector<UID>{s1, s2, f1, f2}));
  EXPECT_EQ(held->GetFrameCount(), 0);
  // Both stories keep their closing paragraph return, so the texts meet as separate paragraphs.
  EXPECT_EQ(StoryOf(db, s1)->GetText(0, StoryOf(db, s1)->TotalLength()), u"one\rtwo\r");
  // An emptied frame list has no frame to recompose through.
  Manager(db)->RecomposeAllFrames(held);
  EXPECT_TRUE(OzTakeRecomposeRequests().empty());
}

TEST_F(JoinFrameLists, AFailingLinkStopsWithItsErrorAndKeepsWhatWasLinked) {
  // The first link succeeds and the second fails: f1 has moved to S and f2 stays in F. The join
  // does not roll back what it already linked.
  OzCmdFailAfter(1);
  UID joined;
  EXPECT_EQ(Join(F, page, &joined), kFailure);
  OzCmdResetFailure();
  ErrorUtils::PMClearGlobalErrorCode();
  // The output names the target list even on failure, so a caller must look at the error code and
  // not only at this value.
  EXPECT_EQ(joined, S.GetUID());
  EXPECT_EQ(ItemsOf(S), (std::vector<UID>{s1, s2, f1}));
  EXPECT_EQ(ItemsOf(F), (std::vector<UID>{f2}));
}

// Turns each link command, as it starts, into one that links a spare frame after `into`:
// the link succeeds and the frame it was given stays where it was.
class LinkRedirector : public CObserver {
 public:
  using CObserver::CObserver;
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    auto* cmd = static_cast<ICommand*>(changedBy);
    // Only link commands at this one notification count. Other changes and other commands pass
    // through untouched.
    if (change.Get() != 4101 || !cmd || ::GetClass(cmd) != kLinkTextFramesCmdBoss) return;
    // Counted before the check for spares, so that link commands issued after the spares run out
    // would still show in the count.
    links++;
    if (spares.empty()) return;
    UIDList redirected(db);
    // The list keeps the link command's order: the frame to link after comes first, then the frame
    // to be linked.
    redirected.Append(into);
    redirected.Append(spares.back());
    spares.pop_back();
    cmd->SetItemList(redirected);
  }
  // The state is static because the object model creates the observer from its class ID, which
  // leaves the test no way to hand values to the instance.
  static inline IDataBase* db = nullptr;
  static inline UID into;
  static inline std::vector<UID> spares;
  static inline int32 links = 0;
};

// The join must not loop until the source list is empty, because here it never empties although
// each link command succeeds. The number of links has to be bounded by the frames the list had at
// the start.
TEST_F(JoinFrameLists, ALinkThatLeavesTheFrameInPlaceLinksOncePerFrame) {
  constexpr ClassID kRedirectorBoss{0xA67F1};
  constexpr ImplementationID kRedirectorImpl{0xA67F1};
  K2ObjectModel::RegisterImpl<LinkRedirector>(kRedirectorImpl, kStrandexPluginID);
  K2ObjectModel::RegisterClass(kRedirectorBoss, kInvalidClass, {{IObserver::kDefaultIID, kRedirectorImpl}},
                               kStrandexPluginID);
  LinkRedirector::db = db;
  LinkRedirector::into = NewFrame(db, page, 5);
  // There are three spares for a list of two frames, so a third link command would be redirected
  // too and would show in both counts below.
  LinkRedirector::spares = {NewFrame(db, page, 6), NewFrame(db, page, 7), NewFrame(db, page, 8)};
  LinkRedirector::links = 0;
  InterfacePtr<IObserver> redirector(CreateObject2<IObserver>(kRedirectorBoss));
  InterfacePtr<ISubject> root(db, db->GetRootUID(), ISubject::kDefaultIID);
  ASSERT_TRUE(redirector && root);
  root->AttachObserver(redirector, IID_ICOMMAND, IObserver::kDefaultIID);

  UID joined;
  // Frames left where they were: the list is not in the thread, and the join says so.
  EXPECT_EQ(Join(F, page, &joined), kFailure);
  // Detached before the checks, so that the observer sees only the commands of the join.
  root->DetachObserver(redirector, IID_ICOMMAND, IObserver::kDefaultIID);
  EXPECT_EQ(LinkRedirector::links, 2);  // as many as the list had frames, then it stops
  EXPECT_EQ(LinkRedirector::spares.size(), 1u);
  EXPECT_EQ(joined, S.GetUID());
  EXPECT_EQ(ItemsOf(S), (std::vector<UID>{s1, s2}));
  EXPECT_EQ(ItemsOf(F), (std::vector<UID>{f1, f2}));
}

TEST_F(JoinFrameLists, OnMastersAndWithNothingToJoinTheListIsBound) {
  UID joined;
  // Joining the thread's own list to itself succeeds without linking, and the output stays
  // kInvalidUID.
  ASSERT_EQ(Join(S, page, &joined), kSuccess);  // the thread's own list
  EXPECT_EQ(joined, kInvalidUID);
  UID mp = MasterPage(db, 0, 0);
  UID m1 = NewFrame(db, mp, 0), m2 = NewFrame(db, mp, 1);
  ASSERT_EQ(Join(ListOf(db, m1), mp, &joined), kSuccess);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, m1)), t);
  // The call succeeds but leaves m2 unbound: on a master page the thread keeps the one list it
  // has, and frames there are not linked together.
  ASSERT_EQ(Join(ListOf(db, m2), mp, &joined), kSuccess);  // the master page has one already
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, m2)), kInvalidUID);

  // A document page without the thread: bound, and no longer an orphan.
  UID lone = NewFrame(db, page, 5);
  // Orphaning s1 takes S out of consideration, so the page counts as having no list of the thread.
  // The lone list is then bound itself instead of being linked after s2.
  Orphan(db, s1);
  Orphan(db, lone);
  ASSERT_EQ(Join(ListOf(db, lone), page, &joined), kSuccess);
  EXPECT_EQ(TextThreadUtils::GetTextThreadUIDFromFrameList(ListOf(db, lone)), t);
  EXPECT_FALSE(Manager(db)->IsOrphaned(UIDRef(db, lone)));
}

TEST_F(JoinFrameLists, RecomposingAndThePendingSet) {
  auto manager = Manager(db);
  manager->SetRecomposePending(t, 1);
  // Pending is a set and not a counter: two settings are taken back by a single clear.
  manager->SetRecomposePending(t, 1);
  EXPECT_TRUE(manager->IsRecomposePending(t));
  manager->SetRecomposePending(t, 0);
  EXPECT_FALSE(manager->IsRecomposePending(t));
  EXPECT_FALSE(manager->IsRecomposePending(UID(999)));

  // Requests left from building the fixture are taken out first, so that only those of the next
  // call are counted.
  OzTakeRecomposeRequests();
  manager->RecomposeAllFrames(InterfacePtr<IFrameList>(S, IFrameList::kDefaultIID));
  auto requests = OzTakeRecomposeRequests();
  ASSERT_EQ(requests.size(), 1u);
  // One request through the last frame, s2, stands for the whole list. No separate request is made
  // for s1.
  EXPECT_EQ(requests[0].frame, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, s2));
  EXPECT_EQ(requests[0].frameList, S.GetUID());
  EXPECT_EQ(requests[0].undoability, 0);
}

}  // namespace
