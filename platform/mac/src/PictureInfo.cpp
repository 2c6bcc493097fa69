#include "mac/OzPictureInfo.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "mac/ByteOrder.h"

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
#define STBI_NO_JPEG  // JPEG files are libjpeg's: it checks damaged tables and data itself
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Where a JPEG file's start-of-image marker ends, or 0 for another file: the decoder takes
// fill bytes (0xFF) before the marker as it does before any other.
size_t JPEGStart(const uint8_t* b, size_t size) {
  if (size < 2 || b[0] != 0xFF) return 0;
  size_t at = 1;
  while (at < size && b[at] == 0xFF) at++;
  return at < size && b[at] == 0xD8 ? at + 1 : 0;
}

// A PNG file's chunks are length (4 bytes), type (4), data and check (4). The decoder makes
// room for a chunk's data from its length before it reads the data, so a length past the
// file's end has it allocate up to 4 GB for a file of a few bytes; and an empty image-data
// chunk before any data has it copy nothing into a buffer it has not made (undefined
// behaviour). So a cut-short file is not decoded (it cannot decode whole), and the decoder is
// given the file without its empty data chunks, which carry nothing.
struct PNGChunks {
  bool png = false, cutShort = false, emptyData = false;  // cut short: no end chunk among the whole chunks
  PNGChunks(const uint8_t* b, size_t size) : b(b), size(size) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    png = size >= 8 && std::memcmp(b, kSignature, 8) == 0;
    if (!png) return;
    bool ended = false;
    Walk([&](size_t at, size_t) {
      emptyData = emptyData || EmptyData(at);
      ended = std::memcmp(b + at + 4, "IEND", 4) == 0;
    });
    cutShort = !ended;
  }
  std::string WithoutEmptyData() const {
    std::string kept(reinterpret_cast<const char*>(b), 8);
    const size_t rest = Walk([&](size_t at, size_t end) {
      if (!EmptyData(at)) kept.append(reinterpret_cast<const char*>(b + at), end - at);
    });
    kept.append(reinterpret_cast<const char*>(b + rest), size - rest);  // a cut-short chunk stays as it was
    return kept;
  }

 private:
  const uint8_t* b;
  size_t size;
  bool EmptyData(size_t at) const { return OzGetBE32(b + at) == 0 && std::memcmp(b + at + 4, "IDAT", 4) == 0; }
  // f(start, end) for each whole chunk up to the end chunk; where they end (what follows the
  // end chunk is no chunk, whatever it holds).
  template <class F>
  size_t Walk(F f) const {
    size_t at = 8;
    while (at + 12 <= size && OzGetBE32(b + at) <= size - at - 12) {
      const size_t end = at + 12 + size_t(OzGetBE32(b + at));
      f(at, end);
      if (std::memcmp(b + at + 4, "IEND", 4) == 0) return end;
      at = end;
    }
    return at;
  }
};

// A binary PNM file's header (P5 grey or P6 colour, then width, height and largest value,
// apart by white space and # comments, one white space character before the samples), read
// as the decoder reads it, which it cannot be trusted with in three ways: it adds a number's
// digits up in an int without a bound (a number longer than an int overflows it, undefined
// behaviour); it makes room for every sample the header promises before it reads any (up to
// 2 GB for a file of a few bytes); and it turns the two-byte samples of a colour file
// (largest value past 255) into fewer components as if they were one byte each, writing past
// its buffer. So such numbers are no picture, a file that does not hold its samples is not
// decoded, and a colour file is decoded into its own components.
struct PNMHeader {
  bool pnm = false, colour = false, fits = true;
  int64_t width = 0, height = 0, largest = 0;
  size_t samplesAt = 0;  // where the samples start
  PNMHeader(const uint8_t* b, size_t n) {
    pnm = n >= 2 && b[0] == 'P' && (b[1] == '5' || b[1] == '6');
    if (!pnm) return;
    colour = b[1] == '6';
    auto space = [](uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    size_t at = 2;
    for (int64_t* number : {&width, &height, &largest}) {
      for (;;) {
        while (at < n && space(b[at])) ++at;
        if (at >= n || b[at] != '#') break;
        while (at < n && b[at] != '\n' && b[at] != '\r') ++at;
      }
      for (; at < n && b[at] >= '0' && b[at] <= '9'; ++at)
        if ((*number = *number * 10 + (b[at] - '0')) > INT32_MAX) {
          fits = false;
          return;
        }
    }
    samplesAt = at + 1;
  }
  // Whether the file holds every sample the header promises.
  bool Whole(size_t n) const {
    if (samplesAt > n) return false;
    if (width == 0 || height == 0) return true;  // no samples (the decoder refuses the size)
    const uint64_t row = uint64_t(height) * (colour ? 3 : 1) * (largest > 255 ? 2 : 1);
    return uint64_t(width) <= (n - samplesAt) / row;
  }
};

// The tables from the end of the start-of-image marker.
bool TablesSoundFrom(const uint8_t* b, size_t n, size_t pos);

// A JPEG file read by libjpeg: its size, and with `decode` its pixels, every line of them.
// Any error or warning (a damaged table, data cut short, which libjpeg would fill in) is a
// file that does not read whole.
bool ReadJPEG(const uint8_t* b, size_t n, bool decode, int32_t* width, int32_t* height) {
  struct Errors {
    jpeg_error_mgr mgr;
    std::jmp_buf failed;
    bool warned = false;
  } errors;
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->failed, 1); };
  errors.mgr.emit_message = [](j_common_ptr c, int level) {
    if (level < 0) reinterpret_cast<Errors*>(c->err)->warned = true;
  };
  errors.mgr.output_message = [](j_common_ptr) {};
  // Nothing with a destructor lives in this frame past here: libjpeg's errors come back by longjmp.
  if (setjmp(errors.failed)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = 256L << 20;  // a header may promise any size: past this it fails
  jpeg_mem_src(&info, b, static_cast<unsigned long>(n));
  bool whole = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 && info.image_height > 0;
  if (whole) {
    *width = int32_t(info.image_width);
    *height = int32_t(info.image_height);
  }
  if (whole && decode) {
    info.out_color_space = info.jpeg_color_space == JCS_YCbCr ? JCS_GRAYSCALE : info.out_color_space;
    whole = jpeg_start_decompress(&info);
    JSAMPARRAY line = whole ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                         info.output_width * info.output_components, 1)
                            : nullptr;
    while (whole && info.output_scanline < info.output_height) whole = jpeg_read_scanlines(&info, line, 1) == 1;
    whole = whole && jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return whole && !errors.warned;
}

