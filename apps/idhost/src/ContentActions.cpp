// The idhost actions of page-item content: threading text frames, placing and fitting
// pictures, tables and their cells, anchoring items in text, text wraps, and the listing of
// what each frame holds.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <sstream>

#include <unistd.h>

#include "Actions.h"
#include "indesign/IAnchoredObject.h"
#include "indesign/ICommand.h"
#include "indesign/IDFile.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "mac/CFURL.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/tstring.h"

namespace {


// The bounds are applied by ParseCount before the conversion, so lo and hi must themselves fit an
// int32. On failure *out keeps its value, which lets a caller preset a default, as Anchor does
// with -1.
bool Whole(const std::string& s, double lo, double hi, int32* out) {
  double v = 0;
  if (!ParseCount(s, lo, hi, &v)) return false;
  *out = int32(v);
  return true;
}


// The words from `from` on as "PAGE L T R B": the page's index (0 the first) and the
// rectangle in its coordinates; false with the action's error.
bool PageAndRect(IdHostCall& c, size_t from, OzDocument& doc, int32* page, OzRect* r) {
  // The caller must have made sure that five words follow from `from`, as the size is not looked
  // at here. v[0] is the page; v[1] to v[4] are left, top, right and bottom.
  double v[5];
  for (size_t i = 0; i < 5; i++)
    if (!ParseNumber(c.w[from + i], &v[i])) return c.Fail(c.w[0] + ": \"" + c.w[from + i] + "\" is no number");
  // Right must exceed left and bottom must exceed top, so a rectangle of zero width or height
  // counts as empty too.
  if (v[3] <= v[1] || v[4] <= v[2]) return c.Fail(c.w[0] + ": the rectangle is empty");
  // Checked before it is made whole: a page number beyond int32 would not convert.
  if (v[0] != std::floor(v[0]) || v[0] < 1 || v[0] > doc.GetPageCount()) return c.Fail(c.w[0] + ": no such page");
  *page = int32(v[0]) - 1;
  *r = OzRect{v[1], v[2], v[3], v[4]};
  return true;
}

// A graphic frame by its number (as list and items print it), or "last" for the newest.
bool ParseFrame(IDataBase* db, const std::string& s, UID* item) {
  auto isFrame = [&](UID u) { return db->GetClass(u) == kSplineItemBoss; };
  int32 n = 0;
  // A word that reads as a number is final. The comma expression stores the UID first and then
  // returns whether it names a graphic frame, so *item may be set although the result is false;
  // use it only after true.
  if (Whole(s, 1, 0x7FFFFFFF, &n)) return *item = UID(uint32(n)), isFrame(*item);
  if (s != "last") return false;
  // "last" is the last graphic frame in the order GetUIDs gives; objects of other classes behind
  // it, such as stories or columns, are passed over.
  std::vector<UID> uids = db->GetUIDs();
  for (auto it = uids.rbegin(); it != uids.rend(); ++it)
    if (isFrame(*it)) return *item = *it, true;
  return false;
}

// Goes from the frame to its text columns and from there to the text model. Wherever a link is
// missing the result is kInvalidUID, so the actions here use StoryOf(...).IsValid() as their test
// for a text frame.
UID StoryOf(IDataBase* db, UID frame) {
  auto data = Get<IGraphicFrameData>(db, frame);
  auto mc = data ? Get<IMultiColumnTextFrame>(db, data->GetTextContentUID()) : InterfacePtr<IMultiColumnTextFrame>();
  return mc ? mc->GetTextModelUID() : kInvalidUID;
}

// "thread ITEM PAGE L T R B": a text frame that continues ITEM's story.
bool Thread(IdHostCall& c) {
  UID after;
  // The order of the tests matters: the size guards c.w[1], and ParseFrame sets the UID that
  // StoryOf reads. A valid story also proves that the frame has its frame data and text columns,
  // which the frame list lookup below relies on.
  if (c.size() != 7 || !ParseFrame(c.db, c.w[1], &after) || !StoryOf(c.db, after).IsValid())
    return c.Fail("thread: give a text frame, the page and four coordinates");
  OzDocument doc(c.db);
  int32 page;
  OzRect r;
  if (!PageAndRect(c, 2, doc, &page, &r)) return false;
  // The rectangle is given in page coordinates and the command takes the spread's native ones. Two
  // steps lead there, and the second starts from the result of the first, so they cannot change
  // places.
  doc.PageToSpread(&r, page);
  doc.SpreadToNativeSpread(&r);
  InterfacePtr<ISpread> spread(doc.QueryNthSpread(doc.GetPageSpreadNumber(page)));
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  if (!spread || !cmd) return c.Fail("thread: the page has no spread");
  // The item list tells the command where the new frame goes: into the part of the page's spread
  // that belongs to the default layer.
  cmd->SetItemList(UIDList(c.db, spread->QueryLayerUID(doc.DefaultLayerID())));
  auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
  p.bounds = r.AsPMRect();
  p.textFrame = true;
  // Taking over the frame list of the existing frame is what threads the new one: it joins that
  // list instead of starting a story of its own.
  p.frameList = Get<IMultiColumnTextFrame>(c.db, Get<IGraphicFrameData>(c.db, after)->GetTextContentUID())
                    ->GetFrameListUID();
  if (!IdHostProcess(c, cmd, "thread")) return false;
  // Read only after success, because until the command has run its item list holds the spread
  // layer and not the new frame.
  c.out << "frame " << cmd->GetItemList()->First().Get() << "\n";
  return true;
}

// "text ITEM TEXT": appends the text to the text frame's story.
bool Text(IdHostCall& c) {
  UID frame;
  if (c.size() != 3 || !ParseFrame(c.db, c.w[1], &frame) || !StoryOf(c.db, frame).IsValid())
    return c.Fail("text: give a text frame and the text");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  if (!cmd) return c.Fail("text failed");
  cmd->SetItemList(UIDList(c.db, StoryOf(c.db, frame)));
  // The index -1 asks for the end of the story, which makes this action append.
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(-1);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString(c.w[2].c_str()));
  return IdHostProcess(c, cmd, "text");
}

