// Text frames as composed: the column item's range and options, text insets, story
// threads, the deterministic composer, and objects anchored in text with their commands.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IAnchoredObject.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISubject.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/ITransform.h"

namespace {

using k2::PersistentPart;
using k2::Fail;

// RegisterTextFrameClasses binds each of these ids to one implementation class and names them
// again in the boss tables, so two classes must not share an id.
constexpr ImplementationID kTextFrameColumnImpl{0x1F300};
constexpr ImplementationID kTextFrameOptionsImpl{0x1F301};
constexpr ImplementationID kTextInsetImpl{0x1F302};
constexpr ImplementationID kTextInsetDataImpl{0x1F303};
constexpr ImplementationID kStoryThreadImpl{0x1F304};
constexpr ImplementationID kStoryThreadDictImpl{0x1F305};
constexpr ImplementationID kFrameListThreadImpl{0x1F306};
constexpr ImplementationID kAnchorImpl = kHostAnchorImpl;
constexpr ImplementationID kInlineBoundsImpl{0x1F308};
constexpr ImplementationID kInlineDataImpl{0x1F309};
constexpr ImplementationID kAnchoredObjectDataImpl{0x1F30A};
constexpr ImplementationID kWorkspaceAnchoredDataImpl{0x1F30B};
constexpr ImplementationID kAnchoredDataCmdDataImpl{0x1F30C};
constexpr ImplementationID kVJCmdImpl{0x1F30D};
constexpr ImplementationID kTextInsetCmdImpl{0x1F30E};
constexpr ImplementationID kInlineInsertCmdImpl{0x1F30F};
constexpr ImplementationID kAnchoredSettingsCmdImpl{0x1F310};
constexpr ImplementationID kTextOptionsImpl{0x1F311};

// Stands in the text for one anchored object. Objects carry no stored index: the nth such
// character belongs to the nth entry of the story's owned items, so text and list have to change
// together.
constexpr char16_t kAnchorChar = 0xFFFC;

// Keeps no range of its own. Start and span are asked of the composer on each call, so they follow
// edits to the text or the frames without being told.
class TextFrameColumnImpl : public CPMUnknown<ITextFrameColumn> {
 public:
  using CPMUnknown::CPMUnknown;
  UID GetFrameListUID() const override {
    InterfacePtr<IMultiColumnTextFrame> mc(this, IMultiColumnTextFrame::kDefaultIID);
    return mc ? mc->GetFrameListUID() : kInvalidUID;
  }
  // Goes through Composed, which first brings the list up to date when the database has changed
  // since the last call; a plain getter can therefore set off a compose.
  TextComposer::FrameRange Range() const {
    return k2::ComposedRange(GetDataBaseOfBoss(), GetFrameListUID(), ::GetUID(this));
  }
  int32 TextStart() const override { return Range().start; }
  int32 TextSpan() const override { return Range().span; }
};

class TextFrameOptionsImpl : public PersistentPart<ITextFrameOptions> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetVerticalJustification() const override { return fVJ; }
  void SetVerticalJustification(int32 vj) override { Change(fVJ, vj); }
  int32 GetFirstBaselineMetric() const override { return fBaseline; }
  void SetFirstBaselineMetric(int32 m) override { Change(fBaseline, m); }
  PMReal GetColumnValueA() const override { return fA; }
  void SetColumnValueA(PMReal v) override { Change(fA, v); }
  PMReal GetColumnValueB() const override { return fB; }
  void SetColumnValueB(PMReal v) override { Change(fB, v); }
  int32 GetCapacity() const override { return fCapacity; }
  // Any negative value is stored as -1, which means "not set": TextComposer::Capacity then works
  // the number out from the frame's size. Zero is a real setting, a frame that takes no text.
  void SetCapacity(int32 n) override { Change(fCapacity, n < 0 ? -1 : n); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    // One call serves both reading and writing, so the order of the fields is the stored format.
    // Moving or adding one changes how existing data reads.
    k2::XferFields(s, fVJ, fBaseline, fA, fB, fCapacity);
  }
  int32 fVJ = 0, fBaseline = 0;
  PMReal fA = 0, fB = 0;
  int32 fCapacity = -1;
};

class TextOptionsImpl : public CPMUnknown<ITextOptions> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetFirstBaselineMetric() const override { return fBaseline; }
  void SetFirstBaselineMetric(int32 metric) override { fBaseline = metric; }
  PMReal GetMinFirstBaselineOffset() const override { return fMinOffset; }
  void SetMinFirstBaselineOffset(PMReal offset) override { fMinOffset = offset; }
  int32 fBaseline = 0;
  PMReal fMinOffset = 0;
};

template <class Base>
class TextInsetImpl : public k2::DataPart<Base> {
 public:
  using k2::DataPart<Base>::DataPart;
  PMRect GetRectInset() const override { return f; }
  // `this->` is needed because Change comes from a base that depends on the template parameter.
  // The same body serves the persistent inset of a frame and the plain one a command carries.
  void SetRectInset(const PMRect& r) override { this->Change(f, r); }
  void ReadWrite(IPMStream* s, ImplementationID) { s->XferRect(f); }
  PMRect f;
};
using PersistTextInset = TextInsetImpl<PersistentPart<ITextInset>>;
using PlainTextInset = TextInsetImpl<CPMUnknown<ITextInset>>;

// A thread asked for: a plain value, filled in by whoever makes it.
class StoryThreadImpl : public CPMUnknown<IStoryThread> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetTextStart() const override { return fStart; }
  int32 GetTextSpan() const override { return fSpan; }
  UID GetTextModelUID() const override { return fStory; }
  UID GetFrameListUID() const override { return fList; }
  UID GetTableModelUID() const override { return fTable; }
  int32 GetCellGridID() const override { return fCell; }
  // The defaults describe a thread outside any table: no table model and cell 0. QueryThread
  // overwrites only the fields that apply to the thread it found.
  int32 fStart = 0, fSpan = 0;
  UID fStory, fList, fTable;
  int32 fCell = 0;
};

