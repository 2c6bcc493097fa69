// What the File Manager's parts (catalog, forks, classic specs, folders, aliases) share:
// volumes, the node catalog that gives FSRefs and directory ids their meaning, name
// conversions and the fault table.
#pragma once
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>

#include "mac/Files.h"
#include "mac/UnicodeUtilities.h"

namespace ozfs {

struct Volume {
  FSVolumeRefNum ref = 0;
  std::string name;  // UTF-8
  std::string root;  // absolute POSIX path without trailing "/" ("" for the file-system root)
  UInt32 nextNode = 100;
  std::map<std::string, UInt32> nodeByPath;  // volume-relative POSIX path ("" the root)
  std::unordered_map<UInt32, std::string> pathByNode;
};

// An item named by its volume and its volume-relative POSIX path.
struct Item {
  Volume* vol = nullptr;
  std::string rel;
};

Volume* FindVolume(FSVolumeRefNum ref);
Volume* VolumeByIndex(ItemCount index);  // 1-based
Volume* BootVolume();
Volume* VolumeByName(const std::u16string& name);  // without regard to case

std::string PosixPath(const Item& item);
// The item at an absolute POSIX path (no "." or ".." segments), on the innermost volume
// that holds it; false when no volume does.
bool ItemFromPosix(const std::string& absPath, Item* out);
UInt32 NodeOf(const Item& item);  // fsRtDirID for a root
bool ItemFromNode(Volume* vol, UInt32 node, Item* out);
bool IsRoot(const Item& item);
bool ParentOf(const Item& item, Item* parent);  // false for a root
std::string LastSegment(const Item& item);      // POSIX name; "" for a root

void MakeRef(const Item& item, FSRef* ref);
OSErr Resolve(const FSRef* ref, Item* out);  // the reference's item; errFSBadFSRef when none
// The same, and the item must still exist (fnfErr otherwise); st may be null.
OSErr ResolveExisting(const FSRef* ref, Item* out, struct stat* st);

// Names: HFS names are UTF-16 with "/" where POSIX names have ":".
std::string ToPosixName(const std::u16string& name);
std::u16string FromPosixName(const std::string& name);
std::u16string ItemName(const Item& item);  // the volume name for a root
bool ValidName(const std::u16string& name);  // 1..255 units, no NUL, not "." or ".."
// HFS+ name equality: case and composition do not count.
std::u16string FoldName(const std::u16string& name);
inline std::string ToUTF8(const std::u16string& s) {
  return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(s.data()), int32_t(s.size()));
}

// The child `name` of folder `parent`: exact match first, then without regard to case.
// noErr (exists) or fnfErr (child names the would-be item); errors of the parent otherwise.
// A name absent from a folder listed lately is known absent without listing it again.
OSErr LookupChild(const Item& parent, const std::u16string& name, Item* child);
// Drops what LookupChild keeps of a folder's names (a change made here within one step of
// the file system's clock must not wait for the folder's times to tell it).
void ForgetListing(const Item& folder);

// The catalog record kept beside each item (extended attribute or side table).
struct CatRecord {
  FileInfo finder{};
  UTCDateTime created{};  // all zero: the file system's birth time
  UInt16 nodeFlags = 0;   // kFSNodeLockedMask
  TextEncoding encodingHint = 0;
};
CatRecord ReadCatRecord(const std::string& path, const struct stat& st);
OSErr WriteCatRecord(const std::string& path, const struct stat& st, const CatRecord& rec);
void ForgetCatRecord(const struct stat& st);
UTCDateTime UnixToUTC(int64_t secs, int64_t nanos);
int64_t UTCToUnix(const UTCDateTime& d);
// Creates the child `name` of parentRef with `make` (given its POSIX path), after the checks
// every creation shares (dupFNErr, the parent's errors, the injected create fault); then
// sets the catalog info asked for, removing the item again when that fails.
OSErr CreateItem(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                 FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                 const std::function<OSErr(const std::string&)>& make, FSRef* newRef,
                 FSSpec* newSpec, UInt32* newDirID);
void FillCatalogInfo(const Item& item, const struct stat& st, FSCatalogInfoBitmap which,
                     FSCatalogInfo* info);

OSErr CheckFault(OzFileOp op, const std::string& posixPath);
// The same for a fork's item, whose path is only worked out when a fault is armed (reads
// and writes pass here by the million).
OSErr CheckItemFault(OzFileOp op, const Item& item);
// Bytes writes may still put on disk (< 0: no limit) and the error beyond it.
SInt64 WriteAllowance(OSErr* err);
void ConsumeWriteAllowance(SInt64 bytes);
// Node ids follow a renamed item and everything inside it.
void RenameNodes(Volume* vol, const std::string& from, const std::string& to);
OSErr ErrnoToOSErr(int err);

// Forks (Forks.cpp).
bool AnyForkOpen(const struct stat& st);
// Another process has the file open for writing (its forks hold the writer's lock).
bool WrittenElsewhere(const std::string& path);
int ForksOpenOnVolume(FSVolumeRefNum vol);
OSErr FlushForksOnVolume(FSVolumeRefNum vol);
void RenameForkPaths(Volume* vol, const std::string& from, const std::string& to);

// Classic specs (FSSpecs.cpp). Their names are Mac Roman.
std::u16string FromMacRoman(ConstStr255Param s);
bool ToMacRoman(const std::u16string& s, std::string* out);  // false when a unit has no byte
void SpecFromItem(const Item& item, FSSpec* spec);
// The default folder.
Item DefaultFolder();

}  // namespace ozfs
