// The engine front over the InDesign host: the start and end of the engine with its
// globals, the engine's copy of the settings, choosing the data descriptor, opening and
// closing the interactive data snapshot through the user's file dialogs, the two parsing
// helpers of the Tagger palette and scripting, and one batch control file.
//
// Every function runs on the host's main thread; nothing here is re-entrant. Results are
// 1 for success and 0 for failure unless said otherwise; a quiet call runs inside its
// caller's log session.
#pragma once
#include <cstdint>

#include "catalog/tbxprefs.h"
#include "engine/tbx.h"
#include "engine/tbxd_util.h"
#include "engine/tbxd_walk.h"
#include "mac/MacTypes.h"

class OzFile;

// The engine's copy of the settings, tbx_settingsh (engine/tbxd_walk.h): a handle of one
// tbxprefs from tbx_init to tbx_exit.
// The log of batch sessions (interactive ones go to tbx_logstatep).
extern ozlog_state* tbx_logstatebatchp;
// The open interactive snapshot was opened with the partial-data option.
extern SInt16 tbx_snappartialdata;

// The record in tbx_settingsh; null before tbx_init.
tbxprefs* tbx_settings();

// Log-session titles of the front (the engine's message list).
enum : SInt16 {
  kTbxTitleUpdateDoc = 2,
  kTbxTitleUpdateData = 3,
  kTbxTitleChooseDD = 4,
  kTbxTitleBatch = 7,
  kTbxTitleOpenSnap = 11,
  kTbxTitleCloseSnap = 12,
};
// The custom areas of the snapshot dialogs (their items are the hooks' numbers).
constexpr SInt16 kTbxOpenSnapAreaID = 30350, kTbxCreateSnapAreaID = 30450;
// The engine's error texts (OzAlert's custom list).
constexpr SInt16 kTbxErrorList = 29570, kTbxErrorCount = 13;

// Makes every global: 1, or 0 at the first failure (nothing is freed then; tbx_exit does).
SInt16 tbx_init();
// Frees everything tbx_init and later calls made; afterwards no global is set.
void tbx_exit();
// The session's catalog preferences into tbx_settingsh, and the stored descriptor reference
// into tbx_ddtuplep. Without ODBC a source or destination kind of 1 becomes 0, and the
// preferences are changed to match.
void tbx_loadsettings();

// One update of the front document in one undo step ("43A1cUpDoc"): opcode 0 reads the
// data source of `kind` into the document, 2 writes the document into it. A source that is
// not open is opened for the update (a snapshot through its dialog, new with create; the
// ODBC connection through its login) and closed again after it; one that is open stays
// open. Without a front document the session says so and nothing is walked.
void tbx_updatedoc(tbxd_opcode opcode, tbxio_datakind kind, SInt16 create, SInt16 createrecords);

// Asks for a snapshot file (a new one with create) and opens it as tbx_iostates[0]; a
// cancelled dialog leaves everything as it was.
SInt16 tbx_opendatasnap(SInt16 create, SInt16 extractable, SInt16 quiet);
// Closes tbx_iostates[0] when it is open (writing its text back when it changed).
SInt16 tbx_closedatasnap(SInt16 quiet);
// Asks for a data-descriptor file and makes it current (the snapshot is closed first);
// with recordindocument the front document records the descriptor's data-set name.
SInt16 tbx_choosedd(SInt16 recordindocument);
// The descriptor dialog's predicate: files whose name begins with "(" are hidden.
bool tbx_chooseddfilefilter(const OzFile& file);

// Which part of a key the Tagger selects: the search character when asked and present
// (start at it, end after it), else by method: 0 (0, 32767), 1 (0, 0), 2 (32767, 32767),
// 3 start -1 and end untouched.
void tbx_computekeyselection(SInt16* start, SInt16* end, ConstStr255Param key, tbx_keyselection method,
                             SInt16 usesearch, UInt8 searchchar);
// A field text "name#n": 0 without "#" (the outputs untouched); 1 with the name before the
// last "#" and n; 2 when what follows it is no integer of at least 1.
SInt16 tbx_fieldparse(StringPtr name, int32_t* subfield, ConstStr255Param text);

// One batch control file (8-bit Mac text; a line ends at CR, LF or CR LF): line 1 is
// ignored, line 2 is the full path of a data snapshot whose records update the front
// document. 0 once the file was read, whatever came of the update (the batch log says);
// the error of opening it otherwise (-49 open for writing elsewhere, -54 locked). The file
// is opened for reading and writing without being emptied.
OSErr tbx_processbatchfile(const OzFile& file);
