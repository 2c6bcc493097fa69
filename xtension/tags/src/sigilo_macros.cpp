// Tags that do more than set an attribute: macro definitions and calls, index entries,
// OpenType features, hidden text and catalog-link markers.
#include <cstdio>
#include <cstring>

#include "mac/MacMemory.h"
#include "xpress/XPTextFormats.h"
#include "xpress/XPXTensions.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

// Reads tags whose effect goes beyond one attribute and leaves the result in the shared scanner
// record. The two element readers at the end recognise the tag letter and pass its list to a
// handler, which sees a begin position, the elements, then an end position. Once the record holds
// an error, the handlers do no further work. Macro definitions go into a growing block; a call
// copies the body out, fills in the arguments and lets the scanner read the result. Index and
// hidden-text tags fill a record or buffer and set a numbered state for what follows.
constexpr SInt32 kCR = 13;

using sigilo_scan::ScanListElement;
using sigilo_scan::SetName;
using sigilo_scan::Fail;
using sigilo_scan::TokenLetterIndex;

// A handler's position is either an element index or one of the kSigiloList marks. Each handler
// tests begin and end itself and refuses these two marks with error 1.
bool Bare(SInt32 position) { return position == kSigiloListBare || position == kSigiloListClosed; }

// ---- Macro table ----

struct MacroHead {
  // next is the byte offset of the macro stored before this one, and a negative offset ends the
  // chain. The lengths count 16-bit units, not bytes.
  SInt32 next, namelen, bodylen;
};
// The units start right behind the head, and MacroSize reckons 12 bytes for it, so a larger head
// would make records overlap.
static_assert(sizeof(MacroHead) == 12);

// Bytes for head, name, body and one separator unit, rounded up to a multiple of four so that the
// next head stays aligned. A name of 3 and a body of 5 units need 14 + 16 = 30 bytes and take 32.
SInt32 MacroSize(SInt32 namelen, SInt32 bodylen) { return (14 + 2 * (namelen + bodylen) + 3) & ~3; }

// Offsets are stored instead of pointers because resizing the handle can move the block. The
// pointer returned holds only until then.
MacroHead* MacroAt(sigilo_scanner* s, SInt32 off) { return reinterpret_cast<MacroHead*>(*s->macros + off); }
xchar* MacroUnits(MacroHead* m) { return reinterpret_cast<xchar*>(m + 1); }

// Walks from the newest definition to the oldest, so a name defined again hides its earlier body,
// which stays in the block. Length and units must match exactly, so case counts.
MacroHead* FindMacro(sigilo_scanner* s, const xchar* name, SInt32 namelen) {
  for (SInt32 off = s->macrohead; off >= 0 && s->macros;) {
    MacroHead* m = MacroAt(s, off);
    if (m->namelen == namelen && std::memcmp(MacroUnits(m), name, size_t(namelen) * 2) == 0) return m;
    off = m->next;
  }
  return nullptr;
}

// Appends the collected name, body and separator as one record and makes it the head of the chain.
// On false the chain is unchanged.
bool StoreMacro(sigilo_scanner* s) {
  SInt32 namelen = xcslen(s->macroname);
  SInt32 size = MacroSize(namelen, s->macrobodylen);
  if (!s->macros) {
    s->macros = NewHandle(1024);
    if (!s->macros) return false;
    s->macrofree = 1024;
  }
  if (s->macrofree < size) {
    SInt32 cur = GetHandleSize(s->macros), grown = cur, free = s->macrofree;
    // Each round adds the block's present size to the free part and doubles the block. With 1024
    // bytes, 24 of them free and 2000 needed, the free part grows to 1048 and then 3096 while the
    // block grows to 2048 and 4096; the 1000 used bytes stay the same.
    while (free < size) {
      // Tested before doubling, which could otherwise overflow a signed 32-bit size.
      if (grown > 0x3FFFFFFF) return false;
      free += grown;
      grown *= 2;
    }
    SetHandleSize(s->macros, grown);
    if (MemError() != noErr) return false;
    // Counted as free only once the resize has worked, or the next definition would be written
    // beyond the block.
    s->macrofree = free;
  }
  // Used bytes lie in front and free ones behind, so the size less the free part is where the new
  // record begins.
  SInt32 off = GetHandleSize(s->macros) - s->macrofree;
  MacroHead* m = MacroAt(s, off);
  m->next = s->macrohead;
  m->namelen = namelen;
  m->bodylen = s->macrobodylen;
  std::memcpy(MacroUnits(m), s->macroname, size_t(namelen) * 2);
  std::memcpy(MacroUnits(m) + namelen, s->macrobody, size_t(s->macrobodylen) * 2);
  // The separator sits after the body, where a call picks it up before reading its arguments.
  MacroUnits(m)[namelen + s->macrobodylen] = s->macrosep;
  s->macrohead = off;
  s->macrofree -= size;
  return true;
}

