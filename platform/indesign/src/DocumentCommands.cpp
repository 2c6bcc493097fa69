// The host's document commands (table in IDocumentCommands.h).
#include <algorithm>
#include <cmath>
#include <set>

#include "HostClasses.h"
#include "K2Internal.h"
#include "StoryInternal.h"
#include "indesign/CAlert.h"
#include "TextInternal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IItemCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IItemLockData.h"
#include "indesign/IResponder.h"
#include "indesign/ILayerList.h"

#include "indesign/ISpread.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

// Why a new document's settings would be refused, or null.
const char* INewDocCmdData::Params::Problem() const {
  // The checks run from cheap to derived and the first one that fails gives the answer, so a
  // caller hears of one problem at a time. Null is the only passing result, and NewDocCmd makes no
  // database without it.
  if (pageCount < 1) return "a document has at least one page";
  if (pagesPerSpread < LayoutUtils::GetMinPagesPerSpread() || pagesPerSpread > LayoutUtils::GetMaxPagesPerSpread())
    return "too many pages per spread";
  // The tests here and below are written as "not inside the range", so a NaN, which compares false
  // with everything in plain floating-point arithmetic, is refused instead of slipping through.
  if (!(pageSize.Width() >= LayoutUtils::GetMinPageWidth() && pageSize.Width() <= LayoutUtils::GetMaxPageWidth() &&
        pageSize.Height() >= LayoutUtils::GetMinPageHeight() && pageSize.Height() <= LayoutUtils::GetMaxPageHeight()))
    return "the page size is out of range (1 to 15552 points a side)";
  for (PMReal m : margins)
    if (!(m >= 0)) return "a margin is negative";
  // Margins that meet or cross would turn the master frames inside out.
  PMReal inner = pageSize.Width() - margins[0] - margins[2];
  // margins[0] and margins[2] take from the width, margins[1] and margins[3] from the height. A
  // 612 point wide page with 36 on both sides leaves 540; margins that leave exactly 0 are refused
  // too.
  if (!(inner > 0) || !(pageSize.Height() - margins[1] - margins[3] > 0)) return "the margins leave no room on the page";
  if (!(gutter >= 0)) return "the gutter is negative";
  // There is one gutter fewer than columns: 3 columns with a gutter of 12 take 24 from an inner
  // width of 540 and leave 516. Counts of 1 or less skip the test, and the code that stores the
  // columns raises them to 1.
  if (columnCount > 1 && !(inner - gutter * (columnCount - 1) > 0)) return "the columns and gutters are wider than the page";
  return nullptr;
}

namespace {

// These IDs tie the classes below to their entries in RegisterCommandClasses, so each class needs
// a number of its own; a new command needs its ID here and its registration there.
constexpr ImplementationID kNewDocCmdImpl{0x1F170};
constexpr ImplementationID kNewDocCmdDataImpl{0x1F171};
constexpr ImplementationID kOpenLayoutCmdImpl{0x1F172};
constexpr ImplementationID kSetDocNameCmdImpl{0x1F173};
constexpr ImplementationID kNewLayerCmdImpl{0x1F174};
constexpr ImplementationID kNewLayerCmdDataImpl{0x1F175};
constexpr ImplementationID kApplyMasterCmdImpl{0x1F176};
constexpr ImplementationID kMoveToLayerCmdImpl{0x1F178};
constexpr ImplementationID kGroupCmdImpl{0x1F179};
constexpr ImplementationID kOverrideCmdImpl{0x1F17A};
constexpr ImplementationID kOverrideDataImpl = kOverrideMasterPageItemDataImpl;
constexpr ImplementationID kSetRulerPrefsCmdImpl{0x1F17C};
constexpr ImplementationID kNewFrameCmdImpl{0x1F17D};
constexpr ImplementationID kNewFrameCmdDataImpl{0x1F17E};
constexpr ImplementationID kCloseDocCmdImpl{0x1F17F};
constexpr ImplementationID kOpenDocCmdImpl{0x1F180};
constexpr ImplementationID kNewMasterSpreadCmdImpl{0x1F181};
constexpr ImplementationID kInsertTextCmdImpl{0x1F182};
constexpr ImplementationID kDeleteTextCmdImpl{0x1F183};
constexpr ImplementationID kDeleteCmdImpl{0x1F439};
constexpr ImplementationID kAddToHierarchyCmdImpl{0x1F4F4};
constexpr ImplementationID kAddToHierarchyCmdDataImpl{0x1F4F5};

using k2::Fail;

// An interface of the document whose database a command works on; null without one.
template <class T>
InterfacePtr<T> OfDocument(IDataBase* db) {
  // A command whose item list has no database ends up here with null, so callers can test the
  // returned interface alone instead of testing the database first.
  return db ? Get<T>(db, db->GetRootUID()) : InterfacePtr<T>();
}

using k2::Literal;

// Carries the settings into NewDocCmd and the finished document's reference out of it. It also
// stays open to responders while the command runs, which is how they can switch the master text
// frame off.
class NewDocCmdData : public CPMUnknown<INewDocCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  // The flag lives inside the params, so setting it through GetParams or through
  // SetCreateMasterTextFrame comes to the same thing.
  bool GetCreateMasterTextFrame() const override { return f.masterTextFrame; }
  void SetCreateMasterTextFrame(bool on) override { f.masterTextFrame = on; }
  UIDRef GetNewDocument() const override { return fDoc; }
  void SetNewDocument(const UIDRef& d) override { fDoc = d; }
  Params f;
  // Set as soon as the document's root, layer and preferences exist, which is before its spreads
  // do, and cleared again if the creation is rolled back.
  UIDRef fDoc;
};

class NewLayerCmdData : public CPMUnknown<INewLayerCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Settings& GetSettings() override { return f; }
  Settings f;
};

// An invalid UID is a legal value here and means that the pages are to have no master.
class ApplyMasterCmdData : public CPMUnknown<IApplyMasterCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void SetApplyMasterCmdData(UID m) override { f = m; }
  UID GetMasterSpreadUID() const override { return f; }
  UID f;
};

class NewFrameCmdData : public CPMUnknown<INewFrameCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

// An output, not an input: OverrideMasterPageItemCmd appends one entry for each item it copies,
// and observers told of the change can read them.
class OverrideData : public CPMUnknown<IOverrideMasterPageItemData> {
 public:
  using CPMUnknown::CPMUnknown;
  std::vector<Entry>& GetEntries() override { return f; }
  std::vector<Entry> f;
};

// A spread layer for every document layer, children of the spread in layer order.
void AddSpreadLayer(IDataBase* db, UID spread, UID docLayer) {
  // The link is kept on both sides, the layer's parent and the spread's child list, and both must
  // be set. Adding at -1 puts the layer last, so the order matches the document's layers as long
  // as callers go through those in order.
  UID sl = db->NewUID(kSpreadLayerBoss);
  Get<ISpreadLayer>(db, sl)->SetDocLayerUID(docLayer);
  Get<IHierarchy>(db, sl)->SetParentUID(spread);
  Get<IHierarchy>(db, spread)->AddChild(sl, -1);
}

