// The document walker with field injection and data extraction, over a real data snapshot
// and its descriptor in a scratch folder: which links a walk visits, what it reads into
// the document, what it writes back, and what it logs.
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "CatalogTestSupport.h"
#include "LogCapture.h"
#include "catalog/IPrefsData.h"
#include "catalog/ITabulonUpdate.h"
#include "engine/XClasses.h"
#include "engine/tbx.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "indesign/IApplication.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextRun.h"
#include <functional>
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/TextUtilities.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "oztest/Frames.h"
#include "oztest/OzFiles.h"

// Allocations that ask not to throw fail while gFailNothrowNew counts down; the others are
// the runtime's own, so what is freed matches what was allocated.
namespace {
int gFailNothrowNew = 0;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (gFailNothrowNew > 0) {
    --gFailNothrowNew;
    return nullptr;
  }
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using namespace cattest;

std::string Utf8(const tstring& t) {
  PMString s(t.data(), int32(t.length()));
  return s.GetUTF8();
}

// A document, a descriptor "Walk.dd" and a snapshot "data.tsv" beside it, the snapshot open
// for reading and writing, and a session log that records message numbers.
class Walker : public CatalogHost {
 protected:
  void SetUp() override {
    CatalogHost::SetUp();
    if (HasFatalFailure()) return;
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, mTemp.path().c_str());
    mDoc = oztest::NewLetterDocument("W", {.pages = 4, .columnsFlag = true});  // four pages, a spread each
    ASSERT_TRUE(mDoc);
    mDB = mDoc->GetDataBase();
    mLayer = oztest::FirstSpreadLayer(mDB);
    mXDoc.reset(new XDocument(mDB));
  }
  void TearDown() override {
    CloseData();
    if (tbx_settingsh) {
      DisposeHandle(tbx_settingsh);
      tbx_settingsh = nullptr;
    }
    mXDoc.reset();
    mDoc.reset();
    OzSetNumberFormat('.', ',');
    mLog.reset();
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    CatalogHost::TearDown();
  }

  // The descriptor's rows (CR between rows) and the snapshot's records, opened.
  void Data(const std::string& descriptor, const std::string& records, SInt16 replacement = 0) {
    CloseData();
    if (!mFiles.Exists("dd")) mFiles.MakeDir("dd");
    mFiles.Write("dd/Walk.dd", descriptor);
    mFiles.Write("dd/data.tsv", records);
    static const UniChar kName[] = {'W', 'a', 'l', 'k', '.', 'd', 'd', 0};
    Str255 nomap = {0};
    ASSERT_EQ(1, tbxdd_createtuple(&mTuple, oztest::FileAt(mFiles / "dd"), kName, nullptr, nomap, replacement, Log()));
    OzDataImportOptions options;
    options.mFieldDelimiter = '\t';
    options.mRepeatSeparator = ';';
    options.mRecordDelimiter = '\r';
    options.mQuoteChar = -1;
    ASSERT_EQ(1, tbxio_createstatesnap(&mState, oztest::FileAt(mFiles / "dd/data.tsv"), nullptr, 1, 1, options,
                                       kTbxioMacRoman, mTuple, Log()));
  }
  void CloseData() {
    if (mState) tbxio_deletestate(&mState, mTuple, Log());
    tbxdd_deletetuple(&mTuple);
  }
  ozlog_state* Log() {
    if (!mLog) mLog = std::make_unique<oztest::LogCapture>();
    return mLog->log();
  }
  std::vector<int> Messages() { return mLog ? mLog->Messages() : std::vector<int>(); }
  // The field of the record as the snapshot holds it now, or "#result".
  std::string Field(const std::string& key, const std::string& field) {
    tstring value;
    int32_t error = 0;
    Str255 text, k, f;
    SetP(k, key, 256);
    SetP(f, field, 256);
    SInt16 r = tbxio_getfieldwithkey(&value, &error, text, k, f, 0, mState, mTuple);
    if (r == kTbxioGetGlobal)  // global fields are not read by field access: the record itself
      r = tbxio_getfieldwithkeysnap(&value, &error, k, tbxdd_getfieldidxbyname(mTuple, f), mState, mTuple);
    return r ? "#" + std::to_string(r) : Utf8(value);
  }

  XPageItem Frame(bool text, double x = 0, double y = 0, int32 spread = 0) {
    UID layer = mLayer;
    if (spread > 0) {
      UID sp = InterfacePtr<ISpreadList>(mDB, mDB->GetRootUID())->GetNthSpreadUID(spread);
      layer = InterfacePtr<IHierarchy>(mDB, sp)->GetChildUID(0);
    }
    return XPageItem(OzPageItem(mDoc.get(), oztest::NewFrame(mDB, layer, PMRect(x, y, x + 200, y + 100), text)));
  }
  // A text frame holding text, linked whole.
  XPageItem Linked(const std::u16string& text, const tbx_keyfield& link, double y = 0, int32 spread = 0) {
    XPageItem f = Frame(true, 0, y, spread);
    SetText(f, text);
    TagText(f, 0, -1, link);
    return f;
  }
  // A text frame that continues the story of `after`.
  XPageItem ThreadFrame(const XPageItem& after, double y) {
    INewFrameCmdData::Params p;
    p.bounds = PMRect(300, y, 500, y + 20);
    p.textFrame = true;
    p.frameList = Get<IMultiColumnTextFrame>(mDB, Get<IGraphicFrameData>(mDB, after.GetUID())->GetTextContentUID())
                      ->GetFrameListUID();
    return XPageItem(OzPageItem(mDoc.get(), oztest::NewFrame(mDB, mLayer, p)));
  }
  void SetText(const XPageItem& frame, const std::u16string& text) {
    OzRef<XStory> s(new XStory(frame));
    if (s->GetLength() > 0) {
      ASSERT_TRUE(s->DeleteText(0, s->GetLength()));
    }
    ASSERT_TRUE(s->PutText(0, reinterpret_cast<const unsigned short*>(text.data()), text.size()));
    s->ClearSelectionTags(0, s->GetLength());
  }
  std::u16string Text(const XPageItem& frame) {
    OzRef<XStory> s(new XStory(frame));
    std::u16string out(size_t(s->GetLength()), u'\0');
    s->GetText(0, s->GetLength(), reinterpret_cast<unsigned short*>(out.data()), out.size());
    return out;
  }
  // Links [start, end) of the frame's story (end -1: to the end).
  void TagText(const XPageItem& frame, long start, long end, const tbx_keyfield& link) {
    if (end < 0) end = long(Text(frame).size());
    ASSERT_EQ(1, tbxd_tagtextset(frame, start, end, &link));
  }
  tbx_keyfield L(const std::string& key, const std::string& field, UInt8 flags = 0, const std::string& price = "",
                 int32_t sub = 0) {
    return Link(u"Walk.dd", key, field, price, sub, 0, 0, flags);
  }

