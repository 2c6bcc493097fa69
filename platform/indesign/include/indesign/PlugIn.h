// Plug-ins: shared modules in the plug-ins folder, built with hidden symbols and loaded
// with RTLD_LOCAL, so each keeps its own copy of the layers it links. A module exports one
// entry point, OzPlugInMain, that gives its plug-in object; the host then calls Register
// (implementations, classes, add-ins, service providers), opens the plug-in's resource
// file (<module name>.rsrc beside the module, else in the build's resource folder or
// $OZ_RESOURCE_DIR), and calls Load. A plug-in that fails to load is unregistered again.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <string>
#include <vector>

#include "indesign/IPMUnknown.h"

class IDocument;
class ISession;

class PlugIn {
 public:
  explicit PlugIn(PluginID id) : fID(id) {}
  virtual ~PlugIn() = default;
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  // Registers everything under GetPluginID() (K2ObjectModel, the service registry).
  virtual void Register() = 0;
  virtual bool16 Load(ISession* session) {
    (void)session;
    return true;
  }
  virtual void Unload() {}
  virtual void FixUpData(IDocument*) {}
  PluginID GetPluginID() const { return fID; }
  // The plug-in's resource file, -1 without one (set by the host before Load).
  SInt16 GetResourceRefNum() const { return fResFile; }

 private:
  friend class K2PlugInManager;
  PluginID fID;
  SInt16 fResFile = -1;
};

// Services (kStartupShutdownService) the host starts after loading the plug-ins and stops
// before unloading them.
class IStartupShutdownService : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTARTUPSHUTDOWN;
  virtual void Startup() = 0;
  virtual void Shutdown() = 0;
};

typedef PlugIn* (*OzPlugInMainProc)();
#define OZ_PLUGIN_ENTRY_NAME "OzPlugInMain"
// In exactly one source file of a plug-in: OZ_PLUGIN_ENTRY(&gMyPlugIn)
#define OZ_PLUGIN_ENTRY(instance) \
  extern "C" __attribute__((visibility("default"))) PlugIn* OzPlugInMain() { return (instance); }

class K2_API K2PlugInManager {
 public:
  // Loads every "*.pln" module of the folder in name order; the number loaded. Problems
  // are reported in errors (one line each) and the module is skipped.
  static int32 LoadPlugIns(const std::string& folder, std::vector<std::string>* errors = nullptr);
  // One module; false (with *error) when it cannot be opened, has no entry point or its
  // Load fails.
  static bool LoadPlugIn(const std::string& path, std::string* error = nullptr);
  // Unloads every plug-in, the last loaded first, after the shut-down services ran. The
  // modules stay mapped: objects they made may still be alive.
  static void UnloadAll();
  // The start-up services (IStartupShutdownService) of every plug-in, in registration
  // order; LoadPlugIns runs them once all modules are loaded. Shut-down runs them again.
  static void StartServices();
  static void StopServices();
  static std::vector<PlugIn*> GetLoadedPlugIns();
  static bool IsLoaded(PluginID id);
};
