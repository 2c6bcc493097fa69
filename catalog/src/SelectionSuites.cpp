// The catalog selection suite: the abstract suite on the selection, which forwards to the
// concrete suites of what is selected (page items, a text range, table cells).
#include <memory>

#include "CatalogInternal.h"
#include "catalog/ITabulonSuite.h"
#include "catalog/ITagData.h"
#include "engine/XClasses.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ITable.h"
#include "indesign/ITextAttributes.h"
#include "indesign/K2Registry.h"
#include "oz/OzSelection.h"

namespace tabulon {

namespace {

// Reads, applies and clears data links on whatever is selected. The abstract suite holds no logic
// of its own: it asks or calls the concrete suites through the shared ITabulonSuite interface.
// Each concrete suite gets its target from its own boss and changes links in its own way: page
// items by a command over an item list, text through the story object, table cells through
// attribute overrides. In ApplyTag an empty link means removal for all three, and only text
// supports ClearSelectionLinks as well.
constexpr ImplementationID kTabulonSuiteASBImpl{0x43A7F};
constexpr ImplementationID kTabulonSuiteLayoutCSBImpl{0x43A80};
constexpr ImplementationID kTabulonSuiteTextCSBImpl{0x43A81};
constexpr ImplementationID kTabulonSuiteTableCSBImpl{0x43A82};

// Only the set name counts; key and field are not looked at. ParseTagValue refuses an empty name,
// so a link it accepts is not taken for a removal.
bool IsEmptyLink(const tbx_keyfield& tag) { return tag.setname[0] == 0; }

class TabulonSuiteASB : public CPMUnknown<ITabulonSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 CanClearSelectionLinks() const override {
    return SelectionSuites::AnyCSBSupports<ITabulonSuite>(this, [](ITabulonSuite* s) { return s->CanClearSelectionLinks() != 0; });
  }
  ErrorCode ClearSelectionLinks() const override {
    PMString name("43A1cTagClr");
    // Groups the work of the concrete suites into one named sequence. The result must reach seq
    // before it goes out of scope, because the sequence ends there with the state it was given.
    CmdUtils::SequenceContext seq(&name);
    ErrorCode e = SelectionSuites::Process<ITabulonSuite>(this, [](ITabulonSuite* s) { return s->ClearSelectionLinks(); });
    seq.SetState(e);
    return e;
  }
  bool16 CanExtractSelection() const override {
    return SelectionSuites::AnyCSBSupports<ITabulonSuite>(this, [](ITabulonSuite* s) { return s->CanExtractSelection() != 0; });
  }
  void ExtractSelection(OzSelection* selection) const override {
    SelectionSuites::CallEach<ITabulonSuite>(this, [&](ITabulonSuite* s) { s->ExtractSelection(selection); });
  }
  // The concrete suites only append, so entries already in tags stay in front; pass an empty
  // vector to get those of the selection alone.
  void GetTags(K2Vector<tbx_keyfield>& tags) const override {
    SelectionSuites::CallEach<ITabulonSuite>(this, [&](ITabulonSuite* s) { s->GetTags(tags); });
  }
  bool16 CanApplyTag() const override {
    return SelectionSuites::AnyCSBSupports<ITabulonSuite>(this, [](ITabulonSuite* s) { return s->CanApplyTag() != 0; });
  }
  ErrorCode ApplyTag(const tbx_keyfield& tag, short extend) const override {
    return SelectionSuites::Process<ITabulonSuite>(this, [&](ITabulonSuite* s) { return s->ApplyTag(tag, extend); });
  }
};

class TabulonSuiteLayoutCSB : public CPMUnknown<ITabulonSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  // The selected items that can carry a link.
  UIDList GetTaggableItems() const {
    InterfacePtr<ILayoutTarget> target(this, ILayoutTarget::kDefaultIID);
    if (!target) return UIDList();
    UIDList all = target->GetUIDList(ILayoutTarget::kStripStandoffs);
    UIDList out(all.GetDataBase());
    // The test is whether the item has the link interface at all, not whether it holds a link now.
    // Items without a link must stay in the list, or ApplyTag could not give them their first one.
    for (int32 i = 0; i < all.Length(); i++)
      if (InterfacePtr<ITagData>(all.GetDataBase(), all[i], IID_ITAGDATA)) out.Append(all[i]);
    return out;
  }
  bool16 CanClearSelectionLinks() const override { return false; }
  ErrorCode ClearSelectionLinks() const override { return kFailure; }  // cleared by an empty link
  bool16 CanExtractSelection() const override { return true; }
  void ExtractSelection(OzSelection* selection) const override {
    InterfacePtr<ILayoutTarget> target(this, ILayoutTarget::kDefaultIID);
    if (selection && target) selection->Add(target.get());
  }
  void GetTags(K2Vector<tbx_keyfield>& tags) const override {
    UIDList items = GetTaggableItems();
    for (int32 i = 0; i < items.Length(); i++) {
      // Needs no null test: GetTaggableItems() has kept only items that answer this same query.
      InterfacePtr<ITagData> data(items.GetDataBase(), items[i], IID_ITAGDATA);
      tbx_keyfield tag;
      // Items without a link add nothing, and equal links are not merged: three frames, two of
      // them with the same link, give two entries.
      if (!data->IsValid()) continue;
      data->GetTag(&tag);
      tags.push_back(tag);
    }
  }
  bool16 CanApplyTag() const override { return !GetTaggableItems().IsEmpty(); }
  ErrorCode ApplyTag(const tbx_keyfield& tag, short) const override {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetItemTagCmdBoss));
    InterfacePtr<ITagData> data(cmd, IID_ITAGDATA);
    if (!cmd || !data) return kFailure;
    // The command's own link data says what to do: null removes the link from the listed items,
    // anything else is set on them. The extend argument has no meaning for page items.
    data->Set(IsEmptyLink(tag) ? nullptr : &tag);
    cmd->SetItemList(GetTaggableItems());
    return CmdUtils::ProcessCommand(cmd);
  }
};

