// The open file's cache: tree pages by address and the file's other bytes in chunks,
// one bound over both, the least recently used leaving first. Writes go through to the file
// and into the chunks they touch, so a chunk is never older than the file; a page is kept
// as the file holds it or, with write-behind, newer than the file (changed).
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "BTreeInternal.h"
#include "engine/LargeBlock.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"

void* NewLargeBlock() {
  // Twice the block is mapped and trimmed to a block on its own boundary, where a large
  // page can back it.
  const size_t span = 2 * kLargeBlockBytes;
  void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  char* base = static_cast<char*>(at);
  char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kLargeBlockBytes - 1) &
                                        ~uintptr_t(kLargeBlockBytes - 1));
  if (block > base) munmap(base, size_t(block - base));
  if (block + kLargeBlockBytes < base + span)
    munmap(block + kLargeBlockBytes, size_t(base + span - block - kLargeBlockBytes));
  (void)madvise(block, kLargeBlockBytes, MADV_HUGEPAGE);  // a hint: without large pages the block works as well
  return block;
}

void DisposeLargeBlock(void* block) {
  if (block) munmap(block, kLargeBlockBytes);
}

void* CellArena::Take() {
  if (mFree) {
    void* cell = mFree;
    std::memcpy(&mFree, cell, sizeof mFree);
    ++mInUse;
    return cell;
  }
  if (size_t(mEnd - mNext) < mCell) {
    try {
      mRegions.reserve(mRegions.size() + 1);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    char* region = static_cast<char*>(NewLargeBlock());
    if (!region) return nullptr;
    mRegions.push_back(region);
    mNext = region;
    mEnd = region + kRegionBytes;
  }
  void* cell = mNext;
  mNext += mCell;
  ++mInUse;
  return cell;
}

void CellArena::Give(void* cell) {
  std::memcpy(cell, &mFree, sizeof mFree);
  mFree = cell;
  --mInUse;
}

void CellArena::Release() {
  if (mInUse) return;
  for (char* region : mRegions) DisposeLargeBlock(region);
  mRegions.clear();
  mRegions.shrink_to_fit();
  mFree = nullptr;
  mNext = mEnd = nullptr;
}

BTreeCache::Entry* BTreeCache::NewEntry(SInt32 size) {
  if (FitsCell(size) && mBytes >= kCellsFrom) {
    if (void* cell = mArena.Take()) {
      Entry* e = new (cell) Entry;
      e->inCell = true;
      e->bytes = static_cast<char*>(cell) + kEntryBytes;
      e->size = size;
      return e;
    }
  }
  if (mSpare && mSpare->size == size) return mSpare.release();
  // The entry and its bytes after it, in one allocation.
  void* at = ::operator new(kEntryBytes + size_t(size), std::nothrow);
  if (!at) return nullptr;
  Entry* e = new (at) Entry;
  e->bytes = static_cast<char*>(at) + kEntryBytes;
  e->size = size;
  return e;
}

namespace {

static_assert(3 * BTreeCache::kShortCellBytes + sizeof(UInt32) <= BTreeCache::kCellBytes,
              "three short cells and their count fit a cell");
constexpr size_t kUsedAt = 3 * BTreeCache::kShortCellBytes;  // a shared cell's count of thirds in use

// The cell a third lies in: cells follow one another from the start of their region, which
// lies on a large block's boundary.
char* CellOf(char* third) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(third);
  const uintptr_t region = at & ~uintptr_t(kLargeBlockBytes - 1);
  return reinterpret_cast<char*>(region + (at - region) / BTreeCache::kCellBytes * BTreeCache::kCellBytes);
}
UInt32 UsedOf(const char* cell) {
  UInt32 n;
  std::memcpy(&n, cell + kUsedAt, sizeof n);
  return n;
}
void SetUsed(char* cell, UInt32 n) { std::memcpy(cell + kUsedAt, &n, sizeof n); }
struct FreeThird {
  char* before;
  char* after;
};
FreeThird LinksOf(const char* third) {
  FreeThird f;
  std::memcpy(&f, third, sizeof f);
  return f;
}
void SetLinks(char* third, FreeThird f) { std::memcpy(third, &f, sizeof f); }

}  // namespace

void BTreeCache::PushShortCell(char* cell) {
  SetLinks(cell, FreeThird{nullptr, mShortFree});
  if (mShortFree) SetLinks(mShortFree, FreeThird{cell, LinksOf(mShortFree).after});
  mShortFree = cell;
}

