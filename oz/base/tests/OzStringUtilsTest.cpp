/*
 * Checks the string routines for zero-terminated UTF-16, wide and C strings and for Pascal
 * strings, whose first byte is the length. Capacities count the whole buffer, including the
 * terminator or length byte, so a capacity of n leaves room for n - 1 units. Copies that have to
 * cut do so between characters, and those that report it return -1. The tests compare whole
 * buffers as well as strings, to catch writes behind the end. Conversions translate Mac Roman
 * bytes to Unicode, whereas the comparisons with byte strings take bytes as plain code values.
 */
#include "oz/OzStringUtils.h"

#include <gtest/gtest.h>

#include <cstring>

#include "oztest/Strings.h"

using oztest::PStr;
using oztest::U16;
using oztest::U16Units;

namespace {
// Takes a fixed number of units, so zeros and whatever lies behind a terminator can be compared
// too.
std::vector<UniChar> Units(const UniChar* s, size_t n) { return std::vector<UniChar>(s, s + n); }
}  // namespace

TEST(UTF16Strings, CopyAndAppendCutAtTheCapacity) {
  std::vector<UniChar> dst = U16(u"xyz");
  ucscpy(dst.data(), 0, U16(u"ab").data());
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"xyz"))) << "cap 0 writes nothing";
  ucscpy(dst.data(), 1, U16(u"ab").data());
  EXPECT_EQ(dst[0], 0) << "cap 1 writes only the terminator";
  // Of the four characters, two fit in front of the terminator.
  ucscpy(dst.data(), 3, U16(u"abcd").data());
  EXPECT_EQ(Units(dst.data(), 3), (std::vector<UniChar>{'a', 'b', 0}));

  std::vector<UniChar> full = U16(u"abc");  // length 3
  // The string already has 3 units, more than a capacity of 3 can hold with its terminator, so the
  // append must leave it alone.
  ucscat(full.data(), 3, U16(u"d").data());
  EXPECT_EQ(U16Units(full), U16Units(U16(u"abc")));
  std::vector<UniChar> room = U16(u"ab", 4);
  ucscat(room.data(), 5, U16(u"cdef").data());
  EXPECT_EQ(U16Units(room), U16Units(U16(u"abcd")));
  // The 1 here counts units taken from the source and is not a capacity. The caller has to provide
  // the room, which is why the buffer was made larger than the 5 used above.
  ucsncat(room.data(), U16(u"xyz").data(), 1);
  EXPECT_EQ(U16Units(room), U16Units(U16(u"abcdx")));
}

TEST(UTF16Strings, BoundedCopyFillsWithZerosAndMayLeaveNoTerminator) {
  UniChar dst[6] = {9, 9, 9, 9, 9, 9};
  // The count is 5, so the two letters are followed by three zeros, and the sixth unit keeps its
  // 9.
  ucsncpy(dst, U16(u"ab").data(), 5);
  EXPECT_EQ(Units(dst, 6), (std::vector<UniChar>{'a', 'b', 0, 0, 0, 9}));
  UniChar cut[3] = {9, 9, 9};
  // Both letters use up the count and no terminator is written. The 9 behind them shows that the
  // routine stops there.
  ucsncpy(cut, U16(u"ab").data(), 2);
  EXPECT_EQ(Units(cut, 3), (std::vector<UniChar>{'a', 'b', 9}));
}

TEST(UTF16Strings, AppendingOneCharacterNeedsRoomForAllItsUnits) {
  std::vector<UniChar> buf = U16(u"ab", 2);  // cap 4: two free units, one for the terminator
  // The pair would need 2 + 2 + 1 = 5 units. It is refused whole, and half a pair is never stored,
  // while the single unit below fits exactly in 4.
  EXPECT_EQ(ucscatc(buf.data(), 4, 0x1F600), -1);
  EXPECT_EQ(U16Units(buf), U16Units(U16(u"ab")));
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(ucscatc(buf.data(), 4, 'c'), 0);
  EXPECT_EQ(U16Units(buf), U16Units(U16(u"abc")));
  std::vector<UniChar> wide = U16(u"a", 3);
  EXPECT_EQ(ucscatc(wide.data(), 4, 0x1F600), 0);
  EXPECT_EQ(Units(wide.data(), 4), (std::vector<UniChar>{'a', 0xD83D, 0xDE00, 0}));
}

