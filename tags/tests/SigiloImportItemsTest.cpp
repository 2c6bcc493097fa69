// The import agent's page items called as the reader calls them: text boxes inside each other
// up to eight deep, free boxes kept on the pasteboard, references into the ring of created
// items, pictures found beside the document or the tag file (or left out), and groups; and
// what it hands to other plug-ins by number: marks (to recording stand-ins of their classes),
// catalog links and masters that follow a story's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "SigiloTestSupport.h"
#include "indesign/FileUtils.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/ITextFrame.h"
#include "mac/Files.h"
#include "mac/Resources.h"
#include "oz/OzFileStreamAgent.h"
#include "indesign/IGenericData.h"
#include "indesign/ITextAttributes.h"
#include "indesign/PlugIn.h"
#include "indesign/WideString.h"
#include "oz/OzInlineItem.h"
#include "oz/OzPageItemInfo.h"
#include "oz/OzTextRun.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "tags/SigiloImport.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

using namespace sigilotest;

namespace {

tstring T(const char* s) { return tstring(PMString(s)); }

// Recording stand-ins of the text-thread plug-in's attribute classes and thread manager, in
// the slot order their owners give them.
constexpr PluginID kStandInOwner{0x1F4EA};
constexpr ClassID kMarkAttr{0xA6706}, kMarkReferenceAttr{0xA6707}, kSubStoryNameAttr{0xA6705};
constexpr ImplementationID kMarkImpl{0x1F4EA}, kMarkReferenceImpl{0x1F4EB}, kSubStoryNameImpl{0x1F4EC},
    kThreadsImpl{0x1F4ED};

struct Applied {
  uint32_t cls;
  uint32_t kind;
  std::u16string text;
  int32_t number = 0;
  std::vector<bool> flags;  // in the order the operation takes them
};
std::vector<Applied> gApplied;
// Copies the units, so that a record stays valid after the caller's WideString is gone. The length
// is passed along; the text need not end in a zero.
std::u16string U16(const WideString& w) { return std::u16string(reinterpret_cast<const char16_t*>(w.Units()), size_t(w.Length())); }

// The interfaces as their owner would declare them, and recording implementations.
class IMarkAttr : public IPMUnknown {
 public:
  virtual void Set(uint32_t kind, const WideString& text) = 0;
};
class IMarkReferenceAttr : public IPMUnknown {
 public:
  // The fourth flag comes before the number and the third after it. A caller reaches this through
  // the slot and passes its arguments by position, so the order is part of the interface.
  virtual void Set(uint32_t kind, bool f1, bool f2, bool f4, int32_t number, bool f3, const WideString& text) = 0;
};
class IWideStringAttr : public IPMUnknown {
 public:
  virtual const WideString& Get() const = 0;
  virtual void Set(const WideString& text) = 0;
};
class IThreadManager : public IPMUnknown {
 public:
  // The methods from here down stand in for slots that a caller reaches by position. Adding,
  // removing or moving one would shift those after it, so even the methods that no test here needs
  // are declared.
  virtual void GatherAutoThreadItemsOnPage(const UID&, UIDList*, const UID&) const = 0;
  virtual bool16 PageContainsAutoThreadItem(const UID&, const UID&) const = 0;
  virtual UID FindAutoThreadFrameListUIDOnPage(const UID&, const UID&) const = 0;
  virtual UID FindBossContainingItemTextThreadLink(const UIDRef&) const = 0;
  virtual UID FindFrameListTextThreadLinkBossUID(const UID&) const = 0;
  virtual bool16 ItemIsThreadable(const UIDRef&) const = 0;
  virtual UID GetTextThreadUID(const UIDRef&) const = 0;
  virtual UID GetTextThreadUID(const IMultiColumnTextFrame*) const = 0;
  virtual UID GetTextThreadUID(const IFrameList*) const = 0;
  virtual UID GetDefaultAutoTextThreadUID() const = 0;
  virtual void RecomposeAllFrames(const IFrameList*) const = 0;
  virtual bool16 IsOrphaned(const UIDRef&) const = 0;
  virtual bool16 IsOrphaned(const IMultiColumnTextFrame*) const = 0;
};

struct MarkStandIn : public CPMUnknown<IMarkAttr> {
  using CPMUnknown::CPMUnknown;
  void Set(uint32_t kind, const WideString& text) override { gApplied.push_back({0xA6706, kind, U16(text), 0, {}}); }
};
struct MarkReferenceStandIn : public CPMUnknown<IMarkReferenceAttr> {
  using CPMUnknown::CPMUnknown;
  void Set(uint32_t kind, bool f1, bool f2, bool f4, int32_t number, bool f3, const WideString& text) override {
    // The flags are kept in the order of the arguments, so the last one recorded is f3 and the one
    // before it f4. The expected vector in the mark test is written in that order.
    gApplied.push_back({0xA6707, kind, U16(text), number, {f1, f2, f4, f3}});
  }
};
struct SubStoryNameStandIn : public CPMUnknown<IWideStringAttr> {
  using CPMUnknown::CPMUnknown;
  const WideString& Get() const override { return fText; }
  void Set(const WideString& text) override { gApplied.push_back({0xA6705, 0, U16(text), 0, {}}); }
  WideString fText;
};
// Every story is in thread 77; every page shows the thread's frame list gThreadOnPage (none
// unless a test sets it).
UID gThreadOnPage;
// Answers without looking at its arguments: the thread is the same for every item, frame and frame
// list, and gThreadOnPage is the one answer a test can change. The remaining methods return
// neutral values.
struct ThreadsStandIn : public CPMUnknown<IThreadManager> {
  using CPMUnknown::CPMUnknown;
  void GatherAutoThreadItemsOnPage(const UID&, UIDList*, const UID&) const override {}
  bool16 PageContainsAutoThreadItem(const UID&, const UID&) const override { return false; }
  UID FindAutoThreadFrameListUIDOnPage(const UID&, const UID&) const override { return gThreadOnPage; }
  UID FindBossContainingItemTextThreadLink(const UIDRef&) const override { return kInvalidUID; }
  UID FindFrameListTextThreadLinkBossUID(const UID&) const override { return kInvalidUID; }
  bool16 ItemIsThreadable(const UIDRef&) const override { return true; }
  UID GetTextThreadUID(const UIDRef&) const override { return UID(77); }
  UID GetTextThreadUID(const IMultiColumnTextFrame*) const override { return UID(77); }
  UID GetTextThreadUID(const IFrameList*) const override { return UID(77); }
  UID GetDefaultAutoTextThreadUID() const override { return UID(77); }
  void RecomposeAllFrames(const IFrameList*) const override {}
  bool16 IsOrphaned(const UIDRef&) const override { return false; }
  bool16 IsOrphaned(const IMultiColumnTextFrame*) const override { return false; }
};

// Each object is built on the one before it: the document, a text frame in it, the story of that
// frame, the scanner, and last the agent that the tests drive. A test calls the agent directly and
// then reads the result from the error count, the ring, the story's text and the items in the
// document.
class SigiloItems : public SigiloSession {
 protected:
  void SetUp() override {
    // A fatal failure in the base class returns only from the base's own SetUp. The macro makes
    // this one stop as well, before it uses a session that did not start.
    ASSERT_NO_FATAL_FAILURE(SigiloSession::SetUp());
    // Facing pages give a spread with two pages side by side. The master tests need this to tell a
    // change to one page from a change to the whole spread.
    fDocRef = oztest::NewLetterDocument("I", {.pages = 3, .facingPages = true});
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
    // The bounds leave 36 points on each side of a 612 by 792 letter page: 612 - 36 = 576 and 792
    // - 36 = 756. Later tests rely on the left edge of 36 and on the frame being small enough to
    // overflow.
    fFrame = oztest::NewFrame(fDB, oztest::FirstSpreadLayer(fDB), PMRect(36, 36, 576, 756), true);
    fStory.reset(new XStory(OzPageItem(fDoc, fFrame)));
    fScanner = std::make_unique<SigiloScanner>(fDoc);
  }
  // Goes from the user to the used: the agent holds the scanner, the story and the stream, and the
  // stream reads through the tag file. All of them must be gone before the document, and the
  // document before the session ends.
  void TearDown() override {
    fAgent.reset();
    fTagStream.reset();
    fTagFile.reset();
    fScanner.reset();
    fStory.reset();
    fDocRef.reset();
    SigiloSession::TearDown();
    K2ObjectModel::UnregisterPlugIn(kStandInOwner);
    gApplied.clear();
    gThreadOnPage = kInvalidUID;
  }
  // Makes the agent on the first call and returns the same one afterwards. The stream counts on
  // that first call alone, so a test that needs one must pass it before anything else reaches the
  // agent, including Put, Hidden and Type.
  SigiloScannerAgent& Agent(const OzTextStream* stream = nullptr) {
    if (!fAgent) fAgent = std::make_unique<SigiloScannerAgent>(*fScanner, fStory.get(), true, stream);
    return *fAgent;
  }
  // A picture of examples/images copied to `to`.
  static void CopyImage(const char* name, const std::string& to) {
    // Both files are opened as binary, so that no conversion of line ends changes the bytes of the
    // picture.
    std::ifstream in(std::string(OZ_EXAMPLES_DIR) + "/images/" + name, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
  }
  // The tag file at `path` open as an import reads it, for an agent that looks for the
  // pictures it names beside it; null when the file does not open.
  const OzTextStream* OpenTagFile(const std::string& path) {
    FSRef ref;
    // The reference can be made only for a path that exists, so the file must be written before
    // this is called.
    if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr) return nullptr;
    fTagFile = std::make_unique<OzFileStreamAgent>();
    if (!fTagFile->open(OzFile(ref), kOzPermRead, 0)) return nullptr;
    // The stream gets a plain pointer to the file agent and does not own it. fTagFile therefore
    // has to stay open for as long as the stream, and the scanner agent given that stream, are in
    // use.
    fTagStream = std::make_unique<OzTextStream>(fTagFile.get(), kOzTextEncodingMacRoman, kOzStreamText);
    return fTagStream.get();
  }
  // The main story's text, its cache written.
  std::u16string Text() {
    fStory->UpdateNow(0);
    // The extra unit keeps the buffer from being empty when the story is, so data() can be passed
    // on. The string is built from the count that GetText returns, not from the size of the
    // buffer.
    std::vector<unsigned short> units(size_t(fStory->GetLength()) + 1);
    unsigned long n = fStory->GetText(0, fStory->GetLength(), units.data(), units.size());
    return std::u16string(reinterpret_cast<const char16_t*>(units.data()), n);
  }
  // A result of 0 does not mean that the item was made. Refused items also return 0 here; the
  // tests see the refusal in GetErrorCount, in a message within the story's text and in an empty
  // ring entry.
  int32_t Put(const OzPageItemInfo& info, TSPageItemOptions& options) { return Agent().PutPageItem(info, options); }
  // Options for a box that is not anchored in the text. Without an argument its position counts
  // from the spread; a test passes another origin to place it by the page, the line or an earlier
  // item.
  static TSPageItemOptions Free(int32_t origin = sigilo_placesize::kOriginSpread) {
    TSPageItemOptions o;
    o.placement.anchored = 0;
    o.placement.origin = origin;
    return o;
  }
  // Takes a width and a height but stores edges: a box at 100, 100 of 50 by 50 becomes the
  // rectangle 100, 100, 150, 150.
  static OzPageItemInfo Box(int32_t kind, double left, double top, double width, double height) {
    OzPageItemInfo info;
    info.mKind = kind;
    info.mBounds = OzRect{left, top, left + width, top + height};
    return info;
  }
  // Turns a size into edges as Box does. The path of the picture is not part of it; the tests put
  // that into the options as picturePath.
  static OzImageItemInfo Picture(double left, double top, double width, double height) {
    OzImageItemInfo info;
    info.mBounds = OzRect{left, top, left + width, top + height};
    return info;
  }
  // Looks the item up by its UID on each call, so a test that compares positions before and after
  // a step has to keep the earlier rectangle.
  OzRect Bounds(UID item) {
    OzRect r;
    OzPageItem(fDoc, item).GetBounds(r);
    return r;
  }
  // The items on the first spread's layer.
  size_t ItemCount() { return Get<IHierarchy>(fDB, oztest::FirstSpreadLayer(fDB))->GetChildCount(); }

