// Style definitions, and OzDocument's creation of styles from them.
#include "oz/OzStyleInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IStyles.h"
#include "oz/OzDocument.h"
#include "oz/OzUtils.h"

namespace {

// Cuts the name to kNameCapacity - 1 units and closes it with a zero, so out must have room for
// kNameCapacity units. A longer name is shortened without any sign to the caller.
void CopyName(const PMString& s, UniChar* out) {
  uint32_t n = std::min<uint32_t>(uint32_t(s.NumUTF16TextChars()), OzCharacterStyleInfo::kNameCapacity - 1);
  std::memcpy(out, s.GetUTF16Buffer(), n * sizeof(UniChar));
  out[n] = 0;
}

}  // namespace

OzCharacterStyleInfo::OzCharacterStyleInfo(OzDocument* doc) : OzCharacterAttributeMgr(doc) {}

OzCharacterStyleInfo::OzCharacterStyleInfo(const UID& style, OzDocument* doc) : OzCharacterAttributeMgr(doc) {
  // The call names its class because the derived part does not exist yet during this constructor;
  // OzParagraphStyleInfo runs its own Set once mPara is built.
  OzCharacterStyleInfo::Set(style);
}

void OzCharacterStyleInfo::SetName(const UniChar* name) { CopyName(OzPMString(name), mName); }

// Fills the definition from a style of the document. Without a document, a valid UID or a style
// behind it, the definition is reset and the result is false, so nothing of an earlier style
// stays.
bool OzCharacterStyleInfo::Set(const UID& style) {
  IDataBase* db = mDocument ? mDocument->GetDataBase() : nullptr;
  auto info = style.IsValid() && db ? Get<IStyleInfo>(db, style) : InterfacePtr<IStyleInfo>();
  if (!info) {
    Reset();
    return false;
  }
  auto node = Get<IStyleGroupHierarchy>(db, style);
  // A style inside a group is stored under its full path, the form ResolveGroup splits again when
  // the definition is added to a document.
  CopyName(node && node->GetParentUID().IsValid() ? StyleUtils::GetFullPath(db, style) : info->GetName(), mName);
  mBasedOn = info->GetBasedOn();
  mNext = info->GetNextStyle();
  SetAttributes(style, &info->GetAttributes());
  return true;
}

void OzCharacterStyleInfo::Reset() {
  mName[0] = 0;
  mBasedOn = kInvalidUID;
  mNext = kInvalidUID;
  ResetAttributes();
  K2AttributeSetMgr::SetStyleID(kInvalidUID);
}

// The base is held twice: mBasedOn goes into the create command, and the agent's style ID makes
// the getters fall back to the base's attributes. Both must change together.
bool OzCharacterStyleInfo::SetBaseStyle(const UID& style) {
  mBasedOn = style;
  K2AttributeSetMgr::SetStyleID(style);
  return true;
}

bool OzCharacterStyleInfo::SetBaseStyle(const UniChar* name) {
  // The typed member pointer picks the UID overload; the bare name would be ambiguous between the
  // UID and the name version.
  bool (OzCharacterStyleInfo::*setter)(const UID&) = &OzCharacterStyleInfo::SetBaseStyle;
  return ValidateAndSetID(setter, FindOwnKindStyle(name));
}

bool OzCharacterStyleInfo::SetNextStyle(const UniChar* name) {
  bool (OzCharacterStyleInfo::*setter)(const UID&) = &OzCharacterStyleInfo::SetNextStyle;
  return ValidateAndSetID(setter, FindOwnKindStyle(name));
}

// mPara works on the agent the character half owns, so both halves read and write one override
// list. The base is constructed first, which is why its agent can be passed here.
OzParagraphStyleInfo::OzParagraphStyleInfo(OzDocument* doc)
    : OzCharacterStyleInfo(doc), mPara(doc, GetMutableAgent()) {}

OzParagraphStyleInfo::OzParagraphStyleInfo(const UID& style, OzDocument* doc)
    : OzCharacterStyleInfo(doc), mPara(doc, GetMutableAgent()) {
  Set(style);
}

bool OzParagraphStyleInfo::Set(const UID& style) {
  bool ok = OzCharacterStyleInfo::Set(style);
  mCharStyle = kInvalidUID;
  // The character style the document's style names (its attributes are the style's already).
  if (ok)
    if (auto info = Get<IStyleInfo>(mDocument->GetDataBase(), style)) mCharStyle = info->GetCharStyle();
  return ok;
}

void OzParagraphStyleInfo::Reset() {
  OzCharacterStyleInfo::Reset();
  mCharStyle = kInvalidUID;
}

// Besides noting the style, this lays its attributes over the definition's own overrides, where
// they replace those of the same class. An invalid UID clears the noted style, leaves the
// overrides alone and returns false.
bool OzParagraphStyleInfo::SetCharacterStyle(const UID& style) {
  mCharStyle = style;
  if (!style.IsValid()) return false;
  std::unique_ptr<AttributeBossList> attrs(
      StyleUtils::NewStyleAttributes(mDocument ? mDocument->GetDataBase() : nullptr, style));
  if (attrs)
    if (AttributeBossList* own = GetMutableAgent()->GrabMutableOverrideList()) own->ApplyAttributes(*attrs);
  return true;
}

bool OzParagraphStyleInfo::SetCharacterStyle(const UniChar* name) {
  // The class is named to search the character styles. An unknown name returns false and keeps the
  // character style set before.
  UID style = OzCharacterAttributeMgr::FindStyleID(name);
  return style.IsValid() && SetCharacterStyle(style);
}

