// B-tree index file: one or more B-trees of fixed-size keys in one file of fixed-size blocks.
//
// Each tree maps a key to a 32-bit record address chosen by the caller; the library knows
// nothing about what keys mean and compares them with the function passed with each request.
// The file layout is documented byte by byte at the top of BTreeFile.cpp. Functions return a Mac
// OS error code (0 = no error); the outcome of a tree request comes back in its RequestStatus.
//
// One request runs at a time: the request state is module-global, so requests must not
// overlap or nest, even across files.
#pragma once
#include <cstddef>

#include "mac/MacTypes.h"

class OzFile;
struct FSSpec;

// Limits and the on-disk constants of a B-tree file.
enum : SInt16 {
  kBTFormatVersion = 2,
  kBTHeaderLength = 70,
  kBTMinBlockSize = 9,
  kBTMaxBlockSize = 16388,
  kBTMaxTrees = 1000,
  kBTMaxItemsPerPage = 16388,
  kBTMaxKeySize = 16388,
};
constexpr SInt32 kBTNoAddress = -1;

// Request codes (RequestStatus in) and outcomes (RequestStatus out).
enum : SInt32 {
  kBTInsertUnique = 0,     // insert key, keys unique
  kBTInsertDuplicate = 1,  // insert key, duplicates allowed (ordered by record address)
  kBTFind = 2,             // find key
  kBTNextKey = 3,          // first item with a key greater than the key
  kBTPreviousKey = 4,      // last item with a key less than the key
  kBTNextItem = 5,         // next item after (key, record address)
  kBTPreviousItem = 6,     // previous item before (key, record address)
  kBTDeleteKey = 7,        // delete key, keys unique
  kBTDeleteItem = 8,       // delete item (key, record address)

  kBTInserted = 9,
  kBTDeleted = 10,
  kBTFound = 11,     // found, or (for inserts) already present
  kBTNotFound = 12,
  kBTError = 13,     // memory or file error: the function result tells which
};

#pragma pack(push, 2)

// One tree of the tree list: 10 bytes on disk.
struct TreeControlRecord {
  SInt16 unused;        // 0: not used by the library (the snapshot index writes 0)
  SInt16 maxItems;      // 2: maximum items per page, even, 1..16388
  SInt16 keySize;       // 4: key size in bytes, even, 1..16388
  SInt32 root;          // 6: address of the root page, -1 when the tree is empty
};
static_assert(sizeof(TreeControlRecord) == 10);

// The tree list: a count, then one TreeControlRecord per tree (count × 10 + 2 bytes).
struct TreeListRecord {
  SInt16 count;                  // 0: number of trees, 0..1000
  TreeControlRecord trees[1];    // 2: `count` entries follow
};
static_assert(sizeof(TreeListRecord) == 12);

// A page of a tree: this header, then maximum-items ItemRecords (key size + 8 bytes each),
// maximum items × (key size + 8) + 6 bytes in all. Read and written as bytes: its fields are
// at these offsets.
struct PageRecord {
  SInt16 count;         // 0: number of items in use
  SInt32 leftChild;     // 2: leftmost child page, -1 in a leaf
};
static_assert(sizeof(PageRecord) == 6);

// One item of a page.
struct ItemRecord {
  SInt32 child;          // 0: child page with the keys greater than this item's, -1 in a leaf
  SInt32 recordAddress;  // 4: the caller's record address
  char key[2];           // 8: key size bytes, zero-padded (key sizes are even)
};
static_assert(offsetof(ItemRecord, key) == 8);

