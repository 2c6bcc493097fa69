// The actions of xphost over the QuarkXPress substitute and the XTension's utility layer.
#include "xphost/XpHost.h"

#include <limits.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"
#include "xpress/XPText.h"
#include "xtension/ozdoc.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "xtension/tbxlib.h"

namespace {

const char kHelp[] =
    "usage: xphost [--xtensions FOLDER] SCRIPT\n"
    "       xphost [--xtensions FOLDER] -e ACTION [-e ACTION ...]\n"
    "\n"
    "--xtensions loads and starts the XTension modules (*.xnt) of the folder before the\n"
    "actions and deactivates them at the end.\n"
    "\n"
    "Runs host actions, one a line (# starts a comment), on the QuarkXPress host substitute\n"
    "with the XTension's utility layer. Words with spaces go in double quotes. Boxes are\n"
    "named by their number in the front document's list (1 = first made), pages by their\n"
    "document page number (1 = first), lengths are points.\n"
    "\n"
    "actions:\n"
    "  new [width=W] [height=H] [pages=N] [columns=N] [gutter=G] [margins=M] [autotext=yes|no]\n"
    "                            a new front document\n"
    "  open PATH                 opens a saved document as the front document\n"
    "  save [PATH]               saves the front document (again to its file without PATH)\n"
    "  close                     closes the front document\n"
    "  master PREFIX NAME        adds a master page\n"
    "  pages AFTER COUNT [master=N]  inserts document pages after page AFTER (0: first)\n"
    "  section PAGE START [form=1|I|i|A|a] [prefix=P]  page numbering from PAGE on\n"
    "  box text|picture PAGE L T R B [columns=N]  a box on the page (0: the pasteboard)\n"
    "  text BOX TEXT             appends TEXT to the box's story (| = paragraph return)\n"
    "  chain BOX1 BOX2           the empty text box BOX2 continues BOX1's story\n"
    "  picture BOX PATH          imports a picture file into a picture box\n"
    "  missing BOX NAME          shows the placeholder picture for a missing file NAME\n"
    "  position BOX MODE         picture placement 2 to 5 (5 scales to fill the box)\n"
    "  fit BOX height|width      fits a box to its contents\n"
    "  grow BOX height|width LIMIT  grows a text box until its text fits\n"
    "  link BOX [key=K] [field=F] [dd=D] [flags=PTUO] [sub=N] [keytype=N] [place=N] [price=S]\n"
    "                            keeps a link on the box (its slug 'AIPd')\n"
    "  slug box BOX|page N|doc TYPE TEXT  stores a slug of a four-character type\n"
    "  docset NAME               the document's descriptor-set name (slug 'AIPe')\n"
    "  list                      prints the front document's structure\n"
    "  idle                      gives the XTensions idle time\n"
    "  echo TEXT                 prints TEXT\n";

bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

bool ParseNumber(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(*v) && std::fabs(*v) < 32768;
}

bool ParseInt(const std::string& s, int* v) {
  double d;
  if (!ParseNumber(s, &d) || d != std::floor(d)) return false;
  *v = int(d);
  return true;
}

std::string Num(Fixed f) {
  std::ostringstream o;
  o << std::setprecision(6) << OzXPDouble(f);
  return o.str();
}

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out += char16_t(c);
    } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
      out += char16_t(((c & 0x1F) << 6) | (s[++i] & 0x3F));
    } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
      char16_t u = char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
      i += 2;
      out += u;
    } else {
      out += u'?';
    }
  }
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (char c : s) q += c == '\r' ? std::string("\\r") : c == '"' ? std::string("\\\"") : std::string(1, c);
  return q + "\"";
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      out += char(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "<%02X>", c);
      out += b;
    }
  }
  return out;
}

std::string FourCC(OSType t) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += char((t >> (8 * i)) & 0xFF);
  return s;
}

std::string QX(QXStringRef s) {
  if (!s) return "";
  std::u16string u(reinterpret_cast<const char16_t*>(QXStringGetBuffer(s)), size_t(QXStringGetLength(s)));
  QXStringDestroy(s);
  return Utf8(u);
}

