// Pages, boxes and slugs of the QuarkXPress substitute (xpress/XPLayout.h) over the
// document model of XPModel.h: sections, in order, pages (masters, document pages,
// sections, page names), boxes (making, records, chains, groups, geometry), slugs of
// boxes, pages and documents, and changes, the window and undo. What a reader must know:
// host page numbers count the masters first (1 .. masters, then the document pages), the
// pasteboard is kXPPasteboardPage, and a boxid is found again by FindBox across every
// open document.
#include "xpress/XPLayout.h"

#include <algorithm>
#include <climits>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

using namespace xpm;

namespace xpm {

// Shared by all documents, so an id names one box across them. Undo also compares against it to
// tell which boxes were made during a step.
boxid gLastBox = 0;

Box* FindBox(boxid box, Document** doc) {
  if (box == kXPNoBox) return nullptr;
  // Walks ask for one box many times and then for the next one: the last place found and
  // the one after it are looked at first.
  static size_t lastDoc = 0, lastBox = 0;
  // The remembered place is only a guess. Bounds and id are checked again, so after boxes or
  // documents have moved the worst outcome is the full search below.
  if (lastDoc < gDocs.size()) {
    Document& d = gDocs[lastDoc];
    for (size_t i : {lastBox, lastBox + 1})
      if (i < d.boxes.size() && d.boxes[i].id == box) {
        lastBox = i;
        if (doc) *doc = &d;
        return &d.boxes[i];
      }
  }
  for (size_t di = 0; di < gDocs.size(); ++di)
    for (size_t bi = 0; bi < gDocs[di].boxes.size(); ++bi)
      if (gDocs[di].boxes[bi].id == box) {
        lastDoc = di;
        lastBox = bi;
        if (doc) *doc = &gDocs[di];
        return &gDocs[di].boxes[bi];
      }
  return nullptr;
}

// One counter serves all documents, so a value is not given out twice. KeepBox calls this too, so
// a box about to be changed counts as well as one added or removed.
void BoxesChanged(Document& d) {
  static UInt64 serial = 0;
  d.boxesSerial = ++serial;
}

// Call this before changing the box: it stores the box as it stands now.
void KeepBox(Document& d, Box& b) {
  BoxesChanged(d);
  UndoStep* u = d.undoState.get();
  // A box made during the step has no earlier state: if lastBox is 7, box 9 is skipped. keptFor
  // limits the step to one copy, the one from before its first change.
  if (!u || b.id > u->lastBox || b.keptFor == u->serial) return;
  b.keptFor = u->serial;
  u->boxes.push_back(b);
}

void KeepStory(Document& d, SInt32 id, Story& s) {
  UndoStep* u = d.undoState.get();
  // Once a whole story is kept, KeepUnits also stops at this test, since the full copy covers
  // later edits.
  if (!u || id > u->rest.lastStory || s.keptFor == u->serial) return;
  s.keptFor = u->serial;
  u->stories.emplace_back(id, s);
}

// Notes an edit of the text without copying the story. Call it before the units are replaced,
// because the removed range is read from s.units as it stands.
void KeepUnits(Document& d, SInt32 id, Story& s, SInt32 at, SInt32 removed, SInt32 added) {
  UndoStep* u = d.undoState.get();
  if (!u || id > u->rest.lastStory || s.keptFor == u->serial) return;
  if (!u->edits.empty()) {
    // Inside what the last edit put in: undoing that one takes this one back too.
    UnitsEdit& last = u->edits.back();
    // If the last edit was at 10 with 5 added, it covers 10 to 15. A new one at 12 that removes 2
    // and adds 4 ends at 14, so it is merged and added becomes 5 + 4 - 2 = 7.
    if (last.story == id && at >= last.at && at + removed <= last.at + last.added) {
      last.added += added - removed;
      return;
    }
  }
  try {
    std::vector<std::vector<Unit>>& pools = u->removedUnits;
    // A pool is filled only within its reserved capacity, so units already stored are not copied
    // again. Removed units that do not fit open a new pool of at least 4096.
    if (pools.empty() || pools.back().capacity() - pools.back().size() < size_t(removed)) {
      pools.emplace_back();
      pools.back().reserve(std::max<size_t>(size_t(removed), 4096));
    }
    std::vector<Unit>& pool = pools.back();
    // The edit notes where its units start in the pool and how long both attribute lists were
    // beforehand.
    u->edits.push_back(UnitsEdit{id, at, added, pools.size() - 1, pool.size(), size_t(removed), s.cattrs.size(),
                                 s.pattrs.size()});
    pool.insert(pool.end(), s.units.begin() + at, s.units.begin() + at + removed);
  } catch (const std::bad_alloc&) {
    d.undoState.reset();  // without memory the step cannot be undone
  }
}

void KeepStory(Document& d, SInt32 id) {
  auto it = d.stories.find(id);
  if (it != d.stories.end()) KeepStory(d, id, it->second);
}

// For callers about to write to the box: the undo copy is made first. The pointer holds until a
// box is added to or removed from the document, and *doc is not set if the box is not found.
Box* FindBoxToChange(boxid box, Document** doc) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b) return nullptr;
  KeepBox(*d, *b);
  if (doc) *doc = d;
  return b;
}

}  // namespace xpm

