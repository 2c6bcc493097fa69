#include "indesign/PMString.h"

#include <utility>

#include "indesign/WideString.h"
#include "mac/UnicodeUtilities.h"

namespace {

OzStringTranslator& Translator() {
  static OzStringTranslator translator;
  return translator;
}

bool IsHigh(UniChar u) { return u >= 0xD800 && u <= 0xDBFF; }

// The character at units[i] and how many units it takes.
UTF32Char CharAt(const std::vector<UniChar>& units, size_t i, size_t* width) {
  if (IsHigh(units[i]) && i + 1 < units.size()) {
    *width = 2;
    return ((UTF32Char(units[i]) - 0xD800) << 10) + (UTF32Char(units[i + 1]) - 0xDC00) + 0x10000;
  }
  *width = 1;
  return units[i];
}

// Appends the UTF-8 text as UTF-16; a malformed sequence is kept byte by byte (as Latin-1)
// rather than dropped.
void AppendUTF8(std::vector<UniChar>* out, const char* utf8) {
  const UInt8* p = reinterpret_cast<const UInt8*>(utf8);
  while (*p) {
    UTF32Char c = *p;
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0xF5) extra = 0;
    bool ok = c < 0x80 || extra > 0;
    if (extra) {
      c &= 0x3F >> extra;
      for (int k = 1; k <= extra && ok; ++k) {
        if ((p[k] & 0xC0) != 0x80) ok = false;
        else c = (c << 6) | (p[k] & 0x3F);
      }
      if (ok && ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                 (extra == 3 && (c < 0x10000 || c > 0x10FFFF))))
        ok = false;
    }
    if (!ok) {
      out->push_back(*p++);
      continue;
    }
    p += extra + 1;
    if (c > 0xFFFF) {
      out->push_back(UniChar(((c - 0x10000) >> 10) + 0xD800));
      out->push_back(UniChar((c & 0x3FF) + 0xDC00));
    } else {
      out->push_back(UniChar(c));
    }
  }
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
  if (utf8) AppendUTF8(&mUnits, utf8);
}

void PMString::Append(const PMString& other) {
  std::vector<UniChar> units = other.mUnits;  // other may be this string
  mUnits.insert(mUnits.end(), units.begin(), units.end());
}

void PMString::Append(const UniChar* units, int32_t n) {
  if (units && n > 0) mUnits.insert(mUnits.end(), units, units + n);
}

void PMString::AppendUTF32(UTF32Char c) {
  if (c > 0xFFFF) {
    mUnits.push_back(UniChar(((c - 0x10000) >> 10) + 0xD800));
    mUnits.push_back(UniChar((c & 0x3FF) + 0xDC00));
  } else {
    mUnits.push_back(UniChar(c));
  }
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

std::string PMString::GetUTF8() const {
  std::string out;
  for (size_t i = 0, w = 0; i < mUnits.size(); i += w) {
    UTF32Char c = CharAt(mUnits, i, &w);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

int32_t PMString::GetWChar_tString(wchar_t* buf, int32_t cap) const {
  if (!buf || cap <= 0) return 0;
  int32_t count = 0;
  for (size_t i = 0, w = 0; i < mUnits.size() && count < cap - 1; i += w)
    buf[count++] = wchar_t(CharAt(mUnits, i, &w));
  buf[count] = 0;
  return count;
}

void PMString::Translate() {
  if (mTranslatable && Translator()) {
    PMString text;
    if (Translator()(*this, &text)) mUnits = text.mUnits;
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
