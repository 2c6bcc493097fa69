// Character and paragraph state of the tag reader on the host's text: applying the current
// attributes with caches that spare the host repeated calls, inserting runs and hidden
// text, the attribute and object stacks, the style scratch records, and the list handlers
// of the paragraph tags.
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPTextFormats.h"
#include "xtension/ozdoc.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

using sigilo_scan::ListStopped;

namespace {

// One in 16.16 fixed point. It serves as one point in measurements and as 100% where a value is
// read with kSigiloPercent, so a shade limit of kPt means full shade. The largest product here,
// 3456 * kPt, is 226492416 and fits 32 bits.
constexpr Fixed kPt = 1 << 16;

// Takes the address of the handle so that the owner's field is nulled as well; disposing twice or
// disposing a null handle then does nothing.
void DisposeH(Handle* h) {
  if (*h) DisposeHandle(*h);
  *h = nullptr;
}

// A copy of a handle (null for null); false without memory.
bool CopyH(Handle from, Handle* to) {
  *to = nullptr;
  if (!from) return true;
  Handle h = from;
  // HandToHand replaces the handle it is given with one to a new block, so it works on the local h
  // and the caller's handle stays the original.
  if (HandToHand(&h) != noErr || !h) return false;
  *to = h;
  return true;
}

// Same count, and both absent or the same bytes.
bool SameTabs(SInt32 n1, Handle t1, SInt32 n2, Handle t2) {
  // The count is compared apart from the bytes because the stops in use are tracked by count, not
  // by handle size. With equal counts, one null and one allocated handle still differ.
  if (n1 != n2) return false;
  if (!t1 || !t2) return !t1 && !t2;
  Size a = GetHandleSize(t1), b = GetHandleSize(t2);
  return a == b && std::memcmp(*t1, *t2, size_t(a)) == 0;
}

// Room for entry `index` of a stack of `size`-byte entries: 4 at first, then doubling; the
// room stays as it was when it cannot grow.
bool Room(Handle* stack, SInt16* cap, SInt32 index, Size size) {
  // The caller asks for one entry past its top, so index is at most the capacity and one doubling
  // is enough. With room for 4, index 3 fits as it is and index 4 grows the stack to 8.
  if (!*stack) {
    *stack = NewHandle(4 * size);
    if (!*stack) return false;
    *cap = 4;
  }
  if (index < *cap) return true;
  // Keeps the doubled capacity inside SInt16: 8192 may still become 16384, but 16384 is refused
  // since 32768 would not fit.
  if (*cap > 16383) return false;
  SetHandleSize(*stack, Size(*cap) * 2 * size);
  if (MemError() != noErr) return false;
  *cap = SInt16(*cap * 2);
  return true;
}

// Points into the handle's block, so the pointer must be taken again after Room has resized the
// stack.
sigilo_attrelement* AttrAt(sigilo_scanner* s, SInt32 i) {
  return reinterpret_cast<sigilo_attrelement*>(*s->attrstack) + i;
}
sigilo_objelement* ObjAt(sigilo_scanner* s, SInt32 i) { return reinterpret_cast<sigilo_objelement*>(*s->objstack) + i; }

// Makes the top entry current without checking for an empty stack; callers test attrtop first.
// Ownership of the entry's tabs moves to the scanner, and the entry's field is nulled so that two
// owners never hold one handle.
void PopAttr(sigilo_scanner* s) {
  sigilo_attrelement* e = AttrAt(s, s->attrtop);
  s->curchar = e->charattrs;
  s->curpara = e->paraattrs;
  DisposeH(&s->tabs);
  s->tabcount = e->tabcount;
  s->tabs = e->tabs;
  e->tabs = nullptr;
  --s->attrtop;
}

void SetAttr(sigilo_scanner*, boxid text, SInt32 selector, SInt32 value) { xtsettextattr(text, selector, value); }

// The attribute sent unless the cache is valid and holds the value already; then cached.
template <class T>
void SetChanged(sigilo_scanner* s, boxid text, bool valid, SInt32 selector, T& cached, T value) {
  // An invalid cache forces the call even when the values happen to match, because the cached
  // value then says nothing about what the host holds.
  if (valid && cached == value) return;
  SetAttr(s, text, selector, value);
  cached = value;
}

// The paragraph formats and tabs over the paragraph holding `offset`.
void UpdateParaAt(sigilo_scanner* s, boxid text, SInt32 offset) {
  // Start and end begin as an empty range at the offset, the values used if the host call leaves
  // them alone, since its result is not tested.
  SInt32 start = offset, end = offset;
  xtgetpararange(text, offset, &start, &end);
  bool sent = false;
  // The formats are compared as raw bytes, so a new pararec field is covered without a change
  // here. A different style sheet also forces the full send, even if the resulting formats are
  // equal.
  if (!s->paracachevalid || s->cacheparastyle != s->parastyle ||
      std::memcmp(&s->cachepara, &s->curpara, sizeof s->curpara) != 0) {
    // The host is given a fresh copy, so the scanner goes on owning s->tabs for later paragraphs
    // and for the attribute stack.
    Handle give = nullptr;
    CopyH(s->tabs, &give);
    xtsetparaformat(text, start, end, kXPParaFormatAll, SInt16(s->parastyle), &s->curpara, SInt16(s->tabcount), give);
    s->cachepara = s->curpara;
    s->cacheparastyle = s->parastyle;
    sent = true;
  } else if (!SameTabs(s->tabcount, s->tabs, s->cachetabcount, s->cachetabs)) {
    Handle give = nullptr;
    CopyH(s->tabs, &give);
    xtsetparaformat(text, start, end, kXPParaFormatTabs, SInt16(s->parastyle), nullptr, SInt16(s->tabcount), give);
    sent = true;
  }
  if (sent) {
    // What was sent is cached whatever it equals, so that later paragraphs compare against
    // what the host holds.
    DisposeH(&s->cachetabs);
    // The cache needs a handle of its own: s->tabs may be disposed or replaced by a pop or a new
    // tab list while the cache is still compared against it.
    CopyH(s->tabs, &s->cachetabs);
    s->cachetabcount = s->tabcount;
  }
  s->paracachevalid = 1;
}

// A measurement or percentage of a list parameter into *v ("$" gives def).
bool Fix(sigilo_scanner* s, Fixed* v, Fixed def, UInt16 flags, Fixed lo, Fixed hi) {
  return sigilo_token2fix(s, v, def, flags | kSigiloDollar, lo, hi) != 0;
}

bool IsBare(SInt32 position) { return position == kSigiloListBare; }

bool TokenIsDollar(const sigilo_scanner* s) { return s->token[0] == '$' && s->token[1] == 0; }

// The formats of the style sheet last fetched into the scratch record, which is what "$" resolves
// to in the list handlers below. They must be fetched before a paragraph tag is handled.
const pararec& StylePara(const sigilo_scanner* s) { return s->parascratch.paraattrs; }

}  // namespace

