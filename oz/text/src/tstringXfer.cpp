// tstring through the host's persistent streams, in the host's wide-string form.
#include "indesign/IPMStream.h"
#include "indesign/WideString.h"
#include "oz/tstring.h"

void tstring::XferString(IPMStream* stream) {
  if (!stream) return;
  WideString wide;
  if (stream->IsWriting()) wide.SetUTF16(data(), int32_t(length()));
  wide.ReadWrite(stream);
  if (stream->IsReading()) assign(wide);
}
