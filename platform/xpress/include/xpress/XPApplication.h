// The host application as the XTension sees it: the folder it runs from.
#pragma once
#include "mac/Files.h"
#include "xpress/XPExport.h"

OZ_XP_API_BEGIN

// The host application's folder; fnfErr when the folder set for it no longer exists.
OSErr xtgetappfolder(FSRef* folder);

// Substitute control: the POSIX folder the host runs from (null: the process's current
// folder, the default).
void OzXPSetApplicationFolder(const char* posixPath);

OZ_XP_API_END