// "place ITEM PATH": places the picture file (a POSIX path, relative ones from the working
// folder) into the frame.
bool Place(IdHostCall& c) {
  UID frame;
  if (c.size() != 3 || !ParseFrame(c.db, c.w[1], &frame)) return c.Fail("place: give a frame and a picture file");
  std::string path = c.w[2];
  if (path.empty() || path[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return c.Fail("place: the working folder is gone");
    path = std::string(cwd) + "/" + path;
  }
  // The string is made from UTF-16, so the UTF-8 path is converted first. The length counts 16-bit
  // units and not characters: a character beyond the basic plane counts as two.
  std::u16string units = OzUTF8ToUTF16(path);
  CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(units.data()),
                                               CFIndex(units.size()));
  CFURLRef url = s ? CFURLCreateWithFileSystemPath(nullptr, s, kCFURLPOSIXPathStyle, false) : nullptr;
  OzFile file;
  // A path that makes no URL gets an error code here, so that it ends in the same message as a
  // file that does not exist.
  OSErr err = url ? file.set(url) : OSErr(-43);
  // Both objects come from Create functions, so this function owns them. They are released before
  // the early return below, which then leaks neither.
  if (url) CFRelease(url);
  if (s) CFRelease(s);
  if (err || !file.exists()) return c.Fail("place: no such file \"" + c.w[2] + "\"");
  K2ImageFileInfo info;
  std::string message;
  IDFile host;
  file.copy(&host);
  // The file is read once before it is placed because this call says in words what is wrong with
  // it, while PlaceFile only tells whether it worked.
  if (!K2ReadImageFileInfo(host.GetPOSIXPath(), &info, &message)) return c.Fail("place: " + message);
  OzDocument doc(c.db);
  if (!OzPageItem(&doc, frame).PlaceFile(file, 0)) return c.Fail("place: the picture could not be placed");
  return true;
}