namespace {

SInt16 gToolMode = kXPContentTool;

// A box's slug collection about to change: the box is kept for undo first.
void KeepSlugs(slugcollref coll) {
  if (coll->box != kXPNoBox) FindBoxToChange(coll->box);
}
bool gUndoRecording = true;

bool ValidPage(const Document& d, SInt16 hostPage) {
  // With 2 masters and 5 pages the numbers 1 to 7 are valid, and the pasteboard besides.
  return hostPage == kXPPasteboardPage || (hostPage >= 1 && size_t(hostPage) <= d.masters.size() + d.pages.size());
}

QXStringRef Make(const std::u16string& s, OSErr* err) {
  QXStringRef out = nullptr;
  *err = OSErr(QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(s.data()), SInt32(s.size()), &out));
  return out;
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string Roman(SInt32 n, bool upper) {
  static const struct { int v; const char* s; } table[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                          {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                          {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                          {1, "i"}};
  // Zero, negative numbers and those above 3999 come out as plain decimal digits.
  if (n <= 0 || n > 3999) return Ascii(std::to_string(n));
  std::string out;
  // Works because the table runs downwards and includes the subtractive pairs: 1994 takes m, cm,
  // xc and iv, giving "mcmxciv".
  for (auto& t : table)
    while (n >= t.v) {
      out += t.s;
      n -= t.v;
    }
  if (upper) std::transform(out.begin(), out.end(), out.begin(), ::toupper);
  return Ascii(out);
}

std::u16string Letters(SInt32 n, bool upper) {
  if (n <= 0) return Ascii(std::to_string(n));
  std::string out;
  while (n > 0) {
    // These digits run from 1 to 26 with no zero, hence n - 1. For 28, 27 % 26 = 1 gives b, then n
    // = 27 / 26 = 1 gives a in front: "ab". 26 is "z" and 27 is "aa".
    out.insert(out.begin(), char((upper ? 'A' : 'a') + (n - 1) % 26));
    n = (n - 1) / 26;
  }
  return Ascii(out);
}

}  // namespace

// The numbers are 16.16, so the product carries 32 fraction bits and needs 64 bits until the
// shift: 0x18000 * 0x20000 becomes 0x30000, that is 1.5 * 2 = 3.
Fixed xtfixmul(Fixed a, Fixed b) { return Fixed((SInt64(a) * b) >> 16); }

Fixed xtfixdiv(Fixed a, Fixed b) {
  // Dividing by zero gives the largest value with the sign of a; 0 / 0 counts as positive.
  if (b == 0) return (a < 0) ? -INT32_MAX : INT32_MAX;
  // The shift before the division keeps the fraction: 1.0 / 3.0 is (65536 << 16) / 196608 = 21845.
  // Quotients too large for Fixed are clamped below.
  SInt64 q = (SInt64(a) << 16) / b;
  return Fixed(std::clamp<SInt64>(q, -INT32_MAX, INT32_MAX));
}

// ---- Pages ----

SInt16 xtnumpages(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? SInt16(d->pages.size()) : -1;
}

SInt16 xtnummasters(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? SInt16(d->masters.size()) : -1;
}

SInt16 xtnumspreads(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? SInt16(d->pages.size()) : -1;  // single-sided: one page a spread
}

Boolean xtshowsmasters(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d && d->showMasters;
}

SInt16 xtgetpagemaster(XPDocRef doc, SInt16 hostPage) {
  Document* d = FindDoc(doc);
  // Master pages, the pasteboard and numbers out of range have no master and give 0.
  if (!d || hostPage <= SInt16(d->masters.size()) || !ValidPage(*d, hostPage) || hostPage == kXPPasteboardPage)
    return 0;
  // With 2 masters, host page 5 is document page 3, at index 5 - 2 - 1 = 2.
  return d->pages[size_t(hostPage) - d->masters.size() - 1].master;
}

namespace {
// A new string of one text of master page `master` (1-based).
OSErr GetMasterText(XPDocRef doc, SInt16 master, std::u16string Master::*text, QXStringRef* out) {
  // The pointer to member picks the name or the prefix, so both getters share these checks.
  if (!out) return paramErr;
  *out = nullptr;
  Document* d = FindDoc(doc);
  if (!d || master < 1 || size_t(master) > d->masters.size()) return paramErr;
  OSErr err;
  *out = Make(d->masters[size_t(master) - 1].*text, &err);
  return err;
}
}  // namespace

OSErr xtgetmastername(XPDocRef doc, SInt16 master, QXStringRef* name) {
  return GetMasterText(doc, master, &Master::name, name);
}
OSErr xtgetmasterprefix(XPDocRef doc, SInt16 master, QXStringRef* prefix) {
  return GetMasterText(doc, master, &Master::prefix, prefix);
}

OSErr xtgetpagedisplayname(XPDocRef doc, SInt16 hostPage, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  Document* d = FindDoc(doc);
  if (!d || hostPage < 1 || !ValidPage(*d, hostPage) || hostPage == kXPPasteboardPage) return paramErr;
  if (size_t(hostPage) <= d->masters.size()) return xtgetmastername(doc, hostPage, name);
  SInt16 page = SInt16(hostPage - SInt16(d->masters.size()));
  const Section* sec = nullptr;
  // Sections are stored in the order they were set, so the whole list is searched for the one that
  // starts last without starting after this page.
  for (const Section& s : d->sections)
    if (s.page <= page && (!sec || s.page > sec->page)) sec = &s;
  // A section from page 5 with start 1 numbers page 7 as 1 + (7 - 5) = 3; with prefix "A-" and
  // form 2 that reads "A-iii". Pages before the first section show their own position.
  SInt32 number = sec ? sec->start + (page - sec->page) : page;
  SInt16 form = sec ? sec->form : 0;
  std::u16string text = sec ? sec->prefix : u"";
  switch (form) {
    case 1: text += Roman(number, true); break;
    case 2: text += Roman(number, false); break;
    case 3: text += Letters(number, true); break;
    case 4: text += Letters(number, false); break;
    default: text += Ascii(std::to_string(number));
  }
  OSErr err;
  *name = Make(text, &err);
  return err;
}

Fixed xtgetpagewidth(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? d->setup.width : 0;
}

Fixed xtgetpageheight(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? d->setup.height : 0;
}

SInt16 OzXPAddMaster(XPDocRef doc, const std::u16string& prefix, const std::u16string& name) {
  Document* d = FindDoc(doc);
  if (!d || d->masters.size() >= 127) return 0;
  d->masters.push_back(Master{prefix, name, {}});
  BoxesChanged(*d);
  // Pages and boxes keep their place: host page numbers of document pages move up by one.
  for (Box& b : d->boxes)
    if (b.page > SInt16(d->masters.size() - 1) && b.page != kXPPasteboardPage && b.page != kXPNoPage) {
      // The size already counts the new master. Going from 1 to 2, a box on host page 2 passes the
      // test 2 > 1 and moves to 3, while one on master 1 stays.
      KeepBox(*d, b);
      b.page++;
    }
  d->changed = true;
  return SInt16(d->masters.size());
}

OSErr OzXPInsertPages(XPDocRef doc, SInt16 after, SInt16 count, SInt16 master) {
  Document* d = FindDoc(doc);
  // Masters and pages together may not pass 2000. OzXPAddMaster stops at 127 masters, so the
  // unsigned subtraction does not wrap.
  if (!d || after < 0 || size_t(after) > d->pages.size() || count < 1 || master < 0 ||
      size_t(master) > d->masters.size() || d->pages.size() + size_t(count) > 2000 - d->masters.size())
    return paramErr;
  Page p;
  p.master = master;
  d->pages.insert(d->pages.begin() + after, size_t(count), p);
  BoxesChanged(*d);
  // With 1 master and after = 2 this is 1 + 2 + 1 = 4, the host number that document page 3 had
  // before the insertion. An after of 0 puts the new pages in front of page 1.
  SInt16 firstMoved = SInt16(d->masters.size() + size_t(after) + 1);
  for (Box& b : d->boxes)
    if (b.page >= firstMoved && b.page != kXPPasteboardPage && b.page != kXPNoPage) {
      KeepBox(*d, b);
      b.page = SInt16(b.page + count);
    }
  d->changed = true;
  return noErr;
}

void OzXPShowMasters(XPDocRef doc, Boolean show) {
  if (Document* d = FindDoc(doc)) d->showMasters = show;
}

OSErr OzXPSetSection(XPDocRef doc, SInt16 page, const std::u16string& prefix, SInt32 start, SInt16 form) {
  Document* d = FindDoc(doc);
  if (!d || page < 1 || size_t(page) > d->pages.size() || form < 0 || form > 4) return paramErr;
  // A page starts at most one section, so setting it again replaces the old one.
  d->sections.erase(std::remove_if(d->sections.begin(), d->sections.end(), [page](const Section& s) { return s.page == page; }),
                    d->sections.end());
  d->sections.push_back(Section{page, prefix, start, form});
  d->changed = true;
  return noErr;
}

SInt16 OzXPAddLayer(XPDocRef doc, const std::u16string& name, Boolean visible, Boolean locked) {
  Document* d = FindDoc(doc);
  if (!d) return 0;
  d->layers.push_back(Layer{name, bool(visible), bool(locked)});
  d->changed = true;
  // Layers are numbered from 1; the new size is the number of the layer just added, and 0 reports
  // an unknown document.
  return SInt16(d->layers.size());
}

OSErr OzXPSetBoxLayer(boxid box, SInt16 layer) {
  Document* d;
  Box* b = FindBoxToChange(box, &d);
  if (!b || layer < 1 || size_t(layer) > d->layers.size()) return paramErr;
  b->layer = layer;
  d->changed = true;
  return noErr;
}

SInt16 OzXPGetBoxLayer(boxid box) {
  Box* b = FindBox(box);
  return b ? b->layer : 0;
}

// ---- Boxes ----

boxid xtnewbox(XPDocRef doc, SInt16 hostPage, SInt16 tool, const fixedrect* bounds) {
  Document* d = FindDoc(doc);
  // A box of zero width or height is accepted; only inverted bounds are refused.
  if (!d || !bounds || !ValidPage(*d, hostPage) || bounds->bottom < bounds->top || bounds->right < bounds->left)
    return kXPNoBox;
  Box b;
  b.rec.bounds = *bounds;
  b.rec.scaleh = b.rec.scalev = kFixedOne;
  b.rec.shade = kFixedOne;
  b.rec.pictcolor = 1;
  b.rec.positioning = -1;
  b.page = hostPage;
  switch (tool) {
    case kXPTextBoxTool:
      b.rec.kind = kXPTextBox;
      b.rec.columns = 1;
      b.rec.gutter = 12 << 16;
      b.rec.inset = kFixedOne;
      break;
    case kXPPictBoxTool:
      b.rec.kind = kXPEmptyPictBox;
      break;
    case kXPLineTool:
      b.rec.kind = kXPLineBox;
      b.rec.framewidth = kFixedOne;
      break;
    default:
      return kXPNoBox;
  }
  try {
    // A text box starts with a story of its own; the other kinds have none.
    if (b.rec.kind == kXPTextBox) b.story = NewStory(*d);
    b.id = ++gLastBox;
    d->boxes.push_back(std::move(b));
    BoxesChanged(*d);
  } catch (const std::bad_alloc&) {
    return kXPNoBox;
  }
  d->changed = true;
  // b has been moved from by now, so the id is taken from the counter.
  return gLastBox;
}

OSErr xtdisposebox(boxid box) {
  Document* d;
  Box* b = FindBoxToChange(box, &d);
  if (!b) return paramErr;
  // In a chain the neighbours are joined and the story stays with them: removing B from A, B, C
  // leaves A linked to C. A box outside a chain takes its story with it.
  if (b->prev != kXPNoBox || b->next != kXPNoBox) {
    // kXPNoBox finds nothing, so the two ends of a chain need no test of their own. These lookups
    // do not resize the vector, so b stays valid until the erase below.
    Box* p = FindBoxToChange(b->prev);
    Box* n = FindBoxToChange(b->next);
    if (p) p->next = b->next;
    if (n) n->prev = b->prev;
  } else if (b->story) {
    KeepStory(*d, b->story);
    d->stories.erase(b->story);
  }
  // Disposing of a group frees its members; they stay in the document as separate boxes.
  for (boxid m : b->members)
    if (Box* mb = FindBoxToChange(m)) mb->group = kXPNoBox;
  if (Box* g = FindBoxToChange(b->group))
    g->members.erase(std::remove(g->members.begin(), g->members.end(), box), g->members.end());
  if (d->curbox == box) d->curbox = kXPNoBox;
  d->boxes.erase(d->boxes.begin() + (b - d->boxes.data()));
  BoxesChanged(*d);
  d->changed = true;
  return noErr;
}

OSErr xtgetboxrec(boxid box, boxrec* rec) {
  Box* b = FindBox(box);
  if (!b || !rec) return paramErr;
  *rec = b->rec;
  return noErr;
}

OSErr xtsetboxrec(boxid box, const boxrec* rec) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || !rec || rec->bounds.bottom < rec->bounds.top || rec->bounds.right < rec->bounds.left) return paramErr;
  KeepBox(*d, *b);
  boxrec keep = b->rec;
  b->rec = *rec;
  // The kind, the picture's presence and size, and the anchored state are put back after the copy,
  // so a caller cannot change them through the record.
  b->rec.kind = keep.kind;
  b->rec.haspict = keep.haspict;
  b->rec.pictwidth = keep.pictwidth;
  b->rec.pictheight = keep.pictheight;
  b->rec.anchored = keep.anchored;
  if (b->rec.kind == kXPTextBox) b->rec.columns = std::clamp<SInt16>(b->rec.columns, 1, 30);
  d->changed = true;
  return noErr;
}

