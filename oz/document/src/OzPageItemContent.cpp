// The text and picture content of page items: threads, the text a frame shows, placing
// pictures and positioning them in their frames.
#include <algorithm>
#include <cmath>

#include "indesign/ICommand.h"
#include "indesign/IDFile.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IHierarchy.h"
#include "indesign/IScrapItem.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITransform.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzUtils.h"
#include "oz/tstring.h"

namespace {

constexpr int32_t kTransformModeItem = 2;

// An exact comparison is right because callers pass the marker itself and never a computed value.
bool IsKeep(double v) { return v == kOzKeepValue; }

template <class T>
InterfacePtr<T> Of(const K2OzPageItemRef& item, UID uid) {
  // Null for a missing database or an invalid UID lets lookups be chained with one test at the
  // end.
  IDataBase* db = item.GetDataBase();
  return db && uid.IsValid() ? Get<T>(db, uid) : InterfacePtr<T>();
}

// The command is only prepared here; the caller adds its data and processes it. It is null when
// the host cannot create it.
InterfacePtr<ICommand> Command(ClassID cls, IDataBase* db, UID item) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
  if (cmd) cmd->SetItemList(UIDList(db, item));
  return cmd;
}

UID ColumnsOf(const OzPageItem& item) {
  auto frame = Of<IGraphicFrameData>(item, item.GetUID());
  return frame ? frame->GetTextContentUID() : kInvalidUID;
}

// The frame and image of a picture item, with the image's bounds; false when there is none
// or its bounds have no area (a scale from them would not be a number).
bool Picture(const OzPageItem& item, UID* frame, UID* image, PMRect* f, PMRect* i) {
  // The frame's box is in the frame's coordinates and the image's in its own, so the two can be
  // compared only through the image's matrix. The outputs are written before the area test and
  // count only when the result is true.
  UIDRef ref = item.GetImageUIDRef();
  if (!ref.GetDataBase() || !ref.GetUID().IsValid()) return false;
  auto bounds = Of<IGraphicBounds>(item, ref.GetUID());
  auto geo = Of<IGeometry>(item, item.GetUID());
  if (!bounds || !geo) return false;
  *frame = item.GetUID();
  *image = ref.GetUID();
  *f = geo->GetStrokeBoundingBox();
  *i = bounds->GetBounds();
  return i->Width() > 0 && i->Height() > 0 && f->Width() > 0 && f->Height() > 0;
}

}  // namespace

IMultiColumnTextFrame* OzPageItem::QueryMultiColumnTextFrame() const {
  if (IsTableCell()) return nullptr;
  // forget gives up the smart pointer's reference without releasing it, so the caller owns the
  // result.
  return Of<IMultiColumnTextFrame>(*this, ColumnsOf(*this)).forget();
}

// A cell has a thread of its own, found by its grid ID. A frame gets the thread of the whole
// story, shared by all the frames it runs through. The caller owns the reference.
IStoryThread* OzPageItem::QueryStoryThread() const {
  if (IsTableCell()) {
    InterfacePtr<ITableModel> model(QueryTableModel());
    InterfacePtr<ITableTextThreads> threads(model, ITableTextThreads::kDefaultIID);
    return threads ? threads->QueryThread(GetGridID()) : nullptr;
  }
  InterfacePtr<IMultiColumnTextFrame> columns(QueryMultiColumnTextFrame());
  return columns ? Of<IStoryThread>(*this, columns->GetFrameListUID()).forget() : nullptr;
}

int32_t OzPageItem::GetStoryLength() const {
  InterfacePtr<IStoryThread> thread(QueryStoryThread());
  // The thread's span includes its closing character, which is not counted: a span of 12 gives 11,
  // and an empty story with a span of 1 gives 0.
  return thread ? std::max(thread->GetTextSpan() - 1, 0) : 0;
}

