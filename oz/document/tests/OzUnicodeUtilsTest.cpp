/*
 * Checks conversions between UTF-32, UTF-16 and the 8-bit encodings, then the string code around
 * them: host string copies, translation, string-list resources and abbreviation. Cases come from
 * tables or from small buffers whose limits fall inside a text or a surrogate pair. Byte strings
 * carry their length in the first byte, so a capacity of 16 holds 15 characters; the UTF-16 copies
 * likewise give up one unit to a terminating zero. The converters and the string translator
 * outlive a single call, so tests that depend on them set or reset them explicitly.
 */
#include "oz/OzUnicodeUtils.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "oztest/ScratchFolder.h"
#include "oztest/Strings.h"
#include "indesign/PMString.h"
#include "indesign/WideString.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"

using oztest::PStr;
using oztest::U16;
using oztest::U16Units;

TEST(OzUnicodeUtils, ExactEightBitConversions) {
  struct {
    UTF32Char ch;
    UInt8 mac, win;
  } cases[] = {
      {'A', 'A', 'A'},      {0xE9, 0x8E, 0xE9},   {0x20AC, 0xDB, 0x80}, {0x2122, 0xAA, 0x99},
      {0xA4, 0, 0xA4},      {0xF8FF, 0xF0, 0},    {0x4E00, 0, 0},       {0x1F600, 0, 0},
      {0xD83D, 0, 0},  // a lone surrogate has no byte
  };
  for (auto& c : cases) {
    EXPECT_EQ(OzUnicodeUtils::UTF32CharToMacChar(c.ch), c.mac) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::UTF32CharToWinChar(c.ch), c.win) << std::hex << c.ch;
    // A 0 in the table stands for "no byte", so the way back is checked only for nonzero bytes.
    // The euro sign, for example, must return as 0x20AC from both 0xDB (Mac) and 0x80 (Windows).
    if (c.mac) { EXPECT_EQ(OzUnicodeUtils::MacCharToUTF32Char(c.mac), c.ch); }
    if (c.win) { EXPECT_EQ(OzUnicodeUtils::WinCharToUTF32Char(c.win), c.ch); }
  }
  EXPECT_EQ(OzUnicodeUtils::WinCharToUTF32Char(0x81), 0u) << "undefined in Windows Latin-1";
  // The system encoding is Mac Roman.
  EXPECT_EQ(OzUnicodeUtils::SysCharToUTF32Char(0x8E), 0xE9u);
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToSysChar(0xE9), 0x8E);
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToSysChar(0x1F600), 0);
}

TEST(OzUnicodeUtils, ConvertersThatCannotBeCreatedAreTriedAgain) {
  // Converters left over from earlier tests would answer without being created, and the forced
  // failure below would not be met.
  OzUnicodeUtils::DisposeConverters();
  OzTECFailCreations(1);
  // A failed creation gives 0, the same result as a character without a byte. The failure must not
  // be remembered: the identical call that follows has to return 0x8E.
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToMacChar(0xE9), 0);
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToMacChar(0xE9), 0x8E);
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToMacChar('a'), 'a') << "ASCII needs no converter";
}

// The pairs mark where the encodings differ: 0xA4 is accepted by 2 but not by 3, and 0x1F600 by 4
// but not by 3. Zero is refused where other characters pass, and so is 0x110000, one past the last
// code point.
TEST(OzUnicodeUtils, IsEncodableAs) {
  struct {
    UTF32Char ch;
    int32_t encoding;
    bool encodable;
  } cases[] = {
      {0x20AC, 2, true}, {0x20AC, 3, true}, {0xA4, 3, false},   {0xA4, 2, true},  {'a', 0, true},
      {0, 2, false},     {0, 4, false},     {0xE9, 0, false},   {0x1F600, 4, true}, {0x1F600, 3, false},
      {0x110000, 5, false},
  };
  for (auto& c : cases)
    EXPECT_EQ(OzUnicodeUtils::IsEncodableAs(c.ch, c.encoding), c.encodable) << std::hex << c.ch << " " << c.encoding;
}

