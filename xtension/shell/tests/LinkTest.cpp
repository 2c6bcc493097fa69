// Link strings, slugs, the document's descriptor set and encoding words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozcvt.h"
#include "xtension/tbxlib.h"

namespace {

// Writes a counted string, a length byte and then the characters. The byte limits s to 255, and
// the caller picks a field large enough for both.
void SetP(UInt8* p, const std::string& s) {
  p[0] = UInt8(s.size());
  std::memcpy(p + 1, s.data(), s.size());
}

std::string Str(const tbx_keyfield& k) {
  UInt8 buf[2048];
  SInt32 n = -1;
  EXPECT_EQ(tbxlib_tag2string(buf, &n, &k, sizeof buf), 1);
  return std::string(reinterpret_cast<char*>(buf), size_t(n));
}

SInt16 Read(tbx_keyfield* k, const std::string& s) {
  return tbxlib_string2tag(k, reinterpret_cast<const UInt8*>(s.data()), SInt32(s.size()));
}

TEST(XtLinkString, WritesItemsInOrder) {
  tbx_keyfield k{};
  EXPECT_EQ(Str(k), "");
  // The texts show how a number is built. A bare selector takes one digit, as in DE9; N announces
  // a one-digit count, so NE212 holds the two digits 12; M announces a two-digit count, so
  // ME101234567890 holds ten digits. A minus sign is counted too, which gives INT32_MIN a count of
  // 11. Zero fields are left out.
  struct { SInt32 keytype, subfield; const char* text; } numbers[] = {
      {12, 0, "NE212"}, {-1, 0, "NE2-1"}, {1234567890, 0, "ME101234567890"}, {0, 3, "D#3"}, {9, 10, "DE9N#210"},
      {INT32_MIN, 0, "ME11-2147483648"},
  };
  for (auto& c : numbers) {
    tbx_keyfield n{};
    n.keytype = c.keytype;
    n.subfield = c.subfield;
    EXPECT_EQ(Str(n), c.text);
    tbx_keyfield back;
    // back starts uninitialised, so comparing the whole record also checks that the reader clears
    // whatever the string does not mention.
    EXPECT_EQ(Read(&back, c.text), 1) << c.text;
    EXPECT_EQ(std::memcmp(&back, &n, sizeof n), 0) << c.text;
  }
  // Text counts widen in the same way: T has one digit, U two and S three, switching at 10 and at
  // 100.
  struct { size_t length; const char* head; } keys[] = {{9, "TK9"}, {10, "UK10"}, {100, "SK100"}, {255, "SK255"}};
  for (auto& c : keys) {
    tbx_keyfield n{};
    SetP(n.key, std::string(c.length, 'k'));
    EXPECT_EQ(Str(n), c.head + std::string(c.length, 'k'));
  }
  k.flags = kTbxLinkP | kTbxLinkT;
  k.placement = 2;
  SetP(k.ddname, "a.dd");
  SetP(k.key, "K1");
  SetP(k.field, "Price");
  const std::string full = "BPBTDC2TD4a.ddTK2K1TF5Price";
  EXPECT_EQ(Str(k), full);
  UInt8 buf[64];
  SInt32 n;
  // The text is 27 bytes long and a capacity of exactly 27 is enough, so no room for a terminator
  // is asked for.
  EXPECT_EQ(tbxlib_tag2string(buf, &n, &k, SInt32(full.size())), 1);
  EXPECT_EQ(tbxlib_tag2string(buf, &n, &k, SInt32(full.size()) - 1), 0);  // one byte short
  tbx_keyfield back;
  ASSERT_EQ(Read(&back, full), 1);
  EXPECT_EQ(std::memcmp(&back, &k, sizeof k), 0);
}

TEST(XtLinkString, RejectsMalformedStrings) {
  tbx_keyfield k;
  // Rejected forms include a count larger than what follows, as in TK5abc, a count cut short, as
  // in UK1, and a selector without its letter, as in B. TK/a uses the character just below 0, the
  // edge of the digit test. BX passes, so an unknown flag letter is no error.
  struct { std::string text; SInt16 ok; } cases[] = {
      {"", 1},
      {"UF64" + std::string(64, 'f'), 0},  // a field holds 63 bytes
      {"UF63" + std::string(63, 'f'), 1},
      {"SD255" + std::string(255, 'd'), 1},
      {"TX3abcTK2K1", 1},                  // an unknown selector is passed over
      {"AK1x", 0}, {"VK1x", 0}, {"CK1x", 0}, {"TK5abc", 0}, {"UK1", 0}, {"B", 0}, {"DE", 0},
      {"NE5123", 0}, {"BX", 1},
      // counts and values that are no digits reject the string
      {"TK/a", 0}, {"TK-1", 0}, {"UK-9abc", 0}, {"NE2ab", 0}, {"DEx", 0}, {"NE1-", 0}, {"ME1199999999999", 0},
  };
  for (auto& c : cases) EXPECT_EQ(Read(&k, c.text), c.ok) << c.text;
  ASSERT_EQ(Read(&k, "TX3abcTK2K1"), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(k.key + 1), k.key[0]), "K1");
  ASSERT_EQ(Read(&k, ""), 1);
  tbx_keyfield cleared{};
  EXPECT_EQ(std::memcmp(&k, &cleared, sizeof k), 0);
}

TEST(XtLinkString, ARepeatedItemGivesTheRecordOfItsLastValue) {
  // Found by fuzzing: the longer first price style left a byte behind the second.
  tbx_keyfield twice, once;
  // Pce is held as 3, P, c, e; putting BT over it gives 2, B, T and would leave the e behind. The
  // length hides that byte from a string comparison, but not from memcmp.
  ASSERT_EQ(Read(&twice, "TS3PceTS2BT"), 1);
  ASSERT_EQ(Read(&once, "TS2BT"), 1);
  EXPECT_EQ(std::memcmp(&twice, &once, sizeof once), 0);
}