// "fit ITEM HOW": centre, fit, proportional, fill (then centred) or frame.
bool Fit(IdHostCall& c) {
  UID frame;
  if (c.size() != 3 || !ParseFrame(c.db, c.w[1], &frame)) return c.Fail("fit: give a picture frame and how");
  OzDocument doc(c.db);
  OzPageItem item(&doc, frame);
  // For a frame without a picture the image reference has no database. This is tested before the
  // undo step is opened, so the refusal leaves no step behind.
  if (!item.GetImageUIDRef().GetDataBase()) return c.Fail("fit: the frame holds no picture");
  const std::string& how = c.w[2];
  PMString name("Fit");
  CmdUtils::SequenceContext step(&name);  // fitting and centring are one undo step
  // The step is already open when the word is looked at. The last branch therefore uses the comma
  // operator to mark the step as failed before it returns the error.
  if (how == "centre" || how == "center") item.PositionImage(kOzPicPlaceCenter);
  else if (how == "fit") item.PositionImage(kOzPicPlaceFit);
  else if (how == "proportional") item.PositionImage(kOzPicPlaceFitProportional);
  else if (how == "fill") item.PositionImage(kOzPicPlaceFill);
  else if (how == "frame") item.FitItemFrameToImage();
  else return step.SetState(kFailure), c.Fail("fit: \"" + how + "\" is none of centre, fit, proportional, fill, frame");
  return true;
}

// "table ITEM ROWS COLUMNS [header=N]": a table at the end of the frame's story.
bool Table(IdHostCall& c) {
  UID frame;
  int32 rows = 0, cols = 0, header = 0;
  if (c.size() < 4 || c.size() > 5 || !ParseFrame(c.db, c.w[1], &frame) || !StoryOf(c.db, frame).IsValid() ||
      !Whole(c.w[2], 1, 1000, &rows) || !Whole(c.w[3], 1, 100, &cols))
    return c.Fail("table: give a text frame, 1 to 1000 rows and 1 to 100 columns");
  // rfind from position 0 tests only the start of the word, and header= is seven characters long,
  // so header=2 leaves 2 for Whole. The header rows come on top of ROWS and are not taken out of
  // them.
  if (c.size() == 5 && (c.w[4].rfind("header=", 0) != 0 || !Whole(c.w[4].substr(7), 0, 100, &header)))
    return c.Fail("table: \"" + c.w[4] + "\" is not header=N");
  const std::string where = "table: frame " + Num(double(frame.Get())) + ": ";
  // Header rows count towards the limit. The largest request the words allow is 1000 rows with
  // header=100 and 100 columns: 1100 x 100 = 110000 cells.
  int64_t cells = int64_t(rows + header) * cols;
  if (cells > kMaxTableCells)
    return c.Fail(where + Num(double(rows + header)) + " rows of " + Num(double(cols)) + " columns make " +
                  Num(double(cells)) + " cells; a table holds at most " + Num(double(kMaxTableCells)));
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTableCmdBoss));
  if (!cmd) return c.Fail(where + "the host has no table command (is its plug-in loaded?)");
  cmd->SetItemList(UIDList(c.db, StoryOf(c.db, frame)));
  auto& p = InterfacePtr<INewTableCmdData>(cmd, INewTableCmdData::kDefaultIID)->GetParams();
  p.bodyRows = rows;
  p.columns = cols;
  p.headerRows = header;
  // Processed here and not through IdHostProcess, so that the error code can go into the message.
  // The code must be read before it is cleared, and it is cleared so that it does not stand when
  // the next action runs.
  if (CmdUtils::ProcessCommand(cmd) == kSuccess) return true;
  ErrorCode err = ErrorUtils::PMGetGlobalErrorCode();
  ErrorUtils::PMClearGlobalErrorCode();
  return c.Fail(where + "the host could not anchor a table of " + Num(double(rows + header)) + " x " +
                Num(double(cols)) + " cells at the end of its story (error " + Num(double(err)) + ")");
}

