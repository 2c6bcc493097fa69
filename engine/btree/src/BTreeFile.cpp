// B-tree index file: header, space maps and the tree list.
//
// File format. All multi-byte fields are in the byte order of the machine that wrote them;
// addresses are byte offsets from the start of the file, -1 meaning "none".
//
// The file is a 70-byte header followed by map blocks and data blocks of `block size` bytes.
// The first map block lies at offset 70 (the header length, not rounded up). A map block at
// address M governs the `bits per map` = (block size − 8) × 8 data blocks that follow it:
// data block i (from 0) lies at M + block size × (i + 1). The next map block lies at
// M + block size × (bits per map + 1), right after the last block M governs. Pages, the tree
// list and whatever else a caller allocates occupy runs of consecutive data blocks of one map.
//
// Header (offset, width, meaning; value at creation):
//    0  int16   format version; 2
//    2  uint8   header changed since last written; 1
//    3  uint8   write the header after every allocation and release; 1 (again on every open)
//    4  int16   header length; 70
//    6  int16   block size in bytes; 9..16388
//    8  int32   free data blocks in the whole file; 0 before the first map
//   12  int32   growth step: data blocks added at a time and kept free as reserve
//   16  int32   logical end of file in bytes; header length rounded up to the block size
//   20  int32   address of the first map block; -1
//   24  int32   address of the first map block that may hold free blocks; -1
//   28  int32   address of the last map block; -1
//   32  int16   number of trees
//   34  int32   address of the tree list; -1
//   38  16 B    cleared on creation and on every open
//   54  4×int32 client words, never interpreted by the library; 0
//
// Map block (one block):
//    0  int32   number of free bits in this map
//    4  int16   lowest byte index of the bit area that may hold a free bit
//    6  int16   highest such byte index
//    8  bytes   bit area, block size − 8 bytes: bit i is bit (i mod 8) of byte i div 8, least
//               significant first; set = data block free, clear = in use (or not yet in the file)
//
// Tree list: int16 number of trees (at most 1000), then per tree 10 bytes:
//    0  int16   not used by the library
//    2  int16   maximum items per page, even
//    4  int16   key size in bytes, even
//    6  int32   address of the root page, -1 when the tree is empty
//
// Page, maximum items × (key size + 8) + 6 bytes:
//    0  int16   number of items in use
//    2  int32   address of the leftmost child page, -1 in a leaf
//    6  items   in ascending order, key size + 8 bytes each:
//               int32 child page with keys greater than this item's (-1 in a leaf),
//               int32 record address, then the key bytes, zero-padded to the key size
#include <algorithm>
#include <cstring>
#include <new>

#include "BTreeInternal.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"

using namespace btree;

