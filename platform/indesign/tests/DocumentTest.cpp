// Documents made by the host's commands: structure, saving, undo, abort and closing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "mac/Files.h"

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"

namespace {

// Null means the command failed. The global error code is then left as the command set it, so a
// test that expects a failure clears it before going on.
IDataBase* NewDoc(int32 pages, int32 perSpread, bool masterFrame) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
  // GetParams gives a reference into the command's own data. All settings must be in before
  // ProcessCommand, and the new document is read back from the same interface afterwards.
  data->GetParams().pageCount = pages;
  data->GetParams().pagesPerSpread = perSpread;
  data->GetParams().masterTextFrame = masterFrame;
  data->GetParams().columnCount = 2;
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) return nullptr;
  return data->GetNewDocument().GetDataBase();
}

class HostDocument : public oztest::SessionTest {};

TEST_F(HostDocument, NewDocumentHasSpreadsPagesMasterAndPrimaryFrame) {
  IDataBase* db = NewDoc(5, 2, true);
  ASSERT_TRUE(db);
  UID root = db->GetRootUID();
  // Five pages at two per spread fill spreads of 2, 2 and 1.
  EXPECT_EQ(Get<ISpreadList>(db, root)->GetSpreadCount(), 3);
  EXPECT_EQ(Get<IPageList>(db, root)->GetPageCount(), 5);
  auto masters = Get<IMasterSpreadList>(db, root);
  ASSERT_EQ(masters->GetMasterSpreadCount(), 1);
  UID master = masters->GetNthMasterSpreadUID(0);
  PMString name, base;
  Get<IMasterSpread>(db, master)->GetName(name);
  Get<IMasterSpread>(db, master)->GetBaseName(base);
  // The full name carries the "A-" prefix; the base name is what is left without it.
  EXPECT_EQ(name.GetUTF8(), "A-Master");
  EXPECT_EQ(base.GetUTF8(), "Master");
  UID primary = Get<IMasterSpread>(db, master)->GetPrimaryTextFrameUID();
  ASSERT_TRUE(Get<IGraphicFrameData>(db, primary)->IsTextFrame());
  // The primary text frame sits on the master spread itself, not on a spread of the document.
  EXPECT_EQ(LayoutUtils::GetSpreadUID(db, primary), master);
  // Both master pages' frames are one story; within the left page's margins.
  UID cols = Get<IGraphicFrameData>(db, primary)->GetTextContentUID();
  auto frames = Get<IFrameList>(db, Get<IMultiColumnTextFrame>(db, cols)->GetFrameListUID());
  // One frame for each of the two master pages, reached through the frame list that the column
  // object points to.
  EXPECT_EQ(frames->GetFrameCount(), 2);
  EXPECT_EQ(Get<ITextColumnSizer>(db, cols)->GetNumberOfColumns(), 2);
  // The origin lies between the two pages at half their height, so the left page spans x from -612
  // to 0 and y from -396 to 396. Margins of 36 bring the frame to (-576, -360, -36, 360).
  EXPECT_EQ(LayoutUtils::GetBoundsInSpread(db, primary), PMRect(-612 + 36, -396 + 36, -36, 396 - 36));
  // Every page has the master, at its own position within the master spread.
  auto pages = Get<IPageList>(db, root);
  for (int32 i = 0; i < 5; i++) {
    auto mp = Get<IMasterPage>(db, pages->GetNthPageUID(i));
    EXPECT_EQ(mp->GetMasterSpreadUID(), master);
    // The indices run 0, 1, 0, 1, 0. The fifth page, alone on its spread, takes the left master
    // page.
    EXPECT_EQ(mp->GetMasterPageIndex(), i % 2);
  }
  PMString page3;
  pages->GetPageString(pages->GetNthPageUID(2), page3);
  // Page strings count from one, so the page at index 2 reads "3".
  EXPECT_EQ(page3.GetUTF8(), "3");
  // The value given to the new-document command is kept in the document's workspace, which is a
  // separate object from the root.
  EXPECT_EQ(Get<IPageSetupPrefs>(db, Get<IDocument>(db, root)->GetDocWorkSpace().GetUID())->GetPagesPerSpread(), 2);
  // A new document starts with nothing to undo.
  EXPECT_EQ(OzUndoStepCount(), 0);
}

