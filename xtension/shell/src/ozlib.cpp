// The XTension's utility layer (xtension/ozlib.h) over the QuarkXPress substitute and the
// Mac OS one: sections, in order, strings (Pascal strings, case-folded comparison), files
// and folders (specs, paths, aliases, the XTension's folders), and the error map, the
// environment record and versions. What a reader must know: strings here are Pascal
// strings (a length byte, then at most 255 bytes) in the system script.
#include "xtension/ozlib.h"

#include <cstring>
#include <string>
#include <vector>

#include "mac/Aliases.h"
#include "mac/CFBundle.h"
#include "mac/Folders.h"
#include "mac/Gestalt.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPApplication.h"
#include "xpress/XPErrors.h"
#include "xtension/ozcvt.h"

// Array of ozlib_errorentry indexed from 1; entry 0 is never filled. It is null while no map
// exists, and ozlib_disposemaperror frees both the entries' texts and the array.
Handle ozlib_errormaph = nullptr;
ozlib_environment ozlib_environ = {};

namespace {

// Folds ASCII letters only, so accented Mac Roman letters must match exactly in patterns and
// extensions.
SInt32 Fold(SInt32 c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Cuts the text at 255 bytes, the most a length byte can state. With n at 0 the bytes pointer is
// not read, so it may be null.
void SetP(StringPtr out, const UInt8* bytes, SInt32 n) {
  if (n > 255) n = 255;
  out[0] = UInt8(n);
  if (n > 0) std::memcpy(out + 1, bytes, size_t(n));
}

// The capacity goes in as n and comes back as the number of units written. The result has no
// terminator, so callers that compare with xcsicmp push a 0 first.
std::vector<xchar> MacToUnits(const UInt8* bytes, SInt32 n) {
  std::vector<xchar> u(static_cast<size_t>(n));
  SInt32 cap = n;
  ozlib_cvtu2xchars(bytes, n, kOzEncMacRoman, u.data(), &cap);
  u.resize(size_t(cap));
  return u;
}

// Mac Roman bytes of UTF-16 units, '?' for what Mac Roman lacks; false when over `room`.
bool UnitsToMac(const UniChar* u, SInt32 n, std::string* out, SInt32 room) {
  std::vector<UInt8> bytes(size_t(n) + 1);
  SInt32 cap = SInt32(bytes.size());
  ozlib_cvtx2uchars(u, n, bytes.data(), &cap, kOzEncMacRoman);
  out->assign(reinterpret_cast<char*>(bytes.data()), size_t(cap));
  return cap <= room;
}

// A failed catalog call also answers false, so false does not prove that the item is a file.
bool IsFolder(const FSRef* ref) {
  FSCatalogInfo info;
  return FSGetCatalogInfo(ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
         (info.nodeFlags & kFSNodeIsDirectoryMask);
}

// For a volume's root the parent equals the reference itself; FolderPath relies on that to know it
// has reached the top.
OSErr ParentOf(const FSRef* ref, FSRef* parent) {
  FSCatalogInfo info;
  OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeID, &info, nullptr, nullptr, parent);
  if (err == noErr && info.nodeID == UInt32(fsRtDirID)) *parent = *ref;  // a volume's root stays
  return err;
}

// Asks for volumes by index from 1 until nsvErr says there are no more. A volume that fails with
// another error is skipped, so one bad volume does not hide those after it. Names are compared
// without regard to case.
OSErr VolumeRoot(const std::vector<xchar>& name, FSRef* root) {
  std::vector<xchar> wanted = name;
  wanted.push_back(0);
  for (ItemCount i = 1;; ++i) {
    HFSUniStr255 vname;
    FSRef ref;
    OSErr err = FSGetVolumeInfo(0, i, nullptr, kFSVolInfoNone, nullptr, &vname, &ref);
    if (err == nsvErr) return nsvErr;
    if (err != noErr) continue;
    std::vector<xchar> have(vname.unicode, vname.unicode + vname.length);
    have.push_back(0);
    if (xcsicmp(have.data(), wanted.data()) == 0) {
      *root = ref;
      return noErr;
    }
  }
}

OSErr SpecOfRef(const FSRef* ref, FSSpec* spec) {
  return FSGetCatalogInfo(ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
}

// The folder a (volume, folder) pair names, as a reference.
OSErr FolderRef(SInt16 volume, SInt32 folder, FSRef* ref) {
  FSSpec spec;
  OSErr err = FSMakeFSSpec(volume, folder, nullptr, &spec);
  if (err == noErr) err = FSpMakeFSRef(&spec, ref);
  // ozlib_makefsspec uses fnfErr to say that the last item is missing but its spec is ready for
  // creating. A missing start folder must not look like that, so it becomes dirNFErr.
  if (err == fnfErr) err = dirNFErr;
  return err;
}

OSErr AppendName(const FSRef* ref, std::string* path) {
  FSCatalogInfo info;
  HFSUniStr255 name;
  OSErr err = FSGetCatalogInfo(ref, kFSCatInfoNodeID | kFSCatInfoVolume, &info, &name, nullptr, nullptr);
  if (err != noErr) return err;
  // For a root folder the name is taken from the volume's own record instead of the catalog entry.
  if (info.nodeID == UInt32(fsRtDirID))
    err = FSGetVolumeInfo(info.volume, 0, nullptr, kFSVolInfoNone, nullptr, &name, nullptr);
  std::string bytes;
  UnitsToMac(name.unicode, name.length, &bytes, 255);
  *path = bytes + ":" + *path;
  return err;
}

// "Volume:Folder:" of a folder.
OSErr FolderPath(const FSRef* folder, std::string* path) {
  path->clear();
  FSRef cur = *folder;
  // The path grows from the inside out: for Disk:Jobs:May it is "May:", then "Jobs:May:", then
  // "Disk:Jobs:May:". The limit ends a walk that never meets a root, and the result is then ioErr.
  for (int depth = 0; depth < 1000; ++depth) {
    OSErr err = AppendName(&cur, path);
    if (err != noErr) return err;
    FSRef parent;
    if ((err = ParentOf(&cur, &parent)) != noErr) return err;
    if (FSCompareFSRefs(&parent, &cur) == noErr) return noErr;
    cur = parent;
  }
  return ioErr;
}

// The caller owns the returned string and must release it.
CFStringRef NewCFString(const char* utf8) {
  std::u16string u = OzUTF8ToUTF16(utf8);
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(u.data()),
                                      CFIndex(u.size()));
}

}  // namespace

// ---- Strings ----

SInt16 ozlib_str2long(SInt32* value, ConstStr255Param text) {
  // Accepts spaces, an optional minus sign, digits and trailing spaces. On failure the answer is 0
  // and *value is left as it was.
  if (!text) return 0;
  SInt32 n = text[0], i = 0;
  const UInt8* s = text + 1;
  while (i < n && s[i] == ' ') ++i;
  bool neg = i < n && s[i] == '-';
  if (neg) ++i;
  SInt64 v = 0;
  SInt32 digits = 0;
  for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
    v = v * 10 + (s[i] - '0');
    // One more than INT32_MAX is let through here because the sign is applied later: "-2147483648"
    // is valid, while "2147483648" is refused by the check after the sign. Stopping early also
    // keeps a long run of digits from overflowing v.
    if (v > SInt64(INT32_MAX) + 1) return 0;  // outside 32 bits
  }
  while (i < n && s[i] == ' ') ++i;
  // "-" fails for want of a digit and "12a" because i stops before the end; " 42 " passes.
  if (!digits || i != n) return 0;
  if (neg) v = -v;
  if (v > INT32_MAX) return 0;
  if (value) *value = SInt32(v);
  return 1;
}

