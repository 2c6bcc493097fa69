// The settings record, its session copy, the settings command and the preferences panel.
#include "tags/SigiloPrefs.h"

#include <cstring>

#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "indesign/PMString.h"
#include "oz/OzWorkspaceDataCmd.h"

// Filled by a lambda during static initialisation, so it holds the defaults from the start; the
// functions below work on the session's record and leave this one alone.
sigiloprefs sigilo_settings = [] {
  sigiloprefs p;
  sigilo_initprefs(&p);
  return p;
}();

// Resets the whole record to one type, the text type, and two set flags. A null record is ignored.
// The kept bit has to be read before the memset, which wipes flags1.
void sigilo_initprefs(sigiloprefs* prefs, bool reinitialise) {
  if (!prefs) return;
  // The reserved bit 0 of flags1 is kept only by a record that already holds one.
  uint8_t keep = reinitialise ? uint8_t(prefs->flags1 & 0x01) : 0;
  std::memset(static_cast<void*>(prefs), 0, sizeof *prefs);
  prefs->flags0 = kSigiloQuotes | kSigiloInterpret;
  prefs->flags1 = keep;
  prefs->count = 1;
  prefs->types[0] = kSigiloTextType;
}

// One routine for both directions: each Xfer call writes its argument or replaces it from the
// stream, so the order of calls is the stored format. Work happens on the copy r, and a failed
// read leaves *record untouched.
bool sigilo_xferprefs(IPMStream* s, sigiloprefs* record) {
  if (!s || !record) return false;
  sigiloprefs r = *record;
  for (int bit = 0; bit < 8; ++bit) {
    bool on = (r.flags0 >> bit) & 1;
    s->XferBool(on);
    // Clears the bit, then sets it from `on`: with flags0 at 0x05 and bit 1 read as true, the
    // result is 0x07. When writing, the value stays the same.
    r.flags0 = uint8_t((r.flags0 & ~(1u << bit)) | (on ? 1u << bit : 0));
  }
  for (int bit = 0; bit < 3; ++bit) {
    bool on = (r.flags1 >> bit) & 1;
    s->XferBool(on);
    r.flags1 = uint8_t((r.flags1 & ~(1u << bit)) | (on ? 1u << bit : 0));
  }
  // Holds the fourth place of the second flag group; the value read is dropped, but without this
  // call the count would be read from the wrong position.
  bool reserved = false;
  s->XferBool(reserved);
  // This clamp matters for writing (7 becomes 4, 0 becomes 1). When reading, XferInt32 overwrites
  // it, hence the second clamp further down.
  int32 count = r.count < 1 ? 1 : r.count > 4 ? 4 : r.count;
  s->XferInt32(count);
  if (s->IsWriting()) {
    for (int32 i = 0; i < count; ++i) {
      UniChar units[4];
      // Types are stored as four characters in memory byte order, and the reading loop fills them
      // the same way, so both must change together.
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r.types[i]);
      for (int k = 0; k < 4; ++k) units[k] = bytes[k];
      PMString type(units, 4);
      type.ReadWrite(s);
    }
    return true;
  }
  // A stored count is not trusted: every string it announces is read, four are kept.
  for (int32 i = 0; i < count && s->GetStreamState() == IPMStream::kStreamStateGood; ++i) {
    // Strings past the fourth are still consumed to leave the stream just after the record; the
    // state check ends the loop early when a huge count outruns the data.
    PMString type;
    type.ReadWrite(s);
    if (i >= 4) continue;
    uint32_t code = 0;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&code);
    // A short string leaves the remaining bytes zero.
    for (int32 k = 0; k < 4 && k < type.NumUTF16TextChars(); ++k) bytes[k] = uint8_t(type.GetUTF16Buffer()[k]);
    r.types[i] = code;
  }
  if (s->GetStreamState() != IPMStream::kStreamStateGood) return false;
  // A count of 0 or below reads no strings and becomes 1, with types[0] kept from the caller's
  // record.
  r.count = count < 1 ? 1 : count > 4 ? 4 : count;
  for (int32 i = r.count; i < 4; ++i) r.types[i] = 0;
  r.pad[0] = r.pad[1] = 0;
  *record = r;
  return true;
}

