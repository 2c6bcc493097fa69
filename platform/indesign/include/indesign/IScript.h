// Script objects and their labels.
//
// A page item is its own script object (IScript), unless it carries IScriptObjectLink,
// which names the object whose IScript serves instead. Labels are strings under keys;
// the default label is the one users see as an item's label. Labels change only through
// IScriptUtils, which processes kSetScriptLabelCmdBoss (item list: the script object;
// IStringData the value, IStringData under IID_ISCRIPTLABELKEY the key).
#pragma once
#include <vector>

#include "indesign/HostIDs.h"
#include "indesign/IDataBase.h"
#include "indesign/PMString.h"
#include "indesign/IGenericData.h"

class IScript : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISCRIPT;
  // False when there is no label under the key (the value is left alone).
  virtual bool GetLabel(const PMString& key, PMString& value) const = 0;
  virtual void SetLabel(const PMString& key, const PMString& value) = 0;
};

class IScriptObjectLink : public IValueData<UID> {
 public:
  static constexpr PMIID kDefaultIID = IID_ISCRIPTOBJECTLINK;
  UID GetScriptObjectUID() const { return Get(); }
  void SetScriptObjectUID(UID uid) { Set(uid); }
};

namespace IScriptLabel {
inline const char* const kDefaultScriptLabelKey = "Label";
}

// A scripting engine's context: which client's engine runs a property change.
struct ScriptEngineContext {
  uint32 client = 0;
  bool IsValid() const { return client != 0; }
};
constexpr uint32 kScriptingClient = 0x19801;

struct ScriptProperty {
  PMString key;
  PMString value;
};

class K2_API IScriptUtils {
 public:
  // The context of a client's scripting engine; invalid for a client without one.
  static ScriptEngineContext GetEngineContext(uint32 client);
  // Sets the properties on the target in one command: kSuccess, or the command's error
  // (left set for the caller, as the host leaves it).
  static ErrorCode SetProperties(const ScriptEngineContext& context, IScript* target,
                                 const std::vector<ScriptProperty>& properties);
  // Whether the request being carried out comes from a script (a document a script makes is
  // the script's to set up).
  static bool16 IsScriptRequest();
};
// Substitute control: the requests from here on come from a script (or no longer do).
K2_API void OzSetScriptRequest(bool fromScript);
