// Macros and their argument references, the attribute stack, hidden text, catalog links,
// embedded host tagged text and the markup switch, seen through a recording agent.
#include <gtest/gtest.h>

#include <cstring>

#include "SigiloTestSupport.h"

using namespace sigilotest;

namespace {

// One call of the agent other than plain text: what is "hidden", "tag" or "idtagged", and just the
// fields belonging to that call are filled. Text blocks stay in the RecordingAgent's own list.
struct Event {
  std::string what;
  uint32_t kind = 0;
  std::u16string text;
  int32_t index = 0;
  bool link = false;
  tbx_keyfield record{};
};

class EventAgent : public RecordingAgent {
 public:
  std::vector<Event> events;
  // Runs parallel to the base class's "text" records. Run pairs the two by index, so PutText must
  // add one entry here for each block the base records.
  std::vector<bool> bold;  // of each text block
  int32_t PutText(unsigned short* units, uint32_t count) override {
    // Bit 1 of the face flags is bold. Without attributes the block counts as not bold.
    bold.push_back(attrs && (attrs->CHalf().GetFaceFlags(&attrs->PHalf()) & 1));
    return RecordingAgent::PutText(units, count);
  }
  int32_t PutHiddenText(uint32_t kind, const unsigned short* units, uint32_t count) override {
    Event e;
    e.what = "hidden";
    e.kind = kind;
    // The text is copied by its count, so it needs no closing zero.
    e.text.assign(reinterpret_cast<const char16_t*>(units), count);
    events.push_back(e);
    return 0;
  }
  int32_t ApplyTag(tbx_keyfield* link, int32_t index) override {
    Event e;
    e.what = "tag";
    e.index = index;
    e.link = link != nullptr;
    // A null link is recorded as link false with an empty record. Otherwise the record is copied,
    // so the event doesn't depend on the scanner's storage after the call.
    if (link) e.record = *link;
    events.push_back(e);
    return 0;
  }
  int32_t PutIDTaggedText(const unsigned short* units, uint32_t count) override {
    Event e;
    e.what = "idtagged";
    e.text.assign(reinterpret_cast<const char16_t*>(units), count);
    events.push_back(e);
    return 0;
  }
};

class SigiloMacros : public DocumentTest {
 protected:
  struct Read {
    std::vector<int32_t> errors;
    std::u16string text;
    std::vector<Event> events;
    std::vector<std::pair<std::u16string, bool>> blocks;  // text blocks and whether bold
  };
  // Makes a new scanner and agent for each input, so macros, pushed attributes and open link runs
  // don't carry over from one call to the next. A test that needs a macro must define it in the
  // same string.
  Read Run(const std::string& input) {
    SigiloScanner scanner(mDoc);
    Input in(input);
    EventAgent agent;
    scanner.Run(in.stream, &agent);
    Read r{agent.Errors(), agent.Text(), agent.events, {}};
    auto texts = agent.Of("text");
    for (size_t k = 0; k < texts.size(); ++k) r.blocks.emplace_back(texts[k].text, agent.bold[k]);
    return r;
  }
};

TEST_F(SigiloMacros, CallsExpandInsideTheirTagAndArgumentsAreNeverExpandedAgain) {
  // The body replaces the call between the brackets of its tag: <!b(word)> becomes <B>word<B>,
  // with the call's own brackets closing the first and last tag. That is why bodies meant to give
  // plain text begin with ">" and end with "<".
  Read bold = Run("<&!(b,\"B>!1<B\")>x<!b(word)>y");
  EXPECT_TRUE(bold.errors.empty());
  ASSERT_EQ(bold.blocks.size(), 3u);
  EXPECT_EQ(bold.blocks[0], (std::pair<std::u16string, bool>{u"x", false}));
  EXPECT_EQ(bold.blocks[1], (std::pair<std::u16string, bool>{u"word", true}));
  EXPECT_EQ(bold.blocks[2], (std::pair<std::u16string, bool>{u"y", false}));

  // Positions in an argument count from 1, and a negative start counts back from the last
  // character: in "abcdef", -2 is "d", so "-2:" gives "def". A single position gives one
  // character, "2" being "b", and "2:3" includes both ends, "bc". The first case declares two
  // arguments separated by ";". An unknown macro gives error 32 and a malformed reference 35, and
  // reading goes on after both.
  struct Case {
    const char* input;
    std::u16string text;
    std::vector<int32_t> errors;
  } cases[] = {
      {"<&!2(s,;,\">!1 and !2<\")><!s(a;b)>", u"a and b", {}},
      {"<&!(t,\">!(1 -2:)<\")><!t(abcdef)>", u"def", {}},
      {"<&!(t,\">!(1 2)<\")><!t(abcdef)>", u"b", {}},
      {"<&!(t,\">!(1 2:3)<\")><!t(abcdef)>", u"bc", {}},
      {"<&!(t,\">!(1 -10:2)<\")><!t(abcdef)>", u"ab", {}},  // a start counted back past the argument is its start
      {"<&!(t,\">[!1]<\")><!t(!1)>", u"[!1]", {}},          // an argument's text is text
      {"<&!(t,\">!!!2<\")><!t(a)>", u"!", {}},              // an escape, and an argument not given
      {"<!nowhere(a)>x", u"x", {32}},
      {"<&!(t,\">!(x)<\")><!t(a)>", u"", {35}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Read r = Run(c.input);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST_F(SigiloMacros, ACallInsideAnExpansionIsRefusedAndTheOuterExpansionReadsOn) {
  // "!!" in a body is a "!" of the expansion: here a call, read while the expansion is.
  Read r = Run("<&!(in,\"I\")><&!(out,\"B!!in()>mid<B\")><!out()>end");
  EXPECT_EQ(r.errors, std::vector<int32_t>{31});
  // The expansion reads <B!in()>mid<B>. The inner call costs error 31 and adds nothing, but the B
  // before it and the rest of the body still count, so "mid" is bold and "end" is not.
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_EQ(r.blocks[0], (std::pair<std::u16string, bool>{u"mid", true}));
  EXPECT_EQ(r.blocks[1], (std::pair<std::u16string, bool>{u"end", false}));
}

// An encoding tag an expansion gives switches the text after the call: what the buffer held
// after it was left to be read in the old encoding, past the end of what was read again.
TEST_F(SigiloMacros, AnEncodingTagFromAnExpansionSwitchesTheTextAfterTheCall) {
  // Text on the line of an encoding tag is dropped.
  Read r = Run("<&!(u,\"e9\")><!u()>dropped\rcaf\xC3\xA9 " + std::string(600, 'x'));
  EXPECT_TRUE(r.errors.empty());
  // The bytes C3 A9 become the single character U+00E9 only if the switch to UTF-8 is already in
  // force for them. The long run of x's makes a lost or repeated stretch show up in the exact
  // comparison.
  EXPECT_EQ(r.text, u"caf\u00E9 " + std::u16string(600, u'x'));
  // The same in a definition left open: what followed the call was read past the buffer's end.
  Run("<&!(t,e9\")!t()\xF8");
}

TEST_F(SigiloMacros, TheAttributeStackGivesBackWhatWasPushed) {
  // The plain state is pushed before <B>, so "a" is bold and the pop makes "b" plain again. A pop
  // with nothing pushed is error 25 and leaves the stack empty.
  Read r = Run("<&+><B>a<&->b");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.blocks.size(), 2u);
  EXPECT_TRUE(r.blocks[0].second);
  EXPECT_FALSE(r.blocks[1].second);
  EXPECT_EQ(Run("<&->x").errors, std::vector<int32_t>{25});
}

TEST_F(SigiloMacros, HiddenTextHasAKindOfFourCharacters) {
  Read r = Run("<A(0,\"kind\",text)[0]>x<#note>y");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.events.size(), 2u);
  // The four characters are packed with the first in the highest byte: k, i, n, d are 6B, 69, 6E,
  // 64. The <#note> form has no kind of its own and gets a fixed one.
  EXPECT_EQ(r.events[0].kind, 0x6B696E64u);
  EXPECT_EQ(r.events[0].text, u"text");
  EXPECT_EQ(r.events[1].kind, 0x416D411Au);
  EXPECT_EQ(r.events[1].text, u"note");
  EXPECT_EQ(r.text, u"xy");
  // A kind of three characters, a missing [0] and a tag without its list are refused whole: error
  // 1, and no event reaches the agent.
  for (const char* bad : {"<A(0,\"kin\",t)[0]>", "<A(0,\"kind\",t)>", "<A5>"}) {
    SCOPED_TRACE(bad);
    Read e = Run(bad);
    EXPECT_EQ(e.errors, std::vector<int32_t>{1});
    EXPECT_TRUE(e.events.empty());
  }
}

TEST_F(SigiloMacros, CatalogLinkRunsOpenAndCloseInOrder) {
  // The opening tag sends a call without a record and the closing tag one with it; both have index
  // -1, unlike the box link below, which carries its number. The empty places before "P" keep
  // their positions, so "P" still lands in pricestyle.
  Read r = Run("<&Cs>P<&Ce(\"S\",pt,\"K\",l,\"F\",,,\"P\")>");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_FALSE(r.events[0].link);
  EXPECT_EQ(r.events[0].index, -1);
  EXPECT_TRUE(r.events[1].link);
  EXPECT_EQ(r.events[1].index, -1);
  const tbx_keyfield& l = r.events[1].record;
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(l.setname)), u"S");
  EXPECT_EQ(l.flags, 0x3);
  // The key, field and price style are Pascal strings, so the length is taken from the first byte;
  // the set name is UTF-16 closed by a zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.key + 1), l.key[0]), "K");
  EXPECT_EQ(l.keytype, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.field + 1), l.field[0]), "F");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(l.pricestyle + 1), l.pricestyle[0]), "P");
  EXPECT_EQ(r.text, u"P");

  // The same elements as in the closing tag, moved one place along by the leading index 7. Here
  // the letter g gives key type 1 and m gives placement 1, where l above gave key type 0.
  Read b = Run("<&Cb(7,\"S\",u,\"K\",g,\"F\",2,m)>");
  ASSERT_EQ(b.events.size(), 1u);
  EXPECT_EQ(b.events[0].index, 7);
  EXPECT_EQ(b.events[0].record.flags, 0x6);
  EXPECT_EQ(b.events[0].record.keytype, 1);
  EXPECT_EQ(b.events[0].record.subfield, 2);
  EXPECT_EQ(b.events[0].record.placement, 1);

  // Error 43 guards the order of runs: a close without an open and a second open are both refused.
  // In the last two cases <e9> must come first, so that the two bytes are read as one UTF-8
  // character; cut to its low byte it would be 47 or 41, the letters G and A.
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
  } cases[] = {
      {"<&Ce(\"S\")>", {43}},
      {"<&Cs><&Cs>", {43}},
      {"<&Cb(101,\"S\")>", {10}},
      {"<&Cb(1,\"S\",q)>", {1}},
      {"<&Cq>", {2}},
      // A letter past ASCII is no key type or placement, though its low byte is one.
      {"<e9>\r<&Cb(1,\"S\",u,\"K\",\xC5\x87)>", {1}},              // U+0147
      {"<e9>\r<&Cb(1,\"S\",u,\"K\",g,\"F\",2,\xC5\x81)>", {1}},  // U+0141
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Run(c.input).errors, c.errors);
  }
}

