// A story's text, paragraph, owned-item and line strands, its text focus with the edit
// operations, the private-use mapping, and the commands that replace text, copy a range
// of one story over another and delete a story.
#include <algorithm>
#include <cmath>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "StoryInternal.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IFontMgr.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPageItemTypeUtils.h"
#include "indesign/ISelectionManager.h"
#include "indesign/ISubject.h"
#include "indesign/ITextAttributes.h"
#include "indesign/ITextFrame.h"
#include "indesign/ITextStrands.h"
#include "indesign/K2Registry.h"

namespace {

// Answers questions about a story's text and changes it through commands. A strand is an object
// made per request that holds its story by a counted reference and computes paragraphs, owned
// items or lines from the current text, storing nothing itself. A text focus pairs a story with a
// fixed range, and its edit side deletes through a command. The builder functions check the
// ranges, fill in a command's data and hand it back for the caller to run; the command checks
// again when it runs. In each check the story's final return lies outside what may be edited.
constexpr ImplementationID kTextStrandImpl{0x1F240};
constexpr ImplementationID kParagraphStrandImpl{0x1F241};
constexpr ImplementationID kOwnedItemStrandImpl{0x1F242};
constexpr ImplementationID kWaxStrandImpl{0x1F243};
constexpr ImplementationID kTextFocusImpl{0x1F244};
constexpr ImplementationID kTextFocusEditImpl{0x1F245};
constexpr ImplementationID kUnicodeUtilsImpl{0x1F246};
constexpr ImplementationID kReplaceTextCmdImpl{0x1F247};
constexpr ImplementationID kCopyStoryRangeCmdImpl{0x1F248};
constexpr ImplementationID kCopyStoryRangeDataImpl{0x1F249};
constexpr ImplementationID kDeleteStoryCmdImpl{0x1F24A};
constexpr ImplementationID kStoryDeleteCmdImpl{0x1F24B};
constexpr ImplementationID kPageItemShapeImpl{0x1F24C};

// Stands in the text where an owned item sits; the nth such character goes with the nth entry of
// the story's owned list.
constexpr char16_t kAnchorChar = 0xFFFC;
constexpr PMReal kAscent = 0.75;  // of the point size, for every built-in face
constexpr PMReal kDescent = 0.25;

void Fail() { ErrorUtils::PMSetGlobalErrorCode(kFailure); }

// A strand asked of a story: holds the story while it lives.
template <class T>
class StrandImpl : public CPMUnknown<T> {
 public:
  using CPMUnknown<T>::CPMUnknown;
  // Counted, so the strand can be used after its caller let the story go. QueryStoryStrand sets it
  // right after creation.
  InterfacePtr<ITextModel> fModel;
  IDataBase* DB() const { return ::GetDataBase(fModel.get()); }
  int32 Total() const { return fModel ? fModel->TotalLength() : 0; }
};

class TextStrandImpl : public StrandImpl<ITextStrand> {
 public:
  using StrandImpl::StrandImpl;
  const char16_t* PeekChunk(int32 index, int32* count) const override {
    *count = 0;
    return fModel ? fModel->PeekText(index, count) : nullptr;
  }
};

class ParagraphStrandImpl : public StrandImpl<IParagraphStrand> {
 public:
  using StrandImpl::StrandImpl;
  bool GetParagraph(int32 index, int32* start, int32* length) const override {
    if (index < 0 || index >= Total()) return false;
    InterfacePtr<IComposeScanner> scanner(fModel, IComposeScanner::kDefaultIID);
    int32 s = 0, e = 0;
    if (scanner) {
      scanner->FindParagraph(index, &s, &e);
    } else {
      // Fallback without a scanner: back to just after the previous return, forward to the next
      // one and past it, since the return belongs to the paragraph it ends. In "ab\rcd\r" index 4
      // gives start 3 and length 3.
      std::u16string text = fModel->GetText(0, Total());
      s = index;
      while (s > 0 && text[size_t(s - 1)] != u'\r') s--;
      e = index;
      while (e < Total() && text[size_t(e)] != u'\r') e++;
      e = std::min(e + 1, Total());
    }
    if (start) *start = s;
    if (length) *length = e - s;
    return true;
  }
};

class OwnedItemStrandImpl : public StrandImpl<IOwnedItemStrand> {
 public:
  using StrandImpl::StrandImpl;
  // Finds the anchors in the range and pairs each with the story's owned list by its place among
  // all anchors. With anchors at 1 and 3, the range 2 to 4 has one anchor before it, so the one at
  // 3 gets the second entry.
  std::vector<UID> GetOwnedUIDs(int32 start, int32 end) const override {
    std::vector<UID> out;
    InterfacePtr<IStoryThreadDict> dict(fModel, IStoryThreadDict::kDefaultIID);
    if (!dict) return out;
    start = std::max(start, 0);
    end = std::min(end, Total());
    if (start >= end) return out;
    const auto& owned = dict->GetOwnedItems();
    // From 0 and not from start, because the anchors before the range must be counted.
    std::u16string text = fModel->GetText(0, end);
    size_t ordinal = size_t(std::count(text.begin(), text.begin() + start, kAnchorChar));
    for (int32 i = start; i < end; i++) {
      if (text[size_t(i)] != kAnchorChar) continue;
      if (ordinal < owned.size() && owned[ordinal].IsValid()) out.push_back(owned[ordinal]);
      // Also after an entry that is missing or invalid, or later anchors would take the wrong
      // item.
      ordinal++;
    }
    return out;
  }
  UID GetOwnedUID(int32 index) const override {
    auto v = GetOwnedUIDs(index, index + 1);
    return v.empty() ? kInvalidUID : v.front();
  }
};

class WaxStrandImpl : public StrandImpl<IWaxStrand> {
 public:
  using StrandImpl::StrandImpl;
  // Composes the story's frames anew on each call, picks the frame whose span holds the index and
  // asks for the line there. False for text that no frame holds.
  bool GetLineAt(int32 index, K2WaxLine* line) const override {
    IDataBase* db = DB();
    if (!fModel || !db || index < 0) return false;
    for (const auto& r : TextComposer::Compose(db, fModel->GetFrameListUID()))
      if (index >= r.start && index < r.start + r.span) return TextComposer::LineAt(db, r.frame, index, line);
    return false;
  }
  // Composed text moves on by a fixed width per unit: on a line that starts at 10, index 13 lies
  // three widths right of the line's origin, on the same y.
  bool GetOrigin(int32 index, PMPoint* origin) const override {
    K2WaxLine line;
    if (!GetLineAt(index, &line)) return false;
    *origin = PMPoint(line.origin.x + (index - line.start) * kComposerCharWidth, line.origin.y);
    return true;
  }
};

class TextFocusImpl : public CPMUnknown<ITextFocus> {
 public:
  using CPMUnknown::CPMUnknown;
  UIDRef GetTextModel() const override { return fStory; }
  int32 GetStart() const override { return fStart; }
  int32 GetEnd() const override { return fEnd; }
  UIDRef fStory;
  // fStart <= fEnd, as NewFocus orders them. Plain numbers: nothing here moves them when the text
  // changes.
  int32 fStart = 0, fEnd = 0;
};

class TextFocusEditImpl : public CPMUnknown<ITextFocusEdit> {
 public:
  using CPMUnknown::CPMUnknown;
  ErrorCode Delete() override {
    InterfacePtr<ITextFocus> focus(this, ITextFocus::kDefaultIID);
    if (!focus || focus->GetEnd() <= focus->GetStart()) return kFailure;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
    if (!cmd) return kFailure;
    cmd->SetItemList(UIDList(focus->GetTextModel()));
    InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(focus->GetStart());
    // The command has two integer data: the default id is the position, IID_ILENGTHDATA the
    // length.
    InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(focus->GetEnd() - focus->GetStart());
    ErrorCode e = CmdUtils::ProcessCommand(cmd);
    // The caller learns of the failure from the return value, so the global code is cleared and
    // later commands do not find it set.
    if (e != kSuccess) ErrorUtils::PMClearGlobalErrorCode();
    return e;
  }
  ErrorCode Cut(IPMUnknown* clipboard) override {
    ErrorCode e = Copy(clipboard);
    // Copy comes first and must succeed, so text that did not reach the clipboard is not deleted.
    return e == kSuccess ? Delete() : e;
  }
  ErrorCode Copy(IPMUnknown* clipboard) const override {
    InterfacePtr<ITextFocus> focus(this, ITextFocus::kDefaultIID);
    if (!clipboard || !focus || focus->GetEnd() <= focus->GetStart()) return kFailure;
    InterfacePtr<ITextModel> model(focus->GetTextModel().GetDataBase(), focus->GetTextModel().GetUID(),
                                   ITextModel::kDefaultIID);
    if (!model) return kFailure;
    // Goes to the host's clipboard as characters only; the clipboard argument is just tested for
    // null.
    OzSetClipboardText(model->GetText(focus->GetStart(), focus->GetEnd() - focus->GetStart()));
    return kSuccess;
  }
};

class UnicodeUtilsImpl : public CPMUnknown<IUnicodeUtils> {
 public:
  using CPMUnknown::CPMUnknown;
  // The built-in faces keep no symbol glyphs in the private-use area.
  UTF32Char MapPrivateUse(UTF32Char c, const IPMUnknown*) const override { return c; }
};

class ReplaceTextCmd : public k2::StoryTextCmd {
 public:
  using StoryTextCmd::StoryTextCmd;
  PMString* CreateName() override { return new PMString("Replace Text"); }
  bool Edit(ITextModel* model) override {
    InterfacePtr<IIntData> at(this, IIntData::kDefaultIID);
    InterfacePtr<IIntData> length(this, IID_ILENGTHDATA);
    InterfacePtr<IStringData> text(this, IStringData::kDefaultIID);
    if (!at || !length || !text || !k2::IsEditableRange(model, at->Get(), length->Get())) return false;
    // The new text takes the attributes of what it replaces: it goes in after the last unit
    // replaced, joining that unit's run (put at the start it would join the run before it,
    // another link's or none), and the old text goes then.
    model->Insert(at->Get() + length->Get(), k2::UnitsOf(text->GetString()));
    // The old text still stands at its old place, before the new. Replacing 2 units at 1 in "abcd"
    // by "XY": the insertion gives "abcXYd", the deletion "aXYd".
    model->Delete(at->Get(), length->Get());
    return true;
  }
};

class CopyStoryRangeData : public CPMUnknown<ICopyStoryRangeCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

InterfacePtr<IAttributeStrand> AttrStrand(const ITextModel* model, ClassID cls) {
  return InterfacePtr<IAttributeStrand>(
      static_cast<IAttributeStrand*>(model->QueryStrand(cls, IAttributeStrand::kDefaultIID)));
}

// Puts the attributes of source [from, to) on destination from `at`. A paragraph takes the
// source's paragraph attributes when its return comes along, and the last paragraph when
// the range reaches the source thread's end.
void CopyAttributes(const ITextModel* source, int32 from, int32 to, ITextModel* dest, int32 at) {
  // Read once, to find the returns; text[p - from] is the source unit at p, which lands at at + p
  // - from in the destination.
  std::u16string text = source->GetText(from, to - from);
  for (ClassID cls : {kCharAttrStrandBoss, kParaAttrStrandBoss}) {
    auto src = AttrStrand(source, cls);
    auto dst = AttrStrand(dest, cls);
    if (!src || !dst) continue;
    bool para = cls == kParaAttrStrandBoss;
    for (int32 i = from; i < to;) {
      int32 start = i, length = 0;
      // A run without length would not move i on, so the loop ends.
      if (!src->GetRun(i, &start, &length) || length <= 0) break;
      // The run may reach past the range: one from 4 with length 10 ends at 14, and is cut to 9
      // when the range ends there.
      int32 end = std::min(start + length, to);
      if (para) {
        // Paragraph by paragraph within the run.
        for (int32 p = i; p < end;) {
          int32 q = p;
          while (q < end && text[size_t(q - from)] != u'\r') q++;
          // Complete means the return was found in this run, or the range ends at the source's
          // final return. With a total length of 10, a range to 9 counts as the whole last
          // paragraph; a range that stops mid-paragraph leaves the destination paragraph's
          // attributes alone.
          bool complete = q < end || (q == end && end == to && to >= source->TotalLength() - 1);
          if (q < end) q++;
          if (complete) {
            int32 count = 0;
            dst->ApplyStyle(at + p - from, q - p, src->GetStyleUID(p, &count));
            // Old overrides must go before the source's are put on, or both would mix in the
            // destination.
            dst->ClearOverrides(at + p - from, q - p, nullptr);
            if (const AttributeBossList* o = src->GetLocalOverrides(p, &count)) dst->ApplyOverrides(at + p - from, q - p, *o);
          }
          p = q;
        }
      } else {
        int32 count = 0;
        dst->ApplyStyle(at + i - from, end - i, src->GetStyleUID(i, &count));
        dst->ClearOverrides(at + i - from, end - i, nullptr);
        if (const AttributeBossList* o = src->GetLocalOverrides(i, &count)) dst->ApplyOverrides(at + i - from, end - i, *o);
      }
      i = end;
    }
  }
}

class CopyStoryRangeCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Paste"); }
  void Do() override {
    InterfacePtr<ICopyStoryRangeCmdData> data(this, ICopyStoryRangeCmdData::kDefaultIID);
    if (!data) return Fail();
    auto& p = data->GetParams();
    auto src = Get<ITextModel>(p.source.GetDataBase(), p.source.GetUID());
    auto dst = Get<ITextModel>(p.destination.GetDataBase(), p.destination.GetUID());
    if (!src || !dst) return Fail();
    // Both ranges are checked before the first change, so a refusal leaves both stories as they
    // were.
    if (p.sourceStart < 0 || p.destStart < 0 || !k2::IsEditableRange(src, p.sourceStart, p.sourceEnd - p.sourceStart) ||
        !k2::IsEditableRange(dst, p.destStart, p.destEnd - p.destStart))
      return Fail();
    std::u16string text = src->GetText(p.sourceStart, p.sourceEnd - p.sourceStart);
    k2::TouchObject(p.destination.GetDataBase(), p.destination.GetUID());
    dst->Insert(p.destStart, text);
    // The insertion pushed the old text back by its own length, hence the offset. Putting "XYZ"
    // over 1 to 3 of "abcd" gives "aXYZbcd", then 2 units go at 4: "aXYZd".
    dst->Delete(p.destStart + int32(text.size()), p.destEnd - p.destStart);
    // Styles and values are the document's: attributes go along within one database.
    if (p.source.GetDataBase() == p.destination.GetDataBase())
      CopyAttributes(src, p.sourceStart, p.sourceEnd, dst, p.destStart);
    SetTarget(p.destination.GetDataBase());
  }
  void DoNotify() override {
    InterfacePtr<ICopyStoryRangeCmdData> data(this, ICopyStoryRangeCmdData::kDefaultIID);
    k2::AnnounceTextChange(this, data->GetParams().destination.GetDataBase(), data->GetParams().destination.GetUID());
  }
};

