// The host tagged-text writer: text escapes by encoding, special characters, style paths,
// attribute deltas between runs, and stories written and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "indesign/IHierarchy.h"
#include "indesign/ITextAttributes.h"
#include "oz/InDesignTagPutter.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStream.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "TaggedTextDocument.h"
#include "oztest/Session.h"
#include "oztest/OzText.h"

namespace {


// Writes through `write` with an agent bound, as the entry operations do.
class Writer : public InDesignTagPutter {
 public:
  Writer() : InDesignTagPutter(-1) {}
  template <class F>
  std::u16string Out(F write) {
    oztest::PutterBlocks c;
    mAgent = &c;
    write(*this);
    FlushBuffer(-1);
    mAgent = nullptr;
    return c.All();
  }
};

std::u16string TextOut(const std::u16string& text, OzTextEncoding enc) {
  Writer w;
  w.mEncoding = enc;
  return w.Out([&](Writer& p) {
    for (size_t i = 0; i < text.size(); i++) {
      UTF32Char c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      p.PutTextChar(c);
    }
  });
}

}  // namespace

TEST(InDesignTagPutter, TextEscapedByEncoding) {
  struct {
    std::u16string in;
    OzTextEncoding enc;
    std::u16string out;
  } cases[] = {
      {u"a<b>\\c", kOzTextEncodingMacRoman, u"a\\<b\\>\\\\c"},
      {u"\u00E9", kOzTextEncodingMacRoman, u"\u00E9"},
      {u"\u4E00", kOzTextEncodingMacRoman, u"<0x4E00>"},
      {u"\xD83D\xDE00", kOzTextEncodingMacRoman, u"<0x1F600>"},
      {u"\u00E9", OzTextEncoding(1), u"<0x00E9>"},
      {u"\u00E9", kOzTextEncoding7Bit, u"<0x00E9>"},
      {u"\u20AC", kOzTextEncodingWinLatin1, u"\u20AC"},
      {u"\u0152", kOzTextEncodingWinLatin1, u"\u0152"},
      {u"\u4E00", kOzTextEncodingUTF16BE, u"\u4E00"},
      {u"a\tb\rc\x01\x18", kOzTextEncodingMacRoman, u"a\tb\rc<0x0001><0x0018>"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOut(c.in, c.enc), c.out) << int(c.enc);
}

TEST(InDesignTagPutter, SpecialCharactersAndStylePaths) {
  Writer w;
  EXPECT_EQ(w.Out([](Writer& p) {
    p.PutSpecialChar(0x41);
    p.PutSpecialChar(0x1F600);
    p.PutSpecialChar(0x10FFFF);
  }),
            u"<0x0041><0x1F600><0x10FFFF>");
  const unsigned short path[] = {'g', 0xE00B, 'a', ':', 'b', '|', '<', 0};
  EXPECT_EQ(Writer().Out([&](Writer& p) { p.PutStylePath(path); }), u"g\\:a\\\\\\:b\\|\\<");
  EXPECT_EQ(Writer().Out([](Writer& p) {
    p.TagOpen(reinterpret_cast<const unsigned char*>("\x05" "cSize"));
    p.Put(reinterpret_cast<const unsigned char*>("\x02" "12"));
    p.TagClose();
  }),
            u"<cSize:12>");
}

namespace {

class PutterStories : public TaggedTextDocumentTest {
 protected:
  void SetUp() override {
    TaggedTextDocumentTest::SetUp();
    if (HasFatalFailure()) return;
    OzParagraphStyleInfo body(mDoc);
    body.SetName(reinterpret_cast<const UniChar*>(u"Body"));
    ASSERT_TRUE(OzAddParagraphStyle(mDoc, body));
    OzParagraphStyleInfo head(mDoc);
    head.SetName(reinterpret_cast<const UniChar*>(u"G\uE00BHead"));
    ASSERT_TRUE(OzAddParagraphStyle(mDoc, head));
    OzCharacterStyleInfo em(mDoc);
    em.SetName(reinterpret_cast<const UniChar*>(u"Emphasis"));
    ASSERT_TRUE(OzAddCharacterStyle(mDoc, em));
  }
  OzStory* Make(const std::u16string& tagged) { return oztest::StoryFromTaggedText(mDoc, tagged); }
  // Tagged text read into the story by the reader through the story agent: the result.
  int32_t Read(OzStory* into, const std::u16string& tagged) {
    OzStoryTSAgent agent(into);
    return oztest::ReadTaggedText(tagged, &agent, mDoc);
  }
  static std::u16string Write(OzStory* s, uint32_t flags, int32_t start = 0, int32_t end = 0) {
    return oztest::WriteTaggedText(s, flags, start, end);
  }
};

}  // namespace

TEST_F(PutterStories, DeltasBetweenParagraphsAndRuns) {
  struct {
    std::u16string in;
    uint32_t flags;
    std::u16string out;
  } cases[] = {
      // Same style again with one override: only that attribute.
      {u"<ParaStyle:Body>a\r<ParaStyle:Body><pLeftIndent:9>b", 0x8,
       u"<ParaStyle:Body>a\r<pLeftIndent:9>b"},
      // With 0x10 the style tag comes at every paragraph.
      {u"<ParaStyle:Body>a\r<ParaStyle:Body><pLeftIndent:9>b", 0x18,
       u"<ParaStyle:Body>a\r<ParaStyle:Body><pLeftIndent:9>b"},
      // An override that goes is written empty; a character style and back to none.
      {u"<ParaStyle:Body>x<cSize:20>y<cSize:>z", 0x8, u"<ParaStyle:Body>x<cSize:20>y<cSize:>z"},
      // An override that stays as it was is not written again.
      {u"<ParaStyle:Body><cSize:20>x<cTracking:5>y<cTracking:>z", 0x8,
       u"<ParaStyle:Body><cSize:20>x<cTracking:5>y<cTracking:>z"},
      {u"<ParaStyle:Body>a <CharStyle:Emphasis>b<CharStyle:> c", 0x8,
       u"<ParaStyle:Body>a <CharStyle:Emphasis>b<CharStyle:> c"},
      {u"<ParaStyle:G\\:Head>t", 0x8, u"<ParaStyle:G\\:Head>t"},
      // Short names, no text.
      {u"<ParaStyle:Body><pLeftIndent:9>abc", 0x810008, u"<pstyle:Body><pli:9>"},
  };
  for (const auto& c : cases) {
    OzStory* s = Make(c.in);
    ASSERT_TRUE(s);
    EXPECT_EQ(Write(s, c.flags), c.out) << std::string(c.in.begin(), c.in.end());
    s->DeleteAndRelease();
  }
}

TEST_F(PutterStories, TheAgentSeesEachRunFirstAndCanStopTheWriting) {
  // Each run reaches the agent before it is written: what it takes away is not written.
  class Filter : public IDTagPutterAgent {
   public:
    using IDTagPutterAgent::IDTagPutterAgent;
    int32_t OnNewPAttrRun(OzParagraphAttributeMgr&) override { return ++paragraphs == stopAt ? 7 : 0; }
    int32_t OnNewCAttrRun(OzCharacterAttributeMgr& run) override {
      run.Clear(kOzPointSizeAttr);
      return 0;
    }
    int32_t paragraphs = 0, stopAt = 0;
  };
  // A stop keeps what is still buffered from the agent too.
  struct {
    std::u16string in;
    int32_t stopAt, result, paragraphs;
    std::u16string out;
  } cases[] = {
      {u"<ParaStyle:Body>a<cSize:20>b<cSize:>c", 0, 0, 1, u"<ParaStyle:Body>abc"},
      {u"<ParaStyle:Body>a\r<ParaStyle:G\\:Head>b", 0, 0, 2, u"<ParaStyle:Body>a\r<ParaStyle:G\\:Head>b"},
      {u"<ParaStyle:Body>a\r<ParaStyle:G\\:Head>b\r<ParaStyle:Body>c", 2, 7, 2, u""},
  };
  for (const auto& c : cases) {
    OzStory* s = Make(c.in);
    ASSERT_TRUE(s);
    InDesignTagPutter p(-1);
    p.mFlags = 0x8;
    tstring out;
    Filter agent(out);
    agent.stopAt = c.stopAt;
    EXPECT_EQ(p.PutStory(s, 0, 0, &agent), c.result) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.length()), c.out)
        << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(agent.paragraphs, c.paragraphs) << std::string(c.in.begin(), c.in.end());
    s->DeleteAndRelease();
  }
}

