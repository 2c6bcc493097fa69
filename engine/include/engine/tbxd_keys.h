// Record keys as links carry them, shared by both hosts' walkers: a key template whose
// part in braces is taken from another link, the key filter of a walk, and keeping a text
// selection in place over an edit. Keys are length-prefixed byte strings of at most 255
// bytes.
#pragma once
#include "mac/MacTypes.h"

// The part of key between its last "{" and last "}" becomes found's (or all of found);
// a result over 255 bytes keeps the key. The braces go unless keepbraces.
void tbxd_mergekeys(StringPtr key, ConstStr255Param found, SInt16 keepbraces);
// 1 when key equals the search text with its braces taken out, ignoring case.
SInt16 tbxd_searchkeymatch(ConstStr255Param key, ConstStr255Param search);
// Keeps a selection [start, end) in place after [editstart, oldend) was replaced by text
// ending at newend in a text of maxlen.
void tbxd_adjustselection(long* start, long* end, long editstart, long oldend, long newend, long maxlen);
