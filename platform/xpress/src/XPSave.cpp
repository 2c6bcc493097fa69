// Document files: one SQLite file (platform/store) with a table `info` (format 1, kind
// "xpress") and one row in `document` holding the document model as one blob, every count
// checked on reading.
//
// The blob, field by field in this order. Numbers are in the machine's order (little-endian
// here); a record type (charrec, pararec, tabrec, boxrec, hjrec) is its struct's bytes;
// STR = UInt32 byte count + bytes; U16 = UInt32 unit count + UTF-16 units; SLUGS = UInt32
// count + per slug (OSType type, STR bytes).
//   setup       Fixed width, height, margin top, left, bottom, right; SInt16 columns;
//               Fixed gutter; UInt8 automatic text box; UInt8 masters shown
//   layouts     UInt32 n; n x U16 name
//   masters     UInt32 n; n x (U16 prefix, U16 name, SLUGS)
//   pages       UInt32 n; n x (SInt16 master, SLUGS)
//   sections    UInt32 n; n x (SInt16 page, U16 prefix, SInt32 start, SInt16 form)
//   layers      UInt32 n; n x (U16 name, UInt8 visible, UInt8 locked)
//   stories     UInt32 n; n x (SInt32 id;
//                 UInt32 c; c x (charrec, SInt16 style);
//                 UInt32 p; p x (pararec, SInt16 style, UInt32 t; t x tabrec);
//                 UInt32 u; u x (UniChar unit, UInt8 special, SInt32 char attribute index,
//                                SInt32 paragraph attribute index, SInt32 anchored box))
//   boxes       UInt32 n; n x (boxid id, boxrec, SInt16 page, SInt16 layer, boxid group,
//                 boxid next, boxid previous, SInt32 story, SLUGS, SLUGS second, STR picture
//                 path, OSType owner, UInt32 m; m x boxid member)
//   doc slugs   SLUGS
//   char styles, then paragraph styles: UInt32 n; n x (SInt16 id, U16 name, charrec,
//                 pararec, SInt16 character style, UInt32 t; t x tabrec)
//   H&Js        UInt32 n; n x (SInt16 id, U16 name, hjrec)
//   dashes, then colours: UInt32 n; n x (SInt16 id, U16 name)
//   and, in files that have them: style links, for the char styles then the paragraph
//   styles in their order above, SInt16 based-on and SInt16 next each; colour models:
//   UInt32 n; n x (SInt16 id, 7 x UInt16 components); box settings, for the boxes
//   in their order above: UInt8 given, boxspec, SInt16 PDF page index, SInt16 PDF crop
// Reading refuses a count larger than the bytes left could hold, a unit whose attribute
// index is past its story's lists or whose kind is unknown, a story without attributes, a
// text box without its story, a file without layout, master, page, style sheet or H&J,
// bytes left over, and a box reference (group, chain, member, anchor) to no box of the
// file. Box ids are given anew on reading.
#include <cstring>
#include <new>
#include <ranges>
#include <type_traits>
#include <unistd.h>

#include "XPModel.h"
#include "mac/ByteOrder.h"
#include "mac/MacErrors.h"
#include "store/OzSqlFile.h"
#include "xpress/XPLayout.h"