TEST_F(HostDocument, FailingNewDocumentLeavesNoDocument) {
  // The failure is planted in the apply-master command, not in the new-document command, so
  // creation breaks off part way and has to take back what it already made.
  OzCmdFailClass(kApplyMasterSpreadCmdBoss);
  EXPECT_EQ(NewDoc(1, 1, false), nullptr);
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> list(app->QueryDocumentList());
  EXPECT_EQ(list->GetDocCount(), 0);
  ErrorUtils::PMClearGlobalErrorCode();
  // The planted failure must be gone before the next call; otherwise the null result could come
  // from it and not from the page count of zero.
  OzCmdResetFailure();
  EXPECT_EQ(NewDoc(0, 1, false), nullptr);  // no pages: refused
  ErrorUtils::PMClearGlobalErrorCode();
}

TEST_F(HostDocument, SettingsThatLeaveNoRoomAreRefused) {
  // Room is the page width less both margins and the gutters. 612 - 36 - 36 is 540, so with two
  // columns a gutter of 540 leaves nothing and is refused, while 539 leaves 1 and is taken.
  // Margins of 306 + 306 use up the whole width. Negative margins and gutters are refused, and the
  // widths 15553 and 0.5 fail even without margins, so the width has bounds of its own.
  struct Case {
    double width, left, right, gutter;
    int32 columns;
    bool taken;
  } cases[] = {
      {612, 36, 36, 12, 2, true},    {612, 306, 306, 12, 1, false}, {612, 400, 300, 12, 1, false},
      {612, -1, 36, 12, 1, false},   {612, 36, 36, 540, 2, false},  {612, 36, 36, 539, 2, true},
      {612, 36, 36, -1, 2, false},   {15553, 0, 0, 0, 1, false},    {0.5, 0, 0, 0, 1, false},
  };
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> list(app->QueryDocumentList());
  for (const Case& c : cases) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    // The reference outlives the temporary interface pointer because the parameters belong to the
    // command; cmd must stay in scope as long as p is used.
    INewDocCmdData::Params& p = InterfacePtr<INewDocCmdData>(cmd, INewDocCmdData::kDefaultIID)->GetParams();
    p.pageSize = PMRect(0, 0, c.width, 792);
    // Index 0 is the left margin and 2 the right; the other two keep their defaults.
    p.margins[0] = c.left;
    p.margins[2] = c.right;
    p.columnCount = c.columns;
    p.gutter = c.gutter;
    p.masterTextFrame = true;
    // Problem returns null for usable settings. Asking it first, then processing the command,
    // checks that both give the same verdict.
    EXPECT_EQ(p.Problem() == nullptr, c.taken) << c.width << " " << c.left << " " << c.right << " " << c.gutter;
    // Documents from the accepted cases stay open through the loop, so the count is compared with
    // the one just before and not with zero.
    int32 before = list->GetDocCount();
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd) == kSuccess, c.taken);
    EXPECT_EQ(list->GetDocCount(), before + (c.taken ? 1 : 0));
    ErrorUtils::PMClearGlobalErrorCode();
  }
}

// Reads in binary mode so that comparisons are exact. A file that can't be opened gives an empty
// string, not an error.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ASSERT in here ends only this helper; the calling test records the failure and runs on.
void SetLocked(const std::string& path, bool on) {
  FSRef ref;
  ASSERT_EQ(OzFSRefFromPOSIXPath(path.c_str(), &ref), noErr);
  FSCatalogInfo info{};
  info.nodeFlags = on ? kFSNodeLockedMask : 0;
  ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info), noErr);
}

