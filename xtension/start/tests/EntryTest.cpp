// The entry point, set-up and the host callbacks, driven as the host drives a loaded
// XTension: the entry call, the hooks, set-up, then the callbacks by code.
#include <functional>
#include <set>

#include "StartFixture.h"
#include "engine/tbx.h"
#include "mac/MacErrors.h"
#include "xtension/ozdialogs.h"
#include "xtension/ozhelpers.h"
#include "xtension/sigilo.h"
#include "xtension/tbxentry.h"

using namespace xtstart;

namespace {

// The host's records and switches outlive one test object, so whatever a test changes here must be
// put back in TearDown, or the next test starts on an altered host.
class Entry : public StartTest {
 public:
  // Stopping comes first: deactivation writes the settings, which needs the scratch Preferences
  // folder and the resource files that StartTest::TearDown gives up at the end.
  void TearDown() override {
    OzXPStopXTensions();
    OzXPSetCompatible(true);
    OzXPSetVersionReportRefused(false);
    for (XPHostGroupID g : mMissing) OzXPSetHostGroupMissing(g, false);
    OzXPSetXTension(kXPPDFXTensionID, OzXPXTensionState::absent);
    OzXPResetXTensions();
    StartTest::TearDown();
  }
  void Missing(XPHostGroupID g) {
    OzXPSetHostGroupMissing(g, true);
    mMissing.insert(g);
  }
  // Returns the entry call's result: 0 when the XTension loaded, otherwise its error code.
  SInt32 Load() { return OzXPActivate(XTActivateCallback, mOwn); }
  // Loaded, hooked and set up by hand; the set-up's result.
  SInt32 SetUpXTension() {
    // A refused load ends here with the entry's own code, since no callbacks can be counted on to
    // call below.
    if (SInt32 r = Load()) return r;
    xthookrec hooks{xtreservecallbackcodes};
    // The hook must run before set-up: it reserves the block of codes starting at tbx_basecbcode,
    // and set-up registers callbacks on those codes.
    OzXPHookCallbacks().at(0).proc(&hooks);
    xtsetuprec rec{};
    return OzXPSetupCallbacks().at(0).proc(&rec);
  }
  // Loaded and started as the host starts its XTensions: true when set-up succeeded.
  bool Started() { return Load() == 0 && OzXPStartXTensions() == 1; }
  // Groups reported missing by this test, kept so that they can be made present again. As a set,
  // it holds a group once however often it is named.
  std::set<XPHostGroupID> mMissing;
};

}  // namespace

TEST_F(Entry, TheEntryPointRegistersSetUpAndTheHook) {
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ozlib_xtid, OzFourCC("AIPL"));
  // A Pascal string of 14 bytes: the length byte 0x0D (13), then 7 + 1 + 5 characters. The space
  // after \xAA also ends the hex escape.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ozlib_prodname), 14), "\x0DTabulux\xAA Plus");
  EXPECT_EQ(ozlib_prodcode, 'C');
  EXPECT_EQ(ozlib_xtversion, 14);
  EXPECT_EQ(ozlib_hostversion, kXPHostVersion);
  EXPECT_EQ(myxtresfnum, mOwn);
  EXPECT_EQ(OzXPXTensionPriority(), 200);
  for (const auto* list : {&OzXPSetupCallbacks(), &OzXPHookCallbacks()}) {
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0).value, 7);
    EXPECT_EQ(list->at(0).priority, 200);
  }
  EXPECT_EQ(OzXPSetupCallbacks()[0].proc, cb_setup);
  EXPECT_EQ(OzXPHookCallbacks()[0].proc, cb_addxthooks);
  // Reserving 0 codes only reads the next free one. If that is N, the hook gets N to N + 14, and
  // the same query afterwards gives N + 15.
  const SInt32 next = xtreservecallbackcodes(0);
  xthookrec hooks{xtreservecallbackcodes};
  cb_addxthooks(&hooks);
  EXPECT_EQ(tbx_basecbcode, next);
  EXPECT_EQ(xtreservecallbackcodes(0), next + 15);
}

TEST_F(Entry, AnIncompatibleHostLoadsNothing) {
  OzXPSetCompatible(false);
  EXPECT_EQ(Load(), SInt32(0x51000401));
  EXPECT_TRUE(OzXPSetupCallbacks().empty());
  EXPECT_TRUE(OzXPHookCallbacks().empty());
}

