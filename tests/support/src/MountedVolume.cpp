/*
 * Mounts mFolder as a volume; being a member, the folder outlives the destructor body, so
 * unmounting precedes its removal.
 */
#include "oztest/MountedVolume.h"

namespace oztest {

MountedVolume::MountedVolume(const std::string& name, const std::string& prefix) : mFolder(prefix) {
  if (mFolder.ok()) mErr = OzMountVolume(name.c_str(), mFolder.path().c_str(), &mVol);
}

MountedVolume::~MountedVolume() {
  OzFileResetFaults();
  if (mErr == noErr) OzUnmountVolume(mVol);
}

}  // namespace oztest
