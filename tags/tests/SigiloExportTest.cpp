// The writer's deltas, style definitions and story runs, and the export drivers: tag text
// written from attribute sets and from stories, most of them made by an import first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "SigiloTestSupport.h"
#include "tags/SigiloForeignSlots.h"
#include "indesign/IFontMgr.h"
#include "indesign/K2Registry.h"
#include "indesign/Utils.h"
#include "mac/Appearance.h"
#include "mac/Files.h"
#include "tags/ISigiloFacade.h"
#include "indesign/PlugIn.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oz/OzApplication.h"
#include "oz/OzColorInfo.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzFont.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextRun.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "oztest/OzText.h"
#include "tags/SigiloExport.h"
#include "tags/SigiloImport.h"
#include "tags/SigiloPutter.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

using namespace sigilotest;

namespace {

const UniChar* W(const char16_t* s) { return reinterpret_cast<const UniChar*>(s); }

using Collector = oztest::PutterBlocks;

// Bytes a stream writes; from `failAt` bytes on every write fails.
class ByteSink : public OzStreamAgent {
 public:
  explicit ByteSink(OzTextEncoding e, size_t failAt = size_t(-1)) : OzStreamAgent(e), mFailAt(failAt) {}
  int32_t overflow(int32_t c) override {
    if (c == -1) return 0;
    if (bytes.size() >= mFailAt) return -1;
    bytes.push_back(char(c));
    return c & 0xFF;
  }
  std::string bytes;

 private:
  size_t mFailAt;
};

// What one call writes between a merge's brackets, without header.
std::u16string Deltas(uint32_t flags, const std::function<void(SigiloPutter&)>& write) {
  SigiloPutter p(-1);
  p.mFlags = flags | kSigiloPutNoStyleDefs;
  Collector c;
  p.BeginTagOutput(&c);
  p.starttagmerge();
  write(p);
  p.endtagmerge();
  p.FlushBuffer(-1);
  return c.All();
}

class SigiloDeltas : public DocumentTest {};

}  // namespace

TEST_F(SigiloDeltas, CharacterTagsOfWhatChanged) {
  using Set = std::function<void(OzCharacterAttributeMgr&)>;
  auto none = [](OzCharacterAttributeMgr&) {};
  struct Case {
    const char* name;
    Set cur;
    bool withPrev;
    Set prev;
    uint32_t flags;
    const char16_t* want;
  } cases[] = {
      {"bold and italic on", [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x3); }, true, none, 0, u"<BI>"},
      {"one tag per face", [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x3); }, true, none, kSigiloPutNoMerge, u"<B><I>"},
      {"first run without face", none, false, none, 0, u"<P>"},
      {"underline to word underline", [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x800); }, true,
       [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x4); }, 0, u"<W>"},
      {"superscript to subscript", [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x40); }, true,
       [](auto& c) { c.K2AttributeSetMgr::SetFaceFlags(0x20); }, 0, u"<->"},
      {"size removed", none, true, [](auto& c) { c.SetTypeSize(12); }, 0, u"<z$>"},
      {"size and shade", [](auto& c) { c.SetTypeSize(12.5), c.SetTextShade(0.5); }, true, none, 0, u"<s50z12.5>"},
      {"horizontal scale", [](auto& c) { c.SetTextScaling(kOzHorizontalScaling, 0.9); }, true, none, 0, u"<h90>"},
      {"vertical scale removed", none, true, [](auto& c) { c.apply_RealNumber(kOzVerticalScaleAttr, 1.2); }, 0,
       u"<y$>"},
      {"automatic kerning by method", [](auto& c) { c.SetTextKerning(W(u"Optical")); }, true, none, 0,
       u"<k\"Optical\">"},
      {"kerning value", [](auto& c) { c.SetTextKerning(-20); }, true, none, 0, u"<k-20>"},
      {"tracking and baseline shift", [](auto& c) { c.SetTextTracking(10), c.SetBaselineShift(-2.25); }, true, none, 0,
       u"<t10b-2.25>"},
      {"no break on, then removed", [](auto& c) { c.SetNoBreak(true); }, true, none, 0, u"<N1>"},
      {"no break removed", none, true, [](auto& c) { c.SetNoBreak(false); }, 0, u"<N$>"},
      {"equal runs", [](auto& c) { c.SetTypeSize(9); }, true, [](auto& c) { c.SetTypeSize(9); }, 0, u""},
      // Where no paragraph holds a font either: a reader kept the font before.
      {"font removed", none, true,
       [](auto& c) {
         InterfacePtr<IPMFont> f(OzApplication::QueryFontByName(reinterpret_cast<const unsigned char*>("\x09Helvetica")));
         OzRef<OzFont> font(new OzFont(f.get()));
         c.SetFont(font.get(), nullptr);
       },
       0, u"<f$>"},
  };
  for (const Case& c : cases) {
    OzCharacterAttributeMgr cur(mDoc), prev(mDoc);
    c.cur(cur);
    c.prev(prev);
    EXPECT_EQ(Deltas(c.flags, [&](SigiloPutter& p) { p.PutCDeltas(cur, c.withPrev ? &prev : nullptr, nullptr); }),
              c.want)
        << c.name;
  }
}

TEST_F(SigiloDeltas, WithoutAPreviousRunTheParagraphStandsIn) {
  OzParagraphAttributeMgr para(mDoc);
  ASSERT_TRUE(para.apply_RealNumber(kOzPointSizeAttr, 10));
  OzCharacterAttributeMgr cur(mDoc);
  EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutCDeltas(cur, nullptr, &para); }), u"<Pz10>");
  EXPECT_EQ(Deltas(kSigiloPutNoMerge, [&](SigiloPutter& p) { p.PutCDeltas(cur, nullptr, &para); }), u"<P><z10>");
}

TEST_F(SigiloDeltas, ParagraphTagsOfWhatChanged) {
  using Set = std::function<void(OzParagraphAttributeMgr&)>;
  struct Case {
    const char* name;
    Set cur;
    const char16_t* want;
  } cases[] = {
      {"alignment and keep with next", [](auto& p) { p.SetAlignment(2), p.SetKeepWithNext(0); }, u"<*R*kn0>"},
      {"right tab without leader",
       [](auto& p) {
         OzTabStopTable t;
         OzTabStop s;
         s.position = 100;
         s.SetAlignment(2);
         t.stops.push_back(s);
         p.SetTabStopTable(&t);
       },
       u"<*t(100,2,\"2  \")>"},
      {"tab on a character with a leader",
       [](auto& p) {
         OzTabStopTable t;
         OzTabStop s;
         s.position = 36;
         s.alignment = 3;
         s.alignChar = '"';
         s.SetLeader('.', 0);
         t.stops.push_back(s);
         p.SetTabStopTable(&t);
       },
       u"<*t(36,\"\\\"\",\"1..\")>"},
      {"drop cap", [](auto& p) { p.SetDropCapLines(3), p.SetDropCapCharacters(1); }, u"<*d(1,3)>"},
      {"drop cap off", [](auto& p) { p.SetDropCapLines(0); }, u"<*d0>"},
  };
  for (const Case& c : cases) {
    OzParagraphAttributeMgr cur(mDoc), prev(mDoc);
    c.cur(cur);
    EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutPDeltas(cur, &prev); }), c.want) << c.name;
  }
  // Unmerged, each its own tag; an emptied tab table against a table that had a stop.
  OzParagraphAttributeMgr cur(mDoc), prev(mDoc);
  cur.SetAlignment(0);
  cur.SetKeepWithNext(0);
  EXPECT_EQ(Deltas(kSigiloPutNoMerge, [&](SigiloPutter& p) { p.PutPDeltas(cur, &prev); }), u"<*L><*kn0>");
  OzTabStopTable none, one;
  one.stops.push_back(OzTabStop());
  OzParagraphAttributeMgr emptied(mDoc), before(mDoc);
  emptied.SetTabStopTable(&none);
  before.SetTabStopTable(&one);
  EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutPDeltas(emptied, &before); }), u"<*t(0,0,\"1  \")>");
  EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutPDeltas(emptied, nullptr); }), u"");
}

TEST_F(SigiloDeltas, ColoursStrokesAndLanguages) {
  OzColorInfo black, red, named;
  black.Set(kOzStdColorBlack);
  red.Set(kOzStdColorRed);
  named.Set(reinterpret_cast<const unsigned char*>("\x09" "Sea \"Blue"));
  OzStrokeTypeInfo dashed, custom;
  dashed.Set(OzStdStrokeType(3));
  custom.Set(reinterpret_cast<const unsigned char*>("\x04" "Wavy"));
  const UID uk = mDoc->FindLanguageID(reinterpret_cast<const unsigned char*>("\x0B" "English: UK"));
  const std::pair<std::function<void(SigiloPutter&)>, const char16_t*> cases[] = {
      {[&](SigiloPutter& p) { p.putcolor(black, true); }, u"K"},
      {[&](SigiloPutter& p) { p.putcolor(black, false); }, u"\"Black\""},
      {[&](SigiloPutter& p) { p.putcolor(red, true); }, u"\"Red\""},
      {[&](SigiloPutter& p) { p.putcolor(named, true); }, u"\"Sea \\\"Blue\""},
      {[&](SigiloPutter& p) { p.putstroke(dashed); }, u"\"Dash Dot\""},
      {[&](SigiloPutter& p) { p.putstroke(custom); }, u"\"Wavy\""},
      {[&](SigiloPutter& p) { p.putlanguage(uk, mDoc); }, u"\"International English\""},
      {[&](SigiloPutter& p) { p.putlanguage(UID(), mDoc); }, u"\"\""},
  };
  for (const auto& [write, want] : cases) EXPECT_EQ(Deltas(0, write), want);
}

