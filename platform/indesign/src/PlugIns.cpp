// Loading plug-in modules, and signalling responders.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "HostClasses.h"
#include "indesign/IApplication.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IResponder.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "mac/Resources.h"

namespace {

// Opens plug-in modules, has them register their classes, and keeps the list of those that came
// up. A module passes the entry point, a check for a duplicate id, registration, its resource file
// and its own Load, and joins the list at the end; a failure after registration takes its
// registrations back. Startup services run once a whole folder is loaded, and are shut down before
// the plug-ins go in reverse order. Separately, a signal is handed to each responder registered
// for it, with a signal object that carries the document and the command.
struct Loaded {
  PlugIn* plugIn;
  void* module;
};
// Allocated and not destroyed, so the list stays usable while static objects are torn down at
// exit. It keeps load order, which UnloadAll reverses.
std::vector<Loaded>& L() {
  static std::vector<Loaded>* l = new std::vector<Loaded>;
  return *l;
}

void ForgetRegistrations(PluginID id) {
  K2ObjectModel::UnregisterPlugIn(id);
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  if (reg) reg->UnregisterPlugIn(id);
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}


constexpr ImplementationID kSignalMgrImpl{0x1F190};
constexpr ImplementationID kDocumentSignalDataImpl{0x1F191};

class SignalMgrImpl : public CPMUnknown<ISignalMgr> {
 public:
  using CPMUnknown::CPMUnknown;
  ServiceID GetSignalType() const override { return fType; }
  ServiceID fType;
};

class DocumentSignalDataImpl : public CPMUnknown<IDocumentSignalData> {
 public:
  using CPMUnknown::CPMUnknown;
  UIDRef GetDocument() const override { return fDoc; }
  ICommand* GetCommand() const override { return fCmd; }
  UIDRef fDoc;
  // Not counted, so it is good only while the caller of K2SignalResponders holds the command.
  ICommand* fCmd = nullptr;
};

}  // namespace

bool K2PlugInManager::LoadPlugIn(const std::string& path, std::string* error) {
  // RTLD_NOW makes an unresolved symbol fail here instead of at its first call; RTLD_LOCAL keeps
  // the module's symbols out of modules loaded later.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return Fail(error, path + ": " + dlerror());
  auto main = reinterpret_cast<OzPlugInMainProc>(dlsym(module, OZ_PLUGIN_ENTRY_NAME));
  PlugIn* p = main ? main() : nullptr;
  if (!p) {
    dlclose(module);
    return Fail(error, path + ": no plug-in entry point");
  }
  if (IsLoaded(p->GetPluginID())) {
    dlclose(module);  // nothing of it was registered
    return Fail(error, path + ": this plug-in is loaded already");
  }
  // Drops problems left by earlier registrations, so that those taken after Register are this
  // plug-in's own.
  K2ObjectModel::TakeRegistrationProblems();
  p->Register();
  // An id another plug-in (or the host) holds is refused, and so is the plug-in.
  auto refused = K2ObjectModel::TakeRegistrationProblems();
  if (!refused.empty()) {
    ForgetRegistrations(p->GetPluginID());
    std::string what = path + ": the plug-in is refused:";
    for (auto& line : refused) what += " " + line + ";";
    // Cuts the last semicolon: two problems a and b read "refused: a; b".
    what.pop_back();
    return Fail(error, what);
  }
  // Objects made before it (the session, the application, open documents) get its add-ins.
  K2ObjectModel::CompleteLiveObjects();
  // Its resources: beside the module, else in the build's resource folder.
  std::string stem = path.substr(path.find_last_of('/') + 1);
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".pln") == 0) stem.resize(stem.size() - 4);
  const char* env = getenv("OZ_RESOURCE_DIR");
  // The first folder with the file wins. OZ_RESOURCE_DIR in the environment replaces the built-in
  // folder; the two are not both searched.
  for (std::string dir : {path.substr(0, path.find_last_of('/') + 1), std::string(env ? env : OZ_RESOURCE_DIR) + "/"}) {
    std::string rsrc = dir + stem + ".rsrc";
    struct stat st;
    if (stat(rsrc.c_str(), &st) != 0) continue;
    p->fResFile = OzOpenResFileAtPath(rsrc.c_str(), fsRdPerm);
    break;
  }
  if (!p->Load(GetExecutionContextSession())) {
    ForgetRegistrations(p->GetPluginID());
    if (p->fResFile >= 0) CloseResFile(p->fResFile);
    // -1 stands for no open file, so a later test for >= 0 does not close it twice.
    p->fResFile = -1;
    return Fail(error, path + ": the plug-in did not load");
  }
  L().push_back(Loaded{p, module});
  return true;
}

