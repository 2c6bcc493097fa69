// The languages of a workspace's language list. In this substitute every workspace holds
// the same fixed list; a language is a UID (kHostLanguageUIDBase + its index), its
// localised name and its typographer's quotes.
#pragma once
#include "indesign/IDTypes.h"
#include "indesign/K2Export.h"

constexpr uint32 kHostLanguageUIDBase = 0x7E00;

struct HostLanguageInfo {
  UID uid;
  const char* name;       // the localised name (UTF-8)
  UTF32Char quotes[4];    // single opening, single closing, double opening, double closing
};

K2_API int32 HostLanguageCount();
K2_API const HostLanguageInfo* HostLanguageAt(int32 index);  // null out of range
K2_API const HostLanguageInfo* HostLanguageByUID(UID uid);   // null when the UID is no language
