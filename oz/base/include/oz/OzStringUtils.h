// String utilities over the four in-memory forms the system passes around instead of string
// objects:
// - byte string: one length byte (0..255), then that many bytes in the system encoding;
//   a capacity cap counts the length byte, so the buffer holds at most cap-1 characters;
// - UTF-16 string: units ending with a zero unit; a capacity counts the terminator;
// - wide string: 32-bit code points (wchar_t) ending with zero; capacities as UTF-16;
// - C string: bytes ending with a zero byte.
// The routines allocate nothing and never fail other than by cutting. Per-character UTF-16
// routines treat a unit in D800-DBFF and the unit after it as one character.
// UTF-16 comparisons return exactly -1, 0 or 1; byte comparisons return the difference of
// the first unequal (folded) bytes as unsigned values, or of the lengths. Byte folding maps
// only A-Z to a-z.
//
// OzStringUtils (below) holds the length formatter and reader and the integer conversions.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"
#include "oz/OzUnits.h"

static_assert(sizeof(wchar_t) == 4, "wide strings are 32-bit code points");

// ---- UTF-16 strings. Copy and append routines return dst unless a result is named.
int32_t ucslen(const UniChar* s);
int32_t ucscnt(const UniChar* s);  // characters: a pair counts once
UniChar* ucscpy(UniChar* dst, int32_t cap, const UniChar* src);
UniChar* ucscat(UniChar* dst, int32_t cap, const UniChar* src);
UniChar* ucsncat(UniChar* dst, const UniChar* src, int32_t n);  // caller has length+n+1 units
UniChar* ucsncpy(UniChar* dst, const UniChar* src, int32_t n);  // zero-filled; no terminator at n
int32_t ucscatc(UniChar* dst, int32_t cap, UTF32Char c);        // 0, or -1 (nothing written)
const UniChar* umemchr(const UniChar* s, UniChar c, int32_t n);
UniChar* umemchr(UniChar* s, UniChar c, int32_t n);
int32_t umemcmp(const UniChar* a, const UniChar* b, int32_t n);
const UniChar* ucsdec(const UniChar* start, const UniChar* pos);
UniChar* ucsdec(UniChar* start, UniChar* pos);
const UniChar* ucschr(const UniChar* s, UTF32Char c);
UniChar* ucschr(UniChar* s, UTF32Char c);
int32_t ucscmp(const UniChar* a, const UniChar* b);
int32_t ucsicmp(const UniChar* a, const UniChar* b);
int32_t ucsnicmp(const UniChar* a, const UniChar* b, int32_t n);  // n characters
int32_t umemicmp(const UniChar* a, const UniChar* b, int32_t n);  // n units of a
int32_t ucscmp_ss(const UniChar* u, ConstStr255Param p);   // bytes of p taken as code values
int32_t ucsicmp_ss(const UniChar* u, ConstStr255Param p);
bool skipwhite(const UniChar** pp, const UniChar* end);
bool skipwhite(UniChar** pp, const UniChar* end);

// ---- Conversions between the forms.
int32_t ucscat_ssn(UniChar* dst, int32_t cap, const UInt8* bytes, int32_t n);  // 0 or -1 (cut)
int32_t ucscat_ss(UniChar* dst, int32_t cap, ConstStr255Param p);
int32_t ucscpy_ss(UniChar* dst, int32_t cap, ConstStr255Param p);
int32_t sstoucs(UniChar* dst, ConstStr255Param p, int32_t cap);  // units written
int32_t ucstoss(StringPtr p, const UniChar* u, int32_t cap);     // the length
int32_t sstowcs(wchar_t* w, ConstStr255Param p, int32_t cap);    // characters written
int32_t wcstoss(StringPtr p, const wchar_t* w, int32_t cap);     // the length; '?' for no byte
int32_t ucscat_wcs(UniChar* dst, int32_t cap, const wchar_t* w);  // 0 or -1 (cut)
int32_t ucscpy_wcs(UniChar* dst, int32_t cap, const wchar_t* w);
int32_t wcscat_ucs(wchar_t* w, int32_t cap, const UniChar* u);    // 0 or -1 (cut)
int32_t wcscpy_ucs(wchar_t* w, int32_t cap, const UniChar* u);
int32_t wcsicmp(const wchar_t* a, const wchar_t* b);

// ---- Byte strings and C strings.
StringPtr STRCPY(StringPtr dst, ConstStr255Param src);  // dst holds 256 bytes
StringPtr pstrcpyn(StringPtr dst, ConstStr255Param src, int32_t cap);
StringPtr pstrcat(StringPtr dst, ConstStr255Param src);  // caller keeps the sum within 255
StringPtr strcatn_(StringPtr dst, ConstStr255Param src, int32_t cap);
void charcat(StringPtr p, UInt8 c);              // caller keeps the length below 255
int32_t concatc2p(StringPtr p, const char* c);   // the new length; cut at 255
void strcpyc2p(StringPtr p, const char* c);      // at most 255 bytes
int32_t strcat_cs(StringPtr p, int32_t cap, const char* c);  // 0, or -1 when cut or full
StringPtr c2pstr_insitu(char* s);                // s, now a byte string (at most 255 bytes)
char* p2cstr_insitu(StringPtr p);                // p, now a C string
const UInt8* pstrchr(ConstStr255Param p, UInt8 c);
UInt8* pstrchr(StringPtr p, UInt8 c);
const UInt8* pstrstr(ConstStr255Param h, ConstStr255Param n);
UInt8* pstrstr(StringPtr h, ConstStr255Param n);
const UInt8* strstri_(ConstStr255Param h, ConstStr255Param n);
UInt8* strstri_(StringPtr h, ConstStr255Param n);
int32_t pstrcmp(ConstStr255Param a, ConstStr255Param b);
int32_t pstrcmpi(ConstStr255Param a, ConstStr255Param b);
int32_t pstrnicmp(ConstStr255Param a, ConstStr255Param b, int32_t n);
int32_t _memicmp(const void* a, const void* b, int32_t n);
int32_t _memicoll(const void* a, const void* b, int32_t n);  // system text order: -1, 0, 1

// ---- Lengths and integers as text.
class OzStringUtils {
 public:
  // The length `points` as text in `unit`, appended to an emptied dst of cap units (cut at
  // cap-1). decimals 0 is the default (1 for percent, else 3), at most 8; decimalChar 0 is '.'.
  static UniChar* UniStringFromValue(UniChar* dst, int32_t cap, double points, OzUnits unit,
                                     int32_t decimals, UniChar decimalChar);
  // Reads `length` units as a length in `unit` (suffixes, p/c compound forms, + - * / left
  // to right). False for bad text, a division by zero or a result that is not finite.
  static bool UniCharsToValue(double* result, const UniChar* text, int32_t length, OzUnits unit);
  // A decimal integer: spaces, an optional '-', digits, trailing spaces. False for anything
  // else, and for a number beyond the range of int32_t.
  static bool SysStringToInt(int32_t* result, ConstStr255Param p);
  // Decimal text of value, at most cap-1 characters (the leading ones), terminated.
  static UniChar* UniStringFromInt(UniChar* dst, int32_t cap, int32_t value);
};
