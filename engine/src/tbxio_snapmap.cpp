// The text map of a writable snapshot: "<snapshot>.p", beside it, a cache of where each
// record the index holds lies in the text, so that a write-back finds the records it
// replaces without reading the text record by record. It is the engine's own file, not part
// of the index: an opening never needs it, a write-back that cannot trust it reads the text
// as before, and it is written anew by every index build and every write-back that used it.
//
// All numbers in the machine's byte order:
//   offset  width  content
//   0       4      marker 'OzTM' (written last: a map cut short has none)
//   4       4      version 2 (1: its digest was Digest64's)
//   8       24     the text it maps: size, creation date, modification date (SnapIdentity)
//   32      4      keys the index held when the map was written
//   36      8      the sum of their key digests
//   44      4      number of entries
//   48      4      1 when the text ends with a record delimiter
//   52      8      WideDigest64 of the entries
//   60      12 × n the entries in text order: the record's block address in the index, the
//                  offset of its first byte and the offset after its record delimiter
#include <algorithm>
#include <cstring>
#include <new>

#include "tbxio_snapinternal.h"

namespace tbxsnap {

namespace {

constexpr OSType kMapMarker = OzFourCC("OzTM");
constexpr OSType kMapType = OzFourCC("OzTM");
constexpr int32_t kMapVersion = 2;
constexpr size_t kBufferEntries = TextMapWriter::kBufferEntries;

#pragma pack(push, 2)
struct MapHead {
  OSType marker = 0;
  int32_t version = kMapVersion;
  SnapIdentity text;
  int32_t keys = 0;
  uint64_t keyDigest = 0;
  int32_t count = 0;
  int32_t endsRecord = 0;
  uint64_t digest = 0;
};
#pragma pack(pop)
static_assert(sizeof(MapHead) == 60);
static_assert(sizeof(TextMapEntry) == 12);

}  // namespace

namespace {

// "<snapshot>.p", or "<snapshot>.pn" for a map being written.
OzFile MapFile(const OzFile& snapshot, bool pending) {
  OzFile map(snapshot);
  tstring name = FileNameOf(&snapshot);
  name.append(pending ? ".pn" : ".p", pending ? 3 : 2);
  map.SetFileName(name);
  return map;
}

}  // namespace

OzFile TextMapOf(const OzFile& snapshot) { return MapFile(snapshot, false); }

void RemoveTextMap(const OzFile& snapshot) {
  for (bool pending : {false, true}) {
    OzFile map = MapFile(snapshot, pending);
    if (map.exists()) map.Delete();
  }
}

TextMapWriter::~TextMapWriter() {
  if (mRefNum) {
    FSClose(mRefNum);
    mFile.Delete();
  }
}

bool TextMapWriter::Open(const OzFile& snapshot) {
  mInPlace = false;
  mFile = MapFile(snapshot, true);
  mTarget = MapFile(snapshot, false);
  if (mFile.exists() && mFile.Delete()) return false;
  if (mFile.Create(kTbxioIdxCreator, kMapType, 0)) return false;
  if (mFile.OpenDF(kOzPermReadWrite, mRefNum)) {
    mRefNum = 0;
    mFile.Delete();
    return false;
  }
  return StartEntries();
}

bool TextMapWriter::Reopen(const OzFile& snapshot) {
  mFile = mTarget = MapFile(snapshot, false);
  mInPlace = true;
  if (mFile.OpenDF(kOzPermReadWrite, mRefNum)) {
    mRefNum = 0;
    return false;
  }
  if (!StartEntries()) return false;
  const OSType none = 0;
  ByteCount n = 0;
  if (FSWriteFork(mRefNum, fsFromStart, 0, sizeof none, &none, &n) != noErr || n != sizeof none) {
    Abandon();
    return false;
  }
  return true;
}

bool TextMapWriter::StartEntries() {
  try {
    mBuffer.reserve(kBufferEntries);
  } catch (const std::bad_alloc&) {
    Abandon();
    return false;
  }
  mAt = SInt64(sizeof(MapHead));
  return true;
}

void TextMapWriter::Forget(int32_t at) {
  if (!mRefNum || at < 0 || at >= mCount) return;
  mForgot = true;
  const int32_t flushed = mCount - int32_t(mBuffer.size());
  if (at >= flushed) {
    mBuffer[size_t(at - flushed)].block = kBTNoAddress;
    return;
  }
  const SInt32 none = kBTNoAddress;
  ByteCount n = 0;
  if (FSWriteFork(mRefNum, fsFromStart, SInt64(sizeof(MapHead)) + SInt64(at) * SInt64(sizeof(TextMapEntry)),
                  sizeof none, &none, &n) != noErr || n != sizeof none)
    Abandon();
}

void TextMapWriter::Flush() {
  if (!mRefNum || mBuffer.empty()) return;
  const ByteCount bytes = ByteCount(mBuffer.size() * sizeof(TextMapEntry));
  mDigest.Add(mBuffer.data(), bytes);  // the entries as they go out (Forget's are taken again)
  ByteCount n = 0;
  if (FSWriteFork(mRefNum, fsFromStart, mAt, bytes, mBuffer.data(), &n) != noErr || n != bytes) {
    Abandon();
    return;
  }
  mAt += SInt64(bytes);
  mBuffer.clear();
}

void TextMapWriter::Abandon() {
  if (!mRefNum) return;
  FSClose(mRefNum);
  mRefNum = 0;
  mFile.Delete();
}

bool TextMapWriter::Finish(const SnapIdentity& text, int32_t keys, uint64_t keyDigest, bool endsRecord) {
  Flush();
  if (mRefNum && mForgot) {  // the entries as the file now holds them
    mDigest = WideDigest64();
    std::vector<TextMapEntry> chunk;
    try {
      chunk.resize(kBufferEntries);
    } catch (const std::bad_alloc&) {
      Abandon();
    }
    for (SInt64 at = sizeof(MapHead); mRefNum && at < mAt;) {
      const ByteCount want = ByteCount(std::min<SInt64>(mAt - at, SInt64(chunk.size() * sizeof(TextMapEntry))));
      ByteCount n = 0;
      if (FSReadFork(mRefNum, fsFromStart, at, want, chunk.data(), &n) != noErr || n != want) {
        Abandon();
        break;
      }
      mDigest.Add(chunk.data(), n);
      at += SInt64(n);
    }
  }
  if (!mRefNum) return false;
  MapHead head;
  head.marker = kMapMarker;
  head.text = text;
  head.keys = keys;
  head.keyDigest = keyDigest;
  head.count = mCount;
  head.endsRecord = endsRecord ? 1 : 0;
  head.digest = mDigest.Final();
  ByteCount n = 0;
  if (mInPlace) {
    // Nothing is renamed: the map is sound once its head is written after the entries, and
    // the digest tells one whose entries did not all reach the disk.
    const bool ok = SetEOF(mRefNum, SInt32(mAt)) == noErr &&
                    FSWriteFork(mRefNum, fsFromStart, 0, sizeof head, &head, &n) == noErr && n == sizeof head;
    const bool closed = FSClose(mRefNum) == noErr;
    mRefNum = 0;
    if (ok && closed) return true;
    mFile.Delete();
    return false;
  }
  const bool ok = FSWriteFork(mRefNum, fsFromStart, 0, sizeof head, &head, &n) == noErr && n == sizeof head &&
                  FSFlushFork(mRefNum) == noErr;
  const bool closed = FSClose(mRefNum) == noErr;
  mRefNum = 0;
  // In the place of the map it replaces (whose reader must be closed by now).
  if (ok && closed && (!mTarget.exists() || mTarget.Delete() == noErr) &&
      RenameFile(mFile, FileNameOf(&mTarget)) == noErr)
    return true;
  mFile.Delete();
  return false;
}

TextMapReader::~TextMapReader() { Close(); }

void TextMapReader::Close() {
  if (mRefNum) FSClose(mRefNum);
  mRefNum = 0;
  std::vector<TextMapEntry>().swap(mKept);
  mKeeping = mSound = mFromKept = false;
}

bool TextMapReader::Open(const OzFile& snapshot, const SnapIdentity& text, int32_t keys, uint64_t keyDigest) {
  const OzFile map = TextMapOf(snapshot);
  if (!map.exists() || map.OpenDF(kOzPermRead, mRefNum)) {
    mRefNum = 0;
    return false;
  }
  MapHead head;
  ByteCount n = 0;
  SInt64 size = 0;
  if (FSReadFork(mRefNum, fsFromStart, 0, sizeof head, &head, &n) != noErr || n != sizeof head ||
      FSGetForkSize(mRefNum, &size) != noErr)
    return false;
  mCount = head.count;
  mEndsRecord = head.endsRecord != 0;
  mDigest = head.digest;
  mKept.clear();
  mKeeping = mSound = mFromKept = false;
  if (!(head.marker == kMapMarker && head.version == kMapVersion && head.text == text && head.keys == keys &&
        head.keyDigest == keyDigest && head.count >= 0 &&
        size == SInt64(sizeof head) + SInt64(head.count) * SInt64(sizeof(TextMapEntry))))
    return false;
  try {
    if ((mKeeping = mCount <= kKeptEntries)) mKept.reserve(size_t(mCount));
  } catch (const std::bad_alloc&) {
    mKeeping = false;
  }
  return Rewind();
}

bool TextMapReader::Rewind() {
  mFromKept = mSound && mKeeping && mKept.size() == size_t(mCount);
  mAt = SInt64(sizeof(MapHead));
  mRead = 0;
  mRunning = WideDigest64();
  mLastEnd = 0;
  mBuffer.clear();
  try {
    mBuffer.reserve(kBufferEntries);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int TextMapReader::NextRun(const TextMapEntry** run, size_t* count) {
  *run = nullptr;
  *count = 0;
  if (mFromKept) {  // already read whole and found sound
    if (mRead == mCount) return 0;
    const size_t want = std::min<size_t>(kBufferEntries, size_t(mCount - mRead));
    *run = mKept.data() + mRead;
    *count = want;
    mRead += int32_t(want);
    return 1;
  }
  if (mRead == mCount) {
    mSound = mRunning.Final() == mDigest;
    return mSound ? 0 : -1;
  }
  const size_t want = std::min<size_t>(kBufferEntries, size_t(mCount - mRead));
  mBuffer.resize(want);
  ByteCount n = 0;
  const ByteCount bytes = ByteCount(want * sizeof(TextMapEntry));
  if (FSReadFork(mRefNum, fsFromStart, mAt, bytes, mBuffer.data(), &n) != noErr || n != bytes) return -1;
  mAt += SInt64(bytes);
  mRead += int32_t(want);
  mRunning.Add(mBuffer.data(), bytes);
  // Records follow one another through the text: anything else is not a map of ours.
  int32_t lastEnd = mLastEnd;
  bool ordered = true;
  for (const TextMapEntry& e : mBuffer) {
    ordered &= e.start >= lastEnd && e.end > e.start;
    lastEnd = e.end;
  }
  if (!ordered) return -1;
  mLastEnd = lastEnd;
  if (mKeeping) {
    try {
      mKept.insert(mKept.end(), mBuffer.begin(), mBuffer.end());
    } catch (const std::bad_alloc&) {
      mKeeping = false;  // read again from the file instead
      std::vector<TextMapEntry>().swap(mKept);
    }
  }
  *run = mBuffer.data();
  *count = want;
  return 1;
}

}  // namespace tbxsnap
