// Inline items, tables and their cell iterators, and the page-item operations that go from
// a cell or an anchored item to its table, inline item and text frame.
#include "oz/OzInlineItem.h"

#include <algorithm>

#include "indesign/IAnchoredObject.h"
#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "oz/OzDocument.h"
#include "oz/OzUtils.h"

namespace {

// Interface of any object in the item's database, not just of the item itself. An item without a
// database or an invalid UID gives null, so callers can chain lookups and test only the last
// result.
template <class T>
InterfacePtr<T> Of(const K2OzPageItemRef& item, UID uid) {
  IDataBase* db = item.GetDataBase();
  return db && uid.IsValid() ? Get<T>(db, uid) : InterfacePtr<T>();
}

// The table model of a table frame; null.
InterfacePtr<ITableModel> ModelOfFrame(const K2OzPageItemRef& ref, UID tableFrame) {
  auto tf = Of<ITableFrame>(ref, tableFrame);
  return tf ? Of<ITableModel>(ref, tf->GetTableModelUID()) : InterfacePtr<ITableModel>();
}

// Whole rows, from column 0 to the column count. The bottom and right edges of a GridArea are
// exclusive.
GridArea RowsArea(RowRange rows, int32_t columns) { return GridArea(rows.start, 0, rows.End(), columns); }

}  // namespace

// ---- OzInlineItem ----

OzInlineItem::OzInlineItem(const K2OzPageItemRef& ref) : K2OzPageItemRef(ref) {}
OzInlineItem::OzInlineItem(OzDocument* doc, const UID& uid) : K2OzPageItemRef(doc, uid) {}
OzInlineItem::OzInlineItem(OzDocument* doc, unsigned long uid) : K2OzPageItemRef(doc, uid) {}

int32_t OzInlineItem::GetAnchorCharCount() const {
  auto anchor = Of<IAnchor>(*this, GetUID());
  return anchor ? anchor->GetAnchorCharCount() : 0;
}

// The index counts from the start of the anchor's own text thread, not of the story: an anchor at
// 120 in a thread that starts at 100 gives 20. If no thread is found, the story index is returned;
// without an anchor the result is -1.
int32_t OzInlineItem::GetAnchorTextIndex() const {
  auto anchor = Of<IAnchor>(*this, GetUID());
  if (!anchor || anchor->GetAnchorIndex() < 0) return -1;
  int32_t at = anchor->GetAnchorIndex();
  auto dict = Of<IStoryThreadDict>(*this, anchor->GetTextModelUID());
  InterfacePtr<IStoryThread> thread(dict ? dict->QueryThread(at) : nullptr);
  return at - (thread ? thread->GetTextStart() : 0);
}

// r is reset first, so an item without inline bounds does not leave the caller's old values in it.
// The conversion to spread coordinates needs a document and is left out without one.
OzRect& OzInlineItem::GetBounds(OzRect& r) const {
  r = OzRect();
  if (auto bounds = Of<IInlineBounds>(*this, GetUID())) r.Set(bounds->GetInlineBounds());
  if (GetDocument()) GetDocument()->NativeSpreadToSpread(&r);
  return r;
}

bool OzInlineItem::IsAnchoredPageItem() const {
  auto h = Of<IHierarchy>(*this, GetUID());
  return h && h->GetChildCount() > 0;
}

bool OzInlineItem::IsAnchoredTableFrameItem() const { return bool(Of<ITableFrame>(*this, GetUID())); }

OzPageItem OzInlineItem::GetAnchoredPageItem() const {
  auto h = Of<IHierarchy>(*this, GetUID());
  // Only the first child counts as the anchored item; an item without children gives gNull.
  if (!h || h->GetChildCount() == 0) return OzPageItem::gNull;
  return OzPageItem(GetDocument(), h->GetChildUID(0));
}

OzTableItem OzInlineItem::GetAnchoredTableItem() const {
  auto tf = Of<ITableFrame>(*this, GetUID());
  return tf ? OzTableItem(GetDocument(), tf->GetTableModelUID()) : OzTableItem();
}

// A table frame knows its container, whereas any other inline item has to be found through the
// composed text. Both ways lead to a UID from which the enclosing graphic frame is looked up.
OzPageItem OzInlineItem::GetOwningTextItem() const {
  IDataBase* db = GetDataBase();
  UID found;
  if (auto tf = Of<ITableFrame>(*this, GetUID())) {
    found = tf->GetContainerUID();
  } else if (auto anchor = Of<IAnchor>(*this, GetUID())) {
    auto model = Of<ITextModel>(*this, anchor->GetTextModelUID());
    K2Parcel parcel;
    // The parcel that shows the anchor, or the last one when the anchor is overset.
    if (model && TextComposer::ParcelAt(db, model->GetFrameListUID(), anchor->GetAnchorIndex(), &parcel))
      found = parcel.frame;
  }
  UID frame = found.IsValid() ? itemref_findface(db, found, IID_IGRAPHICFRAMEDATA) : kInvalidUID;
  return frame.IsValid() ? OzPageItem(GetDocument(), frame) : OzPageItem::gNull;
}

