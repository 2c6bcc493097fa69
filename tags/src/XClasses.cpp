// The adapter classes of the tagged-text plug-in and the first slots of its selection suite.
#include "tags/XClasses.h"

#include "indesign/IApplication.h"
#include "indesign/IPDFPlacePrefs.h"
#include "indesign/ISelectionManager.h"
#include "indesign/IHierarchy.h"
#include "indesign/K2Registry.h"
#include "oz/OzApplication.h"
#include "oz/OzFile.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzUtils.h"
#include "tags/SigiloForeignSlots.h"
#include "tags/SigilumPlugIn.h"

// ---- XStory

XStory::XStory(OzDocument* doc, UID story, const RangeData* range) : OzStreamingStory(doc, story, range) {}

XStory::XStory(const OzPageItem& textFrame) : OzStreamingStory(textFrame) {}

XStory::~XStory() {
  // A sequence left open would swallow every later change into the import's undo step.
  if (mSequence) CmdUtils::EndCommandSequence(mSequence);
  mSequence = nullptr;
}

// Opens the undo sequence and removes the text that the import replaces. A second call reuses the
// open sequence and doesn't nest another. The result is that of DeleteSelection; even when it is
// false the sequence stays open until FinishTextInsertion or the destructor ends it.
bool XStory::StartTextInsertion() {
  if (!mSequence) {
    mSequence = CmdUtils::BeginCommandSequence();
    if (mSequence) mSequence->SetName(PMString("A8DcImport"));
  }
  return DeleteSelection();
}

// The update and the display of the selection come before the sequence ends, so any command they
// issue still belongs to the same undo step. Clearing mSequence keeps the destructor from ending
// it a second time.
void XStory::FinishTextInsertion() {
  UpdateNow(0);
  ShowSelection();
  if (mSequence) CmdUtils::EndCommandSequence(mSequence);
  mSequence = nullptr;
}

// ---- XPageItem

namespace {

using sigilo_foreign::CatalogLinkSlots;

// These three calls lay CatalogLinkSlots over an object made by another module. The cast checks
// nothing: the pointer must be non-null and come from a query for kSigiloCatalogLinkDataIID, and
// the slot order must match that object's.
SIGILO_FOREIGN_CALL bool ForeignIsValid(IPMUnknown* p) { return reinterpret_cast<CatalogLinkSlots*>(p)->IsValid(); }
SIGILO_FOREIGN_CALL void ForeignGet(IPMUnknown* p, tbx_keyfield* out) {
  reinterpret_cast<CatalogLinkSlots*>(p)->GetTag(out);
}
SIGILO_FOREIGN_CALL void ForeignSet(IPMUnknown* p, const tbx_keyfield* link) {
  reinterpret_cast<CatalogLinkSlots*>(p)->Set(link);
}

}  // namespace

// ---- Catalog links of text

namespace {

// The valid link attribute among the manager's overrides: 1 valid (copied), 0 none, -1
// present but not valid.
int LinkOfRun(const OzCharacterAttributeMgr* attributes, tbx_keyfield* out) {
  const AttributeBossList* list = attributes ? attributes->GetAgent().GrabOverrideList() : nullptr;
  if (!list) return 0;
  // An attribute that isn't among the overrides counts as no link. The out record is written only
  // when the result is 1, so callers start with a zeroed one.
  InterfacePtr<IPMUnknown> data(list->QueryByClassID(kSigiloCatalogLinkTextAttr, kSigiloCatalogLinkDataIID));
  if (!data) return 0;
  if (!ForeignIsValid(data.get())) return -1;
  ForeignGet(data.get(), out);
  return 1;
}

}  // namespace

// Compares only the parts that matter for the kind of link, so records that differ byte for byte
// can be equal. A null on either side is never equal, not even to another null.
bool XStory::CatalogLinksEqual(const tbx_keyfield* a, const tbx_keyfield* b) {
  if (!a || !b) return false;
  if (ucsicmp(a->setname, b->setname) != 0 || pstrcmp(a->field, b->field) != 0 || a->keytype != b->keytype)
    return false;
  // The key counts only for kTbxKeyOwn. Two links of another key type with the keys A100 and B200
  // are equal if the rest agrees.
  if (a->keytype == kTbxKeyOwn && pstrcmp(a->key, b->key) != 0) return false;
  // Once the price bits are known to agree, testing one side is enough to decide whether the price
  // styles have to match as well.
  if ((a->flags & kTbxLinkPrice) != (b->flags & kTbxLinkPrice)) return false;
  if ((a->flags & kTbxLinkPrice) && pstrcmp(a->pricestyle, b->pricestyle) != 0) return false;
  // The mask 0x6 picks bits 1 and 2: flags 0x2 and 0x6 differ here, while a difference in bit 3
  // alone isn't seen by this mask.
  return (a->flags & 0x6) == (b->flags & 0x6) && a->subfield == b->subfield && a->placement == b->placement;
}

