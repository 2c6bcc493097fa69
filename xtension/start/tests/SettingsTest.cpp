// The settings resource: its defaults, the earlier layout's upgrade, records of other
// sizes and versions, writing back, the start's failures and the getters.
#include <sys/stat.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "StartFixture.h"
#include "engine/tbxio.h"
#include "engine/tbxio_xt.h"
#include "mac/Files.h"
#include "mac/Gestalt.h"
#include "mac/MacErrors.h"

using namespace xtstart;

namespace {

class Settings : public StartTest {};

// Every default the record starts with, by offset; every other byte is 0.
struct Field {
  size_t offset;
  int width;  // 2 or 4 bytes; 0 for a four-character code
  int64_t value;
};
const Field kDefaults[] = {
    {0, 4, 2},         {4, 2, 72},        {6, 2, 72},        {8, 2, 1},          {12, 2, 1},
    {48, 4, 1},        {74, 2, 1},        {78, 2, 0x8000},   {80, 2, 0x8000},    {82, 2, 0x8000},
    {84, 4, 0x18000},  {88, 4, 0x4000},   {92, 4, 0x10000},  {96, 2, 0},         {98, 2, 9},
    {100, 2, 29},      {102, 2, 13},      {104, 2, 34},      {106, 2, 13},       {108, 2, 13},
    {110, 2, -1},      {112, 2, 0},       {5046, 4, 3},      {5050, 4, 3},       {5054, 0, OzFourCC("XPR3")},
    {5058, 2, 4},      {5066, 2, 1},
};

void ExpectDefaults(const std::string& rec) {
  ASSERT_EQ(rec.size(), 5218u);
  std::string expected(5218, '\0');
  for (const Field& f : kDefaults) {
    if (f.width == 2) Put(&expected, f.offset, SInt16(f.value));
    if (f.width == 4) Put(&expected, f.offset, UInt32(f.value));
    if (f.width == 0) Put(&expected, f.offset, OSType(f.value));
  }
  for (size_t i = 0; i < rec.size(); ++i) ASSERT_EQ(UInt8(rec[i]), UInt8(expected[i])) << "byte " << i;
}

// A version-1 record: 5212 bytes, a marked byte at each old offset from 120 on, the old
// data import block at 96 and the old character-set word at 116.
std::string Version1(SInt16 oldcharset) {
  std::string v1(5212, '\0');
  Put(&v1, 0, UInt32(1));
  Put(&v1, 74, SInt16(0));  // link markers hidden
  for (size_t i = 120; i < 5212; i += 97) v1[i] = char(1 + i % 251);
  v1[5211] = 'E';                 // the last byte of the old record
  Put(&v1, 96, SInt16(0x5));      // flags: header (bit 0) and bit 2
  Put(&v1, 100, SInt16(44));      // field delimiter ','
  Put(&v1, 96 + 20, oldcharset);
  return v1;
}

}  // namespace

TEST_F(Settings, AFreshStartMakesTheDefaultsAndTheFirstWriteStoresThem) {
  ASSERT_EQ(Start(), 1);
  ExpectDefaults(Current());
  EXPECT_EQ(tbx_settingshorig, nullptr);
  EXPECT_EQ(StoredSettings(), "");  // not written yet
  EXPECT_EQ(tbx_writesettings(false), noErr);
  ExpectDefaults(StoredSettings());
  ASSERT_NE(tbx_settingshorig, nullptr);
}