// The range runs from start up to but not including end, and for a frame it covers only the text
// that the frame shows. Either pointer may be null.
void OzPageItem::GetTextRange(long* start, long* end) const {
  int32_t s = 0, n = 0, total = 0;
  InterfacePtr<IStoryThread> thread(QueryStoryThread());
  if (thread) total = thread->GetTextSpan();
  if (IsTableCell()) {
    // A cell's text is composed while its row is laid out in some frame.
    InterfacePtr<ITableModel> model(QueryTableModel());
    InterfacePtr<ITableLayout> layout(model, ITableLayout::kDefaultIID);
    GridAddress a = model ? model->GetGridAddress(GetGridID()) : GridAddress();
    // A cell whose row is in no frame keeps n at 0, so its range is empty although the thread may
    // hold text.
    if (layout && layout->GetRowFrameUID(a.row).IsValid()) n = total;
  } else if (auto column = Of<ITextFrameColumn>(*this, ColumnsOf(*this))) {
    s = column->TextStart();
    n = column->TextSpan();
  }
  // A range that reaches the end of the thread drops the closing character: with total 101, s 60
  // and n 41 the length becomes 40 and the end 100. A frame in mid-story, say s 0 and n 60, is
  // left alone. The lower limit of 0 covers a frame that starts at or past the end.
  if (thread && total <= s + n) n = std::max(total - s - 1, 0);
  if (start) *start = s;
  if (end) *end = s + n;
}

int32_t OzPageItem::GetTextSpan() const {
  long s = 0, e = 0;
  GetTextRange(&s, &e);
  return int32_t(e - s);
}

int32_t OzPageItem::GetTextStart() const {
  long s = 0;
  GetTextRange(&s, nullptr);
  return int32_t(s);
}

namespace {

// Steps through the story's frame list from the item's own text columns. An invalid UID from the
// list marks the end of the thread and gives gNull, as do cells and items without text.
OzPageItem Neighbour(const OzPageItem& item, int32_t step) {
  if (item.IsTableCell()) return OzPageItem::gNull;
  IDataBase* db = item.GetDataBase();
  UID columns = ColumnsOf(item);
  auto mc = Of<IMultiColumnTextFrame>(item, columns);
  auto list = mc ? Of<IFrameList>(item, mc->GetFrameListUID()) : InterfacePtr<IFrameList>();
  if (!list) return OzPageItem::gNull;
  UID next = list->GetNthFrameUID(list->GetFrameIndex(columns) + step);
  if (!next.IsValid() || !Get<IMultiColumnTextFrame>(db, next)) return OzPageItem::gNull;
  // The list names the text side of each frame, so the entry is traced up to the graphic frame
  // that callers know as the page item.
  UID frame = itemref_findface(db, next, IID_IGRAPHICFRAMEDATA);
  return frame.IsValid() ? OzPageItem(item.GetDocument(), frame) : OzPageItem::gNull;
}

}  // namespace

OzPageItem OzPageItem::GetNextTextItem() const { return Neighbour(*this, 1); }
OzPageItem OzPageItem::GetPrevTextItem() const { return Neighbour(*this, -1); }

