// Injection and the walker over a data source of the test's own (results on demand) and
// over a data snapshot: values into boxes and runs of text, content back out, undo.
#include <gtest/gtest.h>

#include <map>

#include "EngineTestSupport.h"
#include "WalkFixture.h"
#include "engine/tbxio.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "xtension/ozhelpers.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "oztest/ScratchFolder.h"
#include "xpress/XPPictures.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPTextStyles.h"
#include "mac/Files.h"
#include "xtension/ozcvt.h"
#include "xtension/tbxd_walk.h"
#include "xtension/tbxsettings.h"

using namespace walktest;

namespace {

// A data source of kind 3 whose records are the test's: a key "R<n>" reads result n.
struct FakeSource {
  std::map<std::string, std::string> values;  // "key/field" -> UTF-8
  std::vector<std::string> writes;            // "key/field=value"
};
FakeSource* gFake = nullptr;

std::string Utf8(const tstring& t) { return oztest::A(t); }

SInt16 FakeGet(tstring* value, int32_t* error, StringPtr errtext, ConstStr255Param key, const tbxio_fieldnames& names,
               tbxio_state*, tbxdd_tuple*) {
  const std::string k = oztest::P(key);
  if (k.size() == 2 && k[0] == 'R') {
    *error = -1;
    errtext[0] = 0;
    return SInt16(k[1] - '0');
  }
  auto it = gFake->values.find(k + "/" + oztest::P(names.column));
  if (it == gFake->values.end()) return 6;
  *value = oztest::T(it->second);
  return 0;
}
SInt16 FakeSet(int32_t*, StringPtr, const tstring* value, ConstStr255Param key, const tbxio_fieldnames& names,
               tbxio_state*, tbxdd_tuple*, SInt16, SInt16) {
  gFake->writes.push_back(oztest::P(key) + "/" + oztest::P(names.column) + "=" + Utf8(*value));
  return 0;
}
void FakeClose(tbxio_state*, tbxdd_tuple*, ozlog_state*) {}
const tbxio_kindprocs kFakeProcs{FakeGet, FakeSet, FakeClose};

class Walk : public Doc {
 protected:
  void SetUp() override {
    Doc::SetUp();
    gFake = &fake;
    tbxio_setkindprocs(kTbxioFileMakerRuntime, &kFakeProcs);
    state = tbxio_newstate(kTbxioFileMakerRuntime, kTbxioUnicode);
    ASSERT_NE(state, nullptr);
    dd = std::make_unique<oztest::Loaded>(
        "\t*Code\tName[?\"-none-\"]\tPrice\tDesc[T]\tPic[?\"-\"]\tNote[B]\tSeason[G\";\"]\r");
    ASSERT_EQ(dd->result, 1);
    SetP(ddname, "Test.dd");
    // The placeholder picture of missing files comes from the XTension's resources.
    resfile = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
    ASSERT_GT(resfile, 0);
    ASSERT_EQ(ozlib_initmissingpicthandler(), 1);
  }
  void TearDown() override {
    OzXPResetCallbacks();
    if (resfile > 0) CloseResFile(resfile);
    tbxio_deletestate(&state, tuple(), nullptr);
    dd.reset();
    gFake = nullptr;
    Doc::TearDown();
  }
  tbxdd_tuple* tuple() { return dd->tuple; }
  ozlog_state* log() { return dd->capture.log(); }
  std::vector<int> Messages() { return dd->capture.Messages(); }
  tbx_keyfield L(const std::string& key, const std::string& field, UInt8 flags = 0) {
    tbx_keyfield k = Link(key, field);
    std::memcpy(k.ddname, ddname, sizeof ddname);
    k.flags = flags;
    return k;
  }
  boxid Linked(const std::string& text, const tbx_keyfield& k, SInt16 page = 1) {
    boxid b = Text(text, page);
    EXPECT_EQ(tbxd_tagboxset(b, &k, 0), 1);
    return b;
  }
  // Injects a value straight into [start, end) of the box's text.
  SInt16 Inject(boxid b, SInt32 start, SInt32 end, const std::u16string& v, const tbx_keyfield& k, SInt16 def = 0) {
    tbxd_util* u = nullptr;
    EXPECT_EQ(tbxd_createutil(&u, tuple(), doc), 1);
    xtsetcurbox(b);
    SInt16 r = tbxd_injecttext(b, b, start, end, reinterpret_cast<const xchar*>(v.data()), SInt32(v.size()), def, &k,
                               tuple(), u, log());
    tbxd_deleteutil(&u);
    return r;
  }
  SInt16 Update(SInt32 options = 0, SInt32* count = nullptr) {
    return tbxd_walkdocument(doc, 1, 1, 2, nullptr, kTbxdUpdateDocument, options, tuple(), state, nullptr, log(),
                             count);
  }
  std::string Str(boxid b) {
    std::u16string u;
    xtgettext(b, 0, -1, &u);
    return std::string(u.begin(), u.end());
  }
  FakeSource fake;
  tbxio_state* state = nullptr;
  std::unique_ptr<oztest::Loaded> dd;
  Str255 ddname;
  SInt16 resfile = -1;
};

TEST_F(Walk, PricesAreReformattedInPlace) {
  struct { std::string text, value, result; UInt8 flags; } cases[] = {
      {"Price 1,234.50 net", "99.95", "Price 99.95 net", kTbxLinkP},
      {"Price 1,234.50 net", "1234567.5", "Price 1,234,567.5 net", kTbxLinkP},
      {"Now 12 only", "1500.25", "Now 1,500 only", kTbxLinkP | kTbxLinkO},  // no decimals there to replace
      {"Price on request", "12.50", "Price on request12.50", kTbxLinkP},
      // A value without decimals leaves none of the old ones behind.
      {"Price 9.99 net", "7", "Price 7.00 net", kTbxLinkP},
      {"Price 9.99 net", "", "Price 0.00 net", kTbxLinkP},
  };
  for (auto& c : cases) {
    boxid b = Text(c.text);
    EXPECT_EQ(Inject(b, 0, xtgettextlength(b), std::u16string(c.value.begin(), c.value.end()), L("K", "Price", c.flags)), 1);
    EXPECT_EQ(Str(b), c.result) << c.text;
  }
  EXPECT_EQ(Messages(), std::vector<int>{95});
}

TEST_F(Walk, PlainAndTaggedValues) {
  boxid b = Text("old");
  EXPECT_EQ(Inject(b, 0, 3, u"A\tB\rC\x01" u"D\u2002E~F", L("K", "Name")), 1);
  EXPECT_EQ(Str(b), "A\tB\rCDE\x07" "F");  // the tilde is the field's line break
  // Single line: breaks become spaces, in plain and tagged values alike.
  EXPECT_EQ(Inject(b, 0, xtgettextlength(b), u"one\rtwo", L("K", "Note")), 1);
  EXPECT_EQ(Str(b), "one two");
  EXPECT_EQ(Inject(b, 0, xtgettextlength(b), u"<*L>one\r<*R>two", L("K", "Note", kTbxLinkT)), 1);
  EXPECT_EQ(Str(b), "one two");
  // Tagged text keeps its paragraphs and the text after the range.
  boxid t = Text("[x] tail");
  EXPECT_EQ(Inject(t, 0, 3, u"<B>bold<B> and\rnext", L("K", "Desc", kTbxLinkT)), 1);
  EXPECT_EQ(Str(t), "bold and\rnext tail");
  charrec r;
  SInt16 style;
  xtgetcharattrs(t, 0, &r, &style);
  EXPECT_EQ(r.style & 1, 1);
  xtgetcharattrs(t, 5, &r, &style);
  EXPECT_EQ(r.style & 1, 0);
  // A price link's default value is read as tagged text, not as a price.
  boxid p = Text("Price 5.00");
  EXPECT_EQ(Inject(p, 6, 10, u"<I>ask", L("K", "Price", kTbxLinkP), 1), 1);
  EXPECT_EQ(Str(p), "Price ask");
  // A value that does not scan is logged and the walk goes on.
  EXPECT_EQ(Inject(p, 0, xtgettextlength(p), u"<Zq9(((>x", L("K", "Desc", kTbxLinkT)), 1);
  EXPECT_EQ(Messages(), std::vector<int>{99});
}

TEST_F(Walk, ReadResultsDecideWhatHappens) {
  fake.values["A1/Name"] = "Anvil";
  boxid ok = Linked("old", L("A1", "Name"));
  boxid nofield = Linked("keep", L("A1", "Nope"));   // result 1: message 31
  boxid missing = Linked("gone", L("ZZ", "Name"));    // result 6: the default goes in
  boxid fatal = Linked("stays", L("R8", "Name"), 2);  // result 8 on the second spread
  boxid later = Linked("later", L("A1", "Name"), 2);
  SInt32 count = 0;
  EXPECT_EQ(Update(0, &count), 0);
  EXPECT_EQ(Str(ok), "Anvil");
  EXPECT_EQ(Str(nofield), "keep");
  EXPECT_EQ(Str(missing), "-none-");
  EXPECT_EQ(Str(fatal), "stays");
  EXPECT_EQ(Str(later), "later");  // no box after the fatal one is visited
  EXPECT_EQ(Messages(), (std::vector<int>{31, 36, 38}));
  EXPECT_EQ(count, 4);
  // With option 4 a missing record is passed over silently, its default still put in.
  xtdisposebox(fatal);
  xtinserttext(missing, 0, u"x");
  count = 0;
  EXPECT_EQ(Update(kTbxdWalkPartialData, &count), 1);
  EXPECT_EQ(Str(missing), "-none-");
  EXPECT_EQ(Str(later), "Anvil");
  EXPECT_EQ(Messages(), (std::vector<int>{31, 36, 38, 31}));
  EXPECT_EQ(count, 4);
}

// A link names its descriptor in Mac Roman, the descriptor knows its name in UTF-16: a name
// beyond ASCII matches, without case, and another name still does not.
TEST_F(Walk, DescriptorNamesBeyondASCIIMatchTheirLinks) {
  const std::u16string name = u"Katal\u00F6g.dd";
  std::copy(name.begin(), name.end(), tuple()->name);
  tuple()->name[name.size()] = 0;
  fake.values["A1/Name"] = "Anvil";
  SetP(ddname, "KATAL\x85G.DD");  // Mac Roman: O with diaeresis
  boxid same = Linked("old", L("A1", "Name"));
  SetP(ddname, "Katalog.dd");
  boxid other = Linked("kept", L("A1", "Name"));
  SInt32 count = 0;
  EXPECT_EQ(Update(0, &count), 1);
  EXPECT_EQ(Str(same), "Anvil");
  EXPECT_EQ(Str(other), "kept");
  EXPECT_EQ(count, 1);
}

TEST_F(Walk, PageWalksPassOverChainedAndSkippedBoxes) {
  fake.values["A1/Name"] = "Anvil";
  // A chain whose first box lies on page 2: a walk of page 1 leaves its story to that box.
  boxid first = Text("x", 2);
  boxid second = Text("", 1);
  ASSERT_EQ(xtlinkboxes(first, second), noErr);
  SInt32 s = 0, e = 1;
  ASSERT_EQ(tbxd_tagselinsert(first, &s, &e, &(const tbx_keyfield&)L("A1", "Name")), 1);
  boxid skipped = Linked("skip", L("A1", "Name"));
  const char mark[] = "1";
  xtsetslug(xtgetboxslugs(skipped, 1), kTbxSkipSlug, mark, 1);
  SInt32 count = 0;
  EXPECT_EQ(tbxd_walkdocument(doc, 0, 1, 1, nullptr, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), &count), 1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Str(skipped), "skip");
  EXPECT_EQ(tbxd_walkbox(second, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), &count), 1);
  EXPECT_EQ(Shown(first).substr(0, 11), "[AIPD]Anvil");
  EXPECT_EQ(tbxd_walkbox(skipped, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), &count), 1);
  EXPECT_EQ(Str(skipped), "Anvil");
  EXPECT_EQ(count, 2);
}

