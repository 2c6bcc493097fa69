// The plug-in in the host: its error strings and alert list, the document file list kept in
// step with the document commands, the document's tag file and the PDF place options; and
// the module itself loaded as the host loads it.
#include <gtest/gtest.h>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IDialog.h"
#include "indesign/IGenericData.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IPDFPlacePrefs.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "mac/Files.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oz/OzApplication.h"
#include "oz/OzFile.h"
#include "SigiloTestSupport.h"
#include "oztest/Document.h"
#include "oztest/ScratchFolder.h"
#include "oztest/Session.h"
#include "tags/ISigiloFacade.h"
#include "tags/SigilumPlugIn.h"
#include "tags/XClasses.h"

namespace {

using sigilotest::FileOf;

// A command class that exists for the test alone. Its Do is empty, so when the file list is
// emptied after it runs, that can only come from the observer reacting to the command's class.
constexpr ClassID kEmptyListCmdBoss{307};
constexpr ImplementationID kEmptyListCmdImpl{0x1F4E8};
constexpr PluginID kTestOwner{0x1F4E8};

class NothingCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {}
};

// Registers the plug-in's classes straight into the test program and opens its resource file by
// hand; SigiloModule below has the host load the built module instead.
class SigiloPlugIn : public oztest::PlugInSessionTest {
 protected:
  SigiloPlugIn() : PlugInSessionTest(sigilo::RegisterAll, kSigiloPluginID) {}
  void SetUp() override {
    PlugInSessionTest::SetUp();
    fRes = OzOpenResFileAtPath(OZ_SIGILO_RSRC, fsRdPerm);
    ASSERT_GE(fRes, 0);
  }
  // Runs after a failed SetUp too, hence the test of fRes. The observer is detached while the
  // session still exists, whether or not the test attached it, and the test's own command class
  // goes last.
  void TearDown() override {
    sigilo::AttachDocListObserver(false);
    if (fRes >= 0) CloseResFile(fRes);
    sigilo_exit();
    PlugInSessionTest::TearDown();
    K2ObjectModel::UnregisterPlugIn(kTestOwner);
  }
  SInt16 fRes = -1;
};

TEST_F(SigiloPlugIn, ErrorStringsCoverExactlyThePlugInsRangeAndTheAlertListIsRegistered) {
  InterfacePtr<IErrorStringService> errors(CreateObject2<IErrorStringService>(kSigiloErrorStringBoss));
  ASSERT_TRUE(errors);
  // The range is the 256 codes from A8D00 to A8DFF; both ends and the neighbour outside each are
  // tried.
  for (auto [code, has] : {std::pair{0xA8D00, true}, {0xA8DFF, true}, {0xA8CFF, false}, {0xA8E00, false}})
    EXPECT_EQ(errors->HasUserErrorString(ErrorCode(code)), has) << std::hex << code;
  ASSERT_TRUE(sigilo_init());
  // Entry n of the list maps to 10000 + n - 1, so 4 gives 10003 and 7 gives 10006. 10003 and 10004
  // are the results an import returns for one message and for several.
  for (int32 n = 4; n <= 7; ++n) EXPECT_EQ(OzAlert::MapError(n), 10000 + n - 1);
  // A registered entry's code names its text.
  int32 code = OzAlert::OSErrToErrorCode(OzAlert::MapError(4), kSigiloPluginID.Get());
  EXPECT_TRUE(errors->HasUserErrorString(code));
  // rfind with position 0 tests for a prefix, so the string may go on after this sentence.
  EXPECT_EQ(errors->GetUserErrorString(code).GetUTF8().rfind("One error message was written into the imported text.", 0), 0u);
  // The facade's header names these two codes for its callers.
  EXPECT_EQ(code, kSigiloImportOneMessage);
  EXPECT_EQ(OzAlert::OSErrToErrorCode(OzAlert::MapError(5), kSigiloPluginID.Get()), kSigiloImportMessages);
}

