// The idhost actions on styles and formatting: paragraph and character styles defined (in
// style groups: "Group/Name"), styles and attributes applied to ranges of the story, and
// the story's attribute runs printed. Each change is one undo step.
#include "Actions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>

#include "indesign/ICommand.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILanguageList.h"
#include "indesign/IStyles.h"
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzDocument.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzUnicodeUtils.h"

namespace {

// Six significant digits without trailing zeros: 12.0 gives "12", 10.5 gives "10.5", and 1234567
// gives "1.23457e+06".
std::string Dec(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Copies the units out, because the buffer belongs to the local PMString and ends with it. The
// length counts UTF-16 units, so a character outside the basic plane counts as two.
std::u16string Units(const std::string& utf8) {
  PMString s(utf8.c_str());
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetUTF16Buffer()), size_t(s.NumUTF16TextChars()));
}

// A script's style name: "/" separates the groups.
std::u16string StylePath(const std::string& name) {
  // Every "/" is replaced, so a style whose own name holds a slash cannot be reached from a
  // script. ShownPath turns the separator back for printing.
  std::u16string u = Units(name);
  for (auto& c : u)
    if (c == u'/') c = char16_t(kStylePathSeparator);
  return u;
}
// The pointer is good only while s lives unchanged. In calls such as P(StylePath(...)) the string
// is a temporary that ends with the full expression, so the result must not be kept in a variable
// there.
const UniChar* P(const std::u16string& s) { return reinterpret_cast<const UniChar*>(s.c_str()); }

std::string Utf8(const PMString& s) { return s.GetUTF8(); }
std::string ShownPath(IDataBase* db, UID style) {
  std::string p = Utf8(StyleUtils::GetFullPath(db, style));
  std::string out;
  for (size_t i = 0; i < p.size(); i++) {
    // The separator takes three bytes: i += 2 here and the loop's own i++ step over all of them.
    // Near the end of the string compare looks at fewer bytes and simply finds no match.
    if (p.compare(i, 3, "\xEE\x80\x8B") == 0) {  // U+E00B in UTF-8
      out += '/';
      i += 2;
    } else {
      out += p[i];
    }
  }
  return out;
}


// out must have room for 256 bytes, as the buffer in PutAttribute has. Translation is switched off
// so that the name is taken literally. On false, PutAttribute's chain finds no matching branch and
// reports the word as unknown.
bool Sys(const std::string& utf8, unsigned char* out) {
  PMString s(utf8.c_str());
  s.SetTranslatable(false);
  return CopyPMToSysString(s, out, 256);
}

// One attribute word into the manager; false with *error set for a word it cannot take.
bool PutAttribute(OzTextAttributeMgr& m, const std::string& word, std::string* error) {
  // The word is split at its first "=": "size=12" gives the key "size" and the value "12", and a
  // later "=" stays in the value. A word without one can only be a face such as "bold".
  size_t eq = word.find('=');
  std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
  OzCharacterAttributeMgr& c = m.CHalf();
  OzParagraphAttributeMgr& p = m.PHalf();
  double v = 0;
  unsigned char sys[256];
  bool ok;
  if (eq == std::string::npos) {
    static const struct {
      const char* name;
      OzTypeFaceElement element;
    } faces[] = {{"bold", 0}, {"italic", 1}, {"underline", 2}, {"super", 5}, {"sub", 6}, {"strike", 8}, {"caps", 9}};
    // A face can fail for a known word, so the two errors differ: one for a face that cannot be
    // set, one for a word that is not in the table.
    for (auto& f : faces)
      if (key == f.name) return c.SetFace(f.element, &p) || ScriptFail(error, "no " + key + " face in the font");
    return ScriptFail(error, "unknown attribute \"" + word + "\"");
  }
  // Each branch tests key and value together, so a value that does not parse falls through to
  // "unknown attribute"; for instance align=2.5 or align=5. "kerning=auto" has to be tried before
  // the numeric kerning. "leading=+2" passes true for the sign, "leading=14" passes false, and
  // tint=50 is applied as 0.5.
  if (key == "size" && ParseNumber(value, &v))
    ok = c.apply_RealNumber(kOzPointSizeAttr, v);
  else if (key == "leading" && ParseNumber(value, &v))
    ok = p.SetParagraphLeading(v, value[0] == '+');
  else if (key == "font" && Sys(value, sys))
    ok = c.apply_FontName(kOzFontFamilyAttr, sys) && c.ApplyRootFontStyle(&p, false);
  else if (key == "face" && Sys(value, sys))
    ok = c.apply_FaceName(kOzFaceNameAttr, sys);
  else if (key == "tracking" && ParseNumber(value, &v))
    ok = c.SetTextTracking(v);
  else if (key == "kerning" && value == "auto")
    ok = c.SetTextKerning(-10000);
  else if (key == "kerning" && ParseNumber(value, &v))
    ok = c.SetTextKerning(v);
  else if (key == "align" && ParseNumber(value, &v) && v >= 0 && v <= 4 && v == std::floor(v))
    ok = p.apply_Align(kOzAlignmentAttr, int32(v));
  else if (key == "language" && Sys(value, sys))
    ok = c.apply_LanguageName(kOzLanguageAttr, sys);
  else if (key == "tint" && ParseNumber(value, &v))
    ok = c.apply_Percent(kTextAttrTintBoss, v / 100);
  else if (key == "indent" && ParseNumber(value, &v))
    ok = p.apply_RealNumber(kTextAttrIndentLeftBoss, v);
  else
    return ScriptFail(error, "unknown attribute \"" + word + "\"");
  // Reached when the word was understood but the manager did not take it, so its error code is
  // added to the message.
  return ok || ScriptFail(error, "attribute \"" + word + "\" refused (error " + FormatWhole(m.GetErrorCode()) + ")");
}