// "cell ITEM ROW COLUMN TEXT": the text of a cell of the frame's first table.
bool Cell(IdHostCall& c) {
  UID frame;
  int32 row = 0, col = 0;
  if (c.size() != 5 || !ParseFrame(c.db, c.w[1], &frame) || !Whole(c.w[2], 1, 1e6, &row) ||
      !Whole(c.w[3], 1, 1e6, &col))
    return c.Fail("cell: give a text frame, the row and column (1 = first) and the text");
  // Without a table model there is no grid ID either, so a story without a table and a row or
  // column outside the table end in the same message.
  UID table = IdHostTableOf(c.db, frame);
  auto model = Get<ITableModel>(c.db, table);
  // Rows and columns count from 1 on the line and from 0 in the grid, so row 1, column 3 becomes
  // the address (0, 2).
  GridID id = model ? model->GetGridID(GridAddress(row - 1, col - 1)) : kInvalidGridID;
  if (id == kInvalidGridID) return c.Fail("cell: the frame's story has no such table cell");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetCellTextCmdBoss));
  if (!cmd) return c.Fail("cell failed");
  cmd->SetItemList(UIDList(c.db, table));
  // The item list names the table and the int data the cell in it, by its grid ID and not by its
  // row and column.
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(id);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString(c.w[4].c_str()));
  return IdHostProcess(c, cmd, "cell");
}

// "anchor ITEM TEXTFRAME [INDEX]": ITEM becomes an object anchored in the frame's story.
bool Anchor(IdHostCall& c) {
  UID item, text;
  // Without a fourth word this stays -1 and goes to the command so. A given index must be 0 or
  // more, so the two cases cannot be confused.
  int32 at = -1;
  if (c.size() < 3 || c.size() > 4 || !ParseFrame(c.db, c.w[1], &item) || !ParseFrame(c.db, c.w[2], &text) ||
      !StoryOf(c.db, text).IsValid() || (c.size() == 4 && !Whole(c.w[3], 0, 1e8, &at)))
    return c.Fail("anchor: give a frame, a text frame and a text index");
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInlineInsertCmdBoss));
  if (!cmd) return c.Fail("anchor failed");
  // The command takes three inputs: the item list names the frame that is to be anchored, the UID
  // data the story that receives it, and the int data the text index.
  cmd->SetItemList(UIDList(c.db, item));
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(c.db, StoryOf(c.db, text));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  return IdHostProcess(c, cmd, "anchor");
}

// "wrap ITEM MODE [OFFSET ...]": the text wrap (0 none, 1 next column, 2 bounding box,
// 3 jump object) with one offset for all sides or four (left, top, right, bottom).
bool Wrap(IdHostCall& c) {
  UID frame;
  int32 mode = 0;
  // Three, four and seven words mean no offset, one and four. Two or three offsets are refused,
  // because it would not be clear which sides they mean. The test also keeps i - 3 within 0 to 3
  // in the loop below.
  if ((c.size() != 3 && c.size() != 4 && c.size() != 7) || !ParseFrame(c.db, c.w[1], &frame) ||
      !Whole(c.w[2], 0, 3, &mode))
    return c.Fail("wrap: give a frame, a mode 0 to 3 and one or four offsets");
  OzTextWrapInfo wrap;
  wrap.SetMode(mode);
  for (size_t i = 3; i < c.size(); i++) {
    double v = 0;
    if (!ParseNumber(c.w[i], &v) || v < 0) return c.Fail("wrap: \"" + c.w[i] + "\" is no offset");
    // The line above refuses words that are no number and negative ones; this call holds the value
    // to kIdHostMaxLength and leaves its own error, so the action just returns false.
    if (!c.Number(i, "the offset", 0, kIdHostMaxLength, &v)) return false;
    // With a single offset the loop runs once and fills all four sides: "wrap 12 2 6" gives 6 6 6
    // 6. With four, "wrap 12 2 1 2 3 4" puts 1 at index 0, the left side, and 4 at index 3, the
    // bottom.
    if (c.size() == 4)
      for (double& o : wrap.mOffsets) o = v;
    else
      wrap.mOffsets[i - 3] = v;
  }
  OzDocument doc(c.db);
  PMString name("Text Wrap");
  CmdUtils::SequenceContext step(&name);  // the mode and the offsets are one undo step
  if (setitemtextwrap(OzPageItem(&doc, frame), wrap, ICommand::kRegularUndo) != kSuccess) {
    // The step is marked as failed while it is still open, before the return closes it. The host's
    // error code is then cleared so that it does not stand for the next action.
    step.SetState(kFailure);
    ErrorUtils::PMClearGlobalErrorCode();
    return c.Fail("wrap failed");
  }
  return true;
}

