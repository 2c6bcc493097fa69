/*
 * Converts text between the host's UTF-16 units and ASCII, Windows Latin, Mac Roman, UTF-8, UTF-16
 * and UTF-32 bytes, and shortens text into Pascal strings. Two byte maps serve both directions:
 * indexed by byte when reading, searched by character when writing. The two main converters take
 * the room through `capacity` and give back the amount written there. They return 1 when the
 * conversion ran to its end and 0 when it stopped early or was refused. Wide characters pass
 * through the same two converters as UTF-32.
 */
#include "xtension/ozcvt.h"

#include <cstring>
#include <climits>
#include <vector>

#include "mac/ByteOrder.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {

// Holds the upper half of a byte set only, indexed by the byte minus 0x80. Bytes below that are
// plain ASCII and need no entry.
struct ByteTable {
  UniChar v[128];
};

// The maps are filled during static initialisation, so another file's static initialiser must not
// rely on them.
ByteTable MakeTable(UniChar (*toUnicode)(UInt8)) {
  ByteTable t{};
  for (int i = 0; i < 128; ++i) t.v[i] = toUnicode(UInt8(0x80 + i));
  return t;
}

// The Text Encoding Converter's exact tables, seen as the XTension's byte maps.
const ByteTable kMacMap = MakeTable(OzMacRomanToUnicode);
const ByteTable kWinMap = MakeTable(OzWinLatin1ToUnicode);

// Gives the byte for a character, or -1 when the set has none. In Mac Roman, U+00E9 is found at
// index 14 and gives 142, which is 0x8E.
SInt16 FromTable(const UniChar* table, SInt32 c) {
  if (c < 0) return -1;
  if (c < 128) return SInt16(c);
  // The search runs downwards, so a character listed twice gets its highest byte.
  for (int i = 127; i >= 0; --i)
    if (table[i] == c) return SInt16(128 + i);
  return -1;
}

// Next character of a UTF-16 run, a surrogate pair joined.
SInt32 NextChar(const xchar* s, SInt32 length, SInt32* i) {
  // The caller must ensure *i < length. The units D83D DE00 give 0x1F600 and move the index by
  // two, while a surrogate without its partner comes back as it is.
  SInt32 c = s[(*i)++];
  if (OzUniIsHighSurrogate(UInt32(c)) && *i < length && OzUniIsLowSurrogate(s[*i]))
    c = SInt32(OzUniJoinSurrogates(xchar(c), s[(*i)++]));
  return c;
}

UInt32 Read32(const UInt8* p, bool big) { return big ? OzGetBE32(p) : OzGetLE<UInt32>(p); }

void Write32(UInt8* p, UInt32 v, bool big) {
  if (big) OzPutBE32(p, v);
  else OzPutLE<UInt32>(p, v);
}

}  // namespace

const UniChar* const ozlib_ufrommmap = kMacMap.v;
const UniChar* const ozlib_ufromwmap = kWinMap.v;

SInt16 ozlib_cvtx2ascii(SInt32 c) { return c >= 0 && c < 128 ? SInt16(c) : -1; }
SInt16 ozlib_cvtx2mac(SInt32 c) { return FromTable(ozlib_ufrommmap, c); }
SInt16 ozlib_cvtx2win(SInt32 c) { return FromTable(ozlib_ufromwmap, c); }

// Returns the bytes written, 0 when the whole sequence does not fit, or -1 for a negative
// character. Nothing is written in the last two cases, so a sequence is never cut in half.
SInt32 ozlib_cvtx2utf8(SInt32 c, UInt8* out, SInt32 room) {
  if (c < 0) return -1;
  if (c > 0x10FFFF) c = '?';
  SInt32 n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (n > room) return 0;
  if (n == 1) {
    out[0] = UInt8(c);
    return 1;
  }
  static const UInt8 kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Fills from the last byte back, six bits at a time, leaving the lead byte's bits in c. U+20AC
  // gives AC, then 82, and the remaining 2 makes the lead E2.
  for (SInt32 k = n - 1; k > 0; --k, c >>= 6) out[k] = UInt8(0x80 | (c & 0x3F));
  out[0] = UInt8(kLead[n] | c);
  return n;
}

