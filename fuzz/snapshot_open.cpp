// A data snapshot is opened over whatever lies beside it. The first input byte chooses:
//   even: the rest is the snapshot text itself, opened from memory (a temporary index;
//         bit 5: opened writable; bit 6: its build holds 512 bytes of keys, so that a text
//         of more than a few records is sorted through runs in a scratch file);
//   odd:  the rest is the index file "<snapshot>.x" of a fixed snapshot of 50 records,
//         dated as that snapshot is, so that its reuse is tried (bit 1: opened writable);
//         with bit 2 it is the text map "<snapshot>.p" of a writable index instead.
// Bit 7, either way: the index's cache keeps nothing, so every page and record read is read
// from the file again and each write goes out at once (the eviction paths).
// Either way nothing may crash or hang, and over the fixed snapshot every key must answer
// its own record unless the full check of the index finds it damaged.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <unistd.h>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "engine/BTree.h"
#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/tstring.h"

namespace {

constexpr int kRecords = 50;
constexpr UInt32 kCreated = 3800000000u, kModified = 3800000100u;

std::string FixedText() {
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    char line[48];
    std::snprintf(line, sizeof line, "K%02d\tname %d\t%d\r", i, i, i * 7);
    text += line;
  }
  return text;
}

tbxdd_tuple* Descriptor() {
  static const char kText[] = "\t*Code\tName\tPrice\r";
  Handle h = NewHandle(Size(sizeof kText - 1));
  std::memcpy(*h, kText, sizeof kText - 1);
  static const UniChar kName[] = {'F', '.', 'd', 'd', 0};
  tbxdd_tuple* tuple = nullptr;
  const unsigned char noMap[1] = {0};
  tbxdd_createtuple(&tuple, OzFile(), kName, h, noMap, 0, nullptr);
  DisposeHandle(h);
  return tuple;
}

OzDataImportOptions Options(uint8_t bits) {
  OzDataImportOptions o;
  o.mFieldDelimiter = bits & 2 ? ',' : '\t';
  o.mRepeatSeparator = ';';
  o.mRecordDelimiter = '\r';
  o.mQuoteChar = bits & 4 ? '"' : -1;
  o.mQuoteDoublingOff = bits & 8 ? 1 : 0;
  o.mSkipFirstRecord = bits & 16 ? 1 : 0;
  return o;
}

std::string Get(tbxio_state* state, tbxdd_tuple* tuple, const char* key, const char* field) {
  tstring value;
  int32_t error = 0;
  Str255 text, k, f;
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  f[0] = UInt8(std::strlen(field));
  std::memcpy(f + 1, field, f[0]);
  if (tbxio_getfieldwithkey(&value, &error, text, k, f, -1, state, tuple) != 0) return "#";
  std::string out;
  for (UniChar u : value) out += char(u);
  return out;
}

SInt16 Set(tbxio_state* state, tbxdd_tuple* tuple, const char* key, const char* value, bool create) {
  tstring v;
  v.append(value, uint32_t(std::strlen(value)));
  int32_t error = 0;
  Str255 text, k;
  const unsigned char field[] = "\4Name";
  k[0] = UInt8(std::strlen(key));
  std::memcpy(k + 1, key, k[0]);
  return tbxio_setfieldwithkey(nullptr, &error, text, &v, k, field, 0, nullptr, state, tuple, create);
}

