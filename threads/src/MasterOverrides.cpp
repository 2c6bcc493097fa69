// Master overrides: threaded master frames overridden onto document pages and linked into one
// story per thread around the host's apply-master, and bindings kept right after copies, text
// links and story locks (DocThreadObserver.h).
#include <algorithm>
#include <utility>

#include "DocThreadObserver.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/IScrapItem.h"
#include "indesign/ISpread.h"
#include "indesign/Utils.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

namespace {

// Brings threaded master frames onto the document pages that use them. Before the host applies a
// master, PreApplyMaster takes overrides the user changed out of the flow. Afterwards
// PostApplyMaster replaces the flow frames still on each page with overrides of the master's
// frames, linked so that the text moves along, and then overrides the master frames that are still
// missing. Both steps find their frames with GatherMasterItemsInTextThread, so they agree on which
// master supplies a thread. The last three methods each answer a single copy, text link or story
// lock command.
bool Valid(const UIDRef& r) { return r.GetDataBase() && r.GetUID().IsValid(); }

// The master page a page uses; the null UIDRef when it has none.
UIDRef MasterPageOf(const UIDRef& page) {
  IDataBase* db = page.GetDataBase();
  InterfacePtr<IMasterPage> mp(page, IMasterPage::kDefaultIID);
  if (!mp || !mp->GetMasterSpreadUID().IsValid()) return UIDRef();
  InterfacePtr<ISpread> spread(db, mp->GetMasterSpreadUID(), ISpread::kDefaultIID);
  if (!spread || !Get<IMasterSpread>(db, mp->GetMasterSpreadUID())) return UIDRef();
  // The index picks the matching page of the master spread: index 1 takes its second page. An
  // index that yields no page ends as the null UIDRef, which callers treat as the end of the
  // master chain.
  UID uid = spread->GetNthPageUID(mp->GetMasterPageIndex());
  return uid.IsValid() ? UIDRef(db, uid) : UIDRef();
}

// The item's multi-column frame UID (the link command's lists hold page items).
UID StoryOfItem(const UIDRef& item) {
  // The result is the UID of the text model, which callers open as ITextModel; kInvalidUID for an
  // item without a text frame.
  InterfacePtr<IMultiColumnTextFrame> mc(TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(item));
  return mc ? mc->GetTextModelUID() : kInvalidUID;
}

}  // namespace

// ---- Queries

void DocThreadObserver::GatherAllMasterTextThreadUIDs(K2Vector<UID>& threads, const UIDRef& page,
                                                      const ITextThreadManager* manager) const {
  threads.clear();
  if (!manager) return;
  std::vector<UID> seen;
  // A master page can itself use a master, so the walk runs from the page's own master upwards and
  // nearer masters add their threads first. The page itself contributes nothing.
  for (UIDRef m = MasterPageOf(page); Valid(m); m = MasterPageOf(m)) {
    if (std::find(seen.begin(), seen.end(), m.GetUID()) != seen.end()) break;  // masters in a circle
    seen.push_back(m.GetUID());
    manager->AppendTextThreadUIDsOnPage(threads, m);
  }
}

