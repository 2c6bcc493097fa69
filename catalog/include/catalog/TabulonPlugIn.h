// Tabulon's plug-in object. The module's one entry point hands it to the host, which calls
// Register, then Load; Unload when the host quits.
#pragma once
#include "catalog/TabulonID.h"
#include "indesign/PlugIn.h"

class TabulonPlugIn : public PlugIn {
 public:
  TabulonPlugIn();
  void Register() override;
  bool16 Load(ISession* session) override;
  void Unload() override;
  void FixUpData(IDocument*) override {}
};
