// tstring: conversions to and from the host's forms, caseless comparison and search, and
// the operations that address the text by UTF-32 character.
#include "oz/tstring.h"

#include <algorithm>
#include <string>

#include "mac/UnicodeUtilities.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"

namespace {

typedef tstring::size_type size_type;
// Lies outside the Unicode range, so it cannot be mistaken for a character of the text.
constexpr UTF32TextChar kNoChar = 0xFFFFFFFFu;

// Counts the UTF-16 units of a character. Gaps are sized with it and then filled by
// UTF32CharToUniChars, so the two must agree.
size_type Width(UTF32TextChar ch) { return ch > 0xFFFF ? 2 : 1; }

// The character at units[i] of a text of n units, and how many units it takes. A high
// surrogate at the very end stands alone. Only D800-DBFF starts a pair: private-use units
// such as U+F8FF (a Mac Roman character) are characters of their own.
UTF32TextChar CharAt(const UniChar* units, size_type n, size_type i, size_type* width) {
  int32_t w;
  UTF32TextChar ch = OzUniCharAt(units + i, int64_t(n) - i, &w);
  *width = size_type(w);
  return ch;
}

// One side of a character-by-character comparison: gives the next character, or false at
// the end.
struct UnitReader {
  const UniChar* units;
  size_type n;
  size_type i = 0;
  bool Next(UTF32TextChar* ch) {
    if (i >= n) return false;
    size_type w;
    *ch = CharAt(units, n, i, &w);
    i += w;
    return true;
  }
};

// Walks both sides in step, each character through `fold`: the first difference gives 1
// when this side is greater, else -1; a side that ends first is the smaller.
template <class Other, class Fold>
int32_t CompareChars(UnitReader self, Other other, Fold fold) {
  for (;;) {
    UTF32TextChar a, b;
    bool haveA = self.Next(&a);
    bool haveB = other.Next(&b);
    if (!haveA) return haveB ? -1 : 0;
    if (!haveB) return 1;
    // Folding waits until both sides are known to have a character; a and b are unset otherwise.
    a = fold(a);
    b = fold(b);
    if (a != b) return a > b ? 1 : -1;
  }
}

// The fold for comparisons in which case matters.
UTF32TextChar Exact(UTF32TextChar ch) { return ch; }

// Reads text in the system encoding. A byte that does not convert is handed on as 0.
struct ByteReader {
  const UInt8* bytes;
  size_type n;
  size_type i = 0;
  bool Next(UTF32TextChar* ch) {
    if (i >= n) return false;
    *ch = OzUnicodeUtils::SysCharToUTF32Char(bytes[i++]);
    return true;
  }
};

// Takes each wchar_t as one whole character. A null pointer reads as empty text.
struct WideReader {
  const wchar_t* w;
  bool Next(UTF32TextChar* ch) {
    if (!w || *w == 0) return false;
    *ch = UTF32TextChar(*w++);
    return true;
  }
};

}  // namespace

// ---- Construction and appending.

tstring::tstring(const UniChar* zeroTerminated) { append(zeroTerminated); }

// The first byte of pstring is its length, and the text follows.
tstring::tstring(const unsigned char* pstring) { append(pstring); }

tstring& tstring::append(const UniChar* zeroTerminated) {
  if (zeroTerminated) Append(zeroTerminated, size_type(ucslen(zeroTerminated)));
  return *this;
}

tstring& tstring::append(const unsigned char* pstring) {
  if (pstring) append(pstring + 1, pstring[0]);
  return *this;
}

