// The members of tstring typed with the host's strings and streams: the host half defines
// them, so the string itself stays host-neutral.
#include "indesign/IPMStream.h"
#include "indesign/PMString.h"
#include "indesign/WideString.h"
#include "oz/tstring.h"

tstring::tstring(const PMString& s) { append(s); }

tstring& tstring::append(const PMString& s) {
  Append(s.GetUTF16Buffer(), size_type(s.NumUTF16TextChars()));
  return *this;
}

tstring& tstring::append(const WideString& s) {
  Append(s.Units(), size_type(s.Length()));
  return *this;
}

tstring& tstring::assign(const PMString& s) {
  base::assign(s.GetUTF16Buffer(), size_type(s.NumUTF16TextChars()));
  return *this;
}

tstring& tstring::assign(const WideString& s) {
  base::assign(s.Units(), size_type(s.Length()));
  return *this;
}

PMString tstring::AsPMString() const { return PMString(data(), int32_t(length())); }

void tstring::XferString(IPMStream* stream) {
  if (!stream) return;
  WideString wide;
  if (stream->IsWriting()) wide.SetUTF16(data(), int32_t(length()));
  wide.ReadWrite(stream);
  if (stream->IsReading()) assign(wide);
}