// Of a frame list: the main thread of its story.
class FrameListThreadImpl : public CPMUnknown<IStoryThread> {
 public:
  using CPMUnknown::CPMUnknown;
  // Reached through the frame list on the same boss; null when that interface or the story is
  // absent, which GetTextSpan turns into a length of 0.
  InterfacePtr<ITextModel> Model() const {
    InterfacePtr<IFrameList> list(this, IFrameList::kDefaultIID);
    return list ? Get<ITextModel>(GetDataBaseOfBoss(), list->GetTextModelUID()) : InterfacePtr<ITextModel>();
  }
  int32 GetTextStart() const override { return 0; }
  int32 GetTextSpan() const override {
    auto m = Model();
    if (!m) return 0;
    // A story that keeps a table's cells has an empty main thread.
    InterfacePtr<IStoryThreadDict> dict(m, IStoryThreadDict::kDefaultIID);
    // `&&` binds before `?:`, so a story without a dictionary counts as one without a table and
    // gives its full length. With a table the main thread is the single character at index 0, the
    // same split QueryThread makes. The composer takes its total from here, so cell text never
    // flows through the frame list.
    return dict && dict->GetTableModelUID().IsValid() ? 1 : m->TotalLength();
  }
  UID GetTextModelUID() const override {
    InterfacePtr<IFrameList> list(this, IFrameList::kDefaultIID);
    return list ? list->GetTextModelUID() : kInvalidUID;
  }
  // This object sits on the frame list's own boss, so the UID of that boss is the answer.
  UID GetFrameListUID() const override { return ::GetUID(this); }
  UID GetTableModelUID() const override { return kInvalidUID; }
  int32 GetCellGridID() const override { return 0; }
};

class StoryThreadDictImpl : public PersistentPart<IStoryThreadDict> {
 public:
  using PersistentPart::PersistentPart;
  // Makes a new thread object on each call and hands its reference to the caller through forget().
  // Null for an index outside 0 to TotalLength() - 1, and for one that neither the main thread nor
  // a cell covers.
  IStoryThread* QueryThread(int32 index) const override {
    IDataBase* db = GetDataBaseOfBoss();
    InterfacePtr<ITextModel> model(this, ITextModel::kDefaultIID);
    if (!model || index < 0 || index >= model->TotalLength()) return nullptr;
    InterfacePtr<IStoryThread> t(static_cast<IStoryThread*>(CreateObject(kStoryThreadBoss, IStoryThread::kDefaultIID)));
    if (!t) return nullptr;
    // The cast relies on kStoryThreadBoss being registered with StoryThreadImpl for this
    // interface; another implementation there would make the field writes below invalid.
    auto* impl = static_cast<StoryThreadImpl*>(t.get());
    impl->fStory = ::GetUID(this);
    // Without a table the story is one thread, shown by its frame list.
    if (!fTable.IsValid()) {
      impl->fSpan = model->TotalLength();
      impl->fList = model->GetFrameListUID();
      return t.forget();
    }
    // From here on the frame list stays invalid: neither a cell's thread nor the one-character
    // main thread of a table story gets one.
    impl->fTable = fTable;
    if (index == 0) {
      impl->fSpan = 1;
      return t.forget();
    }
    auto table = Get<ITableModel>(db, fTable);
    GridArea all = table ? table->GetTotalArea() : GridArea();
    // Searches the cells one by one, so the cost grows with the table. The range is half open: a
    // cell with start 5 and span 3 answers for 5, 6 and 7, and a cell with span 0 matches nothing.
    for (GridAddress a : table ? table->GetCells(all) : std::vector<GridAddress>()) {
      GridID id = table->GetGridID(a);
      int32 start = 0, span = 0;
      if (table->GetCellThread(id, &start, &span) && index >= start && index < start + span) {
        impl->fStart = start;
        impl->fSpan = span;
        impl->fCell = id;
        return t.forget();
      }
    }
    return nullptr;
  }
  UID GetTableModelUID() const override { return fTable; }
  void SetTableModelUID(UID t) override { Change(fTable, t); }
  const std::vector<UID>& GetOwnedItems() const override { return fOwned; }
  void SetOwnedItems(const std::vector<UID>& v) override { Change(fOwned, v); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fTable, fOwned);
  }
  // When valid, the story holds this table's cells and its main thread shrinks to one character.
  UID fTable;
  // In the order of the anchor characters in the text. K2InsertAnchor keeps that order and
  // AnchorIndexOf relies on it.
  std::vector<UID> fOwned;
};

// The story an anchored object belongs to, and its place among the story's anchors.
int32 AnchorIndexOf(IDataBase* db, UID story, UID owned) {
  auto dict = Get<IStoryThreadDict>(db, story);
  // -1 stands for a missing story, an object the story doesn't list, and a listed object whose
  // anchor character is absent.
  if (!dict) return -1;
  const auto& v = dict->GetOwnedItems();
  auto it = std::find(v.begin(), v.end(), owned);
  if (it == v.end()) return -1;
  // The place in the list is the ordinal of the anchor: an object at list index 2 sits at the
  // third anchor character, wherever edits have moved it.
  return TextComposer::AnchorPosition(db, story, int32(it - v.begin()));
}

// An inline object is anchored by itself; a table frame by its table model.
class AnchorImpl : public CPMUnknown<IAnchor> {
 public:
  using CPMUnknown::CPMUnknown;
  // Returns the UID to look for in the story's owned items and sets the story beside it. Inline
  // data is tried first; a boss with neither interface gives two invalid UIDs, which lead to an
  // anchor index of -1.
  UID Owned(UID* story) const {
    IDataBase* db = GetDataBaseOfBoss();
    if (InterfacePtr<IInlineData> data(this, IInlineData::kDefaultIID); data) {
      *story = data->GetStoryUID();
      return ::GetUID(this);
    }
    InterfacePtr<ITableFrame> tf(this, ITableFrame::kDefaultIID);
    auto table = tf ? Get<ITableModel>(db, tf->GetTableModelUID()) : InterfacePtr<ITableModel>();
    *story = table ? table->GetStoryUID() : kInvalidUID;
    // The table model is what the story lists, so all frames of one table report the same anchor.
    return tf ? tf->GetTableModelUID() : kInvalidUID;
  }
  UID GetTextModelUID() const override {
    UID story;
    Owned(&story);
    return story;
  }
  // Worked out anew on each call by scanning the story's text, since no index is stored that an
  // edit could make stale.
  int32 GetAnchorIndex() const override {
    UID story;
    UID owned = Owned(&story);
    return AnchorIndexOf(GetDataBaseOfBoss(), story, owned);
  }
  int32 GetAnchorCharCount() const override { return GetAnchorIndex() >= 0 ? 1 : 0; }
};

