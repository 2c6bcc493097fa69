// Link markers drawn: the text adornment over linked runs (through the host's drawing of a
// frame into a recording port, and on its own with the run's wax objects) and the frame
// adornment, which marks without drawing.
#include <string>
#include <vector>

#include "CatalogTestSupport.h"
#include "catalog/ILinkMarkerPrefs.h"
#include "catalog/ITagData.h"
#include "engine/XClasses.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphicsPort.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/ITextAdornment.h"
#include "indesign/Utils.h"
#include "oztest/Frames.h"

namespace {

using namespace cattest;

// A line whose top is 10 and bottom 22, the vertical extent of each bar expected below. Its x of 0
// differs from the run's 50, so a bar placed by the line instead of the run would fail.
class WaxLine : public IWaxLine {
 public:
  void GetLineShape(PMPoint* top, PMPoint* bottom) const override {
    *top = PMPoint(0, 10);
    *bottom = PMPoint(0, 22);
  }
};
// Owns its line by value, so the pointer from GetWaxLine holds only as long as the run lives.
class WaxRun : public IWaxRun {
 public:
  WaxLine line;
  PMReal x = 50;
  PMReal GetXPosition() const override { return x; }
  const IWaxLine* GetWaxLine() const override { return &line; }
  int32 TextStart() const override { return 0; }
  int32 TextSpan() const override { return 1; }
};
// The run's width is the sum of w: 6, 6 and 3 from x 50 end the bar at 65. An empty w and a single
// zero width both stand for an empty run. GetGlyphWidth does not check its index.
class Glyphs : public IWaxGlyphs {
 public:
  std::vector<PMReal> w;
  int32 GetGlyphCount() const override { return int32(w.size()); }
  PMReal GetGlyphWidth(int32 n) const override { return w[size_t(n)]; }
};
// Has a size but no font, so the expected width of an empty run follows from the size alone: a
// quarter of 20 is 5, half of that 2.5, giving 48.75 to 51.25 around x 50.
class Render : public IWaxRenderData {
 public:
  const IPMFont* GetFont() const override { return nullptr; }
  PMReal GetFontSize() const override { return 20; }
};

// A failed ASSERT here leaves only this helper, not the test that called it, which runs on with
// whatever setting was in force.
void SetMarkers(bool showing, int32 color) {
  InterfacePtr<ICommand> show(CmdUtils::CreateCommand(kSetLinkMarkersShowingCmdBoss));
  InterfacePtr<IBoolData>(show, IBoolData::kDefaultIID)->Set(showing);
  ASSERT_EQ(CmdUtils::ProcessCommand(show), kSuccess);
  InterfacePtr<ICommand> colour(CmdUtils::CreateCommand(kSetLinkMarkersUIColorCmdBoss));
  InterfacePtr<IIntData>(colour, IIntData::kDefaultIID)->Set(color);
  ASSERT_EQ(CmdUtils::ProcessCommand(colour), kSuccess);
}

// Sends the colour through a recording port and takes its first call, so the expected string has
// the same number formatting as the calls it is compared with.
std::string Rgb(int32 index) {
  PMReal r, g, b;
  Utils<IUIColorUtils>()->GetRGBColorValue(index, &r, &g, &b);
  K2RecordingPort p;
  p.setrgbcolor(r, g, b);
  return p.Calls()[0];
}

TEST_F(CatalogHost, TheMarkerIsABarOverTheRunOrCentredOnAnEmptyOne) {
  InterfacePtr<ITextAdornment> marker(
      static_cast<ITextAdornment*>(CreateObject(kLinkMarkerTextAdornmentBoss, ITextAdornment::kDefaultIID)));
  ASSERT_TRUE(marker);
  // Less than one whole step below the text pass's priority.
  EXPECT_DOUBLE_EQ(marker->GetDrawPriority(), Text::kTAPassPriText - 0.99);
  EXPECT_EQ(marker->SplitAt(1, nullptr), nullptr);
  Render render;
  struct Case {
    const char* what;
    bool showing;
    int32 flags;
    std::vector<PMReal> widths;
    bool hasRender;
    const char* rect;  // empty: nothing drawn
  } cases[] = {
      {"a run of glyphs", true, 0, {6, 6, 3}, true, "rectpath 50 10 65 22"},
      {"an empty run: half a space of its font, centred", true, 0, {0}, true, "rectpath 48.75 10 51.25 22"},
      {"an empty run without font information: 2 points", true, 0, {0}, false, "rectpath 49 10 51 22"},
      {"no glyphs at all", true, 0, {}, false, "rectpath 49 10 51 22"},
      {"drawn for printing", true, 0x200, {6}, true, ""},
      {"a preview", true, 0x1000, {6}, true, ""},
      {"other flags", true, 0x4, {6}, true, "rectpath 50 10 56 22"},
      {"markers hidden", false, 0, {6}, true, ""},
  };
  // The setting is made anew for each case because the last one hides the markers. Run, glyphs and
  // port are fresh too, so no calls carry over.
  for (const Case& c : cases) {
    SetMarkers(c.showing, 3);
    WaxRun run;
    Glyphs glyphs;
    glyphs.w = c.widths;
    K2RecordingPort port;
    GraphicsData gd(&port);
    // Without render data a null pointer goes in, which is what selects the fixed 2 point width,
    // 49 to 51.
    marker->Draw(&gd, c.flags, &run, c.hasRender ? &render : nullptr, &glyphs, nullptr);
    if (!*c.rect) {
      EXPECT_TRUE(port.Calls().empty()) << c.what;
      continue;
    }
    // The whole call list is compared, so an extra call or another order, such as filling before
    // the colour is set, fails.
    EXPECT_EQ(port.Calls(), (std::vector<std::string>{"newpath", c.rect, Rgb(3), "fill"})) << c.what;
  }
}

TEST_F(CatalogHost, TheFrameMarkerMarksWithoutDrawing) {
  InterfacePtr<IAdornmentShape> frame(
      static_cast<IAdornmentShape*>(CreateObject(kLinkMarkerFrameAdornmentBoss, IAdornmentShape::kDefaultIID)));
  ASSERT_TRUE(frame);
  K2RecordingPort port;
  GraphicsData gd(&port);
  frame->Draw(&gd, 0, UIDRef());
  // Four different, non-zero values, so a change to one edge or a reset to an empty rectangle
  // would show.
  PMRect bounds(1, 2, 3, 4);
  frame->AddToContentInkBounds(&bounds, UIDRef());
  EXPECT_TRUE(port.Calls().empty());
  EXPECT_EQ(bounds, PMRect(1, 2, 3, 4));
  EXPECT_EQ(frame->GetPaintedBBox(UIDRef()), PMRect());
  EXPECT_EQ(frame->GetDrawOrderBits(), 0);
  EXPECT_EQ(frame->GetPriority(), 0.0);
  EXPECT_FALSE(frame->WillDraw());
  EXPECT_FALSE(frame->WillPrint());
}

// A frame drawn by the host: each linked run gets its marker, in the session's colour; an
// unlinked run and the frame's own marker draw nothing.
TEST_F(CatalogHost, DrawingAFrameMarksItsLinkedRuns) {
  OzRef<OzDocument> doc = NewLayersDoc();
  ASSERT_TRUE(doc);
  IDataBase* db = doc->GetDataBase();
  UID uid = oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(0, 0, 300, 100), true);
  XPageItem frame(OzPageItem(doc.get(), uid));
  OzRef<XStory> story(new XStory(frame));
  const std::u16string text = u"Anvil 129.00 Drill";
  // The length counts UTF-16 units, 18 here, and the offsets given to ApplyTag below index the
  // same text.
  ASSERT_TRUE(story->PutText(0, reinterpret_cast<const unsigned short*>(text.data()), text.size()));
  tbx_keyfield name = Link(u"Catalog.dd", "A100", "Name"), price = Link(u"Catalog.dd", "A100", "Price");
  // The end is exclusive: 0 to 5 covers "Anvil" and 6 to 12 "129.00". ApplyTag takes both by
  // pointer, so they are set again before each call.
  long st = 0, en = 5;
  ASSERT_TRUE(story->ApplyTag(&st, &en, &name));
  st = 6, en = 12;
  ASSERT_TRUE(story->ApplyTag(&st, &en, &price));
  // Done last of the three, since the inserted character shifts what follows position 13, where
  // "Drill" starts.
  st = 13, en = 13;  // a link on no text: its zero-width character carries it
  ASSERT_TRUE(story->ApplyTag(&st, &en, &name));
  frame.SetTag(&name);  // and the frame's own link, with its (silent) marker
  ASSERT_TRUE(Get<IPageItemAdornmentList>(db, uid)->HasAdornment(kLinkMarkerFrameAdornmentBoss));

