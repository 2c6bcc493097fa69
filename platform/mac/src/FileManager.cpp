// File Manager: volumes, the node catalog, references, catalog information, creation,
// deletion, renaming, folder iteration and the fault table.
//
// The catalog record kept beside each item, extended attribute "user.oz.catinfo" (32 bytes,
// big-endian; the side table holds the same record where the file system has no attributes):
//
//   offset  size  field
//   0       4     file type
//   4       4     file creator
//   8       2     Finder flags
//   10      2     Finder location v
//   12      2     Finder location h
//   14      2     reserved, 0
//   16      2     creation date, high seconds   (all three zero: the file's birth time)
//   18      4     creation date, low seconds    (since 1904-01-01 UTC)
//   22      2     creation date, fraction
//   24      2     node flags (kFSNodeLockedMask)
//   26      2     reserved, 0
//   28      4     text-encoding hint
#include <dirent.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FilesInternal.h"
#include "mac/ByteOrder.h"

namespace ozfs {
namespace {

// Maps items, each a volume plus a path relative to its root, to the opaque references callers
// hold, and carries out the catalog calls on POSIX files. A reference stores a volume number and a
// node number; Resolve turns it back into an item, and PosixPath turns that into a path. NodeOf
// hands out node numbers on first use and RenameNodes moves them, so references survive a rename
// made here. LookupChild matches names and caches folder listings, which the calls that create,
// delete or rename drop beforehand.
constexpr UInt32 kRefMagic = OzFourCC("OzFR");
// From 1904 to 1970 there are 66 * 365 + 17 leap days = 24107 days, times 86400.
constexpr int64_t kMacEpochOffset = 2082844800;  // seconds from 1904 to 1970
constexpr const char* kCatAttr = "user.oz.catinfo";
constexpr FSVolumeRefNum kBootRef = -100;

// The layout inside an FSRef's opaque bytes, moved in and out with memcpy, so alignment of the
// FSRef doesn't matter. The volume goes by number because a pointer would dangle after an unmount.
struct RefBits {
  UInt32 magic;
  FSVolumeRefNum vol;
  UInt16 pad;
  UInt32 node;
};
static_assert(sizeof(RefBits) <= sizeof(FSRef));

// The boot volume is made on first use and stays at the front, which BootVolume and
// OzUnmountVolume rely on. Volumes are held by pointer, so a Volume* stays good when the vector
// grows, though not past its own unmount.
std::vector<std::unique_ptr<Volume>>& Volumes() {
  static std::vector<std::unique_ptr<Volume>> volumes = [] {
    std::vector<std::unique_ptr<Volume>> v;
    auto boot = std::make_unique<Volume>();
    boot->ref = kBootRef;
    boot->name = "Macintosh HD";
    boot->root = "";
    v.push_back(std::move(boot));
    return v;
  }();
  return volumes;
}

struct Fault {
  OzFileOp op;
  OSErr err;
  // Above 0 this is the number of hits left, and a negative count never runs out. An empty path
  // below matches any item.
  int count;
  std::string path;
};
std::vector<Fault> gFaults;
SInt64 gWriteLimit = -1;
OSErr gWriteLimitErr = dskFulErr;

// Keyed by device and inode, so an entry follows its file through a rename. The entry must go when
// the file does, since inode numbers are reused.
std::map<std::pair<dev_t, ino_t>, CatRecord> gSideTable;

// Resolves links in the folder part alone, because the item may not exist yet and, if it is a
// link, is meant itself. The result must match PosixPath's text exactly for CheckFault to see it.
std::string NormalizeFaultPath(const char* p) {
  std::string s = p;
  auto slash = s.rfind('/');
  if (slash == std::string::npos) return s;
  std::string dir = slash == 0 ? "/" : s.substr(0, slash);
  char buf[PATH_MAX];
  if (!realpath(dir.c_str(), buf)) return s;
  std::string d = buf;
  if (d == "/") d.clear();
  return d + s.substr(slash);
}

}  // namespace

// ---- Names ----

std::string ToPosixName(const std::u16string& name) {
  std::u16string n = name;
  // A Mac name may hold "/" and a POSIX name ":", each the other side's separator, so the two are
  // swapped: "a/b" is stored as "a:b". FromPosixName swaps them back.
  std::replace(n.begin(), n.end(), u'/', u':');
  return ToUTF8(n);
}

std::u16string FromPosixName(const std::string& name) {
  std::u16string n = OzUTF8ToUTF16(name);
  std::replace(n.begin(), n.end(), u':', u'/');
  return n;
}

// At most 255 units, as HFS+ has it, and at most the 255 bytes a POSIX name takes on disk: a longer
// name could be spelt but no file could have it.
bool ValidName(const std::u16string& name) {
  if (name.empty() || name.size() > 255) return false;
  if (name == u"." || name == u"..") return false;
  if (name.find(u'\0') != std::u16string::npos) return false;
  // 255 letters of two bytes each pass the unit test above and make 510 bytes, so they fail here.
  return ToUTF8(name).size() <= 255;
}

// Builds a key for comparison, not for storage: decomposed first, then case-folded, so "É" as one
// character and "e" plus a combining accent give the same key. If a step fails, the text as it
// stood before that step is the key.
std::u16string FoldName(const std::u16string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
  if (U_FAILURE(status)) return name;
  std::u16string d(name.size() * 4 + 4, u'\0');
  int32_t n = unorm2_normalize(nfd, name.data(), int32_t(name.size()), d.data(),
                               int32_t(d.size()), &status);
  if (U_FAILURE(status)) return name;
  d.resize(size_t(n));
  std::u16string f(d.size() * 3 + 4, u'\0');
  status = U_ZERO_ERROR;
  n = u_strFoldCase(f.data(), int32_t(f.size()), d.data(), int32_t(d.size()), U_FOLD_CASE_DEFAULT,
                    &status);
  if (U_FAILURE(status)) return d;
  f.resize(size_t(n));
  return f;
}

// ---- Volumes and items ----

Volume* FindVolume(FSVolumeRefNum ref) {
  for (auto& v : Volumes())
    if (v->ref == ref) return v.get();
  return nullptr;
}

Volume* VolumeByIndex(ItemCount index) {
  auto& vols = Volumes();
  if (index < 1 || index > vols.size()) return nullptr;
  return vols[index - 1].get();
}

Volume* BootVolume() { return Volumes().front().get(); }

Volume* VolumeByName(const std::u16string& name) {
  std::u16string key = FoldName(name);
  for (auto& v : Volumes())
    if (FoldName(OzUTF8ToUTF16(v->name)) == key) return v.get();
  return nullptr;
}

// The boot volume's root is the empty string, so "" + "/" + "a/b" gives "/a/b"; a volume at /mnt/x
// gives "/mnt/x/a/b". The boot root alone must be spelt out as "/".
std::string PosixPath(const Item& item) {
  if (!item.vol) return std::string();
  if (item.rel.empty()) return item.vol->root.empty() ? "/" : item.vol->root;
  return item.vol->root + "/" + item.rel;
}

// Works on text alone, without looking at the disk. The volume with the longest root wins: with
// one mounted at /mnt/x, "/mnt/x/a" is "a" there, not "mnt/x/a" on the boot volume. out is left
// alone on false.
bool ItemFromPosix(const std::string& absPath, Item* out) {
  if (absPath.empty() || absPath[0] != '/') return false;
  std::string p = absPath;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") p.clear();
  Volume* best = nullptr;
  for (auto& v : Volumes()) {
    const std::string& r = v->root;
    // The character after the root must be "/", or "/mnt/xy" would count as inside "/mnt/x".
    bool inside = r.empty() || p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 &&
                                          p[r.size()] == '/');
    if (inside && (!best || r.size() > best->root.size())) best = v.get();
  }
  if (!best) return false;
  out->vol = best;
  out->rel = p.size() > best->root.size() ? p.substr(best->root.size() + 1) : std::string();
  return true;
}