// ---- Caches and applying attributes ----

void sigilo_invalpropcaches(sigilo_scanner* s, Boolean chars, Boolean para) {
  if (chars) s->charcachevalid = 0;
  if (para) s->paracachevalid = 0;
}

void sigilo_updateprops(sigilo_scanner* s, boxid text, Boolean para) { sigilo_updateprops2(s, text, para, 0); }

// Brings the host's selection to the current attributes, sending just what differs from the cache.
// With skipspecial the special kind is neither sent nor cached, which lets hidden text take on the
// other attributes without losing its kind.
void sigilo_updateprops2(sigilo_scanner* s, boxid text, Boolean para, Boolean skipspecial) {
  if (para) sigilo_updateparaprops(s, text);
  // Read once at the start, since each attribute must be judged by whether the cache was valid
  // before this call began to fill it.
  const bool valid = s->charcachevalid != 0;
  charrec& c = s->cachechar;
  const charrec& n = s->curchar;
  SetChanged(s, text, valid, kXPAttrCharStyle, s->cachecharstyle, s->charstyle);
  if (!skipspecial) SetChanged(s, text, valid, kXPAttrSpecial, c.specialkind, n.specialkind);
  bool fontChanged = !valid || c.font != n.font;
  if (fontChanged) {
    SetAttr(s, text, kXPAttrFont, n.font);
    c.font = n.font;
  }
  if (valid && !fontChanged) {
    // The host toggles the faces it is sent, so the difference goes out: cached 0x03 and wanted
    // 0x06 send 0x05, which drops 0x01, adds 0x04 and leaves 0x02 alone.
    if (c.style != n.style) SetAttr(s, text, kXPAttrStyle, c.style ^ n.style);
  } else {
    // After a font change or with an invalid cache the faces are not known, so a difference would
    // be meaningless. Zero clears them first and the full set is then sent from that known start.
    SetAttr(s, text, kXPAttrStyle, 0);
    SetAttr(s, text, kXPAttrStyle, n.style);
  }
  c.style = n.style;
  SetChanged(s, text, valid, kXPAttrSize, c.size, n.size);
  // One scale value serves both directions, and bit 0 of flags selects vertical or horizontal. A
  // change of direction must be sent even when the number stays the same.
  if (!valid || c.scale != n.scale || ((c.flags ^ n.flags) & 1)) {
    SetAttr(s, text, (n.flags & 1) ? kXPAttrVScale : kXPAttrHScale, n.scale);
    c.scale = n.scale;
    c.flags = UInt8((c.flags & ~1u) | (n.flags & 1u));
  }
  SetChanged(s, text, valid, kXPAttrColor, c.color, n.color);
  // Masks 0x1C here and 1 above each update their own bits of the cached flags, so a change in one
  // group does not mark the other as sent.
  if (!valid || ((c.flags ^ n.flags) & 0x1C)) {
    SetAttr(s, text, kXPAttrFlags, n.flags & 0x1C);
    c.flags = UInt8((c.flags & ~0x1Cu) | (n.flags & 0x1Cu));
  }
  SetChanged(s, text, valid, kXPAttrShade, c.shade, n.shade);
  SetChanged(s, text, valid, kXPAttrKern, c.kern, n.kern);
  SetChanged(s, text, valid, kXPAttrTrack, c.track, n.track);
  SetChanged(s, text, valid, kXPAttrShift, c.baseshift, n.baseshift);
  s->charcachevalid = 1;
}

