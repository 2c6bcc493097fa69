// The host's utility interfaces (IHostUtils.h, IPageItemTypeUtils.h), the derived list of
// master overrides of a page, the back-to-front order and the items on a page.
#include <algorithm>
#include <set>
#include <vector>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ILayerList.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"

namespace {

constexpr ImplementationID kTextUtilsImpl{0x1F4C0};
constexpr ImplementationID kLayoutUtilsImpl{0x1F4C1};
constexpr ImplementationID kLayoutUIUtilsImpl{0x1F4C2};
constexpr ImplementationID kSelectionUtilsImpl{0x1F4C3};
constexpr ImplementationID kMasterSpreadUtilsImpl{0x1F4C5};
constexpr ImplementationID kMasterOverrideListImpl{0x1F4C6};

class TextUtils : public CPMUnknown<ITextUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  // The frame list is looked up in the frame's own database. An object that is no multi-column
  // frame and a frame whose list UID leads to no IFrameList both give -1.
  int32 GetFrameIndex(const UIDRef& frame) const override {
    InterfacePtr<IMultiColumnTextFrame> mc(frame, IMultiColumnTextFrame::kDefaultIID);
    if (!mc) return -1;
    InterfacePtr<IFrameList> list(frame.GetDataBase(), mc->GetFrameListUID(), IFrameList::kDefaultIID);
    return list ? list->GetFrameIndex(frame.GetUID()) : -1;
  }
  UIDRef GetFramePageItem(const UIDRef& frame) const override {
    InterfacePtr<IHierarchy> h(frame, IHierarchy::kDefaultIID);
    IDataBase* db = frame.GetDataBase();
    // The object itself must be a multi-column text frame. Without this test the parent of an
    // ordinary page item nested in a graphic frame would be returned as well.
    if (!h || !Get<IMultiColumnTextFrame>(db, frame.GetUID())) return UIDRef();
    // The graphic frame is taken to be the direct hierarchy parent; any other kind of parent gives
    // an empty reference.
    UID parent = h->GetParentUID();
    return Get<IGraphicFrameData>(db, parent) ? UIDRef(db, parent) : UIDRef();
  }
};

class LayoutUtilsImpl : public CPMUnknown<ILayoutUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  UID GetOwnerPageUID(const UIDRef& item) const override {
    IDataBase* db = item.GetDataBase();
    // A reference without a database answers kInvalidUID here, before the static helper is asked.
    return db ? LayoutUtils::GetOwnerPageUID(db, item.GetUID()) : kInvalidUID;
  }
};

class LayoutUIUtilsImpl : public CPMUnknown<ILayoutUIUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  IDocument* GetFrontDocument() const override { return LayoutUIUtils::GetFrontDocument(); }
  K2LayoutView* GetFrontLayoutView() const override { return LayoutUIUtils::GetFrontLayoutView(); }
};

class SelectionUtilsImpl : public CPMUnknown<ISelectionUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  IPMUnknown* QueryActiveSelection() const override {
    ISelectionManager* active = SelectionUtils::GetActiveSelection();
    // The caller of a Query method owns a reference and releases it, so one is added for it; with
    // no active selection null is returned uncounted.
    if (active) active->AddRef();
    return active;
  }
};