// Assigns a number on first use and keeps it for the life of the volume object, so deleting a file
// and making another at the same path gives the same number. nodeByPath and pathByNode mirror each
// other and change together; the root stays out of both.
UInt32 NodeOf(const Item& item) {
  if (item.rel.empty()) return fsRtDirID;
  Volume* v = item.vol;
  auto it = v->nodeByPath.find(item.rel);
  if (it != v->nodeByPath.end()) return it->second;
  UInt32 node = v->nextNode++;
  v->nodeByPath[item.rel] = node;
  v->pathByNode[node] = item.rel;
  return node;
}

// Success says that the number was handed out, not that the item still exists; ResolveExisting
// adds that check.
bool ItemFromNode(Volume* vol, UInt32 node, Item* out) {
  if (!vol) return false;
  if (node == UInt32(fsRtDirID)) {
    *out = Item{vol, std::string()};
    return true;
  }
  auto it = vol->pathByNode.find(node);
  if (it == vol->pathByNode.end()) return false;
  *out = Item{vol, it->second};
  return true;
}

bool IsRoot(const Item& item) { return item.rel.empty(); }

// "a/b" gives "a", and "a" gives the empty path of the root. The root itself has no parent: the
// answer is false and parent stays as it was.
bool ParentOf(const Item& item, Item* parent) {
  if (item.rel.empty()) return false;
  auto slash = item.rel.rfind('/');
  *parent = Item{item.vol, slash == std::string::npos ? std::string() : item.rel.substr(0, slash)};
  return true;
}

std::string LastSegment(const Item& item) {
  auto slash = item.rel.rfind('/');
  return slash == std::string::npos ? item.rel : item.rel.substr(slash + 1);
}

std::u16string ItemName(const Item& item) {
  if (item.rel.empty()) return OzUTF8ToUTF16(item.vol->name);
  return FromPosixName(LastSegment(item));
}

void MakeRef(const Item& item, FSRef* ref) {
  std::memset(ref, 0, sizeof(*ref));
  // An item inside a mounted folder belongs to that volume.
  Item canon = item;
  // A boot-volume item mnt/x/a becomes "a" of the volume mounted at /mnt/x, so one file doesn't
  // get two different references.
  if (!item.vol->root.empty() || !item.rel.empty()) ItemFromPosix(PosixPath(item), &canon);
  RefBits bits{kRefMagic, canon.vol->ref, 0, NodeOf(canon)};
  std::memcpy(ref, &bits, sizeof(bits));
}

// Undoes MakeRef from memory alone. The magic number is tested first, since a zeroed or unset
// FSRef would otherwise be read as a volume and node.
OSErr Resolve(const FSRef* ref, Item* out) {
  if (!ref) return paramErr;
  RefBits bits;
  std::memcpy(&bits, ref, sizeof(bits));
  if (bits.magic != kRefMagic) return errFSBadFSRef;
  Volume* v = FindVolume(bits.vol);
  if (!v) return nsvErr;
  if (!ItemFromNode(v, bits.node, out)) return errFSBadFSRef;
  return noErr;
}

OSErr ResolveExisting(const FSRef* ref, Item* out, struct stat* st) {
  OSErr err = Resolve(ref, out);
  if (err) return err;
  struct stat local;
  if (lstat(PosixPath(*out).c_str(), st ? st : &local) != 0) return ErrnoToOSErr(errno);
  return noErr;
}

OSErr ErrnoToOSErr(int err) {
  switch (err) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case EACCES: case EPERM: return permErr;
    case EROFS: return wPrErr;
    case ENOSPC: case EDQUOT: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case ENOTEMPTY: case EBUSY: return fBsyErr;
    case ENOMEM: return memFullErr;
    case EMFILE: case ENFILE: return tmfoErr;
    default: return ioErr;
  }
}

