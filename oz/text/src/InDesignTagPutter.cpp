/*
 * Writes stories as InDesign tagged text, with style tags, attribute tags, escaped characters and
 * tables. PutStoryRun walks paragraph runs and the character runs within them, and writes only
 * what changes from the attributes a reader already holds at that point. Attribute values are
 * produced by the host's own attribute objects, which write bytes to a stream; TagXferAgent turns
 * these back into characters for the same buffer. Anchored tables lead back into PutStoryRun for
 * the text of each cell. Style definitions are not written.
 */
#include "oz/InDesignTagPutter.h"

#include <cstdio>
#include <cstring>

#include "indesign/IAttrImportExport.h"
#include "indesign/IPMStream.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzStory.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzTextRun.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {

constexpr UniChar kGroupSeparator = 0xE00B;
// Units fetched from a run at a time, into a buffer on the stack.
constexpr int32_t kTextBlock = 128;
constexpr int32_t kMaxTagNameBytes = 64;

// Tag names are length-prefixed: the first byte counts the letters, 9 for ParaStyle and 6 for
// pstyle, and has to change with the name.
const unsigned char kParaStyleTag[] = "\x09ParaStyle";
const unsigned char kParaStyleAbbr[] = "\x06pstyle";
// The literal is split because C is a hexadecimal digit and would otherwise be read as part of the
// \x09 escape; the same goes for the c of cstyle.
const unsigned char kCharStyleTag[] = "\x09" "CharStyle";
const unsigned char kCharStyleAbbr[] = "\x06" "cstyle";

// No style and the none style read back alike.
bool SameCharacterStyle(const OzCharacterAttributeMgr& a, const OzCharacterAttributeMgr& b) {
  UID none = a.GetNoneStyleID();
  UID x = a.IsValidStyle() ? a.GetStyleID() : none, y = b.IsValidStyle() ? b.GetStyleID() : none;
  return x == y;
}

IDataBase* DataBaseOf(const K2AttributeSetMgr* m) {
  OzDocument* doc = m ? m->GetDocument() : nullptr;
  return doc ? doc->GetDataBase() : nullptr;
}

// Calls put with each character of a zero-terminated string (null: none), pairs joined.
template <class Put>
void EachChar(const unsigned short* units, Put put) {
  if (!units) return;
  for (const unsigned short* p = units; *p;) {
    int32_t width;
    UTF32Char c = OzUniCharAt(p, 2, &width);  // the string is terminated: p[1] is there
    p += width;
    put(c);
  }
}

}  // namespace

// Joins bytes, high one first, into UTF-16 units. A call may end in the middle of a unit: the odd
// byte waits in mByte, where -1 means none, for the next call. Bytes 00 and 41 give the letter A,
// whether they come together or apart.
uint32 TagXferAgent::Write(void* buffer, uint32 n) {
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  for (uint32 i = 0; i < n; i++) {
    if (mByte < 0) {
      mByte = b[i];
      continue;
    }
    PutUnit(UniChar((mByte << 8) | b[i]));
    mByte = -1;
  }
  return n;
}

// Holds back a high surrogate until the next unit shows whether a pair forms: D83D then DE00 go
// out as the one character 1F600. If no pair forms, the held unit goes out alone and u is then
// treated afresh, as it may itself be a high surrogate.
void TagXferAgent::PutUnit(UniChar u) {
  if (mHigh) {
    const UniChar pair[2] = {mHigh, u};
    int32_t width = 1;
    const UTF32Char c = OzUniCharAt(pair, 2, &width);
    mHigh = 0;
    mPutter->PutChar(c);
    if (width == 2) return;
  }
  if (OzUniIsHighSurrogate(u)) {
    mHigh = u;
    return;
  }
  mPutter->PutChar(u);
}

// Has to follow each attribute value. Otherwise a held surrogate or odd byte would join up with
// the first bytes of the next value.
void TagXferAgent::End() {
  if (mHigh) mPutter->PutChar(mHigh);
  mHigh = 0;
  mByte = -1;
}

InDesignTagPutter::InDesignTagPutter(int32_t size)
    : CTaggedTextPutter(size),
      mByteAgent(new TagXferAgent(this)),
      mAttributeStream(StreamUtil::CreateXferBytesWriteStream(mByteAgent.get())) {}

InDesignTagPutter::~InDesignTagPutter() {
  // The stream was made on the agent's raw pointer, so it is released before the agent.
  mAttributeStream.reset();
  mByteAgent.reset();
}

