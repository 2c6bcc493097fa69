/*
 * Writes tagged text in up to two passes over the same content, gathering output in a small UTF-16
 * buffer that an agent receives piece by piece. The scanning pass starts with fresh style lists
 * and ends by handing each listed style to the definition hooks; the second pass writes the
 * content. Derived putters supply the Put hooks, while the dispatching, notifying and style
 * registering here are shared. All of it runs on one mError: once that is set, the agent gets no
 * further calls and the loops stop.
 */
#include "oz/CTaggedTextPutter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "indesign/IStyles.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextAttributeMgr.h"

#include "oz/OzUnicodeUtils.h"

// The capacity is kept within 256 to 1024 units: -1 gives 256, 4000 gives 1024. The lower bound
// also ensures that a surrogate pair fits into an emptied buffer. If the allocation fails, mError
// is 50 and mLeft is 0, so nothing is written through the null pointer.
CTaggedTextPutter::CTaggedTextPutter(int32_t size)
    : mCapacity(size < 256 ? 256 : size > 1024 ? 1024 : size), mLeft(mCapacity) {
  mBuffer = new (std::nothrow) UniChar[size_t(mCapacity)];
  if (!mBuffer) mError = 50, mLeft = 0;
}

CTaggedTextPutter::~CTaggedTextPutter() { delete[] mBuffer; }

// With scan set, pass runs first with mScanning true and then again with it false, so it must be
// repeatable and must check mScanning before it writes content.
template <class Pass>
int32_t CTaggedTextPutter::PutInTwoPasses(OzDocument* doc, ITagPutterAgent* agent, bool scan, Pass&& pass) {
  OzReadScope scope;  // both passes read each style and face once
  mAgent = agent;
  if (scan) {
    StartScanningPass(doc);
    pass();
    EndScanningPass(doc);
  }
  if (!(mFlags & kOzPutStylePassOnly)) {
    if (!mError) pass();
    // Sends the partly filled last buffer. This has to happen before mAgent is cleared, because
    // FlushBuffer without an agent discards the text.
    FlushBuffer(-1);
  }
  mAgent = nullptr;  // the agent serves one call
  return mError;
}

int32_t CTaggedTextPutter::PutStory(OzStory* story, int32_t start, int32_t end, ITagPutterAgent* agent) {
  // An empty range stands for the whole story: 5 to 5 becomes 0 to GetLength(). Zero characters
  // therefore cannot be asked for this way.
  if (story && start == end) {
    start = 0;
    end = story->GetLength();
  }
  // Only kOzPutNoStylePass without kOzPutStylePassOnly leaves the scan out; with both set, the
  // style pass wins. PutItem and PutItems scan regardless, which is why EndScanningPass tests the
  // same flags again before it writes definitions.
  const bool scan = !(mFlags & kOzPutNoStylePass) || (mFlags & kOzPutStylePassOnly);
  return PutInTwoPasses(story ? story->GetDocument() : nullptr, agent, scan, [&] { PutStoryRun(story, start, end); });
}

int32_t CTaggedTextPutter::PutItem(const OzPageItem& item, ITagPutterAgent* agent) {
  return PutInTwoPasses(item.GetDocument(), agent, true, [&] { DispatchPageItem(item); });
}

int32_t CTaggedTextPutter::PutItems(IOzPageItemIterator* items, ITagPutterAgent* agent) {
  OzDocument* doc = nullptr;
  // The first item's document serves for the whole list. Fetching it moves the iterator, but
  // DispatchPageItems begins with FirstObject again in each pass.
  if (items)
    if (OzPageItem* first = items->FirstObject()) doc = first->GetDocument();
  return PutInTwoPasses(doc, agent, true, [&] { DispatchPageItems(items); });
}

// Tells whether a run's overrides can be written as differences from prev; on false the caller
// writes them in full. With firstRunIsBase, prev becomes a copy of the first run, so the
// comparison finds no difference and that run gets no override tags.
bool CTaggedTextPutter::AgainstRunBefore(bool styleWritten, bool firstRunIsBase, OzCharacterAttributeMgr& prev,
                                         const OzCharacterAttributeMgr& run) {
  if (styleWritten) return true;
  if (!firstRunIsBase) return false;
  prev.SetAttributes(run);
  return true;
}

