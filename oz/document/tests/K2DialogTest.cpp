// The dialog stack: positions, parents, the front dialog, missing layouts and the scripted
// answers that close dialogs.
#include "oz/K2Dialog.h"

#include <gtest/gtest.h>

#include "indesign/IApplication.h"
#include "indesign/K2Registry.h"
#include "mac/Resources.h"
#include "oztest/DialogAnswers.h"
#include "oztest/Session.h"

namespace {

constexpr PluginID kPlugin{0x43A01};

using oztest::Call;
using oztest::Step;
// Fixes the dialog kind, so a test names just a layout ID and its steps. The steps have to be
// queued before DoModal, because that call does not return to the test until the dialog has
// closed.
void Answer(SInt32 id, std::vector<OzAnswerStep> steps) {
  oztest::Answer(OzDialogKind::kHostDialog, id, std::move(steps));
}

class DialogStack : public oztest::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Positions outlive the dialogs that set them. Without this, a place left by an earlier test
    // would replace the centred opening that the first test measures.
    OzForgetDialogPositions();
    std::string path = std::string(OZ_RESOURCE_DIR) + "/oz_document_dialogs.rsrc";
    // The K2Dialog constructor already makes the dialog from its layout, so the resource file must
    // be open before a test body declares one.
    fRes = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    ASSERT_GE(fRes, 0);
    // The edges are left, top, right, bottom: a window 1440 wide and 900 - 22 = 878 high. The
    // centring figures in the first test rest on these numbers.
    OzSetAppWindowBounds(SysRect{0, 22, 1440, 900});
  }
  void TearDown() override {
    CloseResFile(fRes);
    // Runs after the test body's locals are destroyed, so a K2Dialog whose destructor left itself
    // on the stack shows up here.
    EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), nullptr);
    EXPECT_EQ(OzOpenDialogCount(), 0);
    SessionTest::TearDown();
  }
  oztest::DialogAnswersScope fAnswers;
  SInt16 fRes = -1;
};

// Needs a dialog that was made: the window interface found through its panel is used without a
// null check.
SysRect Frame(const K2Dialog& d) {
  InterfacePtr<IWindow> w(d.GetDialogPanel(), IWindow::kDefaultIID);
  return w->GetFrame();
}

TEST_F(DialogStack, OpensCentredFirstThenWhereTheUserLeftIt) {
  {
    K2Dialog first(15060, kPlugin);
    ASSERT_NE(first.GetDialog(), nullptr);
    // The lambda runs inside DoModal, before the move step, and so sees the frame as it was at
    // opening.
    Answer(15060, {Call([&] {
                     SysRect f = Frame(first);
                     // The layout is 400 by 300. Left is (1440 - 400) / 2 = 520. Top is 22 + 578 /
                     // 2 = 311, the 22 being the top edge of the application window.
                     EXPECT_EQ(f.left, (1440 - 400) / 2);
                     EXPECT_EQ(f.top, 22 + (878 - 300) / 2);
                   }),
                   Step(OzAnswerStep::kMove, 0, 30, 40), Step(OzAnswerStep::kOK)});
    // DoModal is true for OK and for Cancel alike. Which button ended the dialog is known from
    // GetClosingWidget.
    EXPECT_TRUE(first.DoModal());
    EXPECT_EQ(first.GetDialog()->GetClosingWidget(), kOKButtonWidgetID);
    EXPECT_TRUE(OzTakeDialogErrors().empty());
    // The same dialog again, and a new one of the same layout, open where it was left.
    Answer(15060, {Call([&] { EXPECT_EQ(Frame(first).left, 30); }), Step(OzAnswerStep::kCancel)});
    EXPECT_TRUE(first.DoModal());
  }
  // The first object is destroyed by now, so the position must be kept outside it, under the
  // layout's ID.
  K2Dialog again(15060, kPlugin);
  Answer(15060, {Call([&] {
                   EXPECT_EQ(Frame(again).left, 30);
                   EXPECT_EQ(Frame(again).top, 40);
                 }),
                 Step(OzAnswerStep::kCancel)});
  EXPECT_TRUE(again.DoModal());
  EXPECT_EQ(again.GetDialog()->GetClosingWidget(), kCancelButtonWidgetID);
}

