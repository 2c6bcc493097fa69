// The XTension's tag writer: one state record, `sigilo_outputter`, over an encoded text
// stream that receives the tag text character by character. This header holds the state,
// its set-up and release, and the output primitives: characters, strings, numbers, colours,
// tag brackets with merging, parameter lists and the hidden-text tag; and the header line.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xtension/ozstream.h"
#include "xtension/sigilo.h"
#include "xtension/xcs.h"

// Options of a writer.
enum : UInt32 {
  kSigiloOutColors = 0x20,       // colour definitions; forces the header
  kSigiloOutHeader = 0x40,       // forces the header
  kSigiloOutNoDefs = 0x80,       // no header (unless 0x20 or 0x40) and no style sheet definitions
  kSigiloOutNoMerge = 0x100,     // every tag in its own brackets
  kSigiloOutOmitDefaults = 0x200,
  kSigiloOutSameParagraph = 0x800,
  kSigiloOutSameRun = 0x1000,
  kSigiloOutEndOfDefs = 0x2000,
  kSigiloOutAllDefs = 0x4000,
  kSigiloOutSelection = 0x8000,
  kSigiloOutFontStyle = 0x10000,
  kSigiloOutAltFontNames = 0x20000,
};

struct sigilo_outputter {
  XPDocRef document;
  UInt32 options;
  ozstream* stream;
  SInt16 merging;
  SInt16 tagopen;
  SInt16 elements;       // in the current list
  SInt16 innerelements;  // in the current sublist
  SInt16 charstylecount;  // -1 before counting
  UInt8* charmarks;
  SInt16 parastylecount;
  UInt8* paramarks;
  UInt8 hidden[2048];
  sigilo_indexrec indexentry;
  SInt32 originstate;  // 0 none, 1 collecting, 2 written
  Fixed originx, originy;
  SInt32 groupboxes;
  SInt32 featurecount;
  UInt32* features;  // two arrays of featurecount entries
  // What a writer refused to write because its reader would refuse it, and with it the
  // whole text (sigilo_refuse): a kSigiloRefused... kind, the box (none for a style sheet),
  // a text link's place in its story, and why.
  SInt16 refused;
  boxid refusedbox;
  SInt32 refusedat;
  char refusal[320];
};

