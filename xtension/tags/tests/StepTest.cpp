// The scanner's steps over a document: output states and runs, the dialect's elements,
// text and paragraph state, style sheet lines, macros, index entries, hidden text, catalog
// links and box tags.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ScannerFixture.h"
#include "mac/MacMemory.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPTextFormats.h"
#include "xpress/XPTextServices.h"
#include "xpress/XPXTensions.h"
#include "xtension/ozcvt.h"

namespace {

// Feeds tagged text to the scanner step by step and checks what comes out: an output state, a run
// of text or an error, and the attributes the tags changed. The SigiloSteps fixture ties a scanner
// to a new document with known style sheets. Start loads a text, Step takes one step and describes
// it as a short string, and Steps joins these descriptions up to state 28, the end of input. The
// tests then read the scanner record directly. SigiloText adds a text box, so that what is sent to
// the host can be checked too.
constexpr Fixed kPt = 1 << 16;

std::string Utf8(const xchar* u, SInt32 n) {
  std::string out;
  for (SInt32 i = 0; i < n; ++i) {
    UInt32 c = u[i];
    // Joins the two halves of a pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
    // = 0x1F600, shown as {1F600}. The test on i keeps a high half at the end of the run from
    // reading past it.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n) c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
    // A return stays as it is, so expected strings can hold \r. Other control characters and
    // everything from 0x80 up are shown in hexadecimal between braces.
    if (c < 0x80 && (c >= 32 || c == 13)) {
      out += char(c);
    } else {
      // Braces, eight hexadecimal digits and the closing null take 11 bytes at most.
      char buf[12];
      std::snprintf(buf, sizeof buf, "{%X}", c);
      out += buf;
    }
  }
  return out;
}

class SigiloSteps : public testing::Test {
 protected:
  void SetUp() override {
    doc = OzXPNewDocument();
    // Emph differs from the defaults in style, font and size, and Body in its left indent and its
    // one tab, so the tests can tell from these values whether a style sheet was applied.
    charrec bold = xtdefaultcharrec();
    bold.style = 1;
    bold.font = 3;
    bold.size = 18 * kPt;
    emph = OzXPAddCharStyle(doc, u"Emph", bold);
    tabrec tab{};
    tab.position = 36 * kPt;
    tab.lead1 = tab.lead2 = ' ';
    pararec para = xtdefaultpararec();
    para.leftindent = 5 * kPt;
    body = OzXPAddParaStyle(doc, u"Body", para, kXPNormalStyle, {tab});
  }
  void TearDown() override { OzXPCloseAllDocuments(); }

  // A fresh scanner over the bytes, its current attributes the document's defaults.
  void Start(const std::string& text, UInt32 options = kSigiloTagsOn) {
    s.Bytes(text, options);
    // Set after Bytes, which initialises the record with no document. Searches for styles, fonts
    // and colours by name depend on it.
    s->document = doc;
    s->curchar = xtdefaultcharrec();
    s->curpara = xtdefaultpararec();
  }
  // One step's description: the state, a run's text, an error with the tag's name.
  std::string Step() {
    sigilo_stepscanner(s.get());
    std::string d = std::to_string(s->outstate);
    // An error is added to the state and does not replace it: "1 e2 Q" is state 1 with error 2 at
    // tag Q. The tag's name is length-prefixed, so its first byte gives the length.
    if (s->error) d += " e" + std::to_string(s->error) + " " + std::string(reinterpret_cast<char*>(s->tagname + 1), s->tagname[0]);
    if (s->outstate == 3) d += ":" + Utf8(s->run, s->runlen);
    return d;
  }
  // Every step to the end of input.
  std::string Steps(const std::string& text, UInt32 options = kSigiloTagsOn) {
    Start(text, options);
    std::string all;
    // The limit turns a scanner that never reaches state 28 into a failed comparison ending in
    // "(no end)" instead of a test that hangs.
    for (int i = 0; i < 2000; ++i) {
      std::string d = Step();
      all += (all.empty() ? "" : " | ") + d;
      if (s->outstate == 28) return all;
    }
    return all + " | (no end)";
  }

  Scanner s;
  XPDocRef doc;
  SInt16 emph, body;
};

// ---- Runs, escapes and the header line ----

TEST_F(SigiloSteps, RunsAndEscapes) {
  // A run holds at most 255 units, so 600 characters arrive as 255, 255 and 90. A return inside an
  // open tag ends the tag with error 13 and is then delivered as text, unless a colon stands
  // before it, which continues the tag on the next line. Boxes still open at the end of input are
  // closed one by one, each with a state 11, before the final 28.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(600, 'a'), "3:" + std::string(255, 'a') + " | 3:" + std::string(255, 'a') + " | 3:" +
                                  std::string(90, 'a') + " | 28"},
      {"a<\\m>b", "3:a | 3:{2003} | 3:b | 28"},
      {"<v6.0>\ra<\\m>b", "3:a | 3:{2014} | 3:b | 28"},
      {"<e9>x\ry", "3:y | 28"},  // the header line delivers nothing
      {"a\r\nb\x10" "c", "3:a\r | 3:b{2008}c | 28"},
      {"<\\b>x", "3:{C} | 3:x | 28"},
      {"<\\2>x", "3:{4} | 3:x | 28"},
      {"<\\1>x", "1 e2 1 | 3:x | 28"},
      {"a<<b", "3:a | 3:< | 3:b | 28"},
      {"<'a comment'B>x", "3:x | 28"},
      {"<B:\r\nI>x", "3:x | 28"},
      {"<:>x", "1 e1 : | 3:x | 28"},
      {"<B", "28 e12 B"},
      {"<B\rx", "1 e13 B | 3:\r | 3:x | 28"},
      {"a<", "3:a | 28 e12 "},
      {"<&te>x", "1 e25 &te | 3:x | 28"},  // a stray end closes nothing and waits for nothing
      {"<&tb()><&tb()>", "10 | 10 | 11 | 11 | 28"},
      {"<&tb()>a<&te>b", "10 | 3:a | 11 | 3:b | 28"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Steps(in), want) << in;
}

