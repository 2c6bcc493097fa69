// The engine front as the plug-in drives it: its globals from start to end, the Tagger's
// parsing helpers, the snapshot and descriptor dialogs (answered as a user would), the
// batch control files and the batch-folder task, and the error-string service.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CatalogTestSupport.h"
#include "LogCapture.h"
#include "catalog/IPrefsData.h"
#include "engine/XClasses.h"
#include "engine/tbx_front.h"
#include "engine/tbx_odbclogin.h"
#include "engine/tbxdd.h"
#include "indesign/FileUtils.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IIdleTask.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/PlugIn.h"
#include "mac/Appearance.h"
#include "mac/Folders.h"
#include "mac/Navigation.h"
#include "mac/Resources.h"
#include "oz/OzFile.h"
#include "oztest/DialogAnswers.h"
#include "oztest/OtherProcess.h"
#include "oztest/Frames.h"

namespace {

using namespace cattest;
using oztest::Answer;
using oztest::Choose;
using oztest::Step;

// Reads a Pascal string, whose byte 0 is the length and whose text starts at byte 1. No ending
// zero is looked for, so p must hold at least p[0] + 1 bytes.
std::string P(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
// Builds the counted form that P reads: "AB" becomes 2, 'A', 'B'. The length is a single byte, so
// texts must stay within 255 characters. Callers pass .data() of the temporary, which lives only
// until the end of the calling expression.
std::vector<unsigned char> Pstr(const std::string& s) {
  std::vector<unsigned char> p(1, static_cast<unsigned char>(s.size()));
  p.insert(p.end(), s.begin(), s.end());
  return p;
}

// The last '#' splits a field text, so "a#b#3" gives the name "a#b" and the number 3. Result 1
// means a positive number was found. Result 2 means there is a '#' without such a number: the name
// is still cut, but sub keeps its value. Result 0 means no '#' at all, and neither output is
// written.
TEST(EngineFront, FieldTextsAndKeySelections) {
  struct Field {
    const char* text;
    SInt16 result;
    const char* name;
    int32_t sub;
  } fields[] = {
      {"Price#2", 1, "Price", 2}, {"Price#", 2, "Price", -7}, {"a#b#3", 1, "a#b", 3},  {"Price", 0, "untouched", -7},
      {"P#0", 2, "P", -7},        {"P#x1", 2, "P", -7},       {"P#-4", 2, "P", -7},    {"#5", 1, "", 5},
  };
  for (const Field& f : fields) {
    Str255 name;
    // A Pascal string laid out by hand: length byte 9 and nine letters, ten bytes in all, without
    // the literal's ending zero. Finding it again after the call proves that the name was not
    // written, as -7 does for sub.
    std::memcpy(name, "\x09untouched", 10);
    int32_t sub = -7;
    EXPECT_EQ(tbx_fieldparse(name, &sub, Pstr(f.text).data()), f.result) << f.text;
    EXPECT_EQ(P(name), f.name) << f.text;
    EXPECT_EQ(sub, f.sub) << f.text;
  }
  // Without a search, method 0 selects everything, 1 puts the caret at the start and 2 at the end,
  // while 3 sets start to -1. With a search, the character found is selected: '-' in "AB-12" is at
  // offset 2, giving 2 to 3. "AB12" has no '-', so its row falls back to the method, here 1,
  // giving 0 to 0.
  struct Key {
    const char* key;
    tbx_keyselection method;
    SInt16 usesearch;
    char search;
    SInt16 start, end;
  } keys[] = {
      {"AB-12", 0, 0, '-', 0, 32767}, {"AB-12", 1, 0, '-', 0, 0},       {"AB-12", 2, 0, '-', 32767, 32767},
      {"AB-12", 3, 0, '-', -1, 99},   {"AB-12", 0, 1, '-', 2, 3},       {"AB12", 1, 1, '-', 0, 0},
  };
  for (const Key& k : keys) {
    // Both start at 99, a value no row computes, so the 99 expected as the end for method 3 means
    // that the function leaves end alone.
    SInt16 start = 99, end = 99;
    tbx_computekeyselection(&start, &end, Pstr(k.key).data(), k.method, k.usesearch, UInt8(k.search));
    EXPECT_EQ(start, k.start) << k.key << " " << k.method;
    EXPECT_EQ(end, k.end) << k.key << " " << k.method;
  }
}

// The engine started over the plug-in's session, with the test messages and a scratch
// folder holding the example snapshot and descriptor.
class Front : public CatalogHost {
 protected:
  void SetUp() override {
    CatalogHost::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so it has to be checked
    // for here before the engine is started on a half-made session.
    if (HasFatalFailure()) return;
    oztest::OpenEngineTexts();
    // Set before tbx_init so that the engine's temporary files go to this test's own folder from
    // the start.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, fTemp.path().c_str());
    for (const char* f : {"Catalog.dd", "products.tsv"})
      std::filesystem::copy_file(std::string(OZ_EXAMPLES_DIR "/catalog/") + f, fDir / f);
    ASSERT_EQ(tbx_init(), 1);
    tbx_loadsettings();  // the session's defaults: tab-delimited records ending in CR
  }
  void TearDown() override {
    // The engine goes first, while the session and the folder override it was started with are
    // still there; the base class then takes the host down.
    tbx_exit();
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    CatalogHost::TearDown();
  }
  // The descriptor of the scratch folder as the current one.
  void UseDescriptor() {
    // Fills the global tbx_ddtuplep, which tbx_exit releases again, so tests need no cleanup of
    // their own. The name is a zero-ended UniChar array, and noMap is an empty Pascal string, a
    // lone length byte of 0.
    OzFile folder;
    ASSERT_EQ(folder.set(reinterpret_cast<const UniChar*>(Hfs(fDir.path()).c_str())), noErr);
    const UniChar name[] = {'C', 'a', 't', 'a', 'l', 'o', 'g', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    ASSERT_EQ(tbxdd_createtuple(&tbx_ddtuplep, folder, name, nullptr, noMap, 0, nullptr), 1);
  }
  // Turns a POSIX path into the path form OzFile.set takes, by way of an FSRef. It returns by
  // value, so a c_str() taken from the result is good only within the same expression.
  static std::u16string Hfs(const std::string& posix) {
    FSRef ref;
    OzFSRefFromPOSIXPath(posix.c_str(), &ref);
    OzFile f(ref);
    tstring path;
    f.copy(path);
    return std::u16string(reinterpret_cast<const char16_t*>(path.data()), path.length());
  }
  // The summary of each non-quiet session: its title and worst message.
  struct Summary {
    int32_t title;
    std::string worst;
  };
  // Queues the answer to one summary dialog, so call it once for each summary expected. The log's
  // values are read while the dialog is up, before item 1 is hit. The log is passed by address
  // because it is looked up only then, and out must outlive the queued answer.
  void AnswerSummary(std::vector<Summary>* out, ozlog_state** log) {
    Answer(OzDialogKind::kClassic, 30250,
           {oztest::Call([=] { out->push_back({(*log)->titleindex, P((*log)->worstmessage)}); }),
            Step(OzAnswerStep::kHit, 1)});
  }
  ScratchFolder fDir;
  oztest::TempFolder fTemp;
};

TEST_F(Front, StartAndEndLeaveNoGlobalBehind) {
  EXPECT_TRUE(tbx_settingsh && tbx_logstatep && tbx_logstatebatchp);
  EXPECT_TRUE(tbx_iostates[kTbxioFileMaker] && tbx_iostates[kTbxioFileMakerRuntime]);
  EXPECT_FALSE(tbx_iostates[kTbxioSnapshot] || tbx_iostates[kTbxioODBC]);
  // Gives tbx_exit a descriptor to release; without it the check of tbx_ddtuplep below would hold
  // trivially.
  UseDescriptor();
  tbx_exit();
  EXPECT_FALSE(tbx_settingsh || tbx_logstatep || tbx_logstatebatchp || tbx_ddtuplep);
  for (tbxio_state* s : tbx_iostates) EXPECT_FALSE(s);
  EXPECT_EQ(tbx_taggerchangehints, 0u);
  ASSERT_EQ(tbx_init(), 1);  // and again, for the fixture's end
}

TEST_F(Front, SettingsComeFromTheSessionPreferences) {
  // Changes the preferences through a command, as the plug-in's user interface would have to. The
  // ASSERT inside returns from the lambda only, so after a failure the test itself goes on.
  auto prefer = [](tbxio_datakind source, tbxio_datakind destination) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
    InterfacePtr<IPrefsData> data(cmd, IID_IPREFSDATA);
    data->SetDataSourceKind(source);
    data->SetDataDestinationKind(destination);
    data->SetWarningLevel(1);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  InterfacePtr<IPrefsData> prefs(static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA)));
  ASSERT_EQ(tbx_allowodbc(), 1) << "iODBC is installed (scripts/install-deps)";
  prefer(kTbxioODBC, kTbxioFileMaker);
  tbx_loadsettings();
  EXPECT_EQ(tbx_settings()->WarningLevel, 1);
  EXPECT_EQ(tbx_settings()->DataSourceKind, kTbxioODBC);
  EXPECT_EQ(tbx_settings()->DataDestinationKind, kTbxioFileMaker);

  // Without a driver manager to load, ODBC is no kind to use: the engine and the
  // preferences say snapshot, on both sides.
  static constexpr SInt16 kDomains[] = {kUserDomain, kLocalDomain, kNetworkDomain, kSystemDomain};
  // An empty folder stands in for Frameworks in all four domains, so the search for a driver
  // manager finds none wherever it looks.
  oztest::TempFolder none;
  for (SInt16 d : kDomains) OzSetFolderPath(d, kFrameworksFolderType, none.path().c_str());
  // The library name found by tbx_allowodbc above is remembered here. Unless it is emptied, the
  // engine could use it without searching the empty folders. It is emptied again after the folders
  // are restored, so that this result does not last either.
  tbx_defaultodbclibnamecache[0] = 0;
  prefer(kTbxioODBC, kTbxioODBC);
  tbx_loadsettings();
  for (SInt16 d : kDomains) OzSetFolderPath(d, kFrameworksFolderType, nullptr);
  tbx_defaultodbclibnamecache[0] = 0;
  EXPECT_EQ(tbx_settings()->DataSourceKind, kTbxioSnapshot);
  EXPECT_EQ(tbx_settings()->DataDestinationKind, kTbxioSnapshot);
  EXPECT_EQ(prefs->GetDataSourceKind(), kTbxioSnapshot);
  EXPECT_EQ(prefs->GetDataDestinationKind(), kTbxioSnapshot);
  EXPECT_EQ(tbx_settings()->WarningLevel, 1) << "the rest as the preferences give it";
}

// The engine's own titles of the front's sessions (the fixture's test texts stand over them).
TEST(EngineFront, SessionTitlesNameTheirSessions) {
  std::ifstream in(OZ_RESOURCE_DIR "/engine.rsrc", std::ios::binary);
  std::vector<OzResourceEntry> entries;
  ASSERT_TRUE(OzDecodeResourceFile(std::string(std::istreambuf_iterator<char>(in), {}), &entries));
  std::vector<std::string> list;
  for (const OzResourceEntry& e : entries) {
    if (e.type != kStringListResType || e.id != 29590) continue;
    // A string list starts with a two-byte count, then holds Pascal strings end to end. A string
    // of length 4 at offset 2 has its text at 3 to 6, and the next length byte is at 7.
    size_t at = 2;
    while (at < e.data.size()) {
      const size_t n = UInt8(e.data[at]);
      list.push_back(e.data.substr(at + 1, n));
      at += 1 + n;
    }
  }
  struct Title {
    SInt16 index;
    const char* text;
  } titles[] = {{kTbxTitleUpdateDoc, "Update document"}, {kTbxTitleUpdateData, "Update data"},
                {kTbxTitleChooseDD, "descriptor"},       {kTbxTitleBatch, "Batch file"},
                {kTbxTitleOpenSnap, "Open data"},        {kTbxTitleCloseSnap, "Close data"}};
  for (const Title& t : titles) {
    // Title indexes count from 1, so index 1 is list[0], and an index equal to the list's size is
    // still valid. The ASSERT stops the test before a short list is read past its end.
    ASSERT_LE(size_t(t.index), list.size());
    EXPECT_NE(list[size_t(t.index - 1)].find(t.text), std::string::npos) << t.index << ": " << list[size_t(t.index - 1)];
  }
}

TEST_F(Front, TheSnapshotIsOpenedThroughItsDialogAndItsOptions) {
  oztest::DialogAnswersScope answers;
  UseDescriptor();
  // Cancelled: nothing changes.
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Step(OzAnswerStep::kCancel)});
  // The hints gather over calls, so they are zeroed before each step whose own hints are to be
  // checked.
  tbx_taggerchangehints = 0;
  EXPECT_EQ(tbx_opendatasnap(0, 0, 0), 0);
  EXPECT_EQ(OzLastNavDialog().customItems, 3);  // partial data, may receive data, no write-back
  EXPECT_FALSE(tbx_iostates[kTbxioSnapshot]);
  EXPECT_EQ(tbx_taggerchangehints, 0u);
  // The area's items: partial data on, extractable on, then write-back off.
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID,
         {Step(OzAnswerStep::kHit, 1), Step(OzAnswerStep::kHit, 2), Step(OzAnswerStep::kHit, 3),
          Choose(fDir / "products.tsv")});
  EXPECT_EQ(tbx_opendatasnap(0, 0, 0), 1);
  ASSERT_TRUE(tbx_iostates[kTbxioSnapshot]);
  EXPECT_EQ(tbx_snappartialdata, 1);
  EXPECT_EQ(tbx_taggerchangehints & kTbxHintDataSource, kTbxHintDataSource);
  // Choosing a descriptor while it is open closes it first, in a session of its own (12)
  // before the descriptor's (4); a name beginning with "(" is not offered. With a file where
  // the log files' folder should be, each session ends in its summary, which shows the order.
  std::filesystem::copy_file(fDir / "Catalog.dd", fDir / "(hidden).dd");
  // Both choices answer the same dialog: the first is refused with an error, which is taken and
  // checked below, and the second is accepted.
  Answer(OzDialogKind::kGetFile, 0, {Choose(fDir / "(hidden).dd"), Choose(fDir / "Catalog.dd")});
  std::vector<Summary> shown;
  AnswerSummary(&shown, &tbx_logstatep);
  AnswerSummary(&shown, &tbx_logstatep);
  // A plain file used as the temporary folder makes it impossible to create log files in it, which
  // is what brings up a summary for sessions that would otherwise end silently.
  std::ofstream(fDir / "not a folder") << "x";
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, (fDir / "not a folder").c_str());
  tbx_taggerchangehints = 0;
  EXPECT_EQ(tbx_choosedd(0), 1);
  // Restored before the first ASSERT below, since a failing ASSERT would leave the test with the
  // broken folder still set.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, fTemp.path().c_str());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, kTbxTitleCloseSnap);
  EXPECT_EQ(shown[1].title, kTbxTitleChooseDD);
  EXPECT_FALSE(tbx_iostates[kTbxioSnapshot]);
  EXPECT_EQ(tbx_snappartialdata, 0);
  ASSERT_TRUE(tbx_ddtuplep);
  EXPECT_EQ(tbx_taggerchangehints, kTbxHintDataSource | kTbxHintDescriptor);
  std::vector<std::string> errors = OzTakeDialogErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("(hidden).dd is not offered"), std::string::npos);
  // Cancelled: the descriptor stays.
  tbxdd_tuple* kept = tbx_ddtuplep;
  Answer(OzDialogKind::kGetFile, 0, {Step(OzAnswerStep::kCancel)});
  EXPECT_EQ(tbx_choosedd(0), 0);
  EXPECT_EQ(tbx_ddtuplep, kept);
}

