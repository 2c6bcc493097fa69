// The SQLite peer of the snapshot benchmarks at its strongest: the three-field tab-delimited
// file imported with one prepared statement inside one transaction.
#pragma once
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

inline void SQLiteExec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// Steps the prepared statement once for each item inside one transaction, bound by
// `bind(item)` first; each step must give `want` (SQLITE_ROW, SQLITE_DONE).
template <class Items, class Bind>
void SQLiteStepEach(sqlite3* db, sqlite3_stmt* s, int want, const Items& items, Bind bind) {
  SQLiteExec(db, "BEGIN");
  for (const auto& item : items) {
    bind(item);
    if (sqlite3_step(s) != want) std::abort();
    sqlite3_reset(s);
  }
  SQLiteExec(db, "COMMIT");
}

// Imports the records (key TAB name TAB price CR) of `tsvPath` into a new database at `dbPath`.
inline void ImportIntoSQLite(const std::string& tsvPath, const std::string& dbPath) {
  std::remove(dbPath.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) std::abort();
  SQLiteExec(db, "CREATE TABLE data(key TEXT PRIMARY KEY, name TEXT, price TEXT)");
  SQLiteExec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?1, ?2, ?3)", -1, &insert, nullptr) != SQLITE_OK) std::abort();
  std::ifstream in(tsvPath, std::ios::binary);
  std::string line;
  while (std::getline(in, line, '\r')) {
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    sqlite3_bind_text(insert, 1, line.data(), int(t1), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, line.data() + t1 + 1, int(t2 - t1 - 1), SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, line.data() + t2 + 1, int(line.size() - t2 - 1), SQLITE_TRANSIENT);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  SQLiteExec(db, "COMMIT");
  sqlite3_close(db);
}