// Works on the paragraph at the start of the selection; if the selection cannot be read, it falls
// back to the start of the story.
void sigilo_updateparaprops(sigilo_scanner* s, boxid text) {
  SInt32 start = 0, end = 0;
  if (xtgetselection(&start, &end) != noErr) start = 0;
  UpdateParaAt(s, text, start);
}

// Inserts count characters at *position and moves it past them. On failure both the position and
// the caches stay as they were. With noattrs no attributes are passed and the character cache is
// left alone.
OSErr sigilo_putchars(sigilo_scanner* s, boxid text, Boolean para, Boolean noattrs, SInt32* position, SInt32 count,
                      const xchar* units) {
  charrec attrs = s->curchar;
  OSErr err = xtinsertrun(text, *position, count, units, noattrs ? nullptr : &attrs, SInt16(s->charstyle));
  if (err != noErr) return err;
  // The paragraph's formats go with its last run; the host's paragraph then holds every
  // run inserted into it.
  if (para && count > 0) UpdateParaAt(s, text, *position + count - 1);
  if (!noattrs) {
    // The run was inserted with these attributes, so they are recorded as sent and a following
    // sigilo_updateprops2 with the same values makes no calls.
    s->cachechar = s->curchar;
    s->cachecharstyle = s->charstyle;
    s->charcachevalid = 1;
  }
  *position += count;
  return noErr;
}

// Inserts a hidden-text marker followed by its data, then gives the whole stretch the current
// attributes. The data takes length positions and the marker one: at position 10 with 4 bytes, the
// range 10 to 15 is selected and *position ends at 15.
OSErr sigilo_puthiddenchars(sigilo_scanner* s, boxid text, SInt32* position, OSType type, SInt32 length,
                            const void* data) {
  if (length < 0 || (length > 0 && !data)) return paramErr;
  // Settles the attributes at the insertion point first, so the new hidden text starts out from
  // the current ones.
  sigilo_updateprops2(s, text, 0, 0);
  OSErr err = xtinserthidden(text, *position, type, std::string(static_cast<const char*>(data), size_t(length)));
  if (err != noErr) return err;
  sigilo_invalpropcaches(s, 1, 0);
  SInt32 from = *position;
  *position += length + 1;
  xtsetselection(from, *position);
  // The cache describes the previous selection, so it is dropped to make the next call send every
  // attribute to the new range except the special kind.
  sigilo_invalpropcaches(s, 1, 0);
  sigilo_updateprops2(s, text, 0, 1);
  xtsetselection(*position, *position);
  // Collapsing the selection moves it to a point whose attributes have not been compared, so the
  // next update must send them afresh.
  sigilo_invalpropcaches(s, 1, 0);
  return noErr;
}

// ---- Stacks ----

void sigilo_pushattribstate(sigilo_scanner* s) {
  // Both the room and the tab copy are obtained before attrtop moves. Room is tried first, so when
  // it fails no copy exists that would need disposing.
  Handle tabs = nullptr;
  if (!Room(&s->attrstack, &s->attrcap, s->attrtop + 1, sizeof(sigilo_attrelement)) || !CopyH(s->tabs, &tabs)) {
    s->error = 26;  // nothing changed: a later pop never meets an entry that was not stored
    return;
  }
  sigilo_attrelement* e = AttrAt(s, ++s->attrtop);
  e->charattrs = s->curchar;
  e->paraattrs = s->curpara;
  e->tabcount = s->tabcount;
  e->tabs = tabs;
}

void sigilo_popattribstate(sigilo_scanner* s) {
  // attrbase is the top entry when the enclosing object was opened. A pop at that level would take
  // away the state that sigilo_popobject needs, so it is an error 25.
  if (s->attrtop <= s->attrbase) {
    s->error = 25;
    return;
  }
  PopAttr(s);
}

