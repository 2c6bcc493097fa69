// Unicode Utilities' text comparison, through ICU's root collation. Case, character width,
// composition and diacritics count unless the options say otherwise; punctuation always
// counts; digits compare as numbers when asked.
#pragma once
#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef UInt32 UCCollateOptions;
enum : UCCollateOptions {
  kUCCollateComposeInsensitiveMask = 1u << 1,
  kUCCollateWidthInsensitiveMask = 1u << 2,
  kUCCollateCaseInsensitiveMask = 1u << 3,
  kUCCollateDiacritInsensitiveMask = 1u << 4,
  kUCCollatePunctuationSignificantMask = 1u << 15,
  kUCCollateDigitsOverrideMask = 1u << 16,
  kUCCollateDigitsAsNumberMask = 1u << 17,
  kUCCollateStandardOptions = kUCCollateComposeInsensitiveMask | kUCCollateWidthInsensitiveMask,
};

// equivalent: the texts compare equal; order: -1, 0 or 1. memFullErr when the collator
// cannot be made.
OSStatus UCCompareTextDefault(UCCollateOptions options, const UniChar* text1Ptr,
                              UniCharCount text1Length, const UniChar* text2Ptr,
                              UniCharCount text2Length, Boolean* equivalent, SInt32* order);

OZ_MAC_API_END
