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
#include "engine/LargeBlock.h"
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

// Fixed-size cells carved from large blocks (engine/LargeBlock.h), so that the cache's
// entries share a few address translations instead of one per 4 KB page: a search touches
// pages, slots and entries all over the cache, after each read and write of the file.
// Regions are kept until Release; a cell given back is the next one taken.
class CellArena {
 public:
  static constexpr size_t kRegionBytes = kLargeBlockBytes;
  explicit CellArena(size_t cellBytes) : mCell(cellBytes) {}
  ~CellArena() { Release(); }
  CellArena(const CellArena&) = delete;
  CellArena& operator=(const CellArena&) = delete;
  // A cell, or null when no region can be had.
  void* Take();
  void Give(void* cell);
  // Returns every region (no cell may be in use).
  void Release();
  size_t InUse() const { return mInUse; }

 private:
  size_t mCell;
  std::vector<char*> mRegions;
  void* mFree = nullptr;  // cells given back, each holding the next
  char* mNext = nullptr;  // the rest of the newest region
  char* mEnd = nullptr;
  size_t mInUse = 0;
};

// What the library keeps of an open file's bytes (BTreeCache.cpp): tree pages by address, and
// the file's other bytes (record blocks, maps) in chunks of one block, on the blocks as
// pages are (a record block of one block is one chunk). Both share one bound and one
// order of use, the least recently used leaving first, so that readers and writers of the
// file draw on one budget whatever they read. Pages known to lie above the leaves (Above)
// have an order of their own and leave after every other entry, until they fill half the
// bound: each leads to many leaves, so that a search of a tree whose leaves do not fit
// finds its way down without a read, where a strict order would let the leaves read since
// push them out. A clean page or a chunk holds what the file
// does; a changed page (write-behind) is newer than the file.
// Entries are found through one open-addressed table (a look-up reads one slot, not a chain of
// nodes). An entry and its bytes share one cell of the cache's arena when they fit (a page of
// up to kCellPayload bytes, every chunk) and the cache is past its first megabyte, else are
// allocated apart; an entry apart that
// leaves is kept for the next one of its size, so that a cache that is full and reading goes
// on without allocating. An entry used again while it is among the newer half of the order
// keeps its place: it is far from leaving, and moving it would write two entries the
// processor rarely holds (a look-up uses every page on its way down).
class BTreeCache {
 public:
  static constexpr SInt64 kChunkBytes = 512;
  static constexpr SInt64 kChunkOrigin = kBTHeaderLength;  // chunk 0's first byte; those before are not kept
  static constexpr size_t kDefaultLimit = size_t(16) << 20;
  // Memory an entry apart costs beyond its bytes (its record and its share of the table),
  // counted in the bound; an entry in a cell counts the cell and its share of the table.
  static constexpr size_t kEntryCost = 96;
  static constexpr size_t kSlotShare = 32;
  static constexpr size_t kCellPayload = 896;  // a snapshot index's page (870 bytes) or a chunk
  // Entries go into cells once the cache holds this much: an opening that reads a few pages
  // does not pay for a region.
  static constexpr size_t kCellsFrom = size_t(1) << 20;
  struct Entry {
    SInt64 key = 0;  // a page's address, or a chunk's index
    bool page = false;
    bool changed = false;  // a page newer than the file
    bool inCell = false;   // entry and bytes in one cell of the arena
    bool above = false;    // a page above the leaves (in the order of those)
    bool shortLeaf = false;  // a leaf held in its short form (ShortLeaf), in a short cell
    SInt32 size = 0;       // bytes held
    SInt32 valid = 0;      // a chunk's bytes the file holds
    char* bytes = nullptr;
    Entry* newer = nullptr;
    Entry* older = nullptr;
    UInt64 linkedAt = 0;  // the cache's count of links when it was last put first
    Entry* nextChunk = nullptr;  // the chunks among themselves (a change of the file's length
    Entry* prevChunk = nullptr;  // looks at them alone, not at every page kept)
    // An entry apart and its bytes are one allocation (NewEntry), freed as it was made.
    static void operator delete(void* at) { ::operator delete(at); }
  };
  static constexpr size_t kEntryBytes = (sizeof(Entry) + 15) & ~size_t(15);
  static constexpr size_t kCellBytes = kEntryBytes + kCellPayload;
  static bool FitsCell(SInt32 size) { return size_t(size) <= kCellPayload; }
  // What an entry of `size` bytes counts against the bound.
  static size_t Cost(SInt32 size) { return FitsCell(size) ? kCellBytes + kSlotShare : size_t(size) + kEntryCost; }
  // A leaf whose keys are short is held in its short form, in a third of a cell, once the
  // cache has had to let an entry go: it then holds about three such leaves for one page
  // kept whole, where a tree that fits is searched without a page made whole again. The
  // thirds of a cell share it until all three are free, when it goes back to the arena, so
  // that what the cache holds stays what its bound counts, whatever it keeps short or whole.
  static constexpr size_t kShortPayload = 240;
  static constexpr size_t kShortCellBytes = kEntryBytes + kShortPayload;
  static constexpr size_t kShortCost = kCellBytes / 3 + kSlotShare;
  static size_t CostOf(const Entry* e) { return e->shortLeaf ? kShortCost : Cost(e->size); }
  // Whether a leaf is kept short now (cells are in use and the cache was full).
  bool TakesShort() const { return mWasFull && mBytes >= kCellsFrom; }

