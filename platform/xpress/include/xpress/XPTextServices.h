// Text services of the host that are not tied to a document or story: the application's smart-quote
// preference and its Unicode character properties.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

// The preferences' choice of typographic double quotes, an index into the host's list of
// quote pairs (0 is the first pair). Any number may be stored; its reader decides.
SInt16 xtgetsmartquoteindex();
void OzXPSetSmartQuoteIndex(SInt16 index);  // substitute control; 0 by default

// Whether a code point is white space (the Unicode White_Space property): noErr and the
// answer in *yes; paramErr, *yes untouched, for no output or a value that is no code point.
OSStatus QXUnicodeIsWhiteSpace(UInt32 codePoint, Boolean* yes);

OZ_XP_API_END
