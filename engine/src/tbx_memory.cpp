// Records of the engine in Memory Manager blocks.
#include <cstring>

#include "engine_internal.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

namespace {

// The handle sits in front of the record, in a slot that keeps the record 16-byte aligned.
constexpr Size kSlot = 16;
static_assert(sizeof(Handle) <= static_cast<size_t>(kSlot));

}  // namespace

void* tbx_newrecord(Size size) {
  Handle h = NewHandleClear(size + kSlot);
  if (!h) return nullptr;
  HLock(h);
  std::memcpy(*h, &h, sizeof h);
  return *h + kSlot;
}

void tbx_disposerecord(void* record) {
  if (!record) return;
  Handle h;
  std::memcpy(&h, static_cast<char*>(record) - kSlot, sizeof h);
  DisposeHandle(h);
}

int32_t tbx_poolappend(Handle pool, int32_t* used, int32_t* capacity, const void* bytes, int32_t n) {
  int32_t need = *used + n;
  if (need > *capacity) {
    int32_t cap = *capacity > 0 ? *capacity : 1024;
    while (cap < need) cap *= 2;
    SetHandleSize(pool, cap);
    if (MemError() != noErr) return -1;
    *capacity = cap;
  }
  if (n > 0) std::memcpy(*pool + *used, bytes, static_cast<size_t>(n));
  int32_t offset = *used;
  *used = need;
  return offset;
}
