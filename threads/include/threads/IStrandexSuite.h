// The plug-in's selection suite: on the selection an abstract suite that asks the concrete
// suites of what is selected (page items, or a text range). Page insertion asks it where the
// user's typing is, to bring a new page into view.
#pragma once
#include "indesign/IDataBase.h"
#include "threads/StrandexID.h"

class IStrandexSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISTRANDEXSUITE;
  // Whether the selected text lies in the story of the frame list (of that database).
  virtual bool16 IsTextFocusInFrameList(const UIDRef& frameList) const = 0;
};
