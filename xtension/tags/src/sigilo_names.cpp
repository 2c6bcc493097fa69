// Names the tag language gives to the host's frames, arrowheads and blends, the quote
// context of smart quotes, the aux-file finder hook and the engine's set-up.
#include <cstring>

#include "mac/MacMemory.h"
#include "xpress/XPTextServices.h"
#include "xpress/XPXTensions.h"
#include "xtension/sigilo.h"

SInt16 sigilo_haveindexxt = 0;
Handle indexfuncs = nullptr;
SInt32 indexfuncgrpid = 0;

namespace {

struct BitmapFrame {
  const UInt8* name;  // length-prefixed
  SInt32 code;
};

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

SInt16 sigilo_getbitmapframename(StringPtr name, SInt32 code) {
  for (SInt32 i = 8; i >= 0; --i) {
    if (sigilobmf_maptable[i].code != code) continue;
    if (name) std::memcpy(name, sigilobmf_maptable[i].name, size_t(sigilobmf_maptable[i].name[0]) + 1);
    return 1;
  }
  return 0;
}

ConstStringPtr sigilo_getendcapsname(SInt32 index) { return index >= 0 && index < 6 ? sigilo_endcapsname[index] : nullptr; }

SInt16 sigilo_getblendstyle(SInt32 blendkind) {
  for (SInt16 row = 0; row < 7; ++row)
    if (sigilo_blendids[row] == blendkind) return row;
  return -1;
}

SInt32 sigilo_getblendstylekind(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendids[row] : -1; }
ConstStringPtr sigilo_getblendstylename(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendstyles[row][0] : nullptr; }
ConstStringPtr sigilo_getblendstyleabbrev(SInt16 row) { return row >= 0 && row < 7 ? sigilo_blendstyles[row][1] : nullptr; }

SInt16 sigilo_ispreopen(SInt32 previous, SInt32 quote) {
  switch (previous) {
    case 7: case 9: case 11: case 12: case 13: case 15: case 30:
    case ' ': case 0x2002: case 0x2008:
    case '(': case '[': case '{': case 0x201C:
      return 1;
    case 0x2018:
      return quote == '"';
    default:
      break;
  }
  Boolean white = 0;
  return previous >= 0 && QXUnicodeIsWhiteSpace(UInt32(previous), &white) == 0 && white ? 1 : 0;
}

void sigilo_setauxfilefinder(sigilo_scanner* s, sigilo_auxfilefinder finder) { s->auxfinder = finder; }

void sigilo_xtsetup() {
  sigilo_haveindexxt = 0;
  if (!indexfuncs) indexfuncs = NewHandle(0);
  if (indexfuncs && xtgetxtfuncgrpid(kXPIndexXTensionID, &indexfuncgrpid) == 0 &&
      xtfillfuncgroup(indexfuncgrpid, indexfuncs) == 0 && GetHandleSize(indexfuncs) >= Size(sizeof(XPFuncPtr)))
    sigilo_haveindexxt = 1;
}
