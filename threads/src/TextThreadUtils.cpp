// The thread helpers (TextThreadUtils.h).
#include "threads/TextThreadUtils.h"

#include <algorithm>
#include <set>

#include "ThreadCommon.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/IItemLockData.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISpread.h"
#include "indesign/Utils.h"
#include "threads/IStrandexSuite.h"
#include "threads/ITextThreadList.h"
#include "threads/ITextThreadManager.h"

namespace {

// Finds the text thread behind an item, frame, frame list or story, walks groups and master items
// in search of threads, and changes bindings through commands. Look-ups follow one chain: page
// item to multi-column frame, to frame list, to the thread link kept on that list. The changing
// functions at the end only fill in and process commands, so undo stays with the host. Frame lists
// bound on master spreads also get their story locked, which the Apply functions do together with
// the binding. Unbinding is the same call with an invalid thread.
bool Valid(const UIDRef& r) { return r.GetDataBase() && r.GetUID().IsValid(); }

bool IsGroup(const UIDRef& item) { return IPageItemTypeUtils::IsGroup(item.GetDataBase(), item.GetUID()); }

// A group's members, last first.
std::vector<UID> MembersLastFirst(const UIDRef& group) {
  // An item without a hierarchy yields an empty list, so walks over groups simply find nothing in
  // it.
  InterfacePtr<IHierarchy> h(group, IHierarchy::kDefaultIID);
  if (!h) return {};
  std::vector<UID> kids = h->GetChildren();
  std::reverse(kids.begin(), kids.end());
  return kids;
}

UID OwnerPage(IDataBase* db, UID item) {
  Utils<ILayoutUtils> layout;
  return layout ? layout->GetOwnerPageUID(UIDRef(db, item)) : kInvalidUID;
}

// Story locks are held by the text model, not by the frame list, so the lock functions go through
// here.
UID StoryOf(const UIDRef& frameList) {
  InterfacePtr<IFrameList> list(frameList, IFrameList::kDefaultIID);
  return list ? list->GetTextModelUID() : kInvalidUID;
}

}  // namespace

// ---- Look-ups

UID TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(IDataBase* db, UID item) {
  if (!db || !item.IsValid()) return kInvalidUID;
  // A graphic frame names its text content, and that is tried first. Only when it names none is
  // the item tested for being the multi-column frame itself.
  InterfacePtr<IGraphicFrameData> frame(db, item, IGraphicFrameData::kDefaultIID);
  UID content = frame ? frame->GetTextContentUID() : kInvalidUID;
  if (content.IsValid()) return content;
  // The item may be the frame column itself.
  InterfacePtr<IMultiColumnTextFrame> self(db, item, IMultiColumnTextFrame::kDefaultIID);
  return self ? item : kInvalidUID;
}

UID TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(const UIDRef& item) {
  return GetMultiColumnFrameUIDFromSplineItem(item.GetDataBase(), item.GetUID());
}

IMultiColumnTextFrame* TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(IDataBase* db, UID item) {
  // Hands out a new reference, or null when the item holds no text frame; callers keep it in an
  // InterfacePtr.
  UID mc = GetMultiColumnFrameUIDFromSplineItem(db, item);
  return mc.IsValid() ? static_cast<IMultiColumnTextFrame*>(db->Instantiate(mc, IMultiColumnTextFrame::kDefaultIID))
                      : nullptr;
}

IMultiColumnTextFrame* TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(const UIDRef& item) {
  return QueryMultiColumnTextFrameFromSplineItem(item.GetDataBase(), item.GetUID());
}

UIDRef TextThreadUtils::GetFrameListFromSplineItem(const UIDRef& item) {
  InterfacePtr<IMultiColumnTextFrame> mc(QueryMultiColumnTextFrameFromSplineItem(item));
  UID list = mc ? mc->GetFrameListUID() : kInvalidUID;
  // A frame may name a list that no longer answers as a frame list; its UID is dropped here. The
  // result still carries the database, so callers must test the UID, not just the database.
  if (list.IsValid() && !Get<IFrameList>(item.GetDataBase(), list)) list = kInvalidUID;
  return UIDRef(item.GetDataBase(), list);
}

UID TextThreadUtils::GetTextFrameThreadLinkBossUID(const IMultiColumnTextFrame* frame) {
  return frame ? frame->GetFrameListUID() : kInvalidUID;
}

