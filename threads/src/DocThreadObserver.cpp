// The document observer: attachment, counters and the dispatch of what it hears
// (DocThreadObserver.h).
#include "DocThreadObserver.h"

#include <algorithm>

#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

// Counts the document's running commands and turns the host's notifications into repairs and page
// insertion. Each before-notification raises the command depth and each after-notification lowers
// it; other changes go to a fix-up method, mostly only while the observer is not busy with
// commands of its own. A composed frame whose story runs past its last frame puts its frame list
// in fPending. RunPendingInsertion empties that queue at an after-notification, be it of the
// command that was running, of a later one or of the scheduled flow command.
bool gCreatingDoc = false;

namespace {

// The protocols the observer attaches for, in order.
constexpr PMIID kProtocols[] = {PMIID{570},
                                IID_ISPREADLIST,
                                IID_IMASTERSPREADLIST,
                                IID_IDOCUMENTCOMMANDS,
                                PMIID{11306},
                                IID_IFRAMELIST,
                                IID_IOVERRIDEMASTERPAGEITEMDATA};

constexpr ClassID kBeforeDo{4101}, kBeforeDo2{4109}, kAfterDo{4102}, kAfterDo2{4110};

bool IsMasterBatch(ClassID c) { return c == kMasterBatchCmdBoss || c == kMasterBatch2CmdBoss; }

}  // namespace

// Answers an end position, not a count of characters: a thread that starts at 0 and spans 120
// gives 120. A null list or a missing story gives 0, which CheckOverflow reads as no overflow.
int32 StoryLength(const IFrameList* frameList) {
  if (!frameList) return 0;
  // The frame list's own thread: table cells' texts after it are no text of the frames.
  InterfacePtr<IStoryThread> thread(frameList, IStoryThread::kDefaultIID);
  if (thread) return thread->GetTextStart() + thread->GetTextSpan();
  InterfacePtr<ITextModel> story(::GetDataBase(frameList), frameList->GetTextModelUID(), ITextModel::kDefaultIID);
  return story ? story->TotalLength() : 0;
}

// An unreadable frame gives 0, so a story with text then counts as running past it.
int32 FrameTextEnd(IDataBase* db, UID frame) {
  InterfacePtr<ITextFrameColumn> column(db, frame, ITextFrameColumn::kDefaultIID);
  return column ? column->TextStart() + column->TextSpan() : 0;
}

// The observer sits on the document's own boss, so the document is one interface query away. The
// reference is counted: hold it in an InterfacePtr.
IDocument* DocThreadObserver::QueryThisDocument() const {
  return static_cast<IDocument*>(QueryInterface(IDocument::kDefaultIID));
}

ITextThreadManager* DocThreadObserver::QueryThisThreadManager() const {
  return static_cast<ITextThreadManager*>(QueryInterface(ITextThreadManager::kDefaultIID));
}

void DocThreadObserver::AutoAttach() {
  InterfacePtr<ISubject> subject(this, ISubject::kDefaultIID);
  // One protocol answers for the whole table, since they are attached and detached together. This
  // makes a second call harmless.
  if (!subject || subject->IsAttached(this, IID_ISPREADLIST, IID_IDOCTHREADOBSERVER)) return;
  for (PMIID p : kProtocols) subject->AttachObserver(this, p, IID_IDOCTHREADOBSERVER);
}

void DocThreadObserver::AutoDetach() {
  InterfacePtr<ISubject> subject(this, ISubject::kDefaultIID);
  if (!subject) return;
  for (PMIID p : kProtocols) subject->DetachObserver(this, p, IID_IDOCTHREADOBSERVER);
}

