// Page items: identity, kinds, place in the document, geometry, copying, deleting and
// labels; the group, list and document iterators.
#include "oz/OzPageItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IScript.h"
#include "indesign/ITransform.h"
#include "indesign/ISpread.h"
#include "indesign/ILayerList.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItemIterator.h"
#include "oz/tstring.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "oztest/Session.h"

namespace {

// Goes through PMString because the tstring is built from one here, so a test can pass a plain
// literal as a label.
tstring T(const char* s) { return tstring(PMString(s)); }

// Each test calls Make first, since the helpers below read fDoc and fDB, which are null until
// then. Tests build frames with Frame and Group, then look at them through OzPageItem values made
// by Item.
class PageItems : public oztest::SessionTest {
 protected:
  void TearDown() override {
    // The document reference is dropped before the base class tears the session down, so that the
    // fixture holds no document during that step.
    fDocRef.reset();
    SessionTest::TearDown();
  }
  // Facing pages, two to a spread: 5 pages make 3 spreads.
  void Make(int32_t pages) {
    fDocRef = oztest::NewLetterDocument("P", {.pages = pages, .facingPages = true, .columnsFlag = true});
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
  }
  // Gives the node that new frames are put under: the spread's own layer for the document's
  // default layer. Master spreads share the index and follow the ordinary ones, so with 5 pages
  // spread 3 is the first master. An index without a spread gives kInvalidUID.
  UID SpreadLayer(int32_t spread) {
    InterfacePtr<ISpread> sp(fDoc->QueryNthSpread(spread));
    return sp ? sp->QueryLayerUID(fDoc->DefaultLayerID()) : kInvalidUID;
  }
  // A frame in host spread coordinates (origin at the spread's centre).
  UID Frame(int32_t spread, PMRect r, bool text, UID threadAfter = kInvalidUID) {
    INewFrameCmdData::Params p;
    p.bounds = r;
    p.textFrame = text;
    // Threading goes from the earlier frame to its text column, and from there to the frame list
    // of the story. Handing that list to the command makes the new frame continue the same story
    // instead of starting one.
    if (threadAfter.IsValid()) {
      UID cols = Get<IGraphicFrameData>(fDB, threadAfter)->GetTextContentUID();
      p.frameList = Get<IMultiColumnTextFrame>(fDB, cols)->GetFrameListUID();
    }
    return oztest::NewFrame(fDB, SpreadLayer(spread), p);
  }
  UID Group(std::vector<UID> items) { return fDoc->GroupItems(K2Vector<UID>(items.begin(), items.end())); }
  OzPageItem Item(UID uid) { return OzPageItem(fDoc, uid); }
  // Takes ownership of the iterator and deletes it, so pass a fresh one and don't use it
  // afterwards. UIDs are collected rather than item pointers, because an iterator may overwrite
  // the item it hands out.
  std::vector<UID> Walk(IOzPageItemIterator* it) {
    std::vector<UID> out;
    for (OzPageItem* p = it->FirstObject(); p; p = it->NextObject()) out.push_back(p->GetUID());
    delete it;
    return out;
  }
  // This reference keeps the document alive; fDoc and fDB are plain pointers borrowed from it and
  // must not be used once it is reset.
  OzRef<OzDocument> fDocRef;
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
};

TEST(AnglesEqual, WithinOneTurn) {
  // One full turn is forgiven, but not two: 0 and 360 are equal, 0 and 720 are not. There is also
  // a small tolerance: 359.999999999 is 1e-9 short of a turn and passes, while 45 against 45.1
  // does not.
  struct Case {
    double a, b;
    bool equal;
  } cases[] = {{0, 360, true},     {359.999999999, 0, true}, {0, 720, false}, {10, 370, true},
               {370, 10, true},    {45, 45.1, false},        {-360, 0, true}, {0, 1e-9, true}};
  for (auto& c : cases) EXPECT_EQ(AnglesEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST_F(PageItems, KindsAndIdentity) {
  Make(1);
  UID text = Frame(0, PMRect(-300, -300, -100, -100), true);
  UID graphic = Frame(0, PMRect(0, 0, 100, 50), false);
  UID other = Frame(0, PMRect(0, 100, 100, 150), false);
  // Grouping comes before the table is checked, which is why the graphic frame is expected to be
  // grouped there while the text frame is not.
  UID group = Group({graphic, other});
  // An empty graphic frame counts as an image item although it contains no image, so the two
  // questions must be kept apart. A group answers for itself and not for its members: it holds a
  // graphic frame, yet is no graphic item.
  struct Case {
    const char* name;
    UID uid;
    bool textItem, graphicItem, imageItem, containsImage, containsText, groupItem, grouped, singleton;
  } cases[] = {
      {"text frame", text, true, false, false, false, true, false, false, true},
      {"empty graphic frame", graphic, false, true, true, false, false, false, true, false},
      {"group", group, false, false, false, false, false, true, false, false},
      {"nothing", kInvalidUID, false, false, false, false, false, false, false, false},
  };
  for (auto& c : cases) {
    OzPageItem item = Item(c.uid);
    EXPECT_EQ(item.IsTextItem(), c.textItem) << c.name;
    EXPECT_EQ(item.IsGraphicItem(), c.graphicItem) << c.name;
    EXPECT_EQ(item.IsImageItem(), c.imageItem) << c.name;
    EXPECT_EQ(item.ContainsImage(), c.containsImage) << c.name;
    EXPECT_EQ(item.ContainsText(), c.containsText) << c.name;
    EXPECT_EQ(item.IsGroupItem(), c.groupItem) << c.name;
    EXPECT_EQ(item.IsGrouped(), c.grouped) << c.name;
    EXPECT_EQ(item.IsSingleton(), c.singleton) << c.name;
    EXPECT_FALSE(item.IsInline()) << c.name;
    EXPECT_FALSE(item.IsNoneItem()) << c.name;
    EXPECT_FALSE(item.IsSelected()) << c.name;
    EXPECT_EQ(item.Exists(), c.uid.IsValid()) << c.name;
  }
  // Two wrappers of one database name the same item; a cell is not its frame.
  OzRef<OzDocument> again(OzApplication::QueryDoc(fDB));
  // The first two items are built on different document references and must still compare equal,
  // so equality rests on the database, the UID and the cell. The third has the same UID with a
  // grid id added, which makes it another item.
  OzPageItem a(fDoc, text), b(again.get(), text), cell(again.get(), text, GridID(3));
  again.reset();  // the items hold the document themselves
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == cell);
  EXPECT_TRUE(cell.IsTableCell());
  // The cell counts as inline although the frame with the same UID does not, as the table above
  // checks.
  EXPECT_TRUE(cell.IsInline());
  EXPECT_TRUE(cell.IsSingleton());
  EXPECT_FALSE(OzPageItem::gNull.Exists());
  EXPECT_EQ(OzPageItem::gNull.GetDocument(), nullptr);

  // A story threaded into a second frame is no singleton.
  UID second = Frame(0, PMRect(-300, 0, -100, 100), true, text);
  // The same frame was a singleton in the table above. Threading the second frame changes the
  // answer for the first one too, so the result depends on the story's present frames and must not
  // be kept.
  EXPECT_FALSE(Item(text).IsSingleton());
  EXPECT_FALSE(Item(second).IsSingleton());

  // Reference look-ups up and down.
  EXPECT_EQ(Item(text).FindFirstChildWith(IID_ITEXTCOLUMNSIZER), Get<IGraphicFrameData>(fDB, text)->GetTextContentUID());
  EXPECT_EQ(Item(text).FindFirstChildWith(IID_IGRAPHICFRAMEDATA), kInvalidUID);  // itself not tested
  // The frame sits inside the group, so the search has to climb past the group node before it
  // reaches the spread layer.
  EXPECT_EQ(Item(graphic).FindParentWith(IID_ISPREADLAYER), SpreadLayer(0));
  // This look-up starts at the text column and climbs to the frame that owns it, the reverse of
  // the child search on the text frame above.
  EXPECT_EQ(itemref_findface(fDB, Get<IGraphicFrameData>(fDB, text)->GetTextContentUID(), IID_IGRAPHICFRAMEDATA), text);
  // An item outside a group gets back an item of the same document with an invalid UID.
  EXPECT_EQ(Item(group).GetOwningGroupItem(), OzPageItem(fDoc, kInvalidUID));
  EXPECT_EQ(Item(graphic).GetOwningGroupItem(), Item(group));
}

TEST_F(PageItems, PlaceInTheDocument) {
  Make(5);  // 3 spreads
  UID onPage = Frame(1, PMRect(10, 10, 50, 50), false);                // the right page of spread 1
  UID onBoard = Frame(1, PMRect(-2000, -100, -1900, -50), false);      // far left of the pages
  InterfacePtr<ISpread> master(fDoc->QueryNthSpread(3));
  UID masterLayer = master->QueryLayerUID(fDoc->DefaultLayerID());
  // The command's item list has two uses: it goes in holding the parent layer, and after
  // processing it holds the new frame, which is read back below.
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  cmd->SetItemList(UIDList(fDB, masterLayer));
  InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams().bounds = PMRect(10, 10, 50, 50);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  UID onMaster = cmd->GetItemList()->First();

  OzPageInfo info;
  Item(onPage).GetPageInfo(&info);
  // GetPageNumber counts from 0 through the document, while info.pageNumber counts from 1. Spreads
  // 0 and 1 hold pages 0 1 and 2 3, so the right page of spread 1 has index 3 and number 4.
  EXPECT_EQ(Item(onPage).GetPageNumber(), 3);
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.page, info.pageNumber}),
            (std::vector<int32_t>{1, 1, 3, 4}));
  EXPECT_EQ(Item(onBoard).GetPageNumber(), -1);
  // Off the pages the spread is still known, but pageInSpread and page become -1 and pageNumber
  // becomes 0, again one more than page. pageInSpread2 stays at 0, so it can't be used to tell
  // whether the item is on a page.
  Item(onBoard).GetPageInfo(&info);
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.pageInSpread2, info.page, info.pageNumber}),
            (std::vector<int32_t>{1, -1, 0, -1, 0}));
  EXPECT_EQ(Item(onMaster).GetSpreadNumber(), 3);
  EXPECT_TRUE(Item(onMaster).IsMasterPageItem());
  EXPECT_FALSE(Item(onPage).IsMasterPageItem());
  EXPECT_EQ(OzPageItem::gNull.GetSpreadNumber(), -1);
  EXPECT_EQ(OzPageItem::gNull.GetPageNumber(), -1);

  // Layers: the item's, and whether it is locked or hidden.
  EXPECT_EQ(Item(onPage).LayerID(), fDoc->DefaultLayerID());
  EXPECT_EQ(OzPageItem::gNull.LayerID(), kInvalidUID);
  // The flags are set on the document layer itself and not on the item, and the same item's
  // answers change at once, so lock and visibility are looked up at the time of the call.
  auto layer = Get<IDocumentLayer>(fDB, fDoc->DefaultLayerID());
  EXPECT_FALSE(Item(onPage).OnLockedLayer());
  EXPECT_FALSE(Item(onPage).OnHiddenLayer());
  layer->SetLocked(true);
  layer->SetVisible(false);
  EXPECT_TRUE(Item(onPage).OnLockedLayer());
  EXPECT_TRUE(Item(onPage).OnHiddenLayer());
}

