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
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"

namespace xpm {
namespace {

constexpr SInt64 kFormat = 1;

// One description of the blob serves both ways (Transfer below): the writer puts each field
// of a document, the reader takes each into a new one, so the two cannot drift apart. The
// reader's checks come after, in Decode.
struct Writer {
  std::string out;
  template <class T>
  void Field(const T& v) {
    OzAppendNative(out, v);
  }
  void Flag(bool v) { Field(UInt8(v)); }
  void Text(const std::string& s) {
    Field(UInt32(s.size()));
    out += s;
  }
  void Text(const std::u16string& s) {
    Field(UInt32(s.size()));
    out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  }
  // A count, then each item; the reader's least size of an item plays no part here.
  template <class Items, class F>
  void Each(const Items& items, size_t, F&& each) {
    Field(UInt32(items.size()));
    for (const auto& item : items) each(item);
  }
  // The parts that files of the first layout lack are always written.
  bool More() const { return true; }
};

struct Reader : OzByteReader {
  using OzByteReader::OzByteReader;
  template <class T>
  void Field(T& v) {
    v = Get<T>();
  }
  void Flag(bool& v) { v = Get<UInt8>() != 0; }
  void Text(std::string& s) { s = std::string(Bytes(Count(1))); }
  void Text(std::u16string& s) {
    std::string_view b = Bytes(size_t(Count(2)) * 2);
    s.assign(b.size() / 2, u'\0');
    if (!b.empty()) std::memcpy(s.data(), b.data(), b.size());  // an empty text may have no bytes at all
  }
  // A count of items of at least `unit` bytes each (refused when the bytes left could not
  // hold them), then each item read into a new one.
  template <class T, class F>
  void Each(std::vector<T>& items, size_t unit, F&& each) {
    for (UInt32 i = 0, n = Count(unit); i < n && ok; ++i) {
      T item{};
      each(item);
      items.push_back(std::move(item));
    }
  }
  template <class K, class V, class F>
  void Each(std::map<K, V>& items, size_t unit, F&& each) {
    for (UInt32 i = 0, n = Count(unit); i < n && ok; ++i) {
      std::pair<K, V> item{};
      each(item);
      items[item.first] = std::move(item.second);
    }
  }
  bool More() const { return ok && left > 0; }
};

// A Transfer function takes an Io (Writer or Reader) and a part of the document (const for
// the writer): the fields in the blob's order.
template <class Io, class S>
void TransferSlugs(Io& io, S& slugs) {
  io.Each(slugs.items, 8, [&](auto& item) {
    io.Field(item.first);
    io.Text(item.second);
  });
}

template <class Io, class T>
void TransferTabs(Io& io, T& tabs) {
  io.Each(tabs, sizeof(tabrec), [&](auto& t) { io.Field(t); });
}

template <class Io, class S>
void TransferStory(Io& io, S& s) {
  io.Each(s.cattrs, sizeof(charrec), [&](auto& c) {
    io.Field(c.rec);
    io.Field(c.style);
  });
  io.Each(s.pattrs, sizeof(pararec), [&](auto& p) {
    io.Field(p.rec);
    io.Field(p.style);
    TransferTabs(io, p.tabs);
  });
  io.Each(s.units, 15, [&](auto& u) {
    io.Field(u.c);
    io.Field(u.special);
    io.Field(u.cattr);
    io.Field(u.pattr);
    io.Field(u.ref);
  });
}

template <class Io, class B>
void TransferBox(Io& io, B& b) {
  io.Field(b.id);
  io.Field(b.rec);
  io.Field(b.page);
  io.Field(b.layer);
  io.Field(b.group);
  io.Field(b.next);
  io.Field(b.prev);
  io.Field(b.story);
  TransferSlugs(io, b.slugs[0]);
  TransferSlugs(io, b.slugs[1]);
  io.Text(b.pictpath);
  io.Field(b.owner);
  io.Each(b.members, 4, [&](auto& m) { io.Field(m); });
}

// The style sheets, H&Js, dashes and colours, then the parts files of the first layout lack.
template <class Io, class D>
void TransferAssets(Io& io, D& d) {
  for (auto* list : {&d.charstyles, &d.parastyles})
    io.Each(*list, sizeof(charrec) + sizeof(pararec), [&](auto& st) {
      io.Field(st.id);
      io.Text(st.name);
      io.Field(st.chars);
      io.Field(st.para);
      io.Field(st.charstyle);
      TransferTabs(io, st.tabs);
    });
  io.Each(d.hjs, sizeof(hjrec), [&](auto& h) {
    io.Field(h.id);
    io.Text(h.name);
    io.Field(h.rec);
  });
  for (auto* list : {&d.dashes, &d.colours})
    io.Each(*list, 6, [&](auto& a) {
      io.Field(a.id);
      io.Text(a.name);
    });
  if (!io.More()) return;
  for (auto* list : {&d.charstyles, &d.parastyles})
    for (auto& st : *list) {
      io.Field(st.basedon);
      io.Field(st.nextstyle);
    }
  io.Each(d.colourModels, 16, [&](auto& m) {
    io.Field(m.first);
    for (auto& c : m.second) io.Field(c);
  });
  for (auto& b : d.boxes) {
    io.Flag(b.hasSpec);
    io.Field(b.spec);
    io.Field(b.pdfpage);
    io.Field(b.pdfcrop);
  }
}

template <class Io, class D>
void Transfer(Io& io, D& d) {
  io.Field(d.setup.width);
  io.Field(d.setup.height);
  io.Field(d.setup.margintop);
  io.Field(d.setup.marginleft);
  io.Field(d.setup.marginbottom);
  io.Field(d.setup.marginright);
  io.Field(d.setup.columns);
  io.Field(d.setup.gutter);
  io.Field(d.setup.autotext);
  io.Flag(d.showMasters);
  io.Each(d.layouts, 4, [&](auto& l) { io.Text(l.name); });
  io.Each(d.masters, 8, [&](auto& m) {
    io.Text(m.prefix);
    io.Text(m.name);
    TransferSlugs(io, m.slugs);
  });
  io.Each(d.pages, 6, [&](auto& p) {
    io.Field(p.master);
    TransferSlugs(io, p.slugs);
  });
  io.Each(d.sections, 12, [&](auto& s) {
    io.Field(s.page);
    io.Text(s.prefix);
    io.Field(s.start);
    io.Field(s.form);
  });
  io.Each(d.layers, 6, [&](auto& l) {
    io.Text(l.name);
    io.Flag(l.visible);
    io.Flag(l.locked);
  });
  io.Each(d.stories, 16, [&](auto& s) {
    io.Field(s.first);
    TransferStory(io, s.second);
  });
  io.Each(d.boxes, sizeof(boxrec), [&](auto& b) { TransferBox(io, b); });
  TransferSlugs(io, d.slugs);
  TransferAssets(io, d);
}

std::string Encode(const Document& d) {
  Writer w;
  Transfer(w, d);
  return w.out;
}

// A story's units name attributes the story has, and kinds there are.
bool StoryHolds(const Story& s) {
  if (s.cattrs.empty() || s.pattrs.empty()) return false;
  for (const Unit& u : s.units)
    if (u.cattr < 0 || size_t(u.cattr) >= s.cattrs.size() || u.pattr < 0 || size_t(u.pattr) >= s.pattrs.size() ||
        u.special > kAnchor)
      return false;
  return true;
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

// Box and layout references are the host's: a reopened document's get new ones.
bool Decode(const std::string& bytes, Document& d) {
  Reader r{bytes.data(), bytes.size()};
  Transfer(r, d);
  for (Layout& l : d.layouts) l.ref = ++gLastLayout;
  for (auto& [id, s] : d.stories) {
    if (!StoryHolds(s)) r.ok = false;
    d.lastStory = std::max(d.lastStory, id);
  }
  std::map<boxid, boxid> renumber;
  for (Box& b : d.boxes) {
    if (b.rec.kind == kXPTextBox && !d.stories.count(b.story)) r.ok = false;
    renumber[b.id] = ++gLastBox;
    b.spec.name[63] = 0;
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
  return OzXPWriteDocumentFile(path, bytes);
}

OSErr Load(const std::string& path, Document& d) {
  std::string bytes;
  if (OSErr err = OzXPReadDocumentRecord(path, &bytes)) return err;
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

OSErr OzXPWriteDocumentFile(const std::string& posixPath, const std::string& record) {
  bool ok = ozsql::WriteAside(posixPath, [&](sqlite3* db) {
    if (!ozsql::Exec(db,
                     "CREATE TABLE info(key TEXT PRIMARY KEY, value);"
                     "CREATE TABLE document(bytes BLOB);"))
      return false;
    ozsql::Stmt info = ozsql::Prepare(db, "INSERT INTO info VALUES(?, ?)");
    ozsql::Stmt doc = ozsql::Prepare(db, "INSERT INTO document VALUES(?)");
    if (!info || !doc) return false;
    sqlite3_bind_text(info.get(), 1, "format", -1, SQLITE_STATIC);
    sqlite3_bind_int64(info.get(), 2, xpm::kFormat);
    if (sqlite3_step(info.get()) != SQLITE_DONE) return false;
    sqlite3_reset(info.get());
    sqlite3_bind_text(info.get(), 1, "kind", -1, SQLITE_STATIC);
    sqlite3_bind_text(info.get(), 2, "xpress", -1, SQLITE_STATIC);
    if (sqlite3_step(info.get()) != SQLITE_DONE) return false;
    sqlite3_bind_blob(doc.get(), 1, record.empty() ? "" : record.data(), int(record.size()), SQLITE_STATIC);
    return sqlite3_step(doc.get()) == SQLITE_DONE;
  });
  return ok ? noErr : ioErr;
}

OSErr OzXPReadDocumentRecord(const std::string& posixPath, std::string* record) {
  if (!record) return paramErr;
  ozsql::DB db = ozsql::OpenReadOnly(posixPath);
  if (!db) return fnfErr;
  ozsql::Stmt info = ozsql::Prepare(db.get(), "SELECT value FROM info WHERE key = 'format'");
  ozsql::Stmt doc = ozsql::Prepare(db.get(), "SELECT bytes FROM document");
  if (!info || !doc || sqlite3_step(info.get()) != SQLITE_ROW || sqlite3_column_int64(info.get(), 0) != xpm::kFormat)
    return eofErr;
  if (sqlite3_step(doc.get()) != SQLITE_ROW) return eofErr;
  const char* p = static_cast<const char*>(sqlite3_column_blob(doc.get(), 0));
  record->assign(p ? p : "", p ? size_t(sqlite3_column_bytes(doc.get(), 0)) : 0);
  return noErr;
}
