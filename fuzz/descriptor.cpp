// Data descriptors are text files a user writes: any bytes must give a tuple or a logged
// refusal, and a logged message never shows the ODBC password.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "FuzzScratch.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oz/OzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SInt16 texts = [] {
    const char* dir = std::getenv("OZ_RESOURCE_DIR");
    const std::string path = std::string(dir ? dir : OZ_RESOURCE_DIR) + "/engine.rsrc";
    SInt16 ref = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    // The session log keeps its file in the temporary folder: the harness's own, removed at exit.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, fuzzscratch::Folder().c_str());
    ozlog_initialize(29600, 30250, 29590, 1);
    return ref;
  }();
  (void)texts;
  Handle h = NewHandle(Size(size));
  if (!h) return 0;
  if (size) std::memcpy(*h, data, size);
  ozlog_state log{};
  ozlog_startsession(&log, 7, 0, kOzLogLevel0, OzFourCC("OZTQ"));
  static const UniChar kName[] = {'F', '.', 'd', 'd', 0};
  const unsigned char noMap[1] = {0};
  tbxdd_tuple* tuple = nullptr;
  if (tbxdd_createtuple(&tuple, OzFile(), kName, h, noMap, 0, &log)) {
    for (SInt16 k = 0; k < tuple->fieldcount; ++k) tbxdd_getfieldidxbyname(tuple, tbxdd_fieldat(tuple, k)->name);
    tbxdd_setmap(tuple, noMap);
    tbxdd_deletetuple(&tuple);
  }
  Handle summary = nullptr;
  ozlog_endsession(&log, 1, &summary);
  if (summary) DisposeHandle(summary);
  DisposeHandle(h);
  return 0;
}