namespace {

// The folded names of folders listed lately, so that a name plainly absent from a folder is
// known without listing it again. A listing holds while the folder's change and
// modification times are the ones it was taken under; it is only kept when the change time
// lies clearly before the listing, since a change made within one step of the file system's
// clock could leave the times as they were.
struct Listing {
  std::string folder;  // POSIX path
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {}, ctime {};
  // Where names differ just by case, the one readdir gave first stays; emplace doesn't replace it.
  std::unordered_map<std::u16string, std::string> byFolded;  // folded name -> the first POSIX name
  UInt64 used = 0;
};
constexpr size_t kListingsKept = 8;
constexpr size_t kListingMostNames = 4096;
std::vector<Listing> gListings;
UInt64 gListingUse = 0;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// folder must not refer to a string inside gListings, since the erase moves or destroys those.
void DropListing(const std::string& folder) {
  gListings.erase(std::remove_if(gListings.begin(), gListings.end(),
                                 [&](const Listing& l) { return l.folder == folder; }),
                  gListings.end());
}

// The listing kept of `folder` when it still holds for the folder's times `st`.
const Listing* KeptListing(const std::string& folder, const struct stat& st) {
  for (Listing& l : gListings) {
    if (l.folder != folder) continue;
    // Device and inode are compared too, in case another folder now sits at this path.
    if (l.dev == st.st_dev && l.ino == st.st_ino && SameTime(l.mtime, st.st_mtim) &&
        SameTime(l.ctime, st.st_ctim)) {
      l.used = ++gListingUse;
      return &l;
    }
    DropListing(folder);
    return nullptr;
  }
  return nullptr;
}

// Whether a listing read after `now` of a folder last changed at `changed` stays good for as
// long as the change time does. The kernel stamps a change with the coarse clock read here
// as `now` (or a finer one, never earlier), so a folder changed before that clock's current
// step gets a later time from any change to come; a file system whose times carry no
// fraction rounds them to seconds and is given a margin of its own.
bool SettledBefore(const struct timespec& changed, const struct timespec& now) {
  // With whole seconds, a change at 100 s needs a listing read after 103 s; 102.5 is refused. With
  // a fraction, any later clock value will do.
  const int64_t marginNs = changed.tv_nsec == 0 ? 3000000000LL : 0;
  return (int64_t(now.tv_sec) - changed.tv_sec) * 1000000000LL + (now.tv_nsec - changed.tv_nsec) > marginNs;
}

// Makes room by dropping the listing used longest ago. LookupChild comes here after KeptListing
// found nothing for the folder, so a folder has one entry at most.
void KeepListing(Listing&& l) {
  if (gListings.size() >= kListingsKept) {
    auto oldest = std::min_element(gListings.begin(), gListings.end(),
                                   [](const Listing& a, const Listing& b) { return a.used < b.used; });
    gListings.erase(oldest);
  }
  l.used = ++gListingUse;
  gListings.push_back(std::move(l));
}

}  // namespace

// Called before a change to the folder, so that the next look-up lists it afresh even if its times
// were to look the same.
void ForgetListing(const Item& folder) { DropListing(PosixPath(folder)); }

// Looks for the exact spelling first, which costs one lstat, and goes through the folded names
// only on a miss. Once the folder and the name pass, *child is set even for fnfErr, spelt as
// asked: CreateItem and OzChildPOSIXPath use that path.
OSErr LookupChild(const Item& parent, const std::u16string& name, Item* child) {
  std::string dir = PosixPath(parent);
  struct stat folder;
  if (lstat(dir.c_str(), &folder) != 0) return dirNFErr;
  if (!S_ISDIR(folder.st_mode)) return errFSNotAFolder;
  if (!ValidName(name)) return bdNamErr;
  std::string pname = ToPosixName(name);
  auto childOf = [&](const std::string& n) {
    return Item{parent.vol, parent.rel.empty() ? n : parent.rel + "/" + n};
  };
  *child = childOf(pname);
  struct stat st;
  if (lstat(PosixPath(*child).c_str(), &st) == 0) return noErr;
  if (errno != ENOENT) return ErrnoToOSErr(errno);
  // HFS+ finds names without regard to case and composition.
  const std::u16string key = FoldName(name);
  auto found = [&](const Listing& l) {
    auto it = l.byFolded.find(key);
    if (it == l.byFolded.end()) return OSErr(fnfErr);
    *child = childOf(it->second);
    return OSErr(noErr);
  };
  if (const Listing* kept = KeptListing(dir, folder)) return found(*kept);
  // The clock is read before the folder is opened: read afterwards, it could hide a change made
  // while the names were coming in.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  DIR* d = opendir(dir.c_str());
  if (!d) return fnfErr;
  Listing l;
  bool whole = true;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    // From here on the map stays incomplete and can't be kept, so names are compared with the key
    // alone.
    if (l.byFolded.size() >= kListingMostNames) {  // too many to keep: only this name is sought
      whole = false;
      if (FoldName(FromPosixName(n)) == key) l.byFolded.emplace(key, n);
      if (l.byFolded.count(key)) break;
      continue;
    }
    // std::move is just a cast here, and the string is taken when the pair is built, so FoldName
    // still reads the full name whichever argument is evaluated first.
    l.byFolded.emplace(FoldName(FromPosixName(n)), std::move(n));
  }
  closedir(d);
  const OSErr result = found(l);
  // The stored times come from the lstat above, before the reading: if the folder changed in
  // between, the next lstat differs and the listing is dropped.
  if (whole && SettledBefore(folder.st_ctim, now)) {
    l.folder = dir;
    l.dev = folder.st_dev;
    l.ino = folder.st_ino;
    l.mtime = folder.st_mtim;
    l.ctime = folder.st_ctim;
    KeepListing(std::move(l));
  }
  return result;
}

// ---- Catalog records ----