// Saves the reader's state before a nested object: the attributes on the attribute stack, the
// style sheets and defaults on the object stack. Each allocation is made before objtop moves, so a
// failure leaves both stacks at their old height.
void sigilo_pushobject(sigilo_scanner* s, SInt32 kind) {
  if (!Room(&s->objstack, &s->objcap, s->objtop + 1, sizeof(sigilo_objelement))) {
    s->error = 26;
    return;
  }
  Handle deftabs = nullptr;
  if (!CopyH(s->paradef.tabs, &deftabs)) {
    s->error = 26;
    return;
  }
  // sigilo_pushattribstate returns nothing, so an unchanged top is how its failure is noticed.
  SInt32 before = s->attrtop;
  sigilo_pushattribstate(s);
  if (s->attrtop == before) {  // error 26 is set
    DisposeH(&deftabs);
    return;
  }
  sigilo_objelement* e = ObjAt(s, ++s->objtop);
  e->attrbase = s->attrbase;
  // Raising the base to the entry just pushed shields it, and all entries below it, from attribute
  // pops inside the object.
  s->attrbase = s->attrtop;
  e->parastyle = s->parastyle;
  // The structure copy also copies the tabs handle; the next line swaps in the duplicate so that
  // the entry and the scanner do not own the same block.
  e->paradef = s->paradef;
  e->paradef.tabs = deftabs;
  e->charstyle = s->charstyle;
  e->chardef = s->chardef;
  e->defmode = s->defmode;
  e->kind = kind;
  s->defmode = 0;
}

// Undoes sigilo_pushobject in reverse. Attribute entries left open inside the object are popped
// first, then the base is lowered, and one more pop restores the state saved when the object
// began.
void sigilo_popobject(sigilo_scanner* s) {
  if (s->objtop < 0 || !s->objstack) return;
  sigilo_objelement* e = ObjAt(s, s->objtop);
  while (s->attrtop > s->attrbase) PopAttr(s);
  s->attrbase = SInt16(e->attrbase);
  if (s->attrtop >= 0) PopAttr(s);
  s->parastyle = e->parastyle;
  // The scratch record is not saved on the stack but fetched again by id. If that style sheet can
  // no longer be fetched, the one at index 0 stands in, so that "$" still has formats to refer to.
  if (!sigilo_fetchparastyle(s, s->parastyle)) {
    stylesheetrec rec{};
    if (ozlib_getparastylebyindex(&rec, 0, s->document)) {
      s->parascratch.paraattrs = rec.para;
      DisposeH(&s->parascratch.tabs);
      s->parascratch.tabs = rec.tabs;
      s->parascratch.tabcount = rec.tabcount;
    }
  }
  // The object's own default tabs are freed before the structure copy overwrites the handle; the
  // entry's handle is then nulled because the scanner owns it now.
  DisposeH(&s->paradef.tabs);
  s->paradef = e->paradef;
  e->paradef.tabs = nullptr;
  s->charstyle = e->charstyle;
  s->chardef = e->chardef;
  if (s->charstyle == -2) {
    s->charscratch.charattrs = s->parastylechars;
  } else if (sigilo_fetchcharstyle(s, s->charstyle)) {
    s->parastylechars = s->charscratch.charattrs;
  } else {
    stylesheetrec rec{};
    if (ozlib_getcharstylebyindex(&rec, 0, s->document)) {
      s->charscratch.charattrs = rec.chars;
      s->parastylechars = rec.chars;
    }
  }
  s->defmode = e->defmode;
  --s->objtop;
}

// ---- Style scratch records ----

SInt16 sigilo_fetchparastyle(sigilo_scanner* s, SInt32 id) {
  // Returns 0 with the scratch record untouched for a negative id or a failed lookup, so callers
  // can choose their own fallback.
  stylesheetrec rec{};
  if (id < 0 || !ozlib_getparastylebyid(&rec, SInt16(id), s->document)) return 0;
  sigilo_paradef& d = s->parascratch;
  xpf_xcscpy_stylename(d.name, &rec);
  d.namelen = xcslen(d.name);
  d.paraattrs = rec.para;
  d.charattrs = rec.chars;
  d.charstyle = rec.charstyle;
  DisposeH(&d.tabs);
  d.tabs = rec.tabs;  // the caller's own copy
  // A null handle forces the count to zero, so the count never promises stops that are not there.
  d.tabcount = rec.tabs ? rec.tabcount : 0;
  return 1;
}

SInt16 sigilo_fetchcharstyle(sigilo_scanner* s, SInt32 id) {
  // -2: a paragraph style sheet that holds character attributes of its own instead of a
  // character style sheet; they came with it into the paragraph scratch record.
  if (id == -2 && s->parascratch.charstyle == -2) {
    ucscpyn(s->charscratch.name, kSigiloNameSize, s->parascratch.name, s->parascratch.namelen);
    s->charscratch.namelen = s->parascratch.namelen;
    s->charscratch.charattrs = s->parascratch.charattrs;
    return 1;
  }
  stylesheetrec rec{};
  if (id < 0 || !ozlib_getcharstylebyid(&rec, SInt16(id), s->document)) return 0;
  xpf_xcscpy_stylename(s->charscratch.name, &rec);
  s->charscratch.namelen = xcslen(s->charscratch.name);
  s->charscratch.charattrs = rec.chars;
  return 1;
}

// ---- Paragraph formats ----

