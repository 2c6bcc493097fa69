// The host's text groups: the story of a text box chain, its runs of character attributes
// (the 112-byte character record and a style sheet id per run), its paragraphs (the
// 148-byte paragraph format record, a style sheet id and 16-byte tab records), hidden
// text and anchored boxes, and the composer's line records.
//
// Text offsets count UTF-16 units. A hidden-text run takes one marker position plus one
// per byte; an anchored box takes three positions. The composer is deterministic: every
// character advances half its type size, a line breaks after the last space that fits (or
// inside a word longer than the column), leading is 120 % of the largest size of the line.
#pragma once
#include <string>

#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

// The character attribute record (112 bytes, stored with the document).
struct charrec {
  SInt16 font;           // font id
  UInt16 style;          // style bits (bold 1, italic 2, underline 4, ...)
  Fixed size;            // type size
  Fixed scale;           // horizontal (or vertical) scale, 1.0 = 100 %
  UInt8 flags;           // bit 0 the scale is vertical; bits 2..4 the host's own
  UInt8 language;        // 0..108
  UInt8 gvalue;          // two bits
  UInt8 pad1;
  Fixed kern;
  Fixed track;
  Fixed baseshift;       // a fraction of the size, positive down
  SInt32 specialkind;    // 0 none, 5 6 7 page-number characters
  UInt8 otfeatures[16];  // OpenType feature set
  Fixed shade;           // 1.0 = 100 %
  Fixed percent2;        // second percentage
  SInt16 color;          // colour id
  UInt8 reserved[54];
};
static_assert(sizeof(charrec) == 112);

// One rule block of the paragraph record (44 bytes).
struct rulerec {
  Fixed weight;
  SInt16 style;
  SInt16 pad1;
  Fixed shade;
  Fixed percent2;
  SInt16 color;
  SInt16 word;
  UInt8 zero[12];
  Fixed leftindent, rightindent, offset;
};
static_assert(sizeof(rulerec) == 44);

// The paragraph format record (148 bytes, stored with the document).
struct pararec {
  UInt8 flags;        // bit 0 keep with next, 1 lock to grid, 2 incremental leading,
                      // 3 keep lines together, 4 keep all lines, 5 rule above, 6 rule below
  UInt8 ruleflags;
  UInt8 align;        // 0 left, 1 centre, 2 right, 3 justified, 4 forced
  UInt8 droplines, dropchars;
  UInt8 keepfirst, keeplast;
  UInt8 language;
  SInt16 hj;          // H&J id
  SInt16 tabcount;
  Fixed leftindent, firstindent, rightindent, leading, spacebefore, spaceafter;  // leading 0: auto
  rulerec above, below;
  UInt8 reserved[24];
};
static_assert(sizeof(pararec) == 148);

// A tab stop (16 bytes).
struct tabrec {
  SInt16 type;        // 0 left, 1 centre, 2 right, 3 align on
  UInt16 alignon;     // align-on character
  UInt16 lead1, lead2;  // leader characters
  Fixed position;
  UInt8 reserved[4];
};
static_assert(sizeof(tabrec) == 16);

// A line record (76 bytes). A box's records end with a marker: new column between
// columns, then end of box, overset (text is left after the chain's last box) or end of
// list (the story ends in this box).
enum : SInt32 { kXPLine = 0, kXPNewColumn = 1, kXPEndOfBox = 2, kXPOverset = 3, kXPEndOfList = 4 };
struct linerec {
  SInt32 kind;        // kXPLine or a marker
  SInt32 start;       // text offset of the line's first unit
  SInt32 length;      // units
  Fixed width;        // sum of the characters' advances
  Fixed depth;        // the line's leading
  Fixed ascent;
  SInt16 column;      // 1-based
  SInt16 pad;
  UInt8 reserved[48];
};
static_assert(sizeof(linerec) == 76);

charrec xtdefaultcharrec();  // Helvetica (font 2) 12 pt, 100 %, black
pararec xtdefaultpararec();  // left, auto leading

// Story of a text box (any box of its chain). paramErr for no text box.
SInt32 xtgettextlength(boxid box);  // -1 for no text box
OSErr xtgettext(boxid box, SInt32 start, SInt32 end, std::u16string* text);
// Inserts units at an offset (-1 the end) with the attributes of the character before.
OSErr xtinserttext(boxid box, SInt32 offset, const std::u16string& text);
OSErr xtdeletetext(boxid box, SInt32 start, SInt32 end);
// Character attributes: the run at an offset; set over a range.
OSErr xtgetcharattrs(boxid box, SInt32 offset, charrec* rec, SInt16* styleid);
OSErr xtsetcharattrs(boxid box, SInt32 start, SInt32 end, const charrec* rec, SInt16 styleid);
// Paragraph attributes of the paragraph holding the offset; set over the paragraphs of a range.
OSErr xtgetparaattrs(boxid box, SInt32 offset, pararec* rec, SInt16* styleid, std::vector<tabrec>* tabs);
OSErr xtsetparaattrs(boxid box, SInt32 start, SInt32 end, const pararec* rec, SInt16 styleid,
                     const std::vector<tabrec>* tabs);
// Hidden text of a four-character type at an offset: 1 + bytes positions.
OSErr xtinserthidden(boxid box, SInt32 offset, OSType type, const std::string& bytes);
// The hidden runs of the story (offset of the marker, type, bytes).
struct xthiddenrun {
  SInt32 offset;
  OSType type;
  std::string bytes;
};
std::vector<xthiddenrun> xtgethidden(boxid box);
// Anchors a box at an offset (3 positions); it loses its page.
OSErr xtanchorbox(boxid textbox, SInt32 offset, boxid anchored);
// The line records of one box of a chain, after composing the story; a new handle of
// linerecs the caller disposes, or null for no text box.
Handle xtgetlinerecs(boxid box);
// The offset's box of the chain (composing first) and its page position.
OSErr xtoffset2box(boxid box, SInt32 offset, boxid* found);
// Text selection of the current box.
OSErr xtgetselection(SInt32* start, SInt32* end);
OSErr xtsetselection(SInt32 start, SInt32 end);
// The caret of the front document: shown where the current box is a text box with an empty
// selection, unless hidden. An XTension hides it before it moves the selection, so that no
// trace is left where it stood; the host shows it again when another box becomes current or
// when it is asked to.
Boolean xtcaretshown();
void xthidecaret();
void xtshowcaret();

OZ_XP_API_END
