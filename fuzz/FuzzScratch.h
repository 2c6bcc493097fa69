// A scratch folder for the harnesses that work on files: made at the first input, removed
// when the process ends; the files in it are rewritten by each input.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "mac/Files.h"
#include "oz/OzFile.h"

namespace fuzzscratch {

// Never destroyed: the folder is removed at exit, after static objects may be gone.
inline const std::string& Folder() {
  static const std::string& path = *new std::string([] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ozfuzz.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    std::string made = mkdtemp(buf.data()) ? buf.data() : "";
    if (!made.empty())
      std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
      });
    return made;
  }());
  return path;
}

// The file `name` in the scratch folder (it need not exist).
inline OzFile FileNamed(const std::string& name) {
  FSRef parent;
  OzFSRefFromPOSIXPath(Folder().c_str(), &parent);
  HFSUniStr255 uname{};
  uname.length = UInt16(name.size());
  for (size_t i = 0; i < name.size(); ++i) uname.unicode[i] = UniChar(UInt8(name[i]));
  return OzFile(parent, &uname);
}

inline std::string PathOf(const std::string& name) { return Folder() + "/" + name; }

}  // namespace fuzzscratch
