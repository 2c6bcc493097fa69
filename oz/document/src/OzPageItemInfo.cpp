// Page-item info records: reading items into them, applying picture and anchored-object
// settings from them, and the item's transform and text wrap.
#include "oz/OzPageItemInfo.h"

#include <cmath>

#include "indesign/IAnchoredObject.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITransform.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzUtils.h"

namespace {

// setitemxform uses this both to see that nothing changes and to refuse a scale that is
// practically 0.
constexpr double kEpsilon = 1e-8;

// Gives null for a missing database or an invalid UID, so a lookup that found nothing can be
// passed straight on and tested once at the end.
template <class T>
InterfacePtr<T> Of(const K2OzPageItemRef& item, UID uid) {
  IDataBase* db = item.GetDataBase();
  return db && uid.IsValid() ? Get<T>(db, uid) : InterfacePtr<T>();
}

// The parts of a matrix. The values mean something only when ok is true; otherwise they may still
// be the identity defaults.
struct Decomposed {
  double sx = 1, sy = 1, skew = 0, rotation = 0;
  PMPoint t;
  bool ok = false;
};
Decomposed Decompose(const PMMatrix& m) {
  Decomposed d;
  d.ok = m.Decompose(&d.sx, &d.sy, &d.skew, &d.rotation, &d.t);
  return d;
}

// A tint from the host, in percent: -1 is none and leaves the record's.
void ReadTint(IGraphicStyleDescriptor* d, bool (*get)(IGraphicStyleDescriptor*, PMReal*), double* into) {
  PMReal percent = 0;
  // The getter is passed in so that stroke, gap and fill share one rule. 35 percent becomes 0.35,
  // and a getter that fails leaves the target untouched.
  if (get(d, &percent) && percent != -1) *into = percent / 100.0;
}

// The record's wrap mode for the contour type of a picture.
int32_t ContourMode(int32_t type) {
  // Indexed by contour type: type 1 gives mode 7, type 4 gives mode 5, and a type outside 0 to 5
  // gives 0. The switch in SetImageInfo is the inverse, so the two must change together.
  static const int32_t kModes[] = {4, 7, 8, 9, 5, 6};
  return type >= 0 && type < 6 ? kModes[type] : 0;
}

}  // namespace

// These defaults matter after a read too, because GetPageItemInfo overwrites only what the host
// answers and does not reset the record first.
void OzPageItemInfo::_init() {
  mKind = kPageItem;
  // Reading has no case that sets shape 1. A plain rectangle is recognised by this default staying
  // in place.
  mShape = 1;
  mBounds = OzRect();
  mCornerSize = 0;
  mStrokeWeight = 0;
  mStrokeColor.Set(kOzStdColorBlack);
  mStrokeTint = 1.0;
  mGapColor.Set(kOzStdColorPaper);
  // Unlike the other tints this starts at 0. CreatePageItem skips only 1.0, so a stroked item with
  // a gap colour gets an explicit gap tint of 0 from an untouched record.
  mGapTint = 0;
  mStrokeType.Set(OzStdStrokeType(0));
  mTextWrap = OzTextWrapInfo();
  mTextWrap.SetMode(1);
  mFillColor.Set(kOzStdColorPaper);
  mFillTint = 1.0;
  mRotation = mSkew = mAnchorOffset = 0;
  mFlipHorizontal = mFlipVertical = mTopAlignedAnchor = mGraphicFlag = mLocked = false;
  mNonPrinting = mSuppressPrint = false;
}

// The base part runs first because it sets mKind to kPageItem, which would otherwise overwrite the
// kind set here.
void OzTextItemInfo::_init() {
  OzPageItemInfo::_init();
  mKind = kTextItem;
  mGutter = 3.0;
  for (double& i : mInsets) i = 0;
  mColumnRotation = mColumnSkew = 0;
  mColumns = 1;
  mFirstBaseline = 0;
  mFirstBaselineOffset = 0;
  mVerticalJustification = 0;
  mColumnValueA = mColumnValueB = 0;
}

