// Swatches and stroke styles of documents, and the commands that make them.
//
// Stream forms: a swatch list is its UIDs (IPMStream::XferUIDs); a swatch's colour is int32
// kind, its name (translatable flag, units), int32 format, four reals, the base reference
// and the tint (real); a stroke style is its name.
#include <algorithm>

#include "HostClasses.h"
#include "K2Internal.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IPMStream.h"
#include "indesign/ISwatchList.h"
#include "indesign/K2Registry.h"

namespace {

using k2::XferString;

// Stores a document's swatches and stroke styles as objects of their own, listed by UID on the
// database's root object, and runs the commands that add them and delete swatches. A utility
// function puts its input into a command's data interface; the command checks it, makes the
// object, lists it and leaves the new UID in its item list, where the function reads it back.
// Lookups walk the lists by name or by kind. The default swatches are made without a command,
// since the command refuses the special kinds.
constexpr ImplementationID kSwatchListImpl{0x1F2C0};
constexpr ImplementationID kColorDataImpl{0x1F2C1};
constexpr ImplementationID kStrokeStyleListImpl{0x1F2C2};
constexpr ImplementationID kStrokeStyleInfoImpl{0x1F2C3};
constexpr ImplementationID kNewSwatchCmdImpl{0x1F2C4};
constexpr ImplementationID kNewSwatchCmdDataImpl{0x1F2C5};
constexpr ImplementationID kDeleteSwatchCmdImpl{0x1F2C6};
constexpr ImplementationID kNewStrokeStyleCmdImpl{0x1F2C7};

using k2::Literal;

using k2::Fail;

// A UID list that a damaged stream cannot turn into a huge one.
void XferUIDList(IPMStream* s, std::vector<UID>& v) {
  s->XferUIDs(v);
  // A read that ends in a bad stream state leaves the list empty, not half filled. Writing leaves
  // it alone.
  if (s->IsReading() && s->GetStreamState() != IPMStream::kStreamStateGood) v.clear();
}

class SwatchList : public k2::PersistentPart<ISwatchList> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetSwatchCount() const override { return int32(f.size()); }
  UID GetNthSwatchUID(int32 n) const override { return k2::At(f, n); }
  void AddSwatch(UID u) override { Add(f, u); }
  void RemoveSwatch(UID u) override { Remove(f, u); }
  void ReadWrite(IPMStream* s, ImplementationID) override { XferUIDList(s, f); }
  std::vector<UID> f;
};

class ColorData : public k2::PersistentPart<IColorData> {
 public:
  using PersistentPart::PersistentPart;
  const Value& Get() const override { return f; }
  void Set(const Value& v) override { Change(f, v); }
  void ReadWrite(IPMStream* s, ImplementationID) override {
    // The kind passes through a plain int32, so that a value read from the stream can be checked
    // before it becomes an enum.
    int32 kind = f.kind;
    s->XferInt32(kind);
    XferString(s, f.name);
    k2::XferFields(s, f.format, f.components, f.base, f.tint);
    // A number outside the known kinds is read as a process swatch. The test takes the kinds from
    // kNoneSwatch to kTintSwatch as one unbroken run, so a kind added after kTintSwatch would be
    // lost on reading until the bound is moved.
    if (s->IsReading()) f.kind = kind >= kNoneSwatch && kind <= kTintSwatch ? Kind(kind) : kProcessSwatch;
  }
  Value f;
};

class StrokeStyleList : public k2::PersistentPart<IStrokeStyleList> {
 public:
  using PersistentPart::PersistentPart;
  int32 GetCount() const override { return int32(f.size()); }
  UID GetNthStyleUID(int32 n) const override { return k2::At(f, n); }
  void AddStyle(UID u) override { Add(f, u); }
  void ReadWrite(IPMStream* s, ImplementationID) override { XferUIDList(s, f); }
  std::vector<UID> f;
};

