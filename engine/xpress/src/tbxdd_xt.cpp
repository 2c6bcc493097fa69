// The current descriptor's reference in the XTension's settings record, and the document's
// descriptor-set name.
#include "engine/tbxdd_xt.h"

#include <cstring>

#include "engine/ozlog.h"
#include "engine/tbxmsg.h"
#include "mac/Aliases.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"

void tbxdd_freezetuple(tbxdd_icedtuple* iced, const tbxdd_tuple* tuple, ozlog_state* log) {
  if (!iced) return;
  // Clearing the whole record first leaves zeros behind a short alias and makes the record of a
  // null tuple a cleared one.
  std::memset(iced, 0, sizeof *iced);
  if (!tuple) return;
  iced->valid = tuple->valid;
  ucstoss(iced->ddname, tuple->name, 256);
  pstrcpyn(iced->mapname, tuple->mapname, 64);
  // A tuple that is not valid keeps its names in the record but gets no alias.
  if (!iced->valid) return;
  FSRef folder;
  AliasHandle alias = nullptr;
  // A tuple without a folder takes the same way out as one whose folder cannot be found.
  OSErr err = tuple->folder ? tuple->folder->MakeFSRef(&folder) : OSErr(fnfErr);
  if (err == noErr) err = FSNewAliasMinimal(&folder, &alias);
  if (err != noErr) {
    iced->valid = 0;
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgDescriptorNotKept, "sd", iced->ddname, int32_t(err));
    return;
  }
  const Size size = GetAliasSize(alias);
  // An alias of exactly the field's size still fits; one byte more clears the valid word, since a
  // cut alias could not be resolved.
  if (size <= 0 || size > Size(sizeof iced->alias)) {
    iced->valid = 0;
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgDescriptorRefTooLarge, "s", iced->ddname);
  } else {
    std::memcpy(iced->alias, *reinterpret_cast<Handle>(alias), size_t(size));
  }
  DisposeHandle(reinterpret_cast<Handle>(alias));
}

// Callers must compare with 1 and not just with zero, because errors are negative. *out is null on
// each return before the parse.
SInt16 tbxdd_thawtuple(tbxdd_tuple** out, const tbxdd_icedtuple* iced) {
  if (!out) return 0;
  *out = nullptr;
  if (!iced || !iced->valid) return 0;
  const SInt32 size = tbxdd_icedaliassize(iced);
  if (size == 0) return 0;  // a size the record cannot hold was never ours to read
  Handle h = NewHandle(size);
  if (!h) return memFullErr;
  std::memcpy(*h, iced->alias, size_t(size));
  FSRef folder;
  Boolean changed = false;
  // Without user interaction, a folder on a volume that is not mounted gives an error instead of a
  // question to the user.
  OSErr err = FSResolveAliasWithMountFlags(nullptr, reinterpret_cast<AliasHandle>(h), &folder, &changed,
                                           kResolveAliasFileNoUI);
  // Released before the error is looked at, so neither way out leaks the handle.
  DisposeHandle(h);
  if (err != noErr) return err;
  UniChar name[256];
  sstoucs(name, iced->ddname, 256);
  return tbxdd_createtuple(out, OzFile(folder), name, nullptr, iced->mapname, 0, nullptr);
}

OSErr tbxdd_setdocset(const tbxdd_tuple* tuple) {
  if (!tuple || !tuple->folder) return paramErr;
  FSRef folder;
  if (OSErr err = tuple->folder->MakeFSRef(&folder)) return err;
  HFSUniStr255 longname;
  if (OSErr err = FSGetCatalogInfo(&folder, kFSCatInfoNone, nullptr, &longname, nullptr, nullptr)) return err;
  UniChar units[256];
  // The catalog name is counted and has no terminator. It has at most 255 units, so the terminator
  // lands at index 255 at the latest.
  std::memcpy(units, longname.unicode, sizeof(UniChar) * longname.length);
  units[longname.length] = 0;
  Str255 name;
  ucstoss(name, units, 256);
  return tbxdd_storedocset(name);
}
