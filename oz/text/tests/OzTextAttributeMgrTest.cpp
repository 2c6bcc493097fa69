// Attribute managers, styles in groups, fonts and face flags, kept leading and the story's
// attribute strands, over the host's attribute objects.
#include "oz/OzTextAttributeMgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/IStyles.h"
#include "indesign/ISwatchList.h"
#include "indesign/K2Registry.h"
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzFont.h"
#include "oz/OzStyleInfo.h"
#include "oz/tstring.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Document.h"
#include "oztest/OzText.h"

namespace {


// Widens byte by byte up to the first zero, which is right for ASCII only. A byte above 0x7F would
// not become the character it stands for in any multi-byte encoding.
std::u16string U(const char* s) { return std::u16string(s, s + std::strlen(s)); }
// Borrows the string's own buffer. P(U("x")) inside a call is good until the end of that full
// expression; a pointer kept longer needs a named string that outlives it.
const UniChar* P(const std::u16string& s) { return reinterpret_cast<const UniChar*>(s.c_str()); }
// A style path: the parts joined by the group separator.
std::u16string Path(std::initializer_list<const char*> parts) {
  // The separator goes in only between parts, so Path({"G2"}) is a plain name without a trailing
  // separator. A test that needs a trailing one appends it by hand.
  std::u16string out;
  for (const char* p : parts) {
    if (!out.empty()) out.push_back(char16_t(kStylePathSeparator));
    out += U(p);
  }
  return out;
}

// The stored value of a real attribute in a manager's own overrides.
bool Stored(const K2AttributeSetMgr& m, ClassID cls, double* v) {
  // Looks at the overrides alone, without the style and without the conversions of the named
  // getters, so a test can see the raw host value. On false, v keeps what it had.
  const AttributeBossList* own = m.GetAgent().GrabOverrideList();
  InterfacePtr<ITextAttrRealNumber> a(
      own ? static_cast<ITextAttrRealNumber*>(own->QueryByClassID(cls, ITextAttrRealNumber::kDefaultIID)) : nullptr);
  if (a) *v = a->Get();
  return bool(a);
}

// Each test gets a document of its own. fModel is empty until Story() is called, and Strand,
// Override and LeadingAt all go through it, so a test must make its story before using them.
class Attrs : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("Attrs", true, false);
  }
  void TearDown() override {
    // The model is an interface on an object of the test's document, so its reference is dropped
    // before the base class tears down.
    fModel.reset();
    oztest::DocumentTest::TearDown();
  }
  // A story of this text (paragraphs end in \r; the last is the story's own return).
  ITextModel* Story(const char* text) {
    // The text must not be empty and must end in \r: a new story already has its closing return,
    // so the last unit is dropped before the insertion. "ab\rcdef\rgh\r" inserts 10 units and
    // gives a story of 11. The result is borrowed from fModel, and a second call replaces it.
    UID story = fDB->NewUID(kTextStoryBoss);
    fModel = InterfacePtr<ITextModel>(fDB, story);
    std::u16string t = U(text);
    t.pop_back();
    fModel->Insert(0, t);
    return fModel;
  }
  InterfacePtr<IAttributeStrand> Strand(ClassID cls) {
    return InterfacePtr<IAttributeStrand>(static_cast<IAttributeStrand*>(fModel->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
  }
  // The paragraph style "name" in the groups of its path, with a point size when size > 0.
  UID AddParagraphStyle(const std::u16string& path, double size = 0) {
    return oztest::AddParagraphStyle(fDoc, path, size);
  }
  InterfacePtr<IPMUnknown> Real(ClassID cls, double v) {
    // The caller receives one counted reference. Functions that take a reference over, such as
    // Apply, are handed it with forget(); others are just lent the pointer.
    InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(cls));
    a->Set(v);
    return InterfacePtr<IPMUnknown>(a.forget());
  }
  // Puts an override on a range of the character strand.
  void Override(int32 start, int32 length, ClassID cls, double v) {
    InterfacePtr<IPMUnknown> a = Real(cls, v);
    // ApplyAttribute consumes one reference and the local pointer releases its own at the end, so
    // a second one is needed. The assertion leaves only this helper on failure; the calling test
    // goes on.
    a->AddRef();
    ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttribute(fModel, kCharAttrStrandBoss, start, length, a));
  }
  double LeadingAt(int32 index) {
    // Asks the scanner for the value in force at the index, so text without an override gives the
    // default, -1, rather than nothing. -999 marks an index where no leading attribute is found at
    // all.
    InterfacePtr<IComposeScanner> scanner(fModel, IComposeScanner::kDefaultIID);
    InterfacePtr<ITextAttrRealNumber> a(static_cast<ITextAttrRealNumber*>(
        scanner->QueryAttributeAt(index, kOzLeadingAttr, ITextAttrRealNumber::kDefaultIID, nullptr)));
    return a ? a->Get() : -999;
  }

  InterfacePtr<ITextModel> fModel;
};

// ---- Typed access (attribute sets) ----

TEST_F(Attrs, TypedSettersCheckRangesAndGettersFallBackToTheStyle) {
  OzCharacterAttributeMgr m(fDoc);
  // Out of 16 bits: refused before an attribute object is made.
  int32 refs = K2ObjectModel::GetLiveReferenceCount();
  // 40000 is above 32767, the largest 16-bit value. The unchanged live reference count shows that
  // no object was made, and the empty list that nothing was stored.
  EXPECT_FALSE(m.apply_Int16(kTextAttrKeepFirstLinesBoss, 40000));
  EXPECT_EQ(m.GetErrorCode(), 2u);
  EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), refs);
  EXPECT_EQ(m.GetAgent().GrabOverrideList()->CountBosses(), 0);

  // The limits 0.1 and 1296 have a small tolerance: 5e-9 outside still passes, 2e-8 outside does
  // not. 12 comes last, so it is the value found by the read after the loop.
  struct Case {
    double value;
    bool ok;
  } sizes[] = {{1296 + 5e-9, true}, {1296 + 2e-8, false}, {0.1 - 5e-9, true}, {0.05, false}, {12, true}};
  for (const Case& c : sizes) {
    m.ClearError();
    EXPECT_EQ(m.apply_RealNumber(kOzPointSizeAttr, c.value), c.ok) << c.value;
    EXPECT_EQ(m.GetErrorCode(), c.ok ? 0u : 2u) << c.value;
  }
  double v = 0;
  ASSERT_TRUE(m.get_RealNumber(kOzPointSizeAttr, &v));
  EXPECT_EQ(v, 12);  // a failed setter left the override alone
  // Error 1 is for a value type the attribute class does not have; error 2 above is for a value
  // out of range.
  EXPECT_FALSE(m.apply_Int32(kOzPointSizeAttr, 3));  // no such value interface on the class
  EXPECT_EQ(m.GetErrorCode(), 1u);

  // A stored -1 reads as the whole, 1.0; the other values are divided by 100, so 50 reads as 0.5.
  // f starts at -5 so that an output left unwritten would show.
  struct Percent {
    double stored, read;
  } tints[] = {{-1, 1.0}, {50, 0.5}, {100, 1.0}, {0, 0}};
  for (const Percent& p : tints) {
    ASSERT_TRUE(m.apply_RealNumber(kTextAttrTintBoss, p.stored));
    double f = -5;
    ASSERT_TRUE(m.get_Percent(kTextAttrTintBoss, &f));
    EXPECT_EQ(f, p.read) << p.stored;
  }

  // Only the style sets it: the style's value, then the override.
  UID body = AddParagraphStyle(U("Body"), 9);
  OzParagraphAttributeMgr para(fDoc);
  ASSERT_TRUE(para.SetStyleID(body));
  ASSERT_TRUE(para.GetTypeSize(&v));
  EXPECT_EQ(v, 9);
  // A getter fails when neither the overrides nor the style has the attribute. Body was given a
  // point size only, so there is no baseline shift to find.
  EXPECT_FALSE(para.get_RealNumber(kTextAttrBaselineShiftBoss, &v));
  para.Apply(Real(kOzPointSizeAttr, 14).forget(), kOzPointSizeAttr);
  ASSERT_TRUE(para.GetTypeSize(&v));
  EXPECT_EQ(v, 14);

  // Switching to the style it already has changes nothing; to the none style keeps the look.
  int32 own = para.GetAgent().GrabOverrideList()->CountBosses();
  // The manager is already on Body, so the call succeeds without copying anything: the size 14 set
  // above stays its own override and the count does not grow.
  ASSERT_TRUE(para.SetNoneStyleID(body));
  EXPECT_EQ(para.GetStyleID(), body);
  EXPECT_EQ(para.GetAgent().GrabOverrideList()->CountBosses(), own);
  UID none = fDoc->GetNoneParagraphStyleID();
  OzParagraphAttributeMgr styled(fDoc);
  ASSERT_TRUE(styled.SetStyleID(body));
  // Leaving Body for the none style would lose its size 9, so the size is copied into the
  // overrides first. That is why the type size still reads 9 although the new style does not
  // supply it.
  ASSERT_TRUE(styled.SetNoneStyleID(none));
  EXPECT_EQ(styled.GetStyleID(), none);
  ASSERT_TRUE(styled.GetTypeSize(&v));
  EXPECT_EQ(v, 9);
  EXPECT_TRUE(styled.GetAgent().GrabOverrideList()->ContainsClass(kOzPointSizeAttr));
}