SInt16 ozlib_strcontains(ConstStr255Param text, UInt8 byte) {
  return text && std::memchr(text + 1, byte, text[0]) ? 1 : 0;
}

void ozlib_filenamefrompath(StringPtr name, ConstStr255Param path) {
  // start ends up just past the last separator, so "Disk:Jobs/a.txt" gives "a.txt". A path that
  // ends in a separator gives an empty name.
  SInt32 n = path ? path[0] : 0, start = 0;
  for (SInt32 i = 0; i < n; ++i)
    if (path[1 + i] == '\\' || path[1 + i] == '/' || path[1 + i] == ':') start = i + 1;
  SetP(name, path ? path + 1 + start : nullptr, n - start);
}

// Matches a whole name against one pattern in which '*' is the sole wildcard. Lengths are passed
// separately, so the recursive calls can work on the tails of both strings without copying. An
// empty name fits only an empty pattern.
SInt16 ozlib_namefitspattern(const UInt8* name, SInt32 nlen, const UInt8* pat, SInt32 plen) {
  if (nlen <= 0) return plen <= 0;
  SInt32 i = 0, j = 0;
  while (i < nlen) {
    if (j >= plen) return 0;  // the pattern ended before the name
    if (pat[j] != '*') {
      if (Fold(pat[j]) != Fold(name[i])) return 0;
      ++i, ++j;
      // The name is used up, so the pattern must be too: "abc" does not fit "abc*". A '*' in the
      // middle may still stand for nothing, as "abc" fits "ab*c".
      if (i == nlen) return j == plen;  // a trailing '*' needs a character
      continue;
    }
    // A final '*' takes whatever is left, and so does a final "*.", which therefore also fits
    // names without a dot.
    if (j == plen - 1 || (j == plen - 2 && pat[j + 1] == '.')) return 1;
    // Tries each place where the character after the '*' occurs. For "a.b.txt" and "*.txt", the
    // first dot leaves "b.txt" against "txt", which fails; the second leaves "txt" against "txt",
    // which fits.
    SInt32 k = Fold(pat[j + 1]);
    for (;;) {  // each place of k in the rest of the name, until the rest matches
      while (i < nlen && Fold(name[i]) != k) ++i;
      if (i == nlen) return 0;
      ++i;
      // The character found was the name's last, so it fits only if it was also the pattern's
      // last.
      if (i == nlen) return j + 2 == plen;
      if (ozlib_namefitspattern(name + i, nlen - i, pat + j + 2, plen - j - 2)) return 1;
    }
  }
  return 0;
}

