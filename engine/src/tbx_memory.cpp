// Records of the engine in Memory Manager blocks.
#include <cstring>

#include "engine_internal.h"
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
