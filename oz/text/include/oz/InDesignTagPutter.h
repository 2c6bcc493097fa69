// InDesignTagPutter: the writer of the host application's own tagged text (the format
// InDesignTagScanner.h describes). It writes a story range as paragraph and character
// style tags, the attribute overrides that differ from what came before as attribute tags,
// and the text with "<", ">" and "\" escaped and characters the target encoding lacks as
// <0xhhhh> tags. A table anchored in the text is written where its anchor stands, row by
// row, each cell with its cell attributes and its text (the tags InDesignTagScanner.h
// lists). Style definitions are not written.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/IPMUnknown.h"
#include "indesign/IXferBytes.h"
#include "oz/CTaggedTextPutter.h"

class IPMStream;
class OzDocument;
class InDesignTagPutter;
class OzCAttrRun;
class OzParagraphAttributeMgr;
class OzCharacterAttributeMgr;
class K2AttributeSetMgr;
class AttributeBossList;

enum : uint32_t {
  kOzPutStyleEveryParagraph = 0x10,    // the paragraph style tag at every paragraph
  kOzPutContinueParagraph = 0x80,      // the first paragraph continues the text before it
  kOzPutFirstRunIsBase = 0x100,        // without a style tag, the first run is the base for deltas
  kOzPutShortTagNames = 0x10000,
  kOzPutTagsOnly = 0x800000,           // no text
};

// Attribute values arrive here as UTF-16 units (the stream's big-endian bytes) and go to the
// putter as characters, pairs joined: a value keeps every character it has, where system
// bytes would put a question mark for one the system encoding lacks and so name another
// style, font or link. End() closes a value (a half left alone goes as it is).
class TagXferAgent : public IXferBytes {
 public:
  explicit TagXferAgent(InDesignTagPutter* putter) : mPutter(putter) {}
  uint32 Read(void*, uint32) override { return 0; }
  uint32 Write(void* buffer, uint32 n) override;
  uint32 Seek(int32, SeekFromWhere) override { return 0; }
  void Flush() override {}
  int32 GetStreamState() override { return 0; }
  void SetEndOfStream() override {}
  void End();

 private:
  void PutUnit(UniChar u);
  InDesignTagPutter* mPutter;
  int32_t mByte = -1;     // the first byte of a unit, until its second comes
  UniChar mHigh = 0;      // a high half, until its low half comes
};

class InDesignTagPutter : public CTaggedTextPutter {
 public:
  explicit InDesignTagPutter(int32_t size);
  ~InDesignTagPutter() override;

  // The preamble of a tagged insertion: the paragraph style and overrides in force over
  // [start, end) of the story, short names, no text (flags 0x810008, UTF-16).
  static void WriteParagraphPreamble(const OzStory* story, int32_t start, int32_t end, std::vector<unsigned short>& out);

  int32_t PutCStyleDef(const OzCharacterStyleInfo& style) override;
  int32_t PutPStyleDef(const OzParagraphStyleInfo& style) override;
  int32_t PutStoryRun(const OzStory* story, int32_t start, int32_t end) override;

  // Pieces of the output, open to tests.
  void TagOpen(const unsigned char* pstring);
  void TagClose() { PutChar(UTF32Char('>')); }
  void Put(const unsigned char* pstring);
  void Put(const unsigned short* units);  // zero-terminated, pairs joined
  void PutSpecialChar(UTF32Char c);
  void PutStylePath(const unsigned short* path);  // zero-terminated
  // One character of text, escaped and encoded as the putter's encoding needs.
  void PutTextChar(UTF32Char c);
  void PutPStyleApply(const OzParagraphAttributeMgr& para);
  void PutCStyleApply(const OzParagraphAttributeMgr& para, const OzCharacterAttributeMgr& chars);
  // Tags for the difference between attributes and a base (either may be absent).
  void PutAttributeDeltas(const K2AttributeSetMgr* attributes, const K2AttributeSetMgr* base);
  void PutPDeltas(const K2AttributeSetMgr* attributes, const K2AttributeSetMgr* base) { PutAttributeDeltas(attributes, base); }
  void PutCDeltas(const K2AttributeSetMgr* attributes, const K2AttributeSetMgr* base) { PutAttributeDeltas(attributes, base); }
  void PutTextRun(const OzCAttrRun& run, int32_t offset, int32_t count);
  // The tables anchored in [start, end) of the story (other anchored objects are not text).
  void PutAnchoredTables(const OzStory* story, int32_t start, int32_t end);
  void PutTable(OzDocument* doc, UID table);

 private:
  void PutAttributeTag(const IPMUnknown* attribute, bool withValue, IDataBase* db);
  void PutASCII(const char* s);
  void PutNumber(int32_t n);

  std::unique_ptr<TagXferAgent> mByteAgent;
  std::unique_ptr<IPMStream> mAttributeStream;
};