TEST_F(SigiloDeltas, RulesAndParagraphFormats) {
  OzParagraphAttributeMgr cur(mDoc), prev(mDoc);
  OzStrokeTypeInfo solid;
  solid.Set(OzStdStrokeType(0));
  OzColorInfo black;
  black.Set(kOzStdColorBlack);
  cur.SetRuleAboveOn(true);
  cur.SetRuleAboveWeight(1);
  cur.SetRuleAboveStrokeType(&solid);
  cur.SetRuleAboveColor(&black);
  cur.SetRuleAboveTint(1);
  cur.SetRuleAboveMode(1);
  cur.SetRuleAboveLeftIndent(0);
  cur.SetRuleAboveRightIndent(0);
  cur.SetRuleAboveOffset(2);
  EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutPDeltas(cur, &prev); }), u"<*ra(1,\"Solid\",K,100,T0,0,2)>");

  OzParagraphAttributeMgr para(mDoc);
  para.SetLeftIndent(18);
  para.SetFirstLineIndent(-18);
  para.SetRightIndent(0);
  para.SetParagraphLeading(0, false);  // automatic
  para.SetSpaceBefore(0);
  para.SetSpaceAfter(6);
  para.SetGridAlignment(0);
  para.SetParagraphLanguageID(mDoc->FindLanguageID(reinterpret_cast<const unsigned char*>("\x0B" "English: UK")));
  OzParagraphAttributeMgr empty(mDoc);
  EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutPDeltas(para, &empty); }),
            u"<*p(18,-18,0,0,0,6,g,\"International English\")>");
}

namespace {

// The plug-in's settings and resources, and documents to import into and export from.
class SigiloExport : public SigiloSession {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SigiloSession::SetUp());
    fDocRef = NewDocument();
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fFrame = NewFrame(fDoc);
  }
  void TearDown() override {
    ReleaseDocuments();
    ErrorUtils::PMClearGlobalErrorCode();
    SigiloSession::TearDown();
  }
  static OzRef<OzDocument> NewDocument() { return oztest::NewLetterDocument("E"); }
  static UID NewFrame(OzDocument* doc) {
    IDataBase* db = doc->GetDataBase();
    return oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(36, 36, 576, 756), true);
  }
  // Tag text (Mac Roman bytes) into the frame's story.
  int16_t Import(OzDocument* doc, UID frame, const std::string& bytes, OzTextEncoding enc = kOzTextEncodingMacRoman) {
    OzRef<XStory> story(new XStory(OzPageItem(doc, frame)));
    Input in(bytes, enc);
    sigiloprefs p;
    sigilo_initprefs(&p);
    p.flags0 = kSigiloInterpret;
    return sigilo_gettext(story.get(), &in.stream, &p);
  }
  // The story of the frame as tag text: the result and the bytes.
  std::pair<int16_t, std::string> Export(OzDocument* doc, UID frame, uint8_t flags0 = 0,
                                         OzTextEncoding enc = kOzTextEncodingMacRoman, int32_t start = 0,
                                         int32_t end = 0) {
    OzStory story{OzPageItem(doc, frame)};
    return Export(&story, flags0, enc, start, end);
  }
  static std::pair<int16_t, std::string> Export(OzStory* story, uint8_t flags0 = 0,
                                                OzTextEncoding enc = kOzTextEncodingMacRoman, int32_t start = 0,
                                                int32_t end = 0) {
    ByteSink sink(enc);
    int16_t r;
    {
      OzTextStream out(&sink, enc, kOzStreamText);
      sigiloprefs p;
      sigilo_initprefs(&p);
      p.flags0 = flags0;
      r = sigilo_savetext(&out, story, start, end, &p);
    }
    return {r, sink.bytes};
  }
  std::string Exported(const std::string& tags, uint8_t flags0 = kSigiloNoHeader,
                       OzTextEncoding enc = kOzTextEncodingMacRoman) {
    EXPECT_EQ(Import(fDoc, fFrame, tags), 0) << tags;
    auto [r, bytes] = Export(fDoc, fFrame, flags0, enc);
    EXPECT_EQ(r, 0);
    return bytes;
  }
  OzDocument* Other() {
    fOthers.push_back(NewDocument());
    return fOthers.back().get();
  }
  // Tags read into a new frame of another document and written again: that frame, the
  // result and the bytes.
  std::tuple<UID, int16_t, std::string> ReadInOther(const std::string& tags, uint8_t flags0, OzDocument** into) {
    *into = Other();
    const UID frame = NewFrame(*into);
    EXPECT_EQ(Import(*into, frame, tags), 0) << tags;
    auto [r, bytes] = Export(*into, frame, flags0);
    return {frame, r, bytes};
  }
  void ReleaseDocuments() {
    fOthers.clear();
    fDocRef.reset();
    fDoc = nullptr;
  }

  OzDocument* fDoc = nullptr;
  UID fFrame;

 private:
  OzRef<OzDocument> fDocRef;
  std::vector<OzRef<OzDocument>> fOthers;
};

}  // namespace

TEST_F(SigiloExport, TextAndItsSpecialCharacters) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  const std::u16string text = u"a<b>c@d\\e\tf\ng\u00AD\u2011\u2014\u00A0\u200B\u2028";
  ASSERT_TRUE(story.PutText(0, W(text.c_str()), text.size()));
  auto [r, bytes] = Export(fDoc, fFrame, kSigiloNoHeader);
  EXPECT_EQ(r, 0);
  const std::string body = "a<\\<>b<\\>>c<\\@>d<\\\\>e\tf<\\n>g<\\h><\\!-><\\m><\\!s><\\d><\\#U2028>";
  EXPECT_NE(bytes.find(body), std::string::npos) << bytes;
}

TEST_F(SigiloExport, CharactersBeyondTheEncoding) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"x\U0001F600\u2028"), 4));
  struct Case {
    OzTextEncoding enc;
    std::string want;
  } cases[] = {
      {kOzTextEncodingWinLatin1, "x<\\#U1F600><\\#U2028>"},
      {kOzTextEncodingMacRoman, "x<\\#U1F600><\\#U2028>"},
      {kOzTextEncodingUTF8, "x\xF0\x9F\x98\x80\xE2\x80\xA8"},
      {kOzTextEncodingUTF16BE, std::string("\0x\xD8\x3D\xDE\x00\x20\x28", 8)},
      {kOzTextEncodingUTF16LE, std::string("x\0\x3D\xD8\x00\xDE\x28\x20", 8)},
  };
  for (const Case& c : cases) {
    auto [r, bytes] = Export(fDoc, fFrame, kSigiloNoHeader, c.enc);
    EXPECT_EQ(r, 0);
    EXPECT_NE(bytes.find(c.want), std::string::npos) << c.enc;
  }
}

