// Host tagged text comes from field values, files and strings: the maker's reader must
// return on any input, deliver text in blocks its cache holds and complete once, last; the
// host's import filter must make a whole story or none; read into a streaming story, as a
// host import does, whatever the reader delivers must go in or be refused cleanly; a table
// arrives whole and in order (each cell once, row by row, no return inside a cell, nothing
// after its end but more text), and a streaming story's agent makes it. Byte 0
// picks the reader's flags (bits 0-2), the input's encoding (bits 3-4), a streaming story
// as the reader's client (bit 6) and the import filter instead (bit 7).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "oz/InDesignTagScanner.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStoryTSAgent.h"
#include "oz/OzStream.h"
#include "oz/OzStreamingStory.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextStream.h"

namespace {

class CheckingAgent : public CTagScannerAgent {
 public:
  bool completed = false;
  int32_t OnInit(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnPStyleApplied(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnCStyleApplied(OzTextAttributeMgr&) override { return Check(); }
  int32_t OnScannerError(int32_t, const unsigned char*, int32_t) override { return Check(); }
  void OnCompleted(OzTextAttributeMgr&) override {
    Check();
    completed = true;
  }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    if (count == 0 || count > 1023) std::abort();
    if (table.rows && !inCell) std::abort();  // no text between a table's cells
    for (uint32_t i = 0; i < count; ++i) {
      if (inCell && units[i] == 13) std::abort();
      sum += units[i];
    }
    return Check();
  }
  int32_t OnTableStart(const OzTaggedTableInfo& t, OzTextAttributeMgr&) override {
    if (table.rows || t.rows < 1 || t.columns < 1 || t.headerRows < 0 || t.footerRows < 0 ||
        t.headerRows + t.footerRows > t.rows || int64_t(t.rows) * t.columns > 65536)
      std::abort();
    table = t;
    next = 0;
    return Check();
  }
  int32_t OnCellStart(int32_t row, int32_t column, const AttributeBossList&, OzTextAttributeMgr&) override {
    if (!table.rows || inCell || column < 0 || column >= table.columns || int64_t(row) * table.columns + column != next)
      std::abort();
    inCell = true;
    return Check();
  }
  int32_t OnCellEnd(OzTextAttributeMgr&) override {
    if (!inCell) std::abort();
    inCell = false;
    next++;
    return Check();
  }
  int32_t OnTableEnd(OzTextAttributeMgr&) override {
    if (!table.rows || inCell || next != int64_t(table.rows) * table.columns) std::abort();
    table = OzTaggedTableInfo();
    return Check();
  }

 private:
  int32_t Check() const {
    if (completed) std::abort();  // nothing comes after OnCompleted
    return 0;
  }
  uint32_t sum = 0;
  OzTaggedTableInfo table;
  bool inCell = false;
  int64_t next = 0;  // the cell that comes next, in row order
};

// One document with a few styles, kept for the whole run.
OzDocument* Document() {
  static OzDocument* doc = [] {
    static const double kMargins[4] = {36, 36, 36, 36};
    OzDocument* d = OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "F"), 612, 792, kMargins,
                                             false, false, 1, 1, 0, true);
    if (!d) std::abort();
    const UniChar body[] = {'B', 'o', 'd', 'y', 0};
    const UniChar grouped[] = {'G', 0xE00B, 'H', 0};
    OzParagraphStyleInfo p(d);
    p.SetName(body);
    OzAddParagraphStyle(d, p);
    OzParagraphStyleInfo g(d);
    g.SetName(grouped);
    OzAddParagraphStyle(d, g);
    OzCharacterStyleInfo c(d);
    c.SetName(body);
    OzAddCharacterStyle(d, c);
    return d;
  }();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  OzDocument* doc = Document();
  uint8_t pick = data[0];
  if (pick & 0x80) {
    // The import filter over UTF-16 units (pairs of bytes, big-endian).
    std::vector<UniChar> units;
    for (size_t i = 1; i + 1 < size; i += 2) units.push_back(UniChar(data[i] << 8 | data[i + 1]));
    int32_t error = 0;
    UID story = doc->CreateStoryUIDFromIDTaggedText(units.data(), int32_t(units.size()), error);
    if (story.IsValid()) {
      if (error != 0) std::abort();
      InterfacePtr<ITextModel> model(doc->GetDataBase(), story, ITextModel::kDefaultIID);
      if (!model || model->TotalLength() < 1) std::abort();
      doc->GetDataBase()->DeleteUID(story);
    } else if (error == 0 && !units.empty()) {
      std::abort();  // no story must say why
    }
    ErrorUtils::PMClearGlobalErrorCode();
    return 0;
  }
  static const OzTextEncoding kEncodings[] = {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                                              kOzTextEncodingUTF16LE};
  OzTextEncoding encoding = kEncodings[(pick >> 3) & 0x3];
  OzMemoryStreamAgent agent(reinterpret_cast<const char*>(data + 1), int32_t(size - 1), 0, encoding);
  OzTextStream stream(&agent, encoding, kOzStreamText);
  InDesignTagScanner scanner(doc);
  scanner.mFlags = pick & 0x7;
  if (pick & 0x40) {
    int32_t error = 0;
    OzRef<OzStory> made(OzStory::CreateFromIDTaggedText(doc, nullptr, 0, error));
    if (!made) std::abort();
    UID uid = ::GetUID(made->GetTextModel());
    OzRef<OzStreamingStory> story(new OzStreamingStory(doc, made->GetTextModel(), nullptr));
    made.reset();
    {
      OzStoryTSAgent client(story.get());
      scanner.Run(stream, &client);
    }
    story.reset();  // writes what it still holds
    doc->GetDataBase()->DeleteUID(uid);
    ErrorUtils::PMClearGlobalErrorCode();
    return 0;
  }
  CheckingAgent client;
  scanner.Run(stream, &client);
  if (!client.completed) std::abort();
  return 0;
}
