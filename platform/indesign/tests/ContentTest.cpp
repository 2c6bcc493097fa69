// Page-item content of the host: composed text frames, pictures, tables, anchored objects
// and text wraps, saved, reopened, undone and redone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "indesign/IAnchoredObject.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Frames.h"

namespace {

// The name is appended as it stands, so one that begins with "../" reaches a folder beside images,
// as the placing test does with its layout file.
std::string Example(const std::string& name) { return std::string(OZ_EXAMPLES_DIR) + "/images/" + name; }

// Binary mode keeps the bytes as they are on disk, which the fixed offsets and whole-file
// comparisons below rely on. A file that can't be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Gives each test a new one-page document and helpers that run host commands on it. TearDown
// compares the live reference count with the one SetUp took, so a test that keeps an interface
// alive fails even when its own checks pass.
class HostContent : public testing::Test {
 protected:
  void SetUp() override {
    OzResetSession();
    OzCmdResetFailure();
    ErrorUtils::PMClearGlobalErrorCode();
    // Taken after the reset and before the first command, so that whatever the new document adds
    // to the count has to be released again by the end of the test.
    fBaseRefs = K2ObjectModel::GetLiveReferenceCount();
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    data->GetParams().pageCount = 1;
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    db = data->GetNewDocument().GetDataBase();
    // The first child of the first spread becomes the parent of every frame the Frame helper
    // makes. Tests that undo an anchoring also expect the item to return to it.
    UID spread = Get<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
    layer = Get<IHierarchy>(db, spread)->GetChildUID(0);
  }
  void TearDown() override {
    // The pointer is dropped before the session is reset, so nothing here can reach the document
    // while the references are counted.
    db = nullptr;
    OzResetSession();
    EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), fBaseRefs) << "leaked references";
  }

  // Passing another frame's list threads the new frame onto that story, behind the frames already
  // in it. With the default, a text frame gets a list and a story of its own.
  UID Frame(PMRect bounds, bool text, UID frameList = kInvalidUID, int32 columns = 1) {
    INewFrameCmdData::Params p;
    p.bounds = bounds;
    p.textFrame = text;
    p.frameList = frameList;
    p.columns = columns;
    return oztest::NewFrame(db, layer, p);
  }
  // First link of the lookup chain: frame to its column item, column item to frame list, frame
  // list to story. FrameList and Story each build on the step before, so all three need a text
  // frame.
  UID Columns(UID frame) { return Get<IGraphicFrameData>(db, frame)->GetTextContentUID(); }
  UID FrameList(UID frame) { return Get<IMultiColumnTextFrame>(db, Columns(frame))->GetFrameListUID(); }
  UID Story(UID frame) { return Get<IFrameList>(db, FrameList(frame))->GetTextModelUID(); }
  // With the default position the text goes in before the story's closing return. The assertion
  // leaves only this helper when it fails, and the calling test runs on.
  void Type(UID story, const std::u16string& text, int32 at = -1) {
    ASSERT_EQ(oztest::TypeText(db, story, text, at), kSuccess);
  }
  // Imports the file as a new item, then has the replace command put that item in the target's
  // place. The target may be a frame or a picture already in one. Both commands run inside one
  // sequence, whose state is set to the error that is returned.
  ErrorCode Place(UID target, const std::string& path, UID* image = nullptr) {
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportResourceCmdBoss));
    auto& p = InterfacePtr<IImportResourceCmdData>(import, IImportResourceCmdData::kDefaultIID)->GetParams();
    p.db = db;
    EXPECT_TRUE(URIUtils::POSIXPathToURI(path, p.uri));
    CmdUtils::SequenceContext seq;
    ErrorCode err = CmdUtils::ProcessCommand(import);
    if (err) {
      // A failed import returns before the replace command exists, so the caller's image UID keeps
      // its old value.
      seq.SetState(err);
      // The error is handed back as the return value and cleared globally, so that a refusal the
      // test expects doesn't carry over into its next command.
      ErrorUtils::PMClearGlobalErrorCode();
      return err;
    }
    InterfacePtr<ICommand> replace(CmdUtils::CreateCommand(kReplaceCmdBoss));
    InterfacePtr<IReplaceCmdData>(replace, IReplaceCmdData::kDefaultIID)->Set(db, import->GetItemList()->First(), target);
    err = CmdUtils::ProcessCommand(replace);
    seq.SetState(err);
    // Written whether or not the replace succeeded, so callers check the returned error before
    // they use the UID.
    if (image) *image = replace->GetItemList()->First();
    ErrorUtils::PMClearGlobalErrorCode();
    return err;
  }
  // For commands that need nothing but their item list, such as the fitting commands. Like Place,
  // it returns the error and clears the global one.
  ErrorCode Run(ClassID cls, UID item) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    cmd->SetItemList(UIDList(db, item));
    ErrorCode err = CmdUtils::ProcessCommand(cmd);
    ErrorUtils::PMClearGlobalErrorCode();
    return err;
  }
  UID NewTable(UID story, int32 body, int32 cols, int32 header = 0) {
    return oztest::NewTable(db, story, body, cols, header);
  }
  // Every object's persistent state, for comparing a document before and after.
  std::map<UID, IDataBase::ObjectState> Snapshot() {
    // The map is ordered by UID, so two snapshots are equal only if they hold the same objects
    // with equal states. An object that was added or removed shows up as well as one that was
    // changed.
    std::map<UID, IDataBase::ObjectState> out;
    for (UID u : db->GetUIDs()) out[u] = db->CaptureState(u);
    return out;
  }

  // The objects and implementations whose states differ, for a readable failure.
  static std::string Diff(const std::map<UID, IDataBase::ObjectState>& a,
                          const std::map<UID, IDataBase::ObjectState>& b) {
    // Collects one entry for each difference, such as " 12/34" for implementation 34 of object 12.
    // An empty string is what the tests expect when nothing differs.
    std::string out;
    for (auto& [u, st] : a) {
      auto it = b.find(u);
      if (it == b.end()) {
        out += " gone:" + std::to_string(u.Get());
        // There is no second state to compare with, so the iterator must not be used beyond this
        // point.
        continue;
      }
      if (it->second.exists != st.exists || it->second.cls != st.cls) out += " class:" + std::to_string(u.Get());
      for (auto& [impl, bytes] : st.data) {
        auto d = it->second.data.find(impl);
        if (d == it->second.data.end() || d->second != bytes)
          out += " " + std::to_string(u.Get()) + "/" + std::to_string(impl.Get());
      }
    }
    // The first loop walks only the objects of a, so those found in b alone need this second pass.
    for (auto& [u, st] : b)
      if (!a.count(u)) out += " new:" + std::to_string(u.Get());
    return out;
  }

  // Borrowed from the new-document command in SetUp. The tests use it but never delete it.
  IDataBase* db = nullptr;
  UID layer;
  int32 fBaseRefs = 0;
};

