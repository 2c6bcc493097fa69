// ITagScannerAgent: how every tag reader (CTaggedTextScanner) hands its results to a client.
//
// Order of calls in one run (Run(stream, agent)):
//   OnInit                         once, first, with the running attributes
//   then, as the input is read, any number of:
//     PutText                      a block of at most 1023 UTF-16 units (pairs are never split);
//                                  the running attributes hold the formatting of the block
//     OnNewParagraph               right after the PutText whose last character is CR (13)
//     OnPStyleApplied, OnCStyleApplied   after a style tag changed the running attributes
//     OnScannerError               a problem the reader reports and reads on after
//     PutIDTaggedText, PutHiddenText, PutPageItem, ExitTextItem, AddCStyle, AddPStyle,
//     ApplyMaster, ApplyTag, GroupItems   tag-language events (readers of other languages)
//     FindFile                     a file the text names must be found (0 found)
//     OnTableStart                 a table stands here in the text (the host tagged-text
//                                  reader); then row by row, cell by cell:
//       OnCellStart, PutText..., OnCellEnd   a cell with its overrides and its text
//     OnTableEnd                   after its last cell
//   OnCompleted                    once, last: the tag language's reader calls it only when
//                                  the whole input was read, the host tagged-text reader
//                                  after every run
// A non-zero result of any int callback ends the run at once and becomes Run's result.
#pragma once
#include <cstdint>

class OzTextAttributeMgr;
class OzPageItemInfo;
struct TSPageItemOptions;
class OzCharacterStyleInfo;
class OzParagraphStyleInfo;
struct tbx_keyfield;
class OzFile;
class tstring;
class AttributeBossList;

// The shape of a table in tagged text: all its rows (header and footer rows among them)
// and its columns.
struct OzTaggedTableInfo {
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t headerRows = 0;
  int32_t footerRows = 0;
  double rowHeight = 20;  // points
};

class ITagScannerAgent {
 public:
  virtual ~ITagScannerAgent() = default;
  virtual int32_t OnInit(OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnNewParagraph(OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnPStyleApplied(OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnCStyleApplied(OzTextAttributeMgr& attributes) = 0;
  // code: the reader's error; text: a length-prefixed token naming the tag; position: the
  // list element (from 1) in which the error arose, 0 outside lists.
  virtual int32_t OnScannerError(int32_t code, const unsigned char* text, int32_t position) = 0;
  virtual void OnCompleted(OzTextAttributeMgr& attributes) = 0;
  virtual int32_t PutText(unsigned short* units, uint32_t count) = 0;
  virtual int32_t PutIDTaggedText(const unsigned short* units, uint32_t count) = 0;
  virtual int32_t PutHiddenText(uint32_t kind, const unsigned short* units, uint32_t count) = 0;
  virtual int32_t PutPageItem(const OzPageItemInfo& info, TSPageItemOptions& options) = 0;
  virtual int32_t ExitTextItem(TSPageItemOptions& options) = 0;
  virtual int32_t AddCStyle(OzCharacterStyleInfo& style, bool applied) = 0;
  virtual int32_t AddPStyle(OzParagraphStyleInfo& style, bool applied) = 0;
  virtual int32_t ApplyMaster(int32_t master, bool pFlag, bool fFlag) = 0;
  virtual int32_t ApplyTag(tbx_keyfield* link, int32_t index) = 0;
  virtual int32_t GroupItems(const int32_t* items, uint32_t count) = 0;
  virtual int32_t FindFile(OzFile* file, const tstring& name) = 0;
  // Cells are numbered from 0; overrides holds the cell's attributes its start tag gave.
  virtual int32_t OnTableStart(const OzTaggedTableInfo& table, OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnCellStart(int32_t row, int32_t column, const AttributeBossList& overrides,
                              OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnCellEnd(OzTextAttributeMgr& attributes) = 0;
  virtual int32_t OnTableEnd(OzTextAttributeMgr& attributes) = 0;
};

// Does nothing and answers 0; FindFile answers -43 (not found), and OnTableStart 28 (no
// table made): an agent that cannot place a table ends the run rather than run its cells'
// texts together.
class CTagScannerAgent : public ITagScannerAgent {
 public:
  int32_t OnInit(OzTextAttributeMgr&) override { return 0; }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override { return 0; }
  int32_t OnPStyleApplied(OzTextAttributeMgr&) override { return 0; }
  int32_t OnCStyleApplied(OzTextAttributeMgr&) override { return 0; }
  int32_t OnScannerError(int32_t, const unsigned char*, int32_t) override { return 0; }
  void OnCompleted(OzTextAttributeMgr&) override {}
  int32_t PutText(unsigned short*, uint32_t) override { return 0; }
  int32_t PutIDTaggedText(const unsigned short*, uint32_t) override { return 0; }
  int32_t PutHiddenText(uint32_t, const unsigned short*, uint32_t) override { return 0; }
  int32_t PutPageItem(const OzPageItemInfo&, TSPageItemOptions&) override { return 0; }
  int32_t ExitTextItem(TSPageItemOptions&) override { return 0; }
  int32_t AddCStyle(OzCharacterStyleInfo&, bool) override { return 0; }
  int32_t AddPStyle(OzParagraphStyleInfo&, bool) override { return 0; }
  int32_t ApplyMaster(int32_t, bool, bool) override { return 0; }
  int32_t ApplyTag(tbx_keyfield*, int32_t) override { return 0; }
  int32_t GroupItems(const int32_t*, uint32_t) override { return 0; }
  int32_t FindFile(OzFile*, const tstring&) override { return -43; }
  int32_t OnTableStart(const OzTaggedTableInfo&, OzTextAttributeMgr&) override { return 28; }
  int32_t OnCellStart(int32_t, int32_t, const AttributeBossList&, OzTextAttributeMgr&) override { return 0; }
  int32_t OnCellEnd(OzTextAttributeMgr&) override { return 0; }
  int32_t OnTableEnd(OzTextAttributeMgr&) override { return 0; }
};

#if OZ_SIGILO_BUILD
// Looks at host tagged text up to its first text: whether a paragraph style comes first
// (the text then brings its paragraph's attributes itself). The scan ends at the first text.
class IDTagScannerAgent : public CTagScannerAgent {
 public:
  int32_t OnPStyleApplied(OzTextAttributeMgr&) override {
    if (!mTextSeen) mParagraphStyleSeen = true;  // one after the text comes too late
    return 0;
  }
  int32_t PutText(unsigned short*, uint32_t) override {
    mTextSeen = true;
    return 12;
  }
  bool ParagraphStyleSeen() const { return mParagraphStyleSeen; }
  bool TextSeen() const { return mTextSeen; }

 private:
  bool mParagraphStyleSeen = false;
  bool mTextSeen = false;
};
#endif