TEST_F(Settings, RecordsByTypeSizeAndVersion) {
  std::string v2 = Defaults();
  Put(&v2, 74, SInt16(0));
  std::string swapped = v2;
  Put(&swapped, 0, UInt32(0x02000000));  // the other byte order
  std::string v7 = v2;
  Put(&v7, 0, UInt32(7));
  std::string v1 = Version1(0);
  struct Case {
    const char* what;
    std::string data;
    ResType type;
    bool kept;  // kept with a start-up copy (else: the defaults, no copy)
  } cases[] = {
      {"version 2", v2, kTbxSettingsType, true},
      {"only the byte-reversed type", v2, kTbxSettingsSwappedType, true},
      {"other byte order", swapped, kTbxSettingsType, false},
      {"version 7", v7, kTbxSettingsType, false},
      {"version 1 of 5211 bytes", v1.substr(0, 5211), kTbxSettingsType, false},
      {"version 1 of 5213 bytes", v1 + "x", kTbxSettingsType, false},
      {"3 bytes", std::string("\x02\0\0", 3), kTbxSettingsType, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WritePrefs(c.data, c.type);
    ASSERT_EQ(Start(), 1);
    if (c.kept) {
      EXPECT_EQ(Current(), v2);
      EXPECT_NE(tbx_settingshorig, nullptr);
      EXPECT_EQ(tbx_getlinkmarkersshowing(), 0);
    } else {
      ExpectDefaults(Current());
      EXPECT_EQ(tbx_settingshorig, nullptr);
    }
    tbx_exit();
    xpf_exit();
  }
}

TEST_F(Settings, AVersion1RecordKeepsEveryField) {
  for (SInt16 oldcharset : {0, 1, 2, 7}) {
    SCOPED_TRACE(oldcharset);
    const std::string v1 = Version1(oldcharset);
    WritePrefs(v1);
    ASSERT_EQ(Start(), 1);
    const std::string rec = Current();
    ASSERT_EQ(rec.size(), 5218u);
    EXPECT_EQ(At<UInt32>(rec, 0), 2u);
    EXPECT_EQ(At<SInt16>(rec, 74), 0);
    // Old 120..5211 at 114..5205; nothing read past the old record: the rest is cleared.
    EXPECT_EQ(rec.substr(114, 5090 - 114), v1.substr(120, 5090 - 114));
    EXPECT_EQ(rec.substr(5092, 5206 - 5092), v1.substr(5098, 5206 - 5092));
    EXPECT_EQ(rec[5205], 'E');
    EXPECT_EQ(rec.substr(5206), std::string(12, '\0'));
    // The data import block: flags bit 0 from bit 0, bit 1 from bit 2, the words moved.
    EXPECT_EQ(At<SInt16>(rec, 96), 0x3);
    EXPECT_EQ(At<SInt16>(rec, 98), 44);
    EXPECT_EQ(At<SInt16>(rec, 110), -1);
    EXPECT_EQ(At<SInt16>(rec, 5090), oldcharset <= 1 ? 0 : 1);
    EXPECT_NE(tbx_settingshorig, nullptr);
    tbx_exit();
    xpf_exit();
  }
}

TEST_F(Settings, AVersion2RecordOfAnotherLengthIsBroughtToTheWholeRecord) {
  std::string whole = Defaults();
  Put(&whole, 74, SInt16(0));
  Put(&whole, 5066, SInt16(0));
  for (size_t size : {size_t(4), size_t(80), size_t(5100), size_t(6000)}) {
    SCOPED_TRACE(size);
    std::string data = whole.substr(0, std::min(size, whole.size()));
    if (size > whole.size()) data += std::string(size - whole.size(), '\x7F');
    WritePrefs(data);
    ASSERT_EQ(Start(), 1);
    std::string expected = Defaults();
    expected.replace(0, std::min(size, expected.size()), whole.substr(0, std::min(size, whole.size())));
    EXPECT_EQ(Current(), expected);
    EXPECT_EQ(tbx_settingshorig, nullptr);  // the file gets the whole record at the next write
    EXPECT_EQ(tbx_writesettings(false), noErr);
    EXPECT_EQ(StoredSettings(), expected);
    tbx_exit();
    xpf_exit();
  }
}

TEST_F(Settings, WritesWhatChangedAndReportsAFailedWrite) {
  WritePrefs(Defaults());
  ASSERT_EQ(Start(), 1);
  // Toggled twice: equal to what the file holds, nothing is written.
  std::filesystem::remove(PrefsPath());
  tbx_settings()->linkmarkers ^= 1;
  tbx_settings()->linkmarkers ^= 1;
  EXPECT_EQ(tbx_writesettings(false), noErr);
  EXPECT_FALSE(dir.Exists("Prefs/Tabulux.prf"));
  // Toggled once: written, and the next write compares with what was written.
  tbx_settings()->linkmarkers ^= 1;
  EXPECT_EQ(tbx_writesettings(false), noErr);
  EXPECT_EQ(At<SInt16>(StoredSettings(), 74), 0);
  std::filesystem::remove(PrefsPath());
  EXPECT_EQ(tbx_writesettings(false), noErr);
  EXPECT_FALSE(dir.Exists("Prefs/Tabulux.prf"));
  // A write that cannot reach the file says so, and the next one tries again.
  tbx_settings()->ignorepictures = 1;
  std::filesystem::remove_all(dir / "Prefs");
  EXPECT_NE(tbx_writesettings(false), noErr);
  dir.MakeDir("Prefs");
  EXPECT_EQ(tbx_writesettings(false), noErr);
  EXPECT_EQ(At<SInt16>(StoredSettings(), 5064), 1);
  // The exit writes with release.
  tbx_settings()->createrecords = 1;
  EXPECT_EQ(tbx_exit(), 1);
  EXPECT_EQ(tbx_settingsh, nullptr);
  EXPECT_EQ(At<SInt16>(StoredSettings(), 5070), 1);
}

TEST_F(Settings, StoredKindsReadAsTheKindsThatCanBeUsed) {
  oztest::ScratchFolder none("noframeworks");
  const SInt16 domains[] = {kUserDomain, kLocalDomain, kNetworkDomain, kSystemDomain};
  ASSERT_EQ(Start(), 1);
  struct Case {
    UInt32 stored;
    bool odbc;
    tbxio_datakind read;
  } cases[] = {
      {0, true, 0}, {1, true, 1}, {1, false, 0}, {2, false, 2}, {3, true, 3}, {4, true, 3}, {7, true, 3}, {7, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    tbx_defaultodbclibnamecache[0] = 0;
    for (SInt16 d : domains) OzSetFolderPath(d, kFrameworksFolderType, c.odbc ? nullptr : none.path().c_str());
    tbx_settings()->sourcekind = c.stored;
    tbx_settings()->destkind = c.stored;
    EXPECT_EQ(tbx_getsourcekind(), c.read);
    EXPECT_EQ(tbx_getdestkind(), c.read);
  }
  for (SInt16 d : domains) OzSetFolderPath(d, kFrameworksFolderType, nullptr);
  tbx_defaultodbclibnamecache[0] = 0;
}

TEST_F(Settings, TheStartOpensTheEngineAndFindsTheBatchFolder) {
  ASSERT_EQ(Start(), 1);
  EXPECT_NE(tbx_logstatep, nullptr);
  EXPECT_NE(tbx_logstatebatchp, nullptr);
  ASSERT_NE(tbx_iostates[kTbxioFileMaker], nullptr);
  EXPECT_EQ(tbx_iostates[kTbxioFileMaker]->kind, kTbxioFileMaker);
  ASSERT_NE(tbx_iostates[kTbxioFileMakerRuntime], nullptr);
  EXPECT_EQ(tbx_iostates[kTbxioFileMakerRuntime]->kind, kTbxioFileMakerRuntime);
  EXPECT_EQ(OzXPPaletteGroupName(&tbx_taggerPUID), "Tabulux Data Linker");
  EXPECT_EQ(tbx_gettaggershowing(), 0);
  EXPECT_EQ(tbx_ddisvalid(), 0);
  Str255 host;
  ASSERT_EQ(ozlib_gethostpath(host), noErr);
  const std::string batch = std::string(reinterpret_cast<const char*>(host + 1), host[0]) + "Tabulux:batch";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tbx_batchfolderpath + 1), tbx_batchfolderpath[0]), batch);
  EXPECT_EQ(tbx_havebatchfolder, 0);
  EXPECT_EQ(tbx_exit(), 1);
  for (tbxio_state* s : tbx_iostates) EXPECT_EQ(s, nullptr);
  xpf_exit();

  dir.MakeDir("App/Tabulux");
  dir.MakeDir("App/Tabulux/batch");
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(tbx_havebatchfolder, 1);
}

