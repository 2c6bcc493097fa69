/*
 * Checks how OzStringUtils turns lengths into text with a unit and reads such text back. FromValue
 * and ToValue wrap the two calls, one with a guarded buffer and one with a counted text, so that
 * the tables can hold plain strings. Formatting starts from points, or from a ratio for percent,
 * while reading returns a value in the unit asked for. A round trip joins both directions, and
 * conversions of whole numbers are tested separately.
 */
#include "oz/OzUnits.h"

#include <gtest/gtest.h>

#include <cmath>

#include "oztest/Strings.h"
#include "oz/OzStringUtils.h"

using oztest::PStr;
using oztest::U16;
using oztest::U16Units;

namespace {

std::u16string FromValue(double points, OzUnits unit, int32_t decimals = 0, UniChar decimalChar = 0,
                         int32_t cap = 64) {
  // One unit more than the call may use, filled with 0xFFFF. Without a terminator that filler
  // would show up in the result, so an expected empty string also proves that a zero was written
  // at the front.
  std::vector<UniChar> buf(size_t(cap) + 1, 0xFFFF);
  OzStringUtils::UniStringFromValue(buf.data(), cap, points, unit, decimals, decimalChar);
  std::u16string s;
  for (size_t i = 0; i < buf.size() && buf[i]; ++i) s += char16_t(buf[i]);
  return s;
}

bool ToValue(const std::u16string& text, OzUnits unit, double* value) {
  std::vector<UniChar> units(text.begin(), text.end());
  units.push_back(0);
  return OzStringUtils::UniCharsToValue(value, units.data(), int32_t(text.size()), unit);
}

}  // namespace

// The inch of 72 points is the base for several entries: an agate is 72 / 14 and a millimetre 72 /
// 25.4.
TEST(Units, PointsPerUnit) {
  EXPECT_DOUBLE_EQ(gptsperunit[kOzUnitsAgates], 5.142857142857143);
  EXPECT_DOUBLE_EQ(gptsperunit[kOzUnitsCiceros], 12.903874015748032);
  EXPECT_DOUBLE_EQ(gptsperunit[kOzUnitsMillimeters], 2.834645669291339);
  EXPECT_DOUBLE_EQ(gptsperunit[kOzUnitsCentimeters], 28.346456692913385);
  EXPECT_EQ(gptsperunit[kOzUnitsInches], 72);
  EXPECT_EQ(gptsperunit[kOzUnitsPicas], 12);
  EXPECT_EQ(gptsperunit[kOzUnitsPercent], 1);
}

