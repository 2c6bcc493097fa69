// Test support for the text-thread plug-in: the plug-in registered in the test's own
// process over a fresh host session, with documents, text frames, masters and threads.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StrandexInternal.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ISpread.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "oztest/Session.h"
#include "threads/IAutoFlowPrefsData.h"
#include "threads/ITextThreadList.h"
#include "threads/ITextThreadManager.h"
#include "threads/StrandexID.h"
#include "threads/TextThreadUtils.h"

namespace thrtest {

// Observes one subject for one protocol and keeps what it heard.
class Listener : public CObserver {
 public:
  using CObserver::CObserver;
  struct Heard {
    ClassID change;
    UID subject;
    PMIID protocol;
  };
  void Update(const ClassID& change, ISubject* subject, const PMIID& protocol, void*) override {
    fHeard.push_back(Heard{change, ::GetUID(subject), protocol});
  }
  std::vector<Heard> fHeard;
};

constexpr ClassID kListenerBoss{0xA67F0};
constexpr ImplementationID kListenerImpl{0xA67F0};

class ThreadHost : public oztest::SessionTest {
 public:
  static UIDRef Workspace(IDataBase* db) { return Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace(); }

 protected:
  void SetUp() override {
    // Everything but the responder: a fixture that wants the observer on new documents
    // registers it.
    strandex::RegisterThreadModel(kStrandexPluginID);
    strandex::RegisterThreadCommands(kStrandexPluginID);
    strandex::RegisterThreadManager(kStrandexPluginID);
    strandex::RegisterDocThreadObserver(kStrandexPluginID);
    strandex::RegisterStrandexSuites(kStrandexPluginID);
    K2ObjectModel::RegisterImpl<Listener>(kListenerImpl, kStrandexPluginID);
    K2ObjectModel::RegisterClass(kListenerBoss, kInvalidClass, {{IObserver::kDefaultIID, kListenerImpl}},
                                 kStrandexPluginID);
    OzTakeRecomposeRequests();
    SessionTest::SetUp();
  }
  void TearDown() override {
    ErrorUtils::PMClearGlobalErrorCode();
    OzTakeRecomposeRequests();
    if (InterfacePtr<IK2ServiceRegistry> registry{QueryServiceRegistry()}) registry->UnregisterPlugIn(kStrandexPluginID);
    SessionTest::TearDown();
    K2ObjectModel::UnregisterPlugIn(kStrandexPluginID);
  }

