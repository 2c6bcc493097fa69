// Page-item references and page items: identity, kinds, structure, geometry, copying,
// deleting and script labels, each answered by the host at the moment of the call.
#include "oz/OzPageItem.h"

#include <cmath>
#include <set>

#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/IScrapItem.h"
#include "indesign/IScript.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"
#include "indesign/ITransform.h"
#include "indesign/ILayerList.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItemIterator.h"
#include "oz/tstring.h"
#include "oz/OzUtils.h"

namespace {

constexpr double kAngleEpsilon = 1e-8;
constexpr int32_t kTransformModeItem = 2;
#if !OZ_SIGILO_BUILD
constexpr int32_t kSetBoundsOption = 1;
#endif


}  // namespace

// Both angles are in degrees, and a difference of one full turn still counts as equal: for
// 359.999999999 and 0, a becomes -0.000000001, which is within the tolerance. Just one turn is
// taken off, so 720 and 0 compare as different; callers pass angles that lie within one turn of
// each other.
bool AnglesEqual(double a, double b) {
  if (std::fabs(a - b) < kAngleEpsilon) return true;
  if (a > b + kAngleEpsilon)
    a -= 360;
  else
    b -= 360;
  return std::fabs(a - b) < kAngleEpsilon;
}

// The search begins with uid itself, so an object that already carries the interface is its own
// answer; FindParentWith passes the parent to avoid that. A null database or an invalid UID gives
// kInvalidUID, and the set of visited UIDs ends the walk if the parent chain ever loops.
UID itemref_findface(IDataBase* db, UID uid, PMIID iid) {
  std::set<UID> seen;
  while (db && uid.IsValid() && seen.insert(uid).second) {
    if (InterfacePtr<IPMUnknown> face{db, uid, iid}) return uid;
    auto h = Get<IHierarchy>(db, uid);
    // An object without a hierarchy has no parent to go on to, so the search ends here
    // empty-handed.
    if (!h) return kInvalidUID;
    uid = h->GetParentUID();
  }
  return kInvalidUID;
}

// ---- K2OzPageItemRef ----

K2OzPageItemRef::K2OzPageItemRef(OzDocument* doc, unsigned long uid) : K2OzPageItemRef(doc, UID(uint32(uid))) {}

// The document is held through a counted reference while the item is only a number, so the item
// can be deleted in the host while this object still names it. Exists is the test for that.
K2OzPageItemRef::K2OzPageItemRef(OzDocument* doc, const UID& uid)
    : mDocument(OzRef<OzDocument>::Retain(doc)), mUID(uid) {}

K2OzPageItemRef::K2OzPageItemRef(OzDocument* doc) : K2OzPageItemRef(doc, kInvalidUID) {}

K2OzPageItemRef::K2OzPageItemRef(const K2OzPageItemRef& other) = default;

K2OzPageItemRef& K2OzPageItemRef::operator=(const K2OzPageItemRef& other) = default;

K2OzPageItemRef::~K2OzPageItemRef() = default;

void K2OzPageItemRef::SetRef(OzDocument* doc, UID uid) {
  mDocument = OzRef<OzDocument>::Retain(doc);
  mUID = uid;
}

IDataBase* K2OzPageItemRef::GetDataBase() const { return mDocument ? mDocument->GetDataBase() : nullptr; }

// Without a document the result carries a null database, so callers test the database as well as
// the UID.
UIDRef K2OzPageItemRef::GetUIDRef() const { return UIDRef(GetDataBase(), mUID); }

// Callers in this file put the raw pointer straight into an InterfacePtr, which then owns the
// reference and releases it.
IPMUnknown* K2OzPageItemRef::Instantiate(PMIID iid) const {
  return mDocument ? mDocument->Instantiate(mUID, iid) : nullptr;
}

ClassID K2OzPageItemRef::GetClass() const { return mDocument ? mDocument->GetClass(mUID) : kInvalidClass; }

// A UID may be well formed and yet name nothing any more, so the host is asked for its class as
// well.
bool K2OzPageItemRef::Exists() const { return mDocument && mUID.IsValid() && GetClass() != kInvalidClass; }

