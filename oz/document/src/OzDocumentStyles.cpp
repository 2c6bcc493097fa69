// OzDocument's styles (in style groups), fonts and languages, and OzFont.
#include <algorithm>
#include <cstring>
#include <memory>

#include "indesign/IDocument.h"
#include "indesign/IFontMgr.h"
#include "indesign/ILanguageList.h"
#include "indesign/IStyles.h"
#include "oz/OzDocument.h"
#include "oz/OzFont.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"
#include "oz/tstring.h"

namespace {

// Indexed by the type face flags, where 1 is bold and 2 is italic, so 3 gives "Bold Italic". The
// order must not change.
const char* const kDefaultStyleNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
// HasWord matches case, so "Semibold" needs its own entry: "Bold" is not found in it.
const char* const kBoldWords[] = {"Bold", "Semibold", "Bld", "Heavy", "Black"};
const char* const kItalicWords[] = {"Italic", "Itl", "Oblique", "Obl", "Slanted"};

// Copies s into buffer, at most cap-1 units and a terminator.
void CopyOut(const PMString& s, UniChar* buffer, uint32_t cap) {
  // With no room even for the terminator, nothing is written.
  if (!buffer || cap == 0) return;
  // One unit is kept for the terminator: with cap 4, "Regular" becomes "Reg" and a zero.
  uint32_t n = std::min<uint32_t>(uint32_t(s.NumUTF16TextChars()), cap - 1);
  std::memcpy(buffer, s.GetUTF16Buffer(), n * sizeof(UniChar));
  buffer[n] = 0;
}

// Appends s to the terminated text in buffer, within cap units.
void AppendOut(const PMString& s, UniChar* buffer, uint32_t cap) {
  // The buffer must hold terminated text on entry, if only an empty string, since the end of that
  // text is where writing starts.
  if (!buffer || cap == 0) return;
  uint32_t len = 0;
  while (len < cap && buffer[len]) len++;
  // No terminator within cap means there is no place to append, and the buffer stays as it is.
  if (len >= cap) return;
  // With cap 8 and "Ab" in the buffer, 8 - 1 - 2 leaves 5 units, so "Regular" gives "AbRegul" and
  // the terminator lands in the last unit.
  uint32_t n = std::min<uint32_t>(uint32_t(s.NumUTF16TextChars()), cap - 1 - len);
  std::memcpy(buffer + len, s.GetUTF16Buffer(), n * sizeof(UniChar));
  buffer[len + n] = 0;
}

PMString StyleNameOf(const OzFont* font) {
  PMString s;
  if (font) font->AppendStyleName(s);
  // A style name is data of the font and must not be replaced by a translation.
  s.SetTranslatable(false);
  return s;
}

bool HasPathSeparator(const PMString& s) {
  const UniChar* u = s.GetUTF16Buffer();
  for (int32_t i = 0; i < s.NumUTF16TextChars(); i++)
    if (u[i] == kStylePathSeparator) return true;
  return false;
}

}  // namespace

// ---- OzFont ----

OzFont::OzFont(IPMFont* font) : mFont(font, IPMFont::kDefaultIID) {}

OzFont::~OzFont() = default;

void OzFont::AppendStyleName(PMString& s) const {
  if (mFont) mFont->AppendStyleName(s);
}

void OzFont::AppendFamilyName(PMString& s) const {
  if (mFont) mFont->AppendFamilyName(s);
}

bool OzFont::OriginalsEqual(const OzFont* other) const {
  if (!other || !mFont || !other->mFont) return false;
  // Unless both fonts are Type 1, their PostScript names must agree first. IsSameFont has the last
  // word in either case.
  if (mFont->GetFontType() != IPMFont::kType1 || other->mFont->GetFontType() != IPMFont::kType1) {
    PMString a, b;
    mFont->AppendPostScriptName(a);
    other->mFont->AppendPostScriptName(b);
    if (!a.IsEqual(b)) return false;
  }
  return mFont->IsSameFont(other->mFont);
}