TEST_F(PageItems, GroupMembersAndTheirIterator) {
  Make(1);
  UID a = Frame(0, PMRect(0, 0, 10, 10), false), b = Frame(0, PMRect(20, 0, 30, 10), true),
      c = Frame(0, PMRect(40, 0, 50, 10), false);
  OzPageItem group = Item(Group({a, b, c}));
  EXPECT_EQ(group.GetGroupMemberCount(), 3);
  // Valid indexes run from 0 to count - 1, here 0 to 2. Those on either side, -1 and 3, give an
  // empty item that has no document, rather than an error.
  struct Case {
    long n;
    UID want;
  } cases[] = {{-1, kInvalidUID}, {0, a}, {2, c}, {3, kInvalidUID}};
  for (auto& k : cases) {
    OzPageItem m = group.GetNthGroupMember(k.n);
    EXPECT_EQ(m.GetUID(), k.want) << k.n;
    if (!k.want.IsValid()) {
      EXPECT_EQ(m.GetDocument(), nullptr) << k.n;
    }
  }
  std::unique_ptr<K2ChildItemIterator> it(group.NewGroupMemberIterator());
  OzPageItem* first = it->FirstObject();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetUID(), a);
  OzPageItem* next = it->NextObject();
  // Anyone who needs an earlier member after stepping on must copy its UID or the item value,
  // since the pointer now shows the next member.
  EXPECT_EQ(next, first);  // the iterator's own item, overwritten
  EXPECT_EQ(next->GetUID(), b);
  EXPECT_EQ(it->NextObject()->GetUID(), c);
  EXPECT_EQ(it->NextObject(), nullptr);
  // Asking again past the end is allowed and keeps giving null until FirstObject restarts the
  // walk.
  EXPECT_EQ(it->NextObject(), nullptr);
  EXPECT_EQ(it->FirstObject()->GetUID(), a);  // starts again
  EXPECT_EQ(it->GetDocument(), fDoc);
  // Members move with their group, and resize within it.
  OzRect before, after;
  group.GetNthGroupMember(1).GetBounds(before);
  // Moving the group shifts what GetBounds reports for a member by the same 10 and 20, so member
  // bounds are not relative to the group.
  ASSERT_TRUE(group.Move(10, 20));
  group.GetNthGroupMember(1).GetBounds(after);
  EXPECT_EQ(after, (OzRect{before.left + 10, before.top + 20, before.right + 10, before.bottom + 20}));
  OzPageItem member = group.GetNthGroupMember(1);
  // The group has been moved by now, so this also checks that SetBounds on a member takes the same
  // coordinates that GetBounds returns: the old box put in comes back unchanged.
  ASSERT_TRUE(member.SetBounds(before));
  EXPECT_EQ(member.GetBounds(after), before);
  // An iterator without a node yields nothing.
  std::unique_ptr<K2ChildItemIterator> none(OzPageItem(fDoc).NewGroupMemberIterator());
  EXPECT_EQ(none->FirstObject(), nullptr);
}

