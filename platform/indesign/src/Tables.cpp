// Tables: the table model with its cells' text threads, the layout of its rows in table
// frames across the story's text frames, and the table commands (ITable.h).
#include <cmath>
#include <unordered_map>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "StoryInternal.h"
#include "indesign/IAnchoredObject.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISubject.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"

// Holds a table's grid, lays its rows out in table frames along the story's text frames, and runs
// the commands that create, fill and extend it. The table is anchored in one story, while its
// cells' texts follow one another as threads in a second one. The model keeps a grid ID and a
// thread length for each cell, row by row, and the lengths must agree with the cell story after
// every edit. Layout works out what the frames should hold now; RecomposeThru stores that, and a
// table frame is valid while the two agree.
int32 K2InsertAnchor(IDataBase* db, UID story, int32 at, UID owned);

namespace {

using k2::PersistentPart;
using k2::Fail;

constexpr ImplementationID kTableModelImpl{0x1F340};
constexpr ImplementationID kTableLayoutImpl{0x1F341};
constexpr ImplementationID kTableFrameImpl{0x1F342};
constexpr ImplementationID kCellContentImpl{0x1F343};
constexpr ImplementationID kTableTextThreadsImpl{0x1F344};
constexpr ImplementationID kNewTableCmdDataImpl{0x1F345};
constexpr ImplementationID kNewTableCmdImpl{0x1F346};
constexpr ImplementationID kInsertRowsCmdImpl{0x1F347};
constexpr ImplementationID kSetCellTextCmdImpl{0x1F348};
constexpr ImplementationID kRecomposeTableCmdImpl{0x1F349};

// Rows run header, body, footer without gaps. The cell at row r and column c has index r * fCols +
// c in both fIDs and fLengths, so the two vectors must always change together.
class TableModelImpl : public PersistentPart<ITableModel> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetBodyRowCount() const override { return fBody; }
  int32 GetHeaderRowCount() const override { return fHeader; }
  int32 GetFooterRowCount() const override { return fFooter; }
  int32 GetRowCount() const override { return fHeader + fBody + fFooter; }
  int32 GetColumnCount() const override { return fCols; }
  GridArea GetTotalArea() const override { return GridArea(0, 0, GetRowCount(), fCols); }
  RowRange GetHeaderRows() const override { return RowRange(0, fHeader); }
  RowRange GetBodyRows() const override { return RowRange(fHeader, fBody); }
  RowRange GetFooterRows() const override { return RowRange(fHeader + fBody, fFooter); }
  GridID GetGridID(GridAddress a) const override {
    if (!AreaContains(GetTotalArea(), a)) return kInvalidGridID;
    // With 3 columns, row 2 and column 1 give index 7; GetGridAddress goes back with 7 / 3 = 2 and
    // 7 % 3 = 1.
    size_t k = size_t(a.row) * size_t(fCols) + size_t(a.col);
    return k < fIDs.size() ? fIDs[k] : kInvalidGridID;
  }
  GridAddress GetGridAddress(GridID id) const override {
    // An unknown ID gives a default GridAddress, whose row CellContentImpl compares with
    // kBadCoordinate.
    int32 k = Index(id);
    return k < 0 || fCols <= 0 ? GridAddress() : GridAddress(k / fCols, k % fCols);
  }
  PMReal GetRowHeight() const override { return fRowHeight; }
  // Zero, negative, infinite and NaN heights become 20, the same as the field's initial value.
  void SetRowHeight(PMReal h) override { Change(fRowHeight, h > 0 && std::isfinite(h) ? h : 20.0); }
  UID GetStoryUID() const override { return fStory; }
  UID GetCellStoryUID() const override { return fCellStory; }
  // The area is clipped to the table, so one that reaches outside gives only its inner cells, and
  // one wholly outside gives none. The order is row by row.
  std::vector<GridAddress> GetCells(const GridArea& area) const override {
    std::vector<GridAddress> out;
    GridArea t = GetTotalArea();
    for (int32 r = std::max(area.topRow, 0); r < std::min(area.bottomRow, t.bottomRow); r++)
      for (int32 c = std::max(area.leftCol, 0); c < std::min(area.rightCol, t.rightCol); c++) out.emplace_back(r, c);
    return out;
  }
  bool GetCellThread(GridID id, int32* start, int32* span) const override {
    int32 k = Index(id);
    if (k < 0 || size_t(k) >= fLengths.size()) return false;
    // The sizes tell whether the cache is current. A changed length leaves the sizes equal, so
    // SetLength has to empty fStarts itself.
    if (fStarts.size() != fLengths.size()) {
      fStarts.resize(fLengths.size());
      // Position 0 of the cell story belongs to no cell. Lengths 1, 4 and 2 give starts 1, 2 and
      // 6.
      int32 at = 1;
      for (size_t i = 0; i < fLengths.size(); i++) {
        fStarts[i] = at;
        at += fLengths[i];
      }
    }
    *start = fStarts[size_t(k)];
    *span = fLengths[size_t(k)];
    return true;
  }
  int32 Index(GridID id) const {
    if (id == kInvalidGridID) return -1;
    if (fIndexOf.size() != fIDs.size()) {
      fIndexOf.clear();
      // If a damaged record repeats an ID, emplace keeps its first place.
      for (size_t k = 0; k < fIDs.size(); k++) fIndexOf.emplace(fIDs[k], int32(k));
    }
    auto it = fIndexOf.find(id);
    return it == fIndexOf.end() ? -1 : it->second;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fHeader, fBody, fFooter, fCols, fNextID, fRowHeight, fStory, fCellStory);
    int32 n = int32(fIDs.size());
    s->XferInt32(n);
    if (s->IsReading()) {
      Changed();
      n = k2::ReadCount(s, n, kMaxTableCells);
      // The vectors get their full size first, so that the loop below has elements to read into.
      fIDs.assign(size_t(n), kInvalidGridID);
      fLengths.assign(size_t(n), 1);
    }
    for (size_t k = 0; k < size_t(n); k++) {
      k2::XferFields(s, fIDs[k], fLengths[k]);
    }
    // A damaged record keeps no cells it cannot account for, nor counts whose sums would
    // not fit: the rows, the cells and the threads' lengths are added up later.
    if (s->IsReading() && !Sound()) {
      fHeader = fBody = fFooter = fCols = 0;
      fIDs.clear();
      fLengths.clear();
    }
    if (s->IsReading()) Changed();
  }
  // Checks that the counts, the cells and the thread lengths fit together. Five rows of 4 columns
  // need exactly 20 cells: 19 leave a remainder, and 24 would make six rows. The sums are 64-bit
  // and the cells are divided, not the rows multiplied, so the check itself cannot overflow.
  bool Sound() const {
    if (fHeader < 0 || fBody < 0 || fFooter < 0 || fCols < 0) return false;
    const int64_t rows = int64_t(fHeader) + fBody + fFooter, cells = int64_t(fIDs.size());
    if (rows > INT32_MAX || (fCols == 0 ? cells != 0 : cells % fCols != 0 || cells / fCols != rows)) return false;
    int64_t length = 0;
    for (int32 n : fLengths) {
      if (n < 1) return false;
      length += n;
    }
    // Strictly less, because the threads start at 1: the end of the last one, 1 + length, must
    // still fit an int32.
    return length < INT32_MAX;
  }
  // Host internals: the commands build and change the model through these.
  void Resize(int32 header, int32 body, int32 footer, int32 cols) {
    // PreDirty comes before the first field is touched, here and in the other editing methods.
    PreDirty();
    Changed();
    fHeader = header;
    fBody = body;
    fFooter = footer;
    fCols = cols;
    fIDs.clear();
    // The counter runs on and does not restart, so an ID from the former grid does not come to
    // mean a new cell.
    for (int32 k = 0; k < GetRowCount() * cols; k++) fIDs.push_back(fNextID++);
    fLengths.assign(fIDs.size(), 1);
  }
  // Expects a row within or just after the body and a checked count; InsertTableRowsCmd sees to
  // both. With 3 columns, one row before row 2 puts three new IDs at index 6. Each new cell has
  // length 1, so the caller must add as many returns to the cell story.
  void InsertRows(int32 before, int32 count) {
    PreDirty();
    Changed();
    std::vector<GridID> ids;
    for (int32 k = 0; k < count * fCols; k++) ids.push_back(fNextID++);
    size_t at = size_t(before) * size_t(fCols);
    fIDs.insert(fIDs.begin() + ptrdiff_t(at), ids.begin(), ids.end());
    fLengths.insert(fLengths.begin() + ptrdiff_t(at), ids.size(), 1);
    fBody += count;
  }
  // The ID must belong to a cell: for an unknown one Index returns -1, which is no valid place in
  // the vector. The length counts the closing return and so is at least 1. Cell places do not
  // move, hence only the starts are dropped.
  void SetLength(GridID id, int32 len) {
    PreDirty();
    fLengths[size_t(Index(id))] = len;
    fStarts.clear();
  }
  void SetStories(UID story, UID cells) {
    PreDirty();
    fStory = story;
    fCellStory = cells;
  }
  int32 fHeader = 0, fBody = 0, fFooter = 0, fCols = 0;
  GridID fNextID = 1;
  PMReal fRowHeight = 20;
  UID fStory, fCellStory;
  std::vector<GridID> fIDs;
  std::vector<int32> fLengths;  // each cell's thread, its return included
  // Made again when first asked for after a change: an import asks for every cell's thread,
  // and a scan of the cells for each made large tables slow to read.
  mutable std::unordered_map<GridID, int32> fIndexOf;  // a cell's place among fIDs
  mutable std::vector<int32> fStarts;                 // where each cell's thread starts
  void Changed() {
    fIndexOf.clear();
    fStarts.clear();
  }
};

