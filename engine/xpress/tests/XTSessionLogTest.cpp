// The session log in its XTension build: UTF-16 texts, a UTF-8 file through ozstream,
// QuarkXPress page names, the summary dialog as a window action and the log document.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ozlog.h"
#include "engine/tbx_binding.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oztest/DialogAnswers.h"
#include "oztest/ScratchFolder.h"
#include "xpress/XPDialogs.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPErrors.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"
#include "xpress/XPText.h"

namespace {

constexpr SInt16 kSummaryDialog = 29620;

std::u16string U(const xchar* s) { return std::u16string(reinterpret_cast<const char16_t*>(s), size_t(xcslen(s))); }
const xchar* X(const std::u16string& s) { return reinterpret_cast<const xchar*>(s.c_str()); }

// The engine's texts with the test messages over them, opened once for the program.
void OpenTexts() {
  struct Texts {
    SInt16 engine = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
    SInt16 messages = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine_testmessages.rsrc", fsRdPerm);
    ~Texts() {
      if (messages != -1) CloseResFile(messages);
      if (engine != -1) CloseResFile(engine);
    }
  };
  static Texts texts;
}

using oztest::Step;
void Answer(std::vector<OzAnswerStep> steps) {
  oztest::Answer(OzDialogKind::kHostDialog, kSummaryDialog, std::move(steps));
}

class XTLog : public testing::Test {
 protected:
  void SetUp() override {
    OpenTexts();
    OzXPResetErrors();
    OzXPResetDialogs();
    OzXPResetCallbacks();
    code = xtreservecallbackcodes(15) + 9;
    xtregistercallback(code, ozlog_reportwap, 0, 0);
    ASSERT_EQ(ozlog_initialize(29600, kSummaryDialog, 29590, 1, code), 1);
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, temp.path().c_str());
  }
  void TearDown() override {
    ozlog_endsession(&state, 1, nullptr);  // removes the file of a session a test left open
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    OzXPCloseAllDocuments();
    OzXPResetDialogs();
    OzXPResetCallbacks();
  }
  void Start(ozlog_level minlevel = 0, SInt16 append = 0, SInt16 title = 2) {
    ozlog_startsession(&state, title, append, minlevel, OzFourCC("OZTQ"));
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    if (DIR* d = opendir(temp.path().c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string Bytes() {
    if (state.stream.kind != kOzXStreamNone) ozstream_flush(&state.stream);
    std::vector<std::string> files = Files();
    if (files.size() != 1) return "";
    std::ifstream in(temp / files[0], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::u16string Quiet() {
    Handle h = nullptr;
    ozlog_endsession(&state, 1, &h);
    std::u16string text;
    if (h) {
      text.assign(reinterpret_cast<const char16_t*>(*h), size_t(GetHandleSize(h)) / 2);
      DisposeHandle(h);
    }
    return text;
  }
  oztest::ScratchFolder temp{"xtlog"};
  ozlog_state state{};
  SInt32 code = 0;
  oztest::DialogAnswersScope answers;
};

TEST_F(XTLog, CountsFromTheMinimumAndNamesTheWorst) {
  Start(3);
  EXPECT_EQ(state.mark, kOzLogMark);
  EXPECT_EQ(state.depth, 1);
  for (auto [level, value] : {std::pair{2, 1}, {4, 2}, {4, 3}, {5, 4}})
    ozlog_log(&state, level, nullptr, -1, -1, 901, "d", value);
  EXPECT_EQ(state.counters[2], 0);
  EXPECT_EQ(state.counters[4], 2);
  EXPECT_EQ(state.counters[5], 1);
  EXPECT_EQ(U(state.worstmessage), u"Fatal error: value 4.");
  EXPECT_EQ(Bytes().find("value 1."), std::string::npos) << "below the minimum: not written";
  // The level-5 count stands for the worst message: only the level-4 phrase is named.
  EXPECT_EQ(Quiet(), u"Fatal error: value 4. // Also 2 error(s) besides.");
  EXPECT_TRUE(Files().empty()) << "the log file outlived its session";

  // One message more than the worst: item 21, and the worst kind marked in its phrase.
  Start();
  ozlog_log(&state, 5, nullptr, -1, -1, 901, "d", 1);
  ozlog_log(&state, 5, nullptr, -1, -1, 901, "d", 2);
  EXPECT_EQ(Quiet(), u"Fatal error: value 1. // Also 1 fatal error(s) (worst kind) besides.");
  Start();
  ozlog_log(&state, 0, nullptr, -1, -1, 901, "d", 1);
  EXPECT_EQ(Quiet(), u"") << "nothing of level 1 or more: no summary handle";
}

TEST_F(XTLog, FileIsUtf8WithMarkBulletsAndEscapes) {
  XPDocRef doc = OzXPNewDocument();
  Start();
  const Str255 control = {3, 'a', 1, 'b'};
  const std::u16string smile = u"caf\u00E9 \U0001F600";
  ozlog_log(&state, 3, nullptr, -1, -1, 901, "s", control);
  ozlog_log(&state, 3, nullptr, -1, -1, 901, "x", X(smile));
  ozlog_log(&state, 3, nullptr, -1, -1, 900, "");  // no "|": an empty message
  ozlog_log(&state, 3, nullptr, -1, -1, 902, "zdx", 7, 8, X(u"!"));  // an unknown letter skips
  std::string bytes = Bytes();
  ASSERT_GE(bytes.size(), 3u);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.substr(3, bytes.find('\r') - 3).rfind("Session 2 of Layout 1 started ", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\r\xE2\x80\xA2Warning: value a<01>b.\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xE2\x80\xA2Warning: value caf\xC3\xA9 \xF0\x9F\x98\x80.\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xE2\x80\xA2Warning: \r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xE2\x80\xA2Warning: 8!\r"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  OzXPCloseDocument(doc);
}

TEST_F(XTLog, LinesNameThePageTheHostsWay) {
  XPDocRef doc = OzXPNewDocument();
  ASSERT_EQ(OzXPInsertPages(doc, 1, 4, 1), noErr);
  ASSERT_EQ(OzXPSetSection(doc, 3, u"", 4, 2), noErr);  // page 3 is "iv"
  fixedrect r{0, 0, 100 << 16, 100 << 16};
  const SInt16 masters = xtnummasters(doc);
  boxid onMaster = xtnewbox(doc, 1, kXPTextBoxTool, &r);
  boxid onPage3 = xtnewbox(doc, SInt16(masters + 3), kXPTextBoxTool, &r);
  boxid onPasteboard = xtnewbox(doc, kXPPasteboardPage, kXPTextBoxTool, &r);
  ASSERT_EQ(xtinserttext(onPage3, 0, u"some text"), noErr);
  Start();
  const std::pair<boxid, SInt32> cases[] = {{onMaster, -1}, {onPage3, -1}, {onPage3, 4}, {onPasteboard, -1}, {kXPNoBox, -1}};
  for (auto [box, pos] : cases) ozlog_log(&state, 2, box, pos, -1, 901, "d", 1);
  std::string bytes = Bytes();
  EXPECT_NE(bytes.find("Remark, page Master A: value 1.\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("Remark, page iv: value 1.\r\xE2\x80\xA2Remark, page iv: value 1.\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xE2\x80\xA2Remark: value 1.\r\xE2\x80\xA2Remark: value 1.\r"), std::string::npos)
      << "pasteboard and no box: no page" << bytes;
}

TEST_F(XTLog, AppendingKeepsFileAndHeader) {
  Start();
  ozlog_log(&state, 4, nullptr, -1, -1, 901, "d", 1);
  Start(0, 1, 3);
  EXPECT_EQ(state.counters[4], 0);
  ozlog_log(&state, 2, nullptr, -1, -1, 901, "d", 2);
  EXPECT_EQ(state.counters[2], 1);
  std::string bytes = Bytes();
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(bytes.rfind("\xEF\xBB\xBFSession 2 started ", 0), 0u) << bytes;
  EXPECT_EQ(bytes.find("\xEF\xBB\xBF", 3), std::string::npos) << "one mark only";
  const size_t second = bytes.find("\rSession 3 started ");
  ASSERT_NE(second, std::string::npos) << bytes;
  EXPECT_LT(bytes.find("value 1."), second);
  EXPECT_GT(bytes.find("value 2."), second);
  // A fresh session over a running one leaves no file behind.
  Start();
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(XTLog, NoTemporaryFolderStillCounts) {
  temp.Write("file", "not a folder");
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, (temp / "file/sub").c_str());
  Start();
  EXPECT_NE(state.fileerror, 0);
  EXPECT_EQ(state.fileexists, 0);
  EXPECT_EQ(state.worstlevel, 5);
  ozlog_log(&state, 2, nullptr, -1, -1, 901, "d", 1);
  EXPECT_EQ(state.counters[2], 1);
  std::u16string text = Quiet();
  EXPECT_EQ(text.rfind(u"The log file Test Log could not be created (error ", 0), 0u);
  EXPECT_NE(text.find(u" // Also 1 remark(s) besides."), std::u16string::npos);
}

TEST_F(XTLog, SummaryDialogOffersTheLogAsADocument) {
  XPDocRef doc = OzXPNewDocument();
  Start();
  const std::u16string longer(300, u'w');
  ozlog_log(&state, 4, nullptr, -1, -1, 901, "x", X(longer));
  ozlog_log(&state, 3, nullptr, -1, -1, 901, "d", 2);
  Answer({Step(OzAnswerStep::kHit, 2)});
  ozlog_endsession(&state, 0, nullptr);
  ASSERT_FALSE(OzXPShownDialogs().empty());
  const OzXPDialogState& shown = OzXPShownDialogs().back();
  EXPECT_EQ(shown.dialogid, kSummaryDialog);
  EXPECT_EQ(shown.title, u"Test Log");
  EXPECT_EQ(shown.answer, 2);
  EXPECT_EQ(shown.Item(5)->text, u"Also 1 warning(s) besides. See the log for details.");
  const std::u16string worst = shown.Item(4)->text;
  EXPECT_EQ(worst.size(), 255u);
  EXPECT_EQ(worst.substr(0, 14), u"Error: value w");
  EXPECT_EQ(worst.back(), u'\u2026');
  EXPECT_TRUE(shown.Item(2)->enabled);
  EXPECT_TRUE(Files().empty());

  // The log became a new document: 792 × 612, its text in the automatic text box.
  XPDocRef logdoc = xtgetfrontdoc();
  ASSERT_NE(logdoc, doc);
  QXStringRef title = nullptr;
  ASSERT_EQ(xtgetdoctitle(logdoc, &title), noErr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(QXStringGetBuffer(title)), size_t(QXStringGetLength(title))),
            u"Test Log");
  QXStringDestroy(title);
  EXPECT_EQ(xtgetpagewidth(logdoc), 792 << 16);
  EXPECT_EQ(xtgetpageheight(logdoc), 612 << 16);
  boxid box = xtgetcurbox();
  boxrec rec;
  ASSERT_EQ(xtgetboxrec(box, &rec), noErr);
  EXPECT_TRUE(rec.autotext);
  EXPECT_EQ(rec.columns, 1);
  EXPECT_EQ(rec.gutter, 12 << 16);
  fixedrect want{36 << 16, 36 << 16, (612 - 36) << 16, (792 - 36) << 16};
  EXPECT_EQ(std::memcmp(&rec.bounds, &want, sizeof want), 0);
  std::u16string text;
  ASSERT_EQ(xtgettext(box, 0, xtgettextlength(box), &text), noErr);
  EXPECT_EQ(text.rfind(u"Session 2 of Layout 1 started ", 0), 0u);
  EXPECT_NE(text.find(u"\r\u2022Warning: value 2.\r"), std::u16string::npos);
  SInt32 start = -1, end = -1;
  xtgetselection(&start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
}

TEST_F(XTLog, SummaryDialogWithoutAFileOrAnAnswer) {
  temp.Write("file", "x");
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, (temp / "file/sub").c_str());
  Start();
  // View-log is disabled without a file: the click does nothing, the dialog closes with 1.
  Answer({Step(OzAnswerStep::kHit, 2), Step(OzAnswerStep::kCancel)});
  ozlog_endsession(&state, 0, nullptr);
  const OzXPDialogState& shown = OzXPShownDialogs().back();
  EXPECT_FALSE(shown.Item(2)->enabled);
  EXPECT_EQ(shown.answer, 1);
  EXPECT_EQ(ozlog_doviewlog, 0);
  EXPECT_EQ(shown.Item(5)->text, u" See the log for details.") << "an empty summary, then item 27";
  // Nobody answers: the host's error names the dialog; nothing waits, nothing is opened.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, temp.path().c_str());
  const XPDocRef front = xtgetfrontdoc();
  Start();
  ozlog_log(&state, 3, nullptr, -1, -1, 901, "d", 1);
  ozlog_endsession(&state, 0, nullptr);
  EXPECT_EQ(OzTakeDialogErrors(), std::vector<std::string>{"no answer for the dialog 29620"});
  EXPECT_EQ(xtgetfrontdoc(), front);
  EXPECT_EQ(Files(), std::vector<std::string>{"file"}) << "the log file is gone";
}

}  // namespace
