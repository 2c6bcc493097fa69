// OzFile over the File Manager. A volume's root folder, which has no parent, is held as a
// zero parent and the volume's name.
#include "oz/OzFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mac/Folders.h"
#include "mac/UCCompare.h"
#include "mac/UnicodeUtilities.h"
#include "oz/OzHostBinding.h"

namespace {

// The capacity of the unicode array in HFSUniStr255, so a name held to this length fits there and
// in the units buffer of set(CFURLRef).
constexpr UInt16 kMaxName = 255;
constexpr size_t kMaxPOSIXPath = 512;
// Used for volume names and for isequal, so "Read Me" and "read me" count as the same name in
// both.
constexpr UCCollateOptions kNameCompare = kUCCollateStandardOptions | kUCCollateCaseInsensitiveMask;

// FSRef is opaque, so the test for "no parent" compares all its bytes. It matches what reset() and
// the default constructor leave in mParent.
bool IsZero(const FSRef& r) {
  static const FSRef zero{};
  return std::memcmp(&r, &zero, sizeof(r)) == 0;
}

// The length goes to OzUniCutLength as a signed 32-bit number, so a larger size_t is held to
// 0x7FFFFFFF first; unchecked, it could turn negative in the conversion.
UInt16 CutLength(const UniChar* s, size_t n, size_t max) {
  return UInt16(OzUniCutLength(s, int32_t(std::min<size_t>(n, 0x7FFFFFFF)), int32_t(max)));
}

// Clears the whole structure before copying, so no units of a longer earlier name stay behind the
// new one. For that reason s must not point into dst: it would be wiped before it is read.
void SetUni(HFSUniStr255& dst, const UniChar* s, size_t n) {
  std::memset(&dst, 0, sizeof(dst));
  dst.length = CutLength(s, n, kMaxName);
  if (dst.length) std::memcpy(dst.unicode, s, dst.length * sizeof(UniChar));
}

// UniChar and char16_t are both 16 bits wide, so the units are copied one for one, with no
// conversion.
std::u16string U16(const tstring& t) { return std::u16string(reinterpret_cast<const char16_t*>(t.data()), t.length()); }
std::u16string U16(const HFSUniStr255& n) {
  return std::u16string(reinterpret_cast<const char16_t*>(n.unicode), n.length);
}
tstring TS(const std::u16string& s) { return tstring(reinterpret_cast<const UniChar*>(s.data()), tstring::size_type(s.size())); }

// The host's colon path of (parent, name): "Volume:Folder:Name"; with no name the parent's
// own ("Volume:Folder", a root "Volume:"); empty when the parent cannot be resolved.
std::u16string HostPath(const FSRef& parent, const HFSUniStr255& name) { return OzBindHostPath(parent, name); }

// cap counts units, the closing zero included: with cap 5 at most 4 units are copied, and with cap
// 1 just the zero is written. A null buffer or a cap of 0 or less writes nothing.
void CopyOut(const std::u16string& s, UniChar* buffer, int32_t cap) {
  if (!buffer || cap <= 0) return;
  size_t n = size_t(OzUniCutLength(reinterpret_cast<const UniChar*>(s.data()), int32_t(s.size()), cap - 1));
  std::memcpy(buffer, s.data(), n * sizeof(UniChar));
  buffer[n] = 0;
}

}  // namespace

// ---- Construction

OzFile::OzFile() : mParent{}, mName{} {}
// Copies the pair as it stands without touching the disk, as assignment does too; set(const
// OzFile&) is the form that also checks that the item exists.
OzFile::OzFile(const OzFile& other) : OzObject(), mParent(other.mParent), mName(other.mName) {}
OzFile& OzFile::operator=(const OzFile& other) {
  mParent = other.mParent;
  mName = other.mName;
  return *this;
}
// The constructors that take a location drop the result of the setter they call. A caller who
// needs to know whether the item was found must ask afterwards, for example with exists(), or use
// set() directly.
OzFile::OzFile(const OzFile& base, const tstring& relativePath) : OzFile() { set(base, relativePath); }
OzFile::OzFile(const OzFile& base, ConstStr255Param relativePath) : OzFile() { set(base, relativePath); }
OzFile::OzFile(const OzFile& base, const UniChar* relativePath) : OzFile() { set(base, relativePath); }
OzFile::OzFile(const FSRef& ref, const HFSUniStr255* name) : OzFile() { set(ref, name); }
OzFile::OzFile(const FSSpec& spec) : OzFile() { set(spec); }
OzFile::OzFile(const tstring& path, const OzFile* base) : OzFile() { SetPathRelativeToBase(path, base); }
OzFile::~OzFile() = default;

