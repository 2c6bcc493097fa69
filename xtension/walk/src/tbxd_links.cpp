// Links on boxes and in text, and the keys links take from other links.
#include "xtension/tbxd_links.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tbxd_keys.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPPictures.h"
#include "xpress/XPStoryRuns.h"
#include "xpress/XPText.h"
#include "xtension/ozcvt.h"
#include "xtension/ozdoc.h"
#include "xtension/tbxd_util.h"

namespace {

constexpr SInt16 kOwnSlugs = 3;  // the box's own collection, named by the box

// An unreadable box gives 0 instead of an error, so callers need no separate check.
SInt16 KindOf(boxid box) {
  boxrec r;
  return xtgetboxrec(box, &r) == noErr ? r.kind : 0;
}
bool IsText(boxid box) { return KindOf(box) == kXPTextBox; }
bool IsPicture(boxid box) { return KindOf(box) == kXPPictBox || KindOf(box) == kXPEmptyPictBox; }

// The link's string in a new handle; null when it does not fit or memory runs out.
Handle LinkHandle(const tbx_keyfield* link) {
  UInt8 bytes[kTbxLinkStringMax];
  SInt32 n = 0;
  if (!link || !tbxlib_tag2string(bytes, &n, link, kTbxLinkStringMax)) return nullptr;
  // The caller owns the handle and disposes of it.
  Handle h = NewHandle(n);
  if (h && n) std::memcpy(*h, bytes, size_t(n));
  return h;
}

// The link of a closing marker: 1 when it is one and parses.
SInt16 ParseAt(tbx_keyfield* link, boxid text, SInt32 closing) {
  // The closing marker takes one offset and the link's bytes follow it: a marker at 20 with 30
  // bytes has its data in [21, 51).
  SInt32 de = xthiddendataend(text, closing);
  return de < 0 ? 0 : tbxd_tagselparse(link, text, closing + 1, de);
}

// A negative length, the host's sign of failure, is taken as empty text.
SInt32 TextLength(boxid text) { return std::max<SInt32>(xtgettextlength(text), 0); }

void RemoveLinksIn(boxid text, SInt32* start, SInt32* end) {
  xtdeletehiddenrange(text, kTbxOpenMarker, start, end);
  xtdeletehiddenrange(text, kTbxCloseMarker, start, end);
}

// Bytes of a key built from text, mapped: control characters go or become blanks.
void AppendKeyByte(StringPtr key, UInt8 b) {
  // Keys are Pascal strings with the length in byte 0, so anything past 255 bytes is dropped.
  if (key[0] >= 255) return;
  // A blank keeps words on both sides of a break apart: "AB", return, "CD" gives "AB CD". A code
  // such as 3 is dropped.
  if (b == 7 || b == 9 || b == 11 || b == 12 || b == 13 || b == 15 || b == 16 || b == 202) b = ' ';
  else if (b < 32) return;
  key[++key[0]] = b;
}

// The box that holds an anchored box's anchor, and the anchor's offset.
bool AnchorOf(boxid box, boxid* holder, SInt32* offset) { return xtgetanchorpos(box, holder, offset) == noErr; }

// The outermost group of a box (the box itself when it is in none).
boxid Outermost(boxid box) {
  // Climbs one group at a time until a group has no group of its own.
  for (boxid g = xtgetgroup(box); g != kXPNoBox; g = xtgetgroup(g)) box = g;
  return box;
}

}  // namespace

// ---- Box links

SInt16 tbxd_tagboxset(boxid box, const tbx_keyfield* link, SInt16 refresh) {
  Handle h = LinkHandle(link);
  if (!h) return 0;
  // The handle stays this function's property and is disposed of whether or not the host took the
  // slug.
  const OSErr err = setslug(box, kOwnSlugs, kTbxLinkSlug, h);
  DisposeHandle(h);
  if (err != noErr) return 0;
  verydirty();
  // Only the current text box has a selection to renew. The caret is hidden before the whole text
  // is selected.
  if (refresh && box == xtgetcurbox() && IsText(box)) {
    if (xtcaretshown()) xthidecaret();
    xtsetselection(0, TextLength(box));
  }
  return 1;
}

