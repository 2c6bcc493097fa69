// Links on boxes and in text, and the keys links take from other links.
#include <gtest/gtest.h>

#include "WalkFixture.h"
#include "xpress/XPSpreads.h"
#include "xtension/tbxd_links.h"

using namespace walktest;

namespace {

class Links : public Doc {};

std::string LinkString(const tbx_keyfield& k) {
  UInt8 buf[2048];
  SInt32 n = 0;
  tbxlib_tag2string(buf, &n, &k, sizeof buf);
  return std::string(reinterpret_cast<char*>(buf), size_t(n));
}

TEST_F(Links, BoxLinksAreSetReadAndDeleted) {
  boxid b = Text("text");
  tbx_keyfield k = Link("A100", "Name"), back{};
  SInt16 found = 9;
  EXPECT_EQ(tbxd_tagboxget(&back, &found, 0, b, 0), 0);  // no slug
  xtsetcurbox(b);
  xtsetselection(2, 2);
  ASSERT_TRUE(xtcaretshown());
  ASSERT_EQ(tbxd_tagboxset(b, &k, 0), 1);
  EXPECT_TRUE(xtcaretshown());  // not refreshed: the caret stays
  ASSERT_EQ(tbxd_tagboxset(b, &k, 1), 1);
  SInt32 s, e;
  xtgetselection(&s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 4);  // refreshed: the caret hidden and the whole text selected
  xtsetselection(2, 2);
  EXPECT_FALSE(xtcaretshown());
  xtshowcaret();
  EXPECT_EQ(tbxd_tagboxget(&back, &found, 0, b, 0), 1);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(P(back.key), "A100");
  EXPECT_EQ(P(back.field), "Name");
  EXPECT_TRUE(OzXPDocChanged(doc));
  // A damaged or oversized string is no link.
  for (std::string bad : {std::string("ZZ9"), std::string("TK9ab"), std::string(16 << 20, 'U')}) {
    xtsetslug(xtgetboxslugs(b, 0), kTbxLinkSlug, bad.data(), SInt32(bad.size()));
    EXPECT_EQ(tbxd_tagboxget(&back, &found, 0, b, 0), 0);
    EXPECT_EQ(tbxd_tagboxdelete(b), 1);  // nothing readable to delete
  }
  ASSERT_EQ(tbxd_tagboxset(b, &k, 0), 1);
  // A slug the host refuses to remove is not reported as removed.
  OzXPSetSlugsLocked(xtgetboxslugs(b, 0), true);
  EXPECT_EQ(tbxd_tagboxdelete(b), 0);
  EXPECT_EQ(tbxd_tagboxset(b, &k, 0), 0);
  EXPECT_EQ(tbxd_tagboxget(&back, &found, 0, b, 0), 1);
  OzXPSetSlugsLocked(xtgetboxslugs(b, 0), false);
  EXPECT_EQ(tbxd_tagboxdelete(b), 1);
  EXPECT_EQ(tbxd_tagboxget(&back, &found, 0, b, 0), 0);
}

TEST_F(Links, TextLinksEncloseTheirRun) {
  boxid b = Text("0123456789abcdef");
  tbx_keyfield k = Link("K", "F");
  k.ddname[0] = 0;
  SetP(k.key, "01234567890");  // "UK11" and 11 bytes
  SetP(k.field, "FF");         // "TF2FF": 20 bytes in all
  ASSERT_EQ(LinkString(k).size(), 20u);
  SInt32 start = 5, end = 9;
  ASSERT_EQ(tbxd_tagselinsert(b, &start, &end, &k), 1);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 31);
  EXPECT_EQ(xtfindhidden(b, 0, kTbxCloseMarker, true), 10);
  EXPECT_EQ(Shown(b), "01234[AIPD]5678[AIP$:" + LinkString(k) + "]9abcdef");
  xtsetcurbox(b);
  struct { SInt32 s, e; SInt16 result, partial; } cases[] = {
      {6, 8, 1, 0}, {6, 31, 1, 0}, {5, 31, 1, 0}, {2, 7, 1, 1}, {7, 33, 1, 1}, {0, 3, 0, 0}, {32, 33, 0, 0}};
  for (auto c : cases) {
    xtsetselection(c.s, c.e);
    boxid text = 0;
    SInt32 o = -1, cl = -1, ds = -1, de = -1;
    SInt16 partial = -1;
    EXPECT_EQ(tbxd_tagselfind(b, &text, &o, &cl, &ds, &de, &partial), c.result) << c.s << "-" << c.e;
    if (!c.result) continue;
    EXPECT_EQ(o, 5);
    EXPECT_EQ(cl, 10);
    EXPECT_EQ(ds, 11);
    EXPECT_EQ(de, 31);
    EXPECT_EQ(partial, c.partial) << c.s << "-" << c.e;
  }
  EXPECT_EQ(tbxd_tagselfindany(b), 1);
  // Deleting keeps the selection on the same characters.
  xtsetselection(7, 33);
  ASSERT_EQ(tbxd_tagseldelete(b), 1);
  SInt32 s, e;
  xtgetselection(&s, &e);
  EXPECT_EQ(s, 6);
  EXPECT_EQ(e, 11);  // 33 - 1 - 21
  EXPECT_EQ(Shown(b), "0123456789abcdef");
  EXPECT_EQ(tbxd_tagselfindany(b), 0);
}

