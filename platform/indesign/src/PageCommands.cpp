// Pages and spreads added to a document, the page limit, the pages' margins and columns, and
// the compound commands that batch master applications and story-lock audits
// (IDocumentCommands.h).
#include <algorithm>
#include <map>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/ILayerList.h"
#include "indesign/IPMStream.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"

namespace {

constexpr ImplementationID kNewSpreadCmdImpl{0x1F4A0};
constexpr ImplementationID kNewSpreadCmdDataImpl{0x1F4A1};
constexpr ImplementationID kNewPageCmdImpl{0x1F4A2};
constexpr ImplementationID kPageCmdDataImpl{0x1F4A3};
constexpr ImplementationID kArrangeSpreadCmdImpl{0x1F4A4};
constexpr ImplementationID kPageMarginsImpl{0x1F4A5};
constexpr ImplementationID kPageColumnsImpl{0x1F4A6};

// One limit for all documents, tested by NewPageCmd against the pages present plus those asked
// for: at a limit of 100, a document of 98 pages can take 2 more but not 3.
int32 gPageLimit = kDefaultPageLimit;

using k2::Fail;

InterfacePtr<IDocument> DocOf(IDataBase* db) {
  return db ? Get<IDocument>(db, db->GetRootUID()) : InterfacePtr<IDocument>();
}

InterfacePtr<IMarginColumnPrefs> PrefsOf(IDataBase* db) {
  auto doc = DocOf(db);
  return doc ? Get<IMarginColumnPrefs>(db, doc->GetDocWorkSpace().GetUID()) : InterfacePtr<IMarginColumnPrefs>();
}

// The new spreads' and the new pages' data.
template <class Data>
class CountAtCmdData : public CPMUnknown<Data> {
 public:
  using CPMUnknown<Data>::CPMUnknown;
  // Values are stored unchecked; the commands' Do rejects counts below 1 and reads a position that
  // is negative or past the end as the end.
  void Set(const UIDRef& owner, int32 count, int32 at) override {
    fOwner = owner;
    fCount = count;
    fAt = at;
  }
  UIDRef GetOwner() const override { return fOwner; }
  int32 GetCount() const override { return fCount; }
  int32 GetAt() const override { return fAt; }
  UIDRef fOwner;
  int32 fCount = 1, fAt = -1;
};

// A command that adds to a list of the owner its data Data names: the owner's document
// hears it from the start.
template <class Data>
class CountAtCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // A target the base already has wins; the owner's database stands in only while there is none.
  IDataBase* GetTarget() const override {
    InterfacePtr<Data> data(this, Data::kDefaultIID);
    IDataBase* db = CCommand::GetTarget();
    return db || !data ? db : data->GetOwner().GetDataBase();
  }
};

// The top-level items standing on each page of the spreads, taken before pages move.
using ItemsByPage = std::map<UID, std::pair<PMPoint, std::vector<UID>>>;

PMPoint PageOrigin(IDataBase* db, UID page) {
  PMRect r = LayoutUtils::GetBoundsInSpread(db, page);
  return PMPoint(r.left, r.top);
}

// Entries are keyed by page, not by spread, so Follow can still find a page's items after the page
// has gone to another spread.
void Gather(IDataBase* db, UID spread, ItemsByPage* out) {
  auto sp = Get<ISpread>(db, spread);
  for (int32 i = 0; sp && i < sp->GetNumPages(); i++) {
    UIDList items(db);
    K2GetItemsOnPage(sp.get(), i, &items);
    UID page = sp->GetNthPageUID(i);
    (*out)[page] = {PageOrigin(db, page), items.UIDs()};
  }
}

