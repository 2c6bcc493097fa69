// The adapter classes: the story of the selection, the import's command sequence, and the
// catalog links of page items with and without the catalog plug-in's module loaded.
#include <gtest/gtest.h>

#include <cstring>

#include "SigiloTestSupport.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/ISelectionManager.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "oz/OzApplication.h"
#include "oztest/Document.h"
#include "oztest/Frames.h"
#include "oztest/Session.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

namespace {

// One letter-size document with two text frames and a picture frame, open in a layout window so
// that there is an active selection to work with.
class SigiloAdapters : public oztest::PlugInSessionTest {
 protected:
  // The base fixture gets RegisterAll as a function and not the plug-in object, so SetUp creates
  // the selection manager itself.
  SigiloAdapters() : PlugInSessionTest(sigilo::RegisterAll, kSigiloPluginID) {}
  void SetUp() override {
    PlugInSessionTest::SetUp();
    fDocRef = oztest::NewLetterDocument("A");
    fDoc = fDocRef.get();
    ASSERT_TRUE(fDoc);
    fDB = fDoc->GetDataBase();
    // The window is opened before the active selection is fetched below, because the tests need a
    // selection that belongs to this document.
    LayoutUIUtils::OpenLayoutWindow(fDB);
    UID layer = oztest::FirstSpreadLayer(fDB);
    // The last argument makes the difference between a text frame (true) and a picture frame
    // (false).
    fText = oztest::NewFrame(fDB, layer, PMRect(36, 36, 300, 300), true);
    fOther = oztest::NewFrame(fDB, layer, PMRect(310, 36, 576, 300), true);
    fPicture = oztest::NewFrame(fDB, layer, PMRect(36, 310, 300, 500), false);
    fSel = SelectionUtils::GetActiveSelection();
    ASSERT_TRUE(fSel);
    XSelectionMgr::GrabInstance();
    // Creating the document and frames leaves undo steps behind; they are cleared so that a test
    // counts only its own.
    OzClearUndoHistory();
  }
  // The selection manager goes before the document and session it refers to. Unloading all
  // plug-ins undoes the catalog module that one of the tests loads, so the next test starts
  // without it.
  void TearDown() override {
    OzSelectionMgr::DeleteInstance();
    fDocRef.reset();
    OzResetSession();
    K2PlugInManager::UnloadAll();
    PlugInSessionTest::TearDown();
  }
  void Select(std::initializer_list<UID> items) {
    UIDList list(fDB);
    for (UID u : items) list.Append(u);
    InterfacePtr<ILayoutSelectionSuite>(fSel, ILayoutSelectionSuite::kDefaultIID)->SelectPageItems(list, Selection::kReplace);
  }
  OzRef<OzDocument> fDocRef;
  // Borrowed from fDocRef, and valid only until TearDown resets that reference.
  OzDocument* fDoc = nullptr;
  IDataBase* fDB = nullptr;
  UID fText, fOther, fPicture;
  ISelectionManager* fSel = nullptr;
};

// Covers one text frame, two text frames, a picture frame and an empty selection; only the first
// has a selected story.
TEST_F(SigiloAdapters, TheSelectedStoryIsThatOfExactlyOneTextFrame) {
  struct Case {
    std::vector<UID> items;
    bool story;
  } cases[] = {{{fText}, true}, {{fText, fOther}, false}, {{fPicture}, false}, {{}, false}};
  for (const Case& c : cases) {
    UIDList list(fDB);
    for (UID u : c.items) list.Append(u);
    InterfacePtr<ILayoutSelectionSuite>(fSel, ILayoutSelectionSuite::kDefaultIID)->SelectPageItems(list, Selection::kReplace);
    // QuerySelectedStory hands over a reference, which the OzRef releases at the end of each
    // round.
    OzRef<XStory> story(XSelectionMgr::QuerySelectedStory());
    EXPECT_EQ(bool(story), c.story) << c.items.size() << " item(s)";
    if (story) {
      EXPECT_TRUE(story->TextItemIsSameStory(OzPageItem(fDoc, fText)));
    }
  }
}

// Starts with abcd and selects positions 1 to 3, which is bc. StartTextInsertion deletes it, X
// goes in its place, and aXd has to remain as a single undo step.
TEST_F(SigiloAdapters, TextInsertionIsOneNamedSequenceThatReplacesTheSelection) {
  {
    OzStory plain(OzPageItem(fDoc, fText));
    const unsigned short kText[] = {'a', 'b', 'c', 'd'};
    ASSERT_TRUE(plain.PutText(0, kText, 4));
  }
  // The text put in above made undo steps of its own, which would spoil the count of one at the
  // end.
  OzClearUndoHistory();
  OzRef<XStory> story(new XStory(OzPageItem(fDoc, fText)));
  story->SetSelection(1, 3, true);  // the user's text selection
  // Depth is compared with its value before the start, so the test doesn't depend on whether a
  // sequence is already open.
  int32 depth = CmdUtils::GetSequenceDepth();
  EXPECT_TRUE(story->StartTextInsertion());
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), depth + 1);
  const unsigned short kNew[] = {'X'};
  EXPECT_TRUE(story->PutText(kNew, 1));
  story->FinishTextInsertion();
  EXPECT_EQ(CmdUtils::GetSequenceDepth(), depth);
  // The story is released before the check, so its destructor has run too and must not have added
  // a step.
  story.reset();
  OzStory check(OzPageItem(fDoc, fText));
  unsigned short out[8] = {};
  unsigned long n = check.GetText(0, check.GetLength(), out, 8);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(out), n), u"aXd");
  // Asserted, not just expected, because the next line reads step 0.
  ASSERT_EQ(OzUndoStepCount(), 1);
  EXPECT_EQ(OzUndoStepName(0), PMString("A8DcImport"));
}

