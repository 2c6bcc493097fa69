// Small helpers shared by the stream tests: bytes in, characters out, and back.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "oztest/Strings.h"

namespace oztest {

// Every character a text stream reads before -1.
inline std::vector<int32_t> ReadChars(OzTextStream& s) {
  std::vector<int32_t> out;
  for (int32_t c; (c = s.get()) != -1;) out.push_back(c);
  return out;
}

// The bytes written by `write` through a text stream over a byte string.
template <class F>
std::string WrittenBytes(OzTextEncoding enc, OzStreamIOMode mode, F write) {
  oz_basic_string<char> sink;
  OzStringStreamAgent<oz_basic_string<char>> agent(sink);
  OzTextStream out(&agent, enc, mode);
  write(out);
  return std::string(sink.data() ? sink.data() : "", sink.length());
}

// Hands its bytes over one at a time (each refill makes one more byte readable, the earlier
// ones staying behind for a step back), so that a reader meets every character through get().
class ByteAtATimeAgent : public OzStreamAgent {
 public:
  ByteAtATimeAgent(std::string bytes, OzTextEncoding enc = kOzTextEncodingMacRoman)
      : OzStreamAgent(enc), mBytes(std::move(bytes)) {}
  int32_t underflow() override {
    const size_t at = mGetNext ? size_t(mGetNext - mBytes.data()) : 0;
    if (at >= mBytes.size()) return -1;
    setg(mBytes.data(), mBytes.data() + at, mBytes.data() + at + 1);
    return UInt8(mBytes[at]);
  }

 private:
  std::string mBytes;
};

}  // namespace oztest
