// Keys and field names as the data sources compare them.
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

SInt16 CompareKeys(const void* a, const void* b, bool fold) {
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  int la = pa[0], lb = pb[0];
  int n = la < lb ? la : lb;
  for (int i = 1; i <= n; ++i) {
    unsigned char ca = fold ? FoldAscii(pa[i]) : pa[i];
    unsigned char cb = fold ? FoldAscii(pb[i]) : pb[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

}  // namespace

void tbxio_keynormalize(StringPtr key) { NormalizeSpaces(key); }

void tbxio_fieldnormalize(StringPtr name) { NormalizeSpaces(name); }

SInt16 tbxio_keycompare(const void* a, const void* b, SInt16) { return CompareKeys(a, b, false); }

SInt16 tbxio_keycomparecaseless(const void* a, const void* b, SInt16) { return CompareKeys(a, b, true); }

Boolean tbxio_datakindisonline(tbxio_datakind kind) { return kind != kTbxioSnapshot; }

tbxio_charset tbxio_charsetfromdd(int32_t ddcharset) {
  if (ddcharset == 2) return kTbxioWinLatin1;
  if (ddcharset == 3) return kTbxioMacRoman;
  if (ddcharset >= 4) return kTbxioUnicode;
  return kTbxioMacRoman;
}

int32_t tbxio_charsetencoding(tbxio_charset charset) {
  switch (charset) {
    case kTbxioWinLatin1: return 2;
    case kTbxioUnicode: return 4;
    default: return 3;
  }
}
