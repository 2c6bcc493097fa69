// One open host document: spreads, pages, masters, layers, views, coordinates, items.
#include "oz/OzDocument.h"

#include <algorithm>
#include <memory>

#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDFile.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IItemCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ILayerList.h"
#include "indesign/IPMStream.h"
#include "indesign/ISpread.h"
#include "indesign/K2Memory.h"
#include "oz/OzFile.h"
#include "oz/OzPageItem.h"
#include "oz/OzStreamXferer.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"
#include "oz/OzUtils.h"

namespace {

constexpr int32_t kImportNoProvider = 29444;  // 0x7304
constexpr int32_t kImportTaggedTextError = 29442;  // 0x7302

// Ends the string at once, so that each early return in the callers leaves an empty string rather
// than stale bytes.
void EmptyBytes(unsigned char* buffer, int32_t cap) {
  if (buffer && cap > 0) buffer[0] = 0;
}

}  // namespace

// Only the database is kept. Interfaces are fetched from it by UID when needed, and the methods
// treat a null mDataBase as having no document.
OzDocument::OzDocument(IDocument* doc) : mDataBase(::GetDataBase(doc)) {}

// The document is the root object of its database. The result carries a reference that the caller
// must release, which is why callers here put it straight into an InterfacePtr.
IDocument* OzDocument::QueryDocument() const {
  return mDataBase ? static_cast<IDocument*>(mDataBase->Instantiate(mDataBase->GetRootUID(), IDocument::kDefaultIID))
                   : nullptr;
}

IWorkspace* OzDocument::QueryWorkSpace() const {
  InterfacePtr<IDocument> doc(QueryDocument());
  if (!doc) return nullptr;
  UIDRef ws = doc->GetDocWorkSpace();
  return ws.GetDataBase() ? static_cast<IWorkspace*>(ws.GetDataBase()->Instantiate(ws.GetUID(), IWorkspace::kDefaultIID))
                          : nullptr;
}

// Gives an empty UIDRef when there is no database, so callers can ask it for the root UID without
// touching a null mDataBase themselves.
UIDRef OzDocument::GetDocUIDRef() const {
  return mDataBase ? UIDRef(mDataBase, mDataBase->GetRootUID()) : UIDRef();
}

IPMUnknown* OzDocument::Instantiate(UID uid, PMIID iid) const {
  return mDataBase ? mDataBase->Instantiate(uid, iid) : nullptr;
}

ClassID OzDocument::GetClass(UID uid) const { return mDataBase ? mDataBase->GetClass(uid) : kInvalidClass; }

bool OzDocument::GetFile(OzFile& file) const {
  IDFile f;
  if (!mDataBase || !mDataBase->GetSysFile(&f)) return false;
  file.set(f);
  return true;
}

void OzDocument::GetName(tstring& name) const {
  InterfacePtr<IDocument> doc(QueryDocument());
  PMString s;
  if (doc) doc->GetName(s);
  name.assign(s);
}

int32_t OzDocument::GetDocumentSpreadCount() const {
  auto list = Get<ISpreadList>(mDataBase, GetDocUIDRef().GetUID());
  return list ? list->GetSpreadCount() : 0;
}

int32_t OzDocument::GetMasterSpreadCount() const {
  auto list = Get<IMasterSpreadList>(mDataBase, GetDocUIDRef().GetUID());
  return list ? list->GetMasterSpreadCount() : 0;
}

UID OzDocument::MasterUID(int32_t i) const {
  auto list = Get<IMasterSpreadList>(mDataBase, GetDocUIDRef().GetUID());
  return list ? list->GetNthMasterSpreadUID(i) : kInvalidUID;
}

// One numbering covers both kinds of spread: document spreads first, then masters. With 5 document
// spreads, n = 4 is the last of them, 5 is master 0 and 7 is master 2. The caller owns the
// returned reference.
ISpread* OzDocument::QueryNthSpread(int32_t n) const {
  if (n < 0 || !mDataBase) return nullptr;
  int32_t s = GetDocumentSpreadCount();
  UID uid;
  if (n < s)
    uid = Get<ISpreadList>(mDataBase, mDataBase->GetRootUID())->GetNthSpreadUID(n);
  else
    uid = MasterUID(n - s);
  return static_cast<ISpread*>(Instantiate(uid, ISpread::kDefaultIID));
}

