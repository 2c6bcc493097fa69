// The session, the application and their services: documents, layout windows, tools,
// progress bars, the clipboard, modal dialogs, fonts, service providers and the host's
// plain-text import provider.
#include <algorithm>
#include <map>
#include <memory>

#include "HostClasses.h"
#include "K2Internal.h"
#include "TextInternal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "mac/TextEncodingConverter.h"
#include "mac/UnicodeUtilities.h"

namespace {


constexpr ImplementationID kSessionImpl{0x1F160};
constexpr ImplementationID kApplicationImpl{0x1F161};
constexpr ImplementationID kDocumentListImpl{0x1F162};
constexpr ImplementationID kAppWindowImpl{0x1F163};
constexpr ImplementationID kProgressBarMgrImpl{0x1F164};
constexpr ImplementationID kServiceRegistryImpl{0x1F166};
constexpr ImplementationID kClipboardImpl{0x1F167};
constexpr ImplementationID kTextToolImpl{0x1F168};
constexpr ImplementationID kPointerToolImpl{0x1F169};
constexpr ImplementationID kTextImportServiceImpl{0x1F16C};
constexpr ImplementationID kTextImportProviderImpl{0x1F16D};



// The state shared by the classes and functions below, reached through A(). A non-null sessionDB
// also means that the session exists: EnsureSession builds one when it is null, and OzResetSession
// makes it null again.
struct AppState {
  std::unique_ptr<IDataBase> sessionDB;
  UID sessionUID, workspaceUID;
  InterfacePtr<IApplication> app;
  // Documents in the order they were added. The databases are owned: CloseDocument deletes them.
  std::vector<IDataBase*> docs;
  std::vector<IDataBase*> zOrder;  // documents with windows, front last
  // Each document's views in the order they were opened; GetFrontView takes the last.
  std::map<IDataBase*, std::vector<InterfacePtr<K2LayoutView>>> views;
  InterfacePtr<ITool> textTool, pointerTool, activeTool;
  std::vector<SysWindow> modalWindows;
  int32 liveModalStates = 0;
  SysRect appBounds{0, 22, 1440, 900};
  // Data without text stands for content of another kind: DataExists is then true, yet
  // QueryTextModel gives null.
  bool clipHasData = false, clipHasText = false;
  std::u16string clipText;
  // Holds the story made by the latest QueryTextModel call.
  std::unique_ptr<IDataBase> scrapDB;
  // Set while EnsureSession works, so that a nested call returns instead of starting a second
  // build.
  bool building = false;
};
// Created on first use and never deleted, so its databases and references are not torn down during
// static destruction at exit.
AppState& A() {
  static AppState* a = new AppState;
  return *a;
}

void EnsureSession();

class DocumentListImpl : public CPMUnknown<IDocumentList> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetDocCount() const override { return int32(A().docs.size()); }
  // Gives a plain pointer with no reference for the caller to release. Indexes start at 0, and one
  // out of range gives null.
  IDocument* GetNthDoc(int32 n) const override {
    auto& d = A().docs;
    if (n < 0 || n >= int32(d.size())) return nullptr;
    InterfacePtr<IDocument> doc(d[size_t(n)], d[size_t(n)]->GetRootUID(), IDocument::kDefaultIID);
    return doc.get();  // the database keeps it alive
  }
  int32 GetDocIndex(IDataBase* db) const override {
    auto& d = A().docs;
    auto it = std::find(d.begin(), d.end(), db);
    return it == d.end() ? -1 : int32(it - d.begin());
  }
};

class ApplicationImpl : public CPMUnknown<IApplication> {
 public:
  using CPMUnknown::CPMUnknown;
  // The document list is another interface of the application's own boss, so QueryInterface on
  // this object finds it.
  IDocumentList* QueryDocumentList() const override {
    return static_cast<IDocumentList*>(QueryInterface(IDocumentList::kDefaultIID));
  }
};

class AppWindowImpl : public CPMUnknown<IApplicationWindow> {
 public:
  using CPMUnknown::CPMUnknown;
  SysRect GetBounds() const override { return A().appBounds; }
};

