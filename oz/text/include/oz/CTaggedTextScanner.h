// CTaggedTextScanner: the base of every tag reader. It owns the running attributes that tags
// change while reading, the option flags, the pending error and the output cache through
// which text reaches the agent (ITagScannerAgent.h) in blocks.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"
#include "oz/ITagScannerAgent.h"
#include "oz/OzTextAttributeMgr.h"

class OzDocument;
class OzTextStream;

enum : uint32_t {
  kOzScanTags = 0x1,         // "<" (and "@" in the tag language) start markup
  kOzScanTypographic = 0x2,  // typographer's quotes and dashes
  kOzScanRawControls = 0x4,  // control characters in text are passed on unmapped
};

class CTaggedTextScanner {
 public:
  static constexpr int32_t kOutputCacheUnits = 1024;

  explicit CTaggedTextScanner(OzDocument* doc);  // error 50 when the cache cannot be had
  virtual ~CTaggedTextScanner();
  CTaggedTextScanner(const CTaggedTextScanner&) = delete;
  CTaggedTextScanner& operator=(const CTaggedTextScanner&) = delete;

  virtual int32_t Run(OzTextStream& stream, ITagScannerAgent* agent) = 0;
  // Empties the cache; the error is cleared when the cache exists. Returns the error (a
  // caller skips the run when it is not 0).
  virtual int32_t Reset();

  // The caller tests OutputCacheIsFull first. -1 is ignored, and so is a value above
  // U+10FFFF; above U+FFFF the character takes a surrogate pair.
  void PutChar(int32_t c);
  bool OutputCacheIsFull() const { return mCacheCount + 1 > kOutputCacheUnits - 1; }
  bool OutputCacheIsEmpty() const { return mCacheCount == 0; }
  // Hands the cached units to the agent's PutText and empties the cache; PutText's result.
  int32_t FlushOutputCache();
  void EmptyOutputCache() { mCacheCount = 0; }
  bool MarkTagBegin(int32_t position);
  static int32_t MapExternalToInternalChar(int32_t c) { return c; }

  // Calls one of OnInit, OnNewParagraph, OnPStyleApplied, OnCStyleApplied with the running
  // attributes; 0 without an agent.
  int32_t NotifyAgent(int32_t (ITagScannerAgent::*member)(OzTextAttributeMgr&));
  void NotifyAgent(void (ITagScannerAgent::*member)(OzTextAttributeMgr&));

  OzCharacterAttributeMgr& CMgr() { return mAttributes.CHalf(); }
  OzParagraphAttributeMgr& PMgr() { return mAttributes.PHalf(); }
  OzTextAttributeMgr& Attributes() { return mAttributes; }
  static int32_t MapAttributeError(int32_t code);

  // Number parsing of a run of units (leading white space skipped). An empty run sets
  // *empty and succeeds when empty is given, else error 9.
  bool BufToInt(const UniChar* units, int32_t count, int32_t* value, bool* empty);
  bool BufToDouble(const UniChar* units, int32_t count, double* value, bool* empty);

  uint32_t mFlags = kOzScanTags;  // set by the caller before Run

  int32_t GetError() const { return mError; }
  int32_t GetLastChar() const { return mLastChar; }

 protected:
  ITagScannerAgent* mAgent = nullptr;  // not owned; set for one run
  OzDocument* mDocument;
  OzTextAttributeMgr mAttributes;
  int32_t mError = 0;
  int32_t mTagStart = 0;
  UniChar* mCache = nullptr;
  int32_t mCacheCount = 0;
  int32_t mLastChar = -1;
};