ITextThreadUID* TextThreadUtils::QueryTextThreadLink(const IMultiColumnTextFrame* frame) {
  return QueryTextThreadLink(::GetDataBase(frame), GetTextFrameThreadLinkBossUID(frame));
}

ITextThreadUID* TextThreadUtils::QueryTextThreadLink(const IFrameList* frameList) {
  // The link is an interface on the frame list's own object, so no other object has to be looked
  // up.
  return frameList ? static_cast<ITextThreadUID*>(frameList->QueryInterface(ITextThreadUID::kDefaultIID)) : nullptr;
}

ITextThreadUID* TextThreadUtils::QueryTextThreadLink(IDataBase* db, UID linkBoss) {
  return db && linkBoss.IsValid() ? static_cast<ITextThreadUID*>(db->Instantiate(linkBoss, ITextThreadUID::kDefaultIID))
                                  : nullptr;
}

UID TextThreadUtils::GetTextThreadUIDFromFrameList(const UIDRef& frameList) {
  InterfacePtr<ITextThreadUID> link(QueryTextThreadLink(frameList.GetDataBase(), frameList.GetUID()));
  // Invalid covers two cases: the object has no thread link, or it has one that is bound to
  // nothing.
  return link ? link->GetUID() : kInvalidUID;
}

UID TextThreadUtils::GetTextThreadUIDFromTextModel(const ITextModel* story) {
  return story ? GetTextThreadUIDFromFrameList(UIDRef(::GetDataBase(story), story->GetFrameListUID())) : kInvalidUID;
}

bool16 TextThreadUtils::IsThreadOrphaned(const IFrameList* frameList) {
  InterfacePtr<IBoolData> orphaned(frameList, IID_ITHREADORPHANED);
  // A frame list without the flag counts as not orphaned.
  return orphaned ? orphaned->GetBool() : bool16(false);
}

bool16 TextThreadUtils::IsThreadOrphaned(const ITextModel* story) {
  if (!story) return false;
  InterfacePtr<IFrameList> list(::GetDataBase(story), story->GetFrameListUID(), IFrameList::kDefaultIID);
  return IsThreadOrphaned(list);
}

bool16 TextThreadUtils::IsItemOnMasterSpread(const IPMUnknown* item) { return IsItemOnMasterSpread(GetUIDRef(item)); }

bool16 TextThreadUtils::IsItemOnMasterSpread(const UIDRef& item) {
  IDataBase* db = item.GetDataBase();
  if (!Valid(item)) return false;
  // An item is on a master when the spread that holds it carries the IMasterSpread interface.
  InterfacePtr<IMasterSpread> master(db, LayoutUtils::GetSpreadUID(db, item.GetUID()), IMasterSpread::kDefaultIID);
  return master != nullptr;
}

bool16 TextThreadUtils::IsFrameListOnMasterSpread(const IFrameList* frameList) {
  // The first frame decides for the whole list; a list without frames is not on a master.
  if (!frameList || frameList->GetFrameCount() < 1) return false;
  return IsItemOnMasterSpread(UIDRef(::GetDataBase(frameList), frameList->GetNthFrameUID(0)));
}

bool16 TextThreadUtils::IsFrameListOnSinglePage(const IFrameList* frameList) {
  // No list, and likewise a list without frames, counts as being on a single page. Callers that
  // need a frame must check the count themselves.
  if (!frameList) return true;
  IDataBase* db = ::GetDataBase(frameList);
  bool recorded = false;
  UID page;
  // The first frame met fixes the page (none: the pasteboard); any other frame elsewhere
  // breaks it, whichever comes first.
  for (int32 i = frameList->GetFrameCount() - 1; i >= 0; i--) {
    // With frames on page 1, page 1 and the pasteboard, the walk starts at the last one and
    // records no page; the next frame's page 1 differs, so the answer is false. Frames that are
    // all on the pasteboard give true.
    UID p = OwnerPage(db, frameList->GetNthFrameUID(i));
    if (!recorded) {
      page = p;
      recorded = true;
    } else if (p != page) {
      return false;
    }
  }
  return true;
}