XPDocRef xtgetboxdoc(boxid box) {
  Document* d;
  return FindBox(box, &d) ? d->ref : kXPNoDoc;
}

SInt16 xtgetboxpage(boxid box) {
  Box* b = FindBox(box);
  return b ? b->page : 0;
}

OSErr xtgetpagepos(boxid box, pagepos* pos) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || !pos) return paramErr;
  pos->page = b->page;
  // With one page a spread, the spread is the document page number: host page 5 with 2 masters
  // gives 3. Masters and the pasteboard give 0.
  pos->spread = (b->page > SInt16(d->masters.size()) && b->page < kXPPasteboardPage)
                    ? SInt16(b->page - SInt16(d->masters.size()))
                    : 0;
  pos->h = b->rec.bounds.left;
  pos->v = b->rec.bounds.top;
  return noErr;
}

std::vector<boxid> xtgetboxes(XPDocRef doc, SInt16 hostPage) {
  std::vector<boxid> out;
  Document* d = FindDoc(doc);
  if (!d) return out;
  // A hostPage of 0 asks for the boxes of the whole document, groups included.
  for (const Box& b : d->boxes)
    if (hostPage == 0 || b.page == hostPage) out.push_back(b.id);
  return out;
}

boxid xtgetcurbox() {
  Document* d = gDocs.empty() ? nullptr : &gDocs.front();
  return d ? d->curbox : kXPNoBox;
}

