// Dialog Manager: classic dialogs built from 'DITL' item lists, with text, edit-text,
// button, check-box, radio and pop-up items, controls, keyboard focus and the modal loop.
// ModalDialog never waits: it plays the scripted answer queued for the dialog
// (mac/OzScriptedAnswers.h), one person's action at a time, through the dialog's filter.
//
// A 'DITL' resource is the classic item list:
//   offset size
//   0      2    number of items - 1
//   then per item:
//   +0     4    reserved (0)
//   +4     8    display rectangle: top, left, bottom, right (SInt16 each)
//   +12    1    item type (kItemDisableBit set: the item does not answer clicks)
//   +13    1    data length n
//   +14    n    data: the text of text items and buttons; for a control item (7) the
//               id of the 'STR#' whose strings are its pop-up entries (2 bytes)
//   then one pad byte when n is odd
// A list that ends before its items do is refused (GetNewDialog gives null).
#pragma once
#include "mac/Events.h"
#include "mac/MacTypes.h"
#include "mac/MacExport.h"
#include "mac/QuickDraw.h"

OZ_MAC_API_BEGIN

typedef struct OzDialog* DialogRef;
typedef DialogRef DialogPtr;
typedef SInt16 DialogItemIndex;
typedef SInt16 DialogItemType;
typedef struct OzControl* ControlRef;
typedef struct OzMenu* MenuRef;

enum : DialogItemType {
  kUserDialogItem = 0,
  kButtonDialogItem = 4,
  kCheckBoxDialogItem = 5,
  kRadioButtonDialogItem = 6,
  kResourceControlDialogItem = 7,  // a pop-up menu control here
  kStaticTextDialogItem = 8,
  kEditTextDialogItem = 16,
  kItemDisableBit = 128,
};

// Modifier bits and character codes of key events.
enum : UInt16 { cmdKey = 0x0100, shiftKey = 0x0200, optionKey = 0x0800, controlKey = 0x1000 };
enum : UInt32 { charCodeMask = 0xFF };
enum : UInt8 {
  kEnterCharCode = 3,
  kBackspaceCharCode = 8,
  kTabCharCode = 9,
  kReturnCharCode = 13,
  kEscapeCharCode = 27,
  kLeftArrowCharCode = 28,
  kRightArrowCharCode = 29,
  kUpArrowCharCode = 30,
  kDownArrowCharCode = 31,
  kDeleteCharCode = 127,
};

// The text-edit record of the focused edit-text item.
struct TERec {
  SInt16 selStart = 0;
  SInt16 selEnd = 0;
  SInt16 teLength = 0;
};
typedef TERec** TEHandle;

typedef Boolean (*ModalFilterProcPtr)(DialogRef dialog, EventRecord* event, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

enum DITLMethod : SInt16 { overlayDITL = 0, appendDITLRight = 1, appendDITLBottom = 2 };

// Dialogs. GetNewDialog reads the 'DITL' of dialogID (and the title of the 'STR ' of the
// same id when there is one); null when there is no such list or it is damaged.
DialogRef GetNewDialog(SInt16 dialogID, void* storage, WindowRef behind);
// A dialog of an item list in memory (a Handle of 'DITL' bytes); null when damaged.
DialogRef OzNewDialogFromDITL(SInt16 dialogID, Handle ditl);
void DisposeDialog(DialogRef dialog);
WindowRef GetDialogWindow(DialogRef dialog);
DialogRef GetDialogFromWindow(WindowRef window);
SInt16 CountDITL(DialogRef dialog);
void SetWTitle(WindowRef window, ConstStr255Param title);
void GetWTitle(WindowRef window, Str255 title);
// Appends the items of a 'DITL' handle (the handle stays the caller's).
void AppendDITL(DialogRef dialog, Handle ditl, DITLMethod method);
void SetDialogDefaultItem(DialogRef dialog, DialogItemIndex item);
void SetDialogCancelItem(DialogRef dialog, DialogItemIndex item);

// Items. A text item's handle holds its text bytes; a control item's handle is its
// ControlRef.
void GetDialogItem(DialogRef dialog, DialogItemIndex item, DialogItemType* type, Handle* handle, Rect* box);
void SetDialogItemText(Handle item, ConstStr255Param text);
void GetDialogItemText(Handle item, Str255 text);
void HideDialogItem(DialogRef dialog, DialogItemIndex item);
// The item under a point, 0-based; -1 for none.
DialogItemIndex FindDialogItem(DialogRef dialog, Point where);
OSErr GetDialogItemAsControl(DialogRef dialog, SInt16 item, ControlRef* control);
void SelectDialogItemText(DialogRef dialog, SInt16 item, SInt16 strtSel, SInt16 endSel);
DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog);  // 0 when none
TEHandle GetDialogTextEditHandle(DialogRef dialog);
OSErr SetKeyboardFocus(WindowRef window, ControlRef control, SInt16 part);

// Controls (buttons, check boxes, radios, pop-ups, edit texts).
SInt16 GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, SInt16 value);
OSErr ActivateControl(ControlRef control);
OSErr DeactivateControl(ControlRef control);
Boolean IsControlActive(ControlRef control);
MenuRef GetControlPopupMenuHandle(ControlRef control);

// Menus of pop-up controls.
void GetMenuItemText(MenuRef menu, UInt16 item, Str255 text);
void DisableMenuItem(MenuRef menu, UInt16 item);
Boolean IsMenuItemEnabled(MenuRef menu, UInt16 item);

// The modal loop: one item hit per call (see the top of the file).
void ModalDialog(ModalFilterUPP filter, DialogItemIndex* itemHit);

// Substitute controls.
Boolean OzIsDialogItemVisible(DialogRef dialog, DialogItemIndex item);
SInt32 OzLiveDialogCount();
DialogRef OzFrontDialog();  // the one ModalDialog runs on; null
// The answer the next ModalDialog of this dialog plays (instead of a queued one).
// Plays one action of a person on the dialog as ModalDialog would; true with *itemHit
// when it hit an item. Navigation dialogs play their custom areas through it.
Boolean OzPlayDialogStep(DialogRef dialog, const struct OzAnswerStep& step, ModalFilterUPP filter,
                         DialogItemIndex* itemHit);

OZ_MAC_API_END
