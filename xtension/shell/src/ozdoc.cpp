/*
 * Wraps the host's document calls for windows, text positions, style sheets, names, pictures and
 * the fitting of boxes. Functions that take neither a document nor a box act on the front document
 * or the current selection. Results follow two conventions: an OSErr is zero on success, while
 * most SInt16 functions return 1 for success and 0 for failure. Names cross between Pascal and
 * host strings through a few helpers that settle who destroys the host string. Box fitting
 * measures a picture or the line records, resizes the box, and may then grow it again by trial
 * until the text fits.
 */
#include "xtension/ozdoc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPErrors.h"
#include "xpress/XPPictures.h"
#include "xtension/ozlib.h"

namespace {

// Scales are 16.16 fixed-point numbers, where 65536 is 1.0. These two limits hold each scale
// worked out here.
constexpr Fixed kMinPictScale = 6553;      // 0.1
constexpr Fixed kMaxPictScale = 10 << 16;  // 10.0
// The search in ozlib_growbox2contentsbounded ends once its range is narrower than this.
constexpr Fixed kGrowPrecision = 0x40000;  // 4 pt

bool IsPictBox(const boxrec& r) { return r.kind == kXPPictBox || r.kind == kXPEmptyPictBox; }

// Copies the records out and frees the host's handle, so callers own nothing they must dispose of.
// The result is empty when the host gives no handle.
std::vector<linerec> Lines(boxid box) {
  std::vector<linerec> out;
  Handle h = xtgetlinerecs(box);
  if (!h) return out;
  out.resize(size_t(GetHandleSize(h)) / sizeof(linerec));
  if (!out.empty()) BlockMoveData(*h, out.data(), Size(out.size() * sizeof(linerec)));
  DisposeHandle(h);
  return out;
}

// Whether the story still needs room: overset, or (vertical) with a word broken.
bool NeedsRoom(boxid box, bool vertical) {
  Handle h = xtgetlinerecs(box);
  if (!h) return false;
  bool bad = ozlib_storyoversetorcontainsbrokenwords(h, box, vertical) != 0;
  DisposeHandle(h);
  return bad;
}

// The top left corner stays fixed and only the far edge moves.
void SetSize(boxrec* r, Fixed size, bool vertical) {
  if (vertical)
    r->bounds.bottom = r->bounds.top + size;
  else
    r->bounds.right = r->bounds.left + size;
}

}  // namespace

// ---- Documents and windows ----

XPDocRef ozlib_getcurdocref() { return xtgetfrontdoc(); }

SInt16 numpages() { return xtnumpages(xtgetfrontdoc()); }
SInt16 numsprds() { return xtnumspreads(xtgetfrontdoc()); }

void ozlib_hidewindow(XPWindowRef window) {
  xtsetwindowattributes(window, xtgetwindowattributes(window) | kXPWindowHideContents);
}

void ozlib_showwindow(XPWindowRef window) {
  // Only the hiding bit is cleared and the other attributes survive. The redraw follows because
  // the contents have to be drawn again.
  xtsetwindowattributes(window, xtgetwindowattributes(window) & ~UInt32(kXPWindowHideContents));
  ozlib_redrawwindow(window);
}

void ozlib_redrawwindow(XPWindowRef window) { xtinvalwindow(window); }

// The text is flowed first, so that the redraw shows its final layout.
void ozlib_showselection() {
  ozlib_updatetextflow();
  ozlib_redrawwindow(xtgetdocwindow(xtgetfrontdoc()));
}

void ozlib_updatetextflow() {
  // Asking which box shows the selection's start makes the host flow the text up to it.
  SInt32 start = 0, end = 0;
  boxid where;
  if (xtgetselection(&start, &end) == noErr) xtoffset2box(xtgetcurbox(), start, &where);
}

void ozlib_freezeundo() { xtsetundorecording(false); }
void ozlib_thawundo() { xtsetundorecording(true); }

// Finds the first automatic text box on the spread numbered one past the masters, then follows its
// links and gives the last box of the chain. On failure *box is kXPNoBox.
SInt16 ozlib_findautotextflow(boxid* box) {
  if (!box) return 0;
  *box = kXPNoBox;
  XPDocRef doc = xtgetfrontdoc();
  if (doc == kXPNoDoc) return 0;
  for (boxid b : xtgetboxes(doc, SInt16(xtnummasters(doc) + 1))) {
    boxrec r;
    if (xtgetboxrec(b, &r) == noErr && r.kind == kXPTextBox && r.autotext) {
      boxid last = b;
      while (xtgetnextlinkedbox(last) != kXPNoBox) last = xtgetnextlinkedbox(last);
      *box = last;
      return 1;
    }
  }
  return 0;
}

