// The bases every tag reader and writer stands on: number parsing, attribute-error mapping,
// the writer's buffer and its blocks to the agent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "oz/CTaggedTextPutter.h"
#include "oz/CTaggedTextScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "TaggedTextDocument.h"
#include "oztest/Session.h"
#include "oztest/OzText.h"

namespace {

// Makes the base's parsing helpers callable on their own. Run reads nothing because no test here
// goes through it.
class Scanner : public CTaggedTextScanner {
 public:
  Scanner() : CTaggedTextScanner(nullptr) {}
  int32_t Run(OzTextStream&, ITagScannerAgent*) override { return 0; }
};

// Widens each char to one unit, which is right for ASCII only.
std::u16string U(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

using Blocks = oztest::PutterBlocks;

}  // namespace

// Leading white space and one sign are taken, then digits must run to the end, so "42 " fails.
// Both int32 limits are accepted, and one step beyond either is error 9, the same as bad syntax.
TEST(TaggedTextScannerBase, BufToInt) {
  struct {
    const char* text;
    bool ok;
    int32_t value;
    int32_t error;
  } cases[] = {
      {"  -42", true, -42, 0},         {"+7", true, 7, 0},
      {"4 2", false, 0, 9},            {"42 ", false, 0, 9},
      {"-", false, 0, 9},              {"x", false, 0, 9},
      {"2147483647", true, INT32_MAX, 0}, {"-2147483648", true, INT32_MIN, 0},
      {"2147483648", false, 0, 9},     {"-2147483649", false, 0, 9},
      {"99999999999999999999999999", false, 0, 9},
  };
  for (const auto& c : cases) {
    // A new scanner for each case keeps the error of one from showing up in the next.
    Scanner s;
    std::u16string u = U(c.text);
    // Both outputs start at values the call must change: no case expects 1234, and a parsed number
    // has to clear empty.
    int32_t v = 1234;
    bool empty = true;
    EXPECT_EQ(s.BufToInt(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()), &v, &empty), c.ok) << c.text;
    EXPECT_EQ(s.GetError(), c.error) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
      EXPECT_FALSE(empty) << c.text;
    }
  }
  // Nothing but white space: empty with a pointer for it, error 9 without.
  Scanner s;
  std::u16string blank = U("  ");
  bool empty = false;
  int32_t v = 0;
  EXPECT_TRUE(s.BufToInt(reinterpret_cast<const UniChar*>(blank.data()), 2, &v, &empty));
  EXPECT_TRUE(empty);
  EXPECT_FALSE(s.BufToInt(reinterpret_cast<const UniChar*>(blank.data()), 2, &v, nullptr));
  EXPECT_EQ(s.GetError(), 9);
}

