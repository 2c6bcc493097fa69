// A plug-in for the host's tests: a persistent interface added to the host's document, a
// command class of its own, and a responder that turns the master text frame off.
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IGenericData.h"
#include "indesign/IIdleTask.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/IResponder.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"

namespace {

// Registers a plug-in's implementations and boss classes with the object model, then drives them
// through a responder, a command, an idle task and a start-up service. The responder and the
// command meet in one place, an integer added to the document boss under IID_ITESTDOCDATA: the
// responder writes it when a document is new, the command overwrites it with its own value.
// Register has to run before Load, which creates the idle task from a boss class registered there.
// File-level counters, shared by all instances, record what ran, and two exported functions read
// the start-up and idle ones.
constexpr PluginID kTestPlugInID{0xA6702};
constexpr PMIID IID_ITESTDOCDATA{0xA6718};
constexpr ClassID kTestCmdBoss{0xA6718};  // the same number in another space
constexpr ClassID kTestResponderBoss{0xA6719};
constexpr ImplementationID kTestCmdImpl{0xA6718};
constexpr ImplementationID kTestResponderImpl{0xA6719};
constexpr ImplementationID kTestResponderServiceImpl{0xA671A};

constexpr ClassID kTestErrorsBoss{0xA671B};
constexpr ClassID kTestIdleBoss{0xA671C};
constexpr ImplementationID kTestErrorsImpl{0xA671B};
constexpr ImplementationID kTestErrorsServiceImpl{0xA671C};
constexpr ImplementationID kTestIdleImpl{0xA671D};

// Counts every signal that reaches the responder, opened documents as well as new ones.
int32 gResponded = 0;

class TestErrors : public CErrorStringService {
 public:
  explicit TestErrors(K2Boss* b) : CErrorStringService(b, kTestPlugInID, 900) {}
};
// Sits beside TestErrors on kTestErrorsBoss: this half names the service, the other supplies the
// error strings.
class TestErrorsService : public CServiceProvider {
 public:
  explicit TestErrorsService(K2Boss* b) : CServiceProvider(b, kErrorStringService, "Test errors") {}
};

constexpr ClassID kTestStartupBoss{0xA671D};
constexpr ImplementationID kTestStartupImpl{0xA671E};
constexpr ImplementationID kTestStartupServiceImpl{0xA671F};
// Both events share one number, so 101 means one start-up and one shut-down.
int32 gStarts = 0;
class TestStartup : public CPMUnknown<IStartupShutdownService> {
 public:
  using CPMUnknown::CPMUnknown;
  void Startup() override { gStarts += 1; }
  void Shutdown() override { gStarts += 100; }
};
class TestStartupService : public CServiceProvider {
 public:
  explicit TestStartupService(K2Boss* b) : CServiceProvider(b, kStartupShutdownService, "Test start-up") {}
};

// Counts its runs in the document-independent counter below; every 500 ms.
int32 gIdleRuns = 0;
class TestIdle : public CIdleTask {
 public:
  using CIdleTask::CIdleTask;
  int32 RunTask(uint32 flags, IdleTimer*) override {
    // Runs with any flag set leave before the count, so gIdleRuns holds only the runs made with no
    // flags.
    if (flags) return -2;
    gIdleRuns++;
    return 500;
  }
};


// Sets the document's counter to the command's value.
class TestCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // The caller must first set the value on the command's own IIntData and give it an item list,
  // because the list's database decides which document is changed.
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IIntData> v(this, IIntData::kDefaultIID);
    // Same interface type as the line above, but looked up on the database's root object under the
    // add-in's ID.
    InterfacePtr<IIntData> doc(db, db->GetRootUID(), IID_ITESTDOCDATA);
    // Without the add-in nothing is written, and the failure is reported through the global error
    // code since Do returns no value.
    if (!doc) return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    doc->Set(v->Get());
  }
};

class TestResponderService : public CPMUnknown<IK2ServiceProvider> {
 public:
  using CPMUnknown::CPMUnknown;
  void GetName(PMString* name) override { *name = PMString("Test responder"); }
  ServiceID GetServiceID() override { return kDocResponderService; }
  bool IsDefaultServiceProvider() override { return false; }
  InstancePerX GetInstantiationPolicy() override { return kInstancePerSession; }
  bool HasMultipleIDs() const override { return true; }
  // Both signals arrive at the same Respond, which must tell them apart by signal type.
  void GetServiceIDs(std::vector<ServiceID>& ids) override {
    ids.push_back(kOpenDocSignalResponderService);
    ids.push_back(kNewDocSignalResponderService);
  }
};

