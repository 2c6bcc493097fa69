// The host's text attributes as tagged text (IAttrImportExport, value forms in its header),
// the application's text-attribute list, and the write stream over raw byte transfer that
// attribute values are exported into.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <cstring>
#include <string>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMStream.h"
#include "indesign/ILanguageList.h"
#include "indesign/ITextAttributes.h"
#include "indesign/IXferBytes.h"
#include "indesign/K2Registry.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {

// One implementation serves all the classes in kTagNames. The registration at the end of the file
// binds this ID to them, and an instance tells which attribute it is from its boss's class.
constexpr ImplementationID kAttrImportExportImpl{kTaggedTextAttrImportExportImpl};

// One row ties an attribute class to its long tag name and its abbreviation. Row order matters,
// because AttributeList copies the classes in this order.
struct TagNames {
  ClassID cls;
  const char* name;
  const char* abbr;
};

// The host's attributes in the order the host registers them; names are ASCII letters.
const TagNames kTagNames[] = {
    // character attributes
    {kTextAttrColorBoss, "cColor", "cc"},
    {kTextAttrFontStyleBoss, "cTypeface", "ctf"},
    {kTextAttrPointSizeBoss, "cSize", "cs"},
    {kTextAttrXGlyphScaleBoss, "cHorizontalScale", "chs"},
    {kTextAttrPairKernMethodBoss, "cKerningMethod", "ckm"},
    {kTextAttrPageNumberPositionBoss, "cPageNumberPosition", "cpnp"},
    {kTextAttrTrackKernBoss, "cTracking", "ctk"},
    {kTextAttrBaselineShiftBoss, "cBaselineShift", "cbs"},
    {kTextAttrPairKernBoss, "cKerning", "ckn"},
    {kTextAttrYGlyphScaleBoss, "cVerticalScale", "cvs"},
    {kTextAttrLeadingBoss, "cLeading", "cl"},
    {kTextAttrLanguageBoss, "cLanguage", "clang"},
    {kTextAttrNoBreakBoss, "cNoBreak", "cnb"},
    {kTextAttrUnderlineBoss, "cUnderline", "cu"},
    {kTextAttrFontUIDBoss, "cFont", "cf"},
    {kTextAttrCapitalModeBoss, "cCase", "ccase"},
    {kTextAttrPositionModeBoss, "cPosition", "cpos"},
    {kTextAttrStrikethruBoss, "cStrikethru", "cst"},
    {kTextAttrTintBoss, "cColorTint", "cct"},
    {kTextAttrGotoNextXBoss, "cBreakBefore", "cbb"},
    // paragraph attributes
    {kTextAttrDropCapCharsBoss, "pDropCapCharacters", "pdcc"},
    {kTextAttrDropCapLinesBoss, "pDropCapLines", "pdcl"},
    {kTextAttrIndentLeftBoss, "pLeftIndent", "pli"},
    {kTextAttrIndentRightBoss, "pRightIndent", "pri"},
    {kTextAttrIndentFirstBoss, "pFirstLineIndent", "pfli"},
    {kTextAttrSpaceBeforeBoss, "pSpaceBefore", "psb"},
    {kTextAttrSpaceAfterBoss, "pSpaceAfter", "psa"},
    {kTextAttrTabsBoss, "pTabRuler", "ptr"},
    {kTextAttrKeepTogetherBoss, "pKeepTogether", "pkt"},
    {kTextAttrKeepWithNextBoss, "pKeepWithNext", "pkwn"},
    {kTextAttrKeepFirstLinesBoss, "pKeepFirstLines", "pkfl"},
    {kTextAttrKeepLastLinesBoss, "pKeepLastLines", "pkll"},
    {kTextAttrKeepLinesBoss, "pKeepLines", "pkl"},
    {kTextAttrRuleAboveColorBoss, "pRuleAboveColor", "prac"},
    {kTextAttrRuleAboveWeightBoss, "pRuleAboveWeight", "praw"},
    {kTextAttrRuleAboveTintBoss, "pRuleAboveTint", "prat"},
    {kTextAttrRuleAboveOffsetBoss, "pRuleAboveOffset", "prao"},
    {kTextAttrRuleAboveIndentLBoss, "pRuleAboveLeftIndent", "prali"},
    {kTextAttrRuleAboveIndentRBoss, "pRuleAboveRightIndent", "prari"},
    {kTextAttrRuleAboveModeBoss, "pRuleAboveMode", "pram"},
    {kTextAttrRuleBelowColorBoss, "pRuleBelowColor", "prbc"},
    {kTextAttrRuleBelowWeightBoss, "pRuleBelowWeight", "prbw"},
    {kTextAttrRuleBelowTintBoss, "pRuleBelowTint", "prbt"},
    {kTextAttrRuleBelowOffsetBoss, "pRuleBelowOffset", "prbo"},
    {kTextAttrRuleBelowIndentLBoss, "pRuleBelowLeftIndent", "prbli"},
    {kTextAttrRuleBelowIndentRBoss, "pRuleBelowRightIndent", "prbri"},
    {kTextAttrRuleBelowModeBoss, "pRuleBelowMode", "prbm"},
    {kTextAttrRuleAboveOnBoss, "pRuleAboveOn", "praon"},
    {kTextAttrRuleBelowOnBoss, "pRuleBelowOn", "prbon"},
    {kTextAttrRuleAboveStrokeTypeBoss, "pRuleAboveStrokeType", "prast"},
    {kTextAttrRuleBelowStrokeTypeBoss, "pRuleBelowStrokeType", "prbst"},
    {kTextAttrAlignmentBoss, "pTextAlignment", "pta"},
    {kTextAttrGridAlignmentBoss, "pGridAlignment", "pga"},
    {kTextAttrHyphenationBoss, "pHyphenation", "ph"},
    {kTextAttrComposerBoss, "pComposer", "pc"},
};

