// The engine's adapter over the host layers: links of page items, cells and text ranges,
// the document's data-set name and the selection through the catalog selection suite.
#include "engine/XClasses.h"

#include <algorithm>
#include <cstring>

#include "catalog/ITabulonSuite.h"
#include "catalog/ITagData.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IGenericData.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextFrame.h"
#include "indesign/K2Registry.h"
#include "indesign/ITextAttributes.h"
#include "indesign/IHierarchy.h"
#include "oz/OzStringUtils.h"
#include "oz/OzTextAttributeMgr.h"
#include "oz/OzUnicodeUtils.h"

namespace {

// The text-thread plug-in's document interface that names a prototype story.
constexpr PMIID kPrototypeStoryIID{0xA6703};

// The whole record is compared, so two tags count as equal only when every byte matches, including
// any bytes behind the used length of a string.
bool SameTag(const tbx_keyfield& a, const tbx_keyfield& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A new link text attribute holding the tag (counted); null without the plug-in.
IPMUnknown* NewLinkAttribute(const tbx_keyfield& tag) {
  ITagData* data = static_cast<ITagData*>(CreateObject(kLinkTagTextAttrBoss, IID_ITAGDATA));
  if (data) data->Set(&tag);
  return data;
}

// Runs a command and turns the outcome into a bool; a null command counts as a failure. The global
// error code is cleared on failure, so the returned false is the only trace and a stale code
// cannot upset later commands.
bool Processed(ICommand* cmd) {
  if (cmd && CmdUtils::ProcessCommand(cmd) == kSuccess) return true;
  ErrorUtils::PMClearGlobalErrorCode();
  return false;
}

}  // namespace

// ---- XDocument

bool XDocument::SetDDSet(const unsigned short* name) {
  // The command carries the new name in its string data and the document in its item list; both
  // must be in place before Processed runs it.
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetDDSetCmdBoss));
  InterfacePtr<IStringData> data(cmd, IStringData::kDefaultIID);
  if (!cmd || !data || !name) return false;
  data->Set(PMString(name, ucslen(name)));
  cmd->SetItemList(UIDList(GetDocUIDRef()));
  return Processed(cmd);
}

// The buffer must hold 256 units. It is emptied first, so each failure after that leaves an empty
// name, and a stored name that is empty also gives false.
bool XDocument::GetDDSet(unsigned short* name) const {
  if (!name) return false;
  name[0] = 0;
  IDataBase* db = GetDataBase();
  InterfacePtr<IDocument> doc(db, db ? db->GetRootUID() : UID(), IDocument::kDefaultIID);
  if (!doc) return false;
  // The name is kept on the document's workspace, not on the document object, hence the second
  // look-up through the workspace's UID.
  InterfacePtr<IStringData> setName(
      static_cast<IStringData*>(db->Instantiate(doc->GetDocWorkSpace().GetUID(), IID_IDDSETNAME)));
  if (!setName) return false;
  PM2UniStringCopy(name, 256, setName->GetString());
  return name[0] != 0;
}

// ---- XPageItem

// The cell's own area in its table model.
static GridArea CellArea(const OzPageItem& cell, ITableModel* model) {
  // The lower and right bounds are exclusive: a cell at row 2, column 3 gives the area (2, 3, 3,
  // 4).
  GridAddress a = model->GetGridAddress(cell.GetGridID());
  return GridArea(a.row, a.col, a.row + 1, a.col + 1);
}

// A cell's link is a cell attribute in the table model, while any other item carries the tag data
// itself. With a null tag the call only answers whether there is a link.
bool XPageItem::GetTag(tbx_keyfield* tag) const {
  InterfacePtr<ITagData> data;
  if (IsTableCell()) {
    InterfacePtr<ITableModel> model(QueryTableModel());
    InterfacePtr<ITableAttrAccessor> cells(model, ITableAttrAccessor::kDefaultIID);
    if (cells) data.reset(static_cast<ITagData*>(cells->QueryCellAttribute(GetGridID(), kLinkTagCellAttrBoss, IID_ITAGDATA)));
  } else {
    data.reset(static_cast<ITagData*>(Instantiate(IID_ITAGDATA)));
  }
  // GetTag copies the record even when the flag says there is no tag, so the flag has to be tested
  // first.
  if (!data || !data->IsValid()) return false;
  if (tag) data->GetTag(tag);
  return true;
}