OSErr xtsetcurbox(boxid box) {
  if (gDocs.empty()) return paramErr;
  Document* d = &gDocs.front();
  if (box != kXPNoBox) {
    Document* owner;
    // The box must belong to the front document, for xtgetcurbox reads the current box from there.
    if (!FindBox(box, &owner) || owner != d) return paramErr;
  }
  d->curbox = box;
  // The selection offsets belonged to the box that was current before.
  d->selStart = d->selEnd = 0;
  d->caretHidden = false;
  return noErr;
}

SInt16 xtgettoolmode() { return gToolMode; }
void xtsettoolmode(SInt16 tool) { gToolMode = tool; }

OSErr xtlinkboxes(boxid from, boxid to) {
  Document *df, *dt;
  Box* a = FindBox(from, &df);
  Box* b = FindBox(to, &dt);
  // The first box must be the end of its chain, and the second must be a different text box of the
  // same document that is not linked yet.
  if (!a || !b || df != dt || a == b || a->rec.kind != kXPTextBox || b->rec.kind != kXPTextBox ||
      a->next != kXPNoBox || b->prev != kXPNoBox || b->next != kXPNoBox)
    return paramErr;
  Story& sb = df->stories[b->story];
  if (!sb.units.empty()) return paramErr;  // only an empty box joins a chain
  // Both boxes and the story about to go are kept before anything changes, so undo gets the
  // unlinked state.
  KeepBox(*df, *a);
  KeepBox(*df, *b);
  KeepStory(*df, b->story);
  // Must precede the change to b->story, which is still the key of the empty story being dropped.
  // From here on sb refers to nothing.
  df->stories.erase(b->story);
  a->next = to;
  b->prev = from;
  b->story = a->story;
  df->changed = true;
  return noErr;
}

