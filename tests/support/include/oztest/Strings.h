// Literals for the string forms of the tests: zero-terminated UTF-16 from u"...", byte
// strings from "...", and the UTF-16 string of the host layers to and from u"..." (for
// tests that link oz_base).
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "oz/tstring.h"

namespace oztest {

// A zero-terminated UTF-16 buffer of the literal's units, with room to spare.
inline std::vector<UniChar> U16(const char16_t* s, size_t room = 0) {
  std::vector<UniChar> v;
  for (; *s; ++s) v.push_back(UniChar(*s));
  v.push_back(0);
  v.resize(v.size() + room, 0);
  return v;
}

inline std::vector<UniChar> U16Units(const std::vector<UniChar>& s) {  // without the terminator
  std::vector<UniChar> v;
  for (UniChar u : s) {
    if (!u) break;
    v.push_back(u);
  }
  return v;
}

// A 256-byte byte string holding the bytes of s.
struct PStr {
  Str255 bytes = {};
  explicit PStr(const std::string& s = "") {
    bytes[0] = UInt8(s.size());
    for (size_t i = 0; i < s.size(); ++i) bytes[1 + i] = UInt8(s[i]);
  }
  operator StringPtr() { return bytes; }
  std::string text() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
};

inline tstring T(const std::u16string& s) {
  return tstring(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size()));
}

inline std::u16string U(const tstring& s) {
  if (!s.data()) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(s.data()), s.length());
}

}  // namespace oztest
