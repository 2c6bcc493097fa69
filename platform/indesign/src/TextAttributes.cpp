// Text attributes (the attribute classes and their value interfaces), attribute lists,
// the text-attribute commands, the text-model command maker and the compose scanner.
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <type_traits>

#include "HostClasses.h"
#include "K2Internal.h"
#include "TextInternal.h"
#include "indesign/ICommand.h"
#include "indesign/IHierarchy.h"
#include "indesign/IPMStream.h"
#include "indesign/IStyles.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"

namespace {

// Keeps text formatting as small objects, one per attribute class, whose value can be streamed,
// checked and compared without knowing its type. A table says which value interface, kind and
// limits each class has, and plug-ins add rows at run time. Lists hold these objects sorted by
// class. Commands carry a list or a style to a story's attribute strand, and the scanner reads
// strands and styles back to find the value in effect at an index. Registration has to come first,
// since creating an attribute needs its class known to the object model.
constexpr ImplementationID kAttrUIDImpl{0x1F400};
constexpr ImplementationID kAttrBooleanImpl{0x1F401};
constexpr ImplementationID kAttrClassIDImpl{0x1F402};
constexpr ImplementationID kAttrInt32Impl{0x1F403};
constexpr ImplementationID kAttrTabsImpl{0x1F404};
constexpr ImplementationID kAttrRealImpl{0x1F405};
constexpr ImplementationID kAttrInt16Impl{0x1F406};
constexpr ImplementationID kAttrAlignImpl{0x1F407};
constexpr ImplementationID kAttrHyphenImpl{0x1F408};
constexpr ImplementationID kAttrCapitalImpl{0x1F409};
constexpr ImplementationID kAttrStringImpl{0x1F40A};
constexpr ImplementationID kAttrBreakImpl{0x1F40B};
constexpr ImplementationID kAttrPositionImpl{0x1F40C};
constexpr ImplementationID kAttrUnderlineImpl{0x1F40D};
constexpr ImplementationID kAttrPointImpl{0x1F40E};
constexpr ImplementationID kAttrRuleModeImpl{0x1F40F};
constexpr ImplementationID kAttrPagePositionImpl{0x1F410};
constexpr ImplementationID kAttrStrokeTypeImpl{0x1F411};
constexpr ImplementationID kAttrGridImpl{0x1F412};
constexpr ImplementationID kAttrReportImpl{0x1F413};
constexpr ImplementationID kTextAttrCmdDataImpl{0x1F414};
constexpr ImplementationID kApplyTextAttrCmdImpl{0x1F415};
constexpr ImplementationID kClearTextOverridesCmdImpl{0x1F416};
constexpr ImplementationID kApplyTextStyleCmdImpl{0x1F417};

// Fillers for rows whose hasRange is false; GetValidRange returns before it reads them, so the
// zeros are not limits.
constexpr PMReal kNoLo = 0, kNoHi = 0;

// Every attribute class the host knows, with its value interface, kind and range.
const TextAttrClassInfo kClasses[] = {
    // character attributes
    {kTextAttrColorBoss, ITextAttrUID::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrFontStyleBoss, ITextAttrString::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrPointSizeBoss, ITextAttrRealNumber::kDefaultIID, false, true, 0.1, 1296, true},
    {kTextAttrXGlyphScaleBoss, ITextAttrRealNumber::kDefaultIID, false, true, 0.01, 10, true},
    {kTextAttrPairKernMethodBoss, ITextAttrClassID::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrPageNumberPositionBoss, ITextAttrPagePosition::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrTrackKernBoss, ITextAttrRealNumber::kDefaultIID, false, true, -5, 50, true},
    {kTextAttrBaselineShiftBoss, ITextAttrRealNumber::kDefaultIID, false, true, -5000, 5000, true},
    {kTextAttrPairKernBoss, ITextAttrRealNumber::kDefaultIID, false, true, -5, 50, true},
    {kTextAttrYGlyphScaleBoss, ITextAttrRealNumber::kDefaultIID, false, true, 0.01, 10, true},
    {kTextAttrLeadingBoss, ITextAttrRealNumber::kDefaultIID, false, true, -1, 5000, true},
    {kTextAttrLanguageBoss, ITextAttrUID::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrNoBreakBoss, ITextAttrBoolean::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrUnderlineBoss, ITextAttrUnderlineMode::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrFontUIDBoss, ITextAttrUID::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrCapitalModeBoss, ITextAttrCapitalMode::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrPositionModeBoss, ITextAttrPositionMode::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrStrikethruBoss, ITextAttrBoolean::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrTintBoss, ITextAttrRealNumber::kDefaultIID, false, true, -1, 100, true},
    {kTextAttrGotoNextXBoss, ITextAttrBreakMode::kDefaultIID, false, false, kNoLo, kNoHi, true},
    {kTextAttrEndBreakBoss, ITextAttrBreakMode::kDefaultIID, false, false, kNoLo, kNoHi, true},
    // paragraph attributes
    {kTextAttrDropCapCharsBoss, ITextAttrInt16::kDefaultIID, true, true, 0, 150, true},
    {kTextAttrDropCapLinesBoss, ITextAttrInt16::kDefaultIID, true, true, 0, 25, true},
    {kTextAttrIndentLeftBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrIndentRightBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrIndentFirstBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrSpaceBeforeBoss, ITextAttrRealNumber::kDefaultIID, true, true, 0, 8640, true},
    {kTextAttrSpaceAfterBoss, ITextAttrRealNumber::kDefaultIID, true, true, 0, 8640, true},
    {kTextAttrTabsBoss, ITextAttrTabs::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrKeepTogetherBoss, ITextAttrBoolean::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrKeepWithNextBoss, ITextAttrInt32::kDefaultIID, true, true, 0, 5, true},
    {kTextAttrKeepFirstLinesBoss, ITextAttrInt16::kDefaultIID, true, true, 1, 50, true},
    {kTextAttrKeepLastLinesBoss, ITextAttrInt16::kDefaultIID, true, true, 1, 50, true},
    {kTextAttrKeepLinesBoss, ITextAttrBoolean::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleAboveColorBoss, ITextAttrUID::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleAboveWeightBoss, ITextAttrRealNumber::kDefaultIID, true, true, 0, 1000, true},
    {kTextAttrRuleAboveTintBoss, ITextAttrRealNumber::kDefaultIID, true, true, -1, 100, true},
    {kTextAttrRuleAboveOffsetBoss, ITextAttrRealNumber::kDefaultIID, true, true, -1000, 1000, true},
    {kTextAttrRuleAboveIndentLBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrRuleAboveIndentRBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrRuleAboveModeBoss, ITextAttrRuleWidthMode::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleBelowColorBoss, ITextAttrUID::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleBelowWeightBoss, ITextAttrRealNumber::kDefaultIID, true, true, 0, 1000, true},
    {kTextAttrRuleBelowTintBoss, ITextAttrRealNumber::kDefaultIID, true, true, -1, 100, true},
    {kTextAttrRuleBelowOffsetBoss, ITextAttrRealNumber::kDefaultIID, true, true, -1000, 1000, true},
    {kTextAttrRuleBelowIndentLBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrRuleBelowIndentRBoss, ITextAttrRealNumber::kDefaultIID, true, true, -8640, 8640, true},
    {kTextAttrRuleBelowModeBoss, ITextAttrRuleWidthMode::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleAboveOnBoss, ITextAttrBoolean::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleBelowOnBoss, ITextAttrBoolean::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleAboveStrokeTypeBoss, ITextAttrStrokeType::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRuleBelowStrokeTypeBoss, ITextAttrStrokeType::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrAlignmentBoss, ITextAttrAlign::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrGridAlignmentBoss, ITextAttrGridAlignment::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrHyphenationBoss, ITextAttrHyphenMode::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrComposerBoss, ITextAttrClassID::kDefaultIID, true, false, kNoLo, kNoHi, true},
    {kTextAttrRelativeLeadingBoss, ITextAttrBoolean::kDefaultIID, true, false, kNoLo, kNoHi, false},
};

using k2::Xfer;
// These overloads have to stand above AttrImpl: its XferValue calls Xfer unqualified, and ordinary
// name lookup in a template sees only what is declared before it.
void Xfer(IPMStream* s, TextStrokeType& v) { k2::XferFields(s, v.cls, v.style); }
void Xfer(IPMStream* s, PMString& v) { v.ReadWrite(s); }

// The fallback for value types in which any bit pattern read is acceptable; the plain overloads
// below win over it for reals, points and tab tables. ReadWrite asks for this after reading a
// value and before taking it into a list.
template <class T>
bool Sound(const T&) {
  return true;
}
// Only infinities and NaN are refused. The limits in kClasses are not checked here, so a finite
// value outside its class's range still counts as sound.
bool Sound(const PMReal& v) { return std::isfinite(v); }
bool Sound(const PMPoint& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Sound(const TabStopTable& t) {
  if (!std::isfinite(t.defaultInterval)) return false;
  for (const TabStop& st : t.stops)
    if (!std::isfinite(st.position)) return false;
  return true;
}
// One routine serves both directions: the Xfer calls write from or read into the same variables,
// so the order of the calls is the stream format. It is the interval, the stop count, then for
// each stop its position, alignment, alignment character, leader length and leader units.
void Xfer(IPMStream* s, TabStopTable& t) {
  s->XferReal(t.defaultInterval);
  int32 n = int32(t.stops.size());
  s->XferInt32(n);
  // The count sizes the vector before any stop is read, so one from a stream is used only from 1
  // to 999; 0, a negative number or 1000 gives no stops and no large allocation.
  if (s->IsReading()) t.stops.assign(size_t(n > 0 && n < 1000 ? n : 0), TabStop());
  for (auto& st : t.stops) {
    k2::XferFields(s, st.position, st.alignment);
    // The character goes through a 32-bit local because the stream call takes a reference of that
    // width. On writing, the assignment back changes nothing.
    uint32 c = st.alignChar;
    s->XferInt32(c);
    st.alignChar = c;
    std::u16string leader = st.leader;
    if (s->IsReading()) {
      int32 len = 0;
      s->XferInt32(len);
      leader.clear();
      for (int32 i = 0; i < len && i < 8 && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
        int16 u = 0;
        // A unit travels as a signed 16-bit number, so one above 0x7FFF is negative on the way:
        // 0xFFFC is carried as -4 and comes back as 0xFFFC.
        s->XferInt16(u);
        leader.push_back(char16_t(uint16(u)));
      }
      st.leader = leader;
    } else {
      int32 len = int32(leader.size());
      s->XferInt32(len);
      for (char16_t c16 : leader) {
        int16 u = int16(c16);
        s->XferInt16(u);
      }
    }
  }
}

// One implementation for all the typed value interfaces: I's ValueType picks the Xfer and Sound
// overloads and the == used. Deriving from k2::AttrValue as well is what lets AttrValueOf reach
// the value by dynamic_cast, so that lists can stream and compare it untyped.
template <class I>
class AttrImpl : public CPMUnknown<I>, public k2::AttrValue {
 public:
  typedef typename I::ValueType T;
  using CPMUnknown<I>::CPMUnknown;
  T Get() const override { return f; }
  void Set(const T& v) override { f = v; }
  // The limits come from the class of the object, not from the interface, because classes share
  // interfaces: drop-cap characters and drop-cap lines both use ITextAttrInt16 but allow 0 to 150
  // and 0 to 25. Either pointer may be null. On false, neither output is written.
  bool GetValidRange(T* lo, T* hi) const override {
    // Decided at compile time, so that value types that are not numbers, such as tab tables, never
    // need a conversion from the table's limits.
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      const TextAttrClassInfo* info = GetTextAttrClassInfo(this->Boss()->GetClass());
      if (!info || !info->hasRange) return false;
      if (lo) *lo = T(info->lo);
      if (hi) *hi = T(info->hi);
      return true;
    } else {
      (void)lo;
      (void)hi;
      return false;
    }
  }
  void XferValue(IPMStream* s) override { Xfer(s, f); }
  bool IsSound() const override { return Sound(f); }
  // The cast succeeds only for the same instantiation, so values of different interfaces are
  // unequal rather than an error.
  bool SameValue(const k2::AttrValue& other) const override {
    auto* o = dynamic_cast<const AttrImpl*>(&other);
    return o && o->f == f;
  }
  // Value-initialised, so an attribute fresh from NewAttribute holds a zero, false or empty value
  // until Set or XferValue fills it.
  T f{};
};

// Holds no state: both answers are looked up by the class of the object it sits on, which is why
// one implementation can serve every host class. A class without a table entry answers false to
// both.
class AttrReportImpl : public CPMUnknown<IAttrReport> {
 public:
  using CPMUnknown::CPMUnknown;
  bool IsParagraphAttribute() const override {
    const TextAttrClassInfo* info = GetTextAttrClassInfo(Boss()->GetClass());
    return info && info->paragraph;
  }
  bool IsStyleAttribute() const override {
    // Relative leading is the one host class whose style flag is false, so it is the one that
    // ClearNonStyleOverrides removes among the host's own.
    const TextAttrClassInfo* info = GetTextAttrClassInfo(Boss()->GetClass());
    return info && info->style;
  }
};

// An absent plug-in's attribute: its value's bytes as they were read, written back as they are.
class IKeptTextAttr : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_IKEPTTEXTATTR;
  virtual std::vector<uint8_t>& Bytes() = 0;
};
constexpr ImplementationID kKeptTextAttrImpl{0x1F4D0};
// 1,048,576 bytes. ReadWrite compares a byte count from the stream with this before it allocates a
// buffer.
constexpr int32 kMaxAttrValueBytes = 1 << 20;