TEST_F(Walk, TextLinksShiftWhenAValueGrows) {
  fake.values["A1/Name"] = "Anvil of steel";
  fake.values["B2/Price"] = "2.5";
  boxid b = Text("Get x for $9.00 today");
  SInt32 s = 4, e = 5;
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &(const tbx_keyfield&)L("A1", "Name")), 1);
  s = xtfindhidden(b, 0, kTbxCloseMarker, true);
  s = xthiddendataend(b, s) + 6;  // "$9.00"
  e = s + 4;
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &(const tbx_keyfield&)L("B2", "Price", kTbxLinkP)), 1);
  xtsetcurbox(b);
  const SInt32 n = xtgettextlength(b);
  xtsetselection(n - 5, n);  // "today"
  SInt32 count = 0;
  EXPECT_EQ(Update(0, &count), 1);
  EXPECT_EQ(count, 2);
  std::u16string u;
  xtgettext(b, 0, -1, &u);
  EXPECT_EQ(Shown(b).find("Anvil of steel"), 10u);
  SInt32 a, z;
  xtgetselection(&a, &z);
  EXPECT_EQ(z - a, 5);
  EXPECT_EQ(u.substr(size_t(a), 5), u"today");
  EXPECT_NE(Shown(b).find("$[AIPD]2.5[AIP$"), std::string::npos) << Shown(b);  // "9" and "00" replaced
}