TEST(UTF16Strings, CharactersAndSurrogatePairs) {
  // The units are a, D83D, DE00, F800 and b: five units but four characters, at indexes 0, 1, 3
  // and 4.
  std::vector<UniChar> s = U16(u"a\U0001F600\uF800b");
  EXPECT_EQ(ucslen(s.data()), 5);
  EXPECT_EQ(ucscnt(s.data()), 4) << "a pair is one character, F800 is never a pair";
  EXPECT_EQ(ucschr(s.data(), 0x1F600), s.data() + 1);
  EXPECT_EQ(ucschr(s.data(), 'b'), s.data() + 4);
  EXPECT_EQ(ucschr(s.data(), 0xDE00), nullptr) << "the low half is not a character of its own";
  // umemchr looks at single units, so unlike ucschr it finds the low half at index 2. In the next
  // check the count of 4 ends just before the b at index 4.
  EXPECT_EQ(umemchr(s.data(), 0xDE00, 5), s.data() + 2);
  EXPECT_EQ(umemchr(s.data(), 'b', 4), nullptr);

  // Stepping back: over a pair at once, never before the start.
  EXPECT_EQ(ucsdec(s.data(), s.data() + 3), s.data() + 1);
  // F800 lies outside the surrogate range, so stepping back from b moves one unit, to index 3.
  EXPECT_EQ(ucsdec(s.data(), s.data() + 4), s.data() + 3);
  EXPECT_EQ(ucsdec(s.data(), s.data() + 1), s.data());
  EXPECT_EQ(ucsdec(s.data(), s.data()), s.data());

  // A high surrogate just before the terminator is a character of its own: the walk stops.
  std::vector<UniChar> lone = U16(u"a");
  lone[0] = 0xD83D;
  EXPECT_EQ(ucscnt(lone.data()), 1);
  EXPECT_EQ(ucscmp(lone.data(), lone.data()), 0);
}

// Order goes by characters, not by units: U+1F600 is above U+FFFF, although its first unit D83D is
// below FFFF. Capitals come before small letters unless case is ignored, and a string comes before
// a longer one that it begins.
TEST(UTF16Strings, ComparisonsReturnMinusOneZeroOrOne) {
  struct {
    const char16_t* a;
    const char16_t* b;
    int32_t cmp, icmp;
  } cases[] = {
      {u"abc", u"abc", 0, 0},   {u"abc", u"abd", -1, -1}, {u"abd", u"abc", 1, 1},
      {u"ab", u"abc", -1, -1},  {u"abc", u"ab", 1, 1},    {u"ABC", u"abc", -1, 0},
      {u"\u00C9t\u00C9", u"\u00E9t\u00E9", -1, 0},         {u"\U0001F600", u"\uFFFF", 1, 1},
      {u"", u"", 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ucscmp(U16(c.a).data(), U16(c.b).data()), c.cmp);
    EXPECT_EQ(ucsicmp(U16(c.a).data(), U16(c.b).data()), c.icmp);
  }
  EXPECT_EQ(ucsnicmp(U16(u"abX").data(), U16(u"ABy").data(), 2), 0);
  // Ignoring case, the third units are x and y, so a count of 3 gives -1 where a count of 2 still
  // finds both equal.
  EXPECT_EQ(ucsnicmp(U16(u"abX").data(), U16(u"ABy").data(), 3), -1);
  EXPECT_EQ(ucsnicmp(U16(u"a").data(), U16(u"b").data(), 0), 0);
  EXPECT_EQ(umemcmp(U16(u"ab\uFFFF").data(), U16(u"ab\u0001").data(), 3), 1) << "units are unsigned";
  EXPECT_EQ(umemicmp(U16(u"ABc").data(), U16(u"abd").data(), 2), 0);
  EXPECT_EQ(umemicmp(U16(u"ABc").data(), U16(u"abd").data(), 3), -1);
}

TEST(UTF16Strings, CaselessMemoryComparisonKeepsPairsWithinTheCount) {
  // The buffers hold exactly the counted units: a pair cut by the count is not read past it.
  std::vector<UniChar> a{'x', 0xD83D}, b{'x', 0xD83D};
  EXPECT_EQ(umemicmp(a.data(), b.data(), 2), 0);
  // The high halves are equal and the difference is in the low ones, so the result depends on the
  // whole pair being compared when the count includes it.
  std::vector<UniChar> c{0xD83D, 0xDE00}, d{0xD83D, 0xDE01};
  EXPECT_EQ(umemicmp(c.data(), d.data(), 2), -1);
}

