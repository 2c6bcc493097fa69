// The file's bytes as the library last read or wrote them, in 4 KB chunks: a bounded cache
// shared by every request and record read of one open file, the least recently used chunk
// leaving first. Writes go through to the file and into the chunks they touch, so a chunk is
// never older than the file.
#include <algorithm>
#include <cstring>
#include <new>

#include "BTreeInternal.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"

namespace btree {

namespace {

constexpr SInt64 kChunk = BTreeChunks::kChunkBytes;

BTreeChunks* ChunksOf(FileControlHandle fcb, bool make) {
  BTreeMemory* m = MemoryOf(fcb, make);
  return m ? &m->chunks : nullptr;
}

void Drop(BTreeChunks* c, std::unordered_map<SInt64, BTreeChunks::Chunk>::iterator it) {
  c->lru.erase(it->second.use);
  c->bytes -= size_t(kChunk);
  c->chunks.erase(it);
}

// The chunk at index `at`, read from the file when it is not kept; null when it cannot be
// read or kept (the caller then reads the file itself).
BTreeChunks::Chunk* Load(FileControlHandle fcb, BTreeChunks* c, SInt64 at, OSErr* err) {
  *err = noErr;
  auto it = c->chunks.find(at);
  if (it != c->chunks.end()) {
    c->lru.splice(c->lru.begin(), c->lru, it->second.use);
    return &it->second;
  }
  if (c->limit < size_t(kChunk)) return nullptr;
  while (c->bytes + size_t(kChunk) > c->limit && !c->lru.empty()) Drop(c, c->chunks.find(c->lru.back()));
  try {
    BTreeChunks::Chunk chunk;
    chunk.bytes.reset(new char[size_t(kChunk)]);
    ByteCount n = 0;
    OSErr e = FSReadFork((*fcb)->refNum, fsFromStart, at * kChunk, ByteCount(kChunk), chunk.bytes.get(), &n);
    if (e != noErr && e != eofErr) {
      *err = e;
      return nullptr;
    }
    chunk.valid = SInt32(n);
    c->lru.push_front(at);
    chunk.use = c->lru.begin();
    auto placed = c->chunks.emplace(at, std::move(chunk)).first;
    c->bytes += size_t(kChunk);
    return &placed->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

OSErr CachedRead(FileControlHandle fcb, SInt64 address, SInt64 count, void* buffer, bool* done) {
  *done = false;
  BTreeChunks* c = ChunksOf(fcb, true);
  // Long runs (a text, a whole map of blocks) are read as they are.
  if (!c || count > 4 * kChunk || count <= 0) return noErr;
  char* out = static_cast<char*>(buffer);
  for (SInt64 at = address / kChunk; at * kChunk < address + count; ++at) {
    OSErr err;
    BTreeChunks::Chunk* chunk = Load(fcb, c, at, &err);
    if (err) return err;
    if (!chunk) return noErr;  // not kept: read from the file
    const SInt64 from = std::max(address, at * kChunk), to = std::min(address + count, (at + 1) * kChunk);
    if (to - at * kChunk > chunk->valid) {
      *done = true;
      return eofErr;  // past the end of the file
    }
    std::memcpy(out + (from - address), chunk->bytes.get() + (from - at * kChunk), size_t(to - from));
  }
  *done = true;
  return noErr;
}

void CachedWrite(FileControlHandle fcb, SInt64 address, SInt64 count, const void* bytes) {
  BTreeChunks* c = ChunksOf(fcb, false);
  if (!c || c->chunks.empty() || count <= 0) return;
  const char* in = static_cast<const char*>(bytes);
  for (SInt64 at = address / kChunk; at * kChunk < address + count; ++at) {
    auto it = c->chunks.find(at);
    if (it == c->chunks.end()) continue;
    BTreeChunks::Chunk& chunk = it->second;
    const SInt64 from = std::max(address, at * kChunk), to = std::min(address + count, (at + 1) * kChunk);
    if (from - at * kChunk > chunk.valid) {  // a gap the chunk does not know
      Drop(c, it);
      continue;
    }
    std::memcpy(chunk.bytes.get() + (from - at * kChunk), in + (from - address), size_t(to - from));
    chunk.valid = std::max<SInt32>(chunk.valid, SInt32(to - at * kChunk));
  }
}

void CachedLength(FileControlHandle fcb, SInt64 length) {
  BTreeChunks* c = ChunksOf(fcb, false);
  if (!c) return;
  for (auto it = c->chunks.begin(); it != c->chunks.end();) {
    const SInt64 start = it->first * kChunk;
    auto next = std::next(it);
    // A chunk at the old end does not know the zeros a longer file gets: it goes too.
    if (start + it->second.valid >= length || it->second.valid < kChunk) Drop(c, it);
    it = next;
  }
}

void SetChunkLimit(FileControlHandle fcb, size_t bytes) {
  BTreeChunks* c = ChunksOf(fcb, true);
  if (!c) return;
  c->limit = bytes;
  while (c->bytes > c->limit && !c->lru.empty()) Drop(c, c->chunks.find(c->lru.back()));
}

}  // namespace btree
