// A temporary folder mounted as a volume for one test.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mac/Files.h"
#include "mac/Folders.h"
#include "oztest/MacStrings.h"
#include "oztest/MountedVolume.h"

using oztest::PStr;

class OzVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mVolume = std::make_unique<oztest::MountedVolume>("Test");
    ASSERT_EQ(mVolume->err(), noErr);
    mRoot = mVolume->root();
    mVol = mVolume->vol();
    ASSERT_EQ(OzFSRefFromPOSIXPath(mRoot.c_str(), &mRootRef), noErr);
    // Temporary items of this test only: tests run side by side.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, P("Temporary Items").c_str());
  }
  void TearDown() override {
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    mVolume.reset();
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

  std::unique_ptr<oztest::MountedVolume> mVolume;
  std::string mRoot;
  FSVolumeRefNum mVol = 0;
  FSRef mRootRef{};
};