  BTreeCache() = default;
  ~BTreeCache() { Clear(); }
  BTreeCache(const BTreeCache&) = delete;
  BTreeCache& operator=(const BTreeCache&) = delete;

  Entry* FindPage(SInt32 address) { return Find(Tag(true, address)); }
  // Asks the processor for the slot where FindPage(address) looks first, ahead of the look-up.
  void PrefetchPage(SInt32 address) const {
    if (!mSlots.empty()) __builtin_prefetch(&mSlots[Home(Tag(true, address))]);
  }
  Entry* FindChunk(SInt64 index) { return Find(Tag(false, index)); }
  // A new entry of `size` bytes (uninitialised), most recently used (or, `leaveFirst`, the
  // first to leave until it is used again); null when it cannot be kept. Room is made first:
  // `spill` is called when the entry to leave is a changed page, and must make every changed
  // page clean (false: nothing leaves, no entry is made).
  // `asShort`: a page of `size` bytes held in a short cell (kShortPayload bytes).
  template <typename Spill>
  Entry* Add(bool page, SInt64 key, SInt32 size, Spill spill, bool leaveFirst = false, bool asShort = false);
  size_t PageBytes() const { return mPageBytes; }
  void Drop(Entry* e);
  // Entries made to leave first (Add's `leaveFirst`) and not used since: what they count
  // against the bound.
  size_t ReadOnceBytes() const { return mOnceBytes; }
  // The one of those read longest ago, when it is a chunk, given to chunk `index` in its
  // place as the one read last (its bytes the caller's to fill, none valid); null when there
  // is none such or `index` is kept.
  Entry* TakeReadOnce(SInt64 index);
  void Touch(Entry* e);
  // Notes that a page lies above the leaves (its order and leaving change, nothing else).
  void Above(Entry* e);
  // Sets the bound, letting the least recently used clean entries go to meet it.
  template <typename Spill>
  void SetLimit(size_t bytes, Spill spill);
  size_t Limit() const { return mLimit; }
  size_t Bytes() const { return mBytes; }
  SInt32 Largest() const { return mLargest; }
  size_t Pages() const { return mPageCount; }
  size_t CellsInUse() const { return mArena.InUse(); }  // whole cells, those shared by thirds too
  size_t changedPages = 0;
  // Every page entry, in no order.
  template <typename F>
  void ForEachPage(F f) {
    for (const Order* o : {&mOrder, &mAbove})
      for (Entry* e = o->oldest; e; e = e->newer)
        if (e->page) f(e);
  }
  // Every chunk entry, in no order (f may drop the one it is given).
  template <typename F>
  void ForEachChunk(F f) {
    for (Entry* e = mChunks; e;) {
      Entry* next = e->nextChunk;
      f(e);
      e = next;
    }
  }
  void Clear();

