// Graphic attributes, path kinds, position locks and text wraps of page items, the
// utilities that read them and the text-wrap facade (IGraphicAttributes.h).
#include <cmath>

#include "ContentInternal.h"
#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/IGenericData.h"
#include "indesign/IGraphicAttributes.h"
#include "indesign/IHierarchy.h"

namespace {

using k2::PersistentPart;
using k2::Fail;

// Stores the stroke, fill and corner attributes of page items, their position locks and their text
// wraps, and gives typed access to them. The attribute utilities only read, turning stored reals
// into UIDs, class ids, integers or flags, and report failure for an attribute that is not set.
// The wrap facade changes an item by copying its whole wrap, editing the copy and processing a
// command that carries it. The command's check, not the facade, decides whether the values are
// acceptable.
constexpr ImplementationID kGraphicStyleDescriptorImpl{0x1F360};
constexpr ImplementationID kPathGeometryImpl{0x1F361};
constexpr ImplementationID kLockPositionImpl{0x1F362};
constexpr ImplementationID kTextWrapDataImpl{0x1F363};
constexpr ImplementationID kTextWrapCmdDataImpl{0x1F364};
constexpr ImplementationID kLockPositionCmdImpl{0x1F365};
constexpr ImplementationID kSetTextWrapCmdImpl{0x1F366};

// A sparse map: an attribute that is absent differs from one set to 0, and the utilities below
// depend on that difference.
class GraphicStyleDescriptorImpl : public PersistentPart<IGraphicStyleDescriptor> {
 public:
  using PersistentPart::PersistentPart;
  bool Has(Attribute a) const override { return f.count(a) > 0; }
  // Gives 0 for an absent attribute too, so ask Has first where the difference matters, as Read
  // does.
  PMReal Get(Attribute a) const override {
    auto it = f.find(a);
    return it == f.end() ? 0 : it->second;
  }
  void Set(Attribute a, PMReal v) override {
    // Must come before the change, so that the state being replaced can still be recorded.
    PreDirty();
    f[a] = v;
  }
  void Remove(Attribute a) override {
    // Returning here keeps an object that does not change from being marked dirty.
    if (!Has(a)) return;
    PreDirty();
    f.erase(a);
  }
  // The stored form is a count followed by that many key and value pairs. Reading replaces the
  // whole map, and a repeated key keeps its last value.
  void ReadWrite(IPMStream* s, ImplementationID) override {
    int32 n = int32(f.size());
    s->XferInt32(n);
    if (s->IsWriting()) {
      for (auto& [k, v] : f) {
        // Map keys are const, while the transfer functions take variables that reading can
        // overwrite, so copies are passed.
        int32 key = k;
        PMReal value = v;
        k2::XferFields(s, key, value);
      }
      return;
    }
    f.clear();
    // The count comes from the stream, so it goes through ReadCount before it controls the loop.
    n = k2::ReadCount(s, n, 64);
    for (int32 i = 0; i < n; i++) {
      int32 key = 0;
      PMReal value = 0;
      k2::XferFields(s, key, value);
      // A pair is kept only if its transfer succeeded; otherwise a stream that ends early would
      // leave an entry made of the zero defaults.
      if (s->GetStreamState() == IPMStream::kStreamStateGood) f[Attribute(key)] = value;
    }
  }
  std::map<Attribute, PMReal> f;
};

// One body for two uses: over PersistentPart it is the wrap stored on an item, over CPMUnknown the
// wrap that a command carries.
template <class Base>
class TextWrapDataImpl : public k2::DataPart<Base> {
 public:
  using k2::DataPart<Base>::DataPart;
  const K2TextWrap& Get() const override { return f; }
  void Set(const K2TextWrap& w) override { this->Change(f, w); }
  // This field order is the stored format for reading and writing alike; reordering it would make
  // existing data read into the wrong fields.
  void ReadWrite(IPMStream* s, ImplementationID) {
    k2::XferFields(s, f.mode, f.side, f.invert, f.offsets, f.contourType, f.tolerance, f.threshold, f.insideEdges,
                   f.alphaIndex, f.pathIndex);
  }
  K2TextWrap f;
};

// Modes 4 and 5 are refused although 6 is accepted, so this can't become a plain range test. Side
// and contour type run from 0 to 5 inclusive. Offsets may be negative but must be finite.
bool Sane(const K2TextWrap& w) {
  bool modeOk = w.mode == 0 || w.mode == 1 || w.mode == 2 || w.mode == 3 || w.mode == 6;
  for (PMReal o : w.offsets)
    if (!std::isfinite(o)) return false;
  return modeOk && w.side >= 0 && w.side <= 5 && w.contourType >= 0 && w.contourType <= 5 &&
         std::isfinite(w.tolerance);
}

// Plain functions because SetOnItemsCmd takes them as template arguments: SaneWrap judges the
// command's data, SetWrap copies it to an item.
bool SaneWrap(const ITextWrapData* d) { return Sane(d->Get()); }
void SetWrap(ITextWrapData* item, const ITextWrapData* d) { item->Set(d->Get()); }
using SetTextWrapCmd = k2::SetOnItemsCmd<ITextWrapData, ITextWrapData, SetWrap, SaneWrap>;

void SetLock(ILockPosition* item, const IBoolData* on) { item->SetLocked(on->Get()); }
using LockPositionCmd = k2::SetOnItemsCmd<IBoolData, ILockPosition, SetLock>;

// On false, including for a null descriptor, *v is left untouched, so a caller can preset a
// default.
bool Read(IGraphicStyleDescriptor* d, IGraphicStyleDescriptor::Attribute a, PMReal* v) {
  if (!d || !d->Has(a)) return false;
  *v = d->Get(a);
  return true;
}
// UIDs are kept as reals like the other attributes. The range is tested before the cast because
// converting a value outside uint32 is undefined, and the negated form also rejects NaN. A stored
// -1 fails; 12 gives UID 12.
bool ReadUID(IGraphicStyleDescriptor* d, IGraphicStyleDescriptor::Attribute a, UID* u) {
  PMReal v = 0;
  if (!Read(d, a, &v) || !(v >= 0 && v <= 4294967295.0)) return false;
  *u = UID(uint32(v));
  return true;
}

// Copies the wrap out, so edits to *w don't reach the item. It fails for an item without the wrap
// interface.
bool Wrap(const UIDRef& item, K2TextWrap* w) {
  InterfacePtr<ITextWrapData> data(item, ITextWrapData::kDefaultIID);
  if (!data) return false;
  *w = data->Get();
  return true;
}

// Reads, edits and writes back the whole wrap, so fields that the edit leaves alone keep the
// item's values. The edit is a function pointer, so its lambda can't capture and gets its value
// through arg, whose real type both sides must agree on. The edit runs before this returns, so arg
// may point to a caller's local.
ErrorCode Change(const UIDRef& item, void (*edit)(K2TextWrap&, const void*), const void* arg) {
  K2TextWrap w;
  if (!Wrap(item, &w)) return kFailure;
  edit(w, arg);
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetTextWrapCmdBoss));
  if (!cmd) return kFailure;
  cmd->SetItemList(UIDList(item));
  // Relies on kSetTextWrapCmdBoss being registered below with its own ITextWrapData.
  InterfacePtr<ITextWrapData>(cmd, ITextWrapData::kDefaultIID)->Set(w);
  return CmdUtils::ProcessCommand(cmd);
}

}  // namespace

