// The writer's export: the header, the colour and style sheet definitions of what a
// scanning pass marked, then the box; the box dispatch by kind, the common box tag, groups
// and selections in stacking order, the group origin and the catalog links of box slugs.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "xpress/XPBoxSpecs.h"
#include "xpress/XPLists.h"
#include "xpress/XPPictures.h"
#include "xtension/sigilo_out.h"
#include "xtension/tbxlib.h"

namespace {

// Exports boxes as tagged text on the outputter's stream by running the same box dispatch twice,
// first scanning and then writing. The scan marks style sheets by list position, counts group
// members and finds the smallest left and top of the free boxes. The definitions are then made
// from those marks, and the writing pass relies on the collected origin. Groups are flattened into
// a list, sorted so that members come before their group, and written in that order. The outputter
// carries what the steps share: options, marks, origin state and the first refusal, which ends the
// export with paramErr.
constexpr Fixed kPt = 1 << 16;

// A group's members as a list.
std::vector<boxid> Members(boxid group) {
  SInt32 n = 0;
  // The handle belongs to this function, so the ids are copied out before it is disposed. A group
  // with no members gives a null handle and therefore an empty list. Passing kXPNoBox asks for the
  // members of the current box.
  Handle h = boxesingroup(group, &n);
  std::vector<boxid> out;
  if (h) {
    const boxid* b = reinterpret_cast<const boxid*>(*h);
    out.assign(b, b + n);
    DisposeHandle(h);
  }
  return out;
}


// The cast to UInt8 keeps bytes above 127 from turning negative where char is signed.
void Ascii(sigilo_outputter* o, const char* text) {
  for (; *text; ++text) sigilo_putxchar(o->stream, UInt8(*text));
}

void Num(sigilo_outputter* o, Fixed f) { sigilo_outfix(o, f, 100); }

Fixed Percent(Fixed f) {
  int64_t v = int64_t(f) * 100;
  return Fixed(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}

// The record carries a length beside its name, so the name is cut to 64 units and terminated in a
// local buffer of 65 before it goes to the string writer.
void SheetName(sigilo_outputter* o, const stylesheetrec& rec, bool quoted) {
  xchar name[65];
  SInt32 n = std::min<SInt32>(rec.namelength, 64);
  std::memcpy(name, rec.name, size_t(n) * 2);
  name[n] = 0;
  sigilo_outxstring(o, name, quoted, 1);
}

// The list position of a style sheet id; -1 when the list has none.
SInt32 IndexOf(XPDocRef doc, SInt16 kind, SInt16 id, SInt32 count) {
  // Marks are kept by list position while records refer to each other by id, hence this search. An
  // entry whose id cannot be read is passed over.
  for (SInt32 i = 0; i < count; ++i) {
    SInt16 at = 0;
    if (xtgetassetid(doc, kind, i, &at) == noErr && at == id) return i;
  }
  return -1;
}

// Writes one line for each listed colour: the name after '@', then a tag with a sublist of three
// components and a sublist of four, ended by a carriage return. A colour without a name or without
// readable models is left out.
void DefineColours(sigilo_outputter* o) {
  const SInt32 n = xtgetcolorcount(o->document);
  for (SInt32 i = 0; i < n; ++i) {
    SInt16 id = 0;
    if (xtgetcolorid(o->document, i, &id) != noErr || xtcolorquery(o->document, id, kXPColorNotListed)) continue;
    QXStringRef name = nullptr;
    if (xtgetcolorname(o->document, id, &name) != noErr || !name || QXStringGetLength(name) == 0) {
      QXStringDestroy(name);
      continue;
    }
    xchar text[256];
    xcscpy_qxstring(text, 256, name);
    // The name string is released as soon as its text is copied, so the exits further down have
    // nothing to free.
    QXStringDestroy(name);
    UInt16 first[3], second[4];
    // The models are fetched before the '@' goes out, so a colour that fails here leaves no
    // half-written line behind.
    if (xtgetcolormodels(o->document, id, first, second) != noErr) continue;
    sigilo_putxchar(o->stream, '@');
    sigilo_outxstring(o, text, 0, 1);
    Ascii(o, "=[C]");
    sigilo_starttagmerge(o);
    sigilo_startlist(o, "&c");
    sigilo_startsublist(o);
    for (UInt16 c : first) {
      sigilo_nextsubelement(o);
      sigilo_outcolorelem(o, c);
    }
    sigilo_endsublist(o);
    sigilo_startsublist(o);
    for (UInt16 c : second) {
      sigilo_nextsubelement(o);
      sigilo_outcolorelem(o, c);
    }
    sigilo_endsublist(o);
    sigilo_endlist(o);
    sigilo_endtagmerge(o);
    sigilo_putxchar(o->stream, 13);
  }
}

// Writes the sheet as its differences from the sheet it is based on. A base whose record cannot be
// read counts as no base: the bracket is left out and the delta writer gets a null base.
void DefineCharSheet(sigilo_outputter* o, const stylesheetrec& rec) {
  sigilo_putxchar(o->stream, '@');
  SheetName(o, rec, false);
  sigilo_putxchar(o->stream, '=');
  stylesheetrec base{};
  const bool based = rec.basedon != kXPNoStyle && xtgetcharstyle(o->document, rec.basedon, &base) == noErr;
  if (based) {
    // The base name takes the fourth place in the bracket, so the three before it are written as
    // empty quoted strings.
    Ascii(o, "[S\"\",\"\",\"\",");
    SheetName(o, base, true);
    sigilo_putxchar(o->stream, ']');
  }
  sigilo_starttagmerge(o);
  sigilo_outputchardeltas(o, &rec.chars, based ? &base.chars : nullptr, based);
  sigilo_endtagmerge(o);
  sigilo_putxchar(o->stream, 13);
}

// Copies the tabs out of the record's handle, so callers can use them without going through it
// again. A null handle or a count of zero or less means no tabs.
std::vector<tabrec> Tabs(const stylesheetrec& rec) {
  if (!rec.tabs || rec.tabcount <= 0) return {};
  const tabrec* t = reinterpret_cast<const tabrec*>(*rec.tabs);
  return std::vector<tabrec>(t, t + rec.tabcount);
}

// The bracket names up to three sheets by position: base, next and character sheet. After it come
// the paragraph, tab and, where needed, character differences, measured against the base when
// there is one.
void DefineParaSheet(sigilo_outputter* o, const stylesheetrec& rec) {
  const XPDocRef doc = o->document;
  const std::vector<tabrec> tabs = Tabs(rec);
  sigilo_putxchar(o->stream, '@');
  SheetName(o, rec, false);
  Ascii(o, "=[S");
  stylesheetrec base{}, next{}, chars{};
  const bool based = rec.basedon != kXPNoStyle && xtgetparastyle(doc, rec.basedon, &base) == noErr;
  const std::vector<tabrec> basetabs = based ? Tabs(base) : std::vector<tabrec>{};
  // The base position is written even without a base, because the names after it are told apart by
  // their place.
  if (based)
    SheetName(o, base, true);
  else
    Ascii(o, "\"\"");
  const bool hasChars = rec.charstyle != kXPOwnCharAttrs && xtgetcharstyle(doc, rec.charstyle, &chars) == noErr;
  // An empty next name is written just when a character sheet follows and needs the third place.
  // With no base, no next sheet and a character sheet X the bracket reads [S"","","X"]; with none
  // of the three it is [S""].
  if (rec.nextstyle != kXPNoStyle && xtgetparastyle(doc, rec.nextstyle, &next) == noErr) {
    sigilo_putxchar(o->stream, ',');
    SheetName(o, next, true);
  } else if (hasChars) {
    Ascii(o, ",\"\"");
  }
  if (hasChars) {
    sigilo_putxchar(o->stream, ',');
    SheetName(o, chars, true);
  }
  sigilo_putxchar(o->stream, ']');
  sigilo_starttagmerge(o);
  sigilo_outputparadeltas(o, &rec.para, based ? &base.para : nullptr, based);
  sigilo_outputtabdeltas(o, SInt32(tabs.size()), tabs.data(), SInt32(basetabs.size()), basetabs.data(), based);
  // When a character sheet is named in the bracket, the attributes come from there and none are
  // written here.
  if (!hasChars) {
    // Own character attributes, against those the based-on sheet gives its text.
    charrec basechars = base.chars;
    stylesheetrec bc{};
    // A base that uses a character sheet of its own gives its text that sheet's attributes, so the
    // comparison is made with those and not with the attributes stored in the base record.
    if (based && base.charstyle != kXPOwnCharAttrs && xtgetcharstyle(doc, base.charstyle, &bc) == noErr)
      basechars = bc.chars;
    sigilo_outputchardeltas(o, &rec.chars, based ? &basechars : nullptr, based);
  }
  sigilo_endtagmerge(o);
  sigilo_putxchar(o->stream, 13);
}

}  // namespace

// Sets up one byte per style sheet in each list, cleared, with the index being the list position.
// Earlier marks are freed first, so the same outputter can be prepared again. The counts taken
// here bound the later marking and definition loops, so the lists must not change in between.
OSErr sigilo_preparemarks(sigilo_outputter* o) {
  if (o->charmarks) DisposePtr(reinterpret_cast<Ptr>(o->charmarks));
  if (o->paramarks) DisposePtr(reinterpret_cast<Ptr>(o->paramarks));
  o->charmarks = o->paramarks = nullptr;
  o->charstylecount = SInt16(std::max<SInt32>(0, xtgetassetcount(o->document, kXPCharStyleList)));
  o->parastylecount = SInt16(std::max<SInt32>(0, xtgetassetcount(o->document, kXPParaStyleList)));
  // At least one byte is requested, so an empty style list still gives a non-null pointer and the
  // test below sees a null only when an allocation failed.
  o->charmarks = reinterpret_cast<UInt8*>(NewPtrClear(std::max<Size>(1, o->charstylecount)));
  o->paramarks = reinterpret_cast<UInt8*>(NewPtrClear(std::max<Size>(1, o->parastylecount)));
  if (!o->charmarks || !o->paramarks) return -108;
  return noErr;
}

namespace {

// Marks the style and the styles it is based on, each once; `also` is told of each style's
// record. A chain that loops ends with the guard.
template <class Also>
void MarkWithBases(sigilo_outputter* o, SInt16 list, UInt8* marks, SInt32 count, SInt16 id,
                   OSErr (*get)(XPDocRef, SInt16, stylesheetrec*), Also also) {
  // Walks up the based-on chain from the given id. With C based on B and B based on A, marking C
  // marks all three; null marks or kXPNoStyle end the walk before anything is marked.
  for (SInt32 guard = 0; marks && id != kXPNoStyle && guard <= count; ++guard) {
    const SInt32 i = IndexOf(o->document, list, id, count);
    // A marked style ends the walk, because whoever marked it has already gone on through its
    // bases. An id that is not in the list ends it too.
    if (i < 0 || marks[i]) return;
    marks[i] = 1;
    stylesheetrec rec{};
    if (get(o->document, id, &rec) != noErr) return;
    also(rec);
    id = rec.basedon;
  }
}

}  // namespace

// Checks a name before it is written, and returns noErr when it can stand in a definition line.
// The box and position are just passed on to the refusal to tell where the style was met; the
// UTF-8 copy of the name serves the message.
OSErr sigilo_refusestylename(sigilo_outputter* o, SInt16 list, const stylesheetrec& rec, boxid box, SInt32 at) {
  const bool chars = list == kXPCharStyleList;
  const char* kind = chars ? "character" : "paragraph";
  const std::string name = OzUTF16ToUTF8(rec.name, std::clamp<SInt32>(rec.namelength, 0, 64));
  // The limit lies one unit below what SheetName can copy, so a name of 63 units passes and one of
  // 64 is refused.
  if (rec.namelength >= 64)
    return sigilo_refuse(o, kSigiloRefusedStyle, box, at,
                         "the %s style sheet \"%s\" has a name of 64 units; a style sheet line takes at most 63", kind,
                         name.c_str());
  // The reader takes these names, escaped or not, for the Normal sheet and the paragraph
  // sheet's own character attributes.
  const xchar* n = rec.name;
  // A lone "$" is refused in both lists, "$p" and "$P" in the character list alone. A paragraph
  // sheet called "$p" therefore passes.
  const bool dollar = rec.namelength == 1 && n[0] == '$';
  const bool own = chars && rec.namelength == 2 && n[0] == '$' && (n[1] == 'p' || n[1] == 'P');
  if (dollar || own)
    return sigilo_refuse(o, kSigiloRefusedStyle, box, at, "the %s style sheet \"%s\" reads back as %s", kind,
                         name.c_str(), own ? "the paragraph style sheet's own" : "the Normal style sheet");
  return noErr;
}

namespace {

// The styles of one list that are marked (every one with `every`), in list order; one
// whose name its reader would refuse or take for another is paramErr, with the refusal.
OSErr Marked(sigilo_outputter* o, SInt16 list, const UInt8* marks, SInt32 count, bool every,
             OSErr (*get)(XPDocRef, SInt16, stylesheetrec*), std::vector<stylesheetrec>* out) {
  // Gathers the records and checks each of them without writing, so a refusal comes before the
  // first definition line. A style whose id or record cannot be read is skipped without an error.
  // On a refusal the output list may be partly filled, and the caller drops it.
  for (SInt32 i = 0; i < count; ++i) {
    SInt16 id = 0;
    stylesheetrec rec{};
    if (!(every || (marks && marks[i])) || xtgetassetid(o->document, list, i, &id) != noErr ||
        get(o->document, id, &rec) != noErr)
      continue;
    if (OSErr err = sigilo_refusestylename(o, list, rec, kXPNoBox, -1); err != noErr) return err;
    if (list == kXPParaStyleList) {
      // Its formats, as its definition writes them against the sheet it is based on.
      stylesheetrec base{};
      const bool based = rec.basedon != kXPNoStyle && get(o->document, rec.basedon, &base) == noErr;
      const std::vector<tabrec> tabs = Tabs(rec), basetabs = based ? Tabs(base) : std::vector<tabrec>{};
      char why[200];
      // The base record is passed even when there is none; it is then zeroed, and the based
      // argument tells the two cases apart. The call fills in the reason that goes into the
      // refusal.
      if (sigilo_unwritableparaformats(&rec.para, SInt32(tabs.size()), tabs.data(), &base.para,
                                       SInt32(basetabs.size()), basetabs.data(), based, why, sizeof why))
        return sigilo_refuse(o, kSigiloRefusedStyle, kXPNoBox, -1, "the paragraph style sheet \"%s\": %s",
                             OzUTF16ToUTF8(rec.name, std::clamp<SInt32>(rec.namelength, 0, 63)).c_str(), why);
    }
    out->push_back(rec);
  }
  return noErr;
}

}  // namespace

// Character sheets refer to nothing but their base, so the callback has nothing to do here.
void sigilo_markcharstyle(sigilo_outputter* o, SInt16 id) {
  MarkWithBases(o, kXPCharStyleList, o->charmarks, o->charstylecount, id, xtgetcharstyle, [](const stylesheetrec&) {});
}

// A paragraph definition names its character sheet, so that sheet has to be defined as well. The
// callback marks it for the style and for each base reached on the way up, in the separate array
// of character marks.
void sigilo_markparastyle(sigilo_outputter* o, SInt16 id) {
  MarkWithBases(o, kXPParaStyleList, o->paramarks, o->parastylecount, id, xtgetparastyle, [o](const stylesheetrec& rec) {
    if (rec.charstyle != kXPOwnCharAttrs) sigilo_markcharstyle(o, rec.charstyle);
  });
}

// Both lists are gathered and checked before any output, so a refused style leaves no definitions
// half written. Character sheets go out before paragraph sheets, whose lines refer to them by
// name. The option that drops definitions applies to the style sheets and leaves the colours to
// their own option.
OSErr sigilo_outputdefinitions(sigilo_outputter* o) {
  const bool styles = (o->options & kSigiloOutNoDefs) == 0;
  const bool every = (o->options & kSigiloOutAllDefs) != 0;
  std::vector<stylesheetrec> chars, paras;
  OSErr err = styles ? Marked(o, kXPCharStyleList, o->charmarks, o->charstylecount, every, xtgetcharstyle, &chars) : OSErr(noErr);
  if (err == noErr && styles)
    err = Marked(o, kXPParaStyleList, o->paramarks, o->parastylecount, every, xtgetparastyle, &paras);
  if (err != noErr) return err;
  if (o->options & kSigiloOutColors) DefineColours(o);
  for (const stylesheetrec& rec : chars) DefineCharSheet(o, rec);
  for (const stylesheetrec& rec : paras) DefineParaSheet(o, rec);
  // The functions that write definitions return nothing, so a refusal raised inside them is picked
  // up here from the outputter, once they are done.
  return o->refused != kSigiloRefusedNothing ? OSErr(paramErr) : OSErr(noErr);  // a colour
}

// The order matters: the marks must exist before the scan sets them, the scan must end before the
// definitions read them, and the definitions must stand before the boxes that use them.
OSErr sigilo_outputbox(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean definitionsOnly,
                       Boolean selectionOnly) {
  // No box: the document's selection of several boxes, when there is one.
  std::vector<boxid> selected;
  if (box == kXPNoBox) selected = xtgetselectedboxes(o->document);
  // A single selected box does not count as a selection. The dispatch then gets kXPNoBox and
  // answers paramErr.
  const bool several = selected.size() >= 2;
  // Both passes go through this one choice, so the scan covers the same boxes that are written
  // afterwards.
  auto pass = [&](Boolean scanning) {
    return several ? sigilo_outputselection(o, selected.data(), SInt32(selected.size()), scanning)
                   : sigilo_outputboxdispatch(o, box, textOnly, selectionOnly, scanning);
  };
  sigilo_outputheader(o);
  if (sigilo_preparemarks(o) != noErr) return -108;
  // The family list the font-style tags look fonts up in is built for the project first.
  if (o->options & kSigiloOutFontStyle) xtbuildfontfamilies(o->document);
  // The scan's own result is returned when definitions are all that was asked for. Otherwise the
  // result of the writing pass is what the caller gets.
  OSErr scan = pass(1);
  if (OSErr defs = sigilo_outputdefinitions(o); defs != noErr) return defs;
  if (definitionsOnly) return scan;
  if (o->options & kSigiloOutEndOfDefs) Ascii(o, "<:\r'-*-*-':\r>");
  return pass(0);
}

// ---- Boxes ----

Boolean sigilo_canoutputbox(boxid box) {
  boxrec rec{};
  if (xtgetboxrec(box, &rec) != noErr) return 0;
  boxspec sp{};
  xtgetboxspec(box, &sp);
  // Decides which boxes have a tag form: lines of shape 1 or 2, text and picture boxes of shape 5
  // to 9, and groups whatever their shape. Collecting a group uses the same test, so a box that
  // fails it gets no entry in the list.
  switch (rec.kind) {
    case kXPLineBox: return sp.shape == 1 || sp.shape == 2;
    case kXPGroupBox: return 1;
    case kXPTextBox:
    case kXPPictBox:
    case kXPEmptyPictBox: return sp.shape >= 5 && sp.shape <= 9;
    default: return 0;
  }
}

void sigilo_scanfororigin(sigilo_outputter* o, boxid box) {
  // The state goes from 0, no group met, to 1, origin being gathered, to 2, origin tag written.
  // Boxes scanned before the first group therefore do not count. Anchored boxes are passed over
  // because they are placed by their text.
  if (o->originstate != 1) return;
  boxrec rec{};
  if (xtgetboxrec(box, &rec) != noErr || rec.anchored) return;
  if (rec.bounds.left < o->originx) o->originx = rec.bounds.left;
  if (rec.bounds.top < o->originy) o->originy = rec.bounds.top;
}

namespace {

// A point on the spread as a page coordinate of the box's page.
void PagePoint(boxid box, Fixed* x, Fixed* y) {
  pagepos pos{};
  boxrec rec{};
  // The distance between the box's place on the page and its place on the spread is added to the
  // point. A box at 700 on the spread and 88 on its page gives -612, so a point at 720 becomes
  // 108. If either lookup fails the point stays as it was.
  if (xtgetpagepos(box, &pos) != noErr || xtgetboxrec(box, &rec) != noErr) return;
  *x += pos.h - rec.bounds.left;
  *y += pos.v - rec.bounds.top;
}

void Element(sigilo_outputter* o) { sigilo_nextelement(o); }

// The group origin, once, before the first free box.
void OriginTag(sigilo_outputter* o, boxid box) {
  // The origin is converted with the page of the first free box that is written. In a selection it
  // stays in spread coordinates.
  Fixed x = o->originx, y = o->originy;
  if (!(o->options & kSigiloOutSelection)) PagePoint(box, &x, &y);
  sigilo_startlist(o, "&o");
  Element(o);
  Num(o, x);
  Element(o);
  Num(o, y);
  sigilo_endlist(o);
  // From here on BoxPosition subtracts the origin, and the tag is not written again.
  o->originstate = 2;
}

// Left and top of a free box, on its page or relative to the origin.
void BoxPosition(sigilo_outputter* o, boxid box, const boxrec* rec) {
  Fixed x = rec->bounds.left, y = rec->bounds.top;
  // The origin is in spread coordinates like the bounds, so they are subtracted directly, with no
  // page conversion. With an origin of 72, 72 a box at 100, 90 is written at 28, 18.
  if (o->originstate == 2) {
    x -= o->originx;
    y -= o->originy;
  } else if (!(o->options & kSigiloOutSelection)) {
    PagePoint(box, &x, &y);
  }
  Element(o);
  if (o->options & kSigiloOutSelection) {
    sigilo_putxchar(o->stream, '(');
    Num(o, x);
    Ascii(o, ",b)");
  } else {
    Num(o, x);
  }
  Element(o);
  Num(o, y);
}

// Width and height; a line by its angle and length.
void BoxSize(sigilo_outputter* o, const boxrec* rec, bool line) {
  // A vertical line is written as -90 with its height as length, a horizontal one as 0 with its
  // width. Others are computed: 30 across and 40 down gives about -53.13 degrees and a length of
  // 50. The angle is negated because vertical coordinates grow downwards.
  Fixed width = rec->bounds.right - rec->bounds.left, height = rec->bounds.bottom - rec->bounds.top;
  Element(o);
  if (line) {
    if (width == 0) {
      Ascii(o, "-90");
      width = height;
    } else if (height == 0) {
      sigilo_putxchar(o->stream, '0');
    } else {
      const double dx = width / 65536.0, dy = height / 65536.0;
      Num(o, OzXPFixed(-std::atan2(dy, dx) * 180.0 / M_PI));
      width = OzXPFixed(std::sqrt(dx * dx + dy * dy));
    }
    Element(o);
    Num(o, width);
  } else {
    Num(o, width);
    Element(o);
    Num(o, height);
  }
}

// Angle and skew of the long form, then the letters of its flags.
void BoxTurnAndLetters(sigilo_outputter* o, const boxrec* rec, const boxspec& sp, bool second, bool line, bool pict) {
  // The element is started even when its value is zero and left out, so that the later fields keep
  // their places.
  if (second) {
    Element(o);
    if (sp.angle) Num(o, sp.angle);
    Element(o);
    if (sp.skew) Num(o, sp.skew);
  }
  if (second || line) {
    Element(o);
    // The letters share one element and follow a fixed order; a locked box flipped horizontally
    // gets "lh". A line gets at least the final 'r', so its element is not empty.
    if (sp.suppressprint) sigilo_putxchar(o->stream, 'b');
    if (pict && sp.suppresspict) sigilo_putxchar(o->stream, 'p');
    if (sp.locked) sigilo_putxchar(o->stream, 'l');
    if (rec->flipv) sigilo_putxchar(o->stream, 'v');
    if (rec->fliph) sigilo_putxchar(o->stream, 'h');
    if (line && sp.shape == 2) sigilo_putxchar(o->stream, 'o');
    if (line) sigilo_putxchar(o->stream, 'r');
  }
}

// An anchored box's alignment and offset.
void AnchorElement(sigilo_outputter* o, const boxspec& sp) {
  Element(o);
  // The offset is written with its sign turned, so an offset of 3 with alignment 0 gives 'b' and
  // -3 in brackets. Without an offset, alignment 0 leaves the element empty and any other writes a
  // bare 'a'.
  if (sp.anchoroffset) {
    sigilo_putxchar(o->stream, '(');
    sigilo_putxchar(o->stream, sp.anchoralign ? 'a' : 'b');
    sigilo_putxchar(o->stream, ',');
    Num(o, -sp.anchoroffset);
    sigilo_putxchar(o->stream, ')');
  } else if (sp.anchoralign) {
    sigilo_putxchar(o->stream, 'a');
  }
}

void RunaroundElement(sigilo_outputter* o, const boxspec& sp, bool line) {
  Element(o);
  // Indexed by the runaround type. The zero byte in the middle holds the place of type 6, which
  // has no letter, so that types 7 and 8 still find 's' and 'a'.
  static const char kTypes[] = "nibecw\0sa";
  const UInt8 t = sp.runtype;
  const char letter = t < 9 ? kTypes[t] : 0;
  std::string flags;
  // Each flag letter is written just for the types listed with it, so a bit left set under another
  // type does not reach the text.
  if ((sp.runflags & 2) && t >= 3 && t <= 5) flags += 'i';
  if ((sp.runflags & 1) && ((t >= 3 && t <= 5) || t == 8)) flags += 'e';
  if ((sp.runflags & 4) && ((t >= 2 && t <= 5) || t == 8)) flags += 'o';
  // Brackets are used when there are flags or when the type carries extra values. Type 3 with
  // runflags 3 and runvalue 0 gives "(e,ie,)". Otherwise a bare letter is enough, and the default,
  // 'n' for a line and 'i' for a box, is left out.
  if (!flags.empty() || t == 4 || t == 5 || t == 8) {
    sigilo_putxchar(o->stream, '(');
    if (letter) sigilo_putxchar(o->stream, UInt8(letter));
    sigilo_putxchar(o->stream, ',');
    Ascii(o, flags.c_str());
    sigilo_putxchar(o->stream, ',');
    if (sp.runvalue) sigilo_outint(o, sp.runvalue);
    if (t == 4 || t == 5 || t == 8) {
      sigilo_putxchar(o->stream, ',');
      Num(o, sp.runvalues[0]);
      sigilo_putxchar(o->stream, ',');
      Num(o, sp.runvalues[1]);
      sigilo_putxchar(o->stream, ',');
      Num(o, Percent(sp.runvalues[2]));
    }
    sigilo_putxchar(o->stream, ')');
  } else if (letter && letter != (line ? 'n' : 'i')) {
    sigilo_putxchar(o->stream, UInt8(letter));
  }
}

// Frame: width, and the shape of its corners.
void FrameElement(sigilo_outputter* o, const boxrec* rec, const boxspec& sp, bool line) {
  Element(o);
  // Shapes 6 to 9 say more about the corners: shape 6 adds the radius, 7 the radius and 'c', 8 the
  // radius and 's', and 9 an 'o' in place of the radius. In this form the width is written even
  // when it is zero, while the plain form leaves a zero width out.
  if (!line && sp.shape >= 6 && sp.shape <= 9) {
    sigilo_putxchar(o->stream, '(');
    Num(o, rec->framewidth);
    sigilo_putxchar(o->stream, ',');
    if (sp.shape == 9) {
      sigilo_putxchar(o->stream, 'o');
    } else {
      Num(o, sp.radius);
      if (sp.shape != 6) {
        sigilo_putxchar(o->stream, ',');
        sigilo_putxchar(o->stream, sp.shape == 7 ? 'c' : 's');
      }
    }
    sigilo_putxchar(o->stream, ')');
  } else if (rec->framewidth) {
    Num(o, rec->framewidth);
  }
}

// No colour takes precedence over the stored id. The default id, which callers give as 1 for
// frames and 0 for gaps and backgrounds, leaves the place empty.
void Colour(sigilo_outputter* o, SInt16 c, bool none, SInt16 def) {
  if (none)
    sigilo_putxchar(o->stream, 'n');
  else if (c != def)
    sigilo_outcolor(o, c, 1);
}

// Frame and gap colours, shades and the frame's style.
void FrameColours(sigilo_outputter* o, const boxspec& sp, bool line) {
  // A gap colour is written for a styled frame that is not a bitmap one. Style 0 without a bitmap
  // counts as unstyled and has the frame colour alone.
  const bool styled = sp.framebitmap || sp.framestyle != 0;
  const bool gap = !sp.framebitmap && sp.framestyle != 0;
  Element(o);
  if (gap) {
    sigilo_putxchar(o->stream, '(');
    Colour(o, sp.framecolor, sp.framenone, 1);
    sigilo_putxchar(o->stream, ',');
    Colour(o, sp.gapcolor, sp.gapnone, 0);
    sigilo_putxchar(o->stream, ')');
  } else {
    Colour(o, sp.framecolor, sp.framenone, 1);
  }
  Element(o);
  // Defaults inside the brackets leave their place empty but keep the comma. With frame2 at one
  // half and the rest at default, the element reads (,,50,). The default gap shade is full for a
  // line and zero for a box.
  if (styled || sp.frame2 != kPt) {
    const Fixed gapdef = line ? kPt : 0;
    sigilo_putxchar(o->stream, '(');
    if (sp.frameshade != kPt) Num(o, Percent(sp.frameshade));
    sigilo_putxchar(o->stream, ',');
    if (sp.gapshade != gapdef) Num(o, Percent(sp.gapshade));
    sigilo_putxchar(o->stream, ',');
    if (sp.frame2 != kPt) Num(o, Percent(sp.frame2));
    sigilo_putxchar(o->stream, ',');
    if (sp.gap2 != kPt) Num(o, Percent(sp.gap2));
    sigilo_putxchar(o->stream, ')');
  } else if (sp.frameshade != kPt) {
    Num(o, Percent(sp.frameshade));
  }
  Element(o);
  if (sp.framebitmap) {
    Str255 fname;
    // A bitmap frame without a known name is written by its number.
    if (sigilo_getbitmapframename(fname, sp.framestyle))
      sigilo_outstring(o, fname, 1, 1);
    else
      sigilo_outint(o, sp.framestyle);
  } else {
    xchar dash[256], solid[256];
    sigilo_getlandfbyid(dash, 256, sp.framestyle, o->document);
    sigilo_getlandfbyid(solid, 256, 0, o->document);
    // The names are compared rather than the ids, so any style with the same name as style 0 is
    // left out as the default.
    if (xcscmp(dash, solid) != 0) sigilo_outxstring(o, dash, 1, 1);
  }
}

// Background colour and shade, with the blend.
void Background(sigilo_outputter* o, const boxspec& sp) {
  // A blend turns both elements into lists: colour, second colour, blend style and angle, then
  // four percentages. Without a blend the second element is a list of two when bg2 is not full, so
  // a full shade with bg2 at one half gives (,50).
  const bool blend = sp.blendkind != 0;
  Element(o);
  if (blend) {
    sigilo_putxchar(o->stream, '(');
    Colour(o, sp.bgcolor, sp.bgnone, 0);
    sigilo_putxchar(o->stream, ',');
    if (sp.blendcolor != 1) sigilo_outcolor(o, sp.blendcolor, 1);
    sigilo_putxchar(o->stream, ',');
    ConstStringPtr abbrev = sigilo_getblendstyleabbrev(sigilo_getblendstyle(sp.blendkind));
    // The abbreviation is a Pascal string, so byte 0 is its length. The single letter S is the
    // default and is left out.
    if (abbrev && !(abbrev[0] == 1 && abbrev[1] == 'S')) sigilo_outstring(o, abbrev, 0, 1);
    sigilo_putxchar(o->stream, ',');
    Num(o, sp.blendangle);
    sigilo_putxchar(o->stream, ')');
  } else {
    Colour(o, sp.bgcolor, sp.bgnone, 0);
  }
  Element(o);
  if (blend || sp.bg2 != kPt) {
    sigilo_putxchar(o->stream, '(');
    if (sp.bgshade != kPt) Num(o, Percent(sp.bgshade));
    sigilo_putxchar(o->stream, ',');
    if (sp.bg2 != kPt) Num(o, Percent(sp.bg2));
    if (blend) {
      for (Fixed v : {sp.blend1, sp.blend2}) {
        sigilo_putxchar(o->stream, ',');
        if (v != kPt) Num(o, Percent(v));
      }
    }
    sigilo_putxchar(o->stream, ')');
  } else if (sp.bgshade != kPt) {
    Num(o, Percent(sp.bgshade));
  }
}

// Runaround outsets; `outer`: a free or long-form box, which leaves a zero outset out.
void Outsets(sigilo_outputter* o, const boxspec& sp, bool line, bool outer) {
  Element(o);
  // Four separate outsets are written for a box of type 1 or 2 whose sides differ; other types,
  // lines and equal sides give the first value alone. A box of type 0 gets a plain 0, and a line
  // of type 0 leaves the element empty.
  if (sp.runtype != 0) {
    const Fixed* r = sp.outsets;
    const bool equal = r[0] == r[1] && r[1] == r[2] && r[2] == r[3];
    if (sp.runtype > 2 || line || equal) {
      if (r[0] || !outer) Num(o, r[0]);
    } else {
      sigilo_putxchar(o->stream, '(');
      for (int i = 0; i < 4; ++i) {
        if (i) sigilo_putxchar(o->stream, ',');
        Num(o, r[i]);
      }
      sigilo_putxchar(o->stream, ')');
    }
  } else if (!line) {
    sigilo_putxchar(o->stream, '0');
  }
}

}  // namespace

// Opens the box tag and leaves it open. The caller adds the fields of its kind, and
// sigilo_outputboxpostfix has to follow to close the list.
void sigilo_outputboxprefix(sigilo_outputter* o, boxid box, const boxrec* rec, const char* name) {
  boxspec sp{};
  xtgetboxspec(box, &sp);
  const bool free = !rec->anchored;
  const bool line = rec->kind == kXPLineBox;
  const bool pict = rec->kind == kXPPictBox || rec->kind == kXPEmptyPictBox;
  // The origin is a tag of its own and has to be finished before this box's list is started.
  if (free && o->originstate == 1) OriginTag(o, box);
  const bool flipped = rec->fliph || rec->flipv;
  // The short form has no place for angle, skew, runaround type or flags, so an anchored box that
  // needs one of them takes the long form. Free boxes that are not lines take it regardless.
  const bool second =
      !line && (free || sp.angle || sp.skew || sp.runtype != 1 || sp.suppressprint || sp.locked || flipped ||
                (pict && sp.suppresspict));
  char tag[8];
  // The suffixes tell the form: a free picture box becomes "&pbu2", an anchored one "&pb", or
  // "&pb2" when it needs the long form, and a free line "&lbu".
  std::snprintf(tag, sizeof tag, "%s%s%s", name, free ? "u" : "", second ? "2" : "");
  sigilo_startlist(o, tag);
  if (free) BoxPosition(o, box, rec);
  BoxSize(o, rec, line);
  BoxTurnAndLetters(o, rec, sp, second, line, pict);
  if (!free) AnchorElement(o, sp);
  if (free || second) RunaroundElement(o, sp, line);
  FrameElement(o, rec, sp, line);
  FrameColours(o, sp, line);
  if (!line) Background(o, sp);
  Outsets(o, sp, line, free || second);
}

void sigilo_outputboxpostfix(sigilo_outputter* o, boxid box) {
  boxspec sp{};
  boxrec rec{};
  xtgetboxspec(box, &sp);
  xtgetboxrec(box, &rec);
  Element(o);
  if (sp.name[0]) sigilo_outxstring(o, sp.name, 1, 1);
  if (!rec.anchored) {
    const SInt16 layer = xtgetboxlayer(box);
    QXStringRef lname = nullptr;
    // The layer element is added just for a free box on a layer numbered above 0 that has a name.
    // An anchored box is written without one.
    if (layer > 0 && xtgetlayername(o->document, layer, &lname) == noErr && lname && QXStringGetLength(lname) > 0) {
      xchar text[256];
      xcscpy_qxstring(text, 256, lname);
      Element(o);
      sigilo_outxstring(o, text, 1, 1);
    }
    QXStringDestroy(lname);
  }
  sigilo_endlist(o);
}

namespace {

OSErr PictureBox(sigilo_outputter* o, boxid box, const boxrec& rec) {
  sigilo_outputboxprefix(o, box, &rec, "&pb");
  Element(o);
  sigilo_putxchar(o->stream, 'm');
  Element(o);
  // A scale of 1.0 is the default and is left out; others are written as percentages. The four
  // values after the scales are left out when they are zero.
  if (rec.scaleh != kPt) Num(o, Percent(rec.scaleh));
  Element(o);
  if (rec.scalev != kPt) Num(o, Percent(rec.scalev));
  for (Fixed v : {rec.offseth, rec.offsetv, rec.angle, rec.skew}) {
    Element(o);
    if (v) Num(o, v);
  }
  Element(o);
  Str255 path;
  SInt16 pdfpage = 0, crop = 1;
  const bool havepath = xtgetpicturepath(box, path) == noErr;
  if (xtgetplacedpdf(box, &pdfpage, &crop) == noErr) {
    sigilo_putxchar(o->stream, '(');
    if (havepath) sigilo_outstring(o, path, 1, 1);
    sigilo_putxchar(o->stream, ',');
    // The page index counts from 0 and is written from 1. Index 2 with crop 1 gives the path, then
    // 3, then an empty place; the first page is left out as the default.
    if (pdfpage + 1 != 1) sigilo_outint(o, pdfpage + 1);
    sigilo_putxchar(o->stream, ',');
    if (crop != 1) sigilo_outint(o, crop);
    sigilo_putxchar(o->stream, ')');
  } else if (havepath) {
    sigilo_outstring(o, path, 1, 1);
  }
  Element(o);
  sigilo_outputboxpostfix(o, box);
  return noErr;
}

// The slug handle is released here on success and failure alike. A box without a link slug writes
// nothing and counts as success.
OSErr BoxLink(sigilo_outputter* o, boxid box, const boxrec& rec) {
  Handle h = getslug(box, 0, kTbxLinkSlug);
  if (!h) return noErr;
  const OSErr err = sigilo_outputtbxlink(o, 1, rec.anchored, rec.kind == kXPTextBox, reinterpret_cast<const UInt8*>(*h),
                                         SInt32(GetHandleSize(h)));
  DisposeHandle(h);
  // The link writer is not told which box it works for and raises its refusal with kXPNoBox, so
  // the box is filled in here.
  if (err == paramErr) o->refusedbox = box;
  return err;
}

// The reader refuses a box too small for its frame (a text box: and its insets, gutters and
// columns), and with it the whole text: paramErr, with the refusal.
OSErr RefuseTooSmall(sigilo_outputter* o, boxid box, const boxrec& rec) {
  boxspec sp{};
  xtgetboxspec(box, &sp);
  // The second and fourth insets count against the width, the first and third against the height.
  const sigilo_boxminimum least = sigilo_minimumsize(rec.kind == kXPTextBox, rec.framewidth, sp.insets[1] + sp.insets[3],
                                                     sp.insets[0] + sp.insets[2], rec.columns, rec.gutter);
  const SInt64 minw = least.width, minh = least.height;
  // The differences are taken in 64 bits so that extreme bounds cannot overflow. A box of exactly
  // the minimum size passes, and one too small both ways is reported as too narrow.
  const bool narrow = SInt64(rec.bounds.right) - rec.bounds.left < minw;
  if (!narrow && SInt64(rec.bounds.bottom) - rec.bounds.top >= minh) return noErr;
  return sigilo_refuse(o, kSigiloRefusedBox, box, -1, "it is too %s for its frame%s", narrow ? "narrow" : "short",
                       rec.kind == kXPTextBox ? ", insets, gutters and columns" : "");
}

}  // namespace

namespace {

// Declared ahead because the public dispatch calls it and it calls the public dispatch for group
// members. Recursing through the public one lets the innermost box be named in a refusal.
OSErr Dispatch(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean selectionOnly, Boolean scanning);

}  // namespace

OSErr sigilo_outputboxdispatch(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean selectionOnly,
                               Boolean scanning) {
  const OSErr err = Dispatch(o, box, textOnly, selectionOnly, scanning);
  // A value refused on the way (a colour) ends the box; the innermost box names it.
  if (err == noErr && o->refused != kSigiloRefusedNothing) {
    if (o->refusedbox == kXPNoBox) o->refusedbox = box;
    return paramErr;
  }
  return err;
}

namespace {

OSErr Dispatch(sigilo_outputter* o, boxid box, Boolean textOnly, Boolean selectionOnly, Boolean scanning) {
  if (box == kXPNoBox) return paramErr;
  boxrec rec{};
  if (xtgetboxrec(box, &rec) != noErr) return paramErr;
  // A box with no tag form is skipped without an error, so the boxes after it still go out. When
  // just the text is wanted the shape does not matter.
  if (!sigilo_canoutputbox(box) && !textOnly) return noErr;
  const bool boxed = rec.kind == kXPTextBox || rec.kind == kXPPictBox || rec.kind == kXPEmptyPictBox;
  // The size is checked where a box tag is about to be written, so neither a scan nor a text-only
  // export refuses a box for its size.
  if (boxed && !textOnly && !scanning)
    if (OSErr refused = RefuseTooSmall(o, box, rec); refused != noErr) return refused;
  OSErr err = noErr;
  switch (rec.kind) {
    case kXPTextBox: {
      // These two values are passed on unchanged unless the current box is this one and holds a
      // selection of at least one character.
      SInt32 start = 0, end = -1;
      if (selectionOnly && xtgetcurbox() == box) {
        SInt32 a = 0, b = 0;
        if (xtgetselection(&a, &b) == noErr && a < b) {
          start = a;
          end = b;
        }
      }
      err = sigilo_outputtextbox(o, box, start, end, textOnly, scanning);
      if (textOnly) return err;
      break;
    }
    case kXPLineBox:
      if (scanning) {
        sigilo_scanfororigin(o, box);
        return noErr;
      }
      sigilo_outputboxprefix(o, box, &rec, "&lb");
      Element(o);
      {
        boxspec sp{};
        xtgetboxspec(box, &sp);
        ConstStringPtr ends = sigilo_getendcapsname(sp.lineends);
        if (ends && sp.lineends != 0) sigilo_outstring(o, ends, 1, 1);
      }
      sigilo_outputboxpostfix(o, box);
      return noErr;
    case kXPGroupBox: {
      // The first group met starts the origin at a large value which the boxes then lower. Nested
      // and later groups find the state already set and go on lowering the same origin.
      if (scanning) {
        if (o->originstate == 0) {
          o->originstate = 1;
          o->originx = o->originy = 3456 * kPt;
        }
        std::vector<boxid> members = Members(box);
        o->groupboxes += SInt32(members.size());
        // The scan looks at no more than 100 members; a larger group is refused when the list is
        // written.
        for (size_t i = 0; i < members.size() && i < 100 && err == noErr; ++i)
          err = sigilo_outputboxdispatch(o, members[i], 0, 0, 1);
        return err;
      }
      // The group itself is put in entry 0 with no parent before its members are collected. The
      // sort then moves it behind them, as its tag needs.
      sigilo_grouphandle list = sigilo_newgrouplist(256);
      if (!list) return -108;
      (*list)->entries[0] = sigilo_groupentry{kXPNoBox, box};
      (*list)->count = 1;
      err = sigilo_collectgroupboxes(box, list);
      if (err == noErr) {
        sigilo_sortgroupboxesbyzorder(list);
        err = sigilo_outputgroupboxes(o, list);
      }
      DisposeHandle(reinterpret_cast<Handle>(list));
      return err;
    }
    case kXPEmptyPictBox:  // a picture box that has no picture yet
    case kXPPictBox:
      if (scanning) {
        sigilo_scanfororigin(o, box);
        return noErr;
      }
      err = PictureBox(o, box, rec);
      break;
    default: return noErr;
  }
  // The link follows the finished tag of a text or picture box. Lines, groups and text-only
  // exports return earlier and do not get here.
  if (err == noErr && !scanning) err = BoxLink(o, box, rec);
  return err;
}

}  // namespace

OSErr sigilo_outputselection(sigilo_outputter* o, const boxid* boxes, SInt32 count, Boolean scanning) {
  const UInt32 options = o->options;
  // The option changes how positions are written, so it is set for this call alone and put back at
  // the single exit, on errors too.
  o->options |= kSigiloOutSelection;
  OSErr err = noErr;
  if (scanning) {
    for (SInt32 i = 0; i < count && err == noErr; ++i) err = sigilo_outputboxdispatch(o, boxes[i], 0, 0, 1);
  } else {
    sigilo_grouphandle list = sigilo_newgrouplist(256);
    if (!list) {
      err = -108;
    } else {
      for (SInt32 i = 0; i < count && err == noErr; ++i) err = sigilo_collectgroupsandboxforbox(list, boxes[i]);
      if (err == noErr) {
        sigilo_sortgroupboxesbyzorder(list);
        err = sigilo_outputgroupboxes(o, list);
      }
      DisposeHandle(reinterpret_cast<Handle>(list));
    }
  }
  o->options = options;
  return err;
}

// ---- Group lists ----

Handle boxesingroup(boxid group, SInt32* count) {
  // The count is zeroed first, so it reads 0 when null is returned, be it for an empty group or a
  // failed allocation. The caller disposes a handle that is returned.
  if (count) *count = 0;
  if (group == kXPNoBox) group = xtgetcurbox();
  const std::vector<boxid> members = xtgetgroupmembers(group);
  if (members.empty()) return nullptr;
  Handle h = NewHandle(Size(members.size() * sizeof(boxid)));
  if (!h) return nullptr;
  std::memcpy(*h, members.data(), members.size() * sizeof(boxid));
  if (count) *count = SInt32(members.size());
  return h;
}

sigilo_grouphandle sigilo_newgrouplist(SInt16 capacity) {
  // The block holds the fields before the entries plus room for the given number of entries. It is
  // cleared, so the list starts with a count of 0. The caller owns it and disposes it as a handle.
  Handle h = NewHandleClear(Size(offsetof(sigilo_grouplist, entries)) + Size(capacity) * Size(sizeof(sigilo_groupentry)));
  if (!h) return nullptr;
  auto list = reinterpret_cast<sigilo_grouphandle>(h);
  (*list)->capacity = capacity;
  return list;
}

namespace {

bool Listed(sigilo_grouphandle entries, boxid box) {
  for (SInt16 i = 0; i < (*entries)->count; ++i)
    if ((*entries)->entries[i].box == box) return true;
  return false;
}

OSErr Append(sigilo_grouphandle entries, boxid parent, boxid box) {
  if ((*entries)->count >= (*entries)->capacity) {
    // The capacity doubles from 256 up to 16384 and stops there, because the next step, 32768,
    // does not fit an SInt16.
    if ((*entries)->capacity >= 16384) return -108;
    const SInt16 cap = SInt16((*entries)->capacity * 2);
    // Growing may move the block while the handle stays the same. Callers can keep their handle
    // but must not hold a pointer to the entries across this call.
    SetHandleSize(reinterpret_cast<Handle>(entries),
                  Size(offsetof(sigilo_grouplist, entries)) + Size(cap) * Size(sizeof(sigilo_groupentry)));
    if (MemError() != noErr) return -108;
    (*entries)->capacity = cap;
  }
  (*entries)->entries[(*entries)->count++] = sigilo_groupentry{parent, box};
  return noErr;
}

}  // namespace

// Lists the direct members first and then goes down into those that are groups, storing with each
// box the group it sits in. Boxes already listed are left out, and after an error the loops run on
// without adding anything.
OSErr sigilo_collectgroupboxes(boxid group, sigilo_grouphandle entries) {
  std::vector<boxid> members = Members(group);
  OSErr err = noErr;
  for (boxid m : members)
    if (err == noErr && sigilo_canoutputbox(m) && !Listed(entries, m)) err = Append(entries, group, m);
  for (boxid m : members) {
    boxrec rec{};
    if (err == noErr && xtgetboxrec(m, &rec) == noErr && rec.kind == kXPGroupBox) err = sigilo_collectgroupboxes(m, entries);
  }
  return err;
}

// Works upwards from one selected box and lists the enclosing groups first. A box in G1, itself in
// G2, gives G2, G1 and then the box. Other members of those groups are added just when they are
// selected themselves.
OSErr sigilo_collectgroupsandboxforbox(sigilo_grouphandle entries, boxid box) {
  boxid group = xtgetgroup(box);
  OSErr err = noErr;
  if (group != kXPNoBox && !Listed(entries, group)) {
    err = sigilo_collectgroupsandboxforbox(entries, group);
  }
  if (err == noErr && sigilo_canoutputbox(box) && !Listed(entries, box)) err = Append(entries, group, box);
  return err;
}

void sigilo_sortgroupboxesbyzorder(sigilo_grouphandle entries) {
  // A plain pointer will do here because nothing below resizes the list.
  sigilo_groupentry* e = (*entries)->entries;
  const SInt16 n = (*entries)->count;
  // The host's stacking order: when the walk upwards from j's box reaches i's, i lies above.
  auto above = [](boxid from, boxid target) {
    for (boxid b = xtgetnextbox(from), guard = 0; b != kXPNoBox && guard < 100000; b = xtgetnextbox(b), ++guard)
      if (b == target) return true;
    return false;
  };
  // Exchanges two entries when the later one lies below the earlier one, so the bottom box ends up
  // first.
  for (SInt16 i = 0; i < n; ++i)
    for (SInt16 j = SInt16(i + 1); j < n; ++j)
      if (above(e[j].box, e[i].box)) std::swap(e[i], e[j]);
  // Every group behind the last of its members.
  for (SInt16 i = 0; i < n; ++i) {
    boxrec rec{};
    if (xtgetboxrec(e[i].box, &rec) != noErr || rec.kind != kXPGroupBox) continue;
    SInt16 last = -1;
    for (SInt16 j = 0; j < n; ++j)
      if (e[j].parent == e[i].box) last = j;
    // A group tag counts back to its members, so the group has to come after them. It is moved to
    // its last member's place, and i is stepped back to look at the entry that slid into its own.
    // With a in G and G in P, the list P G a becomes G P a, then P a G, then a G P.
    if (last > i) {
      const sigilo_groupentry g = e[i];
      std::memmove(e + i, e + i + 1, size_t(last - i) * sizeof *e);
      e[last] = g;
      --i;
    }
  }
}

namespace {

// The first box of a text box's chain.
boxid ChainHead(boxid box) {
  // The step limit ends the walk should the links ever form a loop.
  for (SInt32 guard = 0; guard < 100000; ++guard) {
    const boxid prev = xtgetprevlinkedbox(box);
    if (prev == kXPNoBox) break;
    box = prev;
  }
  return box;
}

}  // namespace

OSErr sigilo_outputgroupboxes(sigilo_outputter* o, sigilo_grouphandle entries) {
  // The reader takes a group of at most 100 members, each at most 10000 entries back: a
  // larger one would make the whole text unreadable, so none of the list is written.
  for (SInt16 i = 0; i < (*entries)->count; ++i) {
    const boxid group = (*entries)->entries[i].box;
    SInt32 members = 0, farthest = 0;
    // Looking at earlier entries is enough, since the sort has put the members before their group.
    for (SInt16 j = 0; j < i; ++j)
      if ((*entries)->entries[j].parent == group) {
        ++members;
        farthest = std::max<SInt32>(farthest, i - j);
      }
    if (members > 100 || farthest > 10000) {
      if (members > 100)
        return sigilo_refuse(o, kSigiloRefusedBox, group, -1, "it has %d members; a group tag holds at most 100",
                             int(members));
      return sigilo_refuse(o, kSigiloRefusedBox, group, -1,
                           "a member of it is %d items before it; a group tag counts back at most 10000", int(farthest));
    }
  }
  OSErr err = noErr;
  // Every box of a chain shows the one story: it is written with the first of them here,
  // the others keep their box tags alone, so that reading the list back gives it once.
  std::vector<boxid> written;
  for (SInt16 i = 0; i < (*entries)->count && err == noErr; ++i) {
    const sigilo_groupentry e = (*entries)->entries[i];
    boxrec rec{};
    if (xtgetboxrec(e.box, &rec) != noErr) continue;
    if (rec.kind != kXPGroupBox) {
      boxspec sp{};
      xtgetboxspec(e.box, &sp);
      if (sp.notalone) continue;
      if (rec.kind == kXPTextBox) {
        const boxid head = ChainHead(e.box);
        // A box whose chain is already in the list gets its tag with the empty text range 0 to 0.
        // This path does not go through the dispatch, so the size check and the link are done
        // here.
        if (std::find(written.begin(), written.end(), head) != written.end()) {
          err = RefuseTooSmall(o, e.box, rec);
          if (err == noErr) err = sigilo_outputtextbox(o, e.box, 0, 0, 0, 0);
          if (err == noErr) err = BoxLink(o, e.box, rec);
          continue;
        }
        written.push_back(head);
      }
      err = sigilo_outputboxdispatch(o, e.box, 0, 0, 0);
      continue;
    }
    sigilo_startlist(o, "&g");
    // Each member is given as its distance back from the group: members at entries 3 and 4 of a
    // group at entry 5 are written as 2 and 1. A nested group is an entry like the others, so no
    // recursion is needed.
    for (SInt16 j = 0; j < i; ++j)
      if ((*entries)->entries[j].parent == e.box) {
        sigilo_nextelement(o);
        sigilo_outint(o, i - j);
      }
    sigilo_endlist(o);
  }
  return err;
}

// ---- Catalog links ----

OSErr sigilo_outputtbxlink(sigilo_outputter* o, Boolean isBox, Boolean isInline, Boolean isText, const UInt8* bytes,
                           SInt32 length) {
  tbx_keyfield link;
  // Bytes that do not decode to a link count as no link, and nothing is written.
  if (!bytes || !tbxlib_string2tag(&link, bytes, length)) return noErr;
  // A link the reader refuses would make the whole text unreadable.
  if (const char* why = tbxlib_linkuntaggable(&link, false))
    return sigilo_refuse(o, isBox ? kSigiloRefusedBoxLink : kSigiloRefusedTextLink, kXPNoBox, -1, "%s", why);
  const bool omit = (o->options & kSigiloOutOmitDefaults) != 0;
  sigilo_startlist(o, isBox ? "&Cb" : "&Ce");
  if (isBox) {
    sigilo_nextelement(o);
    // An anchored box gets 0 and a free one 1.
    sigilo_outint(o, isInline ? 0 : 1);
  }
  sigilo_nextelement(o);
  sigilo_outstring(o, link.ddname, 1, 1);
  sigilo_nextelement(o);
  if (isText) {
    // The letter 'u' is written just together with 't'; the flag on its own leaves no trace.
    if (link.flags & kTbxLinkP) sigilo_putxchar(o->stream, 'p');
    if (link.flags & kTbxLinkT) {
      sigilo_putxchar(o->stream, 't');
      if (link.flags & kTbxLinkU) sigilo_putxchar(o->stream, 'u');
    }
  }
  sigilo_nextelement(o);
  sigilo_outstring(o, link.key, 1, 1);
  sigilo_nextelement(o);
  static const char kTypes[] = "lgbfc";
  // A key type outside the table is written as 'l', the letter that is left out when defaults are
  // omitted.
  const char type = link.keytype >= 0 && link.keytype < 5 ? kTypes[link.keytype] : 'l';
  if (!(omit && type == 'l')) sigilo_putxchar(o->stream, UInt8(type));
  sigilo_nextelement(o);
  sigilo_outstring(o, link.field, 1, 1);
  sigilo_nextelement(o);
  if (link.subfield >= 1) sigilo_outint(o, link.subfield);
  sigilo_nextelement(o);
  // Placement applies to links that are not on text, and the price style below to those that are.
  // Both elements are started either way, so the fields keep the same order in both kinds.
  if (!isText) {
    static const char kPlaces[] = "smcfal";
    const char place = link.placement >= 0 && link.placement < 6 ? kPlaces[link.placement] : 'm';
    if (!(omit && place == 'm')) sigilo_putxchar(o->stream, UInt8(place));
  }
  sigilo_nextelement(o);
  if (isText && !(omit && link.pricestyle[0] == 0)) sigilo_outstring(o, link.pricestyle, 1, 1);
  sigilo_endlist(o);
  return noErr;
}
