// The host tagged-text reader as the tagged-text plug-in builds it (text embedded in Sigilo
// text goes through it): its tag table, encodings, styles, special characters and the tags
// it drops.
#include <gtest/gtest.h>

#include "SigiloTestSupport.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzStyleInfo.h"

using namespace sigilotest;

namespace {

class Recorder : public CTagScannerAgent {
 public:
  std::u16string text;
  std::vector<int32_t> warnings;
  std::vector<std::string> events;
  UID lastPStyle, lastCStyle;
  std::vector<bool> sized;  // whether each text block has a type size override

  int32_t OnPStyleApplied(OzTextAttributeMgr& a) override {
    lastPStyle = a.PHalf().GetStyleID();
    events.push_back("pstyle");
    return 0;
  }
  int32_t OnCStyleApplied(OzTextAttributeMgr& a) override {
    lastCStyle = a.CHalf().GetStyleID();
    events.push_back("cstyle");
    return 0;
  }
  int32_t OnInit(OzTextAttributeMgr& a) override {
    attrs = &a;
    return 0;
  }
  int32_t OnScannerError(int32_t code, const unsigned char*, int32_t) override {
    warnings.push_back(code);
    return 0;
  }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    text.append(reinterpret_cast<const char16_t*>(units), count);
    double size = 0;
    sized.push_back(attrs && attrs->CHalf().GetTypeSize(&size));
    events.push_back("text");
    return 0;
  }
  OzTextAttributeMgr* attrs = nullptr;
};

class SigiloHostTaggedText : public DocumentTest {
 protected:
  // Bytes read as Mac Roman (unless a mark says otherwise): the result and the encoding after.
  int32_t Read(const std::string& bytes, Recorder& r, OzTextEncoding* after = nullptr) {
    OzMemoryStreamAgent block(bytes.data(), int32_t(bytes.size()));
    OzTextStream stream(&block, kOzTextEncodingMacRoman, kOzStreamText);
    InDesignTagScanner scanner(mDoc);
    int32_t result = scanner.Run(stream, &r);
    if (after) *after = stream.GetEncoding();
    return result;
  }
};

TEST_F(SigiloHostTaggedText, EncodingTagsAndTheHeader) {
  struct Case {
    std::string in;
    int32_t result;
    OzTextEncoding encoding;
    std::u16string text;
  } cases[] = {
      {"<ASCII-WIN>\r\n\x80", 0, kOzTextEncodingWinLatin1, u"\u20AC"},
      {"<ANSI-MAC>\r\x80", 0, kOzTextEncodingMacRoman, u"\u00C4"},
      {"<ASCII-XYZ>\r\x80", 0, kOzTextEncodingMacRoman, u"\u00C4"},
      // Only the 8-bit tags choose an 8-bit set.
      {"<UNICODE-WIN>\r\x80", 0, kOzTextEncodingMacRoman, u"\u00C4"},
      {"<ASCII-WIN><ASCII-MAC>x", 1, kOzTextEncodingWinLatin1, u""},
      {"x<ASCII-WIN>", 1, kOzTextEncodingMacRoman, u"x"},
      {"<ASCII-MAC>x<ASCII-MAC>", 1, kOzTextEncodingMacRoman, u"x"},
      {"<ASCII-WINDOWS-AND-MORE-THAN-16>x", 1, kOzTextEncodingMacRoman, u""},
      // Header tags take their line ends along until the first content.
      {"<ASCII-MAC>\r<Version:5.0>\r<FeatureSet:x>\rab<vsn:5>\rc", 0, kOzTextEncodingMacRoman, u"ab\rc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Recorder r;
    OzTextEncoding after = OzTextEncoding(-1);
    EXPECT_EQ(Read(c.in, r, &after), c.result);
    if (c.result == 0) {
      EXPECT_EQ(after, c.encoding);
    }
    EXPECT_EQ(r.text, c.text);
  }
  // A UTF-16 stream, its encoding given by its mark, stays UTF-16 whatever the tag says.
  for (const char* tag : {"<UNICODE-MAC>", "<ASCII-MAC>", "<ASCII-WIN>"}) {
    SCOPED_TRACE(tag);
    std::u16string units = std::u16string(tag, tag + std::strlen(tag)) + u"\rab\u00E9";
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) bytes += std::string{char(u & 0xFF), char(u >> 8)};
    Recorder r;
    OzTextEncoding after = OzTextEncoding(-1);
    EXPECT_EQ(Read(bytes, r, &after), 0);
    EXPECT_EQ(after, kOzTextEncodingUTF16LE);
    EXPECT_EQ(r.text, u"ab\u00E9");
  }
}

TEST_F(SigiloHostTaggedText, StylesSpecialCharactersAndDroppedTags) {
  OzParagraphStyleInfo head(mDoc);
  head.SetName(reinterpret_cast<const UniChar*>(u"Group\uE00BHead"));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc, head));
  const UID headID = mDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(u"Group\uE00BHead"));
  ASSERT_TRUE(headID.IsValid());

  Recorder styled;
  EXPECT_EQ(Read("<pstyle:Group:Head>x", styled), 0);
  EXPECT_EQ(styled.lastPStyle, headID);
  Recorder none;
  EXPECT_EQ(Read("<ParaStyle:Group:Head><ParaStyle:>x", none), 0);
  EXPECT_EQ(none.lastPStyle, mDoc->GetNoneParagraphStyleID());
  EXPECT_EQ(none.events, (std::vector<std::string>{"pstyle", "pstyle", "text"}));

  struct Case {
    std::string in;
    int32_t result;
    std::u16string text;
    std::vector<int32_t> warnings;
  } cases[] = {
      {"a<0x2022>b", 0, u"a\u2022b", {}},
      {"<0x1F600>", 0, u"\xD83D\xDE00", {}},
      {"a<0xZZ>b", 1, u"a", {}},
      {"<0xD800>", 1, u"", {}},  // no lone surrogate
      {"<0x110000>", 1, u"", {}},
      {"<Unknown:x>y", 0, u"y", {2}},
      {"<Bullet>y", 0, u"y", {2}},  // a name closed at once that is no character...
      {"<ASCII>y", 0, u"y", {2}},   // ...even the name of a tag
      {"<BasedOn:x><Nextstyle:x><StrokeStyleTable:<a:b>>y", 0, u"y", {}},
      {"<Unknown:a<b:c>\\>d>e", 0, u"e", {2}},  // the body is skipped to its own ">"
      {"<Unknown:abc", 12, u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Recorder r;
    EXPECT_EQ(Read(c.in, r), c.result);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.warnings, c.warnings);
  }

  // An attribute tag with an empty value clears the attribute in the running attributes.
  Recorder sized;
  EXPECT_EQ(Read("<cSize:20>a\r<cSize:>b", sized), 0);
  EXPECT_EQ(sized.text, u"a\rb");
  EXPECT_EQ(sized.sized, (std::vector<bool>{true, false}));
}

}  // namespace
