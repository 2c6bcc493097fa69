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

OZ_MAC_API_END
