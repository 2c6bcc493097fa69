// The run loop, the steps and the dispatch of tag elements.
#include "tags/SigiloScanner.h"

#include <algorithm>
#include <cstring>

#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzTextStream.h"
#include "SigiloPlainText.h"

namespace {
constexpr int32_t kCR = 13;
using sigilo::IsPlainText;
}  // namespace

SigiloScanner::SigiloScanner(OzDocument* doc)
    : CTaggedTextScanner(doc),
      mCurrentStyle(doc),
      // A source's first characters are compared kXKey at a time, past the buffer's end too.
      mMainBuf(new uint32_t[2 * kBufferChars + kXKey]()),
      mXOut(new uint32_t[kMaxReplacement]),
      mPStyleInfo(doc),
      mCStyleInfo(doc) {
  sigilo_initscanner(false);
}

SigiloScanner::~SigiloScanner() { ReleaseTranslationTable(); }

void SigiloScanner::sigilo_initscanner(bool keep) {
  mEvent = kEventInit;
  mOneShotNoBreak = false;
  mError = 0;
  mErrorParam = 0;
  mErrorToken[0] = 0;
  mXOutOn = false;
  mXOutPos = mXOutLen = 0;
  mMainPos = mMainRemain = mMainEnd = mMainStart = mConsumed = 0;
  mXFoundAt = -1;
  mStreamEnded = false;
  mInputFailed = false;
  mScanState = kInText;
  mTagState = kDefNormal;
  mMacroOn = false;
  mMacroPos = mMacroSavedRemain = 0;
  mMacroBuf.clear();
  mHiddenKind = 0;
  mLinkOpen = false;
  mAttrStack.clear();
  mOriginActive = mOriginSticky = false;
  if (!keep) {
    mVersion = 2.0;
    mCharSet = 0;
    ReleaseTranslationTable();
    mMacros.clear();
  }
}

// The translation table outlives the run, whether it was completed or stopped by the
// agent: Reset keeps it for the next stream, and only construction, a new table or the
// scanner's end release it.
void SigiloScanner::sigilo_finalizescanner() {}

int32_t SigiloScanner::Reset() {
  sigilo_initscanner(true);
  return CTaggedTextScanner::Reset();
}

void SigiloScanner::ClearError() {
  mError = 0;
  mErrorToken[0] = 0;
  mErrorParam = 0;
}

int32_t SigiloScanner::SetErrorWeak(int32_t code) {
  if (!mError) mError = code;
  return code;
}

void SigiloScanner::SetCurrentStyleAttributes(const OzTextAttributeMgr& attributes) {
  mCurrentStyle = attributes;
  mCurrentStyle.CHalf().ResetAttributes();
}

void SigiloScanner::SetErrorTokenChar(int32_t c) {
  mErrorToken[0] = 1;
  mErrorToken[1] = UInt8(c < 32 || c > 255 ? '?' : c);
}

bool SigiloScanner::StreamFailed() const {
  // Bytes the read-ahead could not decode fail the run once reading reaches them: an
  // encoding tag before them reads them again in its own encoding.
  return (mInputFailed && mMainPos >= mMainEnd) || (mStream && mStream->bad());
}

int32_t SigiloScanner::EndRun(int32_t result) {
  mAgent = nullptr;
  mStream = nullptr;
  return result;
}

