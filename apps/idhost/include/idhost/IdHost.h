// The host program: runs host actions, one a line, from a script file or the command line,
// and prints what the plug-ins and the host reported. `idhost --help` lists the actions.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

// The whole program; 0 when every action succeeded, 1 when one failed (its line is
// named), 2 for a wrong command line.
int IdHostMain(int argc, char** argv, std::ostream& out, std::ostream& err);

// One run of actions against the host.
class IdHostScript {
 public:
  explicit IdHostScript(std::ostream& out) : mOut(out) {}
  // Runs one action line; false with *error set when it failed.
  bool Run(const std::string& line, std::string* error);
  static std::vector<std::string> Split(const std::string& line);  // words, "quoted words"
  static const char* Help();

 private:
  std::ostream& mOut;
};
