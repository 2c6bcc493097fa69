/*
 * Finds, reads and deletes hidden runs in a text box's story, and locates the text position of an
 * anchored box. A hidden run is a marker unit, whose ref holds the type, followed by units that
 * carry one data byte each. Offsets are unit indices into the story, so a deletion shifts
 * everything after it. Deletions first keep the units for undo, then erase them.
 */
#include "xpress/XPStoryRuns.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"

using namespace xpm;

namespace {

// Before units [at, at + removed) of the box's story go: kept for undo.
void KeepErased(boxid box, Document& d, Story& s, SInt32 at, SInt32 removed) {
  // The box lookup is not tested: callers have already got a story for this same box from
  // TextStoryOf.
  KeepUnits(d, FindBox(box)->story, s, at, removed, 0);
}

// kXPHiddenAnyType covers markers only; anchors have to be asked for by kXPHiddenAnchorType.
bool Matches(const Unit& u, OSType type) {
  if (u.special == kHiddenMarker) return type == kXPHiddenAnyType || OSType(u.ref) == type;
  // An anchored box takes three positions; its first one stands for the run.
  return u.special == kAnchor && type == kXPHiddenAnchorType;
}

bool IsMarker(const Story& s, SInt32 at) {
  return at >= 0 && at < SInt32(s.units.size()) && s.units[size_t(at)].special == kHiddenMarker;
}

// The end is exclusive: a marker at 5 with data at 6 to 8 gives 9, and a marker without data gives
// 6.
SInt32 DataEnd(const Story& s, SInt32 marker) {
  SInt32 e = marker + 1;
  while (e < SInt32(s.units.size()) && s.units[size_t(e)].special == kHiddenByte) ++e;
  return e;
}

}  // namespace

// Forward includes the unit at `from`, backward starts just before it. With an anchor at 10 to 12,
// forward from 11 passes over it, while backward from 12 returns 10. No match gives -1.
SInt32 xtfindhidden(boxid text, SInt32 from, OSType type, Boolean forward) {
  Story* s = TextStoryOf(text);
  if (!s) return -1;
  const SInt32 n = SInt32(s->units.size());
  if (forward) {
    for (SInt32 i = std::max<SInt32>(from, 0); i < n; ++i) {
      const Unit& u = s->units[size_t(i)];
      if (!Matches(u, type)) continue;
      // Comparing ref as well keeps two different anchored boxes side by side apart.
      if (u.special == kAnchor && i > 0 && s->units[size_t(i) - 1].special == kAnchor &&
          s->units[size_t(i) - 1].ref == u.ref)
        continue;  // inside an anchor
      return i;
    }
  } else {
    for (SInt32 i = std::min(from, n) - 1; i >= 0; --i) {
      const Unit& u = s->units[size_t(i)];
      if (!Matches(u, type)) continue;
      if (u.special == kAnchor) {
        while (i > 0 && s->units[size_t(i) - 1].special == kAnchor && s->units[size_t(i) - 1].ref == u.ref) --i;
      }
      return i;
    }
  }
  return -1;
}

SInt32 xthiddendataend(boxid text, SInt32 marker) {
  Story* s = TextStoryOf(text);
  if (!s || !IsMarker(*s, marker)) return -1;
  return DataEnd(*s, marker);
}

OSErr xtgethiddenrun(boxid text, SInt32 marker, OSType* type, std::string* bytes) {
  Story* s = TextStoryOf(text);
  if (!s || !IsMarker(*s, marker)) return paramErr;
  if (type) *type = OSType(s->units[size_t(marker)].ref);
  if (bytes) {
    // The end is exclusive and the marker holds no data, hence the 1 taken off in the reserve.
    const SInt32 end = DataEnd(*s, marker);
    try {
      bytes->clear();
      bytes->reserve(size_t(end - marker - 1));
      for (SInt32 i = marker + 1; i < end; ++i) bytes->push_back(char(s->units[size_t(i)].c));
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
  }
  return noErr;
}

OSErr xtdeletehidden(boxid text, SInt32 marker) {
  Document* d;
  Story* s = TextStoryOf(text, &d);
  if (!s || !IsMarker(*s, marker)) return paramErr;
  const SInt32 e = DataEnd(*s, marker);
  // Has to run while the units are still in the story, since they are what undo puts back.
  KeepErased(text, *d, *s, marker, e - marker);
  s->units.erase(s->units.begin() + marker, s->units.begin() + e);
  d->changed = true;
  return noErr;
}

// Deletes runs whose marker lies in the range, with all their data even past its end, and gives
// back the range in order and adjusted. Data whose marker lies before the range stays.
OSErr xtdeletehiddenrange(boxid text, OSType type, SInt32* start, SInt32* end) {
  Document* d;
  Story* s = TextStoryOf(text, &d);
  if (!s || !start || !end) return paramErr;
  SInt32 a = std::clamp(std::min(*start, *end), 0, SInt32(s->units.size()));
  SInt32 b = std::clamp(std::max(*start, *end), 0, SInt32(s->units.size()));
  SInt32 origA = a;
  // Going backwards, an erase moves only units already visited, so the indices still to come stay
  // right.
  for (SInt32 i = b - 1; i >= origA; --i) {
    const Unit& u = s->units[size_t(i)];
    if (u.special != kHiddenMarker || (type != kXPHiddenAnyType && OSType(u.ref) != type)) continue;
    const SInt32 e = DataEnd(*s, i);
    const SInt32 gone = e - i;
    KeepErased(text, *d, *s, i, gone);
    s->units.erase(s->units.begin() + i, s->units.begin() + e);
    // Only the part of the run inside the range shortens it: with b = 10 and a run from 8 to 12, 4
    // units go but b drops by 2, to 8.
    b -= std::min(gone, std::max<SInt32>(b - i, 0));
    d->changed = true;
  }
  *start = a;
  *end = std::max(a, b);
  return noErr;
}

OSErr xtgetanchorpos(boxid anchored, boxid* text, SInt32* offset) {
  Document* d;
  Box* a = FindBox(anchored, &d);
  if (!a || !a->rec.anchored) return paramErr;
  for (Box& b : d->boxes) {
    // Only the first box of a chain is searched, so `text` names that box even if the anchor shows
    // in a later one.
    if (b.rec.kind != kXPTextBox || b.prev != kXPNoBox) continue;
    auto it = d->stories.find(b.story);
    if (it == d->stories.end()) continue;
    const std::vector<Unit>& u = it->second.units;
    for (size_t i = 0; i < u.size(); ++i)
      if (u[i].special == kAnchor && u[i].ref == anchored) {
        if (text) *text = b.id;
        if (offset) *offset = SInt32(i);
        return noErr;
      }
  }
  return paramErr;
}
