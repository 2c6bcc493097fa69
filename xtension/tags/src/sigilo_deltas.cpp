// The writer's character, paragraph and tab tags: what differs from a comparison record,
// written inside a merge the caller opened.
#include <cstdio>
#include <cstring>

#include "xpress/XPLists.h"
#include "xpress/XPTextFormats.h"
#include "xtension/sigilo_out.h"
#include "xtension/xcs.h"

namespace {

// Writes tags for character, paragraph and tab formats by comparing a current record with an
// earlier one. The three output functions share a rule: with no earlier record they write the full
// set, and otherwise only tags whose values differ. The small helpers write a number, a quoted
// name, a font, a feature list or a rule through the outputter's stream.
// sigilo_unwritableparaformats makes the same comparisons without writing, so a caller can learn
// beforehand that a paragraph's rules or tabs have no tag form. Fractions are multiplied by 100
// for percent values and held within 32 bits.
Fixed Percent(Fixed f) {
  int64_t v = int64_t(f) * 100;
  return Fixed(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

void Num(sigilo_outputter* o, Fixed f) { sigilo_outfix(o, f, 100); }

void Tag(sigilo_outputter* o, const char* name, Fixed value) {
  sigilo_puttagstart(o, name);
  Num(o, value);
  sigilo_puttagend(o);
}

void Ascii(sigilo_outputter* o, const char* text) {
  // The cast keeps characters above 127 from turning negative where char is signed.
  for (; *text; ++text) sigilo_putxchar(o->stream, UInt8(*text));
}

// A four-character code in double quotes, the characters a list cannot hold as numbers.
void FourCC(sigilo_outputter* o, OSType code) {
  sigilo_putxchar(o->stream, '"');
  for (int shift = 24; shift >= 0; shift -= 8) {
    UInt8 b = UInt8(code >> shift);
    // These bytes would end the string or the list item or are not printable, so they go out as
    // three-digit numbers: ")" becomes \#041.
    if (b == '"' || b == '\\' || b == ')' || b == ',' || b < 32 || b >= 127) {
      char text[8];
      std::snprintf(text, sizeof text, "\\#%03u", unsigned(b));
      Ascii(o, text);
    } else {
      sigilo_putxchar(o->stream, b);
    }
  }
  sigilo_putxchar(o->stream, '"');
}

// Takes over the name and destroys it, so callers must not use or destroy it afterwards.
void QuotedName(sigilo_outputter* o, QXStringRef name) {
  xchar text[256];
  xcscpy_qxstring(text, 256, name);
  QXStringDestroy(name);
  sigilo_outxstring(o, text, 1, 1);
}

// Face letters in the order the tags give them; each toggles its bit, and some only when
// cur has not got the bit's partner (a reader clears the partner of a letter it sets).
struct Face {
  UInt16 bit;
  char letter;
  UInt16 unlessCur;
};
// If underline gives way to word underline, both bits change, but U is held back because cur has
// 0x1000. Only W is written, and setting it clears U in the reader.
constexpr Face kFaces[] = {
    {0x1, 'B', 0},      {0x2, 'I', 0},        {0x8, 'O', 0},       {0x10, 'S', 0},
    {0x4, 'U', 0x1000}, {0x1000, 'W', 0x4},   {0x200, '/', 0},     {0x400, 'K', 0x800},
    {0x800, 'H', 0x400}, {0x20, '+', 0x40},   {0x40, '-', 0x20},   {0x100, 'V', 0},
};
constexpr UInt16 kFaceBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000;

// Works out the letters from the changed bits. Since letters toggle, the same letter turns a face
// on or off depending on the earlier record.
void Faces(sigilo_outputter* o, UInt16 cur, UInt16 prev, bool hasPrev) {
  cur &= kFaceBits;
  prev = hasPrev ? UInt16(prev & kFaceBits) : 0;
  // With nothing to compare against and no face set, "P" states plain text outright, because there
  // is no letter to toggle.
  if (!hasPrev && cur == 0) {
    sigilo_puttag(o, "P");
    return;
  }
  const UInt16 changed = cur ^ prev;
  if (!changed) return;
  char letters[16];
  size_t n = 0;
  for (const Face& f : kFaces)
    if ((changed & f.bit) && !(cur & f.unlessCur)) letters[n++] = f.letter;
  letters[n] = 0;
  if (!n) return;
  // Without merging, a changed bold and italic goes out as two tags, B and I, rather than as one
  // tag BI.
  if (o->options & kSigiloOutNoMerge) {
    for (size_t i = 0; i < n; ++i) {
      const char one[2] = {letters[i], 0};
      sigilo_puttag(o, one);
    }
  } else {
    sigilo_puttag(o, letters);
  }
}

// One character as a quoted string of its own.
void QuotedChar(sigilo_outputter* o, const char* prefix, xchar c, xchar d = 0) {
  // Room for a prefix, two characters and the terminator; the zeros end the string after whatever
  // was filled in.
  xchar text[4] = {0, 0, 0, 0};
  SInt32 k = 0;
  if (prefix) text[k++] = xchar(*prefix);
  text[k++] = c;
  if (d) text[k++] = d;
  sigilo_outxstring(o, text, 1, 1);
}

// The strings start with their length, written as an octal escape. A new entry must have a
// matching length byte.
bool IsPlainStyle(const xchar* style) {
  static const UInt8* const kPlain[] = {reinterpret_cast<const UInt8*>("\007Regular"),
                                        reinterpret_cast<const UInt8*>("\005Roman"),
                                        reinterpret_cast<const UInt8*>("\005Plain"),
                                        reinterpret_cast<const UInt8*>("\006Normal"),
                                        reinterpret_cast<const UInt8*>("\004Book")};
  for (const UInt8* p : kPlain)
    if (xcsicmp_str(style, p) == 0) return true;
  return false;
}

// Writes the font by name. If the font has no name the default font's name is used, and if that is
// missing too the tag holds "?".
void FontTag(sigilo_outputter* o, SInt16 font) {
  const bool alternate = (o->options & kSigiloOutAltFontNames) != 0;
  const SInt16 form = alternate ? 1 : 0;
  QXStringRef name = nullptr;
  // This follows the font whose name is really written, so the style added below belongs to that
  // font and not to the one that could not be named.
  SInt16 named = font;
  if (xtgetfontnameform(font, form, &name) != noErr || !name) {
    QXStringDestroy(name);
    name = nullptr;
    named = xtgetdefaultfont();
    if (xtgetfontnameform(named, form, &name) != noErr) {
      QXStringDestroy(name);
      name = nullptr;
    }
  }
  sigilo_puttagstart(o, "f");
  if (name)
    QuotedName(o, name);
  else
    Ascii(o, "\"?\"");
  // QuotedName has already destroyed the name, so here the pointer only tells whether there was
  // one and must not be read through.
  if (name && (o->options & kSigiloOutFontStyle)) {
    QXStringRef style = nullptr;
    if (xtgetfontfamilystyle(named, alternate ? 2 : 0, nullptr, &style) == noErr && style) {
      xchar text[256];
      xcscpy_qxstring(text, 256, style);
      // A style that just means the normal cut adds nothing to the family name and is left out.
      if (text[0] && !IsPlainStyle(text)) {
        Ascii(o, "&f");
        sigilo_outxstring(o, text, 1, 1);
      }
    }
    QXStringDestroy(style);
  }
  sigilo_puttagend(o);
}

void Features(sigilo_outputter* o, const charrec* cur, const charrec* prev, bool hasPrev) {
  if (!o->features || o->featurecount <= 0) return;
  // One buffer serves both records: the first featurecount entries are for cur and the next ones
  // for prev, so it has to hold twice that number.
  UInt32* curf = o->features;
  UInt32* prevf = o->features + o->featurecount;
  SInt32 nc = 0, np = 0;
  if (xtgetotfeatures(cur, reinterpret_cast<OSType*>(curf), &nc) != noErr) return;
  auto has = [](const UInt32* list, SInt32 n, UInt32 code) {
    for (SInt32 i = 0; i < n; ++i)
      if (list[i] == code) return true;
    return false;
  };
  if (hasPrev && xtgetotfeatures(prev, reinterpret_cast<OSType*>(prevf), &np) != noErr) return;
  bool any = false;
  // The list is opened at the first code, so records without differences leave no empty list
  // behind.
  auto one = [&](UInt32 code) {
    if (!any) sigilo_startlist(o, "o");
    any = true;
    sigilo_nextelement(o);
    FourCC(o, code);
  };
  static const OSType kClig = OzFourCC("clig");
  // A code is listed when exactly one record has it: prev with "liga" and cur with "smcp" gives
  // smcp, then liga. The exception is "clig", which is not listed when it is new in cur.
  for (SInt32 i = 0; i < nc; ++i)
    if (!(hasPrev && has(prevf, np, curf[i])) && curf[i] != kClig) one(curf[i]);
  for (SInt32 i = 0; hasPrev && i < np; ++i)
    if (!has(curf, nc, prevf[i])) one(prevf[i]);
  if (any) sigilo_endlist(o);
}

bool SameRule(const pararec& a, const pararec& b, bool above) {
  // The rule above and the rule below share the flag bytes, so each has its own switch bit and its
  // own pair of mode bits.
  const UInt8 on = above ? 0x20 : 0x40, bits = above ? 0x03 : 0x0C;
  const rulerec& x = above ? a.above : a.below;
  const rulerec& y = above ? b.above : b.below;
  // A rule turned off keeps the values it had; two rules that are off look the same.
  if (!(a.flags & on) && !(b.flags & on)) return true;
  return (a.flags & on) == (b.flags & on) && (a.ruleflags & bits) == (b.ruleflags & bits) && x.weight == y.weight &&
         x.style == y.style && x.color == y.color && x.shade == y.shade && x.leftindent == y.leftindent &&
         x.rightindent == y.rightindent && x.offset == y.offset;
}

// A rule that is off is written as a short tag ending in 0. One that is on is a list whose items
// are known by position, so their order must not change.
void Rule(sigilo_outputter* o, const pararec& p, bool above) {
  const UInt8 on = above ? 0x20 : 0x40, mode = above ? 0x01 : 0x04, percent = above ? 0x02 : 0x08;
  if (!(p.flags & on)) {
    sigilo_puttag(o, above ? "*ra0" : "*rb0");
    return;
  }
  const rulerec& r = above ? p.above : p.below;
  sigilo_startlist(o, above ? "*ra" : "*rb");
  sigilo_nextelement(o);
  Num(o, r.weight);
  sigilo_nextelement(o);
  xchar name[256];
  sigilo_getlandfbyid(name, 256, r.style, o->document);
  sigilo_outxstring(o, name, 1, 1);
  sigilo_nextelement(o);
  sigilo_outcolor(o, r.color, 1);
  sigilo_nextelement(o);
  Num(o, Percent(r.shade));
  sigilo_nextelement(o);
  Num(o, Percent(r.percent2));
  sigilo_nextelement(o);
  if (p.ruleflags & mode) sigilo_putxchar(o->stream, 'T');
  Num(o, r.leftindent);
  sigilo_nextelement(o);
  Num(o, r.rightindent);
  sigilo_nextelement(o);
  // With this bit the offset is a fraction, so 0.25 is written as 25%; otherwise it is a plain
  // length.
  if (p.ruleflags & percent) {
    Num(o, Percent(r.offset));
    sigilo_putxchar(o->stream, '%');
  } else {
    Num(o, r.offset);
  }
  sigilo_endlist(o);
}

}  // namespace

// Puts a usable name in the buffer for any id: first the id's own name, then that of style 0, then
// "Solid". A name of length 0 counts as missing.
void sigilo_getlandfbyid(xchar* buffer, SInt32 capacity, SInt16 id, XPDocRef document) {
  if (!buffer || capacity <= 0) return;
  for (SInt16 tryid : {id, SInt16(0)}) {
    QXStringRef name = nullptr;
    if (xtgetassetname(document, kXPDashList, tryid, &name) == noErr && name && QXStringGetLength(name) > 0) {
      xcscpy_qxstring(buffer, capacity, name);
      QXStringDestroy(name);
      return;
    }
    QXStringDestroy(name);
  }
  static const UInt8 kSolid[] = "\005Solid";
  xcscpy_str(buffer, capacity, kSolid);
}

// Returns 1 and puts the reason in why when a rule or tab stop cannot be expressed as a tag.
// Formats equal to the earlier record's are skipped, since they would not be written.
Boolean sigilo_unwritableparaformats(const pararec* cur, SInt32 curcount, const tabrec* curtabs, const pararec* prev,
                                     SInt32 prevcount, const tabrec* prevtabs, Boolean hasPrev, char* why,
                                     size_t capacity) {
  const bool all = !hasPrev || !prev;
  const pararec& c = *cur;
  for (bool above : {true, false}) {
    const UInt8 on = above ? 0x20 : 0x40, percent = above ? 0x02 : 0x08;
    const rulerec& r = above ? c.above : c.below;
    if (!(c.flags & on) || (c.ruleflags & percent) || (!all && SameRule(c, *prev, above))) continue;
    // Doubling in 64 bits avoids both overflow and the loss from halving. With a weight of 3 pt an
    // offset of -1.5 passes, as -3 is not below -3, while -2 is refused.
    if (int64_t(r.offset) * 2 < -int64_t(r.weight)) {
      std::snprintf(why, capacity, "its rule %s has an offset of %.3f pt, below minus half its weight of %.3f pt",
                    above ? "above" : "below", r.offset / 65536.0, r.weight / 65536.0);
      return 1;
    }
  }
  if (curcount < 0 || !curtabs) curcount = 0;
  if (prevcount < 0 || !prevtabs) prevcount = 0;
  if (!all && curcount == prevcount &&
      (curcount == 0 || std::memcmp(curtabs, prevtabs, size_t(curcount) * sizeof(tabrec)) == 0))
    return 0;
  for (SInt32 i = 0; i < curcount; ++i) {
    const tabrec& t = curtabs[i];
    // Characters 1 and 2 are left out because sigilo_outputtabdeltas writes them as types 4 and 5;
    // 3 to 31 have no such number.
    const bool aligns = t.type == 3 && t.alignon > 2 && t.alignon < 32;
    // A lead of 0 is accepted, since it is written as a space.
    if (aligns || (t.lead1 > 0 && t.lead1 < 32) || (t.lead2 > 0 && t.lead2 < 32)) {
      std::snprintf(why, capacity, "its tab stop at %.3f pt %s a control character (%u)", t.position / 65536.0,
                    aligns ? "aligns on" : "is led by", unsigned(aligns ? t.alignon : t.lead1 > 0 && t.lead1 < 32 ? t.lead1 : t.lead2));
      return 1;
    }
  }
  return 0;
}

// Writes the faces first and then the single values, each compared on its own. The earlier record
// is not read when hasPrev is false, even if the pointer is set.
void sigilo_outputchardeltas(sigilo_outputter* o, const charrec* cur, const charrec* prev, Boolean hasPrev) {
  const bool all = !hasPrev || !prev;
  Faces(o, cur->style, all ? 0 : prev->style, !all);
  if (all || cur->shade != prev->shade) Tag(o, "s", Percent(cur->shade));
  if (all || cur->percent2 != prev->percent2) Tag(o, "p", Percent(cur->percent2));
  if (all || cur->track != prev->track) Tag(o, "t", cur->track);
  // A horizontal scale below 25% reads back only through "&h"; "h" would raise it to 25%.
  if (all || cur->scale != prev->scale || (cur->flags & 1) != (prev->flags & 1))
    Tag(o, (cur->flags & 1) ? "y" : cur->scale < (1 << 14) ? "&h" : "h", Percent(cur->scale));
  if (all || cur->size != prev->size) Tag(o, "z", cur->size);
  if (all || cur->kern != prev->kern) Tag(o, "k", cur->kern);
  // The shift is kept as a fraction of the size; the tag gives it in points, with the sign
  // the reader stores it by.
  if (all || cur->baseshift != prev->baseshift || (cur->baseshift && cur->size != prev->size))
    Tag(o, "b", Fixed(int64_t(cur->baseshift) * cur->size / 65536));
  if (all || cur->color != prev->color) {
    sigilo_puttagstart(o, "c");
    sigilo_outcolor(o, cur->color, 1);
    sigilo_puttagend(o);
  }
  if (all || cur->font != prev->font) FontTag(o, cur->font);
  if (all || cur->language != prev->language) {
    sigilo_puttagstart(o, "n");
    sigilo_outint(o, cur->language);
    sigilo_puttagend(o);
  }
  Features(o, cur, prev, !all);
  // Only the low two bits are compared and written, so a change in the others gives no tag.
  if (all || (cur->gvalue & 3) != (prev->gvalue & 3)) {
    sigilo_puttagstart(o, "G");
    sigilo_outint(o, cur->gvalue & 3);
    sigilo_puttagend(o);
  }
}

// Writes the paragraph's tags group by group. Values that share a list are written together as
// soon as one of them differs, because the list identifies them by position.
void sigilo_outputparadeltas(sigilo_outputter* o, const pararec* cur, const pararec* prev, Boolean hasPrev) {
  const bool all = !hasPrev || !prev;
  const pararec& c = *cur;
  if (all || c.align != prev->align) {
    static const char* const kAlign[] = {"*L", "*C", "*R", "*J", "*F"};
    // An alignment outside the table is written as the first entry, *L, so the index stays in
    // range.
    sigilo_puttag(o, kAlign[c.align < 5 ? c.align : 0]);
  }
  if (all || c.hj != prev->hj) {
    QXStringRef name = nullptr;
    // Without a name in the document's list there is nothing to write, so the tag is left out.
    if (xtgetassetname(o->document, kXPHJList, c.hj, &name) == noErr && name) {
      sigilo_puttagstart(o, "*h");
      QuotedName(o, name);
      sigilo_puttagend(o);
    } else {
      QXStringDestroy(name);
    }
  }
  if (all || (c.flags & 1) != (prev->flags & 1)) sigilo_puttag(o, (c.flags & 1) ? "*kn1" : "*kn0");
  // Bit 0x08 switches keeping on and 0x10 means the whole paragraph. The line counts are compared
  // only when they would be written, that is with 0x08 set and 0x10 clear.
  if (all || (c.flags & 0x18) != (prev->flags & 0x18) ||
      ((c.flags & 0x08) && !(c.flags & 0x10) && (c.keepfirst != prev->keepfirst || c.keeplast != prev->keeplast))) {
    if (c.flags & 0x08) {
      sigilo_startlist(o, "*kt");
      sigilo_nextelement(o);
      if (c.flags & 0x10) {
        sigilo_putxchar(o->stream, 'A');
      } else {
        sigilo_outint(o, c.keepfirst);
        sigilo_nextelement(o);
        sigilo_outint(o, c.keeplast);
      }
      sigilo_endlist(o);
    } else {
      sigilo_puttag(o, "*kt0");
    }
  }
  if (all || !SameRule(c, *prev, true)) Rule(o, c, true);
  if (all || !SameRule(c, *prev, false)) Rule(o, c, false);
  if (all || c.dropchars != prev->dropchars || c.droplines != prev->droplines) {
    // A drop cap needs both counts; if either is 0 the tag is *d0.
    if (c.dropchars && c.droplines) {
      sigilo_startlist(o, "*d");
      sigilo_nextelement(o);
      sigilo_outint(o, c.dropchars);
      sigilo_nextelement(o);
      sigilo_outint(o, c.droplines);
      sigilo_endlist(o);
    } else {
      sigilo_puttag(o, "*d0");
    }
  }
  // The paragraph's language goes by its name in the host's list, after the grid letter,
  // where the reader takes it; without a comparison record only one other than the first.
  const bool language = all ? c.language != 0 : c.language != prev->language;
  if (all || language || c.leftindent != prev->leftindent || c.firstindent != prev->firstindent ||
      c.rightindent != prev->rightindent || c.leading != prev->leading || (c.flags & 0x06) != (prev->flags & 0x06) ||
      c.spacebefore != prev->spacebefore || c.spaceafter != prev->spaceafter) {
    sigilo_startlist(o, "*p");
    for (Fixed v : {c.leftindent, c.firstindent, c.rightindent}) {
      sigilo_nextelement(o);
      Num(o, v);
    }
    sigilo_nextelement(o);
    if (c.flags & 0x04) sigilo_putxchar(o->stream, '+');
    Num(o, c.leading);
    sigilo_nextelement(o);
    Num(o, c.spacebefore);
    sigilo_nextelement(o);
    Num(o, c.spaceafter);
    sigilo_nextelement(o);
    sigilo_putxchar(o->stream, (c.flags & 0x02) ? 'G' : 'g');
    QXStringRef name = nullptr;
    if (language && xtgetlanguagename(c.language, &name) == noErr && name) {
      sigilo_nextelement(o);
      QuotedName(o, name);
    } else {
      // Covers the paths on which QuotedName did not take the name over.
      QXStringDestroy(name);
    }
    sigilo_endlist(o);
  }
}

// Writes the whole set of tab stops when any of it differs. Without an earlier record an empty set
// writes nothing.
void sigilo_outputtabdeltas(sigilo_outputter* o, SInt32 curcount, const tabrec* cur, SInt32 prevcount,
                            const tabrec* prev, Boolean hasPrev) {
  if (curcount < 0 || !cur) curcount = 0;
  if (prevcount < 0 || !prev) prevcount = 0;
  if (hasPrev) {
    // The stops are compared byte by byte over the entire array, so the same stops in another
    // order count as different.
    if (curcount == prevcount && (curcount == 0 || std::memcmp(cur, prev, size_t(curcount) * sizeof(tabrec)) == 0))
      return;
  } else if (curcount == 0) {
    return;
  }
  sigilo_startlist(o, "*t");
  // The earlier record had stops and this one has none. The list then holds a single stop at
  // position 0 with type 0 and two spaces as its lead.
  if (curcount == 0) Ascii(o, "0,0,\"1  \"");
  for (SInt32 i = 0; i < curcount; ++i) {
    const tabrec& t = cur[i];
    sigilo_nextelement(o);
    Num(o, t.position);
    sigilo_nextelement(o);
    // Aligning on no character is the number 3; a quoted "?" would read back as aligning on "?".
    if (t.type != 3 || t.alignon == 0) {
      sigilo_outint(o, t.type);
    } else if (t.alignon == 1) {
      // Align characters 1 and 2 are codes rather than characters, so they go out as the numbers 4
      // and 5.
      sigilo_outint(o, 4);
    } else if (t.alignon == 2) {
      sigilo_outint(o, 5);
    } else {
      QuotedChar(o, nullptr, t.alignon < 32 ? xchar('?') : t.alignon);
    }
    sigilo_nextelement(o);
    // The leading digit tells how many lead characters count. With lead1 0 and lead2 "." the
    // string is "1..", and with "." and "-" it is "2.-". Values below 32 are replaced by a space.
    if (t.lead1 < 32) {
      const xchar c = t.lead2 < 32 ? xchar(' ') : t.lead2;
      QuotedChar(o, "1", c, c);
    } else {
      QuotedChar(o, "2", t.lead1, t.lead2 < 32 ? xchar(' ') : t.lead2);
    }
  }
  sigilo_endlist(o);
}