void DocThreadObserver::Update(const ClassID& theChange, ISubject* theSubject, const PMIID&, void* changedBy) {
  auto* cmd = static_cast<ICommand*>(changedBy);
  ClassID cls = cmd ? ::GetClass(cmd) : kInvalidClass;
  if (theChange == kBeforeDo || theChange == kBeforeDo2) {
    // The busy test stands in both the before and the after branch. A BusyScope opens and closes
    // within one call, so a command sees the same answer at both ends and the special counters
    // stay balanced.
    if (fBusy == 0 && cmd) {
      if (cls == kLockAuditCmdBoss) fLockAuditDepth++;
      if (IsMasterBatch(cls)) fMasterBatchDepth++;
      if (cls == kApplyMasterSpreadCmdBoss && fMasterBatchDepth == 0) PreApplyMaster(*cmd->GetItemList());
      if (cls == kSetStoryLockCmdBoss && fLockAuditDepth > 0) AuditStoryLockCommand(cmd);
      // The second frame's thread has to be read before the link runs;
      // FixupThreadsForTextLinkChange uses it when that frame no longer answers one.
      if (cls == kLinkTextFramesCmdBoss && cmd->GetItemList()->Length() == 2) {
        InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
        fLinkedThread = manager ? manager->GetTextThreadUID(cmd->GetItemList()->GetRef(1)) : kInvalidUID;
      }
    }
    // Raised even while busy, because the after branch lowers it ahead of its own busy test. If
    // the two differed, CheckOverflow would choose wrongly between waiting for a command and
    // scheduling one.
    fCommandDepth++;
    return;
  }
  if (theChange == kAfterDo || theChange == kAfterDo2) {
    fCommandDepth--;
    if (fBusy != 0 || !cmd) return;
    if (cls == kLockAuditCmdBoss) {
      fLockAuditDepth--;
    } else if (IsMasterBatch(cls)) {
      fMasterBatchDepth--;
    } else if (cls == kApplyMasterSpreadCmdBoss) {
      if (fMasterBatchDepth == 0) {
        PostApplyMaster(*cmd->GetItemList());
        fCreatingDocument = false;
      }
    } else if (cls == kRecomposeCmdBoss || cls == kStrandexDeferredFlowCmdBoss) {
      // These two commands run the insertion even while a flow is scheduled; other commands leave
      // it to the scheduled one. The depth is not tested, so a nested command's end can already
      // trigger it.
      RunPendingInsertion();
    } else if (!fFlowScheduled) {
      RunPendingInsertion();
    }
    return;
  }
  if (theChange == kTextLinkChangedMessage) {
    if (fBusy == 0 && cmd) FixupThreadsForTextLinkChange(cmd);
  } else if (theChange == kTextFrameComposedMessage) {
    if (fBusy == 0) CheckOverflow(theSubject);
  } else if (theChange == kMasterSpreadsCreatedMessage) {
    if (!gCreatingDoc) return;
    // The flag is spent on the first notice, so master spreads added later get no default frames
    // from here. fCreatingDocument then lasts until the next apply-master outside a batch has been
    // answered.
    gCreatingDoc = false;
    fCreatingDocument = true;
    InterfacePtr<IDocument> doc(QueryThisDocument());
    InterfacePtr<IAutoFlowPrefsData> prefs(doc ? doc->GetDocWorkSpace() : UIDRef(), IAutoFlowPrefsData::kDefaultIID);
    if (prefs && prefs->GetMasterDefaultAutoTextFrameOn() && cmd) PopulateMasterSpreads(*cmd->GetItemList());
  } else if (theChange == kMasterItemsOverriddenMessage) {
    if (fBusy == 0 && cmd) FixupOverrides(cmd);
  } else if (theChange == kItemsCopiedMessage) {
    if (fBusy == 0 && fMasterBatchDepth >= 1 && cmd) FixupThreadedItemsAfterCopy(cmd);
  }
}

void DocThreadObserver::RunPendingInsertion() {
  if (fPending.empty()) return;
  {
    // Pages and frames made by the insertion cause notifications too. While busy they are not
    // checked for overflow, so fPending cannot grow before it is cleared below.
    BusyScope busy(this);
    K2Vector<UID> lists;
    lists.assign(fPending.begin(), fPending.end());
    HandleAutoPageInsertion(lists);
    fPending.clear();
  }
  fFlowScheduled = false;
}

