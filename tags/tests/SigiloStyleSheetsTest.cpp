// Style sheets: definitions of paragraph and character styles and what the agent is handed,
// applications of styles by name (missing ones made first), the errors of malformed
// definitions; and the agent's own bounds (its text-box stack and its error token).
#include <gtest/gtest.h>

#include "SigiloTestSupport.h"
#include "mac/Resources.h"
#include "tags/SigiloImport.h"
#include "tags/XClasses.h"

using namespace sigilotest;

namespace {

// What AddPStyle and AddCStyle were handed, and the style applications.
struct StyleCall {
  // A definition fills the other fields too, while the two application calls record only this one.
  std::string what;  // "pstyle", "cstyle", "papplied", "capplied"
  std::u16string name;
  // False when the input itself defines the style, true when the style is made because an
  // application named one that did not exist.
  bool applied = false;
  UID basedOn, next, charStyle;
  // Stays -1 unless the paragraph style carries an alignment override of its own.
  int32_t alignment = -1;
  uint32_t faces = 0;
};

StyleCall Named(const char* what) {
  StyleCall c;
  c.what = what;
  return c;
}

// What a paragraph and a character style definition share.
template <class Info>
StyleCall Defined(const char* what, Info& info, bool applied) {
  StyleCall c = Named(what);
  // The assignment copies the units up to the terminating null, so the record does not depend on
  // the info object after the call.
  c.name = reinterpret_cast<const char16_t*>(info.GetName());
  c.applied = applied;
  c.basedOn = info.GetBaseStyle();
  c.next = info.GetNextStyle();
  return c;
}

class StyleAgent : public RecordingAgent {
 public:
  // Kept apart from the base class's list of calls: the order among style calls is known, but not
  // their order relative to text or errors.
  std::vector<StyleCall> styles;
  // Only the fact of the application is recorded, so tests check the name on the definition call
  // that precedes it.
  int32_t OnPStyleApplied(OzTextAttributeMgr&) override {
    styles.push_back(Named("papplied"));
    return 0;
  }
  int32_t OnCStyleApplied(OzTextAttributeMgr&) override {
    styles.push_back(Named("capplied"));
    return 0;
  }
  // The agent records the style and answers 0; it adds nothing to the document itself.
  int32_t AddPStyle(OzParagraphStyleInfo& info, bool applied) override {
    StyleCall c = Defined("pstyle", info, applied);
    c.charStyle = info.GetCharacterStyle();
    OzTextAlignmentType a = -1;
    // The override list is asked before the value is read, so an alignment that is not the
    // definition's own leaves the field at -1.
    if (info.ParagraphAttributes().GetAgent().GrabOverrideList()->ContainsClass(kOzAlignmentAttr) &&
        info.ParagraphAttributes().GetAlignment(&a))
      c.alignment = a;
    styles.push_back(c);
    return 0;
  }
  int32_t AddCStyle(OzCharacterStyleInfo& info, bool applied) override {
    StyleCall c = Defined("cstyle", info, applied);
    // Bit 1 is what the tests expect for <B> and bit 2 for <I>.
    c.faces = info.GetFaceFlags(nullptr);
    styles.push_back(c);
    return 0;
  }
};

class SigiloStyleSheets : public DocumentTest {
 protected:
  void SetUp() override {
    // The base must run first, since it makes the document that the style is added to.
    DocumentTest::SetUp();
    // Every test therefore starts with one known character style, to base others on or to apply
    // without an error.
    OzCharacterStyleInfo emph(mDoc);
    emph.SetName(reinterpret_cast<const UniChar*>(u"Emph"));
    ASSERT_TRUE(OzAddCharacterStyle(mDoc, emph));
  }
  struct Run {
    std::vector<int32_t> errors;
    std::vector<StyleCall> styles;
    std::u16string text;
  };
  // Scanner, stream and agent are new for each call, but the document is shared by all reads of
  // one test. What is needed afterwards is returned by value, because those three end with the
  // function.
  Run Read(const std::string& input) {
    SigiloScanner scanner(mDoc);
    Input in(input);
    StyleAgent agent;
    scanner.Run(in.stream, &agent);
    return {agent.Errors(), agent.styles, agent.Text()};
  }
  UID PStyle(const char16_t* name) { return mDoc->FindParagraphStyleByName(reinterpret_cast<const UniChar*>(name)); }
  UID CStyle(const char16_t* name) { return mDoc->FindCharacterStyleByName(reinterpret_cast<const UniChar*>(name)); }
  UID NoneP() { return OzParagraphAttributeMgr(mDoc).GetNoneStyleID(); }
  UID NoneC() { return OzCharacterAttributeMgr(mDoc).GetNoneStyleID(); }
};

TEST_F(SigiloStyleSheets, ParagraphStyleDefinitions) {
  // The second string is the next style. It repeats the style's own name here, and that arrives as
  // an invalid UID rather than as a reference to itself. <*C> yields alignment 1.
  Run r = Read("@Note=[S\"\",\"Note\"]<*C>\rtext\r");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.styles.size(), 1u);
  const StyleCall& c = r.styles[0];
  EXPECT_EQ(c.what, "pstyle");
  EXPECT_EQ(c.name, u"Note");
  EXPECT_FALSE(c.applied);
  EXPECT_EQ(c.basedOn, NoneP()) << "Normal's attributes, based on none";
  EXPECT_FALSE(c.next.IsValid()) << "next: the same";
  EXPECT_FALSE(c.charStyle.IsValid());
  EXPECT_EQ(c.alignment, 1);
  EXPECT_EQ(r.text, u"text\r") << "the definition line is no text";