// Written, read into another document and written again, the same tags: leading and language
// come from the text of each paragraph, a horizontal scale below 25 % is written &h, a vertical scale
// stays vertical (a relative one starts from 1, the vertical scale being no current value
// beside the horizontal 1), and the zero-width space the reader
// puts after <\\f>, <\\p> and <\\q> is not written again, or every round trip adds one.
TEST_F(SigiloExport, WhatIsWrittenReadsBackTheSame) {
  struct {
    std::string in, written;
  } cases[] = {
      {"a<y120>b<y(.+10)>c<y$>d<h80>e", "a<y120>b<y110>c<y$>d<h80>e"},
      // After <@> a reader keeps the look of the style it left: c is bold at 14 pt, and
      // writing its bold against the paragraph's characters toggled it off.
      {"@Body=[S\"\"]<z11>\r@Strong=<Bz14>\r@Body:a<@Strong>b<@>c<@Strong><z20>d<@>e\r",
       "@Body:a<@Strong>b<@$p><Bz14>c<@Strong><z20>d<@$p>e\r"},
      // A horizontal scale below 25 %, which h clamps: &h holds it.
      {"a<&h10>b<t5&h(.+5)>c<h$>d<h25>e", "a<&h10>b<t5&h15>c<h$>d<h25>e"},
      // Leading and language, which the host keeps on the characters: both were lost, and
      // paragraphs of equal formats but another leading were written as one.
      {"x\r<*p(0,0,0,14,0,0,g,\"French\")>a", "x\r<*p(0,0,0,14,0,0,g,\"French\")>a"},
      {"<*p(,,,14)>x\r<*p(,,,20)>a\r<*p(,,,20)>b\rc", "@:<*p(,,,14,,,,)>x\r"},
      {"<*p(,,,14)>x\r<*p(,,,20)>a\r<*p(,,,20)>b\rc", "x\r<*p(,,,20,,,,)>a\rb\rc"},
      {"a<\\f>b<\\p>c<\\q>d<\\f><\\d>e<\\d>", "a<\\f>b<\\p>c<\\q>d<\\f><\\d>e<\\d>"},
      // Style names beyond Mac Roman: they came out with '?' and named another style.
      {"@P\\#U0142yta \\#U2603:x", "@P\\#U000142yta \\#U002603:"},
      // A text box's first baseline: the kind a came back as c, the offset as 0.
      {"x<&tb(100,50,,,,,,,,,,,,12,a)>@:y<&te><&tb(100,50,,,,,,,,,,,,,c)>@:z<&te>", "0,0,12,a,t,0,)>@:"},
      {"<&tb(100,50,,,,,,,,,,,,,c)>@:z<&te>", "0,0,0,c,t,0,)>@:"},
      // A stroke's gap: at 100% it came back at 0, and none came back as Paper.
      {"x<&nb(20,10,,1,,,\"Canned Dashed 4x4\",Y)>y<&nb(20,10,,1,,,,N)>z", ",Y,100,0,)>y<&nb(20,10,b,1,(K,W),(100,0),\"Solid\",n,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    fFrame = NewFrame(fDoc);
    const std::string first = Exported(c.in);
    EXPECT_NE(first.find(c.written), std::string::npos) << first;
    OzDocument* other = Other();
    UID frame = NewFrame(other);
    ASSERT_EQ(Import(other, frame, first), 0);
    auto [r, again] = Export(other, frame, kSigiloNoHeader);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(again, first);
  }
}

// Text in no style and text in the none style are written alike, with no deltas of the none
// style's own values: those came back as overrides, and typed text's export, read back and
// written again, came out longer.
TEST_F(SigiloExport, TheNoneStylesOwnValuesAreNoDeltas) {
  OzStory typed{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(typed.PutText(0, W(u"abc"), 3));
  auto [r, first] = Export(fDoc, fFrame, kSigiloNoHeader);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(first, "@:abc");
  OzDocument* other = nullptr;
  auto [frame, again, bytes] = ReadInOther(first, kSigiloNoHeader, &other);
  EXPECT_EQ(again, 0);
  EXPECT_EQ(bytes, first);
  // Nothing of the none style's came in as an override.
  OzStory story{OzPageItem(other, frame)};
  const std::u16string host = oztest::WriteTaggedText(&story, 0);
  EXPECT_EQ(host.find(u"<pTextAlignment:"), std::u16string::npos);
  EXPECT_EQ(host.find(u"<cSize:"), std::u16string::npos);
}

// A paragraph without a leading or language of its own after one with them: a reader kept
// the ones before.
TEST_F(SigiloExport, LeadingAndLanguageEndWithTheirParagraphs) {
  const UID french = fDoc->FindLanguageID(reinterpret_cast<const unsigned char*>("\x06" "French"));
  ASSERT_TRUE(french.IsValid());
  const std::string n = std::to_string(french.Get());
  const std::u16string id(n.begin(), n.end());
  {
    std::unique_ptr<OzStory> story(oztest::StoryFromTaggedText(
        fDoc, u"<ASCII-MAC><cLeading:20><cLanguage:" + id + u">aaa\r<cLeading:><cLanguage:>bbb\rccc"));
    ASSERT_TRUE(story);
    auto [r, first] = Export(story.get(), kSigiloNoHeader);
    ASSERT_EQ(r, 0);
    EXPECT_NE(first.find("20,,,,\"French\")>aaa\r<*p(,,,0,,,,\"U.S. English\")>bbb\rccc"), std::string::npos) << first;
    OzDocument* other = nullptr;
    auto [frame, again, bytes] = ReadInOther(first, kSigiloNoHeader, &other);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(bytes, first);
  }
}

TEST_F(SigiloExport, BreaksPageNumbersAndTagsOnly) {
  const std::string in = "@$:one<\\c:\r>two<\\b:\r>page <\\3><\\2><\\4>\r";
  const std::string out = Exported(in);
  EXPECT_NE(out.find("one<\\c:\r>two<\\b:\r>page <\\3><\\2><\\4>"), std::string::npos) << out;

  OzStory story{OzPageItem(fDoc, fFrame)};
  SigiloPutter p(-1);
  p.mFlags = kSigiloPutNoStyleDefs | kSigiloPutTagsOnly;
  Collector c;
  EXPECT_EQ(p.PutStory(&story, 0, 0, &c), 0);
  // Tags and style markers stay; text, breaks and page numbers go.
  const std::u16string text = c.All();
  EXPECT_EQ(text.find(u"one"), std::u16string::npos) << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(u"<\\3>"), std::u16string::npos);
  EXPECT_EQ(text.rfind(u"@$:", 0), 0u);
}

TEST_F(SigiloExport, TheDriversCheckTheirArguments) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"abc"), 3));
  ByteSink sink(kOzTextEncodingMacRoman);
  OzTextStream out(&sink, kOzTextEncodingMacRoman, kOzStreamText);
  const int32_t length = story.GetLength();
  EXPECT_EQ(sigilo_savetext(nullptr, &story, 0, 0, nullptr), -50);
  EXPECT_EQ(sigilo_savetext(&out, nullptr, 0, 0, nullptr), -50);
  EXPECT_EQ(sigilo_savetext(&out, &story, 2, 1, nullptr), -50);
  EXPECT_EQ(sigilo_savetext(&out, &story, -1, 1, nullptr), -50);
  EXPECT_EQ(sigilo_savetext(&out, &story, 0, length + 1, nullptr), -50);
  EXPECT_EQ(sigilo_saveitems(&out, nullptr, nullptr), -50);
  EXPECT_EQ(sigilo_saveitems(nullptr, nullptr, nullptr), -50);
  EXPECT_TRUE(sink.bytes.empty());

  // start = end: the whole story.
  auto [r, whole] = Export(fDoc, fFrame, kSigiloNoHeader, kOzTextEncodingMacRoman, 1, 1);
  EXPECT_EQ(r, 0);
  EXPECT_NE(whole.find("abc"), std::string::npos) << whole;
  auto [r2, part] = Export(fDoc, fFrame, kSigiloNoHeader, kOzTextEncodingMacRoman, 1, 2);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(part.find("a"), std::string::npos) << part;
  EXPECT_NE(part.find("b"), std::string::npos) << part;

  // A stream that fails: 2, and what was written before stays.
  ByteSink full(kOzTextEncodingMacRoman, 5);
  {
    OzTextStream failing(&full, kOzTextEncodingMacRoman, kOzStreamText);
    EXPECT_EQ(sigilo_savetext(&failing, &story, 0, 0, nullptr), 2);
  }
  EXPECT_EQ(full.bytes, "<v2.0");
}

TEST(SigiloExportOptions, FromTheSettings) {
  const std::pair<uint8_t, uint32_t> cases[] = {{0, 0},
                                                {kSigiloNoHeader, kSigiloPutNoStyleDefs},
                                                {kSigiloNoMerge, kSigiloPutNoMerge},
                                                {kSigiloNoDefaults, kSigiloPutOmitDefaults},
                                                {0xFF, kSigiloPutNoStyleDefs | kSigiloPutNoMerge | kSigiloPutOmitDefaults}};
  for (auto [flags0, options] : cases) EXPECT_EQ(sigilo_putteroptions(flags0), options) << int(flags0);
}

TEST_F(SigiloExport, StyleDefinitionsAndApplications) {
  const std::string in =
      "<v2.00><e0>\r@Base=<B>\r@Emphasis=[S\"\",\"\",\"\",\"Base\"]<I>\r@Note=<z8>\r@Body=[S\"\",\"Body\"]<z10>\r"
      "@Head=[S\"\",\"Body\"]<z18>\r@Side=[S\"Body\",\"\",\"Note\"]\r"
      "@Head:Title\r@Body:one <@Emphasis>two<@$> three\r@Side:aside <@>plain <@$p>again\r";
  const std::string out = Exported(in, 0);
  for (const char* want : {"@Emphasis=[S\"\",\"\",\"\",\"Base\"]<I>\r", "@Head=[S\"\",\"Body\"]",
                           "@Side=[S\"Body\",\"\",\"Note\"]", "@Head:Title", "<@Emphasis>two"})
    EXPECT_NE(out.find(want), std::string::npos) << want << " in\n" << out;
  // Definitions come before their use, based-on styles first.
  EXPECT_LT(out.find("@Base="), out.find("@Emphasis="));
  EXPECT_LT(out.find("@Body="), out.find("@Head="));

  // Runs in a style, in Normal, in the none style and in the paragraph's own (which the host
  // gives paragraph styles other than Normal as none): the none style, where it is the
  // paragraph's own, is named so, as <@> would give the run the look of the style before as
  // overrides, which hid what later styles set.
  OzParagraphAttributeMgr side(fDoc);
  ASSERT_TRUE(side.SetStyle(W(u"Side")));
  const std::pair<const char16_t*, const char16_t*> runs[] = {
      {u"Note", u"<@Note>"}, {u"Normal", u"<@$>"}, {nullptr, u"<@$p>"}, {u"", u"<@$p>"}};
  for (auto [style, want] : runs) {
    OzCharacterAttributeMgr chars(fDoc);
    if (!style) ASSERT_TRUE(chars.SetNoneStyle());
    else if (style[0]) ASSERT_TRUE(chars.SetStyle(W(style)));
    else chars.K2AttributeSetMgr::SetStyleID(kInvalidUID);
    EXPECT_EQ(Deltas(0, [&](SigiloPutter& p) { p.PutCStyleApply(side, chars); }), want) << std::u16string(want).size();
  }
}

// A character style that leaves the face alone is defined without one: <P> gave it a plain
// face, and text of a bold paragraph in it lost its bold on reading back.
TEST_F(SigiloExport, ACharacterStyleThatLeavesTheFaceAloneIsDefinedWithoutOne) {
  const std::string in = "<v2.00><e0>\r@Nothing=\r@Big=<z20>\r@Bold=[S\"\"]<B>\r@Bold:a<@Nothing>b<@Big>c\r";
  const std::string out = Exported(in, 0);
  EXPECT_NE(out.find("\r@Nothing=\r@Big=<z20>\r"), std::string::npos) << out;
  OzDocument* other = nullptr;
  auto [frame, r, again] = ReadInOther(out, 0, &other);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(again, out);
  OzCharacterStyleInfo nothing(other->FindCharacterStyleByName(W(u"Nothing")), other);
  EXPECT_EQ(nothing.GetFaceFlags(nullptr), 0u);
  const AttributeBossList* own = nothing.GetAgent().GrabOverrideList();
  EXPECT_FALSE(own && own->ContainsClass(kOzFaceNameAttr));
}

