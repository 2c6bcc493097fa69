// Frames for tests over the InDesign substitute, made as a script would: through the host's
// new-frame command.
#pragma once
#include <gtest/gtest.h>

#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"

namespace oztest {

// The first layer of the document's first spread.
inline UID FirstSpreadLayer(IDataBase* db) {
  UID spread = InterfacePtr<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  return InterfacePtr<IHierarchy>(db, spread)->GetChildUID(0);
}

// A new frame under parent (a spread layer or a group); kInvalidUID when the command fails.
inline UID NewFrame(IDataBase* db, UID parent, const INewFrameCmdData::Params& params) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  cmd->SetItemList(UIDList(db, parent));
  InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams() = params;
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  return cmd->GetItemList()->First();
}

inline UID NewFrame(IDataBase* db, UID parent, PMRect bounds, bool text = false) {
  INewFrameCmdData::Params p;
  p.bounds = bounds;
  p.textFrame = text;
  return NewFrame(db, parent, p);
}

}  // namespace oztest
