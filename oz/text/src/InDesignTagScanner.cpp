/*
 * Reads tagged text from a stream, turning plain characters into cached output text and tags into
 * style, attribute and table changes reported to an agent. Run takes one character at a time: "<"
 * leads through ScanTagName and then DoTag, while other characters go through putchar into the
 * output cache. DoTag picks a handler by the code that the shared name table gives for the tag's
 * name, and OZ_SIGILO_BUILD selects between two versions of it. Scan errors collect in mError and
 * agent refusals in mAgentResult, and either one ends the loop. mHeaderState tracks how far past
 * the header the input is, and mTableState which table tag may come next.
 */
#include "oz/InDesignTagScanner.h"

#include <cstring>

#include "indesign/IAttrImportExport.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzDocument.h"
#include "oz/OzTextStream.h"
#include "oz/OzUnicodeUtils.h"

namespace {

constexpr int32_t kCR = 13;
constexpr int32_t kLF = 10;
// Stands in a style name where the file had an unescaped ":" between group and name. Being a
// private-use code, it stays distinct from a colon that belongs to the name itself.
constexpr UniChar kGroupSeparator = 0xE00B;
constexpr int32_t kMaxAttributeName = 64;
// A character the input could not be decoded into, or the end: the reader's -1.
constexpr int32_t kNoChar = -1;

// A tag known without any attribute plug-in. A null abbr means the tag has no short form, and
// FillTable then enters just the long one.
struct BuiltInTag {
  uint32_t code;
  const char* name;
  const char* abbr;
};
const BuiltInTag kBuiltInTags[] = {
    {InDesignTagScanner::kTagASCII, "ASCII", nullptr},
    {InDesignTagScanner::kTagANSI, "ANSI", nullptr},
    {InDesignTagScanner::kTagUNICODE, "UNICODE", nullptr},
    {InDesignTagScanner::kTagBIG5, "BIG5", nullptr},
    {InDesignTagScanner::kTagSJIS, "SJIS", nullptr},
    {InDesignTagScanner::kTagVersion, "Version", "vsn"},
    {InDesignTagScanner::kTagFeatureSet, "FeatureSet", "fset"},
    {InDesignTagScanner::kTagColorTable, "ColorTable", "ctable"},
    {InDesignTagScanner::kTagDefineParaStyle, "DefineParaStyle", "dps"},
    {InDesignTagScanner::kTagDefineCharStyle, "DefineCharStyle", "dcs"},
#if OZ_SIGILO_BUILD
    {InDesignTagScanner::kTagStrokeStyleTable, "StrokeStyleTable", nullptr},
#endif
    {InDesignTagScanner::kTagBasedOn, "BasedOn", nullptr},
    {InDesignTagScanner::kTagNextStyle, "Nextstyle", nullptr},
    {InDesignTagScanner::kTagParaStyle, "ParaStyle", "pstyle"},
    {InDesignTagScanner::kTagCharStyle, "CharStyle", "cstyle"},
#if !OZ_SIGILO_BUILD
    {InDesignTagScanner::kTagTableStart, "TableStart", nullptr},
    {InDesignTagScanner::kTagTableEnd, "TableEnd", nullptr},
    {InDesignTagScanner::kTagRowStart, "RowStart", nullptr},
    {InDesignTagScanner::kTagRowEnd, "RowEnd", nullptr},
    {InDesignTagScanner::kTagCellStart, "CellStart", nullptr},
    {InDesignTagScanner::kTagCellEnd, "CellEnd", nullptr},
#endif
};

// One table shared by all scanners, built on first use.
OzSymbolTable<UniChar, uint32_t>& Table() {
  static OzSymbolTable<UniChar, uint32_t> table;
  return table;
}

void EnterASCII(const char* name, uint32_t code) {
  UniChar units[kMaxAttributeName];
  uint32_t n = 0;
  // The step through uint8_t keeps a char above 127 from being sign-extended into a wrong UTF-16
  // unit. The loop stops at 64 units, the size of the buffer.
  for (; name[n] && n < uint32_t(kMaxAttributeName); n++) units[n] = UniChar(uint8_t(name[n]));
  Table().Enter(units, n, code);
}

void EnterName(const PMString& name, uint32_t code) {
  int32_t n = name.NumUTF16TextChars();
  if (n > kMaxAttributeName) n = kMaxAttributeName;
  Table().Enter(name.GetUTF16Buffer(), uint32_t(n), code);
}

// Built-in tags first (they win over attribute names), then the attributes from the last
// registered to the first, so of two with one name the later one wins.
void FillTable() {
  // The table is filled once; later calls return here, so every scanner constructor can call this
  // cheaply.
  if (!Table().IsEmpty()) return;
  for (const auto& t : kBuiltInTags) {
    EnterASCII(t.name, t.code);
    if (t.abbr) EnterASCII(t.abbr, t.code);
  }
  const std::vector<ClassID>& classes = GetTextAttributeList();
  // The index is tested before it is decremented, so the unsigned counter ends at 0 without
  // wrapping and an empty list is passed over.
  for (size_t i = classes.size(); i-- > 0;) {
    InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(classes[i], IAttrImportExport::kDefaultIID)));
    if (!io) continue;
    PMString name, abbr;
    io->GetTagName(&name);
    io->GetTagAbbr(&abbr);
    EnterName(name, classes[i].Get());
    EnterName(abbr, classes[i].Get());
  }
}