int32_t OzDocument::GetPagesPerSpread() const {
  InterfacePtr<IWorkspace> ws(QueryWorkSpace());
  InterfacePtr<IPageSetupPrefs> prefs(ws, IPageSetupPrefs::kDefaultIID);
  // Falls back to 2 when the workspace or its preferences cannot be reached.
  return prefs ? prefs->GetPagesPerSpread() : 2;
}

int32_t OzDocument::GetPageCount() const {
  auto pages = Get<IPageList>(mDataBase, GetDocUIDRef().GetUID());
  return pages ? pages->GetPageCount() : 0;
}

// Turns a zero-based page number into a UID, or kInvalidUID when no page has that number. Most
// page methods here go through it, so its numbering is theirs too.
UID OzDocument::PageUID(int32_t page) const {
  auto pages = Get<IPageList>(mDataBase, GetDocUIDRef().GetUID());
  if (!pages || page < 0) return kInvalidUID;
#if OZ_SIGILO_BUILD
  // Beyond the document's pages come the master spreads' pages, master 0's first.
  int32_t k = page - pages->GetPageCount();
  // k is negative for a document page, which skips the loop. With 10 document pages and masters of
  // 2 and 1 pages, page 12 starts at k = 2; master 0 takes off 2, and k = 0 is the first page of
  // master 1. Page 13 runs past the last master with k = 0 and is refused.
  for (int32_t m = 0; k >= 0 && m < GetMasterSpreadCount(); m++) {
    auto sp = Get<ISpread>(mDataBase, MasterUID(m));
    int32_t n = sp ? sp->GetNumPages() : 0;
    if (k < n) return sp->GetNthPageUID(k);
    k -= n;
  }
  if (k >= 0) return kInvalidUID;
#endif
  return page < pages->GetPageCount() ? pages->GetNthPageUID(page) : kInvalidUID;
}

// A page's parent in the hierarchy is its spread, so the number is found from the parent's UID.
// Gives -1 when the page does not exist.
int32_t OzDocument::GetPageSpreadNumber(int32_t page) const {
  auto h = Get<IHierarchy>(mDataBase, PageUID(page));
  if (!h) return -1;
#if OZ_SIGILO_BUILD
  // PageUID also reaches master pages in this build, so the parent may be a master spread, which
  // is numbered after the document spreads.
  return GetSpreadNumberFromUID(h->GetParentUID());
#else
  return Get<ISpreadList>(mDataBase, mDataBase->GetRootUID())->GetSpreadIndex(h->GetParentUID());
#endif
}

#if OZ_SIGILO_BUILD
IGeometry* OzDocument::QueryNthPage(int32_t n) const {
  UID page = PageUID(n);
  return page.IsValid() ? static_cast<IGeometry*>(Instantiate(page, IGeometry::kDefaultIID)) : nullptr;
}

// The inverse of PageUID in this build; the two must count master pages alike. With 10 document
// pages and masters of 2 and 1 pages, the page of master 1 is found at k = 12, offset 0, and gives
// 12.
int32_t OzDocument::GetPageNumberFromUID(const UID& page) const {
  auto pages = Get<IPageList>(mDataBase, GetDocUIDRef().GetUID());
  if (!pages || !page.IsValid()) return -1;
  int32_t i = pages->GetPageIndex(page);
  if (i >= 0) return i;
  int32_t k = pages->GetPageCount();
  for (int32_t m = 0; m < GetMasterSpreadCount(); m++) {
    auto sp = Get<ISpread>(mDataBase, MasterUID(m));
    // A master without an ISpread adds no pages to k, just as PageUID counts it as 0.
    if (!sp) continue;
    int32_t at = sp->GetPageIndex(page);
    if (at >= 0) return k + at;
    k += sp->GetNumPages();
  }
  return -1;
}

// The inverse of the numbering in QueryNthSpread: with 5 document spreads, master 2 gives 7. Gives
// -1 for a UID found in neither list.
int32_t OzDocument::GetSpreadNumberFromUID(const UID& spread) const {
  UID root = mDataBase ? mDataBase->GetRootUID() : kInvalidUID;
  auto spreads = Get<ISpreadList>(mDataBase, root);
  auto masters = Get<IMasterSpreadList>(mDataBase, root);
  if (!spreads || !spread.IsValid()) return -1;
  int32_t i = spreads->GetSpreadIndex(spread);
  if (i >= 0) return i;
  int32_t m = masters ? masters->GetMasterSpreadIndex(spread) : -1;
  return m >= 0 ? spreads->GetSpreadCount() + m : -1;
}

