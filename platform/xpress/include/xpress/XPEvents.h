// The host's event references, as its key-click and window-action callbacks hand them on.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

enum : SInt32 { kXPEventNone = 0, kXPEventKeyDown = 3, kXPEventKey = 7 };
// Modifier bits, as Mac OS events carry them.
enum : UInt16 {
  kXPCmdKey = 0x0100,
  kXPShiftKey = 0x0200,
  kXPAlphaLock = 0x0400,
  kXPOptionKey = 0x0800,
  kXPControlKey = 0x1000,
};
struct xteventref {
  SInt32 kind;       // kXPEvent...
  UInt8 keycode;     // virtual key code
  UInt16 modifiers;  // kXP...Key bits
};

OZ_XP_API_END