bool IsBlank(SInt32 c) { return c == ' ' || c == '\t'; }
bool IsDigit(SInt32 c) { return c >= '0' && c <= '9'; }

// A signed number at u[*i]; false when there is none.
bool Number(const xchar* u, SInt32 n, SInt32* i, SInt32* value) {
  bool neg = false;
  SInt32 j = *i;
  if (j < n && u[j] == '-') {
    neg = true;
    ++j;
  }
  // A lone minus sign also fails here, with *i and *value untouched.
  if (j >= n || !IsDigit(u[j])) return false;
  int64_t v = 0;
  while (j < n && IsDigit(u[j])) {
    // Further digits are consumed but no longer counted, so a long number cannot overflow: 1234567
    // gives 123456.
    if (v < 100000) v = v * 10 + (u[j] - '0');
    ++j;
  }
  *value = SInt32(neg ? -v : v);
  *i = j;
  return true;
}

void SkipBlanks(const xchar* u, SInt32 n, SInt32* i) {
  while (*i < n && IsBlank(u[*i])) ++*i;
}

// One "!" reference from a macro body. first and last may be zero or negative; they then count
// from the argument's end and are resolved only when its length is known.
struct Reference {
  SInt32 end;        // the reference's last unit
  SInt32 arg;        // 0 for the single-character form
  SInt32 first, last;  // characters; last 0 to the end
  bool whole;
};

// The reference after the "!" at i; false (error 35) for a malformed one.
bool ParseReference(const xchar* u, SInt32 n, SInt32 i, Reference* r) {
  SInt32 j = i + 1;
  if (j >= n) return false;
  *r = Reference{j, 0, 1, 0, true};
  // A single digit is the whole short form, so "!12" is argument 1 followed by a 2. Argument 12
  // has to be written "!(12)".
  if (IsDigit(u[j])) {
    r->arg = u[j] - '0';
    return true;
  }
  if (u[j] != '(') return true;  // the character itself
  ++j;
  SkipBlanks(u, n, &j);
  // Arguments count from 1, since 0 marks the single-character form.
  if (!Number(u, n, &j, &r->arg) || r->arg <= 0) return false;
  SkipBlanks(u, n, &j);
  if (j < n && u[j] == ')') {
    r->end = j;
    return true;
  }
  // A range follows the argument number: "!(2 3)" is the third character alone, "!(2 3:5)" three
  // characters, and "!(2 3:)" leaves last at 0 and runs to the end.
  r->whole = false;
  if (!Number(u, n, &j, &r->first)) return false;
  SkipBlanks(u, n, &j);
  if (j < n && u[j] == ')') {
    r->last = r->first;
    r->end = j;
    return true;
  }
  if (j >= n || u[j] != ':') return false;
  ++j;
  SkipBlanks(u, n, &j);
  if (j < n && u[j] != ')' && !Number(u, n, &j, &r->last)) return false;
  SkipBlanks(u, n, &j);
  if (j >= n || u[j] != ')') return false;
  r->end = j;
  return true;
}

// ---- Index entries ----

void IndexText(sigilo_scanner* s, sigilo_indextext* t) {
  SInt32 n = xcslen(s->token);
  // Longer text is cut to 255 units so that the closing zero still has a place.
  if (n > 255) n = 255;
  t->length = SInt16(n);
  std::memcpy(t->units, s->token, size_t(n) * 2);
  t->units[n] = 0;
}