// cap counts units of the whole buffer, including the terminator, and buf must already hold a
// string, since the name is added after it.
void OzDocument::AppendMasterSpreadName(unsigned short* buf, unsigned long cap, int32_t m) const {
  if (!buf || cap == 0 || m < 0 || m >= GetMasterSpreadCount()) return;
  unsigned long used = 0;
  while (used < cap && buf[used]) ++used;
  // With no terminator in the first cap units there is no end to append at, so the buffer stays as
  // it was.
  if (used >= cap) return;
  tstring name;
  GetMasterSpreadName(m, name);
  // The test used + 1 < cap keeps one unit for the final zero. With cap 8 and two units already
  // there, at most five units of the name are added.
  for (size_t i = 0; i < name.length() && used + 1 < cap; i++) buf[used++] = name[i];
  buf[used] = 0;
}
#endif

void OzDocument::GetPageName(int32_t page, unsigned char* buffer, int32_t cap) const {
  EmptyBytes(buffer, cap);
  UID uid = PageUID(page);
  if (!uid.IsValid() || !buffer) return;
  PMString name;
  Get<IPageList>(mDataBase, mDataBase->GetRootUID())->GetPageString(uid, name);
  CopyPMToSysString(name, buffer, cap);
}

void OzDocument::GetSectionMarker(int32_t page, unsigned char* buffer, int32_t cap) const {
  EmptyBytes(buffer, cap);
  auto sections = Get<ISectionList>(mDataBase, GetDocUIDRef().GetUID());
  // The section is looked up by page number; the UID only serves to reject numbers that name no
  // page.
  int32_t s = sections && PageUID(page).IsValid() ? sections->GetSectionIndexOfPage(page) : -1;
  if (s < 0 || !buffer) return;
  PMString marker = sections->GetNthSection(s).marker;
  // The marker is the user's own text, so the host must not look it up as a key for translation.
  marker.SetTranslatable(false);
  CopyPMToSysString(marker, buffer, cap);
}

// The caller owns the array and frees it with delete[]. On a null result count is not written, so
// it must not be read then.
int32_t* OzDocument::NewSpreadPageNumberList(int32_t spread, int32_t& count) const {
  if (spread < 0 || spread >= GetDocumentSpreadCount()) return nullptr;
  InterfacePtr<ISpread> sp(QueryNthSpread(spread));
  auto pages = Get<IPageList>(mDataBase, mDataBase->GetRootUID());
  if (!sp || !pages) return nullptr;
  int32_t n = sp->GetNumPages();
  // Allocates at least one element, so a spread with no pages still gives a non-null list, with
  // count 0.
  auto* list = new int32_t[size_t(std::max(n, 1))];
  for (int32_t i = 0; i < n; i++) list[i] = pages->GetPageIndex(sp->GetNthPageUID(i));
  count = n;
  return list;
}

void OzDocument::GetMasterSpreadName(int32_t i, tstring& name) const {
  name.assign(PMString());
  auto ms = Get<IMasterSpread>(mDataBase, MasterUID(i));
  if (!ms) return;
  PMString s;
  ms->GetName(s);
  name.assign(s);
}

// Matches either the full name or the base name, without regard to case. The search runs from the
// last master down, so among several matches the highest index wins.
int32_t OzDocument::GetMasterSpreadIndex(const tstring& name) const {
  PMString wanted = name.AsPMString();
  for (int32_t i = GetMasterSpreadCount() - 1; i >= 0; i--) {
    auto ms = Get<IMasterSpread>(mDataBase, MasterUID(i));
    if (!ms) continue;
    PMString full, base;
    ms->GetName(full);
    ms->GetBaseName(base);
    if (full.Compare(false, wanted) == 0 || base.Compare(false, wanted) == 0) return i;
  }
  return -1;
}