// The flag second chooses the PostScript name instead of the font name. Without a font the name is
// empty and the text in the buffer is unchanged.
void OzFont::AppendName(unsigned short* buffer, uint32_t capacity, bool second) const {
  PMString name;
  if (mFont) second ? mFont->AppendPostScriptName(name) : mFont->AppendFontName(name);
  AppendOut(name, buffer, capacity);
}

// ---- Styles ----

namespace {

// A name with a path separator is taken as a full path through the style groups; a plain name is
// compared with the styles in order, and the first match wins. CanFindStyle tells whether that
// match is the only one.
UID FindStyle(IDataBase* db, bool para, const UniChar* name) {
  PMString n = OzPMString(name);
  if (n.IsEmpty()) return kInvalidUID;
  InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(db, para));
  if (!mgr) return kInvalidUID;
  if (HasPathSeparator(n)) {
    UID found = mgr->FindByPath(n);
    // A path can also lead to a group, so only a style node is accepted.
    auto node = Get<IStyleGroupHierarchy>(db, found);
    return node && node->GetNodeKind() == IStyleGroupHierarchy::kStyleNode ? found : kInvalidUID;
  }
  for (UID s : StyleUtils::GetStylesInOrder(db, para))
    if (auto info = Get<IStyleInfo>(db, s); info && info->GetName().IsEqual(n, false)) return s;
  return kInvalidUID;
}

// Tests for ambiguity, not for existence: a plain name passes with no match or one match and fails
// from two on. A path passes without a search. The comparison must stay the same as in FindStyle,
// or the two would disagree.
bool CanFindStyle(IDataBase* db, bool para, const UniChar* name) {
  PMString n = OzPMString(name);
  if (n.IsEmpty()) return false;
  InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(db, para));
  if (!mgr || HasPathSeparator(n)) return true;
  int32_t count = 0;
  for (UID s : StyleUtils::GetStylesInOrder(db, para))
    if (auto info = Get<IStyleInfo>(db, s); info && info->GetName().IsEqual(n, false)) count++;
  return count < 2;
}

UID NoneStyle(IDataBase* db, bool para) {
  InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(db, para));
  return mgr ? mgr->GetRootStyleUID() : kInvalidUID;
}

// n counts from 0 in the order of GetStylesInOrder; an index outside the list gives kInvalidUID.
UID NthStyle(IDataBase* db, bool para, int32_t n) {
  auto all = StyleUtils::GetStylesInOrder(db, para);
  return n >= 0 && n < int32_t(all.size()) ? all[size_t(n)] : kInvalidUID;
}

}  // namespace

UID OzDocument::FindParagraphStyleByName(const UniChar* name) const { return FindStyle(mDataBase, true, name); }
UID OzDocument::FindCharacterStyleByName(const UniChar* name) const { return FindStyle(mDataBase, false, name); }
bool OzDocument::CanFindParagraphStyleByName(const UniChar* name) const { return CanFindStyle(mDataBase, true, name); }
bool OzDocument::CanFindCharacterStyleByName(const UniChar* name) const { return CanFindStyle(mDataBase, false, name); }
int32_t OzDocument::GetParagraphStyleCount() const { return int32_t(StyleUtils::GetStylesInOrder(mDataBase, true).size()); }
int32_t OzDocument::GetCharacterStyleCount() const { return int32_t(StyleUtils::GetStylesInOrder(mDataBase, false).size()); }
UID OzDocument::GetNthParagraphStyleID(int32_t n) const { return NthStyle(mDataBase, true, n); }
UID OzDocument::GetNthCharacterStyleID(int32_t n) const { return NthStyle(mDataBase, false, n); }
UID OzDocument::GetNoneParagraphStyleID() const { return NoneStyle(mDataBase, true); }
UID OzDocument::GetNoneCharacterStyleID() const { return NoneStyle(mDataBase, false); }

