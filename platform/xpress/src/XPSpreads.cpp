/*
 * Maps document pages to spreads, walks a spread's boxes in stacking order, undoes the last step
 * and runs the picture deletion command. A spread is one document page here, and host page numbers
 * count the masters first, so the two differ by the number of masters. The box walk uses an order
 * cached per document and rebuilt when the document's box serial moves on. Undo puts the document
 * together again from what was kept before each change, so code that changes a box or story must
 * have it kept first. Debug builds check both the cached order and the undone state, and abort on
 * a difference.
 */
#include "xpress/XPSpreads.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "XPModel.h"
#include "mac/MacErrors.h"

using namespace xpm;

namespace {

// Shared by all documents. While it is zero, xtdocommand refuses to delete a picture and returns
// userCanceledErr.
SInt16 gQuietCommands = 0;

// The spread of a box: its document page while it lies on one; 0 otherwise.
SInt16 SpreadOf(const Document& d, const Box& b) {
  // With 2 masters, host pages 1 and 2 are masters and page 5 is spread 3. Anchored boxes give 0
  // whatever their page, so the spread walks pass over them.
  const SInt16 masters = SInt16(d.masters.size());
  if (b.page <= masters || b.page >= kXPPasteboardPage || b.rec.anchored) return 0;
  return SInt16(b.page - masters);
}

#ifndef NDEBUG
// Whether the undo gave back exactly what the step found (debug builds check every undo).
bool SameSlugs(const OzXPSlugs& a, const OzXPSlugs& b) { return a.items == b.items && a.locked == b.locked; }

// Compares the raw bytes, so padding and the unused tail of a fixed-size array count as well. A
// kept copy therefore has to match in those bytes too.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Position matters: the same boxes in another stacking order count as different.
bool SameBoxes(const std::vector<Box>& a, const std::vector<Box>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Box &x = a[i], &y = b[i];
    if (x.id != y.id || !SameBytes(x.rec, y.rec) || x.page != y.page || x.layer != y.layer || x.group != y.group ||
        x.next != y.next || x.prev != y.prev || x.story != y.story || !SameSlugs(x.slugs[0], y.slugs[0]) ||
        !SameSlugs(x.slugs[1], y.slugs[1]) || x.pictpath != y.pictpath || x.owner != y.owner ||
        x.members != y.members || x.hasSpec != y.hasSpec || !SameBytes(x.spec, y.spec) || x.pdfpage != y.pdfpage ||
        x.pdfcrop != y.pdfcrop)
      return false;
  }
  return true;
}

// Both maps iterate by ascending story id, so stepping them together pairs equal ids, and a
// missing or extra id shows up as a difference.
bool SameStories(const std::map<SInt32, Story>& a, const std::map<SInt32, Story>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    const Story &x = i->second, &y = j->second;
    if (i->first != j->first || x.units.size() != y.units.size() || x.cattrs.size() != y.cattrs.size() ||
        x.pattrs.size() != y.pattrs.size())
      return false;
    for (size_t k = 0; k < x.units.size(); ++k) {
      const Unit &u = x.units[k], &v = y.units[k];
      if (u.c != v.c || u.special != v.special || u.cattr != v.cattr || u.pattr != v.pattr || u.ref != v.ref)
        return false;
    }
    for (size_t k = 0; k < x.cattrs.size(); ++k)
      if (!SameBytes(x.cattrs[k].rec, y.cattrs[k].rec) || x.cattrs[k].style != y.cattrs[k].style) return false;
    for (size_t k = 0; k < x.pattrs.size(); ++k) {
      const ParaAttr &p = x.pattrs[k], &q = y.pattrs[k];
      if (!SameBytes(p.rec, q.rec) || p.style != q.style || p.tabs.size() != q.tabs.size() ||
          (!p.tabs.empty() && std::memcmp(p.tabs.data(), q.tabs.data(), p.tabs.size() * sizeof(tabrec)) != 0))
        return false;
    }
  }
  return true;
}
#endif

}  // namespace

OSErr xtgetspreadpages(XPDocRef doc, SInt16 spread, std::vector<SInt16>* hostPages) {
  Document* d = FindDoc(doc);
  if (!d || !hostPages || spread < 1 || size_t(spread) > d->pages.size()) return paramErr;
  // The list always has one entry, as a spread is one page: with 2 masters, spread 3 gives host
  // page 5.
  hostPages->assign(1, SInt16(d->masters.size() + size_t(spread)));
  return noErr;
}

// Takes a document page counted from 1 without the masters. Either result pointer may be null.
OSErr xtpage2spread(XPDocRef doc, SInt16 page, SInt16* spread, SInt16* hostPage) {
  Document* d = FindDoc(doc);
  if (!d || page < 1 || size_t(page) > d->pages.size()) return paramErr;
  if (spread) *spread = page;
  if (hostPage) *hostPage = SInt16(d->masters.size() + size_t(page));
  return noErr;
}

