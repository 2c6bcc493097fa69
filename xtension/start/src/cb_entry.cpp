// The entry point, set-up and its registrations.
#include <cstring>

#include "engine/tbx_binding.h"
#include "mac/MacMemory.h"
#include "xpress/XPEntry.h"
#include "xtension/ozdialogs.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "xtension/sigilo.h"
#include "xtension/tbxentry.h"
#include "xtension/tbxsettings.h"

// Brings the XTension up in three host calls and takes it down in one. XTActivateCallback fills in
// the identity globals and registers the other two, cb_addxthooks reserves the callback codes, and
// cb_setup binds the function groups, opens the preferences file, runs tbx_init and registers the
// handlers. The codes must be reserved before set-up runs, because tbx_init and the waps table
// build on tbx_basecbcode. A failure in set-up undoes what was made so far and answers
// kTbxNotLoaded; cb_deactivate releases the same things after a successful start.
Str15 ozlib_prodname = {0};
UInt8 ozlib_prodcode = 0;
UInt32 ozlib_hostversion = 0;
SInt16 myxtindex = 0;
SInt32 ozlib_xtversion = 0;
xtsetuprec* xtsetupptr = nullptr;
Handle tbx_layersgroup = nullptr;
SInt32 tbx_layersbasecbcode = 0;
Handle tbx_pdfgroup = nullptr;
SInt32 tbx_pdfbasecbcode = 0;

namespace {

// The length byte 13 and its 13 characters make 14 bytes without a terminator, which fits the 16
// bytes of a Str15.
constexpr UInt8 kProductName[14] = {13, 'T', 'a', 'b', 'u', 'l', 'u', 'x', 0xAA, ' ', 'P', 'l', 'u', 's'};
constexpr SInt32 kPriority = 200, kMenuPriority = 300;

// The host's function groups the XTension calls: box, document, page, spread, text, style
// sheets, H&J, colour, font, picture, file, resource, memory, menu, dialog core and
// controls, palette groups, event references, undo, XIO and the XTension group; then the
// Unicode, graphics, string and OpenType groups.
constexpr XPHostGroupID kStandardGroups[] = {
    0x51424F01, 0x51444F01, 0x51504701, 0x51535001, 0x51545801, 0x51535301, 0x51484A01, 0x51434C01,
    0x51464E01, 0x51504301, 0x51464C01, 0x51525301, 0x514D4D01, 0x514D4E01, 0x51444C01, 0x51435401,
    0x51504C01, 0x51455601, 0x51554E01, 0x51494F01, 0x51585401,
};
constexpr XPHostGroupID kUnicodeConversion = 0x4C544101;
constexpr XPHostGroupID kOtherGroups[] = {
    kUnicodeConversion, 0x4C544201, 0x4C544301, 0x4C544401,  // Unicode
    0x4C474101, 0x4C474201, 0x4C474301, 0x4C474401, 0x4C474501, 0x4C474601,
    0x4C474701, 0x4C474801, 0x4C474901, 0x4C474A01, 0x4C474B01, 0x4C474C01,  // graphics
    0x51534101, 0x51534301, 0x51534201,                                      // strings
    0x4C4F4101,                                                              // OpenType
};

// Another XTension's base callback code and its group; false when any step fails.
bool BindXTension(XPXTensionID xtension, SInt32* basecode, Handle* group) {
  *group = nullptr;
  XPFuncGroupID id = 0;
  if (xtgetxtbasecbcode(xtension, basecode) != noErr || xtgetxtfuncgrpid(xtension, &id) != noErr) return false;
  Handle h = NewHandle(0);
  if (!h) return false;
  if (xtfillfuncgroup(id, h) != noErr) {
    DisposeHandle(h);
    return false;
  }
  *group = h;
  return true;
}

// Clearing both globals lets this run again, or before anything was bound, without disposing of a
// handle twice.
void DropGroups() {
  if (tbx_layersgroup) DisposeHandle(tbx_layersgroup);
  if (tbx_pdfgroup) DisposeHandle(tbx_pdfgroup);
  tbx_layersgroup = tbx_pdfgroup = nullptr;
}

SInt32 NotLoaded() {
  DropGroups();
  return kTbxNotLoaded;
}

}  // namespace

SInt32 XTActivateCallback(xtentryrec* entry) {
  ozlib_hostversion = entry->versions[0];
  myxtresfnum = entry->xtinfo[0];
  myxtindex = entry->xtinfo[1];
  ozlib_xtid = OzFourCC("AIPL");
  std::memcpy(ozlib_prodname, kProductName, sizeof kProductName);
  ozlib_prodcode = 'C';
  ozlib_xtversion = 14;
  ozlib_initenviron();
  // Nothing is registered with the host before this check, so a refusal here has nothing to undo.
  if (!entry->compatible(ozlib_xtid, 0, 5, 0x40C70014, 0)) return kTbxNotLoaded;
  entry->setpriority(kPriority);
  entry->registersetup(cb_setup, kXPCallbackValue, kPriority);
  entry->registerhook(cb_addxthooks, kXPCallbackValue, kPriority);
  return 0;
}

