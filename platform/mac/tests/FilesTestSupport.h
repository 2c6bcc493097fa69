// A temporary folder mounted as a volume for one test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "mac/Files.h"
#include "mac/Folders.h"

// A length-prefixed copy of a C string, for the classic calls.
struct PStr {
  explicit PStr(const std::string& t) {
    s[0] = UInt8(t.size());
    std::memcpy(s + 1, t.data(), t.size());
  }
  operator ConstStr255Param() const { return s; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
  Str255 s{};
};

class OzVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "ozvolXXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    mRoot = tmpl;
    ASSERT_EQ(OzMountVolume("Test", mRoot.c_str(), &mVol), noErr);
    ASSERT_EQ(OzFSRefFromPOSIXPath(mRoot.c_str(), &mRootRef), noErr);
    // Temporary items of this test only: tests run side by side.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, P("Temporary Items").c_str());
  }
  void TearDown() override {
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    OzFileResetFaults();
    OzUnmountVolume(mVol);
    std::error_code ec;
    std::filesystem::remove_all(mRoot, ec);
  }

  std::string P(const std::string& rel) const { return mRoot + "/" + rel; }
  void WriteFile(const std::string& rel, const std::string& bytes) const {
    std::ofstream(P(rel), std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& rel) const {
    std::ifstream in(P(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(P(rel)); }
  FSRef Ref(const std::string& rel) const {
    FSRef r{};
    EXPECT_EQ(OzFSRefFromPOSIXPath(P(rel).c_str(), &r), noErr) << rel;
    return r;
  }
  static std::u16string U(const char16_t* s) { return s; }

  std::string mRoot;
  FSVolumeRefNum mVol = 0;
  FSRef mRootRef{};
};