class StrokeStyleInfo : public k2::PersistentPart<IStrokeStyleInfo> {
 public:
  using PersistentPart::PersistentPart;
  void GetName(PMString& n) const override { n = f; }
  void SetName(const PMString& n) override { Change(f, n); }
  void ReadWrite(IPMStream* s, ImplementationID) override { XferString(s, f); }
  PMString f;
};

// Input of one command, not persistent. GetValue hands out a reference, and NewSwatch assigns the
// whole value through it.
class NewSwatchCmdData : public CPMUnknown<INewSwatchCmdData> {
 public:
  using CPMUnknown::CPMUnknown;
  IColorData::Value& GetValue() override { return f; }
  IColorData::Value f;
};

// A null database gives an empty pointer, so callers need to test only the result.
InterfacePtr<ISwatchList> SwatchesOf(IDataBase* db) {
  return db ? Get<ISwatchList>(db, db->GetRootUID()) : InterfacePtr<ISwatchList>();
}

// The caller must have checked that the database has a swatch list and that the value is
// acceptable; neither is tested here. The colour is set before the UID is listed, so the list does
// not name a swatch that has no value yet.
UID MakeSwatch(IDataBase* db, const IColorData::Value& v) {
  UID sw = db->NewUID(kSwatchBoss);
  Get<IColorData>(db, sw)->Set(v);
  SwatchesOf(db)->AddSwatch(sw);
  return sw;
}

// Only the database of the incoming item list matters; on success the list is replaced by the new
// swatch's UID. All checks come before MakeSwatch, so a refused swatch leaves no object behind.
class NewSwatchCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Swatch"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<INewSwatchCmdData> data(this, INewSwatchCmdData::kDefaultIID);
    if (!db || !data || !SwatchesOf(db)) return Fail();
    // A copy, so that the name built for a tint below does not alter the command's own data.
    IColorData::Value v = data->GetValue();
    if (v.kind == IColorData::kTintSwatch) {
      auto base = Get<IColorData>(db, v.base);
      if (!base || !(v.tint >= 0 && v.tint <= 1)) return Fail();  // NaN fails too
      if (v.name.IsEmpty()) {
        v.name = base->Get().name;
        // Rounds to a whole percent: "Black" with tint 0.5 becomes "Black 50%". Tints 0.333 and
        // 0.334 both give 33%, so the second of them on the same base fails the uniqueness test
        // below.
        v.name.Append(Literal((" " + std::to_string(int(v.tint * 100 + 0.5)) + "%").c_str()));
        // The base's name may be a translatable key; with the percentage added it is finished text
        // and must not be looked up.
        v.name.SetTranslatable(false);
      }
    } else if (v.kind != IColorData::kProcessSwatch && v.kind != IColorData::kSpotSwatch) {
      return Fail();  // the special swatches come with the document
    }
    // Swatch names are unique in a document.
    if (v.name.IsEmpty() || SwatchUtils::FindSwatch(db, v.name).IsValid()) return Fail();
    SetItemList(UIDList(db, MakeSwatch(db, v)));
    SetTarget(db);
  }
};

class DeleteSwatchCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("Delete Swatch"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    // This also covers a null database, for which SwatchesOf returns an empty pointer.
    auto list = SwatchesOf(db);
    if (!list) return Fail();
    for (int32 i = 0; i < GetItemList()->Length(); i++) {
      UID sw = (*GetItemList())[i];
      auto c = Get<IColorData>(db, sw);
      // One comparison covers the special kinds because they are taken to be numbered up to
      // kRegistrationSwatch, before process, spot and tint. A UID that has no colour data is
      // refused as well.
      if (!c || c->Get().kind <= IColorData::kRegistrationSwatch) return Fail();  // specials stay
      // Unlisted before it is deleted, so that the list does not hold a UID without an object.
      list->RemoveSwatch(sw);
      db->DeleteUID(sw);
    }
  }
};