  // An unknown base (21), an unknown next style (29) or a stray space (20) is reported, yet the
  // style is still handed over. The [C] and [h] forms are read to the end of their line and give
  // neither style, error nor text.
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
    size_t styles;
    std::u16string text = u"";
  } cases[] = {
      {"@N2=[S\"Nope\"]\r", {21}, 1},
      {"@N3=[S\"\",\"Nope\"]\r", {29}, 1},
      {"@N4=[S\"\" ]\r", {20}, 1},
      {"@N5=[X]\r", {20}, 0, u"X]\r"},  // no definition was reached: the rest is text
      {"@Col=[C]<B>\r", {}, 0},
      {"@HJ=[h]<anything at all>\r", {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    Run s = Read(k.input);
    // These expectations do not stop the loop, so one failing input still lets the remaining ones
    // run.
    EXPECT_EQ(s.errors, k.errors);
    EXPECT_EQ(s.styles.size(), k.styles);
    EXPECT_EQ(s.text, k.text);
  }
}

TEST_F(SigiloStyleSheets, CharacterStyleDefinitionsAndTheVersionThatChoosesThem) {
  // The fourth string makes this a character style definition and names its base, which is
  // compared by UID below.
  Run r = Read("@Strong=[S\"\",\"\",\"\",\"Emph\"]<I>\r");
  EXPECT_TRUE(r.errors.empty());
  ASSERT_EQ(r.styles.size(), 1u);
  EXPECT_EQ(r.styles[0].what, "cstyle");
  EXPECT_EQ(r.styles[0].name, u"Strong");
  EXPECT_EQ(r.styles[0].basedOn, CStyle(u"Emph"));
  EXPECT_EQ(r.styles[0].faces & 2, 2u);
  // The third string is looked up as well: an unknown name there reports 6.
  EXPECT_EQ(Read("@Side=[S\"\",\"\",\"Nope\"]\r").errors, std::vector<int32_t>{6});
  // Without brackets the version decides the kind: a character style here, but a paragraph style
  // once <v1.00> has been read.
  Run v2 = Read("@New=<B>\r");
  ASSERT_EQ(v2.styles.size(), 1u);
  EXPECT_EQ(v2.styles[0].what, "cstyle");
  EXPECT_EQ(v2.styles[0].basedOn, NoneC());
  Run v1 = Read("<v1.00>\r@Old=<B>\r");
  ASSERT_EQ(v1.styles.size(), 1u);
  EXPECT_EQ(v1.styles[0].what, "pstyle");
  // A long character form starts from nothing of an earlier definition.
  Run two = Read("@A=[S\"\",\"\",\"\",\"Emph\"]<B>\r@C=[S\"\",\"\",\"\",\"Emph\"]<z9>\r");
  // Stops the test before the second record is indexed if either definition was not delivered. C
  // sets only a size, so a bold bit in it could come only from A.
  ASSERT_EQ(two.styles.size(), 2u);
  EXPECT_EQ(two.styles[1].faces & 1, 0u) << "A's bold does not leak into C";
}

TEST_F(SigiloStyleSheets, ApplicationsByNameMakeMissingStylesFirst) {
  OzParagraphStyleInfo grouped(mDoc);
  // The unit U+E00B separates group and item in the stored name; the tag writes it as a vertical
  // bar. If the two did not match, the read below would report 51.
  grouped.SetName(reinterpret_cast<const UniChar*>(u"Grp\uE00BItem"));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc, grouped));
  EXPECT_TRUE(Read("@Grp|Item:x").errors.empty());
  EXPECT_TRUE(Read("@:x").errors.empty());
  EXPECT_TRUE(Read("@$:x").errors.empty());

  // The order matters: the missing style is reported with 51, handed over with applied set, and
  // only then applied.
  Run ghost = Read("<@Ghost>x");
  EXPECT_EQ(ghost.errors, std::vector<int32_t>{51});
  ASSERT_EQ(ghost.styles.size(), 2u);
  EXPECT_EQ(ghost.styles[0].what, "cstyle");
  EXPECT_EQ(ghost.styles[0].name, u"Ghost");
  EXPECT_TRUE(ghost.styles[0].applied);
  EXPECT_EQ(ghost.styles[1].what, "capplied");

  // The name ends at the colon. Were "zz" part of it, the style would be missing and 51 reported,
  // with a definition before the application.
  Run emph = Read("<@Emph:zz>x");
  EXPECT_TRUE(emph.errors.empty());
  ASSERT_EQ(emph.styles.size(), 1u);
  EXPECT_EQ(emph.styles[0].what, "capplied");

  Run missing = Read("@Missing:x");
  EXPECT_EQ(missing.errors, std::vector<int32_t>{51});
  ASSERT_EQ(missing.styles.size(), 2u);
  EXPECT_EQ(missing.styles[0].what, "pstyle");
  EXPECT_TRUE(missing.styles[0].applied);
  EXPECT_EQ(missing.styles[1].what, "papplied");

  // A name of 300 characters reports 41 first and is cut to 255, and the shortened name is the one
  // the new style gets. Only the first error is checked.
  Run longName = Read("<@" + std::string(300, 'n') + ">x");
  EXPECT_EQ(longName.errors.front(), 41);
  ASSERT_FALSE(longName.styles.empty());
  EXPECT_EQ(longName.styles[0].name.size(), 255u);

  // An @ in the middle of a line still starts a style name. The return arrives before a colon,
  // which gives 13, and is itself kept as text.
  Run mail = Read("mail@host\rnext");
  EXPECT_EQ(mail.errors, std::vector<int32_t>{13});
  EXPECT_EQ(mail.text, u"mail\rnext") << "the @ and the name are dropped, the line ends the paragraph";
}