// Linear search; null means the class has no row. The result points into the static table, so
// callers may keep it and must not free it.
const TagNames* NamesOf(ClassID cls) {
  for (const auto& t : kTagNames)
    if (t.cls == cls) return &t;
  return nullptr;
}

// Built from kTagNames on the first call and kept for the life of the program. Later additions go
// behind the host's own attributes.
std::vector<ClassID>& AttributeList() {
  static std::vector<ClassID> list = [] {
    std::vector<ClassID> l;
    for (const auto& t : kTagNames) l.push_back(t.cls);
    return l;
  }();
  return list;
}

// ---- value text ----

std::string FormatReal(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zero trimming stops at the point, so zeros of the whole part survive; a point left bare is
  // dropped here.
  if (!s.empty() && s.back() == '.') s.pop_back();
  // A tiny negative such as -0.0000001 rounds to "-0.000000" and trims to "-0".
  if (s == "-0") s = "0";
  return s;
}

// Strict decimal: an optional sign, digits with at most one point; nothing else.
bool ParseReal(const std::u16string& t, double* v) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // scale doubles as the state: 0 means no point seen yet, and after the point it holds the weight
  // of the last decimal digit. For "12.5" value reaches 12, the point sets scale to 1, and the 5
  // adds 5 * 0.1.
  double value = 0, scale = 0;
  bool digits = false;
  for (; i < t.size(); i++) {
    char16_t c = t[i];
    // A second point finds scale nonzero, matches neither branch and fails the parse.
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    } else {
      return false;
    }
  }
  // Digits are required on at least one side of the point, so "5." and ".5" pass but "-" and "."
  // do not. A digit run long enough to overflow to infinity is refused too, and *v stays untouched
  // on failure.
  if (!digits || !std::isfinite(value)) return false;
  *v = negative ? -value : value;
  return true;
}

// 0 taken; 2 out of range; 3 not a number.
int32 ParseInt(const std::u16string& t, int64_t lo, int64_t hi, int64_t* v) {
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  // Empty text and a lone sign both end here.
  if (i == t.size()) return 3;
  int64_t value = 0;
  bool big = false;
  for (; i < t.size(); i++) {
    if (t[i] < '0' || t[i] > '9') return 3;
    // Once the value passes 2^40 accumulation stops, so int64_t cannot overflow, but the scan goes
    // on. A huge number with a stray letter at its end is therefore still "not a number" (3)
    // rather than "out of range" (2).
    if (!big) value = value * 10 + (t[i] - '0');
    if (value > (int64_t(1) << 40)) big = true;
  }
  if (negative) value = -value;
  // lo and hi are inclusive. big has to be tested on its own because value is then just a prefix
  // of the number.
  if (big || value < lo || value > hi) return 2;
  *v = value;
  return 0;
}

