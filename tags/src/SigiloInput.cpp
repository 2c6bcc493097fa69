// The character level: the look-ahead buffer and translation, encodings, text characters,
// backslash escapes, the one-shot no-break, and translation tables with their files.
#include <algorithm>
#include <cstring>

#include "mac/Files.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzTextStream.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloScanner.h"
#include "SigiloPlainText.h"

namespace {

constexpr int32_t kCR = 13;
constexpr uint32_t kZeroWidthSpace = 0x200B;
using sigilo::IsPlainText;

size_t EntryBytes(int32_t srclen, int32_t replen) {
  return 12 + 4 * (size_t(srclen) + size_t(replen));
}

xentry* EntryAt(Handle table, int32_t offset) {
  return reinterpret_cast<xentry*>(*table + offset);
}

}  // namespace

// ---- Look-ahead buffer

namespace {

// The first of `same` (entries of one first character, in the table's order: longest first,
// then entry order) whose source lies at `at`, which holds `avail` characters.
inline const SigiloScanner::XCandidate* MatchCandidates(const std::vector<SigiloScanner::XCandidate>& same,
                                                        const uint32_t* at, int32_t avail, Handle table) {
  for (const SigiloScanner::XCandidate& x : same) {
    if (x.srclen > avail) continue;
    // Without a branch per character: where sources of several lengths share their first
    // characters, a loop that stops at the first difference mispredicts at nearly every look.
    uint64_t diff = 0;
    for (int32_t k = 0; k < SigiloScanner::kXKey; k += 2) {
      uint64_t a, key, mask;  // two characters at a time
      std::memcpy(&a, at + k, 8);
      std::memcpy(&key, x.key + k, 8);
      std::memcpy(&mask, x.mask + k, 8);
      diff |= (a ^ key) & mask;
    }
    if (diff) continue;
    if (x.srclen <= SigiloScanner::kXKey) return &x;
    const xentry* e = EntryAt(table, x.offset);
    int32_t k = SigiloScanner::kXKey;
    while (k < e->srclen && e->chars[k] == at[k]) ++k;
    if (k == e->srclen) return &x;
  }
  return nullptr;
}

}  // namespace

// Inline where plain text looks up a match at every stop; the wide characters' map is
// looked in out of line.
inline const SigiloScanner::XCandidate* SigiloScanner::FindTranslation(int32_t pos) const {
  const uint32_t c = mMainBuf[size_t(pos)];
  if (c >= 256) return FindWideTranslation(pos);
  return MatchCandidates(mXByFirst[c], mMainBuf.get() + pos, mMainEnd - pos, mXTable);
}

// The characters from pos that may be delivered before the next position where a source
// matches (or may match, running past what the buffer holds): at least 1, at most what the
// buffer holds from pos. The character at pos is not looked at. A position whose first and
// second characters start no source together is passed over at once, without a look at
// the entries, and one where no source matches reads as any other. The readers of tags
// take this way: the run ends after the tag's ">" (text after it is checked as plain text
// takes it) or after kTagRun characters, as any position may start a fresh fill.
int32_t SigiloScanner::PlainRun(int32_t pos, int32_t need) {
  constexpr int32_t kTagRun = 64;
  const int32_t avail = mMainEnd - pos;
  const uint32_t* at = mMainBuf.get() + pos;
  const uint64_t wide = mXWideStarts ? ~uint64_t(0) : 0;
  const int32_t last = avail - 1;  // the one position without a second character
  auto stops = [&](int32_t k) {
    if (!mStreamEnded && avail - k < need) return true;
    const XCandidate* x = FindTranslation(pos + k);
    if (!x) return false;
    mXFoundAt = mConsumed + pos + k;  // the look-up there needs no second look
    mXFoundEntry = x->offset;
    return true;
  };
  int32_t n = 1;
  for (const int32_t lim = std::min(last, kTagRun); n < lim; ++n) {
    if (at[n - 1] == '>') return n;
    const uint32_t c = at[n];
    if (!(((c < 256 ? mXSeconds[c] : wide) >> (at[n + 1] & 63)) & 1)) continue;
    if (c >= 256 && !sigilo_beginsxlation(c)) continue;
    if (stops(n)) return n;
  }
  if (n < last) return n;  // kTagRun characters looked at
  if (n == last && n >= 1) {
    if (at[n - 1] == '>' || n == kTagRun) return n;
    const uint32_t c = at[n];
    if ((c < 256 ? mXFlags[c] : mXWideStarts && sigilo_beginsxlation(c)) && stops(n)) return n;
  }
  return avail;
}