UTCDateTime UnixToUTC(int64_t secs, int64_t nanos) {
  UTCDateTime d{};
  // Unix time 0 becomes 2082844800. The sum needs more than 32 bits from Unix time 2212122496 on,
  // which is why highSeconds takes the upper part.
  UInt64 mac = UInt64(secs + kMacEpochOffset);
  d.highSeconds = UInt16(mac >> 32);
  d.lowSeconds = UInt32(mac);
  // Fractions count 65536ths of a second: 500000000 ns gives 32768.
  d.fraction = UInt16((nanos * 65536) / 1000000000);
  return d;
}

// Drops the fraction; times before 1970 come out negative.
int64_t UTCToUnix(const UTCDateTime& d) {
  return int64_t((UInt64(d.highSeconds) << 32) | d.lowSeconds) - kMacEpochOffset;
}

namespace {
void EncodeRecord(const CatRecord& r, UInt8* b) {
  // Clears the reserved bytes, which no line below writes. DecodeRecord must change in step with
  // this layout, as records already on disk are read with it.
  std::memset(b, 0, 32);
  OzPutBE32(b, r.finder.fileType);
  OzPutBE32(b + 4, r.finder.fileCreator);
  OzPutBE16(b + 8, r.finder.finderFlags);
  OzPutBE16(b + 10, UInt16(r.finder.location.v));
  OzPutBE16(b + 12, UInt16(r.finder.location.h));
  OzPutBE16(b + 16, r.created.highSeconds);
  OzPutBE32(b + 18, r.created.lowSeconds);
  OzPutBE16(b + 22, r.created.fraction);
  OzPutBE16(b + 24, r.nodeFlags);
  OzPutBE32(b + 28, r.encodingHint);
}
CatRecord DecodeRecord(const UInt8* b) {
  CatRecord r;
  r.finder.fileType = OzGetBE32(b);
  r.finder.fileCreator = OzGetBE32(b + 4);
  r.finder.finderFlags = OzGetBE16(b + 8);
  r.finder.location.v = SInt16(OzGetBE16(b + 10));
  r.finder.location.h = SInt16(OzGetBE16(b + 12));
  r.created.highSeconds = OzGetBE16(b + 16);
  r.created.lowSeconds = OzGetBE32(b + 18);
  r.created.fraction = OzGetBE16(b + 22);
  r.nodeFlags = OzGetBE16(b + 24);
  r.encodingHint = OzGetBE32(b + 28);
  return r;
}
// User attributes on a link, for one, fail with EPERM on Linux. These two errors send the record
// to gSideTable; others are reported.
bool NoAttributes(int err) { return err == ENOTSUP || err == EPERM; }
}  // namespace

CatRecord ReadCatRecord(const std::string& path, const struct stat& st) {
  UInt8 b[32];
  ssize_t n = lgetxattr(path.c_str(), kCatAttr, b, sizeof(b));
  if (n == ssize_t(sizeof(b))) return DecodeRecord(b);
  if (n < 0) {  // links answer "no such attribute" though they can take none
    auto it = gSideTable.find({st.st_dev, st.st_ino});
    if (it != gSideTable.end()) return it->second;
  }
  return CatRecord{};
}

OSErr WriteCatRecord(const std::string& path, const struct stat& st, const CatRecord& rec) {
  UInt8 b[32];
  EncodeRecord(rec, b);
  if (lsetxattr(path.c_str(), kCatAttr, b, sizeof(b), 0) == 0) return noErr;
  if (!NoAttributes(errno)) return ErrnoToOSErr(errno);
  // Held in memory, so it's lost when the process ends.
  gSideTable[{st.st_dev, st.st_ino}] = rec;
  return noErr;
}

void ForgetCatRecord(const struct stat& st) { gSideTable.erase({st.st_dev, st.st_ino}); }