boxid xtgetnextlinkedbox(boxid box) {
  Box* b = FindBox(box);
  return b ? b->next : kXPNoBox;
}

boxid xtgetprevlinkedbox(boxid box) {
  Box* b = FindBox(box);
  return b ? b->prev : kXPNoBox;
}

boxid xtgroupboxes(const std::vector<boxid>& boxes) {
  if (boxes.size() < 2) return kXPNoBox;
  Document* d = nullptr;
  // Starts inside out, so that the first box sets all four sides and the others can only widen
  // them.
  fixedrect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (boxid id : boxes) {
    Document* bd;
    Box* b = FindBox(id, &bd);
    // Members must share one document and not be grouped yet. This is settled for the whole list
    // before anything is changed.
    if (!b || (d && bd != d) || b->group != kXPNoBox) return kXPNoBox;
    d = bd;
    r.top = std::min(r.top, b->rec.bounds.top);
    r.left = std::min(r.left, b->rec.bounds.left);
    r.bottom = std::max(r.bottom, b->rec.bounds.bottom);
    r.right = std::max(r.right, b->rec.bounds.right);
  }
  // The group box goes on the page of the first box in the list.
  SInt16 page = FindBox(boxes[0])->page;
  Box g;
  g.id = ++gLastBox;
  g.rec.kind = kXPGroupBox;
  g.rec.bounds = r;
  g.rec.scaleh = g.rec.scalev = g.rec.shade = kFixedOne;
  g.rec.positioning = -1;
  g.page = page;
  g.members = boxes;
  d->boxes.push_back(g);
  BoxesChanged(*d);
  // push_back may have moved the boxes, so the members are looked up again by id.
  for (boxid id : boxes) FindBoxToChange(id)->group = g.id;
  d->changed = true;
  return g.id;
}