TEST_F(PageItems, DocumentIteratorsAndTextItemExtraction) {
  Make(4);  // spreads: [0 1], [2 3]
  UID t1 = Frame(1, PMRect(10, 10, 100, 100), true);
  UID g = Frame(1, PMRect(110, 10, 200, 100), false);
  UID t2 = Frame(1, PMRect(210, 10, 300, 100), true);
  UID left = Frame(1, PMRect(-300, 10, -200, 100), true);  // on page 2
  UID group = Group({t1, g, t2});
  UIDList out(fDB);
  extracttextitems(out, UIDRef(fDB, group));
  // The text frames come out in reverse member order, t2 before t1, and the graphic frame between
  // them is left out. The UID 77777 below names no item and simply adds nothing to the list.
  EXPECT_EQ(out.UIDs(), (std::vector<UID>{t2, t1}));
  UIDList none(fDB);
  extracttextitems(none, UIDRef(fDB, UID(77777)));
  EXPECT_TRUE(none.IsEmpty());

  // The spread walk goes down into the group and returns its members in forward order, without the
  // group itself. A spread that doesn't exist, 9 below, still gives an iterator, one that yields
  // nothing.
  EXPECT_EQ(Walk(fDoc->NewSpreadItemIterator(1)), (std::vector<UID>{t1, g, t2, left}));
  EXPECT_EQ(Walk(fDoc->NewSpreadTextItemIterator(1)), (std::vector<UID>{t1, t2, left}));
  EXPECT_EQ(Walk(fDoc->NewSpreadItemIterator(9)), std::vector<UID>{});

  // Page walks list the group's text frames in reverse, as extracttextitems does, unlike the
  // spread walk above. Only frames lying on the page count: left is on page 2, the other two on
  // page 3.
  EXPECT_EQ(Walk(fDoc->NewPageTextItemIterator(3, false)), (std::vector<UID>{t2, t1}));
  EXPECT_EQ(Walk(fDoc->NewPageTextItemIterator(2, false)), (std::vector<UID>{left}));
  EXPECT_EQ(Walk(fDoc->NewPageTextItemIterator(-1, true)), std::vector<UID>{});

  // The master's frames follow the page's own.
  InterfacePtr<ISpread> master(fDoc->QueryNthSpread(2));
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  cmd->SetItemList(UIDList(fDB, master->QueryLayerUID(fDoc->DefaultLayerID())));
  // The temporary interface pointer is released at the end of this statement, but the parameters
  // belong to the command, so the reference stays good as long as cmd lives.
  auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
  p.bounds = PMRect(10, 10, 100, 100);  // on the right master page
  p.textFrame = true;
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  UID onMaster = cmd->GetItemList()->First();
  EXPECT_EQ(Walk(fDoc->NewPageTextItemIterator(3, true)), (std::vector<UID>{t2, t1, onMaster}));
  // The master frame lies on the right master page, so page 3 picks it up and the left page 2 does
  // not, even with master items asked for.
  EXPECT_EQ(Walk(fDoc->NewPageTextItemIterator(2, true)), (std::vector<UID>{left}));

  // A list iterator over a bare database wraps it in a document of its own.
  auto* it = new K2PageItemListIterator(UIDList(fDB, t1));
  EXPECT_NE(it->GetDocument(), fDoc);
  EXPECT_EQ(Walk(it), std::vector<UID>{t1});
}

