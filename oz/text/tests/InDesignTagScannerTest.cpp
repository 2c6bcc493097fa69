// The host tagged-text reader over memory input, through a recording agent: text blocks,
// paragraphs, warnings and errors; styles and attribute tags over a document's styles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "indesign/IAttrImportExport.h"
#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextAttributes.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzStory.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "TaggedTextDocument.h"
#include "oztest/OzText.h"
#include "oztest/Session.h"

namespace {

class Recorder : public oztest::TagRecorder {
 public:
  std::vector<uint32_t> blocks;
  int32_t putTextAnswer = 0;

  int32_t OnInit(OzTextAttributeMgr&) override { return Note("init"); }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override { return Note("para"); }
  void OnCompleted(OzTextAttributeMgr&) override { events.push_back("done"); }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    text.append(reinterpret_cast<const char16_t*>(units), count);
    blocks.push_back(count);
    events.push_back("text");
    return putTextAnswer;
  }
  int32_t OnTableStart(const OzTaggedTableInfo& t, OzTextAttributeMgr&) override {
    return Note("table " + std::to_string(t.rows) + "," + std::to_string(t.columns) + ":" +
                std::to_string(t.headerRows) + ":" + std::to_string(t.footerRows) + " " +
                std::to_string(int(t.rowHeight * 10)));
  }
  int32_t OnCellStart(int32_t row, int32_t column, const AttributeBossList& overrides, OzTextAttributeMgr&) override {
    return Note("cell " + std::to_string(row) + "," + std::to_string(column) + " " +
                std::to_string(overrides.CountBosses()));
  }
  int32_t OnCellEnd(OzTextAttributeMgr&) override { return Note("cell end"); }
  int32_t OnTableEnd(OzTextAttributeMgr&) override { return Note("table end"); }
};

// Reads UTF-16 text (a memory block) with the flags.
int32_t Read(const std::u16string& in, Recorder& agent, uint32_t flags = kOzScanTags, OzDocument* doc = nullptr) {
  return oztest::ReadTaggedText(in, &agent, doc, flags);
}

// Reads bytes (Mac Roman unless the input says otherwise).
int32_t ReadBytes(const std::string& in, Recorder& agent, OzTextEncoding* after = nullptr) {
  return oztest::ReadTaggedBytes(in, &agent, nullptr, after);
}

}  // namespace

TEST(InDesignTagScanner, TextEscapesAndSpecialCharacters) {
  struct {
    std::u16string in;
    int32_t result;
    std::u16string text;
  } cases[] = {
      {u"a<0x00E9>b", 0, u"a\u00E9b"},
      {u"<0x1F600>", 0, u"\xD83D\xDE00"},
      {u"<0xe9>", 0, u"\u00E9"},
      {u"<0xG1>", 1, u""},
      {u"<0x>", 1, u""},
      {u"<0x123456789>", 1, u""},
      {u"a<0x110000>b", 1, u"a"},  // past the last character: an error, not a character dropped
      {u"<0x10FFFF>", 0, u"\xDBFF\xDFFF"},
      {u"\\<b>", 0, u"<b>"},
      {u"a\\\\b", 0, u"a\\b"},
      {u"<foo:bar>x", 0, u"<foo>x"},
      {u"<foo>x", 0, u"<foo>x"},
      {u"<0X41>", 0, u"<0X41>"},
      {u"ab<ParaStyle", 12, u"ab"},
      {std::u16string(57, u'a').insert(0, u"<"), 2, u""},
      {u"<" + std::u16string(56, u'a') + u">", 0, u"<" + std::u16string(56, u'a') + u">"},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(Read(c.in, r), c.result) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(r.text, c.text) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(r.events.front(), "init");
    EXPECT_EQ(r.events.back(), "done");  // also after an error
  }
}

TEST(InDesignTagScanner, UnknownTagsWarn) {
  Recorder r;
  EXPECT_EQ(Read(u"<foo:bar>x", r), 0);
  EXPECT_EQ(r.warnings, std::vector<int32_t>{2});
  // A line end inside the tag ends it: warning 1, and the return is a paragraph.
  Recorder cut;
  EXPECT_EQ(Read(u"<foo:ba\rx", cut), 0);
  EXPECT_EQ(cut.text, u"<foo\rx");
  EXPECT_EQ(cut.warnings, std::vector<int32_t>{1});
  // The agent may turn a warning into a stop.
  Recorder stop;
  stop.warningAnswer = 7;
  EXPECT_EQ(Read(u"<foo:bar>xyz", stop), 7);
  EXPECT_EQ(stop.text, u"");  // a stopped run delivers nothing more
}

