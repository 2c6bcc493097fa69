/*
 * Moves bytes between callers and agents, which hold a get area and a put area as pointers into
 * memory. When an area runs out a virtual hook takes over: underflow refills it for reading,
 * overflow makes room for writing. The memory agent spans its whole block, the string agent spans
 * the string's text and appends a unit at a time, and the handle agent copies through its own
 * buffer, written out on overflow, seek or destruction. OzStream adds the state bits, the count of
 * the last read and line end translation.
 */
#include "oz/OzStream.h"

#include <algorithm>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {
constexpr int32_t kCR = 0x0D;
constexpr int32_t kLF = 0x0A;
}  // namespace

// ---- OzStreamAgent

OzStreamAgent::OzStreamAgent(OzTextEncoding encoding) : mEncoding(encoding) {}

OzStreamAgent::~OzStreamAgent() = default;

void OzStreamAgent::GetStreamName(tstring& name) const { name.clear(); }

bool OzStreamAgent::SupportsEncoding(OzTextEncoding) const { return true; }

int32_t OzStreamAgent::overflow(int32_t) { return -1; }

// With c as -1 any byte may be stepped over, and success is then 0 because -1 means failure. Both
// sides are narrowed to SInt8 so that a c of 233 matches a stored 0xE9.
int32_t OzStreamAgent::pbackfail(int32_t c) {
  if (mGetNext > mGetStart && (c == -1 || SInt8(c) == SInt8(mGetNext[-1]))) {
    --mGetNext;
    return c == -1 ? 0 : c;
  }
  if (xseekoff(-1, kOzSeekCur) == -1) return -1;
  return underflow();
}

int32_t OzStreamAgent::howmanyc() { return 0; }

int32_t OzStreamAgent::underflow() { return -1; }

// underflow only makes the next byte available; taking it happens here. The cast to UInt8 keeps a
// byte 0xFF apart from the -1 for the end.
int32_t OzStreamAgent::uflow() {
  if (underflow() == -1) return -1;
  return int32_t(UInt8(*mGetNext++));
}

// With 3 bytes left in the area and n 10, this copies 3, takes one through uflow, which may refill
// the area, and copies on from there. A result below n means that uflow gave no byte.
int32_t OzStreamAgent::xgetn(char* buffer, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    int32_t avail = int32_t(mGetEnd - mGetNext);
    if (avail > 0) {
      int32_t k = std::min(avail, n - done);
      std::memcpy(buffer + done, mGetNext, size_t(k));
      mGetNext += k;
      done += k;
    } else {
      int32_t c = uflow();
      if (c == -1) break;
      buffer[done++] = char(c);
    }
  }
  return done;
}

int32_t OzStreamAgent::xputn(const char* bytes, int32_t n) {
  int32_t done = 0;
  while (done < n) {
    int32_t room = int32_t(mPutEnd - mPutNext);
    if (room > 0) {
      int32_t k = std::min(room, n - done);
      std::memcpy(mPutNext, bytes + done, size_t(k));
      mPutNext += k;
      done += k;
    } else {
      // The byte goes over as 0 to 255, since -1 would ask for a flush without a byte.
      if (overflow(int32_t(UInt8(bytes[done]))) == -1) break;
      ++done;
    }
  }
  return done;
}

int32_t OzStreamAgent::xseekoff(int32_t, uint16_t) { return -1; }

// ---- OzMemoryStreamAgent

OzMemoryStreamAgent::OzMemoryStreamAgent(const UniChar* units, int32_t length, int32_t start,
                                         OzTextEncoding enc)
    : OzStreamAgent(enc), mOwnEncodingOnly(true) {
  BindBlock(units, 2, length, start);
}

OzMemoryStreamAgent::OzMemoryStreamAgent(const wchar_t* wchars, int32_t length, int32_t start)
    : OzStreamAgent(kOzTextEncodingUTF32Native), mOwnEncodingOnly(true) {
  static_assert(sizeof(wchar_t) == 4);
  BindBlock(wchars, 4, length, start);
}