// Hands the finished record to the index XTension through the first function of its group. Returns
// 0 with the position unchanged when that function is missing or inserts nothing. Otherwise the
// caller's position moves on by the amount inserted.
SInt16 AddIndexEntry(sigilo_scanner* s, boxid text, SInt32* position) {
  s->indexrec.text = text;
  // The handle must hold at least one pointer, or reading entry 0 would go past its end.
  if (!sigilo_haveindexxt || !indexfuncs || GetHandleSize(indexfuncs) < Size(sizeof(XPFuncPtr))) return 0;
  auto add = reinterpret_cast<XPIndexAddEntry>(reinterpret_cast<XPFuncPtr*>(*indexfuncs)[0]);
  SInt32 inserted = add(&s->indexrec);
  if (inserted <= 0) return 0;
  *position += inserted;
  sigilo_invalpropcaches(s, 1, 0);
  return 1;
}

// ---- OpenType ----

OSType* Listed(sigilo_scanner* s) { return reinterpret_cast<OSType*>(s->otfeatures); }
// One block holds two arrays of otfeaturecount codes, the listed ones in front and the defaults
// behind. That count must therefore stay the same as long as the block is used.
OSType* Defaults(sigilo_scanner* s) { return reinterpret_cast<OSType*>(s->otfeatures) + s->otfeaturecount; }

// The first unit ends up in the highest byte: "liga" gives 0x6C696761.
OSType CodeOf(const xchar* u) {
  OSType code = 0;
  for (SInt32 i = 0; i < 4; ++i) code = (code << 8) | UInt8(u[i] ? u[i] : ' ');
  return code;
}

// ---- Catalog links ----

// A text field of the link: at most capacity - 1 bytes (error 38 beyond); empty: error 1
// where the field must be given.
void LinkText(sigilo_scanner* s, UInt8* field, SInt32 capacity, bool required) {
  if (required && s->token[0] == 0) {
    Fail(s, 1);
    return;
  }
  if (strcpy_xcs(field, capacity, s->token) != 0) Fail(s, 38);
}

}  // namespace

// ---- Macros ----

void sigilo_macrodefinition(sigilo_scanner* s, SInt32 position, SInt32, void*, SInt32 tagflags) {
  // Element 0 is the name and the rest is the body; with tagflags set, as for "&!2", element 1 is
  // the separator. The body length must be reset here because the pieces are appended one after
  // another.
  if (position == kSigiloListBegin) {
    s->macrobodylen = 0;
    s->macrosep = ',';
    s->macroname[0] = 0;
    return;
  }
  if (position == kSigiloListEnd) {
    // Stored only at the end, so a definition that failed midway leaves no macro behind.
    if (!s->error && !StoreMacro(s)) s->error = 34;
    return;
  }
  if (s->error) return;
  if (Bare(position)) {
    s->error = 1;
    return;
  }
  if (position == 0) {
    xcscpy(s->macroname, 256, s->token);
    return;
  }
  if (position == 1 && tagflags) {
    // An empty separator element leaves the comma in force.
    if (s->token[0]) s->macrosep = s->token[0];
    return;
  }
  SInt32 n = xcslen(s->token);
  // Body pieces are joined with nothing between them. The test comes before the copy, and a body
  // of exactly kSigiloMacroBodySize units still fits.
  if (s->macrobodylen + n > kSigiloMacroBodySize) {
    s->error = 33;
    return;
  }
  std::memcpy(s->macrobody + s->macrobodylen, s->token, size_t(n) * 2);
  s->macrobodylen += n;
}

// Works on the body already copied into the expansion, filling in one argument per element.
// Elements count from 0 but references from 1, hence position + 1.
void sigilo_macroinvocation(sigilo_scanner* s, SInt32 position, SInt32 subindex, void*, SInt32) {
  if (position == kSigiloListBegin) {
    // Mark 1 means a unit of the macro's body, 0 one put in later, and only a "!" marked 1 can
    // begin a reference. expleft must be set before the list is read.
    std::memset(s->expmarks, 1, size_t(s->expleft));
    return;
  }
  if (s->error) return;
  if (position == kSigiloListEnd) {
    // This pass has to follow all the arguments, since it empties every numbered reference still
    // standing.
    sigilo_macroexpand1arg(s, -1, nullptr, 0);
    if (s->error) return;
    s->expanding = 1;
    s->expptr = s->expansion;
    // The window is saved before it is zeroed; the other order would lose it.
    s->savedwindow = s->window;
    s->window = 0;
    return;
  }
  if (Bare(position)) {
    s->error = 1;
    return;
  }
  if (subindex < 0) sigilo_macroexpand1arg(s, position + 1, s->token, xcslen(s->token));
}