// Decides by the text thread that holds the anchor: the main thread of the story starts at 0 and
// leads to a text frame, any later start is taken as the text of a table cell and leads to a cell
// item.
OzPageItem OzInlineItem::GetOwningItem() const {
  IDataBase* db = GetDataBase();
  auto anchor = Of<IAnchor>(*this, GetUID());
  int32_t at = anchor ? anchor->GetAnchorIndex() : -1;
  auto dict = anchor ? Of<IStoryThreadDict>(*this, anchor->GetTextModelUID()) : InterfacePtr<IStoryThreadDict>();
  InterfacePtr<IStoryThread> thread(dict && at >= 0 ? dict->QueryThread(at) : nullptr);
  if (!thread) return OzPageItem::gNull;
  if (thread->GetTextStart() != 0) {
    // The text of a table cell: the cell item, laid out in the table frame of its row.
    auto model = Of<ITableModel>(*this, thread->GetTableModelUID());
    auto layout = model ? InterfacePtr<ITableLayout>(model, ITableLayout::kDefaultIID) : InterfacePtr<ITableLayout>();
    if (!layout) return OzPageItem::gNull;
    // A cell item needs two parts, the table frame that shows the row and the cell's grid ID. The
    // frame comes from the layout, since a table can run over several frames.
    GridAddress a = model->GetGridAddress(thread->GetCellGridID());
    UID tf = layout->GetRowFrameUID(a.row);
    return tf.IsValid() ? OzPageItem(GetDocument(), tf, thread->GetCellGridID()) : OzPageItem::gNull;
  }
  auto list = Of<IFrameList>(*this, thread->GetFrameListUID());
  if (!list || list->GetFrameCount() == 0) return OzPageItem::gNull;
  // Starts with the last frame, which remains the answer when no parcel holds the anchor, as with
  // overset text.
  int32_t index = list->GetFrameCount() - 1;
  // Each parcel covers start up to but not including start + span: with parcels 0 to 50 and 50 to
  // 80, an anchor at 50 belongs to the second.
  for (auto& r : TextComposer::Compose(db, thread->GetFrameListUID()))
    if (at >= r.start && at < r.start + r.span) index = list->GetFrameIndex(r.frame);
  UID frame = itemref_findface(db, list->GetNthFrameUID(index), IID_IGRAPHICFRAMEDATA);
  return frame.IsValid() ? OzPageItem(GetDocument(), frame) : OzPageItem::gNull;
}

// Covers only the rows this one frame shows, where OzTableItem::NewCellIterator covers a table or
// a whole text frame. Null when the item is no table frame, when its layout is not valid or when
// it shows no rows. The caller owns the iterator.
IOzPageItemIterator* OzInlineItem::NewTableFrameItemCellIterator() const {
  auto tf = Of<ITableFrame>(*this, GetUID());
  auto model = ModelOfFrame(*this, GetUID());
  if (!tf || !model || !tf->IsValid()) return nullptr;
  // The rows the frame shows: repeated headers, its body rows, repeated footers.
  std::vector<GridArea> areas;
  for (RowRange r : {tf->GetHeaderRows(), tf->GetBodyRows(), tf->GetFooterRows()})
    if (r.count > 0) areas.push_back(RowsArea(r, model->GetColumnCount()));
  if (areas.empty()) return nullptr;
  return new K2TableCellForwardIterator(GetDocument(), model, areas);
}

// Composes the text only as far as the anchor, so that its position can be relied on. Without an
// anchor or a text model nothing happens.
void OzInlineItem::RecomposeThruThisInlineItem() const {
  auto anchor = Of<IAnchor>(*this, GetUID());
  auto model = anchor ? Of<ITextModel>(*this, anchor->GetTextModelUID()) : InterfacePtr<ITextModel>();
  if (model) TextComposer::Recompose(GetDataBase(), model->GetFrameListUID(), anchor->GetAnchorIndex());
}

// ---- OzTableItem ----

OzTableItem::OzTableItem() : K2OzPageItemRef(nullptr) {}
OzTableItem::OzTableItem(OzDocument* doc, const UID& uid) : K2OzPageItemRef(doc, uid) {}

