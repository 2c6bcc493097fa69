// The host's file utilities that the host layers call.
#pragma once
#include "indesign/K2Export.h"
#include "indesign/IDFile.h"
#include "indesign/PMString.h"

class K2_API FileUtils {
 public:
  static void FSSpecToIDFile(const FSSpec& spec, IDFile& file);
  // The colon-separated full path ("Volume:Folder:File"); empty when the parent folder is
  // gone. The string is not translatable.
  static PMString SysFileToPMString(const IDFile& file);
  // The folder the host application is installed in.
  static void GetAppInstallationFolder(IDFile* folder);
};

// Substitute control: the application's folder (default: the folder of the running program).
K2_API void OzSetAppInstallationFolder(const char* posixPath);
