// The selection as the layers see it: modes, entries made from the host's layout, text and
// table targets, the manager's questions, snapshots, and selecting items and text.
#include "oz/OzSelection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oz/HostSelectionMgr.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphic.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"

namespace {

// Every test starts with a new document, the active host selection in fSel and a HostSelectionMgr
// installed as the shared OzSelectionMgr. The helpers select through the host's suites, and the
// tests then read the result back through OzSelection entries, so the order is host selection
// first, question second.
class Selections : public oztest::DocumentTest {
 protected:
  void SetUp() override {
    SetUpDocument("Sel");
    // A fatal assertion inside SetUpDocument returns from that function alone, so SetUp must stop
    // by itself before it goes on without a document.
    if (HasFatalFailure()) return;
    fSel = SelectionUtils::GetActiveSelection();
    ASSERT_TRUE(fSel);
    OzSelectionMgr::mInstancePtr = new HostSelectionMgr;
  }
  void TearDown() override {
    // The manager goes before the base class takes the document down. One test has already deleted
    // it by then, so DeleteInstance must stand a call when there is no instance.
    OzSelectionMgr::DeleteInstance();
    oztest::DocumentTest::TearDown();
  }
  UID Layer() { return oztest::FirstSpreadLayer(fDB); }
  UID Frame(bool text, PMRect bounds = PMRect(36, 36, 300, 300)) {
    return oztest::NewFrame(fDB, Layer(), bounds, text);
  }
  // Goes from the frame to its text content and from there to the text model. The frame must be a
  // text frame, because neither step is checked for null.
  UID StoryOf(UID frame) {
    UID cols = Get<IGraphicFrameData>(fDB, frame)->GetTextContentUID();
    return Get<IMultiColumnTextFrame>(fDB, cols)->GetTextModelUID();
  }
  void Type(UID story, const std::u16string& text) { ASSERT_EQ(oztest::TypeText(fDB, story, text), kSuccess); }
  // A graphic frame holding a placed image; the image in *image.
  UID ImageFrame(UID* image) {
    UID frame = Frame(false, PMRect(320, 36, 400, 100));
    InterfacePtr<ICommand> import(CmdUtils::CreateCommand(kImportResourceCmdBoss));
    auto& p = InterfacePtr<IImportResourceCmdData>(import, IImportResourceCmdData::kDefaultIID)->GetParams();
    p.db = fDB;
    EXPECT_TRUE(URIUtils::POSIXPathToURI(std::string(OZ_EXAMPLES_DIR) + "/images/square-10.png", p.uri));
    EXPECT_EQ(CmdUtils::ProcessCommand(import), kSuccess);
    InterfacePtr<ICommand> replace(CmdUtils::CreateCommand(kReplaceCmdBoss));
    // The replace command takes its item from the import command's item list, so the import must
    // have been processed before this line.
    InterfacePtr<IReplaceCmdData>(replace, IReplaceCmdData::kDefaultIID)->Set(fDB, import->GetItemList()->First(), frame);
    EXPECT_EQ(CmdUtils::ProcessCommand(replace), kSuccess);
    *image = Get<IHierarchy>(fDB, frame)->GetChildUID(0);
    return frame;
  }
  void SelectItems(const UIDList& items) {
    InterfacePtr<ILayoutSelectionSuite> suite(fSel, ILayoutSelectionSuite::kDefaultIID);
    suite->SelectPageItems(items, Selection::kReplace);
  }
  void SelectText(UID story, int32 start, int32 end) {
    InterfacePtr<ITextSelectionSuite> suite(fSel, ITextSelectionSuite::kDefaultIID);
    ASSERT_TRUE(suite->SetTextSelection(UIDRef(fDB, story), RangeData(start, end)));
  }
  // Asks for the concrete selection anew at every call, so call it after selecting. The result can
  // be null, which some tests assert first.
  InterfacePtr<ITextTarget> TextTarget() {
    InterfacePtr<IPMUnknown> concrete(fSel->QueryConcreteSelection());
    return InterfacePtr<ITextTarget>(concrete, ITextTarget::kDefaultIID);
  }
  ClassID ActiveTool() {
    InterfacePtr<ITool> tool(ToolBoxUtils::QueryActiveTool());
    // With no active tool the answer is kInvalidClass, so a comparison fails cleanly instead of
    // reading through null.
    return tool ? ::GetClass(tool.get()) : kInvalidClass;
  }
  void UseTool(ClassID cls) {
    InterfacePtr<ITool> tool(ToolBoxUtils::QueryTool(cls));
    ASSERT_TRUE(tool);
    ToolBoxUtils::SetActiveTool(tool);
  }

