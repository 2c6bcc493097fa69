// The writer's header, tag brackets, lists, value writers and buffer, through a collecting agent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SigiloTestSupport.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzStyleInfo.h"
#include "oztest/Frames.h"
#include "oztest/OzText.h"
#include "tags/SigiloPutter.h"

namespace {

using Collector = oztest::PutterBlocks;

// Writes through `write` after a BeginTagOutput and returns what reached the agent.
template <class F>
std::u16string Written(uint32_t flags, F write, OzTextEncoding enc = kOzTextEncodingMacRoman) {
  SigiloPutter p(-1);
  p.mFlags = flags | kSigiloPutNoStyleDefs;  // no header unless asked below
  p.mEncoding = enc;
  Collector c;
  p.BeginTagOutput(&c);
  write(p);
  // The writer buffers its units, so without this a short text would never reach the agent.
  p.FlushBuffer(-1);
  return c.All();
}

// Unlike Written, leaves the flags as given and writes nothing itself, so the result is the header
// alone.
std::u16string Header(uint32_t flags, OzTextEncoding enc) {
  SigiloPutter p(-1);
  p.mFlags = flags;
  p.mEncoding = enc;
  Collector c;
  p.BeginTagOutput(&c);
  p.FlushBuffer(-1);
  return c.All();
}

const unsigned short* W(const char16_t* s) { return reinterpret_cast<const unsigned short*>(s); }

}  // namespace

TEST(SigiloPutter, HeaderFollowsTheEncoding) {
  const std::pair<int32_t, const char16_t*> cases[] = {
      {2, u"<v2.00><e1>\r"}, {3, u"<v2.00><e0>\r"}, {4, u"<v2.00><e9>\r"}, {5, u"<v2.00><e8>\r"},
      {7, u"<v2.00><e8>\r"}, {0, u"<v2.00><e2>\r"}, {1, u"<v2.00><e2>\r"}};
  for (auto [enc, want] : cases) EXPECT_EQ(Header(0, OzTextEncoding(enc)), want) << enc;
  // 0x8 drops the header; 0x2 or 0x4 beside it brings the header back, still naming the encoding.
  EXPECT_EQ(Header(0x8, kOzTextEncodingMacRoman), u"");
  EXPECT_EQ(Header(0x8 | 0x2, kOzTextEncodingMacRoman), u"<v2.00><e0>\r");
  EXPECT_EQ(Header(0x8 | 0x4, kOzTextEncodingUTF8), u"<v2.00><e9>\r");
}

TEST(SigiloPutter, MergingBracketsAndLists) {
  auto merged = [](SigiloPutter& p) {
    // Tags put between these two calls share one pair of brackets, unless kSigiloPutNoMerge gives
    // each its own.
    p.starttagmerge();
    p.puttag("*C");
    p.puttag("*kn2");
    p.endtagmerge();
  };
  EXPECT_EQ(Written(0, merged), u"<*C*kn2>");
  EXPECT_EQ(Written(kSigiloPutNoMerge, merged), u"<*C><*kn2>");
  // The colon and line end stay inside the brackets, so the break belongs to the tag and not to
  // the text.
  EXPECT_EQ(Written(0, [](SigiloPutter& p) { p.puttagEOL("\\b"); }), u"<\\b:\r>");
  EXPECT_EQ(Written(0, [](SigiloPutter& p) { p.puttag("B"); }), u"<B>");

  auto list = [](SigiloPutter& p) {
    p.liststart("t");
    p.listelement();
    p.put(int32_t(1));
    p.listelement();
    p.putdef("x", "x", false, false);  // a default, omitted with 0x20
    p.listelement();
    p.put(int32_t(3));
    p.listend();
  };
  // The comma is written even though the default is left out, so 3 keeps its place as the third
  // element.
  EXPECT_EQ(Written(kSigiloPutOmitDefaults, list), u"<t(1,,3)>");
  EXPECT_EQ(Written(0, list), u"<t(1,x,3)>");
  EXPECT_EQ(Written(0, [](SigiloPutter& p) {
              p.liststart("g");
              p.listelement();
              p.put(int32_t(1));
              // Writes its own comma before the opening bracket, so no listelement goes in front
              // of a sublist; the next plain element needs one again.
              p.sublistbegin();
              p.sublistelement();
              p.put(int32_t(2));
              p.sublistelement();
              p.put(int32_t(3));
              p.sublistend();
              p.listelement();
              p.put(int32_t(4));
              p.listend();
            }),
            u"<g(1,(2,3),4)>");
}

