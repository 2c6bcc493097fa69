/*
 * Answers questions about boxes, and changes them, on the document model: look, layer, placed PDF
 * page, order on a page and selection. Each call looks its box or document up afresh by id and
 * reports an unknown one by an error or an empty value. A box without a stored specification gets
 * one computed at each read, until xtsetboxspec stores one.
 */
#include "xpress/XPBoxSpecs.h"

#include <algorithm>
#include <cstring>

#include "XPModel.h"
#include "mac/MacErrors.h"

using namespace xpm;

namespace {

boxspec Defaults(const Box& b) {
  boxspec s{};
  const bool line = b.rec.kind == kXPLineBox;
  s.shape = line ? 1 : 5;
  s.framecolor = 1;
  s.gapcolor = 0;
  s.frameshade = s.frame2 = s.gap2 = kFixedOne;
  s.gapshade = line ? kFixedOne : 0;
  s.runtype = line ? 0 : 1;
  s.bgcolor = 0;
  s.blendcolor = 1;
  s.bgshade = s.bg2 = kFixedOne;
  s.blend1 = s.blend2 = kFixedOne;
  // The insets follow the box record's single inset, so a box that never had a specification set
  // reports changes to that inset.
  for (Fixed& i : s.insets) i = b.rec.inset;
  return s;
}

}  // namespace

OSErr xtgetboxspec(boxid box, boxspec* spec) {
  Box* b = FindBox(box);
  if (!b || !spec) return paramErr;
  *spec = b->hasSpec ? b->spec : Defaults(*b);
  return noErr;
}

OSErr xtsetboxspec(boxid box, const boxspec* spec) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || !spec) return paramErr;
  // Runs before the first write, while the box still holds its old values.
  KeepBox(*d, *b);
  b->spec = *spec;
  // Ends the name even when the caller filled all its bytes.
  b->spec.name[63] = 0;
  b->hasSpec = true;
  d->changed = true;
  return noErr;
}

boxid xtgetnextbox(boxid box) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b) return kXPNoBox;
  auto it = std::find_if(d->boxes.begin(), d->boxes.end(), [&](const Box& x) { return x.id == box; });
  // Steps past the box itself, then skips boxes of other pages.
  for (++it; it != d->boxes.end(); ++it)
    if (it->page == b->page) return it->id;
  return kXPNoBox;
}

std::vector<boxid> xtgetselectedboxes(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? d->selection : std::vector<boxid>{};
}

OSErr OzXPSelectBoxes(XPDocRef doc, const std::vector<boxid>& boxes) {
  Document* d = FindDoc(doc);
  if (!d) return paramErr;
  // Checks the whole list first, so one bad box leaves the old selection as it was.
  for (boxid b : boxes) {
    Document* owner;
    if (!FindBox(b, &owner) || owner != d) return paramErr;
  }
  d->selection = boxes;
  return noErr;
}

OSErr xtgetlayername(XPDocRef doc, SInt16 layer, QXStringRef* name) {
  Document* d = FindDoc(doc);
  if (!d || !name || layer < 1 || size_t(layer) > d->layers.size()) return paramErr;
  const std::u16string& n = d->layers[size_t(layer) - 1].name;
  return OSErr(QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(n.data()), SInt32(n.size()), name));
}

SInt16 xtgetboxlayer(boxid box) {
  Box* b = FindBox(box);
  return b ? b->layer : 0;
}

OSErr xtgetplacedpdf(boxid box, SInt16* pageindex, SInt16* crop) {
  Box* b = FindBox(box);
  if (!b) return paramErr;
  // A negative page index means no PDF is placed.
  if (b->pdfpage < 0) return fnfErr;
  if (pageindex) *pageindex = b->pdfpage;
  if (crop) *crop = b->pdfcrop;
  return noErr;
}

OSErr OzXPSetPlacedPDF(boxid box, SInt16 pageindex, SInt16 crop) {
  Box* b = FindBoxToChange(box);
  if (!b || b->rec.kind != kXPPictBox) return paramErr;
  b->pdfpage = pageindex;
  b->pdfcrop = crop;
  return noErr;
}