  // The count of 3 is expected even when flags or the setting suppress the bars: the adornments
  // are still called and record nothing.
  auto draw = [&](int32 flags) {
    K2RecordingPort port;
    GraphicsData gd(&port);
    EXPECT_EQ(K2DrawPageItem(db, uid, &gd, flags), 3);  // the three runs; the frame marker does not draw
    return port.Calls();
  };
  SetMarkers(true, 5);
  std::vector<std::string> calls = draw(0);
  // The text's runs at 12 points: glyphs half the size wide, a space a quarter; the empty
  // run's bar half a space wide, centred on where the run sits.
  ASSERT_EQ(calls.size(), 12u);
  // Each marker records four calls, so the rectangles sit at 1, 5 and 9. Five glyphs of 6 points
  // end the first at 30.
  EXPECT_EQ(calls[1], "rectpath 0 0 30 12");
  EXPECT_EQ(calls[2], Rgb(5));
  // The space adds 3, so the price starts at 33, and its six glyphs end at 69.
  EXPECT_EQ(calls[5], "rectpath 33 0 69 12");
  // After the next space the empty run sits at 72. Its bar is 1.5 wide, 0.75 to each side.
  EXPECT_EQ(calls[9], "rectpath 71.25 0 72.75 12");
  for (int32 flags : {0x200, 0x1000}) EXPECT_TRUE(draw(flags).empty()) << flags;

