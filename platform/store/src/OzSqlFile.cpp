#include "store/OzSqlFile.h"

#include <cstdio>
#include <unistd.h>

namespace ozsql {

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) return Stmt();
  return Stmt(s);
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool WriteAside(const std::string& path, const std::function<bool(sqlite3*)>& fill) {
  if (path.empty()) return false;
  std::string temp = path + ".saving";
  ::unlink(temp.c_str());
  bool ok = false;
  {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      sqlite3_close(raw);
      ::unlink(temp.c_str());
      return false;
    }
    DB db(raw);
    ok = Exec(raw, "BEGIN;") && fill(raw) && Exec(raw, "COMMIT;");
    if (sqlite3_close(db.release()) != SQLITE_OK) ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

DB OpenReadOnly(const std::string& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(raw);
    return DB();
  }
  return DB(raw);
}

}  // namespace ozsql
