// The data descriptor: how the records of one data set are laid out. A descriptor file is
// tab-delimited text; its first row names the default map (cell 0) and specifies one field
// per further cell (name, key mark "*", option lists in square brackets); each further row
// is a map: an alternative column layout named by its cell 0. tbxdd_createtuple parses it
// once into a tbxdd_tuple, one flat block that the walker, the injection and the data
// sources read.
//
// The descriptor's own name (its file name) is what links carry; the data set's name is
// the name of the folder that holds it.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class OzFile;
class tstring;
struct ozlog_state;

// Field flags, byte 0.
enum : UInt8 {
  kTbxddComputed = 0x01,   // '#', 'N': filled from the document, not offered for linking
  kTbxddPrice = 0x02,      // 'P', ','
  kTbxddText = 0x04,       // 'T', 'U'
  kTbxddTextU = 0x08,      // 'U'
  kTbxddParagraph = 0x10,  // 'I'
  kTbxddNoBreaks = 0x20,   // 'B'
  kTbxddComma = 0x40,      // ','
  kTbxddReadOnly = 0x80,   // 'O'
};
// Field flags, byte 1.
enum : UInt8 {
  kTbxddCreate = 0x01,           // 'C'
  kTbxddSeparator = 0x02,        // 'G', 'M', 'R', '#'
  kTbxddGlobal = 0x04,           // 'G', '#'
  kTbxddMultiValue = 0x08,       // 'G', 'M', '#'
  kTbxddPageNumber = 0x10,       // '#'
  kTbxddSequence = 0x20,         // 'N'
  kTbxddEmptyKeyWarning = 0x40,  // 'E'
  kTbxddKeyCase = 0x80,          // 'A'
};
// Field flags, byte 2.
enum : UInt8 {
  kTbxddKeepSpaces = 0x01,    // 'S'
  kTbxddQuoteKey = 0x02,      // 'Q', 'T', 'U', 'G', 'M', 'R', '#'
  kTbxddQuoteValue = 0x04,    // '\''
  kTbxddKeyCondition = 0x08,  // 'W'
};

// Default texts of a field.
typedef int32_t tbxdd_defdatatype;
enum : tbxdd_defdatatype { kTbxddDefText0 = 0, kTbxddDefTextNotFound = 1, kTbxddDefTextCount = 2 };

constexpr int32_t kTbxddNoKeyType = 5;  // default key type when option L is not given

struct tbxdd_poolslice {
  int32_t offset;  // bytes into the tuple's pool
  int32_t length;  // bytes
};

struct tbxdd_field {
  UInt8 flags0;                                   // kTbxddComputed ...
  UInt8 flags1;                                   // kTbxddCreate ...
  UInt8 flags2;                                   // kTbxddKeepSpaces ...
  UInt8 pad;                                      // zero
  int32_t defkeytype;                             // 0 to 4 (option L); kTbxddNoKeyType = none
  Str63 pricestyle;                               // option P
  UTF32Char separator;                            // sub-field separator; 0 = the source's default
  UTF32Char linebreak;                            // option ~; initially '~'; 0 = none
  tbxdd_poolslice deftext[kTbxddDefTextCount];    // slot 1: option ?
  int32_t column;                                 // in the selected map, from 0; < 0 none
  Str63 name;                                     // field name
  Str63 columnname;                               // option F, or the selected map's F
  Str63 keycolumnname;                            // option Y
  Str63 tablename;                                // option D, or the selected map's D
  Str63 lookupfield;                              // option @
};
static_assert(sizeof(tbxdd_field) == 420, "descriptor field record");

// One column layout: a name, then one entry per field.
struct tbxdd_mapentry {
  SInt16 column;      // from 0; -1 = no column in this map
  Str63 columnname;   // the map's F, or empty
  Str63 tablename;    // the map's D, or empty
};
static_assert(sizeof(tbxdd_mapentry) == 130, "map entry");

struct tbxdd_map {
  Str63 name;
  tbxdd_mapentry entries[];  // one per field
};
typedef tbxdd_map** tbxdd_maphandle;

// The map table held in the tuple's `maps` handle.
struct tbxdd_maptable {
  SInt16 count;
  SInt16 capacity;          // 1 at first, doubled when full
  tbxdd_maphandle maps[];   // count entries; an entry may be null
};

// A price style: how a number becomes formatted tagged text.
enum : UInt8 {
  kTbxddPriceThousands = 0x01,     // thousands separators
  kTbxddPriceKeepIntZeros = 0x02,  // keep leading zeros of the integer part
  kTbxddPriceKeepDecZeros = 0x04,  // keep leading zeros of the decimals
};
constexpr int32_t kTbxddPriceOutcomes = 6;

struct tbxdd_pricestyle {
  Str63 name;                                      // compared without case
  UInt8 flags;                                     // kTbxddPriceThousands ...
  UInt8 pad[3];                                    // zero
  int32_t decimals;                                // 1 to 5; 2 when the file gives none
  tbxdd_poolslice formats[kTbxddPriceOutcomes];    // byte offset, length in UTF-16 units
};
static_assert(sizeof(tbxdd_pricestyle) == 120, "price style record");

// The price style set held in the tuple's `pricestyles` handle; style 0 is built in.
struct tbxdd_pricestyleset {
  int32_t poolused;
  int32_t poolcapacity;  // 1024 at first, doubled as needed
  Handle pool;           // UTF-16 format strings, without terminators
  int32_t count;         // styles, the built-in one included
  int32_t capacity;      // 1 at first, doubled when full
  tbxdd_pricestyle styles[];
};