// Pages side by side about the spread's centre, vertically centred, as new spreads have them.
void LayOut(IDataBase* db, UID spread) {
  auto sp = Get<ISpread>(db, spread);
  if (!sp) return;
  PMReal total = 0, height = 0;
  for (int32 i = 0; i < sp->GetNumPages(); i++) {
    PMRect b = Get<IGeometry>(db, sp->GetNthPageUID(i))->GetStrokeBoundingBox();
    total += b.Width();
    height = std::max(height, b.Height());
  }
  // For two pages of 600 by 800, total is 1200 and height 800: the pages go to x -600 and 0, both
  // at y -400, and the spread's box becomes -600, -400, 600, 400.
  PMReal x = -total / 2;
  for (int32 i = 0; i < sp->GetNumPages(); i++) {
    auto geo = Get<IGeometry>(db, sp->GetNthPageUID(i));
    PMRect b = geo->GetStrokeBoundingBox();
    geo->SetInnerToParentMatrix(PMMatrix::Translation(x, -b.Height() / 2));
    x += b.Width();
  }
  Get<IGeometry>(db, spread)->SetBoundingBox(PMRect(-total / 2, -height / 2, total / 2, height / 2));
}

// The items of each page follow it: onto its spread's layer of their document layer, moved by
// as much as the page moved.
void Follow(IDataBase* db, const ItemsByPage& before) {
  for (const auto& [page, was] : before) {
    // The page's parent tells which spread it is on now, so SetParentUID and LayOut must both have
    // run before Follow.
    UID spread = Get<IHierarchy>(db, page)->GetParentUID();
    auto sp = Get<ISpread>(db, spread);
    PMPoint now = PageOrigin(db, page);
    PMReal dx = now.x - was.first.x, dy = now.y - was.first.y;
    for (UID item : was.second) {
      auto h = Get<IHierarchy>(db, item);
      auto layer = h ? Get<ISpreadLayer>(db, h->GetParentUID()) : InterfacePtr<ISpreadLayer>();
      if (!layer) continue;
      // An item whose page changed spreads is still under the old spread's layer. It moves to the
      // new spread's layer for the same document layer; where there is no such layer, it is left
      // as it was.
      if (LayoutUtils::GetSpreadUID(db, item) != spread) {
        UID target = sp->QueryLayerUID(layer->GetDocLayerUID());
        if (!target.IsValid()) continue;
        LayoutUtils::MoveItem(db, item, target, -1);
      }
      if (dx == 0 && dy == 0) continue;
      auto geo = Get<IGeometry>(db, item);
      PMMatrix m = geo->GetInnerToParentMatrix();
      // Adding to the translation alone keeps any rotation or scale. If a lone 600-wide page gets
      // a second one after it, its origin goes from -300 to -600, so its items shift by -300.
      m.tx += dx;
      m.ty += dy;
      geo->SetInnerToParentMatrix(m);
    }
  }
}

// A master page of the master for the page at that position of its spread.
void ApplyMasterAt(IDataBase* db, UID page, UID master, int32 position) {
  auto ms = Get<ISpread>(db, master);
  // Positions past the master's last page use that last page: position 2 on a two-page master
  // gives index 1. A master without pages gives 0.
  int32 index = ms && ms->GetNumPages() > 0 ? std::min(position, ms->GetNumPages() - 1) : 0;
  Get<IMasterPage>(db, page)->SetMasterPageData(master, std::max<int32>(0, index));
}

// Inserts empty-handed spreads of the document's page size one after another and leaves their UIDs
// as the command's item list for the caller.
class NewSpreadCmd : public CountAtCmd<INewSpreadCmdData> {
 public:
  using CountAtCmd::CountAtCmd;
  void Do() override {
    InterfacePtr<INewSpreadCmdData> data(this, INewSpreadCmdData::kDefaultIID);
    IDataBase* db = data ? data->GetOwner().GetDataBase() : nullptr;
    auto doc = DocOf(db);
    auto spreads = db ? Get<ISpreadList>(db, db->GetRootUID()) : InterfacePtr<ISpreadList>();
    if (!doc || !spreads || data->GetCount() < 1) return Fail();
    int32 at = data->GetAt();
    if (at < 0 || at > spreads->GetSpreadCount()) at = spreads->GetSpreadCount();
    auto setup = Get<IPageSetupPrefs>(db, doc->GetDocWorkSpace().GetUID());
    UIDList made(db);
    for (int32 i = 0; i < data->GetCount(); i++) {
      UID spread = k2::NewSpread(db, kSpreadBoss, 0, setup->GetPageSizePref());
      // Adding i keeps the order of creation: three spreads at 2 land at 2, 3 and 4.
      spreads->InsertSpread(spread, at + i);
      made.Append(spread);
    }
    SetItemList(made);
    SetTarget(db);
  }
};

