// Open forks: data forks over POSIX file descriptors, with the File Manager's mark, the
// one-writer rule and the injectable faults; the classic 32-bit calls share the same paths.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "FilesInternal.h"

namespace ozfs {
namespace {

// The order carries no meaning; kRead is the value that FSWriteFork, FSSetForkSize and the flush
// calls test for.
enum class Access { kRead, kWrite, kSharedWrite };

// One open fork. Reads and writes pass explicit offsets to pread and pwrite, so mark is the only
// position kept and the descriptor's own offset goes unused. dev and ino identify the file, while
// item.rel is a path that RenameForkPaths has to keep current.
struct Fork {
  int fd = -1;
  Access access = Access::kRead;
  dev_t dev = 0;
  ino_t ino = 0;
  Item item;
  SInt64 mark = 0;
};

std::map<FSIORefNum, Fork> gForks;
FSIORefNum gNextRef = 100;

Fork* FindFork(FSIORefNum ref) {
  auto it = gForks.find(ref);
  return it == gForks.end() ? nullptr : &it->second;
}

// Hands out numbers from 100 to 30000 in turn, so they fit the SInt16 the classic calls take and a
// number just closed is not reused at once. That range holds 29901 numbers, so 30000 tries test
// each one; 0 means all are in use.
FSIORefNum NewRefNum() {
  for (int tries = 0; tries < 30000; ++tries) {
    FSIORefNum r = gNextRef;
    gNextRef = FSIORefNum(gNextRef >= 30000 ? 100 : gNextRef + 1);
    if (!gForks.count(r)) return r;
  }
  return 0;
}

// Asks the descriptor each time instead of caching, so growth made through another fork or process
// is seen.
OSErr ForkSize(const Fork& f, SInt64* size) {
  struct stat st;
  if (fstat(f.fd, &st) != 0) return ioErr;
  *size = st.st_size;
  return noErr;
}

// The absolute offset a position mode names.
OSErr Position(const Fork& f, UInt16 mode, SInt64 offset, SInt64* pos) {
  SInt64 size = 0;
  // Only the low two bits choose the base; higher bits in the mode are ignored. With a size of
  // 100, fsFromLEOF and -30 give 70, while -130 gives -30 and posErr.
  switch (mode & 3) {
    case fsAtMark: *pos = f.mark; break;
    case fsFromStart: *pos = offset; break;
    case fsFromLEOF: {
      OSErr err = ForkSize(f, &size);
      if (err) return err;
      *pos = size + offset;
      break;
    }
    default: *pos = f.mark + offset; break;
  }
  // Only a negative result is refused here. A position past the end passes, and each caller
  // decides what that means.
  return *pos < 0 ? OSErr(posErr) : OSErr(noErr);
}

// The one-writer rule holds across processes too, as the File Manager's does: an open with
// write access takes a lock on one byte far past any fork's end (an open file description's
// lock, so each fork holds its own), exclusive for a writer, shared among shared writers.
constexpr off_t kWriterByte = off_t(1) << 62;

// The braces zero the remaining fields; l_pid must be 0 for the open file description lock
// commands.
struct flock WriterLock(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kWriterByte;
  l.l_len = 1;
  return l;
}

// False only when another fork holds a lock in the way; a file system without such locks
// keeps the rule within this process alone.
bool LockWriter(int fd, Access mode) {
  // A read lock can be held by several descriptors at once but conflicts with a write lock, which
  // gives the shared and exclusive kinds of writer.
  struct flock l = WriterLock(mode == Access::kSharedWrite ? F_RDLCK : F_WRLCK);
  return fcntl(fd, F_OFD_SETLK, &l) == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

// Asks whether a write lock could be taken, since that conflicts with both kinds of writer. The
// probe has its own open file description, so writers in this process count too, and closing it
// leaves their locks alone. O_NONBLOCK keeps the open from waiting on a pipe. A file that cannot
// be opened counts as not written.
bool WrittenElsewhere(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock l = WriterLock(F_WRLCK);
  const bool held = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  close(fd);
  return held;
}

// Compares device and inode, not paths, so a fork opened through another link or before a rename
// is still found.
bool AnyForkOpen(const struct stat& st) {
  for (auto& [ref, f] : gForks)
    if (f.dev == st.st_dev && f.ino == st.st_ino) return true;
  return false;
}

int ForksOpenOnVolume(FSVolumeRefNum vol) {
  int n = 0;
  for (auto& [ref, f] : gForks)
    if (f.item.vol->ref == vol) ++n;
  return n;
}

// fsync stands before the test of result in the condition, so the remaining forks are still
// flushed after one fails; the failure is reported at the end.
OSErr FlushForksOnVolume(FSVolumeRefNum vol) {
  OSErr result = noErr;
  for (auto& [ref, f] : gForks)
    if (f.item.vol->ref == vol && f.access != Access::kRead && fsync(f.fd) != 0 && !result)
      result = ioErr;
  return result;
}

// Keeps stored paths right after an item or a folder above it is renamed; the descriptors need no
// change. Renaming "a/b" to "c" turns "a/b/x" into "c/x", but "a/bc" stays, because the character
// after the prefix must be a slash.
void RenameForkPaths(Volume* vol, const std::string& from, const std::string& to) {
  for (auto& [ref, f] : gForks) {
    std::string& p = f.item.rel;
    if (f.item.vol == vol && (p == from || (p.size() > from.size() &&
                                            p.compare(0, from.size(), from) == 0 && p[from.size()] == '/')))
      p = to + p.substr(from.size());
  }
}

}  // namespace ozfs

using namespace ozfs;

// The data fork's name is the empty string, so zeroing the record, length included, is the whole
// answer.
OSErr FSGetDataForkName(HFSUniStr255* dataForkName) {
  if (!dataForkName) return paramErr;
  std::memset(dataForkName, 0, sizeof(*dataForkName));
  return noErr;
}

// Reports the 13-character name even though FSOpenFork refuses a fork with a nonempty name. The
// length counts UniChars, hence the multiplication for the copy.
OSErr FSGetResourceForkName(HFSUniStr255* resourceForkName) {
  if (!resourceForkName) return paramErr;
  static const char16_t kName[] = u"RESOURCE_FORK";
  std::memset(resourceForkName, 0, sizeof(*resourceForkName));
  resourceForkName->length = UInt16(std::char_traits<char16_t>::length(kName));
  std::memcpy(resourceForkName->unicode, kName, resourceForkName->length * sizeof(UniChar));
  return noErr;
}

// Settles the access in two stages: the table of open forks decides against writers in this
// process, then the byte lock decides against other processes. The fork enters the table only when
// nothing can fail any more, so each earlier exit leaves *forkRefNum at 0.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar*, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  if (!forkRefNum) return paramErr;
  *forkRefNum = 0;
  if (forkNameLength != 0) return errFSForkNotFound;  // resources live in data forks here
  if (permissions < fsCurPerm || permissions > fsRdWrShPerm) return paramErr;
  Item item;
  struct stat st;
  OSErr err = ResolveExisting(ref, &item, &st);
  if (err) return err;
  std::string path = PosixPath(item);
  // For a link, st is refilled from the target, so the device and inode compared and stored below
  // are those of the file that open() reaches.
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) return fnfErr;  // a broken alias
  if (S_ISDIR(st.st_mode)) return notAFileErr;
  if ((err = CheckFault(kOzFileOpOpen, path))) return err;