class CellContentImpl : public CPMUnknown<ICellContent> {
 public:
  using CPMUnknown::CPMUnknown;
  ContentType GetContentType(GridID id) const override {
    InterfacePtr<ITableModel> t(this, ITableModel::kDefaultIID);
    return t && t->GetGridAddress(id).row != kBadCoordinate ? kTextContentType : kInvalidContent;
  }
};

class TableTextThreadsImpl : public CPMUnknown<ITableTextThreads> {
 public:
  using CPMUnknown::CPMUnknown;
  // Goes from the grid ID to the thread's start in the cell story, then asks that story's
  // dictionary for the thread there. Null when the ID is unknown.
  IStoryThread* QueryThread(GridID id) const override {
    InterfacePtr<ITableModel> t(this, ITableModel::kDefaultIID);
    int32 start = 0, span = 0;
    if (!t || !t->GetCellThread(id, &start, &span)) return nullptr;
    auto dict = Get<IStoryThreadDict>(GetDataBaseOfBoss(), t->GetCellStoryUID());
    return dict ? dict->QueryThread(start) : nullptr;
  }
};

// What one table frame holds.
struct FrameLayout {
  UID container;
  RowRange header, body, footer;
  // IsValid relies on this to compare a stored layout with a fresh one, so a field added here
  // becomes part of that comparison.
  friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

// The layout the story's frames give the table now.
std::vector<FrameLayout> Layout(IDataBase* db, UID tableUID) {
  std::vector<FrameLayout> out;
  auto table = Get<ITableModel>(db, tableUID);
  auto story = table ? Get<ITextModel>(db, table->GetStoryUID()) : InterfacePtr<ITextModel>();
  auto dict = story ? Get<IStoryThreadDict>(db, table->GetStoryUID()) : InterfacePtr<IStoryThreadDict>();
  if (!dict) return out;
  const auto& owned = dict->GetOwnedItems();
  // The table's place among the story's owned items is what the composer needs to find its anchor.
  auto it = std::find(owned.begin(), owned.end(), tableUID);
  int32 anchor = it == owned.end() ? -1 : TextComposer::AnchorPosition(db, table->GetStoryUID(), int32(it - owned.begin()));
  if (anchor < 0) return out;
  UID list = story->GetFrameListUID();
  K2Parcel parcel;
  auto frames = Get<IFrameList>(db, list);
  // Without a parcel that holds the anchor there is no frame to begin in, and the layout is empty.
  if (!frames || !TextComposer::ParcelAt(db, list, anchor, &parcel)) return out;
  RowRange header = table->GetHeaderRows(), body = table->GetBodyRows(), footer = table->GetFooterRows();
  int32 next = body.start;
  // Starts in the frame that holds the anchor and goes on through the later ones. If the frames
  // run out first, the remaining body rows are in no frame.
  for (int32 k = frames->GetFrameIndex(parcel.frame); k >= 0 && k < frames->GetFrameCount(); k++) {
    UID col = frames->GetNthFrameUID(k);
    // Header and footer are repeated in each frame, so their rows are taken off the room for body
    // rows.
    int32 fits = K2TableRowsInFrame(db, col, table->GetRowHeight()) - header.count - footer.count;
    // Each frame takes at least one body row while any are left, even if it does not fit, so the
    // rows always move on. With 10 body rows, one header, one footer and room for 6 rows, the
    // frames take 4, 4 and 2.
    int32 take = std::min(std::max(fits, 1), body.End() - next);
    out.push_back(FrameLayout{col, header, RowRange(next, take), footer});
    next += take;
    // Tested after the push, so a table without body rows still gets one frame for its header and
    // footer.
    if (next >= body.End()) break;
  }
  return out;
}

class TableFrameImpl : public PersistentPart<ITableFrame> {
 public:
  using PersistentPart::PersistentPart;
  UID GetTableModelUID() const override { return fTable; }
  UID GetContainerUID() const override { return f.container; }
  bool HasHeader() const override { return f.header.count > 0; }
  bool HasFooter() const override { return f.footer.count > 0; }
  RowRange GetHeaderRows() const override { return f.header; }
  RowRange GetBodyRows() const override { return f.body; }
  RowRange GetFooterRows() const override { return f.footer; }
  RowRange GetRows() const override { return f.header.Union(f.body).Union(f.footer); }
  // False once the table has gained rows, a frame has changed its room or the anchor has moved in
  // a way that alters the layout, until the table is recomposed.
  bool IsValid() const override {
    IDataBase* db = GetDataBaseOfBoss();
    auto layout = Get<ITableLayout>(db, fTable);
    if (!layout) return false;
    const auto& frames = layout->GetTableFrames();
    auto it = std::find(frames.begin(), frames.end(), ::GetUID(this));
    auto now = Layout(db, fTable);
    // When the frame is not in the list this index is past the end; the order of the tests below
    // keeps it from being used then.
    size_t k = size_t(it - frames.begin());
    return it != frames.end() && frames.size() == now.size() && now[k] == f;
  }
  void SetLayout(UID table, UID container, RowRange header, RowRange body, RowRange footer) override {
    PreDirty();
    fTable = table;
    f = FrameLayout{container, header, body, footer};
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fTable, f.container);
    for (RowRange* r : {&f.header, &f.body, &f.footer}) {
      k2::XferFields(s, r->start, r->count);
    }
  }
  UID fTable;
  FrameLayout f;
};

