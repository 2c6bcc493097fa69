// The XTension's tag reader: a pull scanner of the tag language over one large record,
// `sigilo_scanner`, that the caller allocates, initialises on a source and steps.
//
// This header holds the record, its set-up and release, the input layer (read buffer,
// push-back, translation table and its files, backslash escapes), the value readers and
// the parameter-list reader, and the name look-ups and set-up of the engine.
//
// Input layer. Units (UTF-16) come from three buffers in a fixed priority: a macro
// expansion, then the output of a character translation, then the read buffer that is
// filled from the input stream. Readers take units inline from the read window
// (sigilo_getc) and call sigilo_fillbuf only when the window is used up; the window ends
// before the next unit that may begin a translation source, so every possible source is
// matched at the start of a freshly filled buffer. One unit read too far is given back
// with sigilo_ungetc; at the start of a buffer that does nothing.
//
// Errors. A reader that fails sets the record's error code (the codes of the tag dialect)
// and returns 0; the code stays until the next step begins. List handlers are always
// called with position -3 at the end of a list, also after an error.
#pragma once
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLists.h"
#include "xpress/XPStrings.h"
#include "xpress/XPText.h"
#include "xpress/XPXTensions.h"
#include "xtension/ozstream.h"
#include "xtension/tbxlib.h"
#include "xtension/xcs.h"

// ---- Capacities ----
constexpr SInt32 kSigiloTokenSize = 256;        // units; at most 255 kept, always terminated
constexpr SInt32 kSigiloTokenMax = 255;
constexpr SInt32 kSigiloReadBufSize = 4096;     // units
constexpr SInt32 kSigiloReadFill = 4095;        // a refill stops once the buffer holds this many
constexpr SInt32 kSigiloXlateOutSize = 16384;   // units of one translation's target
constexpr SInt32 kSigiloMacroBodySize = 4096;   // units
constexpr SInt32 kSigiloExpansionSize = 8192;   // units
constexpr SInt32 kSigiloHiddenSize = 2047;      // bytes
constexpr SInt32 kSigiloXlateSourceMax = 4096;  // units of a translation source
constexpr SInt32 kSigiloXlateTargetMax = 16384; // units of a translation target
constexpr SInt32 kSigiloXlateTableStart = 1024; // bytes of a new translation table
constexpr SInt32 kSigiloRunSize = 256;
constexpr SInt32 kSigiloNameSize = 64;          // style sheet names: 63 units and a terminator
constexpr SInt32 kSigiloTableLevels = 8;


// Options of an initialisation.
enum : UInt32 {
  kSigiloSmartQuotes = 1u << 0,   // smart quotes and dashes in text
  kSigiloTagsOn = 1u << 1,        // without it "<" and "@" are ordinary text
  kSigiloRawControls = 1u << 2,   // control characters pass into text unchanged
  kSigiloKeepBoxDefaults = 1u << 3,
};

// Lexer states.
enum : SInt32 { kSigiloInTag = 0, kSigiloAfterAt = 1, kSigiloInText = 2 };

// Flags of the number conversions.
enum : UInt16 {
  kSigiloPercent = 1u << 0,   // host number format 101 (100 reads as 1.0)
  kSigiloRelative = 1u << 1,  // ".", ".+n", ".-n", ".*n", "./n"
  kSigiloPlain = 1u << 2,     // host number format 100 (no unit)
  kSigiloStrict = 1u << 3,    // out of range is error 10 instead of clamped
  kSigiloDollar = 1u << 4,    // "$" yields the default
};

// Positions handed to a list handler besides the parameter positions 0, 1, 2, ...
enum : SInt32 {
  kSigiloListBegin = -4,  // before anything is read
  kSigiloListEnd = -3,    // at the end, also after an error
  kSigiloListClosed = -2, // the tag closed at once
  kSigiloListBare = -1,   // a single value written straight after the tag name
};

struct sigilo_scanner;
struct sigilo_xlindex;  // the translation entries by their first unit

