// The catalog plug-in object: registers the plug-in's classes with the host when the host
// loads the module.
#include "catalog/TabulonPlugIn.h"

#include <cstdlib>
#include <string>

#include "CatalogInternal.h"
#include "engine/tbx_front.h"
#include "indesign/StringKeyTable.h"
#include "mac/Resources.h"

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
  tabulon::RegisterStartup(GetPluginID());
  K2AddStringKeyTable(GetPluginID(), kTabulonStringKeys);
}

namespace {
// The engine's texts (its messages, prompts and dialogs) beside the plug-in's own.
SInt16 gEngineTexts = -1;
}  // namespace

bool16 TabulonPlugIn::Load(ISession* session) {
  if (!PlugIn::Load(session)) return false;
  const char* dir = std::getenv("OZ_RESOURCE_DIR");
  if (gEngineTexts < 0) gEngineTexts = OzOpenResFileAtPath((std::string(dir ? dir : OZ_RESOURCE_DIR) + "/engine.rsrc").c_str(), fsRdPerm);
  return tbx_init() ? true : false;
}

void TabulonPlugIn::Unload() {
  tbx_exit();
  if (gEngineTexts >= 0) CloseResFile(gEngineTexts);
  gEngineTexts = -1;
  PlugIn::Unload();
}