// An agent that has no override list at all.
class NoListAgent : public IK2AttributeAgent {
 public:
  void SetStyleID(const UID& s) override { fStyle = s; }
  UID GetStyleID() const override { return fStyle; }
  // A null list has to compare like an empty one. The agent below equals a set with style 5 and no
  // overrides, whichever side IsEqual is called on, and stops being equal once that set gets a
  // size.
  const AttributeBossList* GrabOverrideList() const override { return nullptr; }
  AttributeBossList* GrabMutableOverrideList() override { return nullptr; }
  UID fStyle;
};

TEST_F(Attrs, AgentsCompareByStyleAndOverrides) {
  K2AttributeSet a(UID(5), nullptr), b;
  NoListAgent none;
  none.SetStyleID(UID(5));
  b.SetStyleID(UID(5));
  EXPECT_TRUE(a.IsEqual(fDoc, none));
  EXPECT_TRUE(none.IsEqual(fDoc, a));
  EXPECT_TRUE(a.IsEqual(fDoc, b));
  a.Apply(Real(kOzPointSizeAttr, 10).forget(), kOzPointSizeAttr);
  EXPECT_FALSE(a.IsEqual(fDoc, none));
  EXPECT_FALSE(a.IsEqual(fDoc, b));
  b.Apply(Real(kOzPointSizeAttr, 10).forget(), kOzPointSizeAttr);
  EXPECT_TRUE(a.IsEqual(fDoc, b));  // equal values in objects of their own
  b.SetStyleID(UID(6));
  EXPECT_FALSE(a.IsEqual(fDoc, b));
}

// Two managers read alike what neither overrides under the same style; the face only while
// neither holds face flags already.
TEST_F(Attrs, ManagersReadAlikeWhatNeitherOverridesUnderOneStyle) {
  const UID body = AddParagraphStyle(U("Body"), 9);
  OzCharacterAttributeMgr a(fDoc), b(fDoc);
  // The base class setter is named outright, which passes by any version the character manager has
  // of its own. Both managers then have nothing but the style UID, here a paragraph style's.
  a.K2AttributeSetMgr::SetStyleID(body);
  b.K2AttributeSetMgr::SetStyleID(body);
  EXPECT_TRUE(a.ReadsAlike(b, {kOzPointSizeAttr, kOzTrackingAttr}));
  EXPECT_TRUE(a.FaceFlagsReadAlike(b));
  EXPECT_TRUE(a.RootFontsReadAlike(b));
  ASSERT_TRUE(b.SetTracking(0.5));
  // Only the listed classes count: b's tracking does not matter while the size alone is asked
  // about. Once tracking is listed the answer is false from either side, whichever manager holds
  // the override.
  EXPECT_TRUE(a.ReadsAlike(b, {kOzPointSizeAttr}));
  EXPECT_FALSE(a.ReadsAlike(b, {kOzPointSizeAttr, kOzTrackingAttr}));
  EXPECT_FALSE(b.ReadsAlike(a, {kOzTrackingAttr}));
  ASSERT_TRUE(a.SetStrikethru(true));
  EXPECT_FALSE(a.FaceFlagsReadAlike(b));
  EXPECT_TRUE(a.RootFontsReadAlike(b));
  a.Clear(kOzStrikethruAttr);
  a.GetFaceFlags(nullptr);  // known now: not read again, so not alike
  EXPECT_FALSE(a.FaceFlagsReadAlike(b));
  // With different styles even an attribute that neither overrides, such as the size, may come out
  // differently, so both comparisons give up without looking at the values.
  b.K2AttributeSetMgr::SetStyleID(fDoc->GetNoneCharacterStyleID());
  EXPECT_FALSE(a.ReadsAlike(b, {kOzPointSizeAttr}));
  EXPECT_FALSE(a.RootFontsReadAlike(b));
}

// ---- Named attributes ----

TEST_F(Attrs, TagUnitsAndCodesBecomeHostValues) {
  OzCharacterAttributeMgr c(fDoc);
  double v = 0;
  // -10000 is the code for automatic kerning. It is stored as the host's own constant and turned
  // back on reading, so Stored and GetTextKerning give different numbers for the same override.
  ASSERT_TRUE(c.SetTextKerning(-10000));
  ASSERT_TRUE(Stored(c, kOzKerningAttr, &v));
  EXPECT_EQ(v, kOzAutoKerning);
  ASSERT_TRUE(c.GetTextKerning(&v));
  EXPECT_EQ(v, -10000);
  ASSERT_TRUE(c.SetAutoKerningMethod(P(U("optical"))));
  // A numeric kerning replaces the method: 40 is stored as 0.2, that is 40 / 200, and the method
  // override set just before is removed. Otherwise both would be left in the list.
  ASSERT_TRUE(c.SetTextKerning(40));
  ASSERT_TRUE(Stored(c, kOzKerningAttr, &v));
  EXPECT_DOUBLE_EQ(v, 0.2);
  EXPECT_FALSE(c.GetAgent().GrabOverrideList()->ContainsClass(kOzKerningMethodAttr));

  // A vertical scale also leaves a horizontal override of 1.0, and GetTextScaling then reports
  // horizontal at 1.0. d starts out as vertical so that the change of direction is visible.
  ASSERT_TRUE(c.SetTextScaling(kOzVerticalScaling, 0.8));
  ASSERT_TRUE(Stored(c, kOzHorizontalScaleAttr, &v));
  EXPECT_EQ(v, 1.0);
  OzScalingDirection d = kOzVerticalScaling;
  ASSERT_TRUE(c.GetTextScaling(&d, &v));
  EXPECT_EQ(d, kOzHorizontalScaling);
  EXPECT_EQ(v, 1.0);

  OzUnderlineModeType u = 0;
  // These two do not round-trip every code: underline mode 2 and position 3 both read back as 1.
  ASSERT_TRUE(c.apply_UnderlineMode(kOzUnderlineAttr, 2));
  ASSERT_TRUE(c.get_UnderlineMode(kOzUnderlineAttr, &u));
  EXPECT_EQ(u, 1);
  OzTextPositionType pos = 0;
  ASSERT_TRUE(c.SetPosition(3));
  ASSERT_TRUE(c.get_PositionMode(kOzPositionAttr, &pos));
  EXPECT_EQ(pos, 1);

  OzParagraphAttributeMgr p(fDoc);
  // Codes 3 and 4 change places between caller and host: 3 is stored as 4 and reads as 3 again. 6
  // is stored unchanged but reads as 3, so reading an alignment and setting it again can change
  // it.
  struct Align {
    OzTextAlignmentType in, stored, read;
  } aligns[] = {{0, 0, 0}, {2, 2, 2}, {3, 4, 3}, {4, 3, 4}, {6, 6, 3}};
  for (const Align& a : aligns) {
    ASSERT_TRUE(p.apply_Align(kOzAlignmentAttr, a.in));
    InterfacePtr<ITextAttrAlign> stored(static_cast<ITextAttrAlign*>(
        p.GetAgent().GrabOverrideList()->QueryByClassID(kOzAlignmentAttr, ITextAttrAlign::kDefaultIID)));
    EXPECT_EQ(stored->Get(), a.stored) << a.in;
    OzTextAlignmentType r = -1;
    ASSERT_TRUE(p.get_Align(kOzAlignmentAttr, &r));
    EXPECT_EQ(r, a.read) << a.in;
  }
  // Only 1 reads back as 1 here; 7, which is no known mode, reads as 0.
  struct Rule {
    OzRuleWidthModeType in, read;
  } rules[] = {{1, 1}, {0, 0}, {7, 0}};
  for (const Rule& r : rules) {
    OzRuleWidthModeType got = -1;
    ASSERT_TRUE(p.apply_ParaRuleMode(kTextAttrRuleAboveModeBoss, r.in));
    ASSERT_TRUE(p.get_ParaRuleMode(kTextAttrRuleAboveModeBoss, &got));
    EXPECT_EQ(got, r.read) << r.in;
  }
  bool hyphen = false;
  ASSERT_TRUE(p.apply_HyphenMode(kOzHyphenationAttr, true));
  ASSERT_TRUE(p.get_HyphenMode(kOzHyphenationAttr, &hyphen));
  EXPECT_TRUE(hyphen);
}