void BTreeCache::UnlinkShortCell(char* cell) {
  const FreeThird f = LinksOf(cell);
  if (f.before) SetLinks(f.before, FreeThird{LinksOf(f.before).before, f.after});
  else mShortFree = f.after;
  if (f.after) SetLinks(f.after, FreeThird{f.before, LinksOf(f.after).after});
}

void* BTreeCache::TakeShortCell() {
  if (!mShortFree) {
    char* cell = static_cast<char*>(mArena.Take());
    if (!cell) return nullptr;
    SetUsed(cell, 0);
    for (int i = 2; i >= 0; --i) PushShortCell(cell + i * kShortCellBytes);
  }
  char* third = mShortFree;
  UnlinkShortCell(third);
  char* cell = CellOf(third);
  SetUsed(cell, UsedOf(cell) + 1);
  return third;
}

void BTreeCache::GiveShortCell(void* given) {
  char* third = static_cast<char*>(given);
  char* cell = CellOf(third);
  const UInt32 used = UsedOf(cell) - 1;
  SetUsed(cell, used);
  if (used > 0) {
    PushShortCell(third);
    return;
  }
  // The other two thirds are free: the cell goes back whole.
  for (int i = 0; i < 3; ++i)
    if (char* other = cell + i * kShortCellBytes; other != third) UnlinkShortCell(other);
  mArena.Give(cell);
}

BTreeCache::Entry* BTreeCache::NewShortEntry(SInt32 size) {
  if (!TakesShort()) return nullptr;
  void* cell = TakeShortCell();
  if (!cell) return nullptr;
  Entry* e = new (cell) Entry;
  e->inCell = true;
  e->shortLeaf = true;
  e->bytes = static_cast<char*>(cell) + kEntryBytes;
  e->size = size;
  return e;
}

bool BTreeCache::GiveBackCell(Entry* e) {
  if (!e->inCell) return false;
  const bool third = e->shortLeaf;
  e->~Entry();
  if (third) GiveShortCell(e);
  else mArena.Give(e);
  return true;
}

void BTreeCache::FreeEntry(Entry* e) {
  if (!GiveBackCell(e)) mSpare.reset(e);
}

void BTreeCache::Drop(Entry* e) {
  Unlink(e);
  if (!e->page) {
    (e->prevChunk ? e->prevChunk->nextChunk : mChunks) = e->nextChunk;
    if (e->nextChunk) e->nextChunk->prevChunk = e->prevChunk;
    e->nextChunk = e->prevChunk = nullptr;
  }
  mBytes -= CostOf(e);
  if (e->page) mPageBytes -= CostOf(e);
  if (e->changed) --changedPages;
  if (e->page) --mPageCount;
  Erase(Tag(e->page, e->key));
  FreeEntry(e);
}

BTreeCache::Entry* BTreeCache::TakeReadOnce(SInt64 index) {
  Entry* e = mOnceLast;
  if (!e || e->page || e->size != SInt32(kChunkBytes) || Find(Tag(false, index))) return nullptr;
  Unlink(e);
  LinkOldest(e);
  Erase(Tag(false, e->key));
  e->key = index;
  e->valid = 0;
  if (!Insert(Tag(false, index), e)) {
    Drop(e);  // (its old key is gone from the table already)
    return nullptr;
  }
  return e;
}

bool BTreeCache::Insert(SInt64 tag, Entry* e) {
  if ((mCount + 1) * 2 > mSlots.size()) {
    SlotTable old;
    if (!old.Reset(std::max<size_t>(64, mSlots.size() * 2))) return false;
    old.swap(mSlots);
    mShift = 64;
    for (size_t n = mSlots.size(); n > 1; n /= 2) --mShift;
    for (size_t k = 0; k < old.size(); ++k)
      if (const Slot& s = old[k]; s.tag >= 0) {
        size_t i = Home(s.tag);
        while (mSlots[i].tag >= 0) i = (i + 1) & (mSlots.size() - 1);
        mSlots[i] = s;
      }
  }
  size_t i = Home(tag);
  while (mSlots[i].tag >= 0) i = (i + 1) & (mSlots.size() - 1);
  mSlots[i] = Slot{tag, e};
  ++mCount;
  return true;
}

