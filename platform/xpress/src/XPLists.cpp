/*
 * Answers questions about a document's style sheets, dashes, H&Js and colours, and about a fixed
 * table of fonts. A call finds the document with FindDoc, finds the entry by the id stored in it,
 * and copies the answer into the caller's record or a newly created string. DefaultLists gives a
 * new document its first entries; the OzXPAdd and OzXPSet functions append or alter entries and
 * mark the document changed. A list index is not an id and has to be turned into one first. Fonts
 * belong to no document, but their family names can be had only after xtbuildfontfamilies has run
 * for a project that is still found.
 */
#include "xpress/XPLists.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "XPModel.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

using namespace xpm;

namespace {

// A font's id is its index here plus one: Times is 1 and Helvetica Bold is 7. Moving an entry
// changes the ids that callers hold.
const char16_t* const kFonts[] = {u"Times", u"Helvetica", u"Courier", u"Symbol", u"Palatino", u"Zapf Dingbats",
                                  u"Helvetica Bold"};
// Each font's other names (the alternate and the third form) and its place in the family list.
struct FontForms {
  const char16_t *alternate, *full, *family, *style, *stylefull;
};
// The rows must stand in the order of kFonts, since both tables are indexed by id - 1; the
// assertion below compares only their lengths.
const FontForms kForms[] = {
    {u"Times-Roman", u"Times Roman", u"Times", u"Roman", u"Roman"},
    {u"Helvetica", u"Helvetica", u"Helvetica", u"Regular", u"Regular"},
    {u"Courier", u"Courier", u"Courier", u"Regular", u"Regular"},
    {u"Symbol", u"Symbol", u"Symbol", u"Regular", u"Regular"},
    {u"Palatino-Roman", u"Palatino Roman", u"Palatino", u"Roman", u"Roman"},
    {u"ZapfDingbats", u"Zapf Dingbats", u"Zapf Dingbats", u"Regular", u"Regular"},
    {u"Helvetica-Bold", u"Helvetica Bold", u"Helvetica", u"Bold", u"Helvetica Bold"},
};
static_assert(std::size(kForms) == std::size(kFonts));

std::u16string Text(QXStringRef s) {
  const UniChar* u = QXStringGetBuffer(s);
  return std::u16string(reinterpret_cast<const char16_t*>(u), size_t(QXStringGetLength(s)));
}

OSErr Make(const std::u16string& s, QXStringRef* out) {
  return OSErr(QXStringCreateFromUniChars(reinterpret_cast<const UniChar*>(s.data()), SInt32(s.size()), out));
}

// Folds only A to Z, so accented capitals stay different from their small letters in every
// comparison built on this.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool SameCaseless(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Lower(x) == Lower(y); });
}

// The assets of a kind (style sheets and H&Js seen as their names).
template <class F>
bool ForList(Document& d, SInt16 kind, F f) {
  // The callable is instantiated for lists of StyleSheet, Asset and HJ alike, so its body can use
  // only what they share, id and name. It is not run at all for an unknown kind. Colours are not
  // among the kinds and have calls of their own.
  switch (kind) {
    case kXPCharStyleList: f(d.charstyles); return true;
    case kXPParaStyleList: f(d.parastyles); return true;
    case kXPDashList: f(d.dashes); return true;
    case kXPHJList: f(d.hjs); return true;
    default: return false;
  }
}

// The pointer leads into the vector, so it must not be used after an entry is added to that list.
template <class T>
T* ById(std::vector<T>& list, SInt16 id) {
  for (T& a : list)
    if (a.id == id) return &a;
  return nullptr;
}

template <class T>
SInt16 NextId(const std::vector<T>& list) {
  // One above the highest id, whatever the order of the list: ids 1 and 4 give 5, and an empty
  // list gives 0.
  SInt16 id = 0;
  for (const T& a : list) id = std::max<SInt16>(id, SInt16(a.id + 1));
  return id;
}

void Name(UniChar* out, SInt16* length, const std::u16string& name) {
  // Copies at most 64 UTF-16 units of two bytes each and writes no terminator; the reader has to
  // go by the length.
  size_t n = std::min<size_t>(name.size(), 64);
  std::memcpy(out, name.data(), n * 2);
  *length = SInt16(n);
}