  // Declared in order of dependence. C++ destroys members in reverse, so the agent goes first and
  // the document last even where TearDown has not reset them.
  OzRef<OzDocument> fDocRef;
  // A plain pointer to the document that fDocRef holds; it is not to be used after fDocRef is
  // reset. fDB comes from the same document.
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
  UID fFrame;
  OzRef<XStory> fStory;
  std::unique_ptr<SigiloScanner> fScanner;
  std::unique_ptr<OzFileStreamAgent> fTagFile;
  std::unique_ptr<OzTextStream> fTagStream;
  std::unique_ptr<SigiloScannerAgent> fAgent;
};

// The level is -1 in the main story and goes up by one with each box, so the eighth box is at
// level 7. The refused ninth still raises it to 8, which is what lets its end tag be matched
// later.
TEST_F(SigiloItems, TextBoxesNestEightDeepAndEveryEndTagBalancesItsBox) {
  SigiloScannerAgent& agent = Agent();
  OzTextItemInfo text;
  text.mBounds = OzRect{0, 0, 200, 100};
  TSPageItemOptions anchored;
  anchored.placement.anchored = 1;
  unsigned short x[] = {'x'};
  // Nine boxes, each opened inside the one before and given one letter. Put returns 0 for the
  // ninth too; the error count after the loop tells that it was refused.
  for (int32_t i = 0; i < 9; i++) {
    ASSERT_EQ(Put(text, anchored), 0);
    EXPECT_EQ(agent.GetLevel(), i);
    agent.PutText(x, 1);
  }
  EXPECT_EQ(agent.GetErrorCount(), 1) << "only the ninth box is refused";
  const std::u16string before = Text();
  agent.PutText(x, 1);  // the ninth box's text is dropped
  // Ends of boxes nested too deep only go down a level; the others close their box.
  for (int32_t i = 8; i >= 0; i--) {
    ASSERT_EQ(agent.ExitTextItem(anchored), 0);
    EXPECT_EQ(agent.GetLevel(), i - 1);
  }
  EXPECT_EQ(agent.GetErrorCount(), 1);
  // Nine ends have undone nine starts, so the agent writes into the story it began with.
  EXPECT_EQ(agent.GetStory(), fStory.get());
  EXPECT_EQ(Text().find(u"nested"), std::u16string::npos) << "the message went into the eighth box";
  // One end too many, at the main story.
  ASSERT_EQ(agent.ExitTextItem(anchored), 0);
  // The surplus end is counted as an error but does not take the level below that of the main
  // story, so a box opened afterwards would still start at 0.
  EXPECT_EQ(agent.GetLevel(), -1);
  EXPECT_EQ(agent.GetErrorCount(), 2);
  EXPECT_NE(Text().find(u"end of a text box without an open text box"), std::u16string::npos) << "17";
  (void)before;
}

TEST_F(SigiloItems, FreeBoxesStayOnThePasteboardAndEnterTheRing) {
  SigiloScannerAgent& agent = Agent();
  OzRect pb;
  fDoc->GetPasteboardBounds(pb);
  // The cases are computed from this width, so they hold for whatever pasteboard the document has.
  const double pbWidth = pb.right - pb.left;
  struct Case {
    const char* what;
    // The rectangle's right and bottom fields carry the width and the height here; the loop hands
    // them to Box, which makes edges of them.
    OzRect box;  // left, top, width, height
    int32_t errors;
    bool inRing;
    // A box that sticks out is shifted, not cut. With its left edge at pbWidth - 10 and a width of
    // 50 it would end 40 beyond the edge, so it moves left to pbWidth - 50; one at -20 moves to 0.
    double left;  // where it ends up
  } cases[] = {
      {"inside", {100, 100, 50, 50}, 0, true, 100},
      {"left edge -20", {-20, 100, 50, 50}, 0, true, 0},
      {"right edge beyond", {pbWidth - 10, 100, 50, 50}, 0, true, pbWidth - 50},
      {"wider than the pasteboard", {0, 0, pbWidth + 1, 50}, 1, false, 0},
  };
  // The agent's count runs on from case to case, so the expected value is a running sum: 0, 0, 0,
  // then 1.
  int32_t errors = 0;
  for (const Case& c : cases) {
    TSPageItemOptions o = Free();
    ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, c.box.left, c.box.top, c.box.right, c.box.bottom), o), 0);
    errors += c.errors;
    EXPECT_EQ(agent.GetErrorCount(), errors) << c.what;
    // Entry 1 is the latest operation. A refused box also takes an entry, an invalid one, so this
    // does not show the box of the case before.
    UID made = agent.RingEntry(1);
    EXPECT_EQ(made.IsValid(), c.inRing) << c.what;
    if (made.IsValid()) {
      EXPECT_NEAR(Bounds(made).left, c.left, 1e-9) << c.what;
    }
  }
  EXPECT_NE(Text().find(u"does not fit on the pasteboard"), std::u16string::npos);

  // References into the ring: 1..100 back; outside it 19, an empty entry 20.
  struct Ref {
    int16_t reference;
    const char16_t* message;
  } refs[] = {{-1, u"outside 1 to 100"}, {101, u"outside 1 to 100"}, {50, u"does not exist"}};
  // Four boxes have been placed before this loop and each failed reference adds an entry. At the
  // last case six entries are filled, so 50 lies inside the range but finds nothing.
  for (const Ref& r : refs) {
    TSPageItemOptions o = Free(sigilo_placesize::kOriginReference);
    o.placement.reference = r.reference;
    const int32_t before = agent.GetErrorCount();
    ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 0, 0, 10, 10), o), 0);
    EXPECT_EQ(agent.GetErrorCount(), before + 1) << r.reference;
    EXPECT_NE(Text().find(r.message), std::u16string::npos) << r.reference;
    EXPECT_FALSE(agent.RingEntry(1).IsValid()) << "a failed placement enters 0";
  }
  // A box placed by the bottom right corner of the box made two operations ago (the first).
  TSPageItemOptions o = Free(sigilo_placesize::kOriginReference);
  o.placement.reference = 7;  // inside, left -20, beyond, too wide, three refs: 7 back is "inside"
  o.placement.corner = sigilo_placesize::kBottomRight;
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 5, 5, 10, 10), o), 0);
  OzRect r = Bounds(agent.RingEntry(1));
  // The first box runs from 100 to 150 in both directions. Its bottom right corner is at 150, 150,
  // and the offset of 5 makes 155.
  EXPECT_NEAR(r.left, 155, 1e-9);
  EXPECT_NEAR(r.top, 155, 1e-9);
}

