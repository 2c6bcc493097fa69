/*
 * Checks a UTF-16 string class through growth, failed allocation, editing, search, comparison and
 * conversion to and from bytes, wide characters, PMString and CFString. The cases share one
 * fixture that counts the host allocator's live blocks before and after the body, so a leaked
 * buffer fails the test that leaked it. T builds a string from a literal, U turns the result back
 * into a standard string for comparing, and P passes bytes whose first byte is their length. Some
 * calls count UTF-16 units and others whole characters, and the inputs hold surrogate pairs to
 * tell the two apart.
 */
#include <gtest/gtest.h>

#include <string>

#include "indesign/K2Memory.h"
#include "indesign/PMString.h"
#include "mac/CFString.h"
#include "oz/tstring.h"

namespace {

constexpr auto npos = tstring::npos;

tstring T(const char16_t* s) { return tstring(reinterpret_cast<const UniChar*>(s)); }
std::u16string U(const tstring& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.data()), s.length()); }
// The length byte is a literal of its own ("\x03" "abc") because a hex escape runs on through
// following hex digits and would swallow the a, b and c.
const unsigned char* P(const char* withLength) { return reinterpret_cast<const unsigned char*>(withLength); }

// Lets every test start with the host allocator working and check it leaked nothing.
class TString : public testing::Test {
 protected:
  void SetUp() override { live_ = OzHostAllocLiveBlocks(); }
  void TearDown() override {
    // The test body's strings are gone by now. Resetting here keeps a failure that one test asked
    // for from reaching the next.
    OzHostAllocResetFailure();
    EXPECT_EQ(OzHostAllocLiveBlocks(), live_);
  }
  int32_t live_ = 0;
};

TEST_F(TString, GrowthRoundsCapacityToSixteenAndDoubles) {
  // From empty, resize doubles from 16 until the text fits: 33 units need 64, since 16 and 32 are
  // too small. Length 0 allocates nothing.
  struct { uint32_t length; uint32_t capacity; } grow[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {33, 64}, {100, 128}};
  for (auto& c : grow) {
    tstring s;
    ASSERT_TRUE(s.resize(c.length, u'x'));
    EXPECT_EQ(s.capacity(), c.capacity) << c.length;
    EXPECT_EQ(s.length(), c.length);
  }
  // Unlike resize, reserve on an empty string only rounds up to a multiple of 16, so 33 gives 48
  // and not 64.
  struct { uint32_t n; uint32_t capacity; } reserve[] = {{0, 0}, {1, 16}, {20, 32}, {32, 32}, {33, 48}};
  for (auto& c : reserve) {
    tstring s;
    ASSERT_TRUE(s.reserve(c.n));
    EXPECT_EQ(s.capacity(), c.capacity) << c.n;
    EXPECT_EQ(s.length(), 0u);
  }
  // Growing from a reserved capacity doubles it, keeping the text.
  tstring s = T(u"abc");
  ASSERT_TRUE(s.reserve(20));
  // The reserve of 20 gave 32, so 33 is the first length that no longer fits.
  s.resize(33, u'-');
  EXPECT_EQ(s.capacity(), 64u);
  EXPECT_EQ(U(s).substr(0, 4), u"abc-");
}

TEST_F(TString, OutOfMemoryLeavesTheStringAsItWas) {
  tstring s = T(u"0123456789abcdef");  // capacity 16, full
  // Both helper strings are made before allocations start to fail, as building them needs memory
  // too.
  tstring longer = T(u"more than sixteen units");
  tstring shortText = T(u"short");
  OzHostAllocFailAfter(0);
  EXPECT_FALSE(s.reserve(17));
  EXPECT_FALSE(s.resize(40));
  s.append(longer);
  s.assign(longer);
  s.insert(0, 3, 0x1F600);
  s.append("bytes", 5);
  s.assign(P("\x14" "twenty bytes of text"));
  s.assign(20, 'z');
  // One character but two units: replacing one unit of a full 16-unit buffer needs 17, so it has
  // to grow and fails.
  const UTF32TextChar pair = 0x1F600;
  s.ReplaceUTF32Chars(0, 1, &pair, 1);  // the removed character must not be lost
  EXPECT_EQ(U(s), u"0123456789abcdef");
  EXPECT_EQ(s.capacity(), 16u);
  // Within the capacity nothing needs to be allocated.
  s.assign(shortText);
  EXPECT_EQ(U(s), u"short");
  // A constructor has no result to report failure with, so a copy without memory comes out empty.
  tstring copy(s);
  EXPECT_TRUE(copy.empty());
}

