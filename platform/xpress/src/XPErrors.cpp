/*
 * Holds the current error number and gives each registered error text a code, counted up from
 * kXPFirstAllocatedError.
 */
#include "xpress/XPErrors.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {
SInt16 gError = 0;
std::vector<std::string> gTexts;  // index i holds code kXPFirstAllocatedError + i
}  // namespace

void xtseterror(SInt16 err) { gError = err; }
SInt16 xtgeterror() { return gError; }

SInt16 allocerror(ConstStr255Param text) {
  // The limit keeps the highest code at 32766, within SInt16; 0 means that no code was given.
  if (!text || text[0] == 0 || gTexts.size() >= size_t(32767 - kXPFirstAllocatedError)) return 0;
  try {
    gTexts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return SInt16(kXPFirstAllocatedError + SInt16(gTexts.size() - 1));
}

bool OzXPErrorText(SInt16 code, Str255 out) {
  if (code < kXPFirstAllocatedError || size_t(code - kXPFirstAllocatedError) >= gTexts.size()) return false;
  const std::string& s = gTexts[size_t(code - kXPFirstAllocatedError)];
  // Fits one byte, because the texts came from Pascal strings of at most 255 bytes.
  out[0] = UInt8(s.size());
  std::memcpy(out + 1, s.data(), s.size());
  return true;
}

void OzXPResetErrors() { gTexts.clear(); }
