// Page-item content, inline items, tables and their cells, and info records.
#include <gtest/gtest.h>

#include <cmath>

#include "indesign/IAnchoredObject.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITransform.h"
#include "indesign/ISwatchList.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "mac/CFURL.h"
#include "oz/OzDocument.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/tstring.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"

namespace {

// A picture of examples/images by its Mac path, as the layers name files.
tstring Image(const char* name) {
  std::string uri;
  URIUtils::POSIXPathToURI(std::string(OZ_EXAMPLES_DIR) + "/images/" + name, uri);
  // Widening byte by byte is enough because a URI is plain ASCII, with other characters escaped.
  std::u16string u(uri.begin(), uri.end());
  CFStringRef s = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(u.data()), CFIndex(u.size()));
  CFURLRef url = CFURLCreateWithString(nullptr, s, nullptr);
  // The HFS style gives the path with colons and the volume in front, the form in which
  // GetContentsLinkPath is later compared with it.
  CFStringRef hfs = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  std::vector<UniChar> units(size_t(CFStringGetLength(hfs)));
  CFStringGetCharacters(hfs, CFRange{0, CFIndex(units.size())}, units.data());
  // The three objects come from Create and Copy calls, so each reference is released here. The
  // characters have already been copied into units.
  CFRelease(hfs);
  CFRelease(url);
  CFRelease(s);
  tstring path;
  path.append(units.data(), units.size());
  return path;
}

// Most tests make frames with Frame, act on them through OzPageItem and check the outcome in the
// host's own interfaces through Get. The helpers below hide the chain from a frame to its story,
// so that a test can type text or limit a frame without spelling out the steps.
class Content : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("C", false, true);
    db = fDB;
    if (HasFatalFailure()) return;
    // New frames go into the default layer of the first spread. fLayer is the parent that Frame
    // passes to the command.
    InterfacePtr<ISpread> sp(fDoc->QueryNthSpread(0));
    fLayer = sp->QueryLayerUID(fDoc->DefaultLayerID());
  }
  OzPageItem Frame(PMRect r, bool text, const OzPageItem* after = nullptr) {
    INewFrameCmdData::Params p;
    p.bounds = r;
    p.textFrame = text;
    // Giving the frame list of an existing frame threads the new one behind it, so both show the
    // same story.
    if (after) p.frameList = FrameList(*after);
    return OzPageItem(fDoc, oztest::NewFrame(db, fLayer, p));
  }
  // The next three lookups build on one another: the frame leads to its column item, that to the
  // frame list, and that to the story. They hold for text frames only, since a graphic frame has
  // no text content to start from.
  UID Columns(const OzPageItem& f) { return Get<IGraphicFrameData>(db, f.GetUID())->GetTextContentUID(); }
  UID FrameList(const OzPageItem& f) { return Get<IMultiColumnTextFrame>(db, Columns(f))->GetFrameListUID(); }
  UID Story(const OzPageItem& f) { return Get<IFrameList>(db, FrameList(f))->GetTextModelUID(); }
  // This limits how many characters the frame shows, so a test can put the break between threaded
  // frames at an exact index.
  void Capacity(const OzPageItem& f, int32 n) { Get<ITextFrameOptions>(db, Columns(f))->SetCapacity(n); }
  // The assertion returns from Type only. The calling test goes on after a failure, though it is
  // marked as failed.
  void Type(UID story, const char* text) { ASSERT_EQ(oztest::TypeText(db, story, PMString(text)), kSuccess); }
  UID Table(UID story, int32 body, int32 cols, int32 header = 0) {
    return oztest::NewTable(db, story, body, cols, header);
  }
  UID Anchor(const OzPageItem& item, UID story, int32 at) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInlineInsertCmdBoss));
    cmd->SetItemList(UIDList(db, item.GetUID()));
    InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, story);
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    // After processing, the command's item list holds the new inline item, not the item that was
    // handed in. Callers wrap this UID in an OzInlineItem.
    return cmd->GetItemList()->First();
  }
  // Takes over the iterator and deletes it. Null gives an empty list, just like an iterator
  // without cells. The address is read at every step because the iterators hand out the same
  // object again and again.
  std::vector<OzTableAddress> Cells(IOzPageItemIterator* it) {
    std::vector<OzTableAddress> out;
    for (OzPageItem* p = it ? it->FirstObject() : nullptr; p; p = it->NextObject())
      out.push_back(p->GetTableCellAddress());
    delete it;
    return out;
  }
  PMMatrix Matrix(UID u) { return Get<IGeometry>(db, u)->GetInnerToParentMatrix(); }
  OzRect Box(const OzPageItem& item) {
    OzRect r;
    return item.GetTransformedBounds(r);
  }

  IDataBase* db = nullptr;
  UID fLayer;
};

TEST_F(Content, TextRangesOfFramesCellsAndEmptyStories) {
  OzPageItem a = Frame(PMRect(0, 0, 100, 100), true);
  OzPageItem empty = Frame(PMRect(0, 200, 100, 300), true);
  EXPECT_EQ(empty.GetStoryLength(), 0);
  Type(Story(a), "abcdefghi");  // 9 characters and the closing return
  long s = -1, e = -1;
  a.GetTextRange(&s, &e);
  EXPECT_EQ(s, 0);
  // The end is exclusive and leaves out the closing return, so nine typed characters give 0 to 9.
  // An empty story likewise has length 0.
  EXPECT_EQ(e, 9);
  EXPECT_EQ(a.GetTextSpan(), 9);
  EXPECT_EQ(a.GetStoryLength(), 9);

  OzPageItem b = Frame(PMRect(0, 120, 100, 180), true, &a);
  Capacity(a, 4);
  a.GetTextRange(&s, &e);
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(4L * 0, 4L));
  // With room for four characters the first frame shows 0 to 4, and the second starts at 4 with
  // the remaining five.
  EXPECT_EQ(b.GetTextStart(), 4);
  EXPECT_EQ(b.GetTextSpan(), 5);
  EXPECT_EQ(a.GetNextTextItem(), b);
  EXPECT_EQ(b.GetPrevTextItem(), a);
  EXPECT_EQ(b.GetNextTextItem(), OzPageItem::gNull);

  UID table = Table(Story(b), 2, 2);
  UID tf = Get<ITableLayout>(db, table)->GetTableFrames()[0];
  // A cell is named by its table frame and a grid ID. It holds text but is no part of the frame
  // thread, so it has no next item even though the frame around it is threaded.
  OzPageItem cell(fDoc, tf, Get<ITableModel>(db, table)->GetGridID(GridAddress(0, 1)));
  EXPECT_EQ(cell.GetNextTextItem(), OzPageItem::gNull);
  EXPECT_EQ(cell.GetStoryLength(), 0);
  EXPECT_TRUE(cell.ContainsText());
}

