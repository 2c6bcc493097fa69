// The XTension's forms of opening a data snapshot and of field access: a classic FSSpec
// and the settings record of its delimited input (di_settings), values as
// UTF-16 units in a handle. Repeated values inside a field travel as the character 29, as
// the XTension's own delimited input keeps them.
#pragma once
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "xtension/di.h"

// The repeat mark inside the XTension's field values.
constexpr UniChar kTbxioXRepeatMark = 29;

// The import options of the engine for a di_settings record.
OzDataImportOptions tbxio_optionsfromdis(const di_settings* settings);

// Opens a snapshot from a file (text null) or from the text of a handle (Mac Roman 0,
// Windows Latin 1, UTF-8 2 in `charset`), indexing it by key. The index carries the
// settings' check value (di_getchecksum): one built under other settings, or by an opening
// that brought none, is built anew. 1 with the state in *out; 0 having logged why.
SInt16 tbxio_createstatesnap(tbxio_state** out, const FSSpec* file, Handle text, SInt16 extractable,
                             SInt16 writeback, const di_settings* settings, SInt16 charset,
                             tbxdd_tuple* tuple, ozlog_state* log);

// Reads sub-field `sub` (from 1; < 1 the whole value) of a field of the record of `key`
// into `value`, which grows to hold it: the value's units start at *start and are *length
// long. Results as tbxio_getfieldwithkey's; 8 without a handle or when it cannot grow.
SInt16 tbxio_getfieldwithkey(Handle value, SInt32* start, SInt32* length, int32_t* error,
                             StringPtr errtext, ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* state, tbxdd_tuple* tuple);

// Writes `length` units of `value` as sub-field `sub` of a field of the record of `key`;
// results as tbxio_setfieldwithkey's.
SInt16 tbxio_setfieldwithkey(SInt16* ignored, int32_t* error, StringPtr errtext, const UniChar* value,
                             SInt32 length, ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                             SInt16 create);