namespace {

// Prefs holds one record (the command's data); PersistPrefs is the session's, which starts
// from the defaults, streams itself and is marked changed before every change.
template <bool kPersist>
class PrefsT : public std::conditional_t<kPersist, CPMPersist<ISigilumPrefs>, CPMUnknown<ISigilumPrefs>> {
  using Base = std::conditional_t<kPersist, CPMPersist<ISigilumPrefs>, CPMUnknown<ISigilumPrefs>>;

 public:
  explicit PrefsT(K2Boss* boss) : Base(boss) { sigilo_initprefs(&fPrefs); }
  void assign(const ISigilumPrefs* other) override {
    if (!other) return;
    Dirty();
    other->copy(&fPrefs);
  }
  void assign(const sigiloprefs& record) override {
    Dirty();
    fPrefs = record;
  }
  void copy(sigiloprefs* out) const override {
    if (out) *out = fPrefs;
  }
  void ReadWrite(IPMStream* s, ImplementationID) {
    // A failed read leaves fPrefs as it was. For the command's data the body is empty, so nothing
    // is streamed.
    if constexpr (kPersist) sigilo_xferprefs(s, &fPrefs);
  }

 private:
  void Dirty() {
    if constexpr (kPersist) this->PreDirty(kSigiloPersistPrefsImpl);
  }
  sigiloprefs fPrefs;
};
using Prefs = PrefsT<false>;
using PersistPrefs = PrefsT<true>;

// Restore puts back what Keep copied into fSaved, so Keep has to run first; until then fSaved
// holds the defaults.
class SetPrefsCmd : public OzWorkspaceDataCmd<ISigilumPrefs> {
 public:
  explicit SetPrefsCmd(K2Boss* boss) : OzWorkspaceDataCmd(boss, IID_ISIGILUMPREFS, kSigiloPrefsChangedMessage) {
    sigilo_initprefs(&fSaved);
  }
  PMString* CreateName() override { return new PMString("A8DcSetPrefs"); }

 private:
  void Keep(const ISigilumPrefs& target) override { target.copy(&fSaved); }
  void Restore(ISigilumPrefs& target) override { target.assign(fSaved); }
  bool Apply(ISigilumPrefs& target, const ISigilumPrefs& mine) override {
    target.assign(&mine);
    return true;
  }
  sigiloprefs fSaved;
};

// The code of a type field: its first four characters, the first in the high byte.
uint32_t PMStringToOSType(const PMString& s) {
  uint32_t code = 0;
  const UniChar* u = s.GetUTF16Buffer();
  // "TEXT" gives 0x54455854 and "AB" gives 0x41420000; an empty field gives 0, which the panel
  // treats as no type.
  for (int32 k = 0; k < 4; ++k) code |= uint32_t(k < s.NumUTF16TextChars() ? uint8_t(u[k]) : 0) << (24 - 8 * k);
  return code;
}

PMString OSTypeToPMString(uint32_t code) {
  PMString s;
  s.SetTranslatable(false);
  for (int k = 0; k < 4; ++k) {
    UniChar c = UniChar((code >> (24 - 8 * k)) & 0xFF);
    // Stops at the first zero byte, so 0x41420000 shows as "AB" again.
    if (!c) break;
    s.Append(&c, 1);
  }
  return s;
}

// The index is the bit number in flags0, so the order here must follow the flag bits.
constexpr WidgetID kFlagBoxes[8] = {kSigiloQuotesWidgetID, kSigiloTagsWidgetID,     kSigiloErrorsWidgetID,
                                    kSigiloFreezeWidgetID, kSigiloDeleteWidgetID,   kSigiloNoHeaderWidgetID,
                                    kSigiloNoMergeWidgetID, kSigiloNoDefaultsWidgetID};
// Entry i edits types[i + 1]; types[0] has no field in the panel.
constexpr WidgetID kTypeFields[3] = {kSigiloType2WidgetID, kSigiloType3WidgetID, kSigiloType4WidgetID};

}  // namespace