// Null removes the link. Cells go through the table's commands with an attribute list, other items
// through the undoable tag command.
bool XPageItem::SetTag(const tbx_keyfield* tag) const {
  if (IsTableCell()) {
    InterfacePtr<ITableModel> model(QueryTableModel());
    InterfacePtr<ITableCommands> cmds(model, ITableCommands::kDefaultIID);
    InterfacePtr<ITagData> attribute(static_cast<ITagData*>(CreateObject(kLinkTagCellAttrBoss, IID_ITAGDATA)));
    AttributeBossList list;
    if (!cmds || !attribute) return false;
    // For removal the attribute stays unfilled: it is in the list only to tell ClearCellOverrides
    // which attribute class to clear.
    if (tag) attribute->Set(tag);
    if (!list.ApplyAttribute(attribute)) return false;
    return (tag ? cmds->ApplyCellOverrides(CellArea(*this, model), list)
                : cmds->ClearCellOverrides(CellArea(*this, model), list)) == kSuccess;
  }
  if (!Exists()) return false;
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
  InterfacePtr<ITagData> data(cmd, IID_ITAGDATA);
  if (!cmd || !data) return false;
  // A null tag is passed on as it is, and clears the valid flag in the command's data.
  data->Set(tag);
  cmd->SetItemList(UIDList(GetDataBase(), GetUID()));
  return Processed(cmd);
}

// The document's root object names one story as the prototype; the item matches when its own story
// thread belongs to the text model with that UID.
bool XPageItem::ContainsPrototypeStory() const {
  if (!IsTextItem() || IsTableCell()) return false;
  IDataBase* db = GetDataBase();
  InterfacePtr<IUIDData> prototype(
      db ? static_cast<IUIDData*>(db->Instantiate(db->GetRootUID(), kPrototypeStoryIID)) : nullptr);
  if (!prototype) return false;
  InterfacePtr<IStoryThread> thread(QueryStoryThread());
  return thread && thread->GetTextModelUID() == prototype->GetUID();
}

// Climbs from the item through groups and anchors and keeps the last group met. A picture in group
// A, itself in group B, gives B; an item anchored in a frame of group C gives C. Without any group
// on the way the result is an empty item.
XPageItem XPageItem::GetTopmostOwningGroupItem() const {
  XPageItem top;
  OzPageItem at = *this;
  // The step limit ends the climb even if the ownership links should form a circle.
  for (int guard = 0; guard < 1000 && at.Exists(); guard++) {
    OzPageItem group = at.GetOwningGroupItem();
    if (group.Exists()) {
      top = XPageItem(group);
      at = group;
      continue;
    }
    // An item anchored in text (or a cell) belongs to the frame that holds its anchor.
    OzPageItem holder = at.GetOwningTextItem();
    // An item that reports itself as its holder would otherwise be visited again until the limit.
    if (!holder.Exists() || holder == at) break;
    at = holder;
  }
  return top;
}

XTableItem XPageItem::GetOwningTableItem() const { return XTableItem(OzPageItem::GetOwningTableItem()); }

// ---- XStory

bool XStory::LinkAt(long pos, tbx_keyfield* tag) const { return LinkRunAt(pos, tag, nullptr, nullptr); }

