// A box's link string comes from the slugs of a document someone else made: any bytes must be
// refused or give a record whose own string reads back as the same record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xtension/tbxlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tbx_keyfield link;
  std::memset(&link, 0, sizeof link);
  if (!tbxlib_string2tag(&link, data, SInt32(size))) return 0;
  std::vector<UInt8> buffer(8192);
  SInt32 length = 0;
  if (!tbxlib_tag2string(buffer.data(), &length, &link, SInt32(buffer.size()))) std::abort();
  tbx_keyfield again;
  std::memset(&again, 0, sizeof again);
  if (!tbxlib_string2tag(&again, buffer.data(), length) || std::memcmp(&again, &link, sizeof link) != 0) std::abort();
  return 0;
}