// Stands in a list under the absent plug-in's class id while the object itself is of class
// kKeptTextAttrBoss. Lookups by list entry and by object therefore give different classes, and
// ReadWrite and ClearNonStyleOverrides depend on that difference.
class KeptTextAttrImpl : public CPMUnknown<IKeptTextAttr>, public k2::AttrValue {
 public:
  using CPMUnknown::CPMUnknown;
  std::vector<uint8_t>& Bytes() override { return fBytes; }
  // Does nothing on reading: the object cannot tell how long its value is, so ReadWrite, which
  // knows the count, fills Bytes() itself. Writing gives out the bare bytes and leaves the count
  // to the caller.
  void XferValue(IPMStream* s) override {
    if (s->IsWriting() && !fBytes.empty()) s->XferByte(fBytes.data(), int32(fBytes.size()));
  }
  bool IsSound() const override { return true; }
  // Equality is byte for byte. Which plug-in class the bytes belong to is not known here;
  // AttributeBossList::IsEqual has compared the class ids before it gets this far.
  bool SameValue(const k2::AttrValue& other) const override {
    auto* o = dynamic_cast<const KeptTextAttrImpl*>(&other);
    return o && o->fBytes == fBytes;
  }

 private:
  std::vector<uint8_t> fBytes;
};

