// The XTension's tag writer: one state record, `sigilo_outputter`, over an encoded text
// stream that receives the tag text character by character. This header holds the state,
// its set-up and release, and the output primitives: characters, strings, numbers, colours,
// tag brackets with merging, parameter lists and the hidden-text tag; and the header line.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xtension/ozstream.h"
#include "xtension/sigilo.h"
#include "xtension/xcs.h"

// Options of a writer.
enum : UInt32 {
  kSigiloOutColors = 0x20,       // colour definitions; forces the header
  kSigiloOutHeader = 0x40,       // forces the header
  kSigiloOutNoDefs = 0x80,       // no header (unless 0x20 or 0x40) and no style sheet definitions
  kSigiloOutNoMerge = 0x100,     // every tag in its own brackets
  kSigiloOutOmitDefaults = 0x200,
  kSigiloOutSameParagraph = 0x800,
  kSigiloOutSameRun = 0x1000,
  kSigiloOutEndOfDefs = 0x2000,
  kSigiloOutAllDefs = 0x4000,
  kSigiloOutSelection = 0x8000,
  kSigiloOutFontStyle = 0x10000,
  kSigiloOutAltFontNames = 0x20000,
};

struct sigilo_outputter {
  XPDocRef document;
  UInt32 options;
  ozstream* stream;
  SInt16 merging;
  SInt16 tagopen;
  SInt16 elements;       // in the current list
  SInt16 innerelements;  // in the current sublist
  SInt16 charstylecount;  // -1 before counting
  UInt8* charmarks;
  SInt16 parastylecount;
  UInt8* paramarks;
  UInt8 hidden[2048];
  sigilo_indexrec indexentry;
  SInt32 originstate;  // 0 none, 1 collecting, 2 written
  Fixed originx, originy;
  SInt32 groupboxes;
  SInt32 featurecount;
  UInt32* features;  // two arrays of featurecount entries
};

SInt16 sigilo_initoutputter(sigilo_outputter* o, UInt32 options, ozstream* stream, XPDocRef document);
SInt16 sigilo_finalizeoutputter(sigilo_outputter* o);

// One character (UTF-32): as it is when the stream's encoding holds it, else as "<\#U...>";
// the character, or -1 when the stream has failed.
SInt32 sigilo_putxchar(ozstream* stream, SInt32 character);
// One Mac Roman character ("?" for a byte without a conversion).
SInt32 sigilo_putuchar(ozstream* stream, UInt8 byte);
void sigilo_outstring(sigilo_outputter* o, ConstStr255Param text, Boolean quoted, Boolean escaped);
void sigilo_outxstring(sigilo_outputter* o, const xchar* text, Boolean quoted, Boolean escaped);
void sigilo_outint(sigilo_outputter* o, SInt32 value);
void sigilo_outfix(sigilo_outputter* o, Fixed value, SInt16 format);
void sigilo_outcolorelem(sigilo_outputter* o, UInt16 component);
void sigilo_outcolor(sigilo_outputter* o, SInt16 colour, Boolean letters);
void sigilo_outputhiddentext(sigilo_outputter* o, OSType kind, const UInt8* bytes, SInt32 length);

// Tag brackets: while merging, consecutive tags share one pair of brackets.
void sigilo_starttagmerge(sigilo_outputter* o);
void sigilo_endtagmerge(sigilo_outputter* o);
void sigilo_puttagstart(sigilo_outputter* o, const char* name);
void sigilo_puttagend(sigilo_outputter* o);
void sigilo_puttag(sigilo_outputter* o, const char* name);
void sigilo_puttagEOL(sigilo_outputter* o, const char* name);
// Lists: the tag and "(", each element after its separator, ")" and the tag's end.
void sigilo_startlist(sigilo_outputter* o, const char* name);
void sigilo_nextelement(sigilo_outputter* o);
void sigilo_endlist(sigilo_outputter* o);
void sigilo_startsublist(sigilo_outputter* o);
void sigilo_nextsubelement(sigilo_outputter* o);
void sigilo_endsublist(sigilo_outputter* o);

// Text characters of a story run by the tag language's escapes; `special` is the run's
// no-break face. A high surrogate that ends a piece waits in *pendinghigh (0 none) for the
// low one that begins the next, so a character above U+FFFF is always written whole.
void sigilo_outtextchars(sigilo_outputter* o, const xchar* units, SInt32 count, Boolean special, xchar* pendinghigh);

// The header line, unless the options leave it out.
void sigilo_outputheader(sigilo_outputter* o);
