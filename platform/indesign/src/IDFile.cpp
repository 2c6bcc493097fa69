// Host file specs and the file utilities over them.
#include "indesign/FileUtils.h"
#include "indesign/IDFile.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "mac/CFURL.h"
#include "mac/TextEncodingConverter.h"

namespace {

// While this is empty, GetAppInstallationFolder uses the folder of the running executable.
std::string gAppFolder;

HFSUniStr255 UniName(const std::u16string& s) {
  HFSUniStr255 n{};
  // Names beyond 255 units are cut, as the fixed array of HFSUniStr255 holds no more.
  n.length = UInt16(std::min<size_t>(s.size(), 255));
  std::memcpy(n.unicode, s.data(), n.length * sizeof(UniChar));
  return n;
}

// An FSRef of all zero bytes stands for no reference; IDFile uses it as the parent of a volume's
// root.
bool IsZero(const FSRef& r) {
  static const FSRef zero{};
  return std::memcmp(&r, &zero, sizeof(r)) == 0;
}

// (parent, name) of an existing item; a root has no parent and its volume's name.
void Split(const FSRef& item, FSRef* parent, HFSUniStr255* name) {
  // Both outputs are cleared first because the result of the catalog call is not checked.
  std::memset(parent, 0, sizeof(*parent));
  std::memset(name, 0, sizeof(*name));
  FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, name, nullptr, parent);
}

}  // namespace

IDFile::IDFile() : fParent{}, fName{} {}

IDFile::IDFile(const FSRef& parent, const HFSUniStr255& name) : fParent(parent), fName(name) {
  // Comparisons and path building read fName.length units from the fixed array, so the length must
  // stay within it.
  if (fName.length > 255) fName.length = 255;
}

IDFile::IDFile(const FSSpec& spec) : IDFile() { FileUtils::FSSpecToIDFile(spec, *this); }

// A zero parent alone is not enough: together with a name it denotes a volume's root.
bool IDFile::IsEmpty() const { return IsZero(fParent) && fName.length == 0; }

std::string IDFile::GetPOSIXPath() const {
  if (IsZero(fParent)) {  // a volume's root
    FSRef root;
    // Volumes are numbered from 1 and nsvErr marks the end of the list. Another error only skips
    // that volume, and no matching name gives an empty string.
    for (ItemCount i = 1;; ++i) {
      HFSUniStr255 n;
      OSErr err = FSGetVolumeInfo(0, i, nullptr, 0, nullptr, &n, &root);
      if (err == nsvErr) return std::string();
      if (!err && n.length == fName.length &&
          std::memcmp(n.unicode, fName.unicode, n.length * sizeof(UniChar)) == 0)
        return OzFSRefPOSIXPath(&root);
    }
  }
  // With a parent but no name, the spec means the parent folder itself.
  if (fName.length == 0) return OzFSRefPOSIXPath(&fParent);
  return OzChildPOSIXPath(&fParent, fName.length, fName.unicode);
}

bool IDFile::FromPOSIXPath(const std::string& path, IDFile* file) {
  if (!file || path.empty()) return false;
  std::string full = path;
  if (full[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return false;
    full = std::string(cwd) + "/" + full;
  }
  // "/a/b.txt" splits into folder "/a" and name "b.txt"; for "/b.txt" the slash is at 0 and the
  // folder is "/". Only the folder has to exist.
  const size_t slash = full.find_last_of('/');
  HFSUniStr255 name;
  if (!OzNameFromPOSIXName(full.substr(slash + 1), &name)) return false;
  const std::string folder = slash == 0 ? "/" : full.substr(0, slash);
  FSRef parent;
  Boolean isFolder = false;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &parent, &isFolder) != noErr || !isFolder)
    return false;
  *file = IDFile(parent, name);
  return true;
}

bool IDFile::operator==(const IDFile& other) const {
  // Only the units within the length are compared, since what lies behind them in the array
  // carries no meaning.
  return std::memcmp(&fParent, &other.fParent, sizeof(fParent)) == 0 && fName.length == other.fName.length &&
         std::memcmp(fName.unicode, other.fName.unicode, fName.length * sizeof(UniChar)) == 0;
}

void FileUtils::FSSpecToIDFile(const FSSpec& spec, IDFile& file) {
  FSRef item;
  if (FSpMakeFSRef(&spec, &item) == noErr) {
    FSRef parent;
    HFSUniStr255 name;
    // For an existing item the name comes from the catalog in Unicode, not from the spec's Mac
    // Roman bytes.
    Split(item, &parent, &name);
    file = IDFile(parent, name);
    return;
  }
  // A file still to be made: its folder and its name.
  FSSpec folder;
  FSRef parent;
  // With a null name, FSMakeFSSpec describes the directory spec.parID itself.
  if (FSMakeFSSpec(spec.vRefNum, spec.parID, nullptr, &folder) != noErr || FSpMakeFSRef(&folder, &parent) != noErr) {
    file = IDFile();
    return;
  }
  std::u16string n;
  // The spec's name is a Pascal string: byte 0 is the length and the characters start at 1.
  for (int i = 1; i <= spec.name[0]; ++i) n.push_back(char16_t(OzMacRomanToUnicode(spec.name[i])));
  file = IDFile(parent, UniName(n));
}

PMString FileUtils::SysFileToPMString(const IDFile& file) {
  PMString out;
  out.SetTranslatable(false);
  std::u16string path = OzHFSPathOf(file.GetParentRef(), file.GetName());
  out.SetUTF16(reinterpret_cast<const UniChar*>(path.data()), int32_t(path.size()));
  return out;
}

void FileUtils::GetAppInstallationFolder(IDFile* folder) {
  if (!folder) return;
  std::string path = gAppFolder;
  if (path.empty()) {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink writes no terminating zero, so the string is built from the returned length.
    if (n > 0) {
      path.assign(buf, size_t(n));
      // "/opt/app/prog" becomes "/opt/app"; the minimum of 1 keeps "/" for a program lying in the
      // root.
      path = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    }
  }
  FSRef ref;
  if (path.empty() || OzFSRefFromPOSIXPath(path.c_str(), &ref) != noErr) {
    *folder = IDFile();
    return;
  }
  FSRef parent;
  HFSUniStr255 name;
  Split(ref, &parent, &name);
  *folder = IDFile(parent, name);
}

// Null or an empty path brings back the look-up from the executable.
void OzSetAppInstallationFolder(const char* posixPath) { gAppFolder = posixPath ? posixPath : ""; }
