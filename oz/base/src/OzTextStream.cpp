/*
 * Turns an agent's bytes into characters and back in a chosen encoding. Reading goes from an
 * optional one-time detection, which may change mEncoding, through Decode to line end translation.
 * Writing joins surrogate halves that arrive separately, then encodes the character and sends it
 * byte by byte. The waiting half in mPendingHigh is shared by the writing calls and must be
 * settled before other output, a seek or destruction. Several tests rely on the order of the
 * encoding constants, with UTF-16 and UTF-32 in one run.
 */
#include "oz/OzTextStream.h"

#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"

namespace {

constexpr int32_t kCR = 0x0D;
constexpr int32_t kLF = 0x0A;
constexpr int32_t kQuestion = 0x3F;

bool IsUTF16(OzTextEncoding e) {
  return e == kOzTextEncodingUTF16LE || e == kOzTextEncodingUTF16BE;
}

// Bytes per unit: the step over which line ends are looked for and stepped back.
int32_t UnitWidth(OzTextEncoding e) {
  switch (e) {
    case kOzTextEncodingUTF16LE:
    case kOzTextEncodingUTF16BE:
      return 2;
    case kOzTextEncodingUTF32LE:
    case kOzTextEncodingUTF32BE:
      return 4;
    default:
      return 1;
  }
}

bool BigEndian(OzTextEncoding e) {
  return e == kOzTextEncodingUTF16BE || e == kOzTextEncodingUTF32BE;
}

}  // namespace

OzTextStream::OzTextStream(OzStreamAgent* agent, OzStreamIOMode mode)
    : OzStream(agent, mode), mEncoding(agent ? agent->GetEncoding() : kOzTextEncodingMacRoman) {}

OzTextStream::OzTextStream(OzStreamAgent* agent, OzTextEncoding encoding, OzStreamIOMode mode)
    : OzStream(agent, mode), mEncoding(encoding) {}

// An encoding the agent does not support changes nothing. detect arms the check for the next get,
// and only then is the earlier finding in mDetected cleared.
void OzTextStream::SetEncoding(OzTextEncoding encoding, bool detect) {
  if (!mAgent || !mAgent->SupportsEncoding(encoding)) return;
  mEncoding = encoding;
  mDetect = detect ? 1 : 0;
  if (detect) mDetected = 0;
}