// Makes one pass over the expansion for argument n, or the closing pass when n is negative. Text
// put in is marked 0 and jumped over, so a "!1" inside an argument stays as typed. The body "a!1b"
// with the argument "xyz" becomes "axyzb", and the pass goes on at the "b".
void sigilo_macroexpand1arg(sigilo_scanner* s, SInt32 n, const xchar* units, SInt32 count) {
  for (SInt32 i = 0; i < s->expleft && !s->error;) {
    if (s->expansion[i] != '!' || s->expmarks[i] != 1) {
      ++i;
      continue;
    }
    Reference r;
    if (!ParseReference(s->expansion, s->expleft, i, &r)) {
      if (i + 1 >= s->expleft) break;  // a "!" at the very end stays as it is
      s->error = 35;
      return;
    }
    if (r.arg == 0) {  // the character itself, in the final pass
      if (n < 0) {
        // Copied to a local first, because the replacement moves the tail over the place where the
        // character stood.
        xchar c = s->expansion[r.end];
        sigilo_macroreplaceargref(s, &i, i, r.end, &c, 1);
      } else {
        // Skipped as a whole, so the second "!" of "!!1" is not taken for the start of "!1".
        i = r.end + 1;
      }
      continue;
    }
    if (n < 0) {  // an argument that was not given
      sigilo_macroreplaceargref(s, &i, i, r.end, nullptr, 0);
      continue;
    }
    if (r.arg != n) {
      i = r.end + 1;
      continue;
    }
    // Turns the range into 1-based characters of this argument. Zero is the last character and -1
    // the one before it: with "abcde", "!(1 -1:)" gives first 4 and last 5, so "de". A last beyond
    // the end is pulled back.
    SInt32 L = count, first = r.first, last = r.whole ? 0 : r.last;
    if (first <= 0) first += L;
    if (first < 1) first = 1;  // still before the argument: from its first character
    if (last <= 0) last += L;
    if (last > L) last = L;
    // An empty argument has first 1 and last 0 and fails this test, as does a range that begins
    // past the end. Both leave nothing in the reference's place.
    if (first <= last && first <= L)
      sigilo_macroreplaceargref(s, &i, i, r.end, units + first - 1, last - first + 1);
    else
      sigilo_macroreplaceargref(s, &i, i, r.end, nullptr, 0);
  }
}

// Swaps the units from start to end for count new ones and sets *scan behind them. The text and
// its marks are parallel and must shift alike. If the result would be too long nothing changes,
// not even *scan, and the caller's loop ends on the error.
void sigilo_macroreplaceargref(sigilo_scanner* s, SInt32* scan, SInt32 start, SInt32 end, const xchar* units,
                               SInt32 count) {
  SInt32 removed = end - start + 1;
  SInt32 length = s->expleft - removed + count;
  if (length > kSigiloExpansionSize) {
    s->error = 36;
    return;
  }
  SInt32 tail = s->expleft - end - 1;
  // The tail can overlap its new place, hence memmove. In "a!1b" with three new units it is 4 - 2
  // - 1 = 1 unit and moves from index 3 to 4.
  std::memmove(s->expansion + start + count, s->expansion + end + 1, size_t(tail) * 2);
  std::memmove(s->expmarks + start + count, s->expmarks + end + 1, size_t(tail));
  if (count > 0) std::memcpy(s->expansion + start, units, size_t(count) * 2);
  std::memset(s->expmarks + start, 0, size_t(count));
  s->expleft = length;
  *scan = start + count;
}

// ---- Index entries ----

