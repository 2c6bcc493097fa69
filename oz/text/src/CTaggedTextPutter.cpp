#include "oz/CTaggedTextPutter.h"

#include <new>

#include "oz/OzUnicodeUtils.h"

CTaggedTextPutter::CTaggedTextPutter(int32_t size)
    : mCapacity(size < 256 ? 256 : size > 1024 ? 1024 : size), mLeft(mCapacity) {
  mBuffer = new (std::nothrow) UniChar[size_t(mCapacity)];
  if (!mBuffer) mError = 50, mLeft = 0;
}

CTaggedTextPutter::~CTaggedTextPutter() { delete[] mBuffer; }

int32_t CTaggedTextPutter::PutStory(OzStory* story, int32_t start, int32_t end, ITagPutterAgent* agent) {
  mAgent = agent;
  if (!(mFlags & kOzPutNoStylePass) || (mFlags & kOzPutStylePassOnly)) {
    mScanning = true;
    mCStyles.clear();
    mPStyles.clear();
    PutStoryRun(story, start, end);
    mScanning = false;
  }
  if (!(mFlags & kOzPutStylePassOnly)) {
    if (!mError) PutStoryRun(story, start, end);
    FlushBuffer(-1);
  }
  mAgent = nullptr;
  return mError;
}

// Page-item dispatch comes with the page items; until then the entry operations only flush.
int32_t CTaggedTextPutter::PutItem(const OzPageItem&, ITagPutterAgent* agent) {
  mAgent = agent;
  FlushBuffer(-1);
  mAgent = nullptr;
  return mError;
}

int32_t CTaggedTextPutter::PutItems(IOzPageItemIterator*, ITagPutterAgent* agent) {
  mAgent = agent;
  FlushBuffer(-1);
  mAgent = nullptr;
  return mError;
}

int32_t CTaggedTextPutter::PutCStyleDef(const OzCharacterStyleInfo&) { return mError; }
int32_t CTaggedTextPutter::PutPStyleDef(const OzParagraphStyleInfo&) { return mError; }
int32_t CTaggedTextPutter::PutStoryRun(const OzStory*, int32_t, int32_t) { return mError; }
int32_t CTaggedTextPutter::PutTextItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutImageItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutNoneItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutGroupItem(const OzPageItem&) { return mError; }

int32_t CTaggedTextPutter::PutChar(UTF32Char c) {
  if (c > 0x10FFFF || !mBuffer) return mError;
  int32_t need = c > 0xFFFF ? 2 : 1;
  // A pair that does not fit whole goes into the next buffer.
  if (mLeft < need) FlushBuffer(-1);
  if (mLeft < need) return mError;
  int32_t n = OzUnicodeUtils::UTF32CharToUniChars(c, mBuffer + mWritePos);
  mWritePos += n;
  mLeft -= n;
  return mError;
}

int32_t CTaggedTextPutter::PutSysChar(uint8_t b) {
  UTF32Char c = b < 0x80 ? UTF32Char(b) : OzUnicodeUtils::SysCharToUTF32Char(b);
  return PutChar(c ? c : UTF32Char('?'));
}

int32_t CTaggedTextPutter::FlushBuffer(int32_t c) {
  if (!mError && mAgent && mWritePos > 0) mError = mAgent->PutText(mBuffer, uint32_t(mWritePos));
  mWritePos = 0;
  mLeft = mBuffer ? mCapacity : 0;
  if (!mError && c != -1) PutChar(UTF32Char(c));
  return mError;
}

int32_t CTaggedTextPutter::NotifyNewPAttrRun(OzParagraphAttributeMgr& run) {
  if (!mError && mAgent) mError = mAgent->OnNewPAttrRun(run);
  return mError;
}

int32_t CTaggedTextPutter::NotifyNewCAttrRun(OzCharacterAttributeMgr& run) {
  if (!mError && mAgent) mError = mAgent->OnNewCAttrRun(run);
  return mError;
}

int32_t CTaggedTextPutter::NotifyPageItemEnter(const OzPageItem& item) {
  if (!mError && mAgent) mError = mAgent->OnPageItemEnter(item);
  return mError;
}

int32_t CTaggedTextPutter::NotifyPageItemExit(const OzPageItem& item) {
  if (!mError && mAgent) mError = mAgent->OnPageItemExit(item);
  return mError;
}

int32_t CTaggedTextPutter::IndexOfStyleIDInList(UID uid, const std::vector<UID>& list) {
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == uid) return int32_t(i);
  return -1;
}