TEST_F(Walk, PictureLinks) {
  fake.values["P1/Pic"] = "Nowhere:missing.tif";
  fake.values["P2/Pic"] = "";
  fake.values["P3/Pic"] = ":pics:lamp.gif";
  fake.values["P5/Pic"] = "::outside.gif";  // never looked up above the folders
  boxid missing = Picture(), empty = Picture(), relative = Picture(), none = Picture(), up = Picture();
  for (auto [box, key] : {std::pair{missing, "P1"}, {empty, "P2"}, {relative, "P3"}, {none, "P4"}, {up, "P5"}})
    ASSERT_EQ(tbxd_tagboxset(box, &(const tbx_keyfield&)L(key, "Pic"), 0), 1);
  EXPECT_EQ(Update(), 1);
  Str255 path;
  boxrec r;
  for (boxid b : {empty, none}) {  // an empty value, or the default "-": no picture
    xtgetboxrec(b, &r);
    EXPECT_EQ(r.haspict, 0);
  }
  EXPECT_EQ(xtgetpicturepath(missing, path), noErr);  // the placeholder, named by the path
  EXPECT_EQ(P(path), "Nowhere:missing.tif");
  EXPECT_EQ(xtgetpicturepath(relative, path), noErr);  // by the file name of a relative path
  EXPECT_EQ(P(path), "lamp.gif");
  EXPECT_EQ(xtgetpicturepath(up, path), noErr);
  EXPECT_EQ(P(path), "outside.gif");
  EXPECT_EQ(Messages(), (std::vector<int>{110, 110, 36, 110}));
}