TEST(UTF16Strings, ComparisonWithByteStrings) {
  struct {
    const char16_t* u;
    const char* p;
    int32_t cmp, icmp;
  } cases[] = {
      {u"abc", "ab", 1, 1},     {u"ab", "abc", -1, -1}, {u"ab", "ab", 0, 0},
      {u"AB", "ab", -1, 0},     {u"ab", "AB", 1, 0},    {u"", "", 0, 0},
      // Bytes are code values: 0x8E is Mac Roman e-acute but compares as U+008E.
      {u"\u00E9", "\x8E", 1, 1}, {u"\u008E", "\x8E", 0, 0},
  };
  for (auto& c : cases) {
    PStr p(c.p);
    EXPECT_EQ(ucscmp_ss(U16(c.u).data(), p), c.cmp) << c.p;
    EXPECT_EQ(ucsicmp_ss(U16(c.u).data(), p), c.icmp) << c.p;
  }
}

TEST(UTF16Strings, SkipWhiteStopsAtTextOrTheEnd) {
  std::vector<UniChar> s = U16(u" \t\u3000x ");
  const UniChar* p = s.data();
  // The space, the tab and the ideographic space U+3000 are skipped, and the pointer is left on
  // the x at index 3. The result is true because text was found before the end.
  EXPECT_TRUE(skipwhite(&p, s.data() + 5));
  EXPECT_EQ(p, s.data() + 3);
  p = s.data() + 4;
  EXPECT_FALSE(skipwhite(&p, s.data() + 5));
  EXPECT_EQ(p, s.data() + 5);
  p = s.data();
  // The end lies just before the x, so the range holds nothing but white space and the answer is
  // false, though text follows in the buffer.
  EXPECT_FALSE(skipwhite(&p, s.data() + 3));
}

TEST(StringConversions, ByteStringsToAndFromUTF16) {
  std::vector<UniChar> dst = U16(u"x", 8);
  // Here the byte 0x8E is translated from Mac Roman and becomes U+00E9.
  EXPECT_EQ(ucscat_ss(dst.data(), 10, PStr("caf\x8E")), 0);
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"xcaf\u00E9")));
  // A capacity of 8 holds 7 units and 5 are in use, so 1 and 2 go in, 3 is dropped and the cut is
  // reported.
  EXPECT_EQ(ucscat_ss(dst.data(), 8, PStr("123")), -1) << "cut to cap-1 units";
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"xcaf\u00E912")));
  EXPECT_EQ(ucscat_ss(dst.data(), 8, PStr("3")), -1) << "full";
  EXPECT_EQ(ucscpy_ss(dst.data(), 10, PStr("ab")), 0);
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"ab")));

  UniChar u[4];
  EXPECT_EQ(sstoucs(u, PStr("abcdef"), 4), 3);
  EXPECT_EQ(Units(u, 4), (std::vector<UniChar>{'a', 'b', 'c', 0}));

  PStr p;
  // The length is 6 because the character missing from Mac Roman still takes one byte, as a
  // question mark.
  EXPECT_EQ(ucstoss(p, U16(u"caf\u00E9\u4E00!").data(), 256), 6);
  EXPECT_EQ(p.str(), "caf\x8E?!") << "the system translator writes ? for a missing character";
  // The capacity of 4 includes the length byte, which leaves room for 3 characters.
  EXPECT_EQ(ucstoss(p, U16(u"abcdef").data(), 4), 3);
  EXPECT_EQ(p.str(), "abc");
}

