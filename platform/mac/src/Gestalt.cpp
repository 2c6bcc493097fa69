/*
 * Answers selector queries from one process-wide table, created with its defaults on first use.
 * Setting and removing change that table for later queries until a reset restores the defaults; an
 * absent selector is an error.
 */
#include "mac/Gestalt.h"

#include <map>

#include "mac/MacErrors.h"

namespace {

std::map<OSType, SInt32> Defaults() {
  return {{gestaltSystemVersion, 0x104B}, {gestaltAppleEventsAttr, 1}};
}

std::map<OSType, SInt32>& Answers() {
  static std::map<OSType, SInt32> answers = Defaults();
  return answers;
}

}  // namespace

OSErr Gestalt(OSType selector, SInt32* response) {
  if (!response) return paramErr;
  auto it = Answers().find(selector);
  if (it == Answers().end()) return gestaltUndefSelectorErr;
  *response = it->second;
  return noErr;
}

void OzGestaltSet(OSType selector, SInt32 response) { Answers()[selector] = response; }
void OzGestaltRemove(OSType selector) { Answers().erase(selector); }
void OzGestaltReset() { Answers() = Defaults(); }
