/*
 * Answers questions about single characters through ICU and converts text between UTF-8, UTF-16
 * and Mac Roman. OzUTF8Decode reads one character and tells malformed from truncated input; the
 * strict conversions are built on it and stop at the first fault. OzUTF8ToUTF16 and OzUTF16ToUTF8
 * use ICU instead and replace what they cannot read. OzDecodeTextBytes sits on top and works out
 * the encoding of a block of bytes from its mark, its first bytes or the caller's choice.
 */
#include "mac/UnicodeUtilities.h"

#include "mac/TextEncodingConverter.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

namespace {

// Checked before each cast to ICU's signed UChar32, where a large value could turn negative.
bool IsCodePoint(UTF32Char c) { return c <= 0x10FFFF; }

bool HasScript(UTF32Char c, UScriptCode script) { return uscript_hasScript(UChar32(c), script); }

}  // namespace

UTF32Char OzUniToLower(UTF32Char c) { return IsCodePoint(c) ? UTF32Char(u_tolower(UChar32(c))) : c; }

// ICU's simple mapping gives one character for one, so U+00DF stays as it is instead of becoming
// SS.
UTF32Char OzUniToUpper(UTF32Char c) { return IsCodePoint(c) ? UTF32Char(u_toupper(UChar32(c))) : c; }

// U+00E9 gives e. A Hangul syllable also decomposes, so U+AC00 gives its leading consonant U+1100.
// A character without a decomposition comes back unchanged.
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
  // uscript_hasScript also counts script extensions, so a character shared by several scripts,
  // such as the mark U+30FC, is found here too.
  if (HasScript(c, USCRIPT_HAN) || HasScript(c, USCRIPT_HIRAGANA) || HasScript(c, USCRIPT_KATAKANA) ||
      HasScript(c, USCRIPT_HANGUL) || HasScript(c, USCRIPT_BOPOMOFO))
    type |= kOzCharTypeCJK;
  if (HasScript(c, USCRIPT_LATIN)) type |= kOzCharTypeRoman;
  return type;
}

// The letter test keeps out punctuation that belongs to the CJK scripts.
bool OzUniIsCJKLetter(UTF32Char c) { return OzUniIsLetter(c) && (OzUniCharType(c) & kOzCharTypeCJK); }

std::u16string OzUTF8ToUTF16(const std::string& utf8) {
  std::u16string out(utf8.size(), u'\0');  // never more units than bytes
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), int32_t(out.size()), &len, utf8.data(), int32_t(utf8.size()), 0xFFFD,
                       nullptr, &status);
  // ASCII text fills the buffer exactly and leaves no room for a terminator. ICU reports that as a
  // warning, which still counts as success.
  out.resize(U_SUCCESS(status) ? size_t(len) : 0);
  return out;
}

std::string OzUTF16ToUTF8(const UniChar* units, int32_t n) {
  if (!units || n <= 0) return std::string();
  // A surrogate pair needs four bytes for its two units, which is within the six reserved. A lone
  // surrogate becomes U+FFFD, which takes three.
  std::string out(size_t(n) * 3, '\0');  // at most three bytes a unit
  int32_t len = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(units), n, 0xFFFD,
                     nullptr, &status);
  out.resize(U_SUCCESS(status) ? size_t(len) : 0);
  return out;
}

// Stops at the first character that Mac Roman lacks and puts its code point in *lacking. What was
// converted before it stays in *macRoman.
bool OzUTF8ToMacRoman(const std::string& utf8, std::string* macRoman, int32_t* lacking) {
  macRoman->clear();
  const auto* at = reinterpret_cast<const UInt8*>(utf8.data());
  for (int64_t i = 0, n = int64_t(utf8.size()); i < n;) {
    int32_t width = 0;
    const int32_t c = OzUTF8Decode(at + i, n - i, &width);
    UInt8 b = 0;
    if (c < 0 || !OzUnicodeToMacRoman(UTF32Char(c), &b)) {
      // A truncated sequence is reported as malformed too.
      if (lacking) *lacking = c < 0 ? int32_t(kOzUTF8Malformed) : c;
      return false;
    }
    macRoman->push_back(char(b));
    i += width;
  }
  return true;
}

