/*
 * Turns measurements into text and text into measurements, and does the same for plain integers.
 * Formatting takes a length in points and writes it in the chosen unit, whereas parsing returns
 * its result in the requested unit, with percent held as a fraction both ways. Parsing runs a
 * Reader over the text and evaluates a chain of numbers, optional unit suffixes and operators
 * strictly from left to right. Both directions share the points-per-unit table, which is indexed
 * by OzUnits and so must keep that enum's order.
 */
#include "oz/OzUnits.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "mac/UnicodeUtilities.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"

const double gptsperunit[kOzUnitsCount] = {
    1.0,                 // points
    72.0 / 14.0,         // agates
    12.903874015748032,  // ciceros (4.5522 mm)
    72.0 / 25.4,         // millimetres
    72.0 / 2.54,         // centimetres
    72.0,                // inches
    1.0,                 // points with suffix
    12.0,                // picas
    1.0,                 // percent: a fraction, not a length
};

namespace {

// The index is the number of decimals, which UniStringFromValue holds to 1 through 8.
const double kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

bool IsCompound(OzUnits unit) { return unit == kOzUnitsPicas || unit == kOzUnitsCiceros; }

bool ValidUnit(OzUnits unit) { return unit >= 0 && unit < kOzUnitsCount; }

void AppendAscii(UniChar* dst, int32_t cap, const char* text) {
  for (; *text; ++text) ucscatc(dst, cap, UInt8(*text));
}

// The decimal digits of a whole, non-negative number.
void AppendWhole(UniChar* dst, int32_t cap, double whole) {
  // The largest finite double has 309 digits before the point, so 400 characters are enough;
  // infinities and NaN are turned away before this call.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  AppendAscii(dst, cap, digits);
}

// Reads UTF-16 text character by character, surrogate pairs as one character.
class Reader {
 public:
  Reader(const UniChar* text, int32_t length) : mText(text), mLength(length) {}
  bool AtEnd() const { return mPos >= mLength; }
  // Looks ahead by characters, not units. The space given past the end matches no suffix letter,
  // so the second letter of a suffix can be tested without an end check.
  UTF32Char Peek(int32_t ahead = 0) const {
    int32_t pos = mPos;
    UTF32Char c = ' ';
    for (int32_t i = 0; i <= ahead; ++i) {
      if (pos >= mLength) return ' ';  // "a space when there is none"
      c = Decode(pos, &pos);
    }
    return c;
  }
  void Next() {
    if (!AtEnd()) Decode(mPos, &mPos);
  }
  void SkipWhite() {
    while (!AtEnd() && OzUnicodeUtils::IsWhiteSpace(Peek())) Next();
  }
  int32_t Position() const { return mPos; }
  // pos should come from Position, or reading could resume in the middle of a surrogate pair.
  void Rewind(int32_t pos) { mPos = pos; }

  // Digits, then '.' and up to four counted fraction digits (the rest are passed over).
  // *present is true when any digit was read.
  double Magnitude(bool* present) {
    double value = 0;
    *present = false;
    while (!AtEnd() && IsDigit(Peek())) {
      value = value * 10 + double(Peek() - '0');
      *present = true;
      Next();
    }
    // A '.' is consumed even when no digit follows, leaving *present false if none came before it
    // either. ".5" gives 0.5 and "5." gives 5.
    if (!AtEnd() && Peek() == '.') {
      Next();
      double scale = 0.1;
      for (int32_t k = 0; !AtEnd() && IsDigit(Peek()); ++k, Next()) {
        if (k < 4) value += double(Peek() - '0') * scale;
        scale /= 10;
        *present = true;
      }
    }
    return value;
  }

