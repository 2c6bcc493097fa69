// Dialogs run without a person: window actions by code, scripted answers, the dialog
// helpers and the about box.
#include <gtest/gtest.h>

#include <string>

#include "mac/CFBundle.h"
#include "mac/MacErrors.h"
#include "mac/Resources.h"
#include "oztest/DialogAnswers.h"
#include "xpress/XPPictures.h"
#include "xtension/ozdialogs.h"
#include "xtension/ozlib.h"
#include "XtVolume.h"

namespace {

// Widens byte by byte, which is right only for ASCII; expected text beyond that is written as a u
// literal instead.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

using oztest::Step;
using oztest::Text;
void Answer(SInt32 id, std::vector<OzAnswerStep> steps) {
  oztest::Answer(OzDialogKind::kHostDialog, id, std::move(steps));
}

// A dialog 400 that records the messages it gets and closes itself on a hit of item 9.
std::vector<UInt32> gMessages;
// Logs the message before acting on it. A hit therefore leaves two entries, first the message and
// then the item raised by 0x100, so a hit on item 5 reads as kXPWAItemHit, 0x105.
SInt32 RecordingWap(void* record) {
  auto rec = static_cast<xtwaprocrec*>(record);
  gMessages.push_back(rec->message);
  // The dialog is named by writing its id into the record, which ties this procedure to the
  // answers queued for 400.
  if (rec->message == kXPWAWhichDialog) rec->dialogid = 400;
  if (rec->message == kXPWAItemHit) {
    gMessages.push_back(0x100u + UInt32(rec->item));
    if (rec->item == 9) xtclosedialog(rec->dialog, 9);
  }
  // Copying item 3 into item 4 leaves a trace that outlives the run: item 4 holds the typed text
  // only if accept was sent while the controls could still be read.
  if (rec->message == kXPWAAccept) {
    Str255 typed;
    xd_edt_get(xtgetcontrol(rec->dialog, 3), typed);
    xd_txt_settext(xtgetcontrol(rec->dialog, 4), typed);  // what OK stored
  }
  return 0;
}

class XtDialogs : public XtVolume {
 protected:
  // gMessages is a global, so entries from an earlier test would survive without the clear. The
  // resets come before the registration, since resetting the callbacks afterwards would drop it.
  void SetUp() override {
    XtVolume::SetUp();
    OzXPResetDialogs();
    OzXPResetCallbacks();
    gMessages.clear();
    // Only the first of the 15 reserved codes gets a procedure; code + 1 stays empty and serves
    // below as the failing case.
    code = xtreservecallbackcodes(15);
    xtregistercallback(code, RecordingWap, 0, 0);
  }
  void TearDown() override {
    OzXPResetDialogs();
    OzXPResetCallbacks();
    XtVolume::TearDown();
  }
  SInt32 code = 0;
  oztest::DialogAnswersScope answers;
};

TEST_F(XtDialogs, ModalRunsPlayTheirAnswers) {
  using S = OzAnswerStep;
  struct Case {
    const char* name;
    std::vector<S> steps;
    OSErr err;
    SInt16 answer;
    std::vector<UInt32> after;  // messages after opening, reset and initialise
    std::string item4;
  };
  const Case cases[] = {
      {"OK accepts first", {Text(3, "typed"), Step(S::kOK)}, noErr, 2, {kXPWAAccept}, "typed"},
      {"cancel stores nothing", {Text(3, "typed"), Step(S::kCancel)}, noErr, 1, {}, ""},
      {"a hit that closes", {Step(S::kHit, 5), Step(S::kHit, 9), Step(S::kOK)}, noErr, 9,
       {0x105, kXPWAItemHit, 0x109}, ""},
      {"hits that leave it open", {Step(S::kHit, 5)}, kXPDialogUnanswered, 0, {0x105}, ""},
      {"a step the dialog has no use for", {Step(S::kPopup, 3), Step(S::kCancel)}, noErr, 1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gMessages.clear();
    Answer(400, c.steps);
    // Starts at -1 so that the 0 of an unanswered run is shown to be written by the call.
    SInt16 answer = -1;
    EXPECT_EQ(xtdomodal(code, nullptr, &answer), c.err);
    EXPECT_EQ(answer, c.answer);
    std::vector<UInt32> expected = {kXPWAWhichDialog, kXPWAOpening, kXPWAReset, kXPWAInitialise};
    // The table leaves out the first hit message, which is added here. For the third case the log
    // after the four opening messages is then kXPWAItemHit, 0x105, kXPWAItemHit, 0x109, with no
    // kXPWAAccept, because the close on item 9 ends the run before the OK step.
    if (c.steps[0].verb == S::kHit) expected.push_back(kXPWAItemHit);
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(gMessages, expected);
    const OzXPDialogState& shown = OzXPShownDialogs().back();
    EXPECT_EQ(shown.dialogid, 400);
    EXPECT_FALSE(shown.open);
    EXPECT_TRUE(shown.modal);
    const OzXPItemState* item4 = shown.Item(4);
    EXPECT_EQ(item4 ? item4->text : u"", U(c.item4));
  }
  // Errors gather over the whole loop and are compared once: only the fourth and fifth cases leave
  // one. A step of no use is reported and skipped, so the cancel after it still ends that run with
  // answer 1.
  EXPECT_EQ(OzTakeDialogErrors(), (std::vector<std::string>{"the answer left the dialog 400 open",
                                                             "the dialog 400 cannot take step 4"}));
  // Nobody answered: an error naming the dialog, and the run does not wait. An answer for
  // another dialog stays queued; one for whatever dialog comes next is taken.
  OzXPResetDialogs();
  Answer(401, {Step(S::kOK)});
  EXPECT_EQ(xtdomodal(code, nullptr, nullptr), kXPDialogUnanswered);
  EXPECT_EQ(OzTakeDialogErrors(), std::vector<std::string>{"no answer for the dialog 400"});
  EXPECT_EQ(OzPendingDialogAnswerCount(), 1);
  OzClearDialogAnswers();
  Answer(0, {Step(S::kCancel)});
  SInt16 answer = 0;
  EXPECT_EQ(xtdomodal(code, nullptr, &answer), noErr);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(OzShownDialogs().back(), "dialog 400");
  EXPECT_FALSE(xtismodalopen());
  EXPECT_EQ(xtgetfrontdialog(), kXPNoDialog);
  // No procedure at the code.
  EXPECT_EQ(xtdomodal(code + 1, nullptr, nullptr), paramErr);
}

TEST_F(XtDialogs, ItemHelpers) {
  XPDialogRef dialog = kXPNoDialog;
  ASSERT_EQ(xtopendialog(code, nullptr, &dialog), noErr);
  EXPECT_EQ(xtgetfrontdialog(), dialog);
  EXPECT_FALSE(xtismodalopen());
  XPControlRef text = xtgetcontrol(dialog, 2), edit = xtgetcontrol(dialog, 3), list = xtgetcontrol(dialog, 6);

  // Byte 8E is e with an acute accent in Mac Roman; the dialog state holds UTF-16, hence U+00E9
  // further down.
  xd_txt_settext(text, PStr("caf\x8E"));
  // The true argument selects what was set, giving the range 0 to 3 for three characters.
  xd_edt_set(edit, PStr("key"), true);
  xd_setdlgtitle(PStr("Title"));
  Str255 out = {3, 'o', 'l', 'd'};
  EXPECT_EQ(xd_edt_get(edit, out), noErr);
  EXPECT_EQ(S(out), "key");
  const OzXPDialogState& state = OzXPShownDialogs().back();
  EXPECT_EQ(state.title, u"Title");
  EXPECT_EQ(state.Item(2)->text, u"caf\u00E9");
  EXPECT_EQ(state.Item(3)->selstart, 0);
  EXPECT_EQ(state.Item(3)->selend, 3);
  xd_txt_settext(text, nullptr);  // null: an empty text
  EXPECT_EQ(state.Item(2)->text, u"");

  std::u16string rowText[] = {u"First", u"A longer second row"};
  QXStringRef rows[2];
  for (int i = 0; i < 2; ++i)
    QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(rowText[i].data()), SInt32(rowText[i].size()), &rows[i]);
  // The rows are read back only after the caller's strings are destroyed, so the list must not
  // depend on them.
  ASSERT_EQ(xtsetlistrows(list, rows, 2), noErr);
  for (auto r : rows) QXStringDestroy(r);
  EXPECT_EQ(xd_lst_getrowstring(list, 1, out), noErr);
  EXPECT_EQ(S(out), "A longer second row");
  EXPECT_EQ(xd_lst_getrowtext(list, 1, 9, out), noErr);
  EXPECT_EQ(S(out), "A longer");  // capacity with the length byte
  // Rows count from 0, so 2 is one past the end. The failed call empties out instead of leaving
  // the previous row in it.
  EXPECT_EQ(xd_lst_getrowstring(list, 2, out), paramErr);
  EXPECT_EQ(S(out), "");
  EXPECT_EQ(xtclosedialog(dialog, 0), noErr);
  EXPECT_EQ(xd_edt_get(edit, out), paramErr);  // closed
}

TEST_F(XtDialogs, FilePathInATextItem) {
  Make("Folder/sub/catalog.txt", "x");
  FSSpec spec;
  ASSERT_EQ(ozlib_makefsspec(0, 0, PStr("Test:Folder:sub:catalog.txt"), &spec), noErr);
  XPDialogRef dialog = kXPNoDialog;
  ASSERT_EQ(xtopendialog(code, nullptr, &dialog), noErr);
  ozlib_setfieldfromfss(xtgetcontrol(dialog, 2), &spec);
  // The width is set before the text it applies to. With 12, the 27-character path keeps its two
  // ends: 6 characters, the ellipsis and 5 more make 12.
  OzXPSetItemWidth(400, 3, 12);
  ozlib_setfieldfromfss(xtgetcontrol(dialog, 3), &spec);
  FSSpec gone = spec;
  gone.vRefNum = -999;  // no such volume: no path
  ozlib_setfieldfromfss(xtgetcontrol(dialog, 4), &gone);
  const OzXPDialogState& state = OzXPShownDialogs().back();
  EXPECT_EQ(state.Item(2)->text, u"Test:Folder:sub:catalog.txt");
  EXPECT_EQ(state.Item(3)->text, u"Test:F\u2026g.txt");
  EXPECT_EQ(state.Item(4)->text, u"...:catalog.txt");
}

TEST_F(XtDialogs, AboutBox) {
  SInt16 file = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
  ASSERT_GE(file, 0);
  OzCFBundleRegister(kOzBundleIdentifier, {{"CFBundleGetInfoString", "Tabulux 3.1"}});
  tbx_basecbcode = code;
  // Removes the fixture's recording procedure so that the same code can be given the about box's
  // own.
  OzXPResetCallbacks();
  xtregistercallback(tbx_basecbcode + 0, ozlib_aboutwap, 0, 0);
  Answer(kOzAboutDialog, {Step(OzAnswerStep::kCancel)});
  EXPECT_EQ(tbx_doabout(), noErr);
  const OzXPDialogState& about = OzXPShownDialogs().back();
  EXPECT_EQ(about.dialogid, 29550);
  EXPECT_EQ(about.title, u"Tabulux\u2122 Plus");
  EXPECT_EQ(about.Item(5)->text, u"Tabulux 3.1");
  for (SInt16 i = 3; i <= 16; ++i) EXPECT_EQ(about.Item(i)->style, i <= 9 ? 1 : 5) << i;
  EXPECT_EQ(about.Item(2)->style, 264);
  EXPECT_EQ(about.Item(17)->resets, 1);
  EXPECT_EQ(about.Item(18)->resets, 1);
  // The first run used up the one queued answer.
  EXPECT_EQ(tbx_doabout(), kXPDialogUnanswered);  // a second run nobody answers
  EXPECT_EQ(OzTakeDialogErrors(), std::vector<std::string>{"no answer for the dialog 29550"});
  OzCFBundleUnregisterAll();
  CloseResFile(file);
}

}  // namespace
