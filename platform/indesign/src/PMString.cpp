#include "indesign/PMString.h"
#include "indesign/StringKeyTable.h"

#include <utility>

#include "indesign/IPMStream.h"
#include "indesign/WideString.h"
#include "mac/UnicodeUtilities.h"

namespace {

OzStringTranslator& Translator() {
  static OzStringTranslator translator;
  return translator;
}

// The character at units[i] and how many units it takes.
UTF32Char CharAt(const std::vector<UniChar>& units, size_t i, size_t* width) {
  int32_t w;
  UTF32Char ch = OzUniCharAt(units.data() + i, int64_t(units.size() - i), &w);
  *width = size_t(w);
  return ch;
}

}  // namespace

void OzSetStringTranslator(OzStringTranslator translator) { Translator() = std::move(translator); }

PMString::PMString(const char* utf8) { SetUTF8(utf8); }

PMString::PMString(const UniChar* units, int32_t n) : mTranslatable(false) { SetUTF16(units, n); }

void PMString::SetUTF16(const UniChar* units, int32_t n) {
  if (units && n > 0) mUnits.assign(units, units + n);
  else mUnits.clear();
}

void PMString::SetUTF8(const char* utf8) {
  mUnits.clear();
  if (utf8) {
    std::u16string units = OzUTF8ToUTF16(utf8);
    mUnits.assign(units.begin(), units.end());
  }
}

void PMString::Append(const PMString& other) {
  std::vector<UniChar> units = other.mUnits;  // other may be this string
  mUnits.insert(mUnits.end(), units.begin(), units.end());
}

void PMString::Append(const UniChar* units, int32_t n) {
  if (units && n > 0) mUnits.insert(mUnits.end(), units, units + n);
}

void PMString::AppendUTF32(UTF32Char c) {
  UniChar units[2];
  mUnits.insert(mUnits.end(), units, units + OzUniToUTF16(c, units));
}

void PMString::Clear() { mUnits.clear(); }

int32_t PMString::CharCount() const {
  int32_t count = 0;
  for (size_t i = 0, w = 0; i < mUnits.size(); i += w, ++count) CharAt(mUnits, i, &w);
  return count;
}

const UniChar* PMString::GetUTF16Buffer() const {
  mTerminated = mUnits;
  mTerminated.push_back(0);
  return mTerminated.data();
}

std::string PMString::GetUTF8() const { return OzUTF16ToUTF8(mUnits.data(), int32_t(mUnits.size())); }

int32_t PMString::GetWChar_tString(wchar_t* buf, int32_t cap) const {
  if (!buf || cap <= 0) return 0;
  int32_t count = 0;
  for (size_t i = 0, w = 0; i < mUnits.size() && count < cap - 1; i += w)
    buf[count++] = wchar_t(CharAt(mUnits, i, &w));
  buf[count] = 0;
  return count;
}

void PMString::Translate() {
  if (mTranslatable) {
    PMString text;
    if ((Translator() && Translator()(*this, &text)) || K2LookupStringKey(*this, &text)) mUnits = text.mUnits;
  }
  mTranslatable = false;
}

int32_t PMString::Compare(bool caseSensitive, const PMString& other) const {
  size_t i = 0, j = 0, wi = 0, wj = 0;
  while (i < mUnits.size() && j < other.mUnits.size()) {
    UTF32Char a = CharAt(mUnits, i, &wi), b = CharAt(other.mUnits, j, &wj);
    if (!caseSensitive) {
      a = OzUniToLower(a);
      b = OzUniToLower(b);
    }
    if (a != b) return a < b ? -1 : 1;
    i += wi;
    j += wj;
  }
  if (i < mUnits.size()) return 1;
  if (j < other.mUnits.size()) return -1;
  return 0;
}

void PMString::ReadWrite(IPMStream* stream) {
  stream->XferBool(mTranslatable);
  std::u16string units(mUnits.begin(), mUnits.end());
  stream->XferUTF16(units);
  if (stream->IsReading()) mUnits.assign(units.begin(), units.end());
}