// The descent follows child 0 at each level and never looks at later siblings. The item itself is
// not tested, only what lies beneath it.
UID K2OzPageItemRef::FindFirstChildWith(PMIID iid) const {
  IDataBase* db = GetDataBase();
  // Starting the set with the item's own UID ends the descent if a child leads back to it.
  std::set<UID> seen{mUID};
  for (auto h = db ? Get<IHierarchy>(db, mUID) : InterfacePtr<IHierarchy>(); h && h->GetChildCount() > 0;) {
    UID child = h->GetChildUID(0);
    if (!seen.insert(child).second) break;
    if (InterfacePtr<IPMUnknown> face{db, child, iid}) return child;
    h = Get<IHierarchy>(db, child);
  }
  return kInvalidUID;
}

UID K2OzPageItemRef::FindParentWith(PMIID iid) const {
  IDataBase* db = GetDataBase();
  auto h = db ? Get<IHierarchy>(db, mUID) : InterfacePtr<IHierarchy>();
  // Starting at the parent keeps the item from matching itself.
  return h ? itemref_findface(db, h->GetParentUID(), iid) : kInvalidUID;
}

// ---- OzPageItem ----

const OzPageItem OzPageItem::gNull(nullptr);

OzPageItem::OzPageItem(OzDocument* doc) : K2OzPageItemRef(doc) {}
OzPageItem::OzPageItem(OzDocument* doc, const UID& uid) : K2OzPageItemRef(doc, uid) {}
OzPageItem::OzPageItem(OzDocument* doc, unsigned long uid) : K2OzPageItemRef(doc, uid) {}
OzPageItem::OzPageItem(OzDocument* doc, const UID& uid, const GridID& cell) : K2OzPageItemRef(doc, uid), mGridID(cell) {}

// UID and cell change together, because a cell left over from an earlier item would make the new
// one answer as a table cell; the document stays as it was.
void OzPageItem::SetItem(UID uid, GridID cell) {
  SetUID(uid);
  mGridID = cell;
}

// UIDs are unique only inside one database, and the cells of one table can share a UID, so
// database and grid ID are both needed. Documents are compared through their databases, which
// makes two items without a document equal when their UID and cell agree.
bool OzPageItem::operator==(const OzPageItem& other) const {
  return GetUID() == other.GetUID() && GetDataBase() == other.GetDataBase() && mGridID == other.mGridID;
}

namespace {

// The pointer is null for an item that is not a frame, and each of the kind tests below answers
// false in that case.
InterfacePtr<IGraphicFrameData> FrameData(const OzPageItem& item) {
  return InterfacePtr<IGraphicFrameData>(static_cast<IGraphicFrameData*>(item.Instantiate(IID_IGRAPHICFRAMEDATA)));
}

// A frame's content: its text columns, or its first child (a picture).
bool HasContent(const OzPageItem& item, const IGraphicFrameData* frame) {
  // A text content object counts as content even when the story has no characters, so an empty
  // text frame is not an empty frame.
  if (frame->GetTextContentUID().IsValid()) return true;
  InterfacePtr<IHierarchy> h(static_cast<IHierarchy*>(item.Instantiate(IID_IHIERARCHY)));
  return h && h->GetChildCount() > 0;
}

}  // namespace

bool OzPageItem::IsTextItem() const {
  auto f = FrameData(*this);
  return f && f->GetTextContentUID().IsValid();
}

bool OzPageItem::IsGraphicItem() const {
  auto f = FrameData(*this);
  return f && f->IsGraphicFrame();
}

// An empty graphic frame passes too, since it can take a picture; only a text content object rules
// it out. ContainsImage is the stricter test that also wants a child.
bool OzPageItem::IsImageItem() const {
  auto f = FrameData(*this);
  return f && f->IsGraphicFrame() && (!HasContent(*this, f) || !f->GetTextContentUID().IsValid());
}

bool OzPageItem::ContainsImage() const {
  auto f = FrameData(*this);
  return f && f->IsGraphicFrame() && HasContent(*this, f) && !f->GetTextContentUID().IsValid();
}

