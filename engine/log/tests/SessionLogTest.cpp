/*
 * Runs whole log sessions and checks what they leave behind: the file's bytes, the counters per
 * level, and the summary handed back or shown in a dialog. Most tests go through LogCapture, which
 * starts a session when built and ends it when destroyed. The others drive the engine directly,
 * because the temporary folder or a null state is itself their subject. The clock, the folder
 * path, TMPDIR and the memory failure are shared by the whole program, so a test that changes one
 * puts it back before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "engine/ozlog.h"
#include "engine/tbx_binding.h"
#include "mac/Dialogs.h"
#include "mac/MacMemory.h"
#include "mac/OSUtils.h"
#include "oztest/DialogAnswers.h"
#include "oztest/MacStrings.h"

namespace {

using oztest::LogCapture;
using oztest::P;
using oztest::PStr;

// The length comes from the handle's size, not from a terminator; a null handle reads as empty.
std::string HandleText(Handle h) { return h ? std::string(*h, static_cast<size_t>(GetHandleSize(h))) : ""; }

// In the third case levels 4, 5, 4, 5 arrive with values 1 to 4. Value 2 is the first at level 5
// and becomes the headline; value 4 is then the one further fatal error, and values 1 and 3 are
// the two errors.
TEST(SessionLog, QuietSessionHandsBackTheWorstLineAndTheSummary) {
  struct Case {
    const char* name;
    std::vector<std::pair<ozlog_level, int32_t>> messages;  // level, value of message 901
    const char* summary;                                    // nullptr: no handle
  };
  const Case cases[] = {
      {"one warning: only its line", {{3, 7}}, "Warning: value 7."},
      {"nothing at or above the minimum", {{1, 1}, {0, 2}}, nullptr},
      {"the first line of the worst level wins",
       {{4, 1}, {5, 2}, {4, 3}, {5, 4}},
       "Fatal error: value 2. // Also 1 fatal error(s) (worst kind), 2 error(s) besides."},
      {"one more message below the worst", {{2, 1}, {3, 2}}, "Warning: value 2. // Also 1 remark(s) besides."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With a minimum of 2, the levels 1 and 0 of the second case count for nothing, so that
    // session has no summary.
    LogCapture capture(kOzLogLevel2);
    for (auto [level, value] : c.messages) ozlog_log(capture.log(), level, nullptr, -1, -1, 901, "d", value);
    // Starts as a non-null dummy, so that finding null later proves that ending the session wrote
    // it.
    Handle h = reinterpret_cast<Handle>(1);
    ozlog_endsession(capture.log(), 1, &h);
    if (!c.summary) {
      EXPECT_EQ(h, nullptr);
    } else {
      EXPECT_EQ(HandleText(h), c.summary);
    }
    // The summary handle belongs to the caller once the session has ended.
    if (h) DisposeHandle(h);
    EXPECT_TRUE(capture.folder().Files().empty()) << "the log file outlived its session";
  }
}

TEST(SessionLog, LinesExpandParametersAndEscapeControlBytes) {
  LogCapture capture;
  const std::string big(100, 'x');
  // Bytes 01 and 7F must come out as <01> and <7F>, while tab, line feed and carriage return pass
  // through unchanged.
  PStr control(std::string("a\x01\tb\x7F\n") + "c\rd");
  PStr hundred(big);
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 901, "s", control.s);
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 900, "");
  // Message 902 sets its parameters side by side: two of 100 bytes make 200, and the third would
  // bring the text to 300, so it is left out.
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 902, "sss", hundred.s, hundred.s, hundred.s);
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 903, "d", 5);
  // UTF-16 ended by a zero; the é (E9) is expected in the file as Mac Roman 8E.
  const UniChar units[] = {'u', 0xE9, 0};
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 902, "uzd", units, 99, -12);
  ozlog_log(capture.log(), 0, nullptr, -1, -1, 901, "d", 0);  // level 0 has no label
  // x is a letter of the XTension's build only: here it skips its argument like any other.
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 902, "xdd", 9, 1, 2);
  // The unknown letter stands in the middle here: 9 is skipped and the arguments after it stay in
  // step, giving 34.
  ozlog_log(capture.log(), 3, nullptr, -1, -1, 902, "dXd", 3, 9, 4);

  std::string bytes = capture.Bytes();
  EXPECT_NE(bytes.find("Warning: value a<01>\tb<7F>\nc\rd.\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xA5Warning: \r"), std::string::npos) << "a message without its long form is empty";
  EXPECT_NE(bytes.find("\xA5Warning: " + big + big + "\r"), std::string::npos)
      << "the parameter that would reach 256 bytes is dropped with its caret";
  EXPECT_NE(bytes.find("Warning: caret ^0 and ^x stay; 5 goes in\r"), std::string::npos);
  EXPECT_NE(bytes.find("Warning: u\x8E-12\r"), std::string::npos) << "an unknown letter skips its argument";
  EXPECT_NE(bytes.find("\r\xA5value 0.\r"), std::string::npos);
  EXPECT_NE(bytes.find("\xA5Warning: 12\r"), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("\xA5Warning: 34\r"), std::string::npos) << bytes;
  // Seven calls above used level 3; the one at level 0 is not among them.
  EXPECT_EQ(capture.state().counters[3], 7);
  ozlog_log(capture.log(), 7, nullptr, -1, -1, 901, "d", 1);  // beyond the levels: the most severe
  EXPECT_EQ(capture.state().counters[5], 1);
  EXPECT_EQ(capture.state().worstlevel, 5);
}

// The clock is set before the capture is built, since the constructor starts the session and so
// writes the start label. The added 2082844800 is the number of seconds from 1904, where Mac time
// begins, to 1970.
TEST(SessionLog, SessionLabelsNameTheTitleAndTheDate) {
  // 2026-12-15 07:05:09 in Mac seconds.
  OzSetDateTime(1797318309u + 2082844800u);
  LogCapture capture;
  // Writes the end label while the session is still open, because ending it would remove the file
  // before its bytes could be read.
  ozlog_putsessionlabel(capture.log(), 1);
  std::string bytes = capture.Bytes();
  OzSetDateTime(0);
  EXPECT_EQ(bytes.substr(0, bytes.find('\r')), "Session 2 started Tue, Dec 15, 2026 7:05:09 AM");
  EXPECT_NE(bytes.find("Session 2 ended Tue, Dec 15, 2026 7:05:09 AM\r"), std::string::npos);
}

// What a person sees in the front summary dialog.
struct ShownSummary {
  std::string title, worst, summary;
  // Both defaults are the opposite of what the test expects, so a dialog that was never read fails
  // the checks.
  bool canview = false, detailsShown = true;
};
// Reads whatever dialog is in front, so it has to run while the summary is up; with none there,
// the defaults come back. Items 4 and 5 hold the texts, 2 is the button for viewing the log and 3
// the details.
ShownSummary ReadSummary() {
  ShownSummary d;
  DialogRef dialog = OzFrontDialog();
  if (!dialog) return d;
  Str255 text;
  GetWTitle(GetDialogWindow(dialog), text);
  d.title = P(text);
  Handle h = nullptr;
  GetDialogItem(dialog, 4, nullptr, &h, nullptr);
  GetDialogItemText(h, text);
  d.worst = P(text);
  GetDialogItem(dialog, 5, nullptr, &h, nullptr);
  GetDialogItemText(h, text);
  d.summary = P(text);
  ControlRef view = nullptr;
  GetDialogItemAsControl(dialog, 2, &view);
  d.canview = IsControlActive(view);
  d.detailsShown = OzIsDialogItemVisible(dialog, 3);
  return d;
}

struct ShownSummaryAnswer {
  std::vector<ShownSummary> shown;
  // Queues the answer before any session ends: first the dialog is read, then the item is hit,
  // which closes the chance to read it. The queued call keeps a pointer to this object, so it must
  // stay in place until the dialog has run.
  explicit ShownSummaryAnswer(SInt32 item) {
    oztest::Answer(OzDialogKind::kClassic, 30250,
                   {oztest::Call([this] { shown.push_back(ReadSummary()); }), oztest::Step(OzAnswerStep::kHit, item)});
  }
};

TEST(SessionLog, SummaryDialogShowsTheWorstMessageAndOffersTheLog) {
  ShownSummaryAnswer answer(2);
  auto& shown = answer.shown;
  {
    LogCapture capture;
    ozlog_log(capture.log(), 4, nullptr, -1, -1, 901, "d", 1);
    ozlog_log(capture.log(), 3, nullptr, -1, -1, 901, "d", 2);
    // A second argument of 0 shows the dialog, where 1 hands the summary back through the handle.
    ozlog_endsession(capture.log(), 0, nullptr);
  }
  {
    LogCapture capture;  // nothing worth a dialog
    ozlog_log(capture.log(), 0, nullptr, -1, -1, 901, "d", 3);
    ozlog_endsession(capture.log(), 0, nullptr);
  }
  // One answer was queued for two sessions: none left over, no dialog errors and one reading
  // together show that only the first session raised a dialog.
  EXPECT_EQ(OzPendingDialogAnswerCount(), 0);
  EXPECT_TRUE(OzTakeDialogErrors().empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Test Log");
  EXPECT_EQ(shown[0].worst, "Error: value 1.");
  EXPECT_EQ(shown[0].summary, "Also 1 warning(s) besides. See the log for details.");
  EXPECT_TRUE(shown[0].canview);
  EXPECT_FALSE(shown[0].detailsShown);
  // Asking to view the log opened it as a new document named after the log.
  Str255 front;
  ASSERT_TRUE(tbxb_frontdocname(front));
  EXPECT_EQ(P(front), "Test Log");
}

TEST(SessionLog, LogFileThatCannotBeMadeIsTheWorstMessage) {
  oztest::TempFolder dir;
  dir.Write("file", "not a folder");
  oztest::OpenEngineTexts();
  // "file" is a plain file, so no folder can exist or be made below it.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, (dir.path() + "/file/sub").c_str());
  ozlog_state state{};
  ozlog_startsession(&state, 2, 0, 0, OzFourCC("OZTQ"));
  // The path is needed only while the session starts, which is when the log file is made.
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
  EXPECT_NE(state.fileerror, 0);
  EXPECT_EQ(state.logfile, nullptr);
  ozlog_log(&state, 2, nullptr, -1, -1, 901, "d", 1);  // still counted
  Handle h = nullptr;
  ozlog_endsession(&state, 1, &h);
  std::string text = HandleText(h);
  // Only the beginning is compared, as the error number that follows is left open.
  EXPECT_EQ(text.rfind("The log file Test Log could not be created (error ", 0), 0u) << text;
  EXPECT_NE(text.find(" // Also 1 remark(s) besides."), std::string::npos) << text;
  DisposeHandle(h);
}

// In the system's own temporary folder a session leaves nothing: neither its file nor a
// folder made for it.
TEST(SessionLog, TheDefaultTemporaryFolderIsLeftAsItWas) {
  oztest::TempFolder tmp;
  oztest::OpenEngineTexts();
  const char* old = std::getenv("TMPDIR");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards the old pointer
  // is only tested for null.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  ozlog_state state{};
  ozlog_startsession(&state, 2, 0, 0, OzFourCC("OZTQ"));
  EXPECT_EQ(state.fileerror, 0);
  EXPECT_EQ(tmp.Files().size(), 1u) << "the session's log file";
  ozlog_log(&state, 2, nullptr, -1, -1, 901, "d", 1);
  ozlog_endsession(&state, 1, nullptr);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  // The streamed name is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(tmp.Files().empty()) << tmp.Files().front();
}

TEST(SessionLog, NoSummaryHandleWhenMemoryIsShort) {
  LogCapture capture;
  ozlog_log(capture.log(), 4, nullptr, -1, -1, 901, "d", 1);
  Handle h = reinterpret_cast<Handle>(1);
  // Memory fails only around the end of the session: the message is already logged, and the
  // failure is reset before the capture is destroyed.
  OzMemFailAfter(0);
  ozlog_endsession(capture.log(), 1, &h);
  OzMemResetFailure();
  EXPECT_EQ(h, nullptr);
}

TEST(SessionLog, NullStateDoesNothing) {
  ozlog_startsession(nullptr, 2, 0, 0, 0);
  ozlog_log(nullptr, 5, nullptr, -1, -1, 901, "d", 1);
  Handle h = reinterpret_cast<Handle>(1);
  // Even without a state the caller's handle is set to null.
  ozlog_endsession(nullptr, 1, &h);
  EXPECT_EQ(h, nullptr);
}

TEST(SessionLog, AppendingKeepsTheFileAndRestartsTheCounts) {
  LogCapture capture;
  ozlog_log(capture.log(), 4, nullptr, -1, -1, 901, "d", 1);
  // The third argument, 1, appends: the same state starts session 3 on the file that session 2
  // wrote, with its counters back at zero.
  ozlog_startsession(capture.log(), 3, 1, 0, OzFourCC("OZTQ"));
  ozlog_log(capture.log(), 2, nullptr, -1, -1, 901, "d", 2);
  EXPECT_EQ(capture.state().counters[4], 0);
  EXPECT_EQ(capture.state().counters[2], 1);
  std::string bytes = capture.Bytes();
  EXPECT_NE(bytes.find("value 1."), std::string::npos);
  // The second session's start label, with or without a front document left by another test.
  size_t label = bytes.find("\rSession 3 ");
  // Has to hold before going on, because the next search starts from this position.
  ASSERT_NE(label, std::string::npos) << bytes;
  EXPECT_NE(bytes.find(" started ", label), std::string::npos) << bytes;
  EXPECT_NE(bytes.find("value 2."), std::string::npos);
}

}  // namespace
