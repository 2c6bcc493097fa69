// The XTension's forms of the current descriptor's reference: frozen into the settings
// resource's 4418-byte record (xtension/tbxlib.h) and thawed from it, and the front
// document's descriptor-set name taken from a tuple.
#pragma once
#include "engine/tbxdd.h"
#include "xtension/tbxlib.h"

struct ozlog_state;

// Fills the record from the tuple (none: a cleared record). The folder is kept as an alias;
// when it cannot be made (message 120, level 4) or is larger than 4096 bytes (message 119,
// level 4) the record's valid word is cleared, so that no stale folder is thawed later.
void tbxdd_freezetuple(tbxdd_icedtuple* iced, const tbxdd_tuple* tuple, ozlog_state* log);
// Re-creates the tuple: 0 (and none) for a cleared record or an alias not stored whole;
// a negative Mac OS error when the folder cannot be resolved or copied; else the parse's
// result (1 made, 0 failed).
SInt16 tbxdd_thawtuple(tbxdd_tuple** out, const tbxdd_icedtuple* iced);
// Stores the long name of the descriptor's folder (Mac Roman) as the front document's
// 'AIPe' slug and marks the document changed; paramErr without a tuple, folder or document.
OSErr tbxdd_setdocset(const tbxdd_tuple* tuple);
