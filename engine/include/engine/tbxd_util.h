// What both builds' document walkers share: the walk's opcodes and flags, the host-neutral
// part of a walk's work record (separators of the system number format, the extracted
// text, the global-field values collected per page and the keys whose global fields were
// written), the price-reading state machine, and the writing of global and sequence fields
// into the data destination. Each build's work record starts with a tbxd_utilbase and
// adds its own readers and writers of document text.
#pragma once
#include <cstdint>

#include "engine/ozlog.h"
#include "mac/MacTypes.h"
#include "oz/tstring.h"

struct tbxdd_tuple;
struct tbxio_state;

// What a walk does with every link.
typedef SInt16 tbxd_opcode;
enum : tbxd_opcode {
  kTbxdUpdateDocument = 0,  // read the field from the source into the document
  kTbxdReplaceKeys = 1,     // replace record keys from data
  kTbxdUpdateData = 2,      // write the document's content into the destination
  kTbxdCollectGlobals = 3,  // first pass of update data: remember global fields per page
};
// Walk flags.
enum : UInt16 {
  kTbxdWalkPartialData = 4,    // the source holds part of the records: a missing one is no error
  kTbxdWalkCreateRecords = 8,  // update data creates missing records
};
constexpr UniChar kTbxdCentsMark = 0x00A2;

// A global field's value on one page (collected by the first pass of update data).
struct tbxd_globalvalue {
  int32_t field;   // descriptor field index
  int32_t page;    // page index
  tstring* value;  // owned
};
// A record key whose global fields were written on the current spread.
struct tbxd_writtenkey {
  int32_t page;
  Str255 key;
};

struct tbxd_utilbase {
  SInt16 decimalsep;    // first character of the system number format
  SInt16 thousandssep;  // its second character
  SInt16 centsmark;     // kTbxdCentsMark
  tstring runtext;      // text of the current run
  tstring extracted;    // the value extracted for the current link
  int32_t globalcount;  // entries in globals
  int32_t globalcapacity;
  Handle globals;  // tbxd_globalvalue[]: room for 50 at first, doubled when full
  int32_t writtenspread;  // spread of the written keys; -1 none yet
  int32_t writtencount;
  int32_t writtencapacity;
  Handle writtenkeys;  // tbxd_writtenkey[]: room for 100 at first, doubled when full
};

// Separators from the system number format, cents mark, nothing collected.
void tbxd_initutilbase(tbxd_utilbase* util);
// Frees the collected values and keys (the record itself is the caller's).
void tbxd_freeutilbase(tbxd_utilbase* util);

// ---- Reading a price out of formatted text
typedef int32_t tbxd_priceextractionevent;
enum : tbxd_priceextractionevent {
  kTbxdPriceReset = 0,
  kTbxdPriceSeparator = 1,  // the character attributes changed: ends a digit group
  kTbxdPriceCharacter = 2,
  kTbxdPriceEnd = 3,
};
struct tbxd_priceextractionstate {
  int32_t state;     // 0 nothing yet, 1 integer digits, 2 after them, 3 decimal digits, 4 done
  SInt16 cents;      // the cents mark was seen
  tstring integer;   // digits of the integer part
  tstring decimals;  // digits of the decimal part
};
void tbxd_extractpriceevent(tbxd_priceextractionevent event, UInt16 c, tbxd_priceextractionstate* state,
                            const tbxd_utilbase* util);

// Keeps the last `levels` levels of the colon-separated path in util->extracted: the name
// alone for 1, from the levels-th colon from the end (included) for more. -1 and the path
// whole when it has fewer colons; 0 otherwise.
long tbxd_extractpicturepathlevels(tbxd_utilbase* util, long levels);

// ---- Global and sequence fields
// Stores util->extracted as the value of global field `field` on `page` (messages 116 to
// 118): 1 stored or already known, 0 out of memory.
SInt16 tbxd_extractdata2globalfield(long spread, long page, long field, ozlog_item item, const tbxdd_tuple* tuple,
                                    tbxd_utilbase* util, ozlog_state* log);
// After the record of `key` was written from `page`: writes every global field's value of
// the nearest page (the lower on a tie) into it, once per key and page of a spread. 1 go
// on, 0 after a level-5 write error.
SInt16 tbxd_walkandextractglobalfields(long spread, long page, ConstStr255Param key, ozlog_item item, long start,
                                       long end, tbxio_state* source, tbxio_state* destination,
                                       tbxdd_tuple* tuple, tbxd_utilbase* util, ozlog_state* log);
// Writes `number` into every sequence field of the record of `key`. 1 go on, 0 after a
// level-5 write error.
SInt16 tbxd_extractsequencefields(long number, ConstStr255Param key, ozlog_item item, long start, long end,
                                  tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                                  tbxd_utilbase* util, ozlog_state* log);

// ---- The walker's reports of a field access, by result code
// tbxio_getfieldwithkey's result for one link (messages 31 to 41): 0 inject the value,
// 1 skip the link, 2 the record is missing and the field's default text (when it has
// one) goes in instead, -1 a fatal read error (the item's walk stops).
SInt16 tbxd_reportgetresult(SInt16 result, SInt16 flags, ConstStr255Param key, ConstStr255Param field,
                            int32_t subfield, int32_t error, ConstStr255Param errtext, const tbxdd_tuple* tuple,
                            ozlog_item item, long start, long end, ozlog_state* log);
// tbxio_setfieldwithkey's result (messages base + result: 43 for a link, 64 for a global
// or sequence field): 1 go on, 0 a level-5 error (the item's walk stops).
SInt16 tbxd_reportsetresult(SInt16 base, SInt16 result, ConstStr255Param key, ConstStr255Param field,
                            int32_t subfield, int32_t error, ConstStr255Param errtext, const tbxdd_tuple* tuple,
                            ozlog_item item, long start, long end, ozlog_state* log);
