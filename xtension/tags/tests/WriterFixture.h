// A tag writer over a growing memory stream, released when the test ends; its bytes, flushed.
#pragma once
#include <string>

#include "mac/MacMemory.h"
#include "xpress/XPDocuments.h"
#include "xtension/ozcvt.h"
#include "xtension/sigilo_out.h"

// Collects what a tag writer puts out in a memory handle, so tests can compare it as a string.
// Outputter, stream and handle are released in the reverse of the order they were set up, as each
// rests on the next.
class Writer {
 public:
  explicit Writer(UInt32 options = 0, SInt32 encoding = kOzEncMacRoman, XPDocRef doc = kXPNoDoc) {
    mHandle = NewHandle(0);
    ozstream_initialize(&mStream);
    ozstream_attach2handle(&mStream, mHandle);
    ozstream_setencoding(&mStream, encoding, 0);
    sigilo_initoutputter(&o, options, &mStream, doc);
  }
  ~Writer() {
    sigilo_finalizeoutputter(&o);
    ozstream_finalize(&mStream);
    DisposeHandle(mHandle);
  }
  // A copy would release the same handle a second time.
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  std::string Bytes() {
    ozstream_flush(&mStream);
    return std::string(*mHandle, size_t(GetHandleSize(mHandle)));
  }
  sigilo_outputter o;

 private:
  Handle mHandle;
  ozstream mStream;
};
