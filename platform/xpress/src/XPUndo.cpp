/*
 * Hands out undo types for pairs of undo and redo names and finds the names again by type. A type
 * is the entry's index in one shared vector plus a fixed base, so it stays valid until the reset
 * empties that vector.
 */
#include "xpress/XPUndo.h"

#include <new>
#include <vector>

#include "mac/MacErrors.h"
#include "xpress/XPErrors.h"

namespace {

struct UndoName {
  SInt16 kind;
  std::u16string undo, redo;
};

std::vector<UndoName> gNames;  // index i holds type kXPFirstRegisteredUndoType + i

std::u16string Text(QXStringRef s) {
  const UniChar* u = QXStringGetBuffer(s);
  return std::u16string(u, u + QXStringGetLength(s));
}

}  // namespace

XPUndoType xtregisterundoname(SInt16 kind, QXStringRef undoName, QXStringRef redoName) {
  // An empty redo name is accepted, but an empty undo name is refused.
  if (!undoName || !redoName || QXStringGetLength(undoName) == 0) {
    xtseterror(paramErr);
    return kXPNoUndoType;
  }
  try {
    gNames.push_back(UndoName{kind, Text(undoName), Text(redoName)});
  } catch (const std::bad_alloc&) {
    xtseterror(memFullErr);
    return kXPNoUndoType;
  }
  xtseterror(noErr);
  return kXPFirstRegisteredUndoType + XPUndoType(gNames.size() - 1);
}

bool OzXPUndoName(XPUndoType type, SInt16* kind, std::u16string* undoName, std::u16string* redoName) {
  if (type < kXPFirstRegisteredUndoType || size_t(type - kXPFirstRegisteredUndoType) >= gNames.size())
    return false;
  const UndoName& n = gNames[size_t(type - kXPFirstRegisteredUndoType)];
  if (kind) *kind = n.kind;
  if (undoName) *undoName = n.undo;
  if (redoName) *redoName = n.redo;
  return true;
}

// Numbering starts at the base again, so a type kept from before can name a later entry.
void OzXPResetUndo() { gNames.clear(); }