int32_t SigiloScanner::Run(OzTextStream& stream, ITagScannerAgent* agent) {
  if (!mCache) return 50;  // nothing can be delivered without the cache
  mAgent = agent;
  mStream = &stream;
  for (;;) {
    if (StreamFailed()) return EndRun(-36);
    if (mError && mAgent) {
      if (int32_t r = mAgent->OnScannerError(mError, mErrorToken, mErrorParam)) return EndRun(r);
    }
    int32_t r = 0;
    switch (mEvent) {
      case kEventInit:
        r = NotifyAgent(&ITagScannerAgent::OnInit);
        SetCurrentStyleAttributes(mAttributes);
        break;
      case kEventText: {
        bool paragraph = mLastChar == kCR;
        r = FlushOutputCache();
        if (!r && paragraph) r = NotifyAgent(&ITagScannerAgent::OnNewParagraph);
        break;
      }
      case kEventPageNumberPrevious:
      case kEventPageNumberCurrent:
      case kEventPageNumberNext: {
        static const OzPagePositionType kPositions[] = {kOzPagePrevious, kOzPageCurrent, kOzPageNext};
        CMgr().SetPageNumberPosition(kPositions[mEvent - kEventPageNumberPrevious]);
        PutChar(24);
        r = FlushOutputCache();
        CMgr().ClearPageNumberPosition();
        mLastChar = ' ';  // after the event, a quote that follows opens
        break;
      }
      case kEventNextColumn:
      case kEventNextFrame:
        CMgr().SetGotoNextX(mEvent == kEventNextColumn ? 1 : 3);
        PutChar(kCR);
        r = FlushOutputCache();
        CMgr().ClearGotoNextX();
        mLastChar = ' ';
        if (!r) r = NotifyAgent(&ITagScannerAgent::OnNewParagraph);
        break;
      case kEventPStyleDefined:
      case kEventPStyleMissing:
        if (mAgent) r = mAgent->AddPStyle(mPStyleInfo, mEvent == kEventPStyleMissing);
        break;
      case kEventCStyleDefined:
      case kEventCStyleMissing:
        if (mAgent) r = mAgent->AddCStyle(mCStyleInfo, mEvent == kEventCStyleMissing);
        break;
      case kEventTextBox:
      case kEventPageItem:
        if (mAgent) r = mAgent->PutPageItem(*mItem, mItemOptions);
        break;
      case kEventTextBoxEnd:
        if (mAgent) r = mAgent->ExitTextItem(mItemOptions);
        break;
      case kEventGroup:
        if (mAgent) r = mAgent->GroupItems(mGroup.data(), uint32_t(mGroup.size()));
        break;
      case kEventMaster:
        if (mAgent) r = mAgent->ApplyMaster(mMasterIndex, mMasterP, mMasterF);
        break;
      case kEventHiddenText:
        if (mAgent)
          r = mAgent->PutHiddenText(mHiddenKind, reinterpret_cast<const unsigned short*>(mHiddenText.data()),
                                    uint32_t(mHiddenText.length()));
        break;
      case kEventLinkStart:
        if (mAgent) r = mAgent->ApplyTag(nullptr, -1);
        break;
      case kEventLink:
        if (mAgent) r = mAgent->ApplyTag(&mLink, mLinkEnd ? -1 : mLinkIndex);
        break;
      case kEventIDTaggedText:
        if (mAgent)
          r = mAgent->PutIDTaggedText(reinterpret_cast<const unsigned short*>(mIDTaggedText.data()),
                                      uint32_t(mIDTaggedText.length()));
        break;
      case kEventEnd:
        NotifyAgent(&ITagScannerAgent::OnCompleted);
        sigilo_finalizescanner();
        return EndRun(0);
      default:
        break;
    }
    if (r) return EndRun(r);
    sigilo_stepscanner();
  }
}

void SigiloScanner::sigilo_stepscanner() {
  // Tested here: a step follows every tag and paragraph, a pending style or no-break is rare.
  if (mEvent == kEventPStyleMissing || mEvent == kEventCStyleMissing) CompletePendingStyle();
  const bool boxEnded = mEvent == kEventTextBoxEnd;
  mHiddenKind = 0;
  if (mOneShotNoBreak) ResetOneShotNoBreak();
  EmptyOutputCache();
  ClearError();
  mEvent = kEventNone;
  if (boxEnded && !sigilo_popattribstate(true)) {
    // The end of a box without its state on the stack (popped by "&-"): reported, read on.
    SetErrorToken("&te");
    mEvent = kEventError;
    return;
  }
  for (;;) {
    switch (mScanState) {
      case kInTag:
        sigilo_scaninterptag();
        if (mEvent == 7 || (mEvent >= 10 && mEvent <= kEventEnd)) {
          mLastChar = ' ';
          return;
        }
        if (sigilo_outputifneeded()) return;
        if (mError) {
          mEvent = kEventError;
          return;
        }
        break;
      case kAfterAt:
        ScanStyleSheet();
        if (mEvent != kEventNone) return;
        if (mError) {
          mEvent = kEventError;
          return;
        }
        break;
      default: {
        // Plain text goes straight from the buffer (or a translation's replacement) into
        // the cache, as much as both hold; everything that may be markup, a control
        // character, a quote, a dash or a character of two units takes the general way.
        const bool replacing = mXOutOn;
        int32_t* pos = replacing ? &mXOutPos : &mMainPos;
        if (int32_t n = std::min(replacing ? mXOutLen - mXOutPos : mMainRemain, kOutputCacheUnits - 1 - mCacheCount);
            n > 0) {
          const uint32_t* from = (replacing ? mXOut.get() : mMainBuf.get()) + *pos;
          UniChar* to = mCache + mCacheCount;
          int32_t k = 0;
          while (k < n && IsPlainText(from[k])) {
            to[k] = UniChar(from[k]);
            ++k;
          }
          if (k > 0) {
            *pos += k;
            if (!replacing) mMainRemain -= k;
            mCacheCount += k;
            mLastChar = int32_t(from[k - 1]);
            if (OutputCacheIsFull() && sigilo_outputifneeded()) return;
            continue;
          }
        } else if (!replacing && !mMacroOn && mMainRemain == 0) {
          if (int32_t k = TakePlainText(); k > 0) {
            mCacheCount += k;
            mLastChar = mCache[mCacheCount - 1];
            if (OutputCacheIsFull() && sigilo_outputifneeded()) return;
            continue;
          }
        }
        int32_t c = sigilo_getchar();
        if (c >= 0 && IsPlainText(uint32_t(c))) {
          if (mCacheCount < kOutputCacheUnits - 1) {
            mCache[mCacheCount++] = UniChar(c);
            mLastChar = c;
            if (!OutputCacheIsFull() || !sigilo_outputifneeded()) continue;
            return;
          }
        }
        if (c == -1) {
          if (sigilo_outputifneeded()) return;
          mEvent = kEventEnd;
          return;
        }
        // A pair (or the high half that starts one) goes into a block with room for both
        // units: the agent never sees a block that ends inside a pair.
        if ((c > 0xFFFF || OzUniIsHighSurrogate(uint32_t(c))) && mCacheCount + 2 > kOutputCacheUnits - 1 &&
            sigilo_outputifneeded()) {
          sigilo_ungetchar();
          return;
        }
        if ((c == '<' || c == '@') && (mFlags & kOzScanTags)) {
          mScanState = c == '<' ? kInTag : kAfterAt;
          if (sigilo_outputifneeded()) return;
          break;
        }
        if ((c == 11 || c == 12) && !(mFlags & kOzScanRawControls)) {
          if (sigilo_outputifneeded()) {
            sigilo_ungetchar();
            return;
          }
          mEvent = c == 11 ? kEventNextColumn : kEventNextFrame;
          return;
        }
        ScanTextChar(c);
        if ((OutputCacheIsFull() || c == kCR) && sigilo_outputifneeded()) return;
        if (mError) {
          mEvent = kEventError;
          return;
        }
        break;
      }
    }
  }
}

