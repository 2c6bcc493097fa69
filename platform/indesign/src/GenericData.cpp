// The host's plain and persistent data implementations, and the compound command.
#include "HostClasses.h"
#include "StoryInternal.h"
#include "K2Internal.h"
#include "TextInternal.h"
#include "indesign/ICommand.h"
#include "indesign/IGenericData.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"

// Provides the value holders that commands and objects use to carry a bool, number, string or UID,
// along with string and byte transfer helpers and a command that runs a list of others. Each
// holder is a template over its base, so one body serves both the plain and the persistent form.
// The compound command finds its list on its own boss, where callers append to it before
// processing. RegisterHostClasses at the end runs the registration of the host's parts.
std::u16string k2::UnitsOf(const PMString& str) {
  // Not GetUTF16Buffer: its copy would stay with the string (a command's, for the undo step's life).
  if (str.IsEmpty()) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(str.Units()), size_t(str.NumUTF16TextChars()));
}

// One path serves both directions: the locals start with the current value, which writing sends
// and reading overwrites. The flag precedes the text in the stream, so that order must stay. On
// reading, the flag is set last because the assignment replaces the whole string.
void k2::XferString(IPMStream* s, PMString& str) {
  std::u16string u = UnitsOf(str);
  bool tr = str.GetTranslatable();
  s->XferBool(tr);
  s->XferUTF16(u);
  if (s->IsReading()) {
    str = PMString(reinterpret_cast<const UniChar*>(u.data()), int32(u.size()));
    str.SetTranslatable(tr);
  }
}

PMString k2::Literal(const char* utf8) {
  PMString p(utf8);
  p.SetTranslatable(false);
  return p;
}
// Goes through c_str(), so the text ends at the first zero byte.
PMString k2::Literal(const std::string& utf8) { return Literal(utf8.c_str()); }

// Reads until the stream stops being good or `most` bytes are held, so a shorter result means that
// the stream ended or failed.
std::vector<uint8_t> k2::ReadStreamBytes(IPMStream* s, size_t most) {
  std::vector<uint8_t> bytes;
  while (bytes.size() < most) {
    uchar b = 0;
    s->XferByte(b);
    // The end shows only after a read has failed, so the state is tested before the byte is kept;
    // otherwise a stray 0 would be added.
    if (s->GetStreamState() != IPMStream::kStreamStateGood) break;
    bytes.push_back(b);
  }
  return bytes;
}

namespace {
using k2::XferString;

using k2::DataPart;

using k2::Xfer;

using k2::ValueData;
// Base decides the form: CPMUnknown for plain data, CPMPersist for data stored with its object.
template <class Base>
using BoolData = ValueData<Base, bool>;
template <class Base>
using IntData = ValueData<Base, int32>;
template <class Base>
using RealData = ValueData<Base, PMReal>;

template <class Base>
class StringData : public DataPart<Base> {
 public:
  using DataPart<Base>::DataPart;
  void Set(const PMString& v) override { this->Change(f, v); }
  const PMString& GetString() const override { return f; }
  void ReadWrite(IPMStream* s, ImplementationID) { XferString(s, f); }
  PMString f;
};
template <class Base>
class UIDData : public DataPart<Base> {
 public:
  using DataPart<Base>::DataPart;
  void Set(IDataBase* db, UID uid) override {
    // Comes before both assignments, so one announcement covers the pair and is made while the old
    // values still stand.
    this->Announce();
    fDB = db;
    fUID = uid;
  }
  void Set(const UIDRef& r) override { Set(r.GetDataBase(), r.GetUID()); }
  UID GetUID() const override { return fUID; }
  // Without a database of its own, the reference is taken to lie in the database of the object
  // that holds it.
  IDataBase* GetItemDataBase() const override { return fDB ? fDB : this->GetDataBaseOfBoss(); }
  UIDRef GetRef() const override { return UIDRef(GetItemDataBase(), fUID); }
  // A persistent UID refers into its own database.
  void ReadWrite(IPMStream* s, ImplementationID) { s->XferReference(fUID); }
  // Not streamed, so a holder newly read from a database answers with that database.
  IDataBase* fDB = nullptr;
  UID fUID;
};

class CmdCollection : public CPMUnknown<ICmdCollection> {
 public:
  using CPMUnknown<ICmdCollection>::CPMUnknown;
  // The collection holds its own reference to each command; null is skipped, so Length counts real
  // commands only.
  void Append(ICommand* cmd) override {
    if (cmd) fCmds.push_back(InterfacePtr<ICommand>(cmd, ICommand::kDefaultIID));
  }
  int32 Length() const override { return int32(fCmds.size()); }
  // The pointer is borrowed from the collection, so the caller must not release it; an index out
  // of range gives null.
  ICommand* GetNthCommand(int32 n) const override {
    return n >= 0 && n < Length() ? fCmds[size_t(n)].get() : nullptr;
  }
  std::vector<InterfacePtr<ICommand>> fCmds;
};

// Processes its commands as one: the first failure stops it and rolls all of them back.
class CompoundCmd : public CCommand {
 public:
  using CCommand::CCommand;
  // Commands run in the order they were appended. Length is read again on each round, so a command
  // appended meanwhile also runs; an empty list does nothing.
  void Do() override {
    InterfacePtr<ICmdCollection> list(this, ICmdCollection::kDefaultIID);
    if (!list) return;
    for (int32 i = 0; i < list->Length(); i++)
      if (CmdUtils::ProcessCommand(list->GetNthCommand(i)) != kSuccess) return;
  }
};

}  // namespace