// Finds the link on one character, with pos counted from the story's start. The optional bounds
// describe the attribute run around it, which may be only part of the link; RunOf joins the parts.
// On false none of the outputs has been written.
bool XStory::LinkRunAt(long pos, tbx_keyfield* tag, long* runstart, long* runend) const {
  ITextModel* model = GetTextModel();
  if (!model || pos < 0 || pos >= GetLength()) return false;
  InterfacePtr<IAttributeStrand> strand(
      static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  // The strand counts positions from the start of the text model, so the story's start is added
  // here and taken off again for the bounds below.
  const int32 at = GetStoryStart() + int32(pos);
  int32 count = 0;
  const AttributeBossList* list = strand ? strand->GetLocalOverrides(at, &count) : nullptr;
  InterfacePtr<ITagData> data(list ? static_cast<ITagData*>(list->QueryByClassID(kLinkTagTextAttrBoss, IID_ITAGDATA))
                                   : nullptr);
  if (!data || !data->IsValid()) return false;
  if (tag) data->GetTag(tag);
  if (runstart || runend) {
    // The strand's run holds one list of overrides, so one tag throughout.
    int32 start = at, length = 1;
    // When the strand gives no usable run, the single character stands in for it, so the bounds
    // still enclose pos.
    if (!strand->GetRun(at, &start, &length) || length < 1) start = at, length = 1;
    // The bounds are clipped to the story. With a story start of 100 and a length of 50, a run
    // from 90 to 120 becomes 0 to 20.
    if (runstart) *runstart = std::max<long>(0, start - GetStoryStart());
    if (runend) *runend = std::min<long>(GetLength(), start + length - GetStoryStart());
  }
  return true;
}

// The link's run: the strand's runs around pos whose tags are the same, so a run costs a
// look-up per attribute run rather than per character.
void XStory::RunOf(long pos, long* start, long* end) const {
  // Without a link at pos the result is just that one character, pos to pos + 1.
  tbx_keyfield tag, other;
  long s = pos, e = pos + 1;
  if (LinkRunAt(pos, &tag, &s, &e)) {
    // Each pass moves at least one character, through s - 1 or e + 1, even if the neighbour's run
    // is reported shorter; that is what guarantees the loops end. They stop at the story's edges,
    // at unlinked text or at a different tag.
    long rs = 0, re = 0;
    while (s > 0 && LinkRunAt(s - 1, &other, &rs, nullptr) && SameTag(other, tag)) s = std::min(s - 1, rs);
    while (e < GetLength() && LinkRunAt(e, &other, nullptr, &re) && SameTag(other, tag)) e = std::max(e + 1, re);
  }
  if (start) *start = s;
  if (end) *end = e;
}

// Sets the link on the range, or removes it for a null tag. Both bounds are passed by pointer
// because end moves when a placeholder character is inserted or deleted; start is only read.
bool XStory::ApplyTag(long* start, long* end, const tbx_keyfield* tag) {
  if (!start || !end || *start > *end || *start < 0 || *end > GetLength() || !GetTextModel()) return false;
  PMString name(tag ? "43A1cTagOn" : "43A1cTagOff");
  // The sequence ties the text change and the attribute change together as one step, which is
  // marked as failed if either part fails.
  CmdUtils::SequenceContext seq(&name);
  bool ok = false;
  if (tag) {
    // An attribute needs a character to sit on, so an empty range first gets an invisible U+FEFF,
    // and end grows by one to include it.
    if (*start == *end) {
      if (!PutText(*start, 0xFEFFul)) return seq.SetState(kFailure), false;
      (*end)++;
    }
    ok = ApplyTag(*this, *start, *end, *tag);
  } else {
    // An empty range has nothing to clear: no command is built, and the result below counts as
    // success.
    InterfacePtr<ICommand> cmd(*end > *start ? TextAttrUtils::BuildClearTextAttrCmd(
                                                   GetTextModel(), GetStoryStart() + int32(*start),
                                                   int32(*end - *start), kLinkTagTextAttrBoss, kCharAttrStrandBoss)
                                             : nullptr);
    ok = *end == *start || Processed(cmd);
    unsigned short ch = 0;
    // If the cleared range is a single invisible character, U+FEFF or U+200B, it served only to
    // hold the link and is deleted too, with end moved back by one.
    if (ok && *end - *start == 1 && GetText(*start, *end, &ch, 1) == 1 && (ch == 0xFEFF || ch == 0x200B)) {
      ok = DeleteText(*start, *end);
      if (ok) (*end)--;
    }
  }
  if (!ok) seq.SetState(kFailure);
  return ok;
}

// Works on the half-open range start to end and refuses an empty one; the member function above
// makes room for the link before it calls this.
bool XStory::ApplyTag(OzStory& story, long start, long end, const tbx_keyfield& tag) {
  if (start < 0 || start >= end || end > story.GetLength() || !story.GetTextModel()) return false;
  InterfacePtr<IPMUnknown> attribute(NewLinkAttribute(tag));
  InterfacePtr<ICommand> cmd(attribute ? TextAttrUtils::BuildApplyTextAttrCmd(story.GetTextModel(),
                                                                               story.GetStoryStart() + int32(start),
                                                                               int32(end - start), attribute,
                                                                               kCharAttrStrandBoss)
                                       : nullptr);
  return Processed(cmd);
}

bool XStory::ApplyTag(OzTextAttributeMgr& attributes, const tbx_keyfield& tag) {
  IPMUnknown* attribute = NewLinkAttribute(tag);
  if (!attribute) return false;
  // The cast is unchecked, so callers must pass an object that really is an
  // OzCharacterAttributeMgr.
  static_cast<OzCharacterAttributeMgr&>(attributes).Apply(attribute, kLinkTagTextAttrBoss);
  return true;
}

bool XStory::GetTag(const OzTextAttributeMgr& attributes, tbx_keyfield* tag) {
  InterfacePtr<ITagData> data(static_cast<ITagData*>(
      static_cast<const OzCharacterAttributeMgr&>(attributes).QueryByClassID(kLinkTagTextAttrBoss, IID_ITAGDATA)));
  if (!data || !data->IsValid()) return false;
  if (tag) data->GetTag(tag);
  return true;
}

// Returns the first link touching the range, with the bounds of the whole link, which may reach
// beyond the range on both sides.
bool XStory::FindFirstTagIn(long start, long end, long* outstart, long* outend, tbx_keyfield* tag) const {
  if (end < start) return false;
  // An empty range is treated as one character, so a caret at 7 tests the character at 7.
  long last = end > start ? end : start + 1;
  for (long pos = start < 0 ? 0 : start; pos < last && pos < GetLength(); pos++) {
    if (!LinkAt(pos, tag)) continue;
    RunOf(pos, outstart, outend);
    return true;
  }
  return false;
}

// Unlike FindFirstTagIn, an empty range finds nothing here.
bool XStory::FindFirstTag(tbx_keyfield* tag, long start, long end, long* outstart, long* outend) const {
  if (start >= end) return false;
  return FindFirstTagIn(start, end, outstart, outend, tag);
}

// Walks backwards from end - 1, so the link nearest the end wins. The bounds returned are again
// those of the whole link.
bool XStory::FindLastTag(tbx_keyfield* tag, long start, long end, long* outstart, long* outend) const {
  if (end > GetLength()) end = GetLength();
  for (long pos = end - 1; pos >= start && pos >= 0; pos--) {
    if (!LinkAt(pos, tag)) continue;
    RunOf(pos, outstart, outend);
    return true;
  }
  return false;
}

bool XStory::FindSelectedTag(tbx_keyfield* tag, long* outstart, long* outend, short* partial) const {
  long s = 0, e = 0, ls = 0, le = 0;
  GetSelection(&s, &e, kLeanNone);
  if (!FindFirstTagIn(s, e, &ls, &le, tag)) return false;
  if (outstart) *outstart = ls;
  if (outend) *outend = le;
  // Partial means that the link does not cover the whole selection. For a selection from 10 to 20,
  // a link from 12 to 30 gives 1 and a link from 5 to 25 gives 0.
  if (partial) *partial = (ls > s || le < e) ? 1 : 0;
  return true;
}

bool XStory::FindAnyTag(tbx_keyfield* tag) const { return FindFirstTag(tag, 0, GetLength(), nullptr, nullptr); }

// Widens the range to whole links at both ends before clearing, so no remainder of a link is left.
// Clearing 5 to 10 with links at 2 to 7 and 9 to 14 clears 2 to 14.
bool XStory::ClearSelectionTags(long start, long end) {
  if (start > end || !GetTextModel()) return false;
  long s = start, e = end;
  long rs, re;
  if (LinkAt(start, nullptr)) {
    RunOf(start, &rs, &re);
    s = rs;
    if (re > e) e = re;
  }
  // End is exclusive, so the last character is at end - 1; for a caret it is the character at
  // start.
  long lastChar = end > start ? end - 1 : start;
  if (LinkAt(lastChar, nullptr)) {
    RunOf(lastChar, &rs, &re);
    if (rs < s) s = rs;
    if (re > e) e = re;
  }
  // Only a caret outside any link gets here with an empty range; having nothing to clear is a
  // success.
  if (e <= s) return true;
  PMString name("43A1cTagOff");
  CmdUtils::SequenceContext seq(&name);
  InterfacePtr<ICommand> cmd(TextAttrUtils::BuildClearTextAttrCmd(GetTextModel(), GetStoryStart() + int32(s),
                                                                  int32(e - s), kLinkTagTextAttrBoss,
                                                                  kCharAttrStrandBoss));
  bool ok = Processed(cmd);
  if (!ok) seq.SetState(kFailure);
  return ok;
}

bool XStory::ClearSelectionTagsInSelection() {
  long s = 0, e = 0;
  GetSelection(&s, &e, kLeanNone);
  return ClearSelectionTags(s, e);
}

// ---- XSelectionMgr and XApplication

XSelectionMgr* XSelectionMgr::GrabInstance() {
  if (!mInstancePtr) mInstancePtr = new XSelectionMgr;
  return dynamic_cast<XSelectionMgr*>(mInstancePtr);  // null when another kind was made first
}

void XSelectionMgr::GetSelection(OzSelection* selection) const {
  if (!selection) return;
  // Cleared first because the suite only adds to the selection: without a usable suite the caller
  // gets an empty one, not old content.
  selection->Clear();
  ISelectionManager* active = SelectionUtils::GetActiveSelection();
  InterfacePtr<ITabulonSuite> suite(active, IID_ITABULONSUITE);
  if (suite && suite->CanExtractSelection()) suite->ExtractSelection(selection);
}

XPageItem XSelectionMgr::GetSelectedPageItem(OzSelection::SelectionMode* mode, OzPageItemType* type) {
  return XPageItem(OzSelectionMgr::GetSelectedPageItem(mode, type));
}

XDocument* XApplication::QueryDoc(IDocument* doc) { return doc ? new XDocument(doc) : nullptr; }

// Gives a new story object, or null when the UID does not lead to a text model.
XStory* XApplication::QueryStory(const UIDRef& model, const RangeData* range) {
  IDataBase* db = model.GetDataBase();
  if (!db || !model.GetUID().IsValid()) return nullptr;
  InterfacePtr<ITextModel> text(db, model.GetUID(), ITextModel::kDefaultIID);
  if (!text) return nullptr;
  OzRef<XDocument> doc(new XDocument(db));
  return new XStory(doc.get(), text, range);  // the story keeps its own reference
}
