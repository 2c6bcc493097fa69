// The settings record, the preferences objects over it and the settings command.
//
// Settings stream (what the session preferences store), in order; "flag" and "int16" are
// the host stream's 16-bit transfers, "string" a length byte and that many bytes:
//   int32 version (3 written; a stored 1 or 2 changes steps 10 and 16, anything else is 3)
//   2 SuppressRedisplay flag, 3 AutoUpdate flag, 4 KeySelectionMethod int16,
//   5 ShortcutsType int16, 6 AutoAddChange flag, 7 DisableInteractiveUpdate flag,
//   8 WarningLevel int16,
//   9 import word 0: skip-first-record flag, quote-doubling-off flag
//  10 version 3: import words 1-7 as int32; versions 1, 2: words 1, 2, 3, 4, 5, 7 as int16
//     (sign-extended) and word 6 set to -1. Word 8 is never stored.
//  11 LogCreator int32
//  12 IgnorePictures, IgnoreHiddenLayers, FuzzyPicLookup, CreateRecords flags
//  13 DataSourceKind, DataDestinationKind int16
//  14 PictureSearchLevels int32
//  15 KeySelectionSearchString (at most 15 bytes kept), the two spare strings
//  16 versions 2, 3: DataCharacterSet int16; version 1: 0
// The log levels and the place option are not stored: each session starts with defaults.
#include <cstring>

#include "CatalogInternal.h"
#include "catalog/IPrefsData.h"
#include "indesign/IApplication.h"
#include "indesign/HostIDs.h"
#include "indesign/ICommand.h"
#include "indesign/ISubject.h"
#include "indesign/K2Registry.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/OzUtils.h"
#include "oz/OzWorkspaceDataCmd.h"

// Supplies the defaults of the settings record, streams it and carries changes of it into the
// session. The session workspace holds a persistent object that starts from these defaults and is
// read and written by XferPrefs; the settings command holds a second, plain object of the same
// template. SetPrefsCmdPtr fills that plain object with a whole record, the caller edits it, and
// Process or the destructor runs the command, which replaces the session record and can put the
// previous one back. The setters can also be called on the session object itself; there they
// announce the change but keep no previous record.
void tbxprefs::init_defaults(tbxprefs* r) {
  if (!r) return;
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->SuppressRedisplay = 1;
  r->IgnoreHiddenLayers = 1;
  r->BatchLogLevel = kOzLogLevel3;
  r->LogLevel = kOzLogLevel3;
  r->LogCreator = kTbxDefaultLogCreator;
  ::DataImportSettings& d = r->DataImportSettings;
  d.mFieldDelimiter = 9;
  d.mRepeatSeparator = 29;
  d.mRecordDelimiter = 13;
  d.mQuoteChar = 34;
  d.mCRReplacement = 13;
  d.mLFReplacement = -1;
  d.mVTReplacement = 13;
  r->DataSourceKind = kTbxioSnapshot;
  r->DataDestinationKind = kTbxioSnapshot;
}

