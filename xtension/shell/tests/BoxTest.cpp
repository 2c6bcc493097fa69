// Boxes, pictures and text positions of the utility layer over the host substitute.
#include <gtest/gtest.h>

#include <string>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "xpress/XPErrors.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"
#include "xpress/XPText.h"
#include "xtension/ozdoc.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "XtVolume.h"

namespace {

// Fixed is 16.16, so 2.5 becomes 163840. The cast drops what lies below 1/65536.
constexpr Fixed F(double v) { return Fixed(v * 65536.0); }

// Goes from a POSIX path through an FSRef to the FSSpec that the picture import takes. EXPECT is
// used because the ASSERT macros need a function returning void; after a failure the spec returned
// may be just zeros.
FSSpec Fixture(const std::string& name) {
  FSRef ref;
  FSSpec spec{};
  std::string path = std::string(OZ_FIXTURE_DIR) + "/pictures/" + name;
  EXPECT_EQ(OzFSRefFromPOSIXPath(path.c_str(), &ref), noErr) << path;
  EXPECT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
  return spec;
}

// Each test works in a new document with the callbacks reset, and all documents are closed
// afterwards, so boxes and registrations do not carry over to the next test.
class XtBoxes : public testing::Test {
 protected:
  void SetUp() override {
    OzXPResetCallbacks();
    doc = OzXPNewDocument();
  }
  void TearDown() override {
    OzXPCloseAllDocuments();
    OzXPResetCallbacks();
  }
  // Master pages come first in the numbering, so the first ordinary page follows the last master.
  SInt16 Page1() { return SInt16(xtnummasters(doc) + 1); }
  boxid Box(SInt16 tool, double w, double h) {
    // The rectangle runs top, left, bottom, right, so the height comes before the width. As top
    // and left are 0, bottom and right can be read as height and width in the tests.
    fixedrect r{0, 0, F(h), F(w)};
    return xtnewbox(doc, Page1(), tool, &r);
  }
  boxid Picture(double w, double h, const char* file) {
    boxid b = Box(kXPPictBoxTool, w, h);
    if (file) {
      FSSpec spec = Fixture(file);
      EXPECT_EQ(xtimportpicture(b, &spec, kXPImportPlain), noErr);
    }
    return b;
  }
  // The inset is set through a read, change and write of the whole box record, before any text
  // goes in. With the default 0 the full box width is there for the lines.
  boxid Text(double w, double h, const std::u16string& text, Fixed inset = 0) {
    boxid b = Box(kXPTextBoxTool, w, h);
    boxrec r;
    xtgetboxrec(b, &r);
    r.inset = inset;
    xtsetboxrec(b, &r);
    xtinserttext(b, 0, text);
    return b;
  }
  // Returns a copy: a change to it reaches the box only through xtsetboxrec, and after a library
  // call the record has to be read again.
  boxrec Rec(boxid b) {
    boxrec r{};
    EXPECT_EQ(xtgetboxrec(b, &r), noErr);
    return r;
  }
  XPDocRef doc = kXPNoDoc;
};

TEST_F(XtBoxes, PositioningModes) {
  // Modes 4 and 5 differ in the ratio they take. A 40 by 20 picture in a 100 by 100 box gives 100
  // / 40 = 2.5 and 100 / 20 = 5.0; mode 4 uses the smaller, so the whole picture fits, and mode 5
  // the larger, so the box is filled. Scale and positioning are separate results: with donotscale
  // set, mode 5 still sets positioning 1.
  struct { double w, h; const char* pict; bool noscale; SInt16 mode; Fixed scale; SInt16 positioning; } cases[] = {
      {200, 150, "p10x10.gif", false, 5, 10 << 16, 1},  // 15 and 20 limited to 10.0, not more
      {100, 100, "p40x20.gif", false, 5, 5 << 16, 1},   // the larger of 2.5 and 5.0
      {100, 100, "p40x20.gif", true, 5, 1 << 16, 1},    // the host keeps its scale
      {100, 100, "p40x20.gif", false, 2, 1 << 16, 1},
      {100, 100, "p40x20.gif", false, 3, 1 << 16, 0},
      {100, 100, "p40x20.gif", false, 4, F(2.5), 2},
      {100, 100, "p40x20.gif", false, 1, 1 << 16, -1},
      {100, 100, "p40x20.gif", false, 6, 1 << 16, -1},
  };
  for (auto& c : cases) {
    boxid b = Picture(c.w, c.h, c.pict);
    boxrec r = Rec(b);
    r.donotscale = c.noscale;
    xtsetboxrec(b, &r);
    ozlib_positionpict(b, c.mode);
    r = Rec(b);
    EXPECT_EQ(r.scaleh, c.scale) << c.pict << " mode " << c.mode;
    EXPECT_EQ(r.scalev, c.scale) << c.pict << " mode " << c.mode;
    EXPECT_EQ(r.positioning, c.positioning) << c.pict << " mode " << c.mode;
  }
  // A box without a picture has no size to divide by; it must come through with scale 1.0 and
  // still without a picture.
  boxid empty = Picture(100, 100, nullptr);
  ozlib_positionpict(empty, 5);
  EXPECT_EQ(Rec(empty).scaleh, 1 << 16);
  EXPECT_EQ(Rec(empty).haspict, 0);
}

TEST_F(XtBoxes, ShrinkToContents) {
  EXPECT_EQ(ozlib_shrinkbox2contents(9999, 1, 0, 0, 0, 0, 0, 0, 0), kOzFitNoRecord);
  boxid p = Picture(200, 300, "p100x50.gif");
  EXPECT_EQ(ozlib_shrinkbox2contents(p, 1, 1, 0, 0, 0, 1, 0, 0), kOzFitBadOptions);
  EXPECT_EQ(ozlib_shrinkbox2contents(Picture(50, 50, nullptr), 1, 1, 0, 0, 0, 0, 0, 0), kOzFitNothing);
  // Scaled to the inner width, the box's height follows the picture.
  EXPECT_EQ(ozlib_shrinkbox2contents(p, 1, 1, 0, 0, 0, 0, 0, 0), kOzFitDone);
  boxrec r = Rec(p);
  EXPECT_EQ(r.scaleh, 2 << 16);
  EXPECT_EQ(r.scalev, 2 << 16);
  EXPECT_EQ(r.bounds.bottom - r.bounds.top, 100 << 16);
  EXPECT_EQ(r.bounds.right - r.bounds.left, 200 << 16);
  // Below the minimum the box keeps its size.
  boxid small = Picture(200, 300, "p100x50.gif");
  // Fitted, this box would be 100 pt high, less than the 150 pt passed as the eighth argument.
  EXPECT_EQ(ozlib_shrinkbox2contents(small, 1, 1, 0, 0, 0, 0, 150 << 16, 0), kOzFitTooSmall);
  EXPECT_EQ(Rec(small).bounds.bottom, 300 << 16);

  boxid empty = Text(100, 100, u"");
  boxrec before = Rec(empty);
  EXPECT_EQ(ozlib_shrinkbox2contents(empty, 1, 0, 0, 0, 0, 0, 0, 0), kOzFitNothing);
  boxrec after = Rec(empty);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  // Options are checked before contents: the same empty box gave kOzFitNothing until the seventh
  // argument was set.
  EXPECT_EQ(ozlib_shrinkbox2contents(empty, 1, 0, 0, 0, 0, 1, 0, 0), kOzFitBadOptions);
  // Two lines of 12 pt text: 14.4 pt leading each; the widest line is 5 characters of 6 pt.
  boxid t = Text(200, 300, u"abcde\rabc");
  EXPECT_EQ(ozlib_shrinkbox2contents(t, 1, 0, 0, 0, 1, 0, 0, 0), kOzFitDone);
  r = Rec(t);
  EXPECT_EQ(r.bounds.right - r.bounds.left, 30 << 16);
  // The expected height uses the same fixed-point product as the leading, since 1.2 has no exact
  // 16.16 value and a plain 28.8 could differ in the last bits.
  EXPECT_EQ(r.bounds.bottom - r.bounds.top, 2 * xtfixmul(12 << 16, OzXPFixed(1.2)));
  Handle lines = xtgetlinerecs(t);
  EXPECT_EQ(ozlib_storyoversetorcontainsbrokenwords(lines, t, 1), 0);
  DisposeHandle(lines);
}

TEST_F(XtBoxes, GrowToContents) {
  boxid fits = Text(100, 100, u"a few words");
  EXPECT_EQ(ozlib_growbox2contentsbounded(fits, 400 << 16, 1), 0);
  EXPECT_EQ(Rec(fits).bounds.bottom, 100 << 16);
  // 40 words of 4 characters in a 60 pt column: 2 words a line, 20 lines of 14.4 pt.
  std::u16string words;
  for (int i = 0; i < 40; ++i) words += u"abc ";
  boxid over = Text(60, 50, words);
  // Makes another box current, so that the check below can tell whether growing leaves the current
  // box as it was.
  xtsetcurbox(fits);
  EXPECT_EQ(ozlib_growbox2contentsbounded(over, 600 << 16, 1), 1);
  EXPECT_EQ(xtgetcurbox(), fits);
  Fixed height = Rec(over).bounds.bottom;
  Handle lines = xtgetlinerecs(over);
  EXPECT_EQ(ozlib_storyoversetorcontainsbrokenwords(lines, over, 1), 0);
  DisposeHandle(lines);
  boxrec r = Rec(over);
  // 0x40000 is 4.0 in 16.16. That the text no longer fits shows the height found is within 4 pt of
  // the least possible.
  r.bounds.bottom = height - 0x40000;
  xtsetboxrec(over, &r);
  lines = xtgetlinerecs(over);
  EXPECT_EQ(ozlib_storyoversetorcontainsbrokenwords(lines, over, 0), 1);  // 4 pt less does not fit
  DisposeHandle(lines);
  EXPECT_GE(height, 20 * xtfixmul(12 << 16, OzXPFixed(1.2)));
  // Growing ends at the limit when even that is overset.
  boxid capped = Text(60, 50, words);
  // The text needs at least 20 * 14.4 = 288 pt but may only have 100. The result is 1 here as
  // well, so it does not tell a caller that the text fits.
  EXPECT_EQ(ozlib_growbox2contentsbounded(capped, 100 << 16, 1), 1);
  EXPECT_EQ(Rec(capped).bounds.bottom, 100 << 16);
}

TEST_F(XtBoxes, ChainOffsetsAndBrokenWords) {
  EXPECT_EQ(numpages(), 1);
  // Three chained boxes of 3 lines (12 pt text, 14.4 pt leading in 45 pt).
  std::u16string words;
  for (int i = 0; i < 12; ++i) words += u"abc ";
  // A width of 48 pt holds 8 characters of 6 pt, two words a line, and 45 / 14.4 leaves 3 whole
  // lines. Each box thus takes 24 characters, and the 48 inserted fill a and b.
  boxid a = Text(48, 45, words), b = Text(48, 45, u""), c = Text(48, 45, u"");
  ASSERT_EQ(xtlinkboxes(a, b), noErr);
  ASSERT_EQ(xtlinkboxes(b, c), noErr);
  SInt32 s, e, length = xtgettextlength(a);
  struct { boxid box; SInt32 start, end; } cases[] = {{a, 0, 24}, {b, 24, 48}, {c, 48, length}};
  for (auto& k : cases) {
    ASSERT_EQ(ozlib_box2offsets(&s, &e, k.box), noErr);
    EXPECT_EQ(s, k.start);
    EXPECT_EQ(e, k.end);
  }
  boxid found;
  pagepos pos;
  // The search starts from a, but offset 30 lies in the range 24 to 48, so the box handed back is
  // b.
  EXPECT_EQ(ozlib_offset2pnd(&pos, a, 30, &found), noErr);
  EXPECT_EQ(found, b);
  EXPECT_EQ(pos.page, Page1());

  // Splits the literals after the hex escapes because the letters a to d are hex digits too and
  // would be read as part of the escape. In the first six texts the line can end at the fifth
  // character; the last two have no such place, so a word is broken after 5 letters.
  struct { std::u16string text; SInt16 broken; } words2[] = {
      {u"abcd abcd", 0},     {u"abcd\tabcd", 0},   {u"abcd\x0F" u"abcd", 0},
      {u"abcd\x10" u"abcd", 0}, {u"abcd\x1D" u"abcd", 0}, {u"abcd\x1F" u"abcd", 0},
      {u"abcdefghij", 1},    {u"abcdefghijabcdefghij", 1},
  };
  for (auto& w : words2) {
    boxid t = Text(30, 200, w.text);  // 5 characters a line
    Handle lines = xtgetlinerecs(t);
    // Most of these fifth characters are invisible, so a failure prints the character's code.
    EXPECT_EQ(ozlib_storyoversetorcontainsbrokenwords(lines, t, 1), w.broken) << int(w.text[4]);
    DisposeHandle(lines);
  }
  OzXPCloseAllDocuments();
  EXPECT_EQ(numpages(), -1);
}

TEST_F(XtBoxes, MissingPicturePlaceholder) {
  // The placeholder picture comes from this resource file, which has to stay open for every
  // ozlib_setmissingpict call that should succeed.
  SInt16 file = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/xtension_shell_tests.rsrc", fsRdPerm);
  ASSERT_GT(file, 0);
  ASSERT_EQ(ozlib_initmissingpicthandler(), 1);
  // The placeholder is 48 by 36 pt and the smaller ratio counts. For 24 by 100 that is 0.5 rather
  // than 2.78. For 1 by 1 it would be 0.021, so the floor applies: 0.03 * 65536 cut to 1966.
  struct { double w, h; OSType type; Fixed scale; } cases[] = {
      {500, 500, OzFourCC("JPEG"), 1 << 16},  // never enlarged: its natural size
      {1, 1, 0, 1966},                          // never below 0.03
      {24, 100, OzFourCC("TIFF"), 1 << 15},     // 24 / 48
  };
  for (auto& c : cases) {
    boxid b = Picture(c.w, c.h, nullptr);
    ASSERT_EQ(ozlib_setmissingpict(b, PStr("gon\x8E \xC6.jpg"), c.type), noErr);  // Mac Roman
    boxrec r = Rec(b);
    EXPECT_EQ(r.haspict, 1);
    EXPECT_EQ(r.pictwidth, 48 << 16);
    EXPECT_EQ(r.pictheight, 36 << 16);
    EXPECT_EQ(r.scaleh, c.scale);
    EXPECT_EQ(r.pictbounds.right, xtfixmul(48 << 16, c.scale));
    // A type of 0 falls back to PICT.
    EXPECT_EQ(r.picttype, c.type ? c.type : OzFourCC("PICT"));
    EXPECT_EQ(OzXPPictureOwner(b), OzFourCC("AIPL"));
    Str255 path;
    EXPECT_EQ(ozlib_getpicturepath(path, b), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(path + 1), path[0]), "gon\x8E \xC6.jpg");  // named as it was
  }
  // This flag is shared with cb_xiohandleboxdata. It has to be 0 again once a placeholder is in,
  // or the callback would go on claiming box data that is not ours.
  EXPECT_EQ(ozlib_xioenabled, 0);
  // Outside our own import the box data is left to others.
  xiocbrec rec{};
  EXPECT_EQ(cb_xiohandleboxdata(&rec), 0);
  EXPECT_EQ(rec.claimed, 0);
  ozlib_xioenabled = 1;
  EXPECT_EQ(cb_xiohandleboxdata(&rec), kOzBoxDataClaimed);
  EXPECT_EQ(rec.claimed, 1);
  ozlib_xioenabled = 0;
  CloseResFile(file);
  // With the resource file closed the placeholder cannot be found, and the caller gets
  // resNotFound.
  EXPECT_EQ(ozlib_setmissingpict(Picture(10, 10, nullptr), PStr("x"), 0), resNotFound);
}

