// Inside the catalog plug-in: registration of its parts and the stream forms of its
// persistent data (each also used by the tests on its own).
#pragma once
#include <string>

#include "catalog/tbxprefs.h"
#include "engine/tbxkeyfield.h"
#include "indesign/ICommand.h"
#include "indesign/IPMStream.h"
#include "indesign/K2Registry.h"
#include "indesign/PMString.h"
#include "mac/MacTypes.h"

class OzFile;

namespace tabulon {

// A command class: the command Cmd and the data interface it takes its parameters from
// (registrations it refuses name the caller's line).
template <class Cmd>
void RegisterCommandClass(ClassID boss, ImplementationID impl, K2ImplUse data, PluginID owner,
                          const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  K2ObjectModel::RegisterClass(boss, kInvalidClass, {K2Impl<Cmd>(ICommand::kDefaultIID, impl), data}, owner, file, line);
}

// Registers the implementations and classes of each part under the plug-in's id.
void RegisterPrefs(PluginID owner);
void RegisterLinkTags(PluginID owner);
void RegisterDocumentData(PluginID owner);
void RegisterLinkTagValues(PluginID owner);
void RegisterLinkMarkers(PluginID owner);
void RegisterSelectionSuites(PluginID owner);
void RegisterUpdate(PluginID owner);  // ITabulonUpdate on the session workspace
// All of the above: what the plug-in's Register does.
void RegisterAll(PluginID owner);
// The life-cycle services (start-up and shut-down, error strings) with the host's service
// registry, and the batch-folder task: only the module registers them.
void RegisterStartup(PluginID owner);

// The batch folder: the application's folder, then the product's folder and the batch
// folder by their string keys ("Tabulon", "43A1aj"; the keys themselves without the
// plug-in's table). The error of the last step that failed.
OSErr BatchFolder(OzFile* folder);
// The error code whose text a script update sets at run time, and that text (system bytes;
// a length of 0 empties it, and the error-string table's own text then answers).
constexpr ErrorCode kTabulonCustomError = 0x43A00;
void SetCustomError(const char* text, int32_t length);

// The settings stream (version 3 written). Reading fills *record only from a whole stream:
// a damaged one leaves the record as it was and gives false. The log levels, import word 8
// and the place option are never stored and keep their values.
bool XferPrefs(IPMStream* s, tbxprefs* record);

// The link tag's document stream: one word 0x40000002 for no tag, else version 2 (version 3
// when either extra string is set), the sub-field, the packed word and the strings. Reading
// a damaged stream gives false and leaves the item without a tag (its record untouched).
bool XferLinkTag(IPMStream* s, bool16* valid, tbx_keyfield2* tag);
// The snapshot form: the flag, then the extended record's bytes as they are.
bool SnapshotLinkTag(IPMStream* s, bool16* valid, tbx_keyfield2* tag);

// A wide string into a UTF-16 field of cap units (cut to cap-1, never inside a pair,
// terminated); a UTF-16 field out as a wide string.
void XferWideField(IPMStream* s, UniChar* field, int32_t cap);
// A byte-string field (system encoding) as a wide string. Reading: a text that does not
// fit cap-1 bytes leaves the field empty, or, with cut, keeps its first cap-1 bytes.
void XferSysFieldAsWide(IPMStream* s, StringPtr field, int32_t cap, bool cut);

// The value text of a link tag (tagged text, attribute descriptions): plain, or with every
// punctuation character escaped once more for a tag stream.
void BuildTagValue(PMString* out, const tbx_keyfield& tag, bool escapeAll);
// Parses a plain value text into *out (untouched on failure): 0, or 1 no comma after the
// flags, 2 a sub-field outside 1 to 32767, 3 any other syntax error.
int32 ParseTagValue(const PMString& value, tbx_keyfield* out);

}  // namespace tabulon
