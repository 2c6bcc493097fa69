// The bridge between the system's string forms (oz/OzStringUtils.h) and the host: its
// string classes, its string-list resources and its character-level Unicode services
// (classification, case, and the 8-bit encodings of data files: the system encoding,
// Mac Roman and Windows Latin-1). Characters are UTF-32 code points in 32-bit values.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"

class PMString;
class WideString;

// ---- Host strings. Capacities count the terminator.
void PM2UniStringCopy(UniChar* dst, int32_t cap, const PMString& s);
void PM2WCSCopy(wchar_t* dst, int32_t cap, const PMString& s);
void Wide2UniStringCopy(UniChar* dst, int32_t cap, const WideString& s);
#if OZ_SIGILO_BUILD
// The tagged-text build's forms of the copies above. A pair is never cut in two.
// CopyPMToUniString, AppendPMToUniString and CopyPMToWCS: cap counts the terminator (the
// append keeps the text already in dst); CopyWideToUniString writes at most cap units and
// a terminator after them (room for cap + 1).
void CopyPMToUniString(const PMString& s, unsigned short* dst, unsigned long cap);
void AppendPMToUniString(const PMString& s, unsigned short* dst, unsigned long cap);
void CopyPMToWCS(const PMString& s, wchar_t* dst, unsigned long cap);
void CopyWideToUniString(const WideString& s, unsigned short* dst, unsigned long cap);
// Item `index` (from 1) of string list `list` as UTF-16, terminated within cap units; empty
// when there is none.
void GetIndUString(unsigned short* dst, unsigned long cap, short list, short index);
#endif
// Translates a copy, writes at most cap-1 system bytes; true when the whole text fitted.
bool CopyPMToSysString(const PMString& s, StringPtr dst, int32_t cap);
// Sets s from a byte string (null clears it); s is marked not translatable.
void CopySysToPMString(ConstStr255Param p, PMString& s);

// String `index` (1-based) of string list `listID` in one static 256-byte buffer that the
// next call overwrites: copy the text before calling again. Empty when there is none.
StringPtr getstring(SInt16 listID, SInt16 index);

// Abbreviates n bytes (or UTF-16 units, first converted to at most 256 system bytes) into
// the byte string dst of capacity cap (at least 8): whole when n < cap, else the first
// cap/2-2 bytes, "[...]" and the last cap-cap/2-4 bytes. flag has no effect.
void ozlib_abbrevstr(StringPtr dst, int32_t cap, int16_t flag, const UInt8* bytes, int32_t n);
void ozlib_abbrevstr(StringPtr dst, int32_t cap, int16_t flag, const UniChar* units, int32_t n);

class OzUnicodeUtils {
 public:
  static UTF32Char ToUpper(UTF32Char ch);
  static UTF32Char ToLower(UTF32Char ch);
  static UTF32Char ToBaseCharacter(UTF32Char ch);  // without its diacritics
  static bool IsPunctuation(UTF32Char ch);
  static bool IsWhiteSpace(UTF32Char ch);
  static bool IsLetter(UTF32Char ch);
  static bool IsRomanLetter(UTF32Char ch);  // a letter, not CJK, of Roman character type

  // ch as one unit or a surrogate pair into out (room for 2); returns 1 or 2.
  static int32_t UTF32CharToUniChars(UTF32Char ch, UniChar* out);
  // n units into at most cap code points, pairs joined, no terminator; the count.
  static int32_t UTF32CharsFromUniChars(UTF32Char* dst, int32_t cap, const UniChar* src, int32_t n);

  // System encoding through the host's translator (never fails; '?' for a missing byte).
  // SysCharToUniChar returns min(n, cap), the units written.
  static int32_t SysCharToUniChar(const UInt8* src, int32_t n, UniChar* dst, int32_t cap);
  static int32_t UniCharToSysChar(const UniChar* src, int32_t n, UInt8* dst, int32_t cap);
  static UTF32Char SysCharToUTF32Char(UInt8 b);  // 0 when not exactly one unit
  static UInt8 UTF32CharToSysChar(UTF32Char ch);  // 0 when there is no exact byte

  // Exact converters of the Text Encoding Converter: 0 when there is no exact counterpart.
  static UTF32Char MacCharToUTF32Char(UInt8 b);
  static UTF32Char WinCharToUTF32Char(UInt8 b);
  static UInt8 UTF32CharToMacChar(UTF32Char ch);
  static UInt8 UTF32CharToWinChar(UTF32Char ch);

  // Whether ch can be written in a text encoding (OzTextEncoding values: 0 none,
  // 2 Windows Latin-1, 3 Mac Roman, any other a Unicode form).
  static bool IsEncodableAs(UTF32Char ch, int32_t encoding);

  // Disposes of the converters now (they are created again at the next use). The class's
  // static destructor does the same when the deliverable is unloaded.
  static void DisposeConverters();
};