class InlineBoundsImpl : public CPMUnknown<IInlineBounds> {
 public:
  using CPMUnknown::CPMUnknown;
  PMRect GetInlineBounds() const override {
    InterfacePtr<IHierarchy> h(this, IHierarchy::kDefaultIID);
    // An inline object shows its first child only; before a child is moved in, the bounds are an
    // empty rectangle.
    if (!h || h->GetChildCount() == 0) return PMRect();
    return LayoutUtils::GetBoundsInSpread(GetDataBaseOfBoss(), h->GetChildUID(0));
  }
};

void XferAnchoredSettings(IPMStream* s, IAnchoredObjectData::Settings& v) {
  // The order of these integers, followed by the fields below, is the stored layout for both the
  // document's defaults and each inline object.
  for (int32* e : {&v.position, &v.anchoredSide, &v.alignment, &v.anchorPoint, &v.horizontalRef, &v.verticalRef,
                   &v.verticalAlignment})
    s->XferInt32(*e);
  k2::XferFields(s, v.offset.x, v.offset.y, v.spaceBefore, v.keepWithinFrame, v.preventManualPositioning, v.relativeToSpine);
}

// An inline object's settings (anchored), the workspace's defaults and a command's.
template <class Base, bool Anchored>
class AnchoredObjectDataImpl : public k2::DataPart<Base> {
 public:
  using k2::DataPart<Base>::DataPart;
  using Settings = IAnchoredObjectData::Settings;
  const Settings& GetSettings() const override { return f; }
  void SetSettings(const Settings& s) override { this->Change(f, s); }
  // Fixed by the template argument: true for the data on an inline object, false for the workspace
  // defaults and for a command's copy.
  bool IsAnchored() const override { return Anchored; }
  void ReadWrite(IPMStream* s, ImplementationID) { XferAnchoredSettings(s, f); }
  Settings f;
};

// Sets the vertical justification of the column items in the list (IIntData).
bool KnownVJ(const IIntData* vj) { return vj->Get() >= 0 && vj->Get() <= 3; }
// KnownVJ admits the values 0 to 3 only; the command template gets both the check and this setter.
void SetVJ(ITextFrameOptions* item, const IIntData* vj) { item->SetVerticalJustification(vj->Get()); }
using VerticalJustificationCmd = k2::SetOnItemsCmd<IIntData, ITextFrameOptions, SetVJ, KnownVJ>;

// Sets the text inset of the graphic frames in the list (the command's ITextInset).
bool InsetOk(const ITextInset* d) {
  PMRect r = d->GetRectInset();
  // Each side is tested with >= because a comparison with NaN is false. Rewritten as "reject if <
  // 0", the test would let NaN through.
  return r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0;  // NaN too
}
void SetInset(ITextInset* item, const ITextInset* d) { item->SetRectInset(d->GetRectInset()); }
using TextInsetCmd = k2::SetOnItemsCmd<ITextInset, ITextInset, SetInset, InsetOk>;

}  // namespace

// Inserts an anchor character at `at` (before the final return for -1) and records `owned`
// as the object it anchors; the anchor's text index, or -1.
int32 K2InsertAnchor(IDataBase* db, UID story, int32 at, UID owned) {
  auto model = Get<ITextModel>(db, story);
  auto dict = Get<IStoryThreadDict>(db, story);
  if (!model || !dict) return -1;
  // The last character is the story's final return and has to stay last, so it bounds the
  // position. In a story of 10 characters mainEnd is 9, and both -1 and 12 become 9, just before
  // the return.
  int32 mainEnd = model->TotalLength() - 1;
  if (at < 0 || at > mainEnd) at = mainEnd;
  std::u16string before = model->GetText(0, at);
  // The number of anchors in front of `at` is the slot the new owner takes: with anchors at 3 and
  // 8 and `at` = 5 it is 1, between the two existing owners.
  int32 ordinal = int32(std::count(before.begin(), before.end(), kAnchorChar));
  std::vector<UID> owners = dict->GetOwnedItems();
  // An anchor character that was typed first (a story puts U+FFFC, then makes the item
  // inline there) carries the object; otherwise the anchor is inserted.
  std::u16string all = model->GetText(0, mainEnd);
  // Two things must hold to reuse a character: it is an anchor, and the story has more anchors
  // than owners, so at least one is still free. With equal counts each anchor is taken and a new
  // one goes in ahead of it.
  bool typed = at < mainEnd && all[size_t(at)] == kAnchorChar &&
               int32(std::count(all.begin(), all.end(), kAnchorChar)) > int32(owners.size());
  if (!typed) model->Insert(at, std::u16string(1, kAnchorChar));
  // Anchors typed without an object can make the count exceed the list, for example 1 anchor in
  // front and 0 owners. The limit keeps the insert position below within the vector.
  ordinal = std::min<int32>(ordinal, int32(owners.size()));
  owners.insert(owners.begin() + ordinal, owned);
  dict->SetOwnedItems(owners);
  return at;
}