// Grows the string by n units, converts straight into the new room and then cuts the length back
// to what was written.
tstring& tstring::append(const unsigned char* sysBytes, size_type n) {
  if (n == 0 || !sysBytes) return *this;
  size_type old = length();
  // The sum is made in 64 bits so that it cannot wrap, and is held to the int32_t range that the
  // conversion counts in.
  if (uint64_t(old) + n > 0x7FFFFFFFu || !SetLength(old + n)) return *this;
  // data() is asked for after SetLength, because growing may move the text.
  int32_t written = OzUnicodeUtils::SysCharToUniChar(sysBytes, int32_t(n), data() + old, int32_t(n));
  // A negative count from the conversion is taken as 0, which restores the old length.
  SetLength(old + size_type(std::clamp<int32_t>(written, 0, int32_t(n))));
  return *this;
}

tstring& tstring::append(CFStringRef s) {
  // s goes to Core Foundation unchecked, so it must not be null.
  CFIndex n = CFStringGetLength(s);
  size_type old = length();
  if (n <= 0 || !SetLength(old + size_type(n))) return *this;
  CFStringGetCharacters(s, CFRangeMake(0, n), data() + old);
  return *this;
}

tstring& tstring::append(UTF32TextChar ch) {
  UniChar units[2];
  Append(units, size_type(OzUnicodeUtils::UTF32CharToUniChars(ch, units)));
  return *this;
}

// ---- Assigning. When memory runs out the string keeps its old text.

tstring& tstring::assign(const UniChar* zeroTerminated) {
  size_type n = zeroTerminated ? size_type(ucslen(zeroTerminated)) : 0;
  base::assign(zeroTerminated, n);
  return *this;
}

tstring& tstring::assign(const unsigned char* pstring) {
  if (pstring) return assign(pstring + 1, pstring[0]);
  clear();
  return *this;
}

tstring& tstring::assign(const unsigned char* sysBytes, size_type n) {
  // Text that may outgrow the present capacity is built in a second string and swapped in, so the
  // old text is not touched until the new one exists.
  if (n > capacity()) {
    tstring fresh;
    fresh.append(sysBytes, n);
    if (fresh.length() == 0 && n) return *this;  // out of memory: unchanged
    swap(fresh);
    return *this;
  }
  clear();
  return append(sysBytes, n);
}

tstring& tstring::assign(CFStringRef s) {
  CFIndex n = CFStringGetLength(s);
  if (n < 0) n = 0;
  if (!SetLength(size_type(n), false)) return *this;
  if (n) CFStringGetCharacters(s, CFRangeMake(0, n), data());
  return *this;
}

tstring& tstring::assign(UTF32TextChar ch) {
  UniChar units[2];
  base::assign(units, size_type(OzUnicodeUtils::UTF32CharToUniChars(ch, units)));
  return *this;
}

tstring& tstring::assign(size_type n, UTF32TextChar ch) {
  // The need is counted in units: three characters above U+FFFF take six. As in the byte version,
  // a text too big for the capacity is built apart and swapped in.
  if (uint64_t(n) * Width(ch) > capacity()) {
    tstring fresh;
    fresh.insert(0, n, ch);
    if (fresh.length() == 0 && n) return *this;
    swap(fresh);
    return *this;
  }
  clear();
  return insert(0, n, ch);
}

// ---- Inserting and removing.

tstring& tstring::insert(size_type pos32, size_type n, UTF32TextChar ch) {
  if (n == 0) return *this;
  size_type at = UTF32IndexToUTF16Index(pos32);
  size_type width = Width(ch);
  // The product is checked in 64 bits before the narrower n * width is used for the gap.
  if (uint64_t(n) * width > 0x7FFFFFFFu || !OpenGap(at, n * width)) return *this;
  UniChar units[2];
  OzUnicodeUtils::UTF32CharToUniChars(ch, units);
  UniChar* p = data() + at;
  for (size_type i = 0; i < n; ++i)
    for (size_type k = 0; k < width; ++k) *p++ = units[k];
  return *this;
}

