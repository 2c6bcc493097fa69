// The host's file spec: a parent folder and a Unicode name, so it can name a
// file that does not exist yet. A volume's root folder has no parent and the volume's name.
#pragma once
#include "indesign/K2Export.h"
#include <string>

#include "mac/Files.h"

class K2_API IDFile {
 public:
  IDFile();
  IDFile(const FSRef& parent, const HFSUniStr255& name);
  explicit IDFile(const FSSpec& spec);

  bool IsEmpty() const;
  const FSRef& GetParentRef() const { return fParent; }
  const HFSUniStr255& GetName() const { return fName; }
  // The item's POSIX path, for the substitute's own files (document stores); empty when the
  // parent folder is gone.
  std::string GetPOSIXPath() const;
  // The item a POSIX path names (a relative one from the working folder), whose folder must
  // exist; false when its last name is not one a file can have (OzNameFromPOSIXName).
  static bool FromPOSIXPath(const std::string& path, IDFile* file);
  bool operator==(const IDFile& other) const;

 private:
  FSRef fParent;
  HFSUniStr255 fName;
};
