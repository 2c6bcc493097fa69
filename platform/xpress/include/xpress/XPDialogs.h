// The host's dialogs as the XTension drives them: window-action procedures registered by
// callback code (xtregistercallback), modal runs, palettes, and the items of a dialog.
//
// A dialog is made by its window action: the host asks the procedure which dialog it is
// (its layout resource), then sends the opening message with the caller's parameter, the
// reset message (make the controls) and the initialise message (fill them). Every message
// carries the caller's parameter. In a modal run the host then plays the scripted answer
// queued for that dialog (below): texts typed into items, item hits (the procedure may close
// the dialog on a hit; a disabled item takes no hit), and a closing answer; the answer 2 is
// OK and first sends the accept message. A modal dialog never waits: without a queued
// answer, or when the answer ends with the dialog still open, the run fails with
// kXPDialogUnanswered and an error naming the dialog (OzTakeDialogErrors).
//
// Items are numbered from 1 and hold a text, list rows, an enabled and a visible state, a
// text style and a count of resets. Every dialog shown is kept, as it was when it closed,
// for tests and host scripts to read.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPStrings.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 XPDialogRef;  // positive, never reused; 0 for none
constexpr XPDialogRef kXPNoDialog = 0;

// A control: one item of one dialog.
struct XPControlRef {
  XPDialogRef dialog;
  SInt16 item;
};

// Window-action messages.
enum : UInt32 {
  kXPWAInitialise = 0,             // fill the controls
  kXPWAItemHit = 2,                // `item` was clicked
  kXPWAAccept = 0x08000001,        // OK: store the controls
  kXPWAWhichDialog = 0x80000000,   // answer the layout resource in `dialogid`
  kXPWAOpening = 0x80000001,       // before the controls exist
  kXPWAReset = 0x80000002,         // make (or reset) the controls
};

struct xtwaprocrec {
  UInt32 message;      // kXPWA...
  XPDialogRef dialog;  // none while asked which dialog
  SInt16 item;         // item hits
  SInt16 dialogid;     // which dialog: the procedure's answer
  void* parameter;     // the caller's, on every message
};

constexpr OSErr kXPDialogUnanswered = -30950;  // a modal dialog nobody answered

// Reserves `count` consecutive callback codes for an XTension; the first.
SInt32 xtreservecallbackcodes(SInt32 count);

// Runs the dialog of a window action modally; *answer is the answer that closed it.
// paramErr when no procedure answers which dialog it is.
OSErr xtdomodal(SInt32 wacode, void* parameter, SInt16* answer);
// Opens the dialog of a window action without waiting (palettes).
OSErr xtopendialog(SInt32 wacode, void* parameter, XPDialogRef* dialog);
// Closes a dialog with an answer (a procedure closing itself on an item hit).
OSErr xtclosedialog(XPDialogRef dialog, SInt16 answer);
XPDialogRef xtgetfrontdialog();  // the front dialog, kXPNoDialog for none
Boolean xtismodalopen();         // a modal dialog is running
SInt16 xtgetdialogid(XPDialogRef dialog);  // its layout resource; 0 for none

XPControlRef xtgetcontrol(XPDialogRef dialog, SInt16 item);
// Texts travel as host strings; the getters make a new one the caller destroys.
OSErr xtsetdialogtitle(XPDialogRef dialog, QXStringRef title);
OSErr xtsetcontroltext(XPControlRef control, QXStringRef text);
// The text shortened in its middle ("…") to the item's width, as the host shows paths.
OSErr xtsetcontroltextshortened(XPControlRef control, QXStringRef text);
OSErr xtgetcontroltext(XPControlRef control, QXStringRef* text);
OSErr xtselectcontroltext(XPControlRef control, SInt32 start, SInt32 end);
OSErr xtsetcontrolenabled(XPControlRef control, Boolean enabled);
OSErr xtsetcontrolvisible(XPControlRef control, Boolean visible);
OSErr xtsetcontrolstyle(XPControlRef control, SInt16 style);
OSErr xtresetcontrol(XPControlRef control);
OSErr xtsetlistrows(XPControlRef control, const QXStringRef* rows, SInt32 count);
// paramErr for a row that does not exist.
OSErr xtgetlistrow(XPControlRef control, SInt32 row, QXStringRef* text);

// ---- Substitute controls ----
// A modal run takes its answer from the process's one queue of scripted answers
// (mac/OzScriptedAnswers.h): kind kHostDialog with the dialog's layout resource (0: the
// next dialog). Its steps: kText types over an item, kHit clicks one, kOK closes with
// kXPAnswerOK after the accept message, kCancel closes with kXPAnswerCancel, kCall runs the
// call while the dialog is up; others are refused as errors of the answer.
enum : SInt16 { kXPAnswerCancel = 1, kXPAnswerOK = 2 };

struct OzXPItemState {
  SInt16 item = 0;
  std::u16string text;
  std::vector<std::u16string> rows;
  Boolean enabled = true;
  Boolean visible = true;
  SInt16 style = 0;
  SInt32 resets = 0;
  SInt32 selstart = 0, selend = 0;
};
struct OzXPDialogState {
  XPDialogRef dialog = kXPNoDialog;
  SInt16 dialogid = 0;
  Boolean modal = false;
  Boolean open = true;
  SInt16 answer = 0;
  std::u16string title;
  std::vector<OzXPItemState> items;  // in item order, only the items touched
  const OzXPItemState* Item(SInt16 item) const;  // null when never touched
};
// Every dialog shown, in the order they opened, as they are now (open) or closed.
const std::vector<OzXPDialogState>& OzXPShownDialogs();
// The width of an item in characters, for shortened texts (0, the default: no limit).
void OzXPSetItemWidth(SInt16 dialogid, SInt16 item, SInt32 characters);
void OzXPResetDialogs();  // forgets dialogs and widths

OZ_XP_API_END
