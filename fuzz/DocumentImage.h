// Document files built around fuzzed bytes. The system's SQLite is not instrumented, so a
// harness that hands the fuzzer whole database images learns nothing past SQLite's header;
// these write a sound database whose stored objects are the input, so each input reaches the
// code that reads the objects.
//
// InDesign document image (little-endian words):
//   root UID (4), next UID (4), then objects until the input ends:
//     UID (4), class (4), part count (1), then per part: implementation (4), length (2), bytes
// A part cut short by the end of the input keeps what there is. fuzz/document_seeds.py turns
// saved document files into this form (the seeds).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "store/OzSqlFile.h"

namespace fuzzdoc {

inline uint32_t Word(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
  return v;
}

inline bool WriteInDesignDocument(const uint8_t* data, size_t size, const std::string& path) {
  if (size < 8) return false;
  return ozsql::WriteAside(path, [&](sqlite3* db) {
    if (!ozsql::Exec(db,
                     "CREATE TABLE db_info(key TEXT PRIMARY KEY, value INTEGER);"
                     "CREATE TABLE objects(uid INTEGER PRIMARY KEY, class INTEGER NOT NULL);"
                     "CREATE TABLE data(uid INTEGER, impl INTEGER, bytes BLOB, PRIMARY KEY(uid, impl));"))
      return false;
    ozsql::Stmt info = ozsql::Prepare(db, "INSERT INTO db_info VALUES(?, ?)");
    // A repeated UID or part keeps its first form, as no saved file holds two.
    ozsql::Stmt obj = ozsql::Prepare(db, "INSERT OR IGNORE INTO objects VALUES(?, ?)");
    ozsql::Stmt dat = ozsql::Prepare(db, "INSERT OR IGNORE INTO data VALUES(?, ?, ?)");
    if (!info || !obj || !dat) return false;
    const std::pair<const char*, int64_t> meta[] = {{"format", 1}, {"root", Word(data, 4)}, {"next_uid", Word(data + 4, 4)}};
    for (auto& [key, value] : meta) {
      sqlite3_reset(info.get());
      sqlite3_bind_text(info.get(), 1, key, -1, SQLITE_STATIC);
      sqlite3_bind_int64(info.get(), 2, value);
      if (sqlite3_step(info.get()) != SQLITE_DONE) return false;
    }
    size_t at = 8;
    while (at + 9 <= size) {
      uint32_t uid = Word(data + at, 4), cls = Word(data + at + 4, 4);
      size_t parts = data[at + 8];
      at += 9;
      sqlite3_reset(obj.get());
      sqlite3_bind_int64(obj.get(), 1, uid);
      sqlite3_bind_int64(obj.get(), 2, cls);
      if (sqlite3_step(obj.get()) != SQLITE_DONE) return false;
      for (size_t p = 0; p < parts && at + 6 <= size; p++) {
        uint32_t impl = Word(data + at, 4);
        size_t len = Word(data + at + 4, 2);
        at += 6;
        len = std::min(len, size - at);
        sqlite3_reset(dat.get());
        sqlite3_bind_int64(dat.get(), 1, uid);
        sqlite3_bind_int64(dat.get(), 2, impl);
        sqlite3_bind_blob(dat.get(), 3, data + at, int(len), SQLITE_STATIC);
        if (sqlite3_step(dat.get()) != SQLITE_DONE) return false;
        at += len;
      }
    }
    return true;
  });
}

}  // namespace fuzzdoc