int32_t SigiloScanner::sigilo_fillbuf() {
  if (mMacroOn) {
    if (mMacroPos < int32_t(mMacroBuf.size())) return int32_t(mMacroBuf[size_t(mMacroPos++)]);
    // The expansion is read: the tag's own characters follow.
    mMacroOn = false;
    mMainRemain = mMacroSavedRemain;
    mMacroSavedRemain = 0;
    if (mMainRemain > 0) {
      --mMainRemain;
      return int32_t(mMainBuf[mMainPos++]);
    }
  }
  if (mXOutOn) {
    if (mXOutPos < mXOutLen) return int32_t(mXOut[mXOutPos++]);
    mXOutOn = false;  // reading goes on after the source, with a fresh fill
  }
  if (mMainRemain > 0) {
    --mMainRemain;
    return int32_t(mMainBuf[mMainPos++]);
  }
  for (;;) {
    // Topping up fills kBufferChars characters after the read position; the buffer holds
    // twice that, so the held characters move only once per kBufferChars characters read,
    // and one delivered character stays before them for a push-back.
    // Sources are compared only with characters in the buffer, so it needs at least the
    // longest source (or the rest of the stream) from here; it is then topped up whole.
    const int32_t need = LongestSource();
    TopUp(need);
    mMainStart = mMainPos;
    int32_t avail = mMainEnd - mMainPos;
    if (avail <= 0) return -1;
    if (mXFirst != -1) {
      uint32_t first = mMainBuf[mMainPos];
      bool may = first < 256 ? mXFlags[first] : mXWideStarts && sigilo_beginsxlation(first);
      if (may && sigilo_xlationlookup()) {
        if (mXOutLen == 0) {
          mXOutOn = false;
          continue;  // an empty replacement: reading goes on after the source
        }
        mXOutPos = 1;
        return int32_t(mXOut[0]);
      }
      mMainRemain = PlainRun(mMainPos, need) - 1;
    } else {
      mMainRemain = avail - 1;
    }
    return int32_t(mMainBuf[mMainPos++]);
  }
}

int32_t SigiloScanner::LongestSource() const { return mXFirst == -1 ? 1 : EntryAt(mXTable, mXFirst)->srclen; }

void SigiloScanner::TopUp(int32_t need) {
  if (mStreamEnded || !mStream || mMainEnd - mMainPos >= need) return;
  if (mMainEnd + (kBufferChars - (mMainEnd - mMainPos)) > 2 * kBufferChars) {
    int32_t keep = mMainPos > 0 ? 1 : 0;
    int32_t from = mMainPos - keep;
    std::memmove(mMainBuf.get(), mMainBuf.get() + from, sizeof(uint32_t) * size_t(mMainEnd - from));
    mConsumed += from;
    mMainPos -= from;
    mMainEnd -= from;
  }
  OzTextStream* in = mStream;
  uint32_t* buf = mMainBuf.get();
  int32_t end = mMainEnd;
  const int32_t full = mMainPos + kBufferChars;
  auto take = [&] {
    const int32_t c = in->get();
    if (c == -1) {
      mStreamEnded = true;
      // A failure that is not the end (bad bytes, a read error) ends the run with -36.
      if (in->bad() || (in->fail() && !in->eof()) || in->CutShort()) mInputFailed = true;
      return false;
    }
    buf[end++] = uint32_t(c);
    return true;
  };
  // Four a round: the loop's own test costs as much as a store.
  while (end + 4 <= full && take() && take() && take() && take()) {
  }
  while (!mStreamEnded && end < full && take()) {
  }
  mMainEnd = end;
}

void SigiloScanner::SetStops(uint32_t c) {
  mXStops[c] = IsPlainText(c) ? mXSeconds[c] : ~uint64_t(0);
}

// Whether plain text stops at c, followed by next: one test for the characters below U+0100; the others
// are looked at alone.
inline bool SigiloScanner::StopsPlain(uint32_t c, uint32_t next) const {
  return (mXStops[std::min(c, 256u)] >> (next & 63)) & 1 &&
         (c < 256 || !IsPlainText(c) || (mXWideStarts && sigilo_beginsxlation(c)));
}

