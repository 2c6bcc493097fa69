// Cell overrides of table models: attribute lists kept per cell (by grid ID, which stays
// with its cell), and the one command that applies or clears them.
//
// Stream (after the table model's own parts): int32 count of cells with overrides, then per
// cell its int32 grid ID and its attribute list (AttributeBossList's form).
#include <map>

#include "ContentInternal.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"

namespace {

// Keeps attribute overrides for single table cells in a map on the table model's boss and changes
// them through one command. Applying and clearing both end in Run, which gives the command an
// area, a list and a flag; the command turns the area into grid IDs and passes them to the
// accessor's Change. Readers ask the accessor by grid ID. Cells whose list is empty are kept out
// of the map, both on reading and after a change.
constexpr ImplementationID kTableAttrAccessorImpl{0x1F34A};
constexpr ImplementationID kTableCommandsImpl{0x1F34B};
constexpr ImplementationID kCellOverridesCmdDataImpl{0x1F34C};
constexpr ImplementationID kCellOverridesCmdImpl{0x1F34D};
constexpr int32 kMaxOverriddenCells = 1 << 16;

class TableAttrAccessorImpl : public k2::PersistentPart<ITableAttrAccessor> {
 public:
  using PersistentPart::PersistentPart;
  IPMUnknown* QueryCellAttribute(GridID cell, ClassID cls, PMIID iid) const override {
    auto it = fCells.find(cell);
    return it == fCells.end() ? nullptr : it->second.QueryByClassID(cls, iid);
  }
  // The output is cleared first, so a reused list does not keep another cell's attributes when
  // this cell has none.
  bool CopyCellOverrides(GridID cell, AttributeBossList* out) const override {
    if (!out) return false;
    out->ClearAllOverrides();
    auto it = fCells.find(cell);
    if (it == fCells.end()) return false;
    *out = it->second;
    return out->CountBosses() > 0;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(fCells.size());
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (auto& [id, list] : fCells) {
        // Map keys are const and the transfer takes a reference it could write to, so the key is
        // copied.
        int32 cell = id;
        s->XferInt32(cell);
        list.ReadWrite(s);
      }
      return;
    }
    fCells.clear();
    n = k2::ReadCount(s, n, kMaxOverriddenCells);
    for (int32 i = 0; i < n && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
      int32 cell = 0;
      s->XferInt32(cell);
      AttributeBossList list;
      list.ReadWrite(s);
      // An empty list is not stored. If a grid ID comes twice, the later record wins.
      if (list.CountBosses() > 0) fCells[cell] = list;
    }
  }
  // For the command: changes announced first.
  void Change(const std::vector<GridID>& cells, const AttributeBossList& list, bool clear) {
    PreDirty();
    for (GridID cell : cells) {
      // The lookup creates a missing entry, even when clearing a cell that had none; the test at
      // the end of the loop removes it again. The reference is dead after that erase.
      AttributeBossList& mine = fCells[cell];
      if (!clear) {
        mine.ApplyAttributes(list);
      } else {
        // Clearing uses only the classes in the list; their values do not matter.
        for (int32 i = 0; i < list.CountBosses(); i++) mine.ClearOverride(list.GetClassN(i));
      }
      if (mine.CountBosses() == 0) fCells.erase(cell);
    }
  }

 private:
  std::map<GridID, AttributeBossList> fCells;
};

class ICellOverridesCmdData : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ICELLOVERRIDESCMDDATA;
  struct Params {
    GridArea cells;
    AttributeBossList list;
    bool clear = false;
  };
  virtual Params& GetParams() = 0;
};

class CellOverridesCmdData : public CPMUnknown<ICellOverridesCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return fParams; }

 private:
  Params fParams;
};

class CellOverridesCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Cell Attributes"); }
  void Do() override {
    const UIDList* items = GetItemList();
    IDataBase* db = items->GetDataBase();
    InterfacePtr<ICellOverridesCmdData> data(this, ICellOverridesCmdData::kDefaultIID);
    InterfacePtr<ITableModel> model(db, items->First(), ITableModel::kDefaultIID);
    InterfacePtr<ITableAttrAccessor> cells(model, ITableAttrAccessor::kDefaultIID);
    // Change is not part of the interface, hence the cast to the implementation. It gives null for
    // an empty pointer, which the test below catches.
    auto* impl = dynamic_cast<TableAttrAccessorImpl*>(cells.get());
    const auto& p = data->GetParams();
    // The bottom row and right column lie just outside the area. For rows 1 to 3 and columns 0 to
    // 2, the corners tested are (1,0) and (2,1); if both are in the table, so is all between.
    if (!model || !impl || p.cells.IsEmpty() || !AreaContains(model->GetTotalArea(), GridAddress(p.cells.topRow, p.cells.leftCol)) ||
        !AreaContains(model->GetTotalArea(), GridAddress(p.cells.bottomRow - 1, p.cells.rightCol - 1)))
      return ErrorUtils::PMSetGlobalErrorCode(kFailure);
    std::vector<GridID> ids;
    for (GridAddress a : model->GetCells(p.cells)) ids.push_back(model->GetGridID(a));
    impl->Change(ids, p.list, p.clear);
  }
  void DoNotify() override { NotifyTarget(ClassID(kCellOverridesCmdBoss), ITableModel::kDefaultIID); }
};

class TableCommandsImpl : public CPMUnknown<ITableCommands> {
 public:
  using CPMUnknown::CPMUnknown;
  ErrorCode ApplyCellOverrides(const GridArea& cells, const AttributeBossList& list) override {
    return Run(cells, list, false);
  }
  ErrorCode ClearCellOverrides(const GridArea& cells, const AttributeBossList& classes) override {
    return Run(cells, classes, true);
  }

 private:
  ErrorCode Run(const GridArea& cells, const AttributeBossList& list, bool clear) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kCellOverridesCmdBoss));
    InterfacePtr<ICellOverridesCmdData> data(cmd, ICellOverridesCmdData::kDefaultIID);
    if (!cmd || !data) return kFailure;
    data->GetParams() = {cells, list, clear};
    // This object sits on the table model's boss, so its own UID is the table the command works
    // on.
    cmd->SetItemList(UIDList(::GetDataBase(this), ::GetUID(this)));
    ErrorCode e = CmdUtils::ProcessCommand(cmd);
    // The caller gets the failure as the return value; the global code is cleared so that it does
    // not stay set for later work.
    if (e != kSuccess) ErrorUtils::PMClearGlobalErrorCode();
    return e;
  }
};

}  // namespace

void k2::RegisterTableCellClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TableAttrAccessorImpl>(kTableAttrAccessorImpl);
  M::RegisterImpl<TableCommandsImpl>(kTableCommandsImpl);
  M::RegisterImpl<CellOverridesCmdData>(kCellOverridesCmdDataImpl);
  // Sharing the table model's boss lets the command reach the accessor straight from the model.
  M::RegisterAddIn(kTableModelBoss,
                   {{ITableAttrAccessor::kDefaultIID, kTableAttrAccessorImpl}, {ITableCommands::kDefaultIID, kTableCommandsImpl}},
                   PluginID());
  RegisterCommand<CellOverridesCmd>(kCellOverridesCmdBoss, kCellOverridesCmdImpl,
                                    {{ICellOverridesCmdData::kDefaultIID, kCellOverridesCmdDataImpl}});
}
