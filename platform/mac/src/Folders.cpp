// Folder Manager: special folders by domain and type, kept in a table the substitute's
// users fill; the user domain has defaults under $HOME and the temporary folder.
#include "mac/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "FilesInternal.h"

namespace {

std::map<std::pair<SInt16, OSType>, std::string> gFolders;

SInt16 Domain(SInt16 vRefNum) {
  switch (vRefNum) {
    case kSystemDomain:
    case kLocalDomain:
    case kNetworkDomain:
      return vRefNum;
    default:  // the disk selectors, a volume, the user domain
      return kUserDomain;
  }
}

std::string DefaultPath(SInt16 domain, OSType type) {
#ifdef OZ_MAC_FRAMEWORKS_DIR
  // The frameworks the system's packages provide (iODBC): bundles naming their libraries.
  if (domain == kSystemDomain && type == kFrameworksFolderType) return OZ_MAC_FRAMEWORKS_DIR;
#endif
  if (domain != kUserDomain) return std::string();
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "/tmp";
  switch (type) {
    case kTemporaryFolderType: {
      // The system's temporary folder itself: a folder of our own in it would be left behind,
      // empty, by every program that made a temporary file.
      const char* tmp = std::getenv("TMPDIR");
      return tmp && *tmp ? tmp : "/tmp";
    }
    case kDesktopFolderType: return h + "/Desktop";
    case kDocumentsFolderType: return h + "/Documents";
    case kPreferencesFolderType: return h + "/Library/Preferences";
    case kApplicationSupportFolderType: return h + "/Library/Application Support";
    case kFrameworksFolderType: return h + "/Library/Frameworks";
    default: return std::string();
  }
}

}  // namespace

void OzSetFolderPath(SInt16 domain, OSType folderType, const char* posixPath) {
  auto key = std::make_pair(Domain(domain), folderType);
  if (posixPath)
    gFolders[key] = posixPath;
  else
    gFolders.erase(key);
}

OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  if (!foundRef) return paramErr;
  SInt16 domain = Domain(vRefNum);
  auto it = gFolders.find({domain, folderType});
  std::string path = it != gFolders.end() ? it->second : DefaultPath(domain, folderType);
  if (path.empty()) return fnfErr;
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) {
    if (!createFolder) return fnfErr;
    std::filesystem::create_directories(path, ec);
    if (ec) return ozfs::ErrnoToOSErr(ec.value());
  }
  return OzFSRefFromPOSIXPath(path.c_str(), foundRef);
}

OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID) {
  FSRef ref;
  OSErr err = FSFindFolder(vRefNum, folderType, createFolder, &ref);
  if (err) return err;
  FSCatalogInfo info;
  err = FSGetCatalogInfo(&ref, kFSCatInfoVolume | kFSCatInfoNodeID, &info, nullptr, nullptr, nullptr);
  if (err) return err;
  if (foundVRefNum) *foundVRefNum = info.volume;
  if (foundDirID) *foundDirID = SInt32(info.nodeID);
  return noErr;
}