TEST(InDesignTagScanner, UnknownNamesDoNotGrowTheTable) {
  InDesignTagScanner warmup(nullptr);
  auto count = [] {
    // Looking a fresh name up finds nothing, before and after reading it.
    const UniChar name[] = {'z', 'q', 'x', '9'};
    return InDesignTagScanner::TagNames().Find(name, 4) != nullptr;
  };
  Recorder r;
  Read(u"<zqx9:1><zqx9>", r);
  EXPECT_FALSE(count());
}

TEST(InDesignTagScanner, ParagraphsAndBlocks) {
  Recorder r;
  EXPECT_EQ(Read(u"one\rtwo", r), 0);
  EXPECT_EQ(r.text, u"one\rtwo");
  const std::vector<std::string> want = {"init", "text", "para", "text", "done"};
  EXPECT_EQ(r.events, want);
  // Long text reaches the agent in blocks of 1023 units at most.
  Recorder big;
  EXPECT_EQ(Read(std::u16string(2500, u'x'), big), 0);
  EXPECT_EQ(big.blocks, (std::vector<uint32_t>{1023, 1023, 454}));
}

TEST(InDesignTagScanner, RefusedTextEndsTheRun) {
  // The agent could not insert the text: that is the run's result, not success.
  Recorder r;
  r.putTextAnswer = 28;
  EXPECT_EQ(Read(u"abc", r), 28);
  Recorder p;
  p.putTextAnswer = 28;
  EXPECT_EQ(Read(u"ab\rcd\ref", p), 28);
  EXPECT_EQ(p.text, u"ab\r");
  EXPECT_EQ(p.events.back(), "done");
}

TEST(InDesignTagScanner, TypographersQuotes) {
  struct {
    std::u16string in;
    std::u16string text;
  } cases[] = {
      {u" \"Hi\" -- it's", u" \u201CHi\u201D \u2014 it\u2019s"},
      {u"\"a\"", u"\u201Ca\u201D"},
      {u"('x')", u"(\u2018x\u2019)"},
      {u"a-b", u"a-b"},
      {u"a\\-\\-b", u"a--b"},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(Read(c.in, r, kOzScanTags | kOzScanTypographic), 0);
    EXPECT_EQ(r.text, c.text) << std::string(c.in.begin(), c.in.end());
  }
  Recorder plain;
  Read(u"\"a\"", plain);
  EXPECT_EQ(plain.text, u"\"a\"");
}

TEST(InDesignTagScanner, EncodingTags) {
  // A leading tag over bytes switches the stream by its value alone, then the line end goes.
  struct {
    const char* in;
    OzTextEncoding enc;
    std::u16string text;
  } leading[] = {
      {"<ASCII-WIN>\r\x80", kOzTextEncodingWinLatin1, u"\u20AC"},
      {"<UNICODE-WIN>\r\x80", kOzTextEncodingWinLatin1, u"\u20AC"},
      {"<ANSI-MAC>\r\x80", kOzTextEncodingMacRoman, u"\u00C4"},
      {"<SJIS-XYZ>\r\x80", kOzTextEncodingMacRoman, u"\u00C4"},
  };
  for (const auto& c : leading) {
    Recorder r;
    OzTextEncoding enc = OzTextEncoding(-1);
    EXPECT_EQ(ReadBytes(c.in, r, &enc), 0) << c.in;
    EXPECT_EQ(enc, c.enc) << c.in;
    EXPECT_EQ(r.text, c.text) << c.in;
  }
  {
    Recorder r;
    EXPECT_EQ(ReadBytes("x<ASCII-WIN>", r), 1);
  }
  {
    Recorder r;
    EXPECT_EQ(ReadBytes("<ParaStyle:><ASCII-MAC>", r), 1);
  }
  {  // Over UTF-16 text the stream keeps its encoding; the tag only ends the header.
    Recorder r;
    EXPECT_EQ(Read(u"<UNICODE-MAC>\r<Version:5>\rab", r), 0);
    EXPECT_EQ(r.text, u"ab");
  }
  // Bytes whose mark (or zero-byte pattern) says UTF-16 stay UTF-16 whatever the tag names.
  for (bool big : {false, true}) {
    for (bool mark : {true, false}) {
      std::u16string units = u"<UNICODE-MAC>\rab\u00E9\u4E00";
      std::string bytes = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
      for (char16_t u : units) {
        char hi = char(u >> 8), lo = char(u & 0xFF);
        bytes += big ? std::string{hi, lo} : std::string{lo, hi};
      }
      Recorder r;
      OzTextEncoding enc = OzTextEncoding(-1);
      EXPECT_EQ(ReadBytes(bytes, r, &enc), 0) << big << mark;
      EXPECT_EQ(enc, big ? kOzTextEncodingUTF16BE : kOzTextEncodingUTF16LE) << big << mark;
      EXPECT_EQ(r.text, u"ab\u00E9\u4E00") << big << mark;
    }
  }
  // A string of units keeps its encoding whatever the tag asks for.
  for (const char16_t* in : {u"<UNICODE-MAC>\r<Version:5>\rab\u00E9", u"<ASCII-WIN>\rab\u00E9"}) {
    tstring text;
    std::u16string units(in);
    text.append(reinterpret_cast<const UniChar*>(units.data()), units.size());
    OzStringStreamAgent<tstring> agent(text);
    OzTextStream stream(&agent, kOzStreamText);
    InDesignTagScanner scanner(nullptr);
    Recorder r;
    EXPECT_EQ(scanner.Run(stream, &r), 0);
    EXPECT_EQ(stream.GetEncoding(), kOzTextEncodingUTF16Native);
    EXPECT_EQ(r.text, u"ab\u00E9");
  }
}