TEST_F(Settings, AStartThatCannotFinishReleasesWhatItMade) {
  // The 'OZTQ' handler refused.
  OzAESetInstallError(memFullErr);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(tbx_settingsh, nullptr);
  EXPECT_EQ(tbx_logstatep, nullptr);
  OzAESetInstallError(noErr);
  xpf_exit();
  // Memory running out at every allocation in turn, the log states' among them.
  ASSERT_EQ(Start(), 1);
  tbx_exit();
  xpf_exit();
  const long before = OzMemLiveBlocks();
  int failed = 0;
  for (long n = 0; n < 400; ++n) {
    if (!xpf_init()) continue;
    OzMemFailAfter(n);
    const SInt16 started = tbx_init();
    OzMemResetFailure();
    if (!started) {
      ++failed;
      EXPECT_EQ(tbx_settingsh, nullptr) << n;
      EXPECT_EQ(tbx_logstatep, nullptr) << n;
      for (tbxio_state* s : tbx_iostates) EXPECT_EQ(s, nullptr) << n;
    } else {
      tbx_exit();
    }
    xpf_exit();
    if (started) break;
  }
  EXPECT_GT(failed, 2);
  EXPECT_EQ(OzMemLiveBlocks(), before);

  // Without the log's texts the session log cannot start.
  CloseResFile(mTexts);
  mTexts = -1;
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(tbx_settingsh, nullptr);
}

