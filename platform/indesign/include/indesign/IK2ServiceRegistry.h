// Service providers: bosses that plug-ins (and the host) register under service ids,
// found through the session's registry in registration order. Import providers turn a
// stream into a story of a document.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include <vector>

#include "indesign/IDataBase.h"
#include "indesign/PMString.h"

class IPMStream;

class IK2ServiceProvider : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IK2SERVICEPROVIDER;
  enum InstancePerX { kInstancePerSession = 0, kInstancePerUse = 1 };
  virtual void GetName(PMString* name) = 0;  // translatable
  virtual ServiceID GetServiceID() = 0;
  virtual bool IsDefaultServiceProvider() = 0;
  virtual InstancePerX GetInstantiationPolicy() = 0;
  virtual bool HasMultipleIDs() const = 0;
  virtual void GetServiceIDs(std::vector<ServiceID>& ids) = 0;
};

// A provider that serves one fixed service, for simple registrations.
class CServiceProvider : public CPMUnknown<IK2ServiceProvider> {
 public:
  CServiceProvider(K2Boss* boss, ServiceID id, const char* nameKey)
      : CPMUnknown<IK2ServiceProvider>(boss), fID(id), fName(nameKey) {}
  void GetName(PMString* name) override { *name = PMString(fName); }
  ServiceID GetServiceID() override { return fID; }
  bool IsDefaultServiceProvider() override { return false; }
  InstancePerX GetInstantiationPolicy() override { return kInstancePerSession; }
  bool HasMultipleIDs() const override { return false; }
  void GetServiceIDs(std::vector<ServiceID>& ids) override { ids.push_back(fID); }

 private:
  ServiceID fID;
  const char* fName;
};

class IK2ServiceRegistry : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IK2SERVICEREGISTRY;
  virtual int32 GetServiceProviderCount(ServiceID id) const = 0;
  // The n-th provider of service id in registration order (counted), null.
  virtual IK2ServiceProvider* QueryNthServiceProvider(ServiceID id, int32 n) const = 0;
  virtual ClassID GetNthServiceProviderClass(ServiceID id, int32 n) const = 0;
  // Makes one provider of class cls (with IK2ServiceProvider) for each of its service ids.
  virtual bool RegisterProviderClass(ClassID cls, PluginID owner) = 0;
  virtual void UnregisterPlugIn(PluginID owner) = 0;
};
K2_API IK2ServiceRegistry* QueryServiceRegistry();  // counted

// Service 0x7301: importers of text into stories.
class IImportProvider : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IIMPORTPROVIDER;
  enum ImportAbility { kImportCannot = 0, kImportPartially = 1, kImportFully = 2 };
  virtual bool HandlesFileType(OSType type) = 0;
  virtual ImportAbility CanImportThisStream(IPMStream* stream) = 0;
  // Reads the stream into a new story of db; *story is its UID (kInvalidUID for none).
  // Failures set the global error code.
  virtual void ImportThis(IDataBase* db, IPMStream* stream, UID* story) = 0;
};
