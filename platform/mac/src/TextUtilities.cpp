/*
 * Orders two Mac Roman texts and supplies the number format record. CompareText turns both texts
 * into UTF-16 and asks one shared ICU collator, which is built on first use. The number format
 * lives in a single static record that GetIntlResource exposes and OzSetNumberFormat changes in
 * place.
 */
#include "mac/TextUtilities.h"

#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "mac/TextEncodingConverter.h"

namespace {

// Root order at secondary strength: letters, then diacritics; case does not count.
icu::Collator* SystemOrder() {
  static std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    // The null result is kept in the static as well, so creation is not tried again and
    // CompareText stays on its fallback.
    if (U_FAILURE(status)) return std::unique_ptr<icu::Collator>();
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  return collator.get();
}

icu::UnicodeString FromSystemScript(const void* p, SInt32 len) {
  icu::UnicodeString s;
  const UInt8* bytes = static_cast<const UInt8*>(p);
  for (SInt32 i = 0; i < len; ++i) s.append(UChar(OzMacRomanToUnicode(bytes[i])));
  return s;
}

}  // namespace

SInt16 CompareText(const void* aPtr, const void* bPtr, SInt32 aLen, SInt32 bLen, Handle) {
  // A negative length counts as an empty text.
  if (aLen < 0) aLen = 0;
  if (bLen < 0) bLen = 0;
  icu::UnicodeString a = FromSystemScript(aPtr, aLen), b = FromSystemScript(bPtr, bLen);
  icu::Collator* order = SystemOrder();
  // Without a collator the code points decide, so here "a" and "A" differ, which they do not under
  // the collator.
  if (!order) return SInt16(a.compareCodePointOrder(b) < 0 ? -1 : a == b ? 0 : 1);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = order->compare(a, b, status);
  return SInt16(r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1);
}

namespace {
// A handle of the system's own: no allocation, so no memory fault can take it away.
Intl0Rec gNumberFormat = {'.', ',', ';', '$', 0, 0};
// A Handle points to a pointer, so this variable is what GetIntlResource gives the address of.
// Handles already given out see later changes of the format.
Ptr gNumberFormatPtr = reinterpret_cast<Ptr>(&gNumberFormat);
}  // namespace

Handle GetIntlResource(SInt16 id) { return id == 0 ? &gNumberFormatPtr : nullptr; }

void OzSetNumberFormat(char decimal, char thousands) {
  gNumberFormat.decimalPt = decimal;
  gNumberFormat.thousSep = thousands;
}
