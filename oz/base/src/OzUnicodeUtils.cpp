/*
 * Converts text between UTF-16, UTF-32 characters and 8-bit encodings, and shortens text into
 * Pascal strings. Conversions for the system encoding go to the OzBind calls, while Mac Roman and
 * Windows Latin-1 go through converters made on demand, with ASCII passed straight through. The
 * single-character conversions answer 0 when a character has no counterpart, and IsEncodableAs
 * builds on that. Shortening UTF-16 text first converts it to system bytes and then uses the byte
 * version.
 */
#include "oz/OzUnicodeUtils.h"

#include <cstring>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/Resources.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzHostBinding.h"

namespace {

// The four converters, each created at its first use and kept; one that could not be
// created is tried again at the next use.
enum ConverterIndex { kMacToUni, kWinToUni, kUniToMac, kUniToWin, kConverterCount };

// A null slot means "no converter yet"; both Get and Dispose rely on that.
struct Converters {
  TECObjectRef refs[kConverterCount] = {};
  ~Converters() { Dispose(); }
  void Dispose() {
    for (TECObjectRef& r : refs) {
      if (r) TECDisposeConverter(r);
      // Clearing the slot lets Get create a new converter after a Dispose, and keeps the
      // destructor from disposing the old one a second time.
      r = nullptr;
    }
  }
  TECObjectRef Get(ConverterIndex i) {
    if (!refs[i]) {
      TextEncoding eight = (i == kMacToUni || i == kUniToMac) ? kTextEncodingMacRoman : kTextEncodingWindowsLatin1;
      TextEncoding uni = CreateTextEncoding(kTextEncodingUnicodeDefault, kUnicodeNoSubset, kUnicode16BitFormat);
      bool toUni = i == kMacToUni || i == kWinToUni;
      TECObjectRef r = nullptr;
      // The new ref passes through a local, so a failed creation leaves the slot null.
      if (TECCreateConverter(&r, toUni ? eight : uni, toUni ? uni : eight) == noErr) refs[i] = r;
    }
    return refs[i];
  }
};

Converters& TheConverters() {
  static Converters converters;
  return converters;
}

// Returns 0 when there is no converter, the conversion fails or the byte does not become exactly
// one UTF-16 unit. The buffer holds two units, so a longer result shows in written and is refused.
UTF32Char ByteToUnicode(ConverterIndex which, UInt8 b) {
  if (b < 128) return b;
  TECObjectRef conv = TheConverters().Get(which);
  if (!conv) return 0;
  UniChar out[2] = {};
  ByteCount read = 0, written = 0;
  if (TECConvertText(conv, &b, 1, &read, reinterpret_cast<UInt8*>(out), sizeof out, &written) != noErr ||
      written != sizeof(UniChar))
    return 0;
  return out[0];
}

UInt8 UnicodeToByte(ConverterIndex which, UTF32Char ch) {
  if (ch < 128) return UInt8(ch);
  // A character above U+FFFF needs two units, and just one is handed to the converter below.
  if (ch > 0xFFFF) return 0;
  TECObjectRef conv = TheConverters().Get(which);
  if (!conv) return 0;
  UniChar in = UniChar(ch);
  UInt8 out[2] = {};
  ByteCount read = 0, written = 0;
  if (TECConvertText(conv, reinterpret_cast<const UInt8*>(&in), sizeof in, &read, out, sizeof out, &written) !=
          noErr ||
      written != 1)
    return 0;
  return out[0];
}

// A Pascal string is a length byte and at most 255 text bytes, so room beyond 256 cannot be used.
int32_t ByteCap(int32_t cap) { return cap > 256 ? 256 : cap; }

}  // namespace

StringPtr getstring(SInt16 listID, SInt16 index) {
  // The next call overwrites this buffer, so a caller that keeps the text has to copy it first.
  static Str255 buffer;
  GetIndString(buffer, listID, index);
  return buffer;
}

// ---- Abbreviation

void ozlib_abbrevstr(StringPtr dst, int32_t cap, int16_t, const UInt8* bytes, int32_t n) {
  cap = ByteCap(cap);
  if (cap <= 0) return;
  if (n < 0 || !bytes) n = 0;
  // cap includes the length byte, so the text fits unshortened up to cap - 1 bytes.
  if (n < cap) {
    if (n > 0) std::memmove(dst + 1, bytes, size_t(n));  // an empty text may come with no bytes at all
    dst[0] = UInt8(n);
    return;
  }
  if (cap < 8) {  // no room for the marker: the head alone
    std::memmove(dst + 1, bytes, size_t(cap - 1));
    dst[0] = UInt8(cap - 1);
    return;
  }
  // Head, marker and tail together fill cap - 1 bytes: cap 256 gives 126 + 5 + 124 = 255, and cap
  // 8 gives 2 + 5 + 0 = 7.
  int32_t head = cap / 2 - 2, tail = cap - cap / 2 - 4;
  std::memmove(dst + 1, bytes, size_t(head));
  std::memcpy(dst + 1 + head, "[...]", 5);
  std::memmove(dst + 1 + head + 5, bytes + n - tail, size_t(tail));
  dst[0] = UInt8(cap - 1);
}

