// The host's calls that format text at an insertion point: the set-text-attribute
// selectors (logged, so tests can see which calls were made), the range of a paragraph,
// the set-paragraph-format call with its modes, inserting a run with its attributes, and
// the host's list of language names.
//
// An attribute set by selector changes the characters of the box's selection when it is a
// range; at an insertion point it changes the attributes that the next run inserted
// without attributes takes (the box's typing attributes).
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"
#include "xpress/XPStrings.h"
#include "xpress/XPText.h"

OZ_XP_API_BEGIN

enum : SInt32 {
  kXPAttrCharStyle = -120,
  kXPAttrSpecial = -111,
  kXPAttrFont = -101,
  kXPAttrStyle = -102,  // 0: plain; otherwise the bits given are toggled
  kXPAttrSize = -103,
  kXPAttrHScale = -104,
  kXPAttrVScale = -113,
  kXPAttrColor = -105,
  kXPAttrFlags = -106,  // bits 2 to 4 of the flags byte
  kXPAttrShade = -107,
  kXPAttrKern = -108,
  kXPAttrTrack = -109,
  kXPAttrShift = -110,
};

OSErr xtsettextattr(boxid text, SInt32 selector, SInt32 value);

struct OzXPTextAttrCall {
  boxid text;
  SInt32 selector, value;
};
// Every set-text-attribute call since the last clear.
const std::vector<OzXPTextAttrCall>& OzXPTextAttrCalls();
void OzXPClearTextAttrCalls();

// The paragraph holding an offset: [start, end) with its return.
OSErr xtgetpararange(boxid text, SInt32 offset, SInt32* start, SInt32* end);

// Mode 0 sets the style sheet id, the attributes and the tabs of the paragraphs of the
// range; mode 54 their tabs alone. The host takes the tabs handle (tabcount tabrecs, or
// null): the caller no longer owns it.
enum : SInt32 { kXPParaFormatAll = 0, kXPParaFormatTabs = 54 };
OSErr xtsetparaformat(boxid text, SInt32 start, SInt32 end, SInt32 mode, SInt16 styleid, const pararec* rec,
                      SInt16 tabcount, Handle tabs);
// Every set-paragraph-format call's mode since the last clear of the attribute calls.
const std::vector<SInt32>& OzXPParaFormatCalls();

// Inserts count units at offset (-1 the end) with the given attributes and character style
// sheet, or without attributes those the box's typing attributes or the character before
// give.
OSErr xtinsertrun(boxid text, SInt32 offset, SInt32 count, const UniChar* units, const charrec* attrs,
                  SInt16 styleid);

// The host's language names by index 0..108 (null for none); the caller destroys the string.
OSErr xtgetlanguagename(SInt16 index, QXStringRef* name);

// OpenType features of a character record: the features the host knows, those a record
// has (codes are four characters, first one most significant), and adding or removing a
// list of them.
SInt32 xtotfeaturecount();
OSErr xtgetotfeatures(const charrec* rec, OSType* codes, SInt32* count);  // codes holds xtotfeaturecount()
OSErr xtsetotfeatures(charrec* rec, const OSType* codes, SInt32 count, Boolean remove);

OZ_XP_API_END