void Fill(StyleSheet& s, stylesheetrec* rec) {
  // Clearing first makes the unused end of the name zero and leaves tabs null for a style sheet
  // without tabs.
  std::memset(rec, 0, sizeof *rec);
  rec->id = s.id;
  Name(rec->name, &rec->namelength, s.name);
  rec->chars = s.chars;
  rec->para = s.para;
  rec->charstyle = s.charstyle;
  rec->basedon = s.basedon;
  rec->nextstyle = s.nextstyle;
  rec->tabcount = SInt16(s.tabs.size());
  if (!s.tabs.empty()) {
    // The handle is made on the first request and handed out again on later ones. The style sheet
    // keeps ownership, shared with its copies, and DisposeHandle runs when the last of them goes.
    // Code that changes the tabs afterwards must also reset the handle, or callers would go on
    // getting the old tabs.
    if (!s.tabsHandle) {
      Handle h = NewHandle(Size(s.tabs.size() * sizeof(tabrec)));
      if (h) {
        std::memcpy(*h, s.tabs.data(), s.tabs.size() * sizeof(tabrec));
        s.tabsHandle.reset(h, DisposeHandle);
      }
    }
    rec->tabs = s.tabsHandle.get();
  }
}

}  // namespace

namespace xpm {

void DefaultLists(Document& d) {
  // The host numbers style sheets from 1, Normal; 0 stands for no style sheet.
  StyleSheet normal;
  normal.id = kXPNormalStyle;
  normal.name = u"Normal";
  normal.chars = DefaultChar();
  normal.para = DefaultPara();
  d.charstyles.push_back(normal);
  // Set only after the character list has taken its copy, so that just the paragraph Normal refers
  // to a character style.
  normal.charstyle = kXPNormalStyle;
  d.parastyles.push_back(normal);
  HJ standard;
  standard.id = 0;
  standard.name = u"Standard";
  standard.rec.hyphenate = 1;
  standard.rec.minbefore = 3;
  standard.rec.minafter = 2;
  standard.rec.smallestword = 6;
  standard.rec.minspace = 0x14CCC;  // 85 %
  standard.rec.optspace = kFixedOne;
  standard.rec.maxspace = 0x28000;  // 250 %
  // OzXPAddHJ copies the first entry of this list, so it relies on Standard being here.
  d.hjs.push_back(standard);
  const char16_t* dashes[] = {u"Solid", u"Dotted", u"Dash Dot", u"Thin-Thick"};
  for (SInt16 i = 0; i < 4; ++i) d.dashes.push_back(Asset{i, dashes[i]});
  const char16_t* colours[] = {u"White", u"Black", u"Red", u"Green", u"Blue", u"Cyan", u"Magenta", u"Yellow", u"Registration"};
  // The ids 0 to 8 pick the rows of BuiltInModels, so the two orders must agree.
  for (SInt16 i = 0; i < 9; ++i) d.colours.push_back(Asset{i, colours[i]});
}

}  // namespace xpm

SInt32 xtgetassetcount(XPDocRef doc, SInt16 kind) {
  Document* d = FindDoc(doc);
  // Stays -1 for an unknown document or kind, which tells these apart from an empty list's 0.
  SInt32 n = -1;
  if (d) ForList(*d, kind, [&](auto& list) { n = SInt32(list.size()); });
  return n;
}

OSErr xtgetassetid(XPDocRef doc, SInt16 kind, SInt32 index, SInt16* id) {
  Document* d = FindDoc(doc);
  if (!d || !id) return paramErr;
  // Only a valid index clears the error, so an unknown kind, for which the lambda never runs,
  // fails in the same way. The caller's id is then left untouched.
  OSErr err = paramErr;
  ForList(*d, kind, [&](auto& list) {
    if (index >= 0 && size_t(index) < list.size()) {
      *id = list[size_t(index)].id;
      err = noErr;
    }
  });
  return err;
}

