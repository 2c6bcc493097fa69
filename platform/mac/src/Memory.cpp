#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

// A handle is the address of the `ptr` member, which comes first in its master block.
struct MasterBlock {
  char* ptr;
  Size size;
  SInt8 state;
  UInt32 magic;
};
constexpr UInt32 kHandleMagic = 0x4F5A4D48;  // "OZMH"

// A pointer block carries its size in a header just before the caller's bytes. The header
// keeps the caller's bytes aligned as malloc's are, since records with pointers live there.
struct alignas(alignof(std::max_align_t)) PtrHeader {
  Size size;
  UInt32 magic;
};
static_assert(sizeof(PtrHeader) % alignof(std::max_align_t) == 0);
constexpr UInt32 kPtrMagic = 0x4F5A4D50;  // "OZMP"

thread_local OSErr gMemErr = noErr;
long gFailAfter = -1;  // -1: never fail
long gLive = 0;

constexpr SInt8 kHandleLocked = SInt8(0x80);

bool AllocationFails() {
  if (gFailAfter < 0) return false;
  if (gFailAfter == 0) return true;
  --gFailAfter;
  return false;
}

MasterBlock* Block(Handle h) {
  if (!h) return nullptr;
  auto* b = reinterpret_cast<MasterBlock*>(h);
  return b->magic == kHandleMagic ? b : nullptr;
}

PtrHeader* Header(Ptr p) {
  if (!p) return nullptr;
  auto* hdr = reinterpret_cast<PtrHeader*>(p) - 1;
  return hdr->magic == kPtrMagic ? hdr : nullptr;
}

// Blocks are never zero bytes long so that the master pointer of an empty handle is valid.
char* RawAlloc(Size size, bool clear) {
  size_t n = size > 0 ? size_t(size) : 1;
  return static_cast<char*>(clear ? std::calloc(1, n) : std::malloc(n));
}

// The checks every new block passes first; false with MemError set when it must fail.
bool MayAllocate(Size size) {
  if (size < 0) {
    gMemErr = memWZErr;
    return false;
  }
  if (AllocationFails()) {
    gMemErr = memFullErr;
    return false;
  }
  return true;
}

}  // namespace

static Handle NewHandleImpl(Size size, bool clear) {
  if (!MayAllocate(size)) return nullptr;
  auto* b = static_cast<MasterBlock*>(std::malloc(sizeof(MasterBlock)));
  char* data = b ? RawAlloc(size, clear) : nullptr;
  if (!data) {
    std::free(b);
    gMemErr = memFullErr;
    return nullptr;
  }
  *b = MasterBlock{data, size, 0, kHandleMagic};
  ++gLive;
  gMemErr = noErr;
  return &b->ptr;
}

Handle NewHandle(Size size) { return NewHandleImpl(size, false); }
Handle NewHandleClear(Size size) { return NewHandleImpl(size, true); }

void DisposeHandle(Handle h) {
  MasterBlock* b = Block(h);
  if (!b) {
    gMemErr = h ? nilHandleErr : noErr;
    return;
  }
  std::free(b->ptr);
  b->magic = 0;
  std::free(b);
  --gLive;
  gMemErr = noErr;
}

Size GetHandleSize(Handle h) {
  MasterBlock* b = Block(h);
  if (!b) {
    gMemErr = nilHandleErr;
    return 0;
  }
  gMemErr = noErr;
  return b->size;
}

void SetHandleSize(Handle h, Size newSize) {
  MasterBlock* b = Block(h);
  if (!b) {
    gMemErr = nilHandleErr;
    return;
  }
  if (newSize < 0) {
    gMemErr = memWZErr;
    return;
  }
  if (newSize > b->size && AllocationFails()) {
    gMemErr = memFullErr;
    return;
  }
  if ((b->state & kHandleLocked) && newSize > b->size) {
    // A locked block cannot move; growing it in place is all the heap could do.
    gMemErr = memFullErr;
    return;
  }
  char* data = static_cast<char*>(std::realloc(b->ptr, newSize > 0 ? size_t(newSize) : 1));
  if (!data) {
    gMemErr = memFullErr;
    return;
  }
  b->ptr = data;
  b->size = newSize;
  gMemErr = noErr;
}

OSErr HandToHand(Handle* h) {
  if (!h || !Block(*h)) return gMemErr = nilHandleErr;
  Size n = GetHandleSize(*h);
  Handle copy = NewHandle(n);
  if (!copy) return gMemErr;
  if (n) std::memcpy(*copy, **h, size_t(n));
  *h = copy;
  return gMemErr = noErr;
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
  if (!dst) return gMemErr = paramErr;
  Handle h = NewHandle(size);
  if (!h) {
    *dst = nullptr;
    return gMemErr;
  }
  if (size) std::memcpy(*h, src, size_t(size));
  *dst = h;
  return gMemErr = noErr;
}

OSErr PtrAndHand(const void* src, Handle h, Size size) {
  Size old = GetHandleSize(h);
  if (gMemErr) return gMemErr;
  SetHandleSize(h, old + size);
  if (gMemErr) return gMemErr;
  if (size) std::memcpy(*h + old, src, size_t(size));
  return gMemErr = noErr;
}

void HLock(Handle h) {
  if (MasterBlock* b = Block(h)) b->state |= kHandleLocked;
}
static Ptr NewPtrImpl(Size size, bool clear) {
  if (!MayAllocate(size)) return nullptr;
  auto* hdr = static_cast<PtrHeader*>(clear ? std::calloc(1, sizeof(PtrHeader) + size_t(size))
                                            : std::malloc(sizeof(PtrHeader) + size_t(size)));
  if (!hdr) {
    gMemErr = memFullErr;
    return nullptr;
  }
  *hdr = PtrHeader{size, kPtrMagic};
  ++gLive;
  gMemErr = noErr;
  return reinterpret_cast<Ptr>(hdr + 1);
}

Ptr NewPtr(Size size) { return NewPtrImpl(size, false); }
Ptr NewPtrClear(Size size) { return NewPtrImpl(size, true); }

void DisposePtr(Ptr p) {
  PtrHeader* hdr = Header(p);
  if (!hdr) {
    gMemErr = p ? paramErr : noErr;
    return;
  }
  hdr->magic = 0;
  std::free(hdr);
  --gLive;
  gMemErr = noErr;
}

Size GetPtrSize(Ptr p) {
  PtrHeader* hdr = Header(p);
  return hdr ? hdr->size : 0;
}

void BlockMove(const void* src, void* dst, Size n) {
  if (n > 0) std::memmove(dst, src, size_t(n));
}
void BlockMoveData(const void* src, void* dst, Size n) { BlockMove(src, dst, n); }

OSErr MemError() { return gMemErr; }

void OzMemFailAfter(long successes) { gFailAfter = successes < 0 ? -1 : successes; }
void OzMemResetFailure() { gFailAfter = -1; }
long OzMemLiveBlocks() { return gLive; }
