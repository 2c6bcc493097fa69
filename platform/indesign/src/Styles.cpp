// Styles and style groups with their commands and the style utility; the workspace's
// language list; the session's composers and kerning methods.
#include <algorithm>
#include <memory>
#include <set>

#include "HostClasses.h"
#include "K2Internal.h"
#include "TextInternal.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IFontMgr.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ILanguageList.h"
#include "indesign/IPMStream.h"
#include "indesign/IStyles.h"
#include "indesign/K2Registry.h"

namespace {

// RegisterStyleClasses ties each of these IDs to one C++ type and then names it again in the class
// tables. The values must stay distinct, or two types would claim the same ID.
constexpr ImplementationID kStyleInfoImpl{0x1F41C};
constexpr ImplementationID kStyleNodeImpl{0x1F41D};
constexpr ImplementationID kParaStyleGroupMgrImpl{0x1F41E};
constexpr ImplementationID kCharStyleGroupMgrImpl{0x1F41F};
constexpr ImplementationID kCreateStyleCmdDataImpl{0x1F420};
constexpr ImplementationID kCreateParaStyleCmdImpl{0x1F421};
constexpr ImplementationID kCreateCharStyleCmdImpl{0x1F422};
constexpr ImplementationID kNewStyleGroupCmdDataImpl{0x1F423};
constexpr ImplementationID kNewStyleGroupCmdImpl{0x1F424};
constexpr ImplementationID kLanguageListImpl{0x1F425};
constexpr ImplementationID kLanguageImpl{0x1F426};
constexpr ImplementationID kParagraphComposerImpl{0x1F427};
constexpr ImplementationID kSingleLineComposerImpl{0x1F428};
constexpr ImplementationID kMetricsKerningImpl{0x1F429};
constexpr ImplementationID kOpticalKerningImpl{0x1F42A};

using k2::Literal;

class StyleInfoImpl : public k2::PersistentPart<IStyleInfo> {
 public:
  using PersistentPart::PersistentPart;
  const PMString& GetName() const override { return fName; }
  void SetName(const PMString& name) override {
    PreDirty();
    fName = name;
    fName.SetTranslatable(false);
  }
  UID GetBasedOn() const override { return fBasedOn; }
  void SetBasedOn(UID s) override { Change(fBasedOn, s); }
  UID GetNextStyle() const override { return fNext; }
  void SetNextStyle(UID s) override { Change(fNext, s); }
  UID GetCharStyle() const override { return fChar; }
  void SetCharStyle(UID s) override { Change(fChar, s); }
  bool IsParagraphStyle() const override { return fPara; }
  void SetIsParagraphStyle(bool on) override { Change(fPara, on); }
  const AttributeBossList& GetAttributes() const override { return fAttrs; }
  void SetAttributes(const AttributeBossList& list) override { Change(fAttrs, list); }
  // The same routine serves reading and writing, so the order of the transfers is the stored
  // layout. Moving or inserting a field makes data saved earlier read back into the wrong members.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    fName.ReadWrite(s);
    k2::XferFields(s, fBasedOn, fNext, fChar, fPara);
    fAttrs.ReadWrite(s);
  }

 private:
  PMString fName;
  UID fBasedOn, fNext, fChar;
  // Starts as a paragraph style, so whoever makes a character style has to clear the flag, as
  // CreateStyleCmd and MakeRootStyle do.
  bool fPara = true;
  AttributeBossList fAttrs;
};

// One tree node type serves both styles and groups. What differs is the object around it: a style
// boss also carries IStyleInfo, a group boss does not, and the name accessors go by that.
class StyleNodeImpl : public k2::PersistentPart<IStyleGroupHierarchy> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetNodeKind() const override { return fKind; }
  void SetNodeKind(int32 k) override { Change(fKind, k); }
  PMString GetName() const override {
    // A style's name is kept once, in its IStyleInfo, so renaming through either interface shows
    // in both. Only a group falls through to fName.
    if (InterfacePtr<IStyleInfo> style{this, IStyleInfo::kDefaultIID}) return style->GetName();
    return fName;
  }
  void SetName(const PMString& n) override {
    if (InterfacePtr<IStyleInfo> style{this, IStyleInfo::kDefaultIID}) return style->SetName(n);
    PreDirty();
    fName = n;
    fName.SetTranslatable(false);
  }
  UID GetParentUID() const override { return fParent; }
  void SetParentUID(UID p) override { Change(fParent, p); }
  int32 GetChildCount() const override { return int32(fChildren.size()); }
  UID GetChildUID(int32 n) const override { return k2::At(fChildren, n); }
  // Links downwards only. The caller must also call SetParentUID on the child, as nothing here
  // keeps the two directions in step.
  void AddChild(UID c, int32 at) override { Add(fChildren, c, at); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    s->XferInt32(fKind);
    fName.ReadWrite(s);
    k2::XferFields(s, fParent, fChildren);
  }

 private:
  int32 fKind = kStyleNode;
  PMString fName;
  UID fParent;
  std::vector<UID> fChildren;
};