// Works in a fixed order: check everything, record where items stand, insert the pages, pass
// surplus pages along if shuffling, lay out the spreads touched, then bring the items after their
// pages. The checks come before the first change, so a refused request alters nothing.
class NewPageCmd : public CountAtCmd<IPageCmdData> {
 public:
  using CountAtCmd::CountAtCmd;
  void Do() override {
    InterfacePtr<IPageCmdData> data(this, IPageCmdData::kDefaultIID);
    InterfacePtr<IApplyMasterCmdData> masterData(this, IApplyMasterCmdData::kDefaultIID);
    InterfacePtr<IBoolData> shuffle(this, IBoolData::kDefaultIID);
    UIDRef spreadRef = data ? data->GetOwner() : UIDRef();
    IDataBase* db = spreadRef.GetDataBase();
    auto doc = DocOf(db);
    auto sp = db ? Get<ISpread>(db, spreadRef.GetUID()) : InterfacePtr<ISpread>();
    auto spreads = db ? Get<ISpreadList>(db, db->GetRootUID()) : InterfacePtr<ISpreadList>();
    auto pages = db ? Get<IPageList>(db, db->GetRootUID()) : InterfacePtr<IPageList>();
    // The spread must be in the document's spread list, because its index there is the start of
    // the loops below.
    if (!doc || !sp || !spreads || !pages || spreads->GetSpreadIndex(spreadRef.GetUID()) < 0 || data->GetCount() < 1)
      return Fail();
    UID master = masterData ? masterData->GetMasterSpreadUID() : kInvalidUID;
    // An invalid master UID is allowed and is passed on to the new pages as it is; a valid one
    // must name a master spread.
    if (master.IsValid() && !Get<IMasterSpread>(db, master)) return Fail();
    // The limit keeps a story that never fits from adding pages without end.
    if (pages->GetPageCount() + data->GetCount() > gPageLimit) return Fail();
    auto setup = Get<IPageSetupPrefs>(db, doc->GetDocWorkSpace().GetUID());
    int32 perSpread = std::max<int32>(1, setup->GetPagesPerSpread());
    bool shuffling = shuffle && shuffle->GetBool();

    int32 first = spreads->GetSpreadIndex(spreadRef.GetUID());
    // Shuffling can push pages through every later spread, so all of them are recorded; otherwise
    // only the target spread changes.
    int32 last = shuffling ? spreads->GetSpreadCount() - 1 : first;
    ItemsByPage before;
    // This has to precede the insertion, as the old page origins cannot be read back once LayOut
    // has run.
    for (int32 i = first; i <= last; i++) Gather(db, spreads->GetNthSpreadUID(i), &before);

    int32 at = data->GetAt();
    if (at < 0 || at > sp->GetNumPages()) at = sp->GetNumPages();
    PMRect size = setup->GetPageSizePref();
    UIDList made(db);
    for (int32 i = 0; i < data->GetCount(); i++) {
      UID page = db->NewUID(kPageBoss);
      Get<IHierarchy>(db, page)->SetParentUID(spreadRef.GetUID());
      Get<IGeometry>(db, page)->SetBoundingBox(PMRect(0, 0, size.Width(), size.Height()));
      sp->InsertPage(page, at + i);
      made.Append(page);
    }
    // Shuffled, a spread over its pages hands its last page on to the next one.
    for (int32 i = first; shuffling && i < spreads->GetSpreadCount(); i++) {
      auto cur = Get<ISpread>(db, spreads->GetNthSpreadUID(i));
      // A spread within its limit hands nothing on, so the later ones are unaffected. With two
      // pages per spread, inserting X into [A, B] [C] at 1 gives [A, X, B]; B moves on, the next
      // spread becomes [B, C] and the loop ends.
      if (cur->GetNumPages() <= perSpread) break;
      // The loop condition reads the spread count afresh, so a spread appended here is visited in
      // turn and can overflow into yet another.
      if (i + 1 == spreads->GetSpreadCount()) spreads->InsertSpread(k2::NewSpread(db, kSpreadBoss, 0, size), -1);
      UID next = spreads->GetNthSpreadUID(i + 1);
      while (cur->GetNumPages() > perSpread) {
        // Taking the last page and putting it first in the next spread keeps the reading order:
        // from [A, B, C, D] with two per spread, D goes first, then C in front of it.
        UID moving = cur->GetNthPageUID(cur->GetNumPages() - 1);
        cur->RemovePage(moving);
        Get<ISpread>(db, next)->InsertPage(moving, 0);
        // Follow and later lookups find a page's spread through its parent, so the hierarchy must
        // change along with the page lists.
        Get<IHierarchy>(db, moving)->SetParentUID(next);
        // Spreads appended while shuffling lie beyond the original range and would otherwise miss
        // the layout pass.
        last = std::max(last, i + 1);
      }
    }
    for (int32 i = first; i <= last && i < spreads->GetSpreadCount(); i++) {
      UID spread = spreads->GetNthSpreadUID(i);
      LayOut(db, spread);
      auto s = Get<ISpread>(db, spread);
      // A page takes the master page of its side.
      for (int32 k = 0; k < s->GetNumPages(); k++) {
        UID page = s->GetNthPageUID(k);
        // New pages get the command's master. Pages that were there keep their master but have its
        // page picked again, since their position may have changed; those without a master stay
        // without.
        auto mp = Get<IMasterPage>(db, page);
        if (made.Contains(page))
          ApplyMasterAt(db, page, master, k);
        else if (mp->GetMasterSpreadUID().IsValid())
          ApplyMasterAt(db, page, mp->GetMasterSpreadUID(), k);
      }
    }
    // Needed even without shuffling, because a wider spread is centred again and its old pages
    // move.
    Follow(db, before);
    SetItemList(made);
    SetTarget(db);
  }
};