void sigilo_indexentry(sigilo_scanner* s, SInt32 position, SInt32 subindex, void*, SInt32) {
  // Fills the shared index record field by field. The entry itself is added later, by
  // sigilo_indexclose or sigilo_indexchar.
  if (position == kSigiloListBegin) {
    // The start an open entry noted where "XO" stood is kept for the "XC" that ends it.
    const SInt32 start = s->indexrec.start;
    std::memset(&s->indexrec, 0, sizeof s->indexrec);
    s->indexrec.start = start;
    s->indexshift = 0;
    return;
  }
  if (position == kSigiloListEnd || s->error) return;
  if (Bare(position) || subindex >= 0) {
    s->error = 1;
    return;
  }
  sigilo_indexrec& r = s->indexrec;
  SInt32 field = position + s->indexshift;
  switch (field) {
    case 1: case 2: case 3:
      IndexText(s, &r.level[field - 1]);
      // An empty level stands for all the remaining ones, and the next element is the sort text,
      // field 5. If level 2 is empty the shift becomes 2, so position 3 gives 3 + 2 = 5. Later
      // elements keep that shift.
      if (s->token[0] == 0) s->indexshift = SInt16(4 - field);
      break;
    case 4: IndexText(s, &r.level[3]); break;
    case 5: IndexText(s, &r.sortas); break;
    case 6: {
      SInt16 id = 0;
      // An empty name is allowed and gives style 0; a name that is not found is error 1.
      if (s->token[0] && !sigilo_getcharstylebyname(nullptr, &id, s->token, s->document)) {
        id = 0;
        s->error = 1;
      }
      r.charstyle = id;
      break;
    }
    case 7: {
      SInt16 v = 0;
      if (sigilo_token2int(s, &v, 0, kSigiloStrict, 0, 6)) r.scope = UInt8(v);
      break;
    }
    case 8: {
      SInt16 v = 0;
      // The meaning of count depends on the scope read just before: for scope 2 it is a paragraph
      // style's id, otherwise a number from 0 to 100.
      if (r.scope == 2) {
        if (s->token[0] && !sigilo_getparastylebyname(nullptr, &v, s->token, s->document)) s->error = 1;
      } else {
        sigilo_token2int(s, &v, 0, 0, 0, 100);
      }
      r.count = v;
      break;
    }
    case 9: IndexText(s, &r.xref); break;
    default: break;
  }
}

// Only notes where the entry begins; sigilo_indexclose supplies the end and adds it.
SInt16 sigilo_indexopen(sigilo_scanner* s, SInt32 position) {
  s->indexrec.start = position;
  return 1;
}

SInt16 sigilo_indexclose(sigilo_scanner* s, boxid text, SInt32* position) {
  s->indexrec.end = *position;
  return AddIndexEntry(s, text, position);
}

// Start and end are equal, so the entry marks a place and not a stretch of text.
SInt16 sigilo_indexchar(sigilo_scanner* s, boxid text, SInt32* position) {
  s->indexrec.start = s->indexrec.end = *position;
  return AddIndexEntry(s, text, position);
}

// ---- OpenType ----

SInt16 sigilo_otfsetcontains(const OSType* codes, SInt32 count, OSType code) {
  for (SInt32 i = 0; i < count; ++i)
    if (codes[i] == code) return 1;
  return 0;
}