bool BTreeCache::SlotTable::Reset(size_t n) {
  const bool large = n * sizeof(Slot) >= kLargeBlockBytes / 4 && n * sizeof(Slot) <= kLargeBlockBytes;
  Slot* at = large ? static_cast<Slot*>(NewLargeBlock()) : new (std::nothrow) Slot[n];
  if (!at) return false;
  for (size_t i = 0; i < n; ++i) new (&at[i]) Slot{};
  clear();
  mAt = at;
  mSize = n;
  mLarge = large;
  return true;
}

void BTreeCache::SlotTable::clear() {
  if (mLarge) {
    DisposeLargeBlock(mAt);
  } else {
    delete[] mAt;
  }
  mAt = nullptr;
  mSize = 0;
  mLarge = false;
}

// Linear probing without markers: the entries after the one erased that may sit nearer their
// home move back into the gap.
void BTreeCache::Erase(SInt64 tag) {
  if (mSlots.empty()) return;
  const size_t mask = mSlots.size() - 1;
  size_t i = Home(tag);
  while (mSlots[i].tag != tag) {
    if (mSlots[i].tag < 0) return;
    i = (i + 1) & mask;
  }
  mSlots[i] = Slot{};
  --mCount;
  for (size_t j = (i + 1) & mask; mSlots[j].tag >= 0; j = (j + 1) & mask) {
    if (((j - Home(mSlots[j].tag)) & mask) >= ((j - i) & mask)) {
      mSlots[i] = mSlots[j];
      mSlots[j] = Slot{};
      i = j;
    }
  }
}

void BTreeCache::Clear() {
  for (Order* o : {&mOrder, &mAbove}) {
    for (Entry* e = o->oldest; e;) {
      Entry* next = e->newer;
      if (!GiveBackCell(e)) delete e;
      e = next;
    }
    *o = Order{};
  }
  mSlots.clear();
  mShift = 64;
  mCount = mPageCount = 0;
  mSpare.reset();
  mArena.Release();
  mChunks = nullptr;
  mWasFull = false;
  mOnceLast = nullptr;
  mOnceBytes = 0;
  mBytes = mPageBytes = 0;
  changedPages = 0;
  mLargest = 0;
}