TEST_F(Front, TheWatchShowsWhileASnapshotOpensOrClosesUnlessQuiet) {
  oztest::DialogAnswersScope answers;
  UseDescriptor();
  // The cursor log keeps the order of the changes: the watch goes up first and the arrow comes
  // back last. A quiet call must leave the log empty, not merely end on the arrow.
  const std::vector<ThemeCursor> watched = {kThemeWatchCursor, kThemeArrowCursor};
  for (SInt16 quiet : {1, 0}) {
    const std::vector<ThemeCursor> expected = quiet ? std::vector<ThemeCursor>{} : watched;
    Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Choose(fDir / "products.tsv")});
    OzClearThemeCursorLog();
    ASSERT_EQ(tbx_opendatasnap(0, 0, quiet), 1);
    EXPECT_EQ(OzThemeCursorLog(), expected) << "open, quiet " << quiet;
    OzClearThemeCursorLog();
    EXPECT_EQ(tbx_closedatasnap(quiet), 1);
    EXPECT_EQ(OzThemeCursorLog(), expected) << "close, quiet " << quiet;
    EXPECT_EQ(OzGetThemeCursor(), kThemeArrowCursor);
  }
}

TEST_F(Front, ClosingIsQuietOrASessionOfItsOwn) {
  oztest::DialogAnswersScope answers;
  UseDescriptor();
  for (SInt16 quiet : {1, 0}) {
    Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Choose(fDir / "products.tsv")});
    // Opened quietly in both rounds, so a title index found after closing comes from the close and
    // not from the open.
    ASSERT_EQ(tbx_opendatasnap(0, 0, 1), 1);
    tbx_taggerchangehints = 0;
    tbxio_state* before = tbx_iostates[kTbxioSnapshot];
    EXPECT_TRUE(before);
    EXPECT_EQ(tbx_closedatasnap(quiet), 1);
    EXPECT_FALSE(tbx_iostates[kTbxioSnapshot]);
    EXPECT_EQ(tbx_taggerchangehints, kTbxHintDataSource);
    EXPECT_EQ(tbx_logstatep->titleindex, quiet ? 0 : kTbxTitleCloseSnap) << quiet;
  }
  tbx_taggerchangehints = 0;
  EXPECT_EQ(tbx_closedatasnap(0), 1);  // nothing open: nothing happens
  EXPECT_EQ(tbx_taggerchangehints, 0u);
}