// Deletes stories that no frame shows (the stories the layers make to import into).
class DeleteStoryCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Delete Story"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    if (!db || GetItemList()->IsEmpty()) return Fail();
    for (UID story : GetItemList()->UIDs()) {
      auto model = Get<ITextModel>(db, story);
      if (!model) return Fail();
      auto list = Get<IFrameList>(db, model->GetFrameListUID());
      // A story still shown in a frame is refused, because its frames would be left with a list
      // that is gone.
      if (list && list->GetFrameCount() > 0) return Fail();
      // The list goes first, since its UID is read from the story's model.
      if (model->GetFrameListUID().IsValid() && !db->DeleteUID(model->GetFrameListUID())) return Fail();
      if (!db->DeleteUID(story)) return Fail();
    }
  }
};

// Adds no method. Its presence on splines and groups makes a query for IPageItemShape succeed
// there.
class PageItemShapeImpl : public CPMUnknown<IPageItemShape> {
 public:
  using CPMUnknown::CPMUnknown;
};

class StoryDeleteCmdImpl : public CPMUnknown<IStoryDeleteCmd> {
 public:
  using CPMUnknown::CPMUnknown;
  // Added to the story's boss, so the UID of this object is the story's. The command is returned
  // unprocessed, for the caller to run and release; null if it cannot be made.
  ICommand* CreateDeleteStoryCmd() override {
    ICommand* cmd = CmdUtils::CreateCommand(kDeleteStoryCmdBoss);
    if (cmd) cmd->SetItemList(UIDList(GetDataBaseOfBoss(), ::GetUID(this)));
    return cmd;
  }
};

}  // namespace

