// Names the tag language gives to the host's frames, arrowheads and blends, the quote
// context of smart quotes, the aux-file finder hook and the engine's set-up.
#include <cstring>

#include "mac/MacMemory.h"
#include "xpress/XPLists.h"
#include "xpress/XPTextServices.h"
#include "xpress/XPXTensions.h"
#include "xtension/ozdoc.h"
#include "xtension/sigilo.h"

// Translates between names used in tags and the ids or codes the host works with, for colours,
// styles, dashes, frames, arrowheads and blends. Document names are found by asking the host for
// its lists, while fixed names come from small tables whose order carries meaning. Lookups by name
// return 1 or 0 and pass the id back through a pointer. The set-up function fills the index
// function table, and its flag must be 1 before index entries can be added.
SInt16 sigilo_haveindexxt = 0;
// Holds the index XTension's function pointers; the code that adds index entries calls entry 0.
// sigilo_xtsetup makes the handle once and refills it on later calls.
Handle indexfuncs = nullptr;
SInt32 indexfuncgrpid = 0;

namespace {

struct BitmapFrame {
  const UInt8* name;  // length-prefixed
  SInt32 code;
};

// The strings begin with their length as a three-digit octal number, such as \013 for the 11
// letters of Certificate. Copying relies on that byte, so it has to change with the text.
#define P(s) reinterpret_cast<const UInt8*>(s)

// The host's bitmap frames by name and frame code.
const BitmapFrame sigilobmf_maptable[9] = {
    {P("\010Yearbook"), 5},     {P("\013Certificate"), 10}, {P("\006Coupon"), 13},
    {P("\013Deco Shadow"), 15}, {P("\012Deco Plain"), 16},  {P("\004Maze"), 17},
    {P("\006Ornate"), 18},      {P("\007Op Art1"), 19},     {P("\007Op Art2"), 20},
};

// Arrowhead names in code order.
const UInt8* const sigilo_endcapsname[6] = {
    P("\005Plain"), P("\005Right"), P("\004Left"), P("\017Right Feathered"), P("\016Left Feathered"), P("\006Double"),
};

// Blend styles (name, abbreviation) and, parallel to them, the host's blend kinds.
const UInt8* const sigilo_blendstyles[7][2] = {
    {P("\005Solid"), P("\001S")},       {P("\006Linear"), P("\001L")},    {P("\012Mid-Linear"), P("\001M")},
    {P("\013Rectangular"), P("\001R")}, {P("\007Diamond"), P("\001D")},   {P("\010Circular"), P("\001C")},
    {P("\015Full Circular"), P("\001F")},
};
const SInt32 sigilo_blendids[7] = {0, 10000, 27672, 27673, 27674, 27675, 27676};

#undef P

}  // namespace

// ---- Names in the document's lists ----

SInt16 sigilo_getcolorbyname(SInt16* id, const xchar* name, XPDocRef document) {
  // On failure *id may be kXPNotFound or untouched, so callers should go by the result.
  if (!id || !name) return 0;
  // The process colours by their one letter, without the document.
  if (name[0] && !name[1]) {
    // The letter wins over a document colour of the same one-letter name, which is why
    // sigilo_outcolor refuses to write such a name.
    switch (toxlower(name[0])) {
      case 'c': *id = 5; return 1;
      case 'k': *id = 1; return 1;
      case 'm': *id = 6; return 1;
      case 'w': *id = 0; return 1;
      case 'y': *id = 7; return 1;
      default: break;
    }
  }
  // The host keeps colour names of at most 63 bytes: a longer name is no colour, and is
  // answered as the host answers any name it does not know.
  Str255 bytes;
  // 64 bytes are one for the length and 63 for the name.
  if (strcpy_xcs(bytes, 64, name) != 0) {
    *id = kXPNotFound;
    return 0;
  }
  SInt16 found = kXPNotFound;
  if (color_findbyname(document, bytes, &found) == paramErr) return 0;
  *id = found;
  return found != kXPNotFound ? 1 : 0;
}

// Asks the host for each entry of the list in turn and stops at the first equal name. id is the
// host's number for the entry and index its place in the list; either pointer may be null.
SInt16 sigilo_findassetbyname(SInt16* id, SInt16* index, SInt16 kind, const xchar* name, SInt32 length,
                              XPDocRef document) {
  if (!name || length < 0) return 0;
  SInt32 count = xtgetassetcount(document, kind);
  if (count <= 0) return 0;
  QXStringRef wanted = nullptr;
  if (QXStringCreateFromUniChars(name, length, &wanted) != 0) return 0;
  SInt16 result = 0;
  for (SInt32 i = 0; i < count && !result; ++i) {
    SInt16 assetid = 0;
    QXStringRef assetname = nullptr;
    // An entry whose id or name cannot be had is passed over, and the search goes on.
    if (xtgetassetid(document, kind, i, &assetid) != noErr) continue;
    if (xtgetassetname(document, kind, assetid, &assetname) != noErr) continue;
    if (xtcomparestrings(wanted, assetname) == 0) {
      if (id) *id = assetid;
      if (index) *index = SInt16(i);
      result = 1;
    }
    // Each round destroys its own name string, also after a match; only the wanted name lives
    // through the whole loop.
    QXStringDestroy(assetname);
  }
  QXStringDestroy(wanted);
  return result;
}

