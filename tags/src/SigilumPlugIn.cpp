// The plug-in object, its start and end, the document file list with its observer, and the
// error-string service.
#include "tags/SigilumPlugIn.h"

#include <algorithm>
#include <string>

#include "indesign/IApplication.h"
#include "indesign/IDFile.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "indesign/StringKeyTable.h"
#include "oz/OzAlert.h"
#include "oz/OzSelection.h"
#include "tags/SigiloPrefs.h"
#include "tags/XClasses.h"

namespace {

constexpr ClassID kCloseDocChange{3590};        // closing a document
constexpr ClassID kEmptyDocFileListChange{307};  // the host's own "forget them all"

// Maps an open document's database to the file it was opened from. The database pointer is only
// compared, never followed, so an entry means something only while that database is open.
// DocListObserver fills and empties the list, and XDocument::GetFile reads it.
class DocFileList : public CPMUnknown<ISigilumDocFileList> {
 public:
  using CPMUnknown::CPMUnknown;
  // The result points into the vector, so the next AddDocFile, RemoveDocFile or RemoveAll may
  // leave it dangling. Callers use it at once and don't keep it. Null means that no file was
  // recorded for this database.
  const IDFile* GetDocSysFile(const IDataBase* db) const override {
    for (auto& p : fPairs)
      if (p.first == db) return &p.second;
    return nullptr;
  }
  // The first file recorded for a database wins: adding one.indd and then two.indd for the same
  // database keeps one.indd until RemoveDocFile is called. This also keeps the databases in the
  // list unique.
  void AddDocFile(const IDataBase* db, const IDFile& file) override {
    if (!GetDocSysFile(db)) fPairs.emplace_back(db, file);
  }
  // Erasing the first match is enough because AddDocFile never stores a database twice. An unknown
  // database is ignored.
  void RemoveDocFile(const IDataBase* db) override {
    auto it = std::find_if(fPairs.begin(), fPairs.end(), [db](const auto& p) { return p.first == db; });
    if (it != fPairs.end()) fPairs.erase(it);
  }
  void RemoveAll() override { fPairs.clear(); }

 private:
  std::vector<std::pair<const IDataBase*, IDFile>> fPairs;
};


// Sits on the application boss beside the list it maintains, and listens on the session's subject
// for document commands. AttachDocListObserver switches it on and off when the plug-in loads and
// unloads.
class DocListObserver : public CObserver {
 public:
  explicit DocListObserver(K2Boss* boss) : CObserver(boss, IID_IDOCLISTOBSERVER) {}
  void AutoAttach() override {
    InterfacePtr<ISubject> session(GetExecutionContextSession(), ISubject::kDefaultIID);
    // The IsAttached test makes a second AutoAttach harmless; the observer isn't attached twice
    // under the same protocol.
    if (session && !session->IsAttached(this, IID_IDOCUMENTCOMMANDS, IID_IDOCLISTOBSERVER))
      session->AttachObserver(this, IID_IDOCUMENTCOMMANDS, IID_IDOCLISTOBSERVER);
  }
  void AutoDetach() override {
    InterfacePtr<ISubject> session(GetExecutionContextSession(), ISubject::kDefaultIID);
    // Detaching uses the same protocol and observer IDs as attaching, and does nothing if the
    // observer isn't attached.
    if (session && session->IsAttached(this, IID_IDOCUMENTCOMMANDS, IID_IDOCLISTOBSERVER))
      session->DetachObserver(this, IID_IDOCUMENTCOMMANDS, IID_IDOCLISTOBSERVER);
  }
  // The notifier passes the command itself as changedBy. Entries are dropped before a command runs
  // and added after one has run: a close still has its database in the item list beforehand, while
  // an opened document exists only afterwards.
  void Update(const ClassID& change, ISubject*, const PMIID&, void* changedBy) override {
    auto* cmd = static_cast<ICommand*>(changedBy);
    if (!cmd) return;
    // Queried through this observer's own boss, which works because RegisterAll adds both
    // implementations to kApplicationBoss.
    InterfacePtr<ISigilumDocFileList> list(this, IID_ISIGILUMDOCFILELIST);
    if (!list) return;
    ClassID cls = ::GetClass(cmd);
    if (change == kBeforeDoMessageBoss) {
      if (cls == kCloseDocChange) {
        const UIDList* items = cmd->GetItemList();
        if (items && items->Length() > 0) list->RemoveDocFile(items->GetDataBase());
      } else if (cls == kEmptyDocFileListChange) {
        list->RemoveAll();
      }
    } else if (change == kAfterDoMessageBoss) {
      // No class is tested here: a command counts as an opening one if it carries a path under
      // IID_IOPENFILECMDDATA. It must also have exactly one item, that item must be a document,
      // and the path must convert to an IDFile; otherwise nothing is recorded.
      InterfacePtr<IStringData> path(cmd, IID_IOPENFILECMDDATA);
      const UIDList* items = cmd->GetItemList();
      if (!path || !items || items->Length() != 1) return;
      InterfacePtr<IDocument> doc(items->GetDataBase(), items->First(), IDocument::kDefaultIID);
      IDFile file;
      if (doc && IDFile::FromPOSIXPath(path->GetString().GetUTF8(), &file)) list->AddDocFile(items->GetDataBase(), file);
    }
  }
};

class ErrorStrings : public CPMUnknown<IErrorStringService> {
 public:
  using CPMUnknown::CPMUnknown;
  // The plug-in owns 256 codes: kSigiloErrorBase up to and including kSigiloErrorBase + 255. The
  // next one, base + 256, is refused.
  bool HasUserErrorString(ErrorCode code) override {
    return uint32(code) >= kSigiloErrorBase && uint32(code) <= kSigiloErrorBase + 0xFF;
  }
  // A code outside the range gives an empty string without asking OzAlert.
  PMString GetUserErrorString(ErrorCode code) override {
    return HasUserErrorString(code) ? OzAlert::GetErrorString(code) : PMString();
  }
};

// Only announces the boss as an error-string provider; the strings themselves come from
// ErrorStrings, registered on the same boss.
class ErrorStringsService : public CServiceProvider {
 public:
  explicit ErrorStringsService(K2Boss* boss) : CServiceProvider(boss, kErrorStringService, "Sigilo errors") {}
};

// Names the panel resource and the plug-in whose resources hold it. PrefsPanelService on the same
// boss makes it discoverable.
class PrefsPanelCreator : public CPMUnknown<IPanelCreator> {
 public:
  using CPMUnknown::CPMUnknown;
  RsrcID GetPanelRsrcID() const override { return kSigiloPrefsPanelRsrcID; }
  PluginID GetPanelPluginID() const override { return kSigiloPluginID; }
};

// The preferences dialog finds the panel's creator among the providers of its service.
class PrefsPanelService : public CServiceProvider {
 public:
  explicit PrefsPanelService(K2Boss* boss) : CServiceProvider(boss, kPrefsPanelService, "Sigilo preferences") {}
};

}  // namespace

