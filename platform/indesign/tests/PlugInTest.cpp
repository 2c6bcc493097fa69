// Plug-in modules: loading, their classes and add-ins, responders, unloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IIdleTask.h"
#include "indesign/ISpread.h"
#include "indesign/PlugIn.h"

namespace {

// Takes a real plug-in module through its life in the host: a failed load, one good load, use of
// its classes, responder, error strings and idle task, then unloading. NewDoc makes a document by
// running the new-document command, and PrimaryFrame reads the text frame of its first master, so
// the test can see whether the responder stepped in. One document is made while the module is
// loaded and one after UnloadAll, which shows that the plug-in's effect went with it.
constexpr PMIID IID_ITESTDOCDATA{0xA6718};
constexpr ClassID kTestCmdBoss{0xA6718};

IDataBase* NewDoc(bool masterFrame) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
  data->GetParams().masterTextFrame = masterFrame;
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  return data->GetNewDocument().GetDataBase();
}

// Gives an invalid UID when the master has no primary text frame, which is how the test sees a
// frame turned off.
UID PrimaryFrame(IDataBase* db) {
  InterfacePtr<IMasterSpreadList> masters(db, db->GetRootUID(), IMasterSpreadList::kDefaultIID);
  InterfacePtr<IMasterSpread> ms(db, masters->GetNthMasterSpreadUID(0), IMasterSpread::kDefaultIID);
  return ms->GetPrimaryTextFrameUID();
}

TEST(K2PlugIns, LoadedPlugInServesItsClassesAndRespondsThenGoesAway) {
  OzResetSession();
  std::string error;
  EXPECT_FALSE(K2PlugInManager::LoadPlugIn("/no/such/module.pln", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(CmdUtils::CreateCommand(kTestCmdBoss), nullptr);  // absent: nothing, no crash

  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_TEST_PLUGIN, &error)) << error;
  EXPECT_TRUE(K2PlugInManager::IsLoaded(PluginID(0xA6702)));
  EXPECT_FALSE(K2PlugInManager::LoadPlugIn(OZ_TEST_PLUGIN, &error));  // once only

  IDataBase* db = NewDoc(true);
  ASSERT_TRUE(db);
  // The responder heard the new document before its masters and turned the frame off.
  InterfacePtr<IIntData> added(db, db->GetRootUID(), IID_ITESTDOCDATA);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Get(), 1001);
  EXPECT_FALSE(PrimaryFrame(db).IsValid());

  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kTestCmdBoss));
  ASSERT_TRUE(cmd);
  cmd->SetItemList(UIDList(db, db->GetRootUID()));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(7);
  // The command replaces the responder's 1001 with 7, and one undo must bring 1001 back.
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  EXPECT_EQ(added->Get(), 7);
  ASSERT_TRUE(OzUndo());
  EXPECT_EQ(added->Get(), 1001);

  // Its error strings and idle task.
  EXPECT_EQ(ErrorUtils::PMGetErrorString(0xA6780).GetUTF8(), "The thread does not exist.");
  EXPECT_EQ(ErrorUtils::PMGetErrorString(42).GetUTF8(), "The answer.");
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(43).IsEmpty());
  // RTLD_NOLOAD gives a handle only if the module is already in the process, and takes a reference
  // on it. That reference keeps starts callable after UnloadAll, until the dlclose below.
  void* module = dlopen(OZ_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  auto runs = reinterpret_cast<int32 (*)()>(dlsym(module, "K2TestIdleRuns"));
  ASSERT_TRUE(runs);
  int32 before = runs();
  EXPECT_EQ(OzRunIdle(999), 0);  // not yet due
  EXPECT_EQ(OzRunIdle(1), 1);
  EXPECT_EQ(OzRunIdle(1000, IIdleTask::kUserActive), 1);  // ran, but did nothing
  EXPECT_EQ(OzRunIdle(0), 1);                             // asked to come back at once
  EXPECT_EQ(OzRunIdle(499), 0);
  // Three passes returned 1, but the one with the user active did not count, so the counter rose
  // by 2.
  EXPECT_EQ(runs() - before, 2);

  auto starts = reinterpret_cast<int32 (*)()>(dlsym(module, "K2TestStarts"));
  K2PlugInManager::StartServices();
  K2PlugInManager::StartServices();  // once only
  EXPECT_EQ(starts(), 1);

  K2PlugInManager::UnloadAll();
  EXPECT_EQ(starts(), 101);
  EXPECT_EQ(OzInstalledIdleTaskCount(), 0);
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(42).IsEmpty());
  dlclose(module);
  EXPECT_FALSE(K2PlugInManager::IsLoaded(PluginID(0xA6702)));
  EXPECT_EQ(CmdUtils::CreateCommand(kTestCmdBoss), nullptr);
  IDataBase* plain = NewDoc(true);
  EXPECT_FALSE(InterfacePtr<IIntData>(plain, plain->GetRootUID(), IID_ITESTDOCDATA));
  EXPECT_TRUE(PrimaryFrame(plain).IsValid());
  // Let go before the session is reset; otherwise both would outlive it, to the end of the test.
  added.reset();
  cmd.reset();
  OzResetSession();
}

}  // namespace
