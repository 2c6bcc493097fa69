// Files of the B-tree tests: a fresh temporary folder per test and OzFiles in it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mac/Files.h"
#include "oz/OzFile.h"

namespace btreetest {

// The file at a POSIX path whose folder exists.
inline OzFile FileAt(const std::string& path) {
  size_t slash = path.rfind('/');
  FSRef parent;
  EXPECT_EQ(noErr, OzFSRefFromPOSIXPath(path.substr(0, slash).c_str(), &parent));
  std::string name = path.substr(slash + 1);
  HFSUniStr255 uname{};
  uname.length = UInt16(name.size());
  for (size_t i = 0; i < name.size(); ++i) uname.unicode[i] = UniChar(UInt8(name[i]));
  return OzFile(parent, &uname);
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

inline long long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

}  // namespace btreetest