SInt16 ozlib_fileinpattern(ConstStr255Param name, ConstStr255Param patterns) {
  if (!name || !patterns) return 0;
  SInt32 n = patterns[0], start = 0;
  // i runs one past the end so that the last pattern, which has no ';' after it, is tested too.
  // Spaces around a ';' are part of the pattern.
  for (SInt32 i = 0; i <= n; ++i) {
    if (i < n && patterns[1 + i] != ';') continue;
    if (ozlib_namefitspattern(name + 1, name[0], patterns + 1 + start, i - start)) return 1;
    start = i + 1;
  }
  return 0;
}

void GetIndXString(xchar* text, SInt32 capacity, SInt16 list, SInt16 index) {
  if (!text || capacity <= 0) return;
  Str255 item;
  GetIndString(item, list, index);
  // The item is appended, so the buffer must be an empty string first.
  text[0] = 0;
  xcscat_strn(text, capacity, item + 1, item[0]);
}

void GetResQString(QXStringRef* text, SInt16 list, SInt16 index) {
  if (!text) return;
  // Room for the 255 characters of the longest Pascal string and a terminator.
  xchar units[256];
  GetIndXString(units, 256, list, index);
  if (xcsget_qxstring(units, text) != 0) *text = nullptr;
}

// ---- Files and folders ----

OSErr ozlib_fsspec2pathh(Handle handle, const FSSpec* spec) {
  if (!handle || !spec) return paramErr;
  // The block holds two bytes of flags, the volume at 2, the folder ID at 4, and the Pascal name
  // at kOzPathHandleNameOffset. It is grown when too small but never shrunk, so a shorter name can
  // leave old bytes behind it.
  Size need = kOzPathHandleNameOffset + 1 + spec->name[0];
  const Size had = GetHandleSize(handle);
  if (had < need) {
    SetHandleSize(handle, need);
    if (OSErr err = MemError()) return err;
  }
  // Taken after the resize, because SetHandleSize may move the block.
  UInt8* p = reinterpret_cast<UInt8*>(*handle);
  // Flags already stored by ozlib_setpathhflags survive a new path; they are zeroed only when the
  // handle had no room for them before.
  if (had < 2) std::memset(p, 0, 2);
  std::memcpy(p + 2, &spec->vRefNum, 2);
  std::memcpy(p + 4, &spec->parID, 4);
  std::memcpy(p + kOzPathHandleNameOffset, spec->name, size_t(spec->name[0]) + 1);
  return noErr;
}

void ozlib_setpathhflags(Handle handle, SInt16 flags) {
  if (handle && *handle && GetHandleSize(handle) >= 2) std::memcpy(*handle, &flags, 2);
}

SInt16 ozlib_getpathhflags(Handle handle) {
  SInt16 flags = 0;
  // A null, purged or too short handle reads as flags 0.
  if (handle && *handle && GetHandleSize(handle) >= 2) std::memcpy(&flags, *handle, 2);
  return flags;
}

OSErr ozlib_pathh2fsspec(FSSpec* spec, Handle handle) {
  if (!spec || !handle || !*handle) return paramErr;
  Size size = GetHandleSize(handle);
  const UInt8* p = reinterpret_cast<const UInt8*>(*handle);
  // The first test must come before the second, which reads the name's length byte. Together they
  // make sure that the whole name lies inside the block before it is copied.
  if (size <= kOzPathHandleNameOffset || size < kOzPathHandleNameOffset + 1 + p[kOzPathHandleNameOffset])
    return paramErr;
  SInt16 volume;
  SInt32 folder;
  Str255 name;
  std::memcpy(&volume, p + 2, 2);
  std::memcpy(&folder, p + 4, 4);
  std::memcpy(name, p + kOzPathHandleNameOffset, size_t(p[kOzPathHandleNameOffset]) + 1);
  return FSMakeFSSpec(volume, folder, name, spec);
}

