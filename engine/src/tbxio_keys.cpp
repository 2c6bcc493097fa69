// Keys and field names as the data sources compare them.
#include <cstdint>
#include <cstring>

#include "engine/tbxio.h"

namespace {

// Drops a space that would come first or follow another, then one trailing space.
void NormalizeSpaces(StringPtr s) {
  int len = s[0];
  int out = 0;
  for (int i = 1; i <= len; ++i) {
    unsigned char c = s[i];
    if (c == ' ' && (out == 0 || s[out] == ' ')) continue;
    s[++out] = c;
  }
  if (out > 0 && s[out] == ' ') --out;
  s[0] = static_cast<unsigned char>(out);
}

unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Keys are length-prefixed strings in blocks of `size` bytes: a length byte that claims
// more than its block holds (a damaged index page) is cut to the block, never read past it.
SInt16 CompareKeys(const void* a, const void* b, SInt16 size, bool fold) {
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  const int room = size > 1 ? size - 1 : 0;
  int la = pa[0] < room ? pa[0] : room, lb = pb[0] < room ? pb[0] : room;
  int n = la < lb ? la : lb;
  // Neighbouring keys share most of their bytes: equal runs are skipped eight at a time,
  // and only bytes that differ are folded.
  int i = 1;
  for (; i + 8 <= n + 1; i += 8) {
    uint64_t wa, wb;
    std::memcpy(&wa, pa + i, 8);
    std::memcpy(&wb, pb + i, 8);
    if (wa != wb) break;
  }
  for (; i <= n; ++i) {
    if (pa[i] == pb[i]) continue;
    unsigned char ca = fold ? FoldAscii(pa[i]) : pa[i];
    unsigned char cb = fold ? FoldAscii(pb[i]) : pb[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

}  // namespace

void tbxio_keynormalize(StringPtr key) { NormalizeSpaces(key); }

void tbxio_fieldnormalize(StringPtr name) { NormalizeSpaces(name); }

SInt16 tbxio_keycompare(const void* a, const void* b, SInt16 length) {
  return CompareKeys(a, b, length, false);
}

SInt16 tbxio_keycomparecaseless(const void* a, const void* b, SInt16 length) {
  return CompareKeys(a, b, length, true);
}

Boolean tbxio_datakindisonline(tbxio_datakind kind) { return kind != kTbxioSnapshot; }

tbxio_charset tbxio_charsetfromdd(int32_t ddcharset) {
  if (ddcharset == kTbxddCharsetWinLatin1) return kTbxioWinLatin1;
  if (ddcharset == kTbxddCharsetMacRoman) return kTbxioMacRoman;
  if (ddcharset >= kTbxddCharsetUTF8) return kTbxioUnicode;
  return kTbxioMacRoman;
}

int32_t tbxio_charsetencoding(tbxio_charset charset) {
  switch (charset) {
    case kTbxioWinLatin1: return kTbxddCharsetWinLatin1;
    case kTbxioUnicode: return kTbxddCharsetUTF8;
    default: return kTbxddCharsetMacRoman;
  }
}