// Pages side by side about the spread's centre, vertically centred.
UID NewSpreadWithPages(IDataBase* db, ClassID cls, int32 pages, const PMRect& size) {
  // Builds the spread and its pages but puts it in no list; the caller does that with InsertSpread
  // or InsertMasterSpread. The document's root and layers must exist already, because the spread
  // layers are made from them.
  UID spread = db->NewUID(cls);
  InterfacePtr<ILayerList> layers = Get<ILayerList>(db, db->GetRootUID());
  // The layers go in before the pages, since FirstSpreadLayer takes child 0 of a spread to be its
  // first layer.
  for (int32 i = 0; layers && i < layers->GetCount(); i++) AddSpreadLayer(db, spread, layers->GetNthLayerUID(i));
  PMReal w = size.Width(), h = size.Height();
  for (int32 k = 0; k < pages; k++) {
    UID page = db->NewUID(kPageBoss);
    Get<IHierarchy>(db, page)->SetParentUID(spread);
    auto geo = Get<IGeometry>(db, page);
    geo->SetBoundingBox(PMRect(0, 0, w, h));
    // The origin is the middle of the spread. With 3 pages of 600 by 800 the pages start at x =
    // -900, -300 and 300, with y = -400. The arithmetic is in PMReal, so an odd page count loses
    // no half page.
    geo->SetInnerToParentMatrix(PMMatrix::Translation(-pages * w / 2 + k * w, -h / 2));
    Get<ISpread>(db, spread)->InsertPage(page, -1);
  }
  // The box encloses exactly the row of pages: for those 3 pages it runs from -900 to 900 and from
  // -400 to 400.
  Get<IGeometry>(db, spread)->SetBoundingBox(PMRect(-pages * w / 2, -h / 2, pages * w / 2, h / 2));
  return spread;
}

}  // namespace

// The way in for code outside this unit, as the helper itself has internal linkage. The new spread
// still has to be inserted in a list by the caller.
UID k2::NewSpread(IDataBase* db, ClassID cls, int32 pages, const PMRect& size) {
  return NewSpreadWithPages(db, cls, pages, size);
}

// Climbs from a page to the master page it is based on, then to the one that page is based on,
// until it reaches a page lying on masterSpread. If a page uses master B and B's page uses A,
// asking for A takes two steps and gives A's page. The starting page itself is never the answer,
// and the guard ends the walk if the chain comes back to a page already visited.
UID k2::MasterPageInChain(IDataBase* db, UID page, UID masterSpread) {
  k2::ChainGuard seen;
  for (UID cur = page; cur.IsValid() && seen.First(cur);) {
    auto mp = Get<IMasterPage>(db, cur);
    auto ms = mp ? Get<ISpread>(db, mp->GetMasterSpreadUID()) : InterfacePtr<ISpread>();
    // A page without a master, or with a UID that is no longer a master spread, ends the chain
    // before masterSpread was found.
    if (!ms || !Get<IMasterSpread>(db, mp->GetMasterSpreadUID())) return kInvalidUID;
    cur = ms->GetNthPageUID(mp->GetMasterPageIndex());
    // Compared only after cur has moved up, so the result is the page on the master and not the
    // page that refers to it.
    if (mp->GetMasterSpreadUID() == masterSpread) return cur;
  }
  return kInvalidUID;
}

// A graphic frame (with text columns and a story for a text frame) under parent, or with no
// parent (kInvalidUID) for the caller to place.
UID k2::NewFrame(IDataBase* db, UID parent, const INewFrameCmdData::Params& p) {
  // An invalid parent is allowed and a parent that cannot have children is not. The refusal comes
  // before the first NewUID, so it leaves no stray object in the database.
  auto parentH = parent.IsValid() ? Get<IHierarchy>(db, parent) : InterfacePtr<IHierarchy>();
  if (parent.IsValid() && !parentH) return kInvalidUID;
  UID frame = db->NewUID(kSplineItemBoss);
  if (parentH) {
    Get<IHierarchy>(db, frame)->SetParentUID(parent);
    parentH->AddChild(frame, -1);
  }
  auto geo = Get<IGeometry>(db, frame);
  // The box starts at 0,0 and the position goes into the matrix. Bounds of left 50, top 60, right
  // 250, bottom 160 become a box of 200 by 100 moved by 50,60 within the parent.
  PMRect box(0, 0, p.bounds.Width(), p.bounds.Height());
  geo->SetBoundingBox(box);
  geo->SetInnerToParentMatrix(PMMatrix::Translation(p.bounds.left, p.bounds.top));
  if (!p.textFrame) return frame;
  // A text frame is two objects: the outer frame, and under it a column item of the same size that
  // takes part in the story. Callers get the outer one and reach the columns through it.
  UID cols = db->NewUID(kMultiColumnItemBoss);
  Get<IHierarchy>(db, cols)->SetParentUID(frame);
  Get<IHierarchy>(db, frame)->AddChild(cols, -1);
  Get<IGeometry>(db, cols)->SetBoundingBox(box);
  Get<ITextColumnSizer>(db, cols)->SetColumns(std::max<int32>(1, p.columns), p.gutter);
  UID list = p.frameList;
  auto frames = Get<IFrameList>(db, list);
  // A valid frameList threads the new frame onto the end of an existing story. Otherwise a new
  // story and frame list are made that point at each other, and list is changed so that the
  // columns are tied to the new one below.
  if (!frames) {
    UID story = db->NewUID(kTextStoryBoss);
    list = db->NewUID(kFrameListBoss);
    frames = Get<IFrameList>(db, list);
    frames->SetTextModelUID(story);
    Get<ITextModel>(db, story)->SetFrameListUID(list);
  }
  frames->AddFrame(cols, -1);
  Get<IMultiColumnTextFrame>(db, cols)->SetFrameListUID(list);
  return frame;
}