// Keeps just the entry points of a style tree, the root group and the root style. The tree itself
// is spread over the IStyleGroupHierarchy nodes in the same database, so each lookup starts from a
// UID and loads nodes as it goes.
template <class I, bool Para>
class StyleGroupMgrImpl : public CPMPersist<I> {
 public:
  using CPMPersist<I>::CPMPersist;
  UID GetRootHierarchy() const override { return fRoot; }
  UID GetRootStyleUID() const override { return fRootStyle; }
  void SetRoot(UID group, UID style) override {
    this->PreDirty();
    fRoot = group;
    fRootStyle = style;
  }
  // Looks at direct children only, ignoring case, and does not descend into subgroups. Styles and
  // groups are compared alike, so a group and a style in the same parent compete for one name. An
  // empty name never matches, and a child that can't be loaded is passed over.
  UID FindChildByName(UID group, const PMString& name) const override {
    auto node = Get<IStyleGroupHierarchy>(this->GetDataBaseOfBoss(), group);
    if (!node || name.IsEmpty()) return kInvalidUID;
    for (int32 i = 0; i < node->GetChildCount(); i++) {
      UID c = node->GetChildUID(i);
      auto child = Get<IStyleGroupHierarchy>(this->GetDataBaseOfBoss(), c);
      if (child && child->GetName().IsEqual(name, false)) return c;
    }
    return kInvalidUID;
  }
  UID FindByPath(const PMString& path) const override {
    const UniChar* u = path.GetUTF16Buffer();
    int32 n = path.NumUTF16TextChars(), from = 0;
    UID at = fRoot;
    // Running to i == n lets the end of the text close the last segment like a separator. For "A",
    // separator, "B", n is 3: i = 1 looks up "A" under the root, i = 3 looks up "B" under A. An
    // empty path or a doubled, leading or trailing separator produces an empty segment, so the
    // result is kInvalidUID. The node found may be a group as well as a style.
    for (int32 i = 0; i <= n && at.IsValid(); i++) {
      if (i < n && u[i] != kStylePathSeparator) continue;
      at = FindChildByName(at, PMString(u + from, i - from));
      from = i + 1;
    }
    return at;
  }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    k2::XferFields(s, fRoot, fRootStyle);
  }

 private:
  UID fRoot, fRootStyle;
};

using k2::Fail;

// Both managers sit on the workspace under different interface IDs. The flag picks the ID and the
// result is handled through their common base.
InterfacePtr<IStyleGroupManager> ManagerOf(IDataBase* db, UID workspace, bool para) {
  return InterfacePtr<IStyleGroupManager>(
      db, workspace, para ? IParaStyleGroupManager::kDefaultIID : ICharStyleGroupManager::kDefaultIID);
}

// A group (the root included) of the manager; false for anything else.
bool IsGroup(IDataBase* db, UID uid) {
  auto node = Get<IStyleGroupHierarchy>(db, uid);
  return node && node->GetNodeKind() != IStyleGroupHierarchy::kStyleNode;
}

// Lives on the same boss as the command. The caller fills the parameters through the returned
// reference before the command runs, and Do reads them from there.
class CreateStyleCmdData : public CPMUnknown<ICreateStyleCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

class NewStyleGroupCmdData : public CPMUnknown<INewStyleGroupCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