// "shrink ITEM HOW [MARGIN [MINIMUM]]": fits the frame to its content: width or height
// (the frame shrinks), or scale-width / scale-height (a picture is scaled to the frame's
// width or height first, then the frame shrinks around it on the other axis).
bool Shrink(IdHostCall& c) {
  UID frame;
  double margin = 0, minimum = 0;
  // Each optional word is read only when it is there, so margin and minimum keep 0 when they are
  // left out. A minimum can be given only after a margin, as the words go by position.
  if (c.size() < 3 || c.size() > 5 || !ParseFrame(c.db, c.w[1], &frame) ||
      (c.size() > 3 && (!ParseNumber(c.w[3], &margin) || margin < 0)) ||
      (c.size() > 4 && (!ParseNumber(c.w[4], &minimum) || minimum < 0)))
    return c.Fail("shrink: give a frame, width, height, scale-width or scale-height, a margin and a minimum");
  const std::string& how = c.w[2];
  bool width = how == "width", height = how == "height", scaleW = how == "scale-width", scaleH = how == "scale-height";
  if (!width && !height && !scaleW && !scaleH) return c.Fail("shrink: no such way \"" + how + "\"");
  OzDocument doc(c.db);
  OzPageItem item(&doc, frame);
  // The arguments come in two halves of four: fit, scale, margin and minimum, first for the width
  // and then for the height. Scaling on one axis goes with fitting on the other: scale-width
  // passes false, true for the width and true, false for the height. Both axes share one margin
  // and one minimum.
  int32_t r = item.ShrinkFrameToContents(width || scaleH, scaleW, margin, minimum, height || scaleW, scaleH, margin,
                                         minimum);
  // -2 is not treated as a failure: the frame stays as it is, the reason is printed and the script
  // goes on. -1 and the other results fail the line.
  switch (r) {
    case 0: return true;
    case -1: return c.Fail("shrink: the frame has nothing to measure");
    case -2: c.out << "frame " << frame.Get() << " keeps its size: its content needs it\n"; return true;
    default: return c.Fail("shrink: this frame cannot be fitted so");
  }
}

// "create KIND SHAPE PAGE L T R B [stroke=W] [corner=S] [columns=N] [rotate=D] [locked]":
// an item made from its description and put on the page's spread.
bool Create(IdHostCall& c) {
  int32 kind = 0, shape = 0;
  // Words 3 to 7 are the page and the rectangle, so at least eight words are needed before
  // PageAndRect may read them, and the settings begin at word 8.
  if (c.size() < 8 || !Whole(c.w[1], 1, 3, &kind) || !Whole(c.w[2], 0, 5, &shape))
    return c.Fail("create: give a kind 1 to 3, a shape 0 to 5, the page and four coordinates");
  OzDocument doc(c.db);
  int32 page;
  OzRect r;
  if (!PageAndRect(c, 3, doc, &page, &r)) return false;
  OzTextItemInfo info;  // its page-item part serves kinds 1 and 3
  info.mKind = kind;
  info.mShape = shape;
  for (size_t i = 8; i < c.size(); i++) {
    const std::string& o = c.w[i];
    // In a word without "=" the position is npos, so the key is the whole word and the value is
    // empty.
    size_t eq = o.find('=');
    std::string key = o.substr(0, eq), value = eq == std::string::npos ? "" : o.substr(eq + 1);
    double x = 0;
    int32 n = 0;
    // The whole word is compared, so locked=yes is refused. A value out of range fails its branch
    // and falls through to the same error as an unknown key: columns=21 "is no setting".
    if (o == "locked")
      info.mLocked = true;
    else if (key == "stroke" && ParseNumber(value, &x) && x >= 0 && x <= 1000)
      info.mStrokeWeight = x;
    else if (key == "corner" && ParseNumber(value, &x) && x >= 0 && x <= 1000)
      info.mCornerSize = x;
    else if (key == "rotate" && ParseNumber(value, &x) && std::fabs(x) <= 360)
      info.mRotation = x;
    else if (key == "columns" && Whole(value, 1, 20, &n))
      info.mColumns = n;
    else
      return c.Fail("create: \"" + o + "\" is no setting");
  }
  // Moved only now, because the description takes its bounds in the spread's coordinates while the
  // words give them in the page's.
  doc.PageToSpread(&r, page);
  info.mBounds = r;
  // Making, setting up and placing the item are one undo step; a failure rolls all back.
  PMString name("Create");
  CmdUtils::SequenceContext step(&name);
  OzPageItem item = doc.CreatePageItem(info);
  if (!item.Exists()) return step.SetState(kFailure), c.Fail("create: the host made no item");
  if (!doc.PutItem(item, doc.GetPageSpreadNumber(page), kInvalidUID, true).IsValid())
    return step.SetState(kFailure), c.Fail("create: the item could not be placed");
  c.out << "frame " << item.GetUID().Get() << "\n";
  return true;
}

