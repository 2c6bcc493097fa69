// Selectable dialogs: panels from the panel creators of a service, the panel to open at,
// and OK and Cancel going to every panel's controller.
#include <gtest/gtest.h>

#include "indesign/IApplication.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/K2Registry.h"
#include "mac/Resources.h"
#include "oz/K2Dialog.h"
#include "oztest/DialogAnswers.h"

namespace {

constexpr PluginID kPlugin{0x43A01};
constexpr PluginID kTestOwner{0x1F3E0};
// The same number serves as plug-in, service, class and implementation ID. The separate ID types
// keep these uses apart.
constexpr ServiceID kPrefsPanelService{0x1F3E0};
constexpr ClassID kPrefsCreatorBoss{0x1F3E0};
constexpr ClassID kPrefsPanelBoss{0x1F3E1};
constexpr ClassID kInterfacePanelCreatorBoss{0x1F3E2};
constexpr ClassID kDataPanelCreatorBoss{0x1F3E3};
constexpr WidgetID kInterfacePanel{0x43A50}, kDataPanel{0x43A64}, kDataText{0x43A66};

using oztest::Step;
using oztest::Text;

// The object model creates the controllers, so the test has no handle on them. They report through
// this one shared log, which SetUp must clear because the static lives on between tests.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class PrefsCreator : public CPMUnknown<IDialogCreator> {
 public:
  using CPMUnknown::CPMUnknown;
  IDialog* CreateDialog() override {
    InterfacePtr<IDialogMgr> mgr(QueryDialogMgr());
    // Layout 15070 is the ID that the fixture's Answer uses. If one changes, the other must too,
    // or the queued steps meet no dialog.
    return mgr->CreateNewDialog(RsrcSpec{MLocaleSetting::GetLocale(), kPlugin, kViewRsrcType, 15070},
                                IDialog::kMovableModal);
  }
};

// One class serves both panels. Each instance learns which panel it controls from the view on its
// own boss, so both panel layouts can share a single boss class.
class PanelController : public CDialogController {
 public:
  using CDialogController::CDialogController;
  std::string Name() const {
    InterfacePtr<IControlView> v(this, IControlView::kDefaultIID);
    // The data panel is the one recognised; another widget ID would be logged as "interface".
    return v->GetWidgetID() == kDataPanel ? "data" : "interface";
  }
  void InitializeDialogFields() override { Calls().push_back("init " + Name()); }
  // The data panel takes only a number below 10.
  WidgetID ValidateDialogFields() override {
    // Logged before the check, so a refused validation appears in the log as well.
    Calls().push_back("validate " + Name());
    // The length of the text decides: "12" has two bytes and is refused by returning the offending
    // widget, while "7" has one and passes.
    if (Name() == "data" && GetTextControlData(kDataText).GetUTF8().size() > 1) return kDataText;
    // An empty widget ID means that the fields are accepted.
    return WidgetID();
  }
  void ApplyDialogFields(const WidgetID&) override { Calls().push_back("apply " + Name()); }
  void CancelDialog() override { Calls().push_back("cancel " + Name()); }
};

// Implementations are registered by C++ type, so the layout ID is a template argument:
// PanelCreator<15071> and PanelCreator<15072> are two types that can be registered separately.
template <RsrcID kID>
class PanelCreator : public CPMUnknown<IPanelCreator> {
 public:
  using CPMUnknown::CPMUnknown;
  RsrcID GetPanelRsrcID() const override { return kID; }
  PluginID GetPanelPluginID() const override { return kPlugin; }
};

// Puts the boss it sits on under kPrefsPanelService, the service whose providers the selectable
// dialog is told to use for its panels.
class PanelService : public CServiceProvider {
 public:
  explicit PanelService(K2Boss* boss) : CServiceProvider(boss, kPrefsPanelService, "panel") {}
};