namespace {

// Makes each page item of the list an anchored object at a text position of a story.
class InlineInsertCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Anchor Object"); }
  // Three changes per item: an anchor in the text, a new inline object in the column that shows
  // it, and the item moved inside that object with its matrix rewritten so it doesn't shift on the
  // page.
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IUIDData> storyData(this, IUIDData::kDefaultIID);
    InterfacePtr<IIntData> at(this, IIntData::kDefaultIID);
    UID story = storyData ? storyData->GetUID() : kInvalidUID;
    auto model = db ? Get<ITextModel>(db, story) : InterfacePtr<ITextModel>();
    if (!model || !at || GetItemList()->IsEmpty()) return Fail();
    UIDList inlines(db);
    // May be -1, which K2InsertAnchor reads as the end of the story; after the first item it holds
    // a real index.
    int32 pos = at->Get();
    for (UID item : GetItemList()->UIDs()) {
      auto h = Get<IHierarchy>(db, item);
      // An item that is, or contains, the story's first frame is refused: anchoring it would put
      // the frame inside an object that lies in the frame itself.
      if (!h || !Get<IGeometry>(db, item) || LayoutUtils::IsSelfOrAncestor(db, item, ModelFrame(db, model))) return Fail();
      UID inl = db->NewUID(kInlineBoss);
      // Set before anything asks for the anchor, since AnchorImpl finds the story through this
      // value.
      Get<IInlineData>(db, inl)->SetStoryUID(story);
      pos = K2InsertAnchor(db, story, pos, inl);
      if (pos < 0) return Fail();
      // The object lies in the frame that shows its anchor and keeps its place on the spread.
      K2Parcel parcel;
      // Asked after the anchor is in the text, so the composer already counts it. ParcelAt falls
      // back to the last parcel, so an anchor in overset text still gets a column; it fails only
      // when the story has no parcels.
      UID column = TextComposer::ParcelAt(db, model->GetFrameListUID(), pos, &parcel) ? parcel.frame : kInvalidUID;
      if (!column.IsValid()) return Fail();
      // Has to be read before the moves below, because they change the parent chain that this
      // matrix is built from.
      PMMatrix toSpread = TransformUtils::InnerToPasteboard(db, item);
      LayoutUtils::MoveItem(db, inl, column, -1);
      LayoutUtils::MoveItem(db, item, inl, -1);
      PMMatrix columnToSpread = TransformUtils::InnerToPasteboard(db, column);
      // A column scaled to nothing has no inverse, and then no matrix could keep the item in
      // place.
      if (!columnToSpread.Invert()) return Fail();
      // Inner to spread, then spread to column. The inline object is registered without geometry,
      // so the item's matrix leads straight to column space. With plain shifts: an item at x = 100
      // on the spread in a column at x = 40 gets 60.
      Get<IGeometry>(db, item)->SetInnerToParentMatrix(toSpread * columnToSpread);
      Get<IAnchoredObjectData>(db, inl)->SetSettings(DefaultSettings(db));
      inlines.Append(inl);
      // The next item is anchored right behind this one, so the objects follow each other in list
      // order.
      pos++;
    }
    // The command's list now names the new inline objects instead of the page items, which is how
    // a caller learns their UIDs.
    SetItemList(inlines);
    // Kept for DoNotify, which runs after Do and announces the change on this story.
    fStory = story;
  }
  void DoNotify() override { k2::AnnounceTextChange(this, GetItemList()->GetDataBase(), fStory); }

  // The story's first frame, or an invalid UID for a story that isn't placed in one.
  static UID ModelFrame(IDataBase* db, const InterfacePtr<ITextModel>& model) {
    auto list = Get<IFrameList>(db, model->GetFrameListUID());
    return list && list->GetFrameCount() > 0 ? list->GetNthFrameUID(0) : kInvalidUID;
  }
  // New objects start with the settings of the document's workspace, or with the built-in defaults
  // where that has none.
  static IAnchoredObjectData::Settings DefaultSettings(IDataBase* db) {
    auto doc = Get<IDocument>(db, db->GetRootUID());
    InterfacePtr<IAnchoredObjectData> defaults(doc ? doc->GetDocWorkSpace() : UIDRef(), IAnchoredObjectData::kDefaultIID);
    return defaults ? defaults->GetSettings() : IAnchoredObjectData::Settings();
  }
  UID fStory;
};

// Applies anchored-object settings (IIntData -1: all of them) to the inline objects.
class AnchoredSettingsCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IAnchoredObjectData> data(this, IAnchoredObjectData::kDefaultIID);
    InterfacePtr<IIntData> which(this, IIntData::kDefaultIID);
    // Only -1, the whole set of settings, is handled; any other value fails before a target is
    // touched.
    if (!db || !data || !which || which->Get() != -1) return Fail();
    const auto& s = data->GetSettings();
    // Checked before the loop, so a NaN or infinite distance reaches none of the objects.
    if (!std::isfinite(s.offset.x) || !std::isfinite(s.offset.y) || !std::isfinite(s.spaceBefore)) return Fail();
    for (UID u : GetItemList()->UIDs()) {
      auto target = Get<IAnchoredObjectData>(db, u);
      if (!target) return Fail();
      target->SetSettings(s);
    }
  }
};

}  // namespace

namespace {

// The inner box of a column item and its columns, as the composer fills them.
struct ColumnLayout {
  // In the column item's own coordinates, with the text inset already taken off.
  PMRect box;
  int32 columns = 1;
  PMReal gutter = 0, columnWidth = 0;
  int32 perLine = 0;  // characters; 0 when not even one fits
};

ColumnLayout LayoutOf(IDataBase* db, UID columnItem) {
  ColumnLayout l;
  auto geo = Get<IGeometry>(db, columnItem);
  if (!geo) return l;
  l.box = geo->GetStrokeBoundingBox();
  auto h = Get<IHierarchy>(db, columnItem);
  // The inset belongs to the graphic frame, which is the column item's parent. This is why the
  // composition also watches parents for changes.
  if (auto inset = h ? Get<ITextInset>(db, h->GetParentUID()) : InterfacePtr<ITextInset>()) {
    PMRect in = inset->GetRectInset();
    l.box = PMRect(l.box.left + in.left, l.box.top + in.top, l.box.right - in.right, l.box.bottom - in.bottom);
  }
  auto sizer = Get<ITextColumnSizer>(db, columnItem);
  l.columns = sizer ? std::max<int32>(1, sizer->GetNumberOfColumns()) : 1;
  l.gutter = sizer ? sizer->GetGutterWidth() : 0;
  // There is one gutter fewer than columns: a box 300 wide with 2 columns and a gutter of 20 gives
  // (300 - 20) / 2 = 140.
  l.columnWidth = (l.box.Width() - l.gutter * (l.columns - 1)) / l.columns;
  PMReal per = std::floor(l.columnWidth / kComposerCharWidth);
  // Insets wider than the frame make the width negative, and a NaN fails both comparisons; each
  // gives 0. The upper limit keeps the conversion to int32 in range.
  l.perLine = per > 0 && per < 1e8 ? int32(per) : 0;
  return l;
}

}  // namespace

// How many characters the frame takes. A capacity set in the options wins over the geometry, even
// for an item that has none; otherwise it is full lines times full columns.
int32 TextComposer::Capacity(IDataBase* db, UID columnItem) {
  auto options = Get<ITextFrameOptions>(db, columnItem);
  if (options && options->GetCapacity() >= 0) return options->GetCapacity();
  if (!Get<IGeometry>(db, columnItem)) return 0;
  ColumnLayout l = LayoutOf(db, columnItem);
  PMReal lines = std::floor(l.box.Height() / kComposerLineHeight);
  PMReal perLine = std::floor(l.columnWidth / kComposerCharWidth);
  // Written as "not greater than 0" so that NaN counts as no room, along with boxes that insets
  // have turned inside out.
  if (!(lines > 0) || !(perLine > 0)) return 0;
  // For example 10 lines of 30 characters in 2 columns hold 600. The product is limited before the
  // conversion, because a value beyond int32 can't be converted with a defined result.
  PMReal n = lines * perLine * l.columns;
  return n > 1e8 ? 100000000 : int32(n);
}

