// Tag text comes from files, strings and the clipboard: the reader must return on any bytes,
// deliver text in blocks of at most 1023 units that never end inside a pair of the input,
// and complete at most once, last. What it hands on for boxes, groups, links and masters
// stays in its ranges (finite lengths, references into the agent's ring of 100 items, a
// master the document has), and embedded host tagged text is read by the plug-in's host
// tagged-text reader, which must return and complete once. Byte 0 picks the option flags, the encoding and (bit 6)
// a real document for the names styles, colours and languages are looked up in, else none;
// table files are looked for in the scratch folder, which holds one only for an input that
// carries it: after byte 0, "XLT", a 2-byte little-endian length and that many bytes of a
// table file, written as Sigilo/fz (named by a tag <&tt"fz"> of the text that follows) and
// removed after the run. Inputs run to 20 KB under libFuzzer, past the 4096-character refills
// (8 KB of UTF-16) and the 1023-unit blocks.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "indesign/FileUtils.h"
#include "mac/Folders.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloScanner.h"

namespace {

void PointFoldersAtScratch() {
  static const bool pointed = [] {
    const std::string& folder = fuzzscratch::Folder();
    if (folder.empty()) std::abort();
    OzSetAppInstallationFolder(folder.c_str());
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, folder.c_str());
    OzSetFolderPath(kLocalDomain, kPreferencesFolderType, folder.c_str());
    OzSetFolderPath(kNetworkDomain, kPreferencesFolderType, folder.c_str());
    return true;
  }();
  (void)pointed;
}

// The client of the host tagged-text reader inside &it text.
class HostTextAgent : public CTagScannerAgent {
 public:
  int32_t completions = 0;
  int32_t PutText(unsigned short*, uint32_t count) override {
    if (count == 0 || count > 1023 || completions) std::abort();
    return 0;
  }
  void OnCompleted(OzTextAttributeMgr&) override { ++completions; }
};

bool Finite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

class CheckingAgent : public CTagScannerAgent {
 public:
  explicit CheckingAgent(OzDocument* doc) : mDoc(doc) {}
  bool completed = false;
  int32_t PutPageItem(const OzPageItemInfo& info, TSPageItemOptions& options) override {
    const sigilo_placesize& p = options.placement;
    if (info.mKind == OzPageItemInfo::kTextItem && !dynamic_cast<const OzTextItemInfo*>(&info)) std::abort();
    if (info.mKind == OzPageItemInfo::kImageItem && !dynamic_cast<const OzImageItemInfo*>(&info)) std::abort();
    if (info.mKind < 1 || info.mKind > 3 || p.reference < 0 || p.reference > 100 || p.corner < 0 || p.corner > 3 ||
        p.origin < 0 || p.origin > 3 || options.imagePosition < 1 || options.imagePosition > 5 ||
        options.pdfPage < 1 || options.pdfCrop < -1 || options.pdfCrop > 3)
      std::abort();
    const OzRect& b = info.mBounds;
    if (!Finite({b.left, b.top, b.right, b.bottom, info.mRotation, info.mSkew, info.mStrokeWeight, info.mCornerSize,
                 info.mStrokeTint, info.mFillTint, info.mGapTint, info.mAnchorOffset, p.widthMargin, p.heightMargin,
                 p.minWidth, p.minHeight, p.leadingExtra, p.spaceAfterExtra}))
      std::abort();
    if (b.right < b.left || b.bottom < b.top) std::abort();
    return Check();
  }
  int32_t ExitTextItem(TSPageItemOptions&) override { return Check(); }
  int32_t GroupItems(const int32_t* items, uint32_t count) override {
    if (count > 100) std::abort();
    for (uint32_t i = 0; i < count; ++i)
      if (items[i] < 0 || items[i] > 10000) std::abort();
    return Check();
  }
  int32_t ApplyTag(tbx_keyfield*, int32_t index) override {
    if (index < -1 || index > 100) std::abort();
    return Check();
  }
  int32_t ApplyMaster(int32_t master, bool, bool) override {
    if (master < 0 || master >= mDoc->GetMasterSpreadCount()) std::abort();
    return Check();
  }
  int32_t PutIDTaggedText(const unsigned short* units, uint32_t count) override {
    OzMemoryStreamAgent block(reinterpret_cast<const UniChar*>(units), int32_t(count));
    OzTextStream stream(&block, kOzStreamText);
    InDesignTagScanner reader(mDoc);
    HostTextAgent host;
    reader.Run(stream, &host);
    if (host.completions != 1) std::abort();
    return Check();
  }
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
  OzDocument* mDoc;
};

}  // namespace

OZ_FUZZ_MAX_LEN(20480)

// The table file an input carries, in the folder the reader looks in; it goes with the run.
class CarriedTable {
 public:
  CarriedTable(const uint8_t** text, size_t* size) {
    if (*size < 5 || std::memcmp(*text, "XLT", 3) != 0) return;
    const size_t length = std::min(size_t((*text)[3]) | size_t((*text)[4]) << 8, *size - 5);
    std::error_code ec;
    std::filesystem::create_directories(fuzzscratch::Folder() + "/Sigilo", ec);
    mPath = fuzzscratch::Folder() + "/Sigilo/fz";
    std::ofstream(mPath, std::ios::binary).write(reinterpret_cast<const char*>(*text + 5), std::streamsize(length));
    *text += 5 + length;
    *size -= 5 + length;
  }
  ~CarriedTable() {
    std::error_code ec;
    if (!mPath.empty()) std::filesystem::remove(mPath, ec);
  }

 private:
  std::string mPath;
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  PointFoldersAtScratch();
  const uint8_t* text = data + 1;
  size_t textSize = size - 1;
  CarriedTable table(&text, &textSize);
  static const OzTextEncoding kEncodings[] = {kOzTextEncodingMacRoman, kOzTextEncodingMacRoman,
                                              kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                                              kOzTextEncodingUTF16LE};
  uint8_t pick = data[0];
  uint32_t flags = pick & 0x7;
  OzTextEncoding encoding = kEncodings[((pick >> 3) & 0x7) % 5];
  OzMemoryStreamAgent agent(reinterpret_cast<const char*>(text), int32_t(textSize), 0, encoding);
  OzTextStream stream(&agent, encoding, (pick & 0x80) ? kOzStreamBinary : kOzStreamText);
  if (((pick >> 3) & 0x7) % 5 != 0) stream.SetEncoding(encoding, false);  // no detection
  static OzDocument* real = [] {
    static const double kMargins[4] = {36, 36, 36, 36};
    return OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "S"), 612, 792, kMargins, false,
                                    false, 1, 1, 0, false);
  }();
  OzDocument none(static_cast<IDataBase*>(nullptr));
  OzDocument* doc = (pick & 0x40) && real ? real : &none;
  SigiloScanner scanner(doc);
  scanner.mFlags = flags;
  CheckingAgent client(doc);
  // With markup off all input is text; with it on, only input without "<" and "@" bytes is.
  client.pairsChecked = !(flags & kOzScanTags) || (!std::memchr(text, '<', textSize) && !std::memchr(text, '@', textSize));
  int32_t result = scanner.Run(stream, &client);
  if (result == 0 && !client.completed) std::abort();
  if (result != 0 && client.completed) std::abort();
  return 0;
}