// (record, position, sub-index, object, tag flags): the parameter's text is the token.
typedef void (*sigilo_listhandler)(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object,
                                   SInt32 tagflags);
// (file out, name, record) -> noErr when it found the file.
typedef OSErr (*sigilo_auxfilefinder)(FSSpec* file, const xchar* name, sigilo_scanner* s);

// One character-translation entry as stored in the table's handle; the source units and
// then the target units follow the head. An entry occupies 12 + 2 * (source + target)
// bytes rounded up to a multiple of 4.
struct xentry {
  SInt32 next;    // byte offset of the next entry, -1 for the last
  SInt32 srclen;  // units
  SInt32 dstlen;  // units
};
static_assert(sizeof(xentry) == 12);
inline xchar* xentry_units(xentry* e) { return reinterpret_cast<xchar*>(e + 1); }
constexpr SInt32 kSigiloWorkEntrySize = 12 + 2 * (kSigiloXlateSourceMax + kSigiloXlateTargetMax);  // 40972

// A style sheet being defined or fetched.
struct sigilo_paradef {
  xchar name[kSigiloNameSize];
  SInt32 namelen;
  charrec charattrs;  // those of its character style sheet
  pararec paraattrs;
  SInt32 basedon;
  SInt32 nextstyle;
  SInt32 charstyle;
  SInt32 tabcount;
  Handle tabs;  // tabrec, owned
};
struct sigilo_chardef {
  xchar name[kSigiloNameSize];
  SInt32 namelen;
  charrec charattrs;
};

// One attribute-stack entry; its tabs handle is its own.
struct sigilo_attrelement {
  charrec charattrs;
  pararec paraattrs;
  SInt32 tabcount;
  Handle tabs;
};

// One object-stack entry (a text box, table or cell being read).
struct sigilo_objelement {
  SInt32 attrbase;  // attribute-stack base of the enclosing object
  SInt32 parastyle;
  SInt32 charstyle;
  sigilo_paradef paradef;  // with its own copy of the definition's tabs
  sigilo_chardef chardef;
  UInt32 defmode;
  SInt32 kind;  // 11 text box, 21 table, 25 cell
};

// The box a box tag describes (geometry in points, angles in degrees, percentages as
// fractions, colours by id).
struct sigilo_pendingbox {
  UInt8 content;  // 3 text, 4 picture, 0 none and line, 2 table
  UInt8 shape;    // 5 rectangle, 1..4 lines, 6 rounded, 7 concave, 8 bevelled, 9 oval
  Fixed top, left, bottom, right;
  Fixed angle, skew;
  Fixed framewidth;
  UInt8 framekind;  // 0 a dash or stripe id, 1 a frame code
  SInt16 framecode;
  SInt16 framecolor, gapcolor;
  UInt8 framenone, gapnone;
  Fixed frameshade, frame2, gapshade, gap2;
  UInt8 lineends;
  UInt8 runtype, runflags, runvalue;
  Fixed runvalues[3];
  Fixed outsets[4];  // top, left, bottom, right
  Fixed radius;
  UInt8 anchoralign;
  Fixed anchoroffset;  // stored negated
  SInt16 bgcolor;
  UInt8 bgnone;
  Fixed bgshade, bg2;
  UInt16 options;  // option letters: bit (letter - 'A')
  SInt16 columns;
  Fixed gutter;
  Fixed insets[4];  // top, left, right, bottom
  UInt8 multiinsets;
  Fixed firstbaseline;
  UInt8 baselinemin;  // bit 3 cap height, bit 4 ascent
  UInt8 valign;
  Fixed interparamax;
  Fixed textangle, textskew;
  Fixed scaleacross, scaledown, offacross, offdown, picangle, picskew;
  SInt32 blendkind;
  SInt16 blendcolor;
  Fixed blend1, blend2, blendangle;
  UInt8 blendgiven;
  UInt8 tablemarker;  // the box settings' table marker bit (set by a table start)
};
// Where the box goes.
struct sigilo_placesize {
  UInt8 anchored, kflag, mode;  // mode 0 none, 1 absolute, 2 relative to an item's corner, 3 to the text
  xchar refname[33];
  SInt16 refnumber;
  UInt8 refframe, corner;
  UInt8 wrelative, wfit, wskip, hrelative, hfit, hskip, hchoice;  // hchoice 'L', 'B' or 0
  Fixed wmargin, hmargin, wsecond, hsecond, hvalue;
  UInt8 uflag, linebyangle;
};

