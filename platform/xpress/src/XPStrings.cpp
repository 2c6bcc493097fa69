/*
 * Holds UTF-16 text behind an opaque reference and converts it to single-byte encodings and to and
 * from 16.16 fixed-point measures. QXStringCreateFromUniChars copies the caller's units into a
 * heap object that QXStringDestroy must later release; gLive rises and falls with the two, so it
 * counts the strings still held. QXStringToFixed parses text, while QXStringFromFixed formats a
 * value and passes the result to the same create call, so its output needs destroying too.
 */
#include "xpress/XPStrings.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

struct OpaqueQXString {
  std::vector<UniChar> units;
};

namespace {

SInt32 gLive = 0;

struct LengthUnit {
  const char* name;
  double points;
};
// Longest names first so that "pt" is not read as picas.
const LengthUnit kUnits[] = {{"pt", 1.0},           {"mm", 72.0 / 25.4}, {"cm", 72.0 / 2.54},
                             {"ag", 72.0 / 14.0},   {"in", 72.0},        {"\"", 72.0},
                             {"p", 12.0},           {"c", 12.7906}};

bool IsBlank(UniChar u) { return u == ' ' || u == '\t'; }

// Reads [sign] digits [. digits]; false without a digit.
bool ReadNumber(const std::string& s, size_t* i, double* out) {
  size_t p = *i;
  bool neg = false;
  if (p < s.size() && (s[p] == '-' || s[p] == '+')) neg = s[p++] == '-';
  double v = 0;
  int digits = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') v = v * 10 + (s[p++] - '0'), ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    double scale = 0.1;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') v += (s[p++] - '0') * scale, scale /= 10, ++digits;
  }
  if (!digits) return false;
  *out = neg ? -v : v;
  *i = p;
  return true;
}

}  // namespace

OSStatus QXStringCreateFromUniChars(const UniChar* units, SInt32 count, QXStringRef* out) {
  if (!out || count < 0 || (count && !units)) return paramErr;
  *out = new (std::nothrow) OpaqueQXString;
  if (!*out) return memFullErr;
  (*out)->units.assign(units, units + count);
  ++gLive;
  return noErr;
}

void QXStringDestroy(QXStringRef s) {
  if (!s) return;
  delete s;
  --gLive;
}

SInt32 QXStringGetLength(QXStringRef s) { return s ? SInt32(s->units.size()) : 0; }
const UniChar* QXStringGetBuffer(QXStringRef s) { return s ? s->units.data() : nullptr; }
SInt32 OzQXStringLiveCount() { return gLive; }

OSStatus QXStringConvertToBytes(QXStringRef s, TextEncoding encoding, UInt8* out, SInt32 capacity,
                                SInt32* outLen) {
  if (outLen) *outLen = 0;
  if (!s || capacity < 0 || (capacity && !out)) return paramErr;
  if (encoding != kTextEncodingMacRoman && encoding != kTextEncodingWindowsLatin1) return paramErr;
  SInt32 n = 0;
  const auto& u = s->units;
  // The step is the width OzUniCharAt reports, so a character made of two units still gives one
  // byte.
  for (size_t i = 0, width = 1; i < u.size(); i += width) {
    int32_t w;
    UTF32Char c = OzUniCharAt(u.data() + i, int64_t(u.size() - i), &w);
    width = size_t(w);
    // Room is tested before a byte is written: a full buffer with text left over gives qErr and
    // the count so far, while an exact fit ends in noErr.
    if (n == capacity) {
      if (outLen) *outLen = n;
      return qErr;
    }
    UInt8 b;
    bool ok = encoding == kTextEncodingMacRoman ? OzUnicodeToMacRoman(c, &b) : OzUnicodeToWinLatin1(c, &b);
    out[n++] = ok ? b : '?';
  }
  if (outLen) *outLen = n;
  return noErr;
}

OSStatus QXStringToFixed(QXStringRef s, SInt16 measure, Fixed* out) {
  if (!s || !out) return paramErr;
  std::string text;
  for (UniChar u : s->units) {
    if (u > 127) return paramErr;
    text += char(u);
  }
  size_t i = 0;
  while (i < text.size() && IsBlank(UniChar(text[i]))) ++i;
  double v = 0;
  if (!ReadNumber(text, &i, &v)) return paramErr;
  // Measures 10000 apart share a form, so 4 and 10004 both parse as lengths.
  int form = measure % 10000;
  if (form == 4) {
    while (i < text.size() && IsBlank(UniChar(text[i]))) ++i;
    for (const LengthUnit& unit : kUnits) {
      size_t n = std::strlen(unit.name);
      if (text.compare(i, n, unit.name) != 0) continue;
      i += n;
      v *= unit.points;
      if (unit.points == 12.0 && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        double pts = 0;  // picas and points: 1p6 is 18 points
        ReadNumber(text, &i, &pts);
        // The points follow the sign of the picas: -1p6 gives -12 - 6 = -18.
        v += v < 0 ? -pts : pts;
      }
      break;
    }
  } else if (form == 101) {
    if (i < text.size() && text[i] == '%') ++i;
    // The percent sign is optional; 50% becomes 0.5, stored as 32768.
    v /= 100.0;
  }
  while (i < text.size() && IsBlank(UniChar(text[i]))) ++i;
  if (i != text.size()) return paramErr;
  double f = std::round(v * 65536.0);
  // Checked while still a double, because casting an out-of-range double to an integer is
  // undefined: 32768 would need 2147483648, one more than fits.
  if (f > 2147483647.0 || f < -2147483648.0) return paramErr;
  *out = Fixed(f);
  return noErr;
}

OSStatus QXStringFromFixed(Fixed value, SInt16 measure, QXStringRef* out) {
  if (!out) return paramErr;
  *out = nullptr;
  int form = measure % 10000;
  bool withUnit = measure < 10000;
  double v = value / 65536.0;
  if (form == 101) v *= 100.0;
  char buf[48];
  // Three decimals are printed even for whole numbers, so the trimming of zeros stops at the
  // point: 100.000 becomes "100." and then "100", not "1".
  std::snprintf(buf, sizeof buf, "%.3f", v);
  std::string text = buf;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative such as -1/65536 prints as -0.000, which trims to -0.
  if (text == "-0") text = "0";
  if (withUnit && form == 4) text += " pt";
  if (withUnit && form == 101) text += "%";
  std::vector<UniChar> units(text.begin(), text.end());
  return QXStringCreateFromUniChars(units.data(), SInt32(units.size()), out);
}