// The cast through uint8_t keeps a byte from being sign-extended where char is signed. Bytes map
// one to one to code points, so s must be ASCII; multibyte UTF-8 would come out as separate
// characters.
void AppendASCII(PMString* out, const std::string& s) {
  for (char c : s) out->AppendUTF32(UTF32Char(uint8_t(c)));
}

// Four digits per UTF-16 unit with no separator, so "A." becomes "0041002E". A character outside
// the BMP gives eight digits, one group per surrogate.
std::string Hex(const std::u16string& units) {
  std::string s;
  char buf[8];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%04X", unsigned(u));
    s += buf;
  }
  return s;
}

// Reverses Hex and also takes lowercase digits. The length must be a multiple of four; empty text
// is valid and gives an empty string. On a bad digit, out may already hold the units decoded
// before it.
bool UnHex(const std::u16string& t, std::u16string* out) {
  if (t.size() % 4) return false;
  out->clear();
  for (size_t i = 0; i < t.size(); i += 4) {
    uint32_t v = 0;
    for (size_t k = i; k < i + 4; k++) {
      char16_t c = t[k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v << 4 | uint32_t(d);
    }
    out->push_back(char16_t(v));
  }
  return true;
}

// Empty parts are kept, so n separators give n + 1 parts. Empty text gives one empty part, which
// is why callers can read parts[0] without a check.
std::vector<std::u16string> Split(const std::u16string& t, char16_t sep) {
  std::vector<std::u16string> parts(1);
  for (char16_t c : t) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  return parts;
}

// Writes the default interval, then ";position,alignment,alignChar,leader" per stop. An interval
// of 36 with one stop at 72, alignment 0, align character '.' and no leader gives "36;72,0,2E,".
std::string FormatTabs(const TabStopTable& tabs) {
  std::string s = FormatReal(tabs.defaultInterval);
  for (const auto& t : tabs.stops) {
    char buf[32];
    s += ';' + FormatReal(t.position) + ',' + std::to_string(t.alignment) + ',';
    std::snprintf(buf, sizeof buf, "%X", unsigned(t.alignChar));
    s += buf;
    // The leader is free text that could itself hold ',' or ';'; in hex it cannot break the field
    // splitting in ParseTabs.
    s += ',' + Hex(t.leader);
  }
  return s;
}

// Reads the form FormatTabs writes, with ParseInt's result codes. The table is built in a local
// and assigned at the end, so a failure in a later stop leaves *tabs as it was.
int32 ParseTabs(const std::u16string& t, TabStopTable* tabs) {
  auto parts = Split(t, ';');
  TabStopTable out;
  double interval = 0;
  if (!ParseReal(parts[0], &interval)) return 3;
  if (interval <= 0 || interval > 8640) return 2;
  out.defaultInterval = interval;
  for (size_t i = 1; i < parts.size(); i++) {
    auto f = Split(parts[i], ',');
    // An absent leader still needs its comma: "72,0,2E," splits into four fields, the last one
    // empty.
    if (f.size() != 4) return 3;
    TabStop stop;
    double pos = 0;
    int64_t align = 0, ch = 0;
    if (!ParseReal(f[0], &pos)) return 3;
    if (pos < -8640 || pos > 8640) return 2;
    if (int32 r = ParseInt(f[1], 0, 3, &align)) return r;
    // The align character is written without leading zeros, so it is padded to whole groups of
    // four for UnHex. "2E" becomes "002E", and "1F600" becomes "0001F600".
    std::u16string chHex = f[2];
    while (chHex.size() % 4) chHex.insert(chHex.begin(), u'0');
    std::u16string chUnits;
    if (!UnHex(chHex, &chUnits)) return 3;
    // Joins the groups as one number, not as a surrogate pair: 0001 and F600 give 0x1F600.
    for (char16_t u : chUnits) ch = ch << 16 | u;
    if (ch > 0x10FFFF) return 2;
    if (!UnHex(f[3], &stop.leader)) return 3;
    stop.position = pos;
    stop.alignment = int32(align);
    stop.alignChar = UTF32Char(ch);
    out.stops.push_back(stop);
  }
  *tabs = out;
  return 0;
}

// QueryInterface hands back a counted reference, so the result belongs in an InterfacePtr, as the
// callers here do. Null means the boss does not carry that value interface.
template <class I>
I* ValueOf(const IPMUnknown* self) {
  return static_cast<I*>(self->QueryInterface(I::kDefaultIID));
}

// Converts between an attribute's value and its tagged text. The class holds no data of its own:
// it looks up the value interface beside it on the same boss, picked by GetDataPMIID, and reads or
// writes through that. GetTagValue and SetTagValue switch on the same kinds, so a new kind needs a
// case in both.
class AttrImportExport : public CPMUnknown<IAttrImportExport> {
 public:
  using CPMUnknown::CPMUnknown;

  void GetTagName(PMString* name) const override { Name(name, false); }
  void GetTagAbbr(PMString* abbr) const override { Name(abbr, true); }
  // The value interface comes from the class info for this boss's class; a class without info
  // yields a default PMIID.
  PMIID GetDataPMIID() const override {
    const TextAttrClassInfo* info = GetTextAttrClassInfo(GetClassID());
    return info ? info->valueIID : PMIID();
  }
  ClassID GetClassID() const override { return Boss()->GetClass(); }

  // The string is cleared first, so a value interface that is missing leaves it empty instead of
  // stale. The database is not consulted on this side.
  void GetTagValue(PMString* value, IDataBase*) const override {
    if (!value) return;
    value->Clear();
    value->SetTranslatable(false);
    switch (GetDataPMIID().Get()) {
      case ITextAttrUID::kDefaultIID.Get(): return Put<ITextAttrUID>(value, [](UID v) { return std::to_string(v.Get()); });
      case ITextAttrBoolean::kDefaultIID.Get(): return Put<ITextAttrBoolean>(value, [](bool v) { return std::string(v ? "1" : "0"); });
      case ITextAttrUnderlineMode::kDefaultIID.Get():
        return Put<ITextAttrUnderlineMode>(value, [](bool v) { return std::string(v ? "1" : "0"); });
      case ITextAttrClassID::kDefaultIID.Get(): return Put<ITextAttrClassID>(value, [](ClassID v) { return std::to_string(v.Get()); });
      case ITextAttrStrokeType::kDefaultIID.Get():
        return Put<ITextAttrStrokeType>(
            value, [](const TextStrokeType& v) { return std::to_string(v.cls.Get()) + "," + std::to_string(v.style.Get()); });
      case ITextAttrInt16::kDefaultIID.Get(): return Put<ITextAttrInt16>(value, [](int16 v) { return std::to_string(v); });
      case ITextAttrRealNumber::kDefaultIID.Get(): return Put<ITextAttrRealNumber>(value, [](PMReal v) { return FormatReal(v); });
      case ITextAttrTabs::kDefaultIID.Get(): return Put<ITextAttrTabs>(value, [](const TabStopTable& v) { return FormatTabs(v); });
      case ITextAttrPoint::kDefaultIID.Get():
        return Put<ITextAttrPoint>(value, [](const PMPoint& p) { return FormatReal(p.x) + "," + FormatReal(p.y); });
      case ITextAttrString::kDefaultIID.Get(): {
        InterfacePtr<ITextAttrString> v(ValueOf<ITextAttrString>(this));
        if (v) value->Append(v->Get());
        return;
      }
      // The integer kinds share one path instead of a case each; a kind that is none of them
      // leaves the string empty.
      default:
        if (IsIntKind()) PutInt(value);
        return;
    }
  }

  // Returns 0 when the value was set, 1 when the kind is not handled or its value interface is
  // missing, 2 when the value is out of range or names no valid object, and 3 when the text is
  // malformed. Checks come before the set, so a nonzero result leaves the attribute unchanged.
  int32 SetTagValue(const PMString& value, IDataBase* db) override {
    std::u16string t = k2::UnitsOf(value);
    switch (GetDataPMIID().Get()) {
      case ITextAttrUID::kDefaultIID.Get(): {
        int64_t v = 0;
        if (int32 r = ParseInt(t, 0, INT32_MAX, &v)) return r;
        // A UID names an object of this document or nothing; a language is one of the
        // host's fixed list, which no document holds.
        const UID uid{uint32(v)};
        const bool language = GetClassID() == kTextAttrLanguageBoss;
        // Zero always passes as "no object". A language is looked up even without a database,
        // while other UIDs go unchecked when db is null.
        if (v != 0 && (language ? !HostLanguageByUID(uid) : db && !db->IsValidUID(uid))) return 2;
        return Take<ITextAttrUID>(uid);
      }
      case ITextAttrBoolean::kDefaultIID.Get():
      case ITextAttrUnderlineMode::kDefaultIID.Get(): {
        if (t != u"0" && t != u"1") return 3;
        // The two flag kinds share their text form but live on different interfaces, so the kind
        // is tested again to choose where to store it.
        return GetDataPMIID() == ITextAttrBoolean::kDefaultIID ? Take<ITextAttrBoolean>(t == u"1")
                                                               : Take<ITextAttrUnderlineMode>(t == u"1");
      }
      case ITextAttrClassID::kDefaultIID.Get(): {
        int64_t v = 0;
        if (int32 r = ParseInt(t, 0, UINT32_MAX, &v)) return r;
        return Take<ITextAttrClassID>(ClassID(uint32(v)));
      }
      case ITextAttrStrokeType::kDefaultIID.Get(): {
        auto parts = Split(t, ',');
        int64_t cls = 0, style = 0;
        if (parts.size() != 2) return 3;
        if (int32 r = ParseInt(parts[0], 0, UINT32_MAX, &cls)) return r;
        if (int32 r = ParseInt(parts[1], 0, INT32_MAX, &style)) return r;
        // As with plain UIDs, style 0 and a null database skip the check.
        if (style != 0 && db && !db->IsValidUID(UID(uint32(style)))) return 2;
        return Take<ITextAttrStrokeType>(TextStrokeType{ClassID(uint32(cls)), UID(uint32(style))});
      }
      case ITextAttrInt16::kDefaultIID.Get(): {
        int64_t v = 0;
        // The defaults span all of int16, so the bounds stay usable when the interface is missing;
        // Take then reports 1.
        int16 lo = INT16_MIN, hi = INT16_MAX;
        if (InterfacePtr<ITextAttrInt16> a{ValueOf<ITextAttrInt16>(this)}) a->GetValidRange(&lo, &hi);
        if (int32 r = ParseInt(t, lo, hi, &v)) return r;
        return Take<ITextAttrInt16>(int16(v));
      }
      case ITextAttrRealNumber::kDefaultIID.Get(): {
        double v = 0;
        if (!ParseReal(t, &v)) return 3;
        PMReal lo = 0, hi = 0;
        InterfacePtr<ITextAttrRealNumber> a(ValueOf<ITextAttrRealNumber>(this));
        // Automatic kerning is written as its marker and reads back as it.
        bool marker = GetClassID() == kTextAttrPairKernBoss && v == kTextAttrAutoPairKern;
        // The range counts only when GetValidRange returns true; otherwise any finite number is
        // taken. A null interface also gets past this test and ends as 1 in Take.
        if (a && !marker && a->GetValidRange(&lo, &hi) && (v < lo || v > hi)) return 2;
        return Take<ITextAttrRealNumber>(PMReal(v));
      }
      case ITextAttrTabs::kDefaultIID.Get(): {
        TabStopTable tabs;
        if (int32 r = ParseTabs(t, &tabs)) return r;
        return Take<ITextAttrTabs>(tabs);
      }
      case ITextAttrPoint::kDefaultIID.Get(): {
        auto parts = Split(t, ',');
        PMPoint p;
        double x = 0, y = 0;
        if (parts.size() != 2 || !ParseReal(parts[0], &x) || !ParseReal(parts[1], &y)) return 3;
        p.x = x;
        p.y = y;
        return Take<ITextAttrPoint>(p);
      }
      case ITextAttrString::kDefaultIID.Get(): {
        // Any text is accepted as it stands, empty included, so this kind cannot return 2 or 3.
        PMString s(value.GetUTF16Buffer(), value.NumUTF16TextChars());
        return Take<ITextAttrString>(s);
      }
      default: return IsIntKind() ? TakeInt(t) : 1;
    }
  }

  // Write only: a null stream or one that is not writing returns with nothing done. Backslash, '<'
  // and '>' get a backslash in front, since they have meaning in tagged text; "a<b" goes out as
  // "a\<b".
  void ReadWriteTagValue(IPMStream* stream, EncodingType encoding, IDataBase* db) override {
    if (!stream || !stream->IsWriting()) return;
    PMString value;
    GetTagValue(&value, db);
    const UniChar* u = value.GetUTF16Buffer();
    int32 n = value.NumUTF16TextChars();
    for (int32 i = 0, width; i < n; i += width) {
      // Steps by whole code points, with width giving the units consumed. A surrogate pair thus
      // reaches the byte form as one character and cannot turn into two '?' marks.
      UTF32Char c = OzUniCharAt(u + i, n - i, &width);
      bool escape = c == '\\' || c == '<' || c == '>';
      if (encoding == kEncodingUTF16) {
        if (escape) PutUnit(stream, '\\');
        UniChar units[2];
        // A code point above U+FFFF goes back out as two units, others as one.
        for (int32_t k = 0, count = OzUniToUTF16(c, units); k < count; k++) PutUnit(stream, units[k]);
      } else {
        if (escape) PutByte(stream, '\\');
        UInt8 b = '?';
        // Encodings other than kEncodingUTF16 all come this way: ASCII passes through, and the
        // rest goes to Mac Roman where it has a code.
        if (c < 0x80)
          b = UInt8(c);
        else if (!OzUnicodeToMacRoman(c, &b))
          b = '?';  // the byte form has no other way to say it
        PutByte(stream, b);
      }
    }
  }

 private:
  // A class without a row in kTagNames gets an empty name, not an error; a null out is ignored.
  void Name(PMString* out, bool abbr) const {
    if (!out) return;
    out->Clear();
    out->SetTranslatable(false);
    if (const TagNames* t = NamesOf(GetClassID())) out->SetUTF8(abbr ? t->abbr : t->name);
    out->SetTranslatable(false);
  }
  // Gatekeeper for PutInt and TakeInt, so its cases must match those of WithIntKind. A kind listed
  // here alone would write an empty value and be refused with 1 on reading; one listed there alone
  // would never be reached.
  bool IsIntKind() const {
    switch (GetDataPMIID().Get()) {
      case ITextAttrInt32::kDefaultIID.Get():
      case ITextAttrAlign::kDefaultIID.Get():
      case ITextAttrHyphenMode::kDefaultIID.Get():
      case ITextAttrCapitalMode::kDefaultIID.Get():
      case ITextAttrBreakMode::kDefaultIID.Get():
      case ITextAttrPositionMode::kDefaultIID.Get():
      case ITextAttrRuleWidthMode::kDefaultIID.Get():
      case ITextAttrPagePosition::kDefaultIID.Get():
      case ITextAttrGridAlignment::kDefaultIID.Get(): return true;
      default: return false;
    }
  }
  // Calls f with a null pointer of the integer kind's value interface type.
  template <class F>
  bool WithIntKind(F f) const {
    // The pointer carries a type and nothing else: the generic lambda deduces the interface from
    // it and must not dereference it. For other kinds f is not called and the result is false.
    switch (GetDataPMIID().Get()) {
      case ITextAttrInt32::kDefaultIID.Get(): return f(static_cast<ITextAttrInt32*>(nullptr));
      case ITextAttrAlign::kDefaultIID.Get(): return f(static_cast<ITextAttrAlign*>(nullptr));
      case ITextAttrHyphenMode::kDefaultIID.Get(): return f(static_cast<ITextAttrHyphenMode*>(nullptr));
      case ITextAttrCapitalMode::kDefaultIID.Get(): return f(static_cast<ITextAttrCapitalMode*>(nullptr));
      case ITextAttrBreakMode::kDefaultIID.Get(): return f(static_cast<ITextAttrBreakMode*>(nullptr));
      case ITextAttrPositionMode::kDefaultIID.Get(): return f(static_cast<ITextAttrPositionMode*>(nullptr));
      case ITextAttrRuleWidthMode::kDefaultIID.Get(): return f(static_cast<ITextAttrRuleWidthMode*>(nullptr));
      case ITextAttrPagePosition::kDefaultIID.Get(): return f(static_cast<ITextAttrPagePosition*>(nullptr));
      case ITextAttrGridAlignment::kDefaultIID.Get(): return f(static_cast<ITextAttrGridAlignment*>(nullptr));
      default: return false;
    }
  }
  void PutInt(PMString* value) const {
    WithIntKind([&](auto* kind) {
      using I = std::remove_pointer_t<decltype(kind)>;
      InterfacePtr<I> a(ValueOf<I>(this));
      if (a) AppendASCII(value, std::to_string(a->Get()));
      return true;
    });
  }
  int32 TakeInt(const std::u16string& t) {
    // Stays 1 if the value interface is missing or WithIntKind knows no such kind. The bool that
    // WithIntKind returns says nothing about success and is ignored.
    int32 result = 1;
    WithIntKind([&](auto* kind) {
      using I = std::remove_pointer_t<decltype(kind)>;
      InterfacePtr<I> a(ValueOf<I>(this));
      if (!a) return true;
      // Starting from the full int32 range keeps the cast in Set lossless if GetValidRange leaves
      // the bounds alone.
      int32 lo = INT32_MIN, hi = INT32_MAX;
      a->GetValidRange(&lo, &hi);
      int64_t v = 0;
      result = ParseInt(t, lo, hi, &v);
      if (result == 0) a->Set(int32(v));
      return true;
    });
    return result;
  }
  // format must return ASCII, as AppendASCII requires. A missing interface appends nothing.
  template <class I, class F>
  void Put(PMString* value, F format) const {
    InterfacePtr<I> a(ValueOf<I>(this));
    if (a) AppendASCII(value, format(a->Get()));
  }
  // Stores v without checking it, so range and validity tests belong in SetTagValue before this
  // call.
  template <class I, class T>
  int32 Take(const T& v) {
    InterfacePtr<I> a(ValueOf<I>(this));
    if (!a) return 1;
    a->Set(v);
    return 0;
  }
  static void PutByte(IPMStream* s, UInt8 b) {
    // XferByte takes its argument by reference, so the byte needs a named variable.
    uchar c = b;
    s->XferByte(c);
  }
  static void PutUnit(IPMStream* s, UniChar u) {
    // Same 16 bits seen as signed, because the stream transfers int16; units from 0x8000 up keep
    // their pattern.
    int16 v = int16(u);
    s->XferInt16(v);
  }
};

}  // namespace