// Without a frame the iterator runs over the total area of the table; with one, only over the rows
// shown in that text frame. The result is not null even without a model; such an iterator simply
// yields nothing. The caller owns it.
IOzPageItemIterator* OzTableItem::NewCellIterator(const OzPageItem* frame) const {
  auto model = Of<ITableModel>(*this, GetUID());
  std::vector<GridArea> areas;
  if (model && !frame) areas.push_back(model->GetTotalArea());
  if (model && frame) {
    IDataBase* db = GetDataBase();
    // For a cell the frame meant is the text frame around its table, as the cell's own UID is that
    // of a table frame.
    UID reference = frame->IsTableCell() ? frame->GetOwningTextItem().GetUID() : frame->GetUID();
    InterfacePtr<ITableLayout> layout(model, ITableLayout::kDefaultIID);
    // Each row range once, in layout order: a repeated header counts for every frame it is in.
    std::vector<RowRange> ranges;
    for (UID u : layout ? layout->GetTableFrames() : std::vector<UID>()) {
      auto tf = Get<ITableFrame>(db, u);
      // One text frame can hold several table frames of the table, so the search goes on after a
      // match.
      if (!tf || itemref_findface(db, tf->GetContainerUID(), IID_IGRAPHICFRAMEDATA) != reference) continue;
      for (RowRange r : {tf->GetHeaderRows(), tf->GetBodyRows(), tf->GetFooterRows()})
        if (r.count > 0 && std::find(ranges.begin(), ranges.end(), r) == ranges.end()) ranges.push_back(r);
    }
    for (RowRange r : ranges) areas.push_back(RowsArea(r, model->GetColumnCount()));
  }
  return new K2TableCellForwardIterator(GetDocument(), model, areas);
}

// The given cell is included in both directions. In a table with columns 0 to 4, the cell in row
// 2, column 3 gives columns 3 and 4 going forward, and 3, 2, 1, 0 going back. A cell outside the
// table leaves the area as constructed.
IOzPageItemIterator* OzTableItem::NewRowCellIterator(const OzTableAddress& cell, bool forward) const {
  auto model = Of<ITableModel>(*this, GetUID());
  GridArea t = model ? model->GetTotalArea() : GridArea();
  GridArea area;
  if (t.topRow <= cell.row && cell.row < t.bottomRow && t.leftCol <= cell.column && cell.column < t.rightCol)
    area = forward ? GridArea(cell.row, cell.column, cell.row + 1, t.rightCol)
                   : GridArea(cell.row, t.leftCol, cell.row + 1, cell.column + 1);
  std::vector<GridArea> areas{area};
  if (forward) return new K2TableCellForwardIterator(GetDocument(), model, areas);
  return new K2TableCellReverseIterator(GetDocument(), model, areas);
}

// ---- Cell iterators ----

K2TableCellBaseIterator::K2TableCellBaseIterator(OzDocument* doc, const ITableModel* model,
                                                 const std::vector<GridArea>& areas)
    : mCurrent(doc, kInvalidUID), mModel(model, ITableModel::kDefaultIID) {
  // Empty areas are dropped here, so the iterators need not test for them.
  for (const GridArea& a : areas)
    if (!a.IsEmpty()) mAreas.push_back(a);
}

K2TableCellBaseIterator::~K2TableCellBaseIterator() = default;

// Loads the first area and so also restarts an iteration under way. The constructor does not load
// it, so an iteration begins here and goes on with NextObject.
OzPageItem* K2TableCellBaseIterator::FirstObject() {
  _init();
  return NextObject();
}

// Hands out the same item on each call: the iterator owns it and the next step overwrites it. A
// caller that needs a cell for longer must copy it.
OzPageItem* K2TableCellBaseIterator::Yield(GridAddress a) {
  InterfacePtr<ITableLayout> layout(mModel, ITableLayout::kDefaultIID);
  mCurrent.SetItem(layout ? layout->GetRowFrameUID(a.row) : kInvalidUID, mModel->GetGridID(a));
  return &mCurrent;
}

// mAreaIndex is the next area to load, not the current one, hence 1 while area 0 is being read.
void K2TableCellForwardIterator::_init() {
  mAreaIndex = 1;
  mCells.clear();
  mPosition = 0;
  if (mModel && !mAreas.empty()) mCells = mModel->GetCells(mAreas[0]);
}

OzPageItem* K2TableCellForwardIterator::NextObject() {
  // A loop rather than a single test, because an area may yield no cells and must then be skipped.
  // At the end mPosition stays past the cells, so further calls return null again.
  while (mModel && mPosition >= mCells.size()) {
    if (mAreaIndex >= int32_t(mAreas.size())) return nullptr;
    mCells = mModel->GetCells(mAreas[size_t(mAreaIndex++)]);
    mPosition = 0;
  }
  if (!mModel) return nullptr;
  return Yield(mCells[mPosition++]);
}

