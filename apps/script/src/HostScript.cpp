// The script layer of the host programs: the line grammar, numbers, --help and the run.
#include "hostscript/HostScript.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "mac/UnicodeUtilities.h"

namespace {

constexpr size_t kHelpColumn = 28;  // where an action's description starts

// A text with n newlines gives n + 1 pieces, so an empty text still gives one empty piece and a
// caller may read element 0 without a check.
void SplitLines(const char* text, std::vector<std::string>* lines) {
  for (const char* p = text;;) {
    const char* nl = std::strchr(p, '\n');
    lines->emplace_back(p, nl ? size_t(nl - p) : std::strlen(p));
    if (!nl) break;
    p = nl + 1;
  }
}

// The offset of the first byte that starts no well-formed UTF-8 character, or npos.
size_t FirstNonUTF8(const std::string& s) {
  const UInt8* p = reinterpret_cast<const UInt8*>(s.data());
  for (size_t i = 0; i < s.size();) {
    int32_t width = 0;
    // The decoder is told how many bytes are left, so a character cut short by the end of the text
    // is reported at its first byte, not read past the end.
    if (OzUTF8Decode(p + i, int64_t(s.size() - i), &width) < 0) return i;
    i += size_t(width);
  }
  return std::string::npos;
}

}  // namespace

// A quote toggles a mode and does not delimit a word, so x"y z"w is the one word "xy zw". A blank
// line or a mere comment succeeds with no words.
bool ScriptSplit(const std::string& line, std::vector<std::string>* words, std::string* error) {
  words->clear();
  size_t n = line.size();
  // Script files are read in binary and cut at \n, so a line of a CRLF file still ends in \r; left
  // in, it would become part of the last word.
  if (n && line[n - 1] == '\r') n--;
  std::string text = line.substr(0, n);
  if (size_t bad = FirstNonUTF8(text); bad != std::string::npos) {
    char why[64];
    std::snprintf(why, sizeof why, "the line is not UTF-8 (byte %zu is %02X)", bad + 1, unsigned(UInt8(text[bad])));
    *error = why;
    return false;
  }
  std::string w;
  // any records that a word has begun, which w.empty() could not tell: "" begins a word without
  // adding a character and must still be pushed.
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) words->push_back(w);
      w.clear();
      any = false;
    } else if (!quoted && c == '#' && !any) {
      // # starts a comment just where a word would begin: a#b stays one word, and so does "#c",
      // whose opening quote has already set any.
      break;
    } else {
      w += c;
      any = true;
    }
  }
  if (quoted) {
    *error = "a double quote is left open";
    return false;
  }
  if (any) words->push_back(w);
  return true;
}

bool ParseNumber(const std::string& s, double* v) {
  // strtod skips leading white space by itself, so " 1" would pass as a number without this test.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  // strtod must have stopped at the terminator: for 12pt it stops at the p. isfinite then refuses
  // inf and nan, and also 1e999, which overflows to infinity. *v is written even when the answer
  // is false.
  return end && *end == 0 && std::isfinite(*v);
}

bool ParseNumber(const std::string& s, double lo, double hi, double* v) {
  return ParseNumber(s, v) && *v >= lo && *v <= hi;
}

// Whole is judged by value, not by spelling: 1e3 and 2.0 pass, 2.5 fails since its floor is 2.
bool ParseCount(const std::string& s, double lo, double hi, double* v) {
  return ParseNumber(s, lo, hi, v) && *v == std::floor(*v);
}

// Makes the same tests as ParseNumber and ParseCount, but names the first that fails: not a
// number, not whole, out of range. An empty result means the word fits.
std::string NumberProblem(const std::string& s, double lo, double hi, bool whole) {
  double v = 0;
  if (!ParseNumber(s, &v)) return "\"" + s + "\" is no number";
  if (whole && v != std::floor(v)) return "\"" + s + "\" is no whole number";
  if (v < lo || v > hi) return "\"" + s + "\" is out of range (" + FormatNumber(lo) + " to " + FormatNumber(hi) + ")";
  return "";
}

std::string FormatNumber(double v) {
  std::ostringstream o;
  // Values that round to nothing, -0 among them, print as a plain 0 instead of -0 or 1e-07. Ten
  // digits hide binary noise: 0.1 + 0.2 prints as 0.3.
  o << std::setprecision(10) << (std::fabs(v) < 5e-7 ? 0.0 : v);
  return o.str();
}

// Not std::to_string: that would put a library function in the program's export table.
std::string FormatWhole(long v) {
  char b[24];
  std::snprintf(b, sizeof b, "%ld", v);
  return b;
}

std::string FormatCharCode(unsigned long c) {
  char b[24];
  std::snprintf(b, sizeof b, "U+%04lX", c);
  return b;
}

std::string FormatQuoted(const std::string& s) {
  std::string q = "\"";
  // A carriage return is written as \r, so text with paragraph returns stays on one line of
  // output.
  for (char c : s) q += c == '\r' ? std::string("\\r") : c == '"' ? std::string("\\\"") : std::string(1, c);
  return q + "\"";
}