// Makes the host lay out the text again by giving it values that it already has: first the
// vertical justification, then the bounds. Cells and frames without text are left alone.
void OzPageItem::InvalidateComposition() {
  IDataBase* db = GetDataBase();
  UID columns = ColumnsOf(*this);
  if (IsTableCell() || !columns.IsValid()) return;
  // With a justification of 0 the pair of commands below would set the same value twice and change
  // nothing, so it is skipped.
  if (auto options = Get<ITextFrameOptions>(db, columns); options && options->GetVerticalJustification() != 0) {
    int32_t vj = options->GetVerticalJustification();
    // The old value is saved before the loop, because the first command overwrites it. The order
    // matters: 0 makes a real change, and vj then restores the setting.
    for (int32_t value : {0, vj}) {
      auto cmd = Command(kVerticalJustificationCmdBoss, db, columns);
      if (!cmd) break;
      cmd->SetUndoability(ICommand::kRegularUndo);
      InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(value);
      OzProcessCommand(cmd);
    }
  }
  // The frame is given the bounds it has: its text is laid out again. The host's
  // set-bounding-box command takes the box in the parent's coordinates here.
  auto geo = Get<IGeometry>(db, GetUID());
  auto cmd = geo ? Command(kSetBoundingBoxCmdBoss, db, GetUID()) : InterfacePtr<ICommand>();
  if (!cmd) return;
  PMRect box = TransformUtils::TransformRect(geo->GetInnerToParentMatrix(), geo->GetStrokeBoundingBox());
  PMRect inner = geo->GetStrokeBoundingBox();
  PMPoint c((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  // Only the centre comes from the parent box; the size comes from the inner one. The parent box
  // of a frame turned by 90 degrees has width and height swapped, and using it would resize the
  // frame instead of leaving it as it was.
  PMRect r(c.x - inner.Width() / 2, c.y - inner.Height() / 2, c.x + inner.Width() / 2, c.y + inner.Height() / 2);
  InterfacePtr<ISetBoundingBoxCmdData>(cmd, ISetBoundingBoxCmdData::kDefaultIID)
      ->SetBoundingBoxData(r, kParentCoordinates, 1);
  OzProcessCommand(cmd);
}

// The picture is the first child of a frame that has no text object; the kind of that child is not
// examined. In the other cases the UIDRef is empty, and callers test its database and UID.
UIDRef OzPageItem::GetImageUIDRef() const {
  if (IsTableCell()) return UIDRef();
  IDataBase* db = GetDataBase();
  auto frame = Of<IGraphicFrameData>(*this, GetUID());
  auto h = Of<IHierarchy>(*this, GetUID());
  if (!frame || !h || frame->GetTextContentUID().IsValid() || h->GetChildCount() == 0) return UIDRef();
  return UIDRef(db, h->GetChildUID(0));
}

// The path is cleared first, so after a false result it is empty and never holds an old value.
bool OzPageItem::GetContentsLinkPath(tstring& path) const {
  path.clear();
  // The link hangs on something inside the frame, so the search starts below the item.
  UID holder = FindFirstChildWith(IID_IDATALINKREFERENCE);
  auto ref = Of<IDataLinkReference>(*this, holder);
  auto link = ref ? Of<IDataLink>(*this, ref->GetUID()) : InterfacePtr<IDataLink>();
  if (!link) return false;
  PMString name = link->GetFullName();
  if (name.NumUTF16TextChars() == 0) return false;
  // The length is in UTF-16 units, as append needs: a character outside the basic plane counts as
  // two.
  path.append(reinterpret_cast<const UniChar*>(name.GetUTF16Buffer()), size_t(name.NumUTF16TextChars()));
  return true;
}

#if OZ_SIGILO_BUILD
// The caller's file is assigned only when the linked file exists; otherwise it keeps its value.
bool OzPageItem::GetContentsLinkFile(OzFile& file) const {
  tstring path;
  if (!GetContentsLinkPath(path)) return false;
  OzFile linked(path, nullptr);
  if (!linked.exists()) return false;
  file = linked;
  return true;
}
#endif

bool OzPageItem::GetPDFImportSettings(long* page, long* crop) const {
  UIDRef image = GetImageUIDRef();
  auto pdf = Of<IPDFAttributes>(*this, image.GetUID());
  if (!image.GetDataBase() || !pdf) return false;
  // The host counts pages from 0 and the caller from 1, so a stored 0 is returned as 1.
  if (page) *page = pdf->GetPageNumber() + 1;
  if (crop) {
    // Host values 6, 5 and 4 become 0, 2 and 3; whatever else the host reports becomes 1.
    int32_t host = pdf->GetCrop();
    *crop = host == 6 ? 0 : host == 5 ? 2 : host == 4 ? 3 : 1;
  }
  return true;
}

// Only the picture goes and the frame stays. A text frame yields no image reference, so its story
// is not touched.
void OzPageItem::DeleteContents() {
  UIDRef image = GetImageUIDRef();
  auto scrap = Of<IScrapItem>(*this, image.GetUID());
  if (!image.GetDataBase() || !scrap) return;
  InterfacePtr<ICommand> cmd(scrap->GetDeleteCmd());
  OzProcessCommand(cmd);
}

bool OzPageItem::PlaceFile(const tstring& path, unsigned long flags) {
  OzFile file(path, nullptr);
  // A folder also exists as a path, so it has to be turned away separately.
  if (!file.exists() || file.isfolder()) return false;
  return PlaceFile(file, flags);
}

// Importing and replacing are two commands inside one abortable sequence, so a failure in either
// takes back both and leaves no stray import in the document.
bool OzPageItem::PlaceFile(const OzFile& file, unsigned long flags) {
  IDataBase* db = GetDataBase();
  if (!db || IsTableCell()) return false;
  IDFile host;
  file.copy(&host);
  std::string uri;
  if (!URIUtils::IDFileToURI(host, uri)) return false;
  // From here on each way out must either abort or end the sequence, or it would stay open in the
  // host.
  IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
  if (!seq) return false;
  InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportResourceCmdBoss));
  bool imported = false;
  if (import) {
    auto& p = InterfacePtr<IImportResourceCmdData>(import, IImportResourceCmdData::kDefaultIID)->GetParams();
    p.db = db;
    p.uri = uri;
    p.uiFlags = (flags & kOzPlaceWithUI) ? 2 : 0;
    p.optionA = (flags & kOzPlaceOptionA) != 0;
    p.optionB = (flags & kOzPlaceOptionB) != 0;
    // The import is given no target; the replace command further down puts the new item in its
    // place.
    p.target = kInvalidUID;
    InterfacePtr<IBoolData>(import, IBoolData::kDefaultIID)->Set(false);
    ProgressBarSuppressor quiet;
    // Success with an empty item list counts as failure, because the first entry is needed for the
    // replacement.
    imported = CmdUtils::ProcessCommand(import) == kSuccess && !import->GetItemList()->IsEmpty();
  }
  if (!imported) {
    ErrorUtils::PMClearGlobalErrorCode();
    CmdUtils::AbortCommandSequence(seq);
    return false;
  }
  // The item itself is the target unless the test below finds a single picture in it, so an empty
  // frame or a text frame is replaced as a whole.
  UID target = GetUID();
  auto frame = Get<IGraphicFrameData>(db, target);
  auto h = Get<IHierarchy>(db, target);
  // A frame that holds one picture keeps itself; the picture is replaced.
  if (frame && !frame->GetTextContentUID().IsValid() && h && h->GetChildCount() == 1) target = h->GetChildUID(0);
  InterfacePtr<ICommand> replace(CmdUtils::CreateCommand(kReplaceCmdBoss));
  if (replace)
    InterfacePtr<IReplaceCmdData>(replace, IReplaceCmdData::kDefaultIID)
        ->Set(db, import->GetItemList()->First(), target);
  if (!replace || OzProcessCommand(replace) != kSuccess) {
    CmdUtils::AbortCommandSequence(seq);
    return false;
  }
  CmdUtils::EndCommandSequence(seq);
  return true;
}

