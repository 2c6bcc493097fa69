// tstring through the host's persistent streams, in the host's wide-string form.
#include <string>

#include "indesign/IPMStream.h"
#include "indesign/WideString.h"
#include "oz/tstring.h"

void tstring::XferString(IPMStream* stream) {
  if (!stream) return;
  WideString wide;
  if (stream->IsWriting()) wide.SetUTF16(data(), int32_t(length()));
  std::u16string units;
  if (wide.Length() > 0) units.assign(reinterpret_cast<const char16_t*>(wide.Units()), size_t(wide.Length()));
  stream->XferUTF16(units);
  if (stream->IsReading()) {
    wide.SetUTF16(reinterpret_cast<const UniChar*>(units.data()), int32_t(units.size()));
    assign(wide);
  }
}
