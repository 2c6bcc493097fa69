// The host's raw byte transfer, under the host streams that import providers read.
#pragma once
#include "indesign/IDTypes.h"

class IXferBytes {
 public:
  enum SeekFromWhere { kSeekFromStart = 1, kSeekFromCurrent = 2, kSeekFromEnd = 3 };
  enum StreamState { kStreamStateGood = 0, kStreamStateEOF = 1, kStreamStateFailure = 2 };

  virtual ~IXferBytes() = default;
  virtual uint32 Read(void* buffer, uint32 n) = 0;   // bytes delivered
  virtual uint32 Write(void* buffer, uint32 n) = 0;  // bytes taken
  virtual uint32 Seek(int32 offset, SeekFromWhere from) = 0;  // the new position
  virtual void Flush() = 0;
  virtual int32 GetStreamState() = 0;
  virtual void SetEndOfStream() = 0;
};