std::vector<boxid> xtgetgroupmembers(boxid group) {
  Box* b = FindBox(group);
  return b ? b->members : std::vector<boxid>();
}

boxid xtgetgroup(boxid box) {
  Box* b = FindBox(box);
  return b ? b->group : kXPNoBox;
}

// ---- Slugs ----

slugcollref xtgetboxslugs(boxid box, SInt16 which) {
  Box* b = FindBox(box);
  if (!b || which < 0 || which > 1) return nullptr;
  b->slugs[which].box = box;  // so that a change keeps the box for undo first
  // The pointer leads into the Box itself; fetch it again after boxes have been added to or
  // removed from the document.
  return &b->slugs[which];
}

slugcollref xtgetpageslugs(XPDocRef doc, SInt16 hostPage) {
  Document* d = FindDoc(doc);
  // The pasteboard has no slugs of its own. The pointer returned leads into the masters or pages,
  // so get it again after adding any.
  if (!d || hostPage < 1 || size_t(hostPage) > d->masters.size() + d->pages.size()) return nullptr;
  if (size_t(hostPage) <= d->masters.size()) return &d->masters[size_t(hostPage) - 1].slugs;
  return &d->pages[size_t(hostPage) - d->masters.size() - 1].slugs;
}

slugcollref xtgetdocslugs(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? &d->slugs : nullptr;
}

OSErr xtgetslug(slugcollref coll, OSType type, Handle* copy) {
  if (!copy) return paramErr;
  *copy = nullptr;
  if (!coll) return paramErr;
  auto it = coll->items.find(type);
  if (it == coll->items.end()) return resNotFound;
  // The caller gets a new handle with its own copy of the bytes and has to dispose of it. An empty
  // slug still gives a handle, of size 0.
  Handle h = NewHandle(Size(it->second.size()));
  if (!h) return memFullErr;
  if (!it->second.empty()) BlockMoveData(it->second.data(), *h, Size(it->second.size()));
  *copy = h;
  return noErr;
}