// The class and interface must match as a pair: a strand class asked for another interface gives
// null instead of an object of the wrong type, which the casts below depend on.
IPMUnknown* k2::QueryStoryStrand(const ITextModel* model, ClassID strand, PMIID iid) {
  IPMUnknown* made = nullptr;
  if (strand == kTextDataStrandBoss && iid == ITextStrand::kDefaultIID)
    made = CreateObject(strand, iid);
  else if (strand == kParagraphStrandBoss && iid == IParagraphStrand::kDefaultIID)
    made = CreateObject(strand, iid);
  else if (strand == kOwnedItemStrandBoss && iid == IOwnedItemStrand::kDefaultIID)
    made = CreateObject(strand, iid);
  else if (strand == kWaxStrandBoss && iid == IWaxStrand::kDefaultIID)
    made = CreateObject(strand, iid);
  if (!made) return nullptr;
  // The query takes a reference on the story for the strand; const_cast is needed because the
  // model comes as const.
  InterfacePtr<ITextModel> hold(const_cast<ITextModel*>(model), ITextModel::kDefaultIID);
  if (strand == kTextDataStrandBoss) static_cast<TextStrandImpl*>(static_cast<ITextStrand*>(made))->fModel = hold;
  if (strand == kParagraphStrandBoss)
    static_cast<ParagraphStrandImpl*>(static_cast<IParagraphStrand*>(made))->fModel = hold;
  if (strand == kOwnedItemStrandBoss)
    static_cast<OwnedItemStrandImpl*>(static_cast<IOwnedItemStrand*>(made))->fModel = hold;
  if (strand == kWaxStrandBoss) static_cast<WaxStrandImpl*>(static_cast<IWaxStrand*>(made))->fModel = hold;
  return made;
}