class NewStrokeStyleCmd : public CCommand {
 public:
  using CCommand::CCommand;
  PMString* CreateName() override { return new PMString("New Stroke Style"); }
  void Do() override {
    IDataBase* db = GetItemList()->GetDataBase();
    InterfacePtr<IStringData> name(this, IStringData::kDefaultIID);
    auto list = db ? Get<IStrokeStyleList>(db, db->GetRootUID()) : InterfacePtr<IStrokeStyleList>();
    // These two are needed only as places for FindStrokeStyle to write its result; the command
    // looks at the answer alone.
    ClassID cls;
    UID existing;
    // The search covers the built-in names too, so a document style cannot be called "Solid".
    if (!list || !name || name->GetString().IsEmpty() ||
        StrokeUtils::FindStrokeStyle(db, name->GetString(), &cls, &existing))
      return Fail();
    UID style = db->NewUID(kStrokeStyleBoss);
    // The name is set before the style is listed, as name lookups go through the list.
    Get<IStrokeStyleInfo>(db, style)->SetName(name->GetString());
    list->AddStyle(style);
    SetItemList(UIDList(db, style));
    SetTarget(db);
  }
};

// Entry i names the class at entry i of kBuiltInClasses: index 3 pairs "DashDot" with
// kDashDotPathStrokerBoss. A change of order or number must be made in both arrays, since the
// lookups use one index for the two.
const char* const kBuiltInNames[StrokeUtils::kBuiltInCount] = {
    "Solid",     "Canned Dashed 4x4", "Canned Dashed 3x2", "DashDot",        "Canned Dotted", "ThickThick",
    "ThinThick", "ThickThin",         "ThinThickThin",     "ThickThinThick", "Triple_Stroke"};
const ClassID kBuiltInClasses[StrokeUtils::kBuiltInCount] = {
    kSolidPathStrokerBoss,      kDashedPathStrokerBoss,         kDashed3x2PathStrokerBoss,
    kDashDotPathStrokerBoss,    kDottedPathStrokerBoss,         kThickThickPathStrokerBoss,
    kThinThickPathStrokerBoss,  kThickThinPathStrokerBoss,      kThinThickThinPathStrokerBoss,
    kThickThinThickPathStrokerBoss, kTriplePathStrokerBoss};

// Returns the first swatch of the kind in list order, or kInvalidUID when there is none or the
// database is null.
UID SpecialSwatch(IDataBase* db, IColorData::Kind kind) {
  auto list = SwatchesOf(db);
  for (int32 i = 0; list && i < list->GetSwatchCount(); i++) {
    auto c = Get<IColorData>(db, list->GetNthSwatchUID(i));
    if (c && c->Get().kind == kind) return list->GetNthSwatchUID(i);
  }
  return kInvalidUID;
}

UID NewSwatch(IDataBase* db, const IColorData::Value& v) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewSwatchCmdBoss));
  if (!cmd || !db) return kInvalidUID;
  // The root UID serves only to carry the database to the command, which does not look at the item
  // itself.
  cmd->SetItemList(UIDList(db, db->GetRootUID()));
  // Relies on RegisterSwatchClasses having put this data interface on the command's boss; the
  // pointer is not tested.
  InterfacePtr<INewSwatchCmdData>(cmd, INewSwatchCmdData::kDefaultIID)->GetValue() = v;
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) return kInvalidUID;
  // By now the command has replaced its item list, so the first item is the new swatch and no
  // longer the root.
  return cmd->GetItemList()->First();
}

// The format decides how many numbers are read, so c must point to at least ComponentCount(format)
// of them. A null c leaves the components at their defaults.
IColorData::Value Components(IColorData::Kind kind, const PMString& name, ColorFormat format, const PMReal* c) {
  IColorData::Value v;
  v.kind = kind;
  v.name = name;
  v.format = format;
  for (int32 i = 0; c && i < IColorData::ComponentCount(format); i++) v.components[i] = c[i];
  return v;
}

}  // namespace