// Bad syntax gives error 9. A well-formed number outside the range of a double gives 37, whether
// too large (1e400) or too small (1e-400).
TEST(TaggedTextScannerBase, BufToDouble) {
  // 400 digits already exceed the largest double, about 1.8e308, before any exponent is applied.
  std::string huge(400, '9');
  struct {
    std::string text;
    bool ok;
    double value;
    int32_t error;
  } cases[] = {
      {"1.5e3", true, 1500, 0}, {".25", true, 0.25, 0},  {" -2.5", true, -2.5, 0},
      {"1E-2", true, 0.01, 0},  {"1e400", false, 0, 37}, {"1e-400", false, 0, 37},
      {"1e", false, 0, 9},      {"1.5x", false, 0, 9},   {"1e+", false, 0, 9},
      // Digits alone can overflow a double: no infinity comes out.
      {huge + "e300", false, 0, 37},
  };
  for (const auto& c : cases) {
    Scanner s;
    std::u16string u = U(c.text.c_str());
    double v = 0;
    EXPECT_EQ(s.BufToDouble(reinterpret_cast<const UniChar*>(u.data()), int32_t(u.size()), &v, nullptr), c.ok)
        << c.text;
    EXPECT_EQ(s.GetError(), c.error) << c.text;
    if (c.ok) {
      // 0.01 has no exact binary form, so the comparison allows a few units in the last place.
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(TaggedTextScannerBase, MapAttributeError) {
  // The mapping cannot be reversed, as both 3 and 4 become 3.
  const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {1, 28}, {2, 10}, {3, 3},   {4, 3},  {5, 4},
                                               {6, 47}, {7, 48}, {8, 5},  {9, 49},  {10, 6}, {11, 11}};
  for (auto [in, out] : cases) EXPECT_EQ(CTaggedTextScanner::MapAttributeError(in), out) << in;
}

// Writes `count` characters per run and counts the passes it was called in.
class RunWriter : public CTaggedTextPutter {
 public:
  explicit RunWriter(int32_t size, int32_t count = 0, UTF32Char c = 'a') : CTaggedTextPutter(size), mCount(count), mChar(c) {}
  // Both passes come through here, and mScanning tells them apart. Characters go out only in the
  // output pass, and the loop ends as soon as mError is set, so an agent's refusal stops the run.
  int32_t PutStoryRun(const OzStory*, int32_t, int32_t) override {
    (mScanning ? scanned : written)++;
    if (!mScanning)
      for (int32_t i = 0; i < mCount && !mError; i++) PutChar(mChar);
    return mError;
  }
  int32_t scanned = 0, written = 0;

 private:
  int32_t mCount;
  UTF32Char mChar;
};

TEST(TaggedTextPutterBase, BufferSize) {
  // The size asked for is held between 256 and 1024 units: 100 and -1 rise to 256, 5000 falls to
  // 1024, and 300 stays.
  const std::pair<int32_t, int32_t> sizes[] = {{100, 256}, {5000, 1024}, {-1, 256}, {300, 300}};
  for (auto [asked, got] : sizes) EXPECT_EQ(CTaggedTextPutter(asked).GetBufferCapacity(), got) << asked;
}

TEST(TaggedTextPutterBase, BlocksToTheAgent) {
  {  // 257 BMP characters into 256 units: one full block, the last unit at the final flush.
    RunWriter w(256, 257);
    w.mFlags = kOzPutNoStylePass;
    Blocks agent;
    // The story can be null because RunWriter's PutStoryRun does not look at it.
    EXPECT_EQ(w.PutStory(nullptr, 0, 0, &agent), 0);
    ASSERT_EQ(agent.blocks.size(), 2u);
    EXPECT_EQ(agent.blocks[0].size(), 256u);
    EXPECT_EQ(agent.blocks[1].size(), 1u);
  }
  {  // A pair never spans two blocks: with one unit left it goes whole into the next.
    // 128 pairs fill the 256 units exactly, so the 129th makes a second block of two units.
    RunWriter w(256, 129, 0x1F600);
    w.mFlags = kOzPutNoStylePass;
    Blocks agent;
    w.PutStory(nullptr, 0, 0, &agent);
    ASSERT_EQ(agent.blocks.size(), 2u);
    EXPECT_EQ(agent.blocks[0].size(), 256u);
    EXPECT_EQ(agent.blocks[1].size(), 2u);
  }
  {  // An agent's answer is kept: nothing more is sent and every call returns it.
    // 600 characters would take three blocks (256, 256 and 88), but the answer to the first ends
    // the output.
    RunWriter w(256, 600);
    w.mFlags = kOzPutNoStylePass;
    Blocks agent;
    agent.answer = 2;
    EXPECT_EQ(w.PutStory(nullptr, 0, 0, &agent), 2);
    EXPECT_EQ(agent.blocks.size(), 1u);
    EXPECT_EQ(w.FlushBuffer('x'), 2);
    EXPECT_EQ(agent.blocks.size(), 1u);
  }
}

TEST(TaggedTextPutterBase, PassesByFlags) {
  // (flags, scanning passes, output passes)
  const int32_t cases[][3] = {{0, 1, 1}, {0x8, 0, 1}, {0x800, 1, 0}, {0x808, 1, 0}};
  for (const auto& c : cases) {
    RunWriter w(-1, 1);
    w.mFlags = uint32_t(c[0]);
    Blocks agent;
    w.PutStory(nullptr, 0, 0, &agent);
    EXPECT_EQ(w.scanned, c[1]) << std::hex << c[0];
    EXPECT_EQ(w.written, c[2]) << std::hex << c[0];
    // The one character waits in the buffer until the final flush, so an output pass sends exactly
    // one block and a scan alone sends none.
    EXPECT_EQ(agent.blocks.size(), size_t(c[2])) << std::hex << c[0];
  }
}

namespace {

// Records the definitions the end of the scanning pass writes, by name.
class DefWriter : public CTaggedTextPutter {
 public:
  DefWriter() : CTaggedTextPutter(-1) {}
  int32_t PutCStyleDef(const OzCharacterStyleInfo& s) override {
    // Both kinds go into one list, with a prefix, so that the order between character and
    // paragraph styles can be checked too.
    defs.push_back("c:" + Name(s.GetName()));
    return mError;
  }
  int32_t PutPStyleDef(const OzParagraphStyleInfo& s) override {
    defs.push_back("p:" + Name(s.GetName()));
    return mError;
  }
  static std::string Name(const UniChar* u) {
    std::string n;
    for (; *u; ++u) n.push_back(char(*u));
    return n;
  }
  std::vector<std::string> defs;
};

class PutterStyles : public TaggedTextDocumentTest {
 protected:
  static const UniChar* W(const char16_t* s) { return reinterpret_cast<const UniChar*>(s); }
};

}  // namespace

TEST_F(PutterStyles, DefinitionsFollowWhatTheyDependOn) {
  // The styles form a chain: C2 is based on C1, and P2 is based on P1 and uses C2.
  OzCharacterStyleInfo c1(mDoc), c2(mDoc);
  c1.SetName(W(u"C1"));
  ASSERT_TRUE(OzAddCharacterStyle(mDoc, c1));
  c2.SetName(W(u"C2"));
  ASSERT_TRUE(c2.SetBaseStyle(W(u"C1")));
  ASSERT_TRUE(OzAddCharacterStyle(mDoc, c2));
  OzParagraphStyleInfo p1(mDoc), p2(mDoc);
  p1.SetName(W(u"P1"));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc, p1));
  p2.SetName(W(u"P2"));
  ASSERT_TRUE(p2.SetBaseStyle(W(u"P1")));
  ASSERT_TRUE(p2.SetCharacterStyle(W(u"C2")));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc, p2));

  DefWriter w;
  w.StartScanningPass(mDoc);
  // Registering P2 alone must bring in P1, C2 and C1.
  w.RegisterParagraphStyleID(mDoc->FindParagraphStyleByName(W(u"P2")), mDoc);
  w.RegisterParagraphStyleID(mDoc->FindParagraphStyleByName(W(u"P1")), mDoc);  // already there
  w.EndScanningPass(mDoc);
  // Each style comes after those it refers to, and P1 appears once although it was registered
  // again.
  EXPECT_EQ(w.defs, (std::vector<std::string>{"c:C1", "c:C2", "p:P1", "p:P2"}));

  // Every style of the document but the basic ones, with 0x400.
  DefWriter all;
  all.mFlags = kOzPutAllStyles;
  all.StartScanningPass(mDoc);
  all.EndScanningPass(mDoc);
  // One basic style is left out of each of the two counts.
  EXPECT_EQ(all.defs.size(), size_t(mDoc->GetCharacterStyleCount() - 1 + mDoc->GetParagraphStyleCount() - 1));
}
