// Byte streams of the host layers: an OzStreamAgent owns a byte buffer and moves bytes
// between it and a source or sink (a file's data fork, a memory block, a string, a Mac
// handle); an OzStream reads and writes bytes over an agent with a state word and an
// optional text mode that folds line ends. OzTextStream (OzTextStream.h) adds encodings.
//
// Agents report failure as -1 from overflow, underflow, uflow, pbackfail and xseekoff;
// streams turn that into their state bits. Positions are byte offsets; seek origins are
// 0 from the start, 1 from the current position, 2 from the end.
#pragma once
#include <cstdint>

#include "mac/MacTypes.h"
#include "oz/OzTextEncoding.h"

class tstring;
class OzFile;

enum : uint16_t { kOzSeekBeg = 0, kOzSeekCur = 1, kOzSeekEnd = 2 };

class OzStreamAgent {
 public:
  explicit OzStreamAgent(OzTextEncoding encoding = kOzTextEncodingMacRoman);
  virtual ~OzStreamAgent();
  OzStreamAgent(const OzStreamAgent&) = delete;
  OzStreamAgent& operator=(const OzStreamAgent&) = delete;

  virtual void GetStreamName(tstring& name) const;         // empty by default
  virtual void GetStreamFile(OzFile& file) const;          // no file by default
  virtual bool SupportsEncoding(OzTextEncoding enc) const;  // all by default
  virtual int32_t overflow(int32_t c);   // c: a byte, or -1 to flush only; -1 on failure
  virtual int32_t pbackfail(int32_t c);  // c: the byte to put back, or -1
  virtual int32_t howmanyc();            // bytes known to be readable; 0 by default
  virtual int32_t underflow();           // refills the get area; its first byte, or -1
  virtual int32_t uflow();               // underflow and take the byte
  virtual int32_t xgetn(char* buffer, int32_t n);       // bytes copied
  virtual int32_t xputn(const char* bytes, int32_t n);  // bytes written
  virtual int32_t xseekoff(int32_t offset, uint16_t origin);  // new position, or -1

  // The byte at the get pointer (0..255) without moving, or underflow().
  int32_t getc() { return mGetNext < mGetEnd ? int32_t(UInt8(*mGetNext)) : underflow(); }
  // The byte at the get pointer, moving past it, or uflow().
  int32_t bumpc() { return mGetNext < mGetEnd ? int32_t(UInt8(*mGetNext++)) : uflow(); }
  // Takes one byte and looks at the next.
  int32_t nextc() { return bumpc() == -1 ? -1 : getc(); }
  void skipc() {
    if (mGetNext < mGetEnd) ++mGetNext;
    else uflow();
  }
  // Steps back one byte and returns it, or asks pbackfail(-1).
  int32_t ungetc() {
    if (mGetNext > mGetStart) return int32_t(UInt8(*--mGetNext));
    return pbackfail(-1);
  }
  int32_t putc(int32_t c) {
    if (mPutNext < mPutEnd) {
      *mPutNext++ = char(c);
      return int32_t(UInt8(c));
    }
    return overflow(int32_t(UInt8(c)));
  }

  // The bytes read in and not yet taken, and a step past n of them (n at most in_avail()):
  // what bumpc would give one at a time, for a reader that takes a run at once.
  const char* gptr() const { return mGetNext; }
  int32_t in_avail() const { return int32_t(mGetEnd - mGetNext); }
  void gbump(int32_t n) { mGetNext += n; }

  OzTextEncoding GetEncoding() const { return mEncoding; }
  // The last refill failed for a reason other than the end of the source (an I/O error):
  // the streams then go bad instead of ending.
  bool ReadFailed() const { return mReadFailed != 0; }

 protected:
  void setg(char* start, char* next, char* end) {
    mGetStart = start;
    mGetNext = next;
    mGetEnd = end;
  }
  void setp(char* start, char* end) {
    mPutStart = mPutNext = start;
    mPutEnd = end;
  }

  char* mGetStart = nullptr;  // first byte available for reading
  char* mGetNext = nullptr;   // next byte to read
  char* mGetEnd = nullptr;    // one past the last readable byte
  char* mPutStart = nullptr;  // first byte not yet handed to the sink
  char* mPutNext = nullptr;   // next byte to write
  char* mPutEnd = nullptr;    // one past the last byte the put area can take
  OzTextEncoding mEncoding;
  uint8_t mReadFailed = 0;    // set and cleared by the agents that read from a device
};

// A caller's block, read only. The get area is the whole block. A block of UTF-16 units or
// wide characters holds text in its own encoding only: no other is taken for it, neither
// by SetEncoding nor from zero bytes at its start (U+4E00 is 00 4E in memory).
class OzMemoryStreamAgent : public OzStreamAgent {
 public:
  // Length and start count units; the encoding is UTF-16 in machine order.
  OzMemoryStreamAgent(const UniChar* units, int32_t length, int32_t start = 0,
                      OzTextEncoding enc = kOzTextEncodingUTF16Native);
  // Wide (32-bit) characters, UTF-32 in machine order.
  OzMemoryStreamAgent(const wchar_t* wchars, int32_t length, int32_t start = 0);
  OzMemoryStreamAgent(const char* bytes, int32_t length, int32_t start = 0,
                      OzTextEncoding enc = kOzTextEncodingMacRoman);
  explicit OzMemoryStreamAgent(OzTextEncoding enc);  // empty
  bool SupportsEncoding(OzTextEncoding enc) const override;
  int32_t xseekoff(int32_t offset, uint16_t origin) override;

