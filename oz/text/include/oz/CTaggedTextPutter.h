// CTaggedTextPutter: the base of every tag writer. It owns the output buffer through which the
// written text reaches the agent (ITagPutterAgent.h), the option flags, the output encoding,
// the error code (once set, nothing more is sent) and the two-pass scheme of the entry
// operations: a scanning pass that collects the styles in use, then the output pass.
#pragma once
#include <cstdint>
#include <vector>

#include "indesign/IDTypes.h"
#include "mac/MacTypes.h"
#include "oz/ITagPutterAgent.h"
#include "oz/OzTextEncoding.h"

class OzDocument;
class OzStory;
class OzPageItem;
class IOzPageItemIterator;
class OzCharacterStyleInfo;
class OzParagraphStyleInfo;

enum : uint32_t {
  kOzPutNoStylePass = 0x8,     // no scanning pass and no style definitions
  kOzPutAllStyles = 0x400,     // the scanning pass collects every style of the document
  kOzPutStylePassOnly = 0x800,  // only the scanning pass and the definitions
};

class CTaggedTextPutter {
 public:
  // The buffer holds `size` UTF-16 units, clamped to 256..1024 (negative: 256).
  explicit CTaggedTextPutter(int32_t size);
  virtual ~CTaggedTextPutter();
  CTaggedTextPutter(const CTaggedTextPutter&) = delete;
  CTaggedTextPutter& operator=(const CTaggedTextPutter&) = delete;

  // Entry operations; each returns the error code.
  virtual int32_t PutStory(OzStory* story, int32_t start, int32_t end, ITagPutterAgent* agent);
  virtual int32_t PutItem(const OzPageItem& item, ITagPutterAgent* agent);
  virtual int32_t PutItems(IOzPageItemIterator* items, ITagPutterAgent* agent);
  // Writers' parts; the base writes nothing and returns the error.
  virtual int32_t PutCStyleDef(const OzCharacterStyleInfo& style);
  virtual int32_t PutPStyleDef(const OzParagraphStyleInfo& style);
  virtual int32_t PutStoryRun(const OzStory* story, int32_t start, int32_t end);
  virtual int32_t PutTextItem(const OzPageItem& item);
  virtual int32_t PutImageItem(const OzPageItem& item);
  virtual int32_t PutNoneItem(const OzPageItem& item);
  virtual int32_t PutGroupItem(const OzPageItem& item);

  // One character: a surrogate pair above U+FFFF, ignored above U+10FFFF. When it does not
  // fit, the buffer goes to the agent first. Returns the error code.
  int32_t PutChar(UTF32Char c) {
    if (c < 0xD800 && mLeft > 0 && mBuffer) {  // one unit that fits: the common case
      mBuffer[mWritePos++] = UniChar(c);
      mLeft--;
      return mError;
    }
    return PutCharSlow(c);
  }
  // Units that are characters each (no surrogates), as PutChar would put them one by one.
  int32_t PutUnits(const UniChar* units, int32_t n);
  // A byte of the system 8-bit encoding; "?" when it has no Unicode equivalent.
  int32_t PutSysChar(uint8_t b);
  // Sends the buffered units (unless an error is set), empties the buffer, then puts c
  // unless it is -1 or an error is set. Returns the error code.
  int32_t FlushBuffer(int32_t c);

  int32_t NotifyNewPAttrRun(OzParagraphAttributeMgr& run);
  int32_t NotifyNewCAttrRun(OzCharacterAttributeMgr& run);
  // Whether a new character run (run, its attributes taken after prev's) writes its
  // deltas against the run before: once a style was written, or on the first run when
  // that is the base, which prev then becomes.
  static bool AgainstRunBefore(bool styleWritten, bool firstRunIsBase, OzCharacterAttributeMgr& prev,
                               const OzCharacterAttributeMgr& run);
  int32_t NotifyPageItemEnter(const OzPageItem& item);
  int32_t NotifyPageItemExit(const OzPageItem& item);

  // The scanning pass: it collects the styles in use (registration order: what a style
  // depends on first), and its end writes their definitions.
  void StartScanningPass(OzDocument* doc);
  void EndScanningPass(OzDocument* doc);
  // A paragraph style registers its character style and its based-on style before itself.
  void RegisterCharacterStyleID(UID uid, OzDocument* doc);
  void RegisterParagraphStyleID(UID uid, OzDocument* doc);
  static int32_t IndexOfStyleIDInList(UID uid, const std::vector<UID>& list);
  const std::vector<UID>& CharacterStyles() const { return mCStyles; }
  const std::vector<UID>& ParagraphStyles() const { return mPStyles; }

  // Page items by kind to the writers' parts, between the agent's enter and exit: 3 for an
  // item without document or UID, 4 for a kind no part writes.
  int32_t DispatchPageItem(const OzPageItem& item);
  int32_t DispatchPageItems(IOzPageItemIterator* items);

  int32_t GetError() const { return mError; }
  int32_t GetBufferCapacity() const { return mCapacity; }

  uint32_t mFlags = 0;                             // set by the creator
  OzTextEncoding mEncoding = kOzTextEncodingMacRoman;  // of the text the agent stores

 protected:
  ITagPutterAgent* mAgent = nullptr;  // not owned; set for one entry operation
  int32_t mError = 0;
  int32_t mCapacity;
  int32_t mLeft;  // units still free
  UniChar* mBuffer = nullptr;
  int32_t mWritePos = 0;
  int32_t PutCharSlow(UTF32Char c);
  // An entry operation: `pass` writes its content twice, once scanning (unless `scan` is
  // false) and once writing, for the agent; the error code.
  template <class Pass>
  int32_t PutInTwoPasses(OzDocument* doc, ITagPutterAgent* agent, bool scan, Pass&& pass);
  bool mScanning = false;  // the style-collecting pass is running
  std::vector<UID> mCStyles;
  std::vector<UID> mPStyles;
  std::vector<UID> mRegistering;  // styles being registered (a based-on loop stops)
};