namespace tabulon {

namespace {
// The host's transfer works in both directions, so the clean-up is for reading alone: whatever
// non-zero value the stream gives becomes 1.
void XferFlag(IPMStream* s, bool16& f) {
  s->XferBool(f);
  if (s->IsReading()) f = f ? 1 : 0;
}
template <class T>
void XferAsInt16(IPMStream* s, T& v) {
  // The transfer needs an int16 variable, so v goes through a copy. Writing keeps the low 16 bits;
  // reading extends the sign, so a stored 0xFFFF becomes -1 in an int32 word.
  int16 w = int16(v);
  s->XferInt16(w);
  if (s->IsReading()) v = T(w);
}
template <class T>
void XferAsInt32(IPMStream* s, T& v) {
  // Used for a field that has 32 bits but another type: LogCreator is unsigned, and a value with
  // the top bit set comes back unchanged through the two casts.
  int32 w = int32(v);
  s->XferInt32(w);
  if (s->IsReading()) v = T(w);
}
}  // namespace

bool XferPrefs(IPMStream* s, tbxprefs* record) {
  if (!s || !record) return false;
  // All transfers work on a copy, so a read that fails halfway leaves the caller's record whole.
  // The copy also supplies what the stream lacks: the two log levels keep the values the record
  // had before.
  tbxprefs r = *record;
  int32 version = 3;
  s->XferInt32(version);
  // An unknown number, say 0 or 7, is read with the layout of version 3. From here on version
  // alone selects the layout, for reading and writing alike.
  if (s->IsWriting() || (version != 1 && version != 2)) version = 3;
  XferFlag(s, r.SuppressRedisplay);
  XferFlag(s, r.AutoUpdate);
  XferAsInt16(s, r.KeySelectionMethod);
  XferAsInt16(s, r.ShortcutsType);
  XferFlag(s, r.AutoAddChange);
  XferFlag(s, r.DisableInteractiveUpdate);
  XferAsInt16(s, r.WarningLevel);
  ::DataImportSettings& d = r.DataImportSettings;
  XferFlag(s, d.mSkipFirstRecord);
  XferFlag(s, d.mQuoteDoublingOff);
  if (version == 3) {
    // The order of this list is the order in the stream; moving an entry would swap the meaning of
    // words in settings already stored.
    for (int32_t* w : {&d.mFieldDelimiter, &d.mRepeatSeparator, &d.mRecordDelimiter, &d.mQuoteChar,
                       &d.mCRReplacement, &d.mLFReplacement, &d.mVTReplacement})
      s->XferInt32(*w);
  } else {
    // Six words of 16 bits, not seven of 32: the line-feed replacement is missing between the last
    // two. Reading it here would shift everything that follows.
    for (int32_t* w : {&d.mFieldDelimiter, &d.mRepeatSeparator, &d.mRecordDelimiter, &d.mQuoteChar,
                       &d.mCRReplacement, &d.mVTReplacement})
      XferAsInt16(s, *w);
    // The older layouts have no such word, so it gets the same value as in init_defaults.
    d.mLFReplacement = -1;
  }
  XferAsInt32(s, r.LogCreator);
  XferFlag(s, r.IgnorePictures);
  XferFlag(s, r.IgnoreHiddenLayers);
  XferFlag(s, r.FuzzyPicLookup);
  XferFlag(s, r.CreateRecords);
  XferAsInt16(s, r.DataSourceKind);
  XferAsInt16(s, r.DataDestinationKind);
  s->XferInt32(r.PictureSearchLevels);
  // The stored string can have up to 255 bytes while the field keeps 15, so it is read into a
  // full-size buffer first. With 20 stored bytes all 20 are taken from the stream, the length is
  // cut to 15 and the first 15 are copied back; the next item then starts at the right place.
  Str255 search;
  std::memcpy(search, r.KeySelectionSearchString, sizeof r.KeySelectionSearchString);
  XferSysString(s, search);
  if (search[0] > 15) search[0] = 15;
  std::memcpy(r.KeySelectionSearchString, search, sizeof r.KeySelectionSearchString);
  XferSysString(s, r.SpareString1);
  XferSysString(s, r.SpareString2);
  // In version 1 the stream ends with the spare strings, so nothing more may be read from it.
  if (version >= 2)
    XferAsInt16(s, r.DataCharacterSet);
  else
    r.DataCharacterSet = kTbxioMacRoman;
  if (s->IsWriting()) return true;
  // The state is tested once, after the last transfer and before the copy back; values from a
  // broken stream therefore never reach the record.
  if (s->GetStreamState() != IPMStream::kStreamStateGood) return false;
  *record = r;
  return true;
}

namespace {

// PrefsData and, with kPersist, PersistPrefsData: the latter starts from the defaults,
// streams itself and announces every change (the log settings excepted) before it is made.
template <bool kPersist>
class PrefsDataT : public std::conditional_t<kPersist, CPMPersist<IPrefsData>, CPMUnknown<IPrefsData>> {
  using Base = std::conditional_t<kPersist, CPMPersist<IPrefsData>, CPMUnknown<IPrefsData>>;

 public:
  // Only the persistent object takes the defaults here, so that a session without stored settings
  // has usable ones. The command's object is filled by SetPrefsCmdPtr::Init.
  explicit PrefsDataT(K2Boss* boss) : Base(boss) {
    if (kPersist) tbxprefs::init_defaults(&fPrefs);
  }

  // A null source returns before Dirty(), so no change is announced when none is made.
  void Set(const IPrefsData* other) override {
    if (!other) return;
    Dirty();
    other->Copy(&fPrefs);
  }
  void Set(const tbxprefs& record) override {
    Dirty();
    fPrefs = record;
  }
  void Copy(tbxprefs* out) const override {
    if (out) *out = fPrefs;
  }
  // Points at the live record: later setter calls show through it, and it must not be used after
  // the object is gone. Copy() gives an independent record.
  const tbxprefs* GrabSettings() const override { return &fPrefs; }
  void SetDataImportSettings(const DataImportSettings& settings) override {
    Dirty();
    fPrefs.DataImportSettings = settings;
  }
  void GetDataImportSettings(DataImportSettings* out) const override {
    if (out) *out = fPrefs.DataImportSettings;
  }
  void SetDataCharacterSet(tbxio_charset charset) override { Change(fPrefs.DataCharacterSet, charset); }
  tbxio_charset GetDataCharacterSet() const override { return fPrefs.DataCharacterSet; }