namespace {

// The first spread layer of a spread (the default layer's), kInvalidUID.
UID FirstSpreadLayer(IDataBase* db, UID spread) {
  // An invalid UID comes back both for an object without a hierarchy and for a spread without
  // children.
  auto h = Get<IHierarchy>(db, spread);
  return h && h->GetChildCount() > 0 ? h->GetChildUID(0) : kInvalidUID;
}

// Counts for as long as the program runs and is not set back when a document is rolled back or
// closed, so names can skip numbers but do not repeat.
int32 gUntitled = 0;

// Makes a master spread of IIntData pages, named with the next free prefix ("A-Master",
// "B-Master", ...); tells observers (change 5124).
class NewMasterSpreadCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IIntData> pages(this, IIntData::kDefaultIID);
    auto doc = Get<IDocument>(db, db->GetRootUID());
    // Page size comes from the document's workspace, so the workspace must be filled in before
    // this command runs; NewDocCmd does that first.
    auto setup = doc ? Get<IPageSetupPrefs>(db, doc->GetDocWorkSpace().GetUID()) : InterfacePtr<IPageSetupPrefs>();
    if (!setup) return Fail();
    UID master = NewSpreadWithPages(db, kMasterPagesBoss, pages->Get(), setup->GetPageSizePref());
    auto list = Get<IMasterSpreadList>(db, db->GetRootUID());
    // The count is read before the new master is inserted, so the first master gets A and the
    // second B.
    char prefix[2] = {char('A' + list->GetMasterSpreadCount() % 26), 0};
    Get<IMasterSpread>(db, master)->SetNames(Literal(prefix), Literal("Master"));
    list->InsertMasterSpread(master, -1);
    // From here on the item list holds the new master instead of the document root. NewDocCmd
    // reads the master's UID from it after processing the command.
    SetItemList(UIDList(db, master));
    SetTarget(db);
  }
  void DoNotify() override { NotifyTarget(kMasterSpreadsCreatedMessage, IMasterSpreadList::kDefaultIID); }
};

// Builds the document from the inside out: database, root and workspace, preferences, the first
// layer, then the master spread, and last the ordinary spreads with the master applied. Each stage
// reads what the earlier ones stored, so the order cannot be changed freely.
class NewDocCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Document"); }
  void Do() override {
    InterfacePtr<INewDocCmdData> data(this, INewDocCmdData::kDefaultIID);
    if (!data) return Fail();
    // A copy, so what responders later change in the params has no effect on page size, margins or
    // count. Only the master text frame flag is read again from the data.
    INewDocCmdData::Params p = data->GetParams();
    if (p.Problem()) return Fail();
    IDataBase* db = new IDataBase;
    k2::AddDocument(db);
    // Rolled back: the document goes, and nothing here may name it any more.
    k2::NoteDataBaseCreated(db, [this, db] {
      SetItemList(UIDList());
      if (InterfacePtr<INewDocCmdData> d{this, INewDocCmdData::kDefaultIID}) d->SetNewDocument(UIDRef());
      k2::CloseDocument(db);
    });
    // The root is set before anything else is made, because the helpers find the document's lists
    // through GetRootUID.
    UID root = db->NewUID(kDocBoss);
    db->SetRootUID(root);
    UID ws = db->NewUID(kDocWorkspaceBoss);
    auto doc = Get<IDocument>(db, root);
    doc->SetDocWorkSpace(ws);
    PMString name = Literal("Untitled-");
    // The number is taken only after the settings have passed, so a refused request uses none up.
    name.Append(Literal(std::to_string(++gUntitled).c_str()));
    doc->SetName(name);
    auto setup = Get<IPageSetupPrefs>(db, ws);
    setup->SetPagesPerSpread(p.pagesPerSpread);
    setup->SetPageSizePref(p.pageSize);
    setup->SetPrimaryTextFrame(p.masterTextFrame);
    auto mc = Get<IMarginColumnPrefs>(db, ws);
    mc->SetMargins(p.margins[0], p.margins[1], p.margins[2], p.margins[3]);
    // A column count of 0 is allowed in and means a single column.
    mc->SetColumns(std::max<int32>(1, p.columnCount), p.gutter);
    k2::SetUpDocumentStyles(db, ws);

    // The first layer must exist before the first spread is made. Spreads get their spread layers
    // from this list, and without one the master text frames would have no parent.
    UID layer = db->NewUID(kDocumentLayerBoss);
    Get<IDocumentLayer>(db, layer)->SetName(Literal("Layer 1"));
    auto layers = Get<ILayerList>(db, root);
    layers->AddLayer(layer, -1);
    layers->SetActiveLayerUID(layer);
    k2::AddDefaultSwatches(db);
    // The pasteboard adds one page width on either side of a full spread and 36 points above and
    // below. Two pages of 600 by 800 make W = 1200 and bounds from -1200 to 1200 and from -436 to
    // 436.
    PMReal W = p.pageSize.Width() * p.pagesPerSpread, w = p.pageSize.Width(), h = p.pageSize.Height();
    Get<IPasteboard>(db, root)->SetPasteboardBounds(PMRect(-W / 2 - w, -h / 2 - 36, W / 2 + w, h / 2 + 36));
    // The result is published before the responders are signalled, so they can already find the
    // new document through the command.
    SetItemList(UIDList(db, root));
    data->SetNewDocument(UIDRef(db, root));

    // Responders come first: they may turn the master text frame off; then the masters,
    // whose observers (change 5124) may too.
    K2SignalResponders(kNewDocSignalResponderService, UIDRef(db, root), this);
    // A responder refuses the document by setting the global error code. The error is already in
    // place, so returning is enough.
    if (ErrorUtils::PMGetGlobalErrorCode() != kSuccess) return;
    InterfacePtr<ICommand> masterCmd(CmdUtils::CreateCommand(kNewMasterSpreadCmdBoss));
    masterCmd->SetItemList(UIDList(db, root));
    // The master gets as many pages as a full spread, so that every position on a spread has a
    // master page to match.
    InterfacePtr<IIntData>(masterCmd, IIntData::kDefaultIID)->Set(p.pagesPerSpread);
    if (CmdUtils::ProcessCommand(masterCmd) != kSuccess) return;
    // The command has replaced its item list, which held the root going in, with the master spread
    // it made.
    UID master = masterCmd->GetItemList()->First();
    // Asked of data and not of the copy p, because a responder or an observer may have changed the
    // flag in the meantime.
    if (data->GetCreateMasterTextFrame()) AddMasterTextFrames(db, master, p);

    auto spreads = Get<ISpreadList>(db, root);
    UIDList pages(db);
    // Spreads are filled until the pages run out: 5 pages at 2 per spread make spreads of 2, 2 and
    // 1. The short last spread is centred on its own page. The pages are collected in reading
    // order for the section and the master below.
    for (int32 made = 0; made < p.pageCount;) {
      int32 n = std::min(p.pagesPerSpread, p.pageCount - made);
      UID spread = NewSpreadWithPages(db, kSpreadBoss, n, p.pageSize);
      spreads->InsertSpread(spread, -1);
      auto sp = Get<ISpread>(db, spread);
      for (int32 k = 0; k < n; k++) pages.Append(sp->GetNthPageUID(k));
      made += n;
    }
    // One section starting at the first page covers the whole document. pages is not empty, since
    // a page count below 1 was refused at the start.
    ISectionList::Section first;
    first.startPage = pages.First();
    Get<ISectionList>(db, root)->SetSections({first});

    // Done through the command, so that each page is matched to the master page at its own
    // position by the same rule as when a user applies a master.
    InterfacePtr<ICommand> apply(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
    apply->SetItemList(pages);
    InterfacePtr<IApplyMasterCmdData>(apply, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(master);
    CmdUtils::ProcessCommand(apply);
  }

  // One text frame within the margins on each master page, threaded in one story; the
  // first is the primary text frame.
  static void AddMasterTextFrames(IDataBase* db, UID master, const INewDocCmdData::Params& p) {
    auto sp = Get<ISpread>(db, master);
    UID parent = FirstSpreadLayer(db, master);
    // Invalid for the first page, which makes NewFrame start a story. It is then filled with that
    // story's list, so the frames of the following pages are threaded onto it.
    UID list;
    for (int32 k = 0; k < sp->GetNumPages(); k++) {
      PMRect pb = LayoutUtils::GetBoundsInSpread(db, sp->GetNthPageUID(k));
      INewFrameCmdData::Params fp;
      // Facing pages mirror their inside and outside margins.
      bool left = p.pagesPerSpread > 1 && k % 2 == 0;
      // margins[0] lies at the spine and margins[2] at the outer edge. With 54 and 36 on a
      // two-page spread, page 0 gets 36 on its left and 54 on its right, and page 1 the reverse. A
      // document with one page per spread is not mirrored.
      PMReal inL = left ? p.margins[2] : p.margins[0], inR = left ? p.margins[0] : p.margins[2];
      fp.bounds = PMRect(pb.left + inL, pb.top + p.margins[1], pb.right - inR, pb.bottom - p.margins[3]);
      fp.textFrame = true;
      fp.columns = p.columnCount;
      fp.gutter = p.gutter;
      fp.frameList = list;
      UID frame = k2::NewFrame(db, parent, fp);
      if (k == 0) {
        // NewFrame returns the outer frame, while the frame list is known to the columns inside
        // it, hence the step through the text content.
        Get<IMasterSpread>(db, master)->SetPrimaryTextFrameUID(frame);
        UID cols = Get<IGraphicFrameData>(db, frame)->GetTextContentUID();
        list = Get<IMultiColumnTextFrame>(db, cols)->GetFrameListUID();
      }
    }
  }
};

// Opens a window on the document and moves it to the first page of the first spread, or to no page
// if that spread cannot be read.
class OpenLayoutCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    if (!db || !Get<IDocument>(db, db->GetRootUID())) return Fail();
    K2LayoutView* view = LayoutUIUtils::OpenLayoutWindow(db);
    if (!view) return Fail();
    auto spreads = Get<ISpreadList>(db, db->GetRootUID());
    UID spread = spreads->GetNthSpreadUID(0);
    auto sp = Get<ISpread>(db, spread);
    view->ShowPage(spread, sp ? sp->GetNthPageUID(0) : kInvalidUID);
  }
};

class SetDocNameCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    auto doc = OfDocument<IDocument>(db);
    InterfacePtr<IStringData> name(this, IStringData::kDefaultIID);
    if (!doc || !name) return Fail();
    doc->SetName(name->GetString());
  }
};

// A document layer has a counterpart on each spread, so adding one touches the layer list and also
// the spreads and masters that exist already. Spreads made later pick the layer up when they are
// created.
class NewLayerCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Layer"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<INewLayerCmdData> data(this, INewLayerCmdData::kDefaultIID);
    auto layers = OfDocument<ILayerList>(db);
    if (!data || !layers) return Fail();
    const auto& s = data->GetSettings();
    UID layer = db->NewUID(kDocumentLayerBoss);
    auto l = Get<IDocumentLayer>(db, layer);
    l->SetName(s.name);
    l->SetVisible(s.visible);
    l->SetLocked(s.locked);
    layers->AddLayer(layer, -1);
    auto spreads = Get<ISpreadList>(db, db->GetRootUID());
    auto masters = Get<IMasterSpreadList>(db, db->GetRootUID());
    // Masters need the layer as much as ordinary spreads do: OverrideMasterPageItemCmd matches the
    // two sides by document layer and fails where a spread has no counterpart. The new spread
    // layer goes last, as the layer itself did in the list.
    for (int32 i = 0; i < spreads->GetSpreadCount(); i++) AddSpreadLayer(db, spreads->GetNthSpreadUID(i), layer);
    for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++)
      AddSpreadLayer(db, masters->GetNthMasterSpreadUID(i), layer);
    SetItemList(UIDList(db, layer));
    SetTarget(db);
  }
};

// True when spread is master or a master that master's pages are based on, at any depth:
// applying master to a page of spread would make masters based on themselves.
bool MasterChainReaches(IDataBase* db, UID master, UID spread) {
  // Each page of a master may have a different master, so this is a search through a graph and not
  // a walk along one chain. If B is based on A, applying B to a page of A starts at B, pushes A,
  // and finds that it equals the spread.
  std::vector<UID> todo{master};
  std::vector<UID> seen;
  while (!todo.empty()) {
    UID m = todo.back();
    todo.pop_back();
    if (m == spread) return true;
    // Pages without a master push an invalid UID, which is dropped here. The list of visited
    // masters makes the search end even when the masters already form a loop.
    if (!m.IsValid() || std::find(seen.begin(), seen.end(), m) != seen.end()) continue;
    seen.push_back(m);
    auto ms = Get<ISpread>(db, m);
    for (int32 i = 0; ms && i < ms->GetNumPages(); i++)
      if (auto mp = Get<IMasterPage>(db, ms->GetNthPageUID(i))) todo.push_back(mp->GetMasterSpreadUID());
  }
  return false;
}

class ApplyMasterCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Apply Master"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IApplyMasterCmdData> data(this, IApplyMasterCmdData::kDefaultIID);
    if (!db || !data) return Fail();
    // An invalid UID takes the master away from the pages, so both this and the loop check apply
    // only to a valid one.
    UID master = data->GetMasterSpreadUID();
    auto ms = Get<ISpread>(db, master);
    if (master.IsValid() && !Get<IMasterSpread>(db, master)) return Fail();
    for (int32 i = 0; i < GetItemList()->Length(); i++) {
      UID page = (*GetItemList())[i];
      auto mp = Get<IMasterPage>(db, page);
      auto h = Get<IHierarchy>(db, page);
      if (!mp || !h) return Fail();
      // The parent of a page is its spread. For a page of an ordinary spread the search does not
      // meet that spread, so the check bites only when masters are applied to master pages.
      if (master.IsValid() && MasterChainReaches(db, master, h->GetParentUID())) return Fail();
      auto sp = Get<ISpread>(db, h->GetParentUID());
      int32 pos = sp ? sp->GetPageIndex(page) : 0;
      // A page takes the master page at its own position, or the last one if the master is
      // shorter: position 2 against a two-page master gives index 1. Negative results, from a page
      // not found or a master without pages, become 0 below.
      int32 index = ms ? std::min(pos, ms->GetNumPages() - 1) : 0;
      mp->SetMasterPageData(master, std::max<int32>(0, index));
    }
  }
};

