// The documents the benchmarks over the InDesign substitute start from: made by the host's
// new-document command, as a user's would be.
#pragma once
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"

namespace bench {

// A new document's database; with masterTextFrame its master carries the host's text frame.
inline IDataBase* NewDocument(bool masterTextFrame) {
  InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(make, INewDocCmdData::kDefaultIID);
  data->GetParams().masterTextFrame = masterTextFrame;
  CmdUtils::ProcessCommand(make);
  return data->GetNewDocument().GetDataBase();
}

}  // namespace bench