  // A new document through the host's command, with its master text frame option; `keep`
  // gets the command's data.
  static IDataBase* NewDocByCommand(int32 pages, int32 perSpread, bool masterFrame,
                                    InterfacePtr<INewDocCmdData>* keep = nullptr) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewDocCmdBoss));
    InterfacePtr<INewDocCmdData> data(cmd, INewDocCmdData::kDefaultIID);
    data->GetParams().pageCount = pages;
    data->GetParams().pagesPerSpread = perSpread;
    data->GetParams().masterTextFrame = masterFrame;
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) return nullptr;
    if (keep) *keep = data;
    return data->GetNewDocument().GetDataBase();
  }

  // A document of `pages` pages, `perSpread` to a spread, master "A" applied to all; it is
  // the front document and has nothing to undo.
  IDataBase* NewDoc(int32 pages = 1, int32 perSpread = 1) {
    IDataBase* db = NewDocByCommand(pages, perSpread, false);
    if (!db) return nullptr;
    LayoutUIUtils::OpenLayoutWindow(db);
    OzClearUndoHistory();
    db->ResetDirtyCounts();
    return db;
  }

  static UID Page(IDataBase* db, int32 n) { return Get<IPageList>(db, db->GetRootUID())->GetNthPageUID(n); }
  static UID Master(IDataBase* db, int32 n) {
    return Get<IMasterSpreadList>(db, db->GetRootUID())->GetNthMasterSpreadUID(n);
  }
  static UID MasterPage(IDataBase* db, int32 master, int32 n) {
    return Get<ISpread>(db, Master(db, master))->GetNthPageUID(n);
  }
  static InterfacePtr<ITextThreadList> List(IDataBase* db) {
    return InterfacePtr<ITextThreadList>(Workspace(db), ITextThreadList::kDefaultIID);
  }

  // A new master spread of one page (the document's second, third, ...).
  static UID NewMaster(IDataBase* db, int32 pages = 1) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    cmd->SetItemList(UIDList(db, db->GetRootUID()));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(pages);
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
    return cmd->GetItemList()->First();
  }
  static void ApplyMaster(IDataBase* db, UID page, UID master) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
    cmd->SetItemList(UIDList(db, page));
    InterfacePtr<IApplyMasterCmdData>(cmd, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(master);
    EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  }

  // A frame on the page (slot: its place across the page, 0..9), a text frame unless
  // `text` is false, joining frameList when given. Slot -1 puts it on the pasteboard.
  static UID NewFrame(IDataBase* db, UID page, int32 slot, UID frameList = kInvalidUID, bool text = true) {
    UID spread = Get<IHierarchy>(db, page)->GetParentUID();
    PMRect pr = LayoutUtils::GetBoundsInSpread(db, page);
    PMReal x = slot < 0 ? pr.right + 100 : pr.left + 10 + 50 * slot;
    InterfacePtr<ICommand> nf(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    nf->SetItemList(UIDList(db, Get<IHierarchy>(db, spread)->GetChildUID(0)));
    auto& p = InterfacePtr<INewFrameCmdData>(nf, INewFrameCmdData::kDefaultIID)->GetParams();
    p.bounds = PMRect(x, pr.top + 10, x + 40, pr.top + 50);
    p.textFrame = text;
    p.frameList = frameList;
    EXPECT_EQ(CmdUtils::ProcessCommand(nf), kSuccess);
    return nf->GetItemList()->First();
  }
  static UIDRef ListOf(IDataBase* db, UID item) { return TextThreadUtils::GetFrameListFromSplineItem(UIDRef(db, item)); }
  static InterfacePtr<IFrameList> Frames(IDataBase* db, UID item) {
    return InterfacePtr<IFrameList>(ListOf(db, item), IFrameList::kDefaultIID);
  }
  static InterfacePtr<ITextModel> StoryOf(IDataBase* db, UID item) {
    return InterfacePtr<ITextModel>(db, Frames(db, item)->GetTextModelUID(), ITextModel::kDefaultIID);
  }
  // The page items of the frame list's frames, in order.
  static std::vector<UID> ItemsOf(const UIDRef& list) {
    std::vector<UID> out;
    InterfacePtr<IFrameList> frames(list, IFrameList::kDefaultIID);
    for (int32 i = 0; frames && i < frames->GetFrameCount(); i++)
      out.push_back(Get<IHierarchy>(list.GetDataBase(), frames->GetNthFrameUID(i))->GetParentUID());
    return out;
  }

  static UID NewThread(IDataBase* db, const char* name, int16 makeDefault = 0) {
    UIDRef t;
    EXPECT_EQ(TextThreadUtils::CreateTextThread(&t, PMString(name), Workspace(db), makeDefault), kSuccess);
    return t.GetUID();
  }
  static void Bind(IDataBase* db, UID item, UID thread) {
    EXPECT_EQ(TextThreadUtils::SetItemTextThreadUID(UIDRef(db, item), thread, 0), kSuccess);
  }
  static void Orphan(IDataBase* db, UID item) {
    EXPECT_EQ(TextThreadUtils::ProcessSetThreadOrphanCmd(ListOf(db, item), 1), kSuccess);
  }

  // A listener attached to the object's subject for protocol (detached by Done).
  InterfacePtr<IObserver> Listen(const UIDRef& object, PMIID protocol) {
    InterfacePtr<IObserver> o(CreateObject2<IObserver>(kListenerBoss));
    InterfacePtr<ISubject> subject(object, ISubject::kDefaultIID);
    EXPECT_TRUE(subject);
    if (subject) subject->AttachObserver(o, protocol, IObserver::kDefaultIID);
    return o;
  }
  static void Done(const UIDRef& object, IObserver* o, PMIID protocol) {
    InterfacePtr<ISubject> subject(object, ISubject::kDefaultIID);
    if (subject) subject->DetachObserver(o, protocol, IObserver::kDefaultIID);
  }
  static std::vector<Listener::Heard>& Heard(IObserver* o) { return static_cast<Listener*>(o)->fHeard; }

};

}  // namespace thrtest
