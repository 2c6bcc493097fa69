// ITabulonSuite: the catalog selection suite. The abstract suite on the selection forwards
// each call to the concrete suites of what is selected (page items, a text range, table
// cells). An empty link (set name starting with 0) given to ApplyTag removes links.
#pragma once
#include "catalog/TabulonID.h"
#include "engine/tbxkeyfield.h"
#include "indesign/IDataBase.h"
#include "indesign/IPMUnknown.h"

class OzSelection;

class ITabulonSuite : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ITABULONSUITE;
  virtual bool16 CanClearSelectionLinks() const = 0;
  virtual ErrorCode ClearSelectionLinks() const = 0;
  virtual bool16 CanExtractSelection() const = 0;
  virtual void ExtractSelection(OzSelection* selection) const = 0;  // adds this selection
  virtual void GetTags(K2Vector<tbx_keyfield>& tags) const = 0;     // appends the links found
  virtual bool16 CanApplyTag() const = 0;
  // extend: re-linking part of a linked text run re-links the whole run.
  virtual ErrorCode ApplyTag(const tbx_keyfield& tag, short extend) const = 0;
};
