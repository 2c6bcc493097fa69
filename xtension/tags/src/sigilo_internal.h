// What the scanner's sources share among themselves.
#pragma once
#include <cstring>

#include "xtension/sigilo.h"

// The element readers' own helpers.
namespace sigilo_scan {

// Names the element being read, cut to the 15 characters a tag name holds; once an error is
// set the failing element keeps its name.
inline void SetName(sigilo_scanner* s, const char* name) {
  if (s->error) return;
  size_t n = std::strlen(name);
  if (n > 15) n = 15;
  s->tagname[0] = UInt8(n);
  std::memcpy(s->tagname + 1, name, n);
}

// The first error is the one reported.
inline void Fail(sigilo_scanner* s, SInt32 code) {
  if (!s->error) s->error = code;
}

// For a list handler past the list's begin and end calls: true, and the handler returns, once
// an error is set or when the tag's end closed the list, which is error 1 there.
inline bool ListStopped(sigilo_scanner* s, SInt32 position) {
  if (s->error) return true;
  if (position != kSigiloListClosed) return false;
  s->error = 1;
  return true;
}

// An ASCII letter in upper case; any other character as it is.
inline SInt32 Upper(SInt32 c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Where a token of one ASCII letter stands in `letters` (upper case; either case matches);
// -1 for any other token.
inline SInt32 TokenLetterIndex(const sigilo_scanner* s, const char* letters) {
  SInt32 c = s->token[1] ? 0 : Upper(s->token[0]);
  const char* at = c > 0 && c < 128 ? std::strchr(letters, char(c)) : nullptr;
  return at ? SInt32(at - letters) : -1;
}

// An element of a parenthesised, comma-separated list: named, then read as sigilo_scanlist2.
inline SInt16 ScanListElement(sigilo_scanner* s, const char* name, sigilo_listhandler handler, void* object,
                              SInt32 tagflags = 0) {
  SetName(s, name);
  return sigilo_scanlist2(s, handler, object, tagflags, '(', ')', ',', 0);
}

}  // namespace sigilo_scan

// Drops what the read buffer, its window and the translation output hold, so that reading
// goes on from the input's position.
void sigilo_dropbuffered(sigilo_scanner* s);

// Disposes of the tabs of every live entry of the attribute and object stacks and empties
// both stacks (their storage stays).
void sigilo_clearstacks(sigilo_scanner* s);

// Elements read by other sources of the dialect: 1 when the element beginning with c (or,
// for boxes, the "&" family letter c) was read.
SInt16 sigilo_readothertag(sigilo_scanner* s, SInt32 c);
SInt16 sigilo_readboxtag(sigilo_scanner* s, char c);
// "&!", "&!2" and the catalog-link markers "&C..." after the family letter c.
SInt16 sigilo_readmacroorlink(sigilo_scanner* s, char c);

// Hidden text keeps one byte per character: up to 0x7F as it is, others in the 8-bit
// encoding that the numeric escapes read (Windows Latin after encoding 1, else Mac Roman).
UInt8 sigilo_hiddenbyte(const sigilo_scanner* s, SInt32 c);

// A parameter list whose parameters begin at once (no opening character is read); `open`
// opens a sub-list inside a parameter. The handler protocol is sigilo_scanlist2's.
SInt16 sigilo_scanparams(sigilo_scanner* s, sigilo_listhandler handler, void* object, SInt32 tagflags, SInt32 open,
                         SInt32 close, SInt32 separator);

// One slot of the text-box (content 3) or picture-box (content 4) list, as its handler
// takes it after translating a position.
void sigilo_boxkindslot(sigilo_scanner* s, SInt32 content, SInt32 slot, SInt32 sub, SInt32 flags);
// The table tags after "&t" and the letter d ("s", "r", "c"): 1 when d began one.
SInt16 sigilo_readtabletag(sigilo_scanner* s, SInt32 d);