// Ten characters run through two threaded frames. The first is limited to 4, so the second starts
// at 4 and shows the other 6.
TEST_F(HostContent, FramesShowTheirCapacityInFrameListOrderAndTheRestIsOverset) {
  UID a = Frame(PMRect(0, 0, 120, 24), true);
  UID b = Frame(PMRect(0, 100, 120, 124), true, FrameList(a));
  UID story = Story(a);
  Type(story, u"abcdefghi");  // 9 characters and the closing return
  Get<ITextFrameOptions>(db, Columns(a))->SetCapacity(4);
  auto ranges = TextComposer::Compose(db, FrameList(a));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].start, 0);
  EXPECT_EQ(ranges[0].span, 4);
  EXPECT_EQ(ranges[1].start, 4);
  EXPECT_EQ(ranges[1].span, 6);
  EXPECT_FALSE(TextComposer::IsOverset(db, FrameList(a)));
  // Now 4 + 3 = 7 of the 10 characters fit. Location 9, the closing return, lies beyond them and
  // must still be found in the second frame.
  Get<ITextFrameOptions>(db, Columns(b))->SetCapacity(3);
  EXPECT_TRUE(TextComposer::IsOverset(db, FrameList(a)));
  // Overset text belongs to the last parcel.
  K2Parcel p;
  ASSERT_TRUE(TextComposer::ParcelAt(db, FrameList(a), 9, &p));
  EXPECT_EQ(p.frame, Columns(b));
  EXPECT_EQ(Get<ITextFrameColumn>(db, Columns(b))->TextStart(), 4);
}

// A start break goes on with the paragraph it starts; an end break after the character that
// carries it. Locations 2, 4 and 5 leave the page (frames still on it stay empty), the others
// the frame.
TEST_F(HostContent, BreaksEndAFrameAndAPageBreakLeavesThePage) {
  // A location of 0 means that the case has no break of that kind, and its position is then
  // ignored. The text is "abc", "def" and "ghi", each with a return, so paragraphs start at 0, 4
  // and 8. An end break at 3 and a start break at 4 therefore meet at the same boundary.
  struct Case {
    const char* name;
    int32 startAt, startLocation;  // a start break of the paragraph at startAt
    int32 endAt, endLocation;      // an end break on the character at endAt
    // In the last case the end break after location 3 leaves the page, so the second frame stays
    // empty and the third starts at 4. The start break at 8 then ends the third frame after 4
    // characters, and no frame is left for the remaining 4.
    int32 spans[3];                // two frames on the page, then one off it
  } cases[] = {
      {"no break", 0, 0, 0, 0, {12, 0, 0}},
      {"start break, next frame", 4, 1, 0, 0, {4, 8, 0}},
      {"start break, next page", 4, 2, 0, 0, {4, 0, 8}},
      {"end break on a return, next frame", 0, 0, 3, 1, {4, 8, 0}},
      {"end break on a return, next page", 0, 0, 3, 4, {4, 0, 8}},
      {"end break inside a paragraph", 0, 0, 5, 1, {6, 6, 0}},
      {"end break on the last character", 0, 0, 11, 2, {12, 0, 0}},
      {"start wins over end, page", 4, 5, 3, 1, {4, 0, 8}},
      {"start wins over end, frame", 4, 1, 3, 2, {4, 8, 0}},
      {"both, at different places", 8, 1, 3, 2, {4, 0, 4}},  // the rest overset
  };
  // Frames are placed relative to the page's bounds in the spread, because a page break is judged
  // by which page owns a frame.
  UID page = Get<IPageList>(db, db->GetRootUID())->GetNthPageUID(0);
  PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
  // Puts one break attribute on a single character through the story's own command. The strand
  // decides whether it counts for the paragraph or for the character, so start and end breaks need
  // different ones.
  auto apply = [&](UID story, int32 at, ClassID cls, int32 location, ClassID strand) {
    AttributeBossList list;
    InterfacePtr<ITextAttrBreakMode> mode(CreateObject2<ITextAttrBreakMode>(cls));
    mode->Set(location);
    list.ApplyAttribute(mode);
    InterfacePtr<ICommand> cmd(Get<ITextModelCmds>(db, story)->ApplyCmd(at, 1, list, strand));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UID a = Frame(PMRect(pb.left + 10, pb.top + 10, pb.left + 130, pb.top + 34), true);
    UID b = Frame(PMRect(pb.left + 10, pb.top + 100, pb.left + 130, pb.top + 124), true, FrameList(a));
    // Set 500 to the right of the page's edge but threaded into the same list, so it is where the
    // text goes when a break leaves the page.
    UID off = Frame(PMRect(pb.right + 500, pb.top, pb.right + 620, pb.top + 24), true, FrameList(a));
    // The expected spans hold only if the first frames are on the page and the last is off it, so
    // this is checked before any break is applied.
    ASSERT_EQ(LayoutUtils::GetOwnerPageUID(db, Columns(b)), page);
    ASSERT_NE(LayoutUtils::GetOwnerPageUID(db, Columns(off)), page);
    // Room for 100 characters against a text of 12, so only a break can end a frame.
    for (UID f : {a, b, off}) Get<ITextFrameOptions>(db, Columns(f))->SetCapacity(100);
    UID story = Story(a);
    Type(story, u"abc\rdef\rghi");  // and the closing return: 12 characters
    if (c.startLocation) apply(story, c.startAt, kTextAttrGotoNextXBoss, c.startLocation, kParaAttrStrandBoss);
    if (c.endLocation) apply(story, c.endAt, kTextAttrEndBreakBoss, c.endLocation, kCharAttrStrandBoss);
    auto ranges = TextComposer::Compose(db, FrameList(a));
    // Frames that show nothing still get a range, with a span of 0. The loop below depends on
    // finding all three.
    ASSERT_EQ(ranges.size(), 3u);
    for (int32 i = 0; i < 3; i++) EXPECT_EQ(ranges[size_t(i)].span, c.spans[i]) << "frame " << i;
  }
}

