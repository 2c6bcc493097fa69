// The walk's work record and the document helpers walks, links and injection share.
//
// A walk owns one tbxd_util from tbxd_createutil to tbxd_deleteutil: the locale's number
// marks, the document's folder, the tag reader (the descriptor's tagged-text preamble
// already read, so its definitions hold for the whole walk) and the tag writer, and the
// buffers that injection and extraction only ever grow.
#pragma once
#include <vector>

#include "engine/tbxd_util.h"
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"
#include "xtension/xcs.h"

struct sigilo_scanner;
struct sigilo_outputter;
struct tbxdd_tuple;
struct ozlog_state;

// A style run as the walks read them: where it starts, how long it is and its kind (plain
// text, a hidden run with its data, an anchored box, or an automatic page number 5, 6, 7),
// with its character attributes and style sheet.
enum : SInt32 { kXPStyleRunPlain = 0, kXPStyleRunHidden = 1, kXPStyleRunAnchor = 3, kXPStyleRunPageNumber = 6 };
struct xtstylerun {
  SInt32 start, length;
  SInt32 kind;
  charrec attrs;
  SInt16 styleid;
};
// The style runs of a text box's story from the host's character runs; paramErr for no
// text box, memFullErr.
OSErr xtgetstyleruns(boxid text, std::vector<xtstylerun>* runs);

struct tbxd_util {
  tbxd_utilbase base;  // what both hosts' walks share: collected global values, written keys
  XPDocRef document;
  xchar decimalsep;    // of the current locale's currency format ('.' when there is none)
  xchar thousandssep;  // its grouping separator (',' when there is none)
  xchar centsmark;     // U+00A2
  sigilo_scanner* scanner;
  sigilo_outputter* writer;
  UInt32 runbufcapacity;  // units
  xchar* runbuf;
  FSSpec docfolder;       // cleared when the document was never saved
  Handle picpath;         // the host's picture-location record
  Handle styleruns;       // xtstylerun entries
  Handle data;            // UTF-16: the value extracted last, or a page number being stored
  UInt32 datastart;
  UInt32 datalength;      // units
  UInt32 datacapacity;    // units
  Handle value;           // UTF-16 units of the field value read last
};

constexpr UInt32 kTbxdRunBufStart = 2048, kTbxdDataStart = 1024, kTbxdGrowStep = 1024;
constexpr Size kTbxdPicPathStart = 40;

// 1, or 0 when anything could not be made (what was made is freed again).
SInt16 tbxd_createutil(tbxd_util** util, tbxdd_tuple* tuple, XPDocRef document);
// Frees the record and all it owns; clears the pointer. Null allowed.
void tbxd_deleteutil(tbxd_util** util);
// At least `size` units, in steps of 1024 over the old capacity. The run buffer is made
// anew (its contents go; when it cannot be made the record keeps none, capacity 0); the
// data buffer keeps its contents and, when it cannot grow, its old capacity. 1 or 0.
SInt16 tbxd_expandutilrunbufsize2(tbxd_util* util, UInt32 size);
SInt16 tbxd_expandutildatasize2(tbxd_util* util, UInt32 size);
// The folder that holds the descriptor: 1, or 0 (cleared) without a tuple or folder.
SInt16 tbxd_ddfolder(const tbxdd_tuple* tuple, FSSpec* folder);
// The units of the data buffer (null when there is none).
xchar* tbxd_utildata(tbxd_util* util);

// The tag reader's finder for files named in tags: an absolute path as it is; a relative
// one in the document's folder (-43 when it was never saved), then beside the file the
// reader reads. Aliases are resolved; a folder gives -37.
OSErr tbxd_findauxfile(FSSpec* file, const xchar* name, sigilo_scanner* scanner);

// Change marks: the plain runs of [start, end) of the text (taken whole) get the
// change-mark style bits (on) or lose them (off). 1, or 0 after message 111.
SInt16 tbxd_setchangemarkstext(boxid box, boxid text, SInt32 start, SInt32 end, SInt16 on, tbxd_util* util,
                               ozlog_state* log);
SInt16 tbxd_setchangemarkspicture();
// The change-mark style bits of the settings (4 without settings).
UInt16 tbxd_changemarkstyle();
// The picture-location record's flag word from the settings' picture-import option (word
// 5044): off or no settings, kXPImportPlain (the new picture starts plain); on, 0 (a box
// that shows a picture keeps that picture's look).
void tbxd_setpictureimportflag(tbxd_util* util);

// The display name of document page `page` (1 the first page the window shows), Mac
// Roman: 0, or 4 (no document, window or name), 5 (page below 1, empty name), 6 (no output).
OSErr getdisppagenum(SInt16 page, StringPtr name);
// Where document page `page` of the front document lies: its spread (and host page).
OSErr xtseq2page(SInt16 page, SInt16 flags, pagepos* place);
// The first box of a spread of the front document in the host's order; the next box.
boxid firstbox(SInt16 spread, SInt16 order);
boxid nextbox(boxid box, SInt16 order);
// The boxes of a group: boxesingroup, the tag writer's (xtension/sigilo_out.h).
// The front document is marked changed.
void verydirty();
// The style runs of a text box's story into `runs` (xtstylerun entries): 0, or -50 when the
// box is no text box, memFullErr.
OSErr xtgetxetstuff(boxid box, SInt32* count, Handle runs);
