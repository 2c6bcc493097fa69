// OzFile: the system's one way of naming a file or folder. An OzFile is a parent folder
// (an FSRef of an existing folder) and a Unicode name of at most 255 units, so it can name
// an item that does not exist yet. It turns the path forms that reach the system (colon
// paths, paths relative to a base, slash and backslash paths typed into data, host file
// specs, URLs, aliases) into that pair, answers questions about the item and acts
// on it. Results are Mac OS error numbers (0 success) unless said otherwise.
//
// Path forms: an absolute path holds a ":" and does not start with one (Volume:Folder:File);
// a relative path starts with ":" or holds none, each further ":" right after a ":" goes up
// one folder, and the segments "." and ".." mean this folder and its parent.
//
// OzTemporaryFile is a uniquely named file that lives as long as its object; OzFileIterator
// walks the items of a folder.
#pragma once
#include <cstdio>
#include <functional>

#include "mac/AEDataModel.h"
#include "mac/Aliases.h"
#include "mac/CFURL.h"
#include "mac/Files.h"
#include "oz/IOzIterator.h"
#include "oz/OzObject.h"
#include "oz/tstring.h"

class IDFile;
class PMString;
class OzFileIterator;

class OzFile : public OzObject {
 public:
  OzFile();  // empty: no parent, no name
  OzFile(const OzFile& other);
  OzFile& operator=(const OzFile& other);
  // Construction ignores the error the setting returns.
  OzFile(const OzFile& base, const tstring& relativePath);
  OzFile(const OzFile& base, ConstStr255Param relativePath);
  OzFile(const OzFile& base, const UniChar* relativePath);
  explicit OzFile(const FSRef& ref, const HFSUniStr255* name = nullptr);
  explicit OzFile(const FSSpec& spec);
  explicit OzFile(const IDFile& file);  // the host half defines it
  OzFile(const tstring& path, const OzFile* base);  // SetPathRelativeToBase
  ~OzFile() override;

  // ---- Setting
  void reset();
  // Copies both fields; 0 when the item exists, else the error of referencing it (fnfErr
  // when only the name is missing).
  OSErr set(const OzFile& other);
  // base must exist; then AppendPath(relativePath).
  OSErr set(const OzFile& base, const tstring& relativePath);
  OSErr set(const OzFile& base, ConstStr255Param relativePath);
  OSErr set(const OzFile& base, const UniChar* relativePath);
  // An absolute path (volume name first, matched without regard to case); nsvErr for a
  // path that is not absolute. Empties the object first.
  OSErr set(const tstring& absolutePath);
  OSErr set(ConstStr255Param absolutePath);
  OSErr set(const UniChar* absolutePath);
  OSErr set(const IDFile& file);
  OSErr SetToApplicationFolder();
  OSErr set(const FSSpec& spec);
  // With a name: parent = ref; without: the referenced item itself.
  OSErr set(const FSRef& ref, const HFSUniStr255* name);
  OSErr set(CFURLRef url);
  OSErr SetToParentFolderOf(const OzFile& other);
  // An absolute path, or one relative to base (the default folder when none); aliases are
  // resolved, chains included. The result names an existing file, never a folder (fnfErr
  // and an empty object for a folder).
  OSErr SetPathRelativeToBase(const tstring& path, const OzFile* base);
  // When the item is a Finder alias the object moves to its target; unchanged on failure.
  OSErr ResolveAliasFile(bool resolveChains, Boolean* isFolder, Boolean* wasAliased);
  // Empties the object, then resolves a stored alias record relative to base.
  OSErr ResolveAliasWithMountFlags(const OzFile* base, AliasHandle alias, Boolean* wasChanged,
                                   UInt32 mountFlags);
  // Walks a relative path from the item: fnfErr with the object naming the missing last
  // item in its existing folder, dirNFErr when a folder on the way is missing.
  OSErr AppendPath(const tstring& relativePath);
  OSErr AppendPath(ConstStr255Param relativePath);
  void SetFileName(const tstring& name);  // cut at 255 units
  void SetFileName(const UniChar* name);
  void AppendExtension(const tstring& extension);  // cut so the name stays within 255 units
  void AppendExtension(ConstStr255Param extension);