TEST_F(SigiloPlugIn, TheDocumentFileListFollowsTheDocumentCommands) {
  K2ObjectModel::RegisterImpl<NothingCmd>(kEmptyListCmdImpl, kTestOwner);
  K2ObjectModel::RegisterClass(kEmptyListCmdBoss, kInvalidClass, {{ICommand::kDefaultIID, kEmptyListCmdImpl}},
                               kTestOwner);
  // Must be attached before the commands below are processed, since the list is kept in step by
  // observing them.
  sigilo::AttachDocListObserver(true);
  oztest::ScratchFolder scratch("sigilo-doclist");
  InterfacePtr<ISigilumDocFileList> list(QuerySigilumDocFileList());
  ASSERT_TRUE(list);
  OzRef<OzDocument> doc = oztest::NewLetterDocument("D");
  ASSERT_TRUE(doc);
  IDataBase* db = doc->GetDataBase();
  IDFile a = FileOf(scratch / "a.sgl"), b = FileOf(scratch / "b.sgl");
  list->AddDocFile(db, a);
  list->AddDocFile(db, b);
  ASSERT_TRUE(list->GetDocSysFile(db));
  // Adding b.sgl for a database that already has an entry is ignored. GetFile then reports a.sgl
  // even though the document has not been saved yet.
  EXPECT_TRUE(*list->GetDocSysFile(db) == a) << "the first file stays";
  OzFile tagFile;
  EXPECT_TRUE(XDocument(db).GetFile(tagFile));
  tstring name;
  tagFile.GetFileName(name);
  // The name is a Pascal string: the length byte 5, then "a.sgl". The literal is split so that the
  // "a" isn't taken as part of the hex escape.
  EXPECT_EQ(name.compare(reinterpret_cast<const unsigned char*>("\x05" "a.sgl")), 0);

  std::string saved = scratch / "saved.id";
  // Gives the document a file of its own before the list is emptied. Without the save, GetFile
  // would have nothing to fall back on when the entry is gone.
  ASSERT_EQ(DocumentSaveAs(db, saved), kSuccess);
  InterfacePtr<ICommand> empty(CmdUtils::CreateCommand(kEmptyListCmdBoss));
  ASSERT_EQ(CmdUtils::ProcessCommand(empty), kSuccess);
  EXPECT_FALSE(list->GetDocSysFile(db));
  EXPECT_TRUE(XDocument(db).GetFile(tagFile)) << "its own file, once saved";
  tagFile.GetFileName(name);
  EXPECT_EQ(name.compare(reinterpret_cast<const unsigned char*>("\x08" "saved.id")), 0);

  // The list was emptied above, so an entry is put back for the close command to remove; otherwise
  // the check after it would pass without proving anything.
  list->AddDocFile(db, a);
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(db, db->GetRootUID()));
  doc.reset();  // the close command takes the document's last reference
  ASSERT_EQ(CmdUtils::ProcessCommand(close), kSuccess);
  // Here db serves to look up an entry in the list; its document is closed.
  EXPECT_FALSE(list->GetDocSysFile(db)) << "a later document with the same database inherits nothing";

  InterfacePtr<ICommand> open(CmdUtils::CreateCommand(kOpenDocCmdBoss));
  InterfacePtr<IStringData>(open, IID_IOPENFILECMDDATA)->Set(PMString(saved.c_str()));
  ASSERT_EQ(CmdUtils::ProcessCommand(open), kSuccess);
  // The opened document is read from the command's item list, which the command fills while it is
  // processed. The observer has by then entered the document's file, with no AddDocFile call from
  // the test.
  IDataBase* opened = open->GetItemList()->GetDataBase();
  ASSERT_TRUE(list->GetDocSysFile(opened));
  EXPECT_TRUE(*list->GetDocSysFile(opened) == FileOf(saved));
  // Leaves no entry for the document opened here, which the test does not close.
  list->RemoveAll();
}