TEST_F(Walk, UpdateDataWritesContentAndGlobalFields) {
  fake.values["A1/Season"] = fake.values["B2/Season"] = "";  // a global value is added to the record's list
  boxid a = Linked("Anvil", L("A1", "Name"));
  boxid b = Linked("Bolt", L("B2", "Name"), 2);
  Linked("Spring", L("-", "Season"));
  Linked("Autumn", L("-", "Season"), 2);
  boxid p = Text("12.50 only");
  SInt32 s = 0, e = 5;
  ASSERT_EQ(tbxd_tagselinsert(p, &s, &e, &(const tbx_keyfield&)L("A1", "Price", kTbxLinkP)), 1);
  (void)a, (void)b;
  SInt32 count = 0;
  EXPECT_EQ(tbxd_walkdocument(doc, 1, 1, 2, nullptr, kTbxdUpdateData, 0, tuple(), state, state, log(), &count), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"A1/Name=Anvil", "A1/Season=Spring", "A1/Price=12.50",
                                                   "B2/Name=Bolt", "B2/Season=Autumn"}));
  for (int m : Messages()) ADD_FAILURE() << m << ": " << dd->capture.Line(m);
}

TEST_F(Walk, OneUndoStepRestoresWhatTheWalkChanged) {
  fake.values["A1/Name"] = "Anvil";
  fake.values["P2/Pic"] = "";
  boxid t = Linked("old", L("A1", "Name"));
  boxid p = Picture();
  ASSERT_EQ(tbxd_tagboxset(p, &(const tbx_keyfield&)L("P2", "Pic"), 0), 1);
  ASSERT_EQ(ozlib_setmissingpict(p, reinterpret_cast<ConstStr255Param>("\x05x.tif"), 0), noErr);
  const SInt32 steps = OzXPUndoSteps(doc);
  EXPECT_EQ(Update(), 1);
  EXPECT_EQ(OzXPUndoSteps(doc), steps + 1);
  EXPECT_EQ(Str(t), "Anvil");
  boxrec r;
  xtgetboxrec(p, &r);
  EXPECT_EQ(r.haspict, 0);
  ASSERT_EQ(xtundo(doc), noErr);
  EXPECT_EQ(Str(t), "old");
  xtgetboxrec(p, &r);
  EXPECT_EQ(r.haspict, 1);
}

}  // namespace