  ISelectionManager* fSel = nullptr;
};

// Text alone gives kContent, a frame alone kFrames, both together kMixed and no entry kEmpty.
TEST_F(Selections, ModesSumUpTheEntries) {
  OzSelection s;
  EXPECT_EQ(s.GetMode(), OzSelection::kEmpty);
  OzRef<OzTextSelection> text(new OzTextSelection(OzPageItem(fDoc, Frame(true)), OzTextRange(0, 2)));
  OzRef<OzPageItemSelection> frame(new OzPageItemSelection(OzPageItem(fDoc, Frame(false)), kOzGraphicItemType));
  s.Add(text.get());
  EXPECT_EQ(s.GetMode(), OzSelection::kContent);
  // The cast picks one of the Add overloads. A null entry is dropped, so neither the count nor the
  // mode changes.
  s.Add(static_cast<const OzPageItemSelection*>(nullptr));
  EXPECT_EQ(s.GetCount(), 1);
  EXPECT_EQ(s.GetMode(), OzSelection::kContent);
  s.Add(frame.get());
  EXPECT_EQ(s.GetMode(), OzSelection::kMixed);
  OzSelection copy;
  // Set shares the entries rather than cloning them, which is why the text entry counts three
  // references below.
  copy.Set(s);
  EXPECT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(copy.GetMode(), OzSelection::kMixed);
  EXPECT_EQ(text->GetRefCount(), 3);  // the maker's, s's and copy's
  s.Clear();
  EXPECT_EQ(s.GetMode(), OzSelection::kEmpty);
  EXPECT_EQ(s.GetCount(), 0);
  OzSelection frames;
  frames.Add(frame.get());
  EXPECT_EQ(frames.GetMode(), OzSelection::kFrames);
}

TEST_F(Selections, LayoutTargetsGiveFramesImagesAndTypes) {
  UID image;
  UID picture = ImageFrame(&image);
  UID text = Frame(true);
  // The image itself is selected, not its frame. The entry still names the frame as its item, and
  // the OzImageSelection class and the kContent mode tell that the inside is meant.
  SelectItems(UIDList(fDB, image));
  OzSelection* s = OzSelectionMgr::GrabSelection();
  ASSERT_TRUE(s);
  ASSERT_EQ(s->GetCount(), 1);
  EXPECT_TRUE(dynamic_cast<const OzImageSelection*>(s->GetNth(0)));
  EXPECT_EQ(s->GetNth(0)->GetType(), kOzGraphicItemType);
  EXPECT_EQ(s->GetNth(0)->GetItem().GetUID(), picture);
  EXPECT_EQ(s->GetMode(), OzSelection::kContent);

  // The entries come in the order of this list, text first, and two whole frames of different
  // types still sum up to kFrames, not kMixed.
  UIDList both(fDB);
  both.Append(text);
  both.Append(picture);
  SelectItems(both);
  s = OzSelectionMgr::GrabSelection();
  ASSERT_EQ(s->GetCount(), 2);
  EXPECT_EQ(s->GetNth(0)->GetType(), kOzTextItemType);
  EXPECT_EQ(s->GetNth(1)->GetType(), kOzGraphicItemType);
  EXPECT_EQ(s->GetMode(), OzSelection::kFrames);
  // Both variables start with values the call must not leave standing. With two entries there is
  // no single item, so the answer is an invalid UID, kEmpty and kOzNoItemType.
  OzSelection::SelectionMode mode = OzSelection::kMixed;
  OzPageItemType type = kOzGroupItemType;
  OzPageItem one = OzSelectionMgr::GetSelectedPageItem(&mode, &type);
  EXPECT_FALSE(one.GetUID().IsValid());
  EXPECT_EQ(mode, OzSelection::kEmpty);
  EXPECT_EQ(type, kOzNoItemType);

  SelectItems(UIDList(fDB, text));
  one = OzSelectionMgr::GetSelectedPageItem(&mode, &type);
  EXPECT_EQ(one.GetUID(), text);
  EXPECT_EQ(mode, OzSelection::kFrames);
  EXPECT_EQ(type, kOzTextItemType);
  // A selected text frame is enough to find its story; no text selection is needed.
  OzRef<OzStory> story(OzStory::QuerySelected());
  ASSERT_TRUE(story);
  EXPECT_TRUE(story->TextItemIsSameStory(OzPageItem(fDoc, text)));
  story.reset();
  EXPECT_TRUE(OzSelectionMgr::IsSelectionInFrontDocument());

  // Items of a locked layer are left out.
  Get<IDocumentLayer>(fDB, fDoc->DefaultLayerID())->SetLocked(true);
  SelectItems(UIDList(fDB, text));
  s = OzSelectionMgr::GrabSelection();
  // The manager still returns a selection object, but an empty one. A null result belongs to the
  // case where there is no manager.
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetCount(), 0);
  EXPECT_EQ(s->GetMode(), OzSelection::kEmpty);
}

