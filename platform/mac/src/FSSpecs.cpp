// Classic file specs (volume, parent folder id, Mac Roman name), the default
// folder and the parameter-block catalog look-up, over the FSRef calls.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "FilesInternal.h"
#include "mac/OSUtils.h"
#include "mac/TextEncodingConverter.h"

namespace ozfs {
namespace {

// Translates between specs and items, then leaves the disk work to calls that take an FSRef.
// ResolveSpec is the way in for the FSp calls: it finds the folder by volume and node number, then
// the name inside it. SpecFromItem is the way back and shortens names that don't fit; ResolveSpec
// undoes that shortening by node number. A zero volume number falls back on DefaultFolder, the one
// piece of state kept here, which HSetVol sets and HGetVol reports.
constexpr size_t kSpecNameMax = 63;
// Kept by volume number: the volume may be unmounted meanwhile.
struct DefaultFolderSetting {
  FSVolumeRefNum vol;
  std::string rel;
};
std::optional<DefaultFolderSetting> gDefaultFolder;

// The item a spec names: noErr when it exists, fnfErr when only its name is missing (parent
// and name are still set), else the error of its folder.
OSErr ResolveSpec(const FSSpec* spec, Item* parent, std::u16string* name, Item* item) {
  if (!spec) return paramErr;
  Volume* vol = spec->vRefNum == 0 ? DefaultFolder().vol : FindVolume(spec->vRefNum);
  if (!vol) return nsvErr;
  std::u16string n = FromMacRoman(spec->name);
  if (n.find(u':') != std::u16string::npos) return bdNamErr;
  if (spec->parID == fsRtParID) {  // a volume's root, named by the volume's name
    if (!n.empty() && !(vol = VolumeByName(n))) return nsvErr;
    *item = *parent = Item{vol, std::string()};
    *name = n;
    return noErr;
  }
  // Parent 0 means the default folder when vRefNum is 0 too, and otherwise the root of the volume
  // given.
  if (spec->parID == 0)
    *parent = spec->vRefNum == 0 ? DefaultFolder() : Item{vol, std::string()};
  else if (!ItemFromNode(vol, UInt32(spec->parID), parent))
    return dirNFErr;
  struct stat st;
  // A node number outlives its folder, so the disk is asked as well. lstat makes a symbolic link
  // to a folder fail the test.
  if (lstat(PosixPath(*parent).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  *name = n;
  if (n.empty()) {
    *item = *parent;
    return noErr;
  }
  OSErr err = LookupChild(*parent, n, item);
  if (err != fnfErr) return err;
  // A long name shortened to "prefix#<node id>".
  auto hash = n.rfind(u'#');
  if (hash == std::u16string::npos || hash + 1 >= n.size()) return fnfErr;
  UInt32 node = 0;
  for (size_t i = hash + 1; i < n.size(); ++i) {
    char16_t c = n[i];
    int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    // Checked before the multiplication: 0x0FFFFFFF * 16 + 15 is 0xFFFFFFFF, the largest value
    // that fits. Lower-case digits fail, as SpecFromItem writes capitals. So "#1A" gives 1 * 16 +
    // 10 = 26.
    if (d < 0 || node > 0x0FFFFFFF) return fnfErr;
    node = node * 16 + UInt32(d);
  }
  Item byNode, itsParent;
  // The number counts only when its item still exists and lies directly in the spec's folder. The
  // text before the "#" isn't compared here; FSMakeFSSpec does that.
  if (ItemFromNode(vol, node, &byNode) && ParentOf(byNode, &itsParent) &&
      itsParent.rel == parent->rel && lstat(PosixPath(byNode).c_str(), &st) == 0) {
    *item = byNode;
    return noErr;
  }
  return fnfErr;
}

// Writes a Pascal string: a length byte, then the bytes without a terminator, so "abc" becomes 3,
// a, b, c. Anything past 63 bytes is cut.
void SetSpecName(FSSpec* spec, const std::string& bytes) {
  size_t n = std::min(bytes.size(), kSpecNameMax);
  spec->name[0] = UInt8(n);
  std::memcpy(spec->name + 1, bytes.data(), n);
}

OSErr ExistingRef(const FSSpec* spec, FSRef* ref) {
  Item parent, item;
  std::u16string name;
  OSErr err = ResolveSpec(spec, &parent, &name, &item);
  if (err) return err;
  MakeRef(item, ref);
  return noErr;
}

UInt32 LocalMacTime(const UTCDateTime& d) { return OzUnixToMacTime(UTCToUnix(d)); }

}  // namespace

// A null string gives an empty name. The counter is an int because a UInt8 would wrap at a length
// of 255 and loop forever.
std::u16string FromMacRoman(ConstStr255Param s) {
  std::u16string out;
  if (!s) return out;
  for (int i = 1; i <= s[0]; ++i) out.push_back(char16_t(OzMacRomanToUnicode(s[i])));
  return out;
}

// Stops at the first character Mac Roman lacks; out then holds the part converted so far, which
// HGetVol uses as it is.
bool ToMacRoman(const std::u16string& s, std::string* out) {
  out->clear();
  for (char16_t c : s) {
    UInt8 b;
    if (!OzUnicodeToMacRoman(c, &b)) return false;
    out->push_back(char(b));
  }
  return true;
}

void SpecFromItem(const Item& item, FSSpec* spec) {
  std::memset(spec, 0, sizeof(*spec));
  spec->vRefNum = item.vol->ref;
  Item parent;
  // A root has no parent, so its spec pairs fsRtParID with the volume's name, the form ResolveSpec
  // takes apart. Asking for the parent's node number assigns one if it has none yet.
  spec->parID = ParentOf(item, &parent) ? SInt32(NodeOf(parent)) : SInt32(fsRtParID);
  std::u16string name = ItemName(item);
  std::string bytes;
  if (ToMacRoman(name, &bytes) && bytes.size() <= kSpecNameMax) {
    SetSpecName(spec, bytes);
    return;
  }
  // Too long or not Mac Roman: the mappable start of the name and the node id.
  char suffix[16];
  // A 32-bit number gives up to eight digits, so ten bytes with "#" and the terminator. Node 26
  // gives "#1A".
  std::snprintf(suffix, sizeof(suffix), "#%X", unsigned(NodeOf(item)));
  std::string prefix;
  for (char16_t c : name) {
    UInt8 b;
    // Leaves room for the suffix within 63 bytes: with "#1A" the prefix ends at 60.
    if (prefix.size() + std::strlen(suffix) >= kSpecNameMax) break;
    // Unmappable characters are skipped, and so is "#", which leaves the suffix's as the only one
    // in the name.
    if (OzUnicodeToMacRoman(c, &b) && b != '#') prefix.push_back(char(b));
  }
  SetSpecName(spec, prefix + suffix);
}

// Checks the setting on each call, since its volume may have been unmounted or its folder removed.
// A stale setting is dropped, and the process's working folder takes over.
Item DefaultFolder() {
  if (gDefaultFolder) {
    struct stat st;
    Item set{FindVolume(gDefaultFolder->vol), gDefaultFolder->rel};
    if (set.vol && lstat(PosixPath(set).c_str(), &st) == 0) return set;
    gDefaultFolder.reset();
  }
  char buf[PATH_MAX];
  Item item{BootVolume(), std::string()};
  if (getcwd(buf, sizeof(buf))) ItemFromPosix(buf, &item);
  return item;
}

}  // namespace ozfs

using namespace ozfs;

// Fills a spec for a child that may not exist yet. fnfErr then comes with a usable spec, ready for
// FSpCreate, while other errors past the null check leave it zeroed.
OSErr OzFSSpecOfChild(const FSRef* parent, const HFSUniStr255* name, FSSpec* spec) {
  if (!parent || !name || !spec) return paramErr;
  std::memset(spec, 0, sizeof(*spec));
  Item folder, child;
  if (OSErr err = Resolve(parent, &folder)) return err;
  const std::u16string n(reinterpret_cast<const char16_t*>(name->unicode), name->length);
  OSErr err = LookupChild(folder, n, &child);
  if (err == errFSNotAFolder) return dirNFErr;
  if (err != noErr && err != fnfErr) return err;
  if (err == noErr) {
    SpecFromItem(child, spec);
    return noErr;
  }
  std::string bytes;
  // The "#" form needs a node number that leads to an existing item, so a missing one must fit as
  // it is: Mac Roman, 63 bytes at most.
  if (n.empty() || !ToMacRoman(n, &bytes) || bytes.size() > kSpecNameMax) return bdNamErr;
  spec->vRefNum = folder.vol->ref;
  spec->parID = SInt32(NodeOf(folder));
  SetSpecName(spec, bytes);
  return fnfErr;
}

// Walks a Mac path one segment at a time from a start folder. Full paths carry their own volume,
// and vRefNum and dirID are then ignored; partial ones start from those two.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (!spec) return paramErr;
  std::memset(spec, 0, sizeof(*spec));
  std::u16string path = FromMacRoman(fileName);
  Item cur;
  size_t start = 0;
  auto colon = path.find(u':');
  if (colon != std::u16string::npos && colon > 0) {  // a full path: volume name first
    Volume* v = VolumeByName(path.substr(0, colon));
    if (!v) return nsvErr;
    cur = Item{v, std::string()};
    start = colon + 1;
  } else {
    Volume* v = vRefNum == 0 ? DefaultFolder().vol : FindVolume(vRefNum);
    if (!v) return nsvErr;
    if (dirID == 0)
      cur = vRefNum == 0 ? DefaultFolder() : Item{v, std::string()};
    else if (dirID == fsRtParID) {  // the name is the volume's
      cur = Item{v, std::string()};
      if (!path.empty() && path[0] != u':') {
        auto end = path.find(u':');
        Volume* named = VolumeByName(path.substr(0, end));
        if (!named) return nsvErr;
        cur = Item{named, std::string()};
        start = end == std::u16string::npos ? path.size() : end + 1;
      }
    } else if (!ItemFromNode(v, UInt32(dirID), &cur)) {
      return dirNFErr;
    }
    struct stat st;
    if (lstat(PosixPath(cur).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
    if (start == 0 && !path.empty() && path[0] == u':') start = 1;  // a partial path
  }
  std::vector<std::u16string> segments;
  // Runs to i == path.size() so that a final colon yields an empty segment. ":a::b" gives "a", "",
  // "b"; an empty path gives one empty segment, dropped below, so the start folder itself is the
  // answer.
  for (size_t i = start; i <= path.size();) {
    size_t end = path.find(u':', i);
    if (end == std::u16string::npos) end = path.size();
    segments.push_back(path.substr(i, end - i));
    i = end + 1;
  }
  if (!segments.empty() && segments.back().empty()) segments.pop_back();  // a trailing ":"
  for (size_t i = 0; i < segments.size(); ++i) {
    bool last = i + 1 == segments.size();
    if (segments[i].empty()) {  // "::" goes up one folder
      Item parent;
      if (!ParentOf(cur, &parent)) return dirNFErr;
      cur = parent;
      continue;
    }
    Item child;
    OSErr err = LookupChild(cur, segments[i], &child);
    if (err == fnfErr || err == bdNamErr) {
      if (!last) return dirNFErr;
      std::string bytes;
      ToMacRoman(segments[i], &bytes);
      if (err == bdNamErr || bytes.size() > 63) return bdNamErr;
      // The folder exists and just the name is missing, so the caller can create the item with
      // this spec.
      spec->vRefNum = cur.vol->ref;
      spec->parID = SInt32(NodeOf(cur));
      SetSpecName(spec, bytes);
      // A long name's shortened form, exactly as a spec of that item holds it, names it.
      Item parent, item;
      std::u16string name;
      FSSpec its;
      // ResolveSpec reads the spec just filled and may follow a node number. Comparing the name
      // bytes with the item's own short form keeps a name with another prefix but the same number
      // from matching.
      if (err == fnfErr && ResolveSpec(spec, &parent, &name, &item) == noErr &&
          (SpecFromItem(item, &its), std::memcmp(its.name, spec->name, size_t(spec->name[0]) + 1) == 0)) {
        *spec = its;
        return noErr;
      }
      return fnfErr;
    }
    if (err == errFSNotAFolder) return dirNFErr;
    if (err) return err;
    if (!last) {
      struct stat st;
      if (stat(PosixPath(child).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
    }
    cur = child;
  }
  SpecFromItem(cur, spec);
  return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (!newRef) return paramErr;
  return ExistingRef(source, newRef);
}

namespace {
// Expects fnfErr from ResolveSpec, the one error that still leaves parent and name set. A
// shortened name that leads to an existing item counts as a duplicate.
OSErr CreateFromSpec(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode script) {
  Item parent, item;
  std::u16string name;
  OSErr err = ResolveSpec(spec, &parent, &name, &item);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  FSRef parentRef;
  MakeRef(parent, &parentRef);
  FSCatalogInfo info{};
  FSCatalogInfoBitmap which = kFSCatInfoTextEncoding;
  UpgradeScriptInfoToTextEncoding(script, 0, 0, nullptr, &info.textEncodingHint);
  FileInfo fi{};
  fi.fileType = fileType;
  fi.fileCreator = creator;
  std::memcpy(info.finderInfo, &fi, sizeof(fi));
  which |= kFSCatInfoFinderInfo;
  return FSCreateFileUnicode(&parentRef, name.size(), reinterpret_cast<const UniChar*>(name.data()), which,
                             &info, nullptr, nullptr);
}
}  // namespace

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag) {
  return CreateFromSpec(spec, creator, fileType, scriptTag);
}

OSErr FSpDelete(const FSSpec* spec) {
  FSRef ref;
  OSErr err = ExistingRef(spec, &ref);
  return err ? err : FSDeleteObject(&ref);
}

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum) {
  if (refNum) *refNum = 0;
  FSRef ref;
  OSErr err = ExistingRef(spec, &ref);
  return err ? err : FSOpenFork(&ref, 0, nullptr, permission, refNum);
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
  if (!fndrInfo) return paramErr;
  FSRef ref;
  OSErr err = ExistingRef(spec, &ref);
  FSCatalogInfo info;
  if (!err) err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags | kFSCatInfoFinderInfo, &info, nullptr,
                                   nullptr, nullptr);
  if (err) return err;
  if (info.nodeFlags & kFSNodeIsDirectoryMask) return notAFileErr;
  std::memcpy(fndrInfo, info.finderInfo, sizeof(*fndrInfo));
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
  if (!fndrInfo) return paramErr;
  FSRef ref;
  OSErr err = ExistingRef(spec, &ref);
  if (err) return err;
  // Zeroed so that no stray bytes go along. FSSetCatalogInfo replaces the whole Finder record, so
  // a caller changing one field starts from FSpGetFInfo's answer.
  FSCatalogInfo info{};
  std::memcpy(info.finderInfo, fndrInfo, sizeof(*fndrInfo));
  return FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
}

namespace {
OSErr SetLock(const FSSpec* spec, bool on) {
  FSRef ref;
  OSErr err = ExistingRef(spec, &ref);
  FSCatalogInfo info{};
  if (!err) err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
  if (err) return err;
  info.nodeFlags = UInt16(on ? info.nodeFlags | kFSNodeLockedMask : info.nodeFlags & ~kFSNodeLockedMask);
  return FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info);
}
}  // namespace

OSErr FSpSetFLock(const FSSpec* spec) { return SetLock(spec, true); }
OSErr FSpRstFLock(const FSSpec* spec) { return SetLock(spec, false); }

OSErr HGetVol(StringPtr volName, SInt16* vRefNum, SInt32* dirID) {
  Item d = DefaultFolder();
  if (vRefNum) *vRefNum = d.vol->ref;
  if (dirID) *dirID = SInt32(NodeOf(d));
  if (volName) {
    std::string bytes;
    ToMacRoman(OzUTF8ToUTF16(d.vol->name), &bytes);
    bytes.resize(std::min<size_t>(bytes.size(), 27));
    volName[0] = UInt8(bytes.size());
    std::memcpy(volName + 1, bytes.data(), bytes.size());
  }
  return noErr;
}

// A non-empty name wins over vRefNum, and what follows its colon is ignored: "HD:a" picks "HD".
// Nothing is stored until the folder has been found on disk, so a failure keeps the former
// default.
OSErr HSetVol(ConstStr255Param volName, SInt16 vRefNum, SInt32 dirID) {
  Volume* v = nullptr;
  if (volName && volName[0]) {
    std::u16string n = FromMacRoman(volName);
    if (auto colon = n.find(u':'); colon != std::u16string::npos) n.resize(colon);
    v = VolumeByName(n);
  } else {
    v = vRefNum == 0 ? DefaultFolder().vol : FindVolume(vRefNum);
  }
  if (!v) return nsvErr;
  Item folder{v, std::string()};
  if (dirID != 0 && dirID != fsRtDirID && !ItemFromNode(v, UInt32(dirID), &folder)) return dirNFErr;
  struct stat st;
  if (lstat(PosixPath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  gDefaultFolder = DefaultFolderSetting{folder.vol->ref, folder.rel};
  return noErr;
}

// ioFDirIndex picks the item: above 0 the n-th of folder ioDirID, 0 the one ioNamePtr names, below
// 0 the folder ioDirID itself, with ioNamePtr used for output alone.
OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  if (!pb) return paramErr;
  OzCatInfoHeader& h = pb->hdr;
  auto done = [&](OSErr err) { return h.ioResult = err; };
  FSRef ref;
  OSErr err;
  FSSpec spec;
  if (h.ioFDirIndex > 0) {  // the n-th item of the folder
    err = FSMakeFSSpec(h.ioVRefNum, h.ioDirID, nullptr, &spec);
    if (!err) err = FSpMakeFSRef(&spec, &ref);
    if (err) return done(err == fnfErr ? OSErr(dirNFErr) : err);
    FSIterator it;
    if ((err = FSOpenIterator(&ref, kFSIterateFlat, &it))) return done(err);
    ItemCount got = 0;
    // Steps one item at a time and lets ref be overwritten, so index 3 ends on the third. Past the
    // last item got is 0 and the caller sees fnfErr, which can end its loop over indexes.
    for (SInt16 i = 0; i < h.ioFDirIndex && !err; ++i) err = FSGetCatalogInfoBulk(it, 1, &got, nullptr, 0, nullptr, &ref, nullptr, nullptr);
    FSCloseIterator(it);
    if (got != 1) return done(fnfErr);
  } else {
    ConstStr255Param name = h.ioFDirIndex < 0 ? nullptr : h.ioNamePtr;
    err = FSMakeFSSpec(h.ioVRefNum, h.ioDirID, name, &spec);
    if (!err) err = FSpMakeFSRef(&spec, &ref);
    if (err) return done(err);
  }
  FSCatalogInfo info;
  HFSUniStr255 uname;
  FSSpec self;
  err = FSGetCatalogInfo(&ref, kFSCatInfoGettableInfo, &info, &uname, &self, nullptr);
  if (err) return done(err);
  if (h.ioNamePtr && (h.ioFDirIndex != 0 || h.ioNamePtr[0] == 0))
    std::memcpy(h.ioNamePtr, self.name, size_t(self.name[0]) + 1);
  h.ioVRefNum = info.volume;
  bool dir = info.nodeFlags & kFSNodeIsDirectoryMask;
  h.ioFlAttrib = SInt8((dir ? kioFlAttribDirMask : 0) |
                       ((info.nodeFlags & kFSNodeLockedMask) ? kioFlAttribLockedMask : 0));
  if (dir) {
    DirInfo& d = pb->dirInfo;
    d.ioDrDirID = SInt32(info.nodeID);
    std::memset(&d.ioDrUsrWds, 0, sizeof(d.ioDrUsrWds));
    // Larger values are held at the field's limit instead of wrapping; 70000 items read as 65535.
    d.ioDrNmFls = UInt16(std::min<UInt32>(info.valence, 0xFFFF));
    d.ioDrCrDat = LocalMacTime(info.createDate);
    d.ioDrMdDat = LocalMacTime(info.contentModDate);
    d.ioDrParID = SInt32(info.parentDirID);
  } else {
    HFileInfo& f = pb->hFileInfo;
    f.ioDirID = SInt32(info.nodeID);
    std::memcpy(&f.ioFlFndrInfo, info.finderInfo, sizeof(f.ioFlFndrInfo));
    f.ioFlLgLen = SInt32(std::min<UInt64>(info.dataLogicalSize, INT32_MAX));
    f.ioFlRLgLen = 0;
    f.ioFlCrDat = LocalMacTime(info.createDate);
    f.ioFlMdDat = LocalMacTime(info.contentModDate);
    f.ioFlParID = SInt32(info.parentDirID);
  }
  return done(noErr);
}

OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode textScriptID, LangCode, SInt16, ConstStr255Param,
                                         TextEncoding* encoding) {
  if (!encoding) return paramErr;
  *encoding = textScriptID < 0 ? kTextEncodingMacRoman : TextEncoding(textScriptID);
  return noErr;
}

// Also gives the path a missing item would have, provided its folder exists; other failures give
// an empty string.
std::string OzFSSpecPOSIXPath(const FSSpec* spec) {
  Item parent, item;
  std::u16string name;
  OSErr err = ResolveSpec(spec, &parent, &name, &item);
  if (err == noErr) return PosixPath(item);
  if (err != fnfErr) return std::string();
  Item child{parent.vol, parent.rel.empty() ? ToPosixName(name) : parent.rel + "/" + ToPosixName(name)};
  return PosixPath(child);
}