struct tbxdd_tuple {
  SInt16 valid;                 // 1 once the block exists
  int32_t globalcount;          // fields with option G or #
  int32_t sequencecount;        // fields with option N
  OzFile* folder;               // owned: the folder holding the descriptor (data-set name)
  UniChar name[256];            // the descriptor's file name
  Str63 mapname;                // the selected map
  int32_t charset;              // 0 not given; 2 Windows Latin-1, 3 Mac Roman, 4 UTF-8, 5 UTF-16
  SInt16 fieldcount;            // n
  SInt16 keyfield;              // -1 until decided
  SInt16 newkeyfield;           // key-replacement walk: 1 with the replacement flag, else 0
  SInt16 setcheckfield;         // key-replacement walk: 2 with the replacement flag, else 0
  int32_t poolused;             // bytes in use in the pool
  int32_t poolcapacity;         // 1024 at first, doubled as needed
  Handle pool;                  // default texts, system bytes without terminators
  Handle maps;                  // tbxdd_maptable
  Handle pricestyles;           // tbxdd_pricestyleset, or null
  UniChar* preamble;            // tagged text run before any injection, zero-terminated, or null
  Str255 odbcsource;            // option &
  Str255 odbcuser;              // option $
  Str255 odbcpassword;          // option !
  Str63 odbclibrary;            // option ^
  UInt8 globalkeysep;           // option X; 0 = none
  Str63 globalkeyprefix;        // set by the Tagger, put before keys by the walker
  tbxdd_field fields[];         // fieldcount + 1 records
};

// Parsing and freeing. With `handle` the descriptor is read from it; folder and name still
// name the data set and the descriptor. 1 with *out set; 0 with *out null (logged).
SInt16 tbxdd_createtuple(tbxdd_tuple** out, const OzFile& folder, const UniChar* name, Handle handle,
                         ConstStr255Param mapname, SInt16 replacement, ozlog_state* log);
void tbxdd_deletetuple(tbxdd_tuple** tuple);  // null allowed

// Results of tbxdd_scanfieldspec.
enum : SInt16 {
  kTbxddSpecDone = 0,
  kTbxddSpecUnknownLetter = 1,
  kTbxddSpecPriceStyleTooLong = 2,
  kTbxddSpecSecondKey = 3,
  kTbxddSpecTooLong = 4,          // a name or an argument
  kTbxddSpecBadSeparator = 5,
  kTbxddSpecBadKeyType = 6,
  kTbxddSpecBadCharset = 9,
};
// Scans one field spec into field k: one of the results above. default0/default1
// (Str255) receive the two default texts.
SInt16 tbxdd_scanfieldspec(tbxdd_tuple* tuple, SInt16 k, ConstStr255Param spec, StringPtr default0,
                           StringPtr default1);
// Scans one position spec of map row into entry k of `map`: 0, or the number of
// the message that explains it (134 too long, 135 not a number, 136 out of range).
SInt16 tbxdd_scanposspec(tbxdd_map* map, SInt16 k, ConstStr255Param spec);

SInt16 tbxdd_getfieldidxbyname(const tbxdd_tuple* tuple, ConstStr255Param name);  // -1 none
void tbxdd_getname(UniChar* out /*256*/, const tbxdd_tuple* tuple);
void tbxdd_getsetname(UniChar* out /*256*/, const tbxdd_tuple* tuple);
// A field's default text (system bytes) into a Str255; empty when none.
void tbxdd_getdeftext(StringPtr out, const tbxdd_tuple* tuple, SInt16 field, tbxdd_defdatatype which);

// Maps.
SInt16 tbxdd_setmap(tbxdd_tuple* tuple, ConstStr255Param name);  // 1 selected, 0 no such map
void tbxdd_getmap(StringPtr out, const tbxdd_tuple* tuple);
SInt16 tbxdd_getmapnamebyindex(StringPtr out, const tbxdd_tuple* tuple, int32_t index);

// Price styles.
SInt16 tbxdd_createpricestyleset(tbxdd_tuple* tuple, ozlog_state* log);  // 1 loaded or none; 0 failed
void tbxdd_deletepricestyleset(tbxdd_tuple* tuple);
SInt16 tbxdd_getpricestylenamebyindex(StringPtr out, const tbxdd_tuple* tuple, int32_t index);
int32_t tbxdd_lookuppricestyle(const tbxdd_tuple* tuple, ConstStr255Param name);  // -1 none
// Splits a price into integer part and decimals; the outcome 0 to 5 selects the format.
SInt16 tbxdd_parseprice2substyle(tstring* integer, tstring* decimals, SInt16* hadthousands,
                                 const tstring* value, UInt16 thousands, UInt16 decimal, int32_t count,
                                 SInt16 keepint, SInt16 keepdec);
void tbxdd_thouformat(tstring* digits, UInt16 separator);
// 0 done; 1 no style set or no such style; 2 out of memory copying the format.
SInt16 tbxdd_pricedata2tags(const tbxdd_tuple* tuple, tstring* out, ConstStr255Param stylename,
                            const tstring* value, UInt16 thousands, UInt16 decimal);

// Field records of a tuple.
inline tbxdd_field* tbxdd_fieldat(tbxdd_tuple* t, int32_t k) { return &t->fields[k]; }
inline const tbxdd_field* tbxdd_fieldat(const tbxdd_tuple* t, int32_t k) { return &t->fields[k]; }
