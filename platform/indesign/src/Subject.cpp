// Subjects: observers by protocol, command notifications paired per observer.
#include <algorithm>
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IDataBase.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

// Keeps the observers attached to one boss, each entry with a protocol and an attach IID, and
// tells them of changes. An ordinary change goes to the entries of its protocol. A command change
// comes as two calls, and the begin call records whom it told so that the end call can reach the
// same observers. Both paths end in Deliver, which skips an observer whose boss is gone or
// deleted; observer pointers are held raw, so that check must come before any use of one.
struct Attachment {
  IObserver* observer;
  PMIID protocol;
  PMIID attachIID;
};

class CSubject : public CPMUnknown<ISubject> {
 public:
  using CPMUnknown<ISubject>::CPMUnknown;

  void AttachObserver(IObserver* o, const PMIID& protocol, const PMIID& attachIID) override {
    // The same triple is kept once, so a single detach ends it. One observer under two protocols
    // makes two entries.
    if (!o || IsAttached(o, protocol, attachIID)) return;
    fAttached.push_back(Attachment{o, protocol, attachIID});
  }
  void DetachObserver(IObserver* o, const PMIID& protocol, const PMIID& attachIID) override {
    std::erase_if(fAttached, [&](const Attachment& a) {
      return a.observer == o && a.protocol == protocol && a.attachIID == attachIID;
    });
  }
  bool IsAttached(IObserver* o, const PMIID& protocol, const PMIID& attachIID) const override {
    return std::any_of(fAttached.begin(), fAttached.end(), [&](const Attachment& a) {
      return a.observer == o && a.protocol == protocol && a.attachIID == attachIID;
    });
  }
  void Change(const ClassID& theChange, const PMIID& protocol, void* changedBy) override {
    ModelChange(theChange, protocol, changedBy, nullptr);
  }
  void ModelChange(const ClassID& theChange, const PMIID& protocol, void* changedBy, ISubject* named) override {
    k2::NoteAnnouncement(Boss()->GetDataBase(), Boss()->GetUID(), theChange, protocol, changedBy, ::GetUID(named));
    auto snapshot = fAttached;  // observers may attach or detach while being told
    for (auto& a : snapshot) {
      if (a.protocol != protocol || !StillAttached(a)) continue;
      Deliver(a, theChange, protocol, changedBy, named);
    }
  }
  void CommandChange(const ClassID& theChange, ICommand* cmd, bool begin) override {
    if (begin) {
      // Each observer once, under the first protocol it attached for.
      std::vector<Attachment> told;
      for (auto& a : fAttached) {
        bool seen = std::any_of(told.begin(), told.end(), [&](const Attachment& t) {
          return t.observer == a.observer && t.attachIID == a.attachIID;
        });
        if (!seen) told.push_back(a);
      }
      // The record is stored before anyone is told, because an observer may run commands that
      // announce themselves here in turn. The loop below walks the local list, which such nested
      // calls cannot move.
      fPending.push_back(Pending{cmd, told});
      for (auto& a : told)
        if (StillAttached(a)) Deliver(a, theChange, a.protocol, cmd);
      return;
    }
    // Searched from the back, so that the latest begin of a command is closed first. An end
    // without a begin tells nobody.
    auto it = std::find_if(fPending.rbegin(), fPending.rend(), [&](const Pending& p) { return p.cmd == cmd; });
    if (it == fPending.rend()) return;
    std::vector<Attachment> told = std::move(it->told);
    // A reverse iterator's base() lies one past its element, hence the std::next: for the last of
    // three records it gives index 2. The record goes before delivery, since observers may change
    // fPending.
    fPending.erase(std::next(it).base());
    for (auto& a : told)
      if (StillAttached(a)) Deliver(a, theChange, a.protocol, cmd);
  }
  int32 CountObservers() const override { return int32(fAttached.size()); }
  std::vector<PMIID> ProtocolsOf(const IObserver* o, const PMIID& attachIID) const {
    std::vector<PMIID> out;
    for (auto& a : fAttached)
      if (a.observer == o && a.attachIID == attachIID) out.push_back(a.protocol);
    return out;
  }

 private:
  struct Pending {
    ICommand* cmd;
    std::vector<Attachment> told;
  };
  // The protocol is not compared: an observer counts as attached while an entry with its attach
  // IID remains.
  bool StillAttached(const Attachment& a) const {
    return std::any_of(fAttached.begin(), fAttached.end(), [&](const Attachment& b) {
      return b.observer == a.observer && b.attachIID == a.attachIID;
    });
  }
  void Deliver(const Attachment& a, const ClassID& theChange, const PMIID& protocol, void* changedBy,
               ISubject* named = nullptr) {
    K2Boss* boss = k2::LiveObserverBoss(a.observer);
    if (!boss) return;  // its boss is gone
    // A deleted object hears nothing until undo gives it back.
    if (boss->GetDataBase() && boss->GetUID().IsValid() && boss->GetDataBase()->GetBoss(boss->GetUID()) != boss) return;
    // When another subject is named, the observer is given that one in place of this.
    a.observer->Update(theChange, named ? named : this, protocol, changedBy);
  }
  std::vector<Attachment> fAttached;
  std::vector<Pending> fPending;
};

}  // namespace

std::vector<PMIID> OzAttachedProtocols(const ISubject* subject, const IObserver* observer, const PMIID& attachIID) {
  // Every subject of the substitute is a CSubject.
  return subject ? static_cast<const CSubject*>(subject)->ProtocolsOf(observer, attachIID) : std::vector<PMIID>();
}

void k2::RegisterSubject() { K2ObjectModel::RegisterImpl<CSubject>(kCSubjectImpl); }