// The least width and height of a box read from tags, which the writer keeps to as well: its
// frame on both sides and a point, and for a text box its insets, its gutters and a point a
// column (with one column, or a gutter under 3 points, a gutter counts as 3 points).
struct sigilo_boxminimum {
  SInt64 width, height;
};
inline sigilo_boxminimum sigilo_minimumsize(bool text, Fixed framewidth, Fixed leftright, Fixed topbottom,
                                            SInt32 columns, Fixed gutter) {
  constexpr SInt64 kPoint = 1 << 16;
  const SInt64 frame = 2 * SInt64(framewidth);
  if (!text) return {frame + kPoint, frame + kPoint};
  const SInt64 g = columns < 2 || gutter < 3 * kPoint ? 3 * kPoint : gutter;
  return {frame + leftright + (columns - 1) * g + columns * kPoint, frame + topbottom + kPoint};
}

// An index entry as the Index XTension receives it (XPXTensions.h).
typedef xtindextext sigilo_indextext;
typedef xtindexentry sigilo_indexrec;

// ---- Tables (values parsed and checked; no host table is made) ----
// An extent: kind 0 not given (low and high the default range), 1 the range low..high,
// 2 a fixed value in low, 3 a weight in high.
struct sigilo_tableextent {
  Fixed low, high;
  SInt32 kind;
};
// A dimension: kind 1 a length; 2, 3, 4, 5 the letters C, B, P, S with a factor.
struct sigilo_tabledim {
  SInt32 kind;
  Fixed value;
};
// An alignment: kind 1 default, 2 offset, 3 percentage, 4 L, 5 R, 6 on a character, 7 A
// with a length.
struct sigilo_tablealign {
  SInt32 kind;
  SInt32 character;
  Fixed value;
};
// A line description: width -2 not given, -1 for H or 0; percentages -1 not given;
// colours -1 not given, -3 none.
struct sigilo_tableline {
  Fixed width;
  Fixed percent[4];
  SInt16 style, color, gapcolor, zero;
};
static_assert(sizeof(sigilo_tableline) == 28);
struct sigilo_tablecolumn {
  sigilo_tableextent width;
  sigilo_tablealign align;
  sigilo_tableextent colon;
  sigilo_tableline line;
};
enum : UInt32 {
  kSigiloTableBackground = 1u << 0,
  kSigiloTableOptionC = 1u << 1,
  kSigiloTableOptionR = 1u << 2,
  kSigiloTableOptionM = 1u << 3,
  kSigiloTableOneWidth = 1u << 4,
};
struct sigilo_pendingtable {
  UInt32 flags;
  sigilo_tabledim widths[8];
  SInt16 widthcount;
  sigilo_tabledim height;
  SInt16 heightcount;
  sigilo_tabledim widthbreak, heightbreak;
  sigilo_tableextent leftbracket, rightbracket;
  sigilo_tableline lineall, linegroup[3];
  SInt16 cellorder;  // 0 LRTB, 1 RLTB, 2 TBLR, 3 TBRL
  SInt16 columns, rows;
  SInt16 columnsgiven;
  SInt16 highestlined;
  sigilo_tablecolumn column[64];
};
struct sigilo_pendingrow {
  SInt16 role;  // 0, H 1, F 2
  sigilo_tableextent height;
  SInt16 bgcolor;
  Fixed bgshade, bg2;
  SInt32 blendkind;
  SInt16 blendcolor;
  Fixed blend1, blend2, blendangle;
  UInt8 blendgiven;
  Fixed linewidth;
  SInt16 linestyle, linecolor, gapcolor;
  Fixed line1, line2, gap1, gap2;
};
enum : UInt32 {
  kSigiloCellBackground = 1u << 0,
  kSigiloCellText = 1u << 1,
  kSigiloCellOptionW = 1u << 2,
  kSigiloCellOptionG = 1u << 3,
};
struct sigilo_pendingcell {
  UInt32 flags;
  sigilo_tableextent width;
  sigilo_tablealign align;
  sigilo_tableextent height;
  SInt16 colspan, rowspan;
};