// Why the stream gave no character: bytes that are no characters of its encoding (-36),
// or the end of the input (12).
int32_t NoCharError(const OzTextStream& s) { return (!s.eof() && s.fail()) || s.CutShort() ? -36 : 12; }

// Takes the reader's int32_t, so kNoChar and characters beyond ASCII simply answer false. This is
// the test that ends a tag name in ScanTagName and ScanTableValue.
bool IsASCIIAlnum(int32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Returns -1 for anything that is no hex digit, so callers must test the sign before shifting the
// result in.
int32_t HexDigit(UniChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lengths are compared first, so units needs no terminating zero. The comparison is exact:
// "mac" does not match "MAC".
bool SameASCII(const UniChar* units, int32_t n, const char* s) {
  int32_t len = int32_t(std::strlen(s));
  if (n != len) return false;
  for (int32_t i = 0; i < n; i++)
    if (units[i] != UniChar(uint8_t(s[i]))) return false;
  return true;
}

}  // namespace

// Fills the table itself, so the names can be had before any scanner exists.
const OzSymbolTable<UniChar, uint32_t>& InDesignTagScanner::TagNames() {
  FillTable();
  return Table();
}

InDesignTagScanner::InDesignTagScanner(OzDocument* doc) : CTaggedTextScanner(doc) {
  // mValue holds raw text from tags, which must not be looked up as a key for translated interface
  // strings.
  mValue.SetTranslatable(false);
  FillTable();
}

InDesignTagScanner::~InDesignTagScanner() = default;

// The header state is cleared here and not in Run, so an encoding tag is accepted again only after
// a Reset.
int32_t InDesignTagScanner::Reset() {
  mHeaderState = 0;
  return CTaggedTextScanner::Reset();
}

// Tells whether a straight quote after the given character opens a quotation. Run passes
// mLastChar, the character put out last, so the answer rests on converted text and not on the raw
// input.
bool InDesignTagScanner::IsQuotePreOpeningChar(int32_t previous, int32_t quote) {
  // Nothing before (the start of the text) opens as white space does.
  if (previous < 0) return true;
  if (OzUnicodeUtils::IsWhiteSpace(UTF32Char(previous))) return true;
  switch (previous) {
    case 0x201C:
    case '(':
    case '{':
    case '[': return true;
    // A double quote may open right inside a single one, but a single quote right after U+2018
    // closes it. After U+201C both kinds open, so "' at the start of a text becomes U+201C U+2018.
    case 0x2018: return quote != '\'';
    default: return false;
  }
}

// Keeps the first nonzero agent result; a later flush does not replace the one that stopped the
// scan.
void InDesignTagScanner::Flush() {
  int32_t r = FlushOutputCache();
  if (r && !mAgentResult) mAgentResult = r;
}

// All text passes through here, including characters from hex tags and unknown tags copied as
// text, so the table rules below hold for those too.
void InDesignTagScanner::putchar(int32_t c) {
  if (mTableState == kBetweenRows || mTableState == kBetweenCells) {
    // Line ends between a table's tags lay the file out; other text has no place there.
    if (c != kCR && c != kLF) TableError();
    return;
  }
  // A cell's text is one paragraph.
  if (mTableState == kInCell && c == kCR) {
    TableError();
    return;
  }
  PutChar(c);
  // A paragraph end is flushed at once, and a full cache is emptied now so that the next character
  // finds room.
  if (c == kCR || OutputCacheIsFull()) Flush();
}

// Scans the stream to its end or to the first error. mError is not cleared here: one left from
// before skips OnInit and the loop and is returned. A nonzero agent result takes precedence over
// mError in the return value.
int32_t InDesignTagScanner::Run(OzTextStream& stream, ITagScannerAgent* agent) {
  mAgent = agent;
  mStream = &stream;
  mAgentResult = 0;
  mWarning = 0;
  mErrorTagName.clear();
  mErrorTagStart = mErrorPosition = -1;
  mValue.Clear();
  mTableState = kNoTable;
  mTableRows = mTableColumns = mRow = mColumn = 0;
  if (!mCache) mError = 50;
  if (!mError) mAgentResult = NotifyAgent(&ITagScannerAgent::OnInit);
  bool ended = false;
  while (!mError && !mAgentResult) {
    int32_t c = stream.get();
    // kNoChar has two meanings. At a true end, "ended" becomes true and the closing steps after
    // the loop run; after undecodable bytes it stays false, so the last flush is skipped and -36
    // is returned.
    if (c == kNoChar) {
      // Bad bytes are no end: the rest would be lost without a word.
      if (NoCharError(stream) == -36) {
        mError = -36;
        // Where the bad bytes ended; the stream keeps its state.
        const uint16_t state = stream.rdstate();
        stream.clear();
        mErrorPosition = stream.tellg();
        stream.clear(state);
      }
      ended = !mError;
      break;
    }
    // Warnings last for one turn of the loop, so each is reported to the agent at most once, at
    // the bottom.
    mWarning = 0;
    if (c == '<' && (mFlags & kOzScanTags)) {
      TagDescriptor tag;
      const int32_t start = stream.tellg();
      // The order matters: ScanTagName fills the tag that DoTag reads, and each step runs only if
      // the one before succeeded. The name read so far is kept for the error report.
      if (!MarkTagBegin(start) || !ScanTagName(tag) || !DoTag(tag)) {
        mErrorTagName.assign(reinterpret_cast<const char16_t*>(tag.name), tag.length);
        const OzTextEncoding e = stream.GetEncoding();  // "<" took one unit of it
        const int32_t unit = e == kOzTextEncodingUTF16LE || e == kOzTextEncodingUTF16BE   ? 2
                             : e == kOzTextEncodingUTF32LE || e == kOzTextEncodingUTF32BE ? 4
                                                                                           : 1;
        // tellg was asked after "<" had been read, so one code unit is taken off to point at the
        // "<" itself. In UTF-16 a start of 10 gives 8. A negative start means the position is
        // unknown and stays -1.
        mErrorTagStart = start < 0 ? -1 : start - unit;
        mErrorPosition = stream.tellg();
        break;
      }
      // Reached only after a tag that succeeded, so a failed tag leaves its value in mValue when
      // Run returns.
      mValue.Clear();
      c = '<';
    } else if (c > 0x1F) {
      // Any text ends the header; from here on an encoding tag is an error.
      mHeaderState = 2;
      // The character after a backslash goes out as it is. "\<" gives a literal "<", and an
      // escaped quote or hyphen skips the typographic conversion below. A backslash as the last
      // character of the input is dropped.
      if (c == '\\') {
        c = stream.get();
        if (c == kNoChar) {
          if (NoCharError(stream) == -36) mError = -36;
          ended = !mError;
          break;
        }
      } else if (mFlags & kOzScanTypographic) {
        if (c == '-') {
          // Two hyphens become one em dash, which needs a look at the next character. Anything
          // else is pushed back for the next turn; at the end of the input there is nothing to
          // push back, and the next read meets the end again.
          int32_t next = stream.get();
          if (next == '-')
            c = 0x2014;
          else if (next != kNoChar)
            stream.unget();
        } else if (c == '\'') {
          c = IsQuotePreOpeningChar(mLastChar, c) ? 0x2018 : 0x2019;
        } else if (c == '"') {
          c = IsQuotePreOpeningChar(mLastChar, c) ? 0x201C : 0x201D;
        }
      }
      putchar(c);
    } else {
      mHeaderState = 2;
      // Control characters are mapped to their internal codes unless the caller asked for them
      // raw. An escaped control character has gone the other way and is never mapped.
      if (!(mFlags & kOzScanRawControls)) c = MapExternalToInternalChar(c);
      putchar(c);
    }
    if (mAgentResult) break;
    if (mLastChar == kCR) {
      // The paragraph's text must reach the agent before it is told that a new paragraph begins.
      Flush();
      if (!mAgentResult) mAgentResult = NotifyAgent(&ITagScannerAgent::OnNewParagraph);
      if (mAgentResult) break;
    }
    if (mWarning && mAgent) {
      // A warning does not stop the scan by itself; the agent stops it by returning a nonzero
      // value.
      if (int32_t r = mAgent->OnScannerError(mWarning, nullptr, 0)) mAgentResult = r;
    }
  }
  // A table the input leaves open is cut short.
  if (ended && !mError && !mAgentResult && mTableState != kNoTable) {
    mError = 12;
    mErrorPosition = stream.tellg();
  }
  // The rest of the cache is delivered after a clean end only. An error or an agent refusal leaves
  // it undelivered.
  if (ended && !mError && !mAgentResult) Flush();
  // Sent after failures too, and its result is not looked at. The agent and stream pointers are
  // dropped next, since they are borrowed for this run alone.
  NotifyAgent(&ITagScannerAgent::OnCompleted);
  mAgent = nullptr;
  mStream = nullptr;
  return mAgentResult ? mAgentResult : mError;
}

// Collects ASCII letters and digits up to the first other character. That character is consumed
// and the name looked up: "<pstyle:Body>" leaves the stream at "B". A name that runs straight into
// ">" is not looked up but classed as kTagSpecialChar, as in "<0x2014>", and the ">" goes back for
// DoTag to read. An unknown name leaves the code at 0.
bool InDesignTagScanner::ScanTagName(TagDescriptor& tag) {
  tag.code = 0;
  tag.length = 0;
  for (;;) {
    int32_t c = mStream->get();
    if (c == kNoChar) return mError = NoCharError(*mStream), false;
    if (c == '>') {
      mStream->unget();
      tag.code = kTagSpecialChar;
      return true;
    }
    if (IsASCIIAlnum(c)) {
      // Checked before storing, so a long run of letters cannot write past tag.name; error 2
      // reports it.
      if (tag.length >= uint32_t(kMaxTagName)) return mError = 2, false;
      tag.name[tag.length++] = UniChar(c);
      continue;
    }
    if (c > 0xFFFF) return mError = 46, false;
    // Unknown names are looked up, never entered: the table does not grow from input.
    if (const auto* e = Table().Find(tag.name, tag.length)) tag.code = e->code;
    return true;
  }
}

#if !OZ_SIGILO_BUILD
// Reads one character ahead to learn whether the tag is empty, as "<pstyle:>" is, and pushes back
// anything but ">". The range tests below depend on the numeric order of the tag codes, and
// whatever code matches none of them is taken as the ClassID of a text attribute.
bool InDesignTagScanner::DoTag(const TagDescriptor& tag) {
  int32_t c = mStream->get();
  bool closed = c == '>';
  if (!closed && c != kNoChar) mStream->unget();
  uint32_t code = tag.code;
  if (code >= kTagASCII && code <= kTagSJIS) {
    // An encoding tag must come before all text and content tags, and before any other encoding
    // tag. It also needs a value.
    if (mHeaderState != 0 || closed) return mError = 1, false;
    UniChar value[16];
    int32_t n = 0;
    if (!ScanTo(value, &n, 16, '>')) {
      // ScanTo fails without setting an error when the value is longer than 16 units, so one is
      // supplied here.
      if (!mError) mError = 1;
      return false;
    }
    mHeaderState = 1;
    OzTextEncoding encoding = mStream->GetEncoding();
    if (SameASCII(value, n, "MAC"))
      encoding = kOzTextEncodingMacRoman;
    else if (SameASCII(value, n, "WIN"))
      encoding = kOzTextEncodingWinLatin1;
    // The tag names the 8-bit encoding of byte text. Text whose encoding its byte-order
    // mark (or zero-byte pattern) gave, or that is read in units, keeps it: switching it
    // would read each unit as bytes.
    const OzTextEncoding now = mStream->GetEncoding();
    const bool units = now >= kOzTextEncodingUTF16LE && now <= kOzTextEncodingUTF32BE;
    if (mStream->WasDetected() || units) encoding = now;
    mStream->SetEncoding(encoding, false);
    // The line break after a header tag belongs to the file's layout. Left in the stream, it would
    // be read by Run as text, giving a paragraph end and closing the header.
    SkipLineEnd();
  } else if (code >= kTagVersion && code <= kTagDefineCharStyle) {
    if (!closed && !SkipTagBody()) return false;
    // Once text has begun, a line break after such a tag is part of the text and must stay.
    if (mHeaderState <= 1) SkipLineEnd();
  } else if (code == kTagBasedOn || code == kTagNextStyle || code == kTagFirstAttribute) {
    // These tags carry no change to the running text, so their bodies are read past.
    if (!closed && !SkipTagBody()) return false;
    mHeaderState = 2;
  } else if (code == kTagParaStyle || code == kTagCharStyle) {
    mHeaderState = 2;
    DoStyleTag(code == kTagParaStyle, closed);
  } else if (code >= kTagTableStart && code <= kTagCellEnd) {
    mHeaderState = 2;
    DoTableTag(code, closed);
  } else if (code == kTagSpecialChar) {
    mHeaderState = 2;
    ConvertSpecialCharacter(tag);
  } else if (code == kTagUnknown) {
    mHeaderState = 2;
    CopyTagIntoText(tag, closed);
  } else {
    mHeaderState = 2;
    DoAttributeTag(ClassID(code), closed);
  }
  // The handlers report through mError, and ConvertSpecialCharacter's own return value is ignored,
  // so this test covers them all.
  return mError == 0;
}
#endif

// Keeps an error already recorded, so the first cause is the one reported.
void InDesignTagScanner::TakeAttributeError(uint32_t code) {
  if (code && !mError) mError = MapAttributeError(int32_t(code));
}

// An empty tag selects the none style; otherwise the name is read and looked up. The agent hears
// of a style only if it was applied, and the manager's error code is collected either way.
void InDesignTagScanner::DoStyleTag(bool paragraph, bool closed) {
  K2AttributeSetMgr& mgr = paragraph ? static_cast<K2AttributeSetMgr&>(PMgr()) : CMgr();
  bool applied;
  if (closed) {
    applied = paragraph ? PMgr().SetNoneStyle() : CMgr().SetNoneStyle();
  } else {
    // Room for 255 units and the terminating zero that ScanStyleName adds.
    UniChar name[256];
    // A name too long is not applied; the rest of it is read on as text.
    if (!ScanStyleName(name, 256)) return;
    applied = paragraph ? PMgr().SetStyle(name) : CMgr().SetStyle(name);
  }
  if (applied) {
    if (paragraph) {
      // A paragraph style starts its text afresh: no overrides of either kind, and the
      // paragraph style's character style (none without one).
      mAttributes.ResetAttributes();
      if (!CMgr().IsValidStyle()) CMgr().SetNoneStyle();
    } else {
      mgr.ResetAttributes();
    }
    int32_t r = NotifyAgent(paragraph ? &ITagScannerAgent::OnPStyleApplied : &ITagScannerAgent::OnCStyleApplied);
    if (r && !mAgentResult) mAgentResult = r;
  }
  TakeAttributeError(mgr.GetErrorCode());
}

// An empty tag clears the attribute. Otherwise the class's import interface parses the value, and
// the resulting attribute object is applied to the current attributes.
void InDesignTagScanner::DoAttributeTag(ClassID cls, bool closed) {
  if (closed) {
    mAttributes.Clear(cls);
  } else {
    // ScanTo appends to the string, so it must start empty.
    mValue.Clear();
    if (!ScanTo(&mValue, '>')) return;
    InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
    if (!io) {
      mError = 28;
      return;
    }
    int32_t r = io->SetTagValue(mValue, mDocument ? mDocument->GetDataBase() : nullptr);
    if (r != 0) {
      // Results 2 and 3 of SetTagValue become error 10, and any other failure becomes error 1.
      mError = (r == 2 || r == 3) ? 10 : 1;
      return;
    }
    mAttributes.Apply(io.forget(), cls);  // takes the reference over
  }
  TakeAttributeError(mAttributes.GetErrorCode());
}

// Turns a hex tag into its character: "0x2014" has four digits, and the value grows 0x2, 0x20,
// 0x201, 0x2014. A closed tag without the "0x" prefix is copied into the text instead; the prefix
// is case-sensitive, so "<0X41>" is copied too.
bool InDesignTagScanner::ConvertSpecialCharacter(const TagDescriptor& tag) {
  if (tag.length < 2 || tag.name[0] != '0' || tag.name[1] != 'x') {
    // DoTag has already read the ">", so the tag is passed on as closed.
    CopyTagIntoText(tag, true);
    return true;
  }
  uint32_t digits = tag.length - 2;
  // At most eight digits fill the 32 bits of value, so the shifts below lose nothing.
  if (digits == 0 || digits > 8) return mError = 1, false;
  uint32_t value = 0;
  for (uint32_t i = 2; i < tag.length; i++) {
    int32_t d = HexDigit(tag.name[i]);
    if (d < 0) return mError = 1, false;
    value = value << 4 | uint32_t(d);
  }
  // A code past the last character names none: the text would lose it without a word.
  if (value > 0x10FFFF) return mError = 1, false;
  putchar(int32_t(value));
  return true;
}

// Puts an unknown tag into the text as "<name>" and raises a warning. The separator and the body
// are read but not copied: "<foo:bar>" becomes "<foo>".
void InDesignTagScanner::CopyTagIntoText(const TagDescriptor& tag, bool closed) {
  putchar('<');
  for (uint32_t i = 0; i < tag.length; i++) putchar(tag.name[i]);
  if (closed) {
    putchar('>');
    mWarning = 2;
    return;
  }
  for (;;) {
    int32_t c = mStream->get();
    if (c == kNoChar) {
      mError = NoCharError(*mStream);
      return;
    }
    if (c == '>') {
      putchar('>');
      mWarning = 2;
      return;
    }
    // A paragraph end before any ">" means the tag was never closed. The paragraph end is kept as
    // text, and warning 1 sets this case apart from the closed one.
    if (c == kCR) {
      putchar(kCR);
      mWarning = 1;
      return;
    }
  }
}

// Returns the next character of a value with one level of backslashes removed. The stop is tested
// before the backslash, so a plain ">" gives kAtStop, while "\>" gives ">" as an ordinary
// character.
int32_t InDesignTagScanner::NextValueChar(int32_t stop) {
  int32_t c = mStream->get();
  if (c == stop) return kAtStop;
  if (c == '\\') c = mStream->get();
  if (c == kNoChar) mError = NoCharError(*mStream);
  return c;
}

// Reads up to max UTF-16 units and adds no terminating zero. A false result with mError still 0
// means the value was too long; the character that did not fit goes back to the stream, and the
// caller decides what to do with the rest.
bool InDesignTagScanner::ScanTo(UniChar* units, int32_t* count, int32_t max, int32_t stop) {
  *count = 0;
  for (;;) {
    int32_t c = NextValueChar(stop);
    if (c == kAtStop) return true;
    if (c == kNoChar) return false;
    int32_t need = c > 0xFFFF ? 2 : 1;
    if (*count + need > max) {
      // A surrogate pair is not split. With max 16 and 15 units stored, one unit is free but two
      // are needed, which is error 46 and not a plain overflow.
      if (need == 2 && *count < max) return mError = 46, false;
      mStream->unget();
      return false;
    }
    *count += OzUnicodeUtils::UTF32CharToUniChars(UTF32Char(c), units + *count);
  }
}

// Appends without a length limit, so the caller must pass an empty string to get just this value.
bool InDesignTagScanner::ScanTo(PMString* value, int32_t stop) {
  for (;;) {
    int32_t c = NextValueChar(stop);
    if (c == kAtStop) return true;
    if (c == kNoChar) return false;
    value->AppendUTF32(UTF32Char(c));
  }
}

// Reads a style name and ends it with a zero. As with ScanTo, false with mError at 0 means the
// name was too long. In the file, "A\\:B:C" reaches the loop as "A\:B:C" and comes out as "A:B",
// the group separator, then "C".
bool InDesignTagScanner::ScanStyleName(UniChar* units, int32_t size) {
  int32_t n = 0;
  if (size < 1 || !ScanTo(units, &n, size - 1, '>')) return false;
  // One level of backslashes went in ScanTo: "\:" is now a colon in a name, ":" a group.
  int32_t out = 0;
  // The rewrite is done in place: out never passes i, since each step writes one unit and reads
  // one or two.
  for (int32_t i = 0; i < n; i++) {
    if (units[i] == '\\' && i + 1 < n && units[i + 1] == ':') {
      units[out++] = ':';
      i++;
    } else {
      units[out++] = units[i] == ':' ? kGroupSeparator : units[i];
    }
  }
  units[out] = 0;
  return true;
}

// Reads a value into a Pascal string, whose first byte is the length. Too long a value is error
// 38.
bool InDesignTagScanner::ScanStringValue(unsigned char* pstring, int32_t size) {
  UniChar units[256];
  int32_t n = 0;
  // At most 255 characters, so that the count fits in the length byte; a smaller buffer lowers the
  // limit, with one byte set aside for the length.
  int32_t max = (size < 256 ? size : 256) - 1;
  if (max < 0 || !ScanTo(units, &n, max, '>')) {
    if (!mError) mError = 38;
    return false;
  }
  int32_t out = 0;
  for (int32_t i = 0; i < n; i++) {
    uint8_t b = OzUnicodeUtils::UTF32CharToSysChar(units[i]);
    // A character that converts to 0 is written as "?", so the length still matches the number of
    // units read.
    pstring[1 + out++] = b ? b : '?';
  }
  pstring[0] = uint8_t(out);
  return true;
}

#if !OZ_SIGILO_BUILD
// Reads to the ">" that closes the current tag, counting nested tags. The tag's own "<" is already
// gone, so depth starts at 1: in "Body<x:1>>" it goes to 2, back to 1, then 0.
bool InDesignTagScanner::SkipTagBody() {
  int32_t depth = 1;
  for (;;) {
    int32_t c = mStream->get();
    if (c == kNoChar) return mError = NoCharError(*mStream), false;
    if (c == '<') depth++;
    if (c == '>' && --depth == 0) return true;
  }
}
#endif

// Swallows a whole run of CR and LF, so blank lines go too. Reaching the end sets no error here;
// Run's next read deals with it.
void InDesignTagScanner::SkipLineEnd() {
  for (;;) {
    int32_t c = mStream->get();
    if (c == kNoChar) return;
    if (c != kCR && c != kLF) {
      mStream->unget();
      return;
    }
  }
}

// ---- Tables ----

bool InDesignTagScanner::TableError() {
  // The first error stands. The position is noted here because an error raised by text in putchar
  // ends Run through its loop test, without passing the code that records a failed tag. The
  // constant false lets callers return this call directly.
  if (!mError) {
    mError = 1;
    mErrorPosition = mStream ? mStream->tellg() : -1;
  }
  return false;
}

// Reads a table tag's body up to its ">". Plain characters go into text, and each nested
// "<name:value>" goes to the callback, which returns false to stop. For "2,3:1:0<tRowHeight:20>>",
// text becomes "2,3:1:0" and the callback gets "tRowHeight" and "20". A max of 0 forbids plain
// text altogether.
template <class Nested>
bool InDesignTagScanner::ScanTableValue(std::u16string* text, size_t max, Nested nested) {
  for (;;) {
    int32_t c = mStream->get();
    if (c == kNoChar) return mError = NoCharError(*mStream), false;
    if (c == '>') return true;
    if (c == '<') {
      std::u16string name;
      for (;;) {
        c = mStream->get();
        if (c == kNoChar) return mError = NoCharError(*mStream), false;
        if (!IsASCIIAlnum(c)) break;
        if (name.size() >= size_t(kMaxTagName)) return mError = 2, false;
        name.push_back(char16_t(c));
      }
      // "<name>" and "<name:>" both count as closed and reach the callback with an empty value.
      bool closed = c == '>';
      PMString value;
      value.SetTranslatable(false);
      if (!closed) {
        if (c != ':') return TableError();
        c = mStream->get();
        if (c == kNoChar) return mError = NoCharError(*mStream), false;
        closed = c == '>';
        if (!closed) {
          // The character read to test for ">" goes back, because it is the first one of the
          // value.
          mStream->unget();
          if (!ScanTo(&value, '>')) return false;
        }
      }
      if (!nested(name, value, closed)) return false;
      continue;
    }
    if (c == '\\') {
      c = mStream->get();
      if (c == kNoChar) return mError = NoCharError(*mStream), false;
    }
    if (text->size() >= max || c > 0xFFFF) return TableError();
    text->push_back(char16_t(c));
  }
}

namespace {

// Whole numbers of a table tag: digits only, at most nine of them.
bool ParseWhole(const std::u16string& s, int32_t* value) {
  // Nine digits give at most 999999999, which fits in int32_t, so the sum below cannot overflow.
  if (s.empty() || s.size() > 9) return false;
  int32_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + int32_t(c - u'0');
  }
  *value = v;
  return true;
}

// "a,b" with either part a whole number; "a,b:c:d" and the like by the separators given.
bool SplitNumbers(const std::u16string& s, const char16_t* separators, int32_t* out, size_t least, size_t most) {
  size_t n = 0, from = 0;
  for (;;) {
    // Separator n stands between number n and the next. With ",::", "4,3:1:0" gives 4, 3, 1, 0,
    // while "4,3" gives two numbers and leaves the other entries as the caller set them. Once most
    // - 1 separators are used, the remainder must be one number, so "1,2,3" fails when most is 2.
    size_t at = n < most - 1 ? s.find(separators[n], from) : std::u16string::npos;
    if (!ParseWhole(s.substr(from, at == std::u16string::npos ? std::u16string::npos : at - from), &out[n])) return false;
    n++;
    if (at == std::u16string::npos) break;
    from = at + 1;
  }
  return n >= least;
}

}  // namespace

