// The writer's attribute deltas: the character and paragraph tags of what a run or a
// paragraph changes against a comparison state (the previous run or paragraph, a style,
// or nothing). Callers open a tag merge around each call.
#include <algorithm>
#include <cmath>
#include <string>

#include "indesign/ITextAttributes.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzColorInfo.h"
#include "oz/OzFont.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzUnicodeUtils.h"
#include "tags/SigiloPutter.h"

namespace {

constexpr uint32_t kFontNameUnits = 64;
constexpr double kAutoKerning = -10000;  // in the getters' unit

bool Same(double a, double b) { return std::fabs(a - b) < 1e-9; }

// The general rule of a valued character attribute (read from `classes`): <X$> when it went,
// <X value> when it came or changed; without a comparison state the paragraph's value stands in.
template <class V, class Get, class Eq, class Write>
void Valued(SigiloPutter& w, const char* tag, const char* reset, const K2AttributeSetMgr& cur,
            const K2AttributeSetMgr* prev, const K2AttributeSetMgr* para, std::initializer_list<ClassID> classes,
            Get get, Eq eq, Write write) {
  if (prev && cur.ReadsAlike(*prev, classes)) return;
  V c{}, p{};
  const bool has = get(cur, &c);
  if (prev) {
    const bool had = get(*prev, &p);
    if (!has) {
      if (had) w.puttag(reset);
      return;
    }
    if (had && eq(c, p)) return;
  } else if (!has && !(para && get(*para, &c))) {
    return;
  }
  w.puttagstart(tag);
  write(c);
  w.puttagend();
}

struct Scale {
  OzScalingDirection direction = kOzHorizontalScaling;
  double value = 0;
};

// The scaling to write: the host reports the horizontal scale when both are set, and setting
// a vertical scale sets the horizontal one to 1 beside it, so a vertical scale beside a
// horizontal 1 is the one that was set; written as the horizontal 1, it would be lost.
bool ScalingOf(const K2AttributeSetMgr& m, Scale* s) {
  if (!m.GetTextScaling(&s->direction, &s->value)) return false;
  double vertical = 1.0;
  if (s->direction == kOzHorizontalScaling && s->value == 1.0 && m.get_RealNumber(kOzVerticalScaleAttr, &vertical) &&
      vertical != 1.0) {
    s->direction = kOzVerticalScaling;
    s->value = vertical;
  }
  return true;
}

// Face letters in output order; `unless` is a bit of cur that keeps the letter out.
struct FaceLetter {
  uint32_t bit;
  char letter;
  uint32_t unless;
};
constexpr FaceLetter kFaceLetters[] = {
    {0x1, 'B', 0},       {0x2, 'I', 0},       {0x8, 'O', 0},      {0x10, 'S', 0},
    {0x4, 'U', 0x800},   {0x800, 'W', 0x4},   {0x100, '/', 0},    {0x200, 'K', 0x400},
    {0x400, 'H', 0x200}, {0x20, '+', 0x40},   {0x40, '-', 0x20},  {0x80, 'V', 0},
};

}  // namespace

void SigiloPutter::PutFaceDeltas(uint32_t cur, uint32_t prev, bool havePrev) {
  if (havePrev && cur == prev) return;
  if (!havePrev && cur == 0) {
    puttag("P");
    return;
  }
  const uint32_t changed = havePrev ? cur ^ prev : cur;
  char letters[sizeof kFaceLetters / sizeof kFaceLetters[0] + 1];
  int n = 0;
  for (const FaceLetter& f : kFaceLetters) {
    if (!(changed & f.bit) || (cur & f.unless)) continue;
    if (mFlags & kSigiloPutNoMerge) {
      const char one[2] = {f.letter, 0};
      puttag(one);
    } else {
      letters[n++] = f.letter;
    }
  }
  letters[n] = 0;
  if (n > 0) puttag(letters);
}