OSErr xtgetassetname(XPDocRef doc, SInt16 kind, SInt16 id, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  Document* d = FindDoc(doc);
  if (!d) return paramErr;
  // An unknown kind or id leaves both this error and the null name set above.
  OSErr err = paramErr;
  ForList(*d, kind, [&](auto& list) {
    if (auto* a = ById(list, id)) err = Make(a->name, name);
  });
  return err;
}

namespace {
// The member pointer picks the list, so both kinds of style sheet share one lookup. The entry is
// not const because Fill may store a tab handle in it.
OSErr GetStyle(XPDocRef doc, std::vector<StyleSheet> Document::*list, SInt16 id, stylesheetrec* rec) {
  Document* d = FindDoc(doc);
  StyleSheet* s = d ? ById(d->*list, id) : nullptr;
  if (!s || !rec) return paramErr;
  Fill(*s, rec);
  return noErr;
}
}  // namespace

OSErr xtgetcharstyle(XPDocRef doc, SInt16 id, stylesheetrec* rec) { return GetStyle(doc, &Document::charstyles, id, rec); }
OSErr xtgetparastyle(XPDocRef doc, SInt16 id, stylesheetrec* rec) { return GetStyle(doc, &Document::parastyles, id, rec); }

OSErr xtgethj(XPDocRef doc, SInt16 id, hjrec* rec) {
  Document* d = FindDoc(doc);
  HJ* h = d ? ById(d->hjs, id) : nullptr;
  if (!h || !rec) return paramErr;
  *rec = h->rec;
  // The id and name are kept in the list entry, not in its stored record, so they are filled in on
  // the caller's copy.
  rec->id = h->id;
  Name(rec->name, &rec->namelength, h->name);
  return noErr;
}

OSErr xtfindcolorbyname(XPDocRef doc, QXStringRef name, SInt16* id) {
  Document* d = FindDoc(doc);
  if (!d || !name || !id) return paramErr;
  std::u16string n = Text(name);
  for (const Asset& c : d->colours)
    if (SameCaseless(c.name, n)) {
      *id = c.id;
      return noErr;
    }
  *id = kXPNotFound;
  // A miss is reported twice, in the id and in the result; a bad argument returns earlier and
  // leaves the id alone.
  return kXPNotFound;
}

OSErr xtgetcolorname(XPDocRef doc, SInt16 id, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  Document* d = FindDoc(doc);
  Asset* c = d ? ById(d->colours, id) : nullptr;
  return c ? Make(c->name, name) : OSErr(paramErr);
}

OSErr xtgetfontid(QXStringRef name, SInt16* id) {
  if (!name || !id) return paramErr;
  std::u16string n = Text(name);
  // Any of a font's three names will do, in any ASCII case: "Times", "times-roman" and "TIMES
  // ROMAN" all give 1.
  for (SInt16 i = 0; i < SInt16(std::size(kFonts)); ++i)
    if (SameCaseless(kFonts[i], n) || SameCaseless(kForms[i].alternate, n) || SameCaseless(kForms[i].full, n)) {
      *id = SInt16(i + 1);
      return noErr;
    }
  // Unlike the colour search, a miss here does not write to the id.
  return kXPNotFound;
}

OSErr xtgetfontnameform(SInt16 id, SInt16 form, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  // Form 0 is the name in kFonts, 1 the alternate and 2 the full one: id 6 gives "Zapf Dingbats",
  // "ZapfDingbats" and "Zapf Dingbats".
  if (id < 1 || id > SInt16(std::size(kFonts)) || form < 0 || form > 2) return paramErr;
  const FontForms& f = kForms[id - 1];
  return Make(form == 0 ? kFonts[id - 1] : form == 1 ? f.alternate : f.full, name);
}

// Helvetica, the second entry of kFonts.
SInt16 xtgetdefaultfont() { return 2; }

namespace {
XPDocRef gFamiliesFor = kXPNoDoc;  // the project the family list was last built for
SInt32 gFamilyBuilds = 0;
}  // namespace

OSErr xtbuildfontfamilies(XPDocRef project) {
  if (!FindDoc(project)) return paramErr;
  gFamiliesFor = project;
  // Counts every successful call, also a repeated one for the same project.
  ++gFamilyBuilds;
  return noErr;
}

SInt32 OzXPFontFamilyBuilds() { return gFamilyBuilds; }

