// Layout views and their selections: the view boss, the selection manager with the host's
// suites, the concrete selections with their targets, and the command that shows a page.
#include <algorithm>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

// Keeps what each layout view shows and what is selected in it. A view holds one selection
// manager, whose state is a kind plus the items, text range or table cells of that kind. The
// suites on the manager's boss check a request against the view's database and pass it to Set,
// which changes the selection and announces it; readers go through Prune first, which drops what
// has been deleted since. Per kind a concrete selection object is made on demand, and its target
// reads back from the manager through an owner pointer that the manager clears when it goes.
constexpr ImplementationID kLayoutViewImpl{0x1F430};
constexpr ImplementationID kSelectionManagerImpl{0x1F431};
constexpr ImplementationID kIntegratorTargetImpl{0x1F432};
constexpr ImplementationID kLayoutSelectionSuiteImpl{0x1F433};
constexpr ImplementationID kTextSelectionSuiteImpl{0x1F434};
constexpr ImplementationID kTableSelectionSuiteImpl{0x1F435};
constexpr ImplementationID kLayoutTargetImpl{0x1F436};
constexpr ImplementationID kTextTargetImpl{0x1F437};
constexpr ImplementationID kTableTargetImpl{0x1F438};
constexpr ImplementationID kShowSpreadCmdImpl{0x1F43A};
constexpr ImplementationID kLayoutCmdDataImpl{0x1F43B};

class SelectionManagerImpl;

// What a target reads: the selection it belongs to, until that goes.
class TargetBase {
 public:
  // Not counted. The manager sets it and clears it in its destructor, so a concrete selection that
  // someone still holds afterwards reads as empty.
  SelectionManagerImpl* fOwner = nullptr;
  // The object the owner selects in (its story or table, by which); none without an owner
  // or without such a selection.
  UIDRef Selected(UID (SelectionManagerImpl::*which)() const) const;
};

// The selection of one view. At most one kind is live at a time: Set blanks the fields of the
// other kinds, and the accessors for another kind give invalid or empty values. Getters are const
// yet may alter the state, since they prune it first.
class SelectionManagerImpl : public CPMUnknown<ISelectionManager> {
 public:
  using CPMUnknown::CPMUnknown;
  ~SelectionManagerImpl() override {
    for (auto& c : fConcrete)
      if (c) Target(c.get())->fOwner = nullptr;
  }

  IDataBase* GetDataBase() const override { return fDB; }
  Kind GetSelectionKind() const override {
    Prune();
    return fKind;
  }
  bool SelectionExists() const override { return GetSelectionKind() != kNoSelection; }
  void DeselectAll() override { Set(kNoSelection, UIDList(fDB), UID(), RangeData(), GridArea()); }
  // Returns a counted reference the caller must release, or null when nothing is selected.
  IPMUnknown* QueryConcreteSelection() const override {
    Kind k = GetSelectionKind();
    if (k == kNoSelection) return nullptr;
    IPMUnknown* c = Concrete(k);
    if (c) c->AddRef();
    return c;
  }
  int32 GetChangeCount() const override { return fChanges; }

  // The state, pruned of what no longer exists.
  const UIDList& Items() const {
    Prune();
    return fItems;
  }
  UID Story() const { return GetSelectionKind() == kTextSelection ? fStory : kInvalidUID; }
  RangeData Range() const {
    Prune();
    return fRange;
  }
  UID Table() const { return GetSelectionKind() == kTableSelection ? fTable : kInvalidUID; }
  GridArea Cells() const { return GetSelectionKind() == kTableSelection ? fCells : GridArea(); }