TEST_F(SigiloMacros, EmbeddedHostTaggedTextAndTheMarkupSwitch) {
  Read r = Run("<&it\"\"\"<ParaStyle:Head>Title\"\"\">x");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0].text, u"<ParaStyle:Head>Title");
  EXPECT_EQ(r.text, u"x");
  // Four quotes stand at the end: the first belongs to the text and the last three close it. A
  // single quote inside doesn't end the text either.
  Read quotes = Run("<&it\"\"\"a\"b\"\"\"\">x");
  ASSERT_EQ(quotes.events.size(), 1u);
  EXPECT_EQ(quotes.events[0].text, u"a\"b\"");
  EXPECT_EQ(Run("<&it\"x\">").errors.front(), 1);
  EXPECT_EQ(Run("<&it\"\"\"never closed").errors.front(), 12);

  // After <&d(0)> tags are no longer interpreted, so <B> arrives as three characters of text. The
  // switch refuses 2 as out of range, error 10.
  EXPECT_EQ(Run("<&d(0)><B>").text, u"<B>");
  EXPECT_EQ(Run("<&d(2)>x").errors, std::vector<int32_t>{10});
}

}  // namespace

namespace {

// Also records the masters and groups that reach the agent; a tag refused with an error must leave
// these lists empty.
class MasterAgent : public EventAgent {
 public:
  std::vector<int32_t> masters;
  std::vector<std::vector<int32_t>> groups;
  int32_t ApplyMaster(int32_t master, bool, bool) override {
    masters.push_back(master);
    return 0;
  }
  int32_t GroupItems(const int32_t* items, uint32_t count) override {
    // Copies the item numbers in the order given, so the test can tell <&g(2,1)> from a sorted
    // list.
    groups.emplace_back(items, items + count);
    return 0;
  }
};

TEST_F(SigiloMacros, GroupsOriginsAndMasters) {
  auto run = [&](const std::string& input, MasterAgent* agent) {
    SigiloScanner scanner(mDoc);
    Input in(input);
    scanner.Run(in.stream, agent);
    return std::make_tuple(scanner.IsOriginActive(), scanner.GetOriginX(), scanner.GetOriginY());
  };
  // A second origin is added to the first, 10 + 5 = 15 on both axes. With the s the first one
  // holds and the later tag doesn't move it. After <&o0> no origin is active, and the coordinates
  // are then not compared.
  struct Case {
    const char* input;
    bool active;
    double x, y;
  } origins[] = {
      {"<&o(10,10)><&o(5,5)>", true, 15, 15},
      {"<&o(10,10,s)><&o(5,5)>", true, 10, 10},
      {"<&o(10,10)><&o0>", false, 0, 0},
  };
  for (const Case& c : origins) {
    SCOPED_TRACE(c.input);
    MasterAgent a;
    auto [active, x, y] = run(c.input, &a);
    EXPECT_EQ(active, c.active);
    if (c.active) {
      EXPECT_DOUBLE_EQ(x, c.x);
      EXPECT_DOUBLE_EQ(y, c.y);
    }
  }
  MasterAgent g;
  run("<&g(2,1)><&g(5)>", &g);
  EXPECT_EQ(g.groups, (std::vector<std::vector<int32_t>>{{2, 1}, {5}}));

  // The cases depend on the document having a single master: number 1 becomes index 0, while 9 and
  // an unknown name have nothing to match and give error 19.
  ASSERT_EQ(mDoc->GetMasterSpreadCount(), 1);
  struct Master {
    const char* input;
    std::vector<int32_t> masters;
    std::vector<int32_t> errors;
  } masters[] = {
      {"<&m1>", {0}, {}},
      {"<^m$>", {0}, {}},
      {"<&mpf\"1\">", {0}, {}},
      {"<&m9>", {}, {19}},
      {"<&m\"Nowhere\">", {}, {19}},
      {"<&m12>", {0}, {2}},  // an unquoted value is one character
      {"<&l(1)>", {}, {2, 2, 2, 2}},
  };
  for (const Master& m : masters) {
    SCOPED_TRACE(m.input);
    MasterAgent a;
    run(m.input, &a);
    EXPECT_EQ(a.masters, m.masters);
    EXPECT_EQ(a.Errors(), m.errors);
  }
}

}  // namespace
