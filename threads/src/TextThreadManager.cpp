// The document's thread manager: page-level thread queries and the set of threads whose
// overflow waits for pages (kept while the document is open, never saved).
#include <algorithm>
#include <vector>

#include "StrandexInternal.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "indesign/Utils.h"
#include "threads/ITextThreadList.h"
#include "threads/ITextThreadManager.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

namespace {

// Answers which items, frame lists and threads meet on a page, and remembers which threads are
// marked recompose-pending. Page questions share one path: ItemsOnPage lists the page's items
// through its spread, and TextThreadUtils looks into each of them, groups included. The link to a
// thread is kept on the frame list, so questions about an item or a frame first find that list.
// Though const, GetDefaultAutoTextThreadUID can run the command that creates a thread, and
// RecomposeAllFrames runs a recompose command. The manager is added to the document boss and works
// on that document's database.
class TextThreadManager : public CPMUnknown<ITextThreadManager> {
 public:
  using CPMUnknown::CPMUnknown;

  // An invalid thread gathers the items bound to any thread. The output list is emptied first, so
  // it loses earlier content even when nothing matches.
  void GatherAutoThreadItemsOnPage(const UID& page, UIDList* items, const UID& thread) const override {
    if (!items) return;
    IDataBase* db = GetDataBaseOfBoss();
    *items = UIDList(db);
    K2Vector<UID> found;
    UIDList onPage = ItemsOnPage(page);
    for (UID item : onPage.UIDs()) TextThreadUtils::GatherAutoThreadItemsInItem(UIDRef(db, item), thread, &found);

    // The frames of one frame list go together, in frame order, where the first of them is.
    Utils<ITextUtils> text;
    // Say A is frame 2 of list X, B belongs to list Y and C is frame 0 of list X, found in the
    // order A, B, C. A is appended, C is inserted before it because 0 < 2, and B follows at the
    // next turn: C, A, B.
    for (size_t i = 0; i < found.size(); i++) {
      UID element = found[i];
      if (!element.IsValid()) continue;
      // Entries already placed are blanked instead of erased, so i and j keep their meaning and no
      // item is placed twice.
      found[i] = kInvalidUID;
      int32 n = items->Length();
      items->Append(element);
      // An inline item, or any item when the text utilities are missing, is appended alone and
      // pulls no other frames to it.
      if (!text || IPageItemTypeUtils::IsInline(db, element)) continue;
      UIDRef list = TextThreadUtils::GetFrameListFromSplineItem(UIDRef(db, element));
      // Runs parallel to the part of items that starts at n: order[m] is the frame index of
      // items[n + m]. Both inserts below must use the same offset or the two drift apart.
      std::vector<int32> order{FrameIndex(text, db, element)};
      for (size_t j = i + 1; j < found.size(); j++) {
        UID other = found[j];
        if (!other.IsValid() || TextThreadUtils::GetFrameListFromSplineItem(UIDRef(db, other)) != list) continue;
        int32 index = FrameIndex(text, db, other);
        auto k = std::find_if(order.begin(), order.end(), [&](int32 o) { return o > index; });
        items->Insert(other, n + int32(k - order.begin()));
        order.insert(k, index);
        found[j] = kInvalidUID;
      }
    }
  }

  // Passing no output list turns the gathering into a plain test, and the first item that matches
  // ends the loop. An invalid thread asks whether the page has an item of any thread.
  bool16 PageContainsAutoThreadItem(const UID& page, const UID& thread) const override {
    IDataBase* db = GetDataBaseOfBoss();
    UIDList onPage = ItemsOnPage(page);
    for (int32 i = onPage.Length() - 1; i >= 0; i--)
      if (TextThreadUtils::GatherAutoThreadItemsInItem(UIDRef(db, onPage[i]), thread, nullptr)) return true;
    return false;
  }

  UID FindAutoThreadFrameListUIDOnPage(const UID& page, const UID& thread) const override {
    // The gathering treats an invalid thread as "any thread", which here would return some
    // unrelated frame list.
    if (!thread.IsValid()) return kInvalidUID;
    IDataBase* db = GetDataBaseOfBoss();
    UIDList onPage = ItemsOnPage(page);
    for (UID item : onPage.UIDs()) {
      K2Vector<UID> found;
      TextThreadUtils::GatherAutoThreadItemsInItem(UIDRef(db, item), thread, &found);
      for (UID f : found) {
        UIDRef list = TextThreadUtils::GetFrameListFromSplineItem(UIDRef(db, f));
        InterfacePtr<IFrameList> frames(list, IFrameList::kDefaultIID);
        // Orphaned lists are passed over even though they still carry the thread; the first other
        // list in page order wins.
        if (frames && !TextThreadUtils::IsThreadOrphaned(frames)) return list.GetUID();
      }
    }
    return kInvalidUID;
  }

  // Accepts the text frame itself or the page item that holds it. The link sits on the frame list,
  // so the frame list's UID is the answer.
  UID FindBossContainingItemTextThreadLink(const UIDRef& item) const override {
    InterfacePtr<IMultiColumnTextFrame> frame(item, IMultiColumnTextFrame::kDefaultIID);
    if (!frame) frame.reset(TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(item));
    return frame ? frame->GetFrameListUID() : kInvalidUID;
  }

  UID FindFrameListTextThreadLinkBossUID(const UID& frameList) const override { return frameList; }

  // True for an item whose text frame has a frame list, whether or not that list is bound to a
  // thread yet.
  bool16 ItemIsThreadable(const UIDRef& item) const override {
    return FindBossContainingItemTextThreadLink(item).IsValid();
  }

