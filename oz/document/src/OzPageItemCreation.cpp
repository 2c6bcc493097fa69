// New page items made from their host-independent descriptions; the caller places them.
#include <cmath>

#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISwatchList.h"
#include "indesign/ITextFrame.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzUtils.h"

namespace {

using Attr = IGraphicStyleDescriptor;

// Used for data interfaces with a plain Set. For ITextInset the overload below wins, because a
// non-template function is preferred when both match equally. Both must stand before Apply, which
// picks between them when it is instantiated.
template <class Data, class Value>
void SetData(Data* data, const Value& v) {
  data->Set(v);
}
void SetData(ITextInset* data, const PMRect& v) { data->SetRectInset(v); }

// Runs a command on one item; its failure is the item's to bear (the error is cleared).
template <class Data, class Value>
void Apply(ClassID cls, IDataBase* db, UID item, const Value& v) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
  if (!cmd) return;
  cmd->SetItemList(UIDList(db, item));
  if (InterfacePtr<Data> data(cmd, Data::kDefaultIID); data) SetData(data.get(), v);
  OzProcessCommand(cmd);
}

// A colour that names no swatch counts as none.
bool IsNone(IDataBase* db, UID swatch) { return !swatch.IsValid() || swatch == SwatchUtils::GetNoneSwatchUID(db); }

}  // namespace