// Expects the workspace as the first item of its list and leaves the new style there instead,
// which is how the caller learns its UID. Para selects the manager, the kind of base style
// accepted and the flag written to the style.
template <bool Para>
class CreateStyleCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString(Para ? "New Paragraph Style" : "New Character Style"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<ICreateStyleCmdData> data(this, ICreateStyleCmdData::kDefaultIID);
    auto mgr = ManagerOf(db, GetItemList()->First(), Para);
    if (!data || !mgr) return Fail();
    auto& p = data->GetParams();
    // An invalid parent or base means "use the default": the root group and the root style that
    // SetUpDocumentStyles handed to the manager.
    UID parent = p.parentGroup.IsValid() ? p.parentGroup : mgr->GetRootHierarchy();
    UID basedOn = p.basedOn.IsValid() ? p.basedOn : mgr->GetRootStyleUID();
    auto base = Get<IStyleInfo>(db, basedOn);
    // A name of its own in its group, based on a style of its kind.
    if (p.name.IsEmpty() || !IsGroup(db, parent) || mgr->FindChildByName(parent, p.name).IsValid() || !base ||
        base->IsParagraphStyle() != Para)
      return Fail();
    // Every refusal comes before this point, so a command that fails its checks has created
    // nothing in the database.
    UID style = db->NewUID(kStyleBoss);
    auto info = Get<IStyleInfo>(db, style);
    info->SetIsParagraphStyle(Para);
    info->SetName(p.name);
    info->SetBasedOn(basedOn);
    info->SetNextStyle(p.nextStyle);
    // A character style never refers to another character style, whatever the parameters say.
    info->SetCharStyle(Para ? p.charStyle : kInvalidUID);
    // The list is stripped in a local object before it is given to the style, so non-style
    // overrides don't become part of the definition.
    AttributeBossList attrs = p.attributes;
    attrs.ClearNonStyleOverrides();
    info->SetAttributes(attrs);
    auto node = Get<IStyleGroupHierarchy>(db, style);
    node->SetNodeKind(IStyleGroupHierarchy::kStyleNode);
    // Both links are needed. GetFullPath climbs by the parent link, while name lookup and
    // GetStylesInOrder go down through the children. Without the second one the style would exist
    // but not be found.
    node->SetParentUID(parent);
    Get<IStyleGroupHierarchy>(db, parent)->AddChild(style, -1);
    SetItemList(UIDList(db, style));
  }
};

// Follows the same contract as CreateStyleCmd, workspace in and new UID out, but one class serves
// both kinds of tree.
class NewStyleGroupCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Style Group"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<INewStyleGroupCmdData> data(this, INewStyleGroupCmdData::kDefaultIID);
    if (!data) return Fail();
    auto& p = data->GetParams();
    // The parameters have to be read first, since p.paragraph decides which manager is looked up.
    auto mgr = ManagerOf(db, GetItemList()->First(), p.paragraph);
    if (!mgr) return Fail();
    UID parent = p.parent.IsValid() ? p.parent : mgr->GetRootHierarchy();
    if (p.name.IsEmpty() || !IsGroup(db, parent) || mgr->FindChildByName(parent, p.name).IsValid()) return Fail();
    UID group = db->NewUID(kStyleGroupBoss);
    auto node = Get<IStyleGroupHierarchy>(db, group);
    // A new node counts as a style by default. Left that way, IsGroup would refuse it as a parent
    // and GetStylesInOrder would list it as a style.
    node->SetNodeKind(IStyleGroupHierarchy::kGroupNode);
    node->SetName(p.name);
    node->SetParentUID(parent);
    Get<IStyleGroupHierarchy>(db, parent)->AddChild(group, -1);
    SetItemList(UIDList(db, group));
  }
};

// A thin view of one host language record. QueryLanguage sets fInfo after creation; until then the
// name is empty and the quotes come from the built-in defaults.
class LanguageImpl : public CPMUnknown<ILanguage> {
 public:
  using CPMUnknown::CPMUnknown;
  void GetLanguageName(PMString& name) const override { name = Literal(fInfo ? fInfo->name : ""); }
  UTF32Char GetTypographersQuote(int32 style, int32 position) const override {
    static const UTF32Char kDefaults[4] = {0x2018, 0x2019, 0x201C, 0x201D};
    // The four quotes are ordered single opening, single closing, double opening, double closing.
    // Style 1 with position 0 gives 2 + 0 = 2, the double opening quote 0x201C. Any nonzero
    // argument counts as 1, so the index stays within 0 to 3.
    int32 i = (style == 0 ? 0 : 2) + (position == 0 ? 0 : 1);
    return fInfo ? fInfo->quotes[i] : kDefaults[i];
  }
  const HostLanguageInfo* fInfo = nullptr;
};

