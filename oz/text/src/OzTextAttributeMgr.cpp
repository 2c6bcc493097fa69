// The formatting managers of a text run (oz/OzTextAttributeMgr.h): sections, in order, tab
// stops, the attribute agent that holds a style and an override list, K2AttributeSetMgr (the
// plain-value getters and setters by attribute class), face flags and fonts, the character
// half, the paragraph half, and OzTextAttributeMgr, which pairs them. What a reader must
// know: every getter falls back to the style's attributes when the overrides lack the
// class, and a setter that fails leaves the overrides as they were and only sets the error.
#include "oz/OzTextAttributeMgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IFontMgr.h"
#include "indesign/IHierarchy.h"
#include "indesign/IK2ServiceRegistry.h"
#include "indesign/ILanguageList.h"
#include "indesign/IStyles.h"
#include "indesign/ISwatchList.h"
#include "indesign/K2Registry.h"
#include "mac/UnicodeUtilities.h"
#include "oz/K2StoryAttributeMgr.h"
#include "oz/OzDocument.h"
#include "oz/OzDocumentColor.h"
#include "oz/OzFont.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"

namespace {

// Counts the units up to the closing zero; a null pointer gives a count of 0 and so an empty
// string.
PMString FromUnits(const unsigned short* s) {
  int32_t n = 0;
  while (s && s[n]) n++;
  return PMString(s, n);
}

PMString Literal(const char* s) {
  PMString p(s);
  p.SetTranslatable(false);
  return p;
}

IDataBase* DataBaseOf(const OzDocument* doc) { return doc ? doc->GetDataBase() : nullptr; }

// What the read scopes keep while one lives; emptied when the last ends or a command ran.
struct ReadCache {
  struct Face {
    IDataBase* db;
    UID family;
    PMString name;
    OzRef<OzFont> font, root;  // the root is looked up on first use
    bool rootKnown = false;
    uint32_t flags = 0;
    bool flagsKnown = false;
  };
  int depth = 0;
  uint64_t commands = 0;
  // Managers keep plain pointers into styles and compare this number before using them. Whatever
  // empties the maps must raise it, or KeptStyleList would return a freed list.
  uint64_t generation = 1;  // changes whenever what is kept goes
  std::map<std::pair<IDataBase*, UID>, std::unique_ptr<const AttributeBossList>> styles;
  // A deque, because CachedFace and FaceOfFont hand out pointers to entries, and adding at its end
  // leaves existing entries where they are.
  std::deque<Face> faces;
  std::map<std::pair<IDataBase*, int>, UID> styleIDs;  // a document's Normal and none styles
  std::map<std::pair<IDataBase*, UID>, UID> charStyles;  // a paragraph style's character style
  // The capacity belongs to the key because a path fetched for a small buffer may be cut short and
  // must not answer for a larger one.
  std::map<std::tuple<IDataBase*, UID, uint32_t>, std::vector<unsigned short>> paths;  // by capacity

  void Clear() {
    ++generation;
    styles.clear();
    faces.clear();
    styleIDs.clear();
    charStyles.clear();
    paths.clear();
  }
  // False outside any scope; what was kept goes once a command ran.
  bool Active() {
    // A scope's depth decides first. Each lookup goes through here, so a command run in the middle
    // of a scope empties the cache at the next lookup, not at once.
    if (depth == 0) return false;
    if (commands != OzProcessedCommandCount()) {
      Clear();
      commands = OzProcessedCommandCount();
    }
    return true;
  }
};

ReadCache& Cache() {
  static ReadCache cache;
  return cache;
}

// The style's attributes (its based-on chain included) as a scope keeps them; null outside a
// scope or without a style.
const AttributeBossList* KeptStyleAttributes(IDataBase* db, UID style) {
  ReadCache& cache = Cache();
  if (!cache.Active()) return nullptr;
  // The entry is added before its list is built, so a style that yields no list stays as null and
  // is not built again in this scope.
  auto [it, added] = cache.styles.try_emplace({db, style});
  if (added) it->second.reset(StyleUtils::NewStyleAttributes(db, style));
  return it->second.get();
}

// The face's entry while a scope lives; null outside one.
ReadCache::Face* CachedFace(IDataBase* db, UID family, const PMString& name) {
  // Searched one by one by database, family and face name. A face that cannot be found also gets
  // an entry, with a null font, which saves repeating the lookup for a missing font.
  ReadCache& cache = Cache();
  if (!cache.Active()) return nullptr;
  for (auto& f : cache.faces)
    if (f.db == db && f.family == family && f.name == name) return &f;
  auto fam = Get<IFontFamily>(db, family);
  InterfacePtr<IPMFont> font(fam ? fam->QueryFace(name, 0, 0.7) : nullptr);
  cache.faces.push_back(ReadCache::Face{db, family, name, OzRef<OzFont>(font ? new OzFont(font) : nullptr), {}});
  return &cache.faces.back();
}

// The entry of a font that CachedFace made; null for any other.
ReadCache::Face* FaceOfFont(const OzFont* font) {
  // Compares object identity, not the font's name: another OzFont of the same face finds no entry.
  // The null test also keeps a null font from matching the entry of a missing face.
  if (!font || !Cache().Active()) return nullptr;
  for (auto& f : Cache().faces)
    if (f.font.get() == font) return &f;
  return nullptr;
}

// A document's style of one kind (kinds below), looked up by find.
enum { kCharNormal, kParaNormal, kCharNone, kParaNone };
template <class Find>
UID KeptStyleID(const OzDocument* doc, int kind, Find find) {
  ReadCache& cache = Cache();
  // Without a document or a scope find runs on each call. Inside a scope its result is kept per
  // database and kind, an invalid UID included.
  if (!doc || !cache.Active()) return find();
  auto [it, added] = cache.styleIDs.try_emplace({doc->GetDataBase(), kind});
  // The entry stands in the map while find runs, so find must not cause the cache to be emptied,
  // as a command followed by another lookup would.
  if (added) it->second = find();
  return it->second;
}

// The style's attributes (its based-on chain included); empty without a style.
AttributeBossList StyleAttributes(const OzDocument* doc, UID style) {
  // Returns a copy either way, so callers may lay more attributes over it without touching the
  // kept list.
  if (Cache().depth > 0) {
    const AttributeBossList* kept = KeptStyleAttributes(DataBaseOf(doc), style);
    return kept ? *kept : AttributeBossList();
  }
  std::unique_ptr<AttributeBossList> list(StyleUtils::NewStyleAttributes(DataBaseOf(doc), style));
  return list ? *list : AttributeBossList();
}

const unsigned short kNormal[] = {'N', 'o', 'r', 'm', 'a', 'l', 0};
const unsigned short kNormalParagraphStyle[] = {'N', 'o', 'r', 'm', 'a', 'l', 'P', 'a', 'r', 'a', 'g', 'r',
                                                'a', 'p', 'h', 'S', 't', 'y', 'l', 'e', 0};

bool IsParagraphKind(const IPMUnknown* attribute) {
  InterfacePtr<IAttrReport> report(attribute, IAttrReport::kDefaultIID);
  // An object without the report interface counts as a character attribute.
  return report && report->IsParagraphAttribute();
}

}  // namespace

// ---- Tab stops ----

void OzTabStop::SetAlignment(OzTabAlignmentType a) {
  // Alignments 4 and 5 are not stored as such: they become character alignment on '.' and ','.
  // GetAlignment turns them back, so 4 comes out as 4. For other values alignChar keeps what it
  // held.
  if (a == 4 || a == 5) {
    alignment = kTabAlignChar;
    alignChar = a == 4 ? '.' : ',';
  } else {
    alignment = a;
  }
}

OzTabAlignmentType OzTabStop::GetAlignment() const {
  if (alignment == kTabAlignChar && alignChar == '.') return 4;
  if (alignment == kTabAlignChar && alignChar == ',') return 5;
  return alignment;
}

void OzTabStop::SetLeader(uint32_t c1, uint32_t c2) {
  leader.clear();
  // A leader of one or two spaces looks like none and is stored as an empty string, so such tabs
  // compare equal to tabs without a leader.
  if (c1 == ' ' && (c2 == 0 || c2 == ' ')) return;
  auto put = [&](uint32_t c) {
    // Two units are enough for any code point: one outside the basic plane takes a surrogate pair,
    // others take one unit.
    UniChar units[2];
    leader.append(reinterpret_cast<const char16_t*>(units), size_t(OzUniToUTF16(c, units)));
  };
  put(c1);
  if (c2) put(c2);
}

bool OzTabStopTable::operator==(const OzTabStopTable& o) const {
  // Positions and the interval may differ by 1e-8 to absorb rounding. Stops are compared in order,
  // so the same stops in another order count as different.
  if (stops.size() != o.stops.size() || std::fabs(defaultInterval - o.defaultInterval) > 1e-8) return false;
  for (size_t i = 0; i < stops.size(); i++) {
    const TabStop &a = stops[i], &b = o.stops[i];
    if (std::fabs(a.position - b.position) > 1e-8 || a.alignment != b.alignment || a.alignChar != b.alignChar ||
        a.leader != b.leader)
      return false;
  }
  return true;
}

// ---- IK2AttributeAgent ----

void IK2AttributeAgent::SetOverrideList(const AttributeBossList* list) {
  // The list is emptied before the copy, so a caller must not pass this agent's own list;
  // K2AttributeSetMgr::SetAttributes copies it first for that reason. Null just empties the
  // overrides.
  AttributeBossList* own = GrabMutableOverrideList();
  if (!own) return;
  own->ClearAllOverrides();
  if (list) *own = *list;
}

void IK2AttributeAgent::Set(const UID& style, const AttributeBossList* list) {
  SetStyleID(style);
  SetOverrideList(list);
}

void IK2AttributeAgent::Set(const IK2AttributeAgent& other) {
  // Setting from itself would empty the list before it is read.
  if (&other == this) return;
  Set(other.GetStyleID(), other.GrabOverrideList());
}

