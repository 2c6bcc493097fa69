// Box tags read into the item description and box options the agent receives, the end of a
// text box, and masters named in a document with two of them.
#include <gtest/gtest.h>

#include <memory>

#include "SigiloTestSupport.h"
#include "indesign/ICommand.h"
#include "indesign/HostIDs.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"

using namespace sigilotest;

namespace {

// Turns a UTF-16 literal into the tag reader's string type. The cast relies on both character
// types being 16 bits wide.
tstring T(const std::u16string& s) {
  return tstring(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size()));
}

// A copy of what the agent was given for one box, kept for checking after the scanner has gone.
// Text() and Image() cast without a test, so they may be called only on a box of that kind.
struct Box {
  std::shared_ptr<OzPageItemInfo> info;  // an OzTextItemInfo or OzImageItemInfo by its kind
  TSPageItemOptions options;
  const OzTextItemInfo& Text() const { return static_cast<const OzTextItemInfo&>(*info); }
  const OzImageItemInfo& Image() const { return static_cast<const OzImageItemInfo&>(*info); }
};

// Records the calls the scanner makes, in their order, and accepts each box by returning 0. Plain
// text is also passed on to RecordingAgent, which keeps its own record.
class BoxAgent : public RecordingAgent {
 public:
  std::vector<Box> boxes;
  std::vector<std::string> order;  // "box", "exit", "text", "master"
  std::vector<bool> bold;          // of each text block
  std::vector<int32_t> masters;
  int32_t PutPageItem(const OzPageItemInfo& info, TSPageItemOptions& options) override {
    Box b;
    // The description arrives as a reference to its base class. Copying it as the base would cut
    // off the text or picture fields, so mKind selects the class to copy.
    if (info.mKind == OzPageItemInfo::kTextItem)
      b.info = std::make_shared<OzTextItemInfo>(static_cast<const OzTextItemInfo&>(info));
    else if (info.mKind == OzPageItemInfo::kImageItem)
      b.info = std::make_shared<OzImageItemInfo>(static_cast<const OzImageItemInfo&>(info));
    else
      b.info = std::make_shared<OzPageItemInfo>(info);
    // The options are copied at the time of the call, so later changes by the scanner don't show
    // in the record.
    b.options = options;
    boxes.push_back(b);
    order.push_back("box");
    return 0;
  }
  int32_t ExitTextItem(TSPageItemOptions&) override {
    order.push_back("exit");
    return 0;
  }
  int32_t PutText(unsigned short* units, uint32_t count) override {
    order.push_back("text");
    // The attributes are read as the text arrives, since they describe the state at that moment
    // only. Bit 0 of the face flags is taken as bold; without attributes the block counts as not
    // bold.
    bold.push_back(attrs && (attrs->CHalf().GetFaceFlags(&attrs->PHalf()) & 1));
    return RecordingAgent::PutText(units, count);
  }
  // Keeps the zero-based master index; the tag <&m2> arrives here as 1.
  int32_t ApplyMaster(int32_t master, bool, bool) override {
    masters.push_back(master);
    return 0;
  }
};

// Scans tagged text against the test document and returns what the agent was told.
class SigiloBoxes : public DocumentTest {
 protected:
  // Scanner and agent are new for each call, so offsets, open boxes and text state never carry
  // over from one input to the next. The document is shared within a test.
  BoxAgent Run(const std::string& input) {
    SigiloScanner scanner(mDoc);
    Input in(input);
    BoxAgent agent;
    scanner.Run(in.stream, &agent);
    return agent;
  }
};

