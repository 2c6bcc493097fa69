// The host's error display: the XTension hands it an OS or host error code and the host
// shows its own alert for it. The substitute records every code shown.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

void xtdisplayerror(OSErr err);

// Substitute controls.
const std::vector<OSErr>& OzXPDisplayedErrors();
void OzXPResetDisplayedErrors();

OZ_XP_API_END
