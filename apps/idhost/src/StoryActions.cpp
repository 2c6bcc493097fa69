// idhost's story and selection actions: selecting text, frames and cells, printing the
// selection as the layers see it, and printing a story run by run with its attributes.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "Actions.h"
#include "oz/HostSelectionMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzSelection.h"
#include "oz/OzStory.h"
#include "oz/OzTextRun.h"
#include "oz/tstring.h"
#include "indesign/PMString.h"

namespace {

// The bounds run from -2147483647 to 2147483647, one short of int32_t's lowest value, so negating
// a number read here cannot overflow.
bool Int(const std::string& s, int32_t* v) { return ParseCount<int32_t>(s, -0x7FFFFFFF, 0x7FFFFFFF, v); }

// The document of the call, counted for the action's duration.
OzRef<OzDocument> Doc(IDataBase* db) { return OzRef<OzDocument>(OzApplication::QueryDoc(db)); }

// START equal to END is accepted and gives an empty range: "3 3" asks for the insertion point
// before unit 3. The numbers are not compared with the story's length here.
bool SelectText(IdHostCall& c) {
  UID item;
  int32_t start = 0, end = 0;
  // The word count is tested first because the later tests index c.w up to 3.
  if (c.size() != 4 || !IdHostParseItem(c.db, c.w[1], &item) || !Int(c.w[2], &start) || !Int(c.w[3], &end) ||
      start > end)
    return c.Fail("select-text: give a text frame and START END (START <= END)");
  OzRef<OzDocument> doc = Doc(c.db);
  // frame works on a bare pointer from doc, so doc is declared first and outlives it.
  OzPageItem frame(doc.get(), item);
  if (!frame.IsTextItem()) return c.Fail("select-text: item " + c.w[1] + " is no text frame");
  frame.SelectText(OzTextRange(start, end));
  return true;
}

// Every word is resolved before anything is selected, so one bad word leaves the old selection as
// it was. A single item selects itself through OzPageItem; several go through the layout selection
// suite.
bool SelectItem(IdHostCall& c) {
  if (c.size() < 2) return c.Fail("select: give a frame or group");
  UIDList items(c.db);
  for (size_t i = 1; i < c.size(); ++i) {
    UID item;
    if (!IdHostParseItem(c.db, c.w[i], &item)) return c.Fail("select: no frame or group \"" + c.w[i] + "\"");
    items.Append(item);
  }
  OzRef<OzDocument> doc = Doc(c.db);
  if (items.Length() == 1) {
    OzPageItem(doc.get(), items.First()).Select();
    return true;
  }
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  InterfacePtr<ILayoutSelectionSuite> suite(sel, ILayoutSelectionSuite::kDefaultIID);
  if (!suite) return c.Fail("select: the document has no view to select in");
  // The whole list goes in one call, since with kReplace a call for each item would leave just the
  // last one selected.
  suite->SelectPageItems(items, Selection::kReplace);
  return true;
}

bool SelectCells(IdHostCall& c) {
  UID item;
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  bool ok = (c.size() == 4 || c.size() == 6) && IdHostParseItem(c.db, c.w[1], &item) && Int(c.w[2], &top) &&
            Int(c.w[3], &left);
  // Without LASTROW LASTCOL the area is the one cell at ROW COL. These copies must follow the
  // parsing of top and left and come before the optional words overwrite them.
  bottom = top;
  right = left;
  if (ok && c.size() == 6) ok = Int(c.w[4], &bottom) && Int(c.w[5], &right);
  if (!ok) return c.Fail("select-cells: give a text frame, ROW COL and optionally LASTROW LASTCOL");
  UID table = IdHostTableOf(c.db, item);
  if (!table.IsValid()) return c.Fail("select-cells: item " + c.w[1] + " holds no table");
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  InterfacePtr<ITableSelectionSuite> suite(sel, ITableSelectionSuite::kDefaultIID);
  // GridArea's bottom and right lie one past the last cell, hence the + 1: the words 1 2 3 4
  // become GridArea(1, 2, 4, 5), three rows by three columns. Whether the table has those cells is
  // left to Select.
  if (!suite || !suite->Select(UIDRef(c.db, table), GridArea(top, left, bottom + 1, right + 1)))
    return c.Fail("select-cells: the table has no such cells");
  return true;
}

// A type without a case here prints as "none", so a new kind of item needs its own case to be told
// apart.
const char* KindName(OzPageItemType t) {
  switch (t) {
    case kOzFrameItemType:
      return "frame";
    case kOzTextItemType:
      return "text frame";
    case kOzGraphicItemType:
      return "graphic frame";
    case kOzGroupItemType:
      return "group";
    case kOzTableCellItemType:
      return "table cell";
    default:
      return "none";
  }
}

bool PrintSelection(IdHostCall& c) {
  if (c.size() != 1) return c.Fail("selection: takes no words");
  HostSelectionMgr mgr;
  OzSelection s;
  mgr.GetSelection(&s);
  // The mode is used directly as an index, so these names must stay in the order of the mode's
  // values, and a new mode needs a name here.
  static const char* const kModes[] = {"empty", "content", "frames", "mixed"};
  c.out << "selection " << kModes[s.GetMode()] << ", " << s.GetCount() << (s.GetCount() == 1 ? " entry" : " entries")
        << "\n";
  for (int32_t i = 0; i < s.GetCount(); i++) {
    const OzPageItemSelection* e = s.GetNth(i);
    c.out << "  " << KindName(e->GetType()) << " " << e->GetItem().GetUID().Get();
    if (e->GetItem().IsTableCell()) c.out << " cell " << e->GetItem().GetGridID();
    // The entry's class, not its type, decides the suffix. A text entry on item 231 prints as
    // "text frame 231 text 4-9"; an entry that is neither text nor image ends after its number or
    // cell.
    if (auto* t = dynamic_cast<const OzTextSelection*>(e)) c.out << " text " << t->GetRange().GetStart() << "-" << t->GetRange().GetEnd();
    else if (dynamic_cast<const OzImageSelection*>(e))
      c.out << " image";
    c.out << "\n";
  }
  return true;
}

// Runs of a type without a case are reported as "text", so that word alone does not prove a plain
// run.
const char* RunKind(OzTextRunType t) {
  switch (t) {
    case kOzTextRunObject:
      return "object";
    case kOzTextRunSpecial18:
      return "U+0018";
    case kOzTextRunSpecial19:
      return "U+0019";
    case kOzTextRunSpecial16:
      return "U+0016";
    case kOzTextRunSpecial17:
      return "U+0017";
    default:
      return "text";
  }
}

// The run's text as UTF-8, returns shown as \r.
std::string Shown(const tstring& t) {
  // Going byte by byte is fine in UTF-8: the bytes of a longer sequence are all 0x80 or above, so
  // none can be mistaken for a return.
  std::string utf8 = PMString(t.data(), int32(t.length())).GetUTF8(), out;
  for (char ch : utf8) out += ch == '\r' ? std::string("\\r") : std::string(1, ch);
  return out;
}

// A style's path is quoted and the missing style is not, which keeps a style really named "none"
// apart from no style.
std::string Style(IDataBase* db, UID style) {
  return style.IsValid() ? "\"" + IdHostStylePath(db, style) + "\"" : std::string("none");
}

bool StoryRuns(IdHostCall& c) {
  UID item;
  if (c.size() > 2 || (c.size() == 2 && !IdHostParseItem(c.db, c.w[1], &item)))
    return c.Fail("story: give a text frame (none: the primary text frame)");
  OzRef<OzDocument> doc = Doc(c.db);
  if (c.size() == 1) {
    // Without ITEM the way leads from the primary story to its frame list, to the first frame
    // there, and up to that frame's hierarchy parent, which is the page item that OzPageItem
    // needs. A link that is missing leaves h null, and the frame count is tested before frame 0 is
    // asked for.
    UID primary = IdHostPrimaryStory(c.db);
    auto model = Get<ITextModel>(c.db, primary);
    auto list = model ? Get<IFrameList>(c.db, model->GetFrameListUID()) : InterfacePtr<IFrameList>();
    auto h = list && list->GetFrameCount() > 0 ? Get<IHierarchy>(c.db, list->GetNthFrameUID(0)) : InterfacePtr<IHierarchy>();
    if (!h) return c.Fail("story: the first page has no primary text frame");
    item = h->GetParentUID();
  }
  OzPageItem frame(doc.get(), item);
  if (!frame.IsTextItem()) return c.Fail("story: item " + c.w[1] + " is no text frame");
  OzRef<OzStory> story(new OzStory(frame));
  if (!story->IsValid()) return c.Fail("story: the frame shows no story");
  c.out << "story of item " << item.Get() << ", " << story->GetLength() << " characters\n";
  // runs is declared after story and so is destroyed before it. The loop does not delete the runs
  // it is handed.
  std::unique_ptr<OzTextRunIterator> runs(story->NewTextRunIterator(0, story->GetLength()));
  tstring text;
  for (OzTextRun* r = runs->FirstObject(); r; r = runs->NextObject()) {
    if (!r->GetText(text)) return c.Fail("story: out of memory");
    // The overrides bring their own leading space and are empty when there are none. A run might
    // print as: 0-5 text paragraph "Body" character none size=12 "Hello".
    c.out << "  " << r->GetStart() << "-" << r->GetEnd() << " " << RunKind(r->GetType()) << " paragraph "
          << Style(c.db, r->PHalf().GetStyleID()) << IdHostOverrides(c.db, r->PHalf().GetAgent().GrabOverrideList())
          << " character " << Style(c.db, r->CHalf().GetStyleID())
          << IdHostOverrides(c.db, r->CHalf().GetAgent().GrabOverrideList()) << " \"" << Shown(text) << "\"\n";
  }
  return true;
}

// The actions that use c.db do so without a null test of their own, which is why their entries
// carry kNeedsDocument.
const IdHostAction kActions[] = {
    {"select", "ITEM...", "selects the frames and groups", kNeedsDocument, SelectItem},
    {"select-text", "ITEM START END", "selects text of the frame's story thread (kept within it)", kNeedsDocument,
     SelectText},
    {"select-cells", "ITEM ROW COL [LASTROW LASTCOL]", "selects cells of the first table in the frame's story",
     kNeedsDocument, SelectCells},
    {"selection", "", "prints the selection: its mode and each entry", kNeedsDocument, PrintSelection},
    {"story", "[ITEM]", "prints the frame's story run by run with its attributes\n(no ITEM: the primary text frame)",
     kNeedsDocument, StoryRuns},
};

}  // namespace

IdHostActionGroup StoryActions() { return {"stories and the selection:", kActions}; }
