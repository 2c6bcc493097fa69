// The tag writer over documents: attribute deltas, style sheet and colour definitions,
// text boxes and their text, boxes, groups, catalog links and index entries.
#include <gtest/gtest.h>

#include "ScannerFixture.h"
#include "WriterFixture.h"

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "mac/MacMemory.h"
#include "xpress/XPBoxSpecs.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPText.h"
#include "xpress/XPTextFormats.h"
#include "xpress/XPXTensions.h"
#include "xtension/ozcvt.h"
#include "xtension/sigilo_out.h"
#include "xtension/tbxlib.h"

namespace {

constexpr Fixed kPt = 1 << 16;

const charrec* ptr(const charrec& c) { return &c; }

class WriterDoc : public ::testing::Test {
 protected:
  void SetUp() override { doc = OzXPNewDocument(); }
  void TearDown() override {
    OzXPCloseAllDocuments();
    OzXPResetXTensions();
  }
  boxid TextBox(const std::u16string& text) {
    fixedrect r{36 * kPt, 36 * kPt, 236 * kPt, 336 * kPt};
    boxid b = xtnewbox(doc, 1, kXPTextBoxTool, &r);
    if (!text.empty()) xtinserttext(b, 0, text);
    return b;
  }
  std::string Chars(const charrec& cur, const charrec* prev, UInt32 options = 0) {
    Writer w(options, kOzEncMacRoman, doc);
    sigilo_starttagmerge(&w.o);
    sigilo_outputchardeltas(&w.o, &cur, prev, prev != nullptr);
    sigilo_endtagmerge(&w.o);
    return w.Bytes();
  }
  std::string Para(const pararec& cur, const pararec* prev) {
    Writer w(0, kOzEncMacRoman, doc);
    sigilo_starttagmerge(&w.o);
    sigilo_outputparadeltas(&w.o, &cur, prev, prev != nullptr);
    sigilo_endtagmerge(&w.o);
    return w.Bytes();
  }
  XPDocRef doc = kXPNoDoc;
};

TEST_F(WriterDoc, CharacterDeltas) {
  const charrec base = xtdefaultcharrec();
  charrec cyan = base, black = base;
  cyan.color = 5;
  black.color = 1;
  charrec vertical = base;
  vertical.scale = OzXPFixed(1.2);
  vertical.flags |= 1;
  charrec faces = base;
  faces.style = 0x1 | 0x4;
  charrec word = base;
  word.style = 0x1000;  // word underline after underline: only W
  charrec shifted = base;
  shifted.baseshift = OzXPFixed(0.25);
  charrec bold7 = base, times = base, unknown = base;
  bold7.font = 7;
  times.font = 1;
  unknown.font = 99;
  // The style of a font comes from the family list, which the export has the host build for
  // the document first; without it the font alone is written.
  EXPECT_EQ(Chars(bold7, &base, kSigiloOutFontStyle), "<f\"Helvetica Bold\">");
  const SInt32 builds = OzXPFontFamilyBuilds();
  boxid box = TextBox(u"Bold\r");
  ASSERT_EQ(xtsetcharattrs(box, 0, 4, &bold7, 1), noErr);
  Writer w(kSigiloOutNoDefs | kSigiloOutFontStyle, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputbox(&w.o, box, 1, 0, 0), noErr);
  EXPECT_NE(w.Bytes().find("<f\"Helvetica Bold\"&f\"Bold\">Bold"), std::string::npos) << w.Bytes();
  EXPECT_EQ(OzXPFontFamilyBuilds(), builds + 1);
  const std::tuple<charrec, const charrec*, UInt32, std::string> cases[] = {
      {black, &cyan, 0, "<cK>"},
      {vertical, &base, 0, "<y120>"},
      {faces, &base, 0, "<BU>"},
      {faces, &base, kSigiloOutNoMerge, "<B><U>"},
      {word, &faces, 0, "<BW>"},
      {base, &base, 0, ""},
      {shifted, &base, 0, "<b3>"},
      {base, nullptr, 0, "<Ps100p0t0h100z12k0b0cKf\"Helvetica\"n0G0>"},
      {bold7, &base, 0, "<f\"Helvetica Bold\">"},
      {bold7, &base, kSigiloOutFontStyle, "<f\"Helvetica Bold\"&f\"Bold\">"},
      {bold7, &base, kSigiloOutAltFontNames, "<f\"Helvetica-Bold\">"},
      {bold7, &base, kSigiloOutFontStyle | kSigiloOutAltFontNames, "<f\"Helvetica-Bold\"&f\"Helvetica Bold\">"},
      {times, &base, kSigiloOutFontStyle | kSigiloOutAltFontNames, "<f\"Times-Roman\">"},  // a plain style
      {unknown, &base, 0, "<f\"Helvetica\">"},  // a font without a name: the default font's
  };
  for (const auto& [cur, prev, options, want] : cases) EXPECT_EQ(Chars(cur, prev, options), want);

  // A horizontal scale below the 25% of "h" is written in the form that reads it back.
  for (Fixed scale : {Fixed(0), OzXPFixed(0.1), OzXPFixed(0.25)}) {
    charrec narrow = base;
    narrow.scale = scale;
    Scanner s;
    s.Bytes(Chars(narrow, &base));
    s->document = doc;
    s->curchar = base;
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, 0);
    EXPECT_EQ(s->curchar.scale, scale) << Chars(narrow, &base);
    EXPECT_EQ(s->curchar.flags & 1, 0);
  }
}