bool SigiloScanner::sigilo_outputifneeded() {
  if (OutputCacheIsEmpty()) return false;
  if (mTagState == kDefNormal) {
    mEvent = kEventText;
    return true;
  }
  EmptyOutputCache();  // definition lines are not text
  if (mLastChar != kCR) return false;
  static const int32_t kEndEvents[] = {0, 4, 6, 8, 9};
  if (mTagState == kDefHeader) {
    mTagState = kDefNormal;
    return false;
  }
  mEvent = kEndEvents[mTagState];
  mTagState = kDefNormal;
  return true;
}

void SigiloScanner::sigilo_scaninterptag() {
  if (mTagState == kDefColor || mTagState == kDefHJ) return SkipDefinitionTag();
  int32_t c = sigilo_getchar();
  SetErrorTokenChar(c);
  switch (c) {
    case ' ':
    case '\t':
    case 'x':
      return;
    case '>':
      mScanState = kInText;
      return;
    case '<':
      PutTextChar('<');
      mScanState = kInText;
      return;
    case -1:
      mEvent = kEventEnd;
      return;
    case kCR:
      sigilo_ungetchar();
      mScanState = kInText;
      SetError(13);
      return;
    case '\'':
      ScanComment();
      return;
    case ':': {
      int32_t n = sigilo_getchar();
      if (n == kCR) {
        int32_t lf = sigilo_getchar();
        if (lf != 10 && lf != -1) sigilo_ungetchar();
      } else if (n == '>') {
        SetError(1);
        mScanState = kInText;
      } else if (n == -1) {
        SetError(12);
        mEvent = kEventEnd;
      }
      return;
    }
    case 'v':
      ScanVersion();
      return;
    case 'e':
      ScanEncodingTag();
      return;
    case '\\':
      ScanEscape();
      return;
    case '&':
      ScanFamily(c);
      return;
    case '*':
      ScanParagraphTag();
      return;
    case '^':
      ScanCaretTag();
      return;
    case '@':
      ScanCharacterStyleTag();
      return;
    case '!':
      ScanMacroCall();
      return;
    case 'A':
      ScanHiddenTag();
      return;
    case '#':
      ScanHashTag();
      return;
    case 'P': case 'B': case 'I': case 'O': case 'S': case 'U': case 'W': case '/': case 'K': case 'H':
    case '+': case '-': case 'V': case '~': case '$': case 'a': case 'f': case 'z': case 'c': case 's':
    case 'h': case 'y': case 'k': case 't': case 'b': case 'N':
      ScanCharacterTag(c);
      return;
    default:
      SetError(2);  // the tags of this character are not read here
      return;
  }
}

