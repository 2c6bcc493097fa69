// Strandex's plug-in object. The module's one entry point hands it to the host, which calls
// Register, then Load; Unload when the host quits.
#pragma once
#include "indesign/PlugIn.h"
#include "threads/StrandexID.h"

class StrandexPlugIn : public PlugIn {
 public:
  StrandexPlugIn();
  void Register() override;
};

// The module's one instance of the plug-in (defined with the module's entry point).
StrandexPlugIn* GetPlugIn();