// An unknown style gives an empty string rather than an untouched buffer, so the caller can read
// the buffer in either case, provided cap is not 0.
void OzDocument::GetNameFromStyleID(UniChar* buffer, uint32_t cap, UID uid) const {
  auto info = mDataBase ? Get<IStyleInfo>(mDataBase, uid) : InterfacePtr<IStyleInfo>();
  CopyOut(info ? info->GetName() : PMString(), buffer, cap);
}

void OzDocument::GetFullPathFromStyleID(UniChar* buffer, uint32_t cap, UID uid) const {
  CopyOut(mDataBase ? StyleUtils::GetFullPath(mDataBase, uid) : PMString(), buffer, cap);
}

// ---- Fonts ----

namespace {

// The document's family object of a font's family; null when it is not in the font list.
InterfacePtr<IFontFamily> FamilyInDocument(IDataBase* db, const OzFont* font) {
  if (!db || !font) return InterfacePtr<IFontFamily>();
  PMString family;
  font->AppendFamilyName(family);
  auto doc = Get<IDocument>(db, db->GetRootUID());
  InterfacePtr<IDocFontMgr> fonts(doc ? doc->GetDocWorkSpace() : UIDRef(), IDocFontMgr::kDefaultIID);
  // The false keeps this a pure lookup: asking about a font must not add its family to the
  // document.
  UID uid = fonts ? fonts->GetFontFamilyUID(family, false) : kInvalidUID;
  return Get<IFontFamily>(db, uid);
}

InterfacePtr<IDocFontMgr> FontList(IDataBase* db) {
  auto doc = db ? Get<IDocument>(db, db->GetRootUID()) : InterfacePtr<IDocument>();
  return InterfacePtr<IDocFontMgr>(doc ? doc->GetDocWorkSpace() : UIDRef(), IDocFontMgr::kDefaultIID);
}

// Takes over the reference that a Query call returned: adopted releases it on leaving, while the
// OzFont holds one of its own. The caller owns the new OzFont; a null face gives null.
OzFont* Wrap(IPMFont* font) {
  InterfacePtr<IPMFont> adopted(font);
  return adopted ? new OzFont(adopted) : nullptr;
}

bool HasWord(const char* name, const char* const* words, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (std::strstr(name, words[i])) return true;
  return false;
}

}  // namespace

// Falls back to the family's default face when the style has no face, so null means that the
// family is unknown or has no default face either. The caller owns the result.
OzFont* OzDocument::QueryFont(UID family, const UniChar* style) const {
  auto fam = mDataBase ? Get<IFontFamily>(mDataBase, family) : InterfacePtr<IFontFamily>();
  if (!fam) return nullptr;
  IPMFont* face = fam->QueryFace(OzPMString(style), 0, 0.7);
  return Wrap(face ? face : fam->QueryDefaultFace());
}

OzFont* OzDocument::QueryFont(UID family, const unsigned char* style) const {
  PMString s;
  // A null style goes on as an empty name.
  if (style) CopySysToPMString(style, s);
  return QueryFont(family, s.GetUTF16Buffer());
}

// With add set, a family not yet in the document's font list may be entered there; without it the
// call only searches.
UID OzDocument::FontIDFromFont(const OzFont* font, bool add) {
  if (!font) return kInvalidUID;
  PMString family;
  font->AppendFamilyName(family);
  auto fonts = FontList(mDataBase);
  return fonts ? fonts->GetFontFamilyUID(family, add) : kInvalidUID;
}

UID OzDocument::FontIDFromFamilyName(const unsigned char* name, bool add) {
  // The first byte is the length, so zero means an empty name.
  if (!name || !name[0]) return kInvalidUID;
  PMString family;
  CopySysToPMString(name, family);
  auto fonts = FontList(mDataBase);
  return fonts ? fonts->GetFontFamilyUID(family, add) : kInvalidUID;
}

bool OzDocument::AppendFontFamilyName(UniChar* buffer, uint32_t cap, UID family) const {
  auto fam = mDataBase ? Get<IFontFamily>(mDataBase, family) : InterfacePtr<IFontFamily>();
  if (!fam) return false;
  PMString name;
  fam->GetFamilyName(name);
  AppendOut(name, buffer, cap);
  return true;
}

