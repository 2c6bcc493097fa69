// Page items beyond their hierarchy: transforms, the set-bounding-box and transform
// commands, copying and deleting (IScrapItem), script labels and item kinds.
//
// Stream forms: script labels are int32 count, then per label key and value (host
// strings); a script-object link is one reference.
#include <cmath>
#include <map>
#include <set>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IItemCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/IPMStream.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/IScrapItem.h"
#include "indesign/IScript.h"
#include "indesign/ISpread.h"
#include "indesign/ITransform.h"
#include "indesign/K2Registry.h"

namespace {

using k2::XferString;

constexpr ImplementationID kTransformImpl{0x1F2D0};
constexpr ImplementationID kSetBoundingBoxCmdImpl{0x1F2D1};
constexpr ImplementationID kSetBoundingBoxCmdDataImpl{0x1F2D2};
constexpr ImplementationID kTransformCmdImpl{0x1F2D3};
constexpr ImplementationID kTransformCmdDataImpl{0x1F2D4};
constexpr ImplementationID kScrapItemImpl{0x1F2D5};
constexpr ImplementationID kCopyCmdDataImpl{0x1F2DF};
constexpr ImplementationID kDuplicateCmdImpl{0x1F2D6};
constexpr ImplementationID kScriptImpl{0x1F2D8};
constexpr ImplementationID kScriptObjectLinkImpl{0x1F2D9};
constexpr ImplementationID kSetScriptLabelCmdImpl{0x1F2DA};
constexpr ImplementationID kResizeItemsCmdImpl{0x1F4F6};
constexpr ImplementationID kResizeItemsCmdDataImpl{0x1F4F7};

using k2::Fail;
using k2::Finite;

PMPoint Centre(const PMRect& r) { return PMPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

class TransformImpl : public CPMUnknown<ITransform> {
 public:
  using CPMUnknown::CPMUnknown;
  // Holds no matrix of its own: each call reads the item's geometry through TransformUtils, so the
  // answer cannot fall behind a resize or a move.
  PMMatrix GetInnerToParentMatrix() const override { return TransformUtils::InnerToParent(Db(), Uid()); }

 private:
  IDataBase* Db() const { return GetDataBaseOfBoss(); }
  UID Uid() const { return ::GetUID(this); }
};

class SetBoundingBoxCmdData : public CPMUnknown<ISetBoundingBoxCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void SetBoundingBoxData(const PMRect& box, int32 space, int32 option) override {
    fBox = box;
    fSpace = space;
    fOption = option;
  }
  PMRect GetBoundingBox() const override { return fBox; }
  int32 GetCoordinateSpace() const override { return fSpace; }
  PMRect fBox;
  int32 fSpace = kPasteboardCoordinates, fOption = 0;
};

class TransformCmdData : public CPMUnknown<ITransformCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void SetTransformData(int32 space, const PMPoint& ref, int32 mode, const PMMatrix& m) override {
    fSpace = space;
    fRef = ref;
    fMode = mode;
    fMatrix = m;
  }
  int32 GetCoordinateSpace() const override { return fSpace; }
  PMPoint GetReferencePoint() const override { return fRef; }
  int32 GetMode() const override { return fMode; }
  PMMatrix GetMatrix() const override { return fMatrix; }
  int32 fSpace = kPasteboardCoordinates, fMode = 0;
  PMPoint fRef;
  PMMatrix fMatrix;
};

// The columns of a text frame keep the frame's box.
void FollowBox(IDataBase* db, UID frame, const PMRect& box) {
  auto h = Get<IHierarchy>(db, frame);
  if (!h) return;
  // Only direct children of exactly this class get the box. A picture in the frame keeps its own
  // box and is handled by KeepContentInPlace instead.
  for (UID c : h->GetChildren())
    if (db->GetClass(c) == kMultiColumnItemBoss)
      if (auto g = Get<IGeometry>(db, c)) g->SetBoundingBox(box);
}

