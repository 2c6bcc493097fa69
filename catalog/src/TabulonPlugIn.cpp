// The catalog plug-in object: registers the plug-in's classes with the host when the host
// loads the module.
#include "catalog/TabulonPlugIn.h"

#include "CatalogInternal.h"
#include "indesign/StringKeyTable.h"

namespace tabulon {
void RegisterAll(PluginID owner) {
  RegisterPrefs(owner);
  RegisterLinkTagValues(owner);
  RegisterLinkTags(owner);
  RegisterDocumentData(owner);
  RegisterLinkMarkers(owner);
  RegisterSelectionSuites(owner);
  RegisterUpdate(owner);
}
}  // namespace tabulon

TabulonPlugIn::TabulonPlugIn() : PlugIn(kTabulonPluginID) {}

void TabulonPlugIn::Register() {
  tabulon::RegisterAll(GetPluginID());
  K2AddStringKeyTable(GetPluginID(), kTabulonStringKeys);
}

bool16 TabulonPlugIn::Load(ISession* session) { return PlugIn::Load(session); }

void TabulonPlugIn::Unload() { PlugIn::Unload(); }