OSErr ozlib_makefsspec(SInt16 volume, SInt32 folder, ConstStr255Param path, FSSpec* spec) {
  // There are three kinds of outcome: noErr with the spec of an existing item, fnfErr with a
  // filled spec that the caller can use to create the item, and other errors, after which the spec
  // is of no use. An absolute path ignores volume and folder.
  if (!spec) return paramErr;
  std::memset(spec, 0, sizeof *spec);
  SInt32 n = path ? path[0] : 0;
  const UInt8* p = path ? path + 1 : nullptr;
  FSRef cur;
  SInt32 i = 0;
  OSErr err;
  if (ozlib_ispathnameabsolute(path)) {
    // The test for an absolute path has already found a colon, so this search succeeds. For
    // "Disk:Jobs" the volume is "Disk", i becomes 5 and the walker gets "Jobs".
    const UInt8* colon = static_cast<const UInt8*>(std::memchr(p, ':', size_t(n)));
    if ((err = VolumeRoot(MacToUnits(p, SInt32(colon - p)), &cur)) != noErr) return err;
    i = SInt32(colon - p) + 1;
  } else {
    if ((err = FolderRef(volume, folder, &cur)) != noErr) return err;  // the walker takes a leading ':'
  }
  // The one colon-path walker, in units; ".." at a volume's root stays there.
  const std::vector<xchar> units = MacToUnits(p + i, n - i);
  FSRef reached;
  size_t at = 0, len = 0;
  err = OzWalkColonPath(cur, units.data(), units.size(), kOzColonPathRootStays, &reached, &at, &len);
  if (err == fnfErr || err == bdNamErr) {
    // A missing item with a name over 31 units gets bdNamErr instead of a spec, so the caller is
    // not led to create it.
    if (len > 31) return bdNamErr;
    // Missing: a spec in its folder, so that the caller can create it.
    FSCatalogInfo info;
    if ((err = FSGetCatalogInfo(&reached, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr)))
      return err;
    spec->vRefNum = info.volume;
    spec->parID = SInt32(info.nodeID);
    // The walker reports the missing name's place in units, which is used here as an offset in
    // bytes. That relies on one unit for each Mac Roman byte.
    SetP(spec->name, p + i + at, SInt32(len));
    return fnfErr;
  }
  // Something on the way turned out not to be a folder.
  if (err == errFSNotAFolder) return dirNFErr;
  if (err != noErr) return err;
  cur = reached;
  return SpecOfRef(&cur, spec);
}

OSErr ozlib_makefsspecinfolder(const FSSpec* folder, ConstStr255Param path, FSSpec* spec) {
  FSRef ref;
  if (!folder || FSpMakeFSRef(folder, &ref) != noErr || !IsFolder(&ref)) return dirNFErr;
  FSCatalogInfo info;
  // A spec names an item inside its parent, so its parID is not the folder's own ID. The lookup
  // gets that ID, from which the relative path then starts.
  OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  return ozlib_makefsspec(info.volume, SInt32(info.nodeID), path, spec);
}

SInt16 ozlib_folderexists(ConstStr255Param path) {
  FSSpec spec;
  // A path whose last item is missing gives fnfErr and so counts as not existing, although a spec
  // was made.
  return ozlib_makefsspec(0, 0, path, &spec) == noErr && ozlib_fsspecisfolder(&spec);
}

SInt16 ozlib_fsspecisfolder(const FSSpec* spec) {
  FSRef ref;
  return spec && FSpMakeFSRef(spec, &ref) == noErr && IsFolder(&ref);
}

SInt16 ozlib_ispathnameabsolute(ConstStr255Param path) {
  // "Disk:" and "Disk:Jobs" are absolute; "Jobs" has no colon and ":Jobs" starts with one, so both
  // are relative.
  return path && path[0] > 0 && path[1] != ':' && std::memchr(path + 1, ':', path[0]) ? 1 : 0;
}

