// Error strings: services (0x1F1D0) that know the user's text for error codes. The host
// asks every registered provider, in order (ErrorUtils::PMGetErrorString).
// CErrorStringService answers from a string-list resource of its plug-in whose items are
// pairs: the code (decimal or 0x hexadecimal), then its text.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/HostIDs.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/PMString.h"


class IErrorStringService : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IERRORSTRINGSERVICE;
  virtual bool HasUserErrorString(ErrorCode code) = 0;
  virtual PMString GetUserErrorString(ErrorCode code) = 0;  // empty when none
};

class K2_API CErrorStringService : public CPMUnknown<IErrorStringService> {
 public:
  CErrorStringService(K2Boss* boss, PluginID plugIn, ResID table)
      : CPMUnknown<IErrorStringService>(boss), fPlugIn(plugIn), fTable(table) {}
  bool HasUserErrorString(ErrorCode code) override;
  PMString GetUserErrorString(ErrorCode code) override;
  PluginID GetPlugInID() const { return fPlugIn; }

 private:
  PluginID fPlugIn;
  ResID fTable;
};
