/*
 * Checks the text conversions against tables of expected results: single characters, whole
 * strings, the converter object, UTF-16 pairs and files of bytes. Conversions are exact, so a
 * character the target set lacks is reported as a failure and not replaced. The exception tested
 * here is file decoding, where an undefined Windows byte becomes U+FFFD. Lengths passed to the
 * UTF-16 helpers count units, while the converter counts bytes.
 */
#include <gtest/gtest.h>

#include "mac/MacErrors.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

#include <string>

TEST(TextEncoding, ExactTablesWithoutFallback) {
  // Each set has characters the other lacks: 0xA4 converts to Windows alone and 0xF8FF to Mac
  // Roman alone. Where a flag is false, the 0 beside it is a filler that is not compared.
  struct { UTF32Char c; bool mac; UInt8 macByte; bool win; UInt8 winByte; } cases[] = {
      {0x41, true, 0x41, true, 0x41},     {0xE9, true, 0x8E, true, 0xE9},
      {0x20AC, true, 0xDB, true, 0x80},   {0xA4, false, 0, true, 0xA4},
      {0xF8FF, true, 0xF0, false, 0},     {0x4E00, false, 0, false, 0},
      {0x1F600, false, 0, false, 0},      {0x2122, true, 0xAA, true, 0x99},
  };
  for (auto& c : cases) {
    UInt8 b = 0;
    EXPECT_EQ(OzUnicodeToMacRoman(c.c, &b), c.mac) << std::hex << c.c;
    if (c.mac) {
      EXPECT_EQ(b, c.macByte);
      EXPECT_EQ(OzMacRomanToUnicode(b), c.c);
    }
    EXPECT_EQ(OzUnicodeToWinLatin1(c.c, &b), c.win) << std::hex << c.c;
    if (c.win) {
      EXPECT_EQ(b, c.winByte);
      EXPECT_EQ(OzWinLatin1ToUnicode(b), c.c);
    }
  }
  for (UInt8 undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(OzWinLatin1ToUnicode(undefined), 0);
}

// UTF-8 text as Mac Roman, exactly or not at all, and back.
TEST(TextEncoding, UTF8AndMacRomanBothWays) {
  // On failure, lacking tells the two causes apart: a valid character without a Mac Roman form
  // gives its code, as 0x2603 does, and broken UTF-8 gives kOzUTF8Malformed. In the second row C3
  // A9 is U+00E9 and becomes the one byte 8E.
  struct { std::string utf8; bool ok; std::string mac; int32_t lacking; } cases[] = {
      {"", true, "", 0},
      {"D\xC3\xA9j\xC3\xA0 \xE2\x82\xAC", true, "D\x8Ej\x88 \xDB", 0},
      {"snow \xE2\x98\x83", false, "", 0x2603},
      {"\xF0\x9F\x98\x80", false, "", 0x1F600},
      {"bad \xFF", false, "", kOzUTF8Malformed},
      {"cut \xC3", false, "", kOzUTF8Malformed},
  };
  for (auto& c : cases) {
    std::string mac;
    int32_t lacking = 0;
    EXPECT_EQ(OzUTF8ToMacRoman(c.utf8, &mac, &lacking), c.ok) << c.utf8;
    if (c.ok) {
      EXPECT_EQ(mac, c.mac);
      EXPECT_EQ(OzMacRomanToUTF8(mac), c.utf8);
    } else {
      EXPECT_EQ(lacking, c.lacking) << c.utf8;
    }
  }
}

TEST(TextEncoding, ConverterStopsAtTheFirstUnmappableCharacter) {
  TECObjectRef toMac = nullptr;
  ASSERT_EQ(TECCreateConverter(&toMac, kTextEncodingUnicodeDefault, kTextEncodingMacRoman), noErr);
  const UniChar in[] = {0x41, 0xE9, 0x4E00, 0x42};
  UInt8 out[8];
  ByteCount r = 0, w = 0;
  EXPECT_EQ(TECConvertText(toMac, reinterpret_cast<const UInt8*>(in), sizeof in, &r, out, sizeof out, &w),
            kTextUndefinedElementErr);
  // Counts are in bytes on both sides. The two units before 0x4E00 make 4 bytes read, and each
  // gave one Mac Roman byte, so 2 were written. The 0x42 after the stop is not reached.
  EXPECT_EQ(r, 4u);
  ASSERT_EQ(w, 2u);
  EXPECT_EQ(out[1], 0x8E);
  TECDisposeConverter(toMac);

  // The next creation is made to fail and the one after it succeeds, so one failure does not stop
  // later ones.
  OzTECFailCreations(1);
  TECObjectRef fromWin = nullptr;
  EXPECT_NE(TECCreateConverter(&fromWin, kTextEncodingWindowsLatin1, kTextEncodingUnicodeDefault), noErr);
  EXPECT_EQ(TECCreateConverter(&fromWin, kTextEncodingWindowsLatin1, kTextEncodingUnicodeDefault), noErr);
  const UInt8 bytes[] = {0x80, 0x41};
  UniChar units[2];
  EXPECT_EQ(TECConvertText(fromWin, bytes, 2, &r, reinterpret_cast<UInt8*>(units), sizeof units, &w), noErr);
  EXPECT_EQ(units[0], 0x20AC);
  EXPECT_EQ(units[1], 0x41);
  TECDisposeConverter(fromWin);
}

TEST(UnicodeUtilities, ACutNeverEndsBetweenTheHalvesOfAPair) {
  struct Case {
    std::u16string units;
    // Both numbers are in UTF-16 units: max is the room available and kept the length expected.
    // With "ab" and a pair, a room of 3 keeps 2, because unit 3 would be a high half without its
    // low half.
    int32_t max, kept;
  } cases[] = {
      {u"ab", 5, 2},                   // fits
      {u"ab\U0001F600", 4, 4},         // fits exactly, the pair whole
      {u"ab\U0001F600", 3, 2},         // the cut would fall inside the pair: it goes whole
      {u"ab\U0001F600c", 4, 4},        // the cut falls after the pair
      {u"\U0001F600", 1, 0},           // nothing of a lone pair fits
      {u"\U0001F600\U0001F600", 3, 2},
      {u"abc", 0, 0},
      {u"abc", -1, 0},                // no room at all
      {u"a\xDC00" u"b", 2, 2},         // a low surrogate alone is a unit like any other
      {u"ab\xD800", 3, 3},             // a high surrogate at the end that fits stays
  };
  for (const Case& c : cases)
    EXPECT_EQ(OzUniCutLength(reinterpret_cast<const UniChar*>(c.units.data()), int32_t(c.units.size()), c.max), c.kept)
        << "max " << c.max << ", " << c.units.size() << " units";
}

TEST(UnicodeUtilities, APairIsOneCharacterAndAHalfAloneIsAUnit) {
  struct Case {
    std::u16string units;
    UTF32Char c;
    // Width is the number of units the character takes, 2 for a pair and 1 for a half alone, so a
    // caller can step by it through malformed text as well.
    int32_t width;
  } cases[] = {
      {u"😀", 0x1F600, 2},     // a pair
      {u"􏿿", 0x10FFFF, 2},    // the last character
      {u"ab", 'a', 1},
      {u"\xD800" u"a", 0xD800, 1},     // a high half before a character is a unit alone
      {u"\xD800\xD800", 0xD800, 1},    // two high halves
      {u"\xDC00\xD800", 0xDC00, 1},    // a low half first
  };
  for (const Case& c : cases) {
    int32_t width = 0;
    EXPECT_EQ(OzUniCharAt(reinterpret_cast<const UniChar*>(c.units.data()), int64_t(c.units.size()), &width), c.c);
    EXPECT_EQ(width, c.width);
  }
  int32_t width = 0;  // a high half in the last unit stands alone
  const UniChar last[] = {0xD83D, 0xDE00};
  // The length given is 1 although the low half follows in the array, so the pair must not be
  // joined by reading past the end.
  EXPECT_EQ(OzUniCharAt(last, 1, &width), 0xD83Du);
  EXPECT_EQ(width, 1);
}

namespace {

TEST(TextBytes, FilesAreReadByTheirByteOrderMark) {
  struct Case {
    std::string bytes;
    OzUnmarkedText unmarked;
    // Lets UTF-16 without a mark be recognised. With it set, 00 3C 00 61 and 3C 00 61 00 both read
    // as "<a"; with it clear, 3C 00 stays two Mac Roman characters, the second a zero.
    bool utf16WithoutMark;
    bool ok;
    std::u16string text;
  } cases[] = {
      {"\xEF\xBB\xBF" "Caf\xC3\xA9 \xF0\x9F\x98\x80", OzUnmarkedText::kMacRoman, false, true, u"Caf\u00E9 \U0001F600"},
      {"\xEF\xBB\xBF" "a\xC0\xAF", OzUnmarkedText::kMacRoman, false, false, u""},  // overlong after the mark
      {std::string("\xFE\xFF\x00<\xD8\x3D\xDE\x00", 8), OzUnmarkedText::kMacRoman, false, true, u"<\U0001F600"},
      {std::string("\xFF\xFE<\x00\xE9\x00", 6), OzUnmarkedText::kMacRoman, false, true, u"<\u00E9"},
      {std::string("\xFF\xFE<\x00\xE9", 5), OzUnmarkedText::kMacRoman, false, false, u""},  // a unit cut off
      {std::string("\x00<\x00" "a", 4), OzUnmarkedText::kMacRoman, true, true, u"<a"},
      {std::string("<\x00" "a\x00", 4), OzUnmarkedText::kMacRoman, true, true, u"<a"},
      {std::string("<\x00", 2), OzUnmarkedText::kMacRoman, false, true, std::u16string(u"<\0", 2)},
      {"Caf\x8E", OzUnmarkedText::kMacRoman, false, true, u"Caf\u00E9"},
      {"Caf\xE9 \x81", OzUnmarkedText::kWinLatin1, false, true, u"Caf\u00E9 \uFFFD"},
      {"Caf\xC3\xA9", OzUnmarkedText::kUTF8OrMacRoman, false, true, u"Caf\u00E9"},
      {"Caf\x8E", OzUnmarkedText::kUTF8OrMacRoman, false, true, u"Caf\u00E9"},  // not UTF-8: Mac Roman
      {"", OzUnmarkedText::kMacRoman, false, true, u""},
  };
  for (const Case& c : cases) {
    // Starts with old text, so the rows that expect an empty result prove that the call clears it,
    // on failure too.
    std::u16string text = u"left over";
    EXPECT_EQ(OzDecodeTextBytes(c.bytes.data(), c.bytes.size(), c.unmarked, &text, c.utf16WithoutMark), c.ok)
        << c.bytes;
    EXPECT_EQ(text, c.text) << c.bytes;
  }
}

}  // namespace
