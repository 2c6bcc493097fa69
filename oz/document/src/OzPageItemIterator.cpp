// Iterators over group members and item lists, and the document's item iterators.
#include "oz/OzPageItemIterator.h"

#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ILayerList.h"
#include "indesign/ISpread.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"

K2BasePageItemIterator::K2BasePageItemIterator(OzDocument* doc)
    : mCurrent(doc), mOwnDocument(OzRef<OzDocument>::Retain(doc)) {}

K2BasePageItemIterator::K2BasePageItemIterator(IDataBase* db)
    : mCurrent(nullptr), mOwnDocument(db ? OzApplication::QueryDoc(db) : nullptr) {
  mCurrent = OzPageItem(mOwnDocument.get());
}

K2BasePageItemIterator::~K2BasePageItemIterator() {
  mCurrent = OzPageItem::gNull;  // before the document goes
}

OzPageItem* K2BasePageItemIterator::FirstObject() {
  mIndex = 0;
  return NextObject();
}

K2ChildItemIterator::K2ChildItemIterator(OzDocument* doc, IHierarchy* node)
    : K2BasePageItemIterator(doc), mHierarchy(node, IHierarchy::kDefaultIID) {}

K2ChildItemIterator::~K2ChildItemIterator() = default;

OzPageItem* K2ChildItemIterator::NextObject() {
  if (!mHierarchy || mIndex >= mHierarchy->GetChildCount()) return nullptr;
  mCurrent.SetItem(mHierarchy->GetChildUID(mIndex++));
  return &mCurrent;
}

K2PageItemListIterator::K2PageItemListIterator(const UIDList& items)
    : K2BasePageItemIterator(items.GetDataBase()), mItems(items) {}

K2PageItemListIterator::K2PageItemListIterator(OzDocument* doc, const UIDList& items)
    : K2BasePageItemIterator(doc), mItems(items) {}

OzPageItem* K2PageItemListIterator::NextObject() {
  if (mIndex >= mItems.Length()) return nullptr;
  mCurrent.SetItem(mItems[mIndex++]);
  return &mCurrent;
}

void extracttextitems(UIDList& out, const UIDRef& node) {
  IDataBase* db = node.GetDataBase();
  if (!db || !Get<IHierarchy>(db, node.GetUID())) return;
  std::vector<UID> frames;
  if (Get<IGraphicFrameData>(db, node.GetUID())) frames.push_back(node.GetUID());
  for (UID u : LayoutUtils::GetDescendants(db, node.GetUID()))
    if (Get<IGraphicFrameData>(db, u)) frames.push_back(u);
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    auto f = Get<IGraphicFrameData>(db, *it);
    if (f->GetTextContentUID().IsValid()) out.Append(*it);
  }
}

namespace {

// The spread of index n in the combined numbering.
UID SpreadUID(const OzDocument* doc, int32_t n) {
  InterfacePtr<ISpread> sp(doc->QueryNthSpread(n));
  return sp ? ::GetUID(sp.get()) : kInvalidUID;
}

// The page's items, as the host lists them: the spread's items whose owner is the page,
// in layer and hierarchy order.
std::vector<UID> ItemsOnPage(IDataBase* db, UID spread, UID page) {
  std::vector<UID> out;
  auto h = Get<IHierarchy>(db, spread);
  if (!h) return out;
  for (UID layer : h->GetChildren()) {
    auto lh = Get<IHierarchy>(db, layer);
    if (!lh || !Get<ISpreadLayer>(db, layer)) continue;
    for (UID item : lh->GetChildren())
      if (LayoutUtils::GetOwnerPageUID(db, item) == page) out.push_back(item);
  }
  return out;
}

void AppendPageTextItems(IDataBase* db, UID spread, UID page, UIDList& out) {
  std::vector<UID> items = ItemsOnPage(db, spread, page);
  for (auto it = items.rbegin(); it != items.rend(); ++it) extracttextitems(out, UIDRef(db, *it));
}

#if OZ_SIGILO_BUILD
// The master page's text frames that the document page has not overridden: a master item
// overridden whole is left out with its frames, and so is a frame overridden by itself.
void AppendMasterTextItems(IDataBase* db, UID masterSpread, UID masterPage, UID page, UIDList& out) {
  InterfacePtr<IMasterOverrideList> overrides(db, page, IMasterOverrideList::kDefaultIID);
  auto overridden = [&](UID item) { return overrides && overrides->FindMasterItem(item) >= 0; };
  std::vector<UID> items = ItemsOnPage(db, masterSpread, masterPage);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (overridden(*it)) continue;
    UIDList frames(db);
    extracttextitems(frames, UIDRef(db, *it));
    for (int32 i = 0; i < frames.Length(); i++)
      if (!overridden(frames[i])) out.Append(frames[i]);
  }
}
#endif

}  // namespace