TEST_F(DialogStack, ADialogOpenedFromAnotherIsItsChildAndInFrontUntilItCloses) {
  K2Dialog first(15060, kPlugin);
  K2Dialog second(15061, kPlugin);
  // Queued before the answer to 15060 although that dialog opens first: answers are found by
  // dialog ID, not by the order of queueing.
  Answer(15061, {Call([&] {
                   EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), &second);
                   InterfacePtr<IWidgetParent> up(second.GetDialogPanel(), IWidgetParent::kDefaultIID);
                   EXPECT_EQ(up->GetParent(), first.GetDialogPanel());
                   InterfacePtr<IWindow> w(second.GetDialogPanel(), IWindow::kDefaultIID);
                   InterfacePtr<IWindow> parent(first.GetDialogPanel(), IWindow::kDefaultIID);
                   EXPECT_EQ(w->GetParentWindow(), parent->GetSysWindow());
                   InterfacePtr<IPMUnknown> found(K2Dialog::QueryModalDialogsFor(IDialog::kDefaultIID));
                   EXPECT_EQ(found.get(), static_cast<IPMUnknown*>(second.GetDialog()));
                 }),
                 Step(OzAnswerStep::kOK)});
  Answer(15060, {Call([&] {
                   EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), &first);
                   // A modal call nested in the outer one's answer. When it returns, the second
                   // dialog has left the stack and the first is in front again.
                   EXPECT_TRUE(second.DoModal());
                   EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), &first);
                   InterfacePtr<IWidgetParent> up(second.GetDialogPanel(), IWidgetParent::kDefaultIID);
                   EXPECT_EQ(up->GetParent(), nullptr) << "the parent link goes on closing";
                 }),
                 Step(OzAnswerStep::kOK)});
  EXPECT_TRUE(first.DoModal());
  EXPECT_TRUE(OzTakeDialogErrors().empty());
}

TEST_F(DialogStack, AMissingOrWrongLayoutMakesNoDialogAndLeavesTheStack) {
  for (RsrcID id : {RsrcID(15099), RsrcID(15062)}) {
    K2Dialog missing(id, kPlugin);
    EXPECT_EQ(missing.GetDialog(), nullptr);
    EXPECT_FALSE(missing.DoModal());
    EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), nullptr);
  }
  // The empty test comes first because back() on an empty vector is undefined.
  EXPECT_TRUE(OzShownDialogs().empty() || OzShownDialogs().back().find("15099") == std::string::npos);
}

TEST_F(DialogStack, AnUnansweredDialogIsAnErrorThatNamesItAndClosesCancelled) {
  K2Dialog first(15060, kPlugin);
  EXPECT_TRUE(first.DoModal());
  // Taking the errors also empties the list, which is why the second half of the test again
  // expects exactly one.
  auto errors = OzTakeDialogErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "no answer for the dialog 15060 \"First\"");
  EXPECT_EQ(first.GetDialog()->GetClosingWidget(), kCancelButtonWidgetID);

  // This time an answer exists, but its single step closes nothing. The steps run out with the
  // dialog open, which is reported in other words than a missing answer.
  Answer(15060, {Step(OzAnswerStep::kText, 0x43A91, 0)});
  EXPECT_TRUE(first.DoModal());
  errors = OzTakeDialogErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "the answer to the dialog 15060 \"First\" ended with it open");
}

TEST_F(DialogStack, ADialogDestroyedOpenIsClosedAndPopped) {
  // Open returns with the dialog still showing, unlike DoModal, and the heap object lets the test
  // choose the moment of destruction.
  auto* d = new K2Dialog(15060, kPlugin);
  EXPECT_TRUE(d->Open());
  EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), d);
  EXPECT_TRUE(K2ModalDialogState::IsModalDialogOpen());
  delete d;
  EXPECT_EQ(K2Dialog::GetFrontmostModalDialog(), nullptr);
  EXPECT_FALSE(K2ModalDialogState::IsModalDialogOpen());
}

}  // namespace