// *box names the box that was found even when making it current fails.
SInt16 ozlib_selectautotextflow(boxid* box) {
  if (!ozlib_findautotextflow(box)) return 0;
  return xtsetcurbox(*box) == noErr ? 1 : 0;
}

// ---- Text positions ----

OSErr ozlib_offset2pnd(pagepos* position, boxid box, SInt32 offset, boxid* found) {
  // `found` and `position` may each be null. `found` is set before the error is checked, so on
  // failure it holds kXPNoBox unless the host changed it.
  boxid where = kXPNoBox;
  OSErr err = xtoffset2box(box, offset, &where);
  if (found) *found = where;
  if (err) return err;
  return position ? xtgetpagepos(where, position) : OSErr(noErr);
}

// Gives the range of the story that this box shows. The first box of a chain starts at 0 and the
// last ends at the story's length; in between, the line records decide. If the first of two linked
// boxes has a last record starting at 420, its range is 0 to 420.
OSErr ozlib_box2offsets(SInt32* start, SInt32* end, boxid box) {
  if (!start || !end) return paramErr;
  *start = *end = 0;
  SInt32 length = xtgettextlength(box);
  if (length < 0) return paramErr;
  std::vector<linerec> lines = Lines(box);
  if (lines.empty()) return paramErr;
  *start = xtgetprevlinkedbox(box) == kXPNoBox ? 0 : lines.front().start;
  *end = xtgetnextlinkedbox(box) == kXPNoBox ? length : lines.back().start;
  return noErr;
}

SInt16 ozlib_gettextfmt(boxid box, SInt32 offset, charrec* rec, SInt16* styleid) {
  return xtgetcharattrs(box, offset, rec, styleid) == noErr ? 1 : 0;
}

SInt16 ozlib_getparafmt(boxid box, SInt32 offset, pararec* rec, SInt16* styleid) {
  return xtgetparaattrs(box, offset, rec, styleid, nullptr) == noErr ? 1 : 0;
}

// ---- Style sheets, H&Js, colours, fonts and masters ----

namespace {

// Gives the caller its own tab handle.
SInt16 OwnTabs(stylesheetrec* rec) {
  // A record without tabs counts as a success.
  if (!rec->tabs) return 1;
  // HandToHand replaces the handle it is given with a copy, so it works on a local. If it fails,
  // the record's handle is cleared so that the caller cannot dispose of the host's.
  Handle copy = rec->tabs;
  if (HandToHand(&copy) != noErr) {
    rec->tabs = nullptr;
    return 0;
  }
  rec->tabs = copy;
  return 1;
}

// The index counts from zero, and -1 means the ID is not in the list. An entry whose ID cannot be
// read is passed over.
SInt16 IndexOf(SInt16 kind, SInt16 id, XPDocRef document) {
  SInt32 n = xtgetassetcount(document, kind);
  for (SInt32 i = 0; i < n; ++i) {
    SInt16 at;
    if (xtgetassetid(document, kind, i, &at) == noErr && at == id) return SInt16(i);
  }
  return -1;
}

}  // namespace

SInt16 ozlib_getcharstylebyid(stylesheetrec* rec, SInt16 id, XPDocRef document) {
  if (!rec || id == -1 || document == -1) return 0;
  return xtgetcharstyle(document, id, rec) == noErr ? 1 : 0;
}

// Unlike the character style getter, this one duplicates the tabs, so the caller disposes of
// rec->tabs. A failed copy returns 0 although the rest of the record is filled in.
SInt16 ozlib_getparastylebyid(stylesheetrec* rec, SInt16 id, XPDocRef document) {
  if (!rec || id == -1 || document == -1) return 0;
  if (xtgetparastyle(document, id, rec) != noErr) return 0;
  return OwnTabs(rec);
}

SInt16 ozlib_getindexofcharstyle(SInt16 id, XPDocRef document) { return IndexOf(kXPCharStyleList, id, document); }
SInt16 ozlib_getindexofparastyle(SInt16 id, XPDocRef document) { return IndexOf(kXPParaStyleList, id, document); }

