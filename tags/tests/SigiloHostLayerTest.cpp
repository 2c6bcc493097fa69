// The members of the plug-in's own build of the host layers that behave otherwise than the
// shared layers': page numbers that run on into the master pages, masters applied only where
// they change something, bounds that never enlarge, Mac paths from typed paths, pictures
// scaled to span their frames, and frames fitted to their contents.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ISpread.h"
#include "indesign/ITextFrame.h"
#include "indesign/Utils.h"
#include "indesign/WideString.h"
#include "mac/Files.h"
#include "mac/Resources.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFile.h"
#include "oz/OzPageItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzPageItemIterator.h"
#include "oz/OzStory.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "oztest/OzFiles.h"
#include "oztest/Session.h"

#include "SigiloTestSupport.h"

namespace {


// Drives the document, page item, story and string calls of the host layer against real documents
// and compares what they report with numbers worked out by hand. A test that needs a document
// calls Make first, because Master, Frame and AddMaster work through the fDoc and fDB it sets.
// Several tests walk a table of cases and name the failing row in the message; where the rows
// share a document or a frame, one row's outcome is the next row's start. The tests for strings,
// paths and resources use no document.
class SigiloHostLayer : public oztest::SessionTest {
 protected:
  void TearDown() override {
    // The document reference is dropped while the session is still up, since the base class takes
    // the session down next. fDoc and fDB are plain pointers into that document and must not be
    // used after this.
    fDocRef.reset();
    SessionTest::TearDown();
  }
  // Facing pages, two to a spread, with the one two-page master of a new document.
  void Make(int32_t pages) {
    // Make and AddMaster return void because the ASSERT macros leave the function with a bare
    // return.
    fDocRef = oztest::NewLetterDocument("S", {.pages = pages, .facingPages = true, .columnsFlag = true});
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
  }
  void AddMaster() {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    cmd->SetItemList(UIDList(fDoc->GetDocUIDRef()));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(2);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  }
  // Counts masters from 0 in the list kept on the database's root object, and gives the UID of the
  // master spread, not of one of its pages.
  UID Master(int32_t m) { return Get<IMasterSpreadList>(fDB, fDB->GetRootUID())->GetNthMasterSpreadUID(m); }
  // Puts an empty graphic frame, or a text frame if text is true, on the default layer of the
  // first spread. The rectangle is left, top, right, bottom, and may lie off the pages.
  OzPageItem Frame(PMRect r, bool text) {
    InterfacePtr<ISpread> sp(fDoc->QueryNthSpread(0));
    return OzPageItem(fDoc, oztest::NewFrame(fDB, sp->QueryLayerUID(fDoc->DefaultLayerID()), r, text));
  }
  // Reads the bounds afresh at each call, so a copy taken before an operation can be compared with
  // one taken after it.
  OzRect Bounds(const OzPageItem& item) {
    OzRect r;
    item.GetBounds(r);
    return r;
  }
  // Owns the document; the two pointers below only borrow from it.
  OzRef<OzDocument> fDocRef;
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
};

TEST_F(SigiloHostLayer, PageNumbersRunOnIntoTheMasterPages) {
  Make(4);  // spreads of pages 0 + 1 and 2 + 3, master A of two pages
  ASSERT_EQ(fDoc->GetPageCount(), 4);
  InterfacePtr<ISpread> master(Get<ISpread>(fDB, Master(0)));
  ASSERT_EQ(master->GetNumPages(), 2);
  // The master's pages follow the document's pages 0 to 3, so its first page is number 4 and its
  // second, used here, is 4 + 1 = 5.
  const UID second = master->GetNthPageUID(1);

  InterfacePtr<IGeometry> page(fDoc->QueryNthPage(5));
  ASSERT_TRUE(page);
  EXPECT_EQ(::GetUID(page.get()), second);
  EXPECT_EQ(fDoc->GetPageNumberFromUID(second), 5);
  EXPECT_EQ(fDoc->GetPageNumberFromUID(master->GetNthPageUID(0)), 4);
  EXPECT_EQ(fDoc->GetPageNumberFromUID(Master(0)), -1) << "a spread is no page";
  // With 4 document pages and 2 master pages the last valid number is 5, so 6 is the first one
  // past the end.
  for (int32_t n : {6, -1, 100}) EXPECT_EQ(fDoc->QueryNthPage(n), nullptr) << n;

  // Spreads are numbered on in the same way: the document has spreads 0 and 1, so the first master
  // spread takes the number 2, which is the count itself.
  const int32_t spreads = fDoc->GetDocumentSpreadCount();
  EXPECT_EQ(fDoc->GetSpreadNumberFromUID(Master(0)), spreads);
  EXPECT_EQ(fDoc->GetPageSpreadNumber(5), spreads);
  EXPECT_EQ(fDoc->GetPageSpreadNumber(3), 1);
  OzPageInfo info;
  fDoc->GetPageInfo(5, &info);
  // Page 5 is the second page of its spread, hence 1 for the place in the spread, while the page
  // field keeps the number that runs through the whole document.
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.page}), (std::vector<int32_t>{spreads, 1, 5}));

  // The buffer starts with a character of its own, which shows that the name is added after what
  // is there and does not replace it.
  unsigned short name[16] = {'>', 0};
  fDoc->AppendMasterSpreadName(name, 16, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u">A-Master");
  fDoc->AppendMasterSpreadName(name, 16, 1);  // no such master
  // The capacity counts the text already in the buffer and the terminator. The buffer holds nine
  // units by now, more than the four allowed, so nothing may be added or cut. The check below
  // covers this call and the one before it.
  fDoc->AppendMasterSpreadName(name, 5, 0);   // room for four units
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(name)), u">A-Master");
  unsigned short shortName[5] = {0};
  // The same capacity with an empty buffer leaves four units for the name and one for the
  // terminator, so "A-Master" is cut to "A-Ma".
  fDoc->AppendMasterSpreadName(shortName, 5, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(shortName)), u"A-Ma");

  // An item on a master page answers its page number; one on the pasteboard -1.
  OzPageItem onMaster(fDoc, oztest::NewFrame(fDB, master->QueryLayerUID(fDoc->DefaultLayerID()),
                                             PMRect(100, 100, 200, 200)));
  // The frame spans 100 to 200 across, which falls on the master's second page, so the answer is 5
  // and not 4.
  EXPECT_EQ(onMaster.GetPageNumber(), 5);
  EXPECT_EQ(onMaster.GetSpreadNumber(), spreads);
  // This frame lies far to the left of the pages. It still belongs to spread 0, but to no page, so
  // the three page fields must be overwritten with -1; info still holds the values of page 5 from
  // above.
  OzPageItem off = Frame(PMRect(-2000, 0, -1900, 100), false);
  off.GetPageInfo(&info);
  EXPECT_EQ((std::vector<int32_t>{info.spread, info.pageInSpread, info.page, info.pageNumber}),
            (std::vector<int32_t>{0, -1, -1, -1}));
}

