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

// stb_image takes an int for the length.
bool Readable(const void* bytes, size_t size) { return bytes && size > 0 && size <= size_t(INT32_MAX); }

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