TEST_F(Attrs, NamesOfServicesLanguagesAndFontsAreLookedUp) {
  OzTextAttributeMgr m(fDoc);
  // One manager serves all the cases, in order. Each successful lookup is followed by a failing
  // one of its kind, so the reads after the loop also show that a failure keeps the value set
  // before it.
  struct Case {
    const char* what;
    bool ok;
    uint32_t error;
  } cases[] = {{"composer", true, 0}, {"no composer", false, 7}, {"kerning", true, 0}, {"no kerning", false, 9},
               {"empty", false, 11},  {"language", true, 0},     {"no language", false, 6},
               {"font", true, 0}};
  for (const Case& c : cases) {
    std::string w = c.what;
    m.ClearError();
    // Exactly one call runs per case, and a name matching none of the conditions falls through to
    // the font. The unsigned char names start with a length byte. "\x06" "French" is split in two
    // because F is a hex digit and would otherwise join the escape.
    bool ok = w == "composer"      ? m.PHalf().apply_ComposerName(kOzComposerAttr, P(U("Adobe Single-line Composer")))
              : w == "no composer" ? m.PHalf().apply_ComposerName(kOzComposerAttr, P(U("Fast Composer")))
              : w == "kerning"     ? m.CHalf().SetAutoKerningMethod(P(U("Metrics")))
              : w == "no kerning"  ? m.CHalf().SetAutoKerningMethod(P(U("Guessing")))
              : w == "empty"       ? m.CHalf().SetAutoKerningMethod(P(U("")))
              : w == "language"    ? m.CHalf().apply_LanguageName(kOzLanguageAttr, (const unsigned char*)"\x06" "French")
              : w == "no language" ? m.CHalf().apply_LanguageName(kOzLanguageAttr, (const unsigned char*)"\x07" "Klingon")
                                   : m.CHalf().apply_FontName(kOzFontFamilyAttr, (const unsigned char*)"\x09Helvetica");
    EXPECT_EQ(ok, c.ok) << w;
    EXPECT_EQ(m.GetErrorCode(), c.error) << w;
  }
  unsigned short composer[64];
  ASSERT_TRUE(m.PHalf().get_service(kOzComposerAttr, kComposerService, composer));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(composer)), U("Adobe Single-line Composer"));
  unsigned char name[256];
  ASSERT_TRUE(m.CHalf().get_FontName(kOzFontFamilyAttr, name));
  EXPECT_EQ(std::string((char*)name + 1, name[0]), "Helvetica");
  ASSERT_TRUE(m.CHalf().get_LanguageName(kOzLanguageAttr, name));
  EXPECT_EQ(std::string((char*)name + 1, name[0]), "French");
  // The guillemet 0x00AB comes from the French language applied in the loop. A manager without a
  // language gives 0x201C for the same request.
  EXPECT_EQ(m.TypographersQuote(kOzDoubleQuote, kOzOpeningQuote), 0x00ABu);
  // An unknown family is no error of its own: the document just has no such font.
  m.ClearError();
  // The length byte is zero, so the name is empty; it is refused with 11, the same code as the
  // empty kerning method.
  EXPECT_FALSE(m.CHalf().apply_FontName(kOzFontFamilyAttr, (const unsigned char*)"\x00"));
  EXPECT_EQ(m.GetErrorCode(), 11u);
}

// Copies up to the terminating zero, so the buffer must be terminated.
std::u16string Units(const UniChar* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

// A colour or stroke attribute holds the UID of an object in the document. The setters look that
// object up, or make it, from a name or a value, and the getters turn the UID back. Rule above,
// rule below and text colour are used in turn, so one step's result does not hide another's.
TEST_F(Attrs, ColoursAndStrokeTypesBecomeSwatchesAndStrokeStylesOfTheDocument) {
  OzParagraphAttributeMgr p(fDoc);
  const AttributeBossList* own = p.GetAgent().GrabOverrideList();
  // Refusals leave the overrides alone.
  OzDocumentColor nope(fDoc, reinterpret_cast<const unsigned char*>("\x04Nope"));
  OzStrokeTypeInfo wavy;
  wavy.Set(reinterpret_cast<const unsigned char*>("\x04Wavy"));
  struct Refusal {
    const char* what;
    uint32_t error;
  } refusals[] = {{"no colour", 11}, {"no swatch", 8}, {"no colour info", 11}, {"no stroke", 11}, {"unknown stroke", 12}};
  // Three kinds of refusal with codes of their own: 11 for a null argument, 8 for a swatch the
  // document lacks, 12 for an unknown stroke style. own is borrowed from p and read again each
  // time to see that nothing was added.
  for (const Refusal& r : refusals) {
    std::string w = r.what;
    p.ClearError();
    bool ok = w == "no colour"        ? p.apply_Swatch(kTextAttrRuleAboveColorBoss, nullptr)
              : w == "no swatch"      ? p.apply_Swatch(kTextAttrRuleAboveColorBoss, &nope)
              : w == "no colour info" ? p.apply_ColorInfo(kTextAttrRuleAboveColorBoss, nullptr)
              : w == "no stroke"      ? p.apply_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, nullptr)
                                      : p.apply_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, &wavy);
    EXPECT_FALSE(ok) << w;
    EXPECT_EQ(p.GetErrorCode(), r.error) << w;
    EXPECT_EQ(own->CountBosses(), 0) << w;
  }

  // A standard colour is its swatch; read back by name or as a value.
  OzDocumentColor red(fDoc);
  red.Set(kOzStdColorRed);
  ASSERT_TRUE(p.apply_Swatch(kTextAttrRuleAboveColorBoss, &red));
  UID swatch;
  ASSERT_TRUE(p.get_UID(kTextAttrRuleAboveColorBoss, &swatch));
  EXPECT_EQ(swatch, fDoc->GetStdColorID(kOzStdColorRed));
  OzDocumentColor named(fDoc);
  ASSERT_TRUE(p.get_Swatch(kTextAttrRuleAboveColorBoss, &named));
  EXPECT_EQ(named.GetKind(), OzColorInfo::kNamed);
  EXPECT_EQ(Units(named.GetName()), U("C=15 M=100 Y=100 K=0"));
  EXPECT_EQ(named.GetColorID(), swatch);
  OzColorInfo info;
  // The same swatch reads in two ways: get_Swatch above gives it as a named colour, get_ColorInfo
  // recognises the document's standard red and gives the standard code.
  ASSERT_TRUE(p.get_ColorInfo(kTextAttrRuleAboveColorBoss, &info));
  EXPECT_EQ(info.GetKind(), OzColorInfo::kStandard);
  EXPECT_EQ(info.GetStdColor(), kOzStdColorRed);

  // A process colour gets a swatch of its own, once.
  OzColorInfo brand;
  brand.Set(0, 0, 0, 90, 85, 0);
  brand.SetName(reinterpret_cast<const unsigned char*>("\x09" "Brand red"));
  ASSERT_TRUE(p.apply_ColorInfo(kTextAttrRuleBelowColorBoss, &brand));
  UID made;
  ASSERT_TRUE(p.get_UID(kTextAttrRuleBelowColorBoss, &made));
  EXPECT_EQ(made, fDoc->FindColorID(reinterpret_cast<const unsigned char*>("\x09" "Brand red")));
  // The second apply must find the swatch made by the first under the same name. A fresh UID here
  // would mean the document collects one more swatch with each use.
  ASSERT_TRUE(p.apply_ColorInfo(kTextAttrRuleBelowColorBoss, &brand));
  ASSERT_TRUE(p.get_UID(kTextAttrRuleBelowColorBoss, &swatch));
  EXPECT_EQ(swatch, made);
  // Unlike the standard red, a swatch made from a process colour comes back as kNamed, under the
  // name it was given.
  ASSERT_TRUE(p.get_ColorInfo(kTextAttrRuleBelowColorBoss, &info));
  EXPECT_EQ(info.GetKind(), OzColorInfo::kNamed);
  EXPECT_EQ(Units(info.GetName()), U("Brand red"));

  // A colour of another document names this document's swatch.
  OzRef<OzDocument> otherDoc = oztest::NewLetterDocument("Other", {.masterTextFrame = true});
  ASSERT_TRUE(otherDoc);
  OzDocument* other = otherDoc.get();
  {
    const unsigned char* kThere = reinterpret_cast<const unsigned char*>("\x0A" "Only there");
    // A UID means something only in its own database, so the other document's swatch cannot be
    // stored as it is; it is matched by name in this one. The inner block ends the life of this
    // colour, which refers to the other document, before that document is released.
    OzDocumentColor there(other);
    there.Set(0, 0, 10, 20, 30, 0);
    there.SetName(kThere);
    ASSERT_TRUE(there.GetColorID().IsValid());
    ASSERT_TRUE(p.apply_Swatch(kTextAttrColorBoss, &there));
    ASSERT_TRUE(p.get_UID(kTextAttrColorBoss, &swatch));
    EXPECT_TRUE(swatch.IsValid());
    EXPECT_EQ(swatch, fDoc->FindColorID(kThere));
  }
  otherDoc.reset();

  // Stroke types: a standard one and a style of the document's own.
  OzStrokeTypeInfo dashDot, read;
  dashDot.Set(OzStdStrokeType(3));
  ASSERT_TRUE(p.apply_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, &dashDot));
  ASSERT_TRUE(p.get_StrokeType(kTextAttrRuleAboveStrokeTypeBoss, &read));
  EXPECT_EQ(read, dashDot);
  // The very same wavy object was refused with 12 above. It carries only a name, so it becomes
  // usable as soon as the document has a stroke style called that.
  ASSERT_TRUE(StrokeUtils::CreateStrokeStyle(fDB, PMString("Wavy")).IsValid());
  ASSERT_TRUE(p.apply_StrokeType(kTextAttrRuleBelowStrokeTypeBoss, &wavy));
  ASSERT_TRUE(p.get_StrokeType(kTextAttrRuleBelowStrokeTypeBoss, &read));
  EXPECT_EQ(read.GetKind(), OzStrokeTypeInfo::kNamed);
  EXPECT_EQ(Units(read.GetName()), U("Wavy"));
  EXPECT_FALSE(p.get_StrokeType(kTextAttrRuleAboveColorBoss, &read));  // no stroke type there
}