UID SwatchUtils::GetNoneSwatchUID(IDataBase* db) { return SpecialSwatch(db, IColorData::kNoneSwatch); }
UID SwatchUtils::GetPaperSwatchUID(IDataBase* db) { return SpecialSwatch(db, IColorData::kPaperSwatch); }
UID SwatchUtils::GetBlackSwatchUID(IDataBase* db) { return SpecialSwatch(db, IColorData::kBlackSwatch); }
UID SwatchUtils::GetRegistrationSwatchUID(IDataBase* db) { return SpecialSwatch(db, IColorData::kRegistrationSwatch); }

// Walks the whole list and returns the first match. NewSwatchCmd depends on it to keep names
// unique.
UID SwatchUtils::FindSwatch(IDataBase* db, const PMString& name) {
  auto list = SwatchesOf(db);
  for (int32 i = 0; list && i < list->GetSwatchCount(); i++) {
    auto c = Get<IColorData>(db, list->GetNthSwatchUID(i));
    if (c && c->Get().name.IsEqual(name)) return list->GetNthSwatchUID(i);
  }
  return kInvalidUID;
}

// The name is left untouched when the UID has no colour data.
bool SwatchUtils::GetSwatchName(IDataBase* db, UID swatch, PMString& name) {
  auto c = db ? Get<IColorData>(db, swatch) : InterfacePtr<IColorData>();
  if (!c) return false;
  name = c->Get().name;
  return true;
}

UID SwatchUtils::CreateProcessSwatch(IDataBase* db, const PMString& name, ColorFormat format, const PMReal* c) {
  return NewSwatch(db, Components(IColorData::kProcessSwatch, name, format, c));
}

UID SwatchUtils::CreateSpotSwatch(IDataBase* db, const PMString& name, ColorFormat format, const PMReal* c) {
  return NewSwatch(db, Components(IColorData::kSpotSwatch, name, format, c));
}

// The name stays empty on purpose: the command then builds it from the base swatch's name and the
// tint.
UID SwatchUtils::CreateTintSwatch(IDataBase* db, UID base, PMReal tint) {
  IColorData::Value v;
  v.kind = IColorData::kTintSwatch;
  v.base = base;
  v.tint = tint;
  return NewSwatch(db, v);
}

// A built-in style has no object and is known by its class alone, with an invalid UID; a document
// style is known by its UID. The name is written only when the result is true.
bool StrokeUtils::GetStrokeStyleName(IDataBase* db, ClassID cls, UID style, PMString& name) {
  if (!style.IsValid()) {
    for (int32 i = 0; i < kBuiltInCount; i++)
      if (kBuiltInClasses[i] == cls) {
        name = PMString(kBuiltInNames[i]);  // a key: the host translates it
        return true;
      }
    return false;
  }
  auto info = db ? Get<IStrokeStyleInfo>(db, style) : InterfacePtr<IStrokeStyleInfo>();
  // The class must agree with the object's own, so a UID paired with the wrong class is refused.
  if (!info || db->GetClass(style) != cls) return false;
  info->GetName(name);
  return true;
}

// Built-in styles are tried first and come back with kInvalidUID as their style, the form
// GetStrokeStyleName expects. Both output pointers must be valid; they are written only when a
// style is found.
bool StrokeUtils::FindStrokeStyle(IDataBase* db, const PMString& name, ClassID* cls, UID* style) {
  for (int32 i = 0; i < kBuiltInCount; i++)
    if (PMString(kBuiltInNames[i]).IsEqual(name)) {
      *cls = kBuiltInClasses[i];
      *style = kInvalidUID;
      return true;
    }
  auto list = db ? Get<IStrokeStyleList>(db, db->GetRootUID()) : InterfacePtr<IStrokeStyleList>();
  for (int32 i = 0; list && i < list->GetCount(); i++) {
    auto info = Get<IStrokeStyleInfo>(db, list->GetNthStyleUID(i));
    PMString n;
    if (info) info->GetName(n);
    if (info && n.IsEqual(name)) {
      *cls = db->GetClass(list->GetNthStyleUID(i));
      *style = list->GetNthStyleUID(i);
      return true;
    }
  }
  return false;
}