class LanguageListImpl : public CPMUnknown<ILanguageList> {
 public:
  using CPMUnknown::CPMUnknown;
  int32 GetLanguageCount() const override { return HostLanguageCount(); }
  UID GetNthLanguageUID(int32 n) const override {
    const HostLanguageInfo* l = HostLanguageAt(n);
    return l ? l->uid : kInvalidUID;
  }
  // The caller receives a reference it must release, or null for an unknown UID.
  ILanguage* QueryLanguage(UID language) const override {
    const HostLanguageInfo* l = HostLanguageByUID(language);
    if (!l) return nullptr;
    InterfacePtr<ILanguage> out(CreateObject2<ILanguage>(kLanguageBoss));
    // The cast holds only while kLanguageBoss maps ILanguage to LanguageImpl, as
    // RegisterStyleClasses sets it up.
    if (out) static_cast<LanguageImpl*>(out.get())->fInfo = l;
    return out.forget();
  }
  UID GetDefaultLanguageUID() const override { return GetNthLanguageUID(1); }  // English: USA
};

// N chooses both the name and the service: 0 and 1 are composers, 2 and 3 are kerning methods, so
// N = 2 gives "Metrics" under kKerningMethodService. Reordering kNames means changing the
// registrations too.
template <int N>
class NamedProvider : public CServiceProvider {
 public:
  static constexpr const char* kNames[4] = {"Adobe Paragraph Composer", "Adobe Single-line Composer", "Metrics",
                                            "Optical"};
  explicit NamedProvider(K2Boss* b) : CServiceProvider(b, N < 2 ? kComposerService : kKerningMethodService, kNames[N]) {}
};

// A root style carries the document's defaults; its group holds it first.
UID MakeRootStyle(IDataBase* db, UID group, const char* name, bool para, const AttributeBossList& defaults) {
  // Writes straight to the database without a command or a name check, so the group must already
  // exist. Based-on is left for the caller to set.
  UID style = db->NewUID(kStyleBoss);
  auto info = Get<IStyleInfo>(db, style);
  info->SetIsParagraphStyle(para);
  info->SetName(Literal(name));
  info->SetAttributes(defaults);
  auto node = Get<IStyleGroupHierarchy>(db, style);
  node->SetNodeKind(IStyleGroupHierarchy::kStyleNode);
  node->SetParentUID(group);
  Get<IStyleGroupHierarchy>(db, group)->AddChild(style, -1);
  return style;
}

// The compiler can't check that cls really implements I, so each call must pair them correctly. An
// attribute that can't be created is skipped and the list goes without that default.
template <class I, class T>
void PutDefault(AttributeBossList& list, ClassID cls, const T& v) {
  InterfacePtr<I> a(static_cast<I*>(k2::NewAttribute(cls)));
  if (!a) return;
  a->Set(v);
  list.ApplyAttribute(a);
}

}  // namespace

// Resolves a style to its full set of attributes by collecting its based-on chain and then
// layering the lists. The caller owns the returned list; null means the UID isn't a style.
AttributeBossList* StyleUtils::NewStyleAttributes(IDataBase* db, UID style) {
  if (!Get<IStyleInfo>(db, style)) return nullptr;
  std::vector<UID> chain;
  std::set<UID> seen;
  // The set stops a loop: if A is based on B and B on A, the chain is A, B and the second visit to
  // A ends it. The length is capped at 64, and a base that can't be loaded ends the chain with
  // what was gathered so far.
  for (UID s = style; s.IsValid() && seen.insert(s).second && chain.size() < 64;) {
    auto info = Get<IStyleInfo>(db, s);
    if (!info) break;
    chain.push_back(s);
    s = info->GetBasedOn();
  }
  auto* out = new AttributeBossList;
  // Runs from the farthest ancestor to the style itself, so a nearer style's value is applied over
  // an inherited one. NormalParagraphStyle starts out with an empty list, so the 12.0 point size
  // from its base remains.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) out->ApplyAttributes(Get<IStyleInfo>(db, *it)->GetAttributes());
  return out;
}

// Goes from the database's root object, which must be a document, to its workspace. The result is
// null otherwise, and a non-null one is a reference for the caller to release.
IStyleGroupManager* StyleUtils::QueryStyleGroupManager(IDataBase* db, bool paragraph) {
  auto doc = db ? Get<IDocument>(db, db->GetRootUID()) : InterfacePtr<IDocument>();
  if (!doc) return nullptr;
  return ManagerOf(db, doc->GetDocWorkSpace().GetUID(), paragraph).forget();
}