class TableLayoutImpl : public PersistentPart<ITableLayout> {
 public:
  using PersistentPart::PersistentPart;
  const std::vector<UID>& GetTableFrames() const override { return fFrames; }
  void SetTableFrames(const std::vector<UID>& v) override { Change(fFrames, v); }
  // Header and footer rows are in every table frame, so for them the first frame is returned. A
  // row that has no frame gives kInvalidUID.
  UID GetRowFrameUID(int32 row) const override {
    IDataBase* db = GetDataBaseOfBoss();
    for (UID u : fFrames) {
      auto tf = Get<ITableFrame>(db, u);
      if (!tf) continue;
      for (RowRange r : {tf->GetHeaderRows(), tf->GetBodyRows(), tf->GetFooterRows()})
        if (row >= r.start && row < r.End()) return u;
    }
    return kInvalidUID;
  }
  void RecomposeThru(int32) override {
    // Laying out a row depends on the rows before it only, and the substitute's layout is
    // cheap: the whole table is laid out whatever row is asked for.
    IDataBase* db = GetDataBaseOfBoss();
    UID self = ::GetUID(this);
    auto layout = Layout(db, self);
    // A copy, so that the final comparison can tell whether the list changed at all and the stored
    // one is written only then.
    std::vector<UID> frames = fFrames;
    // Surplus frames go from the end, which leaves the remaining ones matched by index with the
    // layout. Each is taken from its parent before it is deleted, so the parent keeps no child
    // without an object.
    while (frames.size() > layout.size()) {
      UID gone = frames.back();
      frames.pop_back();
      if (auto h = Get<IHierarchy>(db, gone))
        if (auto parent = Get<IHierarchy>(db, h->GetParentUID())) parent->RemoveChild(gone);
      db->DeleteUID(gone);
    }
    for (size_t k = 0; k < layout.size(); k++) {
      // The list grows by one at a time, so k is at most its size here and existing frames are
      // used again before new ones are made.
      if (k == frames.size()) frames.push_back(db->NewUID(kTableFrameBoss));
      UID tf = frames[k];
      auto h = Get<IHierarchy>(db, tf);
      // A frame is moved only when its container differs; this also puts a newly made frame into
      // its text frame.
      if (h->GetParentUID() != layout[k].container) LayoutUtils::MoveItem(db, tf, layout[k].container, -1);
      Get<ITableFrame>(db, tf)->SetLayout(self, layout[k].container, layout[k].header, layout[k].body, layout[k].footer);
    }
    if (frames != fFrames) SetTableFrames(frames);
  }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(fFrames); }
  std::vector<UID> fFrames;
};