class SelectableDialog : public testing::Test {
 protected:
  // Classes are registered once for the suite, and the providers anew for each test in SetUp. The
  // implementations go first, then the classes that refer to them by ID.
  static void SetUpTestSuite() {
    using M = K2ObjectModel;
    M::RegisterImpl<PrefsCreator>(ImplementationID(0x1F3E0), kTestOwner);
    M::RegisterImpl<PanelController>(ImplementationID(0x1F3E1), kTestOwner);
    M::RegisterImpl<PanelCreator<15071>>(ImplementationID(0x1F3E2), kTestOwner);
    M::RegisterImpl<PanelCreator<15072>>(ImplementationID(0x1F3E3), kTestOwner);
    M::RegisterImpl<PanelService>(ImplementationID(0x1F3E4), kTestOwner);
    M::RegisterClass(kPrefsCreatorBoss, kInvalidClass, {{IDialogCreator::kDefaultIID, ImplementationID(0x1F3E0)}},
                     kTestOwner);
    // Derives from the host's panel widget and gives its own controller, so the view that Name()
    // asks for comes from the parent class.
    M::RegisterClass(kPrefsPanelBoss, kPanelWidgetBoss, {{IDialogController::kDefaultIID, ImplementationID(0x1F3E1)}},
                     kTestOwner);
    // Both creator bosses share the provider 0x1F3E4 and differ in their panel creator, 0x1F3E2
    // here and 0x1F3E3 below.
    M::RegisterClass(kInterfacePanelCreatorBoss, kInvalidClass,
                     {{IK2ServiceProvider::kDefaultIID, ImplementationID(0x1F3E4)},
                      {IPanelCreator::kDefaultIID, ImplementationID(0x1F3E2)}},
                     kTestOwner);
    M::RegisterClass(kDataPanelCreatorBoss, kInvalidClass,
                     {{IK2ServiceProvider::kDefaultIID, ImplementationID(0x1F3E4)},
                      {IPanelCreator::kDefaultIID, ImplementationID(0x1F3E3)}},
                     kTestOwner);
  }
  void SetUp() override {
    OzResetSession();
    OzForgetDialogPositions();
    Calls().clear();
    std::string path = std::string(OZ_RESOURCE_DIR) + "/oz_document_dialogs.rsrc";
    fRes = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    ASSERT_GE(fRes, 0);
    InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
    // The interface panel is registered before the data panel, and the tests expect calls to reach
    // the panels in that order.
    registry->RegisterProviderClass(kInterfacePanelCreatorBoss, kTestOwner);
    registry->RegisterProviderClass(kDataPanelCreatorBoss, kTestOwner);
  }
  void TearDown() override {
    CloseResFile(fRes);
    EXPECT_EQ(OzOpenDialogCount(), 0);
    OzResetSession();
  }
  static void Answer(std::vector<OzAnswerStep> steps) {
    oztest::Answer(OzDialogKind::kHostDialog, 15070, std::move(steps));
  }
  oztest::DialogAnswersScope fAnswers;
  SInt16 fRes = -1;
};

TEST_F(SelectableDialog, OpensAtTheChosenPanelOrTheDefaultOne) {
  K2SelectableDialog prefs(kPrefsCreatorBoss, kPrefsPanelService);
  IPanelSwitcher* switcher = prefs.GetSwitcher();
  ASSERT_NE(switcher, nullptr);
  ASSERT_EQ(switcher->CountPanels(), 2);
  // The order of the pairs matters. 0x9999 names no panel and is expected to open at the data
  // panel, which the pair before it has just shown. The empty ID is expected to give the interface
  // panel.
  for (auto [asked, opened] : {std::pair{kDataPanel, kDataPanel}, std::pair{WidgetID(0x9999), kDataPanel},
                               std::pair{kInterfacePanel, kInterfacePanel}, std::pair{WidgetID(), kInterfacePanel}}) {
    Answer({Step(OzAnswerStep::kCancel)});
    EXPECT_TRUE(prefs.DoModal(asked));
    // Read after the dialog has closed: the switcher keeps its current panel until the next
    // opening.
    EXPECT_EQ(switcher->GetCurrentPanel(), opened) << std::hex << asked.Get();
  }
  // Panels can be hidden and shown while the dialog is closed.
  prefs.HidePanel(kDataPanel);
  EXPECT_FALSE(switcher->IsPanelShown(kDataPanel));
  prefs.ShowPanel(kDataPanel);
  EXPECT_TRUE(switcher->IsPanelShown(kDataPanel));
  prefs.HidePanel(WidgetID(0x9999));  // no such panel: nothing
}

TEST_F(SelectableDialog, OkAndCancelReachEveryPanel) {
  K2SelectableDialog prefs(kPrefsCreatorBoss, kPrefsPanelService);
  const SInt32 data = SInt32(kDataText.Get());
  // The first OK meets "12" and is refused, so the dialog stays open and the remaining steps still
  // run. "7" then passes, and hit 1 closes the dialog as OK does. The data field takes text
  // although the dialog opened at the other panel.
  Answer({Text(data, "12"), Step(OzAnswerStep::kOK), Text(data, "7"), Step(OzAnswerStep::kHit, 1)});
  EXPECT_TRUE(prefs.DoModal(kInterfacePanel));
  EXPECT_EQ(prefs.GetSwitcher()->GetCurrentPanel(), kDataPanel) << "the refusing panel came to the front";
  // Each OK validates both panels before either is applied. The first round ends at the refusal
  // with nothing applied; the second validates both again and then applies both.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init interface", "init data", "validate interface", "validate data",
                                               "validate interface", "validate data", "apply interface",
                                               "apply data"}));
  EXPECT_EQ(prefs.GetDialog()->GetClosingWidget(), kOKButtonWidgetID);
  EXPECT_TRUE(OzTakeDialogErrors().empty());

  Calls().clear();
  Answer({Step(OzAnswerStep::kHit, 2)});
  EXPECT_TRUE(prefs.DoModal());
  // The fields are initialised again at every opening, even on the same object. Hit 2 cancels both
  // panels without validating them.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init interface", "init data", "cancel interface", "cancel data"}));
}

}  // namespace