class TabulonSuiteTextCSB : public CPMUnknown<ITabulonSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 CanClearSelectionLinks() const override {
    OzRef<XStory> story(Story());
    InterfacePtr<ITextTarget> target(this, ITextTarget::kDefaultIID);
    // Story() returns null when there is no text target, so the test of story also covers target;
    // keep this order. A caret has length 0 and gives false.
    return story && target->GetRange().Length() > 0;
  }
  ErrorCode ClearSelectionLinks() const override {
    OzRef<XStory> story(Story());
    return story && story->ClearSelectionTagsInSelection() ? kSuccess : kFailure;
  }
  bool16 CanExtractSelection() const override { return true; }
  void ExtractSelection(OzSelection* selection) const override {
    InterfacePtr<ITextTarget> target(this, ITextTarget::kDefaultIID);
    if (selection && target) selection->Add(target.get());
  }
  void GetTags(K2Vector<tbx_keyfield>& tags) const override {
    OzRef<XStory> story(Story());
    if (!story) return;
    long s = 0, e = 0;
    story->GetSelection(&s, &e, OzStory::kLeanNone);
    long at = s;
    tbx_keyfield tag;
    long ls = 0, le = 0;
    // Each link run of the selection once, in text order (a caret: the one it is in).
    while (story->FindFirstTagIn(at, e > at ? e : at, &ls, &le, &tag)) {
      tags.push_back(tag);
      // Goes on behind the run just found. With a selection of 10 to 50 and links at 5 to 20 and
      // 30 to 60, the first pass moves at to 20 and the second stops, as 60 is past the end. The
      // first half of the test ends the loop if a run brings no progress.
      if (le <= at || le >= e) break;
      at = le;
    }
  }
  bool16 CanApplyTag() const override {
    OzRef<XStory> story(Story());
    return bool(story);
  }
  ErrorCode ApplyTag(const tbx_keyfield& tag, short extend) const override {
    OzRef<XStory> story(Story());
    if (!story) return kFailure;
    long s = 0, e = 0, ls = 0, le = 0;
    story->GetSelection(&s, &e, OzStory::kLeanNone);
    // The selection as the user made it, kept because both the extension and story->ApplyTag,
    // which gets pointers, can move s and e.
    const long s0 = s, e0 = e;
    // Extends only when one run encloses the whole selection. With a link at 5 to 20, a selection
    // of 8 to 12 becomes 5 to 20, so the link is replaced rather than split; 8 to 25 stays as it
    // is.
    if (extend && story->FindFirstTagIn(s, e, &ls, &le, nullptr) && ls <= s && le >= e) {
      s = ls;
      e = le;
    }
    if (!story->ApplyTag(&s, &e, IsEmptyLink(tag) ? nullptr : &tag)) return kFailure;
    // The visible selection is set anew only if the link now reaches beyond it on either side;
    // otherwise it is left alone.
    if (s < s0 || e > e0) {
      InterfacePtr<ITextTarget> target(this, ITextTarget::kDefaultIID);
      ISelectionManager* sel = SelectionUtils::GetActiveSelection();
      InterfacePtr<ITextSelectionSuite> suite(sel, ITextSelectionSuite::kDefaultIID);
      // Taken after the change, so the limits fit the present text. s and e count from the start
      // of the story and the selection needs positions in the text model: with a story start of
      // 100, 5 to 20 becomes 105 to 120.
      long len = story->GetLength();
      if (suite && target)
        suite->SetTextSelection(target->GetTextModel(),
                                RangeData(story->GetStoryStart() + int32(s < 0 ? 0 : s),
                                          story->GetStoryStart() + int32(e > len ? len : e)),
                                Selection::kDontScrollSelection);
    }
    return kSuccess;
  }

 private:
  // The caller owns the result; the methods above put it straight into an OzRef.
  XStory* Story() const {
    InterfacePtr<ITextTarget> target(this, ITextTarget::kDefaultIID);
    if (!target) return nullptr;
    RangeData range = target->GetRange();
    return XApplication::QueryStory(target->GetTextModel(), &range);
  }
};

