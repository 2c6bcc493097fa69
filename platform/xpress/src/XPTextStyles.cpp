#include "xpress/XPTextStyles.h"

#include <cstring>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"

using namespace xpm;

namespace {

SInt32 KindOf(const Story& s, const Unit& u) {
  switch (u.special) {
    case kHiddenMarker: return u.ref;
    case kHiddenByte: return kXPRunHiddenChunk;
    case kAnchor: return kXPRunAnchor;
    default: {
      SInt32 k = s.cattrs[size_t(u.cattr)].rec.specialkind;
      return k >= kXPRunPrevPage && k <= kXPRunNextPage ? k : kXPRunText;
    }
  }
}

// The runs of a text box's story from its start, each appended by next, which gives the
// position after it: paramErr without a story or list, memFullErr when memory runs out.
template <class Run, class Next>
OSErr ListRuns(boxid box, std::vector<Run>* runs, Next next) {
  Story* s = TextStoryOf(box);
  if (!s || !runs) return paramErr;
  try {
    runs->clear();
    for (size_t i = 0; i < s->units.size();) i = next(*s, i, runs);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

}  // namespace

OSErr xtgetcharruns(boxid box, std::vector<xtcharrun>* runs) {
  return ListRuns(box, runs, [](const Story& s, size_t i, std::vector<xtcharrun>* out) {
    const Unit& u = s.units[i];
    const SInt32 kind = KindOf(s, u);
    size_t j = i + 1;
    if (u.special == kAnchor) {
      while (j < s.units.size() && j < i + 3 && s.units[j].special == kAnchor && s.units[j].ref == u.ref) ++j;
    } else if (u.special != kHiddenMarker) {
      while (j < s.units.size() && s.units[j].special == u.special && s.units[j].cattr == u.cattr &&
             KindOf(s, s.units[j]) == kind)
        ++j;
    }
    const CharAttr& a = s.cattrs[size_t(u.cattr)];
    out->push_back(xtcharrun{SInt32(j - i), kind, a.rec, a.style});
    return j;
  });
}

OSErr xtgetpararuns(boxid box, std::vector<xtpararun>* runs) {
  return ListRuns(box, runs, [](const Story& s, size_t i, std::vector<xtpararun>* out) {
    size_t j = i;
    while (j < s.units.size() && !(s.units[j].special == kText && s.units[j].c == 13)) ++j;
    if (j < s.units.size()) ++j;
    // A paragraph's formats are those of its first position, as the host reports them.
    const ParaAttr& p = s.pattrs[size_t(s.units[i].pattr)];
    out->push_back(xtpararun{SInt32(j - i), p.rec, p.style, p.tabs});
    return j;
  });
}

boxid xtgetanchoredbox(boxid textbox, SInt32 offset) {
  Story* s = TextStoryOf(textbox);
  if (!s || offset < 0 || size_t(offset) >= s->units.size()) return kXPNoBox;
  const Unit& u = s->units[size_t(offset)];
  return u.special == kAnchor ? boxid(u.ref) : kXPNoBox;
}
