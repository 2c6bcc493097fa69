// The settings resource: defaults, the upgrade from the earlier layout, writing back, and
// the start and stop of the shell and engine around it.
#include <cstring>

#include "engine/ozlog.h"
#include "engine/tbx.h"
#include "engine/tbx_odbclogin.h"
#include "engine/tbxdd.h"
#include "engine/tbxdd_xt.h"
#include "engine/tbxio_fm.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/OSUtils.h"
#include "mac/Resources.h"
#include "xtension/ozdialogs.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "xtension/tbxsettings.h"

// Loads the settings record at start-up, keeps it in a resource handle while the XTension runs and
// writes it back when it has changed. tbx_init fetches or creates the resource, TakeRecord brings
// it to the current layout, and the descriptor tuple, logs, Apple-event handler and FileMaker
// states are then built in turn, with Fail undoing a partial start. Readers go through
// tbx_settings. tbx_writesettings compares the record with the copy in tbx_settingshorig to decide
// whether to write, and tbx_exit closes the data sources before that last write.
Handle tbx_settingsh = nullptr;
Handle tbx_settingshorig = nullptr;
tbxdd_icedtuple ddicedtuple = {};
ozlog_state* tbx_logstatebatchp = nullptr;
AEEventHandlerUPP tbx_aehandlerupp = nullptr;
Str255 tbx_batchfolderpath = {0};
SInt16 tbx_havebatchfolder = 0;
UInt32 tbx_batchlastchecktick = 0;
XPDialogRef tbx_taggerdialog = kXPNoDialog;
xtpaletteuid tbx_taggerPUID = {};

