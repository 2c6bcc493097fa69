// idhost's catalog actions on text: links on text ranges, set through the catalog
// selection suite as a user would (select, then link), listed run by run, and the link
// markers' preferences. Like the other catalog actions they reach the plug-in only through
// its ids and interfaces.
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "Actions.h"
#include "catalog/ILinkMarkerPrefs.h"
#include "catalog/ITabulonSuite.h"
#include "catalog/ITagData.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzPageItem.h"
#include "oz/OzStory.h"

namespace {

const char kNoPlugIn[] = ": the catalog plug-in is not loaded";

InterfacePtr<ITabulonSuite> Suite() {
  // Asked of the active selection at each call, so the text or cell must be selected before this
  // is called. The callers report a null result as the missing plug-in.
  return InterfacePtr<ITabulonSuite>(SelectionUtils::GetActiveSelection(), IID_ITABULONSUITE);
}

// Selects [start, end) of the frame's story thread.
bool SelectText(IDataBase* db, UID item, long start, long end, std::string* error, const char* what) {
  // Leaves the range selected for the suite call that follows, replacing what the user had
  // selected. The bounds are checked against the story's length first: in a story of 10, 4-10
  // passes and 4-11 does not. A non-text item and a bad range share one message.
  OzRef<OzDocument> doc(OzApplication::QueryDoc(db));
  OzPageItem frame(doc.get(), item);
  bool ok = frame.IsTextItem();
  if (ok) {
    OzStory story(frame);
    ok = story.IsValid() && start >= 0 && start <= end && end <= story.GetLength();
    if (ok) frame.SelectText(OzTextRange(start, end));
  }
  return ok ? true : ScriptFail(error, std::string(what) + ": item " + FormatWhole(long(item.Get())) + " has no text " + FormatWhole(start) + "-" + FormatWhole(end));
}

}  // namespace

// The link of `tag text=START-END`: the range selected, then linked through the suite.
bool IdHostTagText(IDataBase* db, UID item, long start, long end, const tbx_keyfield& link, std::string* error) {
  if (!SelectText(db, item, start, end, error, "tag")) return false;
  InterfacePtr<ITabulonSuite> suite(Suite());
  if (!suite) return ScriptFail(error, std::string("tag") + kNoPlugIn);
  // Asked before applying, so that a selection the suite will not link gets its own message
  // instead of a bare "tag failed".
  if (!suite->CanApplyTag()) return ScriptFail(error, "tag: the selected text cannot be linked");
  return suite->ApplyTag(link, 0) == kSuccess ? true : ScriptFail(error, "tag failed");
}

// The link of `tag cell=ROW,COL` (counted from 1, as the cell action counts): that cell of
// the first table in the frame's story selected, then linked through the suite.
bool IdHostTagCell(IDataBase* db, UID item, long row, long col, const tbx_keyfield& link, std::string* error) {
  // Walks from the frame to its text content, on to the story, and then to the objects the story
  // owns. A step that finds nothing passes null to the next, so every broken chain ends in an
  // empty list and the "holds no table" error.
  InterfacePtr<IGraphicFrameData> frame(db, item, IGraphicFrameData::kDefaultIID);
  InterfacePtr<IMultiColumnTextFrame> columns(
      frame ? static_cast<IMultiColumnTextFrame*>(db->Instantiate(frame->GetTextContentUID(), IMultiColumnTextFrame::kDefaultIID))
            : nullptr);
  InterfacePtr<IStoryThreadDict> dict(
      columns ? static_cast<IStoryThreadDict*>(db->Instantiate(columns->GetTextModelUID(), IStoryThreadDict::kDefaultIID))
              : nullptr);
  UID table;
  InterfacePtr<ITableModel> model;
  for (UID owned : dict ? dict->GetOwnedItems() : std::vector<UID>())
    if (model.reset(static_cast<ITableModel*>(db->Instantiate(owned, ITableModel::kDefaultIID))), model) {
      table = owned;
      break;
    }
  if (!table.IsValid()) return ScriptFail(error, "tag: item " + FormatWhole(long(item.Get())) + " holds no table");
  // Covers the upper bounds; a row or column of 0 is caught below, before the subtraction could
  // yield -1.
  if (row > model->GetRowCount() || col > model->GetColumnCount())
    return ScriptFail(error, "tag: the table has no cell " + FormatWhole(row) + "," + FormatWhole(col));
  InterfacePtr<ITableSelectionSuite> cells(SelectionUtils::GetActiveSelection(), ITableSelectionSuite::kDefaultIID);
  if (!cells || row < 1 || col < 1 ||
      !cells->Select(UIDRef(db, table), GridArea(int32(row) - 1, int32(col) - 1, int32(row), int32(col))))
    return ScriptFail(error, "tag: the table has no cell " + FormatWhole(row) + "," + FormatWhole(col));
  InterfacePtr<ITabulonSuite> suite(Suite());
  if (!suite) return ScriptFail(error, std::string("tag") + kNoPlugIn);
  return suite->ApplyTag(link, 0) == kSuccess ? true : ScriptFail(error, "tag failed");
}