TEST_F(WriterDoc, ParagraphAndTabDeltas) {
  const pararec base = xtdefaultpararec();
  pararec rule = base;
  rule.flags |= 0x20;
  rule.ruleflags = 0x02;  // offset in percent
  rule.above.weight = 2 * kPt;
  rule.above.color = 1;
  rule.above.shade = kPt;
  rule.above.percent2 = kPt;
  rule.above.offset = OzXPFixed(0.2);
  pararec keep = base;
  keep.flags |= 0x08;
  keep.keepfirst = 2;
  keep.keeplast = 3;
  EXPECT_EQ(Para(rule, &base), "<*ra(2,\"Solid\",K,100,100,0,0,20%)>");
  EXPECT_EQ(Para(keep, &base), "<*kt(2,3)>");
  EXPECT_EQ(Para(base, &base), "");
  // A rule turned off keeps its values, which are not written: off against off writes nothing.
  pararec ruleoff = rule;
  ruleoff.flags &= ~0x20;
  EXPECT_EQ(Para(ruleoff, &base), "");
  EXPECT_EQ(Para(ruleoff, &rule), "<*ra0>");
  // A definition writes every tag, rules that are off as "0".
  EXPECT_EQ(Para(base, nullptr), "<*L*h\"Standard\"*kn0*kt0*ra0*rb0*d0*p(0,0,0,0,0,0,g)>");

  auto tabs = [&](std::vector<tabrec> cur, std::vector<tabrec> prev, bool hasPrev) {
    Writer w(0, kOzEncMacRoman, doc);
    sigilo_starttagmerge(&w.o);
    sigilo_outputtabdeltas(&w.o, SInt32(cur.size()), cur.data(), SInt32(prev.size()), prev.data(), hasPrev);
    sigilo_endtagmerge(&w.o);
    return w.Bytes();
  };
  tabrec spaces{0, 0, ' ', ' ', 36 * kPt, {}};
  tabrec zeros{1, 0, 0, 0, 72 * kPt, {}};
  tabrec dots{3, 1, 0, '.', 100 * kPt, {}};
  tabrec onchar{3, '"', ' ', '.', 10 * kPt, {}};
  EXPECT_EQ(tabs({spaces, zeros, dots}, {}, false), "<*t(36,0,\"2  \",72,1,\"1  \",100,4,\"1..\")>");
  EXPECT_EQ(tabs({onchar}, {}, false), "<*t(10,\"\\\"\",\"2 .\")>");
  EXPECT_EQ(tabs({spaces}, {spaces}, true), "");
  EXPECT_EQ(tabs({}, {spaces}, true), "<*t(0,0,\"1  \")>");
  EXPECT_EQ(tabs({}, {}, false), "");

  // What is written reads back as the host held it: a paragraph's language, and a stop that
  // aligns on no character (type 3 without one).
  pararec french = base;
  french.language = 3;
  tabrec nochar{3, 0, ' ', ' ', 50 * kPt, {}};
  EXPECT_EQ(Para(french, &base), "<*p(0,0,0,0,0,0,g,\"French\")>");
  EXPECT_EQ(Para(base, &french), "<*p(0,0,0,0,0,0,g,\"U.S. English\")>");
  EXPECT_EQ(tabs({nochar}, {}, false), "<*t(50,3,\"2  \")>");
  for (const auto& [cur, prev] : {std::pair{french, base}, std::pair{base, french}}) {
    Scanner s;
    s.Bytes(Para(cur, &prev));
    s->document = doc;
    s->curpara = prev;
    sigilo_stepscanner(s.get());
    EXPECT_EQ(s->error, 0);
    EXPECT_EQ(s->curpara.language, cur.language);
  }
  Scanner s;
  s.Bytes(tabs({nochar, dots, onchar}, {}, false));
  s->document = doc;
  sigilo_stepscanner(s.get());
  ASSERT_EQ(s->error, 0);
  ASSERT_EQ(s->tabcount, 3);
  const tabrec* back = reinterpret_cast<const tabrec*>(*s->tabs);
  for (const tabrec& t : {nochar, dots, onchar}) {
    EXPECT_EQ(back->type, t.type);
    EXPECT_EQ(back->alignon, t.alignon);
    ++back;
  }
}

TEST_F(WriterDoc, DefinitionsOfColoursAndStyleSheets) {
  SInt16 note = OzXPAddCharStyle(doc, u"Note", xtdefaultcharrec());
  SInt16 body = OzXPAddParaStyle(doc, u"Body", xtdefaultpararec(), note, {});
  SInt16 sky = OzXPAddColor(doc, u"Sky");
  const UInt16 rgb[3] = {0, 32768, 65535}, cmyk[4] = {65535, 0, 0, 0};
  ASSERT_EQ(OzXPSetColorModels(doc, sky, rgb, cmyk), noErr);
  {
    Writer w(kSigiloOutNoDefs | kSigiloOutColors, kOzEncMacRoman, doc);
    sigilo_outputheader(&w.o);
    ASSERT_EQ(sigilo_preparemarks(&w.o), noErr);
    sigilo_markparastyle(&w.o, body);
    sigilo_outputdefinitions(&w.o);
    std::string out = w.Bytes();
    EXPECT_EQ(out.rfind("<v7.00><e0>\r@White=[C]<&c((1,1,1),(0,0,0,0))>\r", 0), 0u) << out;
    EXPECT_NE(out.find("@Sky=[C]<&c((0,0.5,1),(1,0,0,0))>\r"), std::string::npos) << out;
    EXPECT_EQ(out.find("Registration"), std::string::npos);
    EXPECT_EQ(out.find("Body"), std::string::npos);  // no style sheets under 0x80
  }
  Writer w(0, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_preparemarks(&w.o), noErr);
  sigilo_markparastyle(&w.o, body);
  sigilo_outputdefinitions(&w.o);
  std::string out = w.Bytes();
  // The paragraph sheet marks its character sheet; each is defined once, characters first.
  EXPECT_EQ(out.rfind("@Note=<P", 0), 0u) << out;
  EXPECT_NE(out.find("\r@Body=[S\"\",\"\",\"Note\"]<*L"), std::string::npos) << out;
  EXPECT_EQ(out.find("@Normal"), std::string::npos);
  // Based on another, with a next sheet.
  SInt16 head = OzXPAddParaStyle(doc, u"Head", xtdefaultpararec(), note, {});
  ASSERT_EQ(OzXPSetStyleLinks(doc, kXPParaStyleList, head, body, body), noErr);
  Writer v(kSigiloOutAllDefs, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_preparemarks(&v.o), noErr);
  sigilo_outputdefinitions(&v.o);
  out = v.Bytes();
  EXPECT_NE(out.find("\r@Head=[S\"Body\",\"Body\",\"Note\"]\r"), std::string::npos) << out;
}

TEST_F(WriterDoc, TextOfAStory) {
  boxid box = TextBox(u"Oak chair\rlamp a-b <x>\r");
  charrec bold = xtdefaultcharrec();
  bold.style = 1;
  xtsetcharattrs(box, 4, 9, &bold, kXPNormalStyle);
  charrec nb = xtdefaultcharrec();
  nb.style = 0x80;
  xtsetcharattrs(box, 16, 17, &nb, kXPNormalStyle);
  pararec centred = xtdefaultpararec();
  centred.align = 1;
  xtsetparaattrs(box, 10, 11, &centred, kXPNormalStyle, nullptr);
  const std::tuple<SInt32, SInt32, Boolean, UInt32, std::string> cases[] = {
      {0, -1, 1, kSigiloOutNoDefs, "@$:Oak <B>chair<B>\r<*C>lamp a<\\!->b <\\<>x<\\>>\r"},
      // From inside a paragraph: its marker and deltas still come first.
      {12, 16, 1, kSigiloOutNoDefs, "@$:<*C>mp a"},
      // Extraction compares the first paragraph and run with themselves.
      {12, 16, 1, kSigiloOutNoDefs | kSigiloOutSameParagraph | kSigiloOutSameRun, "mp a"},
  };
  for (const auto& [start, end, textOnly, options, want] : cases) {
    Writer w(options, kOzEncMacRoman, doc);
    EXPECT_EQ(sigilo_outputtextbox(&w.o, box, start, end, textOnly, 0), noErr);
    EXPECT_EQ(w.Bytes(), want);
  }
  {
    // Every paragraph names its style sheet without merging.
    Writer w(kSigiloOutNoDefs | kSigiloOutNoMerge, kOzEncMacRoman, doc);
    EXPECT_EQ(sigilo_outputtextbox(&w.o, box, 0, -1, 1, 0), noErr);
    EXPECT_EQ(w.Bytes(), "@$:Oak <B>chair<B>\r@$:<*C>lamp a<\\!->b <\\<>x<\\>>\r");
  }
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&w.o, box, 0, 4, 0, 0), noErr);
  std::string out = w.Bytes();
  EXPECT_EQ(out.rfind("<&tbu2(36,36,300,200,", 0), 0u) << out;
  EXPECT_EQ(out.substr(out.size() - 13), ">@$:Oak <&te>");
}

