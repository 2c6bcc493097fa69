// The ODBC login prompt: what it asks for, the password kept behind bullets, cancelling.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "engine/tbx_odbclogin.h"
#include "oztest/DialogAnswers.h"
#include "oztest/MacStrings.h"

namespace {



// Writes a Pascal string: a length byte, then the characters, so "pw" becomes 2, 'p', 'w'. Nothing
// checks the length, so s must fit both the byte and the destination; bytes past the text keep
// their old values.
void SetP(StringPtr dst, const std::string& s) {
  dst[0] = UInt8(s.size());
  s.copy(reinterpret_cast<char*>(dst + 1), s.size());
}

tbx_logininfo Login(const std::string& source, const std::string& user, const std::string& password,
                    const std::string& library = "iODBC.framework") {
  // Zeroed first, so the ask flags start at 0 and the bytes behind each short string are known to
  // be zero.
  tbx_logininfo l{};
  SetP(l.source, source);
  SetP(l.user, user);
  SetP(l.password, password);
  SetP(l.library, library);
  return l;
}

using oztest::Call;
using oztest::Keys;
using oztest::Select;

// Reads from the front dialog, so it works only while the prompt is open, that is, inside a Call
// step.
std::string ItemText(DialogItemIndex item) {
  Handle h = nullptr;
  GetDialogItem(OzFrontDialog(), item, nullptr, &h, nullptr);
  Str255 t;
  GetDialogItemText(h, t);
  return oztest::P(t);
}

class OdbcLogin : public ::testing::Test {
 protected:
  void SetUp() override {
    oztest::OpenEngineTexts();
    OzClearShownDialogs();
  }
  void TearDown() override { EXPECT_EQ(OzLiveDialogCount(), 0); }
  // Queue the steps before calling tbx_promptuserpass, which returns only when the dialog is over.
  void Answer(std::vector<OzAnswerStep> steps) {
    oztest::Answer(OzDialogKind::kClassic, kTbxLoginDialogID, std::move(steps));
  }
  oztest::DialogAnswersScope answers;
};

TEST_F(OdbcLogin, TheLibrariesPresentHere) {
  // Start values that no check below accepts, so a result left unwritten fails the test.
  int16_t present[2] = {7, 7};
  tbxio_odbcflavor flavor = 9;
  EXPECT_EQ(tbx_queryodbclibs(present, &flavor), 1);
  EXPECT_EQ(present[kTbxioODBCiODBC], 1);
  EXPECT_EQ(present[kTbxioODBCDriverManager], 0);
  EXPECT_EQ(flavor, kTbxioODBCiODBC);
}

TEST_F(OdbcLogin, NothingToAskShowsNoDialog) {
  // The empty name must be filled in without asking; the given one must stay.
  for (auto library : {"iODBC.framework", ""}) {
    tbx_logininfo l = Login("Catalog", "alice", "pw", library);
    EXPECT_EQ(tbx_promptuserpass(&l), 1);
    EXPECT_EQ(oztest::P(l.library), "iODBC.framework") << "the one library present";
    EXPECT_EQ(oztest::P(l.user), "alice");
    EXPECT_EQ(oztest::P(l.password), "pw");
  }
  EXPECT_TRUE(OzShownDialogs().empty());
}

TEST_F(OdbcLogin, AQuestionMarkUserIsAskedForWithTheUserFieldSelected) {
  tbx_logininfo l = Login("Catalog", "?", "pw");
  Answer({Call([] {
            EXPECT_EQ(ItemText(5), "Catalog");
            EXPECT_EQ(ItemText(9), "\xA5\xA5") << "the password shows as bullets";
            EXPECT_EQ(GetDialogKeyboardFocusItem(OzFrontDialog()), 7);
            EXPECT_FALSE(OzIsDialogItemVisible(OzFrontDialog(), 14)) << "no library to choose";
            EXPECT_EQ(ItemText(13), "iODBC.framework");
          }),
          Keys("bob\r")});
  // The typed name replaces the selected "?"; with a bare caret the mark would remain beside
  // "bob".
  EXPECT_EQ(tbx_promptuserpass(&l), 1);
  EXPECT_EQ(oztest::P(l.user), "bob");
  EXPECT_EQ(oztest::P(l.password), "pw");
  EXPECT_EQ(l.askuser, 1);
  EXPECT_EQ(l.askpassword, 0);
}

TEST_F(OdbcLogin, TypedPasswordsStayBehindBullets) {
  tbx_logininfo l = Login("DSN=Catalog;Database=x", "", "?");
  SInt32 beeps = OzBeepCount();
  // Select takes start and end offsets, equal ones placing a caret. After Xc the caret is at 2,
  // the arrow moves it to 1, and "yz" lands between X and c.
  Answer({Call([] { EXPECT_EQ(GetDialogKeyboardFocusItem(OzFrontDialog()), 9) << "a connection string needs no user"; }),
          Keys("abcd"), Keys("\x08"),                     // abc
          Select(9, 0, 1), Keys("X"),                     // Xbc: a replaced selection
          Select(9, 1, 1), Keys("\x7F"),                  // Xc: forward delete
          Keys("c", cmdKey),                              // no copying: a beep
          Select(9, 2, 2), Keys("\x1C" "yz"),             // the left arrow passes: Xyzc
          Call([&] {
            // The record holds the real characters while the dialog is still open; the field shows
            // one bullet for each.
            EXPECT_EQ(ItemText(9), std::string(oztest::P(l.password).size(), '\xA5'));
            EXPECT_EQ(oztest::P(l.password), "Xyzc");
          }),
          Select(9, 0, 4), Keys("\x08" "pw\x03")});
  EXPECT_EQ(tbx_promptuserpass(&l), 1);
  EXPECT_EQ(oztest::P(l.password), "pw");
  EXPECT_EQ(oztest::P(l.user), "");
  // Counted from the earlier total; only the refused copy may beep, not the arrow or the
  // deletions.
  EXPECT_EQ(OzBeepCount(), beeps + 1);
}

TEST_F(OdbcLogin, CancellingWipesWhatWasTyped) {
  for (auto cancel : {Keys("\x1B"), Keys(".", cmdKey)}) {
    tbx_logininfo l = Login("Catalog", "alice", "?");
    Answer({Keys("secret"), cancel});
    EXPECT_EQ(tbx_promptuserpass(&l), 0);
    EXPECT_EQ(l.password[0], 0);
    // A zero length alone would leave the letters behind it; "secret" filled bytes 1 to 6.
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(l.password[i], 0) << "no copy of the secret is left";
  }
}

}  // namespace