TEST_F(Selections, TextTargetsFindTheirFrameOrCell) {
  UID first = Frame(true, PMRect(36, 36, 66, 60));  // holds few characters
  UID story = StoryOf(first);
  // These 36 characters are more than the 30 by 24 frame can show, so index 30 used below lies in
  // no frame and the lookup has to fall back.
  Type(story, u"abcdefghijklmnopqrstuvwxyz0123456789");
  SelectText(story, 2, 4);
  OzSelection s;
  s.Add(TextTarget().get());
  ASSERT_EQ(s.GetCount(), 1);
  EXPECT_EQ(s.GetNth(0)->GetItem().GetUID(), first);
  EXPECT_EQ(static_cast<const OzTextSelection*>(s.GetNth(0))->GetRange(), OzTextRange(2, 4));
  EXPECT_EQ(s.GetMode(), OzSelection::kContent);
  s.Clear();
  SelectText(story, 30, 30);  // overset: the story's last frame
  s.Add(TextTarget().get());
  ASSERT_EQ(s.GetCount(), 1);
  EXPECT_EQ(s.GetNth(0)->GetItem().GetUID(), first);

  UID host = Frame(true, PMRect(36, 300, 300, 500));
  UID table = oztest::NewTable(fDB, StoryOf(host), 2, 2);
  // NewTable reports its failures through the test framework, so they are looked for here before
  // the table is used.
  ASSERT_FALSE(HasFailure());
  auto model = Get<ITableModel>(fDB, table);
  ASSERT_TRUE(model);
  GridID cell = model->GetGridID(GridAddress(1, 1));
  int32 start = 0, span = 0;
  ASSERT_TRUE(model->GetCellThread(cell, &start, &span));
  // The caret is set in the coordinates of the cell story, where the cell's thread begins at
  // start. The entry's range counts from the thread's own beginning, so it reads 0..0 whatever
  // start is.
  SelectText(model->GetCellStoryUID(), start, start);
  s.Clear();
  s.Add(TextTarget().get());
  ASSERT_EQ(s.GetCount(), 1);
  EXPECT_TRUE(s.GetNth(0)->GetItem().IsTableCell());
  EXPECT_EQ(s.GetNth(0)->GetItem().GetGridID(), cell);
  EXPECT_EQ(static_cast<const OzTextSelection*>(s.GetNth(0))->GetRange(), OzTextRange(0, 0));

  InterfacePtr<ITableSelectionSuite> cells(fSel, ITableSelectionSuite::kDefaultIID);
  // The last two numbers are exclusive: rows 0 and 1 by columns 0 and 1 make four cells, and each
  // becomes an entry of its own.
  ASSERT_TRUE(cells->Select(UIDRef(fDB, table), GridArea(0, 0, 2, 2)));
  OzSelection* all = OzSelectionMgr::GrabSelection();
  ASSERT_EQ(all->GetCount(), 4);
  for (int32 i = 0; i < 4; i++) EXPECT_EQ(all->GetNth(i)->GetType(), kOzTableCellItemType);
  EXPECT_EQ(all->GetMode(), OzSelection::kFrames);
}