// Scaling comes first and centring last, since the scaling done by SetImageScale holds the
// picture's centre where it is and does not bring it to the frame's. An unlisted value changes
// nothing, not even the position.
void OzPageItem::PositionImage(OzPicPlacementType how) {
  switch (how) {
    case kOzPicPlaceCenter:
      break;
    case kOzPicPlaceFit:
      FitImageToItemFrame(false);
      break;
    case kOzPicPlaceFitProportional:
      FitImageToItemFrame(true);
      break;
    case kOzPicPlaceFill:
      FillFrameWithImage();
      break;
    default:
      return;
  }
  CenterImageInItemFrame();
}

namespace {
// Without a picture nothing is run, so the methods built on this can be called on an empty or a
// text frame.
void OnImage(const OzPageItem& item, ClassID cls) {
  UIDRef image = item.GetImageUIDRef();
  if (!image.GetDataBase() || !image.GetUID().IsValid()) return;
  auto cmd = Command(cls, image.GetDataBase(), image.GetUID());
  OzProcessCommand(cmd);
}
}  // namespace

void OzPageItem::CenterImageInItemFrame() { OnImage(*this, kCenterContentCmdBoss); }
#if OZ_SIGILO_BUILD
namespace {
// The scales that make the (possibly turned) picture span the frame on each axis, each
// within 0.1..10; false without a picture.
bool SpanningScales(const OzPageItem& item, double* sx, double* sy) {
  UID frame, image;
  PMRect f, i;
  if (!Picture(item, &frame, &image, &f, &i)) return false;
  double scaleX = 1, scaleY = 1, skew = 0, angle = 0;
  // The angle comes back in degrees and is turned into radians for the sine and cosine below.
  TransformUtils::InnerToParent(item.GetDataBase(), image).Decompose(&scaleX, &scaleY, &skew, &angle, nullptr);
  // Absolute values keep the extents positive in every quadrant. For a 200 by 100 frame and a 400
  // by 400 picture, no turn gives 0.5 and 0.25, while 90 degrees swaps them to 0.25 and 0.5,
  // because the picture's width then runs along the frame's height.
  const double a = angle * M_PI / 180, c = std::fabs(std::cos(a)), n = std::fabs(std::sin(a));
  *sx = std::clamp((c * f.Width() + n * f.Height()) / i.Width(), 0.1, 10.0);
  *sy = std::clamp((n * f.Width() + c * f.Height()) / i.Height(), 0.1, 10.0);
  return true;
}
}  // namespace