TEST_F(SigiloSteps, HalvesOfPairsAloneAreNoCharacters) {
  // The tag keeps D800 and DC00 apart, so they must not be joined across it and each becomes "?".
  // The true pair at the end stays one character.
  s.Units(std::u16string{u'a', char16_t(0xD800), u'<', u'B', u'>', char16_t(0xDC00), u'b', char16_t(0xD83D),
                         char16_t(0xDE00)});
  s->document = doc;
  s->curchar = xtdefaultcharrec();
  EXPECT_EQ(Step(), "3:a?");
  EXPECT_EQ(Step(), "3:?b{1F600}");
}

TEST_F(SigiloSteps, SmartQuotesAndTagsOff) {
  // The curly marks expected below depend on this host setting, so the test fixes it first.
  OzXPSetSmartQuoteIndex(0);
  EXPECT_EQ(Steps("\"a\" 'b' --", kSigiloTagsOn | kSigiloSmartQuotes), "3:{201C}a{201D} {2018}b{2019} {2014} | 28");
  // Without the tags option, angle brackets and a leading @ are plain text.
  EXPECT_EQ(Steps("<B>@x", 0), "3:<B>@x | 28");
  EXPECT_EQ(Steps("<&d(0)><B>", kSigiloTagsOn), "3:<B> | 28");  // no later tag turns them on again
}

// ---- Character elements ----

TEST_F(SigiloSteps, CharacterElements) {
  struct Case {
    std::string in, steps;
    UInt16 style;
    Fixed size;
  };
  const Case cases[] = {
      {"<BIz12>x", "3:x | 28", 3, 12 * kPt},
      {"<BQz12>x", "1 e2 Q | 3:x | 28", 1, 12 * kPt},
      {"<B~B>x", "3:x | 28", 1, 12 * kPt},
      {"<UW>x", "3:x | 28", 0x1000, 12 * kPt},
      {"<K~H>x", "3:x | 28", 0x800, 12 * kPt},
      {"<+->x", "3:x | 28", 0x40, 12 * kPt},
      {"<BP>x", "3:x | 28", 0, 12 * kPt},
      {"<z(.+2)>x", "3:x | 28", 0, 14 * kPt},
      {"<z900>x", "3:x | 28", 0, 720 * kPt},
      {"<N2>x", "1 e10 N | 3:x | 28", 0, 12 * kPt},
      {"<~Q>x", "1 e2 Q | 3:x | 28", 0, 12 * kPt},
      {"<aB>x", "1 e1 a | 3:x | 28", 1, 12 * kPt},  // the unit after "a" is read again
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Steps(c.in), c.steps) << c.in;
    EXPECT_EQ(s->curchar.style, c.style) << c.in;
    EXPECT_EQ(s->curchar.size, c.size) << c.in;
  }
  struct Value {
    std::string in;
    SInt32 error;
    // A pointer to a member lets one table check a different field of the character record in each
    // row.
    Fixed charrec::*field;
    Fixed want;
  };
  // Kerning and tracking beyond 500 and shade beyond 100% are cut to the limit without an error.
  // Shade, scale and baseline shift are stored as fractions: 50% becomes kPt / 2, and 3 pt at size
  // 12 becomes kPt / 4.
  const Value values[] = {
      {"<k600>", 0, &charrec::kern, 500 * kPt},
      {"<t-501>", 0, &charrec::track, -500 * kPt},
      {"<s150>", 0, &charrec::shade, kPt},
      {"<h50>", 0, &charrec::scale, kPt / 2},
      {"<b3>", 0, &charrec::baseshift, kPt / 4},  // 3 pt of 12
      {"<br-50>", 0, &charrec::baseshift, -kPt / 2},
      {"<e$>", 30, &charrec::kern, 0},
  };
  for (const auto& v : values) {
    Steps(v.in);
    // An error lasts until the next step, so the text is started again and stepped just once
    // before the error is read.
    Start(v.in);
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, v.error) << v.in;
    EXPECT_EQ(s->curchar.*v.field, v.want) << v.in;
  }
  // A baseline shift at size 0: no room to shift, and no division by the size.
  Start("<b3>");
  // This has to follow Start, which puts the default size back.
  s->curchar.size = 0;
  sigilo_stepscanner(s.get());
  EXPECT_EQ(s->curchar.baseshift, 0);
  // Fonts and colours by name.
  Steps("<f\"Courier\"c\"Red\">x");
  EXPECT_EQ(s->curchar.font, 3);
  EXPECT_EQ(s->curchar.color, 2);
  // A name the document does not know gives an error of its own for fonts and for colours, and the
  // text after the tag still arrives.
  EXPECT_EQ(Steps("<f\"Nope\">x"), "1 e3 f | 3:x | 28");
  EXPECT_EQ(Steps("<c\"Mauve\">x"), "1 e5 c | 3:x | 28");
}