// Moves the items under the object named by the UID data, at the index given by the integer data.
class MoveToLayerCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IUIDData> target(this, IUIDData::kDefaultIID);
    InterfacePtr<IIntData> index(this, IIntData::kDefaultIID);
    auto parent = target && db ? Get<IHierarchy>(db, target->GetUID()) : InterfacePtr<IHierarchy>();
    if (!parent) return Fail();
    // A negative index appends each item. Otherwise the items are placed one after another in list
    // order, so three items at index 2 are asked to go to 2, 3 and 4.
    int32 at = index ? index->Get() : -1;
    // Under itself or its own descendant an item would be cut off from its spread.
    for (int32 i = 0; i < GetItemList()->Length(); i++)
      if (!LayoutUtils::MoveItem(db, (*GetItemList())[i], target->GetUID(), at < 0 ? -1 : at + i)) return Fail();
  }
};

class AddToHierarchyCmdData : public CPMUnknown<IAddToHierarchyCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  void Set(UID parent, int32 index) override {
    fParent = parent;
    fIndex = index;
  }
  UID GetParent() const override { return fParent; }
  int32 GetIndex() const override { return fIndex; }
  UID fParent;
  // -1 means after the last child, and is what a caller gets who never calls Set.
  int32 fIndex = -1;
};

// Works like MoveToLayerCmd, but takes parent and index from one data interface and refuses an
// empty item list.
class AddToHierarchyCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IAddToHierarchyCmdData> data(this, IAddToHierarchyCmdData::kDefaultIID);
    if (!db || !data || GetItemList()->IsEmpty() || !Get<IHierarchy>(db, data->GetParent())) return Fail();
    int32 at = data->GetIndex();
    for (int32 i = 0; i < GetItemList()->Length(); i++)
      if (!LayoutUtils::MoveItem(db, (*GetItemList())[i], data->GetParent(), at < 0 ? -1 : at + i)) return Fail();
  }
};

class GroupCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Group"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    // A copy, since the item list is replaced by the new group at the end.
    const UIDList items = *GetItemList();
    if (!db || items.Length() < 1) return Fail();
    // A group holds each of its members once.
    if (std::set<UID>(items.UIDs().begin(), items.UIDs().end()).size() != items.UIDs().size()) return Fail();
    auto first = Get<IHierarchy>(db, items[0]);
    if (!first) return Fail();
    // The first item's parent becomes the group's parent, and the loop below holds the other items
    // to it. Child indices can only be compared within one parent.
    UID parentUID = first->GetParentUID();
    auto parent = Get<IHierarchy>(db, parentUID);
    if (!parent) return Fail();
    int32 top = -1;
    PMRect box;
    for (int32 i = 0; i < items.Length(); i++) {
      auto h = Get<IHierarchy>(db, items[i]);
      if (!h || h->GetParentUID() != parentUID) return Fail();  // one parent for all
      top = std::max(top, parent->GetChildIndex(items[i]));
      PMRect r = LayoutUtils::GetBoundsInSpread(db, items[i]);
      // The first rectangle starts the union. Starting from the empty box would drag the corner
      // 0,0 into it.
      box = i == 0 ? r
                   : PMRect(std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                            std::max(box.bottom, r.bottom));
    }
    // The checks are finished by now and none of the steps below can refuse, so a failed Group
    // leaves the hierarchy as it was.
    UID group = db->NewUID(kGroupItemBoss);
    Get<IGeometry>(db, group)->SetBoundingBox(box);
    auto gh = Get<IHierarchy>(db, group);
    gh->SetParentUID(parentUID);
    // Must be counted before the members are removed, because removal shifts the indices. With
    // children a, b, c, d, e and a group of b and d, top is 3 and below is 1. Once a, c, e remain,
    // the group goes in at 2, which gives a, c, group, e: the place d had.
    int32 below = 0;  // grouped items before the topmost position leave a gap
    for (int32 i = 0; i < items.Length(); i++)
      if (parent->GetChildIndex(items[i]) < top) below++;
    for (int32 i = 0; i < items.Length(); i++) {
      // Leaving the old parent, joining the group and the new parent link belong together.
      // Skipping one would leave the two sides of the hierarchy disagreeing.
      parent->RemoveChild(items[i]);
      gh->AddChild(items[i], -1);
      Get<IHierarchy>(db, items[i])->SetParentUID(group);
    }
    parent->AddChild(group, top - below);
    SetItemList(UIDList(db, group));
  }
};

// Copies a master item (and its children) under parent, moved by the offset.
UID CopyItem(IDataBase* db, UID src, UID parent, PMPoint offset, bool top) {
  // The copy is made in the source's own class, so the interfaces tested below are there on both
  // or on neither.
  ClassID cls = db->GetClass(src);
  if (!cls.IsValid()) return kInvalidUID;
  UID copy = db->NewUID(cls);
  auto sg = Get<IGeometry>(db, src);
  auto cg = Get<IGeometry>(db, copy);
  if (sg && cg) {
    cg->SetBoundingBox(sg->GetStrokeBoundingBox());
    PMMatrix m = sg->GetInnerToParentMatrix();
    // Only the topmost item is shifted. Its children's matrices are relative to it, so shifting
    // them as well would move them twice.
    if (top) {
      m.tx += offset.x;
      m.ty += offset.y;
    }
    cg->SetInnerToParentMatrix(m);
  }
  if (auto cs = Get<ITextColumnSizer>(db, src))
    Get<ITextColumnSizer>(db, copy)->SetColumns(cs->GetNumberOfColumns(), cs->GetGutterWidth());
  if (auto mc = Get<IMultiColumnTextFrame>(db, src)) {
    // The override gets a story of its own, with the master's text.
    UID story = db->NewUID(kTextStoryBoss), list = db->NewUID(kFrameListBoss);
    auto fl = Get<IFrameList>(db, list);
    fl->SetTextModelUID(story);
    fl->AddFrame(copy, -1);
    Get<ITextModel>(db, story)->SetFrameListUID(list);
    // The last character of the master text is left out because the new story already has a
    // closing one of its own.
    if (auto mt = Get<ITextModel>(db, mc->GetTextModelUID()))
      Get<ITextModel>(db, story)->Insert(0, mt->GetText(0, mt->TotalLength() - 1));
    // A locked master story stays locked on the page.
    auto lock = Get<IItemLockData>(db, mc->GetTextModelUID());
    if (lock && lock->GetLock(IItemLockData::kStoryLock))
      if (auto copied = Get<IItemLockData>(db, story)) copied->SetLock(IItemLockData::kStoryLock, true);
    Get<IMultiColumnTextFrame>(db, copy)->SetFrameListUID(list);
  }
  // Each copy, a group's members too, answers the master item it came from.
  if (auto ctl = Get<IControllingPageItem>(db, copy)) ctl->SetControllingUID(src);
  auto h = Get<IHierarchy>(db, copy);
  h->SetParentUID(parent);
  Get<IHierarchy>(db, parent)->AddChild(copy, -1);
  // The children go through the same steps under the new copy. This is how the columns inside a
  // text frame, and with them its text, reach the page.
  if (auto sh = Get<IHierarchy>(db, src))
    for (UID child : sh->GetChildren()) CopyItem(db, child, copy, offset, false);
  return copy;
}