// Goes from index to ID and leaves the check of `rec` to the getter by ID.
SInt16 ozlib_getcharstylebyindex(stylesheetrec* rec, SInt16 index, XPDocRef document) {
  SInt16 id;
  if (xtgetassetid(document, kXPCharStyleList, index, &id) != noErr) return 0;
  return ozlib_getcharstylebyid(rec, id, document);
}

SInt16 ozlib_getparastylebyindex(stylesheetrec* rec, SInt16 index, XPDocRef document) {
  SInt16 id;
  if (xtgetassetid(document, kXPParaStyleList, index, &id) != noErr) return 0;
  return ozlib_getparastylebyid(rec, id, document);
}

SInt16 ozlib_gethandjbyindex(hjrec* rec, SInt16 index, XPDocRef document) {
  SInt16 id;
  if (!rec || xtgetassetid(document, kXPHJList, index, &id) != noErr) return 0;
  return xtgethj(document, id, rec) == noErr ? 1 : 0;
}

namespace {

// The name must not be null, which the callers check. They also destroy the result.
QXStringRef HostString(ConstStr255Param name) {
  xchar units[256];
  xcscpy_str(units, 256, name);
  QXStringRef s = nullptr;
  xcsget_qxstring(units, &s);
  return s;
}

// Takes over `s` and destroys it whether or not the conversion succeeds. The output is emptied
// first, so a null string leaves it empty.
OSErr ToMac(QXStringRef s, StringPtr out) {
  out[0] = 0;
  if (!s) return paramErr;
  SInt16 r = strcpy_qxstring(out, 256, s);
  QXStringDestroy(s);
  return r == 0 ? OSErr(noErr) : OSErr(paramErr);
}

// A name the host gives as a new host string (`get` makes it), as system bytes; empty when
// the host gives none.
template <class Get>
OSErr MacName(StringPtr out, Get&& get) {
  if (!out) return paramErr;
  QXStringRef s = nullptr;
  OSErr err = get(&s);
  if (err) {
    out[0] = 0;
    return err;
  }
  return ToMac(s, out);
}

}  // namespace

OSErr color_findbyname(XPDocRef document, ConstStr255Param name, SInt16* colour) {
  if (!name || !colour) return paramErr;
  QXStringRef s = HostString(name);
  if (!s) return memFullErr;
  OSErr err = xtfindcolorbyname(document, s, colour);
  QXStringDestroy(s);
  return err;
}

OSErr color_getstring(XPDocRef document, SInt16 colour, StringPtr name) {
  return MacName(name, [&](QXStringRef* s) { return xtgetcolorname(document, colour, s); });
}

// Works in two directions, chosen by the name's length: an empty name is filled in from *id, and
// any other name is looked up and its ID stored in *id.
OSErr getfontnameorid(StringPtr name, SInt16* id) {
  if (!name || !id) return paramErr;
  if (name[0] == 0) return MacName(name, [&](QXStringRef* s) { return xtgetfontname(*id, s); });
  QXStringRef s = HostString(name);
  if (!s) return memFullErr;
  OSErr err = xtgetfontid(s, id);
  QXStringDestroy(s);
  return err;
}

OSErr XTGetMasterName(XPDocRef document, SInt16 master, StringPtr name) {
  return MacName(name, [&](QXStringRef* s) { return xtgetmastername(document, master, s); });
}

// Joins prefix and name with a hyphen, so "A" and "Cover" give "A-Cover".
OSErr XTGetFullMasterName(XPDocRef document, SInt16 master, StringPtr name) {
  if (!name) return paramErr;
  Str255 prefix, base;
  OSErr err = MacName(prefix, [&](QXStringRef* s) { return xtgetmasterprefix(document, master, s); });
  if (!err) err = XTGetMasterName(document, master, base);
  // Emptied before the error is tested, so a failed call never leaves old text behind.
  name[0] = 0;
  if (err) return err;
  std::string full = std::string(reinterpret_cast<char*>(prefix + 1), prefix[0]) + "-" +
                     std::string(reinterpret_cast<char*>(base + 1), base[0]);
  // Two full strings and the hyphen make 511 characters, but the length byte allows only 255, so
  // the end is cut.
  full.resize(std::min<size_t>(full.size(), 255));
  name[0] = UInt8(full.size());
  std::memcpy(name + 1, full.data(), full.size());
  return noErr;
}