 private:
  struct Slot {
    SInt64 tag = -1;  // Tag of the entry, -1 empty
    Entry* entry = nullptr;
  };
  // An order of use: its entries from the oldest to the newest.
  struct Order {
    Entry* newest = nullptr;
    Entry* oldest = nullptr;
    UInt64 links = 0;  // entries put first so far: an entry is at most this less its linkedAt from the front
    size_t count = 0;
    size_t bytes = 0;  // what its entries count against the bound
  };
  Order& OrderOf(const Entry* e) { return e->above ? mAbove : mOrder; }
  // The entry to leave next: the oldest of those not above the leaves, unless those above
  // hold half the bound or none other is left.
  Entry* Leaving() const {
    return mAbove.oldest && (!mOrder.oldest || mAbove.bytes > mLimit / 2) ? mAbove.oldest : mOrder.oldest;
  }
  static SInt64 Tag(bool page, SInt64 key) { return key * 2 + (page ? 1 : 0); }
  size_t Home(SInt64 tag) const { return size_t((UInt64(tag) * 0x9E3779B97F4A7C15ull) >> mShift); }
  Entry* Find(SInt64 tag) {
    if (mSlots.empty()) return nullptr;
    for (size_t i = Home(tag);; i = (i + 1) & (mSlots.size() - 1)) {
      const Slot& s = mSlots[i];
      if (s.tag == tag) return s.entry;
      if (s.tag < 0) return nullptr;
    }
  }
  // The table's slots: in a large block when they fill most of one (a look-up reads a slot
  // anywhere in it), else on the heap.
  class SlotTable {
   public:
    SlotTable() = default;
    ~SlotTable() { clear(); }
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    // `n` empty slots in place of these; false (these kept) without memory.
    bool Reset(size_t n);
    void clear();
    void swap(SlotTable& o) {
      std::swap(mAt, o.mAt);
      std::swap(mSize, o.mSize);
      std::swap(mLarge, o.mLarge);
    }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    Slot& operator[](size_t i) { return mAt[i]; }
    const Slot& operator[](size_t i) const { return mAt[i]; }

   private:
    Slot* mAt = nullptr;
    size_t mSize = 0;
    bool mLarge = false;
  };
  bool Insert(SInt64 tag, Entry* e);  // false when the table cannot grow
  void Erase(SInt64 tag);
  // A new entry of `size` bytes, in a cell when it fits and one can be had; null without memory.
  Entry* NewEntry(SInt32 size);
  Entry* NewShortEntry(SInt32 size);  // null when no short cell can be had
  void* TakeShortCell();
  void GiveShortCell(void* cell);
  // The free thirds of cells, each holding the one before and after it in this list.
  void PushShortCell(char* cell);
  void UnlinkShortCell(char* cell);
  // Ends an entry held in a cell and gives its cell back; false for an entry on the heap.
  bool GiveBackCell(Entry* e);
  void FreeEntry(Entry* e);
  void Link(Entry* e);
  void LinkOldest(Entry* e);
  void Unlink(Entry* e);
  template <typename Spill>
  bool MakeRoom(size_t need, Spill spill);

  SlotTable mSlots;  // a power of two, at most half full
  int mShift = 64;
  size_t mCount = 0, mPageCount = 0;
  std::unique_ptr<Entry> mSpare;  // the last entry apart to leave, kept for one of its size
  CellArena mArena{kCellBytes};
  char* mShortFree = nullptr;
  Order mOrder;  // every entry but those above the leaves
  Order mAbove;
  Entry* mChunks = nullptr;  // the first of the chunks' own list
  size_t mBytes = 0;
  size_t mPageBytes = 0;  // of them, the pages'
  size_t mLimit = kDefaultLimit;
  bool mWasFull = false;  // an entry had to leave to make room
  // The entries linked oldest and not used since lie together at the oldest end of mOrder,
  // the one read longest ago nearest the others: it, and what they count.
  Entry* mOnceLast = nullptr;
  size_t mOnceBytes = 0;
  SInt32 mLargest = 0;  // the largest page kept
};

inline void BTreeCache::Link(Entry* e) {
  Order& o = OrderOf(e);
  e->linkedAt = ++o.links;
  e->older = o.newest;
  e->newer = nullptr;
  if (o.newest) o.newest->newer = e;
  o.newest = e;
  if (!o.oldest) o.oldest = e;
  ++o.count;
  o.bytes += CostOf(e);
}

inline void BTreeCache::LinkOldest(Entry* e) {
  Order& o = OrderOf(e);
  e->linkedAt = 0;  // used again, it moves to the front
  e->newer = o.oldest;
  e->older = nullptr;
  if (o.oldest) o.oldest->older = e;
  o.oldest = e;
  if (!o.newest) o.newest = e;
  ++o.count;
  o.bytes += CostOf(e);
  mOnceBytes += CostOf(e);
  if (!mOnceLast) mOnceLast = e;
}

inline void BTreeCache::Unlink(Entry* e) {
  Order& o = OrderOf(e);
  if (e->linkedAt == 0) {
    mOnceBytes -= CostOf(e);
    if (e == mOnceLast) mOnceLast = e->older && e->older->linkedAt == 0 ? e->older : nullptr;
  }
  (e->newer ? e->newer->older : o.newest) = e->older;
  (e->older ? e->older->newer : o.oldest) = e->newer;
  e->newer = e->older = nullptr;
  --o.count;
  o.bytes -= CostOf(e);
}

