// Page items as the layers see them: a counted document reference plus the UID of one
// object of its database (K2OzPageItemRef), and OzPageItem, which adds a grid id so that
// one value denotes either a page item or one cell of a table (then the UID is the table
// frame that lays out the cell's row).
//
// Both hold nothing but identifiers: every question asks the host at the moment of the
// call, so a value stays valid across changes and simply stops answering (Exists false)
// when its object is gone. Bounds are in spread coordinates (OzDocument's).
#pragma once
#include <cstdint>

#include "indesign/IDataBase.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzObject.h"
#include "oz/OzPicPlacement.h"
#include "oz/OzRect.h"

// A cell within its table model (0: none); the table model's header has the rest.
typedef int32 GridID;

class IHierarchy;
class IMultiColumnTextFrame;
class IStoryThread;
class ITableModel;
class OzFile;
class OzImageItemInfo;
class OzInlineItem;
class OzPageItemInfo;
class OzStory;
class OzTableItem;
class OzTextItemInfo;
struct OzTableAddress;
class IOzPageItemIterator;
class K2ChildItemIterator;
class OzDocument;
class OzStory;
class OzTextRange;
class ITextModel;
class tstring;
struct OzPageInfo;

// PlaceFile flags: 2 with the host's user interface, 4 and 8 the import's two options.
enum : unsigned long { kOzPlaceWithUI = 2, kOzPlaceOptionA = 4, kOzPlaceOptionB = 8 };
// Geometry setters: the axis keeps its value.
constexpr double kOzKeepValue = -1.7976931348623157e308;

// Angles in degrees that differ by less than 1e-8, or by 360 (once) within that.
bool AnglesEqual(double a, double b);

// The first of uid and its ancestors (parent, its parent, ...) that has iid; 0 when a UID
// is 0 or a node without IHierarchy is met first.
UID itemref_findface(IDataBase* db, UID uid, PMIID iid);

class K2OzPageItemRef : public OzObject {
 public:
  K2OzPageItemRef(OzDocument* doc, unsigned long uid);
  K2OzPageItemRef(OzDocument* doc, const UID& uid);
  explicit K2OzPageItemRef(OzDocument* doc);
  K2OzPageItemRef(const K2OzPageItemRef& other);
  K2OzPageItemRef& operator=(const K2OzPageItemRef& other);
  ~K2OzPageItemRef() override;

  OzDocument* GetDocument() const { return mDocument.get(); }
  UID GetUID() const { return mUID; }
  IDataBase* GetDataBase() const;  // null without a document
  UIDRef GetUIDRef() const;
  // The object's interface, counted (the caller releases it); null.
  IPMUnknown* Instantiate(PMIID iid) const;
  ClassID GetClass() const;
  bool Exists() const;
  // Down the chain of first children (the item itself not tested); 0.
  UID FindFirstChildWith(PMIID iid) const;
  // The nearest ancestor with the interface; 0.
  UID FindParentWith(PMIID iid) const;

 protected:
  void SetUID(UID uid) { mUID = uid; }
  void SetRef(OzDocument* doc, UID uid);

 private:
  OzRef<OzDocument> mDocument;
  UID mUID;
};

class OzPageItem : public K2OzPageItemRef {
 public:
  static const OzPageItem gNull;  // no document, UID 0, no cell

  explicit OzPageItem(OzDocument* doc);
  OzPageItem(OzDocument* doc, const UID& uid);
  OzPageItem(OzDocument* doc, unsigned long uid);
  OzPageItem(OzDocument* doc, const UID& uid, const GridID& cell);  // a table cell
  OzPageItem(const OzPageItem& other) = default;
  OzPageItem& operator=(const OzPageItem& other) = default;
  ~OzPageItem() override = default;

  GridID GetGridID() const { return mGridID; }
  void SetItem(UID uid, GridID cell = 0);  // same document

  // Identity and kinds.
  bool IsTableCell() const { return mGridID != 0; }
  bool operator==(const OzPageItem& other) const;
  bool operator!=(const OzPageItem& other) const { return !(*this == other); }
  bool IsTextItem() const;
  bool IsGraphicItem() const;
  bool IsImageItem() const;
  bool ContainsImage() const;
  bool IsNoneItem() const;
  bool ContainsText() const;
  bool IsGroupItem() const;
  bool IsInline() const;
  bool IsGrouped() const;
  bool IsSingleton() const;
  bool IsMasterPageItem() const;
  virtual bool IsSelected() const { return false; }

