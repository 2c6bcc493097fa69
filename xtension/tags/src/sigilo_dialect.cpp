// The elements read inside a tag: structure, escapes, character elements, the paragraph
// family, the "&" and "^" families, character style sheet application, master pages, the
// encoding and version elements.
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPLayout.h"
#include "xpress/XPLists.h"
#include "xtension/ozdoc.h"
#include "xtension/ozcvt.h"
#include "xtension/ozstream.h"
#include "xtension/sigilo.h"
#include "sigilo_internal.h"

namespace {

constexpr SInt32 kCR = 13;
// One in 16.16 fixed point. The limits below use it as one point for sizes and kerning and as the
// whole, 100%, for shade and scale.
constexpr Fixed kPt = 1 << 16;
constexpr Fixed kVersion7 = 7 << 16;

// Style bits.
enum : UInt16 {
  kBold = 1u << 0, kItalic = 1u << 1, kUnderline = 1u << 2, kOutline = 1u << 3, kShadow = 1u << 4,
  kSuper = 1u << 5, kSub = 1u << 6, kNoBreak = 1u << 7, kSuperior = 1u << 8, kStrike = 1u << 9,
  kAllCaps = 1u << 10, kSmallCaps = 1u << 11, kWordUnderline = 1u << 12,
};

using sigilo_scan::Fail;
using sigilo_scan::ScanListElement;
using sigilo_scan::SetName;

// The letter after an element's first when it is one of `letters`; else 0, the letter put back
// and the element failed with 2.
SInt32 SecondLetter(sigilo_scanner* s, const char* letters) {
  // The test for d > 0 matters because strchr also finds the closing zero of `letters`. The test
  // for d < 128 keeps the cast to char from folding a wide character onto a letter, as 0x161 would
  // become 'a'.
  SInt32 d = sigilo_getc(s);
  if (d > 0 && d < 128 && std::strchr(letters, char(d))) return d;
  if (d >= 0) sigilo_ungetc(s);
  Fail(s, 2);
  return 0;
}

// Anything outside printable ASCII is shown as '?', so the name kept for an error is always one
// plain byte.
void SetNameChar(sigilo_scanner* s, SInt32 c) {
  char n[2] = {char(c >= 32 && c < 127 ? c : '?'), 0};
  SetName(s, n);
}

// End of input inside a tag.
void AtEnd(sigilo_scanner* s) {
  // State 28 is what stops the loop of sigilo_readtag; the lexer state alone would only say that
  // the tag is closed.
  Fail(s, 12);
  s->lexstate = kSigiloInText;
  sigilo_setstate(s, 28);
}

// The return is put back before the tag is closed, so the next read meets it as part of the text
// and the paragraph end is not lost. The tag itself fails with 13.
void AtCR(sigilo_scanner* s) {
  sigilo_ungetc(s);
  s->lexstate = kSigiloInText;
  Fail(s, 13);
}

// Whether the tag ends at c, the end of the input or a return (handled).
bool EndsHere(sigilo_scanner* s, SInt32 c) {
  // A ">" is not an end here and gives false: Escape needs it as a character to write, and
  // CharStyleElement deals with it itself.
  if (c < 0) AtEnd(s);
  else if (c == kCR) AtCR(s);
  else return false;
  return true;
}

// The letter after a family's sign; -1 when the input or the tag ends there (handled).
SInt32 FamilyLetter(sigilo_scanner* s) {
  SInt32 c = sigilo_getc(s);
  if (c < 0) {
    AtEnd(s);
    return -1;
  }
  // The ">" has been read, so the tag must be closed here as well as failed; otherwise the text
  // after it would be read as elements.
  if (c == '>') {
    Fail(s, 2);
    s->lexstate = kSigiloInText;
    return -1;
  }
  return c;
}

// The toggle of a style letter and the partner it clears; 0 for none.
bool StyleLetter(SInt32 c, UInt16* bit, UInt16* partner) {
  *partner = 0;
  // *bit is set only when the result is true. The paired styles exclude each other, so a caller
  // must clear *partner whenever it turns *bit on.
  switch (c) {
    case 'B': *bit = kBold; return true;
    case 'I': *bit = kItalic; return true;
    case 'O': *bit = kOutline; return true;
    case 'S': *bit = kShadow; return true;
    case 'V': *bit = kSuperior; return true;
    case '/': *bit = kStrike; return true;
    case 'U': *bit = kUnderline; *partner = kWordUnderline; return true;
    case 'W': *bit = kWordUnderline; *partner = kUnderline; return true;
    case 'K': *bit = kAllCaps; *partner = kSmallCaps; return true;
    case 'H': *bit = kSmallCaps; *partner = kAllCaps; return true;
    case '+': *bit = kSuper; *partner = kSub; return true;
    case '-': *bit = kSub; *partner = kSuper; return true;
    default: return false;
  }
}

// A "$" or "$$" after an element: 1 for one, 2 for two, 0 for none (nothing read).
SInt32 Dollars(sigilo_scanner* s) {
  // Callers take 1 as the paragraph style sheet's characters and 2 as the character style sheet's.
  // In "$x" the x is put back and the result is 1.
  SInt32 c = sigilo_getc(s);
  if (c != '$') {
    if (c >= 0) sigilo_ungetc(s);
    return 0;
  }
  c = sigilo_getc(s);
  if (c == '$') return 2;
  if (c >= 0) sigilo_ungetc(s);
  return 1;
}

// Both helpers return references into the scanner, not copies. CharStyleValues shows what the
// scratch record holds at the moment, so applying another character style sheet changes what "$"
// and "$$" give afterwards.
const charrec& ParaStyleChars(const sigilo_scanner* s) { return s->parastylechars; }
const charrec& CharStyleValues(const sigilo_scanner* s) { return s->charscratch.charattrs; }

// One character of an escape, mapped as control characters in text are; -1 for none.
SInt32 TextControl(SInt32 c) {
  // A negative c falls through to the default as well, so a number that gives no character ends up
  // as -1, which PutRun drops.
  if (c >= 32) return c;
  switch (c) {
    case 7: case 9: case 11: case 12: case 13: case 15: case 17: case 18: case 19: case 20: case 29: case 30:
      return c;
    case 16: return 0x2008;
    case 31: return 0xAD;
    default: return -1;
  }
}

// A character above U+FFFF takes two units of the run, which is why the room is tested for two and
// runlen grows by what xcsputc reports.
void PutRun(sigilo_scanner* s, SInt32 c) {
  if (c < 0) return;
  if (s->runlen + (c > 0xFFFF ? 2 : 1) > kSigiloRunSize) return;  // never: a tag delivers its run
  s->runlen = SInt16(s->runlen + xcsputc(s->run + s->runlen, c));
}

// oneshotnobreak marks only a bit that was set here. When the style already carries no-break
// nothing is marked, so a lasting no-break can be told from one meant for a single escape.
void OneShotNoBreak(sigilo_scanner* s) {
  if (!(s->curchar.style & kNoBreak)) {
    s->curchar.style |= kNoBreak;
    s->oneshotnobreak = 1;
  }
}

// Reads an optional "!", then one character, and turns it into a code for the run. `nobreak` says
// whether the "!" has a meaning for that code; for literals, breaks and the other codes that clear
// it, the "!" is read and ignored.
void Escape(sigilo_scanner* s) {
  SetName(s, "\\...");
  SInt32 c = sigilo_getc(s);
  bool bang = false;
  if (c == '!') {
    bang = true;
    c = sigilo_getc(s);
  }
  if (EndsHere(s, c)) return;
  const bool v7 = s->version >= kVersion7;
  SInt32 out = -1;
  bool nobreak = true;
  switch (c) {
    case '<': case '>': case '@': case '\\': out = c; nobreak = false; break;
    case 'b': out = 12; nobreak = false; break;
    case 'c': out = 11; nobreak = false; break;
    case 'n': out = 7; nobreak = false; break;
    case 'd': out = 29; nobreak = false; break;
    case 'i': out = 30; nobreak = false; break;
    case 't': out = 9; bang = true; break;  // the right-indent tab always carries no-break
    case 's': out = ' '; break;
    case '-': out = '-'; break;
    case 'h': out = 0xAD; break;
    case 'e': out = 0x2002; break;
    // From version 7 on, \f and \m give other characters than before, so the result depends on a
    // version element read earlier.
    case 'f': out = v7 ? 15 : 0x2002; break;
    case 'm': out = v7 ? 0x2003 : 0x2014; break;
    case '_': out = 0x2014; break;
    case 'p': out = 0x2008; break;
    case 'q': out = 15; break;
    case '$': out = 0x2005; break;
    case '5': out = 0x2004; break;
    case '8': out = 0x2007; break;
    case '^': out = 0x2006; break;
    case '[': out = 0x2009; break;
    case '{': out = 0x200A; break;
    case 'j': out = 0x2060; break;
    case '2': case '3': case '4':
      // The digit is carried beside the character: '2', '3' and '4' give kinds 5, 6 and 7, while
      // the run receives the same code 4 for all three. It goes to curchar, whatever the tag's
      // target is.
      s->curchar.specialkind = c - '2' + 5;
      out = 4;
      nobreak = false;
      break;
    case '#':
      SetName(s, "\\#");
      out = TextControl(sigilo_getescapedcharnumeric(s));
      break;
    default:
      SetNameChar(s, c);
      Fail(s, 2);
      return;
  }
  if (bang && nobreak) OneShotNoBreak(s);
  PutRun(s, out);
}

// A value element read with sigilo_scanfix into a fixed field.
void FixValue(sigilo_scanner* s, Fixed* field, Fixed def, UInt16 flags, Fixed lo, Fixed hi) {
  // The scan works on a copy that starts at the current value. A relative value therefore has
  // something to add to, and a failed scan leaves the field as it was.
  Fixed v = *field;
  if (sigilo_scanfix(s, &v, def, flags, lo, hi)) *field = v;
}

// The host's font of a name: 0 when there is none (or the name is longer than 63 bytes).
bool FontByName(const xchar* name, SInt16* id) {
  // The byte copy is made only for its length check; the lookup itself uses the Unicode name.
  Str255 bytes;
  if (strcpy_xcs(bytes, 64, name) != 0) return false;
  QXStringRef q = nullptr;
  if (QXStringCreateFromUniChars(name, xcslen(name), &q) != 0) return false;
  // Preset to kXPNotFound, because the lookup can report success without a font; both the error
  // and the id are tested. The string is destroyed before either test, so no return leaks it.
  SInt16 found = kXPNotFound;
  OSErr err = xtgetfontid(q, &found);
  QXStringDestroy(q);
  if (err != noErr || found == kXPNotFound) return false;
  *id = found;
  return true;
}

// A Pascal string: the length byte 1, then the sign.
const UInt8 kDollarString[] = "\001$";

bool TokenIsDollar(const sigilo_scanner* s) { return s->token[0] == '$' && s->token[1] == 0; }

// "f": the font by name.
void FontElement(sigilo_scanner* s, charrec* chars) {
  // "$" takes the font of the character style sheet. A name without a font gives error 3 and
  // leaves the current font in place.
  if (!sigilo_scanstring(s, kDollarString)) return;
  if (TokenIsDollar(s)) {
    chars->font = CharStyleValues(s).font;
    return;
  }
  SInt16 id = 0;
  if (FontByName(s->token, &id))
    chars->font = id;
  else
    Fail(s, 3);
}

void ColorElement(sigilo_scanner* s, charrec* chars) {
  if (!sigilo_scanstring(s, kDollarString)) return;
  if (TokenIsDollar(s)) {
    chars->color = CharStyleValues(s).color;
    return;
  }
  SInt16 id = chars->color;
  if (sigilo_getcolorbyname(&id, s->token, s->document))
    chars->color = id;
  else
    Fail(s, 5);
}

// "h", "y" and "&h": one scale and its direction.
void ScaleElement(sigilo_scanner* s, charrec* chars, bool vertical, Fixed lo) {
  // There is one scale field, and bit 0 of flags tells whether it is vertical. If the element
  // names the other direction, the current scale does not count and the start is 100%: with a
  // horizontal scale of 80%, a relative "y" starts from 100%, not from 80%, and then replaces the
  // horizontal scale.
  Fixed cur = ((chars->flags & 1) != 0) == vertical ? chars->scale : kPt;
  Fixed def = CharStyleValues(s).scale;
  if (!sigilo_scanfix(s, &cur, def, kSigiloPercent | kSigiloRelative | kSigiloDollar, lo, 4 * kPt)) return;
  chars->scale = cur;
  chars->flags = UInt8(vertical ? (chars->flags | 1u) : (chars->flags & ~1u));
}

// "b" and "br": the baseline shift, kept as a fraction of the type size.
void ShiftElement(sigilo_scanner* s, charrec* chars) {
  // "br" reads the fraction directly, within three times the size either way. Plain "b" reads
  // points, so the stored fraction is turned into points, scanned, and turned back. At size 12 a
  // stored 0.25 is shown to the scan as 3 points, and an entered 6 is stored as 0.5.
  SInt32 c = sigilo_getc(s);
  if (c == 'r') {
    SetName(s, "br");
    FixValue(s, &chars->baseshift, CharStyleValues(s).baseshift, kSigiloPercent | kSigiloDollar, -3 * kPt, 3 * kPt);
    return;
  }
  if (c >= 0) sigilo_ungetc(s);
  const Fixed size = chars->size;
  // At size 0 there is no room to shift: the limit is 0 (no division by the size).
  int64_t limit = int64_t(size) * 3;
  if (limit > INT32_MAX) limit = INT32_MAX;
  // The product of two 16.16 values needs 64 bits before it is divided down again.
  Fixed points = size ? Fixed(int64_t(chars->baseshift) * size / 65536) : 0;
  Fixed def = size ? Fixed(int64_t(CharStyleValues(s).baseshift) * size / 65536) : 0;
  // At version 0 the sign of the shift runs the other way. The current value is negated before the
  // scan, so that relative values add in that sense, and the result is negated back: an entered 2
  // is stored as a shift of -2 points. A "$" takes the style sheet's value, which was never
  // negated, so it must not be negated back.
  const bool flip = s->version <= 0;
  if (flip) points = -points;
  if (!sigilo_scanfix(s, &points, def, kSigiloRelative | kSigiloDollar, Fixed(-limit), Fixed(limit))) return;
  if (flip && !TokenIsDollar(s)) points = -points;
  chars->baseshift = size ? Fixed(int64_t(points) * 65536 / size) : 0;
}

// "@...>": a character style sheet applied, whole or by letters after ":".
void CharStyleElement(sigilo_scanner* s, charrec* chars) {
  SetName(s, "@");
  SInt16 overflow = 0;
  SInt32 stop = sigilo_scanto(s, &overflow, ":>\r");
  if (EndsHere(s, stop)) return;
  // The name and the letters both arrive in s->token, so the name must be copied before the second
  // scan overwrites it.
  xchar name[kSigiloTokenSize];
  xcscpy(name, kSigiloTokenSize, s->token);
  xchar letters[kSigiloTokenSize] = {0};
  bool partial = stop == ':';
  if (partial) {
    stop = sigilo_scanto(s, nullptr, ">\r");
    if (EndsHere(s, stop)) return;
    xcscpy(letters, kSigiloTokenSize, s->token);
  }
  s->lexstate = kSigiloInText;  // the ">" is read
  // An empty name selects style 0 and "$" selects 1. "$P" or "$p" gives -2, which stands for the
  // character style sheet of the current paragraph style sheet and is resolved below.
  SInt32 id = 0;
  if (name[0] == 0) {
    id = 0;
  } else if (name[0] == '$' && name[1] == 0) {
    id = 1;
  } else if (name[0] == '$' && (name[1] == 'P' || name[1] == 'p') && name[2] == 0) {
    id = -2;
  } else {
    SInt16 found = 0;
    if (!sigilo_getcharstylebyname(nullptr, &found, name, s->document)) {
      // A name too long for the record is cut to kSigiloNameSize - 1 units, and one unit shorter
      // when the cut would leave half of a surrogate pair. The name is then left in chardef and
      // state 7 is set; the current attributes and s->charstyle stay unchanged.
      SInt32 n = xcslen(name);
      if (n >= kSigiloNameSize || overflow) {
        n = kSigiloNameSize - 1;
        if (OzUniIsHighSurrogate(name[n - 1])) --n;
        Fail(s, 41);
      }
      ucscpyn(s->chardef.name, kSigiloNameSize, name, n);
      s->chardef.namelen = n;
      sigilo_setstate(s, 7);
      return;
    }
    id = found;
  }
  bool fetched;
  if (id == -2) {
    // Three attempts in order: the character style sheet named in the paragraph scratch, the same
    // after fetching the paragraph style sheet afresh, and at last the paragraph style sheet's own
    // characters. One of them always fills the scratch, so `fetched` is then set to true.
    fetched = sigilo_fetchcharstyle(s, s->parascratch.charstyle);
    if (!fetched && sigilo_fetchparastyle(s, s->parastyle)) fetched = sigilo_fetchcharstyle(s, s->parascratch.charstyle);
    if (!fetched) s->charscratch.charattrs = s->parastylechars;
    fetched = true;
  } else {
    fetched = sigilo_fetchcharstyle(s, id);
    if (!fetched) {
      // For a style that cannot be fetched, the scratch gets the attributes of the style sheet at
      // index 0 if there is one. Later "$" values read them, but the current characters are not
      // changed.
      stylesheetrec rec{};
      if (ozlib_getcharstylebyindex(&rec, 0, s->document)) s->charscratch.charattrs = rec.chars;
    }
  }
  s->charstyle = id;
  if (!fetched) return;  // the attributes stay as they are
  const charrec& v = CharStyleValues(s);
  if (!partial) {
    // specialkind belongs to the character an escape made, not to a style sheet, so it must
    // survive copying the whole record.
    SInt32 special = chars->specialkind;
    *chars = v;
    chars->specialkind = special;
    return;
  }
  // Each letter copies one attribute, with the same letters as the character elements. An unknown
  // letter stops with error 1, and the letters before it stay applied.
  for (SInt32 i = 0; letters[i]; ++i) {
    switch (letters[i]) {
      case 'P': chars->style = v.style; break;
      case 'b': chars->baseshift = v.baseshift; break;
      case 'c': chars->color = v.color; break;
      case 'f': chars->font = v.font; break;
      case 'h': case 'y': chars->scale = v.scale; chars->flags = UInt8((chars->flags & ~1u) | (v.flags & 1u)); break;
      case 'k': chars->kern = v.kern; break;
      case 's': chars->shade = v.shade; break;
      case 't': chars->track = v.track; break;
      case 'z': chars->size = v.size; break;
      case ' ': break;
      default: Fail(s, 1); return;
    }
  }
}

// "e": the encoding; an input not recognised by its first read is read again from its
// start in the new encoding, past what was taken already.
void EncodingElement(sigilo_scanner* s) {
  SInt16 n = 0;
  sigilo_scanint(s, &n, 0, 0, 0, 9);  // a value that cannot be read counts as 0; its error stays
  s->declaredencoding = n;
  // The values 2 to 7 give 0 here, which means no switch: the input goes on in the encoding it
  // has.
  SInt32 enc = n == 0 ? kOzEncMacRoman : n == 1 ? kOzEncWinLatin : n == 8 ? kOzEncUTF16LE : n == 9 ? kOzEncUTF8 : 0;
  ozstream* in = s->input;
  // Bytes that the read-ahead could not decode lie past what was taken: the new encoding
  // reads them again, so they do not keep the stream from switching.
  const bool readable = in && (in->error == 0 || in->error == eofErr || in->error == kTextMalformedInputErr);
  if (enc && readable && !in->detected && in->encoding != enc && !s->expanding) {
    // The tag's own ">" was written in the encoding it ends, not in the one it starts: read
    // it before the switch, or a wider encoding takes its byte for half of the next character.
    const SInt32 next = sigilo_getc(s);
    if (next == '>')
      s->lexstate = kSigiloInText;
    else if (next >= 0)
      sigilo_ungetc(s);
    // Code points, not units: a character above U+FFFF was one read of the stream.
    SInt32 taken = SInt32(s->readptr - s->readbuf);
    SInt32 cps = s->cpposition;
    for (SInt32 i = 0; i < taken; ++i)
      if (!(OzUniIsLowSurrogate(s->readbuf[i]) && i > 0 && OzUniIsHighSurrogate(s->readbuf[i - 1]))) ++cps;
    // The error must go before the seek, because the read-ahead may already have hit the end or
    // bytes it could not decode.
    in->error = 0;
    ozstream_seek(in, 0, 0);
    const bool units = in->encoding == kOzEncUTF16LE || in->encoding == kOzEncUTF16BE;
    // The stream is read from the start in the old encoding, which leaves it at the byte where the
    // new one begins. A UTF-16 stream hands out single units, so the second half of a pair is
    // fetched along with the first; a unit that is no second half is put back.
    for (SInt32 i = 0; i < cps; ++i) {
      SInt32 c = ozstream_get(in);
      if (c < 0) break;
      if (units && OzUniIsHighSurrogate(UInt32(c))) {
        SInt32 d = ozstream_get(in);
        if (d >= 0 && !OzUniIsLowSurrogate(UInt32(d))) ozstream_unget(in);
      }
    }
    // The switch has to follow the skip, since the characters before it are only measured
    // correctly in the old encoding. The read-ahead was decoded in the old encoding too and must
    // be dropped, so the counters are moved on by hand for what was taken from it.
    ozstream_setencoding(in, enc, 0);
    s->position += taken;
    s->cpposition = cps;
    sigilo_dropbuffered(s);
  }
  s->defmode = 5;
}

// The version steers later elements: \f and \m change at 7, and "b" reverses its sign at 0. A
// value that cannot be read leaves the version as it was.
void VersionElement(sigilo_scanner* s) {
  Fixed v = s->version;
  if (sigilo_scanfix(s, &v, s->version, kSigiloPlain, 0, 10000 * kPt)) s->version = v;
  s->defmode = 5;
}

// "&m" and "^m": a master page by number or by name.
void MasterElement(sigilo_scanner* s, char family) {
  // Room for the longest form, such as "&mpf", and its closing zero. The letters p and f are
  // accepted in that order only and change nothing here but the name.
  char name[5] = {family, 'm', 0, 0, 0};
  SInt32 c = sigilo_getc(s);
  size_t k = 2;
  if (c == 'p') {
    name[k++] = 'p';
    c = sigilo_getc(s);
  }
  if (c == 'f') {
    name[k++] = 'f';
    c = sigilo_getc(s);
  }
  if (c >= 0) sigilo_ungetc(s);
  SetName(s, name);
  // The octal escape ends after three digits, so this is the length byte 1 followed by the digit
  // '1'.
  static const UInt8 kOne[] = "\0011";
  if (!sigilo_scanstring(s, kOne)) return;
  SInt32 masters = s->document == kXPNoDoc ? 0 : xtnummasters(s->document);
  SInt32 index = 0, number = 0;
  bool digits = s->token[0] != 0;
  for (SInt32 i = 0; s->token[i]; ++i) digits = digits && s->token[i] >= '0' && s->token[i] <= '9';
  // A token of digits is a master's number and becomes an index by adding 2: "1" gives 3, the
  // lowest valid index. Only an empty token, one with other characters, or a number that cannot be
  // converted is looked up by name.
  if (digits && xcs2long(s->token, &number) == 0) {
    index = number + 2;
  } else {
    // For each master the short name is tried before the full one, and the first master that
    // matches wins.
    for (SInt16 m = 1; m <= masters && !index; ++m) {
      Str255 shortname, fullname;
      xchar text[kSigiloTokenSize];
      if (XTGetMasterName(s->document, m, shortname) == noErr) {
        xcscpy_str(text, kSigiloTokenSize, shortname);
        if (xcsicmp(text, s->token) == 0) index = m + 2;
      }
      if (!index && XTGetFullMasterName(s->document, m, fullname) == noErr) {
        xcscpy_str(text, kSigiloTokenSize, fullname);
        if (xcsicmp(text, s->token) == 0) index = m + 2;
      }
    }
  }
  // One range test catches every miss: a name not found leaves 0, the number 0 gives 2, and a
  // number beyond the last master passes masters + 2. Without a document masters is 0, so nothing
  // passes.
  if (index < 3 || index > masters + 2) {
    Fail(s, 19);
    return;
  }
  s->masterindex = index;
  sigilo_setstate(s, 14);
}

// The "*" family.
void ParagraphElement(sigilo_scanner* s, const sigilo_target& t) {
  SetName(s, "*");
  SInt32 c = FamilyLetter(s);
  if (c < 0) return;
  // Inside a character style sheet's definition a paragraph element is an error, and acts on
  // the paragraph style sheet being defined.
  pararec* para = t.para;
  SInt32* tabcount = t.tabcount;
  Handle* tabs = t.tabs;
  if (!para) {
    Fail(s, 45);
    para = &s->paradef.paraattrs;
    tabcount = &s->paradef.tabcount;
    tabs = &s->paradef.tabs;
  }
  char name[4] = {'*', char(c), 0, 0};
  switch (c) {
    case 'L': case 'C': case 'R': case 'J': case 'F':
      SetName(s, name);
      // The stored alignment is 0 for L, 1 for C, 2 for R, 3 for J and 4 for F.
      para->align = UInt8(c == 'L' ? 0 : c == 'C' ? 1 : c == 'R' ? 2 : c == 'J' ? 3 : 4);
      return;
    case 'h': {
      SetName(s, name);
      if (!sigilo_scanstring(s, kDollarString)) return;
      xchar hname[kSigiloTokenSize];
      // "$" means the setting of the paragraph style sheet, but the id is turned into a name first
      // and takes the same lookup as a typed name. If the record cannot be read, the name Standard
      // is used; its length byte is octal 010, which is 8.
      if (TokenIsDollar(s)) {
        hjrec rec{};
        if (xtgethj(s->document, s->parascratch.paraattrs.hj, &rec) == noErr) {
          ucscpyn(hname, kSigiloTokenSize, rec.name, rec.namelength);
        } else {
          static const UInt8 kStandard[] = "\010Standard";
          xcscpy_str(hname, kSigiloTokenSize, kStandard);
        }
      } else {
        xcscpy(hname, kSigiloTokenSize, s->token);
      }
      SInt16 id = 0;
      if (sigilo_findassetbyname(&id, nullptr, kXPHJList, hname, xcslen(hname), s->document))
        para->hj = id;
      else
        Fail(s, 7);
      return;
    }
    case 'k': {
      SInt32 d = SecondLetter(s, "nt");
      if (d == 'n') {
        SetName(s, "*kn");
        // The current bit is the starting value, and the flag is written only after a good scan.
        // The other bits of flags are kept.
        SInt16 v = (para->flags & 1) ? 1 : 0;
        if (sigilo_scanint(s, &v, 0, 0, 0, 1)) para->flags = UInt8(v ? (para->flags | 1u) : (para->flags & ~1u));
      } else if (d == 't') {
        ScanListElement(s, "*kt", sigilo_keeptogether, para);
      }
      return;
    }
    case 'p':
      ScanListElement(s, name, sigilo_paraformats, para);
      return;
    case 't': {
      SetName(s, name);
      // A new list replaces the old stops rather than adding to them. The handle belongs to the
      // target, so it is disposed here, and handle and count are cleared together so that neither
      // refers to the freed block while the list is read.
      if (*tabs) DisposeHandle(*tabs);
      *tabs = nullptr;
      *tabcount = 0;
      sigilo_target target{nullptr, nullptr, tabcount, tabs};
      sigilo_scanlist2(s, sigilo_tabstop, &target, 0, '(', ')', ',', 0);
      return;
    }
    case 'r':
      if (SInt32 d = SecondLetter(s, "ab")) ScanListElement(s, d == 'a' ? "*ra" : "*rb", sigilo_pararule, para, d == 'a');
      return;
    case 'd':
      ScanListElement(s, name, sigilo_dropcap, para);
      return;
    default:
      Fail(s, 2);
      return;
  }
}

// The "&" family ("^" shares the master page and first-baseline elements).
void FamilyElement(sigilo_scanner* s, const sigilo_target& t, char family) {
  char name[8] = {family, 0};
  SetName(s, name);
  SInt32 c = FamilyLetter(s);
  if (c < 0) return;
  // Tested before the families part, because "&m" and "^m" share it. After this "^" knows only
  // "f".
  if (c == 'm') {
    MasterElement(s, family);
    return;
  }
  if (family == '^') {
    if (c == 'f') {
      // State 15 is set only when the whole list was read; after a failure the error alone
      // remains.
      if (ScanListElement(s, "^f", sigilo_firstbaseline, nullptr)) sigilo_setstate(s, 15);
      return;
    }
    Fail(s, 2);
    return;
  }
  switch (c) {
    case 'd':
      ScanListElement(s, "&d", sigilo_debug, nullptr);
      return;
    case '+':
      SetName(s, "&+");
      sigilo_pushattribstate(s);
      return;
    case '-':
      SetName(s, "&-");
      sigilo_popattribstate(s);
      return;
    case 'h':
      SetName(s, "&h");
      // "&h" may go down to 0, where the plain "h" stops at 25%.
      if (t.chars) ScaleElement(s, t.chars, false, 0);
      return;
    case 't': {
      SInt32 d = sigilo_getc(s);
      if (d == 't') {  // translation tables: "&tt", "&tt2", "&ttw", "&tt2w", "&tte", "&tt2e"
        SInt32 flags = 0;
        SInt32 e = sigilo_getc(s);
        // The suffixes are read in a fixed order: an optional "2", then "e" or "w". Any other
        // character is put back and belongs to what follows.
        if (e == '2') {
          flags |= kSigiloXlateEscapes;
          e = sigilo_getc(s);
        }
        if (e == 'e') {
          ScanListElement(s, "&tte", sigilo_usexlation, nullptr, flags & kSigiloXlateEscapes);
          return;
        }
        if (e == 'w')
          flags |= kSigiloXlateQuiet;
        else if (e >= 0)
          sigilo_ungetc(s);
        SetName(s, "&tt");
        sigilo_usexlationtable(s, flags);
        return;
      }
      // The letter after a single "t" is put back first, so that sigilo_readboxtag finds the input
      // just behind the "t".
      if (d >= 0) sigilo_ungetc(s);
      if (sigilo_readboxtag(s, 't')) return;
      Fail(s, 2);
      return;
    }
    default:
      if (sigilo_readboxtag(s, char(c))) return;
      Fail(s, 2);
      return;
  }
}

// One character element; false when c begins none.
bool CharacterElement(sigilo_scanner* s, const sigilo_target& t, SInt32 c) {
  // Without a character target the elements work on a copy of curchar that is dropped at the end.
  // They are still read in full, with their errors, but change no attributes.
  charrec scratch = t.chars ? *t.chars : s->curchar;
  charrec* ch = t.chars ? t.chars : &scratch;
  UInt16 bit, partner;
  if (StyleLetter(c, &bit, &partner)) {
    // A toggle that also clears its partner. With small caps on (0x800), "K" gives 0x800 ^ 0x400 =
    // 0xC00, less the partner 0x800 = 0x400: all caps alone. A second "K" gives 0.
    ch->style = UInt16((ch->style ^ bit) & ~partner);
    return true;
  }
  const char name[2] = {char(c), 0};
  switch (c) {
    case 'P':
      ch->style = 0;
      return true;
    case '~': {
      SetName(s, "~");
      SInt32 d = sigilo_getc(s);
      if (d == '>') {
        Fail(s, 2);
        s->lexstate = kSigiloInText;
        return true;
      }
      if (d < 0) {
        AtEnd(s);
        return true;
      }
      if (!StyleLetter(d, &bit, &partner)) {
        SetNameChar(s, d);
        Fail(s, 2);
        return true;
      }
      // After "~" the style is switched on rather than toggled, so repeating it leaves it on.
      ch->style = UInt16((ch->style | bit) & ~partner);
      return true;
    }
    case 'N': {
      SetName(s, "N");
      SInt32 d = sigilo_getc(s);
      if (d == '0') {
        ch->style &= UInt16(~kNoBreak);
      } else if (d == '1') {
        ch->style |= kNoBreak;
      } else if (d == '$') {
        SInt32 e = sigilo_getc(s);
        // A second "$" chooses the character style sheet, a single one the paragraph style sheet.
        // What follows a single "$" is put back for the next element.
        const charrec& from = e == '$' ? CharStyleValues(s) : ParaStyleChars(s);
        if (e != '$' && e >= 0) sigilo_ungetc(s);
        ch->style = UInt16((ch->style & ~kNoBreak) | (from.style & kNoBreak));
      } else {
        Fail(s, 10);  // the character is taken with the element
      }
      return true;
    }
    case '$': {
      SInt32 e = sigilo_getc(s);
      const charrec& from = e == '$' ? CharStyleValues(s) : ParaStyleChars(s);
      if (e != '$' && e >= 0) sigilo_ungetc(s);
      ch->style = from.style;
      return true;
    }
    case 'a': {
      SetName(s, "a");
      SInt32 n = Dollars(s);
      if (n == 0) {
        Fail(s, 1);
        return true;
      }
      // As when a whole style sheet is applied, the special kind is kept while everything else is
      // replaced.
      SInt32 special = ch->specialkind;
      *ch = n == 2 ? CharStyleValues(s) : ParaStyleChars(s);
      ch->specialkind = special;
      return true;
    }
    case 'G': {
      SetName(s, "G");
      SInt32 n = Dollars(s);
      if (n) {
        ch->gvalue = (n == 2 ? CharStyleValues(s) : ParaStyleChars(s)).gvalue;
        return true;
      }
      SInt16 v = ch->gvalue;
      if (sigilo_scanint(s, &v, 0, 0, 0, 1)) ch->gvalue = UInt8(v);
      return true;
    }
    case 'f': SetName(s, name); FontElement(s, ch); return true;
    case 'c': SetName(s, name); ColorElement(s, ch); return true;
    case 'z':
      SetName(s, name);
      FixValue(s, &ch->size, CharStyleValues(s).size, kSigiloRelative | kSigiloDollar, 2 * kPt, 720 * kPt);
      return true;
    case 's':
      SetName(s, name);
      FixValue(s, &ch->shade, CharStyleValues(s).shade, kSigiloPercent | kSigiloRelative | kSigiloDollar, 0, kPt);
      return true;
    case 'p':
      SetName(s, name);
      FixValue(s, &ch->percent2, CharStyleValues(s).percent2, kSigiloPercent | kSigiloRelative | kSigiloDollar, 0,
               kPt);
      return true;
    case 'h': SetName(s, name); ScaleElement(s, ch, false, kPt / 4); return true;
    case 'y': SetName(s, name); ScaleElement(s, ch, true, kPt / 4); return true;
    case 'k':
      SetName(s, name);
      FixValue(s, &ch->kern, CharStyleValues(s).kern, kSigiloPlain | kSigiloRelative | kSigiloDollar, -500 * kPt,
               500 * kPt);
      return true;
    case 't':
      SetName(s, name);
      FixValue(s, &ch->track, CharStyleValues(s).track, kSigiloPlain | kSigiloRelative | kSigiloDollar, -500 * kPt,
               500 * kPt);
      return true;
    case 'b': SetName(s, "b"); ShiftElement(s, ch); return true;
    case 'n': {
      SetName(s, name);
      SInt16 v = ch->language;
      // The upper limit of 108 means the value fits the byte it is stored in.
      if (sigilo_scanint(s, &v, CharStyleValues(s).language, kSigiloDollar, 0, 108)) ch->language = UInt8(v);
      return true;
    }
    case 'o':
      ScanListElement(s, name, sigilo_otfeatures, ch);
      return true;
    case '@': CharStyleElement(s, ch); return true;
    case 'e': SetName(s, name); EncodingElement(s); return true;
    case 'v': SetName(s, name); VersionElement(s); return true;
    // c has been read but not put back; sigilo_readtag reports it as error 2 and goes on after it.
    default: return false;
  }
}

}  // namespace

