// The snapshot text's reader: the file read in 4 KB blocks kept in a small cache (each set's
// least recently used out), so that a look-up that seeks to a record reads it from memory when its
// block was read lately, without moving the fork's mark; a reader that goes forward reads
// 64 KB at a time and keeps none of it in the cache.
#include <algorithm>
#include <cstring>
#include <new>

#include "tbxio_snapinternal.h"

namespace tbxsnap {

SnapTextAgent::SnapTextAgent(OzTextEncoding encoding) : OzStreamAgent(encoding) {}

SnapTextAgent::~SnapTextAgent() { OzFileAgentBase::close(); }

OSErr SnapTextAgent::Open(const OzFile& file) {
  close();
  const OSErr err = OzFileAgentBase::open(file, kOzPermCurrent, 0);
  if (err == noErr) mFile = file;
  return err;
}

void SnapTextAgent::GetStreamName(tstring& name) const { mFile.copy(name); }

void SnapTextAgent::GetStreamFile(OzFile& file) const { file = mFile; }

int32_t SnapTextAgent::Find(int64_t index) const {
  if (mIndex.empty()) return -1;
  const size_t set = size_t(index) % (kSlots / kWays) * kWays;
  for (size_t w = set; w < set + kWays; ++w)
    if (mIndex[w] == index) return int32_t(w);
  return -1;
}

int32_t SnapTextAgent::Claim(int64_t index) {
  if (mIndex.empty()) {
    try {
      mIndex.assign(kSlots, -1);
      mUsed.assign(kSlots, 0);
      mValid.assign(kSlots, 0);
      mBytes.resize(kSlots);
    } catch (const std::bad_alloc&) {
      mIndex.clear();
      return -1;
    }
  }
  const size_t set = size_t(index) % (kSlots / kWays) * kWays;
  size_t slot = set;
  for (size_t w = set; w < set + kWays; ++w) {
    if (mIndex[w] < 0) {
      slot = w;
      break;
    }
    if (mUsed[w] < mUsed[slot]) slot = w;
  }
  mIndex[slot] = -1;
  mValid[slot] = 0;
  if (!mBytes[slot]) mBytes[slot].reset(new (std::nothrow) char[size_t(kBlockBytes)]);
  return mBytes[slot] ? int32_t(slot) : -1;
}

bool SnapTextAgent::Load(int64_t index, const char** bytes, int32_t* valid) {
  if (mSpanFirst >= 0 && index >= mSpanFirst && index < mSpanFirst + kAheadBlocks) {
    const int64_t from = (index - mSpanFirst) * kBlockBytes;
    *bytes = mSpan.get() + from;
    *valid = int32_t(std::clamp<int64_t>(mSpanBytes - from, 0, kBlockBytes));
    return true;
  }
  if (++mTick == 0) std::fill(mUsed.begin(), mUsed.end(), 0);  // the clock wrapped: every block ages alike
  const int32_t found = Find(index);
  if (found >= 0) {
    mUsed[size_t(found)] = mTick;
    *bytes = mBytes[size_t(found)].get();
    *valid = mValid[size_t(found)];
    return true;
  }
  // A reader going forward (a scan of the text, a write-back's records in text order) gets
  // the blocks ahead in one read and reads them where they came, kept in no slot: it has no
  // use for them once past, and a scan would otherwise touch a slot's worth of memory for
  // every block of the text. A look-up elsewhere reads its block alone, into its slot.
  const bool forward = mLastMiss >= 0 && index > mLastMiss && index - mLastMiss <= kAheadBlocks;
  mLastMiss = index;
  if (forward && !mSpan) mSpan.reset(new (std::nothrow) char[size_t(kAheadBlocks * kBlockBytes)]);
  if (forward && mSpan) {
    mSpanFirst = -1;
    ByteCount n = 0;
    const OSErr err = FSReadFork(GetRefNum(), fsFromStart, index * kBlockBytes, ByteCount(kAheadBlocks * kBlockBytes),
                                 mSpan.get(), &n);
    if (err != noErr && err != eofErr) {
      mLastError = err;
      mReadFailed = 1;
      return false;
    }
    mSpanFirst = index;
    mSpanBytes = int64_t(n);
    return Load(index, bytes, valid);
  }
  const int32_t slot = Claim(index);
  if (slot < 0) {
    mLastError = memFullErr;
    mReadFailed = 1;
    return false;
  }
  ByteCount n = 0;
  const OSErr err =
      FSReadFork(GetRefNum(), fsFromStart, index * kBlockBytes, ByteCount(kBlockBytes), mBytes[size_t(slot)].get(), &n);
  if (err != noErr && err != eofErr) {
    mLastError = err;
    mReadFailed = 1;
    return false;
  }
  mIndex[size_t(slot)] = index;
  mValid[size_t(slot)] = int32_t(std::clamp<int64_t>(int64_t(n), 0, kBlockBytes));
  mUsed[size_t(slot)] = mTick;
  *bytes = mBytes[size_t(slot)].get();
  *valid = mValid[size_t(slot)];
  return true;
}

int64_t SnapTextAgent::Position() const {
  return mGetStart ? mBlockAt + (mGetNext - mGetStart) : mPos;
}

int32_t SnapTextAgent::underflow() {
  if (!GetRefNum()) return -1;
  if (mGetStart && mGetNext < mGetEnd) return int32_t(UInt8(*mGetNext));
  const int64_t pos = Position();
  mReadFailed = 0;
  const char* block = nullptr;
  int32_t valid = 0;
  const int64_t at = pos / kBlockBytes * kBlockBytes;
  if (!Load(pos / kBlockBytes, &block, &valid) || pos - at >= valid) {
    mPos = pos;
    setg(nullptr, nullptr, nullptr);
    return -1;
  }
  char* bytes = const_cast<char*>(block);  // the get area is only read
  mBlockAt = at;
  setg(bytes, bytes + (pos - at), bytes + valid);
  return int32_t(UInt8(*mGetNext));
}

int32_t SnapTextAgent::xseekoff(int32_t offset, uint16_t origin) {
  int64_t target = offset;
  if (origin == kOzSeekCur) {
    target = Position() + offset;
  } else if (origin == kOzSeekEnd) {
    SInt64 size = 0;
    if (FSGetForkSize(GetRefNum(), &size)) return -1;
    target = size + offset;
  }
  if (target < 0 || target > 0x7FFFFFFF) return -1;
  if (mGetStart && target >= mBlockAt && target <= mBlockAt + (mGetEnd - mGetStart)) {
    mGetNext = mGetStart + (target - mBlockAt);  // within the block in hand
  } else {
    mPos = target;
    setg(nullptr, nullptr, nullptr);
  }
  return int32_t(target);
}

OSErr SnapTextAgent::close() {
  mLastMiss = -1;
  mIndex.clear();
  mUsed.clear();
  mValid.clear();
  mBytes.clear();
  mSpan.reset();
  mSpanFirst = -1;
  setg(nullptr, nullptr, nullptr);
  mPos = 0;
  mFile.reset();
  return OzFileAgentBase::close();
}

}  // namespace tbxsnap