TEST_F(SigiloHostLayer, AMasterIsAppliedOnlyWhereItChangesAPage) {
  Make(4);
  AddMaster();
  // The count leaves out the master pages, so as a page number it names the first master page.
  const int32_t pages = fDoc->GetPageCount();
  // The result is 0 for success, -2 for a page that cannot take a master and -3 for a master that
  // does not exist. The commands field is how many commands the call may process, which is how a
  // needless change is told from a real one. The rows must run in this order, since each starts
  // from the masters the earlier ones left.
  struct Case {
    int32_t page, master;
    bool pageOnly;
    int32_t result, commands;
  } cases[] = {
      {1, 0, false, 0, 0},      // pages 0 and 1 show master A already
      {1, 1, true, 0, 1},       // page 1 gets B
      {1, 1, true, 0, 0},       // and has it
      {1, 1, false, 0, 1},      // its spread: page 0 alone is left to change
      {pages, 0, false, -2, 0}, // the first master page takes no master
      {-1, 0, false, -2, 0},
      {0, 7, false, -3, 0},     // no such master
  };
  for (const Case& c : cases) {
    // The counter runs on through the session, so only the difference across the call counts.
    int32_t before = OzCmdProcessedCount();
    EXPECT_EQ(fDoc->ApplyMasterToPage(c.page, c.master, c.pageOnly, false, nullptr), c.result) << c.page;
    EXPECT_EQ(OzCmdProcessedCount() - before, c.commands) << c.page << " " << c.master;
    // A refused call reports through its result alone; an error code left set here would carry
    // over into later commands.
    EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  }
  // The arguments are the spread and the page within it. After the table both pages of spread 0
  // show master 1, and spread 1, which no valid row touched, still shows master 0.
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 0), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 1), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(1, 0), 0);
}

