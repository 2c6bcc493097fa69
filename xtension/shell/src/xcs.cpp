/*
 * Handles zero-terminated UTF-16 strings: measuring, copying, searching, comparing, and converting
 * to and from Pascal strings, numbers and QXString objects. Lengths and capacities count units,
 * and a capacity includes the terminator or a Pascal string's length byte; positions count
 * characters, with a surrogate pair as one. The converting copies empty the target and then call
 * the matching append, which keeps what fits and returns -1 when something was left out.
 */
#include "xtension/xcs.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPErrors.h"
#include "xtension/ozcvt.h"

namespace {

// The character at s and the units it takes.
SInt32 CharAt(const xchar* s, SInt32* units) {
  // Looking at s[1] stays inside the string, because a high surrogate is not the terminator. D83D
  // DE00 joins to U+1F600; a lone half counts as a character of one unit.
  if (OzUniIsHighSurrogate(s[0]) && OzUniIsLowSurrogate(s[1])) {
    *units = 2;
    return SInt32(OzUniJoinSurrogates(s[0], s[1]));
  }
  *units = 1;
  return s[0];
}

// Units of the first n characters of s (fewer when it ends first).
SInt32 UnitsOfChars(const xchar* s, SInt32 n) {
  SInt32 i = 0;
  for (SInt32 c = 0; c < n && s[i]; ++c) {
    SInt32 k;
    CharAt(s + i, &k);
    i += k;
  }
  return i;
}

int Sign(SInt32 d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }
SInt32 FoldAZ(SInt32 c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
SInt32 PLen(ConstStr255Param p) { return p ? p[0] : 0; }

}  // namespace

SInt32 xcslen(const xchar* s) {
  SInt32 n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// A surrogate pair counts once here and twice in xcslen.
SInt32 xcscnt(const xchar* s) {
  SInt32 n = 0;
  for (SInt32 i = 0; s && s[i]; ++n) {
    SInt32 k;
    CharAt(s + i, &k);
    i += k;
  }
  return n;
}

xchar* xcscpy(xchar* dst, SInt32 capacity, const xchar* src) {
  return ucscpyn(dst, capacity, src, INT32_MAX);
}

// n counts units. With capacity 4, "abcdef" is cut to "abc" and its terminator; a null src gives
// an empty string.
xchar* ucscpyn(xchar* dst, SInt32 capacity, const xchar* src, SInt32 n) {
  if (!dst || capacity <= 0) return dst;
  SInt32 i = 0;
  for (; src && i < capacity - 1 && i < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

xchar* xcscat(xchar* dst, SInt32 capacity, const xchar* src) {
  SInt32 len = xcslen(dst);
  if (len < capacity) ucscpyn(dst + len, capacity - len, src, INT32_MAX);
  return dst;
}

SInt16 xcscatc(xchar* dst, SInt32 capacity, SInt32 codePoint) {
  if (codePoint < 0 || codePoint > 0x10FFFF) return -1;  // no character: nothing to append
  SInt32 len = xcslen(dst);
  SInt32 need = codePoint >= 0x10000 ? 2 : 1;
  // The equal case is refused to keep a unit for the terminator: at length 3 and capacity 5 a
  // single unit fits, but a pair does not, and then nothing is written.
  if (len + need >= capacity) return -1;
  len += xcsputc(dst + len, codePoint);
  dst[len] = 0;
  return 0;
}

// Writes one or two units without a terminator and returns how many, so out needs room for two.
SInt16 xcsputc(xchar* out, SInt32 codePoint) { return SInt16(OzUniToUTF16(UTF32Char(codePoint), out)); }

xchar* xcschr(const xchar* s, SInt32 codePoint) {
  for (SInt32 i = 0; s && s[i];) {
    SInt32 k;
    // Whole characters are compared, so half of a pair is not found inside that pair. Zero is not
    // found either, as the loop ends at the terminator.
    if (CharAt(s + i, &k) == codePoint) return const_cast<xchar*>(s + i);
    i += k;
  }
  return nullptr;
}

// Set bytes are widened with their sign, so one of 0x80 or above becomes negative and matches no
// unit; the set is ASCII only.
xchar* xcspbrk(const xchar* s, const char* set) {
  for (; s && *s; ++s)
    for (const char* p = set; p && *p; ++p)
      if (SInt32(*s) == SInt32(static_cast<signed char>(*p))) return const_cast<xchar*>(s);
  return nullptr;
}

// index counts characters from 0, and -1 asks for the last one. The result is -1 for a null or
// empty string and for an index past the end.
SInt32 xcsgetc(const xchar* s, SInt32 index) {
  if (!s) return -1;
  SInt32 last = -1;
  for (SInt32 i = 0, c = 0; s[i]; ++c) {
    SInt32 k;
    last = CharAt(s + i, &k);
    if (c == index) return last;
    i += k;
  }
  return index == -1 ? last : -1;
}

xchar* xcsrmv(xchar* s, SInt32 position, SInt32 n) {
  if (!s || position < 0 || n <= 0) return s;
  // Both ends are worked out in units before anything moves, so a pair is removed whole.
  // UnitsOfChars stops at the terminator, so too large an n just cuts off the tail.
  SInt32 from = UnitsOfChars(s, position);
  SInt32 to = from + UnitsOfChars(s + from, n);
  SInt32 i = from;
  while ((s[i++] = s[to++]) != 0) {
  }
  return s;
}

// Orders by code point, not by unit: U+1F600 comes after U+FF01 although its first unit, D83D, is
// the smaller. Neither string may be null.
int xcscmp(const xchar* a, const xchar* b) {
  for (SInt32 i = 0, j = 0;;) {
    SInt32 ka, kb;
    SInt32 ca = CharAt(a + i, &ka), cb = CharAt(b + j, &kb);
    if (ca != cb || ca == 0) return Sign(ca - cb);
    i += ka;
    j += kb;
  }
}

int xcsicmp(const xchar* a, const xchar* b) {
  for (SInt32 i = 0, j = 0;;) {
    SInt32 ka, kb;
    SInt32 ca = toxlower(CharAt(a + i, &ka)), cb = toxlower(CharAt(b + j, &kb));
    if (ca != cb || ca == 0) return Sign(ca - cb);
    i += ka;
    j += kb;
  }
}

// The bytes are compared as unit values with no Mac Roman conversion, so text should be ASCII.
// Null on either side counts as empty, and past the text's end b is 0 to meet the terminator.
static int CompareWithBytes(const xchar* s, ConstStr255Param text, bool fold) {
  SInt32 n = PLen(text);
  for (SInt32 i = 0;; ++i) {
    SInt32 a = s ? s[i] : 0;
    SInt32 b = i < n ? text[1 + i] : 0;
    if (fold) {
      a = toxlower(a);
      b = FoldAZ(b);
    }
    if (a != b || a == 0) return Sign(a - b);
  }
}

int xcscmp_str(const xchar* s, ConstStr255Param text) { return CompareWithBytes(s, text, false); }
int xcsicmp_str(const xchar* s, ConstStr255Param text) { return CompareWithBytes(s, text, true); }

// Zero units do not end the comparison; both sides must hold n units.
int xmemcmp(const xchar* a, const xchar* b, SInt32 n) {
  for (SInt32 i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int xmemicmpu(const xchar* a, const UInt8* bytes, SInt32 n) {
  for (SInt32 i = 0; i < n; ++i) {
    SInt32 x = FoldAZ(a[i]), y = FoldAZ(bytes[i]);
    if (x != y) return Sign(x - y);
  }
  return 0;
}

// Only uppercase letters change, so the title-case U+01C5 stays. Characters above U+FFFF come back
// as they are, which makes xcsicmp tell their cases apart.
SInt32 toxlower(SInt32 c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 128 || c > 0xFFFF) return c;
  return u_isupper(UChar32(c)) ? SInt32(u_tolower(UChar32(c))) : c;
}

SInt16 xcscat_strn(xchar* dst, SInt32 capacity, const UInt8* bytes, SInt32 count) {
  if (!dst || capacity <= 0) return -1;
  SInt32 len = xcslen(dst);
  SInt32 room = capacity - 1 - len;
  if (room < 0) return count > 0 ? -1 : 0;
  SInt16 fits = 1;
  // room goes in as the free units and comes back as the units written, which is where the
  // terminator goes. With capacity 10 and 4 units present it starts at 5.
  if (count > 0) fits = ozlib_cvtu2xchars(bytes, count, kOzEncMacRoman, dst + len, &room);
  dst[len + room] = 0;
  return fits ? 0 : -1;
}

SInt16 xcscat_str(xchar* dst, SInt32 capacity, ConstStr255Param text) {
  return xcscat_strn(dst, capacity, text ? text + 1 : nullptr, PLen(text));
}

SInt16 xcscpy_str(xchar* dst, SInt32 capacity, ConstStr255Param text) {
  if (dst && capacity > 0) dst[0] = 0;
  return xcscat_str(dst, capacity, text);
}

SInt16 strcat_xcs(StringPtr text, SInt32 capacity, const xchar* s) {
  if (!text || capacity <= 0) return -1;
  // A length byte counts no further than 255, so room beyond 256 bytes is of no use.
  if (capacity > 256) capacity = 256;
  SInt32 len = text[0];
  SInt32 room = capacity - 1 - len;
  if (room < 0) return xcslen(s) ? -1 : 0;
  SInt16 fits = ozlib_cvtx2uchars(s, xcslen(s), text + 1 + len, &room, kOzEncMacRoman);
  text[0] = UInt8(len + room);
  return fits ? 0 : -1;
}

SInt16 strcpy_xcs(StringPtr text, SInt32 capacity, const xchar* s) {
  if (text && capacity > 0) text[0] = 0;
  return strcat_xcs(text, capacity, s);
}

// Takes leading blanks and tabs, one sign and at least one digit, and ignores what follows: "
// -12pt" gives -12. *value is written only on success.
SInt16 xcs2long(const xchar* s, SInt32* value) {
  if (!s) return -1;
  SInt32 i = 0;
  while (s[i] == ' ' || s[i] == '\t') ++i;
  bool neg = false;
  // Either sign is stepped over, but only a minus sets neg.
  if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
  if (s[i] < '0' || s[i] > '9') return -1;
  int64_t v = 0;
  for (; s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > int64_t(INT32_MAX) + 1) return -1;  // outside 32 bits
  }
  if (neg) v = -v;
  // 2147483648 gets through the loop for the sake of -2147483648; without the minus sign it is
  // refused here.
  if (v > INT32_MAX) return -1;
  if (value) *value = SInt32(v);
  return 0;
}

SInt16 long2xcs(SInt32 value, xchar* s, SInt32 capacity) {
  char digits[12];
  int n = 0;
  int64_t v = value;
  bool neg = v < 0;
  // Negated in 64 bits, because 2147483648 does not fit in 32.
  if (neg) v = -v;
  // Digits come out lowest first, 120 as 0, 2, 1, and are turned round when copied. The do loop
  // gives zero its one digit.
  do digits[n++] = char('0' + v % 10), v /= 10;
  while (v);
  if (neg) digits[n++] = '-';
  // All or nothing: a number cut short would read as a different number.
  if (!s || n + 1 > capacity) {
    if (s && capacity > 0) s[0] = 0;
    return -1;
  }
  for (int i = 0; i < n; ++i) s[i] = xchar(digits[n - 1 - i]);
  s[n] = 0;
  return 0;
}

SInt16 xcscat_qxstring(xchar* dst, SInt32 capacity, QXStringRef hs) {
  if (!dst || capacity <= 0) return -1;
  SInt32 len = xcslen(dst);
  SInt32 n = QXStringGetLength(hs);
  const UniChar* u = QXStringGetBuffer(hs);
  SInt32 room = capacity - 1 - len;
  if (room < 0) return n ? -1 : 0;
  SInt32 take = OzUniCutLength(u, n, room);
  for (SInt32 i = 0; i < take; ++i) dst[len + i] = u[i];
  // The part that fits is kept and terminated even when the result is -1.
  dst[len + take] = 0;
  return take == n ? 0 : -1;
}

SInt16 xcscpy_qxstring(xchar* dst, SInt32 capacity, QXStringRef hs) {
  if (dst && capacity > 0) dst[0] = 0;
  return xcscat_qxstring(dst, capacity, hs);
}

SInt16 strcat_qxstring(StringPtr text, SInt32 capacity, QXStringRef hs) {
  if (!text || capacity <= 0 || !hs) return -1;
  // An empty source is a failure here and sets error 4, whereas xcscat_qxstring appends nothing
  // and returns 0.
  if (QXStringGetLength(hs) == 0) {
    xtseterror(4);
    return -1;
  }
  if (capacity > 256) capacity = 256;
  SInt32 len = text[0];
  SInt32 room = capacity - 1 - len;
  if (room < 0) return -1;
  SInt32 written = 0;
  OSStatus err = QXStringConvertToBytes(hs, kTextEncodingMacRoman, text + 1 + len, room, &written);
  // The length takes in whatever was written, even when the conversion reports an error.
  text[0] = UInt8(len + written);
  return err == 0 ? 0 : -1;
}

SInt16 strcpy_qxstring(StringPtr text, SInt32 capacity, QXStringRef hs) {
  if (text && capacity > 0) text[0] = 0;
  return strcat_qxstring(text, capacity, hs);
}

SInt16 xcsget_qxstring(const xchar* s, QXStringRef* hs) {
  return QXStringCreateFromUniChars(s, xcslen(s), hs) == 0 ? 0 : -1;
}

Fixed xcs2fixed(const xchar* s, SInt16 measure, Fixed minimum, Fixed maximum) {
  QXStringRef hs = nullptr;
  OSStatus err = QXStringCreateFromUniChars(s, xcslen(s), &hs);
  Fixed v = 0;
  if (err == 0) err = QXStringToFixed(hs, measure, &v);
  QXStringDestroy(hs);
  // Both limits are themselves allowed values.
  if (err == 0 && (v < minimum || v > maximum)) err = -50;
  // Set on every call, with 0 on success. Since -1 can also be a valid Fixed value when the range
  // admits it, the error is what tells the two apart.
  xtseterror(SInt16(err));
  return err ? -1 : v;
}

// A failed conversion empties s, while a buffer that is too small keeps the part that fits; both
// return -1.
SInt16 fixed2xcs(Fixed value, SInt16 measure, xchar* s, SInt32 capacity) {
  QXStringRef hs = nullptr;
  if (QXStringFromFixed(value, measure, &hs) != 0) {
    if (s && capacity > 0) s[0] = 0;
    return -1;
  }
  SInt16 r = xcscpy_qxstring(s, capacity, hs);
  QXStringDestroy(hs);
  return r;
}