  short GetSuppressRedisplay() const override { return fPrefs.SuppressRedisplay; }
  void SetSuppressRedisplay(short on) override { Change(fPrefs.SuppressRedisplay, on); }
  short GetAutoUpdate() const override { return fPrefs.AutoUpdate; }
  void SetAutoUpdate(short on) override { Change(fPrefs.AutoUpdate, on); }
  tbx_keyselection GetKeySelectionMethod() const override { return fPrefs.KeySelectionMethod; }
  void SetKeySelectionMethod(tbx_keyselection m) override { Change(fPrefs.KeySelectionMethod, m); }
  // The text is converted again on each call and kept in fSearch, because the method returns a
  // reference. The next call overwrites what an earlier reference shows; copy the string to keep
  // it.
  const PMString& GetKeySelectionSearchString() const override {
    CopySysToPMString(fPrefs.KeySelectionSearchString, fSearch);
    return fSearch;
  }
  void SetKeySelectionSearchString(const PMString& s) override {
    Dirty();
    CopyPMToSysString(s, fPrefs.KeySelectionSearchString, int32_t(sizeof fPrefs.KeySelectionSearchString));
  }
  tbx_shortcutstype GetShortcutsType() const override { return fPrefs.ShortcutsType; }
  void SetShortcutsType(tbx_shortcutstype t) override { Change(fPrefs.ShortcutsType, t); }
  short GetAutoAddChange() const override { return fPrefs.AutoAddChange; }
  void SetAutoAddChange(short on) override { Change(fPrefs.AutoAddChange, on); }
  ozlog_level GetBatchLogLevel() const override { return fPrefs.BatchLogLevel; }
  // The setters for the log levels and the log creator skip Dirty(), so a change made through them
  // alone is not announced.
  void SetBatchLogLevel(ozlog_level l) override { fPrefs.BatchLogLevel = l; }
  ozlog_level GetLogLevel() const override { return fPrefs.LogLevel; }
  void SetLogLevel(ozlog_level l) override { fPrefs.LogLevel = l; }
  UInt32 GetLogCreator() const override { return fPrefs.LogCreator; }
  void SetLogCreator(UInt32 c) override { fPrefs.LogCreator = c; }
  short GetIgnorePictures() const override { return fPrefs.IgnorePictures; }
  void SetIgnorePictures(short on) override { Change(fPrefs.IgnorePictures, on); }
  short GetIgnoreHiddenLayers() const override { return fPrefs.IgnoreHiddenLayers; }
  void SetIgnoreHiddenLayers(short on) override { Change(fPrefs.IgnoreHiddenLayers, on); }
  short GetFuzzyPicLookup() const override { return fPrefs.FuzzyPicLookup; }
  void SetFuzzyPicLookup(short on) override { Change(fPrefs.FuzzyPicLookup, on); }
  short GetCreateRecords() const override { return fPrefs.CreateRecords; }
  void SetCreateRecords(short on) override { Change(fPrefs.CreateRecords, on); }
  tbxio_datakind GetDataSourceKind() const override { return fPrefs.DataSourceKind; }
  void SetDataSourceKind(tbxio_datakind k) override { Change(fPrefs.DataSourceKind, k); }
  tbxio_datakind GetDataDestinationKind() const override { return fPrefs.DataDestinationKind; }
  void SetDataDestinationKind(tbxio_datakind k) override { Change(fPrefs.DataDestinationKind, k); }
  int32 GetPictureSearchLevels() const override { return fPrefs.PictureSearchLevels; }
  void SetPictureSearchLevels(int32 n) override { Change(fPrefs.PictureSearchLevels, n); }
  short GetDisableInteractiveUpdate() const override { return fPrefs.DisableInteractiveUpdate; }
  void SetDisableInteractiveUpdate(short on) override { Change(fPrefs.DisableInteractiveUpdate, on); }
  tbx_warnlevel GetWarningLevel() const override { return fPrefs.WarningLevel; }
  void SetWarningLevel(tbx_warnlevel l) override { Change(fPrefs.WarningLevel, l); }

