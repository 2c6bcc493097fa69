// The XTension's settings resource as its preferences file holds it: any bytes as 'OzCS'
// 20000 (or the byte-reversed type when the first byte is odd). The start keeps, upgrades
// or replaces them, and every record it ends with is a whole version-2 record of 5218
// bytes; what the file held of a kept record is still there.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "engine/tbx.h"
#include "mac/AppleEvents.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "xtension/ozlib.h"
#include "xpress/XPErrors.h"
#include "xtension/tbxsettings.h"

namespace {

struct Host {
  SInt16 engine = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/engine.rsrc", fsRdPerm);
  SInt16 own = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
  Host() {
    myxtresfnum = own;
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, fuzzscratch::Folder().c_str());
    ozlib_initenviron();
  }
};

}  // namespace

OZ_FUZZ_MAX_LEN(12000)  // past both layouts' 5212 and 5218 bytes

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  if (host.own == -1 || host.engine == -1) __builtin_trap();
  OzResourceEntry e;
  e.type = size && (data[0] & 1) ? kTbxSettingsSwappedType : kTbxSettingsType;
  e.id = kTbxSettingsID;
  e.data.assign(reinterpret_cast<const char*>(data), size);
  // The frozen descriptor reference stays cleared: thawing it would read whatever file its
  // alias names on this machine (its reading is the descriptor targets' business).
  for (size_t at : {size_t(114), size_t(120)})
    if (e.data.size() >= at + 2) e.data[at] = e.data[at + 1] = 0;
  {
    std::ofstream out(fuzzscratch::PathOf("Tabulux.prf"), std::ios::binary | std::ios::trunc);
    out << OzEncodeResourceFile({e});
    if (!out) return 0;
  }
  if (!xpf_init()) __builtin_trap();
  if (!tbx_init()) __builtin_trap();
  const std::string rec(*tbx_settingsh, size_t(GetHandleSize(tbx_settingsh)));
  UInt32 version = 0;
  std::memcpy(&version, rec.data(), 4);
  if (rec.size() != size_t(kTbxSettingsSize) || version != 2) __builtin_trap();
  // A version-2 record keeps its bytes.
  UInt32 stored = 0;
  if (size >= 4) std::memcpy(&stored, data, 4);
  if (size >= 4 && stored == 2 && std::memcmp(rec.data(), e.data.data(), std::min(size, rec.size())) != 0)
    __builtin_trap();
  tbx_exit();
  xpf_exit();
  // Each input is a host started afresh: its error group hands out its codes again (a host
  // run starts the XTension once; thousands of starts would use up its 12,767 codes).
  OzXPResetErrors();
  return 0;
}