namespace {

constexpr SInt64 kMaxFileEnd = 2147483647;
constexpr SInt16 kReadWritePerm = 3;

// Map block fields.
constexpr SInt32 kMapFreeOffset = 0;
constexpr SInt32 kMapLowOffset = 4;
constexpr SInt32 kMapHighOffset = 6;
constexpr SInt32 kMapBitsOffset = 8;

FileControlRecord& Rec(FileControlHandle fcb) { return **fcb; }

SInt32 MapSpan(FileControlHandle fcb) {
  return Rec(fcb).blockSize * (Rec(fcb).bitsPerMap + 1);
}
SInt32 MapEnd(FileControlHandle fcb, SInt32 map) { return map + MapSpan(fcb); }
SInt32 MapBytes(FileControlHandle fcb) { return Rec(fcb).blockSize - 8; }

char* MapData(FileControlHandle fcb) { return *Rec(fcb).mapBuffer; }
SInt32 MapFree(FileControlHandle fcb) { return OzGetNative<SInt32>(MapData(fcb) + kMapFreeOffset); }
SInt16 MapLow(FileControlHandle fcb) { return OzGetNative<SInt16>(MapData(fcb) + kMapLowOffset); }
SInt16 MapHigh(FileControlHandle fcb) { return OzGetNative<SInt16>(MapData(fcb) + kMapHighOffset); }
UInt8* MapBits(FileControlHandle fcb) {
  return reinterpret_cast<UInt8*>(MapData(fcb) + kMapBitsOffset);
}
bool BitIsFree(FileControlHandle fcb, SInt32 bit) {
  return (MapBits(fcb)[bit >> 3] >> (bit & 7)) & 1;
}

// Data blocks that exist in the file for the map at `map`.
SInt32 ExistingBlocks(FileControlHandle fcb, SInt32 map) {
  SInt32 end = std::min(Rec(fcb).endOfFile, MapEnd(fcb, map));
  return std::max<SInt32>(0, (end - map) / Rec(fcb).blockSize - 1);
}

// Free counts of the maps seen (BTreeMemory): a map known to hold fewer free blocks than
// a request needs is not read.
SInt32 MapIndex(FileControlHandle fcb, SInt32 map) { return (map - Rec(fcb).firstMap) / MapSpan(fcb); }

void NoteMapFree(FileControlHandle fcb) {
  if (Rec(fcb).mapAddress == kBTNoAddress || Rec(fcb).firstMap == kBTNoAddress) return;
  BTreeMemory* m = MemoryOf(fcb, true);
  if (!m) return;
  size_t i = size_t(MapIndex(fcb, Rec(fcb).mapAddress));
  try {
    if (m->mapFree.size() <= i) m->mapFree.resize(i + 1, -1);
    m->mapFree[i] = MapFree(fcb);
  } catch (const std::bad_alloc&) {
    m->mapFree.clear();  // nothing known: every map is read
  }
}

SInt32 KnownMapFree(FileControlHandle fcb, SInt32 map) {
  BTreeMemory* m = MemoryOf(fcb, false);
  size_t i = size_t(MapIndex(fcb, map));
  return m && i < m->mapFree.size() ? m->mapFree[i] : -1;
}

void ForgetMapsFrom(FileControlHandle fcb, SInt32 map) {
  BTreeMemory* m = MemoryOf(fcb, false);
  size_t i = size_t(MapIndex(fcb, map));
  if (m && i < m->mapFree.size()) m->mapFree.resize(i);
}

// Notes that the file changed, so that its close flushes the volume (one that only read
// has nothing to flush).
void NoteWritten(FileControlHandle fcb) {
  if (BTreeMemory* m = MemoryOf(fcb, true)) m->written = true;
}

[[nodiscard]] OSErr SetFileLength(FileControlHandle fcb, SInt32 length) {
  NoteWritten(fcb);
  if (OSErr err = JournalSetLength(fcb, length)) return err;
  OSErr err = SetEOF(Rec(fcb).refNum, length);
  CachedLength(fcb, length);
  return err;
}

void MarkChanged(FileControlHandle fcb) { Rec(fcb).changed = 1; }

[[nodiscard]] OSErr WriteMap(FileControlHandle fcb) {
  if (!Rec(fcb).mapChanged || Rec(fcb).mapAddress == kBTNoAddress || !Rec(fcb).mapBuffer) return noErr;
  OSErr err = Write_Record(fcb, Rec(fcb).mapAddress, Rec(fcb).blockSize, MapData(fcb));
  if (err == noErr) Rec(fcb).mapChanged = 0;
  return err;
}

[[nodiscard]] OSErr EnsureMapBuffer(FileControlHandle fcb) {
  if (Rec(fcb).mapBuffer) return noErr;
  Handle h = NewHandleClear(Rec(fcb).blockSize);
  if (!h) return memFullErr;
  Rec(fcb).mapBuffer = h;
  return noErr;
}

// A map read from the file must keep its counts and hints inside the bit area.
bool MapIsSound(FileControlHandle fcb) {
  SInt32 bytes = MapBytes(fcb);
  SInt32 free = MapFree(fcb);
  SInt16 low = MapLow(fcb), high = MapHigh(fcb);
  return free >= 0 && free <= Rec(fcb).bitsPerMap && low >= 0 && low <= bytes && high >= 0 &&
         high < bytes;
}

[[nodiscard]] OSErr LoadMap(FileControlHandle fcb, SInt32 map) {
  if (Rec(fcb).mapAddress == map && Rec(fcb).mapBuffer) return noErr;
  OSErr err = WriteMap(fcb);
  if (err) return err;
  if ((err = EnsureMapBuffer(fcb))) return err;
  Rec(fcb).mapAddress = kBTNoAddress;
  if ((err = Read_Record(fcb, map, Rec(fcb).blockSize, MapData(fcb)))) return err;
  if (!MapIsSound(fcb)) return kBTBadFileErr;
  Rec(fcb).mapAddress = map;
  Rec(fcb).mapChanged = 0;
  NoteMapFree(fcb);
  return noErr;
}

// Counts and hints 0, every bit clear (in use).
void InitBitMap(FileControlHandle fcb) {
  std::memset(MapData(fcb), 0, Rec(fcb).blockSize);
  Rec(fcb).mapChanged = 1;
}

// Sets (free) or clears (in use) `count` bits from `first` and keeps the map's count and
// hints. A single bit that already has the wanted state is an error.
[[nodiscard]] OSErr SetMapBits(FileControlHandle fcb, SInt32 first, SInt32 count, bool free) {
  if (count < 1) return noErr;
  if (first < 0 || first + count > Rec(fcb).bitsPerMap) return paramErr;
  if (count == 1 && BitIsFree(fcb, first) == free) return paramErr;
  UInt8* bits = MapBits(fcb);
  SInt32 changedBits = 0;
  for (SInt32 b = first; b < first + count; ++b) {
    UInt8 mask = UInt8(1u << (b & 7));
    bool isFree = bits[b >> 3] & mask;
    if (isFree == free) continue;
    bits[b >> 3] = free ? UInt8(bits[b >> 3] | mask) : UInt8(bits[b >> 3] & ~mask);
    ++changedBits;
  }
  char* m = MapData(fcb);
  SInt32 nfree = MapFree(fcb) + (free ? changedBits : -changedBits);
  OzPutNative<SInt32>(m + kMapFreeOffset, nfree);
  SInt32 bytes = MapBytes(fcb);
  SInt16 low = MapLow(fcb), high = MapHigh(fcb);
  if (free) {
    if (nfree == changedBits) {  // the map was full: the hints start afresh
      low = SInt16(first >> 3);
      high = SInt16((first + count - 1) >> 3);
    } else {
      low = std::min<SInt16>(low, SInt16(first >> 3));
      high = std::max<SInt16>(high, SInt16((first + count - 1) >> 3));
    }
  } else if (nfree == 0) {
    low = SInt16(bytes);
    high = 0;
  } else {
    while (low < bytes && bits[low] == 0) ++low;
    while (high > low && bits[high] == 0) --high;
  }
  OzPutNative<SInt16>(m + kMapLowOffset, low);
  OzPutNative<SInt16>(m + kMapHighOffset, high);
  Rec(fcb).mapChanged = 1;
  NoteMapFree(fcb);
  return noErr;
}

// The first run of `count` free bits of the loaded map, or -1.
SInt32 FindMapBits(FileControlHandle fcb, SInt32 count) {
  if (count < 1 || count > MapFree(fcb)) return -1;
  const UInt8* bits = MapBits(fcb);
  SInt32 low = MapLow(fcb), high = MapHigh(fcb);
  if (count == 1) {
    for (SInt32 i = low; i <= high; ++i)
      if (bits[i]) return i * 8 + __builtin_ctz(bits[i]);
    return -1;
  }
  SInt32 lastBit = high * 8 + 7;
  SInt32 run = 0;
  for (SInt32 b = low * 8; b <= lastBit; ++b) {
    if (b % 8 == 0 && run == 0 && bits[b >> 3] == 0) {  // skip a byte in use at once
      b += 7;
      continue;
    }
    if ((bits[b >> 3] >> (b & 7)) & 1) {
      if (++run == count) return b - count + 1;
    } else {
      run = 0;
    }
  }
  return -1;
}

// Allocates `blocks` in the loaded map; the first bit, or -1 when they do not fit.
[[nodiscard]] OSErr GetBlocksCurrentMap(FileControlHandle fcb, SInt32 blocks, SInt32* bit) {
  *bit = FindMapBits(fcb, blocks);
  if (*bit < 0) return noErr;
  OSErr err = SetMapBits(fcb, *bit, blocks, false);
  if (err) {
    *bit = -1;
    return err;
  }
  Rec(fcb).freeBlocks -= blocks;
  MarkChanged(fcb);
  return noErr;
}

// A new map after the last one (or at offset 70), with growth-step free blocks.
[[nodiscard]] OSErr GetNewMap(FileControlHandle fcb) {
  OSErr err = WriteMap(fcb);
  if (err) return err;
  FileControlRecord& r = Rec(fcb);
  SInt64 map = r.lastMap == kBTNoAddress ? SInt64(kBTHeaderLength) : SInt64(MapEnd(fcb, r.lastMap));
  SInt64 end = map + SInt64(r.blockSize) * (1 + r.growthStep);
  if (end > kMaxFileEnd) return dskFulErr;
  if ((err = SetFileLength(fcb, SInt32(end)))) return err;
  if ((err = EnsureMapBuffer(fcb))) return err;
  Rec(fcb).mapAddress = kBTNoAddress;
  InitBitMap(fcb);
  if ((err = SetMapBits(fcb, 0, Rec(fcb).growthStep, true))) return err;
  Rec(fcb).mapAddress = SInt32(map);
  if ((err = WriteMap(fcb))) return err;
  FileControlRecord& r2 = Rec(fcb);
  if (r2.firstMap == kBTNoAddress) r2.firstMap = SInt32(map);
  if (r2.searchMap == kBTNoAddress) r2.searchMap = SInt32(map);
  r2.lastMap = SInt32(map);
  r2.endOfFile = SInt32(end);
  r2.freeBlocks += r2.growthStep;
  MarkChanged(fcb);
  NoteMapFree(fcb);
  return noErr;
}

// Extends the file at its end, inside the last map's range only.
[[nodiscard]] OSErr AddBlockstoMap(FileControlHandle fcb, SInt32 blocks) {
  FileControlRecord& r = Rec(fcb);
  if (r.lastMap == kBTNoAddress) return noErr;
  SInt32 room = (MapEnd(fcb, r.lastMap) - r.endOfFile) / r.blockSize;
  SInt32 add = std::min(blocks, room);
  if (add < 1) return noErr;
  SInt64 end = SInt64(r.endOfFile) + SInt64(add) * r.blockSize;
  if (end > kMaxFileEnd) return dskFulErr;
  OSErr err = LoadMap(fcb, r.lastMap);
  if (err) return err;
  if ((err = SetFileLength(fcb, SInt32(end)))) return err;
  SInt32 firstBit = (Rec(fcb).endOfFile - Rec(fcb).lastMap) / Rec(fcb).blockSize - 1;
  if ((err = SetMapBits(fcb, firstBit, add, true))) return err;
  if ((err = WriteMap(fcb))) return err;
  Rec(fcb).endOfFile = SInt32(end);
  Rec(fcb).freeBlocks += add;
  MarkChanged(fcb);
  return noErr;
}

// Searches every map from the search start to the last, first fit.
[[nodiscard]] OSErr SearchMaps(FileControlHandle fcb, SInt32 blocks, SInt32* address) {
  *address = kBTNoAddress;
  if (Rec(fcb).freeBlocks < blocks || Rec(fcb).searchMap == kBTNoAddress) return noErr;
  for (SInt32 map = Rec(fcb).searchMap; map <= Rec(fcb).lastMap; map = MapEnd(fcb, map)) {
    const SInt32 known = KnownMapFree(fcb, map);
    if (known >= 0 && known < blocks && map != Rec(fcb).mapAddress) {
      if (known == 0 && map == Rec(fcb).searchMap && map < Rec(fcb).lastMap) {
        Rec(fcb).searchMap = MapEnd(fcb, map);
        MarkChanged(fcb);
      }
      continue;
    }
    OSErr err = LoadMap(fcb, map);
    if (err) return err;
    if (MapFree(fcb) == 0 && map == Rec(fcb).searchMap && map < Rec(fcb).lastMap) {
      Rec(fcb).searchMap = MapEnd(fcb, map);
      MarkChanged(fcb);
      continue;
    }
    SInt32 bit;
    if ((err = GetBlocksCurrentMap(fcb, blocks, &bit))) return err;
    if (bit >= 0) {
      *address = map + Rec(fcb).blockSize * (bit + 1);
      return noErr;
    }
  }
  return noErr;
}

[[nodiscard]] OSErr SearchLoadedMap(FileControlHandle fcb, SInt32 blocks, SInt32* address) {
  *address = kBTNoAddress;
  SInt32 bit;
  OSErr err = GetBlocksCurrentMap(fcb, blocks, &bit);
  if (err == noErr && bit >= 0) *address = Rec(fcb).mapAddress + Rec(fcb).blockSize * (bit + 1);
  return err;
}

// The run of free blocks at the end of the loaded (last) map's existing blocks.
SInt32 FindRange(FileControlHandle fcb, SInt32* first) {
  SInt32 existing = ExistingBlocks(fcb, Rec(fcb).mapAddress);
  SInt32 b = existing;
  while (b > 0 && BitIsFree(fcb, b - 1)) --b;
  *first = b;
  return existing - b;
}

// Drops trailing maps whose existing blocks are all free while more than the growth step
// stays free.
[[nodiscard]] OSErr ReleaseMaps(FileControlHandle fcb) {
  while (Rec(fcb).lastMap != Rec(fcb).firstMap) {
    FileControlRecord& r = Rec(fcb);
    SInt32 existing = ExistingBlocks(fcb, r.lastMap);
    if (MapFree(fcb) != existing || r.freeBlocks - existing <= r.growthStep) return noErr;
    SInt32 dropped = r.lastMap;
    ForgetMapsFrom(fcb, dropped);
    r.mapChanged = 0;  // the map leaves the file with its blocks
    r.mapAddress = kBTNoAddress;
    r.endOfFile = dropped;
    r.freeBlocks -= existing;
    r.lastMap = dropped - MapSpan(fcb);
    if (r.searchMap > r.lastMap) r.searchMap = r.lastMap;
    MarkChanged(fcb);
    OSErr err = LoadMap(fcb, Rec(fcb).lastMap);
    if (err) return err;
  }
  return noErr;
}

// Gives trailing free space back to the volume, keeping the growth step in reserve.
[[nodiscard]] OSErr ReduceFile(FileControlHandle fcb) {
  if (Rec(fcb).freeBlocks <= Rec(fcb).growthStep || Rec(fcb).lastMap == kBTNoAddress) return noErr;
  OSErr err;
  if (Rec(fcb).mapAddress != Rec(fcb).lastMap) {
    if (Rec(fcb).mapAddress == kBTNoAddress ||
        MapFree(fcb) != ExistingBlocks(fcb, Rec(fcb).mapAddress))
      return noErr;
    if ((err = LoadMap(fcb, Rec(fcb).lastMap))) return err;
  }
  SInt32 endBefore = Rec(fcb).endOfFile;
  if ((err = ReleaseMaps(fcb))) return err;
  SInt32 first;
  SInt32 run = FindRange(fcb, &first);
  SInt32 cut = std::min(run, Rec(fcb).freeBlocks - Rec(fcb).growthStep);
  if (cut < 1)
    return Rec(fcb).endOfFile == endBefore ? OSErr(noErr) : SetFileLength(fcb, Rec(fcb).endOfFile);
  SInt32 start = run - cut + first;
  if ((err = SetMapBits(fcb, start, cut, false))) return err;
  Rec(fcb).endOfFile = Rec(fcb).mapAddress + Rec(fcb).blockSize * (start + 1);
  Rec(fcb).freeBlocks -= cut;
  MarkChanged(fcb);
  return SetFileLength(fcb, Rec(fcb).endOfFile);
}

// Keeps the FSSpec of the file just opened in the record: the open fork's, which needs no
// look-up by name.
[[nodiscard]] OSErr KeepFileSpec(FileControlHandle fcb) {
  FSRef ref;
  FSSpec spec;
  OSErr err = FSGetForkCBInfo(Rec(fcb).refNum, 0, nullptr, nullptr, nullptr, &ref, nullptr);
  if (!err) err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr);
  return err ? err : SaveFSSpec(&spec, fcb);
}