namespace {
UTCDateTime BirthTime(const std::string& path, const struct stat& st) {
  struct statx sx;
  // The kernel may succeed and still lack the birth time, so the answer's mask is checked; the
  // fallback is the modification time.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME))
    return UnixToUTC(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
  return UnixToUTC(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

UInt32 CountItems(const std::string& path) {
  DIR* d = opendir(path.c_str());
  if (!d) return 0;
  UInt32 n = 0;
  while (dirent* e = readdir(d))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
  closedir(d);
  return n;
}
}  // namespace

void FillCatalogInfo(const Item& item, const struct stat& st, FSCatalogInfoBitmap which,
                     FSCatalogInfo* info) {
  std::string path = PosixPath(item);
  // Reading the record costs a system call, so it's skipped when none of the requested fields come
  // from it. Fields not requested stay zero.
  constexpr FSCatalogInfoBitmap kFromRecord =
      kFSCatInfoTextEncoding | kFSCatInfoNodeFlags | kFSCatInfoCreateDate | kFSCatInfoFinderInfo;
  CatRecord rec = (which & kFromRecord) ? ReadCatRecord(path, st) : CatRecord{};
  bool dir = S_ISDIR(st.st_mode);
  std::memset(info, 0, sizeof(*info));
  if (which & kFSCatInfoTextEncoding) info->textEncodingHint = rec.encodingHint;
  // The folder bit comes from the disk and just the lock bit from the record, so a stored record
  // can't turn a file into a folder.
  if (which & kFSCatInfoNodeFlags)
    info->nodeFlags = UInt16((dir ? kFSNodeIsDirectoryMask : 0) | (rec.nodeFlags & kFSNodeLockedMask));
  if (which & kFSCatInfoVolume) info->volume = item.vol->ref;
  if (which & kFSCatInfoParentDirID) {
    Item parent;
    info->parentDirID = ParentOf(item, &parent) ? NodeOf(parent) : UInt32(fsRtParID);
  }
  if (which & kFSCatInfoNodeID) info->nodeID = NodeOf(item);
  if (which & kFSCatInfoCreateDate) {
    const UTCDateTime& c = rec.created;
    info->createDate = (c.highSeconds | c.lowSeconds | c.fraction) ? c : BirthTime(path, st);
  }
  if (which & kFSCatInfoContentMod) info->contentModDate = UnixToUTC(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (which & kFSCatInfoAttrMod) info->attributeModDate = UnixToUTC(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
  if (which & kFSCatInfoAccessDate) info->accessDate = UnixToUTC(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (which & kFSCatInfoPermissions) {
    info->permissions[0] = st.st_uid;
    info->permissions[1] = st.st_gid;
    info->permissions[2] = st.st_mode;
  }
  if (which & kFSCatInfoFinderInfo) {
    FileInfo fi = rec.finder;
    // Both flags are worked out on a copy for the answer, not stored: a link reads as an alias, a
    // name with a leading dot as invisible.
    if (S_ISLNK(st.st_mode)) fi.finderFlags |= kIsAlias;
    std::string last = LastSegment(item);
    if (!last.empty() && last[0] == '.') fi.finderFlags |= kIsInvisible;
    std::memcpy(info->finderInfo, &fi, sizeof(fi));
  }
  if ((which & kFSCatInfoDataSizes) && !dir) {
    info->dataLogicalSize = UInt64(st.st_size);
    info->dataPhysicalSize = UInt64(st.st_blocks) * 512;
  }
  if ((which & kFSCatInfoValence) && dir) info->valence = CountItems(path);
}

// ---- Faults ----

OSErr CheckFault(OzFileOp op, const std::string& posixPath) {
  // The first match in injection order decides, so a general fault put in earlier hides a later
  // one for a single path.
  for (auto it = gFaults.begin(); it != gFaults.end(); ++it) {
    if (it->op != op || (!it->path.empty() && it->path != posixPath)) continue;
    OSErr err = it->err;
    if (it->count > 0 && --it->count == 0) gFaults.erase(it);
    return err;
  }
  return noErr;
}

OSErr CheckItemFault(OzFileOp op, const Item& item) {
  return gFaults.empty() ? OSErr(noErr) : CheckFault(op, PosixPath(item));
}

// Bytes a write may still put on disk, and the error beyond (Forks.cpp).
SInt64 WriteAllowance(OSErr* err) {
  *err = gWriteLimitErr;
  return gWriteLimit;
}
void ConsumeWriteAllowance(SInt64 bytes) {
  // Stops at 0: going below would read as no limit. With 10 left, writing 25 leaves 0.
  if (gWriteLimit >= 0) gWriteLimit = std::max<SInt64>(0, gWriteLimit - bytes);
}

void RenameNodes(Volume* vol, const std::string& from, const std::string& to) {
  // Entries are taken out first and put back after the walk, so the walk can't meet what it added.
  // Renaming "a" to "b" moves "a/x" to "b/x" and leaves "ab" alone. The numbers stay, so
  // references to a folder's contents hold.
  std::vector<std::pair<std::string, UInt32>> moved;
  for (auto it = vol->nodeByPath.begin(); it != vol->nodeByPath.end();) {
    const std::string& p = it->first;
    if (p == from || (p.size() > from.size() && p.compare(0, from.size(), from) == 0 &&
                      p[from.size()] == '/')) {
      moved.emplace_back(to + p.substr(from.size()), it->second);
      it = vol->nodeByPath.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [p, node] : moved) {
    vol->nodeByPath[p] = node;
    vol->pathByNode[node] = p;
  }
}

}  // namespace ozfs

using namespace ozfs;

// ---- Volumes ----

OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef* rootDirectory) {
  // kFSInvalidVolumeRefNum asks for the volume at volumeIndex, which is how callers list the
  // volumes.
  Volume* v = volume == kFSInvalidVolumeRefNum ? VolumeByIndex(volumeIndex) : FindVolume(volume);
  if (!v) return nsvErr;
  if (actualVolume) *actualVolume = v->ref;
  Item root{v, std::string()};
  std::string path = PosixPath(root);
  if (info) {
    std::memset(info, 0, sizeof(*info));
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return volOffLinErr;
    if (whichInfo & kFSVolInfoCreateDate) info->createDate = UnixToUTC(st.st_ctim.tv_sec, 0);
    if (whichInfo & kFSVolInfoModDate) info->modifyDate = UnixToUTC(st.st_mtim.tv_sec, 0);
    struct statvfs vfs;
    if ((whichInfo & (kFSVolInfoSizes | kFSVolInfoBlocks)) && statvfs(path.c_str(), &vfs) == 0) {
      info->blockSize = UInt32(vfs.f_frsize);
      // Block counts are held at the 32-bit limit; the byte totals below use the full counts.
      info->totalBlocks = UInt32(std::min<UInt64>(vfs.f_blocks, UINT32_MAX));
      info->freeBlocks = UInt32(std::min<UInt64>(vfs.f_bavail, UINT32_MAX));
      info->totalBytes = UInt64(vfs.f_blocks) * vfs.f_frsize;
      info->freeBytes = UInt64(vfs.f_bavail) * vfs.f_frsize;
    }
    if (whichInfo & kFSVolInfoFSInfo) info->signature = 0x482B;  // 'H+'
  }
  if (volumeName) {
    std::u16string n = OzUTF8ToUTF16(v->name);
    volumeName->length = UInt16(std::min<size_t>(n.size(), 255));
    std::memcpy(volumeName->unicode, n.data(), volumeName->length * sizeof(UniChar));
  }
  if (rootDirectory) MakeRef(root, rootDirectory);
  return noErr;
}

OSErr OzMountVolume(const char* name, const char* posixRoot, FSVolumeRefNum* vRefNum) {
  if (!name || !*name || !posixRoot) return paramErr;
  if (std::strchr(name, ':')) return bdNamErr;
  if (VolumeByName(OzUTF8ToUTF16(name))) return dupFNErr;
  char buf[PATH_MAX];
  // Links are resolved so that the root can be compared as text with the resolved paths in
  // ItemFromPosix.
  if (!realpath(posixRoot, buf)) return dirNFErr;
  struct stat st;
  if (stat(buf, &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
  static FSVolumeRefNum nextRef = kBootRef - 1;  // never reused: old references stay dead
  // Stops before the 16-bit number wraps round to positive values.
  if (nextRef == INT16_MIN) return tmfoErr;
  auto v = std::make_unique<Volume>();
  v->ref = nextRef--;
  v->name = name;
  v->root = std::strcmp(buf, "/") == 0 ? std::string() : std::string(buf);
  if (vRefNum) *vRefNum = v->ref;
  Volumes().push_back(std::move(v));
  return noErr;
}

OSErr OzUnmountVolume(FSVolumeRefNum vRefNum) {
  auto& vols = Volumes();
  // Starts at 1, so the boot volume can't go; asking for it gives paramErr.
  for (size_t i = 1; i < vols.size(); ++i) {
    if (vols[i]->ref != vRefNum) continue;
    if (ForksOpenOnVolume(vRefNum)) return fBsyErr;
    // Destroys the volume and its node tables: references to it give nsvErr from then on.
    vols.erase(vols.begin() + long(i));
    return noErr;
  }
  return vRefNum == kBootRef ? paramErr : nsvErr;
}

FSVolumeRefNum OzBootVolume() { return kBootRef; }

// ---- References and catalog ----

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding, FSRef* newRef) {
  if (!parentRef || (!name && nameLength) || !newRef) return paramErr;
  Item parent, child;
  OSErr err = Resolve(parentRef, &parent);
  if (err) return err == errFSBadFSRef ? OSErr(dirNFErr) : err;
  err = LookupChild(parent, std::u16string(reinterpret_cast<const char16_t*>(name), nameLength), &child);
  if (err) return err;
  MakeRef(child, newRef);
  return noErr;
}

// Compares items in memory, so neither needs to exist on disk: both may have been deleted.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  Item a, b;
  OSErr err = Resolve(ref1, &a);
  if (!err) err = Resolve(ref2, &b);
  if (err) return err;
  if (a.vol != b.vol) return diffVolErr;
  return a.rel == b.rel ? OSErr(noErr) : OSErr(errFSRefsDifferent);
}

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  Item item;
  struct stat st;
  OSErr err = ResolveExisting(ref, &item, &st);
  if (err) return err;
  if ((err = CheckFault(kOzFileOpCatalog, PosixPath(item)))) return err;
  if (catalogInfo) FillCatalogInfo(item, st, whichInfo, catalogInfo);
  if (outName) {
    std::u16string n = ItemName(item);
    outName->length = UInt16(std::min<size_t>(n.size(), 255));
    std::memcpy(outName->unicode, n.data(), outName->length * sizeof(UniChar));
  }
  if (fsSpec) SpecFromItem(item, fsSpec);
  if (parentRef) {
    Item parent;
    if (ParentOf(item, &parent))
      MakeRef(parent, parentRef);
    else
      std::memset(parentRef, 0, sizeof(*parentRef));
  }
  return noErr;
}

// Applies the record, then the times, then the permissions; if a later step fails, the earlier
// ones stay.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo) {
  if (!catalogInfo) return paramErr;
  Item item;
  struct stat st;
  OSErr err = ResolveExisting(ref, &item, &st);
  if (err) return err;
  std::string path = PosixPath(item);
  if ((err = CheckFault(kOzFileOpCatalog, path))) return err;
  CatRecord rec = ReadCatRecord(path, st);
  bool recChanged = false;
  if (whichInfo & kFSCatInfoTextEncoding) {
    rec.encodingHint = catalogInfo->textEncodingHint;
    recChanged = true;
  }
  if (whichInfo & kFSCatInfoNodeFlags) {
    // Other bits a caller copied from FSGetCatalogInfo, such as the folder bit, are left out.
    rec.nodeFlags = catalogInfo->nodeFlags & kFSNodeLockedMask;
    recChanged = true;
  }
  if (whichInfo & kFSCatInfoCreateDate) {
    rec.created = catalogInfo->createDate;
    recChanged = true;
  }
  if (whichInfo & kFSCatInfoFinderInfo) {
    std::memcpy(&rec.finder, catalogInfo->finderInfo, sizeof(rec.finder));
    // Removes the flag FillCatalogInfo adds for links, so that reading and writing back doesn't
    // store it.
    if (S_ISLNK(st.st_mode)) rec.finder.finderFlags &= UInt16(~kIsAlias);  // a link is one anyway
    recChanged = true;
  }
  if (recChanged && (err = WriteCatRecord(path, st, rec))) return err;
  if (whichInfo & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
    struct timespec times[2];
    // UTIME_OMIT leaves a time unchanged, so setting one doesn't disturb the other.
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (whichInfo & kFSCatInfoAccessDate) {
      times[0].tv_sec = UTCToUnix(catalogInfo->accessDate);
      // The reverse of UnixToUTC: 32768 * 1000000000 / 65536 is 500000000 ns.
      times[0].tv_nsec = long(catalogInfo->accessDate.fraction) * 1000000000 / 65536;
    }
    if (whichInfo & kFSCatInfoContentMod) {
      times[1].tv_sec = UTCToUnix(catalogInfo->contentModDate);
      times[1].tv_nsec = long(catalogInfo->contentModDate.fraction) * 1000000000 / 65536;
    }
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoToOSErr(errno);
  }
  // chmod follows links and would change the target, so links are passed over.
  if ((whichInfo & kFSCatInfoPermissions) && !S_ISLNK(st.st_mode) &&
      chmod(path.c_str(), mode_t(catalogInfo->permissions[2] & 07777)) != 0)
    return ErrnoToOSErr(errno);
  return noErr;
}

// Shared frame for making items: make receives the path and creates it, while the checks, the
// catalog fields and the results are handled here. fnfErr from LookupChild is the wanted answer,
// as the name must be free without regard to case.
OSErr ozfs::CreateItem(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                       FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                       const std::function<OSErr(const std::string&)>& make, FSRef* newRef,
                       FSSpec* newSpec, UInt32* newDirID) {
  if (!parentRef || (!name && nameLength)) return paramErr;
  Item parent, child;
  OSErr err = Resolve(parentRef, &parent);
  if (err) return err == errFSBadFSRef ? OSErr(dirNFErr) : err;
  err = LookupChild(parent, std::u16string(reinterpret_cast<const char16_t*>(name), nameLength), &child);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  std::string path = PosixPath(child);
  if ((err = CheckFault(kOzFileOpCreate, path))) return err;
  ForgetListing(parent);
  if ((err = make(path))) return err;
  FSRef ref;
  MakeRef(child, &ref);
  if (catalogInfo && whichInfo) {
    err = FSSetCatalogInfo(&ref, whichInfo & kFSCatInfoSettableInfo, catalogInfo);
    if (err) {  // no half-made item
      FSDeleteObject(&ref);
      return err;
    }
  }
  if (newRef) *newRef = ref;
  if (newSpec) SpecFromItem(child, newSpec);
  if (newDirID) *newDirID = NodeOf(child);
  return noErr;
}

namespace {
OSErr MakeFile(const std::string& path) {
  // O_EXCL makes the call fail with dupFNErr if a file appeared since the look-up, so it isn't
  // taken for a new one.
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToOSErr(errno);
  close(fd);
  return noErr;
}
}  // namespace

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec) {
  return CreateItem(parentRef, nameLength, name, whichInfo, catalogInfo, MakeFile, newRef, newSpec,
                    nullptr);
}

OSErr FSDeleteObject(const FSRef* ref) {
  Item item;
  struct stat st;
  OSErr err = ResolveExisting(ref, &item, &st);
  if (err) return err;
  if (IsRoot(item)) return fBsyErr;
  std::string path = PosixPath(item);
  if ((err = CheckFault(kOzFileOpDelete, path))) return err;
  if (ReadCatRecord(path, st).nodeFlags & kFSNodeLockedMask) return fLckdErr;
  if (Item parent; ParentOf(item, &parent)) ForgetListing(parent);
  if (S_ISDIR(st.st_mode)) {
    // rmdir refuses a folder with contents; ENOTEMPTY comes back as fBsyErr.
    if (rmdir(path.c_str()) != 0) return ErrnoToOSErr(errno);
  } else {
    // unlink would succeed on an open file, so open forks must be ruled out first.
    if (!S_ISLNK(st.st_mode) && (AnyForkOpen(st) || WrittenElsewhere(path))) return fBsyErr;
    if (unlink(path.c_str()) != 0) return ErrnoToOSErr(errno);
  }
  // A new file may get the same inode and would inherit the old type and lock.
  ForgetCatRecord(st);
  return noErr;
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding, FSRef* newRef) {
  if (!name && nameLength) return paramErr;
  Item item, parent, target;
  struct stat st;
  OSErr err = ResolveExisting(ref, &item, &st);
  if (err) return err;
  if (!ParentOf(item, &parent)) return paramErr;  // volumes are renamed by the substitute
  std::u16string n(reinterpret_cast<const char16_t*>(name), nameLength);
  err = LookupChild(parent, n, &target);
  // Finding the item itself is fine: that's a change of case, such as "readme" to "Readme".
  if (err == noErr && target.rel != item.rel) return dupFNErr;
  if (err != noErr && err != fnfErr) return err;
  std::string from = PosixPath(item);
  // LookupChild may have put the present spelling into target, so the requested one is set here.
  target.rel = parent.rel.empty() ? ToPosixName(n) : parent.rel + "/" + ToPosixName(n);
  if (ReadCatRecord(from, st).nodeFlags & kFSNodeLockedMask) return fLckdErr;
  ForgetListing(parent);
  if (std::rename(from.c_str(), PosixPath(target).c_str()) != 0) return ErrnoToOSErr(errno);
  // Follows the successful rename, so that a failure leaves nodes and fork paths matching the
  // disk.
  RenameNodes(item.vol, item.rel, target.rel);
  RenameForkPaths(item.vol, item.rel, target.rel);
  if (newRef) MakeRef(target, newRef);
  return noErr;
}

OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (!path || maxPathSize == 0) return paramErr;
  Item item;
  OSErr err = ResolveExisting(ref, &item, nullptr);
  if (err) return err;
  std::string p = PosixPath(item);
  if (p.size() + 1 > maxPathSize) return paramErr;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (!path || !ref) return paramErr;
  OSErr err = OzFSRefFromPOSIXPath(reinterpret_cast<const char*>(path), ref);
  if (err) return err;
  if (isDirectory) {
    // stat follows a link, so a link to a folder counts as a folder although ref names the link.
    struct stat st;
    *isDirectory = stat(reinterpret_cast<const char*>(path), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return noErr;
}

std::string OzFSRefPOSIXPath(const FSRef* ref) {
  Item item;
  if (Resolve(ref, &item)) return std::string();
  return PosixPath(item);
}

std::string OzChildPOSIXPath(const FSRef* parent, UniCharCount nameLength, const UniChar* name) {
  if (!name && nameLength) return std::string();
  Item folder, child;
  if (Resolve(parent, &folder)) return std::string();
  OSErr err = LookupChild(folder, std::u16string(reinterpret_cast<const char16_t*>(name), nameLength), &child);
  return err == noErr || err == fnfErr ? PosixPath(child) : std::string();
}

bool OzNameFromPOSIXName(const std::string& posixName, HFSUniStr255* name) {
  const std::u16string n = FromPosixName(posixName);
  // The round trip rejects a name that conversion would alter, since the Mac name would then point
  // to another file.
  if (!name || !ValidName(n) || ToPosixName(n) != posixName) return false;
  name->length = UInt16(n.size());
  std::copy(n.begin(), n.end(), name->unicode);
  return true;
}

OSErr OzWriteFileAside(const std::string& posixPath, const void* bytes, size_t size) {
  if (posixPath.empty() || (!bytes && size)) return paramErr;
  // Written beside the target and renamed over it, so a failure while writing leaves the old file
  // whole.
  const std::string aside = posixPath + ".part";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    if (!out) return ioErr;
    out.write(static_cast<const char*>(bytes), std::streamsize(size));
    out.close();  // closing flushes: a full disk shows here
    if (!out) {
      std::remove(aside.c_str());
      return dskFulErr;
    }
  }
  if (std::rename(aside.c_str(), posixPath.c_str()) != 0) {
    std::remove(aside.c_str());
    return ioErr;
  }
  return noErr;
}

OSErr OzFSRefFromPOSIXPath(const char* posixPath, FSRef* ref) {
  if (!posixPath || !*posixPath || !ref) return paramErr;
  std::string s = posixPath;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  // The folder is resolved, the last name is kept as it is: a symbolic link is an item.
  auto slash = s.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : s.substr(0, slash);
  std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
  char buf[PATH_MAX];
  std::string full;
  // "/" leaves last empty, and a dot name isn't an entry of its own, so the full path is resolved.
  if (last.empty() || last == "." || last == "..") {
    if (!realpath(s.c_str(), buf)) return ErrnoToOSErr(errno);
    full = buf;
  } else {
    if (!realpath(dir.c_str(), buf)) return errno == ENOENT ? OSErr(dirNFErr) : ErrnoToOSErr(errno);
    full = std::strcmp(buf, "/") == 0 ? "/" + last : std::string(buf) + "/" + last;
  }
  struct stat st;
  if (lstat(full.c_str(), &st) != 0) return ErrnoToOSErr(errno);
  Item item;
  if (!ItemFromPosix(full, &item)) return nsvErr;
  MakeRef(item, ref);
  return noErr;
}

// ---- Iteration ----

struct OpaqueFSIterator {
  FSVolumeRefNum vol;  // by number: the volume may be unmounted meanwhile
  std::string folder;
  // A snapshot taken at opening: items added later don't appear.
  std::vector<std::string> names;  // POSIX names in catalog order
  size_t next = 0;
};

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator) {
  if (!iterator) return paramErr;
  *iterator = nullptr;
  if (iteratorFlags != kFSIterateFlat) return paramErr;
  Item folder;
  struct stat st;
  OSErr err = ResolveExisting(container, &folder, &st);
  if (err) return err;
  if (!S_ISDIR(st.st_mode)) return errFSNotAFolder;
  DIR* d = opendir(PosixPath(folder).c_str());
  if (!d) return ErrnoToOSErr(errno);
  auto it = std::make_unique<OpaqueFSIterator>();
  it->vol = folder.vol->ref;
  it->folder = folder.rel;
  std::vector<std::pair<std::u16string, std::string>> keyed;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    keyed.emplace_back(FoldName(FromPosixName(n)), n);
  }
  closedir(d);
  // Sorts by folded name, then by POSIX name where those are equal, so the order doesn't depend on
  // readdir.
  std::sort(keyed.begin(), keyed.end());
  for (auto& k : keyed) it->names.push_back(std::move(k.second));
  *iterator = it.release();
  return noErr;
}

