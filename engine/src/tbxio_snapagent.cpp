// The snapshot text's reader: the file read in 4 KB blocks kept in a small cache, least
// recently used out, so that a look-up that seeks to a record reads it from memory when its
// block was read lately, without moving the fork's mark.
#include <algorithm>
#include <cstring>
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
  while (mBlocks.size() * size_t(kBlockBytes) >= kCacheBytes && !mUse.empty()) {
    mBlocks.erase(mUse.back());
    mUse.pop_back();
  }
  try {
    Block block;
    block.bytes.reset(new char[size_t(kBlockBytes)]);
    ByteCount n = 0;
    const OSErr err =
        FSReadFork(GetRefNum(), fsFromStart, index * kBlockBytes, ByteCount(kBlockBytes), block.bytes.get(), &n);
    if (err != noErr && err != eofErr) {
      mLastError = err;
      mReadFailed = 1;
      return nullptr;
    }
    block.valid = int32_t(n);
    mUse.push_front(index);
    block.use = mUse.begin();
    return &mBlocks.emplace(index, std::move(block)).first->second;
  } catch (const std::bad_alloc&) {
    mLastError = memFullErr;
    mReadFailed = 1;
    return nullptr;
  }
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
  mBlocks.clear();
  mUse.clear();
  setg(nullptr, nullptr, nullptr);
  mPos = 0;
  return OzFileStreamAgent::close();
}

}  // namespace tbxsnap
