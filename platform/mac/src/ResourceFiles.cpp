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
  if (!name && nameLength) return paramErr;
  Item parent, child;
  OSErr err = Resolve(parentRef, &parent);
  if (err) return err == errFSBadFSRef ? OSErr(dirNFErr) : err;
  err = LookupChild(parent, std::u16string(reinterpret_cast<const char16_t*>(name), nameLength), &child);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  std::string path = PosixPath(child);
  if ((err = CheckFault(kOzFileOpCreate, path))) return err;
  if ((err = OzCreateResFileAtPath(path.c_str()))) return err;
  FSRef ref;
  MakeRef(child, &ref);
  if (catalogInfo && whichInfo && (err = FSSetCatalogInfo(&ref, whichInfo & kFSCatInfoSettableInfo, catalogInfo))) {
    FSDeleteObject(&ref);
    return err;
  }
  if (newRef) *newRef = ref;
  if (newSpec) SpecFromItem(child, newSpec);
  return noErr;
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
