// The document model's implementations: documents, workspaces, spreads, pages, masters,
// sections, layers, the hierarchy, frames and stories. Every one that holds state is
// persistent, so saving, undo and abort all go through its ReadWrite.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <tuple>
#include <unordered_map>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ILayerList.h"
#include "indesign/IPMStream.h"
#include "indesign/ISpread.h"
#include "indesign/ISubject.h"
#include "indesign/ITransform.h"
#include "indesign/K2Registry.h"

namespace {

using k2::XferString;

// Each number is tied to its class once, in RegisterDocumentClasses, and the boss definitions
// there name the number rather than the class. A new implementation needs a constant here, a
// RegisterImpl call and an entry in some boss.
constexpr ImplementationID kDocumentImpl{0x1F140};
constexpr ImplementationID kWorkspaceImpl{0x1F141};
constexpr ImplementationID kSessionWorkspaceImpl{0x1F142};
constexpr ImplementationID kPageSetupPrefsImpl{0x1F143};
constexpr ImplementationID kMarginColumnPrefsImpl{0x1F144};
constexpr ImplementationID kSpreadListImpl{0x1F145};
constexpr ImplementationID kMasterSpreadListImpl{0x1F146};
constexpr ImplementationID kSpreadImpl{0x1F147};
constexpr ImplementationID kMasterSpreadImpl{0x1F148};
constexpr ImplementationID kPageListImpl{0x1F149};
constexpr ImplementationID kMasterPageImpl{0x1F14A};
constexpr ImplementationID kSectionListImpl{0x1F14B};
constexpr ImplementationID kPasteboardImpl{0x1F14C};
constexpr ImplementationID kLayerListImpl{0x1F14D};
constexpr ImplementationID kDocumentLayerImpl{0x1F14E};
constexpr ImplementationID kSpreadLayerImpl{0x1F14F};
constexpr ImplementationID kHierarchyImpl{0x1F150};
constexpr ImplementationID kGeometryImpl{0x1F151};
constexpr ImplementationID kGraphicFrameDataImpl{0x1F152};
constexpr ImplementationID kTextColumnSizerImpl{0x1F153};
constexpr ImplementationID kMultiColumnTextFrameImpl{0x1F154};
constexpr ImplementationID kFrameListImpl{0x1F155};
constexpr ImplementationID kControllingPageItemImpl{0x1F157};
constexpr ImplementationID kLocalChangesImpl{0x1F4A8};

using k2::At;
using k2::IndexOf;

// The persistent parts of the document model.
template <class T>
class ModelPart : public k2::PersistentPart<T> {
 public:
  using k2::PersistentPart<T>::PersistentPart;
};

// Undo keeps a list that grows with the document (spreads, a story's frames) as a copy of
// its UIDs: streamed one reference at a time, each change to it cost as much as all the
// rest of adding a page.
template <class... Fields>
std::shared_ptr<const void> SaveFields(const Fields&... fields) {
  // The fields are copied by value into a tuple and the type is erased, so later edits to the live
  // object do not reach the saved state.
  return std::make_shared<const std::tuple<Fields...>>(fields...);
}
// The cast back is unchecked, so the caller must pass the same fields, of the same types and in
// the same order, as it gave SaveFields. Swapping two fields of one type would compile and
// exchange their values on undo.
template <class... Fields>
void RestoreFields(const std::shared_ptr<const void>& state, Fields&... fields) {
  std::tie(fields...) = *std::static_pointer_cast<const std::tuple<Fields...>>(state);
}

class DocumentImpl : public ModelPart<IDocument> {
 public:
  using ModelPart::ModelPart;
  void GetName(PMString& name) const override { name = fName; }
  void SetName(const PMString& name) override { Change(fName, name); }
  // Only the UID is stored; it is paired with the document's own database, so the workspace has to
  // live in the same database as the document.
  UIDRef GetDocWorkSpace() const override { return UIDRef(GetDataBaseOfBoss(), fWorkspace); }
  void SetDocWorkSpace(UID uid) override { Change(fWorkspace, uid); }
  IDataBase* GetDocumentDataBase() const override { return GetDataBaseOfBoss(); }
  // One function serves both directions, the stream deciding whether a field is read or written.
  // The order of the calls is therefore the stored layout: reordering or inserting a field makes
  // data written before the change read back wrongly. The same holds for the other ReadWrite
  // methods below.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    XferString(s, fName);
    s->XferReference(fWorkspace);
  }
  PMString fName;
  UID fWorkspace;
};

// It has no state to store, so it derives from CPMUnknown rather than ModelPart and has no
// ReadWrite. The two instantiations are registered under separate implementation numbers.
template <bool Session>
class WorkspaceImpl : public CPMUnknown<IWorkspace> {
 public:
  using CPMUnknown::CPMUnknown;
  bool IsSessionWorkspace() const override { return Session; }
};

class PageSetupPrefsImpl : public ModelPart<IPageSetupPrefs> {
 public:
  using ModelPart::ModelPart;
  int32 GetPagesPerSpread() const override { return fPerSpread; }
  void SetPagesPerSpread(int32 n) override { Change(fPerSpread, n); }
  PMRect GetPageSizePref() const override { return fSize; }
  void SetPageSizePref(const PMRect& r) override { Change(fSize, r); }
  bool GetPrimaryTextFrame() const override { return fPrimary; }
  void SetPrimaryTextFrame(bool on) override { Change(fPrimary, on); }
  // Derived from the page count rather than stored, so the two cannot disagree: 1 page per spread
  // is not facing, 2 or more is. Switching facing pages on or off means calling SetPagesPerSpread.
  bool GetFacingPages() const override { return fPerSpread > 1; }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fPerSpread, fSize, fPrimary);
  }
  int32 fPerSpread = 1;
  PMRect fSize{0, 0, 612, 792};
  bool fPrimary = false;
};

class MarginColumnPrefsImpl : public ModelPart<IMarginColumnPrefs> {
 public:
  using ModelPart::ModelPart;
  // The array is ordered left, top, right, bottom, the same order SetMargins uses. The results are
  // written through the four pointers unconditionally, so each must be valid.
  void GetMargins(PMReal* l, PMReal* t, PMReal* r, PMReal* b) const override {
    *l = fM[0];
    *t = fM[1];
    *r = fM[2];
    *b = fM[3];
  }
  void SetMargins(PMReal l, PMReal t, PMReal r, PMReal b) override {
    // Tying the four values together hands them to Change as a single change, instead of one for
    // each margin.
    Change(std::tie(fM[0], fM[1], fM[2], fM[3]), std::tuple(l, t, r, b));
  }
  int32 GetColumnCount() const override { return fColumns; }
  PMReal GetGutter() const override { return fGutter; }
  void SetColumns(int32 count, PMReal gutter) override {
    Change(std::tie(fColumns, fGutter), std::tuple(count, gutter));
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fM, fColumns, fGutter);
  }
  PMReal fM[4] = {36, 36, 36, 36};
  int32 fColumns = 1;
  PMReal fGutter = 12;
};

