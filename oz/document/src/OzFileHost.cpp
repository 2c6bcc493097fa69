// The members of OzFile typed with the host's file spec and string: the host half defines
// them, so the file itself stays host-neutral.
#include "indesign/FileUtils.h"
#include "indesign/IDFile.h"
#include "indesign/PMString.h"
#include "oz/OzFile.h"

OzFile::OzFile(const IDFile& file) : OzFile() { set(file); }

OSErr OzFile::set(const IDFile& file) {
  PMString path = FileUtils::SysFileToPMString(file);
  return set(tstring(path.GetUTF16Buffer(), tstring::size_type(path.NumUTF16TextChars())));
}

void OzFile::copy(PMString& path) const {
  tstring t;
  copy(t);
  path.SetUTF16(t.data(), int32_t(t.length()));
  path.SetTranslatable(false);
}

void OzFile::copy(IDFile* file) const {
  if (!file) return;
  FSRef ref, parent;
  HFSUniStr255 name;
  if (ItemRef(&ref) == noErr && FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, &name, nullptr, &parent) == noErr)
    *file = IDFile(parent, name);
  else
    *file = IDFile(mParent, mName);
}
