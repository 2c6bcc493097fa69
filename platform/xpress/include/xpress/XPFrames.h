// The host's bitmap frames: the identifiers of its 'FRAM' resources (a frame's code is the
// identifier's high-order byte), in the order the host's resource files hold them.
#pragma once
#include <vector>

#include "mac/MacTypes.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

std::vector<SInt16> xtgetframeresids();  // those of the host's nine frames

OZ_XP_API_END
