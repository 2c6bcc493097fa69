// The integrity check of a B-tree file: everything the requests rely on, read from the
// file itself, so that a damaged or truncated file is refused before a request meets it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "BTreeInternal.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"

using namespace btree;

namespace {

// Levels count from 0, so 64 are allowed. The limit bounds the recursion of Page, where every
// level keeps its own page buffer.
constexpr int kMaxDepth = 64;

// Compares two accounts of the file: the bitmaps say which blocks are in use, the walk over tree
// list, pages and records says who holds them, and Claim brings the two together. The first fault
// or error ends the run, so a claim left half made does no harm. One object serves one run,
// because the noted claims are not cleared.
class Checker {
 public:
  Checker(FileControlHandle fcb, BTreeCompareProc compare, BTreeCheckItemProc itemProc,
          void* context, BTreeCheckReport* report, bool shallow = false)
      : mFcb(fcb), mHeader(**fcb), mCompare(compare), mItemProc(itemProc), mContext(context),
        mReport(report), mShallow(shallow) {}

  // The whole walk reads the maps first and claims blocks in them as it goes. The check of an
  // opening keeps no map: it notes what the tree list and the roots claim, then reads the maps
  // one by one, each checked and its claims with it.
  OSErr Run() {
    // Comes first because Existing takes the end of the file from the header: its block counts
    // hold only once the header agrees with the real length.
    OSErr err = CheckLength();
    if (err == noErr && !mShallow) err = ReadMaps();
    if (err == noErr) err = ClaimTreeList();
    for (SInt32 t = 0; err == noErr && t < mHeader.treeCount; ++t) err = CheckTree(t);
    if (err == noErr) err = mShallow ? ReadMaps() : CheckAllClaimed();
    return err;
  }

 private:
  // Both numbers travel as long long, so a format must use %lld; snprintf ignores an argument the
  // format has no place for. An address of -1 marks a fault of the file as a whole.
  OSErr Fault(SInt32 address, const char* format, long long a = 0, long long b = 0) {
    mReport->address = address;
    std::snprintf(mReport->fault, sizeof mReport->fault, format, a, b);
    return kBTBadFileErr;
  }

  // Bytes from one map block to the next: the map itself and the data blocks it describes. With
  // 512-byte blocks and 4032 bits per map that is 512 * 4033 = 2064896; the sum is 64 bits wide
  // because multiples of it can pass 32.
  SInt64 Span() const { return SInt64(mHeader.blockSize) * (mHeader.bitsPerMap + 1); }
  SInt32 MapCount() const {
    return mHeader.firstMap == kBTNoAddress ? 0 : SInt32((SInt64(mHeader.lastMap) - mHeader.firstMap) / Span() + 1);
  }
  // Data blocks of map i that exist in the file.
  SInt32 Existing(SInt32 i) const {
    SInt64 map = mHeader.firstMap + Span() * i;
    SInt64 end = std::min<SInt64>(mHeader.endOfFile, map + Span());
    // The 1 taken off is the map block itself. With 512-byte blocks, a map at 1024 and the file
    // ending at 4096, 3072 / 512 - 1 = 5 data blocks exist.
    return SInt32(std::max<SInt64>(0, (end - map) / mHeader.blockSize - 1));
  }
  // For the whole walk only: an opening's check holds a single map, so an index above 0 would
  // point past the buffer.
  const UInt8* Bits(SInt32 i) const { return mMaps.data() + size_t(i) * size_t(mHeader.blockSize) + 8; }
  // A set bit means free, counted from the lowest bit of each byte: block 10 is bit 2 of byte 1.
  bool IsFree(SInt32 i, SInt32 bit) const { return (Bits(i)[bit >> 3] >> (bit & 7)) & 1; }

