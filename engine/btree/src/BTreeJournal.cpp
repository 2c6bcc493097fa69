// Rollback journal of a B-tree file: an update copies the bytes it is about to overwrite or
// cut off into the journal before it touches them, so an update that never committed can be
// undone by writing them back. Kills lose nothing written before them (each write reaches the
// system before the next starts); a power cut is not guarded against (nothing is synced).
//
// The record of a write of its own (WriteBTreeAlone) goes into the journal through a shared
// mapping of its first bytes, where it needs no call of the system: what a process stores in
// a shared mapping of a file is the file's, killed or not, as a completed write is. Its
// marker is stored last, so a record a kill cuts short reads as no record (the write it
// stands for had not begun).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "BTreeInternal.h"
#include "mac/ByteOrder.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "oz/OzFile.h"

struct BTreeJournal {
  OzFile file;
  OSType creator = 0, fileType = 0;
  SInt16 refNum = 0;          // the journal's fork, open from the first update on
  bool active = false;        // an update is open
  bool headWritten = false;   // this update's head is in the journal
  SInt64 originalLength = 0;  // the file's length when the update began
  SInt64 end = 0;             // the journal's length
  // The journal holds a write of WriteBTreeAlone: one not known to have landed (kept at the
  // close, for the rollback), or one that landed.
  enum { kNone, kAlonePending, kAloneLanded } alone = kNone;
  std::vector<std::pair<SInt64, SInt64>> saved;  // byte ranges journaled in this update
  // The shared mapping of the journal's first `mapped` bytes (the file is at least that
  // long, its blocks allocated), or null; `mapFd` the descriptor it was made through.
  char* map = nullptr;
  size_t mapped = 0;
  int mapFd = -1;
  bool mapRefused = false;  // a mapping failed once: records are written
};