class ProgressBarMgrImpl : public CPMUnknown<IProgressBarManager> {
 public:
  using CPMUnknown::CPMUnknown;
  bool GetSuppressed() const override { return f; }
  void SetSuppressed(bool on) override { f = on; }
  bool f = false;
};

class SessionImpl : public CPMUnknown<ISession> {
 public:
  using CPMUnknown::CPMUnknown;
  // The caller gets a reference of its own, hence the AddRef; A().app keeps the other one.
  IApplication* QueryApplication() const override {
    IApplication* a = A().app.get();
    if (a) a->AddRef();
    return a;
  }
  IWorkspace* QueryWorkspace() const override {
    return static_cast<IWorkspace*>(A().sessionDB->Instantiate(A().workspaceUID, IWorkspace::kDefaultIID));
  }
  UIDRef GetWorkspaceRef() const override { return UIDRef(A().sessionDB.get(), A().workspaceUID); }
  IDataBase* GetSessionDataBase() const override { return A().sessionDB.get(); }
};

template <bool Text>
class ToolImpl : public CPMUnknown<ITool> {
 public:
  using CPMUnknown::CPMUnknown;
  bool IsTextTool() const override { return Text; }
};

class ClipboardImpl : public CPMUnknown<IClipboardController> {
 public:
  using CPMUnknown::CPMUnknown;
  bool DataExists() const override { return A().clipHasData; }
  // Each call builds a new story from clipText in a new scratch database, so edits to the returned
  // model do not reach the clipboard. The database of the call before is destroyed here, so
  // callers must be done with an earlier model by then.
  ITextModel* QueryTextModel() override {
    auto& a = A();
    if (!a.clipHasData || !a.clipHasText) return nullptr;
    a.scrapDB = std::make_unique<IDataBase>();
    UID story = a.scrapDB->NewUID(kTextStoryBoss);
    InterfacePtr<ITextModel> model(a.scrapDB.get(), story, ITextModel::kDefaultIID);
    if (!model) return nullptr;
    model->Insert(0, a.clipText);
    // forget() hands the reference to the caller; a plain get() would let model release it on
    // return.
    return model.forget();
  }
};

// One row per service ID: a provider that offers three IDs has three rows that share one provider
// object.
struct ProviderEntry {
  ServiceID service;
  ClassID cls;
  InterfacePtr<IK2ServiceProvider> provider;
  PluginID owner;
};

class ServiceRegistryImpl : public CPMUnknown<IK2ServiceRegistry> {
 public:
  using CPMUnknown::CPMUnknown;
  // The pointers lead into f and hold only until f changes, so callers use them at once and do not
  // keep them. Rows come in registration order.
  std::vector<const ProviderEntry*> Of(ServiceID id) const {
    std::vector<const ProviderEntry*> out;
    for (auto& e : f)
      if (e.service == id) out.push_back(&e);
    return out;
  }
  int32 GetServiceProviderCount(ServiceID id) const override { return int32(Of(id).size()); }
  // n counts only the providers of this service: with rows for services X, Y, X, index 1 of X is
  // the third row. The shared provider object is returned with a reference added for the caller.
  IK2ServiceProvider* QueryNthServiceProvider(ServiceID id, int32 n) const override {
    auto v = Of(id);
    if (n < 0 || n >= int32(v.size())) return nullptr;
    v[size_t(n)]->provider->AddRef();
    return v[size_t(n)]->provider.get();
  }
  ClassID GetNthServiceProviderClass(ServiceID id, int32 n) const override {
    auto v = Of(id);
    return n >= 0 && n < int32(v.size()) ? v[size_t(n)]->cls : kInvalidClass;
  }
  // Makes one provider object and keeps it for later queries, rather than making one per query.
  // False means that the class gave no service provider, and then nothing is registered.
  bool RegisterProviderClass(ClassID cls, PluginID owner) override {
    InterfacePtr<IK2ServiceProvider> p(CreateObject2<IK2ServiceProvider>(cls));
    if (!p) return false;
    std::vector<ServiceID> ids;
    if (p->HasMultipleIDs())
      p->GetServiceIDs(ids);
    else
      ids.push_back(p->GetServiceID());
    for (ServiceID id : ids) f.push_back(ProviderEntry{id, cls, p, owner});
    return true;
  }
  // Removing the rows also drops the registry's references to the providers. The host's own rows
  // carry a default PluginID, so a plug-in with a different ID leaves them in place.
  void UnregisterPlugIn(PluginID owner) override {
    std::erase_if(f, [&](const ProviderEntry& e) { return e.owner == owner; });
  }
  std::vector<ProviderEntry> f;
};

