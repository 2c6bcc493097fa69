// The host's hidden-text group.
//
// A hidden run is one marker position followed by one position per data byte (XPText.h).
// Its data end is the offset just after its last byte. The search calls take the offset to
// start from and look forward (the first marker at or after it) or backward (the last
// marker before it); they give -1 when there is none.
//
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"
#include "xpress/XPText.h"

OZ_XP_API_BEGIN

constexpr OSType kXPHiddenAnyType = 0;      // a search for every type
constexpr OSType kXPHiddenAnchorType = 1;   // what the search calls name an anchored box by

// Marker offset of the next (forward) or previous hidden run of that type (kXPHiddenAnyType
// any); an anchored box counts as a run of type kXPHiddenAnchorType. -1 for none or no text box.
SInt32 xtfindhidden(boxid text, SInt32 from, OSType type, Boolean forward);
// The offset after the last data byte of the run whose marker is at `marker`; -1 when no
// marker is there.
SInt32 xthiddendataend(boxid text, SInt32 marker);
// The type and the data bytes of the run at `marker`; paramErr when none is there.
OSErr xtgethiddenrun(boxid text, SInt32 marker, OSType* type, std::string* bytes);
// Deletes the one run at `marker` (marker and data); paramErr when none is there.
OSErr xtdeletehidden(boxid text, SInt32 marker);
// Deletes every run of that type inside [*start, *end) and moves both offsets back by the
// positions deleted before them.
OSErr xtdeletehiddenrange(boxid text, OSType type, SInt32* start, SInt32* end);

// Where an anchored box is held: the first box of the chain whose story holds its anchor and
// the anchor's offset; paramErr for a box that is not anchored.
OSErr xtgetanchorpos(boxid anchored, boxid* text, SInt32* offset);

OZ_XP_API_END