// Prints the lines of one frame. A text frame gives its text range and then what its story owns
// here; a picture frame gives its size, file and scale. Any other frame, also a picture frame
// whose file path cannot be had, gives a line only when it has a text wrap, so a plain empty frame
// is not listed.
void ListFrame(std::ostream& out, OzDocument& doc, UID u, int indent) {
  OzPageItem item(&doc, u);
  std::string pad(size_t(indent), ' ');
  OzPageItemInfo info;
  item.GetPageItemInfo(info);
  const double* o = info.mTextWrap.mOffsets;
  std::string wrap = info.mTextWrap.mMode == 0 ? ""
                                               : " wrap " + Num(info.mTextWrap.mMode) + " [" + Num(o[0]) + " " +
                                                     Num(o[1]) + " " + Num(o[2]) + " " + Num(o[3]) + "]";
  if (item.IsTextItem()) {
    long s = 0, e = 0;
    item.GetTextRange(&s, &e);
    out << pad << "text frame " << u.Get() << " shows " << s << ".." << e << " of " << item.GetStoryLength()
        << wrap << "\n";
    IDataBase* db = doc.GetDataBase();
    auto dict = Get<IStoryThreadDict>(db, StoryOf(db, u));
    // A story that runs through several frames owns its tables and anchored items as a whole. Each
    // owned object is therefore matched to this frame: a table by the cells that stand in it, an
    // anchored item by its owning text item. Otherwise every frame of a thread would list them
    // all.
    for (UID owned : dict ? dict->GetOwnedItems() : std::vector<UID>()) {
      if (auto model = Get<ITableModel>(db, owned)) {
        OzTableItem table(&doc, owned);
        std::unique_ptr<IOzPageItemIterator> cells(table.NewCellIterator(&item));
        int32 n = 0;
        // A pass of its own, because the count is printed ahead of the texts and a table without
        // cells in this frame must print nothing. The second loop starts over with FirstObject.
        for (OzPageItem* p = cells->FirstObject(); p; p = cells->NextObject()) n++;
        if (n == 0) continue;
        out << pad << "  table " << owned.Get() << " of " << model->GetRowCount() << " x "
            << model->GetColumnCount() << ", " << n << " cells here:";
        auto cellStory = Get<ITextModel>(db, model->GetCellStoryUID());
        for (OzPageItem* p = cells->FirstObject(); p; p = cells->NextObject()) {
          InterfacePtr<IStoryThread> t(p->QueryStoryThread());
          // One character less than the span is read, which leaves out the last one of the cell's
          // thread: a span of 6 gives five characters. A missing thread or cell story gives an
          // empty text, so the cell still shows as "".
          std::u16string text = t && cellStory ? cellStory->GetText(t->GetTextStart(), t->GetTextSpan() - 1) : u"";
          out << " \"" << PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())).GetUTF8() << "\"";
        }
        out << "\n";
      } else {
        OzInlineItem inl(&doc, owned);
        if (inl.GetOwningTextItem() == item)
          out << pad << "  anchored frame " << inl.GetAnchoredPageItem().GetUID().Get() << " at "
              << inl.GetAnchorTextIndex() << "\n";
      }
    }
    return;
  }
  OzImageItemInfo picture;
  tstring path;
  if (item.GetImageItemInfo(picture) && item.GetContentsLinkPath(path)) {
    OzRect r;
    item.GetBounds(r);
    out << pad << "picture frame " << u.Get() << " " << Num(r.right - r.left) << " x " << Num(r.bottom - r.top)
        << " holds \"" << path.AsPMString().GetUTF8() << "\" scaled " << Num(picture.mXScale) << " "
        << Num(picture.mYScale) << " at " << Num(picture.mXOffset) << " " << Num(picture.mYOffset) << wrap << "\n";
  } else if (!wrap.empty()) {
    out << pad << "frame " << u.Get() << wrap << "\n";
  }
}