void DocThreadObserver::GatherMasterItemsInTextThread(UIDList& items, const UIDRef& page, UID thread,
                                                      const ITextThreadManager* manager) const {
  // Reset before the early returns, so a page without a master leaves the caller an empty list and
  // not the items of an earlier call.
  items = UIDList(page.GetDataBase());
  UIDRef master = MasterPageOf(page);
  if (!Valid(master) || !manager) return;
  std::vector<UID> seen{page.GetUID()};
  // Down the chain until a master holds items of the thread; each item overridden on the way
  // stands for its override there.
  std::vector<UIDRef> path;
  for (; Valid(master); master = MasterPageOf(master)) {
    if (std::find(seen.begin(), seen.end(), master.GetUID()) != seen.end()) return;
    seen.push_back(master.GetUID());
    manager->GatherAutoThreadItemsOnPage(master.GetUID(), &items, thread);
    if (!items.IsEmpty()) break;
    path.push_back(master);
  }
  IDataBase* db = page.GetDataBase();
  // Goes back from the master nearest the items to the page's own, because each override list
  // knows only the items of the level above it. Say the page uses A, A uses B, B uses C, and C
  // holds f: B's list turns f into its override g, then A's list turns g into h. The page must
  // override h; in the other order A would be asked for f and find nothing.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    InterfacePtr<IMasterOverrideList> overrides(*it, IMasterOverrideList::kDefaultIID);
    for (int32 i = 0; overrides && i < items.Length(); i++) {
      int32 k = overrides->FindMasterItem(items[i]);
      if (k < 0) continue;
      UIDList replaced(db);
      // Rebuilds the list with one slot exchanged. The order has to survive, since
      // ReplaceExtantAutoFlowItemsOnPages links the overrides in it.
      for (int32 j = 0; j < items.Length(); j++) replaced.Append(j == i ? overrides->GetNthOverrideItemUID(k) : items[j]);
      items = replaced;
    }
  }
}

bool16 DocThreadObserver::MasterItemInOverrideList(UID masterItem, const UIDRef& page) {
  InterfacePtr<IMasterOverrideList> overrides(page, IMasterOverrideList::kDefaultIID);
  return overrides && overrides->FindMasterItem(masterItem) >= 0;
}

void DocThreadObserver::ConvertToTopmostGroupItem(UIDRef* item) {
  if (!item || !Valid(*item)) return;
  IDataBase* db = item->GetDataBase();
  // Climbs to the root without stopping at the first group, and passes through parents that are no
  // groups. A frame in group G1 inside group G2 becomes G2; a frame in no group stays as it is.
  for (UID current = item->GetUID();;) {
    InterfacePtr<IHierarchy> h(db, current, IHierarchy::kDefaultIID);
    UID parent = h ? h->GetParentUID() : kInvalidUID;
    if (!parent.IsValid()) break;
    if (IPageItemTypeUtils::IsGroup(db, parent)) *item = UIDRef(db, parent);
    current = parent;
  }
}

bool16 DocThreadObserver::IsControlledSplineItemModified(const UIDRef& item) {
  InterfacePtr<IControllingPageItem> ctl(item, IControllingPageItem::kDefaultIID);
  return ctl && !ctl->GetLocalChanges().empty();
}

// ---- Around the apply-master

void DocThreadObserver::PreApplyMaster(const UIDList& pages) {
  // Has to run before the host applies the master. The orphaned flag set here is what makes
  // ReplaceExtantAutoFlowItemsOnPages pass over the frame afterwards instead of deleting it.
  IDataBase* db = pages.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (pages.IsEmpty() || !manager) return;
  for (UID page : pages.UIDs()) {
    if (TextThreadUtils::IsItemOnMasterSpread(UIDRef(db, page))) continue;
    InterfacePtr<IMasterOverrideList> overrides(db, page, IMasterOverrideList::kDefaultIID);
    for (int32 i = overrides ? overrides->GetOverrideCount() - 1 : -1; i >= 0; i--) {
      UIDRef item(db, overrides->GetNthOverrideItemUID(i));
      if (!manager->GetTextThreadUID(item).IsValid() || !IsControlledSplineItemModified(item)) continue;
      // Changed by the user: it keeps its text and binding but leaves the automatic flow.
      InterfacePtr<ITextModel> story(db, StoryOfItem(item), ITextModel::kDefaultIID);
      if (story) TextThreadUtils::SetThreadOrphanStatus(story, 1);
    }
  }
}

void DocThreadObserver::PostApplyMaster(const UIDList& pages) {
  // Replacement comes first so that existing text is linked into the new overrides. The second
  // call skips master items overridden by then and adds only the rest.
  ReplaceExtantAutoFlowItemsOnPages(pages);
  OverrideMasterAutoFlowItemsOnPages(pages, fCreatingDocument, kInvalidUID, kInvalidUID);
}

