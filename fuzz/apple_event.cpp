// Apple events arrive from other processes: any bytes must either be refused whole or give
// an event whose every item can be read, coerced and written back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mac/AppleEvents.h"

namespace {

// Reads every item of a list or record, all the way down.
void Walk(const AEDesc* desc, int depth) {
  SInt32 n = 0;
  if (depth > 40 || AECountItems(desc, &n) != noErr) return;
  for (SInt32 i = 1; i <= n; ++i) {
    AEKeyword key;
    AEDesc item;
    if (AEGetNthDesc(desc, i, typeWildCard, &key, &item) != noErr) std::abort();
    char buf[16];
    Size size;
    DescType type;
    AEGetNthPtr(desc, i, typeChar, &key, &type, buf, sizeof buf, &size);
    AEGetNthPtr(desc, i, typeSInt32, &key, &type, buf, sizeof buf, &size);
    AEDesc list;
    if (AECoerceDesc(&item, typeAEList, &list) == noErr) AEDisposeDesc(&list);
    Walk(&item, depth + 1);
    AEDisposeDesc(&item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AppleEvent event;
  if (OzAEUnflatten(data, Size(size), &event) != noErr) return 0;
  Walk(&event, 0);
  AEEventClass cls;
  AEGetAttributePtr(&event, keyEventClassAttr, typeType, nullptr, &cls, 4, nullptr);
  AEDesc addr;
  if (AEGetAttributeDesc(&event, keyAddressAttr, typeWildCard, &addr) == noErr) AEDisposeDesc(&addr);
  std::string again;
  if (OzAEFlatten(&event, &again) != noErr || again != std::string(reinterpret_cast<const char*>(data), size))
    std::abort();
  AEDisposeDesc(&event);
  return 0;
}