TEST_F(WriterDoc, HiddenTextAndLinks) {
  boxid box = TextBox(u"Price: EUR\r");
  tbx_keyfield link{};
  link.ddname[0] = 10;
  std::memcpy(link.ddname + 1, "Catalog.dd", 10);
  link.key[0] = 3;
  std::memcpy(link.key + 1, "C42", 3);
  link.field[0] = 5;
  std::memcpy(link.field + 1, "Price", 5);
  link.flags = kTbxLinkP | kTbxLinkT;
  UInt8 bytes[1024];
  SInt32 n = 0;
  ASSERT_TRUE(tbxlib_tag2string(bytes, &n, &link, sizeof bytes));
  // The link closes first so the opening marker stays where it is.
  ASSERT_EQ(xtinserthidden(box, 7, OzFourCC("AIP$"), std::string(reinterpret_cast<char*>(bytes), size_t(n))), noErr);
  ASSERT_EQ(xtinserthidden(box, 6, OzFourCC("AIPD"), ""), noErr);
  ASSERT_EQ(xtinserthidden(box, 0, OzFourCC("TEST"), "a,b"), noErr);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&w.o, box, 0, -1, 1, 0), noErr);
  EXPECT_EQ(w.Bytes(), "@$:<A(3,\"TEST\",a\\#044b)[239]>Price:<&Cs> <&Ce(\"Catalog.dd\",pt,\"C42\",l,\"Price\",,,\"\")>EUR\r");
}

// Index tags read into a story make their entries through the host's Index XTension, which
// marks them in the text; the writer asks it for each entry back and writes the same tags.
TEST_F(WriterDoc, IndexEntriesReadBack) {
  sigilo_xtsetup();
  ASSERT_EQ(sigilo_haveindexxt, 1);
  boxid box = TextBox(u"");
  const std::string tags =
      "<XI,\"Lamps\",\"\",\"l\",\"\",0,0,\"\">lamps, <XO>chair<XC,\"Chairs\",\"Oak\",\"\",\"c\",\"\",3,7,"
      "\"see Seats\">\r";
  Scanner s;
  s.Bytes(tags);
  s->document = doc;
  SInt16 charstyle = 0, parastyle = 0;
  xtgetcharattrs(box, 0, &s->curchar, &charstyle);
  xtgetparaattrs(box, 0, &s->curpara, &parastyle, nullptr);
  s->charstyle = charstyle;
  s->parastyle = parastyle;
  sigilo_invalpropcaches(s.get(), 1, 1);
  SInt32 pos = 0;
  for (int i = 0; i < 20 && s->outstate != 28 && !s->error; ++i) {
    sigilo_stepscanner(s.get());
    switch (s->outstate) {
      case 3: ASSERT_EQ(sigilo_putchars(s.get(), box, s->runendspara, 0, &pos, s->runlen, s->run), noErr); break;
      case 17: sigilo_indexopen(s.get(), pos); break;
      case 18: ASSERT_EQ(sigilo_indexclose(s.get(), box, &pos), 1); break;
      case 19: ASSERT_EQ(sigilo_indexchar(s.get(), box, &pos), 1); break;
      default: break;
    }
  }
  ASSERT_EQ(s->error, 0);
  EXPECT_EQ(OzXPIndexEntriesAdded(), 2);
  std::string types;
  for (const xthiddenrun& r : xtgethidden(box))
    types += std::to_string(r.offset) + std::string{char(r.type >> 24), char(r.type >> 16), char(r.type >> 8), char(r.type)} + " ";
  EXPECT_EQ(types, "0INDC 32IND# 38INDc ");
  EXPECT_EQ(xtgettextlength(box), pos);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&w.o, box, 0, -1, 1, 0), noErr);
  EXPECT_EQ(w.Bytes(), "@$:" + tags);

  // The entries move with the text; a damaged entry is written as nothing.
  ASSERT_EQ(xtinserttext(box, 0, u"New "), noErr);
  ASSERT_EQ(xtinserthidden(box, 0, OzFourCC("INDC"), "9:Lamps"), noErr);
  Writer again(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&again.o, box, 0, -1, 1, 0), noErr);
  EXPECT_EQ(again.Bytes(), "@$:New " + tags);
  OzXPResetXTensions();
  sigilo_xtsetup();
}

TEST_F(WriterDoc, BoxesGroupsAndSlugs) {
  fixedrect line{100 * kPt, 50 * kPt, 200 * kPt, 50 * kPt};
  boxid vertical = xtnewbox(doc, 1, kXPLineTool, &line);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputboxdispatch(&w.o, vertical, 0, 0, 0), noErr);
  std::string out = w.Bytes();
  EXPECT_NE(out.find("<&lbu(50,100,-90,100,"), std::string::npos) << out;

  fixedrect r1{36 * kPt, 36 * kPt, 72 * kPt, 72 * kPt}, r2{100 * kPt, 20 * kPt, 150 * kPt, 80 * kPt};
  boxid a = xtnewbox(doc, 1, kXPPictBoxTool, &r1), b = xtnewbox(doc, 1, kXPPictBoxTool, &r2);
  boxid group = xtgroupboxes({a, b});
  ASSERT_NE(group, kXPNoBox);
  // A slug that is no tag string gives no link tag.
  ASSERT_EQ(xtsetslug(xtgetboxslugs(a, 0), kTbxLinkSlug, "zz", 2), noErr);
  Writer g(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputbox(&g.o, group, 0, 0, 0), noErr);
  out = g.Bytes();
  EXPECT_EQ(out.rfind("<&o(20,36)><&pbu2(16,0,36,36,", 0), 0u) << out;
  EXPECT_NE(out.find("<&g(2,1)>"), std::string::npos) << out;
  EXPECT_EQ(out.find("&Cb"), std::string::npos);
  EXPECT_EQ(sigilo_outputboxdispatch(&g.o, kXPNoBox, 0, 0, 0), paramErr);
}

