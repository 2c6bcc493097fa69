// The text-thread plug-in object: registers the plug-in's classes and its string keys when
// the host loads the module.
#include "threads/StrandexPlugIn.h"

#include "StrandexInternal.h"
#include "indesign/StringKeyTable.h"

namespace strandex {
void RegisterAll(PluginID owner) {
  RegisterThreadModel(owner);
  RegisterThreadCommands(owner);
  RegisterThreadManager(owner);
  RegisterDocThreadObserver(owner);
  RegisterDocResponder(owner);
  RegisterStrandexSuites(owner);
}
}  // namespace strandex

StrandexPlugIn::StrandexPlugIn() : PlugIn(kStrandexPluginID) {}

void StrandexPlugIn::Register() {
  strandex::RegisterAll(GetPluginID());
  K2AddStringKeyTable(GetPluginID(), kStrandexStringKeys);
}
