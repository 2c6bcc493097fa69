// Index of a data snapshot against SQLite, on the same delimited file.
//
// For 10^4, 10^5 and 10^6 records: opening the snapshot, which builds its B-tree index
// beside it (Snapshot*), and the bare index build of the same keys (BTree*), against
// importing the same file into an SQLite table with a primary-key index (SQLite*); then
// random look-ups of present keys in each: a field read by key through the engine (the
// index look-up and the record read from the text), the bare index look-up, and an SQLite
// select by primary key. A plain `sort` of the file by its key column is the floor: no
// index can be built faster than the keys can be sorted. Each result carries the process's
// peak resident size so far (run one size at a time to read it per size).
#include <filesystem>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMemory.h"
#include "BenchSQLite.h"
#include "BenchScratch.h"
#include "BenchSnapshot.h"
#include "engine/BTree.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {

constexpr SInt16 kKeySize = 64;
constexpr int kLookups = 10000;  // random look-ups of present keys per iteration

// One scratch folder for the whole run, removed at exit.
const std::string& ScratchDir() { return bench::Scratch(); }

// A snapshot of n records: key TAB name TAB price CR, keys unique and in no order.
struct Snapshot {
  std::string path;
  std::vector<std::string> keys;
  std::vector<SInt32> positions;
};

const Snapshot& SnapshotOf(int64_t n) {
  static std::map<int64_t, Snapshot> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  Snapshot& s = made[n];
  s.path = ScratchDir() + "/data" + std::to_string(n) + ".tsv";
  std::vector<uint32_t> ids(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) ids[size_t(i)] = uint32_t(i * 7919 % 10000019);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(1));
  std::ofstream out(s.path, std::ios::binary);
  SInt32 pos = 0;
  for (uint32_t id : ids) {
    char line[128];
    int len = std::snprintf(line, sizeof line, "ART-%08u\tArticle %u\t%u.%02u\r", id, id, id % 997,
                            id % 100);
    s.keys.emplace_back(line, 12);
    s.positions.push_back(pos);
    out.write(line, len);
    pos += len;
  }
  return s;
}

SInt16 CompareKeys(const void* a, const void* b, SInt16) {
  const auto* x = static_cast<const UInt8*>(a);
  const auto* y = static_cast<const UInt8*>(b);
  int d = std::memcmp(x + 1, y + 1, std::min(x[0], y[0]));
  if (d == 0) d = int(x[0]) - int(y[0]);
  return SInt16(d < 0 ? -1 : d > 0 ? 1 : 0);
}

// The key as the snapshot index stores it: a length-prefixed string in a 64-byte block.
struct KeyBlock {
  char bytes[kKeySize] = {};
  explicit KeyBlock(const std::string& key) {
    bytes[0] = char(key.size());
    std::memcpy(bytes + 1, key.data(), key.size());
  }
};

// Reads the delimited file line by line and inserts every key, as opening a snapshot does.
void BuildIndex(const Snapshot& s, const std::string& indexPath) {
  TreeListRecord list{};
  list.count = 1;
  list.trees[0] = TreeControlRecord{0, 12, kKeySize, -1};
  std::remove(indexPath.c_str());
  FileControlHandle fcb = nullptr;
  if (CreateBTreeFile(FileAt(indexPath), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0, &fcb, 512, 32,
                      &list, false))
    std::abort();
  (*fcb)->writeAfterAlloc = 0;
  std::ifstream in(s.path, std::ios::binary);
  std::string line;
  SInt32 pos = 0;
  while (std::getline(in, line, '\r')) {
    KeyBlock key(line.substr(0, line.find('\t')));
    Ptr keyPtr = key.bytes;
    SInt16 length = kKeySize;
    SInt32 address = pos;
    RequestStatus status = kBTInsertUnique;
    if (BTreeRequest(&status, fcb, 0, &address, &keyPtr, &length, CompareKeys) ||
        status != kBTInserted)
      std::abort();
    pos += SInt32(line.size()) + 1;
  }
  if (CloseBTreeFile(fcb)) std::abort();
}

void BuildSQLite(const Snapshot& s, const std::string& dbPath) { ImportIntoSQLite(s.path, dbPath); }

