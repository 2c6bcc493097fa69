// The page-item actions of idhost, over the host layers' page items.
#include "Actions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGraphicsPort.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/ISwatchList.h"
#include "indesign/ITransform.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/tstring.h"

namespace {

// Decimal text (std::to_string would put a library function in the program's export table).


bool IsPageItem(IDataBase* db, UID uid) {
  // The stored class decides, so the number of a spread, layer or swatch is refused just like one
  // that was never used.
  ClassID c = db->GetClass(uid);
  return c == kSplineItemBoss || c == kGroupItemBoss;
}

// A frame or group by its number, or "last" for the newest one.
bool ParseItem(IDataBase* db, const std::string& s, UID* item) {
  double v;
  // A word that parses as a number is settled here: if it is no frame or group the answer is
  // false, with no fallback to "last". *item is already overwritten by then, so callers must not
  // use it after a false return. The upper limit fits a double exactly, so the round trip through
  // v loses nothing.
  if (ParseCount(s, 1, 0x7FFFFFFF, &v)) {
    *item = UID(uint32(v));
    return IsPageItem(db, *item);
  }
  if (s != "last") return false;
  // Scanning from the back finds the newest item only as long as GetUIDs lists UIDs in order of
  // creation. Other objects made later are skipped by IsPageItem.
  std::vector<UID> uids = db->GetUIDs();
  for (auto it = uids.rbegin(); it != uids.rend(); ++it)
    if (IsPageItem(db, *it)) return *item = *it, true;
  return false;
}

// The first match wins, so the order matters: a frame that answers yes to both ContainsImage and
// IsGraphicItem is listed as a picture frame.
std::string Kind(const OzPageItem& item) {
  if (item.IsGroupItem()) return "group";
  if (item.IsTextItem()) return "text frame";
  if (item.ContainsImage()) return "picture frame";
  if (item.IsGraphicItem()) return "graphic frame";
  return "item";
}

// Page coordinates of the item's page, or the spread's on the pasteboard.
std::string Where(OzDocument& doc, const OzPageItem& item, OzRect r) {
  // Page numbers count from 0 and a negative one means the item is on no page. Only the page
  // branch converts r, which is a copy, so the caller's rectangle stays in spread coordinates.
  // Master spreads are numbered after the document spreads: with 3 document spreads, spread number
  // 3 prints as master spread 1.
  int32_t page = item.GetPageNumber();
  std::string where;
  if (page >= 0) {
    doc.SpreadToPage(&r, page);
    where = "page " + FormatWhole(page + 1);
  } else if (item.IsMasterPageItem()) {
    where = "master spread " + FormatWhole(item.GetSpreadNumber() - doc.GetDocumentSpreadCount() + 1);
  } else {
    where = "pasteboard of spread " + FormatWhole(item.GetSpreadNumber() + 1);
  }
  return where + " [" + Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom) + "]";
}

void ListItem(std::ostream& out, OzDocument& doc, const OzPageItem& item, int indent) {
  OzRect r;
  out << std::string(size_t(indent), ' ') << Kind(item) << " " << item.GetUID().Get() << " on "
      << Where(doc, item, item.GetBounds(r));
  // The matrix runs all the way to the pasteboard, so the turns and scales of enclosing groups are
  // included: an unturned frame in a group turned by 30 is listed as rotated 30.
  PMReal sx = 1, sy = 1, skew = 0, rot = 0;
  TransformUtils::InnerToPasteboard(item.GetDataBase(), item.GetUID()).Decompose(&sx, &sy, &skew, &rot, nullptr);
  if (!AnglesEqual(rot, 0)) out << " rotated " << Num(rot);
  // The tolerance keeps rounding noise from the matrix from showing up as a scale on unscaled
  // items.
  if (std::fabs(sx - 1) > 1e-9 || std::fabs(sy - 1) > 1e-9) out << " scaled " << Num(sx) << " " << Num(sy);
  tstring label;
  if (item.AppendScriptingLabel(label) && label.length() > 0) out << " label \"" << label.AsPMString().GetUTF8() << "\"";
  out << "\n";
  // Each level adds 2 to the indent, so this also bounds the recursion: a group at indent 200
  // still lists its members at 202, but a group among those is not opened.
  if (!item.IsGroupItem() || indent > 200) return;
  // The iterator is owned here, while the items it hands out are only borrowed and must not be
  // deleted in the loop.
  std::unique_ptr<K2ChildItemIterator> members(item.NewGroupMemberIterator());
  for (OzPageItem* m = members->FirstObject(); m; m = members->NextObject()) ListItem(out, doc, *m, indent + 2);
}

