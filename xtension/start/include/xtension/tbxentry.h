// The XTension's entry point, its set-up with every registration, the hook that reserves
// its callback codes, and the small callbacks that route host events elsewhere.
//
// The host calls XTActivateCallback once per launch; set-up (cb_setup) follows when every
// XTension is loaded. From then until deactivation (code 4) the callbacks registered
// here arrive in any order on the host's main thread.
//
// Procedures whose work belongs to the menus, idle processing, Apple events, data-source
// commands, link markers, the Tagger palette, the preferences dialogs and the prompts are
// registered here but not built yet: they answer "not handled" (0), or nothing at all.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPEntry.h"
#include "xpress/XPUndo.h"

extern "C" __attribute__((visibility("default"))) SInt32 XTActivateCallback(xtentryrec* entry);

constexpr SInt32 kTbxNotLoaded = 0x51000401;  // the XTension stays inactive
constexpr SInt32 kTbxCallbackCodes = 15;

extern Str15 ozlib_prodname;      // "Tabulux™ Plus", length-prefixed (13 bytes)
extern UInt8 ozlib_prodcode;      // 'C'
extern UInt32 ozlib_hostversion;
extern SInt16 myxtindex;
extern SInt32 ozlib_xtversion;    // 14
extern xtsetuprec* xtsetupptr;
extern Handle tbx_layersgroup;    // the Layers XTension's operations
extern SInt32 tbx_layersbasecbcode;
extern Handle tbx_pdfgroup;       // the PDF XTension's operations, or null
extern SInt32 tbx_pdfbasecbcode;
extern XPUndoType tbx_updateundotype, tbx_tagchangeundotype, tbx_cleartagsundotype;

SInt32 cb_addxthooks(void* record);  // xthookrec
SInt32 cb_setup(void* record);       // xtsetuprec: 0, or kTbxNotLoaded

// Host callbacks.
SInt32 cb_deactivate(void* record);
SInt32 cb_setlanguage(void* record);  // xtlanguagerec
SInt32 cb_addmenuitems(void* record);
SInt32 cb_updatemenuitems(void* record);
SInt32 cb_idle(void* record);
SInt32 cb_switchout(void* record);
SInt32 cb_openpalettes(void* record);
SInt32 cb_hidden(void* record);       // xthiddenrec
SInt32 cb_handlecommand(void* record);
SInt32 cb_addpalettetogroup(void* record);       // xtpalettegrouprec or null
SInt32 cb_removepalettefromgroup(void* record);  // xtpalettegrouprec
SInt32 cb_keyclick(void* record);     // xtkeyclickrec
SInt32 cb_addcreatesnaptab(void* record);  // xtaddtabrec
SInt32 cb_addopensnaptab(void* record);

// What the callbacks route to (their Parts build them).
void tbx_switchout();
SInt16 tbx_idle();
SInt16 tbx_openpalettes();
SInt16 tbx_dotoggletagger();
SInt16 tbxdlgs_handlehotkey(UInt8 keycode, UInt16 modifiers);
// Draws one of the XTension's hidden texts; until link markers are drawn it only counts
// the requests (tbx_hiddentextdraws).
void tbx_drawhiddentext(OSType type, void* textref, SInt16 line, Fixed* hpos, void* context);
extern SInt32 tbx_hiddentextdraws;

// Window actions at tbx_basecbcode + 1 to + 11.
SInt32 tbxdlgs_taggerwap(void* record);
SInt32 tbxdlgs_prefswap(void* record);
SInt32 tbxdlgs_uiprefwap(void* record);
SInt32 tbxdlgs_dataprefwap(void* record);
SInt32 tbxdlgs_updatedocprefwap(void* record);
SInt32 tbxdlgs_updatedataprefwap(void* record);
SInt32 tbxdlgs_alertwap(void* record);
SInt32 tbxdlgs_promptuserpasswap(void* record);
SInt32 tbx_createsnapfilehook(void* record);
SInt32 tbx_opensnapfilehook(void* record);