// ---- Internal

OSErr OzFile::ItemRef(FSRef* ref) const {
  // Three states meet here. Zero parent and no name is the empty file; zero parent with a name is
  // a volume, looked up by that name among those mounted now; a real parent needs a name within
  // it. The ref is worked out anew on each call, so it follows what is on disk at that moment.
  if (IsZero(mParent)) {
    if (mName.length == 0) return fnfErr;  // names nothing
    return FSRefFromVolumeName(*ref, TS(U16(mName)));
  }
  if (mName.length == 0) return bdNamErr;
  return FSMakeFSRefUnicode(&mParent, mName.length, mName.unicode, 0, ref);
}

// Turns a ref into the stored pair. The answers go to locals first, so a failed call leaves the
// file naming what it named before. For a volume's root the File Manager gives back a zero parent,
// which is the form ItemRef expects.
OSErr OzFile::SetFromItem(const FSRef& item) {
  FSRef parent;
  HFSUniStr255 name;
  OSErr err = FSGetCatalogInfo(&item, kFSCatInfoNone, nullptr, &name, nullptr, &parent);
  if (err) return err;
  mParent = parent;
  mName = name;
  return noErr;
}

// ---- Setting

void OzFile::reset() {
  // Byte-wise zeros are needed here, because IsZero compares bytes.
  std::memset(&mParent, 0, sizeof(mParent));
  std::memset(&mName, 0, sizeof(mName));
}

OSErr OzFile::set(const OzFile& other) {
  *this = other;
  // The copy is kept even when this reports an error, so fnfErr here can go with a usable name of
  // a file not yet there.
  return normalize();
}

OSErr OzFile::set(const OzFile& base, const tstring& relativePath) {
  *this = base;
  // The base has to exist before anything is appended. If either step fails with something other
  // than AppendPath's fnfErr, the object is left holding the base.
  OSErr err = normalize();
  return err ? err : AppendPath(relativePath);
}

OSErr OzFile::set(const OzFile& base, ConstStr255Param relativePath) {
  return set(base, tstring(relativePath));
}

OSErr OzFile::set(const OzFile& base, const UniChar* relativePath) {
  return set(base, relativePath ? tstring(relativePath) : tstring());
}

OSErr OzFile::set(const tstring& absolutePath) {
  reset();
  if (!IsPathAbsolute(absolutePath)) return nsvErr;
  std::u16string p = U16(absolutePath);
  // IsPathAbsolute has made sure there is a colon and that it isn't first. "Disk:Docs:a" splits
  // into the volume "Disk" and the rest "Docs:a", which AppendPath walks from the root.
  size_t colon = p.find(u':');
  FSRef root;
  OSErr err = FSRefFromVolumeName(root, TS(p.substr(0, colon)));
  if (err) return err;
  if ((err = SetFromItem(root))) return err;
  err = AppendPath(TS(p.substr(colon + 1)));
  if (err && err != fnfErr) reset();  // fnfErr names a file still to be made
  return err;
}

OSErr OzFile::set(ConstStr255Param absolutePath) { return set(tstring(absolutePath)); }
OSErr OzFile::set(const UniChar* absolutePath) { return set(absolutePath ? tstring(absolutePath) : tstring()); }

OSErr OzFile::SetToApplicationFolder() { return set(TS(OzBindApplicationFolder())); }

OSErr OzFile::set(const FSSpec& spec) {
  reset();
  FSRef ref;
  OSErr err = FSpMakeFSRef(&spec, &ref);
  return err ? err : SetFromItem(ref);
}