OSErr xtgetfontfamilystyle(SInt16 id, SInt16 form, QXStringRef* family, QXStringRef* style) {
  if (family) *family = nullptr;
  if (style) *style = nullptr;
  // The list counts as built only while its project can still be found; after that callers get
  // fnfErr until it is built for another.
  if (gFamiliesFor == kXPNoDoc || !FindDoc(gFamiliesFor)) return fnfErr;
  if (id < 1 || id > SInt16(std::size(kFonts)) || form < 0 || form > 2) return paramErr;
  const FontForms& f = kForms[id - 1];
  // Either output may be null and is then skipped. The form changes only the style: id 7 gives
  // Helvetica with "Bold" for forms 0 and 1, and Helvetica with "Helvetica Bold" for form 2.
  OSErr err = family ? Make(f.family, family) : OSErr(noErr);
  if (err == noErr && style) err = Make(form == 2 ? f.stylefull : f.style, style);
  return err;
}

OSErr xtgetfontname(SInt16 id, QXStringRef* name) {
  if (!name) return paramErr;
  *name = nullptr;
  if (id < 1 || id > SInt16(std::size(kFonts))) return paramErr;
  return Make(kFonts[id - 1], name);
}

// Orders by UTF-16 unit after folding ASCII case, not by a language's rules: "Zebra" comes before
// "Éclair", and a prefix before the longer string.
SInt32 xtcomparestrings(QXStringRef a, QXStringRef b) {
  std::u16string x = Text(a), y = Text(b);
  for (auto& c : x) c = Lower(c);
  for (auto& c : y) c = Lower(c);
  return x == y ? 0 : x < y ? -1 : 1;
}

SInt16 OzXPAddCharStyle(XPDocRef doc, const std::u16string& name, const charrec& chars) {
  Document* d = FindDoc(doc);
  // The limit of 64 is that of Name, so an accepted name is read back whole.
  if (!d || name.empty() || name.size() > 64) return -1;
  StyleSheet s;
  s.id = NextId(d->charstyles);
  s.name = name;
  s.chars = chars;
  d->charstyles.push_back(s);
  d->changed = true;
  return s.id;
}

SInt16 OzXPAddParaStyle(XPDocRef doc, const std::u16string& name, const pararec& para, SInt16 charstyle,
                        const std::vector<tabrec>& tabs) {
  Document* d = FindDoc(doc);
  if (!d || name.empty() || name.size() > 64 || !ById(d->charstyles, charstyle)) return -1;
  StyleSheet s;
  s.id = NextId(d->parastyles);
  s.name = name;
  // The check above makes this lookup certain to succeed. The attributes are copied, so a later
  // change to the character style's own record does not reach this one.
  s.chars = ById(d->charstyles, charstyle)->chars;
  s.para = para;
  // Overrides the caller's count so that it agrees with the tabs stored beside it.
  s.para.tabcount = SInt16(tabs.size());
  s.charstyle = charstyle;
  s.tabs = tabs;
  d->parastyles.push_back(s);
  d->changed = true;
  return s.id;
}

SInt16 OzXPAddHJ(XPDocRef doc, const std::u16string& name, Boolean hyphenate) {
  Document* d = FindDoc(doc);
  if (!d || name.empty() || name.size() > 64) return -1;
  // Starts from the first H&J, so the new one takes over its spacing and hyphenation limits and
  // differs only in id, name and the hyphenation switch. The list must not be empty.
  HJ h = d->hjs.front();
  h.id = NextId(d->hjs);
  h.name = name;
  h.rec.hyphenate = hyphenate;
  d->hjs.push_back(h);
  d->changed = true;
  return h.id;
}

SInt16 OzXPAddColor(XPDocRef doc, const std::u16string& name) {
  Document* d = FindDoc(doc);
  if (!d || name.empty() || name.size() > 63) return -1;
  Asset c{NextId(d->colours), name};
  d->colours.push_back(c);
  d->changed = true;
  return c.id;
}

SInt32 xtgetcolorcount(XPDocRef doc) {
  Document* d = FindDoc(doc);
  return d ? SInt32(d->colours.size()) : -1;
}

