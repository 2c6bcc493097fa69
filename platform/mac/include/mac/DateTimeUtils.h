// International Utilities: dates and times of day as text, the way the system's
// international settings write them (US English here, fixed so output is deterministic).
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : SInt16 { shortDate = 0, abbrevDate = 1, longDate = 2 };

// secs: seconds since 1904-01-01 (local time). shortDate "12/15/26", abbrevDate
// "Tue, Dec 15, 2026", longDate "Tuesday, December 15, 2026". intlHandle is not read.
void DateString(UInt32 secs, SInt16 longFlag, Str255 result, Handle intlHandle);
// "7:05 AM", or "7:05:09 AM" with wantSeconds.
void TimeString(UInt32 secs, Boolean wantSeconds, Str255 result, Handle intlHandle);

OZ_MAC_API_END
