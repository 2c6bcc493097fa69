// The writer's style definitions (@name=...), style applications in running text (@name:
// and <@name>), and the small writers of style names, colours, stroke types and languages
// that the attribute and box writers share.
#include <algorithm>
#include <string>

#include "mac/UnicodeUtilities.h"
#include "oz/OzColorInfo.h"
#include "oz/OzDocument.h"
#include "oz/OzStringUtils.h"
#include "oz/OzStyleInfo.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloPutter.h"

namespace {

constexpr UniChar kStyleGroupSeparator = 0xE00B;
constexpr uint32_t kPathUnits = 256;
constexpr uint32_t kLanguageUnits = 64;

const UniChar* U(const char16_t* s) { return reinterpret_cast<const UniChar*>(s); }

}  // namespace

namespace {

// A style name as a tag writes it: group separators as "|", what the reader would take for
// syntax escaped, characters the encoding lacks as numeric ones, control characters left out.
void AppendStyleName(std::u32string& out, const unsigned short* name, bool quoted, OzTextEncoding encoding) {
  if (quoted) out += U'"';
  for (const unsigned short* p = name; p && *p;) {
    int32_t width = 1;
    const UTF32Char c = OzUniCharAt(p, 2, &width);  // terminated: p[1] is there
    p += width;
    if (c == kStyleGroupSeparator) {
      out += U'|';
      continue;
    }
    if (c < 32) continue;
    if (c == '"' || c == '\\' || c == '|' || (!quoted && (c == ':' || c == '>' || c == '='))) out += U'\\';
    if (!OzUnicodeUtils::IsEncodableAs(c, encoding))
      SigiloPutter::AppendNumericEscape(out, c);
    else
      out += char32_t(c);
  }
  if (quoted) out += U'"';
}

}  // namespace

int32_t SigiloPutter::putstylename(const unsigned short* name, bool quoted) {
  std::u32string text;
  AppendStyleName(text, name, quoted, mEncoding);
  for (char32_t c : text) PutChar(UTF32Char(c));
  return mError;
}

void SigiloPutter::PutPStyleApply(const OzParagraphAttributeMgr& para) {
  // A style's marker stays the same all through an export: worked out once per style.
  const OzDocument* doc = para.GetDocument();
  const UID style = para.GetStyleID();
  auto kept = std::find_if(mStyleMarkers.begin(), mStyleMarkers.end(),
                           [&](const StyleMarker& m) { return m.doc == doc && m.style == style; });
  if (kept == mStyleMarkers.end()) {
    std::u32string marker = U"@";
    if (!para.IsNoneStyle()) {
      if (para.IsNormalStyle()) {
        marker += U'$';
      } else {
        UniChar path[kPathUnits] = {0};
        para.GetStylePath(path, kPathUnits);
        // "$" is how tags name the Normal style, escaped or not.
        if (path[0] == '$' && !path[1]) {
          Refuse("the paragraph style \"$\", which tags read back as the Normal paragraph style");
          return;
        }
        AppendStyleName(marker, path, false, mEncoding);
      }
    }
    marker += U':';
    kept = mStyleMarkers.insert(mStyleMarkers.end(), StyleMarker{doc, style, std::move(marker)});
  }
  for (char32_t c : kept->text) PutChar(UTF32Char(c));
}

bool SigiloPutter::AppliesNoCharacterStyle(const OzParagraphAttributeMgr& para, const OzCharacterAttributeMgr& chars) {
  if (!chars.IsValidStyle() || !chars.IsNoneStyle()) return false;
  const UID own = para.GetCharacterStyleID();
  return own.IsValid() && own != chars.GetNoneStyleID();
}