namespace {

// The boxes of each spread in stacking order, made again after any change to the boxes
// (Document::boxesSerial), so that a walk over the spreads is linear in the boxes.
struct SpreadOrder {
  // The Document::boxesSerial this order was built from; 0 means not built yet.
  UInt64 serial = 0;
  // Indexed by the spread number itself, so slot 0 stays unused and an empty spread holds
  // kXPNoBox.
  std::vector<boxid> first;                // by spread
  std::unordered_map<boxid, boxid> next;  // the next box of the same spread
};
std::unordered_map<XPDocRef, SpreadOrder> gSpreadOrders;

// Returns the cached order, rebuilding it in one pass over the boxes if the serial differs. The
// reference points into gSpreadOrders, and a later rebuild for the same document overwrites what
// it shows.
const SpreadOrder& OrderOf(Document& d) {
  SpreadOrder& o = gSpreadOrders[d.ref];
  if (o.serial == d.boxesSerial && d.boxesSerial != 0) return o;
  // Serial 0 equals that of a fresh entry and would look up to date, so the document gets a serial
  // before it is recorded.
  if (d.boxesSerial == 0) BoxesChanged(d);
  o.serial = d.boxesSerial;
  o.first.assign(d.pages.size() + 1, kXPNoBox);
  o.next.clear();
  std::vector<boxid> last(d.pages.size() + 1, kXPNoBox);
  for (const Box& b : d.boxes) {
    const SInt16 s = SpreadOf(d, b);
    if (s == 0 || size_t(s) >= last.size()) continue;
    // Boxes 7, 8, 9 on spreads 1, 2, 1 give first[1] = 7, first[2] = 8 and next[7] = 9. A box with
    // no later one on its spread gets no entry in next, which ends the walk.
    if (last[size_t(s)] == kXPNoBox) o.first[size_t(s)] = b.id;
    else o.next[last[size_t(s)]] = b.id;
    last[size_t(s)] = b.id;
  }
  return o;
}

#ifndef NDEBUG
// Debug builds check every answer of the order against a scan of the boxes.
void CheckOrder(boxid got, boxid scanned, const char* call) {
  if (got == scanned) return;
  std::fprintf(stderr, "%s: the box order by spread gave %d, the boxes say %d\n", call, int(got), int(scanned));
  std::abort();
}
#endif

}  // namespace

// Only stacking order is supported. Another order, an unknown document or a spread past the last
// page gives kXPNoBox.
boxid xtfirstbox(XPDocRef doc, SInt16 spread, SInt16 order) {
  Document* d = FindDoc(doc);
  if (!d || order != kXPStackingOrder) return kXPNoBox;
  const SpreadOrder& o = OrderOf(*d);
  const boxid got = spread >= 1 && size_t(spread) < o.first.size() ? o.first[size_t(spread)] : kXPNoBox;
#ifndef NDEBUG
  boxid scanned = kXPNoBox;
  for (const Box& b : d->boxes)
    if (SpreadOf(*d, b) == spread) {
      scanned = b.id;
      break;
    }
  CheckOrder(got, scanned, "xtfirstbox");
#endif
  return got;
}

// Takes the spread from the box itself, so a box on a master, on the pasteboard or anchored has no
// next box.
boxid xtnextbox(boxid box, SInt16 order) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || order != kXPStackingOrder) return kXPNoBox;
  const SInt16 spread = SpreadOf(*d, *b);
  if (spread == 0) return kXPNoBox;
  const SpreadOrder& o = OrderOf(*d);
  const auto it = o.next.find(box);
  const boxid got = it == o.next.end() ? kXPNoBox : it->second;
#ifndef NDEBUG
  boxid scanned = kXPNoBox;
  for (size_t i = size_t(b - d->boxes.data()) + 1; i < d->boxes.size(); ++i)
    if (SpreadOf(*d, d->boxes[i]) == spread) {
      scanned = d->boxes[i].id;
      break;
    }
  CheckOrder(got, scanned, "xtnextbox");
#endif
  return got;
}

OSErr xtgetboxlayerstate(boxid box, Boolean* visible, Boolean* locked) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b) return paramErr;
  bool v = true, l = false;
  // Layers are numbered from 1, so layer 1 is layers[0]. A box whose layer number matches no layer
  // counts as visible and unlocked.
  if (b->layer >= 1 && size_t(b->layer) <= d->layers.size()) {
    v = d->layers[size_t(b->layer) - 1].visible;
    l = d->layers[size_t(b->layer) - 1].locked;
  }
  if (visible) *visible = v;
  if (locked) *locked = l;
  return noErr;
}

