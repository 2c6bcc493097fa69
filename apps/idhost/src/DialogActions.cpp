// Answers to dialogs, as a person would give them.
#include "Actions.h"

#include <cstdlib>
#include <ostream>

#include "mac/OzScriptedAnswers.h"

namespace {

// A number or an id: ids above 0x7FFFFFFF wrap as the host's words do.
bool Int(const std::string& s, int32_t* out) {
  // The range covers both readings of 32 bits, and the casts fold the upper half onto the negative
  // numbers: 2147483648 becomes -2147483648 and 4294967295 becomes -1.
  int64_t v = 0;
  if (!ParseCount<int64_t>(s, INT32_MIN, UINT32_MAX, &v)) return false;
  *out = int32_t(uint32_t(v));
  return true;
}

// "N:REST" into the item and the rest.
bool ItemAnd(const std::string& v, int32_t* item, std::string* rest) {
  // Split at the first colon, so the rest may hold more of them: 5:a:b gives item 5 and the text
  // a:b.
  size_t colon = v.find(':');
  if (colon == std::string::npos || !Int(v.substr(0, colon), item)) return false;
  *rest = v.substr(colon + 1);
  return true;
}

// Split at the first separator: 4-9 gives 4 and 9. The first number is stored before the second is
// read, so *a may be set although the result is false.
bool Pair(const std::string& v, char sep, int32_t* a, int32_t* b) {
  size_t at = v.find(sep);
  return at != std::string::npos && Int(v.substr(0, at), a) && Int(v.substr(at + 1), b);
}

// The verb is set before its value is read, so a false result can leave the step half filled, and
// the caller must drop it. The verb decides which of item, text, value and value2 count.
bool ParseStep(const std::string& w, OzAnswerStep* s) {
  if (w == "ok") return s->verb = OzAnswerStep::kOK, true;
  if (w == "cancel") return s->verb = OzAnswerStep::kCancel, true;
  // Split at the first "=", so typed text and paths may hold more of them: text=3:a=b gives item 3
  // and the text a=b.
  size_t eq = w.find('=');
  if (eq == std::string::npos) return false;
  std::string key = w.substr(0, eq), v = w.substr(eq + 1);
  std::string rest;
  if (key == "hit") return s->verb = OzAnswerStep::kHit, Int(v, &s->item);
  if (key == "text") return s->verb = OzAnswerStep::kText, ItemAnd(v, &s->item, &s->text);
  if (key == "keys") {
    s->verb = OzAnswerStep::kKeys;
    s->text = v;
    return true;
  }
  if (key == "select") return s->verb = OzAnswerStep::kSelect, ItemAnd(v, &s->item, &rest) && Pair(rest, '-', &s->value, &s->value2);
  if (key == "popup") return s->verb = OzAnswerStep::kPopup, ItemAnd(v, &s->item, &rest) && Int(rest, &s->value);
  if (key == "value") return s->verb = OzAnswerStep::kValue, ItemAnd(v, &s->item, &rest) && Int(rest, &s->value);
  if (key == "move") return s->verb = OzAnswerStep::kMove, Pair(v, ',', &s->value, &s->value2);
  if (key == "choose" || key == "replace") {
    s->verb = OzAnswerStep::kChoose;
    s->text = v;
    // Both words share one verb; a value of 1 tells that replacing is confirmed. An empty path is
    // refused for both.
    s->value = key == "replace";
    return !v.empty();
  }
  return false;
}

bool Answer(IdHostCall& c) {
  static const std::pair<const char*, OzDialogKind> kinds[] = {
      {"dialog", OzDialogKind::kHostDialog}, {"classic", OzDialogKind::kClassic}, {"open", OzDialogKind::kGetFile},
      {"save", OzDialogKind::kPutFile}};
  OzDialogAnswer answer;
  bool known = false;
  if (c.size() >= 2)
    for (auto& [name, kind] : kinds)
      if (c.w[1] == name) known = true, answer.kind = kind;
  if (!known) return c.Fail("answer: give the kind of dialog (dialog, classic, open, save)");
  size_t i = 2;
  // A word that reads as a number is taken as the id and skipped. No step is a bare number, so a
  // first step such as ok or hit=1 is never mistaken for one.
  if (i < c.size() && Int(c.w[i], &answer.id)) ++i;
  for (; i < c.size(); ++i) {
    OzAnswerStep step;
    // The answer is queued only after all its words were read, so a bad step leaves nothing in the
    // queue.
    if (!ParseStep(c.w[i], &step)) return c.Fail("answer: cannot read the step \"" + c.w[i] + "\"");
    answer.steps.push_back(step);
  }
  if (answer.steps.empty()) return c.Fail("answer: give the steps of the answer");
  OzQueueDialogAnswer(std::move(answer));
  return true;
}

bool Dialogs(IdHostCall& c) {
  for (auto& d : OzShownDialogs()) c.out << "shown: " << d << "\n";
  OzClearShownDialogs();
  return true;
}

const IdHostAction kActions[] = {
    {"answer", "KIND [ID] STEP ...",
     "queues a person's answer to the next dialog of KIND (dialog,\n"
     "classic, open, save; ID: its resource id; alerts need none). Steps: ok,\n"
     "cancel, hit=ITEM, text=ITEM:TEXT, keys=TEXT, select=ITEM:A-B,\n"
     "popup=ITEM:INDEX, value=ITEM:V, move=X,Y, choose=PATH,\n"
     "replace=PATH (confirms replacing); host dialogs' items are widget\n"
     "ids. A dialog that finds no answer fails the line that opened it",
     kAnyTime, Answer},
    {"dialogs", "", "prints and forgets the dialogs shown", kAnyTime, Dialogs},
};

}  // namespace

IdHostActionGroup DialogActions() { return {"answers to dialogs:", kActions}; }

// Joins the pending errors with "; " into one message and takes them away. *error is not touched
// when there are none. IdHostMain asks after each line that succeeded, which is how an unanswered
// dialog fails the line that opened it.
bool TakeDialogErrors(std::string* error) {
  std::vector<std::string> errors = OzTakeDialogErrors();
  if (errors.empty()) return true;
  *error = errors[0];
  for (size_t i = 1; i < errors.size(); ++i) *error += "; " + errors[i];
  return false;
}