SInt32 ozlib_cvtutf82x(const UInt8* b, SInt32 count, SInt32* used) {
  if (used) *used = 0;
  if (!b || count <= 0) return -1;
  // The one strict decoder, with no rule of this layer's own: what the writers write
  // (U+FFFE and U+FFFF included) reads back.
  int32_t width = 0;
  // No UTF-8 sequence is longer than four bytes, so the decoder needs to see no more.
  const int32_t c = OzUTF8Decode(b, count < 4 ? count : 4, &width);
  if (c < 0) return -1;
  if (used) *used = width;
  return c;
}

SInt16 ozlib_cvtu2xchars(const UInt8* bytes, SInt32 count, SInt32 encoding, xchar* out, SInt32* capacity) {
  SInt32 room = capacity ? *capacity : 0;
  if (capacity) *capacity = 0;
  if (encoding < kOzEncASCII || encoding > kOzEncUTF32BE || !capacity) return 0;
  if (count <= 0) return 1;
  // Output may overlap the input (conversions in place): read from a copy then.
  std::vector<UInt8> copy;
  const UInt8* outStart = reinterpret_cast<const UInt8*>(out);
  // `room` counts two-byte units, hence the doubling. Without the copy, widening in place would
  // overwrite bytes not yet read: the first unit already covers the second byte.
  if (outStart < bytes + count && bytes < outStart + 2 * room) {
    copy.assign(bytes, bytes + count);
    bytes = copy.data();
  }
  SInt32 w = 0;
  SInt16 fits = 1;
  switch (encoding) {
    case kOzEncASCII:
    case kOzEncWinLatin:
    case kOzEncMacRoman: {
      // Input marked as ASCII has its high bytes read through the Windows Latin map.
      const UniChar* table = encoding == kOzEncMacRoman ? ozlib_ufrommmap : ozlib_ufromwmap;
      if (count > room) count = room, fits = 0;
      for (; w < count; ++w) {
        UInt8 b = bytes[w];
        UniChar u = b < 0x80 ? b : table[b - 0x80];
        // A zero entry in the map means the byte has no character, so it becomes '?'. Only a zero
        // byte gives a zero unit.
        out[w] = u ? u : (b ? '?' : 0);
      }
      break;
    }
    case kOzEncUTF8:
      for (SInt32 r = 0; r < count;) {
        SInt32 used;
        SInt32 c = ozlib_cvtutf82x(bytes + r, count - r, &used);
        // A malformed sequence stops the conversion just as a lack of room does, and the units
        // before it are kept. Characters from 0x10000 up need two units.
        if (c < 0 || w + (c >= 0x10000 ? 2 : 1) > room) {
          fits = 0;
          break;
        }
        w += xcsputc(out + w, c);
        r += used;
      }
      break;
    case kOzEncUTF16LE:
    case kOzEncUTF16BE: {
      bool big = encoding == kOzEncUTF16BE;
      // An odd last byte is ignored and does not count as a failure.
      SInt32 units = count / 2;
      if (units > room) units = room, fits = 0;
      for (; w < units; ++w) {
        const UInt8* p = bytes + 2 * w;
        out[w] = big ? xchar((p[0] << 8) | p[1]) : xchar((p[1] << 8) | p[0]);
      }
      break;
    }
    default: {
      bool big = encoding == kOzEncUTF32BE;
      // One to three bytes left over at the end are ignored in the same way.
      for (SInt32 r = 0; r + 4 <= count; r += 4) {
        UInt32 c = Read32(bytes + r, big);
        if (!OzUniIsScalar(c)) c = '?';
        if (w + (c >= 0x10000 ? 2 : 1) > room) {
          fits = 0;
          break;
        }
        w += xcsputc(out + w, SInt32(c));
      }
      break;
    }
  }
  *capacity = w;
  return fits;
}