// The link record of the catalog plug-in, made as its own tests make one.
tbx_keyfield Link(const char* key) { return sigilotest::MakeLink(u"Catalog", 0, key, 0, "Price", ""); }

// Runs in two halves: first without the catalog module, where nothing may happen, then with it
// loaded, where a link has to survive a round trip and a failed change.
TEST_F(SigiloAdapters, CatalogLinksOnItemsNeedTheCatalogModule) {
  // The record passes by pointer between separately built modules, so a change in its size has to
  // stop the build.
  static_assert(sizeof(tbx_keyfield) == 908, "the catalog's layout");
  XPageItem item(fDoc, fText);
  tbx_keyfield got;
  EXPECT_FALSE(item.GetTag(&got)) << "without the catalog module there is no link";
  // Counting processed commands shows that SetTag gives up before it runs one, which the missing
  // link alone wouldn't prove.
  int32 before = OzCmdProcessedCount();
  item.SetTag(Link("A100"));
  EXPECT_EQ(OzCmdProcessedCount(), before) << "nor a command to set one";
  EXPECT_FALSE(item.GetTag(nullptr));

  std::string error;
  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_TABULON, &error)) << error;
  // The frames were created before the module was loaded, so live objects are brought up to date
  // before the link data is asked for.
  K2ObjectModel::CompleteLiveObjects();
  XPageItem linked(fDoc, fText);
  // With the module present the data exists, but no link has been set, so it isn't valid yet.
  EXPECT_FALSE(linked.GetTag(&got));
  linked.SetTag(Link("A100"));
  ASSERT_TRUE(linked.GetTag(&got));
  tbx_keyfield want = Link("A100");
  // The whole buffers are compared, so the bytes behind the end of the string have to match as
  // well.
  EXPECT_EQ(std::memcmp(got.key, want.key, sizeof want.key), 0);
  EXPECT_EQ(std::memcmp(got.field, want.field, sizeof want.field), 0);
  // A set that fails leaves no global error behind.
  OzCmdFailClass(kSigiloCatalogSetLinkCmdBoss);
  // The command class is made to fail for this one call; the link set before, A100, has to stay.
  linked.SetTag(Link("B200"));
  OzCmdResetFailure();
  EXPECT_EQ(ErrorUtils::PMGetGlobalErrorCode(), kSuccess);
  ASSERT_TRUE(linked.GetTag(&got));
  // The key is a counted string: element 0 holds the length and element 1 the first character,
  // which is A for A100 and would be B for B200.
  EXPECT_EQ(got.key[1], 'A');
}

}  // namespace
