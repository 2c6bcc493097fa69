/*
 * Keeps the text of linked boxes as stories and offers the calls that read, edit, measure and
 * select it. A story is a row of units, and each unit holds indexes into the story's tables of
 * character and paragraph records. The calls find the story through TextStoryOf, check offsets,
 * note the old state with KeepUnits, KeepStory or KeepBox before changing anything, and then mark
 * the document changed. Compose breaks the story into line records box by box along the chain, and
 * xtgetlinerecs and xtoffset2box read its result.
 */
#include "xpress/XPText.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

using namespace xpm;

namespace xpm {

charrec DefaultChar() {
  charrec c{};
  c.font = 2;
  c.size = 12 << 16;
  c.scale = kFixedOne;
  c.shade = kFixedOne;
  c.color = 1;  // black
  return c;
}

pararec DefaultPara() { return pararec{}; }

// Returns the index of an equal entry, or appends one. Records are compared byte by byte, so build
// them from a zeroed or copied record. Entries are not moved or removed here, which keeps the
// indexes held by units valid.
SInt32 Story::AddChar(const CharAttr& a) {
  for (size_t i = 0; i < cattrs.size(); ++i)
    if (cattrs[i].style == a.style && std::memcmp(&cattrs[i].rec, &a.rec, sizeof a.rec) == 0) return SInt32(i);
  cattrs.push_back(a);
  return SInt32(cattrs.size() - 1);
}

// Works as AddChar does, but the tab stops must match as well. Their counts are compared first, so
// the memcmp stays within both arrays, and it is skipped when there are no stops.
SInt32 Story::AddPara(const ParaAttr& a) {
  for (size_t i = 0; i < pattrs.size(); ++i)
    if (pattrs[i].style == a.style && std::memcmp(&pattrs[i].rec, &a.rec, sizeof a.rec) == 0 &&
        pattrs[i].tabs.size() == a.tabs.size() &&
        (a.tabs.empty() || std::memcmp(pattrs[i].tabs.data(), a.tabs.data(), a.tabs.size() * sizeof(tabrec)) == 0))
      return SInt32(i);
  pattrs.push_back(a);
  return SInt32(pattrs.size() - 1);
}

// Entry 0 of both tables is filled at once because an empty story has no unit to name an entry,
// and the getters and Insert then fall back on index 0.
SInt32 NewStory(Document& d) {
  Story s;
  s.cattrs.push_back(CharAttr{DefaultChar(), kXPNormalStyle});
  s.pattrs.push_back(ParaAttr{DefaultPara(), kXPNormalStyle, {}});
  d.stories[++d.lastStory] = std::move(s);
  return d.lastStory;
}

// Any box of a chain gives the same list, first box to last. A prev link whose box can't be found
// makes the current box the first. The links must not form a ring, or the walk would not end.
std::vector<Box*> Chain(Document& d, Box& any) {
  (void)d;
  Box* first = &any;
  while (first->prev != kXPNoBox)
    if (Box* p = FindBox(first->prev)) first = p;
    else break;
  std::vector<Box*> out;
  for (Box* b = first; b; b = FindBox(b->next)) out.push_back(b);
  return out;
}

namespace {

// A marker is a zeroed record whose start is the first unit not yet placed when it was written;
// its length stays 0.
linerec Marker(SInt32 kind, SInt32 pos, SInt16 column) {
  linerec r{};
  r.kind = kind;
  r.start = pos;
  r.column = column;
  return r;
}

}  // namespace

// Returns one list of records per composed box, in Chain order, each ending in a marker that tells
// why the box ended. A negative upTo composes the whole chain; otherwise work stops after the
// first box that ends beyond upTo.
std::vector<std::vector<linerec>> Compose(Document& d, Box& any, SInt32 upTo) {
  std::vector<Box*> chain = Chain(d, any);
  const Story& s = d.stories[any.story];
  const SInt32 n = SInt32(s.units.size());
  SInt32 pos = 0;
  std::vector<std::vector<linerec>> out;
  // A unit's advance and leading, looked up once for each run of the same attributes.
  SInt32 lastC = -1, lastP = -1;
  Fixed size = 0, leading = 0;
  auto measure = [&](const Unit& u, Fixed* advance, Fixed* lead) {
    if (u.cattr != lastC || u.pattr != lastP) {
      lastC = u.cattr;
      lastP = u.pattr;
      size = s.cattrs[size_t(u.cattr)].rec.size;
      const pararec& p = s.pattrs[size_t(u.pattr)].rec;
      // Leading of zero or less means automatic, 1.2 times the size: 12 points give about 14.4.
      leading = p.leading > 0 ? p.leading : xtfixmul(size, OzXPFixed(1.2));
    }
    *advance = (u.special != kText || u.c == 13) ? 0 : size / 2;
    *lead = leading;
  };
  for (size_t bi = 0; bi < chain.size() && (upTo < 0 || bi == 0 || pos <= upTo); ++bi) {
    const boxrec& r = chain[bi]->rec;
    std::vector<linerec> lines;
    SInt16 cols = std::max<SInt16>(r.columns, 1);
    Fixed innerW = (r.bounds.right - r.bounds.left) - 2 * r.inset;
    Fixed innerH = (r.bounds.bottom - r.bounds.top) - 2 * r.inset;
    // Gutters lie between columns only: a 200-point box with a 10-point inset, two columns and a
    // 20-point gutter gives (180 - 20) / 2 = 80.
    Fixed colW = (innerW - (cols - 1) * r.gutter) / cols;
    for (SInt16 col = 1; col <= cols; ++col) {
      Fixed y = 0;
      while (pos < n) {
        // One line: up to a return, or the last space that fits, or as much of a word as fits.
        SInt32 end = pos, lastSpace = -1;
        Fixed width = 0, widthAtSpace = 0, depth = 0, depthAtSpace = 0;
        bool hard = false;
        while (end < n) {
          const Unit& u = s.units[size_t(end)];
          Fixed a, lead;
          measure(u, &a, &lead);
          // The test on end lets the first unit in even if it is wider than the column, so a line
          // is not empty and pos moves on.
          if (width + a > colW && end > pos) break;
          width += a;
          depth = std::max(depth, lead);
          ++end;
          if (u.special == kText && u.c == 13) {
            hard = true;
            break;
          }
          if (u.special == kText && (u.c == ' ' || u.c == '\t')) {
            // Points just past the space, so the space stays on the line it ends.
            lastSpace = end;
            widthAtSpace = width;
            depthAtSpace = depth;
          }
        }
        // Falls back to the last space when a word was cut. In a 36-point column of 12-point text,
        // "one two" fits six units, then goes back to four, with a width of 24. A line that
        // reached a return or the end of the text is kept whole.
        if (!hard && end < n && lastSpace > pos) {
          end = lastSpace;
          width = widthAtSpace;
          depth = depthAtSpace;
        }
        if (depth == 0) {
          Fixed a;
          measure(s.units[size_t(pos)], &a, &depth);
        }
        // pos has not moved yet, so the same text is broken afresh in the next column or box.
        if (y + depth > innerH) break;  // the column is full
        linerec l{};
        l.kind = kXPLine;
        l.start = pos;
        l.length = end - pos;
        l.width = width;
        l.depth = depth;
        l.ascent = depth * 4 / 5;
        l.column = col;
        lines.push_back(l);
        y += depth;
        pos = end;
      }
      // Written even when the text has run out, so a box of n columns has n - 1 of these markers.
      if (col < cols) lines.push_back(Marker(kXPNewColumn, pos, col));
    }
    // Overset is reported only in the last box of the chain. The test uses the chain's size, not
    // the number of boxes composed, so stopping early at upTo still gives kXPEndOfBox.
    SInt32 kind = pos >= n ? kXPEndOfList : (bi + 1 == chain.size() ? kXPOverset : kXPEndOfBox);
    lines.push_back(Marker(kind, pos, cols));
    out.push_back(std::move(lines));
  }
  return out;
}

// Returns null for an unknown box, a box of another kind or a story that isn't there. The out
// parameters are optional and are written only on success.
Story* TextStoryOf(boxid box, Document** doc, Box** boxOut) {
  Document* d;
  Box* b = FindBox(box, &d);
  if (!b || b->rec.kind != kXPTextBox) return nullptr;
  auto it = d->stories.find(b->story);
  if (it == d->stories.end()) return nullptr;
  if (doc) *doc = d;
  if (boxOut) *boxOut = b;
  return &it->second;
}

}  // namespace xpm

