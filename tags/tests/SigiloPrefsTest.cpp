// The settings record: defaults, its stream form (and what a damaged one does), the undoable
// command and the preferences panel.
#include <gtest/gtest.h>

#include <cstring>

#include "indesign/IApplication.h"
#include "indesign/IControlView.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"
#include "mac/Resources.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"
#include "tags/SigiloPrefs.h"
#include "tags/SigilumPlugIn.h"

namespace {

// Checks the settings record from its in-memory form out to the preferences panel. Session reads
// the record now in force and Write turns a record into stream bytes; the tests change a record
// through the command, a stream, a session file or the panel, then compare what comes back. The
// record belongs to the session, so a test of a restore first has to move the session away from
// the expected value.
class SigiloPrefs : public oztest::PlugInSessionTest {
 protected:
  SigiloPrefs() : PlugInSessionTest(sigilo::RegisterAll, kSigiloPluginID) {}
  static sigiloprefs Session() {
    sigiloprefs p;
    // A member that sigilo_getprefs failed to fill would show up as 0xEE instead of a believable
    // zero.
    std::memset(&p, 0xEE, sizeof p);
    EXPECT_TRUE(sigilo_getprefs(&p));
    return p;
  }
  static std::vector<uint8_t> Write(sigiloprefs p) {
    K2MemoryStream s;
    EXPECT_TRUE(sigilo_xferprefs(&s, &p));
    return s.Bytes();
  }
};

// Compares the pad bytes too, so both records must have been filled whole.
bool Same(const sigiloprefs& a, const sigiloprefs& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(SigiloPrefs, AFreshSessionHasTheDefaultsAndStreamsThemByteForByte) {
  sigiloprefs p = Session();
  EXPECT_EQ(p.flags0, 0x03);
  EXPECT_EQ(p.flags1, 0);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.types[0], kSigiloTextType);
  EXPECT_EQ(p.types[1] | p.types[2] | p.types[3], 0u);

  std::vector<uint8_t> bytes = Write(p);
  // 12 booleans, the count, one string of four units in memory order (the host's stream
  // is big-endian).
  std::vector<uint8_t> want = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4,
                               0, 'T', 0, 'X', 0, 'E', 0, 'T'};
  // flags0 of 0x03 gives the two leading ones, lowest bit first. Only as many type strings follow
  // as the count says, so the three unused types take no bytes.
  EXPECT_EQ(bytes, want);

  sigiloprefs back;
  // The stream carries no pad bytes; without this zeroing Same would compare whatever was on the
  // stack.
  std::memset(&back, 0, sizeof back);
  K2MemoryStream in(bytes);
  ASSERT_TRUE(sigilo_xferprefs(&in, &back));
  EXPECT_TRUE(Same(back, p));
  EXPECT_EQ(Write(back), bytes);
}

TEST_F(SigiloPrefs, EveryBitTheCountAndTheTypesComeBackThroughTheSessionFile) {
  sigiloprefs p;
  sigilo_initprefs(&p);
  p.flags0 = 0xA5;
  p.flags1 = 0x05;
  p.count = 3;
  p.types[1] = 0x58590000;
  p.types[2] = 0x51000000;
  ASSERT_EQ(sigilo_setprefs(p), kSuccess);
  oztest::ScratchFolder scratch("sigilo-prefs");
  std::string file = scratch / "session";
  ASSERT_EQ(OzSaveSessionPreferences(file), kSuccess);
  // The reset has to come between saving and loading: otherwise a load that did nothing would
  // still find the saved values in the session.
  OzResetSession();
  EXPECT_EQ(Session().flags0, 0x03);
  ASSERT_EQ(OzLoadSessionPreferences(file), kSuccess);
  EXPECT_TRUE(Same(Session(), p));
}

// A stored count is not trusted (it once wrote past the types, or before them).
TEST_F(SigiloPrefs, AStoredCountOutsideOneToFourKeepsFourTypesAndZeroesTheRest) {
  struct Case {
    int32 stored;
    int32 strings;
    int32 count;
    uint32_t type1;
  } cases[] = {{6, 6, 4, 0x42424242}, {0, 0, 1, 0}, {-5, 0, 1, 0}, {2, 2, 2, 0x42424242}};
  // Stored 6 is cut to 4 and the two surplus strings are not kept; 0 and -5 are raised to 1. Each
  // string repeats one letter, so the second type reads BBBB, 0x42424242.
  for (const Case& c : cases) {
    K2MemoryStream out;
    for (int i = 0; i < 12; ++i) {
      bool b = i == 1;
      out.XferBool(b);
    }
    int32 n = c.stored;
    out.XferInt32(n);
    for (int32 i = 0; i < c.strings; ++i) {
      UniChar u[4] = {UniChar('A' + i), UniChar('A' + i), UniChar('A' + i), UniChar('A' + i)};
      PMString s(u, 4);
      s.ReadWrite(&out);
    }
    sigiloprefs p;
    sigilo_initprefs(&p);
    // Stale values for the reader to overwrite, so that the zeroes expected past the count cannot
    // come from sigilo_initprefs.
    std::memset(p.types, 0x77, sizeof p.types);
    K2MemoryStream in(out.Bytes());
    ASSERT_TRUE(sigilo_xferprefs(&in, &p)) << c.stored;
    EXPECT_EQ(p.count, c.count) << c.stored;
    EXPECT_EQ(p.flags0, 0x02);
    if (c.strings) {
      EXPECT_EQ(p.types[0], 0x41414141u);
    }
    EXPECT_EQ(p.types[1], c.type1) << c.stored;
    for (int32 i = c.count; i < 4; ++i) EXPECT_EQ(p.types[i], 0u) << c.stored << " " << i;
  }
  // A stream that breaks off changes nothing.
  std::vector<uint8_t> bytes = Write(Session());
  // Cuts into the last type string: T, X and half of the third unit remain, so the transfer fails
  // in the middle of the record.
  bytes.resize(bytes.size() - 3);
  sigiloprefs p = Session(), before = p;
  K2MemoryStream in(bytes);
  EXPECT_FALSE(sigilo_xferprefs(&in, &p));
  EXPECT_TRUE(Same(p, before));
}

