// Fitting frames to their contents: a text frame to the height of its text, a graphic
// frame to its (possibly rescaled) picture.
#include <algorithm>
#include <cmath>

#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/ITransform.h"
#include "oz/OzPageItem.h"
#include "oz/OzUtils.h"

namespace {

constexpr double kTiny = 1e-8;
constexpr int32_t kTransformModeItem = 2;

template <class T>
InterfacePtr<T> Of(IDataBase* db, UID uid) {
  return db && uid.IsValid() ? Get<T>(db, uid) : InterfacePtr<T>();
}

InterfacePtr<ICommand> Command(ClassID cls, IDataBase* db, UID item) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
  if (cmd) cmd->SetItemList(UIDList(db, item));
  return cmd;
}

// The part of the stroke that lies inside the frame's edge.
double StrokeInset(IDataBase* db, UID item) {
  auto d = Of<IGraphicStyleDescriptor>(db, item);
  PMReal weight = 0;
  if (!d || !GraphicAttributeUtils::GetStrokeWeight(d, &weight)) return 0;
  int32 alignment = 0;
  if (!GraphicAttributeUtils::GetStrokeAlignment(d, &alignment)) alignment = 0;
  switch (alignment) {
    case 1: return weight;  // inside
    case 2: return 0;       // outside
    default: return weight * 0.5;
  }
}

bool SetVerticalJustification(IDataBase* db, UID columns, int32_t vj) {
  auto cmd = Command(kVerticalJustificationCmdBoss, db, columns);
  if (!cmd) return false;
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(vj);
  return OzProcessCommand(cmd) == kSuccess;
}

// A picture frame's width or height in a fit: the content's size with its margins, at least
// a quarter point, capped by the frame. *fits is false when the content needs the whole size
// or more.
double Fitted(double needed, double minimum, double current, bool* fits) {
  *fits = true;
  if (needed < 0.24999999) return 0.25;
  if (minimum - kTiny > needed) return minimum;
  if (needed + kTiny >= current) return *fits = false, current;
  return needed;
}

}  // namespace

int32_t OzPageItem::ShrinkFrame(double width, double height) {
  IDataBase* db = GetDataBase();
  UID self = GetUID();
  auto geo = Of<IGeometry>(db, self);
  if (!geo) return -5;
  // Only finite sizes of no negative extent reach the command.
  auto bad = [](double v) { return v != kOzKeepValue && !(std::isfinite(v) && v >= 0); };
  if (bad(width) || bad(height)) return -3;
  PMRect r = TransformUtils::TransformRect(TransformUtils::InnerToPasteboard(db, self), geo->GetStrokeBoundingBox());
  if (width != kOzKeepValue) r.right = r.left + width;
  double d = 0;
  bool inline_ = IsInline();
  if (height != kOzKeepValue) {
    if (inline_) {
      // An item in text keeps its bottom, which sits on its line.
      d = (r.bottom - r.top) - height;
      r.top = r.bottom - height;
    } else {
      r.bottom = r.top + height;
    }
  }
  InterfacePtr<ICommand> resize(Command(kSetBoundingBoxCmdBoss, db, self));
  if (!resize) return -5;
  InterfacePtr<ISetBoundingBoxCmdData>(resize, ISetBoundingBoxCmdData::kDefaultIID)
      ->SetBoundingBoxData(r, kPasteboardCoordinates, 1);
  InterfacePtr<ICommand> run(resize);
  if (inline_ && std::fabs(d) >= kTiny && !ContainsText()) {
    // The picture moves with the frame's top edge, in the same step.
    InterfacePtr<ICommand> compound(CmdUtils::CreateCommand(kCompoundCommandBoss));
    InterfacePtr<ICmdCollection> list(compound, ICmdCollection::kDefaultIID);
    if (!list) return -5;
    list->Append(resize);
    auto h = Of<IHierarchy>(db, self);
    std::vector<UID> children = h ? h->GetChildren() : std::vector<UID>();
    if (!children.empty()) {
      UIDList moved(db);
      for (auto it = children.rbegin(); it != children.rend(); ++it) moved.Append(*it);
      InterfacePtr<ICommand> move(CmdUtils::CreateCommand(kTransformCmdBoss));
      if (!move) return -5;
      move->SetItemList(moved);
      InterfacePtr<ITransformCmdData>(move, ITransformCmdData::kDefaultIID)
          ->SetTransformData(kPasteboardCoordinates, PMPoint(0, 0), kTransformModeItem, PMMatrix::Translation(0, d));
      list->Append(move);
    }
    run = compound;
  }
  if (OzProcessCommand(run) == kSuccess) return 0;
  return -3;
}