OSErr ozlib_getnamefromfsspec(StringPtr name, const FSSpec* spec) {
  if (!name || !spec) return paramErr;
  // The name is emptied first. For a missing item it then holds the spec's own name although an
  // error is returned, so a caller can still show it.
  name[0] = 0;
  if (spec->name[0] == 0) return noErr;
  FSRef ref;
  OSErr err = FSpMakeFSRef(spec, &ref);
  if (err != noErr) {  // not there (yet): its own short name
    std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
    return err;
  }
  auto* uname = reinterpret_cast<HFSUniStr255*>(NewPtr(sizeof(HFSUniStr255)));
  if (!uname) return memFullErr;
  err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, uname, nullptr, nullptr);
  if (err == noErr) {
    std::string bytes;
    UnitsToMac(uname->unicode, uname->length, &bytes, 255);
    SetP(name, reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size()));
  }
  DisposePtr(reinterpret_cast<Ptr>(uname));
  return err;
}

OSErr ozlib_getpathfromfsspec(StringPtr path, const FSSpec* spec) {
  if (!path || !spec) return paramErr;
  path[0] = 0;
  FSRef ref, folder;
  std::string text, leaf;
  // An existing folder gives a path ending in a colon, an existing file its folder's path and its
  // name. A missing item is still given a path as long as its parent folder can be found.
  if (FSpMakeFSRef(spec, &ref) == noErr) {
    if (IsFolder(&ref)) {
      folder = ref;
    } else if (ParentOf(&ref, &folder) != noErr) {
      return ioErr;
    } else {
      // Starts with the spec's name and replaces it with the catalog's full name when that can be
      // read.
      leaf.assign(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
      HFSUniStr255 uname;
      if (FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &uname, nullptr, nullptr) == noErr)
        UnitsToMac(uname.unicode, uname.length, &leaf, 255);
    }
  } else if (FolderRef(spec->vRefNum, spec->parID, &folder) == noErr) {
    leaf.assign(reinterpret_cast<const char*>(spec->name + 1), spec->name[0]);
  } else {
    return ioErr;
  }
  if (FolderPath(&folder, &text) != noErr) return ioErr;
  text += leaf;
  // A path over 255 bytes is refused, not cut, since a cut path would name another item.
  if (text.size() > 255) return ioErr;
  SetP(path, reinterpret_cast<const UInt8*>(text.data()), SInt32(text.size()));
  return noErr;
}

OSErr ozlib_gethostpath(StringPtr path) { return xpf_gethostpath(path); }

OSErr xpf_gethostpath(StringPtr path) {
  if (!path) return paramErr;
  path[0] = 0;
  FSRef folder;
  OSErr err = xtgetappfolder(&folder);
  std::string text;
  if (err == noErr) err = FolderPath(&folder, &text);
  // As in ozlib_getpathfromfsspec, a path that is too long is an error. On success the path ends
  // in a colon, which ozlib_openprefdata builds on.
  if (err == noErr && text.size() > 255) err = ioErr;
  if (err == noErr) SetP(path, reinterpret_cast<const UInt8*>(text.data()), SInt32(text.size()));
  return err;
}

SInt16 ozlib_getdocfsspec(FSSpec* spec, XPDocRef document) {
  if (!spec) return 0;
  // A document of 0 stands for the front one.
  return xtgetprojectfsspec(document == 0 ? xtgetfrontdoc() : document, spec) == noErr;
}

OSErr ozlib_getlayoutname(xchar* text, SInt32 capacity, XPLayoutRef layout) {
  if (!text || capacity <= 0) return paramErr;
  text[0] = 0;
  QXStringRef name = nullptr;
  OSErr err = xtgetlayoutname(layout, &name);
  // A name that cannot be copied into the buffer gives qErr; the string is destroyed on either
  // path.
  if (err == noErr && xcscpy_qxstring(text, capacity, name) != 0) err = qErr;
  QXStringDestroy(name);
  return err;
}