TEST_F(SigiloPrefs, ANewRecordStartsWithNoReservedBitsAndAReinitialisedOneKeepsBitZero) {
  sigiloprefs p;
  std::memset(&p, 0xFF, sizeof p);
  sigilo_initprefs(&p);
  EXPECT_EQ(p.flags1, 0);
  std::memset(&p, 0xFF, sizeof p);
  // With the second argument true, 0xFF in flags1 becomes 0x01: bit zero survives from the old
  // contents and the others are cleared.
  sigilo_initprefs(&p, true);
  EXPECT_EQ(p.flags1, 0x01);
  EXPECT_EQ(p.pad[0] | p.pad[1], 0);
}

TEST_F(SigiloPrefs, TheCommandIsOneNamedUndoStepThatPutsTheOldRecordBack) {
  sigiloprefs before = Session(), p = before;
  p.flags0 = 0x0F;
  ASSERT_EQ(sigilo_setprefs(p), kSuccess);
  EXPECT_TRUE(Same(Session(), p));
  ASSERT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0), PMString("A8DcSetPrefs"));
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(Same(Session(), before));
  ASSERT_TRUE(OzRedo());
  EXPECT_TRUE(Same(Session(), p));
}

class SigiloPrefsPanel : public SigiloPrefs {
 protected:
  void SetUp() override {
    SigiloPrefs::SetUp();
    // The panel is created from a resource, so the file must be open before CreatePanel and is
    // kept open while the panel lives.
    fRes = OzOpenResFileAtPath(OZ_SIGILO_RSRC, fsRdPerm);
    ASSERT_GE(fRes, 0);
    InterfacePtr<IDialogMgr> mgr(QueryDialogMgr());
    fPanel.reset(mgr->CreatePanel(RsrcSpec{MLocaleSetting::GetLocale(), kSigiloPluginID, kViewRsrcType,
                                           kSigiloPrefsPanelRsrcID}));
    ASSERT_TRUE(fPanel);
    fController.reset(static_cast<PrefsPanelController*>(
        static_cast<IDialogController*>(fPanel->QueryInterface(IDialogController::kDefaultIID))));
    ASSERT_TRUE(fController);
  }
  void TearDown() override {
    // Released in the reverse order of SetUp, before the resource file closes. This also runs when
    // an assertion in SetUp failed, hence the check on fRes.
    fController.reset();
    fPanel.reset();
    if (fRes >= 0) CloseResFile(fRes);
    SigiloPrefs::TearDown();
  }
  SInt16 fRes = -1;
  InterfacePtr<IControlView> fPanel;
  InterfacePtr<PrefsPanelController> fController;
};

TEST_F(SigiloPrefsPanel, TypesGivenOnlyInLaterFieldsMoveUpAndUndoRestoresTheRecord) {
  sigiloprefs before = Session();
  fController->InitializeDialogFields();
  EXPECT_TRUE(fController->GetTriStateControlData(kSigiloTagsWidgetID));
  EXPECT_FALSE(fController->GetTriStateControlData(kSigiloErrorsWidgetID));
  const WidgetID boxes[] = {kSigiloQuotesWidgetID, kSigiloTagsWidgetID,  kSigiloErrorsWidgetID, kSigiloFreezeWidgetID,
                            kSigiloDeleteWidgetID, kSigiloNoHeaderWidgetID, kSigiloNoMergeWidgetID,
                            kSigiloNoDefaultsWidgetID};
  // All eight boxes are set, so the result depends on none of the loaded values: tags is bit 1 and
  // errors bit 2, together 0x06.
  for (WidgetID w : boxes)
    fController->SetTriStateControlData(w, w == kSigiloTagsWidgetID || w == kSigiloErrorsWidgetID);
  fController->SetTextControlData(kSigiloType2WidgetID, PMString("XY"));
  fController->SetTextControlData(kSigiloType3WidgetID, PMString(""));
  fController->SetTextControlData(kSigiloType4WidgetID, PMString("Q"));
  fController->ApplyDialogFields(WidgetID());
  sigiloprefs p = Session();
  EXPECT_EQ(p.flags0, 0x06);
  // TEXT, XY, an empty field and Q close up to three types, so Q lands in types[2] and the fourth
  // is cleared.
  EXPECT_EQ(p.count, 3);
  EXPECT_EQ(p.types[0], kSigiloTextType);
  EXPECT_EQ(p.types[1], 0x58590000u);
  EXPECT_EQ(p.types[2], 0x51000000u);
  EXPECT_EQ(p.types[3], 0u);
  fController->InitializeDialogFields();
  EXPECT_EQ(fController->GetTextControlData(kSigiloType2WidgetID).GetUTF8(), "XY");
  EXPECT_EQ(fController->GetTextControlData(kSigiloType3WidgetID).GetUTF8(), "Q");
  EXPECT_EQ(fController->GetTextControlData(kSigiloType4WidgetID).GetUTF8(), "");
  // One undo suffices because applying the panel changes the record in a single step.
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(Same(Session(), before));
}

}  // namespace