TEST_F(SigiloSteps, NoBreakEscapes) {
  Start("<\\!s>a");
  ASSERT_EQ(Step(), "3: ");
  // The bit belongs to this one run, so it has to be read before the next step takes it away.
  EXPECT_TRUE(s->curchar.style & 0x80);
  ASSERT_EQ(Step(), "3:a");
  EXPECT_FALSE(s->curchar.style & 0x80);  // the character after the tag does not carry it
}

// ---- Style sheets ----

TEST_F(SigiloSteps, StyleSheetLines) {
  Start("@Missing:a");
  // State 5 reports a style sheet the document lacks and leaves its name in paradef, before any
  // text of the paragraph is delivered.
  EXPECT_EQ(Step(), "5");
  EXPECT_EQ(Utf8(s->paradef.name, s->paradef.namelen), "Missing");
  // Changed between the two steps to show that the next one does not reset the paragraph.
  s->curpara.leftindent = 7 * kPt;
  EXPECT_EQ(Step(), "3:a");
  EXPECT_EQ(s->parastyle, 0);
  EXPECT_EQ(s->curpara.leftindent, 7 * kPt);  // the attributes as they were

  Start("@Body:a");
  // A known style sheet is applied within the step, with no state of its own, so the first step
  // already delivers text.
  EXPECT_EQ(Step(), "3:a");
  EXPECT_EQ(s->parastyle, body);
  EXPECT_EQ(s->curpara.leftindent, 5 * kPt);
  EXPECT_EQ(s->tabcount, 1);

  // Each kind of definition has its own state: 8 for [C], 9 for [H], 4 for a paragraph style sheet
  // and 6 for the form without brackets. The return that ends the line belongs to the definition,
  // so x comes without it.
  EXPECT_EQ(Steps("@Col=[C]<Q>\rx"), "8 | 3:x | 28");
  EXPECT_EQ(Steps("@H=[H]<Q>\r"), "9 | 28");
  EXPECT_EQ(Steps("@" + std::string(70, 'n') + ":x"), "1 e41 @...: | 3:x | 28");
  // The first name is the style sheet to start from, which is where the indent of 5 pt below comes
  // from. The third is the character style.
  EXPECT_EQ(Steps("@New=[S\"Body\",\"\",\"Emph\"]<*L>\rx"), "4 | 3:x | 28");
  EXPECT_EQ(s->paradef.charstyle, emph);
  EXPECT_EQ(s->paradef.paraattrs.leftindent, 5 * kPt);
  // An unknown base is reported, yet the definition still arrives as state 4. An unknown letter,
  // as in the next line, ends the definition, and what is left of it comes out as text.
  EXPECT_EQ(Steps("@New=[S\"Nope\"]\r"), "1 e21 @...=[S] | 4 | 28");
  EXPECT_EQ(Steps("@New=[X]\r"), "1 e20 @...= | 3:]\r | 28");
  EXPECT_EQ(Steps("@C=<B>\r"), "6 | 28");  // a character style sheet from version 2
}

TEST_F(SigiloSteps, CharacterStyleApplication) {
  // Emph has font 3 at 18 pt, while the defaults are 12 pt, so the values below show that the
  // style sheet was used.
  Start("<B@Emph:fz>x");
  EXPECT_EQ(Step(), "3:x");
  EXPECT_EQ(s->curchar.font, 3);
  EXPECT_EQ(s->curchar.size, 18 * kPt);
  EXPECT_EQ(s->curchar.style, 1);  // bold from the tag, not from the sheet
  EXPECT_EQ(s->charstyle, emph);
  Start("<@Emph>x<z$>y");
  Step();
  EXPECT_EQ(s->curchar.size, 18 * kPt);
  Start("<@Nope>x");
  // As with paragraphs, an unknown character style has a state of its own, and the text after it
  // keeps style 0.
  EXPECT_EQ(Step(), "7");
  EXPECT_EQ(Step(), "3:x");
  EXPECT_EQ(s->charstyle, 0);
  EXPECT_EQ(Steps("<@Emph:q>x"), "1 e1 @ | 3:x | 28");
}

// ---- Paragraph elements ----

TEST_F(SigiloSteps, ParagraphFormats) {
  struct Case {
    std::string in;
    SInt32 error;
    Fixed left, first, leading;
    UInt8 flags;
  };
  // The first-line indent cannot reach further left than the left indent allows: -20 with a left
  // indent of 10 becomes -10. A leading of +2 also sets flag 0x04, which a plain 0 does not.
  // Without a list in brackets the element is an error and changes nothing.
  const Case cases[] = {
      {"<*p(10,-20)>", 0, 10 * kPt, -10 * kPt, 0, 0},
      {"<*p(,,,+2)>", 0, 0, 0, 2 * kPt, 0x04},
      {"<*p(,,,0)>", 0, 0, 0, 0, 0},
      {"<*p(,,,,,,G)>", 0, 0, 0, 0, 0x02},
      {"<*p>", 1, 0, 0, 0, 0},
      {"<*p5>", 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Start(c.in);
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, c.error) << c.in;
    EXPECT_EQ(s->curpara.leftindent, c.left) << c.in;
    EXPECT_EQ(s->curpara.firstindent, c.first) << c.in;
    EXPECT_EQ(s->curpara.leading, c.leading) << c.in;
    EXPECT_EQ(s->curpara.flags, c.flags) << c.in;
  }
  // One tag can carry several paragraph elements, each with its own asterisk. The eighth value of
  // the p list is the language, given by name, and d(2,3) means two characters over three lines.
  Start("<*p(,,,,,,,German)*C*kn1*d(2,3)>");
  sigilo_stepscanner(s.get());
  EXPECT_EQ(s->curpara.language, 2);
  EXPECT_EQ(s->curpara.align, 1);
  EXPECT_EQ(s->curpara.flags & 1, 1);
  EXPECT_EQ(s->curpara.dropchars, 2);
  EXPECT_EQ(s->curpara.droplines, 3);
}