// A handle holding the header and the in-memory fields, cleared.
[[nodiscard]] OSErr GetFileControl(FileControlHandle* out) {
  Handle h = NewHandleClear(sizeof(FileControlRecord));
  *out = reinterpret_cast<FileControlHandle>(h);
  return h ? noErr : memFullErr;
}

void ResetFileControl(FileControlHandle fcb, SInt16 refNum) {
  FileControlRecord& r = Rec(fcb);
  r.changed = 0;
  r.writeAfterAlloc = 1;
  std::memset(r.reserved, 0, sizeof r.reserved);
  r.refNum = refNum;
  r.bitsPerMap = (SInt32(r.blockSize) - 8) * 8;
  r.mapAddress = kBTNoAddress;
  r.mapBuffer = nullptr;
  r.mapChanged = 0;
}

void WriteNewFileControl(FileControlHandle fcb, SInt16 blockSize, SInt32 growthStep) {
  FileControlRecord& r = Rec(fcb);
  r.version = kBTFormatVersion;
  r.headerLength = kBTHeaderLength;
  r.blockSize = blockSize;
  r.freeBlocks = 0;
  r.growthStep = growthStep;
  r.endOfFile = (kBTHeaderLength + blockSize - 1) / blockSize * blockSize;
  r.firstMap = r.searchMap = r.lastMap = kBTNoAddress;
  r.treeCount = 0;
  r.treeList = kBTNoAddress;
  std::memset(r.clientWords, 0, sizeof r.clientWords);
}