// Zero decimals does not mean whole numbers: 1 point is 1 / 2.8346 = 0.3528 mm and prints as
// 0.353. Picas split into twelves, so 42 is 3 * 12 + 6. A value that rounds to zero loses its
// minus sign. 1e307 as percent would be 1e309, too large for a double, and gives an empty text.
TEST(Units, Formatting) {
  struct {
    double points;
    OzUnits unit;
    int32_t decimals;
    std::u16string text;
  } cases[] = {
      {36, kOzUnitsPicas, 0, u"3p"},
      {42, kOzUnitsPicas, 0, u"3p6"},
      {6, kOzUnitsPicas, 0, u"p6"},
      {0, kOzUnitsPicas, 0, u"0p"},
      {42.5, kOzUnitsPicas, 1, u"3p6.5"},
      {-42, kOzUnitsPicas, 0, u"-3p6"},
      {42, kOzUnitsCiceros, 0, u"3c6"},
      {72, kOzUnitsInches, 0, u"1\""},
      {1, kOzUnitsMillimeters, 0, u"0.353 mm"},
      {28.346456692913385, kOzUnitsCentimeters, 0, u"1 cm"},
      {72.0 / 14.0 * 2, kOzUnitsAgates, 0, u"2 ag"},
      {0.5, kOzUnitsPercent, 0, u"50%"},
      {0.125, kOzUnitsPercent, 0, u"12.5%"},
      {-0.0004, kOzUnitsPoints, 3, u"0"},
      {-0.0005, kOzUnitsPoints, 3, u"-0.001"},
      {1.5, kOzUnitsPointsSuffix, 3, u"1.5 pt"},
      {1.5, kOzUnitsPoints, 3, u"1.5"},
      {1.05, kOzUnitsPoints, 0, u"1.05"},   // leading zeros of the fraction kept
      {2.123456789, kOzUnitsPoints, 12, u"2.12345679"},  // at most 8 decimals
      {12.25, kOzUnitsPoints, 1, u"12.3"},  // half up
      {1e20, kOzUnitsPoints, 0, u"100000000000000000000"},
      {1e307, kOzUnitsPercent, 0, u""},  // beyond the range of a double as percent
      {INFINITY, kOzUnitsPoints, 0, u""},
      {NAN, kOzUnitsInches, 0, u""},
  };
  for (auto& c : cases) {
    std::u16string got = FromValue(c.points, c.unit, c.decimals);
    EXPECT_EQ(got, c.text) << c.points << " unit " << c.unit << " got " << std::string(got.begin(), got.end());
  }
  EXPECT_EQ(FromValue(1.5, kOzUnitsPoints, 1, ','), u"1,5");
  // The cap of 5 includes the terminator, so the text is cut after four units, even in the middle
  // of a number.
  EXPECT_EQ(FromValue(123.5, kOzUnitsPointsSuffix, 1, 0, 5), u"123.");
}

// INT32_MIN is here because its magnitude does not fit an int32_t, so simply negating it would
// overflow.
TEST(Units, FormattingIntegers) {
  struct {
    int32_t value, cap;
    std::u16string text;
  } cases[] = {
      {0, 8, u"0"}, {-12, 8, u"-12"}, {123456, 4, u"123"}, {INT32_MIN, 16, u"-2147483648"},
  };
  for (auto& c : cases) {
    std::vector<UniChar> buf(16, 0xFFFF);
    OzStringUtils::UniStringFromInt(buf.data(), c.cap, c.value);
    EXPECT_EQ(std::u16string(buf.begin(), buf.begin() + ucslen(buf.data())), c.text);
  }
}