bool GraphicAttributeUtils::GetStrokeWeight(IGraphicStyleDescriptor* d, PMReal* v) {
  return Read(d, IGraphicStyleDescriptor::kStrokeWeight, v);
}
bool GraphicAttributeUtils::GetStrokeRenderingUID(IGraphicStyleDescriptor* d, UID* u) {
  return ReadUID(d, IGraphicStyleDescriptor::kStrokeColor, u);
}
bool GraphicAttributeUtils::GetStrokeTint(IGraphicStyleDescriptor* d, PMReal* v) {
  return Read(d, IGraphicStyleDescriptor::kStrokeTint, v);
}
bool GraphicAttributeUtils::GetGapRenderingUID(IGraphicStyleDescriptor* d, UID* u) {
  return ReadUID(d, IGraphicStyleDescriptor::kGapColor, u);
}
bool GraphicAttributeUtils::GetGapTint(IGraphicStyleDescriptor* d, PMReal* v) {
  return Read(d, IGraphicStyleDescriptor::kGapTint, v);
}
// The class is required, the style is optional: without a style the call still succeeds and *u
// gets a default UID. Neither output is written when the class is missing.
bool GraphicAttributeUtils::GetStrokeType(IGraphicStyleDescriptor* d, ClassID* c, UID* u) {
  UID cls;
  if (!ReadUID(d, IGraphicStyleDescriptor::kStrokeTypeClass, &cls)) return false;
  UID style;
  ReadUID(d, IGraphicStyleDescriptor::kStrokeType, &style);
  *c = ClassID(cls.Get());
  *u = style;
  return true;
}
bool GraphicAttributeUtils::GetFillRenderingUID(IGraphicStyleDescriptor* d, UID* u) {
  return ReadUID(d, IGraphicStyleDescriptor::kFillColor, u);
}
bool GraphicAttributeUtils::GetFillTint(IGraphicStyleDescriptor* d, PMReal* v) {
  return Read(d, IGraphicStyleDescriptor::kFillTint, v);
}
bool GraphicAttributeUtils::GetCornerImplementation(IGraphicStyleDescriptor* d, ClassID* c) {
  PMReal v = 0;
  // The same test as in ReadUID, for the same reason: the value must fit uint32 before the cast,
  // and NaN must fail.
  if (!Read(d, IGraphicStyleDescriptor::kCornerImpl, &v) || !(v >= 0 && v <= 4294967295.0)) return false;
  *c = ClassID(uint32(v));
  return true;
}
bool GraphicAttributeUtils::GetCornerRadius(IGraphicStyleDescriptor* d, PMReal* v) {
  return Read(d, IGraphicStyleDescriptor::kCornerRadius, v);
}
bool GraphicAttributeUtils::GetStrokeAlignment(IGraphicStyleDescriptor* d, int32* alignment) {
  PMReal v = 0;
  if (!Read(d, IGraphicStyleDescriptor::kStrokeAlignment, &v)) return false;
  *alignment = int32(v);
  return true;
}