OzMemoryStreamAgent::OzMemoryStreamAgent(const char* bytes, int32_t length, int32_t start,
                                         OzTextEncoding enc)
    : OzStreamAgent(enc) {
  BindBlock(bytes, 1, length, start);
}

OzMemoryStreamAgent::OzMemoryStreamAgent(OzTextEncoding enc) : OzStreamAgent(enc) {}

OzMemoryStreamAgent::OzMemoryStreamAgent(EncodingOnly, OzTextEncoding enc)
    : OzStreamAgent(enc), mOwnEncodingOnly(enc >= kOzTextEncodingUTF16LE &&
                                           enc <= kOzTextEncodingUTF32BE) {}

// length and start count units, the area counts bytes. Both are clamped: width 2, length 5 and
// start 9 put the read position at byte 10, the end.
void OzMemoryStreamAgent::BindBlock(const void* block, int32_t width, int32_t length,
                                    int32_t start) {
  if (!block) return;
  char* base = const_cast<char*>(static_cast<const char*>(block));
  length = std::max(length, 0);
  start = std::clamp(start, 0, length);
  setg(base, base + width * start, base + width * length);
}

bool OzMemoryStreamAgent::SupportsEncoding(OzTextEncoding enc) const {
  return !mOwnEncodingOnly || enc == mEncoding;
}

// The end of the block is a valid position. With 10 bytes and the position at 4, offset -5 gives
// -1 and moves nothing.
int32_t OzMemoryStreamAgent::xseekoff(int32_t offset, uint16_t origin) {
  int64_t size = mGetEnd - mGetStart;
  int64_t base = origin == kOzSeekBeg ? 0 : origin == kOzSeekCur ? mGetNext - mGetStart : size;
  int64_t target = base + offset;
  if (target < 0 || target > size) return -1;
  mGetNext = mGetStart + target;
  return int32_t(target);
}

// ---- OzStringStreamAgent

template <class S>
OzStringStreamAgent<S>::OzStringStreamAgent(S& string)
    : OzMemoryStreamAgent(EncodingOnly{}, sizeof(typename S::value_type) == 2
                                              ? kOzTextEncodingUTF16Native
                                              : kOzTextEncodingMacRoman),
      mString(string) {
  BindGetArea(0);
}

template <class S>
void OzStringStreamAgent<S>::BindGetArea(int32_t index) {
  constexpr int32_t w = int32_t(sizeof(typename S::value_type));
  char* base = reinterpret_cast<char*>(mString.data());
  if (!base) {
    setg(nullptr, nullptr, nullptr);
    return;
  }
  int32_t length = int32_t(mString.length());
  index = std::clamp(index, 0, length);
  setg(base, base + w * index, base + w * length);
}

template <class S>
bool OzStringStreamAgent<S>::SupportsEncoding(OzTextEncoding enc) const {
  if constexpr (sizeof(typename S::value_type) == 2) return enc == kOzTextEncodingUTF16Native;
  else return enc < kOzTextEncodingUTF16LE;
}

// Appends one unit and makes its bytes the put area. In a two-byte string the first byte arrives
// here and the second goes into the room left, so the placeholder is overwritten without another
// call.
template <class S>
int32_t OzStringStreamAgent<S>::overflow(int32_t c) {
  typedef typename S::value_type T;
  constexpr int32_t w = int32_t(sizeof(T));
  if (!mPutStart) {  // the first write replaces the string's text
    mString.clear();
    BindGetArea(0);
  }
  if (c == -1) return -1;
  // Kept as an index, because after the append mGetNext may point into a buffer that is gone.
  int32_t index = int32_t(mGetNext - mGetStart) / w;
  const T placeholder = T('?');
  typename S::size_type before = mString.length();
  mString.append(&placeholder, 1);
  if (mString.length() == before) return -1;
  // Appending may move the buffer: keep the get area on the string's current text.
  BindGetArea(index);
  char* unit = reinterpret_cast<char*>(mString.data() + before);
  setp(unit, unit + w);
  *mPutNext++ = char(c);
  return int32_t(UInt8(c));
}