// Each round changes the document, arms one fault and saves over the good file. The save has to
// report that fault's own code, keep the old bytes and leave the document marked as modified.
TEST_F(HostDocument, AFailedSaveSaysWhyAndLeavesTheOldFileWhole) {
  IDataBase* db = NewDoc(2, 1, true);
  ASSERT_TRUE(db);
  oztest::ScratchFolder dir("save-faults");
  std::string path = dir.path() + "/Faults.idsub";
  ASSERT_EQ(DocumentSaveAs(db, path), kSuccess);
  const std::string before = Bytes(path);
  // The faults are stored as functions so that each is armed only in its own round. The field why
  // holds the error code the save must hand back.
  struct Case {
    const char* what;
    std::function<void()> arm;
    int16_t why;
  } cases[] = {
      {"disk full", [] { OzFileSetWriteLimit(100); }, dskFulErr},
      {"write error", [] { OzFileInjectError(kOzFileOpWrite, ioErr); }, ioErr},
      {"flush error", [] { OzFileInjectError(kOzFileOpFlush, ioErr); }, ioErr},
      {"volume locked", [] { OzFileInjectError(kOzFileOpCreate, wPrErr); }, wPrErr},
      {"file busy", [&] { OzFileInjectError(kOzFileOpOpen, opWrErr, 1, path.c_str()); }, opWrErr},
      {"file locked", [&] { SetLocked(path, true); }, fLckdErr},
  };
  for (const Case& c : cases) {
    // The new layer name makes the content differ from the saved file, so a save that did write
    // something would show up in the byte comparison.
    Get<IDocumentLayer>(db, Get<ILayerList>(db, db->GetRootUID())->GetNthLayerUID(0))->SetName(PMString(c.what));
    c.arm();
    // Starts from noErr in each round, so a code left over from the round before can't satisfy the
    // check.
    int16_t why = noErr;
    EXPECT_EQ(DocumentSaveAs(db, path, &why), kFailure) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
    // Faults and lock are lifted before the file is read back, and so that the next round meets
    // only its own fault. Unlocking runs in every round, though only the last one locks.
    OzFileResetFaults();
    SetLocked(path, false);
    EXPECT_EQ(Bytes(path), before) << c.what;
    // Nothing may stay behind beside the target under its name with ".saving" added.
    EXPECT_FALSE(std::ifstream(path + ".saving").good()) << c.what;
    EXPECT_TRUE(db->IsModified()) << c.what;
  }
  int16_t why = noErr;
  // This failure needs no planted fault: the folder "none" does not exist, which gives the code
  // for a missing directory.
  EXPECT_EQ(DocumentSaveAs(db, dir.path() + "/none/x.idsub", &why), kFailure);
  EXPECT_EQ(why, dirNFErr);
  EXPECT_EQ(DocumentSaveAs(db, path, &why), kSuccess);  // with the faults gone it saves
  // The bytes differ now because the layer still carries the name from the last round.
  EXPECT_NE(Bytes(path), before);
  // Counts open forks over all the saves above, so a failure path that forgot to close its file
  // would be seen here.
  EXPECT_EQ(OzFileOpenForkCount(), 0);
}

TEST_F(HostDocument, NewLayerIsUndoneAndRedone) {
  IDataBase* db = NewDoc(2, 1, false);
  ASSERT_TRUE(db);
  UID root = db->GetRootUID();
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewLayerCmdBoss));
  // The item list works both ways: it names the document's root going in and holds the new layer
  // once the command has run.
  cmd->SetItemList(UIDList(db, root));
  InterfacePtr<INewLayerCmdData>(cmd, INewLayerCmdData::kDefaultIID)->GetSettings().name = PMString("Text");
  ASSERT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  UID layer = cmd->GetItemList()->First();
  // Two pages at one per spread make two spreads. Looking at the second shows that the new layer
  // reaches more than the first spread.
  UID spread = Get<ISpreadList>(db, root)->GetNthSpreadUID(1);
  EXPECT_TRUE(Get<ISpread>(db, spread)->QueryLayerUID(layer).IsValid());
  // A new document already has one layer, so the added one makes two, and undo brings the count
  // back to one.
  EXPECT_EQ(Get<ILayerList>(db, root)->GetCount(), 2);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(Get<ILayerList>(db, root)->GetCount(), 1);
  EXPECT_FALSE(db->IsValidUID(layer));
  EXPECT_FALSE(Get<ISpread>(db, spread)->QueryLayerUID(layer).IsValid());
  ASSERT_TRUE(OzRedo());
  // Redo brings the layer back under its old UID, so the UID taken before the undo still finds it.
  EXPECT_TRUE(Get<ISpread>(db, spread)->QueryLayerUID(layer).IsValid());
}

