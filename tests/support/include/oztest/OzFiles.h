// Files of the tests as the host layers name them (for tests that link oz_base).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mac/Files.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace oztest {

// The file at a POSIX path whose folder exists (the file need not) and whose name is plain
// ASCII, as the tests' own files are.
inline OzFile FileAt(const std::string& path) {
  size_t slash = path.rfind('/');
  FSRef parent;
  EXPECT_EQ(noErr, OzFSRefFromPOSIXPath(path.substr(0, slash).c_str(), &parent)) << path;
  std::string name = path.substr(slash + 1);
  HFSUniStr255 uname{};
  uname.length = UInt16(name.size());
  for (size_t i = 0; i < name.size(); ++i) uname.unicode[i] = UniChar(UInt8(name[i]));
  return OzFile(parent, &uname);
}

// What OzFile::ConvertPathToPlatformPath makes of a typed path, and whether it changed it;
// for each build of the host layers.
struct PlatformPathCase {
  const char16_t* in;
  const char16_t* out;
  bool changed;
};
inline void ExpectPlatformPaths(const std::vector<PlatformPathCase>& cases) {
  for (const PlatformPathCase& c : cases) {
    tstring p(reinterpret_cast<const UniChar*>(c.in));
    SCOPED_TRACE(OzUTF16ToUTF8(p.data(), int32_t(p.length())));
    EXPECT_EQ(OzFile::ConvertPathToPlatformPath(p), c.changed);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.data()), p.length()), std::u16string(c.out));
  }
}

}  // namespace oztest