namespace {

constexpr OSType kHeadMarker = OzFourCC("OzBJ");
constexpr OSType kEntryMarker = OzFourCC("OzBE");
constexpr OSType kAloneMarker = OzFourCC("OzB1");
constexpr OSType kNewBytesMarker = OzFourCC("OzBN");
constexpr SInt32 kHeadBytes = 16;
constexpr SInt32 kEntryHeadBytes = 16;

BTreeJournal* JournalOf(FileControlHandle fcb) {
  BTreeMemory* m = btree::MemoryOf(fcb, false);
  return m ? m->journal : nullptr;
}

bool FinderTypeIs(const OzFile& file, OSType creator, OSType fileType) {
  FSRef ref;
  FSCatalogInfo info;
  if (file.MakeFSRef(&ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr)
    return false;
  FileInfo finder;
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  return finder.fileType == fileType && finder.fileCreator == creator;
}

OSErr WriteAll(SInt16 refNum, SInt64 at, const void* bytes, SInt64 count) {
  ByteCount n = 0;
  OSErr err = FSWriteFork(refNum, fsFromStart, at, ByteCount(count), bytes, &n);
  return err ? err : n == ByteCount(count) ? OSErr(noErr) : OSErr(ioErr);
}

void Unmap(BTreeJournal* j) {
  if (j->map) ::munmap(j->map, j->mapped);
  if (j->mapFd >= 0) ::close(j->mapFd);
  j->map = nullptr;
  j->mapped = 0;
  j->mapFd = -1;
}

// A mapping of at least `bytes` of the journal's start, the file's blocks allocated first so
// that a full disk is an error here, never a fault of a store into the mapping. False (and
// records are written from then on) when it cannot be made.
bool MapJournal(BTreeJournal* j, size_t bytes) {
  if (j->map && j->mapped >= bytes) return true;
  if (j->mapRefused) return false;
  constexpr size_t kStep = size_t(64) << 10;
  const size_t want = (bytes + kStep - 1) / kStep * kStep;
  Unmap(j);
  FSRef ref;
  UInt8 path[4096];
  int fd = -1;
  if (j->file.MakeFSRef(&ref) == noErr && FSRefMakePath(&ref, path, sizeof path) == noErr)
    fd = ::open(reinterpret_cast<const char*>(path), O_RDWR | O_CLOEXEC);
  void* at = MAP_FAILED;
  if (fd >= 0 && ::posix_fallocate(fd, 0, off_t(want)) == 0)
    at = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    if (fd >= 0) ::close(fd);
    j->mapRefused = true;
    return false;
  }
  j->map = static_cast<char*>(at);
  j->mapped = want;
  j->mapFd = fd;
  return true;
}

// Opens (making it when missing) the journal's fork.
OSErr OpenJournal(BTreeJournal* j) {
  if (j->refNum) return noErr;
  Unmap(j);  // a mapping outlives no fork of the journal
  if (j->file.exists()) {
    if (!FinderTypeIs(j->file, j->creator, j->fileType)) return dupFNErr;
  } else if (OSErr err = j->file.Create(j->creator, j->fileType, 0)) {
    return err;
  }
  SInt16 refNum = 0;
  OSErr err = j->file.OpenDF(3, refNum);
  if (err) return err;
  if ((err = SetEOF(refNum, 0))) {
    FSClose(refNum);
    return err;
  }
  j->refNum = refNum;
  j->end = 0;
  return noErr;
}

// Copies the file's bytes [from, to) into the journal, as one entry (with the head first
// when this is the update's first).
OSErr Save(FileControlHandle fcb, BTreeJournal* j, SInt64 from, SInt64 to) {
  std::vector<char> bytes;
  try {
    // Room for the head, the entry and the zeros that end the entries after it.
    bytes.resize(size_t(kHeadBytes + kEntryHeadBytes + (to - from) + kEntryHeadBytes));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  char* p = bytes.data();
  SInt64 at = j->end;
  if (!j->headWritten) {
    std::memcpy(p, &kHeadMarker, 4);
    std::memset(p + 4, 0, 4);
    std::memcpy(p + 8, &j->originalLength, 8);
    p += kHeadBytes;
  }
  const SInt32 count = SInt32(to - from);
  std::memcpy(p, &from, 8);
  std::memcpy(p + 8, &count, 4);
  std::memcpy(p + 12, &kEntryMarker, 4);
  // The bytes as the file holds them: the chunk cache is never older than the file.
  bool done = false;
  OSErr err = btree::CachedRead(fcb, from, count, p + kEntryHeadBytes, &done);
  if (!done && err == noErr) {
    ByteCount n = 0;
    err = FSReadFork((*fcb)->refNum, fsFromStart, from, ByteCount(count), p + kEntryHeadBytes, &n);
    if (err == noErr && n != ByteCount(count)) err = eofErr;
  }
  if (err) return err;
  const SInt64 total = (p + kEntryHeadBytes + count) - bytes.data();
  if ((err = WriteAll(j->refNum, at, bytes.data(), total + kEntryHeadBytes))) return err;
  j->end = at + total;  // the next entry goes over the zeros
  j->headWritten = true;
  j->saved.emplace_back(from, to);
  return noErr;
}

// A write outside an update after a write of WriteBTreeAlone: the journal's record of that
// write goes first, or a rollback would take these bytes for that write cut short.
OSErr ForgetAlone(BTreeJournal* j) {
  if (j->alone != BTreeJournal::kAloneLanded) return noErr;
  const char cleared[4] = {};
  if (OSErr err = WriteAll(j->refNum, 0, cleared, sizeof cleared)) return err;
  j->alone = BTreeJournal::kNone;
  return noErr;
}

// Journals the parts of [from, to) that existed when the update began and are not saved yet.
OSErr SaveRange(FileControlHandle fcb, SInt64 from, SInt64 to) {
  BTreeJournal* j = JournalOf(fcb);
  if (!j) return noErr;
  if (!j->active) return ForgetAlone(j);
  to = std::min(to, j->originalLength);
  if (from >= to) return noErr;
  if (OSErr err = OpenJournal(j)) return err;
  std::sort(j->saved.begin(), j->saved.end());
  std::vector<std::pair<SInt64, SInt64>> gaps;
  SInt64 at = from;
  for (const auto& r : j->saved) {
    if (r.second <= at) continue;
    if (r.first >= to) break;
    if (r.first > at) gaps.emplace_back(at, r.first);
    at = std::max(at, r.second);
  }
  if (at < to) gaps.emplace_back(at, to);
  for (const auto& g : gaps)
    if (OSErr err = Save(fcb, j, g.first, g.second)) return err;
  return noErr;
}

}  // namespace

namespace btree {

OSErr JournalWrite(FileControlHandle fcb, SInt64 address, SInt64 count) {
  return SaveRange(fcb, address, address + count);
}

OSErr JournalSetLength(FileControlHandle fcb, SInt64 length) {
  BTreeJournal* j = JournalOf(fcb);
  if (!j) return noErr;
  if (!j->active) return ForgetAlone(j);
  SInt32 now = 0;
  if (OSErr err = GetEOF((*fcb)->refNum, &now)) return err;
  if (length < now) return SaveRange(fcb, length, now);  // what is cut off
  // Growth alone needs only the head, which says what length to go back to.
  if (OSErr err = OpenJournal(j)) return err;
  if (!j->headWritten) {
    char head[kHeadBytes + kEntryHeadBytes] = {};  // no entry yet: zeros follow the head
    std::memcpy(head, &kHeadMarker, 4);
    std::memcpy(head + 8, &j->originalLength, 8);
    if (OSErr err = WriteAll(j->refNum, j->end, head, sizeof head)) return err;
    j->end += kHeadBytes;
    j->headWritten = true;
  }
  return noErr;
}

void CloseJournal(FileControlHandle fcb) {
  BTreeJournal* j = JournalOf(fcb);
  if (!j) return;
  Unmap(j);
  if (j->refNum) FSClose(j->refNum);
  if (!j->active && j->alone != BTreeJournal::kAlonePending && j->file.exists() &&
      FinderTypeIs(j->file, j->creator, j->fileType))
    j->file.Delete();
  delete j;
  (*fcb)->memory->journal = nullptr;
}

}  // namespace btree

OSErr SetBTreeJournal(FileControlHandle fcb, const OzFile* journal, OSType creator, OSType fileType) {
  if (!fcb) return paramErr;
  BTreeJournal* old = JournalOf(fcb);
  if (old && old->active) return paramErr;
  if (old) btree::CloseJournal(fcb);
  if (!journal) return noErr;
  BTreeMemory* m = btree::MemoryOf(fcb, true);
  if (!m) return memFullErr;
  auto* j = new (std::nothrow) BTreeJournal;
  if (!j) return memFullErr;
  j->file = *journal;
  j->creator = creator;
  j->fileType = fileType;
  m->journal = j;
  return noErr;
}

OSErr BeginBTreeUpdate(FileControlHandle fcb) {
  BTreeJournal* j = fcb ? JournalOf(fcb) : nullptr;
  if (!j || j->active) return paramErr;
  SInt32 length = 0;
  if (OSErr err = GetEOF((*fcb)->refNum, &length)) return err;
  j->originalLength = length;
  j->saved.clear();
  j->headWritten = false;
  j->active = true;
  // The update's head takes the place of a write of WriteBTreeAlone's (which landed), and
  // until the head is written that record still describes the file as it is.
  j->end = 0;
  j->alone = BTreeJournal::kNone;
  return noErr;
}

OSErr WriteBTreeAlone(FileControlHandle fcb, SInt32 address, SInt32 count, const void* buffer) {
  if (!fcb || address < 0 || count < 0 || (count && !buffer)) return paramErr;
  BTreeJournal* j = JournalOf(fcb);
  if (!j) return Write_Record(fcb, address, count, buffer);
  if (j->active || SInt64(address) + count > (*fcb)->endOfFile) return paramErr;
  if (OSErr err = OpenJournal(j)) return err;
  // Head, the entry with the bytes as they are, the new bytes, the zeros that end it: built
  // in the mapping itself, its marker cleared until the rest is stored, or in memory.
  const size_t total = size_t(kHeadBytes + kEntryHeadBytes + 2 * SInt64(count) + 4 + kEntryHeadBytes);
  const bool mapped = MapJournal(j, total);
  std::vector<char> bytes;
  if (!mapped) {
    try {
      bytes.resize(total);
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
  }
  char* const record = mapped ? j->map : bytes.data();
  if (mapped) {
    std::memset(record, 0, 4);
    // The fences keep the compiler and the processor from storing out of this order.
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  char* p = record;
  const SInt64 length = (*fcb)->endOfFile;
  std::memset(p + 4, 0, 4);
  std::memcpy(p + 8, &length, 8);
  p += kHeadBytes;
  const SInt64 at = address;
  std::memcpy(p, &at, 8);
  std::memcpy(p + 8, &count, 4);
  std::memcpy(p + 12, &kEntryMarker, 4);
  p += kEntryHeadBytes;
  if (OSErr err = btree::ReadRecord(fcb, address, count, p, false)) return err;
  p += count;
  std::memcpy(p, &kNewBytesMarker, 4);
  if (count) std::memcpy(p + 4, buffer, size_t(count));
  std::memset(p + 4 + count, 0, kEntryHeadBytes);
  if (mapped) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(record, &kAloneMarker, 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    // In the same order, by writes: one write of the whole could be cut short after its
    // first page of the system, marker and all.
    const char cleared[4] = {};
    OSErr err = WriteAll(j->refNum, 0, cleared, 4);
    if (err == noErr) err = WriteAll(j->refNum, 4, record + 4, SInt64(total) - 4);
    if (err == noErr) err = WriteAll(j->refNum, 0, &kAloneMarker, 4);
    if (err) return err;
  }
  j->end = 0;
  j->alone = BTreeJournal::kAlonePending;  // and so not a write outside an update
  if (OSErr err = Write_Record(fcb, address, count, buffer)) return err;
  j->alone = BTreeJournal::kAloneLanded;
  return noErr;
}

OSErr CommitBTreeUpdate(FileControlHandle fcb) {
  BTreeJournal* j = fcb ? JournalOf(fcb) : nullptr;
  if (!j || !j->active) return paramErr;
  OSErr err = noErr;
  if (j->headWritten) {
    // Whatever an update left in the map buffer or the header reaches the file first.
    err = WriteFileControl(fcb);
    // A cleared head is an empty journal (cheaper than cutting the file to nothing).
    const char cleared[4] = {};
    if (err == noErr) err = WriteAll(j->refNum, 0, cleared, sizeof cleared);
    if (err) return err;  // the journal stays: the update may still be undone
    j->end = 0;
  }
  j->active = false;
  j->headWritten = false;
  j->saved.clear();
  return noErr;
}

OSErr RollBackBTreeFile(const OzFile& file, const OzFile& journal, OSType creator, OSType fileType,
                        Boolean* rolledBack) {
  *rolledBack = false;
  if (!journal.exists()) return noErr;
  if (!FinderTypeIs(journal, creator, fileType)) return paramErr;
  OzFile j(journal);
  SInt16 jRef = 0;
  OSErr err = j.OpenDF(1, jRef);
  if (err) return err;
  SInt64 jLength = 0;
  err = FSGetForkSize(jRef, &jLength);
  std::vector<char> bytes;
  if (err == noErr && jLength >= kHeadBytes) {
    try {
      bytes.resize(size_t(jLength));
    } catch (const std::bad_alloc&) {
      err = memFullErr;
    }
    ByteCount n = 0;
    if (err == noErr) err = FSReadFork(jRef, fsFromStart, 0, ByteCount(jLength), bytes.data(), &n);
    if (err == noErr && n != ByteCount(jLength)) err = eofErr;
  }
  FSClose(jRef);
  if (err) return err;
  OzByteReader head(bytes.data(), bytes.size());
  const OSType marker = head.Get<OSType>();
  head.Get<SInt32>();
  const SInt64 length = head.Get<SInt64>();
  if (head.ok && marker == kAloneMarker) {
    // One write: its old bytes go back unless the file holds every new byte.
    OzByteReader entry = head;
    const SInt64 address = entry.Get<SInt64>();
    const SInt32 count = entry.Get<SInt32>();
    const OSType entryMarker = entry.Get<OSType>();
    const bool sound = entry.ok && entryMarker == kEntryMarker && count >= 0 && address >= 0;
    const std::string_view old = sound ? entry.Bytes(size_t(count)) : std::string_view();
    const OSType newMarker = entry.Get<OSType>();
    const std::string_view now = entry.Bytes(size_t(sound ? count : 0));
    if (sound && entry.ok && newMarker == kNewBytesMarker && address + count <= length) {
      SInt16 ref = 0;
      if ((err = file.OpenDF(3, ref))) return err;
      // The write lay inside the file, which it never grew: a journal that says otherwise
      // is not one of ours, and nothing is put back.
      SInt64 size = 0;
      err = FSGetForkSize(ref, &size);
      const bool inside = err == noErr && address + count <= size;
      std::vector<char> held(inside ? static_cast<size_t>(count) : 0);
      ByteCount n = 0;
      if (inside) err = FSReadFork(ref, fsFromStart, address, ByteCount(count), held.data(), &n);
      const bool landed = err == noErr && n == ByteCount(count) &&
                          (count == 0 || std::memcmp(held.data(), now.data(), size_t(count)) == 0);
      if (err == noErr && inside && !landed) {
        err = WriteAll(ref, address, old.data(), count);
        if (err == noErr) err = FSFlushFork(ref);
        if (err == noErr) *rolledBack = true;
      }
      const OSErr closeErr = FSClose(ref);
      if (err == noErr) err = closeErr;
      if (err) return err;
    }
  } else if (head.ok && marker == kHeadMarker) {
    SInt16 ref = 0;
    if ((err = file.OpenDF(3, ref))) return err;
    // Every whole entry is put back; one cut short was never followed by its write.
    for (OzByteReader entries = head; err == noErr;) {
      const SInt64 address = entries.Get<SInt64>();
      const SInt32 count = entries.Get<SInt32>();
      const OSType entry = entries.Get<OSType>();
      if (!entries.ok || entry != kEntryMarker || count < 0 || address < 0) break;
      const std::string_view written = entries.Bytes(size_t(count));
      if (!entries.ok) break;
      err = WriteAll(ref, address, written.data(), count);
    }
    if (err == noErr && length >= 0 && length <= 0x7FFFFFFF) err = SetEOF(ref, SInt32(length));
    if (err == noErr) err = FSFlushFork(ref);
    const OSErr closeErr = FSClose(ref);
    if (err == noErr) err = closeErr;
    if (err) return err;
    *rolledBack = true;
  }
  return j.Delete();
}
