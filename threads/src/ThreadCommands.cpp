// The thread commands: every change of the thread model goes through one of them, so undo
// and redo are the host's. Each fails the host's way (global error code 1, the host rolls
// it back) when its target or data is missing or its item list has the wrong length.
//
//   command               item list                         data
//   SetAutoFlowPrefsCmd   the workspace                      IAutoFlowPrefsData
//   NewTextThreadCmd      the document workspace -> thread   ITextThreadData, IBoolData
//                                                            (make the thread the default)
//   SetTextThreadCmd      one thread                         ITextThreadData
//   DeleteTextThreadCmd   one thread                         -
//   SetTextThreadUIDCmd   one frame list                     IUIDData (the thread),
//                                                            IBoolData (clear orphaned)
//   SetThreadOrphanCmd    one frame list                     IBoolData (orphaned)
//   NullCmd               the document                       -
#include "StrandexInternal.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "threads/IAutoFlowPrefsData.h"
#include "threads/ITextThreadList.h"

namespace strandex {

namespace {

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// Base of the thread commands: the item list and the document workspace's subject.
class ThreadCmd : public CCommand {
 public:
  using CCommand::CCommand;

 protected:
  IDataBase* ItemDataBase() const { return GetItemList()->GetDataBase(); }
  template <class T>
  InterfacePtr<T> OnlyItem(PMIID iid = T::kDefaultIID) const {
    const UIDList* items = GetItemList();
    if (items->Length() != 1 || !items->GetDataBase() || !items->First().IsValid()) return InterfacePtr<T>();
    return InterfacePtr<T>(items->GetDataBase(), items->First(), iid);
  }
  // The change on the subject of the item list's first object; nothing when it has none.
  void NotifyItem(ClassID change, PMIID protocol) {
    InterfacePtr<ISubject> subject(GetItemList()->GetRef(0), ISubject::kDefaultIID);
    if (subject) subject->Change(change, protocol, static_cast<ICommand*>(this));
  }
  // The change on the document workspace's subject, naming the changed object's subject;
  // nothing when either subject is gone.
  void NotifyWorkspace(ClassID change, const UIDRef& changed) {
    InterfacePtr<ISubject> ws(DocWorkspace(GetTarget()), ISubject::kDefaultIID);
    InterfacePtr<ISubject> named(changed, ISubject::kDefaultIID);
    if (ws && named) ws->ModelChange(change, IID_ITEXTTHREADLIST, static_cast<ICommand*>(this), named);
  }
};

class SetAutoFlowPrefsCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672a"); }
  void Do() override {
    const UIDList* items = GetItemList();
    InterfacePtr<IAutoFlowPrefsData> target(items->GetDataBase(), items->First(), IAutoFlowPrefsData::kDefaultIID);
    InterfacePtr<IAutoFlowPrefsData> mine(this, IAutoFlowPrefsData::kDefaultIID);
    if (!target || !mine) return Fail();
    target->SetMasterDefaultAutoTextFrameOn(mine->GetMasterDefaultAutoTextFrameOn());
    target->SetAutoPage(mine->GetAutoPage());
  }
  void DoNotify() override { NotifyItem(kStrandexAutoFlowPrefsChangedMessage, IID_IAUTOFLOWPREFSDATA); }
};

class NewTextThreadCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672b"); }
  void Do() override {
    IDataBase* db = ItemDataBase();
    InterfacePtr<ITextThreadList> list(db, GetItemList()->First(), ITextThreadList::kDefaultIID);
    if (!list) return Fail();
    InterfacePtr<IBoolData> makeDefault(this, IBoolData::kDefaultIID);
    InterfacePtr<ITextThreadData> name(this, ITextThreadData::kDefaultIID);
    InterfacePtr<ITextThreadData> thread(
        static_cast<ITextThreadData*>(CreateObject(db, kStrandexTextThreadBoss, ITextThreadData::kDefaultIID)));
    if (!thread) return Fail();
    UID uid = ::GetUID(thread);
    if (makeDefault && makeDefault->GetBool()) {
      fPrevious = list->GetDefaultTextThreadUID();
      list->SetDefaultTextThread(uid);
      // Only a thread: a default read from a damaged file may name a page or a frame.
      if (fPrevious.IsValid() && db->GetClass(fPrevious) == kStrandexTextThreadBoss) db->DeleteUID(fPrevious);
    } else {
      list->AddTextThread(uid);
    }
    if (name) thread->Set(name->GetThreadName());
    SetItemList(UIDList(db, uid));
  }
  void DoNotify() override { NotifyItem(kStrandexTextThreadCreatedMessage, IID_ITEXTTHREADLIST); }

 private:
  UID fPrevious;  // the default thread this one replaced, during Do
};

class SetTextThreadCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672c"); }
  void Do() override {
    auto thread = OnlyItem<ITextThreadData>();
    InterfacePtr<ITextThreadData> name(this, ITextThreadData::kDefaultIID);
    if (!thread || !name) return Fail();
    thread->Set(name->GetThreadName());
  }
  void DoNotify() override { NotifyWorkspace(kStrandexTextThreadRenamedMessage, GetItemList()->GetRef(0)); }
};

class DeleteTextThreadCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672d"); }
  void Do() override {
    IDataBase* db = ItemDataBase();
    const UIDList* items = GetItemList();
    UID uid = items->First();
    // Only a thread: any other object of the document is not this command's to delete.
    if (!db || items->Length() != 1 || !uid.IsValid() || db->GetClass(uid) != kStrandexTextThreadBoss) return Fail();
    InterfacePtr<ITextThreadList> list(DocWorkspace(GetTarget()), ITextThreadList::kDefaultIID);
    if (!list) return Fail();
    list->RemoveTextThread(uid);
    // A deleted default would leave the list naming an object that is gone.
    if (list->GetDefaultTextThreadUID() == uid) list->SetDefaultTextThread(kInvalidUID);
    db->DeleteUID(uid);
  }
  // The thread's subject went with it: there is nothing to name, so nothing is sent.
  void DoNotify() override { NotifyWorkspace(kStrandexTextThreadDeletedMessage, GetItemList()->GetRef(0)); }
};

class SetTextThreadUIDCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672e"); }
  void Do() override {
    auto link = OnlyItem<ITextThreadUID>();
    InterfacePtr<IUIDData> thread(this, IUIDData::kDefaultIID);
    if (!link || !thread) return Fail();
    link->SetUID(thread->GetUID());
    InterfacePtr<IBoolData> clearOrphan(this, IBoolData::kDefaultIID);
    if (clearOrphan && clearOrphan->GetBool())
      if (auto orphaned = OnlyItem<IBoolData>(IID_ITHREADORPHANED)) orphaned->Set(int16(0));
  }
  void DoNotify() override { NotifyItem(kStrandexTextThreadUIDChangedMessage, IID_ITEXTTHREADUID); }
};

class SetThreadOrphanCmd : public ThreadCmd {
 public:
  using ThreadCmd::ThreadCmd;
  PMString* CreateName() override { return new PMString("A672j"); }
  void Do() override {
    auto orphaned = OnlyItem<IBoolData>(IID_ITHREADORPHANED);
    InterfacePtr<IBoolData> value(this, IBoolData::kDefaultIID);
    if (!orphaned || !value) return Fail();
    orphaned->Set(value->GetBool());
  }
  void DoNotify() override { NotifyWorkspace(kStrandexThreadOrphanChangedMessage, GetItemList()->GetRef(0)); }
};

// Does nothing: processing it is what the document observer waits for.
class NullCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {}
};

template <class Impl>
void Command(ClassID cls, ImplementationID impl, std::vector<K2ImplEntry> data, PluginID owner) {
  K2ObjectModel::RegisterImpl<Impl>(impl, owner);
  data.insert(data.begin(), K2ImplEntry{ICommand::kDefaultIID, impl});
  K2ObjectModel::RegisterClass(cls, kInvalidClass, data, owner);
}

}  // namespace

void RegisterThreadCommands(PluginID owner) {
  const K2ImplEntry boolData{IBoolData::kDefaultIID, kBoolDataImpl};
  const K2ImplEntry uidData{IUIDData::kDefaultIID, kUIDDataImpl};
  const K2ImplEntry name{ITextThreadData::kDefaultIID, kStrandexTextThreadDataImpl};
  Command<SetAutoFlowPrefsCmd>(kStrandexSetAutoFlowPrefsCmdBoss, kStrandexSetAutoFlowPrefsCmdImpl,
                               {{IAutoFlowPrefsData::kDefaultIID, kStrandexAutoFlowPrefsDataImpl}}, owner);
  Command<NewTextThreadCmd>(kStrandexNewTextThreadCmdBoss, kStrandexNewTextThreadCmdImpl, {name, boolData}, owner);
  Command<SetTextThreadCmd>(kStrandexSetTextThreadCmdBoss, kStrandexSetTextThreadCmdImpl, {name}, owner);
  Command<DeleteTextThreadCmd>(kStrandexDeleteTextThreadCmdBoss, kStrandexDeleteTextThreadCmdImpl, {}, owner);
  Command<SetTextThreadUIDCmd>(kStrandexSetTextThreadUIDCmdBoss, kStrandexSetTextThreadUIDCmdImpl,
                               {uidData, boolData}, owner);
  Command<SetThreadOrphanCmd>(kStrandexSetThreadOrphanCmdBoss, kStrandexSetThreadOrphanCmdImpl, {boolData}, owner);
  Command<NullCmd>(kStrandexDeferredFlowCmdBoss, kStrandexNullCmdImpl, {}, owner);
  RegisterOverrideMasterFrameCmd(owner);
}

}  // namespace strandex