void IK2AttributeAgent::ClearAll() {
  if (AttributeBossList* own = GrabMutableOverrideList()) own->ClearAllOverrides();
}

void IK2AttributeAgent::Apply(IPMUnknown* attribute, const ClassID&) {
  // The agent takes over the caller's reference and gives it up on leaving, even when there is no
  // list to apply to. Callers therefore pass forget() or add a reference.
  InterfacePtr<IPMUnknown> adopted(attribute);
  if (!adopted) return;
  if (AttributeBossList* own = GrabMutableOverrideList()) own->ApplyAttribute(adopted);
}

void IK2AttributeAgent::Clear(const ClassID& cls) {
  if (AttributeBossList* own = GrabMutableOverrideList()) own->ClearOverride(cls);
}

bool IK2AttributeAgent::IsEqual(const OzDocument* doc, const IK2AttributeAgent& other) const {
  // The styles are compared by UID, not by what they contain. A missing override list counts as an
  // empty one.
  if (GetStyleID() != other.GetStyleID()) return false;
  const AttributeBossList *a = GrabOverrideList(), *b = other.GrabOverrideList();
  if (!a && !b) return true;
  if (!a) return b->CountBosses() == 0;
  if (!b) return a->CountBosses() == 0;
  return a->IsEqual(*b, DataBaseOf(doc));
}

// ---- The read scope ----

OzReadScope::OzReadScope() {
  ReadCache& cache = Cache();
  // Scopes nest by count. The outermost one notes the command count, which is what Active compares
  // against.
  if (cache.depth++ == 0) cache.commands = OzProcessedCommandCount();
}

OzReadScope::~OzReadScope() {
  // The last scope to end drops what was kept, so pointers from the cache must not outlive it.
  if (--Cache().depth == 0) Cache().Clear();
}

// ---- K2AttributeSetMgr ----

K2AttributeSetMgr::K2AttributeSetMgr(OzDocument* doc) : K2AttributeSetMgr(doc, nullptr) {}

// Without an agent the manager makes and owns one; a given agent is only pointed at and must
// outlive the manager. Either way mAgent is set from the start, so the methods use it without a
// test.
K2AttributeSetMgr::K2AttributeSetMgr(OzDocument* doc, IK2AttributeAgent* agent)
    : mDocument(OzRef<OzDocument>::Retain(doc)),
      mOwnAgent(agent ? nullptr : std::make_unique<K2AttributeSet>()),
      mAgent(agent ? agent : mOwnAgent.get()) {}

K2AttributeSetMgr::~K2AttributeSetMgr() = default;

void K2AttributeSetMgr::SetAgent(IK2AttributeAgent* agent) {
  // Null is ignored to keep mAgent usable. The same agent returns early too: going on would
  // destroy an owned agent that is still in use.
  if (!agent || agent == mAgent) return;
  mAgent = agent;
  mOwnAgent.reset();
  // The root font and flags were worked out from the former agent's attributes.
  ClearRootFont();
}

void K2AttributeSetMgr::SetStyleID(const UID& style) {
  mAgent->SetStyleID(style);
  ClearRootFont();
}

void K2AttributeSetMgr::SetAttributes(const UID& style, const AttributeBossList* list) {
  if (list == mAgent->GrabOverrideList()) {
    AttributeBossList copy = *list;  // the agent's own list: empty it only after copying
    mAgent->Set(style, &copy);
  } else {
    mAgent->Set(style, list);
  }
  ClearRootFont();
}

// Empties the overrides and the error but keeps the style, so the getters then read the style
// alone.
void K2AttributeSetMgr::ResetAttributes() {
  mError = 0;
  mAgent->ClearAll();
  ClearRootFont();
}

void K2AttributeSetMgr::ClearRootFont() {
  mRootFont.reset();
  // Dropping the valid bit makes the next GetFaceFlags work the flags out again.
  mFaceFlags &= ~kOzFaceFlagsValid;
}

void K2AttributeSetMgr::Apply(IPMUnknown* attribute, const ClassID& cls) {
  mError = 0;
  mAgent->Apply(attribute, cls);
}

void K2AttributeSetMgr::Clear(const ClassID& cls) {
  mError = 0;
  mAgent->Clear(cls);
  // Another family changes both the root font and the flags; another face name changes only the
  // flags, since the root font belongs to the family.
  if (cls == kOzFontFamilyAttr) ClearRootFont();
  if (cls == kOzFaceNameAttr) mFaceFlags &= ~kOzFaceFlagsValid;
}

// Looks in the overrides first and then in the style with its based-on chain. The caller owns the
// returned reference. Outside a read scope each fall back builds the style's whole list anew, so
// loops over many attributes belong inside an OzReadScope.
IPMUnknown* K2AttributeSetMgr::QueryByClassID(const ClassID& cls, const PMIID& iid) const {
  if (const AttributeBossList* own = mAgent->GrabOverrideList())
    if (IPMUnknown* a = own->QueryByClassID(cls, iid)) return a;
  if (!IsValidStyle()) return nullptr;
  if (Cache().depth > 0) {
    const AttributeBossList* kept = KeptStyleList();
    return kept ? kept->QueryByClassID(cls, iid) : nullptr;
  }
  std::unique_ptr<AttributeBossList> style(StyleUtils::NewStyleAttributes(DataBaseOf(mDocument.get()), GetStyleID()));
  return style ? style->QueryByClassID(cls, iid) : nullptr;
}

const AttributeBossList* K2AttributeSetMgr::KeptStyleList() const {
  ReadCache& cache = Cache();
  if (!cache.Active()) return nullptr;
  const UID style = GetStyleID();
  // The pointer is reused while both the cache's generation and the style are unchanged, which
  // saves the map lookup on each attribute read. A cleared cache has a new generation, so an old
  // pointer is not followed.
  if (mKeptGeneration != cache.generation || mKeptStyleID != style) {
    mKeptStyle = KeptStyleAttributes(DataBaseOf(mDocument.get()), style);
    mKeptStyleID = style;
    mKeptGeneration = cache.generation;
  }
  return mKeptStyle;
}

bool K2AttributeSetMgr::IsOverrideListEqual(const AttributeBossList& list) const {
  const AttributeBossList* own = mAgent->GrabOverrideList();
  return own ? own->IsEqual(list, DataBaseOf(mDocument.get())) : list.CountBosses() == 0;
}

// Tells cheaply whether two managers must give the same values for these classes. True is certain;
// false may only mean that one of them overrides a class, even with an equal value. Callers must
// treat false as a reason to read both.
bool K2AttributeSetMgr::ReadsAlike(const K2AttributeSetMgr& other, std::initializer_list<ClassID> classes) const {
  if (mDocument.get() != other.mDocument.get() || GetStyleID() != other.GetStyleID()) return false;
  const AttributeBossList *mine = mAgent->GrabOverrideList(), *theirs = other.mAgent->GrabOverrideList();
  // Most runs override nothing: an empty list is not searched.
  if (mine && mine->CountBosses() == 0) mine = nullptr;
  if (theirs && theirs->CountBosses() == 0) theirs = nullptr;
  if (!mine && !theirs) return true;
  for (const ClassID& c : classes)
    if ((mine && mine->ContainsClass(c)) || (theirs && theirs->ContainsClass(c))) return false;
  return true;
}

bool K2AttributeSetMgr::FaceFlagsReadAlike(const K2AttributeSetMgr& other) const {
  // Flags already worked out or set stand on their own and may differ from what the attributes
  // say, so equal attributes prove nothing then.
  if ((mFaceFlags | other.mFaceFlags) & kOzFaceFlagsValid) return false;
  if (mDocument.get() == other.mDocument.get() && mAgent->IsEqual(mDocument.get(), *other.mAgent)) return true;
  // The list names the classes GetFaceFlags reads, font lookup included. A class added there must
  // be added here too.
  return ReadsAlike(other, {kOzFaceNameAttr, kOzFontFamilyAttr, kOzUnderlineAttr, kOzStrikethruAttr, kOzPositionAttr,
                            kOzCapitalsAttr});
}

bool K2AttributeSetMgr::RootFontsReadAlike(const K2AttributeSetMgr& other) const {
  // A font set by SetRootFont wins over the attributes in QueryRootFont, so comparing attributes
  // would not settle it.
  if (mRootFont || other.mRootFont) return false;
  return ReadsAlike(other, {kOzFaceNameAttr, kOzFontFamilyAttr});
}

// Lays three layers in order, the later winning: what the target holds, the style, the overrides.
// With size 10 in the target, 12 in the style and 14 as an override, the target ends with 14. Its
// style ID is not touched.
void K2AttributeSetMgr::CopyAllAttributes(K2AttributeSet* target) const {
  if (!target) return;
  AttributeBossList list = *target->GrabOverrideList();
  list.ApplyAttributes(StyleAttributes(mDocument.get(), GetStyleID()));
  if (const AttributeBossList* own = mAgent->GrabOverrideList()) list.ApplyAttributes(*own);
  target->SetOverrideList(&list);
}

void K2AttributeSetMgr::CopyStyleAttributes(IK2AttributeAgent* target) const {
  if (!target) return;
  AttributeBossList list = StyleAttributes(mDocument.get(), GetStyleID());
  // The style's attributes become plain overrides on a target without a style.
  target->Set(kInvalidUID, &list);
}

bool K2AttributeSetMgr::SetNoneStyleID(const UID& none) {
  // Moving from a real style to none keeps the look: the style's attributes, with the overrides
  // laid over them, become the new overrides. With no style there is nothing to keep and just the
  // ID is set; with none already in place nothing changes.
  if (IsValidStyle() && GetStyleID() != none) {
    AttributeBossList look = StyleAttributes(mDocument.get(), GetStyleID());
    if (const AttributeBossList* own = mAgent->GrabOverrideList()) look.ApplyAttributes(*own);
    SetAttributes(none, &look);
  } else if (!IsValidStyle()) {
    SetStyleID(none);
  }
  return true;
}

