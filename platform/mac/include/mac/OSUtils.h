// Tick clock (60 ticks a second) and date-time stamps. The clock is virtual by default in
// tests: Delay() advances it instead of sleeping, so retry loops run instantly and
// deterministically. Hooks run at every Delay so tests can free a busy file "meanwhile".
#pragma once
#include <functional>
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

UInt32 TickCount();
void Delay(UInt32 ticks, UInt32* finalTicks);

// Seconds since 1904-01-01 00:00 local time (the Mac OS epoch).
void GetDateTime(UInt32* secs);

// Substitute controls.
void OzTicksAdvance(UInt32 ticks);
void OzTicksOnDelay(std::function<void(UInt32 now)> hook);  // empty function removes it
void OzSetDateTime(UInt32 secs);      // fixes GetDateTime; 0 returns to the real clock
UInt32 OzUnixToMacTime(int64_t unixSecs);

OZ_MAC_API_END