[[nodiscard]] OSErr ReadFileControl(FileControlHandle fcb) {
  return Read_Record(fcb, 0, kBTHeaderLength, *fcb);
}

// A map address of this file's layout: 70 plus a whole number of map spans.
bool IsMapAddress(const FileControlRecord& r, SInt32 address) {
  const SInt64 span = SInt64(r.blockSize) * ((SInt64(r.blockSize) - 8) * 8 + 1);
  return address >= kBTHeaderLength && (address - kBTHeaderLength) % span == 0;
}

// The header of a file this library wrote: anything else would size buffers wrongly, or
// send map reads and map bookkeeping outside the file's maps.
bool HeaderIsSound(FileControlHandle fcb) {
  const FileControlRecord& r = Rec(fcb);
  if (r.headerLength != kBTHeaderLength || r.blockSize < kBTMinBlockSize ||
      r.blockSize > kBTMaxBlockSize || r.growthStep < 0 ||
      r.growthStep > (SInt32(r.blockSize) - 8) * 8 || r.treeCount < 0 || r.treeCount > kBTMaxTrees)
    return false;
  if (r.firstMap == kBTNoAddress)  // no map made yet
    return r.lastMap == kBTNoAddress && r.searchMap == kBTNoAddress && r.treeCount == 0;
  const SInt64 lastMapEnd =
      SInt64(r.lastMap) + SInt64(r.blockSize) * ((SInt64(r.blockSize) - 8) * 8 + 1);
  return r.firstMap == kBTHeaderLength && IsMapAddress(r, r.lastMap) &&
         IsMapAddress(r, r.searchMap) && r.searchMap <= r.lastMap &&
         SInt64(r.endOfFile) >= SInt64(r.lastMap) + r.blockSize && r.endOfFile <= lastMapEnd &&
         r.freeBlocks >= 0;
}

