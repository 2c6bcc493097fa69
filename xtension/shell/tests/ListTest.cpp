// Style sheets, H&Js, colours, fonts and masters through the utility layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozdoc.h"
#include "XtVolume.h"

namespace {

class XtLists : public testing::Test {
 protected:
  void SetUp() override { doc = OzXPNewDocument(); }
  void TearDown() override { OzXPCloseAllDocuments(); }
  XPDocRef doc;
};

TEST_F(XtLists, StyleSheetsByIdAndPosition) {
  charrec bold = xtdefaultcharrec();
  bold.style = 1;
  SInt16 head = OzXPAddCharStyle(doc, u"Head", bold);
  tabrec tab{};
  tab.position = 72 << 16;
  SInt16 para = OzXPAddParaStyle(doc, u"Price", xtdefaultpararec(), head, {tab, tab});
  ASSERT_GT(head, 0);
  ASSERT_GT(para, 0);
  stylesheetrec r;
  EXPECT_EQ(ozlib_getcharstylebyid(&r, head, doc), 1);
  EXPECT_EQ(r.chars.style, 1);
  EXPECT_EQ(ozlib_getcharstylebyid(&r, -1, doc), 0);
  EXPECT_EQ(ozlib_getcharstylebyid(&r, head, -1), 0);
  EXPECT_EQ(ozlib_getcharstylebyid(&r, 77, doc), 0);
  // Positions count from 0 and the document's own Normal style takes the first, so the first added
  // style is at 1. A missing id gives -1 here, because 0 is a real position, while the calls that
  // fill a record report it with 0.
  EXPECT_EQ(ozlib_getindexofcharstyle(head, doc), 1);
  EXPECT_EQ(ozlib_getindexofparastyle(para, doc), 1);
  EXPECT_EQ(ozlib_getindexofparastyle(77, doc), -1);
  // The paragraph forms hand over a tab handle of the caller's own.
  for (int byIndex = 0; byIndex < 2; ++byIndex) {
    // Both passes fetch the same style, by id and then by position. Each call yields a handle of
    // its own, so it has to be disposed of inside the loop.
    ASSERT_EQ(byIndex ? ozlib_getparastylebyindex(&r, 1, doc) : ozlib_getparastylebyid(&r, para, doc), 1);
    ASSERT_NE(r.tabs, nullptr);
    EXPECT_EQ(r.tabcount, 2);
    EXPECT_EQ(GetHandleSize(r.tabs), Size(2 * sizeof(tabrec)));
    EXPECT_EQ(reinterpret_cast<tabrec*>(*r.tabs)[1].position, 72 << 16);
    EXPECT_EQ(r.charstyle, head);
    DisposeHandle(r.tabs);
  }
  EXPECT_EQ(ozlib_getcharstylebyindex(&r, 0, doc), 1);
  // Room for 64 characters and the terminator. The 70 characters set below are cut to 64, so the
  // longest name a record keeps still fits.
  xchar name[65];
  xpf_xcscpy_stylename(name, &r);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u"Normal");
  std::u16string longName(70, u'n');
  xpf_stylenamecpy_xcs(&r, reinterpret_cast<const xchar*>(longName.c_str()));
  EXPECT_EQ(r.namelength, 64);
  xpf_xcscpy_stylename(name, &r);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), std::u16string(64, u'n'));
  xpf_SetTabLead(&tab, '.', '_');
  xpf_SetTabAlignOn(&tab, ',');
  xchar a, b;
  xpf_GetTabLead(&tab, &a, &b);
  EXPECT_EQ(a, '.');
  EXPECT_EQ(b, '_');
  EXPECT_EQ(xpf_GetTabAlignOn(&tab), ',');

  hjrec hj;
  // Lands at position 1, behind one H&J the document already has, which makes position 2 the first
  // one past the end.
  SInt16 tight = OzXPAddHJ(doc, u"Tight", false);
  ASSERT_EQ(ozlib_gethandjbyindex(&hj, 1, doc), 1);  // the H&Js' own list, not the paragraph styles'
  EXPECT_EQ(hj.id, tight);
  EXPECT_EQ(hj.hyphenate, 0);
  EXPECT_EQ(ozlib_gethandjbyindex(&hj, 2, doc), 0);
}

TEST_F(XtLists, ColoursFontsAndMasters) {
  // Names match without regard to case. An unknown name also overwrites id, so the 99 set before
  // the call does not survive a failure.
  struct { const char* name; OSErr err; SInt16 id; } colours[] = {
      {"White", noErr, 0}, {"black", noErr, 1}, {"Cyan", noErr, 5}, {"Magenta", noErr, 6}, {"YELLOW", noErr, 7},
      {"Mauve", kXPNotFound, kXPNotFound},
  };
  for (auto& c : colours) {
    SInt16 id = 99;
    EXPECT_EQ(color_findbyname(doc, PStr(c.name), &id), c.err) << c.name;
    EXPECT_EQ(id, c.id) << c.name;
  }
  Str255 name;
  EXPECT_EQ(color_getstring(doc, 6, name), noErr);
  EXPECT_EQ(S(name), "Magenta");
  EXPECT_NE(color_getstring(doc, 99, name), noErr);
  SInt16 font = 0;
  Str255 fname;
  // Eight bytes are the length byte and seven letters.
  std::memcpy(fname, PStr("courier"), 8);
  EXPECT_EQ(getfontnameorid(fname, &font), noErr);
  EXPECT_EQ(font, 3);
  // An empty name turns the lookup round: the id in font becomes the input and fname receives the
  // name.
  fname[0] = 0;
  font = 2;
  EXPECT_EQ(getfontnameorid(fname, &font), noErr);
  EXPECT_EQ(S(fname), "Helvetica");
  // The master has a prefix and a name; the full form joins them with a hyphen, the plain form
  // leaves the prefix out.
  SInt16 m = OzXPAddMaster(doc, u"B", u"Catalog");
  EXPECT_EQ(XTGetMasterName(doc, m, name), noErr);
  EXPECT_EQ(S(name), "Catalog");
  EXPECT_EQ(XTGetFullMasterName(doc, m, name), noErr);
  EXPECT_EQ(S(name), "B-Catalog");
  EXPECT_NE(XTGetMasterName(doc, 9, name), noErr);
}

}  // namespace
