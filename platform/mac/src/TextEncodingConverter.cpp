/*
 * Converts text between two 8-bit character sets, Mac Roman and Windows Latin-1, and UTF-16. Two
 * tables hold the upper halves of the sets, and the single-character functions read them in both
 * directions. The converter object records a pair of encodings that TECCreateConverter has
 * accepted, and TECConvertText picks its direction from the target of that pair. It stops at the
 * first character without a counterpart, while the two lossy Mac Roman functions need no converter
 * and carry on to the end.
 */
#include "mac/TextEncodingConverter.h"

#include <cstring>

#include "mac/MacErrors.h"
#include "mac/UnicodeUtilities.h"

namespace {

// Indexed by the byte minus 0x80, so byte 0x80 reads entry 0, which is 0x00C4.
const UniChar kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3,
    0x00E5, 0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3,
    0x00A7, 0x2022, 0x00B6, 0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA,
    0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D,
    0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1, 0x00CB, 0x00C8, 0x00CD, 0x00CE,
    0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// 0x80..0x9F; 0 marks the five undefined bytes. 0xA0..0xFF are Latin-1 itself.
const UniChar kWinLatin1C1[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// How many of the next TECCreateConverter calls have to fail; each such failure lowers it by one.
int gFailCreations = 0;

struct Converter {
  TextEncoding from;
  TextEncoding to;
};

// The second test wants the format bits that CreateTextEncoding puts at 26 and up to be zero. The
// variant bits are ignored.
bool IsUnicode(TextEncoding e) { return (e & 0xFF00) == 0x0100 && (e >> 26) == 0; }
TextEncoding Base(TextEncoding e) { return e & 0xFFFF; }

bool ToUnicode(TextEncoding base, UInt8 b, UniChar* out) {
  UniChar u = base == kTextEncodingMacRoman ? OzMacRomanToUnicode(b) : OzWinLatin1ToUnicode(b);
  // Zero marks an undefined byte, such as 0x81 in Windows Latin-1, but byte 0 itself properly maps
  // to 0.
  if (u == 0 && b != 0) return false;
  *out = u;
  return true;
}

bool FromUnicode(TextEncoding base, UTF32Char c, UInt8* out) {
  return base == kTextEncodingMacRoman ? OzUnicodeToMacRoman(c, out) : OzUnicodeToWinLatin1(c, out);
}

}  // namespace

struct OpaqueTECObjectRef : Converter {};

UniChar OzMacRomanToUnicode(UInt8 b) { return b < 0x80 ? b : kMacRomanHigh[b - 0x80]; }

UniChar OzWinLatin1ToUnicode(UInt8 b) {
  if (b >= 0x80 && b < 0xA0) return kWinLatin1C1[b - 0x80];
  return b;
}

bool OzUnicodeToMacRoman(UTF32Char c, UInt8* out) {
  if (c < 0x80) {
    *out = UInt8(c);
    return true;
  }
  // No entry of the table is zero or below 0x80, so a match here cannot clash with the ASCII
  // branch above.
  for (int i = 0; i < 128; ++i) {
    if (kMacRomanHigh[i] == c) {
      *out = UInt8(0x80 + i);
      return true;
    }
  }
  return false;
}

// Returns the number of units written, which is 0 for a null pointer or a negative length or
// capacity.
int32_t OzMacRomanToUnicodeLossy(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) {
  if (!src || !dst) return 0;
  int32_t count = n < cap ? n : cap;
  for (int32_t i = 0; i < count; ++i) dst[i] = OzMacRomanToUnicode(src[i]);
  return count > 0 ? count : 0;
}

int32_t OzUnicodeToMacRomanLossy(const UniChar* src, int32_t n, UInt8* dst, int32_t cap, int32_t* unitsRead) {
  int32_t i = 0, written = 0;
  if (src && dst) {
    while (i < n && written < cap) {
      int32_t width;
      UTF32Char c = OzUniCharAt(src + i, n - i, &width);
      UInt8 b = 0;
      dst[written++] = OzUnicodeToMacRoman(c, &b) ? b : UInt8('?');
      // Advances by the units the character took, so a character of two units yields one byte and
      // *unitsRead can exceed the return value.
      i += width;
    }
  }
  if (unitsRead) *unitsRead = i;
  return written;
}

bool OzUnicodeToWinLatin1(UTF32Char c, UInt8* out) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *out = UInt8(c);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    // Code points 0x80 to 0x9F get here as well, but no entry equals one of them, so they are
    // refused.
    if (kWinLatin1C1[i] != 0 && kWinLatin1C1[i] == c) {
      *out = UInt8(0x80 + i);
      return true;
    }
  }
  return false;
}

