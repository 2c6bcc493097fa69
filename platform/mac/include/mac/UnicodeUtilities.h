// Character-level Unicode services the host's text classes stand on: case mapping, base
// characters and classification of one code point (ICU's tables). Code points are UTF-32
// values; anything above U+10FFFF or a lone surrogate is simply "no letter, no change".
#pragma once
#include <cstdint>
#include <string>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

// UTF-16 surrogates. A high surrogate and the unit after it form one character; the second
// unit is used without a range test, as the system's text code expects.
inline bool OzUniIsHighSurrogate(UInt32 u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool OzUniIsLowSurrogate(UInt32 u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline UTF32Char OzUniJoinSurrogates(UniChar high, UniChar low) {
  return ((UTF32Char(high) - 0xD800) << 10) + (UTF32Char(low) - 0xDC00) + 0x10000;
}
// How many of the n units of s to keep when at most max fit: every cut of a name or field
// goes through this, so that it never ends between the halves of a surrogate pair.
inline int32_t OzUniCutLength(const UniChar* s, int32_t n, int32_t max) {
  if (n <= max) return n < 0 ? 0 : n;
  if (max <= 0) return 0;
  return OzUniIsHighSurrogate(s[max - 1]) ? max - 1 : max;
}
// The character at s where `left` units remain (at least one), and its width in units: a
// high surrogate and the low surrogate after it are one character; a half without its
// partner is a unit alone. Every reader of UTF-16 that joins pairs goes through this.
inline UTF32Char OzUniCharAt(const UniChar* s, int64_t left, int32_t* width) {
  if (left >= 2 && OzUniIsHighSurrogate(s[0]) && OzUniIsLowSurrogate(s[1])) {
    *width = 2;
    return OzUniJoinSurrogates(s[0], s[1]);
  }
  *width = 1;
  return s[0];
}
// c as one unit or, above U+FFFF, a surrogate pair; returns 1 or 2.
inline int32_t OzUniToUTF16(UTF32Char c, UniChar* out) {
  if (c > 0xFFFF) {
    out[0] = UniChar(((c - 0x10000) >> 10) + 0xD800);
    out[1] = UniChar((c & 0x3FF) + 0xDC00);
    return 2;
  }
  out[0] = UniChar(c);
  return 1;
}

// The one strict decoder of the Unicode forms. A scalar value is at most U+10FFFF and no
// surrogate (U+FFFE and U+FFFF are characters). In UTF-8, overlong forms, encoded
// surrogates, values above U+10FFFF and missing or stray continuation bytes are malformed;
// each caller keeps its own rule for what a malformed sequence then does.
inline bool OzUniIsScalar(UInt32 v) { return v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF); }
// The length of the sequence a UTF-8 lead byte starts (1..4), 0 for a byte that starts none.
inline int32_t OzUTF8SequenceLength(UInt8 lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;  // continuation bytes and the overlong leads C0, C1
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 0;
}
// Whether b may follow `lead` as the sequence's second byte (the ranges that exclude overlong
// forms, surrogates and values above U+10FFFF); later bytes are any 80..BF.
inline bool OzUTF8SecondByteFits(UInt8 lead, UInt8 b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return b >= 0x80 && b <= 0xBF;
  }
}
enum : int32_t { kOzUTF8Malformed = -1, kOzUTF8Truncated = -2 };
// The character at s where n bytes remain (n >= 1): its value with *width its bytes; or
// kOzUTF8Malformed with *width the bytes to skip (at least one), or kOzUTF8Truncated when
// the bytes end inside a sequence that was well formed so far (*width = n).
int32_t OzUTF8Decode(const UInt8* s, int64_t n, int32_t* width);

// UTF-8 and UTF-16; malformed input becomes U+FFFD rather than being dropped.
std::u16string OzUTF8ToUTF16(const std::string& utf8);
std::string OzUTF16ToUTF8(const UniChar* units, int32_t n);
// UTF-8 as Mac Roman bytes, exactly (no '?'): false for malformed UTF-8 or a character Mac
// Roman lacks, with that character in *lacking when given (kOzUTF8Malformed for malformed
// UTF-8). Mac Roman bytes as UTF-8.
bool OzUTF8ToMacRoman(const std::string& utf8, std::string* macRoman, int32_t* lacking = nullptr);
std::string OzMacRomanToUTF8(const std::string& macRoman);

// The text of a file's bytes, read by their byte-order mark: strict UTF-8 after EF BB BF,
// UTF-16 in the mark's order after FE FF or FF FE, else as `unmarked` says; with
// utf16WithoutMark, unmarked bytes whose first or second byte is 0 (an ASCII character in
// UTF-16) are UTF-16 in that order. False, with *text empty, for malformed UTF-8 after its
// mark and for UTF-16 of an odd number of bytes (a character cut off).
enum class OzUnmarkedText {
  kMacRoman,
  kWinLatin1,      // a byte Windows Latin-1 leaves undefined reads as U+FFFD
  kUTF8OrMacRoman  // UTF-8 when all of it is well formed, else Mac Roman
};
bool OzDecodeTextBytes(const void* bytes, size_t n, OzUnmarkedText unmarked, std::u16string* text,
                       bool utf16WithoutMark = false);

// Character-type bits (OzUniCharType). Only the bits the system's code tests are given.
enum : UInt32 {
  kOzCharTypeCJK = 0x1,    // Han, kana, Hangul, Bopomofo (also by script extension)
  kOzCharTypeRoman = 0x2,  // Latin script
};

UTF32Char OzUniToLower(UTF32Char c);  // simple (one to one) case mapping
UTF32Char OzUniToUpper(UTF32Char c);
UTF32Char OzUniBaseCharacter(UTF32Char c);  // first character of the full canonical decomposition
bool OzUniIsLetter(UTF32Char c);       // general category L*
bool OzUniIsPunctuation(UTF32Char c);  // general category P*
bool OzUniIsWhiteSpace(UTF32Char c);   // the White_Space property (tab, line ends, spaces, NBSP, ...)
bool OzUniIsCJKLetter(UTF32Char c);    // a letter with the CJK character type
UInt32 OzUniCharType(UTF32Char c);     // kOzCharType... bits

OZ_MAC_API_END