// The plain positions from `from`, at most n, copied to `out`; two a round, as a stop test
// costs less than the loop around it. Each character is loaded once (as the second of the
// position before it), and the loop keeps only the two pointers.
inline int32_t SigiloScanner::PlainSpan(const uint32_t* from, UniChar* out, int32_t n) const {
  if (n <= 0) return 0;
  const uint32_t* f = from;
  UniChar* o = out;
  const uint32_t* const pairs = from + (n & ~1);  // where the rounds of two end
  uint32_t c = f[0];
  while (f != pairs) {
    const uint32_t c1 = f[1];
    if (StopsPlain(c, c1)) return int32_t(f - from);
    o[0] = UniChar(c);
    const uint32_t c2 = f[2];
    if (StopsPlain(c1, c2)) return int32_t(f - from) + 1;
    o[1] = UniChar(c1);
    c = c2;
    f += 2;
    o += 2;
  }
  if ((n & 1) && !StopsPlain(c, f[1])) {
    *o = UniChar(c);
    ++f;
  }
  return int32_t(f - from);
}

int32_t SigiloScanner::TakePlainText() {
  const int32_t need = LongestSource();
  const int32_t room = kOutputCacheUnits - 1 - mCacheCount;
  UniChar* const to = mCache + mCacheCount;
  int32_t put = 0;
  int32_t p = mMainPos;
  for (;;) {
    const bool ended = mStreamEnded || !mStream;
    const uint32_t* const buf = mMainBuf.get();
    // Up to `safe` a position has a character after it and the longest source's characters
    // from it in the buffer: a position there that stops the plain run is looked at at once.
    const int32_t safe = mMainEnd - (ended ? 1 : need);
    for (;;) {
      const uint32_t* const from = buf + p;
      UniChar* const out = to + put;
      const int32_t n = std::min(safe - p, room - put);
      const int32_t k = PlainSpan(from, out, n);
      p += k;
      put += k;
      if (k >= n) break;
      const uint32_t c = buf[p];
      // The run stopped: below U+0100, at a plain character a source may start here (and at
      // another one too where its second character is that of a source).
      const XCandidate* x = nullptr;
      if (c < 256) {
        if ((mXSeconds[c] >> (buf[p + 1] & 63)) & 1) x = MatchCandidates(mXByFirst[c], buf + p, mMainEnd - p, mXTable);
      } else if (mXWideStarts && sigilo_beginsxlation(c)) {
        x = FindWideTranslation(p);
      }
      if (x) {
        if (x->copied && room - put >= kXCopy) {
          // The replacement goes in as one block of kXCopy units (the cache has room for
          // them); only its own units count.
          std::memcpy(to + put, x->units, sizeof x->units);
          put += x->replen;
          p += x->srclen;
          continue;
        }
        if (!TakeReplacement(x, room, &put, &p)) return put;
        continue;
      }
      if (!IsPlainText(c)) return StopAt(p, need, put);
      to[put++] = UniChar(c);
      ++p;
    }
    if (put == room) break;  // the next position is checked by the next read
    if (!ended && mMainEnd - p < need) {
      mMainPos = p;
      TopUp(need);
      p = mMainPos;
      continue;
    }
    if (p == mMainEnd) break;
    const uint32_t c = buf[p];
    const bool may = p + 1 < mMainEnd ? (c < 256 ? (mXSeconds[c] >> (buf[p + 1] & 63)) & 1 : mXWideStarts && sigilo_beginsxlation(c))
                                      : (c < 256 ? mXFlags[c] : mXWideStarts && sigilo_beginsxlation(c));
    if (const XCandidate* x = may ? FindTranslation(p) : nullptr) {
      if (x->copied && room - put >= kXCopy) {
        std::memcpy(to + put, x->units, sizeof x->units);
        put += x->replen;
        p += x->srclen;
        continue;
      }
      if (!TakeReplacement(x, room, &put, &p)) return put;
      continue;
    }
    if (!IsPlainText(c)) return StopAt(p, need, put);
    to[put++] = UniChar(c);
    ++p;
  }
  mMainPos = p;
  mMainRemain = 0;
  return put;
}

// The replacement of the source at *p into the cache, what of it is plain and fits; false
// when the rest is left to be read as translation output (reading goes on after the source).
bool SigiloScanner::TakeReplacement(const XCandidate* x, int32_t room, int32_t* put, int32_t* p) {
  UniChar* const to = mCache + mCacheCount;
  const xentry* e = EntryAt(mXTable, x->offset);
  const uint32_t* rep = e->chars + e->srclen;
  const int32_t n = std::min(e->replen, room - *put);
  int32_t j = 0;
  while (j < n && IsPlainText(rep[j])) to[(*put)++] = UniChar(rep[j++]);
  *p += e->srclen;
  if (j == e->replen) return true;
  std::memcpy(mXOut.get(), rep, sizeof(uint32_t) * size_t(e->replen));
  mXOutLen = e->replen;
  mXOutPos = j;
  mXOutOn = true;
  mMainPos = *p;
  mMainRemain = 0;
  return false;
}