namespace {

TEST_F(Walk, HostileDataIsLoggedAndPassedOver) {
  // Damaged link strings and lone markers in a story: messages 61 and 60, the rest walked.
  fake.values["A1/Name"] = "Anvil";
  boxid b = Text("one two three");
  xtinserthidden(b, 8, kTbxCloseMarker, "BXNOPE");  // "three" closed by a damaged link
  xtinserthidden(b, 4, kTbxOpenMarker, "");
  SInt32 s = 0, e = 3;
  ASSERT_EQ(tbxd_tagselinsert(b, &s, &e, &(const tbx_keyfield&)L("A1", "Name")), 1);
  xtinserthidden(b, xtgettextlength(b), kTbxOpenMarker, "");  // an opening marker without its partner
  EXPECT_EQ(Update(), 1);
  EXPECT_EQ(Shown(b).substr(0, 11), "[AIPD]Anvil");
  EXPECT_EQ(Messages(), (std::vector<int>{61, 60}));
  // A 16 MB value for a picture is no path; a 1 MB one goes into a text whole.
  fake.values["P1/Pic"] = std::string(16 << 20, 'p');
  fake.values["B2/Name"] = std::string(1 << 20, 'n');
  boxid pict = Picture();
  ASSERT_EQ(tbxd_tagboxset(pict, &(const tbx_keyfield&)L("P1", "Pic"), 0), 1);
  boxid big = Linked("small", L("B2", "Name"));
  EXPECT_EQ(Update(), 1);
  EXPECT_EQ(xtgettextlength(big), 1 << 20);
  EXPECT_EQ(Messages(), (std::vector<int>{61, 60, 61, 60, 108}));
}

}  // namespace

namespace {

TEST_F(Walk, ReKeyingAndChangeMarks) {
  // A descriptor made for re-keying: its first two fields give the new key and the set.
  Handle h = oztest::TextHandle("\t*Code\tNewKey\tSet\tName\r");
  tbxdd_tuple* rekey = nullptr;
  ASSERT_EQ(tbxdd_createtuple(&rekey, OzFile(), oztest::kTestName, h, oztest::PStr(""), 1, log()), 1);
  DisposeHandle(h);
  fake.values["OLD/Set"] = "";
  fake.values["OLD/NewKey"] = "NEW";
  fake.values["SAME/Set"] = "";
  fake.values["SAME/NewKey"] = "SAME";
  fake.values["NONE/Set"] = "";
  fake.values["NONE/NewKey"] = "";
  boxid a = Linked("a", L("OLD", "Name"));
  boxid b = Linked("b", L("SAME", "Name"));
  boxid none = Linked("n", L("NONE", "Name"));  // no new key in its record: it keeps its own
  boxid t = Text("xx text yy");
  SInt32 s = 3, e = 7;
  ASSERT_EQ(tbxd_tagselinsert(t, &s, &e, &(const tbx_keyfield&)L("OLD", "Name")), 1);
  SInt32 count = 0;
  EXPECT_EQ(tbxd_walkdocument(doc, 1, 1, 2, nullptr, kTbxdReplaceKeys, 0, rekey, state, nullptr, log(), &count), 1);
  EXPECT_EQ(count, 2);
  tbx_keyfield k;
  ASSERT_EQ(tbxd_tagboxget(&k, nullptr, 0, a, 1), 1);
  EXPECT_EQ(P(k.key), "NEW");
  ASSERT_EQ(tbxd_tagboxget(&k, nullptr, 0, b, 1), 1);
  EXPECT_EQ(P(k.key), "SAME");
  ASSERT_EQ(tbxd_tagboxget(&k, nullptr, 0, none, 1), 1);
  EXPECT_EQ(P(k.key), "NONE");
  const SInt32 c = xtfindhidden(t, 0, kTbxCloseMarker, true);
  ASSERT_EQ(tbxd_tagselparse(&k, t, c + 1, xthiddendataend(t, c)), 1);
  EXPECT_EQ(P(k.key), "NEW");
  tbxdd_deletetuple(&rekey);
  // Change marks on the linked run of a text only.
  EXPECT_EQ(tbxd_walkselection(t, 0, xtgettextlength(t), kTbxdChangeMarks, kTbxdMarksOn, tuple(), nullptr, nullptr,
                               log(), nullptr),
            1);
  charrec r;
  SInt16 style;
  std::string marks;
  for (SInt32 i : {0, 4, 8, xtgettextlength(t) - 1}) {
    xtgetcharattrs(t, i, &r, &style);
    marks += char('0' + (r.style & 4 ? 1 : 0));
  }
  EXPECT_EQ(marks, "0100");
}

}  // namespace

