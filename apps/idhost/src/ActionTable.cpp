// The one table of idhost's actions, by topic, and the numbers every action reads and prints.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "Actions.h"

namespace {

constexpr size_t kHelpColumn = 28;  // where an action's description starts

void SplitLines(const char* text, std::vector<std::string>* lines) {
  for (const char* p = text;;) {
    const char* nl = std::strchr(p, '\n');
    lines->emplace_back(p, nl ? size_t(nl - p) : std::strlen(p));
    if (!nl) break;
    p = nl + 1;
  }
}

}  // namespace

bool ParseNumber(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == 0 && std::isfinite(*v);
}

bool ParseCount(const std::string& s, double lo, double hi, double* v) {
  return ParseNumber(s, v) && *v >= lo && *v <= hi && *v == std::floor(*v);
}

std::string FormatNumber(double v) {
  std::ostringstream o;
  o << std::setprecision(10) << (std::fabs(v) < 5e-7 ? 0.0 : v);
  return o.str();
}

std::span<const IdHostActionGroup> IdHostActionGroups() {
  static const IdHostActionGroup groups[] = {
      // ---- host documents and plug-ins
      DocumentActions(),
      PlugInActions(),
      // ---- page items
      ItemActions(),
      ContentActions(),
      // ---- host tagged text
      TaggedTextActions(),
      // ---- answers to dialogs
      DialogActions(),
      // ---- styles and text formatting
      StyleActions(),
      // ---- stories and the selection
      StoryActions(),
      // ---- catalog plug-in
      CatalogActions(),
      CatalogTextActions(),
  };
  return groups;
}

const IdHostAction* FindIdHostAction(const std::string& name) {
  for (const IdHostActionGroup& g : IdHostActionGroups())
    for (const IdHostAction& a : g.actions)
      if (name == a.name) return &a;
  return nullptr;
}

std::string IdHostActionsHelp() {
  std::string help;
  for (const IdHostActionGroup& g : IdHostActionGroups()) {
    if (g.heading && *g.heading) help += std::string(g.heading) + "\n";
    for (const IdHostAction& a : g.actions) {
      std::vector<std::string> usage, text;
      SplitLines(a.usage, &usage);
      SplitLines(a.help, &text);
      std::string line = std::string("  ") + a.name + (usage[0].empty() ? "" : " " + usage[0]);
      for (size_t i = 1; i < usage.size(); i++) {
        help += line + "\n";
        line = "      " + usage[i];
      }
      size_t t = 0;
      if (line.size() < kHelpColumn) {
        line.resize(kHelpColumn, ' ');
        line += text[t++];
      }
      help += line + "\n";
      for (; t < text.size(); t++) help += std::string(kHelpColumn, ' ') + text[t] + "\n";
    }
  }
  return help;
}