// The comparison is exact, without a tolerance, so insets that differ by a rounding error count as
// different.
bool OzTextItemInfo::IsSingleTextInset() const {
  return mInsets[0] == mInsets[1] && mInsets[1] == mInsets[2] && mInsets[2] == mInsets[3];
}

void OzImageItemInfo::_init() {
  OzPageItemInfo::_init();
  mKind = kImageItem;
  // The scales start at 0, not 1. If such a record reaches SetImageInfo, setitemxform refuses the
  // scale and the picture keeps its old one, though the offset has been applied by then.
  mXScale = mYScale = mXOffset = mYOffset = mImageRotation = mImageSkew = 0;
}

// Returns true in every case; without a database only the bounds have been asked for. Fields the
// host has no answer for keep the values the caller's record came with.
bool OzPageItem::GetPageItemInfo(OzPageItemInfo& info) const {
  IDataBase* db = GetDataBase();
  OzDocument* doc = GetDocument();
  GetBounds(info.mBounds);
  if (!db) return true;
  UID self = GetUID();
  if (auto path = Of<IPathGeometry>(*this, self)) {
    int32_t kind = path->GetPathKind();
    if (kind == IPathGeometry::kLinePath) info.mShape = 0;
    if (kind == IPathGeometry::kOvalPath || kind == IPathGeometry::kCirclePath) info.mShape = 5;
  }
  auto style = Of<IGraphicStyleDescriptor>(*this, self);
  IGraphicStyleDescriptor* d = style.get();
  ClassID corner;
  // Runs after the path check, so one of the three known corner effects replaces a shape found
  // from the path. The size is twice the radius, 10 for a radius of 5, and is read for other valid
  // effects as well.
  if (GraphicAttributeUtils::GetCornerImplementation(d, &corner) && corner.IsValid()) {
    if (corner == kCornerEffect2) info.mShape = 2;
    if (corner == kCornerEffect3) info.mShape = 3;
    if (corner == kCornerEffect4) info.mShape = 4;
    double radius = 0;
    if (GraphicAttributeUtils::GetCornerRadius(d, &radius)) info.mCornerSize = 2 * radius;
  }
  double weight = 0;
  UID swatch;
  if (GraphicAttributeUtils::GetStrokeWeight(d, &weight)) {
    info.mStrokeWeight = weight;
    if (GraphicAttributeUtils::GetStrokeRenderingUID(d, &swatch)) info.mStrokeColor = OzDocumentColor(doc, swatch);
    ReadTint(d, &GraphicAttributeUtils::GetStrokeTint, &info.mStrokeTint);
    // A stroke's gap is left without a colour when it is none and without a tint at 100%.
    if (GraphicAttributeUtils::GetGapRenderingUID(d, &swatch)) {
      info.mGapColor = OzDocumentColor(doc, swatch);
      // Set before ReadTint below, so a gap that has a colour but no tint of its own counts as 100
      // percent.
      info.mGapTint = 1.0;
    } else {
      info.mGapColor.Set(kOzStdColorNone);
    }
    ReadTint(d, &GraphicAttributeUtils::GetGapTint, &info.mGapTint);
    ClassID strokeClass;
    UID strokeUID;
    if (GraphicAttributeUtils::GetStrokeType(d, &strokeClass, &strokeUID))
      info.mStrokeType = OzDocumentStrokeType(doc, OzStrokeTypeID{strokeClass.Get(), strokeUID.Get()});
  }
  if (GraphicAttributeUtils::GetFillRenderingUID(d, &swatch)) info.mFillColor = OzDocumentColor(doc, swatch);
  ReadTint(d, &GraphicAttributeUtils::GetFillTint, &info.mFillTint);

  // The record's angles have the opposite sign to the matrix: a matrix rotation of 30 is stored as
  // -30, and setitemxform negates it again. Of the scales only the sign is kept, as a flip.
  if (Decomposed m = Decompose(TransformUtils::InnerToParent(db, self)); m.ok) {
    info.mRotation = -m.rotation;
    info.mSkew = -m.skew;
    info.mFlipHorizontal = m.sx < 0;
    info.mFlipVertical = m.sy < 0;
  }

  UIDRef ref(db, self);
  OzTextWrapInfo& wrap = info.mTextWrap;
  int32_t mode = -1;
  UIDRef details = ref;
  if (TextWrapFacade::GetMode(ref, &mode)) {
    // The inverse of kHostModes in setitemtextwrap: host modes 1, 2 and 3 become 2, 3 and 1. A
    // host mode with no case here stays 0.
    wrap.mMode = 0;
    if (mode == 1) wrap.mMode = 2;
    if (mode == 2) wrap.mMode = 3;
    if (mode == 3) {
      wrap.mMode = 1;
      TextWrapFacade::GetSide(ref, &wrap.mWrapSide);
    }
    if (mode == 6) {
      // A contour follows the frame's picture, which holds the wrap's details from here on.
      UIDRef picture = GetImageUIDRef();
      if (picture.GetDataBase()) details = picture;
      K2TextWrap contour;
      // The frame is asked when the picture has no contour. If neither has one, the mode stays 0
      // and the invert flag and offsets below are not read.
      if (TextWrapFacade::GetContour(details, &contour) || TextWrapFacade::GetContour(ref, &contour)) {
        wrap.mMode = ContourMode(contour.contourType);
        TextWrapFacade::GetSide(details, &wrap.mWrapSide);
        if (contour.contourType == 1 || contour.contourType == 2) {
          wrap.mFlags[3] = contour.insideEdges;
          // Threshold goes from 0..255 to a fraction, so 51 becomes 0.2, and a tolerance of 2 is
          // stored as 20. SetImageInfo applies the opposite factors.
          wrap.mReals[2] = contour.threshold / 255.0;
          wrap.mReals[1] = contour.tolerance * 10.0;
        }
        // The index is kept as two bytes, high byte first: 258 becomes 1 and 2. An index of -1
        // becomes 255 and 255, which SetImageInfo turns back into -1.
        uint16_t index = contour.contourType == 2 ? uint16_t(contour.alphaIndex)
                         : contour.contourType == 3 ? uint16_t(contour.pathIndex)
                                                    : 0;
        if (contour.contourType == 2 || contour.contourType == 3) {
          wrap.mFlags[0] = uint8_t(index >> 8);
          wrap.mFlags[1] = uint8_t(index & 0xFF);
        }
      }
    }
  }
  if (wrap.mMode != 0) {
    bool invert = false;
    if (TextWrapFacade::GetInvert(details, &invert)) wrap.mFlags[2] = invert;
    double top = 0, left = 0, bottom = 0, right = 0;
    bool uniform = false;
    if (TextWrapFacade::GetOffsets(details, &top, &left, &bottom, &right, &uniform)) {
      // For uniform offsets only the top value is used, for all four sides. Otherwise the order
      // changes from the host's top, left, bottom, right to the record's left, top, right, bottom.
      if (uniform) {
        for (double& o : wrap.mOffsets) o = top;
      } else {
        wrap.mOffsets[0] = left;
        wrap.mOffsets[1] = top;
        wrap.mOffsets[2] = right;
        wrap.mOffsets[3] = bottom;
      }
    }
  }

  // Anchor settings sit on the parent in the hierarchy, and only when that parent is an inline
  // item. For other items both anchor fields keep their values.
  InterfacePtr<IHierarchy> node(QueryPageItemNode());
  UID parent = node ? node->GetParentUID() : kInvalidUID;
  if (Of<IInlineData>(*this, parent))
    if (auto anchored = Of<IAnchoredObjectData>(*this, parent)) {
      if (anchored->GetSettings().offset.y != 0) info.mAnchorOffset = anchored->GetSettings().offset.y;
      info.mTopAlignedAnchor = anchored->GetSettings().verticalAlignment == 1;
    }

  bool flag = false;
  if (GraphicAttributeUtils::GetGraphicFlag(d, &flag)) info.mGraphicFlag = flag;
  if (GraphicAttributeUtils::GetNonPrint(d, &flag)) info.mNonPrinting = flag;
  if (GraphicAttributeUtils::GetSuppressPicturePrint(d, &flag)) info.mSuppressPrint = flag;
  if (auto lock = Of<ILockPosition>(*this, self)) info.mLocked = lock->IsLocked();
  return true;
}

