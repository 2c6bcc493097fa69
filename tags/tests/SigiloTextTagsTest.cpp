// Character and paragraph tags: what each leaves in the reader's running attributes, the
// values' limits and relative forms, and the errors of malformed ones; the accessors of the
// tagged-text build that they go through.
#include <gtest/gtest.h>

#include <functional>

#include "SigiloTestSupport.h"
#include "oz/OzColorInfo.h"

using namespace sigilotest;

namespace {

class SigiloTextTags : public DocumentTest {
 protected:
  // The two vectors run in parallel: both are taken from the agent's error calls in order, so
  // params[i] belongs to errors[i].
  struct Result {
    int32_t run;
    std::vector<int32_t> errors;
    std::vector<int32_t> params;
  };
  // Reads the input; check looks at the running attributes afterwards.
  Result Read(const std::string& input, const std::function<void(OzTextAttributeMgr&)>& check = nullptr) {
    SigiloScanner scanner(mDoc);
    Input in(input);
    RecordingAgent agent;
    // The members of a braced list are evaluated from left to right, so the run is finished before
    // the errors are collected. Reordering the struct's fields would break this.
    Result r{scanner.Run(in.stream, &agent), agent.Errors(), {}};
    for (const Call& c : agent.Of("error")) r.params.push_back(c.param);
    // Must be called before the function returns, because the attributes belong to the local
    // scanner.
    if (check) check(scanner.Attributes());
    last = &scanner;
    if (inspect) inspect(scanner);
    last = nullptr;
    return r;
  }
  SigiloScanner* last = nullptr;
  // Gives a test the scanner itself, for state outside the running attributes, such as the style
  // infos. Once set it applies to every later read of that test until it is set to null.
  std::function<void(SigiloScanner&)> inspect;
};

double Real(const K2AttributeSetMgr& m, ClassID cls) {
  // An unlikely start value keeps a failed getter from matching an expected number by accident.
  double v = -12345;
  EXPECT_TRUE(m.get_RealNumber(cls, &v)) << std::hex << cls.Get();
  return v;
}

// The form of the tag decides: <B><B> toggles bold on and off again, while <~B><~B> leaves it set.
// Superscript and subscript exclude each other, as do the two capital modes, with the last tag
// winning, and <P> clears all face flags.
TEST_F(SigiloTextTags, FacesToggleSetAndResetAsTheirTagsSay) {
  struct Case {
    const char* input;
    std::function<void(OzTextAttributeMgr&)> check;
  } cases[] = {
      {"<~U>", [](OzTextAttributeMgr& a) {
         // Starting from -1, which no case expects, shows that the getter really wrote a value.
         OzUnderlineModeType m = -1;
         EXPECT_TRUE(a.CHalf().get_UnderlineMode(kOzUnderlineAttr, &m));
         EXPECT_EQ(m, 1);
       }},
      // The host keeps no word underline of its own: words are underlined as the whole text.
      {"<~W>", [](OzTextAttributeMgr& a) {
         OzUnderlineModeType m = -1;
         EXPECT_TRUE(a.CHalf().get_UnderlineMode(kOzUnderlineAttr, &m));
         EXPECT_EQ(m, 1);
       }},
      {"<+><->", [](OzTextAttributeMgr& a) {
         OzTextPositionType p = -1;
         EXPECT_TRUE(a.CHalf().get_PositionMode(kOzPositionAttr, &p));
         EXPECT_EQ(p, 2) << "subscript only";
       }},
      {"<K><H>", [](OzTextAttributeMgr& a) {
         OzCapitalModeType c = -1;
         EXPECT_TRUE(a.CHalf().get_CapitalMode(kOzCapitalsAttr, &c));
         EXPECT_EQ(c, 1) << "small caps only";
       }},
      {"<BI><P>", [](OzTextAttributeMgr& a) { EXPECT_EQ(a.CHalf().GetFaceFlags(&a.PHalf()), 0u); }},
      {"<B><B>", [](OzTextAttributeMgr& a) { EXPECT_EQ(a.CHalf().GetFaceFlags(&a.PHalf()) & 1, 0u); }},
      {"<~B><~B>", [](OzTextAttributeMgr& a) { EXPECT_EQ(a.CHalf().GetFaceFlags(&a.PHalf()) & 1, 1u); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_TRUE(Read(c.input, c.check).errors.empty());
  }
}

TEST_F(SigiloTextTags, ValuesAreClampedAndRelativeFormsStartFromTheCurrentValue) {
  // The wanted number is captured by value, because the returned lambda is called long after this
  // function's parameter is gone.
  auto size = [](double want) {
    return [want](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzPointSizeAttr), want); };
  };
  auto shift = [](double want) {
    return [want](OzTextAttributeMgr& a) {
      double v = 0;
      EXPECT_TRUE(a.CHalf().GetBaselineShift(&v));
      EXPECT_DOUBLE_EQ(v, want);
    };
  };
  // A pica is 12 points, so 9pt+1p gives 21. The dot stands for the current value: after <z10>,
  // .*1.5 gives 15 and .+2 gives 12. Sizes end between 2 and 720. At size 10 a shift of 40 comes
  // out as 30, three times the size, and <br50> as 5, half of it. Under <v0> the shift's sign is
  // reversed.
  struct Case {
    const char* input;
    std::function<void(OzTextAttributeMgr&)> check;
  } cases[] = {
      {"<z(9pt+1p)>", size(21)},
      {"<z800>", size(720)},
      {"<z1>", size(2)},
      {"<z>", size(2)},
      {"<z10><z(.*1.5)>", size(15)},
      {"<z10><z(.+2)>", size(12)},
      {"<z10><b40>", shift(30)},
      {"<z10><br50>", shift(5)},
      {"<v0>\r<z10><b4>", shift(-4)},
      {"<s(.-10)>", [](OzTextAttributeMgr& a) {
         // The shade starts at 100 percent, so taking off 10 leaves 0.9. The comparison has a
         // tolerance because the result need not be the exact double.
         double v = 0;
         EXPECT_TRUE(a.CHalf().GetTextShade(&v));
         EXPECT_NEAR(v, 0.9, 1e-9);
       }},
      {"<s200>", [](OzTextAttributeMgr& a) {
         // Shades are given in percent and stored as a fraction; 200 is limited to 1.
         double v = 0;
         EXPECT_TRUE(a.CHalf().GetTextShade(&v));
         EXPECT_DOUBLE_EQ(v, 1);
       }},
      {"<h50>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzHorizontalScaleAttr), 0.5); }},
      {"<h50><y(.*3)>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzVerticalScaleAttr), 3); }},
      {"<h10>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzHorizontalScaleAttr), 0.25); }},
      {"<&h10>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzHorizontalScaleAttr), 0.1); }},
      {"<t2500>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzTrackingAttr), 10); }},
      {"<k-300>", [](OzTextAttributeMgr& a) { EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzKerningAttr), -1); }},
      {"<N1>", [](OzTextAttributeMgr& a) {
         // Starts false, so the getter has to supply the true.
         bool on = false;
         EXPECT_TRUE(a.CHalf().GetNoBreak(&on));
         EXPECT_TRUE(on);
       }},
      {"<c\"Rouge\">", [](OzTextAttributeMgr& a) {
         // The French colour name is accepted without an error, unlike an unknown name, which
         // reports 5 in the next test.
         OzColorInfo c;
         EXPECT_TRUE(a.CHalf().GetTextColor(&c));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_TRUE(Read(c.input, c.check).errors.empty());
  }
}

TEST_F(SigiloTextTags, MalformedCharacterTagsReportTheirErrorsAndChangeNothing) {
  struct Case {
    // A std::string rather than a pointer, since the case with 64 letters is put together at run
    // time.
    std::string input;
    // The whole list is compared, number and order included: <aQ> must report 1 and then 2.
    std::vector<int32_t> errors;
  } cases[] = {
      {"<N7>", {10}},
      {"<c\"Teal\">", {5}},
      {"<f\"Nowhere\">", {3}},
      {"<k\"" + std::string(64, 'm') + "\">", {38}},
      {"<aQ>", {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Read(c.input, [](OzTextAttributeMgr& a) {
                EXPECT_FALSE(a.CHalf().GetTextColor(nullptr) && a.CHalf().GetAgent().GrabOverrideList()->CountBosses());
              }).errors,
              c.errors);
  }
}

TEST_F(SigiloTextTags, ParagraphFormatsIndentsAndLeading) {
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
    // May be null where only the errors matter, as for <*p7>; the loop tests it before calling.
    std::function<void(OzParagraphAttributeMgr&)> check;
  } cases[] = {
      {"<*F>", {}, [](OzParagraphAttributeMgr& p) {
         OzTextAlignmentType a = -1;
         EXPECT_TRUE(p.GetAlignment(&a));
         EXPECT_EQ(a, 4);
       }},
      {"<*kn9>", {}, [](OzParagraphAttributeMgr& p) {
         // Asks for 9 lines to keep with the next paragraph and gets the limit, 5.
         long n = -1;
         EXPECT_TRUE(p.GetKeepWithNext(&n));
         EXPECT_EQ(n, 5);
       }},
      {"<*p(20,-50)>", {}, [](OzParagraphAttributeMgr& p) {
         // The first-line indent is relative to the left indent: with 20 on the left, -50 can go
         // back only to -20.
         double left = 0, first = 0;
         EXPECT_TRUE(p.GetLeftIndent(&left));
         EXPECT_TRUE(p.GetFirstLineIndent(&first));
         EXPECT_DOUBLE_EQ(left, 20);
         EXPECT_DOUBLE_EQ(first, -20) << "never left of the frame's edge";
       }},
      {"<*p(,,,-3)>", {}, [](OzParagraphAttributeMgr& p) {
         // Empty places between commas are skipped, so only the fourth value, the leading, is
         // given. Its sign makes it relative: -3 is an amount to subtract, not an invalid size.
         double v = 0;
         bool relative = false;
         EXPECT_TRUE(p.GetParagraphLeading(&v, &relative));
         EXPECT_DOUBLE_EQ(v, -3);
         EXPECT_TRUE(relative);
       }},
      {"<*p(,,,+2)>", {}, [](OzParagraphAttributeMgr& p) {
         // A plus sign counts as a sign too: +2 is relative leading, not a leading of 2 points.
         double v = 0;
         bool relative = false;
         EXPECT_TRUE(p.GetParagraphLeading(&v, &relative));
         EXPECT_DOUBLE_EQ(v, 2);
         EXPECT_TRUE(relative);
       }},
      {"<*p(,,,,1200)>", {}, [](OzParagraphAttributeMgr& p) {
         // The fifth value, the space before, is limited to 1080.
         double v = 0;
         EXPECT_TRUE(p.GetSpaceBefore(&v));
         EXPECT_DOUBLE_EQ(v, 1080);
       }},
      {"<*p(,,,,,,G)>", {}, [](OzParagraphAttributeMgr& p) {
         OzGridAlignmentType g = -1;
         EXPECT_TRUE(p.GetGridAlignment(&g));
         EXPECT_EQ(g, 1);
       }},
      {"<*p(5,,,,,,,\"Klingon\")>", {47}, [](OzParagraphAttributeMgr& p) {
         // The language is the last of the eight values, yet the indent of 5 given first is not
         // set either: one bad value discards the whole tag.
         EXPECT_FALSE(p.GetAgent().GrabOverrideList()->ContainsClass(kTextAttrIndentLeftBoss)) << "nothing applied";
       }},
      {"<*p7>", {1}, nullptr},
      {"<*kt(3,60)>", {}, [](OzParagraphAttributeMgr& p) {
         // The first count, 3, is kept as given and the second is limited from 60 to 50. Giving
         // counts also turns on keeping lines together.
         long first = 0, last = 0;
         bool lines = false;
         EXPECT_TRUE(p.GetKeepFirstNLines(&first));
         EXPECT_TRUE(p.GetKeepLastNLines(&last));
         EXPECT_TRUE(p.GetKeepLinesTogether(&lines));
         EXPECT_EQ(first, 3);
         EXPECT_EQ(last, 50);
         EXPECT_TRUE(lines);
       }},
      {"<*d0>", {}, [](OzParagraphAttributeMgr& p) {
         // Turning drop caps off writes explicit zeros for both values, hence the start from -1.
         long lines = -1, chars = -1;
         EXPECT_TRUE(p.GetDropCapLines(&lines));
         EXPECT_TRUE(p.GetDropCapCharacters(&chars));
         EXPECT_EQ(lines, 0);
         EXPECT_EQ(chars, 0);
       }},
      {"<*d3>", {}, [](OzParagraphAttributeMgr& p) {
         // The short form gives only the lines; the number of characters defaults to 1.
         long lines = -1, chars = -1;
         EXPECT_TRUE(p.GetDropCapLines(&lines));
         EXPECT_TRUE(p.GetDropCapCharacters(&chars));
         EXPECT_EQ(lines, 3);
         EXPECT_EQ(chars, 1);
       }},
      {"<*d(200)>", {}, [](OzParagraphAttributeMgr& p) {
         // A lone number in parentheses is the character count, limited from 200 to 150.
         long chars = -1;
         EXPECT_TRUE(p.GetDropCapCharacters(&chars));
         EXPECT_EQ(chars, 150);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Result r = Read(c.input, [&](OzTextAttributeMgr& a) {
      if (c.check) c.check(a.PHalf());
    });
    EXPECT_EQ(r.errors, c.errors);
  }
  // The parameter that comes with error 47 is the place of the bad value: seven commas precede the
  // language, so it is the eighth.
  EXPECT_EQ(Read("<*p(5,,,,,,,\"Klingon\")>").params, std::vector<int32_t>{8});
}

TEST_F(SigiloTextTags, TabStopsAlignOnCharactersAndTakeTwoCharacterLeaders) {
  // Each stop is a position, an alignment and a leader. A digit opens the leader and tells how
  // many characters follow: "1-" gives "-" and "2.:" gives ".:". A quoted character in place of
  // the alignment number aligns on that character.
  Read("<*t(72,2,\"1-\",144,\"x\",\"2.:\")>", [](OzTextAttributeMgr& a) {
    OzTabStopTable t;
    ASSERT_TRUE(a.PHalf().GetTabStopTable(&t));
    // The stops are indexed below, so a wrong count must end the lambda here. A fatal assertion is
    // possible in it because it returns nothing.
    ASSERT_EQ(t.stops.size(), 2u);
    EXPECT_DOUBLE_EQ(t.stops[0].position, 72);
    EXPECT_EQ(t.stops[0].alignment, TabStop::kTabAlignRight);
    EXPECT_EQ(t.stops[0].leader, u"-");
    EXPECT_DOUBLE_EQ(t.stops[1].position, 144);
    EXPECT_EQ(t.stops[1].alignment, TabStop::kTabAlignChar);
    EXPECT_EQ(t.stops[1].alignChar, UTF32Char('x'));
    EXPECT_EQ(t.stops[1].leader, u".:");
  });
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
    int32_t stops;  // -1: no table set
  } cases[] = {
      {"<*t(10,7)>", {10}, -1},
      {"<*t(10,0,\"abcd\")>", {23}, -1},
      {"<*t0>", {}, 0},
      {"<*t(36,1,\".\",72,4)>", {}, 2},
      {"<*t5>", {10}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result r = Read(c.input, [&](OzTextAttributeMgr& a) {
      OzTabStopTable t;
      // The override list tells a table that was set but is empty, as after <*t0>, from one never
      // set because the tag was refused.
      bool set = a.PHalf().GetAgent().GrabOverrideList()->ContainsClass(kOzTabsAttr);
      EXPECT_EQ(set, c.stops >= 0);
      if (set && a.PHalf().GetTabStopTable(&t)) {
        EXPECT_EQ(int32_t(t.stops.size()), c.stops);
      }
    });
    EXPECT_EQ(r.errors, c.errors);
  }
  // Up to version 1.5 a quoted "." is a decimal tab.
  Read("<v1.5>\r<*t(36,\".\")>", [](OzTextAttributeMgr& a) {
    OzTabStopTable t;
    ASSERT_TRUE(a.PHalf().GetTabStopTable(&t));
    ASSERT_EQ(t.stops.size(), 1u);
    // The stop is viewed as an OzTabStop to ask for its alignment as a number; 4 is the decimal
    // one.
    EXPECT_EQ(static_cast<OzTabStop&>(t.stops[0]).GetAlignment(), 4);
  });
}

TEST_F(SigiloTextTags, RulesTakeTheirDefaultsAndRefuseAnOffsetAboveThemselves) {
  EXPECT_TRUE(Read("<*ra(1.5,\"Tiret-Point\",\"T\",50)>", [](OzTextAttributeMgr& a) {
    OzParagraphAttributeMgr& p = a.PHalf();
    bool on = false;
    double weight = 0, tint = 0;
    OzStrokeTypeInfo stroke;
    // Both halves are needed: the getter must find a value, and the value must be true.
    EXPECT_TRUE(p.GetRuleAboveOn(&on) && on);
    EXPECT_TRUE(p.GetRuleAboveWeight(&weight));
    EXPECT_DOUBLE_EQ(weight, 1.5);
    // The stroke may be given by its French name, here style 3, or by number as in the next read,
    // where 129 becomes style 6.
    EXPECT_TRUE(p.GetRuleAboveStrokeType(&stroke));
    EXPECT_EQ(stroke.GetStdStrokeType(), 3);
    // The tint is written as a percentage and kept as a fraction, so 50 becomes 0.5.
    EXPECT_TRUE(p.GetRuleAboveTint(&tint));
    EXPECT_DOUBLE_EQ(tint, 0.5);
    OzColorInfo color;
    EXPECT_TRUE(p.GetRuleAboveColor(&color));
    EXPECT_EQ(color.GetStdColor(), kOzStdColorUID0) << "the text colour";
  }).errors.empty());
  Read("<*ra(0.5,129)>", [](OzTextAttributeMgr& a) {
    OzStrokeTypeInfo stroke;
    EXPECT_TRUE(a.PHalf().GetRuleAboveStrokeType(&stroke));
    EXPECT_EQ(stroke.GetStdStrokeType(), 6);
  });
  struct Case {
    const char* input;
    std::vector<int32_t> errors;
    // Zero means the rule was switched off explicitly, which differs from a refused tag that
    // leaves no setting at all.
    int32_t on;  // -1 not set
  } cases[] = {
      {"<*ra(4,,,,,,-3)>", {10}, -1},
      {"<*rb0>", {}, 0},
      {"<*rb5>", {10}, -1},
      {"<*ra(2,,\"Nowhere\")>", {5}, -1},
      {"<*ra($)>", {30}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result r = Read(c.input, [&](OzTextAttributeMgr& a) {
      // Starts true, so <*rb0> passes only if the getter writes false.
      bool on = true;
      bool below = std::string(c.input).find("*rb") != std::string::npos;
      bool set = below ? a.PHalf().GetRuleBelowOn(&on) : a.PHalf().GetRuleAboveOn(&on);
      const AttributeBossList* own = a.PHalf().GetAgent().GrabOverrideList();
      // A successful getter is not enough: the paragraph's own override must be present too, or a
      // value from elsewhere would pass for one set by the tag.
      set = set && own->ContainsClass(below ? kTextAttrRuleBelowOnBoss : kTextAttrRuleAboveOnBoss);
      EXPECT_EQ(set ? int32_t(on) : -1, c.on);
    });
    EXPECT_EQ(r.errors, c.errors);
  }
}

TEST_F(SigiloTextTags, FirstBaselineAndParagraphTagsInACharacterStyleDefinition) {
  // The first baseline is kept in the scanner's text item info, not in the running attributes, so
  // it is examined through the scanner: the letter a gives 2, and 20 is the offset.
  inspect = [](SigiloScanner& s) {
    EXPECT_EQ(s.GetTextItemInfo().mFirstBaseline, 2);
    EXPECT_DOUBLE_EQ(s.GetTextItemInfo().mFirstBaselineOffset, 20);
  };
  EXPECT_TRUE(Read("<^f(a,20)>").errors.empty());
  // Cleared before the malformed tag is read, since the expectations above would otherwise run
  // again on a scanner that never got those values.
  inspect = nullptr;
  EXPECT_EQ(Read("<^f(q)>").errors, std::vector<int32_t>{1});
  // In a character style definition a paragraph tag goes to the paragraph style info.
  inspect = [](SigiloScanner& s) {
    OzTextAlignmentType a = -1;
    EXPECT_TRUE(s.GetParagraphStyleInfo().ParagraphAttributes().GetAlignment(&a));
    EXPECT_EQ(a, 0);
  };
  // The short form defines a character style, so <*L> is reported with 45, but its alignment 0
  // still reaches the paragraph style info.
  EXPECT_EQ(Read("@Emph=<*L>\r").errors, std::vector<int32_t>{45});
  inspect = nullptr;
  // $ and a$ need a paragraph target: in a character style definition they do nothing.
  inspect = [](SigiloScanner& s) { EXPECT_EQ(s.GetCharacterStyleInfo().GetFaceFlags(nullptr) & 1, 1u); };
  EXPECT_TRUE(Read("@Emph=<B><$><a$>\r").errors.empty());
}

TEST_F(SigiloTextTags, AccessorsOfTheTaggedTextBuild) {
  // Built on the document alone, without a scanner, so the accessors are tested apart from the tag
  // reader.
  OzTextAttributeMgr a(mDoc);
  double v = -1;
  EXPECT_FALSE(a.PHalf().GetSpaceAfter(&v)) << "no override and none in the style";
  ASSERT_TRUE(a.CHalf().SetTypeSize(14));
  ASSERT_TRUE(a.CHalf().SetTextScaling(kOzHorizontalScaling, 0.8));
  // Only the horizontal scale was set, but one call clears both directions. The type size of 14
  // must survive it, which the last check of this group confirms.
  a.CHalf().ClearTextScaling();
  EXPECT_FALSE(a.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kOzHorizontalScaleAttr));
  EXPECT_FALSE(a.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kOzVerticalScaleAttr));
  EXPECT_DOUBLE_EQ(Real(a.CHalf(), kOzPointSizeAttr), 14);
  ASSERT_TRUE(a.CHalf().SetTextKerning(20));
  // The method is set next to the kerning value because clearing has to remove both; a method left
  // behind would keep an override alive.
  a.CHalf().apply_KerningMethod(kOzKerningMethodAttr, reinterpret_cast<const unsigned short*>(u"Optical"));
  a.CHalf().ClearTextKerning();
  EXPECT_FALSE(a.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kOzKerningAttr));
  EXPECT_FALSE(a.CHalf().GetAgent().GrabOverrideList()->ContainsClass(kOzKerningMethodAttr));
  // The rule width mode as the tag language counts it: 1 from the text.
  ASSERT_TRUE(a.PHalf().SetRuleAboveMode(1));
  OzRuleWidthModeType m = -1;
  // Setter and getter must use the same numbering, so the 1 that went in comes back as 1.
  EXPECT_TRUE(a.PHalf().GetRuleAboveMode(&m));
  EXPECT_EQ(m, 1);
}

}  // namespace