bool K2AttributeSetMgr::IsNoneStyle() const {
  auto info = Get<IStyleInfo>(DataBaseOf(mDocument.get()), GetStyleID());
  // Judged by structure, not by name or UID: a style that exists and is based on nothing counts.
  return info && !info->GetBasedOn().IsValid();
}

void K2AttributeSetMgr::GetStylePath(unsigned short* buffer, uint32_t capacity) const {
  if (!buffer || capacity == 0) return;
  // Ends the string before any return that follows, so the buffer is readable without a document
  // as well.
  buffer[0] = 0;
  if (!mDocument.get()) return;
  ReadCache& cache = Cache();
  if (!cache.Active()) {
    mDocument->GetFullPathFromStyleID(buffer, capacity, GetStyleID());
    return;
  }
  auto [it, added] = cache.paths.try_emplace({mDocument->GetDataBase(), GetStyleID(), capacity});
  std::vector<unsigned short>& path = it->second;
  if (added) {
    path.assign(capacity, 0);
    mDocument->GetFullPathFromStyleID(path.data(), capacity, GetStyleID());
    // Trims the kept path to its text and one closing unit: a 4-unit path fetched with capacity 64
    // keeps 5. The search stops before the last unit, so a path that fills the buffer keeps its
    // full capacity.
    path.resize(size_t(std::find(path.begin(), path.end() - 1, 0) - path.begin()) + 1);  // up to its end
  }
  std::copy(path.begin(), path.end(), buffer);
}

UIDRef K2AttributeSetMgr::GetDocWorkSpaceUIDRef() const {
  InterfacePtr<IDocument> doc(mDocument ? mDocument->QueryDocument() : nullptr);
  return doc ? doc->GetDocWorkSpace() : UIDRef();
}

bool K2AttributeSetMgr::apply_StyleByID(const PMIID&, const UID& style) {
  // An invalid style is refused without setting an error code.
  if (!style.IsValid()) return false;
  SetStyleID(style);
  mError = 0;
  mFaceFlags &= ~kOzFaceFlagsValid;
  return true;
}

template <class I>
I* K2AttributeSetMgr::NewAttribute(const ClassID& cls) {
  // The caller owns the new attribute. Error 1 stands for an attribute that could not be created.
  I* a = CreateObject2<I>(cls);
  if (!a) mError = 1;
  return a;
}

template <class I, class T>
bool K2AttributeSetMgr::ApplyValue(const ClassID& cls, const T& v) {
  InterfacePtr<I> a(NewAttribute<I>(cls));
  if (!a) return false;
  a->Set(typename I::ValueType(v));
  // forget() hands the reference over to Apply, which adopts it; keeping it in the pointer would
  // release it twice.
  Apply(a.forget(), cls);
  return true;
}

template <class I, class T>
bool K2AttributeSetMgr::GetValue(const ClassID& cls, T* v) const {
  InterfacePtr<I> a(static_cast<I*>(QueryByClassID(cls, I::kDefaultIID)));
  if (!a) return false;
  // A null v turns the getter into a test for whether the attribute is there at all, as
  // GetFaceFlags uses it for the face name.
  if (v) *v = T(a->Get());
  return true;
}

template <class I>
bool K2AttributeSetMgr::ApplyRanged(const ClassID& cls, typename I::ValueType v, double tolerance) {
  InterfacePtr<I> a(NewAttribute<I>(cls));
  if (!a) return false;
  typename I::ValueType lo{}, hi{};
  // The attribute itself knows its range. A value outside it is refused with error 2, not clamped;
  // without a known range any value passes. With a range up to 100 and a tolerance of 1e-8,
  // 100.000000001 passes and 100.1 does not.
  if (a->GetValidRange(&lo, &hi) && (double(v) < double(lo) - tolerance || double(v) > double(hi) + tolerance)) {
    mError = 2;
    return false;
  }
  a->Set(v);
  Apply(a.forget(), cls);
  return true;
}

bool K2AttributeSetMgr::apply_Boolean(const ClassID& cls, bool v) { return ApplyValue<ITextAttrBoolean>(cls, v); }
bool K2AttributeSetMgr::get_Boolean(const ClassID& cls, bool* v) const { return GetValue<ITextAttrBoolean>(cls, v); }

bool K2AttributeSetMgr::apply_Int16(const ClassID& cls, int32_t v) {
  // Tested before the cast, which would wrap: 40000 would become -25536 and could then pass the
  // range check.
  if (v < -32768 || v > 32767) {
    mError = 2;
    return false;
  }
  return ApplyRanged<ITextAttrInt16>(cls, int16(v), 0);
}
bool K2AttributeSetMgr::get_Int16(const ClassID& cls, int32_t* v) const { return GetValue<ITextAttrInt16>(cls, v); }
bool K2AttributeSetMgr::apply_Int32(const ClassID& cls, int32_t v) { return ApplyRanged<ITextAttrInt32>(cls, v, 0); }
bool K2AttributeSetMgr::get_Int32(const ClassID& cls, int32_t* v) const { return GetValue<ITextAttrInt32>(cls, v); }
bool K2AttributeSetMgr::apply_RealNumber(const ClassID& cls, double v) {
  // The tolerance lets a limit pass that has picked up a rounding error in a unit conversion.
  return ApplyRanged<ITextAttrRealNumber>(cls, v, 1e-8);
}
bool K2AttributeSetMgr::get_RealNumber(const ClassID& cls, double* v) const {
  return GetValue<ITextAttrRealNumber>(cls, v);
}
// Stored as a percentage: a fraction of 0.5 is kept as 50 and checked against the range in that
// form.
bool K2AttributeSetMgr::apply_Percent(const ClassID& cls, double fraction) { return apply_RealNumber(cls, fraction * 100); }
bool K2AttributeSetMgr::get_Percent(const ClassID& cls, double* fraction) const {
  double v;
  if (!get_RealNumber(cls, &v)) return false;
  // A stored -1 reads as 1.0, not as -0.01.
  if (fraction) *fraction = v == -1 ? 1.0 : v / 100;
  return true;
}
bool K2AttributeSetMgr::apply_Point(const ClassID& cls, const OzPoint& v) {
  return ApplyValue<ITextAttrPoint>(cls, PMPoint(v.x, v.y));
}
bool K2AttributeSetMgr::get_Point(const ClassID& cls, OzPoint* v) const {
  PMPoint p;
  if (!GetValue<ITextAttrPoint>(cls, &p)) return false;
  if (v) {
    v->x = p.x;
    v->y = p.y;
  }
  return true;
}
bool K2AttributeSetMgr::apply_ClassID(const ClassID& cls, const ClassID& v) { return ApplyValue<ITextAttrClassID>(cls, v); }
bool K2AttributeSetMgr::get_ClassID(const ClassID& cls, ClassID* v) const { return GetValue<ITextAttrClassID>(cls, v); }
bool K2AttributeSetMgr::apply_UID(const ClassID& cls, const UID& v) { return ApplyValue<ITextAttrUID>(cls, v); }
bool K2AttributeSetMgr::get_UID(const ClassID& cls, UID* v) const { return GetValue<ITextAttrUID>(cls, v); }
bool K2AttributeSetMgr::apply_BreakMode(const ClassID& cls, OzBreakModeType v) {
  return ApplyValue<ITextAttrBreakMode>(cls, v);
}
bool K2AttributeSetMgr::get_BreakMode(const ClassID& cls, OzBreakModeType* v) const {
  return GetValue<ITextAttrBreakMode>(cls, v);
}

bool K2AttributeSetMgr::apply_Swatch(const ClassID& cls, OzDocumentColor* color) {
  // The error codes tell the causes apart: 11 for a missing argument, 8 for a colour that leads to
  // no swatch here.
  if (!color) {
    mError = 11;
    return false;
  }
  // A colour of another document is resolved again here: its swatch UID means nothing in
  // this database.
  UID swatch;
  if (DataBaseOf(color->GetDocument()) == DataBaseOf(mDocument.get()))
    swatch = color->GetColorID();
  else
    swatch = OzDocumentColor(mDocument.get(), *color).GetColorID();
  if (!swatch.IsValid()) {
    mError = 8;
    return false;
  }
  return apply_UID(cls, swatch);
}

bool K2AttributeSetMgr::get_Swatch(const ClassID& cls, OzDocumentColor* color) const {
  UID swatch;
  PMString name;
  // The colour travels by swatch name, not by UID. A swatch without a name makes the getter fail
  // and leaves color untouched.
  if (!get_UID(cls, &swatch) || !SwatchUtils::GetSwatchName(DataBaseOf(mDocument.get()), swatch, name)) return false;
  if (color) {
    unsigned char bytes[256];
    name.SetTranslatable(false);
    CopyPMToSysString(name, bytes, sizeof bytes);
    color->Set(bytes);
  }
  return true;
}

bool K2AttributeSetMgr::apply_ColorInfo(const ClassID& cls, const OzColorInfo* color) {
  if (!color) {
    mError = 11;
    return false;
  }
  // The colour of UID 0 (a rule in the text's colour) is no swatch: it is kept as UID 0,
  // which get_ColorInfo reads back as that colour.
  if (color->GetStdColor() == kOzStdColorUID0) return apply_UID(cls, kInvalidUID);
  // The description is first turned into a colour for this document, because apply_Swatch needs a
  // colour object to take a swatch from.
  OzDocumentColor resolved(mDocument.get(), *color);
  return apply_Swatch(cls, &resolved);
}

bool K2AttributeSetMgr::get_ColorInfo(const ClassID& cls, OzColorInfo* color) const {
  UID swatch;
  return get_UID(cls, &swatch) && mDocument && mDocument->GetColorInfo(swatch, color);
}

ClassID K2AttributeSetMgr::FindServiceProvider(const ServiceID& service, const PMString& name) const {
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  if (!reg) return kInvalidClass;
  // Runs from the last provider to the first, so of two with the same name the later one is found.
  // Names are compared after translation, in the form the user sees.
  for (int32 n = reg->GetServiceProviderCount(service) - 1; n >= 0; n--) {
    InterfacePtr<IK2ServiceProvider> p(reg->QueryNthServiceProvider(service, n));
    if (!p) continue;
    PMString pn;
    p->GetName(&pn);
    pn.Translate();
    if (pn.IsEqual(name, false)) return reg->GetNthServiceProviderClass(service, n);
  }
  return kInvalidClass;
}