int32_t OzTextStream::get() {
  mCount = 0;
  if ((mState & (kOzStreamFail | kOzStreamBad)) || !mAgent) return -1;
  mCut = 0;
  int32_t value;
  for (;;) {
    int32_t c = mAgent->bumpc();
    if (c == -1) {
      SetNoInput();
      return -1;
    }
    if (!mDetect) {
      // A byte below 128 is that character in every byte-wise encoding.
      const bool byteWise = mEncoding < kOzTextEncodingUTF16LE || mEncoding > kOzTextEncodingUTF32BE;
      value = c < 0x80 && byteWise ? c : Decode(c);
      break;
    }
    // Cleared first, so that a continue after a mark decodes the next character in the new
    // encoding without detecting again.
    mDetect = 0;
    // A mark or zero-byte pattern counts only for an encoding the agent can hold.
    auto holds = [this](OzTextEncoding e) { return mAgent->SupportsEncoding(e); };
    int32_t p = mAgent->getc();
    if (c == 0xFE && p == 0xFF && holds(kOzTextEncodingUTF16BE)) {
      mAgent->bumpc();
      mEncoding = kOzTextEncodingUTF16BE;
      mDetected = 1;
      continue;
    }
    if (c == 0xFF && p == 0xFE &&
        (holds(kOzTextEncodingUTF16LE) || holds(kOzTextEncodingUTF32LE))) {
      mAgent->bumpc();
      // FF FE alone marks UTF-16LE, but it also opens the UTF-32LE mark FF FE 00 00. Two zeros
      // must follow for UTF-32; with FF FE 41 00 nothing more is taken and "A" comes next as
      // UTF-16.
      bool utf32 = false;
      if (holds(kOzTextEncodingUTF32LE) && mAgent->getc() == 0) {
        mAgent->bumpc();
        if (mAgent->getc() == 0) {
          mAgent->bumpc();
          utf32 = true;
        } else {
          mAgent->ungetc();
        }
      }
      // The agent holds UTF-32LE only and this is not its mark: FE goes back and FF is decoded in
      // the current encoding.
      if (!utf32 && !holds(kOzTextEncodingUTF16LE)) {
        mAgent->ungetc();
        value = Decode(c);
        break;
      }
      mEncoding = utf32 ? kOzTextEncodingUTF32LE : kOzTextEncodingUTF16LE;
      mDetected = 1;
      continue;
    }
    if (c == 0xEF && p == 0xBB && holds(kOzTextEncodingUTF8)) {
      mAgent->bumpc();
      if (mAgent->getc() == 0xBF) {
        mAgent->bumpc();
        mEncoding = kOzTextEncodingUTF8;
        mDetected = 1;
        continue;
      }
      mAgent->ungetc();  // only EF is taken; it is a character of the current encoding
      value = Decode(c);
      break;
    }
    // Two zero bytes count as UTF-32BE even without a mark. The rest of the unit decides: 00 00 FE
    // FF is skipped as the mark, 00 00 00 41 is returned as "A".
    if (c == 0 && p == 0 && holds(kOzTextEncodingUTF32BE)) {
      mAgent->bumpc();
      mEncoding = kOzTextEncodingUTF32BE;
      mDetected = 1;
      int32_t b2 = mAgent->bumpc();
      int32_t b3 = b2 == -1 ? -1 : mAgent->bumpc();
      if (b3 == -1) {
        SetCutShort();
        return -1;
      }
      if (b2 == 0xFE && b3 == 0xFF) continue;
      value = (b2 << 8) | b3;
      break;
    }
    // A zero beside a nonzero byte suggests unmarked UTF-16: 00 41 is big-endian, and 41 00 below
    // is little-endian. Both bytes are taken, so the value is set without Decode.
    if (c == 0 && p > 0 && holds(kOzTextEncodingUTF16BE)) {
      mAgent->bumpc();
      mEncoding = kOzTextEncodingUTF16BE;
      mDetected = 1;
      value = p;
      break;
    }
    if (c != 0 && p == 0 && holds(kOzTextEncodingUTF16LE)) {
      mAgent->bumpc();
      mEncoding = kOzTextEncodingUTF16LE;
      mDetected = 1;
      value = c;
      break;
    }
    value = Decode(c);
    break;
  }
  if (value == -1) return -1;
  if (mMode == kOzStreamText) {
    if (value == kCR) TakeLF();
    else if (value == kLF) value = kCR;
  }
  mCount = 1;
  return value;
}

// Copies a run of ASCII bytes straight from the get area, without refilling it; 0 means that the
// caller has to use get. plain holds one bit per character: "A" is 65, so bit 1 of plain[1]. CR
// and LF stop the run because get translates them.
int32_t OzTextStream::getplain(UniChar* units, int32_t size, const uint64_t plain[2]) {
  if ((mState & (kOzStreamFail | kOzStreamBad)) || !mAgent || mDetect) return 0;
  if (mEncoding >= kOzTextEncodingUTF16LE && mEncoding <= kOzTextEncodingUTF32BE) return 0;
  const char* bytes = mAgent->gptr();
  const int32_t n = size < mAgent->in_avail() ? size : mAgent->in_avail();
  int32_t i = 0;
  for (; i < n; ++i) {
    const UInt8 c = UInt8(bytes[i]);
    if (c >= 0x80 || !((plain[c >> 6] >> (c & 63)) & 1) || c == kCR || c == kLF) break;
    units[i] = c;
  }
  if (i > 0) {
    mAgent->gbump(i);
    mCut = 0;
    mCount = i;
  }
  return i;
}