tstring& tstring::InsertUTF32Chars(size_type pos32, const UTF32TextChar* chars, size_type n) {
  // One gap for all of them, so running out of memory leaves the string as it was.
  if (!chars || n == 0) return *this;
  // Found before the gap opens, since the index is worked out by walking the text as it stands.
  size_type at = UTF32IndexToUTF16Index(pos32);
  uint64_t units = 0;
  for (size_type i = 0; i < n; ++i) units += Width(chars[i]);
  if (units > 0x7FFFFFFFu || !OpenGap(at, size_type(units))) return *this;
  UniChar* p = data() + at;
  for (size_type i = 0; i < n; ++i) p += OzUnicodeUtils::UTF32CharToUniChars(chars[i], p);
  return *this;
}

// Characters above U+FFFF become surrogate pairs, so a wide text round-trips intact.
tstring& tstring::insert(size_type pos16, const wchar_t* wchars, size_type n) {
  if (n == 0 || !wchars) return *this;
  if (pos16 == npos) pos16 = length();
  if (pos16 > length()) return *this;
  uint64_t units = 0;
  for (size_type i = 0; i < n; ++i) units += Width(UTF32TextChar(wchars[i]));
  if (units > 0x7FFFFFFFu || !OpenGap(pos16, size_type(units))) return *this;
  UniChar* p = data() + pos16;
  for (size_type i = 0; i < n; ++i) p += OzUnicodeUtils::UTF32CharToUniChars(UTF32TextChar(wchars[i]), p);
  return *this;
}

tstring& tstring::RemoveUTF32Chars(size_type pos32, size_type n) {
  size_type start = UTF32IndexToUTF16Index(pos32);
  if (start >= length()) return *this;
  // Comparing n with npos - pos32 keeps pos32 + n from wrapping; a count that large simply reaches
  // to the end.
  size_type end = n >= npos - pos32 ? length() : UTF32IndexToUTF16Index(pos32 + n);
  if (end >= length()) {
    SetLength(start);
  } else {
    // The tail moves down before the length shrinks. Removing 2 characters at 1 from "abcdef" has
    // start 1 and end 3, moves "def" to 1 and leaves "adef". The destination lies before the
    // source, which std::copy allows for overlapping ranges.
    std::copy(data() + end, data() + length(), data() + start);
    SetLength(length() - (end - start));
  }
  return *this;
}

// The room for the new characters is made before the old ones go, so that running out of
// memory leaves the text as it was instead of losing the removed characters.
tstring& tstring::ReplaceUTF32Chars(size_type pos32, size_type n, const UTF32TextChar* chars, size_type m) {
  // A null chars adds nothing, so the call then only removes.
  uint64_t added = 0;
  for (size_type i = 0; chars && i < m; ++i) added += Width(chars[i]);
  size_type old = length(), start = UTF32IndexToUTF16Index(pos32), removed = 0;
  // A start at or past the end removes nothing, and the new characters are appended.
  if (start < old) removed = (n >= npos - pos32 ? old : UTF32IndexToUTF16Index(pos32 + n)) - start;
  uint64_t after = uint64_t(old) - removed + added;
  if (after > capacity()) {
    // Lengthening and then restoring the length serves to reserve room: the removal and insertion
    // that follow need no more than this.
    if (after > 0x7FFFFFFFu || !SetLength(size_type(after))) return *this;
    SetLength(old);
  }
  RemoveUTF32Chars(pos32, n);
  return InsertUTF32Chars(pos32, chars, m);
}

// ---- Copying out.

size_type tstring::copy_cstr(UniChar* units, size_type n, size_type pos) const {
  if (!units) return 0;
  size_type count = copy(units, n, pos);
  units[count] = 0;
  return count;
}

// n limits both the units read and the bytes written. A pos at or past the end, or a failed
// conversion, gives 0.
size_type tstring::copy(unsigned char* sysBytes, size_type n, size_type pos) const {
  if (pos >= length() || !sysBytes) return 0;
  size_type count = std::min(length() - pos, n);
  int32_t written = OzUnicodeUtils::UniCharToSysChar(data() + pos, int32_t(count), sysBytes, int32_t(count));
  return size_type(std::max<int32_t>(written, 0));
}

