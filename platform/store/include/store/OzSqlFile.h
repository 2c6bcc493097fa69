// Document files of the host substitutes: one SQLite file per document.
//
// A save writes a new file beside the target (its name + ".saving") in one transaction
// and renames it over the target only when every row was written, so a crash or a failure
// never leaves a half-saved document and the earlier file stays whole. Values are always
// bound, never spliced into SQL.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include <sqlite3.h>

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

// Writes `path` through `fill` (called inside BEGIN ... COMMIT on the new file); false
// when opening, filling, committing or renaming fails, the target then unchanged.
bool WriteAside(const std::string& path, const std::function<bool(sqlite3*)>& fill);
// The file opened read-only; empty when it cannot be opened.
DB OpenReadOnly(const std::string& path);

}  // namespace ozsql
