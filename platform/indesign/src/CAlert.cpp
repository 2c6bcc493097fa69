/*
 * Records error alerts as UTF-8 text in one list for the whole process, which callers can read
 * back or clear.
 */
#include "indesign/CAlert.h"

#include "indesign/PMString.h"

namespace {
std::vector<OzRecordedAlert>& Recorded() {
  static std::vector<OzRecordedAlert> alerts;
  return alerts;
}
}  // namespace

// The host translates a translatable message before showing it.
int16_t CAlert::ErrorAlert(const PMString& message) {
  // A copy, because Translate changes the string and the caller's message must stay as it is.
  PMString shown = message;
  if (shown.GetTranslatable()) shown.Translate();
  Recorded().push_back(OzRecordedAlert{"error", shown.GetUTF8()});
  return 1;
}

const std::vector<OzRecordedAlert>& OzRecordedAlerts() { return Recorded(); }

void OzClearRecordedAlerts() { Recorded().clear(); }
