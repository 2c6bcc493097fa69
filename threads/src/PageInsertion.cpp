// Automatic page insertion: a threaded story that overflows gets pages carrying its thread's
// master frames, page after page, until it fits or a page would get no frame of the thread.
#include <algorithm>

#include "DocThreadObserver.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ISpread.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/Utils.h"
#include "threads/ITextThreadList.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

namespace {

// The host's break locations that start the text on another page.
bool IsPageBreak(int32 location) { return location == 2 || location == 4 || location == 5; }

UID OwnerPage(IDataBase* db, UID frame) {
  Utils<ILayoutUtils> layout;
  return layout ? layout->GetOwnerPageUID(UIDRef(db, frame)) : kInvalidUID;
}

// Gives the text position where the last frame ends, or 0 for a list without frames, so a break
// lookup then starts at the beginning of the story.
int32 LastFrameEnd(IFrameList* list) {
  return list->GetFrameCount() > 0 ? FrameTextEnd(::GetDataBase(list), list->GetNthFrameUID(list->GetFrameCount() - 1))
                                   : 0;
}

}  // namespace

// For each frame list, InsertStoryPages adds the pages, then the pending recompose of its thread
// is set to 0, even when no page was added. With page insertion off, or without preferences or
// thread manager, the method returns earlier and leaves the pending state as it was. A UID that
// yields no frame list is skipped. Only the last page added for a list can be shown.
void DocThreadObserver::HandleAutoPageInsertion(const K2Vector<UID>& frameLists) {
  IDataBase* db = DataBase();
  InterfacePtr<IDocument> doc(QueryThisDocument());
  InterfacePtr<IAutoFlowPrefsData> prefs(doc ? doc->GetDocWorkSpace() : UIDRef(), IAutoFlowPrefsData::kDefaultIID);
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (!prefs || !manager) return;
  IAutoFlowPrefsData::AutoPageType mode = prefs->GetAutoPage();
  if (mode == IAutoFlowPrefsData::kAutoPageOff) return;
  for (UID uid : frameLists) {
    InterfacePtr<IFrameList> list(db, uid, IFrameList::kDefaultIID);
    if (!list) continue;
    UIDRef newPage;
    InsertStoryPages(list.get(), mode, &newPage);
    manager->SetRecomposePending(manager->GetTextThreadUID(list.get()), 0);
    // Where the user is typing, the front view goes to the new page with the text.
    if (newPage.GetUID().IsValid() && TextThreadUtils::FrameListHasFocusInFrontLayout(UIDRef(db, uid)))
      ShowPage(newPage);
  }
}

void DocThreadObserver::ShowPage(const UIDRef& page) const {
  Utils<ILayoutUIUtils> layout;
  K2LayoutView* view = layout ? layout->GetFrontLayoutView() : nullptr;
  InterfacePtr<IHierarchy> h(page, IHierarchy::kDefaultIID);
  InterfacePtr<ICommand> show(CmdUtils::CreateCommand(kShowSpreadCmdBoss));
  // View, hierarchy and command are all checked before the command is filled in, so without a
  // front layout view nothing is processed. The spread to show is the hierarchy parent of the
  // page.
  if (!view || !h || !show) return;
  IDataBase* db = page.GetDataBase();
  show->SetUndoability(ICommand::Undoability(0));
  show->SetItemList(UIDList(db, h->GetParentUID()));
  InterfacePtr<IUIDData>(show, IUIDData::kDefaultIID)->Set(page);
  InterfacePtr<ILayoutCmdData>(show, ILayoutCmdData::kDefaultIID)->Set(UIDRef(db, db->GetRootUID()), view);
  InterfacePtr<IBoolData>(show, IBoolData::kDefaultIID)->Set(false);
  CmdUtils::ProcessCommand(show);
}

// Returns the break location that applies where the text continues at this position, or 0 for
// none. A start break counts only when the position is the first character of its paragraph. For a
// paragraph starting at 100, position 100 can return its start break, while position 120 ignores
// it and looks at the end break of character 119.
int32 DocThreadObserver::GetTextBreakLocationAt(const InterfacePtr<ITextModel>& story, int32 position) const {
  InterfacePtr<IComposeScanner> scanner(story, IComposeScanner::kDefaultIID);
  if (!scanner) return 0;
  // The paragraph's start-break location where the text continues.
  InterfacePtr<ITextAttrBreakMode> start(static_cast<ITextAttrBreakMode*>(
      scanner->QueryAttributeAt(position, kTextAttrGotoNextXBoss, ITextAttrBreakMode::kDefaultIID, nullptr)));
  if (start && start->Get() != 0) {
    int32 para = 0, stop = 0;
    scanner->FindParagraph(position, &para, &stop);
    if (para == position) return start->Get();
  }
  // Else the end break of the character before it.
  if (position < 1) return 0;
  InterfacePtr<ITextAttrBreakMode> end(static_cast<ITextAttrBreakMode*>(
      scanner->QueryAttributeAt(position - 1, kTextAttrEndBreakBoss, ITextAttrBreakMode::kDefaultIID, nullptr)));
  return end ? end->Get() : 0;
}