TEST_F(Front, ANewSnapshotIsCreatedEmptyWithTheDefaultName) {
  oztest::DialogAnswersScope answers;
  UseDescriptor();
  // The old file holds a stale record, so a size of 0 at the end shows that it was emptied and not
  // just left as found.
  std::ofstream(fDir / "old.tsv") << "A100\tstale\r";
  Answer(OzDialogKind::kPutFile, kTbxCreateSnapAreaID, {Step(OzAnswerStep::kHit, 1), Choose(fDir / "old.tsv", 1)});
  EXPECT_EQ(tbx_opendatasnap(1, 1, 1), 1);
  EXPECT_TRUE(tbx_iostates[kTbxioSnapshot]);
  // The size is checked only after closing, because a write-back would happen at the close.
  tbx_closedatasnap(1);
  EXPECT_EQ(std::filesystem::file_size(fDir / "old.tsv"), 0u) << "made afresh, and not written back";
  // The offered name is compared, not the chosen one: the answer picks old.tsv whatever the dialog
  // proposes.
  EXPECT_EQ(OzLastNavDialog().saveFileName, "Data.tsv") << "the settings delimit fields by tabs";
}

// The text of a frame's story.
std::u16string TextOf(const XPageItem& frame) {
  XStory story(frame);
  std::u16string text(size_t(story.GetLength()), u'\0');
  story.GetText(0, story.GetLength(), reinterpret_cast<unsigned short*>(text.data()), text.size());
  return text;
}