// A box tag read back by the reader gives the box's settings.
TEST_F(WriterDoc, BoxTagsReadBack) {
  fixedrect r{100 * kPt, 40 * kPt, 200 * kPt, 240 * kPt};
  boxid box = xtnewbox(doc, 1, kXPPictBoxTool, &r);
  boxrec rec{};
  xtgetboxrec(box, &rec);
  rec.framewidth = 2 * kPt;
  rec.scaleh = OzXPFixed(0.5);
  rec.offsetv = 3 * kPt;
  xtsetboxrec(box, &rec);
  boxspec sp{};
  xtgetboxspec(box, &sp);
  const boxspec plain = sp;
  sp.shape = 7;
  sp.radius = 5 * kPt;
  sp.angle = 10 * kPt;
  sp.locked = 1;
  sp.framestyle = 1;  // Dotted: a style with a gap
  sp.framecolor = 5;
  sp.gapcolor = 2;
  sp.frameshade = kPt / 2;
  sp.bgcolor = 6;
  sp.bgshade = kPt / 4;
  sp.blendkind = 10000;
  sp.blendangle = 45 * kPt;
  sp.runtype = 2;
  sp.runflags = 4;
  sp.outsets[0] = 1 * kPt;
  sp.outsets[1] = 2 * kPt;
  const std::u16string name = u"Lamp";
  std::copy(name.begin(), name.end(), sp.name);
  ASSERT_EQ(xtsetboxspec(box, &sp), noErr);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_outputboxdispatch(&w.o, box, 0, 0, 0), noErr);
  const std::string out = w.Bytes();
  Scanner s;
  s.Bytes(out);
  s->document = doc;
  for (int i = 0; i < 20 && s->outstate != 12 && !s->error; ++i) sigilo_stepscanner(s.get());
  ASSERT_EQ(s->error, 0) << out;
  ASSERT_EQ(s->outstate, 12) << out;
  const sigilo_pendingbox& b = s->pendingbox;
  EXPECT_EQ(b.content, 4);
  EXPECT_EQ(b.shape, 7) << out;
  EXPECT_EQ(b.radius, 5 * kPt);
  EXPECT_EQ(b.angle, 10 * kPt);
  EXPECT_EQ(b.right - b.left, 200 * kPt);
  EXPECT_EQ(b.bottom - b.top, 100 * kPt);
  EXPECT_EQ(b.framewidth, 2 * kPt);
  EXPECT_EQ(b.framecolor, 5);
  EXPECT_EQ(b.gapcolor, 2);
  EXPECT_EQ(b.frameshade, kPt / 2);
  EXPECT_EQ(b.framecode, 1);
  EXPECT_EQ(b.bgcolor, 6);
  EXPECT_EQ(b.bgshade, kPt / 4);
  EXPECT_EQ(b.blendkind, 10000);
  EXPECT_EQ(b.blendangle, 45 * kPt);
  EXPECT_EQ(b.runtype, 2);
  EXPECT_EQ(b.runflags, 4);
  EXPECT_EQ(b.outsets[1], 2 * kPt);
  EXPECT_NE(b.options & (1u << ('L' - 'A')), 0u);
  EXPECT_EQ(b.scaleacross, kPt / 2);
  EXPECT_EQ(b.offdown, 3 * kPt);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->boxname)), u"Lamp");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(s->layername)), u"Default");

  // The defaults are left out: scale 100 %, no offsets, the tool's frame and runaround.
  ASSERT_EQ(xtsetboxspec(box, &plain), noErr);
  rec.scaleh = kPt;
  rec.offsetv = 0;
  rec.framewidth = 0;
  xtsetboxrec(box, &rec);
  Writer v(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_outputboxdispatch(&v.o, box, 0, 0, 0), noErr);
  EXPECT_EQ(v.Bytes(), "<&pbu2(40,100,200,100,,,,,,,,,,,,m,,,,,,,,,,\"Default\")>");
}

// A selection of several boxes: each box's group comes with it, in stacking order, every
// group after its members (its distances count the member left out too); a member the host
// does not write on its own is left out.
TEST_F(WriterDoc, SelectionsInStackingOrder) {
  fixedrect r1{36 * kPt, 36 * kPt, 72 * kPt, 72 * kPt}, r2{100 * kPt, 36 * kPt, 150 * kPt, 80 * kPt},
      r3{200 * kPt, 36 * kPt, 250 * kPt, 80 * kPt};
  boxid a = xtnewbox(doc, 1, kXPPictBoxTool, &r1), b = xtnewbox(doc, 1, kXPPictBoxTool, &r2);
  boxid c = xtnewbox(doc, 1, kXPLineTool, &r3);
  boxid group = xtgroupboxes({a, b});
  boxspec sp{};
  xtgetboxspec(b, &sp);
  sp.notalone = 1;
  ASSERT_EQ(xtsetboxspec(b, &sp), noErr);
  ASSERT_EQ(OzXPSelectBoxes(doc, {c, b, a}), noErr);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_outputbox(&w.o, kXPNoBox, 0, 0, 0), noErr);
  const std::string out = w.Bytes();
  const size_t pa = out.find("<&pbu2((36,b),36,"), pl = out.find("<&lbu((36,b),200,"), pg = out.find("<&g(3,2)>");
  EXPECT_NE(pa, std::string::npos) << out;
  EXPECT_EQ(out.find("<&pbu2((36,b),100,"), std::string::npos) << out;  // b: not on its own
  // The group was made last: it lies on top, after the line.
  EXPECT_LT(pa, pl) << out;
  EXPECT_LT(pl, pg) << out;
  EXPECT_EQ(w.o.options & kSigiloOutSelection, 0u);
  (void)group;
}

// The boxes of a chain show one story: a selection of them writes it once, with the first
// of them in the list, and every box keeps its tag and its link.
TEST_F(WriterDoc, ChainedBoxesWriteTheirStoryOnce) {
  fixedrect r1{36 * kPt, 36 * kPt, 60 * kPt, 136 * kPt}, r2{100 * kPt, 36 * kPt, 124 * kPt, 136 * kPt},
      r3{200 * kPt, 36 * kPt, 224 * kPt, 136 * kPt};
  boxid a = xtnewbox(doc, 1, kXPTextBoxTool, &r1), b = xtnewbox(doc, 1, kXPTextBoxTool, &r2);
  boxid c = xtnewbox(doc, 1, kXPTextBoxTool, &r3);
  ASSERT_EQ(xtlinkboxes(a, b), noErr);
  ASSERT_EQ(xtlinkboxes(b, c), noErr);
  ASSERT_EQ(xtinserttext(a, 0, u"one two three four five six seven eight nine ten"), noErr);
  ASSERT_EQ(xtsetslug(xtgetboxslugs(c, 0), kTbxLinkSlug, "UD10Catalog.ddTK2K1TF4Name", 26), noErr);
  ASSERT_EQ(OzXPSelectBoxes(doc, {c, a, b}), noErr);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_outputbox(&w.o, kXPNoBox, 0, 0, 0), noErr);
  const std::string out = w.Bytes();
  const size_t text = out.find("one two");
  ASSERT_NE(text, std::string::npos) << out;
  EXPECT_EQ(out.find("one two", text + 1), std::string::npos) << out;
  EXPECT_EQ(out.find("<&tbu2((36,b),36,100,24,"), out.find("<&tbu2")) << out;
  EXPECT_NE(out.find("<&tbu2((36,b),100,100,24,,,,,,,,,,,,,,1,,,,,,\"Default\")><&te>"), std::string::npos) << out;
  EXPECT_NE(out.find("<&tbu2((36,b),200,100,24,,,,,,,,,,,,,,1,,,,,,\"Default\")><&te><&Cb(1,\"Catalog.dd\",,\"K1\""), std::string::npos) << out;
}