namespace btree {

namespace {

constexpr SInt64 kChunk = BTreeCache::kChunkBytes;
constexpr SInt64 kOrigin = BTreeCache::kChunkOrigin;
// Reads longer than this go to the file as they are (a text, a whole map of blocks).
constexpr SInt64 kCachedReadMost = 16 * 1024;

// The first byte of chunk `at`.
SInt64 ChunkStart(SInt64 at) { return kOrigin + at * kChunk; }

BTreeCache* CacheOf(FileControlHandle fcb, bool make) {
  BTreeMemory* m = MemoryOf(fcb, make);
  return m ? &m->cache : nullptr;
}

// What a changed page leaving the cache asks first: every changed page is written, in
// address order, so that the file gets them in one sweep rather than one by one.
auto SpillOf(FileControlHandle fcb) {
  return [fcb] { return WriteChangedPages(fcb) == noErr; };
}

// Pages lie on the file's blocks (after the 70-byte header); only they are kept, so that
// the pages a write overlaps can be found by address.
bool OnABlock(FileControlHandle fcb, SInt32 address) {
  const SInt32 bs = (*fcb)->blockSize;
  return bs > 0 && address >= kBTHeaderLength && (address - kBTHeaderLength) % bs == 0;
}

// Calls f on every kept page that bytes [address, address + count) overlap (count < 0:
// every page); f may drop the page it is given.
template <typename F>
void PagesOver(FileControlHandle fcb, BTreeCache* c, SInt32 address, SInt32 count, F f) {
  if (c->Pages() == 0) return;
  const SInt64 bs = (*fcb)->blockSize;
  constexpr SInt64 kHeader = kBTHeaderLength;
  SInt64 first = SInt64(address) - c->Largest() + 1;
  first = first <= kHeader ? kHeader : kHeader + (first - kHeader + bs - 1) / bs * bs;
  const SInt64 end = SInt64(address) + count;
  if (count < 0 || (end - first) / bs > SInt64(c->Pages())) {
    std::vector<BTreeCache::Entry*> over;
    c->ForEachPage([&](BTreeCache::Entry* e) {
      if (count < 0 || (e->key < end && e->key + e->size > address)) over.push_back(e);
    });
    for (BTreeCache::Entry* e : over) f(e);
    return;
  }
  for (SInt64 at = first; at < end; at += bs) {
    BTreeCache::Entry* e = c->FindPage(SInt32(at));
    if (e && e->key + e->size > address) f(e);
  }
}

// Reads the chunks `first` to `last` (none of them kept) from the file in one read and keeps
// them; false when the cache takes none (the caller then reads the file itself).
bool LoadChunks(FileControlHandle fcb, BTreeMemory* m, SInt64 first, SInt64 last, OSErr* err) {
  *err = noErr;
  if (m->flushing) return false;
  BTreeCache& c = m->cache;
  if (first == last) {
    // A record block read on its own is mostly read once: its chunk leaves first, and once
    // such chunks not used again hold half the bound, it takes the place of the one of them
    // read longest ago, so that a long run of such reads neither fills the cache (nor pushes
    // out the pages) nor allocates a chunk a read; a block read again within a session's
    // run of writes is still found kept. It is read into its entry.
    BTreeCache::Entry* e = c.ReadOnceBytes() >= c.Limit() / 2 ? c.TakeReadOnce(first) : nullptr;
    if (!e) e = c.Add(false, first, SInt32(kChunk), SpillOf(fcb), true);
    if (!e) return false;
    ByteCount n = 0;
    const OSErr r = FSReadFork((*fcb)->refNum, fsFromStart, ChunkStart(first), ByteCount(kChunk), e->bytes, &n);
    if (r != noErr && r != eofErr) {
      c.Drop(e);
      *err = r;
      return false;
    }
    e->valid = SInt32(std::clamp<SInt64>(SInt64(n), 0, kChunk));
    return true;
  }
  const SInt64 span = (last - first + 1) * kChunk;
  std::unique_ptr<char[]> into(new (std::nothrow) char[size_t(span)]);
  if (!into) return false;
  ByteCount n = 0;
  const OSErr r = FSReadFork((*fcb)->refNum, fsFromStart, ChunkStart(first), ByteCount(span), into.get(), &n);
  if (r != noErr && r != eofErr) {
    *err = r;
    return false;
  }
  bool kept = false;
  for (SInt64 at = first; at <= last; ++at) {
    const SInt64 from = (at - first) * kChunk;
    // The chunks of a longer run go in as any entry, so that adding one never drops another.
    BTreeCache::Entry* e = c.Add(false, at, SInt32(kChunk), SpillOf(fcb));
    if (!e) break;
    const SInt64 valid = std::clamp<SInt64>(SInt64(n) - from, 0, kChunk);
    std::memcpy(e->bytes, into.get() + from, size_t(valid));
    e->valid = SInt32(valid);
    kept = true;
    if (valid < kChunk) break;  // the file ends here
  }
  return kept;
}

}  // namespace

namespace {

// A tree page kept whole that has children lies above the leaves.
void NoteAbove(BTreeCache& c, BTreeCache::Entry* e) {
  if (!e->above && !e->shortLeaf && e->size >= 6 && OzGetNative<SInt32>(e->bytes + 2) != kBTNoAddress) c.Above(e);
}

}  // namespace

const char* KeptPage(FileControlHandle fcb, SInt32 address, SInt32 size, bool tree) {
  BTreeMemory* m = MemoryOf(fcb, false);
  BTreeCache::Entry* e = m ? m->cache.FindPage(address) : nullptr;
  if (!e || e->size != size) return nullptr;
  if (e->shortLeaf) {
    try {
      m->view.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return nullptr;  // read from the file instead
    }
    LongLeaf(e->bytes, size, m->view.data());
  }
  m->cache.Touch(e);
  if (tree) NoteAbove(m->cache, e);
  return e->shortLeaf ? m->view.data() : e->bytes;
}

void PrefetchChildren(FileControlHandle fcb, const SInt32* children, SInt32 count) {
  const BTreeMemory* m = MemoryOf(fcb, false);
  if (!m) return;
  for (SInt32 i = 0; i < count; ++i) m->cache.PrefetchPage(children[i]);
}

namespace {

bool AllZero(const char* p, SInt32 n) {
  uint64_t any = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    any |= w;
  }
  for (; n > 0; ++p, --n) any |= UInt8(*p);
  return any == 0;
}

constexpr SInt32 kShortHeader = 6;  // count, item size, key size
constexpr SInt32 kPageHeader = 6;   // count, left child

// Keeps a page read from the file: a leaf short when it can be, else whole.
BTreeCache::Entry* KeepRead(FileControlHandle fcb, BTreeMemory* m, SInt32 address, SInt32 size, const char* bytes,
                            const PageLayout* layout);

}  // namespace