// Reads elements until the tag closes. Error 2, an unknown element, does not stop the loop, so the
// rest of the tag still counts; any other error does. lexstate can then still be kSigiloInTag, and
// a call made once the error is cleared goes on with the rest.
void sigilo_readtag(sigilo_scanner* s, const sigilo_target& target) {
  while (s->lexstate == kSigiloInTag && s->outstate != 28 && (!s->error || s->error == 2)) {
    SInt32 c = sigilo_getc(s);
    if (c < 0) {
      AtEnd(s);
      return;
    }
    if (c > ' ' && c != '>' && c != 'x') SetNameChar(s, c);  // an element's name is its first character
    switch (c) {
      case '>': s->lexstate = kSigiloInText; break;
      case '<':
        // A "<" inside a tag writes itself and closes the tag, so "<<" in the input gives one "<"
        // in the text.
        PutRun(s, '<');
        s->lexstate = kSigiloInText;
        break;
      case ' ': case '\t': case 'x': break;
      case kCR: AtCR(s); return;
      case '\'': {  // a comment
        SetName(s, "'");
        // The flag is true only after an unpaired backslash. In \' the quote is part of the
        // comment, while in \\' the second backslash clears the flag and the quote ends the
        // comment.
        for (bool backslash = false;;) {
          SInt32 d = sigilo_getc(s);
          if (d < 0) {
            AtEnd(s);
            return;
          }
          if (d == kCR) {
            AtCR(s);
            return;
          }
          if (d == '\'' && !backslash) break;
          backslash = d == '\\' && !backslash;
        }
        break;
      }
      case ':': {
        // A ":" straight before a return carries the tag on to the next line, where a bare return
        // would fail it with 13. A line feed after the return is taken along with it.
        SInt32 d = sigilo_getc(s);
        if (d == kCR) {
          SInt32 e = sigilo_getc(s);
          if (e != 10 && e >= 0) sigilo_ungetc(s);
        } else if (d == '>') {
          SetName(s, ":");
          Fail(s, 1);
          s->lexstate = kSigiloInText;
        } else if (d < 0) {
          AtEnd(s);
          return;
        }
        break;
      }
      case '\\': Escape(s); break;
      case '*': ParagraphElement(s, target); break;
      case '&': FamilyElement(s, target, '&'); break;
      case '^': FamilyElement(s, target, '^'); break;
      default:
        // sigilo_readothertag gets the first look, so a letter it accepts does not reach
        // CharacterElement.
        if (sigilo_readothertag(s, c)) break;
        if (!CharacterElement(s, target, c)) {
          SetNameChar(s, c);
          Fail(s, 2);
        }
        break;
    }
  }
}
