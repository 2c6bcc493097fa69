// The host's registry of the other XTensions loaded beside ours, as far as an XTension
// binds them: an XTension publishes a function group under a group id, and another asks
// for the group id by the publisher's XTension id and has the host fill a handle with the
// group's operations (function pointers, in the publisher's order).
//
// The substitute knows the XTensions that tests and the host program register; the Index
// XTension (kXPIndexXTensionID) is registered from the start. Its group has two operations:
// the first takes an index entry record and marks the entry in the story (it answers how many
// units it inserted), the second reads back the entry marked at a position. The entry lives in
// the story as hidden text, so it moves with the text and is saved with the document: an
// 'IND#' marker where a ranged entry starts, an 'INDc' run where it ends and an 'INDC' run at
// a one-position entry, the latter two holding the entry's fields.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"
#include "xpress/XPLayout.h"

OZ_XP_API_BEGIN

typedef SInt32 XPXTensionID;
typedef SInt32 XPFuncGroupID;
typedef void (*XPFuncPtr)();

constexpr XPXTensionID kXPIndexXTensionID = 0x444E49;  // 'DNI'

// The Index XTension's entry record, as its operations take it.
struct xtindextext {
  SInt16 length;
  UniChar units[256];
};
struct xtindexentry {
  boxid text;
  SInt32 start, end;
  xtindextext level[4];
  xtindextext sortas;
  SInt16 charstyle;
  UInt8 scope;
  SInt16 count;  // or, with scope 2, a paragraph style sheet id
  xtindextext xref;
};
// Its operations, in the group's order.
typedef SInt32 (*XPIndexAddEntry)(xtindexentry* entry);                        // units inserted
typedef SInt32 (*XPIndexReadEntry)(boxid text, SInt32 offset, xtindexentry* entry);  // 1: an entry

// The group id of an XTension: noErr, or fnfErr when no such XTension is loaded.
OSErr xtgetxtfuncgrpid(XPXTensionID xtension, XPFuncGroupID* group);
// Fills `handle` (resized to hold them) with the group's operations: noErr; paramErr for
// an unknown group or no handle; the publisher's error when it refuses; memFullErr.
OSErr xtfillfuncgroup(XPFuncGroupID group, Handle handle);

// Substitute controls.
enum class OzXPXTensionState { absent, present, refusesToFill };
// Registers (or replaces) an XTension with its operations; absent unregisters it.
void OzXPSetXTension(XPXTensionID xtension, OzXPXTensionState state, const std::vector<XPFuncPtr>& ops = {});
// The Index XTension's state (present by default) and the entries it added since the reset.
void OzXPSetIndexXTension(OzXPXTensionState state);
SInt32 OzXPIndexEntriesAdded();
void OzXPResetXTensions();               // only the Index and Layers XTensions, present; counters cleared

OZ_XP_API_END
