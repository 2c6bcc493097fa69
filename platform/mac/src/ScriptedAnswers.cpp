// The queue of scripted answers shared by every kind of dialog of the process.
#include "mac/OzScriptedAnswers.h"

#include <deque>

namespace {

struct AnswerState {
  std::deque<OzDialogAnswer> queue;
  std::vector<std::string> errors;
  // Descriptions of dialogs in the order they were noted, as OzDialogName builds them.
  std::vector<std::string> shown;
  SInt32 beeps = 0;
};
// Created on the first call and never deleted, so static destructors that run at exit can still
// reach the state.
AnswerState& S() {
  static AnswerState* s = new AnswerState;
  return *s;
}

const char* KindName(OzDialogKind kind) {
  switch (kind) {
    case OzDialogKind::kAlert: return "alert";
    case OzDialogKind::kHostDialog: return "dialog";
    case OzDialogKind::kClassic: return "classic dialog";
    case OzDialogKind::kGetFile: return "open-file dialog";
    case OzDialogKind::kPutFile: return "save-file dialog";
  }
  return "dialog";
}

}  // namespace

void OzQueueDialogAnswer(OzDialogAnswer answer) { S().queue.push_back(std::move(answer)); }

// Takes the oldest queued answer that fits and leaves the others in their order. A null answer
// pointer still uses the entry up.
Boolean OzTakeDialogAnswer(OzDialogKind kind, SInt32 id, const std::string& name, OzDialogAnswer* answer,
                           Boolean required) {
  auto& q = S().queue;
  for (auto it = q.begin(); it != q.end(); ++it) {
    // An answer queued with id 0 fits every id of its kind: one queued as alert 0 serves a request
    // for alert 128.
    if (it->kind != kind || (it->id != 0 && it->id != id)) continue;
    if (answer) *answer = std::move(*it);
    q.erase(it);
    return true;
  }
  if (required) OzReportDialogError("no answer for the " + OzDialogName(kind, id, name));
  return false;
}

void OzReportDialogError(const std::string& message) { S().errors.push_back(message); }

std::vector<std::string> OzTakeDialogErrors() {
  std::vector<std::string> out;
  // The swap hands over the errors and empties the stored list in one step.
  out.swap(S().errors);
  return out;
}

SInt32 OzPendingDialogAnswerCount() { return SInt32(S().queue.size()); }

// The list of shown dialogs and the beep count are left as they are.
void OzClearDialogAnswers() {
  S().queue.clear();
  S().errors.clear();
}

std::string OzDialogName(OzDialogKind kind, SInt32 id, const std::string& name) {
  std::string out = KindName(kind);
  // Id 0 and an empty name are left out: kAlert, 128 and Save give alert 128 "Save".
  if (id) out += " " + std::to_string(id);
  if (!name.empty()) out += " \"" + name + "\"";
  return out;
}

const std::vector<std::string>& OzShownDialogs() { return S().shown; }
void OzClearShownDialogs() { S().shown.clear(); }
void OzNoteDialogShown(OzDialogKind kind, SInt32 id, const std::string& name) {
  S().shown.push_back(OzDialogName(kind, id, name));
}

void SysBeep(SInt16) { S().beeps++; }
SInt32 OzBeepCount() { return S().beeps; }