// Nothing is stored here: each call derives the list afresh from the controlling UIDs of the items
// on the page. An index from FindMasterItem fits GetNthOverrideItemUID only while the page's items
// stay as they are, and a loop over n walks the page once per step.
class MasterOverrideList : public CPMUnknown<IMasterOverrideList> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetOverrideCount() const override { return int32(Overrides().size()); }
  UID GetNthOverrideItemUID(int32 n) const override {
    auto o = Overrides();
    return n >= 0 && n < int32(o.size()) ? o[size_t(n)].second : kInvalidUID;
  }
  int32 FindMasterItem(UID masterItem) const override {
    auto o = Overrides();
    // The first match wins if several items on the page name the same master item.
    for (size_t i = 0; i < o.size(); i++)
      if (o[i].first == masterItem) return int32(i);
    return -1;
  }

 private:
  // (master item, override item) for every item on the page that came from a master.
  std::vector<std::pair<UID, UID>> Overrides() const {
    std::vector<std::pair<UID, UID>> out;
    IDataBase* db = GetDataBaseOfBoss();
    UID page = Boss()->GetUID();
    InterfacePtr<IHierarchy> h(this, IHierarchy::kDefaultIID);
    // The page's hierarchy parent is asked for ISpread. A page without a hierarchy, or whose
    // parent is no spread, has an empty list.
    InterfacePtr<ISpread> spread(db, h ? h->GetParentUID() : kInvalidUID, ISpread::kDefaultIID);
    if (!spread) return out;
    UIDList items(db);
    // Only direct children of the spread's layers are gathered, so an override nested inside a
    // group is not listed.
    K2GetItemsOnPage(spread, spread->GetPageIndex(page), &items);
    for (int32 i = 0; i < items.Length(); i++) {
      InterfacePtr<IControllingPageItem> ctl(db, items[i], IControllingPageItem::kDefaultIID);
      // An item made on the page itself has no valid controlling UID and is passed over.
      if (ctl && ctl->GetControllingUID().IsValid()) out.emplace_back(ctl->GetControllingUID(), items[i]);
    }
    return out;
  }
};

class MasterSpreadUtils : public CPMUnknown<IMasterSpreadUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  // Checks the request, then leaves the change to a command, so that it goes through the command
  // system like other edits. The result reference is optional; it is emptied first, so each early
  // failure leaves it empty, and it is filled only on success.
  ErrorCode OverrideMasterPageItem(const UIDRef& masterItem, const UIDRef& page, UIDRef* overrideItem,
                                   OverrideMode) const override {
    if (overrideItem) *overrideItem = UIDRef();
    IDataBase* db = page.GetDataBase();
    InterfacePtr<IMasterPage> mp(page, IMasterPage::kDefaultIID);
    // UIDs mean something only within one database, so the item and the page must share it.
    if (!db || masterItem.GetDataBase() != db || !mp) return kFailure;
    // Only an item of the page's master or of one it is based on, and only once per page.
    if (!k2::MasterPageInChain(db, page.GetUID(), LayoutUtils::GetSpreadUID(db, masterItem.GetUID())).IsValid())
      return kFailure;
    // FindMasterItem reports a single match per master item, so a second override of the same item
    // would be out of its reach.
    if (IsMasterPageItemOverridden(masterItem, page)) return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
    if (!cmd) return kFailure;
    // The command takes the master item as its item list and the target page through its IUIDData.
    cmd->SetItemList(UIDList(masterItem));
    InterfacePtr<IUIDData>(cmd, IUIDData::kDefaultIID)->Set(page);
    ErrorCode err = CmdUtils::ProcessCommand(cmd);
    // The item list held the master item on the way in; after processing, its first entry is read
    // as the new override.
    if (err == kSuccess && overrideItem) *overrideItem = cmd->GetItemList()->GetRef(0);
    return err;
  }
  bool16 IsMasterPageItemOverridden(const UIDRef& masterItem, const UIDRef& page) const override {
    InterfacePtr<IMasterOverrideList> list(page, IMasterOverrideList::kDefaultIID);
    return list && list->FindMasterItem(masterItem.GetUID()) >= 0;
  }
};

// The positions from the spread down to the item: the order key of back to front.
std::vector<int32> StackingPath(IDataBase* db, UID item) {
  std::vector<int32> path;
  k2::ChainGuard seen;
  // The guard ends the climb if a damaged hierarchy leads back to a UID already met.
  for (UID u = item; u.IsValid() && seen.First(u);) {
    if (K2ObjectModel::IsDerivedFrom(db->GetClass(u), kSpreadBoss)) {
      // Indices were collected from the item upwards. Child 2 of a group that is child 1 of a
      // layer that is child 3 of the spread collects 2, 1, 3 and returns 3, 1, 2. A spread passed
      // in as the item returns an empty path, like an object outside any spread.
      std::reverse(path.begin(), path.end());
      return path;
    }
    InterfacePtr<IHierarchy> h(db, u, IHierarchy::kDefaultIID);
    InterfacePtr<IHierarchy> parent(db, h ? h->GetParentUID() : kInvalidUID, IHierarchy::kDefaultIID);
    if (!parent) break;
    path.push_back(parent->GetChildIndex(u));
    u = h->GetParentUID();
  }
  return {};  // outside any spread
}

}  // namespace