class TextImportService : public CServiceProvider {
 public:
  explicit TextImportService(K2Boss* b) : CServiceProvider(b, kImportProviderService, "Text") {}
};

// Plain text: UTF-16 with a byte-order mark, UTF-8 when it is valid, else Mac Roman.
// Line ends become paragraph returns.
class TextImportProvider : public CPMUnknown<IImportProvider> {
 public:
  using CPMUnknown::CPMUnknown;
  bool HandlesFileType(OSType type) override { return type == OzFourCC("TEXT"); }
  // Looks only at the stream's direction; the content is not examined before the import.
  ImportAbility CanImportThisStream(IPMStream* s) override { return s && s->IsReading() ? kImportFully : kImportCannot; }
  void ImportThis(IDataBase* db, IPMStream* s, UID* story) override {
    *story = kInvalidUID;
    std::u16string text = Decode(k2::ReadStreamBytes(s));
    UID uid = db ? db->NewUID(kTextStoryBoss) : kInvalidUID;
    InterfacePtr<ITextModel> model(db, uid, ITextModel::kDefaultIID);
    // The result is still kInvalidUID here, so a failed import shows both in it and in the global
    // error code.
    if (!model) {
      ErrorUtils::PMSetGlobalErrorCode(kFailure);
      return;
    }
    model->Insert(0, text);
    *story = uid;
  }
  static std::u16string Decode(const std::vector<uint8_t>& b) {
    std::u16string out;
    OzDecodeTextBytes(b.data(), b.size(), OzUnmarkedText::kUTF8OrMacRoman, &out);
    std::u16string folded;
    // A CR before an LF is skipped and the LF then becomes CR, so a pair yields one return:
    // "a\r\nb\nc" gives "a\rb\rc". The bounds test keeps a CR that ends the text.
    for (size_t i = 0; i < out.size(); i++) {
      if (out[i] == u'\r' && i + 1 < out.size() && out[i + 1] == u'\n') continue;
      folded.push_back(out[i] == u'\n' ? u'\r' : out[i]);
    }
    return folded;
  }
};

// Builds the session on first need; functions that use the session database call this first. A
// nested call during the build returns at once and sees only what exists so far, so the order of
// the steps matters.
void EnsureSession() {
  auto& a = A();
  if (a.sessionDB || a.building) return;
  a.building = true;
  k2::UntrackedScope untracked;
  a.sessionDB = std::make_unique<IDataBase>();
  a.sessionUID = a.sessionDB->NewUID(kSessionBoss);
  a.sessionDB->SetRootUID(a.sessionUID);
  // The workspace is a second object in the session database, with its own UID;
  // QuerySessionPreferences looks up its interfaces there.
  a.workspaceUID = a.sessionDB->NewUID(kSessionWorkspaceBoss);
  a.app.reset(CreateObject2<IApplication>(kApplicationBoss));
  a.textTool.reset(CreateObject2<ITool>(kTextToolBoss));
  a.pointerTool.reset(CreateObject2<ITool>(kPointerToolBoss));
  // The pointer tool is active at first; both pointers share one object.
  a.activeTool = a.pointerTool;
  // The registry is an interface of the session object, so that object has to exist before the
  // host's providers can be registered.
  InterfacePtr<IK2ServiceRegistry> reg(a.sessionDB.get(), a.sessionUID, IK2ServiceRegistry::kDefaultIID);
  reg->RegisterProviderClass(kTextImportProviderBoss, PluginID());
  reg->RegisterProviderClass(kTaggedTextImportFilterBoss, PluginID());
  k2::RegisterTextServices(reg);
  a.building = false;
}

}  // namespace