// Returns the flags that are certain and puts those merely suspected into guess. The two never
// come together: a classified name leaves guess at 0, and an unclassified one returns 0. For
// "Semibold Oblique", if unclassified, guess is 1 | 2 = 3.
uint32_t OzDocument::TypeFaceFlagsFromFontStyleName(const PMString& style, uint32_t* guess) {
  if (guess) *guess = 0;
  if (style.IsEmpty()) return 0;
  int32_t c = ClassifyFontStyleName(style);
  if (c >= 0) return uint32_t(c);
  unsigned char sys[64] = {0};
  CopyPMToSysString(style, sys, 64);  // length byte, then at most 63 bytes
  char text[64] = {0};
  // At most 63 bytes are copied into 64 zeroed ones, so text stays terminated for strstr.
  std::memcpy(text, sys + 1, sys[0]);
  if (guess) {
    if (HasWord(text, kBoldWords, std::size(kBoldWords))) *guess |= 1;
    if (HasWord(text, kItalicWords, std::size(kItalicWords))) *guess |= 2;
  }
  return 0;
}

// Starts from the certain flags and lets the document's family confirm the guessed ones. When the
// family is not in the font list, guesses are dropped.
uint32_t OzDocument::TypeFaceFlagsFromFont(const OzFont* font) const {
  if (!font) return 0;
  PMString style = StyleNameOf(font);
  uint32_t guess = 0;
  uint32_t result = TypeFaceFlagsFromFontStyleName(style, &guess);
  auto fam = FamilyInDocument(mDataBase, font);
  if (!fam) return result;
  // A guessed bit counts when toggling it twice through the family comes back.
  const std::pair<uint32_t, IFontFamily::StyleVariant> bits[] = {{1, IFontFamily::kToggleBold},
                                                                {2, IFontFamily::kToggleItalic}};
  for (auto [bit, toggle] : bits) {
    if (!(guess & bit)) continue;
    PMString other = fam->GetStyleVariant(style, toggle);
    // The same name back means that the family has no counterpart to toggle to, which proves
    // nothing about the bit.
    if (other.IsEqual(style)) continue;
    if (fam->GetStyleVariant(other, toggle).IsEqual(style)) result |= bit;
  }
  return result;
}

// Appends the name of the style that adds the wanted flags to the font's own style, and returns
// whether such a style was found. False does not mean that out is untouched: several failing paths
// still append a name.
bool OzDocument::AppendFontStyleNameForFontWithTypeFaceFlags(PMString& out, const OzFont* font,
                                                             uint32_t flags) const {
  // Only bold and italic count, and the mask keeps the value within the four default names.
  uint32_t wanted = flags & 3;
  if (!font) {
    out.Append(OzLiteral(kDefaultStyleNames[wanted]));
    return true;
  }
  PMString style = StyleNameOf(font);
  if (wanted == 0) {
    out.Append(style);
    return true;
  }
  uint32_t own = TypeFaceFlagsFromFont(font);
  // Toggling a flag the font already has would remove it, so a made-up name is appended and false
  // returned: "Bold" with 1 wanted gives "Bold Bold".
  if (own & wanted) {
    out.Append(style);
    out.Append(OzLiteral(" "));
    out.Append(OzLiteral(kDefaultStyleNames[wanted]));
    return false;
  }
  auto fam = FamilyInDocument(mDataBase, font);
  // Here, unlike the other failing paths, nothing is appended.
  if (!fam) return false;
  PMString name = style;
  bool ok = true;
  const std::pair<uint32_t, IFontFamily::StyleVariant> bits[] = {{1, IFontFamily::kToggleBold},
                                                                {2, IFontFamily::kToggleItalic}};
  for (auto [bit, toggle] : bits) {
    if (!(wanted & bit)) continue;
    PMString next = fam->GetStyleVariant(name, toggle);
    if (!next.IsEqual(name)) {
      name = next;
      continue;
    }
    PMString candidate;
    // Own and wanted flags do not overlap here, so if own is set, wanted is a single bit. A "Bold"
    // font with 2 wanted tries "Bold Italic".
    if (own) {
      candidate = name;
      candidate.Append(OzLiteral(" "));
      candidate.Append(OzLiteral(bit == 1 ? kDefaultStyleNames[wanted] : "Italic"));
    } else {
      candidate = OzLiteral(kDefaultStyleNames[wanted]);
    }
    InterfacePtr<IPMFont> face(fam->QueryFace(candidate, 0, 0.7));
    if (!face) {
      // The name reached so far is still appended after the loop.
      ok = false;
      break;
    }
    PMString found;
    face->AppendStyleName(found);
    // The face may carry a name other than the candidate, so the name it reports itself is used.
    name = found;
  }
  out.Append(name);
  return ok;
}