int32_t OzTextStream::Decode(int32_t c) {
  switch (mEncoding) {
    case kOzTextEncodingUTF8: {
      if (c < 0x80) return c;
      // The sequence is gathered byte by byte and judged by the one strict decoder. A byte
      // that does not fit is left for the next character.
      UInt8 seq[4] = {UInt8(c)};
      // Each byte is peeked at, tested and only then taken. For E2 82 AC all three are taken and
      // give 0x20AC; for E2 82 41 the 41 stays for the next call and E2 82 fails.
      int32_t len = OzUTF8SequenceLength(seq[0]), have = 1, width = 0;
      while (have < len) {
        int32_t b = mAgent->getc();
        if (b == -1) {
          // The end inside a character whose bytes so far could still make one.
          if (OzUTF8Decode(seq, have, &width) == kOzUTF8Truncated) {
            SetCutShort();
            return -1;
          }
          break;
        }
        seq[have] = UInt8(b);
        if (OzUTF8Decode(seq, have + 1, &width) == kOzUTF8Malformed) break;
        mAgent->bumpc();
        ++have;
      }
      int32_t v = OzUTF8Decode(seq, have, &width);
      if (v < 0) {
        // A failed read in the agent also makes the stream bad, which sets it apart from malformed
        // text.
        setstate(mAgent->ReadFailed() ? uint16_t(kOzStreamFail | kOzStreamBad) : uint16_t(kOzStreamFail));
        return -1;
      }
      return v;
    }
    case kOzTextEncodingUTF16LE:
    case kOzTextEncodingUTF16BE:
    case kOzTextEncodingUTF32LE:
    case kOzTextEncodingUTF32BE: {
      int32_t width = UnitWidth(mEncoding);
      uint32_t bytes[4] = {uint32_t(c), 0, 0, 0};
      for (int32_t i = 1; i < width; ++i) {
        int32_t b = mAgent->bumpc();
        if (b == -1) {
          SetCutShort();
          return -1;
        }
        bytes[i] = uint32_t(b);
      }
      // Big-endian 20 AC is shifted by 8 and 0 and gives 0x20AC. UTF-16 is returned unit by unit,
      // so a surrogate pair takes two calls.
      uint32_t v = 0;
      for (int32_t i = 0; i < width; ++i)
        v |= bytes[i] << (8 * (BigEndian(mEncoding) ? width - 1 - i : i));
      // Only scalar values are characters (a value with the top bit set could not even be
      // told from the end).
      if (width == 4 && !OzUniIsScalar(v)) {
        setstate(kOzStreamFail);
        return -1;
      }
      return int32_t(v);
    }
    case kOzTextEncodingWinLatin1:
    case kOzTextEncodingMacRoman: {
      if (c < 0x80) return c;
      UTF32Char v = mEncoding == kOzTextEncodingWinLatin1
                        ? OzUnicodeUtils::WinCharToUTF32Char(UInt8(c))
                        : OzUnicodeUtils::MacCharToUTF32Char(UInt8(c));
      return v ? int32_t(v) : kQuestion;
    }
    default:
      return c;
  }
}

// The end of input inside a character: the end, and a failure a reader can tell apart.
void OzTextStream::SetCutShort() {
  SetNoInput();
  mCut = 1;
}

// The LF of a CR LF pair, in the current unit width; nothing is taken when it is not LF.
bool OzTextStream::TakeLF() {
  int32_t width = UnitWidth(mEncoding);
  int32_t taken = 0;
  // In UTF-16BE an LF is 00 0A, so lfByte is 1. If 00 41 follows instead, the 00 is taken, the 41
  // does not match, and the one byte taken goes back.
  for (; taken < width; ++taken) {
    int32_t lfByte = BigEndian(mEncoding) ? width - 1 : 0;
    int32_t want = taken == lfByte ? kLF : 0;
    if (mAgent->getc() != want) break;
    mAgent->bumpc();
  }
  if (taken == width) return true;
  while (taken-- > 0) mAgent->ungetc();
  return false;
}

// Steps back over one unit (a whole UTF-8 sequence) and returns its value, or -1.
int32_t OzTextStream::StepBackUnit() {
  if (mEncoding == kOzTextEncodingUTF8) {
    int32_t b = mAgent->ungetc();
    int32_t value = b;
    // Continuation bytes run from 80 to BF, and at most three follow a lead byte. Stepping back
    // over E2 82 AC stops at E2.
    for (int32_t i = 0; i < 3 && b >= 0x80 && b <= 0xBF; ++i) {
      b = mAgent->ungetc();
      value = 0x80;  // a multi-byte character: not a line end
    }
    return value;
  }
  int32_t width = UnitWidth(mEncoding);
  uint32_t v = 0;
  for (int32_t i = width - 1; i >= 0; --i) {
    int32_t b = mAgent->ungetc();
    if (b == -1) return -1;
    v |= uint32_t(b) << (8 * (BigEndian(mEncoding) ? width - 1 - i : i));
  }
  // Without its top bit a 32-bit value cannot be mistaken for the -1 of failure.
  return int32_t(v & 0x7FFFFFFF);
}