// A byte string holds at most 255 bytes, whatever count the caller asks for.
size_type tstring::copy_sysstr(unsigned char* pstring, size_type n, size_type pos) const {
  if (!pstring) return 0;
  size_type count = copy(pstring + 1, std::min<size_type>(n, 255), pos);
  // The length byte is set last, from the bytes really written. The buffer needs one byte more
  // than the smaller of n and 255.
  pstring[0] = UInt8(count);
  return count;
}

size_type tstring::copy(wchar_t* wchars, size_type n, size_type pos) const {
  if (pos >= length() || !wchars) return 0;
  size_type count = std::min(length() - pos, n);
  size_type chars = 0;
  // CharAt is given count as the end, not the string's length, so a pair cut in half by n yields
  // its high surrogate alone and nothing past the limit is read. The result counts characters: a
  // pair followed by "A" is three units but returns 2.
  for (size_type i = 0, w; i < count; i += w) wchars[chars++] = wchar_t(CharAt(data() + pos, count, i, &w));
  return chars;
}

// wchars needs room for n + 1 elements, because the terminator is not part of n.
size_type tstring::copy_cstr(wchar_t* wchars, size_type n, size_type pos) const {
  if (!wchars) return 0;
  size_type chars = copy(wchars, n, pos);
  wchars[chars] = 0;
  return chars;
}

// ---- Host forms.

CFStringRef tstring::CreateCFString() const {
  // The caller owns the result and must release it with CFRelease; it is null if the string could
  // not be created.
  return CFStringCreateWithCharacters(kCFAllocatorDefault, data(), CFIndex(length()));
}

// ---- Comparison.

int32_t tstring::compare(const unsigned char* pstring) const {
  size_type plen = pstring ? pstring[0] : 0;
  size_type common = std::min(length(), plen);
  for (size_type i = 0; i < common; ++i) {
    UInt8 b = pstring[1 + i];
    UTF32TextChar u = OzUnicodeUtils::SysCharToUTF32Char(b);
    if (u == 0 || u > 0xFFFF) u = b;  // a byte that does not convert compares as itself
    UniChar mine = (*this)[i];
    if (mine != u) return mine > u ? 1 : -1;
  }
  if (length() == plen) return 0;
  return length() > plen ? 1 : -1;
}

int32_t tstring::compare(const wchar_t* wchars) const {
  return CompareChars(UnitReader{data(), length()}, WideReader{wchars}, Exact);
}

int32_t tstring::icompare(const unsigned char* pstring) const {
  // With a null pstring the length is 0, so the reader never touches the null pointer.
  ByteReader other{pstring ? pstring + 1 : nullptr, size_type(pstring ? pstring[0] : 0)};
  return CompareChars(UnitReader{data(), length()}, other, OzUnicodeUtils::ToLower);
}

int32_t tstring::icompare(const wchar_t* wchars) const {
  return CompareChars(UnitReader{data(), length()}, WideReader{wchars}, OzUnicodeUtils::ToLower);
}

int32_t tstring::icompare(const UniChar* zeroTerminated) const {
  size_type n = zeroTerminated ? size_type(ucslen(zeroTerminated)) : 0;
  return CompareChars(UnitReader{data(), length()}, UnitReader{zeroTerminated, n}, OzUnicodeUtils::ToLower);
}

// Compares at most n units from pos with m given units, ignoring case. A pos past the end gives an
// empty part, and after an equal common part the shorter side is the smaller.
int32_t tstring::icompare(size_type pos, size_type n, const UniChar* units, size_type m) const {
  size_type part = pos < length() ? std::min(length() - pos, n) : 0;
  size_type common = std::min(part, m);
  if (common) {
    int32_t r = umemicmp(data() + pos, units, int32_t(common));
    if (r) return r;
  }
  if (part < m) return -1;
  return part > m ? 1 : 0;
}

// ---- Search.