SInt32 cb_addxthooks(void* record) {
  auto* hooks = static_cast<xthookrec*>(record);
  // The reserved range has to cover every entry of cb_setup's waps table, which is registered from
  // this code upwards.
  tbx_basecbcode = hooks->reservecodes(kTbxCallbackCodes);
  return 0;
}

SInt32 cb_setup(void* record) {
  xtsetupptr = static_cast<xtsetuprec*>(record);
  if (xtinitsetuprec(xtsetupptr, 5, 295, 0x40C70000) != noErr) return NotLoaded();
  for (XPHostGroupID g : kStandardGroups)
    if (xtgethostgroup(g) != noErr) return NotLoaded();
  for (XPHostGroupID g : kOtherGroups)
    if (xtgethostgroup(g) != noErr) return NotLoaded();
  // The Layers XTension is required: failing to bind it ends set-up, unlike the PDF XTension
  // further down.
  if (!BindXTension(kXPLayersXTensionID, &tbx_layersbasecbcode, &tbx_layersgroup)) return NotLoaded();
  if (xtreportxtversion(myxtindex, ozlib_xtversion) != noErr) return NotLoaded();
  // The preferences file has to be open before tbx_init, which reads its settings from it. When
  // tbx_init fails it has released its own things, so only the file and the groups are left to
  // undo.
  if (!xpf_init()) return NotLoaded();
  if (!tbx_init()) {
    xpf_exit();
    return NotLoaded();
  }

  const struct {
    SInt32 code;
    xtcallbackproc proc;
    SInt32 priority;
  } callbacks[] = {
      {kXPCBDeactivate, cb_deactivate, kPriority},
      {kXPCBSetLanguage, cb_setlanguage, kPriority},
      {kXPCBAddMenuItems, cb_addmenuitems, kMenuPriority},
      {kXPCBUpdateMenuItems, cb_updatemenuitems, kPriority},
      {kXPCBIdle, cb_idle, kPriority},
      {kXPCBSwitchOut, cb_switchout, kPriority},
      {kXPCBOpenPalettes, cb_openpalettes, kPriority},
      {kXPCBHandleCommand, cb_handlecommand, kPriority},
      {kXPCBAddPaletteToGroup, cb_addpalettetogroup, kPriority},
      {kXPCBRemovePaletteFromGroup, cb_removepalettefromgroup, kPriority},
      {kXPCBKeyClick, cb_keyclick, kPriority},
  };
  for (const auto& c : callbacks) xtregistercallback(c.code, c.proc, kXPCallbackValue, c.priority);
  // One handler serves the whole range of hidden-text codes and tells them apart by the code in
  // the record.
  for (SInt32 code = kXPCBHiddenFirst; code <= kXPCBHiddenLast; ++code)
    xtregistercallback(code, cb_hidden, kXPCallbackValue, kPriority);

  ozlib_initmissingpicthandler();

  // The position in this table is the callback code less tbx_basecbcode. Other code relies on it,
  // for example ozlog_reportwap at 9 in tbx_init, so a new entry belongs at the end.
  const xtcallbackproc waps[] = {
      ozlib_aboutwap,           tbxdlgs_taggerwap,         tbxdlgs_prefswap,     tbxdlgs_uiprefwap,
      tbxdlgs_dataprefwap,      tbxdlgs_updatedocprefwap,  tbxdlgs_updatedataprefwap,
      tbxdlgs_alertwap,         tbxdlgs_promptuserpasswap, ozlog_reportwap,      tbx_createsnapfilehook,
      tbx_opensnapfilehook,     cb_addcreatesnaptab,       cb_addopensnaptab,
  };
  for (SInt32 i = 0; i < SInt32(sizeof waps / sizeof waps[0]); ++i)
    xtregistercallback(tbx_basecbcode + i, waps[i], kXPCallbackValue, kPriority);

  // The PDF XTension is optional: without it the tag writer leaves out what needs it.
  if (!BindXTension(kXPPDFXTensionID, &tbx_pdfbasecbcode, &tbx_pdfgroup)) tbx_pdfbasecbcode = 0;

  sigilo_xtsetup();
  return 0;
}

SInt32 cb_deactivate(void*) {
  // The order matters: tbx_exit still writes the settings into the preferences file that xpf_exit
  // then closes.
  tbx_exit();
  xpf_exit();
  DropGroups();
  // The Index XTension's operations that the tag engine's set-up bound.
  if (indexfuncs) DisposeHandle(indexfuncs);
  indexfuncs = nullptr;
  sigilo_haveindexxt = 0;
  return 0;
}