void SigiloPutter::PutCDeltas(const OzCharacterAttributeMgr& cur, const OzCharacterAttributeMgr* prev,
                              const OzParagraphAttributeMgr* para) {
  // What both read alike has no deltas: no need to read it. The face only when neither holds
  // flags of its own already (they may have been set apart from the attributes).
  if (!(prev && cur.FaceFlagsReadAlike(*prev)))
    PutFaceDeltas(cur.GetFaceFlags(para), prev ? prev->GetFaceFlags(para) : 0, prev != nullptr);
  if (prev && cur.GetAgent().IsEqual(cur.GetDocument(), prev->GetAgent())) return;

  auto number = [this](double scale) { return [this, scale](double v) { put(v * scale, kOzUnitsPoints); }; };
  auto same = [](double a, double b) { return Same(a, b); };
  Valued<double>(*this, "s", "s$", cur, prev, para, {kTextAttrTintBoss},
                 [](const K2AttributeSetMgr& m, double* v) { return m.get_Percent(kTextAttrTintBoss, v); }, same,
                 number(100));
  Valued<double>(*this, "t", "t$", cur, prev, para, {kOzTrackingAttr},
                 [](const K2AttributeSetMgr& m, double* v) { return m.GetTextTracking(v); }, same, number(1));

  if (!(prev && cur.ReadsAlike(*prev, {kOzHorizontalScaleAttr, kOzVerticalScaleAttr}))) {
    // Scaling: the tag follows the direction; its reset the direction of prev.
    Scale c, p;
    const bool has = ScalingOf(cur, &c);
    bool write = false;
    const K2AttributeSetMgr* from = &cur;
    if (prev) {
      const bool had = ScalingOf(*prev, &p);
      if (!has && had) puttag(p.direction == kOzVerticalScaling ? "y$" : "h$");
      write = has && (!had || p.direction != c.direction || !Same(p.value, c.value));
    } else if (has) {
      write = true;
    } else if (para && ScalingOf(*para, &c)) {
      write = true;
      from = para;
    }
    double h = 1, v = 1;
    if (write && from->get_RealNumber(kOzHorizontalScaleAttr, &h) && from->get_RealNumber(kOzVerticalScaleAttr, &v) &&
        AsWritten(h * 100) != 100 && AsWritten(v * 100) != 100) {
      // A reader sets the other scale to 100 % with each.
      Refuse("a horizontal scale of " + NumberText(h * 100) + " % beside a vertical scale of " + NumberText(v * 100) +
             " %, where tags hold one of them");
      return;
    }
    if (write) {
      // h reads a horizontal scale from 25 % up; &h reads one below that.
      puttagstart(c.direction == kOzVerticalScaling ? "y" : AsWritten(c.value * 100) < 25 ? "&h" : "h");
      put(c.value * 100, kOzUnitsPoints);
      puttagend();
    }
  }

  Valued<double>(*this, "z", "z$", cur, prev, para, {kOzPointSizeAttr},
                 [](const K2AttributeSetMgr& m, double* v) { return m.get_RealNumber(kOzPointSizeAttr, v); }, same,
                 number(1));

  if (!(prev && cur.ReadsAlike(*prev, {kOzKerningAttr, kOzKerningMethodAttr}))) {
    // Kerning: a value, automatic kerning (-10000) or a method by its name.
    double k = 0, pk = 0;
    UniChar m[kFontNameUnits] = {0}, pm[kFontNameUnits] = {0};
    const bool hasK = cur.GetTextKerning(&k);
    const bool hasM = cur.get_KerningMethod(kOzKerningMethodAttr, m);
    bool write = false, valueSet = hasK, methodSet = hasM;
    if (prev) {
      const bool hadK = prev->GetTextKerning(&pk), hadM = prev->get_KerningMethod(kOzKerningMethodAttr, pm);
      if (!hasK && !hasM) {
        if (hadK || hadM) puttag("k$");
      } else if (hasK && (!hadK || !Same(pk, k))) {
        write = true;
      } else {
        write = hasM && (!hadM || ucsicmp(m, pm) != 0);
      }
    } else {
      if (!valueSet && para && para->GetTextKerning(&k)) valueSet = true;
      if (!methodSet && para && para->get_KerningMethod(kOzKerningMethodAttr, m)) methodSet = true;
      write = valueSet || methodSet;
    }
    if (write) {
      if (!valueSet || Same(k, kAutoKerning)) {
        if (!methodSet && para) methodSet = para->get_KerningMethod(kOzKerningMethodAttr, m);
        puttagstart("k");
        put(methodSet ? m : nullptr, true, true);
      } else {
        puttagstart("k");
        put(k, kOzUnitsPoints);
      }
      puttagend();
    }
  }

  Valued<double>(*this, "b", "b$", cur, prev, para, {kTextAttrBaselineShiftBoss},
                 [](const K2AttributeSetMgr& m, double* v) { return m.get_RealNumber(kTextAttrBaselineShiftBoss, v); },
                 same, number(1));
  Valued<OzColorInfo>(*this, "c", "c$", cur, prev, para, {kTextAttrColorBoss},
                      [](const K2AttributeSetMgr& m, OzColorInfo* v) { return m.get_ColorInfo(kTextAttrColorBoss, v); },
                      [](const OzColorInfo& a, const OzColorInfo& b) { return a == b; },
                      [this](const OzColorInfo& c) { putcolor(c, true); });
  Valued<bool>(*this, "N", "N$", cur, prev, para, {kOzNoBreakAttr},
               [](const K2AttributeSetMgr& m, bool* v) { return m.get_Boolean(kOzNoBreakAttr, v); },
               [](bool a, bool b) { return a == b; }, [this](bool v) { put(v ? "1" : "0", false, false); });

  if (!(prev && cur.RootFontsReadAlike(*prev))) {
    // Font: the root font, compared as originals.
    OzRef<OzFont> font(cur.QueryRootFont(para));
    if (!font) {
      // No font where one was: a reader keeps the one it has unless told.
      if (prev && OzRef<OzFont>(prev->QueryRootFont(para))) puttag("f$");
      return;
    }
    if (prev) {
      OzRef<OzFont> before(prev->QueryRootFont(para));
      if (before && font->OriginalsEqual(before.get())) return;
      OzRef<OzFont> paragraph(para ? para->QueryRootFont(nullptr) : nullptr);
      if (paragraph && font->OriginalsEqual(paragraph.get())) {
        puttag("f$");
        return;
      }
    }
    UniChar name[kFontNameUnits] = {0};
    font->AppendName(name, kFontNameUnits, (mFlags & kSigiloPutAlternateFontNames) != 0);
    puttagstart("f");
    if (name[0])
      put(name, true, true);
    else
      put("?", true, false);
    puttagend();
  }
}