TEST_F(Front, AnUpdateIsOneStepAndOpensOnlyWhatWasClosed) {
  oztest::DialogAnswersScope answers;
  UseDescriptor();
  std::vector<Summary> shown;
  // Without a front document nothing is opened or walked, and the session says so.
  AnswerSummary(&shown, &tbx_logstatep);
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Choose(fDir / "products.tsv")});
  tbx_updatedoc(kTbxdUpdateDocument, kTbxioSnapshot, 0, 0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, kTbxTitleUpdateDoc);
  // The test texts loaded by the fixture show a message by its number, so the check does not
  // depend on the wording.
  EXPECT_NE(shown[0].worst.find("#185"), std::string::npos) << shown[0].worst;
  EXPECT_FALSE(tbx_iostates[kTbxioSnapshot]);

  OzRef<OzDocument> doc = NewLayersDoc();
  ASSERT_TRUE(doc);
  LayoutUIUtils::OpenLayoutWindow(doc->GetDataBase());
  XPageItem frame(OzPageItem(doc.get(), oztest::NewFrame(doc->GetDataBase(), oztest::FirstSpreadLayer(doc->GetDataBase()),
                                                   PMRect(0, 0, 200, 50), true)));
  tbx_keyfield link = Link(u"Catalog.dd", "D400", "Price");
  ASSERT_TRUE(frame.SetTag(&link));
  // Making and tagging the frame may leave undo steps of their own. With the history cleared, the
  // count of 1 below belongs to the update alone.
  OzClearUndoHistory();
  // Closed: opened through its dialog for the update, closed after it.
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Choose(fDir / "products.tsv")});
  tbx_updatedoc(kTbxdUpdateDocument, kTbxioSnapshot, 0, 0);
  EXPECT_FALSE(tbx_iostates[kTbxioSnapshot]);
  EXPECT_EQ(TextOf(frame), u"24.90");
  EXPECT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cUpDoc");
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(TextOf(frame), u"");
  // Open: it stays open.
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Choose(fDir / "products.tsv")});
  ASSERT_EQ(tbx_opendatasnap(0, 0, 1), 1);
  // The same pointer must still be there after the update: a snapshot closed and opened again
  // would also be open, but would not prove that it was left alone.
  tbxio_state* open = tbx_iostates[kTbxioSnapshot];
  tbx_updatedoc(kTbxdUpdateDocument, kTbxioSnapshot, 0, 0);
  EXPECT_EQ(tbx_iostates[kTbxioSnapshot], open);
  EXPECT_EQ(TextOf(frame), u"24.90");
  // A cancelled dialog walks nothing.
  tbx_closedatasnap(1);
  // Empties the frame again by undoing the second update, so that a walk after the cancelled
  // dialog would show as "24.90".
  ASSERT_TRUE(OzUndo());
  Answer(OzDialogKind::kGetFile, kTbxOpenSnapAreaID, {Step(OzAnswerStep::kCancel)});
  tbx_updatedoc(kTbxdUpdateDocument, kTbxioSnapshot, 0, 0);
  EXPECT_EQ(TextOf(frame), u"");
}