bool ListItems(std::ostream& out, OzDocument& doc) {
  IDataBase* db = doc.GetDataBase();
  // One index runs over both kinds, document spreads first, so the same s serves QueryNthSpread
  // and the headings.
  int32_t spreads = doc.GetDocumentSpreadCount() + doc.GetMasterSpreadCount();
  for (int32_t s = 0; s < spreads; s++) {
    out << (s < doc.GetDocumentSpreadCount() ? "spread " + FormatWhole(s + 1)
                                             : "master spread " + FormatWhole(s - doc.GetDocumentSpreadCount() + 1))
        << "\n";
    // The spread's own items, groups with their members.
    InterfacePtr<ISpread> sp(doc.QueryNthSpread(s));
    // Without a hierarchy the loop gets an empty vector, and the spread shows just its heading.
    auto h = Get<IHierarchy>(db, ::GetUID(sp.get()));
    for (UID layer : h ? h->GetChildren() : std::vector<UID>()) {
      auto lh = Get<IHierarchy>(db, layer);
      // Children of the spread that are not spread layers are passed over. Only direct children of
      // a layer are listed from here; ListItem goes into groups itself, so members are not listed
      // twice.
      if (!lh || !Get<ISpreadLayer>(db, layer)) continue;
      for (UID u : lh->GetChildren()) ListItem(out, doc, OzPageItem(&doc, u), 2);
    }
  }
  return true;
}

// The front document, counted for the action's duration: items hold counted references to it.
OzRef<OzDocument> Front(IDataBase* db) { return OzRef<OzDocument>(OzApplication::QueryDoc(db)); }

// The item word i names, or false with the error set.
bool ItemArg(IdHostCall& c, size_t i, UID* uid) {
  // The bounds test lets actions call this before they check their word count; a missing word is
  // reported as "".
  if (i < c.size() && ParseItem(c.db, c.w[i], uid)) return true;
  return c.Fail(c.w[0] + ": \"" + (i < c.size() ? c.w[i] : "") + "\" names no item");
}

bool Items(IdHostCall& c) {
  OzRef<OzDocument> f = Front(c.db);
  return ListItems(c.out, *f);
}

bool Swatches(IdHostCall& c) {
  auto list = Get<ISwatchList>(c.db, c.db->GetRootUID());
  // A document without a swatch list prints nothing and still succeeds. Entries without colour
  // data are skipped.
  for (int32 i = 0; list && i < list->GetSwatchCount(); i++) {
    auto col = Get<IColorData>(c.db, list->GetNthSwatchUID(i));
    if (col) c.out << "swatch " << list->GetNthSwatchUID(i).Get() << " \"" << col->Get().name.GetUTF8() << "\"\n";
  }
  return true;
}

bool Swatch(IdHostCall& c) {
  double comps[4];
  // Word 0 is the action, word 1 the name and words 2 to 5 the components, so the count must be
  // right before any is read.
  if (c.size() != 6) return c.Fail("swatch: give a name and four components");
  static const char* const kInks[] = {"C", "M", "Y", "K"};
  for (size_t i = 0; i < 4; i++)
    if (!c.Number(i + 2, kInks[i], 0, 100, &comps[i])) return false;
  PMString name(c.w[1].c_str());
  // Keeps the name literal, rather than a key to be looked up in the string tables.
  name.SetTranslatable(false);
  if (!SwatchUtils::CreateProcessSwatch(c.db, name, 0, comps).IsValid()) {
    // A global error left set would make the commands that follow fail too.
    ErrorUtils::PMClearGlobalErrorCode();
    return c.Fail("swatch: \"" + c.w[1] + "\" could not be made (is the name taken?)");
  }
  return true;
}

