// Core Foundation locales and number formatters, as far as the XTension reads them: the
// current locale and the separators of a number format of that locale. The current locale
// is a setting of the substitute (OzCFSetCurrentLocale), "en_US" until set.
#pragma once
#include "mac/CFBase.h"
#include "mac/CFString.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef const struct __CFLocale* CFLocaleRef;
typedef struct __CFNumberFormatter* CFNumberFormatterRef;
typedef CFIndex CFNumberFormatterStyle;
enum : CFNumberFormatterStyle {
  kCFNumberFormatterNoStyle = 0,
  kCFNumberFormatterDecimalStyle = 1,
  kCFNumberFormatterCurrencyStyle = 2,
};
// Property keys (strings compared by identity).
typedef CFStringRef CFNumberFormatterKey;
extern const CFNumberFormatterKey kCFNumberFormatterDecimalSeparator;
extern const CFNumberFormatterKey kCFNumberFormatterGroupingSeparator;
extern const CFNumberFormatterKey kCFNumberFormatterCurrencyDecimalSeparator;
extern const CFNumberFormatterKey kCFNumberFormatterCurrencyGroupingSeparator;

// The current locale, retained for the caller; null when none is set.
CFLocaleRef CFLocaleCopyCurrent();
// A formatter of the locale's format of that style; null for a null locale or one the
// system has no number data for.
CFNumberFormatterRef CFNumberFormatterCreate(CFAllocatorRef alloc, CFLocaleRef locale, CFNumberFormatterStyle style);
// A new string with the property's value; null for an unknown key.
CFTypeRef CFNumberFormatterCopyProperty(CFNumberFormatterRef formatter, CFNumberFormatterKey key);

// Substitute control: the current locale by identifier ("de_DE"); an empty identifier
// leaves the system without a current locale, so no formatter can be made.
void OzCFSetCurrentLocale(const char* identifier);

OZ_MAC_API_END