// The host's own classes stream their values bare; every other class with a byte count.
bool IsHostAttrClass(ClassID cls) {
  // ReadWrite asks this both when writing and when reading, so adding a class to kClasses or
  // taking one out changes the stream layout of its values. Plug-in classes stay outside this
  // table even once registered, and so keep their byte count.
  for (const auto& c : kClasses)
    if (c.cls == cls) return true;
  return false;
}

// An interface used in kClasses needs a case here and a RegisterImpl call in
// RegisterTextAttributeClasses. Without the case, the class is registered with kInvalidImpl for
// its value interface.
ImplementationID ValueImplOf(PMIID iid) {
  switch (iid.Get()) {
    case 0x1B01: return kAttrUIDImpl;
    case 0x1B02: return kAttrBooleanImpl;
    case 0x1B03: return kAttrClassIDImpl;
    case 0x1B04: return kAttrInt32Impl;
    case 0x1B05: return kAttrTabsImpl;
    case 0x1B06: return kAttrRealImpl;
    case 0x1B07: return kAttrInt16Impl;
    case 0x1B09: return kAttrAlignImpl;
    case 0x1B0B: return kAttrHyphenImpl;
    case 0x1B0C: return kAttrCapitalImpl;
    case 0x1B0D: return kAttrStringImpl;
    case 0x1B0E: return kAttrBreakImpl;
    case 0x1B0F: return kAttrPositionImpl;
    case 0x1B10: return kAttrUnderlineImpl;
    case 0x1B12: return kAttrPointImpl;
    case 0x1B13: return kAttrRuleModeImpl;
    case 0x1B15: return kAttrPagePositionImpl;
    case 0x1B6E: return kAttrStrokeTypeImpl;
    case 0x4218: return kAttrGridImpl;
    default: return kInvalidImpl;
  }
}

