// Host string objects and the host's Unicode conversion and number-and-string groups.
//
// A host string is an immutable sequence of UTF-16 units owned by the host; the XTension
// makes one for each host call and destroys it right after. The conversion group turns
// one into bytes of an 8-bit encoding; the number-and-string group reads and writes
// measurements as text.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef struct OpaqueQXString* QXStringRef;
typedef SInt32 Fixed;  // 16.16 fixed point

// Strings. Create returns 0 on success or memFullErr.
OSStatus QXStringCreateFromUniChars(const UniChar* units, SInt32 count, QXStringRef* out);
void QXStringDestroy(QXStringRef s);
SInt32 QXStringGetLength(QXStringRef s);          // units; 0 for null
const UniChar* QXStringGetBuffer(QXStringRef s);  // not terminated; null for null
SInt32 OzQXStringLiveCount();                     // strings not yet destroyed (for tests)

// Unicode conversion group: the string as bytes of kTextEncodingMacRoman or
// kTextEncodingWindowsLatin1. Characters without a byte become '?'. Writes at most
// `capacity` bytes and the byte count to *outLen; returns paramErr for a null string,
// an unknown encoding or a negative capacity, and -1 (qErr) when the bytes were cut.
OSStatus QXStringConvertToBytes(QXStringRef s, TextEncoding encoding, UInt8* out, SInt32 capacity,
                                SInt32* outLen);

// Number-and-string group. A measure code picks the number form: 4 a length in points
// with an optional unit ("pt", "p" picas, "in" or '"', "mm", "cm", "ag" agates,
// "c" ciceros), 100 a plain number, 101 a percentage (100 reads as 1.0); 10000 added to
// a code writes the number without its unit. Reading fails (paramErr) on anything but
// optional blanks around one number and unit.
OSStatus QXStringToFixed(QXStringRef s, SInt16 measure, Fixed* out);
OSStatus QXStringFromFixed(Fixed value, SInt16 measure, QXStringRef* out);

OZ_XP_API_END