// Size, ascent and descent at a position. False unless a style name and an existing font family
// apply there; a missing size counts as 12, which gives ascent 9 and descent 3. Each out pointer
// may be null.
bool K2GetDrawingStyle(const ITextModel* model, int32 index, PMReal* size, PMReal* ascent, PMReal* descent) {
  InterfacePtr<IComposeScanner> scanner(model, IComposeScanner::kDefaultIID);
  if (!scanner) return false;
  InterfacePtr<ITextAttrString> face(static_cast<ITextAttrString*>(
      scanner->QueryAttributeAt(index, kTextAttrFontStyleBoss, ITextAttrString::kDefaultIID, nullptr)));
  InterfacePtr<ITextAttrUID> family(static_cast<ITextAttrUID*>(
      scanner->QueryAttributeAt(index, kTextAttrFontUIDBoss, ITextAttrUID::kDefaultIID, nullptr)));
  if (!face || !family || !Get<IFontFamily>(::GetDataBase(model), family->Get())) return false;
  InterfacePtr<ITextAttrRealNumber> pointSize(static_cast<ITextAttrRealNumber*>(
      scanner->QueryAttributeAt(index, kTextAttrPointSizeBoss, ITextAttrRealNumber::kDefaultIID, nullptr)));
  PMReal s = pointSize ? pointSize->Get() : 12;
  if (size) *size = s;
  if (ascent) *ascent = s * kAscent;
  if (descent) *descent = s * kDescent;
  return true;
}

