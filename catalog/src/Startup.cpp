// The plug-in in the host's life cycle: the start-up service that loads the settings into
// the engine and installs the batch-folder task, the task itself, and the error-string
// service with its one text set at run time.
#include <cstddef>
#include <cstring>
#include <vector>

#include "CatalogInternal.h"
#include "catalog/TabulonID.h"
#include "engine/tbx_front.h"
#include "indesign/IErrorStringService.h"
#include "indesign/IIdleTask.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "indesign/StringKeyTable.h"
#include "mac/MacErrors.h"
#include "oz/OzFile.h"
#include "oz/OzUnicodeUtils.h"

namespace tabulon {

namespace {

constexpr ClassID kBatchControlTaskBoss{0x43A05};
constexpr ClassID kStartupServiceBoss{0x43A90};
constexpr ClassID kErrorStringServiceBoss{0x43A91};
constexpr ImplementationID kBatchControlTaskImpl{0x43A03};
constexpr ImplementationID kStartupServiceImpl{0x43A05};
constexpr ImplementationID kErrorStringServiceImpl{0x43A0F};
constexpr ImplementationID kStartupProviderImpl{0x43A90};
constexpr ImplementationID kErrorStringProviderImpl{0x43A91};
constexpr ResID kErrorStringTable = 20030;
constexpr uint32 kBatchIntervalMs = 1000;

// A folder name by its string key: the text as a system string of at most 63 bytes.
void FolderName(const char* key, Str255 out) {
  PMString text;
  if (!K2LookupStringKey(PMString(key), &text)) text = PMString(key);
  int32_t n = OzUnicodeUtils::UniCharToSysChar(text.GetUTF16Buffer(), text.NumUTF16TextChars(), out + 1, 63);
  out[0] = UInt8(n < 0 ? 0 : n);
}

class BatchControlTask : public CIdleTask {
 public:
  using CIdleTask::CIdleTask;
  // Only a batch folder that is there when the host starts is looked into.
  void InstallTask(uint32 interval) override {
    if (BatchFolder(&fFolder) == noErr && fFolder.isfolder()) CIdleTask::InstallTask(interval);
  }
  const char* TaskName() override { return "Tabulon Batch Control Task"; }
  int32 RunTask(uint32 flags, IdleTimer*) override {
    if (flags) return -2;
    DeleteProcessed();
    OzFile file;
    if (fFolder.FindFirstFileInFolderByExtension(reinterpret_cast<ConstStr255Param>("\x04.tbc"), file,
                                                 [this](const OzFile& f) { return IsProcessed(f); })) {
      OSErr r = tbx_processbatchfile(file);
      // A file another program still writes, or holds locked, is tried again later.
      if (r != opWrErr && r != permErr && file.Delete() != noErr && file.exists()) {
        // Not to be done again every second (a folder we may not write to): it stays
        // passed over while unchanged, and goes once it can.
        fProcessed.push_back({file, Modified(file)});
      }
    }
    return int32(kBatchIntervalMs);
  }

 private:
  struct Processed {
    OzFile file;
    UInt32 modified;
  };
  static UInt32 Modified(const OzFile& file) {
    UInt32 created = 0, modified = 0;
    file.GetFileTimes(&created, &modified);
    return modified;
  }
  bool IsProcessed(const OzFile& file) const {
    for (const Processed& p : fProcessed)
      if (p.file.isequal(file) && p.modified == Modified(file)) return true;
    return false;
  }
  // A processed file that is gone, deleted now, or written again (a new job) is forgotten.
  void DeleteProcessed() {
    for (size_t i = fProcessed.size(); i-- > 0;) {
      Processed& p = fProcessed[i];
      if (!p.file.exists() || p.modified != Modified(p.file) || p.file.Delete() == noErr)
        fProcessed.erase(fProcessed.begin() + std::ptrdiff_t(i));
    }
  }

  OzFile fFolder;
  std::vector<Processed> fProcessed;  // processed, but they could not be deleted
};

class StartupService : public CPMUnknown<IStartupShutdownService> {
 public:
  using CPMUnknown::CPMUnknown;
  void Startup() override {
    tbx_loadsettings();
    fTask.reset(CreateObject2<IIdleTask>(kBatchControlTaskBoss));
    if (fTask) fTask->InstallTask(kBatchIntervalMs);
  }
  void Shutdown() override {
    if (fTask) fTask->UninstallTask();
    fTask.reset();
  }

 private:
  InterfacePtr<IIdleTask> fTask;
};

PMString& UserErrorString() {
  static PMString text;
  return text;
}

class ErrorStringService : public CErrorStringService {
 public:
  explicit ErrorStringService(K2Boss* boss) : CErrorStringService(boss, kTabulonPluginID, kErrorStringTable) {}
  bool HasUserErrorString(ErrorCode code) override {
    if (code == kTabulonCustomError && !UserErrorString().IsEmpty()) return true;
    return CErrorStringService::HasUserErrorString(code);
  }
  PMString GetUserErrorString(ErrorCode code) override {
    if (code == kTabulonCustomError && !UserErrorString().IsEmpty()) return UserErrorString();
    return CErrorStringService::GetUserErrorString(code);
  }
};

class StartupProvider : public CServiceProvider {
 public:
  explicit StartupProvider(K2Boss* b) : CServiceProvider(b, kStartupShutdownService, "Tabulon start-up") {}
};
class ErrorStringProvider : public CServiceProvider {
 public:
  explicit ErrorStringProvider(K2Boss* b) : CServiceProvider(b, kErrorStringService, "Tabulon errors") {}
};

// A service's class, with its provider and the service, made known to the service registry.
void RegisterService(ClassID boss, K2ImplUse provider, K2ImplUse service, PluginID owner) {
  K2ObjectModel::RegisterClass(boss, kInvalidClass, {provider, service}, owner);
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  if (reg) reg->RegisterProviderClass(boss, owner);
}

}  // namespace

OSErr BatchFolder(OzFile* folder) {
  Str255 product, batch;
  FolderName("Tabulon", product);
  FolderName("43A1aj", batch);
  OSErr e = folder->SetToApplicationFolder();
  if (!e) e = folder->AppendPath(product);
  if (!e) e = folder->AppendPath(batch);
  return e;
}

void SetCustomError(const char* text, int32_t length) {
  PMString& s = UserErrorString();
  s = PMString();
  if (text && length > 0) {
    std::u16string units(size_t(length), u'\0');
    int32_t n = OzUnicodeUtils::SysCharToUniChar(reinterpret_cast<const UInt8*>(text), length,
                                                 reinterpret_cast<UniChar*>(units.data()), length);
    s = PMString(reinterpret_cast<const UniChar*>(units.data()), n);
  }
  s.SetTranslatable(false);
}

void RegisterStartup(PluginID owner) {
  K2ObjectModel::RegisterClass(kBatchControlTaskBoss, kInvalidClass,
                               {K2Impl<BatchControlTask>(IIdleTask::kDefaultIID, kBatchControlTaskImpl)}, owner);
  RegisterService(kStartupServiceBoss, K2Impl<StartupProvider>(IK2ServiceProvider::kDefaultIID, kStartupProviderImpl),
                  K2Impl<StartupService>(IStartupShutdownService::kDefaultIID, kStartupServiceImpl), owner);
  RegisterService(kErrorStringServiceBoss,
                  K2Impl<ErrorStringProvider>(IK2ServiceProvider::kDefaultIID, kErrorStringProviderImpl),
                  K2Impl<ErrorStringService>(IErrorStringService::kDefaultIID, kErrorStringServiceImpl), owner);
}

}  // namespace tabulon