TEST_F(Attrs, LanguagesAreFoundByTheirLocalisedNames) {
  UID french = fDoc->FindLanguageID((const unsigned char*)"\x06" "French");
  ASSERT_TRUE(french.IsValid());
  // A name is compared in its localised form, case and all.
  OzSetStringTranslator([](const PMString& key, PMString* out) {
    // Any other key is reported as not translated, so "French" and "french" are compared just as
    // they are written.
    if (key.GetUTF8() != "Franzoesisch") return false;
    *out = PMString("French");
    // Marks the result as finished text, so that it is not taken for a key and translated again.
    out->SetTranslatable(false);
    return true;
  });
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"\x0C" "Franzoesisch", true}, {"\x06" "French", true}, {"\x06" "french", false}, {"\x00", false}};
  for (const Case& c : cases)
    EXPECT_EQ(fDoc->FindLanguageID(reinterpret_cast<const unsigned char*>(c.name)), c.found ? french : kInvalidUID)
        << c.name + 1;
  // The translator is shared by the whole process and must be taken out again. The checks in
  // between do not leave the test when they fail, so this line is reached.
  OzSetStringTranslator(nullptr);
}

// No language is set on this manager, so the curly quotes are chosen by style and position alone.
TEST_F(Attrs, QuotesWithoutALanguageAreTheDefaults) {
  OzTextAttributeMgr m(fDoc);
  struct Case {
    OzTypographersQuoteStyle s;
    OzTypographersQuotePosition p;
    UTF32Char c;
  } cases[] = {{kOzSingleQuote, kOzOpeningQuote, 0x2018},
               {kOzSingleQuote, kOzClosingQuote, 0x2019},
               {kOzDoubleQuote, kOzOpeningQuote, 0x201C},
               {kOzDoubleQuote, kOzClosingQuote, 0x201D}};
  for (const Case& c : cases) EXPECT_EQ(m.TypographersQuote(c.s, c.p), c.c);
}

// Codes 4 and 5 share the host's alignment 3 and differ only in the character, '.' or ',';
// GetAlignment looks at the character to tell them apart. Code 2 leaves the character alone, so
// the third case still finds the ',' of the second and depends on the order of the table.
TEST(TabStops, AlignmentOnCharactersAndLeaders) {
  OzTabStop t;
  struct Case {
    OzTabAlignmentType in;
    int32 host;
    UTF32Char ch;
  } cases[] = {{4, 3, '.'}, {5, 3, ','}, {2, 2, ','}};
  for (const Case& c : cases) {
    t.SetAlignment(c.in);
    EXPECT_EQ(t.alignment, c.host);
    EXPECT_EQ(t.alignChar, c.ch);
    EXPECT_EQ(t.GetAlignment(), c.in);
  }
  // With a character other than '.' or ',' host alignment 3 reads as plain 3 instead of 4 or 5.
  t.SetAlignment(3);
  t.alignChar = '-';
  EXPECT_EQ(t.GetAlignment(), 3);
  // A second character of 0 means there is none, giving a one-unit leader. Two spaces give no
  // leader at all, not a leader of blanks.
  t.SetLeader('.', 0);
  EXPECT_EQ(t.leader, u".");
  t.SetLeader('.', ' ');
  EXPECT_EQ(t.leader, u". ");
  t.SetLeader(' ', ' ');
  EXPECT_TRUE(t.leader.empty());
  OzTabStopTable a, b;
  a.stops.push_back(t);
  b.stops.push_back(t);
  // Positions are compared with a tolerance: 5e-9 apart is still equal, about 1e-6 apart is not.
  b.stops[0].position += 5e-9;
  EXPECT_TRUE(a == b);
  b.stops[0].position += 1e-6;
  EXPECT_FALSE(a == b);
}

// ---- Styles in groups ----

TEST_F(Attrs, StylesAreFoundByNameOrPathInTheirGroups) {
  UID first = AddParagraphStyle(Path({"G1", "Body"}));
  UID second = AddParagraphStyle(Path({"G2", "Body"}));
  ASSERT_TRUE(first.IsValid());
  ASSERT_TRUE(second.IsValid());
  EXPECT_NE(first, second);
  // A plain name is searched through the groups in order, so G1's Body wins over G2's. Case is
  // ignored here, unlike in language names.
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(U("Body"))), first);
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(U("body"))), first);
  // The answer is about ambiguity, not existence. "Body" is false because two groups have one, the
  // full path is true, and so is "Nowhere", which no style has. An empty name is false.
  EXPECT_FALSE(fDoc->CanFindParagraphStyleByName(P(U("Body"))));
  EXPECT_TRUE(fDoc->CanFindParagraphStyleByName(P(Path({"G2", "Body"}))));
  EXPECT_TRUE(fDoc->CanFindParagraphStyleByName(P(U("Nowhere"))));
  EXPECT_FALSE(fDoc->CanFindParagraphStyleByName(P(U(""))));
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(Path({"G2", "Body"}))), second);
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(U("G2"))), kInvalidUID);  // plain name of a group
  // Path adds no trailing separator, so one is appended here. The last part is then empty and
  // names no style, even though the group exists.
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(Path({"G2"}) + char16_t(kStylePathSeparator))), kInvalidUID);
  EXPECT_EQ(fDoc->FindCharacterStyleByName(P(U("Body"))), kInvalidUID);

  // Root style, default style, then the groups' styles in order.
  EXPECT_EQ(fDoc->GetParagraphStyleCount(), 4);
  EXPECT_EQ(fDoc->GetNthParagraphStyleID(0), fDoc->GetNoneParagraphStyleID());
  EXPECT_EQ(fDoc->GetNthParagraphStyleID(2), first);
  EXPECT_EQ(fDoc->GetNthParagraphStyleID(3), second);
  UniChar buf[64];
  fDoc->GetFullPathFromStyleID(buf, 64, second);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), Path({"G2", "Body"}));
  // The capacity includes the terminating zero: 4 units hold "G2", the separator and the zero, and
  // the rest of the path is cut off.
  fDoc->GetFullPathFromStyleID(buf, 4, second);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buf)), u"G2\uE00B");
  fDoc->GetNameFromStyleID(buf, 64, UID(999));
  // A UID that is no style still writes the buffer. It is left empty, not with the path from the
  // call before.
  EXPECT_EQ(buf[0], 0);

  OzParagraphAttributeMgr para(fDoc);
  EXPECT_EQ(para.GetNormalStyleID(), fDoc->FindParagraphStyleByName(P(U("NormalParagraphStyle"))));
  EXPECT_EQ(para.GetCharacterStyleID(), fDoc->GetNoneCharacterStyleID());
}

TEST_F(Attrs, StylesAreCreatedWithTheirGroupsInOneUndoStep) {
  // The style and its two groups are made together, and the count may rise by one only; otherwise
  // a single undo would leave empty groups behind.
  int32 steps = OzUndoStepCount();
  UID inner = AddParagraphStyle(Path({"Outer", "Inner", "Head"}));
  ASSERT_TRUE(inner.IsValid());
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  auto node = Get<IStyleGroupHierarchy>(fDB, inner);
  auto group = Get<IStyleGroupHierarchy>(fDB, node->GetParentUID());
  auto outer = Get<IStyleGroupHierarchy>(fDB, group->GetParentUID());
  EXPECT_EQ(group->GetName().GetUTF8(), "Inner");
  EXPECT_EQ(outer->GetName().GetUTF8(), "Outer");
  EXPECT_EQ(Get<IStyleGroupHierarchy>(fDB, outer->GetParentUID())->GetNodeKind(), IStyleGroupHierarchy::kRootNode);

  // A name taken in its group: nothing is made, not even a new group on the way.
  OzCharacterStyleInfo taken(fDoc);
  taken.SetName(P(Path({"Spot", "Red"})));
  ASSERT_TRUE(OzAddCharacterStyle(fDoc, taken));
  int32 count = fDoc->GetCharacterStyleCount();
  // The style count cannot see groups, so the objects of the database are counted as well. A group
  // made on the way to a refused style would show only there.
  size_t objects = fDB->GetUIDs().size();
  EXPECT_FALSE(OzAddCharacterStyle(fDoc, taken));
  EXPECT_EQ(fDoc->GetCharacterStyleCount(), count);
  EXPECT_EQ(fDB->GetUIDs().size(), objects);
  OzCharacterStyleInfo other(fDoc);
  // "Spot" is already a group at the top, but a name has to be unique only within its own group,
  // so a style Spot inside New is allowed.
  other.SetName(P(Path({"New", "Spot"})));
  ASSERT_TRUE(OzAddCharacterStyle(fDoc, other));
  other.SetName(P(Path({"Red", "X"})));
  ASSERT_TRUE(other.SetBaseStyle(P(Path({"Spot", "Red"}))));
  EXPECT_FALSE(other.SetBaseStyle(P(U("Head"))));  // a paragraph style's name
  // New/Spot was added since the last count, so both numbers are taken afresh. Red/X is never
  // added and does not matter here.
  count = fDoc->GetCharacterStyleCount();
  objects = fDB->GetUIDs().size();
  OzCharacterStyleInfo clash(fDoc);
  clash.SetName(P(Path({"Spot", "Red", "Deeper"})));  // Red is a style, not a group
  EXPECT_FALSE(OzAddCharacterStyle(fDoc, clash));
  EXPECT_EQ(fDoc->GetCharacterStyleCount(), count);
  EXPECT_EQ(fDB->GetUIDs().size(), objects);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

  // Three steps are on the stack: Outer/Inner/Head, Spot/Red and New/Spot. Had a refused add left
  // a step of its own, Head would still be found after three undos. The redo must bring Head back
  // under the same UID.
  ASSERT_TRUE(OzUndo());
  ASSERT_TRUE(OzUndo());
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(U("Head"))), kInvalidUID);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(fDoc->FindParagraphStyleByName(P(U("Head"))), inner);
}