// A frame's content (its picture, not its columns) keeps its place on the pasteboard when
// the frame's inner coordinates move from `before` to `after`.
void KeepContentInPlace(IDataBase* db, UID frame, const PMMatrix& before, PMMatrix after) {
  auto h = Get<IHierarchy>(db, frame);
  // Invert works in place on the by-value copy, so below this test `after` holds the inverse. A
  // matrix that cannot be inverted leaves the content as it is. Groups are skipped, so their
  // members move with them.
  if (!h || db->GetClass(frame) != kSplineItemBoss || !after.Invert()) return;
  for (UID c : h->GetChildren()) {
    if (db->GetClass(c) == kMultiColumnItemBoss) continue;
    // Matrices apply from left to right, so multiplying by the frame's new matrix later cancels
    // the inverse and leaves the old placement. If the frame's shift goes from 10 to 30, the
    // child's shift drops by 20 and its place on the pasteboard is unchanged.
    if (auto g = Get<IGeometry>(db, c)) g->SetInnerToParentMatrix(g->GetInnerToParentMatrix() * before * after);
  }
}

// An override changed by the user keeps the change against its master.
void NoteLocalChange(IDataBase* db, UID item, ClassID change) {
  // An item that is not an override, having no valid controlling UID, records nothing.
  auto ctl = Get<IControllingPageItem>(db, item);
  if (ctl && ctl->GetControllingUID().IsValid()) ctl->AddLocalChange(change);
}

// Changes the geometry of each item of the list by the command's data Data; a change of an
// override is kept against its master as change Change. Fails, before any change, without a
// database, data or items, or when the data is refused; fails when an item has no geometry
// or Apply refuses it.
template <class Data, const ClassID& Change>
class GeometryCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<Data> data(this, Data::kDefaultIID);
    if (!db || !data || GetItemList()->IsEmpty() || !Accepts(*data)) return Fail();
    for (int32 i = 0; i < GetItemList()->Length(); i++) {
      UID item = (*GetItemList())[i];
      auto g = Get<IGeometry>(db, item);
      if (!g || !Apply(db, item, g, *data)) return Fail();
      // Noted only after Apply has succeeded, so a refused item gains no override entry. The
      // commands built on this template pass their own boss ID as Change.
      NoteLocalChange(db, item, Change);
    }
  }

 protected:
  // Accepts judges the data alone, once, before an item is touched. Apply then runs per item and
  // returns false for an item it cannot change.
  virtual bool Accepts(const Data& data) const = 0;
  virtual bool Apply(IDataBase* db, UID item, IGeometry* g, const Data& data) = 0;
};

class SetBoundingBoxCmd : public GeometryCmd<ISetBoundingBoxCmdData, kSetBoundingBoxCmdBoss> {
 public:
  using GeometryCmd::GeometryCmd;
  PMString* CreateName() override { return new PMString("Resize"); }
  bool Accepts(const ISetBoundingBoxCmdData& data) const override {
    PMRect r = data.GetBoundingBox();
    int32 space = data.GetCoordinateSpace();
    // The range test relies on the numeric order of the coordinate space constants, with the
    // pasteboard lowest and the parent highest.
    return Finite(r) && r.Width() >= 0 && r.Height() >= 0 && space >= kPasteboardCoordinates &&
           space <= kParentCoordinates;
  }
  // Size and place are handled apart: the new box is built around the old inner centre, then the
  // matrix is shifted to bring that centre to the wanted one. Rotation and scale stay. With an
  // identity matrix, a box of 0, 0, 100, 50 and a wanted box of 200, 100, 260, 140 in parent
  // coordinates, the inner box becomes 20, 5, 80, 45 and the shift 180, 95, which lands exactly on
  // the wanted box.
  bool Apply(IDataBase* db, UID item, IGeometry* g, const ISetBoundingBoxCmdData& data) override {
    PMRect r = data.GetBoundingBox();
    PMMatrix m = g->GetInnerToParentMatrix();
    // The wanted centre in the parent's coordinates.
    PMPoint c = Centre(r);
    // The item's matrix leads to its parent, so a pasteboard centre is first taken back through
    // the ancestors. Any other accepted space is used as the parent's coordinates unchanged. A
    // failed inversion returns before the item is altered.
    if (data.GetCoordinateSpace() == kPasteboardCoordinates) {
      PMMatrix toParent = TransformUtils::ParentToPasteboard(db, item);
      if (!toParent.Invert()) return false;
      c = toParent.Transform(c);
    }
    PMRect old = g->GetStrokeBoundingBox();
    PMPoint oc = Centre(old);
    PMRect box(oc.x - r.Width() / 2, oc.y - r.Height() / 2, oc.x + r.Width() / 2, oc.y + r.Height() / 2);
    PMPoint now = m.Transform(oc);
    m.tx += c.x - now.x;
    m.ty += c.y - now.y;
    // The old matrix must be read before the setters below replace it, because KeepContentInPlace
    // needs both the old and the new one.
    PMMatrix before = g->GetInnerToParentMatrix();
    g->SetBoundingBox(box);
    g->SetInnerToParentMatrix(m);
    FollowBox(db, item, box);
    KeepContentInPlace(db, item, before, m);
    return true;
  }
};