// A frame with no assigned use: not marked as graphic, with neither a text object nor a child.
bool OzPageItem::IsNoneItem() const {
  auto f = FrameData(*this);
  return f && !f->IsGraphicFrame() && !HasContent(*this, f);
}

bool OzPageItem::ContainsText() const {
  // A cell's content type comes from the table model.
  if (IsTableCell()) {
    InterfacePtr<ITableModel> model(QueryTableModel());
    InterfacePtr<ICellContent> content(model, ICellContent::kDefaultIID);
    return content && content->GetContentType(GetGridID()) == ICellContent::kTextContentType;
  }
  return IsTextItem();
}

// The UID of a cell belongs to the table's frame and not to the cell, so cells are ruled out
// before the host is asked.
bool OzPageItem::IsGroupItem() const { return !IsTableCell() && IPageItemTypeUtils::IsGroup(GetDataBase(), GetUID()); }

bool OzPageItem::IsInline() const { return IsTableCell() || IPageItemTypeUtils::IsInline(GetDataBase(), GetUID()); }

// A group at any height counts, not just the direct parent: a picture inside a frame inside a
// group is grouped. The walk begins above the item, so a group answers true only when it is nested
// in another.
bool OzPageItem::IsGrouped() const {
  IDataBase* db = GetDataBase();
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  std::set<UID> seen;
  for (UID p = h ? h->GetParentUID() : kInvalidUID; p.IsValid() && seen.insert(p).second;) {
    if (IPageItemTypeUtils::IsGroup(db, p)) return true;
    auto ph = Get<IHierarchy>(db, p);
    p = ph ? ph->GetParentUID() : kInvalidUID;
  }
  return false;
}

// Tells whether the whole thread sits in one frame, by comparing the graphic frames around the
// first and last entries of the frame list. A list of one entry gives the same frame twice and so
// true; a thread that runs from one frame into another gives false, as does an item without a
// frame list.
bool OzPageItem::IsSingleton() const {
  if (IsTableCell()) return true;
  IDataBase* db = GetDataBase();
  auto f = FrameData(*this);
  if (!f) return false;
  auto cols = Get<IMultiColumnTextFrame>(db, f->GetTextContentUID());
  auto list = cols ? Get<IFrameList>(db, cols->GetFrameListUID()) : InterfacePtr<IFrameList>();
  if (!list || list->GetFrameCount() < 1) return false;
  UID first = itemref_findface(db, list->GetNthFrameUID(0), IID_IGRAPHICFRAMEDATA);
  UID last = itemref_findface(db, list->GetNthFrameUID(list->GetFrameCount() - 1), IID_IGRAPHICFRAMEDATA);
  // Two failed lookups would both be kInvalidUID and compare equal, so the first must be valid.
  return first.IsValid() && first == last;
}

bool OzPageItem::IsMasterPageItem() const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  if (!h) return false;
  IDataBase* db = GetDataBase();
  return bool(Get<IMasterSpread>(db, LayoutUtils::GetSpreadUID(db, ::GetUID(h.get()))));
}

// The structure, layer, page and geometry methods start from this node, so for a table cell they
// answer for the frame around the table. The caller owns the returned reference and wraps it in an
// InterfacePtr.
IHierarchy* OzPageItem::QueryPageItemNode() const {
  IDataBase* db = GetDataBase();
  if (!db) return nullptr;
  UID node = GetUID();
  // A cell's node is the graphic frame that holds its table frame.
  if (IsTableCell()) node = itemref_findface(db, node, IID_IGRAPHICFRAMEDATA);
  return node.IsValid() ? static_cast<IHierarchy*>(db->Instantiate(node, IID_IHIERARCHY)) : nullptr;
}

// Children are counted whatever the item is, so a picture frame with a picture reports 1; call
// IsGroupItem first if only groups matter.
int32_t OzPageItem::GetGroupMemberCount() const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  return h ? h->GetChildCount() : 0;
}

// n counts from 0. The range check comes before the narrowing to int32, so a large long cannot
// wrap round to a valid index.
OzPageItem OzPageItem::GetNthGroupMember(long n) const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  if (!h || n < 0 || n >= h->GetChildCount()) return gNull;
  return OzPageItem(GetDocument(), h->GetChildUID(int32(n)));
}

