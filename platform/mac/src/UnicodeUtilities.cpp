#include "mac/UnicodeUtilities.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace {

bool IsCodePoint(UTF32Char c) { return c <= 0x10FFFF; }

bool HasScript(UTF32Char c, UScriptCode script) { return uscript_hasScript(UChar32(c), script); }

}  // namespace

UTF32Char OzUniToLower(UTF32Char c) { return IsCodePoint(c) ? UTF32Char(u_tolower(UChar32(c))) : c; }

UTF32Char OzUniToUpper(UTF32Char c) { return IsCodePoint(c) ? UTF32Char(u_toupper(UChar32(c))) : c; }

UTF32Char OzUniBaseCharacter(UTF32Char c) {
  if (!IsCodePoint(c)) return c;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return c;
  icu::UnicodeString decomposition;
  // The NFD decomposition is already the full one: its first character is the base.
  if (!nfd->getDecomposition(UChar32(c), decomposition) || decomposition.isEmpty()) return c;
  return UTF32Char(decomposition.char32At(0));
}

bool OzUniIsLetter(UTF32Char c) { return IsCodePoint(c) && u_isalpha(UChar32(c)); }

bool OzUniIsPunctuation(UTF32Char c) { return IsCodePoint(c) && u_ispunct(UChar32(c)); }

bool OzUniIsWhiteSpace(UTF32Char c) { return IsCodePoint(c) && u_isUWhiteSpace(UChar32(c)); }

UInt32 OzUniCharType(UTF32Char c) {
  if (!IsCodePoint(c)) return 0;
  UInt32 type = 0;
  if (HasScript(c, USCRIPT_HAN) || HasScript(c, USCRIPT_HIRAGANA) || HasScript(c, USCRIPT_KATAKANA) ||
      HasScript(c, USCRIPT_HANGUL) || HasScript(c, USCRIPT_BOPOMOFO))
    type |= kOzCharTypeCJK;
  if (HasScript(c, USCRIPT_LATIN)) type |= kOzCharTypeRoman;
  return type;
}

bool OzUniIsCJKLetter(UTF32Char c) { return OzUniIsLetter(c) && (OzUniCharType(c) & kOzCharTypeCJK); }
