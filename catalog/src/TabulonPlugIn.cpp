// The catalog plug-in object: registers the plug-in's classes with the host when the host
// loads the module.
#include "catalog/TabulonPlugIn.h"

#include "CatalogInternal.h"

namespace tabulon {
void RegisterAll(PluginID owner) {
  RegisterPrefs(owner);
  RegisterLinkTags(owner);
  RegisterDocumentData(owner);
}
}  // namespace tabulon

TabulonPlugIn::TabulonPlugIn() : PlugIn(kTabulonPluginID) {}

void TabulonPlugIn::Register() { tabulon::RegisterAll(GetPluginID()); }

bool16 TabulonPlugIn::Load(ISession* session) { return PlugIn::Load(session); }

void TabulonPlugIn::Unload() { PlugIn::Unload(); }