void k2::RegisterGenericData() {
  K2ObjectModel::RegisterImpl<BoolData<CPMUnknown<IBoolData>>>(kBoolDataImpl);
  K2ObjectModel::RegisterImpl<IntData<CPMUnknown<IIntData>>>(kIntDataImpl);
  K2ObjectModel::RegisterImpl<UIDData<CPMUnknown<IUIDData>>>(kUIDDataImpl);
  K2ObjectModel::RegisterImpl<RealData<CPMUnknown<IRealData>>>(kRealDataImpl);
  K2ObjectModel::RegisterImpl<StringData<CPMUnknown<IStringData>>>(kStringDataImpl);
  K2ObjectModel::RegisterImpl<BoolData<CPMPersist<IBoolData>>>(kPersistBoolDataImpl);
  K2ObjectModel::RegisterImpl<IntData<CPMPersist<IIntData>>>(kPersistIntDataImpl);
  K2ObjectModel::RegisterImpl<UIDData<CPMPersist<IUIDData>>>(kPersistUIDDataImpl);
  K2ObjectModel::RegisterImpl<RealData<CPMPersist<IRealData>>>(kPersistRealDataImpl);
  K2ObjectModel::RegisterImpl<StringData<CPMPersist<IStringData>>>(kPersistStringDataImpl);
  K2ObjectModel::RegisterImpl<CmdCollection>(kCmdCollectionImpl);
  K2ObjectModel::RegisterImpl<CompoundCmd>(kCompoundCmdImpl);
  // Both interfaces must sit on this boss, because Do queries its own object for the list.
  K2ObjectModel::RegisterClass(kCompoundCommandBoss, kInvalidClass,
                               {{ICommand::kDefaultIID, kCompoundCmdImpl},
                                {ICmdCollection::kDefaultIID, kCmdCollectionImpl}});
}

// Keep RegisterContentClasses after RegisterPageItemClasses, the order that HostClasses.h asks
// for.
void k2::RegisterHostClasses() {
  RegisterSubject();
  RegisterGenericData();
  RegisterDocumentClasses();
  RegisterApplicationClasses();
  RegisterSelectionClasses();
  RegisterSignalClasses();
  RegisterAdornmentClasses();
  RegisterDrawingClasses();
  RegisterSwatchClasses();
  RegisterPageItemClasses();
  RegisterContentClasses();
  RegisterStoryTextClasses();
  RegisterCreationClasses();
  RegisterDialogClasses();
  RegisterTextLinkClasses();
  RegisterPageCommandClasses();
  RegisterUtilityClasses();
  RegisterFontClasses();
  RegisterTextAttributeClasses();
  RegisterStyleClasses();
  RegisterTaggedTextAttributes();
  RegisterTaggedTextImport();
  RegisterPDFPlacePrefs();
}
