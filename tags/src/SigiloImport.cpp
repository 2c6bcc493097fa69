// The import driver and the scanner agent's text, style and error operations.
#include "tags/SigiloImport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "indesign/ICommand.h"
#include "mac/Appearance.h"
#include "mac/OSUtils.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextStream.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"
#include "tags/XClasses.h"

namespace {

// Reads tagged text from a stream into a story. sigilo_gettext prepares the document, runs a
// SigiloScanner over the stream with a SigiloScannerAgent as its receiver, and turns the errors
// counted on the way into one closing alert. The agent writes text, styles and, if asked, error
// messages at the insertion point of its current story, which changes as nested boxes open and
// close. An operation that fails leaves its code in mError and its tag in mErrorToken, and
// FinishOperation writes both out and clears them.
constexpr UniChar kCR = 13;
// About two seconds, as a tick is roughly a sixtieth of a second.
constexpr uint32_t kRedrawTicks = 121;
constexpr int32_t kErrorTextUnits = 256;

// Copies a length-prefixed string whose first byte holds the count. The capacity includes that
// byte: with a capacity of 4, a string of 10 is cut to 3. A null source gives an empty string.
void CopyPString(unsigned char* to, size_t capacity, const unsigned char* from) {
  size_t n = from ? std::min<size_t>(from[0], capacity - 1) : 0;
  to[0] = UInt8(n);
  if (n) std::memcpy(to + 1, from + 1, n);
}

// Writes 42 as the bytes 2, '4', '2'. The longest 64-bit value takes 20 characters, so 21 bytes
// with the count, and the callers' 24 are enough.
void Decimal(long n, unsigned char* p) {
  char digits[24];
  int len = std::snprintf(digits, sizeof digits, "%ld", n);
  p[0] = UInt8(len);
  std::memcpy(p + 1, digits, size_t(len));
}

// Appends a length-prefixed system string within the capacity (terminator kept).
void AppendSys(const unsigned char* p, unsigned short* out, unsigned long capacity, unsigned long* used) {
  // At least one unit and the terminator must fit. With a capacity of 256, nothing more is added
  // once 255 units are used.
  if (!p || !p[0] || *used + 1 >= capacity) return;
  int32_t n = OzUnicodeUtils::SysCharToUniChar(p + 1, p[0], out + *used, int32_t(capacity - 1 - *used));
  *used += static_cast<unsigned long>(n);
  out[*used] = 0;
}

void AppendItem(int16_t item, unsigned short* out, unsigned long capacity, unsigned long* used) {
  if (*used + 1 >= capacity) return;
  // The text is written over the current terminator, and the loop below then moves the count to
  // the new one.
  GetIndUString(out + *used, capacity - *used, kSigiloTextsList, item);
  while (out[*used]) ++*used;
}

}  // namespace

void sigilo_formaterror(const unsigned char* message, const unsigned char* token, long number,
                        unsigned short* out, unsigned long capacity) {
  if (!out || capacity == 0) return;
  // The count is shared by all the append calls below. Each continues at the terminator the last
  // one left, so a long message uses up the room for the parts after it.
  unsigned long used = 0;
  out[0] = 0;
  AppendItem(11, out, capacity, &used);
  AppendSys(message, out, capacity, &used);
  if (token && token[0]) {
    AppendItem(14, out, capacity, &used);
    AppendSys(token, out, capacity, &used);
  }
  // The number is a part of its own: it does not need a token.
  if (number != 0) {
    unsigned char digits[24];
    Decimal(number, digits);
    AppendItem(15, out, capacity, &used);
    AppendSys(digits, out, capacity, &used);
  }
  AppendItem(13, out, capacity, &used);
}

// ---- The agent

SigiloScannerAgent::SigiloScannerAgent(const SigiloScanner& scanner, XStory* story, bool insertErrors,
                                       const OzTextStream* stream)
    : OzStoryTSAgent(story), mScanner(scanner), mStream(stream), mInsertErrors(insertErrors) {
  // Compared with the insertion point in OnCompleted, to see whether text follows the last return.
  mParagraphStart = InsertionPoint();
  if (story && story->GetDocument()) story->GetDocument()->GetPasteboardBounds(mPasteboard);
  mRedrawTick = TickCount();
}

