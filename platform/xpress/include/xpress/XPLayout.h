// The host's layout groups: pages, spreads, masters, sections and layers of a document;
// boxes (text, picture, line, group) with their box records, chains, groups and slugs;
// the document window; the tool mode and the current box.
//
// Page numbers are the host's: the master pages come first (1..masters), then the
// document pages. While the window does not show the masters, a caller's page number n
// (1 the first document page) stands for host page n + masters. A box on the pasteboard
// reports kXPPasteboardPage; an unplaced (anchored) box kXPNoPage.
//
// Boxes are host references: positive numbers, never reused while the host runs.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPStrings.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 boxid;
constexpr boxid kXPNoBox = 0;
typedef SInt32 XPWindowRef;  // the document's window: the document's reference; 0 none

constexpr Fixed kFixedOne = 0x10000;
inline Fixed OzXPFixed(double v) { return Fixed(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
inline double OzXPDouble(Fixed f) { return double(f) / 65536.0; }
Fixed xtfixmul(Fixed a, Fixed b);
Fixed xtfixdiv(Fixed a, Fixed b);  // 0x7FFFFFFF (or its negative) for a zero divisor

enum : SInt16 { kXPPasteboardPage = 2001, kXPNoPage = 2002 };

struct fixedrect {
  Fixed top, left, bottom, right;
};

// Box kinds.
enum : SInt16 {
  kXPTextBox = 1,
  kXPPictBox = 2,       // a picture box that holds (or held) a picture
  kXPEmptyPictBox = 3,  // a picture box never given a picture: import turns it into kXPPictBox
  kXPLineBox = 4,
  kXPGroupBox = 5,
};

// Tool codes of the tool palette; each makes its default box.
enum : SInt16 {
  kXPItemTool = 0,
  kXPContentTool = 1,
  kXPTextBoxTool = 2,   // text box: one column, 12 pt gutter, 1 pt inset
  kXPPictBoxTool = 3,   // empty picture box
  kXPLineTool = 4,      // line, 1 pt
};

// The box record the host hands out and takes back whole (copied, never shared).
struct boxrec {
  SInt16 kind;          // kXP...Box
  SInt16 columns;       // text boxes: 1..30
  fixedrect bounds;     // on the spread, in points
  Fixed inset;          // text inset on every side
  Fixed gutter;         // between columns
  Fixed framewidth;     // 0 no frame
  SInt16 runaround;     // 0 none, 1 item
  UInt8 hidden;         // not drawn
  UInt8 anchored;       // held in text (no page of its own)
  UInt8 autotext;       // the automatic text box of its page
  UInt8 haspict;        // picture boxes: a picture was imported
  UInt8 donotscale;     // the host keeps the picture's scale
  UInt8 fliph, flipv;   // picture flips
  UInt8 pictstyled;     // the picture has a colour of its own (pictcolor) beside its shade
  Fixed scaleh, scalev;      // picture scales, 1.0 = 100 %
  Fixed offseth, offsetv;    // picture offsets in the box
  Fixed angle, skew;         // picture angles
  Fixed shade;               // picture shade, 1.0 = 100 %
  Fixed pictwidth, pictheight;  // the picture's natural size in points (72 dpi)
  fixedrect pictbounds;      // the picture's bounds as placed
  OSType picttype;           // 'TIFF', 'JPEG', ...; 0 unknown
  SInt16 positioning;        // the last picture-positioning value given (-1 none)
  SInt16 pictcolor;          // with pictstyled, the picture's colour id; else black (1)
};

// The page position the box group gives for a box (12 bytes).
struct pagepos {
  SInt16 page;    // host page number, or kXPPasteboardPage / kXPNoPage
  SInt16 spread;  // 1-based
  Fixed h, v;     // the box's top left on that page
};
static_assert(sizeof(pagepos) == 12);

// ---- Pages, spreads, masters, sections, layers ----
SInt16 xtnumpages(XPDocRef doc);    // document pages; -1 for no document
SInt16 xtnummasters(XPDocRef doc);  // master pages
SInt16 xtnumspreads(XPDocRef doc);
Boolean xtshowsmasters(XPDocRef doc);  // the window shows the master pages
SInt16 xtgetpagemaster(XPDocRef doc, SInt16 hostPage);  // the master (1-based) a page is based on; 0 none
// Short name ("Master A") and prefix ("A") of a master; paramErr for an unknown one.
OSErr xtgetmastername(XPDocRef doc, SInt16 master, QXStringRef* name);
OSErr xtgetmasterprefix(XPDocRef doc, SInt16 master, QXStringRef* prefix);
// The page's display name: its section's prefix and its number in the section's form
// (a master page gives its master's name); paramErr for an unknown page.
OSErr xtgetpagedisplayname(XPDocRef doc, SInt16 hostPage, QXStringRef* name);
Fixed xtgetpagewidth(XPDocRef doc);
Fixed xtgetpageheight(XPDocRef doc);

// ---- Boxes ----
// A new box of the tool's default kind on a host page (kXPPasteboardPage allowed);
// kXPNoBox for an unknown document, page or tool.
boxid xtnewbox(XPDocRef doc, SInt16 hostPage, SInt16 tool, const fixedrect* bounds);
OSErr xtdisposebox(boxid box);
OSErr xtgetboxrec(boxid box, boxrec* rec);        // paramErr for an unknown box
OSErr xtsetboxrec(boxid box, const boxrec* rec);  // kind and picture content stay the host's
XPDocRef xtgetboxdoc(boxid box);
SInt16 xtgetboxpage(boxid box);  // host page, kXPPasteboardPage or kXPNoPage; 0 unknown box
OSErr xtgetpagepos(boxid box, pagepos* pos);
// The boxes of a host page (0: every box of the document) in stacking order, groups' members
// after their group.
std::vector<boxid> xtgetboxes(XPDocRef doc, SInt16 hostPage);
boxid xtgetcurbox();              // the front document's current box; kXPNoBox
OSErr xtsetcurbox(boxid box);     // kXPNoBox deselects
SInt16 xtgettoolmode();
void xtsettoolmode(SInt16 tool);
// Chains: `to` (an empty text box, not in a chain) continues `from`'s story.
OSErr xtlinkboxes(boxid from, boxid to);
boxid xtgetnextlinkedbox(boxid box);
boxid xtgetprevlinkedbox(boxid box);
// Groups: a new group box over the boxes (at least two, one document); kXPNoBox otherwise.
boxid xtgroupboxes(const std::vector<boxid>& boxes);
std::vector<boxid> xtgetgroupmembers(boxid group);
boxid xtgetgroup(boxid box);  // the group that holds the box, kXPNoBox

// ---- Slugs ----
// A slug collection holds typed byte blocks saved with its owner.
typedef struct OzXPSlugs* slugcollref;
slugcollref xtgetboxslugs(boxid box, SInt16 which);  // 0 the box's own, 1 its second one
slugcollref xtgetpageslugs(XPDocRef doc, SInt16 hostPage);
slugcollref xtgetdocslugs(XPDocRef doc);
// A new handle with a copy of the slug; resNotFound when there is none (out null), paramErr
// for no collection, memFullErr when the handle cannot be made.
OSErr xtgetslug(slugcollref coll, OSType type, Handle* copy);
OSErr xtsetslug(slugcollref coll, OSType type, const void* bytes, SInt32 size);
OSErr xtremoveslug(slugcollref coll, OSType type);  // noErr also when there was none

// ---- Documents: changes, window, undo ----
void xtsetdocchanged(XPDocRef doc);
XPWindowRef xtgetdocwindow(XPDocRef doc);  // 0 for no document
UInt32 xtgetwindowattributes(XPWindowRef window);
void xtsetwindowattributes(XPWindowRef window, UInt32 attributes);
void xtinvalwindow(XPWindowRef window);  // the whole content area is redrawn
enum : UInt32 { kXPWindowHideContents = 0x10000 };
void xtsetundorecording(Boolean on);  // freezing the undo history around scripted updates
Boolean xtgetundorecording();
// Opens and ends one undo step of a registered undo type; steps nest, the outermost counts.
void xtbeginundo(XPDocRef doc, SInt32 undoType);
void xtendundo(XPDocRef doc);

// ---- Saving and opening ----
// Saves the document as one SQLite file, written aside and renamed over the old one, so a
// failure leaves the earlier file whole; the document then belongs to that file.
OSErr xtsavedocument(XPDocRef doc, const FSSpec* file);
// Opens a saved document in front; kXPNoDoc with the error (fnfErr, or -39 for a file
// that is no document).
XPDocRef xtopendocument(const FSSpec* file, OSErr* error);

// ---- Substitute controls ----
struct OzXPDocSetup {
  Fixed width = 612 << 16, height = 792 << 16;
  Fixed margintop = 36 << 16, marginleft = 36 << 16, marginbottom = 36 << 16, marginright = 36 << 16;
  SInt16 columns = 1;
  Fixed gutter = 12 << 16;
  Boolean autotext = false;  // page 1 gets an automatic text box inside the margins
  SInt16 pages = 1;
};
XPDocRef OzXPNewDocumentWith(const OzXPDocSetup& setup);
// Masters: a new master page of name and prefix; its number (1-based) or 0.
SInt16 OzXPAddMaster(XPDocRef doc, const std::u16string& prefix, const std::u16string& name);
// Inserts document pages after document page `after` (0 at the start), based on `master`.
OSErr OzXPInsertPages(XPDocRef doc, SInt16 after, SInt16 count, SInt16 master);
void OzXPShowMasters(XPDocRef doc, Boolean show);
// A section from document page `page` on: its prefix, first number and number form
// (0 1 2 3, 1 I II III, 2 i ii iii, 3 A B C, 4 a b c).
OSErr OzXPSetSection(XPDocRef doc, SInt16 page, const std::u16string& prefix, SInt32 start, SInt16 form);
// Layers: a new layer (its number from 1) and the layer a box is on.
SInt16 OzXPAddLayer(XPDocRef doc, const std::u16string& name, Boolean visible, Boolean locked);
OSErr OzXPSetBoxLayer(boxid box, SInt16 layer);
SInt16 OzXPGetBoxLayer(boxid box);
Boolean OzXPDocChanged(XPDocRef doc);
SInt32 OzXPRedrawCount(XPWindowRef window);
SInt32 OzXPUndoSteps(XPDocRef doc);  // outermost undo steps ended
// A slug's bytes, for tests and the host program; false when there is none.
Boolean OzXPSlugBytes(slugcollref coll, OSType type, std::string* bytes);
std::vector<OSType> OzXPSlugTypes(slugcollref coll);

// ---- New documents and text import ----
// A new document in front, its window titled `title` (null: untitled); paramErr for a
// setup the host refuses, memFullErr when it cannot be made.
OSErr xtnewdocument(const OzXPDocSetup* setup, QXStringRef title, XPDocRef* doc);
OSErr xtgetdoctitle(XPDocRef doc, QXStringRef* title);  // a new host string; paramErr for none
// Imports a text file at the end of a text box's story: UTF-8 after its byte-order mark,
// UTF-16 after FF FE or FE FF, Mac Roman otherwise; the file's error, or paramErr for no
// text box or UTF-8 text that is not well formed.
OSErr xtimporttext(boxid box, const FSSpec* file);

OZ_XP_API_END
