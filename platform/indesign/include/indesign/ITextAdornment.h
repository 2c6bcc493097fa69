// Adornments: extra drawing that text attributes ask for on the runs they cover (text
// adornments) and that page items carry in their adornment list (adornment shapes).
//
// Composing a run, the host asks each attribute of the run's text (its IAttrReport) to
// TellComposition; an attribute adds the classes of the text adornments it wants to the
// run's drawing style. Drawing the run, the host makes one object of each such class and
// calls its ITextAdornment::Draw, in ascending draw priority, with the run's wax objects.
// The wax objects live for the one call.
#pragma once
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IGraphicsPort.h"
#include "indesign/IPMUnknown.h"

class IPMFont;

// Data an adornment keeps for a run; none of the system's adornments has any.
class ITextAdornmentData {
 public:
  virtual ~ITextAdornmentData() = default;
};

// The composed line of a run. Its shape is a line segment from the line's top to its
// bottom, at the line's start.
class IWaxLine {
 public:
  virtual ~IWaxLine() = default;
  virtual void GetLineShape(PMPoint* top, PMPoint* bottom) const = 0;
};

// A run of a line: text drawn in one style.
class IWaxRun {
 public:
  virtual ~IWaxRun() = default;
  virtual PMReal GetXPosition() const = 0;  // of its first glyph's origin
  virtual const IWaxLine* GetWaxLine() const = 0;
  virtual int32 TextStart() const = 0;
  virtual int32 TextSpan() const = 0;
};

// The glyphs of a run, one a character; a zero-width character has width 0.
class IWaxGlyphs {
 public:
  virtual ~IWaxGlyphs() = default;
  virtual int32 GetGlyphCount() const = 0;
  virtual PMReal GetGlyphWidth(int32 n) const = 0;
};

// The font and size a run is drawn in (none when its text has no font).
class IWaxRenderData {
 public:
  virtual ~IWaxRenderData() = default;
  virtual const IPMFont* GetFont() const = 0;
  virtual PMReal GetFontSize() const = 0;
};

// The composition style of a run (nothing the system's attributes read).
class ICompositionStyle;

// The drawing style of a run: the text adornments its attributes asked for.
class IDrawingStyle {
 public:
  struct TextAdornment {
    ClassID adornment;
    ClassID attribute;               // the attribute class that asked for it
    ITextAdornmentData* data;        // null: none
  };
  virtual ~IDrawingStyle() = default;
  virtual void AddTextAdornment(ClassID adornment, ClassID attribute, ITextAdornmentData* data) = 0;
  virtual const std::vector<TextAdornment>& GetTextAdornments() const = 0;
};

namespace Text {
// The draw priority of the text itself: adornments below it draw before the glyphs.
constexpr PMReal kTAPassPriText = 10.0;
}  // namespace Text

class ITextAdornment : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITEXTADORNMENT;
  virtual PMReal GetDrawPriority() = 0;
  // Adds what the adornment draws outside the glyphs to *bounds.
  virtual void GetInkBounds(PMRect* bounds, const IWaxRun* run, const ITextAdornmentData* data) = 0;
  virtual void Draw(GraphicsData* gd, int32 drawFlags, const IWaxRun* run, const IWaxRenderData* render,
                    const IWaxGlyphs* glyphs, const ITextAdornmentData* data) = 0;
  // The data for the part of a run from glyph n on when the host splits it; null for none.
  virtual ITextAdornmentData* SplitAt(int32 n, const ITextAdornmentData* data) = 0;
};

// An adornment of a page item (its adornment list names its class).
class IAdornmentShape : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IADORNMENTSHAPE;
  virtual int32 GetDrawOrderBits() = 0;
  virtual void Draw(GraphicsData* gd, int32 drawFlags, UIDRef item) = 0;
  virtual void AddToContentInkBounds(PMRect* bounds, UIDRef item) = 0;
  virtual void Inval(UIDRef item) = 0;
  virtual PMRect GetPaintedBBox(UIDRef item) = 0;  // the empty rectangle when it paints nothing
  virtual PMReal GetPriority() = 0;
  virtual bool WillPrint() = 0;
  virtual bool WillDraw() = 0;
};

// The user-interface colours (a utility interface, Utils<IUIColorUtils>): a fixed list by
// index, each with its RGB values.
class IUIColorUtils : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IUICOLORUTILS;
  virtual int32 GetColorCount() const = 0;
  // False for an index outside the list (the values are then black).
  virtual bool GetRGBColorValue(int32 index, PMReal* r, PMReal* g, PMReal* b) const = 0;
};

// A character's advance in a face at a size: the substitute's small metrics table (a space
// a quarter of the size, a zero-width character nothing, any other half the size). The
// composer breaks lines by characters of its own width; drawing places glyphs by these.
K2_API PMReal K2GlyphAdvance(const IPMFont* font, UTF32Char c, PMReal size);