// The fixed snapshot, written and dated afresh (a write-back replaces it).
void WriteFixedSnapshot() {
  const std::string path = fuzzscratch::PathOf("data.tsv");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << FixedText();
  fuzzscratch::FileNamed("data.tsv").SetFileTimes(kCreated, kModified);
  timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  times[1].tv_sec = time_t(kModified) - 2082844800;  // 1904 to 1970
  times[1].tv_nsec = 500000000;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void OverFixedSnapshot(const uint8_t* data, size_t size, tbxdd_tuple* tuple, bool writable) {
  WriteFixedSnapshot();
  const std::string index = fuzzscratch::PathOf("data.tsv.x");
  std::ofstream(index, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    OzFile file = fuzzscratch::FileNamed("data.tsv.x");
    FSRef ref;
    FSCatalogInfo info{};
    if (file.MakeFSRef(&ref) == noErr &&
        FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) == noErr) {
      FileInfo finder;
      std::memcpy(&finder, info.finderInfo, sizeof finder);
      finder.fileType = kTbxioIdxType;
      finder.fileCreator = kTbxioIdxCreator;
      std::memcpy(info.finderInfo, &finder, sizeof finder);
      FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
    }
    file.SetFileTimes(kCreated, kModified);
  }
  // An opening trusts a header, maps and root that a clean close recorded without walking the
  // tree; damage below them may answer wrongly only where the full check finds it.
  BTreeCheckReport report;
  const bool sound = tbxio_checkindex(fuzzscratch::FileNamed("data.tsv"), tuple, &report) == noErr;
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, fuzzscratch::FileNamed("data.tsv"), nullptr, writable, writable,
                             Options(0), kTbxioMacRoman, tuple, nullptr))
    return;  // refusing is allowed; answering wrongly is not
  for (int i = 0; i < kRecords; ++i) {
    char key[8], name[16];
    std::snprintf(key, sizeof key, "K%02d", i);
    std::snprintf(name, sizeof name, "name %d", i);
    if (Get(state, tuple, key, "Name") != name && sound) std::abort();
  }
  if (Get(state, tuple, "Z9", "Name") != "#" && sound) std::abort();
  if (writable) {
    Set(state, tuple, "K07", "seven", false);
    Set(state, tuple, "N1", "new", true);
  }
  tbxio_deletestate(&state, tuple, nullptr);
  std::remove(fuzzscratch::PathOf("data.tsv.x.bak").c_str());
  // How the seed corpus gets its index of the fixed snapshot: OZ_FUZZ_SEED_OUT names a file
  // that receives the input byte and the index as this input left it.
  if (const char* out = std::getenv("OZ_FUZZ_SEED_OUT")) {
    std::ifstream in(index, std::ios::binary);
    std::ofstream seed(out, std::ios::binary | std::ios::trunc);
    seed << char(writable ? 3 : 1) << in.rdbuf();
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One writable session over the snapshot: the first changes a record and makes one, a second
// (`again`) changes another and the one made; the text it leaves ("" when the snapshot would
// not open).
std::string WriteBack(tbxdd_tuple* tuple, bool again = false) {
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, fuzzscratch::FileNamed("data.tsv"), nullptr, true, true, Options(0),
                             kTbxioMacRoman, tuple, nullptr))
    return "";
  Set(state, tuple, again ? "K03" : "K07", again ? "three" : "seven", false);
  Set(state, tuple, "N1", again ? "renamed" : "new", true);
  tbxio_deletestate(&state, tuple, nullptr);
  return ReadFile(fuzzscratch::PathOf("data.tsv"));
}

void RemoveIndexAndMap() {
  std::remove(fuzzscratch::PathOf("data.tsv.x").c_str());
  std::remove(fuzzscratch::PathOf("data.tsv.p").c_str());
}

