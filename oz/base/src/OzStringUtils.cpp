/*
 * Handles text in three shapes: zero-terminated UTF-16, byte strings whose first byte is their
 * length, and zero-terminated char or wchar_t strings. UTF-16 comparisons decode whole characters
 * through one helper, so a surrogate pair counts as one, while the byte string comparisons and
 * searches share helpers that fold only ASCII letters. Where a capacity is passed it covers the
 * whole buffer, including the terminator or length byte. The appending conversions return 0, or -1
 * when text was left out; the plain copying ones mostly return the number of units stored.
 */
#include "oz/OzStringUtils.h"

#include <cstring>
#include <cwctype>

#include "mac/TextUtilities.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"

namespace {

// The character at s of a terminated string and its width in units: the unit after a
// character is there to be read, the one after the terminator is not.
UTF32Char CharAt(const UniChar* s, int32_t* width) { return OzUniCharAt(s, s[0] != 0 ? 2 : 1, width); }

int32_t Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Only A to Z change; bytes from 128 up are compared as they are.
UInt8 FoldByte(UInt8 b) { return b >= 'A' && b <= 'Z' ? UInt8(b + 32) : b; }

// One byte goes to the length, which itself can say no more than 255: a cap of 10 gives 9, a cap
// of 300 gives 255.
int32_t ByteLimit(int32_t cap) { return cap > 256 ? 255 : cap - 1; }  // characters a cap holds

// Returns a pointer into the text of h, not an index. An empty n matches at the first text byte,
// even when h is empty too. With lengths 5 and 2 the last start tried is i = 3.
const UInt8* FindBytes(ConstStr255Param h, ConstStr255Param n, bool fold) {
  int32_t hl = h[0], nl = n[0];
  if (nl > hl) return nullptr;
  for (int32_t i = 0; i + nl <= hl; ++i) {
    int32_t k = 0;
    while (k < nl && (fold ? FoldByte(h[1 + i + k]) == FoldByte(n[1 + k]) : h[1 + i + k] == n[1 + k])) ++k;
    if (k == nl) return h + 1 + i;
  }
  return nullptr;
}

int32_t CompareBytes(ConstStr255Param a, ConstStr255Param b, bool fold) {
  int32_t n = a[0] < b[0] ? a[0] : b[0];
  for (int32_t i = 1; i <= n; ++i) {
    UInt8 x = fold ? FoldByte(a[i]) : a[i], y = fold ? FoldByte(b[i]) : b[i];
    if (x != y) return int32_t(x) - int32_t(y);
  }
  // Equal up to the shorter length, so the shorter string sorts first: "ab" against "abc" gives
  // -1.
  return int32_t(a[0]) - int32_t(b[0]);
}

// p has no terminator, so past its length it reads as 0 to meet the one in u. For "ab" against
// "abc" the third step compares 0 with "c" and returns -1.
int32_t CompareWithByteString(const UniChar* u, ConstStr255Param p, bool fold) {
  int32_t len = p[0];
  for (int32_t i = 0;; ++i) {
    int32_t w;
    UTF32Char a = CharAt(u, &w);
    UTF32Char b = i < len ? p[1 + i] : 0;
    if (fold) {
      a = OzUnicodeUtils::ToLower(a);
      b = FoldByte(UInt8(b));
    }
    if (a != b) return a < b ? -1 : 1;
    if (u[0] == 0) return 0;
    u += w;
  }
}

}  // namespace

// ---- UTF-16 strings

