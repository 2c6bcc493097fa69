// Inside the text-thread plug-in: registration of its parts.
#pragma once
#include "indesign/IDTypes.h"

namespace strandex {

// Registers the implementations, classes and add-ins of each part under the plug-in's id.
void RegisterThreadModel(PluginID owner);
void RegisterThreadCommands(PluginID owner);
void RegisterThreadManager(PluginID owner);
// The document observer (DocThreadObserver.h) and the document responder that attaches it.
void RegisterDocThreadObserver(PluginID owner);
void RegisterDocResponder(PluginID owner);
// The selection suite (StrandexSuites.cpp).
void RegisterStrandexSuites(PluginID owner);
// All of the above: what the plug-in's Register does.
void RegisterAll(PluginID owner);

}  // namespace strandex
