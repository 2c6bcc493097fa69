// Text comparison over ICU's root collation. Insensitivities the collator has no switch
// for are applied to the texts first: case by folding, width by mapping the full- and
// half-width forms to their ordinary counterparts. With diacritics significant the
// identical level decides ties, so canonically equivalent texts are equal and nothing else
// is; with composition significant the code units break the tie.
#include "mac/UCCompare.h"

#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "mac/MacErrors.h"

namespace {

// Lets unique_ptr release a collator through ICU's C function instead of delete.
struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// Keeps one collator for each combination of the three flags. The cache owns the result, so
// callers must not close it. A failure gives null and is not cached, so the next call tries again.
UCollator* Collator(bool primary, bool caseLevel, bool numeric) {
  static std::map<std::tuple<bool, bool, bool>, std::unique_ptr<UCollator, CollatorCloser>> cache;
  auto key = std::make_tuple(primary, caseLevel, numeric);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open("", &status);
  if (U_FAILURE(status)) return nullptr;
  ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setAttribute(c, UCOL_STRENGTH, primary ? UCOL_PRIMARY : UCOL_IDENTICAL, &status);
  // At primary strength case is normally ignored; the case level brings it back without bringing
  // back the diacritics.
  ucol_setAttribute(c, UCOL_CASE_LEVEL, caseLevel ? UCOL_ON : UCOL_OFF, &status);
  ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &status);
  // ICU calls do nothing once the status holds a failure, so one check covers all four settings.
  if (U_FAILURE(status)) {
    ucol_close(c);
    return nullptr;
  }
  cache.emplace(key, std::unique_ptr<UCollator, CollatorCloser>(c));
  return c;
}

std::u16string FoldWidth(const std::u16string& s) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
  std::u16string out;
  for (char16_t c : s) {
    // Just these forms go through NFKC, since normalizing everything would also change characters
    // such as the fi ligature. U+FF21 becomes A. Surrogates lie outside the range and pass through
    // unchanged.
    if (c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF)) {
      UChar buf[8];
      UErrorCode st = U_ZERO_ERROR;
      int32_t n = U_SUCCESS(status) ? unorm2_normalize(nfkc, &c, 1, buf, 8, &st) : 0;
      // A character that cannot be normalized is kept as it is.
      if (U_SUCCESS(st) && n > 0) {
        out.append(buf, size_t(n));
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::u16string FoldCase(const std::u16string& s) {
  // Full case folding can turn one unit into as many as three, so 2 units get a buffer of 7. The
  // extra one keeps the buffer from being empty.
  std::u16string out(s.size() * 3 + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = u_strFoldCase(out.data(), int32_t(out.size()), s.data(), int32_t(s.size()),
                            U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return s;
  out.resize(size_t(n));
  return out;
}

}  // namespace

OSStatus UCCompareTextDefault(UCCollateOptions options, const UniChar* text1Ptr,
                              UniCharCount text1Length, const UniChar* text2Ptr,
                              UniCharCount text2Length, Boolean* equivalent, SInt32* order) {
  // A null pointer is accepted when its length is zero.
  if ((!text1Ptr && text1Length) || (!text2Ptr && text2Length)) return paramErr;
  std::u16string a(reinterpret_cast<const char16_t*>(text1Ptr), text1Length);
  std::u16string b(reinterpret_cast<const char16_t*>(text2Ptr), text2Length);
  if (options & kUCCollateWidthInsensitiveMask) {
    a = FoldWidth(a);
    b = FoldWidth(b);
  }
  bool caseInsensitive = options & kUCCollateCaseInsensitiveMask;
  if (caseInsensitive) {
    a = FoldCase(a);
    b = FoldCase(b);
  }
  bool primary = options & kUCCollateDiacritInsensitiveMask;
  // The case level matters at primary strength alone, because identical strength tells case apart
  // by itself. When case is to be ignored, the folding above has already removed it from both
  // texts.
  UCollator* c = Collator(primary, primary && !caseInsensitive, options & kUCCollateDigitsAsNumberMask);
  if (!c) return memFullErr;
  UCollationResult r = ucol_strcoll(c, a.data(), int32_t(a.size()), b.data(), int32_t(b.size()));
  SInt32 o = r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
  // U+00E9 and e followed by U+0301 are equal to the collator but differ in units. As 0x00E9 is
  // above 0x0065, the first sorts after the second. The comparison uses the folded texts, so
  // ignored differences do not come back.
  if (o == 0 && !primary && !(options & kUCCollateComposeInsensitiveMask) && a != b)
    o = a < b ? -1 : 1;
  if (equivalent) *equivalent = o == 0;
  if (order) *order = o;
  return noErr;
}