// The caller owns the returned reference and should put it straight into an InterfacePtr, as
// XDocument::GetFile does. Null comes back when there is no application object or the list isn't
// registered on it.
ISigilumDocFileList* QuerySigilumDocFileList() {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  return app ? static_cast<ISigilumDocFileList*>(app->QueryInterface(IID_ISIGILUMDOCFILELIST)) : nullptr;
}

// Init has to come before the alert list is registered. The result is that of the registration
// alone, and sigilo_exit is the counterpart.
bool sigilo_init() {
  OzAlert::Init();
  return OzAlert::RegisterErrors(kSigiloAlertList, kSigiloAlertCount);
}

bool sigilo_exit() {
  OzAlert::Deinit();
  return true;
}

namespace sigilo {

// Adds all implementations of the plug-in to the object model under one owner. It is separate from
// SigilumPlugIn so that a test session can pass it as a plain function.
void RegisterAll(PluginID owner) {
  using M = K2ObjectModel;
  RegisterPrefs(owner);
  RegisterSuites(owner);
  RegisterFacade(owner);
  // The list and its observer have to stay on the same boss, since the observer finds the list by
  // querying itself.
  M::RegisterAddIn(kApplicationBoss,
                   {K2Impl<DocFileList>(IID_ISIGILUMDOCFILELIST, kSigiloDocFileListImpl),
                    K2Impl<DocListObserver>(IID_IDOCLISTOBSERVER, kSigiloDocListObserverImpl)},
                   owner);
  M::RegisterClass(kSigiloErrorStringBoss, kInvalidClass,
                   {K2Impl<ErrorStringsService>(IK2ServiceProvider::kDefaultIID, kSigiloErrorStringServiceImpl),
                    K2Impl<ErrorStrings>(IErrorStringService::kDefaultIID, kSigiloErrorStringImpl)},
                   owner);
  M::RegisterClass(kSigiloPrefsCreatorBoss, kInvalidClass,
                   {K2Impl<PrefsPanelCreator>(IPanelCreator::kDefaultIID, kSigiloPrefsPanelCreatorImpl),
                    K2Impl<PrefsPanelService>(IK2ServiceProvider::kDefaultIID, kSigiloPrefsPanelServiceImpl)},
                   owner);
  // The registry is given boss IDs, so the two classes are registered before they are announced as
  // providers. Without a registry the classes exist but aren't announced.
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  if (registry) {
    registry->RegisterProviderClass(kSigiloErrorStringBoss, owner);
    registry->RegisterProviderClass(kSigiloPrefsCreatorBoss, owner);
  }
}

// A missing application or observer is passed over quietly, so Unload can call this even if
// attaching never succeeded.
void AttachDocListObserver(bool attach) {
  InterfacePtr<IApplication> app(GetExecutionContextSession()->QueryApplication());
  InterfacePtr<IObserver> observer(app ? static_cast<IObserver*>(app->QueryInterface(IID_IDOCLISTOBSERVER)) : nullptr);
  if (!observer) return;
  if (attach)
    observer->AutoAttach();
  else
    observer->AutoDetach();
}

}  // namespace sigilo

void SigilumPlugIn::Register() {
  sigilo::RegisterAll(GetPluginID());
  K2AddStringKeyTable(GetPluginID(), kSigiloStringKeys);
}

// If the base class fails to load, nothing below has been set up and there is nothing to undo.
// Otherwise the resource file is set, alerts are registered, the selection manager is created and
// the observer is attached last, so notifications start when the rest is ready.
bool16 SigilumPlugIn::Load(ISession* session) {
  if (!PlugIn::Load(session)) return false;
  // The plug-in's resources are current while it loads.
  if (GetResourceRefNum() >= 0) UseResFile(GetResourceRefNum());
  sigilo::SetResourceFile(GetResourceRefNum());
  sigilo_init();  // a failed registration leaves the plug-in loaded
  XSelectionMgr::GrabInstance();
  sigilo::AttachDocListObserver(true);
  return true;
}

// The observer goes first, so no document command reaches the plug-in while it is being taken
// down. The selection manager, alerts and resource file follow, in the reverse order of Load, and
// the base class is last.
void SigilumPlugIn::Unload() {
  sigilo::AttachDocListObserver(false);
  OzSelectionMgr::DeleteInstance();
  sigilo_exit();
  sigilo::SetResourceFile(-1);
  PlugIn::Unload();
}
