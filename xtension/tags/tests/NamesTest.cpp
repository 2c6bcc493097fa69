// Names of frames, arrowheads and blends, the quote context and the engine's set-up.
#include <gtest/gtest.h>

#include <string>

#include "mac/MacMemory.h"
#include "xpress/XPLists.h"
#include "xpress/XPXTensions.h"
#include "xtension/sigilo.h"

namespace {


// Checks the functions that turn codes into names and names into ids, mostly by walking tables of
// inputs and expected answers. The first tests need no document and also pass codes just outside
// the known range. The index test changes the host's global state and resets it at its end. The
// SigiloLookups tests search a document with known styles and look at the outputs as well as the
// return value, since most failed searches must leave them alone. S turns a length-prefixed string
// into a std::string, and a null pointer into "(none)", so a missing name fails as a plain
// mismatch.
std::string S(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : "(none)"; }

TEST(SigiloNames, BitmapFrames) {
  const std::pair<SInt32, const char*> cases[] = {
      {5, "Yearbook"}, {10, "Certificate"}, {13, "Coupon"}, {15, "Deco Shadow"}, {16, "Deco Plain"},
      {17, "Maze"},    {18, "Ornate"},      {19, "Op Art1"}, {20, "Op Art2"},    {14, nullptr},
      {0, nullptr},    {-1, nullptr},       {21, nullptr}};
  for (const auto& [code, name] : cases) {
    // The buffer starts as the length-prefixed string "old", so an unknown code can be seen to
    // leave it alone: 14 lies between two known codes, yet returns 0 and keeps "old".
    Str255 out = {3, 'o', 'l', 'd'};
    EXPECT_EQ(sigilo_getbitmapframename(out, code), name ? 1 : 0) << code;
    EXPECT_EQ(S(out), name ? name : "old") << code;
    // With no buffer the function still answers whether the code has a name.
    EXPECT_EQ(sigilo_getbitmapframename(nullptr, code), name ? 1 : 0) << code;
  }
}

TEST(SigiloNames, ArrowheadsAndBlends) {
  const char* caps[] = {"Plain", "Right", "Left", "Right Feathered", "Left Feathered", "Double"};
  for (SInt32 i = 0; i < 6; ++i) EXPECT_EQ(S(sigilo_getendcapsname(i)), caps[i]);
  // One step past either end of the six names gives a null pointer, not an empty name.
  EXPECT_EQ(sigilo_getendcapsname(6), nullptr);
  EXPECT_EQ(sigilo_getendcapsname(-1), nullptr);

  const std::tuple<SInt32, const char*, const char*> blends[] = {
      {0, "Solid", "S"},         {10000, "Linear", "L"}, {27672, "Mid-Linear", "M"}, {27673, "Rectangular", "R"},
      {27674, "Diamond", "D"},   {27675, "Circular", "C"}, {27676, "Full Circular", "F"}};
  // Each row is checked both ways: kind 27674 gives row 4, and row 4 gives 27674 back. Names and
  // abbreviations are looked up by the row, not by the kind.
  for (SInt16 row = 0; row < 7; ++row) {
    const auto& [kind, name, abbrev] = blends[row];
    EXPECT_EQ(sigilo_getblendstyle(kind), row);
    EXPECT_EQ(sigilo_getblendstylekind(row), kind);
    EXPECT_EQ(S(sigilo_getblendstylename(row)), name);
    EXPECT_EQ(S(sigilo_getblendstyleabbrev(row)), abbrev);
  }
  // An unknown kind gives -1. The abbreviation lookup answers that value with null, so a failed
  // search can be passed straight on to it.
  EXPECT_EQ(sigilo_getblendstyle(5), -1);
  EXPECT_EQ(sigilo_getblendstyleabbrev(7), nullptr);
  EXPECT_EQ(sigilo_getblendstyleabbrev(-1), nullptr);
}

TEST(SigiloNames, QuoteContext) {
  // Each case holds the previous character, the quote typed and whether that quote opens. After
  // U+2018 a double quote opens but a single one does not. Values outside Unicode, -1 and
  // 0x110000, give 0.
  const std::tuple<SInt32, SInt32, SInt16> cases[] = {
      {7, '"', 1},      {9, '"', 1},      {11, '\'', 1},    {12, '"', 1},     {13, '"', 1},   {15, '"', 1},
      {30, '"', 1},     {' ', '\'', 1},   {0x2002, '"', 1}, {0x2008, '"', 1}, {0x3000, '"', 1},  // host white space
      {0x00A0, '"', 1}, {10, '"', 1},     {'(', '"', 1},    {'[', '\'', 1},   {'{', '"', 1},  {0x201C, '\'', 1},
      {0x2018, '"', 1}, {0x2018, '\'', 0}, {'a', '"', 0},   {'a', '\'', 0},   {0x201D, '"', 0}, {')', '"', 0},
      {-1, '"', 0},     {0x110000, '"', 0}};
  for (const auto& [previous, quote, opens] : cases)
    EXPECT_EQ(sigilo_ispreopen(previous, quote), opens) << std::hex << previous << " " << quote;
}

TEST(SigiloSetup, IndexXTension) {
  const std::pair<OzXPXTensionState, SInt16> cases[] = {{OzXPXTensionState::present, 1},
                                                         {OzXPXTensionState::absent, 0},
                                                         {OzXPXTensionState::refusesToFill, 0},
                                                         {OzXPXTensionState::present, 1}};
  // The flag changes when sigilo_xtsetup runs, so the set-up must follow each change of the host's
  // state. The last row returns to present to show that the flag recovers from 0.
  for (const auto& [state, have] : cases) {
    OzXPSetIndexXTension(state);
    sigilo_xtsetup();
    EXPECT_EQ(sigilo_haveindexxt, have);
  }
  // The add-entry operation is the group's first, the read-entry operation its second; an
  // entry with no story or outside it marks nothing.
  OzXPResetXTensions();
  sigilo_xtsetup();
  // Fatal, because the lines below follow the indexfuncs pointer, which needs the set-up to have
  // succeeded.
  ASSERT_EQ(sigilo_haveindexxt, 1);
  // One dereference of indexfuncs gives a block of function pointers, and the subscript picks a
  // slot. The slots are untyped, so each needs the cast to its own signature before the call.
  auto add = reinterpret_cast<XPIndexAddEntry>(reinterpret_cast<XPFuncPtr*>(*indexfuncs)[0]);
  auto read = reinterpret_cast<XPIndexReadEntry>(reinterpret_cast<XPFuncPtr*>(*indexfuncs)[1]);
  EXPECT_EQ(add(nullptr), 0);
  xtindexentry e{};
  e.text = kXPNoBox;
  EXPECT_EQ(add(&e), 0);
  EXPECT_EQ(read(kXPNoBox, 0, &e), 0);
  // The refused calls must have had no effect on the host, not merely have returned 0.
  EXPECT_EQ(OzXPIndexEntriesAdded(), 0);
  OzXPResetXTensions();
}


// ---- Names in the document's lists ----

const xchar* X(const std::u16string& s) { return reinterpret_cast<const xchar*>(s.c_str()); }

// A document with one added character style, paragraph style and H&J. Searches can then meet both
// these and entries such as Normal and Standard that a new document already has.
class SigiloLookups : public testing::Test {
 protected:
  void SetUp() override {
    doc = OzXPNewDocument();
    head = OzXPAddCharStyle(doc, u"Head", xtdefaultcharrec());
    tabrec tab{};
    // Positions are 16.16 fixed-point numbers, so the shift by 16 makes this 36 points.
    tab.position = 36 << 16;
    // Price refers to Head by its id, so Head has to be added first.
    price = OzXPAddParaStyle(doc, u"Price", xtdefaultpararec(), head, {tab});
    tight = OzXPAddHJ(doc, u"Tight", false);
    // Counted after the additions, so that strings still alive from the set-up are part of the
    // baseline and TearDown sees just what the test itself left behind.
    strings = OzQXStringLiveCount();
  }
  void TearDown() override {
    EXPECT_EQ(OzQXStringLiveCount(), strings);  // every host string made for a search is released
    OzXPCloseAllDocuments();
  }
  XPDocRef doc;
  SInt16 head, price, tight;
  SInt32 strings;
};

TEST_F(SigiloLookups, Colours) {
  OzXPAddColor(doc, u"Pantone 123");
  // The columns are name, document, result and id, where document 0 stands for the fixture's own.
  // One-letter names work without a document and full names with one. A failed search in a
  // document writes kXPNotFound, while one without a document leaves the 99 in place.
  const std::tuple<std::u16string, XPDocRef, SInt16, SInt16> cases[] = {
      {u"k", kXPNoDoc, 1, 1},        {u"K", kXPNoDoc, 1, 1},    {u"C", kXPNoDoc, 1, 5},
      {u"m", kXPNoDoc, 1, 6},        {u"W", kXPNoDoc, 1, 0},    {u"y", kXPNoDoc, 1, 7},
      {u"Black", 0, 1, 1},           {u"blACK", 0, 1, 1},       {u"Pantone 123", 0, 1, 9},
      {u"Mauve", 0, 0, kXPNotFound}, {u"Black", kXPNoDoc, 0, 99}, {u"B", 0, 0, kXPNotFound},
      {std::u16string(64, u'x'), 0, 0, kXPNotFound},  // longer than the host keeps: never found
  };
  for (const auto& [name, which, found, id] : cases) {
    SInt16 out = 99;
    EXPECT_EQ(sigilo_getcolorbyname(&out, X(name), which == 0 ? doc : which), found) << std::string(name.begin(), name.end());
    EXPECT_EQ(out, id) << std::string(name.begin(), name.end());
  }
  // A 64-character name is not found even when the document has one by that name.
  EXPECT_EQ(OzXPAddColor(doc, std::u16string(63, u'z')), 10);
  SInt16 out = 99;
  // A name of 63 characters is still found, whereas the 64 characters in the table above are not.
  EXPECT_EQ(sigilo_getcolorbyname(&out, X(std::u16string(63, u'z')), doc), 1);
  EXPECT_EQ(out, 10);
}

TEST_F(SigiloLookups, AssetsByKind) {
  // The columns are kind, name, result, id and index. The index is the place in the list and can
  // differ from the id. Names match without regard to case, but within the list of the given kind:
  // "Head" is no paragraph style, so both outputs keep their 77.
  const std::tuple<SInt16, std::u16string, SInt16, SInt16, SInt16> cases[] = {
      {kXPCharStyleList, u"Normal", 1, kXPNormalStyle, 0}, {kXPCharStyleList, u"head", 1, head, 1},
      {kXPParaStyleList, u"PRICE", 1, price, 1}, {kXPParaStyleList, u"Head", 0, 77, 77},
      {kXPDashList, u"dotted", 1, 1, 1},      {kXPDashList, u"Thin-Thick", 1, 3, 3},
      {kXPHJList, u"Tight", 1, tight, 1},     {kXPHJList, u"Standard", 1, 0, 0},
      {kXPHJList, u"Price", 0, 77, 77},       {3, u"Normal", 0, 77, 77},
  };
  for (const auto& [kind, name, found, id, index] : cases) {
    SInt16 outid = 77, outindex = 77;
    EXPECT_EQ(sigilo_findassetbyname(&outid, &outindex, kind, X(name), SInt32(name.size()), doc), found)
        << kind << " " << std::string(name.begin(), name.end());
    EXPECT_EQ(outid, id);
    EXPECT_EQ(outindex, index);
  }
  // Both outputs may be null when the caller just wants to know whether the name exists.
  EXPECT_EQ(sigilo_findassetbyname(nullptr, nullptr, kXPHJList, X(u"Tight"), 5, doc), 1);
  SInt16 outid = 77;
  EXPECT_EQ(sigilo_findassetbyname(&outid, nullptr, kXPHJList, X(u"Tight"), 5, kXPNoDoc), 0);
  EXPECT_EQ(outid, 77);
  EXPECT_EQ(sigilo_getlandfbyname(&outid, X(u"Dash Dot"), doc), 1);
  EXPECT_EQ(outid, 2);
  // "Tight" exists, but as an H&J, so this search fails and leaves the 2 from the search before.
  EXPECT_EQ(sigilo_getlandfbyname(&outid, X(u"Tight"), doc), 0);
  EXPECT_EQ(outid, 2);
}

TEST_F(SigiloLookups, StyleSheets) {
  stylesheetrec rec{};
  SInt16 id = 77;
  ASSERT_EQ(sigilo_getparastylebyname(&rec, &id, X(u"price"), doc), 1);
  EXPECT_EQ(id, price);
  EXPECT_EQ(rec.id, price);
  EXPECT_EQ(rec.charstyle, head);
  ASSERT_NE(rec.tabs, nullptr);  // its own copy of the tabs
  EXPECT_EQ(rec.tabcount, 1);
  EXPECT_EQ(reinterpret_cast<tabrec*>(*rec.tabs)[0].position, 36 << 16);
  // The tabs were copied into a handle that now belongs to the caller, who has to dispose of it.
  DisposeHandle(rec.tabs);

  // Either output can be left out: here the record, below the id.
  EXPECT_EQ(sigilo_getcharstylebyname(nullptr, &id, X(u"Head"), doc), 1);
  EXPECT_EQ(id, head);
  EXPECT_EQ(sigilo_getcharstylebyname(&rec, nullptr, X(u"Head"), doc), 1);
  EXPECT_EQ(rec.id, head);
  // No document, or a name of the other list: 0 and the outputs untouched.
  rec.id = 55;
  id = 77;
  EXPECT_EQ(sigilo_getparastylebyname(&rec, &id, X(u"Price"), kXPNoDoc), 0);
  EXPECT_EQ(sigilo_getcharstylebyname(&rec, &id, X(u"Price"), doc), 0);
  EXPECT_EQ(id, 77);
  EXPECT_EQ(rec.id, 55);
}

}  // namespace
