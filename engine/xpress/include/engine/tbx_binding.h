// What the session log and the host-neutral engine ask of QuarkXPress (the InDesign build
// answers the same header name with its own forms, engine/log/forms).
#pragma once
#include <cstdint>

#include "engine/ozlog_forms.h"

// The page a box (or, with textpos >= 0, that offset of its story) lies on, named as the
// host shows it: the master's name on a master page, else the page's display name; false
// without a page (pasteboard, unplaced) or a box the host does not know.
bool tbxb_pagename(ozlog_item box, int32_t textpos, xchar* name);  // kOzLogParamSize units

// The front document's current layout name; false when no document is open.
bool tbxb_frontdocname(xchar* name);

// The summary dialog's window-action procedure, registered by the XTension at the code it
// gave ozlog_initialize. Its record's parameter is the session's ozlog_state.
SInt32 ozlog_reportwap(void* record);