void DocThreadObserver::ReplaceExtantAutoFlowItemsOnPages(const UIDList& pages) {
  IDataBase* db = pages.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  Utils<IMasterSpreadUtils> masters;
  Utils<ITextUtils> text;
  if (pages.IsEmpty() || !manager || !masters || !text) return;
  std::vector<UID> recompose;
  {
    // Keeps the override, link and delete commands below from coming back through Update as
    // changes to repair.
    BusyScope busy(this);
    for (UID page : pages.UIDs()) {
      UIDRef pageRef(db, page);
      if (TextThreadUtils::IsItemOnMasterSpread(pageRef)) continue;
      UIDList items(db);
      manager->GatherAutoThreadItemsOnPage(page, &items, kInvalidUID);
      UIDList doomed(db);
      // A run is a stretch of neighbouring items with the same thread: previous is its thread and
      // previousList the frame list that opened it. Both start invalid, so the first threaded item
      // opens a run.
      UID previous, previousList;
      // A story with text stays, out of the flow: the old frames it would go with are no
      // frames of its own.
      auto keptAsOrphan = [db](const UIDRef& item) {
        InterfacePtr<ITextModel> story(db, StoryOfItem(item), ITextModel::kDefaultIID);
        // A story always keeps its closing paragraph return, so length 1 means empty and length 2
        // means one typed character. An unreadable story also answers false, and its frames are
        // deleted.
        if (!story || story->TotalLength() <= 1) return false;
        TextThreadUtils::SetThreadOrphanStatus(story, 1);
        return true;
      };
      for (UID uid : items.UIDs()) {
        UIDRef item(db, uid);
        if (manager->IsOrphaned(item)) continue;
        UID thread = manager->GetTextThreadUID(item);
        UID list = TextThreadUtils::GetFrameListFromSplineItem(item).GetUID();
        // Take frames a and b of list L and c of list M, all of one thread. Frame a opens the run
        // and has its text linked on to the overrides; b fails both tests and is only marked for
        // deletion; c lands here and stays if its story has text.
        if (thread == previous && list != previousList) {
          // Another story of the run's thread: the run's text moves on without it, so its own
          // text would go with its frames.
          if (keptAsOrphan(item)) continue;
        } else if (thread != previous) {
          previousList = list;
          UIDList masterItems(db);
          GatherMasterItemsInTextThread(masterItems, pageRef, thread, manager);
          if (masterItems.IsEmpty()) {
            // An empty story goes with the old frames.
            if (keptAsOrphan(item)) {
              // Nothing was replaced, but the run counts as opened, so the next story of this
              // thread does not repeat the master look-up.
              previous = thread;
              continue;
            }
          } else {
            if (std::find(recompose.begin(), recompose.end(), list) == recompose.end()) recompose.push_back(list);
            UIDList links(db);
            // A sliding pair for the link command: the frame to link from, then the frame to link
            // to. With old frame o and overrides x1 and x2 the commands get (o, x1), then (x1,
            // x2). An item that yields no frame is skipped and the pair keeps its start.
            links.Append(uid);
            for (UID m : masterItems.UIDs()) {
              if (!m.IsValid()) continue;
              UIDRef made;
              masters->OverrideMasterPageItem(UIDRef(db, m), pageRef, &made, IMasterSpreadUtils::kOverrideOnce);
              if (!Valid(made)) {
                // No new override came back, so one already on the page is looked up and linked
                // instead. Without either, the master item is left out of the chain.
                InterfacePtr<IMasterOverrideList> overrides(pageRef, IMasterOverrideList::kDefaultIID);
                int32 k = overrides ? overrides->FindMasterItem(m) : -1;
                if (k < 0) continue;
                made = UIDRef(db, overrides->GetNthOverrideItemUID(k));
              }
              // The frame of the override goes right after the previous one.
              InterfacePtr<IMultiColumnTextFrame> mc(TextThreadUtils::QueryMultiColumnTextFrameFromSplineItem(made));
              if (!mc) continue;
              links.Append(text->GetFramePageItem(UIDRef(db, ::GetUID(mc.get()))).GetUID());
              InterfacePtr<ICommand> link(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
              if (link) {
                link->SetItemList(links);
                CmdUtils::ProcessCommand(link);
              }
              links.Remove(0);
            }
          }
        }
        // A frame in a group is deleted with its outermost group and everything in it. The
        // Contains test keeps two frames of one group from deleting it twice.
        UIDRef top = item;
        ConvertToTopmostGroupItem(&top);
        if (!doomed.Contains(top.GetUID())) doomed.Append(top.GetUID());
        previous = thread;
      }
      // Deletion waits until the page's items have all been visited: later items are still read by
      // UID, and the text needs its new frames linked before the old ones go.
      for (UID gone : doomed.UIDs()) {
        InterfacePtr<IScrapItem> scrap(db, gone, IScrapItem::kDefaultIID);
        InterfacePtr<ICommand> del(scrap ? scrap->GetDeleteCmd() : nullptr);
        if (del) CmdUtils::ProcessCommand(del);
      }
    }
  }
  // The busy scope has ended by now, so frames composed here are heard by Update again and an
  // overflow can queue page insertion.
  for (auto it = recompose.rbegin(); it != recompose.rend(); ++it)
    if (InterfacePtr<IFrameListComposer> composer{db, *it, IFrameListComposer::kDefaultIID})
      composer->RecomposeThruNthFrame(-1);
}

void DocThreadObserver::OverrideMasterAutoFlowItemsOnPages(const UIDList& pages, bool schedule,
                                                           const UID& defaultFrameList, const UID& page) {
  IDataBase* db = pages.GetDataBase();
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  Utils<IMasterSpreadUtils> masters;
  if (pages.IsEmpty() || !manager || !masters) return;
  for (UID target : pages.UIDs()) {
    UIDRef targetRef(db, target);
    if (TextThreadUtils::IsItemOnMasterSpread(targetRef)) continue;
    K2Vector<UID> threads;
    GatherAllMasterTextThreadUIDs(threads, targetRef, manager);
    std::vector<IOverrideMasterPageItemData::Entry> entries;
    // Walked backwards, so threads of masters farther up the chain are entered before those of the
    // page's own master.
    for (auto t = threads.rbegin(); t != threads.rend(); ++t) {
      UIDList items(db);
      GatherMasterItemsInTextThread(items, targetRef, *t, manager);
      for (UID m : items.UIDs()) {
        if (!m.IsValid()) continue;
        if (masters->IsMasterPageItemOverridden(UIDRef(db, m), targetRef) || MasterItemInOverrideList(m, targetRef))
          continue;
        UIDRef top(db, m);
        ConvertToTopmostGroupItem(&top);
        // Two threaded frames in one group both lead to that group, which is overridden as a whole
        // and so needs a single entry.
        if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.masterItem == top.GetUID(); }))
          continue;
        entries.push_back({top.GetUID(), target, kInvalidUID, PMPoint(0, 0)});
      }
    }
    if (entries.empty()) continue;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexOverrideMasterFrameCmdBoss));
    if (!cmd) continue;
    // Scheduled, it runs after the step that caused it and joins it.
    cmd->SetUndoability(schedule ? ICommand::kAutoUndo : ICommand::Undoability(0));
    cmd->SetItemList(UIDList(db, db->GetRootUID()));
    InterfacePtr<IOverrideMasterPageItemData>(cmd, IOverrideMasterPageItemData::kDefaultIID)->GetEntries() = entries;
    // The frame list and the page are only handed on to the command, not used here.
    // PostApplyMaster passes kInvalidUID for both.
    InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, defaultFrameList);
    InterfacePtr<IUIDData>(cmd, IID_ICONTINUEDPAGEUIDDATA)->Set(db, page);
    // A command the host would not schedule is done at once: the page still gets its frames.
    if (!schedule || CmdUtils::ScheduleCommand(cmd, 3) != kSuccess) CmdUtils::ProcessCommand(cmd);
  }
}

