// The current data descriptor remembered from one run of the host to the next, and the
// data-set name each document records. Both live in the catalog plug-in's document and
// session data, which these reach through the plug-in's undoable commands.
#pragma once
#include "mac/MacTypes.h"

struct tbxdd_tuple;
struct ozlog_state;

// Stores the tuple's folder, file name and map name as the current descriptor reference
// (message 120 when that cannot be done). `iced` is not read.
void tbxdd_freezetuple(void* iced, const tbxdd_tuple* tuple, ozlog_state* log);
// Reads the stored descriptor again: tbxdd_createtuple's result, or -43 when none is stored.
SInt16 tbxdd_thawtuple(tbxdd_tuple** out, void* iced);
// The front document's data-set name (256 units); empty without a front document.
void tbxdd_getdocset(UniChar* name);
// Stores the tuple's data-set name in the front document; nothing without one.
void tbxdd_setdocset(const tbxdd_tuple* tuple);