TEST_F(SigiloPlugIn, PDFImportOptionsChangeThePreferencesOnlyWhenTheyDiffer) {
  InterfacePtr<IPDFPlacePrefs> prefs(static_cast<IPDFPlacePrefs*>(QuerySessionPreferences(IID_IPDFPLACEPREFS)));
  ASSERT_TRUE(prefs);
  struct Case {
    long page, crop;
    // The rows run in order on the same preferences, and each one expects the state the row before
    // left. A page of 0 or -1 makes the call change nothing: the first row's crop 2 would be
    // stored as 5, yet it stays 0. Otherwise crops 0, 1, 2 and 3 are stored as 6, 0, 5 and 4. A
    // repeated row processes no command.
    int32 wantPage, wantCrop, commands;
  } cases[] = {{0, 2, 1, 0, 0}, {3, 1, 3, 0, 1}, {3, 1, 3, 0, 0}, {2, 0, 2, 6, 1}, {2, 2, 2, 5, 1}, {2, 3, 2, 4, 1},
               {2, 3, 2, 4, 0}, {-1, 3, 2, 4, 0}};
  for (const Case& c : cases) {
    // Compares the counter before and after the call, so commands processed earlier in the session
    // don't matter.
    int32 before = OzCmdProcessedCount();
    XApplication::SetPDFImportOptions(c.page, c.crop);
    EXPECT_EQ(OzCmdProcessedCount() - before, c.commands) << c.page << "," << c.crop;
    EXPECT_EQ(prefs->GetPageNumber(), c.wantPage) << c.page << "," << c.crop;
    EXPECT_EQ(prefs->GetCrop(), c.wantCrop) << c.page << "," << c.crop;
  }
}

// The module as the host loads it: its prefs on the session, its error strings, its list.
class SigiloModule : public oztest::SessionTest {
 protected:
  // The session is reset before the module is unloaded, because the module's preferences live on
  // it and their code must still be there when they are released.
  void TearDown() override {
    OzResetSession();
    K2PlugInManager::UnloadAll();
    SessionTest::TearDown();
  }
};

TEST_F(SigiloModule, LoadsWithItsPreferencesErrorStringsAndDocumentFileList) {
  std::string error;
  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_SIGILO, &error)) << error;
  EXPECT_TRUE(K2PlugInManager::IsLoaded(kSigiloPluginID));
  // Asked for as plain IPMUnknown, since the test needs to know just that the loaded module added
  // the interface to the session; the file list on the application is checked the same way.
  InterfacePtr<IPMUnknown> prefs(QuerySessionPreferences(IID_ISIGILUMPREFS));
  EXPECT_TRUE(prefs);
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  EXPECT_TRUE(InterfacePtr<IPMUnknown>(app, IID_ISIGILUMDOCFILELIST));
  EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorCode(0xA8DFF)).GetUTF8().empty(), false);
  // The code just past the plug-in's range gives an empty string, which shows that its error
  // service doesn't answer for codes of others.
  EXPECT_TRUE(ErrorUtils::PMGetErrorString(ErrorCode(0xA8E00)).GetUTF8().empty());
}

TEST_F(SigiloModule, ThePreferencesPanelsCreatorIsAProviderOfThePanelService) {
  std::string error;
  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_SIGILO, &error)) << error;
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  ASSERT_TRUE(registry);
  bool found = false;
  // Other panels may be registered with the same service and in any order, so the provider is
  // found by its class and not by a fixed position.
  for (int32 n = 0; n < registry->GetServiceProviderCount(kPrefsPanelService); ++n) {
    if (registry->GetNthServiceProviderClass(kPrefsPanelService, n) != kSigiloPrefsCreatorBoss) continue;
    InterfacePtr<IK2ServiceProvider> provider(registry->QueryNthServiceProvider(kPrefsPanelService, n));
    ASSERT_TRUE(provider);
    InterfacePtr<IPanelCreator> creator(static_cast<IPanelCreator*>(provider->QueryInterface(IPanelCreator::kDefaultIID)));
    ASSERT_TRUE(creator);
    // The two IDs together lead to the panel: the resource, and the plug-in whose resources hold
    // it.
    EXPECT_EQ(creator->GetPanelRsrcID(), kSigiloPrefsPanelRsrcID);
    EXPECT_EQ(creator->GetPanelPluginID(), kSigiloPluginID);
    found = true;
  }
  // Without this the test would pass when no provider matched, because the checks in the loop
  // would not have run.
  EXPECT_TRUE(found);
}

}  // namespace