TEST_F(SigiloItems, FreeBoxesPlacedByTheirLineOrSizedByTheirReference) {
  SigiloScannerAgent& agent = Agent();
  unsigned short ab[] = {'a', 'b'};
  agent.PutText(ab, 2);
  // The text has to be in the story before the line can be measured, since the position and the
  // ascent below are asked of the story itself.
  fStory->UpdateNow(0);
  // By the line: the box's origin is the top left of the insertion point's line.
  OzPoint origin;
  double height = 0, ascent = 0, descent = 0;
  // The insertion point behind the two letters, which is where the agent will place the box.
  const long at = fStory->TextSelection()->mStart;
  ASSERT_TRUE(fStory->GetTextLineInfo(at, &origin, &height));
  ASSERT_TRUE(fStory->GetFontAscentDescent(at, &ascent, &descent));
  TSPageItemOptions byLine = Free(sigilo_placesize::kOriginLine);
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 5, 20, 20), byLine), 0);
  OzRect r = Bounds(agent.RingEntry(1));
  EXPECT_NEAR(r.left, origin.x + 10, 1e-9);
  // The line's origin is on its baseline and y grows downwards, so taking away the ascent gives
  // the top of the line, from which the 5 is counted.
  EXPECT_NEAR(r.top, origin.y - ascent + 5, 1e-9);
  EXPECT_GE(r.left, 36 + 10 - 1e-9) << "inside the story's frame";

  // Sized by the reference (the box made one operation ago, 100 x 50 at 100, 100).
  struct Case {
    const char* what;
    bool relW, relH;
    // The size wanted is the reference's size plus the margin, raised to the minimum, then held to
    // the size given, with 0.25 as the least. With a reference 100 wide, a minimum of 150 gives
    // 150 when 300 was given, but 50 when 50 was given: the given size wins over the minimum.
    double margin, minimum, width, height;  // the new box's size as given
    double wantW, wantH;
  } cases[] = {
      {"width plus margin", true, false, 10, 0, 300, 30, 110, 30},
      {"width less margin", true, false, -20, 0, 300, 30, 80, 30},
      {"a minimum above it", true, false, 0, 150, 300, 30, 150, 30},
      {"never enlarged", true, false, 0, 150, 50, 30, 50, 30},
      {"never below a quarter point", true, false, -100, 0, 300, 30, 0.25, 30},
      {"height plus margin", false, true, 5, 0, 30, 300, 30, 55},
      {"both", true, true, 0, 0, 300, 300, 100, 50},
  };
  for (const Case& c : cases) {
    // A fresh reference box for each case, so that one operation back is this box and not the
    // sized box of the previous case.
    TSPageItemOptions ref = Free();
    ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 100, 100, 100, 50), ref), 0);
    TSPageItemOptions o = Free(sigilo_placesize::kOriginReference);
    o.placement.reference = 1;
    o.placement.relativeWidth = c.relW;
    o.placement.relativeHeight = c.relH;
    // Margin and minimum are set for both directions, although most cases size just one. The other
    // direction must keep the size given, as the height of 30 does in the width cases.
    o.placement.widthMargin = o.placement.heightMargin = c.margin;
    o.placement.minWidth = o.placement.minHeight = c.minimum;
    ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 0, 0, c.width, c.height), o), 0);
    r = Bounds(agent.RingEntry(1));
    EXPECT_NEAR(r.right - r.left, c.wantW, 1e-9) << c.what;
    EXPECT_NEAR(r.bottom - r.top, c.wantH, 1e-9) << c.what;
  }
  EXPECT_EQ(agent.GetErrorCount(), 0);

  // In overset text the line cannot be measured: 18, and 0 in the ring.
  std::vector<unsigned short> words(100, 'x');
  words.back() = 13;
  // Each call adds 99 letters and a return, so the loop adds 10,000 units in 100 paragraphs, more
  // than the one frame can hold. The assertion after it confirms the overflow that the rest of the
  // test depends on.
  for (int i = 0; i < 100; i++) agent.PutText(words.data(), uint32_t(words.size()));
  ASSERT_TRUE(fStory->IsOverset());
  TSPageItemOptions inOverset = Free(sigilo_placesize::kOriginLine);
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 5, 20, 20), inOverset), 0);
  EXPECT_EQ(agent.GetErrorCount(), 1);
  EXPECT_FALSE(agent.RingEntry(1).IsValid());
  EXPECT_NE(Text().find(u"the line could not be measured"), std::u16string::npos);
}

