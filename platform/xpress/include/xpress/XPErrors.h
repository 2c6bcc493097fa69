// The host's error state and error group.
//
// Host calls leave their result in the error state (0 none); the XTension reads it with
// xtgeterror and sets it when it fails on the host's behalf. The error group hands out
// new host error codes for the XTension's own message texts, so that the host can show
// them like its own.
#pragma once
#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

void xtseterror(SInt16 err);
SInt16 xtgeterror();

// Registers a length-prefixed message text and returns its new host error code (from
// kXPFirstAllocatedError up); 0 when the text is null or empty or memory runs out.
constexpr SInt16 kXPFirstAllocatedError = 20000;
SInt16 allocerror(ConstStr255Param text);
// The text registered for a code; false for a code the group did not hand out.
bool OzXPErrorText(SInt16 code, Str255 out);
void OzXPResetErrors();  // forgets every registered text (tests)

OZ_XP_API_END