TEST_F(Entry, SetUpFailsOnWhatTheXTensionCannotDoWithout) {
  struct Case {
    const char* what;
    // Takes the fixture as an argument, so the lambdas need no capture and can still record
    // missing groups through Missing.
    std::function<void(Entry*)> arrange;
  } cases[] = {
      {"Unicode conversion group", [](Entry* t) { t->Missing(0x4C544101); }},
      {"OpenType group", [](Entry* t) { t->Missing(0x4C4F4101); }},
      {"Layers XTension", [](Entry*) { OzXPSetXTension(kXPLayersXTensionID, OzXPXTensionState::absent); }},
      {"version report refused", [](Entry*) { OzXPSetVersionReportRefused(true); }},
      {"tbx_init", [](Entry*) { OzAESetInstallError(memFullErr); }},
  };
  // Each round breaks one thing and undoes it by hand, because TearDown runs only once, after the
  // last case. A condition left over would make the next case fail for the wrong reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange(this);
    EXPECT_EQ(SetUpXTension(), SInt32(0x51000401));
    // A failed set-up must leave nothing half made: no idle callback that the host could still
    // call, no settings and no Layers group.
    EXPECT_FALSE(OzXPHasCallback(kXPCBIdle));
    EXPECT_EQ(tbx_settingsh, nullptr);
    EXPECT_EQ(tbx_layersgroup, nullptr);
    OzXPStopXTensions();
    // The set is not emptied, so later rounds and TearDown clear the same flags again, which
    // changes nothing.
    for (XPHostGroupID g : mMissing) OzXPSetHostGroupMissing(g, false);
    OzXPResetXTensions();
    OzXPSetVersionReportRefused(false);
    OzAESetInstallError(noErr);
    OzXPResetEntry();
  }
}

TEST_F(Entry, SetUpRegistersEveryCallback) {
  ASSERT_TRUE(Started());
  EXPECT_EQ(tbx_pdfgroup, nullptr);  // no PDF XTension: no failure
  EXPECT_EQ(sigilo_haveindexxt, 1);  // the tag engine's set-up bound the Index XTension
  EXPECT_NE(tbx_layersgroup, nullptr);
  EXPECT_EQ(OzXPReportedVersion(), 14);
  // Fixed codes first; the loops below add the 11 codes 132 to 142 and the 14 codes at offsets 0
  // to 13 from the reserved base.
  std::vector<SInt32> codes = {4, 5, 6, 7, 10, 11, 20, 618, 724, 725, 956, 417, 419, 420, 421, 422, 424,
                               425, 426, 427, 428, 941, 942};
  for (SInt32 c = 132; c <= 142; ++c) codes.push_back(c);
  for (SInt32 i = 0; i <= 13; ++i) codes.push_back(tbx_basecbcode + i);
  for (SInt32 code : codes) {
    auto regs = OzXPCallbacksOf(code);
    // Exactly one registration catches both a forgotten callback and one registered twice;
    // stopping here also keeps regs[0] from being read on an empty list.
    ASSERT_EQ(regs.size(), 1u) << code;
    EXPECT_EQ(regs[0].value, 7) << code;
    EXPECT_EQ(regs[0].priority, code == 6 ? 300 : 200) << code;
  }
  // The hook reserves 15 codes but set-up uses 14, so the last one, at offset 14, has no callback.
  EXPECT_TRUE(OzXPCallbacksOf(tbx_basecbcode + 14).empty());
  EXPECT_EQ(OzXPCallbacksOf(4)[0].proc, cb_deactivate);
  EXPECT_EQ(OzXPCallbacksOf(tbx_basecbcode)[0].proc, ozlib_aboutwap);
  EXPECT_EQ(OzXPCallbacksOf(tbx_basecbcode + 12)[0].proc, cb_addcreatesnaptab);
  ASSERT_NE(tbx_settingsh, nullptr);
  // Deactivation writes the settings and closes the preferences file.
  cb_deactivate(nullptr);
  EXPECT_EQ(tbx_settingsh, nullptr);
  EXPECT_EQ(xtWritableResFNum, -1);
  EXPECT_NE(StoredSettings(), "");
}

TEST_F(Entry, APDFXTensionIsBoundWhenPresent) {
  OzXPSetXTension(kXPPDFXTensionID, OzXPXTensionState::present, {reinterpret_cast<XPFuncPtr>(&cb_idle)});
  ASSERT_TRUE(Started());
  ASSERT_NE(tbx_pdfgroup, nullptr);
  // The handle holds one function pointer for each function the PDF XTension offers, here just
  // one. Which function it is does not matter to this check.
  EXPECT_EQ(GetHandleSize(tbx_pdfgroup), Size(sizeof(XPFuncPtr)));
}

TEST_F(Entry, HiddenTextEventsAnswerForTheXTensionsOwnText) {
  ASSERT_TRUE(Started());
  struct Case {
    SInt32 code;
    OSType type;
    SInt16 answer;
    // How far tbx_hiddentextdraws must rise. Only code 134 with one of the XTension's own types
    // draws: 'AIPD' gives answer 0 and one draw, 'ABCD' gives answer 1 and none.
    SInt32 draws;
  } cases[] = {
      {134, OzFourCC("AIP$"), 0, 1}, {134, OzFourCC("AIPD"), 0, 1}, {134, OzFourCC("ABCD"), 1, 0},
      {132, OzFourCC("AIPD"), 1, 0}, {133, OzFourCC("AIPD"), 0, 0}, {142, OzFourCC("AIP$"), 0, 0},
      {140, OzFourCC("ABCD"), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.type));
    // The counter runs on from case to case, so the difference is compared, not its value.
    const SInt32 before = tbx_hiddentextdraws;
    Fixed h = 0;
    // The closing 7 is an answer no case expects, so a callback that leaves the answer unset fails
    // the check.
    xthiddenrec rec{c.code, c.type, nullptr, 0, &h, nullptr, 7};
    EXPECT_EQ(OzXPSendCallback(c.code, &rec), 0);
    EXPECT_EQ(rec.answer, c.answer);
    EXPECT_EQ(tbx_hiddentextdraws - before, c.draws);
  }
}