void Arranger::SortItemsBackToFront(UIDList* items) {
  IDataBase* db = items ? items->GetDataBase() : nullptr;
  if (!db) return;
  // The keys are worked out once per item, so the comparisons need not climb the hierarchy again.
  struct Key {
    UID uid;
    UID spread;
    std::vector<int32> path;
  };
  std::vector<Key> keys;
  for (UID u : items->UIDs()) keys.push_back(Key{u, LayoutUtils::GetSpreadUID(db, u), StackingPath(db, u)});
  // The sort is stable, so items that compare equal, among them those outside any spread, keep the
  // order they came in.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    bool ina = !a.path.empty(), inb = !b.path.empty();
    // Items with a path come before those without one.
    if (ina != inb) return ina;
    if (!ina) return false;
    // Paths are comparable only within one spread, so items are grouped by spread UID first; this
    // is UID order and says nothing about the order of spreads in the document.
    if (a.spread != b.spread) return a.spread < b.spread;
    // The comparison is lexicographic and a prefix sorts first: 3,1 comes before 3,1,2, which
    // comes before 3,2. A container thus precedes its contents, and these precede its next
    // sibling.
    return a.path < b.path;
  });
  items->Clear();
  for (auto& k : keys) items->Append(k.uid);
}

void K2GetItemsOnPage(const ISpread* spread, int32 pageIndex, UIDList* items) {
  if (!items) return;
  IDataBase* db = ::GetDataBase(spread);
  *items = UIDList(db);
  // The output was already replaced by an empty list of the spread's database, so a bad index
  // leaves no old entries behind.
  if (!spread || !db || pageIndex < 0 || pageIndex >= spread->GetNumPages()) return;
  UID page = spread->GetNthPageUID(pageIndex);
  InterfacePtr<IHierarchy> h(spread, IHierarchy::kDefaultIID);
  if (!h) return;
  for (UID layer : h->GetChildren()) {
    InterfacePtr<IHierarchy> lh(db, layer, IHierarchy::kDefaultIID);
    // A spread's children include its pages as well as its layers; pages are skipped by class.
    if (!lh || db->GetClass(layer) == kPageBoss) continue;
    // A layer spans the whole spread, so each item is kept only if its owner page is the one asked
    // for. A group counts as one entry, and its members are not visited.
    for (UID item : lh->GetChildren())
      if (LayoutUtils::GetOwnerPageUID(db, item) == page) items->Append(item);
  }
}

void k2::RegisterUtilityClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TextUtils>(kTextUtilsImpl);
  M::RegisterImpl<LayoutUtilsImpl>(kLayoutUtilsImpl);
  M::RegisterImpl<LayoutUIUtilsImpl>(kLayoutUIUtilsImpl);
  M::RegisterImpl<SelectionUtilsImpl>(kSelectionUtilsImpl);
  M::RegisterImpl<MasterSpreadUtils>(kMasterSpreadUtilsImpl);
  M::RegisterImpl<MasterOverrideList>(kMasterOverrideListImpl);
  M::RegisterClass(kUtilsBoss, kInvalidClass,
                   {{ITextUtils::kDefaultIID, kTextUtilsImpl},
                    {ILayoutUtils::kDefaultIID, kLayoutUtilsImpl},
                    {ILayoutUIUtils::kDefaultIID, kLayoutUIUtilsImpl},
                    {ISelectionUtils::kDefaultIID, kSelectionUtilsImpl},
                    {IMasterSpreadUtils::kDefaultIID, kMasterSpreadUtilsImpl}});
  // The override list goes on the page boss rather than on kUtilsBoss because it finds its page
  // through its own boss's UID and database.
  M::RegisterAddIn(kPageBoss, {{IMasterOverrideList::kDefaultIID, kMasterOverrideListImpl}}, PluginID());
}
