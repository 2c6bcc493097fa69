// Core Foundation strings, as far as the host layers use them: immutable UTF-16 strings
// created from characters, read back by range, and released. Objects are reference
// counted; OzCFLiveObjects lets tests catch a string that was never released.
#pragma once
#include "mac/MacTypes.h"

typedef SInt32 CFIndex;
typedef const struct __CFString* CFStringRef;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// A new string holding a copy of `numChars` units; null when memory runs out.
CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars, CFIndex numChars);
CFIndex CFStringGetLength(CFStringRef s);  // in UTF-16 units
// Copies the units of `range` into `buffer`; the range must lie within the string.
void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer);

CFTypeRef CFRetain(CFTypeRef obj);
void CFRelease(CFTypeRef obj);

// Substitute control for tests.
SInt32 OzCFLiveObjects();