  // ---- Queries
  bool exists() const;
  bool isfolder() const;
  // Same parent folder and names equal ignoring case, width and composition.
  bool isequal(const OzFile& other) const;
  void GetFileName(UniChar* buffer, int32_t cap) const;  // at most cap-1 units, terminated
  void GetFileName(tstring& name) const;
  // The last "." and what follows; empty without a "." or when the only one starts the name.
  void GetFileExtension(tstring& extension) const;
  // The full colon path; empty when the parent folder cannot be resolved.
  void copy(tstring& path) const;
  void copy(PMString& path) const;  // not translatable
  void copy(UniChar* buffer, int32_t cap) const;
  // The parent's colon path and ":" (just ":" when the parent cannot be resolved).
  void GetDirectoryPath(UniChar* buffer, int32_t cap) const;
  void copy(IDFile* file) const;
  OSErr MakeFSRef(FSRef* ref) const;     // the item must exist
  OSErr MakeAEDesc(AEDesc* desc) const;  // typeFSRef
  OSErr NewAliasMinimal(AliasHandle* alias) const;
  // Seconds since 1904 (the low 32 bits of the catalog dates); either out may be null.
  OSErr GetFileTimes(UInt32* created, UInt32* modified) const;
  OSErr normalize() const;  // 0 when the item exists; the object is unchanged

  // ---- Actions
  // dupFNErr when the item exists; type and creator are set afterwards (failures ignored).
  OSErr Create(OSType creator, OSType fileType, ScriptCode script);
  OSErr Delete();  // a file or an empty folder
  int remove();    // Delete with a C-library result: 0 or -1
  OSErr OpenDF(SInt8 permission, SInt16& refNum) const;
  // The C library's fopen through the POSIX path; a missing file is created first unless
  // mode starts with "r". Null on any failure.
  FILE* fopen(const char* mode) const;
  OSErr FlushVolume() const;
  OSErr SetFileTimes(UInt32 created, UInt32 modified);
  // A new file "<base>.txt", else "<base>00.txt" .. "<base>99.txt", in the temporary-items
  // folder (or on the desktop); dupFNErr when all 101 names are taken.
  static OSErr MakeTemporaryFile(OzFile& out, ConstStr255Param base, OSType creator,
                                 OSType fileType, bool onDesktop);
  OzFileIterator* NewFolderFileIterator() const;  // null unless an existing folder
  // The first non-folder item, in iteration order, whose extension (with its ".") equals
  // extension without regard to case.
  bool FindFirstFileInFolderByExtension(ConstStr255Param extension, OzFile& out) const;
  // The same, passing over the files for which skip answers true.
  bool FindFirstFileInFolderByExtension(ConstStr255Param extension, OzFile& out,
                                        const std::function<bool(const OzFile&)>& skip) const;

  // ---- Paths
  static bool IsPathAbsolute(const tstring& path);
  static void AppendFolderSeparator(tstring& path);
  // Slash and backslash paths typed into data become colon paths, in place; false (path
  // untouched) when there is neither.
  static bool ConvertPathToPlatformPath(tstring& path);
  static OSErr FSRefFromVolumeName(FSRef& out, const tstring& name);

  const FSRef& GetParentRef() const { return mParent; }
  const HFSUniStr255& GetName() const { return mName; }

 private:
  OSErr SetFromItem(const FSRef& item);  // name and parent from the catalog
  OSErr ItemRef(FSRef* ref) const;       // the item's reference, when it exists

  FSRef mParent;        // an existing folder; all zero when empty
  HFSUniStr255 mName;   // 0..255 units
};

class OzTemporaryFile : public OzFile {
 public:
  OzTemporaryFile(ConstStr255Param base, OSType creator, OSType fileType, bool onDesktop);
  ~OzTemporaryFile() override;  // deletes the file
  OSErr GetStatus() const { return mStatus; }

 private:
  OSErr mStatus;
};

class IOzFileIterator : public IOzIterator<OzFile> {};

class OzFileIterator : public IOzFileIterator {
 public:
  explicit OzFileIterator(const OzFile& folder);
  ~OzFileIterator() override;
  // Closes a running walk and starts anew; the items come in the platform's order,
  // folders and invisible items included.
  OzFile* FirstObject() override;
  OzFile* NextObject() override;

 private:
  void Close();

  OzFile mCurrent;
  FSRef mFolder;
  bool mFolderValid;
  bool mOpen;
  FSIterator mIterator;
};