bool TreeEntryIsSound(FileControlHandle fcb, const TreeControlRecord* t) {
  return CheckTree(fcb, t) == noErr && t->maxItems % 2 == 0 && t->keySize % 2 == 0;
}

// Shrinks the record back to its fixed fields with an empty tree-list copy.
void DropTreeListCopy(FileControlHandle fcb) {
  SetHandleSize(reinterpret_cast<Handle>(fcb), sizeof(FileControlRecord));
  (*fcb)->treeListCopy.count = 0;
}

[[nodiscard]] OSErr ReadTreeList(FileControlHandle fcb) {
  SInt16 count = Rec(fcb).treeCount;
  if (count == 0) return noErr;
  if (count < 0 || count > kBTMaxTrees) return kBTBadFileErr;
  SInt32 listBytes = count * SInt32(sizeof(TreeControlRecord)) + 2;
  Size need = offsetof(FileControlRecord, treeListCopy) + listBytes;
  SetHandleSize(reinterpret_cast<Handle>(fcb), std::max<Size>(need, sizeof(FileControlRecord)));
  if (MemError()) return MemError();
  OSErr err = Read_Record(fcb, Rec(fcb).treeList, listBytes, &(*fcb)->treeListCopy);
  if (err == noErr && (*fcb)->treeListCopy.count != count) err = kBTBadFileErr;
  for (SInt32 i = 0; err == noErr && i < count; ++i)
    if (!TreeEntryIsSound(fcb, TreeEntry(fcb, i))) err = kBTBadFileErr;
  if (err) DropTreeListCopy(fcb);
  return err;
}

// -50 for sizes that no allocation can hold.
[[nodiscard]] OSErr CheckMaxSizes(FileControlHandle fcb, const TreeListRecord* list) {
  SInt16 bs = Rec(fcb).blockSize;
  if (bs > kBTMaxBlockSize || list->count < 0 || list->count > kBTMaxTrees) return paramErr;
  if (SInt64(list->count) * 10 + 2 > LargestAllocation(bs)) return paramErr;
  const char* entries = reinterpret_cast<const char*>(list) + 2;
  for (SInt32 i = 0; i < list->count; ++i) {
    TreeControlRecord t;
    std::memcpy(&t, entries + i * 10, sizeof t);
    if (CheckTree(fcb, &t)) return paramErr;
  }
  return noErr;
}