bool K2AttributeSetMgr::apply_service(const ClassID& cls, const ServiceID& service, const unsigned short* name) {
  if (!name || !name[0]) {
    mError = 11;
    return false;
  }
  ClassID provider = FindServiceProvider(service, FromUnits(name));
  if (!provider.IsValid()) {
    // Error 3 is a general one; apply_KerningMethod and apply_ComposerName replace it with a code
    // of their own.
    mError = 3;
    return false;
  }
  return apply_ClassID(cls, provider);
}

bool K2AttributeSetMgr::get_service(const ClassID& cls, const ServiceID& service, unsigned short* name) const {
  // The attribute holds a provider's class, so its name is looked up among the registered
  // providers. A class that is not registered any more gives false.
  ClassID stored;
  if (!get_ClassID(cls, &stored)) return false;
  InterfacePtr<IK2ServiceRegistry> reg(QueryServiceRegistry());
  for (int32 n = 0; reg && n < reg->GetServiceProviderCount(service); n++) {
    if (reg->GetNthServiceProviderClass(service, n) != stored) continue;
    InterfacePtr<IK2ServiceProvider> p(reg->QueryNthServiceProvider(service, n));
    PMString pn;
    if (p) p->GetName(&pn);
    pn.Translate();
    if (name) {
      // The name is cut to 63 units plus the closing zero, so a caller's buffer must hold 64
      // units.
      int32 len = std::min(pn.NumUTF16TextChars(), 63);
      std::memcpy(name, pn.GetUTF16Buffer(), size_t(len) * sizeof(unsigned short));
      name[len] = 0;
    }
    return true;
  }
  return false;
}

bool K2AttributeSetMgr::get_FaceName(const ClassID& cls, unsigned char* name) const {
  PMString s;
  if (!GetValue<ITextAttrString>(cls, &s)) return false;
  s.SetTranslatable(false);
  // The caller's buffer must hold 256 bytes, the size passed on here; the same goes for the font
  // and language names below.
  if (name) CopyPMToSysString(s, name, 256);
  return true;
}

bool K2AttributeSetMgr::get_FontName(const ClassID& cls, unsigned char* name) const {
  UID uid;
  if (!get_UID(cls, &uid)) return false;
  auto fam = Get<IFontFamily>(DataBaseOf(mDocument.get()), uid);
  // An attribute that names a family missing from this database fails here, although the UID
  // itself was readable.
  if (!fam) return false;
  PMString s;
  fam->GetFamilyName(s);
  s.SetTranslatable(false);
  if (name) CopyPMToSysString(s, name, 256);
  return true;
}

bool K2AttributeSetMgr::get_LanguageName(const ClassID& cls, unsigned char* name) const {
  UID uid;
  if (!get_UID(cls, &uid)) return false;
  InterfacePtr<ILanguageList> list(GetDocWorkSpaceUIDRef(), ILanguageList::kDefaultIID);
  // Without a workspace there is no language list, and the getter fails even when the attribute is
  // set.
  InterfacePtr<ILanguage> l(list ? list->QueryLanguage(uid) : nullptr);
  if (!l) return false;
  PMString s;
  l->GetLanguageName(s);
  s.SetTranslatable(false);
  if (name) CopyPMToSysString(s, name, 256);
  return true;
}

bool K2AttributeSetMgr::GetTextTracking(double* v) const {
  double t;
  if (!get_RealNumber(kOzTrackingAttr, &t)) return false;
  // The stored value is scaled by 200 for the caller: 0.05 reads as 10.
  if (v) *v = t * 200;
  return true;
}

bool K2AttributeSetMgr::GetTextKerning(double* v) const {
  double k;
  if (!get_RealNumber(kOzKerningAttr, &k)) return false;
  // The marker for automatic kerning is not scaled but given out as -10000, which SetTextKerning
  // takes back as the same marker. An ordinary 0.1 reads as 20.
  if (v) *v = k == kOzAutoKerning ? -10000 : k * 200;
  return true;
}

bool K2AttributeSetMgr::GetTextScaling(OzScalingDirection* d, double* v) const {
  double s;
  if (get_RealNumber(kOzHorizontalScaleAttr, &s)) {
    if (d) *d = kOzHorizontalScaling;
  } else if (get_RealNumber(kOzVerticalScaleAttr, &s)) {
    if (d) *d = kOzVerticalScaling;
  } else {
    return false;
  }
  if (v) *v = s;
  return true;
}

// ---- Face flags and fonts ----

void K2AttributeSetMgr::SetRootFont(const OzFont* font) {
  // Leaves the flags' valid bit alone, unlike ClearRootFont: SetFont and SetFontID rely on flags
  // they have just worked out surviving this call.
  mRootFont = OzRef<OzFont>::Retain(const_cast<OzFont*>(font));
}

OzFont* K2AttributeSetMgr::QueryFont(const K2AttributeSetMgr* parent) const {
  UID family;
  // Family and face fall back to the parent separately, so a run that sets just a face is combined
  // with the paragraph's family. If either is found nowhere there is no font. The caller owns the
  // result.
  if (!get_UID(kOzFontFamilyAttr, &family) && !(parent && parent->get_UID(kOzFontFamilyAttr, &family))) return nullptr;
  PMString face;
  if (!GetValue<ITextAttrString>(kOzFaceNameAttr, &face) &&
      !(parent && parent->GetValue<ITextAttrString>(kOzFaceNameAttr, &face)))
    return nullptr;
  if (ReadCache::Face* kept = CachedFace(DataBaseOf(mDocument.get()), family, face))
    return OzRef<OzFont>::Retain(kept->font.get()).forget();
  auto fam = Get<IFontFamily>(DataBaseOf(mDocument.get()), family);
  InterfacePtr<IPMFont> f(fam ? fam->QueryFace(face, 0, 0.7) : nullptr);
  return f ? new OzFont(f) : nullptr;
}

OzFont* K2AttributeSetMgr::QueryRootFont(const K2AttributeSetMgr* parent) const {
  // A font set on the manager wins over the attributes. Otherwise the base font is asked of the
  // document and, inside a read scope, kept with the face.
  if (mRootFont) return OzRef<OzFont>::Retain(mRootFont.get()).forget();
  OzRef<OzFont> font(QueryFont(parent));
  // Without a document no base font can be asked for, so the font in effect serves as its own
  // root.
  if (!font || !mDocument) return font.forget();
  ReadCache::Face* kept = FaceOfFont(font.get());
  if (!kept) return mDocument->QueryBaseFont(font.get());
  // rootKnown tells a root not yet asked for from one that was asked for and is null.
  if (!kept->rootKnown) {
    kept->root = OzRef<OzFont>(mDocument->QueryBaseFont(font.get()));
    kept->rootKnown = true;
  }
  return OzRef<OzFont>::Retain(kept->root.get()).forget();
}

uint32_t K2AttributeSetMgr::GetFaceFlags(const K2AttributeSetMgr* parent) const {
  // Flags once worked out or set are returned as they are and the parent is not consulted; they
  // hold until the valid bit is dropped.
  if (mFaceFlags & kOzFaceFlagsValid) return mFaceFlags & ~kOzFaceFlagsValid;
  // Starts from the parent's flags and replaces one group at a time, where this manager or its
  // style has the attribute. A parent with 0x4, underline off here and capitals 1 gives 0x400.
  uint32_t flags = parent ? parent->GetFaceFlags(nullptr) : 0;
  // Whether a face is set first: its name is copied only when no font is found for it.
  if (GetValue<ITextAttrString>(kOzFaceNameAttr, static_cast<PMString*>(nullptr))) {
    // The two low bits come from the face: from kept flags first, then from the font, and last
    // from the face's name when no font is found.
    flags &= ~3u;
    OzRef<OzFont> font(QueryFont(parent));
    ReadCache::Face* kept = FaceOfFont(font.get());
    if (kept && !kept->flagsKnown && mDocument) {
      kept->flags = mDocument->TypeFaceFlagsFromFont(font.get());
      kept->flagsKnown = true;
    }
    if (kept && kept->flagsKnown)
      flags |= kept->flags & 3;
    else if (font && mDocument)
      flags |= mDocument->TypeFaceFlagsFromFont(font.get()) & 3;
    else if (PMString face; GetValue<ITextAttrString>(kOzFaceNameAttr, &face))
      flags |= OzDocument::TypeFaceFlagsFromFontStyleName(face, nullptr) & 3;
  }
  bool underline;
  if (GetValue<ITextAttrUnderlineMode>(kOzUnderlineAttr, &underline)) {
    // Clears the whole group before setting a bit, so a parent's 0x800 does not survive an
    // underline attribute of this manager.
    flags &= ~0x804u;
    if (underline) flags |= 0x4;
  }
  bool strike;
  if (GetValue<ITextAttrBoolean>(kOzStrikethruAttr, &strike)) {
    flags &= ~0x100u;
    if (strike) flags |= 0x100;
  }
  int32_t position;
  if (GetValue<ITextAttrPositionMode>(kOzPositionAttr, &position)) {
    flags &= ~0xE0u;
    // Position values 1 and 3 share bit 0x20, and 2 has 0x40. Bit 0x80 is cleared with the group
    // but not produced here.
    if (position == 1 || position == 3) flags |= 0x20;
    if (position == 2) flags |= 0x40;
  }
  int32_t caps;
  if (GetValue<ITextAttrCapitalMode>(kOzCapitalsAttr, &caps)) {
    flags &= ~0x600u;
    if (caps == 1) flags |= 0x400;
    if (caps == 2) flags |= 0x200;
  }
  mFaceFlags = flags | kOzFaceFlagsValid;
  return flags;
}