// The iterator is allocated here and belongs to the caller. An item without a node hands it a null
// hierarchy.
K2ChildItemIterator* OzPageItem::NewGroupMemberIterator() const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  return new K2ChildItemIterator(GetDocument(), h.get());
}

// Finds the nearest group above the item. Two kinds of empty result come back: gNull, without a
// document, when there is no node or the parent chain breaks off or loops, and an item with this
// document but an invalid UID when the top is reached without meeting a group.
OzPageItem OzPageItem::GetOwningGroupItem() const {
  IDataBase* db = GetDataBase();
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  if (!h) return gNull;
  std::set<UID> seen;
  for (UID p = h->GetParentUID(); p.IsValid(); ) {
    if (!seen.insert(p).second) return gNull;
    if (IPageItemTypeUtils::IsGroup(db, p)) return OzPageItem(GetDocument(), p);
    auto ph = Get<IHierarchy>(db, p);
    if (!ph) return gNull;
    p = ph->GetParentUID();
  }
  return OzPageItem(GetDocument(), kInvalidUID);
}

namespace {

InterfacePtr<ISpreadLayer> SpreadLayerOf(const OzPageItem& item) {
  InterfacePtr<IHierarchy> h(item.QueryPageItemNode());
  IDataBase* db = item.GetDataBase();
  return h ? Get<ISpreadLayer>(db, LayoutUtils::GetSpreadLayerUID(db, ::GetUID(h.get()))) : InterfacePtr<ISpreadLayer>();
}

}  // namespace

// The result is the document layer, which is what the spread layers of different spreads have in
// common, and not the spread layer that directly holds the item.
UID OzPageItem::LayerID() const {
  auto sl = SpreadLayerOf(*this);
  return sl ? sl->GetDocLayerUID() : kInvalidUID;
}

bool OzPageItem::OnLockedLayer() const {
  auto sl = SpreadLayerOf(*this);
  return sl && sl->IsLocked();
}

// An item with no spread layer is reported as neither hidden nor locked, so false does not prove
// that it can be seen.
bool OzPageItem::OnHiddenLayer() const {
  auto sl = SpreadLayerOf(*this);
  return sl && !sl->IsVisible();
}

// Master spreads are numbered after the ordinary ones: in a document with 5 spreads, the master
// with index 1 gets 5 + 1 = 6. Adding a spread therefore shifts the master numbers. -1 means that
// neither list knows the spread.
int32_t OzPageItem::GetSpreadNumber() const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  if (!h) return -1;
  UID spread = LayoutUtils::GetSpreadUID(db, ::GetUID(h.get()));
  // db needs no check of its own, because a node exists only when there is a database.
  auto spreads = Get<ISpreadList>(db, db->GetRootUID());
  auto masters = Get<IMasterSpreadList>(db, db->GetRootUID());
  int32_t i = spreads ? spreads->GetSpreadIndex(spread) : -1;
  if (i >= 0) return i;
  int32_t m = masters ? masters->GetMasterSpreadIndex(spread) : -1;
  return m >= 0 ? (spreads ? spreads->GetSpreadCount() : 0) + m : -1;
}

// -1 stands for an item on no page, such as one on the pasteboard. The number comes from the
// document's own lookup in one build and from the page list's index in the other.
int32_t OzPageItem::GetPageNumber() const {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  if (!h) return -1;
  UID page = LayoutUtils::GetOwnerPageUID(db, ::GetUID(h.get()));
#if OZ_SIGILO_BUILD
  return page.IsValid() && GetDocument() ? GetDocument()->GetPageNumberFromUID(page) : -1;
#else
  auto pages = Get<IPageList>(db, db->GetRootUID());
  return page.IsValid() && pages ? pages->GetPageIndex(page) : -1;
#endif
}

void OzPageItem::GetPageInfo(OzPageInfo* info) const {
  if (!info) return;
  int32_t page = GetPageNumber();
  // With a known page the document fills the record; otherwise just the fields below are written.
  if (page >= 0 && GetDocument()) return GetDocument()->GetPageInfo(page, info);
  // On the pasteboard.
  info->spread = GetSpreadNumber();
  info->pageInSpread = -1;
  info->pageInSpread2 = 0;
  info->page = -1;
#if OZ_SIGILO_BUILD
  // The value for no page differs between the builds, so callers should test page, which is -1 in
  // both.
  info->pageNumber = -1;
#else
  info->pageNumber = 0;
#endif
}

