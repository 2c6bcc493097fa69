// The engine front over the InDesign host: its globals, start and end, settings, the
// descriptor and snapshot dialogs, and the Tagger's parsing helpers.
#include "engine/tbx_front.h"

#include <cstring>
#include <optional>

#include "catalog/IPrefsData.h"
#include "engine/XClasses.h"
#include "engine/ozlog.h"
#include "engine/tbx_odbclogin.h"
#include "engine/tbxdd.h"
#include "engine/tbxdd_doc.h"
#include "engine/tbxio_fm.h"
#include "engine/tbxio_snap.h"
#include "engine/tbxmsg.h"
#include "indesign/ICommand.h"
#include "indesign/IApplication.h"
#include "indesign/IDocument.h"
#include "mac/Appearance.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oz/OzFile.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/OzFileDialog.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzTextStream.h"
#include "oz/OzStringUtils.h"
#include "oz/tstring.h"

// Made by tbx_init and freed by tbx_exit. tbx_processbatchfile opens its sessions on it with the
// settings' BatchLogLevel, so a batch run does not share the state, or the level, of the
// interactive log.
ozlog_state* tbx_logstatebatchp = nullptr;
// Set by tbx_opendatasnap from the dialog's check box and cleared by tbx_closedatasnap.
// tbx_updatedoc reads it to decide whether a snapshot update walks with kTbxdWalkPartialData.
SInt16 tbx_snappartialdata = 0;

namespace {

// The check boxes of the open-snapshot dialog, and write-back on closing.
SInt16 tbx_extractable = 0;
// These three statics carry the choices between tbx_opendatasnap and the dialog hooks: it sets
// them before the dialog, the hooks flip them on clicks, and it reads them once the dialog is
// accepted.
SInt16 tbx_partialdata = 0;
SInt16 tbx_createsnaponclose = 1;

constexpr SInt16 kTbxPromptList = 29560, kTbxCreateTextList = 29580;
constexpr SInt16 kLogTexts = 29600, kLogDialog = 30250, kLogMessages = 29590, kLogBaseName = 1;
constexpr OSType kSnapCreator = OzFourCC("OZTQ");

// Cleared to zero, and null when memory is short. The block comes from NewPtrClear, so tbx_exit
// gives it back with DisposePtr, not delete.
ozlog_state* NewLogState() { return reinterpret_cast<ozlog_state*>(NewPtrClear(sizeof(ozlog_state))); }

void StartSession(ozlog_state* log, SInt16 title, ozlog_level level) {
  const tbxprefs* s = tbx_settings();
  ozlog_startsession(log, title, 0, level, s ? OSType(s->LogCreator) : kTbxDefaultLogCreator);
}
void StartSession(SInt16 title) { StartSession(tbx_logstatep, title, tbx_settings() ? tbx_settings()->LogLevel : kOzLogLevel0); }

// Open-snapshot area: 0 partial data, 1 extractable, 2 do not write back (only while
// extractable).
class COpenSnapFileHook : public OzFileDialogHook {
 public:
  void OnDialogInit() override {
    SetButton(0, tbx_partialdata);
    SetButton(1, tbx_extractable);
    // The box says "do not write back" while the variable says "write back", so it is inverted
    // each time it is shown.
    SetButton(2, !tbx_createsnaponclose);
    EnableItem(2, tbx_extractable != 0);
  }
  // Item numbers arrive with the dialog's own items in front; subtracting the offset gives the
  // area's numbering. Turning extractable off only disables box 2: tbx_createsnaponclose keeps its
  // value.
  void OnDialogItemEvent(int item) override {
    switch (item - GetItemOffset()) {
      case 0:
        tbx_partialdata = !tbx_partialdata;
        SetButton(0, tbx_partialdata);
        break;
      case 1:
        tbx_extractable = !tbx_extractable;
        SetButton(1, tbx_extractable);
        EnableItem(2, tbx_extractable != 0);
        break;
      case 2:
        tbx_createsnaponclose = !tbx_createsnaponclose;
        SetButton(2, !tbx_createsnaponclose);
        break;
    }
  }
};

// Create-snapshot area: 0 do not write back.
class CCreateSnapFileHook : public OzFileDialogHook {
 public:
  void OnDialogInit() override { SetButton(0, !tbx_createsnaponclose); }
  void OnDialogItemEvent(int item) override {
    if (item - GetItemOffset() != 0) return;
    tbx_createsnaponclose = !tbx_createsnaponclose;
    SetButton(0, !tbx_createsnaponclose);
  }
};

void Prompt(Str255 out, SInt16 list, SInt16 index) {
  out[0] = 0;
  GetIndString(out, list, index);
}

}  // namespace