// Finds the plain face of the font's family. Null means that there is no font, that its family is
// not in the document, or that no face fits. The caller owns the result.
OzFont* OzDocument::QueryBaseFont(const OzFont* font) const {
  if (!font) return nullptr;
  auto fam = FamilyInDocument(mDataBase, font);
  if (!fam) return nullptr;
  PMString style = StyleNameOf(font);
  uint32_t flags = TypeFaceFlagsFromFont(font);
  // A toggle works both ways, so it is applied only for a flag that is set; otherwise it would add
  // the weight or slant. The italic step starts from the result of the bold one.
  if (flags & 1) style = fam->GetStyleVariant(style, IFontFamily::kToggleBold);
  if (flags & 2) style = fam->GetStyleVariant(style, IFontFamily::kToggleItalic);
  return Wrap(fam->QueryFace(style, 0, 0.7));
}

// ---- Languages ----

namespace {

InterfacePtr<ILanguageList> Languages(IDataBase* db) {
  auto doc = db ? Get<IDocument>(db, db->GetRootUID()) : InterfacePtr<IDocument>();
  return InterfacePtr<ILanguageList>(doc ? doc->GetDocWorkSpace() : UIDRef(), ILanguageList::kDefaultIID);
}

// The name is taken by value because it is translated in place below.
UID FindLanguage(IDataBase* db, PMString name) {
  auto list = Languages(db);
  if (!list || name.IsEmpty()) return kInvalidUID;
  // The name given is compared in its localised form, as the languages' own names are.
  name.SetTranslatable(true);
  name.Translate();
  for (int32_t i = 0; i < list->GetLanguageCount(); i++) {
    UID uid = list->GetNthLanguageUID(i);
    InterfacePtr<ILanguage> l(list->QueryLanguage(uid));
    PMString n;
    if (l) l->GetLanguageName(n);
    n.Translate();
    // The first language with the name wins; an entry that could not be queried is passed over.
    if (l && n.IsEqual(name)) return uid;
  }
  return kInvalidUID;
}

}  // namespace

UID OzDocument::FindLanguageID(const tstring& name) const {
  return FindLanguage(mDataBase, PMString(name.data(), int32_t(name.size())));
}

UID OzDocument::FindLanguageID(const unsigned char* name) const {
  PMString s;
  // A null name stays empty, which FindLanguage answers with kInvalidUID.
  if (name) CopySysToPMString(name, s);
  return FindLanguage(mDataBase, s);
}

UID OzDocument::DefaultLanguageID() const {
  auto list = Languages(mDataBase);
  return list ? list->GetDefaultLanguageUID() : kInvalidUID;
}

// On false the buffer is left as it was; on true the name follows the text already in it, cut to
// fit cap.
bool OzDocument::AppendLanguageName(UniChar* buffer, uint32_t cap, UID language) const {
  auto list = Languages(mDataBase);
  InterfacePtr<ILanguage> l(list ? list->QueryLanguage(language) : nullptr);
  if (!l) return false;
  PMString n;
  l->GetLanguageName(n);
  AppendOut(n, buffer, cap);
  return true;
}
