/*
 * Stores one smart quote index for the whole process, 0 until set, and tests code points for white
 * space, refusing values beyond Unicode's last, 0x10FFFF.
 */
#include "xpress/XPTextServices.h"

#include "mac/MacErrors.h"
#include "mac/UnicodeUtilities.h"

namespace {
SInt16 gSmartQuoteIndex = 0;
}

SInt16 xtgetsmartquoteindex() { return gSmartQuoteIndex; }
void OzXPSetSmartQuoteIndex(SInt16 index) { gSmartQuoteIndex = index; }

OSStatus QXUnicodeIsWhiteSpace(UInt32 codePoint, Boolean* yes) {
  if (!yes || codePoint > 0x10FFFF) return paramErr;
  *yes = OzUniIsWhiteSpace(codePoint) ? 1 : 0;
  return noErr;
}
