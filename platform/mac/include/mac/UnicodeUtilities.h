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
// The character at s where `left` units remain (at least one), and its width in units: a
// high surrogate and the unit after it are one character; in the last unit it stands alone.
inline UTF32Char OzUniCharAt(const UniChar* s, int64_t left, int32_t* width) {
  if (left >= 2 && OzUniIsHighSurrogate(s[0])) {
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

// UTF-8 and UTF-16; malformed input becomes U+FFFD rather than being dropped.
std::u16string OzUTF8ToUTF16(const std::string& utf8);
std::string OzUTF16ToUTF8(const UniChar* units, int32_t n);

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
