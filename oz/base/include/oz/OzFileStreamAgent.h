// The file agent: reads a file's data fork in blocks of 32 KB and writes it through 512
// bytes of the same buffer. Bytes written stay in the buffer until the 512th, a seek,
// close() or the destructor; a read error is kept apart from the end (ReadFailed); a failed or
// short write leaves its OS error (for example -34 disk full, -36 I/O error) in the
// last-error field, so writers check GetLastError() after close().
#pragma once
#include <cstdint>

#include "mac/MacErrors.h"
#include "mac/MacTypes.h"
#include "oz/OzFile.h"
#include "oz/OzStream.h"

// Mac permission bytes for open().
enum : SInt8 { kOzPermCurrent = 0, kOzPermRead = 1, kOzPermWrite = 2, kOzPermReadWrite = 3 };
// Open-mode bits for fileopen().
enum : uint32_t { kOzOpenRead = 1, kOzOpenWrite = 2, kOzOpenAtEnd = 16, kOzOpenAppend = 32 };

class OzFileAgentBase {
 public:
  // Opens the data fork; -49 (open for writing elsewhere) and -54 (permission) are retried
  // after 60 ticks while retries remain. Write permission (2) empties the file.
  OSErr open(const OzFile& file, SInt8 permission, int32_t retries);
  // The same with open-mode bits: only a write-only mode (2 without 16 or 32) empties the
  // file; 16 or 32 positions at its end. Reading and writing (3) keeps the contents.
  OSErr fileopen(const OzFile& file, uint32_t openmode, int32_t retries);
  int32_t setfpos(int32_t offset, uint16_t origin);  // the new mark, or -1
  OSErr close();

  bool IsOpen() const { return mOpen != 0; }
  SInt16 GetRefNum() const { return mRefNum; }
  OSErr GetLastError() const { return mLastError; }
  void ClearLastError() { mLastError = noErr; }

 protected:
  OSErr OpenFork(const OzFile& file, SInt8 permission, int32_t retries);  // no truncation
  OSErr Truncate();  // to length 0; a failure closes the file

  uint8_t mOpen = 0;
  SInt16 mRefNum = 0;
  OSErr mLastError = 0;
};

class OzFileStreamAgent : public OzStreamAgent, public OzFileAgentBase {
 public:
  explicit OzFileStreamAgent(OzTextEncoding encoding = kOzTextEncodingMacRoman);
  // Over a fork that is already open: read and written from its current mark, flushed but
  // never closed by this agent.
  explicit OzFileStreamAgent(SInt16 refNum);
  ~OzFileStreamAgent() override;  // writes pending bytes and closes a file it opened

  OzFileStreamAgent* open(const OzFile& file, SInt8 permission, int32_t retries);
  OzFileStreamAgent* fileopen(const OzFile& file, uint32_t openmode, int32_t retries);
  OSErr close();  // writes pending bytes, closes; the first error of either

  void GetStreamName(tstring& name) const override;
  void GetStreamFile(OzFile& file) const override;
  int32_t overflow(int32_t c) override;
  int32_t underflow() override;
  int32_t xseekoff(int32_t offset, uint16_t origin) override;

 private:
  static constexpr int32_t kBufferSize = 32768;  // one read
  static constexpr int32_t kPutSize = 512;       // bytes kept before they are written
  void ResetBuffer();
  void PrepareOpen();
  bool WritePending();  // false when not every pending byte could be written
  OzFileStreamAgent* Adopt(const OzFile& file, OSErr openResult);

  int32_t mBufferPos = 0;  // file offset of the buffer's first byte
  char mBuffer[kBufferSize] = {};
  OzFile mFile;  // the file this agent opened
  bool mOwnsFile = false;
};