void sigilo_otfeatures(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  // Codes are only collected while the list is read. The character record changes at the list's
  // end, when it is known whether a "$" form was given.
  auto* target = static_cast<charrec*>(object);
  if (position == kSigiloListBegin) {
    s->otlisted = 0;
    // -1 means that no "$" form was met, which differs from defaults without any feature, where
    // the count is 0.
    s->otdefaults = -1;
    // The block is made once and kept for later tags. If it cannot be had, the count becomes 0 and
    // no code is stored.
    if (!s->otfeatures) {
      SInt32 n = xtotfeaturecount();
      s->otfeatures = NewPtr(Size(n > 0 ? n : 1) * 2 * Size(sizeof(OSType)));
      s->otfeaturecount = s->otfeatures ? n : 0;
    }
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error || !s->otfeatures) return;
    // Room for 64 codes, so with a larger feature count the tag changes nothing instead of
    // overrunning the array.
    OSType have[64];
    SInt32 count = 0;
    if (s->otfeaturecount > 64 || xtgetotfeatures(target, have, &count) != noErr) return;
    if (s->otdefaults < 0) {
      for (SInt32 i = 0; i < s->otlisted; ++i) {
        OSType code = Listed(s)[i];
        bool on = sigilo_otfsetcontains(have, count, code);
        xtsetotfeatures(target, &code, 1, on);
        xtgetotfeatures(target, have, &count);  // a feature listed twice switches twice
      }
    } else if (s->otlisted == 0) {
      // A "$" form alone replaces the whole set. The present features go first; in the other
      // order, defaults that were already on would be taken away again.
      xtsetotfeatures(target, have, count, 1);
      xtsetotfeatures(target, Defaults(s), s->otdefaults, 0);
    } else {
      for (SInt32 i = 0; i < s->otlisted; ++i) {
        OSType code = Listed(s)[i];
        // Each listed feature returns to its state in the defaults, and the others are left as
        // they are.
        xtsetotfeatures(target, &code, 1, !sigilo_otfsetcontains(Defaults(s), s->otdefaults, code));
      }
    }
    return;
  }
  if (s->error) return;
  if (Bare(position)) {
    s->error = 1;
    return;
  }
  if (!s->otfeatures) return;
  if (position == 0 && s->token[0] == '$') {
    const bool two = s->token[1] == '$';
    const charrec& from = two ? s->charscratch.charattrs : s->parastylechars;
    SInt32 count = 0;
    if (s->otfeaturecount <= 64 && xtgetotfeatures(&from, Defaults(s), &count) == noErr) s->otdefaults = count;
    SInt32 n = xcslen(s->token);
    // The code is the four units before the token's last one: in $"liga", seven units long, it
    // starts at 7 - 5 = 2. A shorter token names no feature.
    if (n >= 7 && s->otlisted < s->otfeaturecount) Listed(s)[s->otlisted++] = CodeOf(s->token + n - 5);
    return;
  }
  // The bound keeps the listed codes from running into the defaults stored behind them.
  if (s->otlisted < s->otfeaturecount) Listed(s)[s->otlisted++] = CodeOf(s->token);
}

// ---- Hidden text ----

void sigilo_hidden(sigilo_scanner* s, SInt32 position, SInt32, void*, SInt32) {
  if (position == kSigiloListBegin) {
    s->hiddentype = 0;
    s->work[0] = 0;  // the type was given
    return;
  }
  if (position == kSigiloListEnd || s->error) return;
  if (Bare(position)) {
    s->error = 1;
    return;
  }
  if (position == 1) {
    // The type is exactly four bytes, packed with the first one highest.
    if (s->hiddenlen != 4) {
      s->error = 1;
      return;
    }
    s->hiddentype = OSType(s->hidden[0]) << 24 | OSType(s->hidden[1]) << 16 | OSType(s->hidden[2]) << 8 | s->hidden[3];
    s->work[0] = 1;
  }
}

// ---- Catalog links ----

void sigilo_tbxlink(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32 tagflags) {
  auto* link = static_cast<tbx_keyfield*>(object);
  if (position == kSigiloListBegin) {
    // Elements left out keep these zeros, and the check at the list's end relies on them to see
    // what is missing.
    std::memset(link, 0, sizeof *link);
    s->linknumber = 1;
    return;
  }
  if (position == kSigiloListEnd) {
    // An empty name, key or field is passed over by the list reader: it is missing here. A
    // link whose key comes from another link (key type group, preceding, following or
    // content) has none of its own, as the links made for it are written.
    if (!s->error && (link->ddname[0] == 0 || (link->key[0] == 0 && link->keytype == 0) || link->field[0] == 0))
      s->error = 1;
    return;
  }
  if (s->error) return;
  if (Bare(position)) {
    s->error = 1;
    return;
  }
  // Slot 0 is the link number, which only a list read with tagflags has, here "&Cb". For "&Ce" the
  // first element is already slot 1.
  SInt32 slot = tagflags ? position : position + 1;
  switch (slot) {
    case 0: {
      SInt16 v = 0;
      if (sigilo_token2int(s, &v, 0, kSigiloStrict, 0, 100)) s->linknumber = v;
      break;
    }
    case 1: LinkText(s, link->ddname, 256, true); break;
    case 2:
      // Letters may be combined, in either case, and U sets the T bit as well.
      for (SInt32 i = 0; s->token[i]; ++i) {
        switch (s->token[i]) {
          case 'P': case 'p': link->flags |= kTbxLinkP; break;
          case 'T': case 't': link->flags |= kTbxLinkT; break;
          case 'U': case 'u': link->flags |= kTbxLinkT | kTbxLinkU; break;
          default: s->error = 1; return;
        }
      }
      break;
    case 3: LinkText(s, link->key, 256, true); break;
    case 4: {
      SInt32 type = TokenLetterIndex(s, "LGBFC");
      if (type >= 0) link->keytype = type;
      else s->error = 1;
      break;
    }
    case 5: LinkText(s, link->field, 64, true); break;
    case 6: {
      SInt16 v = 1;
      if (sigilo_token2int(s, &v, 1, kSigiloStrict, 1, 32767)) link->subfield = v;
      break;
    }
    case 7: {
      SInt32 placement = TokenLetterIndex(s, "SMCFAL");
      if (placement >= 0) link->placement = placement;
      else s->error = 1;
      break;
    }
    case 8: LinkText(s, link->pricestyle, 64, false); break;
    default: break;
  }
}

