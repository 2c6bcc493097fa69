// Shared between the file half (header, maps, tree list) and the request half (pages,
// search, insert, delete) of the B-tree library. Words of the file are in native order:
// mac/ByteOrder.h reads and writes them.
#pragma once
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/BTree.h"
#include "mac/ByteOrder.h"

namespace btree {

// Tree entry i of the record's tree-list copy.
inline TreeControlRecord* TreeEntry(FileControlHandle fcb, SInt32 i) {
  char* list = reinterpret_cast<char*>(&(*fcb)->treeListCopy);
  return reinterpret_cast<TreeControlRecord*>(list + 2 + i * SInt32(sizeof(TreeControlRecord)));
}

// Largest run one allocation can hold: every data block of one map.
inline SInt64 LargestAllocation(SInt32 blockSize) {
  return SInt64(blockSize - 8) * 8 * blockSize;
}

// Error for a file whose stored structures are not a B-tree file's.
constexpr OSErr kBTBadFileErr = 5;

OSErr WriteTreeList(FileControlHandle fcb);

}  // namespace btree

// The file's bytes in chunks, least recently used first out (BTreeCache.cpp).
struct BTreeChunks {
  static constexpr SInt64 kChunkBytes = 4096;
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    SInt32 valid = 0;  // bytes of the chunk the file holds
    std::list<SInt64>::iterator use;
  };
  std::unordered_map<SInt64, Chunk> chunks;  // chunk index -> its bytes
  std::list<SInt64> lru;                     // most recently used first
  size_t bytes = 0;
  size_t limit = (size_t(16) << 20) - (size_t(6) << 20);  // the budget less the inner pages
};

// What the library keeps of an open file besides its map buffer: copies of the inner pages
// read lately (every request passes through the same few upper levels of its tree; 6 MiB of
// the 16 MiB budget, the file's chunks taking the rest) and
// the free count of every map seen, so that a search for space skips the maps that cannot
// hold it without reading them. With write-behind on (SetBTreeWriteBehind) every page read
// or written is kept, changed pages are written only when the cache is full, the header is
// written or the file closed, each once and in address order.
struct BTreeMemory {
  // Enough for the inner pages of an index of a few million keys (about one page in
  // eight is an inner page); a full cache writes its changed pages and starts afresh.
  static constexpr size_t kMaxPageBytes = size_t(16) << 20;
  static constexpr size_t kInnerPageBytes = size_t(6) << 20;
  struct Kept {
    std::vector<char> bytes;
    bool changed = false;  // newer than the file
  };
  std::map<SInt32, Kept> pages;  // address -> the page's bytes
  size_t pageBytes = 0;          // bytes of the pages kept
  size_t changedPages = 0;       // pages kept that are newer than the file
  SInt32 largest = 0;            // size of the largest page kept
  size_t limit = kInnerPageBytes;  // bytes of pages kept at most
  bool writeBehind = false;
  bool written = false;          // the file was written or its length set since it was opened
  std::vector<SInt32> mapFree;   // per map from the first; -1 not known
  struct BTreeJournal* journal = nullptr;  // SetBTreeJournal's, or null
  BTreeChunks chunks;
};

namespace btree {

// The file's memory, made when asked; null when it cannot be made.
inline BTreeMemory* MemoryOf(FileControlHandle fcb, bool make) {
  BTreeMemory* m = (*fcb)->memory;
  if (!m && make) {
    m = new (std::nothrow) BTreeMemory;
    (*fcb)->memory = m;
  }
  return m;
}

// Forgets the cached pages that bytes [address, address + count) overlap: every write of
// the file passes here, so a cached page is never older than the file.
void ForgetPages(FileControlHandle fcb, SInt32 address, SInt32 count);
// Writes the changed pages that bytes [address, address + count) overlap (count < 0: all
// of them), in address order, so that the file holds what the cache does.
[[nodiscard]] OSErr WriteChangedPages(FileControlHandle fcb, SInt32 address = 0, SInt32 count = -1);
void DisposeMemory(FileControlHandle fcb);

// Every write of the file and every change of its length pass here first: inside an update
// the bytes about to be overwritten or cut off are copied into the journal.
[[nodiscard]] OSErr JournalWrite(FileControlHandle fcb, SInt64 address, SInt64 count);
[[nodiscard]] OSErr JournalSetLength(FileControlHandle fcb, SInt64 length);
// The chunk cache. CachedRead: *done when it gave the bytes (or eofErr past the end);
// otherwise the caller reads the file. CachedWrite and CachedLength follow what was written
// to the file and a change of its length.
[[nodiscard]] OSErr CachedRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer, bool* done);
void CachedWrite(FileControlHandle fcb, SInt64 address, SInt64 count, const void* bytes);
void CachedLength(FileControlHandle fcb, SInt64 length);
void SetChunkLimit(FileControlHandle fcb, size_t bytes);

// Closes the journal at the file's close: deleted when no update is open.
void CloseJournal(FileControlHandle fcb);

}  // namespace btree