// The result says whether the box has a readable link, and *found separately whether its key was
// taken from another link. On failure the link is left zeroed, never half filled.
SInt16 tbxd_tagboxget(tbx_keyfield* link, SInt16* found, SInt16 mergemode, boxid box, SInt16 nokey) {
  if (found) *found = 0;
  if (!link) return 0;
  std::memset(link, 0, sizeof *link);
  Handle h = getslug(box, kOwnSlugs, kTbxLinkSlug);
  if (!h) return 0;
  const SInt32 n = SInt32(GetHandleSize(h));
  SInt16 parsed = n <= kTbxLinkStringMax ? tbxlib_string2tag(link, reinterpret_cast<const UInt8*>(*h), n) : 0;
  DisposeHandle(h);
  if (!parsed) {
    std::memset(link, 0, sizeof *link);
    return 0;
  }
  // nokey also prevents endless recursion: tbxd_tagkeyfind2 reads box links through this method,
  // and resolving their keys in turn could lead back to the same boxes.
  if (!nokey) {
    const SInt16 took = tbxd_tagkeyfind(link, box, 0, mergemode, -1, -1);
    if (found) *found = took;
  }
  return parsed;
}

SInt16 tbxd_tagboxdelete(boxid box) {
  tbx_keyfield link;
  // A box without a readable link counts as done. The link is read with nokey, as its key does not
  // matter here.
  if (!tbxd_tagboxget(&link, nullptr, 1, box, 1)) return 1;
  // The host's answer counts: a slug that stays is no deletion.
  if (setslug(box, kOwnSlugs, kTbxLinkSlug, nullptr) != noErr) return 0;
  verydirty();
  return 1;
}

// ---- Text links

SInt16 tbxd_tagselparse(tbx_keyfield* link, boxid text, SInt32 datastart, SInt32 dataend) {
  if (!link) return 0;
  std::memset(link, 0, sizeof *link);
  const SInt32 n = dataend - datastart;
  // The data follow their marker, so datastart - 1 must be a valid offset.
  if (n < 0 || n > kTbxLinkStringMax || datastart < 1) return 0;
  std::string bytes;
  OSType type = 0;
  // Offsets that no longer fit the text are caught here: there must be a closing marker right
  // before datastart, and its data must be exactly n bytes.
  if (xtgethiddenrun(text, datastart - 1, &type, &bytes) != noErr || type != kTbxCloseMarker ||
      SInt32(bytes.size()) != n)
    return 0;
  if (!tbxlib_string2tag(link, reinterpret_cast<const UInt8*>(bytes.data()), n)) {
    std::memset(link, 0, sizeof *link);
    return 0;
  }
  return 1;
}

// Puts the marker pair around the range and widens the range to cover it. Links already inside go
// first, so they do not nest. With [4, 9) and 30 bytes of link, the opening marker lands at 4, the
// text at [5, 10), the closing marker at 10 and its data at [11, 41), so the range becomes [4,
// 41).
SInt16 tbxd_tagselinsert(boxid text, SInt32* start, SInt32* end, const tbx_keyfield* link) {
  if (!start || !end || !IsText(text)) return 0;
  RemoveLinksIn(text, start, end);
  UInt8 bytes[kTbxLinkStringMax];
  SInt32 n = 0;
  if (!link || !tbxlib_tag2string(bytes, &n, link, kTbxLinkStringMax)) return 0;
  if (xtinserthidden(text, *start, kTbxOpenMarker, std::string()) != noErr) return 0;
  *end += 1;
  if (xtinserthidden(text, *end, kTbxCloseMarker, std::string(reinterpret_cast<char*>(bytes), size_t(n))) != noErr) {
    // Without its closing marker the opening one would stand alone, so it is taken out again and
    // *end goes back by one.
    xtdeletehidden(text, *start);
    *end -= 1;
    return 0;
  }
  *end += n + 1;
  ozlib_updatetextflow();
  return 1;
}

