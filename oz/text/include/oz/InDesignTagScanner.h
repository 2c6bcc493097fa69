// InDesignTagScanner: the reader of the host application's own tagged text. It turns tags
// into changes of the running attributes (paragraph and character styles, attribute
// overrides whose values the host attribute itself parses) and special characters, and
// delivers the text to an ITagScannerAgent (ITagScannerAgent.h).
//
// The format as read here:
//   <ASCII-MAC> <ASCII-WIN> <UNICODE-...>  only as the very first tag: the input's encoding
//   <ParaStyle:Group\:Name> <pstyle:...>   a paragraph style by path (":" separates groups,
//                                          "\\\:" is a colon inside a name); empty: none
//   <CharStyle:...> <cstyle:...>           the same for character styles
//   <attribute:value> <attribute:>         an attribute override, or back to the style's
//   <0xhhhh>                               a character by its code (1 to 8 hex digits)
//   \c                                     the character c itself (so \< is a "<")
//   <TableStart:R,C:H:F<tRowHeight:P>>     a table of R rows (H header and F footer rows
//                                          among them; ":H:F" may go) and C columns, its
//                                          rows P points high (20 without), where the tag
//                                          stands, then R times:
//   <RowStart:> ... <RowEnd:>              a row of C cells:
//   <CellStart:1,1<attr:value>...> ... <CellEnd:>
//                                          a cell (its row and column spans, one each: cells
//                                          are not merged) with its cell attributes, then
//                                          its text (one paragraph, tags as anywhere)
//   <TableEnd:>                            after the last row
// Line ends between a table's tags are skipped; other text there, a table tag out of its
// place, counts that do not match or a return inside a cell are error 1.
// Tags of the header (Version, FeatureSet, ColorTable, definitions) are skipped; a tag of
// an unknown name is kept as text and reported to the agent as warning 2 (inside a table
// tag it is dropped, with the same warning).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indesign/PMString.h"
#include "oz/CTaggedTextScanner.h"

class AttributeBossList;

// A table of names with a code each, newest entries first. Enter adds a name that is not
// there yet; Find only looks.
template <class C, class Code>
class OzSymbolTable {
 public:
  struct Entry {
    Entry* next;
    Code code;
    uint32_t length;
    std::vector<C> name;
  };
  OzSymbolTable() = default;
  OzSymbolTable(const OzSymbolTable&) = delete;
  OzSymbolTable& operator=(const OzSymbolTable&) = delete;
  ~OzSymbolTable() {
    while (mHead) {
      Entry* e = mHead;
      mHead = e->next;
      delete e;
    }
  }
  const Entry* Find(const C* name, uint32_t length) const {
    for (const Entry* e = mHead; e; e = e->next)
      if (e->length == length && std::equal(name, name + length, e->name.begin())) return e;
    return nullptr;
  }
  // An empty name is never entered.
  const Entry* Enter(const C* name, uint32_t length, Code code) {
    if (length == 0) return nullptr;
    if (const Entry* e = Find(name, length)) return e;
    mHead = new Entry{mHead, code, length, std::vector<C>(name, name + length)};
    return mHead;
  }
  bool IsEmpty() const { return mHead == nullptr; }

 private:
  Entry* mHead = nullptr;
};

class InDesignTagScanner : public CTaggedTextScanner {
 public:
  static constexpr int32_t kMaxTagName = 56;

  // Codes of the structural tags; codes above 16 are attribute classes.
  enum TagCode : uint32_t {
    kTagUnknown = 0,
    kTagASCII = 1,
    kTagANSI = 2,
    kTagUNICODE = 3,
    kTagBIG5 = 4,
    kTagSJIS = 5,
    kTagVersion = 6,
    kTagFeatureSet = 7,
    kTagColorTable = 8,
    kTagDefineParaStyle = 9,
    kTagDefineCharStyle = 10,
#if OZ_SIGILO_BUILD
    // The tagged-text plug-in's reader knows the stroke style table too (and ignores it).
    kTagStrokeStyleTable = 11,
    kTagBasedOn = 12,
    kTagNextStyle = 13,
    kTagParaStyle = 14,
    kTagCharStyle = 15,
    kTagSpecialChar = 16,
    kTagFirstAttribute = 17,
#else
    kTagBasedOn = 11,
    kTagNextStyle = 12,
    kTagParaStyle = 13,
    kTagCharStyle = 14,
    kTagSpecialChar = 15,  // a name closed directly by ">"
    kTagFirstAttribute = 16,
#endif
    // The table tags (no attribute class is this small); the tagged-text plug-in's reader
    // has none in its table, so they never reach its tag step.
    kTagTableStart = 17,
    kTagTableEnd = 18,
    kTagRowStart = 19,
    kTagRowEnd = 20,
    kTagCellStart = 21,
    kTagCellEnd = 22,
  };