// Requires a story with at least one frame, no text beyond its final return, and all frames on one
// page of a master spread.
bool16 TextThreadUtils::CanApplyTextThreadUID(const ITextModel* story) {
  if (!story) return false;
  IDataBase* db = ::GetDataBase(story);
  InterfacePtr<IFrameList> list(db, story->GetFrameListUID(), IFrameList::kDefaultIID);
  if (!list || list->GetFrameCount() < 1) return false;
  if (story->GetPrimaryStoryThreadSpan() >= 2) return false;  // more than the final return
  if (!IsFrameListOnSinglePage(list)) return false;
  // Frames that all lie on the pasteboard pass the single-page test above, so the page itself
  // still has to be checked.
  UID page = OwnerPage(db, list->GetNthFrameUID(0));
  return page.IsValid() && IsItemOnMasterSpread(UIDRef(db, page));
}

bool16 TextThreadUtils::FrameListHasFocusInFrontLayout(const UIDRef& frameList) {
  Utils<ISelectionUtils> selection;
  InterfacePtr<IPMUnknown> active(selection ? selection->QueryActiveSelection() : nullptr);
  InterfacePtr<IStrandexSuite> suite(active, IStrandexSuite::kDefaultIID);
  // Having the text focus is not enough by itself: the selection must also belong to the front
  // document, which the database comparison at the end decides.
  if (!suite || !suite->IsTextFocusInFrameList(frameList)) return false;
  // A selection in another document's window is no focus in the front layout.
  Utils<ILayoutUIUtils> layout;
  IDocument* front = layout ? layout->GetFrontDocument() : nullptr;
  InterfacePtr<ISelectionManager> manager(active, ISelectionManager::kDefaultIID);
  return front && manager && manager->GetDataBase() == ::GetDataBase(front);
}

bool16 TextThreadUtils::MasterPageContainsAutoThreadItem(const UIDRef& page, UID thread) {
  IDataBase* db = page.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryTextThreadManager(db));
  if (!manager) return false;
  std::set<UID> visited;  // masters applied in a circle end the walk
  // The given page is tested first, then the master page applied to it, then that page's own
  // master, and so on. For a document page based on A, which is based on B, the order is the page,
  // A, B. A page met a second time fails the insert and ends the loop.
  for (UID current = page.GetUID(); current.IsValid() && visited.insert(current).second;) {
    if (manager->PageContainsAutoThreadItem(current, thread)) return true;
    InterfacePtr<IMasterPage> mp(db, current, IMasterPage::kDefaultIID);
    if (!mp || !mp->GetMasterSpreadUID().IsValid()) return false;
    InterfacePtr<ISpread> master(db, mp->GetMasterSpreadUID(), ISpread::kDefaultIID);
    // The UID must name a spread that really is a master; otherwise the walk would go on into
    // ordinary pages.
    if (!master || !Get<IMasterSpread>(db, mp->GetMasterSpreadUID())) return false;
    // The master page index picks the page of the master spread that applies to this page, such as
    // the left or the right one.
    current = master->GetNthPageUID(mp->GetMasterPageIndex());
  }
  return false;
}

bool16 TextThreadUtils::IsFrameListStoryLocked(const UIDRef& frameList) {
  InterfacePtr<IItemLockData> lock(frameList.GetDataBase(), StoryOf(frameList), IItemLockData::kDefaultIID);
  // A missing story or lock interface counts as unlocked.
  return lock ? lock->GetLock(IItemLockData::kStoryLock) : bool16(false);
}

UID TextThreadUtils::FindItemTextThreadUID(const UIDRef& item, bool16 followOverrides) {
  IDataBase* db = item.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryTextThreadManager(db));
  if (!manager) return kInvalidUID;
  std::set<UID> visited;
  // Goes from the item to the item that controls it until one has a thread. Say a document frame
  // without a binding overrides a master frame bound to T: with followOverrides the result is T,
  // without it the walk stops at the document frame with an invalid UID.
  for (UID current = item.GetUID(); current.IsValid() && visited.insert(current).second;) {
    UID thread = manager->GetTextThreadUID(UIDRef(db, current));
    if (thread.IsValid()) return thread;
    // Without followOverrides only items on master spreads may pass the question on, so overrides
    // between masters are still followed.
    if (!followOverrides && !IsItemOnMasterSpread(UIDRef(db, current))) return kInvalidUID;
    InterfacePtr<IControllingPageItem> ctl(db, current, IControllingPageItem::kDefaultIID);
    if (!ctl) return kInvalidUID;
    current = ctl->GetControllingUID();
  }
  return kInvalidUID;
}

