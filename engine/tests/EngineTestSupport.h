// Test support for the engine: descriptors from text, loaded over the test message list.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/tbxdd.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace oztest {

inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// A length-prefixed copy of text.
struct PStr {
  Str255 s;
  explicit PStr(const std::string& text) {
    size_t n = text.size() > 255 ? 255 : text.size();
    s[0] = static_cast<unsigned char>(n);
    std::memcpy(s + 1, text.data(), n);
  }
  operator const unsigned char*() const { return s; }
};

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Text in UTF-8 as a tstring, and back (test literals can then carry any character).
inline tstring T(const std::string& utf8) {
  tstring t;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    UTF32TextChar ch = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) ch = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) ch = (ch << 6) | (utf8[i + k] & 0x3F);
    t.append(ch);
    i += 1 + extra;
  }
  return t;
}

inline std::string A(const tstring& t) {
  std::string s;
  for (tstring::size_type i = 0; i < t.NumUTF32Chars(); ++i) {
    UTF32TextChar c = t.GetUTF32Char(i);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

const UniChar kTestName[] = {'T', 'e', 's', 't', '.', 'd', 'd', 0};

// A descriptor read from text (rows separated by CR, cells by TAB), with what it logged.
struct Loaded {
  LogCapture capture;
  tbxdd_tuple* tuple = nullptr;
  SInt16 result = 0;

  explicit Loaded(const std::string& text, const std::string& map = "", const OzFile& folder = OzFile()) {
    Handle h = TextHandle(text);
    result = tbxdd_createtuple(&tuple, folder, kTestName, h, PStr(map), 0, capture.log());
    DisposeHandle(h);
  }
  ~Loaded() { tbxdd_deletetuple(&tuple); }
  const tbxdd_field& field(int k) const { return tuple->fields[k]; }
  std::vector<int> Messages() { return capture.Messages(); }
  bool Logged(int message) { return capture.Logged(message); }
};

}  // namespace oztest