TEST_F(TString, AppendAssignAndReplaceByUnits) {
  tstring s = T(u"abcdef");
  // Source and target are the same buffer, so the kept units move down within it: from unit 2 on,
  // "abcdef" becomes "cdef".
  s.assign(s, 2, npos);
  EXPECT_EQ(U(s), u"cdef");
  s.assign(s, 1, 2);
  EXPECT_EQ(U(s), u"de");
  s.append(s);  // the source is the string's own buffer, which growing frees
  s.append(s);
  s.append(s);
  // The lengths go 4, 8, 16 and now 32, so this append is the one that passes sixteen units.
  s.append(s);
  EXPECT_EQ(U(s), u"dededededededededededededededede");
  EXPECT_EQ(U(tstring(T(u"abcdef"), 4)), u"ef");
  EXPECT_TRUE(tstring(T(u"abc"), 3).empty());
  // The count of 5 is cut to the two units left after position 1. A start past the source's end,
  // as in the next case, appends nothing.
  EXPECT_EQ(U(T(u"ab").append(T(u"xyz"), 1, 5)), u"abyz");
  EXPECT_EQ(U(T(u"ab").append(T(u"xyz"), 4, 1)), u"ab");

  // The count is cut at the end of the text, and a count of 0 inserts. A position at or past the
  // end changes nothing, so replace at 4 in "abcd" does not append.
  struct { uint32_t pos, n; const char16_t* with; const char16_t* want; } replace[] = {
      {1, 2, u"XYZ", u"aXYZd"}, {0, npos, u"", u""}, {3, 1, u"", u"abc"},
      {2, 0, u"--", u"ab--cd"}, {4, 1, u"X", u"abcd"}, {9, 1, u"X", u"abcd"}};
  for (auto& c : replace) {
    tstring r = T(u"abcd");
    tstring with = T(c.with);
    r.replace(c.pos, c.n, with.data(), with.length());
    EXPECT_EQ(U(r), c.want) << c.pos << "," << c.n;
  }
  tstring e = T(u"abc");
  auto it = e.erase(e.begin() + 1);
  EXPECT_EQ(U(e), u"ac");
  EXPECT_EQ(it - e.begin(), 1);
}

TEST_F(TString, FindRfindAndCompareByUnits) {
  tstring s = T(u"abcabc");
  const UniChar bc[] = {'b', 'c'};
  // The position is the last start allowed: from 3 the match at 4 is too late and 1 is found. An
  // empty needle matches at the position, cut to the length 6. A needle of 7 units cannot fit, and
  // it must be refused before bc, which holds two, is read.
  struct { uint32_t pos, n; uint32_t want; } rfind[] = {
      {npos, 2, 4}, {3, 2, 1}, {0, 2, npos}, {3, 0, 3}, {npos, 0, 6}, {npos, 7, npos}};
  for (auto& c : rfind) EXPECT_EQ(s.rfind(bc, c.pos, c.n), c.want) << c.pos << "," << c.n;
  EXPECT_EQ(s.find('c', 3), 5u);
  EXPECT_EQ(s.find('c', 6), npos);
  EXPECT_EQ(s.compare(1, 2, bc, 2), 0);
  EXPECT_EQ(s.compare(4, npos, bc, 2), 0);
  // "b" is a prefix of "bc", and the shorter text comes first. The results are exactly -1, 0 and
  // 1, not just a sign.
  EXPECT_EQ(s.compare(4, 1, bc, 2), -1);
  EXPECT_EQ(s.compare(3, 3, bc, 2), -1);  // a before b
  EXPECT_EQ(s.compare(1, 3, bc, 2), 1);
  UniChar out[4] = {9, 9, 9, 9};
  // The arguments are count, then start. The terminator comes on top of the count, so the buffer
  // needs room for one unit more.
  EXPECT_EQ(s.copy_cstr(out, 2, 4), 2u);
  EXPECT_EQ(out[1], 'c');
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(s.copy(out, 2, 6), 0u);
}