OSErr xtgetcolorid(XPDocRef doc, SInt32 index, SInt16* id) {
  Document* d = FindDoc(doc);
  if (!d || !id || index < 0 || size_t(index) >= d->colours.size()) return paramErr;
  *id = d->colours[size_t(index)].id;
  return noErr;
}

namespace {

// The models of the colours of a new document.
std::array<UInt16, 7> BuiltInModels(SInt16 id) {
  static const std::array<UInt16, 7> kModels[] = {
      {65535, 65535, 65535, 0, 0, 0, 0},      {0, 0, 0, 0, 0, 0, 65535},
      {65535, 0, 0, 0, 65535, 65535, 0},      {0, 65535, 0, 65535, 0, 65535, 0},
      {0, 0, 65535, 65535, 65535, 0, 0},      {0, 65535, 65535, 65535, 0, 0, 0},
      {65535, 0, 65535, 0, 65535, 0, 0},      {65535, 65535, 0, 0, 0, 65535, 0},
      {0, 0, 0, 65535, 65535, 65535, 65535},
  };
  // Colours numbered from 9 up have all zeros until OzXPSetColorModels stores values for them.
  return id >= 0 && id < 9 ? kModels[id] : std::array<UInt16, 7>{};
}

}  // namespace

OSErr xtgetcolormodels(XPDocRef doc, SInt16 id, UInt16 first[3], UInt16 second[4]) {
  Document* d = FindDoc(doc);
  if (!d || !first || !second || !ById(d->colours, id)) return paramErr;
  // Stored values win over the built-in ones, also for the colours of a new document.
  auto it = d->colourModels.find(id);
  const std::array<UInt16, 7> m = it != d->colourModels.end() ? it->second : BuiltInModels(id);
  // The first three values are RGB and the last four CMYK, with 65535 as full: Red, id 2, gives
  // 65535, 0, 0 and then 0, 65535, 65535, 0.
  std::copy(m.begin(), m.begin() + 3, first);
  std::copy(m.begin() + 3, m.end(), second);
  return noErr;
}

Boolean xtcolorquery(XPDocRef doc, SInt16 id, SInt16 selector) {
  Document* d = FindDoc(doc);
  if (!d || selector != kXPColorNotListed) return false;
  Asset* c = ById(d->colours, id);
  // Goes by the exact name, capitals included, and not by the id.
  return c && c->name == u"Registration";
}

OSErr OzXPSetStyleLinks(XPDocRef doc, SInt16 kind, SInt16 id, SInt16 basedon, SInt16 next) {
  Document* d = FindDoc(doc);
  if (!d || (kind != kXPCharStyleList && kind != kXPParaStyleList)) return paramErr;
  auto& list = kind == kXPCharStyleList ? d->charstyles : d->parastyles;
  StyleSheet* s = ById(list, id);
  // Links stay within one kind of list. A style sheet cannot be based on itself but may be its own
  // next style. Everything is checked before the first write, so a refusal changes nothing.
  if (!s || (basedon != kXPNoStyle && (basedon == id || !ById(list, basedon))) ||
      (next != kXPNoStyle && !ById(list, next)))
    return paramErr;
  s->basedon = basedon;
  s->nextstyle = next;
  d->changed = true;
  return noErr;
}

OSErr OzXPSetParaStyleOwnChars(XPDocRef doc, SInt16 id, const charrec& chars) {
  Document* d = FindDoc(doc);
  StyleSheet* s = d ? ById(d->parastyles, id) : nullptr;
  if (!s) return paramErr;
  // Marks the attributes as the paragraph style's own, so the field no longer names an entry of
  // the character list.
  s->charstyle = kXPOwnCharAttrs;
  s->chars = chars;
  d->changed = true;
  return noErr;
}

OSErr OzXPSetColorModels(XPDocRef doc, SInt16 id, const UInt16 first[3], const UInt16 second[4]) {
  Document* d = FindDoc(doc);
  if (!d || !first || !second || !ById(d->colours, id)) return paramErr;
  std::array<UInt16, 7> m{};
  std::copy(first, first + 3, m.begin());
  std::copy(second, second + 4, m.begin() + 3);
  d->colourModels[id] = m;
  d->changed = true;
  return noErr;
}