  struct TagDescriptor {
    uint32_t code = 0;
    uint32_t length = 0;
    UniChar name[kMaxTagName];
  };

  explicit InDesignTagScanner(OzDocument* doc);
  ~InDesignTagScanner() override;

  // Reads the whole stream; the first non-zero agent result, else the reader error.
  int32_t Run(OzTextStream& stream, ITagScannerAgent* agent) override;
  int32_t Reset() override;

  // The process-wide table of tag names (structural tags, then every host text attribute
  // that can be read and written as tagged text); filled by the first reader.
  static const OzSymbolTable<UniChar, uint32_t>& TagNames();

  // Steps of Run, open to the readers' tests.
  static bool IsQuotePreOpeningChar(int32_t previous, int32_t quote);

  // Where the last run's reader error arose, for a message that names it: the tag being
  // read (its name, empty outside a tag, and the stream position of its "<", -1 for none),
  // the value read for an attribute tag, and the position where reading stopped (-1 when
  // the stream could not tell, at its end or after bad bytes).
  const std::u16string& GetErrorTagName() const { return mErrorTagName; }
  int32_t GetErrorTagStart() const { return mErrorTagStart; }
  const PMString& GetErrorValue() const { return mValue; }
  int32_t GetErrorPosition() const { return mErrorPosition; }

 protected:
  void putchar(int32_t c);
  // FlushOutputCache keeping the agent's first refusal (it ends the run).
  void Flush();
  bool ScanTagName(TagDescriptor& tag);
  bool DoTag(const TagDescriptor& tag);
  // Up to `stop` (not stored) into at most max units; a backslash takes the next character
  // literally. False at the end of the input (error 12) and when max units are reached.
  bool ScanTo(UniChar* units, int32_t* count, int32_t max, int32_t stop);
  bool ScanTo(PMString* value, int32_t stop);
  // The next character of such a value: kAtStop at `stop`, -1 (error 12) at the end.
  static constexpr int32_t kAtStop = -2;
  int32_t NextValueChar(int32_t stop);
  bool ScanStyleName(UniChar* units, int32_t size);
  bool ScanStringValue(unsigned char* pstring, int32_t size);
  bool SkipTagBody();
  void SkipLineEnd();
  bool ConvertSpecialCharacter(const TagDescriptor& tag);
  void CopyTagIntoText(const TagDescriptor& tag, bool closed);
  void DoStyleTag(bool paragraph, bool closed);
  void DoAttributeTag(ClassID cls, bool closed);
  void TakeAttributeError(uint32_t code);
  void DoTableTag(uint32_t code, bool closed);
  // The value of a table tag up to its ">": the text outside nested tags into text (at
  // most max units), each nested <name:value> handed to nested. False with the error set.
  template <class Nested>
  bool ScanTableValue(std::u16string* text, size_t max, Nested nested);
  bool TableError();
  bool CellAttribute(const std::u16string& name, const PMString& value, bool closed, AttributeBossList& list);
  bool TableAttribute(const std::u16string& name, const PMString& value, bool closed, OzTaggedTableInfo& table);

  PMString mValue;
  OzTextStream* mStream = nullptr;  // not owned; set for one run
  int32_t mWarning = 0;
  int32_t mHeaderState = 0;  // 0 nothing read, 1 after the encoding tag, 2 after anything else
  int32_t mAgentResult = 0;
  std::u16string mErrorTagName;
  int32_t mErrorTagStart = -1;
  int32_t mErrorPosition = -1;
  // Where the reader is in a table.
  enum TableState : int32_t { kNoTable = 0, kBetweenRows = 1, kBetweenCells = 2, kInCell = 3 };
  int32_t mTableState = kNoTable;
  int32_t mTableRows = 0, mTableColumns = 0, mRow = 0, mColumn = 0;
};
