// File Manager over POSIX files.
//
// Volumes are named folders of the POSIX file system: the boot volume is the file-system
// root ("/") by default, and tests mount a temporary folder as a volume of any name. An HFS
// path "Volume:Folder:File" names the POSIX path <volume root>/Folder/File; a "/" inside an
// HFS name is a ":" in the POSIX name and the other way round, as on Mac OS X.
//
// An FSRef is an 80-byte handle to an item that existed when the reference was made: a volume
// reference number and a node id, looked up in a process-wide catalog of the items seen so
// far. Node ids double as the classic directory ids of FSSpecs (the root folder of every
// volume is fsRtDirID, its parent fsRtParID). Names are looked up exactly first, then without
// regard to case and composition, as HFS+ does.
//
// Creation dates and Finder info (type, creator, flags) live in one extended attribute of
// the item ("user.oz.catinfo", laid out in FileManager.cpp); where the file system has none
// they go to an in-memory side table for the life of the process. Content-modification dates are the
// file's mtime. Catalog dates are seconds since 1904-01-01 00:00 UTC.
//
// Open forks follow the one-writer rule: a second open with write access gets opWrErr (-49).
// Faults on demand (busy, locked, disk full, short writes, I/O errors) are set with
// OzFileInjectError and OzFileSetWriteLimit below.
#pragma once
#include <string>

#include "mac/MacErrors.h"
#include "mac/MacTypes.h"
#include "mac/Resources.h"  // permission bytes fsCurPerm .. fsRdWrShPerm
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

// File Manager result codes beyond mac/MacErrors.h.
enum : OSErr {
  notAFileErr = -1302,        // a folder where a file was expected
  diffVolErr = -1303,         // two references on different volumes
  errFSBadFSRef = -1401,      // an FSRef that names nothing
  errFSBadForkName = -1403,
  errFSNotAFolder = -1407,    // a file where a folder was expected
  errFSForkNotFound = -1409,
  errFSNoMoreItems = -1417,   // an iteration has run out
  errFSRefsDifferent = -1420, // two references name different items
};

typedef SInt16 FSVolumeRefNum;
typedef SInt16 FSIORefNum;
typedef UInt32 FSCatalogInfoBitmap;
typedef UInt32 FSVolumeInfoBitmap;
typedef UInt32 ItemCount;

enum : FSVolumeRefNum { kFSInvalidVolumeRefNum = 0 };
enum : SInt32 { fsRtParID = 1, fsRtDirID = 2 };

// The platform's opaque reference to an existing file or folder. All zero: no item.
struct FSRef {
  UInt8 hidden[80];
};
static_assert(sizeof(FSRef) == 80);

// A Unicode name: a length (0..255) and the UTF-16 units.
struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};
static_assert(sizeof(HFSUniStr255) == 512);

// The classic file spec: volume, parent folder id and a Mac Roman name of at most
// 63 bytes. It may name an item that does not exist in an existing folder. An existing item
// whose name does not fit gets a name of the form "prefix#<node id in hex>".
struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
};
typedef FSSpec* FSSpecPtr;

// Catalog dates: 48-bit seconds since 1904-01-01 UTC and a 16-bit fraction.
struct UTCDateTime {
  UInt16 highSeconds;
  UInt32 lowSeconds;
  UInt16 fraction;
};

struct OzFinderPoint {
  SInt16 v;
  SInt16 h;
};

// Finder info of a file (the 16 bytes of the catalog's finderInfo).
struct FileInfo {
  OSType fileType;
  OSType fileCreator;
  UInt16 finderFlags;
  OzFinderPoint location;
  UInt16 reservedField;
};
static_assert(sizeof(FileInfo) == 16);

// The classic form of the same 16 bytes.
struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  OzFinderPoint fdLocation;
  SInt16 fdFldr;
};
static_assert(sizeof(FInfo) == 16);

// Finder flags.
enum : UInt16 {
  kHasBeenInited = 0x0100,
  kHasCustomIcon = 0x0400,
  kIsStationery = 0x0800,
  kNameLocked = 0x1000,
  kIsInvisible = 0x4000,
  kIsAlias = 0x8000,
};

// Catalog node flags.
enum : UInt16 {
  kFSNodeLockedMask = 0x0001,
  kFSNodeIsDirectoryMask = 0x0010,
};

// Which fields of FSCatalogInfo a call reads or sets.
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoCreateDate = 0x00000020,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoAttrMod = 0x00000080,
  kFSCatInfoAccessDate = 0x00000100,
  kFSCatInfoBackupDate = 0x00000200,
  kFSCatInfoPermissions = 0x00000400,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
  kFSCatInfoAllDates = 0x000003E0,
  kFSCatInfoGettableInfo = 0x0003FFFF,
  kFSCatInfoSettableInfo = 0x00001FE3,
};

