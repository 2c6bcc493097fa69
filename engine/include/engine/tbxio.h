// Data-source states and field access: one interface for reading and writing a field by
// record key, descriptor field name and sub-field number, whatever the data source is
// (a data snapshot, an ODBC connection, FileMaker Pro). The common rules live here: the
// descriptor checks, the names a field is found by, lookups through another field,
// sub-fields and the result codes the walker and scripting switch on. What each kind does
// with a resolved request is its own module's business; a kind plugs in through
// tbxio_setkindprocs.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class OzFile;
class OzStreamAgent;
class OzDelimitedTextStream;
class OzDataRecord;
class tstring;
struct ozlog_state;
struct tbxdd_tuple;

typedef int32_t tbxio_datakind;
enum : tbxio_datakind {
  kTbxioSnapshot = 0,         // delimited text file or memory handle, indexed by a B-tree file
  kTbxioODBC = 1,
  kTbxioFileMaker = 2,
  kTbxioFileMakerRuntime = 3,
  kTbxioMemory = 4,           // scripting; no state is created for it
  kTbxioKindCount = 4         // kinds that have states
};

typedef int32_t tbxio_charset;
enum : tbxio_charset { kTbxioMacRoman = 0, kTbxioWinLatin1 = 1, kTbxioUnicode = 2 };
// The character-set numbers of a descriptor's '%' option (tbxdd_tuple::charset), which
// are also the text encodings (OzTextEncoding) a state's character set reads in.
enum : int32_t {
  kTbxddCharsetNone = 0,
  kTbxddCharsetWinLatin1 = 2,
  kTbxddCharsetMacRoman = 3,
  kTbxddCharsetUTF8 = 4,
  kTbxddCharsetUTF16 = 5,
};

constexpr int32_t kTbxioMaxColumns = 512;
constexpr UTF32Char kTbxioFileMakerSeparator = 0x200B;  // also what a snapshot's repeat separator reads as

// One record for every kind; the fields of other kinds stay zero.
struct tbxio_state {
  tbxio_datakind kind;
  tbxio_charset charset;
  OzStreamAgent* agent;                     // snapshot: file or handle agent; ODBC: value agent
  OzDelimitedTextStream* dstream;           // its repeat separator is the kind's default separator
  OzDataRecord* record;                     // the current record (growable)
  UInt8 flags;                              // snapshot flags
  OzFile* snapfile;                         // owned: the data file, or "(Memory-based)"
  OzFile* indexfile;                        // owned: the B-tree index file
  Handle index;                             // the open index's file control record, or null
  SInt16 curkeyvalid;                       // the record holds the record of curkey
  Str63 curkey;
  int32_t recordaddress;                    // text position or index block; -1 none
  UInt8 blockheader[16];                    // header of the current record's block
  UInt8 changed[kTbxioMaxColumns];          // bit 0: the column was changed
  ozlog_state* snaplog;                     // snapshot: where a damaged index found later is reported
  SInt16 snapcheck;                         // snapshot: the check value its index must carry, -1 none
  struct tbxsnap_changes* snapchanges;      // snapshot: the keys written in this session (its own)
  SInt16 fmruntime;                         // FileMaker: 1 for kind 3
  OSType fmsignature;                       // FileMaker: application of kind 2
  OSType fmruntimesignature;                // FileMaker: application of kind 3
  int32_t fmattempts;                       // FileMaker: attempts of the current event
  Str255 odbcsource;                        // ODBC: data-source name, kept after connecting
  Str255 odbcuser;                          // ODBC: user, kept after connecting
  void* odbcenv;                            // ODBC handles
  void* odbcconn;
  void* odbcstmt;
  Handle odbcstmttext;                      // ODBC: statement being built, zero-terminated
  int32_t odbcstmtcapacity;
  int32_t odbcstmtlength;
  void* odbcbytes;                          // ODBC: byte value buffer (owned by the ODBC module)
  void* odbcunits;                          // ODBC: UTF-16 value buffer (owned by the ODBC module)
  SInt16 odbcwide;                          // values travel as wide characters
  SInt16 odbclongtypes;                     // always 0
  void* odbclink;                           // ODBC: the loaded driver manager (owned by the ODBC module)
};

// What a field is found by once the descriptor has been consulted.
struct tbxio_fieldnames {
  const unsigned char* table;      // table name (may be empty)
  const unsigned char* keycolumn;  // key column name
  const unsigned char* column;     // column name
  int32_t field;                   // descriptor field index
  UTF32Char separator;             // the field's separator, or the state's default
};

