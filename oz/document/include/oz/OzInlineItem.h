// Objects in text: OzInlineItem, an object anchored at an anchor character (an anchored
// frame, or a table frame that lays out rows of a table), and OzTableItem, a table with its
// cell iterators. Both hold a counted document and a UID, as K2OzPageItemRef does.
//
// The table-cell iterators walk a list of grid areas: forwards area by area in the model's
// cell order, backwards from the last area, each in reverse. Empty areas are dropped when
// the iterator is made; every FirstObject starts the walk anew. Each cell comes as a page
// item whose UID is the table frame that lays out the cell's row.
#pragma once
#include <cstdint>
#include <vector>

#include "indesign/IPMUnknown.h"
#include "indesign/ITable.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"

class ITableModel;

// A cell's row and column; both -1 for no cell.
struct OzTableAddress {
  int32_t row = -1;
  int32_t column = -1;
  friend bool operator==(const OzTableAddress&, const OzTableAddress&) = default;
};
static_assert(sizeof(OzTableAddress) == 8);

class OzInlineItem : public K2OzPageItemRef {
 public:
  explicit OzInlineItem(const K2OzPageItemRef& ref);
  OzInlineItem(OzDocument* doc, const UID& uid);
  OzInlineItem(OzDocument* doc, unsigned long uid);
  ~OzInlineItem() override = default;

  int32_t GetAnchorCharCount() const;
  int32_t GetAnchorTextIndex() const;  // from the start of its thread; -1
  OzRect& GetBounds(OzRect& r) const;  // spread coordinates
  bool IsAnchoredPageItem() const;
  bool IsAnchoredTableFrameItem() const;
  OzPageItem GetAnchoredPageItem() const;
  OzTableItem GetAnchoredTableItem() const;
  OzPageItem GetOwningTextItem() const;  // the frame that shows the anchor; empty
  OzPageItem GetOwningItem() const;      // the cell whose text holds it, or that frame
  IOzPageItemIterator* NewTableFrameItemCellIterator() const;  // the caller deletes it; null
  void RecomposeThruThisInlineItem() const;
};

class OzTableItem : public K2OzPageItemRef {
 public:
  OzTableItem();  // empty
  OzTableItem(OzDocument* doc, const UID& uid);
  OzTableItem(const OzTableItem& other) = default;
  OzTableItem& operator=(const OzTableItem& other) = default;
  ~OzTableItem() override = default;

  // Each new; the caller deletes it.
  IOzPageItemIterator* NewCellIterator(const OzPageItem* frame) const;
  IOzPageItemIterator* NewRowCellIterator(const OzTableAddress& cell, bool forward) const;
};

class K2TableCellBaseIterator : public IOzPageItemIterator {
 public:
  K2TableCellBaseIterator(OzDocument* doc, const ITableModel* model, const std::vector<GridArea>& areas);
  K2TableCellBaseIterator(const K2TableCellBaseIterator&) = delete;
  K2TableCellBaseIterator& operator=(const K2TableCellBaseIterator&) = delete;
  ~K2TableCellBaseIterator() override;
  OzPageItem* FirstObject() override;  // _init, then NextObject
  OzDocument* GetDocument() override { return mCurrent.GetDocument(); }
  virtual void _init() = 0;

 protected:
  // The item of the cell at a, its UID the table frame of its row.
  OzPageItem* Yield(GridAddress a);
  OzPageItem mCurrent;
  InterfacePtr<ITableModel> mModel;
  int32_t mAreaIndex = 0;
  std::vector<GridArea> mAreas;
};

class K2TableCellForwardIterator : public K2TableCellBaseIterator {
 public:
  using K2TableCellBaseIterator::K2TableCellBaseIterator;
  OzPageItem* NextObject() override;
  void _init() override;

 private:
  std::vector<GridAddress> mCells;  // of the current area, in the model's order
  size_t mPosition = 0;
};

class K2TableCellReverseIterator : public K2TableCellBaseIterator {
 public:
  using K2TableCellBaseIterator::K2TableCellBaseIterator;
  OzPageItem* NextObject() override;
  void _init() override;

 private:
  std::vector<GridAddress> mCells;  // of the current area, reversed
  size_t mPosition = 0;
};

// The inline items of a list of inline objects (a story range's, in the order given); the
// current item is the iterator's own, overwritten by the next step.
class K2InlineItemIterator : public IOzIterator<OzInlineItem> {
 public:
  K2InlineItemIterator(OzDocument* doc, const std::vector<UID>& uids) : mCurrent(doc, kInvalidUID), mUIDs(uids) {}
  OzInlineItem* FirstObject() override {
    mIndex = 0;
    return NextObject();
  }
  OzInlineItem* NextObject() override {
    if (mIndex >= int32_t(mUIDs.size())) return nullptr;
    mCurrent = OzInlineItem(mCurrent.GetDocument(), mUIDs[size_t(mIndex++)]);
    return &mCurrent;
  }
  int32_t GetCount() const { return int32_t(mUIDs.size()); }

 private:
  int32_t mIndex = 0;
  OzInlineItem mCurrent;
  std::vector<UID> mUIDs;
};