class NewTableCmdData : public CPMUnknown<INewTableCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

// The class test is what makes the static_cast valid: RegisterTableClasses gives kTableModelBoss
// this implementation. Null for anything else.
TableModelImpl* ModelImpl(IDataBase* db, UID table) {
  InterfacePtr<ITableModel> t = Get<ITableModel>(db, table);
  return t && db->GetClass(table) == kTableModelBoss ? static_cast<TableModelImpl*>(t.get()) : nullptr;
}

// Makes a table anchored in the story and lays it out.
class NewTableCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Insert Table"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<INewTableCmdData> data(this, INewTableCmdData::kDefaultIID);
    UID story = GetItemList()->First();
    if (!db || !data || !Get<ITextModel>(db, story) || !Get<IStoryThreadDict>(db, story)) return Fail();
    const auto& p = data->GetParams();
    // Summed in 64 bits, since three large row counts could overflow an int32 before the limit is
    // tested.
    int64_t rows = int64_t(p.headerRows) + p.bodyRows + p.footerRows;
    if (p.bodyRows < 0 || p.headerRows < 0 || p.footerRows < 0 || p.columns < 1 || rows < 1 ||
        rows * p.columns > kMaxTableCells || !(p.rowHeight > 0) || !std::isfinite(p.rowHeight))
      return Fail();
    // A table's cells keep their texts apart from the story it is anchored in.
    if (Get<IStoryThreadDict>(db, story)->GetTableModelUID().IsValid()) return Fail();
    UID table = db->NewUID(kTableModelBoss);
    UID cells = db->NewUID(kTextStoryBoss);
    TableModelImpl* model = ModelImpl(db, table);
    model->Resize(p.headerRows, p.bodyRows, p.footerRows, p.columns);
    model->SetRowHeight(p.rowHeight);
    model->SetStories(story, cells);
    Get<IStoryThreadDict>(db, cells)->SetTableModelUID(table);
    // One return for each cell, which matches the lengths of 1 that Resize has just set.
    Get<ITextModel>(db, cells)->Insert(0, std::u16string(size_t(rows * p.columns), u'\r'));
    if (K2InsertAnchor(db, story, p.position, table) < 0) return Fail();
    // Only after the anchor is in, because Layout finds the first frame through the anchor's
    // position.
    Get<ITableLayout>(db, table)->RecomposeThru(-1);
    SetItemList(UIDList(db, table));
    // The item list now names the table, so the story is kept for DoNotify.
    fStory = story;
  }
  void DoNotify() override { k2::AnnounceTextChange(this, GetItemList()->GetDataBase(), fStory); }
  UID fStory;
};