  // One change of the selection, announced when it changed anything.
  void Set(Kind kind, const UIDList& items, UID story, RangeData range, GridArea cells) {
    // Pruning first makes the comparison below run against what still exists: if all selected
    // items were deleted, a DeselectAll then changes nothing and announces nothing.
    Prune();
    if (kind == kLayoutSelection && items.IsEmpty()) kind = kNoSelection;
    UIDList none(fDB);
    const UIDList& newItems = kind == kLayoutSelection ? items : none;
    UID table = kind == kTableSelection ? story : kInvalidUID;  // a table comes as the story
    if (kind != kTextSelection) story = kInvalidUID, range = RangeData();
    if (kind != kTableSelection) cells = GridArea();
    if (kind == fKind && newItems.UIDs() == fItems.UIDs() && story == fStory && range == fRange && table == fTable &&
        cells == fCells)
      return;
    fKind = kind;
    fItems = newItems;
    fStory = story;
    fRange = range;
    fTable = table;
    fCells = cells;
    // Counted, with all fields in place, before the message goes out, so an observer that asks
    // back sees the new state.
    fChanges++;
    InterfacePtr<ISubject> subject(this, ISubject::kDefaultIID);
    if (subject) subject->Change(kSelectionChangedMessage, IID_ISELECTIONMANAGER, static_cast<ISelectionManager*>(this));
  }

  // The view's document, or none once its window closed (which empties the selection).
  void Bind(IDataBase* db) {
    // Must come while fDB is still the old database: Prune does nothing without one, and observers
    // told of the change can still ask for the document.
    if (!db) DeselectAll();
    fDB = db;
    fItems = UIDList(db);
    // The manager's boss carries a text target of its own beside the concrete ones, so it needs
    // its owner set here.
    InterfacePtr<ITextTarget> own(this, ITextTarget::kDefaultIID);
    if (own) Target(own.get())->fOwner = db ? this : nullptr;
  }

  // Makes the object for a kind at its first use and keeps it for later selections of that kind. k
  // - 1 is the slot, so the kinds must number 1, 2, 3 in the order layout, text, table, and
  // kNoSelection must not be passed.
  IPMUnknown* Concrete(Kind k) const {
    static constexpr ClassID kClasses[] = {kLayoutSuiteBoss, kTextSuiteBoss, kTableSuiteBoss};
    static constexpr PMIID kTargets[] = {IID_ILAYOUTTARGET, IID_ITEXTTARGET, IID_ITABLETARGET};
    auto& c = fConcrete[size_t(k) - 1];
    if (!c) {
      c.reset(CreateObject(kClasses[k - 1], kTargets[k - 1]));
      // const_cast because const getters lead here; the target gets a plain back pointer, as a
      // counted one would form a cycle with fConcrete.
      if (c) Target(c.get())->fOwner = const_cast<SelectionManagerImpl*>(this);
    }
    return c.get();
  }

 private:
  static TargetBase* Target(IPMUnknown* boss);

  // Deleted items leave the selection; a range stays within its story; a selection whose
  // story or table has gone is empty. Nothing is announced: the deletion was.
  void Prune() const {
    if (!fDB) return;
    if (fKind == kLayoutSelection) {
      UIDList kept(fDB);
      for (UID u : fItems.UIDs())
        if (fDB->IsValidUID(u)) kept.Append(u);
      fItems = kept;
      if (fItems.IsEmpty()) fKind = kNoSelection;
    } else if (fKind == kTextSelection) {
      InterfacePtr<ITextModel> model(fDB, fStory, ITextModel::kDefaultIID);
      if (!model) {
        fKind = kNoSelection;
        fStory = kInvalidUID;
        fRange = RangeData();
        return;
      }
      // The last place is before the story's final return: with a total length of 6 it is 5, and a
      // range 3 to 9 shrinks to 3 to 5. An empty story still allows 0.
      int32 last = std::max<int32>(0, model->TotalLength() - 1);
      fRange = RangeData(std::min(fRange.Start(), last), std::min(fRange.End(), last));
    } else if (fKind == kTableSelection && !fDB->IsValidUID(fTable)) {
      fKind = kNoSelection;
      fTable = kInvalidUID;
      fCells = GridArea();
    }
  }