// Lists styles depth first in child order, with a group's styles at the place the group holds.
// Root children X, a group with Y, then Z give X, Y, Z. Groups are left out; the root styles are
// included.
std::vector<UID> StyleUtils::GetStylesInOrder(IDataBase* db, bool paragraph) {
  std::vector<UID> out;
  InterfacePtr<IStyleGroupManager> mgr(QueryStyleGroupManager(db, paragraph));
  if (!mgr) return out;
  std::set<UID> seen;
  // A std::function is used because the lambda has to call itself by name.
  std::function<void(UID, int)> walk = [&](UID group, int depth) {
    auto node = Get<IStyleGroupHierarchy>(db, group);
    // Guards the recursion against a group that contains itself and against nesting deeper than 64
    // levels below the root.
    if (!node || depth > 64 || !seen.insert(group).second) return;
    for (int32 i = 0; i < node->GetChildCount(); i++) {
      UID c = node->GetChildUID(i);
      auto child = Get<IStyleGroupHierarchy>(db, c);
      if (!child) continue;
      if (child->GetNodeKind() == IStyleGroupHierarchy::kStyleNode)
        out.push_back(c);
      else
        walk(c, depth + 1);
    }
  };
  walk(mgr->GetRootHierarchy(), 0);
  return out;
}

// Builds the path from the style outwards, putting each parent's name in front. Style "H1" in
// group "Heads" gives "Heads", separator, "H1". A group's UID yields an empty string, as it has no
// IStyleInfo.
PMString StyleUtils::GetFullPath(IDataBase* db, UID style) {
  auto node = Get<IStyleGroupHierarchy>(db, style);
  if (!node || !Get<IStyleInfo>(db, style)) return PMString();
  PMString path = node->GetName();
  path.SetTranslatable(false);
  UID parent = node->GetParentUID();
  for (int depth = 0; parent.IsValid() && depth < 64; depth++) {
    auto p = Get<IStyleGroupHierarchy>(db, parent);
    // The root's name is left out because FindByPath already starts below the root.
    if (!p || p->GetNodeKind() == IStyleGroupHierarchy::kRootNode) break;
    PMString up = p->GetName();
    up.SetTranslatable(false);
    UniChar sep = kStylePathSeparator;
    up.Append(&sep, 1);
    up.Append(path);
    path = up;
    parent = p->GetParentUID();
  }
  return path;
}

// Gives both managers their trees. It has to run before the create commands, which fall back on
// the root group and root style set here.
void k2::SetUpDocumentStyles(IDataBase* db, UID workspace) {
  AttributeBossList defaults;
  InterfacePtr<IDocFontMgr> fonts(db, workspace, IDocFontMgr::kDefaultIID);
  // With no font manager the family stays kInvalidUID, and the attribute is still added with that
  // value.
  UID times = fonts ? fonts->GetFontFamilyUID(Literal("Times"), true) : kInvalidUID;
  PutDefault<ITextAttrRealNumber>(defaults, kTextAttrPointSizeBoss, 12.0);
  PutDefault<ITextAttrUID>(defaults, kTextAttrFontUIDBoss, times);
  PutDefault<ITextAttrString>(defaults, kTextAttrFontStyleBoss, Literal("Roman"));
  PutDefault<ITextAttrRealNumber>(defaults, kTextAttrLeadingBoss, -1.0);
  PutDefault<ITextAttrUID>(defaults, kTextAttrLanguageBoss, UID(kHostLanguageUIDBase + 1));
  PutDefault<ITextAttrAlign>(defaults, kTextAttrAlignmentBoss, 0);
  for (bool para : {true, false}) {
    auto mgr = ManagerOf(db, workspace, para);
    if (!mgr) continue;
    UID root = db->NewUID(kStyleGroupBoss);
    // GetFullPath recognises the top of the tree by this kind, not by comparing UIDs.
    Get<IStyleGroupHierarchy>(db, root)->SetNodeKind(IStyleGroupHierarchy::kRootNode);
    // Only the paragraph root carries the defaults. The character root is empty, so a character
    // style based on it adds nothing beyond its own attributes.
    UID none = MakeRootStyle(db, root, para ? "[No Paragraph Style]" : "[None]", para,
                             para ? defaults : AttributeBossList());
    mgr->SetRoot(root, none);
    if (!para) continue;
    // The document's default paragraph style.
    UID normal = MakeRootStyle(db, root, "NormalParagraphStyle", true, AttributeBossList());
    // Its own list is empty, so this link is what brings in the document defaults.
    Get<IStyleInfo>(db, normal)->SetBasedOn(none);
  }
}

