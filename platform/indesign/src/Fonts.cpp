// Fonts: the installed families and faces, the style-name classification of the host's
// text utilities, the families' style-variant service, and each document's font list.
#include <algorithm>
#include <string>

#include "HostClasses.h"
#include "K2Internal.h"
#include "TextInternal.h"
#include "indesign/IApplication.h"
#include "indesign/IDocument.h"
#include "indesign/IFontMgr.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

namespace {

// Keeps one process-wide table of families and their style names and answers font queries from it.
// Family objects give out faces by index, by style name or as the bold or italic counterpart, and
// each face is a new object holding only its two names. An installed family carries a copy of its
// table entry, while a document's family stores only a name and looks up the table on each call,
// so its faces follow later changes to the table. RegisterFontClasses ties the implementations to
// their bosses, which the static casts here depend on.
constexpr ImplementationID kDocFontMgrImpl{0x1F41A};
constexpr ImplementationID kDocFontFamilyImpl{0x1F41B};

struct FamilyDef {
  std::string name;
  std::vector<std::string> styles;
};

std::vector<FamilyDef> BuiltInFamilies() {
  return {
      {"Times", {"Roman", "Italic", "Bold", "Bold Italic"}},
      {"Helvetica", {"Regular", "Oblique", "Bold", "Bold Oblique"}},
      {"Courier", {"Regular", "Oblique", "Bold", "Bold Oblique"}},
      {"Minion Pro", {"Regular", "Italic", "Semibold", "Bold", "Bold Italic"}},
      {"Myriad Pro", {"Regular", "Italic", "Bold", "Bold Italic", "Condensed", "Light"}},
      {"Palatino", {"Roman", "Italic", "Bold", "Bold Italic"}},
      {"Zapf Dingbats", {"Regular"}}};
}

// The vector is allocated once and not freed, so it stays usable while other statics are
// destroyed. Callers get the live table: adding or resetting families can move its elements, so a
// pointer into it must not be kept across those calls.
std::vector<FamilyDef>& Families() {
  static auto* f = new std::vector<FamilyDef>(BuiltInFamilies());
  return *f;
}

using k2::Literal;

// The whole name must match, ignoring case: "book" is regular, "Book Italic" is not.
bool IsRegularName(const PMString& style) {
  for (const char* r : {"Regular", "Roman", "Plain", "Normal", "Book", "Medium"})
    if (style.IsEqual(PMString(r), false)) return true;
  return false;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::string w;
  // The appended space closes the last word, so no flush is needed after the loop. Empty words are
  // skipped, so repeated spaces do no harm.
  for (char c : s + " ") {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      // std::tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 text can
      // be where char is signed; hence the cast.
      w += char(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// The weight and slant a face's name shows, and the rest of its name.
struct FaceShape {
  // Bit 1 is weight and bit 2 is slant, so 3 is both, the same numbers as ClassifyFontStyleName
  // returns.
  int32 flags = 0;
  std::string rest;
};
// Words for a regular face are dropped, so "Regular" and "Bold" share an empty rest and count as
// variants of each other. "Semibold Italic" gives flags 3 and no rest; "Condensed" gives flags 0
// and rest "condensed".
FaceShape ShapeOf(const std::string& style) {
  FaceShape f;
  for (auto& w : Words(style)) {
    if (w == "bold" || w == "semibold" || w == "black" || w == "heavy")
      f.flags |= 1;
    else if (w == "italic" || w == "oblique")
      f.flags |= 2;
    else if (w != "regular" && w != "roman" && w != "plain" && w != "normal" && w != "book" && w != "medium")
      f.rest += (f.rest.empty() ? "" : " ") + w;
  }
  return f;
}

class FontImpl : public CPMUnknown<IPMFont> {
 public:
  using CPMUnknown::CPMUnknown;
  void AppendFontName(PMString& s) const override { s.Append(Literal(fFamily + " " + fStyle)); }
  // "Minion Pro" with "Bold Italic" gives "MinionPro-BoldItalic".
  // FontMgrImpl::QueryFontPlatformByName builds the same form to find a face again, so the two
  // must change together.
  void AppendPostScriptName(PMString& s) const override {
    std::string ps = fFamily + "-" + fStyle;
    std::erase(ps, ' ');
    s.Append(Literal(ps));
  }
  void AppendFamilyName(PMString& s) const override { s.Append(Literal(fFamily)); }
  void AppendStyleName(PMString& s) const override { s.Append(Literal(fStyle)); }
  FontStatus GetFontStatus() const override { return kFontInstalled; }
  // The type is read from the family name alone: " Pro" with its leading space makes it OpenType,
  // also for families added later.
  FontType GetFontType() const override { return fFamily.find(" Pro") != std::string::npos ? kOpenType : kType1; }
  // Each query makes a new object, so faces are compared by their names and not by address. A null
  // or foreign font fails the cast and is not the same.
  bool IsSameFont(const IPMFont* other) const override {
    auto* o = dynamic_cast<const FontImpl*>(other);
    return o && o->fFamily == fFamily && o->fStyle == fStyle;
  }
  std::string fFamily, fStyle;
};

// The caller owns the returned reference: forget() hands it over instead of releasing it. The cast
// holds only while kFontBoss is registered with FontImpl.
IPMFont* NewFont(const std::string& family, const std::string& style) {
  InterfacePtr<IPMFont> f(CreateObject2<IPMFont>(kFontBoss));
  if (!f) return nullptr;
  auto* impl = static_cast<FontImpl*>(f.get());
  impl->fFamily = family;
  impl->fStyle = style;
  return f.forget();
}

// The faces of one family, for the installed families and the documents' ones alike.
struct FaceSet {
  // Not owned, and null for a family that is not installed. Count() is then 0, which makes the
  // queries return null and Variant return its input.
  const FamilyDef* def = nullptr;
  int32 Count() const { return def ? int32(def->styles.size()) : 0; }
  // The range check also covers the -1 from Find, so an unknown style gives null.
  IPMFont* Query(int32 face) const {
    return face >= 0 && face < Count() ? NewFont(def->name, def->styles[size_t(face)]) : nullptr;
  }
  int32 Find(const PMString& style) const {
    for (int32 i = 0; i < Count(); i++)
      if (Literal(def->styles[size_t(i)]).IsEqual(style, false)) return i;
    return -1;
  }
  // Takes the first regular-named face in table order, else face 0; a family without faces gives
  // null.
  IPMFont* QueryDefault() const {
    for (int32 i = 0; i < Count(); i++)
      if (IsRegularName(Literal(def->styles[size_t(i)]))) return Query(i);
    return Query(0);
  }
  // Looks for a face with one flag flipped and the same remaining words. In Minion Pro, "Regular"
  // toggled bold wants flags 1: "Semibold" matches first, then "Bold" replaces it. In Myriad Pro,
  // "Condensed" has no bold counterpart, so the style comes back unchanged.
  PMString Variant(const PMString& style, IFontFamily::StyleVariant toggle) const {
    FaceShape from = ShapeOf(style.GetUTF8());
    // The exclusive or flips only the toggled bit: "Bold Italic" (3) toggled bold wants 2,
    // "Italic".
    int32 want = from.flags ^ (toggle == IFontFamily::kToggleBold ? 1 : 2);
    int32 best = -1;
    for (int32 i = 0; i < Count(); i++) {
      FaceShape f = ShapeOf(def->styles[size_t(i)]);
      if (f.flags != want || f.rest != from.rest) continue;
      // The plainly named face first ("Bold" rather than "Semibold").
      if (best < 0 || (ClassifyFontStyleName(Literal(def->styles[size_t(best)])) < 0 &&
                       ClassifyFontStyleName(Literal(def->styles[size_t(i)])) >= 0))
        best = i;
    }
    return best < 0 ? style : Literal(def->styles[size_t(best)]);
  }
};

// The result points into the table, so use it before the table can change.
const FamilyDef* FindFamily(const PMString& name) {
  for (auto& f : Families())
    if (Literal(f.name).IsEqual(name, false)) return &f;
  return nullptr;
}

template <class Base>
class FamilyFaces : public Base {
 public:
  using Base::Base;
  // Called afresh by each method below rather than cached, so that a document's family sees the
  // table as it is now.
  virtual FaceSet Faces() const = 0;
  int32 GetNumFaces() const override { return Faces().Count(); }
  void GetFaceStyleName(int32 face, PMString& s) const override {
    FaceSet f = Faces();
    s = face >= 0 && face < f.Count() ? Literal(f.def->styles[size_t(face)]) : PMString();
  }
  void GetFaceDisplayStyleName(int32 face, PMString& s) const override {
    FaceSet f = Faces();
    std::string n = face >= 0 && face < f.Count() ? f.def->styles[size_t(face)] : "";
    std::erase(n, ' ');
    s = Literal(n);
  }
  IPMFont* QueryFace(int32 face) const override { return Faces().Query(face); }
  // Only the style name selects the face; the other two arguments are ignored.
  IPMFont* QueryFace(const PMString& style, int32, PMReal) const override {
    FaceSet f = Faces();
    return f.Query(f.Find(style));
  }
  IPMFont* QueryDefaultFace() const override { return Faces().QueryDefault(); }
  PMString GetStyleVariant(const PMString& style, IFontFamily::StyleVariant toggle) const override {
    return Faces().Variant(style, toggle);
  }
  void GetDisplayFamilyName(PMString& s) const override {
    PMString n;
    // GetFamilyName belongs to a base that depends on the template argument, so it is found only
    // through this->.
    this->GetFamilyName(n);
    std::string u = n.GetUTF8();
    std::erase(u, ' ');
    s = Literal(u);
  }
};

class FontFamilyImpl : public FamilyFaces<CPMUnknown<IFontFamily>> {
 public:
  using FamilyFaces::FamilyFaces;
  void GetFamilyName(PMString& s) const override { s = Literal(fDef.name); }
  FaceSet Faces() const override { return FaceSet{&fDef}; }
  // A copy made by QueryFamily, so this object is unaffected when the table grows or is reset.
  FamilyDef fDef;
};

// A family of a document's font list: its name, and the faces of the installed family of
// that name.
class DocFontFamilyImpl : public FamilyFaces<CPMPersist<IFontFamily>> {
 public:
  using FamilyFaces::FamilyFaces;
  void GetFamilyName(PMString& s) const override { s = fName; }
  // A name that is not installed gives a set without faces; the family keeps its name and regains
  // faces once such a family is added.
  FaceSet Faces() const override { return FaceSet{FindFamily(fName)}; }
  void ReadWrite(IPMStream* s, ImplementationID) override { fName.ReadWrite(s); }
  PMString fName;
};

class FontMgrImpl : public CPMUnknown<IFontMgr> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetNumFamilies() const override { return int32(Families().size()); }
  IFontFamily* QueryFamily(int32 n) const override {
    if (n < 0 || n >= GetNumFamilies()) return nullptr;
    InterfacePtr<IFontFamily> f(CreateObject2<IFontFamily>(kFontFamilyBoss));
    if (f) static_cast<FontFamilyImpl*>(f.get())->fDef = Families()[size_t(n)];
    return f.forget();
  }
  IFontFamily* QueryFamily(const PMString& name) const override {
    for (int32 i = 0; i < GetNumFamilies(); i++)
      if (Literal(Families()[size_t(i)].name).IsEqual(name, false)) return QueryFamily(i);
    return nullptr;
  }
  // Builds the full name of each face and compares it, case included, instead of splitting the
  // request: in "Minion Pro Bold" the spaces do not show where the family ends.
  template <class NameOf>
  IPMFont* Find(const PMString& name, NameOf nameOf) const {
    for (auto& fam : Families())
      for (auto& st : fam.styles)
        if (Literal(nameOf(fam.name, st)).IsEqual(name, true)) return NewFont(fam.name, st);
    return nullptr;
  }
  IPMFont* QueryFont(const PMString& n) const override {
    return Find(n, [](const std::string& f, const std::string& s) { return f + " " + s; });
  }
  IPMFont* QueryFontPlatformByName(const PMString& n) const override {
    return Find(n, [](const std::string& f, const std::string& s) {
      std::string ps = f + "-" + s;
      std::erase(ps, ' ');
      return ps;
    });
  }
  bool IsRegularStyleName(const PMString& style) const override { return IsRegularName(style); }
};

class DocFontMgrImpl : public k2::PersistentPart<IDocFontMgr> {
 public:
  using PersistentPart::PersistentPart;
  // Searches the list before adding, ignoring case, so "helvetica" and "Helvetica" share one UID.
  // Without add, an unlisted name gives kInvalidUID and creates nothing.
  UID GetFontFamilyUID(const PMString& family, bool add) override {
    IDataBase* db = GetDataBaseOfBoss();
    if (family.IsEmpty() || !db) return kInvalidUID;
    for (UID u : f) {
      InterfacePtr<IFontFamily> fam(db, u, IFontFamily::kDefaultIID);
      PMString n;
      if (fam) fam->GetFamilyName(n);
      if (n.IsEqual(family, false)) return u;
    }
    if (!add) return kInvalidUID;
    UID u = db->NewUID(kDocFontFamilyBoss);
    InterfacePtr<IFontFamily> fam(db, u, IFontFamily::kDefaultIID);
    if (!fam) return kInvalidUID;
    // Named as installed when it is, else as asked.
    const FamilyDef* def = FindFamily(family);
    auto* impl = static_cast<DocFontFamilyImpl*>(fam.get());
    impl->fName = def ? Literal(def->name) : family;
    impl->fName.SetTranslatable(false);
    Add(f, u);
    return u;
  }
  // Only the UIDs are stored here; each family writes its own name.
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(f); }
  std::vector<UID> f;
};

}  // namespace

// The order of the flags in FaceShape, with -1 for names that are not plain, such as "Semibold".
// Variant relies on the sign to prefer "Bold".
int32 ClassifyFontStyleName(const PMString& style) {
  if (IsRegularName(style)) return 0;
  if (style.IsEqual(PMString("Bold"), false)) return 1;
  if (style.IsEqual(PMString("Italic"), false) || style.IsEqual(PMString("Oblique"), false)) return 2;
  if (style.IsEqual(PMString("Bold Italic"), false) || style.IsEqual(PMString("Bold Oblique"), false)) return 3;
  return -1;
}

IFontMgr* QueryFontMgr() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  return app ? static_cast<IFontMgr*>(app->QueryInterface(IFontMgr::kDefaultIID)) : nullptr;
}

