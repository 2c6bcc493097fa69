// The snapshot text's reader: the file read in 4 KB blocks kept in a small cache, least
// recently used out, so that a look-up that seeks to a record reads it from memory when its
// block was read lately, without moving the fork's mark; a reader that goes forward reads
// 64 KB at a time.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "tbxio_snapinternal.h"

namespace tbxsnap {

SnapTextAgent::SnapTextAgent(OzTextEncoding encoding) : OzFileStreamAgent(encoding) {}

SnapTextAgent::Block* SnapTextAgent::Load(int64_t index) {
  auto it = mBlocks.find(index);
  if (it != mBlocks.end()) {
    mUse.splice(mUse.begin(), mUse, it->second.use);
    return &it->second;
  }
  // A reader going forward (a scan of the text, a write-back's records in text order) gets
  // the blocks ahead in the same read; a look-up elsewhere reads its block alone.
  const bool forward = mLastMiss >= 0 && index > mLastMiss && index - mLastMiss <= kAheadBlocks;
  mLastMiss = index;
  int64_t count = forward ? kAheadBlocks : 1;
  while (count > 1 && mBlocks.count(index + count - 1)) --count;
  if (count == 1 && !mUse.empty() && (mBlocks.size() + 1) * size_t(kBlockBytes) > kCacheBytes) return Reuse(index);
  while (!mUse.empty() && (mBlocks.size() + size_t(count)) * size_t(kBlockBytes) > kCacheBytes) {
    mBlocks.erase(mUse.back());
    mUse.pop_back();
  }
  try {
    std::unique_ptr<char[]> span(new char[size_t(count * kBlockBytes)]);
    ByteCount n = 0;
    const OSErr err = FSReadFork(GetRefNum(), fsFromStart, index * kBlockBytes, ByteCount(count * kBlockBytes),
                                 span.get(), &n);
    if (err != noErr && err != eofErr) {
      mLastError = err;
      mReadFailed = 1;
      return nullptr;
    }
    Block* first = nullptr;
    for (int64_t i = 0; i < count && (i == 0 || int64_t(n) > i * kBlockBytes); ++i) {
      if (i > 0 && mBlocks.count(index + i)) continue;
      Block block;
      block.bytes.reset(new char[size_t(kBlockBytes)]);
      block.valid = int32_t(std::clamp<int64_t>(int64_t(n) - i * kBlockBytes, 0, kBlockBytes));
      std::memcpy(block.bytes.get(), span.get() + i * kBlockBytes, size_t(block.valid));
      // The block asked for is the most recently used, the ones read ahead just behind it.
      if (i == 0) {
        mUse.push_front(index);
        block.use = mUse.begin();
      } else {
        block.use = mUse.insert(std::next(mUse.begin()), index + i);
      }
      Block& placed = mBlocks.emplace(index + i, std::move(block)).first->second;
      if (i == 0) first = &placed;
    }
    return first;
  } catch (const std::bad_alloc&) {
    mLastError = memFullErr;
    mReadFailed = 1;
    return nullptr;
  }
}

// A look-up in a full cache: the least recently used block, its bytes and its nodes, takes
// the new one, read straight into it, so that reading goes on without allocating.
SnapTextAgent::Block* SnapTextAgent::Reuse(int64_t index) {
  auto node = mBlocks.extract(mUse.back());
  mUse.splice(mUse.begin(), mUse, std::prev(mUse.end()));
  mUse.front() = index;
  node.key() = index;
  Block& block = node.mapped();
  block.use = mUse.begin();
  ByteCount n = 0;
  const OSErr err = FSReadFork(GetRefNum(), fsFromStart, index * kBlockBytes, ByteCount(kBlockBytes),
                               block.bytes.get(), &n);
  if (err != noErr && err != eofErr) {
    mUse.pop_front();
    mLastError = err;
    mReadFailed = 1;
    return nullptr;
  }
  block.valid = int32_t(n);
  return &mBlocks.insert(std::move(node)).position->second;
}

int64_t SnapTextAgent::Position() const {
  return mGetStart ? mBlockAt + (mGetNext - mGetStart) : mPos;
}

int32_t SnapTextAgent::underflow() {
  if (!GetRefNum()) return -1;
  if (mGetStart && mGetNext < mGetEnd) return int32_t(UInt8(*mGetNext));
  const int64_t pos = Position();
  mReadFailed = 0;
  Block* block = Load(pos / kBlockBytes);
  const int64_t at = pos / kBlockBytes * kBlockBytes;
  if (!block || pos - at >= block->valid) {
    mPos = pos;
    setg(nullptr, nullptr, nullptr);
    return -1;
  }
  mBlockAt = at;
  setg(block->bytes.get(), block->bytes.get() + (pos - at), block->bytes.get() + block->valid);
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
  mBlocks.clear();
  mUse.clear();
  setg(nullptr, nullptr, nullptr);
  mPos = 0;
  return OzFileStreamAgent::close();
}

}  // namespace tbxsnap
