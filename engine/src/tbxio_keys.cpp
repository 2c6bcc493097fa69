// Keys and field names as the data sources compare them.
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/tbxio.h"
#include "engine_internal.h"

namespace {

// Drops a space that would come first or follow another, then one trailing space. Most keys
// have none, which one search tells.
void NormalizeSpaces(StringPtr s) {
  int len = s[0];
  if (!std::memchr(s + 1, ' ', size_t(len))) return;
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

// Of two keys' eight bytes from `at` on, those before `from` already found equal: the order
// of the first pair that differs once folded (-1 or 1), or 0; `*next` is where a comparison
// goes on from (past a pair that differs only in case, or past the word).
inline int WordOrder(const unsigned char* pa, const unsigned char* pb, int at, int from, bool fold, int* next) {
  uint64_t wa, wb;
  std::memcpy(&wa, pa + at, 8);
  std::memcpy(&wb, pb + at, 8);
  uint64_t d = wa ^ wb;
  if (at < from) d &= ~uint64_t(0) << (8 * (from - at));  // bytes already compared
  if (d == 0) {
    *next = at + 8;
    return 0;
  }
  const int k = at + std::countr_zero(d) / 8;
  const unsigned char ca = fold ? FoldAscii(pa[k]) : pa[k];
  const unsigned char cb = fold ? FoldAscii(pb[k]) : pb[k];
  *next = k + 1;
  return ca == cb ? 0 : (ca < cb ? -1 : 1);
}

// Keys are length-prefixed strings in blocks of `size` bytes: a length byte that claims
// more than its block holds (a damaged index page) is cut to the block, never read past it.
// The bytes are compared as they are, eight at a time (the last word of a key overlapping
// the one before it), and only a pair that differs is folded: a search costs a few word
// compares per key, never a conversion of either.
SInt16 CompareKeys(const void* a, const void* b, SInt16 size, bool fold) {
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  const int room = size > 1 ? size - 1 : 0;
  int la = pa[0] < room ? pa[0] : room, lb = pb[0] < room ? pb[0] : room;
  int n = la < lb ? la : lb;
  int i = 1;  // bytes before i are equal (folded, when folding)
  if constexpr (std::endian::native == std::endian::little) {
    while (n >= 8 && i <= n) {
      const int at = n - i + 1 >= 8 ? i : n - 7;
      if (const int order = WordOrder(pa, pb, at, i, fold, &i)) return SInt16(order);
    }
  }
  for (; i <= n; ++i) {
    if (pa[i] == pb[i]) continue;
    unsigned char ca = fold ? FoldAscii(pa[i]) : pa[i];
    unsigned char cb = fold ? FoldAscii(pb[i]) : pb[i];
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la == lb ? 0 : (la < lb ? -1 : 1);
}

// The first step of CompareKeys for two keys of eight characters or more, none cut to its
// block, taken where the comparison is called (most comparisons of a search end there):
// false when it takes more.
inline bool FirstWordOrder(const void* a, const void* b, SInt16 size, bool fold, SInt16* order) {
  if constexpr (std::endian::native != std::endian::little) return false;
  auto pa = static_cast<const unsigned char*>(a);
  auto pb = static_cast<const unsigned char*>(b);
  if (pa[0] < 8 || pb[0] < 8 || pa[0] >= size - 1 || pb[0] >= size - 1) return false;
  int next;
  *order = SInt16(WordOrder(pa, pb, 1, 1, fold, &next));
  return *order != 0;
}

}  // namespace

bool tbxio_keyprefix(SInt16 (*compare)(const void*, const void*, SInt16), const void* key, SInt16 size,
                     uint64_t out[2]) {
  const bool fold = compare == tbxio_keycomparecaseless;
  if (!fold && compare != tbxio_keycompare) return false;
  // The bytes as CompareKeys compares them: up to the length it reads, zeros after (a key that
  // ends sorts before one that goes on).
  auto p = static_cast<const unsigned char*>(key);
  const int room = size > 1 ? size - 1 : 0;
  const int n = p[0] < room ? p[0] : room;
  out[0] = out[1] = 0;
  for (int i = 0; i < 16 && i < n; ++i) {
    const unsigned char c = fold ? FoldAscii(p[i + 1]) : p[i + 1];
    out[i / 8] |= uint64_t(c) << (8 * (7 - i % 8));
  }
  return true;
}

void tbxio_keynormalize(StringPtr key) { NormalizeSpaces(key); }

void tbxio_fieldnormalize(StringPtr name) { NormalizeSpaces(name); }

SInt16 tbxio_keycompare(const void* a, const void* b, SInt16 length) {
  SInt16 order;
  return FirstWordOrder(a, b, length, false, &order) ? order : CompareKeys(a, b, length, false);
}

SInt16 tbxio_keycomparecaseless(const void* a, const void* b, SInt16 length) {
  SInt16 order;
  return FirstWordOrder(a, b, length, true, &order) ? order : CompareKeys(a, b, length, true);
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