bool GroupItems(IdHostCall& c) {
  OzRef<OzDocument> f = Front(c.db);
  K2Vector<UID> items;
  for (size_t i = 1; i < c.size(); i++) {
    UID uid;
    if (!ItemArg(c, i, &uid)) return false;
    // Compares UIDs, not words: if 231 is the newest item, "group 231 last" is refused.
    if (std::find(items.begin(), items.end(), uid) != items.end())
      return c.Fail("group: item " + FormatWhole(long(uid.Get())) + " is given twice (a group holds each item once)");
    items.push_back(uid);
  }
  if (items.size() < 2) return c.Fail("group: give two items or more");
  if (!f->GroupItems(items).IsValid()) return c.Fail("group failed (the items need one parent)");
  return true;
}

bool Move(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  double d[2];
  if (c.size() != 4) return c.Fail("move: give the item, DX and DY");
  if (!c.Number(2, "DX", -kIdHostMaxLength, kIdHostMaxLength, &d[0]) ||
      !c.Number(3, "DY", -kIdHostMaxLength, kIdHostMaxLength, &d[1]))
    return false;
  OzRef<OzDocument> f = Front(c.db);
  OzPageItem item(f.get(), uid);
  return item.Move(d[0], d[1]) ? true : c.Fail("move failed");
}

bool Bounds(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  double v[4];
  if (c.size() != 6) return c.Fail("bounds: give the item and four coordinates");
  static const char* const kSides[] = {"L", "T", "R", "B"};
  for (size_t i = 0; i < 4; i++)
    if (!c.Number(i + 2, kSides[i], -kIdHostMaxLength, kIdHostMaxLength, &v[i])) return false;
  // Y grows downwards, so bottom must not be less than top. 50 10 10 40 is upside down, while 10
  // 10 10 40 has no width and falls to the next test.
  if (v[2] < v[0] || v[3] < v[1]) return c.Fail("bounds: the rectangle is upside down");
  if (v[2] == v[0] || v[3] == v[1]) return c.Fail("bounds: the rectangle is empty");
  OzRef<OzDocument> f = Front(c.db);
  OzPageItem item(f.get(), uid);
  OzRect r{v[0], v[1], v[2], v[3]};
  // The reverse of the conversion in Where, so the figures that items prints for a page item can
  // be given back unchanged. Off the page they are taken as spread coordinates, as Where prints
  // them.
  if (item.GetPageNumber() >= 0) f->PageToSpread(&r, item.GetPageNumber());
  return item.SetBounds(r) ? true : c.Fail("bounds failed");
}

bool Rotate(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  double deg;
  // Text that is no number gets the usage message; the next line parses it again to check the
  // range and names the angle if it is outside.
  if (c.size() != 3 || !ParseNumber(c.w[2], &deg)) return c.Fail("rotate: give the item and the angle");
  if (!c.Number(2, "the angle", -360, 360, &deg)) return false;
  OzRef<OzDocument> f = Front(c.db);
  OzRect r;
  OzPageItem(f.get(), uid).GetBounds(r);
  f->SpreadToNativeSpread(&r);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTransformCmdBoss));
  cmd->SetItemList(UIDList(c.db, uid));
  // The midpoint of the converted bounds: left 100, right 300, top 50 and bottom 150 give (200,
  // 100).
  PMPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  InterfacePtr<ITransformCmdData>(cmd, ITransformCmdData::kDefaultIID)
      ->SetTransformData(kPasteboardCoordinates, centre, 2, PMMatrix::Rotation(deg));
  return IdHostProcess(c, cmd, "rotate");
}

bool Duplicate(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  if (c.size() != 2) return c.Fail("duplicate: give the item");
  OzRef<OzDocument> f = Front(c.db);
  // The item's present parent is passed on, so the copy of a group member belongs to the same
  // group.
  auto h = Get<IHierarchy>(c.db, uid);
  return OzPageItem(f.get(), uid).Duplicate(h->GetParentUID().Get()).Exists() ? true : c.Fail("duplicate failed");
}

