// The FileMaker Pro data source (kinds 2 and 3): fields of FileMaker databases read and
// written with Apple events sent to the running application, which is looked for under
// its signatures in turn. A record is the first (reading) or every (writing) row of a
// database whose key cell equals the key; a field is a cell of it.
#pragma once
#include <cstdint>
#include <string>

#include "engine/tbxio.h"

class tstring;
struct ozlog_state;
struct tbxdd_tuple;

// A state of kind 3 (runtime) or 2, starting with the signatures 'FMP5' and 'UFS5'. 1 with
// the state in *out; 0 with *out null (message 153).
SInt16 tbxio_createstatefilemaker(tbxio_state** out, SInt16 runtime, ozlog_state* log);
// 'getd' of the field of the first matching row: 0, or 10 with the error and its text.
SInt16 tbxio_getfieldwithkeyfm(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param table,
                               ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                               int32_t field, tbxio_state* state, tbxdd_tuple* tuple);
// 'setd' of the field of every matching row (with create, a missing row is made first):
// 0, or 14 with the error and its text. As a list: the value's pieces between separators.
SInt16 tbxio_setfieldwithkeyfm(StringPtr errtext, int32_t* error, const tstring* value, ConstStr255Param table,
                               ConstStr255Param keycolumn, ConstStr255Param key, ConstStr255Param column,
                               int32_t field, tbxio_state* state, tbxdd_tuple* tuple, SInt16 create, SInt16 aslist,
                               UTF32Char separator);
// The text in the system encoding; a character without a byte there as "<0x" hex ">".
// 0, or -108 when memory runs out.
OSErr tbxio_fmdataput(std::string* out, const UniChar* text, int32_t length);
// Keeps the first error: sets *error to code only while it is 0; for -609 with the
// not-running text of the state's kind.
void tbxio_normalizeaeerror(int32_t* error, StringPtr text, SInt16 code, const tbxio_state* state);
