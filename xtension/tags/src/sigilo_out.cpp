// The tag writer's state and output primitives: characters, strings, numbers, colours, tag
// brackets with merging, parameter lists, the hidden-text tag and the header line.
#include "xtension/sigilo_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPLists.h"
#include "xpress/XPTextFormats.h"
#include "xtension/ozcvt.h"
#include "xtension/ozlib.h"

namespace {

// Writes tag text to a stream, from single characters up to whole lists. Everything ends in
// sigilo_putxchar, which turns characters the encoding lacks into numbered escapes. Tags are built
// by a start call, element calls and an end call that share the outputter's counters and bracket
// flags, so their order matters. Between the start and end of a merge, several tags share one pair
// of brackets. A value that would not read back is recorded as a refusal while writing goes on.
void Put(sigilo_outputter* o, SInt32 c) { sigilo_putxchar(o->stream, c); }

void PutAscii(sigilo_outputter* o, const char* text) {
  for (; *text; ++text) Put(o, UInt8(*text));
}

// One character of a string: controls dropped, escapes as the string's form asks. One the
// stream cannot hold is the backslash form of its number, with all six digits, which a name
// or string reads back; the bracketed form of text would end a tag or stay in the string.
void PutStringChar(sigilo_outputter* o, SInt32 c, bool quoted, bool escaped) {
  if (c < 32) return;
  if (c >= 128 && o->stream && !ozstream_isencodable(o->stream, c)) {
    char text[16];
    std::snprintf(text, sizeof text, "\\#U%06X", unsigned(c));
    PutAscii(o, text);
    return;
  }
  // Inside quotes only the quote and the backslash need escaping. Without them a colon, ">" or "="
  // would end the string too early, so a:b becomes a\:b.
  if (escaped && (c == '"' || c == '\\' || (!quoted && (c == ':' || c == '>' || c == '='))))
    Put(o, '\\');
  Put(o, c);
}

}  // namespace

// Clears the whole record, so it must not run on one that still owns blocks, as their pointers
// would be lost. features is one block for two arrays of featurecount entries and stays null
// without features or memory.
SInt16 sigilo_initoutputter(sigilo_outputter* o, UInt32 options, ozstream* stream, XPDocRef document) {
  std::memset(o, 0, sizeof *o);
  o->document = document;
  o->options = options;
  o->stream = stream;
  o->charstylecount = o->parastylecount = -1;
  o->featurecount = xtotfeaturecount();
  if (o->featurecount > 0)
    o->features = reinterpret_cast<UInt32*>(NewPtr(Size(o->featurecount) * 2 * Size(sizeof(UInt32))));
  return 0;
}

// Keeps one refusal: a later call overwrites it, and a message too long for the buffer is cut. It
// returns paramErr so that a caller can pass the result straight on.
OSErr sigilo_refuse(sigilo_outputter* o, SInt16 what, boxid box, SInt32 at, const char* format, ...) {
  o->refused = what;
  o->refusedbox = box;
  o->refusedat = at;
  va_list args;
  va_start(args, format);
  std::vsnprintf(o->refusal, sizeof o->refusal, format, args);
  va_end(args);
  return paramErr;
}

// Flushes the stream but leaves it open. The freed pointers are set to null, so a second call does
// not free them again.
SInt16 sigilo_finalizeoutputter(sigilo_outputter* o) {
  if (o->stream) ozstream_flush(o->stream);
  if (o->charmarks) DisposePtr(reinterpret_cast<Ptr>(o->charmarks));
  if (o->paramarks) DisposePtr(reinterpret_cast<Ptr>(o->paramarks));
  if (o->features) DisposePtr(reinterpret_cast<Ptr>(o->features));
  o->charmarks = o->paramarks = nullptr;
  o->features = nullptr;
  return 0;
}

SInt32 sigilo_putxchar(ozstream* stream, SInt32 c) {
  // eofErr does not count as a failure here; any other error makes this and later calls return -1
  // without writing.
  if (!stream || (stream->error != noErr && stream->error != eofErr)) return -1;
  if (c < 128 || ozstream_isencodable(stream, c)) {
    ozstream_put(stream, c);
  } else {
    char text[16];
    // At least four digits, and more only when the number needs them: U+1F600 becomes <\#U1F600>.
    std::snprintf(text, sizeof text, c >= 0x100000 ? "<\\#U%06X>" : c >= 0x10000 ? "<\\#U%05X>" : "<\\#U%04X>",
                  unsigned(c));
    for (const char* p = text; *p; ++p) ozstream_put(stream, UInt8(*p));
  }
  return stream->error != noErr && stream->error != eofErr ? -1 : c;
}