SigiloScannerAgent::~SigiloScannerAgent() {
  // Only levels 0..7 hold stories; a deeper level only counted boxes nested too deep.
  // The reader's attributes end bound to the main story again.
  for (int32_t level = std::min<int32_t>(mLevel, kMaxLevel); level >= 0; --level) {
    // Goes from the deepest box outwards, each step restoring the story around it, so the main
    // story is the last one set.
    sigilo_flowstate& f = mFlow[level];
    if (f.active && f.outerStory) SetStory(f.outerStory.get());
    f.outerStory.reset();
    f.active = false;
  }
}

XStory* SigiloScannerAgent::GetStory() const { return static_cast<XStory*>(mStory.get()); }

void SigiloScannerAgent::SetStory(XStory* story) {
  mStory = OzRef<OzStory>::Retain(story);
  // The running attributes act on the story they are bound to. Without this they would go on
  // changing the former story after a switch.
  if (mAttributes && story) mAttributes->SetAgents(*story);
}

long SigiloScannerAgent::InsertionPoint() const { return mStory ? mStory->TextSelection()->mStart : -1; }

// Level -1 is the main story; a box level counts only while its flow is active. In a box nested
// too deep there is no target, and PutText drops its text without an error.
bool SigiloScannerAgent::HasValidTarget() const {
  if (!mStory) return false;
  return mLevel == -1 || (mLevel >= 0 && mLevel <= kMaxLevel && mFlow[mLevel].active);
}

void SigiloScannerAgent::SetErrorTag() {
  const unsigned char* token = mScanner.GetErrorToken();
  CopyPString(mErrorToken, sizeof mErrorToken, token);
}

void SigiloScannerAgent::SetErrorTag(const char* token) {
  size_t n = std::min<size_t>(std::strlen(token), sizeof mErrorToken - 1);
  mErrorToken[0] = UInt8(n);
  std::memcpy(mErrorToken + 1, token, n);
}

void SigiloScannerAgent::FinishOperation() {
  // Errors 11 and 16 put no message into the text, but are cleared like the others, so the next
  // operation doesn't inherit them.
  if (mError && mError != 11 && mError != 16 && mInsertErrors) InsertError(kSigiloAgentErrors, mError, mErrorToken, 0);
  mError = 0;
  mErrorToken[0] = 0;
}

// A message at the insertion point, in the attributes of the import's start.
void SigiloScannerAgent::PutMessage(const unsigned char* message, const unsigned char* token, long number) {
  unsigned short text[kErrorTextUnits];
  sigilo_formaterror(message, token, number, text, kErrorTextUnits);
  unsigned long n = 0;
  while (text[n]) ++n;
  OzCharacterAttributeMgr& chars = mStory->CHalf();
  // Saved and put back around the message, so that the text after it keeps the attributes it had.
  OzCharacterAttributeMgr::OzCAttributeSet saved(chars.GetAgent());
  chars.SetAttributes(mErrorAttributes);
  mStory->PutText(text, n);
  chars.SetAttributes(saved);
}

void SigiloScannerAgent::InsertError(int16_t list, int32_t code, const unsigned char* token, long number) {
  if (!mStory) return;
  ++mErrorCount;
  Str255 message;
  GetIndString(message, list, int16_t(code));
  // A code without a text in its list gets the general text 12, so the message is not empty.
  if (!message[0]) GetIndString(message, kSigiloTextsList, 12);
  PutMessage(message, token, number);
}

void SigiloScannerAgent::InsertNativeError(int32_t code, const unsigned char* token, long number) {
  if (!mStory) return;
  PMString host = ErrorUtils::PMGetErrorString(ErrorCode(code));
  Str255 message;
  CopyPMToSysString(host, message, int32_t(sizeof message));
  // Unlike InsertError there is no general text: an error the host has no words for is neither
  // shown nor counted.
  if (!message[0]) return;
  ++mErrorCount;
  PutMessage(message, token, number);
}