// Returns the first file, in the iterator's order, whose name ends in the given extension,
// ignoring case. The extension needs its dot: "tif" would also fit "motif". Failures to find or
// open the folder are reported as fnfErr too.
OSErr ozlib_findfirstfilebyext(FSSpec* spec, ConstStr255Param folderPath, ConstStr255Param extension) {
  FSSpec folder;
  FSRef ref;
  if (!spec || !extension || ozlib_makefsspec(0, 0, folderPath, &folder) != noErr ||
      FSpMakeFSRef(&folder, &ref) != noErr)
    return fnfErr;
  FSIterator it;
  if (FSOpenIterator(&ref, kFSIterateFlat, &it) != noErr) return fnfErr;
  std::vector<xchar> ext = MacToUnits(extension + 1, extension[0]);
  OSErr result = fnfErr;
  for (;;) {
    ItemCount got = 0;
    FSCatalogInfo info;
    FSRef item;
    HFSUniStr255 name;
    OSErr err = FSGetCatalogInfoBulk(it, 1, &got, nullptr, kFSCatInfoNodeFlags, &info, &item, nullptr, &name);
    // The item is looked at before err, because the bulk call can deliver the last item together
    // with its end-of-list error. The name must be longer than the extension, so a file called
    // just ".tif" is passed over.
    if (got == 1 && !(info.nodeFlags & kFSNodeIsDirectoryMask) && name.length > ext.size()) {
      std::vector<xchar> tail(name.unicode + name.length - ext.size(), name.unicode + name.length);
      tail.push_back(0);
      std::vector<xchar> want = ext;
      want.push_back(0);
      if (xcsicmp(tail.data(), want.data()) == 0) {
        result = SpecOfRef(&item, spec);
        break;
      }
    }
    if (err != noErr || got == 0) break;
  }
  FSCloseIterator(it);
  return result;
}

OSErr ozlib_createfilefromurl(CFURLRef url, FSRef* file) {
  if (!url || !file) return paramErr;
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
  CFStringRef name = CFURLCopyLastPathComponent(url);
  FSRef parentRef;
  CFIndex n = CFStringGetLength(name);
  OSErr err = bdNamErr;
  // The upper limit is the size of the units array. If any of these tests fails, the result stays
  // bdNamErr.
  if (parent && name && n > 0 && n <= 255 && CFURLGetFSRef(parent, &parentRef)) {
    UniChar units[255];
    CFStringGetCharacters(name, CFRangeMake(0, n), units);
    err = FSCreateFileUnicode(&parentRef, UniCharCount(n), units, kFSCatInfoNone, nullptr, file, nullptr);
  }
  if (parent) CFRelease(parent);
  if (name) CFRelease(name);
  return err;
}

OSErr ozlib_maketempfss(FSSpec* spec, ConstStr255Param baseName, Boolean onDesktop, OSType creator, OSType type) {
  if (!spec || !baseName) return paramErr;
  SInt16 vRef;
  SInt32 dirID;
  OSErr err = FindFolder(kOnSystemDisk, onDesktop ? kDesktopFolderType : kTemporaryFolderType, kCreateFolder,
                         &vRef, &dirID);
  if (err != noErr) return err;
  std::string base(reinterpret_cast<const char*>(baseName + 1), baseName[0]);
  std::string ext = type == OzFourCC("TEXT") ? ".txt" : "";
  // The first try uses the plain name and later ones add two digits. For "Job" and type TEXT these
  // are "Job.txt", "Job.00.txt" and so on to "Job.99.txt"; if all are taken, the result is
  // dupFNErr.
  for (int attempt = -1; attempt < 100; ++attempt) {
    std::string name = base;
    if (attempt >= 0) name += "." + std::string(1, char('0' + attempt / 10)) + char('0' + attempt % 10);
    name += ext;
    Str255 pname;
    SetP(pname, reinterpret_cast<const UInt8*>(name.data()), SInt32(name.size()));
    err = FSMakeFSSpec(vRef, dirID, pname, spec);
    // An existing file is turned into dupFNErr so that the loop moves on to the next name. A
    // missing one is created at once, and an error other than dupFNErr ends the search.
    if (err == noErr) err = dupFNErr;
    else if (err == fnfErr) err = FSpCreate(spec, creator, type, 0);
    if (err != dupFNErr) break;
  }
  return err;
}

OSType ozlib_filename2OSType(ConstStr255Param name) {
  static const struct {
    const char* ext;
    OSType type;
  } kTypes[] = {{"tif", OzFourCC("TIFF")}, {"tiff", OzFourCC("TIFF")}, {"pic", OzFourCC("PICT")},
                {"pict", OzFourCC("PICT")}, {"jpg", OzFourCC("JPEG")},  {"jpeg", OzFourCC("JPEG")},
                {"bmp", OzFourCC("BMP\0")}, {"pdf", OzFourCC("PDF ")},  {"eps", OzFourCC("EPSF")},
                {"png", OzFourCC("PNGf")},  {"gif", OzFourCC("GIFf")}};
  if (!name) return 0;
  // The last dot counts, so "scan.old.TIF" gives TIFF. No dot or an unknown extension gives 0.
  const UInt8* dot = nullptr;
  for (SInt32 i = 0; i < name[0]; ++i)
    if (name[1 + i] == '.') dot = name + 1 + i;
  if (!dot) return 0;
  SInt32 n = SInt32(name + 1 + name[0] - (dot + 1));
  for (size_t t = std::size(kTypes); t-- > 0;) {
    const char* e = kTypes[t].ext;
    if (SInt32(std::strlen(e)) != n) continue;
    SInt32 k = 0;
    while (k < n && Fold(dot[1 + k]) == e[k]) ++k;
    if (k == n) return kTypes[t].type;
  }
  return 0;
}