  SetMarkers(false, 5);
  EXPECT_TRUE(draw(0).empty());
}

// Records each request in order and keeps the data pointer as given, without taking ownership.
class Style : public IDrawingStyle {
 public:
  std::vector<TextAdornment> list;
  void AddTextAdornment(ClassID a, ClassID attr, ITextAdornmentData* d) override { list.push_back({a, attr, d}); }
  const std::vector<TextAdornment>& GetTextAdornments() const override { return list; }
};

TEST_F(CatalogHost, OnlyAValidLinkAsksForTheMarker) {
  InterfacePtr<IAttrReport> report(static_cast<IAttrReport*>(CreateObject(kLinkTagTextAttrBoss, IAttrReport::kDefaultIID)));
  ASSERT_TRUE(report);
  Style style;
  report->TellComposition(nullptr, &style);
  EXPECT_TRUE(style.list.empty());
  tbx_keyfield k = Link(u"S", "K", "F");
  // Sets the link through another interface of the same object, so the report sees it on the next
  // call.
  InterfacePtr<ITagData>(report, IID_ITAGDATA)->Set(&k);
  report->TellComposition(nullptr, &style);
  // The style was not cleared between the calls, so one entry means the first added none and the
  // second exactly one.
  ASSERT_EQ(style.list.size(), 1u);
  EXPECT_EQ(style.list[0].adornment, kLinkMarkerTextAdornmentBoss);
  EXPECT_EQ(style.list[0].attribute, kLinkTagTextAttrBoss);
  EXPECT_EQ(style.list[0].data, nullptr);
}

}  // namespace