namespace xpm {
namespace {

constexpr SInt64 kFormat = 1;

struct Writer {
  std::string out;
  template <class T>
  void Put(const T& v) {
    OzAppendNative(out, v);
  }
  void Str(const std::string& s) {
    Put(UInt32(s.size()));
    out += s;
  }
  void U16(const std::u16string& s) {
    Put(UInt32(s.size()));
    out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  }
  void Slugs(const OzXPSlugs& s) {
    Put(UInt32(s.items.size()));
    for (auto& [t, b] : s.items) {
      Put(t);
      Str(b);
    }
  }
};

struct Reader : OzByteReader {
  using OzByteReader::OzByteReader;
  std::string Str() { return std::string(Bytes(Count(1))); }
  std::u16string U16() {
    std::string_view b = Bytes(size_t(Count(2)) * 2);
    std::u16string s(b.size() / 2, u'\0');
    if (!b.empty()) std::memcpy(s.data(), b.data(), b.size());  // an empty text may have no bytes at all
    return s;
  }
  OzXPSlugs Slugs() {
    OzXPSlugs s;
    UInt32 n = Count(8);
    for (UInt32 i = 0; i < n && ok; ++i) {
      OSType t = Get<OSType>();
      s.items[t] = Str();
    }
    return s;
  }
};

std::string Encode(const Document& d) {
  Writer w;
  w.Put(d.setup.width);
  w.Put(d.setup.height);
  w.Put(d.setup.margintop);
  w.Put(d.setup.marginleft);
  w.Put(d.setup.marginbottom);
  w.Put(d.setup.marginright);
  w.Put(d.setup.columns);
  w.Put(d.setup.gutter);
  w.Put(UInt8(d.setup.autotext));
  w.Put(UInt8(d.showMasters));
  w.Put(UInt32(d.layouts.size()));
  for (const Layout& l : d.layouts) w.U16(l.name);
  w.Put(UInt32(d.masters.size()));
  for (const Master& m : d.masters) {
    w.U16(m.prefix);
    w.U16(m.name);
    w.Slugs(m.slugs);
  }
  w.Put(UInt32(d.pages.size()));
  for (const Page& p : d.pages) {
    w.Put(p.master);
    w.Slugs(p.slugs);
  }
  w.Put(UInt32(d.sections.size()));
  for (const Section& s : d.sections) {
    w.Put(s.page);
    w.U16(s.prefix);
    w.Put(s.start);
    w.Put(s.form);
  }
  w.Put(UInt32(d.layers.size()));
  for (const Layer& l : d.layers) {
    w.U16(l.name);
    w.Put(UInt8(l.visible));
    w.Put(UInt8(l.locked));
  }
  w.Put(UInt32(d.stories.size()));
  for (const auto& [id, s] : d.stories) {
    w.Put(id);
    w.Put(UInt32(s.cattrs.size()));
    for (const CharAttr& c : s.cattrs) {
      w.Put(c.rec);
      w.Put(c.style);
    }
    w.Put(UInt32(s.pattrs.size()));
    for (const ParaAttr& p : s.pattrs) {
      w.Put(p.rec);
      w.Put(p.style);
      w.Put(UInt32(p.tabs.size()));
      for (const tabrec& t : p.tabs) w.Put(t);
    }
    w.Put(UInt32(s.units.size()));
    for (const Unit& u : s.units) {
      w.Put(u.c);
      w.Put(u.special);
      w.Put(u.cattr);
      w.Put(u.pattr);
      w.Put(u.ref);
    }
  }
  w.Put(UInt32(d.boxes.size()));
  for (const Box& b : d.boxes) {
    w.Put(b.id);
    w.Put(b.rec);
    w.Put(b.page);
    w.Put(b.layer);
    w.Put(b.group);
    w.Put(b.next);
    w.Put(b.prev);
    w.Put(b.story);
    w.Slugs(b.slugs[0]);
    w.Slugs(b.slugs[1]);
    w.Str(b.pictpath);
    w.Put(b.owner);
    w.Put(UInt32(b.members.size()));
    for (boxid m : b.members) w.Put(m);
  }
  w.Slugs(d.slugs);
  for (const auto* list : {&d.charstyles, &d.parastyles}) {
    w.Put(UInt32(list->size()));
    for (const StyleSheet& st : *list) {
      w.Put(st.id);
      w.U16(st.name);
      w.Put(st.chars);
      w.Put(st.para);
      w.Put(st.charstyle);
      w.Put(UInt32(st.tabs.size()));
      for (const tabrec& t : st.tabs) w.Put(t);
    }
  }
  w.Put(UInt32(d.hjs.size()));
  for (const HJ& h : d.hjs) {
    w.Put(h.id);
    w.U16(h.name);
    w.Put(h.rec);
  }
  for (const auto* list : {&d.dashes, &d.colours}) {
    w.Put(UInt32(list->size()));
    for (const Asset& a : *list) {
      w.Put(a.id);
      w.U16(a.name);
    }
  }
  for (const auto* list : {&d.charstyles, &d.parastyles})
    for (const StyleSheet& st : *list) {
      w.Put(st.basedon);
      w.Put(st.nextstyle);
    }
  w.Put(UInt32(d.colourModels.size()));
  for (const auto& [id, m] : d.colourModels) {
    w.Put(id);
    for (UInt16 c : m) w.Put(c);
  }
  for (const Box& b : d.boxes) {
    w.Put(UInt8(b.hasSpec));
    w.Put(b.spec);
    w.Put(b.pdfpage);
    w.Put(b.pdfcrop);
  }
  return w.out;
}

// A story of the saved blob: its character and paragraph attributes, then its units, each
// naming attributes the story has (r.ok false otherwise).
Story DecodeStory(Reader& r) {
  Story s;
  for (UInt32 j = 0, m = r.Count(sizeof(charrec)); j < m && r.ok; ++j) {
    CharAttr c;
    c.rec = r.Get<charrec>();
    c.style = r.Get<SInt16>();
    s.cattrs.push_back(c);
  }
  for (UInt32 j = 0, m = r.Count(sizeof(pararec)); j < m && r.ok; ++j) {
    ParaAttr p;
    p.rec = r.Get<pararec>();
    p.style = r.Get<SInt16>();
    for (UInt32 k = 0, t = r.Count(sizeof(tabrec)); k < t && r.ok; ++k) p.tabs.push_back(r.Get<tabrec>());
    s.pattrs.push_back(std::move(p));
  }
  for (UInt32 j = 0, m = r.Count(15); j < m && r.ok; ++j) {
    Unit u;
    u.c = r.Get<UniChar>();
    u.special = r.Get<UInt8>();
    u.cattr = r.Get<SInt32>();
    u.pattr = r.Get<SInt32>();
    u.ref = r.Get<SInt32>();
    if (u.cattr < 0 || size_t(u.cattr) >= s.cattrs.size() || u.pattr < 0 || size_t(u.pattr) >= s.pattrs.size() ||
        u.special > kAnchor)
      r.ok = false;
    s.units.push_back(u);
  }
  if (s.cattrs.empty() || s.pattrs.empty()) r.ok = false;
  return s;
}

// A box of the saved blob, with the references it was saved with.
Box DecodeBox(Reader& r) {
  Box b;
  b.id = r.Get<boxid>();
  b.rec = r.Get<boxrec>();
  b.page = r.Get<SInt16>();
  b.layer = r.Get<SInt16>();
  b.group = r.Get<boxid>();
  b.next = r.Get<boxid>();
  b.prev = r.Get<boxid>();
  b.story = r.Get<SInt32>();
  b.slugs[0] = r.Slugs();
  b.slugs[1] = r.Slugs();
  b.pictpath = r.Str();
  b.owner = r.Get<OSType>();
  for (UInt32 j = 0, m = r.Count(4); j < m && r.ok; ++j) b.members.push_back(r.Get<boxid>());
  return b;
}

// The saved box references (in boxes, groups, chains and anchors) become the new ones; false
// for a reference to a box the blob does not hold.
bool Renumber(const std::map<boxid, boxid>& renumber, Document& d) {
  auto map = [&](boxid& id) {
    if (id == kXPNoBox) return true;
    auto it = renumber.find(id);
    if (it == renumber.end()) return false;
    id = it->second;
    return true;
  };
  for (Box& b : d.boxes) {
    if (!map(b.id) || !map(b.group) || !map(b.next) || !map(b.prev)) return false;
    for (boxid& m : b.members)
      if (!map(m)) return false;
  }
  for (auto& [id, s] : d.stories)  // a plain loop: clang 14 rejects views::values over a map
    for (Unit& u : s.units)
      if (u.special == kAnchor && !map(u.ref)) return false;
  return true;
}

// Box references are the host's: a reopened document's boxes get new ones.
bool Decode(const std::string& bytes, Document& d) {
  Reader r{bytes.data(), bytes.size()};
  d.setup.width = r.Get<Fixed>();
  d.setup.height = r.Get<Fixed>();
  d.setup.margintop = r.Get<Fixed>();
  d.setup.marginleft = r.Get<Fixed>();
  d.setup.marginbottom = r.Get<Fixed>();
  d.setup.marginright = r.Get<Fixed>();
  d.setup.columns = r.Get<SInt16>();
  d.setup.gutter = r.Get<Fixed>();
  d.setup.autotext = r.Get<UInt8>();
  d.showMasters = r.Get<UInt8>();
  for (UInt32 i = 0, n = r.Count(4); i < n && r.ok; ++i) d.layouts.push_back(Layout{++gLastLayout, r.U16()});
  for (UInt32 i = 0, n = r.Count(8); i < n && r.ok; ++i) {
    Master m;
    m.prefix = r.U16();
    m.name = r.U16();
    m.slugs = r.Slugs();
    d.masters.push_back(std::move(m));
  }
  for (UInt32 i = 0, n = r.Count(6); i < n && r.ok; ++i) {
    Page p;
    p.master = r.Get<SInt16>();
    p.slugs = r.Slugs();
    d.pages.push_back(std::move(p));
  }
  for (UInt32 i = 0, n = r.Count(12); i < n && r.ok; ++i) {
    Section s;
    s.page = r.Get<SInt16>();
    s.prefix = r.U16();
    s.start = r.Get<SInt32>();
    s.form = r.Get<SInt16>();
    d.sections.push_back(std::move(s));
  }
  for (UInt32 i = 0, n = r.Count(6); i < n && r.ok; ++i) {
    Layer l;
    l.name = r.U16();
    l.visible = r.Get<UInt8>();
    l.locked = r.Get<UInt8>();
    d.layers.push_back(std::move(l));
  }
  for (UInt32 i = 0, n = r.Count(16); i < n && r.ok; ++i) {
    SInt32 id = r.Get<SInt32>();
    d.stories[id] = DecodeStory(r);
    d.lastStory = std::max(d.lastStory, id);
  }
  std::map<boxid, boxid> renumber;
  for (UInt32 i = 0, n = r.Count(sizeof(boxrec)); i < n && r.ok; ++i) {
    Box b = DecodeBox(r);
    if (b.rec.kind == kXPTextBox && !d.stories.count(b.story)) r.ok = false;
    renumber[b.id] = ++gLastBox;
    d.boxes.push_back(std::move(b));
  }
  d.slugs = r.Slugs();
  for (auto* list : {&d.charstyles, &d.parastyles})
    for (UInt32 i = 0, n = r.Count(sizeof(charrec) + sizeof(pararec)); i < n && r.ok; ++i) {
      StyleSheet st;
      st.id = r.Get<SInt16>();
      st.name = r.U16();
      st.chars = r.Get<charrec>();
      st.para = r.Get<pararec>();
      st.charstyle = r.Get<SInt16>();
      for (UInt32 k = 0, t = r.Count(sizeof(tabrec)); k < t && r.ok; ++k) st.tabs.push_back(r.Get<tabrec>());
      list->push_back(std::move(st));
    }
  for (UInt32 i = 0, n = r.Count(sizeof(hjrec)); i < n && r.ok; ++i) {
    HJ h;
    h.id = r.Get<SInt16>();
    h.name = r.U16();
    h.rec = r.Get<hjrec>();
    d.hjs.push_back(std::move(h));
  }
  for (auto* list : {&d.dashes, &d.colours})
    for (UInt32 i = 0, n = r.Count(6); i < n && r.ok; ++i) {
      Asset a;
      a.id = r.Get<SInt16>();
      a.name = r.U16();
      list->push_back(std::move(a));
    }
  if (r.ok && r.left > 0) {
    for (auto* list : {&d.charstyles, &d.parastyles})
      for (StyleSheet& st : *list) {
        st.basedon = r.Get<SInt16>();
        st.nextstyle = r.Get<SInt16>();
      }
    for (UInt32 i = 0, n = r.Count(16); i < n && r.ok; ++i) {
      SInt16 id = r.Get<SInt16>();
      std::array<UInt16, 7> m{};
      for (UInt16& c : m) c = r.Get<UInt16>();
      d.colourModels[id] = m;
    }
    for (Box& b : d.boxes) {
      b.hasSpec = r.Get<UInt8>() != 0;
      b.spec = r.Get<boxspec>();
      b.pdfpage = r.Get<SInt16>();
      b.pdfcrop = r.Get<SInt16>();
      b.spec.name[63] = 0;
    }
  }
  if (d.charstyles.empty() || d.parastyles.empty() || d.hjs.empty()) r.ok = false;
  if (!r.ok || r.left != 0 || d.layouts.empty() || d.masters.empty() || d.pages.empty()) return false;
  if (!Renumber(renumber, d)) return false;
  d.current = d.layouts.front().ref;
  return true;
}

}  // namespace

OSErr Save(const Document& d, const std::string& path) {
  std::string bytes;
  try {
    bytes = Encode(d);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  bool ok = ozsql::WriteAside(path, [&](sqlite3* db) {
    if (!ozsql::Exec(db,
                     "CREATE TABLE info(key TEXT PRIMARY KEY, value);"
                     "CREATE TABLE document(bytes BLOB);"))
      return false;
    ozsql::Stmt info = ozsql::Prepare(db, "INSERT INTO info VALUES(?, ?)");
    ozsql::Stmt doc = ozsql::Prepare(db, "INSERT INTO document VALUES(?)");
    if (!info || !doc) return false;
    sqlite3_bind_text(info.get(), 1, "format", -1, SQLITE_STATIC);
    sqlite3_bind_int64(info.get(), 2, kFormat);
    if (sqlite3_step(info.get()) != SQLITE_DONE) return false;
    sqlite3_reset(info.get());
    sqlite3_bind_text(info.get(), 1, "kind", -1, SQLITE_STATIC);
    sqlite3_bind_text(info.get(), 2, "xpress", -1, SQLITE_STATIC);
    if (sqlite3_step(info.get()) != SQLITE_DONE) return false;
    sqlite3_bind_blob(doc.get(), 1, bytes.data(), int(bytes.size()), SQLITE_STATIC);
    return sqlite3_step(doc.get()) == SQLITE_DONE;
  });
  return ok ? noErr : ioErr;
}

OSErr Load(const std::string& path, Document& d) {
  ozsql::DB db = ozsql::OpenReadOnly(path);
  if (!db) return fnfErr;
  ozsql::Stmt info = ozsql::Prepare(db.get(), "SELECT value FROM info WHERE key = 'format'");
  ozsql::Stmt doc = ozsql::Prepare(db.get(), "SELECT bytes FROM document");
  if (!info || !doc || sqlite3_step(info.get()) != SQLITE_ROW || sqlite3_column_int64(info.get(), 0) != kFormat)
    return eofErr;
  if (sqlite3_step(doc.get()) != SQLITE_ROW) return eofErr;
  const char* p = static_cast<const char*>(sqlite3_column_blob(doc.get(), 0));
  int n = sqlite3_column_bytes(doc.get(), 0);
  std::string bytes(p ? p : "", p ? size_t(n) : 0);
  try {
    if (!Decode(bytes, d)) return eofErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

}  // namespace xpm

using namespace xpm;

OSErr xtsavedocument(XPDocRef doc, const FSSpec* file) {
  Document* d = FindDoc(doc);
  if (!d || !file) return paramErr;
  std::string path = OzFSSpecPOSIXPath(file);
  if (path.empty()) return dirNFErr;
  OSErr err = Save(*d, path);
  if (err) return err;
  d->file = *file;
  d->saved = true;
  d->changed = false;
  return noErr;
}

XPDocRef xtopendocument(const FSSpec* file, OSErr* error) {
  OSErr dummy;
  if (!error) error = &dummy;
  *error = paramErr;
  if (!file) return kXPNoDoc;
  std::string path = OzFSSpecPOSIXPath(file);
  if (path.empty() || ::access(path.c_str(), R_OK) != 0) {
    *error = fnfErr;
    return kXPNoDoc;
  }
  Document d;
  *error = Load(path, d);
  if (*error) return kXPNoDoc;
  d.ref = ++gLastDoc;
  d.file = *file;
  d.saved = true;
  try {
    gDocs.insert(gDocs.begin(), std::move(d));
  } catch (const std::bad_alloc&) {
    *error = memFullErr;
    return kXPNoDoc;
  }
  return gLastDoc;
}