TEST_F(Content, FillingScalesToCoverTheFrameWithinLimits) {
  struct Case {
    const char* image;
    // Covering takes the larger of the two ratios for both axes. In a 100 x 50 frame a 10-point
    // square needs max(100/10, 50/10) = 10, a 50-point square max(2, 1) = 2.
    double scale;
  } cases[] = {{"square-10.png", 10}, {"square-50.png", 2}};
  for (auto& c : cases) {
    OzPageItem frame = Frame(PMRect(0, 0, 100, 50), false);
    ASSERT_TRUE(frame.PlaceFile((Image(c.image)), 0)) << c.image;
    frame.PositionImage(kOzPicPlaceFill);
    OzImageItemInfo info;
    ASSERT_TRUE(frame.GetImageItemInfo(info));
    EXPECT_NEAR(info.mXScale, c.scale, 1e-9) << c.image;
    EXPECT_NEAR(info.mYScale, c.scale, 1e-9) << c.image;
    // "As placed" leaves the picture where it is.
    UID placed = frame.GetImageUIDRef().GetUID();
    PMMatrix filled = Matrix(placed);
    frame.PositionImage(kOzPicPlaceAsPlaced);
    EXPECT_EQ(Matrix(placed), filled) << c.image;
  }
  // A picture without width is left as it is: no scale is computed from it.
  OzPageItem frame = Frame(PMRect(0, 0, 100, 50), false);
  ASSERT_TRUE(frame.PlaceFile((Image("square-10.png")), 0));
  UID image = frame.GetImageUIDRef().GetUID();
  // Without a width, a scale such as 100 / 0 would have no meaning. The loop below goes through
  // the placement kinds and the value 6, which the next test also lists as changing nothing.
  Get<IGeometry>(db, image)->SetBoundingBox(PMRect(0, 0, 0, 10));
  PMMatrix before = Matrix(image);
  for (int32 how = 0; how <= 6; how++) frame.PositionImage(OzPicPlacementType(how));
  frame.SetImageScale(2, 2);
  frame.SetImageOffset(5, 5);
  frame.SetImageIdentityTransform();
  // The matrices are compared exactly, not within a tolerance, because none of the calls above may
  // write to the picture at all.
  EXPECT_EQ(Matrix(image), before);
}