OSErr xtsetslug(slugcollref coll, OSType type, const void* bytes, SInt32 size) {
  if (!coll || size < 0 || (size > 0 && !bytes)) return paramErr;
  // Tested before KeepSlugs, so a refused change adds nothing to the undo step.
  if (coll->locked) return permErr;
  // The box must be copied before the write, or undo would hold the new bytes. Copying does not
  // move the box, so coll stays valid.
  KeepSlugs(coll);
  try {
    coll->items[type] = std::string(static_cast<const char*>(bytes), size_t(size));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSErr xtremoveslug(slugcollref coll, OSType type) {
  if (!coll) return paramErr;
  if (coll->locked) return permErr;
  KeepSlugs(coll);
  // Removing a type that is not there also returns noErr.
  coll->items.erase(type);
  return noErr;
}

Boolean OzXPSlugBytes(slugcollref coll, OSType type, std::string* bytes) {
  if (!coll) return false;
  auto it = coll->items.find(type);
  if (it == coll->items.end()) return false;
  if (bytes) *bytes = it->second;
  return true;
}

std::vector<OSType> OzXPSlugTypes(slugcollref coll) {
  std::vector<OSType> out;
  if (coll)
    for (auto& [t, b] : coll->items) out.push_back(t);
  return out;
}

// ---- Changes, window, undo ----

void xtsetdocchanged(XPDocRef doc) {
  if (Document* d = FindDoc(doc)) d->changed = true;
}

Boolean OzXPDocChanged(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d && d->changed;
}

// A document's window reference is the document reference itself, which is why the window calls
// below look it up with FindDoc.
XPWindowRef xtgetdocwindow(XPDocRef doc) { return FindDoc(doc) ? doc : 0; }

UInt32 xtgetwindowattributes(XPWindowRef window) {
  Document* d = FindDoc(window);
  return d ? d->windowAttributes : 0;
}

void xtsetwindowattributes(XPWindowRef window, UInt32 attributes) {
  if (Document* d = FindDoc(window)) d->windowAttributes = attributes;
}

void xtinvalwindow(XPWindowRef window) {
  if (Document* d = FindDoc(window)) d->redraws++;
}

SInt32 OzXPRedrawCount(XPWindowRef window) {
  Document* d = FindDoc(window);
  return d ? d->redraws : 0;
}

void xtsetundorecording(Boolean on) { gUndoRecording = on; }
Boolean xtgetundorecording() { return gUndoRecording; }

void xtbeginundo(XPDocRef doc, SInt32) {
  Document* d = FindDoc(doc);
  if (!d) return;
  // Only the outermost begin takes a snapshot; nested ones just raise the depth and join the open
  // step.
  if (d->undoDepth++ == 0 && gUndoRecording) {
    // What undoing the step restores: the document but its boxes and stories now, those as
    // they change. Without memory the step cannot be undone.
    d->undoState.reset();
    // Moved out so that copying *d below leaves out the boxes and stories, the bulk of a large
    // document. KeepBox, KeepStory and KeepUnits store those piece by piece as they change.
    std::vector<Box> boxes = std::move(d->boxes);
    std::map<SInt32, Story> stories = std::move(d->stories);
    try {
      static UInt64 serial = 0;
      auto state = std::make_shared<UndoStep>();
      state->serial = ++serial;
      state->rest = *d;
      // The copy was taken with the depth already at 1; without this, restoring it would leave a
      // step open.
      state->rest.undoDepth = 0;
      state->lastBox = gLastBox;
      state->order.reserve(boxes.size());
      // Kept boxes carry no position, so the order of all boxes is noted here by id.
      for (const Box& b : boxes) state->order.push_back(b.id);
#ifndef NDEBUG
      state->auditBoxes = boxes;
      state->auditStories = stories;
#endif
      d->undoState = std::move(state);
    } catch (const std::bad_alloc&) {
    }
    // Outside the try, so the document gets its boxes and stories back even if the snapshot ran
    // out of memory.
    d->boxes = std::move(boxes);
    d->stories = std::move(stories);
  }
}

void xtendundo(XPDocRef doc) {
  Document* d = FindDoc(doc);
  // An end without a begin is ignored, which keeps the depth from going below zero.
  if (!d || d->undoDepth == 0) return;
  // Counted when the outermost end arrives with recording on: three nested pairs make one step.
  if (--d->undoDepth == 0 && gUndoRecording) d->undoSteps++;
}

SInt32 OzXPUndoSteps(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? d->undoSteps : 0;
}
