// The languages of a workspace's language list. In this substitute every workspace holds
// the same fixed list; a language is a UID (kHostLanguageUIDBase + its index), its
// localised name and its typographer's quotes.
#pragma once
#include "indesign/IDTypes.h"

constexpr uint32 kHostLanguageUIDBase = 0x7E00;

struct HostLanguageInfo {
  UID uid;
  const char* name;       // the localised name (UTF-8)
  UTF32Char quotes[4];    // single opening, single closing, double opening, double closing
};

int32 HostLanguageCount();
const HostLanguageInfo* HostLanguageAt(int32 index);  // null out of range
const HostLanguageInfo* HostLanguageByUID(UID uid);   // null when the UID is no language