TEST_F(Attrs, DefinitionsAreReadFromStyles) {
  UID body = AddParagraphStyle(Path({"G", "Body"}), 11);
  OzParagraphStyleInfo def(body, fDoc);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(def.GetName())), Path({"G", "Body"}));
  EXPECT_EQ(def.GetBaseStyle(), fDoc->GetNoneParagraphStyleID());
  double size = 0;
  ASSERT_TRUE(def.ParagraphAttributes().GetTypeSize(&size));
  EXPECT_EQ(size, 11);
  // A failing Set does not keep the old contents: name, style UID and overrides are all emptied,
  // so the definition cannot pass for the style it held before.
  EXPECT_FALSE(def.Set(kInvalidUID));
  EXPECT_EQ(def.GetName()[0], 0);
  EXPECT_EQ(def.GetStyleID(), kInvalidUID);
  EXPECT_EQ(def.GetAgent().GrabOverrideList()->CountBosses(), 0);

  // Next style and character style by name, kept by the style made from the definition.
  OzCharacterStyleInfo em(fDoc);
  em.SetName(P(U("Em")));
  ASSERT_TRUE(em.apply_RealNumber(kTextAttrTintBoss, 40));
  ASSERT_TRUE(OzAddCharacterStyle(fDoc, em));
  OzParagraphStyleInfo head(fDoc);
  head.SetName(P(U("Head")));
  EXPECT_FALSE(head.SetNextStyle(P(U("Nowhere"))));
  EXPECT_FALSE(head.SetNextStyle(P(U("Em"))));  // a character style
  // The setters refuse an unknown name, a style of the wrong kind and an invalid UID alike, and
  // say so by returning false; the valid calls below then go through.
  EXPECT_FALSE(head.SetCharacterStyle(kInvalidUID));
  ASSERT_TRUE(head.SetNextStyle(P(Path({"G", "Body"}))));
  ASSERT_TRUE(head.SetCharacterStyle(P(U("Em"))));
  // SetCharacterStyle does more than note the UID: the tint 40 of Em is copied into the paragraph
  // definition's own overrides.
  EXPECT_TRUE(head.GetAgent().GrabOverrideList()->ContainsClass(kTextAttrTintBoss)) << "the character style's look";
  ASSERT_TRUE(head.ParagraphAttributes().SetParagraphLeading(0, false));
  ASSERT_TRUE(head.AddToDocument());
  UID made = fDoc->FindParagraphStyleByName(P(U("Head")));
  OzParagraphStyleInfo back(made, fDoc);
  EXPECT_EQ(back.GetNextStyle(), body);
  double leading = 0;
  ASSERT_TRUE(back.get_RealNumber(kOzLeadingAttr, &leading));
  EXPECT_EQ(leading, -1) << "an absolute 0 is automatic leading";
}

// ---- Fonts and face flags ----

TEST_F(Attrs, StyleNamesGiveFaceFlags) {
  // Bit 1 is bold and bit 2 italic, so 3 is both. flags is set for names made of the plain words,
  // in any case, while weights such as "Semibold" or "Black" end up in guess only. guess starts at
  // 99 to show that it is written even when the result is 0.
  struct Case {
    const char* name;
    uint32_t flags, guess;
  } cases[] = {{"Regular", 0, 0},      {"Bold", 1, 0},          {"Oblique", 2, 0},      {"Bold Italic", 3, 0},
               {"Demi Oblique", 0, 2}, {"Black Italic", 0, 3},  {"Semibold", 0, 1},     {"Condensed", 0, 0},
               {"bold", 1, 0},         {"Heavyweight Itl", 0, 3}, {"", 0, 0}};
  for (const Case& c : cases) {
    uint32_t guess = 99;
    EXPECT_EQ(OzDocument::TypeFaceFlagsFromFontStyleName(PMString(c.name), &guess), c.flags) << c.name;
    EXPECT_EQ(guess, c.guess) << c.name;
  }
  PMString out;
  EXPECT_TRUE(fDoc->AppendFontStyleNameForFontWithTypeFaceFlags(out, nullptr, 3));
  EXPECT_EQ(out.GetUTF8(), "Bold Italic");

  UID minion = fDoc->FontIDFromFamilyName((const unsigned char*)"\x0AMinion Pro", true);
  // The flags are added to the face the font already has: Italic with 1 gives "Bold Italic". Bold
  // with 1 gives "Bold Bold", which the family lacks, so the call returns false although the name
  // has been appended.
  struct Want {
    const char* style;
    uint32_t flags;
    const char* name;
    bool found;
  } wants[] = {{"Regular", 1, "Bold", true}, {"Regular", 3, "Bold Italic", true}, {"Italic", 1, "Bold Italic", true},
               {"Regular", 0, "Regular", true}, {"Bold", 1, "Bold Bold", false}};
  for (const Want& w : wants) {
    OzRef<OzFont> font(fDoc->QueryFont(minion, P(U(w.style))));
    ASSERT_TRUE(font);
    PMString name;
    EXPECT_EQ(fDoc->AppendFontStyleNameForFontWithTypeFaceFlags(name, font.get(), w.flags), w.found) << w.style;
    EXPECT_EQ(name.GetUTF8(), w.name) << w.style;
  }
  // Semibold hints at bold, but the family's bold of its regular is "Bold": no bold face.
  OzRef<OzFont> semi(fDoc->QueryFont(minion, P(U("Semibold"))));
  EXPECT_EQ(fDoc->TypeFaceFlagsFromFont(semi.get()), 0u);
  OzRef<OzFont> boldItalic(fDoc->QueryFont(minion, P(U("Bold Italic"))));
  OzRef<OzFont> base(fDoc->QueryBaseFont(boldItalic.get()));
  PMString baseName;
  base->AppendStyleName(baseName);
  EXPECT_EQ(baseName.GetUTF8(), "Regular");
}

TEST_F(Attrs, FontFamiliesAndLanguagesByTheirUIDs) {
  // A family joins the document's font list only when asked to.
  InterfacePtr<IFontMgr> fonts(QueryFontMgr());
  InterfacePtr<IPMFont> helv(fonts->QueryFont(PMString("Helvetica Regular")));
  OzRef<OzFont> font(new OzFont(helv));
  const unsigned char* kHelvetica = (const unsigned char*)"\x09Helvetica";
  // Must run before the adding call on the next line: the same font gives no UID while its family
  // is not in the document's list. Afterwards even a lookup that may not add finds it.
  UID none = fDoc->FontIDFromFont(font.get(), false);
  UID added = fDoc->FontIDFromFont(font.get(), true);
  font.reset();
  EXPECT_FALSE(none.IsValid());
  ASSERT_TRUE(added.IsValid());
  EXPECT_EQ(fDoc->FontIDFromFamilyName(kHelvetica, false), added);
  EXPECT_EQ(fDoc->FontIDFromFont(nullptr, true), kInvalidUID);

  // Names are appended to what the buffer holds, within its capacity.
  struct Case {
    uint32_t cap;
    std::u16string text;
  } cases[] = {{64, u"> Helvetica"}, {6, u"> Hel"}, {3, u"> "}};
  // The capacity counts the text already there and the terminating zero. With 6, "> " and the zero
  // leave room for three units, "Hel"; with 3 nothing fits, and the call still succeeds.
  for (const Case& c : cases) {
    UniChar buf[64] = {'>', ' ', 0};
    ASSERT_TRUE(fDoc->AppendFontFamilyName(buf, c.cap, added)) << c.cap;
    EXPECT_EQ(Units(buf), c.text) << c.cap;
  }
  UniChar buf[64] = {0};
  EXPECT_FALSE(fDoc->AppendFontFamilyName(buf, 64, UID(99999)));

  // A style the family lacks gives its default face; a UID that is no family, nothing.
  OzRef<OzFont> face(fDoc->QueryFont(added, P(U("Ultra Wide"))));
  ASSERT_TRUE(face);
  PMString style;
  face->AppendStyleName(style);
  EXPECT_EQ(style.GetUTF8(), "Regular");
  EXPECT_EQ(fDoc->QueryFont(UID(99999), P(U("Regular"))), nullptr);

  UID language = fDoc->DefaultLanguageID();
  ASSERT_TRUE(language.IsValid());
  UniChar name[64] = {'[', 0};
  ASSERT_TRUE(fDoc->AppendLanguageName(name, 64, language));
  EXPECT_GT(Units(name).size(), 1u);
  // Skips the '[' put in front and looks the appended name up again, which must lead back to the
  // same language. The temporary strings live until the end of this expression, so the pointer
  // into them is good for the call.
  EXPECT_EQ(fDoc->FindLanguageID(tstring(PMString(reinterpret_cast<const UniChar*>(Units(name).c_str() + 1),
                                                  int32_t(Units(name).size() - 1)))),
            language);
  EXPECT_FALSE(fDoc->AppendLanguageName(name, 64, UID(99999)));
}