struct FSCatalogInfo {
  UInt16 nodeFlags;           // kFSNodeLockedMask, kFSNodeIsDirectoryMask
  FSVolumeRefNum volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt8 sharingFlags;
  UInt8 userPrivileges;
  UInt8 reserved1;
  UInt8 reserved2;
  UTCDateTime createDate;     // kept in the side store
  UTCDateTime contentModDate; // the file's mtime
  UTCDateTime attributeModDate;
  UTCDateTime accessDate;
  UTCDateTime backupDate;
  UInt32 permissions[4];      // owner, group, mode, reserved
  UInt8 finderInfo[16];       // a FileInfo for files
  UInt8 extFinderInfo[16];
  UInt64 dataLogicalSize;
  UInt64 dataPhysicalSize;
  UInt64 rsrcLogicalSize;     // always 0: resources live in data forks here
  UInt64 rsrcPhysicalSize;
  UInt32 valence;             // items in a folder
  TextEncoding textEncodingHint;
};

// Volume information (the fields the system reads).
enum : FSVolumeInfoBitmap {
  kFSVolInfoNone = 0,
  kFSVolInfoCreateDate = 0x0001,
  kFSVolInfoModDate = 0x0002,
  kFSVolInfoSizes = 0x0040,
  kFSVolInfoBlocks = 0x0080,
  kFSVolInfoFlags = 0x0400,
  kFSVolInfoFSInfo = 0x0800,
  kFSVolInfoGettableInfo = 0xFFFF,
};
enum : UInt16 { kFSVolFlagHardwareLockedMask = 0x0080, kFSVolFlagSoftwareLockedMask = 0x8000 };

struct FSVolumeInfo {
  UTCDateTime createDate;
  UTCDateTime modifyDate;
  UInt64 totalBytes;
  UInt64 freeBytes;
  UInt32 blockSize;
  UInt32 totalBlocks;
  UInt32 freeBlocks;
  UInt16 flags;
  UInt16 signature;  // 'H+'
  UInt32 filesystemID;
};


// ---- Volumes ----

// By index (volume 0, index from 1) or by reference number (index 0). nsvErr past the end.
OSErr FSGetVolumeInfo(FSVolumeRefNum volume, ItemCount volumeIndex, FSVolumeRefNum* actualVolume,
                      FSVolumeInfoBitmap whichInfo, FSVolumeInfo* info, HFSUniStr255* volumeName,
                      FSRef* rootDirectory);

// Flushes every open fork on the volume (named, or by number; 0 and no name: the default).
OSErr FlushVol(ConstStr255Param volName, SInt16 vRefNum);

// ---- References and catalog ----

// The child `name` of the folder `parentRef`; fnfErr when it does not exist, dirNFErr when
// the parent is gone, errFSNotAFolder when the parent is a file, bdNamErr for a name that
// cannot exist.
OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef);
// noErr for the same item, diffVolErr on different volumes, errFSRefsDifferent otherwise.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);
// Any of the outputs may be null.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// Sets the dates, Finder info, locked flag and (POSIX) mode bits asked for.
OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo,
                       const FSCatalogInfo* catalogInfo);
OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                          FSRef* newRef, FSSpec* newSpec);
// A file, or an empty folder (fBsyErr when the folder holds items, fLckdErr when locked,
// fBsyErr when a fork of the file is open).
OSErr FSDeleteObject(const FSRef* ref);
OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding textEncodingHint, FSRef* newRef);
// The UTF-8 POSIX path of the item, terminated; paramErr when it does not fit.
OSErr FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);

// ---- Folder iteration (flat, in a stable order: by name as HFS+ sorts it) ----

typedef struct OpaqueFSIterator* FSIterator;
typedef UInt32 FSIteratorFlags;
enum : FSIteratorFlags { kFSIterateFlat = 0, kFSIterateSubtree = 1 };

OSErr FSOpenIterator(const FSRef* container, FSIteratorFlags iteratorFlags, FSIterator* iterator);
OSErr FSCloseIterator(FSIterator iterator);
// Up to maxObjects items; errFSNoMoreItems (with the items still delivered) at the end.
OSErr FSGetCatalogInfoBulk(FSIterator iterator, ItemCount maxObjects, ItemCount* actualObjects,
                           Boolean* containerChanged, FSCatalogInfoBitmap whichInfo,
                           FSCatalogInfo* catalogInfos, FSRef* refs, FSSpec* specs,
                           HFSUniStr255* names);

// ---- Forks ----

