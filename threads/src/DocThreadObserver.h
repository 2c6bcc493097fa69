// The document observer: the engine of automatic flow. One lives on every document (under
// IID_IDOCTHREADOBSERVER); the document responder attaches it. It hears the host's command
// notifications and model changes on the document's subject and answers them: around an
// apply-master it overrides threaded master frames onto the pages (MasterOverrides.cpp), when
// a threaded story overflows it inserts pages (PageInsertion.cpp), while a new document gets
// its masters it gives them default threaded frames (DefaultMasterFrame.cpp), and it repairs
// bindings after overrides, text links and story locks.
#pragma once
#include <vector>

#include "StrandexInternal.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/ISubject.h"
#include "threads/IAutoFlowPrefsData.h"
#include "threads/ITextThreadManager.h"

class IFrameList;
class ITextModel;

namespace strandex {

// Set by the document responder once a new document has its preferences; consumed by the
// observer when the host makes that document's master spreads (change 5124).
extern bool gCreatingDoc;

class DocThreadObserver : public CObserver {
 public:
  explicit DocThreadObserver(K2Boss* boss) : CObserver(boss, IID_IDOCTHREADOBSERVER) {}
  void AutoAttach() override;
  void AutoDetach() override;
  void Update(const ClassID& theChange, ISubject* theSubject, const PMIID& protocol, void* changedBy) override;

  // ---- Master overrides (MasterOverrides.cpp)
  void GatherAllMasterTextThreadUIDs(K2Vector<UID>& threads, const UIDRef& page,
                                     const ITextThreadManager* manager) const;
  void GatherMasterItemsInTextThread(UIDList& items, const UIDRef& page, UID thread,
                                     const ITextThreadManager* manager) const;
  static bool16 MasterItemInOverrideList(UID masterItem, const UIDRef& page);
  static void ConvertToTopmostGroupItem(UIDRef* item);
  static bool16 IsControlledSplineItemModified(const UIDRef& item);
  void PreApplyMaster(const UIDList& pages);
  void PostApplyMaster(const UIDList& pages);
  void OverrideMasterAutoFlowItemsOnPages(const UIDList& pages, bool schedule, const UID& defaultFrameList,
                                          const UID& page);
  void ReplaceExtantAutoFlowItemsOnPages(const UIDList& pages);
  void FixupThreadedItemsAfterCopy(ICommand* cmd);
  void FixupThreadsForTextLinkChange(ICommand* cmd);
  void AuditStoryLockCommand(ICommand* cmd);

  // ---- Page insertion (PageInsertion.cpp)
  void HandleAutoPageInsertion(const K2Vector<UID>& frameLists);
  void InsertStoryPages(IFrameList* frameList, IAutoFlowPrefsData::AutoPageType mode, UIDRef* newPage);
  bool16 IsOversetDueToPageBreak(IFrameList* frameList, const InterfacePtr<ITextModel>& story) const;
  int32 GetTextBreakLocationAt(const InterfacePtr<ITextModel>& story, int32 position) const;
  bool16 IsLastFramePageEmpty(IFrameList* frameList) const;
  // The front layout view shows the page (the host's show-spread command).
  void ShowPage(const UIDRef& page) const;

  // ---- Default master frame (DefaultMasterFrame.cpp)
  void PopulateMasterSpreads(const UIDList& masterSpreads) const;
  bool CreateDefaultTextFrame(const UIDRef& page, UID layer, UIDRef* frame) const;

  // What tests and the host program may look at.
  int32 Busy() const { return fBusy; }
  int32 CommandDepth() const { return fCommandDepth; }
  const std::vector<UID>& Pending() const { return fPending; }
  bool FlowScheduled() const { return fFlowScheduled; }

 private:
  IDocument* QueryThisDocument() const;
  ITextThreadManager* QueryThisThreadManager() const;
  IDataBase* DataBase() const { return GetDataBaseOfBoss(); }
  void RunPendingInsertion();
  void CheckOverflow(ISubject* theSubject);
  void FixupOverrides(ICommand* cmd);

  int32 fBusy = 0;
  int32 fCommandDepth = 0;
  int32 fMasterBatchDepth = 0;
  int32 fLockAuditDepth = 0;
  std::vector<UID> fPending;
  bool fCreatingDocument = false;
  bool fFlowScheduled = false;
  // The thread of the frame a link command is about to move: the host merges its frame list
  // into the other, binding and all.
  UID fLinkedThread;

  friend class BusyScope;
};

// Raises the observer's busy counter for its lifetime.
class BusyScope {
 public:
  explicit BusyScope(DocThreadObserver* o) : fObserver(o) { fObserver->fBusy++; }
  ~BusyScope() { fObserver->fBusy--; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  DocThreadObserver* fObserver;
};

// The end of the story's main text that frames can show: what a frame list must reach to
// hold it all.
int32 StoryLength(const IFrameList* frameList);
// Start plus span of the frame (a multi-column item): the end of the text it shows.
int32 FrameTextEnd(IDataBase* db, UID frame);

// The document observer of db's document (counted); nil without the plug-in.
DocThreadObserver* QueryDocThreadObserver(IDataBase* db);

}  // namespace strandex