// An FSSpec for a POSIX path whose folder exists.
bool SpecFor(const std::string& path, FSSpec* spec, std::string* error) {
  size_t slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char real[PATH_MAX];
  FSRef ref;
  FSCatalogInfo info;
  if (name.empty() || name.size() > 63 || !realpath(folder.c_str(), real) || OzFSRefFromPOSIXPath(real, &ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr) != noErr)
    return Fail(error, "no folder for \"" + path + "\"");
  Str255 n;
  n[0] = UInt8(name.size());
  std::memcpy(n + 1, name.data(), name.size());
  OSErr err = FSMakeFSSpec(SInt16(info.volume), SInt32(info.nodeID), n, spec);
  if (err != noErr && err != fnfErr) return Fail(error, "no FSSpec for \"" + path + "\"");
  return true;
}

void SetP(UInt8* p, const std::string& s, size_t max) {
  size_t n = std::min(s.size(), max);
  p[0] = UInt8(n);
  std::memcpy(p + 1, s.data(), n);
}

std::string P(const UInt8* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

const char* KindName(SInt16 kind) {
  switch (kind) {
    case kXPTextBox: return "text box";
    case kXPPictBox: return "picture box";
    case kXPEmptyPictBox: return "empty picture box";
    case kXPLineBox: return "line";
    case kXPGroupBox: return "group";
    default: return "box";
  }
}

}  // namespace

const char* XpHostScript::Help() { return kHelp; }

std::vector<std::string> XpHostScript::Split(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size() || line[i] == '#') break;
    std::string w;
    if (line[i] == '"') {
      for (i++; i < line.size() && line[i] != '"'; i++) w += line[i];
      i++;
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words.push_back(w);
  }
  return words;
}

