// A byte sink of the host's raw transfer that keeps what it is given, for tests of what a
// writer puts out through a host stream.
#pragma once
#include <string>

#include "indesign/IXferBytes.h"

namespace oztest {

// Takes at most `limit` bytes in all (a full disk after them), keeping them in `got`.
class XferBytesSink : public IXferBytes {
 public:
  std::string got;
  uint32 limit = 1u << 30;
  uint32 Read(void*, uint32) override { return 0; }
  uint32 Write(void* b, uint32 n) override {
    uint32 take = n < limit ? n : limit;
    got.append(static_cast<const char*>(b), take);
    limit -= take;
    return take;
  }
  uint32 Seek(int32, SeekFromWhere) override { return 0; }
  void Flush() override {}
  int32 GetStreamState() override { return 0; }
  void SetEndOfStream() override {}
};

}  // namespace oztest