TEST_F(SigiloSteps, Rules) {
  struct Case {
    std::string in;
    SInt32 error;
    UInt8 on;
    Fixed weight, offset;
    UInt8 ruleflags;
  };
  // For a rule of 2 pt an offset of -1 is accepted, while -2 is refused and leaves the rule unset.
  // An offset of 20% is stored as the fraction 1/5 with flag 0x02, whereas one in points leaves
  // that flag clear.
  const Case cases[] = {
      {"<*ra(2,,,,,,,-2)>", 10, 0, 0, 0, 0},
      {"<*ra(2,,,,,,,-1)>", 0, 0x20, 2 * kPt, -kPt, 0},
      {"<*ra(2,,,,,,,20%)>", 0, 0x20, 2 * kPt, kPt / 5, 0x02},
      {"<v6.0>\r<*ra(2,,,,,,-2)>", 10, 0, 0, 0, 0},  // the seventh value is the offset
      {"<*ra0>", 0, 0, 0, 0, 0},
      {"<*ra3>", 10, 0, 0, 0, 0},
      {"<*ra$>", 30, 0, 0, 0, 0},
      {"<*ra(1,\"Dotted\",\"Red\",50,,T2)>", 0, 0x20, kPt, 0, 0x03},
  };
  for (const auto& c : cases) {
    Steps(c.in);
    Start(c.in);
    for (int i = 0; i < 3 && s->outstate != 28; ++i) {
      sigilo_stepscanner(s.get());
      // Stops at the first error, since a further step would clear it before the checks below.
      if (s->error) break;
    }
    EXPECT_EQ(s->error, c.error) << c.in;
    EXPECT_EQ(s->curpara.flags & 0x20, c.on) << c.in;
    EXPECT_EQ(s->curpara.above.weight, c.weight) << c.in;
    EXPECT_EQ(s->curpara.above.offset, c.offset) << c.in;
    EXPECT_EQ(s->curpara.ruleflags, c.ruleflags) << c.in;
  }
  Start("<*ra(1,\"Dotted\",\"Red\",50)>");
  sigilo_stepscanner(s.get());
  EXPECT_EQ(s->curpara.above.style, 1);
  EXPECT_EQ(s->curpara.above.color, 2);
  EXPECT_EQ(s->curpara.above.shade, kPt / 2);
  // The list ends after the shade, so this value was not given and stands at the whole, 100%.
  EXPECT_EQ(s->curpara.above.percent2, kPt);
}

TEST_F(SigiloSteps, TabStops) {
  struct Case {
    std::string in;
    SInt32 error, count;
    // position, type, align-on, first and second leader (a one-character leader has no first)
    std::vector<std::tuple<Fixed, SInt16, UInt16, UInt16, UInt16>> stops;
  };
  // Values come in threes: position, type and leader. A digit at the head of the leader tells how
  // many characters follow, so "2-=" gives '-' and '='. A type given as a character aligns on it:
  // "," becomes type 3 with ',' in alignon. Type 4 is also stored as 3, with 1 in alignon. <*t0>
  // is no error and leaves no stops.
  const Case cases[] = {
      {"<*t(10,0,\"1 \",20,1,\"1.\",0,0,\"1 \")>", 0, 2, {{10 * kPt, 0, 0, 0, ' '}, {20 * kPt, 1, 0, 0, '.'}}},
      {"<*t0>", 0, 0, {}},
      {"<*t(10,\",\",\"2-=\")>", 0, 1, {{10 * kPt, 3, ',', '-', '='}}},
      {"<*t(10,4,\"x\")>", 0, 1, {{10 * kPt, 3, 1, 0, 'x'}}},
      {"<*t(10,2,\"1..\",20,0,\"2 .\")>", 0, 2, {{10 * kPt, 2, 0, 0, '.'}, {20 * kPt, 0, 0, ' ', '.'}}},
      {"<*t(10,6)>", 10, 0, {}},
      {"<*t(10,0,\"abcd\")>", 23, 0, {}},
      // The first element of a stop that arrives makes it, whatever its place.
      {"<*t(,1,\".\")>", 0, 1, {{0, 1, 0, 0, '.'}}},
      {"<*t(36,1,\".\",,2,\"1.\")>", 0, 2, {{36 * kPt, 1, 0, 0, '.'}, {0, 2, 0, 0, '.'}}},
  };
  for (const auto& c : cases) {
    Start(c.in);
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, c.error) << c.in;
    // Fatal, so that the loop below does not read stops that are not there.
    ASSERT_EQ(s->tabcount, c.count) << c.in;
    for (size_t i = 0; i < c.stops.size(); ++i) {
      const tabrec& t = reinterpret_cast<tabrec*>(*s->tabs)[i];
      EXPECT_EQ(t.position, std::get<0>(c.stops[i])) << c.in << " stop " << i;
      EXPECT_EQ(t.type, std::get<1>(c.stops[i])) << c.in << " stop " << i;
      EXPECT_EQ(t.alignon, std::get<2>(c.stops[i])) << c.in << " stop " << i;
      EXPECT_EQ(t.lead1, std::get<3>(c.stops[i])) << c.in << " stop " << i;
      EXPECT_EQ(t.lead2, std::get<4>(c.stops[i])) << c.in << " stop " << i;
    }
  }
}