bool XpHostScript::Run(const std::string& line, std::string* error) {
  std::vector<std::string> w = Split(line);
  if (w.empty()) return true;
  const std::string& a = w[0];
  const size_t n = w.size();
  XPDocRef doc = xtgetfrontdoc();
  auto needDoc = [&]() { return doc != kXPNoDoc || Fail(error, a + ": no document is open"); };
  // Boxes by their place in the document's list, pages by document page number.
  auto boxAt = [&](const std::string& s, boxid* box) {
    int k;
    std::vector<boxid> all = xtgetboxes(doc, 0);
    if (!ParseInt(s, &k) || k < 1 || size_t(k) > all.size()) return Fail(error, a + ": no box " + s);
    *box = all[size_t(k) - 1];
    return true;
  };
  auto hostPage = [&](int page) { return SInt16(page == 0 ? kXPPasteboardPage : page + xtnummasters(doc)); };
  auto options = [&](size_t from, std::map<std::string, std::string>* out) {
    for (size_t i = from; i < n; i++) {
      size_t eq = w[i].find('=');
      if (eq == std::string::npos) return Fail(error, a + ": expected NAME=VALUE, not \"" + w[i] + "\"");
      (*out)[w[i].substr(0, eq)] = w[i].substr(eq + 1);
    }
    return true;
  };

  if (a == "echo") {
    for (size_t i = 1; i < n; i++) mOut << (i > 1 ? " " : "") << w[i];
    mOut << "\n";
    return true;
  }
  if (a == "idle") {
    XpHostIdle();
    return true;
  }
  if (a == "new") {
    std::map<std::string, std::string> o;
    if (!options(1, &o)) return false;
    OzXPDocSetup setup;
    for (auto& [k, v] : o) {
      double d;
      if (k == "autotext") {
        if (v != "yes" && v != "no") return Fail(error, "new: autotext is yes or no");
        setup.autotext = v == "yes";
        continue;
      }
      if (!ParseNumber(v, &d) || d < 0) return Fail(error, "new: bad value for " + k);
      if (k == "width") setup.width = OzXPFixed(d);
      else if (k == "height") setup.height = OzXPFixed(d);
      else if (k == "pages") setup.pages = SInt16(d);
      else if (k == "columns") setup.columns = SInt16(d);
      else if (k == "gutter") setup.gutter = OzXPFixed(d);
      else if (k == "margins") setup.margintop = setup.marginleft = setup.marginbottom = setup.marginright = OzXPFixed(d);
      else return Fail(error, "new: unknown option " + k);
    }
    if (OzXPNewDocumentWith(setup) == kXPNoDoc) return Fail(error, "new: the host cannot make that document");
    return true;
  }
  if (a == "open") {
    FSSpec spec;
    if (n != 2) return Fail(error, "open: give the document's path");
    if (!SpecFor(w[1], &spec, error)) return false;
    OSErr err;
    if (xtopendocument(&spec, &err) == kXPNoDoc)
      return Fail(error, "open: \"" + w[1] + "\" " + (err == fnfErr ? "does not exist" : "is no document"));
    return true;
  }
  if (a == "save") {
    if (!needDoc()) return false;
    FSSpec spec;
    if (n == 2) {
      if (!SpecFor(w[1], &spec, error)) return false;
    } else if (n != 1 || xtgetprojectfsspec(doc, &spec) != noErr) {
      return Fail(error, "save: give a path (the document was never saved)");
    }
    if (OSErr err = xtsavedocument(doc, &spec)) return Fail(error, "save failed (" + std::to_string(err) + ")");
    return true;
  }
  if (a == "close") {
    if (!needDoc()) return false;
    OzXPCloseDocument(doc);
    return true;
  }
  if (a == "master") {
    if (!needDoc()) return false;
    if (n != 3) return Fail(error, "master: give a prefix and a name");
    if (!OzXPAddMaster(doc, Utf16(w[1]), Utf16(w[2]))) return Fail(error, "master: the host refused it");
    return true;
  }
  if (a == "pages") {
    if (!needDoc()) return false;
    int after, count, master = 1;
    std::map<std::string, std::string> o;
    if (n < 3 || !ParseInt(w[1], &after) || !ParseInt(w[2], &count) || !options(3, &o))
      return Fail(error, "pages: give AFTER and COUNT");
    if (o.count("master") && !ParseInt(o["master"], &master)) return Fail(error, "pages: bad master");
    if (OzXPInsertPages(doc, SInt16(after), SInt16(count), SInt16(master)) != noErr)
      return Fail(error, "pages: the host refused them");
    return true;
  }
  if (a == "section") {
    if (!needDoc()) return false;
    int page, start;
    std::map<std::string, std::string> o;
    if (n < 3 || !ParseInt(w[1], &page) || !ParseInt(w[2], &start) || !options(3, &o))
      return Fail(error, "section: give PAGE and START");
    static const char* forms = "1IiAa";
    std::string f = o.count("form") ? o["form"] : "1";
    const char* at = f.size() == 1 ? std::strchr(forms, f[0]) : nullptr;
    if (!at) return Fail(error, "section: form is one of 1 I i A a");
    if (OzXPSetSection(doc, SInt16(page), Utf16(o["prefix"]), start, SInt16(at - forms)) != noErr)
      return Fail(error, "section: no page " + w[1]);
    return true;
  }
  if (a == "box") {
    if (!needDoc()) return false;
    int page;
    double l, t, r, b;
    std::map<std::string, std::string> o;
    if (n < 7 || (w[1] != "text" && w[1] != "picture") || !ParseInt(w[2], &page) || !ParseNumber(w[3], &l) ||
        !ParseNumber(w[4], &t) || !ParseNumber(w[5], &r) || !ParseNumber(w[6], &b) || !options(7, &o))
      return Fail(error, "box: give text|picture PAGE L T R B");
    if (page < 0 || page > xtnumpages(doc)) return Fail(error, "box: no page " + w[2]);
    fixedrect rect{OzXPFixed(t), OzXPFixed(l), OzXPFixed(b), OzXPFixed(r)};
    boxid box = xtnewbox(doc, hostPage(page), w[1] == "text" ? kXPTextBoxTool : kXPPictBoxTool, &rect);
    if (box == kXPNoBox) return Fail(error, "box: the host refused it");
    if (o.count("columns")) {
      int c;
      boxrec rec;
      if (!ParseInt(o["columns"], &c) || c < 1 || c > 30) return Fail(error, "box: columns from 1 to 30");
      xtgetboxrec(box, &rec);
      rec.columns = SInt16(c);
      xtsetboxrec(box, &rec);
    }
    return true;
  }
  if (a == "text") {
    if (!needDoc()) return false;
    boxid box;
    if (n < 3) return Fail(error, "text: give a box and the text");
    if (!boxAt(w[1], &box)) return false;
    std::string text;
    for (size_t i = 2; i < n; i++) text += (i > 2 ? " " : "") + w[i];
    std::u16string u = Utf16(text);
    for (auto& c : u)
      if (c == u'|') c = u'\r';
    if (xtinserttext(box, -1, u) != noErr) return Fail(error, "text: box " + w[1] + " holds no text");
    return true;
  }
  if (a == "chain") {
    if (!needDoc()) return false;
    boxid from, to;
    if (n != 3) return Fail(error, "chain: give two text boxes");
    if (!boxAt(w[1], &from) || !boxAt(w[2], &to)) return false;
    if (xtlinkboxes(from, to) != noErr) return Fail(error, "chain: the second box must be an empty, unchained text box");
    return true;
  }
  if (a == "picture") {
    if (!needDoc()) return false;
    boxid box;
    FSSpec spec;
    if (n != 3) return Fail(error, "picture: give a box and a file");
    if (!boxAt(w[1], &box) || !SpecFor(w[2], &spec, error)) return false;
    Handle path = NewHandle(0);
    OSErr err = ozlib_fsspec2pathh(path, &spec);
    if (err == noErr) err = ozlib_getpicture(box, path);
    DisposeHandle(path);
    if (err) return Fail(error, "picture: cannot import \"" + w[2] + "\" into box " + w[1]);
    return true;
  }
  if (a == "missing") {
    if (!needDoc()) return false;
    boxid box;
    if (n != 3) return Fail(error, "missing: give a box and the missing file's name");
    if (!boxAt(w[1], &box)) return false;
    Str255 name;
    SetP(name, w[2], 255);
    if (OSErr err = ozlib_setmissingpict(box, name, ozlib_filename2OSType(name)))
      return Fail(error, "missing: no placeholder (" + std::to_string(err) + ")");
    return true;
  }
  if (a == "position") {
    if (!needDoc()) return false;
    boxid box;
    int mode;
    if (n != 3 || !ParseInt(w[2], &mode)) return Fail(error, "position: give a box and a mode");
    if (!boxAt(w[1], &box)) return false;
    ozlib_positionpict(box, SInt16(mode));
    return true;
  }
  if (a == "fit" || a == "grow") {
    if (!needDoc()) return false;
    boxid box;
    double limit = 0;
    if (n != (a == "fit" ? 3u : 4u) || (w[2] != "height" && w[2] != "width") ||
        (a == "grow" && !ParseNumber(w[3], &limit)))
      return Fail(error, a + ": give a box, height or width" + (a == "grow" ? " and a limit" : ""));
    if (!boxAt(w[1], &box)) return false;
    bool h = w[2] == "height";
    if (a == "grow") {
      ozlib_growbox2contentsbounded(box, OzXPFixed(limit), h);
      return true;
    }
    boxrec rec;
    xtgetboxrec(box, &rec);
    bool pict = rec.kind != kXPTextBox;
    SInt16 r = ozlib_shrinkbox2contents(box, h, pict && !h, 0, 0, !h, pict && h, 0, 0);
    if (r != kOzFitDone) return Fail(error, "fit: box " + w[1] + " cannot be fitted (" + std::to_string(r) + ")");
    return true;
  }
  if (a == "link") {
    if (!needDoc()) return false;
    boxid box;
    std::map<std::string, std::string> o;
    if (n < 2 || !boxAt(w[1], &box) || !options(2, &o)) return n < 2 ? Fail(error, "link: give a box") : false;
    tbx_keyfield k{};
    for (auto& [name, v] : o) {
      int num = 0;
      if (name == "key") SetP(k.key, v, 255);
      else if (name == "field") SetP(k.field, v, 63);
      else if (name == "dd") SetP(k.ddname, v, 255);
      else if (name == "price") SetP(k.pricestyle, v, 63);
      else if (name == "flags") {
        for (char c : v) {
          const char* at = std::strchr("PTUO", c);
          if (!at || !c) return Fail(error, "link: flags are some of P T U O");
          k.flags |= UInt8(1 << (at - "PTUO"));
        }
      } else if (name == "sub" || name == "keytype" || name == "place") {
        if (!ParseInt(v, &num)) return Fail(error, "link: " + name + " is a number");
        (name == "sub" ? k.subfield : name == "keytype" ? k.keytype : k.placement) = num;
      } else {
        return Fail(error, "link: unknown option " + name);
      }
    }
    UInt8 buf[2048];
    SInt32 len;
    if (!tbxlib_tag2string(buf, &len, &k, sizeof buf)) return Fail(error, "link: the link does not fit");
    Handle h = NewHandle(len);
    if (!h) return Fail(error, "link: out of memory");
    std::memcpy(*h, buf, size_t(len));
    OSErr err = setslug(box, 0, kTbxLinkSlug, h);
    DisposeHandle(h);
    if (err) return Fail(error, "link: the host refused the slug");
    xtsetdocchanged(doc);
    return true;
  }
  if (a == "slug") {
    if (!needDoc()) return false;
    if (n < 4) return Fail(error, "slug: give box BOX, page N or doc, a type and the text");
    size_t at = 2;
    intptr_t object = 0;
    SInt16 kind;
    if (w[1] == "doc") {
      kind = 4;
    } else if (w[1] == "box" || w[1] == "page") {
      boxid box;
      int page;
      if (n < 5) return Fail(error, "slug: give the " + w[1] + " number");
      if (w[1] == "box" && !boxAt(w[2], &box)) return false;
      if (w[1] == "page" && (!ParseInt(w[2], &page) || page < 1)) return Fail(error, "slug: no page " + w[2]);
      object = w[1] == "box" ? intptr_t(box) : intptr_t(page);
      kind = w[1] == "box" ? 0 : 2;
      at = 3;
    } else {
      return Fail(error, "slug: box BOX, page N or doc");
    }
    if (w[at].size() != 4) return Fail(error, "slug: a type has four characters");
    OSType type = OSType(UInt8(w[at][0])) << 24 | OSType(UInt8(w[at][1])) << 16 | OSType(UInt8(w[at][2])) << 8 |
                  UInt8(w[at][3]);
    std::string text;
    for (size_t i = at + 1; i < n; i++) text += (i > at + 1 ? " " : "") + w[i];
    Handle h = NewHandle(Size(text.size()));
    if (!h) return Fail(error, "slug: out of memory");
    std::memcpy(*h, text.data(), text.size());
    OSErr err = setslug(object, kind, type, h);
    DisposeHandle(h);
    if (err) return Fail(error, "slug: no such " + w[1]);
    xtsetdocchanged(doc);
    return true;
  }
  if (a == "docset") {
    if (!needDoc()) return false;
    Str255 name;
    if (n != 2 || w[1].size() > 255) return Fail(error, "docset: give the name");
    SetP(name, w[1], 255);
    if (tbxdd_storedocset(name) != noErr) return Fail(error, "docset: the host refused it");
    return true;
  }
  if (a == "list") {
    if (!needDoc()) return false;
    auto slugs = [&](slugcollref coll, const std::string& indent) {
      for (OSType t : OzXPSlugTypes(coll)) {
        std::string bytes;
        OzXPSlugBytes(coll, t, &bytes);
        mOut << indent << "slug '" << FourCC(t) << "' " << Quote(Printable(bytes));
        tbx_keyfield k;
        if (t == kTbxLinkSlug) {
          if (tbxlib_string2tag(&k, reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size())))
            mOut << ": key " << Quote(P(k.key)) << " field " << Quote(P(k.field));
          else
            mOut << ": no link";
        }
        mOut << "\n";
      }
    };
    SInt16 masters = xtnummasters(doc), pages = xtnumpages(doc);
    mOut << "document: " << pages << " page(s), " << masters << " master(s), " << Num(xtgetpagewidth(doc)) << " x "
         << Num(xtgetpageheight(doc)) << "\n";
    Str255 set;
    tbxdd_getdocset(set);
    if (set[0]) mOut << "  descriptor set " << Quote(P(set)) << "\n";
    slugs(xtgetdocslugs(doc), "  ");
    std::vector<boxid> all = xtgetboxes(doc, 0);
    auto number = [&](boxid b) { return size_t(std::find(all.begin(), all.end(), b) - all.begin()) + 1; };
    for (SInt16 hp = 1; hp <= masters + pages + 1; ++hp) {
      SInt16 page = hp > masters + pages ? SInt16(kXPPasteboardPage) : hp;
      std::vector<boxid> boxes = xtgetboxes(doc, page);
      if (page == kXPPasteboardPage) {
        if (boxes.empty()) break;
        mOut << "pasteboard\n";
      } else {
        QXStringRef name = nullptr;
        xtgetpagedisplayname(doc, page, &name);
        mOut << (page <= masters ? "master " : "page ") << Quote(QX(name)) << "\n";
        slugs(xtgetpageslugs(doc, page), "  ");
      }
      for (boxid b : boxes) {
        boxrec r;
        xtgetboxrec(b, &r);
        mOut << "  box " << number(b) << ": " << KindName(r.kind) << " [" << Num(r.bounds.left) << " " << Num(r.bounds.top)
             << " " << Num(r.bounds.right) << " " << Num(r.bounds.bottom) << "]";
        if (r.kind == kXPTextBox) {
          if (r.columns > 1) mOut << " " << r.columns << " columns";
          if (r.autotext) mOut << " automatic";
          boxid next = xtgetnextlinkedbox(b);
          if (next != kXPNoBox) mOut << " -> box " << number(next);
          if (xtgetprevlinkedbox(b) == kXPNoBox) {
            std::u16string text;
            xtgettext(b, 0, -1, &text);
            mOut << " text " << Quote(Utf8(text));
          }
          SInt32 s, e;
          if (ozlib_box2offsets(&s, &e, b) == noErr) mOut << " shows " << s << ".." << e;
          Handle lines = xtgetlinerecs(b);
          if (lines && ozlib_storyoversetorcontainsbrokenwords(lines, b, 0)) mOut << " overset";
          if (lines) DisposeHandle(lines);
        } else if (r.haspict) {
          Str255 path;
          ozlib_getpicturepath(path, b);
          mOut << " picture " << Quote(P(path)) << " " << Num(r.pictwidth) << " x " << Num(r.pictheight) << " at "
               << Num(r.scaleh * 100) << "%";
          if (r.picttype) mOut << " '" << FourCC(r.picttype) << "'";
        }
        mOut << "\n";
        slugs(xtgetboxslugs(b, 0), "    ");
        slugs(xtgetboxslugs(b, 1), "    second ");
      }
    }
    return true;
  }
  return Fail(error, "unknown action \"" + a + "\" (xphost --help lists them)");
}

int XpHostMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::vector<std::string> actions;
  std::string script, xtensions;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << kHelp;
      return 0;
    }
    if (arg == "-e" && i + 1 < argc) {
      actions.emplace_back(argv[++i]);
      continue;
    }
    if (arg == "--xtensions" && i + 1 < argc) {
      xtensions = argv[++i];
      continue;
    }
    if (arg.rfind("-", 0) == 0 || !script.empty()) {
      err << "xphost: unexpected argument \"" << arg << "\"\n" << kHelp;
      return 2;
    }
    script = arg;
  }
  if (script.empty() == actions.empty()) {
    err << kHelp;
    return 2;
  }
  std::vector<std::string> lines = actions;
  std::string where = "-e";
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      err << "xphost: cannot read \"" << script << "\"\n";
      return 2;
    }
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    where = script;
  }
  // The XTension's resources (its placeholder picture, texts) and its picture callbacks.
  SInt16 res = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
  OzXPResetCallbacks();
  ozlib_initmissingpicthandler();
  XpHostScript run(out);
  int status = 0;
  if (!xtensions.empty() && !XpHostStartXTensions(xtensions, out, err)) status = 1;
  for (size_t i = 0; i < lines.size() && status == 0; i++) {
    std::string error;
    if (!run.Run(lines[i], &error)) {
      err << where << ":" << i + 1 << ": " << error << "\n";
      status = 1;
      break;
    }
  }
  OzXPCloseAllDocuments();
  XpHostStopXTensions();
  OzXPResetCallbacks();
  if (res > 0) CloseResFile(res);
  return status;
}
