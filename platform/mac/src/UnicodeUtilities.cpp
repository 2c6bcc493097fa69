#include "mac/UnicodeUtilities.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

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

std::u16string OzUTF8ToUTF16(const std::string& utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &len, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                       nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(len) : 0);
  return out;
}

std::string OzUTF16ToUTF8(const UniChar* units, int32_t n) {
  if (!units || n <= 0) return std::string();
  std::string out(size_t(n) * 3, '\0');  // at most three bytes a unit
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(units), n, 0xFFFD,
                     nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(len) : 0);
  return out;
}

int32_t OzUTF8Decode(const UInt8* s, int64_t n, int32_t* width) {
  int32_t len = OzUTF8SequenceLength(s[0]);
  if (len == 0) {
    *width = 1;
    return kOzUTF8Malformed;
  }
  if (len == 1) {
    *width = 1;
    return s[0];
  }
  int32_t v = s[0] & (0xFF >> (len + 1));
  for (int32_t i = 1; i < len; ++i) {
    if (i >= n) {
      *width = int32_t(n);
      return kOzUTF8Truncated;
    }
    bool fits = i == 1 ? OzUTF8SecondByteFits(s[0], s[1]) : (s[i] & 0xC0) == 0x80;
    if (!fits) {
      *width = i;  // the byte that does not fit may start the next character
      return kOzUTF8Malformed;
    }
    v = (v << 6) | (s[i] & 0x3F);
  }
  *width = len;
  return v;
}
