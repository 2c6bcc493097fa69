#include "mac/DateTimeUtils.h"
#include "oztest/MacStrings.h"

#include <gtest/gtest.h>

#include <string>


namespace {



TEST(DateTimeUtils, WritesDatesAndTimesInEachForm) {
  // 2026-12-15 07:05:09 and 1904-01-01 00:00:00 (a Friday), 2000-02-29 13:00:00.
  // Mac seconds are local time; these count from 1904-01-01 00:00 directly.
  constexpr UInt32 kMacEpochOffset = 2082844800u;
  const UInt32 secs = 1797318309u + kMacEpochOffset;
  const UInt32 leapDay = 951829200u + kMacEpochOffset;
  Str255 s;
  DateString(secs, abbrevDate, s, nullptr);
  EXPECT_EQ(oztest::P(s), "Tue, Dec 15, 2026");
  DateString(secs, shortDate, s, nullptr);
  EXPECT_EQ(oztest::P(s), "12/15/26");
  DateString(0, longDate, s, nullptr);
  EXPECT_EQ(oztest::P(s), "Friday, January 1, 1904");
  DateString(leapDay, abbrevDate, s, nullptr);
  EXPECT_EQ(oztest::P(s), "Tue, Feb 29, 2000");
  TimeString(secs, true, s, nullptr);
  EXPECT_EQ(oztest::P(s), "7:05:09 AM");
  TimeString(leapDay, false, s, nullptr);
  EXPECT_EQ(oztest::P(s), "1:00 PM");
  TimeString(0, false, s, nullptr);
  EXPECT_EQ(oztest::P(s), "12:00 AM");
}

}  // namespace