  OSErr CheckLength() {
    SInt32 length = 0;
    OSErr err = GetEOF(mHeader.refNum, &length);
    if (err) return err;
    if (length != mHeader.endOfFile)
      return Fault(-1, "the file is %lld bytes long, its header says %lld", length, mHeader.endOfFile);
    // A partial block at the end would otherwise vanish in the division in Existing.
    if (mHeader.firstMap != kBTNoAddress && (SInt64(mHeader.endOfFile) - mHeader.lastMap) % mHeader.blockSize != 0)
      return Fault(-1, "the end of file %lld is off the block grid", mHeader.endOfFile);
    return noErr;
  }

  OSErr ReadMaps() {
    const SInt32 count = MapCount();
    try {
      mMaps.assign(size_t(mShallow ? 1 : count) * size_t(mHeader.blockSize), 0);
      if (!mShallow) mClaimed.assign(size_t(count) * size_t(mHeader.bitsPerMap), false);
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    SInt64 free = 0;
    const SInt32 bytes = mHeader.blockSize - 8;
    size_t refused = mNoted.size();  // the first noted claim that lies on a free block
    for (SInt32 i = 0; i < count; ++i) {
      const SInt32 address = SInt32(mHeader.firstMap + Span() * i);
      char* m = reinterpret_cast<char*>(mMaps.data()) + (mShallow ? 0 : size_t(i) * size_t(mHeader.blockSize));
      // Only the last map may describe more blocks than the file has; those before it need their
      // full span.
      if (i + 1 < count && SInt64(address) + Span() > mHeader.endOfFile)
        return Fault(address, "map %lld does not lie whole in the file", i);
      if (mHeader.mapAddress == address && mHeader.mapBuffer) {
        std::memcpy(m, *mHeader.mapBuffer, size_t(mHeader.blockSize));  // newer than its block
      } else {
        OSErr err = ReadAside(mFcb, address, mHeader.blockSize, m);
        if (err) return err;
      }
      // A map block starts with its count of free blocks (4 bytes), then the first and last bitmap
      // byte that may hold a free bit (2 bytes each); the bitmap follows at offset 8.
      const SInt32 mapFree = OzGetNative<SInt32>(m);
      const SInt32 low = OzGetNative<SInt16>(m + 4), high = OzGetNative<SInt16>(m + 6);
      const SInt32 existing = Existing(i);
      SInt32 counted = 0;
      const UInt8* bits = reinterpret_cast<const UInt8*>(m) + 8;
      for (SInt32 byte = 0; byte < bytes; ++byte) {
        // Most blocks are in use: eight bytes of them are passed over at a time.
        if ((byte & 7) == 0 && byte + 8 <= bytes && OzGetNative<UInt64>(bits + byte) == 0) {
          // Seven here and one from the loop make eight. Bytes left over at the end of the bitmap
          // are looked at singly.
          byte += 7;
          continue;
        }
        const unsigned v = bits[byte];
        if (v == 0) continue;
        const SInt32 first = byte * 8 + __builtin_ctz(v);
        if (first >= existing)
          return Fault(address, "map %lld frees block %lld past the end of the file", i, first);
        if (byte < low || byte > high)
          return Fault(address, "map %lld holds a free block outside its hints (byte %lld)", i, byte);
        // At least 1 here, since the byte's first free block passed the test above, so the shift
        // stays in range. With 29 existing blocks and byte 3 holding 0x50, room is 5; block 28 is
        // fine, but 0x50 >> 5 leaves bit 1, and block 24 + 5 + 1 = 30 is reported.
        const SInt32 room = existing - byte * 8;  // bits of this byte that lie in the file
        if (room < 8 && (v >> room) != 0)
          return Fault(address, "map %lld frees block %lld past the end of the file", i,
                       byte * 8 + room + __builtin_ctz(v >> room));
        counted += __builtin_popcount(v);
      }
      if (counted != mapFree)
        return Fault(address, "map %lld counts %lld free blocks", i, mapFree);
      // The loop has shown that the hints enclose the free bytes, not that they stay inside the
      // bitmap: a low of -3 passes it. A map with nothing free may carry any hints.
      if (mapFree > 0 && (low < 0 || high >= bytes || low > high))
        return Fault(address, "map %lld has hints out of range", i);
      free += counted;
      // Each hit lowers the bound, so the earliest claim wins even if its map is read later. In
      // the whole walk nothing is noted and the loop does not run.
      for (size_t n = 0; n < refused; ++n) {
        const Noted& c = mNoted[n];
        for (SInt32 b = c.first; c.map == i && b < c.first + c.blocks; ++b)
          if ((bits[b >> 3] >> (b & 7)) & 1) refused = n;
      }
    }
    if (free != mHeader.freeBlocks)
      return Fault(-1, "the header counts %lld free blocks, the maps %lld", mHeader.freeBlocks, free);
    // Held back until the maps and the header's total have passed, so a damaged map is reported as
    // such and not as a bad claim.
    if (refused < mNoted.size())
      return ClaimFault(mNoted[refused].address, mNoted[refused].what, "lies on a free block");
    return noErr;
  }

  // The blocks of an allocation at `address` of `bytes`: in the file, in use, claimed once.
  OSErr Claim(SInt32 address, SInt64 bytes, const char* what) {
    const SInt32 bs = mHeader.blockSize;
    const SInt32 i = mHeader.firstMap == kBTNoAddress || address < mHeader.firstMap
                         ? -1
                         : SInt32((SInt64(address) - mHeader.firstMap) / Span());
    const SInt64 offset = i < 0 ? 0 : SInt64(address) - (mHeader.firstMap + Span() * i);
    // Rounded up: 1030 bytes in 512-byte blocks take (1030 + 511) / 512 = 3.
    const SInt64 blocks = (bytes + bs - 1) / bs;
    // An offset below one block is the map itself. The last test also keeps a run from crossing
    // into the next map: with 5 existing blocks, 3 blocks from data block 2 just fit and 4 do not.
    if (i < 0 || i >= MapCount() || bytes < 1 || offset < bs || offset % bs != 0 ||
        offset / bs - 1 + blocks > Existing(i))
      return ClaimFault(address, what, "is not a run of data blocks of the file");
    const SInt32 first = SInt32(offset / bs - 1);
    if (mShallow) {  // its map is read later
      // Runs are half open, so blocks 2 to 4 and a run starting at 5 do not collide.
      for (const Noted& c : mNoted)
        if (c.map == i && c.first < first + blocks && first < c.first + c.blocks)
          return ClaimFault(address, what, "overlaps another");
      try {
        mNoted.push_back(Noted{i, first, SInt32(blocks), address, what});
      } catch (const std::bad_alloc&) {
        return memFullErr;
      }
      return noErr;
    }
    for (SInt32 b = first; b < first + blocks; ++b) {
      if (IsFree(i, b)) return ClaimFault(address, what, "lies on a free block");
      const size_t k = size_t(i) * size_t(mHeader.bitsPerMap) + size_t(b);
      if (mClaimed[k]) return ClaimFault(address, what, "overlaps another");
      mClaimed[k] = true;
    }
    return noErr;
  }
  // The counterpart of Fault for texts, which its numeric arguments cannot carry.
  OSErr ClaimFault(SInt32 address, const char* what, const char* fault) {
    mReport->address = address;
    std::snprintf(mReport->fault, sizeof mReport->fault, "%s at %d %s", what, int(address), fault);
    return kBTBadFileErr;
  }

  OSErr ClaimTreeList() {
    if (mHeader.treeCount == 0) return noErr;
    return Claim(mHeader.treeList, SInt64(mHeader.treeCount) * 10 + 2, "the tree list");
  }

  // What one tree's walk carries from page to page. The last key and record address outlive the
  // page they came from, so order is checked across page borders too; leafDepth is -1 until a leaf
  // is met.
  struct Tree {
    SInt16 index;
    SInt32 maxItems, keySize, itemSize, pageSize, minItems;
    int leafDepth = -1;
    std::vector<char> lastKey;
    SInt32 lastAddress = 0;
    bool any = false;
  };

  OSErr CheckTree(SInt32 t) {
    const TreeControlRecord* entry = TreeEntry(mFcb, t);
    Tree tree;
    tree.index = SInt16(t);
    tree.maxItems = entry->maxItems;
    tree.keySize = entry->keySize;
    // An item is a child address and a record address, 4 bytes each, and then the key.
    tree.itemSize = entry->keySize + 8;
    tree.pageSize = BTreePageSize(entry->maxItems, entry->keySize);
    tree.minItems = entry->maxItems / 2;
    tree.lastKey.assign(size_t(tree.keySize), 0);
    // An empty tree has no root page, so there is nothing to claim or count.
    if (entry->root == kBTNoAddress) return noErr;
    OSErr err = Page(tree, entry->root, 0);
    if (err == noErr && tree.leafDepth + 1 > mReport->depth) mReport->depth = tree.leafDepth + 1;
    return err;
  }

  OSErr Page(Tree& tree, SInt32 address, int depth) {
    if (depth >= kMaxDepth) return Fault(address, "a tree deeper than %lld levels", kMaxDepth);
    // Claiming before reading refuses a bad address unread, and in the whole walk it ends a loop
    // of pages, since a page reached twice overlaps itself.
    OSErr err = Claim(address, tree.pageSize, "a page");
    if (err) return err;
    std::vector<char> page;
    try {
      page.resize(size_t(tree.pageSize));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    if ((err = Read_Record(mFcb, address, tree.pageSize, page.data()))) return err;
    ++mReport->pages;
    const SInt32 count = OzGetNative<SInt16>(page.data());
    const SInt32 left = OzGetNative<SInt32>(page.data() + 2);
    // The root may hold a single item; other pages must be half full, rounded down: 2 to 5 items
    // when the maximum is 5.
    const SInt32 least = depth == 0 ? 1 : tree.minItems;
    if (count < least || count > tree.maxItems)
      return Fault(address, "a page of %lld items (tree %lld)", count, tree.index);
    const bool leaf = left == kBTNoAddress;
    if (mShallow) {  // the root alone: its items in order, and children where they belong
      for (SInt32 k = 0; k < count; ++k) {
        // Items follow the 2-byte count and the 4-byte left child. With 12-byte keys an item takes
        // 20 bytes, so item 2 starts at 6 + 40 = 46 and its key at 54.
        const char* item = page.data() + 6 + size_t(k) * size_t(tree.itemSize);
        if ((OzGetNative<SInt32>(item) == kBTNoAddress) != leaf)
          return Fault(address, "item %lld of the root", k + 1);
        if ((err = Item(tree, address, item + 8, OzGetNative<SInt32>(item + 4)))) return err;
      }
      mReport->depth = leaf ? 1 : 2;
      return noErr;
    }
    if (leaf) {
      // The first leaf reached sets the depth the others must share.
      if (tree.leafDepth == -1) tree.leafDepth = depth;
      if (tree.leafDepth != depth) return Fault(address, "leaves at depths %lld and %lld", tree.leafDepth, depth);
    } else if ((err = Page(tree, left, depth + 1))) {
      return err;
    }
    for (SInt32 k = 0; k < count; ++k) {
      const char* item = page.data() + 6 + size_t(k) * size_t(tree.itemSize);
      const SInt32 child = OzGetNative<SInt32>(item), record = OzGetNative<SInt32>(item + 4);
      if ((child == kBTNoAddress) != leaf)
        return Fault(address, leaf ? "item %lld of a leaf has a child" : "item %lld of an inner page has no child",
                     k + 1);
      if ((err = Item(tree, address, item + 8, record))) return err;
      // A child holds the keys that follow its item, so it is walked after that item and before
      // the next; any other order would make Item report good keys as out of order.
      if (!leaf && (err = Page(tree, child, depth + 1))) return err;
    }
    return noErr;
  }

  OSErr Item(Tree& tree, SInt32 page, const char* key, SInt32 record) {
    if (tree.any) {
      const SInt16 d = mCompare(tree.lastKey.data(), key, SInt16(tree.keySize));
      // Equal keys are allowed if their record addresses rise, so the same key and record twice in
      // a row is refused.
      if (d > 0 || (d == 0 && tree.lastAddress >= record))
        return Fault(page, "keys out of order after item %lld (tree %lld)", mReport->items, tree.index);
    }
    std::memcpy(tree.lastKey.data(), key, size_t(tree.keySize));
    tree.lastAddress = record;
    tree.any = true;
    // Counted between the two faults: the one above names the item before this one, the one below
    // names this item.
    ++mReport->items;
    if (!mItemProc) return noErr;
    SInt32 extent = 0;
    if (mItemProc(mContext, tree.index, key, SInt16(tree.keySize), record, &extent) != noErr)
      return Fault(page, "item %lld refused by its owner (record %lld)", mReport->items, record);
    // An extent of 0 claims nothing. When several trees point at one record, the owner may give
    // its extent for one of them only, or the second claim overlaps the first.
    return extent > 0 ? Claim(record, extent, "a record") : OSErr(noErr);
  }

  // The reverse of Claim: finds blocks marked in use that nothing reached. Without an itemProc no
  // record is claimed, so a file whose records occupy blocks fails here.
  OSErr CheckAllClaimed() {
    const SInt32 count = MapCount();
    for (SInt32 i = 0; i < count; ++i) {
      const SInt32 existing = Existing(i);
      for (SInt32 b = 0; b < existing; ++b)
        if (!IsFree(i, b) && !mClaimed[size_t(i) * size_t(mHeader.bitsPerMap) + size_t(b)])
          return Fault(SInt32(mHeader.firstMap + Span() * i + SInt64(mHeader.blockSize) * (b + 1)),
                       "block %lld of map %lld is in use but nothing holds it", b, i);
    }
    return noErr;
  }

  FileControlHandle mFcb;
  // Bound through the handle once, so the control record must stay in place while the checker
  // lives.
  const FileControlRecord& mHeader;
  BTreeCompareProc mCompare;
  BTreeCheckItemProc mItemProc;
  void* mContext;
  BTreeCheckReport* mReport;
  bool mShallow;
  std::vector<UInt8> mMaps;     // every map block, in order (the one being read, for an opening's check)
  std::vector<bool> mClaimed;   // per data block: held by a page, the list or a record
  // An opening's check: the runs claimed, in the order claimed.
  struct Noted {
    // Block numbers within the map, not file addresses, so ReadMaps can test them directly against
    // the bits.
    SInt32 map, first, blocks;
    SInt32 address;
    // Only the pointer is kept, so the text must outlive the checker; the callers pass literals.
    const char* what;
  };
  std::vector<Noted> mNoted;
};

}  // namespace

// The whole walk, reading every page and map. A null itemProc is accepted. On paramErr the report
// is left untouched; read errors and memFullErr come back without a fault text.
OSErr CheckBTreeFile(FileControlHandle record, BTreeCompareProc compare, BTreeCheckItemProc itemProc,
                     void* context, BTreeCheckReport* report) {
  if (!record || !compare || !report || (*record)->refNum == 0) return paramErr;
  *report = BTreeCheckReport{};
  Checker checker(record, compare, itemProc, context, report);
  return checker.Run();
}

// The opening's check: reads the maps and the root pages but nothing below them, so damage in
// deeper pages and blocks that nothing holds go unnoticed. The itemProc sees the items of the
// roots only.
OSErr CheckBTreeHeader(FileControlHandle record, BTreeCompareProc compare, BTreeCheckItemProc itemProc,
                       void* context, BTreeCheckReport* report) {
  if (!record || !compare || !report || (*record)->refNum == 0) return paramErr;
  *report = BTreeCheckReport{};
  Checker checker(record, compare, itemProc, context, report, true);
  return checker.Run();
}