// Takes master items in the item list and the page in the UID data, and puts a copy of each item
// on the page's spread. Afterwards the item list holds the copies in the same order.
class OverrideMasterPageItemCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Override Master Items"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IUIDData> pageData(this, IUIDData::kDefaultIID);
    InterfacePtr<IOverrideMasterPageItemData> out(this, IOverrideMasterPageItemData::kDefaultIID);
    UID page = pageData ? pageData->GetUID() : kInvalidUID;
    auto mp = db ? Get<IMasterPage>(db, page) : InterfacePtr<IMasterPage>();
    if (!mp || !out) return Fail();
    auto ph = Get<IHierarchy>(db, page);
    auto pageSpread = Get<ISpread>(db, ph->GetParentUID());
    if (!pageSpread) return Fail();
    PMRect pb = LayoutUtils::GetBoundsInSpread(db, page);
    UIDList made(db);
    for (int32 i = 0; i < GetItemList()->Length(); i++) {
      UID item = (*GetItemList())[i];
      // An item of the page's master, or of a master that one is based on, keeps its place
      // on the master page it sits on.
      UID from = k2::MasterPageInChain(db, page, LayoutUtils::GetSpreadUID(db, item));
      if (!from.IsValid()) return Fail();
      PMRect mpb = LayoutUtils::GetBoundsInSpread(db, from);
      // What is kept is the distance from the page's corner. If the master page starts at
      // -600,-400 in its spread and the page at -300,-400 in its own, the item moves by 300,0.
      PMPoint offset(pb.left - mpb.left, pb.top - mpb.top);
      auto ih = Get<IHierarchy>(db, item);
      // Only an item directly under a spread layer can be overridden. For a member of a group the
      // parent is no spread layer, so no target is found and the command fails.
      auto sl = Get<ISpreadLayer>(db, ih ? ih->GetParentUID() : kInvalidUID);
      // The copy goes to the page spread's counterpart of the same document layer, so it shows and
      // stacks with the layer the master item is on.
      UID parent = sl ? pageSpread->QueryLayerUID(sl->GetDocLayerUID()) : kInvalidUID;
      if (!parent.IsValid()) return Fail();
      UID copy = CopyItem(db, item, parent, offset, true);
      made.Append(copy);
      // Observers get the master item, the page, the copy and the shift together, because the item
      // list names only the copies.
      out->GetEntries().push_back({item, page, copy, offset});
    }
    SetItemList(made);
    SetTarget(db);
  }
  void DoNotify() override {
    NotifyTarget(kMasterItemsOverriddenMessage, IOverrideMasterPageItemData::kDefaultIID);
  }
};

class SetRulerPrefsCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    auto doc = OfDocument<IDocument>(db);
    InterfacePtr<IBoolData> flag(this, IBoolData::kDefaultIID);
    if (!doc || !flag) return Fail();
    // The workspace's flag is asked for under its own interface ID, while the command's flag is
    // under the default one; both have the type IBoolData.
    InterfacePtr<IBoolData> pref(doc->GetDocWorkSpace(), IID_IRULERPREFS);
    if (!pref) return Fail();
    pref->Set(flag->Get());
  }
};

class NewFrameCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Frame"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<INewFrameCmdData> data(this, INewFrameCmdData::kDefaultIID);
    // On the way in the item list names the parent, which must be a spread layer; on the way out
    // it names the frame. k2::NewFrame accepts other parents, and none, so that limit is set here.
    UID parent = GetItemList()->First();
    if (!db || !data || !Get<ISpreadLayer>(db, parent)) return Fail();
    UID frame = k2::NewFrame(db, parent, data->GetParams());
    if (!frame.IsValid()) return Fail();
    SetItemList(UIDList(db, frame));
  }
};

// Deletes page items with everything under them: their text columns leave their stories
// frame lists (a story left without frames goes too), overrides of a deleted master item
// become items of their own, and the items leave every selection first.
class DeleteCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Delete"); }
  // Tells page items from the structure that carries them. The root, spreads, pages and spread
  // layers are refused by class, and whatever remains needs a parent in the hierarchy and a
  // geometry of its own.
  static bool IsPageItem(IDataBase* db, UID item) {
    ClassID c = db->GetClass(item);
    if (!c.IsValid() || item == db->GetRootUID() || c == kSpreadBoss || c == kMasterPagesBoss || c == kPageBoss ||
        c == kSpreadLayerBoss)
      return false;
    auto h = Get<IHierarchy>(db, item);
    return h && Get<IHierarchy>(db, h->GetParentUID()) && Get<IGeometry>(db, item);
  }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    const UIDList items = *GetItemList();
    if (!db || items.IsEmpty()) return Fail();
    // The whole list is checked before the first change, so one wrong item refuses the command
    // with nothing deleted.
    for (UID item : items.UIDs())
      if (!IsPageItem(db, item)) return Fail();
    // An item under another of the list goes with it.
    UIDList tops(db);
    for (UID item : items.UIDs()) {
      bool under = false;
      // Reduces the list to items with no listed ancestor. If a group and one of its members are
      // both listed, only the group stays, and an item listed twice is kept once. Otherwise an
      // object could be deleted a second time.
      for (UID other : items.UIDs())
        under = under || (other != item && LayoutUtils::IsSelfOrAncestor(db, other, item));
      if (!under && !tops.Contains(item)) tops.Append(item);
    }
    // Has to happen while the items still exist and hang in the hierarchy.
    k2::DeselectItems(db, tops);
    // Gathers every UID deleted by the loop, over all the items, for the clean-up of references to
    // them.
    std::set<UID> gone;
    for (UID item : tops.UIDs()) {
      std::vector<UID> all = LayoutUtils::GetDescendants(db, item);
      // The item is put ahead of its descendants, and the loop below runs backwards, so the item
      // itself is deleted last.
      all.insert(all.begin(), item);
      gone.insert(all.begin(), all.end());
      UID parent = Get<IHierarchy>(db, item)->GetParentUID();
      Get<IHierarchy>(db, parent)->RemoveChild(item);
      // The spread is looked up from the parent, because the item has just been cut off from it.
      UID spread = LayoutUtils::GetSpreadUID(db, parent);
      // A master spread remembers its primary text frame by UID, which must not go on naming a
      // deleted object.
      if (auto ms = Get<IMasterSpread>(db, spread); ms && gone.count(ms->GetPrimaryTextFrameUID()))
        ms->SetPrimaryTextFrameUID(kInvalidUID);
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // The frame list is known only to the column item, so it leaves its story before it is
        // deleted.
        if (auto mc = Get<IMultiColumnTextFrame>(db, *it)) LeaveStory(db, *it, mc->GetFrameListUID());
        db->DeleteUID(*it);
      }
    }
    // An override refers to its master item by UID alone, so the references are found by going
    // through all objects of the database. One pass after the loop covers all the deleted items.
    for (UID u : db->GetUIDs())
      if (auto ctl = Get<IControllingPageItem>(db, u); ctl && gone.count(ctl->GetControllingUID()))
        ctl->SetControllingUID(kInvalidUID);
    SetTarget(db);
  }
  void DoNotify() override { NotifyTarget(kDeleteCmdBoss, IHierarchy::kDefaultIID); }

 private:
  // A threaded story lives on in its remaining frames. Only when the last one leaves do the frame
  // list and the story go.
  static void LeaveStory(IDataBase* db, UID columns, UID list) {
    auto fl = Get<IFrameList>(db, list);
    if (!fl) return;
    fl->RemoveFrame(columns);
    if (fl->GetFrameCount() > 0) return;
    // Read before the list is deleted, since the list is what leads to the story.
    UID story = fl->GetTextModelUID();
    db->DeleteUID(list);
    if (Get<ITextModel>(db, story)) db->DeleteUID(story);
  }
};