bool InDesignTagScanner::CellAttribute(const std::u16string& name, const PMString& value, bool closed,
                                       AttributeBossList& list) {
  // The attribute's class is found by its tag name. A name without a usable class is a warning and
  // not an error, so the table is still read.
  const ClassID cls = FindCellAttributeClass(PMString(reinterpret_cast<const UniChar*>(name.data()), int32(name.size())));
  InterfacePtr<IAttrImportExport> io(
      cls == kInvalidClass ? nullptr : static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
  if (!io) {
    mWarning = 2;  // a cell attribute of no plug-in here: dropped
    return true;
  }
  if (closed) return true;  // no value: the cell keeps none of it
  // Kept so that the offending value is still in mValue if SetTagValue refuses it.
  mValue = value;
  int32_t r = io->SetTagValue(value, mDocument ? mDocument->GetDataBase() : nullptr);
  if (r != 0) {
    mError = (r == 2 || r == 3) ? 10 : 1;
    return false;
  }
  // Passed with get(), unlike the forget() in DoAttributeTag, so io still releases its own
  // reference on return.
  list.ApplyAttribute(io.get());
  return true;
}

bool InDesignTagScanner::TableAttribute(const std::u16string& name, const PMString& value, bool closed,
                                        OzTaggedTableInfo& table) {
  if (name != u"tRowHeight") {
    mWarning = 2;  // other table attributes are not kept
    return true;
  }
  if (closed) return true;
  double points = 0;
  bool empty = false;
  mValue = value;
  if (!BufToDouble(value.GetUTF16Buffer(), value.NumUTF16TextChars(), &points, &empty)) return false;
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (empty || !(points >= kMinTaggedRowHeight && points <= kMaxTaggedRowHeight)) {
    mError = 10;
    return false;
  }
  table.rowHeight = points;
  return true;
}

// Runs the table as a state machine: TableStart leads to kBetweenRows, RowStart to kBetweenCells
// and CellStart to kInCell, and the end tags lead back the same way. A tag in any other state is
// an error. The state changes only after the tag's whole body has been read and checked.
void InDesignTagScanner::DoTableTag(uint32_t code, bool closed) {
  std::u16string text;
  auto dropped = [this](const std::u16string&, const PMString&, bool) {
    mWarning = 2;  // attributes of rows and of a cell's end are not kept
    return true;
  };
  switch (code) {
    case kTagTableStart: {
      int32_t n[4] = {0, 0, 0, 0};
      OzTaggedTableInfo table;
      if (mTableState != kNoTable || closed) return void(TableError());
      auto attribute = [this, &table](const std::u16string& name, const PMString& value, bool empty) {
        return TableAttribute(name, value, empty, table);
      };
      if (!ScanTableValue(&text, 40, attribute)) return;
      if (!SplitNumbers(text, u",::", n, 2, 4)) return void(TableError());
      // Each factor can reach 999999999, so the product needs 64 bits before it is compared with
      // the limit. Header and footer rows together may not exceed the rows: "4,3:1:1" passes with
      // 2 of 4.
      const int64_t cells = int64_t(n[0]) * n[1];
      if (n[0] < 1 || n[1] < 1 || int64_t(n[2]) + n[3] > n[0] || cells > kMaxTableCells) return void(TableError());
      table.rows = n[0];
      table.columns = n[1];
      table.headerRows = n[2];
      table.footerRows = n[3];
      mTableState = kBetweenRows;
      mTableRows = n[0];
      mTableColumns = n[1];
      mRow = mColumn = 0;
      // Skipped when an earlier call already gave a result, so that result is not overwritten.
      if (mAgent && !mAgentResult) mAgentResult = mAgent->OnTableStart(table, mAttributes);
      return;
    }
    case kTagRowStart:
      if (mTableState != kBetweenRows || mRow >= mTableRows) return void(TableError());
      if (!closed && (!ScanTableValue(&text, 0, dropped))) return;
      mTableState = kBetweenCells;
      mColumn = 0;
      return;
    case kTagCellStart: {
      if (mTableState != kBetweenCells || mColumn >= mTableColumns) return void(TableError());
      // Filled by CellAttribute while the body is scanned, then handed to the agent with the
      // cell's row and column.
      AttributeBossList overrides;
      if (!closed) {
        auto attribute = [this, &overrides](const std::u16string& name, const PMString& value, bool empty) {
          return CellAttribute(name, value, empty, overrides);
        };
        if (!ScanTableValue(&text, 40, attribute)) return;
        // Row and column spans: merged cells are not made.
        int32_t span[2] = {1, 1};
        // An empty span text means 1,1. Anything but two numbers that are both 1 is refused.
        if (!text.empty() && (!SplitNumbers(text, u",", span, 2, 2) || span[0] != 1 || span[1] != 1))
          return void(TableError());
      }
      mTableState = kInCell;
      if (mAgent && !mAgentResult) mAgentResult = mAgent->OnCellStart(mRow, mColumn, overrides, mAttributes);
      return;
    }
    case kTagCellEnd:
      if (mTableState != kInCell) return void(TableError());
      if (!closed && !ScanTableValue(&text, 0, dropped)) return;
      // The cell's text must be delivered before OnCellEnd, or it would arrive after the cell was
      // closed.
      Flush();
      mTableState = kBetweenCells;
      mColumn++;
      if (mAgent && !mAgentResult) mAgentResult = mAgent->OnCellEnd(mAttributes);
      return;
    case kTagRowEnd:
      // A row must have all its cells: the column count has to equal the one TableStart declared.
      // TableEnd makes the same test on the rows.
      if (mTableState != kBetweenCells || mColumn != mTableColumns) return void(TableError());
      if (!closed && !ScanTableValue(&text, 0, dropped)) return;
      mTableState = kBetweenRows;
      mRow++;
      return;
    case kTagTableEnd:
      if (mTableState != kBetweenRows || mRow != mTableRows) return void(TableError());
      if (!closed && !ScanTableValue(&text, 0, dropped)) return;
      mTableState = kNoTable;
      if (mAgent && !mAgentResult) mAgentResult = mAgent->OnTableEnd(mAttributes);
      return;
    default: return;
  }
}

#if OZ_SIGILO_BUILD
// The tag step of the tagged-text plug-in's build: unknown tags are dropped (never copied
// into the text), a style tag that empties starts from the none style, and tag bodies honour
// backslashes when they are skipped.
bool InDesignTagScanner::DoTag(const TagDescriptor& tag) {
  int32_t c = mStream->get();
  const bool closed = c == '>';
  if (!closed && c != kNoChar) mStream->unget();
  uint32_t result = 0;
  const uint32_t code = tag.code;
  // Set only for names with the "0x" prefix. Other names that run straight into ">" are dropped
  // further down together with the unknown tags.
  const bool special = code == kTagSpecialChar && tag.length >= 2 && tag.name[0] == '0' && tag.name[1] == 'x';
  if (code >= kTagASCII && code <= kTagSJIS) {
    UniChar value[16];
    int32_t n = 0;
    if (closed || mHeaderState != 0 || !ScanTo(value, &n, 16, '>')) {
      if (!mError) mError = 1;
      SkipLineEnd();
      return false;
    }
    // "MAC" and "WIN" name the 8-bit set of the 8-bit tags' byte text. Any other tag, or a
    // stream whose byte-order mark gave its encoding or that is read in units, keeps the
    // encoding: switching it would read the units as bytes.
    const OzTextEncoding now = mStream->GetEncoding();
    const bool eightBit = (code == kTagASCII || code == kTagANSI) && !mStream->WasDetected() &&
                          !(now >= kOzTextEncodingUTF16LE && now <= kOzTextEncodingUTF32BE);
    OzTextEncoding encoding = now;
    if (eightBit && SameASCII(value, n, "MAC")) encoding = kOzTextEncodingMacRoman;
    else if (eightBit && SameASCII(value, n, "WIN")) encoding = kOzTextEncodingWinLatin1;
    mStream->SetEncoding(encoding, false);
    mHeaderState = 1;
    SkipLineEnd();
  } else if (code >= kTagVersion && code <= kTagDefineCharStyle) {
    if (!closed && !SkipTagBody()) return false;
    if (mHeaderState <= 1) SkipLineEnd();
  } else if (code == kTagParaStyle || code == kTagCharStyle) {
    mHeaderState = 2;
    const bool paragraph = code == kTagParaStyle;
    bool applied = false;
    if (closed) {
      if (paragraph) mAttributes.SetNoneParagraphStyle();
      else CMgr().SetNoneStyle();
      // An empty tag counts as applied, so it takes the same path as a named style: overrides are
      // reset and the agent is told.
      applied = true;
    } else {
      UniChar name[256];
      if (ScanStyleName(name, 256)) applied = paragraph ? PMgr().SetStyle(name) : CMgr().SetStyle(name);
      else if (!mError && !SkipTagBody()) return false;  // a name too long for a style: the rest goes too
    }
    if (applied) {
      if (paragraph) mAttributes.ResetAttributes();
      else CMgr().ResetAttributes();
      int32_t r = NotifyAgent(paragraph ? &ITagScannerAgent::OnPStyleApplied : &ITagScannerAgent::OnCStyleApplied);
      if (r && !mAgentResult) mAgentResult = r;
    }
    result = paragraph ? PMgr().GetErrorCode() : CMgr().GetErrorCode();
  } else if (special) {
    mHeaderState = 2;
    uint32_t value = 0;
    const uint32_t digits = tag.length - 2;
    // Stops at the first bad digit and does not run at all for more than eight digits, so value
    // may be just a prefix here.
    for (uint32_t i = 2; i < tag.length && digits <= 8; i++) {
      int32_t d = HexDigit(tag.name[i]);
      if (d < 0) break;
      value = value << 4 | uint32_t(d);
    }
    // One to eight hex digits naming a character: no lone surrogate, nothing past U+10FFFF.
    bool good = digits >= 1 && digits <= 8 && OzUniIsScalar(value);
    // Needed because that prefix can look valid: "0x41G" leaves 0x41 in value, and this second
    // pass over the digits refuses it.
    for (uint32_t i = 2; good && i < tag.length; i++) good = HexDigit(tag.name[i]) >= 0;
    if (!good) mError = 1;
    else putchar(int32_t(value));
  } else if (code == kTagUnknown || code == kTagSpecialChar) {
    mHeaderState = 2;
    // The body is dropped with the tag; the warning is the only trace of it that the agent gets.
    mWarning = 2;
    if (!closed && !SkipTagBody()) return false;
  } else if (code <= kTagFirstAttribute) {  // the stroke style table, based-on and next style
    mHeaderState = 2;
    if (!closed && !SkipTagBody()) return false;
  } else {
    mHeaderState = 2;
    const ClassID cls(code);
    if (closed) {
      mAttributes.Clear(cls);
    } else {
      mValue.Clear();
      if (!ScanTo(&mValue, '>')) return false;
      InterfacePtr<IAttrImportExport> io(
          static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
      if (!io) return mError = 28, false;
      int32_t r = io->SetTagValue(mValue, mDocument ? mDocument->GetDataBase() : nullptr);
      if (r != 0) return mError = (r == 2 || r == 3) ? 10 : 1, false;
      mAttributes.Apply(io.forget(), cls);  // takes the reference over
    }
    result = mAttributes.GetErrorCode();
  }
  // Attribute and style errors are collected in one place; result stays 0 for the branches that
  // touch neither.
  TakeAttributeError(result);
  return mError == 0;
}

bool InDesignTagScanner::SkipTagBody() {
  int32_t depth = 1;
  for (;;) {
    int32_t c = mStream->get();
    // An escaped character is replaced by 0, so "\<" and "\>" do not change the depth.
    if (c == '\\') c = mStream->get() == kNoChar ? kNoChar : 0;  // taken without a look
    if (c == kNoChar) return mError = 12, false;
    if (c == '<') depth++;
    if (c == '>' && --depth == 0) return true;
  }
}
#endif