// Every cell link of the document's tables, as "cell link TABLE ROW,COL: ..."; the number.
int32 IdHostPrintCellLinks(IDataBase* db, std::ostream& out, std::string (*describe)(const tbx_keyfield&)) {
  int32 n = 0;
  for (UID uid : db->GetUIDs()) {
    InterfacePtr<ITableModel> model(db, uid, ITableModel::kDefaultIID);
    // An object that is no table gives a null model and so null cells; testing the accessor covers
    // both.
    InterfacePtr<ITableAttrAccessor> cells(model, ITableAttrAccessor::kDefaultIID);
    if (!cells) continue;
    for (GridAddress a : model->GetCells(model->GetTotalArea())) {
      InterfacePtr<ITagData> tag(
          static_cast<ITagData*>(cells->QueryCellAttribute(model->GetGridID(a), kLinkTagCellAttrBoss, IID_ITAGDATA)));
      tbx_keyfield k;
      if (!tag || !tag->IsValid()) continue;
      tag->GetTag(&k);
      // The grid counts from 0 and the output from 1, so a printed ROW,COL can be typed back as
      // cell=ROW,COL in a tag line.
      out << "cell link " << uid.Get() << " " << a.row + 1 << "," << a.col + 1 << ": " << describe(k) << "\n";
      n++;
    }
  }
  return n;
}

// `untag ITEM text=START-END`: the links of the runs that meet the range, cleared whole.
bool IdHostUntagText(IDataBase* db, UID item, long start, long end, std::string* error) {
  if (!SelectText(db, item, start, end, error, "untag")) return false;
  InterfacePtr<ITabulonSuite> suite(Suite());
  if (!suite) return ScriptFail(error, std::string("untag") + kNoPlugIn);
  // An empty range such as 5-5 gets through SelectText, so the suite is asked here whether there
  // is anything to clear.
  if (!suite->CanClearSelectionLinks()) return ScriptFail(error, "untag: select at least one character");
  return suite->ClearSelectionLinks() == kSuccess ? true : ScriptFail(error, "untag failed");
}