// The general part is filled first, so even when this returns false, for a table cell or a frame
// without text, those fields have been changed.
bool OzPageItem::GetTextItemInfo(OzTextItemInfo& info) const {
  GetPageItemInfo(info);
  auto frame = Of<IGraphicFrameData>(*this, GetUID());
  UID columns = frame ? frame->GetTextContentUID() : kInvalidUID;
  if (IsTableCell() || !columns.IsValid()) return false;
  IDataBase* db = GetDataBase();
  if (auto sizer = Get<ITextColumnSizer>(db, columns)) {
    info.mGutter = sizer->GetGutterWidth();
    info.mColumns = sizer->GetNumberOfColumns();
  }
  if (auto inset = Get<ITextInset>(db, GetUID())) {
    PMRect r = inset->GetRectInset();
    info.mInsets[0] = r.left;
    info.mInsets[1] = r.top;
    info.mInsets[2] = r.right;
    info.mInsets[3] = r.bottom;
  }
  // This is the column's transform relative to its frame, apart from the frame's own rotation, and
  // its signs are turned in the same way.
  if (Decomposed m = Decompose(TransformUtils::InnerToParent(db, columns)); m.ok) {
    info.mColumnRotation = -m.rotation;
    info.mColumnSkew = -m.skew;
  }
  if (auto options = Get<ITextFrameOptions>(db, columns)) {
    info.mFirstBaseline = OzFirstBaselineKind(options->GetFirstBaselineMetric());
    info.mVerticalJustification = options->GetVerticalJustification();
    info.mColumnValueA = options->GetColumnValueA();
    // Both fields get the same number. Changing mColumnValueB alone afterwards has no effect in
    // CreatePageItem while mFirstBaselineOffset is not 0.
    info.mColumnValueB = info.mFirstBaselineOffset = options->GetColumnValueB();
  }
  return true;
}

