// Resource files come from disk and may be damaged: decoding any bytes must either fail or give entries
// that encode to an image which decodes to the same entries.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mac/Resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::string image(reinterpret_cast<const char*>(data), size);
  std::vector<OzResourceEntry> entries;
  if (!OzDecodeResourceFile(image, &entries))
    return 0;
  std::vector<OzResourceEntry> again;
  if (!OzDecodeResourceFile(OzEncodeResourceFile(entries), &again) || again.size() != entries.size())
    std::abort();
  for (size_t i = 0; i < entries.size(); ++i)
    if (again[i].type != entries[i].type || again[i].id != entries[i].id ||
        again[i].attributes != entries[i].attributes || again[i].name != entries[i].name || again[i].data != entries[i].data)
      std::abort();
  return 0;
}