class ResizeItemsCmdData : public CPMUnknown<IResizeItemsCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(double w, double h) override {
    fWidth = w;
    fHeight = h;
  }
  double GetWidth() const override { return fWidth; }
  double GetHeight() const override { return fHeight; }
  double fWidth = 0, fHeight = 0;
};

// Each frame gets the size; its inner top left, and so its place and content, stay.
class ResizeItemsCmd : public GeometryCmd<IResizeItemsCmdData, kResizeItemsCmdBoss> {
 public:
  using GeometryCmd::GeometryCmd;
  PMString* CreateName() override { return new PMString("Resize"); }
  bool Accepts(const IResizeItemsCmdData& data) const override {
    double w = data.GetWidth(), h = data.GetHeight();
    return std::isfinite(w) && std::isfinite(h) && w >= 0 && h >= 0;
  }
  bool Apply(IDataBase* db, UID item, IGeometry* g, const IResizeItemsCmdData& data) override {
    PMRect old = g->GetStrokeBoundingBox();
    PMRect box(old.left, old.top, old.left + data.GetWidth(), old.top + data.GetHeight());
    // The matrix is not touched, so the children's matrices remain right and only the columns need
    // the new box. An old box of 10, 20, 110, 70 resized to 50 by 40 becomes 10, 20, 60, 60.
    g->SetBoundingBox(box);
    FollowBox(db, item, box);
    return true;
  }
};

class TransformCmd : public GeometryCmd<ITransformCmdData, kTransformCmdBoss> {
 public:
  using GeometryCmd::GeometryCmd;
  PMString* CreateName() override { return new PMString("Transform"); }
  bool Accepts(const ITransformCmdData& data) const override {
    PMMatrix t = data.GetMatrix();
    PMPoint ref = data.GetReferencePoint();
    // A determinant near zero would flatten the item, and IsDamagedGeometry uses the same limit
    // when a document is read. The absolute value lets mirroring through, whose determinant is
    // negative. Reference points are accepted in pasteboard coordinates only.
    return Finite(t) && std::isfinite(ref.x) && std::isfinite(ref.y) && std::fabs(t.Determinant()) >= 1e-12 &&
           data.GetCoordinateSpace() == kPasteboardCoordinates;
  }
  bool Apply(IDataBase* db, UID item, IGeometry* g, const ITransformCmdData& data) override {
    PMPoint ref = data.GetReferencePoint();
    // Moves the reference point to the origin, applies the matrix and moves back, so the reference
    // point itself stays put under a scale or rotation. Doubling about (10, 0) takes (15, 0) to
    // (5, 0), then (10, 0), then (20, 0).
    PMMatrix about = PMMatrix::Translation(-ref.x, -ref.y) * data.GetMatrix() * PMMatrix::Translation(ref.x, ref.y);
    PMMatrix toPb = TransformUtils::ParentToPasteboard(db, item), back = toPb;
    if (!back.Invert()) return false;
    // Goes from the item up to the pasteboard, applies the transform there and returns to the
    // parent's coordinates. The item's box and its children are not written; the children follow
    // because their matrices are relative to it.
    PMMatrix m = g->GetInnerToParentMatrix() * toPb * about * back;
    if (!Finite(m)) return false;
    g->SetInnerToParentMatrix(m);
    return true;
  }
};