// Returns a counted focus, or null when the UID is no story. The ends may come in either order: 9
// and 4 give 4 to 9.
ITextFocus* TextFocusUtils::NewFocus(const UIDRef& story, int32 start, int32 end) {
  if (!Get<ITextModel>(story.GetDataBase(), story.GetUID())) return nullptr;
  auto* focus = static_cast<ITextFocus*>(CreateObject(kTextFocusBoss, ITextFocus::kDefaultIID));
  if (!focus) return nullptr;
  auto* impl = static_cast<TextFocusImpl*>(focus);
  impl->fStory = story;
  impl->fStart = std::min(start, end);
  impl->fEnd = std::max(start, end);
  return focus;
}

// Turns the front view's text selection into a new focus, a snapshot that does not follow later
// selections. Null for any other kind of selection.
ITextFocus* TextFocusUtils::QueryActiveFocus() {
  ISelectionManager* sel = SelectionUtils::GetActiveSelection();
  if (!sel || sel->GetSelectionKind() != ISelectionManager::kTextSelection) return nullptr;
  InterfacePtr<IPMUnknown> concrete(sel->QueryConcreteSelection());
  InterfacePtr<ITextTarget> target(concrete, ITextTarget::kDefaultIID);
  if (!target || !target->GetTextModel().ExistsInDB()) return nullptr;
  return NewFocus(target->GetTextModel(), target->GetRange().Start(), target->GetRange().End());
}

