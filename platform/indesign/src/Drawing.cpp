// Drawing a page item into a graphics port: its text run by run, each run with the text
// adornments its attributes ask for, then its adornment shapes. The host draws no glyphs of
// its own here (nothing would see them); what the plug-ins draw is what the port records.
//
// A run is a stretch of a composed line over which the character attributes do not change
// (the composer's line cut at the character strand's runs).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "HostClasses.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/ITextAdornment.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/K2Registry.h"

namespace {

constexpr ImplementationID kUIColorUtilsImpl{0x1F4B0};

// Rounds to thousandths before printing, so tiny floating-point differences give the same text. A
// value such as -0.0004 rounds to negative zero, which the r == 0 test turns into a plain "0"
// instead of "-0". %g then keeps six significant digits, so 1234.5678 becomes 1234.568 and prints
// as "1234.57".
std::string Num(PMReal v) {
  char b[32];
  double r = std::round(double(v) * 1000) / 1000;
  std::snprintf(b, sizeof b, "%g", r == 0 ? 0.0 : r);
  return b;
}

// The host's interface colours, by index (the first ones a palette offers, then greys).
struct RGB {
  PMReal r, g, b;
};
// Callers address colours by position, so inserting or reordering entries changes what an existing
// index means; appending only raises the count.
constexpr RGB kUIColors[] = {
    {0.31, 0.6, 1.0},  {1.0, 0.18, 0.18}, {0.31, 0.8, 0.31}, {0.1, 0.1, 0.9},   {1.0, 1.0, 0.31},
    {1.0, 0.31, 1.0},  {0.0, 1.0, 1.0},   {0.5, 0.5, 0.5},   {0.0, 0.0, 0.0},   {1.0, 0.6, 0.0},
    {0.0, 0.6, 0.4},   {0.0, 0.6, 0.6},   {0.6, 0.8, 1.0},   {0.5, 0.0, 0.0},   {0.6, 0.6, 0.0},
    {0.6, 0.4, 0.2},   {0.6, 0.0, 0.8},   {0.8, 0.4, 0.6},   {0.4, 0.0, 0.2},   {1.0, 0.8, 0.6},
    {0.8, 0.8, 1.0},   {0.6, 1.0, 0.6},   {1.0, 0.6, 0.6},   {0.8, 0.6, 0.2},   {0.2, 0.4, 0.4},
    {0.4, 0.4, 0.8},   {1.0, 0.4, 0.4},   {0.75, 0.75, 0.75}, {0.25, 0.25, 0.25}, {0.9, 0.9, 0.9},
};

class UIColorUtils : public CPMUnknown<IUIColorUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetColorCount() const override { return int32(std::size(kUIColors)); }
  // An index out of range still writes black to the outputs and returns false. Index 8 is black
  // too, so only the return value tells the two apart. Each output pointer may be null.
  bool GetRGBColorValue(int32 index, PMReal* r, PMReal* g, PMReal* b) const override {
    bool known = index >= 0 && index < GetColorCount();
    RGB c = known ? kUIColors[index] : RGB{0, 0, 0};
    if (r) *r = c.r;
    if (g) *g = c.g;
    if (b) *b = c.b;
    return known;
  }
};

class WaxLine : public IWaxLine {
 public:
  explicit WaxLine(const K2WaxLine& l) : fLine(l) {}
  // Both points carry the line's origin x, so the pair gives the vertical extent of the line and
  // not its width.
  void GetLineShape(PMPoint* top, PMPoint* bottom) const override {
    if (top) *top = PMPoint(fLine.origin.x, fLine.top);
    if (bottom) *bottom = PMPoint(fLine.origin.x, fLine.bottom);
  }

 private:
  K2WaxLine fLine;
};

// Keeps a bare pointer to its line, so the line object must outlive the run; DrawColumn declares
// the line outside its run loop for this.
class WaxRun : public IWaxRun {
 public:
  WaxRun(const IWaxLine* line, PMReal x, int32 start, int32 span) : fLine(line), fX(x), fStart(start), fSpan(span) {}
  PMReal GetXPosition() const override { return fX; }
  const IWaxLine* GetWaxLine() const override { return fLine; }
  int32 TextStart() const override { return fStart; }
  int32 TextSpan() const override { return fSpan; }

 private:
  const IWaxLine* fLine;
  PMReal fX;
  int32 fStart, fSpan;
};

class WaxGlyphs : public IWaxGlyphs {
 public:
  std::vector<PMReal> widths;
  int32 GetGlyphCount() const override { return int32(widths.size()); }
  PMReal GetGlyphWidth(int32 n) const override { return n >= 0 && n < GetGlyphCount() ? widths[size_t(n)] : 0; }
};

