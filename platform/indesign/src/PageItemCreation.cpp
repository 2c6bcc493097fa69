// The creation side of page items: splines made without a parent, the multi-column item
// command, the oval path command, applying graphic attributes, and the column settings of
// text frames.
#include <cmath>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ITextFrame.h"

namespace {

using k2::Fail;

constexpr ImplementationID kCreateMultiColumnItemCmdImpl{0x1F204};
constexpr ImplementationID kCreateMultiColumnItemCmdDataImpl{0x1F205};
constexpr ImplementationID kReplaceWithOvalCmdImpl{0x1F206};
constexpr ImplementationID kApplyGraphicAttributesCmdImpl{0x1F207};
constexpr ImplementationID kApplyGraphicAttributesCmdDataImpl{0x1F208};
constexpr ImplementationID kFirstBaselineCmdImpl{0x1F209};
constexpr ImplementationID kColumnValueACmdImpl{0x1F20A};
constexpr ImplementationID kColumnValueBCmdImpl{0x1F20B};

using k2::Finite;

class CreateMultiColumnItemCmdData : public CPMUnknown<ICreateMultiColumnItemCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(IDataBase* db, ClassID itemClass, int32 value, const PMPoint& leftTop, const PMPoint& rightBottom) override {
    fDB = db;
    fClass = itemClass;
    fValue = value;
    fLeftTop = leftTop;
    fRightBottom = rightBottom;
  }
  void SetColumns(int32 count, PMReal gutter, int32 setting) override {
    fColumns = count;
    fGutter = gutter;
    fSetting = setting;
  }
  IDataBase* GetDataBase() const override { return fDB; }
  ClassID GetItemClass() const override { return fClass; }
  // The corners are passed on as given, not sorted. Corners (100, 50) and (40, 90) make a box of
  // width -60, which the Do of CreateMultiColumnItemCmd refuses.
  PMRect GetBounds() const override { return PMRect(fLeftTop.x, fLeftTop.y, fRightBottom.x, fRightBottom.y); }
  int32 GetColumnCount() const override { return fColumns; }
  PMReal GetGutter() const override { return fGutter; }
  void SetParent(UID layer) override { fParent = layer; }
  UID GetParent() const override { return fParent; }
  // Raises fOptions so that the command can tell options that were given from the zero defaults.
  // Without this call the new frame keeps the options it was created with. Ranges are checked
  // later, in the command's Do.
  void SetTextOptions(int32 firstBaselineMetric, PMReal minFirstBaselineOffset, int32 verticalJustification) override {
    fOptions = true;
    fBaseline = firstBaselineMetric;
    fMinOffset = minFirstBaselineOffset;
    fVJ = verticalJustification;
  }
  IDataBase* fDB = nullptr;
  bool fOptions = false;
  int32 fBaseline = 0, fVJ = 0;
  PMReal fMinOffset = 0;
  UID fParent;
  ClassID fClass;
  // With one column here and a gutter of 12 below, a caller that never calls SetColumns still
  // passes the command's column checks.
  int32 fValue = 0, fColumns = 1, fSetting = 0;
  PMPoint fLeftTop, fRightBottom;
  PMReal fGutter = 12;
};