namespace {

// The front document as the walker takes it; empty without one.
OzRef<XDocument> QueryFrontDocument() {
  // The host document gives only its database; the IDocument is found at that database's root UID.
  // QueryDoc's result is the caller's to release, which the OzRef takes over.
  IDataBase* db = nullptr;
  if (OzRef<OzDocument> front{OzApplication::QueryCurDoc()}) db = front->GetDataBase();
  if (!db) return {};
  InterfacePtr<IDocument> doc(db, db->GetRootUID(), IDocument::kDefaultIID);
  return OzRef<XDocument>(XApplication::QueryDoc(doc));
}

// Walks every spread of the document in one command sequence, its views frozen when the
// settings ask.
void WalkDocument(XDocument* doc, tbxd_opcode opcode, UInt16 flags, tbxio_state* source, tbxio_state* destination,
                  ozlog_state* log) {
  const tbxprefs* s = tbx_settings();
  // Read once, so that the thaw at the end matches the freeze even if the settings change during
  // the walk.
  const bool freeze = s && s->SuppressRedisplay;
  if (freeze) doc->FreezeViews(true);
  {
    // The inner block ends the command sequence before the views are thawed. Spreads count from 0:
    // a document of 3 is walked from 0 to 2.
    PMString name("43A1cUpDoc");
    CmdUtils::SequenceContext step(&name);
    long count = 0;
    tbxd_walkdocument(doc, 1, 0, long(doc->GetDocumentSpreadCount()) - 1, nullptr, opcode, flags, tbx_ddtuplep, source,
                      destination, log, &count);
  }
  if (freeze) doc->FreezeViews(false);
}

}  // namespace

// The pointer leads into the handle's block, so it is good only while the handle is neither
// resized nor disposed of. Fetch it again rather than keep it.
tbxprefs* tbx_settings() { return tbx_settingsh ? reinterpret_cast<tbxprefs*>(*tbx_settingsh) : nullptr; }

// The order matters: both log states exist before the FileMaker states, which are handed
// tbx_logstatep, and OzAlert is started before its error list is registered. A failure returns at
// once with the earlier pieces still in their globals, where tbx_exit finds them.
SInt16 tbx_init() {
  tbx_taggerchangehints = 0;
  tbx_logstatep = nullptr;
  tbx_logstatebatchp = nullptr;
  tbx_settingsh = NewHandleClear(sizeof(tbxprefs));
  if (!tbx_settingsh) return 0;
  if (!(tbx_logstatep = NewLogState()) || !(tbx_logstatebatchp = NewLogState())) return 0;
  OzAlert::Init();
  if (!OzAlert::RegisterErrors(kTbxErrorList, kTbxErrorCount)) return 0;
  ozlog_initialize(kLogTexts, kLogDialog, kLogMessages, kLogBaseName);
  if (!tbxio_createstatefilemaker(&tbx_iostates[kTbxioFileMaker], 0, tbx_logstatep) ||
      !tbxio_createstatefilemaker(&tbx_iostates[kTbxioFileMakerRuntime], 1, tbx_logstatep))
    return 0;
  return XSelectionMgr::GrabInstance() ? 1 : 0;
}

// The data source states go first, because deleting one takes the descriptor, which must still
// exist. They get a null log, so nothing is logged to a session here. Pointers are tested and then
// nulled, so this also works after a tbx_init that stopped halfway.
void tbx_exit() {
  for (tbxio_state*& state : tbx_iostates)
    if (state) tbxio_deletestate(&state, tbx_ddtuplep, nullptr);
  tbxdd_deletetuple(&tbx_ddtuplep);
  OzAlert::Deinit();
  for (ozlog_state** log : {&tbx_logstatep, &tbx_logstatebatchp}) {
    if (*log) DisposePtr(reinterpret_cast<Ptr>(*log));
    *log = nullptr;
  }
  if (tbx_settingsh) DisposeHandle(tbx_settingsh);
  tbx_settingsh = nullptr;
  tbx_snappartialdata = 0;
  tbx_taggerchangehints = 0;
  OzSelectionMgr::DeleteInstance();
}