// `text` needs room for 65 units: up to 64 characters and the terminator. The clamp keeps a bad
// length in the record from reading outside the name.
void xpf_xcscpy_stylename(xchar* text, const stylesheetrec* rec) {
  if (!text) return;
  text[0] = 0;
  if (!rec) return;
  SInt32 n = std::clamp<SInt32>(rec->namelength, 0, 64);
  for (SInt32 i = 0; i < n; ++i) text[i] = rec->name[i];
  text[n] = 0;
}

// The name in the record has no terminator; its length alone marks the end. Text beyond 64 units
// is dropped.
void xpf_stylenamecpy_xcs(stylesheetrec* rec, const xchar* text) {
  if (!rec || !text) return;
  SInt32 n = 0;
  while (n < 64 && text[n]) {
    rec->name[n] = text[n];
    ++n;
  }
  rec->namelength = SInt16(n);
}

void xpf_GetTabLead(const tabrec* tab, xchar* first, xchar* second) {
  if (first) *first = tab ? tab->lead1 : 0;
  if (second) *second = tab ? tab->lead2 : 0;
}

void xpf_SetTabLead(tabrec* tab, xchar first, xchar second) {
  if (!tab) return;
  tab->lead1 = first;
  tab->lead2 = second;
}

xchar xpf_GetTabAlignOn(const tabrec* tab) { return tab ? tab->alignon : 0; }

void xpf_SetTabAlignOn(tabrec* tab, xchar character) {
  if (tab) tab->alignon = character;
}

// ---- Pictures ----

OSErr ozlib_getpicturepath(StringPtr path, boxid box) { return xtgetpicturepath(box, path); }

// The handle supplies both the file and the import flags, and is not disposed of here.
OSErr XTGetBoxContent(boxid box, Handle pathHandle) {
  FSSpec spec;
  OSErr err = ozlib_pathh2fsspec(&spec, pathHandle);
  if (err) return err;
  return xtimportpicture(box, &spec, ozlib_getpathhflags(pathHandle));
}

// Refuses boxes that are not picture boxes before importing. Every import error is reported as
// paramErr, so the host's own code is lost to the caller.
OSErr ozlib_getpicture(boxid box, Handle pathHandle) {
  boxrec r;
  if (!pathHandle || xtgetboxrec(box, &r) != noErr || !IsPictBox(r)) return paramErr;
  // The import turns an empty picture box into one that holds a picture.
  return XTGetBoxContent(box, pathHandle) == noErr ? noErr : paramErr;
}

// Modes 2, 3 and 4 only position the picture, mode 5 scales it to cover the box first, and other
// values do nothing.
void ozlib_positionpict(boxid box, SInt16 mode) {
  switch (mode) {
    case 2: xtpositionpicture(box, 1); return;
    case 3: xtpositionpicture(box, 0); return;
    case 4: xtpositionpicture(box, 2); return;
    case 5: break;
    default: return;
  }
  boxrec r;
  if (xtgetboxrec(box, &r) == noErr && r.haspict && !r.donotscale && r.pictwidth > 0 && r.pictheight > 0) {
    Fixed byHeight = std::clamp(xtfixdiv(r.bounds.bottom - r.bounds.top, r.pictheight), kMinPictScale, kMaxPictScale);
    Fixed byWidth = std::clamp(xtfixdiv(r.bounds.right - r.bounds.left, r.pictwidth), kMinPictScale, kMaxPictScale);
    // The larger ratio covers the box both ways and keeps the proportions, within the scale
    // limits. A picture of 100 by 100 in a box of 200 by 100 has ratios 2.0 and 1.0; the scale 2.0
    // fills the width and overhangs the height.
    r.scaleh = r.scalev = std::max(byHeight, byWidth);
    xtsetboxrec(box, &r);
  }
  // Positioning comes after the new scale is stored. It also runs alone when the picture is
  // missing or must not be scaled.
  xtpositionpicture(box, 1);
}

// Failures are both recorded as the host's error and returned: 4 when there is no picture, 5 when
// an output pointer is null.
OSErr ozlib_getpicscrolls(boxid box, Fixed* horizontal, Fixed* vertical) {
  boxrec r;
  if (xtgetboxrec(box, &r) != noErr || !r.haspict) {
    xtseterror(4);
    return 4;
  }
  if (!horizontal || !vertical) {
    xtseterror(5);
    return 5;
  }
  *horizontal = r.offseth;
  *vertical = r.offsetv;
  return noErr;
}