TEST_F(Attrs, FaceFlagsBecomeTheFewestOverrides) {
  OzTextAttributeMgr m(fDoc);
  m.SetNormalParagraphStyle();
  OzCharacterAttributeMgr& c = m.CHalf();
  const OzParagraphAttributeMgr* para = &m.PHalf();
  EXPECT_EQ(c.GetFaceFlags(para), para->GetFaceFlags(nullptr));  // nothing of its own
  // Face 0 is bold, flag value 1. The first toggle writes a face name override, "Bold"; the second
  // removes that override instead of writing "Regular", because the paragraph's font already gives
  // the regular face.
  ASSERT_TRUE(c.ToggleFace(0, para));
  unsigned char face[256];
  ASSERT_TRUE(c.get_FaceName(kOzFaceNameAttr, face));
  EXPECT_EQ(std::string((char*)face + 1, face[0]), "Bold");
  EXPECT_TRUE(c.GetAgent().GrabOverrideList()->ContainsClass(kOzFaceNameAttr));
  EXPECT_EQ(c.GetFaceFlags(para), 1u);
  ASSERT_TRUE(c.ToggleFace(0, para));
  EXPECT_FALSE(c.GetAgent().GrabOverrideList()->ContainsClass(kOzFaceNameAttr));

  // Superscript wins over subscript in the writing order.
  ASSERT_TRUE(c.SetFace(6, para));
  // Faces 5 and 6 are the bits 0x20 and 0x40, and both flags stay set. There is only one position
  // attribute for the two, so one of them has to win when it is written.
  ASSERT_TRUE(c.SetFace(5, para));
  EXPECT_EQ(c.GetFaceFlags(para) & 0x60, 0x60u);
  OzTextPositionType pos = 0;
  ASSERT_TRUE(c.get_PositionMode(kOzPositionAttr, &pos));
  EXPECT_EQ(pos, 1);
  ASSERT_TRUE(c.ToggleFace(8, para));
  ASSERT_TRUE(c.ToggleFace(2, para));
  ASSERT_TRUE(c.ResetFaceFlags(para));
  for (ClassID cls : {kOzUnderlineAttr, kOzStrikethruAttr, kOzPositionAttr, kOzCapitalsAttr})
    EXPECT_FALSE(c.GetAgent().GrabOverrideList()->ContainsClass(cls)) << cls.Get();

  // A family change keeps bold where the family has it.
  ASSERT_TRUE(c.ToggleFace(0, para));
  InterfacePtr<IFontMgr> fonts(QueryFontMgr());
  InterfacePtr<IPMFont> helv(fonts->QueryFont(PMString("Helvetica Regular")));
  OzRef<OzFont> font(new OzFont(helv));
  // The change of family would drop the face, so the bold is looked up again in Helvetica, which
  // has one.
  EXPECT_TRUE(c.SetFont(font.get(), para));
  ASSERT_TRUE(c.get_FaceName(kOzFaceNameAttr, face));
  EXPECT_EQ(std::string((char*)face + 1, face[0]), "Bold");
  InterfacePtr<IPMFont> dingbats(fonts->QueryFont(PMString("Zapf Dingbats Regular")));
  font.reset(new OzFont(dingbats));
  // This family has no bold. The false result says that the face could not be kept, and the face
  // name falls back to Regular.
  EXPECT_FALSE(c.SetFont(font.get(), para));
  ASSERT_TRUE(c.get_FaceName(kOzFaceNameAttr, face));
  EXPECT_EQ(std::string((char*)face + 1, face[0]), "Regular");
}

// ---- Leading and language kept in the paragraph half ----

TEST_F(Attrs, KeptLeadingIsStoredAndReadBack) {
  // A relative leading is stored as 3920 plus the value, the value held to -1080..1080: 2 gives
  // 3922, 2000 gives 5000 and -2000 gives 2840. Absolute 2840 and 3000 lie in that same range, so
  // the number alone cannot tell the two kinds apart; a separate mark does. Absolute 0 is stored
  // as -1 and reads as 0.
  struct Case {
    double value;
    bool relative;
    double stored, read;
    bool readRelative;
  } cases[] = {{0, false, -1, 0, false},        {2, true, 3922, 2, true},     {2000, true, 5000, 1080, true},
               {-2000, true, 2840, -1080, true}, {3000, false, 3000, 3000, false}, {2840, false, 2840, 2840, false},
               {14, false, 14, 14, false}};
  for (const Case& c : cases) {
    OzParagraphAttributeMgr p(fDoc);
    ASSERT_TRUE(p.SetParagraphLeading(c.value, c.relative));
    double stored = 0, v = -1;
    // Starts as the opposite of the expected answer, so that a getter which never writes it fails.
    bool rel = !c.readRelative;
    ASSERT_TRUE(Stored(p, kOzLeadingAttr, &stored));
    EXPECT_EQ(stored, c.stored) << c.value;
    ASSERT_TRUE(p.GetParagraphLeading(&v, &rel));
    EXPECT_EQ(v, c.read) << c.value;
    EXPECT_EQ(rel, c.readRelative) << c.value;
    EXPECT_TRUE(p.IsParagraphLeadingHacked());
  }
  // A relative leading made absolute again loses its mark.
  OzParagraphAttributeMgr p(fDoc);
  p.SetParagraphLeading(5, true);
  // 3000 lies between 2840 and 5000, so a mark left over from the relative 5 would make it read as
  // relative.
  p.SetParagraphLeading(3000, false);
  bool rel = true;
  p.GetParagraphLeading(nullptr, &rel);
  EXPECT_FALSE(rel);
  p.ClearParagraphLeading();
  EXPECT_EQ(p.GetAgent().GrabOverrideList()->CountBosses(), 0);
}

TEST_F(Attrs, KeptLeadingGoesToWholeParagraphs) {
  // The paragraphs are 0..2, 3..7 and 8..10. The second has size 10 on 3..4 and 12 on 5..7, so a
  // relative 2 becomes 12 on the first run and 14 on the second.
  Story("ab\rcdef\rgh\r");
  Override(3, 2, kOzPointSizeAttr, 10);
  Override(5, 3, kOzPointSizeAttr, 12);
  // A range inside the second paragraph: the whole paragraph gets it, by point size.
  ASSERT_TRUE(OzParagraphAttributeMgr::ApplyParagraphLeadingTo(fModel, 4, 1, 2, true));
  EXPECT_EQ(LeadingAt(3), 12);
  EXPECT_EQ(LeadingAt(4), 12);
  EXPECT_EQ(LeadingAt(5), 14);
  EXPECT_EQ(LeadingAt(7), 14);
  EXPECT_EQ(LeadingAt(0), -1);  // the first paragraph has the default
  // A run that did not take its leading is no success, though the next run took its own.
  OzCmdFailOnceAfter(0);
  // The first command fails, so 3..4 keeps its 12 instead of getting 13, while 5..7 goes on to 12
  // + 3 = 15. One failed run is enough for the result to be false.
  EXPECT_FALSE(OzParagraphAttributeMgr::ApplyParagraphLeadingTo(fModel, 4, 1, 3, true));
  OzCmdResetFailure();
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(LeadingAt(3), 12);
  EXPECT_EQ(LeadingAt(5), 15);
  ASSERT_TRUE(OzParagraphAttributeMgr::ApplyParagraphLeadingTo(fModel, 0, 1, 0, false));
  EXPECT_EQ(LeadingAt(2), -1);

  // Taken back from the text only when one value covers the paragraph.
  OzParagraphAttributeMgr p(fDoc);
  // After the half-failed call above the second paragraph has 12 and 15, so there is no single
  // value to take and p stays as it was.
  EXPECT_FALSE(p.SetParagraphLeadingFrom(fModel, 4));
  ASSERT_TRUE(OzParagraphAttributeMgr::ApplyParagraphLeadingTo(fModel, 8, 1, 20, false));
  ASSERT_TRUE(p.SetParagraphLeadingFrom(fModel, 9));
  double v = 0;
  bool rel = true;
  ASSERT_TRUE(p.GetParagraphLeading(&v, &rel));
  EXPECT_EQ(v, 20);
  EXPECT_FALSE(rel);
  // The result tells whether p changed, not whether the text had a leading, so a false here is no
  // failure.
  EXPECT_FALSE(p.SetParagraphLeadingFrom(fModel, 9));  // the same value again

  // The vault applies and then returns them.
  p.SetParagraphLeading(1, true);
  UID french = fDoc->FindLanguageID((const unsigned char*)"\x06" "French");
  p.SetParagraphLanguageID(french);
  {
    // While the vault lives, p is without its kept leading and language, so its other attributes
    // can be used without them. ApplyTo writes the two to the text, and the end of this block
    // gives them back to p.
    OzParagraphAttributeMgr::HackedAttributeVault vault(p);
    EXPECT_FALSE(p.IsParagraphLeadingHacked());
    EXPECT_FALSE(p.IsParagraphLanguageIDHacked());
    ASSERT_TRUE(vault.ApplyTo(fModel, 0, 1));
  }
  EXPECT_TRUE(p.IsParagraphLeadingHacked());
  ASSERT_TRUE(p.GetParagraphLeading(&v, &rel));
  EXPECT_TRUE(rel);
  // Relative 1 on text of size 12 makes 13. The absolute value goes into the text only; p itself
  // still holds the relative one.
  EXPECT_EQ(LeadingAt(0), 13);
  OzParagraphAttributeMgr q(fDoc);
  // Reads at 1 although the vault was given only the unit at 0: the language went onto the whole
  // paragraph, as leading does.
  ASSERT_TRUE(q.SetParagraphLanguageIDFrom(fModel, 1));
  UID lang;
  ASSERT_TRUE(q.GetParagraphLanguageID(&lang));
  EXPECT_EQ(lang, french);
}