// ---- Bindings kept right

void DocThreadObserver::FixupThreadedItemsAfterCopy(ICommand* cmd) {
  InterfacePtr<ICopyCmdData> copied(cmd, ICopyCmdData::kDefaultIID);
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (!copied || !manager) return;
  const UIDList* made = cmd->GetItemList();
  const UIDList& originals = copied->GetItemList();
  IDataBase* db = made->GetDataBase();
  // The lists are paired by position: item i of the command's result is the copy of original i.
  // The shorter list sets the end. Copies without a frame list, or already bound to a thread, are
  // left alone.
  for (int32 i = 0; i < made->Length() && i < originals.Length(); i++) {
    UIDRef list = TextThreadUtils::GetFrameListFromSplineItem(UIDRef(db, (*made)[i]));
    if (!list.GetUID().IsValid() || TextThreadUtils::GetTextThreadUIDFromFrameList(list).IsValid()) continue;
    UID thread = manager->GetTextThreadUID(originals.GetRef(i));
    if (thread.IsValid()) TextThreadUtils::SetFrameListTextThreadUID(list, thread, 1);
  }
}

void DocThreadObserver::FixupThreadsForTextLinkChange(ICommand* cmd) {
  const UIDList* items = cmd->GetItemList();
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (!manager || items->Length() != 2) return;
  UIDRef from = items->GetRef(0), to = items->GetRef(1);
  // A source frame with a live binding settles the matter and keeps its thread. Only an unbound or
  // orphaned source takes over the thread of the frame it was linked to.
  if (manager->GetTextThreadUID(from).IsValid() && !manager->IsOrphaned(from)) return;
  UID thread = manager->GetTextThreadUID(to);
  // Taking the remembered thread also clears it, so it cannot bind a later, unrelated link.
  if (!thread.IsValid()) thread = std::exchange(fLinkedThread, kInvalidUID);  // its list went into the other
  if (!thread.IsValid()) return;
  // The frame list linked from now holds both frames.
  TextThreadUtils::SetFrameListTextThreadUID(TextThreadUtils::GetFrameListFromSplineItem(from), thread, 1);
}

