// A temporary folder mounted as the volume "Test", with the temporary-items and
// Preferences folders inside it, for the tests that touch files.
#pragma once
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "mac/Files.h"
#include "mac/Folders.h"
#include "oztest/MacStrings.h"
#include "oztest/MountedVolume.h"

using oztest::PStr;
inline std::string S(ConstStr255Param p) { return oztest::P(p); }

class XtVolume : public oztest::VolumeTest {
 protected:
  XtVolume()
      : VolumeTest("Test", "xtvol",
                   {{kTemporaryFolderType, "Temp"}, {kDesktopFolderType, "Desktop"}, {kPreferencesFolderType, "Prefs"}}) {}
  // A file (with content) or, for a path ending in '/', a folder below the root.
  void Make(const std::string& rel, const std::string& content = "") {
    std::string path = mRoot + "/" + rel;
    for (size_t i = mRoot.size() + 1; i < path.size(); ++i)
      if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
    if (rel.back() != '/') std::ofstream(path, std::ios::binary) << content;
  }
  std::string Read(const std::string& rel) {
    std::ifstream in(mRoot + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) {
    struct stat st;
    return stat((mRoot + "/" + rel).c_str(), &st) == 0;
  }
};