template <class I>
std::string Int(IPMUnknown* a) {
  return FormatWhole(static_cast<I*>(a)->Get());
}

// The values of an attribute as a script shows them.
std::string Value(IDataBase* db, ClassID cls, const AttributeBossList& list, int32 n) {
  // The class information names the interface that holds the attribute's value. Without it the
  // value cannot be read, and a fixed text stands in its place.
  const TextAttrClassInfo* info = GetTextAttrClassInfo(cls);
  if (!info) return "(kept for its absent plug-in)";
  // The pointer owns the queried reference and releases it on each of the returns below.
  InterfacePtr<IPMUnknown> a(list.QueryBossN(n, info->valueIID));
  // The cases must pair each interface id with its own type, since nothing checks the casts. An id
  // without a case prints as "(value)" and is not touched.
  switch (info->valueIID.Get()) {
    case 0x1B01: {
      // A UID alone does not tell what it refers to: it is tried as a font family in the database,
      // then as a language, and is printed as a bare number when neither fits.
      UID uid = static_cast<ITextAttrUID*>(a.get())->Get();
      if (auto fam = Get<IFontFamily>(db, uid)) {
        PMString s;
        fam->GetFamilyName(s);
        return "\"" + Utf8(s) + "\"";
      }
      if (const HostLanguageInfo* l = HostLanguageByUID(uid)) return "\"" + std::string(l->name) + "\"";
      return FormatWhole(uid.Get());
    }
    case 0x1B02: return static_cast<ITextAttrBoolean*>(a.get())->Get() ? "on" : "off";
    case 0x1B06: return Dec(static_cast<ITextAttrRealNumber*>(a.get())->Get());
    case 0x1B0D: return "\"" + Utf8(static_cast<ITextAttrString*>(a.get())->Get()) + "\"";
    case 0x1B10: return static_cast<ITextAttrUnderlineMode*>(a.get())->Get() ? "on" : "off";
    // Dec is exact here, because a 16-bit number has at most five digits and %g keeps six.
    case 0x1B07: return Dec(static_cast<ITextAttrInt16*>(a.get())->Get());
    case 0x1B03: return FormatWhole(static_cast<ITextAttrClassID*>(a.get())->Get().Get());
    case 0x1B04: return Int<ITextAttrInt32>(a);
    case 0x1B09: return Int<ITextAttrAlign>(a);
    case 0x1B0B: return Int<ITextAttrHyphenMode>(a);
    case 0x1B0C: return Int<ITextAttrCapitalMode>(a);
    case 0x1B0E: return Int<ITextAttrBreakMode>(a);
    case 0x1B0F: return Int<ITextAttrPositionMode>(a);
    case 0x1B13: return Int<ITextAttrRuleWidthMode>(a);
    case 0x1B15: return Int<ITextAttrPagePosition>(a);
    case 0x4218: return Int<ITextAttrGridAlignment>(a);
    default: return "(value)";
  }
}

