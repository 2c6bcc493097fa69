// Dialog layouts come from plug-ins' resource files: any text must either be refused with
// a message or give a widget tree that the dialog manager can build.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "indesign/IDialog.h"

namespace {
size_t Count(const OzViewNode& n) {
  size_t c = 1;
  for (auto& k : n.children) c += Count(k);
  return c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  OzViewNode root;
  std::string error;
  bool ok = OzParseViewLayout(text, &root, &error);
  if (!ok && error.empty()) std::abort();  // a refusal always says why
  if (ok && Count(root) == 0) std::abort();
  if (!ok && !root.children.empty()) std::abort();  // refused whole
  return 0;
}