// A byte position inside a unit is rounded down: in a two-byte string of 5 units, offset 3 from
// the start gives index 1 and returns 2. Binding again also brings text appended since into the
// area.
template <class S>
int32_t OzStringStreamAgent<S>::xseekoff(int32_t offset, uint16_t origin) {
  constexpr int64_t w = int64_t(sizeof(typename S::value_type));
  int64_t length = int64_t(mString.length());
  int64_t current = mGetStart ? (mGetNext - mGetStart) : 0;
  int64_t base = origin == kOzSeekBeg ? 0 : origin == kOzSeekCur ? current : w * length;
  int64_t target = base + offset;
  if (target < 0 || target / w > length) return -1;
  int32_t index = int32_t(target / w);
  BindGetArea(index);
  return int32_t(w * index);
}

template class OzStringStreamAgent<tstring>;
template class OzStringStreamAgent<oz_basic_string<char>>;

// ---- OzMacHandleStreamAgent

OzMacHandleStreamAgent::OzMacHandleStreamAgent(Handle h, int32_t)
    : OzMemoryStreamAgent(EncodingOnly{}, kOzTextEncodingMacRoman),
      mHandle(h),
      mHandleSize(h ? GetHandleSize(h) : 0) {}

// The handle must stay valid until the agent is destroyed, as buffered bytes are written to it
// here.
OzMacHandleStreamAgent::~OzMacHandleStreamAgent() {
  if (mPutNext > mPutStart) overflow(-1);
}

int32_t OzMacHandleStreamAgent::underflow() {
  if (!mHandle) return -1;
  // mHandleOffset is the handle position of the area's first byte, so the finished area is added
  // first. A buffer of 4 over 10 bytes loads at 0, 4 and 8. Bytes still unread would be skipped.
  mHandleOffset += int32_t(mGetEnd - mGetStart);
  int32_t remain = mHandleSize - mHandleOffset;
  if (remain <= 0) {
    // Leave no stale area behind, so that the offset is not advanced twice.
    setg(mBuffer, mBuffer, mBuffer);
    return -1;
  }
  int32_t n = std::min(remain, kBufferSize);
  // The master pointer is read afresh for each copy, because the Memory Manager may have moved the
  // block.
  std::memcpy(mBuffer, *mHandle + mHandleOffset, size_t(n));
  setg(mBuffer, mBuffer, mBuffer + n);
  return int32_t(UInt8(mBuffer[0]));
}

int32_t OzMacHandleStreamAgent::overflow(int32_t c) {
  if (!mHandle) return -1;
  if (!mPutStart) {
    // Writing starts where reading stopped, as in the file agent.
    if (mGetStart) {
      mHandleOffset += int32_t(mGetNext - mGetStart);
      setg(nullptr, nullptr, nullptr);
    }
    // The area ends one byte early so that the byte passed to overflow has a slot: a buffer of 4
    // takes 3 bytes directly and the fourth through c.
    setp(mBuffer, mBuffer + kBufferSize - 1);
  }
  if (c != -1) *mPutNext++ = char(c);
  int32_t pending = int32_t(mPutNext - mPutStart);
  // Size 10, offset 8 and 4 pending bytes grow the handle to 12; at offset 2 they overwrite in
  // place and the size stays.
  if (mHandleOffset + pending > mHandleSize) {
    SetHandleSize(mHandle, mHandleOffset + pending);
    if (MemError() != noErr) {
      setp(mBuffer, mBuffer + kBufferSize - 1);  // failed bytes are not written later
      return -1;
    }
    mHandleSize = mHandleOffset + pending;
  }
  if (pending > 0) std::memcpy(*mHandle + mHandleOffset, mPutStart, size_t(pending));
  mHandleOffset += pending;
  setp(mBuffer, mBuffer + kBufferSize - 1);
  return c;
}

