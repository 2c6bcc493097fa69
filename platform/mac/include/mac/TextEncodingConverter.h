// Text Encoding Converter for the 8-bit encodings the system's data files use, with exact
// tables: a character without an exact counterpart fails the conversion (no fallback
// characters). Mac Roman is the Mac OS 8.5 table, in which 0xDB is the euro sign.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : TextEncoding {
  kTextEncodingMacRoman = 0,
  kTextEncodingUnicodeDefault = 0x100,
  kTextEncodingUnicodeV2_0 = 0x103,
  kTextEncodingWindowsLatin1 = 0x500,
};

enum : UInt32 {
  kUnicodeNoSubset = 0,
  kUnicode16BitFormat = 0,
  kUnicodeUTF8Format = 2,
};

typedef struct OpaqueTECObjectRef* TECObjectRef;

TextEncoding CreateTextEncoding(TextEncoding base, UInt32 variant, UInt32 format);

// Converters between one 8-bit table encoding and UTF-16 (kTextEncodingUnicodeDefault).
OSStatus TECCreateConverter(TECObjectRef* out, TextEncoding from, TextEncoding to);
OSStatus TECDisposeConverter(TECObjectRef conv);
// Converts as much as it can; stops at the first byte or unit without an exact counterpart
// (kTECNoConversionPathErr... here kTextUndefinedElementErr) or when the output is full.
OSStatus TECConvertText(TECObjectRef conv, const UInt8* in, ByteCount inLen, ByteCount* inRead,
                        UInt8* out, ByteCount outLen, ByteCount* outWritten);

// Direct table look-ups behind the converters. 0 means "no exact counterpart" for every
// character other than U+0000 itself.
UniChar OzMacRomanToUnicode(UInt8 b);
UniChar OzWinLatin1ToUnicode(UInt8 b);  // 0 for the five bytes Windows Latin-1 leaves undefined
bool OzUnicodeToMacRoman(UTF32Char c, UInt8* out);
bool OzUnicodeToWinLatin1(UTF32Char c, UInt8* out);
// The system script's lossy forms (Mac Roman), which never fail. Bytes to UTF-16: min(n, cap)
// bytes, one unit each; returns the units written. UTF-16 to bytes: up to n units into at
// most cap bytes, a surrogate pair as one character, a character Mac Roman lacks as '?';
// returns the bytes written and, in *unitsRead (when given), the units consumed.
int32_t OzMacRomanToUnicodeLossy(const UInt8* src, int32_t n, UniChar* dst, int32_t cap);
int32_t OzUnicodeToMacRomanLossy(const UniChar* src, int32_t n, UInt8* dst, int32_t cap, int32_t* unitsRead);

// Substitute control: the next n converter creations fail (to test "tried again next use").
void OzTECFailCreations(int n);

OZ_MAC_API_END