// The writer writes "<@$p>" for the paragraph style's character style: either case reads.
TEST_F(SigiloStyleSheets, TheParagraphsCharacterStyleInEitherCase) {
  for (const char* input : {"<@$P>x", "<@$p>x"}) {
    SCOPED_TRACE(input);
    Run r = Read(input);
    EXPECT_TRUE(r.errors.empty() || r.errors == std::vector<int32_t>{});
    // Application records have an empty name, so only a style definition could fail this.
    for (const StyleCall& c : r.styles) EXPECT_NE(c.name, u"$p") << "no style \"$p\" is made";
  }
}

// The agent's bounds: a level above the stack and a long error token.
class BoundsAgent : public SigiloScannerAgent {
 public:
  using SigiloScannerAgent::SigiloScannerAgent;
  void SetLevel(int16_t level) { mLevel = level; }
  // The token is a Pascal string: byte 0 holds the length and the characters follow.
  std::string Token() const { return std::string(reinterpret_cast<const char*>(mErrorToken + 1), mErrorToken[0]); }
};

TEST_F(SigiloStyleSheets, TheAgentNeverIndexesPastItsStackNorCopiesTooLongATokenIn) {
  // The inner scope ends the agent before the scanner it was built on, and runs its destructor
  // while the level is still 11.
  SigiloScanner scanner(mDoc);
  {
    BoundsAgent agent(scanner, nullptr, true, nullptr);
    agent.SetLevel(11);  // boxes nested too deep only count; the destructor unwinds from 7
    // Of these 28 characters the first 15 are kept.
    agent.SetErrorTag("@...=[S]and-a-good-deal-more");
    EXPECT_EQ(agent.Token(), "@...=[S]and-a-g");
  }
  SUCCEED();
}

}  // namespace