void DocThreadObserver::AuditStoryLockCommand(ICommand* cmd) {
  InterfacePtr<IBoolData> lock(cmd, IBoolData::kDefaultIID);
  Utils<ITextUtils> text;
  // Only a command that locks is audited; unlocking passes unchanged.
  if (!lock || !lock->GetBool() || !text) return;
  const UIDList* stories = cmd->GetItemList();
  IDataBase* db = stories->GetDataBase();
  // The command has one flag for all its stories. The first story that may not be locked turns the
  // whole command into an unlock and ends the loop. This works because Update calls here before
  // the command runs.
  for (int32 i = stories->Length() - 1; i >= 0 && lock->GetBool(); i--) {
    InterfacePtr<ITextModel> story(stories->GetRef(i), ITextModel::kDefaultIID);
    InterfacePtr<IFrameList> frames(db, story ? story->GetFrameListUID() : kInvalidUID, IFrameList::kDefaultIID);
    if (!frames || frames->GetFrameCount() < 1) continue;
    // The first frame stands for the whole story; a story without frames has no say.
    UIDRef item = text->GetFramePageItem(UIDRef(db, frames->GetNthFrameUID(0)));
    bool threaded = TextThreadUtils::FindItemTextThreadUID(item, true).IsValid();
    bool onMaster = TextThreadUtils::IsItemOnMasterSpread(item);
    // A threaded master story may be locked; a threaded page story or an unthreaded master
    // story is unlocked instead.
    if ((onMaster && !threaded) || (!onMaster && threaded)) lock->Set(false);
  }
}

}  // namespace strandex
