// Picture files named by links: by path, in the document's folder, or in the folders of
// the descriptor's folder.
#include <cstring>
#include <string>
#include <vector>

#include "mac/Aliases.h"
#include "mac/MacErrors.h"
#include "mac/TextEncodingConverter.h"
#include "xtension/ozlib.h"
#include "xtension/tbxd.h"
#include "xtension/xcs.h"

namespace {

bool HasFolder(const FSSpec* spec) { return spec && spec->name[0] != 0 && ozlib_fsspecisfolder(spec); }

bool SpecOf(const FSRef* ref, FSSpec* spec) {
  return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr) == noErr;
}

// The found item resolved as an alias without asking; false for a folder or a broken alias.
bool ResolveFile(FSSpec* spec) {
  FSRef ref;
  Boolean isFolder = false, wasAlias = false;
  if (FSpMakeFSRef(spec, &ref) != noErr) return false;
  if (FSResolveAliasFile(&ref, true, &isFolder, &wasAlias) != noErr || isFolder) return false;
  return SpecOf(&ref, spec);
}

// Whether the item's name holds the name looked for (Mac Roman bytes), as characters and
// without regard to case.
bool NameHolds(const HFSUniStr255& name, ConstStr255Param want) {
  std::u16string n, w;
  for (int i = 0; i < name.length; ++i) n += char16_t(toxlower(name.unicode[i]));
  for (int i = 1; i <= want[0]; ++i) w += char16_t(toxlower(OzMacRomanToUnicode(want[i])));
  return !w.empty() && n.find(w) != std::u16string::npos;
}

// Whether a relative path goes up a folder anywhere: "::" or a ".." component.
bool ClimbsOut(ConstStr255Param path) {
  const std::string p(reinterpret_cast<const char*>(path + 1), path[0]);
  if (p.find("::") != std::string::npos) return true;
  size_t start = 0;
  for (;;) {
    const size_t end = p.find(':', start);
    if (p.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

struct Entry {
  FSRef ref;
  HFSUniStr255 name;
  bool folder;
};

// The items directly inside a folder, in the order the file system lists them.
std::vector<Entry> List(const FSSpec* folder) {
  std::vector<Entry> out;
  FSRef ref;
  FSIterator it;
  if (FSpMakeFSRef(folder, &ref) != noErr || FSOpenIterator(&ref, kFSIterateFlat, &it) != noErr) return out;
  for (;;) {
    ItemCount got = 0;
    FSCatalogInfo info;
    Entry e{};
    OSErr err = FSGetCatalogInfoBulk(it, 1, &got, nullptr, kFSCatInfoNodeFlags, &info, &e.ref, nullptr, &e.name);
    if (got == 1) {
      e.folder = info.nodeFlags & kFSNodeIsDirectoryMask;
      out.push_back(e);
    }
    if (err != noErr || got == 0) break;
  }
  FSCloseIterator(it);
  return out;
}

// The path in one folder of the descriptor's folder, else (fuzzy) its best file.
bool FindIn(const FSSpec* folder, ConstStr255Param path, bool fuzzy, FSSpec* found) {
  if (ozlib_makefsspecinfolder(folder, path, found) == noErr) return true;
  if (!fuzzy) return false;
  bool any = false;
  int shortest = 256;
  for (const Entry& e : List(folder)) {
    if (e.folder || e.name.length >= shortest || !NameHolds(e.name, path)) continue;
    FSSpec spec;
    if (!SpecOf(&e.ref, &spec)) continue;
    *found = spec;
    shortest = e.name.length;
    any = true;
  }
  return any;
}

}  // namespace

SInt16 tbxd_picturepath2handle(Handle pathrecord, ConstStr255Param path, const FSSpec* docfolder,
                               const FSSpec* ddfolder, Boolean fuzzy) {
  if (!pathrecord || !path || !path[0]) return 0;
  const bool colon = std::memchr(path + 1, ':', path[0]) != nullptr;
  FSSpec spec{};
  bool found = false;
  if (ozlib_ispathnameabsolute(path)) {
    found = ozlib_makefsspec(0, 0, path, &spec) == noErr;
  } else if (ClimbsOut(path)) {
    return 0;  // a relative path that climbs ("::") would leave the picture folders
  } else {
    if (HasFolder(docfolder)) {
      const OSErr err = ozlib_makefsspecinfolder(docfolder, path, &spec);
      if (err == noErr)
        found = true;
      else if (err != fnfErr && err != dirNFErr)
        return 0;
    }
    if (!found && HasFolder(ddfolder)) {
      for (const Entry& e : List(ddfolder)) {
        FSRef target = e.ref;
        Boolean isFolder = e.folder, wasAlias = false;
        if (!e.folder && (FSResolveAliasFile(&target, true, &isFolder, &wasAlias) != noErr || !isFolder)) continue;
        FSSpec sub;
        if (!SpecOf(&target, &sub)) continue;
        if ((found = FindIn(&sub, path, fuzzy && !colon, &spec))) break;
      }
    }
  }
  if (!found || !ResolveFile(&spec)) return 0;
  return ozlib_fsspec2pathh(pathrecord, &spec) == noErr ? 1 : 0;
}