// The mirror of the forward iterator: areas are taken from last to first and the cells of each are
// reversed, which allows mPosition to count upwards here too. After loading, mAreaIndex is the
// next area down, and -1 means none is left.
void K2TableCellReverseIterator::_init() {
  mAreaIndex = int32_t(mAreas.size()) - 1;
  mCells.clear();
  mPosition = 0;
  if (mModel && mAreaIndex >= 0) {
    mCells = mModel->GetCells(mAreas[size_t(mAreaIndex)]);
    std::reverse(mCells.begin(), mCells.end());
    mAreaIndex--;
  }
}

OzPageItem* K2TableCellReverseIterator::NextObject() {
  while (mModel && mPosition >= mCells.size()) {
    if (mAreaIndex < 0) return nullptr;
    mCells = mModel->GetCells(mAreas[size_t(mAreaIndex--)]);
    std::reverse(mCells.begin(), mCells.end());
    mPosition = 0;
  }
  if (!mModel) return nullptr;
  return Yield(mCells[mPosition++]);
}

// ---- OzPageItem: tables and inline items ----

ITableModel* OzPageItem::QueryTableModel() const {
  // forget passes the reference on to the caller, who must release it, as GetTableCellAddress does
  // by putting it into an InterfacePtr.
  return IsTableCell() ? ModelOfFrame(*this, GetUID()).forget() : nullptr;
}

// An item that is not a table cell gives a default address.
OzTableAddress OzPageItem::GetTableCellAddress() const {
  InterfacePtr<ITableModel> model(QueryTableModel());
  if (!model) return OzTableAddress();
  GridAddress a = model->GetGridAddress(GetGridID());
  return OzTableAddress{a.row, a.col};
}

OzTableItem OzPageItem::GetOwningTableItem() const {
  auto tf = IsTableCell() ? Of<ITableFrame>(*this, GetUID()) : InterfacePtr<ITableFrame>();
  return tf ? OzTableItem(GetDocument(), tf->GetTableModelUID()) : OzTableItem();
}

// A cell item carries the UID of its table frame, which is itself the inline item. Any other item
// is inline only if its direct parent is an anchor; if not, the result has an invalid UID.
OzInlineItem OzPageItem::GetOwningInlineItem() const {
  if (IsTableCell()) return OzInlineItem(GetDocument(), GetUID());
  InterfacePtr<IHierarchy> node(QueryPageItemNode());
  UID parent = node ? node->GetParentUID() : kInvalidUID;
  if (parent.IsValid() && Of<IAnchor>(*this, parent)) return OzInlineItem(GetDocument(), parent);
  return OzInlineItem(GetDocument(), kInvalidUID);
}

// Inline items go through their anchor. Others climb the hierarchy from the parent until a node
// has an ITextColumnSizer, and the graphic frame around that node is the answer.
OzPageItem OzPageItem::GetOwningTextItem() const {
  if (IsInline()) return GetOwningInlineItem().GetOwningTextItem();
  IDataBase* db = GetDataBase();
  InterfacePtr<IHierarchy> node(QueryPageItemNode());
  auto h = node ? Get<IHierarchy>(db, node->GetParentUID()) : InterfacePtr<IHierarchy>();
  // The limit of 256 levels ends the climb even if the parents should form a loop.
  for (int depth = 0; h && depth < 256; depth++) {
    UID u = ::GetUID(h.get());
    if (Get<ITextColumnSizer>(db, u)) {
      UID frame = itemref_findface(db, u, IID_IGRAPHICFRAMEDATA);
      return frame.IsValid() ? OzPageItem(GetDocument(), frame) : OzPageItem::gNull;
    }
    h = Get<IHierarchy>(db, h->GetParentUID());
  }
  return OzPageItem::gNull;
}

// Works only when the table frame is no longer valid, and may change this item: after recomposing,
// the cell's row can lie in another table frame.
void OzPageItem::RecomposeThruThisTableCell() {
  auto tf = IsTableCell() ? Of<ITableFrame>(*this, GetUID()) : InterfacePtr<ITableFrame>();
  if (!tf || tf->IsValid()) return;
  IDataBase* db = GetDataBase();
  UID table = tf->GetTableModelUID();
  auto model = Of<ITableModel>(*this, table);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeTableCmdBoss));
  if (!model || !cmd) return;
  cmd->SetItemList(UIDList(db, table));
  cmd->SetUndoability(ICommand::kAutoUndo);
  if (OzProcessCommand(cmd) != kSuccess) {
    // The item keeps its old frame when the command fails.
    return;
  }
  // The grid ID stands for the cell across the recomposition, while its frame and row are looked
  // up anew. SetItem then moves this item to the new frame, unless the row has none.
  GridID cell = GetGridID();
  UID now = Get<ITableLayout>(db, table)->GetRowFrameUID(model->GetGridAddress(cell).row);
  if (now.IsValid()) SetItem(now, cell);
}
