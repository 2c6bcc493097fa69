/*
 * Turns the host's layout, text and table selections into one list of page item entries, and puts
 * a saved selection back. The overloads for host targets find the frame or group behind what is
 * selected and pass a new entry to the basic Add, which also keeps the mode in step. The manager
 * hands out one shared selection that it refills at each grab. A snapshot holds its own selection
 * and the active tool, and restores them once, on request or when it is destroyed.
 */
#include "oz/OzSelection.h"

#include <algorithm>

#include "indesign/IApplication.h"
#include "indesign/IDocument.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzUtils.h"

// ---- OzSelection ----

void OzSelection::Clear() {
  mMode = kEmpty;
  while (!mEntries.empty()) mEntries.pop_back();  // the last first
}

void OzSelection::Set(const OzSelection& other) {
  // Without this test, Clear would empty the very list that is about to be copied.
  if (&other == this) return;
  Clear();
  mMode = other.mMode;
  mEntries = other.mEntries;
}

// The list takes its own reference, so the caller keeps the one it has. The first entry sets the
// mode and a later one of the other kind makes it kMixed, which then stays: frame, text, frame
// gives kFrames, kMixed, kMixed.
void OzSelection::Add(const OzPageItemSelection* entry) {
  if (!entry) return;
  auto* e = const_cast<OzPageItemSelection*>(entry);
  mEntries.push_back(OzRef<OzPageItemSelection>::Retain(e));
  SelectionMode own = e->IsContentSelection() ? kContent : kFrames;
  if (mEntries.size() == 1)
    mMode = own;
  else if (own != mMode)
    mMode = kMixed;
}

// The temporary takes over the reference that the new object starts with and drops it after Add
// has retained its own, which leaves the list as the owner.
void OzSelection::AddNew(OzPageItemSelection* made) { Add(OzRef<OzPageItemSelection>(made).get()); }

namespace {

UID FrameOf(IDataBase* db, UID item) { return itemref_findface(db, item, IID_IGRAPHICFRAMEDATA); }

// Classes derived from the image boss count as images too.
bool IsImage(IDataBase* db, UID item) {
  return K2ObjectModel::IsDerivedFrom(db->GetClass(item), kImageItemBoss);
}

// The table frame that lays out the cell's row; kInvalidUID for an overset row.
UID CellFrame(IDataBase* db, UID table, GridID cell) {
  auto model = Get<ITableModel>(db, table);
  auto layout = Get<ITableLayout>(db, table);
  if (!model || !layout) return kInvalidUID;
  return layout->GetRowFrameUID(model->GetGridAddress(cell).row);
}

}  // namespace

// The order of the tests decides the entry: frame data comes first, then image, then group. An
// image is entered through the frame around it, and whatever is left over through the frame found
// for it, or not at all if there is none.
void OzSelection::Add(const ILayoutTarget* target) {
  if (!target) return;
  UIDList items = target->GetUIDList(ILayoutTarget::kStripStandoffs | ILayoutTarget::kStripIfParentLocked);
  IDataBase* db = items.GetDataBase();
  OzRef<OzDocument> doc(db ? OzApplication::QueryDoc(db) : nullptr);
  for (UID item : items.UIDs()) {
    if (auto data = Get<IGraphicFrameData>(db, item)) {
      OzPageItemType type = data->IsTextFrame() ? kOzTextItemType : data->IsGraphicFrame() ? kOzGraphicItemType
                                                                                          : kOzFrameItemType;
      AddNew(new OzPageItemSelection(OzPageItem(doc.get(), item), type));
    } else if (IsImage(db, item)) {
      UID frame = FrameOf(db, item);
      if (doc && frame.IsValid()) AddNew(new OzImageSelection(OzPageItem(doc.get(), frame)));
    } else if (IPageItemTypeUtils::IsGroup(db, item)) {
      AddNew(new OzPageItemSelection(OzPageItem(doc.get(), item), kOzGroupItemType));
    } else {
      UID frame = FrameOf(db, item);
      if (doc && frame.IsValid()) AddNew(new OzPageItemSelection(OzPageItem(doc.get(), frame), kOzFrameItemType));
    }
  }
}