namespace {

// Updating the document marks, clears or leaves the change marks of the new text by the
// update-document pair (settings words 5060, 5062); the picture-import option (5044) has
// no say in it.
TEST_F(Walk, ChangeMarksOnUpdateFollowTheSettingsPair) {
  tbx_settingsh = NewHandleClear(sizeof(tbx_settingsrec));
  ASSERT_NE(tbx_settingsh, nullptr);
  tbx_setdefaultsettings(tbx_settings());
  fake.values["A1/Name"] = "Anvil";
  struct {
    SInt16 pair0, pair1, option;
    bool wasMarked;
    const char* want;  // the mark of each character of "Anvil"
  } cases[] = {
      {0, 0, 0, false, "00000"}, {0, 0, 1, false, "00000"},  // marks left as they were
      {0, 1, 0, true, "11111"},  {1, 0, 0, false, "11111"},  // marked
      {1, 0, 1, true, "11111"},  {1, 1, 0, true, "00000"},  // cleared
      {1, 1, 1, false, "00000"},
  };
  for (const auto& c : cases) {
    tbx_settings()->updatedocpair[0] = c.pair0;
    tbx_settings()->updatedocpair[1] = c.pair1;
    tbx_settings()->updatedocoption = c.option;
    boxid b = Linked("old", L("A1", "Name"));
    charrec r;
    SInt16 style;
    if (c.wasMarked) {
      xtgetcharattrs(b, 0, &r, &style);
      r.style = 4;
      xtsetcharattrs(b, 0, 3, &r, style);
    }
    EXPECT_EQ(tbxd_walkbox(b, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), nullptr), 1);
    std::string marks;
    for (SInt32 i = 0; i < xtgettextlength(b); ++i) {
      xtgetcharattrs(b, i, &r, &style);
      marks += char('0' + ((r.style & 4) ? 1 : 0));
    }
    EXPECT_EQ(Str(b), "Anvil");
    EXPECT_EQ(marks, c.want) << c.pair0 << "," << c.pair1 << " option " << c.option << (c.wasMarked ? " marked" : "");
    xtdisposebox(b);
  }
  EXPECT_EQ(Messages(), std::vector<int>{});
  DisposeHandle(tbx_settingsh);
  tbx_settingsh = nullptr;
}

TEST_F(Walk, SettingsPassOverHiddenLockedAndPictureBoxes) {
  tbx_settingsh = NewHandleClear(sizeof(tbx_settingsrec));
  ASSERT_NE(tbx_settingsh, nullptr);
  tbx_setdefaultsettings(tbx_settings());
  tbx_settings()->ignorehiddenlayers = 1;
  tbx_settings()->ignorepictures = 1;
  fake.values["A1/Name"] = "Anvil";
  fake.values["P1/Pic"] = "";
  const SInt16 hidden = OzXPAddLayer(doc, u"Hidden", false, false);
  const SInt16 locked = OzXPAddLayer(doc, u"Locked", true, true);
  boxid onHidden = Linked("h", L("A1", "Name"));
  boxid onLocked = Linked("l", L("A1", "Name"));
  boxid marked = Linked("m", L("A1", "Name"));
  boxid plain = Linked("p", L("A1", "Name"));
  boxid pict = Picture();
  ASSERT_EQ(tbxd_tagboxset(pict, &(const tbx_keyfield&)L("P1", "Pic"), 0), 1);
  ASSERT_EQ(ozlib_setmissingpict(pict, reinterpret_cast<ConstStr255Param>("\x05x.tif"), 0), noErr);
  OzXPSetBoxLayer(onHidden, hidden);
  OzXPSetBoxLayer(onLocked, locked);
  boxrec r;
  xtgetboxrec(marked, &r);
  r.hidden = 1;
  xtsetboxrec(marked, &r);
  SInt32 count = 0;
  EXPECT_EQ(Update(0, &count), 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Str(onHidden) + Str(onLocked) + Str(marked) + Str(plain), "hlmAnvil");
  xtgetboxrec(pict, &r);
  EXPECT_EQ(r.haspict, 1);  // pictures are left alone by page walks
  // A locked box is written back from, and a picture box named by the user is walked.
  EXPECT_EQ(tbxd_walkbox(pict, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), &count), 1);
  xtgetboxrec(pict, &r);
  EXPECT_EQ(r.haspict, 0);
  EXPECT_EQ(tbxd_walkdocument(doc, 1, 1, 1, nullptr, kTbxdUpdateData, 0, tuple(), state, state, log(), &count), 1);
  EXPECT_EQ(fake.writes, (std::vector<std::string>{"A1/Name=l", "A1/Name=Anvil"}));
  DisposeHandle(tbx_settingsh);
  tbx_settingsh = nullptr;
}