// False means a table cell, no frame data or a text frame. An empty picture frame still gives
// true, with the picture fields left as they were.
bool OzPageItem::GetImageItemInfo(OzImageItemInfo& info) const {
  GetPageItemInfo(info);
  auto frame = Of<IGraphicFrameData>(*this, GetUID());
  if (IsTableCell() || !frame || frame->GetTextContentUID().IsValid()) return false;
  UIDRef image = GetImageUIDRef();
  auto bounds = Of<IGraphicBounds>(*this, image.GetUID());
  auto frameGeo = Of<IGeometry>(*this, GetUID());
  if (!image.GetDataBase() || !bounds || !frameGeo) return true;
  PMMatrix m = TransformUtils::InnerToParent(GetDataBase(), image.GetUID());
  Decomposed d = Decompose(m);
  if (!d.ok) return true;
  info.mXScale = d.sx;
  info.mYScale = d.sy;
  info.mImageRotation = -d.rotation;
  info.mImageSkew = -d.skew;
  PMRect f = frameGeo->GetStrokeBoundingBox(), i = bounds->GetBounds();
  // Rebuilds the picture's scale, skew and rotation about its centre, then places that centre half
  // the scaled size from the origin. The difference to the real matrix is where the unrotated
  // picture's top left lies. For a 200 by 100 picture at scale 0.5 without rotation, n.tx is -50 +
  // 50 = 0; with m.tx 46 and a frame left of 36 the offset is 10.
  PMMatrix n = PMMatrix::Translation(-(i.left + i.right) / 2, -(i.top + i.bottom) / 2) * PMMatrix::Scale(d.sx, d.sy) *
               PMMatrix::Skew(d.skew) * PMMatrix::Rotation(d.rotation) *
               PMMatrix::Translation(i.Width() * d.sx * 0.5, i.Height() * d.sy * 0.5);
  info.mXOffset = m.tx - n.tx - f.left;
  info.mYOffset = m.ty - n.ty - f.top;
  return true;
}