// Finds the master applied to one page of a document spread; master spreads themselves are refused
// by the range check. Gives -1 also when the page has no master.
int32_t OzDocument::GetMasterSpreadIndex(int32_t spread, int32_t pageInSpread) const {
  if (spread < 0 || spread >= GetDocumentSpreadCount()) return -1;
  InterfacePtr<ISpread> sp(QueryNthSpread(spread));
  auto mp = sp ? Get<IMasterPage>(mDataBase, sp->GetNthPageUID(pageInSpread)) : InterfacePtr<IMasterPage>();
  if (!mp || !mp->GetMasterSpreadUID().IsValid()) return -1;
  return Get<IMasterSpreadList>(mDataBase, mDataBase->GetRootUID())->GetMasterSpreadIndex(mp->GetMasterSpreadUID());
}

// Returns 0 when the master is applied or there was nothing to do, -2 for a page number out of
// range and -3 for other failures.
int32_t OzDocument::ApplyMasterToPage(int32_t page, int32_t master, bool pageOnly, bool skipRepeats,
                                      AMHistory* history) {
  if (page < 0) return -2;
#if OZ_SIGILO_BUILD
  if (page >= GetPageCount()) return -2;  // a master page takes no master here
#endif
  UID pageUID = PageUID(page);
  auto h = Get<IHierarchy>(mDataBase, pageUID);
  UID spreadUID = h ? h->GetParentUID() : kInvalidUID;
  UID lastPage, lastSpread;
  // The previous target is read out before being replaced, because the repeat test below needs it.
  // The new target is stored whether or not the command then succeeds.
  if (history) {
    lastPage = history->page;
    lastSpread = history->spread;
    history->page = pageUID;
    history->spread = spreadUID;
  }
  // Lets a caller walk through pages without redoing a spread: for three pages of one spread with
  // pageOnly false, the first call does the work and the next two return 0 here.
  if (skipRepeats && (pageOnly ? pageUID == lastPage : spreadUID == lastSpread)) {
    ErrorUtils::PMClearGlobalErrorCode();
    return 0;
  }
  int32_t result = -3;
  UID masterUID = MasterUID(master);
  auto sp = Get<ISpread>(mDataBase, spreadUID);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
  InterfacePtr<IApplyMasterCmdData> data(cmd, IApplyMasterCmdData::kDefaultIID);
  if (sp && masterUID.IsValid() && data) {
    UIDList targets(mDataBase);
    // With pageOnly false, the pages of the whole spread become targets, not just the one asked
    // for.
    if (pageOnly)
      targets.Append(pageUID);
    else
      for (int32_t i = 0; i < sp->GetNumPages(); i++) targets.Append(sp->GetNthPageUID(i));
#if OZ_SIGILO_BUILD
    // Pages that show the master already need no command.
    UIDList pending(mDataBase);
    for (int32_t i = 0; i < targets.Length(); i++) {
      auto mp = Get<IMasterPage>(mDataBase, targets[i]);
      if (!mp || mp->GetMasterSpreadUID() != masterUID) pending.Append(targets[i]);
    }
    targets = pending;
    // An empty list means the wanted state is already there, so it counts as success, and the
    // command is not processed below.
    if (targets.IsEmpty()) result = 0;
#endif
    cmd->SetItemList(targets);
    data->SetApplyMasterCmdData(masterUID);
    if (!targets.IsEmpty() && CmdUtils::ProcessCommand(cmd) == kSuccess) result = 0;
  }
  // The outcome is carried by result alone. An error code left set in the host would make later
  // commands fail.
  ErrorUtils::PMClearGlobalErrorCode();
  return result;
}

void OzDocument::GetPageInfo(int32_t page, OzPageInfo* info) const {
  if (!info) return;
  *info = OzPageInfo();
  info->page = page;
  // A negative page keeps the defaults set above, apart from page itself and pageInSpread.
  if (page < 0) {
    info->pageInSpread = -1;
    return;
  }
  UID uid = PageUID(page);
  auto h = Get<IHierarchy>(mDataBase, uid);
  auto sp = h ? Get<ISpread>(mDataBase, h->GetParentUID()) : InterfacePtr<ISpread>();
  info->spread = GetPageSpreadNumber(page);
  info->pageInSpread = info->pageInSpread2 = sp ? sp->GetPageIndex(uid) : -1;
  auto pages = Get<IPageList>(mDataBase, mDataBase->GetRootUID());
  // pageNumber comes from the page list and may differ from the zero-based page index; 0 marks a
  // page that does not exist.
  info->pageNumber = pages && uid.IsValid() ? pages->GetPageNumber(uid) : 0;
}