// The spread's iterators find the items as they go: an item made while walking is not met,
// nor one deleted before it is reached; items regrouped on the way still are, and starting
// again gives what the first pass gave.
TEST_F(PageItems, SpreadIteratorsFindItemsAsTheyGo) {
  // Two pages fill one spread, so spread 1 is the first master here. The iterators are asked for
  // it by index like any other spread.
  Make(2);
  UID t1 = Frame(1, PMRect(10, 10, 50, 100), true);
  UID g = Frame(1, PMRect(60, 10, 100, 100), false);
  UID t2 = Frame(1, PMRect(110, 10, 150, 100), true);
  UID group = Group({t1, g});
  UID t3 = Frame(1, PMRect(160, 10, 200, 100), true);
  UID t4 = Frame(1, PMRect(210, 10, 250, 100), true);
  UID gone = Frame(1, PMRect(260, 10, 300, 100), true);
  std::unique_ptr<IOzPageItemIterator> items(fDoc->NewSpreadItemIterator(1));
  std::unique_ptr<IOzPageItemIterator> texts(fDoc->NewSpreadTextItemIterator(1));
  // Both walks have to be started before the changes below, because what they will meet is settled
  // by then: a frame made later is missing even after a restart.
  ASSERT_EQ(items->FirstObject()->GetUID(), t1);
  ASSERT_EQ(texts->FirstObject()->GetUID(), t1);
  UID made = Frame(1, PMRect(310, 10, 350, 100), true);
  UID regrouped = Group({t3, t4});
  ASSERT_TRUE(Item(gone).Delete());
  // Unlike Walk, this leaves the iterator alive, since the unique_ptr owns it and it is started
  // again below. The caller passes the item to begin with, so it can carry on in mid-walk as well
  // as restart.
  auto rest = [](IOzPageItemIterator* it, OzPageItem* p) {
    std::vector<UID> out;
    for (; p; p = it->NextObject()) out.push_back(p->GetUID());
    return out;
  };
  const std::vector<UID> all = {t1, g, t2, t3, t4};
  // Seeded with t1 because the iterator already stands on it, and rest goes on from the item
  // after.
  std::vector<UID> met = {t1};
  for (UID u : rest(items.get(), items->NextObject())) met.push_back(u);
  EXPECT_EQ(met, all);
  std::vector<UID> metTexts = {t1};
  for (UID u : rest(texts.get(), texts->NextObject())) metTexts.push_back(u);
  EXPECT_EQ(metTexts, (std::vector<UID>{t1, t2, t3, t4}));
  EXPECT_EQ(rest(items.get(), items->FirstObject()), all);
  // A new walk meets the new frame.
  std::vector<UID> now = Walk(fDoc->NewSpreadItemIterator(1));
  // Counts are compared instead of the whole list, so this check doesn't depend on where the new
  // frame comes in the order.
  EXPECT_EQ(std::count(now.begin(), now.end(), made), 1);
  EXPECT_EQ(std::count(now.begin(), now.end(), gone), 0);
  EXPECT_TRUE(group.IsValid() && regrouped.IsValid());
}

