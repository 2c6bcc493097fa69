// The thread helpers of the plug-in: the frame list behind a page item, its thread link,
// walks of page items and groups for thread frames, and the changes (each through a
// command). Terms: a spline item is a page item that can hold text; its text content is a
// multi-column text frame; the frames of one story form a frame list, which carries the
// thread link; a thread item is a spline item whose frame list is bound to a thread.
//
// Look-ups answer nil, false, 0 or kInvalidUID when anything on the way is missing. Changes
// answer 0 on success, else the error code of the command they processed; 1 for a missing
// or invalid argument.
#pragma once
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IFrameList;
class IMultiColumnTextFrame;
class ITextModel;
class ITextThreadUID;

class TextThreadUtils {
 public:
  // ---- Look-ups
  static UID GetMultiColumnFrameUIDFromSplineItem(IDataBase* db, UID item);
  static UID GetMultiColumnFrameUIDFromSplineItem(const UIDRef& item);
  static IMultiColumnTextFrame* QueryMultiColumnTextFrameFromSplineItem(IDataBase* db, UID item);  // counted
  static IMultiColumnTextFrame* QueryMultiColumnTextFrameFromSplineItem(const UIDRef& item);       // counted
  // In the item's database; UID kInvalidUID when there is none.
  static UIDRef GetFrameListFromSplineItem(const UIDRef& item);
  static UID GetTextFrameThreadLinkBossUID(const IMultiColumnTextFrame* frame);
  static ITextThreadUID* QueryTextThreadLink(const IMultiColumnTextFrame* frame);  // counted
  static ITextThreadUID* QueryTextThreadLink(const IFrameList* frameList);        // counted
  static ITextThreadUID* QueryTextThreadLink(IDataBase* db, UID linkBoss);       // counted
  static UID GetTextThreadUIDFromFrameList(const UIDRef& frameList);
  static UID GetTextThreadUIDFromTextModel(const ITextModel* story);
  static bool16 IsThreadOrphaned(const IFrameList* frameList);
  static bool16 IsThreadOrphaned(const ITextModel* story);
  static bool16 IsItemOnMasterSpread(const IPMUnknown* item);
  static bool16 IsItemOnMasterSpread(const UIDRef& item);
  static bool16 IsFrameListOnMasterSpread(const IFrameList* frameList);
  static bool16 IsFrameListOnSinglePage(const IFrameList* frameList);
  // An empty story whose frames all lie on one master page.
  static bool16 CanApplyTextThreadUID(const ITextModel* story);
  static bool16 FrameListHasFocusInFrontLayout(const UIDRef& frameList);
  // The page or a master up its chain of applied masters holds a thread item of thread.
  static bool16 MasterPageContainsAutoThreadItem(const UIDRef& page, UID thread);
  static bool16 IsFrameListStoryLocked(const UIDRef& frameList);
  // The item's thread; an override without a binding of its own answers its master's
  // (always with followOverrides, and on master spreads).
  static UID FindItemTextThreadUID(const UIDRef& item, bool16 followOverrides);

  // ---- Item walks (groups: members last to first)
  // True when the item is a thread item of thread (any thread for 0); appends thread items
  // to items when given.
  static bool16 GatherAutoThreadItemsInItem(const UIDRef& item, UID thread, K2Vector<UID>* items);
  static void AppendTextThreadUIDsInItem(K2Vector<UID>& threads, const UIDRef& item);
  static UIDRef FindAutoThreadFrameListInItem(const UIDRef& item, UID thread);

  // ---- Changes
  static ErrorCode ProcessSetTextThreadUIDCmd(const UIDRef& frameList, UID thread, int16 clearOrphan);
  static ErrorCode SetFrameListTextThreadUID(const UIDRef& frameList, UID thread, int16 clearOrphan);
  static ErrorCode SetItemTextThreadUID(const UIDRef& item, UID thread, int16 clearOrphan);
  static ErrorCode ProcessSetThreadOrphanCmd(const UIDRef& frameList, int16 orphaned);
  static ErrorCode SetThreadOrphanStatus(const ITextModel* story, int16 orphaned);
  static ErrorCode SetFrameListStoryLock(const UIDRef& frameList, bool lock);
  // Binds, orphaned flag kept; on a master spread the story is locked (unlocked for 0).
  static ErrorCode ApplyTextThreadUIDToFrameList(const UIDRef& frameList, UID thread);
  static ErrorCode ApplyTextThreadUIDToSplineItem(const UIDRef& item, UID thread);
  // One undo step: binds the master story, taking the binding from any other frame list of
  // the thread on its master page.
  static ErrorCode ApplyTextThreadUIDToMasterStory(const ITextModel* story, UID thread);
  // A new thread in the workspace (the front document's when null); *thread is the new
  // thread, or the null UIDRef.
  static ErrorCode CreateTextThread(UIDRef* thread, const PMString& name, const UIDRef& workspace, int16 makeDefault);
  // On a master page binds the frame list; on a document page links its frames after the
  // thread's frames there (or on otherPage), or those of defaultFrameList for the default
  // thread. *joined names the frame list joined.
  static ErrorCode AddFrameListToTextThread(UID thread, const UIDRef& frameList, const UIDRef& page,
                                            UID defaultFrameList, UID otherPage, UID* joined);
};
