// The idhost actions that update the front document from a data source and the data
// source from the document, through the catalog plug-in's update interface.
#include <unistd.h>

#include <climits>
#include <ostream>
#include <string>

#include "Actions.h"
#include "catalog/ITabulonUpdate.h"
#include "indesign/IApplication.h"

namespace {

// An empty path comes back empty and an absolute one unchanged. A relative one is joined to the
// working folder: with /tmp/job as that folder, data/a.txt becomes /tmp/job/data/a.txt. Nothing is
// resolved, so ".." stays in the result. When getcwd fails, the path comes back as given, still
// relative.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// The number goes into the request as it is, and Run tests it for 0 to know that a data file must
// follow. On an unknown word *kind is left unwritten.
bool Kind(const std::string& w, int32_t* kind) {
  if (w == "snapshot") *kind = 0;
  else if (w == "odbc") *kind = 1;
  else if (w == "filemaker") *kind = 2;
  else return false;
  return true;
}

// "update|extract KIND DESCRIPTOR [DATA] [options]".
bool Run(IdHostCall& c, int16_t opcode) {
  const std::string name = c.w[0];
  TabulonUpdateRequest r;
  r.opcode = opcode;
  if (c.size() < 3 || !Kind(c.w[1], &r.kind))
    return c.Fail(name + ": give the data source (snapshot, odbc or filemaker) and the data descriptor");
  r.descriptor = Absolute(c.w[2]);
  size_t i = 3;
  // Only a snapshot has a data file as its fourth word, so its options begin at word 4; those of
  // odbc and filemaker begin at word 3.
  if (r.kind == 0) {
    if (c.size() < 4) return c.Fail(name + ": give the snapshot's data file");
    r.data = Absolute(c.w[3]);
    i = 4;
  }
  // The options may come in any order, and a repeated map= or spread= replaces the earlier value.
  // A word that belongs to the other action, such as create in an update, matches no branch and
  // ends in the last error.
  for (; i < c.size(); ++i) {
    const std::string& w = c.w[i];
    double v = 0;
    if (w == "partial" && opcode != 2) {
      r.flags |= 4;
    } else if (w == "create" && opcode == 2) {
      r.flags |= 8;
    } else if (w == "keys" && opcode == 0) {
      // Only the request's opcode changes. The parameter stays 0, so partial is still accepted
      // after keys and the messages below still speak of an update.
      r.opcode = 1;
    } else if (w.compare(0, 4, "map=") == 0) {
      r.map = w.substr(4);
    } else if (w.compare(0, 7, "spread=") == 0) {
      // A call of two words is made up so that Count can check the number and report it under the
      // action's name. Spreads count from 1 on the line and from 0 in the request: spread=3 is
      // stored as 2.
      std::vector<std::string> one{name, w.substr(7)};
      ScriptCall n{one, c.out, c.error};
      if (!n.Count(1, "spread", 1, 1e6, &v)) return false;
      r.spread = int32_t(v) - 1;
    } else if (w.compare(0, 5, "item=") == 0) {
      if (!IdHostParseItem(c.db, w.substr(5), &r.item)) return c.Fail(name + ": \"" + w.substr(5) + "\" names no frame");
    } else if (w.compare(0, 5, "text=") == 0) {
      // The two end pointers must land exactly on the dash and on the end of the word. So
      // text=5-12 gives 5 and 12, while text=5x-12, text=-5-12 and text=12-5 are refused. Without
      // a dash the pointers stay null, which is why the test for the dash comes first.
      size_t dash = w.find('-', 5);
      char* e1 = nullptr;
      char* e2 = nullptr;
      long a = dash == std::string::npos ? -1 : std::strtol(w.c_str() + 5, &e1, 10);
      long b = dash == std::string::npos ? -1 : std::strtol(w.c_str() + dash + 1, &e2, 10);
      if (dash == std::string::npos || e1 != w.c_str() + dash || *e2 || a < 0 || b < a)
        return c.Fail(name + ": give the text range as text=START-END");
      r.start = a;
      r.end = b;
    } else {
      return c.Fail(name + ": \"" + w + "\" is no option of " + name);
    }
  }
  // Checked after the loop, because item= may come behind text= on the line.
  if (r.start >= 0 && !r.item.IsValid()) return c.Fail(name + ": text= needs item=");
  InterfacePtr<ITabulonUpdate> update(static_cast<ITabulonUpdate*>(QuerySessionPreferences(IID_ITABULONUPDATE)));
  if (!update) return c.Fail(name + ": the catalog plug-in is not loaded");
  TabulonUpdateResult result = update->Update(c.db, r);
  if (!result.error.empty()) {
    if (!result.summary.empty()) c.out << result.summary << "\n";
    return c.Fail(name + ": " + result.error);
  }
  c.out << (opcode == 2 ? "extracted " : "updated ") << result.count << " link(s)" << (result.walked ? "" : ", stopped")
        << "\n";
  if (!result.summary.empty()) {
    // The summary as the log gives it: its lines end with returns.
    std::string s = result.summary;
    for (char& ch : s)
      if (ch == '\r') ch = '\n';
    while (!s.empty() && s.back() == '\n') s.pop_back();
    c.out << "log: " << s << "\n";
  }
  // The count and the log are already printed here, so a run that fails in this or the next checks
  // still shows how far it came.
  if (!result.walked) return c.Fail(name + ": the walk stopped (see the log)");
  // The walk logs a link it could not write and goes on: the data then lacks that edit.
  if (opcode == 2 && result.errors)
    return c.Fail(name + ": " + FormatWhole(result.errors) + " error(s) kept links from being written (see the log)");
  if (!result.closed && opcode == 2)
    return c.Fail(name + ": the data snapshot " + c.w[3] + " was not written back (see the log)");
  return true;
}

const IdHostAction kActions[] = {
    {"update", "snapshot|odbc|filemaker DESCRIPTOR [DATA] [spread=N] [item=ITEM\n[text=START-END]] [partial] [keys] [map=MAP]",
     "reads every link's field from the data source into the front\ndocument (a spread, a frame or a text range of it), in one\nundo step; keys replaces record keys from data instead",
     kNeedsDocument, [](IdHostCall& c) { return Run(c, 0); }},
    {"extract", "snapshot|odbc|filemaker DESCRIPTOR [DATA] [spread=N] [item=ITEM\n[text=START-END]] [create] [map=MAP]",
     "writes every link's content of the front document into its\nrecord; create makes missing records; a snapshot is written\nback", kNeedsDocument, [](IdHostCall& c) { return Run(c, 2); }},
};

}  // namespace

IdHostActionGroup CatalogUpdateActions() { return {"catalog updates:", kActions}; }