// Announces the classes by ID only. RegisterStyleClasses supplies the provider implementation
// behind each one.
void k2::RegisterTextServices(IK2ServiceRegistry* registry) {
  for (ClassID cls : {kParagraphComposerBoss, kSingleLineComposerBoss, kMetricsKerningBoss, kOpticalKerningBoss})
    registry->RegisterProviderClass(cls, PluginID());
}

// Works in two layers: RegisterImpl ties an ID to a C++ type, then RegisterClass lists which
// implementation answers each interface of a boss. A new implementation needs an entry in both.
void k2::RegisterStyleClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<StyleInfoImpl>(kStyleInfoImpl);
  M::RegisterImpl<StyleNodeImpl>(kStyleNodeImpl);
  M::RegisterImpl<StyleGroupMgrImpl<IParaStyleGroupManager, true>>(kParaStyleGroupMgrImpl);
  M::RegisterImpl<StyleGroupMgrImpl<ICharStyleGroupManager, false>>(kCharStyleGroupMgrImpl);
  M::RegisterImpl<CreateStyleCmdData>(kCreateStyleCmdDataImpl);
  M::RegisterImpl<CreateStyleCmd<true>>(kCreateParaStyleCmdImpl);
  M::RegisterImpl<CreateStyleCmd<false>>(kCreateCharStyleCmdImpl);
  M::RegisterImpl<NewStyleGroupCmdData>(kNewStyleGroupCmdDataImpl);
  M::RegisterImpl<NewStyleGroupCmd>(kNewStyleGroupCmdImpl);
  M::RegisterImpl<LanguageListImpl>(kLanguageListImpl);
  M::RegisterImpl<LanguageImpl>(kLanguageImpl);
  M::RegisterImpl<NamedProvider<0>>(kParagraphComposerImpl);
  M::RegisterImpl<NamedProvider<1>>(kSingleLineComposerImpl);
  M::RegisterImpl<NamedProvider<2>>(kMetricsKerningImpl);
  M::RegisterImpl<NamedProvider<3>>(kOpticalKerningImpl);

  // Having both interfaces on one boss is what lets a node find its style's name.
  M::RegisterClass(kStyleBoss, kInvalidClass,
                   {{IStyleInfo::kDefaultIID, kStyleInfoImpl}, {IStyleGroupHierarchy::kDefaultIID, kStyleNodeImpl}});
  M::RegisterClass(kStyleGroupBoss, kInvalidClass, {{IStyleGroupHierarchy::kDefaultIID, kStyleNodeImpl}});
  // Command and parameters share a boss, so Do can query its data from itself. The paragraph and
  // character commands use the same data implementation.
  M::RegisterClass(kCreateParaStyleCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kCreateParaStyleCmdImpl},
                    {ICreateStyleCmdData::kDefaultIID, kCreateStyleCmdDataImpl}});
  M::RegisterClass(kCreateCharStyleCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kCreateCharStyleCmdImpl},
                    {ICreateStyleCmdData::kDefaultIID, kCreateStyleCmdDataImpl}});
  M::RegisterClass(kNewStyleGroupCmdBoss, kInvalidClass,
                   {{ICommand::kDefaultIID, kNewStyleGroupCmdImpl},
                    {INewStyleGroupCmdData::kDefaultIID, kNewStyleGroupCmdDataImpl}});
  M::RegisterClass(kLanguageBoss, kInvalidClass, {{ILanguage::kDefaultIID, kLanguageImpl}});
  const std::pair<ClassID, ImplementationID> providers[] = {{kParagraphComposerBoss, kParagraphComposerImpl},
                                                            {kSingleLineComposerBoss, kSingleLineComposerImpl},
                                                            {kMetricsKerningBoss, kMetricsKerningImpl},
                                                            {kOpticalKerningBoss, kOpticalKerningImpl}};
  for (auto& [cls, impl] : providers) M::RegisterClass(cls, kInvalidClass, {{IK2ServiceProvider::kDefaultIID, impl}});
  // Added to the document workspace because ManagerOf looks for both managers there.
  M::RegisterAddIn(kDocWorkspaceBoss,
                   {{IParaStyleGroupManager::kDefaultIID, kParaStyleGroupMgrImpl},
                    {ICharStyleGroupManager::kDefaultIID, kCharStyleGroupMgrImpl},
                    {ILanguageList::kDefaultIID, kLanguageListImpl}},
                   PluginID());
}
