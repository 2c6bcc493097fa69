// The rest of the utility layer: Apple-event parameters and replies, the placeholder
// picture for a missing picture file with the picture-file callbacks that hand it to the
// host from memory, the text of keyboard shortcuts.
#pragma once
#include "mac/AppleEvents.h"
#include "mac/CFURL.h"
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPEvents.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"

extern OSType ozlib_xtid;      // 'AIPL': the XTension, creator of the pictures it hands over
extern UInt8 ozlib_xioenabled;  // 1 only while the XTension imports a picture from memory
extern Str255 tmpstr;           // shortcut texts

// ---- Apple events ----
// Every reader returns the Apple Event Manager's error (errAEDescNotFound, -1701, for a
// parameter the event lacks); values are coerced to the type asked for.
struct ozlib_aerec {
  SInt32 status;
  AppleEvent event;
  AppleEvent reply;
};
OSErr ozlib_aegetverb(const AppleEvent* event, OSType* verb);  // the event-id attribute
// Text into a length-prefixed string, cut to the capacity (bytes with the length byte).
OSErr ozlib_aegetstring(const AppleEvent* event, AEKeyword keyword, StringPtr text, SInt32 capacity);
// Unicode text in a new handle sized to it; memFullErr when it cannot be made.
OSErr ozlib_aegetxstringhandle(const AppleEvent* event, AEKeyword keyword, Handle* handle);
// A file URL: from 'furl' (UTF-8), or from text of any text type taken as a colon path;
// errAECoercionFail when no URL results. The caller releases it.
OSErr ozlib_aegetfileurl(const AppleEvent* event, AEKeyword keyword, CFURLRef* url);
// A file spec from an alias, a spec, a file reference or a file URL (as above); fnfErr with
// a spec that can create it when only the last name is missing.
OSErr ozlib_aegetfsspec(const AppleEvent* event, AEKeyword keyword, FSSpec* spec);
OSErr ozlib_aegetlong(const AppleEvent* event, AEKeyword keyword, SInt32* value);
OSErr ozlib_aegetshort(const AppleEvent* event, AEKeyword keyword, SInt16* value);
OSErr ozlib_aegetbool(const AppleEvent* event, AEKeyword keyword, Boolean* value);
OSErr ozlib_aegetenum(const AppleEvent* event, AEKeyword keyword, OSType* value);
OSErr ozlib_aeputlong(AppleEvent* reply, AEKeyword keyword, SInt32 value);
OSErr ozlib_aeputxstringhandle(AppleEvent* reply, AEKeyword keyword, Handle handle);
// 'errn' (the error, -10000 for 0) and, with a non-empty text, 'errs' as 'TEXT'.
OSErr ozlib_aeputerror(AppleEvent* reply, OSErr error, ConstStr255Param text);
OSErr ozlib_aeputerrorhandle(AppleEvent* reply, OSErr error, Handle text);  // 'errs' as 'utxt'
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
