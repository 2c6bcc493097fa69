// The thread model's data: a thread's name, the document's thread list, a frame list's
// thread link and the auto-flow preferences, each in a plain form for commands and a
// persistent form for the document. Persistent forms mark themselves changed before every
// change, so undo and saving are the host's.
//
// Stream forms (IPMStream.h: big-endian, no version, no padding):
//   PersistTextThreadList      4 bytes  the default thread, a UID reference (0: none)
//                              4 bytes  n, the thread count (int32)
//                              4n bytes the threads, UID references, first to last
//   PersistAutoFlowPrefsData   2 bytes  MasterDefaultAutoTextFrameOn (16-bit boolean)
//                              2 bytes  AutoPage (int16, read back sign-extended)
//   PersistTextThreadData      1 byte   the name's translatable flag, then
//                              4 bytes  m, its length in UTF-16 units, and 2m bytes of units
//   PersistBoolData            2 bytes  the orphaned flag (16-bit boolean)
//   PersistUIDRefData          4 bytes  the bound thread, a UID reference (0: unbound)
#include <algorithm>
#include <type_traits>
#include <vector>

#include "StrandexInternal.h"
#include "indesign/CPersistUIDRefData.h"
#include "indesign/HostIDs.h"
#include "indesign/IGenericData.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "threads/IAutoFlowPrefsData.h"
#include "threads/ITextThreadList.h"

namespace strandex {

namespace {

template <bool kPersist, class T>
using DataBase = std::conditional_t<kPersist, CPMPersist<T>, CPMUnknown<T>>;

// TextThreadData and PersistTextThreadData.
template <bool kPersist>
class TextThreadDataT : public DataBase<kPersist, ITextThreadData> {
 public:
  using DataBase<kPersist, ITextThreadData>::DataBase;
  void Set(const PMString& name) override {
    if constexpr (kPersist) this->PreDirty(kStrandexPersistTextThreadDataImpl);
    fName = name;
    fName.Translate();
  }
  const PMString& GetThreadName() const override { return fName; }
  void ReadWrite(IPMStream* s, ImplementationID) {
    if constexpr (kPersist) fName.ReadWrite(s);
  }

 private:
  PMString fName;  // empty in a new thread
};

class PersistTextThreadList : public CPMPersist<ITextThreadList> {
 public:
  using CPMPersist::CPMPersist;
  int32 GetTextThreadCount() const override { return int32(fThreads.size()); }
  int32 GetTextThreadIndex(const UID& thread) const override {
    auto it = std::find(fThreads.begin(), fThreads.end(), thread);
    return it == fThreads.end() ? -1 : int32(it - fThreads.begin());
  }
  int32 GetTextThreadIndex(const PMString& name) const override {
    IDataBase* db = GetDataBaseOfBoss();
    if (name.IsEmpty() || !db) return -1;
    for (int32 i = GetTextThreadCount() - 1; i >= 0; i--) {
      InterfacePtr<ITextThreadData> data(db, fThreads[size_t(i)], ITextThreadData::kDefaultIID);
      if (data && data->GetThreadName().Compare(false, name) == 0) return i;
    }
    return -1;
  }
  UID GetNthTextThreadUID(int32 n) const override {
    return n >= 0 && n < GetTextThreadCount() ? fThreads[size_t(n)] : kInvalidUID;
  }
  ITextThreadData* QueryNthTextThread(int32 n) const override {
    IDataBase* db = GetDataBaseOfBoss();
    if (!db || n < 0 || n >= GetTextThreadCount()) return nullptr;
    return static_cast<ITextThreadData*>(db->Instantiate(fThreads[size_t(n)], ITextThreadData::kDefaultIID));
  }
  void AddTextThread(const UID& thread) override {
    if (GetTextThreadIndex(thread) >= 0) return;
    PreDirty(kStrandexPersistTextThreadListImpl);
    fThreads.push_back(thread);
  }
  void RemoveTextThread(const UID& thread) override {
    int32 at = GetTextThreadIndex(thread);
    if (at < 0) return;
    PreDirty(kStrandexPersistTextThreadListImpl);
    fThreads.erase(fThreads.begin() + at);
  }
  void SetDefaultTextThread(const UID& thread) override {
    if (thread == fDefault) return;
    PreDirty(kStrandexPersistTextThreadListImpl);
    fDefault = thread;
  }
  UID GetDefaultTextThreadUID() const override { return fDefault; }

