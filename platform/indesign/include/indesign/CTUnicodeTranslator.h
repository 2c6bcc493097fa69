// The host's translator between UTF-16 and the system script (Mac Roman here). Unlike the
// exact converters of the Text Encoding Converter it never fails: a character the script
// lacks becomes a question mark, so callers always get one byte per character.
#pragma once
#include "indesign/K2Export.h"
#include <cstdint>

#include "mac/MacTypes.h"

class K2_API CTUnicodeTranslator {
 public:
  static CTUnicodeTranslator* Instance();

  // System bytes to UTF-16: min(n, cap) bytes, one unit each; returns the units written.
  int32_t CharToTextChar(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) const;
  // UTF-16 to system bytes: reads up to n units and writes at most cap bytes (a surrogate
  // pair is one character and one byte); returns the bytes written. *unitsRead, when given,
  // is the number of units consumed.
  int32_t TextCharToChar(const UniChar* src, int32_t n, UInt8* dst, int32_t cap,
                         int32_t* unitsRead = nullptr) const;
  // One character (one or two units) to one byte only when the script has it exactly.
  bool TextCharToCharExact(UTF32Char c, UInt8* out) const;
};
