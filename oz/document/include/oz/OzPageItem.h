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
#include "oz/OzObject.h"
#include "oz/OzRect.h"

// A cell within its table model (0: none); the table model's header has the rest.
typedef int32 GridID;

class IHierarchy;
class IOzPageItemIterator;
class K2ChildItemIterator;
class OzDocument;
class tstring;
struct OzPageInfo;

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

  OzDocument* GetDocument() const { return mDocument; }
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
  OzDocument* mDocument;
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

  // ---- Inline items and tables ----

 private:
  GridID mGridID = 0;
};