// The reader's error over the whole text (0 when it reads to its end).
SInt16 ReadError(XPDocRef doc, const std::string& tags) {
  Scanner s;
  s.Bytes(tags);
  s->document = doc;
  for (int i = 0; i < 100000 && s->outstate != 28 && !s->error; ++i) sigilo_stepscanner(s.get());
  return s->outstate == 28 ? s->error : SInt16(-1);
}

// What the reader would refuse is not written, so no export is one its reader refuses
// whole: a group of more than 100 members, a link without a descriptor name or field, with
// an empty key of its own or a sub-field above 32767, a box too small for what it holds, a
// style sheet line of 64 units. The writer says what and why.
TEST_F(WriterDoc, WritesNothingItsReaderRefuses) {
  for (size_t count : {100, 101}) {
    std::vector<boxid> members;
    for (size_t i = 0; i < count; ++i) {
      fixedrect r{Fixed(i) * kPt, 36 * kPt, Fixed(i + 1) * kPt, 72 * kPt};
      members.push_back(xtnewbox(doc, 1, kXPPictBoxTool, &r));
    }
    boxid group = xtgroupboxes(members);
    ASSERT_NE(group, kXPNoBox);
    Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    const OSErr err = sigilo_outputbox(&w.o, group, 0, 0, 0);
    if (count == 100) {
      ASSERT_EQ(err, noErr);
      const std::string out = w.Bytes();
      EXPECT_EQ(ReadError(doc, out), 0) << out.substr(out.rfind("<&g"));
    } else {
      EXPECT_EQ(err, paramErr);
      EXPECT_EQ(w.o.refusedbox, group);
      EXPECT_EQ(w.o.refused, kSigiloRefusedBox);
      EXPECT_STREQ(w.o.refusal, "it has 101 members; a group tag holds at most 100");
    }
  }

  struct {
    std::string slug;
    const char* why;
  } links[] = {
      {"TK2K1TF4Name", "it names no descriptor"},
      {"TD1dTK2K1", "it names no field"},
      {"TD1dTF4Name", "its own key (key type 0) is empty"},
      {"TD1dTK1\tTF4Name", "its own key (key type 0) is empty"},  // the writer drops a TAB
      {"TD1dTK2K1TF4NameN#540000", "its sub-field is above 32767"},
      {"DE1TD1dTF4Name", nullptr},  // a key taken from the group's link
      {"TD1dTK2K1TF4NameN#532767", nullptr},
  };
  for (const auto& l : links) {
    boxid box = TextBox(u"Lamp");
    ASSERT_EQ(xtsetslug(xtgetboxslugs(box, 0), kTbxLinkSlug, l.slug.data(), SInt32(l.slug.size())), noErr);
    Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    EXPECT_EQ(sigilo_outputbox(&w.o, box, 0, 0, 0), l.why ? paramErr : noErr) << l.slug;
    if (l.why) {
      EXPECT_EQ(w.o.refused, kSigiloRefusedBoxLink);
      EXPECT_EQ(w.o.refusedbox, box);
      EXPECT_STREQ(w.o.refusal, l.why) << l.slug;
    }
    // The same link in a story.
    boxid text = TextBox(u"Lamp");
    ASSERT_EQ(xtinserthidden(text, 4, OzFourCC("AIP$"), l.slug), noErr);
    ASSERT_EQ(xtinserthidden(text, 0, OzFourCC("AIPD"), ""), noErr);
    Writer t(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    EXPECT_EQ(sigilo_outputtextbox(&t.o, text, 0, -1, 1, 0), l.why ? paramErr : noErr) << l.slug;
    if (l.why) {
      EXPECT_EQ(t.o.refused, kSigiloRefusedTextLink);
      EXPECT_EQ(t.o.refusedbox, text);
      EXPECT_EQ(t.o.refusedat, 5);
      EXPECT_STREQ(t.o.refusal, l.why);
    }
  }

  // A box too small for its frame, insets, gutters and columns; with one column it reads back.
  fixedrect small{36 * kPt, 36 * kPt, 46 * kPt, 46 * kPt};
  boxid narrow = xtnewbox(doc, 1, kXPTextBoxTool, &small);
  for (SInt16 columns : {5, 1}) {
    boxrec rec{};
    ASSERT_EQ(xtgetboxrec(narrow, &rec), noErr);
    rec.columns = columns;
    ASSERT_EQ(xtsetboxrec(narrow, &rec), noErr);
    Writer b(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    const OSErr err = sigilo_outputbox(&b.o, narrow, 0, 0, 0);
    if (columns == 5) {
      EXPECT_EQ(err, paramErr);
      EXPECT_EQ(b.o.refused, kSigiloRefusedBox);
      EXPECT_EQ(b.o.refusedbox, narrow);
      EXPECT_STREQ(b.o.refusal, "it is too narrow for its frame, insets, gutters and columns");
    } else {
      ASSERT_EQ(err, noErr);
      const std::string out = b.Bytes();
      EXPECT_EQ(ReadError(doc, out), 0) << out;
    }
  }

  // A style sheet of the host's longest name, 64 units, makes a line the reader refuses; one
  // of 63 reads back.
  for (size_t n : {63u, 64u}) {
    ASSERT_GT(OzXPAddParaStyle(doc, std::u16string(n, u'p'), xtdefaultpararec(), kXPNormalStyle, {}), 0);
    Writer d(kSigiloOutAllDefs | kSigiloOutColors, kOzEncMacRoman, doc);
    ASSERT_EQ(sigilo_preparemarks(&d.o), noErr);
    const OSErr err = sigilo_outputdefinitions(&d.o);
    const std::string defs = d.Bytes();
    if (n == 63) {
      ASSERT_EQ(err, noErr);
      EXPECT_EQ(ReadError(doc, defs), 0) << defs;
    } else {
      EXPECT_EQ(err, paramErr);
      EXPECT_EQ(defs, "");
      EXPECT_EQ(d.o.refused, kSigiloRefusedStyle);
      EXPECT_EQ(std::string(d.o.refusal), "the paragraph style sheet \"" + std::string(64, 'p') +
                                               "\" has a name of 64 units; a style sheet line takes at most 63");
    }
  }
}

// A style sheet named as tags name the Normal sheet ("$") or, for a character sheet, the
// paragraph sheet's own attributes ("$p" in either case) is refused where the text applies
// it, with or without definitions: it would read back as that other sheet. A paragraph
// sheet named "$p" reads back.
TEST_F(WriterDoc, RefusesStyleSheetNamesTagsTakeForOthers) {
  const struct {
    const char16_t* name;
    SInt16 list;
    const char* why;
  } cases[] = {
      {u"$", kXPCharStyleList, "the character style sheet \"$\" reads back as the Normal style sheet"},
      {u"$p", kXPCharStyleList, "the character style sheet \"$p\" reads back as the paragraph style sheet's own"},
      {u"$P", kXPCharStyleList, "the character style sheet \"$P\" reads back as the paragraph style sheet's own"},
      {u"$", kXPParaStyleList, "the paragraph style sheet \"$\" reads back as the Normal style sheet"},
      {u"$p", kXPParaStyleList, nullptr},
  };
  for (const auto& c : cases) {
    OzXPCloseAllDocuments();
    doc = OzXPNewDocument();
    boxid box = TextBox(u"ab\r");
    if (c.list == kXPCharStyleList) {
      const SInt16 id = OzXPAddCharStyle(doc, c.name, xtdefaultcharrec());
      ASSERT_EQ(xtsetcharattrs(box, 1, 3, ptr(xtdefaultcharrec()), id), noErr);
    } else {
      const pararec para = xtdefaultpararec();
      const SInt16 id = OzXPAddParaStyle(doc, c.name, para, kXPNormalStyle, {});
      ASSERT_EQ(xtsetparaattrs(box, 0, 3, &para, id, nullptr), noErr);
    }
    for (UInt32 options : {UInt32(0), UInt32(kSigiloOutNoDefs)}) {
      Writer w(options, kOzEncMacRoman, doc);
      const OSErr err = sigilo_outputbox(&w.o, box, 1, 0, 0);
      if (!c.why) {
        ASSERT_EQ(err, noErr) << w.o.refusal;
        EXPECT_EQ(ReadError(doc, w.Bytes()), 0);
        continue;
      }
      EXPECT_EQ(err, paramErr) << c.why;
      EXPECT_EQ(w.o.refused, kSigiloRefusedStyle);
      EXPECT_STREQ(w.o.refusal, c.why);
      // In the text the refusal names the box and where the sheet applies.
      EXPECT_EQ(w.o.refusedbox, options ? box : kXPNoBox) << c.why;
      EXPECT_EQ(w.o.refusedat, options ? (c.list == kXPCharStyleList ? 1 : 0) : -1) << c.why;
    }
  }
}

// Paragraph formats whose tags the reader would refuse or take for others are refused, in a
// story (naming the box and the paragraph) and in a style sheet's definition: a rule offset
// below minus half the rule's weight, a tab stop aligning on or led by a control character.
// Their neighbours that read back are written.
TEST_F(WriterDoc, RefusesParagraphFormatsTheReaderRefuses) {
  const pararec base = xtdefaultpararec();
  auto rule = [&](Fixed weight, Fixed offset) {
    pararec p = base;
    p.flags |= 0x40;  // rule below
    p.below.weight = weight;
    p.below.color = 1;
    p.below.shade = p.below.percent2 = kPt;
    p.below.offset = offset;
    return p;
  };
  auto tab = [](SInt16 type, UInt16 on, UInt16 lead1, UInt16 lead2) {
    return std::vector<tabrec>{tabrec{type, on, lead1, lead2, 36 * kPt, {}}};
  };
  const struct {
    pararec para;
    std::vector<tabrec> tabs;
    const char* why;
  } cases[] = {
      {rule(2 * kPt, -kPt - 1), {}, "its rule below has an offset of -1.000 pt, below minus half its weight of 2.000 pt"},
      {rule(2 * kPt, -kPt), {}, nullptr},
      {base, tab(3, 5, ' ', ' '), "its tab stop at 36.000 pt aligns on a control character (5)"},
      {base, tab(0, 0, 7, '.'), "its tab stop at 36.000 pt is led by a control character (7)"},
      {base, tab(0, 0, 0, 3), "its tab stop at 36.000 pt is led by a control character (3)"},
      {base, tab(3, 2, 0, '.'), nullptr},
  };
  for (const auto& c : cases) {
    OzXPCloseAllDocuments();
    doc = OzXPNewDocument();
    boxid box = TextBox(u"ab\r");
    ASSERT_EQ(xtsetparaattrs(box, 0, 3, &c.para, kXPNormalStyle, &c.tabs), noErr);
    Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    const OSErr err = sigilo_outputbox(&w.o, box, 1, 0, 0);
    if (!c.why) {
      ASSERT_EQ(err, noErr) << w.o.refusal;
      EXPECT_EQ(ReadError(doc, w.Bytes()), 0) << w.Bytes();
    } else {
      EXPECT_EQ(err, paramErr) << c.why;
      EXPECT_EQ(w.o.refused, kSigiloRefusedFormats);
      EXPECT_EQ(w.o.refusedbox, box);
      EXPECT_EQ(w.o.refusedat, 0);
      EXPECT_STREQ(w.o.refusal, c.why);
    }
    // The same formats in a paragraph style sheet's definition.
    ASSERT_GT(OzXPAddParaStyle(doc, u"Odd", c.para, kXPNormalStyle, c.tabs), 0);
    Writer d(kSigiloOutAllDefs, kOzEncMacRoman, doc);
    ASSERT_EQ(sigilo_preparemarks(&d.o), noErr);
    const OSErr derr = sigilo_outputdefinitions(&d.o);
    if (!c.why) {
      ASSERT_EQ(derr, noErr) << d.o.refusal;
      EXPECT_EQ(ReadError(doc, d.Bytes()), 0) << d.Bytes();
    } else {
      EXPECT_EQ(derr, paramErr);
      EXPECT_EQ(d.o.refused, kSigiloRefusedStyle);
      EXPECT_EQ(std::string(d.o.refusal), std::string("the paragraph style sheet \"Odd\": ") + c.why);
    }
  }
}

// A colour its reader would take for a process colour (a name of one of their letters) or
// could not look up (a character beyond Mac Roman) is refused, in a box's text and
// in a style sheet's definition; a colour of another name reads back.
TEST_F(WriterDoc, RefusesColoursTheReaderCannotFind) {
  const struct {
    std::u16string name;
    const char* why;
  } cases[] = {
      {u"k", "the colour \"k\" reads back as the process colour of its letter"},
      {u"Y", "the colour \"Y\" reads back as the process colour of its letter"},
      {u"Gr\u00fcn \u0151", "the colour \"Gr\u00fcn \u0151\" has a name its reader cannot look up in 63 Mac Roman bytes"},
      {u"Sky", nullptr},
      {u"Kk", nullptr},
  };
  for (const auto& c : cases) {
    OzXPCloseAllDocuments();
    doc = OzXPNewDocument();
    const SInt16 colour = OzXPAddColor(doc, c.name);
    ASSERT_GT(colour, 7);
    charrec coloured = xtdefaultcharrec();
    coloured.color = colour;
    const char* why = c.why;
    boxid box = TextBox(u"ab\r");
    ASSERT_EQ(xtsetcharattrs(box, 1, 2, &coloured, kXPNormalStyle), noErr);
    Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
    const OSErr err = sigilo_outputbox(&w.o, box, 1, 0, 0);
    if (!why) {
      ASSERT_EQ(err, noErr) << w.o.refusal;
      EXPECT_EQ(ReadError(doc, w.Bytes()), 0) << w.Bytes();
      continue;
    }
    EXPECT_EQ(err, paramErr) << why;
    EXPECT_EQ(w.o.refused, kSigiloRefusedColour);
    EXPECT_EQ(w.o.refusedbox, box);
    EXPECT_STREQ(w.o.refusal, why);
    // In a character style sheet's definition.
    ASSERT_GT(OzXPAddCharStyle(doc, u"Tint", coloured), 0);
    Writer d(kSigiloOutAllDefs, kOzEncMacRoman, doc);
    ASSERT_EQ(sigilo_preparemarks(&d.o), noErr);
    EXPECT_EQ(sigilo_outputdefinitions(&d.o), paramErr);
    EXPECT_EQ(d.o.refused, kSigiloRefusedColour);
    EXPECT_EQ(d.o.refusedbox, kXPNoBox);
    EXPECT_STREQ(d.o.refusal, why);
  }
}

// Style sheets of runs: a paragraph sheet's own character attributes, a character sheet by
// name and back, and the sheets a scanning pass marks.
TEST_F(WriterDoc, StyleSheetRuns) {
  charrec big = xtdefaultcharrec();
  big.size = 18 * kPt;
  SInt16 note = OzXPAddCharStyle(doc, u"Note", big);
  SInt16 body = OzXPAddParaStyle(doc, u"Body", xtdefaultpararec(), kXPNormalStyle, {});
  SInt16 base = OzXPAddParaStyle(doc, u"Base", xtdefaultpararec(), kXPNormalStyle, {});
  ASSERT_EQ(OzXPSetStyleLinks(doc, kXPParaStyleList, body, base, kXPNoStyle), noErr);
  ASSERT_EQ(OzXPSetParaStyleOwnChars(doc, body, xtdefaultcharrec()), noErr);
  boxid box = TextBox(u"ab cd\r");
  xtsetparaattrs(box, 0, 6, nullptr, body, nullptr);
  pararec p = xtdefaultpararec();
  xtsetparaattrs(box, 0, 6, &p, body, nullptr);
  xtsetcharattrs(box, 0, 3, &big, note);
  xtsetcharattrs(box, 3, 6, ptr(xtdefaultcharrec()), kXPOwnCharAttrs);
  Writer w(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&w.o, box, 0, -1, 1, 0), noErr);
  EXPECT_EQ(w.Bytes(), "@Body:<@Note>ab <@$p>cd\r");
  Writer m(0, kOzEncMacRoman, doc);
  ASSERT_EQ(sigilo_preparemarks(&m.o), noErr);
  EXPECT_EQ(sigilo_outputtextbox(&m.o, box, 0, -1, 1, 1), noErr);
  EXPECT_EQ(m.Bytes(), "");  // scanning writes nothing
  sigilo_outputdefinitions(&m.o);
  const std::string defs = m.Bytes();
  // Based on Base, which is marked with it; Normal is not used.
  EXPECT_NE(defs.find("@Note=<"), std::string::npos) << defs;
  EXPECT_NE(defs.find("@Base=[S\"\",\"\",\"Normal\"]"), std::string::npos) << defs;
  EXPECT_NE(defs.find("@Body=[S\"Base\"]"), std::string::npos) << defs;
  EXPECT_EQ(defs.find("@Normal=[S"), std::string::npos) << defs;

  // A run in no character sheet follows "<@>", which leaves the reader's attributes as they
  // were: its deltas are against the run before it, not against a sheet.
  boxid none = TextBox(u"abc");
  charrec italic = xtdefaultcharrec();
  italic.style = 2;
  xtsetcharattrs(none, 0, 3, &italic, kXPNormalStyle);
  xtsetcharattrs(none, 1, 3, &italic, 0);
  italic.style = 3;
  xtsetcharattrs(none, 2, 3, &italic, 0);
  Writer n(kSigiloOutNoDefs, kOzEncMacRoman, doc);
  EXPECT_EQ(sigilo_outputtextbox(&n.o, none, 0, -1, 1, 0), noErr);
  EXPECT_EQ(n.Bytes(), "@$:<I>a<@>b<B>c");
}

TEST_F(WriterDoc, OpenTypeFeatureDeltas) {
  charrec prev = xtdefaultcharrec(), cur = prev;
  const OSType liga = OzFourCC("liga"), smcp = OzFourCC("smcp"), clig = OzFourCC("clig");
  ASSERT_EQ(xtsetotfeatures(&prev, &smcp, 1, 0), noErr);
  ASSERT_EQ(xtsetotfeatures(&prev, &clig, 1, 0), noErr);
  const OSType both[] = {liga, clig};
  ASSERT_EQ(xtsetotfeatures(&cur, both, 2, 0), noErr);
  // cur's own, clig left out, then those of prev that cur lacks.
  EXPECT_EQ(Chars(cur, &prev), "<o(\"liga\",\"smcp\")>");
  EXPECT_EQ(Chars(cur, &cur), "");
}

}  // namespace