std::string OzMacRomanToUTF8(const std::string& macRoman) {
  std::u16string units;
  units.reserve(macRoman.size());
  for (char b : macRoman) units.push_back(char16_t(OzMacRomanToUnicode(UInt8(b))));
  return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(units.data()), int32_t(units.size()));
}

// Needs n of at least 1, since s[0] is read unchecked. A negative result is an error, and *width
// then tells how many bytes to skip.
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
  // Keeps the payload bits of the lead byte. For C3 A9 the mask is 0x1F, which leaves 3, and the
  // loop then makes 3 << 6 | 0x29 = 0xE9.
  int32_t v = s[0] & (0xFF >> (len + 1));
  for (int32_t i = 1; i < len; ++i) {
    if (i >= n) {
      *width = int32_t(n);
      return kOzUTF8Truncated;
    }
    // What the second byte may be depends on the lead byte; later ones just need the continuation
    // pattern.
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

namespace {

// UTF-8 into UTF-16; false at the first malformed sequence.
bool StrictUTF8(const UInt8* b, size_t n, std::u16string* text) {
  for (size_t i = 0; i < n;) {
    int32_t width = 0;
    int32_t c = OzUTF8Decode(b + i, int64_t(n - i), &width);
    // The characters before the fault remain in *text, so the caller has to clear it.
    if (c < 0) return false;
    UniChar units[2];
    text->append(reinterpret_cast<const char16_t*>(units), size_t(OzUniToUTF16(UTF32Char(c), units)));
    i += size_t(width);
  }
  return true;
}

}  // namespace

bool OzDecodeTextBytes(const void* bytes, size_t n, OzUnmarkedText unmarked, std::u16string* text,
                       bool utf16WithoutMark) {
  const auto* b = static_cast<const UInt8*>(bytes);
  text->clear();
  bool be = false, le = false;
  size_t at = 0;
  // The mark settles the encoding: malformed bytes after it make the call fail, with no second
  // attempt as Mac Roman.
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    if (StrictUTF8(b + 3, n - 3, text)) return true;
    text->clear();
    return false;
  }
  // Marks come before guesses. Without a mark, a zero in one of the first two bytes shows the byte
  // order: 00 41 is big-endian and 41 00 little-endian. A guess leaves at as 0, because there is
  // no mark to skip.
  if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) be = true, at = 2;
  else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) le = true, at = 2;
  else if (utf16WithoutMark && n >= 2 && b[0] == 0 && b[1] != 0) be = true;
  else if (utf16WithoutMark && n >= 2 && b[0] != 0 && b[1] == 0) le = true;
  if (be || le) {
    // Half a unit at the end refuses the whole text: FF FE 41 leaves one byte after the mark.
    if ((n - at) % 2) return false;
    text->reserve((n - at) / 2);
    // Units are joined as they come, so unpaired surrogates are passed on.
    for (size_t i = at; i + 1 < n; i += 2) text->push_back(char16_t(be ? b[i] << 8 | b[i + 1] : b[i + 1] << 8 | b[i]));
    return true;
  }
  if (unmarked == OzUnmarkedText::kUTF8OrMacRoman) {
    // One malformed sequence anywhere makes the whole text count as Mac Roman, so the partial
    // result is dropped first.
    if (StrictUTF8(b, n, text)) return true;
    text->clear();
  }
  text->reserve(n);
  for (size_t i = 0; i < n; ++i) {
    UniChar c = unmarked == OzUnmarkedText::kWinLatin1 ? OzWinLatin1ToUnicode(b[i]) : OzMacRomanToUnicode(b[i]);
    // An undefined Windows Latin-1 byte becomes U+FFFD, while a real zero byte stays zero.
    text->push_back(char16_t(c == 0 && b[i] != 0 ? 0xFFFD : c));
  }
  return true;
}