void DocThreadObserver::CheckOverflow(ISubject* theSubject) {
  InterfacePtr<ITextFrameColumn> frame(theSubject, ITextFrameColumn::kDefaultIID);
  if (!frame) return;
  IDataBase* db = DataBase();
  InterfacePtr<IFrameList> list(db, frame->GetFrameListUID(), IFrameList::kDefaultIID);
  InterfacePtr<ITextThreadManager> manager(QueryThisThreadManager());
  if (!list || !manager || list->GetFrameCount() < 1) return;
  UID thread = manager->GetTextThreadUID(list.get());
  if (!thread.IsValid()) return;
  UID listUID = ::GetUID(list.get());
  if (std::find(fPending.begin(), fPending.end(), listUID) != fPending.end()) return;
  // A story that ends at 500 with a last frame showing text up to 420 goes on to the queue; with a
  // last frame reaching 500 it stops here.
  if (StoryLength(list) <= FrameTextEnd(db, list->GetNthFrameUID(list->GetFrameCount() - 1))) return;
  fPending.push_back(listUID);
  manager->SetRecomposePending(thread, 1);
  if (fCommandDepth > 0) return;  // the running command's after-notification inserts the pages
  // One scheduled command serves the whole queue, so a second overflowing story only joins
  // fPending.
  if (fFlowScheduled) return;
  InterfacePtr<ICommand> flow(CmdUtils::CreateCommand(kStrandexDeferredFlowCmdBoss));
  if (!flow) return;
  // Run after the step that made the text overflow, it joins that step: one undo takes both.
  flow->SetUndoability(ICommand::kAutoUndo);
  flow->SetItemList(UIDList(db, db->GetRootUID()));
  // Only a command really scheduled holds the insertion back until it runs; without one the
  // next command's after-notification inserts the pages.
  if (CmdUtils::ScheduleCommand(flow, 1) == kSuccess) fFlowScheduled = true;
}

void DocThreadObserver::FixupOverrides(ICommand* cmd) {
  InterfacePtr<IOverrideMasterPageItemData> data(cmd, IOverrideMasterPageItemData::kDefaultIID);
  IDataBase* db = DataBase();
  if (!data) return;
  auto entries = data->GetEntries();  // the commands below may change nothing of it, but copy
  for (const auto& e : entries) {
    UIDRef item(db, e.overrideItem);
    // Following overrides lets an item without a binding of its own answer the thread of its
    // master item.
    UID thread = TextThreadUtils::FindItemTextThreadUID(item, true);
    if (!thread.IsValid()) continue;
    UIDRef list = TextThreadUtils::GetFrameListFromSplineItem(item);
    if (!list.GetUID().IsValid()) continue;
    if (TextThreadUtils::IsItemOnMasterSpread(item)) {
      if (TextThreadUtils::GetTextThreadUIDFromFrameList(list) != thread)
        TextThreadUtils::SetFrameListTextThreadUID(list, thread, 0);
    } else if (TextThreadUtils::IsFrameListStoryLocked(list)) {
      TextThreadUtils::SetFrameListStoryLock(list, false);
    }
  }
}

// The downcast relies on RegisterDocThreadObserver putting this class, and no other, under that
// interface ID.
DocThreadObserver* QueryDocThreadObserver(IDataBase* db) {
  if (!db) return nullptr;
  auto* o = static_cast<IObserver*>(db->Instantiate(db->GetRootUID(), IID_IDOCTHREADOBSERVER));
  return static_cast<DocThreadObserver*>(o);
}

void RegisterDocThreadObserver(PluginID owner) {
  K2ObjectModel::RegisterAddIn(kDocBoss, {K2Impl<DocThreadObserver>(IID_IDOCTHREADOBSERVER, kStrandexDocThreadObserverImpl)},
                               owner);
}

}  // namespace strandex