// The composer keeps what it composed and works again only from what a change can reach: after
// each kind of change (taken one after the other on one document) it shows what a fresh compose
// of the same document, saved and read back, shows.
TEST_F(HostContent, AChangeComposesTheSameAsTheWholeList) {
  UID page = Get<IPageList>(db, db->GetRootUID())->GetNthPageUID(0);
  PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
  // Indexes 0 to 2 lie on the page and those from 3 up lie off it, which gives the page breaks
  // below somewhere to go. Each frame is 60 by 24, which is room for 20 characters.
  auto at = [&](int32 k) {  // frames down the page, then off it
    PMReal x = k < 3 ? pb.left + 10 : pb.right + 500;
    return PMRect(x, pb.top + 10 + 40 * k, x + 60, pb.top + 34 + 40 * k);
  };
  std::vector<UID> frames{Frame(at(0), true)};
  UID list = FrameList(frames[0]);
  for (int32 k = 1; k < 4; k++) frames.push_back(Frame(at(k), true, list));
  UID story = Story(frames[0]);
  // Inserts or deletes at a position, where -1 stands for the end of the story. For a deletion
  // only the length of the text counts, so "0123456789" removes whichever 10 characters are there.
  auto edit = [&](ClassID cls, int32 pos, const std::u16string& text) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    cmd->SetItemList(UIDList(db, story));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(pos);
    if (cls == kDeleteTextCmdBoss)
      InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(int32(text.size()));
    else
      InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)
          ->Set(PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  // Location 2 leaves the page, as in the break test above. A start break goes on the paragraph
  // strand, an end break on the character strand.
  auto pageBreak = [&](int32 pos, ClassID cls) {
    AttributeBossList attrs;
    InterfacePtr<ITextAttrBreakMode> mode(CreateObject2<ITextAttrBreakMode>(cls));
    mode->Set(2);
    attrs.ApplyAttribute(mode);
    InterfacePtr<ICommand> cmd(Get<ITextModelCmds>(db, story)->ApplyCmd(
        pos, 1, attrs, cls == kTextAttrGotoNextXBoss ? kParaAttrStrandBoss : kCharAttrStrandBoss));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  auto link = [&](UID before, UID after) { ASSERT_EQ(oztest::LinkFrames(db, before, after), kSuccess); };
  auto remove = [&](UID frame) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteCmdBoss));
    cmd->SetItemList(UIDList(db, frame));
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  // The changes build on one another, so their order matters. The first types 50 + 1 + 30
  // characters, 82 with the closing return, into four frames that hold 80. The start break's
  // position is worked out from the edits before it: the second paragraph starts at 51, moves to
  // 54 when "abc" goes in, and to 44 when 10 characters before it are deleted. The undo and redo
  // entries step over the changes just above them, so they have to stay last.
  struct Change {
    const char* name;
    std::function<void()> apply;
  } changes[] = {
      {"text typed", [&] { edit(kInsertTextCmdBoss, -1, std::u16string(50, u'x') + u"\r" + std::u16string(30, u'y')); }},
      {"a middle frame holds less", [&] { Get<ITextFrameOptions>(db, Columns(frames[1]))->SetCapacity(7); }},
      {"the last frame holds less", [&] { Get<ITextFrameOptions>(db, Columns(frames[3]))->SetCapacity(5); }},
      {"a frame's inset", [&] { Get<ITextInset>(db, frames[0])->SetRectInset(PMRect(6, 6, 6, 6)); }},
      {"text inserted at the start", [&] { edit(kInsertTextCmdBoss, 0, u"abc"); }},
      {"text deleted", [&] { edit(kDeleteTextCmdBoss, 10, u"0123456789"); }},
      {"a frame added at the end", [&] { frames.push_back(Frame(at(4), true, list)); }},
      {"a frame linked in after the first", [&] {
         // This frame lies off the page and has a story of its own until it is linked. It isn't
         // added to frames, so the indexes the later changes use still name the same frames.
         UID f = Frame(at(5), true);
         link(frames[0], f);
       }},
      {"a start break to the next page", [&] { pageBreak(51 + 3 - 10, kTextAttrGotoNextXBoss); }},
      {"an end break to the next page", [&] { pageBreak(20, kTextAttrEndBreakBoss); }},
      {"a middle frame holds more, with page breaks", [&] { Get<ITextFrameOptions>(db, Columns(frames[2]))->SetCapacity(40); }},
      {"a frame deleted", [&] { remove(frames[1]); }},
      {"undone", [&] { ASSERT_TRUE(OzUndo()); }},
      {"undone again", [&] { ASSERT_TRUE(OzUndo()); }},
      {"redone", [&] { ASSERT_TRUE(OzRedo()); }},
  };
  oztest::ScratchFolder scratch("compose");
  ASSERT_TRUE(scratch.ok());
  // Compares frames by UID, which saving keeps, so ranges from the open document and from its
  // saved copy can be set side by side.
  auto same = [](const std::vector<TextComposer::FrameRange>& a, const std::vector<TextComposer::FrameRange>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
      if (a[i].frame != b[i].frame || a[i].start != b[i].start || a[i].span != b[i].span) return false;
    return true;
  };
  int32 n = 0;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.apply();
    // Composed from what the composer kept after the previous change. This has to happen in each
    // round, or the next change would not start from an up-to-date result.
    auto kept = TextComposer::Compose(db, list);
    ASSERT_FALSE(kept.empty());
    std::string path = scratch / ("doc" + std::to_string(n++) + ".indd");
    ASSERT_EQ(db->SaveAs(path), kSuccess);
    ErrorCode err = kFailure;
    // A database just read from the file has no earlier composition to build on, so its result
    // serves as the reference.
    std::unique_ptr<IDataBase> fresh(IDataBase::Open(path, &err));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(same(kept, TextComposer::Compose(fresh.get(), list)));
    // The ranges returned are not enough: each column must also report the same span when it is
    // asked directly.
    for (const auto& r : kept)
      EXPECT_EQ(Get<ITextFrameColumn>(db, r.frame)->TextSpan(), r.span);
  }
}