// ---- Fitting boxes ----

SInt16 ozlib_shrinkbox2contents(boxid box, Boolean fitHeight, Boolean scalePictToWidth, Fixed inset,
                                Fixed maxHeight, Boolean fitWidth, Boolean scalePictToHeight, Fixed minimum,
                                Fixed maxWidth) {
  // Works out the wanted size in newWidth and newHeight, applies the limits, moves the box clear
  // of negative coordinates and only then stores the record. The early returns all leave the box
  // unchanged.
  boxrec r;
  if (xtgetboxrec(box, &r) != noErr) return kOzFitNoRecord;
  boxrec was = r;
  Fixed width = r.bounds.right - r.bounds.left, height = r.bounds.bottom - r.bounds.top;
  Fixed newWidth = width, newHeight = height;
  if (IsPictBox(r)) {
    // One scale serves both directions, so the picture cannot be fitted to width and height at
    // once.
    if (scalePictToWidth && scalePictToHeight) return kOzFitBadOptions;
    if (!r.haspict || r.pictwidth <= 0 || r.pictheight <= 0) return kOzFitNothing;
    // r.inset is the box's own margin. The parameter `inset` is extra space, added on each side
    // only when the box is fitted.
    Fixed innerW = width - 2 * r.inset, innerH = height - 2 * r.inset;
    if (scalePictToWidth)
      r.scaleh = r.scalev = std::clamp(xtfixdiv(innerW, r.pictwidth), kMinPictScale, kMaxPictScale);
    else if (scalePictToHeight)
      r.scaleh = r.scalev = std::clamp(xtfixdiv(innerH, r.pictheight), kMinPictScale, kMaxPictScale);
    // A picture 100 wide at scale 0.5, with r.inset 1 and inset 2, gives 50 + 2 + 4 = 56.
    if (fitWidth) newWidth = xtfixmul(r.pictwidth, r.scaleh) + 2 * r.inset + 2 * inset;
    if (fitHeight) newHeight = xtfixmul(r.pictheight, r.scalev) + 2 * r.inset + 2 * inset;
  } else if (r.kind == kXPTextBox) {
    if (scalePictToWidth || scalePictToHeight) return kOzFitBadOptions;
    std::vector<linerec> lines = Lines(box);
    if (lines.empty()) return kOzFitNoRecord;
    if (lines.size() == 1 && lines[0].kind == kXPEndOfList && lines[0].start == 0 &&
        xtgetprevlinkedbox(box) == kXPNoBox)
      return kOzFitNothing;  // an empty story
    // The records of an overset story do not cover all its text, so no fitting size can be
    // measured from them.
    if (lines.back().kind == kXPOverset) return kOzFitTooSmall;
    SInt16 cols = std::max<SInt16>(r.columns, 1);
    // `column` adds up the lines of the current column. Each record that is not a line closes it,
    // so depths of 120 and 80 leave `depth` at 120.
    Fixed widest = 0, depth = 0, column = 0;
    for (const linerec& l : lines) {
      if (l.kind == kXPLine) {
        widest = std::max(widest, l.width);
        column += l.depth;
      } else {
        depth = std::max(depth, column);
        column = 0;
      }
    }
    // Two columns with a widest line of 100, a gutter of 12, a box inset of 1 and no extra inset
    // need 200 + 12 + 2 = 214.
    if (fitWidth) newWidth = cols * widest + (cols - 1) * r.gutter + 2 * r.inset + 2 * inset;
    if (fitHeight) newHeight = std::max(depth, kFixedOne) + 2 * r.inset + 2 * inset;
  } else {
    return kOzFitNoRecord;
  }
  SInt16 result = kOzFitDone;
  if (fitWidth) {
    // The maximum is applied before the minimum is tested, and a maximum of zero or less means no
    // limit. A size below the minimum is dropped: that direction keeps its old size and the result
    // says so, while the other is still fitted.
    if (maxWidth > 0) newWidth = std::min(newWidth, maxWidth);
    if (newWidth < minimum) {
      newWidth = width;
      result = kOzFitTooSmall;
    }
  }
  if (fitHeight) {
    if (maxHeight > 0) newHeight = std::min(newHeight, maxHeight);
    if (newHeight < minimum) {
      newHeight = height;
      result = kOzFitTooSmall;
    }
  }
  r.bounds.right = r.bounds.left + newWidth;
  r.bounds.bottom = r.bounds.top + newHeight;
  // Moves the box without resizing it: a top of -10 and a bottom of 90 become 0 and 100.
  if (r.bounds.top < 0) {
    r.bounds.bottom += -r.bounds.top;
    r.bounds.top = 0;
  }
  if (r.bounds.left < 0) {
    r.bounds.right += -r.bounds.left;
    r.bounds.left = 0;
  }
  // An unchanged record is not written back, which spares the host a needless update.
  if (std::memcmp(&r, &was, sizeof r) != 0) xtsetboxrec(box, &r);
  // Shrinking can make the text flow differently and no longer fit, so the box may grow again up
  // to the caller's maximum. Width is tried only with several columns, and height only when the
  // width was not fitted.
  if (r.kind == kXPTextBox) {
    if (fitWidth && r.columns > 1 && maxWidth > 0)
      ozlib_growbox2contentsbounded(box, maxWidth, false);
    else if (fitHeight && !fitWidth && maxHeight > 0)
      ozlib_growbox2contentsbounded(box, maxHeight, true);
  }
  return result;
}

