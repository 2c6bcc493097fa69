/*
 * Runs a tick clock, 60 ticks to the second, that starts out virtual. In that state Delay adds to
 * a counter instead of sleeping, and TickCount returns the counter, so time moves only when code
 * here is told to move it. The date is separate: a nonzero fixed value replaces the host's local
 * time.
 */
#include "mac/OSUtils.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {
bool gVirtual = true;
UInt32 gVirtualTicks = 1;
std::function<void(UInt32)> gDelayHook;
UInt32 gFixedDate = 0;

// Seconds between 1904-01-01 and 1970-01-01.
constexpr int64_t kMacEpochOffset = 2082844800;

UInt32 RealTicks() {
  using namespace std::chrono;
  auto t = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return UInt32(t * 60 / 1000);
}
}  // namespace

UInt32 TickCount() { return gVirtual ? gVirtualTicks : RealTicks(); }

void Delay(UInt32 ticks, UInt32* finalTicks) {
  if (gVirtual) {
    gVirtualTicks += ticks;
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(ticks) * 1000 / 60));
  }
  // Runs after the clock has moved and before finalTicks is filled, so ticks the hook adds are
  // included there.
  if (gDelayHook) gDelayHook(TickCount());
  if (finalTicks) *finalTicks = TickCount();
}

UInt32 OzUnixToMacTime(int64_t unixSecs) {
  // Local time, as the Mac OS clock counts it.
  std::time_t t = std::time_t(unixSecs);
  std::tm local{};
  localtime_r(&t, &local);
  return UInt32(unixSecs + local.tm_gmtoff + kMacEpochOffset);
}

void GetDateTime(UInt32* secs) {
  if (!secs) return;
  *secs = gFixedDate ? gFixedDate : OzUnixToMacTime(std::time(nullptr));
}

void OzTicksAdvance(UInt32 ticks) { gVirtualTicks += ticks; }
void OzTicksOnDelay(std::function<void(UInt32)> hook) { gDelayHook = std::move(hook); }
void OzSetDateTime(UInt32 secs) { gFixedDate = secs; }