// Gives the zero-based index of the page shown in this document's front view, or -1 without a
// view. The first build also numbers master pages, following the document's own.
int32_t OzDocument::GetCurrentPageNumber() const {
  K2LayoutView* view = LayoutUIUtils::GetFrontView(mDataBase);
#if OZ_SIGILO_BUILD
  return view ? GetPageNumberFromUID(view->GetShownPage()) : -1;
#else
  auto pages = Get<IPageList>(mDataBase, GetDocUIDRef().GetUID());
  return view && pages ? pages->GetPageIndex(view->GetShownPage()) : -1;
#endif
}

int32_t OzDocument::GetCurrentSpreadNumber() const {
  K2LayoutView* view = LayoutUIUtils::GetFrontView(mDataBase);
  if (!view) return -1;
  UID root = mDataBase->GetRootUID();
  // Document spreads are tried first, then masters, whose index is shifted by the spread count so
  // that the result fits QueryNthSpread.
  int32_t i = Get<ISpreadList>(mDataBase, root)->GetSpreadIndex(view->GetShownSpread());
  if (i >= 0) return i;
  int32_t m = Get<IMasterSpreadList>(mDataBase, root)->GetMasterSpreadIndex(view->GetShownSpread());
  return m >= 0 ? GetDocumentSpreadCount() + m : -1;
}

void OzDocument::GetPasteboardBounds(OzRect& r) const {
  auto pb = Get<IPasteboard>(mDataBase, GetDocUIDRef().GetUID());
  PMRect b = pb ? pb->GetPasteboardBounds() : PMRect();
  r = OzRect{b.left, b.top, b.right, b.bottom};
}

// Spread coordinates start at the pasteboard's top left corner, native ones at the host's spread
// origin. With the pasteboard's left at -500, x = 520 becomes native 20, and NativeSpreadToSpread
// turns 20 back into 520.
void OzDocument::SpreadToNativeSpread(OzPoint* p) const {
  OzRect pb;
  GetPasteboardBounds(pb);
  p->x += pb.left;
  p->y += pb.top;
}
// Opposite edges move by the same amount, so the rectangle keeps its size.
void OzDocument::SpreadToNativeSpread(OzRect* r) const {
  OzRect pb;
  GetPasteboardBounds(pb);
  r->left += pb.left;
  r->right += pb.left;
  r->top += pb.top;
  r->bottom += pb.top;
}
void OzDocument::NativeSpreadToSpread(OzPoint* p) const {
  OzRect pb;
  GetPasteboardBounds(pb);
  p->x -= pb.left;
  p->y -= pb.top;
}
void OzDocument::NativeSpreadToSpread(OzRect* r) const {
  OzRect pb;
  GetPasteboardBounds(pb);
  r->left -= pb.left;
  r->right -= pb.left;
  r->top -= pb.top;
  r->bottom -= pb.top;
}

namespace {
// Maps the page's inner point (0, 0) into the native coordinates of its spread. Callers use only
// this offset, so a page's scaling or rotation is not applied to rectangles.
PMPoint PageOrigin(IDataBase* db, UID page) {
  auto g = Get<IGeometry>(db, page);
  return g ? g->GetInnerToParentMatrix().Transform(PMPoint(0, 0)) : PMPoint();
}
}  // namespace

// Goes from page to native spread to spread coordinates. With a page origin at x = 100 and the
// pasteboard's left at -500, left = 10 becomes 110 and then 610. A negative page leaves r
// unchanged.
void OzDocument::PageToSpread(OzRect* r, int32_t page) const {
  if (page < 0 || !r) return;
  PMPoint o = PageOrigin(mDataBase, PageUID(page));
  r->left += o.x;
  r->right += o.x;
  r->top += o.y;
  r->bottom += o.y;
  NativeSpreadToSpread(r);
}

// Undoes PageToSpread step by step: with the same numbers, 610 becomes native 110 and then 10.
void OzDocument::SpreadToPage(OzRect* r, int32_t page) const {
  if (page < 0 || !r) return;
  SpreadToNativeSpread(r);
  PMPoint o = PageOrigin(mDataBase, PageUID(page));
  r->left -= o.x;
  r->right -= o.x;
  r->top -= o.y;
  r->bottom -= o.y;
}