inline void BTreeCache::Touch(Entry* e) {
  const Order& o = OrderOf(e);
  if (e->linkedAt != 0 && (e == o.newest || o.links - e->linkedAt < o.count / 2)) return;
  Unlink(e);
  Link(e);
}

inline void BTreeCache::Above(Entry* e) {
  if (e->above || !e->page) return;
  Unlink(e);
  e->above = true;
  Link(e);
}

template <typename Spill>
bool BTreeCache::MakeRoom(size_t need, Spill spill) {
  while (Leaving() && mBytes + need > mLimit) {
    if (Leaving()->changed && !spill()) return false;
    Drop(Leaving());
    mWasFull = true;
  }
  return mBytes + need <= mLimit;
}

template <typename Spill>
BTreeCache::Entry* BTreeCache::Add(bool page, SInt64 key, SInt32 size, Spill spill, bool leaveFirst, bool asShort) {
  const size_t cost = asShort ? kShortCost : Cost(size);
  if (cost > mLimit || !MakeRoom(cost, spill)) return nullptr;
  if (Entry* old = Find(Tag(page, key))) Drop(old);
  Entry* e = asShort ? NewShortEntry(size) : NewEntry(size);
  if (!e) return nullptr;
  e->key = key;
  e->page = page;
  e->changed = false;
  e->above = false;
  e->valid = 0;
  if (!Insert(Tag(page, key), e)) {
    FreeEntry(e);
    return nullptr;
  }
  if (leaveFirst) {
    LinkOldest(e);
  } else {
    Link(e);
  }
  e->prevChunk = nullptr;
  e->nextChunk = page ? nullptr : mChunks;
  if (!page) {
    if (mChunks) mChunks->prevChunk = e;
    mChunks = e;
  }
  mBytes += cost;
  if (page) mPageBytes += cost;
  if (page) ++mPageCount;
  if (page && size > mLargest) mLargest = size;
  return e;
}

template <typename Spill>
void BTreeCache::SetLimit(size_t bytes, Spill spill) {
  // A bound below what is kept lets every clean entry go, so that the arena's regions go back
  // too (entries left here and there would keep each region they sit in).
  if (bytes < mBytes && changedPages == 0) {
    while (Entry* e = Leaving()) Drop(e);
    mSpare.reset();
    mArena.Release();
    mWasFull = false;
  }
  mLimit = bytes;
  MakeRoom(0, spill);
}