// A text frame in the given spread layer, or without a parent: a spline holding a
// multi-column item and a new story.
class CreateMultiColumnItemCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Text Frame"); }
  void Do() override {
    InterfacePtr<ICreateMultiColumnItemCmdData> data(this, ICreateMultiColumnItemCmdData::kDefaultIID);
    IDataBase* db = data ? data->GetDataBase() : nullptr;
    PMRect r = data ? data->GetBounds() : PMRect();
    // The order of the tests matters: db is null when data is missing, so the later reads through
    // data are reached only when it exists. A box of zero width or height is accepted, a negative
    // one is not.
    if (!db || data->GetItemClass() != kSplineItemClass || !Finite(r) || r.Width() < 0 || r.Height() < 0 ||
        data->GetColumnCount() < 1 || !std::isfinite(data->GetGutter()) || data->GetGutter() < 0)
      return Fail();
    INewFrameCmdData::Params p;
    p.bounds = r;
    p.textFrame = true;
    p.columns = data->GetColumnCount();
    p.gutter = data->GetGutter();
    UID parent = data->GetParent();
    // An invalid parent is a legal request and makes a frame without a parent. A valid one has to
    // be a spread layer, so a group or another frame is refused.
    if (parent.IsValid() && !Get<ISpreadLayer>(db, parent)) return Fail();
    // The data class has no getter for the text options, so its fields are read directly. The cast
    // holds because RegisterCreationClasses binds this interface on the command to
    // CreateMultiColumnItemCmdData. Binding another implementation there would break it.
    auto* options = static_cast<CreateMultiColumnItemCmdData*>(data.get());
    // Checked before NewFrame, so a refused option leaves no half-configured frame behind. The
    // offset only has to be finite, so a negative one passes.
    if (options->fOptions && (options->fBaseline < 0 || options->fBaseline > 5 || !std::isfinite(options->fMinOffset) ||
                              options->fVJ < ITextFrameOptions::kVJTop || options->fVJ > ITextFrameOptions::kVJJustify))
      return Fail();
    UID frame = k2::NewFrame(db, parent, p);
    if (!frame.IsValid()) return Fail();
    if (options->fOptions) {
      // The options belong to the multi-column item, not to the spline that NewFrame returns, so
      // the column is reached through the frame's text content UID.
      auto content = Get<IGraphicFrameData>(db, frame);
      auto column = content ? Get<ITextFrameOptions>(db, content->GetTextContentUID()) : InterfacePtr<ITextFrameOptions>();
      if (!column) return Fail();
      column->SetFirstBaselineMetric(options->fBaseline);
      // The minimum first baseline offset is kept as column value B, the same setting that
      // kColumnValueBCmdBoss changes on an existing column.
      column->SetColumnValueB(options->fMinOffset);
      column->SetVerticalJustification(options->fVJ);
    }
    // The item list serves as the command's result: it names the new spline, not the multi-column
    // item inside it.
    SetItemList(UIDList(db, frame));
  }
};

// Gives the items in the list an oval path of their bounds.
class ReplaceWithOvalCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Only the path kind is switched. No points are computed here and the item's bounds are not
  // written.
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    if (!db || GetItemList()->IsEmpty()) return Fail();
    for (UID u : GetItemList()->UIDs()) {
      auto path = Get<IPathGeometry>(db, u);
      if (!path) return Fail();
      path->SetPathKind(IPathGeometry::kOvalPath);
    }
  }
};

class ApplyGraphicAttributesCmdData : public CPMUnknown<IApplyGraphicAttributesCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Add(const K2GraphicAttribute& a) override { f.push_back(a); }
  const std::vector<K2GraphicAttribute>& Get() const override { return f; }
  std::vector<K2GraphicAttribute> f;
};

// Applies every attribute of the list to every item, or none when one cannot take them.
class ApplyGraphicAttributesCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Apply Attributes"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IApplyGraphicAttributesCmdData> data(this, IApplyGraphicAttributesCmdData::kDefaultIID);
    if (!db || !data || GetItemList()->IsEmpty()) return Fail();
    for (const K2GraphicAttribute& a : data->Get())
      if (!std::isfinite(a.value)) return Fail();
    // This pass has to finish before the loop below writes its first value. Merging the two loops
    // would leave earlier items changed when a later one has no style descriptor.
    for (UID u : GetItemList()->UIDs())
      if (!Get<IGraphicStyleDescriptor>(db, u)) return Fail();
    for (UID u : GetItemList()->UIDs()) {
      auto d = Get<IGraphicStyleDescriptor>(db, u);
      // Attributes are set in list order, so when one is listed twice its later value is set last.
      for (const K2GraphicAttribute& a : data->Get()) d->Set(a.attribute, a.value);
    }
  }
};

// The column settings of the multi-column items in the list.
template <class Data, class Apply>
class ColumnSettingCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Data is the interface that carries the value, and Apply checks it and writes it, returning
  // false to refuse. The options are looked up on the listed UID itself, so the list must name
  // multi-column items; a text frame's spline is not followed to its column here.
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<Data> value(this, Data::kDefaultIID);
    if (!db || !value || GetItemList()->IsEmpty()) return Fail();
    for (UID u : GetItemList()->UIDs()) {
      auto options = Get<ITextFrameOptions>(db, u);
      if (!options || !Apply()(options, value->Get())) return Fail();
    }
  }
};

