// The XTension's walks over a document: updating it from the data source (injection of
// field values into linked boxes and runs of text), writing its content back to the data
// destination (extraction), re-keying links and change marks; every problem goes to the
// session log with the page it concerns.
#pragma once
#include "engine/tbxd_util.h"
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xtension/tbxd_links.h"
#include "xtension/tbxd_util.h"
#include "xtension/xcs.h"

struct tbxio_state;
struct tbxdd_tuple;
struct ozlog_state;

// Operation codes of a walk: the engine's (update document, replace keys, update data,
// collect global fields) and the XTension's own; option bits: the engine's walk flags
// (4 a missing record passes silently, 8 update data creates records) and these.
enum : tbxd_opcode {
  kTbxdNone = 4,         // nothing per link; boxes are still visited
  kTbxdChangeMarks = 5,  // change marks set or cleared on text runs and text boxes
};
enum : SInt32 {
  kTbxdMarksOn = 1,      // opcode 5: set (else clear)
  kTbxdMarksSameDD = 2,  // opcode 5: only links of the current descriptor
};

// ---- Injection ----
// Puts a field value (UTF-16) into [start, end) of the text: as a price, plain text or
// tagged text by the link's flags and the field's options. 1 when it was put in or the
// problem only logged; 0 on a fatal problem (memory, unreadable style runs).
SInt16 tbxd_injecttext(boxid box, boxid text, SInt32 start, SInt32 end, const xchar* value, SInt32 length,
                       SInt16 isdefault, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util,
                       ozlog_state* log);

// ---- Extraction ----
// The range's content as a value in the work record's data buffer: 1, or 0 after message 113.
SInt16 tbxd_extracttext(boxid box, boxid text, SInt32 start, SInt32 end, const tbx_keyfield* link,
                        tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log);
// The path of the box's picture (the last N levels with the picture path setting) as the value.
SInt16 tbxd_extractpicture(boxid box, const tbx_keyfield* link, tbxdd_tuple* tuple, tbxd_util* util);
// Page numbers of a spread into the page-number global fields: the last write's result, or 1.
SInt16 tbxd_extractpagenums2global(SInt16 spread, tbxdd_tuple* tuple, tbxd_util* util, ozlog_state* log);
// Global and sequence fields go through the engine's shared steps with the work record's
// base (engine/tbxd_util.h): tbxd_extractdata2globalfield, tbxd_walkandextractglobalfields,
// tbxd_extractsequencefields. This copies the work record's value into the base.
void tbxd_utilvalue2base(tbxd_util* util);
// Re-keying: the record of the link's key may name a new key (descriptor fields of the
// replacement); *changed when the link's key was replaced. 0 on a fatal read.
SInt16 tbxd_injectkeydata(tbx_keyfield* link, SInt16* changed, SInt16 mode, SInt32 options, boxid box, SInt32 start,
                          SInt32 end, tbxdd_tuple* tuple, tbxio_state* source, ozlog_state* log);

// ---- Walkers (1 go on, 0 stopped on a fatal problem) ----
SInt16 tbxd_walkdocument(XPDocRef document, SInt16 byspreads, SInt16 first, SInt16 last, ConstStr255Param keyfilter,
                         tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                         tbxio_state* destination, ozlog_state* log, SInt32* count);
SInt16 tbxd_walkspread(XPDocRef document, SInt16 spread, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple,
                       tbxio_state* source, tbxio_state* destination, ozlog_state* log, SInt32* count);
SInt16 tbxd_walkgroup(boxid group, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                      tbxio_state* destination, ozlog_state* log, SInt32* count);
SInt16 tbxd_walkbox(boxid box, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                    tbxio_state* destination, ozlog_state* log, SInt32* count);
SInt16 tbxd_walkselection(boxid box, SInt32 start, SInt32 end, tbxd_opcode opcode, SInt32 options,
                          tbxdd_tuple* tuple, tbxio_state* source, tbxio_state* destination, ozlog_state* log,
                          SInt32* count);
SInt16 tbxd_walk1group(boxid group, tbxd_opcode opcode, SInt32 options, tbxdd_tuple* tuple, tbxio_state* source,
                       tbxio_state* destination, tbxd_util* util, ozlog_state* log, SInt32* count);
SInt16 tbxd_walk1box(boxid box, SInt32 start, SInt32 end, ConstStr255Param keyfilter, tbxd_opcode opcode,
                     SInt32 options, SInt16 isexplicit, tbxdd_tuple* tuple, tbxio_state* source,
                     tbxio_state* destination, tbxd_util* util, ozlog_state* log, SInt32* count);
