// The text encodings of the host layers' text streams, data snapshots and descriptors.
// Values are stored in settings and passed between layers as 32-bit words: every value
// not listed reads and writes as 7-bit text.
#pragma once
#include <cstdint>

enum OzTextEncoding : int32_t {
  kOzTextEncoding7Bit = 0,      // below 128 as is, everything else "?"
  kOzTextEncodingWinLatin1 = 2,  // Windows Latin-1, 8-bit
  kOzTextEncodingMacRoman = 3,   // Mac Roman, 8-bit
  kOzTextEncodingUTF8 = 4,
  kOzTextEncodingUTF16LE = 5,
  kOzTextEncodingUTF16BE = 6,
  kOzTextEncodingUTF32LE = 7,
  kOzTextEncodingUTF32BE = 8,
};

// UTF-16 and UTF-32 in the machine's byte order: what memory and string agents over units
// and wide characters hold.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr OzTextEncoding kOzTextEncodingUTF16Native = kOzTextEncodingUTF16BE;
constexpr OzTextEncoding kOzTextEncodingUTF32Native = kOzTextEncodingUTF32BE;
#else
constexpr OzTextEncoding kOzTextEncodingUTF16Native = kOzTextEncodingUTF16LE;
constexpr OzTextEncoding kOzTextEncodingUTF32Native = kOzTextEncodingUTF32LE;
#endif
