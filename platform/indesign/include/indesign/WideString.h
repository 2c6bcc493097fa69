// The host's plain Unicode string: UTF-16 units without a translatable flag, the form in
// which the host streams text.
#pragma once
#include "indesign/K2Export.h"
#include <cstdint>
#include <vector>

#include "mac/MacTypes.h"

class IPMStream;
class PMString;

class K2_API WideString {
 public:
  WideString() = default;
  WideString(const UniChar* units, int32_t n) { SetUTF16(units, n); }
  explicit WideString(const PMString& s);

  void SetUTF16(const UniChar* units, int32_t n) { fUnits.assign(units, units + (n > 0 ? n : 0)); }
  void Append(const UniChar* units, int32_t n) { if (n > 0) fUnits.insert(fUnits.end(), units, units + n); }
  void Clear() { fUnits.clear(); }
  bool empty() const { return fUnits.empty(); }
  int32_t Length() const { return int32_t(fUnits.size()); }  // in units
  const UniChar* Units() const { return fUnits.data(); }     // not terminated
  bool operator==(const WideString& other) const { return fUnits == other.fUnits; }

  // Persistent form: IPMStream::XferUTF16 (a 32-bit count of units, then the units).
  void ReadWrite(IPMStream* stream);

 private:
  std::vector<UniChar> fUnits;
};