// Lays out each listed spread afresh from its pages' current sizes and carries the items along,
// with the same record, lay out and follow sequence as NewPageCmd.
class ArrangeSpreadCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    if (!db) return Fail();
    for (UID spread : GetItemList()->UIDs()) {
      if (!Get<ISpread>(db, spread)) return Fail();
      ItemsByPage before;
      Gather(db, spread, &before);
      LayOut(db, spread);
      Follow(db, before);
    }
    SetTarget(db);
  }
};

// The document's margins and columns unless the page has its own.
class PageMargins : public k2::PersistentPart<IMargins> {
 public:
  using PersistentPart::PersistentPart;
  enum : int32 { kDocument = 0, kOwn = 1, kNone = 2 };
  bool16 HasMargins() const override { return fState != kNone; }
  // In the document state the preferences are read on each call, so a change to them shows at once
  // on such pages. Pages without margins, or with no preferences to ask, report four zeros.
  void GetMargins(PMReal* l, PMReal* t, PMReal* r, PMReal* b) const override {
    PMReal m[4] = {0, 0, 0, 0};
    if (fState == kOwn) std::copy(fM, fM + 4, m);
    if (fState == kDocument)
      if (auto prefs = PrefsOf(GetDataBaseOfBoss())) prefs->GetMargins(&m[0], &m[1], &m[2], &m[3]);
    *l = m[0];
    *t = m[1];
    *r = m[2];
    *b = m[3];
  }
  void SetMargins(PMReal l, PMReal t, PMReal r, PMReal b) override {
    // State and margins go through one Change as a tuple, so they are treated as a single edit.
    Change(std::tie(fState, fM[0], fM[1], fM[2], fM[3]), std::tuple(kOwn, l, t, r, b));
  }
  // Only the state changes; the four stored values remain and are still streamed, but GetMargins
  // ignores them.
  void SetNoMargins() override { Change(fState, int32(kNone)); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    // This order is the stream form: the state, then left, top, right and bottom.
    k2::XferFields(s, fState, fM);
  }
  int32 fState = kDocument;
  PMReal fM[4] = {0, 0, 0, 0};
};

