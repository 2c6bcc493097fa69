#include "oz/OzStoryTSAgent.h"

#include "indesign/ICommand.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "oz/OzDocument.h"
#include "oz/OzStory.h"
#include "oz/OzUtils.h"

namespace {
constexpr unsigned short kAnchorChar = 0xFFFC;
constexpr int32_t kNotCreated = 28;
}  // namespace

OzTextOnlyTSAgent::OzTextOnlyTSAgent(OzStory* story) : mStory(OzRef<OzStory>::Retain(story)) {}

OzTextOnlyTSAgent::~OzTextOnlyTSAgent() = default;

int32_t OzTextOnlyTSAgent::OnInit(OzTextAttributeMgr& attributes) {
  mCell.reset();
  mTable = kInvalidUID;
  if (mStory) Bind(attributes, *mStory);
  return 0;
}

void OzTextOnlyTSAgent::OnCompleted(OzTextAttributeMgr& attributes) {
  // A run that stopped inside a cell goes on with the story.
  if (mCell) OnCellEnd(attributes);
  mTable = kInvalidUID;
  if (mStory) EndText(*mStory);
}

int32_t OzTextOnlyTSAgent::PutText(unsigned short* units, uint32_t count) {
  OzStory* target = Target();
  return target && target->PutText(units, count) ? 0 : kNotCreated;
}

int32_t OzTextOnlyTSAgent::OnTableStart(const OzTaggedTableInfo& table, OzTextAttributeMgr&) {
  if (!mStory || mCell || mTable.IsValid() || !mStory->IsValid()) return kNotCreated;
  IDataBase* db = mStory->GetDataBase();
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewTableCmdBoss));
  InterfacePtr<INewTableCmdData> data(cmd, INewTableCmdData::kDefaultIID);
  if (!db || !cmd || !data) return kNotCreated;
  // The anchor goes in as text, with the formatting in force; the table is made on it.
  if (!mStory->PutText(&kAnchorChar, 1)) return kNotCreated;
  const int32_t at = mStory->TextSelection()->mStart - 1 + mStory->GetStoryStart();
  auto& p = data->GetParams();
  p.position = at;
  p.headerRows = table.headerRows;
  p.footerRows = table.footerRows;
  p.bodyRows = table.rows - table.headerRows - table.footerRows;
  p.columns = table.columns;
  p.rowHeight = table.rowHeight;
  cmd->SetItemList(UIDList(mStory->GetTextModelUIDRef()));
  if (OzProcessCommand(cmd.get()) != kSuccess || !cmd->GetItemList() || cmd->GetItemList()->Length() != 1)
    return kNotCreated;
  mTable = cmd->GetItemList()->First();
  return 0;
}

int32_t OzTextOnlyTSAgent::OnCellStart(int32_t row, int32_t column, const AttributeBossList& overrides,
                                       OzTextAttributeMgr& attributes) {
  if (!mTable.IsValid() || mCell) return kNotCreated;
  IDataBase* db = mStory->GetDataBase();
  InterfacePtr<ITableModel> model(db, mTable, ITableModel::kDefaultIID);
  const GridID cell = model ? model->GetGridID(GridAddress(row, column)) : kInvalidGridID;
  int32 start = 0, span = 0;
  if (cell == kInvalidGridID || !model->GetCellThread(cell, &start, &span)) return kNotCreated;
  if (overrides.CountBosses() > 0) {
    InterfacePtr<ITableCommands> commands(model, ITableCommands::kDefaultIID);
    if (!commands || commands->ApplyCellOverrides(GridArea(row, column, row + 1, column + 1), overrides) != kSuccess)
      return kNotCreated;
  }
  // The cell's text so far (none in a new table) is replaced by what the tags give.
  const RangeData at(start, start + span - 1);
  mCell.reset(new OzStory(mStory->GetDocument(), model->GetCellStoryUID(), &at));
  if (!mCell->IsValid() || (span > 1 && !mCell->DeleteText(0, span - 1))) {
    mCell.reset();
    return kNotCreated;
  }
  mCell->SetSelection(0, 0, false);
  Bind(attributes, *mCell);
  return 0;
}

int32_t OzTextOnlyTSAgent::OnCellEnd(OzTextAttributeMgr& attributes) {
  if (!mCell) return kNotCreated;
  EndText(*mCell);
  mCell.reset();
  if (mStory) Bind(attributes, *mStory);
  return 0;
}

int32_t OzTextOnlyTSAgent::OnTableEnd(OzTextAttributeMgr&) {
  if (!mTable.IsValid() || mCell) return kNotCreated;
  mTable = kInvalidUID;
  return 0;
}

void OzStoryTSAgent::Bind(OzTextAttributeMgr& attributes, OzStory& story) { attributes.SetAgents(story); }

void OzStoryTSAgent::EndText(OzStory& story) {
  // The last paragraph has no return to bring its attributes; one that ended with its return
  // took them there, and tags after it with no text name no paragraph of this text.
  const long caret = story.GetCaretPos();
  unsigned short before = 0;
  if (caret >= 1 && story.GetText(caret - 1, caret, &before, 1) == 1 && before == '\r') return;
  story.ApplyParagraphAttributes();
}

void OzCAttrsTSAgent::Bind(OzTextAttributeMgr& attributes, OzStory& story) {
  attributes.CHalf().SetAgent(story.CHalf().GetMutableAgent());
}