// A picture file the walk finds by its full path: a 1 x 1 GIF on a volume of its own.
class WalkPictures : public Walk {
 protected:
  void SetUp() override {
    Walk::SetUp();
    ASSERT_EQ(OzMountVolume("Pics", dir.path().c_str(), &vol), noErr);
    dir.Write("lamp.gif", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01"
                                      "\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      43));
  }
  void TearDown() override {
    OzUnmountVolume(vol);
    Walk::TearDown();
  }
  oztest::ScratchFolder dir{"walkpics"};
  SInt16 vol = 0;
};

// A picture replaced by a link keeps the old one's colour and shade; its flips, offsets,
// scales and angles when the link leaves the placement to the user (0), or when the
// picture-import option (settings word 5044) is on and the box showed a picture.
TEST_F(WalkPictures, ReplacedPicturesKeepTheirLook) {
  tbx_settingsh = NewHandleClear(sizeof(tbx_settingsrec));
  ASSERT_NE(tbx_settingsh, nullptr);
  tbx_setdefaultsettings(tbx_settings());
  fake.values["P1/Pic"] = fake.values["P2/Pic"] = fake.values["P3/Pic"] = "Pics:lamp.gif";
  struct Look {
    UInt8 styled;
    SInt16 color;
    Fixed shade;
    UInt8 fliph;
    Fixed angle, scaleh, offsetv;
    SInt16 positioning;
  };
  const Fixed centred = (128 - 1) << 15;  // a 1-point picture in a 128-point box
  const Look kept{1, 5, kFixedOne / 2, 1, 10 << 16, 2 << 16, 3 << 16, -1};
  const Look plain{0, 1, kFixedOne, 0, 0, kFixedOne, 0, -1};
  enum Box { kKept, kPlaced, kPlain, kEmpty };
  struct Case {
    SInt16 option;  // word 5044
    Box box;
    Look want;
  } cases[] = {
      {0, kKept, kept},
      {0, kPlaced, {1, 5, kFixedOne / 2, 0, 0, kFixedOne, centred, 1}},  // plain, centred by the host
      {0, kPlain, plain},
      {0, kEmpty, plain},
      {1, kKept, kept},
      {1, kPlaced, {1, 5, kFixedOne / 2, 1, 10 << 16, 2 << 16, centred, 1}},  // the host kept the look
      {1, kPlain, plain},
      {1, kEmpty, plain},  // no picture to keep the look of
  };
  for (const Case& c : cases) {
    tbx_settings()->updatedocoption = c.option;
    boxid b = Picture();
    if (c.box != kEmpty) {  // an old picture
      ASSERT_EQ(ozlib_setmissingpict(b, reinterpret_cast<ConstStr255Param>("\x05x.tif"), 0), noErr);
    }
    if (c.box != kPlain) {
      boxrec r;
      xtgetboxrec(b, &r);
      r.pictstyled = 1;
      r.pictcolor = 5;
      r.shade = kFixedOne / 2;
      r.fliph = 1;
      r.angle = 10 << 16;
      r.scaleh = 2 << 16;
      r.offsetv = 3 << 16;
      ASSERT_EQ(xtsetboxrec(b, &r), noErr);
    }
    tbx_keyfield k = L(c.box == kPlaced ? "P2" : "P1", "Pic");
    if (c.box == kPlaced) k.placement = 2;
    ASSERT_EQ(tbxd_tagboxset(b, &k, 0), 1);
    EXPECT_EQ(tbxd_walkbox(b, kTbxdUpdateDocument, 0, tuple(), state, nullptr, log(), nullptr), 1);
    boxrec r;
    ASSERT_EQ(xtgetboxrec(b, &r), noErr);
    Str255 path;
    ASSERT_EQ(xtgetpicturepath(b, path), noErr);
    const std::string at = "option " + std::to_string(c.option) + ", box " + std::to_string(int(c.box));
    EXPECT_EQ(P(path), "Pics:lamp.gif") << at;
    EXPECT_EQ(r.pictstyled, c.want.styled) << at;
    EXPECT_EQ(r.pictstyled ? r.pictcolor : 1, c.want.color) << at;
    EXPECT_EQ(r.shade, c.want.shade) << at;
    EXPECT_EQ(r.fliph, c.want.fliph) << at;
    EXPECT_EQ(r.angle, c.want.angle) << at;
    EXPECT_EQ(r.scaleh, c.want.scaleh) << at;
    EXPECT_EQ(r.offsetv, c.want.offsetv) << at;
    EXPECT_EQ(r.positioning, c.want.positioning) << at;
    xtdisposebox(b);
  }
  EXPECT_EQ(Messages(), std::vector<int>{});
  DisposeHandle(tbx_settingsh);
  tbx_settingsh = nullptr;
}

// A picture box in a tagged value is anchored where it stands, three positions, and its
// picture sits as the tags say; a box that fits its picture takes the picture's size.
TEST_F(WalkPictures, TaggedPicturesAreAnchoredAndPlaced) {
  boxid t = Text("see [x] too");
  const std::u16string value = u"<&pb(40,20,,,,,,,,,M,50,200,3,4,10,5,\"Pics:lamp.gif\")>lamp";
  EXPECT_EQ(Inject(t, 4, 7, value, L("K", "Desc", kTbxLinkT)), 1);
  EXPECT_EQ(Messages(), std::vector<int>{});
  EXPECT_EQ(Shown(t), "see @lamp too");
  const boxid pict = xtgetanchoredbox(t, 4);
  ASSERT_NE(pict, kXPNoBox);
  boxrec r;
  ASSERT_EQ(xtgetboxrec(pict, &r), noErr);
  EXPECT_EQ(r.haspict, 1);
  EXPECT_EQ(r.bounds.right - r.bounds.left, 40 << 16);
  EXPECT_EQ(r.scaleh, kFixedOne / 2);
  EXPECT_EQ(r.scalev, 2 * kFixedOne);
  EXPECT_EQ(r.offseth, 3 << 16);
  EXPECT_EQ(r.offsetv, 4 << 16);
  EXPECT_EQ(r.angle, 10 << 16);
  EXPECT_EQ(r.skew, 5 << 16);

  // Fitted (the width's "!") and centred (C): the box takes the picture's width as imported.
  boxid f = Text("[x]");
  EXPECT_EQ(Inject(f, 0, 3, u"<&pb(40!,20,,,,,,,,,C,,,,,,,\"Pics:lamp.gif\")>", L("K", "Desc", kTbxLinkT)), 1);
  EXPECT_EQ(Messages(), std::vector<int>{});
  const boxid fitted = xtgetanchoredbox(f, 0);
  ASSERT_NE(fitted, kXPNoBox);
  ASSERT_EQ(xtgetboxrec(fitted, &r), noErr);
  EXPECT_EQ(r.positioning, 1);
  EXPECT_EQ(r.scaleh, kFixedOne);
  EXPECT_EQ(r.bounds.right - r.bounds.left, 1 << 16);
  EXPECT_EQ(r.bounds.bottom - r.bounds.top, 20 << 16);

  // A missing picture is logged with its path; the box stays, anchored and empty.
  boxid m = Text("[x]");
  EXPECT_EQ(Inject(m, 0, 3, u"<&pb(40,20,,,,,,,,,M,,,,,,,\"Pics:none.gif\")>", L("K", "Desc", kTbxLinkT)), 1);
  EXPECT_EQ(Messages(), std::vector<int>{104});
  EXPECT_EQ(Shown(m), "@");
}

}  // namespace