// Returns the live list, not a copy. A later AddToTextAttributeList can reallocate it, so
// iterators must not be held across an add.
const std::vector<ClassID>& GetTextAttributeList() { return AttributeList(); }

// Adding a class twice has no effect, and its first position is kept. This extends the list alone;
// it gives the class no tag name or import/export interface.
void AddToTextAttributeList(ClassID cls) {
  auto& l = AttributeList();
  if (std::find(l.begin(), l.end(), cls) == l.end()) l.push_back(cls);
}

namespace {
// Unlike the text list this one starts empty and is filled through AddToCellAttributeList. Its
// order is also the search order of FindCellAttributeClass.
std::vector<ClassID>& CellAttributeList() {
  static std::vector<ClassID> list;
  return list;
}
}  // namespace

const std::vector<ClassID>& GetCellAttributeList() { return CellAttributeList(); }

void AddToCellAttributeList(ClassID cls) {
  auto& l = CellAttributeList();
  if (std::find(l.begin(), l.end(), cls) == l.end()) l.push_back(cls);
}

// Names belong to an object's interface, so a temporary object of the class is created to ask it,
// and released on return. False means no such interface could be had, and both strings are then
// untouched.
bool k2::TagNamesOf(ClassID cls, PMString* tag, PMString* abbr) {
  InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(cls, IAttrImportExport::kDefaultIID)));
  if (!io) return false;
  io->GetTagName(tag);
  io->GetTagAbbr(abbr);
  return true;
}

ClassID FindCellAttributeClass(const PMString& name) {
  // An attribute without a name reports an empty tag, which an empty search name would otherwise
  // match.
  if (name.IsEmpty()) return kInvalidClass;
  for (ClassID cls : CellAttributeList()) {
    PMString tag, abbr;
    // Either form matches, and the first class in list order wins. A temporary object is made per
    // class tried, so a lookup costs more the longer the list is.
    if (k2::TagNamesOf(cls, &tag, &abbr) && (name == tag || name == abbr)) return cls;
  }
  return kInvalidClass;
}

// Registers the implementation, then attaches it to the bosses in kTagNames. A new row in that
// table therefore gets its names, its list entry and this interface together.
void k2::RegisterTaggedTextAttributes() {
  K2ObjectModel::RegisterImpl<AttrImportExport>(kAttrImportExportImpl);
  for (const auto& t : kTagNames)
    K2ObjectModel::RegisterAddIn(t.cls, {{IAttrImportExport::kDefaultIID, kAttrImportExportImpl}}, PluginID());
}