void tbx_loadsettings() {
  tbxprefs* s = tbx_settings();
  if (!s) return;
  InterfacePtr<IPrefsData> prefs(static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA)));
  if (prefs) prefs->Copy(s);
  // Thawed into a local first: the current descriptor is replaced only when the result is 1, and
  // otherwise stays current while whatever was made is deleted.
  tbxdd_tuple* thawed = nullptr;
  if (tbxdd_thawtuple(&thawed, nullptr) == 1) {
    tbxdd_deletetuple(&tbx_ddtuplep);
    tbx_ddtuplep = thawed;
  } else {
    tbxdd_deletetuple(&thawed);
  }
  if (tbx_allowodbc()) return;
  if (s->DataSourceKind == kTbxioODBC) s->DataSourceKind = kTbxioSnapshot;
  if (s->DataDestinationKind == kTbxioODBC) s->DataDestinationKind = kTbxioSnapshot;
  // When the preferences already hold these kinds no command is run, which spares the user an
  // empty undo step.
  if (!prefs || (prefs->GetDataSourceKind() == s->DataSourceKind &&
                 prefs->GetDataDestinationKind() == s->DataDestinationKind))
    return;
  // The preferences follow, through the settings command (one undoable step).
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kSetPrefsCmdBoss));
  InterfacePtr<IPrefsData> data(cmd, IID_IPREFSDATA);
  if (!cmd || !data) return;
  // The command's data starts as a copy of all current preferences and then gets the two kinds, so
  // the other settings come through unchanged.
  data->Set(prefs.get());
  data->SetDataSourceKind(s->DataSourceKind);
  data->SetDataDestinationKind(s->DataDestinationKind);
  // A failure is cleared, since a global error code left standing would make the host's later
  // commands fail. The engine's copy keeps the changed kinds either way.
  if (CmdUtils::ProcessCommand(cmd) != kSuccess) ErrorUtils::PMClearGlobalErrorCode();
}

// With nothing open this succeeds without starting a log session or setting a hint. When quiet,
// messages go to the session the caller has already started.
SInt16 tbx_closedatasnap(SInt16 quiet) {
  if (!tbx_iostates[kTbxioSnapshot]) return 1;
  std::optional<OzWaitCursor> busy;
  if (!quiet) {
    StartSession(kTbxTitleCloseSnap);
    busy.emplace();
  }
  tbxio_deletestate(&tbx_iostates[kTbxioSnapshot], tbx_ddtuplep, tbx_logstatep);
  busy.reset();
  if (!quiet) ozlog_endsession(tbx_logstatep, 0, nullptr);
  tbx_snappartialdata = 0;
  tbx_taggerchangehints |= kTbxHintDataSource;
  return 1;
}