// Position modes of the fork and classic calls; higher bits (cache hints) are ignored.
enum : UInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };

OSErr FSGetDataForkName(HFSUniStr255* dataForkName);  // the empty name
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName);
// Only the data fork exists (errFSForkNotFound for others). Permissions: fsRdPerm read only,
// fsWrPerm/fsRdWrPerm exclusive write (opWrErr when another path writes), fsRdWrShPerm shared
// write, fsCurPerm the most that is free. permErr for write access to a locked or read-only
// file; notAFileErr for a folder.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName,
                 SInt8 permissions, FSIORefNum* forkRefNum);
// Reading past the end gives eofErr with the bytes there were.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount);
// A write that runs out of space writes what fits and gives dskFulErr.
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount);
OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position);
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize);
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset);
OSErr FSFlushFork(FSIORefNum forkRefNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);
// The item an open fork belongs to (iterator, volume and fork info are not kept: pass null).
OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum volume, SInt16* iterator,
                      FSIORefNum* actualRefNum, void* forkInfo, FSRef* ref,
                      HFSUniStr255* outForkName);

// Classic calls on the same reference numbers (32-bit counts and positions).
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr);
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr);
OSErr GetFPos(SInt16 refNum, SInt32* filePos);
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff);
OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
OSErr SetEOF(SInt16 refNum, SInt32 logEOF);
OSErr FSClose(SInt16 refNum);

// ---- Classic specs ----

// vRefNum 0 and dirID 0 name the default folder (HGetVol); dirID 0 on a volume its root.
// fileName may be empty (the folder itself), a name or a colon path (full or partial).
// noErr when the item exists, fnfErr when only the last name is missing (the FSSpec is still
// filled and can create the file), dirNFErr when a folder on the way is missing, nsvErr for
// an unknown volume, bdNamErr for a name over 63 bytes that does not exist.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
// The spec of the child `name` (a volume's name, Unicode) of the folder `parent`: noErr with
// the existing item's (a long or non-Mac Roman name's shortened form); fnfErr with a spec to
// make it by; bdNamErr when no spec can hold the new name (over 63 bytes of Mac Roman, or a
// character Mac Roman lacks): it is refused, never replaced.
OSErr OzFSSpecOfChild(const FSRef* parent, const HFSUniStr255* name, FSSpec* spec);
OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
OSErr FSpDelete(const FSSpec* spec);
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum);
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);
OSErr FSpSetFLock(const FSSpec* spec);
OSErr FSpRstFLock(const FSSpec* spec);

// The default folder (the process's current folder until HSetVol changes it).
OSErr HGetVol(StringPtr volName, SInt16* vRefNum, SInt32* dirID);
OSErr HSetVol(ConstStr255Param volName, SInt16 vRefNum, SInt32 dirID);

// Catalog look-up by parameter block. ioFDirIndex 0: the item named ioNamePtr in (ioVRefNum,
// ioDirID) (a null or empty name: the folder ioDirID itself); > 0: the n-th item of that
// folder in iteration order (its name is returned in ioNamePtr); < 0: the folder ioDirID.
// ioFlAttrib has 0x10 for a folder and 0x01 for a locked item. Dates are local Mac times.
enum : SInt8 { kioFlAttribLockedMask = 0x01, kioFlAttribDirMask = 0x10 };

struct DInfo {
  UInt8 frRect[8];
  UInt16 frFlags;
  OzFinderPoint frLocation;
  SInt16 frView;
};
static_assert(sizeof(DInfo) == 16);

struct OzCatInfoHeader {  // the fields file and folder forms share
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt32 ioDirID;  // in: the folder; out: a folder's own id (ioDrDirID), a file's node id
};
struct HFileInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt32 ioDirID;
  FInfo ioFlFndrInfo;
  SInt32 ioFlLgLen;  // data fork length
  SInt32 ioFlRLgLen;
  UInt32 ioFlCrDat;
  UInt32 ioFlMdDat;
  SInt32 ioFlParID;
};
struct DirInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt32 ioDrDirID;
  DInfo ioDrUsrWds;
  UInt16 ioDrNmFls;  // items in the folder
  UInt32 ioDrCrDat;
  UInt32 ioDrMdDat;
  SInt32 ioDrParID;
};
union CInfoPBRec {
  OzCatInfoHeader hdr;
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
typedef CInfoPBRec* CInfoPBPtr;
OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);