bool Delete(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  if (c.size() != 2) return c.Fail("delete: give the item");
  OzRef<OzDocument> f = Front(c.db);
  OzPageItem item(f.get(), uid);
  return item.Delete() ? true : c.Fail("delete failed");
}

bool Label(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  // The text must arrive as a single word, spaces included. An empty one is accepted, and ListItem
  // then shows no label.
  if (c.size() != 3) return c.Fail("label: give the item and the text");
  OzRef<OzDocument> f = Front(c.db);
  OzPageItem item(f.get(), uid);
  return item.SetScriptingLabel(tstring(PMString(c.w[2].c_str()))) ? true : c.Fail("label failed");
}

// What drawing the item puts into a recording port: a text frame's runs with the text
// adornments of their attributes, then the item's own adornments.
bool Draw(IdHostCall& c) {
  UID uid;
  if (!ItemArg(c, 1, &uid)) return false;
  // rfind with position 0 is a prefix test; the 6 used below is the length of "flags=".
  if (c.size() > 3 || (c.size() == 3 && c.w[2].rfind("flags=", 0) != 0))
    return c.Fail("draw: give the item, and flags=N or none");
  // Stays 0 when no flags word is given. The range given to ParseCount keeps the later cast to
  // int32 lossless.
  long flags = 0;
  if (c.size() == 3 && !ParseCount(c.w[2].substr(6), 0L, 0x7FFFFFFFL, &flags))
    return c.Fail("draw: " + NumberProblem(c.w[2].substr(6), 0, 0x7FFFFFFF, true));
  // Must outlive gd, which keeps a pointer to it, and is read back once the drawing is done.
  K2RecordingPort port;
  GraphicsData gd(&port);
  int32 drawers = K2DrawPageItem(c.db, uid, &gd, int32(flags));
  c.out << "draw " << uid.Get() << ": " << drawers << " drawer(s), " << port.Calls().size() << " call(s)\n";
  for (const std::string& call : port.Calls()) c.out << "  " << call << "\n";
  return true;
}

// An action can be reached only through its entry here. kNeedsDocument is what lets the handlers
// use the result of Front without a null test, so an entry that calls Front must keep it.
const IdHostAction kActions[] = {
    {"group", "ITEM ITEM ...", "groups the items", kNeedsDocument, GroupItems},
    {"move", "ITEM DX DY", "moves the item by DX, DY points", kNeedsDocument, Move},
    {"bounds", "ITEM L T R B", "gives the item these bounds on its page (unrotated)", kNeedsDocument, Bounds},
    {"rotate", "ITEM DEGREES", "turns the item about its centre", kNeedsDocument, Rotate},
    {"duplicate", "ITEM", "a copy of the item beside it", kNeedsDocument, Duplicate},
    {"delete", "ITEM", "deletes the item", kNeedsDocument, Delete},
    {"label", "ITEM TEXT", "sets the item's script label", kNeedsDocument, Label},
    {"swatch", "NAME C M Y K", "a process colour swatch", kNeedsDocument, Swatch},
    {"items", "", "lists every frame and group with its geometry and label", kNeedsDocument, Items},
    {"swatches", "", "lists the front document's swatches", kNeedsDocument, Swatches},
    {"draw", "ITEM [flags=N]", "draws the item into a recording port and lists the calls (link markers\nover linked text, say); flags 512 (printing) or 4096 (preview) draw no markers", kNeedsDocument, Draw},
};

}  // namespace

IdHostActionGroup ItemActions() {
  return {"page items (ITEM: the number items prints, or last: the newest):", kActions};
}

// Gives other files access to the parser above, which has internal linkage, so they accept the
// same item words as these actions.
bool IdHostParseItem(IDataBase* db, const std::string& s, UID* item) { return ParseItem(db, s, item); }
void IdHostListItem(std::ostream& out, OzDocument& doc, const OzPageItem& item, int indent) {
  ListItem(out, doc, item, indent);
}