void sigilo_paraformats(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  auto* target = static_cast<pararec*>(object);
  pararec& w = s->parawork;
  const pararec& st = StylePara(s);
  if (position == kSigiloListBegin) {
    w = *target;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) return;
    // A first line may hang back as far as the left indent and no further. With a left indent of
    // 12 points, a first indent of -20 becomes -12. The test waits for the end because either
    // value may change during the list.
    if (w.firstindent < -w.leftindent) w.firstindent = -w.leftindent;
    *target = w;
    return;
  }
  if (s->error) return;
  if (position == kSigiloListClosed || (IsBare(position) && !TokenIsDollar(s))) {
    s->error = 1;
    return;
  }
  if (IsBare(position)) {
    w.leftindent = st.leftindent;
    w.firstindent = st.firstindent;
    w.rightindent = st.rightindent;
    w.leading = st.leading;
    w.spacebefore = st.spacebefore;
    w.spaceafter = st.spaceafter;
    // Mask 0x06 takes two flags from the style sheet: 0x04 for leading given as an increment and
    // 0x02 for the "G" element. The rule and keep-together flags stay the paragraph's own.
    w.flags = UInt8((w.flags & ~0x06u) | (st.flags & 0x06u));
    w.language = st.language;
    return;
  }
  const Fixed max = 3456 * kPt;
  switch (position) {
    case 0: Fix(s, &w.leftindent, st.leftindent, kSigiloRelative, 0, max); break;
    case 1: Fix(s, &w.firstindent, st.firstindent, kSigiloRelative, -max, max); break;
    case 2: Fix(s, &w.rightindent, st.rightindent, kSigiloRelative, 0, max); break;
    case 3: {
      if (TokenIsDollar(s)) {
        w.leading = st.leading;
        w.flags = UInt8((w.flags & ~0x04u) | (st.flags & 0x04u));
      } else if (s->token[0] == '+' || s->token[0] == '-') {
        // Moving as many units as the old length carries the terminator along: "+2" has length 2,
        // so the digit and the ending zero both shift down.
        if (s->token[0] == '+') std::memmove(s->token, s->token + 1, size_t(xcslen(s->token)) * 2);
        if (Fix(s, &w.leading, st.leading, 0, -1080 * kPt, 1080 * kPt)) w.flags |= 0x04;
      } else if (Fix(s, &w.leading, st.leading, kSigiloRelative, 0, 1080 * kPt)) {
        w.flags &= UInt8(~0x04u);
      }
      break;
    }
    case 4: Fix(s, &w.spacebefore, st.spacebefore, kSigiloRelative, 0, 1080 * kPt); break;
    case 5: Fix(s, &w.spaceafter, st.spaceafter, kSigiloRelative, 0, 1080 * kPt); break;
    case 6:
      if (TokenIsDollar(s))
        w.flags = UInt8((w.flags & ~0x02u) | (st.flags & 0x02u));
      else if (s->token[0] == 'G' && s->token[1] == 0)
        w.flags |= 0x02;
      else
        w.flags &= UInt8(~0x02u);
      break;
    case 7:
      // Compares the token with the host's language names, ignoring case. Numbers without a name
      // are skipped, and a token that matches none leaves the language as it was without an error.
      for (SInt16 i = 0; i <= 108; ++i) {
        QXStringRef name = nullptr;
        if (xtgetlanguagename(i, &name) != noErr || !name) continue;
        xchar text[kSigiloTokenSize];
        xcscpy_qxstring(text, kSigiloTokenSize, name);
        QXStringDestroy(name);
        if (xcsicmp(text, s->token) == 0) {
          w.language = UInt8(i);
          break;
        }
      }
      break;
    default: break;
  }
}

// ---- Rules ----