SInt16 tbxd_tagselfind(boxid box, boxid* textOut, SInt32* opening, SInt32* closing, SInt32* datastart,
                       SInt32* dataend, SInt16* partial) {
  if (!IsText(box)) return 0;
  SInt32 start = 0, end = 0;
  if (xtgetselection(&start, &end) != noErr) return 0;
  if (start > end) std::swap(start, end);
  // Starts with the closing marker that follows the selection's start and looks back for its
  // opening one, so a selection inside a link finds that link.
  SInt32 o, c = xtfindhidden(box, start, kTbxCloseMarker, true);
  if (c >= 0) {
    o = xtfindhidden(box, c, kTbxOpenMarker, false);
    if (o < 0) return 0;
  } else {
    o = xtfindhidden(box, start, kTbxOpenMarker, true);
    if (o < 0) return 0;
    c = xtfindhidden(box, o + 1, kTbxCloseMarker, true);
    if (c < 0) return 0;
  }
  const SInt32 de = xthiddendataend(box, c);
  if (de < 0) return 0;
  // The search can reach a link beyond the selection, so the two must also meet: selection 0 to 2
  // with a link opening at 4 is refused.
  if (!(end >= o && c >= start)) return 0;
  if (textOut) *textOut = box;
  if (opening) *opening = o;
  if (closing) *closing = c;
  if (datastart) *datastart = c + 1;
  if (dataend) *dataend = de;
  // 0 when the whole selection lies between the opening marker and the end of the closing marker's
  // data, 1 when it reaches outside.
  if (partial) *partial = (start >= o && de >= end) ? 0 : 1;
  return 1;
}

SInt16 tbxd_tagselset(boxid box, SInt32* startOut, SInt32* endOut, const tbx_keyfield* link, SInt16 selectwhole) {
  const bool current = box == xtgetcurbox();
  const bool caret = current && xtcaretshown();
  SInt32 s = 0, e = 0;
  if (current) {
    xtgetselection(&s, &e);
    if (s > e) std::swap(s, e);
  }
  boxid text;
  SInt32 o, c, ds, de;
  if (current && tbxd_tagselfind(box, &text, &o, &c, &ds, &de, nullptr)) {
    // The range covers both old markers and the data, so tbxd_tagselinsert removes them and puts
    // the new pair around the same text.
    SInt32 a = o, b = de;
    if (!tbxd_tagselinsert(box, &a, &b, link)) return 0;
    if (current) {
      if (caret) xthidecaret();
      if (selectwhole) {
        xtsetselection(a, b);
      } else {
        // The new link's bytes may differ in number from the old. Positions from the old end
        // onward move by the difference: with de 41 and b 36, an offset of 50 becomes 45. Earlier
        // ones stay.
        const SInt32 delta = b - de;
        xtsetselection(s >= de ? s + delta : s, e >= de ? e + delta : e);
      }
    }
    if (startOut) *startOut = a;
    if (endOut) *endOut = b;
    return 1;
  }
  // For a box that is not current, startOut and endOut also bring the range in. For the current
  // box the selection is used and they are only written.
  SInt32 a = startOut && !current ? *startOut : s, b = endOut && !current ? *endOut : e;
  const bool empty = a == b;
  if (!tbxd_tagselinsert(box, &a, &b, link)) return 0;
  if (current) xtsetselection(a, empty ? a : b);
  if (startOut) *startOut = a;
  if (endOut) *endOut = b;
  return 1;
}

// Returns 1 once the link is read, even when no key was found for it. *found tells about the key.
SInt16 tbxd_tagselget(tbx_keyfield* link, SInt16* found, SInt16* partial, SInt32* opening, SInt32* dataend,
                      SInt16 mode, boxid box) {
  if (found) *found = 0;
  boxid text;
  SInt32 o, c, ds, de;
  if (!tbxd_tagselfind(box, &text, &o, &c, &ds, &de, partial)) return 0;
  if (!tbxd_tagselparse(link, text, ds, de)) return 0;
  if (opening) *opening = o;
  if (dataend) *dataend = de;
  const SInt16 took = tbxd_tagkeyfind(link, box, 1, mode, o, de);
  if (found) *found = took;
  return 1;
}

