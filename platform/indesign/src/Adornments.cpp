// Page-item adornment lists and the commands that add and remove adornments.
//
// Stream form of an adornment list: int32 count, then per adornment int32 class id and
// int32 draw order. A count that the stream cannot hold reads as an empty list.
#include <algorithm>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/IPageItemAdornmentList.h"
#include "indesign/K2Registry.h"

namespace {

constexpr ImplementationID kPageItemAdornmentListImpl{0x1F3A0};
constexpr ImplementationID kClassIDDataImpl{0x1F3A1};
constexpr ImplementationID kAddAdornmentCmdImpl{0x1F3A2};
constexpr ImplementationID kRemoveAdornmentCmdImpl{0x1F3A3};

// Entries keep the order in which they were added. Both changing methods return early when nothing
// would change and call PreDirty while fList still has its old content; keep that order in new
// methods.
class PageItemAdornmentList : public CPMPersist<IPageItemAdornmentList> {
 public:
  using CPMPersist::CPMPersist;
  std::vector<ClassID> GetAdornments(int32 drawOrder) const override {
    std::vector<ClassID> out;
    for (auto& e : fList)
      if (e.order == drawOrder) out.push_back(e.cls);
    return out;
  }
  bool HasAdornment(ClassID adornment) const override {
    return std::any_of(fList.begin(), fList.end(), [&](const Entry& e) { return e.cls == adornment; });
  }
  void AddAdornment(ClassID adornment, int32 drawOrder) override {
    // A class is held once whatever its draw order: adding one that is already listed under
    // another order leaves the old order in place.
    if (HasAdornment(adornment)) return;
    PreDirty();
    fList.push_back(Entry{adornment, drawOrder});
  }
  void RemoveAdornment(ClassID adornment) override {
    if (!HasAdornment(adornment)) return;
    PreDirty();
    std::erase_if(fList, [&](const Entry& e) { return e.cls == adornment; });
  }
  // The same transfers serve both directions: n starts as the list's size and, on reading, is
  // replaced by the stream's count.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(fList.size());
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (auto& e : fList) {
        k2::XferFields(s, e.cls, e.order);
      }
      return;
    }
    // Entries are gathered aside, and the stream state is tested before each one, so a huge count
    // stops at the first failed transfer instead of running to n.
    std::vector<Entry> read;
    for (int32 i = 0; i < n && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
      Entry e;
      k2::XferFields(s, e.cls, e.order);
      read.push_back(e);
    }
    // A negative count skips the loop and ends here. After a failure even the entries that were
    // read whole are dropped, so the list is either complete or empty.
    if (n < 0 || s->GetStreamState() != IPMStream::kStreamStateGood) read.clear();
    fList = std::move(read);
  }

 private:
  struct Entry {
    ClassID cls;
    int32 order = 0;
  };
  std::vector<Entry> fList;
};

// Carries the adornment class for the commands below. It sits on the same boss as the command,
// which is how Do reaches it through this.
class ClassIDData : public CPMUnknown<IClassIDData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(ClassID cls) override { fClass = cls; }
  ClassID GetClassID() const override { return fClass; }

 private:
  ClassID fClass;
};

// One body for both commands: kAdd picks the action, and each instantiation is registered under
// its own implementation ID.
template <bool kAdd>
class AdornmentCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    InterfacePtr<IClassIDData> cls(this, IClassIDData::kDefaultIID);
    // An invalid class fails the whole command before an item is touched.
    if (!cls || !cls->GetClassID().IsValid()) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    const UIDList* items = GetItemList();
    for (int32 i = 0; i < items->Length(); i++) {
      InterfacePtr<IPageItemAdornmentList> list(items->GetDataBase(), (*items)[i], IPageItemAdornmentList::kDefaultIID);
      // Items without an adornment list are passed over without an error, so the rest of the
      // selection is still handled.
      if (!list) continue;
      // Adding uses kAfterShape for every item. Removing goes by class alone, so it also takes out
      // an entry that was added with another draw order.
      if (kAdd)
        list->AddAdornment(cls->GetClassID(), IPageItemAdornmentList::kAfterShape);
      else
        list->RemoveAdornment(cls->GetClassID());
    }
  }
};

}  // namespace

void k2::RegisterAdornmentClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<PageItemAdornmentList>(kPageItemAdornmentListImpl);
  M::RegisterImpl<ClassIDData>(kClassIDDataImpl);
  M::RegisterImpl<AdornmentCmd<true>>(kAddAdornmentCmdImpl);
  M::RegisterImpl<AdornmentCmd<false>>(kRemoveAdornmentCmdImpl);
  M::RegisterClass(kAddPageItemAdornmentCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kAddAdornmentCmdImpl}, {IClassIDData::kDefaultIID, kClassIDDataImpl}});
  M::RegisterClass(kRemovePageItemAdornmentCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kRemoveAdornmentCmdImpl}, {IClassIDData::kDefaultIID, kClassIDDataImpl}});
  // Every page item has an adornment list (frames and groups).
  for (ClassID item : {kSplineItemBoss, kGroupItemBoss})
    M::RegisterAddIn(item, {{IPageItemAdornmentList::kDefaultIID, kPageItemAdornmentListImpl}}, PluginID());
}
