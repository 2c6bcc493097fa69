// The host-neutral layer's binding for programs that run in no host (the engine's
// command-line tools and its host-free build, the B-tree tests): arrays from the Memory
// Manager, so its armed failures reach them; Mac Roman as the system script; the running
// program's folder as the application's.
#include <unistd.h>

#include <climits>
#include <string>

#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "mac/TextEncodingConverter.h"
#include "oz/OzHostBinding.h"

void* OzBindAllocateArray(size_t bytes) {
  if (bytes > size_t(0x7FFFFFFF)) return nullptr;
  return NewPtr(Size(bytes ? bytes : 1));
}

void OzBindFreeArray(void* p) {
  if (p) DisposePtr(static_cast<Ptr>(p));
}

int32_t OzBindSysToUnicode(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) {
  return OzMacRomanToUnicodeLossy(src, n, dst, cap);
}

int32_t OzBindUnicodeToSys(const UniChar* src, int32_t n, UInt8* dst, int32_t cap, int32_t* unitsRead) {
  return OzUnicodeToMacRomanLossy(src, n, dst, cap, unitsRead);
}

bool OzBindUnicodeToSysExact(UTF32Char c, UInt8* out) { return OzUnicodeToMacRoman(c, out); }

std::u16string OzBindHostPath(const FSRef& parent, const HFSUniStr255& name) { return OzHFSPathOf(parent, name); }

std::u16string OzBindApplicationFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return {};
  std::string path(buf, size_t(n));
  path = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
  FSRef ref, parent;
  HFSUniStr255 name;
  if (OzFSRefFromPOSIXPath(path.c_str(), &ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, &parent) != noErr)
    return {};
  return OzHFSPathOf(parent, name);
}