TEST_F(Links, RelinkingReplacesTheLinksInside) {
  boxid b = Text("abcdefghij");
  tbx_keyfield k1 = Link("1", "F"), k2 = Link("2", "F");
  SInt32 s = 2, e = 4;
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &k1), 1);
  // Linking a range that holds another link removes that link's markers first.
  s = 0, e = xtgettextlength(b);
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &k2), 1);
  EXPECT_EQ(Shown(b), "[AIPD]abcdefghij[AIP$:" + LinkString(k2) + "]");
  // Setting with a selection inside a link links the whole link again.
  xtsetcurbox(b);
  xtsetselection(3, 4);
  tbx_keyfield k3 = Link("3", "F");
  SInt32 a = -1, z = -1;
  ASSERT_EQ(tbxd_tagselset(b, &a, &z, &k3, 1), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(z, xtgettextlength(b));
  EXPECT_EQ(Shown(b), "[AIPD]abcdefghij[AIP$:" + LinkString(k3) + "]");
  EXPECT_FALSE(xtcaretshown());
  // A caret inside the link: the link again, the caret hidden before the selection moves.
  xtsetcurbox(b);
  xtsetselection(4, 4);
  ASSERT_TRUE(xtcaretshown());
  ASSERT_EQ(tbxd_tagselset(b, &a, &z, &k3, 0), 1);
  xtgetselection(&s, &e);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(e, 4);
  EXPECT_FALSE(xtcaretshown());
  xtshowcaret();
  // Without a link there, the selection itself is linked.
  ASSERT_EQ(tbxd_tagseldelete(b), 1);
  xtsetselection(1, 3);
  ASSERT_EQ(tbxd_tagselset(b, &a, &z, &k1, 0), 1);
  EXPECT_EQ(Shown(b), "a[AIPD]bc[AIP$:" + LinkString(k1) + "]defghij");
  EXPECT_EQ(a, 1);
  xtsetselection(0, xtgettextlength(b));
  ASSERT_EQ(tbxd_tagselclearselection(b), 1);
  EXPECT_EQ(Shown(b), "abcdefghij");
}

TEST_F(Links, KeysComeFromOtherLinksByKeyType) {
  // A following-key link in a box anchored in a story searches it from three positions
  // past the anchor; a preceding one searches back from the anchor.
  boxid story = Text("ab  cd");
  tbx_keyfield before = Link("BEFORE", "F"), after = Link("AFTER", "F");
  SInt32 s = 0, e = 2;
  ASSERT_EQ(tbxd_tagselinsert(story, &s, &e, &before), 1);
  boxid pict = Picture();
  ASSERT_EQ(xtanchorbox(story, e + 1, pict), noErr);
  const SInt32 anchor = e + 1;
  s = anchor + 4, e = s + 2;
  ASSERT_EQ(tbxd_tagselinsert(story, &s, &e, &after), 1);
  for (SInt32 type : {kTbxdKeyFollowing, kTbxdKeyPreceding}) {
    tbx_keyfield k = Link("{x}-1", "F", type);
    EXPECT_EQ(tbxd_tagkeyfind(&k, pict, 0, 0, -1, -1), 1);
    EXPECT_EQ(P(k.key), type == kTbxdKeyFollowing ? "AFTER-1" : "BEFORE-1");
  }
  // Content keys: the text of the link, normalised, cut at 255 bytes.
  struct { std::string text; std::string key; } content[] = {
      {"  AB   12 ", "AB 12"}, {"    ", ""}, {std::string(300, 'k'), std::string(255, 'k')}, {"a\tb", "a b"}};
  for (auto& c : content) {
    boxid t = Text(c.text);
    tbx_keyfield k = Link("old", "F", kTbxdKeyContent);
    EXPECT_EQ(tbxd_gettextcontents2key(&k, t, 0, xtgettextlength(t), 0), 1);
    EXPECT_EQ(P(k.key), c.key);
  }
  // Group: the first local link among the other members; none: the own key, normalised.
  boxid g1 = Text("one"), g2 = Text("two");
  tbx_keyfield member = Link("G7", "F");
  ASSERT_EQ(tbxd_tagboxset(g2, &member, 0), 1);
  ASSERT_NE(xtgroupboxes({g1, g2}), kXPNoBox);
  tbx_keyfield k = Link("{a}", "F", kTbxdKeyGroup);
  EXPECT_EQ(tbxd_tagkeyfind(&k, g1, 0, 0, -1, -1), 1);
  EXPECT_EQ(P(k.key), "G7");
  boxid h1 = Text("x"), h2 = Text("y");
  ASSERT_NE(xtgroupboxes({h1, h2}), kXPNoBox);
  tbx_keyfield lone = Link("{a}b", "F", kTbxdKeyGroup);
  EXPECT_EQ(tbxd_tagkeyfind(&lone, h1, 0, 0, -1, -1), 0);
  EXPECT_EQ(P(lone.key), "ab");
  tbx_keyfield bad = Link("k", "F", 7);
  EXPECT_EQ(tbxd_tagkeyfind(&bad, h1, 0, 0, -1, -1), 0);
}

}  // namespace