SInt16 sigilo_getlandfbyname(SInt16* id, const xchar* name, XPDocRef document) {
  return name ? sigilo_findassetbyname(id, nullptr, kXPDashList, name, xcslen(name), document) : 0;
}

namespace {

// rec and id are both optional: without rec only the id is looked up. If fetching the record
// fails, the result is 0 although *id has been set.
SInt16 StyleByName(SInt16 kind, stylesheetrec* rec, SInt16* id, const xchar* name, XPDocRef document) {
  SInt16 found = 0;
  if (!name || !sigilo_findassetbyname(&found, nullptr, kind, name, xcslen(name), document)) return 0;
  if (id) *id = found;
  if (!rec) return 1;
  return kind == kXPCharStyleList ? ozlib_getcharstylebyid(rec, found, document)
                                  : ozlib_getparastylebyid(rec, found, document);
}

}  // namespace

SInt16 sigilo_getcharstylebyname(stylesheetrec* rec, SInt16* id, const xchar* name, XPDocRef document) {
  return StyleByName(kXPCharStyleList, rec, id, name, document);
}

SInt16 sigilo_getparastylebyname(stylesheetrec* rec, SInt16* id, const xchar* name, XPDocRef document) {
  return StyleByName(kXPParaStyleList, rec, id, name, document);
}

// ---- Frames, arrowheads and blends ----

SInt16 sigilo_getbitmapframename(StringPtr name, SInt32 code) {
  // A null name only tests whether the code is known. Otherwise the length byte is copied too, so
  // Maze takes 5 bytes and the longest names 12.
  for (SInt32 i = 8; i >= 0; --i) {
    if (sigilobmf_maptable[i].code != code) continue;
    if (name) std::memcpy(name, sigilobmf_maptable[i].name, size_t(sigilobmf_maptable[i].name[0]) + 1);
    return 1;
  }
  return 0;
}

ConstStringPtr sigilo_getendcapsname(SInt32 index) { return index >= 0 && index < 6 ? sigilo_endcapsname[index] : nullptr; }

// The row found here also indexes the names and abbreviations: kind 27674 is row 4, Diamond. The
// two tables must keep the same order.
SInt16 sigilo_getblendstyle(SInt32 blendkind) {
  for (SInt16 row = 0; row < 7; ++row)
    if (sigilo_blendids[row] == blendkind) return row;
  return -1;
}

SInt32 sigilo_getblendstylekind(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendids[row] : -1; }
ConstStringPtr sigilo_getblendstylename(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendstyles[row][0] : nullptr; }
ConstStringPtr sigilo_getblendstyleabbrev(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendstyles[row][1] : nullptr; }

// 1 when a quote after this character should be an opening one, as after a space, a break or an
// opening bracket.
SInt16 sigilo_ispreopen(SInt32 previous, SInt32 quote) {
  switch (previous) {
    case 7: case 9: case 11: case 12: case 13: case 15: case 30:
    case ' ': case 0x2002: case 0x2008:
    case '(': case '[': case '{': case 0x201C:
      return 1;
    case 0x2018:
      // After a left single quote only a double quote opens; after a left double quote both kinds
      // do.
      return quote == '"';
    default:
      break;
  }
  Boolean white = 0;
  // A negative previous is no character and gives 0 without asking the service.
  return previous >= 0 && QXUnicodeIsWhiteSpace(UInt32(previous), &white) == 0 && white ? 1 : 0;
}

void sigilo_setauxfilefinder(sigilo_scanner* s, sigilo_auxfilefinder finder) { s->auxfinder = finder; }

void sigilo_xtsetup() {
  // The flag is reset first and set only if every step works, so a failed repeat leaves it at 0.
  // The group id must be known before the table can be filled.
  sigilo_haveindexxt = 0;
  if (!indexfuncs) indexfuncs = NewHandle(0);
  if (indexfuncs && xtgetxtfuncgrpid(kXPIndexXTensionID, &indexfuncgrpid) == 0 &&
      xtfillfuncgroup(indexfuncgrpid, indexfuncs) == 0 && GetHandleSize(indexfuncs) >= Size(sizeof(XPFuncPtr)))
    sigilo_haveindexxt = 1;
}