size_type tstring::ifind(const UniChar* units, size_type pos, size_type n) const {
  // An empty needle is found at pos itself, as long as pos is not past the end.
  if (n == 0) return pos <= length() ? pos : npos;
  // Testing pos first keeps length() - pos from wrapping. Passing both tests also means n is at
  // most length(), which the loop's bound needs.
  if (pos > length() || n > length() - pos) return npos;
  for (size_type start = pos; start <= length() - n; ++start)
    if (icompare(start, n, units, n) == 0) return start;
  return npos;
}

size_type tstring::ifind(const tstring& needle, size_type pos) const {
  return ifind(needle.data(), pos, needle.length());
}

// Positions and the result count characters. Unlike ifind, an empty needle is not found.
size_type tstring::FindUTF32Chars(const UTF32TextChar* chars, size_type pos, size_type n) const {
  if (n == 0 || !chars) return npos;
  size_type count = NumUTF32Chars();
  if (pos > count || n > count - pos) return npos;
  size_type at = UTF32IndexToUTF16Index(pos);
  // start counts characters while at follows in units, which avoids walking from the head again at
  // each step. Looking for "b" in "a", a surrogate pair, "b" moves at through 0, 1 and 3 and
  // returns 2.
  for (size_type start = pos; start <= count - n; ++start) {
    size_type i = at, w = 1, k = 0;
    for (; k < n; ++k, i += w)
      if (CharAt(data(), length(), i, &w) != chars[k]) break;
    if (k == n) return start;
    // The inner loop may have left w at a later character's width, so the width at at is read
    // again before stepping.
    CharAt(data(), length(), at, &w);
    at += w;
  }
  return npos;
}

// ---- UTF-32 indexing.

size_type tstring::NumUTF32Chars() const {
  size_type count = 0;
  for (size_type i = 0, w; i < length(); i += w, ++count) CharAt(data(), length(), i, &w);
  return count;
}

size_type tstring::UTF32IndexToUTF16Index(size_type i) const {
  // A character takes at least one unit, so an index this large is at or past the end and needs no
  // walk.
  if (i >= length()) return length();
  size_type at = 0;
  // In "a", a surrogate pair, "b", index 2 steps over 1 + 2 units and gives 3.
  for (size_type c = 0, w; c < i && at < length(); ++c, at += w) CharAt(data(), length(), at, &w);
  return std::min(at, length());
}

// Walks from the start for each call, so a loop over the text does better to step with CharAt, as
// MapCase does.
UTF32TextChar tstring::GetUTF32Char(size_type i) const {
  size_type at = UTF32IndexToUTF16Index(i);
  if (at >= length()) return kNoChar;
  size_type w;
  return CharAt(data(), length(), at, &w);
}

// ---- Case.

namespace {
template <class Map>
void MapCase(tstring* s, Map map) {
  // The count stays right throughout, because one character is replaced by exactly one, even if
  // its width changes.
  size_type count = s->NumUTF32Chars();
  size_type at = 0;
  for (size_type i = 0; i < count && at < s->length(); ++i) {
    size_type w;
    UTF32TextChar ch = CharAt(s->data(), s->length(), at, &w);
    UTF32TextChar mapped = map(ch);
    if (mapped != ch) {
      // With equal width the units are overwritten in place, and at still marks the start of the
      // same character.
      if (Width(mapped) == w) {
        OzUnicodeUtils::UTF32CharToUniChars(mapped, s->data() + at);
      } else {
        s->ReplaceUTF32Chars(i, 1, &mapped, 1);
        // Reads the width again from the text itself. If the replacement ran out of memory the old
        // character is still there, and the walk steps over it correctly.
        CharAt(s->data(), s->length(), at, &w);
      }
    }
    at += w;
  }
}
}  // namespace

void tstring::tolower() { MapCase(this, OzUnicodeUtils::ToLower); }

void tstring::toupper() { MapCase(this, OzUnicodeUtils::ToUpper); }