using k2::Fail;

// ---- Text-attribute commands ----

class TextAttrCmdData : public CPMUnknown<ITextAttrCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  Params& GetParams() override { return f; }
  Params f;
};

// The strand a text-attribute command works on, after checking its range.
InterfacePtr<IAttributeStrand> CommandStrand(ICommand* cmd, ITextAttrCmdData::Params** params) {
  IDataBase* db = cmd->GetItemList()->GetDataBase();
  InterfacePtr<ITextAttrCmdData> data(cmd, ITextAttrCmdData::kDefaultIID);
  auto model = db ? Get<ITextModel>(db, cmd->GetItemList()->First()) : InterfacePtr<ITextModel>();
  if (!data || !model) return InterfacePtr<IAttributeStrand>();
  // The parameters belong to the command's data object, so the pointer handed out stays good as
  // long as the command does, not just as long as the local pointer here.
  auto& p = data->GetParams();
  // Make checked this range when it built the command, but the text may have become shorter since.
  // Subtracting keeps start + length from overflowing: with 10 characters, start 8 and length 3,
  // the test is 3 > 2 and the range is refused. A start beyond the end leaves a negative
  // remainder, which any positive length exceeds.
  if (p.start < 0 || p.length <= 0 || p.length > model->TotalLength() - p.start) return InterfacePtr<IAttributeStrand>();
  *params = &p;
  return InterfacePtr<IAttributeStrand>(
      static_cast<IAttributeStrand*>(model->QueryStrand(p.strand, IAttributeStrand::kDefaultIID)));
}

// A command on the attribute strand of its data's range: Change does the command's own work
// (false: refused, the command fails and changes nothing).
class TextAttrCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Change runs only with a strand found and a range inside the story, so the subclasses need not
  // check either. The target is set only after the change was made.
  void Do() override {
    ITextAttrCmdData::Params* p = nullptr;
    auto strand = CommandStrand(this, &p);
    if (!strand || !Change(strand.get(), *p)) return Fail();
    SetTarget(GetItemList()->GetDataBase());
  }
  void DoNotify() override { k2::AnnounceTextChange(this, GetItemList()->GetDataBase(), GetItemList()->First()); }

 protected:
  virtual bool Change(IAttributeStrand* strand, const ITextAttrCmdData::Params& p) = 0;
};

class ApplyTextAttrCmd : public TextAttrCmd {
 public:
  using TextAttrCmd::TextAttrCmd;
  PMString* CreateName() override { return new PMString("Apply Attributes"); }
  bool Change(IAttributeStrand* strand, const ITextAttrCmdData::Params& p) override {
    // Success does not depend on the list's content: an empty one also counts as a completed
    // command.
    strand->ApplyOverrides(p.start, p.length, p.list);
    return true;
  }
};

class ClearTextOverridesCmd : public TextAttrCmd {
 public:
  using TextAttrCmd::TextAttrCmd;
  PMString* CreateName() override { return new PMString("Clear Overrides"); }
  bool Change(IAttributeStrand* strand, const ITextAttrCmdData::Params& p) override {
    // A null list asks the strand to clear every class. The flag is needed because the parameters
    // hold the list by value and so cannot carry the null that ClearOverridesCmd was given.
    strand->ClearOverrides(p.start, p.length, p.all ? nullptr : &p.list);
    return true;
  }
};

class ApplyTextStyleCmd : public TextAttrCmd {
 public:
  using TextAttrCmd::TextAttrCmd;
  PMString* CreateName() override { return new PMString("Apply Style"); }
  bool Change(IAttributeStrand* strand, const ITextAttrCmdData::Params& p) override {
    // A paragraph strand takes paragraph styles only, a character strand character styles.
    auto style = Get<IStyleInfo>(GetItemList()->GetDataBase(), p.style);
    // Both sides are booleans: a paragraph style on the character strand compares true with false
    // and is refused, as is a character style on the paragraph strand. A UID that gives no style
    // is refused too, before the strand is touched.
    if (!style || style->IsParagraphStyle() != (p.strand == kParaAttrStrandBoss)) return false;
    strand->ApplyStyle(p.start, p.length, p.style);
    return true;
  }
};