// Works with a putter of its own, so the flags, buffer and error of any putter in use stay as they
// are. Output is collected in text and appended to out only on success; on an error out is
// unchanged. Equal start and end mean the whole story, as in PutStory.
void InDesignTagPutter::WriteParagraphPreamble(const OzStory* story, int32_t start, int32_t end,
                                               std::vector<unsigned short>& out) {
  tstring text;
  IDTagPutterAgent agent(text);
  InDesignTagPutter putter(-1);
  putter.mFlags = int32_t(kOzPutNoStylePass) | int32_t(kOzPutShortTagNames) | int32_t(kOzPutTagsOnly);
  putter.mEncoding = kOzTextEncodingUTF16LE;
  if (putter.PutStory(const_cast<OzStory*>(story), start, end, &agent) != 0) return;
  out.insert(out.end(), text.data(), text.data() + text.length());
}

int32_t InDesignTagPutter::PutCStyleDef(const OzCharacterStyleInfo&) { return mError; }
int32_t InDesignTagPutter::PutPStyleDef(const OzParagraphStyleInfo&) { return mError; }

// Reads a length-prefixed string, so a zero byte within it does not end it. Null writes nothing.
void InDesignTagPutter::Put(const unsigned char* pstring) {
  if (!pstring) return;
  for (int32_t i = 1; i <= pstring[0]; i++) PutSysChar(pstring[i]);
}

// Leaves the tag open; the caller adds the value and then calls TagClose.
void InDesignTagPutter::TagOpen(const unsigned char* pstring) {
  PutChar(UTF32Char('<'));
  Put(pstring);
  PutChar(UTF32Char(':'));
}

void InDesignTagPutter::Put(const unsigned short* units) {
  EachChar(units, [this](UTF32Char c) { PutChar(c); });
}

// Uses at least four digits, more only when the value needs them: 0x1F becomes <0x001F> and
// 0x1F600 becomes <0x1F600>.
void InDesignTagPutter::PutSpecialChar(UTF32Char c) {
  static const char kHex[] = "0123456789ABCDEF";
  int32_t digits = c > 0xFFFFF ? 6 : c > 0xFFFF ? 5 : 4;
  PutChar(UTF32Char('<'));
  PutChar(UTF32Char('0'));
  PutChar(UTF32Char('x'));
  for (int32_t i = digits - 1; i >= 0; i--) PutChar(UTF32Char(kHex[(c >> (4 * i)) & 0xF]));
  PutChar(UTF32Char('>'));
}

// Escapes a style path so that a colon within a name differs from the separator between group and
// style. A group A holding a style b:c comes out as A\:b\\\:c, with one backslash for the
// separator and three for the colon in the name.
void InDesignTagPutter::PutStylePath(const unsigned short* path) {
  EachChar(path, [this](UTF32Char c) {
    switch (c) {
      case '<':
      case '>':
      case '|':
      case '\\':
        PutChar(UTF32Char('\\'));
        PutChar(c);
        break;
      case ':':  // a colon inside a name
        for (int i = 0; i < 3; i++) PutChar(UTF32Char('\\'));
        PutChar(UTF32Char(':'));
        break;
      case kGroupSeparator:
        PutChar(UTF32Char('\\'));
        PutChar(UTF32Char(':'));
        break;
      default: PutChar(c);
    }
  });
}

// Tab and return go out as they are, other control characters as hexadecimal tags. From 0x7F up
// the encoding decides: a zero result from the conversion means that the character set lacks the
// character, so it is written as a tag. Encodings not tested here keep the character.
void InDesignTagPutter::PutTextChar(UTF32Char c) {
  if (c == '<' || c == '>' || c == '\\') {
    PutChar(UTF32Char('\\'));
    PutChar(c);
  } else if (c == 0x09 || c == 0x0D) {
    PutChar(c);
  } else if (c < 0x20) {
    PutSpecialChar(c);
  } else if (c >= 0x7F) {
    bool asIs = true;
    const int32_t encoding = mEncoding;
    if (encoding == kOzTextEncoding7Bit || encoding == 1)
      asIs = false;  // 7-bit text keeps nothing above 0x7E
    else if (encoding == kOzTextEncodingWinLatin1)
      asIs = OzUnicodeUtils::UTF32CharToWinChar(c) != 0;
    else if (encoding == kOzTextEncodingMacRoman)
      asIs = OzUnicodeUtils::UTF32CharToMacChar(c) != 0;
    if (asIs)
      PutChar(c);
    else
      PutSpecialChar(c);
  } else {
    PutChar(c);
  }
}