namespace {

// One paragraph rule's values, read together.
struct Rule {
  bool on = false;
  double weight = 0, left = 0, right = 0, offset = 0, shade = 0;
  OzStrokeTypeInfo stroke;
  OzColorInfo color;
  OzRuleWidthModeType mode = 0;
  bool complete = false;  // every value is set

  bool operator==(const Rule& o) const {
    return on == o.on && (!on || (Same(weight, o.weight) && stroke == o.stroke && color == o.color &&
                                  Same(shade, o.shade) && mode == o.mode && Same(left, o.left) &&
                                  Same(right, o.right) && Same(offset, o.offset)));
  }
};

bool ReadRule(const OzParagraphAttributeMgr& p, bool above, Rule* r) {
  if (!(above ? p.GetRuleAboveOn(&r->on) : p.GetRuleBelowOn(&r->on))) return false;
  if (above)
    r->complete = p.GetRuleAboveWeight(&r->weight) && p.GetRuleAboveStrokeType(&r->stroke) &&
                  p.GetRuleAboveColor(&r->color) && p.GetRuleAboveLeftIndent(&r->left) &&
                  p.GetRuleAboveMode(&r->mode) && p.GetRuleAboveOffset(&r->offset) &&
                  p.GetRuleAboveRightIndent(&r->right) && p.GetRuleAboveTint(&r->shade);
  else
    r->complete = p.GetRuleBelowWeight(&r->weight) && p.GetRuleBelowStrokeType(&r->stroke) &&
                  p.GetRuleBelowColor(&r->color) && p.GetRuleBelowLeftIndent(&r->left) &&
                  p.GetRuleBelowMode(&r->mode) && p.GetRuleBelowOffset(&r->offset) &&
                  p.GetRuleBelowRightIndent(&r->right) && p.GetRuleBelowTint(&r->shade);
  return true;
}

// The paragraph formats; each value with whether the set holds it.
struct Formats {
  double left = 0, first = 0, right = 0, leading = 0, before = 0, after = 0;
  bool relative = false;
  UID language;
  OzGridAlignmentType grid = 0;
  bool has[8] = {};
  // Which values differ from o's (all that are held, without o): those are written.
  void Changed(const Formats* o, bool out[8]) const {
    for (int i = 0; i < 8; ++i) out[i] = has[i];
    if (!o) return;
    const bool same[8] = {Same(left, o->left),         Same(first, o->first),   Same(right, o->right),
                          Same(leading, o->leading) && relative == o->relative, Same(before, o->before),
                          Same(after, o->after),       grid == o->grid,         language == o->language};
    for (int i = 0; i < 8; ++i)
      if (has[i] && o->has[i] && same[i]) out[i] = false;
  }
};

void ReadFormats(const OzParagraphAttributeMgr& p, Formats* f) {
  f->has[0] = p.GetLeftIndent(&f->left);
  f->has[1] = p.GetFirstLineIndent(&f->first);
  f->has[2] = p.GetRightIndent(&f->right);
  f->has[3] = p.GetParagraphLeading(&f->leading, &f->relative);
  f->has[4] = p.GetSpaceBefore(&f->before);
  f->has[5] = p.GetSpaceAfter(&f->after);
  f->has[6] = p.GetGridAlignment(&f->grid);
  f->has[7] = p.GetParagraphLanguageID(&f->language);
}

}  // namespace

