// The index build's sorter: entries kept in memory up to a bound, past it sorted runs in a
// scratch file of the temporary-items folder, merged when they are read back.
//
// A run is a sequence of packed entries: address, number, block size and text-map entry
// (int32 each, native order), then the key's length byte and bytes.
#include <algorithm>
#include <cstring>
#include <new>

#include "tbxio_snapinternal.h"

// Entries are packed back to back in one byte buffer, with an array of offsets that is sorted in
// their place. When the buffer's bound is reached, the entries held go to the scratch file as one
// sorted run. Reading back merges the runs with what is still in memory through a heap that holds
// one head entry per source. All Add calls come before the first Rewind, which sorts the memory
// part once; Next then runs until it returns 0, and another Rewind starts the reading over. The
// first error in Add, Rewind or Next is kept in mError and returned by later calls.
size_t tbxio_snapbuildmemory = size_t(6) << 20;
size_t tbxio_snapcachememory = size_t(16) << 20;

namespace tbxsnap {

namespace {

constexpr size_t kFixedBytes = 16;
constexpr size_t kLargestEntry = kFixedBytes + kTbxioIdxKeyBytes;
constexpr size_t kMinCursorBytes = 1024;
constexpr size_t kMaxCursorBytes = size_t(64) << 10;
constexpr OSType kScratchType = OzFourCC("OzSR");

// A key of 5 bytes packs to 16 + 1 + 5 = 22 bytes.
size_t PackedSize(const unsigned char* p) { return kFixedBytes + 1 + p[kFixedBytes]; }

// Entries start at any byte offset, so the words go through memcpy rather than an int32 pointer,
// which could be misaligned.
void Pack(const SortEntry& e, unsigned char* p) {
  const int32_t words[4] = {e.address, e.number, e.blockSize, e.mapAt};
  std::memcpy(p, words, kFixedBytes);
  std::memcpy(p + kFixedBytes, e.key, size_t(e.key[0]) + 1);
}

void Unpack(const unsigned char* p, SortEntry* e) {
  int32_t words[4];
  std::memcpy(words, p, kFixedBytes);
  e->address = words[0];
  e->number = words[1];
  e->blockSize = words[2];
  e->mapAt = words[3];
  std::memcpy(e->key, p + kFixedBytes, size_t(p[kFixedBytes]) + 1);
}

int32_t NumberOf(const unsigned char* p) {
  int32_t n;
  std::memcpy(&n, p + 4, sizeof n);
  return n;
}

}  // namespace

KeySorter::KeySorter(BTreeCompareProc compare, Order order, size_t budget)
    : mCompare(compare), mOrder(order), mBudget(std::max(budget, size_t(256))) {}

// mScratchMade is set before the fork is opened, so the file is deleted even when opening it
// failed.
KeySorter::~KeySorter() {
  if (mRefNum) FSClose(mRefNum);
  if (mScratchMade) mScratch.Delete();
}

// Equal keys fall back to the number, so duplicates come out in number order whichever runs they
// landed in.
bool KeySorter::Less(const unsigned char* a, const unsigned char* b) const {
  if (mOrder == Order::kKey) {
    const SInt16 c = mCompare(a + kFixedBytes, b + kFixedBytes, kTbxioIdxKeyBytes);
    if (c != 0) return c < 0;
  }
  return NumberOf(a) < NumberOf(b);
}

OSErr KeySorter::Add(const SortEntry& e) {
  if (mError) return mError;
  const size_t bytes = kFixedBytes + 1 + e.key[0];
  // The bytes and the offsets share the bound (an eighth for the offsets).
  const size_t byteRoom = mBudget - mBudget / 8, offsetRoom = std::max<size_t>(mBudget / 8 / sizeof(uint32_t), 8);
  // With the smallest budget, 256, this leaves 224 bytes and 8 offsets. An empty buffer is never
  // spilled: a single entry above the byte room makes the buffer grow instead.
  if (!mInMemoryOnly && !mOffsets.empty() &&
      (mBytes.size() + bytes > byteRoom || mOffsets.size() >= offsetRoom) && (mError = Spill()))
    return mError;
  try {
    // Both arrays are reserved in full once, so that filling them up to the bound never
    // reallocates.
    if (mBytes.capacity() == 0 && !mInMemoryOnly) {
      mBytes.reserve(byteRoom);
      mOffsets.reserve(offsetRoom);
    }
    const size_t at = mBytes.size();
    mBytes.resize(at + bytes);
    Pack(e, mBytes.data() + at);
    mOffsets.push_back(uint32_t(at));
  } catch (const std::bad_alloc&) {
    return mError = memFullErr;
  }
  ++mCount;
  return noErr;
}

void KeySorter::SortMemory() {
  const unsigned char* base = mBytes.data();
  std::sort(mOffsets.begin(), mOffsets.end(),
            [&](uint32_t a, uint32_t b) { return Less(base + a, base + b); });
}

OSErr KeySorter::Spill() {
  if (!mScratchMade) {
    // The octal escape \10 is the Pascal string's length byte: 8, for the eight letters.
    if (OzFile::MakeTemporaryFile(mScratch, reinterpret_cast<ConstStr255Param>("\10snapsort"), kTbxioIdxCreator,
                                  kScratchType, false) != noErr) {
      // Returning noErr with the buffer untouched lets Add go on; the flag stops further spills,
      // and the buffer then grows past the budget.
      mInMemoryOnly = true;  // no scratch file: the runs stay in memory
      return noErr;
    }
    mScratchMade = true;
    if (OSErr err = mScratch.OpenDF(kOzPermReadWrite, mRefNum)) {
      mRefNum = 0;
      return err;
    }
  }
  SortMemory();
  Run run{mScratchEnd, 0};
  unsigned char out[size_t(32) << 10];
  size_t pending = 0;
  auto flush = [&]() -> OSErr {
    ByteCount n = 0;
    OSErr err = FSWriteFork(mRefNum, fsFromStart, mScratchEnd, ByteCount(pending), out, &n);
    if (err == noErr && n != pending) err = ioErr;
    mScratchEnd += SInt64(n);
    pending = 0;
    return err;
  };
  for (uint32_t at : mOffsets) {
    const unsigned char* p = mBytes.data() + at;
    const size_t n = PackedSize(p);
    // Flushing before an entry that would not fit keeps each entry whole in one write.
    if (pending + n > sizeof out)
      if (OSErr err = flush()) return err;
    std::memcpy(out + pending, p, n);
    pending += n;
  }
  if (pending)
    if (OSErr err = flush()) return err;
  run.end = mScratchEnd;
  try {
    mRuns.push_back(run);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  mBytes.clear();
  mOffsets.clear();
  return noErr;
}

OSErr KeySorter::Rewind() {
  if (mError) return mError;
  if (!mSorted) {
    SortMemory();
    mSorted = true;
    if (!mRuns.empty()) mOffsets.shrink_to_fit();
  }
  mMemoryNext = 0;
  mHeap.clear();
  try {
    // The budget is shared among the runs and the memory part: 6 MB with 199 runs gives 6291456 /
    // 200 = 31457 bytes each, while with 9 runs the share is cut to 64 KB.
    const size_t cursorBytes =
        std::clamp(mBudget / (mRuns.size() + 1), kMinCursorBytes, kMaxCursorBytes);
    mCursors.resize(mRuns.size());
    for (size_t i = 0; i < mRuns.size(); ++i) {
      Cursor& c = mCursors[i];
      c.at = mRuns[i].start;
      c.end = mRuns[i].end;
      c.pos = c.len = 0;
      c.buffer.resize(cursorBytes);
      if (Advance(&c) == 1) mHeap.push_back(int32_t(i));
      if (mError) return mError;
    }
    if (mMemoryNext < mOffsets.size()) mHeap.push_back(-1);  // the run still in memory
  } catch (const std::bad_alloc&) {
    return mError = memFullErr;
  }
  std::make_heap(mHeap.begin(), mHeap.end(), HeapAfter{this});
  return noErr;
}

// The next entry of a run in the scratch file into the cursor's head: 1, 0 at its end, -1
// for a read that failed or a run that is not what was written.
int KeySorter::Advance(Cursor* c) {
  // Refills while less than a largest entry is left unread. The move to the front overwrites the
  // previous head, so that entry must have been copied out by then.
  if (c->len - c->pos < kLargestEntry && c->at < c->end) {
    std::memmove(c->buffer.data(), c->buffer.data() + c->pos, c->len - c->pos);
    c->len -= c->pos;
    c->pos = 0;
    // Stopping at the run's end keeps the next run's bytes out of this cursor.
    const ByteCount want = ByteCount(std::min<SInt64>(SInt64(c->buffer.size() - c->len), c->end - c->at));
    ByteCount n = 0;
    OSErr err = FSReadFork(mRefNum, fsFromStart, c->at, want, c->buffer.data() + c->len, &n);
    if (err == noErr && n != want) err = ioErr;
    if (err) {
      mError = err;
      return -1;
    }
    c->at += SInt64(n);
    c->len += n;
  }
  if (c->pos == c->len) return 0;
  // The length byte lies at offset 16, so PackedSize may be asked only once more than 16 bytes are
  // there.
  if (c->len - c->pos <= kFixedBytes || c->len - c->pos < PackedSize(c->buffer.data() + c->pos)) {
    mError = ioErr;
    return -1;
  }
  c->head = c->buffer.data() + c->pos;
  c->pos += PackedSize(c->head);
  return 1;
}

const unsigned char* KeySorter::HeadOf(int32_t cursor) const {
  return cursor < 0 ? mBytes.data() + mOffsets[mMemoryNext] : mCursors[size_t(cursor)].head;
}

// The standard heap keeps its greatest element in front; swapping the arguments puts the smallest
// entry there.
bool KeySorter::HeapAfter::operator()(int32_t a, int32_t b) const {
  return sorter->Less(sorter->HeadOf(b), sorter->HeadOf(a));
}

int KeySorter::Next(SortEntry* e) {
  if (mError) return -1;
  if (mHeap.empty()) return 0;
  std::pop_heap(mHeap.begin(), mHeap.end(), HeapAfter{this});
  const int32_t cursor = mHeap.back();
  // Unpacked before the source moves on, since Advance may shift the buffer the head points into.
  Unpack(HeadOf(cursor), e);
  // The source advances only after pop_heap has taken it out of the heap's order: the comparisons
  // read the current heads, and changing one in place would break the heap.
  const bool more = cursor < 0 ? ++mMemoryNext < mOffsets.size() : Advance(&mCursors[size_t(cursor)]) == 1;
  if (mError) return -1;
  if (more)
    std::push_heap(mHeap.begin(), mHeap.end(), HeapAfter{this});
  else
    mHeap.pop_back();
  return 1;
}

}  // namespace tbxsnap
