// The data snapshot against SQLite and `cp`, paired, medians of 9 rounds (5 past 10^5), at 10^4 and 10^5
// records (BENCH_SIZES="10000 100000 1000000" for others). Each round runs this engine's
// work and then the peer's on the same data; the table gives wall and CPU time and the
// peak resident memory each work added to what the process held before it (the benchmark's
// own data not included), and
// "cpu x", this engine's CPU time over the peer's (over SQLite's and cp's together for the
// write-backs).
//   build      opening a snapshot without an index (it is built)  | SQLite: import of the file
//              into a table with a text primary key, prepared insert, one transaction
//   reopen     opening an unchanged snapshot (its index reused)   | SQLite: open + one select
//   lookup     100,000 field reads by random present keys         | SQLite: prepared select
//              in one read transaction
//   wb 1%/10%  writing 1 % (10 %) of the records' names and closing, which writes the text
//              back                                                | SQLite: UPDATE of the same
//              rows, prepared, in one transaction; and `cp` of the snapshot
//   io 1%/10%  the file work alone that a write-back of as many records cannot do without,
//              on copies of the engine's own files, against the same peer runs: for each record
//              one read of a 512-byte block of the index and one write into it (each edit is on
//              the file when it is accepted, so that a killed process loses none), the index
//              synced, the text read and written anew, synced and renamed
// It also prints the writable index's size beside the snapshot's.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSQLite.h"
#include "BenchScratch.h"
#include "BenchSnapshot.h"
#include "BenchTiming.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {

using bench::Median;
using bench::Sample;

// Rounds per row: more where a round is short, so that one slow round (the machine busy
// elsewhere for a moment) moves the median less.
int RoundsFor(int n) { return n <= 100000 ? 9 : 5; }
constexpr int kLookups = 100000;


long long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

// n records: key TAB name TAB price CR, keys unique and in no order.
struct Data {
  std::string path;
  std::vector<std::string> keys;
};

Data Make(int n) {
  Data d;
  d.path = bench::Scratch() + "/data" + std::to_string(n) + ".tsv";
  std::vector<uint32_t> ids(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) ids[size_t(i)] = uint32_t(uint64_t(i) * 7919 % 10000019);
  std::shuffle(ids.begin(), ids.end(), std::mt19937(1));
  std::ofstream out(d.path, std::ios::binary);
  for (uint32_t id : ids) {
    char line[128];
    int len = std::snprintf(line, sizeof line, "ART-%08u\tArticle %u\t%u.%02u\r", id, id, id % 997, id % 100);
    d.keys.emplace_back(line, 12);
    out.write(line, len);
  }
  return d;
}


tbxio_state* Open(const Data& d, bool writable) {
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, FileAt(d.path), nullptr, writable, writable, TabOptions(), kTbxioMacRoman,
                             Descriptor(), nullptr))
    std::abort();
  return state;
}
void Close(tbxio_state* state) { tbxio_deletestate(&state, Descriptor(), nullptr); }

void PKey(const std::string& key, unsigned char* out) {
  out[0] = UInt8(key.size());
  std::memcpy(out + 1, key.data(), key.size());
}

sqlite3* OpenDb(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) std::abort();
  return db;
}

void Import(const Data& d, const std::string& dbPath) { ImportIntoSQLite(d.path, dbPath); }

// `cp from to`, started as its own process (no shell in between, whose start would count
// as the peer's), waited for.
void Cp(const std::string& from, const std::string& to) {
  const char* argv[] = {"cp", from.c_str(), to.c_str(), nullptr};
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    std::abort();
}

// The bare file work of a write-back of `changes` records (see "io" above), on `index`, a
// copy of the writable index, and `text`, a copy of the snapshot, which it replaces.
void BareWriteBack(const std::string& index, const std::string& text, size_t changes, std::mt19937& rng) {
  const int fd = ::open(index.c_str(), O_RDWR);
  if (fd < 0) std::abort();
  const long long blocks = FileSize(index) / 512;
  char block[512];
  for (size_t i = 0; i < changes; ++i) {
    const off_t at = off_t(rng() % uint64_t(blocks)) * 512;
    if (::pread(fd, block, sizeof block, at) != ssize_t(sizeof block)) std::abort();
    block[20] ^= 1;
    if (::pwrite(fd, block, 74, at) != 74) std::abort();
  }
  if (::fsync(fd) != 0) std::abort();
  const std::string aside = text + ".new";
  const int in = ::open(text.c_str(), O_RDONLY);
  const int out = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) std::abort();
  std::vector<char> window(size_t(1) << 20);
  for (ssize_t n; (n = ::read(in, window.data(), window.size())) > 0;)
    if (::write(out, window.data(), size_t(n)) != n) std::abort();
  if (::fsync(out) != 0 || ::close(out) != 0 || ::close(in) != 0) std::abort();
  if (::rename(aside.c_str(), text.c_str()) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
}

