// Core Foundation base: indexes, ranges and reference-counted objects. Every object type
// of the substitute (strings, and later URLs) derives from OzCFObject, so CFRetain and
// CFRelease work on all of them; OzCFLiveObjects lets tests catch an object never released.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef SInt32 CFIndex;
typedef const void* CFTypeRef;
typedef const struct __CFAllocator* CFAllocatorRef;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeRef CFRetain(CFTypeRef obj);
void CFRelease(CFTypeRef obj);  // deletes the object when the last reference goes
CFIndex CFGetRetainCount(CFTypeRef obj);

// The implementation side of an object: created with one reference.
class OzCFObject {
 public:
  OzCFObject();
  OzCFObject(const OzCFObject&) = delete;
  OzCFObject& operator=(const OzCFObject&) = delete;
  virtual ~OzCFObject();

 private:
  friend CFTypeRef CFRetain(CFTypeRef);
  friend void CFRelease(CFTypeRef);
  friend CFIndex CFGetRetainCount(CFTypeRef);
  CFIndex mRefCount = 1;
};

// Substitute control for tests.
SInt32 OzCFLiveObjects();

OZ_MAC_API_END
