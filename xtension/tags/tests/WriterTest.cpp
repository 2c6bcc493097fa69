// The tag writer's primitives: characters by the stream's encoding, strings, numbers, tags
// with merging, lists, the hidden-text tag and the header line.
#include <gtest/gtest.h>

#include <string>

#include "mac/MacMemory.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLists.h"
#include "xtension/ozcvt.h"
#include "xtension/sigilo_out.h"
#include "WriterFixture.h"

namespace {

// Pins the exact output of the tag writer's primitives, compared as raw bytes. Each test builds a
// Writer from options, encoding and document, drives its outputter w.o or the stream inside it,
// and compares what Bytes() returns. Output accumulates in a Writer, so table-driven tests make a
// fresh one per case, while others put several items through one Writer with spaces between them
// and compare once at the end.
TEST(SigiloWriter, HeaderByEncodingAndOptions) {
  // The digit after "e" names the encoding. kSigiloOutNoDefs alone suppresses the header; adding
  // the colours or header option brings it back.
  const std::tuple<SInt32, UInt32, std::string> cases[] = {
      {kOzEncUTF8, 0, "<v7.00><e9>\r"},     {kOzEncMacRoman, 0, "<v7.00><e0>\r"},
      {kOzEncWinLatin, 0, "<v7.00><e1>\r"}, {kOzEncUTF16LE, 0, "<v7.00><e8>\r"},
      {kOzEncMacRoman, kSigiloOutNoDefs, ""},
      {kOzEncMacRoman, kSigiloOutNoDefs | kSigiloOutColors, "<v7.00><e0>\r"},
      {kOzEncMacRoman, kSigiloOutNoDefs | kSigiloOutHeader, "<v7.00><e0>\r"},
  };
  for (const auto& [enc, options, want] : cases) {
    Writer w(options, enc);
    sigilo_outputheader(&w.o);
    std::string got = w.Bytes();
    std::string expect = want;
    if (enc == kOzEncUTF16LE) {  // two bytes a character, low first
      expect.clear();
      // Braces build a string of two characters, c and a zero byte, so '<' becomes 3C 00.
      // Parentheses would mean c copies of the zero byte.
      for (char c : want) expect += std::string{c, 0};
    }
    EXPECT_EQ(got, expect) << enc << " " << options;
  }
}

TEST(SigiloWriter, CharactersTheStreamCannotHold) {
  // U+0151 fits UTF-8 as C5 91 but has no Mac Roman byte, so there it becomes an escape padded to
  // four hex digits. U+1F600 is escaped even in UTF-8.
  const std::tuple<SInt32, SInt32, std::string> cases[] = {
      {kOzEncMacRoman, 0x1F600, "<\\#U1F600>"}, {kOzEncMacRoman, 0xE9, "\x8E"},
      {kOzEncMacRoman, 0x151, "<\\#U0151>"},    {kOzEncMacRoman, 0x10FFFD, "<\\#U10FFFD>"},
      {kOzEncUTF8, 0x1F600, "<\\#U1F600>"}, {kOzEncUTF8, 0x151, "\xC5\x91"}, {kOzEncWinLatin, 0xE9, "\xE9"},
  };
  for (const auto& [enc, c, want] : cases) {
    Writer w(0, enc);
    // The return value is the character passed in, also when an escape was written for it.
    EXPECT_EQ(sigilo_putxchar(w.o.stream, c), c);
    EXPECT_EQ(w.Bytes(), want) << std::hex << c;
  }
  Writer w;
  sigilo_putuchar(w.o.stream, 0x8E);  // a Mac Roman byte as its character
  EXPECT_EQ(w.Bytes(), "\x8E");
}

TEST(SigiloWriter, StringsAndNumbers) {
  Writer w;
  // A Pascal string of length 7. The octal form matters: after \x07 the hex escape would swallow
  // the 'a' too.
  static const UInt8 kName[] = "\007a:b>c=d";
  // Unquoted, the colon, '>' and '=' need backslashes; the quoted call below leaves them bare.
  sigilo_outstring(&w.o, kName, 0, 1);
  sigilo_putxchar(w.o.stream, ' ');
  sigilo_outstring(&w.o, kName, 1, 1);
  sigilo_putxchar(w.o.stream, ' ');
  // Inside quotes the quote mark and backslash are escaped, and the control character 9 is
  // dropped.
  const xchar quote[] = {'a', '"', 'b', '\\', 9, 'c', 0};
  sigilo_outxstring(&w.o, quote, 1, 1);
  sigilo_putxchar(w.o.stream, ' ');
  sigilo_outint(&w.o, -42);
  EXPECT_EQ(w.Bytes(), "a\\:b\\>c\\=d \"a:b>c=d\" \"a\\\"b\\\\c\" -42");
}

TEST(SigiloWriter, TagsMergeAndHiddenText) {
  {
    Writer w;
    sigilo_starttagmerge(&w.o);
    sigilo_puttag(&w.o, "*L");
    sigilo_puttag(&w.o, "*kn0");
    sigilo_endtagmerge(&w.o);
    EXPECT_EQ(w.Bytes(), "<*L*kn0>");
  }
  {
    // The same calls with merging switched off give each tag its own brackets.
    Writer w(kSigiloOutNoMerge);
    sigilo_starttagmerge(&w.o);
    sigilo_puttag(&w.o, "*L");
    sigilo_puttag(&w.o, "*kn0");
    sigilo_endtagmerge(&w.o);
    EXPECT_EQ(w.Bytes(), "<*L><*kn0>");
  }
  // The first number is the count of original bytes, not of escaped characters, and the bracketed
  // one is their sum: 97 + 98 + 99 = 294 for "abc", 97 + 44 + 98 = 239 for "a,b".
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "<A(3,\"TEST\",abc)[294]>"},
      {"a,b", "<A(3,\"TEST\",a\\#044b)[239]>"},
      {"\"\\)\x01\x8E", "<A(3,\"TEST\",\\#034\\#092\\#041\\#001\\#142)[310]>"},
  };
  for (const auto& [bytes, want] : cases) {
    Writer w;
    sigilo_outputhiddentext(&w.o, OzFourCC("TEST"), reinterpret_cast<const UInt8*>(bytes.data()),
                            SInt32(bytes.size()));
    EXPECT_EQ(w.Bytes(), want);
  }
}