SInt32 ShortLeaf(const char* page, SInt32 size, const PageLayout& layout, char* out, SInt32 room) {
  const SInt32 itemSize = layout.itemSize, keySize = layout.keySize;
  if (size < kPageHeader || keySize < 1 || keySize > 0x7FFF || itemSize != keySize + 8 || room < kShortHeader)
    return -1;
  const SInt32 count = OzGetNative<SInt16>(page);
  if (OzGetNative<SInt32>(page + 2) != kBTNoAddress || count < 0 ||
      kPageHeader + SInt64(count) * itemSize > SInt64(size))
    return -1;
  OzPutNative<SInt16>(out, SInt16(count));
  OzPutNative<UInt16>(out + 2, UInt16(itemSize));
  OzPutNative<UInt16>(out + 4, UInt16(keySize));
  SInt32 n = kShortHeader;
  for (SInt32 k = 0; k < count; ++k) {
    const char* item = page + kPageHeader + k * itemSize;
    const SInt32 length = UInt8(item[8]);
    if (OzGetNative<SInt32>(item) != kBTNoAddress || length >= keySize || n + 5 + length > room ||
        !AllZero(item + 9 + length, keySize - 1 - length))
      return -1;
    std::memcpy(out + n, item + 4, 5 + size_t(length));  // record address, length, characters
    n += 5 + length;
  }
  const SInt32 used = kPageHeader + count * itemSize;
  return AllZero(page + used, size - used) ? n : -1;
}

void LongLeaf(const char* shortForm, SInt32 size, char* page) {
  std::memset(page, 0, size_t(size));
  const SInt32 count = OzGetNative<SInt16>(shortForm);
  const SInt32 itemSize = OzGetNative<UInt16>(shortForm + 2);
  OzPutNative<SInt16>(page, SInt16(count));
  OzPutNative<SInt32>(page + 2, kBTNoAddress);
  const char* in = shortForm + kShortHeader;
  for (SInt32 k = 0; k < count; ++k) {
    char* item = page + kPageHeader + k * itemSize;
    const SInt32 length = UInt8(in[4]);
    OzPutNative<SInt32>(item, kBTNoAddress);
    std::memcpy(item + 4, in, 5 + size_t(length));
    in += 5 + length;
  }
}

namespace {

// The room a read ahead of `size`-byte pages may fill (ReadSiblingsAhead's `leaves`).
size_t AheadRoom(const BTreeCache& c, bool leaves) { return leaves ? c.Limit() / 4 * 3 : c.Limit(); }

}  // namespace

bool MayReadAhead(FileControlHandle fcb, SInt32 size, bool leaves) {
  const BTreeMemory* m = MemoryOf(fcb, false);
  // A read ahead brings two pages at least: once they do not fit, none is worth looking for.
  return m && !m->writeBehind && !m->flushing && !m->cache.changedPages &&
         m->cache.PageBytes() + 2 * BTreeCache::Cost(size) <= AheadRoom(m->cache, leaves);
}

namespace {

BTreeCache::Entry* KeepRead(FileControlHandle fcb, BTreeMemory* m, SInt32 address, SInt32 size, const char* bytes,
                            const PageLayout* layout) {
  BTreeCache& c = m->cache;
  if (layout && c.TakesShort()) {
    char form[BTreeCache::kShortPayload];
    const SInt32 n = ShortLeaf(bytes, size, *layout, form, SInt32(sizeof form));
    if (n >= 0) {
      if (BTreeCache::Entry* e = c.Add(true, address, size, SpillOf(fcb), false, true)) {
        std::memcpy(e->bytes, form, size_t(n));
        return e;
      }
    }
  }
  BTreeCache::Entry* e = c.Add(true, address, size, SpillOf(fcb));
  if (e) std::memcpy(e->bytes, bytes, size_t(size));
  return e;
}

}  // namespace