// Returns 1 when the box was resized. It returns 0 for a box that is not text, has reached the
// limit already or needs no more room.
SInt16 ozlib_growbox2contentsbounded(boxid box, Fixed limit, Boolean vertical) {
  boxrec r;
  if (xtgetboxrec(box, &r) != noErr || r.kind != kXPTextBox) return 0;
  boxid current = xtgetcurbox();
  Fixed size = vertical ? r.bounds.bottom - r.bounds.top : r.bounds.right - r.bounds.left;
  if (size >= limit || !NeedsRoom(box, vertical)) return 0;
  Fixed low = size, high = limit;  // low does not fit; high is where the search ends
  while (high - low >= kGrowPrecision) {
    // Halving the distance, not the sum, avoids overflow: in 16.16 the sum of 20000 and 20000 does
    // not fit.
    Fixed mid = low + (high - low) / 2;
    SetSize(&r, mid, vertical);
    xtsetboxrec(box, &r);
    // Each trial size has to be stored first, because the line records come from the host's layout
    // of the real box. From 100 to a limit of 164 the range shrinks 64, 32, 16, 8, 4, 2, which
    // takes five trials.
    if (NeedsRoom(box, vertical))
      low = mid;
    else
      high = mid;
  }
  // The last trial may have been one that failed, so the upper end is stored explicitly. If no
  // trial succeeded this is the limit itself, where the text may still not fit.
  SetSize(&r, high, vertical);
  xtsetboxrec(box, &r);
  // Puts back the box that was current on entry if the search has changed it.
  if (xtgetcurbox() != current) xtsetcurbox(current);
  return 1;
}

// Returns 1 for an overset story or, when asked, for a line that ends inside a word. It returns 0
// when there is nothing to judge by. The handle stays the caller's.
SInt16 ozlib_storyoversetorcontainsbrokenwords(Handle lineRecords, boxid story, Boolean checkWords) {
  if (!lineRecords) return 0;
  size_t n = size_t(GetHandleSize(lineRecords)) / sizeof(linerec);
  if (n == 0) return 0;
  const linerec* lines = reinterpret_cast<const linerec*>(*lineRecords);
  // An overset story shows in the last record, so this test needs no text.
  if (lines[n - 1].kind == kXPOverset) return 1;
  if (!checkWords) return 0;
  std::u16string text;
  if (xtgettext(story, 0, -1, &text) != noErr) return 0;
  // Stopping one short keeps lines[i + 1] inside the records.
  for (size_t i = 0; i + 1 < n; ++i) {
    const linerec& l = lines[i];
    // A line the story goes on after: it must end after a break character.
    if (l.kind != kXPLine || l.length <= 0 || lines[i + 1].kind == kXPEndOfList) continue;
    // Line offsets count from the start of the story, as the text read above does. A line at 40
    // with length 12 ends with character 51.
    size_t last = size_t(l.start + l.length - 1);
    if (last >= text.size()) continue;
    char16_t c = text[last];
    // Any character outside this set counts as a break within a word, a typed hyphen included.
    if (c != ' ' && c != '\t' && c != 13 && c != 15 && c != 16 && c != 29 && c != 31) return 1;
  }
  return 0;
}
