// The user's selection as the layers see it: a list of selected page items, each tagged with
// what is selected in it (the frame, its image, a text range, a table cell), and one mode
// that sums the list up. A plug-in's selection manager (a subclass of OzSelectionMgr, one
// per plug-in) fills it from the host's layout, text and table targets; a snapshot keeps
// the selection and the active tool across an operation that changes them.
#pragma once
#include <cstdint>
#include <vector>

#include "indesign/IDataBase.h"
#include "oz/OzPageItem.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzTextRange.h"

class ILayoutTarget;
class ITableTarget;
class ITextTarget;

enum OzPageItemType : int32_t {
  kOzNoItemType = 0,     // nothing single is selected
  kOzFrameItemType = 1,  // a frame neither of text nor of a picture, or one holding another kind
  kOzTextItemType = 2,
  kOzGraphicItemType = 3,
  kOzGroupItemType = 4,
  kOzTableCellItemType = 5,
};

class OzPageItemSelection : public OzRefCountedObject {
 public:
  OzPageItemSelection(const OzPageItem& item, OzPageItemType type) : mItem(item), mType(type) {}
  virtual bool IsContentSelection() const { return false; }
  const OzPageItem& GetItem() const { return mItem; }
  OzPageItemType GetType() const { return mType; }

 protected:
  OzPageItem mItem;
  OzPageItemType mType;
};

// A range of the item's story thread (the frame's story, or the cell's text), counted from
// the thread's first character.
class OzTextSelection : public OzPageItemSelection {
 public:
  OzTextSelection(const OzPageItem& item, const OzTextRange& range)
      : OzPageItemSelection(item, kOzTextItemType), mRange(range) {}
  bool IsContentSelection() const override { return true; }
  const OzTextRange& GetRange() const { return mRange; }

 private:
  OzTextRange mRange;
};

// The image of the graphic frame that is the item.
class OzImageSelection : public OzPageItemSelection {
 public:
  explicit OzImageSelection(const OzPageItem& frame) : OzPageItemSelection(frame, kOzGraphicItemType) {}
  bool IsContentSelection() const override { return true; }
};

class OzSelection : public OzObject {
 public:
  enum SelectionMode : int32_t { kEmpty = 0, kContent = 1, kFrames = 2, kMixed = 3 };
  OzSelection() = default;
  ~OzSelection() override { Clear(); }
  OzSelection(const OzSelection&) = delete;
  OzSelection& operator=(const OzSelection&) = delete;

  void Clear();
  // The other's entries shared (counted once more each) and its mode.
  void Set(const OzSelection& other);
  // Counts the entry (null is ignored).
  void Add(const OzPageItemSelection* entry);
  void Add(const ILayoutTarget* target);
  void Add(const ITextTarget* target);
  void Add(const ITableTarget* target);

  SelectionMode GetMode() const { return mMode; }
  int32_t GetCount() const { return int32_t(mEntries.size()); }
  const OzPageItemSelection* GetNth(int32_t n) const { return mEntries[size_t(n)].get(); }

 private:
  // Adds an entry made here and gives up the maker's count.
  void AddNew(OzPageItemSelection* made);
  std::vector<OzRef<OzPageItemSelection>> mEntries;
  SelectionMode mMode = kEmpty;
};

class OzStory;

class OzSelectionMgr {
 public:
  // Fills the selection from the host.
  virtual void GetSelection(OzSelection* selection) const = 0;
  virtual ~OzSelectionMgr() = default;

  static OzSelectionMgr* mInstancePtr;  // the plug-in's subclass makes it
  static OzSelectionMgr* GrabInstance() { return mInstancePtr; }
  static void DeleteInstance();
  // The singleton's own selection, refreshed (valid until the next call); null without one.
  static OzSelection* GrabSelection();
  // The item of a selection of exactly one entry (mode and type written, each may be null);
  // the empty item, mode 0 and type 0 otherwise.
  static OzPageItem GetSelectedPageItem(OzSelection::SelectionMode* mode, OzPageItemType* type);
  // The story of a single selected text item: OzStory::QuerySelected (oz/text).
  static bool IsSelectionInFrontDocument();

 protected:
  OzSelection mSelection;
};

// Keeps the selection and the active tool; puts them back once (on Restore or at the end).
class OzSelectionSnapshot {
 public:
  OzSelectionSnapshot();
  ~OzSelectionSnapshot();
  OzSelectionSnapshot(const OzSelectionSnapshot&) = delete;
  OzSelectionSnapshot& operator=(const OzSelectionSnapshot&) = delete;
  void Forget() { mRestore = false; }
  void Restore();
  ClassID GetTool() const { return mTool; }
  const OzSelection& GetSaved() const { return mSaved; }
  // A kept text selection is put back at `range` of its frame instead (its story was edited).
  void MoveText(const OzTextRange& range);

 protected:
  void RestoreSelection();

 private:
  bool mRestore = true;
  ClassID mTool;
  OzSelection mSaved;
};
