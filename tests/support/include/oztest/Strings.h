// Literals for the string forms of the tests: zero-terminated UTF-16 from u"...", and the
// UTF-16 string of the host layers to and from u"..." (for tests that link oz_base); the
// Mac OS forms are oztest/MacStrings.h.
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "oz/tstring.h"
#include "oztest/MacStrings.h"  // PStr and P, for tests below oz_base too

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

inline tstring T(const std::u16string& s) {
  return tstring(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size()));
}

inline std::u16string U(const tstring& s) {
  if (!s.data()) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(s.data()), s.length());
}

}  // namespace oztest