bool ScriptCall::Number(size_t i, const char* what, double lo, double hi, double* v) const {
  if (i >= w.size()) return Fail(w[0] + ": give " + what);
  // NumberProblem parses into a variable of its own, so *v keeps its old value when the word is
  // refused.
  std::string problem = NumberProblem(w[i], lo, hi);
  if (!problem.empty()) return Fail(w[0] + ": " + what + " " + problem);
  return ParseNumber(w[i], v);
}

bool ScriptCall::Count(size_t i, const char* what, double lo, double hi, double* v) const {
  if (i >= w.size()) return Fail(w[0] + ": give " + what);
  std::string problem = NumberProblem(w[i], lo, hi, true);
  if (!problem.empty()) return Fail(w[0] + ": " + what + " " + problem);
  return ParseNumber(w[i], v);
}

// Words are joined by one space whatever stood between them; spaces inside quotes survive, as they
// are part of a word. A from past the end gives an empty text.
std::string ScriptCall::Rest(size_t from) const {
  std::string text;
  for (size_t i = from; i < w.size(); i++) text += (i > from ? " " : "") + w[i];
  return text;
}

void AppendScriptActionHelp(std::string* help, const char* name, const char* usage, const char* text) {
  std::vector<std::string> u, t;
  SplitLines(usage, &u);
  SplitLines(text, &t);
  std::string line = std::string("  ") + name + (u[0].empty() ? "" : " " + u[0]);
  // Each pass writes the line before it, so the last usage line is still unwritten after the loop
  // and the description can join it.
  for (size_t i = 1; i < u.size(); i++) {
    *help += line + "\n";
    line = "      " + u[i];
  }
  size_t k = 0;
  // "  say TEXT" has 10 characters and gets 18 spaces before its description. A usage line of 28
  // characters or more stands alone, and the whole description follows below it.
  if (line.size() < kHelpColumn) {
    line.resize(kHelpColumn, ' ');
    line += t[k++];
  }
  *help += line + "\n";
  for (; k < t.size(); k++) *help += std::string(kHelpColumn, ' ') + t[k] + "\n";
}

// Gives 0 once help is printed, 2 for a wrong command line, and kScriptGoOn when source is filled
// and the caller should run it. Option values are stored as they are met, so they may be set even
// if a later argument fails.
int ReadScriptCommandLine(const ScriptProgram& program, int argc, char** argv, std::ostream& out,
                          std::ostream& err, ScriptSource* source) {
  const std::string me = program.name;
  std::vector<std::string> actions;
  std::string script;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out << program.help;
      return 0;
    }
    if (arg == "-e") {
      if (i + 1 >= argc) {
        err << me << ": -e needs a value (an action)\n";
        return 2;
      }
      // The value is taken whatever it looks like, so it may itself begin with a dash.
      actions.emplace_back(argv[++i]);
      continue;
    }
    const ScriptProgram::Option* option = nullptr;
    for (const auto& o : program.options)
      if (arg == o.flag) option = &o;
    if (option) {
      if (i + 1 >= argc) {
        err << me << ": " << arg << " needs a value (" << option->what << ")\n";
        return 2;
      }
      *option->value = argv[++i];
      continue;
    }
    if (arg.rfind("-", 0) == 0) {
      err << me << ": unknown option \"" << arg << "\" (" << me << " --help lists them)\n";
      return 2;
    }
    if (!script.empty()) {
      err << me << ": give one script; \"" << arg << "\" is a second\n";
      return 2;
    }
    script = arg;
  }
  if (script.empty() && actions.empty()) {
    err << program.help;
    return 2;
  }
  if (!script.empty() && !actions.empty()) {
    err << me << ": give a script or -e actions, not both\n";
    return 2;
  }
  source->lines = actions;
  source->where = "-e";
  if (script.empty()) return kScriptGoOn;
  // A missing script and a folder are told apart before opening, because a stream that fails to
  // open gives no reason and some systems let a folder be opened.
  struct stat st;
  if (stat(script.c_str(), &st) != 0) {
    err << me << ": there is no script \"" << script << "\"\n";
    return 2;
  }
  if (S_ISDIR(st.st_mode)) {
    err << me << ": \"" << script << "\" is a folder, not a script\n";
    return 2;
  }
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    err << me << ": cannot read \"" << script << "\"\n";
    return 2;
  }
  for (std::string line; std::getline(in, line);) source->lines.push_back(line);
  if (in.bad()) {
    err << me << ": cannot read \"" << script << "\"\n";
    return 2;
  }
  // A UTF-8 signature would otherwise become part of the first word, and its action would be
  // unknown.
  if (!source->lines.empty() && source->lines[0].rfind("\xEF\xBB\xBF", 0) == 0) source->lines[0].erase(0, 3);
  source->where = script;
  return kScriptGoOn;
}

// Stops at the first line that fails, so later lines are not run. Lines count from 1 in the
// message: the second -e action is reported as -e:2.
int RunScriptLines(const ScriptSource& source, std::ostream& err,
                   const std::function<bool(const std::string& line, std::string* error)>& run) {
  for (size_t i = 0; i < source.lines.size(); i++) {
    std::string error;
    if (!run(source.lines[i], &error)) {
      err << source.where << ":" << i + 1 << ": " << error << "\n";
      return 1;
    }
  }
  return 0;
}