// Gives the size the frame has in its own coordinates, placed around its real centre, so a turned
// frame reports its unturned size. An inner box of 100 by 50 whose centre lands at (300, 200)
// gives 250, 175, 350, 225 before the document's conversion. Without geometry r is left as a
// default rectangle.
OzRect& OzPageItem::GetBounds(OzRect& r) const {
  r = OzRect();
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  auto g = h ? Get<IGeometry>(db, ::GetUID(h.get())) : InterfacePtr<IGeometry>();
  if (!g) return r;
  // The centre goes all the way to the pasteboard: a grouped item's parent coordinates are
  // its group's, which move with the group.
  PMRect box = g->GetStrokeBoundingBox();
  PMPoint c = TransformUtils::InnerToPasteboard(db, ::GetUID(h.get()))
                  .Transform(PMPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
  r = OzRect{c.x - box.Width() / 2, c.y - box.Height() / 2, c.x + box.Width() / 2, c.y + box.Height() / 2};
  GetDocument()->NativeSpreadToSpread(&r);
  return r;
}

// Here the box itself goes through the matrix, so rotation and scale show in the result: a 100 by
// 50 frame turned by 90 degrees comes out 50 wide and 100 high, where GetBounds still says 100 by
// 50.
OzRect& OzPageItem::GetTransformedBounds(OzRect& r) const {
  r = OzRect();
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  UID node = h ? ::GetUID(h.get()) : kInvalidUID;
  auto g = h ? Get<IGeometry>(db, node) : InterfacePtr<IGeometry>();
  if (!g) return r;
  r.Set(TransformUtils::TransformRect(TransformUtils::InnerToPasteboard(db, node), g->GetStrokeBoundingBox()));
  GetDocument()->NativeSpreadToSpread(&r);
  return r;
}

#if OZ_SIGILO_BUILD
// Never enlarges: the frame shrinks to at most the rectangle's size, then (unless it sits in
// text) its centre goes to the rectangle's.
bool OzPageItem::SetBounds(const OzRect& wanted) {
  if (ShrinkFrame(wanted.right - wanted.left, wanted.bottom - wanted.top) != 0) return false;
  if (IsInline()) return true;
  OzRect now;
  // The bounds are read after the shrink, because the distance to move depends on where the
  // smaller frame now lies.
  GetBounds(now);
  // Half the difference of the edge sums is the distance between the centres: wanted 100 to 200
  // and now 120 to 240 give (300 - 360) / 2 = -30.
  return Move((wanted.left + wanted.right - now.left - now.right) / 2,
              (wanted.top + wanted.bottom - now.top - now.bottom) / 2);
}
#else
bool OzPageItem::SetBounds(const OzRect& wanted) {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  UID node = h ? ::GetUID(h.get()) : kInvalidUID;
  auto g = h ? Get<IGeometry>(db, node) : InterfacePtr<IGeometry>();
  if (!g) return false;
  // The conversion works in place, so it needs a copy of the caller's rectangle. It is the reverse
  // of the conversion that GetBounds ends with.
  OzRect r = wanted;
  GetDocument()->SpreadToNativeSpread(&r);
  PMPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  double w = r.right - r.left, hgt = r.bottom - r.top;
  PMRect box(c.x - w / 2, c.y - hgt / 2, c.x + w / 2, c.y + hgt / 2);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetBoundingBoxCmdBoss));
  if (!cmd) return false;
  cmd->SetItemList(UIDList(db, node));
  InterfacePtr<ISetBoundingBoxCmdData>(cmd, ISetBoundingBoxCmdData::kDefaultIID)
      ->SetBoundingBoxData(box, kPasteboardCoordinates, kSetBoundsOption);
  return OzProcessCommand(cmd) == kSuccess;
}
#endif

