// Character conversions between UTF-16 and the byte encodings of data files and host
// strings, by the XTension's encoding numbers (shared with the text stream and the engine):
// 1 ASCII, 2 Windows Latin (Windows-1252), 3 Mac Roman, 4 UTF-8, 5/6 UTF-16 little/big
// endian, 7/8 UTF-32 little/big endian.
#pragma once
#include "mac/MacTypes.h"
#include "xtension/xcs.h"

enum : SInt32 {
  kOzEncASCII = 1,
  kOzEncWinLatin = 2,
  kOzEncMacRoman = 3,
  kOzEncUTF8 = 4,
  kOzEncUTF16LE = 5,
  kOzEncUTF16BE = 6,
  kOzEncUTF32LE = 7,
  kOzEncUTF32BE = 8,
};

// Unicode values of the bytes 0x80..0xFF: Mac OS Roman (euro at 0xDB) and Windows-1252
// (0 at its five undefined bytes).
extern const UniChar* const ozlib_ufrommmap;
extern const UniChar* const ozlib_ufromwmap;

// One code point to one byte: below 128 the value itself, else its table position + 128;
// -1 when there is none (ASCII: from 128 on).
SInt16 ozlib_cvtx2ascii(SInt32 codePoint);
SInt16 ozlib_cvtx2mac(SInt32 codePoint);
SInt16 ozlib_cvtx2win(SInt32 codePoint);

// UTF-8 of one code point into `room` bytes: the byte count, 0 when it does not fit,
// -1 for a negative code point; above U+10FFFF writes '?'.
SInt32 ozlib_cvtx2utf8(SInt32 codePoint, UInt8* out, SInt32 room);
// One UTF-8 sequence (overlong forms accepted): the code point, or -1 for a bad or cut
// sequence, a surrogate, U+FFFE, U+FFFF or a value above U+10FFFF.
SInt32 ozlib_cvtutf82x(const UInt8* bytes, SInt32 count, SInt32* used);

// Bytes of an encoding to UTF-16 (not terminated). *capacity is the room in units on entry
// and the units written on return. Returns 1 when everything was converted, 0 otherwise.
// In and out may be the same buffer.
SInt16 ozlib_cvtu2xchars(const UInt8* bytes, SInt32 count, SInt32 encoding, xchar* out, SInt32* capacity);
// UTF-16 to bytes of an encoding; *capacity is room in bytes on entry, bytes written on return.
SInt16 ozlib_cvtx2uchars(const xchar* s, SInt32 length, UInt8* out, SInt32* capacity, SInt32 encoding);
// UTF-16 to 32-bit characters and back; counts in characters and units.
SInt16 ozlib_cvtx2wchars(const xchar* s, SInt32 length, UInt32* out, SInt32* count);
SInt16 ozlib_cvtw2xchars(const UInt32* wide, SInt32 count, xchar* out, SInt32* capacity);

// Mac Roman text of at most capacity - 1 bytes for messages: the whole string when it fits,
// else its start, "[...]" and its end.
void ozlib_abbrevxstr(StringPtr out, SInt32 capacity, const xchar* s, SInt32 length);
