// Dialog helpers of the utility layer: thin wrappers that set and read dialog items from
// length-prefixed Mac Roman strings, a file's path in a text item, and the about box.
//
// Dialogs are window-action procedures registered by callback code; the XTension's codes
// start at tbx_basecbcode (15 of them, reserved from the host at start-up).
#pragma once
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPDialogs.h"

extern SInt32 tbx_basecbcode;

// The text of a static text item, an edit field (with `select`, its text selected) or the
// front dialog's title; null sets an empty text.
void xd_txt_settext(XPControlRef item, ConstStr255Param text);
void xd_edt_set(XPControlRef item, ConstStr255Param text, Boolean select);
void xd_setdlgtitle(ConstStr255Param title);
// An edit field or a list row into a length-prefixed string of 256 bytes (or `capacity`
// bytes with the length byte); empty when the item or row has none. 0, or the host's error.
OSErr xd_edt_get(XPControlRef item, StringPtr text);
OSErr xd_lst_getrowstring(XPControlRef item, SInt32 row, StringPtr text);
OSErr xd_lst_getrowtext(XPControlRef item, SInt32 row, SInt32 capacity, StringPtr text);

// The file's full path in a text item, shortened by the host to the item's width; when
// the path cannot be had, "..." and ':' before the file's name.
void ozlib_setfieldfromfss(XPControlRef item, const FSSpec* spec);

// The about box. Its window action is asked which dialog it is and answers the caller's.
struct ozlib_aboutparams {
  SInt16 dialogid;  // the layout resource
  Str255 product;   // the dialog's title
};
constexpr SInt16 kOzAboutDialog = 29550;
SInt32 ozlib_aboutwap(void* record);  // the window-action procedure; 0
// Opens the about box (window action tbx_basecbcode + 0, dialog 29550, titled with item 1
// of list 29560); the run's error.
OSErr tbx_doabout();