// The setter sits behind the range test, so a refused value writes nothing: 5 is stored and gives
// true, 6 gives false. The comma expression turns the setter call into true.
struct FirstBaseline {
  bool operator()(ITextFrameOptions* o, int32 v) const { return v >= 0 && v <= 5 && (o->SetFirstBaselineMetric(v), true); }
};
struct ValueA {
  bool operator()(ITextFrameOptions* o, PMReal v) const { return std::isfinite(v) && (o->SetColumnValueA(v), true); }
};
struct ValueB {
  bool operator()(ITextFrameOptions* o, PMReal v) const { return std::isfinite(v) && (o->SetColumnValueB(v), true); }
};

}  // namespace

K2GraphicAttribute GraphicAttributeUtils::CreateAttribute(IGraphicStyleDescriptor::Attribute a, PMReal v) {
  // Only stroke alignment gets an attribute class; the others carry kInvalidClass.
  // ApplyGraphicAttributesCmd works from the attribute and value alone, so it applies both kinds
  // alike.
  return K2GraphicAttribute{a == IGraphicStyleDescriptor::kStrokeAlignment ? kStrokeAlignmentAttrBoss : kInvalidClass, a, v};
}

// Makes a spline without a parent and returns its UID, or kInvalidUID when the input is refused or
// creation fails. A frameSetting of 1 marks the content as unassigned and 2 marks it as assigned;
// other values are refused before anything is created.
UID PathUtils::CreateSpline(IDataBase* db, const PMRect& bounds, int32 pathKind, int32 frameSetting) {
  if (!db || !Finite(bounds) || bounds.Width() < 0 || bounds.Height() < 0 || frameSetting < 1 || frameSetting > 2)
    return kInvalidUID;
  INewFrameCmdData::Params p;
  p.bounds = bounds;
  UID spline = k2::NewFrame(db, kInvalidUID, p);
  if (auto path = spline.IsValid() ? Get<IPathGeometry>(db, spline) : InterfacePtr<IPathGeometry>())
    path->SetPathKind(pathKind);
  if (auto frame = spline.IsValid() ? Get<IGraphicFrameData>(db, spline) : InterfacePtr<IGraphicFrameData>())
    frame->SetContentUnassigned(frameSetting == 1);
  return spline;
}

void k2::RegisterCreationClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<CreateMultiColumnItemCmdData>(kCreateMultiColumnItemCmdDataImpl);
  M::RegisterImpl<ApplyGraphicAttributesCmdData>(kApplyGraphicAttributesCmdDataImpl);
  // The part list ties the data implementation to the command under the interface ID that Do asks
  // for. Without that entry the lookup on the command finds no data and Do fails.
  RegisterCommand<CreateMultiColumnItemCmd>(
      kCreateMultiColumnItemCmdBoss, kCreateMultiColumnItemCmdImpl,
      {{ICreateMultiColumnItemCmdData::kDefaultIID, kCreateMultiColumnItemCmdDataImpl}});
  RegisterCommand<ReplaceWithOvalCmd>(kReplaceWithOvalCmdBoss, kReplaceWithOvalCmdImpl);
  RegisterCommand<ApplyGraphicAttributesCmd>(
      kApplyGraphicAttributesCmdBoss, kApplyGraphicAttributesCmdImpl,
      {{IApplyGraphicAttributesCmdData::kDefaultIID, kApplyGraphicAttributesCmdDataImpl}});
  RegisterCommand<ColumnSettingCmd<IIntData, FirstBaseline>>(kFirstBaselineCmdBoss, kFirstBaselineCmdImpl,
                                                             {{IIntData::kDefaultIID, kIntDataImpl}});
  // Column values A and B both travel as IRealData; only the functor in the template decides which
  // setting is written.
  RegisterCommand<ColumnSettingCmd<IRealData, ValueA>>(kColumnValueACmdBoss, kColumnValueACmdImpl,
                                                       {{IRealData::kDefaultIID, kRealDataImpl}});
  RegisterCommand<ColumnSettingCmd<IRealData, ValueB>>(kColumnValueBCmdBoss, kColumnValueBCmdImpl,
                                                       {{IRealData::kDefaultIID, kRealDataImpl}});
}