struct sigilo_scanner {
  // Target and header
  XPDocRef document;  // the document whose lists names are looked up in
  Fixed version;      // tag-stream version, 7.0 after a first initialisation
  SInt32 outstate;    // output state 0..28
  SInt32 followstate; // entered when the current object closes

  // Output run
  xchar run[kSigiloRunSize];
  SInt16 runlen;
  SInt16 runendspara;

  // Current attributes
  charrec curchar;  // the host's records, handed to its text calls as they are
  pararec curpara;
  SInt32 parastyle;
  SInt32 charstyle;  // -2: the paragraph style sheet's own character style
  SInt32 tabcount;
  Handle tabs;

  // Definitions
  sigilo_paradef paradef;
  sigilo_chardef chardef;

  // Pending box: origin flags
  SInt16 originactive;
  SInt16 originsticky;
  SInt16 bitmapframesfetched;

  // Hidden text
  SInt16 hiddenkind;
  SInt16 linknumber;
  OSType hiddentype;
  UInt32 hiddenlen;
  UInt8 hidden[kSigiloHiddenSize];

  // One-shot no-break
  SInt16 oneshotnobreak;

  // Tables
  UInt8 tableflags[kSigiloTableLevels][2];
  SInt32 tablelevel;  // -1 none

  // Pending box, its placement and the other values of box tags
  sigilo_pendingbox pendingbox;
  sigilo_placesize placesize;
  xchar picpath[257];
  SInt16 picpage, picnumber2;
  xchar picstring[17];
  SInt16 fitcode;
  xchar boxname[256], layername[256];
  Fixed originx, originy, tagx, tagy;
  SInt16 originreset;
  SInt16 grouplist[100];
  SInt16 groupcount;
  SInt16 errarg;  // a box check's sub-code
  SInt32 framesdoc;  // the document the bitmap frame list was made for
  SInt16 framecount;
  SInt16 frames[64];

  // Master page to apply (state 14)
  SInt32 masterindex;
  UInt8 pendingtablebit;   // bit 0 of a table level's flags, from the pending box

  // Diagnostics
  UInt16 stepword;
  Str15 tagname;
  SInt16 parampos;  // 1-based
  SInt32 error;     // 0 none

  // Input
  SInt32 declaredencoding;  // the number of the last encoding tag
  ozstream stream;          // the embedded stream
  ozstream* input;          // the caller's stream or the embedded one
  sigilo_auxfilefinder auxfinder;
  SInt16 tagson;
  SInt16 rawcontrols;
  SInt16 keepboxdefaults;
  SInt16 xlateactive;

  // Read buffer
  xchar readbuf[kSigiloReadBufSize];
  xchar* readptr;
  SInt32 window;   // units that may be taken without a translation check
  SInt32 pending;  // units after the window not yet looked at

  // Translation output
  xchar xlateout[kSigiloXlateOutSize];
  xchar* xlateptr;
  SInt32 xlateleft;

  // Position: units and code points consumed before the start of the read buffer (the
  // encoding switch re-reads code points, which may take two units each)
  SInt32 position;
  SInt32 cpposition;