// The open file. The first 70 bytes are the on-disk header, written and read as one block;
// the in-memory fields and the copy of the tree list follow (the handle grows for the list).
struct FileControlRecord {
  SInt16 version;            // 0: format version, 2
  UInt8 changed;             // 2: header changed since last written
  UInt8 writeAfterAlloc;     // 3: write the header after every allocation and release
  SInt16 headerLength;       // 4: 70
  SInt16 blockSize;          // 6: block size in bytes, 9..16388
  SInt32 freeBlocks;         // 8: free data blocks in the whole file
  SInt32 growthStep;         // 12: data blocks added at a time and kept free as reserve
  SInt32 endOfFile;          // 16: logical end of file in bytes
  SInt32 firstMap;           // 20: address of the first map block, -1 none
  SInt32 searchMap;          // 24: first map block that may hold free blocks, -1 none
  SInt32 lastMap;            // 28: address of the last map block, -1 none
  SInt16 treeCount;          // 32: number of trees
  SInt32 treeList;           // 34: address of the tree list, -1 none
  UInt8 reserved[16];        // 38: cleared on creation and on every open
  SInt32 clientWords[4];     // 54: kept with the header, never interpreted by the library
  // --- in memory only ---
  SInt16 refNum;             // 70: the open data fork, 0 when closed
  SInt32 bitsPerMap;         // 72: (block size - 8) × 8
  SInt32 mapAddress;         // 76: address of the map block in the map buffer, -1 none
  Handle mapBuffer;          // 80: one block, or null before the first map is loaded
  struct BTreeMemory* memory;  // 88: what is kept of the file besides the map buffer, or null
  Handle fileSpec;           // 96: the file's spec in its 70-byte classic form (SaveFSSpec), or null
  UInt8 mapChanged;          // 104: the map buffer differs from its block on disk
  UInt8 pad;                 // 105
  TreeListRecord treeListCopy;  // 106: the tree list (count and entries)
};
#pragma pack(pop)
static_assert(sizeof(FileControlRecord) == 118);
static_assert(offsetof(FileControlRecord, memory) % 8 == 0);  // pointers stay aligned
static_assert(offsetof(FileControlRecord, fileSpec) % 8 == 0);
typedef FileControlRecord** FileControlHandle;

// The classic file spec as the record keeps it: volume (2 bytes), parent folder id (4) and
// the length-prefixed name (64), unpadded, in native byte order.
enum : SInt32 {
  kBTSpecVolumeOffset = 0,
  kBTSpecParentOffset = 2,
  kBTSpecNameOffset = 6,
  kBTSpecLength = 70,
};

// In: the request code 0-8. Out: the outcome 9-13.
typedef SInt32 RequestStatus;

// Compares two keys of `length` bytes: -1, 0 or 1 as a sorts before, equal to or after b.
// The library always passes the tree's key size as the length.
typedef SInt16 (*BTreeCompareProc)(const void* a, const void* b, SInt16 length);

// --- File level ---

// Creates the file (deleting it first when asked; that deletion's error is returned, also
// when there was nothing to delete), then initialises it; a failed initialisation deletes it.
OSErr CreateBTreeFile(const OzFile& file, OSType creator, OSType fileType, ScriptCode script,
                      FileControlHandle* outRecord, SInt16 blockSize, SInt32 growthStep,
                      const TreeListRecord* treeList, Boolean deleteFirst);
// Opens the existing file read-write, empties it and writes a new header, first map and tree
// list. -50 for a block size outside 9..16388, a growth step above block size × 8 − 64 or a
// tree list missing or with a count outside 0..1000.
OSErr InitBTreeFile(const OzFile& file, FileControlHandle* outRecord, SInt16 blockSize,
                    SInt32 growthStep, const TreeListRecord* treeList);