// A null list is allowed and gives an empty string, as does a list without bosses. Otherwise each
// entry starts with a space, for example " size=12 tracking=20", so callers append the result
// directly after the style.
std::string Overrides(IDataBase* db, const AttributeBossList* list) {
  // These names are for printing only and are not all words that PutAttribute takes: "hscale" and
  // "position", for instance, would be refused there.
  static const struct {
    uint32 cls;
    const char* name;
  } kNames[] = {{0x1B02, "face"},    {0x1B03, "size"},     {0x1B06, "hscale"},   {0x1B0B, "tracking"},
                {0x1B13, "kerning"}, {0x1B15, "vscale"},   {0x1B1B, "leading"},  {0x1B1D, "language"},
                {0x1B2A, "underline"}, {0x1B2B, "font"},   {0x1B31, "caps"},     {0x1B3C, "position"},
                {0x1B3D, "strike"},  {0x1B42, "tint"},     {0x1B7E, "align"},    {0x1B16, "indent"},
                {kTextAttrRelativeLeadingBoss.Get(), "relative-leading"}};
  std::string out;
  for (int32 i = 0; list && i < list->CountBosses(); i++) {
    ClassID cls = list->GetClassN(i);
    std::string name;
    for (auto& k : kNames)
      if (k.cls == cls.Get()) name = k.name;
    // A class missing from the table is shown by its number in hex instead of being skipped, so no
    // override goes unlisted.
    if (name.empty()) {
      char b[16];
      std::snprintf(b, sizeof b, "0x%X", cls.Get());
      name = b;
    }
    out += " " + name + "=" + Value(db, cls, *list, i);
  }
  return out;
}