class TestResponder : public CPMUnknown<IResponder> {
 public:
  using CPMUnknown::CPMUnknown;
  void Respond(ISignalMgr* signal) override {
    gResponded++;
    InterfacePtr<IDocumentSignalData> data(signal, IDocumentSignalData::kDefaultIID);
    // An open signal has been counted by now but goes no further, so opened documents keep their
    // stored integer.
    if (signal->GetSignalType() != kNewDocSignalResponderService || !data || !data->GetCommand()) return;
    InterfacePtr<INewDocCmdData> cmdData(data->GetCommand(), INewDocCmdData::kDefaultIID);
    if (cmdData) cmdData->SetCreateMasterTextFrame(false);
    InterfacePtr<IIntData> doc(data->GetDocument(), IID_ITESTDOCDATA);
    // The count already includes this signal: a new document that comes first gets 1001, and one
    // that follows a single open gets 1002.
    if (doc) doc->Set(1000 + gResponded);
  }
};

class TestPlugIn : public PlugIn {
 public:
  TestPlugIn() : PlugIn(kTestPlugInID) {}
  void Register() override {
    using M = K2ObjectModel;
    PluginID me = GetPluginID();
    M::RegisterImpl<TestCmd>(kTestCmdImpl, me);
    M::RegisterImpl<TestResponder>(kTestResponderImpl, me);
    M::RegisterImpl<TestResponderService>(kTestResponderServiceImpl, me);
    M::RegisterClass(kTestCmdBoss, kInvalidClass,
                     {{ICommand::kDefaultIID, kTestCmdImpl}, {IIntData::kDefaultIID, kIntDataImpl}}, me);
    M::RegisterClass(kTestResponderBoss, kInvalidClass,
                     {{IK2ServiceProvider::kDefaultIID, kTestResponderServiceImpl},
                      {IResponder::kDefaultIID, kTestResponderImpl}},
                     me);
    M::RegisterImpl<TestErrors>(kTestErrorsImpl, me);
    M::RegisterImpl<TestErrorsService>(kTestErrorsServiceImpl, me);
    M::RegisterImpl<TestIdle>(kTestIdleImpl, me);
    M::RegisterClass(kTestErrorsBoss, kInvalidClass,
                     {{IK2ServiceProvider::kDefaultIID, kTestErrorsServiceImpl},
                      {IErrorStringService::kDefaultIID, kTestErrorsImpl}},
                     me);
    // Not passed to the service registry below, because Load creates this boss directly by its
    // class ID.
    M::RegisterClass(kTestIdleBoss, kInvalidClass, {{IIdleTask::kDefaultIID, kTestIdleImpl}}, me);
    M::RegisterImpl<TestStartup>(kTestStartupImpl, me);
    M::RegisterImpl<TestStartupService>(kTestStartupServiceImpl, me);
    M::RegisterClass(kTestStartupBoss, kInvalidClass,
                     {{IK2ServiceProvider::kDefaultIID, kTestStartupServiceImpl},
                      {IStartupShutdownService::kDefaultIID, kTestStartupImpl}},
                     me);
    // The separate ID keeps this integer distinct from an IIntData under the default ID.
    M::RegisterAddIn(kDocBoss, {{IID_ITESTDOCDATA, kPersistIntDataImpl}}, me);
    InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
    reg->RegisterProviderClass(kTestResponderBoss, me);
    reg->RegisterProviderClass(kTestErrorsBoss, me);
    reg->RegisterProviderClass(kTestStartupBoss, me);
  }
  bool16 Load(ISession*) override {
    fIdle.reset(CreateObject2<IIdleTask>(kTestIdleBoss));
    // Returning false here leaves fIdle null, which Unload allows for.
    if (!fIdle) return false;
    fIdle->InstallTask(1000);
    return true;
  }
  void Unload() override {
    // The task is uninstalled first, while the pointer still refers to it.
    if (fIdle) fIdle->UninstallTask();
    fIdle.reset();
  }
  // Held from Load to Unload so that the object uninstalled is the one that was installed.
  InterfacePtr<IIdleTask> fIdle;
};

TestPlugIn gPlugIn;

}  // namespace

OZ_PLUGIN_ENTRY(&gPlugIn)

// For the tests: start-ups (1 each) and shut-downs (100 each).
extern "C" __attribute__((visibility("default"))) int32 K2TestStarts() { return gStarts; }
// For the tests: how often the idle task ran.
extern "C" __attribute__((visibility("default"))) int32 K2TestIdleRuns() { return gIdleRuns; }