// Opens an existing file with the given fork permission. A header or tree list that is not
// a B-tree file's (header length, block size, tree entries) gives error 5.
OSErr OpenBTreeFile(const OzFile& file, SInt8 permission, FileControlHandle* outRecord);
// Writes the header and a changed map, closes the fork, flushes the volume and frees the
// record (in every case). A failure means the file on disk may not hold what was written.
[[nodiscard]] OSErr CloseBTreeFile(FileControlHandle record);
// Keeps a copy of the file's spec in a new handle of the record (kBTSpecLength bytes),
// replacing any earlier copy. memFullErr keeps the earlier copy; paramErr without a spec or
// record. Creation and opening call it, so every open record knows the file it came from.
OSErr SaveFSSpec(const FSSpec* spec, FileControlHandle record);
// Writes a changed map, then the header when it changed. 5 when the header length is not 70.
OSErr WriteFileControl(FileControlHandle record);
// Frees the record and its map buffer without touching the file (pages kept by
// write-behind are dropped).
void DisposeFileControl(FileControlHandle record);
// Bounds what the library keeps of the open file in memory: its pages, and its other bytes
// read lately, one budget for every request and record read, the least recently used
// leaving first. 16 MiB until set; 0 keeps nothing. paramErr for a negative bound.
OSErr SetBTreeCacheBytes(FileControlHandle record, SInt32 bytes);
// For a caller about to read the records at `addresses` one by one: reads the first
// `bytes` bytes of each that the cache does not keep into it, those lying close together
// in one read (bytes between them are read, not kept). At most 1 MiB and 4096 addresses;
// what the cache cannot take is left to be read then. The cache keeps only what the file
// holds.
[[nodiscard]] OSErr PrefetchBTreeBlocks(FileControlHandle record, const SInt32* addresses, SInt32 count, SInt32 bytes);
// Write-behind for a file being built: changed pages stay in the cache and reach the file
// when one of them would leave it, at WriteFileControl and at close (or when this is turned
// off), each once and in address order. The file then holds what writing each page at once
// would give; until then a crash leaves it unsound, so a builder marks the file as being
// built. Turning it off writes what is pending (its error is returned). `cacheBytes`, when
// not 0, sets the cache's bound as SetBTreeCacheBytes does.
[[nodiscard]] OSErr SetBTreeWriteBehind(FileControlHandle record, Boolean on, SInt32 cacheBytes = 0);

// --- Space ---

// Allocates ceil(count / block size) consecutive data blocks within one map; *address is
// the first block's address, -1 on failure.
OSErr GetBytes(FileControlHandle record, SInt32* address, SInt32 byteCount);
// Frees the blocks of an earlier allocation and gives back trailing free space.
OSErr RelBytes(FileControlHandle record, SInt32 address, SInt32 byteCount);

// Positions from the start of the fork and reads or writes a counted run of bytes.
OSErr Read_Record(FileControlHandle record, SInt32 address, SInt32 count, void* buffer);
OSErr Write_Record(FileControlHandle record, SInt32 address, SInt32 count, const void* buffer);

// --- Tree list ---

// -50 when a tree's items per page or key size is outside 1..16388 or its page would not fit
// one allocation; 0 otherwise.
OSErr CheckTree(FileControlHandle record, const TreeControlRecord* tree);

// --- Requests ---

// Runs one request on tree `treeIndex`. *status: in the request code, out the outcome.
// *key points at the caller's key bytes (keyLength of them, at most the tree's key size);
// for codes 3-6 with outcome 11 *key is replaced by a new pointer block (NewPtr) of key size
// bytes holding the found key, which the caller frees with DisposePtr. *recordAddress is in
// and out: the found or deleted item's address, else the address searched with (2147483647
// for code 3, 0 for code 4). -50 with nothing changed, *status and *recordAddress included,
// for a bad code, key, record, tree index or key length.
OSErr BTreeRequest(RequestStatus* status, FileControlHandle record, SInt16 treeIndex,
                   SInt32* recordAddress, Ptr* key, const SInt16* keyLength,
                   BTreeCompareProc compare);

// Gives the next key of a bulk load (key size bytes, zero-padded) and its record address.
typedef OSErr (*BTreeBulkNextProc)(void* context, char* key, SInt32* recordAddress);

// Fills the empty tree `treeIndex` with `count` keys that `next` gives in ascending order
// (by `compare`, no two equal), every page as full as the tree's shape allows: the tree the
// inserts of requests 0 would give in content, in fewer pages. -50 for a tree that is not
// empty, a bad argument or keys out of order (the pages made until then stay allocated);
// a file, memory or `next` error as it came.
OSErr BTreeBulkLoad(FileControlHandle record, SInt16 treeIndex, SInt32 count, BTreeBulkNextProc next,
                    void* context, BTreeCompareProc compare);

// Byte sizes of one tree's pages and items.
inline SInt32 BTreePageSize(SInt32 maxItems, SInt32 keySize) { return maxItems * (keySize + 8) + 6; }

// --- Integrity ---