void OzTextStream::unget() {
  mCount = 0;
  if (mState != 0) return;
  if (!mAgent) {
    setstate(kOzStreamBad);
    return;
  }
  int32_t value = StepBackUnit();
  if (value == -1) {
    setstate(kOzStreamFail);
    return;
  }
  if (mMode != kOzStreamText || value != kLF) return;
  // A CR LF pair was read as one CR: step back over the CR too, or return before the LF.
  int32_t width = UnitWidth(mEncoding);
  int32_t before;
  // Here only one byte is stepped back, even in UTF-8, because the loop below goes forward by
  // width. A whole multi-byte character before the LF would not be passed again by one bumpc.
  if (width == 1) {
    before = mAgent->ungetc();
  } else {
    before = StepBackUnit();
  }
  if (before == -1 || before == kCR) return;
  for (int32_t i = 0; i < width; ++i) mAgent->bumpc();
}

void OzTextStream::getline(UniChar* units, int32_t size, int32_t delimiter) {
  if (!BeginLine(units, size)) return;
  int32_t n = 0, taken = 0;
  for (;;) {
    int32_t c = get();
    if (c == -1) break;
    ++taken;
    if (c == delimiter) break;
    UniChar pair[2];
    int32_t need = OzUnicodeUtils::UTF32CharToUniChars(UTF32Char(c), pair);
    // A pair is stored whole or not at all: with size 3 and one unit stored, two more and the
    // terminator do not fit. mCount counts characters, including the delimiter, not units.
    if (size - n < need + 1) {
      setstate(kOzStreamFail);
      break;
    }
    for (int32_t i = 0; i < need; ++i) units[n++] = pair[i];
  }
  units[n] = 0;
  mCount = taken;
}

// Returning false lets the && chains in PutEncoded stop at the first byte that fails.
bool OzTextStream::PutByte(int32_t b) {
  if (!mAgent || mAgent->putc(b) == -1) {
    setstate(kOzStreamBad);
    return false;
  }
  return true;
}

// Outside UTF-16 a high half waits for its partner: D83D then DE00 go out as the single character
// 1F600. Negative values fail the unsigned range test and are ignored.
void OzTextStream::put(int32_t value) {
  if (mState != 0 || !mAgent) return;
  if (uint32_t(value) > 0x10FFFF) return;
  if (!IsUTF16(mEncoding)) {
    // Writers hand over UTF-16 units one at a time: a pair is joined into one character.
    if (OzUniIsHighSurrogate(UInt32(value))) {
      // A second high half in a row means the first had no partner, so that one is written as a
      // question mark.
      PutPendingHigh();
      mPendingHigh = UniChar(value);
      return;
    }
    if (OzUniIsLowSurrogate(UInt32(value))) {
      if (!mPendingHigh) {
        PutEncoded(kQuestion);
        return;
      }
      UTF32Char joined = OzUniJoinSurrogates(mPendingHigh, UniChar(value));
      mPendingHigh = 0;
      PutEncoded(joined);
      return;
    }
    PutPendingHigh();
    if (mState != 0) return;
  }
  // Only WinLatin1 text gets CR LF; the other encodings write the CR alone.
  if (value == kCR && mMode == kOzStreamText && mEncoding == kOzTextEncodingWinLatin1) {
    if (PutByte(kCR)) PutByte(kLF);
    return;
  }
  PutEncoded(UTF32Char(value));
}

// In byte-wise encodings each unit goes out as one byte with no conversion, so the caller must
// pass only units below 128 and no CR that needs an LF.
void OzTextStream::putplain(const UniChar* units, int32_t n) {
  if (mEncoding >= kOzTextEncodingUTF16LE && mEncoding <= kOzTextEncodingUTF32BE) {
    for (int32_t i = 0; i < n; ++i) put(units[i]);
    return;
  }
  if (mState != 0 || !mAgent || n <= 0) return;
  PutPendingHigh();
  for (int32_t i = 0; i < n && mState == 0; ++i)
    if (mAgent->putc(units[i]) == -1) setstate(kOzStreamBad);
}

// Gives the character get would return after ch was put, line ends aside. It mirrors PutEncoded
// and Decode, so a change to their substitutions belongs here too.
UTF32Char OzTextStream::ReadBack(UTF32Char ch) const {
  if (ch < 0x80 || IsUTF16(mEncoding)) return ch;
  const bool surrogate = OzUniIsHighSurrogate(ch) || OzUniIsLowSurrogate(ch);
  switch (mEncoding) {
    case kOzTextEncodingWinLatin1:
    case kOzTextEncodingMacRoman: {
      if (ch >= 0x10000 || surrogate) return kQuestion;
      const bool win = mEncoding == kOzTextEncodingWinLatin1;
      const UInt8 m = win ? OzUnicodeUtils::UTF32CharToWinChar(ch) : OzUnicodeUtils::UTF32CharToMacChar(ch);
      if (!m) return kQuestion;
      const UTF32Char v = win ? OzUnicodeUtils::WinCharToUTF32Char(m) : OzUnicodeUtils::MacCharToUTF32Char(m);
      return v ? v : kQuestion;
    }
    case kOzTextEncodingUTF8:
    case kOzTextEncodingUTF32LE:
    case kOzTextEncodingUTF32BE:
      return surrogate ? kQuestion : ch;
    default:
      return kQuestion;
  }
}