TEST_F(HostDocument, SavedDocumentReopensWithItsStructure) {
  IDataBase* db = NewDoc(3, 2, true);
  ASSERT_TRUE(db);
  oztest::ScratchFolder scratch("k2doc");
  ASSERT_TRUE(scratch.ok());
  std::string dir = scratch.path();
  std::string path = dir + "/Catalog.idsub";
  ASSERT_EQ(DocumentSaveAs(db, path), kSuccess);
  PMString name;
  Get<IDocument>(db, db->GetRootUID())->GetName(name);
  // Saving also names the document after the file, without the folder.
  EXPECT_EQ(name.GetUTF8(), "Catalog.idsub");

  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(path.c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  IDataBase* again = open->GetItemList()->GetDataBase();
  // Opening the file of a document that is still open gives a second database, not the first one
  // again.
  ASSERT_TRUE(again && again != db);
  EXPECT_EQ(again->GetSysFilePath(), path);
  // Compares the captured state object by object under the same UIDs. The walk goes over the first
  // document's UIDs, so an extra object in the reopened one would not be noticed here.
  for (UID u : db->GetUIDs()) EXPECT_EQ(again->CaptureState(u), db->CaptureState(u)) << u.Get();
  EXPECT_EQ(Get<IPageList>(again, again->GetRootUID())->GetPageCount(), 3);

  // A failed save leaves the earlier file and the name alone.
  EXPECT_EQ(DocumentSaveAs(db, dir + "/no/such/folder/x"), kFailure);
  Get<IDocument>(db, db->GetRootUID())->GetName(name);
  EXPECT_EQ(name.GetUTF8(), "Catalog.idsub");

  InterfacePtr<ICommand> bad(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(bad, IID_IOPENFILECMDDATA)->Set(PMString((dir + "/missing").c_str()));
  EXPECT_NE(CmdUtils::ProcessCommand(bad), kSuccess);
  ErrorUtils::PMClearGlobalErrorCode();
}

TEST_F(HostDocument, OverrideGroupMoveAndClose) {
  IDataBase* db = NewDoc(1, 1, true);
  ASSERT_TRUE(db);
  UID root = db->GetRootUID();
  UID page = Get<IPageList>(db, root)->GetNthPageUID(0);
  UID master = Get<IMasterSpreadList>(db, root)->GetNthMasterSpreadUID(0);
  UID primary = Get<IMasterSpread>(db, master)->GetPrimaryTextFrameUID();
  InterfacePtr<ICommand> ov(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
  ov->SetItemList(UIDList(db, primary));
  // The item list holds the master item to override, and the page that receives the copy travels
  // in the UID data. After processing, the list holds the copy.
  InterfacePtr<IUIDData>(ov, IUIDData::kDefaultIID)->Set(db, page);
  ASSERT_EQ(CmdUtils::ProcessCommand(ov), kSuccess);
  UID copy = ov->GetItemList()->First();
  // The copy keeps a link to the master item it came from, yet belongs to the document page.
  EXPECT_EQ(Get<IControllingPageItem>(db, copy)->GetControllingUID(), primary);
  EXPECT_EQ(LayoutUtils::GetOwnerPageUID(db, copy), page);
  EXPECT_TRUE(Get<IGraphicFrameData>(db, copy)->IsTextFrame());

  // Two frames grouped: one group in their place.
  UID spread = Get<ISpreadList>(db, root)->GetNthSpreadUID(0);
  // The first child of a spread is its spread layer, the parent that new frames are put under.
  UID layer = Get<IHierarchy>(db, spread)->GetChildUID(0);
  InterfacePtr<ICommand> nf(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  nf->SetItemList(UIDList(db, layer));
  InterfacePtr<INewFrameCmdData>(nf, INewFrameCmdData::kDefaultIID)->GetParams().bounds = PMRect(-300, -390, -200, -300);
  ASSERT_EQ(CmdUtils::ProcessCommand(nf), kSuccess);
  UID frame = nf->GetItemList()->First();
  InterfacePtr<ICommand> group(CmdUtils::CreateCommand(kGroupCmdBoss));
  UIDList both(db, copy);
  // The order of this list becomes the order of the group's children: copy first, then frame.
  both.Append(frame);
  group->SetItemList(both);
  ASSERT_EQ(CmdUtils::ProcessCommand(group), kSuccess);
  UID g = group->GetItemList()->First();
  // The layer held two items before; now it lists only the group, and the items are found beneath
  // it.
  EXPECT_EQ(Get<IHierarchy>(db, layer)->GetChildren(), std::vector<UID>{g});
  EXPECT_EQ(Get<IHierarchy>(db, g)->GetChildren(), (std::vector<UID>{copy, frame}));
  // The new frame reaches furthest left, so the group's left edge is that frame's -300.
  EXPECT_EQ(LayoutUtils::GetBoundsInSpread(db, g).left, -300);

  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, root));
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  InterfacePtr<IDocumentList> list(InterfacePtr<IApplication>(GetExecutionContextSession()->QueryApplication())->QueryDocumentList());
  EXPECT_EQ(list->GetDocCount(), 0);
  EXPECT_EQ(OzUndoStepCount(), 0);  // steps of a closed document go with it
}

TEST_F(HostDocument, AbortedCloseKeepsTheDocumentOpen) {
  IDataBase* db = NewDoc(1, 1, true);
  ASSERT_TRUE(db);
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IDocumentList> list(app->QueryDocumentList());
  // Closes the document inside a sequence and then aborts or ends it. The close command succeeds
  // either way, but takes effect only through the end of the sequence.
  auto closeIn = [&](bool abort) {
    IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
    InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
    close->SetItemList(UIDList(db, db->GetRootUID()));
    EXPECT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
    EXPECT_EQ(list->GetDocCount(), 1);  // closed only when the sequence ends
    if (abort)
      CmdUtils::AbortCommandSequence(seq);
    else
      CmdUtils::EndCommandSequence(seq);
  };
  closeIn(true);
  ASSERT_EQ(list->GetDocCount(), 1);
  // After the abort the document is at its old place in the list and its content can still be
  // read.
  EXPECT_EQ(list->GetDocIndex(db), 0);
  EXPECT_EQ(Get<IPageList>(db, db->GetRootUID())->GetPageCount(), 1);
  closeIn(false);
  EXPECT_EQ(list->GetDocCount(), 0);
}

TEST_F(HostDocument, CommandsWaitingForAClosedDocumentAreDropped) {
  IDataBase* db = NewDoc(1, 1, true);
  ASSERT_TRUE(db);
  // With automatic running off, the rename stays in the queue until the close meets it there.
  OzSetScheduledCmdsAutoRun(false);
  InterfacePtr<ICommand> rename(CmdUtils::CreateCommand(kSetDocNameCmdBoss));
  rename->SetItemList(UIDList(db, db->GetRootUID()));
  InterfacePtr<IStringData>(rename, IStringData::kDefaultIID)->Set(PMString("Later"));
  CmdUtils::ScheduleCommand(rename, 1);
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, db->GetRootUID()));
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  // Checked before anything is run: the close itself must empty the queue. Running the queue
  // afterwards then finds nothing to do.
  EXPECT_EQ(OzScheduledCmdCount(), 0);
  EXPECT_EQ(CmdUtils::ProcessScheduledCmds(), 0);
  // The setting is not tied to this document, so it is put back for the tests that follow.
  OzSetScheduledCmdsAutoRun(true);
}