// ---- Item walks

bool16 TextThreadUtils::GatherAutoThreadItemsInItem(const UIDRef& item, UID thread, K2Vector<UID>* items) {
  if (!Valid(item)) return false;
  if (IsGroup(item)) {
    // The loop does not stop at the first match, because every matching member has to reach items.
    bool16 any = false;
    for (UID member : MembersLastFirst(item))
      if (GatherAutoThreadItemsInItem(UIDRef(item.GetDataBase(), member), thread, items)) any = true;
    return any;
  }
  // Only the item's own binding counts here. Unlike AppendTextThreadUIDsInItem, an override that
  // merely has a bound master item is not gathered.
  UID bound = GetTextThreadUIDFromFrameList(GetFrameListFromSplineItem(item));
  // An unbound item never matches, and an invalid thread accepts any bound one.
  if (!bound.IsValid() || (thread.IsValid() && bound != thread)) return false;
  if (items) items->push_back(item.GetUID());
  return true;
}

void TextThreadUtils::AppendTextThreadUIDsInItem(K2Vector<UID>& threads, const UIDRef& item) {
  if (!Valid(item)) return;
  if (IsGroup(item)) {
    for (UID member : MembersLastFirst(item)) AppendTextThreadUIDsInItem(threads, UIDRef(item.GetDataBase(), member));
    return;
  }
  // An override not yet bound counts with its master's thread, so that it can join it.
  UID thread = FindItemTextThreadUID(item, true);
  // Each thread is kept once, in the order first met, including those the caller had in the list
  // beforehand.
  if (thread.IsValid() && std::find(threads.begin(), threads.end(), thread) == threads.end()) threads.push_back(thread);
}

UIDRef TextThreadUtils::FindAutoThreadFrameListInItem(const UIDRef& item, UID thread) {
  // An invalid thread must be refused here: FindItemTextThreadUID gives an invalid UID for unbound
  // items, so the comparison at the end would take them for a match.
  if (!Valid(item) || !thread.IsValid()) return UIDRef();
  if (IsGroup(item)) {
    for (UID member : MembersLastFirst(item)) {
      UIDRef found = FindAutoThreadFrameListInItem(UIDRef(item.GetDataBase(), member), thread);
      if (Valid(found)) return found;
    }
    return UIDRef();
  }
  UIDRef list = GetFrameListFromSplineItem(item);
  // Overrides are followed, so the list returned may not be bound itself yet; its master item's
  // thread is enough.
  return list.GetUID().IsValid() && FindItemTextThreadUID(item, true) == thread ? list : UIDRef();
}

// ---- Changes

ErrorCode TextThreadUtils::ProcessSetTextThreadUIDCmd(const UIDRef& frameList, UID thread, int16 clearOrphan) {
  // An invalid thread is allowed and unbinds the list; an invalid frame list is a failure.
  if (!Valid(frameList)) return kFailure;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexSetTextThreadUIDCmdBoss));
  if (!cmd) return kFailure;
  cmd->SetItemList(UIDList(frameList));
  // These two lines rely on RegisterThreadCommands giving the command both data interfaces; taking
  // one out of that registration would break them.
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(frameList.GetDataBase(), thread);
  // Nonzero clears the orphaned flag along with the binding; 0 leaves the flag as it is and does
  // not set it.
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(clearOrphan);
  return CmdUtils::ProcessCommand(cmd);
}

ErrorCode TextThreadUtils::SetFrameListTextThreadUID(const UIDRef& frameList, UID thread, int16 clearOrphan) {
  return ProcessSetTextThreadUIDCmd(frameList, thread, clearOrphan);
}

ErrorCode TextThreadUtils::SetItemTextThreadUID(const UIDRef& item, UID thread, int16 clearOrphan) {
  // An item without a frame list gives an invalid reference, which the command helper turns into a
  // failure.
  return ProcessSetTextThreadUIDCmd(GetFrameListFromSplineItem(item), thread, clearOrphan);
}

