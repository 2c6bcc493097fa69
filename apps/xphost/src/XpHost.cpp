// The actions of xphost over the QuarkXPress substitute and the XTension's utility layer.
#include "xphost/XpHost.h"

#include "Actions.h"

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
#include "mac/UnicodeUtilities.h"
#include "xpress/XPLayout.h"
#include "xpress/XPPictures.h"
#include "xpress/XPText.h"
#include "xtension/ozdoc.h"
#include "xtension/ozhelpers.h"
#include "xtension/ozlib.h"
#include "xtension/tbxlib.h"

namespace {

const char kUsage[] =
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
    "actions:\n";

// Lengths and counts as the host's Fixed and 16-bit numbers hold them.
constexpr double kLimit = 32767;
// The bound keeps a length within the whole part of a 16.16 Fixed, so converting it cannot
// overflow.
bool Length(const std::string& s, double* v) { return ParseNumber(s, -kLimit, kLimit, v); }
// The bound is that of a signed 16-bit number, so the SInt16 casts the actions make of such a
// value lose nothing.
bool Int(const std::string& s, int* v) { return ParseCount(s, int(-kLimit), int(kLimit), v); }

// Bytes outside 32 to 126 come out in hex, so a slug's binary content can be listed on one line:
// the byte 5 prints as <05>.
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
  // The high byte comes first: 0x41495064 gives AIPd. Slug packs the four characters in the same
  // order.
  for (int i = 3; i >= 0; --i) s += char((t >> (8 * i)) & 0xFF);
  return s;
}

std::string QX(QXStringRef s) { return Utf8(TakeQX(s)); }

}  // namespace

// Splits at the last slash, then looks up the folder alone; the file itself need not exist. The
// name is checked first, so its error wins when both parts are bad.
bool FolderAndName(const std::string& path, FSRef* folder, HFSUniStr255* name, std::string* error) {
  const size_t slash = path.find_last_of('/');
  // "a/b.txt" gives the folder a, "b.txt" the current folder and "/b.txt" the root, which needs
  // its own case because the part before that slash is empty.
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!OzNameFromPOSIXName(leaf, name)) return ScriptFail(error, "\"" + path + "\" does not end in a file name");
  char real[PATH_MAX];
  // realpath needs the folder to exist and gives an absolute path with its links resolved, so
  // relative paths work too.
  if (!realpath(dir.c_str(), real) || OzFSRefFromPOSIXPath(real, folder) != noErr)
    return ScriptFail(error, "no folder for \"" + path + "\"");
  return true;
}

bool SpecFor(const std::string& path, FSSpec* spec, std::string* error) {
  FSRef folder;
  HFSUniStr255 name;
  if (!FolderAndName(path, &folder, &name, error)) return false;
  const OSErr err = OzFSSpecOfChild(&folder, &name, spec);
  // SetP is called just for its reason, with a spec's limit of 63 bytes; the string it may leave
  // in n is not used.
  if (err == bdNamErr) {  // why, in the words of the one check of typed names
    Str255 n;
    const std::u16string units(reinterpret_cast<const char16_t*>(name.unicode), name.length);
    return ScriptFail(error, "cannot name a new file \"" + path + "\": its name " + SetP(n, Utf8(units), 63));
  }
  // fnfErr is no failure here: the folder is there and the file is not yet, as when saving a new
  // document. An action that needs an existing file must find that out for itself, as Open does.
  if (err != noErr && err != fnfErr)
    return ScriptFail(error, "no FSSpec for \"" + path + "\" (error " + FormatNumber(err) + ")");
  return true;
}