// Takes the same route as NewSwatch: the command checks the name, and its item list holds the new
// style afterwards. An empty or taken name gives kInvalidUID.
UID StrokeUtils::CreateStrokeStyle(IDataBase* db, const PMString& name) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewStrokeStyleCmdBoss));
  if (!cmd || !db) return kInvalidUID;
  cmd->SetItemList(UIDList(db, db->GetRootUID()));
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(name);
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) return kInvalidUID;
  return cmd->GetItemList()->First();
}

void k2::AddDefaultSwatches(IDataBase* db) {
  if (!SwatchesOf(db)) return;
  struct Std {
    IColorData::Kind kind;
    const char* name;
    PMReal c[4];
  };
  // The order here is the order in the swatch list. Process names spell out their components:
  // "C=75 M=5 Y=100 K=0" goes with {75, 5, 100, 0}.
  static const Std kStd[] = {{IColorData::kNoneSwatch, "None", {0, 0, 0, 0}},
                             {IColorData::kPaperSwatch, "Paper", {0, 0, 0, 0}},
                             {IColorData::kBlackSwatch, "Black", {0, 0, 0, 100}},
                             {IColorData::kRegistrationSwatch, "Registration", {100, 100, 100, 100}},
                             {IColorData::kProcessSwatch, "C=100 M=0 Y=0 K=0", {100, 0, 0, 0}},
                             {IColorData::kProcessSwatch, "C=0 M=100 Y=0 K=0", {0, 100, 0, 0}},
                             {IColorData::kProcessSwatch, "C=0 M=0 Y=100 K=0", {0, 0, 100, 0}},
                             {IColorData::kProcessSwatch, "C=15 M=100 Y=100 K=0", {15, 100, 100, 0}},
                             {IColorData::kProcessSwatch, "C=75 M=5 Y=100 K=0", {75, 5, 100, 0}},
                             {IColorData::kProcessSwatch, "C=100 M=90 Y=10 K=0", {100, 90, 10, 0}}};
  // Goes straight to MakeSwatch, which does not compare names, so a second call on the same
  // database would add all ten again.
  for (const Std& s : kStd) MakeSwatch(db, Components(s.kind, Literal(s.name), 0, s.c));
}

void k2::RegisterSwatchClasses() {
  using M = K2ObjectModel;
  M::RegisterImpl<SwatchList>(kSwatchListImpl);
  M::RegisterImpl<ColorData>(kColorDataImpl);
  M::RegisterImpl<StrokeStyleList>(kStrokeStyleListImpl);
  M::RegisterImpl<StrokeStyleInfo>(kStrokeStyleInfoImpl);
  M::RegisterImpl<NewSwatchCmdData>(kNewSwatchCmdDataImpl);
  // Both lists are added to the document boss, which is why the code above asks the root UID for
  // them.
  M::RegisterAddIn(kDocBoss,
                   {{ISwatchList::kDefaultIID, kSwatchListImpl}, {IStrokeStyleList::kDefaultIID, kStrokeStyleListImpl}},
                   PluginID());
  M::RegisterClass(kSwatchBoss, kInvalidClass, {{IColorData::kDefaultIID, kColorDataImpl}});
  M::RegisterClass(kStrokeStyleBoss, kInvalidClass, {{IStrokeStyleInfo::kDefaultIID, kStrokeStyleInfoImpl}});
  // The data interface is registered with the command's boss, so each new command brings its own
  // empty value for NewSwatch to fill.
  k2::RegisterCommand<NewSwatchCmd>(kNewSwatchCmdBoss, kNewSwatchCmdImpl, {{INewSwatchCmdData::kDefaultIID, kNewSwatchCmdDataImpl}});
  k2::RegisterCommand<DeleteSwatchCmd>(kDeleteSwatchCmdBoss, kDeleteSwatchCmdImpl);
  k2::RegisterCommand<NewStrokeStyleCmd>(kNewStrokeStyleCmdBoss, kNewStrokeStyleCmdImpl,
                             {{IStringData::kDefaultIID, kStringDataImpl}});
}
