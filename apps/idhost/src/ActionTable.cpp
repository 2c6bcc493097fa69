// The one table of idhost's actions, by topic. Adding a topic: its group function in
// Actions.h and one line here; adding an action: one row in its topic's table.
#include "Actions.h"

#include "oz/OzUtils.h"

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
      CatalogUpdateActions(),
      // ---- tagged-text plug-in
      SigiloActions(),
      // ---- text-thread plug-in
      ThreadActions(),
  };
  return groups;
}

bool IdHostProcess(const ScriptCall& c, ICommand* cmd, const std::string& what) {
  return OzProcessCommand(cmd) == kSuccess || c.Fail(what + " failed");
}

const IdHostAction* FindIdHostAction(const std::string& name) { return FindScriptAction(IdHostActionGroups(), name); }

std::string IdHostActionsHelp() { return ScriptActionsHelp(IdHostActionGroups()); }