TEST_F(SigiloHostLayer, ItemsGoToTheFrontOrTheBackOfTheirLayer) {
  Make(2);
  // The item made first comes before the second in the layer, so the first move below has to
  // change the order to pass.
  OzPageItem a = Frame(PMRect(0, 0, 10, 10), false);
  OzPageItem b = Frame(PMRect(0, 0, 10, 10), false);
  InterfacePtr<ISpread> sp(fDoc->QueryNthSpread(0));
  UID layer = sp->QueryLayerUID(fDoc->DefaultLayerID());
  // The child list is fetched again at each use, because every move changes it.
  auto children = [&] { return Get<IHierarchy>(fDB, layer)->GetChildren(); };
  // Passing true puts the item last among the layer's children and false puts it first. Getting
  // the same UID back shows that the item was moved and not replaced by a copy.
  EXPECT_EQ(fDoc->PutItem(a, 0, kInvalidUID, true), a.GetUID());
  EXPECT_EQ(children().back(), a.GetUID());
  EXPECT_EQ(fDoc->PutItem(a, 0, kInvalidUID, false), a.GetUID());
  EXPECT_EQ(children().front(), a.GetUID());
  EXPECT_EQ(children().back(), b.GetUID());
  EXPECT_EQ(fDoc->PutItem(a, 9, kInvalidUID, true), kInvalidUID) << "no such spread";
}

// Each axis is treated by itself: the size becomes the smaller of the present and the wanted one,
// and the centre goes to the centre of the wanted rectangle. In the first row a 100 by 50 frame is
// asked to fill 300 by 300 around (350, 450), and ends at 300, 425, 400, 475.
TEST_F(SigiloHostLayer, SetBoundsNeverEnlarges) {
  Make(1);
  struct Case {
    OzRect wanted;
    double width, height;
  } cases[] = {
      {{200, 300, 500, 600}, 100, 50},  // larger: only the centre moves
      {{0, 0, 40, 20}, 40, 20},         // smaller: it shrinks, centred there
      {{100, 100, 300, 110}, 100, 10},  // one axis smaller
  };
  for (const Case& c : cases) {
    // A new frame for each row, as a frame shrunk by one row would give the next a different size
    // to start from.
    OzPageItem item = Frame(PMRect(100, 100, 200, 150), false);
    ASSERT_TRUE(item.SetBounds(c.wanted));
    OzRect r = Bounds(item);
    EXPECT_NEAR(r.right - r.left, c.width, 1e-9);
    EXPECT_NEAR(r.bottom - r.top, c.height, 1e-9);
    EXPECT_NEAR((r.left + r.right) / 2, (c.wanted.left + c.wanted.right) / 2, 1e-9);
    EXPECT_NEAR((r.top + r.bottom) / 2, (c.wanted.top + c.wanted.bottom) / 2, 1e-9);
  }
}