namespace {

constexpr UInt8 kSettingsName[] = "\x10Tabulux Settings";
constexpr UInt8 kPaletteGroupName[] = "\x13Tabulux Data Linker";
constexpr SInt16 kErrorMapList = 29570, kErrorMapItems = 12;
constexpr SInt16 kLogTexts = 29600, kLogDialog = 29620, kLogMessages = 29590;
constexpr SInt32 kLogReportWap = 9;
constexpr OSType kEventClass = OzFourCC("OZTQ");

// The version-1 data import block: 24 bytes at 96, its character-set word at its 20.
constexpr Size kV1BlockOffset = 96, kV1BlockSize = 24, kV1CharsetWord = 20;
// Version 1 has 5212 - 120 = 5092 bytes after its data import block; they move down 6 bytes, from
// 120 to 114.
constexpr Size kV1MovedFrom = 120, kV2MovedTo = 114, kV1Moved = kTbxSettingsV1Size - kV1MovedFrom;  // 5092

// The source is dereferenced only after NewHandle, since an allocation can move its block. A null
// result is tolerable for tbx_settingshorig: the next write then simply goes ahead without
// comparing.
Handle CopyOf(Handle h) {
  Handle copy = NewHandle(GetHandleSize(h));
  if (copy) std::memcpy(*copy, *h, size_t(GetHandleSize(h)));
  return copy;
}

// Reads the first four bytes in the processor's order, so the handle must hold at least four. A 2
// stored in the other order reads as 0x02000000 and matches no known version.
UInt32 Version(Handle h) {
  UInt32 v = 0;
  std::memcpy(&v, *h, sizeof v);
  return v;
}

// Moves the version-1 record's fields to their places; false when the handle cannot grow.
bool Upgrade(Handle h) {
  UInt8 block[kV1BlockSize];
  // The block is saved first because the move below overwrites its last 6 bytes, 114 to 119, and
  // the character-set word lies there at 116.
  std::memcpy(block, *h + kV1BlockOffset, kV1BlockSize);
  SetHandleSize(h, kTbxSettingsSize);
  if (MemError() != noErr) return false;
  // Growing the handle can move it, so the pointer is taken only now.
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  // The old record ends at 5212: 5092 bytes move, and what lies past them is new.
  std::memmove(p + kV2MovedTo, p + kV1MovedFrom, size_t(kV1Moved));
  // The moved bytes end at 114 + 5092 = 5206, which leaves 12 bytes to clear up to 5218.
  std::memset(p + kV2MovedTo + kV1Moved, 0, size_t(kTbxSettingsSize - kV2MovedTo - kV1Moved));
  auto* rec = reinterpret_cast<tbx_settingsrec*>(p);
  di_copysettingsfromv1(&rec->dis, block);
  SInt16 oldcharset;
  std::memcpy(&oldcharset, block + kV1CharsetWord, sizeof oldcharset);
  // The old values 0 and 1 both become 0 (Mac Roman), and any other becomes 1 (Windows Latin).
  // This must follow the move, which has already filled the charset field with old bytes.
  rec->charset = oldcharset == 0 || oldcharset == 1 ? 0 : 1;
  rec->version = 2;
  return true;
}

// Brings the handle to a kept, a defaulted or an upgraded record of 5218 bytes; false on a
// memory error (the handle is then disposed of by the caller).
bool TakeRecord(Handle h) {
  const Size size = GetHandleSize(h);
  if (size >= 4 && Version(h) == 2) {
    if (size == kTbxSettingsSize) {
      tbx_settingshorig = CopyOf(h);
      return true;
    }
    // A record of another length is brought to 5218 bytes, its bytes kept and what it
    // lacks taken from the defaults; the file then gets the whole record at the next write.
    tbx_settingsrec defaults;
    tbx_setdefaultsettings(&defaults);
    // Saved before the resize, as the defaults are laid over the whole handle first. A 5000-byte
    // record keeps its 5000 bytes and takes the last 218 from the defaults; a 6000-byte one is cut
    // to 5218.
    std::string bytes(*h, size_t(size < kTbxSettingsSize ? size : kTbxSettingsSize));
    SetHandleSize(h, kTbxSettingsSize);
    if (MemError() != noErr) return false;
    std::memcpy(*h, &defaults, sizeof defaults);
    std::memcpy(*h, bytes.data(), bytes.size());
    tbx_settingshorig = nullptr;
    return true;
  }
  if (size == kTbxSettingsV1Size && Version(h) == 1 && Upgrade(h)) {
    tbx_settingshorig = CopyOf(h);
    return true;
  }
  // Reached by a newly made, empty resource, an unknown version, a version 1 of the wrong length
  // and an upgrade that could not grow the handle. The null copy makes the next write store the
  // defaults.
  SetHandleSize(h, kTbxSettingsSize);
  if (MemError() != noErr) return false;
  tbx_setdefaultsettings(reinterpret_cast<tbx_settingsrec*>(*h));
  tbx_settingshorig = nullptr;
  return true;
}

// Shared by a failed start and by tbx_exit, so it has to cope with things not yet made or already
// released. The data-source states go first, because deleting them takes the tuple, and the log
// state was handed to the FileMaker ones.
void ReleaseStart() {
  for (tbxio_state*& s : tbx_iostates) tbxio_deletestate(&s, tbx_ddtuplep, nullptr);
  tbxdd_deletetuple(&tbx_ddtuplep);
  if (tbx_logstatep) DisposePtr(reinterpret_cast<Ptr>(tbx_logstatep));
  if (tbx_logstatebatchp) DisposePtr(reinterpret_cast<Ptr>(tbx_logstatebatchp));
  tbx_logstatep = tbx_logstatebatchp = nullptr;
  if (tbx_aehandlerupp && ozlib_environ.aeavailable)
    AERemoveEventHandler(kEventClass, typeWildCard, tbx_aehandlerupp, false);
  tbx_aehandlerupp = nullptr;
  ozlib_disposemaperror();
  if (tbx_settingshorig) DisposeHandle(tbx_settingshorig);
  tbx_settingshorig = nullptr;
  if (tbx_settingsh) ReleaseResource(tbx_settingsh);
  tbx_settingsh = nullptr;
}

SInt16 Fail() {
  ReleaseStart();
  return 0;
}

// The resource from the preferences file, made when it has none; null without memory.
Handle GetSettingsResource() {
  // Get1Resource and AddResource work on the current resource file, so the preferences file stays
  // current until the end of the look-up.
  xpf_usewritableresfile(true);
  Handle h = Get1Resource(kTbxSettingsType, kTbxSettingsID);
  if (!h) h = Get1Resource(kTbxSettingsSwappedType, kTbxSettingsID);
  if (!h) {
    h = NewHandle(0);
    if (h) {
      // From here the Resource Manager owns the handle, and it must be let go with
      // ReleaseResource. Only when adding fails is it still a plain handle to dispose of.
      AddResource(h, kTbxSettingsType, kTbxSettingsID, kSettingsName);
      if (ResError() != noErr) {
        DisposeHandle(h);
        h = nullptr;
      }
    }
  }
  xpf_usewritableresfile(false);
  return h;
}

}  // namespace