// Plain text stops before p, a character that is not plain: the next read takes it as it is;
// a tag's readers take what follows it up to the next place a source may match without
// another fill.
int32_t SigiloScanner::StopAt(int32_t p, int32_t need, int32_t put) {
  mMainPos = p;
  const uint32_t c = mMainBuf[size_t(p)];
  mMainRemain = c != '<' ? 1 : mXFirst != -1 ? PlainRun(p, need) : mMainEnd - p;
  return put;
}

void SigiloScanner::sigilo_ungetchar() {
  if (mMacroOn) {
    if (mMacroPos > 0) --mMacroPos;
    return;
  }
  if (mXOutOn) {
    if (mXOutPos > 0) --mXOutPos;
    return;
  }
  // The character before the read position was delivered already (translated or checked),
  // so it may be read again even when it lies before the last fill's start.
  if (mMainPos > 0) {
    --mMainPos;
    ++mMainRemain;
  }
}

void SigiloScanner::SetEncoding(OzTextEncoding encoding) {
  if (!mStream || mStream->WasDetected() || mStream->GetEncoding() == encoding || mStream->bad())
    return;
  int32_t delivered = mConsumed + mMainPos;
  mStream->clear();
  mStream->seekg(0, kOzSeekBeg);
  for (int32_t i = 0; i < delivered; ++i)
    if (mStream->get() == -1) break;
  mStream->SetEncoding(encoding, false);
  mConsumed = delivered;
  // What an expansion being read had left of the buffer is read again in the new encoding.
  mMainPos = mMainEnd = mMainRemain = mMainStart = mMacroSavedRemain = 0;
  mStreamEnded = false;
  mInputFailed = false;
  mXFoundAt = -1;
}

// ---- Text characters

int32_t SigiloScanner::sigilo_ascii2xpress(uint32_t c) {
  switch (c) {
    case 7: return 10;
    case 9: return 9;
    case 11: return 11;
    case 12: return 12;
    case 13: return 13;
    case 15: return 0x2008;
    case 16: return 0x2005;
    case 29: return int32_t(kZeroWidthSpace);
    case 30: return 7;
    case 31: return 0xAD;
    default: return -1;
  }
}

bool SigiloScanner::sigilo_ispreopen(uint32_t previous, uint32_t quote) const {
  // Nothing put yet counts as the start of a line.
  if (previous == 0xFFFFFFFFu) return true;
  return OzUnicodeUtils::IsWhiteSpace(previous) || previous == 0x201C || previous == '(' ||
         previous == '{' || previous == '[' || (previous == 0x201D && quote == '"');
}

void SigiloScanner::PutTextChar(int32_t c) {
  // A block keeps to 1023 units and a pair stays whole in one.
  if (mCacheCount + (c > 0xFFFF ? 2 : 1) > kOutputCacheUnits - 1) {
    // Only text can fill the cache; inside a tag it has been delivered before.
    if (mTagState == kDefNormal && mAgent) FlushOutputCache();
    else EmptyOutputCache();
  }
  PutChar(c);
}

void SigiloScanner::ScanTextChar(int32_t c) {
  if (c < 32 && !(mFlags & kOzScanRawControls)) {
    c = sigilo_ascii2xpress(uint32_t(c));
    if (c == -1) return;
  }
  if (mFlags & kOzScanTypographic) {
    if (c == '-') {
      int32_t n = sigilo_getchar();
      if (n == '-') c = 0x2014;
      else if (n != -1) sigilo_ungetchar();
    } else if (c == '\'' || c == '"') {
      bool open = sigilo_ispreopen(uint32_t(mLastChar), uint32_t(c));
      c = int32_t(mAttributes.TypographersQuote(c == '"' ? kOzDoubleQuote : kOzSingleQuote,
                                                open ? kOzOpeningQuote : kOzClosingQuote));
    }
  }
  PutTextChar(c);
}

// ---- Escapes

OzTextEncoding SigiloScanner::sigilo_getescapedcharencoding() const {
  return mCharSet == 1 ? kOzTextEncodingWinLatin1 : kOzTextEncodingMacRoman;
}

