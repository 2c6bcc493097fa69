// The host's side of an XTension's start and life: the record its entry point gets, the
// hook that reserves callback codes, the set-up record, the host's function groups by id
// and the version report, other XTensions' base callback codes, the preferences file,
// palette groups and the tab-control group; and the host driving its XTensions: modules
// loaded from a folder, their entry points called, then, once all are loaded, the hooks,
// set-up and the start-up callbacks, idle and switch-out, and deactivation at the end.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPDialogs.h"
#include "xpress/XPEvents.h"
#include "xpress/XPPictures.h"
#include "xpress/XPXTensions.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

// ---- The entry point ----

// What the host hands XTActivateCallback.
struct xtentryrec {
  const UInt32* versions;  // [0] the host version, [1] not used
  const SInt16* xtinfo;    // [0] the XTension's resource file number, [1] its index in the host
  // True when the host can run an XTension built for that XDK (kind 5, version word).
  Boolean (*compatible)(OSType xtid, SInt32 minversion, SInt32 kind, UInt32 xdkversion, SInt32 flags);
  OSErr (*registersetup)(xtcallbackproc proc, SInt32 value, SInt32 priority);  // called once all are loaded
  OSErr (*registerhook)(xtcallbackproc proc, SInt32 value, SInt32 priority);   // called before set-up
  OSErr (*setpriority)(SInt32 priority);
};
typedef SInt32 (*xtactivateproc)(xtentryrec* entry);
constexpr char kXPEntryPointName[] = "XTActivateCallback";
constexpr UInt32 kXPHostVersion = 0x08000000;
constexpr UInt32 kXPXDKVersion = 0x40C70014;  // the XDK the host accepts, and what XTensions name

// The hook record: reserves consecutive callback codes; the first.
struct xthookrec {
  SInt32 (*reservecodes)(SInt32 count);
};

// The set-up record that set-up callbacks get; filled by xtinitsetuprec.
struct xtsetuprec {
  SInt32 xdkkind;     // 5
  SInt32 xdkrelease;  // 295
  UInt32 xdkversion;  // 0x40C70000
  SInt16 xtindex;     // the XTension's index, from its entry record
};
// paramErr unless the XTension names the host's XDK (5, 295, 0x40C70000).
OSErr xtinitsetuprec(xtsetuprec* rec, SInt32 kind, SInt32 release, UInt32 version);

// The host's own function groups by id: noErr, or fnfErr for one the host lacks.
typedef SInt32 XPHostGroupID;
OSErr xtgethostgroup(XPHostGroupID group);
// The XTension's version, reported through the XTension group; paramErr when refused.
OSErr xtreportxtversion(SInt16 xtindex, SInt32 version);
// The first callback code of another XTension; fnfErr when it is not loaded.
OSErr xtgetxtbasecbcode(XPXTensionID xtension, SInt32* code);
constexpr XPXTensionID kXPLayersXTensionID = 0x00594C51;   // present from the start
constexpr XPXTensionID kXPPDFXTensionID = OzFourCC("XPDF");  // absent unless registered

// ---- Callback codes the host sends ----
enum : SInt32 {
  kXPCBDeactivate = 4,
  kXPCBSetLanguage = 5,
  kXPCBAddMenuItems = 6,
  kXPCBUpdateMenuItems = 7,
  kXPCBIdle = 10,
  kXPCBSwitchOut = 11,
  kXPCBOpenPalettes = 20,
  kXPCBHiddenFirst = 132,  // hidden-text events, 132 to 142
  kXPCBHiddenDraw = 134,
  kXPCBHiddenLast = 142,
  kXPCBHandleCommand = 618,
  kXPCBAddPaletteToGroup = 724,
  kXPCBRemovePaletteFromGroup = 725,
  kXPCBKeyClick = 956,
};
constexpr SInt32 kXPCallbackValue = 7;  // the value XTensions register their callbacks with

// Hidden-text events (132 to 142).
struct xthiddenrec {
  SInt32 code;     // the event
  OSType type;     // the hidden text's owner type
  void* textref;   // drawing: the text
  SInt16 line;     // drawing: the line index
  Fixed* hpos;     // drawing: the horizontal position
  void* context;   // drawing: the drawing context
  SInt16 answer;   // 0: the XTension handles this hidden text, 1: not its own
};
// A language change: the offset of the new language's string lists.
struct xtlanguagerec {
  SInt16 offset;
};
// A key click.
struct xtkeyclickrec {
  const xteventref* event;
  UInt8 usedup;  // set to 1 by the XTension that took the key
};