enum : SInt16 {
  kSigiloRefusedNothing = 0,
  kSigiloRefusedBox,       // a box or group
  kSigiloRefusedBoxLink,   // a box's link
  kSigiloRefusedTextLink,  // a link in the box's story, its closing marker at refusedat
  kSigiloRefusedStyle,     // a style sheet's definition, or its name where the box's story applies it
  kSigiloRefusedFormats,   // the formats of the paragraph at refusedat in the box's story
  kSigiloRefusedColour,    // a colour the box (none: a style sheet's definition) is written with
};
// Keeps what was refused and why (printf form): paramErr.
OSErr sigilo_refuse(sigilo_outputter* o, SInt16 what, boxid box, SInt32 at, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

SInt16 sigilo_initoutputter(sigilo_outputter* o, UInt32 options, ozstream* stream, XPDocRef document);
SInt16 sigilo_finalizeoutputter(sigilo_outputter* o);

// One character (UTF-32): as it is when the stream's encoding holds it, else as "<\#U...>";
// the character, or -1 when the stream has failed.
SInt32 sigilo_putxchar(ozstream* stream, SInt32 character);
// One Mac Roman character ("?" for a byte without a conversion).
SInt32 sigilo_putuchar(ozstream* stream, UInt8 byte);
void sigilo_outstring(sigilo_outputter* o, ConstStr255Param text, Boolean quoted, Boolean escaped);
void sigilo_outxstring(sigilo_outputter* o, const xchar* text, Boolean quoted, Boolean escaped);
void sigilo_outint(sigilo_outputter* o, SInt32 value);
void sigilo_outfix(sigilo_outputter* o, Fixed value, SInt16 format);
void sigilo_outcolorelem(sigilo_outputter* o, UInt16 component);
void sigilo_outcolor(sigilo_outputter* o, SInt16 colour, Boolean letters);
void sigilo_outputhiddentext(sigilo_outputter* o, OSType kind, const UInt8* bytes, SInt32 length);

// Tag brackets: while merging, consecutive tags share one pair of brackets.
void sigilo_starttagmerge(sigilo_outputter* o);
void sigilo_endtagmerge(sigilo_outputter* o);
void sigilo_puttagstart(sigilo_outputter* o, const char* name);
void sigilo_puttagend(sigilo_outputter* o);
void sigilo_puttag(sigilo_outputter* o, const char* name);
void sigilo_puttagEOL(sigilo_outputter* o, const char* name);
// Lists: the tag and "(", each element after its separator, ")" and the tag's end.
void sigilo_startlist(sigilo_outputter* o, const char* name);
void sigilo_nextelement(sigilo_outputter* o);
void sigilo_endlist(sigilo_outputter* o);
void sigilo_startsublist(sigilo_outputter* o);
void sigilo_nextsubelement(sigilo_outputter* o);
void sigilo_endsublist(sigilo_outputter* o);

// Text characters of a story run by the tag language's escapes; `special` is the run's
// no-break face. A high surrogate that ends a piece waits in *pendinghigh (0 none) for the
// low one that begins the next, so a character above U+FFFF is always written whole.
void sigilo_outtextchars(sigilo_outputter* o, const xchar* units, SInt32 count, Boolean special, xchar* pendinghigh);
// Whether the escapes of sigilo_outtextchars carry the no-break face for every one of the
// units (each has a no-break form).
Boolean sigilo_nobreakbyescapes(const xchar* units, SInt32 count);

// The header line, unless the options leave it out.
void sigilo_outputheader(sigilo_outputter* o);

// ---- Attribute deltas ----
// The tags of what differs from prev (everything without one), inside a merge the caller
// opened.
void sigilo_outputchardeltas(sigilo_outputter* o, const charrec* cur, const charrec* prev, Boolean hasPrev);
void sigilo_outputparadeltas(sigilo_outputter* o, const pararec* cur, const pararec* prev, Boolean hasPrev);
// Tab lists as count and tabrecs.
void sigilo_outputtabdeltas(sigilo_outputter* o, SInt32 curcount, const tabrec* cur, SInt32 prevcount,
                            const tabrec* prev, Boolean hasPrev);
// Whether the paragraph and tab tags of cur against prev would write what their reader
// refuses or takes for another, with why (printf into why): a rule whose offset in points
// lies below minus half its weight (the reader drops it and fails the text), a tab stop
// aligning on or led by a control character (a quoted string drops it).
Boolean sigilo_unwritableparaformats(const pararec* cur, SInt32 curcount, const tabrec* curtabs, const pararec* prev,
                                     SInt32 prevcount, const tabrec* prevtabs, Boolean hasPrev, char* why,
                                     size_t capacity);
// The name of the document's line style of an id; that of style 0, or "Solid", when it has none.
void sigilo_getlandfbyid(xchar* buffer, SInt32 capacity, SInt16 id, XPDocRef document);

// ---- Export ----
// Header, definitions and the box; textOnly writes a text box's text without its box tags,
// selectionOnly a text box's selected range. 0 or an error (-108 without memory).
OSErr sigilo_outputbox(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean definitionsOnly,
                       Boolean selectionOnly);
// The colour and style sheet definitions the options ask for (the marks set by a scanning
// pass unless every sheet is defined); paramErr for a style its reader would refuse.
OSErr sigilo_outputdefinitions(sigilo_outputter* o);
// Counts the document's style sheets and makes their marks (cleared); -108 without memory.
OSErr sigilo_preparemarks(sigilo_outputter* o);
// Marks a style sheet used, with the chain it is based on (paragraph sheets: and the
// character sheets of each).
void sigilo_markcharstyle(sigilo_outputter* o, SInt16 id);
void sigilo_markparastyle(sigilo_outputter* o, SInt16 id);

// ---- Boxes, groups and links ----
// One box, group or selection (kXPNoBox: the current selection of several boxes is not a
// box; see sigilo_outputselection). -50 for no box.
OSErr sigilo_outputboxdispatch(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean selectionOnly,
                               Boolean scanning);
// A selection of several boxes, in their stacking order with their groups.
OSErr sigilo_outputselection(sigilo_outputter* o, const boxid* boxes, SInt32 count, Boolean scanning);
void sigilo_outputboxprefix(sigilo_outputter* o, boxid box, const boxrec* record, const char* name);
void sigilo_outputboxpostfix(sigilo_outputter* o, boxid box);
// A group list: capacity, count, then (parent, box) entries.
struct sigilo_groupentry {
  boxid parent;
  boxid box;
};
struct sigilo_grouplist {
  SInt16 capacity;
  SInt16 count;
  sigilo_groupentry entries[1];
};
typedef sigilo_grouplist** sigilo_grouphandle;
sigilo_grouphandle sigilo_newgrouplist(SInt16 capacity);
OSErr sigilo_outputgroupboxes(sigilo_outputter* o, sigilo_grouphandle entries);
OSErr sigilo_collectgroupboxes(boxid group, sigilo_grouphandle entries);
OSErr sigilo_collectgroupsandboxforbox(sigilo_grouphandle entries, boxid box);
void sigilo_sortgroupboxesbyzorder(sigilo_grouphandle entries);
Boolean sigilo_canoutputbox(boxid box);
// The member boxes of a group (the current box's when group is kXPNoBox), from the host: a
// new handle of boxids the caller disposes, and their count; null without members.
Handle boxesingroup(boxid group, SInt32* count);
void sigilo_scanfororigin(sigilo_outputter* o, boxid box);
// A link its reader would refuse is not written: paramErr, with why in the state's refusal
// (the caller names the box and place through sigilo_refuse).
OSErr sigilo_outputtbxlink(sigilo_outputter* o, Boolean isBox, Boolean isInline, Boolean isText, const UInt8* bytes,
                           SInt32 length);

// A style sheet whose name its reader would refuse or take for another (64 units, the
// longest the host gives; "$", the Normal sheet; for a character sheet "$p", the paragraph
// sheet's own) is not written: paramErr, with the refusal (a kSigiloRefusedStyle, at the
// box and story position given).
OSErr sigilo_refusestylename(sigilo_outputter* o, SInt16 list, const stylesheetrec& rec, boxid box, SInt32 at);

// ---- Text boxes and text ----
// The text range [start, end) of the box's story, with the box tag unless textOnly; in
// scanning mode only the marks and the group origin. 0, the first error of an anchored
// box, or a memory error.
OSErr sigilo_outputtextbox(sigilo_outputter* o, boxid box, SInt32 start, SInt32 end, Boolean textOnly,
                           Boolean scanning);