  IDataBase* fDB = nullptr;
  mutable Kind fKind = kNoSelection;
  mutable UIDList fItems;
  mutable UID fStory, fTable;
  mutable RangeData fRange;
  mutable GridArea fCells;
  int32 fChanges = 0;
  mutable InterfacePtr<IPMUnknown> fConcrete[3];
};

// which is Story or Table; both prune and check the kind, so a deleted object or a selection of
// another kind gives an invalid UID and an empty UIDRef.
UIDRef TargetBase::Selected(UID (SelectionManagerImpl::*which)() const) const {
  UID u = fOwner ? (fOwner->*which)() : kInvalidUID;
  return u.IsValid() ? UIDRef(fOwner->GetDataBase(), u) : UIDRef();
}

// Works for an object on the integrator boss, where the manager, the suites and the integrator
// target sit together. The pointer returned is not counted.
SelectionManagerImpl* Manager(const IPMUnknown* onSelection) {
  InterfacePtr<ISelectionManager> m(onSelection, ISelectionManager::kDefaultIID);
  return static_cast<SelectionManagerImpl*>(m.get());  // the boss outlives the call
}

class LayoutTargetImpl : public CPMUnknown<ILayoutTarget>, public TargetBase {
 public:
  using CPMUnknown::CPMUnknown;
  UIDList GetUIDList(int32 options) const override {
    if (!fOwner) return UIDList();
    IDataBase* db = fOwner->GetDataBase();
    UIDList out(db);
    for (UID item : fOwner->Items().UIDs())
      if (!(options & kStripIfParentLocked) || !OnLockedLayer(db, item)) out.Append(item);
    // Text-wrap standoffs are no selectable items of this host: kStripStandoffs has
    // nothing to take away.
    return out;
  }
  static bool OnLockedLayer(IDataBase* db, UID item) {
    // The walk is bounded: a damaged hierarchy must not hold it.
    for (int32 depth = 0; item.IsValid() && depth < 10000; depth++) {
      // The nearest spread layer on the way up decides: for an item in a group on a layer, the
      // walk goes item, group, layer and returns the layer's lock.
      if (InterfacePtr<ISpreadLayer> layer{db, item, ISpreadLayer::kDefaultIID}) return layer->IsLocked();
      InterfacePtr<IHierarchy> h(db, item, IHierarchy::kDefaultIID);
      if (!h) return false;
      item = h->GetParentUID();
    }
    return false;
  }
};

class TextTargetImpl : public CPMUnknown<ITextTarget>, public TargetBase {
 public:
  using CPMUnknown::CPMUnknown;
  UIDRef GetTextModel() const override { return Selected(&SelectionManagerImpl::Story); }
  ITextModel* QueryTextModel() const override {
    UIDRef r = GetTextModel();
    return r.GetDataBase() ? static_cast<ITextModel*>(r.GetDataBase()->Instantiate(r.GetUID(), ITextModel::kDefaultIID))
                           : nullptr;
  }
  // Story is asked first, as it confirms a text selection; otherwise the range is the default one.
  RangeData GetRange() const override { return fOwner && fOwner->Story().IsValid() ? fOwner->Range() : RangeData(); }
};

class TableTargetImpl : public CPMUnknown<ITableTarget>, public TargetBase {
 public:
  using CPMUnknown::CPMUnknown;
  UIDRef GetModel() const override { return Selected(&SelectionManagerImpl::Table); }
  GridArea GetRange() const override { return fOwner ? fOwner->Cells() : GridArea(); }
};

// Goes from a boss to the owner pointer of its target. The cast must pass through the concrete
// class, because TargetBase is a second base unrelated to the interface and has no virtual
// functions to cast from.
TargetBase* SelectionManagerImpl::Target(IPMUnknown* boss) {
  if (InterfacePtr<ILayoutTarget> t{boss, ILayoutTarget::kDefaultIID}; t && ::GetClass(t) == kLayoutSuiteBoss)
    return static_cast<LayoutTargetImpl*>(t.get());
  if (InterfacePtr<ITextTarget> t{boss, ITextTarget::kDefaultIID})
    return static_cast<TextTargetImpl*>(t.get());
  InterfacePtr<ITableTarget> t(boss, ITableTarget::kDefaultIID);
  return static_cast<TableTargetImpl*>(t.get());
}