TEST_F(SigiloExport, ExportsReadBackInEveryEncoding) {
  const std::string in =
      "<v2.00><e0>\r@Body=[S\"\",\"Body\"]<z10*p(0,0,0,14,0,6)>\r@Title=[S\"\",\"Body\"]<*Cz18B*p(,,,,,12)>\r"
      "@Normal=<P>\r@Emph=[S\"\",\"\",\"\",\"Normal\"]<I>\r"
      "@Title:Spring collection\r@Body:Twelve new lines for the <@Emph>garden<@$> and the terrace, from "
      "<z12>19<z$> pieces.\r<*p(18,-18)>Caf\x8E chairs in teak <\\m> oiled, \"not\" varnished.\r"
      "<*t(144,2,\"1.\")>Bench\t240.00\r<*R>Prices <\\#U1F600> in euros\r";
  const std::string first = Exported(in, 0);
  EXPECT_NE(first.find("<*p(18,-18,,,,,,)>"), std::string::npos) << first;
  for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                             kOzTextEncodingUTF16BE, kOzTextEncodingUTF16LE}) {
    auto [r, bytes] = Export(fDoc, fFrame, 0, enc);
    ASSERT_EQ(r, 0);
    OzDocument* other = Other();
    UID frame = NewFrame(other);
    ASSERT_EQ(Import(other, frame, bytes, enc), 0) << enc;
    auto [r2, again] = Export(other, frame, 0);
    EXPECT_EQ(r2, 0);
    EXPECT_EQ(again, first) << enc;
    OzStory a{OzPageItem(fDoc, fFrame)}, b{OzPageItem(other, frame)};
    EXPECT_EQ(a.GetLength(), b.GetLength()) << enc;
  }
}

namespace {

// The items as tag text in an encoding, with the options flags0 (none: the defaults, every
// value written).
std::string ExportItems(OzDocument* doc, const std::vector<UID>& uids, OzTextEncoding enc,
                        std::optional<uint8_t> flags0 = std::nullopt) {
  UIDList list(doc->GetDataBase());
  for (UID u : uids) list.Append(u);
  K2PageItemListIterator items(doc, list);
  ByteSink sink(enc);
  int16_t r;
  {
    OzTextStream out(&sink, enc, kOzStreamText);
    sigiloprefs p;
    sigilo_initprefs(&p);
    if (flags0) p.flags0 = *flags0;
    r = sigilo_saveitems(&out, &items, &p);
  }
  EXPECT_EQ(r, 0);
  return sink.bytes;
}

// Page items of the first spread written with option 0x20, without header.
std::string ItemsOf(OzDocument* doc, const std::vector<UID>& uids) {
  return ExportItems(doc, uids, kOzTextEncodingMacRoman, kSigiloNoHeader | kSigiloNoDefaults);
}

// Bounds on the page as the new-frame command takes them (the page's centre at 0,0).
PMRect OnPage(double l, double t, double r, double b) { return PMRect(l - 306, t - 396, r - 306, b - 396); }

}  // namespace

TEST_F(SigiloExport, FramesAndGroups) {
  IDataBase* db = fDoc->GetDataBase();
  const UID layer = oztest::FirstSpreadLayer(db);
  const UID a = oztest::NewFrame(db, layer, OnPage(36, 72, 236, 172), true);
  {
    const std::string out = ItemsOf(fDoc, {a});
    EXPECT_EQ(out.rfind("<&tbu2(36,72,200,100,", 0), 0u) << out;
    EXPECT_NE(out.find("<&te>"), std::string::npos) << out;
  }
  const UID b = oztest::NewFrame(db, layer, OnPage(300, 100, 400, 200), false);
  const UID c = oztest::NewFrame(db, layer, OnPage(300, 300, 400, 400), false);
  const UID inner = fDoc->GroupItems(K2Vector<UID>{b, c});
  ASSERT_TRUE(inner.IsValid());
  {
    const std::string out = ItemsOf(fDoc, {inner});
    EXPECT_EQ(out.rfind("<&o(300,100)>", 0), 0u) << out;
    EXPECT_NE(out.find("<&g(2,1)>"), std::string::npos) << out;
  }
  const UID group = fDoc->GroupItems(K2Vector<UID>{a, inner});
  ASSERT_TRUE(group.IsValid());
  const std::string out = ItemsOf(fDoc, {group});
  EXPECT_EQ(out.rfind("<&o(36,72)>", 0), 0u) << out;
  const size_t innerTag = out.find("<&g(2,1)>"), outerTag = out.find("<&g(4,1)>");
  EXPECT_NE(innerTag, std::string::npos) << out;
  EXPECT_NE(outerTag, std::string::npos) << out;
  EXPECT_LT(innerTag, outerTag);
  // Free items relative to the origin: the first frame at (0,0).
  EXPECT_NE(out.find("<&tbu2(0,0,200,100,"), std::string::npos) << out;
}

namespace {

SIGILO_FOREIGN_CALL void SetLink(IPMUnknown* p, const tbx_keyfield& l) {
  reinterpret_cast<sigilo_foreign::CatalogLinkSlots*>(p)->Set(&l);
}


// A story whose inline items a test can place.
class InlineStory : public OzStory {
 public:
  using OzStory::OzStory;
  using OzStory::InternalInlineItem;
};

class SigiloExportLinks : public SigiloExport {
 protected:
  void SetUp() override {
    SigiloExport::SetUp();
    std::string error;
    ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_TABULON, &error)) << error;
    K2ObjectModel::CompleteLiveObjects();
  }
  void TearDown() override {
    ReleaseDocuments();
    OzResetSession();
    K2PlugInManager::UnloadAll();
    SigiloExport::TearDown();
  }
  // Tag text read into a new document: the free items it made there, and that document.
  std::pair<OzDocument*, std::vector<UID>> ReadIntoOther(const std::string& bytes, OzTextEncoding enc);
  // The link on [start, end) of the frame's story.
  void LinkText(UID frame, long start, long end, const tbx_keyfield& link) {
    OzStory story{OzPageItem(fDoc, frame)};
    IPMUnknown* attribute = CreateObject(kSigiloCatalogLinkTextAttr, kSigiloCatalogLinkDataIID);
    ASSERT_TRUE(attribute);
    SetLink(attribute, link);
    story.CHalf().Apply(attribute, kSigiloCatalogLinkTextAttr);
    ASSERT_TRUE(story.ApplyAttributesTo(start, end, true, false));
  }
};

}  // namespace

TEST_F(SigiloExportLinks, LinkedTextGetsItsTags) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"aaBBccDD"), 8));
  const tbx_keyfield s = MakeLink(u"S", 0x3, "K", 0, "F", "P");
  const tbx_keyfield t = MakeLink(u"T", 0x2 | 0x4, "K2", 1, "G", "");
  LinkText(fFrame, 2, 4, s);
  LinkText(fFrame, 4, 6, t);
  LinkText(fFrame, 6, 8, s);
  auto [r, out] = Export(fDoc, fFrame, kSigiloNoHeader);
  EXPECT_EQ(r, 0);
  EXPECT_NE(out.find("aa<&Cs>BB<&Ce(\"S\",pt,\"K\",l,\"F\",,,\"P\")><&Cs>cc<&Ce(\"T\",tu,\"K2\",g,\"G\",,,\"\")>"
                     "<&Cs>DD<&Ce(\"S\",pt,\"K\",l,\"F\",,,\"P\")>"),
            std::string::npos)
      << out;
  // Without defaults: the own key type and the empty price style are left out.
  auto [r2, lean] = Export(fDoc, fFrame, kSigiloNoHeader | kSigiloNoDefaults);
  EXPECT_EQ(r2, 0);
  EXPECT_NE(lean.find("<&Ce(\"S\",pt,\"K\",,\"F\",,,\"P\")>"), std::string::npos) << lean;
  EXPECT_NE(lean.find("<&Ce(\"T\",tu,\"K2\",g,\"G\",,,)>"), std::string::npos) << lean;
}

TEST_F(SigiloExportLinks, ALinkIsClosedBeforeAnAnchoredFrameAndOpenedAfterIt) {
  IDataBase* db = fDoc->GetDataBase();
  InlineStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"abcd"), 4));
  const UID anchored = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(0, 0, 50, 20), true);
  ASSERT_TRUE(story.InternalInlineItem(2, OzPageItem(fDoc, anchored)).IsValid());
  {
    OzStory inner{OzPageItem(fDoc, anchored)};
    ASSERT_TRUE(inner.PutText(0, W(u"in"), 2));
  }
  LinkText(fFrame, 0, 5, MakeLink(u"S", 0, "K", 0, "F", ""));
  XPageItem(fDoc, anchored).SetTag(MakeLink(u"S", 0, "K9", 0, "Pic", "", 1));
  auto [r, out] = Export(fDoc, fFrame, kSigiloNoHeader);
  EXPECT_EQ(r, 0);
  const size_t open = out.find("<&Cs>ab<&Ce("), box = out.find("<&tb("), end = out.find("<&te>"),
               item = out.find("<&Cb(0,\"S\",,\"K9\",l,\"Pic\",,,\"\")>"), again = out.find("<&Cs>cd<&Ce(");
  EXPECT_NE(open, std::string::npos) << out;
  EXPECT_NE(box, std::string::npos) << out;
  EXPECT_LT(open, box);
  EXPECT_EQ(item, end + 5) << out;
  EXPECT_EQ(again, item + std::strlen("<&Cb(0,\"S\",,\"K9\",l,\"Pic\",,,\"\")>")) << out;
}

