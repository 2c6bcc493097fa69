/*
 * Checks the xcs routines, which work on zero-terminated UTF-16 strings and convert them to and
 * from Mac Roman Pascal strings, host strings, integers and Fixed measurements. Each test builds
 * its input with X, calls a routine and reads the result back through U or P. Two rules run
 * through the cases: positions count characters, so a surrogate pair is one, while capacities
 * count storage units and include the terminator or length byte.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oztest/MacStrings.h"
#include "xpress/XPErrors.h"
#include "xtension/xcs.h"

namespace {

// Returns a zero-filled buffer with room for at least the text and its terminator; a larger
// capacity leaves space for appending. Used inside a call, the temporary lives until the end of
// that statement, so a pointer from it must not be kept.
std::vector<xchar> X(std::u16string s, size_t capacity = 0) {
  std::vector<xchar> v(s.begin(), s.end());
  v.resize(std::max(capacity, v.size() + 1), 0);
  return v;
}

std::u16string U(const xchar* s) { return std::u16string(s, s + xcslen(s)); }
using oztest::P;

}  // namespace

TEST(Xcs, CharactersJoinSurrogatePairs) {
  auto s = X(u"A\U0001F600b");
  EXPECT_EQ(xcslen(s.data()), 4);
  EXPECT_EQ(xcscnt(s.data()), 3);
  // The index counts characters, so 'b' is at 2 although it is the fourth unit. Index -1 means the
  // last character; an index past the end gives -1.
  struct { SInt32 index, expected; } cases[] = {{0, 'A'}, {1, 0x1F600}, {2, 'b'}, {3, -1}, {-1, 'b'}};
  for (auto c : cases) EXPECT_EQ(xcsgetc(s.data(), c.index), c.expected) << c.index;
  auto t = X(u"A\U0001F600");
  EXPECT_EQ(xcsgetc(t.data(), -1), 0x1F600);
  EXPECT_EQ(xcsgetc(X(u"").data(), -1), -1);
  EXPECT_EQ(xcschr(s.data(), 0x1F600), s.data() + 1);
  EXPECT_EQ(xcschr(s.data(), 'z'), nullptr);
  EXPECT_EQ(xcspbrk(s.data(), "xb"), s.data() + 3);
  EXPECT_EQ(xcspbrk(X(u"\u00E9").data(), "\xE9"), nullptr);  // set bytes are signed
}

TEST(Xcs, CopiesAndAppendsStayWithinTheCapacity) {
  xchar buf[6] = {0x7777, 0x7777, 0x7777, 0x7777, 0x7777, 0x7777};
  xcscpy(buf, 0, X(u"abc").data());
  EXPECT_EQ(buf[0], 0x7777);  // capacity 0 writes nothing
  EXPECT_EQ(U(xcscpy(buf, 4, X(u"abcdef").data())), u"abc");
  EXPECT_EQ(U(ucscpyn(buf, 6, X(u"abcdef").data(), 2)), u"ab");
  EXPECT_EQ(U(xcscat(buf, 6, X(u"xyz").data())), u"abxyz");
  EXPECT_EQ(U(xcscat(buf, 6, X(u"q").data())), u"abxyz");  // already full
  EXPECT_EQ(buf[5], 0);

  // Three letters, a surrogate pair and the terminator need 6 units, so a capacity of 5 refuses
  // the pair and leaves the text alone, while a single 'd' just fits.
  auto d = X(u"abc", 5);  // two units left, the terminator's included
  EXPECT_EQ(xcscatc(d.data(), 5, 0x1F600), -1);
  EXPECT_EQ(U(d.data()), u"abc");
  // 0x110000 is one past the last Unicode code point.
  for (SInt32 none : {-1, 0x110000}) EXPECT_EQ(xcscatc(d.data(), 5, none), -1);  // no character
  EXPECT_EQ(U(d.data()), u"abc");
  EXPECT_EQ(xcscatc(d.data(), 5, 'd'), 0);
  auto e = X(u"ab", 6);
  EXPECT_EQ(xcscatc(e.data(), 6, 0x1F600), 0);
  EXPECT_EQ(U(e.data()), u"ab\U0001F600");
}

// Position and count are in characters, so removing one at position 1 takes both halves of the
// pair. A count beyond the end stops there, and a start beyond it changes nothing.
TEST(Xcs, RemoveCountsCharacters) {
  struct { std::u16string in; SInt32 pos, n; std::u16string out; } cases[] = {
      {u"a\U0001F600bc", 1, 1, u"abc"}, {u"abcdef", 2, 100, u"ab"},
      {u"abc", 5, 1, u"abc"},           {u"abc", 0, 0, u"abc"},
  };
  for (auto& c : cases) {
    auto s = X(c.in);
    EXPECT_EQ(U(xcsrmv(s.data(), c.pos, c.n)), c.out);
  }
}

TEST(Xcs, Comparisons) {
  const unsigned char abc[] = "\x03" "ABC";
  EXPECT_EQ(xcscmp(X(u"abc").data(), X(u"abd").data()), -1);
  EXPECT_EQ(xcscmp(X(u"abc").data(), X(u"abc").data()), 0);
  // Unit by unit the order would be reversed, because the pair starts with 0xD83D, which is below
  // 0xFFFD.
  EXPECT_EQ(xcscmp(X(u"\U0001F600").data(), X(u"\uFFFD").data()), 1);  // by code point
  EXPECT_EQ(xcsicmp(X(u"\u00C9T\u00C9").data(), X(u"\u00E9t\u00E9").data()), 0);
  EXPECT_EQ(xcscmp_str(X(u"ABC").data(), abc), 0);
  EXPECT_EQ(xcscmp_str(X(u"ABCD").data(), abc), 1);
  EXPECT_EQ(xcsicmp_str(X(u"abc").data(), abc), 0);
  const xchar au[] = {'A', 0xC9};
  const UInt8 ab[] = {'a', 0xC9};
  EXPECT_EQ(xmemicmpu(au, ab, 2), 0);
  EXPECT_EQ(xmemcmp(X(u"\uFFFF").data(), X(u"a").data(), 1), 1);  // unsigned
  // Characters beyond 0xFFFF come back unchanged: 0x10400 has a lowercase form but keeps its
  // value.
  struct { SInt32 in, out; } lower[] = {{'A', 'a'}, {'[', '['}, {0xC9, 0xE9}, {0x0416, 0x0436},
                                        {0xE9, 0xE9}, {0x10400, 0x10400}};
  for (auto c : lower) EXPECT_EQ(toxlower(c.in), c.out) << std::hex << c.in;
}

TEST(Xcs, MacRomanStrings) {
  xchar buf[5] = {0};
  const unsigned char cafe[] = "\x04" "caf\x8E";
  EXPECT_EQ(xcscpy_str(buf, 5, cafe), 0);
  EXPECT_EQ(U(buf), u"caf\u00E9");
  EXPECT_EQ(xcscat_str(buf, 5, cafe), -1);  // full: nothing fits, still terminated
  EXPECT_EQ(buf[4], 0);
  EXPECT_EQ(xcscpy_str(buf, 3, cafe), -1);
  EXPECT_EQ(U(buf), u"ca");

  // Characters without a Mac Roman form become "?", one for a whole surrogate pair.
  Str255 text;
  EXPECT_EQ(strcpy_xcs(text, 256, X(u"\u00E9\u4E00\U0001F600").data()), 0);
  EXPECT_EQ(P(text), "\x8E??");
  // The capacity of 5 covers the length byte and four characters; three are taken, so just "x"
  // fits and the cut is reported.
  EXPECT_EQ(strcat_xcs(text, 5, X(u"xyz").data()), -1);
  EXPECT_EQ(P(text), "\x8E??x");
}

// Leading white space and a sign are accepted and reading stops at the first non-digit, so "-12x"
// gives -12, unlike ozlib_str2long, which refuses trailing letters. Values outside SInt32 fail.
TEST(Xcs, Numbers) {
  struct { std::u16string in; SInt16 result; SInt32 value; } cases[] = {
      {u"  \t-12x", 0, -12},         {u"+7", 0, 7},       {u"0042", 0, 42},
      {u"2147483647", 0, INT32_MAX}, {u"-2147483648", 0, INT32_MIN},
      {u"2147483648", -1, 0},        {u"99999999999999999999", -1, 0},
      {u"", -1, 0},                  {u" - 1", -1, 0},    {u"x1", -1, 0},
  };
  for (auto& c : cases) {
    SInt32 v = 0;
    EXPECT_EQ(xcs2long(X(c.in).data(), &v), c.result) << std::string(c.in.begin(), c.in.end());
    if (c.result == 0) {
      EXPECT_EQ(v, c.value);
    }
  }
  xchar buf[12];
  EXPECT_EQ(long2xcs(INT32_MIN, buf, 12), 0);
  EXPECT_EQ(U(buf), u"-2147483648");
  EXPECT_EQ(long2xcs(-45, buf, 4), 0);
  // "-456" needs 5 units with its terminator, one more than "-45".
  EXPECT_EQ(long2xcs(-456, buf, 4), -1);
}

TEST(Xcs, HostStrings) {
  QXStringRef hs = nullptr;
  ASSERT_EQ(xcsget_qxstring(X(u"ab\U0001F600").data(), &hs), 0);
  xchar buf[4];
  // Three units are usable and "ab" takes two, so the pair does not fit and is dropped whole.
  EXPECT_EQ(xcscpy_qxstring(buf, 4, hs), -1);  // never half a pair
  EXPECT_EQ(U(buf), u"ab");
  Str255 text = {0};
  EXPECT_EQ(strcpy_qxstring(text, 256, hs), 0);
  EXPECT_EQ(P(text), "ab?");
  EXPECT_EQ(strcpy_qxstring(text, 3, hs), -1);
  EXPECT_EQ(P(text), "ab");
  QXStringDestroy(hs);

  ASSERT_EQ(xcsget_qxstring(X(u"").data(), &hs), 0);
  // Cleared first, so the code read below must come from the empty string's conversion.
  xtseterror(0);
  EXPECT_EQ(strcpy_qxstring(text, 256, hs), -1);
  EXPECT_EQ(xtgeterror(), 4);
  QXStringDestroy(hs);
  EXPECT_EQ(OzQXStringLiveCount(), 0);
}

// Fixed has 16 fraction bits, so 50% is 1 << 15. Lengths come out in points: "1in" is 72, and
// "1p6" is 12 + 6 = 18. Unknown units and values outside the given limits, such as 40000 against
// 1000, return -1.
TEST(Xcs, Measurements) {
  struct { std::u16string in; SInt16 measure; Fixed expected; } cases[] = {
      {u"12", 4, 12 << 16},    {u" 1in ", 4, 72 << 16}, {u"1p6", 4, 18 << 16},
      {u"50%", 101, 1 << 15},  {u"2.5", 100, 0x28000}, {u"12 pt", 4, 12 << 16},
      {u"abc", 100, -1},       {u"1x", 4, -1},          {u"40000", 100, -1},
  };
  for (auto& c : cases)
    EXPECT_EQ(xcs2fixed(X(c.in).data(), c.measure, -(1000 << 16), 1000 << 16), c.expected)
        << std::string(c.in.begin(), c.in.end());
  EXPECT_NE(xtgeterror(), 0);
  xchar buf[32];
  EXPECT_EQ(fixed2xcs(0x18000, 10100, buf, 32), 0);
  EXPECT_EQ(U(buf), u"1.5");
  EXPECT_EQ(fixed2xcs(0x18000, 4, buf, 32), 0);
  EXPECT_EQ(U(buf), u"1.5 pt");
  EXPECT_EQ(fixed2xcs(0x18000, 4, buf, 3), -1);
}