TEST(StringConversions, WideStrings) {
  wchar_t w[8] = {};
  // The literal is split so that b and c are not read as further hex digits of the escape before
  // them. A capacity of 3 leaves room for two characters.
  EXPECT_EQ(sstowcs(w, PStr("a\x8E" "bc"), 3), 2);
  EXPECT_EQ(std::wstring(w), std::wstring(L"a\u00E9"));

  PStr p;
  // The emoji is one wchar_t here, so it gives one question mark and not two, and the total is 4.
  EXPECT_EQ(wcstoss(p, L"\u00E9\u4E00\U0001F600z", 256), 4);
  EXPECT_EQ(p.str(), "\x8E??z");
  EXPECT_EQ(wcstoss(p, L"abcdef", 3), 2);

  std::vector<UniChar> dst = U16(u"", 4);  // cap 5
  EXPECT_EQ(ucscat_wcs(dst.data(), 5, L"ab\U0001F600"), 0);
  EXPECT_EQ(U16Units(dst), (std::vector<UniChar>{'a', 'b', 0xD83D, 0xDE00}));
  // Only one unit is free between "ab" and the terminator, so the pair is left out whole.
  EXPECT_EQ(ucscpy_wcs(dst.data(), 4, L"ab\U0001F600"), -1) << "a pair needs two units";
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"ab")));
  // 0x110000 is beyond the last Unicode character and has no UTF-16 form. Copying stops in front
  // of it, so the b that follows is not copied either.
  const wchar_t beyond[] = {'a', wchar_t(0x110000), 'b', 0};
  EXPECT_EQ(ucscpy_wcs(dst.data(), 5, beyond), -1);
  EXPECT_EQ(U16Units(dst), U16Units(U16(u"a")));

  wchar_t out[4] = {};
  // Four units become three wide characters, because the pair joins into one, and with the
  // terminator they fill the 4 places exactly.
  EXPECT_EQ(wcscpy_ucs(out, 4, U16(u"a\U0001F600b").data()), 0);
  EXPECT_EQ(std::wstring(out), std::wstring(L"a\U0001F600b"));
  EXPECT_EQ(wcscpy_ucs(out, 3, U16(u"abc").data()), -1);
  EXPECT_EQ(std::wstring(out), std::wstring(L"ab"));
  std::vector<UniChar> lone = U16(u"aX");
  lone[1] = 0xD83D;
  EXPECT_EQ(wcscpy_ucs(out, 4, lone.data()), -1) << "a high surrogate before the end is cut";
  EXPECT_EQ(std::wstring(out), std::wstring(L"a"));

  EXPECT_EQ(wcsicmp(L"ABC", L"abc"), 0);
  EXPECT_EQ(wcsicmp(L"abc", L"abd"), -1);
  EXPECT_EQ(wcsicmp(L"abcd", L"ABC"), 1);
}

TEST(ByteStrings, CopyAndAppend) {
  PStr dst("old");
  EXPECT_EQ(STRCPY(dst, PStr("new text")), dst.s);
  EXPECT_EQ(dst.str(), "new text");
  pstrcpyn(dst, PStr("abcdef"), 4);
  EXPECT_EQ(dst.str(), "abc");
  pstrcat(dst, PStr("de"));
  EXPECT_EQ(dst.str(), "abcde");
  // A capacity of 8 allows 7 characters, so f and g are added to the five and h is cut. The next
  // call finds no room at all, while charcat takes no capacity and can still add one.
  strcatn_(dst, PStr("fgh"), 8);
  EXPECT_EQ(dst.str(), "abcdefg");
  strcatn_(dst, PStr("h"), 8);
  EXPECT_EQ(dst.str(), "abcdefg") << "already cap-1";
  charcat(dst, 'h');
  EXPECT_EQ(dst.str(), "abcdefgh");

  // The result is the new length, 8 + 2.
  EXPECT_EQ(concatc2p(dst, "ij"), 10);
  strcpyc2p(dst, "xy");
  EXPECT_EQ(dst.str(), "xy");
  EXPECT_EQ(strcat_cs(dst, 5, "z"), 0);
  EXPECT_EQ(strcat_cs(dst, 4, "w"), -1) << "length already cap-1";
  EXPECT_EQ(dst.str(), "xyz");
  // A capacity of 6 allows 5 characters: u and v fit behind "xyz", and w is cut.
  EXPECT_EQ(strcat_cs(dst, 6, "uvw"), -1) << "cut";
  EXPECT_EQ(dst.str(), "xyzuv");
}

TEST(ByteStrings, RoutinesWithoutCapacityStopAt255) {
  PStr dst(std::string(250, 'a'));
  // The length is a single byte, so 255 is the most it can tell. Of the ten b's five fit, and the
  // last of them stays at index 255 when charcat is refused below.
  pstrcat(dst, PStr(std::string(10, 'b')));
  EXPECT_EQ(dst.s[0], 255);
  charcat(dst, 'c');
  EXPECT_EQ(dst.s[0], 255);
  EXPECT_EQ(dst.s[255], 'b');
  std::string longText(300, 'x');
  EXPECT_EQ(concatc2p(dst, longText.c_str()), 255);
  strcpyc2p(dst, longText.c_str());
  EXPECT_EQ(dst.str(), std::string(255, 'x'));
}

