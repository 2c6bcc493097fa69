// Memory for large buffers that the system is asked to back with large pages (2 MB each):
// a buffer or cache walked through between system calls then costs a few address
// translations instead of one per 4 KB page (on machines where each call empties the
// translation buffer, those misses cost more than the walk) and one page fault in place of
// hundreds. Used by the index cache and the write-back's buffers.
#pragma once
#include <cstddef>

// A block of kLargeBlockBytes on its own 2 MB boundary, or null when none can be had.
constexpr size_t kLargeBlockBytes = size_t(2) << 20;
void* NewLargeBlock();
void DisposeLargeBlock(void* block);