// A free box by the page that follows text overflowing its frame goes on the page of the
// frame the text overflows from, as it would before the text overflowed.
TEST_F(SigiloItems, FreeBoxesAfterOversetTextGoOnTheLastFramesPage) {
  SigiloScannerAgent& agent = Agent();
  // The same options and the same coordinates serve for both boxes, so the second can land where
  // the first did only if the agent picks the same page again.
  TSPageItemOptions byPage = Free(sigilo_placesize::kOriginPage);
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 36, 72, 100, 40), byPage), 0);
  // Kept now because the comparison at the end needs the place found while the text still fitted
  // in its frame.
  const OzRect before = Bounds(agent.RingEntry(1));
  OzPageInfo pageBefore;
  OzPageItem(fDoc, agent.RingEntry(1)).GetPageInfo(&pageBefore);
  // -1 stands for an item on no page. Without this check the comparison at the end would also pass
  // if both boxes lay on the pasteboard.
  ASSERT_NE(pageBefore.page, -1);
  std::vector<unsigned short> words(100, 'x');
  words.back() = 13;
  for (int i = 0; i < 100; i++) agent.PutText(words.data(), uint32_t(words.size()));
  ASSERT_TRUE(fStory->IsOverset());
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 36, 72, 100, 40), byPage), 0);
  const UID after = agent.RingEntry(1);
  ASSERT_TRUE(after.IsValid());
  const OzRect r = Bounds(after);
  EXPECT_NEAR(r.left, before.left, 1e-9);
  EXPECT_NEAR(r.top, before.top, 1e-9);
  OzPageInfo page;
  OzPageItem(fDoc, after).GetPageInfo(&page);
  EXPECT_EQ(page.page, pageBefore.page) << "on the frame's page, not its pasteboard";
  EXPECT_EQ(agent.GetErrorCount(), 0);
}

TEST_F(SigiloItems, AnchoredItemsSitOnTheirBaselineOrHangFromTheLinesAscent) {
  SigiloScannerAgent& agent = Agent();
  unsigned short ab[] = {'a', 'b'};
  agent.PutText(ab, 2);
  TSPageItemOptions anchored;
  anchored.placement.anchored = 1;
  OzPageItemInfo plain = Box(OzPageItemInfo::kPageItem, 0, 0, 20, 30);
  OzPageItemInfo lifted = plain;
  lifted.mAnchorOffset = 4;
  OzPageItemInfo hanging = plain;
  hanging.mTopAlignedAnchor = true;
  // Each anchored item takes one position in the text. After the two letters at 0 and 1 the items
  // are at 2, 3 and 4, in the order of this list.
  for (const OzPageItemInfo* info : {&plain, &lifted, &hanging}) ASSERT_EQ(Put(*info, anchored), 0);
  auto itemAt = [&](long pos) {
    // The agent's changes may still be in the story's cache; without writing it first, the item
    // could not be found at its position.
    fStory->UpdateNow(0);
    return fStory->GetInlineItem(pos).GetAnchoredPageItem().GetUID();
  };
  const UID onBaseline = itemAt(2), raised = itemAt(3), top = itemAt(4);
  ASSERT_TRUE(onBaseline.IsValid() && raised.IsValid() && top.IsValid());
  const OzRect beforeLayout = Bounds(top);
  EXPECT_NEAR(beforeLayout.bottom, Bounds(onBaseline).bottom, 1e-9) << "not yet laid out";
  // Puts text behind the items, at 5 and 6, on the same line. The ascent is measured at position 5
  // below, on a letter and not on an item.
  agent.PutText(ab, 2);
  OzTextAttributeMgr attributes(fDoc);
  agent.OnCompleted(attributes);  // lays out the top-aligned items
  fStory->UpdateNow(0);
  const OzRect base = Bounds(onBaseline);
  OzPoint anchor;
  ASSERT_TRUE(fStory->GetTextLineInfo(2, &anchor, nullptr));
  EXPECT_NEAR(base.left, anchor.x, 1e-9) << "on its anchor, not where it was made";
  EXPECT_NEAR(base.bottom, anchor.y, 1e-9) << "on its anchor's baseline";
  // A smaller y is higher on the page, so an offset of 4 lowers the value of the bottom edge by 4.
  EXPECT_NEAR(Bounds(raised).bottom, base.bottom - 4, 1e-9) << "moved up by its baseline offset";
  double ascent = 0, descent = 0;
  ASSERT_TRUE(fStory->GetFontAscentDescent(5, &ascent, &descent));
  // The item is 30 high and first stood with its bottom on the baseline, so its top was 30 above
  // it. Its top now belongs one ascent above the baseline, which moves it down by 30 - ascent;
  // with an ascent of 10, for instance, that would be 20.
  EXPECT_NEAR(Bounds(top).top, beforeLayout.top + 30 - ascent, 1e-9) << "its top on the top of the line's ascent";
  EXPECT_EQ(agent.GetErrorCount(), 0);
}

TEST_F(SigiloItems, FreeBoxesGoOnTheLayerTheyName) {
  SigiloScannerAgent& agent = Agent();
  // An item lies on a spread layer, which belongs to one spread; the layer that has a name is the
  // document layer behind it. The lambda goes from the one to the other and gives an invalid UID
  // when there is no spread layer.
  auto layerOf = [&](UID item) {
    InterfacePtr<ISpreadLayer> sl(fDB, LayoutUtils::GetSpreadLayerUID(fDB, item), ISpreadLayer::kDefaultIID);
    return sl ? sl->GetDocLayerUID() : kInvalidUID;
  };
  TSPageItemOptions plain = Free();
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 10, 20, 20), plain), 0);
  const UID defaultLayer = layerOf(agent.RingEntry(1));
  TSPageItemOptions named = Free();
  named.layerName = T("Prices");
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 10, 20, 20), named), 0);
  const UID first = agent.RingEntry(1);
  const UID prices = fDoc->FindLayerIDByName(T("Prices"));
  ASSERT_TRUE(prices.IsValid()) << "made when missing";
  EXPECT_EQ(layerOf(first), prices);
  EXPECT_NE(prices, defaultLayer);
  // The options keep the layer name from before, so this box goes to the existing layer and
  // differs from the first only in its depth.
  named.placement.toBack = 1;
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 10, 20, 20), named), 0);
  const UID behind = agent.RingEntry(1);
  EXPECT_EQ(layerOf(behind), prices) << "taken again";
  InterfacePtr<IHierarchy> spreadLayer(fDB, LayoutUtils::GetSpreadLayerUID(fDB, behind), IHierarchy::kDefaultIID);
  ASSERT_TRUE(spreadLayer);
  // Children are ordered from back to front. This layer was made during the test and holds just
  // two boxes, so the later one is at 0 and the earlier one at the end.
  EXPECT_EQ(spreadLayer->GetChildUID(0), behind) << "to the back";
  EXPECT_EQ(spreadLayer->GetChildUID(spreadLayer->GetChildCount() - 1), first);
  EXPECT_EQ(agent.GetErrorCount(), 0);
}

