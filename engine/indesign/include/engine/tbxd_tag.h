// Links on boxes (page items, table cells) and text ranges, and the record key a link
// stands for: a key taken from another link of the same group, table, row or anchoring
// text, merged into the link's key template, with the descriptor's global prefix. Keys are
// length-prefixed byte strings of at most 255 bytes.
#pragma once
#include "engine/XClasses.h"
#include "engine/tbxd_keys.h"
#include "engine/tbxkeyfield.h"

struct tbxdd_tuple;
struct ozlog_state;

// Box links. tagboxget: 0 without a link; else 1, the link and (unless nokeyresolution)
// its key resolved, *found = 1 when the key came from another link.
SInt16 tbxd_tagboxget(tbx_keyfield* link, SInt16* found, SInt16 keepbraces, const XPageItem& item,
                      SInt16 nokeyresolution);
// Sets the item's link (0 when that failed); with selecttext a selected item with a story
// then has the whole story's text selected.
SInt16 tbxd_tagboxset(const XPageItem& item, const tbx_keyfield* link, SInt16 selecttext);
SInt16 tbxd_tagboxdelete(const XPageItem& item);

// Text links in the story of a text item.
SInt16 tbxd_tagselget(tbx_keyfield* link, SInt16* found, SInt16* partial, long* start, long* end, SInt16 keepbraces,
                      const XPageItem& item);
SInt16 tbxd_tagselgetany(const XPageItem& item);
SInt16 tbxd_tagtextset(const XPageItem& item, long start, long end, const tbx_keyfield* link);  // null removes
SInt16 tbxd_tagseldelete(const XPageItem& item);

// Keys.
SInt16 tbxd_tagkeyfind(tbx_keyfield* link, const XPageItem& item, SInt16 selection, SInt16 keepbraces, long start,
                       long end);
SInt16 tbxd_tagkeyfind2(tbx_keyfield* found, const XPageItem& item);
SInt16 tbxd_tagselkeyfind(tbx_keyfield* found, const XPageItem& item, long position, SInt16 forward);
SInt16 tbxd_gettextcontents2key(tbx_keyfield* link, const XPageItem& item, long start, long end, SInt16 ownspan);
SInt16 tbxd_getpiccontents2key(tbx_keyfield* link, const XPageItem& item);
// 0 (key unchanged) when prefix and key together exceed 255 bytes, else 1.
SInt16 tbxd_addglobalkeyprefix(tbx_keyfield* link, const tbxdd_tuple* tuple, ozlog_state* log);
