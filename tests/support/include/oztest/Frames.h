// Frames, threads of frames, tables and typed text for tests over the InDesign substitute,
// made as a script would: through the host's new-frame, link-frames, new-table and
// insert-text commands.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/ITable.h"

namespace oztest {

// The first layer of the document's first spread.
inline UID FirstSpreadLayer(IDataBase* db) {
  UID spread = InterfacePtr<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  return InterfacePtr<IHierarchy>(db, spread)->GetChildUID(0);
}

// What a making command of the boss made on the target with the parameters of its Data;
// kInvalidUID when the command fails.
template <class Data>
UID MadeByCommand(ClassID boss, IDataBase* db, UID target, const typename Data::Params& params) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(boss));
  cmd->SetItemList(UIDList(db, target));
  InterfacePtr<Data>(cmd, Data::kDefaultIID)->GetParams() = params;
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  return cmd->GetItemList()->First();
}

// A new frame under parent (a spread layer or a group); kInvalidUID when the command fails.
inline UID NewFrame(IDataBase* db, UID parent, const INewFrameCmdData::Params& params) {
  return MadeByCommand<INewFrameCmdData>(kNewFrameCmdBoss, db, parent, params);
}

inline UID NewFrame(IDataBase* db, UID parent, PMRect bounds, bool text = false) {
  INewFrameCmdData::Params p;
  p.bounds = bounds;
  p.textFrame = text;
  return NewFrame(db, parent, p);
}

// Threads `after` to follow `before` (two text frames), as one link command.
inline ErrorCode LinkFrames(IDataBase* db, UID before, UID after) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kLinkTextFramesCmdBoss));
  UIDList items(db, before);
  items.Append(after);
  cmd->SetItemList(items);
  return CmdUtils::ProcessCommand(cmd);
}

// The group the group command makes of two items; kInvalidUID when the command fails.
inline UID Group(IDataBase* db, UID first, UID second) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kGroupCmdBoss));
  UIDList items(db, first);
  items.Append(second);
  cmd->SetItemList(items);
  EXPECT_EQ(CmdUtils::ProcessCommand(cmd), kSuccess);
  return cmd->GetItemList()->First();
}

// Text typed into the story at `at` (-1: before its final return), as one insert command.
inline ErrorCode TypeText(IDataBase* db, UID story, const PMString& text, int32 at = -1) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  cmd->SetItemList(UIDList(db, story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(text);
  return CmdUtils::ProcessCommand(cmd);
}

inline ErrorCode TypeText(IDataBase* db, UID story, const std::u16string& text, int32 at = -1) {
  return TypeText(db, story, PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())), at);
}

// A new table in the story (its anchor before the final return unless params say where);
// kInvalidUID when the command fails.
inline UID NewTable(IDataBase* db, UID story, const INewTableCmdData::Params& params) {
  return MadeByCommand<INewTableCmdData>(kNewTableCmdBoss, db, story, params);
}

inline UID NewTable(IDataBase* db, UID story, int32 bodyRows, int32 columns, int32 headerRows = 0) {
  INewTableCmdData::Params p;
  p.bodyRows = bodyRows;
  p.columns = columns;
  p.headerRows = headerRows;
  return NewTable(db, story, p);
}

}  // namespace oztest