// Unlike the Query functions, this gives the caller no reference to release. The pointer must not
// be kept across OzResetSession.
ISession* GetExecutionContextSession() {
  EnsureSession();
  InterfacePtr<ISession> s(A().sessionDB.get(), A().sessionUID, ISession::kDefaultIID);
  return s.get();  // the session database keeps it alive
}

// iid names an interface of the session workspace; the caller casts the result to that type.
IPMUnknown* QuerySessionPreferences(PMIID iid) {
  EnsureSession();
  return A().sessionDB->Instantiate(A().workspaceUID, iid);
}

// Does not call EnsureSession, so asking for the subject never builds a session; callers must
// accept null.
ISubject* k2::QuerySessionSubject() {
  auto& a = A();
  if (!a.sessionDB) return nullptr;  // nobody can have attached yet
  return static_cast<ISubject*>(a.sessionDB->Instantiate(a.sessionUID, ISubject::kDefaultIID));
}

IClipboardController* QueryClipboardController() {
  EnsureSession();
  return static_cast<IClipboardController*>(A().sessionDB->Instantiate(A().sessionUID, IClipboardController::kDefaultIID));
}

IK2ServiceRegistry* QueryServiceRegistry() {
  EnsureSession();
  return static_cast<IK2ServiceRegistry*>(A().sessionDB->Instantiate(A().sessionUID, IK2ServiceRegistry::kDefaultIID));
}

// Takes over the database, which CloseDocument later deletes. The document joins zOrder only when
// a layout window is opened, so until then it cannot be the front document.
void k2::AddDocument(IDataBase* db) {
  EnsureSession();
  A().docs.push_back(db);
}

// A database that is not in the list is ignored. Otherwise db is deleted last, because the steps
// before it still use the database or its objects; the pointer is dead on return.
void k2::CloseDocument(IDataBase* db) {
  auto& a = A();
  auto it = std::find(a.docs.begin(), a.docs.end(), db);
  if (it == a.docs.end()) return;
  // The document's observers let go of its subjects while these still exist.
  for (IObserver* o : K2ObjectModel::GetObservers(db->GetBoss(db->GetRootUID()))) o->AutoDetach();
  LayoutUIUtils::CloseLayoutWindows(db);
  // The iterator was found before the observers were detached and the windows closed, so neither
  // step may add or close a document.
  a.docs.erase(it);
  k2::ForgetComposition(db);
  delete db;
}

// A document without a window is never the front one; with no windows at all the result is null.
IDocument* LayoutUIUtils::GetFrontDocument() {
  auto& z = A().zOrder;
  if (z.empty()) return nullptr;
  InterfacePtr<IDocument> doc(z.back(), z.back()->GetRootUID(), IDocument::kDefaultIID);
  return doc.get();
}

// Moves the document to the end: with A, B, C in the list, choosing A gives B, C, A. One without a
// window is left out, since only OpenLayoutWindow adds entries.
void LayoutUIUtils::SetFrontDocument(IDataBase* db) {
  auto& z = A().zOrder;
  auto it = std::find(z.begin(), z.end(), db);
  if (it == z.end()) return;
  z.erase(it);
  z.push_back(db);
}

// The pointers carry no references: the views are held in A().views until CloseLayoutWindows.
// Using find avoids creating an empty entry for a document without windows.
std::vector<K2LayoutView*> LayoutUIUtils::GetLayoutViews(IDataBase* db) {
  std::vector<K2LayoutView*> out;
  auto it = A().views.find(db);
  if (it != A().views.end())
    for (auto& v : it->second) out.push_back(v.get());
  return out;
}

// The window opened last counts as the front one; SetFrontDocument does not reorder a document's
// views.
K2LayoutView* LayoutUIUtils::GetFrontView(IDataBase* db) {
  auto v = GetLayoutViews(db);
  return v.empty() ? nullptr : v.back();
}

