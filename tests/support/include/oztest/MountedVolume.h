// A scratch folder of its own mounted as a volume of the Mac OS substitute for the life of
// the object, over platform/mac alone: the file tests of every level use it instead of a
// folder and a mount of their own. The volume goes, then the folder with all in it; file
// faults armed meanwhile are reset.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mac/Files.h"
#include "oztest/ScratchFolder.h"

namespace oztest {

class MountedVolume {
 public:
  explicit MountedVolume(const std::string& name, const std::string& prefix = "ozvol");
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  bool ok() const { return mErr == noErr; }
  OSErr err() const { return mErr; }  // of the mount (or ioErr without a folder)
  FSVolumeRefNum vol() const { return mVol; }
  const std::string& root() const { return mFolder.path(); }  // POSIX
  const ScratchFolder& folder() const { return mFolder; }
  // The POSIX path of `rel` on the volume.
  std::string operator/(const std::string& rel) const { return mFolder / rel; }

 private:
  ScratchFolder mFolder;
  FSVolumeRefNum mVol = 0;
  OSErr mErr = ioErr;
};

// A test with a volume of its own, mounted before each test and gone after it: mRoot is its
// folder (POSIX), mVol its number. A fixture that adds to SetUp calls this one first.
class VolumeTest : public ::testing::Test {
 protected:
  VolumeTest(std::string name, std::string prefix) : mName(std::move(name)), mPrefix(std::move(prefix)) {}
  void SetUp() override {
    mVolume = std::make_unique<MountedVolume>(mName, mPrefix);
    ASSERT_EQ(mVolume->err(), noErr);
    mRoot = mVolume->root();
    mVol = mVolume->vol();
  }
  void TearDown() override { mVolume.reset(); }

  std::unique_ptr<MountedVolume> mVolume;
  std::string mRoot;
  FSVolumeRefNum mVol = 0;

 private:
  std::string mName, mPrefix;
};

}  // namespace oztest