// Inserts body rows before a row (IIntData) of the table; the layout stays as it was until
// the table is recomposed.
class InsertTableRowsCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    UID table = GetItemList()->First();
    TableModelImpl* model = db ? ModelImpl(db, table) : nullptr;
    InterfacePtr<IIntData> before(this, IIntData::kDefaultIID), count(this, IID_ILENGTHDATA);
    if (!model || !before || !count) return Fail();
    int32 at = before->Get(), n = count->Get();
    RowRange body = model->GetBodyRows();
    // The row may equal the end of the body, which adds rows after the last body row and before
    // any footer. Header and footer rows cannot be split.
    if (at < body.start || at > body.End() || n < 1 ||
        (int64_t(model->GetRowCount()) + n) * model->GetColumnCount() > kMaxTableCells)
      return Fail();
    auto cells = Get<ITextModel>(db, model->GetCellStoryUID());
    if (!cells) return Fail();
    // Used when the rows go after the table's last row: the insertion point is just before the
    // story's final return. With "ab" in the last cell, its text is then closed by the first new
    // return, and the old final return closes the last new cell.
    int32 start = cells->TotalLength() - 1, span = 0;
    // The start is looked up before the model changes; after InsertRows, that address would belong
    // to a new cell.
    if (at < model->GetRowCount()) model->GetCellThread(model->GetGridID(GridAddress(at, 0)), &start, &span);
    model->InsertRows(at, n);
    // As many returns as InsertRows added cells, so that lengths and text agree again.
    cells->Insert(start, std::u16string(size_t(n * model->GetColumnCount()), u'\r'));
  }
};