TextEncoding CreateTextEncoding(TextEncoding base, UInt32 variant, UInt32 format) {
  // Base 0x0100 with variant 2 and format 1 gives 0x04020100.
  return (base & 0xFFFF) | ((variant & 0x3F) << 16) | ((format & 0x3F) << 26);
}

OSStatus TECCreateConverter(TECObjectRef* out, TextEncoding from, TextEncoding to) {
  if (!out) return paramErr;
  *out = nullptr;
  // Comes after the null check and after *out is cleared, so a forced failure looks to the caller
  // like a real one.
  if (gFailCreations > 0) {
    --gFailCreations;
    return kTECNoConversionPathErr;
  }
  auto table = [](TextEncoding e) {
    return Base(e) == kTextEncodingMacRoman || Base(e) == kTextEncodingWindowsLatin1;
  };
  // One side has to be an 8-bit set and the other UTF-16. Mac Roman straight to Windows Latin-1 is
  // refused.
  bool ok = (table(from) && IsUnicode(to)) || (IsUnicode(from) && table(to));
  if (!ok) return kTECNoConversionPathErr;
  auto* c = new OpaqueTECObjectRef;
  c->from = from;
  c->to = to;
  *out = c;
  return noErr;
}

OSStatus TECDisposeConverter(TECObjectRef conv) {
  delete conv;
  return noErr;
}

// A full output buffer is no error: the call returns noErr with *inRead below inLen, so callers
// must compare the two and continue from there. Both counts are also set when an error is
// returned.
OSStatus TECConvertText(TECObjectRef conv, const UInt8* in, ByteCount inLen, ByteCount* inRead,
                        UInt8* out, ByteCount outLen, ByteCount* outWritten) {
  ByteCount r = 0, w = 0;
  OSStatus err = noErr;
  if (!conv || (!in && inLen) || (!out && outLen)) {
    err = paramErr;
  } else if (IsUnicode(conv->to)) {
    // 8-bit to UTF-16 in host byte order.
    while (r < inLen) {
      UniChar u;
      // Checked before the space test, so an undefined byte is reported even when the output is
      // already full.
      if (!ToUnicode(Base(conv->from), in[r], &u)) {
        err = kTextUndefinedElementErr;
        break;
      }
      if (w + 2 > outLen) break;
      // Copied bytewise because out + w need not be aligned for a UniChar.
      std::memcpy(out + w, &u, 2);
      w += 2;
      ++r;
    }
  } else {
    // UTF-16 to 8-bit, surrogate pairs read whole (they never have a counterpart).
    while (r + 1 < inLen) {
      UniChar units[2];
      // Offers a second unit when four bytes remain: with inLen 6, r = 2 gives two units and r = 4
      // gives one. The loop condition leaves an odd last byte unread.
      const int32_t avail = r + 3 < inLen ? 2 : 1;
      std::memcpy(units, in + r, size_t(avail) * 2);
      int32_t width;
      UTF32Char c = OzUniCharAt(units, avail, &width);
      ByteCount used = ByteCount(width) * 2;
      UInt8 b;
      if (!FromUnicode(Base(conv->to), c, &b)) {
        err = kTextUndefinedElementErr;
        break;
      }
      if (w + 1 > outLen) break;
      out[w++] = b;
      r += used;
    }
  }
  if (inRead) *inRead = r;
  if (outWritten) *outWritten = w;
  return err;
}

void OzTECFailCreations(int n) { gFailCreations = n; }