TEST(SigiloPutter, StringsQuotedAndEscaped) {
  struct Case {
    const char16_t* text;
    bool quoted, escaped;
    const char16_t* want;
  };
  // Quotes make the backslash before = : and > unnecessary, while a straight quote or backslash
  // still needs one. Tabs and returns are dropped, so a, tab, b, return, c becomes abc. Curly
  // quotes are escaped only inside quotes. With neither option the text passes through, even a
  // character the encoding lacks.
  const Case cases[] = {
      {u"x=1:y>2", false, true, u"x\\=1\\:y\\>2"},
      {u"x=1:y>2", true, true, u"\"x=1:y>2\""},
      {u"a:b>c=d", false, false, u"a:b>c=d"},
      {u"say \"hi\" \\o/", true, true, u"\"say \\\"hi\\\" \\\\o/\""},
      {u"say \"hi\"", false, true, u"say \\\"hi\\\""},
      {u"a\tb\rc", true, false, u"\"abc\""},
      // Beyond the encoding (Mac Roman): a numeric character when escaped, of six digits.
      {u"\U0001F600", false, true, u"\\#U01F600"},
      {u"\U0001F600", false, false, u"\U0001F600"},
      {u"\u201Ccurly\u201D", true, true, u"\"\\\u201Ccurly\\\u201D\""},
      {u"\u201Ccurly\u201D", false, true, u"\u201Ccurly\u201D"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written(0, [&](SigiloPutter& p) { p.put(W(c.text), c.quoted, c.escaped); }), c.want);
  // A system byte: 0x8E is e acute in the system (Mac Roman) encoding.
  const unsigned char pstr[] = {3, 'a', 0x8E, '\t'};
  EXPECT_EQ(Written(0, [&](SigiloPutter& p) { p.put(pstr, false, false); }), u"a\u00E9");
  // The C string form keeps plain ASCII only: the two bytes of a UTF-8 e acute vanish and are not
  // decoded.
  EXPECT_EQ(Written(0, [](SigiloPutter& p) { p.put("ab\xC3\xA9", false, false); }), u"ab");
}

// What the writer puts in quotes, the reader's string value gives back whole.
TEST(SigiloPutter, QuotedStringsReadBack) {
  // The document comes first: the scanner is built for it.
  struct Document {
    OzDocument doc{static_cast<IDataBase*>(nullptr)};
  };
  struct StringReader : Document, SigiloScanner {
    explicit StringReader(const std::string& bytes) : SigiloScanner(&doc), in(bytes, kOzTextEncodingUTF8) {
      // The input is a member and is built after the scanner base, so the scanner can only be
      // given its stream here.
      mStream = &in.stream;
    }
    sigilotest::Input in;
  };
  for (const char16_t* text : {u"\u201Ccurly\u201D", u"a\u201Db\u201Cc", u"say \"hi\" \\o/", u"x:y>z"}) {
    std::u16string w = Written(0, [&](SigiloPutter& p) { p.put(W(text), true, true); });
    // The closing bracket stands for the rest of the tag, so the string does not run into the end
    // of the input.
    StringReader r(OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(w.data()), int32_t(w.size())) + ">");
    EXPECT_EQ(r.sigilo_scanstring(false), 0);
    const tstring& t = r.GetToken();
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(t.data()), t.length()), text);
  }
}

TEST(SigiloPutter, Numbers) {
  // Three decimals, rounded, with trailing zeros removed: 4.56789 gives 4.568 and 0.9999 gives 1.
  // A value that rounds to nothing loses its sign, so -0.0004 is 0 while -0.0006 is -0.001.
  const std::pair<double, const char16_t*> cases[] = {
      {4.56789, u"4.568"}, {1000.0001, u"1000"}, {-0.0006, u"-0.001"}, {0.0004, u"0"},
      {-0.0004, u"0"},     {3.14159, u"3.142"},  {0.9999, u"1"},       {1.05, u"1.05"},
      {12, u"12"},         {-2.25, u"-2.25"}};
  for (auto [v, want] : cases)
    EXPECT_EQ(Written(0, [v = v](SigiloPutter& p) { p.put(v, kOzUnitsPoints); }), want) << v;
  EXPECT_EQ(Written(0, [](SigiloPutter& p) { p.put(int32_t(-42)); }), u"-42");
}