OSErr FSCloseIterator(FSIterator iterator) {
  if (!iterator) return paramErr;
  delete iterator;
  return noErr;
}

OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maxObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs,
                           HFSUniStr255* names) {
  if (!iterator || !actualObjects) return paramErr;
  *actualObjects = 0;
  if (containerChanged) *containerChanged = false;
  Volume* vol = FindVolume(iterator->vol);
  if (!vol) return nsvErr;
  ItemCount n = 0;
  while (n < maxObjects && iterator->next < iterator->names.size()) {
    const std::string& name = iterator->names[iterator->next++];
    Item item{vol, iterator->folder.empty() ? name : iterator->folder + "/" + name};
    struct stat st;
    if (lstat(PosixPath(item).c_str(), &st) != 0) {  // gone since the iteration began
      if (containerChanged) *containerChanged = true;
      continue;
    }
    if (catalogInfos) FillCatalogInfo(item, st, whichInfo, &catalogInfos[n]);
    if (refs) MakeRef(item, &refs[n]);
    if (specs) SpecFromItem(item, &specs[n]);
    if (names) {
      std::u16string u = ItemName(item);
      names[n].length = UInt16(std::min<size_t>(u.size(), 255));
      std::memcpy(names[n].unicode, u.data(), names[n].length * sizeof(UniChar));
    }
    // n counts delivered items, so the output arrays have no gaps where items vanished.
    ++n;
  }
  *actualObjects = n;
  // With 3 left, asking for 10 delivers 3 together with errFSNoMoreItems, so callers must use
  // actualObjects before acting on the error. Asking for 3 gives noErr, and the next call 0 items.
  return n < maxObjects ? OSErr(errFSNoMoreItems) : OSErr(noErr);
}

// ---- Faults ----

void OzFileInjectError(OzFileOp op, OSErr err, int count, const char* posixPath) {
  // CheckFault would take a stored count of 0 as one that never runs out.
  if (count == 0) return;
  gFaults.push_back(Fault{op, err, count, posixPath ? NormalizeFaultPath(posixPath) : std::string()});
}

void OzFileSetWriteLimit(SInt64 bytes, OSErr err) {
  gWriteLimit = bytes;
  gWriteLimitErr = err;
}

void OzFileResetFaults() {
  gFaults.clear();
  gWriteLimit = -1;
  gWriteLimitErr = dskFulErr;
}