// Checks, for each way of writing a position, the resulting bounds, the anchoring and the origin
// the numbers are measured from.
TEST_F(SigiloBoxes, PlacementAndBoundsOfEachForm) {
  using P = sigilo_placesize;
  // Bounds are left, top, right, bottom, made from position and size: 36,72,200,100 gives 36, 72,
  // 36+200=236 and 72+100=172. The two <&o> offsets add up, so the left edge in the second case is
  // 36+10+5=51 and the top 72+10+5=87. In the third case the B after 36 selects the spread as
  // origin and the offset isn't applied.
  struct Case {
    const char* input;
    int32_t kind;  // of the one box handed on, 0 for none
    OzRect bounds;
    int16_t anchored;
    int32_t origin, corner, reference;
    // The codes expected from the scanner, in order. Missing sizes become 72, as in
    // <&nbu((5,P),5)>, where 5+72=77, and a width of 0.1 is raised to 0.25.
    std::vector<int32_t> errors;
  } cases[] = {
      {"<&tbu(36,72,200,100)>", 2, {36, 72, 236, 172}, 0, P::kOriginPage, 0, 1, {}},
      {"<&o(10,10)><&o(5,5)><&tbu(36,72,200,100)>", 2, {51, 87, 251, 187}, 0, P::kOriginPage, 0, 1, {}},
      {"<&o(10,10)><&tbu(36B,72,200,100)>", 2, {36, 72, 236, 172}, 0, P::kOriginSpread, 0, 1, {}},
      {"<&pbu(10TL2,0,50,50)>", 3, {10, 0, 60, 50}, 0, P::kOriginReference, P::kTopLeft, 2, {}},
      {"<&pbu((10,br,7),5,50,50)>", 3, {10, 5, 60, 55}, 0, P::kOriginReference, P::kBottomRight, 7, {}},
      {"<&nbu((5,P),5)>", 1, {5, 5, 77, 77}, 0, P::kOriginSpread, 0, 1, {}},
      {"<&nbu(,,30,40)>", 1, {0, 0, 30, 40}, 0, P::kOriginLine, 0, 1, {}},
      {"<&tb(100?6,50)>", 2, {0, 0, 100, 50}, 1, P::kOriginLine, 0, 1, {}},
      {"<&nbu(0,0,0.1,10)>", 1, {0, 0, 0.25, 10}, 0, P::kOriginPage, 0, 1, {}},
      // A text box is handed on even when its list failed (the agent then makes none).
      {"<&tbu(0,0,20,50,,,,,,,,,3,10)>", 2, {0, 0, 20, 50}, 0, P::kOriginPage, 0, 1, {10}},
      {"<&tb5>", 2, {0, 0, 72, 72}, 1, P::kOriginLine, 0, 1, {1}},
      // References into the agent's ring of 100 items never leave 0..100.
      {"<&pbu((0,TL,101),0,50,50)>", 0, {}, 0, 0, 0, 0, {10}},
      {"<&pbu((0,TL,-1),0,50,50)>", 0, {}, 0, 0, 0, 0, {10}},
      {"<&pbu((0,XY),0,50,50)>", 0, {}, 0, 0, 0, 0, {1}},
      {"<&tb(1,50)>", 2, {0, 0, 1, 50}, 1, P::kOriginLine, 0, 1, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    BoxAgent a = Run(c.input);
    EXPECT_EQ(a.Errors(), c.errors);
    // When no box is expected, the remaining columns of the case are only fillers and aren't
    // compared.
    if (!c.kind) {
      EXPECT_TRUE(a.boxes.empty());
      continue;
    }
    // Asserted because the checks below read box 0.
    ASSERT_EQ(a.boxes.size(), 1u);
    const Box& b = a.boxes[0];
    EXPECT_EQ(b.info->mKind, c.kind);
    EXPECT_EQ(b.info->mBounds, c.bounds);
    EXPECT_EQ(b.options.placement.anchored, c.anchored);
    EXPECT_EQ(b.options.placement.origin, c.origin);
    EXPECT_EQ(b.options.placement.corner, c.corner);
    EXPECT_EQ(b.options.placement.reference, c.reference);
  }
}

// A size can be more than a number: it can shrink or grow to its content, keep a margin and a
// minimum, or take its extent from the item's surroundings.
TEST_F(SigiloBoxes, SizesCarryMarginsFitsAndParagraphSpacingFromTheItem) {
  // In the short form, 100?6 shrinks the width with a margin of 6 and 50!4 fits the height with a
  // margin of 4. The bracketed form gives size, letters, margin, minimum and extra, so
  // (60,RL,3,20,5) is a relative height with leading from the item, margin 3, minimum 20 and 5
  // extra.
  BoxAgent a = Run("<&tb(100?6,50!4)><&pbu(0,0,(50,F,2,10),(60,RL,3,20,5))><&nbu(0,0,50,(60,B,,,7))>"
                   "<&pbu(0,0,(50,Q),60)>");
  // Four tags but three boxes: the picture box with the unknown size letter is dropped, and its
  // error is checked at the end.
  ASSERT_EQ(a.boxes.size(), 3u);
  const sigilo_placesize& t = a.boxes[0].options.placement;
  EXPECT_EQ((std::vector<int>{t.shrinkWidth, t.fitWidth, t.shrinkHeight, t.fitHeight}), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(t.widthMargin, 6);
  EXPECT_EQ(t.heightMargin, 4);
  const sigilo_placesize& p = a.boxes[1].options.placement;
  EXPECT_EQ((std::vector<int>{p.fitWidth, p.relativeHeight, p.leadingFromItem, p.spaceAfterFromItem}),
            (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ((std::vector<double>{p.widthMargin, p.minWidth, p.heightMargin, p.minHeight, p.leadingExtra}),
            (std::vector<double>{2, 10, 3, 20, 5}));
  // The extra of a size goes where its letter points: with L above it was leadingExtra, with B
  // here it is spaceAfterExtra. The empty places in (60,B,,,7) keep their defaults.
  const sigilo_placesize& n = a.boxes[2].options.placement;
  EXPECT_EQ(n.spaceAfterFromItem, 1);
  EXPECT_EQ(n.spaceAfterExtra, 7);
  EXPECT_EQ(a.Errors(), (std::vector<int32_t>{1}));  // "Q" is no size letter
}

// One long picture tag fills nearly every common element, and three short ones check single
// elements in other forms.
TEST_F(SigiloBoxes, CommonElementsOfTheLongForm) {
  BoxAgent a = Run(
      "<&pbu2(0,0,50,50,15,10,BHVLKP,(X,IE,3,20,50,25,L),(2,O),(N,\"Rouge\"),(50,20),\"dotted\",N,30,(1,2,3,4))>"
      "<&tbu2(0,0,50,50,,,,,(4,6,C))><&nbu2(0,0,50,50,,,,,,,,,,,7)><&tbu2(0,0,50,50,,,p)>");
  ASSERT_EQ(a.boxes.size(), 4u);
  const OzPageItemInfo& i = *a.boxes[0].info;
  EXPECT_EQ(i.mRotation, 15);
  EXPECT_EQ(i.mSkew, 10);
  // The letters BHVLKP set six switches: five in the description, checked here, and toBack in the
  // placement options, checked on the next line.
  EXPECT_TRUE(i.mNonPrinting && i.mFlipHorizontal && i.mFlipVertical && i.mLocked && i.mSuppressPrint);
  EXPECT_EQ(a.boxes[0].options.placement.toBack, 1);
  const OzTextWrapInfo& w = i.mTextWrap;
  EXPECT_EQ(w.mMode, 3);
  // Flags and numbers of the wrap element (X,IE,3,20,50,25,L) land in separate arrays.
  EXPECT_EQ((std::vector<int>{w.mFlags[0], w.mFlags[1], w.mFlags[2], w.mFlags[3], w.mFlags[4]}),
            (std::vector<int>{0, 3, 1, 1, 0}));
  // Of 20, 50 and 25, the last is a percentage and is stored as 0.25; the other two stay as
  // written.
  EXPECT_EQ((std::vector<double>{w.mReals[0], w.mReals[1], w.mReals[2]}), (std::vector<double>{20, 50, 0.25}));
  EXPECT_EQ(w.mWrapSide, 1);
  // The tag's 1,2,3,4 is stored as left, top, right, bottom, so the pairs swap to 2, 1, 4, 3.
  EXPECT_EQ((std::vector<double>{w.mOffsets[0], w.mOffsets[1], w.mOffsets[2], w.mOffsets[3]}),
            (std::vector<double>{2, 1, 4, 3}));  // given top, left, bottom, right
  EXPECT_EQ(i.mStrokeWeight, 2);
  EXPECT_EQ(i.mShape, 5);
  // The tag names colours by letter or by name: N is no colour, for the stroke and the gap, and
  // "Rouge" for the fill has to resolve to standard colour 7.
  OzColorInfo none, red;
  none.Set(kOzStdColorNone);
  red.Set(OzStdColorType(7));
  EXPECT_TRUE(i.mStrokeColor == none);
  EXPECT_TRUE(i.mFillColor == red);
  EXPECT_TRUE(i.mGapColor == none);
  // Tints are written in percent and stored as fractions: 50, 20 and 30 become 0.5, 0.2 and 0.3.
  EXPECT_EQ((std::vector<double>{i.mStrokeTint, i.mFillTint, i.mGapTint}), (std::vector<double>{0.5, 0.2, 0.3}));
  OzStrokeTypeInfo dotted;
  dotted.Set(OzStdStrokeType(1));
  EXPECT_TRUE(i.mStrokeType == dotted);

  // In (4,6,C) the size of the corner stands between the stroke weight and the shape letter, so 6
  // is the corner size and C gives shape 3.
  const OzPageItemInfo& corner = *a.boxes[1].info;
  EXPECT_EQ(corner.mShape, 3);
  EXPECT_EQ(corner.mCornerSize, 6);
  // A single number for the wrap offsets applies to all sides; the first and the last are checked.
  const OzPageItemInfo& offsets = *a.boxes[2].info;
  EXPECT_EQ(offsets.mTextWrap.mOffsets[0], 7);
  EXPECT_EQ(offsets.mTextWrap.mOffsets[3], 7);
  EXPECT_EQ(a.Errors(), (std::vector<int32_t>{}));  // "P" on a text box is ignored
}

// The first two tags give only a size and show the defaults of a picture and a text box; the other
// three add an alignment, an offset or a wrap distance.
TEST_F(SigiloBoxes, DefaultsAndTheAnchoredPosition) {
  BoxAgent a = Run("<&pb(50,50)><&tb(100,50)><&tb(100,50,A)><&tb(100,50,(B,-5))><&tb(100,50,,,,,,,,5)>");
  ASSERT_EQ(a.boxes.size(), 5u);
  const OzImageItemInfo& p = a.boxes[0].Image();
  const TSPageItemOptions& o = a.boxes[0].options;
  // Scales default to 1, which is 100 percent. The fill tint starts at 0, while stroke and gap
  // tints start at 1.
  EXPECT_EQ((std::vector<double>{p.mXScale, p.mYScale, p.mStrokeTint, p.mFillTint, p.mGapTint}),
            (std::vector<double>{1, 1, 1, 0, 1}));
  OzColorInfo black, paper;
  black.Set(kOzStdColorBlack);
  paper.Set(kOzStdColorPaper);
  EXPECT_TRUE(p.mStrokeColor == black && p.mFillColor == paper && p.mGapColor == paper);
  // Without a picture element the PDF page is 1 and the crop is -1, which differs from each crop
  // number a tag can name here.
  EXPECT_EQ((std::vector<int32_t>{o.imagePosition, o.pdfPage, o.pdfCrop}), (std::vector<int32_t>{1, 1, -1}));
  EXPECT_TRUE(o.picturePath.empty() && o.scriptingLabel.empty() && o.layerName.empty());
  const OzTextItemInfo& t = a.boxes[1].Text();
  EXPECT_EQ((std::vector<double>{double(t.mColumns), t.mGutter, t.mInsets[0], t.mColumnValueA}),
            (std::vector<double>{1, 3, 0, 0}));
  // A short anchored box wraps nothing unless it is aligned or raised.
  EXPECT_EQ(a.boxes[1].info->mTextWrap.mMode, 0);
  // An A aligns the box to the top and (B,-5) moves it by -5; either of them switches the wrap
  // mode from 0 to 1.
  EXPECT_EQ(a.boxes[2].info->mTextWrap.mMode, 1);
  EXPECT_TRUE(a.boxes[2].info->mTopAlignedAnchor);
  EXPECT_EQ(a.boxes[3].info->mTextWrap.mMode, 1);
  EXPECT_EQ(a.boxes[3].info->mAnchorOffset, -5);
  // A wrap distance alone doesn't switch the wrap on: mode stays 0, though the 5 is stored.
  EXPECT_EQ(a.boxes[4].info->mTextWrap.mMode, 0);
  EXPECT_EQ(a.boxes[4].info->mTextWrap.mOffsets[1], 5);
  EXPECT_TRUE(a.Errors().empty());
}

// The elements after the common ones differ between text, picture and plain boxes. The first part
// checks that each value reaches its field, the second that bad values are reported.
TEST_F(SigiloBoxes, TextAndPictureSlots) {
  BoxAgent a = Run(
      "<&tbu(0,0,200,100,,,,,,,,,2,12,(1,2,3,4),10,a,j,30,\"label\",\"Layer 2\")>"
      "<&pbu(0,0,50,50,,,,,,,,,F,50,200,5,6,7,8,(\"pic.png\",3,2),\"short\",\"lbl\",\"L\")>"
      "<&tb(100,50,,,,,,,,,,,,,,,,\"x\",\"ignored\")><&nbu(0,0,50,50,,,,,,,,,\"n\",\"NL\")>");
  ASSERT_EQ(a.boxes.size(), 4u);
  const OzTextItemInfo& t = a.boxes[0].Text();
  EXPECT_EQ(t.mColumns, 2);
  EXPECT_EQ(t.mGutter, 12);
  // The insets follow the same order as the wrap offsets: 1,2,3,4 in the tag is stored as 2, 1, 4,
  // 3.
  EXPECT_EQ((std::vector<double>{t.mInsets[0], t.mInsets[1], t.mInsets[2], t.mInsets[3]}),
            (std::vector<double>{2, 1, 4, 3}));
  EXPECT_EQ(t.mFirstBaselineOffset, 10);
  // The first baseline is two elements, distance 10 and kind a, which is stored as 2; the j after
  // them gives vertical justification 3.
  EXPECT_EQ(t.mFirstBaseline, 2);
  EXPECT_EQ(t.mVerticalJustification, 3);
  EXPECT_EQ(t.mColumnValueA, 30);
  EXPECT_EQ(a.boxes[0].options.scriptingLabel, T(u"label"));
  EXPECT_EQ(a.boxes[0].options.layerName, T(u"Layer 2"));
  const OzImageItemInfo& p = a.boxes[1].Image();
  const TSPageItemOptions& o = a.boxes[1].options;
  EXPECT_EQ(o.imagePosition, kOzPicPlaceFit);
  // The picture scales are percentages, so 50 and 200 become 0.5 and 2, while offsets, rotation
  // and skew are taken as written.
  EXPECT_EQ((std::vector<double>{p.mXScale, p.mYScale, p.mXOffset, p.mYOffset, p.mImageRotation, p.mImageSkew}),
            (std::vector<double>{0.5, 2, 5, 6, 7, 8}));
  EXPECT_EQ(o.picturePath, T(u"pic.png"));
  // Page and crop come from the picture element (\"pic.png\",3,2), after the path.
  EXPECT_EQ((std::vector<int32_t>{o.pdfPage, o.pdfCrop}), (std::vector<int32_t>{3, 2}));
  EXPECT_EQ(o.scriptingLabel, T(u"lbl"));
  EXPECT_EQ(o.layerName, T(u"L"));
  EXPECT_EQ(a.boxes[2].options.scriptingLabel, T(u"x"));
  EXPECT_TRUE(a.boxes[2].options.layerName.empty());  // anchored boxes have no layer
  EXPECT_EQ(a.boxes[3].options.layerName, T(u"NL"));
  EXPECT_TRUE(a.Errors().empty());

  // An error of 0 means that the input has to pass without any report.
  struct Bad {
    const char* input;
    int32_t error;
  } bad[] = {
      {"<&pbu(0,0,50,50,,,,,,,,,,,,,,,,(pic.png))>", 1},        // the path must be quoted
      {"<&pbu(0,0,50,50,,,,,,,,,,,,,,,,,\"sixteen chars...\")>", 1},
      {"<&pbu(0,0,50,50,,,,,,,,,Z)>", 1},
      {"<&tbu(0,0,50,50,,,,,,,,,,,,,x)>", 1},                   // first-baseline kind
      {"<&pbu(0,0,50,50,F)>", 0},                               // a wrap mode of pictures only...
      {"<&tbu(0,0,50,50,F)>", 1},                               // ...not of text boxes
      {"<&pbu(0,0,50,50,,,\"Nowhere\")>", 5},
      {"<&pbu(0,0,50,50,,,,,,\"Nowhere\")>", 5},               // the gap colour
      {"<&pbu(0,0,50,50,,,,,\"Nowhere\")>", 8},
      {"<&pbu(0,0,50,50,,,,,0)>", 0},                           // numbered stroke types: version 1 only
      {"<v1.5><&pbu(0,0,50,50,,,,,0)>", 8},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.input);
    BoxAgent r = Run(b.input);
    EXPECT_EQ(r.Errors(), b.error ? std::vector<int32_t>{b.error} : std::vector<int32_t>{});
    // Decides the expected number of boxes: a picture box with an error is dropped, a text box is
    // kept. So the wrap mode F gives error 1 and still one box on <&tbu.
    const bool text = std::string(b.input).find("&tb") != std::string::npos;  // handed on in every case
    EXPECT_EQ(r.boxes.size(), b.error && !text ? 0u : 1u);
  }
  // After <v1.5> a stroke type may be given by number: 2 stands for standard type 5, while 0, in
  // the table above, is refused with error 8.
  BoxAgent old = Run("<v1.5><&pbu(0,0,50,50,,,,,2)>");
  ASSERT_EQ(old.boxes.size(), 1u);
  OzStrokeTypeInfo twice;
  twice.Set(OzStdStrokeType(5));
  EXPECT_TRUE(old.boxes[0].info->mStrokeType == twice);
}

// A text box has a text state of its own, from its tag to <&te>. The cases cover the nesting, an
// end without a box, an open catalog link, and a first baseline set ahead of the box.
TEST_F(SigiloBoxes, TextBoxesOpenAndCloseTheirOwnTextState) {
  BoxAgent a = Run("a<&tbu(0,0,100,100)><B>in<&te>out");
  // The text before, inside and after the box arrives as three blocks, with the box and its exit
  // between them.
  EXPECT_EQ(a.order, (std::vector<std::string>{"text", "box", "text", "exit", "text"}));
  // The <B> inside the box ends with it: "in" is bold, and "out" has the state from before the box
  // again.
  EXPECT_EQ(a.bold, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(a.Errors().empty());

  // An end without its box, or after "&-" took the box's state, is reported.
  EXPECT_EQ(Run("<&te>x").Errors(), (std::vector<int32_t>{25}));
  EXPECT_EQ(Run("<&tbu(0,0,50,50)><&-><&te>").Errors(), (std::vector<int32_t>{25}));

  // An anchored text box or its end inside an open catalog link closes the link.
  EXPECT_EQ(Run("<&Cs><&tb(50,50)>x<&te><&Cs>").Errors(), (std::vector<int32_t>{43}));
  EXPECT_EQ(Run("<&Cs><&tbu(0,0,50,50)>x<&te>").Errors(), (std::vector<int32_t>{43}));
  // Merely opening a positioned text box inside a link is no error; the report in the case before
  // comes from its <&te>.
  EXPECT_TRUE(Run("<&Cs><&tbu(0,0,50,50)>x").Errors().empty());

  // "^f" gives the first baseline of the next text box only.
  BoxAgent f = Run("<^f(c,10)><&tb(100,50)><&te><&tb(100,50)><&te>");
  ASSERT_EQ(f.boxes.size(), 2u);
  // The c of <^f(c,10)> gives kind 1 with distance 10. The second box is back at 0, because the
  // first one used the setting up.
  EXPECT_EQ(f.boxes[0].Text().mFirstBaseline, 1);
  EXPECT_EQ(f.boxes[0].Text().mFirstBaselineOffset, 10);
  EXPECT_EQ(f.boxes[1].Text().mFirstBaseline, 0);

  // Tags that start like a box tag but aren't complete: an unknown letter is error 2, a box
  // without its elements error 1.
  struct Family {
    const char* input;
    std::vector<int32_t> errors;
  } families[] = {
      {"<&pq>", {2}},  // "&p" must be followed by "b"
      {"<&n>", {2}},
      {"<&pb>", {1}},
  };
  for (const Family& c : families) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(Run(c.input).Errors(), c.errors);
  }
}

// Adds a second master to the test document and then names masters by number and by name.
TEST_F(SigiloBoxes, MastersByNumberAndNameInADocumentWithTwo) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
  cmd->SetItemList(UIDList(mDoc->GetDocUIDRef()));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(1);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  // The cases depend on there being exactly two masters, so the test stops here if the command
  // made none.
  ASSERT_EQ(mDoc->GetMasterSpreadCount(), 2);
  // Numbers in the tag count from 1 and the agent gets an index from 0, so <&m2> arrives as 1 and
  // "A-Master" as 0. With two masters, 0 and 9 are out of range and give error 19. The quoted
  // 99999999999 is larger than a 32-bit number can hold and has to fail in the same way, not wrap
  // round to a valid index.
  struct Case {
    const char* input;
    std::vector<int32_t> masters;
    std::vector<int32_t> errors;
  } cases[] = {
      {"<&m2>", {1}, {}},
      {"<&m\"B-Master\">", {1}, {}},
      {"<^mp\"A-Master\">", {0}, {}},
      {"<&m9>", {}, {19}},
      {"<&m\"99999999999\">", {}, {19}},
      {"<&m0>", {}, {19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    BoxAgent a = Run(c.input);
    // For a failed lookup the list stays empty: the agent isn't called with a substitute master.
    EXPECT_EQ(a.masters, c.masters);
    EXPECT_EQ(a.Errors(), c.errors);
  }
}

}  // namespace