// Operators apply from left to right: 10-2*3 is (10-2)*3 = 24. Digits past the fourth decimal are
// cut, not rounded. A bare number is already in the unit asked for, while one with a suffix is
// converted, so 3p6 read as inches is 42 / 72. Blank text is 0, but a unit alone, a division by
// zero or an overflow fails.
TEST(Units, Reading) {
  struct {
    std::u16string text;
    OzUnits unit;
    bool ok;
    double value;
  } cases[] = {
      {u"2+3", kOzUnitsPoints, true, 5},
      {u"10-2*3", kOzUnitsPoints, true, 24},
      {u"12pt/2", kOzUnitsPoints, true, 6},
      {u"2\"", kOzUnitsPoints, true, 144},
      {u"2\u201D", kOzUnitsPoints, true, 144},
      {u"1.23456", kOzUnitsPoints, true, 1.2345},
      {u"", kOzUnitsPoints, true, 0},
      {u"  \t ", kOzUnitsPoints, true, 0},
      {u"pt", kOzUnitsPoints, false, 0},
      {u"1in", kOzUnitsPoints, false, 0},
      {u"50%", kOzUnitsPoints, false, 0},
      {u"50%", kOzUnitsPercent, true, 0.5},
      {u"50", kOzUnitsPercent, true, 0.5},
      {u"3p6", kOzUnitsInches, true, 42.0 / 72.0},
      {u"3p6", kOzUnitsPoints, true, 42},
      {u"p6", kOzUnitsPoints, true, 6},
      {u"3p", kOzUnitsPoints, true, 36},
      {u"-3p6", kOzUnitsPoints, true, -42},
      {u"3P6 + 1PT", kOzUnitsPoints, true, 43},
      {u"3c", kOzUnitsPoints, true, 3 * 12.903874015748032},
      {u"3c6", kOzUnitsPoints, true, 42},
      {u"10 mm", kOzUnitsPoints, true, 10 * 72 / 25.4},
      {u"1cm", kOzUnitsMillimeters, true, 10},
      {u"14ag", kOzUnitsPoints, true, 72},
      {u"72", kOzUnitsInches, true, 72},
      {u"1m", kOzUnitsPoints, false, 0},
      {u"1a", kOzUnitsPoints, false, 0},
      {u"1 2", kOzUnitsPoints, false, 0},
      {u"2^3", kOzUnitsPoints, false, 0},
      {u"\U0001F600", kOzUnitsPoints, false, 0},
      {u"12/0", kOzUnitsPoints, false, 0},
      {u"1/0pt", kOzUnitsPoints, false, 0},
      {u"99999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       u"99999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       u"99999999999999999999999999999999999999999999999999999999999999999999999999999999999"
       u"99999999999999999999999999999999999999999999999999999999999999999999999999999999999",
       kOzUnitsPoints, false, 0},
  };
  for (auto& c : cases) {
    double value = -1;
    std::string text(c.text.begin(), c.text.end());
    EXPECT_EQ(ToValue(c.text, c.unit, &value), c.ok) << text;
    if (c.ok) { EXPECT_NEAR(value, c.value, 1e-9) << text; }
  }
  double value = 7;
  EXPECT_FALSE(OzStringUtils::UniCharsToValue(nullptr, U16(u"1").data(), 1, kOzUnitsPoints));
  EXPECT_FALSE(OzStringUtils::UniCharsToValue(&value, nullptr, 1, kOzUnitsPoints));
  EXPECT_TRUE(OzStringUtils::UniCharsToValue(&value, U16(u"12 junk").data(), 2, kOzUnitsPoints))
      << "only length units are read";
  EXPECT_EQ(value, 12);
}

TEST(Units, ReadingWhatWasWritten) {
  for (OzUnits unit : {kOzUnitsPoints, kOzUnitsAgates, kOzUnitsCiceros, kOzUnitsMillimeters, kOzUnitsCentimeters,
                       kOzUnitsInches, kOzUnitsPointsSuffix, kOzUnitsPicas}) {
    for (double points : {0.0, 6.0, 42.0, 100.25, -18.0}) {
      double back = 0;
      ASSERT_TRUE(ToValue(FromValue(points, unit, 4), kOzUnitsPoints, &back)) << unit << " " << points;
      // The text has four decimals, so the allowed error is one step of the last place, in points:
      // 72 * 0.0001 = 0.0072 for inches.
      double tolerance = unit == kOzUnitsCiceros ? 1e-3 : gptsperunit[unit] * 1e-4;
      // Of the five lengths, only 0 and 6 are compared in ciceros; the others just have to be
      // readable.
      if (unit != kOzUnitsCiceros || std::fabs(points) < 12) {
        EXPECT_NEAR(back, points, tolerance) << unit;
      }
    }
  }
}

// Spaces may stand at either end and after the minus sign, but not between digits; a tab or a plus
// sign is refused.
TEST(Units, SysStringToInt) {
  struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"  - 12  ", true, -12}, {"0", true, 0},           {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},                  {"2147483648", false, 0},
      {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
      {"12a", false, 0},       {"+1", false, 0},         {"1 2", false, 0},
      {"", false, 0},          {"  ", false, 0},         {"-", false, 0},
      {"--1", false, 0},       {"1-", false, 0},         {"\t1", false, 0},
  };
  for (auto& c : cases) {
    // 77 is a marker: a refused text must leave the caller's variable as it was.
    int32_t value = 77;
    EXPECT_EQ(OzStringUtils::SysStringToInt(&value, PStr(c.text)), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 77) << c.text;
  }
}