// The object and its descendants, the object first.
std::vector<UID> Subtree(IDataBase* db, UID item) {
  // The UIDs are gathered into a list of their own, which lets DeleteItemTree delete objects while
  // walking it.
  std::vector<UID> all{item};
  for (UID u : LayoutUtils::GetDescendants(db, item)) all.push_back(u);
  return all;
}

void ResetChildren(IHierarchy* h, const std::vector<UID>& children) {
  // The old list is copied because RemoveChild changes the hierarchy during the walk. Adding with
  // -1 appends, so the children end up in the order given.
  std::vector<UID> old = h->GetChildren();
  for (UID c : old) h->RemoveChild(c);
  for (UID c : children) h->AddChild(c, -1);
}

// A copy of item and its descendants under parent: every persistent part is copied; the
// hierarchy and text frames are tied to the copies.
UID CopySubtree(IDataBase* db, UID item, UID parent) {
  // Maps each original to its copy. Two passes are needed: the links can be rewritten only once
  // the copies they must point to exist.
  std::map<UID, UID> copies;
  std::vector<UID> all = Subtree(db, item);
  for (UID u : all) {
    UID c = db->NewUID(db->GetClass(u));
    if (!c.IsValid()) return kInvalidUID;
    // The captured state includes the hierarchy links, so until the second pass a copy still names
    // the children and parent of its original.
    db->RestoreState(c, db->CaptureState(u));
    copies[u] = c;
  }
  for (UID u : all) {
    UID c = copies[u];
    if (auto h = Get<IHierarchy>(db, c)) {
      std::vector<UID> kids;
      // A child that was not copied is dropped, since keeping it would put one item under two
      // parents.
      for (UID k : h->GetChildren())
        if (copies.count(k)) kids.push_back(copies[k]);
      ResetChildren(h, kids);
      h->SetParentUID(u == item ? parent : copies[Get<IHierarchy>(db, u)->GetParentUID()]);
    }
    if (auto mc = Get<IMultiColumnTextFrame>(db, c)) {
      // A story of its own, with the original story's text and attributes.
      UID story = mc->GetTextModelUID(), list = db->NewUID(kFrameListBoss), copy = kInvalidUID;
      if (db->IsValidUID(story)) {
        copy = db->NewUID(db->GetClass(story));
        db->RestoreState(copy, db->CaptureState(story));
      } else {
        // A frame whose story does not exist gets a new story, so the frame list made above still
        // has a text model to name.
        copy = db->NewUID(kTextStoryBoss);
      }
      auto fl = Get<IFrameList>(db, list);
      fl->SetTextModelUID(copy);
      // The list holds this frame alone. Frames that shared one threaded story therefore come out
      // unthreaded, each with its own copy of the story. Story, list and frame must all be tied
      // together here, because the copied state still names the original list.
      fl->AddFrame(c, -1);
      if (auto tm = Get<ITextModel>(db, copy)) tm->SetFrameListUID(list);
      mc->SetFrameListUID(list);
    }
  }
  // The target parent learns of the copy last, when its links are complete.
  Get<IHierarchy>(db, parent)->AddChild(copies[item], -1);
  return copies[item];
}

class DuplicateCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Duplicate"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IUIDData> target(this, IUIDData::kDefaultIID);
    UID parent = target ? target->GetUID() : kInvalidUID;
    // The parent is looked up in the database of the item list, so it must be a UID of that same
    // database.
    if (!db || !Get<IHierarchy>(db, parent) || GetItemList()->IsEmpty()) return Fail();
    UIDList made(db);
    for (int32 i = 0; i < GetItemList()->Length(); i++) {
      UID item = (*GetItemList())[i];
      // Under itself or its own descendant the copy would have no way up.
      if (!Get<IHierarchy>(db, item) || LayoutUtils::IsSelfOrAncestor(db, item, parent)) return Fail();
      UID copy = CopySubtree(db, item, parent);
      if (!copy.IsValid()) return Fail();
      made.Append(copy);
    }
    // Saved before the item list is replaced by the copies. The loop adds one copy per item or
    // fails, so the original at index i belongs to the copy at index i.
    if (InterfacePtr<ICopyCmdData> originals{this, ICopyCmdData::kDefaultIID}) originals->SetItemList(*GetItemList());
    SetItemList(made);
  }
  void DoNotify() override { NotifyTarget(kItemsCopiedMessage, ISpreadList::kDefaultIID); }
};

