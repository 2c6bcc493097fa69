// Scripted answers to dialogs, for tests: the steps a person would take, the answer queued
// for a dialog, and a scope that starts with no answers and ends checking that every answer
// was taken and no dialog was left without one.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mac/OzScriptedAnswers.h"

namespace oztest {

// A step with its item and values (see OzAnswerStep for what each verb takes).
inline OzAnswerStep Step(OzAnswerStep::Verb verb, SInt32 item = 0, SInt32 value = 0, SInt32 value2 = 0) {
  OzAnswerStep s;
  s.verb = verb;
  s.item = item;
  s.value = value;
  s.value2 = value2;
  return s;
}
// A step that carries a text.
inline OzAnswerStep WithText(OzAnswerStep s, const std::string& text) {
  s.text = text;
  return s;
}
// Typing `text` (Mac Roman) with the modifier keys held.
inline OzAnswerStep Keys(const std::string& text, SInt32 modifiers = 0) {
  return WithText(Step(OzAnswerStep::kKeys, 0, modifiers), text);
}
// Typing `text` (UTF-8) over the whole text of `item`.
inline OzAnswerStep Text(SInt32 item, const std::string& text) { return WithText(Step(OzAnswerStep::kText, item), text); }
// File dialogs: choosing the item at `path` (POSIX from "/", else HFS); `confirm` 1
// confirms replacing it.
inline OzAnswerStep Choose(const std::string& path, SInt32 confirm = 0) {
  return WithText(Step(OzAnswerStep::kChoose, 0, confirm), path);
}
// Selecting characters a..b of the text of `item`.
inline OzAnswerStep Select(SInt32 item, SInt32 a, SInt32 b) { return Step(OzAnswerStep::kSelect, item, a, b); }
// Running f while the dialog is up (to look at it, or to open another dialog).
inline OzAnswerStep Call(std::function<void()> f) {
  OzAnswerStep s = Step(OzAnswerStep::kCall);
  s.call = std::move(f);
  return s;
}
// Queues the steps for dialog `id` of that kind (0: the next one of the kind).
inline void Answer(OzDialogKind kind, SInt32 id, std::vector<OzAnswerStep> steps) {
  OzQueueDialogAnswer(OzDialogAnswer{kind, id, std::move(steps)});
}

// From construction to destruction: no answers left from before, and at the end every
// queued answer taken and no dialog error recorded.
class DialogAnswersScope {
 public:
  DialogAnswersScope() { OzClearDialogAnswers(); }
  ~DialogAnswersScope() {
    EXPECT_EQ(OzPendingDialogAnswerCount(), 0) << "answers nobody took";
    for (const std::string& e : OzTakeDialogErrors()) ADD_FAILURE() << e;
    OzClearDialogAnswers();
  }
  DialogAnswersScope(const DialogAnswersScope&) = delete;
  DialogAnswersScope& operator=(const DialogAnswersScope&) = delete;
};

}  // namespace oztest