TEST_F(SigiloSteps, KeepTogether) {
  // A sets both bits of 0x18, while (3,4) sets 0x08 alone and stores the two counts. With 0 the
  // bits are cleared, but the counts still become 2 and 2. A refused form leaves them at 0.
  const std::tuple<std::string, SInt32, UInt8, UInt8, UInt8> cases[] = {
      {"<*ktA>", 0, 0x18, 2, 2}, {"<*kt0>", 0, 0, 2, 2}, {"<*kt3>", 10, 0, 0, 0},
      {"<*kt(3,4)>", 0, 0x08, 3, 4}, {"<*kt>", 1, 0, 0, 0},
  };
  for (const auto& [in, error, flags, first, last] : cases) {
    Start(in);
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, error) << in;
    EXPECT_EQ(s->curpara.flags & 0x18, flags) << in;
    EXPECT_EQ(s->curpara.keepfirst, first) << in;
    EXPECT_EQ(s->curpara.keeplast, last) << in;
  }
}

// ---- Applying the state to the host's text ----

class SigiloText : public SigiloSteps {
 protected:
  void SetUp() override {
    SigiloSteps::SetUp();
    fixedrect r{0, 0, 200 * kPt, 300 * kPt};
    box = xtnewbox(doc, 1, kXPTextBoxTool, &r);
    ASSERT_NE(box, kXPNoBox);
    // Comes last, so the host's log holds just the calls that the test itself causes.
    OzXPClearTextAttrCalls();
  }
  std::vector<SInt32> Selectors() {
    std::vector<SInt32> out;
    for (const auto& c : OzXPTextAttrCalls()) out.push_back(c.selector);
    return out;
  }
  boxid box;
};

TEST_F(SigiloText, AttributeCallsOnlyForWhatChanged) {
  Start("");
  // Marks both caches as out of date, so the next update has to send every attribute, whatever was
  // sent before.
  sigilo_invalpropcaches(s.get(), 1, 1);
  sigilo_updateprops(s.get(), box, 0);
  EXPECT_EQ(Selectors().size(), 13u);  // everything once, the style bits twice
  OzXPClearTextAttrCalls();
  // The scanner remembers what it last sent, so unchanged attributes cause no calls.
  sigilo_updateprops(s.get(), box, 0);  // a second run with the same attributes
  EXPECT_TRUE(Selectors().empty());
  s->curchar.style = 3;
  sigilo_updateprops(s.get(), box, 0);
  ASSERT_EQ(OzXPTextAttrCalls().size(), 1u);
  EXPECT_EQ(OzXPTextAttrCalls()[0].selector, kXPAttrStyle);
  EXPECT_EQ(OzXPTextAttrCalls()[0].value, 3);
  OzXPClearTextAttrCalls();
  s->curchar.style = 1;
  s->curchar.font = 3;  // a new font sends plain and then the bits
  sigilo_updateprops(s.get(), box, 0);
  // The order matters as well: the font goes first and the style bits follow it. Attributes that
  // did not change, such as the size, are not sent.
  EXPECT_EQ(Selectors(), (std::vector<SInt32>{kXPAttrFont, kXPAttrStyle, kXPAttrStyle}));
}

TEST_F(SigiloText, CachedTabsAreWhatWasSent) {
  // A paragraph whose tabs equal its style sheet's, then one with the same formats and no
  // tabs: the second must send its tabs.
  Start("@Body:one\rtwo<*t0>\r");
  sigilo_invalpropcaches(s.get(), 1, 1);
  // The insertion position is handed to sigilo_putchars by address, so that it moves on with the
  // text and each run lands after the one before.
  SInt32 pos = 0;
  for (int i = 0; i < 10 && s->outstate != 28; ++i) {
    sigilo_stepscanner(s.get());
    if (s->outstate == 3) {
      ASSERT_EQ(sigilo_putchars(s.get(), box, s->runendspara, 0, &pos, s->runlen, s->run), noErr);
    }
  }
  // The first paragraph sends all its formats. The second differs in its tabs alone, so just those
  // are sent.
  EXPECT_EQ(OzXPParaFormatCalls(), (std::vector<SInt32>{kXPParaFormatAll, kXPParaFormatTabs}));
  std::vector<tabrec> tabs;
  ASSERT_EQ(xtgetparaattrs(box, 0, nullptr, nullptr, &tabs), noErr);
  EXPECT_EQ(tabs.size(), 1u);
  // "one" and its return fill positions 0 to 3, so 5 lies inside the second paragraph.
  ASSERT_EQ(xtgetparaattrs(box, 5, nullptr, nullptr, &tabs), noErr);
  EXPECT_TRUE(tabs.empty());
}

TEST_F(SigiloText, Stacks) {
  // A pop with nothing pushed is error 25. In the next case the size of 20 is undone by the pop,
  // so b is back at 12 pt.
  EXPECT_EQ(Steps("<&->"), "1 e25 &- | 28");
  EXPECT_EQ(Steps("<&+z20>a<&->b"), "3:a | 3:b | 28");
  EXPECT_EQ(s->curchar.size, 12 * kPt);
  EXPECT_EQ(Steps("<&+&tb()&->"), "10 e25 &- | 11 | 28");  // nothing pushed since the box began
  // A push that finds no memory changes nothing.
  Start("");
  // attrtop is the index of the top entry, so four pushes leave it at 3.
  for (int i = 0; i < 4; ++i) sigilo_pushattribstate(s.get());
  ASSERT_EQ(s->attrtop, 3);
  // Lets the very next allocation fail, which the fifth push must run into. The failure is
  // switched off again before the checks, so that it cannot reach other code.
  OzMemFailAfter(0);
  sigilo_pushattribstate(s.get());
  OzMemResetFailure();
  EXPECT_EQ(s->error, 26);
  EXPECT_EQ(s->attrtop, 3);
}