namespace {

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

// ---- Words of a line.

// A document page number (0: the pasteboard) as the host's page.
SInt16 HostPage(XPDocRef doc, int page) { return SInt16(page == 0 ? kXPPasteboardPage : page + xtnummasters(doc)); }

// NAME=VALUE words from `from` on.
bool Options(const XpHostCall& c, size_t from, std::map<std::string, std::string>* out) {
  for (size_t i = from; i < c.size(); i++) {
    size_t eq = c.w[i].find('=');
    if (eq == std::string::npos) return c.Fail(c.w[0] + ": expected NAME=VALUE, not \"" + c.w[i] + "\"");
    (*out)[c.w[i].substr(0, eq)] = c.w[i].substr(eq + 1);
  }
  return true;
}

// ---- The actions.

bool Idle(XpHostCall&) {
  XpHostIdle();
  return true;
}

bool Echo(XpHostCall& c) {
  c.out << c.Rest(1) << "\n";
  return true;
}

bool New(XpHostCall& c) {
  std::map<std::string, std::string> o;
  if (!Options(c, 1, &o)) return false;
  // Options that are not given keep the values OzXPDocSetup starts with.
  OzXPDocSetup setup;
  for (auto& [k, v] : o) {
    double d;
    if (k == "autotext") {
      if (v != "yes" && v != "no") return c.Fail("new: autotext is yes or no");
      setup.autotext = v == "yes";
      continue;
    }
    // Pages and columns must be whole, the rest may have fractions. The number is checked before
    // the name, so an unknown option with a bad value is reported as a bad value.
    bool whole = k == "pages" || k == "columns";
    if (!(whole ? ParseCount(v, 0, kLimit, &d) : ParseNumber(v, 0, kLimit, &d))) return c.Fail("new: bad value for " + k);
    if (k == "width") setup.width = OzXPFixed(d);
    else if (k == "height") setup.height = OzXPFixed(d);
    else if (k == "pages") setup.pages = SInt16(d);
    else if (k == "columns") setup.columns = SInt16(d);
    else if (k == "gutter") setup.gutter = OzXPFixed(d);
    else if (k == "margins") setup.margintop = setup.marginleft = setup.marginbottom = setup.marginright = OzXPFixed(d);
    else return c.Fail("new: unknown option " + k);
  }
  // Made after all options have passed, so a wrong one leaves no half-set document behind.
  if (OzXPNewDocumentWith(setup) == kXPNoDoc) return c.Fail("new: the host cannot make that document");
  return true;
}

bool Open(XpHostCall& c) {
  FSSpec spec;
  if (c.size() != 2) return c.Fail("open: give the document's path");
  if (!SpecFor(c.w[1], &spec, c.error)) return false;
  OSErr err;
  // SpecFor also accepts a file that does not exist, so it is the host's error that tells a
  // missing file from one that is no document.
  if (xtopendocument(&spec, &err) == kXPNoDoc)
    return c.Fail("open: \"" + c.w[1] + "\" " + (err == fnfErr ? "does not exist" : "is no document"));
  return true;
}

// With a path it saves there; without one it saves to the file the host knows for the document,
// and fails if there is none.
bool Save(XpHostCall& c) {
  FSSpec spec;
  // Each branch that goes on has filled spec: SpecFor in the first, xtgetprojectfsspec within the
  // second condition.
  if (c.size() == 2) {
    if (!SpecFor(c.w[1], &spec, c.error)) return false;
  } else if (c.size() != 1 || xtgetprojectfsspec(c.doc, &spec) != noErr) {
    return c.Fail("save: give a path (the document was never saved)");
  }
  if (OSErr err = xtsavedocument(c.doc, &spec)) {
    // Names the file as typed or, when no path was given, by the path of the document's own file.
    const std::string where = c.size() == 2 ? c.w[1] : OzFSSpecPOSIXPath(&spec);
    return c.Fail("save: \"" + where + "\" was not written (error " + FormatNumber(err) + ")");
  }
  return true;
}

bool Close(XpHostCall& c) {
  OzXPCloseDocument(c.doc);
  return true;
}

bool Master(XpHostCall& c) {
  if (c.size() != 3) return c.Fail("master: give a prefix and a name");
  if (!OzXPAddMaster(c.doc, Utf16(c.w[1]), Utf16(c.w[2]))) return c.Fail("master: the host refused it");
  return true;
}

bool Pages(XpHostCall& c) {
  int after, count, master = 1;
  std::map<std::string, std::string> o;
  // The word count is tested first because the tests after it read words 1 and 2.
  if (c.size() < 3 || !Int(c.w[1], &after) || !Int(c.w[2], &count) || !Options(c, 3, &o))
    return c.Fail("pages: give AFTER and COUNT");
  // Without master=N the new pages use master 1, the value set above.
  if (o.count("master") && !Int(o["master"], &master)) return c.Fail("pages: bad master");
  if (OzXPInsertPages(c.doc, SInt16(after), SInt16(count), SInt16(master)) != noErr)
    return c.Fail("pages: the host refused them");
  return true;
}

bool Section(XpHostCall& c) {
  int page, start;
  std::map<std::string, std::string> o;
  if (c.size() < 3 || !Int(c.w[1], &page) || !Int(c.w[2], &start) || !Options(c, 3, &o))
    return c.Fail("section: give PAGE and START");
  static const char* forms = "1IiAa";
  std::string f = o.count("form") ? o["form"] : "1";
  const char* at = f.size() == 1 ? std::strchr(forms, f[0]) : nullptr;
  if (!at) return c.Fail("section: form is one of 1 I i A a");
  // o["prefix"] gives an empty string when the option is absent, so a section without it gets an
  // empty prefix.
  if (OzXPSetSection(c.doc, SInt16(page), Utf16(o["prefix"]), start, SInt16(at - forms)) != noErr)
    return c.Fail("section: no page " + c.w[1]);
  return true;
}

bool Box(XpHostCall& c) {
  int page;
  double l, t, r, b;
  std::map<std::string, std::string> o;
  if (c.size() < 7 || (c.w[1] != "text" && c.w[1] != "picture") || !Int(c.w[2], &page) || !Length(c.w[3], &l) ||
      !Length(c.w[4], &t) || !Length(c.w[5], &r) || !Length(c.w[6], &b) || !Options(c, 7, &o))
    return c.Fail("box: give text|picture PAGE L T R B");
  // Page 0 passes, since HostPage turns it into the pasteboard.
  if (page < 0 || page > xtnumpages(c.doc)) return c.Fail("box: no page " + c.w[2]);
  // The words come as left, top, right, bottom, but a fixedrect is filled top, left, bottom,
  // right.
  fixedrect rect{OzXPFixed(t), OzXPFixed(l), OzXPFixed(b), OzXPFixed(r)};
  boxid box = xtnewbox(c.doc, HostPage(c.doc, page), c.w[1] == "text" ? kXPTextBoxTool : kXPPictBoxTool, &rect);
  if (box == kXPNoBox) return c.Fail("box: the host refused it");
  if (o.count("columns")) {
    int n;
    boxrec rec;
    if (!Int(o["columns"], &n) || n < 1 || n > 30) return c.Fail("box: columns from 1 to 30");
    // The record is read, changed in one field and written back, so the box keeps its other
    // settings.
    xtgetboxrec(box, &rec);
    rec.columns = SInt16(n);
    xtsetboxrec(box, &rec);
  }
  return true;
}

bool Text(XpHostCall& c) {
  boxid box;
  if (c.size() < 3) return c.Fail("text: give a box and the text");
  if (!BoxAt(c, 1, &box)) return false;
  // The words from 2 on are joined by single spaces, so a text needs quotes just to keep wider
  // gaps, a leading # or the like.
  std::u16string u = Utf16(c.Rest(2));
  // The bar stands for a paragraph return because a script line cannot hold a line break. The swap
  // is made on UTF-16 units, where no other character contains the bar's value.
  for (auto& ch : u)
    if (ch == u'|') ch = u'\r';
  if (xtinserttext(box, -1, u) != noErr) return c.Fail("text: box " + c.w[1] + " holds no text");
  return true;
}

bool Chain(XpHostCall& c) {
  boxid from, to;
  if (c.size() != 3) return c.Fail("chain: give two text boxes");
  if (!BoxAt(c, 1, &from) || !BoxAt(c, 2, &to)) return false;
  if (xtlinkboxes(from, to) != noErr) return c.Fail("chain: the second box must be an empty, unchained text box");
  return true;
}

// Turns the path into the handle form the utility layer wants, sets the import flags on it and
// imports with it.
bool Picture(XpHostCall& c) {
  boxid box;
  FSSpec spec;
  if (c.size() != 3) return c.Fail("picture: give a box and a file");
  if (!BoxAt(c, 1, &box) || !SpecFor(c.w[2], &spec, c.error)) return false;
  Handle path = NewHandle(0);
  OSErr err = ozlib_fsspec2pathh(path, &spec);
  ozlib_setpathhflags(path, kXPImportPlain);
  // The import is tried just when the path was built, so err keeps the first failure.
  if (err == noErr) err = ozlib_getpicture(box, path);
  // Disposed before the error is looked at, so both ways out release it.
  DisposeHandle(path);
  if (err) return c.Fail("picture: cannot import \"" + c.w[2] + "\" into box " + c.w[1]);
  return true;
}

bool Missing(XpHostCall& c) {
  boxid box;
  if (c.size() != 3) return c.Fail("missing: give a box and the missing file's name");
  if (!BoxAt(c, 1, &box)) return false;
  Str255 name;
  // The name is not looked up on disk, as the file is meant to be missing; it has to fit a Str255.
  // Its OSType is worked out from the name itself.
  if (std::string why = SetP(name, c.w[2], 255); !why.empty()) return c.Fail("missing: the name " + why);
  if (OSErr err = ozlib_setmissingpict(box, name, ozlib_filename2OSType(name)))
    return c.Fail("missing: no placeholder (" + FormatNumber(err) + ")");
  return true;
}

bool Position(XpHostCall& c) {
  boxid box;
  int mode;
  if (c.size() != 3 || !Int(c.w[2], &mode)) return c.Fail("position: give a box and a mode");
  if (!BoxAt(c, 1, &box)) return false;
  ozlib_positionpict(box, SInt16(mode));
  return true;
}

// Serves both fit and grow, told apart by the action word, which also starts the error messages.
// Grow takes one word more, the limit.
bool FitOrGrow(XpHostCall& c) {
  const bool grow = c.w[0] == "grow";
  boxid box;
  double limit = 0;
  // The count is tested before words 2 and 3 are read, and the limit is parsed for grow alone.
  if (c.size() != (grow ? 4u : 3u) || (c.w[2] != "height" && c.w[2] != "width") || (grow && !Length(c.w[3], &limit)))
    return c.Fail(c.w[0] + ": give a box, height or width" + (grow ? " and a limit" : ""));
  if (!BoxAt(c, 1, &box)) return false;
  bool h = c.w[2] == "height";
  if (grow) {
    ozlib_growbox2contentsbounded(box, OzXPFixed(limit), h);
    return true;
  }
  boxrec rec;
  xtgetboxrec(box, &rec);
  // A box that holds no text also sets the second flag of the direction that was not asked for:
  // fit height passes true, false for the height and false, true for the width. A text box leaves
  // both second flags false.
  bool pict = rec.kind != kXPTextBox;
  SInt16 r = ozlib_shrinkbox2contents(box, h, pict && !h, 0, 0, !h, pict && h, 0, 0);
  if (r != kOzFitDone) return c.Fail("fit: box " + c.w[1] + " cannot be fitted (" + FormatNumber(r) + ")");
  return true;
}

// Builds the link record from the words, turns it into the bytes of a slug and stores them on the
// box. ListSlugs reads the same bytes back with tbxlib_string2tag.
bool Link(XpHostCall& c) {
  boxid box;
  if (c.size() < 2) return c.Fail("link: give a box");
  // Zeroed first, so options that are not given stay 0 or an empty Pascal string, whose length
  // byte is 0.
  tbx_keyfield k{};
  if (!BoxAt(c, 1, &box) || !LinkOptions(c, 2, true, &k)) return false;
  UInt8 buf[2048];
  SInt32 len;
  if (!tbxlib_tag2string(buf, &len, &k, sizeof buf)) return c.Fail("link: the link does not fit");
  Handle h = NewHandle(len);
  if (!h) return c.Fail("link: out of memory");
  std::memcpy(*h, buf, size_t(len));
  // 0 is the kind for a box, as in Slug below.
  OSErr err = setslug(box, 0, kTbxLinkSlug, h);
  DisposeHandle(h);
  if (err) return c.Fail("link: the host refused the slug");
  // Reached just when the slug was stored, so a refused link does not mark the document as
  // changed.
  xtsetdocchanged(c.doc);
  return true;
}

// Finds the object first, then reads the type and the text at places that depend on it: doc takes
// no number, while box and page take one.
bool Slug(XpHostCall& c) {
  const size_t n = c.size();
  if (n < 4) return c.Fail("slug: give box BOX, page N or doc, a type and the text");
  // Index of the type word. It is 2 in "slug doc TYPE TEXT" and moves to 3 after a box or page
  // number; the text starts right after it.
  size_t at = 2;
  intptr_t object = 0;
  SInt16 kind;
  if (c.w[1] == "doc") {
    kind = 4;
  } else if (c.w[1] == "box" || c.w[1] == "page") {
    boxid box;
    int page;
    // With a number in between the shortest line has five words; the test above allows four, which
    // is enough for doc.
    if (n < 5) return c.Fail("slug: give the " + c.w[1] + " number");
    if (c.w[1] == "box" && !BoxAt(c, 2, &box)) return false;
    if (c.w[1] == "page" && (!Int(c.w[2], &page) || page < 1)) return c.Fail("slug: no page " + c.w[2]);
    // The host takes a box or a page through one integer, and kind says which it is: 0 for a box,
    // 2 for a page, 4 for the document.
    object = c.w[1] == "box" ? intptr_t(box) : intptr_t(page);
    kind = c.w[1] == "box" ? 0 : 2;
    at = 3;
  } else {
    return c.Fail("slug: box BOX, page N or doc");
  }
  const std::string& t = c.w[at];
  // The size is in UTF-8 bytes, so four characters means four ASCII ones; an accented letter
  // already counts as two.
  if (t.size() != 4) return c.Fail("slug: a type has four characters");
  // The UInt8 casts matter where char is signed: a byte from 80 up would otherwise be extended
  // with ones and spoil the higher bytes.
  OSType type = OSType(UInt8(t[0])) << 24 | OSType(UInt8(t[1])) << 16 | OSType(UInt8(t[2])) << 8 | UInt8(t[3]);
  std::string text = c.Rest(at + 1);
  Handle h = NewHandle(Size(text.size()));
  if (!h) return c.Fail("slug: out of memory");
  std::memcpy(*h, text.data(), text.size());
  OSErr err = setslug(object, kind, type, h);
  DisposeHandle(h);
  if (err) return c.Fail("slug: no such " + c.w[1]);
  xtsetdocchanged(c.doc);
  return true;
}

bool DocSet(XpHostCall& c) {
  Str255 name;
  if (c.size() != 2) return c.Fail("docset: give the name");
  // Str255 holds 255 bytes after its length byte, so SetP is given that limit.
  if (std::string why = SetP(name, c.w[1], 255); !why.empty()) return c.Fail("docset: the name " + why);
  if (tbxdd_storedocset(name) != noErr) return c.Fail("docset: the host refused it");
  return true;
}

// ---- list

void ListSlugs(std::ostream& out, slugcollref coll, const std::string& indent) {
  for (OSType t : OzXPSlugTypes(coll)) {
    std::string bytes;
    OzXPSlugBytes(coll, t, &bytes);
    out << indent << "slug '" << FourCC(t) << "' " << FormatQuoted(Printable(bytes));
    tbx_keyfield k;
    if (t == kTbxLinkSlug) {
      // Bytes that cannot be read as a link are listed as "no link"; they do not stop the listing.
      if (tbxlib_string2tag(&k, reinterpret_cast<const UInt8*>(bytes.data()), SInt32(bytes.size())))
        out << ": key " << FormatQuoted(P(k.key)) << " field " << FormatQuoted(P(k.field));
      else
        out << ": no link";
    }
    out << "\n";
  }
}

void ListBox(std::ostream& out, boxid b, const std::vector<boxid>& all) {
  // Counts from 1 in the list of the whole document, the same numbering BoxAt uses, so a number
  // from the listing can be typed in a later action.
  auto number = [&](boxid x) { return size_t(std::find(all.begin(), all.end(), x) - all.begin()) + 1; };
  boxrec r;
  xtgetboxrec(b, &r);
  out << "  box " << number(b) << ": " << KindName(r.kind) << " [" << Num(r.bounds.left) << " " << Num(r.bounds.top)
      << " " << Num(r.bounds.right) << " " << Num(r.bounds.bottom) << "]";
  if (r.kind == kXPTextBox) {
    if (r.columns > 1) out << " " << r.columns << " columns";
    if (r.autotext) out << " automatic";
    boxid next = xtgetnextlinkedbox(b);
    if (next != kXPNoBox) out << " -> box " << number(next);
    // Text is printed for the first box of a chain alone, as the boxes that follow share its
    // story. Each box still shows its own range of offsets below.
    if (xtgetprevlinkedbox(b) == kXPNoBox) {
      std::u16string text;
      xtgettext(b, 0, -1, &text);
      out << " text " << FormatQuoted(Utf8(text));
    }
    SInt32 s, e;
    if (ozlib_box2offsets(&s, &e, b) == noErr) out << " shows " << s << ".." << e;
    // The line records come in a handle that this function must dispose of. Without them nothing
    // is said about overset text.
    Handle lines = xtgetlinerecs(b);
    if (lines && ozlib_storyoversetorcontainsbrokenwords(lines, b, 0)) out << " overset";
    if (lines) DisposeHandle(lines);
  } else if (r.haspict) {
    Str255 path;
    ozlib_getpicturepath(path, b);
    // The scale is multiplied while still Fixed: one half is 32768, times 100 is 3276800, which
    // Num prints as 50.
    out << " picture " << FormatQuoted(P(path)) << " " << Num(r.pictwidth) << " x " << Num(r.pictheight) << " at "
        << Num(r.scaleh * 100) << "%";
    if (r.picttype) out << " '" << FourCC(r.picttype) << "'";
  }
  out << "\n";
  ListSlugs(out, xtgetboxslugs(b, 0), "    ");
  // A box has two slug collections; the second is marked so that equal types in both can be told
  // apart.
  ListSlugs(out, xtgetboxslugs(b, 1), "    second ");
}

// Prints the document's own data first, then the masters, the document pages and the pasteboard,
// each with its slugs, where it has them, and its boxes.
bool List(XpHostCall& c) {
  XPDocRef doc = c.doc;
  SInt16 masters = xtnummasters(doc), pages = xtnumpages(doc);
  c.out << "document: " << pages << " page(s), " << masters << " master(s), " << Num(xtgetpagewidth(doc)) << " x "
        << Num(xtgetpageheight(doc)) << "\n";
  Str255 set;
  tbxdd_getdocset(set);
  // A Pascal string starts with its length, so 0 here means that no set is stored.
  if (set[0]) c.out << "  descriptor set " << FormatQuoted(P(set)) << "\n";
  ListSlugs(c.out, xtgetdocslugs(doc), "  ");
  // Page 0 asks for the boxes of the whole document, which gives the numbering; the pasteboard has
  // its own constant, kXPPasteboardPage.
  std::vector<boxid> all = xtgetboxes(doc, 0);
  // The one step past the last page stands for the pasteboard. With 1 master and 2 pages, 1 is the
  // master, 2 and 3 are the pages and 4 becomes the pasteboard.
  for (SInt16 hp = 1; hp <= masters + pages + 1; ++hp) {
    SInt16 page = hp > masters + pages ? SInt16(kXPPasteboardPage) : hp;
    std::vector<boxid> boxes = xtgetboxes(doc, page);
    if (page == kXPPasteboardPage) {
      // An empty pasteboard is left out; as it is the last step, leaving the loop skips nothing
      // else.
      if (boxes.empty()) break;
      c.out << "pasteboard\n";
    } else {
      QXStringRef name = nullptr;
      xtgetpagedisplayname(doc, page, &name);
      // QX destroys the string after converting it, so name must not be used after this line.
      c.out << (page <= masters ? "master " : "page ") << FormatQuoted(QX(name)) << "\n";
      ListSlugs(c.out, xtgetpageslugs(doc, page), "  ");
    }
    for (boxid b : boxes) ListBox(c.out, b, all);
  }
  return true;
}

const XpHostAction kActions[] = {
    {"new", "[width=W] [height=H] [pages=N] [columns=N] [gutter=G] [margins=M] [autotext=yes|no]",
     "a new front document", kAnyTime, New},
    {"open", "PATH", "opens a saved document as the front document", kAnyTime, Open},
    {"save", "[PATH]", "saves the front document (again to its file without PATH)", kNeedsDocument, Save},
    {"close", "", "closes the front document", kNeedsDocument, Close},
    {"master", "PREFIX NAME", "adds a master page", kNeedsDocument, Master},
    {"pages", "AFTER COUNT [master=N]", "inserts document pages after page AFTER (0: first)", kNeedsDocument, Pages},
    {"section", "PAGE START [form=1|I|i|A|a] [prefix=P]", "page numbering from PAGE on", kNeedsDocument, Section},
    {"box", "text|picture PAGE L T R B [columns=N]", "a box on the page (0: the pasteboard)", kNeedsDocument, Box},
    {"text", "BOX TEXT", "appends TEXT to the box's story (| = paragraph return)", kNeedsDocument, Text},
    {"chain", "BOX1 BOX2", "the empty text box BOX2 continues BOX1's story", kNeedsDocument, Chain},
    {"picture", "BOX PATH", "imports a picture file into a picture box", kNeedsDocument, Picture},
    {"missing", "BOX NAME", "shows the placeholder picture for a missing file NAME", kNeedsDocument, Missing},
    {"position", "BOX MODE", "picture placement 2 to 5 (5 scales to fill the box)", kNeedsDocument, Position},
    {"fit", "BOX height|width", "fits a box to its contents", kNeedsDocument, FitOrGrow},
    {"grow", "BOX height|width LIMIT", "grows a text box until its text fits", kNeedsDocument, FitOrGrow},
    {"link", "BOX [key=K] [field=F] [dd=D] [flags=PTUO] [sub=N] [keytype=N]\n[place=N] [price=S]",
     "keeps a link on the box (its slug 'AIPd')", kNeedsDocument, Link},
    {"slug", "box BOX|page N|doc TYPE TEXT", "stores a slug of a four-character type", kNeedsDocument, Slug},
    {"docset", "NAME", "the document's descriptor-set name (slug 'AIPe')", kNeedsDocument, DocSet},
    {"list", "", "prints the front document's structure", kNeedsDocument, List},
    {"idle", "", "gives the XTensions idle time", kAnyTime, Idle},
    {"echo", "TEXT", "prints TEXT", kAnyTime, Echo},
};

}  // namespace