void OzPageItem::SetImageInfo(const OzImageItemInfo& info) {
  UIDRef image = GetImageUIDRef();
  if (!image.GetDataBase() || !image.GetUID().IsValid()) return;
  // The offset goes first. setitemxform then keeps the unrotated top left in place while it
  // scales, so the offset set here survives.
  SetImageOffset(info.mXOffset, info.mYOffset);
  K2OzPageItemRef picture(GetDocument(), image.GetUID());
  setitemxform(picture, info.mXScale, info.mYScale, info.mImageSkew, info.mImageRotation, ICommand::kRegularUndo);
  const OzTextWrapInfo& w = info.mTextWrap;
  // Modes up to 3 are set on the frame by setitemtextwrap; the higher ones are contours, whose
  // details belong to the picture.
  if (w.mMode <= 3) return;
  K2TextWrap contour;
  // Starts from the picture's present contour, so fields that the chosen mode does not set keep
  // their values.
  if (!TextWrapFacade::GetContour(image, &contour)) return;
  switch (w.mMode) {
    case 4: contour.contourType = 0; break;
    case 5: contour.contourType = 4; break;
    case 6: contour.contourType = 5; break;
    case 7:
    case 10:
    case 8:
      // Mode 10 is written like mode 7 and therefore reads back as 7. Only mode 8 also carries an
      // index.
      contour.contourType = w.mMode == 8 ? 2 : 1;
      contour.tolerance = w.mReals[1] / 10.0;
      // Clamped before the cast, as a value beyond 255 would not fit the byte. The cast cuts off
      // the fraction: 0.5 gives 127.5, stored as 127.
      contour.threshold = uint8_t(std::clamp(255.0 * w.mReals[2], 0.0, 255.0));
      contour.insideEdges = w.mFlags[3] != 0;
      if (w.mMode == 8) contour.alphaIndex = int16(uint16_t(w.mFlags[0] << 8 | w.mFlags[1]));
      break;
    case 9:
      contour.contourType = 3;
      contour.pathIndex = int16(uint16_t(w.mFlags[0] << 8 | w.mFlags[1]));
      break;
    default: return;
  }
  if (TextWrapFacade::SetContour(image, contour) != kSuccess) ErrorUtils::PMClearGlobalErrorCode();
  int32_t side = 0;
  // The setter is the last part of the condition: it runs only when the side differs, and its
  // non-zero result, a failure, leads to the clearing. The invert flag and offsets below work the
  // same way.
  if (TextWrapFacade::GetSide(image, &side) && side != w.mWrapSide && TextWrapFacade::SetSide(image, w.mWrapSide))
    ErrorUtils::PMClearGlobalErrorCode();
  bool invert = false;
  if (TextWrapFacade::GetInvert(image, &invert) && invert != (w.mFlags[2] != 0) &&
      TextWrapFacade::SetInvert(image, w.mFlags[2] != 0))
    ErrorUtils::PMClearGlobalErrorCode();
  double t = 0, l = 0, b = 0, r = 0;
  bool uniform = false;
  if (TextWrapFacade::GetOffsets(image, &t, &l, &b, &r, &uniform)) {
    // When the host reports uniform offsets, its top value stands for all sides, so the record
    // matches only if its four offsets are equal and equal to that.
    bool same = uniform ? t == w.mOffsets[1] && w.mOffsets[0] == w.mOffsets[1] && w.mOffsets[1] == w.mOffsets[2] &&
                              w.mOffsets[2] == w.mOffsets[3]
                        : l == w.mOffsets[0] && t == w.mOffsets[1] && r == w.mOffsets[2] && b == w.mOffsets[3];
    if (!same && TextWrapFacade::SetOffsets(image, w.mOffsets[1], w.mOffsets[0], w.mOffsets[3], w.mOffsets[2]))
      ErrorUtils::PMClearGlobalErrorCode();
  }
}