void OzPageItem::FitImageToItemFrame(bool proportional) {
  double sx, sy;
  if (!SpanningScales(*this, &sx, &sy)) return;
  // The smaller scale keeps the whole picture inside the frame: 0.5 and 0.25 become 0.25 on both
  // axes.
  if (proportional) sx = sy = std::min(sx, sy);
  SetImageScale(sx, sy);
}
#else
void OzPageItem::FitImageToItemFrame(bool proportional) {
  OnImage(*this, proportional ? kFitContentPropCmdBoss : kFitContentToFrameCmdBoss);
}
#endif
// The frame is what changes here, although the command is given the image.
void OzPageItem::FitItemFrameToImage() { OnImage(*this, kFitFrameToContentCmdBoss); }

#if OZ_SIGILO_BUILD
void OzPageItem::FillFrameWithImage() {
  double sx, sy;
  if (!SpanningScales(*this, &sx, &sy)) return;
  // The larger scale leaves no part of the frame bare, and the excess on the other axis is
  // cropped: 0.5 and 0.25 become 0.5, so a 400 by 400 picture covers a 200 by 100 frame as 200 by
  // 200.
  SetImageScale(std::max(sx, sy), std::max(sx, sy));
}
#else
void OzPageItem::FillFrameWithImage() {
  UID frame, image;
  PMRect f, i;
  if (!Picture(*this, &frame, &image, &f, &i)) return;
  double sx = std::clamp(f.Width() / i.Width(), 0.1, 10.0);
  double sy = std::clamp(f.Height() / i.Height(), 0.1, 10.0);
  // For a 300 by 200 frame and a 600 by 800 picture the ratios are 0.5 and 0.25; taking 0.5 makes
  // the picture 300 by 400, which fills the width and overhangs in height.
  double s = std::max(sx, sy);
  SetImageScale(s, s);
}
#endif

