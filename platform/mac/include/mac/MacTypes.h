// Mac OS base types as the system's code uses them. Widths are exact: the system was
// written for a 32-bit machine and stores these words in files and records.
#pragma once
#include <cstddef>
#include <cstdint>
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef uint8_t  UInt8;
typedef int8_t   SInt8;
typedef uint16_t UInt16;
typedef int16_t  SInt16;
typedef uint32_t UInt32;
typedef int32_t  SInt32;
typedef uint64_t UInt64;
typedef int64_t  SInt64;

typedef unsigned char Boolean;  // 0 false, anything else true
typedef char* Ptr;
typedef Ptr* Handle;
typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 OSType;
typedef OSType ResType;
typedef UInt32 FourCharCode;
typedef UInt16 UniChar;
typedef UInt32 UniCharCount;
typedef UInt32 UTF32Char;
typedef SInt32 Size;
typedef UInt32 ByteCount;
typedef SInt16 ResID;
typedef SInt16 ScriptCode;
typedef SInt16 LangCode;
typedef UInt32 TextEncoding;
typedef SInt64 SInt64Value;

// Length-prefixed byte strings: one length byte, then up to 255 bytes.
typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str31[32];
typedef unsigned char Str32[33];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef StringPtr* StringHandle;

#ifndef nil
#define nil nullptr
#endif

enum : Boolean { kMacFalse = 0, kMacTrue = 1 };

// 'abcd' as an OSType, without relying on multi-character literals.
constexpr OSType OzFourCC(const char (&s)[5]) {
  return (OSType(UInt8(s[0])) << 24) | (OSType(UInt8(s[1])) << 16) |
         (OSType(UInt8(s[2])) << 8) | OSType(UInt8(s[3]));
}

OZ_MAC_API_END