// Returns whether the attribute is set; *flag receives its value. An absent flag thus differs from
// one stored as 0, which gives true with *flag false.
static bool ReadFlag(IGraphicStyleDescriptor* d, IGraphicStyleDescriptor::Attribute a, bool* flag) {
  PMReal v = 0;
  if (!Read(d, a, &v)) return false;
  *flag = v != 0;
  return true;
}
bool GraphicAttributeUtils::GetGraphicFlag(IGraphicStyleDescriptor* d, bool* flag) {
  return ReadFlag(d, IGraphicStyleDescriptor::kGraphicFlag, flag);
}
bool GraphicAttributeUtils::GetNonPrint(IGraphicStyleDescriptor* d, bool* flag) {
  return ReadFlag(d, IGraphicStyleDescriptor::kNonPrint, flag);
}
bool GraphicAttributeUtils::GetSuppressPicturePrint(IGraphicStyleDescriptor* d, bool* flag) {
  return ReadFlag(d, IGraphicStyleDescriptor::kSuppressPicturePrint, flag);
}

bool TextWrapFacade::GetMode(const UIDRef& item, int32* mode) {
  K2TextWrap w;
  // The comma expression assigns only after Wrap succeeded and then yields true, so a mode of 0 is
  // not mistaken for failure. The side and invert getters work the same way.
  return Wrap(item, &w) && (*mode = w.mode, true);
}
ErrorCode TextWrapFacade::SetMode(const UIDRef& item, int32 mode) {
  // The mode is not checked here: 4, for example, is left for SaneWrap to reject when the command
  // is processed.
  return Change(item, [](K2TextWrap& w, const void* a) { w.mode = *static_cast<const int32*>(a); }, &mode);
}
bool TextWrapFacade::GetSide(const UIDRef& item, int32* side) {
  K2TextWrap w;
  return Wrap(item, &w) && (*side = w.side, true);
}
ErrorCode TextWrapFacade::SetSide(const UIDRef& item, int32 side) {
  return Change(item, [](K2TextWrap& w, const void* a) { w.side = *static_cast<const int32*>(a); }, &side);
}
bool TextWrapFacade::GetInvert(const UIDRef& item, bool* invert) {
  K2TextWrap w;
  return Wrap(item, &w) && (*invert = w.invert, true);
}
ErrorCode TextWrapFacade::SetInvert(const UIDRef& item, bool invert) {
  return Change(item, [](K2TextWrap& w, const void* a) { w.invert = *static_cast<const bool*>(a); }, &invert);
}
// The offsets are stored in the order top, left, bottom, right, which SetOffsets must match.
// *uniform needs exact equality: 12, 12, 12, 12 is uniform, 12, 12, 12, 12.5 is not.
bool TextWrapFacade::GetOffsets(const UIDRef& item, PMReal* top, PMReal* left, PMReal* bottom, PMReal* right,
                                bool* uniform) {
  K2TextWrap w;
  if (!Wrap(item, &w)) return false;
  *top = w.offsets[0];
  *left = w.offsets[1];
  *bottom = w.offsets[2];
  *right = w.offsets[3];
  *uniform = w.offsets[0] == w.offsets[1] && w.offsets[1] == w.offsets[2] && w.offsets[2] == w.offsets[3];
  return true;
}
ErrorCode TextWrapFacade::SetOffsets(const UIDRef& item, PMReal top, PMReal left, PMReal bottom, PMReal right) {
  PMReal v[4] = {top, left, bottom, right};
  return Change(item, [](K2TextWrap& w, const void* a) { std::copy_n(static_cast<const PMReal*>(a), 4, w.offsets); },
                v);
}
// Fills in the whole wrap, so mode, side, invert and offsets come along with the contour fields.
bool TextWrapFacade::GetContour(const UIDRef& item, K2TextWrap* contour) { return Wrap(item, contour); }
// Takes only the six contour fields from c; its mode, side, invert and offsets are ignored and the
// item keeps its own.
ErrorCode TextWrapFacade::SetContour(const UIDRef& item, const K2TextWrap& c) {
  return Change(item,
                [](K2TextWrap& w, const void* a) {
                  const auto& c = *static_cast<const K2TextWrap*>(a);
                  w.contourType = c.contourType;
                  w.tolerance = c.tolerance;
                  w.threshold = c.threshold;
                  w.insideEdges = c.insideEdges;
                  w.alphaIndex = c.alphaIndex;
                  w.pathIndex = c.pathIndex;
                },
                &c);
}

void k2::RegisterGraphicAttributeClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<GraphicStyleDescriptorImpl>(kGraphicStyleDescriptorImpl);
  M::RegisterImpl<k2::PersistentValue<IPathGeometry, int32>>(kPathGeometryImpl);
  M::RegisterImpl<k2::PersistentValue<ILockPosition, bool>>(kLockPositionImpl);
  M::RegisterImpl<TextWrapDataImpl<PersistentPart<ITextWrapData>>>(kTextWrapDataImpl);
  // A separate id for the plain form, which lives on the command and is not stored with a
  // document.
  M::RegisterImpl<TextWrapDataImpl<CPMUnknown<ITextWrapData>>>(kTextWrapCmdDataImpl);
  const K2ImplEntry wrap{ITextWrapData::kDefaultIID, kTextWrapDataImpl};
  const K2ImplEntry lock{ILockPosition::kDefaultIID, kLockPositionImpl};
  // Only splines get the attribute map and path kind here. Groups and images get just the lock and
  // the wrap, which is all that the facade and the two commands need.
  M::RegisterAddIn(kSplineItemBoss,
                   {{IGraphicStyleDescriptor::kDefaultIID, kGraphicStyleDescriptorImpl},
                    {IPathGeometry::kDefaultIID, kPathGeometryImpl},
                    lock,
                    wrap},
                   PluginID());
  M::RegisterAddIn(kGroupItemBoss, {lock, wrap}, PluginID());
  M::RegisterAddIn(kImageItemBoss, {lock, wrap}, PluginID());
  RegisterCommand<SetTextWrapCmd>(kSetTextWrapCmdBoss, kSetTextWrapCmdImpl,
                                  {{ITextWrapData::kDefaultIID, kTextWrapCmdDataImpl}});
  // The command's data is the generic bool holder, whose implementation RegisterGenericData
  // registers.
  RegisterCommand<LockPositionCmd>(kLockPositionCmdBoss, kLockPositionCmdImpl,
                                   {{IBoolData::kDefaultIID, kBoolDataImpl}});
}
