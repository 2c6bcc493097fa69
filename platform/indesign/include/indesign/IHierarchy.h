// The page-item hierarchy: spread -> spread layers -> page items -> their children
// (a group's members, a text frame's columns). Geometry, frames and their text.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <set>
#include <string>
#include <vector>

#include "indesign/IDataBase.h"

class IHierarchy : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IHIERARCHY;
  virtual UID GetParentUID() const = 0;
  virtual void SetParentUID(UID parent) = 0;
  virtual int32 GetChildCount() const = 0;
  virtual UID GetChildUID(int32 n) const = 0;
  virtual int32 GetChildIndex(UID child) const = 0;  // -1
  virtual void AddChild(UID child, int32 at) = 0;    // at -1: at the end (in front)
  virtual void RemoveChild(UID child) = 0;
  virtual const std::vector<UID>& GetChildren() const = 0;
};

// Geometry: bounds in the item's own coordinates and the transform to its parent's
// (for pages and page items, the spread's).
class IGeometry : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IGEOMETRY;
  virtual PMRect GetStrokeBoundingBox() const = 0;  // own coordinates
  virtual void SetBoundingBox(const PMRect& r) = 0;
  virtual PMMatrix GetInnerToParentMatrix() const = 0;
  virtual void SetInnerToParentMatrix(const PMMatrix& m) = 0;
};

// Of a graphic frame: whether it is a text frame, and the text columns inside it.
class IGraphicFrameData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IGRAPHICFRAMEDATA;
  virtual bool IsTextFrame() const = 0;
  virtual UID GetTextContentUID() const = 0;  // the multi-column item, kInvalidUID
  // Holds a picture or may take one: every frame without text, except one made with its
  // content unassigned, until a picture is placed in it.
  virtual bool IsGraphicFrame() const = 0;
  virtual void SetContentUnassigned(bool unassigned) = 0;
};

// Of the multi-column item of a text frame.
class ITextColumnSizer : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTCOLUMNSIZER;
  virtual int32 GetNumberOfColumns() const = 0;
  virtual PMReal GetGutterWidth() const = 0;
  virtual void SetColumns(int32 count, PMReal gutter) = 0;
};

// The text side of a multi-column item: its frame list and story.
class IMultiColumnTextFrame : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IMULTICOLUMNTEXTFRAME;
  virtual UID GetFrameListUID() const = 0;
  virtual UID GetTextModelUID() const = 0;
  virtual void SetFrameListUID(UID frameList) = 0;
};

// The frames a story flows through, in order.
class IFrameList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IFRAMELIST;
  virtual UID GetTextModelUID() const = 0;
  virtual void SetTextModelUID(UID story) = 0;
  virtual int32 GetFrameCount() const = 0;
  virtual UID GetNthFrameUID(int32 n) const = 0;  // multi-column items
  virtual int32 GetFrameIndex(UID frame) const = 0;
  virtual void AddFrame(UID frame, int32 at) = 0;  // at -1: at the end
  virtual void RemoveFrame(UID frame) = 0;
};

// A story: its text in UTF-16 units; the last unit is always the story's final return.
class ITextModel : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTMODEL;
  virtual int32 TotalLength() const = 0;
  virtual std::u16string GetText(int32 start, int32 length) const = 0;
  // The units from start to the end of the piece of storage that holds it, in place: valid
  // until the text changes; null (and 0) outside the text.
  virtual const char16_t* PeekText(int32 start, int32* length) const = 0;
  virtual void Insert(int32 at, const std::u16string& text) = 0;
  virtual void Delete(int32 at, int32 length) = 0;
  virtual UID GetFrameListUID() const = 0;
  virtual void SetFrameListUID(UID frameList) = 0;
  // The span of the story's own text, its final return included.
  int32 GetPrimaryStoryThreadSpan() const { return TotalLength(); }
  // The attribute strand of class strand (0x236 paragraph, 0x235 character attributes)
  // through interface iid (IAttributeStrand), counted; null for another class.
  virtual IPMUnknown* QueryStrand(ClassID strand, PMIID iid) const = 0;
};

// Of an item overridden from a master: the master item it came from.
class IControllingPageItem : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICONTROLLINGPAGEITEM;
  virtual UID GetControllingUID() const = 0;  // kInvalidUID for an item of its own
  virtual void SetControllingUID(UID masterItem) = 0;
  // What the user changed on the override, as the classes of the commands that changed it
  // (each once, in order): the resize and transform commands note themselves.
  virtual std::vector<ClassID> GetLocalChanges() const = 0;
  virtual void AddLocalChange(ClassID change) = 0;
};

// The descendants of an item (not the item itself) one at a time, depth first, in hierarchy
// order. A node's children are read as the walk reaches the node, so an item is met only if
// it is still there then; an object met twice (a damaged hierarchy) is not walked again. With
// olderOnly, objects made after the walk began are not met (what lies below them is).
class K2_API HierarchyWalk {
 public:
  HierarchyWalk(IDataBase* db, UID item, bool olderOnly = false);
  bool Next(UID* item);  // false once every descendant was met

 private:
  bool FirstMeeting(UID u);
  void PushChildren(UID parent);
  void Prefetch();
  // An item ahead whose objects are being asked of memory, one stage per step (Prefetch).
  struct Ahead {
    UID on;          // the object its last stage reached
    int stage = -1;  // the next stage; -1: done
  };
  IDataBase* fDB;
  Ahead fAhead[16];  // a ring, oldest first
  uint32 fAheadFirst = 0, fAheadCount = 0;
  UID fEntered;  // the item that entered last
  uint32 fMadeFrom;  // the first UID made after the walk began; none passed over at 0
  std::vector<UID> fStack;  // children pushed in reverse, so they come off in order
  std::vector<bool> fNear;  // a bit per UID met, for the UIDs a document hands out
  std::set<UID> fFar;       // and any far beyond them
};

// Layout look-ups over the hierarchy.
class K2_API LayoutUtils {
 public:
  // The spread (or master spread) an item, spread layer or page belongs to.
  static UID GetSpreadUID(IDataBase* db, UID item);
  // The page whose area holds the item's centre on its spread; kInvalidUID on the
  // pasteboard.
  static UID GetOwnerPageUID(IDataBase* db, UID item);
  // Bounds of an item in spread coordinates.
  static PMRect GetBoundsInSpread(IDataBase* db, UID item);
  // Every descendant of item, in HierarchyWalk's order, listed at once.
  static std::vector<UID> GetDescendants(IDataBase* db, UID item);
  // The spread layer that holds the item (the nearest ancestor with ISpreadLayer);
  // kInvalidUID.
  static UID GetSpreadLayerUID(IDataBase* db, UID item);
  // True when `ancestor` is item itself or lies on its chain of parents.
  static bool IsSelfOrAncestor(IDataBase* db, UID ancestor, UID item);
  // The one way to change an item's parent: refused (false, nothing changed) when the new
  // parent is the item itself or one of its descendants, or either has no hierarchy.
  static bool MoveItem(IDataBase* db, UID item, UID newParent, int32 at);
  // True when every object's parent chain ends, and every child names its parent back.
  static bool IsHierarchyWhole(IDataBase* db);
  // Page-size and pages-per-spread limits.
  static int32 GetMinPagesPerSpread() { return 1; }
  static int32 GetMaxPagesPerSpread() { return 10; }
  static int32 GetMinPageWidth() { return 1; }
  static int32 GetMaxPageWidth() { return 15552; }
  static int32 GetMinPageHeight() { return 1; }
  static int32 GetMaxPageHeight() { return 15552; }
};