class TextModelCmds : public CPMUnknown<ITextModelCmds> {
 public:
  using CPMUnknown::CPMUnknown;
  // Shared by the three builders below: checks the strand and range, makes the command and points
  // it at this story. The caller then fills its own field through params, which is set only when a
  // command is returned and points into that command.
  ICommand* Make(ClassID cls, int32 start, int32 length, ClassID strand, ITextAttrCmdData::Params** params) const {
    InterfacePtr<ITextModel> model(this, ITextModel::kDefaultIID);
    if (!model || (strand != kParaAttrStrandBoss && strand != kCharAttrStrandBoss)) return nullptr;
    // The same overflow-free form as in CommandStrand. A zero length is refused, so no command is
    // ever built for an empty range.
    if (start < 0 || length <= 0 || length > model->TotalLength() - start) return nullptr;
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(cls));
    InterfacePtr<ITextAttrCmdData> data(cmd, ITextAttrCmdData::kDefaultIID);
    if (!cmd || !data) return nullptr;
    cmd->SetItemList(UIDList(GetDataBaseOfBoss(), Boss()->GetUID()));
    auto& p = data->GetParams();
    p.start = start;
    p.length = length;
    p.strand = strand;
    *params = &p;
    // Gives the reference to the caller. Were it released here, the command would go and the
    // pointer in params with it.
    return cmd.forget();
  }
  ICommand* ApplyCmd(int32 start, int32 length, const AttributeBossList& list, ClassID strand) override {
    ITextAttrCmdData::Params* p = nullptr;
    ICommand* cmd = Make(kApplyTextAttrCmdBoss, start, length, strand, &p);
    // The command needs a list of its own, as it may run after the caller's is gone;
    // BuildApplyTextAttrCmd passes a local one.
    if (cmd) p->list = list;
    return cmd;
  }
  ICommand* ClearOverridesCmd(int32 start, int32 length, const AttributeBossList* classes, ClassID strand) override {
    ITextAttrCmdData::Params* p = nullptr;
    ICommand* cmd = Make(kClearTextOverridesCmdBoss, start, length, strand, &p);
    if (cmd) {
      // Null and an empty list mean different things: null sets the flag for all classes, while an
      // empty list is passed on as a list that names none.
      p->all = classes == nullptr;
      if (classes) p->list = *classes;
    }
    return cmd;
  }
  ICommand* ApplyStyleCmd(int32 start, int32 length, UID style, ClassID strand) override {
    ITextAttrCmdData::Params* p = nullptr;
    ICommand* cmd = Make(kApplyTextStyleCmdBoss, start, length, strand, &p);
    if (cmd) p->style = style;
    return cmd;
  }
};

// ---- The compose scanner ----

class ComposeScanner : public CPMUnknown<IComposeScanner> {
 public:
  using CPMUnknown::CPMUnknown;

  // The attribute of class cls in effect at index (any interface of it), or null; *end the
  // end of the runs (character and paragraph) that give it.
  InterfacePtr<IPMUnknown> Resolve(ITextModel* model, int32 index, ClassID cls, bool paragraph, int32* end) const {
    IDataBase* db = GetDataBaseOfBoss();
    // May be null here. The lambda below uses it unchecked, so the test after the lambda has to
    // stay ahead of the first look call.
    const TextAttrClassInfo* info = GetTextAttrClassInfo(cls);
    *end = model->TotalLength();
    InterfacePtr<IPMUnknown> found;
    // Looks in one strand, local overrides first and then the style. The order of the calls sets
    // the precedence, because a value once found ends every later look.
    auto look = [&](ClassID strandClass) {
      InterfacePtr<IAttributeStrand> strand(
          static_cast<IAttributeStrand*>(model->QueryStrand(strandClass, IAttributeStrand::kDefaultIID)));
      // Leaving at once when a value is found also keeps *end from being cut by paragraph runs
      // that had no part in giving it.
      if (!strand || found) return;
      int32 count = 0;
      const AttributeBossList* local = strand->GetLocalOverrides(index, &count);
      // The count runs from index, and each strand consulted can only shorten the extent. For
      // index 10, a character run with 5 left gives 15; if the search goes on to a paragraph run
      // with 3 left, the end becomes 13.
      if (count > 0) *end = std::min(*end, index + count);
      if (local) found.reset(local->QueryByClassID(cls, info->valueIID));
      if (found) return;
      UID style = strand->GetStyleUID(index, &count);
      // Text without a style of its own takes the root style of that strand's kind, so the
      // defaults held there still count.
      if (!style.IsValid()) {
        InterfacePtr<IStyleGroupManager> mgr(StyleUtils::QueryStyleGroupManager(db, strandClass == kParaAttrStrandBoss));
        if (mgr) style = mgr->GetRootStyleUID();
      }
      // The list is made for this call and freed at the end of the lambda. The attribute survives
      // it because found holds its own reference.
      std::unique_ptr<AttributeBossList> attrs(StyleUtils::NewStyleAttributes(db, style));
      if (attrs) found.reset(attrs->QueryByClassID(cls, info->valueIID));
    };
    if (!info) return found;
    // Character attributes fall through to the paragraph strand, so a paragraph style can supply,
    // say, a point size. Paragraph attributes never look at the character strand.
    if (!paragraph) look(kCharAttrStrandBoss);
    look(kParaAttrStrandBoss);
    return found;
  }

  // The caller owns the reference returned. For a bad index, an unknown class or a missing model,
  // the result is null and the count 0; a null result with a positive count means that no value is
  // set over that stretch.
  IPMUnknown* QueryAttributeAt(int32 index, ClassID cls, PMIID iid, int32* count) const override {
    InterfacePtr<ITextModel> model(this, ITextModel::kDefaultIID);
    const TextAttrClassInfo* info = GetTextAttrClassInfo(cls);
    if (count) *count = 0;
    if (!model || !info || index < 0 || index >= model->TotalLength()) return nullptr;
    int32 end = 0;
    InterfacePtr<IPMUnknown> attr = Resolve(model, index, cls, info->paragraph, &end);
    if (count) {
      // Runs after it that give the same value belong to its extent.
      int32 at = std::max(end, index + 1);
      // Walks run by run while the value stays the same. From index 10, with runs ending at 15 and
      // 20 and a different value at 20, the count is 10. Two stretches without a value are also
      // the same.
      while (at < model->TotalLength()) {
        int32 next = 0;
        InterfacePtr<IPMUnknown> a = Resolve(model, at, cls, info->paragraph, &next);
        bool same = (!a && !attr) || (a && attr && k2::AttrValueOf(a)->SameValue(*k2::AttrValueOf(attr)));
        if (!same) break;
        // At least one character forward each time, so the walk ends even if a run reports no
        // extent.
        at = std::max(next, at + 1);
      }
      *count = at - index;
    }
    return attr ? attr->QueryInterface(iid) : nullptr;
  }