  // The engine's working settings, made on first use (all off).
  tbxprefs& Settings() {
    if (!tbx_settingsh) tbx_settingsh = NewHandleClear(sizeof(tbxprefs));
    return *reinterpret_cast<tbxprefs*>(*tbx_settingsh);
  }
  // A copy of an example picture at rel in the scratch folder.
  void Picture(const std::string& rel) {
    std::ifstream in(OZ_EXAMPLES_DIR "/images/product-96x64-144dpi.tif", std::ios::binary);
    mFiles.Write(rel, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  std::string PlacedPath(const XPageItem& frame) {
    tstring path;
    frame.GetContentsLinkPath(path);
    return Utf8(path);
  }

  SInt16 Walk(tbxd_opcode opcode = kTbxdUpdateDocument, UInt16 flags = 0, long* count = nullptr) {
    long own = 0;
    return tbxd_walkdocument(mXDoc.get(), 1, 0, mXDoc->GetDocumentSpreadCount() - 1, nullptr, opcode, flags, mTuple,
                             mState, mState, Log(), count ? count : &own);
  }

  OzRef<OzDocument> mDoc;
  OzRef<XDocument> mXDoc;
  IDataBase* mDB = nullptr;
  UID mLayer;
  ScratchFolder mFiles{"walk"};
  ScratchFolder mTemp{"walktemp"};
  tbxdd_tuple* mTuple = nullptr;
  tbxio_state* mState = nullptr;
  std::unique_ptr<oztest::LogCapture> mLog;
};

}  // namespace

namespace {

TEST_F(Walker, PlainTextGoesInByTheFieldsOptions) {
  Data("\t*Code\tName\tNote[B]\r", "A1\tAnvil\tx\rB2\ta~b\x01" "c\tone~two\rC3\t\t\r");
  struct {
    const char* key;
    const char* field;
    std::u16string before, after;
  } cases[] = {
      {"A1", "Name", u"old name", u"Anvil"},
      {"B2", "Name", u"x", u"a\nbc"},        // the line-break character, a control character dropped
      {"B2", "Note", u"x", u"one two"},      // option B: line breaks become spaces
      {"C3", "Name", u"gone", u"\uFEFF"},   // an empty value keeps the link findable
  };
  std::vector<XPageItem> frames;
  for (auto& c : cases) {
    frames.push_back(Frame(true, 0, 120.0 * double(frames.size())));
    SetText(frames.back(), c.before);
    TagText(frames.back(), 0, -1, L(c.key, c.field));
  }
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateDocument, 0, &count));
  EXPECT_EQ(long(std::size(cases)), count);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(cases[i].after, Text(frames[i])) << cases[i].key << " " << cases[i].field;
    tbx_keyfield got;
    OzRef<XStory> s(new XStory(frames[i]));
    long a = 0, b = 0;
    EXPECT_TRUE(s->FindFirstTag(&got, 0, s->GetLength(), &a, &b)) << "the link stays on the text";
    EXPECT_EQ(0, a);
    EXPECT_EQ(long(cases[i].after.size()), b);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, AThreadedStoryIsWalkedOnceFromItsFirstFrame) {
  Data("\t*Code\tName\r", "A1\tAnvil\rB2\tBolt\rC3\tCrank\r");
  XPageItem first = Frame(true);
  XPageItem second = ThreadFrame(first, 300);
  XPageItem third = ThreadFrame(second, 400);
  SetText(first, u"aa bb cc dd");
  TagText(first, 0, 2, L("A1", "Name"));
  TagText(first, 3, 5, L("B2", "Nope"));  // unknown field: logged once, the next link still goes in
  TagText(first, 6, 8, L("B2", "Name"));
  TagText(first, 9, 11, L("C3", "Name"));
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateDocument, 0, &count));
  EXPECT_EQ(4, count);
  EXPECT_EQ(u"Anvil bb Bolt Crank", Text(first));
  EXPECT_EQ(std::vector<int>{31}, Messages());

  // The second frame alone walks the whole story.
  SetText(first, u"aa bb");
  TagText(first, 0, 2, L("A1", "Name"));
  TagText(first, 3, 5, L("C3", "Name"));
  count = 0;
  EXPECT_EQ(1, tbxd_walkbox(second, kTbxdUpdateDocument, 0, mTuple, mState, mState, Log(), &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(u"Anvil Crank", Text(first));
  (void)third;
}

// The user's text selection moves with the text the walk changed before it, whether the
// walk names the document or the frame.
TEST_F(Walker, TheUsersTextSelectionMovesWithTheTextBeforeIt) {
  Data("\t*Code\tName\r", "A1\tlonger name\rB2\tB\r");
  XPageItem f = Frame(true);
  LayoutUIUtils::OpenLayoutWindow(mDB);
  XSelectionMgr::GrabInstance();
  auto selected = [&] {
    OzSelection* sel = OzSelectionMgr::GrabSelection();
    auto* text = sel && sel->GetCount() == 1 ? dynamic_cast<const OzTextSelection*>(sel->GetNth(0)) : nullptr;
    return text ? std::make_pair(text->GetRange().GetStart(), text->GetRange().GetEnd()) : std::make_pair(-1, -1);
  };
  for (bool whole : {true, false}) {
    SetText(f, u"ab x yz");
    TagText(f, 0, 2, L("A1", "Name"));
    TagText(f, 3, 4, L("B2", "Name"));
    f.SelectText(OzTextRange(5, 7));
    ASSERT_EQ(std::make_pair(5, 7), selected());
    long count = 0;
    EXPECT_EQ(1, whole ? Walk(kTbxdUpdateDocument, 0, &count)
                       : tbxd_walkbox(f, kTbxdUpdateDocument, 0, mTuple, mState, mState, Log(), &count));
    EXPECT_EQ(u"longer name B yz", Text(f));
    EXPECT_EQ(std::make_pair(14, 16), selected()) << "still on \"yz\"";
  }
  OzSelectionMgr::DeleteInstance();
}

}  // namespace