class SpreadListImpl : public ModelPart<ISpreadList> {
 public:
  using ModelPart::ModelPart;
  int32 GetSpreadCount() const override { return int32(f.size()); }
  UID GetNthSpreadUID(int32 n) const override { return At(f, n); }
  int32 GetSpreadIndex(UID u) const override { return IndexOf(f, u); }
  void InsertSpread(UID u, int32 at) override { Add(f, u, at); }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(f); }
  // Undo takes this whole-vector copy, while saving uses ReadWrite. A field added to this class
  // must go into ReadWrite, SaveFields and RestoreFields alike, or undo would leave it at its
  // newer value.
  std::shared_ptr<const void> SaveUndoState(ImplementationID) const override { return SaveFields(f); }
  void RestoreUndoState(ImplementationID, const std::shared_ptr<const void>& s) override { RestoreFields(s, f); }
  // Spread UIDs in document order. PageListImpl reads this vector directly, so its type and
  // meaning are relied on outside this class.
  std::vector<UID> f;
};

class MasterSpreadListImpl : public ModelPart<IMasterSpreadList> {
 public:
  using ModelPart::ModelPart;
  int32 GetMasterSpreadCount() const override { return int32(f.size()); }
  UID GetNthMasterSpreadUID(int32 n) const override { return At(f, n); }
  int32 GetMasterSpreadIndex(UID u) const override { return IndexOf(f, u); }
  void InsertMasterSpread(UID u, int32 at) override { Add(f, u, at); }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(f); }
  std::vector<UID> f;
};

class SpreadImpl : public ModelPart<ISpread> {
 public:
  using ModelPart::ModelPart;
  int32 GetNumPages() const override { return int32(f.size()); }
  UID GetNthPageUID(int32 n) const override { return At(f, n); }
  int32 GetPageIndex(UID u) const override { return IndexOf(f, u); }
  void InsertPage(UID u, int32 at) override { Add(f, u, at); }
  void RemovePage(UID u) override { Remove(f, u); }
  // Finds the spread layer that stands for a document layer by scanning the spread's direct
  // children. Children without ISpreadLayer are passed over, the first match wins, and kInvalidUID
  // means the spread has no layer for it.
  UID QueryLayerUID(UID docLayer) const override {
    IDataBase* db = GetDataBaseOfBoss();
    InterfacePtr<IHierarchy> h(this, IHierarchy::kDefaultIID);
    if (!h) return kInvalidUID;
    for (UID child : h->GetChildren()) {
      InterfacePtr<ISpreadLayer> sl(db, child, ISpreadLayer::kDefaultIID);
      if (sl && sl->GetDocLayerUID() == docLayer) return child;
    }
    return kInvalidUID;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferUIDs(f); }
  // Page UIDs in spread order. The position matters beyond listing: IsRightHandPage takes a page's
  // side from it, and PageListImpl joins these lists end to end to get the document's page order.
  std::vector<UID> f;
};

class MasterSpreadImpl : public ModelPart<IMasterSpread> {
 public:
  using ModelPart::ModelPart;
  // Joins prefix and base name with a hyphen: "A" and "Master" give "A-Master", while an empty
  // prefix gives just "Master". The string is marked untranslatable last, after the assignment
  // from fPrefix has replaced whatever the caller passed in.
  void GetName(PMString& full) const override {
    full = fPrefix;
    if (!fPrefix.IsEmpty()) full.Append(PMString("-"));
    full.Append(fBase);
    full.SetTranslatable(false);
  }
  void GetBaseName(PMString& base) const override { base = fBase; }
  void SetNames(const PMString& prefix, const PMString& base) override {
    Change(std::tie(fPrefix, fBase), std::tuple(prefix, base));
  }
  UID GetPrimaryTextFrameUID() const override { return fPrimary; }
  void SetPrimaryTextFrameUID(UID f) override { Change(fPrimary, f); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    XferString(s, fPrefix);
    XferString(s, fBase);
    s->XferReference(fPrimary);
  }
  PMString fPrefix, fBase;
  UID fPrimary;
};

class SectionListImpl : public ModelPart<ISectionList> {
 public:
  using ModelPart::ModelPart;
  int32 GetSectionCount() const override { return int32(f.size()); }
  // An index out of range gives a default Section rather than an error, so callers that must tell
  // the two apart check the index first.
  Section GetNthSection(int32 n) const override { return n >= 0 && n < GetSectionCount() ? f[size_t(n)] : Section(); }
  void SetSections(const std::vector<Section>& s) override { Change(f, s); }
  // Picks the section with the latest start at or before the page, so the list need not be sorted.
  // With sections starting at page indexes 0 and 4, page 3 belongs to the first and page 5 to the
  // second. The answer is -1 for a page index out of range or one that lies before every start.
  int32 GetSectionIndexOfPage(int32 pageIndex) const override {
    InterfacePtr<IPageList> pages(this, IPageList::kDefaultIID);
    if (!pages || pageIndex < 0 || pageIndex >= pages->GetPageCount()) return -1;
    int32 best = -1, bestStart = -1;
    for (int32 i = 0; i < GetSectionCount(); i++) {
      int32 start = pages->GetPageIndex(f[size_t(i)].startPage);
      // A section whose start page is no longer in the document has start -1 and is ignored.
      // Because of the >=, when two sections start on the same page the later one in the list
      // wins.
      if (start >= 0 && start <= pageIndex && start >= bestStart) {
        best = i;
        bestStart = start;
      }
    }
    return best;
  }
  // The side comes from the page's place within its spread, not from its number: place 0 gives
  // false and place 1 gives true. Without facing pages the answer is false for any page. A place
  // of -1 also gives false, since -1 % 2 is -1 in C++, not 1.
  bool16 IsRightHandPage(int32 pageIndex) const override {
    IDataBase* db = GetDataBaseOfBoss();
    InterfacePtr<IPageList> pages(this, IPageList::kDefaultIID);
    InterfacePtr<IDocument> doc(this, IDocument::kDefaultIID);
    InterfacePtr<IPageSetupPrefs> setup(doc ? doc->GetDocWorkSpace() : UIDRef(), IPageSetupPrefs::kDefaultIID);
    if (!pages || !setup || !setup->GetFacingPages()) return false;
    UID page = pages->GetNthPageUID(pageIndex);
    InterfacePtr<IHierarchy> h(db, page, IHierarchy::kDefaultIID);
    // The page's parent in the hierarchy is taken to be its spread; if that parent has no ISpread,
    // the result is false.
    InterfacePtr<ISpread> spread(db, h ? h->GetParentUID() : kInvalidUID, ISpread::kDefaultIID);
    return spread && spread->GetPageIndex(page) % 2 == 1;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(f.size());
    s->XferInt32(n);
    // When reading, the list is sized from the stored count before the loop fills it. Counts from
    // 1 to 99999 are accepted; anything else leaves an empty list, so a damaged count cannot cause
    // a huge allocation.
    if (s->IsReading()) f.assign(size_t(n > 0 && n < 100000 ? n : 0), Section());
    for (auto& sec : f) {
      k2::XferFields(s, sec.startPage, sec.startNumber);
      XferString(s, sec.prefix);
      XferString(s, sec.marker);
    }
  }
  std::vector<Section> f;
};