// Adds at most one entry, with the range counted from the start of its story thread. With a thread
// starting at 120, the host range 125 to 130 is stored as 5 to 10.
void OzSelection::Add(const ITextTarget* target) {
  if (!target) return;
  InterfacePtr<ITextModel> model(target->QueryTextModel());
  if (!model) return;
  IDataBase* db = ::GetDataBase(model.get());
  OzRef<OzDocument> doc(OzApplication::QueryDoc(db));
  RangeData range = target->GetRange();
  InterfacePtr<IStoryThreadDict> dict(model, IStoryThreadDict::kDefaultIID);
  InterfacePtr<IStoryThread> thread(dict ? dict->QueryThread(range.Start()) : nullptr);
  int32 t = thread ? thread->GetTextStart() : 0;
  UID item;
  GridID cell = 0;
  // A thread that starts past 0 counts only if it belongs to a table cell; otherwise item stays
  // unset and nothing is added.
  if (t != 0) {
    UID table = thread->GetTableModelUID();
    if (Get<ICellContent>(db, table)) {
      cell = thread->GetCellGridID();
      item = CellFrame(db, table, cell);
    }
  } else {
    // Only the start of the range is looked up, so a selection running through several frames is
    // entered under the first.
    K2Parcel parcel;
    if (TextComposer::ParcelAt(db, model->GetFrameListUID(), range.Start(), &parcel)) item = FrameOf(db, parcel.frame);
  }
  if (doc && item.IsValid())
    AddNew(new OzTextSelection(OzPageItem(doc.get(), item, cell), OzTextRange(range.Start() - t, range.End() - t)));
}

// Makes one entry for each selected cell. Cells in overset rows have no frame and are left out.
void OzSelection::Add(const ITableTarget* target) {
  if (!target) return;
  UIDRef ref = target->GetModel();
  IDataBase* db = ref.GetDataBase();
  auto model = Get<ITableModel>(db, ref.GetUID());
  if (!model) return;
  OzRef<OzDocument> doc(OzApplication::QueryDoc(db));
  for (GridAddress a : model->GetCells(target->GetRange())) {
    GridID cell = model->GetGridID(a);
    UID frame = CellFrame(db, ref.GetUID(), cell);
    if (doc && frame.IsValid()) AddNew(new OzPageItemSelection(OzPageItem(doc.get(), frame, cell), kOzTableCellItemType));
  }
}

// ---- OzSelectionMgr ----

OzSelectionMgr* OzSelectionMgr::mInstancePtr = nullptr;

void OzSelectionMgr::DeleteInstance() {
  delete mInstancePtr;
  mInstancePtr = nullptr;
}

// The result belongs to the manager: the next grab refills the same object, and DeleteInstance
// ends its life. Use Set to keep a copy.
OzSelection* OzSelectionMgr::GrabSelection() {
  if (!mInstancePtr) return nullptr;
  mInstancePtr->GetSelection(&mInstancePtr->mSelection);
  return &mInstancePtr->mSelection;
}

// Answers only for a selection of exactly one entry. With several entries the mode is kEmpty as
// well, so that value does not prove that nothing is selected. Both out pointers may be null.
OzPageItem OzSelectionMgr::GetSelectedPageItem(OzSelection::SelectionMode* mode, OzPageItemType* type) {
  OzSelection* sel = GrabSelection();
  if (sel && sel->GetCount() == 1) {
    if (mode) *mode = sel->GetMode();
    if (type) *type = sel->GetNth(0)->GetType();
    return sel->GetNth(0)->GetItem();
  }
  if (mode) *mode = OzSelection::kEmpty;
  if (type) *type = kOzNoItemType;
  return OzPageItem::gNull;
}

bool OzSelectionMgr::IsSelectionInFrontDocument() {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  IDocument* front = LayoutUIUtils::GetFrontDocument();
  return sel && front && sel->GetDataBase() == ::GetDataBase(front);
}

// ---- OzSelectionSnapshot ----

namespace {

ClassID ActiveToolClass() {
  InterfacePtr<ITool> tool(ToolBoxUtils::QueryActiveTool());
  return tool ? ::GetClass(tool.get()) : kInvalidClass;
}

}  // namespace

OzSelectionSnapshot::OzSelectionSnapshot() : mTool(ClassID{IID_ITOOL.Get()}) {
  ClassID active = ActiveToolClass();
  if (active != kInvalidClass) mTool = active;
  // Without a selection manager there is nothing to keep but the tool.
  if (OzSelectionMgr::GrabInstance()) OzSelectionMgr::GrabInstance()->GetSelection(&mSaved);
}