// The pointer leads into a relocatable block: fetch it again after any call that may move memory
// instead of keeping it.
tbx_settingsrec* tbx_settings() {
  return tbx_settingsh ? reinterpret_cast<tbx_settingsrec*>(*tbx_settingsh) : nullptr;
}

void tbx_setdefaultsettings(tbx_settingsrec* rec) {
  std::memset(rec, 0, sizeof *rec);
  rec->version = 2;
  rec->taggerpos[0] = rec->taggerpos[1] = 72;
  rec->taggershowing = 1;
  rec->hidedocwindow = 1;
  rec->keyselmethod = 1;
  rec->linkmarkers = 1;
  rec->markercolor[0] = rec->markercolor[1] = rec->markercolor[2] = 0x8000;
  rec->markerwidth = 0x00018000;   // 1.5
  rec->markerserif = 0x00004000;   // 0.25
  rec->markerheight = 0x00010000;  // 1.0
  tbxio_setdefaultdis(&rec->dis);
  rec->batchloglevel = 3;
  rec->interactiveloglevel = 3;
  rec->logcreator = OzFourCC("XPR3");
  rec->changemark = 4;
  rec->ignorehiddenlayers = 1;
}

SInt16 tbx_init() {
  tbx_aehandlerupp = tbx_aehandler;

  Handle h = GetSettingsResource();
  if (!h) return 0;
  tbx_settingsh = h;
  if (!TakeRecord(h)) {
    // The Resource Manager keeps the handle; it is released with the rest.
    return Fail();
  }

  // The tuple is thawed from a fixed global copy, not from inside the handle, whose block may move
  // during the call.
  std::memcpy(&ddicedtuple, &tbx_settings()->icedtuple, sizeof ddicedtuple);
  tbxdd_thawtuple(&tbx_ddtuplep, &ddicedtuple);

  tbx_logstatep = reinterpret_cast<ozlog_state*>(NewPtrClear(sizeof(ozlog_state)));
  tbx_logstatebatchp = reinterpret_cast<ozlog_state*>(NewPtrClear(sizeof(ozlog_state)));
  // One check serves both blocks; Fail disposes of whichever was made.
  if (!tbx_logstatep || !tbx_logstatebatchp) return Fail();

  ozlib_initmaperror(kErrorMapList, kErrorMapItems);
  // The last argument is the code at which cb_setup later registers ozlog_reportwap, position 9 of
  // its table.
  if (!ozlog_initialize(kLogTexts, kLogDialog, kLogMessages, 1, tbx_basecbcode + kLogReportWap)) return Fail();

  tbx_taggerdialog = kXPNoDialog;
  if (ozlib_environ.aeavailable &&
      AEInstallEventHandler(kEventClass, typeWildCard, tbx_aehandlerupp, nullptr, false) != noErr)
    return Fail();

  if (!tbxio_createstatefilemaker(&tbx_iostates[kTbxioFileMaker], 0, tbx_logstatep) ||
      !tbxio_createstatefilemaker(&tbx_iostates[kTbxioFileMakerRuntime], 1, tbx_logstatep))
    return Fail();

  xtregisterpaletteuid(ozlib_xtid, kPaletteGroupName, 1, 0, 1, &tbx_taggerPUID);
  tbx_batchlastchecktick = TickCount();

  tbx_havebatchfolder = 0;
  tbx_batchfolderpath[0] = 0;
  Str255 host;
  // The 13 characters are joined directly to the host path, with no colon put between. A
  // 10-character path gives 23; the longest accepted, 241, gives 254 and still fits the length
  // byte.
  if (ozlib_gethostpath(host) == noErr && host[0] + 14 <= 255) {
    std::memcpy(tbx_batchfolderpath, host, size_t(host[0]) + 1);
    std::memcpy(tbx_batchfolderpath + 1 + host[0], "Tabulux:batch", 13);
    tbx_batchfolderpath[0] = UInt8(host[0] + 13);
    // The folder is only looked for, not created. Without it the path stays filled in and the flag
    // is 0, so test the flag and not the path.
    tbx_havebatchfolder = ozlib_folderexists(tbx_batchfolderpath) ? 1 : 0;
  }
  return 1;
}