// ---- Batch control files

class Batch : public Front {
 protected:
  void SetUp() override {
    Front::SetUp();
    if (HasFatalFailure()) return;
    UseDescriptor();
    tbx_settings()->BatchLogLevel = kOzLogLevel0;
  }
  // The file's worst batch message and its session title, through the summary.
  std::string Run(const std::string& bytes, OSErr* result = nullptr) {
    std::ofstream(fDir / "job.tbc", std::ios::binary) << bytes;
    std::vector<Summary> shown;
    AnswerSummary(&shown, &tbx_logstatebatchp);
    OzFile file;
    file.set(reinterpret_cast<const UniChar*>(Hfs(fDir / "job.tbc").c_str()));
    OSErr r = tbx_processbatchfile(file);
    if (result) *result = r;
    // A run without a summary leaves its queued answer unused; left there, it would answer a
    // dialog of the next run and write to this run's vectors, which are gone by then.
    OzClearDialogAnswers();
    EXPECT_EQ(std::filesystem::file_size(fDir / "job.tbc"), bytes.size()) << "read, never emptied";
    if (shown.empty()) return "";
    // "Fatal error: #183 2 / -39 /  /  / " reads "#183 2 / -39".
    std::string w = shown[0].worst;
    // Removes the 13 characters of the prefix, only where the message begins with it.
    if (w.rfind("Fatal error: ", 0) == 0) w.erase(0, 13);
    // Takes spaces and slashes off the end in turn, as unused message parts leave " / " behind. It
    // stops at the first other character, so the slash inside "2 / -39" stays.
    for (;;) {
      while (!w.empty() && w.back() == ' ') w.pop_back();
      if (w.empty() || w.back() != '/') break;
      w.pop_back();
    }
    return std::to_string(shown[0].title) + " " + w;
  }
};