// Makes the bare frame first, then adds attributes, transform, lock, wrap and text settings as
// separate commands. Only a missing database or a failed creation gives an item with kInvalidUID.
// A later step that fails leaves the item in place without that setting.
OzPageItem OzDocument::CreatePageItem(const OzPageItemInfo& info) {
  OzPageItem result(this, kInvalidUID);
  IDataBase* db = GetDataBase();
  if (!db) return result;
  OzRect bounds = info.mBounds;
  // Converts a local copy, so the caller's record keeps its own coordinates.
  SpreadToNativeSpread(&bounds);
  const PMRect r = bounds.AsPMRect();
  // The cast rests on mKind alone, so a record marked kTextItem must really be an OzTextItemInfo.
  const auto* text = info.mKind == OzPageItemInfo::kTextItem ? static_cast<const OzTextItemInfo*>(&info) : nullptr;
  UID item;
  if (!text) {
    item = PathUtils::CreateSpline(db, r, info.mShape == 5 ? IPathGeometry::kOvalPath : IPathGeometry::kRectanglePath,
                                   info.mKind == OzPageItemInfo::kImageItem ? 2 : 1);
  } else {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCreateMultiColumnItemCmdBoss));
    InterfacePtr<ICreateMultiColumnItemCmdData> data(cmd, ICreateMultiColumnItemCmdData::kDefaultIID);
    if (data) {
      data->Set(db, kSplineItemClass, 3, PMPoint(r.left, r.top), PMPoint(r.right, r.bottom));
      data->SetColumns(text->mColumns, text->mGutter, 0);
      // The new frame's UID is known only after the command has run, from its item list. An empty
      // list counts as a failed creation.
      if (CmdUtils::ProcessCommand(cmd) == kSuccess && !cmd->GetItemList()->IsEmpty()) {
        item = cmd->GetItemList()->First();
        // The multi-column command is given just two corner points and makes a rectangular frame,
        // so an oval text frame needs this second command.
        if (info.mShape == 5) {
          InterfacePtr<ICommand> oval(CmdUtils::CreateCommand(kReplaceWithOvalCmdBoss));
          if (oval) {
            oval->SetItemList(UIDList(db, item));
            CmdUtils::ProcessCommand(oval);
          }
        }
      }
    }
    ErrorUtils::PMClearGlobalErrorCode();
  }
  if (!item.IsValid()) return result;
  result = OzPageItem(this, item);

  // Graphic attributes, applied together.
  InterfacePtr<ICommand> attrs(CmdUtils::CreateCommand(kApplyGraphicAttributesCmdBoss));
  InterfacePtr<IApplyGraphicAttributesCmdData> list(attrs, IApplyGraphicAttributesCmdData::kDefaultIID);
  int32_t count = 0;
  // Count rises only when the list exists. A count above 0 therefore also proves that attrs is not
  // null where it is used below.
  auto add = [&](Attr::Attribute a, double v) {
    if (list) list->Add(GraphicAttributeUtils::CreateAttribute(a, v)), count++;
  };
  static const ClassID kCorners[] = {kCornerEffect2, kCornerEffect3, kCornerEffect4};
  // Shapes 2 to 4 are rectangles with a corner effect: shape 3 takes kCorners[1], which is
  // kCornerEffect3.
  if (info.mShape >= 2 && info.mShape <= 4) {
    add(Attr::kCornerImpl, kCorners[info.mShape - 2].Get());
    // The record holds twice the radius, so a corner size of 10 becomes a radius of 5.
    // GetPageItemInfo doubles it again.
    if (info.mCornerSize != 0) add(Attr::kCornerRadius, info.mCornerSize * 0.5);
  }
  // With a weight of 0, stroke colour, tint, gap and type are all skipped, whatever the record
  // says.
  if (info.mStrokeWeight != 0) {
    add(Attr::kStrokeWeight, info.mStrokeWeight);
    add(Attr::kStrokeAlignment, 1);
    add(Attr::kStrokeColor, OzDocumentColor(this, info.mStrokeColor).GetColorID().Get());
    // Record tints are fractions and the attributes are percentages: 0.35 is written as 35. A tint
    // of 1.0 adds no attribute.
    if (info.mStrokeTint != 1.0) add(Attr::kStrokeTint, info.mStrokeTint * 100);
    if (UID gap = OzDocumentColor(this, info.mGapColor).GetColorID(); !IsNone(db, gap)) {
      add(Attr::kGapColor, gap.Get());
      if (info.mGapTint != 1.0) add(Attr::kGapTint, info.mGapTint * 100);
    }
    if (OzStrokeTypeID type = OzDocumentStrokeType(this, info.mStrokeType).GetStrokeTypeID(); type.IsSet()) {
      add(Attr::kStrokeTypeClass, type.classID);
      add(Attr::kStrokeType, type.uid);
    }
  }
  if (UID fill = OzDocumentColor(this, info.mFillColor).GetColorID(); !IsNone(db, fill))
    add(Attr::kFillColor, fill.Get());
  if (info.mFillTint != 1.0) add(Attr::kFillTint, info.mFillTint * 100);
  if (info.mGraphicFlag) add(Attr::kGraphicFlag, 1);
  if (info.mNonPrinting) add(Attr::kNonPrint, 1);
  if (info.mSuppressPrint && info.mKind == OzPageItemInfo::kImageItem) add(Attr::kSuppressPicturePrint, 1);
  if (count > 0) {
    attrs->SetItemList(UIDList(db, item));
    OzProcessCommand(attrs);
  }

  // A flip is a scale of -1. As its size is still 1, setitemxform adds no shift and the frame
  // turns over about its own centre.
  setitemxform(result, info.mFlipHorizontal ? -1 : 1, info.mFlipVertical ? -1 : 1, info.mSkew, info.mRotation,
               ICommand::kRegularUndo);
  if (info.mLocked) Apply<IBoolData>(kLockPositionCmdBoss, db, item, true);
  setitemtextwrap(result, info.mTextWrap, ICommand::kRegularUndo);
  ErrorUtils::PMClearGlobalErrorCode();

  if (text) {
    // Justification, baseline and column transform belong to the text column item, while the
    // insets go to the frame itself.
    auto frame = Get<IGraphicFrameData>(db, item);
    UID columns = frame ? frame->GetTextContentUID() : kInvalidUID;
    if (columns.IsValid()) {
      if (text->mVerticalJustification != 0) {
        Apply<IIntData>(kVerticalJustificationCmdBoss, db, columns, text->mVerticalJustification);
        // Value A is written only together with vertical justification 3; for other justifications
        // it is dropped.
        if (text->mVerticalJustification == 3 && text->mColumnValueA != 0)
          Apply<IRealData>(kColumnValueACmdBoss, db, columns, PMReal(text->mColumnValueA));
      }
      if (text->mFirstBaseline != 0)
        Apply<IIntData>(kFirstBaselineCmdBoss, db, columns, OzFirstBaselineMetric(text->mFirstBaseline));
      // Column value B is the frame's minimum first-baseline offset.
      const double valueB = text->mFirstBaselineOffset != 0 ? text->mFirstBaselineOffset : text->mColumnValueB;
      if (valueB != 0) Apply<IRealData>(kColumnValueBCmdBoss, db, columns, PMReal(valueB));
      if (text->mColumnRotation != 0 || text->mColumnSkew != 0)
        setitemxform(K2OzPageItemRef(this, columns), 1, 1, text->mColumnSkew, text->mColumnRotation,
                     ICommand::kRegularUndo);
      // The order is left, top, right, bottom, as PMRect takes it and GetTextItemInfo stores it.
      const double* in = text->mInsets;
      if (in[0] != 0 || in[1] != 0 || in[2] != 0 || in[3] != 0)
        Apply<ITextInset>(kTextInsetCmdBoss, db, item, PMRect(in[0], in[1], in[2], in[3]));
      ErrorUtils::PMClearGlobalErrorCode();
    }
  }
  return result;
}