namespace {

// The tags read into an empty box's story; the texts written here begin with their
// paragraph's style sheet, which sets every attribute the reader starts from.
SInt16 ReadInto(XPDocRef doc, boxid box, const std::string& tags) {
  Scanner s;
  s.Bytes(tags);
  s->document = doc;
  s->curchar = xtdefaultcharrec();
  s->curpara = xtdefaultpararec();
  sigilo_invalpropcaches(s.get(), 1, 1);
  const SInt32 start = xtgettextlength(box);
  SInt32 pos = start;
  for (int i = 0; i < 100000 && s->outstate != 28 && !s->error; ++i) {
    sigilo_stepscanner(s.get());
    if (s->outstate == 3 && sigilo_putchars(s.get(), box, s->runendspara, 0, &pos, s->runlen, s->run) != noErr)
      return -1;
  }
  if (s->error) return s->error;
  xtsetcurbox(box);
  xtsetselection(pos, pos);
  sigilo_updateparaprops(s.get(), box);
  return 0;
}

std::string Story(boxid box, UInt32 options = kSigiloOutNoDefs) {
  Handle h = NewHandle(0);
  ozstream st;
  ozstream_initialize(&st);
  ozstream_attach2handle(&st, h);
  ozstream_setencoding(&st, kOzEncMacRoman, 0);
  sigilo_outputter o;
  sigilo_initoutputter(&o, options, &st, xtgetboxdoc(box));
  sigilo_outputtextbox(&o, box, 0, -1, 1, 0);
  sigilo_finalizeoutputter(&o);
  ozstream_flush(&st);
  std::string out(*h, size_t(GetHandleSize(h)));
  ozstream_finalize(&st);
  DisposeHandle(h);
  return out;
}

}  // namespace