TEST(SigiloPutter, BufferBlocksAndAgentFailure) {
  SigiloPutter p(-1);
  // -1 and 100 both give 256 units and 5000 gives 1024, so a requested size is held between
  // limits.
  EXPECT_EQ(p.GetBufferCapacity(), 256);
  EXPECT_EQ(SigiloPutter(100).GetBufferCapacity(), 256);
  EXPECT_EQ(SigiloPutter(5000).GetBufferCapacity(), 1024);

  Collector c;
  p.mFlags = kSigiloPutNoStyleDefs;
  p.BeginTagOutput(&c);
  // 300 units make one full block of 256 and leave 44 for the final flush.
  for (int i = 0; i < 300; ++i) p.PutChar('a');
  p.FlushBuffer(-1);
  ASSERT_EQ(c.blocks.size(), 2u);
  EXPECT_EQ(c.blocks[0].size(), 256u);
  EXPECT_EQ(c.blocks[1].size(), 44u);

  // A pair that would end at unit 257 goes whole into the next block.
  SigiloPutter q(-1);
  Collector d;
  q.mFlags = kSigiloPutNoStyleDefs;
  q.BeginTagOutput(&d);
  for (int i = 0; i < 255; ++i) q.PutChar('a');
  q.PutChar(0x1F600);
  q.PutChar(0x110000);  // above U+10FFFF: ignored
  q.FlushBuffer(-1);
  ASSERT_EQ(d.blocks.size(), 2u);
  EXPECT_EQ(d.blocks[0].size(), 255u);
  EXPECT_EQ(d.blocks[1], u"\U0001F600");

  SigiloPutter r(-1);
  Collector e;
  e.answer = 2;
  r.mFlags = kSigiloPutNoStyleDefs;
  r.BeginTagOutput(&e);
  // Enough for three blocks, 256, 256 and 88: the agent refuses the first, and the rest must be
  // discarded rather than offered to it.
  for (int i = 0; i < 600; ++i) r.PutChar('a');
  EXPECT_EQ(r.FlushBuffer(-1), 2);
  EXPECT_EQ(e.blocks.size(), 1u);  // nothing more after the failure
  // The kept error wins over the missing story, which would otherwise give 1.
  EXPECT_EQ(r.PutStory(nullptr, 0, 0, &e), 2);
  EXPECT_EQ(e.blocks.size(), 1u);
}

TEST(SigiloPutter, AMissingStoryIsErrorOneAndNothingIsWritten) {
  SigiloPutter p(-1);
  p.mEncoding = kOzTextEncodingUTF8;
  Collector c;
  EXPECT_EQ(p.PutStory(nullptr, 0, 0, &c), 1);
  EXPECT_EQ(c.All(), u"");
  // The error stays with the writer, so ending the output reports it again.
  EXPECT_EQ(p.EndTagOutput(&c), 1);
}

namespace {

// Records what the base's passes ask of the writer; the scanning pass registers one style.
class PassRecorder : public SigiloPutter {
 public:
  PassRecorder(OzDocument* doc, UID style) : SigiloPutter(-1), mDoc(doc), mStyle(style) {}
  // The base calls this once per pass with the range to cover. Returning mError unchanged lets the
  // passes go on.
  int32_t PutStoryRun(const OzStory*, int32_t start, int32_t end) override {
    calls.push_back((mScanning ? "scan " : "write ") + std::to_string(start) + "-" + std::to_string(end));
    // A style registered while scanning is what makes the base ask for a definition before the
    // writing pass. The x marks text output, which belongs to the writing pass alone.
    if (mScanning)
      RegisterParagraphStyleID(mStyle, mDoc);
    else
      PutChar('x');
    return mError;
  }
  // Writes nothing, so the expected output holds only the header and the x.
  int32_t PutPStyleDef(const OzParagraphStyleInfo&) override {
    calls.push_back("definition");
    return mError;
  }
  int32_t PutTextItem(const OzPageItem&) override {
    calls.push_back(mScanning ? "scan frame" : "write frame");
    return mError;
  }
  std::vector<std::string> calls;