namespace {

struct ParagraphBreak {
  int32 at;        // where the text starts anew
  int32 location;  // the break's location (ITextAttrBreakMode)
  // Composed compares whole lists of breaks with this to tell whether a change to styles or text
  // moved one.
  friend bool operator==(const ParagraphBreak&, const ParagraphBreak&) = default;
};

// The places before `total` (after the first) where a break starts the text anew: paragraphs
// that start with a break, and the characters after one that carries an end break. Where both
// fall on one place the paragraph's start break holds.
std::vector<ParagraphBreak> BreaksOf(IDataBase* db, UID story, int32 total) {
  std::vector<ParagraphBreak> starts, ends;
  auto scanner = Get<IComposeScanner>(db, story);
  if (!scanner) return starts;
  // Walks the story one attribute run at a time; the scanner reports how far each run reaches.
  // Taking at least 1 keeps the loop moving when it reports 0. Location 0 means no break, and such
  // runs are passed over.
  auto each = [&](ClassID cls, auto&& found) {
    for (int32 i = 0; i < total;) {
      int32 count = 0;
      InterfacePtr<ITextAttrBreakMode> mode(
          static_cast<ITextAttrBreakMode*>(scanner->QueryAttributeAt(i, cls, ITextAttrBreakMode::kDefaultIID, &count)));
      int32 end = std::min(total, i + std::max<int32>(count, 1));
      if (mode && mode->Get() != 0) found(i, end, mode->Get());
      i = end;
    }
  };
  each(kTextAttrGotoNextXBoss, [&](int32 i, int32 end, int32 location) {
    for (int32 at = i; at < end;) {
      int32 start = 0, stop = 0;
      scanner->FindParagraph(at, &start, &stop);
      // A run can begin inside a paragraph, and that paragraph's start doesn't carry the
      // attribute. For a run from 12 to 40 over paragraphs 0-20 and 20-40, the first is dropped as
      // 0 < 12 and the second gives a break at 20. The story's first paragraph never breaks.
      if (start >= i && start > 0) starts.push_back(ParagraphBreak{start, location});
      // Goes to the next paragraph, and at least one character on, so an empty answer from the
      // scanner can't stop the loop.
      at = std::max(stop, at + 1);
    }
  });
  each(kTextAttrEndBreakBoss, [&](int32 i, int32 end, int32 location) {
    // Each character of the run breaks after itself, so the text starts anew at c + 1. A break
    // after the last character is left out, since no text follows it.
    for (int32 c = i; c < end && c + 1 < total; c++) ends.push_back(ParagraphBreak{c + 1, location});
  });
  if (ends.empty()) return starts;
  std::vector<ParagraphBreak> out;
  size_t s = 0, e = 0;
  // Merges two lists that are each in ascending order, as ComposeFrom searches the result by
  // bisection. Starts at 5 and 20 with ends at 5 and 9 give 5, 9 and 20, where 5 keeps the start
  // break's location.
  while (s < starts.size() || e < ends.size()) {
    if (e == ends.size() || (s < starts.size() && starts[s].at <= ends[e].at)) {
      if (e < ends.size() && ends[e].at == starts[s].at) e++;
      out.push_back(starts[s++]);
    } else {
      out.push_back(ends[e++]);
    }
  }
  return out;
}

// Page breaks (the host's locations 2, 4 and 5) go on to a frame on another page; the others
// to the next frame.
bool IsPageBreak(int32 location) { return location == 2 || location == 4 || location == 5; }

}  // namespace

