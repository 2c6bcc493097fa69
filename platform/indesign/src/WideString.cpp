/*
 * Fills a wide string from a PMString's UTF-16 buffer, and passes its units through a stream,
 * keeping the result only when reading.
 */
#include "indesign/WideString.h"

#include <string>

#include "indesign/IPMStream.h"
#include "indesign/PMString.h"

WideString::WideString(const PMString& s) { SetUTF16(s.GetUTF16Buffer(), s.NumUTF16TextChars()); }

void WideString::ReadWrite(IPMStream* stream) {
  std::u16string units(fUnits.begin(), fUnits.end());
  stream->XferUTF16(units);
  if (stream->IsReading()) fUnits.assign(units.begin(), units.end());
}