TEST(XtPictureFile, CallbacksServeTheSource) {
  Handle h = NewHandle(10);
  for (int i = 0; i < 10; ++i) (*h)[i] = char(i);
  // Ten bytes with the position at 0, and a name that starts with its length byte, 4.
  ozlib_xiosource src{ozlib_xtid, h, 10, 0, {4, 'n', 'a', 'm', 'e'}};
  xiocbrec rec{};
  rec.source = &src;
  char buf[16] = {};
  // Positions are held within 0 to 10: -5 becomes 0 and 99 becomes 10. Reads stop at the end, so 5
  // bytes wanted at 8 give 2 and leave the position at 10. A negative count reads nothing and
  // leaves the position at 2.
  struct { SInt32 setpos, want, got, after; } cases[] = {
      {0, 4, 4, 4}, {8, 5, 2, 10}, {10, 3, 0, 10}, {-5, 3, 3, 3}, {99, 1, 0, 10}, {2, -7, 0, 2},
  };
  for (auto& c : cases) {
    rec.value = c.setpos;
    EXPECT_EQ(cb_xiosetfpos(&rec), 0);
    // The value field carries the position, then the count wanted, then the count read, so it is
    // filled anew before each call.
    rec.value = c.want;
    rec.buffer = buf;
    cb_xioread(&rec);
    EXPECT_EQ(rec.value, c.got) << c.setpos << " " << c.want;
    cb_xiogetfpos(&rec);
    EXPECT_EQ(rec.value, c.after) << c.setpos << " " << c.want;
  }
  cb_xiogeteof(&rec);
  EXPECT_EQ(rec.value, 10);
  // Without a source the read reports a count of 0 as well as ioErr, so nobody takes the buffer
  // for filled.
  xiocbrec none{};
  EXPECT_EQ(cb_xioopen(&none), ioErr);
  cb_xioread(&none);
  EXPECT_EQ(none.value, 0);
  EXPECT_EQ(none.result, ioErr);
  EXPECT_EQ(cb_xiogeteof(&none), ioErr);
  cb_xiogetfinfo(&rec);
  EXPECT_EQ(rec.filetype, OzFourCC("GIFf"));
  EXPECT_EQ(rec.creator, OzFourCC("AIPL"));
  EXPECT_EQ(QXStringGetLength(rec.name), 4);
  // The name is a string that has to be destroyed here after use.
  QXStringDestroy(rec.name);
  DisposeHandle(h);
}