K2LayoutView* LayoutUIUtils::GetFrontLayoutView() {
  auto& z = A().zOrder;
  return z.empty() ? nullptr : GetFrontView(z.back());
}

K2LayoutView* LayoutUIUtils::OpenLayoutWindow(IDataBase* db) {
  auto& a = A();
  InterfacePtr<K2LayoutView> view(k2::NewLayoutView(db));
  if (!view) return nullptr;
  // Taken before the move below, which hands the reference in view to the list.
  K2LayoutView* p = view.get();
  a.views[db].push_back(std::move(view));
  // A document may have several windows but appears once in zOrder, so an older entry goes before
  // the new one is added at the front.
  std::erase(a.zOrder, db);
  a.zOrder.push_back(db);
  return p;
}

void LayoutUIUtils::CloseLayoutWindows(IDataBase* db) {
  auto& a = A();
  auto it = a.views.find(db);
  if (it != a.views.end()) {
    // The views leave the map before they are closed, so code run by CloseLayoutView finds none
    // for this document and cannot disturb the list being walked. closing keeps them alive until
    // the loop is done.
    std::vector<InterfacePtr<K2LayoutView>> closing = std::move(it->second);
    a.views.erase(it);
    for (auto& v : closing) k2::CloseLayoutView(v);
  }
  std::erase(a.zOrder, db);
}

ITool* ToolBoxUtils::QueryActiveTool() {
  EnsureSession();
  ITool* t = A().activeTool.get();
  if (t) t->AddRef();
  return t;
}

// Searches the host's two tools by boss class; another class gives null, even if such a tool is
// active.
ITool* ToolBoxUtils::QueryTool(ClassID cls) {
  EnsureSession();
  auto& a = A();
  for (auto* t : {a.textTool.get(), a.pointerTool.get()})
    if (t && ::GetClass(t) == cls) {
      t->AddRef();
      return t;
    }
  return nullptr;
}

// Null is refused and leaves the active tool as it was. The InterfacePtr keeps a reference, so the
// caller may release its own.
bool ToolBoxUtils::SetActiveTool(ITool* tool) {
  if (!tool) return false;
  A().activeTool = InterfacePtr<ITool>(tool, ITool::kDefaultIID);
  return true;
}

// These objects are merely counted. Whether a dialog is open depends on modalWindows, so a live
// state object alone does not make IsModalDialogOpen true.
K2ModalDialogState::K2ModalDialogState() { A().liveModalStates++; }
K2ModalDialogState::~K2ModalDialogState() { A().liveModalStates--; }
bool K2ModalDialogState::IsModalDialogOpen() { return !A().modalWindows.empty(); }
SysWindow K2ModalDialogState::GetFrontModalWindow() {
  return A().modalWindows.empty() ? nullptr : A().modalWindows.back();
}

// Open windows form a stack for nested dialogs: the last one opened is the front one and the first
// to be closed.
void OzOpenModalDialog(SysWindow window) { A().modalWindows.push_back(window); }
void OzCloseModalDialog() {
  if (!A().modalWindows.empty()) A().modalWindows.pop_back();
}
int32 OzLiveModalDialogStates() { return A().liveModalStates; }
void OzSetAppWindowBounds(const SysRect& r) { A().appBounds = r; }
void OzSetClipboardText(const std::u16string& text) {
  A().clipHasData = true;
  A().clipHasText = true;
  A().clipText = text;
}
void OzSetClipboardNonText() {
  A().clipHasData = true;
  A().clipHasText = false;
  A().clipText.clear();
}
void OzClearClipboard() {
  A().clipHasData = A().clipHasText = false;
  A().clipText.clear();
}

// Closes the documents, which also empties views and zOrder, then drops the tools and the
// application before the session database. The next EnsureSession builds a new session. The window
// bounds and the count of modal states are kept.
void OzResetSession() {
  auto& a = A();
  while (!a.docs.empty()) k2::CloseDocument(a.docs.back());
  OzClearUndoHistory();
  a.activeTool.reset();
  a.textTool.reset();
  a.pointerTool.reset();
  a.app.reset();
  a.scrapDB.reset();
  a.sessionDB.reset();
  a.modalWindows.clear();
  OzClearClipboard();
  k2::ResetFontFamilies();
}

