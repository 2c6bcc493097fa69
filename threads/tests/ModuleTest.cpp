// The Strandex module as the host loads it, reached as other plug-ins reach it: by class
// and interface ids, and the thread manager through a declaration of its slots of their
// own. Without the module every one of those yields nothing.
#include <gtest/gtest.h>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "oztest/Session.h"
#include "threads/ITextThreadList.h"
#include "threads/ITextThreadManager.h"
#include "threads/StrandexID.h"
#include "oztest/Frames.h"

// The manager as the tagged-text plug-in declares it. Not in the unnamed namespace: there an
// optimised build would find no override and abort the call.
namespace strandextest_foreign {
// Only the slot order matters.
class ThreadManagerSlots : public IPMUnknown {
 public:
  virtual void Slot1(const UID&, UIDList*, const UID&) const = 0;
  virtual bool16 Slot2(const UID&, const UID&) const = 0;
  virtual UID FindAutoThreadFrameListUIDOnPage(const UID& page, const UID& thread) const = 0;
  virtual UID Slot4(const UIDRef&) const = 0;
  virtual UID Slot5(const UID&) const = 0;
  virtual bool16 Slot6(const UIDRef&) const = 0;
  virtual UID Slot7(const UIDRef&) const = 0;
  virtual UID Slot8(const void*) const = 0;
  virtual UID GetTextThreadUID(const IFrameList* frameList) const = 0;
  virtual UID GetDefaultAutoTextThreadUID() const = 0;
  virtual void Slot11(const IFrameList*) const = 0;
  virtual bool16 IsOrphaned(const UIDRef& item) const = 0;
};
}  // namespace strandextest_foreign

namespace {

using strandextest_foreign::ThreadManagerSlots;
constexpr PMIID kManagerIID{0xA6718};

// The manager of a document as the other plug-in holds it. Its declaration is not the
// module's, by design, so the sanitizer's check of the object's type stays off for the calls.
#define OZ_FOREIGN_CALL __attribute__((no_sanitize("vptr")))
class ForeignManager {
 public:
  explicit ForeignManager(IDataBase* db) : fP(db, db->GetRootUID(), kManagerIID) {}
  explicit operator bool() const { return bool(fP); }
  OZ_FOREIGN_CALL UID FindAutoThreadFrameListUIDOnPage(UID page, UID thread) const {
    return Slots()->FindAutoThreadFrameListUIDOnPage(page, thread);
  }
  OZ_FOREIGN_CALL UID GetTextThreadUID(const IFrameList* frameList) const { return Slots()->GetTextThreadUID(frameList); }
  OZ_FOREIGN_CALL UID GetDefaultAutoTextThreadUID() const { return Slots()->GetDefaultAutoTextThreadUID(); }
  OZ_FOREIGN_CALL bool16 IsOrphaned(const UIDRef& item) const { return Slots()->IsOrphaned(item); }

 private:
  OZ_FOREIGN_CALL ThreadManagerSlots* Slots() const { return reinterpret_cast<ThreadManagerSlots*>(fP.get()); }
  InterfacePtr<IPMUnknown> fP;
};

class StrandexModule : public oztest::SessionTest {
 protected:
  void TearDown() override {
    ErrorUtils::PMClearGlobalErrorCode();
    OzClearUndoHistory();
    OzResetSession();  // the documents go before the module
    K2PlugInManager::UnloadAll();
    SessionTest::TearDown();
  }
  void Load() {
    std::string error;
    ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_STRANDEX, &error)) << error;
  }
  IDataBase* NewDoc() {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    return data->GetNewDocument().GetDataBase();
  }
  // A text frame on the document's first page; its page item.
  UID NewTextFrame(IDataBase* db) {
    return oztest::NewFrame(db, oztest::FirstSpreadLayer(db), PMRect(-200, -300, -100, -200), true);
  }
  static UID FrameListOf(IDataBase* db, UID item) {
    UID mc = Get<IGraphicFrameData>(db, item)->GetTextContentUID();
    return Get<IMultiColumnTextFrame>(db, mc)->GetFrameListUID();
  }
  static UIDRef Workspace(IDataBase* db) { return Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace(); }
};