  // The result is not needed: after a failed read fPrefs still holds what it had, which is the
  // defaults for a newly made object.
  void ReadWrite(IPMStream* s, ImplementationID) {
    if constexpr (kPersist) XferPrefs(s, &fPrefs);
  }

 private:
  // Must run before the field is touched, since the host has to learn of a change while the old
  // state is still there. For the command's object it does nothing.
  void Dirty() {
    if constexpr (kPersist) this->PreDirty(kTabulonPersistPrefsDataImpl);
  }
  template <class F, class V>
  void Change(F& field, V v) {
    // There is no test for an equal value: setting a field to what it already holds is announced
    // too.
    Dirty();
    field = F(v);
  }

  tbxprefs fPrefs;  // PrefsData: filled by whoever makes the command
  mutable PMString fSearch;
};

using PersistPrefsData = PrefsDataT<true>;
using PrefsData = PrefsDataT<false>;

// Sets the session preferences from its own IPrefsData, keeping the previous record.
class SetPrefsCmd : public OzWorkspaceDataCmd<IPrefsData> {
 public:
  // Gives fPrevious a defined content until Keep() fills it.
  explicit SetPrefsCmd(K2Boss* boss) : OzWorkspaceDataCmd(boss, IID_IPREFSDATA, kTabulonPrefsChangedMessage) {
    tbxprefs::init_defaults(&fPrevious);
  }
  PMString* CreateName() override { return new PMString("43A1cSetPrefs"); }

 private:
  void Keep(const IPrefsData& target) override { target.Copy(&fPrevious); }
  void Restore(IPrefsData& target) override { target.Set(fPrevious); }
  // Replaces the whole record, not just the edited fields. The command's data must therefore be
  // complete, which is why Init() starts from a full copy.
  bool Apply(IPrefsData& target, const IPrefsData& mine) override {
    target.Set(&mine);
    return true;
  }
  tbxprefs fPrevious;
};

}  // namespace

void RegisterPrefs(PluginID owner) {
  using M = K2ObjectModel;
  RegisterCommandClass<SetPrefsCmd>(kSetPrefsCmdBoss, kTabulonSetPrefsCmdImpl,
                                    K2Impl<PrefsData>(IID_IPREFSDATA, kTabulonPrefsDataImpl), owner);
  // The ID given here must be the one Dirty() passes to PreDirty. Both objects answer to the same
  // interface ID, one on the command and one on the session workspace.
  M::RegisterAddIn(kSessionWorkspaceBoss, {K2Impl<PersistPrefsData>(IID_IPREFSDATA, kTabulonPersistPrefsDataImpl)}, owner);
}

}  // namespace tabulon

IPrefsData* TabulonPrefsUtils::QueryCurrent() {
  return static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA));
}

// Starts from the session's settings, so fields the caller leaves alone keep their values. Without
// session preferences the null pointer makes Init() use the defaults.
TabulonPrefsUtils::SetPrefsCmdPtr::SetPrefsCmdPtr() {
  InterfacePtr<IPrefsData> current(QueryCurrent());
  Init(current.get());
}

TabulonPrefsUtils::SetPrefsCmdPtr::SetPrefsCmdPtr(const IPrefsData* from) { Init(from); }

void TabulonPrefsUtils::SetPrefsCmdPtr::Init(const IPrefsData* from) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
  InterfacePtr<IPrefsData> data(cmd, IID_IPREFSDATA);
  if (!data) return;
  tbxprefs r;
  if (from)
    from->Copy(&r);
  else
    tbxprefs::init_defaults(&r);
  data->Set(r);
  // Hands the reference over to fData instead of releasing it. It keeps the command alive after
  // cmd goes out of scope, and Process() finds the command again through it.
  fData = data.forget();
}

ErrorCode TabulonPrefsUtils::SetPrefsCmdPtr::Process() {
  if (!fData) return kFailure;
  InterfacePtr<IPrefsData> data(fData);
  // Cleared before the command runs, so it is processed at most once: a second call, such as the
  // one from the destructor, returns kFailure and changes nothing.
  fData = nullptr;
  InterfacePtr<ICommand> cmd(data, ICommand::kDefaultIID);
  return CmdUtils::ProcessCommand(cmd);
}

// Leaving the scope applies the settings if Process() was not called, also on an early return. The
// result is lost then; call Process() to learn of a failure.
TabulonPrefsUtils::SetPrefsCmdPtr::~SetPrefsCmdPtr() { Process(); }