TEST_F(SigiloHostLayer, TypedPathsBecomeMacPaths) {
  // Each row holds the typed path, the path expected and whether it was rewritten; where the flag
  // is false the text comes back unchanged. A relative path gains a leading colon and ".." adds
  // one more, while an absolute path loses its first slash. Wildcards, quotes, brackets, a bar, or
  // a space or dot at the end keep a path from being rewritten, and so does having no separator.
  oztest::ExpectPlatformPaths({
      {u"pics/a.tif", u":pics:a.tif", true},
      {u"/Volumes/Disk/a.tif", u"Volumes:Disk:a.tif", true},
      {u"../a.tif", u"::a.tif", true},
      {u"./pics/a.tif", u":pics:a.tif", true},
      {u"pics\\a.tif", u":pics:a.tif", true},
      {u"C:\\pics\\a.tif", u"C:pics:a.tif", true},
      {u"Disk:pics:a.tif", u"Disk:pics:a.tif", false},  // a Mac path already
      {u"Disk:pics/a.tif", u"Disk:pics/a.tif", false},  // a colon not a drive's
      {u"C:pics/a:b", u"C:pics/a:b", false},            // a second colon
      {u"a*.tif", u"a*.tif", false},
      {u"pics/a?.tif", u"pics/a?.tif", false},
      {u"pics/<a>.tif", u"pics/<a>.tif", false},
      {u"pics/a|b", u"pics/a|b", false},
      {u"pics/\"a\"", u"pics/\"a\"", false},
      {u"pics/a.tif ", u"pics/a.tif ", false},
      {u"pics/a.", u"pics/a.", false},
      {u"a.tif", u"a.tif", false},
      {u"", u"", false},
  });
}

TEST_F(SigiloHostLayer, PicturesAreScaledToSpanTheirFrames) {
  Make(1);
  // A 50-point square in a frame of 12.5 by 6.25: the proportions of a 400-point picture in
  // a 100 by 50 frame.
  struct Case {
    // The two ratios are 12.5 / 50 = 0.25 across and 6.25 / 50 = 0.125 down. A plain fit uses each
    // on its own axis, a proportional fit uses the smaller for both, and a fill uses the larger
    // for both.
    int32_t how;  // 0 fit, 1 fit proportionally, 2 fill
    double sx, sy;
  } cases[] = {{0, 0.25, 0.125}, {1, 0.125, 0.125}, {2, 0.25, 0.25}};
  for (const Case& c : cases) {
    // The picture is placed anew for each row, so no scale is left over from the row before.
    OzPageItem frame = Frame(PMRect(0, 0, 12.5, 6.25), false);
    ASSERT_TRUE(frame.PlaceFile(sigilotest::ExampleImage("square-50.png"), 0));
    if (c.how == 2)
      frame.FillFrameWithImage();
    else
      frame.FitImageToItemFrame(c.how == 1);
    OzImageItemInfo info;
    ASSERT_TRUE(frame.GetImageItemInfo(info));
    EXPECT_NEAR(info.mXScale, c.sx, 1e-9) << c.how;
    EXPECT_NEAR(info.mYScale, c.sy, 1e-9) << c.how;
  }
  // Scales stay within 10 % and 1000 %.
  OzPageItem huge = Frame(PMRect(0, 0, 5000, 5000), false);
  ASSERT_TRUE(huge.PlaceFile(sigilotest::ExampleImage("square-10.png"), 0));
  // A picture 10 points wide would need a scale of 5000 / 10 = 500 to span this frame; the scale
  // stops at the upper limit of 10 instead.
  huge.FillFrameWithImage();
  OzImageItemInfo info;
  ASSERT_TRUE(huge.GetImageItemInfo(info));
  EXPECT_NEAR(info.mXScale, 10, 1e-9);
}