// Derived from the spreads: never out of step with them. What it derived is kept until the
// spread list or a spread changes, and only changed spreads are asked again.
class PageListImpl : public CPMUnknown<IPageList> {
 public:
  using CPMUnknown::CPMUnknown;
  // Returns the flat page list, bringing it up to date first. It keeps the pages before the first
  // changed spread and rebuilds from there on. The reference is to the cache itself, so a later
  // call that finds changes may alter the vector; do not hold it across edits to the document.
  const std::vector<UID>& Pages() const {
    IDataBase* db = GetDataBaseOfBoss();
    const k2::ChangeLog& log = k2::ChangesOf(db);
    // Nothing has been logged since the last derivation, so the cache still holds. This is the
    // usual path and keeps repeated page lookups cheap.
    if (fLog == log.id && fSerial == log.Serial()) return fPages;
    std::vector<UID> changed;
    // If the cache came from another log, or ChangedSince cannot answer, known is false. Then from
    // is 0 and the spread list is read again, which rebuilds everything.
    bool known = fLog == log.id && k2::ChangedSince(db, fLog, fSerial, &changed);
    fLog = log.id;
    fSerial = log.Serial();
    // The first spread whose pages may have changed.
    size_t from = known ? fSpreads.size() : 0;
    bool listChanged = !known;
    // This object and the spread list sit on the same document boss, so a change to the list is
    // logged under this object's own UID. Other parts of that boss share the UID too; a change to
    // one of them costs a comparison of the lists below but no rebuild if they are equal.
    UID self = ::GetUID(this);
    for (UID u : changed) {
      // A changed spread pulls the rebuild point back to its index. UIDs that are neither this
      // boss nor a spread in the list cannot alter the page order and are ignored.
      if (u == self) listChanged = true;
      else if (auto it = fSpreadIndex.find(u.Get()); it != fSpreadIndex.end()) from = std::min(from, size_t(it->second));
    }
    std::vector<UID> now;
    if (listChanged) {
      // The document's own spread list: its UIDs at once, not one call each.
      InterfacePtr<ISpreadList> list(this, ISpreadList::kDefaultIID);
      // The cast depends on the document boss pairing ISpreadList with SpreadListImpl, as
      // RegisterDocumentClasses does. Registering a different implementation there would make this
      // read invalid memory.
      if (list) now = static_cast<const SpreadListImpl*>(list.get())->f;
      // Counts the leading spreads that are the same in both lists. Going from [10, 11, 12] to
      // [10, 13, 11, 12] gives same = 1, so spread 10 keeps its pages and the rest are derived
      // again.
      size_t same = 0;
      while (same < now.size() && same < fSpreads.size() && now[same] == fSpreads[same]) same++;
      if (same < now.size() || same < fSpreads.size()) from = std::min(from, same);
    }
    // The first half covers a change inside the known spreads. The second covers spreads appended
    // at the end, where from equals the old size but the new list is longer.
    if (from < fSpreads.size() || (listChanged && from < now.size())) {
      // The number of pages that stay. With spreads of 1, 2 and 2 pages the offsets are [0, 1, 3]:
      // from = 1 keeps 1 page, from = 2 keeps 3, and from = 3, a pure append, keeps all 5.
      size_t keep = from < fOffsets.size() ? size_t(fOffsets[from]) : fPages.size();
      // The old entries must go before the new ones are added, because emplace does not overwrite
      // an existing key: a spread or page that moved would otherwise keep its old index. This also
      // has to precede the resize and the move of fSpreads, which discard the UIDs being erased.
      for (size_t i = from; i < fSpreads.size(); i++) fSpreadIndex.erase(fSpreads[i].Get());
      for (size_t i = keep; i < fPages.size(); i++) fIndex.erase(fPages[i].Get());
      fPages.resize(keep);
      fOffsets.resize(from);
      // When only a spread's contents changed, now was never filled, and moving it in would empty
      // the list.
      if (listChanged) fSpreads = std::move(now);
      for (size_t i = from; i < fSpreads.size(); i++) {
        fSpreadIndex.emplace(fSpreads[i].Get(), int32(i));
        // Recorded before the spread's pages are added, so it is the index of its first page. A
        // spread that cannot be opened still gets an offset, which keeps fOffsets in step with
        // fSpreads.
        fOffsets.push_back(int32(fPages.size()));
        InterfacePtr<ISpread> sp(db, fSpreads[i], ISpread::kDefaultIID);
        for (int32 p = 0; sp && p < sp->GetNumPages(); p++) {
          UID page = sp->GetNthPageUID(p);
          fIndex.emplace(page.Get(), int32(fPages.size()));
          fPages.push_back(page);
        }
      }
    }
#ifndef NDEBUG
    // Debug builds derive the list whole too: a change it missed shows here.
    std::vector<UID> whole;
    InterfacePtr<ISpreadList> list(this, ISpreadList::kDefaultIID);
    // This goes through the interfaces and keeps nothing, so it shares no state with the
    // incremental path it is compared against.
    for (int32 i = 0; list && i < list->GetSpreadCount(); i++)
      if (InterfacePtr<ISpread> sp(db, list->GetNthSpreadUID(i), ISpread::kDefaultIID); sp)
        for (int32 p = 0; p < sp->GetNumPages(); p++) whole.push_back(sp->GetNthPageUID(p));
    if (whole != fPages) {
      std::fprintf(stderr, "page list: kept pages differ from the spreads'\n");
      std::abort();
    }
#endif
    return fPages;
  }
  int32 GetPageCount() const override { return int32(Pages().size()); }
  UID GetNthPageUID(int32 n) const override { return At(Pages(), n); }
  int32 GetPageIndex(UID u) const override {
    // Called for its effect: it brings fIndex up to date before the lookup.
    Pages();
    auto it = fIndex.find(u.Get());
    return it == fIndex.end() ? -1 : it->second;
  }
  // Counts on from the section's start number. If a section starts at page index 4 with number 1,
  // the page at index 6 gets 1 + 6 - 4 = 3. Without a section the number is the index plus one, so
  // a page that is not in the document, with index -1, gives 0.
  int32 GetPageNumber(UID page) const override {
    int32 idx = GetPageIndex(page);
    InterfacePtr<ISectionList> sections(this, ISectionList::kDefaultIID);
    int32 s = sections ? sections->GetSectionIndexOfPage(idx) : -1;
    if (s < 0) return idx + 1;
    ISectionList::Section sec = sections->GetNthSection(s);
    return sec.startNumber + idx - GetPageIndex(sec.startPage);
  }
  // Builds the section prefix followed by the decimal number, so prefix "A" and number 3 give
  // "A3". A page that is not in the document leaves the string empty.
  void GetPageString(UID page, PMString& name) const override {
    name.Clear();
    name.SetTranslatable(false);
    int32 idx = GetPageIndex(page);
    if (idx < 0) return;
    InterfacePtr<ISectionList> sections(this, ISectionList::kDefaultIID);
    int32 s = sections ? sections->GetSectionIndexOfPage(idx) : -1;
    if (s >= 0) name = sections->GetNthSection(s).prefix;
    // Set again because the assignment from the section's prefix replaced the whole string and may
    // have brought that string's own flag with it.
    name.SetTranslatable(false);
    name.Append(PMString(std::to_string(GetPageNumber(page)).c_str()));
  }