void CTaggedTextPutter::StartScanningPass(OzDocument* doc) {
  mScanning = true;
  mCStyles.clear();
  mPStyles.clear();
  if (!doc) return;
  mCStyles.reserve(size_t(doc->GetCharacterStyleCount()));
  mPStyles.reserve(size_t(doc->GetParagraphStyleCount()));
  if (mFlags & kOzPutAllStyles) {
    // Index 0 is the document's basic style, which definitions leave out.
    for (int32_t i = 1; i < doc->GetCharacterStyleCount(); i++) mCStyles.push_back(doc->GetNthCharacterStyleID(i));
    for (int32_t i = 1; i < doc->GetParagraphStyleCount(); i++) mPStyles.push_back(doc->GetNthParagraphStyleID(i));
  }
}

void CTaggedTextPutter::EndScanningPass(OzDocument* doc) {
  if (!((mFlags & kOzPutNoStylePass) && !(mFlags & kOzPutStylePassOnly)) && doc) {
    for (size_t i = 0; i < mCStyles.size() && !mError; i++) PutCStyleDef(OzCharacterStyleInfo(mCStyles[i], doc));
    for (size_t i = 0; i < mPStyles.size() && !mError; i++) PutPStyleDef(OzParagraphStyleInfo(mPStyles[i], doc));
  }
  // Cleared only after the definitions, so the hooks called above still run in the scanning state.
  mScanning = false;
}

namespace {

// A style's based-on style and, for a paragraph style, its character style and next style.
struct Links {
  UID basedOn, charStyle, next;
};
Links StyleLinks(OzDocument* doc, UID style) {
  InterfacePtr<IStyleInfo> info(doc->GetDataBase(), style, IStyleInfo::kDefaultIID);
  if (!info) return {kInvalidUID, kInvalidUID, kInvalidUID};
  return {info->GetBasedOn(), info->GetCharStyle(), info->GetNextStyle()};
}

}  // namespace

// Lists a style after the one it is based on, so definitions come out bases first: for C based on
// B based on A, the list becomes A, B, C.
void CTaggedTextPutter::RegisterCharacterStyleID(UID uid, OzDocument* doc) {
  // The document's basic style (what "no style" is based on) has no definition.
  // Styles already listed first: that is most runs, and cheaper than finding the basic style.
  if (!uid.IsValid() || !doc || IndexOfStyleIDInList(uid, mCStyles) >= 0 || uid == doc->GetNoneCharacterStyleID()) return;
  // A based-on chain that comes back to a style being registered stops there.
  if (std::find(mRegistering.begin(), mRegistering.end(), uid) != mRegistering.end()) return;
  // The stack of styles being registered, shared by both kinds. Push and pop must enclose the
  // recursion, or a style based on itself would recurse without end.
  mRegistering.push_back(uid);
  RegisterCharacterStyleID(StyleLinks(doc, uid).basedOn, doc);
  mRegistering.pop_back();
  if (IndexOfStyleIDInList(uid, mCStyles) < 0) mCStyles.push_back(uid);
}

// Puts the character style, the based-on style and the next style ahead of the style itself. If X
// and Y name each other as next, registering X lists Y and then X, since the way back to X stops
// at mRegistering.
void CTaggedTextPutter::RegisterParagraphStyleID(UID uid, OzDocument* doc) {
  if (!uid.IsValid() || !doc || IndexOfStyleIDInList(uid, mPStyles) >= 0 || uid == doc->GetNoneParagraphStyleID()) return;
  if (std::find(mRegistering.begin(), mRegistering.end(), uid) != mRegistering.end()) return;
  const Links links = StyleLinks(doc, uid);
  mRegistering.push_back(uid);
  RegisterCharacterStyleID(links.charStyle, doc);
  RegisterParagraphStyleID(links.basedOn, doc);
  // The next style too, so that a reader finds it defined when this definition names it.
  RegisterParagraphStyleID(links.next, doc);
  mRegistering.pop_back();
  if (IndexOfStyleIDInList(uid, mPStyles) < 0) mPStyles.push_back(uid);
}