// The meaning of ref depends on name: without a name ref is the item itself, with one it is the
// folder that holds the item.
OSErr OzFile::set(const FSRef& ref, const HFSUniStr255* name) {
  reset();
  if (!name) return SetFromItem(ref);
  FSCatalogInfo info;
  OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr);
  // A missing folder is reported as dirNFErr, which leaves fnfErr from normalize() below to mean
  // that the folder is there but the named file isn't. In that case the parent and name stay set,
  // ready for Create.
  if (err) return err == fnfErr ? OSErr(dirNFErr) : err;
  if (!(info.nodeFlags & kFSNodeIsDirectoryMask)) return errFSNotAFolder;
  mParent = ref;
  SetUni(mName, name->unicode, std::min<size_t>(name->length, kMaxName));
  return normalize();
}

OSErr OzFile::set(CFURLRef url) {
  reset();
  if (!url) return paramErr;
  CFStringRef last = CFURLCopyLastPathComponent(url);
  if (!last) return paramErr;
  CFIndex n = CFStringGetLength(last);
  // Checked before the characters are fetched, since units has room for exactly kMaxName of them.
  if (n > kMaxName) {
    CFRelease(last);
    return bdNamErr;
  }
  UniChar units[kMaxName];
  CFStringGetCharacters(last, CFRangeMake(0, n), units);
  CFRelease(last);
  CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
  bool inFolder = parent && CFURLGetFSRef(parent, &mParent);
  if (parent) CFRelease(parent);
  if (!inFolder) {  // a zero parent with a name would name a volume of that name
    reset();
    return dirNFErr;
  }
  SetUni(mName, units, size_t(n));
  return normalize();
}

OSErr OzFile::SetToParentFolderOf(const OzFile& other) {
  reset();
  // A volume's root has a name but no parent, hence dirNFErr; an empty file gives fnfErr.
  if (IsZero(other.mParent)) return other.mName.length ? OSErr(dirNFErr) : OSErr(fnfErr);
  return SetFromItem(other.mParent);
}

// Sets the file from a path and follows an alias at its end. Success means an existing item that
// isn't a folder. A missing last part gives fnfErr with the new name kept, whereas a folder gives
// fnfErr with the object emptied, so the code alone doesn't tell the two apart.
OSErr OzFile::SetPathRelativeToBase(const tstring& path, const OzFile* base) {
  OSErr err;
  if (IsPathAbsolute(path)) {
    err = set(path);
  } else if (!base) {
    // Without a base the path counts from the default directory. A null name makes FSMakeFSSpec
    // describe the directory itself, which then becomes start, an ordinary base for set().
    SInt16 vRefNum = 0;
    SInt32 dirID = 0;
    if (HGetVol(nullptr, &vRefNum, &dirID) != noErr) vRefNum = 0, dirID = 0;
    FSSpec spec;
    FSRef folder;
    OzFile start;
    err = FSMakeFSSpec(vRefNum, dirID, nullptr, &spec);
    if (!err) err = FSpMakeFSRef(&spec, &folder);
    if (!err) err = start.set(folder, nullptr);
    if (!err) err = set(start, path);
  } else {
    err = set(*base, path);
  }
  if (err) return err;
  Boolean isFolder = false, wasAliased = false;
  err = ResolveAliasFile(true, &isFolder, &wasAliased);
  if (err || isFolder) {
    reset();
    return err ? err : OSErr(fnfErr);
  }
  return noErr;
}

// The object changes only if an alias was really followed, and the two flags, either of which may
// be null, are written only on success.
OSErr OzFile::ResolveAliasFile(bool resolveChains, Boolean* isFolder, Boolean* wasAliased) {
  FSRef ref;
  OSErr err = ItemRef(&ref);
  if (err) return err;
  Boolean folder = false, aliased = false;
  if ((err = FSResolveAliasFile(&ref, resolveChains, &folder, &aliased))) return err;
  if (aliased && (err = SetFromItem(ref))) return err;
  if (isFolder) *isFolder = folder;
  if (wasAliased) *wasAliased = aliased;
  return noErr;
}