// No copy is made for overlapping buffers here, so `out` must be kept apart from `s`. Room and
// result are counted in bytes for every encoding.
SInt16 ozlib_cvtx2uchars(const xchar* s, SInt32 length, UInt8* out, SInt32* capacity, SInt32 encoding) {
  SInt32 room = capacity ? *capacity : 0;
  if (capacity) *capacity = 0;
  if (encoding < kOzEncASCII || encoding > kOzEncUTF32BE || !capacity) return 0;
  if (room < 0) return 0;  // no room at all: nothing is written
  if (length <= 0) return 1;
  SInt32 w = 0;
  SInt16 fits = 1;
  switch (encoding) {
    case kOzEncASCII:
    case kOzEncWinLatin:
    case kOzEncMacRoman:
      for (SInt32 i = 0; i < length;) {
        if (w == room) {
          fits = 0;
          break;
        }
        SInt32 c = NextChar(s, length, &i);
        SInt16 b = encoding == kOzEncASCII ? ozlib_cvtx2ascii(c)
                   : encoding == kOzEncWinLatin ? ozlib_cvtx2win(c)
                                                : ozlib_cvtx2mac(c);
        // A surrogate pair was joined first, so it costs one '?' and not two.
        out[w++] = UInt8(b < 0 ? '?' : b);
      }
      break;
    case kOzEncUTF8:
      for (SInt32 i = 0; i < length;) {
        SInt32 n = ozlib_cvtx2utf8(NextChar(s, length, &i), out + w, room - w);
        if (n <= 0) {
          fits = 0;
          break;
        }
        w += n;
      }
      break;
    case kOzEncUTF16LE:
    case kOzEncUTF16BE: {
      bool big = encoding == kOzEncUTF16BE;
      // Rounding down to whole units lets the test w == room hit exactly: with a room of 5,
      // writing stops at 4.
      room &= ~1;
      // Units are copied without joining pairs, so a lone surrogate survives, and a short buffer
      // can end between the halves of a pair.
      for (SInt32 i = 0; i < length; ++i, w += 2) {
        if (w == room) {
          fits = 0;
          break;
        }
        out[w + (big ? 0 : 1)] = UInt8(s[i] >> 8);
        out[w + (big ? 1 : 0)] = UInt8(s[i]);
      }
      break;
    }
    default: {
      bool big = encoding == kOzEncUTF32BE;
      room &= ~3;
      for (SInt32 i = 0; i < length; w += 4) {
        if (w == room) {
          fits = 0;
          break;
        }
        SInt32 c = NextChar(s, length, &i);
        Write32(out + w, UInt32(c >= 0x110000 ? '?' : c), big);
      }
      break;
    }
  }
  *capacity = w;
  return fits;
}

// Wide characters are UTF-32 in encoding 7's byte order, as the host's wide strings.
SInt16 ozlib_cvtx2wchars(const xchar* s, SInt32 length, UInt32* out, SInt32* count) {
  if (!count) return 0;
  // The upper bound keeps the multiplication by four below from overflowing.
  if (*count < 0 || *count > INT32_MAX / 4) {
    *count = 0;
    return 0;
  }
  SInt32 bytes = *count * 4;
  SInt16 fits = ozlib_cvtx2uchars(s, length, reinterpret_cast<UInt8*>(out), &bytes, kOzEncUTF32LE);
  *count = bytes / 4;
  return fits;
}

SInt16 ozlib_cvtw2xchars(const UInt32* wide, SInt32 count, xchar* out, SInt32* capacity) {
  return ozlib_cvtu2xchars(reinterpret_cast<const UInt8*>(wide), count * 4, kOzEncUTF32LE, out, capacity);
}

// The capacity counts the length byte and is held to 256, the most a Pascal string can use.
// Converting first makes one byte per character, so the cut never falls inside one.
void ozlib_abbrevxstr(StringPtr out, SInt32 capacity, const xchar* s, SInt32 length) {
  if (!out || capacity <= 0) return;
  if (capacity > 256) capacity = 256;
  std::vector<UInt8> bytes;  // one Mac Roman byte per character
  for (SInt32 i = 0; i < length;) {
    SInt16 b = ozlib_cvtx2mac(NextChar(s, length, &i));
    bytes.push_back(UInt8(b < 0 ? '?' : b));
  }
  SInt32 limit = capacity - 1, n = SInt32(bytes.size());
  // A capacity of 32 gives a limit of 31, a head of 13 and a tail of 31 - 13 - 5 = 13. At the
  // smallest accepted capacity, 6, both are zero and only the marker remains.
  SInt32 head = limit / 2 - 2;
  if (n <= limit || capacity < 6) {
    // Too small for "[...]" and an end: cut.
    out[0] = UInt8(n < limit ? n : limit);
    if (out[0]) std::memcpy(out + 1, bytes.data(), out[0]);
    return;
  }
  static const char kEllipsis[] = "[...]";
  SInt32 tail = limit - head - 5;
  std::memcpy(out + 1, bytes.data(), size_t(head));
  std::memcpy(out + 1 + head, kEllipsis, 5);
  std::memcpy(out + 1 + head + 5, bytes.data() + n - tail, size_t(tail));
  out[0] = UInt8(limit);
}