  void FindParagraph(int32 index, int32* start, int32* end) const override {
    InterfacePtr<ITextModel> model(this, ITextModel::kDefaultIID);
    int32 total = model ? model->TotalLength() : 0;
    // An index past either end is moved to the nearest character. The inner max keeps the upper
    // bound from falling below 0 in an empty story, where clamp would be undefined. Without a
    // model the total is 0, so both loops are skipped and the model is never used.
    index = std::clamp(index, 0, std::max(total - 1, 0));
    // The paragraph's own text is read, not the story's: backwards in blocks, forwards
    // piece by piece in place.
    int32 s = index, e = index;
    // Searches only before the index, so a return belongs to the paragraph it ends. In "ab\rcd\r",
    // index 2 gives start 0, while index 3 finds the return at 2 and starts at 3.
    while (s > 0) {
      const int32 from = std::max(0, s - 256);
      const std::u16string block = model->GetText(from, s - from);
      const size_t r = block.find_last_of(u'\r');
      if (r != std::u16string::npos) {
        s = from + int32(r) + 1;
        break;
      }
      s = from;
    }
    while (e < total) {
      int32 n = 0;
      const char16_t* units = model->PeekText(e, &n);
      if (!units || n <= 0) break;
      // If there is no return in this piece, find gives its end, so e moves by the whole piece and
      // the loop goes on to the next one.
      const char16_t* r = std::find(units, units + n, u'\r');
      e += int32(r - units);
      if (r != units + n) break;
    }
    if (start) *start = s;
    // The end is one past the return. A last paragraph without a return leaves e at the total, and
    // the min keeps the end there instead of one beyond.
    if (end) *end = std::min(e + 1, total);
  }
};

// Every text attribute command carries the same data.
template <class Impl>
void Command(ClassID cls, ImplementationID impl) {
  k2::RegisterCommand<Impl>(cls, impl, {{ITextAttrCmdData::kDefaultIID, kTextAttrCmdDataImpl}});
}

}  // namespace

namespace {
// Plug-ins' attribute classes (a deque: the infos handed out stay where they are).
std::deque<TextAttrClassInfo>& PluginClasses() {
  static std::deque<TextAttrClassInfo> classes;
  return classes;
}
}  // namespace

// Host classes are searched first, so no plug-in entry can hide one. Null means that the class is
// unknown here, which callers take as an absent plug-in.
const TextAttrClassInfo* GetTextAttrClassInfo(ClassID cls) {
  for (const auto& c : kClasses)
    if (c.cls == cls) return &c;
  for (const auto& c : PluginClasses())
    if (c.cls == cls) return &c;
  return nullptr;
}

void RegisterTextAttrClass(const TextAttrClassInfo& info) {
  for (const auto& c : kClasses)
    if (c.cls == info.cls) return;  // the host's own stay as they are
  for (auto& c : PluginClasses())
    if (c.cls == info.cls) {
      // Overwritten in place: pointers handed out earlier remain valid but show the new values
      // from now on.
      c = info;
      return;
    }
  PluginClasses().push_back(info);
}

// The result is borrowed: the extra reference from the query is dropped, so it is good only while
// the caller holds the attribute. It is null if the class is unregistered or if its value
// interface is implemented by something that is not a k2::AttrValue.
k2::AttrValue* k2::AttrValueOf(const IPMUnknown* attribute) {
  const TextAttrClassInfo* info = GetTextAttrClassInfo(::GetClass(attribute));
  if (!info) return nullptr;
  IPMUnknown* value = attribute->QueryInterface(info->valueIID);
  if (!value) return nullptr;
  value->Release();  // the caller's reference keeps the boss
  return dynamic_cast<k2::AttrValue*>(value);
}

// The caller owns the reference. ReadWrite takes null as the sign that a plug-in is absent and
// keeps the raw bytes instead.
IPMUnknown* k2::NewAttribute(ClassID cls) {
  const TextAttrClassInfo* info = GetTextAttrClassInfo(cls);
  return info ? CreateObject(cls, info->valueIID) : nullptr;
}

// ---- AttributeBossList ----

ClassID AttributeBossList::GetClassN(int32 n) const {
  return n >= 0 && n < CountBosses() ? fList[size_t(n)].first : kInvalidClass;
}

IPMUnknown* AttributeBossList::QueryBossN(int32 n, PMIID iid) const {
  return n >= 0 && n < CountBosses() ? fList[size_t(n)].second->QueryInterface(iid) : nullptr;
}

IPMUnknown* AttributeBossList::QueryByClassID(ClassID cls, PMIID iid) const {
  for (auto& [c, a] : fList)
    if (c == cls) return a->QueryInterface(iid);
  return nullptr;
}

bool AttributeBossList::ContainsClass(ClassID cls) const {
  return std::any_of(fList.begin(), fList.end(), [&](auto& e) { return e.first == cls; });
}

bool AttributeBossList::ApplyAttribute(const IPMUnknown* attribute) {
  ClassID cls = ::GetClass(attribute);
  if (!attribute || !GetTextAttrClassInfo(cls)) return false;
  // The list refers to the attribute object itself and makes no copy, so a later Set on that
  // object changes the value in the list too.
  InterfacePtr<IPMUnknown> held(attribute, GetTextAttrClassInfo(cls)->valueIID);
  Put(cls, held);
  return true;
}