// What the caller says about one item of a tree it checks: noErr when the item's key and
// record address are sound. *extentBytes (0 on entry) is set to the bytes of this file
// the item's record occupies when the record is an allocation of the caller's (GetBytes).
typedef OSErr (*BTreeCheckItemProc)(void* context, SInt16 tree, const char* key, SInt16 keySize,
                                    SInt32 recordAddress, SInt32* extentBytes);

// What CheckBTreeFile found.
struct BTreeCheckReport {
  SInt32 items = 0;      // items of every tree
  SInt32 pages = 0;      // pages of every tree
  SInt32 depth = 0;      // levels of the deepest tree (0 for an empty one)
  SInt32 address = -1;   // where the first fault lies, when it lies at an address
  char fault[120] = {};  // the first fault found, empty when the file is sound
};

// Checks the whole file: the header's logical end of file against the file's length; each
// map (free count, hints, no free bit past the end of the file) and the header's free count;
// each tree's shape (every leaf at one depth, inner pages and only they with children, the
// root 1 to 2n items, every other page n to 2n) and order (keys ascending by `compare`,
// equal keys by record address); and that the pages, the tree list and the records the
// item procedure reports occupy exactly the blocks in use, none twice. So the caller's
// allocations must all be reachable through the item procedure (or there must be none).
// noErr when sound; 5 with the fault in the report; a file or memory error as it came.
[[nodiscard]] OSErr CheckBTreeFile(FileControlHandle record, BTreeCompareProc compare,
                                   BTreeCheckItemProc itemProc, void* context,
                                   BTreeCheckReport* report);

// What an opening needs of the file before it trusts it, without walking every page: the
// header's end of file against the file's length, every map and the free count, and each
// tree's root page (its item count, children and order; the item procedure sees the root's
// items). report->items counts the roots' items; report->depth is 1 for a root that is a
// leaf, 2 for one with children.
[[nodiscard]] OSErr CheckBTreeHeader(FileControlHandle record, BTreeCompareProc compare,
                                     BTreeCheckItemProc itemProc, void* context,
                                     BTreeCheckReport* report);

// --- Rollback journal ---
//
// An update of an open file (BeginBTreeUpdate .. CommitBTreeUpdate) first copies the bytes
// it overwrites or cuts off, as they were, into a journal file beside it, so that a process
// killed half way through leaves the file as it was before the update, once
// RollBackBTreeFile has put those bytes back. Writes outside an update are not journaled.
//
// Journal file: a 16-byte head (marker 'OzBJ', 4 bytes 0, the file's length before the
// update as int64), then entries: int64 address, int32 byte count, int32 'OzBE', the bytes,
// and after the last entry 16 zero bytes. An empty journal, one without its head, or one
// whose head was cleared (a committed update) holds nothing to put back; the entries end at
// the first that is not one, so bytes an earlier update left further on are never read.
// A write of WriteBTreeAlone is journaled as the head with marker 'OzB1', one entry, then
// int32 'OzBN' and the bytes written: its old bytes are put back only when the file does
// not hold every new one (the write was cut short).

// Journals the updates of `record` into `journal` (made with this type and creator at the
// first update, emptied at each commit, deleted at close); null stops journaling.
[[nodiscard]] OSErr SetBTreeJournal(FileControlHandle record, const OzFile* journal, OSType creator,
                                    OSType fileType);
[[nodiscard]] OSErr BeginBTreeUpdate(FileControlHandle record);
// The update is complete in the file: the journal is emptied.
[[nodiscard]] OSErr CommitBTreeUpdate(FileControlHandle record);
// Writes `count` bytes at `address`, inside the file, as an update of its own that needs no
// commit (one journal write and the file's, where an update takes three): a process killed
// during the write leaves the old bytes or the new. Outside an update only (paramErr inside
// one or past the end of the file); without a journal a plain write.
[[nodiscard]] OSErr WriteBTreeAlone(FileControlHandle record, SInt32 address, SInt32 count, const void* buffer);
// Puts back what an interrupted update overwrote (the file must not be open), then deletes
// the journal. *rolledBack says whether there was anything to put back. A journal that is
// not one (another type or creator) is left alone: paramErr.
[[nodiscard]] OSErr RollBackBTreeFile(const OzFile& file, const OzFile& journal, OSType creator,
                                      OSType fileType, Boolean* rolledBack);