class InDesignTagScannerStyles : public TaggedTextDocumentTest {};

TEST_F(InDesignTagScannerStyles, StylesByPath) {
  UID bodyText = AddPStyle(u"Body:Text");
  UID grouped = AddPStyle(u"Grp\uE00BBody");
  ASSERT_TRUE(bodyText.IsValid());
  ASSERT_TRUE(grouped.IsValid());
  ASSERT_NE(bodyText, grouped);
  struct {
    std::u16string in;
    UID style;
  } cases[] = {
      {u"<ParaStyle:Body\\\\\\:Text>a", bodyText},
      {u"<pstyle:Grp\\:Body>a", grouped},
      {u"<ParaStyle:Grp:Body>a", grouped},
      {u"<ParaStyle:>a", mDoc->GetNoneParagraphStyleID()},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(Read(c.in, r, kOzScanTags, mDoc), 0) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(r.lastPStyle, c.style) << std::string(c.in.begin(), c.in.end());
  }
  // A name longer than a style name can be is not applied; the rest reads as text.
  Recorder r;
  EXPECT_EQ(Read(u"<ParaStyle:" + std::u16string(300, u'n') + u">", r, kOzScanTags, mDoc), 0);
  EXPECT_EQ(r.text, std::u16string(45, u'n') + u">");
  EXPECT_EQ(r.lastPStyle, UID());
}

TEST_F(InDesignTagScannerStyles, AttributeTags) {
  struct {
    std::u16string in;
    int32_t result;
    bool has;
    double size;
  } cases[] = {
      {u"<cSize:12.5>a", 0, true, 12.5},
      {u"<cs:9>a", 0, true, 9},
      {u"<cSize:12><cSize:>a", 0, false, 0},
      {u"<cSize:99999>a", 10, false, 0},
      {u"<cSize:big>a", 10, false, 0},
  };
  for (const auto& c : cases) {
    class SizeAgent : public Recorder {
     public:
      bool has = false;
      double size = 0;
      int32_t PutText(unsigned short* u, uint32_t n) override {
        InterfacePtr<IPMUnknown> a(agentAttrs->CHalf().GetAgent().GrabOverrideList()->QueryByClassID(kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID));
        has = a != nullptr;
        if (a) size = static_cast<ITextAttrRealNumber*>(a.get())->Get();
        return Recorder::PutText(u, n);
      }
      int32_t OnInit(OzTextAttributeMgr& m) override {
        agentAttrs = &m;
        return Recorder::OnInit(m);
      }
      OzTextAttributeMgr* agentAttrs = nullptr;
    } r;
    EXPECT_EQ(Read(c.in, r, kOzScanTags, mDoc), c.result) << std::string(c.in.begin(), c.in.end());
    if (c.result == 0) {
      EXPECT_EQ(r.has, c.has) << std::string(c.in.begin(), c.in.end());
      EXPECT_DOUBLE_EQ(r.size, c.size) << std::string(c.in.begin(), c.in.end());
    }
  }
}