class CopyCmdData : public CPMUnknown<ICopyCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  const UIDList& GetItemList() const override { return f; }
  void SetItemList(const UIDList& l) override { f = l; }
  UIDList f;
};

// Removes item and its descendants from the database; a story whose last frame goes is
// deleted with it. The item's parent is left to the caller.
void DeleteItemTree(IDataBase* db, UID item) {
  // Frames leave their frame list before they are deleted. With a story threaded through A and B,
  // deleting A leaves one frame and the story stays; deleting B brings the count to zero and the
  // story goes too.
  for (UID u : Subtree(db, item)) {
    if (auto mc = Get<IMultiColumnTextFrame>(db, u)) {
      auto fl = Get<IFrameList>(db, mc->GetFrameListUID());
      if (fl) {
        fl->RemoveFrame(u);
        if (fl->GetFrameCount() == 0) {
          // The story goes first because its UID is read from the frame list, which is deleted
          // next.
          db->DeleteUID(fl->GetTextModelUID());
          db->DeleteUID(mc->GetFrameListUID());
        }
      }
    }
    db->DeleteUID(u);
  }
}

class ScrapItem : public CPMUnknown<IScrapItem> {
 public:
  using CPMUnknown::CPMUnknown;
  // Only prepares the command; nothing is copied until the caller processes it. The result is null
  // when the command cannot be created.
  ICommand* GetDuplicateCmd(IDataBase* db, UID parent) override {
    ICommand* cmd = CmdUtils::CreateCommand(kDuplicateCmdBoss);
    if (!cmd) return nullptr;
    cmd->SetItemList(UIDList(GetDataBaseOfBoss(), ::GetUID(this)));
    InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, parent);
    return cmd;
  }
  ICommand* GetDeleteCmd() override {
    ICommand* cmd = CmdUtils::CreateCommand(kDeleteCmdBoss);
    if (cmd) cmd->SetItemList(UIDList(GetDataBaseOfBoss(), ::GetUID(this)));
    return cmd;
  }
};

class ScriptImpl : public CPMPersist<IScript> {
 public:
  using CPMPersist::CPMPersist;
  // When the key is not found, value is left as the caller passed it, so the return value has to
  // be checked.
  bool GetLabel(const PMString& key, PMString& value) const override {
    for (auto& [k, v] : f)
      if (k.IsEqual(key)) return value = v, true;
    return false;
  }
  // An existing key is overwritten in place and a new one is appended, so setting a label never
  // creates a duplicate key. PreDirty comes before the list is touched, as persistent parts
  // announce a change before making it.
  void SetLabel(const PMString& key, const PMString& value) override {
    PreDirty();
    for (auto& [k, v] : f)
      if (k.IsEqual(key)) return void(v = value);
    f.push_back({key, value});
  }
  // Serves both directions: n holds the label count when writing and is replaced by the stored
  // count when reading.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(f.size());
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (auto& [k, v] : f) {
        XferString(s, k);
        XferString(s, v);
      }
      return;
    }
    std::vector<std::pair<PMString, PMString>> read;
    // The stream state is tested on each round, so a huge count in a short stream ends at the
    // first failed read.
    for (int32 i = 0; i < n && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
      std::pair<PMString, PMString> kv;
      XferString(s, kv.first);
      XferString(s, kv.second);
      read.push_back(std::move(kv));
    }
    // Labels are taken whole or not at all. If the count says 3 and the stream ends inside the
    // second label, the object ends up with no labels.
    if (n < 0 || s->GetStreamState() != IPMStream::kStreamStateGood) read.clear();
    f = std::move(read);
  }
  std::vector<std::pair<PMString, PMString>> f;
};

class SetScriptLabelCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Set Label"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IStringData> value(this, IStringData::kDefaultIID);
    // Value and key are both IStringData on the same command, told apart by interface ID. Only the
    // first item of the list is labelled.
    InterfacePtr<IStringData> key(this, IID_ISCRIPTLABELKEY);
    auto script = db ? Get<IScript>(db, GetItemList()->First()) : InterfacePtr<IScript>();
    if (!script || !value || !key) return Fail();
    script->SetLabel(key->GetString(), value->GetString());
  }
};