// The text encoding of a script (the creation hint of new files). Classic script codes are
// the numbers of their Mac encodings; the system and current scripts (and "don't care")
// are Mac Roman, the system script here.
enum : ScriptCode { smSystemScript = -1, smCurrentScript = -2, kTextScriptDontCare = -128 };
OSStatus UpgradeScriptInfoToTextEncoding(ScriptCode textScriptID, LangCode textLanguageID,
                                         SInt16 regionID, ConstStr255Param textFontname,
                                         TextEncoding* encoding);

// ---- Substitute controls ----

// Mounts the POSIX folder `posixRoot` as a volume named `name` (UTF-8): dupFNErr when a
// volume of that name exists (in any case), dirNFErr when the folder does not, bdNamErr for a
// name with ":". Unmounting refuses (fBsyErr) while forks on the volume are open.
OSErr OzMountVolume(const char* name, const char* posixRoot, FSVolumeRefNum* vRefNum);
OSErr OzUnmountVolume(FSVolumeRefNum vRefNum);
FSVolumeRefNum OzBootVolume();

// POSIX path <-> FSRef for the substitute's own users (tests, the resource files, fopen).
std::string OzFSRefPOSIXPath(const FSRef* ref);          // empty when the reference is bad
OSErr OzFSRefFromPOSIXPath(const char* posixPath, FSRef* ref);  // the item must exist
// The path an FSSpec names (it need not exist); empty when its folder cannot be found.
std::string OzFSSpecPOSIXPath(const FSSpec* spec);
// The path of the child `name` of folder `parent`: the existing item's (found as
// FSMakeFSRefUnicode finds it) or the one it would be created at; empty when the folder
// is gone or the name cannot exist.
std::string OzChildPOSIXPath(const FSRef* parent, UniCharCount nameLength, const UniChar* name);
// The volume's name for a POSIX file name (a ":" in it is the volume's "/"); false when the
// bytes are not well-formed UTF-8 or the name cannot exist (empty, "." or "..", a NUL, over
// 255 units): it is refused, never cut, since a cut name is another file's.
bool OzNameFromPOSIXName(const std::string& posixName, HFSUniStr255* name);
// Writes `size` bytes to a POSIX path as a whole or not at all: into "<path>.part" first,
// renamed over the target only when every byte was written, so a failure never leaves a
// half-written file and an earlier file stays whole. ioErr when the file beside it cannot
// be made or renamed, dskFulErr when the bytes cannot all be written.
OSErr OzWriteFileAside(const std::string& posixPath, const void* bytes, size_t size);
// The colon path of the child `name` of folder `parent` ("Volume:Folder:Name"); with an
// empty name the folder's own ("Volume:Folder", a root "Volume:"); a zero parent with a
// name is that volume's root. Empty when the folder is gone.
std::u16string OzHFSPathOf(const FSRef& parent, const HFSUniStr255& name);

// Walks a relative colon path ("a:b", ":a:b", "a::b", "a:..:b") from the folder `start`: an
// empty part after the first, or "..", goes up to the parent; "." stays; one final ":"
// ends the path. With kOzColonPathRootStays ".." at a volume's root stays there, else it
// is dirNFErr. noErr with *item the item reached. When the last part cannot be found, its
// lookup's error (fnfErr for a missing name) with *item the folder it would be in and
// *lastAt, *lastLength its place in `path` (each caller has its own rule for a name still
// to be made); dirNFErr when an earlier part is missing; other errors as they came.
enum : UInt32 { kOzColonPathRootStays = 1 };
OSErr OzWalkColonPath(const FSRef& start, const UniChar* path, size_t length, UInt32 options,
                      FSRef* item, size_t* lastAt, size_t* lastLength);

// Faults on demand. An injected error makes the next `count` calls of that kind fail (count
// < 0: until reset), for one POSIX path or (null) for every file.
enum OzFileOp {
  kOzFileOpOpen,     // FSOpenFork and FSpOpenDF: e.g. opWrErr (-49) or permErr (-54) busy
  kOzFileOpCreate,   // FSCreateFileUnicode, FSpCreate
  kOzFileOpDelete,
  kOzFileOpRead,
  kOzFileOpWrite,    // nothing written
  kOzFileOpSetEOF,
  kOzFileOpFlush,    // FSFlushFork, FlushVol
  kOzFileOpCatalog,  // FSGetCatalogInfo and FSSetCatalogInfo
};
void OzFileInjectError(OzFileOp op, OSErr err, int count = 1, const char* posixPath = nullptr);
// Writes succeed for `bytes` more bytes in all; the write that crosses the limit writes what
// fits and fails with err (a short write), later writes fail with nothing written.
void OzFileSetWriteLimit(SInt64 bytes, OSErr err = dskFulErr);
void OzFileResetFaults();
int OzFileOpenForkCount();  // open fork paths, to catch leaks

OZ_MAC_API_END