int32_t OzPageItem::ShrinkFrameToContents(bool fitWidth, bool scaleToWidth, double hMargin, double minWidth,
                                          bool fitHeight, bool scaleToHeight, double vMargin, double minHeight) {
  IDataBase* db = GetDataBase();
  UID self = GetUID();
  auto geo = Of<IGeometry>(db, self);
  auto frame = Of<IGraphicFrameData>(db, self);
  if (!geo || !frame) return 0;
  const PMRect b = geo->GetStrokeBoundingBox();
  const double w = b.Width(), h = b.Height();
  minWidth = std::min(minWidth, w);
  minHeight = std::min(minHeight, h);
  const double s = StrokeInset(db, self);

  if (UID columns = frame->GetTextContentUID(); columns.IsValid()) {
    if (fitWidth && fitHeight) return -3;
    auto column = Of<ITextFrameColumn>(db, columns);
    if (!column || GetTextSpan() <= 0) return -1;
    auto sizer = Of<ITextColumnSizer>(db, columns);
    if (fitWidth || scaleToWidth || scaleToHeight || (sizer && sizer->GetNumberOfColumns() >= 2)) return -3;
    if (!fitHeight) return 0;
    ICommandSequence* seq = CmdUtils::BeginCommandSequence();
    // The text is measured top-aligned.
    auto options = Of<ITextFrameOptions>(db, columns);
    int32_t vj = options ? options->GetVerticalJustification() : 0;
    bool vjChanged = vj != 0 && SetVerticalJustification(db, columns, 0);
    TextComposer::Recompose(db, column->GetFrameListUID(), -1);
    int32_t result = -2;
    long first = 0, end = 0;
    GetTextRange(&first, &end);
    K2WaxLine line;
    if (end >= GetStoryLength() && TextComposer::LineAt(db, columns, int32_t(end - 1), &line)) {
      double p = line.bottom, q = line.second;
      if (std::fabs(p - q) < kTiny) {
        // A line without depth of its own: its tallest run gives it.
        double tallest = 0;
        for (const K2WaxRun& run : TextComposer::LineRuns(db, columns, line))
          if (run.height > tallest + kTiny) tallest = run.height;
        p += tallest;
      }
      // The line's bottom in the frame's inner coordinates.
      p = TransformUtils::InnerToParent(db, columns).Transform(PMPoint(0, p)).y;
      auto inset = Of<ITextInset>(db, self);
      double needed = s + (p - b.top + 2 * vMargin) + (inset ? double(inset->GetRectInset().bottom) : 0.0);
      if (needed < 2.0)
        needed = 2.0;
      else if (minHeight > needed)
        needed = minHeight;
      result = needed > h ? -2 : ShrinkFrame(kOzKeepValue, needed);
    }
    if (vjChanged) SetVerticalJustification(db, columns, vj);
    CmdUtils::EndCommandSequence(seq);
    return result;
  }

  if (!frame->IsGraphicFrame()) return 0;
  if (scaleToWidth && scaleToHeight) return -3;
  UIDRef image = GetImageUIDRef();
  auto bounds = Of<IGraphicBounds>(db, image.GetUID());
  if (!image.GetDataBase() || !bounds) return -1;
  const PMRect i = bounds->GetBounds();
  // A picture without area has nothing to measure (a scale from it would not be a number).
  if (!(i.Width() > 0) || !(i.Height() > 0)) return -1;
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  double sx = 1, sy = 1, skew = 0, rot = 0;
  TransformUtils::InnerToParent(db, image.GetUID()).Decompose(&sx, &sy, &skew, &rot, nullptr);
  auto limit = [](double v) { return v < 0.09999999 ? 0.1 : v > 10.00000001 ? 10.0 : v; };
  if (scaleToWidth) sy = sx = limit((w - 2 * s - 2 * hMargin) / i.Width());
  if (scaleToHeight) sx = sy = limit((h - 2 * s - 2 * vMargin) / i.Height());
  int32_t r = 0;
  bool fits = true;
  double newW = w, newH = h;
  if (fitWidth) {
    newW = Fitted(2 * s + i.Width() * std::fabs(sx) + 2 * hMargin, minWidth, w, &fits);
    if (!fits) r = -2;
  }
  if (fitHeight) {
    newH = Fitted(2 * s + i.Height() * std::fabs(sy) + 2 * vMargin, minHeight, h, &fits);
    if (!fits) r = -2;
  }
  if (scaleToWidth || scaleToHeight) SetImageScale(sx, sy);
  if (std::fabs(newW - w) >= kTiny || std::fabs(newH - h) >= kTiny) r = ShrinkFrame(newW, newH);
  CmdUtils::EndCommandSequence(seq);
  return r;
}