 private:
  // Cache, not document state: it is not streamed, and it is mutable so that const queries can
  // refresh it. fLog and fSerial say which point in the change log the other members reflect, and
  // Pages() is the one place that updates them, together.
  mutable uint64_t fLog = 0, fSerial = 0;
  mutable std::vector<UID> fSpreads, fPages;
  mutable std::vector<int32> fOffsets;                     // each spread's first page in fPages
  mutable std::unordered_map<uint32, int32> fSpreadIndex;  // spread: its index
  mutable std::unordered_map<uint32, int32> fIndex;        // page: its index
};

class MasterPageImpl : public ModelPart<IMasterPage> {
 public:
  using ModelPart::ModelPart;
  UID GetMasterSpreadUID() const override { return fMaster; }
  int32 GetMasterPageIndex() const override { return fIndex; }
  void SetMasterPageData(UID master, int32 index) override {
    Change(std::tie(fMaster, fIndex), std::tuple(master, index));
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fMaster, fIndex);
  }
  UID fMaster;
  int32 fIndex = 0;
};

class LayerListImpl : public ModelPart<ILayerList> {
 public:
  using ModelPart::ModelPart;
  int32 GetCount() const override { return int32(f.size()); }
  UID GetNthLayerUID(int32 n) const override { return At(f, n); }
  // Adding a layer leaves fActive as it was; a caller that wants the new layer active sets that
  // separately.
  void AddLayer(UID u, int32 at) override { Add(f, u, at); }
  UID GetActiveLayerUID() const override { return fActive; }
  void SetActiveLayerUID(UID u) override { Change(fActive, u); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, f, fActive);
  }
  std::vector<UID> f;
  UID fActive;
};

class DocumentLayerImpl : public ModelPart<IDocumentLayer> {
 public:
  using ModelPart::ModelPart;
  void GetName(PMString& n) const override { n = fName; }
  void SetName(const PMString& n) override { Change(fName, n); }
  bool IsVisible() const override { return fVisible; }
  bool IsLocked() const override { return fLocked; }
  void SetVisible(bool on) override { Change(fVisible, on); }
  void SetLocked(bool on) override { Change(fLocked, on); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    XferString(s, fName);
    k2::XferFields(s, fVisible, fLocked);
  }
  PMString fName;
  bool fVisible = true, fLocked = false;
};

class SpreadLayerImpl : public ModelPart<ISpreadLayer> {
 public:
  using ModelPart::ModelPart;
  UID GetDocLayerUID() const override { return fLayer; }
  void SetDocLayerUID(UID u) override { Change(fLayer, u); }
  // Visibility and locking are looked up on the document layer each time, so one change there
  // shows on every spread. If that layer cannot be found, the spread layer counts as visible and
  // unlocked, which keeps its items reachable.
  bool IsVisible() const override {
    InterfacePtr<IDocumentLayer> l(GetDataBaseOfBoss(), fLayer, IDocumentLayer::kDefaultIID);
    return !l || l->IsVisible();
  }
  bool IsLocked() const override {
    InterfacePtr<IDocumentLayer> l(GetDataBaseOfBoss(), fLayer, IDocumentLayer::kDefaultIID);
    return l && l->IsLocked();
  }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferReference(fLayer); }
  UID fLayer;
};

// A link is stored at both ends, as the child's fParent and in the parent's list, and the methods
// here change one end alone. Whoever edits the tree must update both, as LayoutUtils::MoveItem
// does; LayoutUtils::IsHierarchyWhole checks the result.
class HierarchyImpl : public ModelPart<IHierarchy> {
 public:
  using ModelPart::ModelPart;
  UID GetParentUID() const override { return fParent; }
  void SetParentUID(UID p) override { Change(fParent, p); }
  int32 GetChildCount() const override { return int32(f.size()); }
  UID GetChildUID(int32 n) const override { return At(f, n); }
  int32 GetChildIndex(UID c) const override { return IndexOf(f, c); }
  void AddChild(UID c, int32 at) override { Add(f, c, at); }
  void RemoveChild(UID c) override { Remove(f, c); }
  // Hands out the live vector, not a copy. Adding or removing a child while iterating over it can
  // invalidate the iterators, so copy the list first if the loop edits it.
  const std::vector<UID>& GetChildren() const override { return f; }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fParent, f);
  }
  UID fParent;
  std::vector<UID> f;
};

