// Small helpers shared by the stream tests: bytes in, characters out, and back.
#pragma once
#include <string>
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

}  // namespace oztest