// The title is empty because kUsage already ends with the heading "actions:".
XpHostActionGroup DocumentActions() { return {"", kActions}; }

// ---- What the topics share.

bool BoxAt(const XpHostCall& c, size_t i, boxid* box) {
  int k;
  // Fetched anew for each call, so the numbers follow the document as it stands when the line
  // runs.
  std::vector<boxid> all = xtgetboxes(c.doc, 0);
  // k < 1 is tested before the cast, as a negative number would become a huge size_t.
  if (i >= c.size() || !Int(c.w[i], &k) || k < 1 || size_t(k) > all.size())
    return c.Fail(c.w[0] + ": no box " + (i < c.size() ? c.w[i] : ""));
  *box = all[size_t(k) - 1];
  return true;
}

std::string SetP(UInt8* p, const std::string& s, size_t max) {
  std::string sys;
  if (!OzUTF8ToMacRoman(s, &sys)) return "has a character Mac Roman lacks";
  // All checks come before the first write, so p is untouched when the text is refused. p must
  // have room for max + 1 bytes, and max may not exceed 255, the most a length byte can state.
  if (sys.size() > max)
    return "has " + FormatNumber(double(sys.size())) + " bytes; at most " + FormatNumber(double(max)) + " fit";
  p[0] = UInt8(sys.size());
  std::memcpy(p + 1, sys.data(), sys.size());
  return "";
}

