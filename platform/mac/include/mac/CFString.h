// Core Foundation strings, as far as the host layers use them: immutable UTF-16 strings
// created from characters, read back by range, and released with CFRelease.
#pragma once
#include <string>

#include "mac/CFBase.h"
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef const struct __CFString* CFStringRef;

// A new string holding a copy of `numChars` units; null when numChars is negative or
// memory runs out.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFIndex CFStringGetLength(CFStringRef s);  // in UTF-16 units; 0 for null
// Copies the units of `range` into `buffer`; the part of the range outside the string is
// not copied.
void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer);

// The substitutes' own ways out of a string: all its units, or them as UTF-8 (through
// OzUTF16ToUTF8); empty for null.
std::u16string OzCFStringUnits(CFStringRef s);
std::string OzCFStringUTF8(CFStringRef s);

OZ_MAC_API_END
