// Alias records and alias files (the record's layout is in mac/Aliases.h).
#include "mac/Aliases.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "FilesInternal.h"
#include "mac/ByteOrder.h"
#include "mac/MacMemory.h"

using namespace ozfs;

namespace {

constexpr UInt16 kAliasVersion = 1;
constexpr UInt16 kFlagFolder = 1;
constexpr UInt16 kFlagMinimal = 2;
// Bytes before the first string: userType 4, size 2, version 2, flags 2.
constexpr size_t kFixedPart = 10;

// An alias record taken apart. path is relative to the volume's root, posix is the full path, and
// relative leads from the start folder to the target; relative stays empty when there is no start
// folder or it lies on another volume.
struct Record {
  OSType userType = 0;
  UInt16 flags = 0;
  std::string volume, path, posix, relative;
};


// Writes the fixed part, then the four strings, each behind a 16-bit length. Four strings of 2, 3,
// 8 and 0 bytes give 10 + 4 * 2 + 13 = 31 bytes. *out is set only on success.
OSErr Encode(const Record& r, std::string* out) {
  std::string s;
  OzAppendBE32(s, r.userType);
  OzAppendBE16(s, 0);  // size, below
  OzAppendBE16(s, kAliasVersion);
  OzAppendBE16(s, r.flags);
  for (const std::string* f : {&r.volume, &r.path, &r.posix, &r.relative}) {
    if (f->size() > 0xFFFF) return paramErr;
    OzAppendBE16(s, UInt16(f->size()));
    s += *f;
  }
  // The size field has 16 bits, so the whole record is limited as well as each string; the strings
  // could pass one by one and still be too long together.
  if (s.size() > 0xFFFF) return paramErr;
  // The size is known only now; it goes over the zero written at offset 4.
  OzPutBE16(&s[4], UInt16(s.size()));
  *out = s;
  return noErr;
}

// Reads what Encode writes, in the same order of strings. On false *r may be partly filled, so
// callers must not use it.
bool Decode(AliasHandle alias, Record* r) {
  if (!alias || !*alias) return false;
  Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
  const UInt8* p = reinterpret_cast<const UInt8*>(*alias);
  // The length test comes first because the reads after it need the ten fixed bytes. The stored
  // size must equal the handle's size exactly.
  if (size < Size(kFixedPart) || OzGetBE16(p + 4) != size || OzGetBE16(p + 6) != kAliasVersion) return false;
  r->userType = OzGetBE32(p);
  r->flags = OzGetBE16(p + 8);
  size_t at = kFixedPart;
  for (std::string* f : {&r->volume, &r->path, &r->posix, &r->relative}) {
    // Each length is checked before it is read and each string before it is copied, so no read
    // passes the end of the handle.
    if (at + 2 > size_t(size)) return false;
    size_t n = OzGetBE16(p + at);
    at += 2;
    if (at + n > size_t(size)) return false;
    f->assign(reinterpret_cast<const char*>(p + at), n);
    at += n;
  }
  // Bytes left over after the fourth string make the record invalid.
  return at == size_t(size);
}

// Puts the record in a new handle that the caller owns; *out is untouched on failure.
OSErr Store(const Record& r, AliasHandle* out) {
  std::string bytes;
  OSErr err = Encode(r, &bytes);
  if (err) return err;
  Handle h = nullptr;
  if ((err = PtrToHand(bytes.data(), &h, Size(bytes.size())))) return err;
  *out = reinterpret_cast<AliasHandle>(h);
  return noErr;
}

// Rewrites the caller's handle in place, so the AliasHandle it holds stays the same while the size
// may change.
OSErr Replace(const Record& r, AliasHandle alias) {
  std::string bytes;
  OSErr err = Encode(r, &bytes);
  if (err) return err;
  Handle h = reinterpret_cast<Handle>(alias);
  SetHandleSize(h, Size(bytes.size()));
  if ((err = MemError())) return err;
  // *h is read only after the resize, which may have moved the block.
  std::memcpy(*h, bytes.data(), bytes.size());
  return noErr;
}

// The folder a relative path starts from: fromFile's own folder when it is a file.
bool StartFolder(const FSRef* fromFile, Item* folder) {
  if (!fromFile) return false;
  Item item;
  struct stat st;
  if (ResolveExisting(fromFile, &item, &st)) return false;
  if (S_ISDIR(st.st_mode)) {
    *folder = item;
    return true;
  }
  // Not a folder, so the start is the folder that holds the item.
  return ParentOf(item, folder);
}

// "a/b" gives a and b, and an empty string gives no parts. A slash at the end adds no part, but
// "a//b" gives an empty one in the middle, which Join skips.
std::vector<std::string> Split(const std::string& rel) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    out.push_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Steps up once for each part of from beyond the common start, then down into to. From
// "Users/docs" to "Users/pics/x" one part is common, which gives "../pics/x". Both must be on the
// same volume, as rel says nothing of the volume.
std::string RelativePath(const Item& from, const Item& to) {
  auto a = Split(from.rel), b = Split(to.rel);
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  std::string out;
  for (size_t i = common; i < a.size(); ++i) out += "../";
  for (size_t i = common; i < b.size(); ++i) out += b[i] + (i + 1 < b.size() ? "/" : "");
  // Equal paths give "." because an empty string in the record means there is no relative path.
  return out.empty() ? "." : out;
}

// Without a start folder the alias is marked minimal, and resolving it later never rewrites it. A
// start folder on another volume leaves the flag clear but stores no relative path.
Record RecordFor(const Item& target, bool folder, const Item* start) {
  Record r;
  r.flags = UInt16((folder ? kFlagFolder : 0) | (start ? 0 : kFlagMinimal));
  r.volume = target.vol->name;
  r.path = target.rel;
  r.posix = PosixPath(target);
  if (start && start->vol == target.vol) r.relative = RelativePath(*start, target);
  return r;
}

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Lexically joins a relative POSIX path onto a folder's path.
std::string Join(const std::string& base, const std::string& rel) {
  // Drops the leading slash; a base of "/" has no parts at all.
  auto parts = Split(base.size() > 1 ? base.substr(1) : std::string());
  for (auto& seg : Split(rel)) {
    if (seg == "..") {
      // A ".." at the root is ignored. "/v/Users/docs" with "../pics/x" gives "/v/Users/pics/x".
      if (!parts.empty()) parts.pop_back();
    } else if (seg != "." && !seg.empty()) {
      parts.push_back(seg);
    }
  }
  std::string out;
  for (auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Follows links, unlike Exists, so a link to a folder counts as a folder.
bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Size GetAliasSize(AliasHandle alias) {
  // The size field ends at byte 6, so a shorter handle answers 0. Nothing else in the record is
  // checked.
  if (!alias || !*alias || GetHandleSize(reinterpret_cast<Handle>(alias)) < 6) return 0;
  return OzGetBE16(reinterpret_cast<const UInt8*>(*alias) + 4);
}

OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias) {
  if (!inAlias) return paramErr;
  *inAlias = nullptr;
  // The target must exist, but fromFile need not resolve: if it does not, the result is a minimal
  // alias instead of an error.
  Item item, start;
  struct stat st;
  OSErr err = ResolveExisting(target, &item, &st);
  if (err) return err;
  bool hasStart = StartFolder(fromFile, &start);
  return Store(RecordFor(item, S_ISDIR(st.st_mode), hasStart ? &start : nullptr), inAlias);
}

OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias) {
  // No fromFile means no start folder, which is what makes RecordFor set the minimal flag.
  return FSNewAlias(nullptr, target, inAlias);
}

OSErr FSNewAliasMinimalUnicode(const FSRef* targetParentRef, UniCharCount targetNameLength,
                               const UniChar* targetName, AliasHandle* inAlias,
                               Boolean* isDirectory) {
  // A null name is accepted only with length 0.
  if (!inAlias || (!targetName && targetNameLength)) return paramErr;
  *inAlias = nullptr;
  Item parent, child;
  struct stat st;
  OSErr err = ResolveExisting(targetParentRef, &parent, &st);
  if (err) return err;
  if (!S_ISDIR(st.st_mode)) return errFSNotAFolder;
  err = LookupChild(parent, std::u16string(reinterpret_cast<const char16_t*>(targetName), targetNameLength),
                    &child);
  // A child that does not exist yet can still have an alias, so fnfErr goes on. The record is then
  // built from what LookupChild left in child, and the target counts as no folder.
  if (err && err != fnfErr) return err;
  bool folder = err == noErr && IsDir(PosixPath(child));
  if (isDirectory) *isDirectory = folder;
  return Store(RecordFor(child, folder, nullptr), inAlias);
}

// Tries three ways in turn and takes the first path that exists: the relative path from fromFile,
// the path on the volume of the recorded name, and the full POSIX path. So when a folder is moved
// together with its alias, the target beside it is found before anything at the old place.
OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                   Boolean* wasChanged, UInt32) {
  if (wasChanged) *wasChanged = false;
  Record r;
  if (!target || !Decode(inAlias, &r)) return paramErr;
  std::string found;
  Item start;
  if (!r.relative.empty() && StartFolder(fromFile, &start)) {
    std::string p = Join(PosixPath(start), r.relative);
    if (Exists(p)) found = p;
  }
  bool volumeKnown = false;
  if (found.empty()) {
    // The volume is looked up by name, so the path still works when the volume is mounted
    // somewhere else.
    if (Volume* v = VolumeByName(OzUTF8ToUTF16(r.volume))) {
      volumeKnown = true;
      std::string p = PosixPath(Item{v, r.path});
      if (Exists(p)) found = p;
    }
  }
  if (found.empty() && !r.posix.empty() && Exists(r.posix)) found = r.posix;
  // fnfErr says the volume is there but the target is not; nsvErr says no volume of that name was
  // found either.
  if (found.empty()) return volumeKnown ? OSErr(fnfErr) : OSErr(nsvErr);
  OSErr err = OzFSRefFromPOSIXPath(found.c_str(), target);
  if (err) return err;
  Item item;
  Resolve(target, &item);
  // The target counts as changed when its full path differs from the recorded one, whichever way
  // found it.
  if (PosixPath(item) != r.posix) {
    if (wasChanged) *wasChanged = true;
    // A minimal alias reports the change through wasChanged but keeps its old bytes. For the
    // others the record is rebuilt, with userType carried over because RecordFor leaves it 0.
    if (!(r.flags & kFlagMinimal)) {
      Record updated = RecordFor(item, IsDir(found), StartFolder(fromFile, &start) ? &start : nullptr);
      updated.userType = r.userType;
      Replace(updated, inAlias);
    }
  }
  return noErr;
}

OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged) {
  return FSResolveAliasWithMountFlags(fromFile, alias, target, wasChanged, kResolveAliasFileNoUI);
}

namespace {

// kLink is a symbolic link, kRecord a regular file with the kIsAlias Finder flag, and kNone
// anything else.
enum class AliasKind { kNone, kLink, kRecord };

// On failure it answers kNone with *err set, so callers must test err before they trust the kind.
AliasKind KindOf(const FSRef* ref, Item* item, OSErr* err, bool* isFolder = nullptr) {
  struct stat st;
  *err = ResolveExisting(ref, item, &st);
  if (*err) return AliasKind::kNone;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);  // what is not a link is what it seems
  if (S_ISLNK(st.st_mode)) return AliasKind::kLink;
  if (!S_ISREG(st.st_mode)) return AliasKind::kNone;
  CatRecord rec = ReadCatRecord(PosixPath(*item), st);
  return (rec.finder.finderFlags & kIsAlias) ? AliasKind::kRecord : AliasKind::kNone;
}

// One step from an alias file to what it points at.
OSErr Follow(const FSRef* aliasFile, AliasKind kind, const Item& item, FSRef* next) {
  std::string path = PosixPath(item);
  if (kind == AliasKind::kLink) {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the count it returns.
    ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
    if (n < 0) return ioErr;
    std::string link(buf, size_t(n));
    Item parent;
    ParentOf(item, &parent);
    // A relative link is read from the folder that holds the link, not from the working directory.
    std::string p = link[0] == '/' ? link : Join(PosixPath(parent), link);
    if (!Exists(p)) return fnfErr;
    return OzFSRefFromPOSIXPath(p.c_str(), next);
  }
  FSIORefNum f;
  OSErr err = FSOpenFork(aliasFile, 0, nullptr, fsRdPerm, &f);
  if (err) return err;
  SInt64 size = 0;
  FSGetForkSize(f, &size);
  // Sizes that no valid record can have are refused before memory is taken for them; the upper
  // limit is that of the 16-bit size field.
  if (size < SInt64(kFixedPart) || size > 0xFFFF) {
    FSCloseFork(f);
    return paramErr;
  }
  Handle h = NewHandle(Size(size));
  if (!h) {
    FSCloseFork(f);
    return memFullErr;
  }
  ByteCount got = 0;
  err = FSReadFork(f, fsFromStart, 0, ByteCount(size), *h, &got);
  FSCloseFork(f);
  // The alias file itself is fromFile, so the relative path starts at its folder. If resolving
  // updates the record, only the handle changes; the file keeps its old bytes.
  if (!err) err = FSResolveAlias(aliasFile, reinterpret_cast<AliasHandle>(h), next, nullptr);
  DisposeHandle(h);
  return err;
}

}  // namespace

OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag) {
  Item item;
  OSErr err;
  bool isFolder = false;
  AliasKind kind = KindOf(fileRef, &item, &err, &isFolder);
  if (err) return err;
  if (aliasFileFlag) *aliasFileFlag = kind != AliasKind::kNone;
  // The folder flag speaks of the item itself: an alias to a folder answers false here.
  if (folderFlag) *folderFlag = kind == AliasKind::kNone && isFolder;
  return noErr;
}

// Follows one step at a time until the item is no alias, or after a single step when chains are
// not wanted. *theRef changes only on success. An item that is no alias at all is returned as it
// is, with *wasAliased false.
OSErr FSResolveAliasFileWithMountFlags(FSRef* theRef, Boolean resolveAliasChains,
                                       Boolean* targetIsFolder, Boolean* wasAliased, UInt32) {
  if (!theRef) return paramErr;
  FSRef cur = *theRef;
  bool aliased = false;
  for (int depth = 0;; ++depth) {
    Item item;
    OSErr err;
    bool isFolder = false;
    AliasKind kind = KindOf(&cur, &item, &err, &isFolder);
    if (err) return err;
    if (kind == AliasKind::kNone || (aliased && !resolveAliasChains)) {
      // A link met when chains are not followed is asked of what it points at.
      if (targetIsFolder) *targetIsFolder = kind == AliasKind::kNone ? isFolder : IsDir(PosixPath(item));
      break;
    }
    // Ten steps are allowed; an item that is still an alias after the tenth ends the walk.
    if (depth == 10) return fnfErr;  // a loop of aliases
    FSRef next;
    if ((err = Follow(&cur, kind, item, &next))) return err;
    cur = next;
    aliased = true;
  }
  if (wasAliased) *wasAliased = aliased;
  *theRef = cur;
  return noErr;
}

OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased) {
  return FSResolveAliasFileWithMountFlags(theRef, resolveAliasChains, targetIsFolder, wasAliased,
                                          kResolveAliasFileNoUI);
}

// Makes the record, creates the file, writes the record to its data fork and sets the alias flag
// last. A failure after the file exists deletes it again.
OSErr OzMakeAliasFile(const FSRef* parent, const HFSUniStr255* name, const FSRef* target,
                      FSRef* aliasFile) {
  if (!name) return paramErr;
  AliasHandle alias = nullptr;
  FSRef file;
  // parent is the start of the relative path, the same folder that Follow gets later from the
  // alias file itself.
  OSErr err = FSNewAlias(parent, target, &alias);
  if (!err) err = FSCreateFileUnicode(parent, name->length, name->unicode, 0, nullptr, &file, nullptr);
  if (err) {
    if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
    return err;
  }
  FSIORefNum f;
  err = FSOpenFork(&file, 0, nullptr, fsWrPerm, &f);
  if (!err) {
    err = FSWriteFork(f, fsFromStart, 0, ByteCount(GetAliasSize(alias)), *alias, nullptr);
    // The fork is closed even when the write failed, but the write's error is the one kept.
    OSErr closeErr = FSCloseFork(f);
    if (!err) err = closeErr;
  }
  DisposeHandle(reinterpret_cast<Handle>(alias));
  FSCatalogInfo info{};
  // The Finder info is read first so that setting the flag keeps its other fields.
  if (!err) err = FSGetCatalogInfo(&file, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
  if (!err) {
    FileInfo fi;
    std::memcpy(&fi, info.finderInfo, sizeof(fi));
    fi.finderFlags |= kIsAlias;
    std::memcpy(info.finderInfo, &fi, sizeof(fi));
    err = FSSetCatalogInfo(&file, kFSCatInfoFinderInfo, &info);
  }
  if (err) {
    FSDeleteObject(&file);
    return err;
  }
  if (aliasFile) *aliasFile = file;
  return noErr;
}
