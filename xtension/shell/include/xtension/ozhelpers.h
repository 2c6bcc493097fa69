// The rest of the utility layer: Apple-event parameters and replies, the placeholder
// picture for a missing picture file with the picture-file callbacks that hand it to the
// host from memory, the text of keyboard shortcuts.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPEvents.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"

extern OSType ozlib_xtid;      // 'AIPL': the XTension, creator of the pictures it hands over
extern UInt8 ozlib_xioenabled;  // 1 only while the XTension imports a picture from memory
extern Str255 tmpstr;           // shortcut texts

// ---- Apple events ----
SInt16 ozlib_isaeerror(OSErr error);  // 1 for the Apple Event Manager's -1799..-1700

// ---- Missing pictures ----
constexpr ResType kOzPlaceholderType = OzFourCC("gif ");
constexpr ResID kOzPlaceholderID = 25549;

// The XTension's in-memory picture source, as the picture-file callbacks serve it.
struct ozlib_xiosource {
  OSType mark;      // ozlib_xtid: the record is ours
  Handle data;      // the picture bytes
  SInt32 size;      // bytes in data
  SInt32 position;  // the read position, 0..size
  Str255 name;      // the missing file's name
};

// Places the placeholder picture ('gif ' 25549) in a picture box for a missing file: never
// enlarged (scale 0.03 to 1.0), its type `fileType` ('PICT' for 0). The resource error when
// the placeholder is missing, else the import's result.
OSErr ozlib_setmissingpict(boxid box, ConstStr255Param missingName, OSType fileType);

// Registers the picture-file callbacks (value 7, priority 200); 1.
SInt16 ozlib_initmissingpicthandler();
SInt32 cb_xiogetfinfo(void* record);
SInt32 cb_xioopen(void* record);
SInt32 cb_xiosetfpos(void* record);
SInt32 cb_xioread(void* record);
SInt32 cb_xioclose(void* record);
SInt32 cb_xiogeteof(void* record);
SInt32 cb_xiogetfpos(void* record);
SInt32 cb_xiohandleboxdata(void* record);
SInt32 cb_xiodisposeextdata(void* record);
SInt32 cb_xiosetupnextfile(void* record);
SInt32 cb_xiocopyfiledef(void* record);
SInt32 cb_xiocomparefiledef(void* record);
constexpr SInt32 kOzBoxDataClaimed = 0x5100040B;

// ---- Shortcuts ----
// The text of a key-down event's shortcut in tmpstr: the held modifiers' names (command,
// option, shift, control, caps lock), then the key's name; item 7 of the modifier list for
// anything but a key-down event of a key code below 128.
void ozlib_keyeventtostring(const xteventref* event, SInt16 keyNameList, SInt16 modifierNameList);