ErrorCode TextThreadUtils::ProcessSetThreadOrphanCmd(const UIDRef& frameList, int16 orphaned) {
  if (!Valid(frameList)) return kFailure;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexSetThreadOrphanCmdBoss));
  if (!cmd) return kFailure;
  cmd->SetItemList(UIDList(frameList));
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(orphaned);
  return CmdUtils::ProcessCommand(cmd);
}

ErrorCode TextThreadUtils::SetThreadOrphanStatus(const ITextModel* story, int16 orphaned) {
  if (!story) return kFailure;
  // The flag belongs to the story's frame list, so the story is only the way to reach it.
  return ProcessSetThreadOrphanCmd(UIDRef(::GetDataBase(story), story->GetFrameListUID()), orphaned);
}

ErrorCode TextThreadUtils::SetFrameListStoryLock(const UIDRef& frameList, bool lock) {
  UID story = StoryOf(frameList);
  if (!story.IsValid()) return kFailure;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetStoryLockCmdBoss));
  if (!cmd) return kFailure;
  // The item is the story, while the other helpers here pass the frame list.
  cmd->SetItemList(UIDList(frameList.GetDataBase(), story));
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(lock);
  return CmdUtils::ProcessCommand(cmd);
}

ErrorCode TextThreadUtils::ApplyTextThreadUIDToFrameList(const UIDRef& frameList, UID thread) {
  ErrorCode err = ProcessSetTextThreadUIDCmd(frameList, thread, 0);
  if (err != kSuccess) return err;
  InterfacePtr<IFrameList> list(frameList, IFrameList::kDefaultIID);
  // On a master the lock follows the binding: a valid thread locks the story, an invalid one
  // unlocks it. Lists on document pages keep the lock state they have.
  if (IsFrameListOnMasterSpread(list)) err = SetFrameListStoryLock(frameList, thread.IsValid());
  return err;
}

ErrorCode TextThreadUtils::ApplyTextThreadUIDToSplineItem(const UIDRef& item, UID thread) {
  return ApplyTextThreadUIDToFrameList(GetFrameListFromSplineItem(item), thread);
}

ErrorCode TextThreadUtils::ApplyTextThreadUIDToMasterStory(const ITextModel* story, UID thread) {
  if (!story) return kFailure;
  IDataBase* db = ::GetDataBase(story);
  InterfacePtr<ITextThreadManager> manager(QueryTextThreadManager(db));
  UIDRef own(db, story->GetFrameListUID());
  InterfacePtr<IFrameList> list(own, IFrameList::kDefaultIID);
  if (!manager || !list) return kFailure;
  // The page of the first frame stands for the story; a story that starts on the pasteboard is
  // refused.
  UID page = OwnerPage(db, list->GetNthFrameUID(0));
  if (!page.IsValid()) return kFailure;

  PMString name("A672i");
  // Groups up to four commands into one sequence. Every return below must first pass its error to
  // SetState.
  CmdUtils::SequenceContext seq(&name);
  ErrorCode err = kSuccess;
  // The thread keeps one frame list per master page: the one it had gives it up.
  UID found = manager->FindAutoThreadFrameListUIDOnPage(page, thread);
  // Say list 20 holds the thread on this page and the story has list 30: 20 is unbound and
  // unlocked here, then 30 is bound and locked below. An invalid thread finds no list, so only the
  // story's own list is changed.
  if (found.IsValid()) {
    err = ProcessSetTextThreadUIDCmd(UIDRef(db, found), kInvalidUID, 0);
    if (err == kSuccess) err = SetFrameListStoryLock(UIDRef(db, found), false);
    if (err != kSuccess) {
      seq.SetState(err);
      return err;
    }
  }
  // If the list found was the story's own, it has just been unbound and stays so: applying the
  // same thread again takes it off.
  if (found != own.GetUID()) {
    err = ProcessSetTextThreadUIDCmd(own, thread, 0);
    // Locked while it belongs to a thread; binding to no thread leaves it free.
    if (err == kSuccess) err = SetFrameListStoryLock(own, thread.IsValid());
  }
  seq.SetState(err);
  return err;
}

