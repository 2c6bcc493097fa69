// The host's current targets as a plug-in's selection manager reads them, by kind: what
// idhost prints as the selection, and what tests of the layers install as the manager.
#pragma once
#include "indesign/ISelectionManager.h"
#include "oz/OzSelection.h"

class HostSelectionMgr : public OzSelectionMgr {
 public:
  void GetSelection(OzSelection* s) const override {
    s->Clear();
    ISelectionManager* sel = SelectionUtils::GetActiveSelection();
    InterfacePtr<IPMUnknown> concrete(sel ? sel->QueryConcreteSelection() : nullptr);
    if (InterfacePtr<ILayoutTarget> t(concrete, ILayoutTarget::kDefaultIID); t) s->Add(t.get());
    if (InterfacePtr<ITextTarget> t(concrete, ITextTarget::kDefaultIID); t) s->Add(t.get());
    if (InterfacePtr<ITableTarget> t(concrete, ITableTarget::kDefaultIID); t) s->Add(t.get());
  }
};