TEST_F(SigiloHostLayer, FramesFitTheirContents) {
  Make(1);
  OzPageItem empty = Frame(PMRect(0, 0, 100, 100), false);
  OzPageItem picture = Frame(PMRect(0, 0, 100, 100), false);
  ASSERT_TRUE(picture.PlaceFile(sigilotest::ExampleImage("square-50.png"), 0));
  OzPageItem text = Frame(PMRect(0, 0, 100, 30), true);
  {
    // The way from a frame to its story goes from the frame to its column object, from there to
    // the frame list, and from the list to the text model.
    UID columns = Get<IGraphicFrameData>(fDB, text.GetUID())->GetTextContentUID();
    UID list = Get<IMultiColumnTextFrame>(fDB, columns)->GetFrameListUID();
    UID story = Get<IFrameList>(fDB, list)->GetTextModelUID();
    // This is far more text than a 100 by 30 frame can show, which the rows and checks below
    // expecting -2 depend on.
    ASSERT_EQ(oztest::TypeText(fDB, story, PMString(std::string(200, 'x').c_str())), kSuccess);
  }
  OzPageItem emptyText = Frame(PMRect(0, 0, 100, 30), true);
  // A result of -3 means flags that this kind of frame does not take, -1 a frame with nothing to
  // fit to, and -2 text that does not fit. The text frame is used by three rows and again after
  // the loop, so a refusal that altered it would upset the later checks.
  struct Case {
    const char* what;
    OzPageItem* item;
    bool shrinkW, fitW, shrinkH, fitH;
    int32_t result;
  } cases[] = {
      {"picture, both fit flags", &picture, false, true, false, true, -3},
      {"frame without a picture", &empty, true, false, false, false, -1},
      {"text, both shrink flags", &text, true, false, true, false, -3},
      {"text, a width flag", &text, false, true, false, false, -3},
      {"frame without text", &emptyText, false, false, true, false, -1},
      {"text that does not fit", &text, false, false, true, false, -2},
  };
  for (const Case& c : cases) {
    const OzRect before = Bounds(*c.item);
    EXPECT_EQ(c.item->ShrinkFrameToContents(c.shrinkW, c.fitW, 0, 0, c.shrinkH, c.fitH, 0, 0), c.result) << c.what;
    const OzRect after = Bounds(*c.item);
    // The comparison is exact, without a tolerance, because a refused call must leave the bounds
    // as they were, not merely close to them.
    EXPECT_EQ((std::vector<double>{after.left, after.top, after.right, after.bottom}),
              (std::vector<double>{before.left, before.top, before.right, before.bottom}))
        << c.what;
    // Each way out, the refusals included, has to close any command sequence it opened; one left
    // open would take in the commands that follow.
    EXPECT_EQ(CmdUtils::GetSequenceDepth(), 0) << c.what;
  }
  // A text frame takes the height of its text; a picture frame follows its picture; a
  // justified text frame keeps its justification even when its text does not fit.
  OzPageItem shortText = Frame(PMRect(0, 0, 100, 200), true);
  {
    UID columns = Get<IGraphicFrameData>(fDB, shortText.GetUID())->GetTextContentUID();
    UID list = Get<IMultiColumnTextFrame>(fDB, columns)->GetFrameListUID();
    UID story = Get<IFrameList>(fDB, list)->GetTextModelUID();
    ASSERT_EQ(oztest::TypeText(fDB, story, PMString("xx")), kSuccess);
  }
  // The height is to be taken from the bottom edge, so the top is noted here and checked after the
  // call.
  const double top = Bounds(shortText).top;
  EXPECT_EQ(shortText.ShrinkFrameToContents(false, false, 0, 0, true, false, 3, 0), 0);
  EXPECT_LT(Bounds(shortText).bottom - Bounds(shortText).top, 40);
  // The inset of 3 is added above and below, which makes 6 without any text; the height must be
  // more than that to show that the line itself was counted.
  EXPECT_GT(Bounds(shortText).bottom - Bounds(shortText).top, 6);
  EXPECT_NEAR(Bounds(shortText).top, top, 1e-9);
  // The picture is 50 points square. An inset of 2 on both sides gives a width of 50 + 2 + 2 = 54,
  // and an inset of 0 leaves the height at 50.
  EXPECT_EQ(picture.ShrinkFrameToContents(true, false, 2, 0, true, false, 0, 0), 0);
  OzRect r = Bounds(picture);
  EXPECT_NEAR(r.right - r.left, 54, 1e-9);
  EXPECT_NEAR(r.bottom - r.top, 50, 1e-9);
  UID columns = Get<IGraphicFrameData>(fDB, text.GetUID())->GetTextContentUID();
  Get<ITextFrameOptions>(fDB, columns)->SetVerticalJustification(2);
  EXPECT_EQ(text.ShrinkFrameToContents(false, false, 0, 0, true, false, 0, 0), -2);
  EXPECT_EQ(Get<ITextFrameOptions>(fDB, columns)->GetVerticalJustification(), 2);
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), 0);
}