SInt16 tbxd_tagseldelete(boxid box) {
  boxid text;
  SInt32 o, c, ds, de;
  if (!tbxd_tagselfind(box, &text, &o, &c, &ds, &de, nullptr)) return 0;
  tbx_keyfield link;
  // Markers whose data do not parse as a link are left alone.
  if (!tbxd_tagselparse(&link, text, ds, de)) return 0;
  SInt32 s = 0, e = 0;
  xtgetselection(&s, &e);
  if (s > e) std::swap(s, e);
  if (xtdeletehidden(text, o) != noErr) return 0;
  // Removing the opening marker moves everything behind it back by one, including the selection.
  --c;
  --de;
  if (s > o) --s;
  if (e > o) --e;
  const SInt32 run = de - c;
  if (xtdeletehidden(text, c) != noErr) return 0;
  // The run is the closing marker with its data. Offsets behind it move back by its length, and
  // those inside it land where it began. With c 9 and run 31, 44 becomes 13 and 19 becomes 9.
  auto back = [&](SInt32 p) { return p > c ? std::max(c, p - run) : p; };
  s = back(s);
  e = back(e);
  ozlib_updatetextflow();
  xtsetselection(s, e);
  return 1;
}

SInt16 tbxd_tagselclearselection(boxid box) {
  if (!IsText(box)) return 0;
  SInt32 s = 0, e = 0;
  xtgetselection(&s, &e);
  RemoveLinksIn(box, &s, &e);
  ozlib_updatetextflow();
  xtsetselection(s, e);
  return 1;
}

// Looks for an opening marker only and does not check that its link parses.
SInt16 tbxd_tagselfindany(boxid box) { return IsText(box) && xtfindhidden(box, 0, kTbxOpenMarker, true) >= 0; }
SInt16 tbxd_tagselgetany(boxid box) { return tbxd_tagselfindany(box); }

// ---- Keys

SInt16 tbxd_tagselkeyfind(tbx_keyfield* scratch, boxid box, SInt32 from, SInt16 forward) {
  // Walks the text link by link until one has a key of its own, which is left in scratch. Links
  // that take their key from elsewhere are passed over, so a borrowed key is never borrowed on.
  if (!IsText(box)) return 0;
  SInt32 pos = from;
  for (SInt32 guard = 0; guard < (1 << 24); ++guard) {
    SInt32 o, c;
    if (forward) {
      if ((o = xtfindhidden(box, pos, kTbxOpenMarker, true)) < 0) return 0;
      if ((c = xtfindhidden(box, o + 1, kTbxCloseMarker, true)) < 0) return 0;
    } else {
      if ((c = xtfindhidden(box, pos, kTbxCloseMarker, false)) < 0) return 0;
      if ((o = xtfindhidden(box, c, kTbxOpenMarker, false)) < 0) return 0;
    }
    const SInt32 de = xthiddendataend(box, c);
    // Going forward, the search resumes after the closing marker's data. Going back, it resumes at
    // the opening marker.
    const SInt32 next = forward ? de : o;
    if (de >= 0 && ParseAt(scratch, box, c)) {
      if (scratch->keytype == kTbxdKeyLocal) return 1;
      // A content key is built from the text between the markers, and an empty one does not end
      // the search.
      if (scratch->keytype == kTbxdKeyContent && tbxd_gettextcontents2key(scratch, box, o + 1, c, 0) &&
          scratch->key[0] > 0)
        return 1;
    }
    if (next == pos && forward) ++pos;
    else pos = next;
  }
  return 0;
}