TEST(XtShortcuts, KeyEventText) {
  SInt16 file = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/xtension_shell_tests.rsrc", fsRdPerm);
  ASSERT_GT(file, 0);
  // The codes are Mac virtual key codes: 0x7A is F1, 0 is A and 1 is S. Code 0 is thus a real key,
  // and "None" depends on the event kind or on a code past 0x7F. A key without modifiers gets the
  // prefix "Key".
  struct { xteventref event; const char* text; } cases[] = {
      {{kXPEventKeyDown, 0x7A, kXPCmdKey | kXPShiftKey}, "Cmd-Shift-F1"},
      {{kXPEventKeyDown, 0, kXPOptionKey | kXPControlKey | kXPAlphaLock}, "Opt-Ctrl-Caps-A"},
      {{kXPEventKeyDown, 1, 0}, "Key S"},
      {{kXPEventNone, 0x7A, kXPCmdKey}, "None"},
      {{kXPEventKeyDown, 0x80, 0}, "None"},
  };
  for (auto& c : cases) {
    ozlib_keyeventtostring(&c.event, 29711, 29710);
    // The result lies in the shared tmpstr, which the next call overwrites, so it is compared at
    // once.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tmpstr + 1), tmpstr[0]), c.text);
  }
  CloseResFile(file);
}

TEST(XtAppleEvents, ErrorRange) {
  // Both ends of the range -1799 to -1700 belong to it, and the neighbours on either side do not.
  struct { OSErr err; SInt16 is; } cases[] = {{-1700, 1}, {-1799, 1}, {-1750, 1}, {-1699, 0}, {-1800, 0}, {0, 0}};
  for (auto& c : cases) EXPECT_EQ(ozlib_isaeerror(c.err), c.is) << c.err;
}

}  // namespace