// Restoring here covers early returns from the caller's scope; after an explicit Restore it does
// nothing.
OzSelectionSnapshot::~OzSelectionSnapshot() { Restore(); }

// Changes what will be restored, not the selection on screen, and only if a single text entry was
// saved.
void OzSelectionSnapshot::MoveText(const OzTextRange& range) {
  if (mSaved.GetCount() != 1) return;
  auto* text = dynamic_cast<const OzTextSelection*>(mSaved.GetNth(0));
  if (!text) return;
  // Built before the list is cleared, because text points into an entry that Clear may destroy.
  OzRef<OzPageItemSelection> moved(new OzTextSelection(text->GetItem(), range));
  mSaved.Clear();
  mSaved.Add(moved.get());
}

void OzSelectionSnapshot::Restore() {
  if (mRestore) RestoreSelection();
  mRestore = false;
}

// Brings back the tool and the first saved entry only, even if several were saved.
void OzSelectionSnapshot::RestoreSelection() {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  if (!sel) return;
  sel->DeselectAll();
  if (ActiveToolClass() != mTool) {
    InterfacePtr<ITool> tool(ToolBoxUtils::QueryTool(mTool));
    if (tool) ToolBoxUtils::SetActiveTool(tool);
  }
  if (mSaved.GetCount() < 1) return;
  const OzPageItemSelection* first = mSaved.GetNth(0);
  const OzPageItem& item = first->GetItem();
  // The item may have been deleted since the snapshot was taken; the selection then stays empty.
  if (!item.GetDocument() || !item.GetUID().IsValid() || !item.Exists()) return;
  if (!first->IsContentSelection()) {
    item.Select();
  } else if (auto* text = dynamic_cast<const OzTextSelection*>(first)) {
    item.SelectText(text->GetRange());
  } else {
    // Content other than text is the frame's first child, so that child is selected instead of the
    // frame.
    auto h = Get<IHierarchy>(item.GetDataBase(), item.GetUID());
    InterfacePtr<ILayoutSelectionSuite> suite(sel, ILayoutSelectionSuite::kDefaultIID);
    if (h && suite && h->GetChildCount() > 0)
      suite->SelectPageItems(UIDList(item.GetDataBase(), h->GetChildUID(0)), Selection::kReplace);
  }
}

// ---- Selecting page items ----

void OzPageItem::Select() const {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  if (!sel) return;
  // Selecting an item that is gone clears the selection, so that the old one is not mistaken for
  // it.
  if (!Exists()) {
    sel->DeselectAll();
    return;
  }
  if (IsSelected()) return;
  InterfacePtr<ILayoutSelectionSuite> suite(sel, ILayoutSelectionSuite::kDefaultIID);
  if (!suite) return;
  if (sel->SelectionExists()) sel->DeselectAll();
  IDataBase* db = GetDataBase();
  UID target;
  if (IsTableCell()) {
    target = GetOwningTextItem().GetUID();  // the text frame that holds the table
  } else {
    target = itemref_findface(db, GetUID(), IID_IPAGEITEMSHAPE);
  }
  if (target.IsValid()) suite->SelectPageItems(UIDList(db, target), Selection::kReplace);
}

// Takes a range relative to the thread, as the text overload of Add stores it, and adds the
// thread's start again.
void OzPageItem::SelectText(const OzTextRange& range) const {
  K2Utils::SelectTextTool();
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  if (!sel) return;
  InterfacePtr<IStoryThread> thread(QueryStoryThread());
  if (!thread) return;
  int32_t s = thread->GetTextStart(), n = thread->GetTextSpan();
  // A frame of an empty story shows no character: both ends stay on the thread.
  int32_t last = std::max(n - 1, 0);
  // With a thread at 120 of span 10, last is 9, so the range 5 to 50 becomes 125 to 129.
  int32_t start = std::clamp(range.GetStart(), 0, last) + s;
  int32_t end = std::clamp(range.GetEnd(), 0, last) + s;
  sel->DeselectAll();
  InterfacePtr<ITextSelectionSuite> suite(sel, ITextSelectionSuite::kDefaultIID);
  if (suite)
    suite->SetTextSelection(UIDRef(GetDataBase(), thread->GetTextModelUID()), RangeData(start, end),
                            Selection::kScrollIntoView);
}