TEST_F(HostContent, CapacityFollowsSizeColumnsAndInsets) {
  // The sizes work out at 6 points a character and 12 a line. A width of 60 and a height of 24
  // give 10 x 2 = 20. With two columns, (132 - 12) / 2 = 60 each, so 2 x 20 = 40. Insets of 6
  // bring 72 by 36 down to 60 by 24 again. A frame of 5 by 5 has no room for one character.
  struct Case {
    PMRect bounds;
    int32 columns;
    PMRect inset;
    int32 capacity;
  } cases[] = {
      {PMRect(0, 0, 60, 24), 1, PMRect(), 20},        // 10 per line, 2 lines
      {PMRect(0, 0, 132, 24), 2, PMRect(), 40},       // gutter 12: two columns of 60
      {PMRect(0, 0, 72, 36), 1, PMRect(6, 6, 6, 6), 20},
      {PMRect(0, 0, 5, 5), 1, PMRect(), 0},
  };
  for (auto& c : cases) {
    UID f = Frame(c.bounds, true, kInvalidUID, c.columns);
    Get<ITextInset>(db, f)->SetRectInset(c.inset);
    EXPECT_EQ(TextComposer::Capacity(db, Columns(f)), c.capacity) << c.bounds.Width();
  }
}

TEST_F(HostContent, PictureFilesGiveSizeAndResolution) {
  struct Case {
    const char* name;
    int32 format, width, height;
    PMReal res;
  } cases[] = {
      {"product-120x80.png", IImageAttributes::kPNG, 120, 80, 72},
      {"product-64x48.jpg", IImageAttributes::kJPEG, 64, 48, 72},
      {"product-96x64-144dpi.tif", IImageAttributes::kTIFF, 96, 64, 144},
      // Written by libpng and libjpeg: pHYs in pixels per metre, JFIF in dots per inch,
      // EXIF alone (no JFIF header) at 300 dpi.
      {"product-96x64-144dpi.png", IImageAttributes::kPNG, 96, 64, 144},
      {"product-96x64-144dpi.jpg", IImageAttributes::kJPEG, 96, 64, 144},
      {"product-96x64-300dpi-exif.jpg", IImageAttributes::kJPEG, 96, 64, 300},
  };
  // Resolutions are expected in dots per inch whatever unit the file stores, so the same 144 has
  // to come out of TIFF, PNG and JPEG.
  for (auto& c : cases) {
    K2ImageFileInfo info;
    std::string message;
    ASSERT_TRUE(K2ReadImageFileInfo(Example(c.name), &info, &message)) << c.name << ": " << message;
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_DOUBLE_EQ(info.xRes, c.res) << c.name;
    EXPECT_DOUBLE_EQ(info.yRes, c.res) << c.name;
  }
  // The density in dots per centimetre, and a JFIF header that gives only an aspect ratio
  // leaving the EXIF block's resolution in force.
  std::string jfif = ReadFile(Example("product-96x64-144dpi.jpg"));
  // The edits below go by fixed offsets, so the JFIF header must directly follow the start marker.
  // The identifier then begins at 6 and is five bytes long with its zero.
  ASSERT_EQ(jfif.substr(6, 5), std::string("JFIF\0", 5));
  std::string perCm = jfif;
  // Byte 13 holds the density unit, and 2 means dots per centimetre. The next four bytes hold the
  // horizontal and vertical density, high byte first, here 100 each. That makes 100 x 2.54 = 254
  // dots per inch.
  perCm[13] = 2;
  perCm[14] = 0, perCm[15] = 100, perCm[16] = 0, perCm[17] = 100;
  std::string exif = ReadFile(Example("product-96x64-300dpi-exif.jpg"));
  // Puts the 18-byte JFIF segment, its marker included, between the EXIF file's start marker and
  // the rest of that file, so that one picture carries both headers.
  std::string aspectOnly = exif.substr(0, 2) + jfif.substr(2, 18) + exif.substr(2);
  // Unit 0 makes the two density values a mere ratio. The 144 in the JFIF header must then be
  // passed over for the 300 in the EXIF block.
  aspectOnly[13] = 0;
  struct Edited {
    const char* what;
    std::string bytes;
    PMReal res;
  } edited[] = {{"dots per centimetre", perCm, 254}, {"JFIF aspect only, EXIF 300", aspectOnly, 300}};
  for (auto& c : edited) {
    K2ImageFileInfo info;
    std::string message;
    ASSERT_TRUE(K2ReadImageInfo(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &info, &message))
        << c.what << ": " << message;
    EXPECT_DOUBLE_EQ(info.xRes, c.res) << c.what;
  }
}