// Gives a cell (IIntData: its grid ID) its text (IStringData).
class SetCellTextCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Typing"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    TableModelImpl* model = db ? ModelImpl(db, GetItemList()->First()) : nullptr;
    InterfacePtr<IIntData> id(this, IIntData::kDefaultIID);
    InterfacePtr<IStringData> text(this, IStringData::kDefaultIID);
    int32 start = 0, span = 0;
    // An ID that is not in the table fails here, which SetLength below depends on.
    if (!model || !id || !text || !model->GetCellThread(id->Get(), &start, &span)) return Fail();
    auto cells = Get<ITextModel>(db, model->GetCellStoryUID());
    if (!cells) return Fail();
    std::u16string s = k2::UnitsOf(text->GetString());
    // A cell's text is one paragraph here: returns would start threads of their own.
    if (s.find(u'\r') != std::u16string::npos) return Fail();
    // The closing return stays and the new text goes in front of it. For "abc" the span is 4:
    // three units are deleted, "xy" is inserted, and the length becomes 3.
    if (span > 1) cells->Delete(start, span - 1);
    cells->Insert(start, s);
    model->SetLength(id->Get(), int32(s.size()) + 1);
    fStory = model->GetCellStoryUID();
  }
  void DoNotify() override { k2::AnnounceTextChange(this, GetItemList()->GetDataBase(), fStory); }
  UID fStory;
};

class RecomposeTableCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    auto layout = db ? Get<ITableLayout>(db, GetItemList()->First()) : InterfacePtr<ITableLayout>();
    if (!layout) return Fail();
    layout->RecomposeThru(-1);
  }
};

}  // namespace

// The cells' story changed at `at` by `delta` units (the story's own insertion or deletion):
// the cell whose text it was grows or shrinks with it. A deletion never takes a cell's
// closing return into account (the story keeps it).
void K2CellTextChanged(IDataBase* db, UID table, int32 at, int32 delta) {
  TableModelImpl* m = ModelImpl(db, table);
  if (!m || delta == 0) return;
  int32 start = 1;
  std::vector<std::pair<GridID, int32>> changes;
  for (size_t k = 0; k < m->fLengths.size(); k++) {
    int32 span = m->fLengths[k];
    // Text inserted right before a cell's closing return still falls in that cell's span, so
    // typing at the end of a cell extends it.
    if (delta > 0 && at >= start && at < start + span) {
      changes.emplace_back(m->fIDs[k], span + delta);
      break;
    }
    if (delta < 0) {
      // The deleted range is clipped to each cell's text without its return. Take "abc" and "de",
      // starting at 1 and 5: deleting 3 units at position 3 takes one from the first cell (3 to 4)
      // and one from the second (5 to 6), so the spans go from 4 and 3 to 3 and 2.
      int32 from = std::max(at, start), to = std::min(at - delta, start + span - 1);
      if (to > from) changes.emplace_back(m->fIDs[k], span - (to - from));
    }
    start += span;
  }
  for (auto& c : changes) m->SetLength(c.first, c.second);
}

