// Links of the XTension: the link record, its letter-coded string (kept in a box's slug
// 'AIPd' or in hidden text), the slug collections every link operation goes through, the
// document's descriptor-set name (slug 'AIPe'), the frozen descriptor reference of the
// settings resource and the descriptor's encoding words.
//
// The link string is a run of items without separator or terminator; its length is kept
// by its container. An item is a lead letter (how the value is written), a selector letter
// (which field) and the value:
//   numbers  E key type, C picture placement, # sub-field number
//            0: no item; 1..9: D sel digit; other values: N sel n text (n = 1..9
//            characters, a minus sign included) or M sel nn text (10 or more)
//   strings  D descriptor name, K key, F field, S price style
//            empty: no item; T sel n bytes (1..9), U sel nn bytes (10..99), S sel nnn bytes
//   flags    BP, BT, BU, BO: one item per set bit
// in the order E, B..., C, D, K, F, #, S. Counts are decimal digits with leading zeros.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xtension/xcs.h"

// The link record: plain, cleared before it is filled, copied and compared whole.
struct tbx_keyfield {
  Str255 ddname;      // the descriptor's file name the link was made with
  UInt8 flags;        // kTbxLink... bits
  Str255 key;         // the record key (may hold one part in braces)
  Str63 field;        // the descriptor's field name
  SInt32 subfield;    // 0: the whole field
  SInt32 keytype;     // 0 local, 1 group, 2 preceding text link, 3 following, 4 content
  SInt32 placement;   // picture placement 0..5
  Str63 pricestyle;   // a price style of the descriptor
};
enum : UInt8 { kTbxLinkP = 0x1, kTbxLinkT = 0x2, kTbxLinkU = 0x4, kTbxLinkO = 0x8 };

// Writes the record's string: 1 and its length, or 0 when an item does not fit `capacity`.
SInt16 tbxlib_tag2string(UInt8* buffer, SInt32* length, const tbx_keyfield* link, SInt32 capacity);
// Clears the record and fills it from the string: 1, or 0 for a malformed string (a lead
// letter outside B..U or unknown, a count or length that is no number or runs past the end,
// a field too long); the caller then treats the item as unlinked.
SInt16 tbxlib_string2tag(tbx_keyfield* link, const UInt8* bytes, SInt32 length);
// Why tagged text cannot carry the link, or null when it can. Its reader refuses a link
// without a descriptor name or field, with an empty key of its own (key type 0) or with a
// sub-field above 32767; the writer drops control characters, so a name of nothing else is
// empty there. With asMade also what would read back as another link: a control character
// in a name, a negative sub-field, a key type outside 0..4, a placement outside 0..5.
const char* tbxlib_linkuntaggable(const tbx_keyfield* link, bool asMade);

// ---- Slugs ----
constexpr OSType kTbxLinkSlug = OzFourCC("AIPd");    // a box's link string (collection 0)
constexpr OSType kTbxDocSetSlug = OzFourCC("AIPe");  // the document's descriptor-set name (4)
constexpr OSType kTbxSkipSlug = OzFourCC("AIPC");    // a box the walker passes over (1)

// Collections: 0 and 3 the box's own (the current box for 0), 1 its second one, 2 the
// front document's page `object` (a document page number; masters added while the window
// hides them; none below 1), 4 the front document's, 6 the host object's collection
// `object` itself; none for 5 and above 6.
slugcollref GetSlugCollection(intptr_t object, SInt16 kind);
// A new handle with a copy of the slug, or null; the caller disposes of it.
Handle getslug(intptr_t object, SInt16 kind, OSType type);
// Stores the handle's bytes (null removes the slug); the host's result. The caller keeps
// its handle.
OSErr setslug(intptr_t object, SInt16 kind, OSType type, Handle data);

// The front document's descriptor-set name, empty without a document or slug.
void tbxdd_getdocset(StringPtr name);
// Stores a descriptor-set name as the front document's 'AIPe' slug (length byte and bytes,
// in a cleared handle of length + 1) and marks the document changed; paramErr without a
// front document.
OSErr tbxdd_storedocset(ConstStr255Param name);

// ---- The frozen descriptor reference (inside the settings resource) ----
//   offset  size  field
//   0       2     non-zero when a descriptor is set (the tuple's valid word)
//   2       4096  the alias record of the descriptor's folder (its size: the big-endian
//                 word at bytes 6-7)
//   4098    256   the descriptor's file name, length-prefixed
//   4354    64    the chosen map's name, length-prefixed
struct tbxdd_icedtuple {
  SInt16 valid;
  UInt8 alias[4096];
  Str255 ddname;
  Str63 mapname;
};
static_assert(sizeof(tbxdd_icedtuple) == 4418);
// The stored alias's size; 0 when it is not stored whole (0, or above 4096).
SInt32 tbxdd_icedaliassize(const tbxdd_icedtuple* iced);

// A descriptor's encoding word to a stream encoding: 1 when understood (an empty word leaves
// the encoding as it was), else 0.
SInt16 tbxdd_mapencoding(const xchar* word, SInt32* encoding);