// Keeps the list sorted by class id with one entry per class. With classes 5 and 9 present,
// putting 7 inserts it between them and putting 9 replaces the old entry. IsEqual compares
// position by position and relies on this order.
void AttributeBossList::Put(ClassID cls, const InterfacePtr<IPMUnknown>& held) {
  auto at = std::lower_bound(fList.begin(), fList.end(), cls, [](auto& e, ClassID c) { return e.first < c; });
  if (at != fList.end() && at->first == cls)
    at->second = held;
  else
    fList.insert(at, {cls, held});
}

void AttributeBossList::ClearOverride(ClassID cls) {
  std::erase_if(fList, [&](auto& e) { return e.first == cls; });
}

void AttributeBossList::ApplyAttributes(const AttributeBossList& other) {
  // Where both lists have a class, the entry from other wins.
  for (auto& [c, a] : other.fList) Put(c, a);
}

void AttributeBossList::ClearNonStyleOverrides() {
  // An absent plug-in's attribute stays: nothing here knows what it is.
  std::erase_if(fList, [](auto& e) {
    // The class tested is the one the entry is listed under. A kept attribute is listed under its
    // plug-in's id, so the lookup gives null and the entry stays, although kKeptTextAttrBoss
    // itself is registered as no style attribute.
    const TextAttrClassInfo* info = GetTextAttrClassInfo(e.first);
    return info && !info->style;
  });
}

// The caller owns the new list, but its entries share their objects with this one. Appending
// directly is enough, since walking a sorted list keeps the order. Only the class ids of the
// argument matter, not its values.
AttributeBossList* AttributeBossList::CopyTheseAttributes(const AttributeBossList& classes) const {
  auto* out = new AttributeBossList;
  for (auto& [c, a] : fList)
    if (classes.ContainsClass(c)) out->fList.push_back({c, a});
  return out;
}

bool AttributeBossList::IsEqual(const AttributeBossList& other, IDataBase*) const {
  if (fList.size() != other.fList.size()) return false;
  for (size_t i = 0; i < fList.size(); i++) {
    if (fList[i].first != other.fList[i].first) return false;
    // Lists often share objects, as copies by CopyTheseAttributes do, so the same object needs no
    // value comparison.
    if (fList[i].second.get() == other.fList[i].second.get()) continue;
    k2::AttrValue* a = k2::AttrValueOf(fList[i].second);
    k2::AttrValue* b = k2::AttrValueOf(other.fList[i].second);
    if (!a || !b || !a->SameValue(*b)) return false;
  }
  return true;
}

// The stream holds the number of entries, then for each its class id and value. Reading replaces
// the list's content, and a failure part way leaves the entries read so far.
void AttributeBossList::ReadWrite(IPMStream* s) {
  int32 n = CountBosses();
  s->XferInt32(n);
  if (s->IsWriting()) {
    for (auto& [c, a] : fList) {
      ClassID cls = c;
      s->XferID(cls);
      if (IsHostAttrClass(cls)) {
        k2::AttrValueOf(a)->XferValue(s);
        continue;
      }
      // The value goes to a stream of its own first because its size must stand before it. A
      // reader without the plug-in needs that size to carry the bytes along and find the next
      // entry.
      K2MemoryStream value;
      k2::AttrValueOf(a)->XferValue(&value);
      std::vector<uint8_t> bytes = value.Bytes();
      int32 count = int32(bytes.size());
      s->XferInt32(count);
      if (count > 0) s->XferByte(bytes.data(), count);
    }
    return;
  }
  fList.clear();
  for (int32 i = 0; i < n && s->GetStreamState() == IPMStream::kStreamStateGood; i++) {
    ClassID cls;
    s->XferID(cls);
    if (IsHostAttrClass(cls)) {
      InterfacePtr<IPMUnknown> a(k2::NewAttribute(cls));
      k2::AttrValueOf(a)->XferValue(s);
      // A host value has no byte count, so after a damaged one there is no telling where the next
      // entry begins, and reading stops. The counted values below can be dropped singly.
      if (s->GetStreamState() != IPMStream::kStreamStateGood || !k2::AttrValueOf(a)->IsSound()) break;
      ApplyAttribute(a);
      continue;
    }
    int32 count = 0;
    s->XferInt32(count);
    // Checked before the allocation below, as a damaged stream could give any number.
    if (s->GetStreamState() != IPMStream::kStreamStateGood || count < 0 || count > kMaxAttrValueBytes) break;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    if (count > 0) s->XferByte(bytes.data(), count);
    if (s->GetStreamState() != IPMStream::kStreamStateGood) break;
    InterfacePtr<IPMUnknown> a(k2::NewAttribute(cls));
    if (a) {
      // The plug-in is here: its value from its bytes; a damaged one is left out.
      K2MemoryStream value(bytes);
      // Reads from its own copy of the bytes, so a plug-in that takes fewer or more than it wrote
      // cannot shift the position of the outer stream.
      k2::AttrValueOf(a)->XferValue(&value);
      if (value.GetStreamState() == IPMStream::kStreamStateGood && k2::AttrValueOf(a)->IsSound()) ApplyAttribute(a);
      continue;
    }
    InterfacePtr<IKeptTextAttr> kept(static_cast<IKeptTextAttr*>(CreateObject(kKeptTextAttrBoss, IKeptTextAttr::kDefaultIID)));
    if (!kept) break;
    kept->Bytes() = std::move(bytes);
    // Put and not ApplyAttribute, which would take the class from the object and list it as
    // kKeptTextAttrBoss. The plug-in's id would be lost, and two kept attributes would replace
    // each other.
    Put(cls, InterfacePtr<IPMUnknown>(kept, IKeptTextAttr::kDefaultIID));
  }
}