TEST_F(Batch, ControlFilesAreReadLineByLineWhateverTheirLineEnds) {
  std::u16string hfs = Hfs(fDir / "products.tsv");
  // Narrows the path one character at a time, which is right only while the scratch folder's path
  // is plain ASCII.
  std::string path(hfs.begin(), hfs.end());
  OzRef<OzDocument> doc = NewLayersDoc();
  ASSERT_TRUE(doc);
  LayoutUIUtils::OpenLayoutWindow(doc->GetDataBase());
  struct Case {
    std::string bytes;
    const char* worst;
  } cases[] = {
      {"", "7 #183 1 / -39"},
      {"update\r", "7 #183 2 / -39"},
      {"update", "7 #183 2 / -39"},  // the last line needs no end
      {std::string(100000, 'x') + "\r" + path + "\r", "7 #183 1 / -50"},
      {"update\r\x01\x02\xFF\r", "7 #184 ?"},
      {"update\rNoSuchVolume:products.tsv\r", "7 #184 ?"},
  };
  for (const Case& c : cases) {
    OSErr r = 1;
    std::string worst = Run(c.bytes, &r);
    if (std::string(c.worst).back() == '?')
      EXPECT_EQ(worst.rfind(std::string(c.worst, std::strlen(c.worst) - 1), 0), 0u) << worst;
    else
      EXPECT_EQ(worst, c.worst) << c.bytes.substr(0, 40);
    EXPECT_EQ(r, noErr);
  }
  // A snapshot path on the second line, ended by CR, LF or CR LF: the front document's
  // linked frame takes its field from the snapshot, and the snapshot stays as it was.
  XPageItem frame(OzPageItem(doc.get(), oztest::NewFrame(doc->GetDataBase(), oztest::FirstSpreadLayer(doc->GetDataBase()),
                                                   PMRect(0, 0, 200, 50), true)));
  tbx_keyfield link = Link(u"Catalog.dd", "A100", "Name");
  ASSERT_TRUE(frame.SetTag(&link));
  const auto before = std::filesystem::file_size(fDir / "products.tsv");
  // CR LF must count as one line end. If it counted as two, the second line would be empty and the
  // path would land on the third, which is ignored.
  for (const char* end : {"\r", "\n", "\r\n"}) {
    {
      // Puts the old text back in each round, so that the expected text cannot be left over from
      // the round before. The block releases this XStory before the file is processed.
      XStory story(frame);
      const std::u16string old = u"old";
      story.ReplaceText(0, story.GetLength(), reinterpret_cast<const unsigned short*>(old.data()), old.size());
    }
    std::string bytes = std::string("update") + end + path + end + "ignored" + end;
    EXPECT_EQ(Run(bytes), "") << "nothing worth a summary";
    XStory story(frame);
    std::u16string text(size_t(story.GetLength()), u'\0');
    story.GetText(0, story.GetLength(), reinterpret_cast<unsigned short*>(text.data()), text.size());
    EXPECT_EQ(text, u"Anvil, forged") << int(end[0]);
  }
  EXPECT_EQ(std::filesystem::file_size(fDir / "products.tsv"), before);
  // A path to a missing file opens nothing (the snapshot's open says why) and still reads
  // the file.
  OSErr r = 1;
  // The reverse search from position 0 finds "7 " only at the very start, so this says that a
  // summary with the batch title was shown, whatever its message.
  EXPECT_NE(Run("update\r" + path + ".gone\r", &r).rfind("7 ", 0), std::string::npos);
  EXPECT_EQ(r, noErr);
}

