// The per-document thread queries, on the document (the root of its database). Other
// plug-ins call this interface by its id and slot order, through declarations of their
// own: the order of the operations below is a contract and never changes.
//
// A thread item is a spline item whose text frame's frame list is bound to a thread; thread
// 0 (kInvalidUID) in a query means any thread.
#pragma once
#include "indesign/IDataBase.h"
#include "threads/StrandexID.h"

class IFrameList;
class IMultiColumnTextFrame;

class ITextThreadManager : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTTHREADMANAGER;
  // 1. The page's thread items, the frames of one frame list together in frame order.
  virtual void GatherAutoThreadItemsOnPage(const UID& page, UIDList* items, const UID& thread) const = 0;
  virtual bool16 PageContainsAutoThreadItem(const UID& page, const UID& thread) const = 0;
  // 3. The first frame list of the thread on the page that is not orphaned; 0.
  virtual UID FindAutoThreadFrameListUIDOnPage(const UID& page, const UID& thread) const = 0;
  virtual UID FindBossContainingItemTextThreadLink(const UIDRef& item) const = 0;
  virtual UID FindFrameListTextThreadLinkBossUID(const UID& frameList) const = 0;
  virtual bool16 ItemIsThreadable(const UIDRef& item) const = 0;
  virtual UID GetTextThreadUID(const UIDRef& item) const = 0;
  virtual UID GetTextThreadUID(const IMultiColumnTextFrame* frame) const = 0;
  virtual UID GetTextThreadUID(const IFrameList* frameList) const = 0;
  // 10. The default thread, made on first use; kInvalidUID when it cannot be made.
  virtual UID GetDefaultAutoTextThreadUID() const = 0;
  virtual void RecomposeAllFrames(const IFrameList* frameList) const = 0;
  virtual bool16 IsOrphaned(const UIDRef& item) const = 0;
  virtual bool16 IsOrphaned(const IMultiColumnTextFrame* frame) const = 0;
  // 14. The threads whose overflow waits for pages (not saved).
  virtual void SetRecomposePending(const UID& thread, int16 pending) = 0;
  virtual bool16 IsRecomposePending(const UID& thread) const = 0;
  virtual void AppendTextThreadUIDsOnPage(K2Vector<UID>& threads, const UIDRef& page) const = 0;
};

// The document's thread manager (counted); nil for a nil database or without the plug-in.
ITextThreadManager* QueryTextThreadManager(IDataBase* db);
