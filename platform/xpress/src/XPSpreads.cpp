#include "xpress/XPSpreads.h"

#include <algorithm>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"

using namespace xpm;

namespace {

SInt16 gQuietCommands = 0;

// The spread of a box: its document page while it lies on one; 0 otherwise.
SInt16 SpreadOf(const Document& d, const Box& b) {
  const SInt16 masters = SInt16(d.masters.size());
  if (b.page <= masters || b.page >= kXPPasteboardPage || b.rec.anchored) return 0;
  return SInt16(b.page - masters);
}

}  // namespace

OSErr xtgetspreadpages(XPDocRef doc, SInt16 spread, std::vector<SInt16>* hostPages) {
  Document* d = FindDoc(doc);
  if (!d || !hostPages || spread < 1 || size_t(spread) > d->pages.size()) return paramErr;
  hostPages->assign(1, SInt16(d->masters.size() + size_t(spread)));
  return noErr;
}

OSErr xtpage2spread(XPDocRef doc, SInt16 page, SInt16* spread, SInt16* hostPage) {
  Document* d = FindDoc(doc);
  if (!d || page < 1 || size_t(page) > d->pages.size()) return paramErr;
  if (spread) *spread = page;
  if (hostPage) *hostPage = SInt16(d->masters.size() + size_t(page));
  return noErr;
}

boxid xtfirstbox(XPDocRef doc, SInt16 spread, SInt16 order) {
  Document* d = FindDoc(doc);
  if (!d || order != kXPStackingOrder) return kXPNoBox;
  for (const Box& b : d->boxes)
    if (SpreadOf(*d, b) == spread) return b.id;
  return kXPNoBox;
}

boxid xtnextbox(boxid box, SInt16 order) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || order != kXPStackingOrder) return kXPNoBox;
  const SInt16 spread = SpreadOf(*d, *b);
  if (spread == 0) return kXPNoBox;
  for (size_t i = size_t(b - d->boxes.data()) + 1; i < d->boxes.size(); ++i)
    if (SpreadOf(*d, d->boxes[i]) == spread) return d->boxes[i].id;
  return kXPNoBox;
}

OSErr xtgetboxlayerstate(boxid box, Boolean* visible, Boolean* locked) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b) return paramErr;
  bool v = true, l = false;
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
  std::shared_ptr<Document> state = std::move(d->undoState);
  const SInt32 steps = d->undoSteps;
  *d = *state;
  d->undoState.reset();
  d->undoSteps = steps;
  d->changed = true;
  return noErr;
}

OSErr xtdocommand(SInt32 command) {
  if (command != kXPCmdDeletePicture) return paramErr;
  if (gDocs.empty()) return paramErr;
  Document& d = gDocs.front();
  Box* b = FindBox(d.curbox);
  if (!b || (b->rec.kind != kXPPictBox && b->rec.kind != kXPEmptyPictBox)) return paramErr;
  if (!gQuietCommands) return userCanceledErr;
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
void xtsetsyssetting(SInt16 which, SInt16 value) {
  if (which == kXPSysQuietCommands) gQuietCommands = value;
}

void OzXPSetSlugsLocked(slugcollref coll, Boolean locked) {
  if (coll) coll->locked = locked;
}