OSErr ozlib_openprefdata(SInt16* refnum, Boolean readOnly, ConstStr255Param folderName, ConstStr255Param fileName,
                         const ozlib_location* location) {
  // Looks in up to three places: the given location, the named folder beside the host, and the
  // named folder in the system's preferences. A later place is tried only if the one before it
  // failed, and its error replaces the earlier one.
  if (!refnum || !fileName) return paramErr;
  auto join = [](std::string a, ConstStr255Param b) {
    return b ? a + std::string(reinterpret_cast<const char*>(b + 1), b[0]) : a;
  };
  auto toP = [](const std::string& s, Str255 out) {
    // A joined path that does not fit a Pascal string becomes bdNamErr instead of being cut.
    if (s.size() > 255) return false;
    SetP(out, reinterpret_cast<const UInt8*>(s.data()), SInt32(s.size()));
    return true;
  };
  FSSpec spec;
  OSErr err = fnfErr;
  if (location) err = ozlib_makefsspec(location->vRefNum, location->dirID, fileName, &spec);
  if (err != noErr) {
    Str255 host, path;
    // The host path already ends in a colon: "Disk:App:", folder "Data" and file "a.dat" give
    // "Disk:App:Data:a.dat".
    err = ozlib_gethostpath(host);
    if (err == noErr)
      err = toP(join(join(std::string(reinterpret_cast<const char*>(host + 1), host[0]), folderName) + ":", fileName),
                path)
                ? ozlib_makefsspec(0, 0, path, &spec)
                : OSErr(bdNamErr);
  }
  if (err != noErr) {
    SInt16 vRef;
    SInt32 dirID;
    Str255 path;
    // Here the path starts with a colon, as in ":Data:a.dat", so it is taken relative to the
    // preferences folder.
    err = FindFolder(kOnSystemDisk, kPreferencesFolderType, kDontCreateFolder, &vRef, &dirID);
    if (err == noErr)
      err = toP(join(join(":", folderName) + ":", fileName), path) ? ozlib_makefsspec(vRef, dirID, path, &spec)
                                                                 : OSErr(bdNamErr);
    if (err != noErr) return err;
  }
  FSRef ref;
  Boolean isFolder = 0, wasAliased = 0;
  if ((err = FSpMakeFSRef(&spec, &ref)) != noErr) return err;
  // Aliases are followed before the folder test, since an alias file may lead to a folder. After
  // that the spec must be made again, or the alias file itself would be opened instead of its
  // target.
  if ((err = FSResolveAliasFile(&ref, 1, &isFolder, &wasAliased)) != noErr) return err;
  if (isFolder || IsFolder(&ref)) return notAFileErr;
  if (wasAliased && (err = SpecOfRef(&ref, &spec)) != noErr) return err;
  return FSpOpenDF(&spec, readOnly ? fsRdPerm : fsRdWrPerm, refnum);
}

