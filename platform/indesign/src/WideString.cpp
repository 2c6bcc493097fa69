#include "indesign/WideString.h"

#include "indesign/PMString.h"

WideString::WideString(const PMString& s) { SetUTF16(s.GetUTF16Buffer(), s.NumUTF16TextChars()); }
