// The host's undo group, as far as names go: an XTension registers the pair of menu texts
// of one kind of undoable action (the "Undo ..." and "Redo ..." texts) and gets an undo
// type for it, which it later names when it begins such an action.
#pragma once
#include <string>

#include "mac/MacTypes.h"
#include "xpress/XPStrings.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

typedef SInt32 XPUndoType;
constexpr XPUndoType kXPNoUndoType = 0;
constexpr XPUndoType kXPFirstRegisteredUndoType = 1000;  // the host's own types lie below

// Registers the pair (the host copies the texts; the caller still destroys its strings)
// and returns a new undo type from kXPFirstRegisteredUndoType up. kXPNoUndoType, with the
// host error state paramErr, for a missing string or an empty undo text (memFullErr when
// the host runs out of memory); the error state is 0 on success.
XPUndoType xtregisterundoname(SInt16 kind, QXStringRef undoName, QXStringRef redoName);

// Substitute controls: what the host keeps for a type (false for one it never handed out),
// and forgetting every registration.
bool OzXPUndoName(XPUndoType type, SInt16* kind, std::u16string* undoName, std::u16string* redoName);
void OzXPResetUndo();

OZ_XP_API_END