TEST_F(SigiloItems, PicturesAreFoundBesideTheDocumentThenTheTagFileOrLeftOut) {
  oztest::ScratchFolder scratch("items");
  scratch.MakeDir("doc");
  scratch.MakeDir("tags");
  // A folder with the name of a picture. It exists at the place searched, so the lookup has to
  // tell a folder from a file and not merely test that the path exists.
  scratch.MakeDir("tags/folder.png");
  // a.png is in both folders, so the folder of the file found tells which was searched. b.png is
  // beside the tag file alone, which later shows that the search does not go on there once the
  // document is saved.
  CopyImage("square-10.png", scratch / "doc/a.png");
  CopyImage("square-50.png", scratch / "tags/a.png");
  CopyImage("square-50.png", scratch / "tags/b.png");
  scratch.Write("tags/page.sgl", "x");
  const OzTextStream* stream = OpenTagFile(scratch / "tags/page.sgl");
  ASSERT_TRUE(stream);
  // The first call to Agent in this test, as it must be for the stream to reach the agent.
  SigiloScannerAgent& agent = Agent(stream);

  // The folder a found file lies in: "doc", "tags", or "" when none is found.
  auto where = [&](const char* path) -> std::string {
    OzFile found;
    if (agent.FindFile(&found, T(path)) != 0) return "";
    // The file is placed in a new frame and its folder read from the frame's link. Each file found
    // therefore leaves a frame on the layer, which is why the items are counted only after the
    // last lookup.
    OzPageItem frame(fDoc, oztest::NewFrame(fDB, oztest::FirstSpreadLayer(fDB), PMRect(0, 0, 100, 100)));
    tstring placed;
    if (!frame.PlaceFile(found, 0) || !frame.GetContentsLinkPath(placed)) return "?";
    // The link path has colons between its folders, hence the searches for ":doc:" and ":tags:". A
    // path with neither is returned whole, so that a failing test shows it, and "?" means that the
    // file was found but could not be placed.
    std::string p = placed.AsPMString().GetUTF8();
    return p.find(":doc:") != std::string::npos ? "doc" : p.find(":tags:") != std::string::npos ? "tags" : p;
  };
  // An unsaved document: beside the tag file.
  EXPECT_EQ(where("a.png"), "tags");
  EXPECT_EQ(where("folder.png"), "");
  EXPECT_EQ(where("missing.png"), "");
  // Paths that leave those folders are resolved as written and only looked up: nothing is
  // made or changed anywhere.
  auto listing = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch.path()))
      out.push_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
    // A directory iterator gives its entries in no fixed order, so the list is sorted before two
    // of them are compared.
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> before = listing();
  EXPECT_EQ(where("../doc/a.png"), "doc");
  EXPECT_EQ(where("../../../../../../../../../nowhere/x.png"), "");
  EXPECT_EQ(where("/nowhere-volume/x.png"), "");
  EXPECT_EQ(where("..\\doc\\..\\tags"), "");  // a folder
  EXPECT_EQ(listing(), before);
  // Saved: beside the document, which decides once it has a folder.
  ASSERT_EQ(DocumentSaveAs(fDB, scratch / "doc/page.idsub"), kSuccess);
  EXPECT_EQ(where("a.png"), "doc");
  EXPECT_EQ(where("b.png"), "");

  // A missing optional picture makes no box and no message; a missing one an empty frame.
  TSPageItemOptions box = Free();
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 10, 50, 50), box), 0);
  const UID made = agent.RingEntry(1);
  const size_t items = ItemCount();
  TSPageItemOptions optional = Free();
  // The leading question mark makes the picture optional; the same missing file without it,
  // further down, leaves a frame and a message.
  optional.picturePath = T("?missing.png");
  ASSERT_EQ(Put(Picture(10, 10, 50, 50), optional), 0);
  EXPECT_EQ(ItemCount(), items);
  EXPECT_EQ(agent.GetErrorCount(), 0);
  // It still takes its place in the ring, as the writer counts it: a group or a link that
  // counts back past it took the item made before it.
  EXPECT_FALSE(agent.RingEntry(1).IsValid());
  EXPECT_EQ(agent.RingEntry(2), made);
  TSPageItemOptions missing = Free();
  missing.picturePath = T("missing.png");
  ASSERT_EQ(Put(Picture(10, 10, 50, 50), missing), 0);
  EXPECT_EQ(ItemCount(), items + 1);
  EXPECT_EQ(agent.GetErrorCount(), 1);
  EXPECT_NE(Text().find(u"picture file was not found"), std::u16string::npos);
  EXPECT_FALSE(OzPageItem(fDoc, agent.RingEntry(1)).ContainsImage());
  TSPageItemOptions found = Free();
  found.picturePath = T("a.png");
  ASSERT_EQ(Put(Picture(10, 10, 50, 50), found), 0);
  EXPECT_TRUE(OzPageItem(fDoc, agent.RingEntry(1)).ContainsImage());
  EXPECT_EQ(agent.GetErrorCount(), 1);
}

TEST_F(SigiloItems, GroupsTakeItemsOfOneSpread) {
  SigiloScannerAgent& agent = Agent();
  for (int32_t i = 0; i < 3; i++) {
    TSPageItemOptions o = Free();
    ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10 + 60 * i, 10, 50, 50), o), 0);
  }
  // The ring counts backwards, so the first of three boxes is entry 3 and the last is entry 1.
  // Both are kept by UID, because each later operation shifts the numbers.
  const UID first = agent.RingEntry(3), third = agent.RingEntry(1);
  // The third goes to the second spread.
  ASSERT_TRUE(fDoc->PutItem(OzPageItem(fDoc, third), 1, kInvalidUID, true).IsValid());
  const int32_t across[] = {1, 3};
  ASSERT_EQ(agent.GroupItems(across, 2), 0);
  EXPECT_EQ(agent.GetErrorCount(), 1);
  EXPECT_NE(Text().find(u"different spreads"), std::u16string::npos);
  EXPECT_FALSE(agent.RingEntry(1).IsValid()) << "no group, the ring advanced";
  // The failed group took an entry, so the first box went from 3 back to 4. The next group uses 3
  // and 4 for the same reason.
  EXPECT_EQ(agent.RingEntry(4), first);
  const int32_t same[] = {3, 4};  // the second and the first
  ASSERT_EQ(agent.GroupItems(same, 2), 0);
  EXPECT_EQ(agent.GetErrorCount(), 1);
  ASSERT_TRUE(agent.RingEntry(1).IsValid());
  EXPECT_TRUE(OzPageItem(fDoc, agent.RingEntry(1)).IsGroupItem());
  EXPECT_TRUE(OzPageItem(fDoc, first).IsGrouped());
  // Grouped already (21), no such entry (20), outside the ring (19); none makes a group.
  struct Case {
    int32_t backs[2];
    const char16_t* message;
  } cases[] = {{{5, 1}, u"belongs to a group"}, {{1, 2}, u"does not exist"}, {{0, 1}, u"outside 1 to 100"}};
  // The entries shift under the cases. The group is entry 1 and the first box entry 5 when the
  // loop starts. The first failure puts an empty entry at 1, which the second case then refers to.
  // In the third, 0 is below the range.
  for (const Case& c : cases) {
    const int32_t before = agent.GetErrorCount();
    ASSERT_EQ(agent.GroupItems(c.backs, 2), 0);
    EXPECT_EQ(agent.GetErrorCount(), before + 1);
    EXPECT_NE(Text().find(c.message), std::u16string::npos);
    EXPECT_FALSE(agent.RingEntry(1).IsValid());
  }
}