int32_t SigiloScanner::sigilo_getescapedcharnumeric() {
  int32_t c = sigilo_getchar();
  if (c == 'U' || c == 'u') {
    c = sigilo_getchar();
    if (c != '+' && c != -1) sigilo_ungetchar();
    uint32_t v = 0;
    for (int32_t n = 0; n < 6; ++n) {
      c = sigilo_getchar();
      int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) {
        if (c != -1) sigilo_ungetchar();
        break;
      }
      v = v * 16 + uint32_t(d);
    }
    return v > 0x10FFFF ? '?' : int32_t(v);
  }
  if (c != -1) sigilo_ungetchar();
  int32_t v = 0;
  for (int32_t n = 0; n < 3; ++n) {
    c = sigilo_getchar();
    if (c < '0' || c > '9') {
      if (c != -1) sigilo_ungetchar();
      break;
    }
    v = v * 10 + (c - '0');
  }
  if (v > 255) return '?';
  if (v < 128) return v;
  UTF32Char u = sigilo_getescapedcharencoding() == kOzTextEncodingWinLatin1
                    ? OzUnicodeUtils::WinCharToUTF32Char(UInt8(v))
                    : OzUnicodeUtils::MacCharToUTF32Char(UInt8(v));
  return u ? int32_t(u) : v;
}

int32_t SigiloScanner::sigilo_getescapedchar() {
  int32_t c = sigilo_getchar();
  if (c == '#') return sigilo_getescapedcharnumeric();
  if (c >= 32 && c <= 0x10FFFF) return c;
  if (c != -1) sigilo_ungetchar();
  return 0;
}

void SigiloScanner::SetOneShotNoBreak() {
  if (CMgr().GetNoBreak(nullptr)) return;  // a no-break of the text's own stays
  CMgr().SetNoBreak(true);
  mOneShotNoBreak = true;
}

void SigiloScanner::ResetOneShotNoBreak() {
  if (!mOneShotNoBreak) return;
  CMgr().ClearNoBreak();
  mOneShotNoBreak = false;
}

// A special character of an escape: the no-break form carries the one-shot no-break; the
// plain forms of the three narrow spaces are followed by a zero-width space.
void SigiloScanner::PutSpecial(int32_t c, bool noBreakForm) {
  PutTextChar(c);
  if (noBreakForm) SetOneShotNoBreak();
  else if (c == 0x2002 || c == 0x2008 || c == 0x2005) PutTextChar(int32_t(kZeroWidthSpace));
}

void SigiloScanner::ScanEscape() {
  SetErrorToken("\\...");
  int32_t c = sigilo_getchar();
  bool bang = c == '!';
  if (bang) c = sigilo_getchar();
  switch (c) {
    case '<': case '>': case '@': case '\\': PutTextChar(c); return;
    case 't': PutTextChar(8); return;
    case 'n': PutTextChar(10); return;
    case 'd': PutTextChar(int32_t(kZeroWidthSpace)); return;
    case 'i': PutTextChar(7); return;
    case 'e': PutTextChar(3); return;
    case '1': PutTextChar(25); return;
    case '-': PutTextChar(bang ? 0x2011 : '-'); return;
    case 's': PutTextChar(bang ? 0xA0 : ' '); return;
    case 'h': PutSpecial(0xAD, bang); return;
    case 'm': PutSpecial(0x2014, bang); return;
    case 'f': PutSpecial(0x2002, bang); return;
    case 'p': PutSpecial(0x2008, bang); return;
    case 'q': PutSpecial(0x2005, bang); return;
    case '2': mEvent = kEventPageNumberPrevious; return;
    case '3': mEvent = kEventPageNumberCurrent; return;
    case '4': mEvent = kEventPageNumberNext; return;
    case 'c': mEvent = kEventNextColumn; return;
    case 'b': mEvent = kEventNextFrame; return;
    case '#': {
      SetErrorToken("\\#");
      int32_t v = sigilo_getescapedcharnumeric();
      if (v < 32) {
        if (v == 11 || v == 12) {
          mEvent = v == 11 ? kEventNextColumn : kEventNextFrame;
          return;
        }
        v = sigilo_ascii2xpress(uint32_t(v));
        if (v == -1) return;  // dropped, "\#" without digits included
      }
      PutSpecial(v, bang);
      return;
    }
    case kCR:
      sigilo_ungetchar();
      mScanState = kInText;
      SetError(13);
      return;
    case -1:
      SetError(12);
      mEvent = kEventEnd;
      return;
    default:
      SetErrorTokenChar(c);
      SetError(2);
      return;
  }
}