void SigiloPutter::PutCStyleApply(const OzParagraphAttributeMgr& para, const OzCharacterAttributeMgr& chars) {
  UniChar path[kPathUnits] = {0};
  const bool named = chars.IsValidStyle() && !chars.IsNoneStyle() && !chars.IsNormalStyle() &&
                     chars.GetStyleID() != para.GetCharacterStyleID();
  if (named) {
    chars.GetStylePath(path, kPathUnits);
    // "$" and "$p" are how tags name the Normal style and the paragraph style's own, escaped or not.
    if (path[0] == '$' && (!path[1] || ((path[1] == 'p' || path[1] == 'P') && !path[2]))) {
      Refuse("the character style \"" + OzUTF16ToUTF8(path, int32_t(ucslen(path))) + "\", which tags read back as " +
             (path[1] ? "the paragraph style's character style" : "the Normal character style"));
      return;
    }
  }
  // Its own brackets always: it never joins a merge.
  PutChar('<');
  PutChar('@');
  if (AppliesNoCharacterStyle(para, chars)) {
    // the none style: nothing
  } else if (chars.IsValidStyle() && chars.IsNormalStyle()) {
    PutChar('$');
  } else if (named) {
    putstylename(path, false);
  } else {
    put("$p", false, false);
  }
  PutChar('>');
}

int32_t SigiloPutter::PutCStyleDef(const OzCharacterStyleInfo& info) {
  if (!info.IsValidStyle() || info.IsNoneStyle()) return mError;
  OzDocument* doc = info.GetDocument();
  SetPlace("the character style \"" + OzUTF16ToUTF8(info.GetName(), int32_t(ucslen(info.GetName()))) + "\"");
  PutChar('@');
  putstylename(info.GetName(), false);
  PutChar('=');
  const UID basedOn = info.GetBaseStyle();
  const bool hasBase = basedOn.IsValid() && doc && basedOn != doc->GetNoneCharacterStyleID();
  OzCharacterStyleInfo base(hasBase ? basedOn : kInvalidUID, doc);
  if (hasBase) {
    put("[S\"\",\"\",\"\",", false, false);
    putstylename(base.GetName(), true);
    PutChar(']');
  }
  // <P> gives a style a plain face: one that holds no face of its own and no face flag
  // (it leaves bold text bold) is compared with nothing held, which writes no face.
  OzCharacterAttributeMgr nothing(doc);
  const AttributeBossList* own = info.GetAgent().GrabOverrideList();
  const bool face = (own && own->ContainsClass(kOzFaceNameAttr)) || info.GetFaceFlags(nullptr) != 0;
  starttagmerge();
  PutCDeltas(info, hasBase ? &base : face ? nullptr : &nothing, nullptr);
  endtagmerge();
  PutChar('\r');
  return mError;
}

int32_t SigiloPutter::PutPStyleDef(const OzParagraphStyleInfo& info) {
  const OzParagraphAttributeMgr& own = info.ParagraphAttributes();
  if (!info.IsValidStyle() || own.IsNoneStyle()) return mError;
  OzDocument* doc = info.GetDocument();
  SetPlace("the paragraph style \"" + OzUTF16ToUTF8(info.GetName(), int32_t(ucslen(info.GetName()))) + "\"");
  PutChar('@');
  putstylename(info.GetName(), false);
  put("=[S", false, false);
  const UID basedOn = info.GetBaseStyle();
  const bool hasBase = basedOn.IsValid() && doc && basedOn != doc->GetNoneParagraphStyleID();
  OzParagraphStyleInfo base(hasBase ? basedOn : kInvalidUID, doc);
  if (hasBase)
    putstylename(base.GetName(), true);
  else
    put("\"\"", false, false);
  const UID charStyle = info.GetCharacterStyle();
  const bool hasCharStyle = charStyle.IsValid() && doc && charStyle != doc->GetNoneCharacterStyleID();
  if (info.GetNextStyle().IsValid() && doc && info.GetNextStyle() != doc->GetNoneParagraphStyleID()) {
    OzParagraphStyleInfo next(info.GetNextStyle(), doc);
    PutChar(',');
    putstylename(next.GetName(), true);
  } else if (hasCharStyle) {
    put(",\"\"", false, false);
  }
  if (hasCharStyle) {
    OzCharacterStyleInfo chars(charStyle, doc);
    PutChar(',');
    putstylename(chars.GetName(), true);
  }
  PutChar(']');
  starttagmerge();
  PutPDeltas(own, hasBase ? &base.ParagraphAttributes() : nullptr);
  if (!hasCharStyle) {
    OzCharacterAttributeMgr none(doc);
    PutCDeltas(info, hasBase ? static_cast<const OzCharacterAttributeMgr*>(&base) : &none, nullptr);
  }
  endtagmerge();
  PutChar('\r');
  return mError;
}

