// The languages of a workspace's language list. In this substitute every workspace holds
// the same fixed list; a language is a UID (kHostLanguageUIDBase + its index), its
// localised name and its typographer's quotes. The document workspace answers the list
// (ILanguageList, 0x2D0D), which gives the language objects (ILanguage, 0x2D0C).
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"
#include "indesign/K2Export.h"
#include "indesign/PMString.h"

constexpr uint32 kHostLanguageUIDBase = 0x7E00;

struct HostLanguageInfo {
  UID uid;
  const char* name;       // the localised name (UTF-8)
  UTF32Char quotes[4];    // single opening, single closing, double opening, double closing
};

K2_API int32 HostLanguageCount();
K2_API const HostLanguageInfo* HostLanguageAt(int32 index);  // null out of range
K2_API const HostLanguageInfo* HostLanguageByUID(UID uid);   // null when the UID is no language

class ILanguage : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILANGUAGE;
  virtual void GetLanguageName(PMString& name) const = 0;  // localised
  // style 0 single, 1 double; position 0 opening, 1 closing.
  virtual UTF32Char GetTypographersQuote(int32 style, int32 position) const = 0;
};

class ILanguageList : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ILANGUAGELIST;
  virtual int32 GetLanguageCount() const = 0;
  virtual UID GetNthLanguageUID(int32 n) const = 0;
  virtual ILanguage* QueryLanguage(UID language) const = 0;  // counted; null for no language
  virtual UID GetDefaultLanguageUID() const = 0;
};
