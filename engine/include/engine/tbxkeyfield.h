// The link record: what ties one page item, text range or table cell to one field of one
// record of a data source. A plain record of fixed size, created zeroed (no link) and
// copied, cleared and compared as one block by the engine, the plug-ins' persistent data,
// tagged text, scripting and the Tagger palette. Code that reads a link from a host object
// copies it into a record of its own and keeps no pointer into the object.
//
// Layout of tbx_keyfield (908 bytes, 4-byte aligned, no implicit padding):
//   offset size field
//        0  512 setname    UTF-16, 256 units, terminated: the descriptor's file name
//      512    1 flags      kTbxLinkPrice | kTbxLinkTagged | kTbxLinkUnicodeScan | kTbxLinkThousands
//      513  256 key        length-prefixed, at most 255 bytes: the record key or a key template
//      769   64 field      length-prefixed, at most 63 bytes: the descriptor field's name
//      833    3 pad        zero
//      836    4 subfield   0 the whole field, N >= 1 the N-th sub-field
//      840    2 keytype    tbx_keytype
//      842    2 placement  picture placement (OzPicPlacementType)
//      844   64 pricestyle length-prefixed, at most 63 bytes; empty = none
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"
#include "oz/OzPicPlacement.h"

// Where a link's key comes from (the letter is that of descriptors and tagged text).
typedef int16_t tbx_keytype;
enum : tbx_keytype {
  kTbxKeyOwn = 0,        // l: the link's own key
  kTbxKeyGroup = 1,      // g: the key of another link of the same group, table or anchoring frame
  kTbxKeyBefore = 2,     // b: the nearest link before the item
  kTbxKeyFollowing = 3,  // f: the nearest link following the item
  kTbxKeyContent = 4,    // c: the item's own text, or its placed picture's base name
};

// Link flags (bits 4 to 7 stay zero).
enum : UInt8 {
  kTbxLinkPrice = 0x01,        // p: the value is a price
  kTbxLinkTagged = 0x02,       // t: the value is tagged text
  kTbxLinkUnicodeScan = 0x04,  // u: with t, scanned with option word 1 instead of 3
  kTbxLinkThousands = 0x08,    // o: a price without style gets thousands separators
  kTbxLinkFlagMask = 0x0F,
};

struct tbx_keyfield {
  UniChar setname[256];  // descriptor's file name, terminated; compared without case
  UInt8 flags;           // kTbxLink...
  Str255 key;            // record key or key template ("{...}" marks the part found elsewhere)
  Str63 field;           // descriptor field, without sub-field number
  UInt8 pad[3];          // zero
  int32_t subfield;      // 0 = the whole field
  tbx_keytype keytype;   // where the key comes from
  int16_t placement;     // an OzPicPlacementType value (its width)
  Str63 pricestyle;      // price style of the descriptor; empty = none
};
static_assert(sizeof(tbx_keyfield) == 908, "link record");
static_assert(sizeof(OzPicPlacementType) == sizeof(int16_t), "placement width");

// The form persistent link data keeps: the link and two further strings that the engine
// passes through untouched.
struct tbx_keyfield2 {
  tbx_keyfield tag;
  UniChar extra1[256];  // terminated
  UniChar extra2[256];  // terminated
};
static_assert(sizeof(tbx_keyfield2) == 908 + 1024, "extended link record");