TEST_F(Batch, WithoutADocumentOrADescriptorNothingIsWalked) {
  std::u16string hfs = Hfs(fDir / "products.tsv");
  std::string line2 = "update\r" + std::string(hfs.begin(), hfs.end()) + "\r";
  // Here the descriptor is set and only the document is missing. The second run has a document and
  // no descriptor, so each message has a single cause.
  EXPECT_EQ(Run(line2), "7 #185");
  OzRef<OzDocument> doc = NewLayersDoc();
  LayoutUIUtils::OpenLayoutWindow(doc->GetDataBase());
  tbxdd_deletetuple(&tbx_ddtuplep);
  EXPECT_EQ(Run(line2), "7 #186");
}

// Still being written, by this process or by another program: left for a later look.
TEST_F(Batch, AFileOpenForWritingElsewhereIsLeftForLater) {
  std::ofstream(fDir / "busy.tbc") << "update\r";
  OzFile file;
  file.set(reinterpret_cast<const UniChar*>(Hfs(fDir / "busy.tbc").c_str()));
  SInt16 ref = 0;
  // Holds the file for writing within this process. The fork is closed before the second half, so
  // there only the other process can be the reason for the refusal.
  ASSERT_EQ(file.OpenDF(fsWrPerm, ref), noErr);
  EXPECT_EQ(tbx_processbatchfile(file), opWrErr);
  FSCloseFork(ref);

  oztest::OtherProcess writer([&] {
    SInt16 r = 0;
    return file.OpenDF(fsWrPerm, r) == noErr;
  });
  EXPECT_TRUE(writer.Holds());
  EXPECT_EQ(tbx_processbatchfile(file), opWrErr);
  EXPECT_TRUE(writer.Release());
  // A refused file must not leave a fork open here, or the next look would find it busy because of
  // this process itself.
  EXPECT_EQ(0, OzFileOpenForkCount());
}

// The batch folder under the application's folder, with its task.
class BatchFolderTask : public Batch {
 protected:
  void SetUp() override {
    Batch::SetUp();
    if (HasFatalFailure()) return;
    OzSetAppInstallationFolder(fDir.path().c_str());
    RegisterStartupServices();
  }
  void TearDown() override {
    // Undoes RegisterStartup while the session's registry still exists, so that each test
    // registers the services anew.
    InterfacePtr<IK2ServiceRegistry>(QueryServiceRegistry())->UnregisterPlugIn(kTabulonPluginID);
    OzSetAppInstallationFolder(nullptr);
    Batch::TearDown();
  }
  static void RegisterStartupServices() { tabulon::RegisterStartup(kTabulonPluginID); }
  // The path is only computed. Tests create the folder themselves, because whether it exists
  // decides whether the task installs.
  std::filesystem::path Folder() const { return std::filesystem::path(fDir.path()) / "Tabulon" / "43A1aj"; }
};

TEST_F(BatchFolderTask, FilesAreTakenOneACallAndDeletedUnlessBusy) {
  InterfacePtr<IIdleTask> task(CreateObject2<IIdleTask>(ClassID(0x43A05)));
  ASSERT_TRUE(task);
  EXPECT_STREQ(task->TaskName(), "Tabulon Batch Control Task");
  const int32 before = OzInstalledIdleTaskCount();
  task->InstallTask(1000);
  EXPECT_EQ(OzInstalledIdleTaskCount(), before) << "no batch folder: never installed";
  std::filesystem::create_directories(Folder());
  task->InstallTask(1000);
  EXPECT_EQ(OzInstalledIdleTaskCount(), before + 1);
  // Two control files, one with its extension in capitals to show that case does not matter, and
  // one file that must be left alone.
  for (const char* name : {"A.TBC", "b.tbc", "notes.txt"}) std::ofstream(Folder() / name) << "update\r";
  // Called with 1 the task takes nothing and returns -2; called with 0 it takes at most one file
  // and returns the 1000 given to InstallTask.
  EXPECT_EQ(task->RunTask(1, nullptr), -2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 3);
  oztest::DialogAnswersScope answers;
  // Each control file lacks its second line and so ends in a summary. Two answers are enough for
  // the three working calls below, as the busy file is put off before it gets that far.
  for (int i = 0; i < 2; i++) Answer(OzDialogKind::kClassic, 30250, {Step(OzAnswerStep::kHit, 1)});
  EXPECT_EQ(task->RunTask(0, nullptr), 1000);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), {}), 2);
  // The next one is held open for writing: it stays.
  std::filesystem::path left = std::filesystem::exists(Folder() / "A.TBC") ? "A.TBC" : "b.tbc";
  OzFile busy;
  busy.set(reinterpret_cast<const UniChar*>(Hfs((Folder() / left).string()).c_str()));
  SInt16 ref = 0;
  ASSERT_EQ(busy.OpenDF(fsWrPerm, ref), noErr);
  EXPECT_EQ(task->RunTask(0, nullptr), 1000);
  EXPECT_TRUE(std::filesystem::exists(Folder() / left));
  FSCloseFork(ref);
  EXPECT_EQ(task->RunTask(0, nullptr), 1000);
  EXPECT_FALSE(std::filesystem::exists(Folder() / left));
  EXPECT_TRUE(std::filesystem::exists(Folder() / "notes.txt")) << "only control files are taken";
  task->UninstallTask();
}

