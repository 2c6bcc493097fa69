// A temporary folder mounted as the volume "Test", with the temporary-items and
// Preferences folders inside it, for the tests that touch files.
#pragma once
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "mac/Files.h"
#include "mac/Folders.h"

// A length-prefixed copy of a string, for calls that take one.
struct PStr {
  Str255 b;
  PStr(const std::string& s) {
    b[0] = UInt8(s.size());
    std::memcpy(b + 1, s.data(), s.size());
  }
  operator ConstStr255Param() const { return b; }
};
inline std::string S(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class XtVolume : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "/xtvolXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    mRoot = tmpl;
    ASSERT_EQ(OzMountVolume("Test", mRoot.c_str(), &mVol), noErr);
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, (mRoot + "/Temp").c_str());
    OzSetFolderPath(kUserDomain, kDesktopFolderType, (mRoot + "/Desktop").c_str());
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, (mRoot + "/Prefs").c_str());
  }
  void TearDown() override {
    OzFileResetFaults();
    OzUnmountVolume(mVol);
    std::error_code ec;
    std::filesystem::remove_all(mRoot, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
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
  std::string mRoot;
  FSVolumeRefNum mVol = 0;
};
