// Updates for host programs (ITabulonUpdate): a descriptor, a data source and a log session
// of the update's own around one walk of the document, in one undo step.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "CatalogInternal.h"
#include "catalog/IPrefsData.h"
#include "catalog/ITabulonUpdate.h"
#include "engine/XClasses.h"
#include "engine/ozlog.h"
#include "engine/tbx_front.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_fm.h"
#include "engine/tbxio_odbc.h"
#include "engine/tbxio_snap.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/K2Registry.h"
#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzFile.h"
#include "oz/OzRefCountedObject.h"
#include "oz/OzStringUtils.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace tabulon {

namespace {

constexpr OSType kLogCreator = OzFourCC("OZTQ");
// Session titles of the engine's message list.
constexpr SInt16 kTitleUpdateDocument = 2, kTitleUpdateData = 3;  // replace keys too

bool FileOf(const std::string& path, OzFile* file, bool folder) {
  if (path.empty()) return false;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (folder) {
    FSRef ref;
    if (OzFSRefFromPOSIXPath(p.c_str(), &ref) != noErr) return false;
    *file = OzFile(ref);
    return true;
  }
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  FSRef parent;
  if (leaf.empty() || OzFSRefFromPOSIXPath(dir.c_str(), &parent) != noErr) return false;
  std::u16string name = OzUTF8ToUTF16(leaf);
  if (name.size() > 255) return false;
  HFSUniStr255 uname{};
  uname.length = UInt16(name.size());
  std::memcpy(uname.unicode, name.data(), name.size() * sizeof(UniChar));
  *file = OzFile(parent, &uname);
  return true;
}

void PStr(const std::string& s, StringPtr out) {
  size_t n = s.size() < 255 ? s.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

// A map name given in UTF-8 as the descriptor's map names are held: a system string of at
// most 63 bytes. False when it needs more.
bool MapName(const std::string& utf8, StringPtr out) {
  PMString s(utf8.c_str());
  s.SetTranslatable(false);
  return CopyPMToSysString(s, out, 64);
}

// "?" in the descriptor: the value comes from the environment, never from a script line.
bool FromEnvironment(StringPtr value, const char* variable) {
  if (!(value[0] == 1 && value[1] == '?')) return true;
  const char* v = std::getenv(variable);
  if (!v) return false;
  PStr(v, value);
  return true;
}

std::string Utf8OfSys(const UInt8* bytes, size_t n) {
  tstring t;
  t.assign(bytes, tstring::size_type(n));
  return OzUTF16ToUTF8(t.data(), int32_t(t.length()));
}

class TabulonUpdate : public CPMUnknown<ITabulonUpdate> {
 public:
  using CPMUnknown::CPMUnknown;

  TabulonUpdateResult Update(IDataBase* db, const TabulonUpdateRequest& r) override {
    TabulonUpdateResult out;
    if (!db) {
      out.error = "no document";
      return out;
    }
    if (r.opcode < 0 || r.opcode > 2) {
      out.error = "no such update";
      return out;
    }
    if (r.spread >= 0 && !r.item.IsValid()) {
      // A spread the document lacks would walk nothing and look like an update of no links.
      OzRef<XDocument> doc(new XDocument(db));
      const long spreads = long(doc->GetDocumentSpreadCount());
      if (r.spread >= spreads) {
        out.error = "spread " + std::to_string(r.spread + 1) + " is beyond the document's " +
                    std::to_string(spreads) + " spread(s)";
        return out;
      }
    }
    OzFile ddfile, datafile;
    if (!FileOf(r.descriptor, &ddfile, false) || !ddfile.exists()) {
      out.error = "no data descriptor " + r.descriptor;
      return out;
    }
    if (r.kind == kTbxioSnapshot && (!FileOf(r.data, &datafile, false) || (!datafile.exists() && r.opcode != 2))) {
      out.error = "no data file " + r.data;
      return out;
    }
    Str255 map;
    if (!MapName(r.map, map)) {
      out.error = "the map name \"" + r.map + "\" is longer than 63 bytes";
      return out;
    }
    // The walk reads the engine's copy of the settings: preferences changed since the
    // start must count for this update too.
    tbx_loadsettings();
    tbxprefs settings;
    std::memset(static_cast<void*>(&settings), 0, sizeof settings);
    if (InterfacePtr<IPrefsData> prefs(static_cast<IPrefsData*>(QuerySessionPreferences(IID_IPREFSDATA))); prefs)
      prefs->Copy(&settings);

    ozlog_initialize(29600, 30250, 29590, 1);
    ozlog_state log;
    std::memset(static_cast<void*>(&log), 0, sizeof log);
    SInt16 title = r.opcode == 0 ? kTitleUpdateDocument : kTitleUpdateData;
    ozlog_startsession(&log, title, 0, kOzLogLevel0, kLogCreator);

    tbxdd_tuple* tuple = nullptr;
    tbxio_state* state = nullptr;
    OzFile folder;
    folder.SetToParentFolderOf(ddfile);
    UniChar name[256];
    ddfile.GetFileName(name, 256);
    UInt16 flags = r.flags;
    if (!tbxdd_createtuple(&tuple, folder, name, nullptr, map, r.opcode == 1 ? 1 : 0, &log)) {
      out.error = "the data descriptor " + r.descriptor + " could not be read";
    } else {
      switch (r.kind) {
        case kTbxioSnapshot:
          if (!datafile.exists()) {  // update data into a new snapshot: every record is new
            datafile.Create(kLogCreator, OzFourCC("TEXT"), 0);
            flags |= kTbxdWalkCreateRecords;
          }
          tbxio_createstatesnap(&state, datafile, nullptr, r.opcode == 2, 1, settings.DataImportSettings,
                                settings.DataCharacterSet, tuple, &log);
          break;
        case kTbxioODBC: {
          Str255 user, password, library;
          pstrcpyn(user, tuple->odbcuser, 256);
          pstrcpyn(password, tuple->odbcpassword, 256);
          tbxio_getodbclibname(tuple, library);
          if (FromEnvironment(user, "TBX_ODBC_USER") && FromEnvironment(password, "TBX_ODBC_PASSWORD"))
            tbxio_createstateodbc(&state, tuple, &log, tuple->odbcsource, user, password, library);
          else
            out.error = "the descriptor takes the ODBC login from TBX_ODBC_USER and TBX_ODBC_PASSWORD";
          std::memset(password, 0, sizeof password);
          break;
        }
        case kTbxioFileMaker:
          tbxio_createstatefilemaker(&state, 0, &log);
          break;
        default:
          out.error = "no such data source";
          break;
      }
    }
    if (state) {
      // An item whose walk a fatal error stopped (a record that could not be written) leaves
      // the walk going on with the next; the update as a whole did not do what it was asked.
      const int32_t fatalBefore = log.counters[kOzLogLevel5];
      const int32_t errorsBefore = log.counters[kOzLogLevel4] + fatalBefore;
      {
        OzRef<XDocument> held(new XDocument(db));  // released after the sequence ends
        XDocument* doc = held.get();
        PMString seqname("43A1cUpDoc");
        CmdUtils::SequenceContext seq(&seqname);
        if (r.item.IsValid()) {
          XPageItem item(OzPageItem(doc, r.item));
          if (r.start >= 0)
            out.walked = tbxd_walkselection(item, r.start, r.end, r.opcode, flags, tuple, state, state, &log, &out.count);
          else if (item.IsGroupItem())
            out.walked = tbxd_walkgroup(item, r.opcode, flags, tuple, state, state, &log, &out.count);
          else
            out.walked = tbxd_walkbox(item, r.opcode, flags, tuple, state, state, &log, &out.count);
        } else if (r.spread >= 0) {
          out.walked = tbxd_walkspread(doc, r.spread, r.opcode, flags, tuple, state, state, &log, &out.count);
        } else {
          out.walked = tbxd_walkdocument(doc, 1, 0, doc->GetDocumentSpreadCount() - 1, nullptr, r.opcode, flags,
                                         tuple, state, state, &log, &out.count);
        }
      }
      if (log.counters[kOzLogLevel5] != fatalBefore) out.walked = 0;
      out.errors = log.counters[kOzLogLevel4] + log.counters[kOzLogLevel5] - errorsBefore;
      // A snapshot is written back as it closes: a failure then is logged as fatal.
      const int32_t fatal = log.counters[kOzLogLevel5];
      tbxio_deletestate(&state, tuple, &log);
      if (r.kind == kTbxioSnapshot) out.closed = log.counters[kOzLogLevel5] == fatal;
    } else if (out.error.empty()) {
      out.error = "the data source could not be opened";
    }
    tbxdd_deletetuple(&tuple);
    Handle summary = nullptr;
    ozlog_endsession(&log, 1, &summary);
    if (summary) {
      out.summary = Utf8OfSys(reinterpret_cast<const UInt8*>(*summary), size_t(GetHandleSize(summary)));
      DisposeHandle(summary);
    }
    return out;
  }
};

}  // namespace

void RegisterUpdate(PluginID owner) {
  K2ObjectModel::RegisterAddIn(kSessionWorkspaceBoss, {K2Impl<TabulonUpdate>(IID_ITABULONUPDATE, kTabulonUpdateImpl)},
                               owner);
}

}  // namespace tabulon