// ---- The text-attribute command utility ----

ICommand* TextAttrUtils::BuildApplyTextAttrCmd(ITextModel* model, int32 start, int32 length,
                                               const IPMUnknown* attribute, ClassID strand) {
  AttributeBossList list;
  InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kDefaultIID);
  // Null is returned when the model has no command maker or the attribute's class is not
  // registered; a bad range or strand is refused later, in Make.
  if (!cmds || !list.ApplyAttribute(attribute)) return nullptr;
  return cmds->ApplyCmd(start, length, list, strand);
}

ICommand* TextAttrUtils::BuildClearTextAttrCmd(ITextModel* model, int32 start, int32 length, ClassID attribute,
                                               ClassID strand) {
  AttributeBossList list;
  InterfacePtr<ITextModelCmds> cmds(model, ITextModelCmds::kDefaultIID);
  // Only the class matters for clearing, but a list entry needs an object, so one with the default
  // value serves. A class that cannot be created here gives no command.
  InterfacePtr<IPMUnknown> a(k2::NewAttribute(attribute));
  if (!cmds || !a || !list.ApplyAttribute(a)) return nullptr;
  return cmds->ClearOverridesCmd(start, length, &list, strand);
}

void k2::RegisterTextAttributeClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<AttrImpl<ITextAttrUID>>(kAttrUIDImpl);
  M::RegisterImpl<AttrImpl<ITextAttrBoolean>>(kAttrBooleanImpl);
  M::RegisterImpl<AttrImpl<ITextAttrClassID>>(kAttrClassIDImpl);
  M::RegisterImpl<AttrImpl<ITextAttrInt32>>(kAttrInt32Impl);
  M::RegisterImpl<AttrImpl<ITextAttrTabs>>(kAttrTabsImpl);
  M::RegisterImpl<AttrImpl<ITextAttrRealNumber>>(kAttrRealImpl);
  M::RegisterImpl<AttrImpl<ITextAttrInt16>>(kAttrInt16Impl);
  M::RegisterImpl<AttrImpl<ITextAttrAlign>>(kAttrAlignImpl);
  M::RegisterImpl<AttrImpl<ITextAttrHyphenMode>>(kAttrHyphenImpl);
  M::RegisterImpl<AttrImpl<ITextAttrCapitalMode>>(kAttrCapitalImpl);
  M::RegisterImpl<AttrImpl<ITextAttrString>>(kAttrStringImpl);
  M::RegisterImpl<AttrImpl<ITextAttrBreakMode>>(kAttrBreakImpl);
  M::RegisterImpl<AttrImpl<ITextAttrPositionMode>>(kAttrPositionImpl);
  M::RegisterImpl<AttrImpl<ITextAttrUnderlineMode>>(kAttrUnderlineImpl);
  M::RegisterImpl<AttrImpl<ITextAttrPoint>>(kAttrPointImpl);
  M::RegisterImpl<AttrImpl<ITextAttrRuleWidthMode>>(kAttrRuleModeImpl);
  M::RegisterImpl<AttrImpl<ITextAttrPagePosition>>(kAttrPagePositionImpl);
  M::RegisterImpl<AttrImpl<ITextAttrStrokeType>>(kAttrStrokeTypeImpl);
  M::RegisterImpl<AttrImpl<ITextAttrGridAlignment>>(kAttrGridImpl);
  M::RegisterImpl<AttrReportImpl>(kAttrReportImpl);
  M::RegisterImpl<KeptTextAttrImpl>(kKeptTextAttrImpl);
  M::RegisterClass(kKeptTextAttrBoss, kInvalidClass, {{IKeptTextAttr::kDefaultIID, kKeptTextAttrImpl}});
  // AttrValueOf finds the value through this entry. Without it, kept attributes would give null
  // there, and their bytes could be neither written back nor compared.
  RegisterTextAttrClass({kKeptTextAttrBoss, IKeptTextAttr::kDefaultIID, false, false, kNoLo, kNoHi, false});
  // Each class is built from its table row: the value interface plus the shared report. A new host
  // attribute whose interface already has an implementation needs only a row.
  for (const auto& c : kClasses)
    M::RegisterClass(c.cls, kInvalidClass,
                     {{c.valueIID, ValueImplOf(c.valueIID)}, {IAttrReport::kDefaultIID, kAttrReportImpl}});

  M::RegisterImpl<TextAttrCmdData>(kTextAttrCmdDataImpl);
  Command<ApplyTextAttrCmd>(kApplyTextAttrCmdBoss, kApplyTextAttrCmdImpl);
  Command<ClearTextOverridesCmd>(kClearTextOverridesCmdBoss, kClearTextOverridesCmdImpl);
  Command<ApplyTextStyleCmd>(kApplyTextStyleCmdBoss, kApplyTextStyleCmdImpl);
  // This and the scanner are registered as implementations only. Both query ITextModel from the
  // object they sit on, so they have to be put on a class that also has the text model.
  M::RegisterImpl<TextModelCmds>(kTextModelCmdsImpl);
  M::RegisterImpl<ComposeScanner>(kComposeScannerImpl);
}