TEST_F(SigiloItems, ABoxThatCannotBeMadeDropsItsTextUntilItsEnd) {
  SigiloScannerAgent& agent = Agent();
  OzTextItemInfo text;
  text.mBounds = OzRect{0, 0, 200, 100};
  TSPageItemOptions o = Free(sigilo_placesize::kOriginReference);
  o.placement.reference = 101;
  ASSERT_EQ(Put(text, o), 0);
  // No box was made, yet the level goes up, so that the end tag of the refused box is not taken
  // for one too many. The agent stays with the main story.
  EXPECT_EQ(agent.GetLevel(), 0);
  EXPECT_EQ(agent.GetStory(), fStory.get());
  // Taken after the refusal, so it already contains the message; the comparisons below concern
  // just the text put afterwards.
  const std::u16string before = Text();
  unsigned short x[] = {'x', 'y'};
  agent.PutText(x, 2);
  EXPECT_EQ(Text(), before);
  ASSERT_EQ(agent.ExitTextItem(o), 0);
  EXPECT_EQ(agent.GetLevel(), -1);
  agent.PutText(x, 2);
  EXPECT_EQ(Text(), before + u"xy");
}

class SigiloMarks : public SigiloItems {
 protected:
  void RegisterMore() override {
    using M = K2ObjectModel;
    M::RegisterImpl<MarkStandIn>(kMarkImpl, kStandInOwner);
    M::RegisterImpl<MarkReferenceStandIn>(kMarkReferenceImpl, kStandInOwner);
    M::RegisterImpl<SubStoryNameStandIn>(kSubStoryNameImpl, kStandInOwner);
    M::RegisterClass(kMarkAttr, kInvalidClass, {{PMIID{0xA6700}, kMarkImpl}}, kStandInOwner);
    M::RegisterClass(kMarkReferenceAttr, kInvalidClass, {{PMIID{0xA6701}, kMarkReferenceImpl}}, kStandInOwner);
    M::RegisterClass(kSubStoryNameAttr, kInvalidClass, {{PMIID{0x1B11}, kSubStoryNameImpl}}, kStandInOwner);
    // The thread manager changes what ApplyMaster does, so it is added only for the fixture that
    // asks for it.
    if (fThreaded) {
      M::RegisterImpl<ThreadsStandIn>(kThreadsImpl, kStandInOwner);
      // Added to the document's own class, so the agent finds the thread manager as an interface
      // of the document.
      M::RegisterAddIn(kDocBoss, {{kSigiloThreadManagerIID, kThreadsImpl}}, kStandInOwner);
    }
  }
  // Hidden text of the kind (its last letter) after `before` units of text.
  void Hidden(char last, const char16_t* text) {
    // The letter becomes the lowest byte of the kind: 'A', 0x41, gives 0x41495041, and the double
    // quote, 0x22, gives 0x41495022. The test without plug-ins writes these two out as numbers.
    const uint32_t kind = 0x41495000u | uint8_t(last);
    std::u16string t(text);
    Agent().PutHiddenText(kind, reinterpret_cast<const unsigned short*>(t.data()), uint32_t(t.size()));
  }
  void Type(const char16_t* text) {
    std::u16string t(text);
    // PutText takes a pointer to units that are not const, so it is given the local copy and not
    // the literal.
    Agent().PutText(reinterpret_cast<unsigned short*>(t.data()), uint32_t(t.size()));
  }
  // Has to be set before SetUp runs, because RegisterMore reads it during the setup.
  bool fThreaded = false;
};

TEST_F(SigiloMarks, MarksAreAppliedOverTheRunFromTheirStart) {
  struct Case {
    const char* what;
    // The start letter does not fix the closing one: 'A' here begins runs that are closed by a
    // quote, an exclamation mark or a number sign.
    char start;  // 0: no start kind
    char close;
    // For a mark or a sub-story name, "1" and then the rest. For a reference, the form, four flag
    // digits, the kind letter and, in form 2, two digits of a number before the text:
    // "21111K42ref" has all flags set, kind K, number 42 and the text "ref".
    const char16_t* text;
    bool applied;
  } cases[] = {
      {"mark", 'A', '"', u"1Kname", true},
      {"mark reference, form 1", 'B', '!', u"10100Kref", true},
      {"mark reference, form 2", 'C', '!', u"21111K42ref", true},
      {"sub-story name", 'A', '#', u"1Side", true},
      {"no start", 0, '"', u"1Kname", false},
      {"form 2 too short", 'A', '!', u"21111K4", false},
      {"form 2 without its digits", 'A', '!', u"21111Kxyref", false},
      {"unknown form", 'A', '!', u"31111Kref", false},
      {"mark too short", 'A', '"', u"1", false},
  };
  for (const Case& c : cases) {
    gApplied.clear();
    if (c.start) Hidden(c.start, u"");
    Type(u"run");
    // Text that cannot be read is dropped without a message, as the error count of 0 at the end of
    // the test shows.
    Hidden(c.close, c.text);
    EXPECT_EQ(gApplied.size(), c.applied ? 1u : 0u) << c.what;
    // A closing kind clears the start: a second closing one applies nothing.
    Hidden(c.close, c.text);
    EXPECT_EQ(gApplied.size(), c.applied ? 1u : 0u) << c.what;
  }
  gApplied.clear();
  Hidden('A', u"");
  Type(u"x");
  // Reads as form 2, the flag digits 1, 0, 1, 1, kind K, number 07 and the text "see". The leading
  // zero belongs to the fixed two digits and the number arrives as 7.
  Hidden('!', u"21011K07see");
  ASSERT_EQ(gApplied.size(), 1u);
  EXPECT_EQ(gApplied[0].kind, uint32_t('K'));
  EXPECT_EQ(gApplied[0].number, 7);
  EXPECT_EQ(gApplied[0].text, u"see");
  EXPECT_EQ(gApplied[0].flags, (std::vector<bool>{true, false, true, true}));  // flag1, flag2, flag4, flag3
  // Another kind leaves the start alone.
  gApplied.clear();
  Hidden('A', u"");
  // A kind that is neither a start nor a close, without text. The sub-story name after it is still
  // applied, so the start set before it was kept.
  Agent().PutHiddenText(0x416d411a, nullptr, 0);
  Hidden('#', u"1Side");
  EXPECT_EQ(gApplied.size(), 1u);
  EXPECT_EQ(Agent().GetErrorCount(), 0);
}