// What the library keeps of an open file besides its map buffer: its cache of pages and
// chunks, and the free count of every map seen, so that a search for space skips the maps
// that cannot hold it without reading them. With write-behind on (SetBTreeWriteBehind)
// changed pages stay in the cache and are written when they would leave it, when the header
// is written or the file closed, each once and in address order.
struct BTreeMemory {
  BTreeCache cache;
  bool writeBehind = false;
  bool flushing = false;         // changed pages are being written: the cache takes nothing new
  bool written = false;          // the file was written or its length set since it was opened
  std::vector<SInt32> mapFree;   // per map from the first; -1 not known
  std::vector<char> ahead;       // ReadSiblingsAhead's read
  std::vector<char> view;        // the page a short leaf was given back as (valid as LoadPage's)
  std::vector<SInt16> leafDepth; // per tree, the depth a find last found its leaves at (0 not known)
  SInt64 finds = 0;              // finds since the file was opened
  struct BTreeJournal* journal = nullptr;  // SetBTreeJournal's, or null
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

// The bytes of the page of `size` bytes at `address` when the cache keeps it, else null;
// they stay valid until the cache is next asked for anything. A `tree` page with children
// is noted to lie above the leaves: it stays while leaves come and go.
const char* KeptPage(FileControlHandle fcb, SInt32 address, SInt32 size, bool tree = false);
// Before a page's child is picked: the cache's slots of its children are asked for at once,
// so that the look-up of the one picked finds its slot at hand rather than in memory.
void PrefetchChildren(FileControlHandle fcb, const SInt32* children, SInt32 count);

// How a tree's pages hold their items: a count (2 bytes) and a left child (4), then items of
// `itemSize` bytes, each a child (4), a record address (4) and a key of `keySize` bytes
// (a length byte, the characters, zeros).
struct PageLayout {
  SInt32 itemSize = 0;
  SInt32 keySize = 0;
};
// A leaf's short form in `out` (at most `room` bytes): its count and layout, then for each
// item its record address, key length and key characters; its length, or -1 when the page is
// not a leaf of this layout or holds a byte the short form leaves out (a child, anything
// but zeros after a key or after the last item), or the form would not fit. LongLeaf gives
// back the page byte for byte.
SInt32 ShortLeaf(const char* page, SInt32 size, const PageLayout& layout, char* out, SInt32 room);
void LongLeaf(const char* shortForm, SInt32 size, char* page);
// The page's bytes, from the cache or read from the file into it (into *spare when the cache
// cannot take it); valid as KeptPage's are.
// A page of a tree of `layout` is one as KeptPage's `tree` is; a leaf of it read from the file
// is kept short when it can be.
[[nodiscard]] OSErr LoadPage(FileControlHandle fcb, SInt32 address, SInt32 size, const char** out,
                             std::vector<char>* spare, const PageLayout* layout = nullptr);
// Before a search goes down to `want`, one of the `count` pages of `size` bytes at `children`
// (its parent's children) that the cache does not keep: the ones lying near it in the file
// are read with it in one read and kept, while the pages leave room for them in the bound
// (`leaves`: in three quarters of it, so that a tree whose leaves do not all fit keeps the
// pages above them). Nothing is read otherwise, nor on any error (the page's own read then
// reports it).
void ReadSiblingsAhead(FileControlHandle fcb, SInt32 want, const SInt32* children, SInt32 count, SInt32 size,
                       bool leaves, const PageLayout* layout = nullptr);
// Whether ReadSiblingsAhead could read anything now: false once the cache has no room for
// two more pages, so that a search of a full cache skips gathering the children.
bool MayReadAhead(FileControlHandle fcb, SInt32 size, bool leaves);
// Keeps a copy of a page: as the file holds it, or (write-behind) `changed`, newer than the
// file. A changed page the cache cannot take is written at once.
[[nodiscard]] OSErr KeepPage(FileControlHandle fcb, SInt32 address, const char* bytes, SInt32 size, bool changed);
// Forgets the cached pages that bytes [address, address + count) overlap: every write of
// the file passes here, so a cached page is never older than the file.
void ForgetPages(FileControlHandle fcb, SInt32 address, SInt32 count);
// The cache's bound in bytes (BTreeCache::kDefaultLimit until set).
void SetCacheLimit(FileControlHandle fcb, size_t bytes);
// Writes the changed pages that bytes [address, address + count) overlap (count < 0: all
// of them), in address order, so that the file holds what the cache does.
[[nodiscard]] OSErr WriteChangedPages(FileControlHandle fcb, SInt32 address = 0, SInt32 count = -1);
void DisposeMemory(FileControlHandle fcb);

// Every write of the file and every change of its length pass here first: inside an update
// the bytes about to be overwritten or cut off are copied into the journal.
[[nodiscard]] OSErr JournalWrite(FileControlHandle fcb, SInt64 address, SInt64 count);
[[nodiscard]] OSErr JournalSetLength(FileControlHandle fcb, SInt64 length);
// The chunks. CachedRead: *done when it gave the bytes (or eofErr past the end);
// otherwise the caller reads the file. CachedWrite and CachedLength follow what was written
// to the file and a change of its length.
// A chunk read from the file for it is the first to leave until it is read again; `touch`
// false reads without counting as a use (a write that reads what it overwrites).
[[nodiscard]] OSErr CachedRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer, bool* done,
                               bool touch = true);
// Read_Record's read, `touch` as CachedRead takes it.
[[nodiscard]] OSErr ReadRecord(FileControlHandle fcb, SInt32 address, SInt32 count, void* buffer, bool touch);
// The same bytes when the cache holds every one of them; false (nothing read) otherwise.
bool KeptRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer);
// Bytes the caller keeps itself (a check's maps): from the cache when it holds them, else in
// one read of exactly them, which the cache does not keep.
[[nodiscard]] OSErr ReadAside(FileControlHandle fcb, SInt32 address, SInt32 count, void* buffer);
void CachedWrite(FileControlHandle fcb, SInt64 address, SInt64 count, const void* bytes);
void CachedLength(FileControlHandle fcb, SInt64 length);
// PrefetchBTreeBlocks's work, for at most kBTPrefetchAddresses addresses and kBTPrefetchMost
// bytes in all.
constexpr SInt32 kBTPrefetchMost = SInt32(1) << 20;
constexpr SInt32 kBTPrefetchAddresses = 4096;
[[nodiscard]] OSErr Prefetch(FileControlHandle fcb, const SInt32* addresses, SInt32 count, SInt32 bytes);

// Closes the journal at the file's close: deleted when no update is open.
void CloseJournal(FileControlHandle fcb);

}  // namespace btree