// ---- The elements ----

SInt16 sigilo_readothertag(sigilo_scanner* s, SInt32 c) {
  // Returns 1 when the letter is handled here, even if the tag failed, since the error then tells.
  // 0 leaves the letter to the caller.
  switch (c) {
    case '!': {  // a macro call
      SetName(s, "!");
      SInt16 overflow = 0;
      SInt32 stop = sigilo_scanto(s, &overflow, "(\r");
      if (stop < 0) {
        Fail(s, 12);
        s->lexstate = kSigiloInText;
        sigilo_setstate(s, 28);
        return 1;
      }
      if (stop == kCR) {
        // The line end is given back, so it is read again as text and not lost with the broken
        // call.
        sigilo_ungetc(s);
        s->lexstate = kSigiloInText;
        Fail(s, 13);
        return 1;
      }
      if (overflow) {
        Fail(s, 42);
        return 1;
      }
      // A call that cannot expand still reads its arguments (the handler does nothing then).
      xchar sep = ',';
      // A call inside an expansion is refused before any copying, which would overwrite the text
      // being read.
      if (s->expanding) {
        Fail(s, 31);
      } else if (MacroHead* m = FindMacro(s, s->token, xcslen(s->token))) {
        std::memcpy(s->expansion, MacroUnits(m) + m->namelen, size_t(m->bodylen) * 2);
        s->expleft = m->bodylen;
        sep = MacroUnits(m)[m->namelen + m->bodylen];
      } else {
        Fail(s, 32);
      }
      // The error is set aside while the arguments are read with a handler that does nothing, then
      // put back.
      SInt32 keep = s->error;
      sigilo_ungetc(s);  // the "(" opens the argument list
      if (keep) {
        s->error = 0;
        static const auto kSkip = [](sigilo_scanner*, SInt32, SInt32, void*, SInt32) {};
        sigilo_scanlist2(s, kSkip, nullptr, 0, '(', ')', sep, 0);
        s->error = keep;
      } else if (!sigilo_scanlist2(s, sigilo_macroinvocation, nullptr, 0, '(', ')', sep, 0)) {
        s->expleft = 0;
      }
      return 1;
    }
    case 'A': {  // hidden text of a given type
      SetName(s, "A");
      sigilo_scanlist2(s, sigilo_hidden, nullptr, 2, '(', ')', ',', 1);
      if (s->error == 12 || s->error == 13) return 1;
      if (!s->work[0]) Fail(s, 1);
      SInt32 d = sigilo_getc(s);
      if (d != '[') {
        if (d >= 0) sigilo_ungetc(s);
        Fail(s, 1);
        return 1;
      }
      // What stands in the brackets is passed over; sigilo_outputhiddentext writes the sum of the
      // bytes there.
      while ((d = sigilo_getc(s)) >= 0 && d != ']' && d != kCR) {
      }
      if (d != ']') {
        if (d == kCR) sigilo_ungetc(s);
        Fail(s, 1);
        return 1;
      }
      if (s->error) return 1;
      s->hiddenkind = 1;
      sigilo_setstate(s, 16);
      return 1;
    }
    case '#': {  // hidden text up to the tag's end
      SetName(s, "#");
      s->hiddenlen = 0;
      SInt32 d;
      bool over = false;
      // Reading goes on to the ">" even when the buffer is full, so an overlong text still leaves
      // the scanner at the tag's end.
      while ((d = sigilo_getc(s)) >= 0 && d != '>') {
        if (d < 32) continue;
        if (s->hiddenlen < UInt32(kSigiloHiddenSize))
          s->hidden[s->hiddenlen++] = sigilo_hiddenbyte(s, d);
        else
          over = true;
      }
      if (d == '>') sigilo_ungetc(s);
      if (over) {  // cut, the hidden text would lose its end unseen: refused as the raw lists are
        Fail(s, 39);
        return 1;
      }
      s->hiddentype = OzFourCC("AmAz");
      s->hiddenkind = 1;
      sigilo_setstate(s, 16);
      return 1;
    }
    case 'X': {
      SInt32 d = sigilo_getc(s);
      if (d == 'O') {
        SetName(s, "XO");
        // Entries cannot nest, as the index record has room for only one start.
        if (s->indexopen) {
          Fail(s, 1);
          return 1;
        }
        s->indexopen = 1;
        sigilo_setstate(s, 17);
        return 1;
      }
      if (d == 'C' || d == 'I') {
        SetName(s, d == 'C' ? "XC" : "XI");
        // Without an open entry "XC" is an error; its list is still read, and does nothing.
        if (d == 'C' && !s->indexopen) Fail(s, 1);
        // Cleared before the list is read, so a faulty "XC" still ends the entry.
        if (d == 'C') s->indexopen = 0;
        // The list begins right after the letter and ends at the tag's ">".
        if (sigilo_scanparams(s, sigilo_indexentry, nullptr, 0, '(', '>', ',')) sigilo_setstate(s, d == 'C' ? 18 : 19);
        return 1;
      }
      if (d >= 0) sigilo_ungetc(s);
      SetName(s, "X");
      Fail(s, 1);
      return 1;
    }
    default:
      return 0;
  }
}