  UID GetTextThreadUID(const UIDRef& item) const override {
    UID link = FindBossContainingItemTextThreadLink(item);
    return link.IsValid() ? TextThreadUtils::GetTextThreadUIDFromFrameList(UIDRef(item.GetDataBase(), link))
                          : kInvalidUID;
  }

  UID GetTextThreadUID(const IMultiColumnTextFrame* frame) const override {
    InterfacePtr<ITextThreadUID> link(TextThreadUtils::QueryTextThreadLink(frame));
    return link ? link->GetUID() : kInvalidUID;
  }

  UID GetTextThreadUID(const IFrameList* frameList) const override {
    InterfacePtr<ITextThreadUID> link(TextThreadUtils::QueryTextThreadLink(frameList));
    return link ? link->GetUID() : kInvalidUID;
  }

  UID GetDefaultAutoTextThreadUID() const override {
    UIDRef ws = DocWorkspace(GetDataBaseOfBoss());
    InterfacePtr<ITextThreadList> list(ws, ITextThreadList::kDefaultIID);
    if (!list) return kInvalidUID;
    // When there is no default yet, the code below creates one through a command, so this look-up
    // can change the document. The 1 passed to CreateTextThread makes the new thread the default,
    // so the next call returns here.
    if (list->GetDefaultTextThreadUID().IsValid()) return list->GetDefaultTextThreadUID();
    PMString name("A672DefThrd");
    name.Translate();
    UIDRef thread;
    if (TextThreadUtils::CreateTextThread(&thread, name, ws, 1) != kSuccess) return kInvalidUID;
    return thread.GetUID();
  }

  void RecomposeAllFrames(const IFrameList* frameList) const override {
    // An empty frame list has no last frame to recompose through.
    if (!frameList || frameList->GetFrameCount() < 1) return;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeCmdBoss));
    if (!cmd) return;
    cmd->SetUndoability(ICommand::Undoability(0));
    InterfacePtr<IUIDData> through(cmd, IUIDData::kDefaultIID);
    if (!through) return;
    // The last frame stands for the whole list: with 3 frames, frame 2 is passed.
    through->Set(::GetDataBase(frameList), frameList->GetNthFrameUID(frameList->GetFrameCount() - 1));
    CmdUtils::ProcessCommand(cmd);
  }

  bool16 IsOrphaned(const UIDRef& item) const override {
    InterfacePtr<IMultiColumnTextFrame> frame(TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(item));
    return IsOrphaned(frame.get());
  }

  // The flag is kept on the frame list, so all frames of one list give the same answer. No frame
  // or no flag counts as not orphaned.
  bool16 IsOrphaned(const IMultiColumnTextFrame* frame) const override {
    if (!frame) return false;
    InterfacePtr<IBoolData> orphaned(::GetDataBase(frame), frame->GetFrameListUID(), IID_ITHREADORPHANED);
    return orphaned ? orphaned->GetBool() : bool16(false);
  }

  void SetRecomposePending(const UID& thread, int16 pending) override {
    // This is a set, not a counter: marking a thread twice adds it once, and a single call with 0
    // clears it. The two cases exclude each other, so the iterator is not used after push_back.
    auto at = std::find(fPending.begin(), fPending.end(), thread);
    if (pending && at == fPending.end()) fPending.push_back(thread);
    if (!pending && at != fPending.end()) fPending.erase(at);
  }

  bool16 IsRecomposePending(const UID& thread) const override {
    return std::find(fPending.begin(), fPending.end(), thread) != fPending.end();
  }

  // Adds to what the caller already has in threads and skips those present, so several pages can
  // be collected into one list. Only the page's UID is used; the database is the manager's own.
  void AppendTextThreadUIDsOnPage(K2Vector<UID>& threads, const UIDRef& page) const override {
    UIDList onPage = ItemsOnPage(page.GetUID());
    for (int32 i = onPage.Length() - 1; i >= 0; i--)
      TextThreadUtils::AppendTextThreadUIDsInItem(threads, UIDRef(onPage.GetDataBase(), onPage[i]));
  }

 private:
  // The items on the page, from its spread: neither the page nor pasteboard items.
  UIDList ItemsOnPage(UID page) const {
    IDataBase* db = GetDataBaseOfBoss();
    UIDList items(db);
    InterfacePtr<IHierarchy> h(db, page, IHierarchy::kDefaultIID);
    // The page's parent in the hierarchy is taken as its spread. If either is missing the list
    // stays empty, and callers answer as for a page without items.
    InterfacePtr<ISpread> spread(db, h ? h->GetParentUID() : kInvalidUID, ISpread::kDefaultIID);
    if (spread) K2GetItemsOnPage(spread, spread->GetPageIndex(page), &items);
    return items;
  }
  // The caller must have checked text, which is used here without a test.
  static int32 FrameIndex(const Utils<ITextUtils>& text, IDataBase* db, UID item) {
    return text->GetFrameIndex(UIDRef(db, TextThreadUtils::GetMultiColumnFrameUIDFromSplineItem(db, item)));
  }

  std::vector<UID> fPending;  // the recompose-pending threads
};

}  // namespace

void RegisterThreadManager(PluginID owner) {
  K2ObjectModel::RegisterAddIn(
      kDocBoss, {K2Impl<TextThreadManager>(ITextThreadManager::kDefaultIID, kStrandexTextThreadManagerImpl)}, owner);
}

}  // namespace strandex

// The manager sits on the document's root object, so it is reached from the database alone.
// Callers hold the result in an InterfacePtr, which releases it.
ITextThreadManager* QueryTextThreadManager(IDataBase* db) {
  if (!db) return nullptr;
  return static_cast<ITextThreadManager*>(db->Instantiate(db->GetRootUID(), ITextThreadManager::kDefaultIID));
}