int32_t OzMacHandleStreamAgent::xseekoff(int32_t offset, uint16_t origin) {
  // Bytes still in the buffer belong before the position asked from.
  if (mPutNext > mPutStart) {
    overflow(-1);
    if (mPutNext > mPutStart) return -1;
  }
  // The flush above has already advanced mHandleOffset. When reading, an area loaded at 4 with 3
  // bytes taken gives 7.
  int64_t current = int64_t(mHandleOffset) + (mGetNext - mGetStart);
  int64_t base = origin == kOzSeekBeg ? 0 : origin == kOzSeekCur ? current : mHandleSize;
  int64_t target = base + offset;
  if (target < 0 || target > mHandleSize) return -1;
  mHandleOffset = int32_t(target);
  setg(nullptr, nullptr, nullptr);
  setp(nullptr, nullptr);
  return mHandleOffset;
}

// ---- OzStream

OzStream::OzStream(OzStreamAgent* agent, OzStreamIOMode mode) : mAgent(agent), mMode(mode) {
  if (!agent) mState = kOzStreamBad;
}

#if OZ_SIGILO_BUILD
void OzStream::GetStreamFile(OzFile& file) const {
  if (mAgent) mAgent->GetStreamFile(file);
  else file.reset();
}
#endif

// In text mode CR, LF and CR LF all come out as one CR, and the count is 1 even when two bytes
// were taken.
int32_t OzStream::get() {
  mCount = 0;
  if (mState != 0 || !mAgent) return -1;
  int32_t c = mAgent->bumpc();
  if (c == -1) {
    SetNoInput();
    return -1;
  }
  mCount = 1;
  if (mMode == kOzStreamText) {
    if (c == kCR) {
      if (mAgent->getc() == kLF) mAgent->bumpc();
    } else if (c == kLF) {
      c = kCR;
    }
  }
  return c;
}

// In text mode an LF may end a CR LF pair, so the byte before it is stepped over too and taken
// again unless it is CR.
void OzStream::unget() {
  mCount = 0;
  if (mState != 0 || !mAgent) return;
  int32_t c = mAgent->ungetc();
  if (c == -1) {
    setstate(kOzStreamFail);
    return;
  }
  if (mMode == kOzStreamText && c == kLF) {
    int32_t before = mAgent->ungetc();
    if (before != -1 && before != kCR) mAgent->bumpc();
  }
}

// size includes the terminator. The delimiter is counted but not stored: "ab;" read up to ";"
// leaves "ab" and a count of 3. In text mode get returns no LF, so only CR can end a line there.
void OzStream::getline(char* buffer, int32_t size, int32_t delimiter) {
  if (!BeginLine(buffer, size)) return;
  int32_t n = 0, taken = 0;
  for (;;) {
    int32_t c = get();
    if (c == -1) {
      // get() set end and failure; a line with bytes in it only reached the end.
      if (taken > 0 && !bad()) clear(kOzStreamEnd);
      break;
    }
    ++taken;
    if (c == delimiter) break;
    if (n >= size - 1) {
      setstate(kOzStreamFail);
      break;
    }
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  mCount = taken;
}

void OzStream::put(int32_t c) {
  if (mState != 0 || !mAgent || c < 0 || c > 255) return;
  if (mAgent->putc(c) == -1) setstate(kOzStreamBad);
}

void OzStream::read(char* buffer, int32_t n) {
  mCount = 0;
  if (mState != 0 || !mAgent) {
    setstate(kOzStreamFail);
    return;
  }
  mCount = mAgent->xgetn(buffer, n);
  if (mCount < n) SetNoInput();
}

int32_t OzStream::seekg(int32_t offset, uint16_t origin) {
  if ((mState & (kOzStreamFail | kOzStreamBad)) || !mAgent) return -1;
  int32_t pos = mAgent->xseekoff(offset, origin);
  if (pos == -1) setstate(kOzStreamFail);
  return pos;
}

// Asking is a seek by zero, so the handle agent writes out its buffered bytes and drops its area,
// which the next read loads again.
int32_t OzStream::tellg() {
  if ((mState & (kOzStreamFail | kOzStreamBad)) || !mAgent) return -1;
  return mAgent->xseekoff(0, kOzSeekCur);
}