class IntegratorTargetImpl : public CPMUnknown<IIntegratorTarget> {
 public:
  using CPMUnknown::CPMUnknown;
  // Gives at most one suite: the iid asked of the concrete selection of the current kind. Empty
  // when nothing is selected or that object lacks the interface.
  std::vector<InterfacePtr<IPMUnknown>> GetTarget(PMIID iid) const override {
    std::vector<InterfacePtr<IPMUnknown>> out;
    SelectionManagerImpl* m = Manager(this);
    ISelectionManager::Kind k = m->GetSelectionKind();
    if (k == ISelectionManager::kNoSelection) return out;
    InterfacePtr<IPMUnknown> suite(m->Concrete(k), iid);
    if (suite) out.push_back(std::move(suite));
    return out;
  }
};

class LayoutSelectionSuiteImpl : public CPMUnknown<ILayoutSelectionSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  // Works out the whole new item list and hands it to Set. With 5 and 7 selected, adding 7 and 9
  // gives 5, 7, 9, and removing 7 gives 5. Removing the last one leaves no selection, as Set turns
  // an empty list into that.
  void SelectPageItems(const UIDList& items, Selection::Action action, Selection::ScrollChoice) override {
    SelectionManagerImpl* m = Manager(this);
    IDataBase* db = m->GetDataBase();
    // An empty list may come without this database, so that replacing by nothing can clear the
    // selection.
    if (!db || (items.GetDataBase() != db && !items.IsEmpty())) return;
    bool layout = m->GetSelectionKind() == ISelectionManager::kLayoutSelection;
    // Adding while text or a table is selected starts from an empty list and so replaces that
    // selection.
    UIDList now = action == Selection::kReplace || !layout ? UIDList(db) : m->Items();
    if (action == Selection::kRemoveFrom) {
      // Page items cannot be taken from a text or table selection, which stays as it is;
      // DeselectItems relies on this.
      if (!layout) return;
      for (UID u : items.UIDs())
        if (int32 at = now.Location(u); at >= 0) now.Remove(at);
    } else {
      // Deleted items, the root and repeats are passed over, which keeps the list free of
      // duplicates.
      for (UID u : items.UIDs())
        if (db->IsValidUID(u) && u != db->GetRootUID() && !now.Contains(u)) now.Append(u);
    }
    m->Set(ISelectionManager::kLayoutSelection, now, UID(), RangeData(), GridArea());
  }
  bool IsPageItemSelected(UID item) const override {
    SelectionManagerImpl* m = Manager(this);
    return m->GetSelectionKind() == ISelectionManager::kLayoutSelection && m->Items().Contains(item);
  }
};

class TextSelectionSuiteImpl : public CPMUnknown<ITextSelectionSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  // Returns false, with the selection untouched, when the story is of another document or is no
  // text. A range outside the text is no failure: with a total length of 6, 4 to 20 becomes 4 to
  // 5.
  bool SetTextSelection(const UIDRef& story, const RangeData& range, Selection::ScrollChoice,
                        const RangeData*) override {
    SelectionManagerImpl* m = Manager(this);
    IDataBase* db = m->GetDataBase();
    if (!db || story.GetDataBase() != db) return false;
    InterfacePtr<ITextModel> model(db, story.GetUID(), ITextModel::kDefaultIID);
    if (!model) return false;
    int32 last = std::max<int32>(0, model->TotalLength() - 1);
    auto clamp = [last](int32 v) { return std::clamp<int32>(v, 0, last); };
    m->Set(ISelectionManager::kTextSelection, UIDList(db), story.GetUID(),
           RangeData(clamp(range.Start()), clamp(range.End())), GridArea());
    return true;
  }
};