SInt16 tbxd_tagkeyfind2(tbx_keyfield* scratch, boxid box) {
  const SInt16 kind = KindOf(box);
  if (kind == kXPGroupBox) {
    // Members are searched in order and nested groups in depth. The first key found wins.
    for (boxid m : xtgetgroupmembers(box))
      if (tbxd_tagkeyfind2(scratch, m)) return 1;
    return 0;
  }
  if (kind != kXPTextBox && !IsPicture(box)) return 0;
  if (tbxd_tagboxget(scratch, nullptr, 1, box, 1)) {
    if (scratch->keytype == kTbxdKeyLocal) return 1;
    // A box link that borrows its key ends the search here, without looking at links in the box's
    // text.
    if (scratch->keytype != kTbxdKeyContent) return 0;
    if (kind == kXPTextBox) return tbxd_gettextcontents2key(scratch, box, 0, TextLength(box), 1);
    return tbxd_getpiccontents2key(scratch, box);
  }
  // A box that continues a chain shows its story's text already searched with the first box.
  if (kind == kXPTextBox && xtgetprevlinkedbox(box) == kXPNoBox) return tbxd_tagselkeyfind(scratch, box, 0, 1);
  return 0;
}

// Fills link->key by its key type. The result is 1 only when the key came from another link. Local
// and content keys return 0 although link->key is set, so 0 is no error.
SInt16 tbxd_tagkeyfind(tbx_keyfield* link, boxid box, SInt16 intext, SInt16 mergemode, SInt32 start, SInt32 end) {
  if (!link || link->keytype < 0 || link->keytype > 4) return 0;
  tbx_keyfield scratch;
  std::memset(&scratch, 0, sizeof scratch);
  bool found = false;
  switch (link->keytype) {
    case kTbxdKeyLocal:
      tbxd_mergekeys(link->key, link->key, mergemode);
      return 0;
    case kTbxdKeyGroup: {
      boxid cur = box;
      bool starting = true;
      for (SInt32 guard = 0; !found && cur != kXPNoBox && guard < 10000; ++guard) {
        // A box link does not search its own box's text, while a link in text does. Boxes reached
        // through an anchor are searched in either case.
        if ((intext || !starting) && IsText(cur)) found = tbxd_tagselkeyfind(&scratch, cur, 0, 1);
        starting = false;
        boxid inner = cur;
        // Works outward and skips the part already searched: for a box in G1 inside G2, the other
        // members of G1 come first, then those of G2 except G1.
        for (boxid g = xtgetgroup(inner); !found && g != kXPNoBox; inner = g, g = xtgetgroup(g))
          for (boxid m : xtgetgroupmembers(g))
            if (m != inner && tbxd_tagkeyfind2(&scratch, m)) {
              found = true;
              break;
            }
        if (found) break;
        boxid holder;
        SInt32 offset;
        // Once the groups are exhausted, the search goes on from the text box that holds the
        // outermost group's anchor, if there is one.
        if (!AnchorOf(Outermost(cur), &holder, &offset)) break;
        cur = holder;
      }
      break;
    }
    case kTbxdKeyPreceding:
    case kTbxdKeyFollowing: {
      const bool forward = link->keytype == kTbxdKeyFollowing;
      if (intext) found = tbxd_tagselkeyfind(&scratch, box, forward ? end : start, forward);
      boxid cur = box;
      for (SInt32 guard = 0; !found && guard < 10000; ++guard) {
        boxid holder;
        SInt32 offset;
        if (!AnchorOf(Outermost(cur), &holder, &offset)) return 0;
        // Going forward, the three offsets of the anchor itself are skipped. Going back, the
        // search starts at the anchor.
        found = tbxd_tagselkeyfind(&scratch, holder, forward ? offset + 3 : offset, forward);
        cur = holder;
      }
      break;
    }
    case kTbxdKeyContent:
      if (IsText(box)) {
        // start + 1 skips the opening marker. The range runs on past the closing marker's data,
        // but only plain and page number runs add to the key.
        if (intext) tbxd_gettextcontents2key(link, box, start + 1, end, 0);
        else tbxd_gettextcontents2key(link, box, 0, TextLength(box), 1);
      } else if (IsPicture(box)) {
        tbxd_getpiccontents2key(link, box);
      }
      return 0;
  }
  if (found) {
    // Only the key is taken over. The rest of the link found is dropped with scratch.
    tbxd_mergekeys(link->key, scratch.key, mergemode);
    return 1;
  }
  tbxd_mergekeys(link->key, link->key, mergemode);
  return 0;
}