[[nodiscard]] OSErr CreateTreeList(FileControlHandle fcb, const TreeListRecord* list) {
  OSErr err = CheckMaxSizes(fcb, list);
  if (err) {
    Rec(fcb).treeCount = 0;
    Rec(fcb).treeList = kBTNoAddress;
    MarkChanged(fcb);
    return err;
  }
  SInt16 count = list->count;
  SInt32 listBytes = count * SInt32(sizeof(TreeControlRecord)) + 2;
  Size need = offsetof(FileControlRecord, treeListCopy) + listBytes;
  SetHandleSize(reinterpret_cast<Handle>(fcb), std::max<Size>(need, sizeof(FileControlRecord)));
  if (MemError()) return MemError();
  (*fcb)->treeListCopy.count = count;
  const char* entries = reinterpret_cast<const char*>(list) + 2;
  for (SInt32 i = 0; i < count; ++i) {
    TreeControlRecord t;
    std::memcpy(&t, entries + i * 10, sizeof t);
    t.maxItems = SInt16((t.maxItems + 1) & ~1);
    t.keySize = SInt16((t.keySize + 1) & ~1);
    t.root = kBTNoAddress;
    std::memcpy(TreeEntry(fcb, i), &t, sizeof t);
  }
  SInt32 address = kBTNoAddress;
  if (count > 0) {
    if ((err = GetBytes(fcb, &address, listBytes))) return err;
    if (address == kBTNoAddress) return dskFulErr;
    Rec(fcb).treeList = address;
    Rec(fcb).treeCount = count;
    if ((err = WriteTreeList(fcb))) return err;
  }
  Rec(fcb).treeList = address;
  Rec(fcb).treeCount = count;
  MarkChanged(fcb);
  return noErr;
}

// The volume that holds an open fork.
[[nodiscard]] OSErr GetForkVolume(SInt16 refNum, FSVolumeRefNum* volume) {
  FSRef ref;
  OSErr err = FSGetForkCBInfo(refNum, 0, nullptr, nullptr, nullptr, &ref, nullptr);
  FSCatalogInfo info;
  if (err == noErr) err = FSGetCatalogInfo(&ref, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
  if (err == noErr) *volume = info.volume;
  return err;
}

void CloseFork(SInt16 refNum) {
  if (refNum) FSClose(refNum);
}

}  // namespace

namespace btree {

OSErr WriteTreeList(FileControlHandle fcb) {
  SInt16 count = Rec(fcb).treeCount;
  if (count <= 0) return noErr;
  return Write_Record(fcb, Rec(fcb).treeList, count * SInt32(sizeof(TreeControlRecord)) + 2,
                      &(*fcb)->treeListCopy);
}

}  // namespace btree

OSErr SetBTreeCacheBytes(FileControlHandle fcb, SInt32 bytes) {
  if (!fcb || bytes < 0) return paramErr;
  if (!MemoryOf(fcb, true)) return memFullErr;
  SetCacheLimit(fcb, size_t(bytes));
  return noErr;
}

OSErr PrefetchBTreeBlocks(FileControlHandle fcb, const SInt32* addresses, SInt32 count, SInt32 bytes) {
  if (!fcb || count < 0 || (count && !addresses) || count > kBTPrefetchAddresses || bytes < 1 ||
      bytes > kBTPrefetchMost)
    return paramErr;
  for (SInt32 i = 0; i < count; ++i)
    if (addresses[i] < 0) return paramErr;
  return Prefetch(fcb, addresses, count, bytes);
}

OSErr SetBTreeWriteBehind(FileControlHandle fcb, Boolean on, SInt32 cacheBytes) {
  if (!fcb || cacheBytes < 0) return paramErr;
  BTreeMemory* m = MemoryOf(fcb, on);
  if (!m) return on ? OSErr(memFullErr) : OSErr(noErr);
  if (on) {
    m->writeBehind = true;
    if (cacheBytes > 0) SetCacheLimit(fcb, size_t(cacheBytes));
    return noErr;
  }
  OSErr err = WriteChangedPages(fcb);
  if (err == noErr) m->writeBehind = false;
  return err;
}

OSErr Read_Record(FileControlHandle fcb, SInt32 address, SInt32 count, void* buffer) {
  return ReadRecord(fcb, address, count, buffer, true);
}

OSErr btree::ReadRecord(FileControlHandle fcb, SInt32 address, SInt32 count, void* buffer, bool touch) {
  if (!fcb || address < 0 || count < 0) return paramErr;
  // Pages kept by write-behind reach the file before anything reads them from it.
  if (OSErr err = WriteChangedPages(fcb, address, count)) return err;
  bool done = false;
  if (OSErr err = CachedRead(fcb, address, count, buffer, &done, touch); done || err) return err;
  ByteCount n = 0;
  OSErr err = FSReadFork((*fcb)->refNum, fsFromStart, address, ByteCount(count), buffer, &n);
  if (err == noErr && n != ByteCount(count)) err = eofErr;
  return err;
}

namespace btree {

OSErr ReadAside(FileControlHandle fcb, SInt32 address, SInt32 count, void* buffer) {
  if (OSErr err = WriteChangedPages(fcb, address, count)) return err;
  if (KeptRead(fcb, address, count, buffer)) return noErr;
  ByteCount n = 0;
  OSErr err = FSReadFork((*fcb)->refNum, fsFromStart, address, ByteCount(count), buffer, &n);
  if (err == noErr && n != ByteCount(count)) err = eofErr;
  return err;
}

}  // namespace btree

