/*
 * Records the error codes passed to xtdisplayerror, in order, until they are reset; nothing is
 * drawn.
 */
#include "xpress/XPErrorDisplay.h"

namespace {
std::vector<OSErr>& Shown() {
  static std::vector<OSErr> shown;
  return shown;
}
}  // namespace

void xtdisplayerror(OSErr err) { Shown().push_back(err); }
const std::vector<OSErr>& OzXPDisplayedErrors() { return Shown(); }
void OzXPResetDisplayedErrors() { Shown().clear(); }