OSErr xtundo(XPDocRef doc) {
  Document* d = FindDoc(doc);
  if (!d || !d->undoState || d->undoDepth != 0) return paramErr;
  UndoStep& u = *d->undoState;
  // The boxes in the order the step found them, each as it was then; the stories of that time
  // as they were.
  std::unordered_map<boxid, Box*> now, kept;
  // These are pointers into d->boxes and u.boxes, so neither vector may grow or shrink until the
  // loop below is done.
  for (Box& b : d->boxes) now.emplace(b.id, &b);
  for (Box& b : u.boxes) kept.emplace(b.id, &b);
  std::vector<Box> boxes;
  boxes.reserve(u.order.size());
  // Kept copies win over live boxes. Boxes made since the step began are not in u.order and so
  // drop out.
  for (boxid id : u.order) {
    if (auto k = kept.find(id); k != kept.end()) {
      boxes.push_back(std::move(*k->second));
    } else {
      auto live = now.find(id);
      if (live == now.end()) {
        std::fputs("xtundo: a box went without being kept for undo\n", stderr);
        std::abort();
      }
      boxes.push_back(std::move(*live->second));
    }
  }
  std::map<SInt32, Story> stories = std::move(d->stories);
  // Stories numbered above the step's lastStory were made during it: with lastStory 4, story 5 and
  // later go.
  stories.erase(stories.upper_bound(u.rest.lastStory), stories.end());
  for (auto& [id, s] : u.stories) stories[id] = std::move(s);
  // The edits backwards: a story kept whole was kept after the edits noted for it.
  for (auto e = u.edits.rbegin(); e != u.edits.rend(); ++e) {
    auto it = stories.find(e->story);
    if (it == stories.end()) {
      std::fputs("xtundo: an edited story went without being kept for undo\n", stderr);
      std::abort();
    }
    Story& s = it->second;
    const auto at = s.units.begin() + e->at;
    const auto from = u.removedUnits[e->pool].begin() + std::ptrdiff_t(e->from);
    // For an edit at 10 that added 3 units and removed 2, units 10 to 12 go and the 2 kept ones
    // return at 10. The iterator is taken afresh for the insert because the erase invalidates the
    // old one.
    s.units.erase(at, at + e->added);
    s.units.insert(s.units.begin() + e->at, from, from + std::ptrdiff_t(e->removed));
    // Cuts the attribute lists back to their length at the edit; the units just put back index
    // only attributes from before it.
    s.cattrs.erase(s.cattrs.begin() + std::ptrdiff_t(e->cattrs), s.cattrs.end());
    s.pattrs.erase(s.pattrs.begin() + std::ptrdiff_t(e->pattrs), s.pattrs.end());
  }
#ifndef NDEBUG
  if (!SameBoxes(boxes, u.auditBoxes) || !SameStories(stories, u.auditStories)) {
    std::fputs("xtundo: a change since the step began was not kept for undo\n", stderr);
    std::abort();
  }
#endif
  // The assignment from rest overwrites the whole document, so the step count is saved and the
  // undo state moved to a local first; otherwise rest would be destroyed while being read.
  const SInt32 steps = d->undoSteps;
  std::shared_ptr<UndoStep> state = std::move(d->undoState);
  *d = std::move(state->rest);
  d->boxes = std::move(boxes);
  d->stories = std::move(stories);
  // The step is used up: a second undo finds no state and returns paramErr.
  d->undoState.reset();
  d->undoSteps = steps;
  d->changed = true;
  // The cached spread order still describes the boxes from before the undo, so it has to be made
  // stale.
  BoxesChanged(*d);
  return noErr;
}

// Works on the current box of the front document, which must be a picture box. The box stays and
// only its picture data is cleared.
OSErr xtdocommand(SInt32 command) {
  if (command != kXPCmdDeletePicture) return paramErr;
  if (gDocs.empty()) return paramErr;
  Document& d = gDocs.front();
  Box* b = FindBox(d.curbox);
  if (!b || (b->rec.kind != kXPPictBox && b->rec.kind != kXPEmptyPictBox)) return paramErr;
  if (!gQuietCommands) return userCanceledErr;
  // Must come before the first field changes, or undo would bring back a box already emptied.
  KeepBox(d, *b);
  b->rec.haspict = 0;
  b->rec.picttype = 0;
  b->rec.pictwidth = b->rec.pictheight = 0;
  b->rec.pictbounds = fixedrect{0, 0, 0, 0};
  b->pictpath.clear();
  b->owner = 0;
  d.changed = true;
  return noErr;
}

SInt16 xtgetsyssetting(SInt16 which) { return which == kXPSysQuietCommands ? gQuietCommands : 0; }
// Settings other than kXPSysQuietCommands are ignored here and read as 0.
void xtsetsyssetting(SInt16 which, SInt16 value) {
  if (which == kXPSysQuietCommands) gQuietCommands = value;
}

void OzXPSetSlugsLocked(slugcollref coll, Boolean locked) {
  if (!coll) return;
  // The lock is part of what undo compares, so a box's collection goes through FindBoxToChange
  // before the flag changes. A collection with no box skips this.
  if (coll->box != kXPNoBox) FindBoxToChange(coll->box);
  coll->locked = locked;
}