void InDesignTagPutter::PutPStyleApply(const OzParagraphAttributeMgr& para) {
  TagOpen(mFlags & kOzPutShortTagNames ? kParaStyleAbbr : kParaStyleTag);
  // The none style gives a tag with an empty name.
  if (!para.IsNoneStyle()) {
    // Zeroed so that the path reads as an empty string if GetStylePath fills in nothing.
    unsigned short path[256] = {0};
    para.GetStylePath(path, 256);
    PutStylePath(path);
  }
  TagClose();
}

void InDesignTagPutter::PutCStyleApply(const OzParagraphAttributeMgr&, const OzCharacterAttributeMgr& chars) {
  TagOpen(mFlags & kOzPutShortTagNames ? kCharStyleAbbr : kCharStyleTag);
  // Without a style the tag stays empty, which takes the reader back from an earlier character
  // style to none.
  if (chars.IsValidStyle() && !chars.IsNoneStyle()) {
    unsigned short path[256] = {0};
    chars.GetStylePath(path, 256);
    PutStylePath(path);
  }
  TagClose();
}

void InDesignTagPutter::PutAttributeTag(const IPMUnknown* attribute, bool withValue, IDataBase* db) {
  InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(attribute->QueryInterface(IAttrImportExport::kDefaultIID)));
  if (!io) return;  // attributes the format cannot carry are left out
  PMString name;
  if (mFlags & kOzPutShortTagNames)
    io->GetTagAbbr(&name);
  else
    io->GetTagName(&name);
  // One byte for the length and up to 64 for the name, so the length always fits the prefix byte.
  unsigned char bytes[1 + kMaxTagNameBytes];
  int32_t n = OzUnicodeUtils::UniCharToSysChar(name.GetUTF16Buffer(), name.NumUTF16TextChars(), bytes + 1, kMaxTagNameBytes);
  bytes[0] = uint8_t(n);
  TagOpen(bytes);
  // Without a value the tag says that the override has ended.
  if (withValue && !mError) {
    io->ReadWriteTagValue(mAttributeStream.get(), IAttrImportExport::kEncodingUTF16, db);
    mByteAgent->End();
  }
  TagClose();
}

// Writes what turns base into attributes. If base overrides size and colour, and attributes has
// the same size plus tracking, the result is an empty colour tag and a tracking tag with its
// value, and nothing for size. A null base writes each override in full; null attributes end each
// override of base.
void InDesignTagPutter::PutAttributeDeltas(const K2AttributeSetMgr* attributes, const K2AttributeSetMgr* base) {
  const AttributeBossList* now = attributes ? attributes->GetAgent().GrabOverrideList() : nullptr;
  const AttributeBossList* before = base ? base->GetAgent().GrabOverrideList() : nullptr;
  IDataBase* db = DataBaseOf(attributes ? attributes : base);
  // Overrides that went: an empty tag returns them to the style's value.
  if (before) {
    for (int32_t i = 0; i < before->CountBosses() && !mError; i++) {
      ClassID cls = before->GetClassN(i);
      if (now && now->ContainsClass(cls)) continue;
      InterfacePtr<IPMUnknown> a(before->QueryBossN(i, IID_IATTRREPORT));
      if (a) PutAttributeTag(a.get(), false, db);
    }
  }
  if (!now) return;
  for (int32_t i = 0; i < now->CountBosses() && !mError; i++) {
    ClassID cls = now->GetClassN(i);
    InterfacePtr<IPMUnknown> a(now->QueryBossN(i, IID_IATTRREPORT));
    if (!a) continue;
    if (before && before->ContainsClass(cls)) {
      InterfacePtr<IPMUnknown> b(before->QueryByClassID(cls, IID_IATTRREPORT));
      // Each attribute goes into a list of its own, so that IsEqual compares just this pair and
      // not the whole sets.
      AttributeBossList one, other;
      one.ApplyAttribute(a.get());
      if (b) other.ApplyAttribute(b.get());
      if (one.IsEqual(other, db)) continue;
    }
    PutAttributeTag(a.get(), true, db);
  }
}

// offset counts from the start of the run, not of the story. A run of 300 units is fetched as 128,
// 128 and 44.
void InDesignTagPutter::PutTextRun(const OzCAttrRun& run, int32_t offset, int32_t count) {
  // Anchored objects and the other markers are not text.
  OzTextRunType type = run.GetType();
  if (type != kOzTextRunPlain && type != kOzTextRunSpecial18 && type != kOzTextRunSpecial19) return;
  UniChar block[kTextBlock];
  int32_t done = 0;
  while (done < count && !mError) {
    int32_t want = count - done < kTextBlock ? count - done : kTextBlock;
    int32_t got = int32_t(run.GetText(block, (unsigned long)want, long(offset + done)));
    if (got <= 0) break;
    // A pair is never split between two blocks: a trailing high half waits for the next.
    if (got > 1 && OzUniIsHighSurrogate(block[got - 1]) && done + got < count) got--;
    for (int32_t i = 0, width; i < got && !mError; i += width) PutTextChar(OzUniCharAt(block + i, got - i, &width));
    done += got;
  }
}