// Tells whether a link starts at this run and remembers it in state. For runs linked A, A, B it
// returns true, false, true. For each run, call IsCatalogLinkCloseRun first: this method
// overwrites state.link or clears state.open, after which the end of the previous link can't be
// detected.
bool XStory::IsCatalogLinkOpenRun(const OzCharacterAttributeMgr* attributes, CatalogLinkState& state) {
  tbx_keyfield link{};
  const int found = LinkOfRun(attributes, &link);
  if (found == 0) {
    state.open = false;
    return false;
  }
  // A link that is present but not valid leaves the state alone, so it neither starts a link nor
  // ends the open one.
  if (found < 0) return false;
  const bool opens = !state.open || !CatalogLinksEqual(&state.link, &link);
  state.link = link;
  state.open = true;
  return opens;
}

// Tells whether the open link ends before this run. Null attributes stand for no further run and
// close whatever is open. Going from A to B, this returns true with A in closed, and the following
// IsCatalogLinkOpenRun returns true for B.
bool XStory::IsCatalogLinkCloseRun(const OzCharacterAttributeMgr* attributes, CatalogLinkState& state,
                                   tbx_keyfield* closed) {
  if (!state.open) return false;
  tbx_keyfield link{};
  const int found = attributes ? LinkOfRun(attributes, &link) : 0;
  // The link stays open over a run with an equal link and over one whose link isn't valid.
  if (found < 0 || (found > 0 && CatalogLinksEqual(&state.link, &link))) return false;
  if (closed) *closed = state.link;
  state.open = false;
  return true;
}

// The caller owns the new story and has to release it, for example through an OzRef. Items that
// aren't text give null.
XStory* XPageItem::QueryStory() const { return IsTextItem() ? new XStory(*this) : nullptr; }

// A null out only asks whether a valid link exists. When the result is false, out is untouched.
bool XPageItem::GetTag(tbx_keyfield* out) const {
  InterfacePtr<IPMUnknown> data(Instantiate(kSigiloCatalogLinkDataIID));
  if (!data || !ForeignIsValid(data.get())) return false;
  if (out) ForeignGet(data.get(), out);
  return true;
}

// Sets the link through the catalog plug-in's own command. While that plug-in isn't loaded its
// command class isn't registered, and the call ends before any command is made. The caller gets no
// result; GetTag shows whether the link was set.
void XPageItem::SetTag(const tbx_keyfield& link) const {
  if (!Exists() || !K2ObjectModel::IsClassRegistered(kSigiloCatalogSetLinkCmdBoss)) return;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSigiloCatalogSetLinkCmdBoss));
  if (!cmd) return;
  // The link travels in the command's own data interface, and the item list names the page item it
  // is for.
  InterfacePtr<IPMUnknown> data(cmd, kSigiloCatalogLinkDataIID);
  if (!data) return;
  ForeignSet(data.get(), &link);
  cmd->SetItemList(UIDList(GetDataBase(), GetUID()));
  OzProcessCommand(cmd);
}

// ---- XDocument

bool XDocument::GetFile(OzFile& file) const {
  // The file recorded when the document was opened takes precedence. Without a list, an entry or a
  // non-empty file, the document's own answer is used.
  InterfacePtr<ISigilumDocFileList> list(QuerySigilumDocFileList());
  if (list)
    if (const IDFile* f = list->GetDocSysFile(GetDataBase()); f && !f->IsEmpty()) {
      file = OzFile(*f);
      return true;
    }
  return OzDocument::GetFile(file);
}

// ---- XApplication

XStory* XApplication::QueryStoryFrom(const UIDRef& story, long position) {
  IDataBase* db = story.GetDataBase();
  // Null is returned for a missing database, an invalid UID, a UID that isn't a text model, or a
  // database without a document. Otherwise the caller owns the new story.
  if (!db || !story.GetUID().IsValid()) return nullptr;
  InterfacePtr<ITextModel> model(db, story.GetUID(), ITextModel::kDefaultIID);
  if (!model) return nullptr;
  OzRef<OzDocument> doc(OzApplication::QueryDoc(db));
  if (!doc) return nullptr;
  long length = model->TotalLength();
  // Clamps the position into the story. With a length of 10, -1 becomes 0, 4 stays 4 and 12
  // becomes 10.
  long at = position < 0 ? 0 : position > length ? length : position;
  // Start and end are equal, so the story begins with an insertion point and no selected text.
  RangeData range{int32(at), int32(at)};
  return new XStory(doc.get(), story.GetUID(), &range);  // the story keeps its own reference
}

