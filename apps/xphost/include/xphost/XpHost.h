// The QuarkXPress host program: runs host actions, one a line, from a script file or the
// command line, over the XTension host substitute and the XTension's utility layer, and
// prints what happened. `xphost --help` lists the actions.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// The whole program; 0 when every action succeeded, 1 when one failed (its line is
// named), 2 for a wrong command line.
int XpHostMain(int argc, char** argv, std::ostream& out, std::ostream& err);

// The XTensions of a folder loaded and set up (what failed goes to err); idle time sent to
// them; their deactivation.
bool XpHostStartXTensions(const std::string& folder, std::ostream& out, std::ostream& err);
void XpHostIdle();
void XpHostStopXTensions();

// One run of actions against the host.
class XpHostScript {
 public:
  explicit XpHostScript(std::ostream& out) : mOut(out) {}
  // Runs one action line; false with *error set when it failed.
  bool Run(const std::string& line, std::string* error);
  static const char* Help();

 private:
  std::ostream& mOut;
};
