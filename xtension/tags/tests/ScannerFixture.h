// A scanner record over a text the test gives, released when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "xtension/sigilo.h"

class Scanner {
 public:
  Scanner() : mRecord(new sigilo_scanner()) {}
  ~Scanner() { sigilo_finalizescanner(mRecord.get()); }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  sigilo_scanner* get() { return mRecord.get(); }
  sigilo_scanner* operator->() { return mRecord.get(); }

  // A first-time (or, with reinit, a repeated) initialisation over bytes or UTF-16 units;
  // a first-time one on a record in use releases it first, as its owner would.
  void Bytes(const std::string& text, UInt32 options = kSigiloTagsOn, bool reinit = false) {
    Fresh(reinit);
    mBytes = text;
    if (reinit)
      sigilo_reinitstringscanner(get(), options, mBytes.data(), 0, SInt32(mBytes.size()));
    else
      sigilo_initstringscanner(get(), options, mBytes.data(), 0, SInt32(mBytes.size()), kXPNoDoc);
  }
  void Units(const std::u16string& text, UInt32 options = kSigiloTagsOn, bool reinit = false) {
    Fresh(reinit);
    mUnits.assign(text.begin(), text.end());
    xchar* u = mUnits.empty() ? nullptr : mUnits.data();
    if (reinit)
      sigilo_reinitxstringscanner(get(), options, u, 0, SInt32(mUnits.size()));
    else
      sigilo_initxstringscanner(get(), options, u, 0, SInt32(mUnits.size()), kXPNoDoc);
  }
  // Every unit left, as the readers take them.
  std::u16string ReadAll() {
    std::u16string out;
    for (SInt32 c; (c = sigilo_getc(get())) >= 0;) out += char16_t(c);
    return out;
  }
  std::u16string Token() { return std::u16string(reinterpret_cast<const char16_t*>(mRecord->token)); }

 private:
  void Fresh(bool reinit) {
    if (!reinit && mUsed) sigilo_finalizescanner(get());
    mUsed = true;
  }
  bool mUsed = false;
  std::unique_ptr<sigilo_scanner> mRecord;
  std::string mBytes;
  std::basic_string<xchar> mUnits;
};

// A translation entry of the test's source and target.
struct Entry {
  std::vector<SInt32> storage;
  explicit Entry(const std::u16string& source, const std::u16string& target) {
    storage.resize(4 + (source.size() + target.size() + 1) / 2);
    xentry* e = reinterpret_cast<xentry*>(storage.data());
    e->next = -1;
    e->srclen = SInt32(source.size());
    e->dstlen = SInt32(target.size());
    std::copy(source.begin(), source.end(), xentry_units(e));
    std::copy(target.begin(), target.end(), xentry_units(e) + source.size());
  }
  const xentry* get() const { return reinterpret_cast<const xentry*>(storage.data()); }
};

// Sets up the scanner's translation table with the entries (source, target) in the order
// given; names the step that failed.
inline ::testing::AssertionResult Translate(Scanner& s,
                                            const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
  if (sigilo_initxlationtable(s.get()) != 1) return ::testing::AssertionFailure() << "no translation table";
  for (size_t i = 0; i < entries.size(); ++i)
    if (sigilo_xlationenter(s.get(), Entry(entries[i].first, entries[i].second).get()) != 1)
      return ::testing::AssertionFailure() << "entry " << i << " not entered";
  return ::testing::AssertionSuccess();
}