// A story in style sheets, read back into a box of the same document, holds what it held
// and is written again the same: a character sheet based on another, a paragraph sheet with a
// character sheet, one with character attributes of its own (after a sheet with other
// ones), runs in no sheet and in Normal.
TEST_F(WriterDoc, StyleSheetStoriesReadBackAsWritten) {
  charrec big = xtdefaultcharrec();
  big.size = 18 * kPt;
  big.style = 1;
  charrec red = big;
  red.color = 2;
  red.style = 2;
  charrec small = red;
  small.size = 9 * kPt;
  charrec own = xtdefaultcharrec();
  own.font = 4;
  charrec underlined = big;
  underlined.style = 0x5;
  const SInt16 note = OzXPAddCharStyle(doc, u"Note", big);
  const SInt16 emph = OzXPAddCharStyle(doc, u"Emph", red);
  ASSERT_EQ(OzXPSetStyleLinks(doc, kXPCharStyleList, emph, note, kXPNoStyle), noErr);
  pararec indented = xtdefaultpararec();
  indented.leftindent = 10 * kPt;
  pararec centred = indented;
  centred.align = 1;
  pararec local = indented;
  local.rightindent = 4 * kPt;
  const SInt16 base = OzXPAddParaStyle(doc, u"Base", indented, note, {});
  const SInt16 body = OzXPAddParaStyle(doc, u"Body", centred, kXPNormalStyle, {});
  ASSERT_EQ(OzXPSetStyleLinks(doc, kXPParaStyleList, body, base, base), noErr);
  ASSERT_EQ(OzXPSetParaStyleOwnChars(doc, body, own), noErr);
  const SInt16 ownonly = OzXPAddParaStyle(doc, u"Own", indented, kXPNormalStyle, {});
  ASSERT_EQ(OzXPSetParaStyleOwnChars(doc, ownonly, own), noErr);

  const std::u16string text = u"ab cd ef gh\rij kl\rmn op\rqr st\r";
  const SInt32 n = SInt32(text.size());
  boxid a = TextBox(text);
  const pararec plain = xtdefaultpararec();
  const std::tuple<SInt32, SInt32, const pararec*, SInt16> paras[] = {
      {0, 12, &centred, body}, {12, 18, &indented, base}, {18, 24, &local, ownonly}, {24, 30, &plain, kXPNormalStyle}};
  for (const auto& [from, to, rec, style] : paras) ASSERT_EQ(xtsetparaattrs(a, from, to, rec, style, nullptr), noErr);
  const std::tuple<SInt32, SInt32, charrec, SInt16> runs[] = {
      {0, 3, big, note},    {3, 6, red, emph},          {6, 9, small, emph},
      {9, 12, own, kXPOwnCharAttrs}, {12, 15, big, note}, {15, 18, underlined, 0},
      {18, 21, own, kXPOwnCharAttrs}, {21, 24, red, emph}, {24, 30, xtdefaultcharrec(), kXPNormalStyle}};
  for (const auto& [from, to, rec, style] : runs) ASSERT_EQ(xtsetcharattrs(a, from, to, &rec, style), noErr);

  const std::string first = Story(a);
  EXPECT_EQ(first,
            "@Body:<@Note>ab <@Emph>cd <z9>ef <@$p>gh\r@Base:ij <@><U>kl\r@Own:<*p(10,0,4,0,0,0,g)>mn <@Emph>op\r"
            "@$:qr st\r");
  boxid b = TextBox(u"");
  ASSERT_EQ(ReadInto(doc, b, first), 0);
  EXPECT_EQ(Story(b), first);
  for (SInt32 i = 0; i < n; ++i) {
    charrec x{}, y{};
    SInt16 xs = 0, ys = 0;
    ASSERT_EQ(xtgetcharattrs(a, i, &x, &xs), noErr);
    ASSERT_EQ(xtgetcharattrs(b, i, &y, &ys), noErr);
    EXPECT_EQ(xs, ys) << "character " << i;
    EXPECT_EQ(std::tie(x.font, x.style, x.size, x.color), std::tie(y.font, y.style, y.size, y.color))
        << "character " << i;
    pararec p{}, q{};
    ASSERT_EQ(xtgetparaattrs(a, i, &p, &xs, nullptr), noErr);
    ASSERT_EQ(xtgetparaattrs(b, i, &q, &ys, nullptr), noErr);
    EXPECT_EQ(xs, ys) << "character " << i;
    EXPECT_EQ(std::memcmp(&p, &q, sizeof p), 0) << "character " << i;
  }
}