  // Macros
  SInt16 expanding;
  xchar macroname[256];
  xchar macrosep;
  SInt32 macrobodylen;
  xchar macrobody[kSigiloMacroBodySize];
  xchar expansion[kSigiloExpansionSize];
  xchar* expptr;
  UInt8 expmarks[kSigiloExpansionSize];
  SInt32 expleft;
  SInt32 savedwindow;
  SInt32 macrofree;
  SInt32 macrohead;  // byte offset, -1 empty
  Handle macros;

  // Translation table
  UInt8 xlfirst[256];  // 1 for every code 0..255 that begins a source
  SInt32 xlhead;       // byte offset, -1 empty
  SInt32 xlfree;       // free bytes at the end of the handle
  Handle xltable;
  xentry* xlwork;      // the entry being built (a pointer block)
  SInt32 xlhigh;       // entries whose source begins above 255
  SInt32 xlmaxsrc;     // units of the longest source
  sigilo_xlindex* xlindex;  // owned with the table: which units begin a source, and the
                            // entries of each first unit in match order

  // Style scratch
  sigilo_paradef parascratch;  // the paragraph style sheet fetched last, with its tabs
  charrec parastylechars;
  sigilo_chardef charscratch;

  // Lexer
  SInt32 lexstate;
  UInt32 defmode;  // 0..5
  xchar token[kSigiloTokenSize];
  SInt16 quoted;
  SInt16 smartquotes;
  UInt16 prevchar;
  UInt16 openquote;
  UInt16 closequote;

  // Stacks
  SInt16 attrtop;   // -1 empty
  SInt16 attrbase;  // base of the current object
  SInt16 attrcap;
  Handle attrstack; // sigilo_attrelement
  SInt16 objtop;
  SInt16 objcap;
  Handle objstack;  // sigilo_objelement

  // Property caches: what was applied to the host text last
  charrec cachechar;
  SInt32 cachecharstyle;
  pararec cachepara;
  SInt32 cacheparastyle;
  SInt32 cachetabcount;
  Handle cachetabs;  // a copy of the last tabs applied
  SInt16 charcachevalid, paracachevalid;

  // Handler scratch
  pararec parawork;   // the paragraph formats being read
  rulerec rulework;   // the rule being read, its on, width-mode and offset-in-percent flags
  UInt8 ruleon, rulemode, rulepercent;
  SInt32 work[4];     // drop cap and keep-together values being read
  SInt32 buildtabcount;
  Handle buildtabs;  // tab stops being built
  SInt16 incataloghidden;
  SInt16 indexopen;
  SInt16 indexshift;
  Ptr otfeatures;  // OpenType feature arrays: the listed codes, then the default set's
  SInt32 otfeaturecount;  // the host's number of features (each array's room)
  SInt32 otlisted, otdefaults;  // listed codes; the default set's, -1 when none was loaded
  sigilo_indexrec indexrec;
  tbx_keyfield linkrec;

  // Tables
  sigilo_pendingtable table;
  sigilo_pendingrow row;
  sigilo_pendingcell cell;
};

// ---- Set-up and release ----
void sigilo_initscanner(sigilo_scanner* s, UInt32 options, ozstream* input, Boolean reinit, XPDocRef document);
void sigilo_finalizescanner(sigilo_scanner* s);

void sigilo_initstreamscanner(sigilo_scanner* s, UInt32 options, ozstream* stream, XPDocRef document);
void sigilo_reinitstreamscanner(sigilo_scanner* s, UInt32 options, ozstream* stream);
void sigilo_inithandlescanner(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, SInt32 unused,
                              XPDocRef document);
void sigilo_reinithandlescanner(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, SInt32 unused);
void sigilo_initxstringscanner(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count,
                               XPDocRef document);
void sigilo_reinitxstringscanner(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count);
void sigilo_initstringscanner(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count,
                              XPDocRef document);
void sigilo_reinitstringscanner(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count);
void sigilo_initfilescanner(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, SInt32 unused,
                            XPDocRef document);
void sigilo_reinitfilescanner(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, SInt32 unused);

void sigilo_initstreamscannerint(sigilo_scanner* s, UInt32 options, ozstream* stream, Boolean reinit,
                                 XPDocRef document);