namespace {

// What the composer worked out for one frame list, and what it read to do so: a change to the
// list's frames composes again from the first frame it can reach, one that reaches only other
// objects (pages, spreads, styles) from the first frame only when it changed the text's length
// or breaks, or when a page break makes owner pages count.
struct Composition {
  uint64_t log = 0, serial = 0;  // the database's change log and its serial when composed
  UID story;
  // No text has this length, so an entry not yet composed differs from whatever ReadText finds.
  int32 total = -1;
  std::vector<ParagraphBreak> breaks;
  bool pageBreaks = false;
  // One per frame in list order, empty frames included, so an index here is also the index in the
  // frame list, in `after` and in `parents`.
  std::vector<TextComposer::FrameRange> ranges;
  struct State {
    bool waiting = false;  // after a page break: frames on page `off` stay empty
    UID off;
  };
  // Lets ComposeFrom resume in the middle of the list without going through the earlier frames
  // again.
  std::vector<State> after;                   // the state each frame leaves
  std::vector<UID> parents;                   // each frame's parent (it holds the text inset)
  // A parent shared by several frames maps to the first of them, so a changed inset composes again
  // from the earliest frame it affects.
  std::unordered_map<uint32, int32> indexOf;  // the frames and their parents: first frame index
  size_t announceFrom = 0;                    // frames from here may show other ranges than last announced
};

// Keyed by database, then by frame list. Made on the heap and never destroyed, so it outlasts
// other statics at exit. Adding entries leaves references to existing ones valid, which Composed
// relies on while it holds one.
std::map<const IDataBase*, std::unordered_map<uint32, Composition>>& Compositions() {
  static auto* m = new std::map<const IDataBase*, std::unordered_map<uint32, Composition>>;
  return *m;
}

// Lays out frames `from` on; the ranges before stay.
void ComposeFrom(IDataBase* db, IFrameList* list, Composition& c, size_t from) {
  for (size_t i = from; i < c.ranges.size(); i++) {
    for (uint32 u : {c.ranges[i].frame.Get(), c.parents[i].Get()}) {
      // An entry that points before `from` stays: it is a parent shared with a frame whose range
      // is kept.
      auto it = c.indexOf.find(u);
      if (it != c.indexOf.end() && size_t(it->second) >= from) c.indexOf.erase(it);
    }
  }
  // `from` must not exceed the number of ranges, or this would add blank entries instead of
  // cutting. Composed starts from that number and only lowers it.
  c.ranges.resize(from);
  c.after.resize(from);
  c.parents.resize(from);
  // Text goes on where the last kept frame ended, with the page state that frame left.
  int32 pos = from > 0 ? c.ranges[from - 1].start + c.ranges[from - 1].span : 0;
  Composition::State state = from > 0 ? c.after[from - 1] : Composition::State{};
  int32 n = list->GetFrameCount();
  for (int32 i = int32(from); i < n; i++) {
    TextComposer::FrameRange r;
    r.frame = list->GetNthFrameUID(i);
    r.start = pos;
    auto h = Get<IHierarchy>(db, r.frame);
    UID parent = h ? h->GetParentUID() : kInvalidUID;
    // emplace doesn't overwrite, so the lowest frame index wins for a UID already present.
    c.indexOf.emplace(r.frame.Get(), i);
    if (parent.IsValid()) c.indexOf.emplace(parent.Get(), i);
    c.parents.push_back(parent);
    // After a page break, frames on the page that was left are passed over. With frames A and B on
    // one page, C on the next and a page break in A, B stays empty and C takes the text.
    if (!(state.waiting && LayoutUtils::GetOwnerPageUID(db, r.frame) == state.off)) {  // else it stays empty
      state.waiting = false;
      r.span = std::min(TextComposer::Capacity(db, r.frame), c.total - pos);
      // Finds the first break strictly after `pos`; the one that began this frame's text lies at
      // `pos` and must not end it again. At pos 100 with room for 50 and a break at 120, the span
      // is cut to 20 and the next frame starts at 120.
      auto next = std::upper_bound(c.breaks.begin(), c.breaks.end(), pos,
                                   [](int32 at, const ParagraphBreak& b) { return at < b.at; });
      if (next != c.breaks.end() && next->at < pos + r.span) r.span = next->at - pos;
      pos += r.span;
      // Also true when the frame was full exactly at the break. Other kinds of break need no
      // state: ending the span already sends the text to the next frame.
      if (next != c.breaks.end() && next->at == pos && IsPageBreak(next->location)) {
        state.waiting = true;
        state.off = LayoutUtils::GetOwnerPageUID(db, r.frame);
      }
    }
    // An empty frame is recorded too, with start at `pos` and span 0, to keep the vectors in step
    // with the frame list.
    c.ranges.push_back(r);
    c.after.push_back(state);
  }
  // Takes the minimum so that an earlier change not yet announced isn't lost when a later compose
  // starts further down.
  c.announceFrom = std::min(c.announceFrom, from);
}

// The length comes from the frame list's thread, not the text model, so a story of table cells
// composes as one character.
void ReadText(IDataBase* db, IFrameList* list, IStoryThread* thread, Composition& c) {
  c.story = list->GetTextModelUID();
  c.total = thread->GetTextSpan();
  c.breaks = BreaksOf(db, c.story, c.total);
  c.pageBreaks = std::any_of(c.breaks.begin(), c.breaks.end(), [](auto& b) { return IsPageBreak(b.location); });
}

// The frame list's composition, brought up to date; null for no frame list.
const Composition* Composed(IDataBase* db, UID frameList) {
  auto list = db ? Get<IFrameList>(db, frameList) : InterfacePtr<IFrameList>();
  auto thread = db ? Get<IStoryThread>(db, frameList) : InterfacePtr<IStoryThread>();
  if (!list || !thread) {
    // A frame list that is gone must not leave its ranges behind for a later object with the same
    // UID.
    if (db) Compositions()[db].erase(frameList.Get());
    return nullptr;
  }
  const k2::ChangeLog& log = k2::ChangesOf(db);
  Composition& c = Compositions()[db][frameList.Get()];
  // The same log and serial mean nothing was written since the last compose, and the stored ranges
  // are returned as they are.
  if (c.log != log.id || c.serial != log.Serial()) {
    std::vector<UID> changed;
    // Starts past the last frame, meaning nothing to lay out; each finding below can only lower
    // it.
    size_t from = c.ranges.size();
    // False for a new entry, for another log, or when the log can't tell what changed since; then
    // everything is composed from the first frame.
    bool known = c.log == log.id && k2::ChangedSince(db, c.log, c.serial, &changed);
    bool other = !known, listChanged = !known;
    for (UID u : changed) {
      if (u == frameList) {
        listChanged = true;
      } else if (auto it = c.indexOf.find(u.Get()); it != c.indexOf.end()) {
        from = std::min(from, size_t(it->second));
      } else {
        // Neither the list, a frame nor a frame's parent: the text, a style or a page. Which one
        // isn't known, so the text is read again and compared.
        other = true;
      }
    }
    if (listChanged) {
      size_t n = size_t(list->GetFrameCount()), same = 0;
      while (same < n && same < c.ranges.size() && list->GetNthFrameUID(int32(same)) == c.ranges[same].frame) same++;
      // The first place where the list and the composed frames part. If A, B, C has become A, D,
      // B, C, only A matches and composing starts at 1.
      if (same < n || same < c.ranges.size()) from = std::min(from, same);
    }
    if (other || listChanged) {
      // Read into a separate object so the new length and breaks can be compared before they
      // replace the old ones. Changes to frames alone skip this scan of the story.
      Composition text;
      ReadText(db, list.get(), thread.get(), text);
      // With page breaks the layout depends on which page owns each frame, and a page change shows
      // in neither length nor breaks, so all frames are composed again.
      if (!known || text.story != c.story || text.total != c.total || text.breaks != c.breaks || c.pageBreaks)
        from = 0;
      c.story = text.story;
      c.total = text.total;
      c.breaks = std::move(text.breaks);
      c.pageBreaks = text.pageBreaks;
    }
    if (!known) {
      c.indexOf.clear();
      c.ranges.clear();
      c.announceFrom = 0;
    }
    // The second test covers frames removed from the end: with 3 ranges and 2 frames left, `from`
    // is 2, nothing is laid out anew, but the extra range still has to be cut off.
    if (from < size_t(list->GetFrameCount()) || from < c.ranges.size()) ComposeFrom(db, list.get(), c, from);
    c.log = log.id;
    c.serial = log.Serial();
  }
#ifndef NDEBUG
  // Debug builds compose the whole list too: what a change missed shows here.
  Composition whole;
  // Compares frames, starts, spans and the total with a compose from nothing, then stops the
  // program on a difference. It runs even when the stored result was reused.
  ReadText(db, list.get(), thread.get(), whole);
  ComposeFrom(db, list.get(), whole, 0);
  bool same = whole.ranges.size() == c.ranges.size() && whole.total == c.total;
  for (size_t i = 0; same && i < c.ranges.size(); i++)
    same = whole.ranges[i].frame == c.ranges[i].frame && whole.ranges[i].start == c.ranges[i].start &&
           whole.ranges[i].span == c.ranges[i].span;
  if (!same) {
    std::fprintf(stderr, "composer: frame list %u composed again differs from a whole compose\n", frameList.Get());
    std::abort();
  }
#endif
  return &c;
}

}  // namespace