// One measured run of `work`; set-up before it is not counted.
// The first round of each row starts from a trimmed heap (what earlier work freed goes back),
// so that its peak above the base is this work's own; later rounds reuse the heap, as a
// program that works on does. A row's peak is its largest.
int gRound = 0;
Sample Measure(const std::function<void()>& work) {
  if (gRound == 0) malloc_trim(0);
  return bench::Measure(work);
}

struct Row {
  std::string work;
  int n;
  std::vector<Sample> engine, peer, copy;
};

void Print(const Row& r) {
  auto mostMB = [](const std::vector<Sample>& cs) {
    double m = 0;
    for (const Sample& c : cs) m = std::max(m, c.peak_kb / 1024);
    return m;
  };
  const double ew = Median(r.engine, &Sample::wall_ms), ec = Median(r.engine, &Sample::cpu_ms), em = mostMB(r.engine);
  const double pw = Median(r.peer, &Sample::wall_ms), pc = Median(r.peer, &Sample::cpu_ms), pm = mostMB(r.peer);
  std::printf("%-10s %8d | %10.2f %10.2f %8.1f | %10.2f %10.2f %8.1f |", r.work.c_str(), r.n, ew, ec, em, pw, pc, pm);
  if (!r.copy.empty()) {
    const double cw = Median(r.copy, &Sample::wall_ms), cc = Median(r.copy, &Sample::cpu_ms);
    std::printf(" %8.2f %8.2f | %6.2f", cw, cc, ec / (pc + cc));
  } else {
    std::printf(" %8s %8s | %6.2f", "-", "-", pc > 0 ? ec / pc : 0.0);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// BENCH_ONLY="lookup wb" runs only the rows named (for profiling one kind of work).
bool Want(const char* work) {
  const char* only = std::getenv("BENCH_ONLY");
  return !only || std::strstr(only, work);
}

void Run(int n) {
  const int rounds = RoundsFor(n);
  const Data d = Make(n);
  const std::string db = d.path + ".sqlite", index = d.path + ".x";
  std::mt19937 rng(7);
  if (!Want("build")) Import(d, db);
  if (Want("build")) {  // build
    Row r{"build", n, {}, {}, {}};
    for (int i = 0; i < rounds; ++i) {
      gRound = i;
      std::remove(index.c_str());
      r.engine.push_back(Measure([&] { Close(Open(d, false)); }));
      r.peer.push_back(Measure([&] { Import(d, db); }));
    }
    Print(r);
  }
  if (Want("reopen")) {  // reopen
    Row r{"reopen", n, {}, {}, {}};
    Close(Open(d, false));  // untimed: the index exists (BENCH_ONLY without "build" made none)
    for (int i = 0; i < rounds; ++i) {
      gRound = i;
      r.engine.push_back(Measure([&] { Close(Open(d, false)); }));
      r.peer.push_back(Measure([&] {
        sqlite3* h = OpenDb(db, SQLITE_OPEN_READONLY);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "SELECT name FROM data WHERE key = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, d.keys[0].data(), int(d.keys[0].size()), SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_ROW) std::abort();
        sqlite3_finalize(s);
        sqlite3_close(h);
      }));
    }
    Print(r);
  }
  if (Want("lookup")) {  // lookups
    Row r{"lookup", n, {}, {}, {}};
    std::vector<size_t> picks(kLookups);
    for (int i = 0; i < rounds; ++i) {
      gRound = i;
      for (size_t& p : picks) p = rng() % d.keys.size();
      tbxio_state* snap = Open(d, false);
      const unsigned char field[] = {4, 'N', 'a', 'm', 'e'};
      r.engine.push_back(Measure([&] {
        tstring value;
        for (size_t p : picks) {
          unsigned char key[64];
          PKey(d.keys[p], key);
          int32_t error = 0;
          Str255 text;
          if (tbxio_getfieldwithkey(&value, &error, text, key, field, -1, snap, Descriptor()) != 0) std::abort();
        }
      }));
      Close(snap);
      sqlite3* h = OpenDb(db, SQLITE_OPEN_READONLY);
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(h, "SELECT name FROM data WHERE key = ?1", -1, &s, nullptr);
      r.peer.push_back(Measure([&] {
        SQLiteStepEach(h, s, SQLITE_ROW, picks, [&](size_t p) {
          sqlite3_bind_text(s, 1, d.keys[p].data(), int(d.keys[p].size()), SQLITE_STATIC);
        });
      }));
      sqlite3_finalize(s);
      sqlite3_close(h);
    }
    Print(r);
  }
  std::remove(index.c_str());
  Close(Open(d, true));  // the writable index
  std::printf("%-10s %8d | writable index %lld bytes, snapshot %lld bytes: %.2f x\n", "size", n, FileSize(index),
              FileSize(d.path), double(FileSize(index)) / double(FileSize(d.path)));
  for (int percent : {1, 10}) {
    if (!Want("wb")) break;
    Row r{"wb " + std::to_string(percent) + "%", n, {}, {}, {}};
    Row io{"io " + std::to_string(percent) + "%", n, {}, {}, {}};
    const std::string ioIndex = index + ".io", ioText = d.path + ".io";
    std::filesystem::copy_file(index, ioIndex, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(d.path, ioText, std::filesystem::copy_options::overwrite_existing);
    std::mt19937 ioRng(11);  // its own, so that the engine's picks stay what they were
    const size_t changes = std::max<size_t>(1, d.keys.size() * size_t(percent) / 100);
    for (int i = 0; i < rounds; ++i) {
      gRound = i;
      std::vector<size_t> picks(changes);
      for (size_t& p : picks) p = rng() % d.keys.size();
      const std::string name = "Changed " + std::to_string(i);
      r.engine.push_back(Measure([&] {
        tbxio_state* snap = Open(d, true);
        const unsigned char field[] = {4, 'N', 'a', 'm', 'e'};
        tstring value;
        value.append(name.data(), uint32_t(name.size()));
        for (size_t p : picks) {
          unsigned char key[64];
          PKey(d.keys[p], key);
          int32_t error = 0;
          Str255 text;
          if (tbxio_setfieldwithkey(nullptr, &error, text, &value, key, field, 0, nullptr, snap, Descriptor(), 0) != 0)
            std::abort();
        }
        Close(snap);
      }));
      r.peer.push_back(Measure([&] {
        sqlite3* h = OpenDb(db, SQLITE_OPEN_READWRITE);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(h, "UPDATE data SET name = ?1 WHERE key = ?2", -1, &s, nullptr);
        SQLiteStepEach(h, s, SQLITE_DONE, picks, [&](size_t p) {
          sqlite3_bind_text(s, 1, name.data(), int(name.size()), SQLITE_STATIC);
          sqlite3_bind_text(s, 2, d.keys[p].data(), int(d.keys[p].size()), SQLITE_STATIC);
        });
        sqlite3_finalize(s);
        sqlite3_close(h);
      }));
      r.copy.push_back(Measure([&] { Cp(d.path, d.path + ".copy"); }));
      std::remove((d.path + ".copy").c_str());
      io.engine.push_back(Measure([&] { BareWriteBack(ioIndex, ioText, changes, ioRng); }));
    }
    io.peer = r.peer;
    io.copy = r.copy;
    std::remove(ioIndex.c_str());
    std::remove(ioText.c_str());
    Print(r);
    Print(io);
  }
}

}  // namespace

int main() {
  bench::Scratch();
  std::vector<int> sizes = {10000, 100000};
  if (const char* s = std::getenv("BENCH_SIZES")) {
    sizes.clear();
    std::istringstream in(s);
    for (int n; in >> n;) sizes.push_back(n);
  }
  std::string load;
  std::getline(std::ifstream("/proc/loadavg"), load);
  std::printf("snapshot vs SQLite %s and cp: medians of %d paired rounds (%d past 10^5 records); load %s\n",
              sqlite3_libversion(), RoundsFor(1), RoundsFor(1000000), load.c_str());
  std::printf("%-10s %8s | %10s %10s %8s | %10s %10s %8s | %8s %8s | %6s\n", "work", "records", "wall ms", "cpu ms",
              "peak MB", "peer wall", "peer cpu", "peer MB", "cp wall", "cp cpu", "cpu x");
  for (int n : sizes) Run(n);
  std::string after;
  std::getline(std::ifstream("/proc/loadavg"), after);
  std::printf("load after: %s\n", after.c_str());
  return 0;
}