 protected:
  struct EncodingOnly {};
  // Pointers left to the derived class; a Unicode encoding is then the only one supported.
  OzMemoryStreamAgent(EncodingOnly, OzTextEncoding enc);

 private:
  void BindBlock(const void* block, int32_t width, int32_t length, int32_t start);
  bool mOwnEncodingOnly = false;
};

// Reads a string's elements as bytes in machine order; writing empties the string at the
// first byte and then appends one element per byte (tstring: two bytes per unit).
// Instantiated for tstring (encoding UTF-16 native only) and oz_basic_string<char>
// (encodings below UTF-16). The string is not owned and must outlive the agent.
template <class S>
class OzStringStreamAgent : public OzMemoryStreamAgent {
 public:
  explicit OzStringStreamAgent(S& string);
  bool SupportsEncoding(OzTextEncoding enc) const override;
  int32_t overflow(int32_t c) override;
  int32_t xseekoff(int32_t offset, uint16_t origin) override;

 private:
  void BindGetArea(int32_t index);  // get area over the string's current buffer
  S& mString;
  bool mWriting = false;
};

// A Mac memory handle (not owned), read and written through a 256-byte buffer. Bytes
// written stay in the buffer until the 256th, overflow(-1), a seek or the destructor.
class OzMacHandleStreamAgent : public OzMemoryStreamAgent {
 public:
  OzMacHandleStreamAgent(Handle h, int32_t unused = 0);
  ~OzMacHandleStreamAgent() override;  // writes what is pending into the handle
  int32_t overflow(int32_t c) override;
  int32_t underflow() override;
  int32_t xseekoff(int32_t offset, uint16_t origin) override;

 private:
  static constexpr int32_t kBufferSize = 256;
  Handle mHandle;
  int32_t mHandleOffset = 0;  // handle offset at which the buffer starts
  int32_t mHandleSize = 0;
  char mBuffer[kBufferSize] = {};
};

// The byte layer: state bits 1 end of stream, 2 failure, 4 bad (a read error of the agent
// is failure and bad, never the end). setstate only adds bits;
// clear() sets the word, which is how a caller reuses a stream after its end.
enum : uint16_t { kOzStreamEnd = 1, kOzStreamFail = 2, kOzStreamBad = 4 };

class OzStreamBase {
 public:
  uint16_t rdstate() const { return mState; }
  void setstate(uint16_t bits) { mState = uint16_t(mState | bits); }
  void clear(uint16_t state = 0) { mState = state; }
  bool good() const { return mState == 0; }
  bool eof() const { return (mState & kOzStreamEnd) != 0; }
  bool fail() const { return (mState & (kOzStreamFail | kOzStreamBad)) != 0; }
  bool bad() const { return (mState & kOzStreamBad) != 0; }

 protected:
  uint16_t mState = 0;
};

enum OzStreamIOMode : int32_t {
  kOzStreamBinary = 0,  // bytes as they are
  kOzStreamText = 1,    // CR LF and lone LF read as CR
};

class OzStream : public OzStreamBase {
 public:
  OzStream(OzStreamAgent* agent, OzStreamIOMode mode);  // bad without an agent
  OzStream(const OzStream&) = delete;
  OzStream& operator=(const OzStream&) = delete;

  int32_t get();   // a byte, or -1 (end sets end and failure)
  void unget();    // steps back over the last byte (a CR LF pair in text mode)
  // Bytes up to the delimiter (taken, not stored), the end or size - 1 bytes; terminated.
  void getline(char* buffer, int32_t size, int32_t delimiter);
  void put(int32_t c);  // values above 255 are ignored
  void read(char* buffer, int32_t n);
  int32_t seekg(int32_t offset, uint16_t origin);
  int32_t tellg();  // -1 while failure or bad is set

  // A stream without an agent stays bad whatever the caller clears.
  void clear(uint16_t state = 0) { OzStreamBase::clear(mAgent ? state : uint16_t(state | kOzStreamBad)); }

  int32_t gcount() const { return mCount; }  // bytes (characters) taken by the last input
  OzStreamAgent* GetAgent() const { return mAgent; }
  OzStreamIOMode GetMode() const { return mMode; }
#if OZ_SIGILO_BUILD
  // The file the stream's agent reads or writes; an empty file when it has none.
  void GetStreamFile(OzFile& file) const;
#endif

 protected:
  // The common start of both getlines: false (failure set, and only a terminator stored
  // when there is room) for a zero size or a stream that is not good.
  template <class T>
  bool BeginLine(T* buffer, int32_t size) {
    mCount = 0;
    if (size > 0 && mState == 0) return true;
    if (size > 0) buffer[0] = 0;
    setstate(kOzStreamFail);
    return false;
  }
  // No byte came from the agent: the end of the input, or bad when its read failed.
  void SetNoInput() {
    setstate(mAgent && mAgent->ReadFailed() ? uint16_t(kOzStreamFail | kOzStreamBad)
                                            : uint16_t(kOzStreamEnd | kOzStreamFail));
  }

  OzStreamAgent* mAgent;  // not owned
  OzStreamIOMode mMode;
  int32_t mCount = 0;
};