int32_t SigiloPutter::putcolor(const OzColorInfo& color, bool letters) {
  static const char kLetters[] = {0, 'W', 'K', 0, 'C', 'M', 'Y'};
  // The standard colours by their swatch names, for a value that came without one.
  static const char* const kNames[] = {"None", "Paper", "Black", "Registration", "Cyan", "Magenta",
                                       "Yellow", "Red", "Green", "Blue"};
  if (color.GetKind() == OzColorInfo::kStandard) {
    const OzStdColorType c = color.GetStdColor();
    if (letters && c >= 0 && c <= 6 && kLetters[c]) {
      const char one[2] = {kLetters[c], 0};
      return put(one, false, false);
    }
    if (!color.GetName()[0] && c >= 0 && c <= 9) return put(kNames[c], true, true);
  }
  // Tags take a one-letter name for the standard colour of that letter, quoted or not.
  const UniChar* name = color.GetName();
  if (name[0] && !name[1]) {
    switch (OzUnicodeUtils::ToUpper(name[0])) {
      case 'C': case 'K': case 'M': case 'W': case 'Y':
        return Refuse("the swatch \"" + OzUTF16ToUTF8(name, 1) + "\", which tags read back as a standard colour");
      default: break;
    }
  }
  return put(name, true, true);
}

int32_t SigiloPutter::putstroke(const OzStrokeTypeInfo& stroke) {
  static const char* const kNames[] = {"Solid",       "Dotted",          "Dotted 2",        "Dash Dot",
                                       "All Dots",    "Double",          "Thin-Thick",      "Thick-Thin",
                                       "Thin-Thick-Thin", "Thick-Thin-Thick", "Triple"};
  if (stroke.GetKind() == OzStrokeTypeInfo::kNamed) return put(stroke.GetName(), true, true);
  const OzStdStrokeType t = stroke.GetStdStrokeType();
  return put(t >= 0 && t <= 10 ? kNames[t] : kNames[0], true, true);
}

int32_t SigiloPutter::putlanguage(UID language, const OzDocument* doc) {
  // Host names and the names the tag language uses for them.
  static const char16_t* const kNames[][2] = {
      {u"Danish", u"Danish"},
      {u"Dutch", u"Dutch"},
      {u"French", u"French"},
      {u"German: Traditional", u"German"},
      {u"German: Reformed", u"German (Reformed)"},
      {u"English: UK", u"International English"},
      {u"Italian", u"Italian"},
      {u"Norwegian: Bokmal", u"Norwegian"},
      {u"Spanish: Castilian", u"Spanish"},
      {u"Swedish", u"Swedish"},
      {u"German: Swiss", u"Swiss German"},
      {u"English: USA", u"U.S. English"},
  };
  UniChar name[kLanguageUnits] = {0};
  if (!doc || !doc->AppendLanguageName(name, kLanguageUnits, language) || !name[0]) return put("\"\"", false, false);
  for (size_t i = sizeof kNames / sizeof kNames[0]; i-- > 0;)
    if (ucsicmp(name, U(kNames[i][0])) == 0) return put(U(kNames[i][1]), true, true);
  return put(name, true, true);
}