// Typing: the text goes in as one undoable change of the story.
class InsertTextCmd : public k2::StoryTextCmd {
 public:
  using StoryTextCmd::StoryTextCmd;
  PMString* CreateName() override { return new PMString("Typing"); }
  bool Edit(ITextModel* model) override {
    InterfacePtr<IIntData> at(this, IIntData::kDefaultIID);
    InterfacePtr<IStringData> text(this, IStringData::kDefaultIID);
    if (!at || !text) return false;
    // A negative position means the end of the text, which lies before the story's closing
    // character: with "abc" and the closing one the total is 4 and the text goes in at 3.
    model->Insert(at->Get() < 0 ? model->TotalLength() - 1 : at->Get(), k2::UnitsOf(text->GetString()));
    return true;
  }
};

class DeleteTextCmd : public k2::StoryTextCmd {
 public:
  using StoryTextCmd::StoryTextCmd;
  PMString* CreateName() override { return new PMString("Delete Text"); }
  bool Edit(ITextModel* model) override {
    InterfacePtr<IIntData> at(this, IIntData::kDefaultIID);
    // Start and length are both IIntData, so the length is kept under a separate interface ID.
    InterfacePtr<IIntData> length(this, IID_ILENGTHDATA);
    // The range is checked before the model is touched, and a false result means that nothing was
    // changed.
    if (!at || !length || !k2::IsEditableRange(model, at->Get(), length->Get())) return false;
    model->Delete(at->Get(), length->Get());
    return true;
  }
};

class CloseDocCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
    InterfacePtr<IDocumentList> list(app ? app->QueryDocumentList() : nullptr);
    // Only a document in the application's list can be closed; a negative index means that it is
    // not there.
    if (!db || !list || list->GetDocIndex(db) < 0) return Fail();
    // Its windows close with it: a close that is aborted keeps both.
    k2::CloseDocumentLater(db);
  }
};

// A document read from a file is whole: its root is a document with a workspace, its
// lists name objects of the classes they hold, and its hierarchy has no loop.
bool IsWholeDocument(IDataBase* db) {
  // Other code here uses these lists and pages without testing them, so OpenDocCmd must have a
  // true result before it lets the document in. The tests go from the root outward, each relying
  // on what the ones before it established.
  UID root = db->GetRootUID();
  auto doc = Get<IDocument>(db, root);
  if (!doc || db->GetClass(root) != kDocBoss) return false;
  if (db->GetClass(doc->GetDocWorkSpace().GetUID()) != kDocWorkspaceBoss) return false;
  auto spreads = Get<ISpreadList>(db, root);
  auto masters = Get<IMasterSpreadList>(db, root);
  auto layers = Get<ILayerList>(db, root);
  if (!spreads || !masters || !layers) return false;
  for (int32 i = 0; i < spreads->GetSpreadCount(); i++)
    if (db->GetClass(spreads->GetNthSpreadUID(i)) != kSpreadBoss) return false;
  for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++)
    if (db->GetClass(masters->GetNthMasterSpreadUID(i)) != kMasterPagesBoss) return false;
  for (int32 i = 0; i < layers->GetCount(); i++)
    if (db->GetClass(layers->GetNthLayerUID(i)) != kDocumentLayerBoss) return false;
  // Used for ordinary and master spreads alike: the pages must be of the page class, and the
  // spread's direct children must be spread layers or pages.
  auto pagesOk = [&](UID spread) {
    auto sp = Get<ISpread>(db, spread);
    if (!sp) return false;
    for (int32 p = 0; p < sp->GetNumPages(); p++)
      if (db->GetClass(sp->GetNthPageUID(p)) != kPageBoss) return false;
    auto h = Get<IHierarchy>(db, spread);
    if (!h) return false;
    for (UID sl : h->GetChildren())
      if (!Get<ISpreadLayer>(db, sl) && db->GetClass(sl) != kPageBoss) return false;
    return true;
  };
  for (int32 i = 0; i < spreads->GetSpreadCount(); i++)
    if (!pagesOk(spreads->GetNthSpreadUID(i))) return false;
  for (int32 i = 0; i < masters->GetMasterSpreadCount(); i++)
    if (!pagesOk(masters->GetNthMasterSpreadUID(i))) return false;
  // Whole lists do not rule out a loop further down, on which a walk through the descendants would
  // not end.
  return LayoutUtils::IsHierarchyWhole(db);
}

