// The tagged-text plug-in's settings: the record sigiloprefs, the session's copy of it
// (PersistPrefs on the session workspace, interface ISigilumPrefs), the command that changes
// it (SetPrefsCmd, undoable) and the preferences panel's controller.
//
// Stream form of PersistPrefs (ReadWrite; one operation reads and writes; booleans are the
// host stream's 8-bit transfers):
//   items 1-8   8 booleans   flags0 bits 0..7
//   items 9-11  3 booleans   flags1 bits 0..2
//   item 12     boolean      reserved: written false, read and ignored
//   item 13     int32        count of file types (1..4 once read)
//   item 14..   count host strings (PMString's stream form: translatable flag, int32 unit
//               count, the units), each the four bytes of one type code in memory order, so
//               "TEXT" on a little-endian machine is the string "TXET"
// Reading keeps at most four types, however many the stream holds, and zeroes those past
// the count; a stream that breaks off leaves the record as it was.
#pragma once
#include <cstdint>

#include "indesign/IDialog.h"
#include "indesign/IPMUnknown.h"
#include "tags/SigiloID.h"

class IPMStream;

struct sigiloprefs {
  uint8_t flags0;       // kSigilo... option bits of imports and exports
  uint8_t flags1;       // bits 0, 1 reserved (kept); bit 2 keep undo on during an import
  uint8_t pad[2];       // zero
  int32_t count;        // file types in use, 1..4
  uint32_t types[4];    // four-character codes offered by the import dialog; the first 'TEXT'
};
static_assert(sizeof(sigiloprefs) == 24, "settings record");

enum : uint8_t {
  kSigiloQuotes = 0x01,       // typographer's quotes
  kSigiloInterpret = 0x02,    // interpret tags
  kSigiloInsertErrors = 0x04,  // error messages into the text
  kSigiloFreezeViews = 0x08,
  kSigiloDeleteFile = 0x10,    // delete the tag file after a successful import
  kSigiloNoHeader = 0x20,      // export without header and style definitions
  kSigiloNoMerge = 0x40,       // export without tag merging
  kSigiloNoDefaults = 0x80,    // export without default values
  kSigiloKeepUndo = 0x04,      // flags1
};
constexpr uint32_t kSigiloTextType = 0x54455854;  // 'TEXT'

// Defaults. A record already in use keeps its reserved bit 0 of flags1 (reinitialised);
// a new one starts all zero.
void sigilo_initprefs(sigiloprefs* prefs, bool reinitialise = false);
// The settings one import or export runs with (copied from the caller's at its start).
extern sigiloprefs sigilo_settings;

class ISigilumPrefs : public IPMUnknown {
 public:
  static constexpr PMIID kDefaultIID = IID_ISIGILUMPREFS;
  virtual void assign(const ISigilumPrefs* other) = 0;
  virtual void assign(const sigiloprefs& record) = 0;
  virtual void copy(sigiloprefs* out) const = 0;
};

// The session's preferences (counted), null without them.
ISigilumPrefs* QuerySigilumPrefs();
// Copies the session's preferences; false (out unchanged) when there are none.
bool sigilo_getprefs(sigiloprefs* out);
// The stream form above; false when a read broke off.
bool sigilo_xferprefs(IPMStream* stream, sigiloprefs* record);
// Processes a SetPrefsCmd with the record: the host's result.
ErrorCode sigilo_setprefs(const sigiloprefs& record);

// The preferences panel's controller (resource 15030).
class PrefsPanelController : public CDialogController {
 public:
  using CDialogController::CDialogController;
  void InitializeDialogFields() override;
  void ApplyDialogFields(const WidgetID& widget) override;
};

namespace sigilo {
void RegisterPrefs(PluginID owner);
}