// ---- Translation tables

bool SigiloScanner::sigilo_initxlationtable() {
  ReleaseTranslationTable();
  mXTable = NewHandle(1024);
  if (!mXTable) return false;
  mXFree = 1024;
  return true;
}

void SigiloScanner::ReleaseTranslationTable() {
  // What is left is a valid empty table, so a later run or lookup finds no freed block.
  if (mXTable) DisposeHandle(mXTable);
  mXTable = nullptr;
  mXFirst = -1;
  mXUsed = mXFree = 0;
  std::memset(mXFlags, 0, sizeof mXFlags);
  std::memset(mXSeconds, 0, sizeof mXSeconds);
  for (uint32_t c = 0; c < 256; ++c) SetStops(c);
  mXStops[256] = ~uint64_t(0);
  mXFoundAt = -1;
  for (auto& v : mXByFirst) v.clear();
  mXByWideFirst.clear();
  mXWideStarts = false;
  if (mXScratch) DisposePtr(reinterpret_cast<Ptr>(mXScratch));
  mXScratch = nullptr;
}

bool SigiloScanner::sigilo_xlationenter(xentry* entry) {
  if (!entry || entry->srclen <= 0) return true;
  if (!mXTable) return false;
  size_t size = EntryBytes(entry->srclen, entry->replen);
  while (size_t(mXFree) < size) {
    Size now = GetHandleSize(mXTable);
    SetHandleSize(mXTable, now * 2);
    if (MemError()) return false;
    mXFree += int32_t(now);
  }
  mXFoundAt = -1;  // a new entry may match longer
  int32_t offset = mXUsed;
  std::memcpy(*mXTable + offset, entry, size);
  mXUsed += int32_t(size);
  mXFree -= int32_t(size);
  // Before the first entry with a shorter source: longest first, equal ones in order.
  int32_t* link = &mXFirst;
  while (*link != -1 && EntryAt(mXTable, *link)->srclen >= entry->srclen) link = &EntryAt(mXTable, *link)->next;
  EntryAt(mXTable, offset)->next = *link;
  *link = offset;
  uint32_t first = entry->chars[0];
  if (first < 256) {
    mXFlags[first] = true;
    mXSeconds[first] |= entry->srclen == 1 ? ~uint64_t(0) : uint64_t(1) << (entry->chars[1] & 63);
    SetStops(first);
  } else {
    mXWideStarts = true;
  }
  XCandidate x{};
  for (int32_t k = 0; k < kXKey && k < entry->srclen; ++k) {
    x.key[k] = entry->chars[k];
    x.mask[k] = ~uint32_t(0);
  }
  x.offset = offset;
  x.srclen = entry->srclen;
  x.replen = entry->replen;
  const uint32_t* rep = entry->chars + entry->srclen;
  x.copied = entry->replen <= kXCopy && std::all_of(rep, rep + entry->replen, IsPlainText);
  if (x.copied) std::copy(rep, rep + entry->replen, x.units);
  std::vector<XCandidate>& same = first < 256 ? mXByFirst[first] : mXByWideFirst[first];
  auto at = same.begin();
  while (at != same.end() && at->srclen >= entry->srclen) ++at;
  same.insert(at, x);
  return true;
}

bool SigiloScanner::sigilo_beginsxlation(uint32_t c) const {
  return c < 256 ? mXFlags[c] : mXByWideFirst.count(c) != 0;
}

const SigiloScanner::XCandidate* SigiloScanner::FindWideTranslation(int32_t pos) const {
  auto it = mXByWideFirst.find(mMainBuf[size_t(pos)]);
  if (it == mXByWideFirst.end()) return nullptr;
  return MatchCandidates(it->second, mMainBuf.get() + pos, mMainEnd - pos, mXTable);
}

bool SigiloScanner::sigilo_xlationlookup() {
  int32_t o = mXFoundEntry;
  if (mXFoundAt != mConsumed + mMainPos) {
    const XCandidate* x = FindTranslation(mMainPos);
    o = x ? x->offset : -1;
  }
  mXFoundAt = -1;
  if (o == -1) return false;
  const xentry* e = EntryAt(mXTable, o);
  std::memcpy(mXOut.get(), e->chars + e->srclen, sizeof(uint32_t) * size_t(e->replen));
  mXOutLen = e->replen;
  mXOutPos = 0;
  mXOutOn = true;
  mMainPos += e->srclen;
  mMainRemain = 0;
  return true;
}