// The scales are absolute and not factors on the current ones: 0.5 means half the picture's
// natural size, whatever it has now. kOzKeepValue leaves that axis as it is, and skew and rotation
// are preserved.
void OzPageItem::SetImageScale(double sx, double sy) {
  UID frame, image;
  PMRect f, i;
  if (!Picture(*this, &frame, &image, &f, &i)) return;
  // A zero scale would flatten the picture into a matrix that cannot be inverted later, and a
  // value that is not finite would spoil every figure after it. Negative scales pass.
  if ((!IsKeep(sx) && !(std::isfinite(sx) && sx != 0)) || (!IsKeep(sy) && !(std::isfinite(sy) && sy != 0))) return;
  IDataBase* db = GetDataBase();
  PMMatrix m = TransformUtils::InnerToParent(db, image);
  double cx = 1, cy = 1, skew = 0, rot = 0;
  PMPoint t;
  if (!m.Decompose(&cx, &cy, &skew, &rot, &t)) return;
  // The marker is replaced only after Decompose has supplied the current scale; used as a number
  // it would be taken for a real one.
  if (IsKeep(sx)) sx = cx;
  if (IsKeep(sy)) sy = cy;
  // The new matrix keeps the centre of the image where it is.
  PMPoint c((i.left + i.right) / 2, (i.top + i.bottom) / 2), at = m.Transform(c);
  // Matrices apply from left to right, so the picture is scaled first, then skewed, then turned.
  // Another order would mix the rotation into the scale.
  PMMatrix n = PMMatrix::Scale(sx, sy) * PMMatrix::Skew(skew) * PMMatrix::Rotation(rot);
  PMPoint moved = n.Transform(c);
  // n has no shift yet, so the difference can be assigned directly: a centre that n sends to (50,
  // 40) and that must stay at (120, 90) gives 70 and 50.
  n.tx = at.x - moved.x;
  n.ty = at.y - moved.y;
  // As a transform about the centre in pasteboard coordinates, the host's scale-to.
  PMMatrix toPb = TransformUtils::ParentToPasteboard(db, image);
  // Invert works in place, so it gets a copy; oldPb is still needed for the origin.
  PMMatrix oldPb = m * toPb, inv = oldPb;
  if (!inv.Invert()) return;
  PMPoint origin = oldPb.Transform(c);
  // Reading from the left, inv undoes the present placement and n * toPb applies the new one. The
  // outer translations cancel those the host adds when it transforms about origin. If the scales
  // do not change, the product is the identity.
  PMMatrix relative = PMMatrix::Translation(origin.x, origin.y) * inv * (n * toPb) *
                      PMMatrix::Translation(-origin.x, -origin.y);
  auto cmd = Command(kTransformCmdBoss, db, image);
  if (!cmd) return;
  InterfacePtr<ITransformCmdData>(cmd, ITransformCmdData::kDefaultIID)
      ->SetTransformData(kPasteboardCoordinates, origin, kTransformModeItem, relative);
  OzProcessCommand(cmd);
}

// Places the picture's top-left corner at an offset from the frame's top-left corner; kOzKeepValue
// leaves an axis alone. With f.left 10 and dx 5 the corner goes to x 15 in the frame's
// coordinates.
void OzPageItem::SetImageOffset(double dx, double dy) {
  UID frame, image;
  PMRect f, i;
  if (!Picture(*this, &frame, &image, &f, &i)) return;
  IDataBase* db = GetDataBase();
  // Point index 4 of the frame's inner bounds: its top-left corner. The offsets are the
  // frame's own, as the item's description reads them back: in a turned, skewed or flipped
  // frame they turn with it, or every import of an export moved the picture again.
  PMPoint q(f.left, f.top);
  if (!IsKeep(dx)) q.x += dx;
  if (!IsKeep(dy)) q.y += dy;
  if (IsKeep(dx) || IsKeep(dy)) {
    // The kept axis stays where the image is now.
    PMPoint now = TransformUtils::InnerToParent(db, image).Transform(PMPoint(i.left, i.top));
    // The frame is the image's parent, so the corner in parent coordinates can stand directly in
    // q.
    if (IsKeep(dx)) q.x = now.x;
    if (IsKeep(dy)) q.y = now.y;
  }
  // The move command takes a pasteboard point, and going through the frame's matrix makes the
  // offset turn with the frame.
  PMPoint p = TransformUtils::InnerToPasteboard(db, frame).Transform(q);
  auto cmd = Command(kMoveImageCmdBoss, db, image);
  if (!cmd) return;
  InterfacePtr<IPointListData>(cmd, IPointListData::kDefaultIID)->GetPoints().push_back(p);
  OzProcessCommand(cmd);
}

// Removes scale, skew and rotation, leaving only the shift that brings the two top-left corners
// together. The image's own origin need not be 0: with f.left 36 and i.left -4 the shift is 40.
void OzPageItem::SetImageIdentityTransform() {
  UID frame, image;
  PMRect f, i;
  if (!Picture(*this, &frame, &image, &f, &i)) return;
  auto cmd = Command(kSetMatrixCmdBoss, GetDataBase(), image);
  if (!cmd) return;
  InterfacePtr<IPMMatrixListData>(cmd, IPMMatrixListData::kDefaultIID)
      ->GetMatrices()
      .push_back(PMMatrix::Translation(f.left - i.left, f.top - i.top));
  OzProcessCommand(cmd);
}