TEST_F(Settings, AStaleFileNumberOpensThePreferencesFileAgain) {
  ASSERT_EQ(xpf_init(), 1);
  CloseResFile(xtWritableResFNum);
  EXPECT_EQ(xpf_usewritableresfile(true), noErr);
  EXPECT_EQ(CurResFile(), xtWritableResFNum);
  EXPECT_EQ(xpf_usewritableresfile(false), noErr);
  EXPECT_EQ(CurResFile(), mOwn);
}

TEST_F(Settings, TheExitWritesAChangedSnapshotBack) {
  ASSERT_EQ(Start(), 1);
  oztest::Loaded dd("\t*Code\tName\tPrice\r");
  ASSERT_TRUE(dd.result);
  tbx_ddtuplep = dd.tuple;  // the current descriptor, which the exit frees
  dd.tuple = nullptr;
  dir.Write("data.tsv", "A1\tAnvil\t10\rB2\tBolt\t2\r");
  FSRef ref;
  FSSpec spec{};
  ASSERT_EQ(OzFSRefFromPOSIXPath((dir / "data.tsv").c_str(), &ref), noErr);
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr), noErr);
  di_settings dis;
  tbxio_setdefaultdis(&dis);
  ASSERT_EQ(tbxio_createstatesnap(&tbx_iostates[kTbxioSnapshot], &spec, nullptr, 1, 1, &dis, 0, tbx_ddtuplep,
                                  tbx_logstatep),
            1);
  const std::u16string bolt = u"Screw";
  int32_t error = 0;
  Str255 text;
  ASSERT_EQ(tbxio_setfieldwithkey(nullptr, &error, text, reinterpret_cast<const UniChar*>(bolt.data()),
                                  SInt32(bolt.size()), oztest::PStr("B2"), oztest::PStr("Name"), -1, nullptr,
                                  tbx_iostates[kTbxioSnapshot], tbx_ddtuplep, 0),
            0);
  EXPECT_EQ(tbx_exit(), 1);
  for (tbxio_state* s : tbx_iostates) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(tbx_ddtuplep, nullptr);
  // The changed record is rewritten with the settings' quote around its fields.
  EXPECT_EQ(dir.Read("data.tsv"), "A1\tAnvil\t10\r\"B2\"\t\"Screw\"\t\"2\"\r");
}