TEST_F(TString, ByteInstantiationCollectsBytes) {
  oz_basic_string<char> b;
  b.append("odbc", 4);
  // Appends the string's own tail from position 2, "bc".
  b.append(b, 2, npos);
  EXPECT_EQ(std::string(b.data(), b.length()), "odbcbc");
  EXPECT_EQ(b.capacity(), 16u);
}

TEST_F(TString, Utf32OperationsCountPairsAsOneCharacter) {
  // a, U+1F600, b, U+10400, c
  tstring s = T(u"a\U0001F600b\U00010400c");
  EXPECT_EQ(s.length(), 7u);
  EXPECT_EQ(s.NumUTF32Chars(), 5u);
  // The pairs take units 1-2 and 4-5, so character 4 is unit 6. An index past the end gives the
  // length in units, and 0xFFFFFFFF, which is no code point, as the character.
  struct { uint32_t i; uint32_t unit; UTF32TextChar ch; } index[] = {
      {0, 0, 'a'}, {1, 1, 0x1F600}, {2, 3, 'b'}, {3, 4, 0x10400}, {4, 6, 'c'},
      {5, 7, 0xFFFFFFFFu}, {npos, 7, 0xFFFFFFFFu}};
  for (auto& c : index) {
    EXPECT_EQ(s.UTF32IndexToUTF16Index(c.i), c.unit) << c.i;
    EXPECT_EQ(s.GetUTF32Char(c.i), c.ch) << c.i;
  }
  const UTF32TextChar find[] = {'b', 0x10400};
  // Start and result count characters: b is character 2 though it is unit 3. An empty needle is
  // not found here, whereas rfind and ifind do find one.
  EXPECT_EQ(s.FindUTF32Chars(find, 0, 2), 2u);
  EXPECT_EQ(s.FindUTF32Chars(find, 3, 2), npos);
  EXPECT_EQ(s.FindUTF32Chars(find, 0, 0), npos);
  EXPECT_EQ(s.FindUTF32Chars(find + 1, 0, 1), 3u);

  tstring r = s;
  r.RemoveUTF32Chars(1, 2);
  EXPECT_EQ(U(r), u"a\U00010400c");
  r.RemoveUTF32Chars(1, npos);
  EXPECT_EQ(U(r), u"a");
  r.RemoveUTF32Chars(5, 1);
  EXPECT_EQ(U(r), u"a");

  tstring q = s;
  const UTF32TextChar with[] = {0x1F601, 'x'};
  // Three characters, which are five units, make way for two characters of three units.
  q.ReplaceUTF32Chars(1, 3, with, 2);
  EXPECT_EQ(U(q), u"a\U0001F601xc");
  tstring full = T(u"0123456789abcdef");  // growing while replacing
  full.ReplaceUTF32Chars(15, npos, with, 2);
  EXPECT_EQ(U(full), u"0123456789abcde\U0001F601x");

  tstring ins = T(u"ab");
  ins.insert(npos, 2, 0x1F600);
  EXPECT_EQ(U(ins), u"ab\xD83D\xDE00\xD83D\xDE00");
  ins.insert(1, 1, 'x');
  // Positions count characters: a, x, b and the pair are 0 to 3. Taken as a unit, 4 would split
  // the pair.
  ins.insert(4, 1, 'y');  // after the first pair
  EXPECT_EQ(U(ins), u"axb\U0001F600y\U0001F600");
  ins.InsertUTF32Chars(0, with, 2);
  EXPECT_EQ(U(ins), u"\U0001F601xaxb\U0001F600y\U0001F600");
  // A high surrogate at the very end stands alone.
  tstring lone = T(u"a\xD83D");
  EXPECT_EQ(lone.NumUTF32Chars(), 2u);
  EXPECT_EQ(lone.GetUTF32Char(1), 0xD83Du);
  EXPECT_EQ(lone.UTF32IndexToUTF16Index(2), 2u);
  // Only D800-DBFF starts a pair: the Mac Roman apple (U+F8FF) is a character of its own.
  tstring apple(P("\x02" "\xF0" "a"));
  EXPECT_EQ(apple.NumUTF32Chars(), 2u);
  EXPECT_EQ(apple.GetUTF32Char(0), 0xF8FFu);
  EXPECT_EQ(apple.icompare(P("\x02" "\xF0" "A")), 0);
  tstring n;
  n.assign(3, 0x10400);
  EXPECT_EQ(U(n), u"\U00010400\U00010400\U00010400");
}