// The base character loses its accent but keeps its case, so 0xC9 gives 'E' and not 'e'.
// Characters without case map to themselves, and a digit belongs to none of the four classes. The
// Deseret row shows that case mapping works on whole code points above U+FFFF.
TEST(OzUnicodeUtils, ClassificationAndCase) {
  struct {
    UTF32Char ch;
    bool letter, roman, white, punct;
    UTF32Char upper, lower, base;
  } cases[] = {
      {'a', true, true, false, false, 'A', 'a', 'a'},
      {0xC9, true, true, false, false, 0xC9, 0xE9, 'E'},
      {0x1EA0, true, true, false, false, 0x1EA0, 0x1EA1, 'A'},  // A with dot below
      {0x3B1, true, false, false, false, 0x391, 0x3B1, 0x3B1},  // Greek alpha
      {0x4E00, true, false, false, false, 0x4E00, 0x4E00, 0x4E00},
      {0x30A2, true, false, false, false, 0x30A2, 0x30A2, 0x30A2},  // katakana
      {' ', false, false, true, false, ' ', ' ', ' '},
      {0xA0, false, false, true, false, 0xA0, 0xA0, 0xA0},
      {0x3000, false, false, true, false, 0x3000, 0x3000, 0x3000},
      {',', false, false, false, true, ',', ',', ','},
      {0x201C, false, false, false, true, 0x201C, 0x201C, 0x201C},
      {'7', false, false, false, false, '7', '7', '7'},
      {0x10428, true, false, false, false, 0x10400, 0x10428, 0x10428},  // Deseret
  };
  for (auto& c : cases) {
    EXPECT_EQ(OzUnicodeUtils::IsLetter(c.ch), c.letter) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::IsRomanLetter(c.ch), c.roman) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::IsWhiteSpace(c.ch), c.white) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::IsPunctuation(c.ch), c.punct) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::ToUpper(c.ch), c.upper) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::ToLower(c.ch), c.lower) << std::hex << c.ch;
    EXPECT_EQ(OzUnicodeUtils::ToBaseCharacter(c.ch), c.base) << std::hex << c.ch;
  }
}

TEST(OzUnicodeUtils, UTF16AndUTF32) {
  UniChar out[2];
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToUniChars('a', out), 1);
  // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower ten,
  // 0x200, to 0xDC00, which gives the two units below.
  EXPECT_EQ(OzUnicodeUtils::UTF32CharToUniChars(0x1F600, out), 2);
  EXPECT_EQ(out[0], 0xD83D);
  EXPECT_EQ(out[1], 0xDE00);

  std::vector<UniChar> s = U16(u"a\U0001F600b");
  UTF32Char chars[4] = {};
  // Four units make three characters because the pair counts once; the count passed in leaves out
  // the terminator.
  EXPECT_EQ(OzUnicodeUtils::UTF32CharsFromUniChars(chars, 4, s.data(), 4), 3);
  EXPECT_EQ(chars[1], 0x1F600u);
  EXPECT_EQ(OzUnicodeUtils::UTF32CharsFromUniChars(chars, 2, s.data(), 4), 2) << "at most cap";
  // Only two units may be read, so the high half has no partner within reach and comes out
  // unchanged as its own value.
  EXPECT_EQ(OzUnicodeUtils::UTF32CharsFromUniChars(chars, 4, s.data(), 2), 2) << "a pair cut by n";
  EXPECT_EQ(chars[1], 0xD83Du);
}

