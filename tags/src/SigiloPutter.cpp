/*
 * Writes tagged text: the header, the tag brackets and lists, and the strings and numbers that go
 * inside them. An export starts in one of the three Put entry points, which call BeginTagOutput to
 * reset the state and write the header, then hand over to the base class. Tag writers open with
 * puttagstart and close with puttagend; between starttagmerge and endtagmerge their tags share one
 * pair of brackets. Strings go through PutEscaped character by character, and the first refusal
 * stays in mError, which the primitives hand back.
 */
#include "tags/SigiloPutter.h"

#include <cmath>
#include <cstring>

#include "mac/UnicodeUtilities.h"
#include "oz/OzAlert.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloID.h"

namespace {
constexpr UTF32Char kCR = 13;

// UTF-8 text as Mac Roman bytes for an alert's substitution text; a character Mac Roman
// lacks becomes '?'.
std::string AlertText(const std::string& utf8) {
  std::string out, one;
  for (size_t i = 0; i < utf8.size();) {
    // A lead byte takes its continuation bytes (80 to BF) along, so C3 A9 is converted as one
    // two-byte piece. Converting piece by piece limits a failure to one "?" instead of losing the
    // whole text.
    size_t n = 1;
    while (i + n < utf8.size() && (UInt8(utf8[i + n]) & 0xC0) == 0x80) ++n;
    out += OzUTF8ToMacRoman(utf8.substr(i, n), &one) ? one : std::string("?");
    i += n;
  }
  return out;
}

}  // namespace

// Rounds to the three decimals that numbers are written with, halves away from zero because the
// magnitude is rounded and the sign put back afterwards: -1.2346 gives 1234.6, then 1235, then
// -1.235.
double SigiloPutter::AsWritten(double v) { return std::copysign(std::floor(std::fabs(v) * 1000 + 0.5) / 1000, v); }

std::string SigiloPutter::NumberText(double v) {
  UniChar buffer[16];
  OzStringUtils::UniStringFromValue(buffer, 16, v, kOzUnitsPoints, 3, '.');
  return OzUTF16ToUTF8(buffer, int32_t(ucslen(buffer)));
}

// Only the first refusal counts: once mError is set, neither the code nor the alert text changes.
// The text becomes a length-prefixed string, whose single length byte is why it is cut at 255
// bytes.
int32_t SigiloPutter::Refuse(const std::string& why) {
  if (mError) return mError;
  std::string text = AlertText((mPlace.empty() ? std::string() : mPlace + ": ") + why);
  if (text.size() > 255) text.resize(255);
  unsigned char p[256];
  p[0] = UInt8(text.size());
  std::memcpy(p + 1, text.data(), text.size());
  OzAlert::ParamText(p);
  return mError = OzAlert::MapError(kSigiloExportRefusedAlert);
}

SigiloPutter::SigiloPutter(int32_t size) : CTaggedTextPutter(size) {}

SigiloPutter::~SigiloPutter() = default;

// The kept style markers are dropped because they were built for the previous output's documents
// and encoding. mError is not reset here, so an error already held makes the Put entry points skip
// their content.
int32_t SigiloPutter::BeginTagOutput(ITagPutterAgent* agent) {
  mAgent = agent;
  mMerging = mTagOpen = false;
  mGroupOriginState = 0;
  mGroupMemberCount = 0;
  mStyleMarkers.clear();
  mPlace.clear();
  bool header = !(mFlags & kSigiloPutNoStyleDefs) ||
                (mFlags & (kSigiloPutHeaderUnicode | kSigiloPutHeaderAlways));
  if (header) {
    // The character-set number the reader's e tag gives back for the output encoding;
    // 7-bit output reads back as 7-bit (2), not as UTF-16.
    int32_t n;
    switch (mEncoding) {
      case kOzTextEncodingWinLatin1: n = 1; break;
      case kOzTextEncodingMacRoman: n = 0; break;
      case kOzTextEncodingUTF8: n = 9; break;
      case kOzTextEncoding7Bit: n = 2; break;
      // Depends on the order of the encoding constants: those from kOzTextEncodingUTF16LE upwards
      // are announced as 8, the remainder as 2.
      default: n = mEncoding >= kOzTextEncodingUTF16LE ? 8 : 2; break;
    }
    put("<v2.00><e", false, false);
    put(n);
    put(">", false, false);
    // The reader treats what follows a version or encoding tag as a definition line and discards
    // it up to a CR. Without this one the first line of content would be lost.
    PutChar(kCR);
  }
  return mError;
}