// Stored geometry that no item can have: not finite, a box upside down, or a transform
// that flattens the plane (what a cut-short stream reads as).
bool IsDamagedGeometry(IDataBase* db, UID item) {
  auto g = Get<IGeometry>(db, item);
  // An object without geometry cannot have damaged geometry, so it passes.
  if (!g) return false;
  PMRect b = g->GetStrokeBoundingBox();
  PMMatrix m = g->GetInnerToParentMatrix();
  // The determinant test is written as a negation because a comparison with NaN is false: finite
  // but huge entries can overflow to NaN, and that counts as damaged too.
  return !Finite(b) || !Finite(m) || b.Width() < 0 || b.Height() < 0 || !(std::fabs(m.Determinant()) >= 1e-12);
}

// Keeps the children of node that are whole: each exists, names node as its parent, is met
// once and has sound geometry; the others are left out (a damaged one with its
// descendants). Returns how many were left out.
int32 KeepWholeChildren(IDataBase* db, UID node, std::set<UID>& seen, int32 depth) {
  auto h = Get<IHierarchy>(db, node);
  if (!h) return 0;
  int32 left = 0;
  std::vector<UID> keep;
  for (UID c : h->GetChildren()) {
    auto ch = db->IsValidUID(c) ? Get<IHierarchy>(db, c) : InterfacePtr<IHierarchy>();
    // Children refused here are only unlinked, not deleted, since one that names another parent
    // may rightly belong there. The depth limit bounds the recursion on very deep nesting.
    if (!ch || ch->GetParentUID() != node || seen.count(c) || depth > 64) {
      left++;
      continue;
    }
    // Marked before descending, so a chain that leads back to this child is caught instead of
    // followed again.
    seen.insert(c);
    if (IsDamagedGeometry(db, c)) {
      // The damaged item counts as one however many descendants go with it. Its UID stays in the
      // child list until ResetChildren below drops it.
      DeleteItemTree(db, c);
      left++;
      continue;
    }
    left += KeepWholeChildren(db, c, seen, depth + 1);
    keep.push_back(c);
  }
  // The hierarchy is rewritten only when something was left out, so whole nodes are not modified.
  if (keep != h->GetChildren()) ResetChildren(h, keep);
  return left;
}

}  // namespace

PMMatrix TransformUtils::InnerToParent(IDataBase* db, UID item) {
  auto g = db ? Get<IGeometry>(db, item) : InterfacePtr<IGeometry>();
  return g ? g->GetInnerToParentMatrix() : PMMatrix();
}

// Multiplies the matrices of the ancestors from the parent upwards and leaves out the item's own.
// A group shifted by 10 in a layer shifted by 5 gives a shift of 15. The guard stops the walk if a
// damaged chain returns to an object already met.
PMMatrix TransformUtils::ParentToPasteboard(IDataBase* db, UID item) {
  PMMatrix m;
  auto h = db ? Get<IHierarchy>(db, item) : InterfacePtr<IHierarchy>();
  k2::ChainGuard seen;
  seen.First(item);
  for (UID p = h ? h->GetParentUID() : kInvalidUID; p.IsValid() && seen.First(p);) {
    // The spread's own coordinates are the pasteboard's.
    if (K2ObjectModel::IsDerivedFrom(db->GetClass(p), kSpreadBoss)) break;
    // An ancestor without geometry adds nothing, and the walk continues above it.
    if (auto g = Get<IGeometry>(db, p)) m = m * g->GetInnerToParentMatrix();
    auto ph = Get<IHierarchy>(db, p);
    p = ph ? ph->GetParentUID() : kInvalidUID;
  }
  return m;
}

PMMatrix TransformUtils::InnerToPasteboard(IDataBase* db, UID item) {
  return InnerToParent(db, item) * ParentToPasteboard(db, item);
}

