// The host's registry of the other XTensions loaded beside ours, as far as an XTension
// binds them: an XTension publishes a function group under a group id, and another asks
// for the group id by the publisher's XTension id and has the host fill a handle with the
// group's operations (function pointers, in the publisher's order).
//
// The substitute knows the XTensions that tests and the host program register; the Index
// XTension (kXPIndexXTensionID) is registered from the start with a fake group whose first
// operation takes an index entry record and answers how many units it inserted.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 XPXTensionID;
typedef SInt32 XPFuncGroupID;
typedef void (*XPFuncPtr)();

constexpr XPXTensionID kXPIndexXTensionID = 0x444E49;  // 'DNI'

// The group id of an XTension: noErr, or fnfErr when no such XTension is loaded.
OSErr xtgetxtfuncgrpid(XPXTensionID xtension, XPFuncGroupID* group);
// Fills `handle` (resized to hold them) with the group's operations: noErr; paramErr for
// an unknown group or no handle; the publisher's error when it refuses; memFullErr.
OSErr xtfillfuncgroup(XPFuncGroupID group, Handle handle);

// Substitute controls.
enum class OzXPXTensionState { absent, present, refusesToFill };
// Registers (or replaces) an XTension with its operations; absent unregisters it.
void OzXPSetXTension(XPXTensionID xtension, OzXPXTensionState state, const std::vector<XPFuncPtr>& ops = {});
// The Index XTension fake: its state (present by default) and what its first operation saw.
void OzXPSetIndexXTension(OzXPXTensionState state);
SInt32 OzXPIndexEntriesAdded();          // calls of the add-entry operation since the reset
void OzXPSetIndexUnitsInserted(SInt32);  // what the add-entry operation answers (default 0)
void OzXPResetXTensions();               // only the Index and Layers XTensions, present; counters cleared

OZ_XP_API_END
