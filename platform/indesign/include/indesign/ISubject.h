// Subjects and observers. An observer attaches to a subject for a protocol (an interface
// id naming what changes) under its attach id (which of its boss's observers it is); the
// subject then calls Update for every change of that protocol.
//
// Command notifications are the exception: before and after every command, each observer
// attached to the target's subject (for any protocol) hears it exactly once, the two in
// matched pairs, nested for nested commands; an observer that attached in between does not
// get the after-notification of a command whose before-notification it missed.
#pragma once
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IPMUnknown.h"
#include "indesign/K2Export.h"

class ISubject;
class ICommand;

class IObserver : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IOBSERVER;
  virtual void AutoAttach() = 0;
  virtual void AutoDetach() = 0;
  // theChange: the change id; changedBy: for command notifications the ICommand.
  virtual void Update(const ClassID& theChange, ISubject* theSubject, const PMIID& protocol, void* changedBy) = 0;
};

class ISubject : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISUBJECT;
  virtual void AttachObserver(IObserver* observer, const PMIID& protocol, const PMIID& attachIID) = 0;
  virtual void DetachObserver(IObserver* observer, const PMIID& protocol, const PMIID& attachIID) = 0;
  virtual bool IsAttached(IObserver* observer, const PMIID& protocol, const PMIID& attachIID) const = 0;
  // Tells every observer attached for protocol.
  virtual void Change(const ClassID& theChange, const PMIID& protocol, void* changedBy = nullptr) = 0;
  // The same, as the model announces a change of one of its objects. Sent on another
  // object's subject (a document workspace's) it may name the changed object's subject,
  // which observers then get as theSubject.
  virtual void ModelChange(const ClassID& theChange, const PMIID& protocol, void* changedBy = nullptr,
                           ISubject* changedSubject = nullptr) = 0;
  // Host: the before- (begin true) or after-notification of a command.
  virtual void CommandChange(const ClassID& theChange, ICommand* cmd, bool begin) = 0;
  virtual int32 CountObservers() const = 0;
};

// Substitute control: the protocols the observer is attached for under attachIID, in the
// order it attached.
K2_API std::vector<PMIID> OzAttachedProtocols(const ISubject* subject, const IObserver* observer,
                                              const PMIID& attachIID);

// Base of observer implementations; attachIID is the interface id the observer is
// registered under on its boss.
class CObserver : public CPMUnknown<IObserver> {
 public:
  explicit CObserver(K2Boss* boss, PMIID attachIID = IObserver::kDefaultIID)
      : CPMUnknown<IObserver>(boss), fAttachIID(attachIID) {}
  void AutoAttach() override {}
  void AutoDetach() override {}

 private:
  PMIID fAttachIID;
};
