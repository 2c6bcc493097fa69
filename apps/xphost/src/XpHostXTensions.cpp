// The host's XTensions: the modules of the XTensions folder loaded and started as the host
// starts them (entry points, then hooks, set-up, language and menus), idle time, and their
// deactivation at the end.
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "xphost/XpHost.h"
#include "xpress/XPEntry.h"

bool XpHostStartXTensions(const std::string& folder, std::ostream& out, std::ostream& err) {
  std::string error;
  const SInt32 loaded = OzXPLoadXTensionFolder(folder, &error);
  if (!error.empty()) err << "xphost: " << error << "\n";
  if (loaded == 0) {
    err << "xphost: no XTension could be loaded from \"" << folder << "\"\n";
    return false;
  }
  std::vector<SInt32> failed;
  const SInt32 started = OzXPStartXTensions(&failed);
  out << "xtensions: " << loaded << " loaded, " << started << " set up\n";
  for (SInt32 result : failed) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", unsigned(result));
    err << "xphost: an XTension's set-up failed with " << code << ": it stays inactive\n";
  }
  return started == loaded;
}

void XpHostIdle() { OzXPSendCallback(kXPCBIdle, nullptr); }

void XpHostStopXTensions() { OzXPStopXTensions(); }