class TableSelectionSuiteImpl : public CPMUnknown<ITableSelectionSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  // Cells must be non-empty and start at row and column 0 or later; a refusal leaves the old
  // selection.
  bool Select(const UIDRef& table, const GridArea& cells) override {
    SelectionManagerImpl* m = Manager(this);
    IDataBase* db = m->GetDataBase();
    if (!db || table.GetDataBase() != db || !db->IsValidUID(table.GetUID()) || cells.IsEmpty() || cells.topRow < 0 ||
        cells.leftCol < 0)
      return false;
    m->Set(ISelectionManager::kTableSelection, UIDList(db), table.GetUID(), RangeData(), cells);
    return true;
  }
};

class LayoutViewImpl : public CPMUnknown<K2LayoutView> {
 public:
  using CPMUnknown::CPMUnknown;
  IDataBase* GetDataBase() const override { return fDB; }
  bool IsDrawingEnabled() const override { return fDrawing; }
  void EnableDrawing(bool on) override { fDrawing = on; }
  void Invalidate() override { fInvalidations++; }
  int32 GetInvalidationCount() const override { return fInvalidations; }
  UID GetShownSpread() const override { return fSpread; }
  UID GetShownPage() const override { return fPage; }
  void ShowPage(UID spread, UID page) override {
    if (spread == fSpread && page == fPage) return;
    fSpread = spread;
    fPage = page;
    InterfacePtr<ISubject> subject(this, ISubject::kDefaultIID);
    if (subject) subject->Change(kShownPageChangedMessage, IID_ILAYOUTCONTROLDATA, static_cast<K2LayoutView*>(this));
  }
  ISelectionManager* GetSelectionManager() const override { return fSelection.get(); }

  IDataBase* fDB = nullptr;
  bool fDrawing = true;
  int32 fInvalidations = 0;
  UID fSpread, fPage;
  InterfacePtr<ISelectionManager> fSelection;
};

class LayoutCmdData : public CPMUnknown<ILayoutCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(const UIDRef& document, K2LayoutView* view) override {
    fDocument = document;
    // A counted pointer, so the view lives as long as the command data.
    fView = InterfacePtr<K2LayoutView>(view, K2LayoutView::kDefaultIID);
  }
  UIDRef GetDocument() const override { return fDocument; }
  K2LayoutView* GetLayoutView() const override { return fView.get(); }

 private:
  UIDRef fDocument;
  InterfacePtr<K2LayoutView> fView;
};

// Shows the page of the spread in the view. What a view shows is no part of the document:
// undo leaves it.
class ShowSpreadCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<ILayoutCmdData> data(this, ILayoutCmdData::kDefaultIID);
    InterfacePtr<IUIDData> page(this, IUIDData::kDefaultIID);
    K2LayoutView* view = data ? data->GetLayoutView() : nullptr;
    UID spread = GetItemList()->Length() == 1 ? GetItemList()->First() : kInvalidUID;
    // The view must show the document the spread and the page belong to.
    if (!db || !view || view->GetDataBase() != db || data->GetDocument().GetDataBase() != db ||
        !K2ObjectModel::IsDerivedFrom(db->GetClass(spread), kSpreadBoss) || !page ||
        page->GetItemDataBase() != db || LayoutUtils::GetSpreadUID(db, page->GetUID()) != spread) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
    view->ShowPage(spread, page->GetUID());
  }
};

}  // namespace

// Returns a counted view the caller must release, or null when either object cannot be made. The
// selection is bound to the database before the view takes it over.
K2LayoutView* k2::NewLayoutView(IDataBase* db) {
  InterfacePtr<K2LayoutView> view(CreateObject2<K2LayoutView>(kLayoutWidgetBoss));
  InterfacePtr<ISelectionManager> selection(CreateObject2<ISelectionManager>(kIntegratorSuiteBoss));
  if (!view || !selection) return nullptr;
  auto* impl = static_cast<LayoutViewImpl*>(view.get());
  impl->fDB = db;
  static_cast<SelectionManagerImpl*>(selection.get())->Bind(db);
  impl->fSelection = std::move(selection);
  return view.forget();
}