class TabulonSuiteTableCSB : public CPMUnknown<ITabulonSuite> {
 public:
  using CPMUnknown::CPMUnknown;
  bool16 CanClearSelectionLinks() const override { return false; }
  ErrorCode ClearSelectionLinks() const override { return kFailure; }  // cleared by an empty link
  bool16 CanExtractSelection() const override { return true; }
  void ExtractSelection(OzSelection* selection) const override {
    InterfacePtr<ITableTarget> target(this, ITableTarget::kDefaultIID);
    if (selection && target) selection->Add(target.get());
  }
  void GetTags(K2Vector<tbx_keyfield>& tags) const override {
    InterfacePtr<ITableTarget> target(this, ITableTarget::kDefaultIID);
    InterfacePtr<ITableModel> model(Model(target));
    InterfacePtr<ITableAttrAccessor> cells(model, ITableAttrAccessor::kDefaultIID);
    // One test for the whole chain: without a target there is no model, and without a model no
    // accessor. Past this line target and model can be used.
    if (!cells) return;
    for (GridAddress a : model->GetCells(target->GetRange())) {
      InterfacePtr<ITagData> data(
          static_cast<ITagData*>(cells->QueryCellAttribute(model->GetGridID(a), kLinkTagCellAttrBoss, IID_ITAGDATA)));
      tbx_keyfield tag;
      // Cells without the link attribute, or with one that holds no link, are skipped.
      if (!data || !data->IsValid()) continue;
      data->GetTag(&tag);
      tags.push_back(tag);
    }
  }
  bool16 CanApplyTag() const override {
    InterfacePtr<ITableTarget> target(this, ITableTarget::kDefaultIID);
    InterfacePtr<ITableModel> model(Model(target));
    // The model exists only if the target does, so target may be used after the first test.
    return model && !target->GetRange().IsEmpty();
  }
  ErrorCode ApplyTag(const tbx_keyfield& tag, short) const override {
    InterfacePtr<ITableTarget> target(this, ITableTarget::kDefaultIID);
    InterfacePtr<ITableModel> model(Model(target));
    InterfacePtr<ITableCommands> cmds(model, ITableCommands::kDefaultIID);
    InterfacePtr<ITagData> attribute(static_cast<ITagData*>(CreateObject(kLinkTagCellAttrBoss, IID_ITAGDATA)));
    AttributeBossList list;
    if (!cmds || !attribute) return kFailure;
    // For an empty link the attribute stays unset; it then only tells ClearCellOverrides which
    // kind of attribute to take off the cells.
    if (!IsEmptyLink(tag)) attribute->Set(&tag);
    if (!list.ApplyAttribute(attribute)) return kFailure;
    return IsEmptyLink(tag) ? cmds->ClearCellOverrides(target->GetRange(), list)
                            : cmds->ApplyCellOverrides(target->GetRange(), list);
  }

 private:
  // Returns null without a target or a database. Otherwise the caller owns the reference from
  // Instantiate and holds it in an InterfacePtr.
  static ITableModel* Model(ITableTarget* target) {
    if (!target) return nullptr;
    UIDRef ref = target->GetModel();
    return ref.GetDataBase() ? static_cast<ITableModel*>(ref.GetDataBase()->Instantiate(ref.GetUID(), ITableModel::kDefaultIID))
                             : nullptr;
  }
};

}  // namespace

void RegisterSelectionSuites(PluginID owner) {
  using M = K2ObjectModel;
  // All four classes go in under the same interface ID, each on a different boss. The abstract
  // suite calls the others through that interface, so a suite for another kind of selection needs
  // a class and a registration here, but no change in the forwarding.
  M::RegisterAddIn(kIntegratorSuiteBoss, {K2Impl<TabulonSuiteASB>(IID_ITABULONSUITE, kTabulonSuiteASBImpl)}, owner);
  M::RegisterAddIn(kLayoutSuiteBoss, {K2Impl<TabulonSuiteLayoutCSB>(IID_ITABULONSUITE, kTabulonSuiteLayoutCSBImpl)},
                   owner);
  M::RegisterAddIn(kTextSuiteBoss, {K2Impl<TabulonSuiteTextCSB>(IID_ITABULONSUITE, kTabulonSuiteTextCSBImpl)}, owner);
  M::RegisterAddIn(kTableSuiteBoss, {K2Impl<TabulonSuiteTableCSB>(IID_ITABULONSUITE, kTabulonSuiteTableCSBImpl)},
                   owner);
}

}  // namespace tabulon
