// The document walker with field injection and data extraction, over a real data snapshot
// and its descriptor in a scratch folder: which links a walk visits, what it reads into
// the document, what it writes back, and what it logs.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "CatalogTestSupport.h"
#include "LogCapture.h"
#include "catalog/IPrefsData.h"
#include "engine/XClasses.h"
#include "engine/tbx.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "indesign/IApplication.h"
#include "indesign/IHierarchy.h"
#include "mac/TextUtilities.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "oztest/Frames.h"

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
    mDoc = NewLayersDoc();
    ASSERT_TRUE(mDoc);
    mDB = mDoc->GetDataBase();
    mLayer = oztest::FirstSpreadLayer(mDB);
    mXDoc = new XDocument(mDB);
  }
  void TearDown() override {
    CloseData();
    if (mXDoc) mXDoc->Release();
    if (mDoc) mDoc->Release();
    OzSetNumberFormat('.', ',');
    mLog.reset();
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    CatalogHost::TearDown();
  }

  static OzFile FileAt(const std::string& path) {
    size_t slash = path.rfind('/');
    FSRef parent;
    EXPECT_EQ(noErr, OzFSRefFromPOSIXPath(path.substr(0, slash).c_str(), &parent));
    std::string name = path.substr(slash + 1);
    HFSUniStr255 uname{};
    uname.length = UInt16(name.size());
    for (size_t i = 0; i < name.size(); ++i) uname.unicode[i] = UniChar(UInt8(name[i]));
    return OzFile(parent, &uname);
  }

  // The descriptor's rows (CR between rows) and the snapshot's records, opened.
  void Data(const std::string& descriptor, const std::string& records) {
    CloseData();
    if (!mFiles.Exists("dd")) mFiles.MakeDir("dd");
    mFiles.Write("dd/Walk.dd", descriptor);
    mFiles.Write("dd/data.tsv", records);
    static const UniChar kName[] = {'W', 'a', 'l', 'k', '.', 'd', 'd', 0};
    Str255 nomap = {0};
    ASSERT_EQ(1, tbxdd_createtuple(&mTuple, FileAt(mFiles / "dd"), kName, nullptr, nomap, 0, Log()));
    OzDataImportOptions options;
    options.mFieldDelimiter = '\t';
    options.mRepeatSeparator = ';';
    options.mRecordDelimiter = '\r';
    options.mQuoteChar = -1;
    ASSERT_EQ(1, tbxio_createstatesnap(&mState, FileAt(mFiles / "dd/data.tsv"), nullptr, 1, 1, options,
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
    return r ? "#" + std::to_string(r) : Utf8(value);
  }

  XPageItem Frame(bool text, double x = 0, double y = 0) {
    return XPageItem(OzPageItem(mDoc, oztest::NewFrame(mDB, mLayer, PMRect(x, y, x + 200, y + 100), text)));
  }
  // A text frame that continues the story of `after`.
  XPageItem ThreadFrame(const XPageItem& after, double y) {
    INewFrameCmdData::Params p;
    p.bounds = PMRect(300, y, 500, y + 20);
    p.textFrame = true;
    p.frameList = Get<IMultiColumnTextFrame>(mDB, Get<IGraphicFrameData>(mDB, after.GetUID())->GetTextContentUID())
                      ->GetFrameListUID();
    return XPageItem(OzPageItem(mDoc, oztest::NewFrame(mDB, mLayer, p)));
  }
  void SetText(const XPageItem& frame, const std::u16string& text) {
    std::unique_ptr<XStory, void (*)(XStory*)> s(new XStory(frame), [](XStory* x) { x->Release(); });
    if (s->GetLength() > 0) {
      ASSERT_TRUE(s->DeleteText(0, s->GetLength()));
    }
    ASSERT_TRUE(s->PutText(0, reinterpret_cast<const unsigned short*>(text.data()), text.size()));
    s->ClearSelectionTags(0, s->GetLength());
  }
  std::u16string Text(const XPageItem& frame) {
    std::unique_ptr<XStory, void (*)(XStory*)> s(new XStory(frame), [](XStory* x) { x->Release(); });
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

  SInt16 Walk(tbxd_opcode opcode = kTbxdUpdateDocument, UInt16 flags = 0, long* count = nullptr) {
    long own = 0;
    return tbxd_walkdocument(mXDoc, 1, 0, mXDoc->GetDocumentSpreadCount() - 1, nullptr, opcode, flags, mTuple,
                             mState, mState, Log(), count ? count : &own);
  }

  OzDocument* mDoc = nullptr;
  XDocument* mXDoc = nullptr;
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
    XStory* s = new XStory(frames[i]);
    long a = 0, b = 0;
    EXPECT_TRUE(s->FindFirstTag(&got, 0, s->GetLength(), &a, &b)) << "the link stays on the text";
    EXPECT_EQ(0, a);
    EXPECT_EQ(long(cases[i].after.size()), b);
    s->Release();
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

}  // namespace