void sigilo_pararule(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32 tagflags) {
  auto* target = static_cast<pararec*>(object);
  const bool above = tagflags != 0;
  // Both rules share this handler, and a nonzero tagflags selects the rule above. Each has its own
  // bits: 0x20 in flags with 0x01 and 0x02 in ruleflags for above, 0x40 with 0x04 and 0x08 for
  // below.
  const UInt8 onbit = above ? 0x20 : 0x40, modebit = above ? 0x01 : 0x04, percentbit = above ? 0x02 : 0x08;
  const pararec& st = StylePara(s);
  const rulerec& sr = above ? st.above : st.below;
  const bool styleOn = (st.flags & onbit) != 0;
  rulerec& r = s->rulework;
  if (position == kSigiloListBegin) {
    // The rule is built from fixed defaults, not from the paragraph's present rule, so elements
    // left out of the list reset to one point weight, colour 1 and full shade.
    std::memset(&r, 0, sizeof r);
    s->ruleon = 1;
    s->rulemode = 0;
    s->rulepercent = 1;
    r.weight = kPt;
    r.color = 1;
    r.shade = kPt;
    r.percent2 = kPt;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) return;
    if (!s->ruleon) {
      // Turning a rule off clears its on bit and leaves the rest of the stored rule in place.
      target->flags &= UInt8(~onbit);
      return;
    }
    // An absolute offset may go below zero by at most half the weight: a 4 point rule accepts -2
    // points and gives error 10 for -3. The weight may arrive at any time in the list, so this is
    // tested at the end.
    if (!s->rulepercent && r.offset < -(r.weight / 2)) {
      s->error = 10;
      return;
    }
    target->flags |= onbit;
    target->ruleflags = UInt8((target->ruleflags & ~(modebit | percentbit)) | (s->rulemode ? modebit : 0) |
                              (s->rulepercent ? percentbit : 0));
    (above ? target->above : target->below) = r;
    return;
  }
  if (ListStopped(s, position)) return;
  // "$" asks for the style sheet's value, which has no meaning when the style sheet has that rule
  // off. This holds for single elements as well as for a bare "$".
  if (TokenIsDollar(s) && !styleOn) {
    s->error = 30;
    return;
  }
  if (IsBare(position)) {
    if (TokenIsDollar(s)) {
      r = sr;
      s->ruleon = 1;
      s->rulemode = (st.ruleflags & modebit) != 0;
      s->rulepercent = (st.ruleflags & percentbit) != 0;
    } else if (s->token[0] == '0' && s->token[1] == 0) {
      s->ruleon = 0;
    } else {
      Fixed v = 0;
      s->error = sigilo_token2fix(s, &v, 0, kSigiloPlain, INT32_MIN, INT32_MAX) ? 10 : 1;
    }
    return;
  }
  // Before version 7 there is no second percentage: positions 4 to 6 are the indents and
  // the offset.
  SInt32 slot = position;
  // Position 4 becomes slot 5, 5 becomes 6 and 6 becomes 7, so slot 4, the second percentage,
  // keeps its default of 100% for older versions.
  if (s->version < (7 << 16) && slot >= 4) slot += 1;
  const Fixed max = 3456 * kPt;
  switch (slot) {
    case 0: Fix(s, &r.weight, sr.weight, 0, 0, 1080 * kPt); break;
    case 1:
      if (s->quoted) {
        SInt16 id = 0;
        if (sigilo_getlandfbyname(&id, s->token, s->document))
          r.style = id;
        else
          s->error = 24;
      } else {
        SInt16 v = r.style;
        if (sigilo_token2int(s, &v, sr.style, kSigiloStrict | kSigiloDollar, 0, 255))
          r.style = SInt16(v >= 128 && v <= 133 ? v - 123 : v);
      }
      break;
    case 2:
      if (TokenIsDollar(s)) {
        r.color = sr.color;
      } else {
        SInt16 id = r.color;
        if (sigilo_getcolorbyname(&id, s->token, s->document))
          r.color = id;
        else
          s->error = 5;
      }
      break;
    case 3: Fix(s, &r.shade, sr.shade, kSigiloPercent, 0, kPt); break;
    case 4: Fix(s, &r.percent2, sr.percent2, kSigiloPercent, 0, kPt); break;
    case 5:
      if (TokenIsDollar(s)) {
        s->rulemode = (st.ruleflags & modebit) != 0;
        r.leftindent = sr.leftindent;
        break;
      }
      // A leading T sets the mode flag and is removed before the number is parsed, so "T12" gives
      // mode 1 and an indent of 12. Without it the mode returns to 0.
      if (s->token[0] == 'T' || s->token[0] == 't') {
        s->rulemode = 1;
        std::memmove(s->token, s->token + 1, size_t(xcslen(s->token)) * 2);
      } else {
        s->rulemode = 0;
      }
      Fix(s, &r.leftindent, sr.leftindent, 0, -max, max);
      break;
    case 6: Fix(s, &r.rightindent, sr.rightindent, 0, -max, max); break;
    case 7: {
      if (TokenIsDollar(s)) {
        s->rulepercent = (st.ruleflags & percentbit) != 0;
        r.offset = sr.offset;
        break;
      }
      SInt32 n = xcslen(s->token);
      // The percent sign decides how the offset is read and stored. It is cut off before parsing,
      // and rulepercent changes just when the number is accepted.
      if (n > 0 && s->token[n - 1] == '%') {
        s->token[n - 1] = 0;
        if (Fix(s, &r.offset, sr.offset, kSigiloPercent, 0, kPt)) s->rulepercent = 1;
      } else if (Fix(s, &r.offset, sr.offset, 0, -540 * kPt, 1080 * kPt)) {
        s->rulepercent = 0;
      }
      break;
    }
    default: break;
  }
}

// ---- Tab stops ----