namespace {

TEST_F(Walker, APriceWithoutStyleGetsNewDigitsInPlace) {
  OzSetNumberFormat(',', '.');
  Data("\t*Code\tPrice\r", "A1\t1234,5\rN1\t-12\rX1\tcall us\r");
  struct {
    const char* key;
    std::u16string before, after;
    UInt8 flags;
  } cases[] = {
      {"A1", u"EUR 12,50", u"EUR 1234,50", kTbxLinkPrice},
      {"A1", u"EUR 1.000,00", u"EUR 1.234,50", kTbxLinkPrice},  // thousands as the old text had them
      {"A1", u"EUR 1,00", u"EUR 1.234,50", kTbxLinkPrice | kTbxLinkThousands},
      {"A1", u"n/a", u"n/a1234,50", kTbxLinkPrice},              // no digits: appended, message 95
      {"A1", u"12", u"1234", kTbxLinkPrice},                     // no decimal group: none written
      {"A1", u"EUR ,99", u"EUR 1234,50", kTbxLinkPrice},        // the empty group at the separator
      {"N1", u"EUR 1,00", u"EUR -12,00", kTbxLinkPrice},         // a negative price keeps its sign
      {"X1", u"EUR 1,00", u"EUR 1,00", kTbxLinkPrice},           // a value of no digit: unchanged, message 98
  };
  std::vector<XPageItem> frames;
  for (auto& c : cases) {
    frames.push_back(Frame(true, 0, 120.0 * double(frames.size())));
    SetText(frames.back(), c.before);
    TagText(frames.back(), 0, -1, L(c.key, "Price", c.flags));
  }
  EXPECT_EQ(1, Walk());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(cases[i].after, Text(frames[i])) << i;
  EXPECT_EQ((std::vector<int>{95, 98}), Messages());
  EXPECT_NE(std::string::npos, mLog->Line(95).find("A1 / Price"));
  EXPECT_NE(std::string::npos, mLog->Line(98).find("call us"));
}

// The new digits take the link of the digits they replace, not the attributes of the
// unlinked text before them: a second update finds the whole price again.
TEST_F(Walker, APriceLinkedAfterOtherTextKeepsItsLinkOnEveryNewDigit) {
  OzSetNumberFormat(',', '.');
  Data("\t*Code\tPrice\r", "A1\t1234,5\r");
  XPageItem f = Frame(true);
  SetText(f, u"EUR 12,50");
  TagText(f, 4, -1, L("A1", "Price", kTbxLinkPrice));
  for (int pass = 0; pass < 2; pass++) {
    EXPECT_EQ(1, Walk());
    EXPECT_EQ(u"EUR 1234,50", Text(f)) << pass;
    OzRef<XStory> s(new XStory(f));
    std::unique_ptr<OzTextRunIterator> runs(s->NewTextRunIterator(0, s->GetLength()));
    std::vector<std::pair<long, bool>> linked;  // each run's start and whether it carries the link
    for (OzTextRun* r = runs->FirstObject(); r; r = runs->NextObject()) linked.push_back({r->GetStart(), XStory::GetTag(*r, nullptr)});
    EXPECT_EQ((std::vector<std::pair<long, bool>>{{0, false}, {4, true}}), linked) << pass;
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, TaggedTextGoesInFormattedAndKeepsItsLink) {
  Data("\t*Code\tBlurb\r", "A1\t<cTypeface:Bold>Strong<cTypeface:> words\rA2\t<ParaStyle:Body>Styled\rA3\ta 'quoted' -- text\r");
  XPageItem a = Frame(true), b = Frame(true, 0, 120), c = Frame(true, 0, 240), u = Frame(true, 0, 360);
  for (auto* f : {&a, &b, &c, &u}) SetText(*f, u"x");
  TagText(a, 0, -1, L("A1", "Blurb", kTbxLinkTagged));
  TagText(b, 0, -1, L("A2", "Blurb", kTbxLinkTagged));
  TagText(c, 0, -1, L("A3", "Blurb", kTbxLinkTagged));
  TagText(u, 0, -1, L("A3", "Blurb", kTbxLinkTagged | kTbxLinkUnicodeScan));
  EXPECT_EQ(1, Walk());
  EXPECT_EQ(u"Strong words", Text(a));
  EXPECT_EQ(u"Styled", Text(b));
  EXPECT_EQ(u"a \u2018quoted\u2019 \u2014 text", Text(c));  // typographic conversion unless flag u
  EXPECT_EQ(u"a 'quoted' -- text", Text(u));
  // A link inside a paragraph: the injected text takes its place and its link.
  XPageItem m = Frame(true, 0, 480);
  SetText(m, u"aa bb cc");
  TagText(m, 3, 5, L("A1", "Blurb", kTbxLinkTagged));
  EXPECT_EQ(1, tbxd_walkbox(m, 0, 0, mTuple, mState, mState, Log(), nullptr));
  EXPECT_EQ(u"aa Strong words cc", Text(m));
  {
    OzRef<XStory> s(new XStory(m));
    tbx_keyfield got;
    long st = 0, en = 0;
    EXPECT_TRUE(s->FindFirstTag(&got, 0, s->GetLength(), &st, &en));
    EXPECT_EQ(3, st);
    EXPECT_EQ(15, en);
  }
  for (auto* f : {&a, &b, &c, &u}) {
    OzRef<XStory> s(new XStory(*f));
    tbx_keyfield got;
    long st = 0, en = 0;
    EXPECT_TRUE(s->FindFirstTag(&got, 0, s->GetLength(), &st, &en));
    EXPECT_EQ(0, st);
    EXPECT_EQ(long(s->GetLength()), en);
  }
}

}  // namespace

namespace {

TEST_F(Walker, PicturesAreFoundBesideTheDescriptorOrTheFrameIsEmptied) {
  Data("\t*Code\tPic[?\"-\"]\r",
       "A1\tshoe\rA2\t:pics:shoe\rA3\tshoe-large.tif\rA4\tnowhere.tif\rA6\t../dd/pics/shoe.tif\r"
       "A7\t/etc/hosts\rA8\t::dd:pics:shoe.tif\rA9\tSHOE\rB1\tbroken.tif\rB2\t" + std::string(256, 'p') + "\r");
  mFiles.MakeDir("dd/pics");
  Picture("dd/pics/shoe-large.tif");
  Picture("dd/pics/shoe.tif");
  mFiles.Write("dd/pics/broken.tif", "no picture");
  Settings().FuzzyPicLookup = 1;
  struct {
    const char* key;
    const char* placed;  // the end of the placed file's path; empty: the frame is empty
    int message;
  } cases[] = {
      {"A1", "pics:shoe.tif", 0},    // fuzzy: the shortest name holding it
      {"A2", "", 110},               // a path with a folder is never looked up fuzzily
      {"A3", "pics:shoe-large.tif", 0},  // exactly, in a folder of the descriptor's folder
      {"A4", "", 110},               // missing: emptied
      {"A5", "", 0},                 // no record: the default "-" empties the frame (and 36 is logged)
      {"A6", "", 110},               // a relative path that climbs out is refused
      {"A7", "", 110},               // so is a path from the root of the machine
      {"A8", "", 110},
      {"A9", "pics:shoe.tif", 0},        // fuzzy look-up ignores case
      {"B1", "", 109},                   // found but not placed: emptied
      {"B2", "pics:shoe-large.tif", 108},  // a path over 255 characters leaves the frame as it was
  };
  std::vector<XPageItem> frames;
  for (auto& c : cases) {
    frames.push_back(Frame(false, 0, 120.0 * double(frames.size())));
    ASSERT_TRUE(frames.back().PlaceFile(oztest::FileAt(mFiles / "dd/pics/shoe-large.tif"), 0));
    tbx_keyfield link = L(c.key, "Pic");
    ASSERT_EQ(1, tbxd_tagboxset(frames.back(), &link, 0));
  }
  EXPECT_EQ(1, Walk());
  std::vector<int> expected;
  for (size_t i = 0; i < frames.size(); ++i) {
    std::string path = PlacedPath(frames[i]);
    if (*cases[i].placed)
      EXPECT_TRUE(path.size() >= std::strlen(cases[i].placed) &&
                  path.compare(path.size() - std::strlen(cases[i].placed), std::string::npos, cases[i].placed) == 0)
          << cases[i].key << ": " << path;
    else
      EXPECT_EQ("", path) << cases[i].key;
    if (cases[i].message) expected.push_back(cases[i].message);
    if (std::string(cases[i].key) == "A5") expected.push_back(36);
  }
  std::sort(expected.begin(), expected.end());
  std::vector<int> got = Messages();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
}

// A record that cannot be written stops its frame only; the walk goes on and the last frame
// writes well, but the update of the data did not do what it was asked, and says so.
TEST_F(Walker, AnUpdateOfTheDataWithARecordNotWrittenFails) {
  Data("\t*Code\tName\r", "A1\tAnvil\rB2\tBolt\r");
  CloseData();
  XPageItem first = Linked(u"Anvil", L("A1", "Name"));
  Linked(u"Bolt", L("B2", "Name"), 200);
  InterfacePtr<ITabulonUpdate> update(static_cast<ITabulonUpdate*>(QuerySessionPreferences(IID_ITABULONUPDATE)));
  ASSERT_TRUE(update);
  TabulonUpdateRequest r;
  r.opcode = kTbxdUpdateData;
  r.descriptor = mFiles / "dd/Walk.dd";
  r.data = mFiles / "dd/data.tsv";
  ASSERT_EQ(update->Update(mDB, r).walked, 1);  // the index the next update reuses
  SetText(first, u"Anvil, forged");
  TagText(first, 0, -1, L("A1", "Name"));
  OzFileInjectError(kOzFileOpWrite, ioErr, 1, (mFiles / "dd/data.tsv.x").c_str());
  TabulonUpdateResult out = update->Update(mDB, r);
  OzFileResetFaults();
  EXPECT_EQ(out.count, 2);
  EXPECT_EQ(out.walked, 0) << out.summary;
  EXPECT_NE(out.summary.find("A1"), std::string::npos) << out.summary;
}

TEST_F(Walker, ExtractedPicturePathsKeepTheirLastLevels) {
  tbxd_utilbase util;
  tbxd_initutilbase(&util);
  struct {
    const char* path;
    long levels;
    const char* out;
    long result;
  } cases[] = {
      {"Vol:a:b:c.tif", 2, ":b:c.tif", 0}, {"Vol:a:b:c.tif", 1, "c.tif", 0},
      {"Vol:a:b:c.tif", 3, ":a:b:c.tif", 0}, {"Vol:a:b:c.tif", 4, "Vol:a:b:c.tif", -1},
      {"c.tif", 1, "c.tif", -1},
  };
  for (auto& c : cases) {
    util.extracted.assign(c.path, tstring::size_type(std::strlen(c.path)));
    EXPECT_EQ(c.result, tbxd_extractpicturepathlevels(&util, c.levels)) << c.path << " " << c.levels;
    EXPECT_EQ(c.out, Utf8(util.extracted)) << c.path << " " << c.levels;
  }
  tbxd_freeutilbase(&util);
}

}  // namespace

namespace {

TEST_F(Walker, AMissingRecordLogsAndTakesTheFieldsDefaultUnlessTheDataIsPartial) {
  Data("\t*Code\tName[?\"(none)\"]\tPlain\r", "A1\tAnvil\tx\r");
  struct {
    UInt16 flags;
    const char* field;
    std::u16string after;
    std::vector<int> messages;
  } cases[] = {
      {kTbxdWalkPartialData, "Name", u"old", {}},
      {0, "Name", u"(none)", {36}},
      {0, "Plain", u"old", {36}},
      {kTbxdWalkPartialData, "Plain", u"old", {}},
  };
  for (auto& c : cases) {
    mLog.reset();
    XPageItem f = Linked(u"old", L("Z9", c.field));
    EXPECT_EQ(1, Walk(kTbxdUpdateDocument, c.flags));
    EXPECT_EQ(c.after, Text(f)) << c.field << " " << c.flags;
    EXPECT_EQ(c.messages, Messages()) << c.field << " " << c.flags;
    ASSERT_TRUE(f.Delete());
  }
}

TEST_F(Walker, HiddenAndLockedLayersAndIgnoredPicturesAreSkipped) {
  Data("\t*Code\tName\tPic\r", "A1\tAnvil\tnone.tif\r");
  UID hidden = mDoc->CreateLayer(tstring(reinterpret_cast<const unsigned char*>("\x06Hidden")));
  UID locked = mDoc->CreateLayer(tstring(reinterpret_cast<const unsigned char*>("\x06Locked")));
  ASSERT_TRUE(hidden.IsValid() && locked.IsValid());
  Get<IDocumentLayer>(mDB, hidden)->SetVisible(false);
  Get<IDocumentLayer>(mDB, locked)->SetLocked(true);
  XPageItem onhidden = Linked(u"h", L("A1", "Name"), 0);
  XPageItem onlocked = Linked(u"l", L("A1", "Name"), 120);
  XPageItem plain = Linked(u"p", L("A1", "Name"), 240);
  ASSERT_TRUE(mDoc->PutItem(onhidden, 0, hidden, true).IsValid());
  ASSERT_TRUE(mDoc->PutItem(onlocked, 0, locked, true).IsValid());
  XPageItem picture = Frame(false, 300, 0);
  tbx_keyfield pic = L("A1", "Pic");
  ASSERT_EQ(1, tbxd_tagboxset(picture, &pic, 0));

  struct {
    bool ignorehidden, ignorepictures;
    long count;
    std::u16string hiddentext;
  } cases[] = {
      {true, true, 1, u"h"},         // only the plain frame: hidden skipped, locked never updated
      {false, true, 2, u"Anvil"},    // the hidden layer walked too
      {true, false, 2, u"h"},        // the picture too (not found: 110)
  };
  for (auto& c : cases) {
    SetText(onhidden, u"h");
    TagText(onhidden, 0, -1, L("A1", "Name"));
    Settings().IgnoreHiddenLayers = c.ignorehidden;
    Settings().IgnorePictures = c.ignorepictures;
    long count = 0;
    EXPECT_EQ(1, Walk(kTbxdUpdateDocument, 0, &count));
    EXPECT_EQ(c.count, count) << c.ignorehidden << c.ignorepictures;
    EXPECT_EQ(c.hiddentext, Text(onhidden));
    EXPECT_EQ(u"l", Text(onlocked));
    EXPECT_EQ(u"Anvil", Text(plain));
  }
  // Update data reads the locked layer's content.
  Settings().IgnoreHiddenLayers = 1;
  Settings().IgnorePictures = 1;
  SetText(onlocked, u"from locked");
  TagText(onlocked, 0, -1, L("A1", "Name"));
  SetText(plain, u"from plain");
  TagText(plain, 0, -1, L("A1", "Plain"));
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateData, 0, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ("from locked", Field("A1", "Name"));
}

// The document's prototype story (its interface is the text-thread plug-in's; a stand-in
// gives it here) is walked only when its frame is walked alone.
TEST_F(Walker, APrototypeStoryIsWalkedOnlyAlone) {
  Data("\t*Code\tName\r", "A1\tAnvil\r");
  XPageItem proto = Linked(u"proto", L("A1", "Name"), 0);
  XPageItem plain = Linked(u"plain", L("A1", "Name"), 120);
  const PluginID standin(0xA67FE);
  ASSERT_TRUE(K2ObjectModel::RegisterAddIn(kDocBoss, {{PMIID(0xA6703), kUIDDataImpl}}, standin));
  K2ObjectModel::CompleteLiveObjects();
  InterfacePtr<IUIDData> prototype(static_cast<IUIDData*>(mDB->Instantiate(mDB->GetRootUID(), PMIID(0xA6703))));
  ASSERT_TRUE(prototype);
  InterfacePtr<IStoryThread> thread(proto.QueryStoryThread());
  prototype->Set(mDB, thread->GetTextModelUID());
  EXPECT_TRUE(proto.ContainsPrototypeStory());
  EXPECT_FALSE(plain.ContainsPrototypeStory());
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateDocument, 0, &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(u"proto", Text(proto));
  EXPECT_EQ(u"Anvil", Text(plain));
  count = 0;
  EXPECT_EQ(1, tbxd_walkbox(proto, kTbxdUpdateDocument, 0, mTuple, mState, mState, Log(), &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ(u"Anvil", Text(proto));
  prototype.reset();
  thread.reset();
  K2ObjectModel::UnregisterPlugIn(standin);
}

TEST_F(Walker, EachEntryPointWalksWhatItNames) {
  Data("\t*Code\tName\r", "A1\tAnvil\r");
  XPageItem p1 = Linked(u"one", L("A1", "Name"), 0, 0);
  XPageItem p2 = Linked(u"two", L("A1", "Name"), 0, 1);
  XPageItem g1 = Linked(u"g1", L("A1", "Name"), 120, 0);
  XPageItem g2 = Linked(u"g2", L("A1", "Name"), 240, 0);
  UID group = mDoc->GroupItems(K2Vector<UID>{g1.GetUID(), g2.GetUID()});
  ASSERT_TRUE(group.IsValid());
  XPageItem sel = Frame(true, -250, 0, 0);
  SetText(sel, u"aa bb cc");
  TagText(sel, 0, 2, L("A1", "Name"));
  TagText(sel, 3, 5, L("A1", "Name"));
  // A table in the story of a frame, its cells linked.
  XPageItem holder = Frame(true, -250, 120, 0);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTableCmdBoss));
  {
    OzRef<XStory> s(new XStory(holder));
    cmd->SetItemList(UIDList(s->GetTextModelUIDRef()));
  }
  auto& tp = InterfacePtr<INewTableCmdData>(cmd, INewTableCmdData::kDefaultIID)->GetParams();
  tp.bodyRows = 1;
  tp.columns = 2;
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  XTableItem table(OzTableItem(mDoc.get(), cmd->GetItemList()->First()));
  std::vector<XPageItem> cells;
  {
    std::unique_ptr<IOzPageItemIterator> it(table.NewCellIterator(nullptr));
    for (OzPageItem* c = it->FirstObject(); c; c = it->NextObject()) cells.push_back(XPageItem(*c));
  }
  ASSERT_EQ(2u, cells.size());
  for (auto& c : cells) {
    SetText(c, u"cell");
    TagText(c, 0, -1, L("A1", "Name"));
  }
  auto reset = [&] {
    for (auto* f : {&p1, &p2, &g1, &g2}) {
      SetText(*f, u"x");
      TagText(*f, 0, -1, L("A1", "Name"));
    }
    SetText(sel, u"aa bb cc");
    TagText(sel, 0, 2, L("A1", "Name"));
    TagText(sel, 3, 5, L("A1", "Name"));
    for (auto& c : cells) {
      SetText(c, u"x");
      TagText(c, 0, -1, L("A1", "Name"));
    }
  };
  auto changed = [&] {
    std::string out;
    for (auto* f : {&p1, &p2, &g1, &g2, &sel, &cells[0], &cells[1]}) out += Text(*f).find(u"Anvil") != std::u16string::npos ? "1" : "0";
    return out;
  };
  struct {
    const char* what;
    std::function<SInt16(long*)> walk;
    long count;
    const char* changed;  // p1 p2 g1 g2 sel cell cell
  } cases[] = {
      {"document", [&](long* n) { return Walk(kTbxdUpdateDocument, 0, n); }, 8, "1111111"},
      {"spread 1", [&](long* n) { return tbxd_walkspread(mXDoc.get(), 1, 0, 0, mTuple, mState, mState, Log(), n); }, 1,
       "0100000"},
      {"page 1 of the pages", [&](long* n) {
         return tbxd_walkdocument(mXDoc.get(), 0, 0, 0, nullptr, 0, 0, mTuple, mState, mState, Log(), n);
       }, 7, "1011111"},
      {"group", [&](long* n) { return tbxd_walkgroup(XPageItem(OzPageItem(mDoc.get(), group)), 0, 0, mTuple, mState, mState, Log(), n); }, 2,
       "0011000"},
      {"box", [&](long* n) { return tbxd_walkbox(g2, 0, 0, mTuple, mState, mState, Log(), n); }, 1, "0001000"},
      {"selection", [&](long* n) { return tbxd_walkselection(sel, 3, 5, 0, 0, mTuple, mState, mState, Log(), n); }, 1,
       "0000100"},
      {"table", [&](long* n) { return tbxd_walktable(table, 0, 0, mTuple, mState, mState, Log(), n); }, 2, "0000011"},
  };
  for (auto& c : cases) {
    reset();
    long count = 0;
    EXPECT_EQ(1, c.walk(&count)) << c.what;
    EXPECT_EQ(c.count, count) << c.what;
    EXPECT_EQ(c.changed, changed()) << c.what;
    if (std::string(c.what) == "selection") {
      EXPECT_EQ(u"aa Anvil cc", Text(sel));  // that link only
    }
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, AWalkIsOneUndoStepAndAFailedItemStopsOnlyItself) {
  Data("\t*Code\tName\r", "A1\tAnvil\rB2\tBolt\r");
  XPageItem a = Frame(true, 0, 0);
  SetText(a, u"aa bb");
  TagText(a, 0, 2, L("A1", "Name"));
  TagText(a, 3, 5, L("B2", "Name"));
  XPageItem b = Linked(u"cc", L("B2", "Name"), 120);
  OzClearUndoHistory();
  {
    PMString name("43A1cUpDoc");
    CmdUtils::SequenceContext seq(&name);
    EXPECT_EQ(1, Walk());
  }
  EXPECT_EQ(u"Anvil Bolt", Text(a));
  EXPECT_EQ(u"Bolt", Text(b));
  EXPECT_EQ(1, OzUndoStepCount());
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(u"aa bb", Text(a));
  EXPECT_EQ(u"cc", Text(b));

  // The first insertion is refused: that item stops, the next item is still updated.
  OzCmdFailOnceAfter(0);
  EXPECT_EQ(1, Walk());
  OzCmdResetFailure();
  EXPECT_EQ(u"aa bb", Text(a));
  EXPECT_EQ(u"Bolt", Text(b));
  EXPECT_EQ(std::vector<int>{94}, Messages());
}

}  // namespace

namespace {

TEST_F(Walker, PricesAreReadBackAsDigitsWithTheSystemsSeparator) {
  OzSetNumberFormat(',', '.');
  Data("\t*Code\tPrice\tBlurb\r", "A1\t0\rA2\t0\rA3\t0\rA4\t0\rA5\t0\rA6\t0\t12<cTypeface:Bold>5\r");
  // A change of style ends a digit group as a separator does: 12 and a bold 5 are 12 and 50.
  XPageItem styled = Linked(u"x", L("A6", "Blurb", kTbxLinkTagged));
  ASSERT_EQ(1, Walk());
  ASSERT_EQ(u"125", Text(styled));
  TagText(styled, 0, -1, L("A6", "Price", kTbxLinkPrice));
  struct {
    const char* key;
    std::u16string text;
    const char* value;
  } cases[] = {
      {"A1", u"EUR 1.234,5", "1234,50"},
      {"A2", u"99\u00A2", "0,99"},
      {"A3", u"5\u00A2", "0,05"},
      {"A4", u"free", "0,00"},
      {"A5", u"12", "12,00"},
  };
  double y = 0;
  for (auto& c : cases) Linked(c.text, L(c.key, "Price", kTbxLinkPrice), (y += 60) - 300);
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateData, 0, &count));
  EXPECT_EQ(6, count);
  for (auto& c : cases) EXPECT_EQ(c.value, Field(c.key, "Price")) << c.key;
  EXPECT_EQ("12,50", Field("A6", "Price"));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, UpdateDataWritesTextsGlobalsPageNumbersAndSequences) {
  Data("\t*Code\tName\tBrand[G\";\"]\tPage[#\";\"]\tSeq[N]\r", "A1\tx\t\t\tx\rB2\tx\t\t\tx\rC3\tx\t\t\tx\r");
  // Global values on pages 2 and 4 (indexes 1 and 3); records written on pages 3 and 4.
  Linked(u"Acme", L("", "Brand"), -300, 1);
  Linked(u"Zenith", L("", "Brand"), -300, 3);
  Linked(u"Anvil", L("A1", "Name"), -300, 2);
  Linked(u"Bolt\u00A0one", L("B2", "Name"), -300, 3);
  XPageItem empty = Linked(u"", L("C3", "Name"), -300, 0);  // an empty link holds one U+FEFF
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateData, 0, &count));
  EXPECT_EQ(3, count);
  struct {
    const char* key;
    const char* name;
    const char* brand;
    const char* page;
    const char* seq;
  } expected[] = {
      {"C3", "", "Acme", "1", "1"},          // page 1: the nearest value is page 2's
      {"A1", "Anvil", "Acme", "3", "2"},     // page 3: pages 2 and 4 are as near; the lower wins
      {"B2", "Bolt\u00A0one", "Zenith", "4", "3"},
  };
  for (auto& e : expected) {
    EXPECT_EQ(e.name, Field(e.key, "Name")) << e.key;
    EXPECT_EQ(e.brand, Field(e.key, "Brand")) << e.key;
    EXPECT_EQ(e.page, Field(e.key, "Page")) << e.key;
    EXPECT_EQ(e.seq, Field(e.key, "Seq")) << e.key;
  }
  EXPECT_EQ(u"\uFEFF", Text(empty));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, UpdateDataCreatesAMissingRecordOnlyWithFlag8) {
  Data("\t*Code\tName\r", "A1\tx\r");
  XPageItem f = Linked(u"new one", L("Z9", "Name"));
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdUpdateData, 0, &count));
  EXPECT_EQ(1, count);
  EXPECT_EQ("#6", Field("Z9", "Name"));
  EXPECT_EQ(std::vector<int>{52}, Messages());  // 43 + 9: no record
  mLog.reset();
  EXPECT_EQ(1, Walk(kTbxdUpdateData, kTbxdWalkCreateRecords));
  EXPECT_EQ("new one", Field("Z9", "Name"));
  EXPECT_TRUE(Messages().empty());
  // An opcode past 3 skips every link.
  for (tbxd_opcode past : {4, 9}) {
    count = 0;
    EXPECT_EQ(1, Walk(past, 0, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(u"new one", Text(f));
  }
}

TEST_F(Walker, TaggedTextIsReadBackWithoutItsLinks) {
  Data("\t*Code\tBlurb\r", "A1\t<cTypeface:Bold>Strong<cTypeface:> words\r");
  XPageItem f = Linked(u"x", L("A1", "Blurb", kTbxLinkTagged));
  ASSERT_EQ(1, Walk());
  ASSERT_EQ(u"Strong words", Text(f));
  ASSERT_EQ(1, Walk(kTbxdUpdateData));
  std::string back = Field("A1", "Blurb");
  EXPECT_NE(std::string::npos, back.find("Strong")) << back;
  // The link's first run is the base its deltas are written against.
  EXPECT_NE(std::string::npos, back.find("<cTypeface:>")) << back;
  EXPECT_EQ(std::string::npos, back.find("DataLink")) << back;
}

// With option I a range of whole paragraphs is written with its paragraph style; part of
// a paragraph, or a field without the option, continues the text around it.
TEST_F(Walker, TaggedTextOfWholeParagraphsKeepsTheirStyle) {
  Data("\t*Code\tBlurb\tWhole[I]\r", "A1\t<ParaStyle:Body>Styled\tx\rA2\tx\tx\rA3\tx\tx\r");
  OzParagraphStyleInfo body(mDoc.get());
  body.SetName(reinterpret_cast<const UniChar*>(u"Body"));
  ASSERT_TRUE(OzAddParagraphStyle(mDoc.get(), body));
  struct {
    const char* key;
    const char* field;
    long start, end;  // of the link in "Styled"
    bool paragraphstyle;
  } cases[] = {
      {"A1", "Whole", 0, 6, true},
      {"A2", "Whole", 2, 6, false},
      {"A3", "Blurb", 0, 6, false},
  };
  std::vector<XPageItem> frames;
  for (size_t i = 0; i < std::size(cases); ++i)
    frames.push_back(Linked(u"x", L("A1", "Blurb", kTbxLinkTagged), -300.0 + 120.0 * double(i)));
  ASSERT_EQ(1, Walk());
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(u"Styled", Text(frames[i]));
    TagText(frames[i], cases[i].start, cases[i].end, L(cases[i].key, cases[i].field, kTbxLinkTagged));
  }
  ASSERT_EQ(1, Walk(kTbxdUpdateData));
  for (auto& c : cases) {
    std::string back = Field(c.key, c.field);
    EXPECT_EQ(c.paragraphstyle, back.find("ParaStyle:Body") != std::string::npos) << c.key << ": " << back;
    EXPECT_NE(std::string::npos, back.find(c.start ? "yled" : "Styled")) << c.key << ": " << back;
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(Walker, GlobalFieldsOfOneKeyAndPageAreWrittenOnce) {
  Data("\t*Code\tBrand[G\";\"]\r", "A1\t\r");
  tbxd_util* util = nullptr;
  ASSERT_EQ(1, tbxd_createutil(&util, mTuple, mXDoc.get(), mState));
  util->extracted.assign("Acme", 4);
  ASSERT_EQ(1, tbxd_extractdata2globalfield(0, 0, 1, nullptr, mTuple, util, Log()));
  ASSERT_EQ(1, tbxd_extractdata2globalfield(0, 0, 1, nullptr, mTuple, util, Log()));  // a second: 117
  ASSERT_EQ(1, tbxd_extractdata2globalfield(0, -1, 1, nullptr, mTuple, util, Log()));  // pasteboard: 116
  Str255 key;
  SetP(key, "A1", 256);
  EXPECT_EQ(1, tbxd_walkandextractglobalfields(0, 0, key, nullptr, -1, -1, mState, mState, mTuple, util, Log()));
  EXPECT_EQ("Acme", Field("A1", "Brand"));
  tstring other;
  other.assign("other", 5);
  int32_t error = 0;
  Str255 text, field;
  SetP(field, "Brand", 64);
  ASSERT_EQ(0, tbxio_setfieldwithkey(nullptr, &error, text, &other, key, field, 1, nullptr, mState, mTuple, 0));
  EXPECT_EQ(1, tbxd_walkandextractglobalfields(0, 0, key, nullptr, -1, -1, mState, mState, mTuple, util, Log()));
  EXPECT_EQ("other", Field("A1", "Brand"));  // not written again
  tbxd_deleteutil(&util);
  EXPECT_EQ(nullptr, util);
  EXPECT_EQ((std::vector<int>{117, 116}), Messages());
}

}  // namespace

namespace {

TEST_F(Walker, ReplaceKeysTakesTheNewKeyFromTheRecordOfItsOwnSet) {
  // With replacement, field 1 holds the new key and field 2 the set the record belongs to.
  Data("\t*Code\tNewCode\tSet\tName\r",
       "A1\tA1-new\t\tx\rB2\tB2-new\tOther.dd\tx\rC3\tC3-new\twalk.dd\tx\rD4\tD4\t\tx\rE5\t" +
           std::string(256, 'k') + "\t\tx\rF6\t\t\tx\r",
       1);
  XPageItem a = Linked(u"a", L("A1", "Name"), -300);
  XPageItem b = Linked(u"b", L("B2", "Name"), -180);
  XPageItem c = Frame(false, 0, -60);
  tbx_keyfield box = L("C3", "Name");
  ASSERT_EQ(1, tbxd_tagboxset(c, &box, 0));
  XPageItem d = Linked(u"d", L("Z9", "Name"), 60);
  XPageItem same = Linked(u"e", L("D4", "Name"), 180);  // its record names its own key: counted
  XPageItem toolong = Linked(u"f", L("E5", "Name"), 300);
  XPageItem nokey = Linked(u"g", L("F6", "Name"), 420);  // its record gives no new key
  long count = 0;
  EXPECT_EQ(1, Walk(kTbxdReplaceKeys, 0, &count));
  EXPECT_EQ(3, count);
  auto key = [](const XPageItem& f) {
    OzRef<XStory> s(new XStory(f));
    tbx_keyfield k;
    long st = 0, en = 0;
    std::string out = s->FindFirstTag(&k, 0, s->GetLength(), &st, &en) ? P(k.key) : "";
    return out;
  };
  EXPECT_EQ("A1-new", key(a));
  EXPECT_EQ("B2", key(b));  // another set's record
  tbx_keyfield got;
  ASSERT_TRUE(c.GetTag(&got));
  EXPECT_EQ("C3-new", P(got.key));  // the set name compares without case
  EXPECT_EQ("Z9", key(d));
  EXPECT_EQ("D4", key(same));
  EXPECT_EQ("E5", key(toolong));  // a new key over 255 bytes: 81
  EXPECT_EQ("F6", key(nokey));
  std::vector<int> logged = Messages();
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ((std::vector<int>{81, 88}), logged);  // 88: no record for Z9 (82 + 6)
  EXPECT_NE(std::string::npos, mLog->Line(81).find("E5")) << mLog->Line(81);
}

TEST_F(Walker, HostileValuesGoInAsTextAndNothingBreaks) {
  Data("\t*Code\tName\r", "A1\tx\r");
  XPageItem f = Linked(u"x", L("A1", "Name"));
  tbxd_util* util = nullptr;
  ASSERT_EQ(1, tbxd_createutil(&util, mTuple, mXDoc.get(), mState));
  tbx_keyfield link = L("A1", "Name");
  struct {
    const char* what;
    std::u16string value, text;
    UInt8 flags;
  } cases[] = {
      {"NUL and controls", std::u16string(u"a\0b\x1b" "c", 5), u"abc", 0},
      {"a line feed of the data is no line break", u"a\nb~c", u"ab\nc", 0},
      {"lone surrogates", u"x\xD800y\xDC00z", u"x\uFFFDy\uFFFDz", 0},
      {"a pair stays", u"\U0001F600", u"\U0001F600", 0},
      {"only dropped characters", std::u16string(u"\0\x01", 2), u"\uFEFF", 0},
      {"NUL in tagged text", std::u16string(u"\u6800\u7300\0", 3), u"\u6800\u7300", kTbxLinkTagged},
      {"tagged text of a NUL", std::u16string(u"\0", 1), u"\uFEFF", kTbxLinkTagged},
      {"a NUL the reader makes", u"a<0x0000>b", u"ab", kTbxLinkTagged},
      {"a NUL the reader makes, as Unicode", u"<0x0000>c", u"c", kTbxLinkTagged | kTbxLinkUnicodeScan},
  };
  for (auto& c : cases) {
    OzRef<XStory> s(new XStory(f));
    tstring value(reinterpret_cast<const UniChar*>(c.value.data()), uint32_t(c.value.size()));
    link.flags = c.flags;
    EXPECT_EQ(1, tbxd_injecttext(f, s.get(), 0, s->GetLength(), &value, 0, &link, mTuple, util, Log())) << c.what;
    EXPECT_EQ(c.text, Text(f)) << c.what;
  }
  // A price of no digit at all, controls and a lone surrogate included, leaves the text.
  {
    SetText(f, u"EUR 1.00");
    TagText(f, 0, -1, L("A1", "Name"));
    OzRef<XStory> s(new XStory(f));
    const std::u16string raw(u"\0\x01" "call\xD800", 6);
    tstring value(reinterpret_cast<const UniChar*>(raw.data()), uint32_t(raw.size()));
    link.flags = kTbxLinkPrice | kTbxLinkThousands;
    EXPECT_EQ(1, tbxd_injecttext(f, s.get(), 0, s->GetLength(), &value, 0, &link, mTuple, util, Log()));
    s.reset();
    EXPECT_EQ(u"EUR 1.00", Text(f));
    EXPECT_TRUE(mLog->Logged(98));
  }
  // A value of 16 MB goes in whole.
  link.flags = 0;
  OzRef<XStory> s(new XStory(f));
  tstring big;
  ASSERT_TRUE(big.resize(16u << 20, UniChar('a')));
  EXPECT_EQ(1, tbxd_injecttext(f, s.get(), 0, s->GetLength(), &big, 0, &link, mTuple, util, Log()));
  EXPECT_EQ(long(16u << 20), long(s->GetLength()));
  tbxd_deleteutil(&util);
}

}  // namespace

namespace {

// The story gives returns no character overrides of their own; a value of several
// paragraphs is still one link over all of them, again after a second update, and reads
// back whole.
TEST_F(Walker, AValueOfSeveralParagraphsStaysOneLink) {
  Data("\t*Code\tName\r", "A1\tx\rB2\ty\r");
  XPageItem f = Linked(u"x", L("A1", "Name"));
  tbxd_util* util = nullptr;
  ASSERT_EQ(1, tbxd_createutil(&util, mTuple, mXDoc.get(), mState));
  struct {
    const char* what;
    std::u16string value, text;
    UInt8 flags;
    const char* key;  // of the one link over the text
  } cases[] = {
      {"plain", u"p\rq\r", u"p\rq\r", 0, "A1"},
      {"tagged", u"<ParaStyle:Body>p\r<ParaStyle:Body>q", u"p\rq", kTbxLinkTagged, "A1"},
      {"after an empty link tag", u"a<cOzDataLink:>c", u"ac", kTbxLinkTagged, "A1"},
      {"the value's own link", u"<cOzDataLink:Walk.dd,,B2,l,Name,,>x\ry", u"x\ry", kTbxLinkTagged, "B2"},
  };
  for (auto& c : cases) {
    SetText(f, u"x");
    TagText(f, 0, -1, L("A1", "Name"));
    for (int round = 1; round <= 2; ++round) {
      OzRef<XStory> s(new XStory(f));
      tbx_keyfield link;
      long a = 0, b = 0;
      ASSERT_TRUE(s->FindFirstTag(&link, 0, s->GetLength(), &a, &b)) << c.what;
      link.flags = c.flags;
      tstring value(reinterpret_cast<const UniChar*>(c.value.data()), uint32_t(c.value.size()));
      EXPECT_EQ(1, tbxd_injecttext(f, s.get(), a, b, &value, 0, &link, mTuple, util, Log())) << c.what;
      ASSERT_TRUE(s->FindFirstTag(&link, 0, s->GetLength(), &a, &b)) << c.what;
      EXPECT_EQ(0, a) << c.what << " round " << round;
      EXPECT_EQ(long(c.text.size()), b) << c.what << " round " << round;
      EXPECT_EQ(c.key, P(link.key)) << c.what;
      s.reset();
      EXPECT_EQ(c.text, Text(f)) << c.what << " round " << round;
    }
  }
  tbxd_deleteutil(&util);
  SetText(f, u"p\rq");
  TagText(f, 0, -1, L("A1", "Name"));
  EXPECT_EQ(1, Walk(kTbxdUpdateData));
  // As the unquoted text will hold it: a CR inside the field would end the record.
  EXPECT_EQ("p q", Field("A1", "Name"));
}

TEST_F(Walker, APriceWithAStyleIsRebuiltFromItsTaggedText) {
  mFiles.MakeDir("dd");
  mFiles.Write("dd/PriceStyles.txt", "Bold\t\t<cTypeface:Bold>^W<cTypeface:>^.^F\r"
                                      "Ask\t\t^W^.^F\t\t\t\t<cTypeface:Italic>ask: ^W<cTypeface:>\r");
  Data("\t*Code\tPrice\r", "A1\t1234.5\rA2\tcall us\r");
  XPageItem a = Linked(u"EUR 1.00", L("A1", "Price", kTbxLinkPrice, "Bold"), -300);
  XPageItem b = Linked(u"EUR 1.00", L("A1", "Price", kTbxLinkPrice, "Nope"), -180);
  XPageItem c = Linked(u"EUR 1.00", L("A2", "Price", kTbxLinkPrice, "Bold"), -60);
  XPageItem d = Linked(u"EUR 1.00", L("A2", "Price", kTbxLinkPrice, "Ask"), 60);
  EXPECT_EQ(1, Walk());
  EXPECT_EQ(u"1234.50", Text(a));
  EXPECT_EQ(u"EUR 1.00", Text(b));  // no such style: 97, unchanged
  EXPECT_EQ(u"EUR 1.00", Text(c));  // not a price, and the style has no format for it: 98, unchanged
  EXPECT_EQ(u"ask: call us", Text(d));  // the style's format for a value that is no price
  EXPECT_EQ((std::vector<int>{97, 98}), Messages());
  OzRef<XStory> s(new XStory(a));
  std::unique_ptr<OzTextRunIterator> runs(s->NewTextRunIterator(0, s->GetLength()));
  std::vector<std::string> faces;
  for (OzTextRun* r = runs->FirstObject(); r; r = runs->NextObject()) {
    tbx_keyfield k;
    EXPECT_TRUE(XStory::GetTag(*r, &k)) << "the rebuilt price keeps its link";
    faces.push_back(std::to_string(r->GetEnd() - r->GetStart()));
  }
  EXPECT_EQ((std::vector<std::string>{"4", "3"}), faces);  // the bold integer, then the rest
}

TEST_F(Walker, PageNumberCharactersExtractAsTheirPagesName) {
  Data("\t*Code\tName\r", "A1\tx\rB2\tx\r");
  ISectionList::Section tools;
  tools.startPage = Get<IPageList>(mDB, mDB->GetRootUID())->GetNthPageUID(0);
  tools.marker = PMString("Tools");
  Get<ISectionList>(mDB, mDB->GetRootUID())->SetSections({tools});
  Linked(u"p\u0018", L("A1", "Name"), -300, 2);
  Linked(u"\u0019 p\u0018", L("B2", "Name"), -300, 1);  // a section marker, then the page number
  EXPECT_EQ(1, Walk(kTbxdUpdateData));
  EXPECT_EQ("p3", Field("A1", "Name"));
  EXPECT_EQ("Tools p2", Field("B2", "Name"));
}

// Without memory for the work record no entry point walks anything: message 27, result 0.
TEST_F(Walker, WithoutAWorkRecordNothingIsWalked) {
  Data("\t*Code\tName\r", "A1\tAnvil\r");
  XPageItem f = Linked(u"old", L("A1", "Name"));
  std::vector<std::function<SInt16(long*)>> entries = {
      [&](long* n) { return tbxd_walkdocument(mXDoc.get(), 1, 0, 0, nullptr, 0, 0, mTuple, mState, mState, Log(), n); },
      [&](long* n) { return tbxd_walkspread(mXDoc.get(), 0, 0, 0, mTuple, mState, mState, Log(), n); },
      [&](long* n) { return tbxd_walkbox(f, 0, 0, mTuple, mState, mState, Log(), n); },
      [&](long* n) { return tbxd_walkselection(f, 0, 3, 0, 0, mTuple, mState, mState, Log(), n); },
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    mLog.reset();
    Log();
    long count = 0;
    gFailNothrowNew = 1;
    EXPECT_EQ(0, entries[i](&count)) << i;
    gFailNothrowNew = 0;
    EXPECT_EQ(0, count) << i;
    EXPECT_EQ(std::vector<int>{27}, Messages()) << i;
    EXPECT_EQ(u"old", Text(f)) << i;
  }
}

}  // namespace