// The box is in the item's own coordinates and the matrix takes it into its parent's. Neither
// alone gives a position on the spread; LayoutUtils::GetBoundsInSpread combines them up the chain.
class GeometryImpl : public ModelPart<IGeometry> {
 public:
  using ModelPart::ModelPart;
  PMRect GetStrokeBoundingBox() const override { return fBox; }
  void SetBoundingBox(const PMRect& r) override { Change(fBox, r); }
  PMMatrix GetInnerToParentMatrix() const override { return fM; }
  void SetInnerToParentMatrix(const PMMatrix& m) override { Change(fM, m); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fBox, fM);
  }
  PMRect fBox;
  PMMatrix fM;
};

class GraphicFrameDataImpl : public ModelPart<IGraphicFrameData> {
 public:
  using ModelPart::ModelPart;
  // A frame holds text when one of its direct children is a multi-column item. The class is
  // compared exactly, so a class derived from kMultiColumnItemBoss would not be recognised here.
  UID GetTextContentUID() const override {
    InterfacePtr<IHierarchy> h(this, IHierarchy::kDefaultIID);
    IDataBase* db = GetDataBaseOfBoss();
    if (!h || !db) return kInvalidUID;
    for (UID c : h->GetChildren())
      if (db->GetClass(c) == kMultiColumnItemBoss) return c;
    return kInvalidUID;
  }
  bool IsTextFrame() const override { return GetTextContentUID().IsValid(); }
  // Text rules it out first. Otherwise an empty frame counts as graphic unless it is marked
  // unassigned, and an unassigned frame counts once it has a child. An empty unassigned frame is
  // therefore neither a text frame nor a graphic frame.
  bool IsGraphicFrame() const override {
    InterfacePtr<IHierarchy> h(this, IHierarchy::kDefaultIID);
    return !IsTextFrame() && (!fUnassigned || (h && h->GetChildCount() > 0));
  }
  void SetContentUnassigned(bool unassigned) override { Change(fUnassigned, unassigned); }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferBool(fUnassigned); }
  bool fUnassigned = false;
};

class TextColumnSizerImpl : public ModelPart<ITextColumnSizer> {
 public:
  using ModelPart::ModelPart;
  int32 GetNumberOfColumns() const override { return fCount; }
  PMReal GetGutterWidth() const override { return fGutter; }
  void SetColumns(int32 count, PMReal gutter) override { Change(std::tie(fCount, fGutter), std::tuple(count, gutter)); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fCount, fGutter);
  }
  int32 fCount = 1;
  PMReal fGutter = 12;
};

class MultiColumnTextFrameImpl : public ModelPart<IMultiColumnTextFrame> {
 public:
  using ModelPart::ModelPart;
  UID GetFrameListUID() const override { return fList; }
  // The story is not stored here but reached through the frame list, so the frames sharing one
  // list agree on their story, and changing it on the list changes it for them together.
  UID GetTextModelUID() const override {
    InterfacePtr<IFrameList> l(GetDataBaseOfBoss(), fList, IFrameList::kDefaultIID);
    return l ? l->GetTextModelUID() : kInvalidUID;
  }
  void SetFrameListUID(UID u) override { Change(fList, u); }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferReference(fList); }
  UID fList;
};

class FrameListImpl : public ModelPart<IFrameList> {
 public:
  using ModelPart::ModelPart;
  UID GetTextModelUID() const override { return fStory; }
  void SetTextModelUID(UID u) override { Change(fStory, u); }
  int32 GetFrameCount() const override { return int32(f.size()); }
  UID GetNthFrameUID(int32 n) const override { return At(f, n); }
  int32 GetFrameIndex(UID u) const override { return IndexOf(f, u); }
  void AddFrame(UID u, int32 at) override { Add(f, u, at); }
  void RemoveFrame(UID u) override { Remove(f, u); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fStory, f);
  }
  // The story and the frames are saved as a pair; the order fStory, f must match RestoreUndoState.
  std::shared_ptr<const void> SaveUndoState(ImplementationID) const override { return SaveFields(fStory, f); }
  void RestoreUndoState(ImplementationID, const std::shared_ptr<const void>& s) override { RestoreFields(s, fStory, f); }
  UID fStory;
  std::vector<UID> f;
};

// The local changes of an override, kept beside the controlling item in a stream of their own.
class LocalChanges : public ModelPart<IPMUnknown> {
 public:
  using ModelPart::ModelPart;
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(f.size());
    s->XferInt32(n);
    // Accepts counts from 1 to 999 when reading; any other value gives an empty list.
    if (s->IsReading()) f.assign(size_t(n > 0 && n < 1000 ? n : 0), ClassID());
    for (auto& c : f) {
      // The class number passes through a signed integer because the stream call takes one.
      // Converting back restores the same bits, so when writing, the assignment below leaves the
      // entry unchanged.
      int32 v = int32(c.Get());
      s->XferInt32(v);
      c = ClassID(uint32(v));
    }
  }
  void Add(ClassID c) {
    // Has to come before the list is altered, so that the state from before the change can still
    // be recorded for undo.
    PreDirty();
    f.push_back(c);
  }
  std::vector<ClassID> f;
};

class ControllingPageItemImpl : public ModelPart<IControllingPageItem> {
 public:
  using ModelPart::ModelPart;
  UID GetControllingUID() const override { return f; }
  void SetControllingUID(UID u) override { Change(f, u); }
  std::vector<ClassID> GetLocalChanges() const override {
    auto* changes = Changes();
    return changes ? changes->f : std::vector<ClassID>();
  }
  void AddLocalChange(ClassID c) override {
    auto* changes = Changes();
    // A change already listed returns here, before PreDirty is reached, so recording the same kind
    // twice neither grows the list nor marks the object as modified.
    if (!changes || std::find(changes->f.begin(), changes->f.end(), c) != changes->f.end()) return;
    changes->Add(c);
  }
  void ReadWrite(IPMStream* s, ImplementationID) override { s->XferReference(f); }
  UID f;

 private:
  // The cast depends on IID_ILOCALCHANGES being registered with kLocalChangesImpl on each boss
  // that carries this class, which are now the spline and group items. The InterfacePtr gives up
  // its reference on return, so the result is borrowed from the boss: use it at once and do not
  // store it. It is null when the boss has no such part.
  LocalChanges* Changes() const {
    InterfacePtr<IPMUnknown> changes(this, IID_ILOCALCHANGES);
    return static_cast<LocalChanges*>(changes.get());
  }
};

}  // namespace

