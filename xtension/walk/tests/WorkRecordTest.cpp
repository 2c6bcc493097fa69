// The walk's work record: buffers, the locale's number marks, display page numbers and
// change marks.
#include <gtest/gtest.h>

#include "WalkFixture.h"
#include "mac/CFLocale.h"
#include "mac/MacMemory.h"
#include "xpress/XPTextFormats.h"
#include "xtension/sigilo.h"
#include "xtension/tbxd_util.h"

using namespace walktest;

namespace {

// Exercises the tbxd_util record and the helpers that work with it, on the document the Doc
// fixture provides. The record tests create it through tbxd_createutil, use it and release it
// through tbxd_deleteutil, while the page number test needs only the open document. Locale and
// document settings are changed before the calls that read them, so the order of the steps
// matters.
class WorkRecord : public Doc {};

TEST_F(WorkRecord, BuffersGrowInSteps) {
  tbxd_util* u = nullptr;
  ASSERT_EQ(tbxd_createutil(&u, nullptr, doc), 1);
  EXPECT_EQ(u->runbufcapacity, 2048u);
  EXPECT_EQ(u->datacapacity, 1024u);
  EXPECT_EQ(GetHandleSize(u->picpath), 40);
  // Requests round up to whole steps of 1024: 1025 needs two, and 5000 needs five, giving 5120.
  struct { UInt32 ask, data; } cases[] = {{1000, 1024}, {1025, 2048}, {2048, 2048}, {5000, 5120}};
  tbxd_utildata(u)[0] = 'x';
  for (auto c : cases) {
    EXPECT_EQ(tbxd_expandutildatasize2(u, c.ask), 1);
    EXPECT_EQ(u->datacapacity, c.data) << c.ask;
  }
  EXPECT_EQ(tbxd_utildata(u)[0], 'x');  // the data buffer keeps its contents
  EXPECT_EQ(tbxd_expandutilrunbufsize2(u, 2049), 1);
  EXPECT_EQ(u->runbufcapacity, 3072u);
  // A failed grow keeps the old capacity.
  EXPECT_EQ(tbxd_expandutildatasize2(u, 0x7FFFFFF0u), 0);
  EXPECT_EQ(u->datacapacity, 5120u);
  // Unlike the data buffer, a failed grow here leaves the run buffer null with capacity 0, so
  // callers can't go on using the old one.
  EXPECT_EQ(tbxd_expandutilrunbufsize2(u, 0x7FFFFFF0u), 0);
  EXPECT_EQ(u->runbufcapacity, 0u);
  EXPECT_EQ(u->runbuf, nullptr);
  tbxd_deleteutil(&u);
  EXPECT_EQ(u, nullptr);
  // The pointer is already null here, so a repeated delete has to be harmless.
  tbxd_deleteutil(&u);
}

TEST_F(WorkRecord, NumberMarksComeFromTheLocaleOrFallBack) {
  struct { const char* locale; xchar decimal, thousands; } cases[] = {
      {"en_US", '.', ','}, {"de_DE", ',', '.'}, {"", '.', ','},  // no formatter: never character 0
  };
  for (auto c : cases) {
    OzCFSetCurrentLocale(c.locale);
    tbxd_util* u = nullptr;
    ASSERT_EQ(tbxd_createutil(&u, nullptr, doc), 1);
    EXPECT_EQ(u->decimalsep, c.decimal) << c.locale;
    EXPECT_EQ(u->thousandssep, c.thousands) << c.locale;
    EXPECT_EQ(u->centsmark, 0x00A2);
    tbxd_deleteutil(&u);
  }
  // The last case leaves the empty locale set, so a known one is put back.
  OzCFSetCurrentLocale("en_US");
}

TEST_F(WorkRecord, DisplayPageNumbersCountTheMastersWhileHidden) {
  OzXPAddMaster(doc, u"B", u"Master B");  // two masters now
  ASSERT_EQ(xtnummasters(doc), 2);
  OzXPSetSection(doc, 1, u"", 4, 2);  // iv, v
  Str255 name;
  // With two masters hidden, page 1 maps to host page 1 + 2 = 3.
  EXPECT_EQ(getdisppagenum(1, name), 0);
  EXPECT_EQ(P(name), "iv");  // host page 3
  EXPECT_EQ(getdisppagenum(2, name), 0);
  EXPECT_EQ(P(name), "v");
  // Failures have their own codes: 5 for page 0, 6 for a null name, 4 for a page past the end or
  // no open document.
  EXPECT_EQ(getdisppagenum(0, name), 5);
  EXPECT_EQ(getdisppagenum(1, nullptr), 6);
  EXPECT_EQ(getdisppagenum(9, name), 4);
  OzXPShowMasters(doc, true);
  // Once masters show, the argument is the host page itself, so 3 now gives the "iv" that 1 gave
  // before.
  EXPECT_EQ(getdisppagenum(3, name), 0);
  EXPECT_EQ(P(name), "iv");
  OzXPCloseAllDocuments();
  EXPECT_EQ(getdisppagenum(1, name), 4);
}

TEST_F(WorkRecord, ChangeMarksTurnTheStyleBitsOfWholeRuns) {
  boxid b = Text("old new old");
  charrec r;
  SInt16 style;
  xtgetcharattrs(b, 4, &r, &style);
  r.style = 4;  // already marked
  // The end offset is exclusive: 4 to 7 covers the three letters of "new".
  xtsetcharattrs(b, 4, 7, &r, style);
  xtsetcurbox(b);
  tbxd_util* u = nullptr;
  ASSERT_EQ(tbxd_createutil(&u, nullptr, doc), 1);
  // Gives one digit per character, overwriting the shared r and style as it reads.
  auto styles = [&] {
    std::string s;
    for (SInt32 i = 0; i < 11; ++i) {
      xtgetcharattrs(b, i, &r, &style);
      s += char('0' + r.style);
    }
    return s;
  };
  EXPECT_EQ(tbxd_setchangemarkstext(b, b, 5, 6, 1, u, nullptr), 1);  // the marked run stays
  EXPECT_EQ(styles(), "00004440000");
  EXPECT_EQ(tbxd_setchangemarkstext(b, b, 0, 2, 1, u, nullptr), 1);  // the run is taken whole
  EXPECT_EQ(styles(), "44444440000");
  EXPECT_EQ(tbxd_setchangemarkstext(b, b, 0, 11, 0, u, nullptr), 1);
  EXPECT_EQ(styles(), "00000000000");
  EXPECT_EQ(tbxd_setchangemarkstext(b, Picture(), 0, 11, 0, u, nullptr), 0);  // message 111
  EXPECT_EQ(tbxd_setchangemarkspicture(), 1);
  tbxd_deleteutil(&u);
}

}  // namespace