bool OzParagraphStyleInfo::AddToDocument() {
  if (!mDocument) return false;
  // Takes the paragraph form of leading and language out of the shared list, with the mark for
  // relative leading. Its destructor puts them back after the style is made, so the definition
  // ends as it began.
  OzParagraphAttributeMgr::HackedAttributeVault vault(mPara);
  if (vault.HasLeading()) {
    double leading = vault.GetLeading();
    if (vault.IsLeadingRelative()) {
      double size;
      // A style gets a plain number, so relative leading is added to the type size: size 12 with
      // +2 gives 14. Without a known size the relative value stands alone.
      leading = mPara.GetTypeSize(&size) ? size + leading : leading;
    } else if (leading == 0) {
      // Leading 0 is written as -1, the same form SetParagraphLeading stores and
      // GetParagraphLeading turns back into 0.
      leading = -1;
    }
    SetLeading(leading);
  }
  if (vault.HasLanguage()) apply_UID(kOzLanguageAttr, vault.GetLanguage());
  return OzAddParagraphStyle(mDocument.get(), *this);
}

// ---- Creating styles ----

namespace {

// The group of the definition's path (its groups made where missing) and the style's own
// name; false when a group cannot be had.
bool ResolveGroup(IDataBase* db, UID workspace, bool para, const UniChar* path, UID* group, PMString* name) {
  // Walks the path one separator at a time: a path of segments A, B and C looks up or makes group
  // A, then B inside it, and leaves C as the style's name. Groups made before a failure are undone
  // by the caller's sequence.
  InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(db, para));
  if (!mgr) return false;
  UID at = mgr->GetRootHierarchy();
  int32_t n = 0;
  while (path[n]) n++;
  int32_t from = 0;
  for (int32_t i = 0; i < n; i++) {
    if (path[i] != kStylePathSeparator) continue;
    PMString segment(path + from, i - from);
    from = i + 1;
    UID next = mgr->FindChildByName(at, segment);
    if (!next.IsValid()) {
      InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewStyleGroupCmdBoss));
      InterfacePtr<INewStyleGroupCmdData> data(cmd, INewStyleGroupCmdData::kDefaultIID);
      if (!cmd || !data) return false;
      cmd->SetItemList(UIDList(db, workspace));
      data->GetParams() = INewStyleGroupCmdData::Params{at, segment, para};
      OzProcessCommand(cmd);
      // The group is looked up again instead of taking the command's result, so a failed command
      // shows as a node that cannot be had.
      next = mgr->FindChildByName(at, segment);
    }
    auto node = Get<IStyleGroupHierarchy>(db, next);
    // A style with the name of a wanted group cannot hold children, so the path fails there.
    if (!node || node->GetNodeKind() == IStyleGroupHierarchy::kStyleNode) return false;
    at = next;
  }
  *group = at;
  *name = PMString(path + from, n - from);
  // An empty name or one already taken in that group fails: an existing style is neither replaced
  // nor changed.
  return !name->IsEmpty() && !mgr->FindChildByName(at, *name).IsValid();
}

bool AddStyle(OzDocument* doc, const OzCharacterStyleInfo& info, bool para, UID charStyle) {
  IDataBase* db = doc->GetDataBase();
  InterfacePtr<IDocument> document(doc->QueryDocument());
  if (!db || !document) return false;
  UID workspace = document->GetDocWorkSpace().GetUID();
  // Groups and style are one step: a style that cannot be made leaves no new group.
  IAbortableCmdSeq* seq = CmdUtils::BeginAbortableCmdSeq();
  seq->SetName(PMString(para ? "New Paragraph Style" : "New Character Style"));
  UID group;
  PMString name;
  bool ok = ResolveGroup(db, workspace, para, info.GetName(), &group, &name);
  if (ok) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(para ? kCreateParaStyleCmdBoss : kCreateCharStyleCmdBoss));
    InterfacePtr<ICreateStyleCmdData> data(cmd, ICreateStyleCmdData::kDefaultIID);
    ok = cmd && data;
    if (ok) {
      cmd->SetItemList(UIDList(db, workspace));
      auto& p = data->GetParams();
      p.parentGroup = group;
      p.name = name;
      p.name.SetTranslatable(false);
      p.basedOn = info.GetBaseStyle();
      p.nextStyle = info.GetNextStyle();
      p.charStyle = charStyle;
      if (const AttributeBossList* own = info.GetAgent().GrabOverrideList()) p.attributes = *own;
      // Works on the command's copy, so the definition keeps its full override list.
      p.attributes.ClearNonStyleOverrides();
      ok = OzProcessCommand(cmd) == kSuccess;
    }
  }
  // The outcome is told by the return value alone; the error is cleared before the sequence is
  // ended or aborted.
  ErrorUtils::PMClearGlobalErrorCode();
  if (ok)
    CmdUtils::EndCommandSequence(seq);
  else
    CmdUtils::AbortCommandSequence(seq);
  return ok;
}

}  // namespace

bool OzAddCharacterStyle(OzDocument* doc, const OzCharacterStyleInfo& info) {
  return AddStyle(doc, info, false, kInvalidUID);
}

bool OzAddParagraphStyle(OzDocument* doc, const OzParagraphStyleInfo& info) {
  return AddStyle(doc, info, true, info.GetCharacterStyle());
}