uint32_t K2AttributeSetMgr::GetFaceFlagsFromStyle(const K2AttributeSetMgr* parent) const {
  // Empties the real override list for a moment, asks for the flags, and restores both the list
  // and the kept flags. Nothing between may return early, or the run would lose its overrides.
  AttributeBossList* own = mAgent->GrabMutableOverrideList();
  if (!own || own->CountBosses() == 0) return GetFaceFlags(parent);
  AttributeBossList saved = *own;
  uint32_t stored = mFaceFlags;
  own->ClearAllOverrides();
  // Without this the kept flags, which include the overrides, would be returned.
  mFaceFlags = 0;
  uint32_t flags = GetFaceFlags(parent);
  *own = saved;
  mFaceFlags = stored;
  return flags;
}

// Finds the face of the root font's family that matches the flags and writes it as an override
// only where needed. keepWhenMissing decides what happens when the family has no such face: true
// for a change of flags, false after a change of font, where the root font's own face is taken.
// The result says whether a matching face was found.
bool K2AttributeSetMgr::ApplyRootFontStyle(const K2AttributeSetMgr* parent, bool keepWhenMissing) {
  OzRef<OzFont> root(QueryRootFont(parent));
  uint32_t flags = GetFaceFlags(parent);
  PMString wanted;
  wanted.SetTranslatable(false);
  bool found = mDocument ? mDocument->AppendFontStyleNameForFontWithTypeFaceFlags(wanted, root.get(), flags) : false;
  if (!found && !keepWhenMissing) {
    // The name is appended, so the string must start empty again.
    wanted = PMString();
    wanted.SetTranslatable(false);
    if (root) root->AppendStyleName(wanted);
  }
  if (wanted.IsEmpty()) return found;
  if (AttributeBossList* own = mAgent->GrabMutableOverrideList()) {
    InterfacePtr<ITextAttrString> mine(static_cast<ITextAttrString*>(own->QueryByClassID(kOzFaceNameAttr, ITextAttrString::kDefaultIID)));
    // An override that already says so is left alone. A different one is cleared first, so that
    // the check below sees what the style or the parent gives without it.
    if (mine && mine->Get().IsEqual(wanted)) return found;
    if (mine) own->ClearOverride(kOzFaceNameAttr);
  }
  PMString inEffect;
  bool has = GetValue<ITextAttrString>(kOzFaceNameAttr, &inEffect) ||
             (parent && parent->GetValue<ITextAttrString>(kOzFaceNameAttr, &inEffect));
  if (has) {
    // The style or the parent already gives this face, so an override would be superfluous.
    if (inEffect.IsEqual(wanted)) return found;
    InterfacePtr<IFontMgr> fonts(QueryFontMgr());
    // An empty face name in effect means the regular face, so a regular name needs no override
    // either.
    if (inEffect.IsEmpty() && fonts && fonts->IsRegularStyleName(wanted)) return found;
  }
  InterfacePtr<ITextAttrString> a(NewAttribute<ITextAttrString>(kOzFaceNameAttr));
  if (!a) return false;
  a->Set(wanted);
  mError = 0;
  mAgent->Apply(a.forget(), kOzFaceNameAttr);
  return found;
}

// ---- OzCharacterAttributeMgr ----

UID OzCharacterAttributeMgr::FindStyleID(const unsigned short* name) const {
  // Without a document there is no style to find. The paragraph half has its own version, which
  // searches the paragraph styles.
  return mDocument ? mDocument->FindCharacterStyleByName(name) : kInvalidUID;
}
UID OzCharacterAttributeMgr::GetNoneStyleID() const {
  if (!mDocument) return kInvalidUID;
  return KeptStyleID(mDocument.get(), kCharNone, [&] { return mDocument->GetNoneCharacterStyleID(); });
}
UID OzCharacterAttributeMgr::GetNormalStyleID() const {
  return KeptStyleID(mDocument.get(), kCharNormal, [&] { return FindStyleID(kNormal); });
}

bool OzCharacterAttributeMgr::apply_PositionIndicator(const ClassID& cls, OzPagePositionType v) {
  return ApplyValue<ITextAttrPagePosition>(cls, int32_t(v));
}
bool OzCharacterAttributeMgr::get_PositionIndicator(const ClassID& cls, OzPagePositionType* v) const {
  int32_t p;
  if (!GetValue<ITextAttrPagePosition>(cls, &p)) return false;
  if (v) *v = OzPagePositionType(p);
  return true;
}
bool OzCharacterAttributeMgr::apply_PositionMode(const ClassID& cls, OzTextPositionType v) {
  // Position 3 is stored as 1, so it reads back as 1; GetFaceFlags treats the two alike.
  return ApplyValue<ITextAttrPositionMode>(cls, v == 3 ? 1 : v);
}
bool OzCharacterAttributeMgr::get_PositionMode(const ClassID& cls, OzTextPositionType* v) const {
  return GetValue<ITextAttrPositionMode>(cls, v);
}
bool OzCharacterAttributeMgr::apply_CapitalMode(const ClassID& cls, OzCapitalModeType v) {
  return ApplyValue<ITextAttrCapitalMode>(cls, v);
}
bool OzCharacterAttributeMgr::get_CapitalMode(const ClassID& cls, OzCapitalModeType* v) const {
  return GetValue<ITextAttrCapitalMode>(cls, v);
}
bool OzCharacterAttributeMgr::apply_UnderlineMode(const ClassID& cls, OzUnderlineModeType v) {
  // Stored as on or off: any mode other than 0 reads back as 1.
  return ApplyValue<ITextAttrUnderlineMode>(cls, v != 0);
}
bool OzCharacterAttributeMgr::get_UnderlineMode(const ClassID& cls, OzUnderlineModeType* v) const {
  bool on;
  if (!GetValue<ITextAttrUnderlineMode>(cls, &on)) return false;
  if (v) *v = on ? 1 : 0;
  return true;
}

bool OzCharacterAttributeMgr::apply_KerningValue(const ClassID& cls, double v) {
  // The marker for automatic kerning is not a kerning amount, so it skips the range check that
  // ordinary values go through.
  if (v == kOzAutoKerning) return ApplyValue<ITextAttrRealNumber>(cls, v);
  return ApplyRanged<ITextAttrRealNumber>(cls, v, 1e-8);
}

bool OzCharacterAttributeMgr::apply_KerningMethod(const ClassID& cls, const unsigned short* name) {
  bool ok = apply_service(cls, kKerningMethodService, name);
  if (!ok && mError == 3) mError = 9;
  return ok;
}

bool OzCharacterAttributeMgr::apply_FaceName(const ClassID& cls, const unsigned char* name) {
  if (!name || !name[0]) {
    mError = 11;
    return false;
  }
  PMString s;
  CopySysToPMString(name, s);
  s.SetTranslatable(false);
  if (!ApplyValue<ITextAttrString>(cls, s)) return false;
  // A root font or flags from the former face would otherwise go on answering. The name is taken
  // as given, without a check that the family has such a face.
  ClearRootFont();
  return true;
}

bool OzCharacterAttributeMgr::apply_FontName(const ClassID& cls, const unsigned char* family) {
  if (!family || !family[0]) {
    mError = 11;
    return false;
  }
  UID uid = mDocument ? mDocument->FontIDFromFamilyName(family, true) : kInvalidUID;
  if (!uid.IsValid()) return false;
  if (!apply_UID(cls, uid)) return false;
  ClearRootFont();
  return true;
}

bool OzCharacterAttributeMgr::apply_LanguageName(const ClassID& cls, const unsigned char* name) {
  if (!name || !name[0]) {
    mError = 11;
    return false;
  }
  UID uid = mDocument ? mDocument->FindLanguageID(name) : kInvalidUID;
  if (!uid.IsValid()) {
    mError = 6;
    return false;
  }
  return apply_UID(cls, uid);
}

bool OzCharacterAttributeMgr::SetTextKerning(double v) {
  if (v == -10000) return SetKerning(kOzAutoKerning);
  if (!SetKerning(v / 200)) return false;
  // A fixed value and a kerning method exclude each other, but the method goes only once the value
  // was accepted. A caller's 20 is stored as 0.1.
  ClearAutoKerningMethod();
  return true;
}

bool OzCharacterAttributeMgr::SetTextKerning(const unsigned short* method) {
  bool marker = SetKerning(kOzAutoKerning);
  // The method is tried even when the marker was refused, and the result is true only if both were
  // taken.
  return SetAutoKerningMethod(method) && marker;
}

bool OzCharacterAttributeMgr::SetTextScaling(OzScalingDirection d, double v) {
  ClassID first = d == kOzHorizontalScaling ? kOzHorizontalScaleAttr : kOzVerticalScaleAttr;
  ClassID other = d == kOzHorizontalScaling ? kOzVerticalScaleAttr : kOzHorizontalScaleAttr;
  if (!apply_RealNumber(first, v)) return false;
  // The two directions are set as a pair: once the wanted one is accepted, the other goes to 1.0.
  // A refused value leaves both as they were.
  apply_RealNumber(other, 1.0);
  return true;
}

void OzCharacterAttributeMgr::SetCAttributes(const OzParagraphAttributeMgr& para) {
  // Takes over what the paragraph says about characters. With a character style that style alone
  // is used and the overrides go; without one, the character attributes of the paragraph style
  // become overrides.
  UID cs = para.GetCharacterStyleID();
  K2AttributeSetMgr::SetStyleID(cs);
  if (cs.IsValid()) {
    mAgent->ClearAll();
    return;
  }
  AttributeBossList style = StyleAttributes(mDocument.get(), para.GetStyleID()), chars;
  for (int32 i = 0; i < style.CountBosses(); i++) {
    InterfacePtr<IPMUnknown> a(style.QueryBossN(i, IAttrReport::kDefaultIID));
    // Paragraph attributes are left out: this list is meant for characters.
    if (a && !IsParagraphKind(a)) chars.ApplyAttribute(a);
  }
  mAgent->SetOverrideList(&chars);
}