// The bytes stb_image is given: none when it cannot take them (it takes an int for the length,
// a PNG or PNM file cut short is not decoded, and a PNM header's numbers must fit an int), a copy
// when a PNG file must lose its empty data chunks, else the caller's; and whether they are a
// PNM colour file (see PNMHeader). JPEG files do not come here.
struct Readable {
  const stbi_uc* bytes = nullptr;
  int size = 0;
  bool pnmColour = false;
  std::string copy;
  Readable(const void* p, size_t n, bool decoding) {
    if (!p || n == 0 || n > size_t(INT32_MAX)) return;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const PNMHeader pnm(b, n);
    if (pnm.pnm && (!pnm.fits || (decoding && !pnm.Whole(n)))) return;
    pnmColour = pnm.colour;
    if (const PNGChunks png(b, n); png.png) {
      if (decoding && png.cutShort) return;
      if (png.emptyData) copy = png.WithoutEmptyData();
    }
    bytes = copy.empty() ? b : reinterpret_cast<const stbi_uc*>(copy.data());
    size = copy.empty() ? int(n) : int(copy.size());
  }
};

// The bytes handed to the decoder as it asks for them, so that a read past their end is
// known: from memory it takes zeros there without a word, and its TGA, BMP, GIF, PSD, HDR and
// PIC readers give a picture cut short as whole. It fills its buffer (128 bytes) a refill at
// a time, which may find fewer at the end; a refill that finds none, or another read that
// finds fewer than it asks for, is a read past the end.
struct Feed {
  static constexpr int kRefill = int(sizeof(stbi__context::buffer_start));
  const stbi_uc* bytes;
  size_t size, at = 0;
  bool pastEnd = false;
  static int Read(void* user, char* data, int n) {
    Feed& f = *static_cast<Feed*>(user);
    const size_t left = f.size - f.at, k = std::min(left, size_t(n < 0 ? 0 : n));
    if (left == 0 || (n != kRefill && size_t(n) > left)) f.pastEnd = true;
    std::memcpy(data, f.bytes + f.at, k);
    f.at += k;
    return int(k);
  }
  static void Skip(void* user, int n) {
    Feed& f = *static_cast<Feed*>(user);
    f.at += std::min(f.size - f.at, size_t(n < 0 ? 0 : n));
  }
  static int End(void* user) {
    const Feed& f = *static_cast<const Feed*>(user);
    return f.at >= f.size;
  }
};

}  // namespace

bool OzPictureSize(const void* bytes, size_t size, int32_t* width, int32_t* height) {
  if (bytes && JPEGStart(static_cast<const uint8_t*>(bytes), size)) {
    int32_t w = 0, h = 0;
    if (!ReadJPEG(static_cast<const uint8_t*>(bytes), size, false, &w, &h)) return false;
    if (width) *width = w;
    if (height) *height = h;
    return true;
  }
  const Readable in(bytes, size, false);
  if (!in.bytes) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(in.bytes, in.size, &w, &h, &comp) || w <= 0 || h <= 0) return false;
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

bool OzPictureDecodes(const void* bytes, size_t size, int32_t width, int32_t height) {
  if (bytes && JPEGStart(static_cast<const uint8_t*>(bytes), size)) {
    int32_t w = 0, h = 0;
    return ReadJPEG(static_cast<const uint8_t*>(bytes), size, true, &w, &h) && w == width && h == height;
  }
  const Readable in(bytes, size, true);
  if (!in.bytes) return false;
  int w = 0, h = 0, comp = 0;
  // One grey component each, but a PNM colour file's own three (see PNMHeader).
  const int components = in.pnmColour ? 0 : 1;
  Feed feed{in.bytes, size_t(in.size)};
  const stbi_io_callbacks io{Feed::Read, Feed::Skip, Feed::End};
  stbi_uc* pixels = stbi_load_from_callbacks(&io, &feed, &w, &h, &comp, components);
  const bool whole = pixels && !feed.pastEnd && w == width && h == height;
  stbi_image_free(pixels);
  return whole;
}

// The Huffman tables of a JPEG file, checked before the decoder sees them: a table that
// claims more than 256 codes, or more than its segment holds, is damage the decoder would
// write past its tables for.
bool OzJPEGTablesSound(const void* bytes, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  const size_t start = b ? JPEGStart(b, n) : 0;
  return start == 0 || TablesSoundFrom(b, n, start);
}

namespace {

bool TablesSoundFrom(const uint8_t* b, size_t n, size_t pos) {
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

}  // namespace
