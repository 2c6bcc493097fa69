// The picture decoder reads whatever file a box or frame names: any bytes must give a size
// above zero or none, and a decode that agrees with that size, never a read beyond them.
#include <cstdint>
#include <cstdlib>

#include "FuzzMaxLen.h"
#include "mac/OzPictureInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t w = 0, h = 0;
  if (!OzPictureSize(data, size, &w, &h)) {
    // No size, no picture: a decode of any size must fail too.
    if (OzPictureDecodes(data, size, 1, 1)) std::abort();
    return 0;
  }
  if (w <= 0 || h <= 0) std::abort();
  // A header may promise any size; decoding one of millions of pixels is slow, not wrong.
  if (int64_t(w) * h <= (1 << 20)) {
    (void)OzPictureDecodes(data, size, w, h);
    if (OzPictureDecodes(data, size, w + 1, h)) std::abort();
  }
  return 0;
}

OZ_FUZZ_MAX_LEN(65536)  // past the seeds: whole small pictures and their chunks