TEST(OzUnicodeUtils, SystemEncodingTranslation) {
  UniChar u[4];
  const UInt8 bytes[] = {'a', 0x8E, 0xDB, 'z'};
  // The room for three units ends the conversion before 'z', so the last unit written is the euro
  // sign from 0xDB.
  EXPECT_EQ(OzUnicodeUtils::SysCharToUniChar(bytes, 4, u, 3), 3) << "min(n, cap)";
  EXPECT_EQ(u[2], 0x20AC);
  UInt8 b[4];
  std::vector<UniChar> text = U16(u"\u00E9\U0001F600\u4E00x");
  // The capacity also limits the units read: 0xE9, the two halves of the pair and 0x4E00. That
  // makes three bytes, with "?" for each character that has none. With room for 8, all five units
  // are read and 'x' becomes the fourth byte.
  EXPECT_EQ(OzUnicodeUtils::UniCharToSysChar(text.data(), 5, b, 4), 3) << "4 units read: the pair is one byte";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b), 3), "\x8E??");
  EXPECT_EQ(OzUnicodeUtils::UniCharToSysChar(text.data(), 5, b, 8), 4);
}

TEST(HostStrings, CopiesCutAndTerminate) {
  std::vector<UniChar> ten = U16(u"0123456789");
  PMString s(ten.data(), 10);
  UniChar dst[10];
  // The size counts the terminator, so ten units of text lose their last one.
  PM2UniStringCopy(dst, 10, s);
  EXPECT_EQ(U16Units(std::vector<UniChar>(dst, dst + 10)), U16Units(U16(u"012345678")));
  PM2UniStringCopy(dst, 10, PMString());
  EXPECT_EQ(dst[0], 0);

  wchar_t w[4];
  // The literal is split so that the hex escape does not swallow "bc", which are hex digits too.
  // Here the size counts wide characters: the one above U+FFFF takes a single element, and 'b' is
  // the last that fits before the zero.
  PM2WCSCopy(w, 4, PMString("a\xF0\x9F\x98\x80" "bc"));
  EXPECT_EQ(std::wstring(w), std::wstring(L"a\U0001F600b"));

  WideString wide(ten.data(), 10);
  UniChar five[5];
  Wide2UniStringCopy(five, 5, wide);
  EXPECT_EQ(U16Units(std::vector<UniChar>(five, five + 5)), U16Units(U16(u"0123")));

  // A pair that would be cut in half is left out whole.
  std::vector<UniChar> paired = U16(u"012\U0001F600");
  // Room for four units would end on the high half of the pair. Only the first four units are
  // compared, since the text and its zero end there.
  PM2UniStringCopy(five, 5, PMString(paired.data(), 5));
  EXPECT_EQ(U16Units(std::vector<UniChar>(five, five + 4)), U16Units(U16(u"012")));
  Wide2UniStringCopy(five, 5, WideString(paired.data(), 5));
  EXPECT_EQ(U16Units(std::vector<UniChar>(five, five + 4)), U16Units(U16(u"012")));
}

TEST(HostStrings, SystemStringsAndTranslation) {
  PMString s("placeholder");
  // A null source empties the string and also clears its translatable mark, just as copied system
  // text does, so neither is later taken for a key.
  CopySysToPMString(nullptr, s);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_FALSE(s.GetTranslatable());
  CopySysToPMString(PStr("caf\x8E"), s);
  EXPECT_EQ(s.GetUTF8(), "caf\xC3\xA9");
  EXPECT_FALSE(s.GetTranslatable());

  OzSetStringTranslator([](const PMString& key, PMString* out) {
    if (key.GetUTF8() != "43A1aKey") return false;
    *out = PMString("Translated text");
    return true;
  });
  PStr p;
  PMString key("43A1aKey");
  // The result tells whether the whole translation fitted. Its 15 characters need 16 bytes with
  // the length byte; a capacity of 11 leaves ten characters, "Translated", and returns false.
  EXPECT_TRUE(CopyPMToSysString(key, p, 256));
  EXPECT_EQ(p.str(), "Translated text");
  EXPECT_TRUE(key.GetTranslatable()) << "the caller's string is left as it was";
  EXPECT_FALSE(CopyPMToSysString(key, p, 11));
  EXPECT_EQ(p.str(), "Translated");
  EXPECT_TRUE(CopyPMToSysString(key, p, 16)) << "15 characters fit a capacity of 16";
  PMString user("43A1aKey");
  user.SetTranslatable(false);
  EXPECT_TRUE(CopyPMToSysString(user, p, 256));
  EXPECT_EQ(p.str(), "43A1aKey") << "user text is not translated";
  // Later tests must not run with this translator still installed.
  OzSetStringTranslator(nullptr);
}