// ---- Masters, macros, index, hidden text, links ----

TEST_F(SigiloSteps, MasterPages) {
  OzXPAddMaster(doc, u"B", u"Master B");
  Start("<&m1>");
  EXPECT_EQ(Step(), "14");
  // Masters can be chosen by number or by name. Number 1 gives index 3 here, and the master added
  // above, found without regard to case, gives 4.
  EXPECT_EQ(s->masterindex, 3);
  Start("<^m\"master b\">");
  EXPECT_EQ(Step(), "14");
  EXPECT_EQ(s->masterindex, 4);
  EXPECT_EQ(Steps("<&m9>"), "1 e19 &m | 28");
}

TEST(SigiloMacros, ArgumentReferences) {
  // Positions count from 1 and the end is included, so 2:3 of "abcd" is "bc". An end past the text
  // is cut, which makes 3:9 "cd". 0 means the last character and -1 the one before it. An open
  // end, as in 2:, runs to the end of the argument.
  const std::tuple<std::u16string, std::u16string, std::u16string> cases[] = {
      {u"!(1 2:3)", u"abcd", u"bc"}, {u"!(1 3:9)", u"abcd", u"cd"}, {u"!(1 -1)", u"abcd", u"c"}, {u"!(1 0)", u"abcd", u"d"},
      {u"!!", u"abcd", u"!"},         {u"[!1]", u"a!2b", u"[a!2b]"},  {u"!2", u"abcd", u""},
      {u"!(1 -9:2)", u"abcd", u"ab"},  // a start before the argument is its first character
      {u"!(1 2:)", u"abcd", u"bcd"},
  };
  for (const auto& [body, arg, want] : cases) {
    Scanner s;
    s.Bytes("");
    // The body goes straight into the expansion buffer, so the replacement is tested without
    // defining or calling a macro.
    std::copy(body.begin(), body.end(), s->expansion);
    s->expleft = SInt32(body.size());
    // Marks each unit as part of the body. The a!2b row shows why that matters: a "!" that came in
    // with an argument must not be read as a reference.
    std::fill(s->expmarks, s->expmarks + s->expleft, 1);
    sigilo_macroexpand1arg(s.get(), 1, reinterpret_cast<const xchar*>(arg.data()), SInt32(arg.size()));
    // The call with -1 finishes the expansion. After it, a reference to an argument that was not
    // given, such as !2, has to be gone.
    sigilo_macroexpand1arg(s.get(), -1, nullptr, 0);
    EXPECT_EQ(s->error, 0) << std::string(body.begin(), body.end());
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(s->expansion), size_t(s->expleft)), want)
        << std::string(body.begin(), body.end());
  }
  Scanner t;
  t.Bytes("");
  std::u16string bad = u"!(x)";
  std::copy(bad.begin(), bad.end(), t->expansion);
  t->expleft = 4;
  std::fill(t->expmarks, t->expmarks + 4, 1);
  sigilo_macroexpand1arg(t.get(), 1, nullptr, 0);
  // A reference that does not start with a number is an error, not literal text.
  EXPECT_EQ(t->error, 35);
}

TEST_F(SigiloSteps, Macros) {
  Start("<&!(b,\"B>!1<B\")><!b(word)>x");
  // The expansion takes the place of the call between the angle brackets, so <!b(word)> reads as
  // <B>word<B>. The second B switches bold off again, which is why x has style 0.
  EXPECT_EQ(Step(), "3:word");
  EXPECT_EQ(s->curchar.style, 1);
  EXPECT_EQ(Step(), "3:x");
  EXPECT_EQ(s->curchar.style, 0);
  EXPECT_EQ(Steps("<&!(m,\"!!m(x)\")><!m()>"), "1 e31 ! | 28");  // "!!" gives the "!" of the inner call
  EXPECT_EQ(Steps("<!nope(a)>"), "1 e32 ! | 28");
  // This form names the separator, here ";", so that arguments are split there and not at commas.
  EXPECT_EQ(Steps("<&!2(s,;,\">!1-!2<\")><!s(a;b)>"), "3:a-b | 28");
  // 45 references to an argument of 200 characters would make 9000 units, more than an expansion
  // may hold, which gives error 36.
  std::string big(200, 'w');
  std::string body;
  for (int i = 0; i < 45; ++i) body += "!1";
  EXPECT_EQ(Steps("<&!(m,\"" + body + "\")><!m(" + big + ")>"), "1 e36 ! | 28");
}