TEST_F(PageItems, BoundsMoveAndTheirUndo) {
  Make(1);
  OzPageItem item = Item(Frame(0, PMRect(0, 0, 100, 50), true));
  OzRect pb;
  fDoc->GetPasteboardBounds(pb);
  OzRect r;
  item.GetBounds(r);
  // Frames are made in spread coordinates, but item bounds are measured from the top left of the
  // pasteboard, hence the subtraction. If pb.left were -900, spread x 0 would read as 900.
  EXPECT_EQ(r, (OzRect{0 - pb.left, 0 - pb.top, 100 - pb.left, 50 - pb.top}));

  OzRect want{10, 20, 210, 120};
  ASSERT_TRUE(item.SetBounds(want));
  EXPECT_EQ(item.GetBounds(r), want);
  EXPECT_EQ(item.GetTransformedBounds(r), want);
  ASSERT_TRUE(item.Move(5, -5));
  EXPECT_EQ(item.GetBounds(r), (OzRect{15, 15, 215, 115}));
  // The text columns keep the frame's box.
  UID cols = Get<IGraphicFrameData>(fDB, item.GetUID())->GetTextContentUID();
  // The frame was made 100 wide and is now 210 - 10 = 200 wide, so the resize must have been
  // passed on to the text column beneath it.
  EXPECT_EQ(Get<IGeometry>(fDB, cols)->GetStrokeBoundingBox().Width(), 200);

  // Rotated: the untransformed box stays, the transformed one grows.
  auto geo = Get<IGeometry>(fDB, item.GetUID());
  {
    InterfacePtr<ICommand> rot(CmdUtils::CreateCommand(kTransformCmdBoss));
    rot->SetItemList(UIDList(fDB, item.GetUID()));
    // The centre is worked out in the frame's inner coordinates and then taken through its matrix.
    // Turning about the centre swaps the sides of the transformed box, so 200 by 100 becomes 100
    // by 200, while GetBounds still reports 15 to 215 and 15 to 115.
    PMRect b = geo->GetStrokeBoundingBox();
    PMPoint c = geo->GetInnerToParentMatrix().Transform(PMPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    InterfacePtr<ITransformCmdData>(rot, ITransformCmdData::kDefaultIID)
        ->SetTransformData(kPasteboardCoordinates, c, 2, PMMatrix::Rotation(90));
    ASSERT_EQ(CmdUtils::ProcessCommand(rot), kSuccess);
  }
  item.GetBounds(r);
  EXPECT_NEAR(r.left, 15, 1e-9);
  EXPECT_NEAR(r.bottom, 115, 1e-9);
  item.GetTransformedBounds(r);
  EXPECT_NEAR(r.right - r.left, 100, 1e-9);
  EXPECT_NEAR(r.bottom - r.top, 200, 1e-9);
  // On a rotated item SetBounds sets the untransformed box, the one GetBounds reads back. The
  // comparisons allow 1e-9 because the rotation brings in rounding.
  ASSERT_TRUE(item.SetBounds(OzRect{100, 100, 140, 120}));
  item.GetBounds(r);
  EXPECT_NEAR(r.left, 100, 1e-9);
  EXPECT_NEAR(r.top, 100, 1e-9);
  EXPECT_NEAR(r.right, 140, 1e-9);
  EXPECT_NEAR(r.bottom, 120, 1e-9);

  // Every step undoes and redoes.
  PMMatrix m = geo->GetInnerToParentMatrix();
  // Four steps were made: bounds, move, rotation, bounds. Three undos lead back to just after the
  // first, so each call must count as one undo step, whatever it does inside. Three redos then
  // restore the matrix exactly.
  ASSERT_TRUE(OzUndo());
  EXPECT_NEAR(item.GetBounds(r).left, 15, 1e-9);  // the rotation again
  ASSERT_TRUE(OzUndo());
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(item.GetBounds(r), want);
  ASSERT_TRUE(OzRedo());
  ASSERT_TRUE(OzRedo());
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(geo->GetInnerToParentMatrix(), m);

  // Refused geometry leaves the item alone and clears the error.
  double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  EXPECT_FALSE(item.SetBounds(OzRect{0, 0, nan, 10}));
  // A right edge of -10 with a left edge of 0 is an inverted box and is refused like the values
  // that are not finite.
  EXPECT_FALSE(item.SetBounds(OzRect{0, 0, -10, 10}));
  EXPECT_FALSE(item.Move(inf, 0));
  EXPECT_FALSE(item.Move(nan, 0));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  EXPECT_EQ(geo->GetInnerToParentMatrix(), m);
  // Makes transform commands fail until OzCmdResetFailure is called, so the reset must follow
  // before a later step relies on such a command. Move reports the failure through its result and
  // leaves no global error behind.
  OzCmdFailClass(kTransformCmdBoss);
  EXPECT_FALSE(item.Move(1, 1));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  OzPageItem empty(fDoc);
  EXPECT_FALSE(empty.Move(1, 1) || empty.SetBounds(want));
}

// An inline object of this test: a hierarchy node with the anchor interface.
struct AnchorStub : public CPMUnknown<IPMUnknown> {
  using CPMUnknown::CPMUnknown;
};
// Ids of this test's own, clear of every id the substitute registers, under an owner of its own.
constexpr PluginID kTestAnchorOwner{0x1F480};
// The same number can serve for the owner, the class and the implementation, because each is an id
// of a different type.
constexpr ClassID kTestInlineBoss{0x1F480};
constexpr ImplementationID kTestAnchorImpl{0x1F480};

TEST_F(PageItems, AnAnchoredItemMovesWithItsText) {
  // The test doesn't unregister its ids, so the check lets it run again in the same process
  // without registering them twice.
  if (!K2ObjectModel::IsImplementationRegistered(kTestAnchorImpl)) {
    K2ObjectModel::RegisterImpl<AnchorStub>(kTestAnchorImpl, kTestAnchorOwner);
    // The hierarchy implementation is borrowed from the group item, which gives the stub a node
    // that can take the frame as its child.
    K2ObjectModel::RegisterClass(
        kTestInlineBoss, kInvalidClass,
        {{IID_IANCHOR, kTestAnchorImpl},
         {IID_IHIERARCHY, K2ObjectModel::GetImplementation(kGroupItemBoss, IID_IHIERARCHY)}},
        kTestAnchorOwner);
  }
  Make(1);
  UID frame = Frame(0, PMRect(0, 0, 10, 10), false);
  UID other = Frame(0, PMRect(20, 0, 30, 10), false);
  UID anchor = fDB->NewUID(kTestInlineBoss);
  // Being a child of the anchor is what makes the frame inline; the second frame stays on the
  // spread layer for comparison.
  ASSERT_TRUE(LayoutUtils::MoveItem(fDB, frame, anchor, -1));
  OzPageItem item = Item(frame);
  EXPECT_TRUE(item.IsInline());
  EXPECT_FALSE(Item(other).IsInline());
  PMMatrix m = Get<IGeometry>(fDB, frame)->GetInnerToParentMatrix();
  int32_t before = OzCmdProcessedCount();
  // Move returns true here without processing a command or touching the matrix, so true does not
  // prove that the item changed place. The ordinary frame below costs exactly one command.
  EXPECT_TRUE(item.Move(30, 30));
  EXPECT_EQ(OzCmdProcessedCount(), before);
  EXPECT_EQ(Get<IGeometry>(fDB, frame)->GetInnerToParentMatrix(), m);
  EXPECT_TRUE(Item(other).Move(30, 30));
  EXPECT_EQ(OzCmdProcessedCount(), before + 1);
}

TEST_F(PageItems, DuplicateAndDelete) {
  Make(1);
  UID text = Frame(0, PMRect(0, 0, 100, 50), true);
  // The way from a frame to its story leads through the text column: the frame names the column,
  // and the column names the text model.
  UID cols = Get<IGraphicFrameData>(fDB, text)->GetTextContentUID();
  UID story = Get<IMultiColumnTextFrame>(fDB, cols)->GetTextModelUID();
  Get<ITextModel>(fDB, story)->Insert(0, u"Hello");
  OzPageItem item = Item(text);
  ASSERT_TRUE(item.SetScriptingLabel(T("price")));

  // The argument is the raw UID number of the new parent, here the layer the original sits on. An
  // impossible parent, such as the frame itself below, gives an item that doesn't exist and leaves
  // no error set.
  OzPageItem copy = item.Duplicate(SpreadLayer(0).Get());
  ASSERT_TRUE(copy.Exists());
  EXPECT_NE(copy, item);
  UID copyCols = Get<IGraphicFrameData>(fDB, copy.GetUID())->GetTextContentUID();
  UID copyStory = Get<IMultiColumnTextFrame>(fDB, copyCols)->GetTextModelUID();
  EXPECT_NE(copyStory, story);  // a story of its own, with the text
  EXPECT_EQ(Get<ITextModel>(fDB, copyStory)->GetText(0, 5), u"Hello");
  EXPECT_TRUE(copy.IsSingleton());
  tstring label;
  EXPECT_TRUE(copy.AppendScriptingLabel(label));
  EXPECT_EQ(label.AsPMString().GetUTF8(), "price");
  EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(fDB));
  EXPECT_FALSE(item.Duplicate(text.Get()).Exists());  // not under itself
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);

  // Delete empties the value only when the command succeeds.
  OzPageItem keep = copy;
  // keep is a second value for the same item, taken beforehand because a successful Delete empties
  // the value it is called on. After this forced failure the two must still be equal.
  OzCmdFailClass(kDeleteCmdBoss);
  EXPECT_FALSE(copy.Delete());
  EXPECT_EQ(copy, keep);
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  EXPECT_TRUE(copy.Delete());
  EXPECT_EQ(copy.GetDocument(), nullptr);
  // keep still carries the deleted UID, but Exists asks about the present state and so turns
  // false. Undo brings back the frame and its story under their old UIDs, and keep works again
  // without being rebuilt.
  EXPECT_FALSE(keep.Exists());
  EXPECT_FALSE(keep.IsTextItem());
  EXPECT_FALSE(fDB->IsValidUID(copyStory));  // its story went with its only frame
  EXPECT_TRUE(LayoutUtils::IsHierarchyWhole(fDB));
  ASSERT_TRUE(OzUndo());
  EXPECT_TRUE(keep.Exists());
  EXPECT_EQ(Get<ITextModel>(fDB, copyStory)->GetText(0, 5), u"Hello");
  ASSERT_TRUE(OzRedo());
  EXPECT_FALSE(keep.Exists());
  OzPageItem nothing(fDoc);
  EXPECT_FALSE(nothing.Delete());
}