TEST_F(Attrs, RelativeLeadingOfADefinitionBecomesAbsoluteInTheStyle) {
  // The style gets size plus leading: 10 + 2 = 12. Without a size in the definition the base is 0,
  // and the style gets the bare 2.
  struct Case {
    const char* name;
    double size;
    double leading;
  } cases[] = {{"Ten", 10, 12}, {"Plain", 0, 2}};
  for (const Case& c : cases) {
    OzParagraphStyleInfo def(fDoc);
    def.SetName(P(U(c.name)));
    if (c.size) {
      ASSERT_TRUE(def.apply_RealNumber(kOzPointSizeAttr, c.size));
    }
    ASSERT_TRUE(def.ParagraphAttributes().SetParagraphLeading(2, true));
    ASSERT_TRUE(def.AddToDocument()) << c.name;
    double v = 0;
    bool rel = false;
    // Adding the style must not change the definition: it still says relative 2, while the style
    // read below has the sum and no relative mark.
    ASSERT_TRUE(def.ParagraphAttributes().GetParagraphLeading(&v, &rel));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(rel);
    OzParagraphStyleInfo made(fDoc->FindParagraphStyleByName(P(U(c.name))), fDoc);
    ASSERT_TRUE(made.get_RealNumber(kOzLeadingAttr, &v));
    EXPECT_EQ(v, c.leading) << c.name;
    EXPECT_FALSE(made.GetAgent().GrabOverrideList()->ContainsClass(kOzRelativeLeadingAttr));
  }
}

// ---- Strands ----

TEST_F(Attrs, RangesAreMadeToCarryExactlyAList) {
  Story("abcdefgh\r");
  Override(0, 2, kOzPointSizeAttr, 10);
  Override(4, 2, kTextAttrTintBoss, 50);
  auto strand = Strand(kCharAttrStrandBoss);
  ASSERT_EQ(strand->GetRunCount(), 4);  // [0,2) [2,4) [4,6) [6,9)
  AttributeBossList list;
  list.ApplyAttribute(Real(kOzPointSizeAttr, 10));
  struct Case {
    // The cases run in order on one story. A null list sends a clear for each of the three runs in
    // [0,6), whether or not a run has anything to clear. That leaves no overrides, so the empty
    // list, which clears only runs that have some, sends nothing.
    const char* what;
    int32 start, length;
    const AttributeBossList* list;
    int32 commands;
  };
  AttributeBossList empty;
  const Case cases[] = {
      {"already so", 0, 2, &list, 0},
      {"null list: a clear per run", 0, 6, nullptr, 3},
      {"empty list: runs with overrides", 0, 9, &empty, 0},
  };
  for (const Case& c : cases) {
    int32 before = OzCmdProcessedCount();
    EXPECT_TRUE(K2StoryAttributeMgr::ApplyAttributes(c.start, c.length, c.list, fModel, kCharAttrStrandBoss)) << c.what;
    EXPECT_EQ(OzCmdProcessedCount() - before, c.commands) << c.what;
  }
  Override(4, 2, kTextAttrTintBoss, 50);
  int32 before = OzCmdProcessedCount();
  // The range [2,8) touches several runs but only the tinted one has an override, hence one
  // command.
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttributes(2, 6, &empty, fModel, kCharAttrStrandBoss));
  EXPECT_EQ(OzCmdProcessedCount() - before, 1);
  before = OzCmdProcessedCount();
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyAttributes(0, 9, &list, fModel, kCharAttrStrandBoss));
  EXPECT_EQ(OzCmdProcessedCount() - before, 1);  // one apply, nothing to clear
  // Equal neighbours are joined, so one list over the whole story leaves one run.
  EXPECT_EQ(strand->GetRunCount(), 1);

  // A command that fails is reported, and the next one runs.
  OzCmdFailClass(kApplyTextAttrCmdBoss);
  AttributeBossList other;
  other.ApplyAttribute(Real(kOzPointSizeAttr, 20));
  EXPECT_FALSE(K2StoryAttributeMgr::ApplyAttributes(0, 3, &other, fModel, kCharAttrStrandBoss));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_FALSE(K2StoryAttributeMgr::ApplyAttributes(0, 99, &other, fModel, kCharAttrStrandBoss));
  OzCmdResetFailure();
  UID none = fDoc->GetNoneCharacterStyleID();
  OzCmdFailClass(kApplyTextStyleCmdBoss);
  EXPECT_FALSE(K2StoryAttributeMgr::ApplyStyle(0, 3, none, fModel, kCharAttrStrandBoss));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  EXPECT_FALSE(K2StoryAttributeMgr::ApplyStyle(0, 3, UID(99999), fModel, kCharAttrStrandBoss));

  // A first run with the style but shorter than the range: the whole range gets it.
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(0, 2, none, fModel, kCharAttrStrandBoss));
  // The range already has the style throughout, so the repeated call must succeed without sending
  // a command.
  before = OzCmdProcessedCount();
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(0, 2, none, fModel, kCharAttrStrandBoss));
  EXPECT_EQ(OzCmdProcessedCount(), before);
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(0, 5, none, fModel, kCharAttrStrandBoss));
  int32 count = 0;
  EXPECT_EQ(strand->GetStyleUID(0, &count), none);
  EXPECT_EQ(count, 5);
}

TEST_F(Attrs, RunsOfOneAttributeAreFoundAndWidened) {
  Story("abcdefghij\r");
  Override(2, 2, kOzPointSizeAttr, 10);
  Override(4, 3, kOzPointSizeAttr, 10);
  Override(5, 1, kTextAttrTintBoss, 20);  // splits the run, same size
  auto strand = Strand(kCharAttrStrandBoss);
  int32 s = 0, l = 0;
  InterfacePtr<IPMUnknown> a(K2StoryAttributeMgr::QueryAttributeRunAt(strand, kOzPointSizeAttr,
                                                                     ITextAttrRealNumber::kDefaultIID, 5, &s, &l));
  ASSERT_TRUE(a);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(l, 1);
  // start and length go in as the run at 5 and are widened in both directions while the value
  // stays equal, even where another attribute splits the run. low and high bound the result, high
  // exclusive: 3..10 cuts the extent 2..6 down to 3..6, a length of 4.
  struct Case {
    int32 low, high, start, length;
  } cases[] = {{0, 10, 2, 5}, {3, 10, 3, 4}, {0, 6, 2, 4}, {5, 6, 5, 1}};
  for (const Case& c : cases) {
    int32 rs = 5, rl = 1;
    K2StoryAttributeMgr::FindAttributeRunExtent(strand, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, a, &rs,
                                                &rl, c.low, c.high);
    EXPECT_EQ(rs, c.start) << c.low << "-" << c.high;
    EXPECT_EQ(rl, c.length) << c.low << "-" << c.high;
  }
  // Searches down from 9, which is itself excluded, and returns the nearest run, joined across the
  // tint: 2 with length 5.
  InterfacePtr<IPMUnknown> back(K2StoryAttributeMgr::QueryAttributeRunBackwardsFrom(
      fModel, kCharAttrStrandBoss, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, 9, 0, &s, &l));
  ASSERT_TRUE(back);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(l, 5);
  // From 3 down to 3 is an empty range, so nothing is found although the unit at 3 has a size. In
  // the next call only the units before 2 are looked at, and they have none.
  EXPECT_FALSE(InterfacePtr<IPMUnknown>(K2StoryAttributeMgr::QueryAttributeRunBackwardsFrom(
      fModel, kCharAttrStrandBoss, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, 3, 3, &s, &l)));
  EXPECT_FALSE(InterfacePtr<IPMUnknown>(K2StoryAttributeMgr::QueryAttributeRunBackwardsFrom(
      fModel, kCharAttrStrandBoss, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, 2, 0, &s, &l)));
  InterfacePtr<IPMUnknown> in(K2StoryAttributeMgr::QueryAttributeRunIn(
      fModel, kCharAttrStrandBoss, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, 0, 10, &s, &l));
  ASSERT_TRUE(in);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(l, 5);

  // The font in force, until either of its attributes changes.
  InterfacePtr<IPMFont> font(K2StoryAttributeMgr::QueryFontAt(fModel, 0, &l));
  ASSERT_TRUE(font);
  PMString name;
  font->AppendFontName(name);
  EXPECT_EQ(name.GetUTF8(), "Times Roman");
  // The length covers all 10 letters and the closing return: changes of size or tint do not end a
  // stretch of one font.
  EXPECT_EQ(l, 11);
}