OSErr Write_Record(FileControlHandle fcb, SInt32 address, SInt32 count, const void* buffer) {
  if (!fcb || address < 0 || count < 0) return paramErr;
  // A kept page that these bytes overlap goes out first, as if it had been written at once.
  if (OSErr err = WriteChangedPages(fcb, address, count)) return err;
  ForgetPages(fcb, address, count);
  NoteWritten(fcb);
  if (OSErr err = JournalWrite(fcb, address, count)) return err;
  ByteCount n = 0;
  OSErr err = FSWriteFork((*fcb)->refNum, fsFromStart, address, ByteCount(count), buffer, &n);
  if (err == noErr && n != ByteCount(count)) err = ioErr;
  if (err == noErr) CachedWrite(fcb, address, count, buffer);
  else CachedLength(fcb, 0);  // what reached the file is not known: nothing is kept
  return err;
}

OSErr CheckTree(FileControlHandle fcb, const TreeControlRecord* t) {
  if (!fcb || !t) return paramErr;
  if (t->maxItems < 1 || t->maxItems > kBTMaxItemsPerPage || t->keySize < 1 ||
      t->keySize > kBTMaxKeySize)
    return paramErr;
  SInt64 page = SInt64((t->maxItems + 1) & ~1) * (((t->keySize + 1) & ~1) + 8) + 6;
  return page > LargestAllocation(Rec(fcb).blockSize) ? paramErr : noErr;
}

OSErr SaveFSSpec(const FSSpec* spec, FileControlHandle fcb) {
  if (!spec || !fcb) return paramErr;
  Handle copy = NewHandle(kBTSpecLength);
  if (!copy) return memFullErr;
  OzPutNative(*copy + kBTSpecVolumeOffset, spec->vRefNum);
  OzPutNative(*copy + kBTSpecParentOffset, spec->parID);
  std::memcpy(*copy + kBTSpecNameOffset, spec->name, sizeof spec->name);
  if ((*fcb)->fileSpec) DisposeHandle((*fcb)->fileSpec);
  (*fcb)->fileSpec = copy;
  return noErr;
}

void DisposeFileControl(FileControlHandle fcb) {
  if (!fcb) return;
  if ((*fcb)->mapBuffer) DisposeHandle((*fcb)->mapBuffer);
  if ((*fcb)->fileSpec) DisposeHandle((*fcb)->fileSpec);
  DisposeMemory(fcb);
  DisposeHandle(reinterpret_cast<Handle>(fcb));
}

OSErr WriteFileControl(FileControlHandle fcb) {
  if (!fcb || Rec(fcb).refNum == 0) return paramErr;
  if (Rec(fcb).headerLength != kBTHeaderLength) return kBTBadFileErr;
  OSErr err = WriteChangedPages(fcb);
  if (err) return err;
  err = WriteMap(fcb);
  if (err) return err;
  if (!Rec(fcb).changed) return noErr;
  // The flag is cleared in the written copy too, so a reopened file reads "unchanged".
  Rec(fcb).changed = 0;
  err = Write_Record(fcb, 0, kBTHeaderLength, *fcb);
  if (err) Rec(fcb).changed = 1;
  return err;
}

OSErr InitBTreeFile(const OzFile& file, FileControlHandle* outRecord, SInt16 blockSize,
                    SInt32 growthStep, const TreeListRecord* treeList) {
  if (!outRecord) return paramErr;
  *outRecord = nullptr;
  if (blockSize < kBTMinBlockSize || blockSize > kBTMaxBlockSize || growthStep < 0 ||
      growthStep > SInt32(blockSize) * 8 - 64 || !treeList || treeList->count < 0 ||
      treeList->count > kBTMaxTrees)
    return paramErr;
  FileControlHandle fcb;
  OSErr err = GetFileControl(&fcb);
  if (err) return err;
  SInt16 refNum = 0;
  err = file.OpenDF(kReadWritePerm, refNum);
  if (err == noErr) {
    WriteNewFileControl(fcb, blockSize, growthStep);
    ResetFileControl(fcb, refNum);
    Rec(fcb).changed = 1;
    err = SetFileLength(fcb, 0);
  }
  if (err == noErr) err = KeepFileSpec(fcb);
  if (err == noErr) err = GetNewMap(fcb);
  if (err == noErr) err = CreateTreeList(fcb, treeList);
  if (err == noErr) err = WriteFileControl(fcb);
  if (err) {
    CloseFork(refNum);
    DisposeFileControl(fcb);
    return err;
  }
  *outRecord = fcb;
  return noErr;
}

OSErr CreateBTreeFile(const OzFile& file, OSType creator, OSType fileType, ScriptCode script,
                      FileControlHandle* outRecord, SInt16 blockSize, SInt32 growthStep,
                      const TreeListRecord* treeList, Boolean deleteFirst) {
  if (!outRecord) return paramErr;
  *outRecord = nullptr;
  OzFile target(file);
  OSErr err;
  if (deleteFirst && (err = target.Delete())) return err;
  if ((err = target.Create(creator, fileType, script))) return err;
  if ((err = InitBTreeFile(target, outRecord, blockSize, growthStep, treeList))) {
    target.Delete();
    return err;
  }
  return noErr;
}

