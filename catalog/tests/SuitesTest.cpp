// The catalog selection suite over frames and text, the engine's selection manager, and the
// link-marker preferences with their commands.
#include "CatalogTestSupport.h"
#include "catalog/ILinkMarkerPrefs.h"
#include "catalog/ITabulonSuite.h"
#include "catalog/ITagData.h"
#include "engine/XClasses.h"
#include "engine/tbxd_tag.h"
#include "indesign/IAttrImportExport.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/ITable.h"
#include "indesign/IApplication.h"
#include "indesign/IGenericData.h"
#include "indesign/ISelectionManager.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oztest/Frames.h"

namespace {

using namespace cattest;

// Turns the link's length-prefixed key into a std::string, so that expectations compare and print
// as text.
std::string Key(const tbx_keyfield& k) { return P(k.key); }

// Fixture with one document holding a plain frame (mBox) and a text frame (mText) whose story
// reads "alpha beta". The tests change the active selection through SelectItems or SelectText and
// then read the links back with Keys, so every result depends on what was selected last.
class Suites : public CatalogHost {
 protected:
  void SetUp() override {
    CatalogHost::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the set-up would go on with no working host.
    if (HasFatalFailure()) return;
    std::vector<UID> uids;
    mDB = NewDocWithFrames(1, &uids);
    ASSERT_TRUE(mDB);
    mDoc.reset(new XDocument(mDB));
    mBox = uids[0];
    mText = oztest::NewFrame(mDB, oztest::FirstSpreadLayer(mDB), PMRect(0, 100, 200, 200), true);
    XStory story{XPageItem(OzPageItem(mDoc.get(), mText))};
    // The length counts UTF-16 units: "alpha beta" has 10. The text tests rely on "alpha" being
    // offsets 0 to 5.
    ASSERT_TRUE(story.PutText(0, reinterpret_cast<const unsigned short*>(u"alpha beta"), 10));
    mModel = story.GetTextModelUIDRef();
    // Where this story begins within its text model. Selections take model positions, so the
    // helpers and range checks add it to story offsets.
    mStart = story.GetStoryStart();
    mSel = SelectionUtils::GetActiveSelection();
    ASSERT_TRUE(mSel);
    XSelectionMgr::GrabInstance();
  }
  void TearDown() override {
    // Goes in reverse order of SetUp: the selection manager first, then the document wrapper, and
    // the host they both rely on last.
    OzSelectionMgr::DeleteInstance();
    mDoc.reset();
    CatalogHost::TearDown();
  }
  InterfacePtr<ITabulonSuite> Suite() { return InterfacePtr<ITabulonSuite>(mSel, IID_ITABULONSUITE); }
  void SelectItems(std::initializer_list<UID> items) {
    UIDList list(mDB);
    for (UID u : items) list.Append(u);
    InterfacePtr<ILayoutSelectionSuite>(mSel, ILayoutSelectionSuite::kDefaultIID)->SelectPageItems(list, Selection::kReplace);
  }
  // Takes offsets within the story, end exclusive; equal offsets place a caret, as SelectText(2,
  // 2) does.
  void SelectText(int32 s, int32 e) {
    InterfacePtr<ITextSelectionSuite>(mSel, ITextSelectionSuite::kDefaultIID)
        ->SetTextSelection(mModel, RangeData(mStart + s, mStart + e), Selection::kDontScrollSelection);
  }
  // Gives one key for each link the suite reports, without merging equal ones: two frames linked
  // alike give "A", "A". An empty result means that the selection carries no link.
  std::vector<std::string> Keys() {
    K2Vector<tbx_keyfield> tags;
    Suite()->GetTags(tags);
    std::vector<std::string> out;
    for (auto& t : tags) out.push_back(Key(t));
    return out;
  }
  IDataBase* mDB = nullptr;
  OzRef<XDocument> mDoc;
  UID mBox, mText;
  UIDRef mModel;
  int32 mStart = 0;
  ISelectionManager* mSel = nullptr;
};

TEST_F(Suites, FramesAreLinkedAndUnlinkedThroughTheSuite) {
  auto suite = Suite();
  ASSERT_TRUE(suite);
  SelectItems({});
  EXPECT_FALSE(suite->CanApplyTag());
  SelectItems({mBox, mText});
  EXPECT_TRUE(suite->CanApplyTag());
  EXPECT_FALSE(suite->CanClearSelectionLinks());  // never for page items
  // The count is taken just before the call, so a rise of exactly one shows that linking both
  // frames makes a single undo step.
  int32 steps = OzUndoStepCount();
  EXPECT_EQ(suite->ApplyTag(Link(u"S", "A", "F"), 0), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"A", "A"}));
  tbx_keyfield none;
  // The whole record is cleared, since an uninitialised local would hold stray bytes and not count
  // as an empty link.
  std::memset(&none, 0, sizeof none);
  EXPECT_EQ(suite->ApplyTag(none, 0), kSuccess);  // an empty link removes them
  EXPECT_TRUE(Keys().empty());

  // The engine's selection manager reads the selection through the suite.
  OzSelection::SelectionMode mode;
  OzPageItemType type;
  EXPECT_FALSE(XSelectionMgr::GetSelectedPageItem(&mode, &type).Exists());  // two frames
  SelectItems({mBox});
  XPageItem one = XSelectionMgr::GetSelectedPageItem(&mode, &type);
  EXPECT_EQ(one.GetUID(), mBox);
  EXPECT_EQ(mode, OzSelection::kFrames);
  SelectItems({});
  EXPECT_FALSE(XSelectionMgr::GetSelectedPageItem(&mode, &type).Exists());
  // The mode is set even when no item is returned, so a caller can tell an empty selection from
  // one with several items.
  EXPECT_EQ(mode, OzSelection::kEmpty);
}