IUnicodeUtils* QueryUnicodeUtils() {
  return static_cast<IUnicodeUtils*>(CreateObject(kUnicodeUtilsBoss, IUnicodeUtils::kDefaultIID));
}

// Null when a range is reversed, negative or reaches past the final return's position: in a story
// of total length 6, the end may be at most 5. CopyStoryRangeCmd tests again, since the text may
// change before the command runs.
ICommand* TextUtils::BuildCopyStoryRangeCmd(const UIDRef& source, int32 srcStart, int32 srcEnd,
                                            const UIDRef& destination, int32 dstStart, int32 dstEnd) {
  auto src = Get<ITextModel>(source.GetDataBase(), source.GetUID());
  auto dst = Get<ITextModel>(destination.GetDataBase(), destination.GetUID());
  if (!src || !dst || srcStart < 0 || srcEnd < srcStart || srcEnd > src->TotalLength() - 1 || dstStart < 0 ||
      dstEnd < dstStart || dstEnd > dst->TotalLength() - 1)
    return nullptr;
  ICommand* cmd = CmdUtils::CreateCommand(kCopyStoryRangeCmdBoss);
  if (!cmd) return nullptr;
  cmd->SetItemList(UIDList(destination));
  InterfacePtr<ICopyStoryRangeCmdData> data(cmd, ICopyStoryRangeCmdData::kDefaultIID);
  // Filled by position, so the order here must follow that of the fields in Params.
  data->GetParams() = {source, srcStart, srcEnd, destination, dstStart, dstEnd};
  return cmd;
}

