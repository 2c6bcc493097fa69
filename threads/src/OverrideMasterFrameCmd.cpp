// OverrideMasterFrameCmd: puts master items onto document pages and threads their text
// frames. Item list: the document. Data: the host's IOverrideMasterPageItemData (entries of
// master item, page, override item, offset; the caller fills the first two), the frame list
// of the default thread to continue (IUIDData) and a page whose thread frames are continued
// (IUIDData under IID_ICONTINUEDPAGEUIDDATA).
#include <algorithm>
#include <vector>

#include "ThreadCommon.h"
#include "threads/StrandexID.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IFrameListComposer.h"
#include "indesign/IGenericData.h"
#include "indesign/IHostUtils.h"
#include "indesign/K2Registry.h"
#include "indesign/Utils.h"
#include "threads/TextThreadUtils.h"

namespace strandex {

namespace {

class OverrideMasterFrameCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("A672f"); }
  void Do() override {
    IDataBase* db = GetTarget();
    InterfacePtr<IOverrideMasterPageItemData> data(this, IOverrideMasterPageItemData::kDefaultIID);
    if (!db || !data || data->GetEntries().empty()) return;
    auto& entries = data->GetEntries();
    Override(db, entries);

    InterfacePtr<IUIDData> pageData(this, IID_ICONTINUEDPAGEUIDDATA);
    InterfacePtr<IUIDData> defaultData(this, IUIDData::kDefaultIID);
    UID otherPage = pageData ? pageData->GetUID() : kInvalidUID;
    UID defaultList = defaultData ? defaultData->GetUID() : kInvalidUID;
    std::vector<UID> joinedLists;
    for (const auto& e : entries) {
      UIDRef item(db, e.overrideItem);
      if (!e.overrideItem.IsValid()) continue;
      K2Vector<UID> threads;
      TextThreadUtils::AppendTextThreadUIDsInItem(threads, item);
      for (UID thread : threads) {
        UIDRef list = TextThreadUtils::FindAutoThreadFrameListInItem(item, thread);
        UID joined;
        if (TextThreadUtils::AddFrameListToTextThread(thread, list, UIDRef(db, e.page), defaultList, otherPage,
                                                      &joined) == kSuccess &&
            joined.IsValid() && std::find(joinedLists.begin(), joinedLists.end(), joined) == joinedLists.end())
          joinedLists.push_back(joined);
      }
    }
    for (auto it = joinedLists.rbegin(); it != joinedLists.rend(); ++it)
      if (InterfacePtr<IFrameListComposer> composer{db, *it, IFrameListComposer::kDefaultIID})
        composer->RecomposeThruNthFrame(-1);
  }

 private:
  // Each master item, back to front, onto its entry's page; an item overridden there already
  // is taken as its override.
  static void Override(IDataBase* db, std::vector<IOverrideMasterPageItemData::Entry>& entries) {
    Utils<IMasterSpreadUtils> masters;
    if (!masters) return;
    UIDList sorted(db);
    for (const auto& e : entries) sorted.Append(e.masterItem);
    Arranger::SortItemsBackToFront(&sorted);
    std::vector<bool> done(entries.size(), false);
    for (UID master : sorted.UIDs()) {
      // The first entry of this master item not yet visited: one item may go onto several pages.
      size_t at = 0;
      while (at < entries.size() && (done[at] || entries[at].masterItem != master)) at++;
      if (at == entries.size()) continue;
      done[at] = true;
      auto entry = entries[at];
      UIDRef made;
      masters->OverrideMasterPageItem(UIDRef(db, master), UIDRef(db, entry.page), &made,
                                      IMasterSpreadUtils::kOverrideOnce);
      if (made.GetUID().IsValid()) {
        entry.overrideItem = made.GetUID();
      } else if (masters->IsMasterPageItemOverridden(UIDRef(db, master), UIDRef(db, entry.page))) {
        InterfacePtr<IMasterOverrideList> overrides(db, entry.page, IMasterOverrideList::kDefaultIID);
        int32 k = overrides ? overrides->FindMasterItem(master) : -1;
        if (k >= 0) entry.overrideItem = overrides->GetNthOverrideItemUID(k);
      }
      entries[at] = entry;
    }
  }
};

}  // namespace

void RegisterOverrideMasterFrameCmd(PluginID owner) {
  K2ObjectModel::RegisterClass(kStrandexOverrideMasterFrameCmdBoss, kInvalidClass,
                               {K2Impl<OverrideMasterFrameCmd>(ICommand::kDefaultIID, kStrandexOverrideMasterFrameCmdImpl),
                                {IOverrideMasterPageItemData::kDefaultIID, kOverrideMasterPageItemDataImpl},
                                {IUIDData::kDefaultIID, kUIDDataImpl},
                                {IID_ICONTINUEDPAGEUIDDATA, kUIDDataImpl}},
                               owner);
}

}  // namespace strandex