  bool exclusiveWriter = false, sharedWriter = false;
  // A file may be open several times, so the flags gather over all its forks. Forks open for
  // reading never stand in the way of a writer.
  for (auto& [r, f] : gForks) {
    if (f.dev != st.st_dev || f.ino != st.st_ino) continue;
    exclusiveWriter |= f.access == Access::kWrite;
    sharedWriter |= f.access == Access::kSharedWrite;
  }
  bool locked = ReadCatRecord(path, st).nodeFlags & kFSNodeLockedMask;
  Access mode = Access::kRead;
  switch (permissions) {
    case fsRdPerm: break;
    case fsWrPerm:
    case fsRdWrPerm:
      if (exclusiveWriter || sharedWriter) return opWrErr;
      if (locked) return permErr;
      mode = Access::kWrite;
      break;
    // Shared writers may join each other; only an exclusive writer keeps them out.
    case fsRdWrShPerm:
      if (exclusiveWriter) return opWrErr;
      if (locked) return permErr;
      mode = Access::kSharedWrite;
      break;
    // Being unable to write is no error for this permission; the mode just stays kRead.
    default:  // fsCurPerm: the most that is free
      if (!exclusiveWriter && !sharedWriter && !locked && access(path.c_str(), W_OK) == 0)
        mode = Access::kWrite;
      break;
  }
  // Even fsWrPerm opens for reading as well, and a shared writer needs that: a read lock can only
  // be placed on a descriptor open for reading.
  int fd = open(path.c_str(), (mode == Access::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EROFS ? OSErr(permErr) : ErrnoToOSErr(errno);
  if (mode != Access::kRead && !LockWriter(fd, mode)) {
    if (permissions != fsCurPerm) {
      close(fd);
      return opWrErr;
    }
    // The descriptor stays open for writing, but the recorded access makes FSWriteFork and
    // FSSetForkSize refuse it.
    mode = Access::kRead;  // another process writes it: reading is what is free
  }
  FSIORefNum r = NewRefNum();
  if (!r) {
    // Closing also gives up the writer lock, which would otherwise keep other writers out.
    close(fd);
    return tmfoErr;
  }
  Fork f;
  f.fd = fd;
  f.access = mode;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.item = item;
  gForks[r] = f;
  *forkRefNum = r;
  return noErr;
}

// Reads from the named position until the request is met or the file ends, then leaves the mark
// after the last byte read. Asking for 100 bytes at 50 in a file of 120 returns 70 bytes, a mark
// of 120 and eofErr.
OSErr FSReadFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                 ByteCount requestCount, void* buffer, ByteCount* actualCount) {
  if (actualCount) *actualCount = 0;
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  // A null buffer is accepted with a count of zero; such a call only moves the mark.
  if (!buffer && requestCount) return paramErr;
  SInt64 pos;
  OSErr err = Position(*f, positionMode, positionOffset, &pos);
  if (err) return err;
  if ((err = CheckItemFault(kOzFileOpRead, f->item))) return err;
  ByteCount done = 0;
  while (done < requestCount) {
    ssize_t n = pread(f->fd, static_cast<char*>(buffer) + done, requestCount - done, off_t(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes read before the failure are still counted and the mark passes them.
      f->mark = pos + done;
      if (actualCount) *actualCount = done;
      return ioErr;
    }
    if (n == 0) break;
    done += ByteCount(n);
  }
  f->mark = pos + done;
  if (actualCount) *actualCount = done;
  return done < requestCount ? OSErr(eofErr) : OSErr(noErr);
}

// Works like FSReadFork but may stop early at the injected write allowance. The mark and the count
// reflect the bytes really written, also when an error is returned.
OSErr FSWriteFork(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset,
                  ByteCount requestCount, const void* buffer, ByteCount* actualCount) {
  if (actualCount) *actualCount = 0;
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  if (f->access == Access::kRead) return wrPermErr;
  if (!buffer && requestCount) return paramErr;
  SInt64 pos;
  OSErr err = Position(*f, positionMode, positionOffset, &pos);
  if (err) return err;
  if ((err = CheckItemFault(kOzFileOpWrite, f->item))) return err;
  OSErr limitErr = noErr;
  SInt64 allowed = WriteAllowance(&limitErr);
  ByteCount want = requestCount;
  OSErr result = noErr;
  // A negative allowance means no limit. With 10 bytes allowed and 25 asked for, 10 are written
  // and limitErr is returned, like a disk that fills up midway.
  if (allowed >= 0 && SInt64(want) > allowed) {
    want = ByteCount(allowed);
    result = limitErr;
  }
  ByteCount done = 0;
  while (done < want) {
    ssize_t n = pwrite(f->fd, static_cast<const char*>(buffer) + done, want - done, off_t(pos + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk keeps its own code so callers can tell it apart; other failures become ioErr.
      result = ErrnoToOSErr(errno) == dskFulErr ? OSErr(dskFulErr) : OSErr(ioErr);
      break;
    }
    done += ByteCount(n);
  }
  // Charges what was written, not what was asked for.
  ConsumeWriteAllowance(SInt64(done));
  f->mark = pos + done;
  if (actualCount) *actualCount = done;
  return result;
}

OSErr FSGetForkPosition(FSIORefNum forkRefNum, SInt64* position) {
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  if (!position) return paramErr;
  *position = f->mark;
  return noErr;
}

// A negative position leaves the mark where it was, but one past the end moves it: in a fork of
// 100 bytes, asking for 150 sets the mark to 100 and returns eofErr.
OSErr FSSetForkPosition(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  SInt64 pos, size;
  OSErr err = Position(*f, positionMode, positionOffset, &pos);
  if (err) return err;
  if ((err = ForkSize(*f, &size))) return err;
  if (pos > size) {  // the mark stops at the end
    f->mark = size;
    return eofErr;
  }
  f->mark = pos;
  return noErr;
}

OSErr FSGetForkSize(FSIORefNum forkRefNum, SInt64* forkSize) {
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  if (!forkSize) return paramErr;
  return ForkSize(*f, forkSize);
}

// The position names the new end: fsAtMark cuts the fork at the mark, and fsFromLEOF with -20
// drops the last 20 bytes.
OSErr FSSetForkSize(FSIORefNum forkRefNum, UInt16 positionMode, SInt64 positionOffset) {
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  if (f->access == Access::kRead) return wrPermErr;
  SInt64 size, old;
  OSErr err = Position(*f, positionMode, positionOffset, &size);
  if (err) return err;
  if ((err = ForkSize(*f, &old))) return err;
  if ((err = CheckItemFault(kOzFileOpSetEOF, f->item))) return err;
  OSErr limitErr = noErr;
  SInt64 allowed = WriteAllowance(&limitErr);
  // Growth counts as writing but is refused whole, unlike a partial write: from 100 to 160 with 50
  // allowed changes nothing. Shrinking is never limited.
  if (size > old && allowed >= 0 && size - old > allowed) return limitErr;
  if (ftruncate(f->fd, off_t(size)) != 0) return ErrnoToOSErr(errno);
  if (size > old) ConsumeWriteAllowance(size - old);
  // Keeps the mark from being left beyond the new end.
  if (f->mark > size) f->mark = size;
  return noErr;
}

OSErr FSFlushFork(FSIORefNum forkRefNum) {
  Fork* f = FindFork(forkRefNum);
  if (!f) return rfNumErr;
  OSErr err = CheckItemFault(kOzFileOpFlush, f->item);
  if (err) return err;
  // A fork open for reading has nothing to flush and succeeds.
  if (f->access != Access::kRead && fsync(f->fd) != 0) return ioErr;
  return noErr;
}

// The entry goes even when close() reports an error, so the number is invalid afterwards in both
// cases. Closing the descriptor also releases its writer lock.
OSErr FSCloseFork(FSIORefNum forkRefNum) {
  auto it = gForks.find(forkRefNum);
  if (it == gForks.end()) return rfNumErr;
  int rc = close(it->second.fd);
  gForks.erase(it);
  return rc == 0 ? OSErr(noErr) : OSErr(ioErr);
}

OSErr FSGetForkCBInfo(FSIORefNum desiredRefNum, FSVolumeRefNum, SInt16* iterator,
                      FSIORefNum* actualRefNum, void*, FSRef* ref, HFSUniStr255* outForkName) {
  if (iterator) return paramErr;  // walking all open forks is not kept
  Fork* f = FindFork(desiredRefNum);
  if (!f) return rfNumErr;
  if (actualRefNum) *actualRefNum = desiredRefNum;
  // Built from the stored item, so it follows renames made while the fork is open.
  if (ref) MakeRef(f->item, ref);
  if (outForkName) FSGetDataForkName(outForkName);
  return noErr;
}

// ---- Classic calls ----

OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr) {
  // A negative count is refused before the conversion to ByteCount.
  if (!count || *count < 0) return paramErr;
  ByteCount actual = 0;
  OSErr err = FSReadFork(refNum, fsAtMark, 0, ByteCount(*count), buffPtr, &actual);
  *count = SInt32(actual);
  return err;
}

OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr) {
  if (!count || *count < 0) return paramErr;
  ByteCount actual = 0;
  OSErr err = FSWriteFork(refNum, fsAtMark, 0, ByteCount(*count), buffPtr, &actual);
  *count = SInt32(actual);
  return err;
}

OSErr GetFPos(SInt16 refNum, SInt32* filePos) {
  SInt64 pos = 0;
  OSErr err = FSGetForkPosition(refNum, &pos);
  // A mark beyond 32 bits is reported as the largest value: 3000000000 reads as 2147483647.
  if (!err && filePos) *filePos = SInt32(std::min<SInt64>(pos, INT32_MAX));
  return err;
}

OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff) {
  return FSSetForkPosition(refNum, UInt16(posMode), posOff);
}