// Every text link of the document, story by story, as "text link STORY START-END: ...";
// the number printed.
int32 IdHostPrintTextLinks(IDataBase* db, std::ostream& out, std::string (*describe)(const tbx_keyfield&)) {
  // Walks each story by runs of equal character overrides and joins neighbours that carry the same
  // link. If a linked range 0-9 has other formatting from 4 on, the strand yields two runs but one
  // line, 0-9, is printed.
  int32 n = 0;
  for (UID uid : db->GetUIDs()) {
    InterfacePtr<ITextModel> model(db, uid, ITextModel::kDefaultIID);
    InterfacePtr<IAttributeStrand> strand(
        model ? static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID))
              : nullptr);
    if (!strand) continue;
    int32 total = model->TotalLength();
    tbx_keyfield run;
    // The start of the link still being gathered, with its record in run; -1 means that none is
    // open.
    int32 runStart = -1;
    // Prints the open link up to the given position and marks none as open. It does nothing when
    // none is, so the end of the story needs no test of its own.
    auto close = [&](int32 at) {
      if (runStart < 0) return;
      out << "text link " << uid.Get() << " " << runStart << "-" << at << ": " << describe(run) << "\n";
      n++;
      runStart = -1;
    };
    for (int32 i = 0; i < total;) {
      int32 count = 0;
      const AttributeBossList* list = strand->GetLocalOverrides(i, &count);
      InterfacePtr<ITagData> tag(list ? static_cast<ITagData*>(list->QueryByClassID(kLinkTagTextAttrBoss, IID_ITAGDATA))
                                      : nullptr);
      tbx_keyfield k;
      bool linked = tag && tag->IsValid();
      if (linked) tag->GetTag(&k);
      // An open link ends where the text is unlinked or the link record differs in any byte. This
      // must come before the next test, which opens a new link at the same position once the old
      // one is closed.
      if (runStart >= 0 && (!linked || std::memcmp(&k, &run, sizeof k) != 0)) close(i);
      if (linked && runStart < 0) {
        runStart = i;
        run = k;
      }
      // Moves at least one position, so a run reported with no length cannot hold the loop in
      // place.
      i += count > 0 ? count : 1;
    }
    // Closes a link that reaches the end of the story, where no following run would do it.
    close(total);
  }
  return n;
}

namespace {

// Works in two passes: the loop turns each word into a command with its data set, and the commands
// are processed once the whole line has proved valid.
bool Markers(IdHostCall& c) {
  InterfacePtr<ILinkMarkerPrefs> prefs(static_cast<ILinkMarkerPrefs*>(QuerySessionPreferences(IID_ILINKMARKERPREFS)));
  if (!prefs) return c.Fail(std::string("markers") + kNoPlugIn);
  if (c.size() == 1) {
    c.out << "markers " << (prefs->GetShowing() ? "shown" : "hidden") << " colour " << prefs->GetUIColorIndex() << "\n";
    return true;
  }
  // Every word is checked before any is applied: a refused line changes nothing.
  std::vector<InterfacePtr<ICommand>> cmds;
  for (size_t i = 1; i < c.size(); i++) {
    const std::string& w = c.w[i];
    InterfacePtr<ICommand> cmd;
    if (w == "on" || w == "off") {
      cmd.reset(CmdUtils::CreateCommand(kSetLinkMarkersShowingCmdBoss));
      InterfacePtr<IBoolData> data(cmd, IBoolData::kDefaultIID);
      if (!data) return c.Fail(std::string("markers") + kNoPlugIn);
      data->Set(w == "on");
    } else if (w.compare(0, 7, "colour=") == 0) {
      long index = 0;
      if (!ParseCount(w.substr(7), 0L, 0x7FFFFFFFL, &index)) return c.Fail("markers: colour takes an index from 0");
      cmd.reset(CmdUtils::CreateCommand(kSetLinkMarkersUIColorCmdBoss));
      InterfacePtr<IIntData> data(cmd, IIntData::kDefaultIID);
      if (!data) return c.Fail(std::string("markers") + kNoPlugIn);
      data->Set(int32(index));
    } else {
      return c.Fail("markers: give on, off or colour=N, not \"" + w + "\"");
    }
    cmds.push_back(std::move(cmd));
  }
  // Processed one by one in the order of the words, so each is its own undo step. The first
  // failure stops the loop, and the commands before it stay applied.
  for (auto& cmd : cmds)
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) {
      // The global error code outlasts the failed command, and the host refuses further commands
      // while it is set; clearing it lets the next action run.
      ErrorUtils::PMClearGlobalErrorCode();
      return c.Fail("markers failed");
    }
  return true;
}

const IdHostAction kActions[] = {
    {"markers", "[on|off] [colour=N]",
     "shows or hides the link markers, or sets their interface colour,\none undoable step each; without words, prints them",
     kAnyTime, Markers},
};

}  // namespace

// The title is empty; the group comes right after the CatalogActions group in ActionTable.cpp.
IdHostActionGroup CatalogTextActions() { return {"", kActions}; }