UID OzDocument::CreateLayer(const tstring& name) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewLayerCmdBoss));
  InterfacePtr<INewLayerCmdData> data(cmd, INewLayerCmdData::kDefaultIID);
  if (!data || !mDataBase) return kInvalidUID;
  INewLayerCmdData::Settings& s = data->GetSettings();
  s.name = name.AsPMString();
  // A layer name is plain text, so the host must not translate it.
  s.name.SetTranslatable(false);
  s.visible = true;
  s.locked = false;
  s.guidesVisible = true;
  s.guidesLocked = false;
  s.color = kInvalidUID;
  s.printable = true;
  s.ignoreWrap = true;
  cmd->SetItemList(UIDList(GetDocUIDRef()));
  // The command takes the document as its item and leaves the new layer in the item list, so the
  // list is read only after success. Any length other than 1 is treated as failure.
  if (OzProcessCommand(cmd) == kSuccess && cmd->GetItemList()->Length() == 1) return cmd->GetItemList()->First();
  return kInvalidUID;
}

UID OzDocument::FindLayerIDByName(const tstring& name) const {
  auto layers = Get<ILayerList>(mDataBase, GetDocUIDRef().GetUID());
  PMString wanted = name.AsPMString();
  for (int32_t i = 0; layers && i < layers->GetCount(); i++) {
    auto l = Get<IDocumentLayer>(mDataBase, layers->GetNthLayerUID(i));
    PMString n;
    if (l) l->GetName(n);
    // Layer names match with regard to case, unlike master names above. The first match in list
    // order wins.
    if (l && n.Compare(true, wanted) == 0) return layers->GetNthLayerUID(i);
  }
  return kInvalidUID;
}

// The default is the first layer in the list, which need not be the active one.
UID OzDocument::DefaultLayerID() const {
  auto layers = Get<ILayerList>(mDataBase, GetDocUIDRef().GetUID());
  return layers ? layers->GetNthLayerUID(0) : kInvalidUID;
}

UID OzDocument::ActiveLayerID() const {
  auto layers = Get<ILayerList>(mDataBase, GetDocUIDRef().GetUID());
  return layers ? layers->GetActiveLayerUID() : kInvalidUID;
}

// Adds to what name already holds; on false name is untouched.
bool OzDocument::AppendLayerName(tstring& name, UID layer) const {
  auto l = Get<IDocumentLayer>(mDataBase, layer);
  if (!l) return false;
  PMString n;
  l->GetName(n);
  name.append(n);
  return true;
}

// Covers all layout views of the document. A call with true needs a later one with false, or the
// views stay without drawing.
void OzDocument::FreezeViews(bool freeze) {
  auto views = LayoutUIUtils::GetLayoutViews(mDataBase);
  for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->EnableDrawing(!freeze);
}

void OzDocument::UpdateViews() {
  auto views = LayoutUIUtils::GetLayoutViews(mDataBase);
  for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->Invalidate();
}

void OzDocument::ShowRulers(bool show) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetRulerPrefsCmdBoss));
  InterfacePtr<IBoolData> flag(cmd, IBoolData::kDefaultIID);
  if (!flag || !mDataBase) return;
  flag->Set(show);
  cmd->SetItemList(UIDList(GetDocUIDRef()));
  OzProcessCommand(cmd);
}

// Takes the UID of an item in this database and returns that same UID on success. layer is a
// document layer, and spread may number a master.
UID OzDocument::PutItem(UID item, int32_t spread, UID layer, bool front) {
  InterfacePtr<ISpread> sp(QueryNthSpread(spread));
  if (!sp) return kInvalidUID;
  if (!layer.IsValid()) layer = DefaultLayerID();
  // Each spread has its own layer object for a document layer, and items hang under that one, so
  // the document layer's UID cannot be used as the parent.
  UID spreadLayer = sp->QueryLayerUID(layer);
  if (!spreadLayer.IsValid()) return kInvalidUID;
#if OZ_SIGILO_BUILD
  // Adds the item to the children of the spread's layer. Children are drawn in order, so -1, the
  // end of the list, puts it in front and 0 puts it behind the others.
  InterfacePtr<ICommand> add(CmdUtils::CreateCommand(kAddToHierarchyCmdBoss));
  InterfacePtr<IAddToHierarchyCmdData> where(add, IAddToHierarchyCmdData::kDefaultIID);
  if (!where) return kInvalidUID;
  where->Set(spreadLayer, front ? -1 : 0);
  add->SetItemList(UIDList(mDataBase, item));
  return OzProcessCommand(add) == kSuccess ? item : kInvalidUID;
#else
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kMoveToLayerCmdBoss));
  InterfacePtr<IUIDData> target(cmd, IUIDData::kDefaultIID);
  InterfacePtr<IIntData> index(cmd, IIntData::kDefaultIID);
  if (!target || !index) return kInvalidUID;
  target->Set(mDataBase, spreadLayer);
  // Same positions as in the other build: -1 for the front, 0 for the back.
  index->Set(front ? -1 : 0);
  cmd->SetItemList(UIDList(mDataBase, item));
  if (OzProcessCommand(cmd) != kSuccess) {
    return kInvalidUID;
  }
  return item;
