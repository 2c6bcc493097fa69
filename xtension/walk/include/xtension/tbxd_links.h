// Links on boxes (the box's 'AIPd' slug) and on runs of text (an opening hidden marker
// 'AIPD' before the run and a closing one 'AIP$' after it holding the link string), and
// the search that gives a link whose key type is not "local" the key of another link.
//
// Positions of a text link: the opening marker at o, the linked text o + 1 up to the
// closing marker at c, its data from c + 1 to the data end. Results are 1 (done, found) or
// 0 unless said otherwise. A closing marker whose data is longer than 2048 bytes or does
// not parse is no link.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPLayout.h"
#include "xtension/tbxlib.h"

constexpr OSType kTbxOpenMarker = OzFourCC("AIPD");
constexpr OSType kTbxCloseMarker = OzFourCC("AIP$");
constexpr SInt32 kTbxLinkStringMax = 2048;
// Key types: where a link's key comes from.
enum : SInt32 { kTbxdKeyLocal = 0, kTbxdKeyGroup = 1, kTbxdKeyPreceding = 2, kTbxdKeyFollowing = 3, kTbxdKeyContent = 4 };

// ---- Box links ----
// Writes the link string as the box's slug and marks the document changed; with refresh, a
// current text box gets its whole text selected. 0 when the string or slug cannot be made.
SInt16 tbxd_tagboxset(boxid box, const tbx_keyfield* link, SInt16 refresh);
// Reads the box's link: the parse result (0 without a slug). *found is 1 when the string
// parsed, nokey is 0 and the key came from another link (tbxd_tagkeyfind).
SInt16 tbxd_tagboxget(tbx_keyfield* link, SInt16* found, SInt16 mergemode, boxid box, SInt16 nokey);
// Removes a readable link's slug and marks the document changed: the host's answer (0
// when the slug could not be removed); 1 when there was no link.
SInt16 tbxd_tagboxdelete(boxid box);

// ---- Text links ----
SInt16 tbxd_tagselparse(tbx_keyfield* link, boxid text, SInt32 datastart, SInt32 dataend);
// Links [*start, *end): the links inside are removed first, then the markers are put in;
// *start comes back as the opening marker's offset, *end as the new end.
SInt16 tbxd_tagselinsert(boxid text, SInt32* start, SInt32* end, const tbx_keyfield* link);
// The link that meets the current selection of the box.
SInt16 tbxd_tagselfind(boxid box, boxid* text, SInt32* opening, SInt32* closing, SInt32* datastart,
                       SInt32* dataend, SInt16* partial);
SInt16 tbxd_tagselset(boxid box, SInt32* start, SInt32* end, const tbx_keyfield* link, SInt16 selectwhole);
SInt16 tbxd_tagselget(tbx_keyfield* link, SInt16* found, SInt16* partial, SInt32* opening, SInt32* dataend,
                      SInt16 mode, boxid box);
SInt16 tbxd_tagseldelete(boxid box);
SInt16 tbxd_tagselclearselection(boxid box);
SInt16 tbxd_tagselfindany(boxid box);
SInt16 tbxd_tagselgetany(boxid box);

// ---- Keys ----
// Completes the link's key by its key type (merge mode: keep the braces); 1 when the key
// was taken from another link. In text, start and end are the link's opening and data end.
SInt16 tbxd_tagkeyfind(tbx_keyfield* link, boxid box, SInt16 intext, SInt16 mergemode, SInt32 start, SInt32 end);
SInt16 tbxd_tagkeyfind2(tbx_keyfield* scratch, boxid box);
SInt16 tbxd_tagselkeyfind(tbx_keyfield* scratch, boxid box, SInt32 from, SInt16 forward);
// The link's key built from [start, end) of the box's text (whole box: only the part the
// box shows): plain characters in Mac Roman, automatic page numbers as the page's display
// number, control characters mapped, blanks normalised, at most 255 bytes. 1 when the
// text's runs could be read.
SInt16 tbxd_gettextcontents2key(tbx_keyfield* link, boxid box, SInt32 start, SInt32 end, SInt16 wholebox);
// The link's key from the file name of the box's picture without its extension; 1 when the
// box has a picture path.
SInt16 tbxd_getpiccontents2key(tbx_keyfield* link, boxid box);
// The descriptor's global key prefix before the key: 1 (also without a tuple or prefix),
// 0 when both together exceed 255 bytes.
struct tbxdd_tuple;
SInt16 tbxd_addglobalkeyprefix(tbx_keyfield* link, const tbxdd_tuple* tuple);