  void ReadWrite(IPMStream* s, ImplementationID) override {
    s->XferReference(fDefault);
    int32 n = GetTextThreadCount();
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (UID& u : fThreads) s->XferReference(u);
      return;
    }
    // A damaged count must not ask for a huge block: room grows with what is really there.
    fThreads.clear();
    fThreads.reserve(size_t(std::clamp<int32>(n, 0, 1024)));
    for (int32 i = 0; i < n && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
      UID u;
      s->XferReference(u);
      if (s->GetStreamState() != IPMStream::kStreamStateGood) break;
      // A damaged list may name a thread twice, or the default too: each is kept once.
      if (u == fDefault || std::find(fThreads.begin(), fThreads.end(), u) != fThreads.end()) continue;
      fThreads.push_back(u);
    }
  }

 private:
  UID fDefault;               // the default thread, not in fThreads
  std::vector<UID> fThreads;  // the other threads, no UID twice
};

class PersistUIDRefData : public CPersistUIDRefData<ITextThreadUID> {
 public:
  using CPersistUIDRefData::CPersistUIDRefData;
};

// A frame list's orphaned flag.
class PersistBoolData : public CPMPersist<IBoolData> {
 public:
  using CPMPersist::CPMPersist;
  void Set(bool v) override {
    PreDirty(kStrandexPersistBoolDataImpl);
    fFlag = v ? 1 : 0;
  }
  bool Get() const override { return fFlag != 0; }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferBool(fFlag); }

 private:
  bool16 fFlag = 0;
};

// AutoFlowPrefsData and PersistAutoFlowPrefsData.
template <bool kPersist>
class AutoFlowPrefsDataT : public DataBase<kPersist, IAutoFlowPrefsData> {
 public:
  using DataBase<kPersist, IAutoFlowPrefsData>::DataBase;
  void SetMasterDefaultAutoTextFrameOn(int16 on) override {
    if constexpr (kPersist) this->PreDirty(kStrandexPersistAutoFlowPrefsDataImpl);
    fMasterFrame = on;
  }
  int16 GetMasterDefaultAutoTextFrameOn() const override { return fMasterFrame; }
  using AutoPageType = IAutoFlowPrefsData::AutoPageType;
  void SetAutoPage(AutoPageType mode) override {
    if constexpr (kPersist) this->PreDirty(kStrandexPersistAutoFlowPrefsDataImpl);
    fAutoPage = int16(mode);
  }
  AutoPageType GetAutoPage() const override { return AutoPageType(int32(fAutoPage)); }
  void ReadWrite(IPMStream* s, ImplementationID) {
    if constexpr (kPersist) {
      bool16 masterFrame = fMasterFrame;
      int16 autoPage = fAutoPage;
      s->XferBool(masterFrame);
      s->XferInt16(autoPage);
      // A record cut short stores no values: the ones there stay (for a document read, the
      // defaults) rather than zeros, which would turn page insertion off.
      if (s->IsReading() && s->GetStreamState() != IPMStream::kStreamStateGood) return;
      fMasterFrame = masterFrame;
      fAutoPage = autoPage;
    }
  }

 private:
  bool16 fMasterFrame = 0;                  // MasterDefaultAutoTextFrameOn
  int16 fAutoPage = int16(IAutoFlowPrefsData::kAutoPageStory);  // AutoPage
};

}  // namespace

void RegisterThreadModel(PluginID owner) {
  using M = K2ObjectModel;
  // The commands' data (ThreadCommands.cpp) serve in classes registered there.
  M::RegisterImpl<TextThreadDataT<false>>(kStrandexTextThreadDataImpl, owner);
  M::RegisterImpl<AutoFlowPrefsDataT<false>>(kStrandexAutoFlowPrefsDataImpl, owner);
  M::RegisterClass(kStrandexTextThreadBoss, kInvalidClass,
                   {K2Impl<TextThreadDataT<true>>(ITextThreadData::kDefaultIID, kStrandexPersistTextThreadDataImpl),
                    {ISubject::kDefaultIID, kCSubjectImpl}},
                   owner);
  M::RegisterAddIn(kDocWorkspaceBoss,
                   {K2Impl<PersistTextThreadList>(ITextThreadList::kDefaultIID, kStrandexPersistTextThreadListImpl),
                    K2Impl<AutoFlowPrefsDataT<true>>(IAutoFlowPrefsData::kDefaultIID,
                                                     kStrandexPersistAutoFlowPrefsDataImpl)},
                   owner);
  M::RegisterAddIn(kSessionWorkspaceBoss, {{IAutoFlowPrefsData::kDefaultIID, kStrandexPersistAutoFlowPrefsDataImpl}},
                   owner);
  M::RegisterAddIn(kFrameListBoss,
                   {K2Impl<PersistUIDRefData>(ITextThreadUID::kDefaultIID, kStrandexPersistUIDRefDataImpl),
                    K2Impl<PersistBoolData>(IID_ITHREADORPHANED, kStrandexPersistBoolDataImpl)},
                   owner);
}

}  // namespace strandex