OSErr OzFile::ResolveAliasWithMountFlags(const OzFile* base, AliasHandle alias, Boolean* wasChanged,
                                         UInt32 mountFlags) {
  reset();
  if (!alias) return paramErr;
  FSRef baseRef, target;
  if (base) {
    OSErr err = base->ItemRef(&baseRef);
    if (err) return err;
  }
  OSErr err = FSResolveAliasWithMountFlags(base ? &baseRef : nullptr, alias, &target, wasChanged, mountFlags);
  return err ? err : SetFromItem(target);
}

// Walks the path from the item held now. The members are changed only when the walk ends at an
// existing item or lacks just its last name; any other result leaves them alone.
OSErr OzFile::AppendPath(const tstring& relativePath) {
  FSRef cur;
  OSErr err = ItemRef(&cur);
  if (err) return err;
  FSRef reached;
  size_t at = 0, n = 0;
  err = OzWalkColonPath(cur, relativePath.data(), relativePath.length(), 0, &reached, &at, &n);
  if (err == fnfErr) {  // a file still to be made, named in its folder
    // Refused here because SetUni would shorten the name without a word, and the object would then
    // stand for a different file from the one asked for.
    if (n > kMaxName) return bdNamErr;
    mParent = reached;
    // at and n mark the missing name within relativePath: for "Sub:new.txt" with Sub present, at
    // is 4 and n is 7.
    SetUni(mName, relativePath.data() + at, n);
    return fnfErr;
  }
  if (err) return err;
  return SetFromItem(reached);
}

OSErr OzFile::AppendPath(ConstStr255Param relativePath) { return AppendPath(tstring(relativePath)); }

// Replaces the name in memory and leaves the parent alone; nothing on disk is renamed or checked.
// Names beyond kMaxName units are cut.
void OzFile::SetFileName(const tstring& name) { SetUni(mName, name.data(), name.length()); }

void OzFile::SetFileName(const UniChar* name) {
  size_t n = 0;
  while (name && name[n]) ++n;
  SetUni(mName, name, n);
}

// Adds the text as given, so the caller supplies the dot. The joined name is built in a separate
// string because SetUni clears mName before copying.
void OzFile::AppendExtension(const tstring& extension) {
  std::u16string n = U16(mName) + U16(extension);
  SetUni(mName, reinterpret_cast<const UniChar*>(n.data()), n.size());
}

void OzFile::AppendExtension(ConstStr255Param extension) { AppendExtension(tstring(extension)); }

// ---- Queries

bool OzFile::exists() const { return normalize() == noErr; }

// A false answer also covers an item that is missing or can't be reached, so it doesn't prove that
// there is a file.
bool OzFile::isfolder() const {
  FSRef ref;
  FSCatalogInfo info;
  return ItemRef(&ref) == noErr &&
         FSGetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
         (info.nodeFlags & kFSNodeIsDirectoryMask);
}

bool OzFile::isequal(const OzFile& other) const {
  // Zero parents match only each other and are kept away from FSCompareFSRefs, which needs real
  // refs. The names are compared after that, so two files not yet made can be equal too.
  bool sameParent = IsZero(mParent) ? IsZero(other.mParent)
                                    : !IsZero(other.mParent) && FSCompareFSRefs(&mParent, &other.mParent) == noErr;
  if (!sameParent) return false;
  Boolean equal = false;
  return UCCompareTextDefault(kNameCompare, mName.unicode, mName.length, other.mName.unicode,
                              other.mName.length, &equal, nullptr) == noErr && equal;
}

void OzFile::GetFileName(UniChar* buffer, int32_t cap) const { CopyOut(U16(mName), buffer, cap); }

void OzFile::GetFileName(tstring& name) const { name.assign(mName.unicode, mName.length); }

void OzFile::GetFileExtension(tstring& extension) const {
  std::u16string n = U16(mName);
  // The result includes the dot: "a.tar.gz" gives ".gz". A name whose only dot comes first, such
  // as ".profile", counts as having no extension.
  size_t dot = n.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0)
    extension.clear();
  else
    extension = TS(n.substr(dot));
}

void OzFile::copy(tstring& path) const { path = TS(HostPath(mParent, mName)); }

void OzFile::copy(UniChar* buffer, int32_t cap) const {
  tstring t;
  copy(t);
  CopyOut(U16(t), buffer, cap);
}