void ReadSiblingsAhead(FileControlHandle fcb, SInt32 want, const SInt32* children, SInt32 count, SInt32 size,
                       bool leaves, const PageLayout* layout) {
  constexpr SInt64 kSpanMost = 32 * 1024;  // what one read brings at most
  constexpr SInt32 kMost = 64;
  if (count < 2 || count > kMost || !MayReadAhead(fcb, size, leaves)) return;
  BTreeMemory* m = MemoryOf(fcb, false);
  if (m->cache.FindPage(want)) return;
  BTreeCache& c = m->cache;
  const SInt64 end = (*fcb)->endOfFile;
  SInt32 near[kMost];
  SInt32 n = 0;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt32 a = children[i];
    if (a >= 0 && OnABlock(fcb, a) && SInt64(a) + size <= end && std::abs(SInt64(a) - want) < kSpanMost &&
        (a == want || !c.FindPage(a)))
      near[n++] = a;
  }
  std::sort(near, near + n);
  n = SInt32(std::unique(near, near + n) - near);
  // The run around `want` that one read of at most kSpanMost bytes holds.
  SInt32 lo = SInt32(std::lower_bound(near, near + n, want) - near), hi = lo;
  if (lo == n || near[lo] != want) return;
  while (true) {
    const bool down = lo > 0 && SInt64(near[hi]) + size - near[lo - 1] <= kSpanMost;
    const bool up = hi + 1 < n && SInt64(near[hi + 1]) + size - near[lo] <= kSpanMost;
    if (!down && !up) break;
    if (down) --lo;
    if (up && SInt64(near[hi + 1]) + size - near[lo] <= kSpanMost) ++hi;
  }
  const SInt32 pages = hi - lo + 1;
  if (pages < 2 || c.PageBytes() + size_t(pages) * BTreeCache::Cost(size) > AheadRoom(c, leaves)) return;
  const SInt64 from = near[lo], span = SInt64(near[hi]) + size - from;
  try {
    if (m->ahead.size() < size_t(span)) m->ahead.resize(size_t(kSpanMost));
  } catch (const std::bad_alloc&) {
    return;
  }
  ByteCount got = 0;
  if (FSReadFork((*fcb)->refNum, fsFromStart, from, ByteCount(span), m->ahead.data(), &got) != noErr ||
      SInt64(got) != span)
    return;
  // (None of them is kept: they were picked so, and keeping one only lets others go.)
  for (SInt32 i = lo; i <= hi; ++i)
    if (!KeepRead(fcb, m, near[i], size, m->ahead.data() + (near[i] - from), layout)) return;
}

OSErr KeepPage(FileControlHandle fcb, SInt32 address, const char* bytes, SInt32 size, bool changed) {
  BTreeMemory* m = MemoryOf(fcb, true);
  if (!m || !OnABlock(fcb, address)) {
    // Without a place in the cache a changed page goes to the file at once.
    return changed ? Write_Record(fcb, address, size, bytes) : OSErr(noErr);
  }
  BTreeCache& c = m->cache;
  BTreeCache::Entry* e = c.FindPage(address);
  if (e && (e->size != size || e->shortLeaf)) {
    if (e->changed) {  // a page of another size at this address: the file gets the old one first
      if (OSErr err = WriteChangedPages(fcb, address, e->size)) return err;
    }
    c.Drop(e);  // (a short leaf is clean, and holds no room for the page's bytes)
    e = nullptr;
  }
  if (e) {
    c.Touch(e);
  } else if (!m->flushing) {
    e = c.Add(true, address, size, SpillOf(fcb));
  }
  if (!e) {
    ForgetPages(fcb, address, size);
    return changed ? Write_Record(fcb, address, size, bytes) : OSErr(noErr);
  }
  std::memcpy(e->bytes, bytes, size_t(size));
  if (changed && !e->changed) ++c.changedPages;
  if (changed) e->changed = true;
  return noErr;
}