SInt32 sigilo_putuchar(ozstream* stream, UInt8 byte) {
  if (byte < 128) return sigilo_putxchar(stream, byte);
  UInt8 b = byte;
  xchar u = 0;
  SInt32 cap = 1;
  // cap goes in as the room for one unit and comes back as the number made. Anything but one
  // nonzero unit is written as a question mark.
  if (!ozlib_cvtu2xchars(&b, 1, kOzEncMacRoman, &u, &cap) || cap != 1 || !u) return sigilo_putxchar(stream, '?');
  return sigilo_putxchar(stream, u) < 0 ? -1 : byte;
}

void sigilo_outstring(sigilo_outputter* o, ConstStr255Param text, Boolean quoted, Boolean escaped) {
  if (quoted) Put(o, '"');
  // text[0] is the length, so the characters start at 1. A null text gives an empty string, still
  // quoted if asked.
  for (SInt32 i = 1; text && i <= text[0]; ++i) {
    UInt8 b = text[i];
    if (b < 32) continue;
    if (b < 128) {
      PutStringChar(o, b, quoted, escaped);
    } else {
      UInt8 in = b;
      xchar u = 0;
      SInt32 cap = 1;
      PutStringChar(o, ozlib_cvtu2xchars(&in, 1, kOzEncMacRoman, &u, &cap) && cap == 1 && u ? u : '?', quoted, escaped);
    }
  }
  if (quoted) Put(o, '"');
}

void sigilo_outxstring(sigilo_outputter* o, const xchar* text, Boolean quoted, Boolean escaped) {
  if (quoted) Put(o, '"');
  for (SInt32 i = 0; text && text[i];) {
    SInt32 width = 1;  // a pair is one character
    // The second unit is offered only when it is not the closing zero, so a lone half at the end
    // does not read past it.
    SInt32 c = SInt32(OzUniCharAt(text + i, text[i + 1] ? 2 : 1, &width));
    i += width;
    PutStringChar(o, c, quoted, escaped);
  }
  if (quoted) Put(o, '"');
}

void sigilo_outint(sigilo_outputter* o, SInt32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", int(value));
  PutAscii(o, text);
}

void sigilo_outfix(sigilo_outputter* o, Fixed value, SInt16 format) {
  xchar text[32];
  if (fixed2xcs(value, SInt16(format + 10000), text, 32) != 0) {
    // Without the host's service: points to three decimals, trailing zeros dropped.
    double v = value / 65536.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    char* end = buf + std::strlen(buf);
    while (end > buf && end[-1] == '0') *--end = 0;
    // 12.500 has become 12.5 by now, and 12.000 has become "12." and loses its point here. A tiny
    // negative value ends as "-0" and is written as 0.
    if (end > buf && end[-1] == '.') *--end = 0;
    PutAscii(o, std::strcmp(buf, "-0") == 0 ? "0" : buf);
    return;
  }
  for (SInt32 i = 0; text[i]; ++i) Put(o, text[i]);
}

void sigilo_outcolorelem(sigilo_outputter* o, UInt16 component) {
  xchar text[16];
  if (fixed2xcs(Fixed(component), 107, text, 16) != 0) {
    sigilo_outint(o, component);
    return;
  }
  for (SInt32 i = 0; text[i]; ++i) Put(o, text[i]);
}