// Paragraph runs are printed first, then character runs; the two strands are cut independently, so
// their ranges need not match.
void PrintRuns(IDataBase* db, ITextModel* model, std::ostream& out) {
  for (ClassID cls : {kParaAttrStrandBoss, kCharAttrStrandBoss}) {
    InterfacePtr<IAttributeStrand> strand(
        static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
    // Each run's end is the next start: runs of 5 and 7 units in a story of 12 move at through 0,
    // 5 and 12, which ends the loop. A null strand prints nothing.
    for (int32 at = 0; strand && at < model->TotalLength();) {
      int32 start = 0, length = 0, n = 0;
      // A run without length would leave at where it is and the loop would never end, so it stops
      // the listing.
      if (!strand->GetRun(at, &start, &length) || length <= 0) break;
      UID style = strand->GetStyleUID(at, &n);
      out << (cls == kParaAttrStrandBoss ? "paragraph " : "character ") << start << "-" << start + length << " style "
          << (style.IsValid() ? "\"" + ShownPath(db, style) + "\"" : std::string("none"))
          << Overrides(db, strand->GetLocalOverrides(at, &n)) << "\n";
      at = start + length;
    }
  }
}

// The style is put together in def and enters the document only in the last step, so a wrong word
// on the way returns with no style added.
bool DefineStyle(const std::vector<std::string>& w, IDataBase* db, bool para, std::string* error) {
  const std::string what = w[0];
  if (w.size() < 2) return ScriptFail(error, what + ": give the style's name");
  OzDocument doc(db);
  std::unique_ptr<OzCharacterStyleInfo> def(para ? new OzParagraphStyleInfo(&doc) : new OzCharacterStyleInfo(&doc));
  std::u16string name = StylePath(w[1]);
  // A name of exactly kNameCapacity units is refused too. The count is of UTF-16 units and
  // includes the groups and separators in front of the name.
  if (name.size() >= OzCharacterStyleInfo::kNameCapacity) return ScriptFail(error, what + ": the name is too long");
  def->SetName(P(name));
  // Attributes of a character style go into the character half, a paragraph style's into both.
  K2AttributeSet pset;
  // m works through the addresses of pset and def's agent, so both have to be declared before it
  // and outlive it.
  OzTextAttributeMgr m(&doc, para ? def->GetMutableAgent() : &pset, def->GetMutableAgent());
  for (size_t i = 2; i < w.size(); i++) {
    const std::string& word = w[i];
    // "next=" and "cstyle=" count only for a paragraph style; given for a character style they
    // reach PutAttribute, which rejects them as unknown. The number given to substr is the length
    // of the prefix, 6 for "based=".
    if (word.rfind("based=", 0) == 0) {
      if (!def->SetBaseStyle(P(StylePath(word.substr(6)))))
        return ScriptFail(error, what + ": no style \"" + word.substr(6) + "\" to base it on");
    } else if (word.rfind("next=", 0) == 0 && para) {
      if (!def->SetNextStyle(P(StylePath(word.substr(5))))) return ScriptFail(error, what + ": no style \"" + word.substr(5) + "\"");
    } else if (word.rfind("cstyle=", 0) == 0 && para) {
      // The cast holds because this branch requires para, and with para set def was made as an
      // OzParagraphStyleInfo.
      if (!static_cast<OzParagraphStyleInfo*>(def.get())->SetCharacterStyle(P(StylePath(word.substr(7)))))
        return ScriptFail(error, what + ": no character style \"" + word.substr(7) + "\"");
    } else if (!PutAttribute(m, word, error)) {
      *error = what + ": " + *error;
      return false;
    }
  }
  bool ok = para ? static_cast<OzParagraphStyleInfo*>(def.get())->AddToDocument() : OzAddCharacterStyle(&doc, *def);
  return ok || ScriptFail(error, what + ": \"" + w[1] + "\" cannot be made (is the name taken in its group?)");
}

// Works in two parts: the words are parsed and the styles looked up first, with errors returned at
// once, and only then is the story changed, inside one command sequence.
bool Format(const std::vector<std::string>& w, IDataBase* db, ITextModel* model, std::string* error) {
  double start = 0, length = 0;
  // The numbers are checked as doubles, so START + LENGTH cannot overflow, and once they pass,
  // both fit an int32. In a story of 100 units "90 10" is accepted and "90 11" is not.
  if (w.size() < 3 || !ParseNumber(w[1], &start) || !ParseNumber(w[2], &length) || start != std::floor(start) ||
      length != std::floor(length) || start < 0 || length < 1 || start + length > model->TotalLength())
    return ScriptFail(error, "format: give a range of the story (START LENGTH)");
  int32 s = int32(start), n = int32(length);
  OzDocument doc(db);
  K2StrandAgent para(model, kParaAttrStrandBoss), chars(model, kCharAttrStrandBoss);
  // Only the unit at START is read, so the formatting found there stands for the whole range even
  // when later runs differ.
  para.LoadFrom(s);
  chars.LoadFrom(s);
  K2StoryAttributeMgr pending(&doc, &para, &chars);
  // What the words ask for, collected first: a wrong word changes nothing.
  OzTextAttributeMgr wanted(&doc);
  // Both halves are set up from the strands and reset before the loop below puts the words into
  // them, so the order of these lines and the loop matters.
  wanted.PHalf().K2AttributeSetMgr::SetAttributes(para);
  wanted.CHalf().K2AttributeSetMgr::SetAttributes(chars);
  wanted.PHalf().ResetAttributes();
  wanted.CHalf().ResetAttributes();
  UID pstyle, cstyle;
  bool clear = false;
  for (size_t i = 3; i < w.size(); i++) {
    const std::string& word = w[i];
    if (word.rfind("pstyle=", 0) == 0) {
      // When the word is given twice, the later style replaces the earlier one and is applied
      // alone. A name that is not found ends the action here, before any change.
      pstyle = doc.FindParagraphStyleByName(P(StylePath(word.substr(7))));
      if (!pstyle.IsValid()) return ScriptFail(error, "format: no paragraph style \"" + word.substr(7) + "\"");
    } else if (word.rfind("cstyle=", 0) == 0) {
      cstyle = doc.FindCharacterStyleByName(P(StylePath(word.substr(7))));
      if (!cstyle.IsValid()) return ScriptFail(error, "format: no character style \"" + word.substr(7) + "\"");
    } else if (word == "clear") {
      // Only noted here, so the position of the word makes no difference: "size=12 clear" still
      // clears first and then sets the size.
      clear = true;
    } else if (!PutAttribute(wanted, word, error)) {
      *error = "format: " + *error;
      return false;
    }
  }
  PMString name("Format");
  // Opened after the last word is checked, so a refused word leaves no empty step. What follows
  // becomes one undo step. The context is given the address of name, which therefore has to
  // outlive it.
  CmdUtils::SequenceContext step(&name);
  bool ok = true;
  if (clear) {
    // A null attribute stands for dropping the overrides, once for each strand. This must precede
    // the styles and attributes, or it would take the new overrides away again. The call stands
    // left of "&& ok" so that it still runs after an earlier part has failed.
    ok = K2StoryAttributeMgr::ApplyAttributes(s, n, nullptr, model, kParaAttrStrandBoss) && ok;
    ok = K2StoryAttributeMgr::ApplyAttributes(s, n, nullptr, model, kCharAttrStrandBoss) && ok;
  }
  // Styles go on before the single attributes, so that a word like size=12 is put on top of the
  // new style.
  if (pstyle.IsValid()) ok = K2StoryAttributeMgr::ApplyStyle(s, n, pstyle, model, kParaAttrStrandBoss) && ok;
  if (cstyle.IsValid()) ok = K2StoryAttributeMgr::ApplyStyle(s, n, cstyle, model, kCharAttrStrandBoss) && ok;
  // The kept leading and language go to whole paragraphs of the character strand.
  OzParagraphAttributeMgr::HackedAttributeVault vault(wanted.PHalf());
  ok = vault.ApplyTo(model, s, n) && ok;
  // Both halves are walked through their common base. The strand is chosen by the attribute itself
  // and not by the half it was found in, so a character attribute kept in the paragraph half still
  // reaches the character strand.
  for (auto* half : {static_cast<K2AttributeSetMgr*>(&wanted.PHalf()), static_cast<K2AttributeSetMgr*>(&wanted.CHalf())}) {
    const AttributeBossList* list = half->GetAgent().GrabOverrideList();
    for (int32 i = 0; list && i < list->CountBosses(); i++) {
      IPMUnknown* a = list->QueryBossN(i, IAttrReport::kDefaultIID);
      // An attribute without IAttrReport leaves kind null and is treated as a character attribute.
      InterfacePtr<IAttrReport> kind(a, IAttrReport::kDefaultIID);
      ClassID strand = kind && kind->IsParagraphAttribute() ? kParaAttrStrandBoss : kCharAttrStrandBoss;
      ok = K2StoryAttributeMgr::ApplyAttribute(model, strand, s, n, a) && ok;
    }
  }
  // One failed part marks the whole sequence as failed, though the remaining parts were still
  // tried.
  if (!ok) step.SetState(kFailure);
  return ok || ScriptFail(error, "format failed");
}

// The two actions share DefineStyle; the flag picks the kind of style, and the messages take the
// action's name from the first word.
bool PStyle(IdHostCall& c) { return DefineStyle(c.w, c.db, true, c.error); }
bool CStyle(IdHostCall& c) { return DefineStyle(c.w, c.db, false, c.error); }

bool Styles(IdHostCall& c) {
  if (c.size() != 1) return c.Fail("styles: takes no words");
  for (bool para : {true, false})
    for (UID s : StyleUtils::GetStylesInOrder(c.db, para))
      c.out << (para ? "paragraph style \"" : "character style \"") << ShownPath(c.db, s) << "\"\n";
  return true;
}

// Reports the failure itself, so a caller that gets null only has to return false and must not set
// another error.
InterfacePtr<ITextModel> StoryOf(IdHostCall& c) {
  auto model = Get<ITextModel>(c.db, IdHostPrimaryStory(c.db));
  if (!model) c.Fail(c.w[0] + ": the first page has no primary text frame");
  return model;
}

bool Runs(IdHostCall& c) {
  if (c.size() != 1) return c.Fail("runs: takes no words");
  auto model = StoryOf(c);
  if (!model) return false;
  PrintRuns(c.db, model, c.out);
  return true;
}

bool FormatAction(IdHostCall& c) {
  auto model = StoryOf(c);
  // With a null model the && stops before Format is called, and the error set by StoryOf stays in
  // place.
  return model && Format(c.w, c.db, model, c.error);
}

// The help under "format" is the only list of attribute words a user sees, so a word added to
// PutAttribute belongs there as well.
const IdHostAction kActions[] = {
    {"pstyle", "NAME [ATTR ...] [based=NAME] [next=NAME]\n[cstyle=NAME]", "defines a paragraph style", kNeedsDocument,
     PStyle},
    {"cstyle", "NAME [ATTR ...] [based=NAME]", "defines a character style", kNeedsDocument, CStyle},
    {"format", "START LENGTH [pstyle=NAME] [cstyle=NAME]\n[ATTR ...] [clear]",
     "formats units START.. of the primary frame's story in one\nstep; clear drops the range's overrides first\n"
     "ATTR: size=PT leading=PT|+PT font=FAMILY face=STYLE bold\nitalic underline strike super sub caps tracking=N\n"
     "kerning=N|auto align=0..4 language=NAME tint=PERCENT\nindent=PT",
     kNeedsDocument, FormatAction},
    {"styles", "", "lists the front document's styles with their paths", kNeedsDocument, Styles},
    {"runs", "", "prints the attribute runs of the primary frame's story", kNeedsDocument, Runs},
};

}  // namespace

IdHostActionGroup StyleActions() {
  return {"styles and formatting (NAME: a style, \"Group/Name\" inside style groups):", kActions};
}

// These two stand outside the unnamed namespace because the "story" action prints its runs through
// them, which keeps its styles and overrides in the same form as those of "runs".
std::string IdHostStylePath(IDataBase* db, UID style) { return ShownPath(db, style); }
std::string IdHostOverrides(IDataBase* db, const AttributeBossList* list) { return Overrides(db, list); }