OSErr tbxio_getfiletimes(UInt32* created, UInt32* modified, const FSSpec* spec) {
  FSRef ref;
  FSCatalogInfo info;
  OSErr err = FSpMakeFSRef(spec, &ref);
  if (err == noErr) err = FSGetCatalogInfo(&ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &info, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  // Gives the low 32 bits of the seconds count. Either output pointer may be null.
  if (created) *created = info.createDate.lowSeconds;
  if (modified) *modified = info.contentModDate.lowSeconds;
  return noErr;
}

OSErr tbxio_setfiletimes(const FSSpec* spec, UInt32 created, UInt32 modified) {
  FSRef ref;
  OSErr err = FSpMakeFSRef(spec, &ref);
  if (err != noErr) return err;
  FSCatalogInfo info;
  // Clears the high part and the fraction of both times, which the two assignments below do not
  // set. The mask limits the change to these two dates.
  std::memset(&info, 0, sizeof info);
  info.createDate.lowSeconds = created;
  info.contentModDate.lowSeconds = modified;
  return FSSetCatalogInfo(&ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &info);
}

// ---- Error map, environment and versions ----

void ozlib_disposemaperror() {
  if (!ozlib_errormaph) return;
  // Entries that were never filled hold a null text from NewHandleClear, so ozlib_initmaperror can
  // also use this to take down a half-built map.
  auto* e = reinterpret_cast<ozlib_errorentry*>(*ozlib_errormaph);
  SInt32 count = GetHandleSize(ozlib_errormaph) / SInt32(sizeof(ozlib_errorentry));
  for (SInt32 i = 0; i < count; ++i) DisposePtr(reinterpret_cast<Ptr>(e[i].text));
  DisposeHandle(ozlib_errormaph);
  ozlib_errormaph = nullptr;
}

SInt16 ozlib_initmaperror(SInt16 list, SInt16 n) {
  ozlib_disposemaperror();
  if (n < 0) n = 0;
  // One entry more than n, so that list item numbers serve directly as indexes: 12 messages take
  // 13 entries.
  ozlib_errormaph = NewHandleClear(Size(n + 1) * Size(sizeof(ozlib_errorentry)));
  if (!ozlib_errormaph) return -1;
  for (SInt32 i = 1; i <= n; ++i) {
    Str255 text;
    GetIndString(text, list, SInt16(i));
    auto* e = reinterpret_cast<ozlib_errorentry*>(*ozlib_errormaph) + i;
    // An empty list item keeps its place with kOzNoHostError, so the numbers of the items after it
    // do not shift.
    if (text[0] == 0) {
      e->code = kOzNoHostError;
      continue;
    }
    // The text goes into the entry before the checks, so that ozlib_disposemaperror frees it too
    // if no error code can be had. It is all or nothing: one failure removes the whole map and
    // returns -1.
    e->text = reinterpret_cast<StringPtr>(NewPtr(Size(text[0]) + 1));
    SInt16 code = e->text ? allocerror(text) : 0;
    if (code == 0) {
      ozlib_disposemaperror();
      return -1;
    }
    std::memcpy(e->text, text, size_t(text[0]) + 1);
    e->code = code;
  }
  return 0;
}

SInt16 ozlib_maperror(SInt16 index) {
  if (!ozlib_errormaph) return 0;
  // Leaves out the unused entry 0, so n is the highest valid index.
  SInt32 n = GetHandleSize(ozlib_errormaph) / SInt32(sizeof(ozlib_errorentry)) - 1;
  if (n < 1) return 0;
  // An index outside the map falls back to the first message. The answer is 0 only without a map
  // or with an empty one, or if the stored code is itself 0.
  if (index < 1 || index > n) index = 1;
  return reinterpret_cast<ozlib_errorentry*>(*ozlib_errormaph)[index].code;
}

XPUndoType xpf_registerUndoName(SInt16 kind, SInt16 list, SInt16 item1, SInt16 item2) {
  QXStringRef undo = nullptr, redo = nullptr;
  // The two strings belong to this function, which destroys them once the names are registered.
  GetResQString(&undo, list, item1);
  GetResQString(&redo, list, item2);
  XPUndoType type = xtregisterundoname(kind, undo, redo);
  QXStringDestroy(undo);
  QXStringDestroy(redo);
  return type;
}

void ozlib_initenviron() {
  SInt32 v = 0;
  // A failed query is stored as 0, so readers of the record need no separate error flag.
  ozlib_environ.sysversion = Gestalt(gestaltSystemVersion, &v) == noErr ? v : 0;
  ozlib_environ.aeavailable = Gestalt(gestaltAppleEventsAttr, &v) == noErr && v != 0;
}

// The caller must release the result, as ozlib_getversions does.
CFStringRef ozlib_createbundleid() { return NewCFString(kOzBundleIdentifier); }

SInt16 ozlib_getversions(StringPtr info, StringPtr shortVersion) {
  // Both outputs are emptied first, so they hold valid empty strings when the bundle is not found
  // and the answer is 0. Either may be null if that text is not wanted.
  if (info) info[0] = 0;
  if (shortVersion) shortVersion[0] = 0;
  CFStringRef id = ozlib_createbundleid();
  // The bundle comes from a Get function, so it is not ours to release, unlike the identifier.
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(id);
  CFRelease(id);
  if (!bundle) return 0;
  auto value = [bundle](const char* key, StringPtr out) {
    if (!out) return;
    CFStringRef keyString = NewCFString(key);
    auto s = static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, keyString));
    CFRelease(keyString);
    std::vector<UniChar> u(size_t(CFStringGetLength(s)));
    CFStringGetCharacters(s, CFRangeMake(0, CFIndex(u.size())), u.data());
    std::string bytes;
    UnitsToMac(u.data(), SInt32(u.size()), &bytes, 255);
    SetP(out, reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size()));
  };
  value("CFBundleGetInfoString", info);
  value("CFBundleShortVersionString", shortVersion);
  return 1;
}
