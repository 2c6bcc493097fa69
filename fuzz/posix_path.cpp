// Paths come from scripts and from documents' own records of where they were saved: any bytes
// must name a file whose path reads back as the bytes named it, or be refused, leaving the
// file empty; a name no file can have is never cut to another's.
#include <stdlib.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "indesign/IDFile.h"

namespace {

// The scratch folder as the volume spells it (TMPDIR may go through a link).
const std::string& Scratch() {
  static const std::string& path = *new std::string([] {
    char buf[PATH_MAX];
    return std::string(realpath(fuzzscratch::Folder().c_str(), buf) ? buf : "");
  }());
  return path;
}

}  // namespace

OZ_FUZZ_MAX_LEN(4096)  // past the 255 units of a name and long paths

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (Scratch().empty()) std::abort();
  // Any path at all: refused with the file left empty, or a name of 1 to 255 units.
  IDFile any;
  if (IDFile::FromPOSIXPath(bytes, &any)) {
    if (any.GetName().length == 0 || any.GetName().length > 255) std::abort();
  } else if (!any.IsEmpty()) {
    std::abort();
  }
  // A last name in the (empty) scratch folder: named exactly when the volume takes the name,
  // and its path is the one that named it.
  if (bytes.find('/') != std::string::npos) return 0;
  HFSUniStr255 name;
  const bool valid = OzNameFromPOSIXName(bytes, &name);
  IDFile file;
  if (IDFile::FromPOSIXPath(Scratch() + "/" + bytes, &file) != valid) std::abort();
  if (!valid) {
    if (!file.IsEmpty()) std::abort();
    return 0;
  }
  if (file.GetName().length != name.length ||
      std::memcmp(file.GetName().unicode, name.unicode, name.length * sizeof(UniChar)) != 0)
    std::abort();
  if (file.GetPOSIXPath() != Scratch() + "/" + bytes) std::abort();
  return 0;
}