PMRect TransformUtils::TransformRect(const PMMatrix& m, const PMRect& r) {
  // All four corners are needed because a rotation can make any of them the outermost. A box 100
  // wide and 50 high turned by 90 degrees gives a result 50 wide and 100 high.
  PMPoint pts[4] = {m.Transform({r.left, r.top}), m.Transform({r.right, r.top}), m.Transform({r.left, r.bottom}),
                    m.Transform({r.right, r.bottom})};
  PMRect out(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
  for (auto& p : pts) {
    out.left = std::min(out.left, p.x);
    out.top = std::min(out.top, p.y);
    out.right = std::max(out.right, p.x);
    out.bottom = std::max(out.bottom, p.y);
  }
  return out;
}

// The walk starts at the item itself, so a spread layer returns its own UID. An item without a
// parent, such as a fresh one from PathUtils::CreateSpline, gives kInvalidUID.
UID LayoutUtils::GetSpreadLayerUID(IDataBase* db, UID item) {
  k2::ChainGuard seen;
  for (UID u = item; db && u.IsValid() && seen.First(u);) {
    if (Get<ISpreadLayer>(db, u)) return u;
    auto h = Get<IHierarchy>(db, u);
    if (!h) break;
    u = h->GetParentUID();
  }
  return kInvalidUID;
}

bool IPageItemTypeUtils::IsGroup(IDataBase* db, UID item) {
  return db && K2ObjectModel::IsDerivedFrom(db->GetClass(item), kGroupItemBoss);
}

// Only the direct parent is asked for the anchor interface; higher ancestors are not searched.
bool IPageItemTypeUtils::IsInline(IDataBase* db, UID item) {
  auto h = db ? Get<IHierarchy>(db, item) : InterfacePtr<IHierarchy>();
  return h && InterfacePtr<IPMUnknown>(db, h->GetParentUID(), IID_IANCHOR);
}

bool IPageItemTypeUtils::IsTextFrame(IDataBase* db, UID item) {
  auto f = db ? Get<IGraphicFrameData>(db, item) : InterfacePtr<IGraphicFrameData>();
  return f && f->IsTextFrame();
}

bool IPageItemTypeUtils::IsGraphicFrame(IDataBase* db, UID item) {
  auto f = db ? Get<IGraphicFrameData>(db, item) : InterfacePtr<IGraphicFrameData>();
  return f && f->IsGraphicFrame();
}

namespace {
// One flag for the whole process, which keeps its value until OzSetScriptRequest is called again.
bool gScriptRequest = false;
}
bool16 IScriptUtils::IsScriptRequest() { return gScriptRequest; }
void OzSetScriptRequest(bool fromScript) { gScriptRequest = fromScript; }

ScriptEngineContext IScriptUtils::GetEngineContext(uint32 client) {
  return client == kScriptingClient ? ScriptEngineContext{client} : ScriptEngineContext{};
}

// Sends one label command per property inside one command sequence. The first error ends the loop
// and is returned, so later properties are not tried. An empty list succeeds without running a
// command.
ErrorCode IScriptUtils::SetProperties(const ScriptEngineContext& context, IScript* target,
                                      const std::vector<ScriptProperty>& properties) {
  if (!context.IsValid() || !target) {
    ErrorUtils::PMSetGlobalErrorCode(kFailure);
    return kFailure;
  }
  CmdUtils::SequenceContext seq;
  for (const ScriptProperty& p : properties) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetScriptLabelCmdBoss));
    if (!cmd) return kFailure;
    cmd->SetItemList(UIDList(::GetUIDRef(target)));
    InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(p.value);
    InterfacePtr<IStringData>(cmd, IID_ISCRIPTLABELKEY)->Set(p.key);
    if (ErrorCode e = CmdUtils::ProcessCommand(cmd); e != kSuccess) return e;
  }
  return kSuccess;
}