// Text options go to a field of the record through one pointer, flags are gathered as bits and the
// rest are whole numbers. The finished record is checked at the end, because the options are
// judged together.
bool LinkOptions(const XpHostCall& c, size_t from, bool placement, tbx_keyfield* k) {
  std::map<std::string, std::string> o;
  if (!Options(c, from, &o)) return false;
  for (auto& [name, v] : o) {
    UInt8* text = name == "key" ? k->key : name == "field" ? k->field : name == "dd" ? k->ddname
                : name == "price" ? k->pricestyle : nullptr;
    if (text) {
      // The field name and the price style get 63 bytes, the key and the dd name 255.
      const size_t max = text == k->field || text == k->pricestyle ? 63 : 255;
      if (std::string why = SetP(text, v, max); !why.empty()) return c.Fail(c.w[0] + ": " + name + " " + why);
    } else if (name == "flags") {
      for (char ch : v) {
        // strchr also finds the terminating zero of its string, so a zero character is turned away
        // first.
        const char* at = ch ? std::strchr("PTUO", ch) : nullptr;
        if (!at) return c.Fail(c.w[0] + ": flags are some of P T U O");
        // The bit is the letter's place in PTUO: P is 1, T 2, U 4 and O 8, so PU gives 5. Order
        // and repeats make no difference.
        k->flags |= UInt8(1 << (at - "PTUO"));
      }
    } else if (name == "sub" || name == "keytype" || (placement && name == "place")) {
      // Any whole number the record holds: the check below says what tagged text takes.
      double d = 0;
      // The limits are those of a 32-bit integer, which a double holds exactly, so the cast to
      // SInt32 cannot overflow.
      if (!ParseCount(v, double(INT32_MIN), double(INT32_MAX), &d))
        return c.Fail(c.w[0] + ": " + name + ": " + NumberProblem(v, INT32_MIN, INT32_MAX, true));
      (name == "sub" ? k->subfield : name == "keytype" ? k->keytype : k->placement) = SInt32(d);
    } else {
      // place also ends up here when the caller does not allow placement.
      return c.Fail(c.w[0] + ": unknown option " + name);
    }
  }
  // What tagged text could not carry as typed is refused here, where it is made.
  if (const char* why = tbxlib_linkuntaggable(k, true)) return c.Fail(c.w[0] + ": the link cannot be kept: " + why);
  return true;
}

