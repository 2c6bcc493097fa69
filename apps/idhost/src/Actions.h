// idhost's actions: one table serves both the dispatch of a script line and --help.
//
// Each topic keeps its actions in a table of its own source file and returns it from one
// function, listed once in ActionTable.cpp:
//
//   namespace {
//   bool Swatch(IdHostCall& c) { ... return c.Fail("swatch: ..."); }
//   const IdHostAction kActions[] = {
//       {"swatch", "NAME C M Y K", "adds a process colour", kNeedsDocument, Swatch},
//   };
//   }  // namespace
//   IdHostActionGroup SwatchActions() { return {"swatches:", kActions}; }
#pragma once
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "indesign/IDTypes.h"

class IDataBase;

// What an action is given. Words in double quotes arrive as one word, without the quotes.
struct IdHostCall {
  const std::vector<std::string>& w;  // the words of the line; w[0] is the action's name
  std::ostream& out;                  // what the action prints
  std::string* error;                 // set by Fail
  IDataBase* db;                      // the front document's; never null for kNeedsDocument

  size_t size() const { return w.size(); }
  // Sets the error and returns false, so a handler can `return c.Fail("...")`.
  bool Fail(const std::string& what) const {
    *error = what;
    return false;
  }
};

enum IdHostNeeds : bool { kAnyTime = false, kNeedsDocument = true };

struct IdHostAction {
  const char* name;
  const char* usage;  // the arguments after the name ("" for none); "\n" breaks a long one
  const char* help;   // what it does, for --help; "\n" starts a further line
  IdHostNeeds needs;  // kNeedsDocument: refused with "no document is open" when none is
  bool (*run)(IdHostCall&);  // false with the error set when it failed
};

struct IdHostActionGroup {
  const char* heading;  // a line of --help before the group ("" for none)
  std::span<const IdHostAction> actions;
};

// Every group, in the order --help shows them (ActionTable.cpp).
std::span<const IdHostActionGroup> IdHostActionGroups();
// The action of that name, or null.
const IdHostAction* FindIdHostAction(const std::string& name);
// The actions' part of --help.
std::string IdHostActionsHelp();

// ---- The groups. One line per topic here and one in ActionTable.cpp.
IdHostActionGroup DocumentActions();  // IdHost.cpp
IdHostActionGroup PlugInActions();    // IdHost.cpp
IdHostActionGroup ItemActions();      // ItemActions.cpp
IdHostActionGroup ContentActions();   // ContentActions.cpp
IdHostActionGroup DialogActions();    // DialogActions.cpp
IdHostActionGroup CatalogActions();   // CatalogActions.cpp
IdHostActionGroup CatalogTextActions();  // CatalogTextActions.cpp

// ---- Numbers in a script's words and in what actions print (ActionTable.cpp): every
// action reads and writes them through these.
// A finite number: "12", "-3.5", "1e3", "0x1F".
bool ParseNumber(const std::string& s, double* v);
// A whole number within [lo, hi].
bool ParseCount(const std::string& s, double lo, double hi, double* v);
template <class Whole>
bool ParseCount(const std::string& s, Whole lo, Whole hi, Whole* v) {
  double d = 0;
  if (!ParseCount(s, double(lo), double(hi), &d)) return false;
  *v = Whole(d);
  return true;
}
// A length or angle as actions print it: ten significant digits, no "-0".
std::string FormatNumber(double v);

// Host tagged text (TaggedTextActions.cpp).
IdHostActionGroup TaggedTextActions();

// False with the dialogs' errors (an unanswered dialog, an answer that left one open) in
// *error when the last action left any (DialogActions.cpp).
bool TakeDialogErrors(std::string* error);
IdHostActionGroup StyleActions();     // StyleActions.cpp
IdHostActionGroup StoryActions();     // StoryActions.cpp

// A frame or group by the number items prints, or "last" (ItemActions.cpp).
bool IdHostParseItem(IDataBase* db, const std::string& s, UID* item);
// A style as its group path, and a run's overrides as " name=value ..." (StyleActions.cpp).
class AttributeBossList;
std::string IdHostStylePath(IDataBase* db, UID style);
std::string IdHostOverrides(IDataBase* db, const AttributeBossList* list);

// The story of the first page's primary text frame, made when missing (IdHost.cpp).
UID IdHostPrimaryStory(IDataBase* db);