// Returns a copy, which stays valid for the caller when a later call composes the list again.
std::vector<TextComposer::FrameRange> TextComposer::Compose(IDataBase* db, UID frameList) {
  const Composition* c = Composed(db, frameList);
  return c ? c->ranges : std::vector<FrameRange>();
}

TextComposer::FrameRange k2::ComposedRange(IDataBase* db, UID frameList, UID frame) {
  const Composition* c = Composed(db, frameList);
  if (!c) return {};
  auto it = c->indexOf.find(frame.Get());
  // The index also holds the frames' parents, so a parent's UID is found here too; comparing with
  // the frame itself turns it away.
  if (it == c->indexOf.end() || c->ranges[size_t(it->second)].frame != frame) return {};
  return c->ranges[size_t(it->second)];
}

// Hands out each changed stretch once: it returns the ranges from the first recomposed frame to
// the end and marks them announced. A second call with no change between gives an empty list.
std::vector<TextComposer::FrameRange> k2::ComposedSinceAnnounced(IDataBase* db, UID frameList) {
  const Composition* c = Composed(db, frameList);
  if (!c) return {};
  auto& m = const_cast<Composition&>(*c);
  std::vector<TextComposer::FrameRange> out(m.ranges.begin() + ptrdiff_t(std::min(m.announceFrom, m.ranges.size())),
                                            m.ranges.end());
  m.announceFrom = m.ranges.size();
  return out;
}

// Pointers that Composed returned for this database are invalid after this.
void k2::ForgetComposedLists(const IDataBase* db) { Compositions().erase(db); }

bool TextComposer::IsOverset(IDataBase* db, UID frameList) {
  const Composition* c = Composed(db, frameList);
  if (!c) return false;
  // The last range ends at the last character shown, even when its frame is empty. Without frames
  // nothing is shown, so any text at all is overset.
  int32 shown = c->ranges.empty() ? 0 : c->ranges.back().start + c->ranges.back().span;
  return shown < c->total;
}

std::vector<K2Parcel> TextComposer::Parcels(IDataBase* db, UID frameList) {
  std::vector<K2Parcel> out;
  for (auto& r : Compose(db, frameList)) {
    auto sizer = Get<ITextColumnSizer>(db, r.frame);
    int32 columns = sizer ? std::max<int32>(1, sizer->GetNumberOfColumns()) : 1;
    // Rounded up so the columns together hold at least the frame's capacity: 100 characters in 3
    // columns make 34 each, and a span of 80 is split into 34, 34 and 12. Columns beyond the text
    // still get a parcel with span 0.
    int32 perColumn = (Capacity(db, r.frame) + columns - 1) / columns;
    int32 at = r.start, left = r.span;
    for (int32 c = 0; c < columns; c++) {
      K2Parcel p;
      p.frame = r.frame;
      p.column = c;
      p.start = at;
      p.span = std::min(perColumn, left);
      at += p.span;
      left -= p.span;
      out.push_back(p);
    }
  }
  return out;
}

// An index that no parcel covers, such as one in overset text, gives the last parcel, so true
// doesn't mean the index is shown. False means the list has no parcels.
bool TextComposer::ParcelAt(IDataBase* db, UID frameList, int32 index, K2Parcel* parcel) {
  auto parcels = Parcels(db, frameList);
  if (parcels.empty()) return false;
  *parcel = parcels.back();
  for (auto& p : parcels)
    if (index >= p.start && index < p.start + p.span) {
      *parcel = p;
      break;
    }
  return true;
}

// Rebuilds the tables of the story whose frames are missing or out of date, each by its own
// command; true when at least one succeeded. The text ranges need no call, as Composed keeps them
// current.
bool TextComposer::Recompose(IDataBase* db, UID frameList, int32 index) {
  auto list = db ? Get<IFrameList>(db, frameList) : InterfacePtr<IFrameList>();
  auto dict = list ? Get<IStoryThreadDict>(db, list->GetTextModelUID()) : InterfacePtr<IStoryThreadDict>();
  if (!dict) return false;
  bool changed = false;
  for (UID owned : dict->GetOwnedItems()) {
    auto layout = Get<ITableLayout>(db, owned);
    if (!layout) continue;
    // A negative index takes in all tables; otherwise those anchored behind it are left for later.
    // A table whose anchor isn't found has -1 and is not skipped.
    if (index >= 0 && AnchorIndexOf(db, list->GetTextModelUID(), owned) > index) continue;
    bool valid = true;
    for (UID f : layout->GetTableFrames())
      if (auto tf = Get<ITableFrame>(db, f); !tf || !tf->IsValid()) valid = false;
    // A table without any frame passes the loop above as valid, so it is tested for separately.
    if (valid && !layout->GetTableFrames().empty()) continue;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kRecomposeTableCmdBoss));
    if (!cmd) continue;
    cmd->SetItemList(UIDList(db, owned));
    cmd->SetUndoability(ICommand::kAutoUndo);
    if (CmdUtils::ProcessCommand(cmd) == kSuccess) changed = true;
  }
  return changed;
}

// `n` counts from 0 and drops only at anchor characters, because && leaves n-- alone elsewhere.
// With anchors at 1 and 3 and n = 1, the one at 1 lowers n to 0 and the one at 3 is returned.
int32 TextComposer::AnchorPosition(IDataBase* db, UID story, int32 n) {
  auto model = db ? Get<ITextModel>(db, story) : InterfacePtr<ITextModel>();
  if (!model || n < 0) return -1;
  std::u16string text = model->GetText(0, model->TotalLength());
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == kAnchorChar && n-- == 0) return int32(i);
  return -1;
}

bool TextComposer::LineAt(IDataBase* db, UID columnItem, int32 index, K2WaxLine* line) {
  auto column = db ? Get<ITextFrameColumn>(db, columnItem) : InterfacePtr<ITextFrameColumn>();
  if (!column || !line) return false;
  for (const K2Parcel& p : Parcels(db, column->GetFrameListUID())) {
    // Only parcels of this column item that cover the index count, so an index in another frame or
    // in overset text ends in false.
    if (p.frame != columnItem || index < p.start || index >= p.start + p.span) continue;
    // Lines of whole characters down each column, inside the insets.
    ColumnLayout l = LayoutOf(db, columnItem);
    PMReal perLine = l.perLine;
    if (!(perLine >= 1) || perLine > 1e8) perLine = 1e8;  // a set capacity in a frame too narrow: one line
    PMReal lines = std::floor(l.box.Height() / kComposerLineHeight);
    int32 n = int32((index - p.start) / perLine);
    int32 row = lines >= 1 && lines < 1e8 ? n % int32(lines) : n;
    line->frame = columnItem;
    line->start = p.start + int32(n * perLine);
    // The last line of a parcel is cut at the parcel's end.
    line->span = std::min(int32(perLine), p.start + p.span - line->start);
    line->height = kComposerLineHeight;
    line->top = l.box.top + row * kComposerLineHeight;
    line->bottom = line->top + kComposerLineHeight;
    // Holds the y of the baseline, which the origin below uses as well.
    line->second = line->top + kComposerBaseline;
    line->origin = PMPoint(l.box.left + p.column * (l.columnWidth + l.gutter), line->second);
    return true;
  }
  return false;
}