TEST(SigiloWriter, TextCharacters) {
  // The flag selects the special forms of space, hyphen and tab; without it they pass as they are.
  // Codes 1 and 0x7F vanish in the third case.
  const std::tuple<std::u16string, bool, SInt32, std::string> cases[] = {
      {u"a <b> @c\\", false, kOzEncMacRoman, "a <\\<>b<\\>> <\\@>c<\\\\>"},
      {u"x y-z", true, kOzEncMacRoman, "x<\\!s>y<\\!->z"},
      {u"\a\t\v\f\r\x1D\x1E\x01\x7F", false, kOzEncMacRoman, "<\\n>\t<\\c:\r><\\b:\r>\r<\\d><\\i>"},
      {u"\t\u00AD\u2003\u2014", true, kOzEncMacRoman, "<\\t><\\!h><\\!m><\\!_>"},
      {u"\u2002\u2004\u2005\u2006\u2007\u2008\u2009\u200A\u2060", false, kOzEncMacRoman,
       "<\\e><\\5><\\$><\\^><\\8><\\p><\\[><\\{><\\j>"},
      // A pair is one character: the stream takes it whole or as one escape.
      {u"\U0001F600\u00E9", false, kOzEncMacRoman, "<\\#U1F600>\x8E"},
      {u"\U0001F600", false, kOzEncUTF8, "<\\#U1F600>"},
      {std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, false, kOzEncUTF8, "a?b?"},  // halves alone are no characters
  };
  for (const auto& [text, special, enc, want] : cases) {
    Writer w(0, enc);
    xchar high = 0;
    sigilo_outtextchars(&w.o, reinterpret_cast<const xchar*>(text.data()), SInt32(text.size()), special, &high);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(w.Bytes(), want) << std::string(text.begin(), text.end());
  }
  // A pair cut between two pieces of 1024 units.
  std::u16string text(1023, u'a');
  // The first half lands at index 1023, the last unit of the first piece, and the second half
  // opens the next.
  text += u"\U0001F600";
  Writer w;
  xchar high = 0;
  sigilo_outtextchars(&w.o, reinterpret_cast<const xchar*>(text.data()), 1024, 0, &high);
  // The waiting half is handed back in high; passing the same variable to the next call joins the
  // pair.
  EXPECT_NE(high, 0);
  sigilo_outtextchars(&w.o, reinterpret_cast<const xchar*>(text.data()) + 1024, 1, 0, &high);
  EXPECT_EQ(w.Bytes(), std::string(1023, 'a') + "<\\#U1F600>");
}

TEST(SigiloWriter, Colours) {
  XPDocRef doc = OzXPNewDocument();
  OzXPAddColor(doc, u"Sky \"blue\"");
  Writer w(0, kOzEncMacRoman, doc);
  // With the last argument 1, indexes 0, 1, 5, 6 and 7 shorten to letters; 2 and the added colour
  // at 9 are written as quoted names.
  for (SInt16 c : {0, 1, 5, 6, 7, 2, 9}) {
    sigilo_outcolor(&w.o, c, 1);
    sigilo_putxchar(w.o.stream, ' ');
  }
  // With 0 the same index 1 is spelled out as "Black". An index without a colour, such as 77,
  // gives "?".
  sigilo_outcolor(&w.o, 1, 0);
  sigilo_putxchar(w.o.stream, ' ');
  sigilo_outcolor(&w.o, 77, 1);
  EXPECT_EQ(w.Bytes(), "W K C M Y \"Red\" \"Sky \\\"blue\\\"\" \"Black\" \"?\"");
  OzXPCloseAllDocuments();
}

}  // namespace