TEST_F(SigiloExport, AnAnchoredPictureFrameIsExtendedOnlyWhenTurnedOrFlagged) {
  IDataBase* db = fDoc->GetDataBase();
  InlineStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"ab"), 2));
  const UID picture = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(0, 0, 40, 30), false);
  ASSERT_TRUE(story.InternalInlineItem(1, OzPageItem(fDoc, picture)).IsValid());
  auto [r, plain] = Export(fDoc, fFrame, kSigiloNoHeader | kSigiloNoDefaults);
  EXPECT_EQ(r, 0);
  EXPECT_NE(plain.find("a<&pb(40,30,"), std::string::npos) << plain;
  ASSERT_EQ(setitemxform(K2OzPageItemRef(fDoc, picture), 1, 1, 0, 15, ICommand::kRegularUndo), kSuccess);
  auto [r2, turned] = Export(fDoc, fFrame, kSigiloNoHeader | kSigiloNoDefaults);
  EXPECT_EQ(r2, 0);
  EXPECT_NE(turned.find("a<&pb2("), std::string::npos) << turned;
  EXPECT_NE(turned.find(",15,,"), std::string::npos) << turned;
}

TEST_F(SigiloExportLinks, ALinkedFrameGetsItsLinkAfterItsEnd) {
  IDataBase* db = fDoc->GetDataBase();
  const UID frame = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), OnPage(36, 72, 236, 172), true);
  const UID picture = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), OnPage(300, 72, 400, 172), false);
  XPageItem(fDoc, frame).SetTag(MakeLink(u"Cat", 0, "A1", 0, "Name", "", 0));
  XPageItem(fDoc, picture).SetTag(MakeLink(u"Cat", 0, "A1", 2, "Photo", "", 1));
  const std::string out = ItemsOf(fDoc, {frame, picture});
  // With defaults left out, a placement of 0 (what a reader takes when there is none) is
  // the only one left out: 1 stays.
  EXPECT_NE(out.find("<&te><&Cb(1,\"Cat\",,\"A1\",,\"Name\",,,)>"), std::string::npos) << out;
  EXPECT_NE(out.find("<&Cb(1,\"Cat\",,\"A1\",b,\"Photo\",,m,)>"), std::string::npos) << out;
}

TEST_F(SigiloExport, AnItemThatCannotBeDescribedIsLeftOutWhole) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"inside"), 6));
  // A frame taken as a table cell has no frame description to write.
  const OzPageItem cell(fDoc, fFrame, GridID(1));
  ASSERT_TRUE(cell.IsTextItem());
  SigiloPutter p(-1);
  p.mFlags = kSigiloPutNoStyleDefs;
  Collector c;
  EXPECT_EQ(p.PutItem(cell, &c), 3);
  const std::u16string text = c.All();
  EXPECT_EQ(text.find(u"inside"), std::u16string::npos);
  EXPECT_EQ(text.find(u"&te"), std::u16string::npos);
}

TEST_F(SigiloExport, WithoutMergingEveryParagraphGetsItsStyleAndEveryTagItsBrackets) {
  const std::string out = Exported("@Body=<z10>\r@Body:a<BI>b\r<*R>c\r", kSigiloNoHeader | kSigiloNoMerge);
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_NE(out.find("a<B><I>b"), std::string::npos) << out;
  EXPECT_EQ(count(out, "@Body:"), 2) << out;
  const std::string merged = Exported("", kSigiloNoHeader);
  EXPECT_NE(merged.find("a<BI>b"), std::string::npos) << merged;
  EXPECT_EQ(count(merged, "@Body:"), 1) << merged;
}

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Without merging, no re-basing before a style tag: the style's values it wrote came back as
// overrides, which a reader keeps under the next style (c came back at 14 pt).
TEST_F(SigiloExport, WithoutMergingARunAfterAStyleChangeGetsWhatItHolds) {
  const uint8_t flags = kSigiloNoHeader | kSigiloNoMerge;
  const std::string first = Exported("@Strong=<Bz14>\r@:a<@Strong><z20>b<@$p><z$>c\r", flags);
  EXPECT_NE(first.find("b<@$p><z$>c"), std::string::npos) << first;
  OzDocument* other = nullptr;
  auto [frame, r, again] = ReadInOther(first, flags, &other);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(again, first);
}

TEST_F(SigiloExport, TheFacadeExportsToFilesWholeOrNotAtAll) {
  Utils<ISigiloFacade2> facade;
  ASSERT_TRUE(facade);
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"abc"), 3));
  const UIDRef ref = story.GetTextModelUIDRef();
  oztest::ScratchFolder scratch("export");
  const std::string path = scratch / "out.sgl";
  // Flags 1: no header; then appended without a second byte-order mark.
  EXPECT_EQ(facade->ExportToFile(ref, RangeData(), 1, FileOf(path), ISigiloFacade::kUTF16BE), 0);
  EXPECT_EQ(facade->ExportToFile(ref, RangeData(0, 1), 1 | 8, FileOf(path), ISigiloFacade::kUTF16BE), 0);
  const std::string bytes = Read(path);
  EXPECT_EQ(bytes.substr(0, 2), "\xFE\xFF");
  EXPECT_EQ(bytes.find("\xFE\xFF", 2), std::string::npos);
  EXPECT_NE(bytes.find(std::string("\0a\0b\0c", 6)), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("\0a", 2));

  // A disk that fills up: the error, and no half-written file.
  const std::string full = scratch / "full.sgl";
  OzFileSetWriteLimit(4);
  const int32 r = facade->ExportToFile(ref, RangeData(), 0, FileOf(full), ISigiloFacade::kMacRoman);
  OzFileResetFaults();
  EXPECT_NE(r, 0);
  EXPECT_FALSE(std::filesystem::exists(full));
  // Nor does a disk that fills up while the file is written again.
  OzFileSetWriteLimit(4);
  const int32 again = facade->ExportToFile(ref, RangeData(), 0, FileOf(path), ISigiloFacade::kMacRoman);
  OzFileResetFaults();
  EXPECT_NE(again, 0);
  EXPECT_EQ(Read(path), bytes);
  // No story: the code of -50, and the earlier file stays as it was.
  EXPECT_NE(facade->ExportToFile(UIDRef(), RangeData(), 0, FileOf(path), ISigiloFacade::kMacRoman), 0);
  EXPECT_EQ(Read(path), bytes);
  // Written again, the file is replaced whole and keeps its type.
  EXPECT_EQ(facade->ExportToFile(ref, RangeData(), 1, FileOf(path), ISigiloFacade::kMacRoman), 0);
  EXPECT_EQ(Read(path).substr(Read(path).size() - 3), "abc");
  EXPECT_EQ(Read(path).find("\xFE\xFF"), std::string::npos);
  FSRef written;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &written, nullptr), noErr);
  FSCatalogInfo info{};
  ASSERT_EQ(FSGetCatalogInfo(&written, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(reinterpret_cast<const FileInfo*>(info.finderInfo)->fileType, kSigiloTextType);
  EXPECT_EQ(reinterpret_cast<const FileInfo*>(info.finderInfo)->fileCreator, OSType(0x58505233));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

// Bytes that are no characters of the text's encoding fail the import, from a file or a
// string, and are never reported as a disk error.
TEST_F(SigiloExport, TheFacadeSaysWhenAnImportHoldsNoCharacters) {
  Utils<ISigiloFacade2> facade;
  ASSERT_TRUE(facade);
  OzStory story{OzPageItem(fDoc, fFrame)};
  const UIDRef ref = story.GetTextModelUIDRef();
  const int32 want = OzAlert::OSErrToErrorCode(OzAlert::MapError(kSigiloImportFailedAlert), kSigiloPluginID.Get());
  ASSERT_NE(want, OzAlert::OSErrToErrorCode(ioErr, kSigiloPluginID.Get()));
  oztest::ScratchFolder scratch("import");
  const std::string path = scratch / "bad.sgl";
  const std::string bytes = "<e9>\rcaf\xC3\xA9 \xFF";
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(facade->ImportFromFile(ref, 0, 2, FileOf(path), ISigiloFacade::kDefault), want);
  EXPECT_EQ(facade->ImportFromString(ref, 0, 2, bytes.c_str(), uint32(bytes.size()), ISigiloFacade::kUTF8), want);
  EXPECT_NE(OzAlert::GetErrorString(want).GetUTF8().find("could not be imported"), std::string::npos);
}

TEST_F(SigiloExport, TheFacadeExportsToStrings) {
  Utils<ISigiloFacade2> facade;
  ASSERT_TRUE(facade);
  OzStory story{OzPageItem(fDoc, fFrame)};
  const std::u16string text = u"abc\U0001F600";
  ASSERT_TRUE(story.PutText(0, W(text.c_str()), int32_t(text.size())));
  const UIDRef ref = story.GetTextModelUIDRef();
  UIDList items(fDoc->GetDataBase());
  items.Append(fFrame);

  // Byte strings: a byte-order mark for the Unicode encodings, none when appending.
  struct Bytes {
    ISigiloFacade::TextEncoding encoding;
    std::string mark;
    std::string body;
  } cases[] = {
      {ISigiloFacade::kMacRoman, "", "abc<\\#U1F600>"},
      {ISigiloFacade::kWinLatin1, "", "abc<\\#U1F600>"},
      {ISigiloFacade::kUTF8, "\xEF\xBB\xBF", "abc\xF0\x9F\x98\x80"},
      {ISigiloFacade::kUTF16BE, "\xFE\xFF", std::string("\0a\0b\0c\xD8\x3D\xDE\x00", 10)},
      {ISigiloFacade::kUTF16LE, "\xFF\xFE", std::string("a\0b\0c\0\x3D\xD8\x00\xDE", 10)},
  };
  for (const Bytes& c : cases) {
    std::string out = "old";
    ASSERT_EQ(facade->ExportToString(ref, RangeData(), 1, out, c.encoding), 0) << c.encoding;
    EXPECT_EQ(out.substr(0, c.mark.size()), c.mark) << c.encoding;
    EXPECT_NE(out.find(c.body), std::string::npos) << c.encoding;
    EXPECT_EQ(out.find("old"), std::string::npos) << c.encoding;
    const size_t first = out.size();
    ASSERT_EQ(facade->ExportToString(ref, RangeData(0, 1), 1 | 8, out, c.encoding), 0) << c.encoding;
    EXPECT_GT(out.size(), first);
    if (!c.mark.empty()) {
      EXPECT_EQ(out.find(c.mark, first), std::string::npos) << c.encoding;
    }
    std::string fromItems;
    ASSERT_EQ(facade->ExportToString(items, 1, fromItems, c.encoding), 0);
    EXPECT_NE(fromItems.find(c.body), std::string::npos) << c.encoding;
  }

  // Wide strings: characters for the standard one, UTF-16 units for the host's.
  std::wstring wide = L"old";
  ASSERT_EQ(facade->ExportToString(ref, RangeData(), 1, wide), 0);
  EXPECT_NE(wide.find(L"abc\U0001F600"), std::wstring::npos);
  EXPECT_EQ(wide.find(L"old"), std::wstring::npos);
  EXPECT_NE(wide[0], L'\xFEFF');
  WideString units;
  ASSERT_EQ(facade->ExportToString(ref, RangeData(), 1, units), 0);
  const std::u16string got(reinterpret_cast<const char16_t*>(units.Units()), size_t(units.Length()));
  EXPECT_NE(got.find(text), std::u16string::npos);
  ASSERT_EQ(facade->ExportToString(ref, RangeData(0, 1), 1 | 8, units), 0);
  ASSERT_GT(size_t(units.Length()), got.size());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(units.Units()), got.size()), got);
  EXPECT_EQ(units.Units()[units.Length() - 1], u'a');
  std::wstring wideItems;
  ASSERT_EQ(facade->ExportToString(items, 1, wideItems), 0);
  EXPECT_NE(wideItems.find(L"<&tbu2("), std::wstring::npos);

  // A failed export leaves the target as it was, even one that had written part of it: the
  // second item is of no kind the writer knows.
  UIDList bad(fDoc->GetDataBase());
  bad.Append(fFrame);
  bad.Append(oztest::FirstSpreadLayer(fDoc->GetDataBase()));
  std::string kept = "kept";
  std::wstring keptWide = L"kept";
  WideString keptUnits(W(u"kept"), 4);
  EXPECT_NE(facade->ExportToString(bad, 1, kept, ISigiloFacade::kUTF8), 0);
  EXPECT_NE(facade->ExportToString(bad, 1, keptWide), 0);
  EXPECT_NE(facade->ExportToString(bad, 1, keptUnits), 0);
  EXPECT_NE(facade->ExportToString(UIDRef(), RangeData(), 1, kept, ISigiloFacade::kUTF8), 0);
  EXPECT_NE(facade->ExportToString(UIDList(fDoc->GetDataBase()), 1, keptWide), 0);
  EXPECT_EQ(kept, "kept");
  EXPECT_EQ(keptWide, L"kept");
  EXPECT_TRUE(keptUnits == WideString(W(u"kept"), 4));
}

