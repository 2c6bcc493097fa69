// Literals for the string forms: UTF-16 from u"..." and byte strings from "...".
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"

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