int32_t ucslen(const UniChar* s) {
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Counts characters, where ucslen counts units: "a" and a surrogate pair are 2 here and 3 there.
int32_t ucscnt(const UniChar* s) {
  int32_t count = 0, w;
  for (; *s; s += w, ++count) CharAt(s, &w);
  return count;
}

UniChar* ucscpy(UniChar* dst, int32_t cap, const UniChar* src) {
  if (cap <= 0) return dst;
  int32_t i = 0;
  for (; i < cap - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// ucscpy gets the capacity that is left: with cap 6 and 4 units in dst that is 2, one unit and the
// terminator.
UniChar* ucscat(UniChar* dst, int32_t cap, const UniChar* src) {
  int32_t len = ucslen(dst);
  if (len >= cap) return dst;
  ucscpy(dst + len, cap - len, src);
  return dst;
}

// n limits what is taken from src, not the size of dst, which needs room for its own text, n units
// and the terminator.
UniChar* ucsncat(UniChar* dst, const UniChar* src, int32_t n) {
  UniChar* d = dst + ucslen(dst);
  int32_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

// Fills exactly n units, padding with zeros; when src has n units or more, dst gets no terminator.
UniChar* ucsncpy(UniChar* dst, const UniChar* src, int32_t n) {
  int32_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

// All or nothing, so a pair is not split: 3 units in dst plus a pair need a cap of 6.
int32_t ucscatc(UniChar* dst, int32_t cap, UTF32Char c) {
  int32_t len = ucslen(dst);
  UniChar units[2];
  int32_t k = OzUnicodeUtils::UTF32CharToUniChars(c, units);
  if (len + k + 1 > cap) return -1;
  for (int32_t i = 0; i < k; ++i) dst[len + i] = units[i];
  dst[len + k] = 0;
  return 0;
}

const UniChar* umemchr(const UniChar* s, UniChar c, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (s[i] == c) return s + i;
  return nullptr;
}

UniChar* umemchr(UniChar* s, UniChar c, int32_t n) {
  return const_cast<UniChar*>(umemchr(static_cast<const UniChar*>(s), c, n));
}

// Orders by unit value, so surrogates sort below 0xE000; CompareChars orders by whole characters
// instead.
int32_t umemcmp(const UniChar* a, const UniChar* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// Moves back one character but not past start. A low surrogate before pos means the character
// takes two units.
const UniChar* ucsdec(const UniChar* start, const UniChar* pos) {
  if (pos - 1 <= start) return start;
  if (OzUniIsLowSurrogate(pos[-1])) return pos - 2 <= start ? start : pos - 2;
  return pos - 1;
}

UniChar* ucsdec(UniChar* start, UniChar* pos) {
  return const_cast<UniChar*>(ucsdec(static_cast<const UniChar*>(start), static_cast<const UniChar*>(pos)));
}

const UniChar* ucschr(const UniChar* s, UTF32Char c) {
  for (int32_t w;; s += w) {
    UTF32Char ch = CharAt(s, &w);
    // Tested before the end, so that searching for 0 finds the terminator instead of returning
    // null.
    if (ch == c) return s;
    if (ch == 0) return nullptr;
  }
}

UniChar* ucschr(UniChar* s, UTF32Char c) {
  return const_cast<UniChar*>(ucschr(static_cast<const UniChar*>(s), c));
}

namespace {

// maxChars counts characters, not units. The strings end together when an equal character is the
// terminator, so testing a alone is enough.
int32_t CompareChars(const UniChar* a, const UniChar* b, bool fold, int32_t maxChars) {
  for (int32_t i = 0; i < maxChars; ++i) {
    int32_t wa, wb;
    UTF32Char x = CharAt(a, &wa), y = CharAt(b, &wb);
    if (fold) {
      x = OzUnicodeUtils::ToLower(x);
      y = OzUnicodeUtils::ToLower(y);
    }
    if (x != y) return x < y ? -1 : 1;
    if (a[0] == 0) return 0;
    a += wa;
    b += wb;
  }
  return 0;
}

}  // namespace

int32_t ucscmp(const UniChar* a, const UniChar* b) { return CompareChars(a, b, false, INT32_MAX); }

int32_t ucsicmp(const UniChar* a, const UniChar* b) { return CompareChars(a, b, true, INT32_MAX); }

int32_t ucsnicmp(const UniChar* a, const UniChar* b, int32_t n) { return CompareChars(a, b, true, n); }

// Both blocks must hold n units, and zeros do not stop it. Passing n - i keeps the decoder from
// reading a second unit beyond the block.
int32_t umemicmp(const UniChar* a, const UniChar* b, int32_t n) {
  for (int32_t i = 0; i < n;) {
    int32_t wa, wb;
    UTF32Char x = OzUnicodeUtils::ToLower(OzUniCharAt(a + i, n - i, &wa));
    UTF32Char y = OzUnicodeUtils::ToLower(OzUniCharAt(b + i, n - i, &wb));
    if (x != y) return x < y ? -1 : 1;
    // Equal characters have equal widths, so a and b stay in step.
    i += wa > wb ? wa : wb;
  }
  return 0;
}

int32_t ucscmp_ss(const UniChar* u, ConstStr255Param p) { return CompareWithByteString(u, p, false); }

int32_t ucsicmp_ss(const UniChar* u, ConstStr255Param p) { return CompareWithByteString(u, p, true); }

bool skipwhite(const UniChar** pp, const UniChar* end) {
  const UniChar* p = *pp;
  while (p < end) {
    int32_t w;
    UTF32Char c = OzUniCharAt(p, int32_t(end - p), &w);
    if (!OzUnicodeUtils::IsWhiteSpace(c)) {
      *pp = p;
      return true;
    }
    p += w;
  }
  *pp = p;
  return false;
}

bool skipwhite(UniChar** pp, const UniChar* end) {
  // A UniChar** does not convert to const UniChar**, so a const copy is advanced and the distance
  // applied to the caller's pointer.
  const UniChar* p = *pp;
  bool stopped = skipwhite(&p, end);
  *pp = *pp + (p - *pp);
  return stopped;
}

// ---- Conversions

int32_t ucscat_ssn(UniChar* dst, int32_t cap, const UInt8* bytes, int32_t n) {
  if (n < 0) n = 0;
  int32_t len = ucslen(dst);
  // When dst is full only an empty source succeeds. Otherwise what fits is kept: cap 8 with 5
  // units in dst leaves room for 2, so 4 bytes store 2 and return -1.
  if (len + 1 >= cap) return n == 0 ? 0 : -1;
  int32_t written = OzUnicodeUtils::SysCharToUniChar(bytes, n, dst + len, cap - len - 1);
  dst[len + written] = 0;
  return written == n ? 0 : -1;
}

int32_t ucscat_ss(UniChar* dst, int32_t cap, ConstStr255Param p) { return ucscat_ssn(dst, cap, p + 1, p[0]); }

int32_t ucscpy_ss(UniChar* dst, int32_t cap, ConstStr255Param p) {
  if (cap > 0) dst[0] = 0;
  return ucscat_ss(dst, cap, p);
}

int32_t sstoucs(UniChar* dst, ConstStr255Param p, int32_t cap) {
  if (cap <= 0) return 0;
  int32_t written = OzUnicodeUtils::SysCharToUniChar(p + 1, p[0], dst, cap - 1);
  dst[written] = 0;
  return written;
}

int32_t ucstoss(StringPtr p, const UniChar* u, int32_t cap) {
  if (cap <= 0) return 0;
  int32_t len = OzUnicodeUtils::UniCharToSysChar(u, ucslen(u), p + 1, ByteLimit(cap));
  p[0] = UInt8(len);
  return len;
}

int32_t sstowcs(wchar_t* w, ConstStr255Param p, int32_t cap) {
  if (cap <= 0) return 0;
  int32_t n = p[0] < cap - 1 ? p[0] : cap - 1;
  for (int32_t i = 0; i < n; ++i) w[i] = wchar_t(OzUnicodeUtils::SysCharToUTF32Char(p[1 + i]));
  w[n] = 0;
  return n;
}

int32_t wcstoss(StringPtr p, const wchar_t* w, int32_t cap) {
  if (cap <= 0) return 0;
  int32_t limit = ByteLimit(cap), n = 0;
  for (; n < limit && w[n]; ++n) {
    UInt8 b = OzUnicodeUtils::UTF32CharToMacChar(UTF32Char(w[n]));
    // The conversion gives 0 for a character without a Mac byte, and that becomes a question mark.
    p[1 + n] = b ? b : UInt8('?');
  }
  p[0] = UInt8(n);
  return n;
}

int32_t ucscat_wcs(UniChar* dst, int32_t cap, const wchar_t* w) {
  if (cap <= 0) return *w ? -1 : 0;
  int32_t len = ucslen(dst);
  if (len > cap - 1) return *w ? -1 : 0;
  int32_t last = cap - 1;  // the unit kept for the terminator
  for (; *w; ++w) {
    UTF32Char c = UTF32Char(*w);
    // A character above 0xFFFF needs two units and is left out whole if they do not fit: with cap
    // 5 and len 3, 3 + 2 passes 4, so dst is terminated at 3.
    int32_t need = c > 0xFFFF ? 2 : 1;
    if (c > 0x10FFFF || len + need > last) {
      dst[len] = 0;
      return -1;
    }
    len += OzUnicodeUtils::UTF32CharToUniChars(c, dst + len);
  }
  dst[len] = 0;
  return 0;
}

int32_t ucscpy_wcs(UniChar* dst, int32_t cap, const wchar_t* w) {
  if (cap > 0) dst[0] = 0;
  return ucscat_wcs(dst, cap, w);
}

int32_t wcscat_ucs(wchar_t* w, int32_t cap, const UniChar* u) {
  if (cap <= 0) return *u ? -1 : 0;
  int32_t len = 0;
  while (w[len]) ++len;
  if (len > cap - 1) return *u ? -1 : 0;
  while (*u) {
    // A high surrogate right before the terminator is refused as half a character; what came
    // before it stays in w.
    if (len >= cap - 1 || (OzUniIsHighSurrogate(u[0]) && u[1] == 0)) {
      w[len] = 0;
      return -1;
    }
    int32_t width;
    w[len++] = wchar_t(CharAt(u, &width));
    u += width;
  }
  w[len] = 0;
  return 0;
}

int32_t wcscpy_ucs(wchar_t* w, int32_t cap, const UniChar* u) {
  if (cap > 0) w[0] = 0;
  return wcscat_ucs(w, cap, u);
}

int32_t wcsicmp(const wchar_t* a, const wchar_t* b) {
  for (;; ++a, ++b) {
    // Folding here follows the C locale, unlike ucsicmp, which uses OzUnicodeUtils.
    wint_t x = std::towlower(wint_t(*a)), y = std::towlower(wint_t(*b));
    if (x != y) return x < y ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// ---- Byte strings and C strings

StringPtr STRCPY(StringPtr dst, ConstStr255Param src) {
  // The extra byte is the length byte, and memmove allows the two strings to overlap.
  std::memmove(dst, src, size_t(src[0]) + 1);
  return dst;
}

StringPtr pstrcpyn(StringPtr dst, ConstStr255Param src, int32_t cap) {
  if (cap <= 0) return dst;
  int32_t n = src[0] < ByteLimit(cap) ? src[0] : ByteLimit(cap);
  std::memmove(dst + 1, src + 1, size_t(n));
  dst[0] = UInt8(n);
  return dst;
}

// The routines without a capacity still stop at 255: past it the length byte would wrap
// and the text would run out of the 256-byte buffer.
StringPtr pstrcat(StringPtr dst, ConstStr255Param src) { return strcatn_(dst, src, 256); }

// With cap 256, 250 bytes in dst and 10 in src, room is 5 and the length becomes 255. Both lengths
// are read before dst[0] changes, so a string can be appended to itself.
StringPtr strcatn_(StringPtr dst, ConstStr255Param src, int32_t cap) {
  int32_t len = dst[0], room = ByteLimit(cap) - len;
  if (room <= 0) return dst;
  int32_t n = src[0] < room ? src[0] : room;
  std::memmove(dst + 1 + len, src + 1, size_t(n));
  dst[0] = UInt8(len + n);
  return dst;
}

void charcat(StringPtr p, UInt8 c) {
  if (p[0] < 255) p[++p[0]] = c;
}

int32_t concatc2p(StringPtr p, const char* c) {
  int32_t len = p[0];
  for (; len < 255 && *c; ++c) p[++len] = UInt8(*c);
  p[0] = UInt8(len);
  return len;
}

void strcpyc2p(StringPtr p, const char* c) {
  p[0] = 0;
  concatc2p(p, c);
}

// Unlike concatc2p it reports a cut with -1. A string that is already full gives -1 even for an
// empty c.
int32_t strcat_cs(StringPtr p, int32_t cap, const char* c) {
  int32_t len = p[0], limit = ByteLimit(cap);
  if (len + 1 >= cap || len >= limit) return -1;
  for (; len < limit && *c; ++c) p[++len] = UInt8(*c);
  p[0] = UInt8(len);
  return *c ? -1 : 0;
}

// The text moves up over its terminator to make way for the length byte, so no more space is
// needed, but the result is not zero-terminated. Text beyond 255 bytes is dropped.
StringPtr c2pstr_insitu(char* s) {
  size_t n = std::strlen(s);
  if (n > 255) n = 255;
  std::memmove(s + 1, s, n);
  s[0] = char(UInt8(n));
  return reinterpret_cast<StringPtr>(s);
}

char* p2cstr_insitu(StringPtr p) {
  // The length has to be read first, because the move overwrites its byte.
  size_t n = p[0];
  std::memmove(p, p + 1, n);
  p[n] = 0;
  return reinterpret_cast<char*>(p);
}

const UInt8* pstrchr(ConstStr255Param p, UInt8 c) {
  const void* hit = std::memchr(p + 1, c, p[0]);
  return static_cast<const UInt8*>(hit);
}

UInt8* pstrchr(StringPtr p, UInt8 c) { return const_cast<UInt8*>(pstrchr(static_cast<ConstStr255Param>(p), c)); }

const UInt8* pstrstr(ConstStr255Param h, ConstStr255Param n) { return FindBytes(h, n, false); }

UInt8* pstrstr(StringPtr h, ConstStr255Param n) { return const_cast<UInt8*>(FindBytes(h, n, false)); }

const UInt8* strstri_(ConstStr255Param h, ConstStr255Param n) { return FindBytes(h, n, true); }

UInt8* strstri_(StringPtr h, ConstStr255Param n) { return const_cast<UInt8*>(FindBytes(h, n, true)); }

int32_t pstrcmp(ConstStr255Param a, ConstStr255Param b) { return CompareBytes(a, b, false); }

int32_t pstrcmpi(ConstStr255Param a, ConstStr255Param b) { return CompareBytes(a, b, true); }

// An ended string sorts first, but only within n: "ab" and "abc" are equal for n = 2 and give -1
// for n = 3.
int32_t pstrnicmp(ConstStr255Param a, ConstStr255Param b, int32_t n) {
  for (int32_t i = 1; i <= n; ++i) {
    bool aEnded = i > a[0], bEnded = i > b[0];
    if (aEnded && bEnded) return 0;
    if (aEnded) return -1;
    if (bEnded) return 1;
    UInt8 x = FoldByte(a[i]), y = FoldByte(b[i]);
    if (x != y) return int32_t(x) - int32_t(y);
  }
  return 0;
}

int32_t _memicmp(const void* a, const void* b, int32_t n) {
  const UInt8* x = static_cast<const UInt8*>(a);
  const UInt8* y = static_cast<const UInt8*>(b);
  for (int32_t i = 0; i < n; ++i)
    if (FoldByte(x[i]) != FoldByte(y[i])) return int32_t(FoldByte(x[i])) - int32_t(FoldByte(y[i]));
  return 0;
}

// CompareText orders by the language rules of the script system, not by byte values; Sign reduces
// its result to -1, 0 or 1.
int32_t _memicoll(const void* a, const void* b, int32_t n) {
  if (n <= 0) return 0;
  return Sign(CompareText(a, b, n, n, nullptr));
}