void k2::RegisterPageItemClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TransformImpl>(kTransformImpl);
  M::RegisterImpl<SetBoundingBoxCmdData>(kSetBoundingBoxCmdDataImpl);
  M::RegisterImpl<TransformCmdData>(kTransformCmdDataImpl);
  M::RegisterImpl<ScrapItem>(kScrapItemImpl);
  M::RegisterImpl<ScriptImpl>(kScriptImpl);
  M::RegisterImpl<k2::PersistentValue<IScriptObjectLink, UID>>(kScriptObjectLinkImpl);
  // Splines and groups share these parts, which is how both get a transform, the copy and delete
  // commands, and script labels.
  const std::vector<K2ImplEntry> itemParts = {{ITransform::kDefaultIID, kTransformImpl},
                                              {IScrapItem::kDefaultIID, kScrapItemImpl},
                                              {IScript::kDefaultIID, kScriptImpl}};
  M::RegisterAddIn(kSplineItemBoss, itemParts, PluginID());
  M::RegisterAddIn(kGroupItemBoss, itemParts, PluginID());
  k2::RegisterCommand<SetBoundingBoxCmd>(kSetBoundingBoxCmdBoss, kSetBoundingBoxCmdImpl,
                             {{ISetBoundingBoxCmdData::kDefaultIID, kSetBoundingBoxCmdDataImpl}});
  M::RegisterImpl<ResizeItemsCmdData>(kResizeItemsCmdDataImpl);
  k2::RegisterCommand<ResizeItemsCmd>(kResizeItemsCmdBoss, kResizeItemsCmdImpl,
                                      {{IResizeItemsCmdData::kDefaultIID, kResizeItemsCmdDataImpl}});
  k2::RegisterCommand<TransformCmd>(kTransformCmdBoss, kTransformCmdImpl, {{ITransformCmdData::kDefaultIID, kTransformCmdDataImpl}});
  M::RegisterImpl<CopyCmdData>(kCopyCmdDataImpl);
  k2::RegisterCommand<DuplicateCmd>(kDuplicateCmdBoss, kDuplicateCmdImpl,
                                    {{IUIDData::kDefaultIID, kUIDDataImpl}, {ICopyCmdData::kDefaultIID, kCopyCmdDataImpl}});
  // The string implementation is listed twice under different interface IDs, giving the command
  // two separate strings for value and key.
  k2::RegisterCommand<SetScriptLabelCmd>(kSetScriptLabelCmdBoss, kSetScriptLabelCmdImpl,
                             {{IStringData::kDefaultIID, kStringDataImpl}, {IID_ISCRIPTLABELKEY, kStringDataImpl}});
}

// Collects spreads and masters, prunes the tree under their spread layers, then tidies the frame
// lists. The result counts items left out of the hierarchy; entries removed from frame lists are
// not included.
int32 k2::LeaveOutDamagedItems(IDataBase* db) {
  // Part of reading the file: no undo step, nothing to roll back.
  k2::UntrackedScope untracked;
  UID root = db ? db->GetRootUID() : kInvalidUID;
  auto spreads = Get<ISpreadList>(db, root);
  auto masters = Get<IMasterSpreadList>(db, root);
  std::vector<UID> all;
  for (int32 i = 0; spreads && i < spreads->GetSpreadCount(); i++) all.push_back(spreads->GetNthSpreadUID(i));
  for (int32 i = 0; masters && i < masters->GetMasterSpreadCount(); i++) all.push_back(masters->GetNthMasterSpreadUID(i));
  int32 left = 0;
  // Shared across all spreads, so an item or layer met under one spread is not accepted a second
  // time under another.
  std::set<UID> seen;
  for (UID spread : all) {
    auto h = Get<IHierarchy>(db, spread);
    for (UID layer : h ? h->GetChildren() : std::vector<UID>())
      if (Get<ISpreadLayer>(db, layer) && seen.insert(layer).second) left += KeepWholeChildren(db, layer, seen, 0);
  }
  // Frame lists name only text columns that are still there.
  for (UID u : db ? db->GetUIDs() : std::vector<UID>()) {
    auto fl = Get<IFrameList>(db, u);
    if (!fl) continue;
    // Runs backwards because removing a frame shifts the later ones down; going forwards would
    // skip the entry after each removal. It has to follow the tree walk, which may itself delete
    // columns.
    for (int32 i = fl->GetFrameCount() - 1; i >= 0; i--)
      if (!Get<IMultiColumnTextFrame>(db, fl->GetNthFrameUID(i))) fl->RemoveFrame(fl->GetNthFrameUID(i));
  }
  return left;
}
