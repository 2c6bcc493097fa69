// Navigation Services: the open-file and save-file dialogs. NavDialogRun never waits: it
// plays the scripted answer queued for the dialog (mac/OzScriptedAnswers.h; the dialog's id
// is its creation options' preferenceKey) as a person's actions, calling the client back
// as the real dialog does:
//   customise (kNavCBCustomize, while the custom rectangle is empty), start (kNavCBStart),
//   then per step: a click in the custom area (kNavCBEvent, a mouse-down on the item),
//   a file chosen (the object filter must show it; then kNavCBOpenSelection for the open
//   dialog, which the client may refuse with kNavCtlSetActionState), cancel; the user's
//   action (kNavCBUserAction) and the end (kNavCBTerminate).
// Answer steps: kChoose with a path (POSIX when it starts with "/", else HFS; value 1
// confirms replacing an existing file), kOK (the save dialog: its default name in its
// location), kCancel, kCall, and kHit/kValue/kPopup/kText/kKeys/kSelect on the custom area's
// items by their number in its 'DITL' (1 = the first).
#pragma once
#include <string>

#include "mac/AEDataModel.h"
#include "mac/CFString.h"
#include "mac/Dialogs.h"
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef struct OzNavDialog* NavDialogRef;
typedef NavDialogRef NavContext;
typedef UInt32 NavDialogOptionFlags;
enum : NavDialogOptionFlags {
  kNavNoTypePopup = 0x00000001,
  kNavDontAutoTranslate = 0x00000002,
  kNavDontAddTranslateItems = 0x00000004,
  kNavAllFilesInPopup = 0x00000010,
  kNavAllowStationery = 0x00000020,
  kNavAllowPreviews = 0x00000040,
  kNavAllowMultipleFiles = 0x00000080,
  kNavAllowInvisibleFiles = 0x00000100,
  kNavDontResolveAliases = 0x00000200,
  kNavSelectDefaultLocation = 0x00000400,
  kNavSelectAllReadableItem = 0x00000800,
  kNavSupportPackages = 0x00001000,
  kNavDefaultNavDlogOptions = 0x000000E4,
};

typedef UInt32 WindowModality;
enum : WindowModality { kWindowModalityNone = 0, kWindowModalityAppModal = 2, kWindowModalityWindowModal = 3 };

struct NavDialogCreationOptions {
  UInt16 version = 0;
  NavDialogOptionFlags optionFlags = kNavDefaultNavDlogOptions;
  Point location;
  CFStringRef clientName = nullptr;
  CFStringRef windowTitle = nullptr;
  CFStringRef actionButtonLabel = nullptr;
  CFStringRef cancelButtonLabel = nullptr;
  CFStringRef saveFileName = nullptr;
  CFStringRef message = nullptr;
  UInt32 preferenceKey = 0;
  WindowModality modality = kWindowModalityAppModal;
  WindowRef parentWindow = nullptr;
};
OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* options);

typedef SInt32 NavEventCallbackMessage;
enum : NavEventCallbackMessage {
  kNavCBEvent = 0,
  kNavCBCustomize = 1,
  kNavCBStart = 2,
  kNavCBTerminate = 3,
  kNavCBAccept = 9,
  kNavCBCancel = 10,
  kNavCBUserAction = 12,
  kNavCBOpenSelection = SInt32(0x80000000),
};

typedef UInt32 NavUserAction;
enum : NavUserAction {
  kNavUserActionNone = 0,
  kNavUserActionCancel = 1,
  kNavUserActionOpen = 2,
  kNavUserActionSaveAs = 3,
  kNavUserActionChoose = 4,
};

struct NavEventData {
  union {
    EventRecord* event;
    void* param;  // kNavCBOpenSelection: the AEDescList of the selection
  } eventDataParms{nullptr};
  SInt16 itemHit = 0;
};

struct NavCBRec {
  UInt16 version = 0;
  NavContext context = nullptr;
  WindowRef window = nullptr;
  Rect customRect;
  Rect previewRect;
  NavEventData eventData;
  NavUserAction userAction = kNavUserActionNone;
};
typedef NavCBRec* NavCBRecPtr;

typedef void (*NavEventProcPtr)(NavEventCallbackMessage selector, NavCBRecPtr params, void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
inline NavEventUPP NewNavEventUPP(NavEventProcPtr p) { return p; }
inline void DisposeNavEventUPP(NavEventUPP) {}

typedef UInt16 NavFilterModes;
enum : NavFilterModes { kNavFilteringBrowserList = 0 };
struct NavFileOrFolderInfo {
  UInt16 version = 0;
  Boolean isFolder = false;
  Boolean visible = true;
  struct {
    struct {
      FInfo finderInfo;
    } fileInfo;
  } fileAndFolder{};
};
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr p) { return p; }
typedef void* NavPreviewUPP;
typedef Handle NavTypeListHandle;

struct NavReplyRecord {
  UInt16 version = 0;
  Boolean validRecord = false;
  Boolean replacing = false;
  Boolean isStationery = false;
  Boolean translationNeeded = false;
  AEDescList selection{};  // typeFSRef: the file (open) or the folder to save in (save)
  ScriptCode keyScript = 0;
  CFStringRef saveFileName = nullptr;  // save: the typed name (owned by the reply)
};

OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle typeList,
                                NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                                void* clientData, NavDialogRef* dialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* clientData, NavDialogRef* dialog);
OSStatus NavDialogRun(NavDialogRef dialog);
// -128 (userCanceledErr) when the dialog ended without a choice.
OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* reply);
OSStatus NavDisposeReply(NavReplyRecord* reply);
void NavDialogDispose(NavDialogRef dialog);
WindowRef NavDialogGetWindow(NavDialogRef dialog);  // the dialog's window (its custom area's dialog)

typedef SInt32 NavCustomControlMessage;
enum : NavCustomControlMessage {
  kNavCtlSetLocation = 8,        // parms: AEDesc* of typeFSRef
  kNavCtlCancel = 15,
  kNavCtlAddControlList = 19,    // parms: a 'DITL' Handle
  kNavCtlGetFirstControlID = 20, // parms: UInt16*, the 0-based index of the first custom item
  kNavCtlSetActionState = 28,    // parms: NavActionState*
  kNavCtlTerminate = 30,
};
typedef UInt32 NavActionState;
enum : NavActionState { kNavNormalState = 0, kNavDontOpenState = 1, kNavDontSaveState = 2, kNavDontChooseState = 4 };
OSStatus NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms);

// Substitute controls: what the last dialog that ran looked like.
struct OzNavDialogRecord {
  bool save = false;
  std::string title;       // UTF-8
  std::string clientName;  // UTF-8
  std::string saveFileName;
  NavDialogOptionFlags flags = 0;
  OSType fileType = 0, fileCreator = 0;
  std::string location;    // POSIX path of the initial location, empty when none
  Rect customRect;
  SInt16 customItems = 0;  // items of the custom area
  WindowRef parentWindow = nullptr;
};
OzNavDialogRecord OzLastNavDialog();
SInt32 OzLiveNavDialogCount();

OZ_MAC_API_END
