// The utility layer over the host's documents, windows, boxes, text positions and
// pictures: small functions that hide the host's calling details, and a few with logic of
// their own (placing pictures in boxes, fitting boxes to their contents, text offsets of a
// box). Fixed values are 16.16 points.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPText.h"
#include "xtension/xcs.h"

// ---- Documents and windows ----
XPDocRef ozlib_getcurdocref();
SInt16 numpages();  // -1 without a front document
SInt16 numsprds();
void ozlib_hidewindow(XPWindowRef window);
void ozlib_showwindow(XPWindowRef window);
void ozlib_redrawwindow(XPWindowRef window);
void ozlib_showselection();
void ozlib_updatetextflow();
void ozlib_freezeundo();
void ozlib_thawundo();
// Page 1's automatic text box: the last box of its chain; 1, or 0 when there is none.
SInt16 ozlib_findautotextflow(boxid* box);
SInt16 ozlib_selectautotextflow(boxid* box);

// ---- Text positions ----
// The box of the chain holding the offset and its page position.
OSErr ozlib_offset2pnd(pagepos* position, boxid box, SInt32 offset, boxid* found);
// The story offsets of the part in the box: 0 for a chain's first box, the story length
// for its last; between, the box's line records.
OSErr ozlib_box2offsets(SInt32* start, SInt32* end, boxid box);
SInt16 ozlib_gettextfmt(boxid box, SInt32 offset, charrec* rec, SInt16* styleid);
SInt16 ozlib_getparafmt(boxid box, SInt32 offset, pararec* rec, SInt16* styleid);

// ---- Style sheets, H&Js, colours, fonts and masters ----
// The style sheet of an id (0 for id -1 or document -1); the paragraph forms hand the caller
// its own copy of the tab handle, which it disposes of.
SInt16 ozlib_getcharstylebyid(stylesheetrec* rec, SInt16 id, XPDocRef document);
SInt16 ozlib_getparastylebyid(stylesheetrec* rec, SInt16 id, XPDocRef document);
SInt16 ozlib_getindexofcharstyle(SInt16 id, XPDocRef document);  // the list position, or -1
SInt16 ozlib_getindexofparastyle(SInt16 id, XPDocRef document);
SInt16 ozlib_getcharstylebyindex(stylesheetrec* rec, SInt16 index, XPDocRef document);
SInt16 ozlib_getparastylebyindex(stylesheetrec* rec, SInt16 index, XPDocRef document);
SInt16 ozlib_gethandjbyindex(hjrec* rec, SInt16 index, XPDocRef document);
// The colour of a Mac Roman name: the host's answer (kXPNotFound stored as the id when none).
OSErr color_findbyname(XPDocRef document, ConstStr255Param name, SInt16* colour);
OSErr color_getstring(XPDocRef document, SInt16 colour, StringPtr name);
// A font's id from its name, or (with an empty name) the name of the id.
OSErr getfontnameorid(StringPtr name, SInt16* id);
OSErr XTGetMasterName(XPDocRef document, SInt16 master, StringPtr name);      // "Master A"
OSErr XTGetFullMasterName(XPDocRef document, SInt16 master, StringPtr name);  // "A-Master A"
// A style sheet's name as UTF-16 (at most 64 units and a terminator, cut at its length).
void xpf_xcscpy_stylename(xchar* text, const stylesheetrec* rec);
void xpf_stylenamecpy_xcs(stylesheetrec* rec, const xchar* text);
void xpf_GetTabLead(const tabrec* tab, xchar* first, xchar* second);
void xpf_SetTabLead(tabrec* tab, xchar first, xchar second);
xchar xpf_GetTabAlignOn(const tabrec* tab);
void xpf_SetTabAlignOn(tabrec* tab, xchar character);

// ---- Pictures ----
OSErr ozlib_getpicturepath(StringPtr path, boxid box);
// Imports the file a path handle names (ozlib_fsspec2pathh) into a picture box; -50 for
// any failure.
OSErr ozlib_getpicture(boxid box, Handle pathHandle);
OSErr XTGetBoxContent(boxid box, Handle pathHandle);
// Modes 2, 3, 4 position with the host's values 1, 0, 2; mode 5 scales uniformly (the
// larger ratio, 0.1 to 10.0) and centres; other modes nothing.
void ozlib_positionpict(boxid box, SInt16 mode);
// The picture's offsets; the host's error state 4 without a picture, 5 for a missing output.
OSErr ozlib_getpicscrolls(boxid box, Fixed* horizontal, Fixed* vertical);

// ---- Fitting boxes ----
enum : SInt16 {
  kOzFitDone = 0,
  kOzFitNothing = -1,     // no picture, or an empty story
  kOzFitTooSmall = -2,    // below the minimum, or the text does not fit
  kOzFitBadOptions = -3,  // both picture scalings, or a picture scaling for a text box
  kOzFitNoRecord = -5,    // no box record, or no line records to measure
};
SInt16 ozlib_shrinkbox2contents(boxid box, Boolean fitHeight, Boolean scalePictToWidth, Fixed inset,
                                Fixed maxHeight, Boolean fitWidth, Boolean scalePictToHeight, Fixed minimum,
                                Fixed maxWidth);
// Grows the box (its height when vertical) by halving the gap up to `limit` until the story
// is no longer overset (vertically: has no broken words either); 1 when it changed, else 0.
SInt16 ozlib_growbox2contentsbounded(boxid box, Fixed limit, Boolean vertical);
// 1 when the line records end overset or (checkWords) a line breaks inside a word.
SInt16 ozlib_storyoversetorcontainsbrokenwords(Handle lineRecords, boxid story, Boolean checkWords);