TEST(StringLists, GetstringReadsIntoOneBuffer) {
  oztest::ScratchFolder dir("getstring");
  ASSERT_TRUE(dir.ok());
  std::string path = dir / "strings.rsrc";
  // Two bytes hold the count, then each string follows its length byte: 2 + 1 + 5 + 1 + 6 = 15.
  // The length is given explicitly because the first byte is zero and would end a C string.
  std::string list("\x00\x02\x05" "First" "\x06" "Second", 15);
  {
    // The inner scope closes the stream, so the bytes are in the file before it is opened as a
    // resource file.
    std::ofstream f(path, std::ios::binary);
    f << OzEncodeResourceFile({OzResourceEntry{kStringListResType, 29570, 0, "", list}});
  }
  SInt16 ref = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
  ASSERT_GT(ref, 0);
  StringPtr first = getstring(29570, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 1), first[0]), "First");
  StringPtr second = getstring(29570, 2);
  // Each call overwrites the text of the one before, so a caller must copy a string it wants to
  // keep. An index past the end gives an empty string.
  EXPECT_EQ(second, first);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first + 1), first[0]), "Second");
  EXPECT_EQ(getstring(29570, 3)[0], 0);
  CloseResFile(ref);
}

// A text of cap - 1 characters or fewer is kept whole. Otherwise the five-character marker takes
// its share: with 16, 15 - 5 leaves ten, split into 6 and 4; with 64, 58 are split into 30 and 28;
// with 8, two remain for the head and none for the tail.
TEST(Abbreviation, KeepsHeadAndTailAroundTheMarker) {
  std::string text100;
  for (int i = 0; i < 100; ++i) text100 += char('A' + i % 26);
  struct {
    int32_t cap, n;
    std::string expected;
  } cases[] = {
      {16, 20, text100.substr(0, 6) + "[...]" + text100.substr(16, 4)},
      {16, 16, text100.substr(0, 6) + "[...]" + text100.substr(12, 4)},
      {16, 15, text100.substr(0, 15)},
      {64, 100, text100.substr(0, 30) + "[...]" + text100.substr(72, 28)},
      {8, 9, text100.substr(0, 2) + "[...]" + text100.substr(9 - 0, 0)},
      {16, 0, ""},
  };
  for (auto& c : cases) {
    PStr dst;
    // An empty text may come without any bytes (an empty vector's data).
    const UInt8* bytes = c.n == 0 ? nullptr : reinterpret_cast<const UInt8*>(text100.data());
    ozlib_abbrevstr(dst, c.cap, 0, bytes, c.n);
    EXPECT_EQ(dst.str(), c.expected) << c.cap << " " << c.n;
    // A shortened text fills the capacity exactly.
    if (c.n >= c.cap) { EXPECT_EQ(dst.s[0], c.cap - 1); }
  }
}

TEST(Abbreviation, UTF16TextShowsItsRealEnd) {
  std::vector<UniChar> units;
  for (int i = 0; i < 300; ++i) units.push_back(UniChar('a' + i % 26));
  units.back() = 0xE9;
  PStr dst;
  // 300 units are more than a length byte can count. If the text were first cut to 255 units, the
  // tail would read "rstu" instead of the real end.
  ozlib_abbrevstr(dst, 16, 0, units.data(), int32_t(units.size()));
  std::string expected = "abcdef[...]klm\x8E";  // units 296..299
  EXPECT_EQ(dst.str(), expected);
}