ErrorCode TextThreadUtils::CreateTextThread(UIDRef* thread, const PMString& name, const UIDRef& workspace,
                                            int16 makeDefault) {
  // Cleared before anything can fail, so the caller never keeps an old reference after an error.
  if (thread) *thread = UIDRef();
  UIDRef ws = workspace;
  // Without a valid workspace the thread goes to the front document, which need not be the one the
  // caller is working on.
  if (!Valid(ws)) {
    Utils<ILayoutUIUtils> ui;
    IDocument* front = ui ? ui->GetFrontDocument() : nullptr;
    if (!front) return kFailure;
    ws = front->GetDocWorkSpace();
  }
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexNewTextThreadCmdBoss));
  if (!cmd) return kFailure;
  cmd->SetItemList(UIDList(ws));
  InterfacePtr<ITextThreadData>(cmd, ITextThreadData::kDefaultIID)->Set(name);
  // With makeDefault the command also deletes the thread that was the default until now, so UIDs
  // of the old default must not be kept across this call.
  InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(makeDefault);
  ErrorCode err = CmdUtils::ProcessCommand(cmd);
  // The command starts with the workspace as its item and replaces it with the new thread, so the
  // item list has to be read after processing.
  if (err == kSuccess && thread) *thread = cmd->GetItemList()->GetRef(0);
  return err;
}

ErrorCode TextThreadUtils::AddFrameListToTextThread(UID thread, const UIDRef& frameList, const UIDRef& page,
                                                    UID defaultFrameList, UID otherPage, UID* joined) {
  if (joined) *joined = kInvalidUID;
  IDataBase* db = page.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryTextThreadManager(db));
  InterfacePtr<IFrameList> frames(frameList, IFrameList::kDefaultIID);
  if (!manager || !frames || frameList.GetDataBase() != db || !thread.IsValid()) return kFailure;

  // Master pages are only bound, never linked. If the page already has an item of the thread, the
  // new list is left alone and the call still succeeds.
  if (IsItemOnMasterSpread(page)) {
    if (manager->PageContainsAutoThreadItem(page.GetUID(), thread)) return kSuccess;
    return ProcessSetTextThreadUIDCmd(frameList, thread, 0);
  }

  InterfacePtr<ITextThreadList> list(strandex::DocWorkspace(db), ITextThreadList::kDefaultIID);
  UID target;
  // For the default thread, the caller's frame list takes precedence over anything found on the
  // page. Otherwise the page is searched first and otherPage second.
  if (list && thread == list->GetDefaultTextThreadUID() && defaultFrameList.IsValid()) {
    target = defaultFrameList;
  } else {
    target = manager->FindAutoThreadFrameListUIDOnPage(page.GetUID(), thread);
    if (!target.IsValid() && otherPage.IsValid()) target = manager->FindAutoThreadFrameListUIDOnPage(otherPage, thread);
  }
  // With nothing to join, this list becomes the thread's own, and being bound again ends its
  // orphaned state.
  if (!target.IsValid()) return ProcessSetTextThreadUIDCmd(frameList, thread, 1);
  if (target == frameList.GetUID()) return kSuccess;

  InterfacePtr<IFrameList> targetFrames(db, target, IFrameList::kDefaultIID);
  Utils<ITextUtils> text;
  if (!targetFrames || !text) return kFailure;
  UIDList links(db);
  // Linking starts from the last frame of the target, so that the new frames follow its text.
  links.Append(text->GetFramePageItem(UIDRef(db, targetFrames->GetNthFrameUID(targetFrames->GetFrameCount() - 1))).GetUID());
  ErrorCode err = kSuccess;
  // One pass per frame it had: a link that leaves the frame where it was cannot loop.
  for (int32 pass = 0, passes = frames->GetFrameCount(); pass < passes && frames->GetFrameCount() > 0; pass++) {
    // Index 0 is right on each pass, because a frame that has been linked is no longer in this
    // list.
    links.Append(text->GetFramePageItem(UIDRef(db, frames->GetNthFrameUID(0))).GetUID());
    InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
    if (!link) {
      err = kFailure;
      break;
    }
    link->SetItemList(links);
    err = CmdUtils::ProcessCommand(link);
    if (err != kSuccess) break;
    links.Remove(0);
  }
  // A link that left frames behind has not put the list into the thread.
  if (err == kSuccess && frames->GetFrameCount() > 0) err = kFailure;
  // Set even when linking failed, so it names the list that was to be joined and the return code
  // tells the outcome. It stays invalid when the list was only bound or was already the target.
  if (joined) *joined = target;
  return err;
}