int32 K2PlugInManager::LoadPlugIns(const std::string& folder, std::vector<std::string>* errors) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".pln") == 0) names.push_back(n);
    }
    closedir(d);
  } else if (errors) {
    errors->push_back(folder + ": no such plug-ins folder");
  }
  // readdir promises no order; sorting makes the load order, and so which of two clashing plug-ins
  // is refused, the same on each run.
  std::sort(names.begin(), names.end());
  int32 n = 0;
  for (auto& name : names) {
    std::string error;
    if (LoadPlugIn(folder + "/" + name, &error))
      n++;
    else if (errors)
      errors->push_back(error);
  }
  StartServices();
  return n;
}

namespace {
bool gStarted = false;
template <class F>
void EachStartupService(F f) {
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  // The count is asked again each round, since a service may change the registry while it runs.
  for (int32 i = 0; reg && i < reg->GetServiceProviderCount(kStartupShutdownService); i++) {
    InterfacePtr<IK2ServiceProvider> sp(reg->QueryNthServiceProvider(kStartupShutdownService, i));
    InterfacePtr<IStartupShutdownService> s(sp, IStartupShutdownService::kDefaultIID);
    if (s) f(s.get());
  }
}
}  // namespace

void K2PlugInManager::StartServices() {
  if (gStarted) return;
  // Set before the calls, so that a service that gets back here does not start everything again.
  gStarted = true;
  EachStartupService([](IStartupShutdownService* s) { s->Startup(); });
}

void K2PlugInManager::StopServices() {
  if (!gStarted) return;
  gStarted = false;
  EachStartupService([](IStartupShutdownService* s) { s->Shutdown(); });
}

void K2PlugInManager::UnloadAll() {
  StopServices();
  auto& l = L();
  while (!l.empty()) {
    // Copied and taken off the list first: while its Unload runs, IsLoaded already denies it.
    Loaded last = l.back();
    l.pop_back();
    last.plugIn->Unload();
    ForgetRegistrations(last.plugIn->GetPluginID());
    if (last.plugIn->fResFile >= 0) CloseResFile(last.plugIn->fResFile);
    last.plugIn->fResFile = -1;
  }
}

std::vector<PlugIn*> K2PlugInManager::GetLoadedPlugIns() {
  std::vector<PlugIn*> out;
  for (auto& l : L()) out.push_back(l.plugIn);
  return out;
}

bool K2PlugInManager::IsLoaded(PluginID id) {
  return std::any_of(L().begin(), L().end(), [&](const Loaded& l) { return l.plugIn->GetPluginID() == id; });
}

void K2SignalResponders(ServiceID signal, const UIDRef& document, ICommand* cmd) {
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  if (!reg || reg->GetServiceProviderCount(signal) == 0) return;
  InterfacePtr<ISignalMgr> mgr(CreateObject2<ISignalMgr>(kSignalMgrBoss));
  InterfacePtr<IDocumentSignalData> data(mgr, IDocumentSignalData::kDefaultIID);
  if (!mgr || !data) return;
  // The casts hold because RegisterSignalClasses puts these two implementations on kSignalMgrBoss.
  static_cast<SignalMgrImpl*>(mgr.get())->fType = signal;
  static_cast<DocumentSignalDataImpl*>(data.get())->fDoc = document;
  static_cast<DocumentSignalDataImpl*>(data.get())->fCmd = cmd;
  for (int32 i = 0; i < reg->GetServiceProviderCount(signal); i++) {
    InterfacePtr<IK2ServiceProvider> sp(reg->QueryNthServiceProvider(signal, i));
    InterfacePtr<IResponder> responder(sp, IResponder::kDefaultIID);
    if (responder) responder->Respond(mgr);
  }
}

void k2::RegisterSignalClasses() {
  K2ObjectModel::RegisterImpl<SignalMgrImpl>(kSignalMgrImpl);
  K2ObjectModel::RegisterImpl<DocumentSignalDataImpl>(kDocumentSignalDataImpl);
  K2ObjectModel::RegisterClass(kSignalMgrBoss, kInvalidClass,
                               {{ISignalMgr::kDefaultIID, kSignalMgrImpl},
                                {IDocumentSignalData::kDefaultIID, kDocumentSignalDataImpl}});
}
