// The document responder: a new document gets its auto-flow preferences and every new or
// opened document its observer; and the error-string service of the plug-in's codes.
#include "DocThreadObserver.h"
#include "StrandexInternal.h"
#include "ThreadCommon.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IResponder.h"
#include "indesign/IScript.h"
#include "indesign/K2Registry.h"

namespace strandex {

namespace {

constexpr ClassID kStrandexDocResponderBoss{0xA6729};
constexpr ClassID kStrandexErrorStringBoss{0xA672A};
constexpr ImplementationID kStrandexErrorStringProviderImpl{0xA6757};
// The error-string table: pairs of code and text (resource 900).
constexpr ResID kStrandexErrorStrings = 900;

class DocWatchServiceProvider : public CPMUnknown<IK2ServiceProvider> {
 public:
  using CPMUnknown::CPMUnknown;
  void GetName(PMString* name) override {
    *name = PMString("Strandex Doc Responder");
    name->SetTranslatable(false);
  }
  ServiceID GetServiceID() override { return kDocResponderService; }
  bool IsDefaultServiceProvider() override { return false; }
  InstancePerX GetInstantiationPolicy() override { return InstancePerX(0); }
  bool HasMultipleIDs() const override { return true; }
  void GetServiceIDs(std::vector<ServiceID>& ids) override {
    ids.push_back(kOpenDocSignalResponderService);
    ids.push_back(kNewDocSignalResponderService);
  }
};

class DocWatchResponder : public CPMUnknown<IResponder> {
 public:
  using CPMUnknown::CPMUnknown;
  virtual ServiceID GetResponderService() { return kInvalidService; }
  void Respond(ISignalMgr* signal) override {
    InterfacePtr<IDocumentSignalData> data(signal, IDocumentSignalData::kDefaultIID);
    if (!data) return;
    ServiceID id = signal->GetSignalType();
    if (id == kNewDocSignalResponderService) {
      // A document a script makes is the script's to set up.
      if (IScriptUtils::IsScriptRequest()) return;
      PrepareNewDocument(data->GetDocument(), data->GetCommand());
      gCreatingDoc = true;
    }
    if (id == kNewDocSignalResponderService || id == kOpenDocSignalResponderService) ActivateObserver(data->GetDocument());
  }
  void SignalFailed(ISignalMgr*) override {}

  static void ActivateObserver(const UIDRef& document) {
    InterfacePtr<IObserver> observer(document, IID_IDOCTHREADOBSERVER);
    if (observer) observer->AutoAttach();
  }

 private:
  // The session's page-insertion mode, and the host's master text frame turned into ours.
  static void PrepareNewDocument(const UIDRef& document, ICommand* newDoc) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kStrandexSetAutoFlowPrefsCmdBoss));
    InterfacePtr<IAutoFlowPrefsData> prefs(cmd, IAutoFlowPrefsData::kDefaultIID);
    if (!cmd || !prefs) return;
    InterfacePtr<IWorkspace> session(GetExecutionContextSession()->QueryWorkspace());
    InterfacePtr<IAutoFlowPrefsData> sessionPrefs(session, IAutoFlowPrefsData::kDefaultIID);
    if (sessionPrefs) prefs->SetAutoPage(sessionPrefs->GetAutoPage());
    InterfacePtr<INewDocCmdData> newDocData(newDoc, INewDocCmdData::kDefaultIID);
    // The host's master text frame becomes the default thread's frames when the application's
    // preferences let the plug-in take it over (they do not by default: the host keeps its own).
    bool takeOver = sessionPrefs && sessionPrefs->GetMasterDefaultAutoTextFrameOn();
    if (takeOver && newDocData && newDocData->GetCreateMasterTextFrame()) {
      newDocData->SetCreateMasterTextFrame(false);  // the host makes no frame of its own
      prefs->SetMasterDefaultAutoTextFrameOn(1);
    } else {
      prefs->SetMasterDefaultAutoTextFrameOn(0);
    }
    InterfacePtr<IDocument> doc(document, IDocument::kDefaultIID);
    if (!doc) return;
    cmd->SetItemList(UIDList(doc->GetDocWorkSpace()));
    CmdUtils::ProcessCommand(cmd);
  }
};

class ErrorStringService : public CErrorStringService {
 public:
  explicit ErrorStringService(K2Boss* b) : CErrorStringService(b, kStrandexPluginID, kStrandexErrorStrings) {}
};

class ErrorStringProvider : public CServiceProvider {
 public:
  explicit ErrorStringProvider(K2Boss* b) : CServiceProvider(b, kErrorStringService, "Strandex errors") {}
};

}  // namespace

void RegisterDocResponder(PluginID owner) {
  using M = K2ObjectModel;
  M::RegisterClass(kStrandexDocResponderBoss, kInvalidClass,
                   {K2Impl<DocWatchServiceProvider>(IK2ServiceProvider::kDefaultIID, kStrandexDocWatchServiceProviderImpl),
                    K2Impl<DocWatchResponder>(IResponder::kDefaultIID, kStrandexDocWatchResponderImpl)},
                   owner);
  M::RegisterClass(kStrandexErrorStringBoss, kInvalidClass,
                   {K2Impl<ErrorStringProvider>(IK2ServiceProvider::kDefaultIID, kStrandexErrorStringProviderImpl),
                    K2Impl<ErrorStringService>(IErrorStringService::kDefaultIID, kStrandexErrorStringServiceImpl)},
                   owner);
  InterfacePtr<IK2ServiceRegistry> registry(QueryServiceRegistry());
  if (!registry) return;
  registry->RegisterProviderClass(kStrandexDocResponderBoss, owner);
  registry->RegisterProviderClass(kStrandexErrorStringBoss, owner);
}

}  // namespace strandex
