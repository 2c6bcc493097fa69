// Data descriptors are text files a user writes: any bytes must give a tuple or a logged
// refusal, and a logged message never shows the ODBC password.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "FuzzScratch.h"
#include "FuzzMaxLen.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oz/OzFile.h"

namespace {

// Bytes a cell does not keep: the reader never sees them, not even after a backslash.
bool Dropped(char c) { return (uint8_t(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F; }

// The place of the password of option ! (inside a spec's brackets, "!" then a quoted
// value) as the descriptor reader finds it: its first byte and its length, or npos.
std::pair<size_t, size_t> PasswordAt(const std::string& in) {
  enum { kOutside, kList, kQuoted } state = kOutside;
  char pending = 0;
  size_t start = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (Dropped(c)) continue;
    if (c == '\t' || c == '\r' || c == '\n') {  // a spec ends with its cell
      state = kOutside;
      continue;
    }
    switch (state) {
      case kOutside:
        if (c == '[') state = kList, pending = 0;
        break;
      case kList:
        if (c == ']') state = kOutside;
        else if (c == '"') state = kQuoted, start = i + 1;
        else if (c != ' ') pending = c;
        break;
      case kQuoted:
        if (c == '\\') {
          // It escapes the next byte kept, but never the end of its cell.
          while (i + 1 < in.size() && Dropped(in[i + 1])) ++i;
          if (i + 1 < in.size() && in[i + 1] != '\t' && in[i + 1] != '\r' && in[i + 1] != '\n') ++i;
        } else if (c == '"') {
          if (pending == '!') return {start, i - start};
          state = kList;
          pending = 0;
        }
        break;
    }
  }
  return {std::string::npos, 0};
}

// A password no text of the log holds: found in the log, it can only have come from the
// descriptor.
const std::string kPassword = "Qz7pW9xK";

// The bytes of the session's log file (the only file of the scratch folder) so far.
std::string LogBytes(ozlog_state* log) {
  ozlog_fileflush(log);
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(fuzzscratch::Folder(), ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  return std::string();
}

}  // namespace

OZ_FUZZ_MAX_LEN(16384)  // past the 12 KB seeds: many rows, maps and long cells

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SInt16 texts = [] {
    const char* dir = std::getenv("OZ_RESOURCE_DIR");
    const std::string path = std::string(dir ? dir : OZ_RESOURCE_DIR) + "/engine.rsrc";
    SInt16 ref = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    // The session log keeps its file in the temporary folder: the harness's own, removed at exit.
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, fuzzscratch::Folder().c_str());
    ozlog_initialize(29600, 30250, 29590, 1);
    return ref;
  }();
  (void)texts;
  // The first password takes the marked one (when no other byte of the input spells it, control
  // characters left out: a cell does not keep them, so the log may show the text around them joined).
  std::string in(reinterpret_cast<const char*>(data), size);
  const auto [at, length] = PasswordAt(in);
  std::string joined(in);
  joined.erase(std::remove_if(joined.begin(), joined.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }),
               joined.end());
  bool check = at != std::string::npos && joined.find(kPassword) == std::string::npos;
  if (check) in.replace(at, length, kPassword);
  Handle h = NewHandle(Size(in.size()));
  if (!h) return 0;
  if (!in.empty()) std::memcpy(*h, in.data(), in.size());
  ozlog_state log{};
  ozlog_startsession(&log, 7, 0, kOzLogLevel0, OzFourCC("OZTQ"));
  static const UniChar kName[] = {'F', '.', 'd', 'd', 0};
  const unsigned char noMap[1] = {0};
  tbxdd_tuple* tuple = nullptr;
  if (tbxdd_createtuple(&tuple, OzFile(), kName, h, noMap, 0, &log)) {
    // A field is found by its own name (the first of that name): some of them, spread
    // over the tuple, since each look-up walks the fields.
    const SInt16 step = SInt16(tuple->fieldcount / 32 + 1);
    for (SInt16 k = 0; k < tuple->fieldcount; k = SInt16(k + step)) {
      SInt16 found = tbxdd_getfieldidxbyname(tuple, tbxdd_fieldat(tuple, k)->name);
      if (found < 0 || found > k) std::abort();
    }
    tbxdd_setmap(tuple, noMap);
    tbxdd_deletetuple(&tuple);
  }
  if (check && LogBytes(&log).find(kPassword) != std::string::npos) std::abort();
  Handle summary = nullptr;
  ozlog_endsession(&log, 1, &summary);
  if (summary && check && std::string(*summary, size_t(GetHandleSize(summary))).find(kPassword) != std::string::npos)
    std::abort();
  if (summary) DisposeHandle(summary);
  DisposeHandle(h);
  return 0;
}
