// Fitting frames to their contents: a text frame to the height of its text, a graphic
// frame to its (possibly rescaled) picture.
#include <algorithm>
#include <cmath>

#include "indesign/ICommand.h"
#include "indesign/IItemCommands.h"
#include "indesign/IFrameListComposer.h"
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
#if !OZ_SIGILO_BUILD
constexpr int32_t kTransformModeItem = 2;
#endif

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

// The frame sizes ShrinkFrame takes in both builds: kOzKeepValue, or finite and not negative.
// The item whose frame shrinks, with the error ShrinkFrame gives: -5 without a geometry, -3
// for a size it does not take.
InterfacePtr<IGeometry> ShrinkTarget(IDataBase* db, UID item, double width, double height, int32_t* error) {
  auto taken = [](double v) { return v == kOzKeepValue || (std::isfinite(v) && v >= 0); };
  auto geo = Of<IGeometry>(db, item);
  *error = !geo ? -5 : !taken(width) || !taken(height) ? -3 : 0;
  if (*error) geo.reset();
  return geo;
}

#if !OZ_SIGILO_BUILD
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
#endif

}  // namespace

#if OZ_SIGILO_BUILD
namespace {

// The command sequence of one fit: opened when first needed, closed on every way out.
class FitSequence {
 public:
  FitSequence() = default;
  FitSequence(const FitSequence&) = delete;
  FitSequence& operator=(const FitSequence&) = delete;
  ~FitSequence() { Close(); }
  void Open() {
    if (!mSeq) mSeq = CmdUtils::BeginCommandSequence();
  }
  void Close() {
    if (mSeq) CmdUtils::EndCommandSequence(mSeq);
    mSeq = nullptr;
  }

 private:
  ICommandSequence* mSeq = nullptr;
};

// The largest descent of the line's characters (its last, the line's end, left out).
double LargestDescent(IDataBase* db, UID story, const K2WaxLine& line) {
  auto model = Of<ITextModel>(db, story);
  double largest = 0;
  for (int32_t i = line.start; model && i < line.start + line.span - 1; i++) {
    PMReal size = 0, ascent = 0, descent = 0;
    if (K2GetDrawingStyle(model.get(), i, &size, &ascent, &descent) && descent > largest + kTiny) largest = descent;
  }
  return largest;
}

// The bottom of the frame's text, in the frame's inner coordinates; false when the frame
// does not hold the story's text to its end.
bool TextBottom(const OzPageItem& item, UID columns, double* bottom) {
  IDataBase* db = item.GetDataBase();
  auto column = Of<ITextFrameColumn>(db, columns);
  if (!column) return false;
  if (auto composer = Of<IFrameListComposer>(db, column->GetFrameListUID())) composer->RecomposeThruNthFrame(-1);
  long start = 0, end = 0;
  item.GetTextRange(&start, &end);
  K2WaxLine line;
  if (end < item.GetStoryLength() || end <= 0 || !TextComposer::LineAt(db, columns, int32_t(end - 1), &line))
    return false;
  double y = line.bottom;
  if (std::fabs(line.second - y) < kTiny) {
    auto list = Of<IFrameList>(db, column->GetFrameListUID());
    y += LargestDescent(db, list ? list->GetTextModelUID() : kInvalidUID, line);
  }
  *bottom = TransformUtils::InnerToParent(db, columns).Transform(PMPoint(0, y)).y;
  return true;
}

}  // namespace

int32_t OzPageItem::ShrinkFrame(double maxWidth, double maxHeight) {
  IDataBase* db = GetDataBase();
  UID self = GetUID();
  int32_t error;
  auto geo = ShrinkTarget(db, self, maxWidth, maxHeight, &error);
  if (!geo) return error;
  const PMRect b = geo->GetStrokeBoundingBox();
  double w = b.Width(), h = b.Height();
  bool changed = false;
  if (maxWidth != kOzKeepValue && w > maxWidth) w = maxWidth, changed = true;
  if (maxHeight != kOzKeepValue && h > maxHeight) h = maxHeight, changed = true;
  if (!changed) return 0;
  auto cmd = Command(kResizeItemsCmdBoss, db, self);
  InterfacePtr<IResizeItemsCmdData> data(cmd, IResizeItemsCmdData::kDefaultIID);
  if (!data) return -5;
  data->Set(w, h);
  // The resize keeps the inner top left. An item in text hangs from its reference point on
  // the line, its bottom left: it goes back onto it, in the same undo step.
  const bool inText = IsInline();
  auto reference = [&] {
    const PMRect r = geo->GetStrokeBoundingBox();
    return TransformUtils::InnerToPasteboard(db, self).Transform(PMPoint(r.left, inText ? r.bottom : r.top));
  };
  const PMPoint before = reference();
  FitSequence seq;
  if (inText) seq.Open();
  if (OzProcessCommand(cmd) != kSuccess) return -3;
  const PMPoint after = reference();
  if (std::fabs(before.x - after.x) < kTiny && std::fabs(before.y - after.y) < kTiny) return 0;
  return Move(before.x - after.x, before.y - after.y) ? 0 : -3;
}