void OzFile::GetDirectoryPath(UniChar* buffer, int32_t cap) const {
  // Ends in a colon in each case, so a file name can be put straight after it: "Volume:Folder"
  // becomes "Volume:Folder:". With no parent, or one that can't be resolved, the result is ":"
  // alone.
  std::u16string p = IsZero(mParent) ? std::u16string() : HostPath(mParent, HFSUniStr255{});
  if (p.empty() || p.back() != u':') p += u':';
  CopyOut(p, buffer, cap);
}

OSErr OzFile::MakeFSRef(FSRef* ref) const {
  if (!ref) return paramErr;
  return ItemRef(ref);
}

OSErr OzFile::MakeAEDesc(AEDesc* desc) const {
  if (!desc) return paramErr;
  // Done before anything can fail, so the caller gets a valid null descriptor along with an error
  // and may dispose of it either way.
  AEInitializeDesc(desc);
  FSRef ref;
  OSErr err = ItemRef(&ref);
  return err ? err : AECreateDesc(typeFSRef, &ref, sizeof(ref), desc);
}

OSErr OzFile::NewAliasMinimal(AliasHandle* alias) const {
  if (!alias) return paramErr;
  *alias = nullptr;
  // A root has no parent ref to pass with its name, so its alias is made from the root's own ref.
  if (IsZero(mParent)) {
    FSRef root;
    OSErr err = ItemRef(&root);
    return err ? err : FSNewAliasMinimal(&root, alias);
  }
  return FSNewAliasMinimalUnicode(&mParent, mName.length, mName.unicode, alias, nullptr);
}

OSErr OzFile::GetFileTimes(UInt32* created, UInt32* modified) const {
  FSRef ref;
  FSCatalogInfo info;
  OSErr err = ItemRef(&ref);
  if (!err) err = FSGetCatalogInfo(&ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &info, nullptr, nullptr, nullptr);
  if (err) return err;
  // Only the low 32 bits of the UTC seconds are handed out; the high part and the fraction are
  // dropped. Either pointer may be null.
  if (created) *created = info.createDate.lowSeconds;
  if (modified) *modified = info.contentModDate.lowSeconds;
  return noErr;
}

// Despite its name it changes nothing: it resolves the item and asks for its catalog entry with no
// fields wanted, so the result tells whether the item is there. exists() and several setters rest
// on it.
OSErr OzFile::normalize() const {
  FSRef ref;
  OSErr err = ItemRef(&ref);
  return err ? err : FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, nullptr, nullptr);
}

// ---- Actions

OSErr OzFile::Create(OSType creator, OSType fileType, ScriptCode script) {
  // A name without a parent stands for a volume, which can't be created as a file; an empty object
  // has nothing to create.
  if (IsZero(mParent)) return mName.length ? OSErr(dupFNErr) : OSErr(paramErr);
  FSCatalogInfo info{};
  UpgradeScriptInfoToTextEncoding(script, 0, 0, nullptr, &info.textEncodingHint);
  FSSpec spec;
  // The spec is asked for because the type and creator below are set through FSSpec calls.
  OSErr err = FSCreateFileUnicode(&mParent, mName.length, mName.unicode, kFSCatInfoTextEncoding, &info,
                                  nullptr, &spec);
  if (err) return err;
  FInfo finder;
  if (FSpGetFInfo(&spec, &finder) == noErr) {  // a failure here leaves a file without them
    finder.fdType = fileType;
    finder.fdCreator = creator;
    FSpSetFInfo(&spec, &finder);
  }
  return noErr;
}

// The object keeps its parent and name afterwards, so it can be created again at the same place. A
// folder must be empty to be deleted.
OSErr OzFile::Delete() {
  FSRef ref;
  OSErr err = ItemRef(&ref);
  return err ? err : FSDeleteObject(&ref);
}

int OzFile::remove() { return Delete() == noErr ? 0 : -1; }

OSErr OzFile::OpenDF(SInt8 permission, SInt16& refNum) const {
  // Zero means "no fork" to callers, so it is set before the first way out. On success the caller
  // owns the open fork and must close it.
  refNum = 0;
  FSRef ref;
  OSErr err = ItemRef(&ref);
  if (err) return err;
  HFSUniStr255 fork;
  FSGetDataForkName(&fork);
  return FSOpenFork(&ref, fork.length, fork.unicode, permission, &refNum);
}