TEST_F(HostContent, PictureFilesThatLieAboutTheirSizeAreRefused) {
  std::string png = ReadFile(Example("product-120x80.png"));
  std::string tif = ReadFile(Example("product-96x64-144dpi.tif"));
  std::string bigger = png;
  // A PNG stores its width in bytes 16 to 19, high byte first. Changing byte 18 turns 120 into
  // 0x7F78 = 32632, while the picture data still covers only 120 pixels a row.
  bigger[16 + 2] = 0x7F;  // the header's width grows beyond the data
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated PNG", png.substr(0, png.size() / 2)},
      {"PNG wider than its data", bigger},
      {"truncated TIFF", tif.substr(0, tif.size() / 3)},
      {"no picture", std::string("hello, this is text\n")},
      {"empty", std::string()},
  };
  // A refusal has two parts: the function returns false, and it leaves a message that says why.
  for (auto& c : cases) {
    K2ImageFileInfo info;
    std::string message;
    EXPECT_FALSE(K2ReadImageInfo(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &info, &message))
        << c.what;
    EXPECT_FALSE(message.empty()) << c.what;
  }
}

TEST_F(HostContent, PlacingIntoAFrameAndReplacingItsPictureKeepsTheFrame) {
  UID frame = Frame(PMRect(10, 20, 110, 70), false);
  UID first, second;
  ASSERT_EQ(Place(frame, Example("product-120x80.png"), &first), kSuccess);
  auto h = Get<IHierarchy>(db, frame);
  ASSERT_EQ(h->GetChildCount(), 1);
  EXPECT_EQ(h->GetChildUID(0), first);
  // At 72 dpi one pixel is one point, so 120 by 80 pixels give bounds of the same numbers. The
  // picture isn't scaled to its 100 by 50 frame.
  EXPECT_EQ(Get<IGraphicBounds>(db, first)->GetBounds(), PMRect(0, 0, 120, 80));
  auto link = Get<IDataLink>(db, Get<IDataLinkReference>(db, first)->GetUID());
  std::string full = link->GetFullName().GetUTF8();
  // The stored name separates folders with colons, so the check looks for the end of the path in
  // that form.
  EXPECT_NE(full.find(":images:product-120x80.png"), std::string::npos) << full;

  // The target here is the picture, not the frame. The new item takes its place as the frame's
  // only child, and the old UID stops being valid.
  ASSERT_EQ(Place(first, Example("product-96x64-144dpi.tif"), &second), kSuccess);
  ASSERT_EQ(h->GetChildCount(), 1);
  EXPECT_EQ(h->GetChildUID(0), second);
  EXPECT_FALSE(db->IsValidUID(first));
  // 96 x 72 / 144 = 48 and 64 x 72 / 144 = 32.
  EXPECT_EQ(Get<IGraphicBounds>(db, second)->GetBounds(), PMRect(0, 0, 48, 32));  // 144 dpi
  for (const char* name : {"product-96x64-144dpi.png", "product-96x64-144dpi.jpg"}) {
    // Place overwrites the variable that also names its target, so the old UID is kept here for
    // the comparison.
    UID now = second;
    ASSERT_EQ(Place(second, Example(name), &second), kSuccess) << name;
    EXPECT_NE(second, now);
    EXPECT_EQ(Get<IGraphicBounds>(db, second)->GetBounds(), PMRect(0, 0, 48, 32)) << name;
  }

  // A file that is no picture changes nothing.
  auto before = Snapshot();
  // The snapshot covers every object, so a refused import must not leave even an unused item
  // behind.
  EXPECT_NE(Place(frame, Example("../idhost/catalog-layout.idh")), kSuccess);
  EXPECT_EQ(Snapshot(), before);
  // Text is never replaced by a picture.
  UID text = Frame(PMRect(0, 0, 50, 50), true);
  EXPECT_NE(Place(text, Example("square-10.png")), kSuccess);
}