TEST_F(StrandexModule, AbsentModuleYieldsNoInterfaceAndNoCommand) {
  IDataBase* db = NewDoc();
  UID frame = NewTextFrame(db);
  EXPECT_FALSE(ForeignManager(db));
  EXPECT_EQ(InterfacePtr<ITextThreadManager>(QueryTextThreadManager(db)), nullptr);
  EXPECT_EQ(InterfacePtr<ITextThreadManager>(QueryTextThreadManager(nullptr)), nullptr);
  EXPECT_EQ(InterfacePtr<IPMUnknown>(Workspace(db), IID_ITEXTTHREADLIST), nullptr);
  EXPECT_EQ(InterfacePtr<IPMUnknown>(Workspace(db), IID_IAUTOFLOWPREFSDATA), nullptr);
  EXPECT_EQ(InterfacePtr<IPMUnknown>(db, FrameListOf(db, frame), IID_ITEXTTHREADUID), nullptr);
  EXPECT_EQ(InterfacePtr<IPMUnknown>(db, FrameListOf(db, frame), IID_ITHREADORPHANED), nullptr);
  for (ClassID cls : {kStrandexNewTextThreadCmdBoss, kStrandexSetTextThreadUIDCmdBoss, kStrandexDeferredFlowCmdBoss})
    EXPECT_EQ(InterfacePtr<ICommand>(CmdUtils::CreateCommand(cls)), nullptr) << cls.Get();
}

TEST_F(StrandexModule, OtherPlugInsReachTheManagerByIdAndSlot) {
  Load();
  IDataBase* db = NewDoc();
  UID frame = NewTextFrame(db);
  UID page = Get<IPageList>(db, db->GetRootUID())->GetNthPageUID(0);
  ForeignManager managerSlots(db);
  ASSERT_TRUE(managerSlots);
  const ForeignManager* manager = &managerSlots;

  // The default thread, named from the module's own texts.
  UID def = manager->GetDefaultAutoTextThreadUID();
  ASSERT_TRUE(def.IsValid());
  EXPECT_EQ(manager->GetDefaultAutoTextThreadUID(), def);
  EXPECT_EQ(InterfacePtr<ITextThreadData>(db, def, IID_ITEXTTHREADDATA)->GetThreadName().GetUTF8(),
            "Default Thread");

  InterfacePtr<ICommand> bind(CmdUtils::CreateCommand(kStrandexSetTextThreadUIDCmdBoss));
  ASSERT_TRUE(bind);
  bind->SetItemList(UIDList(db, FrameListOf(db, frame)));
  InterfacePtr<IUIDData>(bind, IUIDData::kDefaultIID)->Set(db, def);
  ASSERT_EQ(CmdUtils::ProcessCommand(bind), kSuccess);
  PMString step = OzUndoStepName(0);
  step.Translate();
  EXPECT_EQ(step.GetUTF8(), "Apply Text Thread");

  InterfacePtr<IFrameList> list(db, FrameListOf(db, frame), IFrameList::kDefaultIID);
  EXPECT_EQ(manager->GetTextThreadUID(list), def);
  EXPECT_EQ(manager->FindAutoThreadFrameListUIDOnPage(page, def), FrameListOf(db, frame));
  EXPECT_FALSE(manager->IsOrphaned(UIDRef(db, frame)));

  InterfacePtr<ICommand> orphan(CmdUtils::CreateCommand(kStrandexSetThreadOrphanCmdBoss));
  orphan->SetItemList(UIDList(db, FrameListOf(db, frame)));
  InterfacePtr<IBoolData>(orphan, IBoolData::kDefaultIID)->Set(true);
  ASSERT_EQ(CmdUtils::ProcessCommand(orphan), kSuccess);
  EXPECT_TRUE(manager->IsOrphaned(UIDRef(db, frame)));
  EXPECT_EQ(manager->FindAutoThreadFrameListUIDOnPage(page, def), kInvalidUID);
}

TEST_F(StrandexModule, TheLoadedModuleWatchesNewDocumentsAndNamesItsErrors) {
  Load();
  IDataBase* db = NewDoc();
  InterfacePtr<ISubject> subject(db, db->GetRootUID(), ISubject::kDefaultIID);
  InterfacePtr<IObserver> observer(db, db->GetRootUID(), IID_IDOCTHREADOBSERVER);
  ASSERT_TRUE(observer);
  EXPECT_TRUE(subject->IsAttached(observer, IID_ISPREADLIST, IID_IDOCTHREADOBSERVER));
  EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorCode(0xA6782)).GetUTF8(), "The object is not a text thread.");
  EXPECT_EQ(ErrorUtils::PMGetErrorString(ErrorCode(0xA6785)).GetUTF8(), "That is not a page-insertion mode.");
}

}  // namespace