TEST_F(Suites, TextRunsAreExtendedAndClearedWhole) {
  auto suite = Suite();
  SelectText(0, 5);
  ASSERT_TRUE(suite->CanApplyTag());
  ASSERT_EQ(suite->ApplyTag(Link(u"S", "A", "F"), 0), kSuccess);
  EXPECT_EQ(Keys(), std::vector<std::string>{"A"});

  // A caret inside the run with extend: the whole run gets the new link and is selected.
  SelectText(2, 2);
  EXPECT_FALSE(suite->CanClearSelectionLinks());
  // The second argument, 1, asks for the extension: the caret at 2 grows to the run's bounds, 0 to
  // 5. The other calls pass 0 and link just what is selected.
  ASSERT_EQ(suite->ApplyTag(Link(u"S", "B", "F"), 1), kSuccess);
  InterfacePtr<ITextTarget> target(mSel, ITextTarget::kDefaultIID);
  EXPECT_EQ(target->GetRange(), RangeData(mStart + 0, mStart + 5));
  EXPECT_EQ(Keys(), std::vector<std::string>{"B"});

  OzSelection::SelectionMode mode;
  OzPageItemType type;
  XPageItem item = XSelectionMgr::GetSelectedPageItem(&mode, &type);
  EXPECT_EQ(type, kOzTextItemType);

  // Clearing from part of the run clears the run, in one step named for it.
  SelectText(1, 3);
  ASSERT_TRUE(suite->CanClearSelectionLinks());
  int32 steps = OzUndoStepCount();
  ASSERT_EQ(suite->ClearSelectionLinks(), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cTagClr");
  // Selects the whole text, because a link left on characters 0 or 3 to 4, outside the range 1 to
  // 3 used for clearing, would otherwise go unseen.
  SelectText(0, 10);
  EXPECT_TRUE(Keys().empty());
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Keys(), std::vector<std::string>{"B"});
}

TEST_F(Suites, CellsAreLinkedThroughTheSuiteAndAsPageItems) {
  UIDRef table(mDB, oztest::NewTable(mModel.GetDataBase(), mModel.GetUID(), 2, 3));
  // The table is made by a helper, whose failed expectations don't stop this test by themselves;
  // going on without a valid table would make every later check meaningless.
  ASSERT_FALSE(HasFailure());
  InterfacePtr<ITableSelectionSuite> cells(mSel, ITableSelectionSuite::kDefaultIID);
  auto suite = Suite();

  // The area is top, left, bottom, right with the ends exclusive: row 0, columns 0 and 1. That
  // makes two cells, hence two keys below, and leaves the third cell unlinked.
  ASSERT_TRUE(cells->Select(table, GridArea(0, 0, 1, 2)));
  ASSERT_TRUE(suite->CanApplyTag());
  EXPECT_FALSE(suite->CanClearSelectionLinks());
  int32 steps = OzUndoStepCount();
  ASSERT_EQ(suite->ApplyTag(Link(u"S", "K-7", "Name"), 0), kSuccess);
  EXPECT_EQ(OzUndoStepCount(), steps + 1);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"K-7", "K-7"}));

  // The whole row as page items: each cell's link, read and set through the adapter.
  ASSERT_TRUE(cells->Select(table, GridArea(0, 0, 1, 3)));
  OzSelection* row = OzSelectionMgr::GrabSelection();
  ASSERT_EQ(row->GetCount(), 3);
  XPageItem first(row->GetNth(0)->GetItem()), second(row->GetNth(1)->GetItem()), third(row->GetNth(2)->GetItem());
  ASSERT_TRUE(third.IsTableCell());
  tbx_keyfield got;
  ASSERT_TRUE(first.GetTag(&got));
  EXPECT_EQ(Key(got), "K-7");
  EXPECT_FALSE(third.GetTag(nullptr));
  EXPECT_TRUE(third.GetOwningTableItem().Exists());
  // A key-before link in the third cell takes the key of the nearest keyed cell to its left.
  ASSERT_TRUE(second.SetTag(nullptr));
  ASSERT_TRUE(third.SetTag(&(got = Link(u"S", "P{x}", "Price", "", 0, kTbxKeyBefore))));
  SInt16 found = 0;
  // Resolves the link into the local record: "{x}" in "P{x}" gives way to "K-7", making "PK-7".
  // The cell itself keeps "P{x}", as the Keys check below shows.
  ASSERT_EQ(tbxd_tagboxget(&got, &found, 0, third, 0), 1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(Key(got), "PK-7");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"K-7", "P{x}"}));

  // An empty link clears the selected cells; undo brings the links back.
  tbx_keyfield none;
  std::memset(&none, 0, sizeof none);
  ASSERT_EQ(suite->ApplyTag(none, 0), kSuccess);
  EXPECT_TRUE(Keys().empty());
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"K-7", "P{x}"}));

  // The cell attribute describes itself.
  InterfacePtr<ITableAttrReport> report(static_cast<ITableAttrReport*>(CreateObject(kLinkTagCellAttrBoss, IID_ITABLEATTRREPORT)));
  ASSERT_TRUE(report);
  PMString text;
  report->AppendDescription(text, mDB);
  EXPECT_EQ(text.GetUTF8(), "Tabulon Link");
  EXPECT_EQ(report->GetType(), 2);
  EXPECT_EQ(report->GetDamageNotification(), 0);
  InterfacePtr<IAttrImportExport> io(static_cast<IAttrImportExport*>(CreateObject(kLinkTagCellAttrBoss, IAttrImportExport::kDefaultIID)));
  PMString name;
  io->GetTagName(&name);
  EXPECT_EQ(name.GetUTF8(), "tOzCellDataLink");
  // The cell attribute answers with the text attribute's class ID, not with its own.
  EXPECT_EQ(io->GetClassID(), kLinkTagTextAttrBoss);
}