void SigiloScanner::ScanComment() {
  for (;;) {
    int32_t c = sigilo_getchar();
    if (c == '\'') return;
    if (c == -1) {
      SetError(12);
      mEvent = kEventEnd;
      return;
    }
    if (c == kCR) {
      sigilo_ungetchar();
      mScanState = kInText;
      SetError(13);
      return;
    }
    if (c == '\\') {
      if (sigilo_getchar() == kCR) sigilo_ungetchar();  // the CR is an error, the end is read next
    }
  }
}

// A family character and its letter: the translation tags here, the others unknown for now.
void SigiloScanner::ScanFamily(int32_t family) {
  static const char* const kNames[] = {"&...", "*...", "^...", "~"};
  SetErrorToken(kNames[family == '&' ? 0 : family == '*' ? 1 : family == '^' ? 2 : 3]);
  int32_t c = sigilo_getchar();
  if (c == kCR) {
    sigilo_ungetchar();
    mScanState = kInText;
    SetError(13);
    return;
  }
  if (c == '>') {
    SetErrorTokenChar(family);
    SetError(2);
    mScanState = kInText;
    return;
  }
  if (c == -1) {
    SetError(12);
    mEvent = kEventEnd;
    return;
  }
  if (family == '&' && c == 't') {
    ScanTranslationTag();
    return;
  }
  if (family == '&') {
    switch (c) {
      case '!': return ScanMacroDefinition();
      case '+':
        SetErrorToken("&+");
        return sigilo_pushattribstate();
      case '-':
        SetErrorToken("&-");
        sigilo_popattribstate(false);
        return;
      case 'C': return ScanLinkTag();
      case 'g':
        SetErrorToken("&g");
        sigilo_scanlist2(&SigiloScanner::sigilo_groupboxes, nullptr, 0, '(', ')', ',', false);
        mEvent = kEventGroup;
        return;
      case 'o':
        SetErrorToken("&o");
        sigilo_scanlist2(&SigiloScanner::sigilo_origin, nullptr, 0, '(', ')', ',', false);
        return;
      case 'm': return ScanMasterTag("&m");
      case 'p':
      case 'n':
        return ScanBoxTag(c);
      case 'l':
        // Line boxes are not part of this deliverable.
        SetErrorToken("&l...");
        return (void)SetError(2);
      case 'i': return ScanIDTaggedText();
      case 'd': return ScanDebugTag();
      default: break;
    }
  }
  if (family == '&' && c == 'h') {
    // Horizontal scaling down to 0.
    SetErrorToken("&h");
    OzCharacterAttributeMgr* chars = CharTarget();
    OzParagraphAttributeMgr* para = ParaTarget();
    OzScalingDirection d;
    double v = 1;
    if (!((chars->GetTextScaling(&d, &v) || (para && para->GetTextScaling(&d, &v))) && d == kOzHorizontalScaling)) v = 1;
    int32_t r = sigilo_scanvalue(&v, kValPercent | kValRelative | kValDollar, 0, 4);
    if (r == -1) chars->ClearTextScaling();
    else if (r) SetError(r);
    else if (!chars->SetTextScaling(kOzHorizontalScaling, v)) SetErrorWeak(28);
    return;
  }
  SetErrorTokenChar(family == '~' ? c : family);
  SetError(2);
}

void SigiloScanner::ScanVersion() {
  double v = mVersion;
  int32_t r = sigilo_scanvalue(&v, kValPlain, 0, 10000);
  if (r > 0) {
    SetError(r);
    return;
  }
  mVersion = v;
  mTagState = kDefHeader;
}

void SigiloScanner::ScanEncodingTag() {
  int32_t n = 0;
  if (sigilo_scanint(&n, kValDollar, 0, 9) != 0) n = 0;  // unreadable or "$": Mac Roman, quietly
  mCharSet = n;
  OzTextEncoding e = n == 0   ? kOzTextEncodingMacRoman
                     : n == 1 ? kOzTextEncodingWinLatin1
                     : n == 8 ? kOzTextEncodingUTF16LE
                     : n == 9 ? kOzTextEncodingUTF8
                              : kOzTextEncoding7Bit;
  // The tag's own ">" was written in the encoding it ends, not in the one it starts: read
  // it before the switch, or a wider encoding takes its byte for half of the next character.
  const int32_t next = sigilo_getchar();
  if (next == '>')
    mScanState = kInText;
  else if (next != -1)
    sigilo_ungetchar();
  SetEncoding(e);
  mTagState = kDefHeader;
}