TEST_F(TString, WideCharactersAboveTheBmpAreInsertedAsPairs) {
  // wchar_t holds a whole code point here, so these four characters become six units.
  const wchar_t wide[] = {L'x', 0x1F600, L'y', 0x10FFFF};
  // npos and the length both append, but 3, which is past the end of "ab", inserts nothing.
  struct { uint32_t pos; const char16_t* want; } cases[] = {
      {npos, u"ab" "x\U0001F600y\U0010FFFF"}, {0, u"x\U0001F600y\U0010FFFF" "ab"},
      {1, u"a" "x\U0001F600y\U0010FFFF" "b"}, {2, u"ab" "x\U0001F600y\U0010FFFF"}, {3, u"ab"}};
  for (auto& c : cases) {
    tstring s = T(u"ab");
    s.insert(c.pos, wide, 4);
    EXPECT_EQ(U(s), c.want) << c.pos;
  }
  tstring s = T(u"ab");
  s.insert(0, wide, 0);
  EXPECT_EQ(U(s), u"ab");
  // And they come back out whole.
  s.insert(npos, wide, 4);
  wchar_t out[8];
  // The count returned is of wide characters, so the six units after "ab" come out as 4.
  EXPECT_EQ(s.copy_cstr(out, npos, 2), 4u);
  EXPECT_EQ(std::wstring(out), std::wstring(wide, 4));
  EXPECT_EQ(s.compare(L"abx\U0001F600y\U0010FFFF"), 0);
}

