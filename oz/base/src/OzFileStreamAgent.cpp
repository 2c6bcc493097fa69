#include "oz/OzFileStreamAgent.h"

#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/OSUtils.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {
constexpr UInt32 kBusyRetryTicks = 60;

UInt16 ForkPositionMode(uint16_t origin) {
  return origin == kOzSeekBeg ? fsFromStart : origin == kOzSeekEnd ? fsFromLEOF : fsFromMark;
}
}  // namespace

void OzStreamAgent::GetStreamFile(OzFile& file) const { file.reset(); }

// ---- OzFileAgentBase

OSErr OzFileAgentBase::OpenFork(const OzFile& file, SInt8 permission, int32_t retries) {
  if (mRefNum) close();
  mLastError = noErr;
  for (;;) {
    SInt16 refNum = 0;
    OSErr err = file.OpenDF(permission, refNum);
    if (err == noErr) {
      mRefNum = refNum;
      mOpen = 1;
      return noErr;
    }
    // Another writer or a permission held elsewhere: wait a second and try again.
    if ((err == opWrErr || err == permErr) && retries-- > 0) {
      UInt32 ticks;
      Delay(kBusyRetryTicks, &ticks);
      continue;
    }
    mLastError = err;
    return err;
  }
}

OSErr OzFileAgentBase::Truncate() {
  OSErr err = FSSetForkSize(mRefNum, fsFromStart, 0);
  if (err != noErr) {
    // Writing over the old contents would leave their tail behind.
    close();
    mLastError = err;
  }
  return err;
}

OSErr OzFileAgentBase::open(const OzFile& file, SInt8 permission, int32_t retries) {
  OSErr err = OpenFork(file, permission, retries);
  if (err == noErr && permission == kOzPermWrite) err = Truncate();
  return err;
}

OSErr OzFileAgentBase::fileopen(const OzFile& file, uint32_t openmode, int32_t retries) {
  bool writing = (openmode & (kOzOpenWrite | kOzOpenAppend)) != 0;
  SInt8 permission = !writing ? kOzPermRead
                     : (openmode & kOzOpenRead) ? kOzPermReadWrite
                                                : kOzPermWrite;
  OSErr err = OpenFork(file, permission, retries);
  if (err != noErr) return err;
  // Only a plain write-only open starts the file afresh; reading and writing keeps it.
  uint32_t kind = openmode & (kOzOpenRead | kOzOpenWrite | kOzOpenAtEnd | kOzOpenAppend);
  if (kind == kOzOpenWrite && (err = Truncate()) != noErr) return err;
  if ((openmode & (kOzOpenAtEnd | kOzOpenAppend)) && setfpos(0, kOzSeekEnd) == -1) {
    err = mLastError;
    close();
    mLastError = err;
    return err;
  }
  return noErr;
}

int32_t OzFileAgentBase::setfpos(int32_t offset, uint16_t origin) {
  if (!mRefNum) return -1;
  OSErr err = FSSetForkPosition(mRefNum, ForkPositionMode(origin), offset);
  SInt64 mark = 0;
  if (err == noErr) err = FSGetForkPosition(mRefNum, &mark);
  if (err != noErr) {
    mLastError = err;
    return -1;
  }
  return int32_t(mark);
}

OSErr OzFileAgentBase::close() {
  OSErr err = noErr;
  if (mRefNum) {
    err = FSCloseFork(mRefNum);
    if (err != noErr) mLastError = err;
  }
  mRefNum = 0;
  mOpen = 0;
  return err;
}

// ---- OzFileStreamAgent

OzFileStreamAgent::OzFileStreamAgent(OzTextEncoding encoding) : OzStreamAgent(encoding) {
  ResetBuffer();
}

OzFileStreamAgent::OzFileStreamAgent(SInt16 refNum) : OzStreamAgent(kOzTextEncodingMacRoman) {
  mRefNum = refNum;
  mOpen = refNum != 0;
  SInt64 mark = 0;
  if (refNum && FSGetForkPosition(refNum, &mark) == noErr) mBufferPos = int32_t(mark);
  ResetBuffer();
}

OzFileStreamAgent::~OzFileStreamAgent() {
  if (mOwnsFile) close();
  else overflow(-1);  // a borrowed fork stays open, but gets what was written to it
}

void OzFileStreamAgent::ResetBuffer() {
  setg(mBuffer, mBuffer, mBuffer);
  setp(mBuffer, mBuffer + kPutSize - 1);
}

// A file still open is closed first (what is pending is written to it).
void OzFileStreamAgent::PrepareOpen() {
  if (mRefNum) close();
  mBufferPos = 0;
  ResetBuffer();
}

