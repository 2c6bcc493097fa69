// The XTension's UTF-16 string library: zero-terminated arrays of xchar units with
// explicit capacities, and their conversions to and from length-prefixed Mac Roman
// strings and host string objects.
//
// Capacities count units (xchar buffers) or bytes (length-prefixed strings) and include
// the terminator or the length byte; a copy never writes past its capacity and always
// terminates. Functions that work on characters join a surrogate pair into one code
// point; those that work on units do not. Conversions and appends return 0, or -1 when
// the result was cut short.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPStrings.h"

typedef UInt16 xchar;

SInt32 xcslen(const xchar* s);  // units
SInt32 xcscnt(const xchar* s);  // characters
xchar* xcscpy(xchar* dst, SInt32 capacity, const xchar* src);
xchar* ucscpyn(xchar* dst, SInt32 capacity, const xchar* src, SInt32 n);
xchar* xcscat(xchar* dst, SInt32 capacity, const xchar* src);
SInt16 xcscatc(xchar* dst, SInt32 capacity, SInt32 codePoint);
SInt16 xcsputc(xchar* out, SInt32 codePoint);  // units written: 1 or 2
xchar* xcschr(const xchar* s, SInt32 codePoint);
xchar* xcspbrk(const xchar* s, const char* set);
SInt32 xcsgetc(const xchar* s, SInt32 index);  // index -1: the last character
xchar* xcsrmv(xchar* s, SInt32 position, SInt32 n);
int xcscmp(const xchar* a, const xchar* b);
int xcsicmp(const xchar* a, const xchar* b);
int xcscmp_str(const xchar* s, ConstStr255Param text);
int xcsicmp_str(const xchar* s, ConstStr255Param text);
int xmemcmp(const xchar* a, const xchar* b, SInt32 n);
int xmemicmpu(const xchar* a, const UInt8* bytes, SInt32 n);
SInt32 toxlower(SInt32 codePoint);

// Mac Roman bytes in, Mac Roman bytes out ('?' for characters without a byte).
SInt16 xcscat_strn(xchar* dst, SInt32 capacity, const UInt8* bytes, SInt32 count);
SInt16 xcscat_str(xchar* dst, SInt32 capacity, ConstStr255Param text);
SInt16 xcscpy_str(xchar* dst, SInt32 capacity, ConstStr255Param text);
SInt16 strcat_xcs(StringPtr text, SInt32 capacity, const xchar* s);
SInt16 strcpy_xcs(StringPtr text, SInt32 capacity, const xchar* s);

// Decimal numbers. xcs2long gives -1 without a digit or for a value outside 32 bits.
SInt16 xcs2long(const xchar* s, SInt32* value);
SInt16 long2xcs(SInt32 value, xchar* s, SInt32 capacity);

// Host string objects. The caller destroys what xcsget_qxstring makes.
SInt16 xcscat_qxstring(xchar* dst, SInt32 capacity, QXStringRef hs);
SInt16 xcscpy_qxstring(xchar* dst, SInt32 capacity, QXStringRef hs);
SInt16 strcat_qxstring(StringPtr text, SInt32 capacity, QXStringRef hs);
SInt16 strcpy_qxstring(StringPtr text, SInt32 capacity, QXStringRef hs);
SInt16 xcsget_qxstring(const xchar* s, QXStringRef* hs);

// Measurements through the host's number-and-string group. `measure` is the host's
// measure code (4 a length, 100 a plain number, 101 a percentage); a value outside
// minimum..maximum fails like a text that is no number: -1, with the host error state set
// (cleared on success).
Fixed xcs2fixed(const xchar* s, SInt16 measure, Fixed minimum, Fixed maximum);
SInt16 fixed2xcs(Fixed value, SInt16 measure, xchar* s, SInt32 capacity);
