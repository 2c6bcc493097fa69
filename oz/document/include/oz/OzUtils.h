// Small adapters between the layers and the host application: processing a command,
// byte strings through host streams, the clipboard as a stream, dialog parents, pending events, the text tool,
// broadcasts to every document, progress bars and the product's names.
#pragma once
#include <cstdint>

#include "indesign/IPMUnknown.h"
#include "indesign/IApplication.h"
#include "indesign/IDTypes.h"
#include "indesign/PMString.h"

class ICommand;
class IPMStream;
class OzStreamAgent;

// Processes the command and, when it fails, clears the global error code so that the next
// command runs and no alert is left pending: kSuccess or the command's error (kFailure for
// no command). Takes no reference; a command just made is handed over as
// OzProcessCommand(InterfacePtr<ICommand>(made)).
ErrorCode OzProcessCommand(ICommand* cmd);
// How many commands OzProcessCommand has processed: what keeps values read from the
// document (a read scope) reads again once it moved.
uint64_t OzProcessedCommandCount();

// A name as the document keeps it: not to be translated (a style's, a swatch's).
PMString OzLiteral(const char* s);
// The units up to their terminator (null: none).
PMString OzPMString(const UniChar* terminated);

// A length-prefixed byte string through a host stream, either way: the length byte, then
// that many bytes (p holds 256 bytes when reading). The length.
int32_t XferSysString(IPMStream* stream, unsigned char* p);

class OzUtils {
 public:
  // A new agent over the clipboard's text (the caller deletes it); null when the clipboard
  // is empty or holds no text.
  static OzStreamAgent* CreateClipboardStreamAgent(const unsigned char* name);
  // True when a user event is pending; update events are handled on the way and removed.
  static bool EventWaiting();
  static void GetAppWindowBBox(SysRect* r);

  // While one lives, dialogs open with the front modal dialog's window as their parent.
  // Guards nest; each restores what it found.
  class AcquireDialogFocus {
   public:
    AcquireDialogFocus();
    ~AcquireDialogFocus();
    AcquireDialogFocus(const AcquireDialogFocus&) = delete;
    AcquireDialogFocus& operator=(const AcquireDialogFocus&) = delete;
    static void SetTopmostParentWindow(SysWindow window) { fTopmostParentWindow = window; }
    static SysWindow fTopmostParentWindow;  // null when none

   private:
    SysWindow mWindow;
    SysWindow mPrevious;
    K2ModalDialogState* mState;
  };
};

class K2Utils {
 public:
  // Makes the text tool active unless a text tool already is; true when it changed it.
  static bool SelectTextTool();
  // A change (class, interface, data) to the workspace subject of every open document,
  // the last in the document list first.
  static void NotifyAllDocWorkspaceObservers(ClassID classID, PMIID iid, void* data);
};

// Turns the host's progress bars off for its lifetime.
class ProgressBarSuppressor {
 public:
  ProgressBarSuppressor();
  ~ProgressBarSuppressor();
  ProgressBarSuppressor(const ProgressBarSuppressor&) = delete;
  ProgressBarSuppressor& operator=(const ProgressBarSuppressor&) = delete;

 private:
  InterfacePtr<IProgressBarManager> mManager;
  bool mWasSuppressed;
};

// The deliverable's names: for file names and as shown to the user.
class OzProduct {
 public:
  // Copies both length-prefixed names, each cut to 63 characters.
  static void Init(const unsigned char* baseName, const unsigned char* uiName);
  static unsigned char mBaseName[64];
  static unsigned char mUIName[64];
};