// Serves both passes: the agent hears of each run either way, but tags, text and tables are
// written only when not scanning. curP and curC hold the current attributes, prevP and prevC those
// they are compared with. A null story or an invalid range is error 1.
int32_t InDesignTagPutter::PutStoryRun(const OzStory* story, int32_t start, int32_t end) {
  if (!story) return mError = 1;
  OzPAttrRunIterator paragraphs(story, start, end, OzPAttrRunIterator::kJoinEqual);
  OzCAttrRunIterator characters(story, start, end);
  if (!paragraphs.IsValid() || !characters.IsValid()) return mError = 1;
  OzDocument* doc = story->GetDocument();
  OzParagraphAttributeMgr curP(doc), prevP(doc);
  OzCharacterAttributeMgr curC(doc), prevC(doc);
  bool styleWritten = false, charBase = false, havePrevious = false, firstParagraph = true;
  OzRunPieces pieces(characters);
  for (OzPAttrRun* prun = paragraphs.FirstObject(); prun && !mError; prun = paragraphs.NextObject()) {
    curP.SetAttributes(*prun);
    if (NotifyNewPAttrRun(curP)) break;
    if (!mScanning) {
      // The text continues a paragraph that is already open, so the first paragraph is compared
      // with itself. Unless a style tag is asked for on every paragraph, it then gets no paragraph
      // tags.
      if (firstParagraph && (mFlags & kOzPutContinueParagraph)) {
        prevP.SetAttributes(curP);
        havePrevious = true;
      }
      if ((mFlags & kOzPutStyleEveryParagraph) && styleWritten && havePrevious && !prevP.IsNoneStyle())
        PutAttributeDeltas(nullptr, &curC);  // the character overrides go first
      if (!havePrevious || (mFlags & kOzPutStyleEveryParagraph) || curP.GetStyleID() != prevP.GetStyleID()) {
        PutPStyleApply(curP);
        // What a reader has after the tag: the paragraph style's character style (none
        // without one) and no character overrides.
        curC.ResetAttributes();
        curC.K2AttributeSetMgr::SetStyleID(curP.GetCharacterStyleID().IsValid() ? curP.GetCharacterStyleID()
                                                                                : curC.GetNoneStyleID());
        styleWritten = true;
        // After a style tag the reader has no paragraph overrides, so they are written in full. In
        // the other branch the old ones still hold and only differences go out.
        PutAttributeDeltas(&curP, nullptr);
      } else {
        PutAttributeDeltas(&curP, &prevP);
      }
    }
    pieces.Start(*prun);
    int32_t pos, pieceEnd;
    bool fresh;
    OzCAttrRun* crun;
    while (!mError && (crun = pieces.Next(&pos, &pieceEnd, &fresh))) {
      if (fresh) {
        // What the reader holds must move to prevC before the run replaces it in curC. After a
        // paragraph style tag that is the reset state set up above, so the first run gets all its
        // overrides by plain comparison.
        prevC.SetAttributes(curC);
        curC.SetAttributes(*crun);
        if (NotifyNewCAttrRun(curC)) {
          styleWritten = true;
          break;
        }
        // styleWritten is still false here only for the first run when no paragraph style tag came
        // before it, as in a continued paragraph. The flag then decides between no override tags
        // and all of them.
        charBase = AgainstRunBefore(styleWritten, mFlags & kOzPutFirstRunIsBase, prevC, curC);
        styleWritten = true;
      }
      if (!mScanning) {
        if (!SameCharacterStyle(curC, prevC)) PutCStyleApply(curP, curC);
        PutAttributeDeltas(&curC, charBase ? &prevC : nullptr);
        if (!(mFlags & kOzPutTagsOnly)) {
          if (crun->GetType() == kOzTextRunObject)
            PutAnchoredTables(story, pos, pieceEnd);
          else
            PutTextRun(*crun, pos - int32_t(crun->GetStart()), pieceEnd - pos);
        }
      }
    }
    prevP.SetAttributes(curP);
    havePrevious = true;
    firstParagraph = false;
  }
  return mError;
}

// ---- Tables ----

void InDesignTagPutter::PutASCII(const char* s) {
  for (; *s; s++) PutChar(UTF32Char(uint8_t(*s)));
}