// Goes to the end of the table without a check for duplicates. Lookups of a family by name take
// the first match, so an earlier family of the same name still answers.
void OzAddFontFamily(const char* family, const std::vector<const char*>& styles) {
  FamilyDef d{family, {}};
  for (const char* s : styles) d.styles.push_back(s);
  Families().push_back(d);
}

// Drops the added families: documents' families of those names have no faces from then on.
void k2::ResetFontFamilies() { Families() = BuiltInFamilies(); }

void k2::RegisterFontClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<FontMgrImpl>(kFontMgrImpl);
  M::RegisterImpl<FontFamilyImpl>(kFontFamilyImpl);
  M::RegisterImpl<FontImpl>(kFontImpl);
  M::RegisterImpl<DocFontMgrImpl>(kDocFontMgrImpl);
  M::RegisterImpl<DocFontFamilyImpl>(kDocFontFamilyImpl);
  M::RegisterClass(kFontFamilyBoss, kInvalidClass, {{IFontFamily::kDefaultIID, kFontFamilyImpl}});
  M::RegisterClass(kFontBoss, kInvalidClass, {{IPMFont::kDefaultIID, kFontImpl}});
  // The same interface as on kFontFamilyBoss with another implementation, so callers treat
  // installed and documents' families alike.
  M::RegisterClass(kDocFontFamilyBoss, kInvalidClass, {{IFontFamily::kDefaultIID, kDocFontFamilyImpl}});
  M::RegisterAddIn(kDocWorkspaceBoss, {{IDocFontMgr::kDefaultIID, kDocFontMgrImpl}}, PluginID());
}