TEST_F(SigiloSteps, IndexAndHiddenText) {
  EXPECT_EQ(Steps("<XCa,b>"), "1 e1 XC | 28");
  EXPECT_EQ(Steps("<XO>a<XC,Level,,Sort,,0,0,See>"), "17 | 3:a | 18 | 28");  // an empty level: sort-as next
  EXPECT_EQ(Utf8(s->indexrec.level[0].units, s->indexrec.level[0].length), "Level");
  EXPECT_EQ(Utf8(s->indexrec.sortas.units, s->indexrec.sortas.length), "Sort");
  EXPECT_EQ(Utf8(s->indexrec.xref.units, s->indexrec.xref.length), "See");
  // Without the Index XTension the entry inserts nothing.
  OzXPSetIndexXTension(OzXPXTensionState::absent);
  // The set-up has to run again to take notice of the host's new state.
  sigilo_xtsetup();
  SInt32 pos = 0;
  EXPECT_EQ(sigilo_indexchar(s.get(), kXPNoBox, &pos), 0);
  EXPECT_EQ(pos, 0);
  OzXPResetXTensions();
  // Puts the library's own flag back too, since it would otherwise stay at 0 for the tests that
  // follow.
  sigilo_xtsetup();

  // The literal is split because a hexadecimal escape would otherwise take in the c. The control
  // character does not reach the hidden text.
  Start("<#ab\x01" "c>");
  EXPECT_EQ(Step(), "16");
  EXPECT_EQ(s->hiddentype, OzFourCC("AmAz"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->hidden), s->hiddenlen), "abc");
  Start("<A(3,\"TEST\",a\xC3\xA9)[x]>");
  // The encoding is set after Start and before the first step, so that the two bytes C3 A9 are
  // read as one character.
  ozstream_setencoding(&s->stream, kOzEncUTF8, 0);
  EXPECT_EQ(Step(), "16");
  EXPECT_EQ(s->hiddentype, OzFourCC("TEST"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->hidden), s->hiddenlen), "a\x8E");  // one Mac Roman byte
  Start("<#\xC3\xA9t\xE2\x80\x94>");  // bytes 128 and up as the raw lists keep them
  ozstream_setencoding(&s->stream, kOzEncUTF8, 0);
  EXPECT_EQ(Step(), "16");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->hidden), s->hiddenlen), "\x8Et\xD1");
  // Hidden text fills its buffer whole; one byte more is refused, not cut.
  Start("<#" + std::string(kSigiloHiddenSize, 'h') + ">");
  EXPECT_EQ(Step(), "16");
  EXPECT_EQ(s->hiddenlen, UInt32(kSigiloHiddenSize));
  EXPECT_EQ(Steps("<#" + std::string(kSigiloHiddenSize + 1, 'h') + ">"), "1 e39 # | 28");
  // The type has to be four characters long, and the part in square brackets must be there.
  EXPECT_EQ(Steps("<A(3,\"TES\",a)[x]>"), "1 e1 A | 28");
  EXPECT_EQ(Steps("<A(3,\"TEST\",a)>"), "1 e1 A | 28");
}

TEST_F(SigiloSteps, CatalogLinks) {
  Start("<&Cb(1,\"Cat\",PU,\"K1\",L,\"Price\",1,S)>");
  EXPECT_EQ(Step(), "16");
  EXPECT_EQ(s->hiddentype, OzFourCC("AIPd"));
  EXPECT_EQ(s->hiddenkind, 0);
  // Each name is stored with its length in front of it, so "Cat" appears as 3Cat and "Price" as
  // 5Price.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->hidden), s->hiddenlen), "BPBTBUTD3CatTK2K1TF5PriceD#1");
  EXPECT_EQ(Steps("<&Ce>"), "1 e43 &Ce | 28");  // its list is not read
  EXPECT_EQ(Steps("<&Cs>a<&Ce(\"Cat\",,\"K\",L,\"F\")>"), "16 | 3:a | 16 | 28");
  EXPECT_EQ(s->hiddentype, OzFourCC("AIP$"));
  // A second start while a link is open is error 43, just like an end without a start.
  EXPECT_EQ(Steps("<&Cs><&Cs>"), "16 | 1 e43 &Cs | 28");
  EXPECT_EQ(Steps("<&Cb(1,\"\",,\"K\",L,\"F\")>"), "1 e1 &Cb | 28");
  // A key taken from another link leaves the link's own empty; a local key must be there.
  EXPECT_EQ(Steps("<&Cb(1,\"Cat\",,\"\",g,\"Price\")>"), "16 | 28");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s->hidden), s->hiddenlen), "DE1TD3CatTF5Price");
  EXPECT_EQ(Steps("<&Cs>a<&Ce(\"Cat\",,,f,\"F\")>"), "16 | 3:a | 16 | 28");
  EXPECT_EQ(Steps("<&Cb(1,\"Cat\",,\"\",l,\"Price\")>"), "1 e1 &Cb | 28");
  EXPECT_EQ(Steps("<&Cb(1,\"Cat\",,,,\"Price\")>"), "1 e1 &Cb | 28");
}

// ---- Boxes ----