// Climbs the parent links, starting with the item itself, so a spread returns its own UID. The
// limit of 64 levels ends the climb if the links form a loop; an item that reaches no spread
// within it gives kInvalidUID.
UID LayoutUtils::GetSpreadUID(IDataBase* db, UID item) {
  for (int depth = 0; db && item.IsValid() && depth < 64; depth++) {
    // A derived class is accepted because master spreads are registered as derived from
    // kSpreadBoss and count as spreads here.
    if (K2ObjectModel::IsDerivedFrom(db->GetClass(item), kSpreadBoss)) return item;
    InterfacePtr<IHierarchy> h(db, item, IHierarchy::kDefaultIID);
    if (!h) return kInvalidUID;
    item = h->GetParentUID();
  }
  return kInvalidUID;
}

// Applies the item's matrix and then each ancestor's in turn, up to but not including the spread.
// A box from 0 to 10 across, moved by 5 in the item and by 100 in its group, comes out at 105 to
// 115. An item without geometry gives an empty-constructed rectangle.
PMRect LayoutUtils::GetBoundsInSpread(IDataBase* db, UID item) {
  InterfacePtr<IGeometry> g(db, item, IGeometry::kDefaultIID);
  if (!g) return PMRect();
  PMRect r = TransformUtils::TransformRect(g->GetInnerToParentMatrix(), g->GetStrokeBoundingBox());
  // Parents below the spread (groups) add their own transforms.
  InterfacePtr<IHierarchy> h(db, item, IHierarchy::kDefaultIID);
  UID parent = h ? h->GetParentUID() : kInvalidUID;
  for (int depth = 0; parent.IsValid() && depth < 64; depth++) {
    // Stops before the spread's own matrix is applied, since that would leave spread coordinates.
    if (K2ObjectModel::IsDerivedFrom(db->GetClass(parent), kSpreadBoss)) break;
    InterfacePtr<IGeometry> pg(db, parent, IGeometry::kDefaultIID);
    // Ancestors without geometry, such as spread layers, add no transform but are still climbed
    // through.
    if (pg) r = TransformUtils::TransformRect(pg->GetInnerToParentMatrix(), r);
    InterfacePtr<IHierarchy> ph(db, parent, IHierarchy::kDefaultIID);
    parent = ph ? ph->GetParentUID() : kInvalidUID;
  }
  return r;
}