void ozlib_abbrevstr(StringPtr dst, int32_t cap, int16_t flag, const UniChar* units, int32_t n) {
  if (n < 0 || !units) n = 0;
  // The whole text is converted, so that the tail shown is the text's real end.
  std::vector<UInt8> bytes(size_t(n) + 1);
  int32_t len = OzUnicodeUtils::UniCharToSysChar(units, n, bytes.data(), n);
  ozlib_abbrevstr(dst, cap, flag, bytes.data(), len);
}

// ---- OzUnicodeUtils

UTF32Char OzUnicodeUtils::ToUpper(UTF32Char ch) { return OzUniToUpper(ch); }
UTF32Char OzUnicodeUtils::ToLower(UTF32Char ch) { return OzUniToLower(ch); }
UTF32Char OzUnicodeUtils::ToBaseCharacter(UTF32Char ch) { return OzUniBaseCharacter(ch); }
bool OzUnicodeUtils::IsPunctuation(UTF32Char ch) { return OzUniIsPunctuation(ch); }
bool OzUnicodeUtils::IsWhiteSpace(UTF32Char ch) { return OzUniIsWhiteSpace(ch); }
bool OzUnicodeUtils::IsLetter(UTF32Char ch) { return OzUniIsLetter(ch); }

bool OzUnicodeUtils::IsRomanLetter(UTF32Char ch) {
  return IsLetter(ch) && !OzUniIsCJKLetter(ch) && (OzUniCharType(ch) & kOzCharTypeRoman);
}

int32_t OzUnicodeUtils::UTF32CharToUniChars(UTF32Char ch, UniChar* out) { return OzUniToUTF16(ch, out); }

int32_t OzUnicodeUtils::UTF32CharsFromUniChars(UTF32Char* dst, int32_t cap, const UniChar* src, int32_t n) {
  int32_t count = 0;
  // A surrogate pair takes one place in dst but moves i by two, so count can end up smaller than
  // n.
  for (int32_t i = 0, w; i < n && count < cap; i += w) dst[count++] = OzUniCharAt(src + i, n - i, &w);
  return count;
}

int32_t OzUnicodeUtils::SysCharToUniChar(const UInt8* src, int32_t n, UniChar* dst, int32_t cap) {
  return OzBindSysToUnicode(src, n, dst, cap);
}

int32_t OzUnicodeUtils::UniCharToSysChar(const UniChar* src, int32_t n, UInt8* dst, int32_t cap) {
  // At most cap units are offered for conversion; the text beyond them is left out.
  return OzBindUnicodeToSys(src, n < cap ? n : cap, dst, cap, nullptr);
}

UTF32Char OzUnicodeUtils::SysCharToUTF32Char(UInt8 b) {
  UniChar u = 0;
  return OzBindSysToUnicode(&b, 1, &u, 1) == 1 ? u : 0;
}

UInt8 OzUnicodeUtils::UTF32CharToSysChar(UTF32Char ch) {
  UInt8 b = 0;
  return OzBindUnicodeToSysExact(ch, &b) ? b : 0;
}

UTF32Char OzUnicodeUtils::MacCharToUTF32Char(UInt8 b) { return ByteToUnicode(kMacToUni, b); }
UTF32Char OzUnicodeUtils::WinCharToUTF32Char(UInt8 b) { return ByteToUnicode(kWinToUni, b); }
UInt8 OzUnicodeUtils::UTF32CharToMacChar(UTF32Char ch) { return UnicodeToByte(kUniToMac, ch); }
UInt8 OzUnicodeUtils::UTF32CharToWinChar(UTF32Char ch) { return UnicodeToByte(kUniToWin, ch); }

// Encoding 0 takes ASCII alone, and an encoding without a case of its own takes any value below
// 0x110000. U+0000 is refused first, because 0 is the converters' sign of failure.
bool OzUnicodeUtils::IsEncodableAs(UTF32Char ch, int32_t encoding) {
  if (ch == 0) return false;
  if (ch < 128) return true;
  switch (encoding) {
    case 0: return false;
    case 2: return UTF32CharToWinChar(ch) != 0;
    case 3: return UTF32CharToMacChar(ch) != 0;
    default: return ch < 0x110000;
  }
}

// Conversions still work afterwards: the next one that needs a converter creates it again.
void OzUnicodeUtils::DisposeConverters() { TheConverters().Dispose(); }