SInt16 tbx_opendatasnap(SInt16 create, SInt16 extractable, SInt16 quiet) {
  // Every call starts with write-back on and partial data off; choices from an earlier dialog are
  // not carried over.
  tbx_createsnaponclose = 1;
  tbx_partialdata = 0;
  tbx_extractable = extractable;
  OzFileFilterList filters(kSnapCreator);
  // Pascal strings: the first byte is the length, 0x13 = 19 for "Data Snapshot Files". The literal
  // is split after it because "D" is a hex digit and would otherwise be read as part of the
  // escape.
  filters.Append(OzFileFilter(OzFourCC("TEXT"), reinterpret_cast<ConstStr255Param>("\x13" "Data Snapshot Files"),
                              reinterpret_cast<ConstStr255Param>("\x11*.tsv;*.csv;*.txt")));
  Str255 prompt;
  OzFile chosen;
  if (create) {
    Prompt(prompt, kTbxCreateTextList, 15);
    const tbxprefs* s = tbx_settings();
    // 9 is the tab character; the delimiter in the import settings picks the suggested file name.
    const bool tabs = s && s->DataImportSettings.mFieldDelimiter == 9;
    CCreateSnapFileHook hook;
    OzPutFileDialog dialog(prompt, nullptr, reinterpret_cast<ConstStr255Param>(tabs ? "\x08" "Data.tsv" : "\x08" "Data.csv"),
                           0, &filters, kTbxCreateSnapAreaID, &hook);
    if (!dialog.DoModal() || !dialog.GetReply().mValid) return 0;
    chosen = dialog.GetReply().mFile;
    // The user may have picked an existing file to replace; it is removed so that Create can make
    // a new one with the right creator and type.
    if (chosen.exists()) chosen.Delete();
    if (OSErr e = chosen.Create(kSnapCreator, OzFourCC("TEXT"), 0)) {
      OzAlert::GiveError(e);
      return 0;
    }
  } else {
    Prompt(prompt, kTbxPromptList, 6);
    COpenSnapFileHook hook;
    OzGetFileDialog dialog(prompt, nullptr, nullptr, nullptr, 0, &filters, kTbxOpenSnapAreaID, &hook);
    if (!dialog.DoModal() || !dialog.GetReply().mValid) return 0;
    chosen = dialog.GetReply().mFile;
  }
  // The old snapshot is closed only now, so a cancelled dialog or a failed Create leaves it open.
  // Closing clears tbx_snappartialdata, so the new value must be set after it.
  tbx_closedatasnap(quiet);
  tbx_snappartialdata = tbx_partialdata;
  std::optional<OzWaitCursor> busy;
  if (!quiet) {
    StartSession(kTbxTitleOpenSnap);
    busy.emplace();
  }
  const tbxprefs* s = tbx_settings();
  OzDataImportOptions options = s ? s->DataImportSettings : OzDataImportOptions{};
  SInt16 opened = tbxio_createstatesnap(&tbx_iostates[kTbxioSnapshot], chosen, nullptr, tbx_extractable,
                                        tbx_createsnaponclose, options, s ? s->DataCharacterSet : kTbxioMacRoman,
                                        tbx_ddtuplep, tbx_logstatep);
  busy.reset();
  if (!quiet) ozlog_endsession(tbx_logstatep, 0, nullptr);
  tbx_taggerchangehints |= kTbxHintDataSource;
  return opened;
}

bool tbx_chooseddfilefilter(const OzFile& file) {
  const HFSUniStr255& name = file.GetName();
  return !(name.length > 0 && name.unicode[0] == '(');
}

SInt16 tbx_choosedd(SInt16 recordindocument) {
  OzFileFilterList filters(kSnapCreator);
  filters.Append(OzFileFilter(OzFourCC("TEXT"), reinterpret_cast<ConstStr255Param>("\x15" "Data Descriptor Files"),
                              reinterpret_cast<ConstStr255Param>("\x0A*.dd;*.txt")));
  Str255 prompt;
  Prompt(prompt, kTbxPromptList, 7);
  OzFile current;
  Str255 currentName;
  currentName[0] = 0;
  if (tbx_ddtuplep && tbx_ddtuplep->folder) {
    current = *tbx_ddtuplep->folder;
    tstring n(tbx_ddtuplep->name, ucslen(tbx_ddtuplep->name));
    // A Pascal string's length byte holds at most 255, so a longer name is cut for the dialog.
    n.copy_sysstr(currentName, n.length() > 255 ? 255 : n.length(), 0);
  }
  OzGetFileDialog dialog(prompt, tbx_chooseddfilefilter, current.GetName().length ? &current : nullptr,
                         currentName[0] ? currentName : nullptr, 0, &filters);
  if (!dialog.DoModal() || !dialog.GetReply().mValid) return 0;
  const OzFile& file = dialog.GetReply().mFile;
  OzFile folder;
  if (OSErr e = folder.SetToParentFolderOf(file)) {
    OzAlert::GiveError(e);
    return 0;
  }
  UniChar name[256];
  const HFSUniStr255& n = file.GetName();
  // HFSUniStr255 has a length and no end mark. At most 255 units are copied, which leaves room in
  // the 256 for the closing zero.
  const int32_t units = n.length < 255 ? n.length : 255;
  std::memcpy(name, n.unicode, size_t(units) * sizeof(UniChar));
  name[units] = 0;

  // The snapshot must close while the old descriptor still exists, since tbxio_deletestate is
  // given it.
  tbx_closedatasnap(0);
  if (tbx_ddtuplep) {
    tbxdd_deletetuple(&tbx_ddtuplep);
    // Set here already, because the old descriptor is gone from this point even if the new one
    // cannot be made.
    tbx_taggerchangehints |= kTbxHintDescriptor;
  }
  StartSession(kTbxTitleChooseDD);
  const unsigned char noMap[1] = {0};
  SInt16 made = tbxdd_createtuple(&tbx_ddtuplep, folder, name, nullptr, noMap, 0, tbx_logstatep);
  if (made == 1) {
    tbx_taggerchangehints |= kTbxHintDescriptor;
    if (recordindocument) tbxdd_setdocset(tbx_ddtuplep);
    // Stores the reference that tbx_loadsettings thaws to make this descriptor current again.
    tbxdd_freezetuple(nullptr, tbx_ddtuplep, tbx_logstatep);
  }
  ozlog_endsession(tbx_logstatep, 0, nullptr);
  return made == 1 ? 1 : 0;
}

