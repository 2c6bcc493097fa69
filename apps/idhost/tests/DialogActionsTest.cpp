// Scripts answer dialogs: the steps of an answer as a script writes them.
#include <gtest/gtest.h>

#include <sstream>

#include "../src/Actions.h"
#include "mac/OzScriptedAnswers.h"

namespace {

// Calls the action's function directly with words that are already split, so neither the script
// reader nor its line prefix is involved. What the action prints is dropped. The first word must
// name an existing action, as the lookup gives null for others.
bool Act(std::vector<std::string> w, std::string* error) {
  std::ostringstream out;
  IdHostCall call{w, out, error, nullptr};
  return FindIdHostAction(w[0])->run(call);
}

TEST(DialogActions, AnswersAreQueuedStepByStep) {
  // The answers are held for the whole process, so what another test left behind must go first.
  OzClearDialogAnswers();
  std::string error;
  ASSERT_TRUE(Act({"answer", "classic", "30650", "hit=9", "keys=pw", "select=7:0-3", "text=7:bob", "popup=14:1",
                   "value=3:1", "move=10,20", "replace=/tmp/x", "ok"},
                  &error))
      << error;
  OzDialogAnswer a;
  ASSERT_TRUE(OzTakeDialogAnswer(OzDialogKind::kClassic, 30650, "", &a));
  ASSERT_EQ(a.steps.size(), 9u);
  EXPECT_EQ(a.steps[0].verb, OzAnswerStep::kHit);
  EXPECT_EQ(a.steps[0].item, 9);
  EXPECT_EQ(a.steps[1].text, "pw");
  // The selection 0-3 is split into two numbers; its end lands in value2, as the second coordinate
  // of the move does.
  EXPECT_EQ(a.steps[2].value2, 3);
  EXPECT_EQ(a.steps[3].text, "bob");
  EXPECT_EQ(a.steps[4].value, 1);
  EXPECT_EQ(a.steps[6].value2, 20);
  EXPECT_EQ(a.steps[7].verb, OzAnswerStep::kChoose);
  EXPECT_EQ(a.steps[7].value, 1) << "replace confirms";
  EXPECT_EQ(a.steps[8].verb, OzAnswerStep::kOK);

  ASSERT_TRUE(Act({"answer", "dialog", "hit=0x43A91"}, &error));
  ASSERT_TRUE(OzTakeDialogAnswer(OzDialogKind::kHostDialog, 15060, "", &a)) << "no id: the next dialog";
  EXPECT_EQ(a.steps[0].item, 0x43A91);

  // In turn an unknown kind, no steps, an empty path, an item that is no number, a selection
  // without its end, and an unknown step.
  for (std::vector<std::string> bad : {std::vector<std::string>{"answer", "box", "ok"}, {"answer", "open"},
                                       {"answer", "open", "choose="}, {"answer", "classic", "hit=x"},
                                       {"answer", "classic", "select=7:3"}, {"answer", "save", "wave"}}) {
    error.clear();
    EXPECT_FALSE(Act(bad, &error)) << bad.back();
    EXPECT_NE(error.find("answer:"), std::string::npos);
  }
  // Both good answers were taken above, so zero also shows that the refused ones queued nothing.
  EXPECT_EQ(OzPendingDialogAnswerCount(), 0);
}

TEST(DialogActions, ADialogNobodyAnsweredFailsTheLine) {
  OzClearDialogAnswers();
  std::string error;
  EXPECT_TRUE(TakeDialogErrors(&error));
  // Nothing is queued, so this request goes unanswered and is recorded as an error for the next
  // check.
  OzTakeDialogAnswer(OzDialogKind::kGetFile, 30350, "Choose a data file:", nullptr);
  EXPECT_FALSE(TakeDialogErrors(&error));
  EXPECT_EQ(error, "no answer for the open-file dialog 30350 \"Choose a data file:\"");
}

}  // namespace