TEST_F(Entry, TheLanguageNamesTheUndoActions) {
  const SInt16 lists = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/xtension_start_tests.rsrc", fsRdPerm);
  ASSERT_NE(lists, -1);
  ASSERT_TRUE(Started());
  // The Resource Manager searches from the current file, so the test lists have to be current when
  // the language callback looks up its names.
  UseResFile(lists);
  struct Case {
    // Selects the language's names: 0 gives the English ones, 2 the French ones.
    SInt16 offset;
    const char* update;
    const char* cleared;
  } cases[] = {{0, "Undo Update", "Redo Clear Tags"}, {2, "Annuler mise a jour", "Retablir effacement"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    xtlanguagerec rec{c.offset};
    EXPECT_EQ(OzXPSendCallback(kXPCBSetLanguage, &rec), 0);
    SInt16 kind = 0;
    std::u16string undo, redo;
    ASSERT_TRUE(OzXPUndoName(tbx_updateundotype, &kind, &undo, &redo));
    // Widens the text one char at a time, which is correct only because the expected names are
    // plain ASCII.
    EXPECT_EQ(undo, std::u16string(c.update, c.update + std::strlen(c.update)));
    ASSERT_TRUE(OzXPUndoName(tbx_cleartagsundotype, &kind, &undo, &redo));
    EXPECT_EQ(redo, std::u16string(c.cleared, c.cleared + std::strlen(c.cleared)));
    EXPECT_TRUE(OzXPUndoName(tbx_tagchangeundotype, &kind, &undo, &redo));
  }
  // Makes the XTension's own file current again before the lists are closed.
  UseResFile(mOwn);
  CloseResFile(lists);
}

TEST_F(Entry, KeysSwitchOutPalettesAndTabs) {
  ASSERT_TRUE(Started());
  // A key event goes to the hot keys (none set: the key is not used up); other kinds not.
  for (SInt32 kind : {SInt32(kXPEventKey), SInt32(kXPEventKeyDown)}) {
    xteventref ev{kind, 0x7A, kXPCmdKey};
    xtkeyclickrec rec{&ev, 0};
    EXPECT_EQ(OzXPSendCallback(kXPCBKeyClick, &rec), 0);
    EXPECT_EQ(rec.usedup, 0);
  }
  // Switching out forgets the driver manager found.
  tbx_defaultodbclibnamecache[0] = 3;
  EXPECT_EQ(OzXPSendCallback(kXPCBSwitchOut, nullptr), 0);
  // Byte 0 is a Pascal string's length, so setting it to 0 empties the cache whatever bytes
  // follow.
  EXPECT_EQ(tbx_defaultodbclibnamecache[0], 0);
  EXPECT_EQ(OzXPSendCallback(kXPCBIdle, nullptr), 0);
  // The Tagger palette into a group: the record's, or the XTension's own identifier.
  xtpalettegrouprec group{{{1, 2}}, 9};
  // The record supplies identifier {1, 2} and value 9; the null call falls back on tbx_taggerPUID
  // and value 0.
  cb_addpalettetogroup(&group);
  cb_addpalettetogroup(nullptr);
  ASSERT_EQ(OzXPPalettesInGroups().size(), 2u);
  EXPECT_EQ(OzXPPalettesInGroups()[0].uid.words[1], 2u);
  EXPECT_EQ(OzXPPalettesInGroups()[0].value, 9);
  EXPECT_EQ(OzXPPalettesInGroups()[1].uid.words[0], tbx_taggerPUID.words[0]);
  EXPECT_EQ(OzXPPalettesInGroups()[1].uid.words[1], tbx_taggerPUID.words[1]);
  EXPECT_EQ(OzXPPalettesInGroups()[1].value, 0);
  EXPECT_EQ(OzXPPalettesInGroups()[1].wacode, tbx_basecbcode + 1);
  EXPECT_EQ(OzXPPalettesInGroups()[1].where, &tbx_taggerdialog);
  // Removal goes by the record's identifier, so the palette added under the XTension's own
  // identifier stays.
  cb_removepalettefromgroup(&group);
  EXPECT_EQ(OzXPPalettesInGroups().size(), 1u);
  // The snapshot file dialogs get their options tab.
  xtaddtabrec tab{3};
  cb_addcreatesnaptab(&tab);
  cb_addopensnaptab(&tab);
  auto tabs = OzXPTabsAdded();
  ASSERT_EQ(tabs.size(), 2u);
  // The 3 comes from the record unchanged; the codes at offsets 10 and 11 tell the create and open
  // dialogs' tabs apart.
  EXPECT_EQ(tabs[0], std::make_pair(SInt32(3), tbx_basecbcode + 10));
  EXPECT_EQ(tabs[1], std::make_pair(SInt32(3), tbx_basecbcode + 11));
}