bool OzCharacterAttributeMgr::ApplyFaceFlagChanges(uint32_t wanted, uint32_t current,
                                                   const OzParagraphAttributeMgr* para) {
  wanted &= ~kOzFaceFlagsValid;
  current &= ~kOzFaceFlagsValid;
  // Without a paragraph there is no style to compare with, so each group counts as changed and as
  // deviating, and all of them are written as overrides.
  uint32_t changed = 0xFFFFFFFFu, deviating = 0xFFFFFFFFu;
  if (para) {
    if (wanted == current) return true;
    changed = wanted ^ current;
    // Compares with what the run would show without overrides. A changed group that agrees with
    // the style has its override cleared, and one that differs gets an override. With an
    // underlined style, going from 0x4 to 0 writes an override for off; going from 0 to 0x4 just
    // clears the one there.
    deviating = wanted ^ GetFaceFlagsFromStyle(para);
  }
  // Set before the font step, because ApplyRootFontStyle reads the flags through GetFaceFlags and
  // must see the wanted ones.
  mFaceFlags = wanted | kOzFaceFlagsValid;
  bool result = true;
  // Only the face can fail for lack of a match, so only this step decides the result. With true, a
  // family without that face keeps the face it has.
  if (changed & 0x3) result = ApplyRootFontStyle(para, true);
  if (changed & 0x804) {
    if (deviating & 0x804)
      SetUnderlineMode((wanted & 0x804) != 0);
    else
      ClearUnderlineMode();
  }
  if (changed & 0x100) {
    if (deviating & 0x100)
      SetStrikethru((wanted & 0x100) != 0);
    else
      ClearStrikethru();
  }
  if (changed & 0x600) {
    if (deviating & 0x600)
      SetCapitalStyle(wanted & 0x200 ? 2 : wanted & 0x400 ? 1 : 0);
    else
      ClearCapitalStyle();
  }
  if (changed & 0xE0) {
    if (deviating & 0xE0)
      SetPosition(wanted & 0x20 ? 1 : wanted & 0x40 ? 2 : wanted & 0x80 ? 3 : 0);
    else
      ClearPosition();
  }
  return result;
}

bool OzCharacterAttributeMgr::SetFaceFlags(uint32_t flags, const OzParagraphAttributeMgr* para) {
  return ApplyFaceFlagChanges(flags, GetFaceFlags(para), para);
}

bool OzCharacterAttributeMgr::SetFace(OzTypeFaceElement e, const OzParagraphAttributeMgr* para) {
  // Tested before the shift, since shifting by a negative count is undefined in C++.
  if (e < 0 || e > 30) return false;
  return SetFaceFlags(GetFaceFlags(para) | (1u << e), para);
}

bool OzCharacterAttributeMgr::ToggleFace(OzTypeFaceElement e, const OzParagraphAttributeMgr* para) {
  if (e < 0 || e > 30) return false;
  uint32_t flags = GetFaceFlags(para) ^ (1u << e);
  if (flags & (1u << e)) {
    // Switching one bit on drops its opposite, as the two exclude each other: with 0x40 set,
    // toggling 5 gives 0x60 and then 0x20. Bits 9 and 10 are a pair in the same way.
    if (e == 5) flags &= ~0x40u;
    if (e == 6) flags &= ~0x20u;
    if (e == 9) flags &= ~0x400u;
    if (e == 10) flags &= ~0x200u;
  }
  return SetFaceFlags(flags, para);
}

bool OzCharacterAttributeMgr::ResetFaceFlags(const OzParagraphAttributeMgr* para) {
  // With a paragraph given, the wanted flags equal the style's, so the changed groups lose their
  // overrides instead of getting new ones.
  return SetFaceFlags(GetFaceFlagsFromStyle(para), para);
}

bool OzCharacterAttributeMgr::SetFont(const OzFont* font, const OzParagraphAttributeMgr* para) {
  // Called for its side effect: it stores the flags while the old font is still in effect, so that
  // ApplyRootFontStyle can look for the same look in the new family.
  GetFaceFlags(para);
  if (font) {
    SetRootFont(font);
    UID family = mDocument ? mDocument->FontIDFromFont(font, true) : kInvalidUID;
    if (!family.IsValid() || !apply_UID(kOzFontFamilyAttr, family)) return false;
  } else {
    SetRootFont(nullptr);
    // Goes to the agent directly, because this class's Clear would also drop the flags stored
    // above. The family then comes from the style or the paragraph.
    mAgent->Clear(kOzFontFamilyAttr);
  }
  // False here can mean that the new family has no face for the old flags; the family itself is
  // applied by then.
  return ApplyRootFontStyle(para, false);
}

bool OzCharacterAttributeMgr::SetFontID(const UID& family, const OzParagraphAttributeMgr* para) {
  GetFaceFlags(para);
  SetRootFont(nullptr);
  if (!family.IsValid() || !apply_UID(kOzFontFamilyAttr, family)) return false;
  // The missing face is not reported here, unlike in SetFont: true means that the family was set.
  ApplyRootFontStyle(para, false);
  return true;
}

// ---- OzParagraphAttributeMgr ----

UID OzParagraphAttributeMgr::FindStyleID(const unsigned short* name) const {
  return mDocument ? mDocument->FindParagraphStyleByName(name) : kInvalidUID;
}
UID OzParagraphAttributeMgr::GetNoneStyleID() const {
  if (!mDocument) return kInvalidUID;
  return KeptStyleID(mDocument.get(), kParaNone, [&] { return mDocument->GetNoneParagraphStyleID(); });
}
UID OzParagraphAttributeMgr::GetNormalStyleID() const {
  return KeptStyleID(mDocument.get(), kParaNormal, [&] {
    UID normal = FindStyleID(kNormal);
    // Documents may have the style under either name, so the second is tried when the first is not
    // found.
    return normal.IsValid() ? normal : FindStyleID(kNormalParagraphStyle);
  });
}

UID OzParagraphAttributeMgr::GetCharacterStyleID() const {
  ReadCache& cache = Cache();
  if (!mDocument || !cache.Active()) return FindCharacterStyleID();
  auto [it, added] = cache.charStyles.try_emplace({mDocument->GetDataBase(), GetStyleID()});
  // Kept per paragraph style, so a text with many runs of one style looks its character style up
  // once in a scope.
  if (added) it->second = FindCharacterStyleID();
  return it->second;
}

UID OzParagraphAttributeMgr::FindCharacterStyleID() const {
  auto info = Get<IStyleInfo>(DataBaseOf(mDocument.get()), GetStyleID());
  // A paragraph style named Normal is paired with the character style of that name where the
  // document has one. Any other paragraph style, or a document without it, leads to the none
  // character style.
  if (info && info->GetName().IsEqual(Literal("Normal")) && mDocument) {
    UID chars = KeptStyleID(mDocument.get(), kCharNormal, [&] { return mDocument->FindCharacterStyleByName(kNormal); });
    if (chars.IsValid()) return chars;
  }
  if (!mDocument) return kInvalidUID;
  return KeptStyleID(mDocument.get(), kCharNone, [&] { return mDocument->GetNoneCharacterStyleID(); });
}

bool OzParagraphAttributeMgr::apply_Align(const ClassID& cls, OzTextAlignmentType v) {
  // Values 3 and 4 trade places between the caller's numbering and the stored one; get_Align swaps
  // them back.
  return ApplyValue<ITextAttrAlign>(cls, v == 3 ? 4 : v == 4 ? 3 : v);
}
bool OzParagraphAttributeMgr::get_Align(const ClassID& cls, OzTextAlignmentType* v) const {
  int32_t a;
  if (!GetValue<ITextAttrAlign>(cls, &a)) return false;
  // Stored values 0 to 2 pass unchanged and 3 reads as 4. Anything else, 4 included, reads as 3.
  if (v) *v = a >= 0 && a <= 2 ? a : a == 3 ? 4 : 3;
  return true;
}
bool OzParagraphAttributeMgr::apply_Tabs(const ClassID& cls, const OzTabStopTable* tabs) {
  if (!tabs) {
    mError = 11;
    return false;
  }
  // Stores the base part of the table, which is the type the attribute holds; get_Tabs writes back
  // through the same base.
  return ApplyValue<ITextAttrTabs>(cls, TabStopTable(*tabs));
}
bool OzParagraphAttributeMgr::get_Tabs(const ClassID& cls, OzTabStopTable* tabs) const {
  TabStopTable t;
  if (!GetValue<ITextAttrTabs>(cls, &t)) return false;
  if (tabs) static_cast<TabStopTable&>(*tabs) = t;
  return true;
}
bool OzParagraphAttributeMgr::apply_HyphenMode(const ClassID& cls, bool on) {
  return ApplyValue<ITextAttrHyphenMode>(cls, on ? 3 : 0);
}
bool OzParagraphAttributeMgr::get_HyphenMode(const ClassID& cls, bool* on) const {
  int32_t m;
  if (!GetValue<ITextAttrHyphenMode>(cls, &m)) return false;
  // Only the stored value 3 counts as on, the one apply_HyphenMode writes; any other mode reads as
  // off.
  if (on) *on = m == 3;
  return true;
}
bool OzParagraphAttributeMgr::apply_ParaRuleMode(const ClassID& cls, OzRuleWidthModeType v) {
  // Stored values are one higher than the caller's: 1 becomes 2 and anything else 1. The getter
  // reverses this.
  return ApplyValue<ITextAttrRuleWidthMode>(cls, v == 1 ? 2 : 1);
}
bool OzParagraphAttributeMgr::get_ParaRuleMode(const ClassID& cls, OzRuleWidthModeType* v) const {
  int32_t m;
  if (!GetValue<ITextAttrRuleWidthMode>(cls, &m)) return false;
  if (v) *v = m == 2 ? 1 : 0;
  return true;
}
bool OzParagraphAttributeMgr::apply_GridAlignment(const ClassID& cls, OzGridAlignmentType v) {
  // Reduced to two values both ways: anything but 1 is stored, and reads, as 0.
  return ApplyValue<ITextAttrGridAlignment>(cls, v == 1 ? 1 : 0);
}
bool OzParagraphAttributeMgr::get_GridAlignment(const ClassID& cls, OzGridAlignmentType* v) const {
  int32_t m;
  if (!GetValue<ITextAttrGridAlignment>(cls, &m)) return false;
  if (v) *v = m == 1 ? 1 : 0;
  return true;
}
bool OzParagraphAttributeMgr::apply_StrokeType(const ClassID& cls, const OzStrokeTypeInfo* type) {
  if (!type) {
    mError = 11;
    return false;
  }
  // The description is resolved against this document first, since the stored form needs an ID
  // that is valid here; error 12 tells that none came of it.
  OzStrokeTypeID id = OzDocumentStrokeType(mDocument.get(), *type).GetStrokeTypeID();
  if (!id.IsSet()) {
    mError = 12;
    return false;
  }
  return ApplyValue<ITextAttrStrokeType>(cls, TextStrokeType{ClassID(id.classID), UID(id.uid)});
}