TEST_F(SigiloHostLayer, APagesTextFramesLeaveOutTheMasterFramesItOverrides) {
  Make(4);
  InterfacePtr<IGeometry> page(fDoc->QueryNthPage(1));
  const UID pageUID = ::GetUID(page.get());
  InterfacePtr<IMasterPage> mp(fDB, pageUID, IMasterPage::kDefaultIID);
  ASSERT_TRUE(mp);
  InterfacePtr<ISpread> master(Get<ISpread>(fDB, mp->GetMasterSpreadUID()));
  // The frames are placed by the bounds of the very master page that page 1 uses. On the other
  // page of the master spread they would not show on page 1 at all.
  const PMRect area = LayoutUtils::GetBoundsInSpread(fDB, master->GetNthPageUID(mp->GetMasterPageIndex()));
  const UID layer = master->QueryLayerUID(fDoc->DefaultLayerID());
  // Makes a text frame 200 wide and 50 high on the master. The offsets used below are 100 apart,
  // so no two frames overlap.
  auto frame = [&](double dy) {
    return oztest::NewFrame(fDB, layer, PMRect(area.left + 50, area.top + dy, area.left + 250, area.top + dy + 50), true);
  };
  const UID whole = frame(50), kept = frame(150), groupedA = frame(250), groupedB = frame(350);
  K2Vector<UID> members;
  members.push_back(groupedA);
  members.push_back(groupedB);
  // Grouping puts two of the frames one level down, so the iterator has to look inside groups to
  // find them.
  ASSERT_TRUE(fDoc->GroupItems(members).IsValid());
  // One master frame overridden onto the page; the group's frames stay the master's.
  Utils<IMasterSpreadUtils> masters;
  UIDRef wholeCopy;
  ASSERT_EQ(masters->OverrideMasterPageItem(UIDRef(fDB, whole), UIDRef(fDB, pageUID), &wholeCopy,
                                            IMasterSpreadUtils::kOverrideOnce), kSuccess);
  // Gathers UIDs in a set, so the order of the iterator is not tested. The iterator is deleted
  // here, but the items it hands out are not.
  auto frames = [&](bool withMaster) {
    std::set<UID> out;
    std::unique_ptr<IOzPageItemIterator> it(fDoc->NewPageTextItemIterator(1, withMaster));
    for (OzPageItem* item = it->FirstObject(); item; item = it->NextObject()) out.insert(item->GetUID());
    return out;
  };
  // Without the master's items only the overriding copy counts, as it is the one text frame that
  // belongs to the page itself.
  EXPECT_EQ(frames(false), (std::set<UID>{wholeCopy.GetUID()}));
  // With them, the copy stands in for the frame it overrides: that frame's own UID must be
  // missing, or the same text would be met twice.
  EXPECT_EQ(frames(true), (std::set<UID>{wholeCopy.GetUID(), kept, groupedA, groupedB}));
}