int32_t OzPageItem::ShrinkFrameToContents(bool shrinkWidth, bool fitWidth, double marginWidth, double minWidth,
                                          bool shrinkHeight, bool fitHeight, double marginHeight, double minHeight) {
  IDataBase* db = GetDataBase();
  UID self = GetUID();
  auto geo = Of<IGeometry>(db, self);
  if (!geo) return -5;
  const PMRect box = geo->GetStrokeBoundingBox();
  const double W = box.Width(), H = box.Height();
  minWidth = std::min(W, minWidth);
  minHeight = std::min(H, minHeight);
  const double s = StrokeInset(db, self);
  auto frame = Of<IGraphicFrameData>(db, self);
  FitSequence seq;
  bool tooSmall = false;  // the content needs more room than the frame has
  double newWidth = -1, newHeight = -1;

  if (UID columns = frame ? frame->GetTextContentUID() : kInvalidUID; columns.IsValid()) {
    if (shrinkWidth && shrinkHeight) return -3;
    if (GetTextSpan() < 1) return -1;
    auto sizer = Of<ITextColumnSizer>(db, columns);
    if (shrinkWidth || fitWidth || fitHeight || (sizer && sizer->GetNumberOfColumns() > 1)) return -3;
    if (!shrinkHeight) return 0;
    // The text is measured top-aligned.
    auto options = Of<ITextFrameOptions>(db, columns);
    const int32_t vj = options ? options->GetVerticalJustification() : 0;
    bool vjChanged = false;
    if (vj != 0) {
      seq.Open();
      vjChanged = SetVerticalJustification(db, columns, 0);
    }
    double bottom = 0;
    if (TextBottom(*this, columns, &bottom)) {
      auto inset = Of<ITextInset>(db, self);
      newHeight = std::max(2.0, bottom - box.top) + 2 * marginHeight + s +
                  (inset ? double(inset->GetRectInset().bottom) : 0.0);
    } else {
      tooSmall = true;
    }
    if (vjChanged) SetVerticalJustification(db, columns, vj);
  } else if (frame && frame->IsGraphicFrame()) {
    if (fitWidth && fitHeight) return -3;
    UIDRef image = GetImageUIDRef();
    auto bounds = Of<IGraphicBounds>(db, image.GetUID());
    if (!image.GetDataBase() || !bounds) return -1;
    const PMRect i = bounds->GetBounds();
    if (!(i.Width() > 0) || !(i.Height() > 0)) return -1;
    double sx = 1, sy = 1, skew = 0, rot = 0;
    TransformUtils::InnerToParent(db, image.GetUID()).Decompose(&sx, &sy, &skew, &rot, nullptr);
    if ((fitWidth || fitHeight) && (shrinkWidth || shrinkHeight)) seq.Open();
    auto limit = [](double v) { return std::clamp(v, 0.1, 10.0); };
    if (fitWidth) SetImageScale(limit((W - 2 * (s + marginWidth)) / i.Width()), limit((W - 2 * (s + marginWidth)) / i.Width()));
    if (fitHeight)
      SetImageScale(limit((H - 2 * (s + marginHeight)) / i.Height()), limit((H - 2 * (s + marginHeight)) / i.Height()));
    // The frame follows the picture at the scale it had before.
    if (shrinkWidth) newWidth = std::max(0.25, i.Width() * std::fabs(sx)) + 2 * (s + marginWidth);
    if (shrinkHeight) newHeight = std::max(0.25, i.Height() * std::fabs(sy)) + 2 * (s + marginHeight);
  } else {
    return 0;
  }

  OzRect b;
  GetBounds(b);
  bool changed = false;
  if (b.left < 0) b.right -= b.left, b.left = 0, changed = true;
  if (b.top < 0) b.bottom -= b.top, b.top = 0, changed = true;
  if (newHeight >= 0) {
    newHeight = std::max(newHeight, minHeight);
    if (newHeight > H + kTiny)
      tooSmall = true;
    else if (newHeight < H - kTiny)
      b.bottom = b.top + newHeight, changed = true;
  }
  if (newWidth >= 0) {
    newWidth = std::max(newWidth, minWidth);
    if (newWidth > W + kTiny)
      tooSmall = true;
    else if (newWidth < W - kTiny)
      b.right = b.left + newWidth, changed = true;
  }
  if (changed) {
    bool set = SetBounds(b);
    seq.Close();
    return set ? 0 : -3;
  }
  return tooSmall ? -2 : 0;
}

#else

int32_t OzPageItem::ShrinkFrame(double width, double height) {
  IDataBase* db = GetDataBase();
  UID self = GetUID();
  int32_t error;
  auto geo = ShrinkTarget(db, self, width, height, &error);
  if (!geo) return error;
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
#endif
