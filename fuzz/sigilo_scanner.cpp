// Tag text comes from files, strings and the clipboard: the reader must return on any bytes,
// deliver text in blocks of at most 1023 units that never end inside a pair of the input,
// and complete at most once, last. Byte 0 picks the option flags, the encoding and (bit 6)
// a real document for the names styles, colours and languages are looked up in, else none;
// table files are looked for only in an empty scratch folder. Inputs run to 20 KB under libFuzzer,
// past the 4096-character refills (8 KB of UTF-16) and the 1023-unit blocks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzMaxLen.h"
#include "indesign/FileUtils.h"
#include "mac/Folders.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloScanner.h"

namespace {

std::string gFolder;

void RemoveFolder() {
  std::error_code ec;
  if (!gFolder.empty()) std::filesystem::remove_all(gFolder, ec);
}

void PointFoldersAtScratch() {
  if (!gFolder.empty()) return;
  const char* tmp = std::getenv("TMPDIR");
  std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/sigilofuzzXXXXXX";
  if (!mkdtemp(t.data())) std::abort();
  gFolder = t;
  std::atexit(RemoveFolder);
  OzSetAppInstallationFolder(gFolder.c_str());
  OzSetFolderPath(kUserDomain, kPreferencesFolderType, gFolder.c_str());
  OzSetFolderPath(kLocalDomain, kPreferencesFolderType, gFolder.c_str());
  OzSetFolderPath(kNetworkDomain, kPreferencesFolderType, gFolder.c_str());
}

class CheckingAgent : public CTagScannerAgent {
 public:
  bool completed = false;
  int32_t OnInit(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnScannerError(int32_t, const unsigned char* token, int32_t) override {
    if (!token || token[0] > 15) std::abort();
    return Check();
  }
  void OnCompleted(OzTextAttributeMgr&) override {
    Check();
    completed = true;
  }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    if (count == 0 || count > 1023) std::abort();
    // A block that starts with the low half of a pair whose high half ended the block
    // before split the pair, unless markup between them could have made the two halves.
    if (pairsChecked && endedHigh && units[0] >= 0xDC00 && units[0] <= 0xDFFF) std::abort();
    endedHigh = units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF;
    for (uint32_t i = 0; i < count; ++i) sum += units[i];
    return Check();
  }
  bool pairsChecked = false;

 private:
  bool endedHigh = false;
  int32_t Check() const {
    if (completed) std::abort();  // nothing comes after OnCompleted
    return 0;
  }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  OzFuzzDefaultMaxLen(argc, argv, 20480);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PointFoldersAtScratch();
  static const OzTextEncoding kEncodings[] = {kOzTextEncodingMacRoman, kOzTextEncodingMacRoman,
                                              kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                                              kOzTextEncodingUTF16LE};
  uint8_t pick = data[0];
  uint32_t flags = pick & 0x7;
  OzTextEncoding encoding = kEncodings[((pick >> 3) & 0x7) % 5];
  OzMemoryStreamAgent agent(reinterpret_cast<const char*>(data + 1), int32_t(size - 1), 0, encoding);
  OzTextStream stream(&agent, encoding, (pick & 0x80) ? kOzStreamBinary : kOzStreamText);
  if (((pick >> 3) & 0x7) % 5 != 0) stream.SetEncoding(encoding, false);  // no detection
  static OzDocument* real = [] {
    static const double kMargins[4] = {36, 36, 36, 36};
    return OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "S"), 612, 792, kMargins, false,
                                    false, 1, 1, 0, false);
  }();
  OzDocument none(static_cast<IDataBase*>(nullptr));
  SigiloScanner scanner((pick & 0x40) && real ? real : &none);
  scanner.mFlags = flags;
  CheckingAgent client;
  // With markup off all input is text; with it on, only input without "<" and "@" bytes is.
  client.pairsChecked = !(flags & kOzScanTags) || (!std::memchr(data + 1, '<', size - 1) && !std::memchr(data + 1, '@', size - 1));
  int32_t result = scanner.Run(stream, &client);
  if (result == 0 && !client.completed) std::abort();
  if (result != 0 && client.completed) std::abort();
  return 0;
}