bool OzParagraphAttributeMgr::get_StrokeType(const ClassID& cls, OzStrokeTypeInfo* type) const {
  TextStrokeType v;
  if (!GetValue<ITextAttrStrokeType>(cls, &v) || !mDocument) return false;
  OzStrokeTypeInfo scratch;
  // A scratch object stands in for a null type, so the call can still tell whether the stroke type
  // exists.
  return mDocument->GetStrokeTypeInfo(OzStrokeTypeID{v.cls.Get(), v.style.Get()}, type ? type : &scratch);
}

bool OzParagraphAttributeMgr::apply_ComposerName(const ClassID& cls, const unsigned short* name) {
  bool ok = apply_service(cls, kComposerService, name);
  if (!ok && mError == 3) mError = 7;
  return ok;
}

// Collects what the paragraph alone says about its characters: the character attributes of its
// style, then those of its character style over them. The target's former content is replaced and
// it gets no style.
void OzParagraphAttributeMgr::CopyCAttributes(OzCharacterAttributeMgr::OzCAttributeSet* target) const {
  if (!target) return;
  AttributeBossList list;
  if (IsValidStyle()) {
    AttributeBossList style = StyleAttributes(mDocument.get(), GetStyleID());
    for (int32 i = style.CountBosses() - 1; i >= 0; i--) {
      InterfacePtr<IPMUnknown> a(style.QueryBossN(i, IAttrReport::kDefaultIID));
      if (a && !IsParagraphKind(a)) list.ApplyAttribute(a);
    }
  }
  UID cs = GetCharacterStyleID();
  if (cs.IsValid()) list.ApplyAttributes(StyleAttributes(mDocument.get(), cs));
  target->Set(kInvalidUID, &list);
}

// Leading and language kept for whole paragraphs.

bool OzParagraphAttributeMgr::SetParagraphLeading(double value, bool relative) {
  if (relative) {
    // Relative leading is clamped, moved up by the base and marked with a second attribute. The
    // mark is needed because the number alone could also be a large absolute leading.
    double r = std::clamp(value, -kOzRelativeLeadingMax, kOzRelativeLeadingMax);
    if (!apply_RealNumber(kOzLeadingAttr, r + kOzRelativeLeadingBase)) return false;
    return apply_Boolean(kOzRelativeLeadingAttr, true);
  }
  // Absolute 0 is stored as -1. The relative mark must go, or a later read would subtract the base
  // from an absolute value.
  if (!apply_RealNumber(kOzLeadingAttr, value == 0 ? -1 : value)) return false;
  mAgent->Clear(kOzRelativeLeadingAttr);
  return true;
}

bool OzParagraphAttributeMgr::GetParagraphLeading(double* value, bool* relative) const {
  // Reads this paragraph's own override first, because only there can the relative mark stand; a
  // leading from the style is taken as absolute.
  const AttributeBossList* own = mAgent->GrabOverrideList();
  InterfacePtr<ITextAttrRealNumber> mine(
      own ? static_cast<ITextAttrRealNumber*>(own->QueryByClassID(kOzLeadingAttr, ITextAttrRealNumber::kDefaultIID))
          : nullptr);
  double v;
  bool rel = false;
  if (mine) {
    v = mine->Get();
    // Relative only when marked so: an absolute leading of any size reads back as it is.
    rel = own->ContainsClass(kOzRelativeLeadingAttr);
  } else if (!get_RealNumber(kOzLeadingAttr, &v)) {
    return false;
  }
  if (rel)
    v -= kOzRelativeLeadingBase;
  else if (v == -1)
    v = 0;
  if (value) *value = v;
  if (relative) *relative = rel;
  return true;
}

bool OzParagraphAttributeMgr::IsParagraphLeadingHacked() const {
  // Looks at the overrides alone: a leading that comes from the style needs no special handling.
  // Leading and language are applied on the character strand, although they are held here in the
  // paragraph's list.
  const AttributeBossList* own = mAgent->GrabOverrideList();
  return own && own->ContainsClass(kOzLeadingAttr);
}

bool OzParagraphAttributeMgr::IsParagraphLanguageIDHacked() const {
  const AttributeBossList* own = mAgent->GrabOverrideList();
  return own && own->ContainsClass(kOzLanguageAttr);
}

void OzParagraphAttributeMgr::ClearParagraphLeading() {
  Clear(kOzLeadingAttr);
  // The mark goes with the value; left alone it would make the next leading written to the list
  // read as relative.
  Clear(kOzRelativeLeadingAttr);
}

bool OzParagraphAttributeMgr::SetParagraphLanguageID(UID language) {
  if (!language.IsValid()) return false;
  return apply_UID(kOzLanguageAttr, language);
}

namespace {

InterfacePtr<IComposeScanner> ScannerOf(const ITextModel* model) {
  return InterfacePtr<IComposeScanner>(model, IComposeScanner::kDefaultIID);
}

// The value of the attribute at the paragraph start of index when it covers the whole
// paragraph. Paragraph runs are whole paragraphs, so only a character run can change it
// inside one: the value is read at each character run's start, which costs what the
// paragraph holds, where the scanner's extent would run on over every later paragraph of
// the same value.
template <class I>
bool WholeParagraphValue(const ITextModel* model, int32_t index, ClassID cls, typename I::ValueType* v) {
  // v is written only on success, so callers can tell a mixed paragraph from one with a single
  // value.
  auto scanner = ScannerOf(model);
  if (!scanner || !model) return false;
  int32 start = 0, end = 0;
  scanner->FindParagraph(index, &start, &end);
  auto at = [&](int32 i) { return InterfacePtr<I>(static_cast<I*>(scanner->QueryAttributeAt(i, cls, I::kDefaultIID, nullptr))); };
  InterfacePtr<I> a = at(start);
  InterfacePtr<IAttributeStrand> runs(
      static_cast<IAttributeStrand*>(model->QueryStrand(kCharAttrStrandBoss, IAttributeStrand::kDefaultIID)));
  if (!a || !runs) return false;
  for (int32 i = start;;) {
    int32 runStart = 0, length = 0;
    // A run that does not lead past i ends the walk, which keeps the loop from standing still.
    if (!runs->GetRun(i, &runStart, &length) || length <= 0 || runStart + length <= i) break;
    i = runStart + length;
    // In a paragraph from 10 to 30 with runs from 10 to 18 and from 18 to 40, the value is
    // compared at 18, and the walk ends at 40.
    if (i >= end) break;
    InterfacePtr<I> b = at(i);
    if (!b || !(b->Get() == a->Get())) return false;
  }
  *v = a->Get();
  return true;
}

// [start, start + length) widened from the paragraph of start to that of start + length.
bool WidenToParagraphs(const ITextModel* model, int32_t* start, int32_t* length) {
  auto scanner = ScannerOf(model);
  if (!scanner || !model) return false;
  int32 s = 0, e = 0, s2 = 0, e2 = 0;
  scanner->FindParagraph(*start, &s, &e);
  // The end is held inside the story, since a range may reach its last character. With paragraphs
  // 0 to 10 and 10 to 25, start 4 and length 10 widen to 0 and 25.
  scanner->FindParagraph(std::min(*start + std::max(*length, 0), model->TotalLength() - 1), &s2, &e2);
  *start = s;
  *length = std::max(e, e2) - s;
  return *length > 0;
}

}  // namespace

// Takes the leading over from the text if the whole paragraph shares one. True means that the
// override changed; mixed leading or an equal value gives false.
bool OzParagraphAttributeMgr::SetParagraphLeadingFrom(const ITextModel* model, int32_t index) {
  double v;
  if (!WholeParagraphValue<ITextAttrRealNumber>(model, index, kOzLeadingAttr, &v)) return false;
  if (v == -1) v = 0;
  double current;
  bool relative;
  // Text holds just the resulting number, so a relative override is replaced by an absolute one
  // even when both give the same distance.
  if (GetParagraphLeading(&current, &relative) && !relative && std::fabs(current - v) < 1e-8) return false;
  return SetParagraphLeading(v, false);
}

bool OzParagraphAttributeMgr::SetParagraphLanguageIDFrom(const ITextModel* model, int32_t index) {
  UID v;
  if (!WholeParagraphValue<ITextAttrUID>(model, index, kOzLanguageAttr, &v)) return false;
  UID current;
  // An equal language, from the overrides or the style, needs no new override.
  if (GetParagraphLanguageID(&current) && current == v) return false;
  return SetParagraphLanguageID(v);
}

bool OzParagraphAttributeMgr::SetParagraphAttributesFrom(const ITextModel* model, int32_t index,
                                                         const OzParagraphAttributeMgr& source) {
  // The copy comes first because it replaces the whole override list; values read from the text
  // before it would be lost.
  SetAttributes(source);
  SetParagraphLeadingFrom(model, index);
  return SetParagraphLanguageIDFrom(model, index);
}

