// Resource files by FSRef and FSSpec: the item's POSIX path handed to the Resource Manager.
#include "mac/ResourceFiles.h"

#include <cstring>

#include "FilesInternal.h"

using namespace ozfs;

SInt16 FSOpenResFile(const FSRef* ref, SInt8 permission) {
  std::string path = OzFSRefPOSIXPath(ref);
  return OzOpenResFileAtPath(path.empty() ? nullptr : path.c_str(), permission);
}

SInt16 FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
  // A spec whose folder is gone has no path: the open then fails as a missing file.
  return OzOpenResFileAtPath(OzFSSpecPOSIXPath(spec).c_str(), permission);
}

OSErr FSCreateResFile(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                      FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                      FSRef* newRef, FSSpec* newSpec) {
  return CreateItem(parentRef, nameLength, name, whichInfo, catalogInfo,
                    [](const std::string& path) { return OzCreateResFileAtPath(path.c_str()); }, newRef,
                    newSpec, nullptr);
}

void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode) {
  std::string path = OzFSSpecPOSIXPath(spec);
  if (OzCreateResFileAtPath(path.c_str()) != noErr) return;
  FInfo fi;
  if (FSpGetFInfo(spec, &fi) == noErr) {
    fi.fdType = fileType;
    fi.fdCreator = creator;
    FSpSetFInfo(spec, &fi);
  }
}