TEST_F(HostContent, FitAndCentreCommandsPositionThePicture) {
  UID frame = Frame(PMRect(0, 0, 100, 50), false);
  UID image;
  ASSERT_EQ(Place(frame, Example("square-10.png"), &image), kSuccess);
  auto geo = Get<IGeometry>(db, image);
  // The picture is 10 by 10 and the frame 100 by 50. Centring moves it by (100 - 10) / 2 = 45 and
  // (50 - 10) / 2 = 20. The proportional fit takes the smaller of the scales 10 and 5 for both
  // directions, and the plain fit uses each in its own.
  struct Case {
    ClassID cmd;
    PMMatrix expected;
  } cases[] = {
      {kCenterContentCmdBoss, PMMatrix::Translation(45, 20)},
      {kFitContentPropCmdBoss, PMMatrix{5, 0, 0, 5, 0, 0}},
      {kFitContentToFrameCmdBoss, PMMatrix{10, 0, 0, 5, 0, 0}},
  };
  for (auto& c : cases) {
    // Each command starts from the identity, so an expected matrix doesn't depend on the case
    // before it.
    geo->SetInnerToParentMatrix(PMMatrix());
    ASSERT_EQ(Run(c.cmd, image), kSuccess);
    EXPECT_EQ(geo->GetInnerToParentMatrix(), c.expected) << c.cmd.Get();
  }
  // Here the frame follows the picture: 10 by 10 moved by (3, 4) gives edges at 3, 4, 13 and 14.
  geo->SetInnerToParentMatrix(PMMatrix::Translation(3, 4));
  ASSERT_EQ(Run(kFitFrameToContentCmdBoss, image), kSuccess);
  EXPECT_EQ(Get<IGeometry>(db, frame)->GetStrokeBoundingBox(), PMRect(3, 4, 13, 14));

  // An image without area is left alone by every one of them.
  geo->SetBoundingBox(PMRect(0, 0, 0, 10));
  // Taken after the width is set to 0, so only what the commands do is compared. They must report
  // success and still change nothing.
  auto before = Snapshot();
  for (ClassID c : {kCenterContentCmdBoss, kFitContentPropCmdBoss, kFitContentToFrameCmdBoss, kFitFrameToContentCmdBoss})
    EXPECT_EQ(Run(c, image), kSuccess);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(HostContent, SetMatrixRefusesMatricesThatAreNoTransform) {
  UID frame = Frame(PMRect(0, 0, 100, 50), false);
  // One matrix has an element that is not a number, one maps everything to a single point, and one
  // moves the item infinitely far.
  PMMatrix bad[] = {PMMatrix{NAN, 0, 0, 1, 0, 0}, PMMatrix{0, 0, 0, 0, 0, 0}, PMMatrix{1, 0, 0, 1, INFINITY, 0}};
  auto before = Snapshot();
  for (auto& m : bad) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetMatrixCmdBoss));
    cmd->SetItemList(UIDList(db, frame));
    InterfacePtr<IPMMatrixListData>(cmd, IPMMatrixListData::kDefaultIID)->GetMatrices().push_back(m);
    EXPECT_NE(CmdUtils::ProcessCommand(cmd), kSuccess);
    // Cleared in each round, so every matrix is judged by itself and not by the error the previous
    // one left.
    ErrorUtils::PMClearGlobalErrorCode();
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(HostContent, TablesLayOutAcrossFramesAndFollowInsertedRows) {
  UID a = Frame(PMRect(0, 0, 200, 80), true);  // 4 rows of 20
  UID b = Frame(PMRect(0, 100, 200, 180), true, FrameList(a));
  UID story = Story(a);
  Type(story, u"Prices");
  // With the header there are 6 rows of 20. The first frame takes 80 / 20 = 4 of them. The second
  // repeats the header above the last two body rows, so its rows count from 0 while its body rows
  // start at 4.
  UID table = NewTable(story, 5, 3, 1);  // a header and 5 body rows
  auto model = Get<ITableModel>(db, table);
  auto layout = Get<ITableLayout>(db, table);
  ASSERT_EQ(layout->GetTableFrames().size(), 2u);
  auto first = Get<ITableFrame>(db, layout->GetTableFrames()[0]);
  auto second = Get<ITableFrame>(db, layout->GetTableFrames()[1]);
  EXPECT_EQ(first->GetContainerUID(), Columns(a));
  EXPECT_EQ(second->GetContainerUID(), Columns(b));
  EXPECT_EQ(first->GetRows(), RowRange(0, 4));   // header and body rows 1..3
  EXPECT_EQ(second->GetRows(), RowRange(0, 6));  // header repeated, body rows 4..5
  EXPECT_EQ(second->GetBodyRows(), RowRange(4, 2));
  EXPECT_TRUE(first->IsValid() && second->IsValid());
  EXPECT_EQ(layout->GetRowFrameUID(5), layout->GetTableFrames()[1]);

  // Cell texts are threads of the table's own story, after its empty main thread.
  GridID cell = model->GetGridID(GridAddress(1, 2));
  InterfacePtr<ICommand> set(CmdUtils::CreateCommand(kSetCellTextCmdBoss));
  set->SetItemList(UIDList(db, table));
  InterfacePtr<IIntData>(set, IIntData::kDefaultIID)->Set(cell);
  InterfacePtr<IStringData>(set, IStringData::kDefaultIID)->Set(PMString("9.95"));
  ASSERT_EQ(CmdUtils::ProcessCommand(set), kSuccess);
  InterfacePtr<IStoryThread> thread(Get<ITableTextThreads>(db, table)->QueryThread(cell));
  ASSERT_TRUE(thread);
  // Four characters and the cell's own closing return.
  EXPECT_EQ(thread->GetTextSpan(), 5);
  EXPECT_EQ(thread->GetCellGridID(), cell);
  EXPECT_NE(thread->GetTextStart(), 0);
  auto cells = Get<ITextModel>(db, model->GetCellStoryUID());
  EXPECT_EQ(cells->GetText(thread->GetTextStart(), 4), u"9.95");

  // Inserted rows keep the grid IDs of the cells after them; the layout is behind until
  // the table is recomposed.
  InterfacePtr<ICommand> insert(CmdUtils::CreateCommand(kInsertTableRowsCmdBoss));
  insert->SetItemList(UIDList(db, table));
  // Three rows go in before row 1, so the cell at (1, 2) must turn up at (4, 2) under the same
  // grid ID.
  InterfacePtr<IIntData>(insert, IIntData::kDefaultIID)->Set(1);
  InterfacePtr<IIntData>(insert, IID_ILENGTHDATA)->Set(3);
  ASSERT_EQ(CmdUtils::ProcessCommand(insert), kSuccess);
  EXPECT_EQ(model->GetGridAddress(cell), GridAddress(4, 2));
  // The thread is queried again by grid ID, so the text is read at the place where the cell's
  // thread starts now.
  InterfacePtr<IStoryThread> moved(Get<ITableTextThreads>(db, table)->QueryThread(cell));
  EXPECT_EQ(cells->GetText(moved->GetTextStart(), 4), u"9.95");
  EXPECT_FALSE(first->IsValid());
  EXPECT_TRUE(TextComposer::Recompose(db, FrameList(a)));
  EXPECT_TRUE(first->IsValid());
  // Row 4 is the first that no longer fits the four rows of the first frame.
  EXPECT_EQ(layout->GetRowFrameUID(4), layout->GetTableFrames()[1]);

  // The recompose command and the frame list's composer bring the layout up to date too.
  auto behind = [&] {
    // Runs the same insert command again, which adds three more rows each time and leaves the
    // layout behind for the next check.
    ASSERT_EQ(CmdUtils::ProcessCommand(insert), kSuccess);
    InterfacePtr<ITableFrame> f(db, layout->GetTableFrames()[0], ITableFrame::kDefaultIID);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->IsValid());
  };
  // The list of table frames is read anew on each call, so frames made by the recompose are
  // checked too.
  auto upToDate = [&] {
    for (UID f : layout->GetTableFrames()) EXPECT_TRUE(Get<ITableFrame>(db, f)->IsValid());
  };
  behind();
  InterfacePtr<ICommand> recompose(CmdUtils::CreateCommand(kRecomposeCmdBoss));
  InterfacePtr<IUIDData>(recompose, IUIDData::kDefaultIID)->Set(UIDRef(db, Columns(a)));
  ASSERT_EQ(CmdUtils::ProcessCommand(recompose), kSuccess);
  upToDate();
  behind();
  InterfacePtr<IFrameListComposer>(db, FrameList(a), IFrameListComposer::kDefaultIID)->RecomposeThruNthFrame(-1);
  upToDate();
  OzTakeRecomposeRequests();
}

