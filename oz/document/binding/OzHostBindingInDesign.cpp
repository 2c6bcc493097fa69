// The host-neutral layer's binding to InDesign: arrays from the host's allocator, the
// system script through the host's translator, files in the host's own form.
#include "indesign/CTUnicodeTranslator.h"
#include "indesign/FileUtils.h"
#include "indesign/IDFile.h"
#include "indesign/K2Memory.h"
#include "indesign/PMString.h"
#include "oz/OzHostBinding.h"

// Thin forwarding functions that hand their arguments to the host and return its answer unchanged,
// except that the two path functions go from an IDFile through a PMString to a UTF-16 string of
// their own.
void* OzBindAllocateArray(size_t bytes) { return K2AllocateArray(bytes); }
// Pairs with OzBindAllocateArray: p must come from the K2 array allocator, not from new[] or
// malloc.
void OzBindFreeArray(void* p) { K2FreeArray(p); }

int32_t OzBindSysToUnicode(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) {
  return CTUnicodeTranslator::Instance()->CharToTextChar(src, n, dst, cap);
}

int32_t OzBindUnicodeToSys(const UniChar* src, int32_t n, UInt8* dst, int32_t cap, int32_t* unitsRead) {
  return CTUnicodeTranslator::Instance()->TextCharToChar(src, n, dst, cap, unitsRead);
}

bool OzBindUnicodeToSysExact(UTF32Char c, UInt8* out) {
  return CTUnicodeTranslator::Instance()->TextCharToCharExact(c, out);
}

namespace {
// Copies by explicit length, counted in UTF-16 units, so a surrogate pair counts as two. The copy
// lets the result outlive the temporary PMString both callers pass.
std::u16string U16(const PMString& p) {
  return std::u16string(reinterpret_cast<const char16_t*>(p.GetUTF16Buffer()), size_t(p.NumUTF16TextChars()));
}
}  // namespace

std::u16string OzBindHostPath(const FSRef& parent, const HFSUniStr255& name) {
  return U16(FileUtils::SysFileToPMString(IDFile(parent, name)));
}

std::u16string OzBindApplicationFolder() {
  IDFile folder;
  FileUtils::GetAppInstallationFolder(&folder);
  return U16(FileUtils::SysFileToPMString(folder));
}
