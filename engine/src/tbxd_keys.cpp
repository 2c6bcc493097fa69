// Record keys shared by both hosts' walkers.
#include "engine/tbxd_keys.h"

#include <cstring>
#include <utility>

#include "oz/OzStringUtils.h"

namespace {

// Positions of the last "{" and the last "}" (0 for none); a pair when "{" is before "}".
bool BracePair(ConstStr255Param s, int* open, int* close) {
  *open = *close = 0;
  for (int i = 1; i <= s[0]; i++) {
    if (s[i] == '{') *open = i;
    if (s[i] == '}') *close = i;
  }
  return *open && *close && *open < *close;
}

// Drops only the pair found, and other braces stay: "a{b{c}" becomes "a{bc". Without a pair the
// key is unchanged.
void RemoveBraces(StringPtr key) {
  int open, close;
  if (!BracePair(key, &open, &close)) return;
  Str255 out;
  out[0] = 0;
  for (int i = 1; i <= key[0]; i++)
    if (i != open && i != close) out[++out[0]] = key[i];
  std::memcpy(key, out, size_t(out[0]) + 1);
}

}  // namespace

// Puts the part of found inside its braces, or all of it without a pair, between the braces of
// key: "A{x}B" with "C{yz}D" gives "A{yz}B", or "AyzB" when braces are not kept. A key without a
// pair is replaced by found.
void tbxd_mergekeys(StringPtr key, ConstStr255Param found, SInt16 keepbraces) {
  bool same = key == found || std::memcmp(key, found, size_t(key[0]) + 1) == 0;
  if (!same) {
    int ko, kc, fo, fc;
    bool fpair = BracePair(found, &fo, &fc);
    if (!BracePair(key, &ko, &kc)) {
      std::memmove(key, found, size_t(found[0]) + 1);
    } else {
      const UInt8* part = fpair ? found + fo + 1 : found + 1;
      int partLen = fpair ? fc - fo - 1 : found[0];
      int total = ko + partLen + (key[0] - kc + 1);
      // A longer result would not fit the length byte, so key keeps its old text.
      if (total <= 255) {
        Str255 out;
        std::memcpy(out + 1, key + 1, size_t(ko));  // through the "{"
        std::memcpy(out + 1 + ko, part, size_t(partLen));
        std::memcpy(out + 1 + ko + partLen, key + kc, size_t(key[0] - kc + 1));  // from the "}"
        out[0] = UInt8(total);
        std::memcpy(key, out, size_t(total) + 1);
      }
    }
  }
  if (!keepbraces) RemoveBraces(key);
}

// Every brace is dropped from search, but key is compared as it stands.
SInt16 tbxd_searchkeymatch(ConstStr255Param key, ConstStr255Param search) {
  Str255 s;
  s[0] = 0;
  for (int i = 1; i <= search[0]; i++)
    if (search[i] != '{' && search[i] != '}') s[++s[0]] = search[i];
  return pstrcmpi(key, s) == 0 ? 1 : 0;
}

// Moves a selection along with an edit. With editstart 5, oldend 10 and newend 7, position 12
// becomes 9, 8 is pulled back to 7, and 6 stays.
void tbxd_adjustselection(long* start, long* end, long editstart, long oldend, long newend, long maxlen) {
  if (*start > *end) std::swap(*start, *end);
  for (long* p : {start, end}) {
    if (*p <= editstart) continue;
    if (*p >= oldend)
      *p += newend - oldend;
    else if (newend < *p)
      *p = newend;
  }
  // Clamped last, since the shift above can carry a position beyond either limit.
  for (long* p : {start, end}) {
    if (*p < 0) *p = 0;
    if (*p > maxlen) *p = maxlen;
  }
}