namespace {

// A sink that notes the cursor shown at each byte.
class CursorSink : public ByteSink {
 public:
  using ByteSink::ByteSink;
  int32_t overflow(int32_t c) override {
    if (c != -1) shown.push_back(OzGetThemeCursor());
    return ByteSink::overflow(c);
  }
  std::vector<ThemeCursor> shown;
};

}  // namespace

TEST_F(SigiloExport, TheWatchShowsForTheWholeExportAndTheCursorComesBack) {
  OzStory story{OzPageItem(fDoc, fFrame)};
  ASSERT_TRUE(story.PutText(0, W(u"some text"), 9));
  UIDList list(fDoc->GetDataBase());
  list.Append(fFrame);
  sigiloprefs p;
  sigilo_initprefs(&p);
  SetThemeCursor(kThemeIBeamCursor);
  struct Case {
    const char* what;
    bool items;
    size_t failAt;
    int16_t result;
  } cases[] = {{"story", false, size_t(-1), 0}, {"items", true, size_t(-1), 0}, {"a full disk", false, 3, 2}};
  for (const Case& c : cases) {
    CursorSink sink(kOzTextEncodingMacRoman, c.failAt);
    int16_t r;
    {
      OzTextStream out(&sink, kOzTextEncodingMacRoman, kOzStreamText);
      K2PageItemListIterator items(fDoc, list);
      r = c.items ? sigilo_saveitems(&out, &items, &p) : sigilo_savetext(&out, &story, 0, 0, &p);
    }
    EXPECT_EQ(r, c.result) << c.what;
    ASSERT_FALSE(sink.shown.empty()) << c.what;
    for (ThemeCursor shown : sink.shown) EXPECT_EQ(shown, kThemeWatchCursor) << c.what;
    EXPECT_EQ(OzGetThemeCursor(), kThemeIBeamCursor) << c.what;
  }
  // Arguments refused before the watch shows.
  OzClearThemeCursorLog();
  EXPECT_EQ(sigilo_savetext(nullptr, &story, 0, 0, &p), -50);
  EXPECT_EQ(sigilo_saveitems(nullptr, nullptr, &p), -50);
  EXPECT_TRUE(OzThemeCursorLog().empty());
  SetThemeCursor(kThemeArrowCursor);
}

TEST_F(SigiloExport, NonprintingAndSuppressedPictureLettersAndTheirReadingBack) {
  struct Case {
    const char* what;
    int32_t kind;
    bool nonprinting, suppress;
    const char* tag;      // the box tag written
    const char* letters;  // its letters element, after width, height, rotation and skew
  } cases[] = {
      {"picture, both", OzPageItemInfo::kImageItem, true, true, "<&pbu2(", ",,,bp,"},
      {"picture, suppressed", OzPageItemInfo::kImageItem, false, true, "<&pbu2(", ",,,p,"},
      {"text frame: no picture to suppress", OzPageItemInfo::kTextItem, false, true, "<&tbu2(", ",,,,"},
      {"empty box, nonprinting", OzPageItemInfo::kPageItem, true, false, "<&nbu2(", ",,,b,"},
  };
  for (const Case& c : cases) {
    OzImageItemInfo picture;
    OzTextItemInfo text;
    OzPageItemInfo plain;
    OzPageItemInfo& info = c.kind == OzPageItemInfo::kImageItem ? picture
                           : c.kind == OzPageItemInfo::kTextItem ? static_cast<OzPageItemInfo&>(text)
                                                                 : plain;
    info.mBounds = OzRect{100, 100, 200, 150};
    info.mNonPrinting = c.nonprinting;
    info.mSuppressPrint = c.suppress;
    OzPageItem item = fDoc->CreatePageItem(info);
    ASSERT_TRUE(item.Exists()) << c.what;
    ASSERT_TRUE(fDoc->PutItem(item, 0, kInvalidUID, true).IsValid()) << c.what;
    OzPageItemInfo back;
    item.GetPageItemInfo(back);
    EXPECT_EQ(back.mNonPrinting, c.nonprinting) << c.what;
    EXPECT_EQ(back.mSuppressPrint, c.suppress && c.kind == OzPageItemInfo::kImageItem) << c.what;
    const std::string out = ItemsOf(fDoc, {item.GetUID()});
    EXPECT_EQ(out.rfind(c.tag, 0), 0u) << c.what << ": " << out;
    EXPECT_NE(out.find(std::string(",100,50") + c.letters), std::string::npos) << c.what << ": " << out;
  }
}

namespace {

std::string Utf8(const tstring& s) {
  std::string out;
  for (tstring::size_type i = 0; i < s.length(); ++i) {
    const UniChar u = s.data()[i];
    if (u < 0x80) out += char(u);
    else out += "\\u" + std::to_string(u);
  }
  return out;
}

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f", std::fabs(v) < 5e-4 ? 0.0 : v);
  return b;
}

std::string ColorOf(const OzColorInfo& c) {
  if (c.GetKind() == OzColorInfo::kStandard) return "std" + std::to_string(int(c.GetStdColor()));
  std::u16string name(reinterpret_cast<const char16_t*>(c.GetName()));
  return "\"" + std::string(name.begin(), name.end()) + "\"";
}

std::string LinkOf(const tbx_keyfield& l) {
  std::u16string set(reinterpret_cast<const char16_t*>(l.setname));
  return std::string(set.begin(), set.end()) + "/" + std::string(reinterpret_cast<const char*>(l.key + 1), l.key[0]) +
         "/" + std::string(reinterpret_cast<const char*>(l.field + 1), l.field[0]) + "/f" + std::to_string(l.flags) +
         "/k" + std::to_string(l.keytype) + "/m" + std::to_string(l.placement);
}

void ListItem(OzDocument* doc, const OzPageItem& item, int depth, std::string& o);