// Tests only the break at the point where the last frame's text stops, not whether text is left
// over. InsertStoryPages uses the answer only after comparing the story length with that point.
bool16 DocThreadObserver::IsOversetDueToPageBreak(IFrameList* frameList, const InterfacePtr<ITextModel>& story) const {
  if (!frameList || !story) return false;
  return IsPageBreak(GetTextBreakLocationAt(story, LastFrameEnd(frameList)));
}

// Walks back from the last frame while the frames stay on its page, and returns true if none of
// them holds text. Text spans of 300 on page A, then 0 and 0 on page B, give true; 40 and 0 on
// page B give false. A list of one empty frame gives true, a list without frames false.
bool16 DocThreadObserver::IsLastFramePageEmpty(IFrameList* frameList) const {
  if (!frameList || frameList->GetFrameCount() < 1) return false;
  IDataBase* db = ::GetDataBase(frameList);
  int32 n = frameList->GetFrameCount();
  InterfacePtr<ITextFrameColumn> last(db, frameList->GetNthFrameUID(n - 1), ITextFrameColumn::kDefaultIID);
  if (!last || last->TextSpan() >= 1) return false;
  UID page = OwnerPage(db, frameList->GetNthFrameUID(n - 1));
  for (int32 i = n - 2; i >= 0; i--) {
    UID frame = frameList->GetNthFrameUID(i);
    // The page is compared before the text span, so text in a frame on an earlier page does not
    // make the last page count as filled.
    if (OwnerPage(db, frame) != page) return true;
    InterfacePtr<ITextFrameColumn> column(db, frame, ITextFrameColumn::kDefaultIID);
    if (column && column->TextSpan() >= 1) return false;
  }
  return true;
}

