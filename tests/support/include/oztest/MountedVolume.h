// A scratch folder of its own mounted as a volume of the Mac OS substitute for the life of
// the object, over platform/mac alone: the file tests of every level use it instead of a
// folder and a mount of their own. The volume goes, then the folder with all in it; file
// faults armed meanwhile are reset.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mac/Files.h"
#include "mac/Folders.h"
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

// A special folder of the user domain (temporary items, preferences, ...) and the folder on
// the volume it stands for during a test.
struct VolumeFolder {
  OSType type;
  const char* rel;
};

// A test with a volume of its own, mounted before each test and gone after it: mRoot is its
// folder (POSIX), mVol its number. The special folders it is given point at their folders on
// the volume for the test, so tests running side by side never share one, and are put back
// to their defaults after it. A fixture that adds to SetUp calls this one first.
class VolumeTest : public ::testing::Test {
 protected:
  VolumeTest(std::string name, std::string prefix, std::vector<VolumeFolder> folders = {})
      : mName(std::move(name)), mPrefix(std::move(prefix)), mFolders(std::move(folders)) {}
  void SetUp() override {
    mVolume = std::make_unique<MountedVolume>(mName, mPrefix);
    ASSERT_EQ(mVolume->err(), noErr);
    mRoot = mVolume->root();
    mVol = mVolume->vol();
    for (const VolumeFolder& f : mFolders) OzSetFolderPath(kUserDomain, f.type, (mRoot + "/" + f.rel).c_str());
  }
  void TearDown() override {
    for (const VolumeFolder& f : mFolders) OzSetFolderPath(kUserDomain, f.type, nullptr);
    mVolume.reset();
  }

  std::unique_ptr<MountedVolume> mVolume;
  std::string mRoot;
  FSVolumeRefNum mVol = 0;

 private:
  std::string mName, mPrefix;
  std::vector<VolumeFolder> mFolders;
};

}  // namespace oztest
