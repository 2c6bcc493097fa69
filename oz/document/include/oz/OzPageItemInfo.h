// Page items described without the host: kind, place, stroke, fill, wrap and transform of
// an item (OzPageItemInfo), with the settings of text frames (OzTextItemInfo) and
// pictures (OzImageItemInfo), and the settings of anchored objects (OzInlineItemInfo).
// Tag readers and writers build items from them and read items into them
// (OzPageItem::Get...Info); the records are initialised by their _init and read into.
#pragma once
#include <cstdint>

#include "indesign/ICommand.h"
#include "oz/OzColorInfo.h"
#include "oz/OzRect.h"

class IAnchoredObjectData;
class K2OzPageItemRef;
class OzDocument;
class OzPageItem;

class OzPageItemInfo {
 public:
  enum Kind : int32_t { kPageItem = 1, kTextItem = 2, kImageItem = 3 };
  OzPageItemInfo() { OzPageItemInfo::_init(); }
  virtual ~OzPageItemInfo() = default;
  void _init();

  int32_t mKind;           // Kind
  int32_t mShape;          // 0 line, 1 rectangle, 2-4 corner effects, 5 oval
  OzRect mBounds;          // spread coordinates
  double mCornerSize;      // twice the corner radius
  double mStrokeWeight;    // points
  OzColorInfo mStrokeColor;
  double mStrokeTint;      // 1.0 = 100 %
  OzColorInfo mGapColor;
  double mGapTint;
  OzStrokeTypeInfo mStrokeType;
  OzTextWrapInfo mTextWrap;
  OzColorInfo mFillColor;
  double mFillTint;
  double mRotation;        // degrees, the negative of the host matrix's angle
  double mSkew;
  double mAnchorOffset;    // vertical offset of an anchored item
  bool mFlipHorizontal;
  bool mFlipVertical;
  bool mTopAlignedAnchor;  // an inline item on the top of its line, not its baseline
  bool mGraphicFlag;
  bool mLocked;
  bool mNonPrinting;
  bool mSuppressPrint;     // picture frames: the picture is not printed
};

class OzTextItemInfo : public OzPageItemInfo {
 public:
  OzTextItemInfo() { OzTextItemInfo::_init(); }
  void _init();
  bool IsSingleTextInset() const;

  double mGutter;
  double mInsets[4];  // left, top, right, bottom
  double mColumnRotation;
  double mColumnSkew;
  int32_t mColumns;
  int32_t mFirstBaseline;          // 0 the frame's own, else the kind the tags name (1 c, 2 a)
  double mFirstBaselineOffset;     // points, the minimum first-baseline offset: column value B
  int32_t mVerticalJustification;  // 0 top, 1 centre, 2 bottom, 3 justify
  double mColumnValueA;            // the paragraph spacing limit of vertical justification 3
  double mColumnValueB;            // read as the first-baseline offset too; that one wins when set
};

// The host's first-baseline metric of each kind OzTextItemInfo keeps, and back: kind 1 is
// the leading (2), kind 2 the cap height (1); any other metric reads as kind 0.
constexpr int32_t OzFirstBaselineMetric(int32_t kind) { return kind == 2 ? 1 : 2; }
constexpr int32_t OzFirstBaselineKind(int32_t metric) { return metric == 2 ? 1 : metric == 1 ? 2 : 0; }

class OzImageItemInfo : public OzPageItemInfo {
 public:
  OzImageItemInfo() { OzImageItemInfo::_init(); }
  void _init();

  double mXScale, mYScale;    // 1.0 = 100 %
  double mXOffset, mYOffset;  // of the scaled picture's top-left from the frame's inner one
  double mImageRotation, mImageSkew;
};

class OzInlineItemInfo {
 public:
  explicit OzInlineItemInfo(OzDocument* doc);   // the document's defaults for new ones
  explicit OzInlineItemInfo(const OzPageItem& item);  // of the item's owning inline item
  void Set(const IAnchoredObjectData* data);
  bool ApplyTo(const OzPageItem& item) const;

  int32_t mSettings[7] = {};  // position kind, then anchoring and alignment, host order
  OzPoint mOffset;
  double mSpace = 0;
  bool mFlags[3] = {};
};

// The item's scale, skew and rotation (degrees, as the records keep them); the host's
// error code, 0 when done or nothing to do.
ErrorCode setitemxform(const K2OzPageItemRef& item, const PMReal& xScale, const PMReal& yScale, const PMReal& skew,
                       const PMReal& rotation, ICommand::Undoability undo);
// The record's text wrap (not its contour, which SetImageInfo applies); the host's error code.
ErrorCode setitemtextwrap(const K2OzPageItemRef& item, const OzTextWrapInfo& wrap, ICommand::Undoability undo);