FILE* OzFile::fopen(const char* mode) const {
  if (!mode || IsZero(mParent)) return nullptr;
  // The path is checked before anything is made: a refused path leaves no empty file.
  std::string path = OzChildPOSIXPath(&mParent, mName.length, mName.unicode);
  // The longest path let through has 511 bytes, which leaves room for a closing zero within 512.
  if (path.empty() || path.size() >= kMaxPOSIXPath) return nullptr;
  if (!exists()) {
    // Covers "r+" as well, which also needs an existing file. Other modes make the file first,
    // with zero type and creator, and the C library then opens it.
    if (mode[0] == 'r') return nullptr;
    // Create isn't const, so it runs on a copy; the copy names the same file.
    OzFile self(*this);
    if (self.Create(0, 0, smSystemScript) != noErr) return nullptr;
  }
  return std::fopen(path.c_str(), mode);
}

OSErr OzFile::FlushVolume() const {
  // Asking the parent folder for the volume works even if the file itself doesn't exist. A root is
  // asked for its own ref instead.
  FSRef folder = mParent;
  if (IsZero(folder)) {
    OSErr err = ItemRef(&folder);
    if (err) return err;
  }
  FSCatalogInfo info;
  OSErr err = FSGetCatalogInfo(&folder, kFSCatInfoVolume, &info, nullptr, nullptr, nullptr);
  return err ? err : FlushVol(nullptr, info.volume);
}

OSErr OzFile::SetFileTimes(UInt32 created, UInt32 modified) {
  FSRef ref;
  OSErr err = ItemRef(&ref);
  if (err) return err;
  FSCatalogInfo info{};
  // Both dates are written on each call, and a zero is stored as a date, not taken as "leave
  // alone". To change one, read both with GetFileTimes and pass the other back.
  info.createDate.lowSeconds = created;
  info.contentModDate.lowSeconds = modified;
  return FSSetCatalogInfo(&ref, kFSCatInfoCreateDate | kFSCatInfoContentMod, &info);
}

OSErr OzFile::MakeTemporaryFile(OzFile& out, ConstStr255Param base, OSType creator, OSType fileType,
                                bool onDesktop) {
  FSRef folder;
  OSErr err = FSFindFolder(kOnSystemDisk, onDesktop ? kDesktopFolderType : kTemporaryFolderType, kCreateFolder,
                           &folder);
  if (err) return err;
  tstring stem;
  if (base) stem.assign(base);
  // A failed assign shows up only as an empty string, so an empty stem from a base that has
  // characters is taken as lack of memory.
  if (base && base[0] && stem.empty()) return memFullErr;
  out.reset();
  out.mParent = folder;
  // Tries 101 names: attempt -1 is the bare stem, then 0 to 99 add two digits. For "Work" that is
  // "Work.txt", "Work00.txt" and so on up to "Work99.txt".
  for (int attempt = -1; attempt < 100; ++attempt) {
    tstring name(stem);
    if (attempt >= 0) {
      const unsigned char digits[2] = {UInt8('0' + attempt / 10), UInt8('0' + attempt % 10)};
      name.append(digits, 2);
    }
    name.append(reinterpret_cast<const unsigned char*>(".txt"), 4);
    // Appending reports failure by length alone: 4 units for ".txt", or 6 with the two digits.
    if (name.length() != stem.length() + (attempt >= 0 ? 6 : 4)) return memFullErr;
    out.SetFileName(name);
    FSSpec spec;
    // Creating the file is itself the test for a free name, so no other program can take the name
    // between a check and the creation.
    err = FSCreateFileUnicode(&folder, out.mName.length, out.mName.unicode, 0, nullptr, nullptr, &spec);
    // Only a name already in use leads to another attempt; success or any other error ends the
    // search. When all names are taken, dupFNErr is returned.
    if (err != dupFNErr) {
      if (!err) {
        FInfo finder;
        if (FSpGetFInfo(&spec, &finder) == noErr) {
          finder.fdType = fileType;
          finder.fdCreator = creator;
          FSpSetFInfo(&spec, &finder);
        }
      }
      return err;
    }
  }
  return err;
}