bool SigiloScanner::StartScratchEntry() {
  if (!mXScratch) {
    mXScratch = reinterpret_cast<xentry*>(NewPtr(Size(EntryBytes(kMaxSource, kMaxReplacement))));
    if (!mXScratch) return false;
  }
  mXScratch->next = -1;
  mXScratch->srclen = mXScratch->replen = 0;
  return true;
}

namespace {

// The escapes of sources in table files and in "&tt2e": unknown ones stand for themselves.
uint32_t SourceEscape(uint32_t c) {
  switch (c) {
    case '\\': return '\\';
    case 'b': return 8;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    default: return c;
  }
}

bool IsPlainFileName(const tstring& name) {
  if (name.empty()) return false;
  if (name.length() <= 2 && name[0] == '.' && (name.length() == 1 || name[1] == '.')) return false;
  for (UniChar u : name)
    if (u == ':' || u == '/' || u < 32) return false;
  return true;
}

OzTextEncoding EncodingOfCharSet(int32_t n) {
  switch (n) {
    case 0: return kOzTextEncodingMacRoman;
    case 1: return kOzTextEncodingWinLatin1;
    case 8: return kOzTextEncodingUTF16LE;
    case 9: return kOzTextEncodingUTF8;
    default: return kOzTextEncoding7Bit;
  }
}

}  // namespace

OSErr sigilo_resolvexlationtablefile(OzFile* file, const tstring& name) {
  if (!IsPlainFileName(name)) return bdNamErr;  // a table name never leaves the Sigilo folder
  static const UniChar kFolder[] = {'S', 'i', 'g', 'i', 'l', 'o'};
  OSErr err = file->AppendPath(tstring(kFolder, 6));
  if (err) return err;
  if (!file->isfolder()) return dirNFErr;
  err = file->AppendPath(name);
  if (err) return err;
  Boolean isFolder = false, wasAlias = false;
  err = file->ResolveAliasFile(true, &isFolder, &wasAlias);
  if (err) return err;
  return isFolder ? OSErr(notAFileErr) : OSErr(noErr);
}

OSErr sigilo_findxlationtable(OzFile* file, const tstring& name) {
  OzFile candidate;
  OSErr err = candidate.SetToApplicationFolder();
  if (!err) err = sigilo_resolvexlationtablefile(&candidate, name);
  if (!err) return file->set(candidate), noErr;
  static const SInt16 kDomains[] = {kUserDomain, kLocalDomain, kNetworkDomain};
  for (SInt16 domain : kDomains) {
    FSRef ref;
    err = FSFindFolder(domain, kPreferencesFolderType, kDontCreateFolder, &ref);
    if (err) continue;
    candidate.set(ref, nullptr);
    err = sigilo_resolvexlationtablefile(&candidate, name);
    if (!err) return file->set(candidate), noErr;
  }
  return err;
}

void SigiloScanner::sigilo_usexlationtable(const tstring& name, bool escapes, bool quiet) {
  if (!sigilo_initxlationtable() || !StartScratchEntry()) {
    SetError(15);
    return;
  }
  OzFile file;
  bool found = mAgent && mAgent->FindFile(&file, name) == 0;
  OSErr err = noErr;
  if (!found) found = (err = sigilo_findxlationtable(&file, name)) == noErr;
  OzFileStreamAgent agent(kOzTextEncoding7Bit);
  if (!found || !agent.open(file, kOzPermRead, 0) || !agent.IsOpen()) {
    // The OS error goes with error 16 into the import's alert.
    mXLoadError = !found ? (err ? err : OSErr(fnfErr)) : (agent.GetLastError() ? agent.GetLastError() : OSErr(ioErr));
    if (!quiet) SetError(16);
    return;
  }
  OzTextStream in(&agent, kOzTextEncoding7Bit, kOzStreamText);
  xentry* e = mXScratch;
  uint32_t comment = 0;
  bool header = true;
  for (bool more = true; more;) {
    // One line: source, TABs, replacement; a TAB after it or the comment character ends it.
    enum { kSource, kSeparator, kReplacement, kRest } state = kSource;
    e->srclen = e->replen = 0;
    int32_t c, length = 0, first = -1, second = -1, third = -1;
    while ((c = in.get()) != -1 && c != kCR) {
      ++length;
      if (header) {
        if (length == 1) first = c;
        else if (length == 2) second = c;
        else if (length == 3) third = c;
        continue;
      }
      if (uint32_t(c) == comment) state = kRest;
      switch (state) {
        case kSource:
          if (c == '\t') {
            state = kSeparator;
            break;
          }
          if (escapes && c == '\\') {
            int32_t n = in.get();
            if (n == -1 || n == kCR) {
              c = n;
              goto line_end;
            }
            c = int32_t(SourceEscape(uint32_t(n)));
          }
          if (e->srclen >= kMaxSource) {
            SetError(17);
            return;
          }
          e->chars[e->srclen++] = uint32_t(c);
          break;
        case kSeparator:
          if (c == '\t') break;
          state = kReplacement;
          [[fallthrough]];
        case kReplacement:
          if (c == '\t') {
            state = kRest;
            break;
          }
          if (e->replen >= kMaxReplacement) {
            SetError(18);
            return;
          }
          // The replacement follows the longest possible source in the scratch entry.
          e->chars[kMaxSource + e->replen++] = uint32_t(c);
          break;
        case kRest:
          break;
      }
    }
  line_end:
    more = c != -1;
    if (header) {
      header = false;
      comment = first == -1 ? 0xFFFFFFFFu : uint32_t(first);
      if (length >= 3 && second == 'e' && third >= '0' && third <= '9' && !in.WasDetected())
        in.SetEncoding(EncodingOfCharSet(third - '0'), false);
      continue;
    }
    if (e->srclen > 0 && e->chars[0] != comment) {
      std::memmove(e->chars + e->srclen, e->chars + kMaxSource, sizeof(uint32_t) * size_t(e->replen));
      if (!sigilo_xlationenter(e)) {
        SetError(15);
        return;
      }
    }
  }
  sigilo_forcefillbuf();
}