TEST_F(HostDocument, ObjectsHeldPastTheirDocumentAnswerNeutrally) {
  IDataBase* db = NewDoc(1, 1, true);
  ASSERT_TRUE(db);
  UID master = Get<IMasterSpreadList>(db, db->GetRootUID())->GetNthMasterSpreadUID(0);
  UID primary = Get<IMasterSpread>(db, master)->GetPrimaryTextFrameUID();
  UID spread = Get<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  // These pointers keep the two objects alive past the session reset, which takes away the
  // database they belong to.
  InterfacePtr<IGraphicFrameData> frame(Get<IGraphicFrameData>(db, primary));
  InterfacePtr<ISpreadLayer> layer(Get<ISpreadLayer>(db, Get<IHierarchy>(db, spread)->GetChildUID(0)));
  ASSERT_TRUE(frame && layer);
  ASSERT_TRUE(frame->IsTextFrame());
  OzResetSession();  // closes the document
  EXPECT_EQ(::GetDataBase(frame), nullptr);
  // The same frame answered true before the reset. Without its document it falls back to neutral
  // answers: not a text frame, and for the layer, visible and unlocked.
  EXPECT_FALSE(frame->IsTextFrame());
  EXPECT_TRUE(layer->IsVisible());
  EXPECT_FALSE(layer->IsLocked());
}

TEST_F(HostDocument, SessionPreferencesSurviveASaveAndLoad) {
  InterfacePtr<IWorkspace> ws(GetExecutionContextSession()->QueryWorkspace());
  ASSERT_TRUE(ws && ws->IsSessionWorkspace());
  oztest::ScratchFolder scratch("k2sess");
  ASSERT_TRUE(scratch.ok());
  std::string dir = scratch.path();
  // The host's own workspace has no preference of its own to change, so a plug-in's
  // add-in stands in for one.
  K2ObjectModel::RegisterAddIn(kSessionWorkspaceBoss, {{PMIID(0xA8D00), kPersistIntDataImpl}}, PluginID(0xA8D00));
  // The reset comes after the registration so that the new session's workspace is built with the
  // added interface.
  OzResetSession();
  InterfacePtr<IIntData> pref(static_cast<IIntData*>(QuerySessionPreferences(PMIID(0xA8D00))));
  ASSERT_TRUE(pref);
  pref->Set(31);
  ASSERT_EQ(OzSaveSessionPreferences(dir + "/session.idsub"), kSuccess);
  // Moves the value away from the saved 31, so only a load that really works can bring it back.
  pref->Set(5);
  ASSERT_EQ(OzLoadSessionPreferences(dir + "/session.idsub"), kSuccess);
  EXPECT_EQ(pref->Get(), 31);
  EXPECT_EQ(OzLoadSessionPreferences(dir + "/missing"), kFailure);
  // A load that fails leaves the present value alone.
  EXPECT_EQ(pref->Get(), 31);
  // The added interface is let go before the plug-in ID that supplied it is unregistered.
  pref.reset();
  ws.reset();
  K2ObjectModel::UnregisterPlugIn(PluginID(0xA8D00));
}

}  // namespace