// Adds one page per pass and measures the last frame again at the start of the next, so it relies
// on the override step at the end of a pass to extend this frame list. Leaving the loop at any
// break keeps the pages added so far, and newPage then holds the latest of them. It is left
// untouched if no page was added.
void DocThreadObserver::InsertStoryPages(IFrameList* frameList, IAutoFlowPrefsData::AutoPageType mode,
                                         UIDRef* newPage) {
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  InterfacePtr<IDocument> doc(QueryThisDocument());
  IDataBase* db = DataBase();
  if (!frameList || !manager || !doc) return;
  InterfacePtr<IPageList> pageList(doc, IPageList::kDefaultIID);
  InterfacePtr<ISpreadList> spreadList(doc, ISpreadList::kDefaultIID);
  InterfacePtr<ISectionList> sections(doc, ISectionList::kDefaultIID);
  InterfacePtr<IPageSetupPrefs> setup(doc->GetDocWorkSpace(), IPageSetupPrefs::kDefaultIID);
  if (!pageList || !spreadList || !setup) return;
  UID thread = manager->GetTextThreadUID(frameList);
  UID listUID = ::GetUID(frameList);
  // Only the default thread continues in this frame list; a document without one makes none
  // here (asking the manager would).
  InterfacePtr<ITextThreadList> threads(doc->GetDocWorkSpace(), ITextThreadList::kDefaultIID);
  UID defaultThread = threads ? threads->GetDefaultTextThreadUID() : kInvalidUID;
  UID defaultList = thread.IsValid() && thread == defaultThread ? listUID : kInvalidUID;
  InterfacePtr<ITextModel> story(db, frameList->GetTextModelUID(), ITextModel::kDefaultIID);
  const int32 length = StoryLength(frameList);
  const bool16 pageBreak = IsOversetDueToPageBreak(frameList, story);
  int32 lastEnd = -1;  // the text end after the previous pass

  for (;;) {
    if (frameList->GetFrameCount() < 1) break;
    UID last = frameList->GetNthFrameUID(frameList->GetFrameCount() - 1);
    int32 end = FrameTextEnd(db, last);
    if (length <= end) break;  // it fits
    // A pass that added a page but moved no text on would add pages without end.
    if (end <= lastEnd) break;
    lastEnd = end;
    // If the last page took no text, another page with the same master is not tried, unless a page
    // break explains why the text went no further.
    if (!pageBreak && IsLastFramePageEmpty(frameList)) break;

    UID P = OwnerPage(db, last);
    InterfacePtr<IMasterPage> mp(db, P, IMasterPage::kDefaultIID);
    if (!mp || !mp->GetMasterSpreadUID().IsValid()) break;
    UID master = mp->GetMasterSpreadUID();
    int32 g = std::max<int32>(1, setup->GetPagesPerSpread());

    // B is the page to insert after: the last frame's own page by default, the document's last
    // page in document mode, or the last page of the section holding P. If the next section starts
    // at page index 6, B is the page at index 5; in the last section it is the document's last
    // page.
    UID B = P;
    if (mode == IAutoFlowPrefsData::kAutoPageDocument) {
      B = pageList->GetNthPageUID(pageList->GetPageCount() - 1);
    } else if (mode == IAutoFlowPrefsData::kAutoPageSection && sections) {
      int32 pIndex = pageList->GetPageIndex(P);
      int32 s = sections->GetSectionIndexOfPage(pIndex);
      int32 lastIndex = pageList->GetPageCount() - 1;
      if (s >= 0 && s + 1 < sections->GetSectionCount()) {
        int32 next = pageList->GetPageIndex(sections->GetNthSection(s + 1).startPage);
        if (next > 0) lastIndex = next - 1;
      }
      B = pageList->GetNthPageUID(lastIndex);
    }
    InterfacePtr<IHierarchy> bh(db, B, IHierarchy::kDefaultIID);
    UID S = bh ? bh->GetParentUID() : kInvalidUID;
    InterfacePtr<ISpread> spread(db, S, ISpread::kDefaultIID);
    if (!spread) break;
    int32 h = spread->GetNumPages();
    // Here a is the place the new page would take in its spread, used first to pick the master
    // page. With two pages per spread, a right-hand B gives 0 and any other B gives 1. With one
    // page per spread it stays 0.
    int32 a = 0;
    if (g == 2)
      a = sections && sections->IsRightHandPage(pageList->GetPageIndex(B)) ? 0 : 1;
    else if (g > 2) {
      // Right after B: on a wide spread B need not be its spread's last page (by story it is
      // wherever the last frame is). After a last page, a full spread sends it to the next.
      a = spread->GetPageIndex(B) + 1;
      if (a <= 0 || a > h) a = h;
      // With g at 4, B at index 1 of a three-page spread gives 2, while B at index 3 of a full
      // four-page spread gives 4, which becomes 0, the start of another spread.
      if (a == h && h >= g) a = 0;
    }

    InterfacePtr<ISpread> masterSpread(db, master, ISpread::kDefaultIID);
    if (!masterSpread || masterSpread->GetNumPages() < 1) break;
    // A master spread may have fewer pages than the place asks for: place 2 on a two-page master
    // takes its page at index 1.
    UID M = masterSpread->GetNthPageUID(std::min(a, masterSpread->GetNumPages() - 1));
    // Tested before any command runs, so a master page without a frame of this thread leaves no
    // stray page or spread behind.
    if (!TextThreadUtils::MasterPageContainsAutoThreadItem(UIDRef(db, M), thread)) {
      // No master frame to continue in: the story stays overset and stops flowing.
      TextThreadUtils::SetFrameListTextThreadUID(UIDRef(db, listUID), kInvalidUID, 1);
      break;
    }

    // Place 0 gets a new spread only after the document's last spread. Before that, the page goes
    // to the end of S with shuffle on. A place inside the spread also shuffles, while one at the
    // end of the last spread does not.
    bool lastSpread = spreadList->GetSpreadIndex(S) == spreadList->GetSpreadCount() - 1;
    bool shuffle = true;
    bool addedSpread = false;
    if (a != 0 && a != h) {
      shuffle = true;
    } else if (a == h || !lastSpread) {
      a = h;
      shuffle = !lastSpread;
    } else {
      InterfacePtr<ICommand> add(CmdUtils::CreateCommand(kNewSpreadCmdBoss));
      if (!add) break;
      add->SetUndoability(ICommand::Undoability(0));
      InterfacePtr<INewSpreadCmdData>(add, INewSpreadCmdData::kDefaultIID)
          ->Set(UIDRef(db, db->GetRootUID()), 1, spreadList->GetSpreadCount());
      if (CmdUtils::ProcessCommand(add) != kSuccess) break;
      // The page command below must go into the spread just made, so S is replaced and the place
      // starts again at 0.
      S = add->GetItemList()->First();
      a = 0;
      shuffle = false;
      addedSpread = true;
    }

    InterfacePtr<ICommand> addPage(CmdUtils::CreateCommand(kNewPageCmdBoss));
    if (!addPage) break;
    addPage->SetUndoability(ICommand::Undoability(0));
    InterfacePtr<IPageCmdData>(addPage, IPageCmdData::kDefaultIID)->Set(UIDRef(db, S), 1, a);
    InterfacePtr<IApplyMasterCmdData>(addPage, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(master);
    InterfacePtr<IBoolData>(addPage, IBoolData::kDefaultIID)->Set(shuffle);
    if (CmdUtils::ProcessCommand(addPage) != kSuccess) break;

    // Only a spread made in this pass is arranged, and only when spreads hold more than one page.
    // A failure here does not stop the pass, as the page already exists.
    if (addedSpread && g > 1) {
      InterfacePtr<ICommand> arrange(CmdUtils::CreateCommand(kArrangeSpreadCmdBoss));
      if (arrange) {
        arrange->SetUndoability(ICommand::Undoability(0));
        arrange->SetItemList(UIDList(db, S));
        InterfacePtr<IIntData>(arrange, IIntData::kDefaultIID)->Set(-1);
        CmdUtils::ProcessCommand(arrange);
      }
    }

    UIDList added = *addPage->GetItemList();
    // P is handed on as the page whose thread frames the new page continues. defaultList is valid
    // only when this list belongs to the default thread.
    OverrideMasterAutoFlowItemsOnPages(added, false, defaultList, P);
    if (newPage) *newPage = added.GetRef(0);
  }
}

}  // namespace strandex
