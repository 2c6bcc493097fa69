// The summary dialog of a session as a Mac OS dialog: the form both InDesign and host-free
// programs show (the XTension shows its own). Each binding's tbxb_runlogdialog shows it.
#pragma once
#include "engine/tbx_binding.h"
#include "mac/Dialogs.h"
#include "mac/OzScriptedAnswers.h"

// The dialog resource with the title, items 4 and 5 filled, item 3 hidden and item 2
// active only with a log, answered like every dialog (mac/OzScriptedAnswers.h: a classic
// dialog of its id); an unanswered one closes with item 1. Without its resource it beeps
// and gives 1.
inline SInt16 ozlog_runsummarydialog(const tbxb_logdialog& summary) {
  DialogRef dialog = GetNewDialog(summary.dialogid, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) {
    SysBeep(1);
    return 1;
  }
  SetWTitle(GetDialogWindow(dialog), summary.title);
  Handle item = nullptr;
  GetDialogItem(dialog, 4, nullptr, &item, nullptr);
  if (item) SetDialogItemText(item, summary.worst);
  GetDialogItem(dialog, 5, nullptr, &item, nullptr);
  if (item && summary.summary[0]) SetDialogItemText(item, summary.summary);
  HideDialogItem(dialog, 3);
  ControlRef view = nullptr;
  if (!summary.canview && GetDialogItemAsControl(dialog, 2, &view) == 0) DeactivateControl(view);
  SetDialogDefaultItem(dialog, 1);
  SetDialogCancelItem(dialog, 1);
  DialogItemIndex hit = 0;
  do {
    ModalDialog(nullptr, &hit);
  } while (hit != 1 && hit != 2);
  DisposeDialog(dialog);
  return hit;
}