// The exit call follows only when the item was put without error, so an agent cannot count on one
// exit for each enter. No document or an invalid UID is error 3, an item of none of the four kinds
// error 4.
int32_t CTaggedTextPutter::DispatchPageItem(const OzPageItem& item) {
  if (mError) return mError;
  if (!item.GetDocument() || !item.GetUID().IsValid()) return mError = 3;
  if (int32_t r = NotifyPageItemEnter(item)) return r;
  int32_t r;
  if (item.IsTextItem())
    r = PutTextItem(item);
  else if (item.IsImageItem())
    r = PutImageItem(item);
  else if (item.IsNoneItem())
    r = PutNoneItem(item);
  else if (item.IsGroupItem())
    r = PutGroupItem(item);
  else
    r = mError = 4;
  return r ? r : NotifyPageItemExit(item);
}

int32_t CTaggedTextPutter::DispatchPageItems(IOzPageItemIterator* items) {
  if (!items) return mError;
  for (OzPageItem* item = items->FirstObject(); item; item = items->NextObject())
    if (int32_t r = DispatchPageItem(*item)) return r;
  return 0;
}

// The default hooks write nothing and pass on the current error, so a derived putter overrides
// just those it needs.
int32_t CTaggedTextPutter::PutCStyleDef(const OzCharacterStyleInfo&) { return mError; }
int32_t CTaggedTextPutter::PutPStyleDef(const OzParagraphStyleInfo&) { return mError; }
int32_t CTaggedTextPutter::PutStoryRun(const OzStory*, int32_t, int32_t) { return mError; }
int32_t CTaggedTextPutter::PutTextItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutImageItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutNoneItem(const OzPageItem&) { return mError; }
int32_t CTaggedTextPutter::PutGroupItem(const OzPageItem&) { return mError; }

// Values above 0x10FFFF are dropped without setting an error.
int32_t CTaggedTextPutter::PutCharSlow(UTF32Char c) {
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

// Copies in pieces as large as the free space: 1500 units into an empty buffer of 1024 go as 1024,
// a flush, then 476.
int32_t CTaggedTextPutter::PutUnits(const UniChar* units, int32_t n) {
  while (n > 0 && mBuffer && !mError) {
    if (mLeft == 0) FlushBuffer(-1);
    if (mLeft == 0) break;
    const int32_t k = std::min(n, mLeft);
    std::memcpy(mBuffer + mWritePos, units, size_t(k) * sizeof(UniChar));
    mWritePos += k;
    mLeft -= k;
    units += k;
    n -= k;
  }
  return mError;
}

int32_t CTaggedTextPutter::PutSysChar(uint8_t b) {
  UTF32Char c = b < 0x80 ? UTF32Char(b) : OzUnicodeUtils::SysCharToUTF32Char(b);
  // A byte without a mapping, and the zero byte itself, come out as a question mark.
  return PutChar(c ? c : UTF32Char('?'));
}

// Empties the buffer whether or not the agent took the text, so after an error the rest is
// discarded. A c other than -1 becomes the first character of the emptied buffer.
int32_t CTaggedTextPutter::FlushBuffer(int32_t c) {
  if (!mError && mAgent && mWritePos > 0) mError = mAgent->PutText(mBuffer, uint32_t(mWritePos));
  mWritePos = 0;
  mLeft = mBuffer ? mCapacity : 0;
  if (!mError && c != -1) PutChar(UTF32Char(c));
  return mError;
}

// The agent's result becomes mError, so a nonzero answer from any notification ends the whole job.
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

// Searches from the end, where recently registered styles are; returns -1 when uid is not listed.
int32_t CTaggedTextPutter::IndexOfStyleIDInList(UID uid, const std::vector<UID>& list) {
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == uid) return int32_t(i);
  return -1;
}