  // Structure.
  IHierarchy* QueryPageItemNode() const;  // counted; null
  int32_t GetGroupMemberCount() const;
  OzPageItem GetNthGroupMember(long n) const;
  K2ChildItemIterator* NewGroupMemberIterator() const;  // the caller deletes it
  OzPageItem GetOwningGroupItem() const;
  UID LayerID() const;
  bool OnLockedLayer() const;
  bool OnHiddenLayer() const;
  int32_t GetSpreadNumber() const;
  int32_t GetPageNumber() const;
  void GetPageInfo(OzPageInfo* info) const;

  // Geometry.
  OzRect& GetBounds(OzRect& r) const;             // untransformed size, centred on the item
  OzRect& GetTransformedBounds(OzRect& r) const;  // the box of the transformed shape
  bool SetBounds(const OzRect& r);
  bool Move(double dx, double dy);

  // Life cycle and label.
  OzPageItem Duplicate(unsigned long parent) const;  // the copy under parent; empty
  bool Delete();  // the value becomes the empty item once the item is gone
  bool AppendScriptingLabel(tstring& label) const;
  bool SetScriptingLabel(const tstring& label);

  // ---- Content: text, pictures and fitting ----
  // A text item is a text frame or a table cell. Picture operations do nothing for an
  // item without an image; a host command that fails has its error cleared.
  // The item's story as an object: `new OzStory(item)` (oz/text).
  IMultiColumnTextFrame* QueryMultiColumnTextFrame() const;  // counted; null
  IStoryThread* QueryStoryThread() const;                    // counted; null
  int32_t GetStoryLength() const;  // the thread's length without its closing return
  void GetTextRange(long* start, long* end) const;  // what the item shows; either may be null
  int32_t GetTextSpan() const;
  int32_t GetTextStart() const;
  OzPageItem GetNextTextItem() const;  // the next frame of the thread; empty
  OzPageItem GetPrevTextItem() const;
  void InvalidateComposition();
  UIDRef GetImageUIDRef() const;  // the placed image; the null UIDRef
  bool GetContentsLinkPath(tstring& path) const;
#if OZ_SIGILO_BUILD
  bool GetContentsLinkFile(OzFile& file) const;  // the file of that path; false for none
#endif
  bool GetPDFImportSettings(long* page, long* crop) const;
  void DeleteContents();
  bool PlaceFile(const OzFile& file, unsigned long flags);
  bool PlaceFile(const tstring& path, unsigned long flags);
  void PositionImage(OzPicPlacementType how);
  void CenterImageInItemFrame();
  void FitImageToItemFrame(bool proportional);
  void FitItemFrameToImage();
  void FillFrameWithImage();
  void SetImageScale(double sx, double sy);  // either may be kOzKeepValue
  void SetImageOffset(double dx, double dy);
  void SetImageIdentityTransform();

  // ---- Selecting ----
  void Select() const;
  void SelectText(const OzTextRange& range) const;

  // ---- Fitting frames to their contents ----
  // Results: 0 done or nothing to do, -1 nothing to measure, -2 the content needs more room
  // on an axis to fit (it keeps its size), -3 options this frame cannot take or the resize
  // failed, -5 no command. ShrinkFrame sets the size (either may be kOzKeepValue); an item
  // in text keeps its bottom, and a picture frame's picture moves with its top.
  int32_t ShrinkFrame(double width, double height);
  int32_t ShrinkFrameToContents(bool fitWidth, bool scaleToWidth, double hMargin, double minWidth, bool fitHeight,
                                bool scaleToHeight, double vMargin, double minHeight);

  // ---- Inline items and tables ----
  ITableModel* QueryTableModel() const;  // of a cell, counted; null
  OzTableAddress GetTableCellAddress() const;
  OzTableItem GetOwningTableItem() const;
  OzInlineItem GetOwningInlineItem() const;
  OzPageItem GetOwningTextItem() const;
  void RecomposeThruThisTableCell();

  // ---- Info records ----
  bool GetPageItemInfo(OzPageItemInfo& info) const;
  bool GetTextItemInfo(OzTextItemInfo& info) const;
  bool GetImageItemInfo(OzImageItemInfo& info) const;
  void SetImageInfo(const OzImageItemInfo& info);

 private:
  GridID mGridID = 0;
};
