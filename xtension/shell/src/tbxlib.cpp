/*
 * Packs a link record into a tag, a run of self-describing byte items, and reads such a tag back
 * into a record. The writer leaves out zero numbers and empty strings, and the reader clears the
 * record before it starts, so an absent item and a zero one mean the same. A separate check names
 * the reason a link cannot be tagged. The rest finds the slug collection of a box, page or
 * document, keeps the document set's name in a document slug through it, and reads an alias size
 * and an encoding word.
 */
#include "xtension/tbxlib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xtension/ozcvt.h"

namespace {

// A bounded writer over the caller's bytes. Put copies all n bytes or none, so used never passes
// capacity and a refused item leaves it unchanged.
struct Out {
  UInt8* p;
  SInt32 used, capacity;
  bool Put(const void* bytes, SInt32 n) {
    if (n > capacity - used) return false;
    std::memcpy(p + used, bytes, size_t(n));
    used += n;
    return true;
  }
};

// Zero writes nothing and still succeeds. With selector E, 3 becomes DE3, 12 becomes NE212 (a
// count of 2, then the digits) and -5 becomes NE2-5.
bool PutNumber(Out& o, char sel, SInt32 v) {
  if (v == 0) return true;
  char text[40];
  // The unsigned cast turns negative values into large ones, so they take the counted form; D has
  // one digit and no place for a sign.
  if (UInt32(v) <= 9) {
    std::snprintf(text, sizeof text, "D%c%d", sel, int(v));
  } else {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", int(v));
    // The count includes the minus sign. Ten or eleven characters, as in -2147483648, need the
    // two-digit count of M.
    if (n < 10)
      std::snprintf(text, sizeof text, "N%c%d%s", sel, n, digits);
    else
      std::snprintf(text, sizeof text, "M%c%02d%s", sel, n, digits);
  }
  return o.Put(text, SInt32(std::strlen(text)));
}

// The lead letter tells how many digits the length has, so a 12-byte key starts with UK12. The
// bytes follow unescaped, because the reader steps over them by count.
bool PutString(Out& o, char sel, const UInt8* s) {
  int n = s[0];
  if (n == 0) return true;
  char head[8];
  if (n <= 9)
    std::snprintf(head, sizeof head, "T%c%d", sel, n);
  else if (n <= 99)
    std::snprintf(head, sizeof head, "U%c%02d", sel, n);
  else
    std::snprintf(head, sizeof head, "S%c%03d", sel, n);
  SInt32 h = SInt32(std::strlen(head));
  // Head and text are measured together, so that a head is never counted in without its bytes.
  if (h + n > o.capacity - o.used) return false;
  return o.Put(head, h) && o.Put(s + 1, n);
}

// `count` decimal digits; -1 when any of them is not a digit.
SInt32 Digits(const UInt8* p, int count) {
  SInt32 v = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

// A signed decimal number of exactly `n` characters within 32 bits.
bool Number(const UInt8* p, SInt32 n, SInt32* out) {
  SInt32 i = 0;
  bool neg = false;
  if (n > 0 && p[0] == '-') {
    neg = true;
    i = 1;
  }
  // An empty text or a lone minus sign has no digits and is refused.
  if (i >= n) return false;
  SInt64 v = 0;
  for (; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
    // Stopping here keeps v far from the 64-bit limit. 2147483648 itself must pass, since it is
    // valid after a minus sign; the range check below refuses it without one.
    if (v > SInt64(INT32_MAX) + 1) return false;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *out = SInt32(v);
  return true;
}

void StoreNumber(tbx_keyfield* link, UInt8 sel, SInt32 v) {
  switch (sel) {
    case 'E': link->keytype = v; break;
    case 'C': link->placement = v; break;
    case '#': link->subfield = v; break;
    default: break;  // someone else's item
  }
}

}  // namespace

// Items go out in a fixed order, so equal records give equal tags. Returns 1 with the size in
// *length, or 0 with *length at 0 when an item does not fit; the buffer may then already hold
// earlier items. No terminator is added.
SInt16 tbxlib_tag2string(UInt8* buffer, SInt32* length, const tbx_keyfield* link, SInt32 capacity) {
  if (length) *length = 0;
  if (!buffer || !link || capacity < 0) return 0;
  Out o{buffer, 0, capacity};
  static const struct { UInt8 bit; char sel; } flags[] = {{kTbxLinkP, 'P'}, {kTbxLinkT, 'T'}, {kTbxLinkU, 'U'}, {kTbxLinkO, 'O'}};
  bool ok = PutNumber(o, 'E', link->keytype);
  // Each set flag is a two-byte item of its own, such as BP.
  for (auto& f : flags)
    if (ok && (link->flags & f.bit)) {
      char item[2] = {'B', f.sel};
      ok = o.Put(item, 2);
    }
  ok = ok && PutNumber(o, 'C', link->placement) && PutString(o, 'D', link->ddname) && PutString(o, 'K', link->key) &&
       PutString(o, 'F', link->field) && PutNumber(o, '#', link->subfield) && PutString(o, 'S', link->pricestyle);
  if (!ok) return 0;
  if (length) *length = o.used;
  return 1;
}

namespace {

// Whether the name keeps a byte the tag writer writes (it drops those below 32).
bool Written(const UInt8* p) { return std::any_of(p + 1, p + 1 + p[0], [](UInt8 b) { return b >= 32; }); }
bool HasControl(const UInt8* p) { return std::any_of(p + 1, p + 1 + p[0], [](UInt8 b) { return b < 32; }); }

}  // namespace

// Returns the first reason that applies, or nullptr when none does. asMade adds stricter checks,
// made first, on control bytes and number ranges; without it a negative sub-field passes, and a
// name needs just one byte of 32 or more.
const char* tbxlib_linkuntaggable(const tbx_keyfield* link, bool asMade) {
  if (!link) return "there is no link";
  if (asMade) {
    if (HasControl(link->ddname)) return "its descriptor name has a control character";
    if (HasControl(link->key)) return "its key has a control character";
    if (HasControl(link->field)) return "its field name has a control character";
    if (HasControl(link->pricestyle)) return "its price style has a control character";
    if (link->subfield < 0) return "its sub-field is below 0";
    if (link->keytype < 0 || link->keytype > 4) return "its key type is outside 0 to 4";
    if (link->placement < 0 || link->placement > 5) return "its picture placement is outside 0 to 5";
  }
  if (!Written(link->ddname)) return "it names no descriptor";
  if (!Written(link->field)) return "it names no field";
  // The writer writes a key type outside 0..4 as 0.
  const bool own = link->keytype <= 0 || link->keytype > 4;
  // Key types 1 to 4 pass with an empty key.
  if (own && !Written(link->key)) return "its own key (key type 0) is empty";
  if (link->subfield > 32767) return "its sub-field is above 32767";
  return nullptr;
}

// Walks the items, each lead letter giving the item's shape and so its length. An empty tag is
// valid and leaves a zeroed record. After a result of 0 the record may hold the items read before
// the bad one, so it must not be used.
SInt16 tbxlib_string2tag(tbx_keyfield* link, const UInt8* bytes, SInt32 length) {
  if (!link) return 0;
  std::memset(link, 0, sizeof *link);
  if (length < 0 || (length > 0 && !bytes)) return 0;
  SInt32 i = 0;
  while (i < length) {
    UInt8 lead = bytes[i];
    SInt32 left = length - i;
    switch (lead) {
      case 'B': {
        if (left < 2) return 0;
        switch (bytes[i + 1]) {
          case 'P': link->flags |= kTbxLinkP; break;
          case 'T': link->flags |= kTbxLinkT; break;
          case 'U': link->flags |= kTbxLinkU; break;
          case 'O': link->flags |= kTbxLinkO; break;
          default: break;
        }
        i += 2;
        break;
      }
      case 'D': {
        if (left < 3) return 0;
        SInt32 v = Digits(bytes + i + 2, 1);
        if (v < 0) return 0;
        StoreNumber(link, bytes[i + 1], v);
        i += 3;
        break;
      }
      case 'N':
      case 'M': {
        int digits = lead == 'N' ? 1 : 2;
        if (left < 2 + digits) return 0;
        SInt32 count = Digits(bytes + i + 2, digits);
        SInt32 at = i + 2 + digits;
        SInt32 v;
        // The count is held against the bytes left before Number reads them. For NE212 at i = 0,
        // count is 2, at is 3, the value is 12 and i moves on to 5.
        if (count < 0 || count > length - at || !Number(bytes + at, count, &v)) return 0;
        StoreNumber(link, bytes[i + 1], v);
        i = at + count;
        break;
      }
      case 'T':
      case 'U':
      case 'S': {
        int digits = lead == 'T' ? 1 : lead == 'U' ? 2 : 3;
        if (left < 2 + digits) return 0;
        SInt32 n = Digits(bytes + i + 2, digits);
        SInt32 at = i + 2 + digits;
        if (n < 0 || n > length - at) return 0;
        UInt8* dst = nullptr;
        SInt32 max = 0;
        switch (bytes[i + 1]) {
          case 'D': dst = link->ddname; max = 255; break;
          case 'K': dst = link->key; max = 255; break;
          case 'F': dst = link->field; max = 63; break;
          case 'S': dst = link->pricestyle; max = 63; break;
          default: break;
        }
        // For a selector not listed above dst stays null, and the text is stepped over by its
        // length.
        if (dst) {
          // S can announce up to 999 bytes. A text longer than its field fails the whole tag
          // rather than being cut.
          if (n > max) return 0;
          // A repeated item replaces the whole field: records are compared whole, so no
          // byte of an earlier, longer value may stay behind the new one.
          std::memset(dst, 0, size_t(max) + 1);
          dst[0] = UInt8(n);
          std::memcpy(dst + 1, bytes + at, size_t(n));
        }
        i = at + n;
        break;
      }
      default:
        return 0;  // outside B..U, or a letter no item starts with
    }
  }
  return 1;
}

// ---- Slugs ----

slugcollref GetSlugCollection(intptr_t object, SInt16 kind) {
  // kind decides what object means: a box for 0, 1 and 3, with zero for the current box; a page
  // number from 1 for 2; nothing for 4; the collection itself for 6.
  XPDocRef doc = xtgetfrontdoc();
  switch (kind) {
    case 0:
    case 3:
    case 1: {
      boxid box = object ? boxid(object) : xtgetcurbox();
      return xtgetboxslugs(box, kind == 1 ? 1 : 0);
    }
    case 2: {
      if (object < 1 || doc == kXPNoDoc || xtgetdocwindow(doc) == 0) return nullptr;
      SInt32 page = SInt32(object);
      // While masters are not showing, object does not count them, so their number is added: page
      // 3 with 2 masters becomes 5.
      if (!xtshowsmasters(doc)) page += xtnummasters(doc);
      // A larger number would not survive the cast to 16 bits below.
      if (page > 32767) return nullptr;
      return xtgetpageslugs(doc, SInt16(page));
    }
    case 4:
      return xtgetdocslugs(doc);
    case 6:
      return reinterpret_cast<slugcollref>(object);
    default:
      return nullptr;
  }
}

// The caller disposes of the handle, as tbxdd_getdocset does. nullptr stands for every failure
// alike.
Handle getslug(intptr_t object, SInt16 kind, OSType type) {
  Handle h = nullptr;
  if (xtgetslug(GetSlugCollection(object, kind), type, &h) != noErr) return nullptr;
  return h;
}

// Null data removes the slug. Otherwise the handle stays the caller's, and tbxdd_storedocset
// disposes of its own afterwards.
OSErr setslug(intptr_t object, SInt16 kind, OSType type, Handle data) {
  slugcollref coll = GetSlugCollection(object, kind);
  if (!data) return xtremoveslug(coll, type);
  return xtsetslug(coll, type, *data, SInt32(GetHandleSize(data)));
}

// name needs room for 256 bytes, the length byte and up to 255 more. It comes back empty when
// there is no slug.
void tbxdd_getdocset(StringPtr name) {
  if (!name) return;
  name[0] = 0;
  Handle h = getslug(0, 4, kTbxDocSetSlug);
  if (!h) return;
  Size n = GetHandleSize(h);
  // The slug came with the document: its length byte is believed only as far as it goes.
  if (n > 0) {
    // A 5-byte handle whose length byte says 20 gives min(20, 4) = 4, so the copy stays inside the
    // handle.
    UInt8 len = UInt8(std::min<Size>(UInt8((*h)[0]), n - 1));
    name[0] = len;
    std::memcpy(name + 1, *h + 1, len);
  }
  DisposeHandle(h);
}

OSErr tbxdd_storedocset(ConstStr255Param name) {
  XPDocRef doc = xtgetfrontdoc();
  if (!name || doc == kXPNoDoc) return paramErr;
  Handle h = NewHandleClear(Size(name[0]) + 1);
  if (!h) return memFullErr;
  std::memcpy(*h, name, size_t(name[0]) + 1);
  OSErr err = setslug(0, 4, kTbxDocSetSlug, h);
  DisposeHandle(h);
  // The document is marked as changed only once the slug is stored.
  if (err == noErr) xtsetdocchanged(doc);
  return err;
}

SInt32 tbxdd_icedaliassize(const tbxdd_icedtuple* iced) {
  if (!iced) return 0;
  // The size is big-endian: bytes 0x01 and 0x2C give 300. Zero, or more than the alias field
  // holds, is returned as 0.
  SInt32 size = (SInt32(iced->alias[4]) << 8) | iced->alias[5];  // bytes 6-7 of the record
  return size > 0 && size <= SInt32(sizeof iced->alias) ? size : 0;
}

SInt16 tbxdd_mapencoding(const xchar* word, SInt32* encoding) {
  if (!word || !encoding) return 0;
  // An empty word is accepted and leaves *encoding alone, so the caller's preset value stands.
  if (word[0] == 0) return 1;
  // These whole words must be tried first: they begin with u, which below selects UTF-8.
  if (xcsicmp_str(word, reinterpret_cast<ConstStr255Param>("\x07unicode")) == 0 ||
      xcsicmp_str(word, reinterpret_cast<ConstStr255Param>("\x05utf16")) == 0 ||
      xcsicmp_str(word, reinterpret_cast<ConstStr255Param>("\x06utf-16")) == 0) {
    *encoding = kOzEncUTF16LE;
    return 1;
  }
  // Only the first letter counts here, in either case.
  switch (toxlower(word[0])) {
    case 'm': *encoding = kOzEncMacRoman; return 1;
    case 'w': *encoding = kOzEncWinLatin; return 1;
    case 'u': *encoding = kOzEncUTF8; return 1;
    default: return 0;
  }
}