void XApplication::SetPDFImportOptions(long page, long crop) {
  if (page <= 0) return;
  // Translates the tag's crop number into the host's: 0 gives 6, 2 gives 5, 3 gives 4, and
  // everything else, such as 1 or -1, gives 0.
  int32 value = crop == 0 ? 6 : crop == 2 ? 5 : crop == 3 ? 4 : 0;
  InterfacePtr<IPDFPlacePrefs> prefs(static_cast<IPDFPlacePrefs*>(QuerySessionPreferences(IID_IPDFPLACEPREFS)));
  // When both values are already in force no command is run, so importing several pictures with
  // the same page and crop changes the preferences once.
  if (!prefs || (prefs->GetPageNumber() == page && prefs->GetCrop() == value)) return;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPDFPlacePrefsCmdBoss));
  InterfacePtr<IPDFPlacePrefs> data(cmd, IID_IPDFPLACEPREFS);
  if (!data) return;
  // The current preferences are copied first so that the settings not touched here keep their
  // values. Copying after the two setters would overwrite the new page and crop.
  data->CopyFrom(prefs.get());
  data->SetPageNumber(int32(page));
  data->SetCrop(value);
  OzProcessCommand(cmd);
}

// ---- XSelectionMgr

XSelectionMgr* XSelectionMgr::GrabInstance() {
  // The instance pointer is shared with OzSelectionMgr, and whoever creates the object first
  // decides its class. If an object of another class is already there, the cast gives null, which
  // is why Load calls this early.
  if (!mInstancePtr) mInstancePtr = new XSelectionMgr;
  return dynamic_cast<XSelectionMgr*>(mInstancePtr);
}

// The selection is cleared before anything is asked, so without an active selection or a willing
// suite the caller gets an empty one and no stale entries.
void XSelectionMgr::GetSelection(OzSelection* selection) const {
  if (!selection) return;
  selection->Clear();
  ISelectionManager* active = SelectionUtils::GetActiveSelection();
  InterfacePtr<ISigilumSuite> suite(active, IID_ISIGILUMSUITE);
  if (suite && suite->CanExtractSelection()) suite->ExtractSelection(selection);
}

// Only a selection reported as a single text item gives a story; two text frames, a picture frame
// or nothing give null. The caller owns the result.
XStory* XSelectionMgr::QuerySelectedStory() {
  OzPageItemType type = kOzNoItemType;
  OzPageItem item = GetSelectedPageItem(nullptr, &type);
  return type == kOzTextItemType ? XPageItem(item).QueryStory() : nullptr;
}

// ---- The suite's extraction: the abstract suite asks the concrete suites of the selection.

namespace {

constexpr ImplementationID kSigilumSuiteASBImpl{0xA8D10};
constexpr ImplementationID kSigilumSuiteLayoutCSBImpl{0xA8D11};
constexpr ImplementationID kSigilumSuiteTextCSBImpl{0xA8D12};

// The abstract side of the suite, on the integrator boss. It knows nothing of targets itself and
// passes both calls on to the concrete suites of the current selection.
class SigilumSuiteASB : public CPMUnknown<ISigilumSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 CanExtractSelection() const override {
    return SelectionSuites::AnyCSBSupports<ISigilumSuite>(this, [](ISigilumSuite* s) { return s->CanExtractSelection() != 0; });
  }
  void ExtractSelection(OzSelection* selection) const override {
    // Every concrete suite adds to the same OzSelection, so the results accumulate. Clearing it
    // beforehand is the job of XSelectionMgr::GetSelection.
    SelectionSuites::CallEach<ISigilumSuite>(this, [&](ISigilumSuite* s) { s->ExtractSelection(selection); });
  }
};

// One template serves layout and text, as they differ only in the target interface. The target is
// queried from the boss on which the suite is registered, so each instantiation has to go on the
// boss that carries its Target.
template <class Target>
class SigilumSuiteCSB : public CPMUnknown<ISigilumSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 CanExtractSelection() const override { return true; }
  void ExtractSelection(OzSelection* selection) const override {
    InterfacePtr<Target> target(this, Target::kDefaultIID);
    if (selection && target) selection->Add(target.get());
  }
};

}  // namespace

namespace sigilo {
// All three bosses get the suite under the same IID, which is how the abstract suite reaches the
// concrete ones. The implementation IDs have to differ, since each names a separate class.
void RegisterSuites(PluginID owner) {
  using M = K2ObjectModel;
  M::RegisterAddIn(kIntegratorSuiteBoss, {K2Impl<SigilumSuiteASB>(IID_ISIGILUMSUITE, kSigilumSuiteASBImpl)}, owner);
  M::RegisterAddIn(kLayoutSuiteBoss,
                   {K2Impl<SigilumSuiteCSB<ILayoutTarget>>(IID_ISIGILUMSUITE, kSigilumSuiteLayoutCSBImpl)}, owner);
  M::RegisterAddIn(kTextSuiteBoss, {K2Impl<SigilumSuiteCSB<ITextTarget>>(IID_ISIGILUMSUITE, kSigilumSuiteTextCSBImpl)},
                   owner);
}
}  // namespace sigilo