// A table's stored counts that add up past an int (a damaged file) open as an empty table,
// like any counts that do not account for the table's cells.
TEST_F(HostContent, ATableWhoseStoredCountsOverflowOpensEmpty) {
  UID story = Story(Frame(PMRect(0, 0, 200, 80), true));
  UID table = NewTable(story, 2, 2, 1);
  oztest::ScratchFolder scratch("k2table");
  const std::string path = scratch / "table.idsub";
  ASSERT_EQ(DocumentSaveAs(db, path), kSuccess);
  sqlite3* file = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &file), SQLITE_OK);
  // Used by both statements below. The parts of the key are written in decimal, as to_string gives
  // them.
  const std::string where = " FROM data WHERE uid = " + std::to_string(table.Get()) + " AND impl = " +
                            std::to_string(0x1F340);  // the table model
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(file, ("SELECT bytes" + where).c_str(), -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  // The blob belongs to the statement and is gone once that is finalized, so the bytes are copied
  // first.
  std::string bytes(static_cast<const char*>(sqlite3_column_blob(st, 0)), size_t(sqlite3_column_bytes(st, 0)));
  sqlite3_finalize(st);
  // The three counts are four bytes each at the front of the data. Fewer than 12 bytes would mean
  // that the overwrite below hits something else.
  ASSERT_GE(bytes.size(), 12u);
  // The length is given because the literal contains zero bytes and would otherwise end at the
  // first of them. Everything after the counts stays as it was saved.
  bytes.replace(0, 12, std::string("\x60\0\0\0\x60\0\0\0\x60\0\0\0", 12));  // header, body and footer rows
  // The first 10 characters of the shared text are " FROM data", which an UPDATE can't have, so
  // only the WHERE part is used.
  ASSERT_EQ(sqlite3_prepare_v2(file, ("UPDATE data SET bytes = ?" + where.substr(10)).c_str(), -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_blob(st, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  // SQLite refuses to close while a statement is open, so both are finalized before this. The file
  // is closed before the host opens it.
  sqlite3_close(file);
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  // The model is taken from the database that was just opened, not from db, which is still the
  // undamaged original. The table has the same UID in both.
  auto model = Get<ITableModel>(open->GetItemList()->GetDataBase(), table);
  EXPECT_EQ(model->GetRowCount(), 0);
  EXPECT_EQ(model->GetColumnCount(), 0);
}

TEST_F(HostContent, AnchoredObjectsFollowTheirAnchorCharacter) {
  UID text = Frame(PMRect(0, 0, 200, 100), true);
  UID story = Story(text);
  Type(story, u"Hello world");
  UID item = Frame(PMRect(300, 10, 340, 30), false);
  PMRect before = LayoutUtils::GetBoundsInSpread(db, item);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInlineInsertCmdBoss));
  cmd->SetItemList(UIDList(db, item));
  InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(db, story);
  // Location 5 is right after "Hello". The anchor takes up one character there.
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(5);
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  UID inl = cmd->GetItemList()->First();
  auto anchor = Get<IAnchor>(db, inl);
  EXPECT_EQ(anchor->GetAnchorIndex(), 5);
  EXPECT_EQ(anchor->GetAnchorCharCount(), 1);
  // The item now hangs below the inline object, and that one below the text column instead of the
  // layer.
  EXPECT_EQ(Get<IHierarchy>(db, item)->GetParentUID(), inl);
  EXPECT_EQ(Get<IHierarchy>(db, inl)->GetParentUID(), Columns(text));
  EXPECT_EQ(Get<IInlineBounds>(db, inl)->GetInlineBounds(), before);  // it keeps its place
  EXPECT_TRUE(Get<IAnchoredObjectData>(db, inl)->IsAnchored());
  // Two characters typed at the start push the anchor from 5 to 7.
  Type(story, u">>", 0);
  EXPECT_EQ(anchor->GetAnchorIndex(), 7);
  ASSERT_TRUE(OzUndo());  // the typing
  ASSERT_TRUE(OzUndo());  // the anchoring
  EXPECT_EQ(Get<IHierarchy>(db, item)->GetParentUID(), layer);
  // Asks for more than the story holds and gets only its 12 characters. The anchor character must
  // be gone as well.
  EXPECT_EQ(Get<ITextModel>(db, story)->GetText(0, 100), u"Hello world\r");
  // Only the anchoring is redone, not the typing, so the index is 5 again and not 7.
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(anchor->GetAnchorIndex(), 5);
}

// Deleting text that holds anchors takes their objects out of the story, so the anchors
// left keep naming their own objects (a table's anchor deleted and typed over otherwise
// handed its table to the next anchor, and a new table to the old one's place).
TEST_F(HostContent, DeletedAnchorsTakeTheirObjectsOutOfTheStory) {
  UID story = Story(Frame(PMRect(0, 0, 200, 200), true));
  Type(story, u"ab");
  UID first = NewTable(story, 1, 1);  // anchored before the final return
  // Typing at 1 turns "ab" into "acdb" and moves the first anchor along. The second table then
  // goes in before the closing return, so the anchors stand at 4 and 5.
  Type(story, u"cd", 1);
  UID second = NewTable(story, 1, 1);
  auto model = Get<ITextModel>(db, story);
  auto dict = Get<IStoryThreadDict>(db, story);
  ASSERT_EQ(model->GetText(0, model->TotalLength()), u"acdb\uFFFC\uFFFC\r");
  ASSERT_EQ(dict->GetOwnedItems(), (std::vector<UID>{first, second}));
  auto remove = [&](int32 at, int32 length) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
    cmd->SetItemList(UIDList(db, story));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
    InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(length);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  };
  remove(3, 2);  // "b" and the first table's anchor
  EXPECT_EQ(model->GetText(0, model->TotalLength()), u"acd\uFFFC\r");
  EXPECT_EQ(dict->GetOwnedItems(), std::vector<UID>{second});
  // QueryStrand hands over a reference, which the smart pointer takes and releases. A plain
  // pointer would leave it for the count in TearDown.
  InterfacePtr<IOwnedItemStrand> owned(
      static_cast<IOwnedItemStrand*>(model->QueryStrand(kOwnedItemStrandBoss, IOwnedItemStrand::kDefaultIID)));
  ASSERT_TRUE(owned);
  // With "b" and the first anchor gone, the second anchor has moved from 5 to 3 and must still
  // name its own table.
  EXPECT_EQ(owned->GetOwnedUID(3), second);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(dict->GetOwnedItems(), (std::vector<UID>{first, second}));
  // The undo has brought back all 7 characters. Removing 6 leaves just the closing return, which
  // stays in the story.
  remove(0, model->TotalLength() - 1);  // everything, as a text replaced whole
  EXPECT_TRUE(dict->GetOwnedItems().empty());
  UID third = NewTable(story, 1, 1);
  EXPECT_EQ(dict->GetOwnedItems(), std::vector<UID>{third});
  OzTakeRecomposeRequests();
}