void sigilo_inithandlescannerint(sigilo_scanner* s, UInt32 options, Handle h, SInt32 offset, Boolean reinit,
                                 XPDocRef document);
void sigilo_initxstringscannerint(sigilo_scanner* s, UInt32 options, xchar* units, SInt32 offset, SInt32 count,
                                  Boolean reinit, XPDocRef document);
void sigilo_initstringscannerint(sigilo_scanner* s, UInt32 options, void* bytes, SInt32 offset, SInt32 count,
                                 Boolean reinit, XPDocRef document);
void sigilo_initfilescannerint(sigilo_scanner* s, UInt32 options, SInt16 refnum, SInt32 offset, Boolean reinit,
                               XPDocRef document);

// ---- Input layer ----
SInt32 sigilo_fillbuf(sigilo_scanner* s);  // the next unit, or -1 at the end

// The next unit: inline from the read window, else through sigilo_fillbuf.
inline SInt32 sigilo_getc(sigilo_scanner* s) {
  if (s->window > 0) {
    --s->window;
    return *s->readptr++;
  }
  return sigilo_fillbuf(s);
}
// Gives back the unit read last; nothing at the start of the active buffer.
void sigilo_ungetc(sigilo_scanner* s);

SInt16 sigilo_initxlationtable(sigilo_scanner* s);        // 1, or 0 without memory
SInt16 sigilo_xlationenter(sigilo_scanner* s, const xentry* entry);  // 1, or 0 when the table cannot grow
// The translation-table tag: reads the file name (a string) and replaces the table with
// the file's entries. Flags: kSigiloXlateEscapes ("2"), kSigiloXlateQuiet ("w"). 1 when
// no error was set.
enum : SInt32 { kSigiloXlateEscapes = 1, kSigiloXlateQuiet = 2 };
SInt16 sigilo_usexlationtable(sigilo_scanner* s, SInt32 flags);
// The list handler of inline translation entries; tag flags non-zero for escapes.
void sigilo_usexlation(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);

// The list handler of the tag-recognition switch: its first parameter, 0 or 1, turns tags
// off or on; a bare value does nothing.
void sigilo_debug(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);

// The character after a backslash (0 when there is none to take), and the value of the
// numeric form after "\#"; both are code points (above U+FFFF for two units).
SInt32 sigilo_getescapedchar(sigilo_scanner* s);
SInt32 sigilo_getescapedcharnumeric(sigilo_scanner* s);

// ---- Value readers (1 on success, 0 with the error code set) ----
SInt16 sigilo_scanfix(sigilo_scanner* s, Fixed* value, Fixed def, UInt16 flags, Fixed minimum, Fixed maximum);
SInt16 sigilo_scanint(sigilo_scanner* s, SInt16* value, SInt16 def, UInt16 flags, SInt16 minimum, SInt16 maximum);
SInt16 sigilo_scanstring(sigilo_scanner* s, ConstStr255Param def);
// The stop character met (consumed), or -1 at the end of input; stops are ASCII.
SInt32 sigilo_scanto(sigilo_scanner* s, SInt16* overflow, const char* stops);
SInt16 sigilo_scanlist2(sigilo_scanner* s, sigilo_listhandler handler, void* object, SInt32 tagflags,
                        SInt32 open, SInt32 close, SInt32 separator, Boolean raw);

SInt16 sigilo_token2fix(sigilo_scanner* s, Fixed* value, Fixed def, UInt16 flags, Fixed minimum, Fixed maximum);
SInt16 sigilo_token2int(sigilo_scanner* s, SInt16* value, SInt16 def, UInt16 flags, SInt16 minimum, SInt16 maximum);
SInt16 sigilo_tokenis(sigilo_scanner* s, SInt32 codePoint, Boolean ignoreCase);
// A "?" or "!" in the token: the mark, the measurement after it (default 0, clamped) in
// *value and the text before it left in the token; 0 without a mark (token untouched).
SInt16 sigilo_tokenhasmargin(sigilo_scanner* s, SInt16* mark, Fixed* value, Fixed minimum, Fixed maximum);

