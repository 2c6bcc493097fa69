/*
 * Checks text conversion between single-byte encodings, UTF-8, UTF-16 and UTF-32 against tables of
 * expected results. Single characters go through lookup tables and per-character functions, whole
 * buffers through converters that take an encoding number. A buffer converter receives its
 * capacity by address and replaces it with the count written, while its result tells whether the
 * whole input was converted. Callers therefore need both values, and must set the capacity again
 * before each call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oztest/MacStrings.h"
#include "xtension/ozcvt.h"

namespace {

std::vector<UInt8> B(std::initializer_list<int> v) { return std::vector<UInt8>(v.begin(), v.end()); }
using oztest::P;

}  // namespace

TEST(XtConversion, TablesAndSingleBytes) {
  // The tables cover only the bytes from 0x80 up, so the index is the byte less 0x80; the lower
  // half is plain ASCII.
  EXPECT_EQ(ozlib_ufrommmap[0xDB - 0x80], 0x20AC);
  EXPECT_EQ(ozlib_ufromwmap[0x80 - 0x80], 0x20AC);
  // Windows-1252 leaves these five bytes undefined, and 0 marks them in the table.
  for (int undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(ozlib_ufromwmap[undefined - 0x80], 0);
  // A missing equivalent is -1, not 0, because 0 is the proper result for the NUL character.
  struct { SInt32 c; SInt16 ascii, mac, win; } cases[] = {
      {'A', 'A', 'A', 'A'}, {0xE9, -1, 0x8E, 0xE9}, {0x20AC, -1, 0xDB, 0x80},
      {0x4E00, -1, -1, -1}, {0, 0, 0, 0},           {-2, -1, -1, -1},
  };
  for (auto c : cases) {
    EXPECT_EQ(ozlib_cvtx2ascii(c.c), c.ascii) << c.c;
    EXPECT_EQ(ozlib_cvtx2mac(c.c), c.mac) << c.c;
    EXPECT_EQ(ozlib_cvtx2win(c.c), c.win) << c.c;
  }
}

TEST(XtConversion, Utf8OneCharacter) {
  UInt8 out[4];
  EXPECT_EQ(ozlib_cvtx2utf8(0x1F600, out, 4), 4);
  EXPECT_EQ(out[0], 0xF0);
  EXPECT_EQ(out[3], 0x80);
  // The results differ by cause: 0 when the sequence does not fit, 1 with a question mark for a
  // value above 0x10FFFF, and -1 for a negative one.
  EXPECT_EQ(ozlib_cvtx2utf8(0x1F600, out, 3), 0);
  EXPECT_EQ(ozlib_cvtx2utf8(0x110000, out, 4), 1);
  EXPECT_EQ(out[0], '?');
  EXPECT_EQ(ozlib_cvtx2utf8(-5, out, 4), -1);

  // ED A0 80 would be the surrogate D800 and F4 90 80 80 the value 0x110000, so both are
  // malformed. FFFE and FFFF are noncharacters but well formed, and are accepted.
  struct { std::vector<UInt8> in; SInt32 cp, used; } cases[] = {
      {B({0x41}), 0x41, 1},          {B({0xC3, 0xA9}), 0xE9, 2}, {B({0xF0, 0x9F, 0x98, 0x80}), 0x1F600, 4},
      // Overlong forms are malformed: C0 80 would read as NUL, C0 AF as "/".
      {B({0xC0, 0x80}), -1, 0},       {B({0xC0, 0xAF}), -1, 0},      {B({0xE0, 0x80, 0x80}), -1, 0},
      {B({0xED, 0xA0, 0x80}), -1, 0}, {B({0xEF, 0xBF, 0xBE}), 0xFFFE, 3}, {B({0xF0, 0x9F, 0x98}), -1, 0},
      {B({0xEF, 0xBF, 0xBF}), 0xFFFF, 3},
      {B({0x80}), -1, 0},             {B({0xC3, 0x41}), -1, 0},      {B({0xF4, 0x90, 0x80, 0x80}), -1, 0},
  };
  for (auto& c : cases) {
    // Starts at a value no case expects, which shows that a failure really sets the count to 0.
    SInt32 used = 9;
    EXPECT_EQ(ozlib_cvtutf82x(c.in.data(), SInt32(c.in.size()), &used), c.cp);
    EXPECT_EQ(used, c.used);
  }
}

TEST(XtConversion, BytesToUtf16) {
  // An unmappable value becomes a question mark and conversion goes on, whereas malformed UTF-8
  // ends it with what came before. A surrogate pair is written whole or not at all: with room for
  // 1 unit, U+1F600 gives nothing.
  struct { std::vector<UInt8> in; SInt32 enc, room; SInt16 fits; std::u16string out; } cases[] = {
      {B({'a', 0xDB, 0x8E}), 3, 8, 1, u"a\u20AC\u00E9"},
      {B({0x80, 0x81, 0xE9}), 2, 8, 1, u"\u20AC?\u00E9"},
      {B({0x80, 0xE9}), 1, 8, 1, u"\u20AC\u00E9"},
      {B({'a', 'b', 'c'}), 3, 2, 0, u"ab"},
      {B({'a', 0xC3, 0xA9, 0xFF, 'b'}), 4, 8, 0, u"a\u00E9"},  // stops at the broken sequence
      {B({0xF0, 0x9F, 0x98, 0x80}), 4, 1, 0, u""},
      {B({0xF0, 0x9F, 0x98, 0x80}), 4, 2, 1, u"\U0001F600"},
      {B({0x41, 0x00, 0x42, 0x00}), 5, 8, 1, u"AB"},
      {B({0x00, 0x41, 0x00, 0x42, 0x00}), 6, 8, 1, u"AB"},     // odd byte left over
      {B({0x00, 0xF6, 0x01, 0x00, 0x41, 0, 0, 0}), 7, 8, 1, u"\U0001F600A"},
      {B({0, 0x11, 0, 0, 0, 0, 0, 0x41}), 8, 8, 1, u"?A"},
      {B({'a'}), 9, 8, 0, u""},
      {B({}), 3, 8, 1, u""},
  };
  for (auto& c : cases) {
    xchar out[8] = {0};
    SInt32 cap = c.room;
    EXPECT_EQ(ozlib_cvtu2xchars(c.in.data(), SInt32(c.in.size()), c.enc, out, &cap), c.fits) << c.enc;
    EXPECT_EQ(std::u16string(out, out + cap), c.out) << c.enc;
  }
  // In place: the bytes at the start of the output buffer.
  xchar buf[8];
  std::memcpy(buf, "\xC3\xA9z", 3);
  SInt32 cap = 8;
  // The output outgrows the input, 3 bytes becoming 2 units of 2 bytes, so the converter must not
  // overwrite bytes it has yet to read.
  EXPECT_EQ(ozlib_cvtu2xchars(reinterpret_cast<UInt8*>(buf), 3, 4, buf, &cap), 1);
  EXPECT_EQ(std::u16string(buf, buf + cap), u"\u00E9z");
}

TEST(XtConversion, Utf16ToBytes) {
  std::u16string in = u"A\u00E9\U0001F600";
  // Output ends at a whole character. In UTF-8 the first two take 1 + 2 bytes and the third needs
  // 4 more, so room for 6 yields 3. Encoding 1 writes only ASCII, although it reads 0x80 as the
  // euro sign above.
  struct { SInt32 enc, room; SInt16 fits; std::vector<UInt8> out; } cases[] = {
      {1, 8, 1, B({'A', '?', '?'})},
      {3, 8, 1, B({'A', 0x8E, '?'})},
      {3, 2, 0, B({'A', 0x8E})},
      {4, 8, 1, B({'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80})},
      {4, 6, 0, B({'A', 0xC3, 0xA9})},
      {5, 5, 0, B({'A', 0, 0xE9, 0})},  // room rounded down to even
      {6, 8, 1, B({0, 'A', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x00})},
      {8, 11, 0, B({0, 0, 0, 'A', 0, 0, 0, 0xE9})},
      {7, 12, 1, B({'A', 0, 0, 0, 0xE9, 0, 0, 0, 0x00, 0xF6, 0x01, 0})},
      {0, 8, 0, B({})},
  };
  for (auto& c : cases) {
    UInt8 out[12] = {0};
    SInt32 cap = c.room;
    EXPECT_EQ(ozlib_cvtx2uchars(reinterpret_cast<const xchar*>(in.data()), SInt32(in.size()), out, &cap, c.enc),
              c.fits) << c.enc;
    EXPECT_EQ(std::vector<UInt8>(out, out + cap), c.out) << c.enc;
  }
  UInt32 wide[4];
  SInt32 count = 4;
  EXPECT_EQ(ozlib_cvtx2wchars(reinterpret_cast<const xchar*>(in.data()), SInt32(in.size()), wide, &count), 1);
  // The four units become three values because the surrogate pair joins into one; the way back
  // splits it again.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(wide[2], 0x1F600u);
  xchar back[4];
  SInt32 cap = 4;
  EXPECT_EQ(ozlib_cvtw2xchars(wide, count, back, &cap), 1);
  EXPECT_EQ(std::u16string(back, back + cap), in);
}

TEST(XtConversion, AbbreviatedText) {
  std::u16string longText;
  for (int i = 0; i < 300; ++i) longText += char16_t('a' + i % 26);
  auto abbrev = [&](const std::u16string& s, SInt32 capacity) {
    Str255 out;
    ozlib_abbrevxstr(out, capacity, reinterpret_cast<const xchar*>(s.data()), SInt32(s.size()));
    return P(out);
  };
  std::string narrow(longText.begin(), longText.end());
  // Capacity 32 includes the length byte, leaving 31 characters: 13 from the start, 5 for the
  // marker and 13 from the end.
  EXPECT_EQ(abbrev(longText, 32), narrow.substr(0, 13) + "[...]" + narrow.substr(300 - 13));
  EXPECT_EQ(abbrev(longText, 6), "[...]");
  EXPECT_EQ(abbrev(longText, 5), narrow.substr(0, 4));  // too small for "[...]": cut
  EXPECT_EQ(abbrev(longText, 1), "");
  EXPECT_EQ(abbrev(u"caf\u00E9", 32), "caf\x8E");
  // A length byte cannot count past 255, whatever the capacity.
  EXPECT_EQ(abbrev(longText, 1000).size(), 255u);
}

TEST(XtConversion, NoRoomWritesNothing) {
  const xchar text[] = {'a', 'b', 'c'};
  UInt8 bytes[8] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
  UInt32 wide[2] = {0x55555555, 0x55555555};
  for (SInt32 enc = 1; enc <= 8; ++enc) {
    SInt32 cap = -4;
    // The pointer is set to the middle of the array so that a write on either side of it would
    // show up in the pattern. A negative capacity must come back as 0.
    EXPECT_EQ(ozlib_cvtx2uchars(text, 3, bytes + 4, &cap, enc), 0) << enc;
    EXPECT_EQ(cap, 0);
  }
  for (UInt8 b : bytes) EXPECT_EQ(b, 0x55);
  // INT32_MAX is refused like the negative counts; at 4 bytes a value its size would not fit in 32
  // bits.
  for (SInt32 count : {-1, INT32_MIN, INT32_MAX}) {
    SInt32 n = count;
    EXPECT_EQ(ozlib_cvtx2wchars(text, 3, wide, &n), 0) << count;
    EXPECT_EQ(n, 0);
  }
  EXPECT_EQ(wide[0], 0x55555555u);
}
