// The engine front's globals: what the plug-in shell's menus, scripts and palettes share
// with the engine between calls. All live on the host's main thread.
#pragma once
#include <cstdint>

#include "engine/tbxio.h"
#include "mac/MacTypes.h"

struct ozlog_state;
struct tbxdd_tuple;

// The current data descriptor, or null.
extern tbxdd_tuple* tbx_ddtuplep;
// The open data sources by kind: [0] the interactive snapshot, [1] the ODBC connection,
// [2] FileMaker, [3] FileMaker runtime; null when closed.
extern tbxio_state* tbx_iostates[4];
// The log of interactive sessions (null: sessions log nothing).
extern ozlog_state* tbx_logstatep;
// Change hints for the Tagger palette's idle task.
extern uint32_t tbx_taggerchangehints;
constexpr uint32_t kTbxHintDescriptor = 0x10;  // the data descriptor was replaced or dropped
constexpr uint32_t kTbxHintDataSource = 0x20;  // a data source was opened or closed (or tried)
// The ODBC driver-manager library found first; empty until found.
extern Str255 tbx_defaultodbclibnamecache;

// Log-session titles of the front (the engine's message list).
enum : SInt16 { kTbxTitleOpenODBC = 188, kTbxTitleCloseODBC = 189 };