TEST_F(Content, PositioningCentresFitsOrFillsThePicture) {
  // A 64 x 48 picture in a 100 x 50 frame.
  const double fx = 100.0 / 64, fy = 50.0 / 48;
  // Centring halves the spare room: (100 - 64) / 2 = 18 and (50 - 48) / 2 = 1. The proportional
  // fit takes the smaller ratio fy, which makes the picture about 66.67 wide and leaves 16.67 on
  // each side. Filling takes the larger ratio 1.5625, so the height becomes 75 and the offset (50
  // - 75) / 2 = -12.5. Values outside the named kinds leave the picture alone.
  struct Case {
    int32 how;
    double xScale, yScale, xOffset, yOffset;
  } cases[] = {
      {kOzPicPlaceNone, 1, 1, 0, 0},
      {kOzPicPlaceAsPlaced, 1, 1, 0, 0},
      {kOzPicPlaceCenter, 1, 1, 18, 1},
      {kOzPicPlaceFit, fx, fy, 0, 0},
      {kOzPicPlaceFitProportional, fy, fy, (100 - 64 * fy) / 2, 0},
      {kOzPicPlaceFill, fx, fx, 0, (50 - 48 * fx) / 2},
      {6, 1, 1, 0, 0},
      {-1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case starts with a new frame, so no scale or offset is carried over from the case
    // before.
    OzPageItem frame = Frame(PMRect(0, 0, 100, 50), false);
    ASSERT_TRUE(frame.PlaceFile(Image("product-64x48.jpg"), 0));
    frame.PositionImage(OzPicPlacementType(c.how));
    OzImageItemInfo info;
    ASSERT_TRUE(frame.GetImageItemInfo(info));
    EXPECT_NEAR(info.mXScale, c.xScale, 1e-9) << c.how;
    EXPECT_NEAR(info.mYScale, c.yScale, 1e-9) << c.how;
    EXPECT_NEAR(info.mXOffset, c.xOffset, 1e-9) << c.how;
    EXPECT_NEAR(info.mYOffset, c.yOffset, 1e-9) << c.how;
  }
}

TEST_F(Content, PlacingReplacesThePictureAndAFailedReplaceUndoesTheImport) {
  OzPageItem frame = Frame(PMRect(0, 0, 100, 50), false);
  ASSERT_TRUE(frame.PlaceFile((Image("product-120x80.png")), 1));  // bit 1 is not looked at
  UID first = frame.GetImageUIDRef().GetUID();
  tstring path;
  ASSERT_TRUE(frame.GetContentsLinkPath(path));
  EXPECT_EQ(path, (Image("product-120x80.png")));
  ASSERT_TRUE(frame.PlaceFile((Image("product-64x48.jpg")), 0));
  // The new picture takes the place of the old one: the frame still has one child, but under
  // another UID.
  EXPECT_EQ(frame.GetGroupMemberCount(), 1);
  EXPECT_NE(frame.GetImageUIDRef().GetUID(), first);
  EXPECT_TRUE(frame.Exists());

  // The list of UIDs and the undo count are kept to show that a failed replace leaves nothing
  // behind, neither an imported picture nor a step to undo.
  std::vector<UID> before = db->GetUIDs();
  int32 steps = OzUndoStepCount();
  // Only the replace command is made to fail, so the import before it has already added its
  // picture and must be taken back.
  OzCmdFailClass(kReplaceCmdBoss);
  EXPECT_FALSE(frame.PlaceFile((Image("square-10.png")), 0));
  OzCmdResetFailure();
  // The error is reported by the return value alone. The global error code must be clear again, or
  // it would spill over into the commands that follow.
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(db->GetUIDs(), before);
  EXPECT_EQ(OzUndoStepCount(), steps);
  EXPECT_FALSE(frame.PlaceFile((Image("no-such-picture.png")), 0));

  // 77 is a marker: the picture is a JPEG, so the call returns false and must leave both outputs
  // untouched.
  long page = 77, crop = 77;
  EXPECT_FALSE(frame.GetPDFImportSettings(&page, &crop));
  EXPECT_EQ(page, 77);
  EXPECT_EQ(crop, 77);
  // This removes the picture but keeps the frame, which then has no child and no link path.
  frame.DeleteContents();
  EXPECT_EQ(frame.GetGroupMemberCount(), 0);
  EXPECT_FALSE(frame.GetContentsLinkPath(path));
}

TEST_F(Content, CellIteratorsWalkTheirAreasInOrder) {
  OzPageItem text = Frame(PMRect(0, 0, 300, 300), true);
  UID table = Table(Story(text), 3, 4);
  OzTableItem t(fDoc, table);
  using A = std::vector<OzTableAddress>;
  // Null in place of a frame asks for the whole table, 3 x 4 = 12 cells.
  EXPECT_EQ(Cells(t.NewCellIterator(nullptr)).size(), 12u);
  // A row iterator begins with the given cell and runs to the end of the row, or back to column 0
  // when the flag is false. Row 5 lies outside the table and gives no cells.
  EXPECT_EQ(Cells(t.NewRowCellIterator({1, 2}, true)), (A{{1, 2}, {1, 3}}));
  EXPECT_EQ(Cells(t.NewRowCellIterator({1, 2}, false)), (A{{1, 2}, {1, 1}, {1, 0}}));
  EXPECT_EQ(Cells(t.NewRowCellIterator({5, 0}, true)), A{});

  InterfacePtr<ITableModel> model(Get<ITableModel>(db, table).forget());
  // Areas are top, left, bottom, right, with the last two exclusive. GridArea(0, 0, 0, 3)
  // therefore has no rows; it is passed over and does not end the walk, which goes on with row 1.
  EXPECT_EQ(Cells(new K2TableCellForwardIterator(fDoc, model, {GridArea(0, 0, 0, 3), GridArea(1, 0, 2, 3)})),
            (A{{1, 0}, {1, 1}, {1, 2}}));
  std::vector<GridArea> ab{GridArea(0, 0, 1, 2), GridArea(2, 2, 3, 4)};
  EXPECT_EQ(Cells(new K2TableCellForwardIterator(fDoc, model, ab)), (A{{0, 0}, {0, 1}, {2, 2}, {2, 3}}));
  // Going backwards reverses the order of the areas as well as the cells within each.
  EXPECT_EQ(Cells(new K2TableCellReverseIterator(fDoc, model, ab)), (A{{2, 3}, {2, 2}, {0, 1}, {0, 0}}));
  // The same object each time, and FirstObject starts again.
  K2TableCellForwardIterator again(fDoc, model, ab);
  OzPageItem* p = again.FirstObject();
  // The pointer stays the same while its content moves on, so a caller who wants to keep a cell
  // has to copy it before the next step.
  EXPECT_EQ(again.NextObject(), p);
  EXPECT_EQ(again.FirstObject()->GetTableCellAddress(), (OzTableAddress{0, 0}));

  EXPECT_EQ(text.GetTableCellAddress(), OzTableAddress());
  EXPECT_EQ(text.QueryTableModel(), nullptr);
}

TEST_F(Content, TablesSplitOverFramesAndCellsFollowTheirRows) {
  OzPageItem a = Frame(PMRect(0, 0, 300, 80), true);  // 4 rows of 20
  OzPageItem b = Frame(PMRect(0, 100, 300, 180), true, &a);
  Type(Story(a), "Prices");
  // Five body rows and one header row make rows 0 to 5. The first frame has room for the header
  // and rows 1 to 3.
  UID table = Table(Story(a), 5, 2, 1);
  OzTableItem t(fDoc, table);
  using A = std::vector<OzTableAddress>;
  EXPECT_EQ(Cells(t.NewCellIterator(&a)), (A{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}));
  // The header row is repeated at the top of the second frame, so its cells appear in both lists.
  EXPECT_EQ(Cells(t.NewCellIterator(&b)), (A{{0, 0}, {0, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}}));

  UID firstFrame = Get<ITableLayout>(db, table)->GetTableFrames()[0];
  OzInlineItem inl(fDoc, firstFrame);
  EXPECT_TRUE(inl.IsAnchoredTableFrameItem());
  EXPECT_EQ(inl.GetAnchoredTableItem().GetUID(), table);
  EXPECT_EQ(inl.GetOwningTextItem(), a);
  // The table was added behind "Prices", and its anchor follows the six characters 0 to 5.
  EXPECT_EQ(inl.GetAnchorTextIndex(), 6);
  EXPECT_EQ(Cells(inl.NewTableFrameItemCellIterator()).size(), 8u);

  // The grid ID stays with the cell when rows are inserted, while its address changes.
  GridID id = Get<ITableModel>(db, table)->GetGridID(GridAddress(3, 1));
  OzPageItem cell(fDoc, firstFrame, id);
  EXPECT_EQ(cell.GetOwningTextItem(), a);
  EXPECT_EQ(cell.GetOwningTableItem().GetUID(), table);
  EXPECT_EQ(cell.GetOwningInlineItem().GetUID(), firstFrame);
  // Rows inserted before it push the cell into the second frame once the table is recomposed.
  InterfacePtr<ICommand> insert(CmdUtils::CreateCommand(kInsertTableRowsCmdBoss));
  insert->SetItemList(UIDList(db, table));
  // The command carries two integers: the default one holds the row, the one under IID_ILENGTHDATA
  // the number of rows.
  InterfacePtr<IIntData>(insert, IIntData::kDefaultIID)->Set(1);
  InterfacePtr<IIntData>(insert, IID_ILENGTHDATA)->Set(1);
  ASSERT_EQ(CmdUtils::ProcessCommand(insert), kSuccess);
  // The cell object still names the first table frame at this point. Recomposing brings it up to
  // date: row 3 has become row 4, which no longer fits beside the header and rows 1 to 3, so its
  // UID changes to the second table frame and its owner to b.
  cell.RecomposeThruThisTableCell();
  EXPECT_EQ(cell.GetTableCellAddress(), (OzTableAddress{4, 1}));
  EXPECT_EQ(cell.GetUID(), Get<ITableLayout>(db, table)->GetTableFrames()[1]);
  EXPECT_EQ(cell.GetOwningTextItem(), b);
}

TEST_F(Content, AnchoredItemsBelongToTheFrameThatShowsTheirAnchor) {
  OzPageItem a = Frame(PMRect(0, 0, 100, 100), true);
  OzPageItem b = Frame(PMRect(0, 200, 100, 300), true, &a);
  Type(Story(a), "one two three four");
  // The first frame shows characters 0 to 4 and the second 5 to 9, so index 7 lies in b.
  Capacity(a, 5);
  Capacity(b, 5);
  OzPageItem picture = Frame(PMRect(300, 0, 340, 30), false);
  OzInlineItem second(fDoc, Anchor(picture, Story(a), 7));
  OzPageItem other = Frame(PMRect(300, 100, 340, 130), false);
  // Index 15 lies beyond both frames. An anchor in overset text is counted to the last frame of
  // the thread.
  OzInlineItem overset(fDoc, Anchor(other, Story(a), 15));
  struct Case {
    OzInlineItem* inl;
    OzPageItem frame;
  } cases[] = {{&second, b}, {&overset, b}};
  for (auto& c : cases) {
    EXPECT_EQ(c.inl->GetOwningTextItem(), c.frame);
    EXPECT_EQ(c.inl->GetOwningItem(), c.frame);
  }
  // The inline item and the page item it carries have different UIDs, and each can be reached from
  // the other.
  EXPECT_EQ(second.GetAnchoredPageItem(), picture);
  EXPECT_TRUE(picture.IsInline());
  EXPECT_EQ(picture.GetOwningInlineItem().GetUID(), second.GetUID());
  EXPECT_EQ(picture.GetOwningTextItem(), b);
  // An anchored item moves with its anchor.
  OzRect before, after;
  picture.GetBounds(before);
  EXPECT_TRUE(picture.Move(10, 10));
  // Move reports success but leaves the bounds as they were, since the position comes from the
  // text.
  EXPECT_EQ(picture.GetBounds(after), before);

  // The constructor reads the item's settings and ApplyTo writes them. A second record is built
  // from the item below, so the check goes through the host and not through the same object.
  OzInlineItemInfo settings(picture);
  settings.mSettings[0] = 2;
  settings.mOffset = OzPoint{3, 4};
  settings.mFlags[1] = true;
  ASSERT_TRUE(settings.ApplyTo(picture));
  OzInlineItemInfo back(picture);
  EXPECT_EQ(back.mSettings[0], 2);
  EXPECT_EQ(back.mOffset, (OzPoint{3, 4}));
  EXPECT_TRUE(back.mFlags[1]);
  OzPageItemInfo info;
  picture.GetPageItemInfo(info);
  // The page-item record has one anchor offset, which is the second number of the point {3, 4}.
  EXPECT_EQ(info.mAnchorOffset, 4);
  EXPECT_FALSE(OzInlineItemInfo(fDoc).ApplyTo(a));  // a frame is not anchored
}

TEST_F(Content, InfoRecordsReadTransformsTintsAndInsets) {
  OzPageItem r = Frame(PMRect(100, 100, 200, 150), false);
  Get<IGeometry>(db, r.GetUID())->SetInnerToParentMatrix(PMMatrix::Rotation(30) * PMMatrix::Translation(100, 100));
  OzPageItemInfo info;
  r.GetPageItemInfo(info);
  // The record turns the other way from the host: Rotation(30) reads as -30.
  EXPECT_NEAR(info.mRotation, -30, 1e-9);
  PMMatrix m = Matrix(r.GetUID());
  // Values the item already has give 1, not kSuccess, and the matrix stays exactly as it was.
  // Feeding back the rotation just read thus also shows that reading and writing agree on the
  // sign.
  EXPECT_EQ(setitemxform(r, 1, 1, 0, info.mRotation, ICommand::kRegularUndo), 1);
  EXPECT_EQ(Matrix(r.GetUID()), m);
  EXPECT_EQ(setitemxform(r, 1, 1, 0, 0, ICommand::kRegularUndo), kSuccess);
  r.GetPageItemInfo(info);
  EXPECT_NEAR(info.mRotation, 0, 1e-9);
  // Scaled without rotation, the item keeps its top-left corner.
  const OzRect unscaled = Box(r);
  EXPECT_EQ(setitemxform(r, 2, 0.5, 0, 0, ICommand::kRegularUndo), kSuccess);
  const OzRect scaled = Box(r);
  EXPECT_NEAR(scaled.left, unscaled.left, 1e-9);
  EXPECT_NEAR(scaled.top, unscaled.top, 1e-9);
  EXPECT_NEAR(scaled.right - scaled.left, 2 * (unscaled.right - unscaled.left), 1e-9);
  EXPECT_NEAR(scaled.bottom - scaled.top, 0.5 * (unscaled.bottom - unscaled.top), 1e-9);
  // The scales are absolute and not multiplied into the old ones, so 1 and 1 bring back the
  // unscaled box.
  EXPECT_EQ(setitemxform(r, 1, 1, 0, 0, ICommand::kRegularUndo), kSuccess);
  EXPECT_NEAR(Box(r).left, unscaled.left, 1e-9);
  EXPECT_NEAR(Box(r).bottom, unscaled.bottom, 1e-9);

  auto style = Get<IGraphicStyleDescriptor>(db, r.GetUID());
  struct Tint {
    double host, expected;
  } tints[] = {{50, 0.5}, {-1, 0.25}};
  style->Set(IGraphicStyleDescriptor::kStrokeTint, 30);
  for (auto& c : tints) {
    style->Set(IGraphicStyleDescriptor::kFillTint, c.host);
    OzPageItemInfo t;
    t.mFillTint = 0.25;
    t.mStrokeTint = 0.75;
    r.GetPageItemInfo(t);
    EXPECT_EQ(t.mFillTint, c.expected) << c.host;
    EXPECT_EQ(t.mStrokeTint, 0.75);  // no stroke weight: the stroke stays the record's
  }
  // With a stroke weight the stroke tint is read too, and the 30 set earlier becomes 0.3.
  style->Set(IGraphicStyleDescriptor::kStrokeWeight, 1);
  {
    OzPageItemInfo t;
    t.mStrokeTint = 0.75;
    r.GetPageItemInfo(t);
    EXPECT_EQ(t.mStrokeWeight, 1);
    EXPECT_DOUBLE_EQ(t.mStrokeTint, 0.3);
  }
  style->Set(IGraphicStyleDescriptor::kCornerImpl, kCornerEffect3.Get());
  style->Set(IGraphicStyleDescriptor::kCornerRadius, 4);
  // The path kind says line, yet the shape is still 3: the corner effect decides before the path
  // does. The corner size is twice the host's radius, 2 x 4 = 8.
  Get<IPathGeometry>(db, r.GetUID())->SetPathKind(IPathGeometry::kLinePath);
  r.GetPageItemInfo(info);
  EXPECT_EQ(info.mShape, 3);
  EXPECT_EQ(info.mCornerSize, 8);

  OzPageItem text = Frame(PMRect(0, 0, 100, 100), true);
  struct Inset {
    PMRect inset;
    bool single;
  } insets[] = {{PMRect(2, 2, 2, 2), true}, {PMRect(2, 2, 2, 3), false}};
  for (auto& c : insets) {
    Get<ITextInset>(db, text.GetUID())->SetRectInset(c.inset);
    OzTextItemInfo t;
    ASSERT_TRUE(text.GetTextItemInfo(t));
    // The inset counts as single only when all four sides are equal; one side of 3 among 2s is
    // enough to make it false.
    EXPECT_EQ(t.IsSingleTextInset(), c.single);
    EXPECT_EQ(t.mInsets[3], c.inset.bottom);
  }
  OzImageItemInfo image;
  EXPECT_FALSE(text.GetImageItemInfo(image));
  OzPageItem emptyFrame = Frame(PMRect(0, 0, 10, 10), false);
  image.mXScale = 7;
  // An empty graphic frame still succeeds, but there is nothing to read, so the record keeps the
  // 7. A text frame, by contrast, returns false.
  EXPECT_TRUE(emptyFrame.GetImageItemInfo(image));
  EXPECT_EQ(image.mXScale, 7);
}

TEST_F(Content, PictureOffsetsAndScalesReadBack) {
  OzPageItem frame = Frame(PMRect(0, 0, 200, 200), false);
  ASSERT_TRUE(frame.PlaceFile((Image("product-120x80.png")), 0));
  frame.SetImageScale(0.5, 0.5);
  frame.SetImageOffset(10, 5);
  OzImageItemInfo info;
  ASSERT_TRUE(frame.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 0.5, 1e-9);
  EXPECT_NEAR(info.mXOffset, 10, 1e-9);
  EXPECT_NEAR(info.mYOffset, 5, 1e-9);
  // kOzKeepValue leaves one axis alone, so only the vertical scale changes.
  frame.SetImageScale(kOzKeepValue, 2);
  ASSERT_TRUE(frame.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 0.5, 1e-9);
  EXPECT_NEAR(info.mYScale, 2, 1e-9);

  OzImageItemInfo wanted;
  wanted.mXScale = wanted.mYScale = 1.5;
  wanted.mXOffset = 3;
  wanted.mYOffset = 4;
  frame.SetImageInfo(wanted);
  ASSERT_TRUE(frame.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 1.5, 1e-9);
  EXPECT_NEAR(info.mXOffset, 3, 1e-9);
  EXPECT_NEAR(info.mYOffset, 4, 1e-9);
  frame.SetImageIdentityTransform();
  ASSERT_TRUE(frame.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 1, 1e-9);
  EXPECT_NEAR(info.mXOffset, 0, 1e-9);
}

// The offsets are the frame's own: in a turned, skewed or flipped frame the picture is put
// where the description reads it back, or an import of an export moved it again.
TEST_F(Content, PictureOffsetsInATurnedFrameReadBack) {
  struct Case {
    double sx, sy, skew, angle;
  } cases[] = {{1, 1, 0, 45}, {1, 1, 20, 0}, {-1, 1, 0, 0}, {1, -1, 10, -30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    OzPageItem frame = Frame(PMRect(0, 0, 100, 100), false);
    ASSERT_TRUE(frame.PlaceFile((Image("square-50.png")), 0));
    // The frame is transformed after the picture is in it, so the picture's place on the page no
    // longer matches the frame's own axes.
    ASSERT_EQ(setitemxform(frame, c.sx, c.sy, c.skew, c.angle, ICommand::kRegularUndo), kSuccess);
    auto offsets = [&frame] {
      OzImageItemInfo info;
      EXPECT_TRUE(frame.GetImageItemInfo(info));
      // Rounding to six decimals lets the pairs be compared exactly despite the noise of the
      // matrix arithmetic.
      return std::make_pair(std::round(info.mXOffset * 1e6) / 1e6, std::round(info.mYOffset * 1e6) / 1e6);
    };
    OzImageItemInfo wanted;
    wanted.mXScale = 0.5, wanted.mYScale = 1.5, wanted.mXOffset = 3, wanted.mYOffset = 4;
    frame.SetImageInfo(wanted);
    EXPECT_EQ(offsets(), std::make_pair(3.0, 4.0));
    // To keep the horizontal offset, the call has to work out the present one along the frame's
    // own axis. At 45 degrees a shift along the page's axes would change both numbers.
    frame.SetImageOffset(kOzKeepValue, 7);
    EXPECT_EQ(offsets(), std::make_pair(3.0, 7.0));
  }
}

TEST_F(Content, TextWrapsGoThroughTheRecordUnchanged) {
  OzPageItem frame = Frame(PMRect(0, 0, 100, 100), false);
  OzTextWrapInfo wrap;
  wrap.SetMode(2);  // host mode 1
  const double offsets[4] = {1, 2, 3, 4};
  std::copy_n(offsets, 4, wrap.mOffsets);
  wrap.mFlags[2] = 1;
  ASSERT_EQ(setitemtextwrap(frame, wrap, ICommand::kRegularUndo), kSuccess);
  OzPageItemInfo info;
  frame.GetPageItemInfo(info);
  EXPECT_EQ(info.mTextWrap.mMode, 2);
  EXPECT_EQ(std::vector<double>(info.mTextWrap.mOffsets, info.mTextWrap.mOffsets + 4),
            std::vector<double>(offsets, offsets + 4));
  EXPECT_EQ(info.mTextWrap.mFlags[2], 1);
  // Again: the host's mode is already 1, nothing is set.
  int32 count = OzCmdProcessedCount();
  ASSERT_EQ(setitemtextwrap(frame, wrap, ICommand::kRegularUndo), kSuccess);
  EXPECT_EQ(OzCmdProcessedCount(), count);

  struct Case {
    // Host mode 6 stands for six modes of the record, told apart by the contour type. The order
    // differs (0, 4 and 5 give 4, 5 and 6, while 1 to 3 give 7 to 9), so adding a fixed number
    // would not do.
    int32 contour, mode;
  } contours[] = {{0, 4}, {1, 7}, {2, 8}, {3, 9}, {4, 5}, {5, 6}};
  for (auto& c : contours) {
    K2TextWrap host;
    host.mode = 6;
    host.contourType = c.contour;
    Get<ITextWrapData>(db, frame.GetUID())->Set(host);
    OzPageItemInfo t;
    frame.GetPageItemInfo(t);
    EXPECT_EQ(t.mTextWrap.mMode, c.mode) << c.contour;
  }
}

}  // namespace

TEST_F(Content, TextFramesShrinkToTheirText) {
  // 16 characters a line in a 100-wide frame: 60 characters take four lines of 12 points,
  // which end 50 points below the frame's top under a top inset of 2.
  std::string sixty(60, 'x');
  // The text ends at 4 x 12 + 2 = 50, and with the argument 2 the frame comes out at 54. A minimum
  // of 80 is above that and wins, but 300 is above the frame's own 200, which then stays: the call
  // does not make a frame taller.
  struct Case {
    double minHeight;
    int32_t result;
    double height;
  } cases[] = {{0, 0, 54}, {80, 0, 80}, {300, 0, 200}};
  for (const Case& c : cases) {
    OzPageItem frame = Frame(PMRect(0, 0, 100, 200), true);
    const double top = Box(frame).top;
    Get<ITextInset>(db, frame.GetUID())->SetRectInset(PMRect(0, 2, 0, 0));
    Type(Story(frame), sixty.c_str());
    EXPECT_EQ(frame.ShrinkFrameToContents(false, false, 0, 0, true, false, 2, c.minHeight), c.result) << c.minHeight;
    PMRect box = Get<IGeometry>(db, frame.GetUID())->GetStrokeBoundingBox();
    EXPECT_NEAR(box.Height(), c.height, 1e-9) << c.minHeight;
    EXPECT_NEAR(Box(frame).top, top, 1e-9) << "the frame keeps its top";
  }

  OzPageItem full = Frame(PMRect(0, 0, 100, 200), true);
  Type(Story(full), sixty.c_str());
  Capacity(full, 10);
  const OzRect fullBox = Box(full);
  // Ten characters fit and fifty are overset, so the text gives no height to shrink to. The call
  // returns -2 and leaves the frame alone.
  EXPECT_EQ(full.ShrinkFrameToContents(false, false, 0, 0, true, false, 2, 0), -2);
  EXPECT_NEAR(Box(full).bottom, fullBox.bottom, 1e-9);
  // Shrinking the width of a text frame is refused with -3, even when the height is asked for as
  // well. A frame with two columns is refused too, and one without text gives -1.
  EXPECT_EQ(full.ShrinkFrameToContents(true, false, 0, 0, false, false, 0, 0), -3);
  EXPECT_EQ(full.ShrinkFrameToContents(true, false, 0, 0, true, false, 0, 0), -3);
  Get<ITextColumnSizer>(db, Columns(full))->SetColumns(2, 12);
  EXPECT_EQ(full.ShrinkFrameToContents(false, false, 0, 0, true, false, 0, 0), -3);
  EXPECT_EQ(Frame(PMRect(0, 0, 100, 200), true).ShrinkFrameToContents(false, false, 0, 0, true, false, 0, 0), -1);

  // Justified text is measured top-aligned and keeps its justification.
  OzPageItem justified = Frame(PMRect(0, 0, 100, 200), true);
  Type(Story(justified), sixty.c_str());
  Get<ITextFrameOptions>(db, Columns(justified))->SetVerticalJustification(2);
  EXPECT_EQ(justified.ShrinkFrameToContents(false, false, 0, 0, true, false, 0, 0), 0);
  // Four lines of 12 points make 48. Measured as it stands, text that is not top-aligned could end
  // further down the 200-point frame and give a greater height.
  EXPECT_NEAR(Box(justified).bottom - Box(justified).top, 48, 1e-9);
  EXPECT_EQ(Get<ITextFrameOptions>(db, Columns(justified))->GetVerticalJustification(), 2);
}

TEST_F(Content, GraphicFramesShrinkToTheirPictures) {
  // A 64 x 48 picture at 100 % with a 2-point stroke: its alignment decides how much of it
  // lies inside the frame.
  struct Case {
    int32 alignment;  // -1: no alignment attribute
    // The width is 64 plus the part of the stroke that lies inside on both sides: half of it gives
    // 64 + 2 x 1 = 66, all of it 64 + 2 x 2 = 68, none of it 64. A missing attribute counts like
    // alignment 0.
    double width;
  } cases[] = {{-1, 66}, {0, 66}, {1, 68}, {2, 64}};
  for (const Case& c : cases) {
    OzPageItem frame = Frame(PMRect(0, 0, 200, 100), false);
    ASSERT_TRUE(frame.PlaceFile(Image("product-64x48.jpg"), 0));
    auto style = Get<IGraphicStyleDescriptor>(db, frame.GetUID());
    style->Set(IGraphicStyleDescriptor::kStrokeWeight, 2);
    if (c.alignment >= 0) style->Set(IGraphicStyleDescriptor::kStrokeAlignment, c.alignment);
    EXPECT_EQ(frame.ShrinkFrameToContents(true, false, 0, 0, false, false, 0, 0), 0) << c.alignment;
    PMRect box = Get<IGeometry>(db, frame.GetUID())->GetStrokeBoundingBox();
    EXPECT_NEAR(box.Width(), c.width, 1e-9) << c.alignment;
    // Only the width was asked for, so the height must stay at 100.
    EXPECT_NEAR(box.Height(), 100, 1e-9) << c.alignment;
  }

  // A picture wider than its frame keeps the width (-2); a scale to the width stops at 10 %.
  OzPageItem narrow = Frame(PMRect(0, 0, 50, 100), false);
  ASSERT_TRUE(narrow.PlaceFile(Image("product-64x48.jpg"), 0));
  // The frame would have to grow from 50 to 64, which shrinking does not do.
  EXPECT_EQ(narrow.ShrinkFrameToContents(true, false, 0, 0, false, false, 0, 0), -2);
  // The width still cannot change, but the height goes from 100 to 48. One change is enough for
  // the result 0.
  EXPECT_EQ(narrow.ShrinkFrameToContents(true, false, 0, 0, true, false, 0, 0), 0) << "the height changed";
  EXPECT_NEAR(Box(narrow).bottom - Box(narrow).top, 48, 1e-9);
  OzPageItem tiny = Frame(PMRect(0, 0, 5, 100), false);
  ASSERT_TRUE(tiny.PlaceFile(Image("product-120x80.png"), 0));
  // Fitting a width of 120 into 5 would need about 4.2 %, so the scale stops at 10 % and the
  // height becomes 80 x 0.1 = 8.
  EXPECT_EQ(tiny.ShrinkFrameToContents(false, true, 0, 0, true, false, 0, 0), 0);
  OzImageItemInfo info;
  ASSERT_TRUE(tiny.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 0.1, 1e-9);
  EXPECT_NEAR(info.mYScale, 0.1, 1e-9);
  EXPECT_NEAR(Box(tiny).bottom - Box(tiny).top, 8, 1e-9);
  // The second and sixth arguments ask for scaling to the width and to the height. Both at once
  // are refused with -3.
  EXPECT_EQ(tiny.ShrinkFrameToContents(false, true, 0, 0, false, true, 0, 0), -3);
  EXPECT_EQ(Frame(PMRect(0, 0, 50, 50), false).ShrinkFrameToContents(true, false, 0, 0, true, false, 0, 0), -1);

  // A picture without width or height has nothing to measure: no scale, no resize.
  const PMRect flat[] = {PMRect(0, 0, 0, 10), PMRect(0, 0, 10, 0)};
  for (const PMRect& r : flat) {
    OzPageItem frame = Frame(PMRect(0, 0, 100, 100), false);
    ASSERT_TRUE(frame.PlaceFile(Image("square-10.png"), 0));
    UID image = frame.GetImageUIDRef().GetUID();
    Get<IGeometry>(db, image)->SetBoundingBox(r);
    const PMMatrix before = Matrix(image);
    const OzRect box = Box(frame);
    // Each flat picture is tried in both directions, since a missing width and a missing height
    // would each lead to a division by zero in one of them.
    EXPECT_EQ(frame.ShrinkFrameToContents(false, true, 0, 0, true, false, 0, 0), -1) << r.Width();
    EXPECT_EQ(frame.ShrinkFrameToContents(true, false, 0, 0, false, true, 0, 0), -1) << r.Width();
    EXPECT_EQ(Matrix(image), before) << r.Width();
    EXPECT_EQ(Box(frame), box) << r.Width();
  }
}

TEST_F(Content, AnInlinePictureFrameShrinksFromTheTopInOneStep) {
  OzPageItem text = Frame(PMRect(0, 0, 300, 300), true);
  Type(Story(text), "an anchored picture");
  OzPageItem frame = Frame(PMRect(400, 0, 450, 50), false);
  ASSERT_TRUE(frame.PlaceFile(Image("square-50.png"), 0));
  Anchor(frame, Story(text), 3);
  ASSERT_TRUE(frame.IsInline());
  OzRect before = Box(frame);
  // The image is looked up on each call, and its top is taken in pasteboard coordinates, so moves
  // of the frame and of the picture inside it both show.
  auto pictureTop = [&] {
    UID image = frame.GetImageUIDRef().GetUID();
    PMRect i = Get<IGraphicBounds>(db, image)->GetBounds();
    return TransformUtils::InnerToPasteboard(db, image).Transform(PMPoint(i.left, i.top)).y;
  };
  double top = pictureTop();
  int32 steps = OzUndoStepCount();
  // Going from 50 to 30 points, an inline frame keeps its bottom and its top comes down by 20. The
  // picture has to come down by the same 20, or it would shift inside the frame.
  EXPECT_EQ(frame.ShrinkFrame(kOzKeepValue, 30), 0);
  // Resizing the frame and moving the picture count as one step, so the single undo below must
  // bring back both.
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_NEAR(Box(frame).top, before.top + 20, 1e-9);
  EXPECT_NEAR(Box(frame).bottom, before.bottom, 1e-9);
  EXPECT_NEAR(pictureTop(), top + 20, 1e-9);
  ASSERT_TRUE(OzUndo());
  EXPECT_NEAR(Box(frame).top, before.top, 1e-9);
  EXPECT_NEAR(pictureTop(), top, 1e-9);

  OzPageItem plain = Frame(PMRect(0, 400, 100, 500), false);
  const OzRect plainBox = Box(plain);
  // An ordinary frame keeps its left edge, and the right one moves to 60 points from it. The
  // height is kept.
  EXPECT_EQ(plain.ShrinkFrame(60, kOzKeepValue), 0);
  EXPECT_NEAR(Box(plain).right, plainBox.left + 60, 1e-9);
  EXPECT_NEAR(Box(plain).bottom, plainBox.bottom, 1e-9);
  // NaN and negative sizes are refused before they reach the geometry, and no global error is left
  // behind.
  EXPECT_EQ(plain.ShrinkFrame(std::nan(""), 10), -3);
  EXPECT_EQ(plain.ShrinkFrame(-5, 10), -3);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

TEST_F(Content, ItemsAreMadeFromTheirRecordsWithoutAPlace) {
  OzPageItemInfo plain;
  plain.mBounds = OzRect{10, 20, 110, 70};
  OzPageItem rect = fDoc->CreatePageItem(plain);
  ASSERT_TRUE(rect.Exists());
  EXPECT_FALSE(Get<IHierarchy>(db, rect.GetUID())->GetParentUID().IsValid()) << "no spread until placed";
  auto style = Get<IGraphicStyleDescriptor>(db, rect.GetUID());
  EXPECT_FALSE(style->Has(IGraphicStyleDescriptor::kStrokeWeight));
  EXPECT_EQ(UID(uint32(style->Get(IGraphicStyleDescriptor::kFillColor))), SwatchUtils::GetPaperSwatchUID(db));
  // The starting values differ from the expected ones, so an output that was not filled in would
  // fail the checks.
  PMReal sx = 0, sy = 0, skew = 1, rot = 1;
  ASSERT_TRUE(Matrix(rect.GetUID()).Decompose(&sx, &sy, &skew, &rot, nullptr));
  EXPECT_EQ(sx, 1);
  EXPECT_EQ(sy, 1);
  EXPECT_EQ(rot, 0);
  EXPECT_EQ(Get<IPathGeometry>(db, rect.GetUID())->GetPathKind(), IPathGeometry::kRectanglePath);
  // Only now does the item get a spread. Its box then matches the record's bounds, which run left,
  // top, right, bottom.
  ASSERT_TRUE(fDoc->PutItem(rect, 0, kInvalidUID, true).IsValid());
  OzRect placed = Box(rect);
  EXPECT_NEAR(placed.left, 10, 1e-9);
  EXPECT_NEAR(placed.bottom, 70, 1e-9);

  OzTextItemInfo oval;
  // Shape 5 is an oval. It is set on a text record to show that the shape is applied to text
  // frames as well and reads back as 5.
  oval.mShape = 5;
  oval.mBounds = OzRect{0, 0, 200, 100};
  oval.mVerticalJustification = 3;
  OzPageItem ovalText = fDoc->CreatePageItem(oval);
  ASSERT_TRUE(ovalText.IsTextItem());
  EXPECT_EQ(Get<IPathGeometry>(db, ovalText.GetUID())->GetPathKind(), IPathGeometry::kOvalPath);
  OzPageItemInfo read;
  ovalText.GetPageItemInfo(read);
  EXPECT_EQ(read.mShape, 5);
  auto options = Get<ITextFrameOptions>(db, Columns(ovalText));
  EXPECT_EQ(options->GetVerticalJustification(), 3);
  EXPECT_EQ(options->GetColumnValueA(), 0) << "no limit without column value A";

  OzTextItemInfo columns;
  columns.mColumns = 2;
  columns.mGutter = 10;
  columns.mVerticalJustification = 3;
  columns.mColumnValueA = 4;
  columns.mColumnValueB = 7;
  columns.mFirstBaseline = 1;
  columns.mInsets[1] = 3;
  columns.mBounds = OzRect{0, 0, 300, 100};
  OzPageItem twoColumns = fDoc->CreatePageItem(columns);
  // The values are read back from the item into a new record, so a field that was not written to
  // the host would show up with its default.
  OzTextItemInfo back;
  ASSERT_TRUE(twoColumns.GetTextItemInfo(back));
  EXPECT_EQ(back.mColumns, 2);
  EXPECT_EQ(back.mGutter, 10);
  EXPECT_EQ(back.mColumnValueA, 4);
  EXPECT_EQ(back.mColumnValueB, 7);
  EXPECT_EQ(back.mFirstBaseline, 1);
  EXPECT_EQ(back.mInsets[1], 3);

  OzPageItemInfo corner;
  corner.mShape = 2;
  // The record's size is twice the host's radius, so 10 is stored as 5, the reverse of the reading
  // in the test above.
  corner.mCornerSize = 10;
  corner.mStrokeWeight = 2;
  corner.mLocked = true;
  corner.mRotation = 30;
  corner.mStrokeColor.Set(0, 0, 10, 20, 30, 40);
  // This is a Pascal string: the first byte is the length, and "Reddish" has seven letters.
  corner.mStrokeColor.SetName(reinterpret_cast<const unsigned char*>("\x07" "Reddish"));
  // The first round may add a swatch for the named colour. The second has to find it by name, so
  // the database grows by the item alone.
  for (int i = 0; i < 2; i++) {
    size_t before = db->GetUIDs().size();
    OzPageItem item = fDoc->CreatePageItem(corner);
    auto d = Get<IGraphicStyleDescriptor>(db, item.GetUID());
    EXPECT_EQ(ClassID(uint32(d->Get(IGraphicStyleDescriptor::kCornerImpl))), kCornerEffect2);
    EXPECT_EQ(d->Get(IGraphicStyleDescriptor::kCornerRadius), 5);
    EXPECT_EQ(d->Get(IGraphicStyleDescriptor::kStrokeWeight), 2);
    EXPECT_EQ(UID(uint32(d->Get(IGraphicStyleDescriptor::kStrokeColor))),
              SwatchUtils::FindSwatch(db, PMString("Reddish")));
    EXPECT_TRUE(Get<ILockPosition>(db, item.GetUID())->IsLocked());
    OzPageItemInfo r;
    item.GetPageItemInfo(r);
    EXPECT_EQ(r.mShape, 2);
    // The sign is turned once when writing and once when reading, so the record gets its own 30
    // back.
    EXPECT_NEAR(r.mRotation, 30, 1e-9);
    if (i == 1) {
      EXPECT_EQ(db->GetUIDs().size(), before + 1) << "the second item makes no second swatch";
    }
  }
}
