// idhost's actions: one table serves both the dispatch of a script line and --help (the
// grammar, the numbers and the run are the script layer's, hostscript/HostScript.h).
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

#include "hostscript/HostScript.h"
#include "indesign/IDTypes.h"

class IDataBase;

// What an action is given (the words, the output, the error of ScriptCall) and the front
// document's database: never null for kNeedsDocument.
struct IdHostCall : ScriptCall {
  IDataBase* db;
  bool HasDocument() const { return db != nullptr; }
};

using IdHostAction = ScriptAction<IdHostCall>;
using IdHostActionGroup = ScriptActionGroup<IdHostCall>;

// Every group, in the order --help shows them (ActionTable.cpp).
std::span<const IdHostActionGroup> IdHostActionGroups();
// The action of that name, or null.
const IdHostAction* FindIdHostAction(const std::string& name);
// The actions' part of --help.
std::string IdHostActionsHelp();

// Processes the command (OzProcessCommand): false with "WHAT failed" as the error when it
// fails (ActionTable.cpp).
class ICommand;
bool IdHostProcess(const ScriptCall& c, ICommand* cmd, const std::string& what);

// A number as the actions print it (FormatNumber), in the short name they all use.
inline std::string Num(double v) { return FormatNumber(v); }

// The longest distance or coordinate an action takes, in points: far beyond any pasteboard,
// near enough that a frame keeps its size wherever it is put.
constexpr double kIdHostMaxLength = 100000;

// ---- The groups. One line per topic here and one in ActionTable.cpp.
IdHostActionGroup DocumentActions();  // IdHost.cpp
IdHostActionGroup PlugInActions();    // IdHost.cpp
IdHostActionGroup ItemActions();      // ItemActions.cpp
IdHostActionGroup ContentActions();   // ContentActions.cpp
IdHostActionGroup DialogActions();    // DialogActions.cpp
IdHostActionGroup CatalogActions();   // CatalogActions.cpp
IdHostActionGroup CatalogTextActions();  // CatalogTextActions.cpp
IdHostActionGroup CatalogUpdateActions();  // CatalogUpdateActions.cpp
IdHostActionGroup ThreadActions();       // ThreadActions.cpp

// Host tagged text (TaggedTextActions.cpp).
IdHostActionGroup TaggedTextActions();
// The tagged-text plug-in (SigiloActions.cpp).
IdHostActionGroup SigiloActions();

// False with the dialogs' errors (an unanswered dialog, an answer that left one open) in
// *error when the last action left any (DialogActions.cpp).
bool TakeDialogErrors(std::string* error);
IdHostActionGroup StyleActions();     // StyleActions.cpp
IdHostActionGroup StoryActions();     // StoryActions.cpp

// A frame or group by the number items prints, or "last" (ItemActions.cpp).
bool IdHostParseItem(IDataBase* db, const std::string& s, UID* item);
// One line of items for the item, its group's members indented below it.
class OzDocument;
class OzPageItem;
void IdHostListItem(std::ostream& out, OzDocument& doc, const OzPageItem& item, int indent);
// A style as its group path, and a run's overrides as " name=value ..." (StyleActions.cpp).
class AttributeBossList;
std::string IdHostStylePath(IDataBase* db, UID style);
std::string IdHostOverrides(IDataBase* db, const AttributeBossList* list);

// The story of the first page's primary text frame, made when missing (IdHost.cpp).
UID IdHostPrimaryStory(IDataBase* db);
// The first table anchored in a text frame's story; kInvalidUID (ContentActions.cpp).
UID IdHostTableOf(IDataBase* db, UID frame);