 private:
  static bool IsDigit(UTF32Char c) { return c >= '0' && c <= '9'; }
  UTF32Char Decode(int32_t pos, int32_t* next) const {
    int32_t width;
    UTF32Char c = OzUniCharAt(mText + pos, mLength - pos, &width);
    *next = pos + width;
    return c;
  }
  const UniChar* mText;
  int32_t mLength;
  int32_t mPos = 0;
};

UTF32Char Lower(UTF32Char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

UniChar* OzStringUtils::UniStringFromValue(UniChar* dst, int32_t cap, double points, OzUnits unit,
                                           int32_t decimals, UniChar decimalChar) {
  if (cap <= 0) return dst;
  dst[0] = 0;
  if (!ValidUnit(unit) || !std::isfinite(points)) return dst;
  // Zero or negative decimals ask for the default: 1 for percent, 3 for the other units.
  int32_t d = decimals >= 1 ? (decimals > 8 ? 8 : decimals) : (unit == kOzUnitsPercent ? 1 : 3);
  double value = points;
  if (!IsCompound(unit) && gptsperunit[unit] != 1.0) value /= gptsperunit[unit];
  bool negative = value < 0;
  double magnitude = std::fabs(value);
  if (unit == kOzUnitsPercent) magnitude *= 100;
  if (!std::isfinite(magnitude)) return dst;  // a huge fraction as percent has no digits
  // Adding half of the last shown digit makes the truncation below round: with d = 3, 1.23456
  // becomes 1.23506 and shows as 1.235. It must come before the whole part is taken, so that
  // 0.9996 carries into 1.
  magnitude += 5.0 / kPowersOfTen[d] / 10.0;
  double whole = std::trunc(magnitude);
  int64_t fraction = int64_t(kPowersOfTen[d] * (magnitude - whole));
  // The sign depends on the rounded digits, so -0.0001 with three decimals gives "0", not "-0".
  if (negative && (whole != 0 || fraction != 0)) ucscatc(dst, cap, '-');
  if (IsCompound(unit)) {
    double units = std::floor(whole / 12), rest = whole - units * 12;
    // A zero count is dropped when something follows the letter. In picas, 30.5 points give
    // "2p6.5", 6 points give "p6" and 0 gives "0p".
    if (!(units == 0 && (rest != 0 || fraction != 0))) AppendWhole(dst, cap, units);
    ucscatc(dst, cap, unit == kOzUnitsPicas ? 'p' : 'c');
    if (rest != 0) AppendWhole(dst, cap, rest);
  } else {
    AppendWhole(dst, cap, whole);
  }
  if (fraction != 0) {
    ucscatc(dst, cap, decimalChar ? decimalChar : UniChar('.'));
    char digits[16];
    // Adding 10^d keeps the fraction's leading zeros: 50 with d = 3 prints as "1050", whose digits
    // after the first are "050", trimmed to "05".
    std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(fraction + int64_t(kPowersOfTen[d])));
    int32_t last = d;  // digits[1..d] are the fraction; drop its trailing zeros
    while (last > 1 && digits[last] == '0') --last;
    digits[last + 1] = 0;
    AppendAscii(dst, cap, digits + 1);
  }
  // In the order of OzUnits. Picas and ciceros have no suffix here because their letter was
  // already written inside the number.
  static const char* const kSuffix[kOzUnitsCount] = {"", " ag", "", " mm", " cm", "\"", " pt", "", "%"};
  AppendAscii(dst, cap, kSuffix[unit]);
  return dst;
}

// There is no operator precedence: "2+3*4" gives 20. Empty text gives 0, and *result is written
// only on success.
bool OzStringUtils::UniCharsToValue(double* result, const UniChar* text, int32_t length, OzUnits unit) {
  if (!result || !text || !ValidUnit(unit)) return false;
  Reader in(text, length < 0 ? 0 : length);
  double total = 0;
  // The first value is added to zero, so it needs no special case.
  UTF32Char op = '+';
  for (;;) {
    in.SkipWhite();
    // A sign belongs to the number after it, apart from the operator, so "3*-2" gives -6.
    double sign = 1;
    if (!in.AtEnd() && (in.Peek() == '+' || in.Peek() == '-')) {
      if (in.Peek() == '-') sign = -1;
      in.Next();
    }
    bool present = false;
    double number = in.Magnitude(&present);
    in.SkipWhite();

    double value = sign * number;  // in the requested unit unless a suffix says otherwise
    if (!in.AtEnd()) {
      UTF32Char c = Lower(in.Peek()), after = Lower(in.Peek(1));
      // -1 means no suffix, which leaves the character to be taken as an operator; -2 means a
      // letter that needs a certain second one, such as the m of "mm", and did not get it.
      int32_t suffix = -1, width = 1;
      if (c == 'p') suffix = after == 't' ? (width = 2, kOzUnitsPointsSuffix) : kOzUnitsPicas;
      else if (c == 'c') suffix = after == 'm' ? (width = 2, kOzUnitsCentimeters) : kOzUnitsCiceros;
      else if (c == 'm') suffix = after == 'm' ? (width = 2, kOzUnitsMillimeters) : -2;
      else if (c == 'a') suffix = after == 'g' ? (width = 2, kOzUnitsAgates) : -2;
      else if (c == '"' || c == 0x201C || c == 0x201D) suffix = kOzUnitsInches;
      else if (c == '%') suffix = kOzUnitsPercent;
      if (suffix == -2) return false;
      if (suffix >= 0) {
        for (int32_t i = 0; i < width; ++i) in.Next();
        bool second = false;
        double points = 0;
        if (IsCompound(OzUnits(suffix))) {
          int32_t mark = in.Position();
          // Digits after the letter are points: "2p6" is 12 * 2 + 6 = 30. The number before it may
          // be absent, as in "p6".
          double rest = in.Magnitude(&second);
          if (second) points = 12 * number + rest;
          else in.Rewind(mark);
        }
        if (second) {
          value = sign * points / gptsperunit[unit];
        } else {
          if (!present) return false;
          if (suffix == kOzUnitsPercent && unit != kOzUnitsPercent) return false;
          // Converts by way of points: one inch asked for in millimetres is 1 * 72 / (72 / 25.4) =
          // 25.4.
          if (suffix != unit) value = value * gptsperunit[suffix] / gptsperunit[unit];
        }
        in.SkipWhite();
      }
    }
    switch (op) {
      case '+': total += value; break;
      case '-': total -= value; break;
      case '*': total *= value; break;
      case '/':
        if (value == 0) return false;
        total /= value;
        break;
      default: return false;
    }
    if (in.AtEnd()) break;
    op = in.Peek();  // checked when it is applied
    in.Next();
  }
  // Both "50" and "50%" give 0.5, the form that UniStringFromValue multiplies by 100.
  if (unit == kOzUnitsPercent) total /= 100;
  if (!std::isfinite(total)) return false;
  *result = total;
  return true;
}

// Spaces may stand before and after the minus sign and at the end; any other leftover character, a
// leading '+' included, fails the text.
bool OzStringUtils::SysStringToInt(int32_t* result, ConstStr255Param p) {
  if (!result || !p) return false;
  int32_t len = p[0], i = 1;
  while (i <= len && p[i] == ' ') ++i;
  bool negative = false;
  if (i <= len && p[i] == '-') {
    negative = true;
    ++i;
    while (i <= len && p[i] == ' ') ++i;
  }
  // The magnitude may reach INT32_MAX + 1, the lowest int32_t's; beyond it the text fails.
  int64_t value = 0;
  bool digits = false;
  for (; i <= len && p[i] >= '0' && p[i] <= '9'; ++i) {
    value = value * 10 + (p[i] - '0');
    // Checked at each digit, so a long run of digits stops before value can overflow.
    if (value > int64_t(INT32_MAX) + 1) return false;
    digits = true;
  }
  while (i <= len && p[i] == ' ') ++i;
  if (!digits || i <= len) return false;
  if (negative) value = -value;
  // 2147483648 gets through the loop but is valid only with a minus sign.
  if (value > INT32_MAX) return false;
  *result = int32_t(value);
  return true;
}

UniChar* OzStringUtils::UniStringFromInt(UniChar* dst, int32_t cap, int32_t value) {
  if (cap <= 0) return dst;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  int32_t i = 0;
  // Digits that do not fit are cut off at the end: 12345 with cap 4 gives "123".
  for (; i < cap - 1 && digits[i]; ++i) dst[i] = UniChar(digits[i]);
  dst[i] = 0;
  return dst;
}
