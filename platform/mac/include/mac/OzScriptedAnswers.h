// The person in front of the screen, scripted. Nothing waits for anyone here: every alert,
// dialog and file dialog that would wait for a person takes the next answer that a test or
// a host script queued for it. Each kind of dialog plays the steps of its answer as a
// person's actions (typing, clicking, choosing a file), in order.
//
// An answer names the kind of dialog and its resource id (0: whatever dialog of that kind
// comes next); the first queued answer that fits is taken. A modal dialog that finds no
// answer, or whose answer ends without closing it, is an error that names the dialog: it
// is recorded (OzTakeDialogErrors) and the dialog ends as if cancelled. Alerts with one
// button need no answer: without one they end with their default button.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum class OzDialogKind : SInt32 {
  kAlert = 0,    // an alert: its answer is the button hit
  kHostDialog,   // a host application's dialog made from a layout resource
  kClassic,      // a Dialog Manager dialog from a 'DLOG'/'DITL' pair
  kGetFile,      // the open-file dialog of Navigation Services
  kPutFile,      // the save-file dialog of Navigation Services
};

struct OzAnswerStep {
  enum Verb : SInt32 {
    kHit,     // click item (classic dialogs and custom areas: item number; host dialogs: widget id)
    kText,    // set the text of `item` to `text` (UTF-8), as if typed over whole
    kKeys,    // type the characters of `text` (Mac Roman bytes) with modifiers `value`
    kSelect,  // select characters value..value2 of the text of `item` (keyboard focus too)
    kPopup,   // choose entry `value` (0-based) of the pop-up `item`
    kValue,   // set the control value of `item` (check boxes, radio buttons) to `value`
    kMove,    // move the window to (value, value2)
    kChoose,  // file dialogs: choose the item at HFS path `text`; value 1 confirms replacing
    kOK,      // the default button
    kCancel,  // the cancel button
    kCall,    // run `call` while the dialog is up (a handler that opens another dialog)
  };
  Verb verb = kOK;
  SInt32 item = 0;
  SInt32 value = 0;
  SInt32 value2 = 0;
  std::string text;
  std::function<void()> call;
};

struct OzDialogAnswer {
  OzDialogKind kind = OzDialogKind::kHostDialog;
  SInt32 id = 0;  // the dialog's resource id; 0 for the next dialog of this kind
  std::vector<OzAnswerStep> steps;
};

// Queues an answer behind those already queued.
void OzQueueDialogAnswer(OzDialogAnswer answer);
// The first queued answer that fits the dialog, taken out of the queue. Without one, false;
// when `required` an error naming the dialog is recorded as well.
Boolean OzTakeDialogAnswer(OzDialogKind kind, SInt32 id, const std::string& name, OzDialogAnswer* answer,
                           Boolean required = true);
// Records an error of a dialog's answer (an answer that ended with the dialog still open,
// a step the dialog could not take).
void OzReportDialogError(const std::string& message);
// The errors recorded since the last call, oldest first; the list is emptied.
std::vector<std::string> OzTakeDialogErrors();
SInt32 OzPendingDialogAnswerCount();
void OzClearDialogAnswers();  // answers and errors
// A one-line name of a dialog for messages: "open-file dialog 30350 \"Choose a data file:\"".
std::string OzDialogName(OzDialogKind kind, SInt32 id, const std::string& name);

// The dialogs shown, oldest first, each by OzDialogName; for tests and host transcripts.
const std::vector<std::string>& OzShownDialogs();
void OzClearShownDialogs();
void OzNoteDialogShown(OzDialogKind kind, SInt32 id, const std::string& name);

// System beeps (a dialog refusing a key, a dialog that cannot be made).
void SysBeep(SInt16 duration);
SInt32 OzBeepCount();

OZ_MAC_API_END