class WaxRenderData : public IWaxRenderData {
 public:
  InterfacePtr<IPMFont> font;
  // Stands in as the size until RenderDataAt passes this field to the style lookup.
  PMReal size = 12;
  const IPMFont* GetFont() const override { return font.get(); }
  PMReal GetFontSize() const override { return size; }
};

class DrawingStyle : public IDrawingStyle {
 public:
  void AddTextAdornment(ClassID adornment, ClassID attribute, ITextAdornmentData* data) override {
    fList.push_back(TextAdornment{adornment, attribute, data});
  }
  const std::vector<TextAdornment>& GetTextAdornments() const override { return fList; }

 private:
  std::vector<TextAdornment> fList;
};

// The face the text at index is drawn in, and its size; false when it has no font.
bool RenderDataAt(const ITextModel* model, int32 index, WaxRenderData* out) {
  InterfacePtr<IComposeScanner> scanner(model, IComposeScanner::kDefaultIID);
  if (!scanner || !K2GetDrawingStyle(model, index, &out->size, nullptr, nullptr)) return false;
  InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(
      scanner->QueryAttributeAt(index, kTextAttrFontStyleBoss, ITextAttrString::kDefaultIID, nullptr)));
  InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(
      scanner->QueryAttributeAt(index, kTextAttrFontUIDBoss, ITextAttrUID::kDefaultIID, nullptr)));
  if (!face || !family) return true;
  InterfacePtr<IFontFamily> fam(::GetDataBase(model), family->Get());
  if (fam) out->font.reset(fam->QueryFace(face->Get(), 0, out->size));
  return true;
}

// One run: its attributes tell the drawing style; each text adornment draws, by priority.
int32 DrawRun(const ITextModel* model, const AttributeBossList* overrides, const WaxRun& run, GraphicsData* gd,
              int32 flags) {
  DrawingStyle style;
  // Overrides may be null, which skips the loop. Bosses without an IAttrReport have nothing to
  // tell and are passed over.
  for (int32 n = 0; overrides && n < overrides->CountBosses(); n++) {
    InterfacePtr<IAttrReport> report(static_cast<IAttrReport*>(overrides->QueryBossN(n, IAttrReport::kDefaultIID)));
    if (report) report->TellComposition(nullptr, &style);
  }
  // Leaves before any text is fetched or measured, since without adornments nothing would use the
  // widths.
  if (style.GetTextAdornments().empty()) return 0;
  WaxRenderData render;
  bool hasFont = RenderDataAt(model, run.TextStart(), &render);
  WaxGlyphs glyphs;
  std::u16string text = model->GetText(run.TextStart(), run.TextSpan());
  // One width per UTF-16 unit, so a surrogate pair yields two entries. DrawColumn sums advances
  // the same way, which keeps the widths in step with the x of the next run.
  for (char16_t u : text) glyphs.widths.push_back(K2GlyphAdvance(render.GetFont(), UTF32Char(u), render.size));
  std::vector<std::pair<PMReal, InterfacePtr<ITextAdornment>>> drawers;
  for (const auto& a : style.GetTextAdornments()) {
    InterfacePtr<ITextAdornment> t(static_cast<ITextAdornment*>(CreateObject(a.adornment, ITextAdornment::kDefaultIID)));
    // The move happens inside emplace_back, after both arguments are evaluated, so the priority is
    // read while t still holds its object.
    if (t) drawers.emplace_back(t->GetDrawPriority(), std::move(t));
  }
  // Lower priorities draw first and so end up underneath. The stable sort keeps adornments of
  // equal priority in the order the attributes added them.
  std::stable_sort(drawers.begin(), drawers.end(), [](auto& x, auto& y) { return x.first < y.first; });
  for (auto& d : drawers) d.second->Draw(gd, flags, &run, hasFont ? &render : nullptr, &glyphs, nullptr);
  return int32(drawers.size());
}