// The length comes from the first byte, as a Pascal string has no terminator.
std::string P(const UInt8* p) { return OzMacRomanToUTF8(std::string(reinterpret_cast<const char*>(p + 1), p[0])); }

std::string Num(Fixed f) {
  std::ostringstream o;
  // Six digits hide the rounding of Fixed: 595.28 is stored as about 595.279999 and still prints
  // as 595.28.
  o << std::setprecision(6) << OzXPDouble(f);
  return o.str();
}

std::string Utf8(const std::u16string& s) { return OzUTF16ToUTF8(reinterpret_cast<const UniChar*>(s.data()), int32_t(s.size())); }
std::u16string Utf16(const std::string& s) { return OzUTF8ToUTF16(s); }
std::u16string TakeQX(QXStringRef s) {
  std::u16string u;
  // The units are copied out while the string still exists, since its buffer goes with it.
  if (s) u.assign(reinterpret_cast<const char16_t*>(QXStringGetBuffer(s)), size_t(QXStringGetLength(s)));
  QXStringDestroy(s);
  return u;
}

std::span<const XpHostActionGroup> XpHostActionGroups() {
  // Static because the returned span points into this array, which must outlive the call.
  static const XpHostActionGroup groups[] = {
      DocumentActions(),
      TagActions(),
      WalkActions(),
  };
  return groups;
}

