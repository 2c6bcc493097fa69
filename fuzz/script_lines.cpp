// Scripts are text files a user writes: any bytes must split into words or be refused with a
// reason, and what split must split the same once its words are quoted again. The numbers
// actions read are finite, in range exactly when no problem is said, and print back as what
// they were.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzMaxLen.h"
#include "hostscript/HostScript.h"

namespace {

void CheckNumber(const std::string& word) {
  double v = 0;
  const bool number = ParseNumber(word, &v);
  if (number && !std::isfinite(v)) __builtin_trap();
  double in = 0;
  const bool inRange = ParseNumber(word, -1000, 1000, &in);
  if (inRange != NumberProblem(word, -1000, 1000).empty()) __builtin_trap();
  const bool whole = ParseCount(word, -1000, 1000, &in);
  if (whole != NumberProblem(word, -1000, 1000, true).empty()) __builtin_trap();
  if (number) {
    double back = 0;
    if (!ParseNumber(FormatNumber(v), &back)) __builtin_trap();
    if (std::fabs(back - v) > 1e-9 * std::fabs(v) + 5e-7) __builtin_trap();
  }
}

// A tiny action table run over each line: every refusal says why.
struct Call : ScriptCall {
  bool HasDocument() const { return false; }
};
bool Move(Call& c) {
  double x = 0, y = 0;
  return c.Number(1, "x", -1000, 1000, &x) && c.Count(2, "count", 0, 99, &y);
}
bool Say(Call& c) {
  c.out << c.Rest(1);
  return true;
}
bool Open(Call&) { return true; }
const ScriptAction<Call> kActions[] = {
    {"move", "X COUNT", "", kAnyTime, Move},
    {"say", "WORDS", "", kAnyTime, Say},
    {"open", "", "", kNeedsDocument, Open},
};
const ScriptActionGroup<Call> kGroups[] = {{"", kActions}};

}  // namespace

OZ_FUZZ_MAX_LEN(16384)  // many lines, long quoted words

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> words;
    std::string error;
    if (!ScriptSplit(line, &words, &error)) {
      if (error.empty()) __builtin_trap();
      continue;
    }
    std::string again;
    for (const std::string& w : words) {
      if (w.find('"') != std::string::npos) __builtin_trap();
      again += (again.empty() ? "\"" : " \"") + w + "\"";
      CheckNumber(w);
    }
    std::vector<std::string> back;
    if (!ScriptSplit(again, &back, &error) || back != words) __builtin_trap();
    std::ostringstream out;
    std::string why;
    const bool ran = RunScriptLine<Call>(kGroups, "fuzz", line, &why, [&](const std::vector<std::string>& w,
                                                                           std::string* e) {
      return Call{{w, out, e}};
    });
    if (!ran && why.empty()) __builtin_trap();
  }
  return 0;
}