void k2::CloseLayoutView(K2LayoutView* view) {
  auto* impl = static_cast<LayoutViewImpl*>(view);
  // Before fDB is cleared, so that observers of the emptied selection still find the view's
  // document. The view itself lives on while someone holds it.
  if (impl->fSelection) static_cast<SelectionManagerImpl*>(impl->fSelection.get())->Bind(nullptr);
  impl->fDB = nullptr;
}

// Goes through kRemoveFrom in each view on the document, so a view that had none of the items
// selected announces nothing.
void k2::DeselectItems(IDataBase* db, const UIDList& items) {
  for (K2LayoutView* view : LayoutUIUtils::GetLayoutViews(db)) {
    InterfacePtr<ILayoutSelectionSuite> suite(view->GetSelectionManager(), ILayoutSelectionSuite::kDefaultIID);
    if (suite) suite->SelectPageItems(items, Selection::kRemoveFrom);
  }
}

ISelectionManager* SelectionUtils::GetActiveSelection() {
  K2LayoutView* view = LayoutUIUtils::GetFrontLayoutView();
  return view ? view->GetSelectionManager() : nullptr;
}

void k2::RegisterSelectionClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<LayoutViewImpl>(kLayoutViewImpl);
  M::RegisterImpl<SelectionManagerImpl>(kSelectionManagerImpl);
  M::RegisterImpl<IntegratorTargetImpl>(kIntegratorTargetImpl);
  M::RegisterImpl<LayoutSelectionSuiteImpl>(kLayoutSelectionSuiteImpl);
  M::RegisterImpl<TextSelectionSuiteImpl>(kTextSelectionSuiteImpl);
  M::RegisterImpl<TableSelectionSuiteImpl>(kTableSelectionSuiteImpl);
  M::RegisterImpl<LayoutTargetImpl>(kLayoutTargetImpl);
  M::RegisterImpl<TextTargetImpl>(kTextTargetImpl);
  M::RegisterImpl<TableTargetImpl>(kTableTargetImpl);
  M::RegisterImpl<LayoutCmdData>(kLayoutCmdDataImpl);
  k2::RegisterCommand<ShowSpreadCmd>(kShowSpreadCmdBoss, kShowSpreadCmdImpl,
                                     {{ILayoutCmdData::kDefaultIID, kLayoutCmdDataImpl},
                                      {IUIDData::kDefaultIID, kUIDDataImpl},
                                      {IBoolData::kDefaultIID, kBoolDataImpl}});
  M::RegisterClass(kLayoutWidgetBoss, kInvalidClass,
                   {{K2LayoutView::kDefaultIID, kLayoutViewImpl}, {ISubject::kDefaultIID, kCSubjectImpl}});
  M::RegisterClass(kIntegratorSuiteBoss, kInvalidClass,
                   {{ISelectionManager::kDefaultIID, kSelectionManagerImpl},
                    {ISubject::kDefaultIID, kCSubjectImpl},
                    {IIntegratorTarget::kDefaultIID, kIntegratorTargetImpl},
                    {ILayoutSelectionSuite::kDefaultIID, kLayoutSelectionSuiteImpl},
                    {ITextSelectionSuite::kDefaultIID, kTextSelectionSuiteImpl},
                    {ITableSelectionSuite::kDefaultIID, kTableSelectionSuiteImpl},
                    {ITextTarget::kDefaultIID, kTextTargetImpl}});
  M::RegisterClass(kLayoutSuiteBoss, kInvalidClass, {{ILayoutTarget::kDefaultIID, kLayoutTargetImpl}});
  M::RegisterClass(kTextSuiteBoss, kInvalidClass, {{ITextTarget::kDefaultIID, kTextTargetImpl}});
  M::RegisterClass(kTableSuiteBoss, kInvalidClass, {{ITableTarget::kDefaultIID, kTableTargetImpl}});
}