TEST_F(Attrs, PendingAttributesLoadFromTheTextAndApplyToRanges) {
  Story("one\rtwo\r");
  UID body = AddParagraphStyle(U("Body"), 9);
  // The agents hold the pending values that are set through story, and ApplyTo is what writes them
  // to the text. story keeps pointers to both, so they are declared first and outlive it.
  K2StrandAgent para(fModel, kParaAttrStrandBoss), chars(fModel, kCharAttrStrandBoss);
  K2StoryAttributeMgr story(fDoc, &para, &chars);
  ASSERT_TRUE(story.PHalf().SetStyleID(body));
  ASSERT_TRUE(story.PHalf().apply_Align(kOzAlignmentAttr, 1));
  ASSERT_TRUE(story.CHalf().SetStyleID(fDoc->GetNoneCharacterStyleID()));
  ASSERT_TRUE(story.CHalf().SetStrikethru(true));
  ASSERT_TRUE(para.ApplyTo(5, 1));  // widened to the paragraph
  ASSERT_TRUE(chars.ApplyTo(4, 2));
  int32 before = OzCmdProcessedCount();
  // Each agent compares with the text before sending anything. 4..7 is the whole second paragraph,
  // already covered when ApplyTo(5, 1) was widened.
  ASSERT_TRUE(para.ApplyTo(4, 4));
  ASSERT_TRUE(chars.ApplyTo(4, 2));
  EXPECT_EQ(OzCmdProcessedCount(), before);  // nothing new to say

  K2StrandAgent p2(fModel, kParaAttrStrandBoss), c2(fModel, kCharAttrStrandBoss);
  // 6 was outside the range given to the first ApplyTo, so finding the same style and alignment
  // here also shows the widening.
  p2.LoadFrom(6);
  c2.LoadFrom(5);
  EXPECT_TRUE(p2.IsEqual(fDoc, para));
  EXPECT_TRUE(c2.IsEqual(fDoc, chars));
  // The first paragraph was never touched and has no style, so the load must replace the one held
  // from before with an invalid UID.
  p2.LoadFrom(0);
  EXPECT_EQ(p2.GetStyleID(), kInvalidUID);
  OzCmdFailClass(kApplyTextAttrCmdBoss);
  EXPECT_FALSE(para.ApplyTo(0, 1));
  OzCmdResetFailure();
}

TEST_F(Attrs, StrandsSurviveSavingUndoAndRedo) {
  oztest::ScratchFolder dir;
  Story("first\rsecond\r");
  UID story = GetUID(fModel);
  // Writes each run as length:style/number of overrides, with "| " after each strand, so two
  // states can be compared as strings. The model is fetched from the database passed in, which
  // lets the same code read the reopened file. Each step goes to the end of the current run.
  auto runs = [&](IDataBase* db) {
    InterfacePtr<ITextModel> model(db, story);
    std::string out;
    for (ClassID cls : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
      InterfacePtr<IAttributeStrand> strand(static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
      for (int32 at = 0; at < model->TotalLength();) {
        int32 s = 0, l = 0, n = 0;
        strand->GetRun(at, &s, &l);
        const AttributeBossList* o = strand->GetLocalOverrides(at, &n);
        out += std::to_string(l) + ":" + std::to_string(strand->GetStyleUID(at, &n).Get()) + "/" +
               std::to_string(o->CountBosses()) + " ";
        at = s + l;
      }
      out += "| ";
    }
    return out;
  };
  std::string plain = runs(fDB);
  Override(1, 3, kOzPointSizeAttr, 30);
  std::string one = runs(fDB);
  UID normal = OzParagraphAttributeMgr(fDoc).GetNormalStyleID();
  ASSERT_TRUE(K2StoryAttributeMgr::ApplyStyle(6, 1, normal, fModel, kParaAttrStrandBoss));
  std::string two = runs(fDB);
  // 13 units: paragraphs of 6 and 7, and characters split 1, 3 and 9 by the size on 1..3. The
  // style was applied to one unit at 6 and took the whole paragraph.
  EXPECT_EQ(two, "6:0/0 7:" + std::to_string(normal.Get()) + "/0 | 1:0/0 3:0/1 9:0/0 | ");
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(runs(fDB), one);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(runs(fDB), plain);
  ASSERT_TRUE(OzRedo());
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(runs(fDB), two);

  std::string path = dir / "runs.idsub";
  ASSERT_EQ(DocumentSaveAs(fDB, path), kSuccess);
  ErrorCode err;
  // Declared after the scratch folder, so the database is closed before the folder goes away.
  std::unique_ptr<IDataBase> reopened(IDataBase::Open(path, &err));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(runs(reopened.get()), two);
}

// Long stories keep their runs in pieces: runs asked for in any order, changes across the
// pieces' boundaries, and undo and redo of them.
TEST_F(Attrs, RunsAreFoundWhateverOrderTheyAreAskedIn) {
  Story((std::string(600, 'x') + "\r").c_str());
  // Sizes 10 and 11 alternate so that neighbours are not joined: 200 runs of 3, and one more for
  // the closing return at 600.
  for (int32 i = 0; i < 200; i++) Override(3 * i, 3, kOzPointSizeAttr, 10 + i % 2);
  auto strand = Strand(kCharAttrStrandBoss);
  ASSERT_EQ(strand->GetRunCount(), 201);
  auto expectRun = [&](int32 at, int32 start, int32 length) {
    int32 s = -1, l = -1;
    ASSERT_TRUE(strand->GetRun(at, &s, &l)) << at;
    EXPECT_EQ(s, start) << at;
    EXPECT_EQ(l, length) << at;
  };
  std::vector<int32> order;
  for (int32 at = 600; at >= 0; at--) order.push_back(at);  // backwards
  for (int32 at = 0; at <= 600; at += 7) order.push_back(at);  // forwards
  for (int32 at = 0; at < 300; at++) order.push_back(at % 2 ? 599 - at : at);  // back and forth
  // at / 3 * 3 rounds down to the start of the run, so 599 gives 597. The return at 600 is a run
  // of one.
  for (int32 at : order) expectRun(at, at == 600 ? 600 : at / 3 * 3, at == 600 ? 1 : 3);

  // One size over the middle joins its runs across the pieces; undo splits them again.
  Override(150, 300, kOzPointSizeAttr, 12);
  // 0..149 keeps 50 runs, 150..449 becomes one, 450..599 keeps 50, and the return is the last:
  // 102.
  EXPECT_EQ(strand->GetRunCount(), 50 + 1 + 50 + 1);
  expectRun(300, 150, 300);
  expectRun(149, 147, 3);
  expectRun(450, 450, 3);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(strand->GetRunCount(), 201);
  for (int32 at : {0, 149, 150, 300, 449, 450, 600}) expectRun(at, at == 600 ? 600 : at / 3 * 3, at == 600 ? 1 : 3);
  ASSERT_TRUE(OzRedo());
  expectRun(300, 150, 300);
  // Text deleted across the joined run and its neighbours.
  fModel->Delete(140, 320);
  EXPECT_EQ(fModel->TotalLength(), 281);
  // The two remnants now touch but stay apart: 138 is in run 46, of size 10, and 459 in run 153,
  // of size 11. Had both been even or both odd, they would have been joined.
  expectRun(139, 138, 2);  // what is left of 138..141
  expectRun(141, 140, 2);  // and of 459..462
  expectRun(142, 142, 3);
}

// A read scope keeps each style's attributes, the fonts and the Normal styles it read until the
// last scope ends, or until a command is processed through the oz layer.
TEST_F(Attrs, AReadScopeKeepsWhatItReadUntilItEnds) {
  UID body = AddParagraphStyle(U("Body"), 9);
  // Writes the style's attributes directly, without a command, so an open read scope does not
  // learn of the change. The checks below depend on that.
  auto setSize = [&](double size) {
    InterfacePtr<IStyleInfo> info(fDB, body, IStyleInfo::kDefaultIID);
    AttributeBossList list = info->GetAttributes();
    list.ApplyAttribute(Real(kOzPointSizeAttr, size));
    info->SetAttributes(list);
  };
  auto size = [&] {
    OzParagraphAttributeMgr m(fDoc);
    m.K2AttributeSetMgr::SetStyleID(body);
    double v = 0;
    EXPECT_TRUE(m.get_RealNumber(kOzPointSizeAttr, &v));
    return v;
  };
  // A manager that lives across the changes reads what a new one reads.
  OzParagraphAttributeMgr held(fDoc);
  held.K2AttributeSetMgr::SetStyleID(body);
  auto heldSize = [&] {
    double v = 0;
    EXPECT_TRUE(held.get_RealNumber(kOzPointSizeAttr, &v));
    return v;
  };
  const UID normal = OzParagraphAttributeMgr(fDoc).GetNormalStyleID();
  {
    OzReadScope outer;
    EXPECT_EQ(size(), 9);
    EXPECT_EQ(heldSize(), 9);
    // Inside the scope the 9 already read stays in use, for new managers and for the held one
    // alike.
    setSize(10);
    {
      OzReadScope inner;
      EXPECT_EQ(size(), 9);  // kept
    }
    EXPECT_EQ(size(), 9);    // the inner scope's end keeps what the outer one read
    EXPECT_EQ(heldSize(), 9);
    EXPECT_EQ(OzParagraphAttributeMgr(fDoc).GetNormalStyleID(), normal);
    AddParagraphStyle(U("Other"));  // a command: read again
    EXPECT_EQ(size(), 10);
    EXPECT_EQ(heldSize(), 10);
    setSize(11);
    // The size was read again as 10 after the command, and that value is now the kept one: the
    // direct change to 11 shows only once the scope has ended.
    EXPECT_EQ(size(), 10);
  }
  EXPECT_EQ(size(), 11);
  EXPECT_EQ(heldSize(), 11);
  {
    OzReadScope again;  // a new scope reads again
    // Nothing has been read in this scope yet, so the first read comes after the change and gives
    // 12. A scope keeps what is read in it, not the state at its start.
    setSize(12);
    EXPECT_EQ(heldSize(), 12);
  }
  EXPECT_EQ(OzParagraphAttributeMgr(fDoc).GetNormalStyleID(), normal);
}

}  // namespace