#endif
}

UID OzDocument::GroupItems(const K2Vector<UID>& items) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kGroupCmdBoss));
  if (!cmd || !mDataBase) return kInvalidUID;
  UIDList list(mDataBase);
  for (UID u : items) list.Append(u);
  cmd->SetItemList(list);
  // The item list goes in with the members and comes back with the group first, so it must be read
  // after the command.
  if (OzProcessCommand(cmd) != kSuccess || cmd->GetItemList()->Length() < 1) return kInvalidUID;
  return cmd->GetItemList()->First();
}

// Finds the text frame on page 0 that stems from its master's primary text frame, and overrides
// that frame onto the page if this has not been done. The call can therefore change the document.
UID OzDocument::GetPrimaryTextItemUID() {
  UID page = PageUID(0);
  auto mp = Get<IMasterPage>(mDataBase, page);
  if (!mp || !mp->GetMasterSpreadUID().IsValid()) return kInvalidUID;
  UID master = mp->GetMasterSpreadUID();
  auto ms = Get<IMasterSpread>(mDataBase, master);
  auto msp = Get<ISpread>(mDataBase, master);
  if (!ms || !msp) return kInvalidUID;
  UID primary = ms->GetPrimaryTextFrameUID();
  UID masterPage = msp->GetNthPageUID(mp->GetMasterPageIndex());
  // A master spread can have several pages, and only the one used by page 0 counts. If page 0 uses
  // master page 1 but the primary frame sits on master page 0, there is no primary item.
  if (!primary.IsValid() || LayoutUtils::GetOwnerPageUID(mDataBase, primary) != masterPage) return kInvalidUID;
  // Already overridden on the page?
  auto ph = Get<IHierarchy>(mDataBase, page);
  // The search covers the whole spread, because page items hang under the spread rather than the
  // page. The owner page test then screens out an override of the same frame on a neighbouring
  // page.
  for (UID item : LayoutUtils::GetDescendants(mDataBase, ph->GetParentUID())) {
    auto ctl = Get<IControllingPageItem>(mDataBase, item);
    if (ctl && ctl->GetControllingUID() == primary && LayoutUtils::GetOwnerPageUID(mDataBase, item) == page)
      return item;
  }
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kOverrideMasterPageItemCmdBoss));
  InterfacePtr<IUIDData> target(cmd, IUIDData::kDefaultIID);
  if (!target) return kInvalidUID;
  target->Set(mDataBase, page);
  cmd->SetItemList(UIDList(mDataBase, primary));
  if (OzProcessCommand(cmd) != kSuccess) {
    return kInvalidUID;
  }
  // The list held the master's frame going in; after the command its first item is taken as the
  // override on the page.
  return cmd->GetItemList()->First();
}

namespace {

// Imports with the provider; the story, or kInvalidUID with error set from the global code.
UID ImportWith(IImportProvider* provider, IDataBase* db, IPMStream* stream, int32_t& error, bool tagged) {
  UID story;
  provider->ImportThis(db, stream, &story);
  // The import reports failure through the global error code, so it is read at once and cleared
  // only afterwards, to keep it from affecting later commands.
  ErrorCode code = ErrorUtils::PMGetGlobalErrorCode();
  if (code != kSuccess) {
    ErrorUtils::PMClearGlobalErrorCode();
    // Code 1 from the tagged text import becomes 29442; other codes, and code 1 from a plain
    // import, pass through unchanged.
    error = tagged && code == 1 ? kImportTaggedTextError : code;
    return kInvalidUID;
  }
  error = 0;
  // An import may succeed without leaving a valid story. The result is then kInvalidUID with error
  // 0, so callers must check the UID as well as error.
  return db->IsValidUID(story) ? story : kInvalidUID;
}

}  // namespace