TEST_F(SigiloSteps, Boxes) {
  Start("<&tb()>");
  EXPECT_EQ(Step(), "10");
  EXPECT_EQ(s->pendingbox.bottom - s->pendingbox.top, 72 * kPt);
  EXPECT_EQ(s->pendingbox.right - s->pendingbox.left, 72 * kPt);
  // A text box without its list is an error, but still gives state 10, so the box is opened all
  // the same.
  Start("<&tb>");
  EXPECT_EQ(Step(), "10 e1 &tb");
  struct Case {
    std::string in;
    std::string step;
    SInt16 errarg;
  };
  // errarg is the place, counted from 1, of the refused value: the 10 is first in the tb list and
  // third in the tbu list, after the two coordinates. Errors in the form of the tag leave it at 0.
  // A refused text box still gives 10, while a refused picture box gives 1.
  const Case cases[] = {
      {"<&tb(10,72,,4,,,,,,,,,1)>", "10 e10 &tb", 1},
      {"<&tbu(0,0,10,72,,4,,,,,,,,,1)>", "10 e10 &tbu", 3},
      {"<&pb(72,5,,3)>", "1 e10 &pb", 2},
      {"<&pb(72,72)>", "12", 0},
      {"<&nb(72,72,Q)>", "1 e1 &nb", 0},
      {"<&lbu(0,0,0,100)>", "12", 0},
  };
  for (const auto& c : cases) {
    Start(c.in);
    EXPECT_EQ(Step(), c.step) << c.in;
    EXPECT_EQ(s->errarg, c.errarg) << c.in;
  }
  Start("<&tb2(72,72,,,,,,,,,,,,,2,1)>");  // two columns, gutter 1 pt
  Step();
  EXPECT_EQ(s->pendingbox.columns, 2);
  // A gutter of 1 pt is raised to 3 pt without an error.
  EXPECT_EQ(s->pendingbox.gutter, 3 * kPt);
  Start("<&tb(72,72,,,,150)>");
  Step();
  EXPECT_EQ(s->pendingbox.frameshade, kPt);
  // A blend can be given by name or by abbreviation. An unknown one gives kind 0 but still counts
  // as given, which keeps it apart from a box with no blend at all.
  for (const auto& [blend, kind] : {std::pair{"Diamond", 27674}, {"D", 27674}, {"Zigzag", 0}}) {
    Start(std::string("<&tb(72,72,,,,,,(W,K,") + blend + "))>");
    Step();
    EXPECT_EQ(s->pendingbox.blendkind, kind) << blend;
    EXPECT_TRUE(s->pendingbox.blendgiven);
  }
}

TEST_F(SigiloSteps, LinesGroupsAndOrigin) {
  Start("<&lbu(0,0,0,100)>");
  ASSERT_EQ(Step(), "12");
  const sigilo_pendingbox& b = s->pendingbox;
  // A line is stored as a level one with an angle. The line from (0,0) to (0,100) is 100 long with
  // its middle at (0,50), so the level form runs from -50 to 50 at height 50 and is turned by -90
  // degrees.
  EXPECT_EQ(b.angle, -90 * kPt);
  EXPECT_EQ(b.top, 50 * kPt);
  EXPECT_EQ(b.bottom, 50 * kPt);
  EXPECT_EQ(b.left, -50 * kPt);
  EXPECT_EQ(b.right, 50 * kPt);
  Start("<&lbu(0,0,45,5000,R)>");
  ASSERT_EQ(Step(), "12");
  // The length is held to 3456 pt without an error.
  EXPECT_EQ(s->pendingbox.right - s->pendingbox.left, 3456 * kPt);

  Start("<&o(10,10,s)><&o(5,5)>");
  Step();
  Step();
  EXPECT_TRUE(s->originactive);
  // The second origin does not replace the one that was set with s.
  EXPECT_EQ(s->originx, 10 * kPt);
  EXPECT_EQ(s->originy, 10 * kPt);
  Start("<&o(100,50)><&tbu(10,0,72,72)>");
  Step();
  // The origin is added to the position given: 100 + 10.
  EXPECT_EQ(s->pendingbox.left, 110 * kPt);
  Start("<&o(100,50)><&tb(72,72)>");
  Step();
  EXPECT_EQ(s->pendingbox.left, 0);  // an anchored box is not moved

  Start("<&g(1,2,3)>");
  EXPECT_EQ(Step(), "13");
  EXPECT_EQ(s->groupcount, 3);
  // A group needs its list of members.
  EXPECT_EQ(Steps("<&g>"), "1 e1 &g | 28");
}

// ---- The encoding element re-reads by code points ----

TEST_F(SigiloSteps, EncodingSwitchAfterASupplementaryCharacter) {
  // Read again from the start past what was taken: one character for the pair, so the
  // header line still ends at its return and nothing after it is lost.
  Start("\xF0\x9F\x98\x80<e0>\rab");
  ozstream_setencoding(&s->stream, kOzEncUTF8, 0);
  EXPECT_EQ(Step(), "3:{1F600}");
  // The return ends the header line without being delivered, so the text goes on with ab.
  EXPECT_EQ(Step(), "3:ab");
  EXPECT_EQ(s->stream.encoding, kOzEncMacRoman);

  // An 8-bit header that switches to UTF-16: the tag's ">" is still one of its 8-bit bytes.
  Start(std::string("<e8>" "\r\0" "A\0" "\xE9\0", 10));
  // The text above is built with its length of 10, because it holds null bytes: each UTF-16 unit
  // after the tag has one as its second byte.
  ozstream_setencoding(&s->stream, kOzEncMacRoman, 0);
  EXPECT_EQ(Step(), "3:A{E9}");
  EXPECT_EQ(Step(), "28");
  EXPECT_EQ(s->stream.encoding, kOzEncUTF16LE);

  // A second switch, back to Mac Roman: the read-ahead already met the Mac Roman byte as
  // UTF-8 that is no text, and the switch reads it again.
  Start("<e9>\r\xC3\xA9<e0>\r\x8E");
  ozstream_setencoding(&s->stream, kOzEncMacRoman, 0);
  EXPECT_EQ(Step(), "3:{E9}");
  // The same character as before from a different byte: C3 A9 was read as UTF-8, and 8E is read as
  // Mac Roman.
  EXPECT_EQ(Step(), "3:{E9}");
  EXPECT_EQ(Step(), "28");
  EXPECT_EQ(s->stream.encoding, kOzEncMacRoman);
}

}  // namespace