// The text map beside a writable snapshot ("<snapshot>.p") is the engine's own cache, but a
// file all the same: whatever it holds, a write-back gives the text it gives without one,
// and so does the next, over the map the first wrote in its place.
// The input follows the sound map's identity (what a map must match to be read at all), or
// is the whole map under bit 3.
void OverTextMap(uint8_t bits, const uint8_t* data, size_t size, tbxdd_tuple* tuple) {
  const bool whole = bits & 8;
  constexpr size_t kIdentity = 44;  // marker, version, the text's identity, keys, their digest
  const std::string map = fuzzscratch::PathOf("data.tsv.p");
  // No index, no map: the texts record by record.
  static const std::string expected = [&] {
    WriteFixedSnapshot();
    RemoveIndexAndMap();
    return WriteBack(tuple);
  }();
  static const std::string expectedAgain = [&] {
    WriteFixedSnapshot();
    RemoveIndexAndMap();
    WriteBack(tuple);
    RemoveIndexAndMap();
    return WriteBack(tuple, true);
  }();
  WriteFixedSnapshot();
  RemoveIndexAndMap();
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, fuzzscratch::FileNamed("data.tsv"), nullptr, true, true, Options(0),
                             kTbxioMacRoman, tuple, nullptr))
    std::abort();
  tbxio_deletestate(&state, tuple, nullptr);  // a fresh writable index and its map
  std::string sound = ReadFile(map);
  if (sound.size() < kIdentity) return;  // no map kept: nothing to fuzz
  // How the seed corpus gets its sound maps: OZ_FUZZ_SEED_OUT names a file that receives the
  // input byte and the map as this build writes it, whole or past its identity.
  if (const char* out = std::getenv("OZ_FUZZ_SEED_OUT"))
    std::ofstream(out, std::ios::binary | std::ios::trunc) << char(bits) << (whole ? sound : sound.substr(kIdentity));
  std::string bytes = whole ? std::string() : sound.substr(0, kIdentity);
  bytes.append(reinterpret_cast<const char*>(data), size);
  std::ofstream(map, std::ios::binary | std::ios::trunc) << bytes;
  if (WriteBack(tuple) != expected) std::abort();
  if (WriteBack(tuple, true) != expectedAgain) std::abort();
  RemoveIndexAndMap();
  std::remove(fuzzscratch::PathOf("data.tsv.x.bak").c_str());
}

void FromMemory(const uint8_t* data, size_t size, tbxdd_tuple* tuple, uint8_t bits) {
  Handle h = NewHandle(Size(size));
  if (!h) return;
  if (size) std::memcpy(*h, data, size);
  tbxio_state* state = nullptr;
  const size_t memory = tbxio_snapbuildmemory;
  if (bits & 64) tbxio_snapbuildmemory = 512;
  const SInt16 opened =
      tbxio_createstatesnap(&state, OzFile(), h, bits & 32, 1, Options(bits), kTbxioMacRoman, tuple, nullptr);
  tbxio_snapbuildmemory = memory;
  if (opened) {
    Get(state, tuple, "A1", "Name");
    Get(state, tuple, "K01", "Price");
    Set(state, tuple, "A1", "x", true);
    Get(state, tuple, "A1", "Name");
    tbxio_deletestate(&state, tuple, nullptr);
  }
  DisposeHandle(h);
}

}  // namespace

// Under libFuzzer: inputs up to 128 KB, beyond the file agent's 32 KB read, many index
// blocks and the text map reader's run of 8,192 entries (96 KB) (unless -max_len is given),
// and the scratch files on a memory file system when there is one, since every opening and
// write-back flushes its volume.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!LLVMFuzzerMutate) return 0;
  OzFuzzDefaultMaxLen(argc, argv, 131072);
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
    ::setenv("TMPDIR", "/dev/shm", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static bool ready = [] {
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, fuzzscratch::Folder().c_str());
    return true;
  }();
  (void)ready;
  tbxdd_tuple* tuple = Descriptor();
  if (!tuple) return 0;
  const size_t cache = tbxio_snapcachememory;
  if (data[0] & 128) tbxio_snapcachememory = 0;
  if ((data[0] & 5) == 5)
    OverTextMap(data[0], data + 1, size - 1, tuple);
  else if (data[0] & 1)
    OverFixedSnapshot(data + 1, size - 1, tuple, data[0] & 2);
  else
    FromMemory(data + 1, size - 1, tuple, data[0]);
  tbxio_snapcachememory = cache;
  tbxdd_deletetuple(&tuple);
  return 0;
}