const char* XpHostScript::Help() {
  // Built once and kept, so the pointer returned stays valid until the program ends.
  static const std::string help = std::string(kUsage) + ScriptActionsHelp(XpHostActionGroups());
  return help.c_str();
}

bool XpHostScript::Run(const std::string& line, std::string* error) {
  return RunScriptLine(XpHostActionGroups(), "xphost", line, error, [&](const std::vector<std::string>& w, std::string* e) {
    // The front document is asked for on each line, so an action sees what an earlier new, open or
    // close left in front.
    return XpHostCall{{w, mOut, e}, xtgetfrontdoc()};
  });
}

// Reads the command line, sets up the resources, the callbacks and any XTensions, runs the lines
// and takes everything down again in reverse order.
int XpHostMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
  std::string xtensions;
  ScriptProgram program{"xphost", XpHostScript::Help(), {{"--xtensions", "a folder", &xtensions}}};
  ScriptSource source;
  // Help and wrong command lines leave here, before there is anything to take down.
  if (int status = ReadScriptCommandLine(program, argc, argv, out, err, &source); status != kScriptGoOn) return status;
  // The XTension's resources (its placeholder picture, texts) and its picture callbacks.
  SInt16 res = OzOpenResFileAtPath(OZ_RESOURCE_DIR "/tabulux.rsrc", fsRdPerm);
  OzXPResetCallbacks();
  ozlib_initmissingpicthandler();
  XpHostScript run(out);
  int status = 0;
  // If the XTensions do not start, no action runs and the result is 1, but the steps that close
  // things below are still taken.
  if (!xtensions.empty() && !XpHostStartXTensions(xtensions, out, err)) status = 1;
  if (status == 0)
    status = RunScriptLines(source, err, [&](const std::string& line, std::string* error) { return run.Run(line, error); });
  // The documents go first, while the XTensions and callbacks that served them are still in place;
  // the resource file goes last.
  OzXPCloseAllDocuments();
  XpHostStopXTensions();
  OzXPResetCallbacks();
  // A resource file that could not be opened does not stop the run, so there may be none to close.
  if (res > 0) CloseResFile(res);
  return status;
}