void SigiloScanner::sigilo_usexlation(int32_t i, int32_t j, OzParagraphAttributeMgr*, int32_t argument) {
  xentry* e = mXScratch;
  if (i == -4) {
    if ((!mXTable && !sigilo_initxlationtable()) || !StartScratchEntry()) SetError(15);
    return;
  }
  if (i == -1) {
    SetError(1);
    return;
  }
  if (!e || mError || j != -1) return;
  if (i == -3) {
    std::memmove(e->chars + e->srclen, e->chars + kMaxSource, sizeof(uint32_t) * size_t(e->replen));
    if (!sigilo_xlationenter(e)) SetError(15);
    e->srclen = e->replen = 0;
    sigilo_forcefillbuf();
    return;
  }
  size_t n = mToken.length();
  for (size_t k = 0; k < n; ++k) {
    int32_t width = 1;
    uint32_t c = OzUniCharAt(mToken.data() + k, int64_t(n - k), &width);
    k += size_t(width - 1);
    if (i == 0) {
      if (argument && c == '\\' && k + 1 < n) c = SourceEscape(mToken[tstring::size_type(++k)]);
      if (e->srclen >= kMaxSource) return SetError(17);
      e->chars[e->srclen++] = c;
    } else {
      if (e->replen >= kMaxReplacement) return SetError(18);
      e->chars[kMaxSource + e->replen++] = c;
    }
  }
}

void SigiloScanner::ScanTranslationTag() {
  SetErrorToken("&t...");
  int32_t c = sigilo_getchar();
  if (c == 'b') return ScanBoxTag('t');
  if (c == 'e') return ScanTextBoxEnd();
  if (c != 't') {
    if (c == kCR || c == -1 || c == '>') {
      if (c != -1) sigilo_ungetchar();
      SetError(c == -1 ? 12 : c == kCR ? 13 : 2);
      if (c == -1) mEvent = kEventEnd;
      return;
    }
    SetErrorTokenChar('&');
    SetError(2);
    return;
  }
  SetErrorToken("&tt");
  bool escapes = false, quiet = false;
  c = sigilo_getchar();
  if (c == '2') {
    escapes = true;
    SetErrorToken("&tt2");
    c = sigilo_getchar();
  }
  if (c == 'e') {
    SetErrorToken(escapes ? "&tt2e" : "&tte");
    sigilo_scanlist2(&SigiloScanner::sigilo_usexlation, nullptr, escapes ? 1 : 0, '(', ')', ',', false);
    return;
  }
  if (c == 'w') quiet = true;
  else if (c != -1) sigilo_ungetchar();
  int32_t r = sigilo_scanstring(false);
  if (r > 0) {
    SetError(r);
    return;
  }
  if (r == -1) {
    ReleaseTranslationTable();
    sigilo_usexlationtable(tstring(), escapes, quiet);
    return;
  }
  sigilo_usexlationtable(mToken, escapes, quiet);
}
