// A placed picture file is anyone's: any bytes must be refused with a message or give a
// picture size the host can place, never a read beyond them.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "indesign/IGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  K2ImageFileInfo info;
  std::string message;
  if (!K2ReadImageInfo(data, size, &info, &message)) {
    if (message.empty()) std::abort();
    return 0;
  }
  if (info.width <= 0 || info.height <= 0 || !(info.xRes >= 1) || !(info.yRes >= 1)) std::abort();
  return 0;
}
