// A command that sets a data interface of the session's workspace from the same interface on
// the command itself, as the plug-ins' settings commands do: Do keeps what it replaces and
// applies the command's data, Undo puts back what it kept, Redo applies again, and DoNotify
// tells the workspace's subject. A command names how its data is kept, put back and applied.
#pragma once
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/ISubject.h"

template <class Data>
class OzWorkspaceDataCmd : public CCommand {
 public:
  void Do() override {
    InterfacePtr<Data> target(Target());
    InterfacePtr<Data> mine(this, fIID);
    if (!target || !mine) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    Keep(*target);
    if (!Apply(*target, *mine)) ErrorUtils::PMSetGlobalErrorCode(kFailure);
  }
  void Undo() override {
    InterfacePtr<Data> target(Target());
    if (!target) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    Restore(*target);
  }
  void Redo() override {
    InterfacePtr<Data> target(Target());
    InterfacePtr<Data> mine(this, fIID);
    if (target && mine) Apply(*target, *mine);
  }
  void DoNotify() override {
    InterfacePtr<Data> target(Target());
    InterfacePtr<ISubject> subject(target, ISubject::kDefaultIID);
    if (subject) subject->ModelChange(fMessage, fIID, static_cast<ICommand*>(this));
  }

 protected:
  // `iid` is the data's interface on the workspace and on the command; `message` the change
  // the subject is told.
  OzWorkspaceDataCmd(K2Boss* boss, PMIID iid, ClassID message) : CCommand(boss), fIID(iid), fMessage(message) {
    SetItemList(UIDList(GetExecutionContextSession()->GetWorkspaceRef()));
  }
  virtual void Keep(const Data& target) = 0;
  virtual void Restore(Data& target) = 0;
  virtual bool Apply(Data& target, const Data& mine) = 0;  // false: the command fails

 private:
  Data* Target() const {
    const UIDList* items = GetItemList();
    IDataBase* db = items->GetDataBase();
    return db ? static_cast<Data*>(db->Instantiate(items->First(), fIID)) : nullptr;
  }
  PMIID fIID;
  ClassID fMessage;
};
