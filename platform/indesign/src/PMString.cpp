/*
 * Keeps text as UTF-16 units and converts, counts, compares, translates and streams it. CharAt is
 * the one decoder behind counting, comparing and the wchar_t copy, so these work in whole
 * characters while storage and appending work in units. A flag marks text that is still a key;
 * Translate swaps the key for its text and drops the flag.
 */
#include "indesign/PMString.h"
#include "indesign/StringKeyTable.h"

#include <utility>

#include "indesign/IPMStream.h"
#include "indesign/WideString.h"
#include "mac/UnicodeUtilities.h"

namespace {

// A function-local static is built on first use, so static initialisers elsewhere can reach it in
// any order.
OzStringTranslator& Translator() {
  static OzStringTranslator translator;
  return translator;
}

// The character at units[i] and how many units it takes.
UTF32Char CharAt(const std::vector<UniChar>& units, size_t i, size_t* width) {
  int32_t w;
  // The count passed is what remains from i, which keeps the decoder inside the vector when a lead
  // surrogate comes last.
  UTF32Char ch = OzUniCharAt(units.data() + i, int64_t(units.size() - i), &w);
  *width = size_t(w);
  return ch;
}

}  // namespace

void OzSetStringTranslator(OzStringTranslator translator) { Translator() = std::move(translator); }

PMString::PMString(const char* utf8) { SetUTF8(utf8); }

PMString::PMString(const UniChar* units, int32_t n) : fTranslatable(false) { SetUTF16(units, n); }

void PMString::SetUTF16(const UniChar* units, int32_t n) {
  if (units && n > 0) fUnits.assign(units, units + n);
  else fUnits.clear();
}

void PMString::SetUTF8(const char* utf8) {
  fUnits.clear();
  if (utf8) {
    std::u16string units = OzUTF8ToUTF16(utf8);
    fUnits.assign(units.begin(), units.end());
  }
}

void PMString::Append(const PMString& other) {
  std::vector<UniChar> units = other.fUnits;  // other may be this string
  fUnits.insert(fUnits.end(), units.begin(), units.end());
}

// The units must not lie in this string's own fUnits, since a vector cannot insert a range of
// itself.
void PMString::Append(const UniChar* units, int32_t n) {
  if (units && n > 0) fUnits.insert(fUnits.end(), units, units + n);
}

void PMString::AppendUTF32(UTF32Char c) {
  UniChar units[2];
  fUnits.insert(fUnits.end(), units, units + OzUniToUTF16(c, units));
}

void PMString::Clear() { fUnits.clear(); }

int32_t PMString::CharCount() const {
  int32_t count = 0;
  for (size_t i = 0, w = 0; i < fUnits.size(); i += w, ++count) CharAt(fUnits, i, &w);
  return count;
}

// The pointer refers to a separate terminated copy and goes stale at the next call; later edits
// don't show in it.
const UniChar* PMString::GetUTF16Buffer() const {
  fTerminated = fUnits;
  fTerminated.push_back(0);
  return fTerminated.data();
}

std::string PMString::GetUTF8() const { return OzUTF16ToUTF8(fUnits.data(), int32_t(fUnits.size())); }

// cap includes the terminator: with cap 4, at most three characters are copied and the result is
// at most 3.
int32_t PMString::GetWChar_tString(wchar_t* buf, int32_t cap) const {
  if (!buf || cap <= 0) return 0;
  int32_t count = 0;
  for (size_t i = 0, w = 0; i < fUnits.size() && count < cap - 1; i += w)
    buf[count++] = wchar_t(CharAt(fUnits, i, &w));
  buf[count] = 0;
  return count;
}

void PMString::Translate() {
  if (fTranslatable) {
    PMString text;
    // The key table is asked only when no translator is installed or the installed one declines.
    // If both fail, the key itself stays as the text.
    if ((Translator() && Translator()(*this, &text)) || K2LookupStringKey(*this, &text)) fUnits = text.fUnits;
  }
  fTranslatable = false;
}

// Comparing characters instead of units matters beyond U+FFFF: U+1F600 starts with unit D83D, yet
// sorts after U+FF5E. When one string is a prefix of the other, the shorter sorts first.
int32_t PMString::Compare(bool caseSensitive, const PMString& other) const {
  size_t i = 0, j = 0, wi = 0, wj = 0;
  while (i < fUnits.size() && j < other.fUnits.size()) {
    UTF32Char a = CharAt(fUnits, i, &wi), b = CharAt(other.fUnits, j, &wj);
    if (!caseSensitive) {
      a = OzUniToLower(a);
      b = OzUniToLower(b);
    }
    if (a != b) return a < b ? -1 : 1;
    i += wi;
    j += wj;
  }
  if (i < fUnits.size()) return 1;
  if (j < other.fUnits.size()) return -1;
  return 0;
}

void PMString::ReadWrite(IPMStream* stream) {
  stream->XferBool(fTranslatable);
  std::u16string units(fUnits.begin(), fUnits.end());
  stream->XferUTF16(units);
  if (stream->IsReading()) fUnits.assign(units.begin(), units.end());
}