// The floor: the system's `sort` of the same file by its key column, CR-delimited records
// (the records are read as lines after tr turns CR into LF).
void BM_SortFloor(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  const std::string command = "tr '\\r' '\\n' < '" + s.path + "' | LC_ALL=C sort -t '\t' -k1,1 -o '" +
                              s.path + ".sorted'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) std::abort();
  std::remove((s.path + ".sorted").c_str());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The bare index has a name of its own: the snapshot's index beside the text is the engine's.
std::string IndexPath(int64_t n) { return ScratchDir() + "/data" + std::to_string(n) + ".btree"; }
std::string DbPath(int64_t n) { return ScratchDir() + "/data" + std::to_string(n) + ".sqlite"; }

void BM_BTreeBuild(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  for (auto _ : state) BuildIndex(s, IndexPath(state.range(0)));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SQLiteBuild(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const double base = StartPeak();
    state.ResumeTiming();
    BuildSQLite(s, DbPath(state.range(0)));
    peak = std::max(peak, PeakAbove(base));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["import_peak_MB"] = peak;
}

void BM_BTreeLookup(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  if (!std::ifstream(IndexPath(state.range(0)))) BuildIndex(s, IndexPath(state.range(0)));
  FileControlHandle fcb = nullptr;
  if (OpenBTreeFile(FileAt(IndexPath(state.range(0))), 1, &fcb)) std::abort();
  std::mt19937 rng(7);
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      size_t k = rng() % s.keys.size();
      KeyBlock key(s.keys[k]);
      Ptr keyPtr = key.bytes;
      SInt16 length = kKeySize;
      SInt32 address = 0;
      RequestStatus status = kBTFind;
      BTreeRequest(&status, fcb, 0, &address, &keyPtr, &length, CompareKeys);
      if (status != kBTFound || address != s.positions[k]) std::abort();
    }
  }
  if (CloseBTreeFile(fcb)) std::abort();
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SQLiteLookup(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  if (!std::ifstream(DbPath(state.range(0)))) BuildSQLite(s, DbPath(state.range(0)));
  sqlite3* db = nullptr;
  sqlite3_open_v2(DbPath(state.range(0)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid FROM data WHERE key = ?1", -1, &select, nullptr);
  std::mt19937 rng(7);
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      const std::string& key = s.keys[rng() % s.keys.size()];
      sqlite3_bind_text(select, 1, key.data(), int(key.size()), SQLITE_STATIC);
      if (sqlite3_step(select) != SQLITE_ROW) std::abort();
      benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
      sqlite3_reset(select);
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// ---- Through the engine: a snapshot state with its descriptor.


tbxio_state* OpenSnapshot(const Snapshot& s) {
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, FileAt(s.path), nullptr, 0, 0, TabOptions(), kTbxioMacRoman,
                             Descriptor(), nullptr))
    std::abort();
  return state;
}

void BM_SnapshotOpen(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::remove((s.path + ".x").c_str());  // no index to reuse: it is built
    const double base = StartPeak();
    state.ResumeTiming();
    tbxio_state* snap = OpenSnapshot(s);
    tbxio_deletestate(&snap, Descriptor(), nullptr);
    peak = std::max(peak, PeakAbove(base));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["open_peak_MB"] = peak;  // memory the opening took at its peak
}

// Opening again with the index beside it: the reuse test and the integrity check of the
// whole index, which every reuse runs.
void BM_SnapshotReopen(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  tbxio_state* first = OpenSnapshot(s);
  tbxio_deletestate(&first, Descriptor(), nullptr);
  for (auto _ : state) {
    tbxio_state* snap = OpenSnapshot(s);
    tbxio_deletestate(&snap, Descriptor(), nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SnapshotLookup(benchmark::State& state) {
  const Snapshot& s = SnapshotOf(state.range(0));
  tbxio_state* snap = OpenSnapshot(s);
  const unsigned char field[] = {4, 'N', 'a', 'm', 'e'};
  std::mt19937 rng(7);
  tstring value;
  for (auto _ : state) {
    for (int i = 0; i < kLookups; ++i) {
      const std::string& key = s.keys[rng() % s.keys.size()];
      unsigned char pkey[64];
      pkey[0] = UInt8(key.size());
      std::memcpy(pkey + 1, key.data(), key.size());
      int32_t error = 0;
      Str255 text;
      if (tbxio_getfieldwithkey(&value, &error, text, pkey, field, -1, snap, Descriptor()) != 0)
        std::abort();
    }
  }
  tbxio_deletestate(&snap, Descriptor(), nullptr);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SnapshotOpen)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_SnapshotReopen)->Apply(Sizes)->Iterations(3);
BENCHMARK(BM_BTreeBuild)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_SQLiteBuild)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_SortFloor)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_SnapshotLookup)->Apply(Sizes);
BENCHMARK(BM_BTreeLookup)->Apply(Sizes);
BENCHMARK(BM_SQLiteLookup)->Apply(Sizes);
