// Document files of the host substitutes: one SQLite file per document.
//
// A save writes a new file beside the target (its name + ".saving") through the File
// Manager and renames it over the target only when every byte was written, so a crash or a failure
// never leaves a half-saved document and the earlier file stays whole. Values are always
// bound, never spliced into SQL.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "mac/MacTypes.h"

namespace ozsql {

struct DBCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtCloser {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
typedef std::unique_ptr<sqlite3, DBCloser> DB;
typedef std::unique_ptr<sqlite3_stmt, StmtCloser> Stmt;

Stmt Prepare(sqlite3* db, const char* sql);  // empty on an error
bool Exec(sqlite3* db, const char* sql);

// Writes `path` through `fill` (called inside BEGIN ... COMMIT on a new database). The file
// is made in memory, then written beside the target through the File Manager and renamed
// over it; false when any step fails, the target then unchanged, with the reason in *why
// (a Mac OS error: dskFulErr, fLckdErr, permErr, opWrErr, dirNFErr, ioErr, ...).
bool WriteAside(const std::string& path, const std::function<bool(sqlite3*)>& fill, OSErr* why = nullptr);
// The file opened read-only; empty when it cannot be opened.
DB OpenReadOnly(const std::string& path);

}  // namespace ozsql