namespace {

tabrec DefaultStop() {
  tabrec t{};
  t.type = 0;
  xpf_SetTabAlignOn(&t, 0);
  xpf_SetTabLead(&t, ' ', ' ');
  return t;
}

// Stop k of the stops being built, made (with every stop before it) when it is the first
// of its elements to arrive; null with error 11 without memory.
tabrec* Stop(sigilo_scanner* s, SInt32 k) {
  // The handle may be resized here, so a pointer from an earlier call must not be kept. Building
  // stop 3 when there is one stop fills 1 and 2 with defaults too.
  if (k >= s->buildtabcount) {
    if (k > 4095) {  // far beyond any host's stops: no memory for them
      s->error = 11;
      return nullptr;
    }
    Size want = Size(k + 1) * Size(sizeof(tabrec));
    if (!s->buildtabs) {
      s->buildtabs = NewHandle(want);
    } else {
      SetHandleSize(s->buildtabs, want);
      if (MemError() != noErr) {
        s->error = 11;
        return nullptr;
      }
    }
    if (!s->buildtabs) {
      s->error = 11;
      return nullptr;
    }
    for (SInt32 i = s->buildtabcount; i <= k; ++i) reinterpret_cast<tabrec*>(*s->buildtabs)[i] = DefaultStop();
    s->buildtabcount = k + 1;
  }
  return reinterpret_cast<tabrec*>(*s->buildtabs) + k;
}

}  // namespace

void sigilo_tabstop(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  auto* target = static_cast<sigilo_target*>(object);
  if (position == kSigiloListBegin) {
    DisposeH(&s->buildtabs);
    s->buildtabcount = 0;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) {
      DisposeH(&s->buildtabs);
      s->buildtabcount = 0;
      return;
    }
    // Nothing built (an empty list, or a bare value that set the target itself): the
    // target stays as it is.
    if (s->buildtabcount == 0) return;
    SInt32 n = s->buildtabcount;
    // Trailing stops still equal to the default say nothing and are dropped. A first leader
    // character of 0 counts as blank too, since that is how a single space is held. Default stops
    // before a real one stay, as they hold its place.
    while (n > 0) {
      const tabrec& t = reinterpret_cast<tabrec*>(*s->buildtabs)[n - 1];
      if (t.position != 0 || t.type != 0 || (t.lead1 != ' ' && t.lead1 != 0) || t.lead2 != ' ') break;
      --n;
    }
    if (n == 0)
      DisposeH(&s->buildtabs);
    else
      SetHandleSize(s->buildtabs, Size(n) * Size(sizeof(tabrec)));
    // The target takes over the built handle, so its old tabs are freed first and the scanner's
    // pointer is nulled afterwards. If every stop was dropped, the target ends with a null handle
    // and a count of 0.
    DisposeH(target->tabs);
    *target->tabs = s->buildtabs;
    *target->tabcount = n;
    s->buildtabs = nullptr;
    s->buildtabcount = 0;
    return;
  }
  if (ListStopped(s, position)) return;
  if (IsBare(position)) {
    if (TokenIsDollar(s)) {
      Handle copy = nullptr;
      if (!CopyH(s->parascratch.tabs, &copy)) {
        s->error = 11;
        return;
      }
      DisposeH(target->tabs);
      *target->tabs = copy;
      *target->tabcount = copy ? s->parascratch.tabcount : 0;
    } else if (!(s->token[0] == '0' && s->token[1] == 0)) {
      Fixed v = 0;
      s->error = sigilo_token2fix(s, &v, 0, kSigiloPlain, INT32_MIN, INT32_MAX) ? 10 : 1;
    }
    return;
  }
  // Elements come in threes: position, alignment, leader. Position 7 is thus stop 2, element 1,
  // the alignment of the third stop.
  tabrec* t = Stop(s, position / 3);
  if (!t) return;
  switch (position % 3) {
    case 0: sigilo_token2fix(s, &t->position, 0, 0, 0, 3456 * kPt); break;
    case 1: {
      // A quoted character makes a stop of type 3 that aligns on it. Up to version 1.5 a lone
      // period or comma is stored as the codes 1 and 2 instead of as the character.
      if (s->quoted && s->token[0] >= 32) {
        xchar c = s->token[0];
        t->type = 3;
        if (s->version <= Fixed(1.5 * 65536) && (c == '.' || c == ',') && s->token[1] == 0)
          xpf_SetTabAlignOn(t, c == '.' ? 1 : 2);
        else
          xpf_SetTabAlignOn(t, c);
        break;
      }
      SInt16 v = 0;
      if (!sigilo_token2int(s, &v, 0, kSigiloStrict, 0, 5)) break;
      // Numbers 4 and 5 have no type of their own: both become type 3, with alignment code 1 for 4
      // and 2 for 5.
      t->type = SInt16(v > 3 ? 3 : v);
      xpf_SetTabAlignOn(t, v == 4 ? 1 : v == 5 ? 2 : 0);
      break;
    }
    default: {
      // A leader of one character is held with no first character, as the host keeps it
      // (and the writer writes it back in its "1" form); two characters fill alternately.
      SInt32 n = xcslen(s->token);
      // The first character of a longer token tells its form: "1." is a single period, and "2.-"
      // alternates period and hyphen. A token of one character is the leader itself, even if it is
      // "1".
      if (n == 1)
        xpf_SetTabLead(t, 0, s->token[0]);
      else if ((n == 2 || n == 3) && s->token[0] == '1')
        xpf_SetTabLead(t, 0, s->token[1]);
      else if (n == 3 && s->token[0] == '2')
        xpf_SetTabLead(t, s->token[1], s->token[2]);
      else
        s->error = 23;
      break;
    }
  }
}

