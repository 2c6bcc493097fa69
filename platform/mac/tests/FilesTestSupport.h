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

// Tests name items relative to the volume's root: P turns such a name into a full path, and Ref
// turns that into a reference.
class OzVolumeTest : public oztest::VolumeTest {
 protected:
  OzVolumeTest() : VolumeTest("Test", "ozvol", {{kTemporaryFolderType, "Temporary Items"}}) {}
  void SetUp() override {
    VolumeTest::SetUp();
    // A failed ASSERT in the base leaves that function but not this one, so without this check the
    // root would be looked up on a volume that was not mounted.
    if (HasFatalFailure()) return;
    ASSERT_EQ(OzFSRefFromPOSIXPath(mRoot.c_str(), &mRootRef), noErr);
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
  // The item must already exist. ASSERT cannot be used in a function that returns a value, so a
  // failure is recorded and the zeroed reference goes back.
  FSRef Ref(const std::string& rel) const {
    FSRef r{};
    EXPECT_EQ(OzFSRefFromPOSIXPath(P(rel).c_str(), &r), noErr) << rel;
    return r;
  }
  static std::u16string U(const char16_t* s) { return s; }

  FSRef mRootRef{};
};