TEST_F(SigiloHostLayer, AnAnchoredFrameShrinksOntoItsLine) {
  Make(1);
  OzPageItem textFrame = Frame(PMRect(36, 36, 300, 300), true);
  OzRef<OzStory> story(new OzStory(textFrame));
  unsigned short ab[] = {'a', 'b'};
  ASSERT_TRUE(story->PutText(0, ab, 2));
  OzPageItemInfo info;
  info.mKind = OzPageItemInfo::kPageItem;
  info.mBounds = OzRect{0, 0, 40, 30};
  OzPageItem made = fDoc->CreatePageItem(info);
  ASSERT_TRUE(made.Exists());
  // The frame goes in between the two letters. The UID that comes back is used from here on, since
  // it names the item as it stands in the text.
  OzPageItem inText(fDoc, story->PutItem(1, made));
  ASSERT_TRUE(inText.IsInline());
  const OzRect before = Bounds(inText);
  // Making the story and the frame has left undo steps of its own; clearing them lets the count
  // below stand for the shrink alone.
  OzClearUndoHistory();
  // From 40 by 30 to 25 by 10 with the bottom left fixed, the right edge comes in by 15 and the
  // top edge comes down by 20. Shrinking towards the top left would lift the bottom off the line
  // by those 20 points.
  ASSERT_EQ(inText.ShrinkFrame(25, 10), 0);
  OzRect after = Bounds(inText);
  EXPECT_NEAR(after.right - after.left, 25, 1e-9);
  EXPECT_NEAR(after.bottom - after.top, 10, 1e-9);
  EXPECT_NEAR(after.left, before.left, 1e-9) << "its reference point, the bottom left, stays on the line";
  EXPECT_NEAR(after.bottom, before.bottom, 1e-9);
  EXPECT_EQ(OzUndoStepCount(), 1) << "the resize and the move back";
  ASSERT_TRUE(OzUndo());
  after = Bounds(inText);
  EXPECT_EQ((std::vector<double>{after.left, after.top, after.right, after.bottom}),
            (std::vector<double>{before.left, before.top, before.right, before.bottom}));
  // A free frame keeps its top left.
  OzPageItem free = Frame(PMRect(100, 400, 200, 500), false);
  const OzRect was = Bounds(free);
  // kOzKeepValue leaves the width alone. The height goes from 100 to 40, so the frame ends at 100,
  // 400, 200, 440.
  ASSERT_EQ(free.ShrinkFrame(kOzKeepValue, 40), 0);
  after = Bounds(free);
  EXPECT_EQ((std::vector<double>{after.left, after.top, after.right, after.bottom}),
            (std::vector<double>{was.left, was.top, was.right, was.top + 40}));
}

// Reads up to the first zero unit, so the buffer must be terminated.
std::u16string Units(const unsigned short* s) { return std::u16string(reinterpret_cast<const char16_t*>(s)); }