// Replaces the item's scale, skew and rotation by absolute values, not added to the present ones.
// The result 1 covers refused values as well as a transform that is already in place, so it does
// not by itself mean failure.
ErrorCode setitemxform(const K2OzPageItemRef& item, const PMReal& xScale, const PMReal& yScale, const PMReal& skew,
                       const PMReal& rotation, ICommand::Undoability undo) {
  IDataBase* db = item.GetDataBase();
  auto geo = Of<IGeometry>(item, item.GetUID());
  if (!db || !Of<ITransform>(item, item.GetUID()) || !geo) return 1;
  PMMatrix m = geo->GetInnerToParentMatrix();
  Decomposed d = Decompose(m);
  if (!d.ok) return 1;
  // Skew is added, not subtracted, because the signs are opposite: a matrix skew of -10 and a
  // requested skew of 10 sum to 0 and count as equal.
  if (std::fabs(d.sx - xScale) < kEpsilon && std::fabs(d.sy - yScale) < kEpsilon &&
      std::fabs(d.skew + skew) < kEpsilon && AnglesEqual(d.rotation, -rotation))
    return 1;
  // A scale of 0, or one that is not a number, would leave the item without geometry.
  if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(skew) || !std::isfinite(rotation) ||
      std::fabs(xScale) < kEpsilon || std::fabs(yScale) < kEpsilon)
    return 1;
  PMRect b = geo->GetStrokeBoundingBox();
  PMPoint c((b.left + b.right) / 2, (b.top + b.bottom) / 2), now = m.Transform(c);
  // The leftmost matrix acts first: the centre goes to the origin, is scaled, skewed and rotated,
  // then moved back. The last shift holds the unrotated top left: for a box from 0 to 200 going
  // from scale 1 to 0.5, the centre moves from 100 to 100 - 0.5 * 200 * 0.5 = 50, and the left
  // edge stays at 0.
  PMMatrix n = PMMatrix::Translation(-c.x, -c.y) * PMMatrix::Scale(xScale, yScale) * PMMatrix::Skew(-skew) *
               PMMatrix::Rotation(-rotation) *
               PMMatrix::Translation(now.x - (std::fabs(d.sx) - std::fabs(xScale)) * b.Width() * 0.5,
                                     now.y - (std::fabs(d.sy) - std::fabs(yScale)) * b.Height() * 0.5);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetMatrixCmdBoss));
  if (!cmd) return 1;
  cmd->SetItemList(UIDList(db, item.GetUID()));
  cmd->SetUndoability(undo);
  InterfacePtr<IPMMatrixListData>(cmd, IPMMatrixListData::kDefaultIID)->GetMatrices().push_back(n);
  ErrorCode err = OzProcessCommand(cmd);
  return err;
}

ErrorCode setitemtextwrap(const K2OzPageItemRef& item, const OzTextWrapInfo& wrap, ICommand::Undoability) {
  UIDRef ref = item.GetUIDRef();
  static const int32_t kHostModes[] = {0, 3, 1, 2};
  // Record modes 1, 2 and 3 become host modes 3, 1 and 2. Modes 4 to 10 all become 6, the contour,
  // and anything above 10 becomes 0.
  int32_t host = wrap.mMode >= 0 && wrap.mMode <= 3 ? kHostModes[wrap.mMode] : wrap.mMode <= 10 ? 6 : 0;
  auto fail = [](ErrorCode e) {
    ErrorUtils::PMClearGlobalErrorCode();
    return e;
  };
  int32_t current = -1;
  if (!TextWrapFacade::GetMode(ref, &current)) return kFailure;
  if (current != host)
    if (ErrorCode e = TextWrapFacade::SetMode(ref, host)) return fail(e);
  // A contour's side, invert flag and offsets are left to SetImageInfo, which writes them to the
  // picture.
  if (host == 6) return kSuccess;
  int32_t side = 0;
  if (host == 3 && TextWrapFacade::GetSide(ref, &side) && side != wrap.mWrapSide)
    if (ErrorCode e = TextWrapFacade::SetSide(ref, wrap.mWrapSide)) return fail(e);
  bool invert = false;
  if (wrap.mMode != 0 && TextWrapFacade::GetInvert(ref, &invert) && invert != (wrap.mFlags[2] != 0))
    if (ErrorCode e = TextWrapFacade::SetInvert(ref, wrap.mFlags[2] != 0)) return fail(e);
  double t = 0, l = 0, b = 0, r = 0;
  bool uniform = false;
  if (!TextWrapFacade::GetOffsets(ref, &t, &l, &b, &r, &uniform)) return kSuccess;
  const double* o = wrap.mOffsets;  // left, top, right, bottom
  if ((uniform && t == o[1] && o[0] == o[1] && o[1] == o[2] && o[2] == o[3]) ||
      (l == o[0] && t == o[1] && r == o[2] && b == o[3]))
    return kSuccess;
  ErrorCode e = TextWrapFacade::SetOffsets(ref, o[1], o[0], o[3], o[2]);
  return e ? fail(e) : kSuccess;
}