// ---- Drop caps and keeping lines together ----

void sigilo_dropcap(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  // The list gives characters first and lines second, so (2,4) is two characters over four lines.
  // A bare number gives the lines: 3 means three lines and one character, while 0 sets both to
  // zero and so removes the drop cap.
  auto* target = static_cast<pararec*>(object);
  SInt32& lines = s->work[0];
  SInt32& chars = s->work[1];
  const pararec& st = StylePara(s);
  if (position == kSigiloListBegin) {
    lines = 1;
    chars = 1;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) return;
    target->droplines = UInt8(lines);
    target->dropchars = UInt8(chars);
    return;
  }
  if (ListStopped(s, position)) return;
  SInt16 v;
  if (IsBare(position)) {
    if (TokenIsDollar(s)) {
      lines = st.droplines;
      chars = st.dropchars;
    } else if (v = 0; sigilo_token2int(s, &v, 0, 0, 0, 8)) {
      lines = v;
      chars = v ? 1 : 0;
    }
    return;
  }
  if (position == 0) {
    v = SInt16(chars);
    if (sigilo_token2int(s, &v, st.dropchars, kSigiloDollar, 1, 8)) chars = v;
  } else if (position == 1) {
    v = SInt16(lines);
    if (sigilo_token2int(s, &v, st.droplines, kSigiloDollar, 2, 8)) lines = v;
  }
}

void sigilo_keeptogether(sigilo_scanner* s, SInt32 position, SInt32, void* object, SInt32) {
  auto* target = static_cast<pararec*>(object);
  SInt32& keep = s->work[0];
  SInt32& all = s->work[1];
  SInt32& first = s->work[2];
  SInt32& last = s->work[3];
  const pararec& st = StylePara(s);
  if (position == kSigiloListBegin) {
    // The tag by itself turns keeping on, with two lines at the start and two at the end unless
    // the list says otherwise.
    keep = 1;
    all = 0;
    first = last = 2;
    return;
  }
  if (position == kSigiloListEnd) {
    if (s->error) return;
    // Both flags are cleared and set together, 0x08 for keeping and 0x10 for all lines, so an
    // earlier "all" does not survive a list that gives line counts.
    target->flags = UInt8((target->flags & ~0x18u) | (keep ? 0x08 : 0) | (all ? 0x10 : 0));
    target->keepfirst = UInt8(first);
    target->keeplast = UInt8(last);
    return;
  }
  if (ListStopped(s, position)) return;
  const bool isA = (s->token[0] == 'A' || s->token[0] == 'a') && s->token[1] == 0;
  if (IsBare(position)) {
    if (TokenIsDollar(s)) {
      keep = (st.flags & 0x08) != 0;
      all = (st.flags & 0x10) != 0;
      first = st.keepfirst;
      last = st.keeplast;
    } else if (isA) {
      all = 1;
    } else if (s->token[0] == '0' && s->token[1] == 0) {
      keep = 0;
      all = 0;
    } else {
      Fixed v = 0;
      // A bare number other than 0 is understood but not allowed and gives error 10; a token that
      // is no number gives error 1.
      s->error = sigilo_token2fix(s, &v, 0, kSigiloPlain, INT32_MIN, INT32_MAX) ? 10 : 1;
    }
    return;
  }
  SInt16 v;
  if (position == 0) {
    if (isA) {
      all = 1;
    } else if (v = SInt16(first); sigilo_token2int(s, &v, st.keepfirst, kSigiloDollar, 1, 50)) {
      first = v;
    }
  } else if (position == 1) {
    v = SInt16(last);
    if (sigilo_token2int(s, &v, st.keeplast, kSigiloDollar, 1, 50)) last = v;
  }
}

void sigilo_firstbaseline(sigilo_scanner* s, SInt32 position, SInt32, void*, SInt32) {
  if (position == kSigiloListBegin) {
    // Unlike the paragraph handlers, this one writes straight into the pending box, so values
    // accepted before an error stay there.
    s->pendingbox.baselinemin = 0;
    s->pendingbox.firstbaseline = 0;
    return;
  }
  if (position == kSigiloListEnd || s->error) return;
  if (position == kSigiloListClosed || IsBare(position)) {
    s->error = 1;
    return;
  }
  if (position == 0) {
    // A token of more than one character is turned into 0, which matches neither letter and ends
    // in error 1.
    SInt32 c = s->token[1] == 0 ? toxlower(s->token[0]) : 0;
    if (c == 'c')
      s->pendingbox.baselinemin |= 0x08;
    else if (c == 'a')
      s->pendingbox.baselinemin |= 0x10;
    else
      s->error = 1;
  } else if (position == 1) {
    sigilo_token2fix(s, &s->pendingbox.firstbaseline, 0, 0, 0, 648 * kPt);
  }
}
