// The host callbacks that route host events elsewhere, and the entry points of the Parts
// still to come, which answer "not handled".
#include "engine/tbx.h"
#include "xtension/ozdialogs.h"
#include "xtension/ozlib.h"
#include "xtension/tbxentry.h"
#include "xtension/tbxsettings.h"

// Turns host events into calls on the shell and puts any result back into the host's record, such
// as the answer for hidden text or the used-up mark of a key. cb_setup registers these handlers;
// each returns 0, so a result travels only through the record. cb_setlanguage fills the undo types
// below, and the palette handlers share tbx_taggerdialog and tbx_taggerPUID with the settings
// code.
XPUndoType tbx_updateundotype = kXPNoUndoType;
XPUndoType tbx_tagchangeundotype = kXPNoUndoType;
XPUndoType tbx_cleartagsundotype = kXPNoUndoType;
SInt32 tbx_hiddentextdraws = 0;

namespace {
constexpr SInt16 kUndoNames = 29650;
// Offsets from tbx_basecbcode that must match the positions in cb_setup's waps table: 1 is
// tbxdlgs_taggerwap, 10 tbx_createsnapfilehook, 11 tbx_opensnapfilehook. Reordering that table
// means changing these too.
constexpr SInt32 kTaggerWap = 1, kCreateSnapHook = 10, kOpenSnapHook = 11;

bool OwnHiddenText(OSType type) { return type == OzFourCC("AIPD") || type == OzFourCC("AIP$"); }
}  // namespace

SInt32 cb_setlanguage(void* record) {
  const SInt16 offset = record ? static_cast<xtlanguagerec*>(record)->offset : 0;
  // The offset counts downwards: 3 gives list 29647, and a null record counts as 0 and gives
  // 29650.
  const SInt16 list = SInt16(kUndoNames - offset);
  tbx_updateundotype = xpf_registerUndoName(0, list, 1, 2);
  tbx_tagchangeundotype = xpf_registerUndoName(0, list, 3, 4);
  tbx_cleartagsundotype = xpf_registerUndoName(0, list, 5, 6);
  // Rebuilt in the new language: closed and opened again.
  if (tbx_gettaggershowing()) {
    tbx_dotoggletagger();
    tbx_dotoggletagger();
  }
  return 0;
}

SInt32 cb_idle(void*) {
  tbx_idle();
  return 0;
}

SInt32 cb_switchout(void*) {
  tbx_switchout();
  return 0;
}

void tbx_switchout() { tbx_defaultodbclibnamecache[0] = 0; }

SInt32 cb_openpalettes(void*) {
  tbx_openpalettes();
  return 0;
}

SInt32 cb_hidden(void* record) {
  auto* rec = static_cast<xthiddenrec*>(record);
  // The first code is answered 1 whatever the type; type and text are looked at only for the later
  // codes.
  if (rec->code == kXPCBHiddenFirst) {
    rec->answer = 1;
    return 0;
  }
  const bool own = OwnHiddenText(rec->type);
  if (rec->code == kXPCBHiddenDraw && own) tbx_drawhiddentext(rec->type, rec->textref, rec->line, rec->hpos, rec->context);
  // The answer is 0 for the two types of OwnHiddenText and 1 for others, whether or not anything
  // was drawn.
  rec->answer = own ? 0 : 1;
  return 0;
}

SInt32 cb_addpalettetogroup(void* record) {
  auto* rec = static_cast<xtpalettegrouprec*>(record);
  // Without a record the palette goes in under the UID that tbx_init registered, with the value 0.
  xtaddpalettetogroup(tbx_basecbcode + kTaggerWap, &tbx_taggerdialog, rec ? &rec->uid : &tbx_taggerPUID,
                      rec ? rec->value : 0);
  return 0;
}

SInt32 cb_removepalettefromgroup(void* record) {
  if (auto* rec = static_cast<xtpalettegrouprec*>(record)) xtremovepalettefromgroup(&rec->uid);
  return 0;
}

SInt32 cb_keyclick(void* record) {
  auto* rec = static_cast<xtkeyclickrec*>(record);
  if (!rec || !rec->event || rec->event->kind != kXPEventKey) return 0;
  // The mark is only ever set here; a key that is not handled leaves the record as the host passed
  // it.
  if (tbxdlgs_handlehotkey(rec->event->keycode, rec->event->modifiers)) rec->usedup = 1;
  return 0;
}

SInt32 cb_addcreatesnaptab(void* record) {
  if (auto* rec = static_cast<xtaddtabrec*>(record)) xtaddtabtodialog(rec->filedialog, tbx_basecbcode + kCreateSnapHook);
  return 0;
}

SInt32 cb_addopensnaptab(void* record) {
  if (auto* rec = static_cast<xtaddtabrec*>(record)) xtaddtabtodialog(rec->filedialog, tbx_basecbcode + kOpenSnapHook);
  return 0;
}

void tbx_drawhiddentext(OSType, void*, SInt16, Fixed*, void*) { ++tbx_hiddentextdraws; }

// ---- Still to come: menus, idle processing, palettes, dialogs and prompts ----
SInt32 cb_addmenuitems(void*) { return 0; }
SInt32 cb_updatemenuitems(void*) { return 0; }
SInt32 cb_handlecommand(void*) { return 0; }
SInt16 tbx_idle() { return 0; }
SInt16 tbx_openpalettes() { return 0; }
SInt16 tbx_dotoggletagger() { return 0; }
SInt16 tbxdlgs_handlehotkey(UInt8, UInt16) { return 0; }
SInt32 tbxdlgs_taggerwap(void*) { return 0; }
SInt32 tbxdlgs_prefswap(void*) { return 0; }
SInt32 tbxdlgs_uiprefwap(void*) { return 0; }
SInt32 tbxdlgs_dataprefwap(void*) { return 0; }
SInt32 tbxdlgs_updatedocprefwap(void*) { return 0; }
SInt32 tbxdlgs_updatedataprefwap(void*) { return 0; }
SInt32 tbxdlgs_alertwap(void*) { return 0; }
SInt32 tbxdlgs_promptuserpasswap(void*) { return 0; }
SInt32 tbx_createsnapfilehook(void*) { return 0; }
SInt32 tbx_opensnapfilehook(void*) { return 0; }