TEST_F(PutterStories, RoundTripThroughTheReader) {
  const std::u16string tagged =
      u"<ParaStyle:G\\:Head>Title \\<1\\>\r<ParaStyle:Body>one <CharStyle:Emphasis>two<CharStyle:> <cSize:20>big<cSize:> "
      u"<cKerning:100000000>auto<cKerning:> \u00E9<0x4E00>";
  OzStory* source = Make(tagged);
  ASSERT_TRUE(source);
  std::u16string written = Write(source, 0x8);
  // Read back into a new story through the reader and the story agent.
  OzStory* copy = Make(u"");
  ASSERT_TRUE(copy);
  EXPECT_EQ(Read(copy, written), 0);
  EXPECT_EQ(Write(copy, 0x8), written);
  EXPECT_EQ(copy->GetLength(), source->GetLength());
  // And through the story's own tagged insertion (the host's filter reads it).
  OzStory* third = Make(u"");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->PutIDTaggedText(0, reinterpret_cast<const unsigned short*>(written.data()), written.size()), 0);
  EXPECT_EQ(Write(third, 0x8), written);
  third->DeleteAndRelease();
  source->DeleteAndRelease();
  copy->DeleteAndRelease();
}

TEST_F(PutterStories, TablesWrittenWhereTheyStandAndReadBack) {
  // Exactly what the writer gives: the table at its anchor, each cell's text afresh.
  const std::u16string tagged =
      u"<ParaStyle:Body>Prices <cSize:20>now<TableStart:3,2:1:0<tRowHeight:24.5>><RowStart:><CellStart:1,1><ParaStyle:G\\:Head>Name"
      u"<CellEnd:><CellStart:1,1><ParaStyle:G\\:Head>Price<CellEnd:><RowEnd:><RowStart:><CellStart:1,1>"
      u"<ParaStyle:Body>Anvil <CharStyle:Emphasis>forged<CellEnd:><CellStart:1,1><ParaStyle:Body><cSize:9>129.00"
      u"<CellEnd:><RowEnd:><RowStart:><CellStart:1,1><CellEnd:><CellStart:1,1><ParaStyle:>\\<none\\><CellEnd:>"
      u"<RowEnd:><TableEnd:><cSize:> after";
  auto read = [&](const std::u16string& in) {
    OzStory* s = Make(u"");
    if (s) {
      EXPECT_EQ(Read(s, in), 0);
    }
    return s;
  };
  OzStory* first = read(tagged);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetLength(), 17);  // "Prices now", the anchor, " after"
  EXPECT_EQ(Write(first, 0x8), tagged);
  OzStory* second = read(Write(first, 0x8));
  ASSERT_TRUE(second);
  EXPECT_EQ(Write(second, 0x8), tagged);
  // The host's import filter reads the same table.
  OzStory* third = Make(tagged);
  ASSERT_TRUE(third);
  EXPECT_EQ(Write(third, 0x8), tagged);
  third->DeleteAndRelease();
  // The range that holds no anchor writes no table; flags 0x810008 write none either.
  EXPECT_EQ(Write(first, 0x8, 0, 6), u"<ParaStyle:Body>Prices");
  EXPECT_EQ(Write(first, 0x810008, 10, 11).find(u"Table"), std::u16string::npos);
  first->DeleteAndRelease();
  second->DeleteAndRelease();
}