// A story's text, the links on its runs and the items anchored in it.
void ListStory(OzDocument* doc, const OzPageItem& frame, int depth, std::string& o) {
  OzStory story(frame);
  const long length = story.GetLength();
  std::vector<unsigned short> units(size_t(length) + 1);
  const unsigned long n = story.GetText(0, length, units.data(), units.size());
  const std::string pad(size_t(depth) * 2 + 2, ' ');
  o += pad + "text \"" + Utf8(tstring(units.data(), tstring::size_type(n))) + "\"\n";
  std::unique_ptr<OzCAttrRunIterator> runs(story.NewCAttrRunIterator(0, length));
  for (OzCAttrRun* run = runs ? runs->FirstObject() : nullptr; run; run = runs->NextObject()) {
    XStory::CatalogLinkState state;
    if (XStory::IsCatalogLinkOpenRun(run, state))
      o += pad + "link " + std::to_string(run->GetStart()) + "-" + std::to_string(run->GetEnd()) + " " +
           LinkOf(state.link) + "\n";
  }
  for (unsigned long i = 0; i < n; ++i)
    if (units[i] == 0xFFFC) {  // an anchored item
      o += pad + "at " + std::to_string(i) + ":\n";
      ListItem(doc, story.GetInlineItem(long(i)).GetAnchoredPageItem(), depth + 2, o);
    }
}

// What the host's records say of an item: kind, place, turn, flags, shape, colours, wrap,
// layer, label, picture, link, text.
void ListItem(OzDocument* doc, const OzPageItem& item, int depth, std::string& o) {
  const std::string pad(size_t(depth) * 2, ' ');
  if (item.IsGroupItem()) {
    o += pad + "group of " + std::to_string(item.GetGroupMemberCount()) + "\n";
    for (int32_t i = 0; i < item.GetGroupMemberCount(); ++i) ListItem(doc, item.GetNthGroupMember(i), depth + 1, o);
    return;
  }
  OzImageItemInfo picture;
  OzTextItemInfo text;
  OzPageItemInfo plain;
  OzPageItemInfo& info = item.IsTextItem() ? static_cast<OzPageItemInfo&>(text)
                         : item.IsImageItem() ? static_cast<OzPageItemInfo&>(picture)
                                              : plain;
  if (item.IsTextItem()) item.GetTextItemInfo(text);
  else if (item.IsImageItem()) item.GetImageItemInfo(picture);
  else item.GetPageItemInfo(plain);
  OzRect r = info.mBounds;
  if (!item.IsInline()) doc->SpreadToPage(&r, item.GetPageNumber());
  o += pad + (item.IsTextItem() ? "text frame" : item.IsImageItem() ? "picture frame" : "empty box");
  if (!item.IsInline()) o += " at " + Num(r.left) + "," + Num(r.top);
  o += " size " + Num(r.right - r.left) + "x" + Num(r.bottom - r.top) + " turn " + Num(info.mRotation) + " skew " +
       Num(info.mSkew) + " flags " + (info.mNonPrinting ? "b" : "") + (info.mSuppressPrint ? "p" : "") +
       (info.mLocked ? "l" : "") + (info.mFlipVertical ? "v" : "") + (info.mFlipHorizontal ? "h" : "") + " shape " +
       std::to_string(info.mShape) + " corner " + Num(info.mCornerSize) + " stroke " + Num(info.mStrokeWeight) + " " +
       ColorOf(info.mStrokeColor) + "@" + Num(info.mStrokeTint) + " fill " + ColorOf(info.mFillColor) + "@" +
       Num(info.mFillTint) + " gap " + ColorOf(info.mGapColor) + "@" + Num(info.mGapTint) + " wrap " +
       std::to_string(info.mTextWrap.mMode) + "/" + std::to_string(info.mTextWrap.mWrapSide) + "/" +
       Num(info.mTextWrap.mOffsets[1]) + "\n";
  if (item.IsInline())
    o += pad + "  anchored " + (info.mTopAlignedAnchor ? "top" : "baseline") + " offset " + Num(info.mAnchorOffset) +
         "\n";
  tstring s;
  if (!item.IsInline() && doc->AppendLayerName(s, item.LayerID())) o += pad + "  layer \"" + Utf8(s) + "\"\n";
  s.clear();
  if (item.AppendScriptingLabel(s) && !s.empty()) o += pad + "  label \"" + Utf8(s) + "\"\n";
  s.clear();
  if (item.GetContentsLinkPath(s) && !s.empty()) o += pad + "  picture \"" + Utf8(s) + "\"\n";
  tbx_keyfield link;
  if (XPageItem(item).GetTag(&link)) o += pad + "  item link " + LinkOf(link) + "\n";
  if (item.IsTextItem()) {
    // One column has no gutter to keep.
    o += pad + "  columns " + std::to_string(text.mColumns) +
         (text.mColumns > 1 ? " gutter " + Num(text.mGutter) : std::string()) + " insets " +
         Num(text.mInsets[0]) + "," + Num(text.mInsets[1]) + "," + Num(text.mInsets[2]) + "," + Num(text.mInsets[3]) +
         " justification " + std::to_string(text.mVerticalJustification) + "\n";
    ListStory(doc, item, depth, o);
  }
}

// The items on the pages of the document, not in groups or text, in the order made.
std::vector<UID> FreeItems(OzDocument* doc) {
  std::vector<UID> out;
  IDataBase* db = doc->GetDataBase();
  for (UID u : db->GetUIDs()) {
    const ClassID cls = db->GetClass(u);
    if (cls != kSplineItemBoss && cls != kGroupItemBoss) continue;
    OzPageItem item(doc, u);
    if (!item.IsInline() && !item.IsGrouped() && !item.IsMasterPageItem() && item.GetSpreadNumber() >= 0)
      out.push_back(u);
  }
  return out;
}

std::string ListItems(OzDocument* doc, const std::vector<UID>& items) {
  std::string o;
  for (UID u : items) ListItem(doc, OzPageItem(doc, u), 0, o);
  return o;
}

// A catalog page: free frames, a picture frame that prints without its picture, a
// nonprinting rule, a group, text and item links, an anchored frame with links of its own,
// anchored pictures turned, lowered and on the top of the line, an anchored empty box, a
// turned, locked, flipped two-column frame with insets, corner, stroke, colours and tints
// on the layer "Notes", and an oval.
const char kPage[] =
    "<v2.00><e0>@Price=<z11>@Price:"
    "<&tbu(36,60,300,30)>Workshop tools<&te>"
    "<&pbu2(36,120,120,80,,,p)>"
    "<&tbu(170,120,200,40)>Anvil, forged <&Cs>129.00<&Ce(\"Catalog.dd\",p,\"A100\",l,\"Price\")><&te>"
    "<&Cb(1,\"Catalog.dd\",,\"A100\",l,\"Name\")>"
    "<&g(1,2)>"
    "<&nbu2(36,210,334,2,,,b)>"
    "Drill <&Cs>24.90<&Ce(\"Catalog.dd\",p,\"D400\",l,\"Price\")> "
    "<&tb(100,30)>in <&Cs>box<&Ce(\"Catalog.dd\",t,\"D400\",l,\"Name\")><&te>"
    "<&pb2(40,30,15)><&pb(40,30,(b,5))><&pb(40,30,a)><&nb(20,10)> end\r"
    "<&tbu2(300,300,200,150,30,,lh,,(2,8,c),(K,\"Red\"),(50,20),,,,,2,12,(4,6,4,6),,,,,\"Note box\",\"Notes\")>Two "
    "columns<&te>"
    "<&nbu2(36,500,100,60,,,,,(1,o))>";

std::pair<OzDocument*, std::vector<UID>> SigiloExportLinks::ReadIntoOther(const std::string& bytes,
                                                                          OzTextEncoding enc) {
  OzDocument* other = Other();
  const UID frame = NewFrame(other);
  EXPECT_EQ(Import(other, frame, bytes, enc), 0) << enc;
  std::vector<UID> made = FreeItems(other);
  made.erase(std::remove(made.begin(), made.end(), frame), made.end());
  return {other, made};
}

}  // namespace

TEST_F(SigiloExportLinks, BoxesGroupsAndLinksComeBackAsTheyWere) {
  IDataBase* db = fDoc->GetDataBase();
  const UID main = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), OnPage(36, 36, 576, 756), true);
  ASSERT_EQ(Import(fDoc, main, kPage), 0);
  std::vector<UID> items = FreeItems(fDoc);
  items.erase(std::remove(items.begin(), items.end(), fFrame), items.end());
  const std::string listing = ListItems(fDoc, items);
  // What the page holds, as the tags gave it.
  for (const char* made : {"picture frame at 36.000,120.000 size 120.000x80.000", "flags p ", "flags b ",
                           "anchored top", "anchored baseline offset 5.000", "turn 15.000", "empty box size 20.000x10.000",
                           "layer \"Notes\"", "label \"Note box\"", "flags lv ", "turn -150.000",
                           "empty box at 36.000,210.000", "empty box at 36.000,500.000", "columns 2 gutter 12.000", "shape 5", "group of 2",
                           "item link Catalog.dd/A100/Name", "link 14-20 Catalog.dd/A100/Price"})
    EXPECT_NE(listing.find(made), std::string::npos) << made << "\n" << listing;
  const std::string first = ExportItems(fDoc, items, kOzTextEncodingMacRoman);
  for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                             kOzTextEncodingUTF16BE, kOzTextEncodingUTF16LE}) {
    auto [other, made] = ReadIntoOther(ExportItems(fDoc, items, enc), enc);
    EXPECT_EQ(ListItems(other, made), listing) << enc;
    EXPECT_EQ(ExportItems(other, made, kOzTextEncodingMacRoman), first) << enc;
  }
}

