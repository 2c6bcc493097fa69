/*
 * Checks the text of dates and times through one table: a row holds seconds, a form and the wanted
 * string. The loop calls DateString when the form is zero or above, and TimeString for the two
 * negative markers.
 */
#include "mac/DateTimeUtils.h"
#include "oztest/MacStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DateTimeUtils, WritesDatesAndTimesInEachForm) {
  // 2026-12-15 07:05:09 and 1904-01-01 00:00:00 (a Friday), 2000-02-29 13:00:00.
  // Mac seconds are local time; these count from 1904-01-01 00:00 directly.
  constexpr UInt32 kMacEpochOffset = 2082844800u;
  // 20802 whole days after 1970 leave 25509 seconds, which is 7:05:09. The sum, 3880163109, needs
  // an unsigned 32-bit type.
  const UInt32 secs = 1797318309u + kMacEpochOffset;
  const UInt32 leapDay = 951829200u + kMacEpochOffset;
  constexpr int kTime = -1, kTimeWithSeconds = -2;  // else a date form
  const struct {
    UInt32 secs;
    int form;
    const char* want;
  } cases[] = {
      {secs, abbrevDate, "Tue, Dec 15, 2026"}, {secs, shortDate, "12/15/26"},
      {0, longDate, "Friday, January 1, 1904"}, {leapDay, abbrevDate, "Tue, Feb 29, 2000"},
      {secs, kTimeWithSeconds, "7:05:09 AM"},   {leapDay, kTime, "1:00 PM"},
      {0, kTime, "12:00 AM"},
  };
  for (const auto& c : cases) {
    Str255 s;
    if (c.form >= 0)
      DateString(c.secs, SInt16(c.form), s, nullptr);
    else
      TimeString(c.secs, c.form == kTimeWithSeconds, s, nullptr);
    EXPECT_EQ(oztest::P(s), c.want) << c.secs << " form " << c.form;
  }
}

}  // namespace
