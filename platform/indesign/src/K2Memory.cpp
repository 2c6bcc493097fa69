/*
 * Allocates and frees raw arrays while counting the live blocks, and can be set to return null
 * after a given number of successes, so that out-of-memory paths can be reached on demand.
 */
#include "indesign/K2Memory.h"

#include <cstdlib>

namespace {
int32_t gFailAfter = -1;  // -1: never fail
int32_t gLive = 0;
}  // namespace

void* K2AllocateArray(size_t bytes) {
  if (gFailAfter == 0) return nullptr;
  if (gFailAfter > 0) --gFailAfter;
  // malloc(0) may return null, which would look like a failure.
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) ++gLive;
  return p;
}

void K2FreeArray(void* p) {
  if (!p) return;
  --gLive;
  std::free(p);
}

void OzHostAllocFailAfter(int32_t successes) { gFailAfter = successes < 0 ? -1 : successes; }
void OzHostAllocResetFailure() { gFailAfter = -1; }
int32_t OzHostAllocLiveBlocks() { return gLive; }