void sigilo_outcolor(sigilo_outputter* o, SInt16 colour, Boolean letters) {
  if (letters) {
    // These ids and letters mirror the ones sigilo_getcolorbyname accepts and must stay in step
    // with it.
    const char* letter = colour == 0 ? "W" : colour == 1 ? "K" : colour == 5 ? "C" : colour == 6 ? "M"
                         : colour == 7 ? "Y" : nullptr;
    if (letter) {
      PutAscii(o, letter);
      return;
    }
  }
  // A colour its reader would not find by what is written, or would take for a process
  // colour, is refused; the writers go on, and the box or definitions end with the refusal.
  auto refuse = [o](const char* why, const std::string& name) {
    // Only the first refusal is kept, so the message names the colour that caused it.
    if (o->refused == kSigiloRefusedNothing)
      sigilo_refuse(o, kSigiloRefusedColour, kXPNoBox, -1, "the colour \"%s\" %s", name.c_str(), why);
  };
  QXStringRef name = nullptr;
  if (xtgetcolorname(o->document, colour, &name) != noErr || !name || QXStringGetLength(name) == 0) {
    QXStringDestroy(name);
    refuse("has no name", std::to_string(colour));
    // A placeholder keeps the list's elements in their places although the colour is refused.
    PutAscii(o, "\"?\"");
    return;
  }
  xchar text[256];
  xcscpy_qxstring(text, 256, name);
  QXStringDestroy(name);
  const SInt32 n = xcslen(text);
  const std::string utf8 = OzUTF16ToUTF8(text, n);
  Str255 bytes;
  // Two conditions: the name fits in 63 bytes, and each unit from 128 up has a Mac Roman byte of
  // its own.
  bool roman = strcpy_xcs(bytes, 64, text) == 0;  // the reader looks names up in 63 Mac Roman bytes
  for (SInt32 i = 0; roman && i < n; ++i) roman = text[i] < 128 || ozlib_cvtx2mac(text[i]) >= 0;
  // A one-letter name such as "C" would come back as colour 5 and not as the document's own.
  if (n == 1 && std::strchr("CKMWYckmwy", int(text[0])) && text[0] < 128)
    refuse("reads back as the process colour of its letter", utf8);
  else if (!roman)
    refuse("has a name its reader cannot look up in 63 Mac Roman bytes", utf8);
  sigilo_outxstring(o, text, 1, 1);
}

// Writes the type, the bytes and their sum: the type AmAz with the bytes AB gives
// <A(3,"AmAz",AB)[131]>, as 65 + 66 = 131. The list is closed by hand because the sum stands
// between its ")" and the tag's end.
void sigilo_outputhiddentext(sigilo_outputter* o, OSType kind, const UInt8* bytes, SInt32 length) {
  auto chunk = [&](UInt8 b) {
    // Bytes that would end the element or are not printable ASCII become three decimal digits, so
    // a quote is \#034.
    if (b == '"' || b == '\\' || b == ')' || b == ',' || b < 32 || b >= 127) {
      char text[8];
      std::snprintf(text, sizeof text, "\\#%03u", unsigned(b));
      PutAscii(o, text);
    } else {
      Put(o, b);
    }
  };
  sigilo_startlist(o, "A");
  sigilo_nextelement(o);
  Put(o, '3');
  sigilo_nextelement(o);
  Put(o, '"');
  for (int shift = 24; shift >= 0; shift -= 8) chunk(UInt8(kind >> shift));
  Put(o, '"');
  sigilo_nextelement(o);
  UInt32 sum = 0;
  for (SInt32 i = 0; i < length; ++i) {
    chunk(bytes[i]);
    sum += bytes[i];
  }
  Put(o, ')');
  Put(o, '[');
  sigilo_outint(o, SInt32(sum));
  Put(o, ']');
  sigilo_puttagend(o);
}

// ---- Tags and lists ----

void sigilo_starttagmerge(sigilo_outputter* o) {
  o->tagopen = 0;
  o->merging = (o->options & kSigiloOutNoMerge) ? 0 : 1;
}

void sigilo_endtagmerge(sigilo_outputter* o) {
  // A merge in which no tag was written leaves nothing behind, not even empty brackets.
  if (o->merging && o->tagopen) {
    Put(o, '>');
    o->tagopen = 0;
  }
  o->merging = 0;
}

void sigilo_puttagstart(sigilo_outputter* o, const char* name) {
  // Only a merge that already has its "<" goes without one here.
  if (!(o->merging && o->tagopen)) {
    Put(o, '<');
    o->tagopen = 1;
  }
  PutAscii(o, name);
}

void sigilo_puttagend(sigilo_outputter* o) {
  if (o->merging) return;  // owed to the merge's end
  Put(o, '>');
  o->tagopen = 0;
}

void sigilo_puttag(sigilo_outputter* o, const char* name) {
  sigilo_puttagstart(o, name);
  sigilo_puttagend(o);
}

void sigilo_puttagEOL(sigilo_outputter* o, const char* name) {
  sigilo_puttagstart(o, name);
  Put(o, ':');
  Put(o, 13);
  sigilo_puttagend(o);
}

// There is one element counter, so a list must be ended before the next one starts. Inner lists
// use a counter of their own.
void sigilo_startlist(sigilo_outputter* o, const char* name) {
  o->elements = 0;
  sigilo_puttagstart(o, name);
  Put(o, '(');
}

void sigilo_nextelement(sigilo_outputter* o) {
  // The comma comes before each element but the first, so a call with nothing written after it
  // leaves an empty element that keeps its place.
  if (++o->elements > 1) Put(o, ',');
}

void sigilo_endlist(sigilo_outputter* o) {
  Put(o, ')');
  sigilo_puttagend(o);
}

