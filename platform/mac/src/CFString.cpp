/*
 * Implements reference counting for the CF-style objects and an immutable string that holds UTF-16
 * units. Retain and release work on the shared base class, whose constructor and destructor also
 * keep the count of live objects. Null is accepted throughout and acts as an empty or absent
 * object.
 */
#include "mac/CFString.h"

#include <algorithm>
#include <new>
#include <vector>

#include "mac/UnicodeUtilities.h"

namespace {
SInt32 gLiveObjects = 0;

// The reference arrives untyped and the cast does not adjust the address, so OzCFObject must be
// the first base of a type passed here.
OzCFObject* Object(CFTypeRef obj) { return const_cast<OzCFObject*>(static_cast<const OzCFObject*>(obj)); }
}  // namespace

struct __CFString : OzCFObject {
  std::vector<UniChar> units;
};

OzCFObject::OzCFObject() { ++gLiveObjects; }
OzCFObject::~OzCFObject() { --gLiveObjects; }

CFTypeRef CFRetain(CFTypeRef obj) {
  if (obj) ++Object(obj)->mRefCount;
  return obj;
}

void CFRelease(CFTypeRef obj) {
  if (!obj) return;
  OzCFObject* o = Object(obj);
  if (--o->mRefCount <= 0) delete o;
}

CFIndex CFGetRetainCount(CFTypeRef obj) { return obj ? Object(obj)->mRefCount : 0; }

SInt32 OzCFLiveObjects() { return gLiveObjects; }

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
  // A null pointer is fine when the length is 0, which is what an empty vector may pass.
  if (numChars < 0 || (numChars > 0 && !chars)) return nullptr;
  auto* s = new (std::nothrow) __CFString;
  if (!s) return nullptr;
  try {
    s->units.assign(chars, chars + numChars);
  } catch (const std::bad_alloc&) {
    delete s;
    return nullptr;
  }
  return s;
}

CFIndex CFStringGetLength(CFStringRef s) { return s ? CFIndex(s->units.size()) : 0; }

std::u16string OzCFStringUnits(CFStringRef s) {
  return s ? std::u16string(s->units.begin(), s->units.end()) : std::u16string();
}

std::string OzCFStringUTF8(CFStringRef s) {
  return s ? OzUTF16ToUTF8(s->units.data(), int32_t(s->units.size())) : std::string();
}

void CFStringGetCharacters(CFStringRef s, CFRange range, UniChar* buffer) {
  if (!s || !buffer || range.location < 0 || range.length <= 0) return;
  CFIndex size = CFIndex(s->units.size());
  if (range.location >= size) return;
  // Clamps to what is left: location 3 and length 10 in a 5-unit string copy 2 units. The rest of
  // the buffer is left as it was.
  CFIndex n = std::min(range.length, size - range.location);
  std::copy_n(s->units.begin() + range.location, n, buffer);
}