// A story threaded through two frames is written with the first of them only, so that
// reading the frames back gives the text once: each frame wrote it whole, and an import
// made two stories of it.
TEST_F(SigiloExportLinks, AThreadedStoryIsWrittenOnce) {
  IDataBase* db = fDoc->GetDataBase();
  const UID layer = oztest::FirstSpreadLayer(db);
  const UID a = oztest::NewFrame(db, layer, OnPage(36, 36, 200, 60), true);
  const UID b = oztest::NewFrame(db, layer, OnPage(36, 100, 200, 124), true);
  const std::u16string text = u"Alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi";
  ASSERT_EQ(oztest::LinkFrames(db, a, b), kSuccess);
  {
    OzStory story{OzPageItem(fDoc, a)};
    ASSERT_TRUE(story.PutText(0, W(text.c_str()), long(text.size())));
  }
  auto count = [&](const std::string& in) {
    size_t n = 0;
    for (size_t at = in.find("Alpha"); at != std::string::npos; at = in.find("Alpha", at + 1)) ++n;
    return n;
  };
  // In either order of the frames, the story goes with the first one written.
  for (const std::vector<UID>& order : {std::vector<UID>{a, b}, std::vector<UID>{b, a}}) {
    const std::string out = ExportItems(fDoc, order, kOzTextEncodingMacRoman);
    EXPECT_EQ(count(out), 1u) << out;
    EXPECT_EQ(out.find("<&te>"), out.find("omicron pi") + 10) << out;
    auto [other, made] = ReadIntoOther(out, kOzTextEncodingMacRoman);
    ASSERT_EQ(made.size(), 2u);
    const std::string back = ListItems(other, made);
    EXPECT_EQ(count(back), 1u) << back;
  }
}

// Labels, layer names and link names with characters an 8-bit encoding lacks are written as
// numeric characters, which the reader takes back, a hex letter after one included: they
// reached the file as '?'.
TEST_F(SigiloExportLinks, NamesBeyondTheEncodingComeBack) {
  const std::string tags =
      "<v2.00><e9>\r<&nbu2(36,72,50,50,,,,,,,,,,,,\"\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x98\x83" "A\",\"P\xC5\x82um\")>"
      "<&Cb(1,\"Zbi\xC3\xB3r \xC5\x81\",,\"A100\",l,\"Price\")>";
  IDataBase* db = fDoc->GetDataBase();
  const UID main = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), OnPage(36, 36, 576, 756), true);
  ASSERT_EQ(Import(fDoc, main, tags, kOzTextEncodingUTF8), 0);
  std::vector<UID> items = FreeItems(fDoc);
  items.erase(std::remove(items.begin(), items.end(), fFrame), items.end());
  items.erase(std::remove(items.begin(), items.end(), main), items.end());
  const std::string listing = ListItems(fDoc, items);
  for (const char* made : {"label \"\\u321\\u243d\\u378 \\u9731A\"", "layer \"P\\u322um\"",
                           "item link Zbi"})
    EXPECT_NE(listing.find(made), std::string::npos) << made << "\n" << listing;
  for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1}) {
    const std::string bytes = ExportItems(fDoc, items, enc);
    EXPECT_NE(bytes.find("d\\#U00017A \\#U002603A\""), std::string::npos) << enc << "\n" << bytes;
    EXPECT_EQ(bytes.find('?'), std::string::npos) << enc << "\n" << bytes;
    auto [other, made] = ReadIntoOther(bytes, enc);
    EXPECT_EQ(ListItems(other, made), listing) << enc;
    EXPECT_EQ(ExportItems(other, made, enc), bytes) << enc;
  }
}

// The contour number of a picture's wrap is written as the host keeps it, high byte first
// and signed: 3 came out as 768 and -1 as 65535, which the reader clamps to 255.
TEST_F(SigiloExport, AContourWrapKeepsItsNumber) {
  tstring path;
  ExampleImage("square-50.png").copy(path);
  const std::string file = OzUTF16ToUTF8(path.data(), int32_t(path.length()));
  for (const char* number : {"3", "200", "-1"}) {
    SCOPED_TRACE(number);
    OzDocument* doc = Other();
    const UID frame = NewFrame(doc);
    const std::string tags = std::string("<&pbu2(36,60,100,100,0,0,,(c,,") + number + "),,,,,,,,m,,,,,,,\"" + file +
                             "\")>";
    ASSERT_EQ(Import(doc, frame, tags), 0);
    std::vector<UID> items = FreeItems(doc);
    items.erase(std::remove(items.begin(), items.end(), frame), items.end());
    ASSERT_EQ(items.size(), 1u);
    const std::string out = ItemsOf(doc, items);
    EXPECT_NE(out.find(std::string(",(c,,") + number + ","), std::string::npos) << out;
  }
}

// What the host holds but the reader would refuse (a rule whose offset lies below minus
// half its weight: the whole rule, with an error in the text), lose (a tab stop aligning on
// or led by control characters, which a quoted string drops) or take for another style (a
// style named "$", which tags read as the Normal style, or a swatch named "K", read as
// Black) is not written: the export fails, naming the place and why, and nothing reaches
// the stream. Values at the limits are written and come back as they were.
TEST_F(SigiloExport, WhatTheReaderWouldRefuseOrReadOtherwiseIsNotWritten) {
  // The host's rule, made from tags the reader takes; the host's tagged text then moves it.
  ASSERT_EQ(Import(fDoc, fFrame, "<*ra(1,\"Solid\",K,100,0,0,-0.5)>ruled"), 0);
  OzStory ruled{OzPageItem(fDoc, fFrame)};
  std::u16string rule = oztest::WriteTaggedText(&ruled, 0);
  const std::u16string offset = u"<pRuleAboveOffset:-0.5>";
  const size_t at = rule.find(offset);
  ASSERT_NE(at, std::u16string::npos);
  std::u16string lowered = rule;
  lowered.replace(at, offset.size(), u"<pRuleAboveOffset:-5>");
  oztest::AddParagraphStyle(fDoc, u"$");
  OzColorInfo k;
  k.Set(0, 0, 0, 100, 100, 0);
  k.SetName(reinterpret_cast<const unsigned char*>("\x01" "k"));
  const UID kSwatch = OzDocumentColor(fDoc, k).GetColorID();
  OzColorInfo black;
  black.Set(kOzStdColorBlack);
  const UID blackSwatch = OzDocumentColor(fDoc, black).GetColorID();
  ASSERT_TRUE(kSwatch.IsValid() && blackSwatch.IsValid());
  auto coloured = [](UID swatch) {
    const std::string n = std::to_string(swatch.Get());
    return u"<ASCII-MAC>a<cColor:" + std::u16string(n.begin(), n.end()) + u">b";
  };
  for (const char16_t* name : {u"$", u"$P"}) {
    OzCharacterStyleInfo style(fDoc);
    style.SetName(reinterpret_cast<const UniChar*>(name));
    ASSERT_TRUE(OzAddCharacterStyle(fDoc, style));
  }
  struct {
    std::u16string tagged;
    std::string why;      // empty: written, with this in it
    std::string written;
  } cases[] = {
      {lowered, "the paragraph at character 0: a rule above with an offset of -5 pt and a weight of 1 pt", ""},
      {rule, "", "*ra(1,\"Solid\",K,100,0,0,-0.5)"},
      {u"<ASCII-MAC><pTabRuler:36;10,0,0,0009>a", "a tab stop at 10 pt led by a control character", ""},
      {u"<ASCII-MAC><pTabRuler:36;0,0,0,002E;10,0,0,0022>a", "", "*t(0,0,\"1..\",10,0,\"1\\\"\\\"\")"},
      // A swatch named as a standard colour's letter reads back as that colour.
      {coloured(kSwatch), "the text at character 1: the swatch \"k\", which tags read back as a standard colour", ""},
      {coloured(blackSwatch), "", "<cK>b"},
      // Style names that tags take for the Normal style or the paragraph style's own.
      {u"<ASCII-MAC><ParaStyle:$>a", "the paragraph at character 0: the paragraph style \"$\", which tags read back as the Normal", ""},
      {u"<ASCII-MAC>a<CharStyle:$>b", "the text at character 1: the character style \"$\", which tags read back as the Normal", ""},
      {u"<ASCII-MAC>a<CharStyle:$P>b", "the character style \"$P\", which tags read back as the paragraph style's", ""},
      // Each scale tag sets the other scale to 100 %: both came back as the horizontal one.
      {u"<ASCII-MAC>a<cHorizontalScale:0.8><cVerticalScale:1.2>b",
       "the text at character 1: a horizontal scale of 80 % beside a vertical scale of 120 %, where tags hold one", ""},
      {u"<ASCII-MAC>a<cHorizontalScale:1><cVerticalScale:1.2>b", "", "a<y120>b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(c.tagged.data()), int32_t(c.tagged.size())));
    std::unique_ptr<OzStory> story(oztest::StoryFromTaggedText(fDoc, c.tagged));
    ASSERT_TRUE(story);
    auto [r, written] = Export(story.get(), kSigiloNoHeader);
    if (!c.why.empty()) {
      EXPECT_EQ(r, OzAlert::MapError(kSigiloExportRefusedAlert));
      EXPECT_EQ(written, "");
      const std::string text = OzAlert::GetErrorString(OzAlert::OSErrToErrorCode(r, kSigiloPluginID.Get())).GetUTF8();
      EXPECT_NE(text.find("could not be exported: "), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << text;
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_NE(written.find(c.written), std::string::npos) << written;
    OzDocument* other = Other();
    const UID frame = NewFrame(other);
    ASSERT_EQ(Import(other, frame, written), 0);
    auto [again, bytes] = Export(other, frame, kSigiloNoHeader);
    EXPECT_EQ(again, 0);
    EXPECT_NE(bytes.find(c.written), std::string::npos) << bytes;
  }
}