void sigilo_startsublist(sigilo_outputter* o) {
  // The whole sublist counts as one element of the outer list.
  sigilo_nextelement(o);
  o->innerelements = 0;
  Put(o, '(');
}

void sigilo_nextsubelement(sigilo_outputter* o) {
  if (++o->innerelements > 1) Put(o, ',');
}

void sigilo_endsublist(sigilo_outputter* o) { Put(o, ')'); }

void sigilo_outputheader(sigilo_outputter* o) {
  // Left out only when definitions are turned off and neither colours nor the header itself are
  // asked for.
  if ((o->options & kSigiloOutNoDefs) && !(o->options & (kSigiloOutColors | kSigiloOutHeader))) return;
  PutAscii(o, "<v7.00><e");
  const SInt32 enc = o->stream ? o->stream->encoding : kOzEncMacRoman;
  // The number after "e" names the encoding of the stream; with no stream Mac Roman is assumed.
  sigilo_outint(o, enc == kOzEncMacRoman ? 0 : enc == kOzEncUTF8 ? 9 : enc == kOzEncWinLatin ? 1 : 8);
  Put(o, '>');
  Put(o, 13);
}

// ---- Text characters ----

Boolean sigilo_nobreakbyescapes(const xchar* units, SInt32 count) {
  // 1 when every unit has an escape of its own in sigilo_outtextchars with special set, also for
  // an empty run. The two lists of characters must change together.
  for (SInt32 i = 0; i < count; ++i) {
    const xchar c = units[i];
    if (!(c == 9 || c == 15 || c == ' ' || c == '-' || c == 0xAD || (c >= 0x2002 && c <= 0x200A) || c == 0x2014 ||
          c == 0x2060))
      return 0;
  }
  return 1;
}

// The caller keeps *pendinghigh from one piece to the next and must start it at 0. A half still
// waiting after the last piece has not been written.
void sigilo_outtextchars(sigilo_outputter* o, const xchar* units, SInt32 count, Boolean special, xchar* pendinghigh) {
  auto esc = [&](const char* letter, bool bang) {
    Put(o, '<');
    Put(o, '\\');
    // The "!" form is used for special characters, so a special space is <\!s>.
    if (bang) Put(o, '!');
    PutAscii(o, letter);
    Put(o, '>');
  };
  for (SInt32 i = 0; i < count; ++i) {
    SInt32 c = units[i];
    // A pair is one character, also when a piece of the text ends between its halves.
    if (*pendinghigh) {
      xchar high = *pendinghigh;
      *pendinghigh = 0;
      if (OzUniIsLowSurrogate(UInt32(c))) {
        // 0xD83D followed by 0xDE00 is written as the single character U+1F600.
        Put(o, SInt32(OzUniJoinSurrogates(high, xchar(c))));
        continue;
      }
      // The waiting half had no partner and becomes a question mark; the present character is then
      // handled as usual.
      Put(o, '?');
    }
    if (OzUniIsHighSurrogate(UInt32(c))) {
      *pendinghigh = xchar(c);
      continue;
    }
    switch (c) {
      case 7: esc("n", false); break;
      case 9: if (special) esc("t", false); else Put(o, 9); break;
      case 11: PutAscii(o, "<\\c:\r>"); break;
      case 12: PutAscii(o, "<\\b:\r>"); break;
      case 13: Put(o, 13); break;
      case 15: esc("f", special); break;
      case 29: esc("d", false); break;
      case 30: esc("i", false); break;
      case ' ': if (special) esc("s", true); else Put(o, ' '); break;
      case '-': if (special) esc("-", true); else Put(o, '-'); break;
      case '<': esc("<", false); break;
      case '>': esc(">", false); break;
      case '@': esc("@", false); break;
      case '\\': esc("\\", false); break;
      case 0xAD: esc("h", special); break;
      case 0x2002: esc("e", special); break;
      case 0x2003: esc("m", special); break;
      case 0x2004: esc("5", special); break;
      case 0x2005: esc("$", special); break;
      case 0x2006: esc("^", special); break;
      case 0x2007: esc("8", special); break;
      case 0x2008: esc("p", special); break;
      case 0x2009: esc("[", special); break;
      case 0x200A: esc("{", special); break;
      case 0x2014: esc("_", special); break;
      case 0x2060: esc("j", special); break;
      default:
        // Controls without a case above are dropped, as is 127.
        if (c < 32 || c == 127) break;
        if (OzUniIsLowSurrogate(UInt32(c))) c = '?';  // half a character alone
        Put(o, c);
        break;
    }
  }
}
