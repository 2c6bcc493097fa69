// Script Manager text order for the system script (Mac Roman), a fixed collation: text is
// ordered by its letters first, with diacritics breaking ties; case is ignored, so text
// that differs only in case is equal. Deterministic: no dependence on the machine's locale.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

// -1, 0 or 1 as a orders before, with or after b. The itl2 handle is accepted and ignored:
// there is one fixed ordering. Lengths are 32-bit here so that no caller has to cut a text.
SInt16 CompareText(const void* aPtr, const void* bPtr, SInt32 aLen, SInt32 bLen, Handle itl2Handle);

// The system's number format (international resource 0): its first two bytes are the
// decimal and the thousands separator, as the Mac OS record has them.
struct Intl0Rec {
  char decimalPt;
  char thousSep;
  char listSep;
  char currSym1, currSym2, currSym3;
};
// The handle of international resource `id` (0: the number format), owned by the system;
// null for any other id. The separators start as "." and "," and stay until changed.
Handle GetIntlResource(SInt16 id);
// Sets the number format's separators (what a user's system settings would give); tests
// switch to a decimal comma with (',', '.').
void OzSetNumberFormat(char decimal, char thousands);

OZ_MAC_API_END