// Alignment, keep with next and keep lines together.
void SigiloPutter::PutPDeltaKeeps(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  {
    OzTextAlignmentType a, b;
    if (cur.GetAlignment(&a) && (!prev || !prev->GetAlignment(&b) || a != b)) {
      static const char* const kAlign[] = {"*L", "*C", "*R", "*J", "*F"};
      if (a >= 0 && a <= 4) puttag(kAlign[a]);
    }
  }
  {
    long n, m;
    if (cur.GetKeepWithNext(&n) && (!prev || !prev->GetKeepWithNext(&m) || n != m)) {
      puttagstart("*kn");
      put(int32_t(n));
      puttagend();
    }
  }
  {  // Keep lines together: off, all lines, or first and last.
    auto read = [](const OzParagraphAttributeMgr& p, bool* on, bool* all, long* first, long* last) {
      if (!p.GetKeepLinesTogether(on)) return 0;
      return p.GetKeepAllLinesTogether(all) && p.GetKeepFirstNLines(first) && p.GetKeepLastNLines(last) ? 2 : 1;
    };
    bool on = false, all = false, pOn = false, pAll = false;
    long first = 0, last = 0, pFirst = 0, pLast = 0;
    const int got = read(cur, &on, &all, &first, &last);
    const int had = prev ? read(*prev, &pOn, &pAll, &pFirst, &pLast) : 0;
    if (got && !on) {
      if (!had || pOn) puttag("*kt0");
    } else if (got == 2 && !(had == 2 && pOn && all == pAll && first == pFirst && last == pLast)) {
      liststart("*kt");
      if (all) {
        listelement();
        put("A", false, false);
      } else {
        listelement();
        put(int32_t(first));
        listelement();
        put(int32_t(last));
      }
      listend();
    }
  }
}

// Rules above and below.
void SigiloPutter::PutPDeltaRules(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  for (int above = 1; above >= 0; --above) {
    Rule r, p;
    if (!ReadRule(cur, above != 0, &r)) continue;
    const bool had = prev && ReadRule(*prev, above != 0, &p);
    if (had && (r.on ? p.on && p.complete && r == p : !p.on)) continue;
    if (!r.on) {
      puttag(above ? "*ra0" : "*rb0");
      continue;
    }
    if (!r.complete) continue;
    // The reader refuses a rule whose offset lies below minus half its weight, as written.
    if (AsWritten(r.offset) < -AsWritten(r.weight) / 2) {
      Refuse(std::string(above ? "a rule above" : "a rule below") + " with an offset of " + NumberText(r.offset) +
             " pt and a weight of " + NumberText(r.weight) + " pt, where tags hold no offset below minus half the weight");
      return;
    }
    liststart(above ? "*ra" : "*rb");
    listelement();
    put(r.weight, kOzUnitsPoints);
    listelement();
    putstroke(r.stroke);
    listelement();
    if (r.color.GetKind() == OzColorInfo::kStandard && r.color.GetStdColor() == kOzStdColorUID0)
      put("T", false, false);
    else
      putcolor(r.color, true);
    listelement();
    put(r.shade * 100, kOzUnitsPoints);
    listelement();
    if (r.mode == 1) put("T", false, false);
    put(r.left, kOzUnitsPoints);
    listelement();
    put(r.right, kOzUnitsPoints);
    listelement();
    put(r.offset, kOzUnitsPoints);
    listend();
  }
}

// Drop caps: characters and lines.
void SigiloPutter::PutPDeltaDropCap(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  {  // Drop caps: characters and lines.
    long lines = 0, chars = 0, pLines = 0, pChars = 0;
    if (cur.GetDropCapLines(&lines)) {
      const bool hasChars = cur.GetDropCapCharacters(&chars);
      const bool hadLines = prev && prev->GetDropCapLines(&pLines);
      const bool hadChars = prev && prev->GetDropCapCharacters(&pChars);
      if (lines <= 0) {
        if (!hadLines || pLines != lines) puttag("*d0");
      } else if (hasChars && !(hadLines && hadChars && pLines == lines && pChars == chars)) {
        liststart("*d");
        listelement();
        put(int32_t(chars));
        listelement();
        put(int32_t(lines));
        listend();
      }
    }
  }
}