OSErr GetEOF(SInt16 refNum, SInt32* logEOF) {
  SInt64 size = 0;
  OSErr err = FSGetForkSize(refNum, &size);
  if (!err && logEOF) *logEOF = SInt32(std::min<SInt64>(size, INT32_MAX));
  return err;
}

OSErr SetEOF(SInt16 refNum, SInt32 logEOF) {
  if (logEOF < 0) return posErr;
  return FSSetForkSize(refNum, fsFromStart, logEOF);
}

OSErr FSClose(SInt16 refNum) { return FSCloseFork(refNum); }

// A nonempty name wins over the number; without a name, 0 stands for the default folder's volume.
OSErr FlushVol(ConstStr255Param volName, SInt16 vRefNum) {
  Volume* v = nullptr;
  if (volName && volName[0]) {
    std::u16string n = FromMacRoman(volName);
    // Only the volume part of a path counts: "Disk:Folder" becomes "Disk".
    if (auto colon = n.find(u':'); colon != std::u16string::npos) n.resize(colon);
    v = VolumeByName(n);
  } else if (vRefNum == 0) {
    v = DefaultFolder().vol;
  } else {
    v = FindVolume(vRefNum);
  }
  if (!v) return nsvErr;
  // The fault is looked up under the volume's root, since no single file is concerned.
  OSErr err = CheckFault(kOzFileOpFlush, PosixPath(Item{v, std::string()}));
  if (err) return err;
  return FlushForksOnVolume(v->ref);
}

int OzFileOpenForkCount() { return int(gForks.size()); }