TEST_F(SigiloItems, WithoutTheirPlugInsMarksAndLinksAreLeftOutSilently) {
  SigiloScannerAgent& agent = Agent();
  std::u16string t = u"1Kname";
  agent.PutHiddenText(0x41495041, nullptr, 0);
  unsigned short x[] = {'x'};
  agent.PutText(x, 1);
  agent.PutHiddenText(0x41495022, reinterpret_cast<const unsigned short*>(t.data()), uint32_t(t.size()));
  tbx_keyfield link{};
  // With -1 the call concerns a run of text: a null link opens the run and a link closes it. A
  // positive number names an item in the ring instead.
  agent.ApplyTag(nullptr, -1);
  agent.PutText(x, 1);
  agent.ApplyTag(&link, -1);
  EXPECT_EQ(agent.GetErrorCount(), 0);
  EXPECT_EQ(Text(), u"xx");
  // A link for an item that does not exist is reported.
  agent.ApplyTag(&link, 1);
  EXPECT_EQ(agent.GetErrorCount(), 1);
  EXPECT_NE(Text().find(u"does not exist"), std::u16string::npos);
}

TEST_F(SigiloItems, MastersGoToTheInsertionPointsPage) {
  // The document starts with one master spread, at index 0. The command adds a second, which is
  // the index 1 applied below.
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
  cmd->SetItemList(UIDList(fDoc->GetDocUIDRef()));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(2);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  SigiloScannerAgent& agent = Agent();
  EXPECT_EQ(agent.ApplyMaster(1, true, false), 0);  // the frame lies on the spread's second page
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 1), 1);
  EXPECT_EQ(fDoc->GetMasterSpreadIndex(0, 0), 0) << "the page alone";
  // Returns 0 although the master does not exist, so the reader would carry on. Compare the
  // threaded test, where the result is not 0.
  EXPECT_EQ(agent.ApplyMaster(5, false, false), 0);
  EXPECT_EQ(agent.GetErrorCount(), 1) << "no such master: a message, the import goes on";
  EXPECT_NE(Text().find(u"master could not be applied"), std::u16string::npos);
}

class SigiloThreadedMasters : public SigiloMarks {
 protected:
  void SetUp() override {
    // Comes before the base SetUp, which is where RegisterMore decides whether to add the thread
    // manager.
    fThreaded = true;
    SigiloMarks::SetUp();
  }
};

TEST_F(SigiloThreadedMasters, AThreadWithoutItsFramesOnThePageEndsTheImport) {
  EXPECT_EQ(Agent().ApplyMaster(0, false, false), 10006);
}

TEST_F(SigiloThreadedMasters, AMasterMovesTheStoryOntoTheThreadsFrameOnThePage) {
  // Another story's thread: a small frame on the spread's first page, then one on the
  // second page, where the main story's frame lies.
  const UID layer = oztest::FirstSpreadLayer(fDB);
  // Only 80 wide and 14 high, so that the 18 units of text do not fit and run on into the second
  // frame. The check of the text start below depends on that.
  const UID first = oztest::NewFrame(fDB, layer, PMRect(-500, -300, -420, -286), true);
  const UID onPage = oztest::NewFrame(fDB, layer, PMRect(100, -300, 400, 0), true);
  ASSERT_EQ(oztest::LinkFrames(fDB, first, onPage), kSuccess);
  OzRef<XStory> other(new XStory(OzPageItem(fDoc, first)));
  unsigned short words[] = {'o', 'n', 'e', ' ', 't', 'w', 'o', ' ', 't', 'h', 'r', 'e', 'e', ' ', 'f', 'o', 'u', 'r'};
  ASSERT_TRUE(other->PutText(0, words, 18));
  // Writes the text into the story, without which the second frame would have no start of text to
  // ask for.
  other->UpdateNow(0);
  ASSERT_EQ(OzPageItem(fDoc, onPage).GetPageNumber(), 1);
  ASSERT_GT(OzPageItem(fDoc, onPage).GetTextStart(), 0) << "the first frame holds the start of the text";
  gThreadOnPage = Get<IMultiColumnTextFrame>(fDB, Get<IGraphicFrameData>(fDB, onPage)->GetTextContentUID())
                      ->GetFrameListUID();
  const UID otherModel = ::GetUID(other->GetTextModel());
  // The stories must differ to begin with, or the comparison after ApplyMaster would prove
  // nothing.
  ASSERT_NE(::GetUID(fStory->GetTextModel()), otherModel);
  EXPECT_EQ(Agent().ApplyMaster(0, true, false), 0);
  EXPECT_EQ(Agent().GetErrorCount(), 0);
  EXPECT_EQ(::GetUID(Agent().GetStory()->GetTextModel()), otherModel) << "the text goes on in the thread's story";
}

// The catalog plug-in's module, loaded once for the test program.
bool LoadCatalog() {
  std::string error;
  // The module stays loaded from one test to the next, so a refusal because it is loaded already
  // counts as success. Any other error fails the calling test with its text.
  bool loaded = K2PlugInManager::LoadPlugIn(OZ_TABULON, &error) || error.find("loaded already") != std::string::npos;
  K2ObjectModel::CompleteLiveObjects();
  EXPECT_TRUE(loaded) << error;
  return loaded;
}

// The links made here share their catalog and their field, so two of them differ only in the key,
// its type or the flags.
tbx_keyfield Link(const char* key, tbx_keytype type = tbx_keytype(0), UInt8 flags = 0) {
  return MakeLink(u"Catalog.dd", flags, key, int16_t(type), "Price", "");
}

TEST(SigiloCatalogLinks, EqualLinksCountAsOneRun) {
  struct Case {
    const char* what;
    tbx_keyfield a, b;
    bool equal;
  } cases[] = {
      {"the same", Link("A100"), Link("A100"), true},
      {"keys differ, own keys", Link("A100"), Link("B220"), false},
      {"keys differ, keys from elsewhere", Link("A100", tbx_keytype(1)), Link("B220", tbx_keytype(1)), true},
      {"flags differ in bit 3 only", Link("A100", tbx_keytype(0), 0x1), Link("A100", tbx_keytype(0), 0x9), true},
      {"flags differ in bit 1", Link("A100", tbx_keytype(0), 0x1), Link("A100", tbx_keytype(0), 0x3), false},
      {"key types differ", Link("A100"), Link("A100", tbx_keytype(2)), false},
  };
  // With key type 0 the keys are compared; with type 1 they are not, so A100 and B220 count as
  // equal. In the flags, 0x1 and 0x9 differ by 8, which is ignored, while 0x1 and 0x3 differ by 2,
  // which is not.
  for (const Case& c : cases) EXPECT_EQ(XStory::CatalogLinksEqual(&c.a, &c.b), c.equal) << c.what;
  tbx_keyfield l = Link("A100");
  // One missing link is unequal to any link, whichever side it is on.
  EXPECT_FALSE(XStory::CatalogLinksEqual(&l, nullptr));
  EXPECT_FALSE(XStory::CatalogLinksEqual(nullptr, &l));
}

