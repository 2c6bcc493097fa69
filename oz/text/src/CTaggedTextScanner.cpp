/*
 * Gathers a tagged-text scanner's output, reports to its agent and reads numbers. Characters
 * collect in a fixed cache that goes to the agent on a flush; marking a tag's start flushes it, so
 * text before a tag arrives ahead of the tag's effect. The number readers work on plain ranges of
 * units and report failure both by returning false and through mError, which stays set until
 * Reset.
 */
#include "oz/CTaggedTextScanner.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "oz/OzUnicodeUtils.h"

CTaggedTextScanner::CTaggedTextScanner(OzDocument* doc) : mDocument(doc), mAttributes(doc) {
  mCache = new (std::nothrow) UniChar[kOutputCacheUnits];
  if (!mCache) mError = 50;
}

CTaggedTextScanner::~CTaggedTextScanner() { delete[] mCache; }

// Error 50 survives a reset when the cache was never allocated, since nothing can be gathered
// without it.
int32_t CTaggedTextScanner::Reset() {
  mCacheCount = 0;
  if (mCache) mError = 0;
  return mError;
}

// Does not flush by itself: once the cache is full, further characters are dropped, a pair as a
// whole, so callers have to flush in time. mLastChar is updated even for a dropped character.
void CTaggedTextScanner::PutChar(int32_t c) {
  if (c < 0 || c > 0x10FFFF || !mCache) return;
  mLastChar = c;
  if (c > 0xFFFF) {
    if (mCacheCount + 2 > kOutputCacheUnits) return;
    mCacheCount += OzUnicodeUtils::UTF32CharToUniChars(UTF32Char(c), mCache + mCacheCount);
  } else if (mCacheCount < kOutputCacheUnits) {
    mCache[mCacheCount++] = UniChar(c);
  }
}

// Empties the cache even without an agent or when the agent fails. The agent's result is returned
// and not stored in mError.
int32_t CTaggedTextScanner::FlushOutputCache() {
  int32_t result = 0;
  if (mCacheCount > 0 && mAgent) result = mAgent->PutText(mCache, uint32_t(mCacheCount));
  mCacheCount = 0;
  return result;
}

bool CTaggedTextScanner::MarkTagBegin(int32_t position) {
  FlushOutputCache();
  // From here on the character before the tag counts as a space, whatever the text ended with.
  mLastChar = 0x20;
  mTagStart = position;
  return true;
}

// The return type of the member passed in selects between this overload and the next. Without an
// agent the answer is 0, as for success.
int32_t CTaggedTextScanner::NotifyAgent(int32_t (ITagScannerAgent::*member)(OzTextAttributeMgr&)) {
  return mAgent ? (mAgent->*member)(mAttributes) : 0;
}

void CTaggedTextScanner::NotifyAgent(void (ITagScannerAgent::*member)(OzTextAttributeMgr&)) {
  if (mAgent) (mAgent->*member)(mAttributes);
}

// To be applied once per code, as results are themselves valid inputs: 5 becomes 4, and a second
// call would turn that into 3.
int32_t CTaggedTextScanner::MapAttributeError(int32_t code) {
  switch (code) {
    case 1: return 28;
    case 2: return 10;
    case 4: return 3;
    case 5: return 4;
    case 6: return 47;
    case 7: return 48;
    case 8: return 5;
    case 9: return 49;
    case 10: return 6;
    default: return code;  // 0, 3 and above 10 stay
  }
}

namespace {

// Skips white space and reads a sign. Nothing else left: done, and true with *empty, else
// false with error 9; a sign alone is error 9 too.
bool StartNumber(const UniChar*& p, const UniChar* end, bool* empty, int32_t& error, bool& done, bool& negative) {
  while (p < end && OzUnicodeUtils::IsWhiteSpace(*p)) ++p;
  done = p == end;
  negative = false;
  if (done) {
    if (empty) {
      *empty = true;
      return true;
    }
    error = 9;
    return false;
  }
  if (empty) *empty = false;
  if (*p == '+' || *p == '-') {
    negative = *p++ == '-';
    if (p == end) return error = 9, false;
  }
  return true;
}

bool IsDigit(UniChar c) { return c >= '0' && c <= '9'; }

}  // namespace

// Blank input leaves *value untouched and succeeds only if the caller passed empty. The digits
// must reach the end of the range, so "12 " with a trailing space is error 9.
bool CTaggedTextScanner::BufToInt(const UniChar* units, int32_t count, int32_t* value, bool* empty) {
  const UniChar* p = units;
  const UniChar* end = units + (count > 0 ? count : 0);
  bool done, negative;
  if (!StartNumber(p, end, empty, mError, done, negative)) return false;
  if (done) return true;
  // Digits from tags and data may be any number long: beyond the 32-bit range is error 9,
  // the lowest value (its magnitude one above the highest) included.
  const int64_t limit = negative ? int64_t(INT32_MAX) + 1 : int64_t(INT32_MAX);
  int64_t v = 0;
  for (; p < end; ++p) {
    if (!IsDigit(*p)) return mError = 9, false;
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v far inside 64 bits however long the input is. "-2147483648"
    // just passes, while "2147483648" fails.
    if (v > limit) return mError = 9, false;
  }
  if (value) *value = int32_t(negative ? -v : v);
  return true;
}

// Follows the same rules for blanks and signs. For "-1.5e2", v goes from 1 to 1.5, the exponent 2
// makes it 150, and the sign comes last. Malformed text is error 9, a number out of range error
// 37.
bool CTaggedTextScanner::BufToDouble(const UniChar* units, int32_t count, double* value, bool* empty) {
  const UniChar* p = units;
  const UniChar* end = units + (count > 0 ? count : 0);
  bool done, negative;
  if (!StartNumber(p, end, empty, mError, done, negative)) return false;
  if (done) return true;
  double v = 0;
  // Digits may be absent on one side of the point: ".5" reads as 0.5 and "5." as 5.
  for (; p < end && IsDigit(*p); ++p) v = v * 10 + (*p - '0');
  if (p < end && *p == '.') {
    double scale = 0.1;
    for (++p; p < end && IsDigit(*p); ++p, scale /= 10) v += (*p - '0') * scale;
  }
  int32_t exponent = 0;
  if (p < end) {
    if (*p != 'e' && *p != 'E') return mError = 9, false;
    ++p;
    bool negExp = false;
    if (p < end && (*p == '+' || *p == '-')) negExp = *p++ == '-';
    if (p == end) return mError = 9, false;
    for (; p < end; ++p) {
      if (!IsDigit(*p)) return mError = 9, false;
      // Stops growing at six digits, so a long exponent cannot overflow the integer and still
      // fails the range test below.
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (negExp) exponent = -exponent;
    // Within these bounds pow gives a finite, nonzero factor. The product can still overflow, as
    // with "20e308", which the later test catches.
    if (exponent < -307 || exponent > 308) return mError = 37, false;
  }
  v *= std::pow(10.0, exponent);
  // A long run of digits can overflow a double within the exponent's range.
  if (!std::isfinite(v)) return mError = 37, false;
  if (value) *value = negative ? -v : v;
  return true;
}