// "&!", "&!2", "&Cs", "&Ce", "&Cb" (the family letter read); 1 when c begins one of them.
SInt16 sigilo_readmacroorlink(sigilo_scanner* s, char c) {
  if (c == '!') {
    SInt32 d = sigilo_getc(s);
    bool two = d == '2';
    // Without the 2, the character read ahead belongs to the list and is given back.
    if (!two && d >= 0) sigilo_ungetc(s);
    ScanListElement(s, two ? "&!2" : "&!", sigilo_macrodefinition, nullptr, two ? 1 : 0);
    return 1;
  }
  if (c != 'C') return 0;
  SInt32 d = sigilo_getc(s);
  switch (d) {
    case 's':
      SetName(s, "&Cs");
      // "&Cs" needs the hidden stretch closed and "&Ce" needs it open, so the two must alternate.
      if (s->incataloghidden) {
        Fail(s, 43);
        return 1;
      }
      s->incataloghidden = 1;
      s->hiddentype = OzFourCC("AIPD");
      s->hiddenkind = 1;
      s->hiddenlen = 0;
      sigilo_setstate(s, 16);
      return 1;
    case 'e':
    case 'b': {
      const bool end = d == 'e';
      SetName(s, end ? "&Ce" : "&Cb");
      if (end) {
        if (!s->incataloghidden) {
          Fail(s, 43);
          return 1;
        }
        // Cleared before the list is read, so a bad "&Ce" does not make the next "&Cs" an error.
        s->incataloghidden = 0;
      }
      if (!sigilo_scanlist2(s, sigilo_tbxlink, &s->linkrec, end ? 0 : 1, '(', ')', ',', 0)) return 1;
      SInt32 length = 0;
      if (!tbxlib_tag2string(s->hidden, &length, &s->linkrec, kSigiloHiddenSize)) {
        Fail(s, 38);
        return 1;
      }
      s->hiddenlen = UInt32(length);
      s->hiddentype = end ? OzFourCC("AIP$") : OzFourCC("AIPd");
      s->hiddenkind = end ? 1 : 0;
      sigilo_setstate(s, 16);
      return 1;
    }
    default:
      if (d >= 0) sigilo_ungetc(s);
      return 0;
  }
}
