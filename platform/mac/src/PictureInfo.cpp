#include "mac/OzPictureInfo.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// stb_image takes an int for the length; a JPEG's tables are checked before it sees them.
bool Readable(const void* bytes, size_t size) {
  if (!bytes || size == 0 || size > size_t(INT32_MAX)) return false;
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  return !(size >= 2 && b[0] == 0xFF && b[1] == 0xD8) || OzJPEGTablesSound(bytes, size);
}

}  // namespace

bool OzPictureSize(const void* bytes, size_t size, int32_t* width, int32_t* height) {
  if (!Readable(bytes, size)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(static_cast<const stbi_uc*>(bytes), int(size), &w, &h, &comp) || w <= 0 || h <= 0)
    return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool OzPictureDecodes(const void* bytes, size_t size, int32_t width, int32_t height) {
  if (!Readable(bytes, size)) return false;
  int w = 0, h = 0, comp = 0;
  stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), int(size), &w, &h, &comp, 1);
  const bool whole = pixels && w == width && h == height;
  stbi_image_free(pixels);
  return whole;
}

// The Huffman tables of a JPEG file, checked before the decoder sees them: a table that
// claims more than 256 codes, or more than its segment holds, is damage the decoder would
// write past its tables for.
bool OzJPEGTablesSound(const void* bytes, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  size_t pos = 2;  // after SOI
  while (pos + 4 <= n) {
    if (b[pos] != 0xFF) return false;
    uint8_t m = b[pos + 1];
    if (m == 0xFF) {
      pos++;
      continue;
    }
    if (m == 0xD9) return true;  // the end of the image
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
      pos += 2;
      continue;
    }
    size_t len = size_t(b[pos + 2]) << 8 | b[pos + 3];
    if (len < 2 || pos + 2 + len > n) return m != 0xC4;  // a cut-short file fails in the decoder
    if (m == 0xC4) {
      size_t at = pos + 4, end = pos + 2 + len;
      while (at < end) {
        if (at + 17 > end || (b[at] & 0x0F) > 3 || (b[at] >> 4) > 1) return false;
        size_t codes = 0;
        for (int i = 1; i <= 16; i++) codes += b[at + size_t(i)];
        if (codes > 256 || at + 17 + codes > end) return false;
        at += 17 + codes;
      }
    }
    pos += 2 + len;
    if (m == 0xDA) {
      // The scan's data runs to the next marker that is no stuffed byte or restart.
      while (pos + 1 < n && !(b[pos] == 0xFF && b[pos + 1] != 0 && !(b[pos + 1] >= 0xD0 && b[pos + 1] <= 0xD7)))
        pos++;
    }
  }
  return true;
}