class PageColumns : public k2::PersistentPart<IColumns> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetNumberOfColumns() const override {
    if (fCount > 0) return fCount;
    auto prefs = PrefsOf(GetDataBaseOfBoss());
    return prefs ? prefs->GetColumnCount() : 1;
  }
  PMReal GetGutter() const override {
    // The column count decides here too, so the page's own gutter applies only once SetColumns has
    // been called.
    if (fCount > 0) return fGutter;
    auto prefs = PrefsOf(GetDataBaseOfBoss());
    return prefs ? prefs->GetGutter() : PMReal(12);
  }
  void SetColumns(int32 count, PMReal gutter) override {
    // The floor of 1 keeps 0 free to mean the document's columns: SetColumns(0, 10) stores one
    // column of the page's own.
    Change(std::tie(fCount, fGutter), std::tuple(std::max<int32>(1, count), gutter));
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fCount, fGutter);
  }
  int32 fCount = 0;  // 0: the document's
  PMReal fGutter = 12;
};

}  // namespace

// Anything below 1 restores the default instead of blocking every new page.
void OzSetPageLimit(int32 pages) { gPageLimit = pages < 1 ? kDefaultPageLimit : pages; }

void k2::RegisterPageCommandClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<CountAtCmdData<INewSpreadCmdData>>(kNewSpreadCmdDataImpl);
  M::RegisterImpl<CountAtCmdData<IPageCmdData>>(kPageCmdDataImpl);
  M::RegisterImpl<PageMargins>(kPageMarginsImpl);
  M::RegisterImpl<PageColumns>(kPageColumnsImpl);
  k2::RegisterCommand<NewSpreadCmd>(kNewSpreadCmdBoss, kNewSpreadCmdImpl,
                                    {{INewSpreadCmdData::kDefaultIID, kNewSpreadCmdDataImpl}});
  k2::RegisterCommand<NewPageCmd>(kNewPageCmdBoss, kNewPageCmdImpl,
                                  {{IPageCmdData::kDefaultIID, kPageCmdDataImpl},
                                   {IApplyMasterCmdData::kDefaultIID, kApplyMasterCmdDataImpl},
                                   {IBoolData::kDefaultIID, kBoolDataImpl}});
  k2::RegisterCommand<ArrangeSpreadCmd>(kArrangeSpreadCmdBoss, kArrangeSpreadCmdImpl,
                                        {{IIntData::kDefaultIID, kIntDataImpl}});
  // The three classes share the same compound command and collection implementations and have no
  // parent, so only their class ids tell them apart.
  for (ClassID batch : {kMasterBatchCmdBoss, kMasterBatch2CmdBoss, kLockAuditCmdBoss})
    M::RegisterClass(batch, kInvalidClass,
                     {{ICommand::kDefaultIID, kCompoundCmdImpl}, {ICmdCollection::kDefaultIID, kCmdCollectionImpl}});
  // Page bosses made after this carry both interfaces from the start; ones already live gain them
  // only through CompleteLiveObjects. The empty PluginID marks the host as owner.
  M::RegisterAddIn(kPageBoss, {{IMargins::kDefaultIID, kPageMarginsImpl}, {IColumns::kDefaultIID, kPageColumnsImpl}},
                   PluginID());
}
