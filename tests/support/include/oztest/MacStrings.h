// The Mac OS string forms of the tests, over platform/mac alone (tests of every level can
// use it): a length-prefixed copy of a literal to hand to the classic calls, and the bytes
// of a length-prefixed string back as a std::string.
#pragma once
#include <cstring>
#include <string>

#include "mac/MacTypes.h"

namespace oztest {

// A 256-byte length-prefixed string holding the bytes of text (cut to 255).
struct PStr {
  Str255 s = {};
  PStr(const std::string& text = "") {  // NOLINT: stands in for the literal it copies
    size_t n = text.size() > 255 ? 255 : text.size();
    s[0] = UInt8(n);
    std::memcpy(s + 1, text.data(), n);
  }
  operator StringPtr() { return s; }
  operator ConstStr255Param() const { return s; }
  std::string str() const { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
};

// The bytes of a length-prefixed string.
inline std::string P(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

}  // namespace oztest
