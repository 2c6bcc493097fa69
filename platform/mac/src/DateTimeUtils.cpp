// Dates and times of day as text.
#include "mac/DateTimeUtils.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// month counts from 0 and weekday from Sunday = 0, to index the name tables; day counts from 1.
struct Fields {
  int year, month, day, weekday, hour, minute, second;
};

// Civil date from days since 1904-01-01 (a Friday).
Fields Split(UInt32 secs) {
  Fields f{};
  UInt32 days = secs / 86400;
  UInt32 rest = secs % 86400;
  f.hour = int(rest / 3600);
  f.minute = int(rest / 60 % 60);
  f.second = int(rest % 60);
  // Day 0 is a Friday, index 5, hence the offset.
  f.weekday = int((days + 5) % 7);
  int year = 1904;
  // Takes off whole years until the rest fits in one. The largest UInt32 is 49710 days, which ends
  // on February 6, 2040, so the loop stays short.
  for (;;) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    UInt32 len = leap ? 366 : 365;
    if (days < len) break;
    days -= len;
    ++year;
  }
  static const int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int month = 0;
  // days is now below the length of the year, so the loop breaks before month reaches 12. Day 59
  // of a leap year leaves 28 after January, which is below 29, and gives February 29.
  for (; month < 12; ++month) {
    UInt32 len = UInt32(kLen[month] + (month == 1 && leap ? 1 : 0));
    if (days < len) break;
    days -= len;
  }
  f.year = year;
  f.month = month;
  f.day = int(days) + 1;
  return f;
}

void Put(Str255 out, const char* text) {
  size_t n = std::strlen(text);
  if (n > 255) n = 255;
  // A Pascal string: the length goes in the first byte and there is no terminator.
  out[0] = UInt8(n);
  std::memcpy(out + 1, text, n);
}

}  // namespace

void DateString(UInt32 secs, SInt16 longFlag, Str255 result, Handle) {
  Fields f = Split(secs);
  char buf[64];
  if (longFlag == shortDate) {
    std::snprintf(buf, sizeof buf, "%d/%d/%02d", f.month + 1, f.day, f.year % 100);
  } else if (longFlag == abbrevDate) {
    // "%.3s" cuts the names to three letters, so 0 seconds gives "Fri, Jan 1, 1904".
    std::snprintf(buf, sizeof buf, "%.3s, %.3s %d, %d", kDays[f.weekday], kMonths[f.month], f.day, f.year);
  } else {
    std::snprintf(buf, sizeof buf, "%s, %s %d, %d", kDays[f.weekday], kMonths[f.month], f.day, f.year);
  }
  Put(result, buf);
}

void TimeString(UInt32 secs, Boolean wantSeconds, Str255 result, Handle) {
  Fields f = Split(secs);
  // Hours 0 and 12 both show as 12; 13 shows as 1.
  int h12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
  const char* half = f.hour < 12 ? "AM" : "PM";
  char buf[32];
  if (wantSeconds)
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, f.minute, f.second, half);
  else
    std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, f.minute, half);
  Put(result, buf);
}