// A kind's reader, writer and closer.
struct tbxio_kindprocs {
  // Reads the whole value: 0, or 6, 8, 9, 10, 11 as tbxio_getfieldwithkey reports them.
  SInt16 (*getfield)(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                     const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple);
  // Writes the whole value: 0, or 1, 9, 12, 14, 15 as tbxio_setfieldwithkey reports them.
  // aslist: a sub-field was written and the value holds pieces between separators.
  SInt16 (*setfield)(int32_t* error, StringPtr errtext, const tstring* value, ConstStr255Param key,
                     const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple,
                     SInt16 create, SInt16 aslist);
  // Closes what the kind opened (it may write back, logging to log). Whatever it leaves
  // in agent, dstream, record and the files is freed afterwards with the state.
  void (*close)(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log);
};
// Installs the procedures of a kind (0 to 3); a kind without procedures reads and writes
// nothing. Each kind's module installs its own when it makes its first state.
void tbxio_setkindprocs(tbxio_datakind kind, const tbxio_kindprocs* procs);

// A cleared state of that kind and character set, with no current record (address -1);
// null when memory runs out. Freed by tbxio_deletestate.
tbxio_state* tbxio_newstate(tbxio_datakind kind, tbxio_charset charset);
// Closes the state by its kind, frees it and sets *state to null; null is allowed.
void tbxio_deletestate(tbxio_state** state, tbxdd_tuple* tuple, ozlog_state* log);

// Result codes of tbxio_getfieldwithkey.
enum : SInt16 {
  kTbxioGetDone = 0,
  kTbxioGetNoField = 1,
  kTbxioGetNoSeparator = 2,
  kTbxioGetHasSeparator = 3,
  kTbxioGetNoColumn = 4,
  kTbxioGetGlobal = 5,
  kTbxioGetNoRecord = 6,
  kTbxioGetLookupTooLong = 7,
  kTbxioGetIndexError = 8,
  kTbxioGetReadError = 9,
  kTbxioGetFileMakerError = 10,
  kTbxioGetODBCError = 11,
};
// Result codes of tbxio_setfieldwithkey.
enum : SInt16 {
  kTbxioSetDone = 0,
  kTbxioSetNotWritable = 1,
  kTbxioSetNoField = 3,
  kTbxioSetNoSeparator = 5,
  kTbxioSetNeedsSubField = 6,
  kTbxioSetNoColumn = 7,
  kTbxioSetReadOnly = 8,
  kTbxioSetNoRecord = 9,
  kTbxioSetNeedsSource = 10,
  kTbxioSetLookupTooLong = 11,
  kTbxioSetIndexError = 12,
  kTbxioSetReadError = 13,
  kTbxioSetFileMakerError = 14,
  kTbxioSetODBCError = 15,
  kTbxioSetNoMemory = 16,
};

// Reads sub-field `sub` (from 1; < 1 the whole value) of a field of the record of `key`.
SInt16 tbxio_getfieldwithkey(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key,
                             ConstStr255Param field, int32_t sub, tbxio_state* state, tbxdd_tuple* tuple);
// Writes sub-field `sub` (0 adds a value to a multi-value field or writes the whole value).
// `source` is where a lookup field is read from.
SInt16 tbxio_setfieldwithkey(SInt16* ignored, int32_t* error, StringPtr errtext, const tstring* value,
                             ConstStr255Param key, ConstStr255Param field, int32_t sub,
                             tbxio_state* source, tbxio_state* destination, tbxdd_tuple* tuple,
                             SInt16 create);

// Puts `value` in as sub-field n of `current` (n = 0: adds it unless present, leaving out
// empty). 1 done, 0 out of memory.
SInt16 tbxio_setsubfield(tstring* out, int32_t n, UTF32Char separator, const tstring* current,
                         const tstring* value);
// Cuts sub-field n (from 1) out of value in place: empty when there are fewer pieces.
void tbxio_getsubfield(tstring* value, int32_t n, UTF32Char separator);

// Drops leading spaces and runs of spaces, then one trailing space.
void tbxio_keynormalize(StringPtr key);
void tbxio_fieldnormalize(StringPtr name);
// -1, 0 or 1, byte by byte, a shorter key first on equal prefix; caseless folds A-Z.
SInt16 tbxio_keycompare(const void* a, const void* b, SInt16 length);
SInt16 tbxio_keycomparecaseless(const void* a, const void* b, SInt16 length);

Boolean tbxio_datakindisonline(tbxio_datakind kind);
// Character set of a state for a descriptor's character-set value.
tbxio_charset tbxio_charsetfromdd(int32_t ddcharset);
// The text encoding (OzTextEncoding) of a state's character set.
int32_t tbxio_charsetencoding(tbxio_charset charset);
// The kind's default sub-field separator: the repeat separator of the state's stream.
UTF32Char tbxio_defaultseparator(const tbxio_state* state);
