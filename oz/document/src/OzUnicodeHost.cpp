// The bridge's host-string functions: they take the host's string classes, so the host
// half defines them.
#include <cstring>

#include "indesign/CTUnicodeTranslator.h"
#include "indesign/PMString.h"
#include "indesign/WideString.h"
#include "mac/Resources.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzUnicodeUtils.h"

namespace {

// A Pascal string holds one length byte and at most 255 characters, so room beyond 256 bytes is of
// no use.
int32_t ByteCap(int32_t cap) { return cap > 256 ? 256 : cap; }

// n units into a buffer of cap units: at most cap-1 of them, always terminated.
void CopyUnits(UniChar* dst, int32_t cap, const UniChar* units, int32_t n) {
  if (cap <= 0) return;
  n = OzUniCutLength(units, n, cap - 1);
  if (n > 0) std::memcpy(dst, units, size_t(n) * sizeof(UniChar));
  dst[n > 0 ? n : 0] = 0;
}

}  // namespace

void PM2UniStringCopy(UniChar* dst, int32_t cap, const PMString& s) {
  CopyUnits(dst, cap, s.GetUTF16Buffer(), s.NumUTF16TextChars());
}

void PM2WCSCopy(wchar_t* dst, int32_t cap, const PMString& s) { s.GetWChar_tString(dst, cap); }

void Wide2UniStringCopy(UniChar* dst, int32_t cap, const WideString& s) { CopyUnits(dst, cap, s.Units(), s.Length()); }

#if OZ_SIGILO_BUILD
namespace {
// Capacities of the tagged-text build are unsigned long; the copies take 32-bit ones.
int32_t Cap32(unsigned long cap) { return cap > 0x7FFFFFFFul ? 0x7FFFFFFF : int32_t(cap); }
}  // namespace

void CopyPMToUniString(const PMString& s, unsigned short* dst, unsigned long cap) {
  PM2UniStringCopy(dst, Cap32(cap), s);
}

// The scan stops at the last unit even if no terminator is found, and the copy then writes only a
// terminator. With a cap of 10 and 4 units used, 6 remain, 5 of them for text.
void AppendPMToUniString(const PMString& s, unsigned short* dst, unsigned long cap) {
  if (!dst || cap == 0) return;
  unsigned long used = 0;
  while (used + 1 < cap && dst[used]) ++used;
  PM2UniStringCopy(dst + used, Cap32(cap - used), s);
}

void CopyPMToWCS(const PMString& s, wchar_t* dst, unsigned long cap) { PM2WCSCopy(dst, Cap32(cap), s); }

// Here cap leaves out the terminator, so dst needs room for cap + 1 units.
void CopyWideToUniString(const WideString& s, unsigned short* dst, unsigned long cap) {
  if (!dst) return;
  // The test includes 0x7FFFFFFF itself, since adding one to it would not fit in 32 signed bits.
  Wide2UniStringCopy(dst, cap >= 0x7FFFFFFFul ? 0x7FFFFFFF : int32_t(cap + 1), s);
}

void GetIndUString(unsigned short* dst, unsigned long cap, short list, short index) {
  if (!dst || cap == 0) return;
  Str255 text;
  GetIndString(text, list, index);
  // One unit is held back for the terminator written below.
  int32_t n = OzUnicodeUtils::SysCharToUniChar(text + 1, text[0], dst, Cap32(cap - 1));
  dst[n] = 0;
}
#endif

// Returns true only if the whole translated text fitted; cap counts the length byte.
bool CopyPMToSysString(const PMString& s, StringPtr dst, int32_t cap) {
  cap = ByteCap(cap);
  // Without room nothing is written, not even a length, and only an empty string counts as copied.
  if (cap <= 0) return s.IsEmpty();
  // Translate changes the string it is called on, so it works on a copy.
  PMString translated(s);
  translated.Translate();
  int32_t unitsRead = 0;
  int32_t n = CTUnicodeTranslator::Instance()->TextCharToChar(
      translated.GetUTF16Buffer(), translated.NumUTF16TextChars(), dst + 1, cap - 1, &unitsRead);
  dst[0] = UInt8(n);
  return unitsRead == translated.NumUTF16TextChars();
}

// The string is cleared first, so a null p leaves it empty.
void CopySysToPMString(ConstStr255Param p, PMString& s) {
  s.Clear();
  s.SetTranslatable(false);
  if (!p) return;
  UniChar units[255];
  int32_t n = OzUnicodeUtils::SysCharToUniChar(p + 1, p[0], units, 255);
  s.SetUTF16(units, n);
}