std::vector<K2WaxRun> TextComposer::LineRuns(IDataBase*, UID, const K2WaxLine& line) {
  // The composer draws every character in one style.
  return {K2WaxRun{line.start, line.span, kComposerLineHeight}};
}

UID k2::FindSelfOrParentWith(IDataBase* db, UID item, PMIID iid) {
  // Remembers the UIDs already visited, so a parent chain that loops ends the walk instead of
  // running forever.
  std::set<UID> seen;
  for (UID u = item; db && u.IsValid() && seen.insert(u).second;) {
    if (InterfacePtr<IPMUnknown> p(db->Instantiate(u, iid)); p) return u;
    auto h = Get<IHierarchy>(db, u);
    if (!h) break;
    u = h->GetParentUID();
  }
  return kInvalidUID;
}

void k2::AnnounceTextChange(ICommand* cmd, IDataBase* db, UID story) {
  // The change is sent under the command's class, so observers can tell which command made it; a
  // story without a subject is passed over.
  if (auto subject = Get<ISubject>(db, story)) subject->ModelChange(::GetClass(cmd), ITextModel::kDefaultIID, cmd);
}

void k2::RegisterTextFrameClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TextFrameColumnImpl>(kTextFrameColumnImpl);
  M::RegisterImpl<TextFrameOptionsImpl>(kTextFrameOptionsImpl);
  M::RegisterImpl<PersistTextInset>(kTextInsetImpl);
  M::RegisterImpl<PlainTextInset>(kTextInsetDataImpl);
  M::RegisterImpl<StoryThreadImpl>(kStoryThreadImpl);
  M::RegisterImpl<StoryThreadDictImpl>(kStoryThreadDictImpl);
  M::RegisterImpl<FrameListThreadImpl>(kFrameListThreadImpl);
  M::RegisterImpl<AnchorImpl>(kAnchorImpl);
  M::RegisterImpl<InlineBoundsImpl>(kInlineBoundsImpl);
  // The inline object's data is just the UID of its story, so a ready-made value class is enough.
  M::RegisterImpl<k2::PersistentValue<IInlineData, UID>>(kInlineDataImpl);
  M::RegisterImpl<AnchoredObjectDataImpl<PersistentPart<IAnchoredObjectData>, true>>(kAnchoredObjectDataImpl);
  M::RegisterImpl<AnchoredObjectDataImpl<PersistentPart<IAnchoredObjectData>, false>>(kWorkspaceAnchoredDataImpl);
  M::RegisterImpl<AnchoredObjectDataImpl<CPMUnknown<IAnchoredObjectData>, false>>(kAnchoredDataCmdDataImpl);

  // RegisterAddIn puts interfaces on bosses that are defined elsewhere; the two RegisterClass
  // calls below define whole bosses.
  M::RegisterAddIn(kMultiColumnItemBoss,
                   {{ITextFrameColumn::kDefaultIID, kTextFrameColumnImpl},
                    {ITextFrameOptions::kDefaultIID, kTextFrameOptionsImpl}},
                   PluginID());
  M::RegisterAddIn(kSplineItemBoss, {{ITextInset::kDefaultIID, kTextInsetImpl}}, PluginID());
  M::RegisterAddIn(kTextStoryBoss, {{IStoryThreadDict::kDefaultIID, kStoryThreadDictImpl}}, PluginID());
  M::RegisterAddIn(kFrameListBoss, {{IStoryThread::kDefaultIID, kFrameListThreadImpl}}, PluginID());
  M::RegisterImpl<TextOptionsImpl>(kTextOptionsImpl);
  M::RegisterAddIn(kDocWorkspaceBoss,
                   {{IAnchoredObjectData::kDefaultIID, kWorkspaceAnchoredDataImpl},
                    {ITextOptions::kDefaultIID, kTextOptionsImpl}},
                   PluginID());
  M::RegisterClass(kStoryThreadBoss, kInvalidClass, {{IStoryThread::kDefaultIID, kStoryThreadImpl}});
  // Has a hierarchy but no geometry: it only links the column item to the page item, and
  // InlineInsertCmd computes the item's matrix on that basis.
  M::RegisterClass(kInlineBoss, kInvalidClass,
                   {{IHierarchy::kDefaultIID, kHostHierarchyImpl},
                    {IAnchor::kDefaultIID, kAnchorImpl},
                    {IInlineBounds::kDefaultIID, kInlineBoundsImpl},
                    {IInlineData::kDefaultIID, kInlineDataImpl},
                    {IAnchoredObjectData::kDefaultIID, kAnchoredObjectDataImpl}});

  // Each command boss lists the data interfaces its code queries; InlineInsertCmd, for one, fails
  // in Do without its story UID or its position.
  RegisterCommand<VerticalJustificationCmd>(kVerticalJustificationCmdBoss, kVJCmdImpl,
                                            {{IIntData::kDefaultIID, kIntDataImpl}});
  RegisterCommand<TextInsetCmd>(kTextInsetCmdBoss, kTextInsetCmdImpl, {{ITextInset::kDefaultIID, kTextInsetDataImpl}});
  RegisterCommand<InlineInsertCmd>(kInlineInsertCmdBoss, kInlineInsertCmdImpl,
                                   {{IUIDData::kDefaultIID, kUIDDataImpl}, {IIntData::kDefaultIID, kIntDataImpl}});
  RegisterCommand<AnchoredSettingsCmd>(
      kAnchoredObjectSettingsCmdBoss, kAnchoredSettingsCmdImpl,
      {{IAnchoredObjectData::kDefaultIID, kAnchoredDataCmdDataImpl}, {IIntData::kDefaultIID, kIntDataImpl}});
}

void k2::RegisterContentClasses() {
  RegisterTextFrameClasses();
  RegisterPictureClasses();
  RegisterTableClasses();
  RegisterTableCellClasses();
  RegisterGraphicAttributeClasses();
}