TEST_F(InDesignTagScannerStyles, StoryAgentsTakeTheTextWithWhatTheyBind) {
  UID body = AddPStyle(u"Body");
  IDataBase* db = mDoc->GetDataBase();
  const std::u16string in = u"<ParaStyle:Body><cSize:20>ab\rc";
  // 0: the text alone; 1: with the character attributes; 2: with both kinds.
  struct {
    int agent;
    bool style, size;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
  for (const auto& c : cases) {
    OzStory* story = new OzStory(mDoc, db->NewUID(kTextStoryBoss), nullptr);
    {
      std::unique_ptr<CTagScannerAgent> agent;
      if (c.agent == 0) agent.reset(new OzTextOnlyTSAgent(story));
      if (c.agent == 1) agent.reset(new OzCAttrsTSAgent(story));
      if (c.agent == 2) agent.reset(new OzStoryTSAgent(story));
      OzMemoryStreamAgent block(reinterpret_cast<const UniChar*>(in.data()), int32_t(in.size()));
      OzTextStream stream(&block, kOzStreamText);
      InDesignTagScanner reader(mDoc);
      EXPECT_EQ(reader.Run(stream, agent.get()), 0) << c.agent;
    }
    EXPECT_EQ(story->GetLength(), 4) << c.agent;
    InterfacePtr<IAttributeStrand> para(static_cast<IAttributeStrand*>(
        story->GetTextModel()->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(
        story->GetTextModel()->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    for (int32 at : {0, 3}) {
      int32 n = 0;
      EXPECT_EQ(para->GetStyleUID(at, &n) == body, c.style) << c.agent << " at " << at;
      const AttributeBossList* own = chars->GetLocalOverrides(at, &n);
      EXPECT_EQ(own && own->ContainsClass(kOzPointSizeAttr), c.size) << c.agent << " at " << at;
    }
    story->DeleteAndRelease();
  }

  // A refused insertion is the run's result, and the story stays as it was.
  OzStory* story = new OzStory(mDoc, db->NewUID(kTextStoryBoss), nullptr);
  {
    OzStoryTSAgent agent(story);
    OzCmdFailClass(kInsertTextCmdBoss);
    EXPECT_EQ(oztest::ReadTaggedText(in, &agent, mDoc), 28);
    OzCmdResetFailure();
  }
  EXPECT_EQ(story->GetLength(), 0);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  story->DeleteAndRelease();
}

// A paragraph style tag after the last return, with no text after it, leaves the paragraphs
// before it in their own styles; one before text of the last paragraph styles that text.
TEST_F(InDesignTagScannerStyles, AStyleTagAfterTheLastReturnRestylesNoParagraphBeforeIt) {
  UID body = AddPStyle(u"Body"), head = AddPStyle(u"Head");
  IDataBase* db = mDoc->GetDataBase();
  struct {
    std::u16string in;
    std::vector<UID> styles;  // of each unit of the text
  } cases[] = {
      {u"<ParaStyle:Body>a\r<ParaStyle:Head>", {body, body}},
      {u"<ParaStyle:Body>a\r<ParaStyle:>\r<ParaStyle:Head>", {body, body, kInvalidUID}},
      {u"<ParaStyle:Body>a\r<ParaStyle:Head>b", {body, body, head}},
      {u"<ParaStyle:Head>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    OzStory* story = new OzStory(mDoc, db->NewUID(kTextStoryBoss), nullptr);
    {
      OzStoryTSAgent agent(story);
      ASSERT_EQ(oztest::ReadTaggedText(c.in, &agent, mDoc), 0);
    }
    ASSERT_EQ(story->GetLength(), int32_t(c.styles.size()));
    InterfacePtr<IAttributeStrand> para(static_cast<IAttributeStrand*>(
        story->GetTextModel()->QueryStrand(kParaAttrStrandBoss, IAttributeStrand::kDefaultIID)));
    for (int32 at = 0; at < story->GetLength(); at++) {
      int32 n = 0;
      const UID style = para->GetStyleUID(at, &n);
      if (c.styles[size_t(at)] == kInvalidUID)
        EXPECT_TRUE(style != body && style != head) << at;
      else
        EXPECT_EQ(style, c.styles[size_t(at)]) << at;
    }
    story->DeleteAndRelease();
  }
}

// Input that ends inside a character ends the run with an I/O error, never as a clean end.
TEST(InDesignTagScanner, AFileCutInsideACharacterIsAnError) {
  for (const std::string& in : {std::string("\xEF\xBB\xBF" "ab\xE2\x82", 7), std::string("\xFF\xFE" "a\0b", 5),
                                std::string("\xEF\xBB\xBF" "a\\\xC3", 6)}) {
    Recorder r;
    EXPECT_EQ(ReadBytes(in, r), -36) << in.size();
  }
}

TEST(InDesignTagScanner, TablesRowByRowAndCellByCell) {
  Recorder r;
  // Line ends between the table's tags lay the file out; table and row attributes and a
  // cell attribute no plug-in knows are dropped with a warning.
  EXPECT_EQ(Read(u"a<TableStart:2,2:1:0<tTableAttr:1><tRowHeight:24.5>>\r\n<RowStart:<tRowAttr:2>><CellStart:1,1<tNoSuchCell:x>>h\\<1<CellEnd:>"
                 u"<CellStart:>h2<CellEnd:><RowEnd:>\r<RowStart:><CellStart:1,1><CellEnd:><CellStart:1,1>"
                 u"<0x00E9><CellEnd:><RowEnd:>\r<TableEnd:>b",
                 r),
            0);
  EXPECT_EQ(r.text, u"ah<1h2\u00E9b");
  const std::vector<std::string> events = {"init", "text", "table 2,2:1:0 245", "cell 0,0 0", "text", "cell end",
                                           "cell 0,1 0", "text", "cell end", "cell 1,0 0", "cell end",
                                           "cell 1,1 0", "text", "cell end", "table end", "text", "done"};
  EXPECT_EQ(r.events, events);
  EXPECT_EQ(r.warnings, (std::vector<int32_t>{2, 2, 2}));
}

TEST(InDesignTagScanner, TablesOutOfShapeAreErrors) {
  const std::u16string row = u"<RowStart:><CellStart:>x<CellEnd:><RowEnd:>";
  struct {
    std::u16string in;
    int32_t result;
  } cases[] = {
      {u"<TableStart:1,1>" + row + u"<TableEnd:>", 0},
      {u"<TableStart:1,1:0:0>" + row + u"<TableEnd:>", 0},
      {u"<TableStart:1,1<tRowHeight:>>" + row + u"<TableEnd:>", 0},
      {u"<TableStart:1,1<tRowHeight:0>>", 10},  // rows 0.1 to 10000 points high
      {u"<TableStart:1,1<tRowHeight:1e9>>", 10},
      {u"<TableStart:1,1<tRowHeight:x>>", 9},
      {u"<TableStart:>", 1},
      {u"<TableStart:1>", 1},
      {u"<TableStart:0,1>", 1},
      {u"<TableStart:1,0>", 1},
      {u"<TableStart:1,x>", 1},
      {u"<TableStart:1,1:1:1>", 1},            // more header and footer rows than rows
      {u"<TableStart:65537,1>", 1},            // more cells than a table holds
      {u"<TableStart:9999999999,1>", 1},       // no overflow
      {u"<TableStart:1,1>x" + row, 1},         // text between a table's tags
      {u"<TableStart:1,1><0x41>", 1},
      {u"<TableStart:2,1>" + row + u"<TableEnd:>", 1},   // a row short
      {u"<TableStart:1,1>" + row + row, 1},              // a row too many
      {u"<TableStart:1,2>" + row, 1},                    // a cell short
      {u"<TableStart:1,1><RowStart:><CellStart:>a<CellStart:>", 1},
      {u"<TableStart:1,1><RowStart:><CellStart:2,1>", 1},  // merged cells
      {u"<TableStart:1,1><RowStart:><CellStart:1>", 1},
      {u"<TableStart:1,1><RowStart:><CellStart:>a\rb<CellEnd:>", 1},  // a cell holds one paragraph
      {u"<TableStart:1,1><RowStart:><CellStart:><TableStart:1,1>", 1},
      {u"<RowStart:>", 1},
      {u"<CellStart:>", 1},
      {u"<CellEnd:>", 1},
      {u"<RowEnd:>", 1},
      {u"<TableEnd:>", 1},
      {u"<TableStart:1,1>" + row, 12},  // the input ends inside the table
      {u"<TableStart:1,1><RowStart:><CellStart:1,1<tX:v", 12},
      {u"<TableStart:1,1", 12},
  };
  for (const auto& c : cases) {
    Recorder r;
    EXPECT_EQ(Read(c.in, r), c.result) << std::string(c.in.begin(), c.in.end());
    EXPECT_EQ(r.events.back(), "done");
  }
  // An agent that makes no tables ends the run at the first one.
  CTagScannerAgent plain;
  OzMemoryStreamAgent block(reinterpret_cast<const UniChar*>(u"<TableStart:1,1>"), 16);
  OzTextStream stream(&block, kOzStreamText);
  InDesignTagScanner scanner(nullptr);
  EXPECT_EQ(scanner.Run(stream, &plain), 28);
}