ICommand* TextUtils::BuildReplaceTextCmd(ITextModel* model, int32 start, int32 length, const std::u16string& text) {
  if (!model || start < 0 || length < 0 || start + length > model->TotalLength() - 1) return nullptr;
  ICommand* cmd = CmdUtils::CreateCommand(kReplaceTextCmdBoss);
  if (!cmd) return nullptr;
  cmd->SetItemList(UIDList(::GetDataBase(model), ::GetUID(model)));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(start);
  InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(length);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)
      ->Set(PMString(reinterpret_cast<const UniChar*>(text.data()), int32(text.size())));
  return cmd;
}

void k2::RegisterStoryTextClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<TextStrandImpl>(kTextStrandImpl);
  M::RegisterImpl<ParagraphStrandImpl>(kParagraphStrandImpl);
  M::RegisterImpl<OwnedItemStrandImpl>(kOwnedItemStrandImpl);
  M::RegisterImpl<WaxStrandImpl>(kWaxStrandImpl);
  M::RegisterImpl<TextFocusImpl>(kTextFocusImpl);
  M::RegisterImpl<TextFocusEditImpl>(kTextFocusEditImpl);
  M::RegisterImpl<UnicodeUtilsImpl>(kUnicodeUtilsImpl);
  M::RegisterImpl<CopyStoryRangeData>(kCopyStoryRangeDataImpl);
  M::RegisterImpl<StoryDeleteCmdImpl>(kStoryDeleteCmdImpl);
  M::RegisterClass(kTextDataStrandBoss, kInvalidClass, {{ITextStrand::kDefaultIID, kTextStrandImpl}});
  M::RegisterClass(kParagraphStrandBoss, kInvalidClass, {{IParagraphStrand::kDefaultIID, kParagraphStrandImpl}});
  M::RegisterClass(kOwnedItemStrandBoss, kInvalidClass, {{IOwnedItemStrand::kDefaultIID, kOwnedItemStrandImpl}});
  M::RegisterClass(kWaxStrandBoss, kInvalidClass, {{IWaxStrand::kDefaultIID, kWaxStrandImpl}});
  M::RegisterClass(kTextFocusBoss, kInvalidClass,
                   {{ITextFocus::kDefaultIID, kTextFocusImpl}, {ITextFocusEdit::kDefaultIID, kTextFocusEditImpl}});
  M::RegisterClass(kUnicodeUtilsBoss, kInvalidClass, {{IUnicodeUtils::kDefaultIID, kUnicodeUtilsImpl}});
  // Extends an existing class instead of defining one: story objects then answer for
  // IStoryDeleteCmd.
  M::RegisterAddIn(kTextStoryBoss, {{IStoryDeleteCmd::kDefaultIID, kStoryDeleteCmdImpl}}, PluginID());
  M::RegisterImpl<PageItemShapeImpl>(kPageItemShapeImpl);
  for (ClassID cls : {kSplineItemBoss, kGroupItemBoss})
    M::RegisterAddIn(cls, {{IPageItemShape::kDefaultIID, kPageItemShapeImpl}}, PluginID());
  k2::RegisterCommand<ReplaceTextCmd>(kReplaceTextCmdBoss, kReplaceTextCmdImpl,
                                      {{IIntData::kDefaultIID, kIntDataImpl},
                                       {IID_ILENGTHDATA, kIntDataImpl},
                                       {IStringData::kDefaultIID, kStringDataImpl}});
  k2::RegisterCommand<CopyStoryRangeCmd>(kCopyStoryRangeCmdBoss, kCopyStoryRangeCmdImpl,
                                         {{ICopyStoryRangeCmdData::kDefaultIID, kCopyStoryRangeDataImpl}});
  k2::RegisterCommand<DeleteStoryCmd>(kDeleteStoryCmdBoss, kDeleteStoryCmdImpl);
}
