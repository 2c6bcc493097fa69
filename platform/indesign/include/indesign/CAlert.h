// The host's alerts. Nothing is shown here: every alert is recorded, in order, so that
// tests and the host programs can see what the user would have been told.
#pragma once
#include "indesign/K2Export.h"
#include <cstdint>
#include <string>
#include <vector>

class PMString;

class K2_API CAlert {
 public:
  // Shows the error alert with its one OK button; returns the button hit (1).
  static int16_t ErrorAlert(const PMString& message);
};

// One recorded alert: its kind ("error") and its text in UTF-8.
struct OzRecordedAlert {
  std::string kind;
  std::string text;
};

// Substitute controls.
K2_API const std::vector<OzRecordedAlert>& OzRecordedAlerts();
K2_API void OzClearRecordedAlerts();