namespace {

// A spread's items of one kind, found as the walk goes rather than listed first, so that a
// document of thousands of frames is read once, not twice. As with a list made first, an
// item made while the walk goes (an inline frame that an update anchors) is not met, and an
// item's children are read before the caller gets the item; an item deleted before the walk
// reaches it is not met. What was handed out is kept, so that starting again yields the
// same items.
class SpreadWalkIterator final : public K2BasePageItemIterator {
 public:
  // pick: the item to yield for a descendant, kInvalidUID for none.
  SpreadWalkIterator(OzDocument* doc, UID spread, UID (*pick)(IDataBase*, UID))
      : K2BasePageItemIterator(doc),
        mDB(doc->GetDataBase()),
        mWalk(mDB, spread, true),
        mPick(pick),
        mMore(spread.IsValid()) {}
  OzPageItem* NextObject() override {
    while (size_t(mIndex) >= mMet.size() && mMore) {
      UID u;
      if (!(mMore = mWalk.Next(&u))) break;
      if (UID item = mPick(mDB, u); item.IsValid()) mMet.push_back(item);
    }
    if (size_t(mIndex) >= mMet.size()) return nullptr;
    mCurrent.SetItem(mMet[size_t(mIndex++)]);
    return &mCurrent;
  }

 private:
  IDataBase* mDB;
  HierarchyWalk mWalk;
  UID (*mPick)(IDataBase*, UID);
  bool mMore;
  std::vector<UID> mMet;
};

UID FrameItself(IDataBase* db, UID u) { return Get<IGraphicFrameData>(db, u) ? u : kInvalidUID; }

// A text column's frame.
UID ColumnsFrame(IDataBase* db, UID u) {
  if (!Get<ITextColumnSizer>(db, u)) return kInvalidUID;
  auto h = Get<IHierarchy>(db, u);
  return h ? h->GetParentUID() : kInvalidUID;
}

}  // namespace

IOzPageItemIterator* OzDocument::NewSpreadItemIterator(int32_t spread) const {
  return new SpreadWalkIterator(const_cast<OzDocument*>(this), SpreadUID(this, spread), FrameItself);
}

IOzPageItemIterator* OzDocument::NewSpreadTextItemIterator(int32_t spread) const {
  return new SpreadWalkIterator(const_cast<OzDocument*>(this), SpreadUID(this, spread), ColumnsFrame);
}

IOzPageItemIterator* OzDocument::NewPageTextItemIterator(int32_t page, bool withMaster) const {
  UIDList list(mDataBase);
  UID pageUID = PageUID(page);
  auto ph = Get<IHierarchy>(mDataBase, pageUID);
  if (ph) {
    AppendPageTextItems(mDataBase, ph->GetParentUID(), pageUID, list);
    auto mp = Get<IMasterPage>(mDataBase, pageUID);
    auto master = mp ? Get<ISpread>(mDataBase, mp->GetMasterSpreadUID()) : InterfacePtr<ISpread>();
    if (withMaster && master) {
      UID masterPage = master->GetNthPageUID(mp->GetMasterPageIndex());
#if OZ_SIGILO_BUILD
      if (masterPage.IsValid()) AppendMasterTextItems(mDataBase, mp->GetMasterSpreadUID(), masterPage, pageUID, list);
#else
      if (masterPage.IsValid()) AppendPageTextItems(mDataBase, mp->GetMasterSpreadUID(), masterPage, list);
#endif
    }
  }
  return new K2PageItemListIterator(const_cast<OzDocument*>(this), list);
}