int32_t SigiloPutter::EndTagOutput(ITagPutterAgent*) { return mError; }

int32_t SigiloPutter::PutStory(OzStory* story, int32_t start, int32_t end, ITagPutterAgent* agent) {
  if (BeginTagOutput(agent) == 0) CTaggedTextPutter::PutStory(story, start, end, agent);
  return mError;
}

int32_t SigiloPutter::PutItem(const OzPageItem& item, ITagPutterAgent* agent) {
  if (BeginTagOutput(agent) == 0) CTaggedTextPutter::PutItem(item, agent);
  return mError;
}

int32_t SigiloPutter::PutItems(IOzPageItemIterator* items, ITagPutterAgent* agent) {
  if (BeginTagOutput(agent) == 0) CTaggedTextPutter::PutItems(items, agent);
  return mError;
}


// ---- Output primitives

void SigiloPutter::starttagmerge() {
  // No bracket is written yet; the first puttagstart opens it, so a merge in which nothing is
  // written leaves no empty "<>" behind.
  mTagOpen = false;
  mMerging = !(mFlags & kSigiloPutNoMerge);
}

void SigiloPutter::endtagmerge() {
  if (mMerging && mTagOpen) {
    PutChar('>');
    mTagOpen = false;
  }
  mMerging = false;
}

int32_t SigiloPutter::puttagstart(const char* name) {
  if (!(mMerging && mTagOpen)) {
    PutChar('<');
    mTagOpen = true;
  }
  return put(name, false, false);
}

int32_t SigiloPutter::puttagend() {
  if (!mMerging) {
    PutChar('>');
    mTagOpen = false;
  }
  return mError;
}

int32_t SigiloPutter::puttag(const char* name) {
  puttagstart(name);
  if (!mMerging && !mError) puttagend();
  return mError;
}

// Breaks the line inside the tag. The reader skips a CR that directly follows ":", whereas a bare
// CR within a tag is an error to it.
int32_t SigiloPutter::puttagEOL(const char* name) {
  puttagstart(name);
  PutChar(':');
  PutChar(kCR);
  if (!mMerging) puttagend();
  return mError;
}

int32_t SigiloPutter::liststart(const char* name) {
  mElementCount = 0;
  puttagstart(name);
  return PutChar('(');
}

// Call before writing each element: it puts the comma in front of all but the first.
int32_t SigiloPutter::listelement() {
  if (++mElementCount > 1) PutChar(',');
  return mError;
}

int32_t SigiloPutter::listend() {
  PutChar(')');
  return puttagend();
}

// Counts as an element of the outer list, so no listelement call goes before it. The separate
// inner counter lets the outer one carry on afterwards, as in "(1,(2,3),4)"; there is one such
// counter, hence one level of nesting.
int32_t SigiloPutter::sublistbegin() {
  listelement();
  mInnerElementCount = 0;
  return PutChar('(');
}

int32_t SigiloPutter::sublistelement() {
  if (++mInnerElementCount > 1) PutChar(',');
  return mError;
}

int32_t SigiloPutter::sublistend() { return PutChar(')'); }

// ---- Values

int32_t SigiloPutter::PutEscaped(UTF32Char c, bool quoted, bool escaped) {
  if (c < 32) return mError;  // control characters are never written
  // The reader closes a quoted string at a typographer's double quote as well.
  const bool closes = c == '"' || (quoted && (c == 0x201C || c == 0x201D));
  if (escaped && (closes || c == '\\' || (!quoted && (c == ':' || c == '>' || c == '='))))
    if (int32_t e = PutChar('\\')) return e;
  // A character the encoding lacks would reach the file as '?'.
  if (escaped && !OzUnicodeUtils::IsEncodableAs(c, mEncoding)) {
    std::u32string numeric;
    AppendNumericEscape(numeric, c);
    for (char32_t u : numeric) PutChar(UTF32Char(u));
    return mError;
  }
  return PutChar(c);
}

// Writes the highest digit first, padded with zeros to a fixed width; bits above that width are
// dropped.
void SigiloPutter::AppendHexDigits(std::u32string& out, UTF32Char c, int32_t digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int32_t i = digits - 1; i >= 0; --i) out += char32_t(kHex[(c >> (4 * i)) & 0xF]);
}