// Uses the plain host, as these preferences belong to the session and need neither document nor
// selection. Each command is one undo step, and the values left by the undo and redo steps are the
// ones saved at the end.
TEST_F(CatalogHost, LinkMarkersShowAndColourThroughUndoableCommands) {
  InterfacePtr<ILinkMarkerPrefs> prefs(static_cast<ILinkMarkerPrefs*>(QuerySessionPreferences(IID_ILINKMARKERPREFS)));
  ASSERT_TRUE(prefs);
  EXPECT_EQ(prefs->GetShowing(), 1);
  EXPECT_EQ(prefs->GetUIColorIndex(), 26);
  {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkersShowingCmdBoss));
    InterfacePtr<IBoolData>(cmd, IBoolData::kDefaultIID)->Set(false);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  }
  EXPECT_EQ(prefs->GetShowing(), 0);
  EXPECT_EQ(OzUndoStepName(0).GetUTF8(), "43A1cSetLMShowing");
  {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkersUIColorCmdBoss));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(7);
    ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  }
  EXPECT_EQ(prefs->GetUIColorIndex(), 7);
  // Steps are undone newest first: the colour returns from 7 to 26, then showing from 0 to 1. The
  // single redo repeats only the first command, leaving showing 0 and colour 26.
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(prefs->GetUIColorIndex(), 26);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(prefs->GetShowing(), 1);
  ASSERT_TRUE(OzRedo());
  EXPECT_EQ(prefs->GetShowing(), 0);

  // Without its target the command fails and changes nothing.
  {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetLinkMarkersUIColorCmdBoss));
    IDataBase* sdb = GetExecutionContextSession()->GetSessionDataBase();
    // Points the command at the root object of the session database, which it doesn't accept as
    // its target.
    cmd->SetItemList(UIDList(sdb, sdb->GetRootUID()));
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kFailure);
    // The failed command leaves the global error code set; it is cleared so that it can't affect
    // the save and load that follow.
    ErrorUtils::PMClearGlobalErrorCode();
  }

  // Kept in the session file.
  ScratchFolder dir;
  ASSERT_EQ(OzSaveSessionPreferences(dir / "session"), kSuccess);
  OzResetSession();
  // Queried again after the reset, since the earlier pointer belongs to the session that was
  // dropped.
  InterfacePtr<ILinkMarkerPrefs> fresh(static_cast<ILinkMarkerPrefs*>(QuerySessionPreferences(IID_ILINKMARKERPREFS)));
  EXPECT_EQ(fresh->GetShowing(), 1);
  ASSERT_EQ(OzLoadSessionPreferences(dir / "session"), kSuccess);
  // Showing is the value that proves the load: it goes from the default 1 to the saved 0, whereas
  // the saved colour, 26, equals its default.
  EXPECT_EQ(fresh->GetShowing(), 0);
  EXPECT_EQ(fresh->GetUIColorIndex(), 26);
}

}  // namespace