// ---- Name look-ups, quote context and set-up ----
// Names are UTF-16 and compared by the host's rules. Without a document, or when nothing
// matches, the answer is 0 and the outputs stay as they were, except that the colour
// look-up stores the host's kXPNotFound for a name the document does not know. A one-letter
// process colour (C, K, M, W, Y in either case) needs no document.
SInt16 sigilo_getcolorbyname(SInt16* id, const xchar* name, XPDocRef document);
// Asset kinds 1, 2, 4, 5 (XPLists.h); id and list index may be null.
SInt16 sigilo_findassetbyname(SInt16* id, SInt16* index, SInt16 kind, const xchar* name, SInt32 length,
                              XPDocRef document);
SInt16 sigilo_getlandfbyname(SInt16* id, const xchar* name, XPDocRef document);  // dashes and stripes
// With a record the style sheet is fetched too (a paragraph sheet with its own copy of
// its tabs, which the caller disposes of); a failed fetch answers 0.
SInt16 sigilo_getcharstylebyname(stylesheetrec* rec, SInt16* id, const xchar* name, XPDocRef document);
SInt16 sigilo_getparastylebyname(stylesheetrec* rec, SInt16* id, const xchar* name, XPDocRef document);
SInt16 sigilo_getbitmapframename(StringPtr name, SInt32 code);
ConstStringPtr sigilo_getendcapsname(SInt32 index);  // null outside 0..5
SInt16 sigilo_getblendstyle(SInt32 blendkind);       // the row 0..6, -1 when none
SInt32 sigilo_getblendstylekind(SInt16 row);         // the row's kind, -1 outside 0..6
ConstStringPtr sigilo_getblendstylename(SInt16 row); // null outside 0..6
ConstStringPtr sigilo_getblendstyleabbrev(SInt16 row);
SInt16 sigilo_ispreopen(SInt32 previous, SInt32 quote);
void sigilo_setauxfilefinder(sigilo_scanner* s, sigilo_auxfilefinder finder);
void sigilo_xtsetup();

extern SInt16 sigilo_haveindexxt;
extern Handle indexfuncs;
extern SInt32 indexfuncgrpid;

// ---- Steps and output states ----
// One step: reads until one thing is delivered as the output state (and its data), or the
// error code is set (state 1). A step at state 28 returns at once.
SInt16 sigilo_stepscanner(sigilo_scanner* s);
// Enters a state (follow-up states and the closing of open objects as the state machine
// says); 1 when the state was entered as asked.
SInt16 sigilo_setstate(sigilo_scanner* s, SInt32 state);
// Delivers the pending run as state 3; 1 when it did.
SInt16 sigilo_outputifneeded(sigilo_scanner* s);

// ---- Character and paragraph state on the host's text ----
// The targets of attribute tags: the current attributes or a style sheet's being defined
// (no paragraph target in a character style sheet).
struct sigilo_target {
  charrec* chars;
  pararec* para;
  SInt32* tabcount;
  Handle* tabs;
};
void sigilo_invalpropcaches(sigilo_scanner* s, Boolean chars, Boolean para);
void sigilo_updateprops(sigilo_scanner* s, boxid text, Boolean para);
void sigilo_updateprops2(sigilo_scanner* s, boxid text, Boolean para, Boolean skipspecial);
void sigilo_updateparaprops(sigilo_scanner* s, boxid text);
OSErr sigilo_putchars(sigilo_scanner* s, boxid text, Boolean para, Boolean noattrs, SInt32* position, SInt32 count,
                      const xchar* units);
OSErr sigilo_puthiddenchars(sigilo_scanner* s, boxid text, SInt32* position, OSType type, SInt32 length,
                            const void* data);