ISigilumPrefs* QuerySigilumPrefs() { return static_cast<ISigilumPrefs*>(QuerySessionPreferences(IID_ISIGILUMPREFS)); }

bool sigilo_getprefs(sigiloprefs* out) {
  InterfacePtr<ISigilumPrefs> prefs(QuerySigilumPrefs());
  if (!prefs || !out) return false;
  prefs->copy(out);
  return true;
}

// Fills the command's own record before processing it; the session's record changes when the
// command applies that data.
ErrorCode sigilo_setprefs(const sigiloprefs& record) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSigiloSetPrefsCmdBoss));
  InterfacePtr<ISigilumPrefs> data(cmd, IID_ISIGILUMPREFS);
  if (!data) return kFailure;
  data->assign(record);
  return CmdUtils::ProcessCommand(cmd);
}

void PrefsPanelController::InitializeDialogFields() {
  sigiloprefs p;
  // Gives the fields defined values even if sigilo_getprefs fails, since it then leaves p alone.
  sigilo_initprefs(&p);
  sigilo_getprefs(&p);
  for (int bit = 0; bit < 8; ++bit) SetTriStateControlData(kFlagBoxes[bit], (p.flags0 >> bit) & 1);
  for (int i = 0; i < 3; ++i)
    SetTextControlData(kTypeFields[i], p.count > i + 1 ? OSTypeToPMString(p.types[i + 1]) : PMString());
}

void PrefsPanelController::ApplyDialogFields(const WidgetID&) {
  sigiloprefs p;
  sigilo_initprefs(&p);
  // Starting from the stored record preserves flags1 and types[0], which the panel does not show.
  sigilo_getprefs(&p);
  p.flags0 = 0;
  for (int bit = 0; bit < 8; ++bit)
    if (GetTriStateControlData(kFlagBoxes[bit])) p.flags0 = uint8_t(p.flags0 | 1u << bit);
  for (int i = 0; i < 3; ++i) p.types[i + 1] = PMStringToOSType(GetTextControlData(kTypeFields[i]));
  // An empty entry takes the next filled one after it.
  for (int i = 1; i < 4; ++i) {
    // Closes gaps in order: entries 0, A, B become A, 0, B at i = 1 and A, B, 0 at i = 2, for a
    // count of 3.
    if (p.types[i]) continue;
    for (int j = i + 1; j < 4; ++j)
      if (p.types[j]) {
        p.types[i] = p.types[j];
        p.types[j] = 0;
        break;
      }
  }
  p.count = 1;
  for (int i = 1; i < 4; ++i)
    if (p.types[i]) ++p.count;
  sigilo_setprefs(p);
}

namespace sigilo {
// Both the command and the session workspace carry IID_ISIGILUMPREFS, with the plain and the
// persistent implementation respectively.
void RegisterPrefs(PluginID owner) {
  using M = K2ObjectModel;
  M::RegisterClass(kSigiloSetPrefsCmdBoss, kInvalidClass,
                   {K2Impl<SetPrefsCmd>(ICommand::kDefaultIID, kSigiloSetPrefsCmdImpl),
                    K2Impl<Prefs>(IID_ISIGILUMPREFS, kSigiloPrefsImpl)},
                   owner);
  M::RegisterClass(kSigiloPrefsPanelBoss, kPanelWidgetBoss,
                   {K2Impl<PrefsPanelController>(IDialogController::kDefaultIID, kSigiloPrefsPanelControllerImpl)}, owner);
  M::RegisterAddIn(kSessionWorkspaceBoss, {K2Impl<PersistPrefs>(IID_ISIGILUMPREFS, kSigiloPersistPrefsImpl)}, owner);
}
}  // namespace sigilo