// The distances are in pasteboard coordinates and are not converted by the document. For a table
// cell the frame around the table moves.
bool OzPageItem::Move(double dx, double dy) {
  InterfacePtr<IHierarchy> h(QueryPageItemNode());
  IDataBase* db = GetDataBase();
  if (!h) return false;
#if !OZ_SIGILO_BUILD
  // An item anchored in text moves with its anchor.
  if (IPageItemTypeUtils::IsInline(db, ::GetUID(h.get()))) return true;
#endif
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTransformCmdBoss));
  if (!cmd) return false;
  cmd->SetItemList(UIDList(db, ::GetUID(h.get())));
  // A pure shift has the same effect about any point, so the origin serves as the reference point.
  InterfacePtr<ITransformCmdData>(cmd, ITransformCmdData::kDefaultIID)
      ->SetTransformData(kPasteboardCoordinates, PMPoint(0, 0), kTransformModeItem, PMMatrix::Translation(dx, dy));
  return OzProcessCommand(cmd) == kSuccess;
}

// A cell cannot be copied alone: its UID names the table's frame, which the scrap command would
// take instead. The copy is read from the command's item list, which is meaningful only once the
// command has succeeded.
OzPageItem OzPageItem::Duplicate(unsigned long parent) const {
  InterfacePtr<IScrapItem> scrap(static_cast<IScrapItem*>(Instantiate(IID_ISCRAPITEM)));
  if (!scrap || IsTableCell()) return gNull;
  InterfacePtr<ICommand> cmd(scrap->GetDuplicateCmd(GetDataBase(), UID(uint32(parent))));
  if (!cmd) return gNull;
  if (OzProcessCommand(cmd) != kSuccess) {
    return gNull;
  }
  return OzPageItem(GetDocument(), cmd->GetItemList()->First());
}

// On success this object becomes gNull and loses its document as well as its UID, so a caller that
// still needs the document must fetch it first. On failure the object is unchanged.
bool OzPageItem::Delete() {
  InterfacePtr<IScrapItem> scrap(static_cast<IScrapItem*>(Instantiate(IID_ISCRAPITEM)));
  if (!scrap || IsTableCell()) return false;
  InterfacePtr<ICommand> cmd(scrap->GetDeleteCmd());
  if (!cmd) return false;
  if (OzProcessCommand(cmd) != kSuccess) {
    return false;
  }
  *this = gNull;
  return true;
}

namespace {

// The item's script object: the one its script-object link names, else its own.
InterfacePtr<IScript> ScriptOf(const OzPageItem& item) {
  IDataBase* db = item.GetDataBase();
  InterfacePtr<IScriptObjectLink> link(static_cast<IScriptObjectLink*>(item.Instantiate(IID_ISCRIPTOBJECTLINK)));
  // Once a link exists its answer is final: if the linked object has no script, the item's own is
  // not tried.
  if (link) return db ? Get<IScript>(db, link->GetScriptObjectUID()) : InterfacePtr<IScript>();
  return InterfacePtr<IScript>(static_cast<IScript*>(item.Instantiate(IID_ISCRIPT)));
}

}  // namespace

// The label is added to what the string already holds, so the caller clears it if needed. True
// means that a script object was found, even when its label is empty.
bool OzPageItem::AppendScriptingLabel(tstring& label) const {
  auto script = ScriptOf(*this);
  if (!script) return false;
  PMString value;
  script->GetLabel(PMString(IScriptLabel::kDefaultScriptLabelKey), value);
  tstring text(value);
  label.append(text.data(), text.length());
  return true;
}

bool OzPageItem::SetScriptingLabel(const tstring& label) {
  auto script = ScriptOf(*this);
  ScriptEngineContext context = IScriptUtils::GetEngineContext(kScriptingClient);
  PMString key(IScriptLabel::kDefaultScriptLabelKey);
  // The key is an identifier, so the host must not run it through its translation tables.
  key.SetTranslatable(false);
  if (script && IScriptUtils::SetProperties(context, script, {{key, label.AsPMString()}}) == kSuccess) return true;
  // A global error left standing would make the host refuse later commands, so a label that could
  // not be set is reported only by the return value.
  ErrorUtils::PMClearGlobalErrorCode();
  return false;
}