SInt16 tbxd_gettextcontents2key(tbx_keyfield* link, boxid box, SInt32 start, SInt32 end, SInt16 wholebox) {
  if (!link) return 0;
  if (wholebox) {
    SInt32 a = 0, b = 0;
    // Limits the range to the text this box shows, which matters in a chain where several boxes
    // share one story. If the offsets cannot be had, the range stays as passed.
    if (ozlib_box2offsets(&a, &b, box) == noErr) {
      start = std::max(start, a);
      end = std::min(end, b);
    }
  }
  link->key[0] = 0;
  std::vector<xtstylerun> runs;
  if (xtgetstyleruns(box, &runs) != noErr) return 0;
  const XPDocRef doc = xtgetboxdoc(box);
  for (const xtstylerun& r : runs) {
    const SInt32 a = std::max(start, r.start), b = std::min(end, r.start + r.length);
    if (a >= b) continue;
    if (r.kind == kXPStyleRunPlain) {
      std::u16string units;
      if (xtgettext(box, a, b, &units) != noErr) return 0;
      for (char16_t u : units) {
        if (link->key[0] >= 255) break;
        const SInt16 byte = ozlib_cvtx2mac(u);
        // Units without a Mac byte become '?', so they still count in the key.
        AppendKeyByte(link->key, UInt8(byte < 0 ? '?' : byte));
      }
      if (link->key[0] >= 255) break;
    } else if (r.kind == kXPStyleRunPageNumber) {
      for (SInt32 p = a; p < b; ++p) {
        pagepos where;
        boxid found;
        Str255 name;
        if (ozlib_offset2pnd(&where, box, p, &found) != noErr) continue;
        SInt32 page = where.page;
        // While the masters are not shown, their pages are taken off the number: with 2 masters,
        // page 5 becomes 3. A result below 1 is skipped.
        if (!xtshowsmasters(doc)) page -= xtnummasters(doc);
        if (page < 1 || getdisppagenum(SInt16(page), name) != noErr) continue;
        // A page name that does not fit whole is left out, as a cut one would read as another
        // page.
        if (link->key[0] + name[0] > 255) continue;
        for (int i = 1; i <= name[0]; ++i) AppendKeyByte(link->key, name[i]);
      }
    }
  }
  tbxio_keynormalize(link->key);
  return 1;
}

SInt16 tbxd_getpiccontents2key(tbx_keyfield* link, boxid box) {
  Str255 path;
  if (!link || xtgetpicturepath(box, path) != noErr || path[0] == 0) return 0;
  // The key is the file name without folders or extension. first ends up behind the last colon and
  // last is one past the name: "Disk:Art:logo.eps" gives first 10 and last 14, so the key is
  // "logo".
  int first = 1, last = path[0] + 1;
  for (int i = 1; i <= path[0]; ++i)
    if (path[i] == ':') first = i + 1;
  // Searching back from the end removes only the last extension, so "a.b.eps" gives "a.b".
  // Stopping at first keeps a dot in a folder's name from counting.
  for (int i = path[0]; i >= first; --i)
    if (path[i] == '.') {
      last = i;
      break;
    }
  link->key[0] = UInt8(std::max(0, last - first));
  std::memcpy(link->key + 1, path + first, link->key[0]);
  return 1;
}

// Puts the tuple's prefix before the key. No prefix counts as success, and a result over 255 bytes
// returns 0 with the key unchanged. Call it once for each key, since a second call adds the prefix
// again.
SInt16 tbxd_addglobalkeyprefix(tbx_keyfield* link, const tbxdd_tuple* tuple) {
  if (!link || !tuple || tuple->globalkeyprefix[0] == 0) return 1;
  const int n = tuple->globalkeyprefix[0];
  if (n + link->key[0] > 255) return 0;
  // The key moves up before the prefix is copied in, and memmove is needed because the two ranges
  // can overlap. Prefix "DE" and key "417" give "DE417" with length 5.
  std::memmove(link->key + 1 + n, link->key + 1, link->key[0]);
  std::memcpy(link->key + 1, tuple->globalkeyprefix + 1, size_t(n));
  link->key[0] = UInt8(link->key[0] + n);
  return 1;
}
