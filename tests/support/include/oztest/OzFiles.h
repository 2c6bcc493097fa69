// Files of the tests as the host layers name them (for tests that link oz_base).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "mac/Files.h"
#include "oz/OzFile.h"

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

}  // namespace oztest
