// The selection suite's three implementations: the abstract one on the selection, the
// layout one (selected frames hold no text focus) and the text one (a range of a story).
#include "StrandexInternal.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/K2Registry.h"
#include "threads/IStrandexSuite.h"

namespace strandex {

namespace {

// Holds no focus logic of its own: it passes the question to the concrete suites of the selection
// and is true as soon as one of them answers true.
class StrandexSuiteASB : public CPMUnknown<IStrandexSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 IsTextFocusInFrameList(const UIDRef& frameList) const override {
    return SelectionSuites::AnyCSBSupports<IStrandexSuite>(
        this, [&](IStrandexSuite* s) { return s->IsTextFocusInFrameList(frameList) != 0; });
  }
};

class StrandexSuiteLayoutCSB : public CPMUnknown<IStrandexSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 IsTextFocusInFrameList(const UIDRef&) const override { return false; }
};

// Finds the story through the text target of the selection and compares that story's frame list
// with the one asked about. Without a target or story the answer is false.
class StrandexSuiteTextCSB : public CPMUnknown<IStrandexSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 IsTextFocusInFrameList(const UIDRef& frameList) const override {
    InterfacePtr<ITextTarget> target(this, ITextTarget::kDefaultIID);
    InterfacePtr<ITextModel> story(target ? target->QueryTextModel() : nullptr);
    if (!story) return false;
    // The database is compared as well, because a UID is unique only within its own database and
    // two open documents can use the same number.
    return story->GetFrameListUID() == frameList.GetUID() && ::GetDataBase(story.get()) == frameList.GetDataBase();
  }
};

}  // namespace

// All three classes are added under the same interface ID, each to a different suite boss, which
// lets the abstract suite reach the layout and text ones through IStrandexSuite.
void RegisterStrandexSuites(PluginID owner) {
  using M = K2ObjectModel;
  M::RegisterAddIn(kIntegratorSuiteBoss, {K2Impl<StrandexSuiteASB>(IID_ISTRANDEXSUITE, kStrandexSuiteASBImpl)}, owner);
  M::RegisterAddIn(kLayoutSuiteBoss, {K2Impl<StrandexSuiteLayoutCSB>(IID_ISTRANDEXSUITE, kStrandexSuiteLayoutCSBImpl)},
                   owner);
  M::RegisterAddIn(kTextSuiteBoss, {K2Impl<StrandexSuiteTextCSB>(IID_ISTRANDEXSUITE, kStrandexSuiteTextCSBImpl)},
                   owner);
}

}  // namespace strandex