int32_t SigiloScannerAgent::OnInit(OzTextAttributeMgr& attributes) {
  OzStoryTSAgent::OnInit(attributes);
  mAttributes = &attributes;
  attributes.CHalf().SetFaceFlags(0, &attributes.PHalf());
  // Taken after the face flags are cleared, so error messages appear without them whatever the
  // story had at that point.
  mErrorAttributes = OzCharacterAttributeMgr::OzCAttributeSet(attributes.CHalf().GetAgent());
  return 0;
}

int32_t SigiloScannerAgent::OnNewParagraph(OzTextAttributeMgr&) {
  ProcessTopAlignedAnchoredItems();
  // Progress of a long import shows in the main story only.
  if (mLevel == -1 && mStory) {
    uint32_t now = TickCount();
    if (now - mRedrawTick >= kRedrawTicks) {
      if (OzDocument* doc = mStory->GetDocument()) doc->UpdateViews();
      mRedrawTick = now;
    }
  }
  return 0;
}

int32_t SigiloScannerAgent::OnScannerError(int32_t code, const unsigned char* token, int32_t number) {
  // Code 16 is the one that returns an error to the reader, with the load error's number as the
  // alert's parameter. Other codes become a message in the story, if wanted, and return 0.
  if (code == 16) {
    unsigned char digits[24];
    Decimal(mScanner.GetXlationLoadError(), digits);
    OzAlert::ParamText(digits);
    return OzAlert::MapError(6);
  }
  if (mInsertErrors && HasValidTarget()) InsertError(kSigiloReaderErrors, code, token, number);
  return 0;
}

void SigiloScannerAgent::OnCompleted(OzTextAttributeMgr&) {
  if (!HasValidTarget()) return;
  // The last paragraph has no return of its own to bring its attributes.
  if (InsertionPoint() != mParagraphStart) mStory->ApplyParagraphAttributes();
  ProcessTopAlignedAnchoredItems();
}

int32_t SigiloScannerAgent::PutText(unsigned short* units, uint32_t count) {
  if (!HasValidTarget() || count == 0) return 0;
  // Only the last unit is checked, so a return counts here when it ends the chunk. Without one,
  // pending requests wait for a later call.
  if (units[count - 1] != kCR || (!mLeadingPending && !mSpaceAfterPending)) {
    if (!mStory->PutText(units, count)) return 28;
    if (units[count - 1] == kCR) mParagraphStart = InsertionPoint();
    return 0;
  }
  // What anchored items ask of their paragraph goes to the paragraph this return ends, not
  // into the running attributes that the following paragraphs take.
  OzParagraphAttributeMgr& para = mStory->PHalf();
  double leading = 0, spaceAfter = 0;
  bool relative = false;
  const bool hadLeading = para.GetParagraphLeading(&leading, &relative);
  const bool hadSpaceAfter = para.GetSpaceAfter(&spaceAfter);
  if (mLeadingPending) para.SetParagraphLeading(mLeading, false);
  // Space after is added to what the paragraph has, while leading replaces it. With 6 running and
  // 4 asked for, this return is written with 10, and 6 is set again below.
  if (mSpaceAfterPending) para.SetSpaceAfter((hadSpaceAfter ? spaceAfter : 0) + mSpaceAfter);
  // The result is kept, not acted on yet, since the running attributes must be restored and the
  // requests cleared even when the text could not be put.
  const bool put = mStory->PutText(units, count);
  if (mLeadingPending) {
    // A value that was not set before is cleared, not set to 0, so the paragraph goes on taking it
    // from its style.
    if (hadLeading) para.SetParagraphLeading(leading, relative);
    else para.ClearParagraphLeading();
  }
  if (mSpaceAfterPending) {
    if (hadSpaceAfter) para.SetSpaceAfter(spaceAfter);
    else para.ClearSpaceAfter();
  }
  mLeadingPending = mSpaceAfterPending = false;
  if (!put) return 28;
  mParagraphStart = InsertionPoint();
  return 0;
}

int32_t SigiloScannerAgent::PutIDTaggedText(const unsigned short* units, uint32_t count) {
  if (!HasValidTarget()) return 0;
  int32_t err = mStory->PutIDTaggedText(units, count);
  if (err) {
    SetErrorTag();
    InsertNativeError(err, mErrorToken, 0);
  } else {
    // The inserted text may contain returns of its own, so the paragraph's start is looked up, not
    // taken from the insertion point.
    mParagraphStart = mStory->FindParagraphContaining(InsertionPoint()).first;
  }
  return 0;
}

