/*
 * Saves and opens SQLite document files. A save fills a database in memory, turns it into one
 * block of bytes, writes that to a neighbouring file and renames it over the target. Each stage
 * runs only if the one before succeeded, and its failure becomes a Mac error code for the caller.
 */
#include "store/OzSqlFile.h"

#include <cerrno>
#include <cstdio>

#include "mac/Files.h"
#include "mac/UnicodeUtilities.h"

namespace ozsql {

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement in the text is compiled. Text without a statement, such as a lone
  // comment, also gives an empty Stmt.
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return Stmt();
  return Stmt(s);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

namespace {

// The serialized bytes come from SQLite's own allocator and must go back to it, not to delete.
struct SqlFree {
  void operator()(unsigned char* p) const { sqlite3_free(p); }
};

OSErr ErrnoToOSErr(int e) {
  switch (e) {
    case ENOSPC: case EDQUOT: return dskFulErr;
    case EACCES: case EPERM: return permErr;
    case EROFS: return wPrErr;
    case EBUSY: return fBsyErr;
    case ENOENT: case ENOTDIR: return dirNFErr;
    case EISDIR: return notAFileErr;
    case ENAMETOOLONG: return bdNamErr;
    default: return ioErr;
  }
}

// The file's bytes into a new file beside the target, through the File Manager, so that
// its faults (disk full, locked, busy, short writes) reach the save.
OSErr WriteBeside(const std::string& path, const std::string& temp, const unsigned char* bytes, sqlite3_int64 size) {
  size_t slash = temp.find_last_of('/');
  // "/a/b.saving" gives "/a", "/b.saving" gives "/" and a bare name gives ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : temp.substr(0, slash);
  std::u16string name = OzUTF8ToUTF16(slash == std::string::npos ? temp : temp.substr(slash + 1));
  FSRef parent, target, made;
  Boolean isFolder = false;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &parent, &isFolder) != noErr || !isFolder)
    return dirNFErr;
  // The file replaced must be free to be written: not locked, not open for writing elsewhere.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &target, &isFolder) == noErr) {
    if (isFolder) return notAFileErr;
    FSCatalogInfo info{};
    if (FSGetCatalogInfo(&target, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
        (info.nodeFlags & kFSNodeLockedMask))
      return fLckdErr;
    FSIORefNum probe = 0;
    // Opened for writing and closed at once, just to learn whether that is possible. The rename
    // would not tell, as it depends on the folder and not on the file's own write permission.
    if (OSErr err = FSOpenFork(&target, 0, nullptr, fsWrPerm, &probe)) return err;
    FSCloseFork(probe);
  }
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(temp.c_str()), &made, &isFolder) == noErr) {
    if (isFolder) return dupFNErr;
    if (OSErr err = FSDeleteObject(&made)) return err;  // a save of ours that did not finish
  }
  if (OSErr err = FSCreateFileUnicode(&parent, name.size(), reinterpret_cast<const UniChar*>(name.data()), 0, nullptr,
                                      &made, nullptr))
    return err;
  FSIORefNum fork = 0;
  OSErr err = FSOpenFork(&made, 0, nullptr, fsWrPerm, &fork);
  if (err == noErr) {
    ByteCount written = 0;
    err = FSWriteFork(fork, fsFromStart, 0, ByteCount(size), bytes, &written);
    // A short write that reports no error counts as a full disk, so a truncated file is not
    // renamed into place.
    if (err == noErr && written != ByteCount(size)) err = dskFulErr;
    if (err == noErr) err = FSFlushFork(fork);
    // Closed even after a failed write; its own error counts only when nothing failed earlier.
    OSErr closed = FSCloseFork(fork);
    if (err == noErr) err = closed;
  }
  if (err == noErr && std::rename(temp.c_str(), path.c_str()) != 0) err = ErrnoToOSErr(errno);
  if (err != noErr) FSDeleteObject(&made);
  return err;
}

}  // namespace

bool WriteAside(const std::string& path, const std::function<bool(sqlite3*)>& fill, OSErr* why) {
  OSErr err = noErr;
  if (path.empty() || path.back() == '/') {
    err = bdNamErr;
  } else {
    // The whole file is made in memory first: a failure to fill it touches no file.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // SQLite may hand back a connection even when opening fails, and it still has to be closed.
      sqlite3_close(raw);
      err = memFullErr;
    } else {
      DB db(raw);
      sqlite3_int64 size = 0;
      std::unique_ptr<unsigned char, SqlFree> bytes;
      // If fill returns false, COMMIT is skipped and the unfinished database disappears with db.
      if (!(Exec(raw, "BEGIN;") && fill(raw) && Exec(raw, "COMMIT;")))
        err = ioErr;
      else if (bytes.reset(sqlite3_serialize(raw, "main", &size, 0)); !bytes)
        err = memFullErr;
      else
        err = WriteBeside(path, path + ".saving", bytes.get(), size);
    }
  }
  if (why) *why = err;
  return err == noErr;
}

DB OpenReadOnly(const std::string& path) {
  sqlite3* raw = nullptr;
  // Without the create flag a missing file is an error and no empty one is made. SQLite reads the
  // content later, so a file that is not a database may fail only at its first statement.
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return DB();
  }
  return DB(raw);
}

}  // namespace ozsql