bool OzParagraphAttributeMgr::ApplyParagraphLeadingTo(ITextModel* model, int32_t start, int32_t length, double value,
                                                      bool relative) {
  if (!WidenToParagraphs(model, &start, &length)) return false;
  auto leading = [&](double v, int32_t from, int32_t n) {
    InterfacePtr<ITextAttrRealNumber> a(CreateObject2<ITextAttrRealNumber>(kOzLeadingAttr));
    if (!a) return false;
    a->Set(v);
    return K2StoryAttributeMgr::ApplyAttribute(model, kCharAttrStrandBoss, from, n, a.forget());
  };
  // Absolute leading is one number for the whole range, with 0 written as -1, so a single command
  // is enough.
  if (!relative) return leading(value == 0 ? -1 : value, start, length);
  auto scanner = ScannerOf(model);
  // One run that did not take its leading fails the whole, even when later runs took theirs.
  bool result = length > 0;
  // Relative leading depends on the type size, so it is applied for each run of one size: +2 gives
  // 14 on 12-point text and 20 on 18-point text.
  for (int32_t at = start; at < start + length;) {
    int32 count = 0;
    InterfacePtr<ITextAttrRealNumber> size(static_cast<ITextAttrRealNumber*>(
        scanner->QueryAttributeAt(at, kOzPointSizeAttr, ITextAttrRealNumber::kDefaultIID, &count)));
    // At least one character is taken so that the loop moves on, and a run that goes past the
    // range is cut at its end.
    int32_t n = std::min(std::max(count, 1), start + length - at);
    // The call stands before && so that later runs get their leading even after one has failed.
    result = leading((size ? size->Get() : 12) + value, at, n) && result;
    at += n;
  }
  return result;
}

bool OzParagraphAttributeMgr::ApplyParagraphLanguageIDTo(ITextModel* model, int32_t start, int32_t length,
                                                         UID language) {
  if (!language.IsValid() || !WidenToParagraphs(model, &start, &length)) return false;
  InterfacePtr<ITextAttrUID> a(CreateObject2<ITextAttrUID>(kOzLanguageAttr));
  if (!a) return false;
  a->Set(language);
  return K2StoryAttributeMgr::ApplyAttribute(model, kCharAttrStrandBoss, start, length, a.forget());
}

// Takes leading and language out of the paragraph's list for as long as the vault lives, so that
// the list can be applied to paragraphs or used for a style without them. The manager must outlive
// the vault.
OzParagraphAttributeMgr::HackedAttributeVault::HackedAttributeVault(OzParagraphAttributeMgr& mgr) : mMgr(mgr) {
  if (mMgr.IsParagraphLeadingHacked()) {
    mHasLeading = mMgr.GetParagraphLeading(&mLeading, &mRelative);
    mMgr.ClearParagraphLeading();
  }
  if (mMgr.IsParagraphLanguageIDHacked()) {
    mMgr.GetParagraphLanguageID(&mLanguage);
    // An invalid language is left in the list, because SetParagraphLanguageID would refuse it when
    // it is put back.
    if (mLanguage.IsValid()) {
      mHasLanguage = true;
      mMgr.ClearParagraphLanguageID();
    }
  }
}

OzParagraphAttributeMgr::HackedAttributeVault::~HackedAttributeVault() {
  // Restores the saved values over whatever was put in their place meanwhile;
  // OzParagraphStyleInfo::AddToDocument counts on this for the plain leading it sets.
  if (mHasLeading) mMgr.SetParagraphLeading(mLeading, mRelative);
  if (mHasLanguage) mMgr.SetParagraphLanguageID(mLanguage);
}

bool OzParagraphAttributeMgr::HackedAttributeVault::ApplyTo(ITextModel* model, int32_t start, int32_t length) const {
  bool ok = true;
  // Both are tried even when one fails, and either failure makes the result false.
  if (mHasLanguage) ok = ApplyParagraphLanguageIDTo(model, start, length, mLanguage) && ok;
  if (mHasLeading) ok = ApplyParagraphLeadingTo(model, start, length, mLeading, mRelative) && ok;
  return ok;
}

// ---- OzTextAttributeMgr ----

void OzTextAttributeMgr::Apply(IPMUnknown* attribute, const ClassID& cls) {
  // Sends the attribute to the half it belongs to, judged by the attribute's own report, not by
  // its class. The caller's reference is taken over on each path.
  if (!attribute) return;
  InterfacePtr<IAttrReport> report(attribute, IAttrReport::kDefaultIID);
  if (!report) {
    InterfacePtr<IPMUnknown> refused(attribute);  // adopted, as the halves would have
    return;
  }
  if (report->IsParagraphAttribute())
    PHalf().K2AttributeSetMgr::Apply(attribute, cls);
  else
    CHalf().K2AttributeSetMgr::Apply(attribute, cls);
}

void OzTextAttributeMgr::Clear(const ClassID& cls) {
  // Only an instance can say which half it belongs to, so one is made just to ask. A class that
  // cannot be created clears nothing.
  InterfacePtr<IAttrReport> report(CreateObject2<IAttrReport>(cls));
  if (!report) return;
  if (report->IsParagraphAttribute())
    PHalf().K2AttributeSetMgr::Clear(cls);
  else
    CHalf().K2AttributeSetMgr::Clear(cls);
}

void OzTextAttributeMgr::SetAgents(OzParagraphAttributeMgr& para, OzCharacterAttributeMgr& chars) {
  // Shares the agents, so later changes go straight into those of para and chars, which must
  // outlive this use. SetAttributes below copies instead.
  PHalf().SetAgent(para.GetMutableAgent());
  CHalf().SetAgent(chars.GetMutableAgent());
}

void OzTextAttributeMgr::SetAttributes(const OzTextAttributeSet& set) {
  PHalf().K2AttributeSetMgr::SetAttributes(set.paragraph);
  CHalf().K2AttributeSetMgr::SetAttributes(set.character);
}

void OzTextAttributeMgr::SetAttributes(const OzTextAttributeMgr& other) {
  if (&other == this) return;
  PHalf().K2AttributeSetMgr::SetAttributes(other.PHalf().GetAgent());
  CHalf().K2AttributeSetMgr::SetAttributes(other.CHalf().GetAgent());
}

void OzTextAttributeMgr::ResetAttributes() {
  PHalf().K2AttributeSetMgr::ResetAttributes();
  CHalf().K2AttributeSetMgr::ResetAttributes();
  // Comes last because the character style follows from the paragraph style, which the reset has
  // kept.
  CHalf().K2AttributeSetMgr::SetStyleID(PHalf().GetCharacterStyleID());
}

bool OzTextAttributeMgr::SetParagraphStyle(const unsigned short* name) {
  bool ok = PHalf().SetStyle(name);
  // Read after the paragraph style is set, since it depends on it. An unknown name does not stop
  // the rest: the character style is set and the overrides are emptied, and only the result tells.
  UID cs = PHalf().GetCharacterStyleID();
  if (cs.IsValid())
    CHalf().SetStyleID(cs);
  else
    CHalf().SetNoneStyle();
  // The overrides are emptied after the styles are set, so that nothing put there on the way
  // stays.
  PHalf().K2AttributeSetMgr::ResetAttributes();
  CHalf().K2AttributeSetMgr::ResetAttributes();
  return ok;
}

bool OzTextAttributeMgr::SetNormalParagraphStyle() {
  bool ok = PHalf().SetNormalStyle();
  // A document may lack a Normal character style; the none style then takes its place. The result
  // tells about the paragraph style alone.
  if (!CHalf().SetNormalStyle()) CHalf().SetNoneStyle();
  PHalf().K2AttributeSetMgr::ResetAttributes();
  CHalf().K2AttributeSetMgr::ResetAttributes();
  return ok;
}

bool OzTextAttributeMgr::SetNoneParagraphStyle() {
  bool para = PHalf().SetNoneStyle();
  // Kept in variables so that the character half is set even when the paragraph half fails.
  bool chars = CHalf().SetNoneStyle();
  return para && chars;
}

void OzTextAttributeMgr::ClearError() {
  PHalf().ClearError();
  CHalf().ClearError();
}

uint32_t OzTextAttributeMgr::GetErrorCode() const {
  uint32_t e = PHalf().GetErrorCode();
  // The paragraph half's error hides one of the character half.
  return e ? e : CHalf().GetErrorCode();
}

void OzTextAttributeMgr::GetCAttributes(OzCharacterAttributeMgr::OzCAttributeSet* target) const {
  if (!target) return;
  // The order matters: CopyCAttributes replaces the target's content, and CopyAllAttributes then
  // lays the run's style and overrides over it. The other way round the run's attributes would be
  // lost.
  PHalf().CopyCAttributes(target);
  CHalf().CopyAllAttributes(target);
}

OzCharacterAttributeMgr::OzCAttributeSet OzTextAttributeMgr::GetCAttributes() const {
  OzCharacterAttributeMgr::OzCAttributeSet set;
  GetCAttributes(&set);
  return set;
}

UTF32Char OzTextAttributeMgr::TypographersQuote(OzTypographersQuoteStyle style,
                                                OzTypographersQuotePosition position) const {
  UID language = kInvalidUID;
  // The run's language counts first and the paragraph's next; when neither is set the UID stays
  // invalid and the defaults below can apply.
  if (!CHalf().get_UID(kOzLanguageAttr, &language)) PHalf().get_UID(kOzLanguageAttr, &language);
  // Gives an index from 0 to 3 with the closing quote after the opening one: a double closing
  // quote is 1 * 2 + 1 = 3, which is 0x201D in the defaults.
  int32 s = style == kOzSingleQuote ? 0 : 1, p = position == kOzOpeningQuote ? 0 : 1;
  InterfacePtr<ILanguageList> list(PHalf().GetDocWorkSpaceUIDRef(), ILanguageList::kDefaultIID);
  if (list) {
    if (InterfacePtr<ILanguage> l{list->QueryLanguage(language)}) return l->GetTypographersQuote(s, p);
  } else if (const HostLanguageInfo* info = HostLanguageByUID(language)) {
    return info->quotes[s * 2 + p];  // a document without a workspace: the host's own list
  }
  static const UTF32Char kDefaults[4] = {0x2018, 0x2019, 0x201C, 0x201D};
  return kDefaults[s * 2 + p];
}
