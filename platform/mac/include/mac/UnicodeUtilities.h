// Character-level Unicode services the host's text classes stand on: case mapping, base
// characters and classification of one code point (ICU's tables). Code points are UTF-32
// values; anything above U+10FFFF or a lone surrogate is simply "no letter, no change".
#pragma once
#include "mac/MacTypes.h"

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