TEST_F(SigiloItems, CatalogLinksGoOnRunsAndItemsWithTheCatalogModule) {
  ASSERT_TRUE(LoadCatalog());
  SigiloScannerAgent& agent = Agent();
  unsigned short text[] = {'p', 'r', 'i', 'c', 'e'};
  tbx_keyfield link = Link("A100", tbx_keytype(0), 0x1);
  agent.PutText(text, 1);
  // Opens the run behind the first letter. The three letters put next stand at 1 to 3, and the
  // link given at the close covers just those.
  agent.ApplyTag(nullptr, -1);
  agent.PutText(text + 1, 3);
  agent.ApplyTag(&link, -1);
  agent.PutText(text + 4, 1);
  fStory->UpdateNow(0);
  // The link lies on "ric" alone.
  InterfacePtr<ITextModel> model(fDB, ::GetUID(fStory->GetTextModel()), ITextModel::kDefaultIID);
  InterfacePtr<IComposeScanner> scan(model, IComposeScanner::kDefaultIID);
  std::string linked;
  for (int32 i = 0; i < 5; i++) {
    int32 count = 0;
    // Gives a null pointer where the text has no such attribute, which makes a string with one
    // sign for each of the five letters.
    InterfacePtr<IPMUnknown> a(scan->QueryAttributeAt(i, ClassID{0x43A0F}, kSigiloCatalogLinkDataIID, &count));
    linked += a ? 'L' : '-';
  }
  EXPECT_EQ(linked, "-LLL-");
  // An open run at the end of the import is applied nowhere; a link for the item made last.
  agent.ApplyTag(nullptr, -1);
  TSPageItemOptions o = Free();
  ASSERT_EQ(Put(Box(OzPageItemInfo::kPageItem, 10, 10, 50, 50), o), 0);
  agent.ApplyTag(&link, 1);
  tbx_keyfield got{};
  ASSERT_TRUE(XPageItem(fDoc, agent.RingEntry(1)).GetTag(&got));
  // Compared by the rule for runs, which overlooks bit 3 of the flags, and not byte by byte.
  EXPECT_TRUE(XStory::CatalogLinksEqual(&got, &link));
  EXPECT_EQ(agent.GetErrorCount(), 0);
}

TEST_F(SigiloItems, AnchoredItemsGiveOnlyTheirOwnParagraphLeadingAndSpaceAfter) {
  SigiloScannerAgent& agent = Agent();
  // Adds one paragraph, with an anchored text box in front when the height is above 0. The box is
  // closed at once, so the letter and the return go into the main story and not into the box.
  auto paragraph = [&](double boxHeight) {
    if (boxHeight > 0) {
      OzTextItemInfo box;
      box.mBounds = OzRect{0, 0, 40, boxHeight};
      TSPageItemOptions o;
      o.placement.anchored = 1;
      o.placement.leadingFromItem = 1;
      o.placement.leadingExtra = 2;
      o.placement.spaceAfterFromItem = 1;
      o.placement.spaceAfterExtra = 3;
      ASSERT_EQ(Put(box, o), 0);
      ASSERT_EQ(agent.ExitTextItem(o), 0);
    }
    unsigned short end[] = {'x', 13};
    agent.PutText(end, 2);
  };
  // Plain paragraphs stand before, between and after those with boxes, so spacing carried on from
  // a box would show in the next one.
  const double heights[] = {0, 30, 0, 45, 0};
  for (double h : heights) paragraph(h);
  EXPECT_EQ(agent.GetErrorCount(), 0);
  fStory->UpdateNow(0);
  struct Spacing {
    bool leading;
    double lead, after;
  };
  std::vector<Spacing> got;
  std::unique_ptr<OzPAttrRunIterator> runs(
      new OzPAttrRunIterator(fStory.get(), 0, fStory->GetLength(), OzPAttrRunIterator::kEachParagraph));
  // Stops after five, the number of returns put in, so whatever the iterator gives after the last
  // return is not counted.
  for (OzPAttrRun* run = runs->FirstObject(); run && got.size() < 5; run = runs->NextObject()) {
    Spacing g{};
    bool relative = false;
    // Leading is kept on the paragraph's characters.
    OzParagraphAttributeMgr leading(fDoc);
    // The run counts from the start of its story, while the text model is asked by its own index,
    // so the start of the story is added.
    leading.SetParagraphLeadingFrom(fStory->GetTextModel(), int32_t(fStory->GetStoryStart() + run->GetStart()));
    g.leading = leading.GetParagraphLeading(&g.lead, &relative);
    if (!run->GetSpaceAfter(&g.after)) g.after = 0;
    got.push_back(g);
  }
  ASSERT_EQ(got.size(), 5u);
  const Spacing plain = got[0];  // a paragraph without items
  for (size_t n = 0; n < 5; n++) {
    if (heights[n] > 0) {
      EXPECT_TRUE(got[n].leading) << n;
      // A box 30 high gives a leading of 30 + 2 = 32 and 30 + 3 = 33 more space after than a plain
      // paragraph; the one of 45 gives 47 and 48.
      EXPECT_NEAR(got[n].lead, heights[n] + 2, 1e-9) << n;
      EXPECT_NEAR(got[n].after, plain.after + heights[n] + 3, 1e-9) << n;
    } else {
      EXPECT_EQ(got[n].leading, plain.leading) << n << ": nothing carried on";
      EXPECT_NEAR(got[n].lead, plain.lead, 1e-9) << n;
      EXPECT_NEAR(got[n].after, plain.after, 1e-9) << n << ": nothing piled up";
    }
  }
}

TEST_F(SigiloItems, OneUndoTakesTheWholeImportBack) {
  ASSERT_TRUE(LoadCatalog());
  // Making the document and its frame may have left steps to undo. Clearing them lets the count of
  // 1 at the end stand for the import alone.
  OzClearUndoHistory();
  const size_t items = ItemCount();
  oztest::ScratchFolder scratch("undo");
  CopyImage("square-10.png", scratch / "a.png");
  scratch.Write("page.sgl", "x");
  const OzTextStream* stream = OpenTagFile(scratch / "page.sgl");
  ASSERT_TRUE(stream);
  // Opens the bracket that FinishTextInsertion closes. What the agent does in between, with text,
  // items, the group and the link, has to come out as a single step.
  fStory->StartTextInsertion();  // the sequence the driver opens (nothing selected to delete)
  {
    SigiloScannerAgent& agent = Agent(stream);
    unsigned short text[] = {'a', 'b', 13};
    agent.PutText(text, 3);
    OzTextItemInfo box;
    box.mBounds = OzRect{0, 0, 100, 50};
    TSPageItemOptions free = Free();
    ASSERT_EQ(Put(box, free), 0);
    // The box is still open, so these two letters go into it. The main story's text is therefore
    // just the first three units when it is checked below.
    agent.PutText(text, 2);
    ASSERT_EQ(agent.ExitTextItem(free), 0);
    TSPageItemOptions picture = Free();
    picture.picturePath = T("a.png");
    ASSERT_EQ(Put(Picture(200, 10, 50, 50), picture), 0);
    // The picture is entry 1 and the text box entry 2. The group becomes the new entry 1, so the
    // link after it goes on the group.
    const int32_t both[] = {1, 2};
    ASSERT_EQ(agent.GroupItems(both, 2), 0);
    tbx_keyfield link = Link("A100");
    agent.ApplyTag(&link, 1);
    EXPECT_EQ(agent.GetErrorCount(), 0);
    // The agent ends before the insertion is closed, so anything it does on ending still falls
    // within the same step.
    fAgent.reset();
  }
  fStory->FinishTextInsertion();
  // The two items made became children of the group, so the layer holds one item more and not two.
  EXPECT_EQ(ItemCount(), items + 1) << "the group";
  EXPECT_EQ(Text(), u"ab\r");
  EXPECT_EQ(OzUndoStepCount(), 1);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(ItemCount(), items);
  EXPECT_EQ(Text(), u"");
}

}  // namespace