 private:
  OzDocument* mDoc;
  UID mStyle;
};

class SigiloPutterPasses : public sigilotest::DocumentTest {
 protected:
  void SetUp() override {
    sigilotest::DocumentTest::SetUp();
    IDataBase* db = mDoc->GetDataBase();
    mFrame = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(36, 36, 300, 300), true);
    OzParagraphStyleInfo info(mDoc);
    info.SetName(reinterpret_cast<const UniChar*>(u"Body"));
    ASSERT_TRUE(OzAddParagraphStyle(mDoc, info));
    mStyle = mDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(u"Body"));
  }
  UID mFrame, mStyle;
};

}  // namespace

TEST_F(SigiloPutterPasses, AStoryGetsTheHeaderThenBothPassesOverTheWholeStory) {
  OzStory story{OzPageItem(mDoc, mFrame)};
  ASSERT_TRUE(story.PutText(0, reinterpret_cast<const unsigned short*>(u"abc"), 3));
  const int32_t length = story.GetLength();
  const std::string whole = std::to_string(0) + "-" + std::to_string(length);
  // With flags 0 the story is scanned, its style defined and the text then written.
  // kSigiloPutNoStyleDefs leaves only the writing pass and no header; kSigiloPutHeaderAlways
  // restores the header but not the scan.
  struct Case {
    uint32_t flags;
    std::vector<std::string> calls;
    const char16_t* written;
  } cases[] = {
      {0, {"scan " + whole, "definition", "write " + whole}, u"<v2.00><e9>\rx"},
      {kSigiloPutNoStyleDefs, {"write " + whole}, u"x"},
      {kSigiloPutNoStyleDefs | kSigiloPutHeaderAlways, {"write " + whole}, u"<v2.00><e9>\rx"},
  };
  for (const Case& c : cases) {
    PassRecorder p(mDoc, mStyle);
    p.mFlags = c.flags;
    p.mEncoding = kOzTextEncodingUTF8;
    Collector agent;
    // An empty range, here 2 to 2, stands for the whole story.
    EXPECT_EQ(p.PutStory(&story, 2, 2, &agent), 0) << c.flags;
    EXPECT_EQ(p.calls, c.calls) << c.flags;
    EXPECT_EQ(agent.All(), c.written) << c.flags;
  }

  PassRecorder part(mDoc, mStyle);
  part.mFlags = kSigiloPutNoStyleDefs;
  Collector agent;
  // A range that is not empty is passed on as it is.
  part.PutStory(&story, 1, 2, &agent);
  EXPECT_EQ(part.calls, std::vector<std::string>{"write 1-2"});
}

TEST_F(SigiloPutterPasses, ItemsAreDispatchedInTheScanningPassAndAgain) {
  // Unlike a story, an item is scanned even under kSigiloPutNoStyleDefs; here the flag takes away
  // only the header.
  const std::vector<std::string> both = {"scan frame", "write frame"};
  {
    PassRecorder p(mDoc, mStyle);
    p.mEncoding = kOzTextEncodingUTF8;
    Collector agent;
    EXPECT_EQ(p.PutItem(OzPageItem(mDoc, mFrame), &agent), 0);
    EXPECT_EQ(p.calls, both);
    EXPECT_EQ(agent.All(), u"<v2.00><e9>\r");
  }
  {
    PassRecorder p(mDoc, mStyle);
    p.mFlags = kSigiloPutNoStyleDefs;
    Collector agent;
    IOzPageItemIterator* items = mDoc->NewSpreadItemIterator(0);
    EXPECT_EQ(p.PutItems(items, &agent), 0);
    // PutItems leaves the iterator to the caller, who deletes it once the call is over.
    delete items;
    EXPECT_EQ(p.calls, both);
    EXPECT_EQ(agent.All(), u"");
  }
  {  // An item of no document is error 3 and ends the call.
    PassRecorder p(mDoc, mStyle);
    p.mFlags = kSigiloPutNoStyleDefs;
    Collector agent;
    EXPECT_EQ(p.PutItem(OzPageItem::gNull, &agent), 3);
    EXPECT_TRUE(p.calls.empty());
  }
}