namespace {
// The name of a style info as a zero-terminated copy.
template <class Info>
UID FindOwnKind(Info& info);
template <>
UID FindOwnKind(OzParagraphStyleInfo& info) {
  return info.ParagraphAttributes().FindStyleID(info.GetName());
}
template <>
UID FindOwnKind(OzCharacterStyleInfo& info) {
  return info.FindStyleID(info.GetName());
}

// A style of the info's name added unless the document has one (a definition never alters
// a style the document has); applied before any definition, it starts from Normal (else
// None, both of `ids`) under its own name. False when it could not be added.
template <class Info, class StyleIDs>
bool AddUnlessPresent(Info& info, bool applied, StyleIDs& ids) {
  if (FindOwnKind(info).IsValid()) return true;
  if (applied) {
    // Set loads another style into info and its name with it, so the own name is copied first and
    // put back afterwards.
    UniChar name[OzCharacterStyleInfo::kNameCapacity];
    std::memcpy(name, info.GetName(), sizeof name);
    if (!info.Set(ids.GetNormalStyleID())) info.Set(ids.GetNoneStyleID());
    info.SetName(name);
  }
  return info.AddToDocument();
}
}  // namespace

int32_t SigiloScannerAgent::AddPStyle(OzParagraphStyleInfo& info, bool applied) {
  // Set before the attempt, since FinishOperation quotes the tag in its message and then clears
  // it.
  SetErrorTag(applied ? "@...:" : "@...=[]");
  if (!AddUnlessPresent(info, applied, info.ParagraphAttributes())) mError = 1;
  FinishOperation();
  return 0;
}

int32_t SigiloScannerAgent::AddCStyle(OzCharacterStyleInfo& info, bool applied) {
  SetErrorTag(applied ? "@...:" : "@...=");
  if (!AddUnlessPresent(info, applied, info)) mError = 1;
  FinishOperation();
  return 0;
}

// ---- The driver

int16_t sigilo_gettext(XStory* story, OzTextStream* stream, const sigiloprefs* prefs) {
  if (!story || !stream) return -50;
  // Unlike an export, an import leaves these settings in sigilo_settings when it returns.
  if (prefs) sigilo_settings = *prefs;
  const sigiloprefs& s = sigilo_settings;
  OzDocument* doc = story->GetDocument();
  if (!doc) return -50;
  OzWaitCursor busy;
  bool undoOff = !(s.flags1 & kSigiloKeepUndo);
  bool frozen = (s.flags0 & kSigiloFreezeViews) != 0;
  if (undoOff) doc->EnableUndo(false);  // does nothing in this build: one undo step stays
  if (frozen) doc->FreezeViews(true);
  // From here to FinishTextInsertion there is no early return, so views and undo are switched back
  // after a failed run too.
  story->StartTextInsertion();
  int32_t result;
  {
    // Scanner and agent live in this block because the agent's destructor returns from open boxes
    // to the main story, which must happen before the insertion is finished.
    SigiloScanner scanner(doc);
    SigiloScannerAgent agent(scanner, story, (s.flags0 & kSigiloInsertErrors) != 0, stream);
    uint32_t mode = 0;
    if (s.flags0 & kSigiloInterpret) mode |= kOzScanTags;
    if (s.flags0 & kSigiloQuotes) mode |= kOzScanTypographic;
    scanner.mFlags = mode;
    result = scanner.Run(*stream, &agent);
    // An error of the run itself takes precedence. Otherwise one inserted message gives alert 4,
    // and several give alert 5 with their count, such as "3", as its parameter.
    if (result == 0 && agent.GetErrorCount() > 0) {
      if (agent.GetErrorCount() > 1) {
        unsigned char digits[24];
        Decimal(agent.GetErrorCount(), digits);
        OzAlert::ParamText(digits);
        result = OzAlert::MapError(5);
      } else {
        result = OzAlert::MapError(4);
      }
    }
  }
  story->FinishTextInsertion();
  if (frozen) doc->FreezeViews(false);
  if (undoOff) doc->EnableUndo(true);
  return int16_t(result);
}
