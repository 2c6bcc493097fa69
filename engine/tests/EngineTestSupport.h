// Test support for the engine: descriptors from text, loaded over the test message list.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "engine/tbxdd.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"
#include "oztest/MacStrings.h"

namespace oztest {

inline Handle TextHandle(const std::string& text) {
  Handle h = NewHandle(static_cast<Size>(text.size()));
  if (h && !text.empty()) std::memcpy(*h, text.data(), text.size());
  return h;
}

// Text in UTF-8 as a tstring, and back (test literals can then carry any character).
inline tstring T(const std::string& utf8) {
  std::u16string units = OzUTF8ToUTF16(utf8);
  return tstring(reinterpret_cast<const UniChar*>(units.data()), static_cast<tstring::size_type>(units.size()));
}

inline std::string A(const tstring& t) { return OzUTF16ToUTF8(t.data(), static_cast<int32_t>(t.length())); }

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

// A descriptor loaded once (the texts its messages use are read then and kept), then again
// with each of the first `loads` allocations failing in turn: `check` sees each result and
// tuple, a loaded tuple is deleted, and no load may leave anything allocated.
template <class Load, class Check>
void LoadFailingEachAllocation(long loads, Load load, Check check) {
  tbxdd_tuple* warm = nullptr;
  ASSERT_EQ(load(&warm), 1);
  tbxdd_deletetuple(&warm);
  for (long n = 0; n < loads; ++n) {
    long before = OzMemLiveBlocks();
    tbxdd_tuple* t = nullptr;
    OzMemFailAfter(n);
    SInt16 ok = load(&t);
    OzMemResetFailure();
    check(ok, t);
    if (ok) tbxdd_deletetuple(&t);
    EXPECT_EQ(OzMemLiveBlocks(), before) << "after failing allocation " << n;
  }
}

}  // namespace oztest