TEST(ByteStrings, InPlaceConversionWithCStrings) {
  // The conversion works in the buffer itself, so it needs a writable array and not a literal. The
  // length byte takes the room the terminator gives up, so no extra space is needed.
  char buf[8] = "abc";
  StringPtr p = c2pstr_insitu(buf);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::memcmp(p + 1, "abc", 3), 0);
  EXPECT_STREQ(p2cstr_insitu(p), "abc");
}

TEST(ByteStrings, SearchAndComparison) {
  PStr hay("Hello World"), empty;
  // Index 0 holds the length, so the first character is at 1, the first o of "Hello" at 5 and the
  // W at 7.
  EXPECT_EQ(pstrchr(hay, 'o'), hay.s + 5);
  EXPECT_EQ(pstrchr(hay, 'z'), nullptr);
  EXPECT_EQ(pstrstr(hay, PStr("World")), hay.s + 7);
  EXPECT_EQ(pstrstr(hay, PStr("world")), nullptr);
  EXPECT_EQ(strstri_(hay, PStr("WORLD")), hay.s + 7);
  // An empty pattern matches at the first character position, even in an empty string, so the
  // result is not null.
  EXPECT_EQ(pstrstr(hay, empty), hay.s + 1);
  EXPECT_EQ(pstrstr(empty, empty), empty.s + 1);
  EXPECT_EQ(pstrstr(PStr("ab"), PStr("abc")), nullptr);

  // These comparisons return a difference and not just a sign: 'A' - 'a' is -32, and lengths 2 and
  // 4 give -2 when the shorter text begins the longer. Bytes count as unsigned, so 0x8E is above
  // the letters.
  struct {
    const char* a;
    const char* b;
    int32_t cmp, cmpi;
  } cases[] = {
      {"abc", "abc", 0, 0},  {"abc", "abd", -1, -1},         {"ab", "abcd", -2, -2},
      {"ABC", "abc", -32, 0}, {"\x8E", "a", 0x8E - 'a', 0x8E - 'a'}, {"", "", 0, 0},
  };
  for (auto& c : cases) {
    EXPECT_EQ(pstrcmp(PStr(c.a), PStr(c.b)), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(pstrcmpi(PStr(c.a), PStr(c.b)), c.cmpi) << c.a << " " << c.b;
  }
  EXPECT_EQ(pstrnicmp(PStr("ABCx"), PStr("abcy"), 3), 0);
  EXPECT_EQ(pstrnicmp(PStr("ab"), PStr("AB"), 5), 0) << "both end together";
  // When the text runs out before the count of 5, the lengths decide. In the last call of this
  // group the third characters differ, and the result is 'd' - 'b' = 2, taken after folding case.
  EXPECT_EQ(pstrnicmp(PStr("ab"), PStr("abc"), 5), -1);
  EXPECT_EQ(pstrnicmp(PStr("abc"), PStr("ab"), 5), 1);
  EXPECT_EQ(pstrnicmp(PStr("abd"), PStr("ABb"), 5), 2);
  EXPECT_EQ(_memicmp("ABCd", "abcf", 3), 0);
  EXPECT_EQ(_memicmp("ABCd", "abcf", 4), 'd' - 'f');
}

TEST(ByteStrings, SystemTextOrderIgnoresCase) {
  struct {
    const char* a;
    const char* b;
    int32_t order;
  } cases[] = {
      {"abc", "ABC", 0}, {"abc", "ABD", -1}, {"b", "a", 1},
      {"Zz", "ab", 1},  // by letters, not by byte values
      {"e", "\x8E", -1}, {"\x8E", "f", -1}, {"\x8E", "E", 1},  // e < e-acute < f
  };
  // The count comes from the first text alone, so both texts of a case must have the same length,
  // as they do in this table.
  for (auto& c : cases) EXPECT_EQ(_memicoll(c.a, c.b, int32_t(std::strlen(c.a))), c.order) << c.a << " " << c.b;
  // With a count of 0 nothing is compared, and different texts are equal.
  EXPECT_EQ(_memicoll("ab", "ba", 0), 0);
}