// The text a column item shows, line by line and run by run.
int32 DrawColumn(IDataBase* db, UID columnItem, GraphicsData* gd, int32 flags) {
  InterfacePtr<ITextFrameColumn> column(db, columnItem, ITextFrameColumn::kDefaultIID);
  if (!column) return 0;
  InterfacePtr<IStoryThread> thread(db, column->GetFrameListUID());
  if (!thread) return 0;
  InterfacePtr<ITextModel> model(db, thread->GetTextModelUID());
  if (!model) return 0;
  InterfacePtr<IAttributeStrand> chars(static_cast<IAttributeStrand*>(
      model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  int32 drawn = 0;
  const int32 end = column->TextStart() + column->TextSpan();
  // Each pass handles one composed line and continues at its end. A missing or empty line ends the
  // column, because an empty one would never move the position forward.
  for (int32 at = column->TextStart(); at < end;) {
    K2WaxLine line;
    if (!TextComposer::LineAt(db, columnItem, at, &line) || line.span <= 0) break;
    WaxLine wax(line);
    PMReal x = line.origin.x;
    for (int32 i = line.start; i < line.start + line.span;) {
      int32 count = line.start + line.span - i;
      // The count goes in as the rest of the line and may come back changed. Without a character
      // strand it stays as it is, and the whole line becomes one run with no overrides.
      const AttributeBossList* overrides = chars ? chars->GetLocalOverrides(i, &count) : nullptr;
      // Attribute runs can reach past the line, and a count below 1 would stall the loop. With a
      // line at 10 of span 8 and i at 15, a reported 20 is cut to 3.
      count = std::clamp(count, 1, line.start + line.span - i);
      WaxRun run(&wax, x, i, count);
      drawn += DrawRun(model, overrides, run, gd, flags);
      // Measured here again because DrawRun returns early for runs without adornments, yet x must
      // move past their text as well.
      WaxRenderData render;
      RenderDataAt(model, i, &render);
      for (char16_t u : model->GetText(i, count)) x += K2GlyphAdvance(render.GetFont(), UTF32Char(u), render.size);
      i += count;
    }
    at = line.start + line.span;
  }
  return drawn;
}

}  // namespace

void K2RecordingPort::newpath() { fCalls.push_back("newpath"); }
void K2RecordingPort::rectpath(const PMRect& r) {
  fCalls.push_back("rectpath " + Num(r.left) + " " + Num(r.top) + " " + Num(r.right) + " " + Num(r.bottom));
}
void K2RecordingPort::setrgbcolor(PMReal r, PMReal g, PMReal b) {
  fCalls.push_back("setrgbcolor " + Num(r) + " " + Num(g) + " " + Num(b));
}
void K2RecordingPort::fill() { fCalls.push_back("fill"); }

// The font plays no part: zero-width characters take nothing, a space a quarter of the size and
// any other unit half. At size 12, "a b" measures 6 + 3 + 6 = 15.
PMReal K2GlyphAdvance(const IPMFont*, UTF32Char c, PMReal size) {
  if (c == 0xFEFF || (c >= 0x200B && c <= 0x200D) || c == 0x2060) return 0;
  return c == ' ' ? size / 4 : size / 2;
}

// Returns how many adornments were drawn, text and shape together; a null database, null graphics
// data or a missing port gives 0.
int32 K2DrawPageItem(IDataBase* db, UID item, GraphicsData* gd, int32 flags) {
  if (!db || !gd || !gd->GetGraphicsPort()) return 0;
  int32 drawn = 0;
  std::vector<UID> columns;
  // The item may itself be a column or may only contain some, so both cases feed one list, with
  // the item's own text first.
  if (InterfacePtr<ITextFrameColumn> self(db, item, ITextFrameColumn::kDefaultIID); self) columns.push_back(item);
  for (UID u : LayoutUtils::GetDescendants(db, item))
    if (InterfacePtr<ITextFrameColumn> c(db, u, ITextFrameColumn::kDefaultIID); c) columns.push_back(u);
  for (UID c : columns) drawn += DrawColumn(db, c, gd, flags);
  InterfacePtr<IPageItemAdornmentList> list(db, item, IPageItemAdornmentList::kDefaultIID);
  if (!list) return drawn;
  // Both groups come after all the text, those registered before the shape ahead of those after
  // it.
  for (int32 order : {int32(IPageItemAdornmentList::kBeforeShape), int32(IPageItemAdornmentList::kAfterShape)})
    for (ClassID cls : list->GetAdornments(order)) {
      InterfacePtr<IAdornmentShape> shape(static_cast<IAdornmentShape*>(CreateObject(cls, IAdornmentShape::kDefaultIID)));
      // Adornments that cannot be created or decline to draw are left out of the count.
      if (!shape || !shape->WillDraw()) continue;
      shape->Draw(gd, flags, UIDRef(db, item));
      drawn++;
    }
  return drawn;
}

// Adds the colour interface to the existing utilities boss. Both calls must use the same
// implementation ID, as it is what ties the interface to the class.
void k2::RegisterDrawingClasses() {
  K2ObjectModel::RegisterImpl<UIColorUtils>(kUIColorUtilsImpl);
  K2ObjectModel::RegisterAddIn(kUtilsBoss, {{IUIColorUtils::kDefaultIID, kUIColorUtilsImpl}}, PluginID());
}