void tbx_computekeyselection(SInt16* start, SInt16* end, ConstStr255Param key, tbx_keyselection method,
                             SInt16 usesearch, UInt8 searchchar) {
  *start = -1;
  // Offsets lie between characters, counted from 0, while Pascal strings count from 1. In "AB*C"
  // the "*" is at i = 3, giving start 2 and end 3. If the character is not in the key, the method
  // below decides.
  if (usesearch && key)
    for (int32_t i = 1; i <= key[0]; i++)
      if (key[i] == searchchar) {
        *start = SInt16(i - 1);
        *end = SInt16(i);
        return;
      }
  switch (method) {
    // 32767 is the largest SInt16 and stands for the end of the key, whatever its length.
    case 0: *start = 0, *end = 32767; break;
    case 1: *start = 0, *end = 0; break;
    case 2: *start = 32767, *end = 32767; break;
    default: break;
  }
}

SInt16 tbx_fieldparse(StringPtr name, int32_t* subfield, ConstStr255Param text) {
  int32_t hash = 0;
  // Searching from the right lets the name itself hold a "#": "a#b#3" gives hash = 4, the name
  // "a#b" and the number 3.
  for (int32_t i = text[0]; i >= 1 && !hash; i--)
    if (text[i] == '#') hash = i;
  if (!hash) return 0;
  name[0] = UInt8(hash - 1);
  std::memmove(name + 1, text + 1, size_t(hash - 1));
  Str255 rest;
  rest[0] = UInt8(text[0] - hash);
  std::memcpy(rest + 1, text + hash + 1, rest[0]);
  int32_t n = 0;
  // By now the name has been written, so a result of 2 leaves name changed and *subfield
  // untouched; "x#0" ends here.
  if (!OzStringUtils::SysStringToInt(&n, rest) || n < 1) return 2;
  *subfield = n;
  return 1;
}