// ---- The preferences file ----
// Opens the XTension's own preferences file (a resource file named `name` in the user's
// Preferences folder, made when missing): kind 2, mode 3 are the only ones the host knows
// (paramErr otherwise); the host's error when the file cannot be opened or made.
OSErr xtPrefsOpen(SInt32 kind, SInt32 mode, ConstStr255Param name, SInt16* resfnum);

// ---- Palette groups ----
struct xtpaletteuid {
  UInt32 words[2];
};
OSErr xtregisterpaletteuid(OSType owner, ConstStr255Param groupname, SInt32 a, SInt32 b, SInt32 c,
                           xtpaletteuid* uid);
// 724 and 725: the palette and the group value.
struct xtpalettegrouprec {
  xtpaletteuid uid;
  SInt32 value;
};
// Adds the palette of a window action to its group; the host stores the open palette in
// *where when it opens it.
OSErr xtaddpalettetogroup(SInt32 wacode, XPDialogRef* where, const xtpaletteuid* uid, SInt32 value);
OSErr xtremovepalettefromgroup(const xtpaletteuid* uid);

// ---- The tab-control group ----
// The record of the callbacks that add tabs to a file dialog.
struct xtaddtabrec {
  SInt32 filedialog;  // which file dialog
};
OSErr xtaddtabtodialog(SInt32 filedialog, SInt32 wacode);

// ---- The host driving its XTensions ----
// Loads an XTension module (RTLD_LOCAL) and calls its entry point with a resource file
// number for the resource file beside it (<module>.rsrc, -1 without one); the entry's
// result, or the loader's error (fnfErr, or -1 when the module has no entry point).
OSErr OzXPLoadXTension(const std::string& path, std::string* error);
// Calls an entry point as the loader does, for an XTension linked into the program
// (tests); its result.
SInt32 OzXPActivate(xtactivateproc entry, SInt16 resfnum);
// Every module of a folder (names ending with ".xnt"), in name order; the count loaded.
SInt32 OzXPLoadXTensionFolder(const std::string& folder, std::string* error);
// Once all are loaded: the hooks, then the set-up callbacks (a failing one leaves that
// XTension inactive: its callbacks are dropped), then 5 (language 0) and 6. The number of
// XTensions whose set-up succeeded; the results of those that failed go to *failed when given.
SInt32 OzXPStartXTensions(std::vector<SInt32>* failed = nullptr);
// Deactivation (4), then the modules are closed.
void OzXPStopXTensions();
// Calls an XTension-less callback code as the host sends it (10 idle, 11 switch-out, …).
SInt32 OzXPSendCallback(SInt32 code, void* record);

// ---- Substitute controls ----
void OzXPSetCompatible(Boolean compatible);          // the answer of the compatibility check
void OzXPSetHostGroupMissing(XPHostGroupID group, Boolean missing);
void OzXPSetVersionReportRefused(Boolean refused);
SInt32 OzXPReportedVersion();                        // the last version reported, 0 none
SInt32 OzXPXTensionPriority();                       // the last priority set through an entry
struct OzXPEntryRegistration {
  xtcallbackproc proc;
  SInt32 value, priority;
};
const std::vector<OzXPEntryRegistration>& OzXPSetupCallbacks();
const std::vector<OzXPEntryRegistration>& OzXPHookCallbacks();
// The palettes in groups: uid words and value, and the window action added.
struct OzXPPaletteInGroup {
  xtpaletteuid uid;
  SInt32 wacode, value;
  XPDialogRef* where;
};
const std::vector<OzXPPaletteInGroup>& OzXPPalettesInGroups();
std::string OzXPPaletteGroupName(const xtpaletteuid* uid);  // empty for one never registered
std::vector<std::pair<SInt32, SInt32>> OzXPTabsAdded();    // (file dialog, window action)
void OzXPResetEntry();  // every control and record above back to the start

OZ_XP_API_END