// Empty ranges are ignored wherever they start. Two ranges apart from each other give one that
// spans the gap: row 0 joined with rows 4 to 7 gives rows 0 to 7.
RowRange RowRange::Union(const RowRange& o) const {
  if (o.count <= 0) return *this;
  if (count <= 0) return o;
  int32 s = std::min(start, o.start), e = std::max(End(), o.End());
  return RowRange(s, e - s);
}

int32 K2TableRowsInFrame(IDataBase* db, UID columnItem, PMReal rowHeight) {
  auto geo = Get<IGeometry>(db, columnItem);
  if (!geo || !(rowHeight > 0)) return 0;
  PMRect box = geo->GetStrokeBoundingBox();
  auto h = Get<IHierarchy>(db, columnItem);
  PMReal height = box.Height();
  // The inset belongs to the column's parent item, so it is read there; without one the full
  // height counts.
  if (auto inset = h ? Get<ITextInset>(db, h->GetParentUID()) : InterfacePtr<ITextInset>())
    height -= inset->GetRectInset().top + inset->GetRectInset().bottom;
  // A box 210 high with insets of 5 and 5 and rows of 20 gives 200 / 20 = 10 rows.
  PMReal n = std::floor(height / rowHeight);
  // The range is tested before the cast, as converting a NaN or a huge value to int32 is
  // undefined. Layout turns a result of 0 into at least one body row.
  return n > 0 && n < 1e6 ? int32(n) : 0;
}

void k2::RegisterTableClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TableModelImpl>(kTableModelImpl);
  M::RegisterImpl<TableLayoutImpl>(kTableLayoutImpl);
  M::RegisterImpl<TableFrameImpl>(kTableFrameImpl);
  M::RegisterImpl<CellContentImpl>(kCellContentImpl);
  M::RegisterImpl<TableTextThreadsImpl>(kTableTextThreadsImpl);
  M::RegisterImpl<NewTableCmdData>(kNewTableCmdDataImpl);
  // The cell override interfaces are added to this same boss by RegisterTableCellClasses.
  M::RegisterClass(kTableModelBoss, kInvalidClass,
                   {{ITableModel::kDefaultIID, kTableModelImpl},
                    {ITableLayout::kDefaultIID, kTableLayoutImpl},
                    {ICellContent::kDefaultIID, kCellContentImpl},
                    {ITableTextThreads::kDefaultIID, kTableTextThreadsImpl},
                    {ISubject::kDefaultIID, kCSubjectImpl}});
  M::RegisterClass(kTableFrameBoss, kInvalidClass,
                   {{IHierarchy::kDefaultIID, kHostHierarchyImpl},
                    {ITableFrame::kDefaultIID, kTableFrameImpl},
                    {IAnchor::kDefaultIID, kHostAnchorImpl}});
  RegisterCommand<NewTableCmd>(kNewTableCmdBoss, kNewTableCmdImpl,
                               {{INewTableCmdData::kDefaultIID, kNewTableCmdDataImpl}});
  // The command has two integers of the same type, told apart by interface ID: the row under the
  // default one, the number of rows under IID_ILENGTHDATA.
  RegisterCommand<InsertTableRowsCmd>(kInsertTableRowsCmdBoss, kInsertRowsCmdImpl,
                                      {{IIntData::kDefaultIID, kIntDataImpl}, {IID_ILENGTHDATA, kIntDataImpl}});
  RegisterCommand<SetCellTextCmd>(kSetCellTextCmdBoss, kSetCellTextCmdImpl,
                                  {{IIntData::kDefaultIID, kIntDataImpl}, {IStringData::kDefaultIID, kStringDataImpl}});
  RegisterCommand<RecomposeTableCmd>(kRecomposeTableCmdBoss, kRecomposeTableCmdImpl);
}