void sigilo_pushattribstate(sigilo_scanner* s);
void sigilo_popattribstate(sigilo_scanner* s);
void sigilo_pushobject(sigilo_scanner* s, SInt32 kind);
void sigilo_popobject(sigilo_scanner* s);
// List handlers: the object is the paragraph record (pararec*), the tabs target
// (sigilo_target*, count and tabs), or nothing (first baseline).
void sigilo_paraformats(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_pararule(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_tabstop(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_dropcap(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_keeptogether(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_firstbaseline(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);

// ---- The dialect ----
// Interprets the elements of one tag, the "<" read (the tag state of a step).
void sigilo_readtag(sigilo_scanner* s, const sigilo_target& target);
// The character style sheet of an id into the character scratch record; 0 when it cannot be
// fetched.
SInt16 sigilo_fetchcharstyle(sigilo_scanner* s, SInt32 id);
SInt16 sigilo_fetchparastyle(sigilo_scanner* s, SInt32 id);

// ---- Macros, index entries, OpenType features, hidden text and catalog links ----
void sigilo_macrodefinition(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_macroinvocation(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
// Substitutes argument n (-1: the final pass) into the expansion.
void sigilo_macroexpand1arg(sigilo_scanner* s, SInt32 n, const xchar* units, SInt32 count);
// Replaces expansion units [start, end] by count units; *scan moves past them. Error 36
// when the expansion would grow beyond its buffer.
void sigilo_macroreplaceargref(sigilo_scanner* s, SInt32* scan, SInt32 start, SInt32 end, const xchar* units,
                               SInt32 count);
void sigilo_indexentry(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
SInt16 sigilo_indexopen(sigilo_scanner* s, SInt32 position);
SInt16 sigilo_indexclose(sigilo_scanner* s, boxid text, SInt32* position);
SInt16 sigilo_indexchar(sigilo_scanner* s, boxid text, SInt32* position);
void sigilo_otfeatures(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
SInt16 sigilo_otfsetcontains(const OSType* codes, SInt32 count, OSType code);
void sigilo_hidden(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_tbxlink(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);

// ---- Box tags ----
void sigilo_setboxdefaults(sigilo_scanner* s, UInt8 content, UInt8 shape);
void sigilo_boxformats(sigilo_scanner* s, SInt32 slot, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_bgcolor(sigilo_scanner* s, SInt32 slot, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_bgshade(sigilo_scanner* s, SInt32 slot, SInt32 subindex, void* object, SInt32 tagflags);
// Tag flags: bit 0 a free box ("u"), bit 1 the second layout ("2").
void sigilo_textbox(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_picbox(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_nonebox(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_linebox(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_groupboxes(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_origin(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);

// ---- Table tags ----
// Tag flags of the table start: bit 0 a free table ("u").
void sigilo_tablestart(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_tablerowstart(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_textcell(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
void sigilo_piccell(sigilo_scanner* s, SInt32 position, SInt32 subindex, void* object, SInt32 tagflags);
// Slots 0-6 of both cell kinds; tag flags bit 1 for a text cell.
void sigilo_cellformats(sigilo_scanner* s, SInt32 slot, SInt32 subindex, void* object, SInt32 tagflags);
// The token as an extent within [minimum, maximum], a weight allowed with weights; 1 on
// success, 0 with the error code set.
SInt16 sigilo_token2extent(sigilo_scanner* s, sigilo_tableextent* extent, Fixed minimum, Fixed maximum,
                           Boolean weights);
// The token as a dimension within [minimum, maximum]; nothing for an empty token.
SInt16 sigilo_token2dimension(sigilo_scanner* s, sigilo_tabledim* dim, Fixed minimum, Fixed maximum);
// The token as a column width: its width extent, its alignment, its colon extent (null: not
// allowed) and the table's bracket extents (null: not allowed, error 1).
SInt16 sigilo_token2columnwidth(sigilo_scanner* s, sigilo_tableextent* width, sigilo_tablealign* align,
                                sigilo_tableextent* colon, sigilo_tableextent* left, sigilo_tableextent* right,
                                Boolean weights);