OSErr OpenBTreeFile(const OzFile& file, SInt8 permission, FileControlHandle* outRecord) {
  if (!outRecord) return paramErr;
  *outRecord = nullptr;
  FileControlHandle fcb;
  OSErr err = GetFileControl(&fcb);
  if (err) return err;
  SInt16 refNum = 0;
  err = file.OpenDF(permission, refNum);
  if (err == noErr) {
    Rec(fcb).refNum = refNum;
    err = ReadFileControl(fcb);
  }
  if (err == noErr && !HeaderIsSound(fcb)) err = kBTBadFileErr;
  if (err == noErr) {
    ResetFileControl(fcb, refNum);
    err = ReadTreeList(fcb);
  }
  if (err == noErr) err = KeepFileSpec(fcb);
  if (err) {
    CloseFork(refNum);
    DisposeFileControl(fcb);
    return err;
  }
  *outRecord = fcb;
  return noErr;
}

OSErr CloseBTreeFile(FileControlHandle fcb) {
  if (!fcb) return paramErr;
  OSErr result = noErr;
  SInt16 refNum = Rec(fcb).refNum;
  if (refNum) {
    FSVolumeRefNum vRefNum = 0;
    OSErr volErr = GetForkVolume(refNum, &vRefNum);
    OSErr writeErr = volErr ? OSErr(noErr) : WriteFileControl(fcb);
    const BTreeMemory* m = MemoryOf(fcb, false);
    const bool written = !m || m->written;  // without its memory nothing is known: flush
    OSErr closeErr = FSClose(refNum);  // an unknown volume must not leave the fork open
    Rec(fcb).refNum = 0;
    OSErr flushErr = volErr || !written ? OSErr(noErr) : FlushVol(nullptr, vRefNum);
    result = volErr ? volErr : closeErr ? closeErr : writeErr ? writeErr : flushErr;
  }
  DisposeFileControl(fcb);
  return result;
}

OSErr GetBytes(FileControlHandle fcb, SInt32* address, SInt32 byteCount) {
  if (address) *address = kBTNoAddress;
  if (!fcb || !address || byteCount < 1) return paramErr;
  SInt32 bs = Rec(fcb).blockSize;
  SInt32 blocks = SInt32((SInt64(byteCount) + bs - 1) / bs);
  if (blocks > Rec(fcb).bitsPerMap) return paramErr;
  OSErr err = SearchMaps(fcb, blocks, address);
  bool grew = false;
  if (err == noErr && *address == kBTNoAddress) {
    grew = true;
    err = AddBlockstoMap(fcb, blocks);
    if (err == noErr) err = LoadMap(fcb, Rec(fcb).lastMap);
    if (err == noErr) err = SearchLoadedMap(fcb, blocks, address);
    if (err == noErr && *address == kBTNoAddress) {
      err = GetNewMap(fcb);
      if (err == noErr && blocks > Rec(fcb).growthStep)
        err = AddBlockstoMap(fcb, blocks - Rec(fcb).growthStep);
      if (err == noErr) err = LoadMap(fcb, Rec(fcb).lastMap);
      if (err == noErr) err = SearchLoadedMap(fcb, blocks, address);
    }
  }
  // Keep the growth step in reserve after growing.
  if (err == noErr && grew && Rec(fcb).mapAddress == Rec(fcb).lastMap &&
      MapFree(fcb) < Rec(fcb).growthStep)
    err = AddBlockstoMap(fcb, Rec(fcb).growthStep - MapFree(fcb));
  if (err == noErr && Rec(fcb).writeAfterAlloc) err = WriteFileControl(fcb);
  return err;
}

OSErr RelBytes(FileControlHandle fcb, SInt32 address, SInt32 byteCount) {
  if (!fcb || byteCount < 1 || Rec(fcb).firstMap == kBTNoAddress) return paramErr;
  FileControlRecord& r = Rec(fcb);
  SInt32 bs = r.blockSize;
  SInt32 blocks = SInt32((SInt64(byteCount) + bs - 1) / bs);
  if (address < r.firstMap + bs) return paramErr;
  if (SInt64(address) + SInt64(blocks) * bs > r.endOfFile) return paramErr;
  SInt32 span = MapSpan(fcb);
  SInt32 map = r.firstMap + (address - r.firstMap) / span * span;
  SInt32 offset = address - map;
  if (offset < bs || offset % bs != 0) return paramErr;
  if (map < r.firstMap || map > r.lastMap) return paramErr;
  SInt32 bit = offset / bs - 1;
  if (bit + blocks > r.bitsPerMap) return paramErr;
  OSErr err = LoadMap(fcb, map);
  if (err) return err;
  for (SInt32 b = bit; b < bit + blocks; ++b)  // a run that is partly free was never allocated
    if (BitIsFree(fcb, b)) return paramErr;
  if ((err = SetMapBits(fcb, bit, blocks, true))) return err;
  Rec(fcb).freeBlocks += blocks;
  MarkChanged(fcb);
  if (map < Rec(fcb).searchMap) Rec(fcb).searchMap = map;
  if ((err = ReduceFile(fcb))) return err;
  if (Rec(fcb).writeAfterAlloc) err = WriteFileControl(fcb);
  return err;
}
