// Utility interfaces of the host (Utils.h): text frames, layout, the front layout view, the
// selection, and master spreads with the overrides of their items; the back-to-front order
// of page items; the items on a page.
//
// A text frame here is what a frame list lists: the multi-column item inside a text frame's
// page item (its spline item).
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"

class IDocument;
class ISpread;
class K2LayoutView;

class ITextUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTUTILS;
  // The frame's position within its frame list; -1 when it is no frame of one.
  virtual int32 GetFrameIndex(const UIDRef& frame) const = 0;
  // The page item (spline item) that holds the frame; the null UIDRef when none.
  virtual UIDRef GetFramePageItem(const UIDRef& frame) const = 0;
};

class ILayoutUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTUTILS;
  // The page whose area holds the item (LayoutUtils::GetOwnerPageUID); kInvalidUID on the
  // pasteboard.
  virtual UID GetOwnerPageUID(const UIDRef& item) const = 0;
};

class ILayoutUIUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILAYOUTUIUTILS;
  virtual IDocument* GetFrontDocument() const = 0;  // not counted; nil when none is open
  virtual K2LayoutView* GetFrontLayoutView() const = 0;  // the front document's; not counted; nil
};

class ISelectionUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISELECTIONUTILS;
  // The active selection, the front view's ISelectionManager (counted); nil without a view.
  virtual IPMUnknown* QueryActiveSelection() const = 0;
};

// Of a page: the items overridden onto it from its masters, with the master item each came
// from. It follows the page's items, so it is never out of step with them.
class IMasterOverrideList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMASTEROVERRIDELIST;
  virtual int32 GetOverrideCount() const = 0;
  virtual UID GetNthOverrideItemUID(int32 n) const = 0;  // kInvalidUID
  virtual int32 FindMasterItem(UID masterItem) const = 0;  // -1
};

class IMasterSpreadUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMASTERSPREADUTILS;
  enum OverrideMode : int32 { kOverrideOnce = 0 };  // no second copy on the same page
  // Overrides the master item onto the page (the host's override command); *overrideItem
  // is the new item, or the null UIDRef when none was made (the item is overridden there
  // already, or is no item of the page's master).
  virtual ErrorCode OverrideMasterPageItem(const UIDRef& masterItem, const UIDRef& page, UIDRef* overrideItem,
                                           OverrideMode mode) const = 0;
  virtual bool16 IsMasterPageItemOverridden(const UIDRef& masterItem, const UIDRef& page) const = 0;
};

class K2_API Arranger {
 public:
  // Back to front: by spread, then layer, then stacking order (a group's members in place
  // of the group). Items outside any spread go last, in the order they came.
  static void SortItemsBackToFront(UIDList* items);
};

// The page items whose area lies on the page at pageIndex of the spread, in the spread's
// order (layers back to front, then stacking order); top-level items only, without the
// page itself and without pasteboard items.
K2_API void K2GetItemsOnPage(const ISpread* spread, int32 pageIndex, UIDList* items);