TEST_F(TString, CaselessComparisonAndSearch) {
  tstring abc = T(u"ABC");
  struct { const char* p; int32_t icompare; } bytes[] = {
      {"\x03" "abc", 0}, {"\x02" "ab", 1}, {"\x04" "abcd", -1}, {"\x03" "abd", -1}, {"\x03" "abb", 1}, {"\x00", 1}};
  for (auto& c : bytes) EXPECT_EQ(abc.icompare(P(c.p)), c.icompare) << c.p + 1;
  EXPECT_EQ(T(u"ab").compare(P("\x03" "abc")), -1);
  EXPECT_EQ(T(u"abc").compare(P("\x03" "abc")), 0);
  EXPECT_EQ(T(u"abd").compare(P("\x03" "abc")), 1);
  EXPECT_EQ(T(u"caf\u00E9").compare(P("\x04" "caf\x8E")), 0);  // the byte in the system encoding
  // The bytes are decoded first and only then compared without case, so 0x8E, a small e acute,
  // matches the capital.
  EXPECT_EQ(T(u"\u00C9T\u00C9").icompare(P("\x03" "\x8Et\x8E")), 0);
  EXPECT_EQ(abc.icompare(L"abc"), 0);
  EXPECT_EQ(abc.icompare(L"ab"), 1);
  EXPECT_EQ(abc.icompare(reinterpret_cast<const UniChar*>(u"abcd")), -1);
  // The two letters share their high surrogate and differ in the low one, so case has to be folded
  // on the whole character and not on each unit.
  EXPECT_EQ(T(u"\U00010400").icompare(reinterpret_cast<const UniChar*>(u"\U00010428")), 0);
  EXPECT_EQ(abc.compare(L"ABD"), -1);
  EXPECT_EQ(abc.compare(L"AB"), 1);

  tstring hay = T(u"Data Source");
  tstring src = T(u"SOURCE");
  // A null needle stands for the empty string, which is found at any start up to and including the
  // length 11, but not at 12.
  struct { const tstring* needle; uint32_t pos; uint32_t want; } find[] = {
      {&src, 0, 5}, {&src, 5, 5}, {&src, 6, npos}, {nullptr, 11, 11}, {nullptr, 12, npos}, {nullptr, 3, 3}};
  tstring empty;
  for (auto& c : find) EXPECT_EQ(hay.ifind(c.needle ? *c.needle : empty, c.pos), c.want) << c.pos;
}

TEST_F(TString, CaseMappingKeepsPositions) {
  tstring s = T(u"Ab\U00010400\u00C9z");
  s.tolower();
  EXPECT_EQ(U(s), u"ab\U00010428\u00E9z");
  s.toupper();
  EXPECT_EQ(U(s), u"AB\U00010400\u00C9Z");
}

TEST_F(TString, SystemBytesAndByteStrings) {
  tstring s(P("\x05" "caf\x8E!"));
  EXPECT_EQ(U(s), u"caf\u00E9!");
  s.append("\xDB", 1);  // the euro sign in the system encoding
  EXPECT_EQ(U(s), u"caf\u00E9!\u20AC");
  unsigned char bytes[8] = {};
  EXPECT_EQ(s.copy(bytes, 3, 2), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "f\x8E!");
  Str255 p;
  tstring lacking = T(u"a\u4E00b");
  // The ideograph has no byte in the system encoding but still takes one place, so b stays third.
  EXPECT_EQ(lacking.copy_sysstr(p, 255), 3u);
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(p[1], 'a');
  EXPECT_EQ(p[3], 'b');
  tstring big;
  big.resize(300, 'x');
  EXPECT_EQ(big.copy_sysstr(p, 300), 255u);  // a byte string holds 255 bytes at most
  EXPECT_EQ(p[0], 255);
  // A start past the end still writes the length byte. Otherwise p would keep the 255 from the
  // call before.
  EXPECT_EQ(s.copy_sysstr(p, 10, 9), 0u);
  EXPECT_EQ(p[0], 0);
}

TEST_F(TString, HostFormsRoundTrip) {
  tstring s = T(u"Prix \U0001F600 \u20AC");
  PMString pm = s.AsPMString();
  EXPECT_FALSE(pm.GetTranslatable());
  EXPECT_EQ(pm.NumUTF16TextChars(), int32_t(s.length()));
  EXPECT_EQ(tstring(pm), s);

  int32_t live = OzCFLiveObjects();
  CFStringRef cf = s.CreateCFString();
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(CFStringGetLength(cf), CFIndex(s.length()));
  // The leading ">" shows that append keeps the old text and assign drops it.
  tstring back = T(u">");
  back.append(cf);
  EXPECT_EQ(U(back), u">" + U(s));
  back.assign(cf);
  EXPECT_EQ(back, s);
  // A Create function hands its reference to the caller. The count returns to its start only if
  // append and assign kept no reference of their own.
  CFRelease(cf);
  EXPECT_EQ(OzCFLiveObjects(), live);

}

}  // namespace
