// Folder Manager: the special folders of a domain (temporary items, desktop, preferences,
// frameworks, ...). Each is a POSIX folder the substitute is told about; defaults sit under
// $HOME (user domain) and the system's temporary folder. Asking with kCreateFolder makes a
// missing folder (and the folders above it); without, a missing folder is fnfErr.
#pragma once
#include "mac/Files.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

enum : OSType {
  kSystemFolderType = OzFourCC("macs"),
  kDesktopFolderType = OzFourCC("desk"),
  kTemporaryFolderType = OzFourCC("temp"),
  kPreferencesFolderType = OzFourCC("pref"),
  kApplicationSupportFolderType = OzFourCC("asup"),
  kDocumentsFolderType = OzFourCC("docs"),
  kFrameworksFolderType = OzFourCC("fram"),
  kApplicationsFolderType = OzFourCC("apps"),
};

// Domains and volume selectors. The "on disk" selectors and the boot volume mean the user
// domain.
enum : SInt16 {
  kOnSystemDisk = -32768,
  kOnAppropriateDisk = -32767,
  kSystemDomain = -32766,
  kLocalDomain = -32765,
  kNetworkDomain = -32764,
  kUserDomain = -32763,
};
enum : Boolean { kDontCreateFolder = 0, kCreateFolder = 1 };

OSErr FSFindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID);

// Substitute control: where a domain's folder of a type lives (UTF-8 POSIX path; null
// forgets it, so the default applies again). A type without a place is fnfErr.
void OzSetFolderPath(SInt16 domain, OSType folderType, const char* posixPath);

OZ_MAC_API_END