// Has to run before the first EnsureSession, which creates objects of these classes.
void k2::RegisterApplicationClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<SessionImpl>(kSessionImpl);
  M::RegisterImpl<ApplicationImpl>(kApplicationImpl);
  M::RegisterImpl<DocumentListImpl>(kDocumentListImpl);
  M::RegisterImpl<AppWindowImpl>(kAppWindowImpl);
  M::RegisterImpl<ProgressBarMgrImpl>(kProgressBarMgrImpl);
  M::RegisterImpl<ServiceRegistryImpl>(kServiceRegistryImpl);
  M::RegisterImpl<ClipboardImpl>(kClipboardImpl);
  M::RegisterImpl<ToolImpl<true>>(kTextToolImpl);
  M::RegisterImpl<ToolImpl<false>>(kPointerToolImpl);
  M::RegisterImpl<TextImportService>(kTextImportServiceImpl);
  M::RegisterImpl<TextImportProvider>(kTextImportProviderImpl);
  // The registry and the clipboard are interfaces of the session boss, which is why their query
  // functions instantiate them on sessionUID.
  M::RegisterClass(kSessionBoss, kInvalidClass,
                   {{ISession::kDefaultIID, kSessionImpl},
                    {ISubject::kDefaultIID, kCSubjectImpl},
                    {IK2ServiceRegistry::kDefaultIID, kServiceRegistryImpl},
                    {IClipboardController::kDefaultIID, kClipboardImpl}});
  M::RegisterClass(kApplicationBoss, kInvalidClass,
                   {{IApplication::kDefaultIID, kApplicationImpl},
                    {IDocumentList::kDefaultIID, kDocumentListImpl},
                    {IApplicationWindow::kDefaultIID, kAppWindowImpl},
                    {IProgressBarManager::kDefaultIID, kProgressBarMgrImpl},
                    {IFontMgr::kDefaultIID, kFontMgrImpl}});
  M::RegisterClass(kTextToolBoss, kInvalidClass, {{ITool::kDefaultIID, kTextToolImpl}});
  M::RegisterClass(kPointerToolBoss, kInvalidClass, {{ITool::kDefaultIID, kPointerToolImpl}});
  M::RegisterClass(kTextImportProviderBoss, kInvalidClass,
                   {{IK2ServiceProvider::kDefaultIID, kTextImportServiceImpl},
                    {IImportProvider::kDefaultIID, kTextImportProviderImpl}});
}

ErrorCode OzSaveSessionPreferences(const std::string& posixPath, int16_t* why) {
  EnsureSession();
  // Saving renames the session database's file; keep it unnamed.
  IDataBase copy;
  auto& a = A();
  // Both objects keep their UIDs in the copy, so the root set below is the same UID as in the live
  // session.
  copy.RestoreState(a.sessionUID, a.sessionDB->CaptureState(a.sessionUID));
  copy.RestoreState(a.workspaceUID, a.sessionDB->CaptureState(a.workspaceUID));
  copy.SetRootUID(a.sessionUID);
  return copy.SaveAs(posixPath, why);
}

ErrorCode OzLoadSessionPreferences(const std::string& posixPath) {
  EnsureSession();
  ErrorCode err = kFailure;
  std::unique_ptr<IDataBase> saved(IDataBase::Open(posixPath, &err));
  if (!saved) return kFailure;
  auto& a = A();
  // The workspace is found by class because its UID in the file may differ from the current one.
  // Its state goes into the live workspace's UID; the saved session object is not restored. A file
  // without a workspace changes nothing and gives kFailure.
  for (UID uid : saved->GetUIDs())
    if (saved->GetClass(uid) == kSessionWorkspaceBoss) {
      k2::UntrackedScope untracked;
      a.sessionDB->RestoreState(a.workspaceUID, saved->CaptureState(uid));
      return kSuccess;
    }
  return kFailure;
}