void InDesignTagPutter::PutNumber(int32_t n) {
  // Ten digits, a sign and the closing zero: exactly what -2147483648 needs. The loop below stops
  // at index 1 to keep the first place for the sign.
  char digits[12];
  int32_t i = int32_t(sizeof digits) - 1;
  digits[i] = 0;
  // Negating as unsigned gives the right magnitude for the lowest value too, where a signed
  // negation would overflow.
  uint32_t v = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
  do digits[--i] = char('0' + v % 10); while ((v /= 10) != 0 && i > 1);
  if (n < 0) digits[--i] = '-';
  PutASCII(digits + i);
}

// Looks at each position for an object with a table model and passes over other anchored objects.
// Text in a cell can bring PutStoryRun back here, so nested tables are written in place.
void InDesignTagPutter::PutAnchoredTables(const OzStory* story, int32_t start, int32_t end) {
  OzDocument* doc = story->GetDocument();
  IDataBase* db = doc ? doc->GetDataBase() : nullptr;
  if (!db) return;
  for (int32_t at = start; at < end && !mError; at++) {
    UID owned = story->GetInlineItem(at).GetUID();
    if (owned.IsValid() && InterfacePtr<ITableModel>(db, owned, ITableModel::kDefaultIID)) PutTable(doc, owned);
  }
}

void InDesignTagPutter::PutTable(OzDocument* doc, UID table) {
  IDataBase* db = doc->GetDataBase();
  InterfacePtr<ITableModel> model(db, table, ITableModel::kDefaultIID);
  if (!model) return;
  InterfacePtr<ITableAttrAccessor> cellAttributes(model, ITableAttrAccessor::kDefaultIID);
  const int32_t rows = model->GetRowCount(), columns = model->GetColumnCount();
  PutASCII("<TableStart:");
  PutNumber(rows);
  PutChar(UTF32Char(','));
  PutNumber(columns);
  PutChar(UTF32Char(':'));
  PutNumber(model->GetHeaderRowCount());
  PutChar(UTF32Char(':'));
  PutNumber(model->GetFooterRowCount());
  // The rows' height, as the host writes a real: at most 6 places, no exponent.
  char height[64];
  // Zero, negative, huge and not-a-number heights fail the comparison and become 20.
  const double h = model->GetRowHeight();
  std::snprintf(height, sizeof height, "%.6f", h > 0 && h < 1e9 ? h : 20.0);
  // Trims from the right up to and including the point: 14.400000 becomes 14.4 and 20.000000
  // becomes 20. Stopping at the point keeps the zero of 20.
  for (char* end = height + std::strlen(height) - 1; *end == '0' || *end == '.'; end--) {
    const bool point = *end == '.';
    *end = 0;
    if (point) break;
  }
  PutASCII("<tRowHeight:");
  PutASCII(height);
  TagClose();
  // The height tag sits inside the start tag, so two tags are closed here.
  TagClose();
  // A cell's text starts afresh: it continues nothing before it.
  const uint32_t flags = mFlags;
  mFlags &= ~uint32_t(kOzPutContinueParagraph | kOzPutFirstRunIsBase);
  for (int32_t row = 0; row < rows && !mError; row++) {
    PutASCII("<RowStart:>");
    for (int32_t column = 0; column < columns && !mError; column++) {
      const GridID cell = model->GetGridID(GridAddress(row, column));
      PutASCII("<CellStart:1,1");
      AttributeBossList overrides;
      // The cell's overrides belong inside its start tag, so they are written before it is closed.
      if (cellAttributes && cellAttributes->CopyCellOverrides(cell, &overrides)) {
        for (int32_t i = 0; i < overrides.CountBosses() && !mError; i++) {
          InterfacePtr<IPMUnknown> a(overrides.QueryBossN(i, IAttrImportExport::kDefaultIID));
          if (a) PutAttributeTag(a.get(), true, db);
        }
      }
      TagClose();
      int32 start = 0, span = 0;
      // A cell without text is still given its start and end tags, so each row has as many cells
      // as the table has columns.
      if (model->GetCellThread(cell, &start, &span) && span > 1) {
        const RangeData range(start, start);
        OzRef<OzStory> text(new OzStory(doc, model->GetCellStoryUID(), &range));
        // Calls PutStoryRun and not PutStory, which would start passes of its own and clear mAgent
        // at its end, cutting off the output after the first cell. The positions count from the
        // start of the cell's own text.
        if (text->IsValid() && text->GetLength() > 0) PutStoryRun(text.get(), 0, text->GetLength());
      }
      PutASCII("<CellEnd:>");
    }
    PutASCII("<RowEnd:>");
  }
  PutASCII("<TableEnd:>");
  mFlags = flags;
}
