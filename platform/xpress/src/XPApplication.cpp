/*
 * Names the application's folder as an FSRef: the path set through OzXPSetApplicationFolder, or
 * the current directory while that is empty or null.
 */
#include "xpress/XPApplication.h"

#include <unistd.h>

#include <climits>
#include <string>

namespace {
std::string gFolder;
}

OSErr xtgetappfolder(FSRef* folder) {
  if (!folder) return paramErr;
  std::string path = gFolder;
  if (path.empty()) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return ioErr;
    path = cwd;
  }
  return OzFSRefFromPOSIXPath(path.c_str(), folder);
}

void OzXPSetApplicationFolder(const char* posixPath) { gFolder = posixPath ? posixPath : ""; }