// Six digits reach the last code point, 10FFFF; é (E9) becomes \#U0000E9.
void SigiloPutter::AppendNumericEscape(std::u32string& out, UTF32Char c) {
  out += U"\\#U";
  AppendHexDigits(out, c, 6);
}

int32_t SigiloPutter::PutHexDigits(UTF32Char c, int32_t digits) {
  std::u32string hex;
  AppendHexDigits(hex, c, digits);
  for (char32_t u : hex) PutChar(UTF32Char(u));
  return mError;
}

// Steps by the width of each decoded character, so a surrogate pair is escaped as one character. A
// null text writes nothing, or an empty pair of quotes when quoted.
int32_t SigiloPutter::put(const unsigned short* text, uint32_t length, bool quoted, bool escaped) {
  if (quoted)
    if (int32_t e = PutChar('"')) return e;
  for (uint32_t i = 0; text && i < length;) {
    int32_t width = 1;
    UTF32Char c = OzUniCharAt(text + i, int64_t(length - i), &width);
    i += uint32_t(width);
    if (int32_t e = PutEscaped(c, quoted, escaped)) return e;
  }
  if (quoted) return PutChar('"');
  return mError;
}

int32_t SigiloPutter::put(const unsigned short* text, bool quoted, bool escaped) {
  return put(text, text ? uint32_t(ucslen(text)) : 0, quoted, escaped);
}

int32_t SigiloPutter::put(const tstring& text, bool quoted, bool escaped) {
  return put(text.data(), text.length(), quoted, escaped);
}

// Byte 0 holds the length. Bytes from 80 up are converted from the system character set, and one
// that yields zero is written as "?".
int32_t SigiloPutter::put(const unsigned char* pstring, bool quoted, bool escaped) {
  if (quoted)
    if (int32_t e = PutChar('"')) return e;
  for (int32_t i = 1; pstring && i <= pstring[0]; ++i) {
    UTF32Char c = pstring[i] < 0x80 ? pstring[i] : OzUnicodeUtils::SysCharToUTF32Char(pstring[i]);
    if (int32_t e = PutEscaped(c ? c : UTF32Char('?'), quoted, escaped)) return e;
  }
  if (quoted) return PutChar('"');
  return mError;
}

// Meant for ASCII: bytes above 127 are skipped, not converted.
int32_t SigiloPutter::put(const char* cstring, bool quoted, bool escaped) {
  if (quoted)
    if (int32_t e = PutChar('"')) return e;
  for (const char* p = cstring; p && *p; ++p) {
    UTF32Char c = UInt8(*p);
    if (c > 127) continue;
    if (int32_t e = PutEscaped(c, quoted, escaped)) return e;
  }
  if (quoted) return PutChar('"');
  return mError;
}

int32_t SigiloPutter::put(double value, OzUnits units) {
  UniChar buffer[16];
  OzStringUtils::UniStringFromValue(buffer, 16, value, units, 3, '.');
  return put(buffer, false, false);
}

int32_t SigiloPutter::put(int32_t value) {
  UniChar buffer[16];
  OzStringUtils::UniStringFromInt(buffer, 16, value);
  return put(buffer, false, false);
}

// An omitted value leaves out its quotes too, but a comma already written by listelement stays,
// which keeps later elements in position. A null on either side is never treated as equal, so the
// value is written.
int32_t SigiloPutter::putdef(const unsigned short* value, const unsigned short* def, bool quoted, bool escaped) {
  if (OmitDefault() && value && def && ucscmp(value, def) == 0) return mError;
  return put(value, quoted, escaped);
}

int32_t SigiloPutter::putdef(const tstring& value, const tstring& def, bool quoted, bool escaped) {
  if (OmitDefault() && value == def) return mError;
  return put(value, quoted, escaped);
}

int32_t SigiloPutter::putdef(const unsigned char* value, const unsigned char* def, bool quoted, bool escaped) {
  if (OmitDefault() && value && def && pstrcmp(value, def) == 0) return mError;
  return put(value, quoted, escaped);
}

int32_t SigiloPutter::putdef(const char* value, const char* def, bool quoted, bool escaped) {
  if (OmitDefault() && value && def && std::strcmp(value, def) == 0) return mError;
  return put(value, quoted, escaped);
}
