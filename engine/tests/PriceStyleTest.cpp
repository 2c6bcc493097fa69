/*
 * Pins down how a price text becomes an integer part and decimals, how digits are grouped, and how
 * a style held by a descriptor turns a price into output text. The first two tests work on bare
 * strings. The third needs a loaded descriptor and ends by deleting its style set, so checks that
 * need a style must come before that.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "engine/tbxdd.h"
#include "oz/tstring.h"

namespace oztest {
namespace {

TEST(PriceStyle, ParsesPricesIntoIntegerPartAndDecimals) {
  struct Case {
    const char* value;
    int32_t decimals;
    bool keepint, keepdec;
    const char* integer;
    const char* fraction;
    SInt16 outcome;
    SInt16 thousands;
  };
  // The outcome tells the forms apart: 0 has both parts, 1 no decimals, 2 a zero integer part, 3
  // zero throughout, 4 no number, 5 an empty value. Surplus decimals are cut, not rounded: 12.999
  // with two decimals gives 99.
  const Case cases[] = {
      {"1234.5", 2, false, false, "1234", "50", 0, 0},
      {"1,234.5", 2, false, false, "1234", "50", 0, 1},
      {"0.05", 2, false, false, "0", "5", 2, 0},
      {"0.05", 2, false, true, "0", "05", 2, 0},
      {"0.00", 2, false, false, "0", "00", 3, 0},
      {"abc", 2, false, false, "abc", "", 4, 0},
      {"", 2, false, false, "0", "00", 5, 0},
      {".5", 2, false, false, "0", "50", 2, 0},
      {"007.10", 2, false, false, "7", "10", 0, 0},
      {"007.10", 2, true, false, "007", "10", 0, 0},
      {"12.50", 0, false, false, "12", "", 1, 0},
      {"EUR 12.999 net", 2, false, false, "12", "99", 0, 0},
      {"12", 3, false, false, "12", "000", 1, 0},
      {"-12", 2, false, false, "-12", "00", 1, 0},
      {"-0.5", 2, false, false, "-0", "50", 2, 0},
      {"-0.00", 2, false, false, "0", "00", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The outputs start filled, so a part left unwritten shows up, even where an empty fraction is
    // expected.
    tstring integer = T("junk"), fraction = T("junk"), value = T(c.value);
    SInt16 had = 7;
    SInt16 outcome = tbxdd_parseprice2substyle(&integer, &fraction, &had, &value, ',', '.', c.decimals,
                                               c.keepint, c.keepdec);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(A(integer), c.integer);
    EXPECT_EQ(A(fraction), c.fraction);
    EXPECT_EQ(had, c.thousands);
  }
}

TEST(PriceStyle, ThousandsSeparatorsCountFromTheRight) {
  // A minus sign does not count as a digit: -123 gets no separator.
  const char* cases[][2] = {{"1", "1"},         {"123", "123"},         {"1234", "1,234"},
                            {"123456", "123,456"}, {"1234567", "1,234,567"}, {"-1234", "-1,234"},
                            {"-123", "-123"},   {"", ""}};
  for (auto& c : cases) {
    tstring digits = T(c[0]);
    tbxdd_thouformat(&digits, ',');
    EXPECT_EQ(A(digits), c[1]);
  }
}

TEST(PriceStyle, BuiltInStyleFormatsWithTheDecimalSeparator) {
  Loaded dd("\t*Code\tPrice[,]\r");
  ASSERT_EQ(dd.result, 1);
  Str255 name;
  ASSERT_EQ(tbxdd_getpricestylenamebyindex(name, dd.tuple, 0), 1);
  EXPECT_EQ(P(name), "");
  EXPECT_EQ(tbxdd_getpricestylenamebyindex(name, dd.tuple, 1), 0);
  // This result is an index, so 0 is a hit and -1 a miss; from tbxdd_getpricestylenamebyindex 0
  // means no such style.
  EXPECT_EQ(tbxdd_lookuppricestyle(dd.tuple, PStr("")), 0);
  EXPECT_EQ(tbxdd_lookuppricestyle(dd.tuple, PStr("Euro")), -1);
  EXPECT_TRUE(dd.Messages().empty()) << "a price field without a style uses the built-in one";

  struct Case {
    const char* value;
    UInt16 decimal;
    const char* tags;
  };
  // The built-in style drops the decimals but keeps the separator, and does not group thousands:
  // 1234 stays ungrouped.
  const Case cases[] = {{"12.50", ',', "12,"}, {"1234", '.', "1234."}, {"-7", '.', "-7."}, {"", '.', "0."}};
  for (const Case& c : cases) {
    tstring out, value = T(c.value);
    EXPECT_EQ(tbxdd_pricedata2tags(dd.tuple, &out, PStr(""), &value, '\'', c.decimal), 0);
    EXPECT_EQ(A(out), c.tags);
  }
  tstring out, value = T("1");
  EXPECT_EQ(tbxdd_pricedata2tags(dd.tuple, &out, PStr("Euro"), &value, ',', '.'), 1);
  // Once the set is gone, even the empty name, found above, fails.
  tbxdd_deletepricestyleset(dd.tuple);
  EXPECT_EQ(dd.tuple->pricestyles, nullptr);
  EXPECT_EQ(tbxdd_pricedata2tags(dd.tuple, &out, PStr(""), &value, ',', '.'), 1);
  EXPECT_EQ(tbxdd_getpricestylenamebyindex(name, dd.tuple, 0), 0);
}

}  // namespace
}  // namespace oztest
