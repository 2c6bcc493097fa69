/*
 * Tests layouts, stories, saving, pictures, windows, undo and spread order through the host's
 * calls. For saving, Describe turns a document into one string by walking its pages, layers, lists
 * and colours, with DescribeBox writing each box, so that comparing two strings compares two
 * documents. Both share one vector that replaces box ids by numbers, because ids differ once a
 * file is reopened. The fixture gives each test a scratch folder and closes the documents
 * afterwards, since they are state that outlives a test.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <type_traits>

#include "oztest/ScratchFolder.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPBoxSpecs.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xpress/XPPictures.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"
#include "xpress/XPTextStyles.h"

namespace {

// The string reference is destroyed once its units are copied, so a caller must own it and not use
// it again.
std::u16string Take(QXStringRef s) {
  std::u16string out(reinterpret_cast<const char16_t*>(QXStringGetBuffer(s)), size_t(QXStringGetLength(s)));
  QXStringDestroy(s);
  return out;
}

// A failed lookup becomes a name of its own, so page numbers out of range fit in the same table of
// expectations as real ones.
std::u16string PageName(XPDocRef doc, SInt16 page) {
  QXStringRef s = nullptr;
  if (xtgetpagedisplayname(doc, page, &s) != noErr) return u"<none>";
  return Take(s);
}

// ASCII as it is, other units as \uXXXX.
std::string Plain(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      // An escape takes six characters and the closing zero, which fits in 8. A character beyond
      // 16 bits comes out as two escapes, one for each surrogate.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04X", unsigned(c));
      out += esc;
    }
  }
  return out;
}

template <class T>
std::string Hex(const T& rec) {
  // This also turns away records with floating-point fields, where equal values can have different
  // bytes.
  static_assert(std::has_unique_object_representations_v<T>, "padding would differ by chance");
  std::string out;
  const auto* b = reinterpret_cast<const unsigned char*>(&rec);
  // The high half of a byte goes first, so 0x1F gives "1f". Bytes are taken in memory order, so
  // the text of a number depends on the machine and suits only comparisons within one run.
  for (size_t i = 0; i < sizeof rec; ++i) out += "0123456789abcdef"[b[i] >> 4], out += "0123456789abcdef"[b[i] & 15];
  return out;
}

std::string Slugs(slugcollref coll) {
  std::string out;
  for (OSType t : OzXPSlugTypes(coll)) {
    std::string bytes;
    OzXPSlugBytes(coll, t, &bytes);
    // Shifting puts the highest byte first whatever the machine's byte order. The array has no
    // closing zero, which is why the string below is given its length of 4.
    const char type[4] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
    out += " slug " + std::string(type, 4) + "=" + bytes;
  }
  return out;
}

// What the host reads of a box; other boxes by their place in `order` (ids change on reopening).
std::string DescribeBox(boxid b, std::vector<boxid>& order) {
  // A box gets its number when it is first named: the first is #0, the next new one #1. A link to
  // a box not yet described therefore numbers it early, and that entry in `order` is how Describe
  // learns of boxes that no page lists.
  auto name = [&](boxid other) {
    if (other == kXPNoBox) return std::string("none");
    auto at = std::find(order.begin(), order.end(), other);
    // insert returns an iterator into the vector as it is after any move of its storage, so the
    // subtraction below still holds.
    if (at == order.end()) at = order.insert(order.end(), other);
    return "#" + std::to_string(at - order.begin());
  };
  std::ostringstream o;
  // Starting from zero makes a failed read print zeros instead of leftover memory, which would
  // differ between two descriptions.
  boxrec r{};
  xtgetboxrec(b, &r);
  o << "box " << name(b) << " kind " << r.kind << " columns " << r.columns << " at " << r.bounds.left << ","
    << r.bounds.top << "," << r.bounds.right << "," << r.bounds.bottom << " inset " << r.inset << " frame "
    << r.framewidth << " anchored " << int(r.anchored) << " autotext " << int(r.autotext) << " pict "
    << int(r.haspict) << " " << r.picttype << " scale " << r.scaleh << "," << r.scalev << " angle " << r.angle;
  boxspec spec{};
  xtgetboxspec(b, &spec);
  // The box name is read up to its closing zero, unlike the picture path further down, which
  // starts with a length byte.
  o << " shape " << int(spec.shape) << " radius " << spec.radius << " bg " << spec.bgcolor << " blend "
    << spec.blendkind << " valign " << int(spec.valign) << " name " << reinterpret_cast<const char*>(spec.name);
  Boolean visible = false, locked = false;
  xtgetboxlayerstate(b, &visible, &locked);
  // The slash keeps the two slug collections apart, so a slug that moved from one to the other
  // changes the text.
  o << " layer " << xtgetboxlayer(b) << " " << int(visible) << int(locked) << Slugs(xtgetboxslugs(b, 0)) << " /"
    << Slugs(xtgetboxslugs(b, 1));
  Str255 path{};
  if (xtgetpicturepath(b, path) == noErr) o << " path " << std::string(reinterpret_cast<char*>(path + 1), path[0]);
  SInt16 pdfpage = 0, crop = 0;
  if (xtgetplacedpdf(b, &pdfpage, &crop) == noErr) o << " pdf " << pdfpage << "," << crop;
  o << " owner " << OzXPPictureOwner(b) << " group " << name(xtgetgroup(b)) << " next "
    << name(xtgetnextlinkedbox(b));
  for (boxid m : xtgetgroupmembers(b)) o << " member " << name(m);
  std::vector<xtcharrun> chars;
  std::vector<xtpararun> paras;
  // A story is shared by a chain of linked boxes, so it is written only at the chain's first box.
  // A box without a story fails the run calls and gets no text part.
  if (xtgetcharruns(b, &chars) == noErr && xtgetpararuns(b, &paras) == noErr && xtgetprevlinkedbox(b) == kXPNoBox) {
    std::u16string text;
    xtgettext(b, 0, -1, &text);
    o << "\n  text " << Plain(text);
    // A run ends where the index of the attributes changes, even if the records are equal, so the
    // text shows how the story is divided as well as how it looks.
    for (const xtcharrun& c : chars) o << "\n  chars " << c.length << " " << c.kind << " " << c.styleid << " " << Hex(c.rec);
    for (const xtpararun& p : paras) {
      o << "\n  para " << p.length << " " << p.styleid << " " << Hex(p.rec);
      for (const tabrec& t : p.tabs) o << " tab " << Hex(t);
    }
    for (const xthiddenrun& h : xtgethidden(b)) o << "\n  hidden " << h.offset << " " << h.type << " " << h.bytes;
    // Each position is asked in turn and only an anchor answers with a box. Naming that box adds
    // it to `order`, which gets it described later.
    for (SInt32 at = 0; at < SInt32(text.size()); ++at)
      if (boxid a = xtgetanchoredbox(b, at); a != kXPNoBox) o << "\n  anchored at " << at << " " << name(a);
  }
  return o.str();
}

// Every part of a document the host reads back, page by page, box by box, list by list.
std::string Describe(XPDocRef doc) {
  std::ostringstream o;
  QXStringRef s = nullptr;
  if (xtgetlayoutname(xtgetcurlayout(doc), &s) == noErr) o << "layout " << Plain(Take(s));
  o << " page " << xtgetpagewidth(doc) << "x"
    << xtgetpageheight(doc) << Slugs(xtgetdocslugs(doc)) << "\n";
  // `order` lasts for the whole document, so a box keeps its number on whichever page it is
  // mentioned. `described` holds the boxes already written from the pages.
  std::vector<boxid> order, described;
  // Masters and pages share one numbering, masters first: with 2 masters and 3 pages the loop runs
  // from 1 to 5 and pages start at 3.
  const SInt16 masters = xtnummasters(doc), pages = SInt16(masters + xtnumpages(doc));
  for (SInt16 page = 1; page <= pages; ++page) {
    if (page <= masters) {
      QXStringRef prefix = nullptr, name = nullptr;
      xtgetmasterprefix(doc, page, &prefix);
      xtgetmastername(doc, page, &name);
      std::u16string both = Take(prefix) + u"/" + Take(name);
      o << "master " << Plain(both);
    } else {
      std::u16string n = PageName(doc, page);
      o << "page " << Plain(n) << " on " << xtgetpagemaster(doc, page);
    }
    o << Slugs(xtgetpageslugs(doc, page)) << "\n";
    for (boxid b : xtgetboxes(doc, page)) {
      o << DescribeBox(b, order) << "\n";
      described.push_back(b);
    }
  }
  // DescribeBox can append to `order` while this loop runs, so the size is read on each turn and
  // boxes are reached by index; an iterator could be left dangling. The loop ends when no
  // description names a new box.
  for (size_t i = 0; i < order.size(); ++i)  // boxes reached only through others (anchored ones)
    if (std::find(described.begin(), described.end(), order[i]) == described.end())
      o << DescribeBox(order[i], order) << "\n";
  // No count is asked for: layers are numbered from 1, and the first number without a name ends
  // the loop.
  for (SInt16 layer = 1; xtgetlayername(doc, layer, &s) == noErr; ++layer) {
    std::u16string n = Take(s);
    o << "layer " << Plain(n) << "\n";
  }
  for (SInt16 kind : {kXPCharStyleList, kXPParaStyleList, kXPDashList, kXPHJList})
    for (SInt32 i = 0, n = xtgetassetcount(doc, kind); i < n; ++i) {
      SInt16 id = 0;
      xtgetassetid(doc, kind, i, &id);
      xtgetassetname(doc, kind, id, &s);
      std::u16string name = Take(s);
      o << "list " << kind << " " << id << " " << Plain(name);
      stylesheetrec st{};
      // Character styles have a read call of their own and the other kinds go through the
      // paragraph one. The test of the kind then drops the result for dashes and H&Js, which
      // relies on both style lists having lower numbers than kXPDashList.
      if ((kind == kXPCharStyleList ? xtgetcharstyle : xtgetparastyle)(doc, id, &st) == noErr && kind < kXPDashList) {
        o << " " << Hex(st.chars) << " " << Hex(st.para) << " " << st.charstyle << " " << st.basedon << " "
          << st.nextstyle;
        // The tabs are in a Handle, so one dereference gives the block and the cast makes it an
        // array of tabcount records.
        for (SInt16 t = 0; t < st.tabcount; ++t) o << " tab " << Hex(reinterpret_cast<const tabrec*>(*st.tabs)[t]);
      }
      hjrec hj{};
      if (kind == kXPHJList && xtgethj(doc, id, &hj) == noErr)
        o << " " << int(hj.hyphenate) << int(hj.breakcaps) << " " << hj.minbefore << " " << hj.zone << " " << hj.maxspace;
      o << "\n";
    }
  for (SInt32 i = 0, n = xtgetcolorcount(doc); i < n; ++i) {
    SInt16 id = 0;
    xtgetcolorid(doc, i, &id);
    xtgetcolorname(doc, id, &s);
    std::u16string name = Take(s);
    UInt16 first[3] = {}, second[4] = {};
    xtgetcolormodels(doc, id, first, second);
    // The numbers of one model are written without gaps, so 4, 5, 6, 7 come out as "4567", a
    // string that a test below searches for.
    o << "colour " << id << " " << Plain(name) << " " << first[0] << first[1] << first[2]
      << " " << second[0] << second[1] << second[2] << second[3] << "\n";
  }
  return o.str();
}

class XPLayoutTest : public testing::Test {
 protected:
  void TearDown() override { OzXPCloseAllDocuments(); }
  // A file spec in the test's scratch folder.
  FSSpec Scratch(const char* name) {
    // Goes from the folder's POSIX path to its volume and node number, which together with a
    // Pascal name make up a file spec.
    FSRef folder;
    EXPECT_EQ(OzFSRefFromPOSIXPath(mDir.c_str(), &folder), noErr);
    FSCatalogInfo info;
    EXPECT_EQ(FSGetCatalogInfo(&folder, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr), noErr);
    FSSpec spec;
    Str255 n;
    // The length must fit in one byte, so a name can have at most 255 bytes. They are copied
    // without conversion, which suits plain ASCII names.
    n[0] = UInt8(strlen(name));
    memcpy(n + 1, name, n[0]);
    // The result is not checked because the file need not exist yet: FSMakeFSSpec still fills in
    // the spec when it reports fnfErr, and the tests use such specs to save to.
    FSMakeFSSpec(SInt16(info.volume), SInt32(info.nodeID), n, &spec);
    return spec;
  }
  oztest::ScratchFolder mScratch{"xplayout"};
  // This is initialised from mScratch, so it has to be declared after it.
  std::string mDir = mScratch.path();
};

TEST_F(XPLayoutTest, MastersComeBeforePagesAndSectionsNameThem) {
  XPDocRef doc = OzXPNewDocument();
  // The answer is 2 because a new document already has one master. It also starts with one page,
  // which with the five inserted ones makes the 6 expected below.
  EXPECT_EQ(OzXPAddMaster(doc, u"B", u"Master B"), 2);
  ASSERT_EQ(OzXPInsertPages(doc, 1, 5, 2), noErr);
  EXPECT_EQ(xtnumpages(doc), 6);
  EXPECT_EQ(xtnummasters(doc), 2);
  // Sections count pages without the masters. Page 3 is therefore number 5 in the table and begins
  // at iv; page 5 is number 7, where the second section takes over with A-A.
  ASSERT_EQ(OzXPSetSection(doc, 3, u"", 4, 2), noErr);
  ASSERT_EQ(OzXPSetSection(doc, 5, u"A-", 1, 3), noErr);
  struct { SInt16 page; const char16_t* name; } cases[] = {
      {1, u"Master A"}, {2, u"Master B"}, {3, u"1"}, {4, u"2"}, {5, u"iv"}, {6, u"v"}, {7, u"A-A"}, {8, u"A-B"},
      {9, u"<none>"},   {0, u"<none>"},
  };
  for (auto& c : cases) EXPECT_EQ(PageName(doc, c.page), c.name) << c.page;
  // The first page keeps the master it was made with, and the pages inserted after it have the
  // master passed to the insertion.
  EXPECT_EQ(xtgetpagemaster(doc, 3), 1);
  EXPECT_EQ(xtgetpagemaster(doc, 4), 2);
  EXPECT_EQ(xtnumpages(kXPNoDoc), -1);
}

TEST_F(XPLayoutTest, ComposerMarksColumnsBoxesAndOverset) {
  XPDocRef doc = OzXPNewDocument();
  fixedrect r{0, 0, 30 << 16, 62 << 16};  // 2 columns of 24 pt (4 characters), 2 lines each
  boxid a = xtnewbox(doc, 2, kXPTextBoxTool, &r);
  boxid b = xtnewbox(doc, 2, kXPTextBoxTool, &r);
  for (boxid x : {a, b}) {
    boxrec rec;
    xtgetboxrec(x, &rec);
    rec.columns = 2;
    // The box is 62 pt wide, so taking off the 14 pt gutter leaves 48 pt, or 24 pt for each of the
    // two columns. The inset has to be 0 for this to come out.
    rec.gutter = 14 << 16;
    rec.inset = 0;
    xtsetboxrec(x, &rec);
  }
  ASSERT_EQ(xtlinkboxes(a, b), noErr);
  // A link that is already there is refused, not repeated.
  EXPECT_EQ(xtlinkboxes(a, b), paramErr);
  std::u16string text;
  for (int i = 0; i < 20; ++i) text += u"ab ";
  ASSERT_EQ(xtinserttext(b, 0, text), noErr);  // any box of the chain reaches the story
  // Gives one digit for each line record, its kind. The number of records comes from the size of
  // the handle, which the caller owns and must dispose of.
  auto kinds = [](boxid box) {
    std::string out;
    Handle h = xtgetlinerecs(box);
    auto* l = reinterpret_cast<linerec*>(*h);
    for (size_t i = 0; i < size_t(GetHandleSize(h)) / sizeof(linerec); ++i) out += char('0' + l[i].kind);
    DisposeHandle(h);
    return out;
  };
  // A line holds "ab " because the next word would pass four characters. The digits are two lines,
  // the column's end, two lines, then 2 for a story that goes on in the next box.
  EXPECT_EQ(kinds(a), "00100" "2");
  // The two boxes have room for 8 lines of 3 characters, or 24 of the 60, so the last box ends
  // with 3 for overset text.
  EXPECT_EQ(kinds(b), "00100" "3");
  xtdeletetext(a, 20, -1);
  EXPECT_EQ(kinds(a), "00100" "2");
  // Of the 20 characters left, the first box takes 12. The other 8 make three lines here, two in
  // the first column and one in the second, and 4 marks the story's end.
  EXPECT_EQ(kinds(b), "00104");
  EXPECT_EQ(xtinserthidden(a, 0, OzFourCC("AIPD"), "K1"), noErr);  // 1 + 2 positions, no width
  // The hidden run counts in the length: 20 characters and its 3 positions.
  EXPECT_EQ(xtgettextlength(a), 23);
  ASSERT_EQ(xtgethidden(a).size(), 1u);
  EXPECT_EQ(xtgethidden(a)[0].bytes, "K1");
}

TEST_F(XPLayoutTest, SavedDocumentsReopenWhole) {
  XPDocRef doc = OzXPNewDocument();
  OzXPAddMaster(doc, u"B", u"Master B");
  OzXPInsertPages(doc, 1, 2, 2);
  // With two masters, the second page is number 4 for the host, which is where the name p7 is
  // expected after reopening.
  OzXPSetSection(doc, 2, u"p", 7, 0);
  fixedrect r{0, 0, 100 << 16, 100 << 16};
  boxid t = xtnewbox(doc, 3, kXPTextBoxTool, &r);
  boxid p = xtnewbox(doc, 4, kXPPictBoxTool, &r);
  xtinserttext(t, 0, u"hello\rworld");
  charrec c = xtdefaultcharrec();
  c.size = 20 << 16;
  // "hello" and the return fill positions 0 to 5, so this range is exactly "world". The check
  // after reopening reads position 7, inside it.
  xtsetcharattrs(t, 6, 11, &c, 3);
  xtsetslug(xtgetboxslugs(t, 0), OzFourCC("AIPd"), "TK2K1", 5);
  // A slug without bytes must survive as well, so after reopening only its presence is checked.
  xtsetslug(xtgetboxslugs(p, 1), OzFourCC("AIPC"), "", 0);
  xtsetslug(xtgetpageslugs(doc, 4), OzFourCC("pg  "), "4", 1);
  xtsetslug(xtgetdocslugs(doc), OzFourCC("AIPe"), "\x03" "Set", 4);
  // The box settings, style sheet links and colour models go with the document too.
  boxspec spec{};
  // The settings are read first and written back whole, so the fields not touched here keep their
  // values.
  xtgetboxspec(p, &spec);
  spec.shape = 9;
  spec.bgcolor = 5;
  spec.name[0] = 'P';
  xtsetboxspec(p, &spec);
  SInt16 head = OzXPAddParaStyle(doc, u"Head", xtdefaultpararec(), kXPNormalStyle, {});
  // The style names itself as the next style, so the file has to carry a link from an entry to
  // itself.
  OzXPSetStyleLinks(doc, kXPParaStyleList, head, kXPNormalStyle, head);
  SInt16 sky = OzXPAddColor(doc, u"Sky");
  const UInt16 rgb[3] = {1, 2, 3}, cmyk[4] = {4, 5, 6, 7};
  OzXPSetColorModels(doc, sky, rgb, cmyk);
  EXPECT_TRUE(OzXPDocChanged(doc));

  FSSpec file = Scratch("doc.qxd");
  ASSERT_EQ(xtsavedocument(doc, &file), noErr);
  // Saving clears the changed mark that the edits above had set.
  EXPECT_FALSE(OzXPDocChanged(doc));
  OzXPCloseDocument(doc);
  OSErr err;
  XPDocRef back = xtopendocument(&file, &err);
  ASSERT_NE(back, kXPNoDoc) << err;
  EXPECT_EQ(xtnumpages(back), 3);
  EXPECT_EQ(PageName(back, 4), u"p7");
  // The old box ids mean nothing in the reopened document, so the boxes are found again by their
  // page.
  std::vector<boxid> on3 = xtgetboxes(back, 3), on4 = xtgetboxes(back, 4);
  ASSERT_EQ(on3.size(), 1u);
  ASSERT_EQ(on4.size(), 1u);
  std::u16string text;
  xtgettext(on3[0], 0, -1, &text);
  EXPECT_EQ(text, u"hello\rworld");
  SInt16 style;
  xtgetcharattrs(on3[0], 7, &c, &style);
  EXPECT_EQ(c.size, 20 << 16);
  EXPECT_EQ(style, 3);
  std::string bytes;
  EXPECT_TRUE(OzXPSlugBytes(xtgetboxslugs(on3[0], 0), OzFourCC("AIPd"), &bytes));
  EXPECT_EQ(bytes, "TK2K1");
  EXPECT_TRUE(OzXPSlugBytes(xtgetboxslugs(on4[0], 1), OzFourCC("AIPC"), &bytes));
  EXPECT_TRUE(OzXPSlugBytes(xtgetpageslugs(back, 4), OzFourCC("pg  "), &bytes));
  EXPECT_TRUE(OzXPSlugBytes(xtgetdocslugs(back), OzFourCC("AIPe"), &bytes));
  EXPECT_EQ(bytes, std::string("\x03" "Set", 4));
  boxspec backspec{};
  ASSERT_EQ(xtgetboxspec(on4[0], &backspec), noErr);
  EXPECT_EQ(backspec.shape, 9);
  EXPECT_EQ(backspec.bgcolor, 5);
  EXPECT_EQ(backspec.name[0], 'P');
  stylesheetrec rec{};
  ASSERT_EQ(xtgetparastyle(back, head, &rec), noErr);
  EXPECT_EQ(rec.basedon, kXPNormalStyle);
  EXPECT_EQ(rec.nextstyle, head);
  UInt16 first[3], second[4];
  ASSERT_EQ(xtgetcolormodels(back, sky, first, second), noErr);
  EXPECT_EQ(first[2], 3);
  EXPECT_EQ(second[3], 7);

  // A file that is no document opens nothing; the old file survives a failed save.
  FSSpec junk = Scratch("junk.qxd");
  FILE* f = fopen((mDir + "/junk.qxd").c_str(), "w");
  fputs("not a document", f);
  fclose(f);
  EXPECT_EQ(xtopendocument(&junk, &err), kXPNoDoc);
  EXPECT_NE(err, noErr);
  FSSpec missing = Scratch("missing.qxd");
  EXPECT_EQ(xtopendocument(&missing, &err), kXPNoDoc);
  EXPECT_EQ(err, fnfErr);
  // The record a file holds, put into a file of its own, opens as the same document.
  std::string record, junkRecord;
  ASSERT_EQ(OzXPReadDocumentRecord(mDir + "/doc.qxd", &record), noErr);
  ASSERT_EQ(OzXPWriteDocumentFile(mDir + "/copy.qxd", record), noErr);
  FSSpec copy = Scratch("copy.qxd");
  XPDocRef copied = xtopendocument(&copy, &err);
  ASSERT_NE(copied, kXPNoDoc) << err;
  EXPECT_EQ(xtnumpages(copied), 3);
  OzXPCloseDocument(copied);
  EXPECT_EQ(OzXPReadDocumentRecord(mDir + "/junk.qxd", &junkRecord), eofErr);
  EXPECT_EQ(OzXPReadDocumentRecord(mDir + "/missing.qxd", &junkRecord), fnfErr);
  // The folder in this path does not exist, and the write does not create it.
  EXPECT_EQ(OzXPWriteDocumentFile(mDir + "/absent/copy.qxd", record), ioErr);
  // A save first writes to a file of this name beside the target. The folder put in its place has
  // something in it, so it cannot be removed as an empty one could. The save must fail with the
  // old file still whole, which the last line proves by opening it.
  std::filesystem::create_directory(mDir + "/doc.qxd.saving");
  std::filesystem::create_directory(mDir + "/doc.qxd.saving/x");  // the aside file cannot be made
  EXPECT_NE(xtsavedocument(back, &file), noErr);
  EXPECT_NE(xtopendocument(&file, &err), kXPNoDoc);
}

// Whatever the host reads of a document comes back the same from its file: every part of
// the saved blob, written and read by the one description of it.
TEST_F(XPLayoutTest, EveryPartOfTheSavedBlobComesBack) {
  // These values are chosen to differ from one another, so that two fields swapped in the file
  // would show.
  OzXPDocSetup setup;
  setup.width = 500 << 16;
  setup.height = 700 << 16;
  setup.margintop = 20 << 16;
  setup.columns = 2;
  setup.gutter = 9 << 16;
  setup.autotext = true;
  setup.pages = 2;
  XPDocRef doc = OzXPNewDocumentWith(setup);
  OzXPShowMasters(doc, true);
  ASSERT_EQ(OzXPAddMaster(doc, u"B", u"Beta"), 2);
  xtsetslug(xtgetpageslugs(doc, 2), OzFourCC("msl "), "m", 1);
  ASSERT_EQ(OzXPInsertPages(doc, 2, 1, 2), noErr);
  OzXPSetSection(doc, 2, u"s\u00e9", 5, 2);
  const SInt16 top = OzXPAddLayer(doc, u"Top", false, true);
  // The number of the first page after the masters. The boxes below count on from it, so the test
  // does not depend on how many masters there are.
  const SInt16 page = SInt16(xtnummasters(doc) + 1);
  fixedrect r{10 << 16, 20 << 16, 200 << 16, 300 << 16};
  boxid t = xtnewbox(doc, page, kXPTextBoxTool, &r), t2 = xtnewbox(doc, page + 1, kXPTextBoxTool, &r);
  boxid p = xtnewbox(doc, page, kXPPictBoxTool, &r), a = xtnewbox(doc, page, kXPPictBoxTool, &r);
  boxid m1 = xtnewbox(doc, page + 2, kXPPictBoxTool, &r), m2 = xtnewbox(doc, page + 2, kXPTextBoxTool, &r);
  // The text has a second paragraph, an accented letter and a character that takes two UTF-16
  // units, 11 units in all.
  ASSERT_EQ(xtinserttext(t, 0, u"one\rtwo \u00e9\U0001F600"), noErr);
  charrec c = xtdefaultcharrec();
  c.size = 17 << 16;
  const SInt16 strong = OzXPAddCharStyle(doc, u"Strong", c);
  // The range from 1 to 6 crosses the return at 3, so character runs and paragraph runs end at
  // different places.
  ASSERT_EQ(xtsetcharattrs(t, 1, 6, &c, strong), noErr);
  pararec para = xtdefaultpararec();
  para.align = 3;
  tabrec tab{};
  tab.type = 2;
  tab.position = 40 << 16;
  const std::vector<tabrec> tabs{tab, tab};
  const SInt16 head = OzXPAddParaStyle(doc, u"Head", para, strong, tabs);
  // Position 4 is the start of the second paragraph, so the first one keeps its default format and
  // has no tabs.
  ASSERT_EQ(xtsetparaattrs(t, 4, 5, &para, head, &tabs), noErr);
  OzXPSetStyleLinks(doc, kXPParaStyleList, head, kXPNormalStyle, head);
  OzXPSetStyleLinks(doc, kXPCharStyleList, strong, kXPNormalStyle, kXPNoStyle);
  ASSERT_EQ(xtinserthidden(t, 2, OzFourCC("AIPD"), "ab"), noErr);
  // Anchoring comes after the hidden run on purpose: put in at 1, the anchor moves the run on from
  // 2.
  ASSERT_EQ(xtanchorbox(t, 1, a), noErr);
  ASSERT_EQ(xtlinkboxes(t, t2), noErr);
  // The length is given because the data contains zero bytes, and a string made from the literal
  // alone would stop at the first.
  mScratch.Write("p.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01"
                                      "\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      43));
  FSSpec gif = Scratch("p.gif");
  ASSERT_EQ(xtimportpicture(p, &gif, kXPImportPlain), noErr);
  boxspec spec{};
  xtgetboxspec(p, &spec);
  spec.shape = 6;
  spec.radius = 3 << 16;
  spec.bgcolor = 4;
  spec.valign = 2;
  std::strcpy(reinterpret_cast<char*>(spec.name), "Pic");
  ASSERT_EQ(xtsetboxspec(p, &spec), noErr);
  ASSERT_EQ(OzXPSetBoxLayer(p, top), noErr);
  xtsetslug(xtgetboxslugs(p, 0), OzFourCC("AIPd"), "first", 5);
  // This slug begins with a zero byte, so it is lost if its bytes are ever handled as a zero-ended
  // string. The temporary string lives until the call returns.
  xtsetslug(xtgetboxslugs(p, 1), OzFourCC("AIPC"), std::string("\0x", 2).data(), 2);
  ASSERT_NE(xtgroupboxes({m1, m2}), kXPNoBox);
  xtsetslug(xtgetdocslugs(doc), OzFourCC("AIPe"), "\x03" "Set", 4);
  ASSERT_NE(OzXPAddHJ(doc, u"Tight", true), 0);
  const SInt16 sky = OzXPAddColor(doc, u"Sky");
  const UInt16 rgb[3] = {1, 2, 3}, cmyk[4] = {4, 5, 6, 7};
  OzXPSetColorModels(doc, sky, rgb, cmyk);

  // Two descriptions that both lack a part would still be equal, so the loop below first makes
  // sure that each kind of part is really there. "hidden 5" is the run put in at 2 and moved on by
  // the anchor's 3 positions.
  const std::string before = Describe(doc);
  for (const char* part : {"layer Top", "anchored at 1", "member #", "tab ", "hidden 5", "path ", "Tight", "4567",
                           "msl", "s\\u00E9"})
    EXPECT_NE(before.find(part), std::string::npos) << part << " missing from\n" << before;
  FSSpec file = Scratch("all.qxd"), again = Scratch("again.qxd");
  ASSERT_EQ(xtsavedocument(doc, &file), noErr);
  OzXPCloseDocument(doc);
  OSErr err;
  XPDocRef back = xtopendocument(&file, &err);
  ASSERT_NE(back, kXPNoDoc) << err;
  EXPECT_EQ(Describe(back), before);
  // The second round saves a document that came from a file, so anything that loading leaves unfit
  // for saving again shows up as well.
  ASSERT_EQ(xtsavedocument(back, &again), noErr);
  OzXPCloseDocument(back);
  XPDocRef twice = xtopendocument(&again, &err);
  ASSERT_NE(twice, kXPNoDoc) << err;
  EXPECT_EQ(Describe(twice), before);
}

// A picture's path is its file's colon path in Mac Roman, which finds the file again; a
// character Mac Roman lacks is the only one shown as '?'.
TEST_F(XPLayoutTest, APicturesPathIsItsFilesColonPath) {
  XPDocRef doc = OzXPNewDocument();
  fixedrect r{36 << 16, 36 << 16, 136 << 16, 136 << 16};
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                        "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b", 43);
  // The accented letters take two bytes each in UTF-8 and one in Mac Roman: C3 A8 becomes 8F. The
  // literals are split before "e.gif" because the e would otherwise count as a digit of the hex
  // escape.
  struct Case {
    std::string posix, tail;
    bool findsItself;
  } cases[] = {{"Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e.gif", ":Cr\x8Fme br\x9El\x8E" "e.gif", true},
               {"\xE6\x97\xA5.gif", ":?.gif", false}};
  for (const Case& c : cases) {
    mScratch.Write(c.posix, gif);
    FSRef ref;
    FSSpec file;
    // The spec is asked of the file system through an FSRef. Scratch would put the UTF-8 bytes
    // into the name as they are, which is no Mac Roman name.
    ASSERT_EQ(OzFSRefFromPOSIXPath((mDir + "/" + c.posix).c_str(), &ref), noErr);
    ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &file, nullptr), noErr);
    boxid p = xtnewbox(doc, 2, kXPPictBoxTool, &r);
    ASSERT_EQ(xtimportpicture(p, &file, kXPImportPlain), noErr);
    Str255 path;
    ASSERT_EQ(xtgetpicturepath(p, path), noErr);
    const std::string got(reinterpret_cast<const char*>(path + 1), path[0]);
    // Stops here if the path is too short, since the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(got.size(), c.tail.size());
    // Only the end is compared, because the path to the scratch folder depends on the machine.
    EXPECT_EQ(got.substr(got.size() - c.tail.size()), c.tail) << got;
    FSSpec again;
    // With 0 for volume and folder, the full path alone has to lead to the file. The name with '?'
    // matches no file, so the second case must fail.
    EXPECT_EQ(FSMakeFSSpec(0, 0, path, &again) == noErr, c.findsItself) << got;
  }
}

TEST_F(XPLayoutTest, WindowsAndCurrentBox) {
  XPDocRef doc = OzXPNewDocument();
  XPWindowRef w = xtgetdocwindow(doc);
  xtsetwindowattributes(w, 0x10000);
  EXPECT_EQ(xtgetwindowattributes(w), 0x10000u);
  xtinvalwindow(w);
  EXPECT_EQ(OzXPRedrawCount(w), 1);
  fixedrect r{0, 0, 10 << 16, 10 << 16};
  boxid b = xtnewbox(doc, 2, kXPTextBoxTool, &r);
  // Making a box does not make it the current one.
  EXPECT_EQ(xtgetcurbox(), kXPNoBox);
  EXPECT_EQ(xtsetcurbox(b), noErr);
  EXPECT_EQ(xtgetcurbox(), b);
  xtdisposebox(b);
  // Disposing of the current box must leave none current, not the id of a box that is gone.
  EXPECT_EQ(xtgetcurbox(), kXPNoBox);
  EXPECT_EQ(xtnewbox(doc, 99, kXPTextBoxTool, &r), kXPNoBox);
  // An unknown tool is refused in the same way as the page out of range above.
  EXPECT_EQ(xtnewbox(doc, 2, 42, &r), kXPNoBox);
}

// Undo keeps only what changes, and gives back everything that changed since the step began,
// also after it ended (debug builds check each undo against a whole copy as well).
TEST_F(XPLayoutTest, UndoGivesBackEveryChangeSinceTheStepBegan) {
  XPDocRef doc = OzXPNewDocument();
  const SInt16 page = SInt16(xtnummasters(doc) + 1);
  fixedrect r{0, 0, 100 << 16, 100 << 16};
  boxid t = xtnewbox(doc, page, kXPTextBoxTool, &r), q = xtnewbox(doc, page, kXPTextBoxTool, &r);
  boxid gone = xtnewbox(doc, page, kXPTextBoxTool, &r), p = xtnewbox(doc, page, kXPPictBoxTool, &r);
  boxid a = xtnewbox(doc, page, kXPPictBoxTool, &r), m1 = xtnewbox(doc, page, kXPPictBoxTool, &r);
  boxid m2 = xtnewbox(doc, page, kXPPictBoxTool, &r);
  // All of this setup comes before the step begins, so undo has to stop exactly here and keep it.
  xtinserttext(t, 0, u"hello world\r");
  xtinserttext(gone, 0, u"gone");
  xtinserthidden(t, 5, OzFourCC("AIPD"), "");
  xtsetslug(xtgetboxslugs(p, 0), OzFourCC("AIPd"), "old", 3);
  mScratch.Write("p.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01"
                                      "\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      43));
  FSSpec gif = Scratch("p.gif");
  ASSERT_EQ(xtimportpicture(p, &gif, kXPImportPlain), noErr);
  const SInt16 layer = OzXPAddLayer(doc, u"Top", true, false);
  boxrec before{};
  xtgetboxrec(p, &before);

  xtbeginundo(doc, 0);
  xtbeginundo(doc, 0);  // inner steps belong to the outer one
  charrec c = xtdefaultcharrec();
  c.size = 30 << 16;
  ASSERT_EQ(xtsetcharattrs(t, 0, 5, &c, 1), noErr);
  pararec para = xtdefaultpararec();
  para.align = 2;
  ASSERT_EQ(xtsetparaattrs(t, 0, 1, &para, 1, nullptr), noErr);
  // Takes away characters whose attributes were changed just above, so undo has to bring back both
  // the text and its earlier look.
  ASSERT_EQ(xtdeletetext(t, 0, 2), noErr);
  ASSERT_EQ(xtinserttext(t, 0, u"J"), noErr);
  ASSERT_EQ(xtinserttext(t, 1, u"K"), noErr);  // typed on: one edit with the last
  ASSERT_EQ(xtdeletehidden(t, xtfindhidden(t, 0, OzFourCC("AIPD"), true)), noErr);
  ASSERT_EQ(xtinserthidden(t, 1, OzFourCC("TEST"), "ab"), noErr);
  // The range is passed by pointer, so it needs variables of its own.
  SInt32 s0 = 0, e0 = 3;
  ASSERT_EQ(xtdeletehiddenrange(t, OzFourCC("TEST"), &s0, &e0), noErr);
  ASSERT_EQ(xtanchorbox(t, 1, a), noErr);
  ASSERT_EQ(xtsetcharattrs(q, 0, 0, &c, 1), noErr);  // an empty story's own attributes
  ASSERT_EQ(xtlinkboxes(t, q), noErr);
  ASSERT_EQ(xtinserttext(gone, 2, u"--"), noErr);  // edited, then kept whole as it goes
  ASSERT_EQ(xtdisposebox(gone), noErr);
  boxid made = xtnewbox(doc, page, kXPTextBoxTool, &r);
  xtinserttext(made, 0, u"new");
  ASSERT_NE(xtgroupboxes({m1, m2}), kXPNoBox);
  boxrec changed = before;
  changed.framewidth = 4 << 16;
  ASSERT_EQ(xtsetboxrec(p, &changed), noErr);
  ASSERT_EQ(xtpositionpicture(p, 1), noErr);
  boxspec spec{};
  xtgetboxspec(p, &spec);
  spec.bgcolor = 5;
  ASSERT_EQ(xtsetboxspec(p, &spec), noErr);
  ASSERT_EQ(xtsetslug(xtgetboxslugs(p, 0), OzFourCC("AIPd"), "new", 3), noErr);
  ASSERT_EQ(xtsetslug(xtgetboxslugs(p, 1), OzFourCC("AIPC"), "", 0), noErr);
  ASSERT_EQ(OzXPSetBoxLayer(p, layer), noErr);
  ASSERT_EQ(OzXPSetPlacedPDF(p, 2, 1), noErr);
  xtendundo(doc);
  xtendundo(doc);
  // After the step: still undone with it.
  ASSERT_EQ(xtremoveslug(xtgetboxslugs(p, 0), OzFourCC("AIPd")), noErr);
  OzXPSetSlugsLocked(xtgetboxslugs(p, 0), true);
  xtsetcurbox(p);
  // The setting belongs to no document, so it is put back right after the command; left on, it
  // would carry over into other tests.
  xtsetsyssetting(kXPSysQuietCommands, 1);
  ASSERT_EQ(xtdocommand(kXPCmdDeletePicture), noErr);
  xtsetsyssetting(kXPSysQuietCommands, 0);
  // Inserted after both ends of the step, this page must still go with the undo.
  ASSERT_EQ(OzXPInsertPages(doc, 0, 1, 1), noErr);

  ASSERT_EQ(xtundo(doc), noErr);
  EXPECT_EQ(xtundo(doc), paramErr);  // one step only
  std::u16string text;
  xtgettext(t, 0, -1, &text);
  // The character 0xFFFC holds the place of the hidden run that was put in at 5 before the step
  // and deleted during it.
  EXPECT_EQ(text, std::u16string(u"hello") + char16_t(0xFFFC) + u" world\r");
  charrec back{};
  SInt16 style = 0;
  xtgetcharattrs(t, 0, &back, &style);
  EXPECT_EQ(back.size, xtdefaultcharrec().size);
  EXPECT_EQ(xtgetnextlinkedbox(t), kXPNoBox);
  EXPECT_EQ(xtgettextlength(q), 0);
  xtgetcharattrs(q, 0, &back, &style);
  EXPECT_EQ(back.size, xtdefaultcharrec().size);
  // 4 means that the "--" was taken out again too; bringing back the box as it was when disposed
  // of would give 6.
  EXPECT_EQ(xtgettextlength(gone), 4);
  // -1, unlike the 0 of an empty story, shows that the box made during the step no longer exists.
  EXPECT_EQ(xtgettextlength(made), -1);
  EXPECT_EQ(xtgetgroup(m1), kXPNoBox);
  boxrec after{};
  xtgetboxrec(p, &after);
  EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
  xtgetboxrec(a, &after);
  EXPECT_EQ(after.anchored, 0);
  std::string bytes;
  EXPECT_TRUE(OzXPSlugBytes(xtgetboxslugs(p, 0), OzFourCC("AIPd"), &bytes));
  EXPECT_EQ(bytes, "old");
  EXPECT_EQ(xtsetslug(xtgetboxslugs(p, 0), OzFourCC("AIPd"), "x", 1), noErr);  // unlocked again
  EXPECT_FALSE(OzXPSlugBytes(xtgetboxslugs(p, 1), OzFourCC("AIPC"), nullptr));
  EXPECT_EQ(xtgetboxlayer(p), 1);
  EXPECT_EQ(xtnumpages(doc), 1);
  std::vector<boxid> order = xtgetboxes(doc, page);
  // The boxes come back under their old ids and in their old order, with the disposed one in its
  // former place and the group and the new box gone.
  EXPECT_EQ(order, (std::vector<boxid>{t, q, gone, p, a, m1, m2}));
}

}  // namespace

namespace {

// The boxes of each spread in the host's order, as a walk steps through them.
std::string SpreadOrder(XPDocRef doc, SInt16 spreads, const std::vector<boxid>& named) {
  // Writes each box as the letter of its place in `named`: with the first and third boxes on
  // spread 1, the result starts "1:ac ". A spread without boxes still shows its number.
  std::string out;
  for (SInt16 s = 1; s <= spreads; ++s) {
    out += std::to_string(s) + ":";
    for (boxid b = xtfirstbox(doc, s, kXPStackingOrder); b != kXPNoBox; b = xtnextbox(b, kXPStackingOrder))
      out += char('a' + (std::find(named.begin(), named.end(), b) - named.begin()));
    out += " ";
  }
  return out;
}

// The order by spread is kept between calls; every change to the boxes, the masters or the
// pages makes it again (debug builds also check each answer against a scan of the boxes).
TEST_F(XPLayoutTest, TheBoxOrderBySpreadFollowsEveryChange) {
  OzXPDocSetup setup;
  setup.pages = 2;
  XPDocRef doc = OzXPNewDocumentWith(setup);
  fixedrect r{0, 0, 72 << 16, 72 << 16};
  // The count of masters is read at each call, so the page numbers stay right when a master has
  // been added.
  auto page = [&](SInt16 p) { return SInt16(xtnummasters(doc) + p); };
  std::vector<boxid> b;
  // The pages alternate, so the order on each spread differs from plain creation order: a and c on
  // the first, b and d on the second.
  for (SInt16 p : {1, 2, 1, 2}) b.push_back(xtnewbox(doc, page(p), kXPTextBoxTool, &r));
  // This first walk builds the kept order. The checks that follow come after one change each, so a
  // change that fails to renew the order is caught by the next line.
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:ac 2:bd ");
  xtbeginundo(doc, 0);
  b.push_back(xtnewbox(doc, page(1), kXPPictBoxTool, &r));
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:ace 2:bd ");
  ASSERT_EQ(xtanchorbox(b[0], 0, b[2]), noErr);  // an anchored box lies on no spread
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:ae 2:bd ");
  // The group is a box itself and takes its place after its members, as f on their spread.
  b.push_back(xtgroupboxes({b[1], b[3]}));
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:ae 2:bdf ");
  ASSERT_EQ(xtdisposebox(b[4]), noErr);
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:a 2:bdf ");
  ASSERT_EQ(OzXPInsertPages(doc, 0, 1, 1), noErr);  // a page before them moves both spreads on
  EXPECT_EQ(SpreadOrder(doc, 3, b), "1: 2:a 3:bdf ");
  // A new master moves the pages' numbers on by one, but the spreads do not count masters, so the
  // expected order stays the same.
  ASSERT_NE(OzXPAddMaster(doc, u"B", u"Master B"), 0);
  EXPECT_EQ(SpreadOrder(doc, 3, b), "1: 2:a 3:bdf ");
  xtendundo(doc);
  ASSERT_EQ(xtundo(doc), noErr);
  // One undo takes back the new page, the master, the group and the box e, and frees c from its
  // anchor, so the order must be renewed after undo as well.
  EXPECT_EQ(SpreadOrder(doc, 2, b), "1:ac 2:bd ");
}

}  // namespace