UID OzDocument::CreateStoryUIDFromImportStream(OzStream* stream, int32_t& error) {
  // Set first, so that each return before an import starts reports that no provider was found.
  error = kImportNoProvider;
  if (!stream || !mDataBase) return kInvalidUID;
  OzStreamXferer xferer(stream);
  K2XferBytesStream hostStream(&xferer);
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  if (!registry) return kInvalidUID;
  for (int32_t i = 0; i < registry->GetServiceProviderCount(kImportProviderService); i++) {
    InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kImportProviderService, i));
    InterfacePtr<IImportProvider> provider(sp, IImportProvider::kDefaultIID);
    if (!provider) continue;
    // Testing a provider may read from the stream, so it is rewound before each test and again
    // before the import.
    hostStream.Seek(0);
    if (!provider->HandlesFileType(OzFourCC("TEXT")) ||
        provider->CanImportThisStream(&hostStream) != IImportProvider::kImportFully)
      continue;
    hostStream.Seek(0);
    // The first provider that can import the stream fully decides the outcome; if its import
    // fails, no other is tried.
    return ImportWith(provider, mDataBase, &hostStream, error, false);
  }
  return kInvalidUID;
}

UID OzDocument::CreateStoryUIDFromIDTaggedText(const UniChar* text, int32_t length, int32_t& error) {
  error = kImportNoProvider;
  // Null text is accepted only with length 0, in which case just the header is imported.
  if (!mDataBase || length < 0 || (length > 0 && !text)) return kInvalidUID;
  static const char kHeader[] = "<UNICODE-MAC>\n";
  // Thirteen characters from < to > and the newline; the literal's closing zero is left out. The
  // header tells the tagged text filter how the text is encoded, so it must come first.
  constexpr int32_t kHeaderUnits = 14;
  auto* units = static_cast<UniChar*>(K2AllocateArray(sizeof(UniChar) * size_t(kHeaderUnits + length)));
  if (!units) return kInvalidUID;
  // Frees the host allocation with its matching function on every way out.
  std::unique_ptr<UniChar, void (*)(void*)> hold(units, K2FreeArray);
  for (int32_t i = 0; i < kHeaderUnits; i++) units[i] = UniChar(kHeader[i]);
  std::copy(text, text + length, units + kHeaderUnits);
  // The host reads its memory streams of UTF-16 text big-endian.
  std::vector<uint8_t> bytes;
  // Two bytes for each unit: 10 units of text with the 14 of the header make 48 bytes.
  bytes.reserve(size_t(2 * (kHeaderUnits + length)));
  for (int32_t i = 0; i < kHeaderUnits + length; i++) {
    // High byte first: the opening < is 0x003C and goes out as 00 3C.
    bytes.push_back(uint8_t(units[i] >> 8));
    bytes.push_back(uint8_t(units[i]));
  }
  K2MemoryStream stream(bytes);
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  for (int32_t i = 0; registry && i < registry->GetServiceProviderCount(kImportProviderService); i++) {
    // The filter is picked by its class, not by testing the stream, so no other text importer can
    // take the tags for plain text.
    if (registry->GetNthServiceProviderClass(kImportProviderService, i) != kTaggedTextImportFilterBoss) continue;
    InterfacePtr<IK2ServiceProvider> sp(registry->QueryNthServiceProvider(kImportProviderService, i));
    InterfacePtr<IImportProvider> provider(sp, IImportProvider::kDefaultIID);
    if (provider) return ImportWith(provider, mDataBase, &stream, error, true);
  }
  return kInvalidUID;
}

// A UID has meaning only within its own database, so an item from another document is refused.
UID OzDocument::PutItem(const OzPageItem& item, int32_t spread, UID layer, bool front) {
  return item.GetDataBase() == mDataBase ? PutItem(item.GetUID(), spread, layer, front) : kInvalidUID;
}

// May override the master's frame onto page 0 as a side effect. Without a primary frame, the
// result is an item that has this document but no frame.
OzPageItem OzDocument::GetPrimaryTextItem() {
  UID frame = GetPrimaryTextItemUID();
  return frame.IsValid() ? OzPageItem(this, frame) : OzPageItem(this);
}