OSErr tbx_processbatchfile(const OzFile& file) {
  OzFileStreamAgent agent;
  agent.fileopen(file, kOzOpenRead | kOzOpenWrite, 0);
  // ioErr stands in when the agent reports no error of its own, so a file that did not open never
  // returns noErr.
  if (!agent.IsOpen()) return agent.GetLastError() ? agent.GetLastError() : OSErr(ioErr);
  const tbxprefs* s = tbx_settings();
  ozlog_state* log = tbx_logstatebatchp;
  StartSession(log, kTbxTitleBatch, s ? s->BatchLogLevel : kOzLogLevel0);
  OzTextStream in(&agent, kOzTextEncodingMacRoman, kOzStreamText);
  UniChar line[256];
  int32_t number = 1;
  for (; number <= 2; number++) {
    in.getline(line, 256, 13);
    // A last line without its end is a line; one too long for the buffer is not.
    if (in.gcount() == 0 || (in.fail() && !in.eof())) break;
  }
  OzRef<OzDocument> doc;
  if (number <= 2) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgBatchLineMissing, "dd", number, int32_t(in.eof() && !in.bad() && in.gcount() == 0 ? eofErr : paramErr));
  } else {
    OzFile data;
    OSErr err = data.set(line);
    if (err) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgBatchBadDataPath, "ud", line, int32_t(err));
    } else if (!(doc = OzRef<OzDocument>(OzApplication::QueryCurDoc()))) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNoDocument, "");
    } else if (!tbx_ddtuplep || !tbx_ddtuplep->valid || tbx_ddtuplep->fieldcount <= 0) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNoDescriptorChosen, "");
    } else {
      OzWaitCursor busy;
      tbxio_state* source = nullptr;
      OzDataImportOptions options = s ? s->DataImportSettings : OzDataImportOptions{};
      // The snapshot gets a local state, so one the user has open in tbx_iostates stays as it is.
      // It is opened neither extractable nor with write-back: this run only reads the data file.
      if (tbxio_createstatesnap(&source, data, nullptr, 0, 0, options, s ? s->DataCharacterSet : kTbxioMacRoman,
                                tbx_ddtuplep, log) == 1) {
        if (OzRef<XDocument> front = QueryFrontDocument())
          WalkDocument(front.get(), kTbxdUpdateDocument, kTbxdWalkPartialData, source, nullptr, log);
        tbxio_deletestate(&source, tbx_ddtuplep, log);
      }
    }
  }
  doc.reset();
  agent.close();
  ozlog_endsession(log, 0, nullptr);
  return noErr;
}

void tbx_updatedoc(tbxd_opcode opcode, tbxio_datakind kind, SInt16 create, SInt16 createrecords) {
  StartSession(opcode == kTbxdUpdateDocument ? kTbxTitleUpdateDoc : kTbxTitleUpdateData);
  // Checked before kind is used as an index into tbx_iostates.
  const bool known = kind >= kTbxioSnapshot && kind < kTbxioKindCount;
  bool openedHere = false;
  if (known && !tbx_iostates[kind]) {
    if (kind == kTbxioSnapshot)
      tbx_opendatasnap(create, opcode == kTbxdUpdateData ? 1 : 0, 1);
    else if (kind == kTbxioODBC)
      tbx_openodbcconn(1);
    // Judged by the state itself, not by a result: after a cancelled dialog or login it is still
    // null, so nothing is walked and nothing is closed below.
    openedHere = tbx_iostates[kind] != nullptr;
  }
  OzRef<XDocument> doc = known && tbx_iostates[kind] ? QueryFrontDocument() : OzRef<XDocument>();
  // Logged only when the data source is open; after a cancelled dialog the session ends without
  // this message.
  if (known && tbx_iostates[kind] && !doc) ozlog_log(tbx_logstatep, kOzLogLevel5, nullptr, -1, -1, kMsgNoDocument, "");
  if (doc) {
    UInt16 flags = 0;
    if (opcode == kTbxdUpdateDocument && kind == kTbxioSnapshot && tbx_snappartialdata) flags = kTbxdWalkPartialData;
    if (opcode == kTbxdUpdateData && createrecords) flags = kTbxdWalkCreateRecords;
    const tbxprefs* s = tbx_settings();
    // Both ends of the walk come from the kinds in the settings, and `kind` steps in only when a
    // settings kind is out of range or there are no settings. What is opened, closed and flagged
    // follows `kind`.
    tbxio_state* source = s && s->DataSourceKind >= 0 && s->DataSourceKind < kTbxioKindCount
                              ? tbx_iostates[s->DataSourceKind] : tbx_iostates[kind];
    tbxio_state* destination = s && s->DataDestinationKind >= 0 && s->DataDestinationKind < kTbxioKindCount
                                   ? tbx_iostates[s->DataDestinationKind] : tbx_iostates[kind];
    WalkDocument(doc.get(), opcode, flags, source, destination, tbx_logstatep);
    doc.reset();
  }
  // Only a source opened by this call is closed, quietly, because this function's log session is
  // still running.
  if (openedHere) {
    if (kind == kTbxioSnapshot) tbx_closedatasnap(1);
    else tbx_closeodbcconn(1);
  }
  ozlog_endsession(tbx_logstatep, 0, nullptr);
}