// "content": what every frame of the front document shows or holds.
bool Content(IdHostCall& c) {
  OzDocument doc(c.db);
  // The frames come in the order of the database's UIDs, not by page or layer. Frames inside
  // groups and on masters are found as well, since the hierarchy is not walked.
  for (UID u : c.db->GetUIDs())
    if (c.db->GetClass(u) == kSplineItemBoss) ListFrame(c.out, doc, u, 0);
  return true;
}

// Every row asks for an open document, because the functions use c.db without testing it. The
// first column must agree with the name that each function puts in front of its messages.
const IdHostAction kActions[] = {
    {"thread", "ITEM PAGE L T R B", "a text frame on the page that continues ITEM's story", kNeedsDocument, Thread},
    {"text", "ITEM TEXT", "appends TEXT to the text frame's story", kNeedsDocument, Text},
    {"place", "ITEM PATH", "places the picture file (PNG, JPEG, TIFF) into the frame", kNeedsDocument, Place},
    {"fit", "ITEM HOW", "positions the frame's picture: centre, fit, proportional,\nfill, or frame (the frame fits it)",
     kNeedsDocument, Fit},
    {"table", "ITEM ROWS COLUMNS [header=N]", "a table at the end of the text frame's story", kNeedsDocument, Table},
    {"cell", "ITEM ROW COLUMN TEXT", "the text of a cell of the frame's first table", kNeedsDocument, Cell},
    {"anchor", "ITEM TEXTFRAME [INDEX]", "anchors frame ITEM in the text frame's story", kNeedsDocument, Anchor},
    {"wrap", "ITEM MODE [OFFSET | L T R B]", "the frame's text wrap: 0 none, 1 next column, 2 bounding\nbox, 3 jump object",
     kNeedsDocument, Wrap},
    {"shrink", "ITEM HOW [MARGIN [MINIMUM]]",
     "fits the frame to its content: width or height, or scale-width\nor scale-height (a picture is scaled to the frame first)",
     kNeedsDocument, Shrink},
    {"create", "KIND SHAPE PAGE L T R B [stroke=W] [corner=S]\n[columns=N] [rotate=D] [locked]",
     "an item from its description (kind 1 item, 2 text frame,\n3 picture frame; shape 1 rectangle, 2-4 corners, 5 oval)",
     kNeedsDocument, Create},
    {"content", "", "lists what each frame shows: text ranges, tables and their\ncells, anchored frames, pictures, wraps",
     kNeedsDocument, Content},
};

}  // namespace

// Returns the first of the story's owned items that has a table model. The search covers the story
// and not the frame, so all frames of a thread give the same table, wherever its cells stand.
// Without a story, or without a table in it, the result is kInvalidUID.
UID IdHostTableOf(IDataBase* db, UID frame) {
  auto dict = Get<IStoryThreadDict>(db, StoryOf(db, frame));
  for (UID u : dict ? dict->GetOwnedItems() : std::vector<UID>())
    if (Get<ITableModel>(db, u)) return u;
  return kInvalidUID;
}

IdHostActionGroup ContentActions() { return {"page-item content (ITEM: a frame's number, or last):", kActions}; }
