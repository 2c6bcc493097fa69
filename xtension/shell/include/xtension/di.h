// Delimited input: turns the characters of an encoded text stream into one record of
// UTF-16 fields at a time, as the 18-byte di_settings record says (data snapshots and
// data descriptors are read this way).
//
// di_settings, nine 16-bit words (part of the XTension's settings resource, so its size
// and order are fixed):
//   offset  field        default  meaning
//   0       flags        0        bit 0: the first record is a header, skipped;
//                                 bit 1: doubled quotes in a quoted field stay doubled
//   2       fielddelim   9 TAB    ends a field
//   4       repeatsep    29       separates repeated values in a field (stored as 29)
//   6       recorddelim  13 CR    ends a record (a following LF goes with a CR)
//   8       quote        34 '"'   opens a quoted field; -1 for none
//   10      crrepl       13       what a CR inside a field becomes; <= 0 drops it
//   12      vtrepl       13       what a VT (11) inside a field becomes; <= 0 drops it
//   14      lfrepl       -1       what a LF inside a field becomes; <= 0 drops it
//   16      reserved     0        not part of the check value
#pragma once
#include "mac/MacTypes.h"
#include "xtension/ozstream.h"

struct di_settings {
  SInt16 flags;        // kDiHeaderRecord, kDiKeepDoubledQuotes
  SInt16 fielddelim;   // ends a field
  SInt16 repeatsep;    // separates repeated values
  SInt16 recorddelim;  // ends a record
  SInt16 quote;        // opens a quoted field, -1 none
  SInt16 crrepl;       // CR inside a field becomes this (<= 0: dropped)
  SInt16 vtrepl;       // VT inside a field becomes this
  SInt16 lfrepl;       // LF inside a field becomes this
  SInt16 reserved;     // 0
};
static_assert(sizeof(di_settings) == 18);

enum : SInt16 { kDiHeaderRecord = 0x1, kDiKeepDoubledQuotes = 0x2 };

// Parse results.
enum : SInt16 {
  kDiRecord = 0,         // a record was read
  kDiNoMore = -1,        // no more records
  kDiStreamError = -2,   // the stream reported an error other than end of file
  kDiTooManyFields = -4, // more fields than slots; the rest of the record was consumed
  kDiNoMemory = -5,      // the record buffer could not be grown
};

// One field: its length and offset in UTF-16 units from the start of the record buffer.
struct di_slot {
  SInt32 length;
  SInt32 offset;
};

// The reader of one open source. The owner copies the settings in.
struct di_state {
  di_settings settings;
  Boolean firstpending;  // the first record is still to come (header skipping)
  SInt32 writepos;       // units written into the record buffer
  SInt32 room;           // units left in the record buffer
  ozstream* stream;
};

void tbxio_setdefaultdis(di_settings* settings);
// From the 24-byte settings of settings-resource version 1.
void di_copysettingsfromv1(di_settings* settings, const void* old);
UInt8 di_getchecksum(const di_settings* settings);

void di_initialize(di_state* state, ozstream* stream);
void di_setfpos(di_state* state, SInt32 position);
// Reads one record into `record` (a handle of UTF-16 units, grown by doubling) and fills
// `count` slots; `position` gets the stream position after the record.
SInt16 di_parsenextrecord(di_state* state, di_slot* slots, SInt32 count, Handle record, SInt32* position);
void di_finalize(di_state* state);