// An item belongs to the page that contains the centre of its bounds, so one overlapping two pages
// goes to the one holding its middle. An item whose centre is off the pages, as on the pasteboard,
// gives kInvalidUID.
UID LayoutUtils::GetOwnerPageUID(IDataBase* db, UID item) {
  UID spread = GetSpreadUID(db, item);
  InterfacePtr<ISpread> sp(db, spread, ISpread::kDefaultIID);
  if (!sp) return kInvalidUID;
  if (db->GetClass(item) == kPageBoss) return item;
  PMRect r = GetBoundsInSpread(db, item);
  PMPoint c((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  for (int32 i = 0; i < sp->GetNumPages(); i++) {
    PMRect pr = GetBoundsInSpread(db, sp->GetNthPageUID(i));
    // The edges are inclusive and the first hit wins: with pages from 0 to 612 and 612 to 1224
    // across, a centre at exactly 612 belongs to the first.
    if (c.x >= pr.left && c.x <= pr.right && c.y >= pr.top && c.y <= pr.bottom) return sp->GetNthPageUID(i);
  }
  return kInvalidUID;
}

// Sets up a depth-first walk of everything below the item. With olderOnly, the next UID to be
// handed out is noted, so items created during the walk can be recognised by a number at or above
// it; 0 means no such limit.
HierarchyWalk::HierarchyWalk(IDataBase* db, UID item, bool olderOnly)
    : fDB(db), fMadeFrom(olderOnly && db ? db->GetNextUID().Get() : 0) {
  // The starting item is marked as met but not pushed, so it is not returned itself, even if a
  // damaged link leads back to it.
  FirstMeeting(item);
  PushChildren(item);
}

// Returns a parent before its children. The children are pushed before the item is handed over, so
// what the caller then does to that item's child list does not alter the walk, while changes to
// items still on the stack are seen when their turn comes.
bool HierarchyWalk::Next(UID* item) {
  while (!fStack.empty()) {
    UID c = fStack.back();
    fStack.pop_back();
    // An item can be on the stack twice if two parents list it or the links loop; skipping repeats
    // is what makes the walk end.
    if (!FirstMeeting(c)) continue;
    PushChildren(c);
    Prefetch();
    // Tested after the children are pushed, on purpose: if the caller wraps older items in a new
    // group during the walk, the group is skipped but the items inside are still met.
    if (fMadeFrom && c.Get() >= fMadeFrom) continue;
    *item = c;
    return true;
  }
  return false;
}

// Records the UID and returns true the first time it is seen. Small UIDs use a table indexed by
// UID, which is fast; those from 4194304 up go into a set, so that one very large UID does not
// force an enormous table.
bool HierarchyWalk::FirstMeeting(UID u) {
  static constexpr uint32 kNear = 1u << 22;
  if (u.Get() >= kNear) return fFar.insert(u).second;
  // Growing to at least double keeps resizing rare as UIDs rise. From 100 entries, UID 100 grows
  // the table to 200, while UID 500 grows it to 501.
  if (u.Get() >= fNear.size()) fNear.resize(std::max<size_t>(u.Get() + 1, 2 * fNear.size()));
  if (fNear[u.Get()]) return false;
  fNear[u.Get()] = true;
  return true;
}

namespace {

// Stages run from 0 to 8, matching the cases of PrefetchStage; adding a stage there means raising
// this too.
constexpr int kAheadStages = 9;

// Stage `stage` of asking memory ahead for the objects the walk of a text frame reads, down
// the chain it leads to: the item, its child list, its first child (a frame's columns), their
// frame list, and that list's story. Even stages ask for an object's first line and read
// what the stage before brought in; odd ones ask for the rest of its block. Only UIDs are
// kept between stages: the caller may change the document between two steps.
UID PrefetchStage(IDataBase* db, UID on, int stage) {
  // The object is looked up afresh at each stage, so one deleted since the last step ends its
  // chain here. Prefetching is a hint to the processor: none of this affects which items the walk
  // returns.
  K2Boss* b = db->GetBoss(on);
  if (!b) return kInvalidUID;
  switch (stage) {
    case 1:
    case 4:
    case 6:
    case 8:
      K2ObjectModel::PrefetchBlock(b);
      return on;
    // The child UIDs sit in the vector's own allocation, outside the boss's block, so they need a
    // stage to themselves before stage 3 can read the first one. An item without children stops
    // here.
    case 2: {
      auto h = Get<IHierarchy>(db, on);
      if (!h || h->GetChildren().empty()) return kInvalidUID;
      __builtin_prefetch(h->GetChildren().data());
      return on;
    }
    case 3: {
      auto h = Get<IHierarchy>(db, on);
      on = h && !h->GetChildren().empty() ? h->GetChildren().front() : kInvalidUID;
      break;
    }
    case 5: {
      auto columns = Get<IMultiColumnTextFrame>(db, on);
      on = columns ? columns->GetFrameListUID() : kInvalidUID;
      break;
    }
    case 7: {
      auto frames = Get<IFrameList>(db, on);
      on = frames ? frames->GetTextModelUID() : kInvalidUID;
      break;
    }
    // Stage 0 has nothing to read yet and goes straight to the request for the item's first line
    // below. Stages 3, 5 and 7 arrive there as well, with on already moved to the next object in
    // the chain.
    default:
      break;
  }
  if (K2Boss* next = db->GetBoss(on)) __builtin_prefetch(next);
  return on;
}

}  // namespace

// In a large document every object the walk and its caller read is cold, and each would
// stall the walk in turn. The item a few places down the stack is met a few steps from now:
// it enters a pipeline that, one stage per step, asks memory for the objects down its chain,
// so that the loads of several coming items go out together.
void HierarchyWalk::Prefetch() {
  constexpr size_t kDistance = 6;
  constexpr uint32 kRing = sizeof fAhead / sizeof fAhead[0];
  // A power of two lets the index wrap with a mask instead of a division. At most one entry joins
  // per step and it lasts at most nine steps, so a ring larger than the stage count has room.
  static_assert((kRing & (kRing - 1)) == 0 && kRing > kAheadStages);
  if (!fDB) return;
  const size_t n = fStack.size();
  // Looks at the item six places below the top, so at least seven must be waiting; with n = 10 it
  // is index 3. Comparing with fEntered avoids entering the same item again when a pop and a push
  // leave it in the same place.
  if (n > kDistance && fStack[n - 1 - kDistance] != fEntered && fAheadCount < kRing) {
    fEntered = fStack[n - 1 - kDistance];
    fAhead[(fAheadFirst + fAheadCount++) & (kRing - 1)] = Ahead{fEntered, 0};
  }
  for (uint32 i = 0; i < fAheadCount; i++) {
    Ahead& a = fAhead[(fAheadFirst + i) & (kRing - 1)];
    if (a.stage < 0) continue;
    a.on = PrefetchStage(fDB, a.on, a.stage);
    // An entry ends when its chain breaks or when stage 8 is done; -1 marks it as finished.
    if (!a.on.IsValid() || ++a.stage == kAheadStages) a.stage = -1;
  }
  // Slots are freed from the front only. An entry that finishes early keeps its slot until those
  // that entered before it are done.
  while (fAheadCount && fAhead[fAheadFirst].stage < 0) {
    fAheadFirst = (fAheadFirst + 1) & (kRing - 1);
    fAheadCount--;
  }
}

void HierarchyWalk::PushChildren(UID parent) {
  auto h = Get<IHierarchy>(fDB, parent);
  if (!h) return;
  const auto& kids = h->GetChildren();
  // Pushed in reverse because the stack gives back the last one first: for children A, B, C the
  // walk meets A first.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) fStack.push_back(*it);
}

// Lists everything below the item, without the item itself, parents before children. The list is
// complete before it is returned, so the caller can rearrange the tree while going through it.
std::vector<UID> LayoutUtils::GetDescendants(IDataBase* db, UID item) {
  std::vector<UID> out;
  HierarchyWalk walk(db, item);
  for (UID u; walk.Next(&u);) out.push_back(u);
  return out;
}

// Climbs from item towards the root looking for ancestor; an item counts as its own ancestor. The
// guard ends the climb if the parent links loop, and the answer is then false.
bool LayoutUtils::IsSelfOrAncestor(IDataBase* db, UID ancestor, UID item) {
  k2::ChainGuard seen;
  for (UID u = item; u.IsValid() && seen.First(u);) {
    if (u == ancestor) return true;
    auto h = Get<IHierarchy>(db, u);
    if (!h) break;
    u = h->GetParentUID();
  }
  return false;
}

bool LayoutUtils::MoveItem(IDataBase* db, UID item, UID newParent, int32 at) {
  auto h = Get<IHierarchy>(db, item);
  auto parent = Get<IHierarchy>(db, newParent);
  // Moving an item into itself or into something below it would cut that branch off as a loop, so
  // it is refused before anything is changed.
  if (!h || !parent || IsSelfOrAncestor(db, item, newParent)) return false;
  // An item that has no parent yet is simply added. The removal comes first, so at is applied to
  // the list without the item: when A moves within [A, B, C], the position refers to [B, C].
  if (auto old = Get<IHierarchy>(db, h->GetParentUID())) old->RemoveChild(item);
  parent->AddChild(item, at);
  h->SetParentUID(newParent);
  return true;
}

// Checks that the tree is consistent: no parent chain loops, each listed child has a hierarchy and
// names the lister as its parent, and no child is listed twice. It visits every object in the
// database, so its cost grows with the document.
bool LayoutUtils::IsHierarchyWhole(IDataBase* db) {
  std::set<UID> listed;  // a child is listed once, by one parent
  for (UID u : db->GetUIDs()) {
    auto h = Get<IHierarchy>(db, u);
    if (!h) continue;
    k2::ChainGuard seen;
    for (UID p = u; p.IsValid();) {
      if (!seen.First(p)) return false;  // a loop
      // Reaching a parent without a hierarchy ends the chain normally; it is not counted as
      // damage.
      auto ph = Get<IHierarchy>(db, p);
      if (!ph) break;
      p = ph->GetParentUID();
    }
    for (UID c : h->GetChildren()) {
      auto ch = Get<IHierarchy>(db, c);
      // The insert fails on a second listing, which catches a child repeated within one parent's
      // list as well as one claimed by two parents.
      if (!ch || ch->GetParentUID() != u || !listed.insert(c).second) return false;
    }
  }
  return true;
}

// Binds the implementation numbers to their classes, then describes each boss as a set of
// interfaces and the implementation behind each. Code above finds sibling parts by asking its own
// boss for an interface, so removing an entry here can change results there without a compile
// error.
void k2::RegisterDocumentClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<DocumentImpl>(kDocumentImpl);
  M::RegisterImpl<WorkspaceImpl<false>>(kWorkspaceImpl);
  M::RegisterImpl<WorkspaceImpl<true>>(kSessionWorkspaceImpl);
  M::RegisterImpl<PageSetupPrefsImpl>(kPageSetupPrefsImpl);
  M::RegisterImpl<MarginColumnPrefsImpl>(kMarginColumnPrefsImpl);
  M::RegisterImpl<SpreadListImpl>(kSpreadListImpl);
  M::RegisterImpl<MasterSpreadListImpl>(kMasterSpreadListImpl);
  M::RegisterImpl<SpreadImpl>(kSpreadImpl);
  M::RegisterImpl<MasterSpreadImpl>(kMasterSpreadImpl);
  M::RegisterImpl<PageListImpl>(kPageListImpl);
  M::RegisterImpl<MasterPageImpl>(kMasterPageImpl);
  M::RegisterImpl<SectionListImpl>(kSectionListImpl);
  // The pasteboard is a single rectangle, so the generic persistent value serves and no class is
  // written for it.
  M::RegisterImpl<k2::PersistentValue<IPasteboard, PMRect>>(kPasteboardImpl);
  M::RegisterImpl<LayerListImpl>(kLayerListImpl);
  M::RegisterImpl<DocumentLayerImpl>(kDocumentLayerImpl);
  M::RegisterImpl<SpreadLayerImpl>(kSpreadLayerImpl);
  M::RegisterImpl<HierarchyImpl>(kHierarchyImpl);
  M::RegisterImpl<GeometryImpl>(kGeometryImpl);
  M::RegisterImpl<GraphicFrameDataImpl>(kGraphicFrameDataImpl);
  M::RegisterImpl<TextColumnSizerImpl>(kTextColumnSizerImpl);
  M::RegisterImpl<MultiColumnTextFrameImpl>(kMultiColumnTextFrameImpl);
  M::RegisterImpl<FrameListImpl>(kFrameListImpl);
  M::RegisterImpl<ControllingPageItemImpl>(kControllingPageItemImpl);
  M::RegisterImpl<LocalChanges>(kLocalChangesImpl);

  const K2ImplEntry hierarchy{IHierarchy::kDefaultIID, kHierarchyImpl};
  const K2ImplEntry geometry{IGeometry::kDefaultIID, kGeometryImpl};
  const K2ImplEntry subject{ISubject::kDefaultIID, kCSubjectImpl};
  // The page list depends on the spread list and section list being on this same boss, and the
  // section list depends on the page list and the document interface here.
  M::RegisterClass(kDocBoss, kInvalidClass,
                   {{IDocument::kDefaultIID, kDocumentImpl},
                    subject,
                    {ISpreadList::kDefaultIID, kSpreadListImpl},
                    {IMasterSpreadList::kDefaultIID, kMasterSpreadListImpl},
                    {IPageList::kDefaultIID, kPageListImpl},
                    {ILayerList::kDefaultIID, kLayerListImpl},
                    {ISectionList::kDefaultIID, kSectionListImpl},
                    {IPasteboard::kDefaultIID, kPasteboardImpl}});
  M::RegisterClass(kDocWorkspaceBoss, kInvalidClass,
                   {{IWorkspace::kDefaultIID, kWorkspaceImpl},
                    subject,
                    {IPageSetupPrefs::kDefaultIID, kPageSetupPrefsImpl},
                    {IMarginColumnPrefs::kDefaultIID, kMarginColumnPrefsImpl},
                    {IID_IRULERPREFS, kPersistBoolDataImpl}});
  M::RegisterClass(kSessionWorkspaceBoss, kInvalidClass,
                   {{IWorkspace::kDefaultIID, kSessionWorkspaceImpl}, subject});
  M::RegisterClass(kSpreadBoss, kInvalidClass, {{ISpread::kDefaultIID, kSpreadImpl}, hierarchy, geometry});
  // Deriving from kSpreadBoss gives a master spread its pages, hierarchy and geometry, and makes
  // the IsDerivedFrom tests in LayoutUtils accept it.
  M::RegisterClass(kMasterPagesBoss, kSpreadBoss, {{IMasterSpread::kDefaultIID, kMasterSpreadImpl}});
  M::RegisterClass(kPageBoss, kInvalidClass, {hierarchy, geometry, {IMasterPage::kDefaultIID, kMasterPageImpl}});
  M::RegisterClass(kDocumentLayerBoss, kInvalidClass, {{IDocumentLayer::kDefaultIID, kDocumentLayerImpl}});
  // A spread layer has a place in the hierarchy but no geometry, so it does not move the items on
  // it.
  M::RegisterClass(kSpreadLayerBoss, kInvalidClass, {{ISpreadLayer::kDefaultIID, kSpreadLayerImpl}, hierarchy});
  // The controlling item and the local changes go together: without IID_ILOCALCHANGES,
  // AddLocalChange would drop what it is given. The group item below follows the same rule.
  M::RegisterClass(kSplineItemBoss, kInvalidClass,
                   {hierarchy,
                    geometry,
                    {IGraphicFrameData::kDefaultIID, kGraphicFrameDataImpl},
                    {IControllingPageItem::kDefaultIID, kControllingPageItemImpl},
                    {IID_ILOCALCHANGES, kLocalChangesImpl}});
  // This is the child class GraphicFrameDataImpl looks for when deciding whether a spline item is
  // a text frame.
  M::RegisterClass(kMultiColumnItemBoss, kInvalidClass,
                   {hierarchy,
                    geometry,
                    {ITextColumnSizer::kDefaultIID, kTextColumnSizerImpl},
                    {IMultiColumnTextFrame::kDefaultIID, kMultiColumnTextFrameImpl}});
  M::RegisterClass(kGroupItemBoss, kInvalidClass,
                   {hierarchy,
                    geometry,
                    {IControllingPageItem::kDefaultIID, kControllingPageItemImpl},
                    {IID_ILOCALCHANGES, kLocalChangesImpl}});
  RegisterTextClasses();
  // A frame list has no hierarchy, so walks of the page tree do not meet it; it is reached through
  // the UID that a multi-column frame stores.
  M::RegisterClass(kFrameListBoss, kInvalidClass, {{IFrameList::kDefaultIID, kFrameListImpl}, subject});
  RegisterCommandClasses();
}