// A control file the task may not delete (a folder it may not write to) is processed once,
// not again on every call; the files after it still are, and it goes once it can.
TEST_F(BatchFolderTask, AFileThatCannotBeDeletedIsProcessedOnlyOnce) {
  std::filesystem::create_directories(Folder());
  InterfacePtr<IIdleTask> task(CreateObject2<IIdleTask>(ClassID(0x43A05)));
  ASSERT_TRUE(task);
  task->InstallTask(1000);
  for (const char* name : {"a.tbc", "b.tbc"}) std::ofstream(Folder() / name) << "update\r";
  const std::string stuck = (Folder() / "a.tbc").string();
  // Makes deleting this one file fail until OzFileResetFaults is called; b.tbc can still be
  // deleted.
  OzFileInjectError(kOzFileOpDelete, permErr, -1, stuck.c_str());
  std::vector<Summary> shown;
  {
    oztest::DialogAnswersScope answers;
    AnswerSummary(&shown, &tbx_logstatebatchp);
    AnswerSummary(&shown, &tbx_logstatebatchp);
    // Four calls for two files, so processing a.tbc again would have room to show up as a third
    // summary.
    for (int i = 0; i < 4; i++) EXPECT_EQ(task->RunTask(0, nullptr), 1000);
  }
  EXPECT_EQ(shown.size(), 2u) << "each file once";
  EXPECT_TRUE(std::filesystem::exists(stuck));
  EXPECT_FALSE(std::filesystem::exists(Folder() / "b.tbc"));
  OzFileResetFaults();
  // The fifth call only makes up for the failed delete: the file goes, and the number of summaries
  // stays at 2.
  EXPECT_EQ(task->RunTask(0, nullptr), 1000);
  EXPECT_FALSE(std::filesystem::exists(stuck)) << "deleted once it can be, not processed again";
  EXPECT_EQ(shown.size(), 2u);
  task->UninstallTask();
}

TEST_F(BatchFolderTask, StartUpInstallsTheTaskOnlyWithABatchFolder) {
  // The round without the folder must come first, since the folder made in the other round stays.
  for (bool folder : {false, true}) {
    if (folder) std::filesystem::create_directories(Folder());
    const int32 before = OzInstalledIdleTaskCount();
    K2PlugInManager::StartServices();
    EXPECT_EQ(OzInstalledIdleTaskCount(), before + (folder ? 1 : 0)) << folder;
    K2PlugInManager::StopServices();
    EXPECT_EQ(OzInstalledIdleTaskCount(), before) << folder;
  }
}

TEST_F(BatchFolderTask, TheCustomErrorTextStandsForItsCodeWhileSet) {
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(tabulon::kTabulonCustomError).IsEmpty()) << "no table without the module";
  tabulon::SetCustomError("3 warnings", 10);
  EXPECT_EQ(ErrorUtils::PMGetErrorString(tabulon::kTabulonCustomError).GetUTF8(), "3 warnings");
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(ErrorCode(0x43A01)).IsEmpty());
  // A second argument of 0 clears the text set before, and the text passed with it is not used.
  tabulon::SetCustomError("ignored", 0);
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(tabulon::kTabulonCustomError).IsEmpty());
}

}  // namespace

namespace {

// The module in a host: its load starts the engine, its error texts answer for its codes,
// and it loads again after an unload in the same process.
TEST(CatalogModuleLife, LoadsUnloadsAndLoadsAgainWithItsErrorTexts) {
  // The second round would fail if unloading left behind something that a new load trips over.
  for (int round = 0; round < 2; round++) {
    std::string problem;
    ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_TABULON, &problem)) << problem;
    K2PlugInManager::StartServices();
    EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorCode(0x43A00)).GetUTF8(),
              "The catalog update reported problems; the session log tells which.");
    EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorCode(0x43A01)).GetUTF8(),
              "The catalog plug-in could not start its data engine.");
    // The session goes first, so that objects the module made are released while its code is still
    // loaded. The reset after the unload gives the next round a fresh session.
    OzResetSession();
    K2PlugInManager::UnloadAll();
    OzResetSession();
    EXPECT_TRUE(ErrorUtils::PMGetErrorString(ErrorCode(0x43A00)).IsEmpty()) << round;
  }
}

}  // namespace