OzFileIterator* OzFile::NewFolderFileIterator() const {
  // A null result means either that this isn't a folder or that memory ran out. Otherwise the
  // caller owns the iterator and must delete it.
  if (!isfolder()) return nullptr;
  return new (std::nothrow) OzFileIterator(*this);
}

bool OzFile::FindFirstFileInFolderByExtension(ConstStr255Param extension, OzFile& out) const {
  return FindFirstFileInFolderByExtension(extension, out, nullptr);
}

bool OzFile::FindFirstFileInFolderByExtension(ConstStr255Param extension, OzFile& out,
                                              const std::function<bool(const OzFile&)>& skip) const {
  OzFileIterator* it = NewFolderFileIterator();
  if (!it) return false;
  bool found = false;
  tstring ext;
  for (OzFile* f = it->FirstObject(); f && !found; f = it->NextObject()) {
    // Passed over even if its name ends in the extension, so a folder called "Old.txt" is no match
    // for ".txt".
    if (f->isfolder()) continue;
    f->GetFileExtension(ext);
    // The extension must be given with its dot, because GetFileExtension returns it so. skip is
    // asked last, just for files that already match.
    if (!ext.empty() && ext.icompare(extension) == 0 && !(skip && skip(*f))) {
      // f points at the iterator's own object, so the match must be copied now: the loop calls
      // NextObject once more before it tests found, and the iterator is then deleted. If nothing
      // matches, out is left as it was.
      out = *f;
      found = true;
    }
  }
  delete it;
  return found;
}

// ---- Paths

bool OzFile::IsPathAbsolute(const tstring& path) {
  // "Disk:a" and "Disk:" are absolute; ":a", which starts with a colon, and "a", which has none,
  // are relative.
  return path.length() > 0 && path[0] != u':' && path.find(u':') != tstring::npos;
}

void OzFile::AppendFolderSeparator(tstring& path) {
  if (path.empty() || path[path.length() - 1] != u':') {
    const UniChar colon = u':';
    path.append(&colon, 1);
  }
}

#if OZ_SIGILO_BUILD
namespace {
// Paths that are left as they are: Mac paths already (a colon other than a drive's), names
// no file system takes (* ? " < > |, a trailing blank or full stop), and plain names.
bool IsForeignPath(const tstring& p) {
  static const UniChar kSeparators[] = {u'/', u'\\'};
  static const UniChar kUnnamable[] = {u'*', u'?', u'"', u'<', u'>', u'|'};
  if (p.empty() || p.find_first_of(kSeparators, 0, 2) == tstring::npos) return false;
  tstring::size_type colon = p.find(u':');
  // "C:\a" passes, its one colon being at index 1, but "Disk:a/b" is refused because its colon is
  // at index 4.
  if (colon != tstring::npos && (colon != 1 || p.find(u':', 2) != tstring::npos)) return false;
  if (p.find_first_of(kUnnamable, 0, 6) != tstring::npos) return false;
  return p[p.length() - 1] != u' ' && p[p.length() - 1] != u'.';
}
}  // namespace
#endif

// Turns slashes and backslashes into colons and returns true; a path it doesn't convert is left
// untouched and gives false. "/Disk/a" becomes "Disk:a" and "a/b" becomes ":a:b", since a Mac path
// is relative when it begins with a colon.
bool OzFile::ConvertPathToPlatformPath(tstring& path) {
  std::u16string p = U16(path);
  auto isSep = [&](size_t i) { return i < p.size() && (p[i] == u'/' || p[i] == u'\\'); };
#if OZ_SIGILO_BUILD
  if (!IsForeignPath(path)) return false;
#endif
  if (p.find_first_of(u"/\\") == std::u16string::npos) return false;
  size_t i = p.size() >= 2 && p[1] == u':' ? 2 : 0;  // a drive prefix such as C: stays
  if (i < p.size()) {
    if (isSep(i)) {
      p.erase(i, 1);  // the path was absolute
    } else {
      p.insert(i, 1, u':');  // the path was relative
      ++i;
    }
  }
  while (i < p.size()) {
    if (isSep(i)) {
      p[i++] = u':';
    } else if (p[i] == u'.' && isSep(i + 1)) {
      // i stays put because the next part has moved up to it and may be "./" again: ":././a" ends
      // as ":a".
      p.erase(i, 2);
    } else if (p[i] == u'.' && i + 1 < p.size() && p[i + 1] == u'.' && isSep(i + 2)) {
      // An empty part between two colons means one folder up. After a colon, one more is enough:
      // "a/../b" becomes ":a::b".
      bool afterColon = i > 0 && p[i - 1] == u':';
      p.replace(i, 3, afterColon ? u":" : u"::");
      ++i;
    } else {
      ++i;
    }
  }
  path = TS(p);
  return true;
}

