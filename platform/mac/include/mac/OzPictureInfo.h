// Picture files' pixels, read by the one picture decoder of the process, built into this
// library once: JPEG files through libjpeg, the others through stb_image. It gives the size a
// picture's bytes give, and whether they decode whole. It reads PNG, JPEG, GIF, BMP, PSD, TGA,
// HDR, PIC and PNM; a caller that takes fewer formats checks the bytes' signature first. The
// bytes are never trusted: a header that promises more than the file holds fails to decode.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

// The width and height the bytes' header gives; false when they are no picture it reads or
// give no size above zero.
bool OzPictureSize(const void* bytes, size_t size, int32_t* width, int32_t* height);
// True when the bytes decode whole to a picture of exactly width by height.
bool OzPictureDecodes(const void* bytes, size_t size, int32_t width, int32_t height);
// False when a JPEG file's Huffman tables claim more codes than a table holds or than their
// segment gives (the decoder would read past its tables); both calls above refuse such files.
bool OzJPEGTablesSound(const void* bytes, size_t size);

OZ_MAC_API_END