// Starts from the fork's mark (the end, for an appending open) with an empty buffer.
OzFileStreamAgent* OzFileStreamAgent::Adopt(const OzFile& file, OSErr err) {
  if (err != noErr) return this;
  SInt64 mark = 0;
  if (FSGetForkPosition(mRefNum, &mark) == noErr) mBufferPos = int32_t(mark);
  mFile = file;
  mOwnsFile = true;
  return this;
}

OzFileStreamAgent* OzFileStreamAgent::open(const OzFile& file, SInt8 permission,
                                           int32_t retries) {
  PrepareOpen();
  return Adopt(file, OzFileAgentBase::open(file, permission, retries));
}

OzFileStreamAgent* OzFileStreamAgent::fileopen(const OzFile& file, uint32_t openmode,
                                               int32_t retries) {
  PrepareOpen();
  return Adopt(file, OzFileAgentBase::fileopen(file, openmode, retries));
}

OSErr OzFileStreamAgent::close() {
  OSErr before = mLastError;
  mLastError = noErr;
  overflow(-1);
  OSErr flushErr = mLastError;
  OSErr closeErr = OzFileAgentBase::close();
  mFile.reset();
  mOwnsFile = false;
  ResetBuffer();
  OSErr err = flushErr != noErr ? flushErr : closeErr;
  mLastError = err != noErr ? err : before;
  return mLastError;
}

void OzFileStreamAgent::GetStreamName(tstring& name) const { mFile.copy(name); }

void OzFileStreamAgent::GetStreamFile(OzFile& file) const { file = mFile; }

int32_t OzFileStreamAgent::underflow() {
  if (!mRefNum) return -1;
  WritePending();  // bytes waiting to be written share the buffer: they go first
  mBufferPos += int32_t(mGetEnd - mGetStart);
  setg(mBuffer, mBuffer, mBuffer);
  setp(mBuffer, mBuffer);  // a write after reading comes through overflow, which places it
  ByteCount actual = 0;
  OSErr err = FSReadFork(mRefNum, fsAtMark, 0, kBufferSize, mBuffer, &actual);
  const bool failed = err != noErr && err != eofErr;
  mReadFailed = failed ? 1 : 0;
  if (failed) mLastError = err;
  if (actual == 0 || failed) return -1;
  setg(mBuffer, mBuffer, mBuffer + actual);
  return int32_t(UInt8(mBuffer[0]));
}

int32_t OzFileStreamAgent::overflow(int32_t c) {
  if (!mRefNum) return -1;
  if (c != -1 && mGetEnd > mGetStart) {
    // Writing after reading: the bytes go where reading stopped, not after the block read.
    int32_t at = mBufferPos + int32_t(mGetNext - mGetStart);
    if (setfpos(at, kOzSeekBeg) == -1) return -1;
    mBufferPos = at;
    setg(mBuffer, mBuffer, mBuffer);
    setp(mBuffer, mBuffer + kPutSize - 1);
  }
  if (c != -1) *mPutNext++ = char(c);
  ByteCount pending = ByteCount(mPutNext - mPutStart);
  ByteCount actual = 0;
  OSErr err = noErr;
  if (pending > 0) err = FSWriteFork(mRefNum, fsAtMark, 0, pending, mPutStart, &actual);
  mBufferPos += int32_t(actual);
  setp(mBuffer, mBuffer + kPutSize - 1);
  if (err != noErr || actual < pending) {
    mLastError = err != noErr ? err : OSErr(ioErr);
    return -1;
  }
  return c;
}

bool OzFileStreamAgent::WritePending() {
  int32_t pending = int32_t(mPutNext - mPutStart);
  if (pending == 0) return true;
  int32_t before = mBufferPos;
  overflow(-1);
  return mBufferPos - before == pending;
}

int32_t OzFileStreamAgent::xseekoff(int32_t offset, uint16_t origin) {
  // Bytes still in the buffer belong at the position they were written at: they go out
  // before the mark moves, and so every position, the current one too, counts them.
  if (!WritePending()) return -1;
  int64_t size = mGetEnd - mGetStart;
  int64_t index = mGetNext - mGetStart;
  int64_t target = -1;
  if (origin == kOzSeekCur) target = index + offset;
  else if (origin == kOzSeekBeg) target = int64_t(offset) - mBufferPos;
  if (origin != kOzSeekEnd && target >= 0 && target <= size) {
    mGetNext = mGetStart + target;
    return int32_t(mBufferPos + target);
  }
  // Outside what was read: move the file mark (a relative offset counts from the bytes
  // handed out, not from the mark after the whole buffer).
  if (origin == kOzSeekCur) offset -= int32_t(mGetEnd - mGetNext);
  int32_t mark = setfpos(offset, origin);
  if (mark == -1) return -1;
  mBufferPos = mark;
  setg(mBuffer, mBuffer, mBuffer);
  return mark;
}
