/*
 * Converts between Mac Roman and UTF-16 by passing each call to the text encoding functions;
 * callers share one translator.
 */
#include "indesign/CTUnicodeTranslator.h"

#include "mac/TextEncodingConverter.h"

// The system script is Mac Roman, whose 256 bytes all have a character.

CTUnicodeTranslator* CTUnicodeTranslator::Instance() {
  static CTUnicodeTranslator translator;
  return &translator;
}

int32_t CTUnicodeTranslator::CharToTextChar(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) const {
  return OzMacRomanToUnicodeLossy(src, n, dst, cap);
}

int32_t CTUnicodeTranslator::TextCharToChar(const UniChar* src, int32_t n, UInt8* dst, int32_t cap,
                                            int32_t* unitsRead) const {
  return OzUnicodeToMacRomanLossy(src, n, dst, cap, unitsRead);
}

// Takes a single code point and reports by its result whether Mac Roman has it, where
// TextCharToChar converts with loss.
bool CTUnicodeTranslator::TextCharToCharExact(UTF32Char c, UInt8* out) const {
  return OzUnicodeToMacRoman(c, out);
}