// Takes the document's default anchor settings from its workspace. Without a document the
// interface is null and Set changes nothing.
OzInlineItemInfo::OzInlineItemInfo(OzDocument* doc) {
  auto d = doc ? InterfacePtr<IDocument>(doc->QueryDocument()) : InterfacePtr<IDocument>();
  InterfacePtr<IAnchoredObjectData> defaults(d ? d->GetDocWorkSpace() : UIDRef(), IAnchoredObjectData::kDefaultIID);
  Set(defaults);
}

// Reads from the inline item that holds the page item, not from the page item. Without a valid
// owner, Set gets null and returns at once.
OzInlineItemInfo::OzInlineItemInfo(const OzPageItem& item) {
  OzInlineItem owner = item.GetOwningInlineItem();
  Set(Of<IAnchoredObjectData>(owner, owner.GetUID()));
}

void OzInlineItemInfo::Set(const IAnchoredObjectData* data) {
  if (!data) return;
  const auto& s = data->GetSettings();
  // The position in this array is the only link to the meaning of mSettings; ApplyTo unpacks the
  // same order by index, so both lists must change together.
  int32_t v[7] = {s.position, s.anchoredSide, s.alignment, s.anchorPoint, s.horizontalRef, s.verticalRef,
                  s.verticalAlignment};
  std::copy_n(v, 7, mSettings);
  mOffset = OzPoint{s.offset.x, s.offset.y};
  mSpace = s.spaceBefore;
  mFlags[0] = s.keepWithinFrame;
  mFlags[1] = s.preventManualPositioning;
  mFlags[2] = s.relativeToSpine;
}

// Writes to the owning inline item, as the constructor reads from it, and returns false for an
// item that has no such owner.
bool OzInlineItemInfo::ApplyTo(const OzPageItem& item) const {
  OzInlineItem owner = item.GetOwningInlineItem();
  IDataBase* db = owner.GetDataBase();
  if (!db || !owner.GetUID().IsValid()) return false;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kAnchoredObjectSettingsCmdBoss));
  if (!cmd) return false;
  cmd->SetItemList(UIDList(db, owner.GetUID()));
  cmd->SetUndoability(ICommand::kRegularUndo);
  // All settings are sent as one block, so the record's values replace every one copied below. To
  // change a single setting, read the record from the item first.
  IAnchoredObjectData::Settings s;
  s.position = mSettings[0];
  s.anchoredSide = mSettings[1];
  s.alignment = mSettings[2];
  s.anchorPoint = mSettings[3];
  s.horizontalRef = mSettings[4];
  s.verticalRef = mSettings[5];
  s.verticalAlignment = mSettings[6];
  s.offset = PMPoint(mOffset.x, mOffset.y);
  s.spaceBefore = mSpace;
  s.keepWithinFrame = mFlags[0];
  s.preventManualPositioning = mFlags[1];
  s.relativeToSpine = mFlags[2];
  InterfacePtr<IAnchoredObjectData>(cmd, IAnchoredObjectData::kDefaultIID)->SetSettings(s);
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(-1);
  return OzProcessCommand(cmd) == kSuccess;
}
