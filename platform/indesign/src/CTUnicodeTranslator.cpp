#include "indesign/CTUnicodeTranslator.h"

#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

// The system script is Mac Roman, whose 256 bytes all have a character.

CTUnicodeTranslator* CTUnicodeTranslator::Instance() {
  static CTUnicodeTranslator translator;
  return &translator;
}

int32_t CTUnicodeTranslator::CharToTextChar(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) const {
  if (!src || !dst) return 0;
  int32_t count = n < cap ? n : cap;
  for (int32_t i = 0; i < count; ++i) dst[i] = OzMacRomanToUnicode(src[i]);
  return count > 0 ? count : 0;
}

int32_t CTUnicodeTranslator::TextCharToChar(const UniChar* src, int32_t n, UInt8* dst, int32_t cap,
                                            int32_t* unitsRead) const {
  int32_t i = 0, written = 0;
  if (src && dst) {
    while (i < n && written < cap) {
      UTF32Char c = src[i];
      int32_t width = 1;
      if (OzUniIsHighSurrogate(c) && i + 1 < n && OzUniIsLowSurrogate(src[i + 1])) {
        c = OzUniJoinSurrogates(src[i], src[i + 1]);
        width = 2;
      }
      UInt8 b = 0;
      dst[written++] = TextCharToCharExact(c, &b) ? b : UInt8('?');
      i += width;
    }
  }
  if (unitsRead) *unitsRead = i;
  return written;
}

bool CTUnicodeTranslator::TextCharToCharExact(UTF32Char c, UInt8* out) const {
  return OzUnicodeToMacRoman(c, out);
}
