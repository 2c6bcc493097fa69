// Extraction: text, prices and picture paths as field values, keys built from text.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "WalkFixture.h"
#include "xtension/tbxd_walk.h"

using namespace walktest;

namespace {

class Extract : public Doc {
 protected:
  void SetUp() override {
    Doc::SetUp();
    dd = std::make_unique<oztest::Loaded>("\t*Code\tName\tPrice\tLines[~\"/\"]\r");
    ASSERT_EQ(dd->result, 1);
    ASSERT_EQ(tbxd_createutil(&util, dd->tuple, doc), 1);
  }
  void TearDown() override {
    tbxd_deleteutil(&util);
    dd.reset();
    Doc::TearDown();
  }
  // The value extracted from the whole box, as UTF-8 with a CR written |.
  std::string Value(boxid b, const tbx_keyfield& k) {
    if (!tbxd_extracttext(b, b, 0, xtgettextlength(b), &k, dd->tuple, util, dd->capture.log())) return "#";
    std::string out;
    for (UInt32 i = 0; i < util->datalength; ++i) {
      const xchar c = tbxd_utildata(util)[i];
      out += c == 13 ? '|' : c < 128 ? char(c) : '?';
    }
    return out;
  }
  std::unique_ptr<oztest::Loaded> dd;
  tbxd_util* util = nullptr;
};

TEST_F(Extract, PlainTextMapsControlCharacters) {
  struct { std::u16string text; const char* field; std::string value; } cases[] = {
      {u"a\x07" u"b\x0B" u"c\u2002d\x01", "Name", "a~b|c d"},  // the tilde by default, 1 dropped
      {u"a\x07" u"b", "Lines", "a/b"},                          // the field's own line break
      {u"t\tab\x0C\rend\x0F\u2008.", "Name", "t\tab||end  ."},
  };
  for (auto& c : cases) {
    boxid b = Text("");
    xtinserttext(b, 0, c.text);
    EXPECT_EQ(Value(b, Link("K", c.field)), c.value);
  }
  // Only the linked run of a text, markers and data never.
  boxid b = Text("Name: Anvil here");
  SInt32 s = 6, e = 11;
  tbx_keyfield k = Link("K", "Name");
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &k), 1);
  const SInt32 c = xtfindhidden(b, 0, kTbxCloseMarker, true);
  ASSERT_EQ(tbxd_extracttext(b, b, 7, c, &k, dd->tuple, util, nullptr), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(tbxd_utildata(util)), util->datalength), u"Anvil");
}

TEST_F(Extract, PricesComeBackFromTheirParts) {
  boxid b = Text("Now $1,234.5 only");
  EXPECT_EQ(Value(b, Link("K", "Price")), "Now $1,234.5 only");
  tbx_keyfield p = Link("K", "Price");
  p.flags = kTbxLinkP;
  EXPECT_EQ(Value(b, p), "1234.50");
  // A change of formatting inside the number starts its decimal part.
  boxid c = Text("12 5");
  charrec r;
  SInt16 style;
  xtgetcharattrs(c, 0, &r, &style);
  r.size = 8 << 16;
  xtsetcharattrs(c, 3, 4, &r, style);
  xtdeletetext(c, 2, 3);
  EXPECT_EQ(Value(c, p), "12.50");
  EXPECT_TRUE(dd->capture.Messages().empty());
}

TEST_F(Extract, KeysFromTextShowPageNumbersAsTheSectionNumbersThem) {
  OzXPSetSection(doc, 1, u"", 4, 2);  // page 1 is "iv"
  boxid b = Text("page #");
  charrec r;
  SInt16 style;
  xtgetcharattrs(b, 5, &r, &style);
  r.specialkind = kXPStyleRunPageNumber;
  xtsetcharattrs(b, 5, 6, &r, style);
  tbx_keyfield k = Link("old", "Name", kTbxdKeyContent);
  EXPECT_EQ(tbxd_gettextcontents2key(&k, b, 0, xtgettextlength(b), 1), 1);
  EXPECT_EQ(P(k.key), "page iv");
}

}  // namespace

namespace {

// Tagged text comes back as the writer writes it (the range's first formatting is the one
// the range starts with) and, put back in, gives the same runs.
TEST_F(Extract, TaggedTextReadsBackToTheSameRuns) {
  boxid a = Text("x");
  tbx_keyfield t = Link("K", "Name");
  t.flags = kTbxLinkT;
  const std::u16string v = u"<B>Oak<B> chair, <I>42<I> cm";
  xtsetcurbox(a);
  auto inject = [&](const std::u16string& value) {
    return tbxd_injecttext(a, a, 0, xtgettextlength(a), reinterpret_cast<const xchar*>(value.data()),
                           SInt32(value.size()), 0, &t, dd->tuple, util, nullptr);
  };
  ASSERT_EQ(inject(v), 1);
  auto runs = [&] {
    std::u16string text;
    xtgettext(a, 0, -1, &text);
    std::string out;
    for (SInt32 i = 0; i < SInt32(text.size()); ++i) {
      charrec r;
      SInt16 style;
      xtgetcharattrs(a, i, &r, &style);
      out += char(text[size_t(i)]);
      out += char('0' + (r.style & 3));
    }
    return out;
  };
  const std::string before = runs();
  ASSERT_EQ(tbxd_extracttext(a, a, 0, xtgettextlength(a), &t, dd->tuple, util, nullptr), 1);
  const std::u16string tagged(reinterpret_cast<char16_t*>(tbxd_utildata(util)), util->datalength);
  EXPECT_EQ(tagged, u"Oak<B> chair, <I>42<I> cm");
  ASSERT_EQ(inject(tagged), 1);
  EXPECT_EQ(runs(), before);
  EXPECT_TRUE(dd->capture.Messages().empty());
}

}  // namespace
