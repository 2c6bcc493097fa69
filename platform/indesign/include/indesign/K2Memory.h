// The host's array allocator. Host-layer buffers (the UTF-16 string's text among them) are
// allocated and freed here, not with the Mac OS Memory Manager. It returns null instead of
// throwing, and tests can make it fail on demand.
#pragma once
#include "indesign/K2Export.h"
#include <cstddef>
#include <cstdint>

K2_API void* K2AllocateArray(size_t bytes);  // null when memory runs out
K2_API void K2FreeArray(void* p);            // null is ignored

// Substitute controls: OzHostAllocFailAfter(n) lets n more allocations succeed and fails
// the following ones until OzHostAllocResetFailure().
K2_API void OzHostAllocFailAfter(int32_t successes);
K2_API void OzHostAllocResetFailure();
K2_API int32_t OzHostAllocLiveBlocks();  // arrays not yet freed