OSErr LoadPage(FileControlHandle fcb, SInt32 address, SInt32 size, const char** out, std::vector<char>* spare,
               const PageLayout* layout) {
  *out = nullptr;
  if (const char* kept = KeptPage(fcb, address, size, layout != nullptr)) {
    *out = kept;
    return noErr;
  }
  // A changed page this one overlaps (another tree's, or one the file no longer agrees
  // with) reaches the file first.
  if (OSErr err = WriteChangedPages(fcb, address, size)) return err;
  BTreeMemory* m = MemoryOf(fcb, true);
  if (layout && m && !m->flushing && OnABlock(fcb, address) && m->cache.TakesShort()) {
    // Read aside first: what the page is decides how it is kept.
    try {
      m->view.resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    ByteCount n = 0;
    OSErr err = FSReadFork((*fcb)->refNum, fsFromStart, address, ByteCount(size), m->view.data(), &n);
    if (err == noErr && n != ByteCount(size)) err = eofErr;
    if (err) return err;
    // Kept or not, the page is read.
    if (BTreeCache::Entry* e = KeepRead(fcb, m, address, size, m->view.data(), layout)) NoteAbove(m->cache, e);
    *out = m->view.data();
    return noErr;
  }
  BTreeCache::Entry* e = nullptr;
  if (m && !m->flushing && OnABlock(fcb, address)) e = m->cache.Add(true, address, size, SpillOf(fcb));
  char* into = e ? e->bytes : nullptr;
  if (!into) {
    try {
      spare->resize(size_t(size));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
    into = spare->data();
  }
  ByteCount n = 0;
  OSErr err = FSReadFork((*fcb)->refNum, fsFromStart, address, ByteCount(size), into, &n);
  if (err == noErr && n != ByteCount(size)) err = eofErr;
  if (err) {
    if (e) m->cache.Drop(e);
    return err;
  }
  if (e && layout) NoteAbove(m->cache, e);
  *out = into;
  return noErr;
}

void ForgetPages(FileControlHandle fcb, SInt32 address, SInt32 count) {
  BTreeCache* c = CacheOf(fcb, false);
  if (!c || count < 1) return;
  PagesOver(fcb, c, address, count, [c](BTreeCache::Entry* e) { c->Drop(e); });
}

OSErr WriteChangedPages(FileControlHandle fcb, SInt32 address, SInt32 count) {
  BTreeMemory* m = MemoryOf(fcb, false);
  if (!m || m->cache.changedPages == 0 || m->flushing) return noErr;
  std::vector<BTreeCache::Entry*> changed;
  try {
    PagesOver(fcb, &m->cache, address, count, [&](BTreeCache::Entry* e) {
      if (e->changed) changed.push_back(e);
    });
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  std::sort(changed.begin(), changed.end(),
            [](const BTreeCache::Entry* a, const BTreeCache::Entry* b) { return a->key < b->key; });
  // The journal reads what the file holds under each page; nothing new is kept meanwhile,
  // so no entry leaves while these are written.
  m->flushing = true;
  OSErr err = noErr;
  for (BTreeCache::Entry* e : changed) {
    ByteCount n = 0;
    m->written = true;
    err = JournalWrite(fcb, e->key, e->size);
    if (err == noErr)
      err = FSWriteFork((*fcb)->refNum, fsFromStart, e->key, ByteCount(e->size), e->bytes, &n);
    if (err == noErr && n != ByteCount(e->size)) err = ioErr;
    if (err) break;
    CachedWrite(fcb, e->key, e->size, e->bytes);
    e->changed = false;
    --m->cache.changedPages;
  }
  m->flushing = false;
  return err;
}

void SetCacheLimit(FileControlHandle fcb, size_t bytes) {
  if (BTreeCache* c = CacheOf(fcb, true)) c->SetLimit(bytes, SpillOf(fcb));
}

namespace {

// Copies bytes [address, address + count) out of the chunks, reading the ones not kept when
// `load` (those next to one another in one read). *done false when a chunk is not kept (the
// caller then reads the file); eofErr with *done for bytes past the end of the file.
OSErr CopyChunks(FileControlHandle fcb, BTreeMemory* m, SInt64 address, SInt64 count, char* out, bool load,
                 bool touch, bool* done) {
  *done = false;
  if (address < kOrigin) return noErr;
  const SInt64 last = (address + count - 1 - kOrigin) / kChunk;
  for (SInt64 at = (address - kOrigin) / kChunk; at <= last; ++at) {
    BTreeCache::Entry* chunk = m->cache.FindChunk(at);
    if (chunk && touch) {
      m->cache.Touch(chunk);
    } else if (!chunk && load) {
      SInt64 end = at;
      while (end < last && !m->cache.FindChunk(end + 1)) ++end;
      OSErr err = noErr;
      if (!LoadChunks(fcb, m, at, end, &err)) return err;
      chunk = m->cache.FindChunk(at);
    }
    if (!chunk) return noErr;
    const SInt64 from = std::max(address, ChunkStart(at)), to = std::min(address + count, ChunkStart(at + 1));
    if (to - ChunkStart(at) > chunk->valid) {
      *done = true;
      return eofErr;
    }
    std::memcpy(out + (from - address), chunk->bytes + (from - ChunkStart(at)), size_t(to - from));
  }
  *done = true;
  return noErr;
}

}  // namespace

OSErr CachedRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer, bool* done, bool touch) {
  *done = false;
  BTreeMemory* m = MemoryOf(fcb, true);
  // Long runs (a text, a whole map of blocks) are read as they are.
  if (!m || count > kCachedReadMost || count <= 0) return noErr;
  return CopyChunks(fcb, m, address, count, static_cast<char*>(buffer), true, touch, done);
}

bool KeptRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer) {
  BTreeMemory* m = MemoryOf(fcb, false);
  bool done = false;
  return m && count > 0 && CopyChunks(fcb, m, address, count, static_cast<char*>(buffer), false, true, &done) == noErr &&
         done;
}

OSErr Prefetch(FileControlHandle fcb, const SInt32* addresses, SInt32 count, SInt32 bytes) {
  BTreeMemory* m = MemoryOf(fcb, true);
  if (!m || m->flushing || count <= 0) return noErr;
  BTreeCache& c = m->cache;
  // The chunks wanted that are not kept, in file order.
  std::vector<SInt64> want;
  try {
    for (SInt32 i = 0; i < count; ++i) {
      const SInt64 from = std::max<SInt64>(addresses[i], kOrigin), to = SInt64(addresses[i]) + bytes;
      if (to <= from) continue;
      for (SInt64 k = (from - kOrigin) / kChunk; ChunkStart(k) < to; ++k)
        if (!c.FindChunk(k)) want.push_back(k);
    }
  } catch (const std::bad_alloc&) {
    return noErr;
  }
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  // Only what the cache can keep beside what it holds is worth reading ahead.
  if (want.empty() || SInt64(want.size()) * SInt64(kChunk) > kBTPrefetchMost ||
      want.size() * BTreeCache::Cost(SInt32(kChunk)) > c.Limit() / 2)
    return noErr;
  // Chunks up to this far apart are read in one go: reading the ones between costs less
  // than a read of its own.
  constexpr SInt64 kNear = 16 * 1024 / kChunk, kRunMost = 256 * 1024 / kChunk;
  std::unique_ptr<char[]> run;
  for (size_t r = 0; r < want.size();) {
    size_t e = r + 1;
    while (e < want.size() && want[e] - want[e - 1] <= kNear && want[e] - want[r] < kRunMost) ++e;
    const SInt64 first = want[r], chunks = want[e - 1] - first + 1;
    if (!run) run.reset(new (std::nothrow) char[size_t(kRunMost * kChunk)]);
    if (!run) return noErr;
    ByteCount n = 0;
    const OSErr err =
        FSReadFork((*fcb)->refNum, fsFromStart, ChunkStart(first), ByteCount(chunks * kChunk), run.get(), &n);
    if (err != noErr && err != eofErr) return err;
    // A chunk the file ends in or before is left to CopyChunks, which knows what it holds.
    for (; r < e && SInt64(n) >= (want[r] - first + 1) * kChunk; ++r) {
      if (c.FindChunk(want[r])) continue;
      BTreeCache::Entry* entry = c.Add(false, want[r], SInt32(kChunk), SpillOf(fcb));
      if (!entry) return noErr;
      std::memcpy(entry->bytes, run.get() + (want[r] - first) * kChunk, size_t(kChunk));
      entry->valid = SInt32(kChunk);
    }
    r = e;
  }
  return noErr;
}

void CachedWrite(FileControlHandle fcb, SInt64 address, SInt64 count, const void* bytes) {
  BTreeCache* c = CacheOf(fcb, false);
  if (!c || count <= 0 || address + count <= kOrigin) return;
  const char* in = static_cast<const char*>(bytes);
  const SInt64 last = (address + count - 1 - kOrigin) / kChunk;
  for (SInt64 at = std::max<SInt64>(address - kOrigin, 0) / kChunk; at <= last; ++at) {
    BTreeCache::Entry* chunk = c->FindChunk(at);
    if (!chunk) continue;
    const SInt64 from = std::max(address, ChunkStart(at)), to = std::min(address + count, ChunkStart(at + 1));
    if (from - ChunkStart(at) > chunk->valid) {  // a gap the chunk does not know
      c->Drop(chunk);
      continue;
    }
    std::memcpy(chunk->bytes + (from - ChunkStart(at)), in + (from - address), size_t(to - from));
    chunk->valid = std::max<SInt32>(chunk->valid, SInt32(to - ChunkStart(at)));
  }
}

void CachedLength(FileControlHandle fcb, SInt64 length) {
  BTreeCache* c = CacheOf(fcb, false);
  if (!c) return;
  c->ForEachChunk([&](BTreeCache::Entry* e) {
    // A chunk at the old end does not know the zeros a longer file gets: it goes too.
    if (ChunkStart(e->key) + e->valid >= length || e->valid < kChunk) c->Drop(e);
  });
}

}  // namespace btree