TEST_F(Selections, SelectingTextKeepsWithinTheThreadEvenWhenItIsEmpty) {
  UID empty = Frame(true);
  // The story holds nothing but its closing return, so both ends of 3..9 are pulled back to 0.
  OzPageItem(fDoc, empty).SelectText(OzTextRange(3, 9));
  auto target = TextTarget();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->GetRange(), RangeData(0, 0)) << "no negative index for an empty story";
  EXPECT_EQ(ActiveTool(), kTextToolBoss);

  UID full = Frame(true, PMRect(36, 400, 300, 600));
  Type(StoryOf(full), u"hello");
  // The thread has six characters, the five of "hello" and the return. The end 99 is cut to 5,
  // before the return, and the start 1 stays.
  OzPageItem(fDoc, full).SelectText(OzTextRange(1, 99));
  target = TextTarget();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->GetRange(), RangeData(1, 5)) << "up to the thread's last character but one";

  OzPageItem(fDoc, full).Select();
  EXPECT_EQ(fSel->GetSelectionKind(), ISelectionManager::kLayoutSelection);
  // No item has this UID. Select still drops the old selection, so nothing stays selected by
  // mistake.
  OzPageItem gone(fDoc, UID(424242));
  gone.Select();
  EXPECT_FALSE(fSel->SelectionExists());
}

TEST_F(Selections, ASnapshotRestoresOnceAndSelectsNothingWhenItsItemIsGone) {
  UID frame = Frame(false);
  SelectItems(UIDList(fDB, frame));
  UseTool(kTextToolBoss);
  {
    // The snapshot takes the tool and the entries when it is made and puts them back when it ends,
    // unless Restore or Forget came first.
    OzSelectionSnapshot snap;
    EXPECT_EQ(snap.GetTool(), kTextToolBoss);
    ASSERT_EQ(snap.GetSaved().GetCount(), 1);
    UseTool(kPointerToolBoss);
    fSel->DeselectAll();
    snap.Restore();
    EXPECT_EQ(ActiveTool(), kTextToolBoss);
    EXPECT_TRUE(fSel->SelectionExists());
    // Tool and selection are changed again after Restore, so a second restore at the end of the
    // block would show.
    fSel->DeselectAll();
    UseTool(kPointerToolBoss);
  }  // restored already: the end changes nothing
  EXPECT_FALSE(fSel->SelectionExists());
  EXPECT_EQ(ActiveTool(), kPointerToolBoss);

  SelectItems(UIDList(fDB, frame));
  {
    // The pointer tool is active here, left so by the block above, and it has to come back
    // although the saved frame is deleted meanwhile.
    OzSelectionSnapshot snap;
    InterfacePtr<ICommand> del(CmdUtils::CreateCommand(kDeleteCmdBoss));
    del->SetItemList(UIDList(fDB, frame));
    ASSERT_EQ(CmdUtils::ProcessCommand(del), kSuccess);
    // Another frame is selected before the block ends. An empty selection afterwards therefore
    // proves that the snapshot deselects, and not just that the deleted frame dropped out.
    UID other = Frame(false);
    SelectItems(UIDList(fDB, other));
    UseTool(kTextToolBoss);
  }
  EXPECT_FALSE(fSel->SelectionExists()) << "everything deselected, nothing selected";
  EXPECT_EQ(ActiveTool(), kPointerToolBoss);

  SelectItems(UIDList(fDB, Frame(false)));
  {
    OzSelectionSnapshot snap;
    // After Forget the end of the block does nothing, so the deselection stands.
    snap.Forget();
    fSel->DeselectAll();
  }
  EXPECT_FALSE(fSel->SelectionExists());
}

TEST_F(Selections, ASnapshotWithoutAManagerStillRestoresTheTool) {
  // Without a manager the questions answer null instead of failing, and the snapshot has nothing
  // to save but the tool.
  OzSelectionMgr::DeleteInstance();
  EXPECT_EQ(OzSelectionMgr::GrabSelection(), nullptr);
  EXPECT_EQ(OzStory::QuerySelected(), nullptr);
  UseTool(kTextToolBoss);
  SelectItems(UIDList(fDB, Frame(false)));
  {
    OzSelectionSnapshot snap;
    EXPECT_EQ(snap.GetSaved().GetCount(), 0);
    UseTool(kPointerToolBoss);
  }
  EXPECT_EQ(ActiveTool(), kTextToolBoss);
  // The frame was selected when the snapshot was taken, but no entry was saved for it, so nothing
  // is selected again.
  EXPECT_FALSE(fSel->SelectionExists());
}

}  // namespace
