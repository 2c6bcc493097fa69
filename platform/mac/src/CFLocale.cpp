/*
 * Supplies the separators that numbers are written with in a locale, taken from ICU. The current
 * locale is a process-wide identifier, which is copied into a locale object; a formatter made from
 * that object reads its four separators from ICU once and keeps them. Later property queries just
 * pick one of the stored texts by style and key.
 */
#include "mac/CFLocale.h"

#include <new>
#include <string>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

namespace {
std::string gCurrent = "en_US";

// Widens byte by byte, so the name must be ASCII. The keys made with it are not released and stay
// in the live object count.
CFStringRef Key(const char* name) {
  std::u16string s(name, name + std::char_traits<char>::length(name));
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(s.data()),
                                      CFIndex(s.size()));
}
}  // namespace

struct __CFLocale : OzCFObject {
  std::string id;
};
struct __CFNumberFormatter : OzCFObject {
  CFNumberFormatterStyle style = 0;
  std::u16string decimal, grouping, currencyDecimal, currencyGrouping;
};

const CFNumberFormatterKey kCFNumberFormatterDecimalSeparator = Key("kCFNumberFormatterDecimalSeparator");
const CFNumberFormatterKey kCFNumberFormatterGroupingSeparator = Key("kCFNumberFormatterGroupingSeparator");
const CFNumberFormatterKey kCFNumberFormatterCurrencyDecimalSeparator = Key("kCFNumberFormatterCurrencyDecimalSeparator");
const CFNumberFormatterKey kCFNumberFormatterCurrencyGroupingSeparator =
    Key("kCFNumberFormatterCurrencyGroupingSeparator");

// Null is stored as an empty identifier, which makes CFLocaleCopyCurrent return null. Locale
// objects made earlier keep their own identifier.
void OzCFSetCurrentLocale(const char* identifier) { gCurrent = identifier ? identifier : ""; }

CFLocaleRef CFLocaleCopyCurrent() {
  if (gCurrent.empty()) return nullptr;
  auto* l = new (std::nothrow) __CFLocale;
  if (l) l->id = gCurrent;
  return l;
}

CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef, CFLocaleRef locale, CFNumberFormatterStyle style) {
  if (!locale) return nullptr;
  icu::Locale loc(locale->id.c_str());
  if (loc.isBogus()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols sym(loc, status);
  // ICU warnings, such as falling back to default data, are not failures, so such a locale still
  // gets a formatter.
  if (U_FAILURE(status)) return nullptr;
  auto* f = new (std::nothrow) __CFNumberFormatter;
  if (!f) return nullptr;
  auto text = [&](icu::DecimalFormatSymbols::ENumberFormatSymbol which) {
    icu::UnicodeString u = sym.getSymbol(which);
    return std::u16string(u.getBuffer(), size_t(u.length()));
  };
  f->style = style;
  f->decimal = text(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol);
  f->grouping = text(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol);
  f->currencyDecimal = text(icu::DecimalFormatSymbols::kMonetarySeparatorSymbol);
  f->currencyGrouping = text(icu::DecimalFormatSymbols::kMonetaryGroupingSeparatorSymbol);
  return f;
}

CFTypeRef CFNumberFormatterCopyProperty(CFNumberFormatterRef f, CFNumberFormatterKey key) {
  if (!f) return nullptr;
  const bool currency = f->style == kCFNumberFormatterCurrencyStyle;
  const std::u16string* v = nullptr;
  // Keys are compared by pointer, so callers must pass the constants above and not an equal
  // string. With the currency style the plain keys also give the monetary separators.
  if (key == kCFNumberFormatterDecimalSeparator) v = currency ? &f->currencyDecimal : &f->decimal;
  else if (key == kCFNumberFormatterGroupingSeparator) v = currency ? &f->currencyGrouping : &f->grouping;
  else if (key == kCFNumberFormatterCurrencyDecimalSeparator) v = &f->currencyDecimal;
  else if (key == kCFNumberFormatterCurrencyGroupingSeparator) v = &f->currencyGrouping;
  // An unknown key gives null. Otherwise the caller gets a new string and has to release it.
  if (!v) return nullptr;
  return CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(v->data()),
                                      CFIndex(v->size()));
}