namespace {

// A negative or too large end is moved to the end of the text, but a bad start is refused: with 5
// units, 2 to -1 becomes 2 to 5, while a start of 6 fails.
bool Range(const Story& s, SInt32* start, SInt32* end) {
  SInt32 n = SInt32(s.units.size());
  if (*end < 0 || *end > n) *end = n;
  return *start >= 0 && *start <= *end;
}

// The paragraph around an offset: [first, last) including its return.
void Paragraph(const Story& s, SInt32 offset, SInt32* first, SInt32* last) {
  SInt32 n = SInt32(s.units.size());
  // In "ab", return, "cd", offsets 0 to 2 give [0, 3) and 3 to 5 give [3, 5). A hidden byte with
  // value 13 does not end a paragraph, because special is tested too.
  SInt32 a = std::min(offset, n);
  while (a > 0 && !(s.units[size_t(a) - 1].special == kText && s.units[size_t(a) - 1].c == 13)) --a;
  SInt32 b = std::min(offset, n);
  while (b < n && !(s.units[size_t(b)].special == kText && s.units[size_t(b)].c == 13)) ++b;
  if (b < n) ++b;
  *first = a;
  *last = b;
}

// A negative offset appends. The new units take the attributes of the unit before them, at offset
// 0 those of the first unit, and in an empty story entry 0, whatever indexes the caller put in.
OSErr Insert(boxid box, SInt32 offset, const std::vector<Unit>& add) {
  Document* d;
  Box* b;
  Story* s = TextStoryOf(box, &d, &b);
  if (!s) return paramErr;
  SInt32 n = SInt32(s->units.size());
  if (offset < 0) offset = n;
  if (offset > n) return paramErr;
  SInt32 cattr = 0, pattr = 0;
  if (offset > 0) {
    cattr = s->units[size_t(offset) - 1].cattr;
    pattr = s->units[size_t(offset) - 1].pattr;
  } else if (n > 0) {
    cattr = s->units[0].cattr;
    pattr = s->units[0].pattr;
  }
  // The room first, so that the insertion noted for undo cannot fail.
  const size_t need = s->units.size() + add.size();
  // Asking for at least twice the old capacity keeps repeated small insertions from moving the
  // story each time. On failure nothing has been noted or changed.
  try {
    if (s->units.capacity() < need) s->units.reserve(std::max(need, 2 * s->units.capacity()));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  KeepUnits(*d, b->story, *s, offset, 0, SInt32(add.size()));
  const auto at = s->units.insert(s->units.begin() + offset, add.begin(), add.end());
  for (auto u = at; u != at + std::ptrdiff_t(add.size()); ++u) {
    u->cattr = cattr;
    u->pattr = pattr;
  }
  d->changed = true;
  return noErr;
}

}  // namespace

charrec xtdefaultcharrec() { return DefaultChar(); }
pararec xtdefaultpararec() { return DefaultPara(); }

SInt32 xtgettextlength(boxid box) {
  Story* s = TextStoryOf(box);
  return s ? SInt32(s->units.size()) : -1;
}

// Markers and hidden bytes come out as characters too, one for each unit, so positions in the text
// match story offsets counted from start.
OSErr xtgettext(boxid box, SInt32 start, SInt32 end, std::u16string* text) {
  Story* s = TextStoryOf(box);
  if (!s || !text || !Range(*s, &start, &end)) return paramErr;
  text->clear();
  for (SInt32 i = start; i < end; ++i) text->push_back(char16_t(s->units[size_t(i)].c));
  return noErr;
}

OSErr xtinserttext(boxid box, SInt32 offset, const std::u16string& text) {
  std::vector<Unit> units;
  for (char16_t c : text) units.push_back(Unit{UniChar(c), kText, 0, 0, 0});
  return Insert(box, offset, units);
}

OSErr xtdeletetext(boxid box, SInt32 start, SInt32 end) {
  Document* d;
  Box* b;
  Story* s = TextStoryOf(box, &d, &b);
  if (!s || !Range(*s, &start, &end)) return paramErr;
  // Must come before the erase, while the units are still there to keep; the last two arguments
  // are the old and new unit counts.
  KeepUnits(*d, b->story, *s, start, end - start, 0);
  s->units.erase(s->units.begin() + start, s->units.begin() + end);
  d->changed = true;
  return noErr;
}

OSErr xtgetcharattrs(boxid box, SInt32 offset, charrec* rec, SInt16* styleid) {
  Story* s = TextStoryOf(box);
  if (!s || offset < 0) return paramErr;
  SInt32 n = SInt32(s->units.size());
  // An offset at or past the end reads the last unit, so a caret after the text sees the
  // attributes of what precedes it.
  SInt32 idx = n == 0 ? 0 : s->units[size_t(std::min(offset, n - 1))].cattr;
  if (rec) *rec = s->cattrs[size_t(idx)].rec;
  if (styleid) *styleid = s->cattrs[size_t(idx)].style;
  return noErr;
}

OSErr xtsetcharattrs(boxid box, SInt32 start, SInt32 end, const charrec* rec, SInt16 styleid) {
  Document* d;
  Box* b;
  Story* s = TextStoryOf(box, &d, &b);
  if (!s || !rec || !Range(*s, &start, &end)) return paramErr;
  // An empty story's attributes are its first record's, changed in place.
  if (s->units.empty()) KeepStory(*d, b->story, *s);
  else KeepUnits(*d, b->story, *s, start, end - start, end - start);
  SInt32 idx = s->AddChar(CharAttr{*rec, styleid});
  // With no units the loop below does nothing, so entry 0 has to carry the change for later reads
  // and insertions.
  if (s->units.empty()) s->cattrs[0] = CharAttr{*rec, styleid};
  for (SInt32 i = start; i < end; ++i) s->units[size_t(i)].cattr = idx;
  d->changed = true;
  return noErr;
}

OSErr xtgetparaattrs(boxid box, SInt32 offset, pararec* rec, SInt16* styleid, std::vector<tabrec>* tabs) {
  Story* s = TextStoryOf(box);
  if (!s || offset < 0) return paramErr;
  SInt32 first, last;
  Paragraph(*s, offset, &first, &last);
  // After a final return, or in an empty story, first equals the length and no unit stands there,
  // so entry 0 answers.
  SInt32 idx = SInt32(s->units.size()) > first ? s->units[size_t(first)].pattr : 0;
  const ParaAttr& p = s->pattrs[size_t(idx)];
  if (rec) *rec = p.rec;
  if (styleid) *styleid = p.style;
  if (tabs) *tabs = p.tabs;
  return noErr;
}

OSErr xtsetparaattrs(boxid box, SInt32 start, SInt32 end, const pararec* rec, SInt16 styleid,
                     const std::vector<tabrec>* tabs) {
  Document* d;
  Box* b;
  Story* s = TextStoryOf(box, &d, &b);
  if (!s || !rec || !Range(*s, &start, &end)) return paramErr;
  SInt32 first, last, dummy;
  // The range grows to whole paragraphs: 1 to 4 in "ab", return, "cd" becomes 0 to 5. Null tabs
  // leave the paragraphs without stops.
  Paragraph(*s, start, &first, &dummy);
  Paragraph(*s, end, &dummy, &last);
  if (s->units.empty()) KeepStory(*d, b->story, *s);
  else KeepUnits(*d, b->story, *s, first, last - first, last - first);
  ParaAttr a{*rec, styleid, tabs ? *tabs : std::vector<tabrec>()};
  // Set from the real list before AddPara, which compares the record's bytes, so the caller's
  // tabcount has no effect.
  a.rec.tabcount = SInt16(a.tabs.size());
  SInt32 idx = s->AddPara(a);
  if (s->units.empty()) s->pattrs[0] = a;
  for (SInt32 i = first; i < last; ++i) s->units[size_t(i)].pattr = idx;
  d->changed = true;
  return noErr;
}

OSErr xtinserthidden(boxid box, SInt32 offset, OSType type, const std::string& bytes) {
  std::vector<Unit> units;
  units.push_back(Unit{0xFFFC, kHiddenMarker, 0, 0, SInt32(type)});
  // Going through UInt8 keeps bytes above 127 from being sign-extended: 0xE9 is stored as 0x00E9,
  // not 0xFFE9.
  for (char c : bytes) units.push_back(Unit{UniChar(UInt8(c)), kHiddenByte, 0, 0, 0});
  return Insert(box, offset, units);
}

std::vector<xthiddenrun> xtgethidden(boxid box) {
  std::vector<xthiddenrun> out;
  Story* s = TextStoryOf(box);
  if (!s) return out;
  for (size_t i = 0; i < s->units.size(); ++i) {
    if (s->units[i].special != kHiddenMarker) continue;
    xthiddenrun r{SInt32(i), OSType(s->units[i].ref), {}};
    // The run ends at the first unit that is not a hidden byte, so two runs side by side stay
    // apart at the second marker.
    for (size_t j = i + 1; j < s->units.size() && s->units[j].special == kHiddenByte; ++j)
      r.bytes.push_back(char(s->units[j].c));
    out.push_back(std::move(r));
  }
  return out;
}

OSErr xtanchorbox(boxid textbox, SInt32 offset, boxid anchored) {
  Document *d, *da;
  if (!TextStoryOf(textbox, &d)) return paramErr;
  Box* a = FindBox(anchored, &da);
  // The box must be in the same document, differ from the text box and not be anchored already.
  if (!a || da != d || a->id == textbox || a->rec.anchored) return paramErr;
  std::vector<Unit> units(3, Unit{0xFFFC, kAnchor, 0, 0, anchored});
  // Inserting comes first because it can fail, and the box is then still untouched.
  OSErr err = Insert(textbox, offset, units);
  if (err) return err;
  KeepBox(*d, *a);
  a->rec.anchored = 1;
  a->page = kXPNoPage;
  return noErr;
}

Handle xtgetlinerecs(boxid box) {
  Document* d;
  Box* b;
  if (!TextStoryOf(box, &d, &b)) return nullptr;
  std::vector<std::vector<linerec>> all = Compose(*d, *b);
  std::vector<Box*> chain = Chain(*d, *b);
  // Compose and Chain list boxes in the same order, so the position found here also picks this
  // box's records. The handle is not kept here; the caller owns it.
  size_t i = size_t(std::find(chain.begin(), chain.end(), b) - chain.begin());
  const std::vector<linerec>& mine = all[i];
  Handle h = NewHandle(Size(mine.size() * sizeof(linerec)));
  if (!h) return nullptr;
  BlockMoveData(mine.data(), *h, Size(mine.size() * sizeof(linerec)));
  return h;
}

OSErr xtoffset2box(boxid box, SInt32 offset, boxid* found) {
  Document* d;
  Box* b;
  Story* s = TextStoryOf(box, &d, &b);
  if (!s || !found || offset < 0 || offset > SInt32(s->units.size())) return paramErr;
  if (b->prev == kXPNoBox && b->next == kXPNoBox) {  // a box alone holds its text, overset or not
    *found = box;
    return noErr;
  }
  std::vector<std::vector<linerec>> all = Compose(*d, *b, offset);
  std::vector<Box*> chain = Chain(*d, *b);
  *found = chain.back()->id;  // overset text belongs to the last box
  for (size_t i = 0; i < all.size(); ++i) {
    const linerec& last = all[i].back();
    // The last record's start is the first unit beyond the box: if that is 10, offset 9 is in this
    // box and 10 goes on to the next. kXPEndOfList also accepts the offset at the very end of the
    // text.
    if (offset < last.start || last.kind == kXPEndOfList) {
      *found = chain[i]->id;
      break;
    }
  }
  return noErr;
}

OSErr xtgetselection(SInt32* start, SInt32* end) {
  if (gDocs.empty() || !start || !end) return paramErr;
  *start = gDocs.front().selStart;
  *end = gDocs.front().selEnd;
  return noErr;
}

OSErr xtsetselection(SInt32 start, SInt32 end) {
  if (gDocs.empty()) return paramErr;
  Document& d = gDocs.front();
  // A current box without text gives -1, raised to 0 so that the clamps below have a valid range.
  // Ends may come reversed: 8 and 3 in 5 units select 3 to 5.
  SInt32 n = std::max<SInt32>(xtgettextlength(d.curbox), 0);
  d.selStart = std::clamp(std::min(start, end), 0, n);
  d.selEnd = std::clamp(std::max(start, end), 0, n);
  return noErr;
}

Boolean xtcaretshown() {
  if (gDocs.empty()) return false;
  const Document& d = gDocs.front();
  // A length of -1 means the current box holds no text, so it has no caret.
  return !d.caretHidden && d.selStart == d.selEnd && xtgettextlength(d.curbox) >= 0;
}

void xthidecaret() {
  if (!gDocs.empty()) gDocs.front().caretHidden = true;
}

void xtshowcaret() {
  if (!gDocs.empty()) gDocs.front().caretHidden = false;
}