class XtSlugs : public testing::Test {
 protected:
  void SetUp() override {
    doc = OzXPNewDocument();
    OzXPInsertPages(doc, 1, 2, 1);
    fixedrect r{0, 0, 10 << 16, 10 << 16};
    box = xtnewbox(doc, 2, kXPTextBoxTool, &r);
    other = xtnewbox(doc, 2, kXPTextBoxTool, &r);
  }
  void TearDown() override { OzXPCloseAllDocuments(); }
  XPDocRef doc;
  boxid box, other;
};

TEST_F(XtSlugs, CollectionsByKind) {
  xtsetcurbox(box);
  // Object 0 stands for the current box, which is why one is set first. Kind 2 takes a document
  // page, one lower than the host's page number because the master comes first: page 3 is host
  // page 4, while 0 and 4 are out of range. Kind 6 takes the object itself as the collection.
  struct { intptr_t object; SInt16 kind; slugcollref want; } cases[] = {
      {0, 0, xtgetboxslugs(box, 0)},       {0, 3, xtgetboxslugs(box, 0)},       {other, 0, xtgetboxslugs(other, 0)},
      {0, 1, xtgetboxslugs(box, 1)},       {other, 1, xtgetboxslugs(other, 1)}, {1, 2, xtgetpageslugs(doc, 2)},
      {3, 2, xtgetpageslugs(doc, 4)},      {0, 2, nullptr},                     {4, 2, nullptr},
      {0, 4, xtgetdocslugs(doc)},          {0, 5, nullptr},                     {0, 7, nullptr},
      {intptr_t(xtgetdocslugs(doc)), 6, xtgetdocslugs(doc)},
  };
  for (auto& c : cases) EXPECT_EQ(GetSlugCollection(c.object, c.kind), c.want) << c.kind << " " << c.object;
  OzXPShowMasters(doc, true);
  EXPECT_EQ(GetSlugCollection(1, 2), xtgetpageslugs(doc, 1));  // the window shows the masters
}

TEST_F(XtSlugs, CopiesInAndOut) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "TK1", 3);
  ASSERT_EQ(setslug(box, 0, kTbxLinkSlug, h), noErr);
  (*h)[2] = 'X';  // the caller's handle stays the caller's
  Handle got = getslug(box, 0, kTbxLinkSlug);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(*got, size_t(GetHandleSize(got))), "TK1");
  DisposeHandle(got);
  EXPECT_EQ(getslug(box, 1, kTbxLinkSlug), nullptr);
  // A null handle removes the slug and still returns noErr.
  EXPECT_EQ(setslug(box, 0, kTbxLinkSlug, nullptr), noErr);
  EXPECT_EQ(getslug(box, 0, kTbxLinkSlug), nullptr);
  DisposeHandle(h);
}

TEST_F(XtSlugs, DocumentSetName) {
  Str255 name;
  tbxdd_getdocset(name);
  EXPECT_EQ(name[0], 0);
  // The literal is split because a hex escape runs on over hex digits: with Catalog directly
  // behind it, the C and the a would become part of the number.
  ASSERT_EQ(tbxdd_storedocset(reinterpret_cast<ConstStr255Param>("\x07" "Catalog")), noErr);
  EXPECT_TRUE(OzXPDocChanged(doc));
  std::string bytes;
  ASSERT_TRUE(OzXPSlugBytes(xtgetdocslugs(doc), kTbxDocSetSlug, &bytes));
  EXPECT_EQ(bytes, std::string("\x07" "Catalog", 8));
  tbxdd_getdocset(name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Catalog");
  // A slug whose length byte claims more than it holds gives what it holds.
  xtsetslug(xtgetdocslugs(doc), kTbxDocSetSlug, "\xFF" "ab", 3);
  tbxdd_getdocset(name);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "ab");
  OzXPCloseAllDocuments();
  EXPECT_EQ(tbxdd_storedocset(reinterpret_cast<ConstStr255Param>("\x01x")), paramErr);
}

TEST(XtDescriptor, EncodingWords) {
  struct { const char16_t* word; SInt16 ok; SInt32 encoding; } cases[] = {
      {u"", 1, 99},      {u"mac", 1, 3},     {u"Win", 1, 2},  {u"utf-16", 1, 5}, {u"UTF16", 1, 5},
      {u"Unicode", 1, 5}, {u"utf8", 1, 4},   {u"u", 1, 4},    {u"latin", 0, 99}, {u"x", 0, 99},
  };
  for (auto& c : cases) {
    // Starts at 99 to show when the call leaves it alone: for an unknown word, which returns 0,
    // and for an empty one, which returns 1.
    SInt32 enc = 99;
    EXPECT_EQ(tbxdd_mapencoding(reinterpret_cast<const xchar*>(c.word), &enc), c.ok);
    EXPECT_EQ(enc, c.encoding);
  }
}

TEST(XtDescriptor, IcedAliasSize) {
  tbxdd_icedtuple iced{};
  struct { UInt16 size; SInt32 stored; } cases[] = {{0, 0}, {1, 1}, {4096, 4096}, {4097, 0}, {0xFFFF, 0}};
  for (auto& c : cases) {
    // The size sits in bytes 4 and 5 with the high byte first: 4097 goes in as 10 01 hex and,
    // being above 4096, counts as 0.
    iced.alias[4] = UInt8(c.size >> 8);
    iced.alias[5] = UInt8(c.size);
    EXPECT_EQ(tbxdd_icedaliassize(&iced), c.stored) << c.size;
  }
}

}  // namespace
