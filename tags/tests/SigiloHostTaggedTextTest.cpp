// The host tagged-text reader as the tagged-text plug-in builds it (text embedded in Sigilo
// text goes through it): its tag table, encodings, styles, special characters and the tags
// it drops.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "SigiloTestSupport.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "oz/InDesignTagScanner.h"
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextRun.h"
#include "oztest/Frames.h"
#include "oztest/OzText.h"

using namespace sigilotest;

namespace {

class Recorder : public oztest::TagRecorder {
 public:
  std::vector<bool> sized;  // whether each text block has a type size override

  int32_t OnInit(OzTextAttributeMgr& a) override {
    attrs = &a;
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
    return oztest::ReadTaggedBytes(bytes, &r, mDoc, after);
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

TEST_F(SigiloHostTaggedText, TheLookForAParagraphStyleEndsAtTheFirstText) {
  OzParagraphStyleInfo body(mDoc);
  body.SetName(reinterpret_cast<const UniChar*>(u"Body"));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc, body));
  struct Case {
    const char* in;
    bool style, text;
  } cases[] = {
      {"<ParaStyle:Body>x", true, true},
      {"<cSize:20><pstyle:Body>x", true, true},  // attributes may come first
      {"x<ParaStyle:Body>", false, true},        // too late: the text needs its paragraph's
      {"<ParaStyle:Nowhere>x", false, true},     // a style that is not there is not applied
      {"<cSize:20>", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    IDTagScannerAgent probe;
    OzMemoryStreamAgent block(c.in, int32_t(std::strlen(c.in)));
    OzTextStream stream(&block, kOzTextEncodingMacRoman, kOzStreamText);
    InDesignTagScanner scanner(mDoc);
    scanner.Run(stream, &probe);
    EXPECT_EQ(probe.ParagraphStyleSeen(), c.style);
    EXPECT_EQ(probe.TextSeen(), c.text);
  }
}

// What the host tagged text is put in front of: the character asked for, as the writer sees it.
struct Asked {
  long start = -1;
  char16_t ch = 0;
};
Asked gAsked;
void RecordAsked(const OzStory* story, int32_t start, int32_t, std::vector<unsigned short>&) {
  unsigned short c = 0;
  story->GetText(start, start + 1, &c, 1);
  gAsked = Asked{start, char16_t(c)};
}

class SigiloTaggedTextContext : public SigiloHostTaggedText {
 protected:
  void SetUp() override {
    SigiloHostTaggedText::SetUp();
    OzParagraphStyleInfo body(mDoc);
    body.SetName(reinterpret_cast<const UniChar*>(u"Body"));
    ASSERT_TRUE(OzAddParagraphStyle(mDoc, body));
    IDataBase* db = mDoc->GetDataBase();
    fStory.reset(new OzStory(OzPageItem(mDoc, oztest::NewFrame(db, oztest::FirstSpreadLayer(db),
                                                               PMRect(36, 36, 400, 400), true))));
  }
  void TearDown() override {
    fStory.reset();
    SigiloHostTaggedText::TearDown();
  }
  void Reset(const char16_t* text) {
    fStory->DeleteText(0, fStory->GetLength());
    std::u16string t(text);
    ASSERT_TRUE(fStory->PutText(0, reinterpret_cast<const unsigned short*>(t.data()), t.size()));
  }
  std::u16string Text() {
    fStory->UpdateNow(0);
    std::u16string out(size_t(fStory->GetLength()), u'\0');
    out.resize(fStory->GetText(0, fStory->GetLength(), reinterpret_cast<unsigned short*>(out.data()), out.size()));
    return out;
  }
  OzRef<OzStory> fStory;
};

TEST_F(SigiloTaggedTextContext, TaggedTextTakesTheParagraphAttributesWhereItGoes) {
  OzStoryPreambleWriter saved = gOzStoryPreambleWriter;
  gOzStoryPreambleWriter = RecordAsked;
  struct Case {
    const char* what;
    long selStart, selEnd;  // the story's selection
    long pos;               // where the text goes; -1 over the selection
    const char16_t* text;
    long asked;             // -1: no preamble
    char16_t ch;            // the character the writer was asked for
    const char16_t* after;
  } cases[] = {
      {"at the insertion point: a return put in there", 4, 4, -1, u"x", 4, u'\r', u"ab\rcxd"},
      {"inside a paragraph: the character before", 0, 0, 4, u"x", 3, u'c', u"ab\rcxd"},
      {"at a paragraph start: its first character", 0, 0, 3, u"x", 3, u'c', u"ab\rxcd"},
      {"at the story's start", 5, 5, 0, u"x", 0, u'a', u"xab\rcd"},
      {"over a selection: its first character", 1, 2, -1, u"x", 1, u'b', u"ax\rcd"},
      {"a paragraph style first", 4, 4, -1, u"<ParaStyle:Body>x", -1, 0, u"ab\rcxd"},
      {"a paragraph style after attributes", 4, 4, -1, u"<cSize:9><ParaStyle:Body>x", -1, 0, u"ab\rcxd"},
      {"a paragraph style after the text", 4, 4, -1, u"x<ParaStyle:Body>", 4, u'\r', u"ab\rcxd"},
      {"no text", 4, 4, -1, u"<cSize:9>", -1, 0, u"ab\rcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(u"ab\rcd");
    fStory->SetSelection(c.selStart, c.selEnd, false);
    gAsked = Asked{};
    std::u16string t(c.text);
    const unsigned short* units = reinterpret_cast<const unsigned short*>(t.data());
    EXPECT_EQ(c.pos < 0 ? fStory->PutIDTaggedText(units, t.size()) : fStory->PutIDTaggedText(c.pos, units, t.size()), 0);
    EXPECT_EQ(gAsked.start, c.asked);
    if (c.asked >= 0) {
      EXPECT_EQ(gAsked.ch, c.ch);
    }
    EXPECT_EQ(Text(), c.after) << "no temporary return left";
  }
  gOzStoryPreambleWriter = saved;

  // With the real writer: text put at a paragraph's start takes that paragraph's formatting,
  // not the one of the return before it.
  Reset(u"ab\rcd");
  InterfacePtr<ITextAttrRealNumber> size(CreateObject2<ITextAttrRealNumber>(kTextAttrPointSizeBoss));
  size->Set(20);
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttribute(fStory->GetTextModel(), kCharAttrStrandBoss,
                                                  fStory->GetStoryStart() + 3, 2, size.forget()));
  fStory->SetSelection(0, 0, false);
  const std::u16string x(u"x");
  ASSERT_EQ(fStory->PutIDTaggedText(3, reinterpret_cast<const unsigned short*>(x.data()), 1), 0);
  EXPECT_EQ(Text(), u"ab\rxcd");
  std::unique_ptr<OzCAttrRunIterator> runs(fStory->NewCAttrRunIterator(3, 4));
  OzCAttrRun* run = runs->FirstObject();
  ASSERT_TRUE(run);
  double points = 0;
  EXPECT_TRUE(run->GetTypeSize(&points));
  EXPECT_EQ(points, 20);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