void OzTextStream::PutEncoded(UTF32Char ch) {
  switch (mEncoding) {
    case kOzTextEncodingWinLatin1:
    case kOzTextEncodingMacRoman: {
      UInt8 b = kQuestion;
      if (ch < 0x80) b = UInt8(ch);
      else if (ch < 0x10000) {
        UInt8 m = mEncoding == kOzTextEncodingWinLatin1 ? OzUnicodeUtils::UTF32CharToWinChar(ch)
                                                       : OzUnicodeUtils::UTF32CharToMacChar(ch);
        if (m) b = m;
      }
      PutByte(b);
      return;
    }
    case kOzTextEncodingUTF8:
      if (ch < 0x80) {
        PutByte(int32_t(ch));
      } else if (ch < 0x800) {
        PutByte(0xC0 | int32_t(ch >> 6)) && PutByte(0x80 | int32_t(ch & 0x3F));
      } else if (ch < 0x10000) {
        // 0x20AC goes out as E2 82 AC: the top 4 bits, then 6 and 6.
        PutByte(0xE0 | int32_t(ch >> 12)) && PutByte(0x80 | int32_t((ch >> 6) & 0x3F)) &&
            PutByte(0x80 | int32_t(ch & 0x3F));
      } else {
        PutByte(0xF0 | int32_t(ch >> 18)) && PutByte(0x80 | int32_t((ch >> 12) & 0x3F)) &&
            PutByte(0x80 | int32_t((ch >> 6) & 0x3F)) && PutByte(0x80 | int32_t(ch & 0x3F));
      }
      return;
    case kOzTextEncodingUTF16LE:
    case kOzTextEncodingUTF16BE: {
      UniChar units[2];
      int32_t n = OzUnicodeUtils::UTF32CharToUniChars(ch, units);
      for (int32_t i = 0; i < n; ++i) {
        int32_t lo = units[i] & 0xFF, hi = units[i] >> 8;
        bool ok = BigEndian(mEncoding) ? PutByte(hi) && PutByte(lo) : PutByte(lo) && PutByte(hi);
        if (!ok) return;
      }
      return;
    }
    // Characters end at 0x10FFFF, so the top byte is 0: 1F600 is written as 00 F6 01 00.
    case kOzTextEncodingUTF32LE:
      PutByte(int32_t(ch & 0xFF)) && PutByte(int32_t((ch >> 8) & 0xFF)) &&
          PutByte(int32_t((ch >> 16) & 0xFF)) && PutByte(0);
      return;
    case kOzTextEncodingUTF32BE:
      PutByte(0) && PutByte(int32_t((ch >> 16) & 0xFF)) && PutByte(int32_t((ch >> 8) & 0xFF)) &&
          PutByte(int32_t(ch & 0xFF));
      return;
    default:
      PutByte(ch < 0x80 ? int32_t(ch) : kQuestion);
      return;
  }
}

// A high surrogate whose low half never came is a lone surrogate: "?".
void OzTextStream::PutPendingHigh() {
  if (!mPendingHigh) return;
  mPendingHigh = 0;
  if (mState == 0) PutEncoded(kQuestion);
}

// A waiting half is written here, so the agent must still be alive then.
OzTextStream::~OzTextStream() { PutPendingHigh(); }

int32_t OzTextStream::seekg(int32_t offset, uint16_t origin) {
  // Done before the move, or the question mark would land at the new position, or the half would
  // join a low one written there.
  PutPendingHigh();
  return OzStream::seekg(offset, origin);
}

void OzTextStream::putBOM() {
  // The mark is written as an ordinary character, so each encoding gives its own form: EF BB BF in
  // UTF-8, FF FE in UTF-16LE. Other encodings get nothing.
  if (mEncoding >= kOzTextEncodingUTF8 && mEncoding <= kOzTextEncodingUTF32BE) put(0xFEFF);
}
