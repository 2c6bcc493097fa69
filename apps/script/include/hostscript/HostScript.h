// The script layer of the host programs (idhost, xphost): one grammar for a script line, one
// action table per program that serves both the dispatch of a line and --help, one reader of
// the numbers a user types, and one run of a program over its script or -e actions.
//
// A line is words separated by spaces or tabs. Double quotes may open and close anywhere in a
// word and keep what they enclose, spaces included, as part of it ("" is an empty word); a
// word starting with # outside quotes starts a comment that ends the line. A line is UTF-8; a
// final CR (a script written with CR LF line ends) is no part of it. A line that breaks these
// rules, an unknown action and a failed action stop the run with "WHERE:LINE: reason" and exit
// status 1; a wrong command line is status 2.
//
// A host adds an action with one row in a table of its actions:
//
//   bool Swatch(IdHostCall& c) { ... return c.Fail("swatch: ..."); }
//   const IdHostAction kActions[] = {
//       {"swatch", "NAME C M Y K", "adds a process colour", kNeedsDocument, Swatch},
//   };
#pragma once
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

// ---- One line of a script.

// The words of a line; false with the reason in *error (a quote left open, bytes that are no
// UTF-8). An empty or comment line has no words.
bool ScriptSplit(const std::string& line, std::vector<std::string>* words, std::string* error);

// ---- Numbers, as every action reads and prints them.

// A finite number, all of the word: "12", "-3.5", "1e3", "0x1F".
bool ParseNumber(const std::string& s, double* v);
// A number within [lo, hi].
bool ParseNumber(const std::string& s, double lo, double hi, double* v);
// A whole number within [lo, hi].
bool ParseCount(const std::string& s, double lo, double hi, double* v);
template <class Whole>
bool ParseCount(const std::string& s, Whole lo, Whole hi, Whole* v) {
  double d = 0;
  if (!ParseCount(s, double(lo), double(hi), &d)) return false;
  *v = Whole(d);
  return true;
}
// Why the word is not a number (whole when `whole`) within [lo, hi], as the end of a
// sentence: "\"x\" is no number", "\"1e308\" is out of range (-1000 to 1000)"; "" when it is.
std::string NumberProblem(const std::string& s, double lo, double hi, bool whole = false);
// A number as actions print it: ten significant digits, no "-0".
std::string FormatNumber(double v);
// A whole number as actions print it, in decimal.
std::string FormatWhole(long v);
// A character's code as actions name it: U+0041, U+1F600.
std::string FormatCharCode(unsigned long c);
// A text as actions print it: in double quotes, a quote as \" and a CR as \r.
std::string FormatQuoted(const std::string& s);

// ---- Actions.

// Sets *error and returns false, for the helpers of actions that report through an error
// string: `return ScriptFail(error, "...")`.
inline bool ScriptFail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

// What an action is given. A host's call adds what its actions work on and says whether a
// document is open (HasDocument).
struct ScriptCall {
  const std::vector<std::string>& w;  // the words of the line; w[0] is the action's name
  std::ostream& out;                  // what the action prints
  std::string* error;                 // set by Fail

  size_t size() const { return w.size(); }
  // Sets the error and returns false, so a handler can `return c.Fail("...")`.
  bool Fail(const std::string& what) const { return ScriptFail(error, what); }
  // Word i as a number within [lo, hi] (whole ones for Count); false with the error
  // "ACTION: WHAT \"word\" is out of range (lo to hi)" or "... is no number".
  bool Number(size_t i, const char* what, double lo, double hi, double* v) const;
  bool Count(size_t i, const char* what, double lo, double hi, double* v) const;
  // Words from..end joined by single spaces.
  std::string Rest(size_t from) const;
};

enum ScriptNeeds : bool { kAnyTime = false, kNeedsDocument = true };

template <class Call>
struct ScriptAction {
  const char* name;
  const char* usage;  // the arguments after the name ("" for none); "\n" breaks a long one
  const char* help;   // what it does, for --help; "\n" starts a further line
  ScriptNeeds needs;  // kNeedsDocument: refused with "no document is open" when none is
  bool (*run)(Call&);  // false with the error set when it failed
};

template <class Call>
struct ScriptActionGroup {
  const char* heading;  // a line of --help before the group ("" for none)
  std::span<const ScriptAction<Call>> actions;
};

// One action's lines of --help.
void AppendScriptActionHelp(std::string* help, const char* name, const char* usage, const char* text);

// The actions' part of --help.
template <class Call>
std::string ScriptActionsHelp(std::span<const ScriptActionGroup<Call>> groups) {
  std::string help;
  for (const auto& g : groups) {
    if (g.heading && *g.heading) help += std::string(g.heading) + "\n";
    for (const auto& a : g.actions) AppendScriptActionHelp(&help, a.name, a.usage, a.help);
  }
  return help;
}

// The action of that name, or null.
template <class Call>
const ScriptAction<Call>* FindScriptAction(std::span<const ScriptActionGroup<Call>> groups, const std::string& name) {
  for (const auto& g : groups)
    for (const auto& a : g.actions)
      if (name == a.name) return &a;
  return nullptr;
}

// Runs one line: its words, its action from the groups, the call `make(words)` gives it.
// False with *error set when the line is malformed, names no action of `program` or the
// action failed.
template <class Call, class MakeCall>
bool RunScriptLine(std::span<const ScriptActionGroup<Call>> groups, const char* program, const std::string& line,
                   std::string* error, MakeCall make) {
  std::vector<std::string> w;
  if (!ScriptSplit(line, &w, error)) return false;
  if (w.empty()) return true;
  const ScriptAction<Call>* a = FindScriptAction(groups, w[0]);
  if (!a) {
    *error = "unknown action \"" + w[0] + "\" (" + program + " --help lists them)";
    return false;
  }
  Call call = make(w, error);
  if (a->needs == kNeedsDocument && !call.HasDocument()) return call.Fail(w[0] + ": no document is open");
  return a->run(call);
}

// ---- A program over a script.

struct ScriptProgram {
  const char* name;  // "idhost": starts what the program says of its command line
  std::string help;  // what --help prints (and a missing script shows)
  struct Option {
    const char* flag;   // "--plugins"
    const char* what;   // "a folder": said when its value is missing
    std::string* value;
  };
  std::vector<Option> options;
};

// The lines a run takes: a script file's, or the -e actions'; `where` names them in errors.
struct ScriptSource {
  std::vector<std::string> lines;
  std::string where;
};

enum : int { kScriptGoOn = -1 };
// Reads the command line `PROGRAM [OPTIONS] SCRIPT` or `PROGRAM [OPTIONS] -e ACTION ...`
// into *source (a script's UTF-8 signature dropped): kScriptGoOn, or the exit status to end
// with: 0 after --help, 2 for a wrong command line or a script that cannot be read (said on err).
int ReadScriptCommandLine(const ScriptProgram& program, int argc, char** argv, std::ostream& out,
                          std::ostream& err, ScriptSource* source);
// Runs the lines in order with run(line, &error) and stops at the first that fails, saying
// "WHERE:N: error" on err: 0, or 1 when one failed.
int RunScriptLines(const ScriptSource& source, std::ostream& err,
                   const std::function<bool(const std::string& line, std::string* error)>& run);