TEST_F(HostContent, TextWrapFacadeChangesThroughUndoableCommands) {
  UID frame = Frame(PMRect(0, 0, 100, 50), false);
  UIDRef ref(db, frame);
  int32 mode = -1;
  ASSERT_TRUE(TextWrapFacade::GetMode(ref, &mode));
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(TextWrapFacade::SetMode(ref, 1), kSuccess);
  EXPECT_EQ(TextWrapFacade::SetOffsets(ref, 1, 2, 3, 4), kSuccess);
  PMReal t, l, b, r;
  // Starts as true, so the check below passes only if the call really sets it to false.
  bool uniform = true;
  ASSERT_TRUE(TextWrapFacade::GetOffsets(ref, &t, &l, &b, &r, &uniform));
  EXPECT_EQ(std::vector<PMReal>({t, l, b, r}), std::vector<PMReal>({1, 2, 3, 4}));
  EXPECT_FALSE(uniform);
  EXPECT_NE(TextWrapFacade::SetMode(ref, 4), kSuccess);  // no such host mode
  ErrorUtils::PMClearGlobalErrorCode();
  // The refused mode must not leave an undo step, so this takes back the offsets. They are then
  // uniform again.
  ASSERT_TRUE(OzUndo());
  ASSERT_TRUE(TextWrapFacade::GetOffsets(ref, &t, &l, &b, &r, &uniform));
  EXPECT_TRUE(uniform);
  // A layer has no text wrap, so the call reports failure.
  EXPECT_FALSE(TextWrapFacade::GetMode(UIDRef(db, layer), &mode));
}

TEST_F(HostContent, DocumentWithContentSurvivesSaveReopenAndEveryUndo) {
  UID text = Frame(PMRect(0, 0, 200, 100), true);
  UID story = Story(text);
  UID pictureFrame = Frame(PMRect(220, 0, 320, 50), false);
  // Both snapshots are compared with Diff, so a failure names the objects that differ. This one
  // and the step count are taken after the frames are made, so undoing stops there and not at the
  // empty document.
  auto empty = Snapshot();
  int32 steps = OzUndoStepCount();
  Type(story, u"Catalog");
  NewTable(story, 2, 2, 1);
  ASSERT_EQ(Place(pictureFrame, Example("product-64x48.jpg")), kSuccess);
  UID image = Get<IHierarchy>(db, pictureFrame)->GetChildUID(0);
  ASSERT_EQ(Run(kFitContentPropCmdBoss, image), kSuccess);
  ASSERT_EQ(TextWrapFacade::SetMode(UIDRef(db, pictureFrame), 6), kSuccess);
  // An item anchored in the text, and a group of two frames.
  UID anchored = Frame(PMRect(340, 0, 360, 20), false);
  InterfacePtr<ICommand> inl(CmdUtils::CreateCommand(kInlineInsertCmdBoss));
  inl->SetItemList(UIDList(db, anchored));
  InterfacePtr<IUIDData>(inl, IUIDData::kDefaultIID)->Set(db, story);
  InterfacePtr<IIntData>(inl, IIntData::kDefaultIID)->Set(3);
  ASSERT_EQ(CmdUtils::ProcessCommand(inl), kSuccess);
  // One plain frame and one text frame, so the group covers both kinds.
  UIDList pair(db);
  pair.Append(Frame(PMRect(0, 200, 50, 250), false));
  pair.Append(Frame(PMRect(60, 200, 110, 250), true));
  InterfacePtr<ICommand> group(CmdUtils::CreateCommand(kGroupCmdBoss));
  group->SetItemList(pair);
  ASSERT_EQ(CmdUtils::ProcessCommand(group), kSuccess);
  auto full = Snapshot();

  while (OzUndoStepCount() > steps) ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Diff(Snapshot(), empty), "");
  while (OzRedoStepCount() > 0) ASSERT_TRUE(OzRedo());
  // Everything has to be redone before the save below, or the file would hold only the empty
  // frames.
  EXPECT_EQ(Diff(Snapshot(), full), "");

  oztest::ScratchFolder scratch("k2content");
  std::string path = scratch / "content.idsub", again = scratch / "again.idsub";
  ASSERT_EQ(DocumentSaveAs(db, path), kSuccess);
  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  IDataBase* reopened = open->GetItemList()->GetDataBase();
  // Objects are matched by UID, so saving and opening must keep the numbers as well as the
  // contents.
  for (UID u : db->GetUIDs()) EXPECT_EQ(reopened->CaptureState(u), db->CaptureState(u)) << u.Get();
  ASSERT_EQ(reopened->SaveAs(again), kSuccess);
  // Saving the reopened document must give the same bytes again, so the file can't depend on the
  // session that wrote it.
  EXPECT_EQ(ReadFile(again), ReadFile(path));
}

}  // namespace