TEST_F(PageItems, ScriptLabelsAndTheirScriptObject) {
  Make(1);
  OzPageItem item = Item(Frame(0, PMRect(0, 0, 10, 10), false));
  tstring label = T("was: ");
  // The label is added to whatever the string already holds. An item with no label is still a
  // success and leaves the string as it was.
  EXPECT_TRUE(item.AppendScriptingLabel(label));
  EXPECT_EQ(label.AsPMString().GetUTF8(), "was: ");
  ASSERT_TRUE(item.SetScriptingLabel(T("sku")));
  EXPECT_TRUE(item.AppendScriptingLabel(label));
  EXPECT_EQ(label.AsPMString().GetUTF8(), "was: sku");
  ASSERT_TRUE(OzUndo());
  // Emptied by hand because AppendScriptingLabel doesn't clear it; otherwise the text from the
  // earlier calls would hide whether undo took the label away.
  label = tstring();
  item.AppendScriptingLabel(label);
  EXPECT_EQ(label.length(), 0u);

  OzCmdFailClass(kSetScriptLabelCmdBoss);
  EXPECT_FALSE(item.SetScriptingLabel(T("x")));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  OzCmdResetFailure();
  // Objects without a script object.
  OzPageItem cols(fDoc, Get<IHierarchy>(fDB, SpreadLayer(0))->GetChildUID(0));
  // A spread layer has no script object, so reading returns false, unlike the unlabelled frame
  // above, which returned true. Writing is refused as well, with no error left set.
  EXPECT_FALSE(OzPageItem(fDoc, SpreadLayer(0)).AppendScriptingLabel(label));
  EXPECT_FALSE(OzPageItem(fDoc, SpreadLayer(0)).SetScriptingLabel(T("x")));
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
}

}  // namespace