class OpenDocCmd : public CCommand {
 public:
  using CCommand::CCommand;
  void Do() override {
    // The path comes under the ID for opening files and not under the default string ID, so
    // callers must set it there.
    InterfacePtr<IStringData> path(this, IID_IOPENFILECMDDATA);
    if (!path) return Fail();
    ErrorCode err = kFailure;
    IDataBase* db = IDataBase::Open(path->GetString().GetUTF8(), &err);
    // Damaged page items are left out; a document damaged elsewhere does not open.
    int32 leftOut = db && Get<IDocument>(db, db->GetRootUID()) ? k2::LeaveOutDamagedItems(db) : 0;
    if (!db || !IsWholeDocument(db)) {  // damaged or foreign: nothing is opened
      // Not yet in the document list, so a plain delete is enough, and deleting null does nothing.
      // Once AddDocument has run, the database has to go through k2::CloseDocument instead.
      delete db;
      return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    }
    k2::AddDocument(db);
    k2::NoteDataBaseCreated(db, [this, db] {
      SetItemList(UIDList());
      k2::CloseDocument(db);
    });
    SetItemList(UIDList(db, db->GetRootUID()));
    if (leftOut > 0) {
      PMString name;
      Get<IDocument>(db, db->GetRootUID())->GetName(name);
      std::string text = "\"" + name.GetUTF8() + "\" is damaged: " + std::to_string(leftOut) +
                         " page item(s) could not be read and were left out.";
      PMString message(text.c_str());
      // The text contains the document's name and a count, so it must be shown as it stands and
      // not be looked up as a key for translation.
      message.SetTranslatable(false);
      CAlert::ErrorAlert(message);
    }
    // Signalled once the document is in the list and named by the item list, so that a responder
    // can work with it like any other open document.
    K2SignalResponders(kOpenDocSignalResponderService, UIDRef(db, db->GetRootUID()), this);
    // The document's own observers start listening (attaching twice attaches once).
    for (IObserver* o : K2ObjectModel::GetObservers(db->GetBoss(db->GetRootUID()))) o->AutoAttach();
  }
};

}  // namespace

ErrorCode DocumentSaveAs(IDataBase* db, const std::string& posixPath, int16_t* why) {
  auto doc = OfDocument<IDocument>(db);
  // Set ahead of the test, so that an early return already carries a reason.
  if (why) *why = -50;  // paramErr: no document or no path
  if (!doc || posixPath.empty()) return kFailure;
  PMString old;
  doc->GetName(old);
  // "/a/Book.indd" gives "Book.indd". Without a slash find_last_of returns npos, and adding 1
  // wraps to 0, so the whole string is the name.
  std::string base = posixPath.substr(posixPath.find_last_of('/') + 1);
  // The name changes before the save, so that the file is written under its new name; if the save
  // fails, the old name is put back.
  doc->SetName(Literal(base.c_str()));
  ErrorCode err = db->SaveAs(posixPath, why);
  if (err != kSuccess) {
    doc->SetName(old);
    return err;
  }
  // Cleared only after a successful save, and after the renaming, which is itself a change to the
  // document.
  db->SetModified(false);
  return kSuccess;
}

// Connects each command's boss ID with its class and with the data interfaces it carries. The
// interface IDs must match those the command asks for in Do: without its entry, the query finds
// nothing and the command fails.
void k2::RegisterCommandClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<NewDocCmdData>(kNewDocCmdDataImpl);
  M::RegisterImpl<NewLayerCmdData>(kNewLayerCmdDataImpl);
  M::RegisterImpl<ApplyMasterCmdData>(kApplyMasterCmdDataImpl);
  M::RegisterImpl<NewFrameCmdData>(kNewFrameCmdDataImpl);
  M::RegisterImpl<OverrideData>(kOverrideDataImpl);
  k2::RegisterCommand<NewDocCmd>(kNewDocCmdBoss, kNewDocCmdImpl, {{INewDocCmdData::kDefaultIID, kNewDocCmdDataImpl}});
  k2::RegisterCommand<NewMasterSpreadCmd>(kNewMasterSpreadCmdBoss, kNewMasterSpreadCmdImpl,
                              {{IIntData::kDefaultIID, kIntDataImpl}});
  k2::RegisterCommand<OpenLayoutCmd>(kOpenLayoutCmdBoss, kOpenLayoutCmdImpl);
  k2::RegisterCommand<SetDocNameCmd>(kSetDocNameCmdBoss, kSetDocNameCmdImpl, {{IStringData::kDefaultIID, kStringDataImpl}});
  k2::RegisterCommand<NewLayerCmd>(kNewLayerCmdBoss, kNewLayerCmdImpl, {{INewLayerCmdData::kDefaultIID, kNewLayerCmdDataImpl}});
  k2::RegisterCommand<ApplyMasterCmd>(kApplyMasterSpreadCmdBoss, kApplyMasterCmdImpl,
                          {{IApplyMasterCmdData::kDefaultIID, kApplyMasterCmdDataImpl}});
  k2::RegisterCommand<MoveToLayerCmd>(kMoveToLayerCmdBoss, kMoveToLayerCmdImpl,
                          {{IUIDData::kDefaultIID, kUIDDataImpl}, {IIntData::kDefaultIID, kIntDataImpl}});
  M::RegisterImpl<AddToHierarchyCmdData>(kAddToHierarchyCmdDataImpl);
  k2::RegisterCommand<AddToHierarchyCmd>(kAddToHierarchyCmdBoss, kAddToHierarchyCmdImpl,
                                         {{IAddToHierarchyCmdData::kDefaultIID, kAddToHierarchyCmdDataImpl}});
  k2::RegisterCommand<GroupCmd>(kGroupCmdBoss, kGroupCmdImpl);
  k2::RegisterCommand<OverrideMasterPageItemCmd>(
      kOverrideMasterPageItemCmdBoss, kOverrideCmdImpl,
      {{IUIDData::kDefaultIID, kUIDDataImpl}, {IOverrideMasterPageItemData::kDefaultIID, kOverrideDataImpl}});
  k2::RegisterCommand<SetRulerPrefsCmd>(kSetRulerPrefsCmdBoss, kSetRulerPrefsCmdImpl, {{IBoolData::kDefaultIID, kBoolDataImpl}});
  k2::RegisterCommand<NewFrameCmd>(kNewFrameCmdBoss, kNewFrameCmdImpl, {{INewFrameCmdData::kDefaultIID, kNewFrameCmdDataImpl}});
  k2::RegisterCommand<CloseDocCmd>(kCloseDocCmdBoss, kCloseDocCmdImpl);
  k2::RegisterCommand<OpenDocCmd>(kOpenDocCmdBoss, kOpenDocCmdImpl, {{IID_IOPENFILECMDDATA, kStringDataImpl}});
  k2::RegisterCommand<InsertTextCmd>(kInsertTextCmdBoss, kInsertTextCmdImpl,
                         {{IIntData::kDefaultIID, kIntDataImpl}, {IStringData::kDefaultIID, kStringDataImpl}});
  k2::RegisterCommand<DeleteCmd>(kDeleteCmdBoss, kDeleteCmdImpl);
  // The same integer implementation serves twice, under two interface IDs, as the start and the
  // length that DeleteTextCmd reads.
  k2::RegisterCommand<DeleteTextCmd>(kDeleteTextCmdBoss, kDeleteTextCmdImpl,
                         {{IIntData::kDefaultIID, kIntDataImpl}, {IID_ILENGTHDATA, kIntDataImpl}});
}