// Paragraph formats: what changed; an element left empty keeps what a reader has.
void SigiloPutter::PutPDeltaFormats(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  {  // Paragraph formats: what changed; an element left empty keeps what a reader has.
    Formats f, p;
    ReadFormats(cur, &f);
    if (prev) ReadFormats(*prev, &p);
    bool write[8];
    f.Changed(prev ? &p : nullptr, write);
    bool any = false;
    for (bool w : write) any = any || w;
    if (any) {
      liststart("*p");
      const double* lengths[] = {&f.left, &f.first, &f.right};
      for (int i = 0; i < 3; ++i) {
        listelement();
        if (write[i]) put(*lengths[i], kOzUnitsPoints);
      }
      listelement();
      if (write[3] && !Same(f.leading, -1)) {
        if (f.relative) put("+", false, false);
        put(f.leading, kOzUnitsPoints);
      }
      listelement();
      if (write[4]) put(f.before, kOzUnitsPoints);
      listelement();
      if (write[5]) put(f.after, kOzUnitsPoints);
      listelement();
      if (write[6]) put(f.grid == 1 ? "G" : "g", false, false);
      listelement();
      if (write[7] && f.language.IsValid()) putlanguage(f.language, cur.GetDocument());
      listend();
    }
  }
}

// Tabs: position, alignment, leader per stop.
void SigiloPutter::PutPDeltaTabs(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  {  // Tabs: position, alignment, leader per stop.
    OzTabStopTable t, p;
    if (!cur.GetTabStopTable(&t)) return;
    const bool had = prev && prev->GetTabStopTable(&p);
    if (had ? t == p : (!prev && t.stops.empty())) return;
    liststart("*t");
    if (t.stops.empty()) {
      listelement();
      put("0", false, false);
      listelement();
      put("0", false, false);
      listelement();
      put("1  ", true, false);
    }
    for (const TabStop& s : t.stops) {
      OzTabStop stop;
      static_cast<TabStop&>(stop) = s;
      listelement();
      put(double(stop.position), kOzUnitsPoints);
      listelement();
      const OzTabAlignmentType a = stop.GetAlignment();
      // A control character is dropped from a quoted string: the stop would align or lead otherwise.
      auto control = [&](const char* how) {
        return (void)Refuse("a tab stop at " + NumberText(stop.position) + " pt " + how +
                            " a control character, which tags cannot hold");
      };
      if (a == 3 && stop.alignChar < 32) return control("aligning on");
      if (a == 3) {
        UniChar c[3] = {0};
        OzUnicodeUtils::UTF32CharToUniChars(stop.alignChar, c);
        put(c, true, true);
      } else {
        put(int32_t(a));
      }
      listelement();
      // One character twice after 1, or the first two after 2.
      std::u16string leader(u"2  ");
      const std::u16string& l = stop.leader;
      if (!l.empty()) {
        const UniChar* u = reinterpret_cast<const UniChar*>(l.data());
        int32_t first = 1, second = 0;
        OzUniCharAt(u, int64_t(l.size()), &first);
        if (size_t(first) < l.size()) OzUniCharAt(u + first, int64_t(l.size()) - first, &second);
        if (second == 0)
          leader = u"1" + l + l;
        else
          leader = u"2" + l.substr(0, size_t(first + second));
      }
      if (std::any_of(leader.begin() + 1, leader.end(), [](char16_t u) { return u < 32; })) return control("led by");
      put(reinterpret_cast<const unsigned short*>(leader.data()), uint32_t(leader.size()), true, true);
    }
    listend();
  }
}

void SigiloPutter::PutPDeltas(const OzParagraphAttributeMgr& cur, const OzParagraphAttributeMgr* prev) {
  if (prev && cur.GetAgent().IsEqual(cur.GetDocument(), prev->GetAgent())) return;
  PutPDeltaKeeps(cur, prev);
  PutPDeltaRules(cur, prev);
  PutPDeltaDropCap(cur, prev);
  PutPDeltaFormats(cur, prev);
  PutPDeltaTabs(cur, prev);
}