TEST(SigiloHostStrings, CopiesKeepToTheirCapacitiesAndNeverCutAPair) {
  // The literal is split before the b because a hex escape takes in every hex digit that follows,
  // and b is one.
  const PMString smile("a\xF0\x9F\x98\x80" "b");  // a, U+1F600, b
  const char16_t digits[] = u"0123456789";
  const WideString wide(reinterpret_cast<const UniChar*>(digits), 10);
  // U+1F600 takes two UTF-16 units, which makes five with the three digits; a cut after four would
  // fall between the halves.
  const char16_t paired[] = u"012\U0001F600";
  const WideString widePair(reinterpret_cast<const UniChar*>(paired), 5);
  // The two families count differently. For the PMString copies the capacity includes the
  // terminator, so "abc" into 3 gives "ab"; the wide copy writes up to that many units and then a
  // terminator, so 4 gives "0123" and fills five places. In both, a pair that would be split is
  // left out whole.
  struct Case {
    const char* what;
    std::function<void(unsigned short*)> copy;
    std::u16string result;
  } cases[] = {
      {"whole", [&](unsigned short* b) { CopyPMToUniString(PMString("abc"), b, 10); }, u"abc"},
      {"cut to the capacity", [&](unsigned short* b) { CopyPMToUniString(PMString("abc"), b, 3); }, u"ab"},
      {"empty", [&](unsigned short* b) { CopyPMToUniString(PMString(), b, 10); }, u""},
      {"no half pair", [&](unsigned short* b) { CopyPMToUniString(smile, b, 3); }, u"a"},
      {"appended", [&](unsigned short* b) {
         CopyPMToUniString(PMString("ab"), b, 10);
         // The capacity is that of the whole buffer and not of the part added: 4 holds "ab", one
         // more letter and the terminator.
         AppendPMToUniString(PMString("cd"), b, 4);
       }, u"abc"},
      {"appended to a full buffer", [&](unsigned short* b) {
         CopyPMToUniString(PMString("abc"), b, 4);
         AppendPMToUniString(PMString("d"), b, 4);
       }, u"abc"},
      {"wide: cap units and a terminator", [&](unsigned short* b) { CopyWideToUniString(wide, b, 4); }, u"0123"},
      {"wide: no half pair", [&](unsigned short* b) { CopyWideToUniString(widePair, b, 4); }, u"012"},
  };
  for (const Case& c : cases) {
    unsigned short buffer[16];
    // Filling with a nonzero value means that a missing terminator shows up as extra units in the
    // result.
    std::fill(std::begin(buffer), std::end(buffer), 0xFFFF);
    c.copy(buffer);
    EXPECT_EQ(Units(buffer), c.result) << c.what;
  }
  // A wchar_t holds a whole code point on the Mac, so the three places take the a, the U+1F600 as
  // one element and the terminator, and the b is cut.
  wchar_t w[3];
  CopyPMToWCS(smile, w, 3);
  EXPECT_EQ(std::wstring(w), std::wstring(L"a\U0001F600"));
}

TEST_F(SigiloHostLayer, StringListItemsComeAsUnicode) {
  const SInt16 res = OzOpenResFileAtPath(OZ_SIGILO_RSRC, fsRdPerm);
  ASSERT_GE(res, 0);
  Str255 bytes;
  GetIndString(bytes, 20002, 17);
  // This is a Pascal string with its length in the first byte. It must be longer than the three
  // units kept by the short copy below, or that copy would cut nothing.
  ASSERT_GT(bytes[0], 4);
  const std::u16string whole(bytes + 1, bytes + 1 + bytes[0]);  // the message is plain ASCII
  unsigned short buffer[256];
  GetIndUString(buffer, 256, 20002, 17);
  EXPECT_EQ(Units(buffer), whole);
  GetIndUString(buffer, 4, 20002, 17);
  EXPECT_EQ(Units(buffer), whole.substr(0, 3));
  // An index past the end of the list must empty the buffer, which still holds three units from
  // the call before.
  GetIndUString(buffer, 256, 20002, 999);
  EXPECT_EQ(Units(buffer), u"");
  CloseResFile(res);
}

TEST(SigiloHostStrings, FindFirstOfLooksFromItsStartForAnyOfTheSet) {
  tstring s;
  const UniChar text[] = {'a', '/', 'b', '\\', 'c'};
  // Neither the text nor the set ends in a zero, so both are passed with their lengths.
  s.append(text, 5);
  const UniChar set[] = {'\\', '/'};
  // Matches lie at 1, the slash, and at 3, the backslash. A start of 2 skips the first, and a
  // start at or past the length of 5 finds nothing. The count limits how much of the set is used:
  // 1 leaves only the backslash, so the slash at 1 is passed over, and 0 matches nothing.
  struct Case {
    tstring::size_type start, count, found;
  } cases[] = {
      {0, 2, 1}, {2, 2, 3}, {4, 2, tstring::npos}, {5, 2, tstring::npos}, {99, 2, tstring::npos},
      {0, 1, 3},  // the backslash alone
      {0, 0, tstring::npos},
  };
  for (const Case& c : cases) EXPECT_EQ(s.find_first_of(set, c.start, c.count), c.found) << c.start << " " << c.count;
}

}  // namespace