OSErr OzFile::FSRefFromVolumeName(FSRef& out, const tstring& name) {
  // Volume indexes start at 1, and nsvErr marks the end of the list, so it also serves as the
  // answer for a name not found. If two volumes share a name, the first one listed is taken.
  for (ItemCount index = 1;; ++index) {
    HFSUniStr255 volName;
    FSRef root;
    OSErr err = FSGetVolumeInfo(kFSInvalidVolumeRefNum, index, nullptr, kFSVolInfoNone, nullptr, &volName, &root);
    if (err == nsvErr) return nsvErr;
    if (err) continue;
    Boolean equal = false;
    if (UCCompareTextDefault(kNameCompare, volName.unicode, volName.length, name.data(), name.length(), &equal,
                             nullptr) != noErr)
      return memFullErr;
    if (equal) {
      out = root;
      return noErr;
    }
  }
}

// ---- Temporary files

OzTemporaryFile::OzTemporaryFile(ConstStr255Param base, OSType creator, OSType fileType, bool onDesktop)
    : mStatus(MakeTemporaryFile(*this, base, creator, fileType, onDesktop)) {}

OzTemporaryFile::~OzTemporaryFile() {
  // Deletes only what the constructor managed to create. It goes by the current parent and name,
  // so pointing this object elsewhere during its life would make it delete that item instead.
  if (mStatus == noErr) mStatus = Delete();
}

// ---- Folder iteration

OzFileIterator::OzFileIterator(const OzFile& folder)
    : mFolder{}, mFolderValid(folder.MakeFSRef(&mFolder) == noErr), mOpen(false), mIterator(nullptr) {}

OzFileIterator::~OzFileIterator() { Close(); }

// May be called repeatedly: mOpen guards the system call, so an iterator is closed once.
// FirstObject, the end of the list and the destructor all come through here.
void OzFileIterator::Close() {
  if (mOpen) FSCloseIterator(mIterator);
  mOpen = false;
  mIterator = nullptr;
}

// Starts over from the beginning, dropping any listing under way. If the folder can't be opened,
// mOpen stays false and NextObject returns null. The flat listing doesn't go down into subfolders.
OzFile* OzFileIterator::FirstObject() {
  Close();
  FSCatalogInfo info;
  if (mFolderValid && FSGetCatalogInfo(&mFolder, kFSCatInfoNodeFlags, &info, nullptr, nullptr, nullptr) == noErr &&
      (info.nodeFlags & kFSNodeIsDirectoryMask))
    mOpen = FSOpenIterator(&mFolder, kFSIterateFlat, &mIterator) == noErr;
  return NextObject();
}

// Returns the same mCurrent object each time, so the pointer's contents last until the next call
// and the caller must neither keep nor delete it.
OzFile* OzFileIterator::NextObject() {
  mCurrent.reset();
  if (!mOpen) return nullptr;
  ItemCount got = 0;
  HFSUniStr255 name;
  FSGetCatalogInfoBulk(mIterator, 1, &got, nullptr, kFSCatInfoNone, nullptr, nullptr, nullptr, &name);
  // The count decides, not the result code, because the File Manager may report the end of the
  // list together with a last valid item.
  if (got != 1) {
    Close();
    return nullptr;
  }
  mCurrent.set(mFolder, &name);
  return &mCurrent;
}