// Text in the no-break face: characters with a no-break form of their own carry it in their
// escapes; a run with others carries "N", and the run after it takes the face back. Read
// back, every character has the face it had.
TEST_F(WriterDoc, NoBreakTextReadsBack) {
  boxid a = TextBox(u"ab cd e-f\r");
  charrec keep = xtdefaultcharrec();
  keep.style = 0x80;
  ASSERT_EQ(xtsetcharattrs(a, 0, 5, &keep, kXPNormalStyle), noErr);
  ASSERT_EQ(xtsetcharattrs(a, 7, 8, &keep, kXPNormalStyle), noErr);
  const std::string first = Story(a);
  EXPECT_EQ(first, "@$:<N1>ab<\\!s>cd<N0> e<\\!->f\r");
  boxid b = TextBox(u"");
  ASSERT_EQ(ReadInto(doc, b, first), 0);
  EXPECT_EQ(Story(b), first);
  for (SInt32 i = 0; i < 10; ++i) {
    charrec x{}, y{};
    ASSERT_EQ(xtgetcharattrs(a, i, &x, nullptr), noErr);
    ASSERT_EQ(xtgetcharattrs(b, i, &y, nullptr), noErr);
    EXPECT_EQ(x.style, y.style) << "character " << i;
  }
}
// Names with characters the stream's encoding cannot hold are written in the numeric form
// of strings, with six digits so that a digit after it stays itself; style sheets so named
// are applied again when the text is read back.
TEST_F(WriterDoc, NamesBeyondTheEncodingReadBack) {
  const std::u16string name = u"Caf\u01511 X\U0001F600";
  charrec big = xtdefaultcharrec();
  big.size = 18 * kPt;
  const SInt16 cs = OzXPAddCharStyle(doc, name, big);
  pararec indented = xtdefaultpararec();
  indented.leftindent = 10 * kPt;
  const SInt16 ps = OzXPAddParaStyle(doc, name, indented, kXPNormalStyle, {});
  boxid a = TextBox(u"ab\r");
  ASSERT_EQ(xtsetparaattrs(a, 0, 3, &indented, ps, nullptr), noErr);
  ASSERT_EQ(xtsetcharattrs(a, 0, 3, ptr(xtdefaultcharrec()), kXPNormalStyle), noErr);
  ASSERT_EQ(xtsetcharattrs(a, 1, 2, &big, cs), noErr);
  for (SInt32 encoding : {kOzEncMacRoman, kOzEncUTF8}) {
    Writer w(0, encoding, doc);
    ASSERT_EQ(sigilo_outputbox(&w.o, a, 1, 0, 0), noErr);
    const std::string tags = w.Bytes();
    const std::string spelt = encoding == kOzEncMacRoman ? "Caf\\#U0001511 X\\#U01F600" : "Caf\xC5\x91" "1 X\\#U01F600";
    EXPECT_NE(tags.find("\r@" + spelt + "=[S"), std::string::npos) << tags;
    EXPECT_NE(tags.find("\r@" + spelt + ":a<@" + spelt + ">b<@$>"), std::string::npos) << tags;
    boxid b = TextBox(u"");
    ASSERT_EQ(ReadInto(doc, b, tags), 0) << tags;
    SInt16 style = 0, para = 0;
    ASSERT_EQ(xtgetcharattrs(b, 1, nullptr, &style), noErr);
    ASSERT_EQ(xtgetparaattrs(b, 1, nullptr, &para, nullptr), noErr);
    EXPECT_EQ(style, cs) << tags;
    EXPECT_EQ(para, ps) << tags;
  }
}