SInt16 tbx_exit() {
  for (tbxio_datakind kind = 0; kind < 4; ++kind)
    if (tbx_iostates[kind]) tbxio_deletestate(&tbx_iostates[kind], tbx_ddtuplep, nullptr);
  tbx_writesettings(true);
  tbx_settingsh = nullptr;
  ReleaseStart();
  return 1;
}

OSErr tbx_writesettings(Boolean release) {
  if (!tbx_settingsh) return noErr;
  OSErr err = noErr;
  // A missing copy counts as a difference, which is how defaulted and resized records reach the
  // file.
  const bool same = tbx_settingshorig && GetHandleSize(tbx_settingshorig) == kTbxSettingsSize &&
                    std::memcmp(*tbx_settingshorig, *tbx_settingsh, size_t(kTbxSettingsSize)) == 0;
  if (!same) {
    xpf_usewritableresfile(true);
    ChangedResource(tbx_settingsh);
    err = ResError();
    if (err == noErr) {
      UpdateResFile(xtWritableResFNum);
      // The error is read before the resource file is switched back, since that switch sets
      // ResError anew.
      err = ResError();
    }
    xpf_usewritableresfile(false);
    if (err == noErr) {
      // What the file now holds: the next write compares with it.
      if (tbx_settingshorig) DisposeHandle(tbx_settingshorig);
      tbx_settingshorig = CopyOf(tbx_settingsh);
    }
  }
  // The handle is released even after a failed write, so changes that did not reach the file are
  // then lost to this session.
  if (release) {
    ReleaseResource(tbx_settingsh);
    tbx_settingsh = nullptr;
  }
  return err;
}

SInt16 tbx_getlinkmarkersshowing() { return tbx_settings() ? tbx_settings()->linkmarkers : 0; }
SInt16 tbx_getignorepictures() { return tbx_settings() ? tbx_settings()->ignorepictures : 0; }
SInt16 tbx_getignorehiddenlayers() { return tbx_settings() ? tbx_settings()->ignorehiddenlayers : 0; }
SInt16 tbx_getcreaterecords() { return tbx_settings() ? tbx_settings()->createrecords : 0; }
// Tells whether the palette is open now, not what the record's taggershowing field says.
SInt16 tbx_gettaggershowing() { return tbx_taggerdialog != kXPNoDialog ? 1 : 0; }
SInt16 tbx_ddisvalid() { return tbx_ddtuplep && tbx_ddtuplep->valid ? 1 : 0; }
tbxdd_tuple* tbx_getddtuple() { return tbx_ddtuplep; }
tbxio_state* tbx_getiostate(tbxio_datakind kind) { return kind >= 0 && kind < 4 ? tbx_iostates[kind] : nullptr; }

namespace {
tbxio_datakind ReadKind(UInt32 stored) {
  // Only the answer changes, not the record: a stored ODBC kind takes effect again once a driver
  // manager is present.
  if (stored == UInt32(kTbxioODBC) && !tbx_allowodbc()) return kTbxioSnapshot;
  return stored >= 4 ? kTbxioFileMakerRuntime : tbxio_datakind(stored);
}
}  // namespace

// Before tbx_init and after tbx_exit there is no record, and the kind reads as 0, the snapshot.
tbxio_datakind tbx_getsourcekind() { return tbx_settings() ? ReadKind(tbx_settings()->sourcekind) : 0; }
tbxio_datakind tbx_getdestkind() { return tbx_settings() ? ReadKind(tbx_settings()->destkind) : 0; }

OSErr tbx_aehandler(const AppleEvent*, AppleEvent*, SRefCon) { return errAEEventNotHandled; }
