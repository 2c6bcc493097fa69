// Alias Manager: alias records in a format of our own (below) and Finder alias files.
//
// An alias record keeps where its target was: the volume's name and the path within it, the
// POSIX path, and (when made relative to a file) the path from that file's folder. Resolving
// tries the relative path first when a file to start from is given, then the volume and
// path, then the POSIX path. An alias file is a symbolic link, or a file whose Finder flags
// have kIsAlias and whose data fork holds an alias record.
//
// Alias record (big-endian; the handle holds exactly aliasSize bytes):
//
//   offset  size  field
//   0       4     user type (the application's, 0 unless set)
//   4       2     aliasSize: the record's length in bytes
//   6       2     version, 1
//   8       2     flags: 1 the target is a folder, 2 minimal (no relative path)
//   10      2     V, then V bytes: volume name (UTF-8)
//   ..      2     A, then A bytes: path within the volume (POSIX names, "/" between; empty
//                 for the volume's root)
//   ..      2     X, then X bytes: POSIX path
//   ..      2     R, then R bytes: relative path from the starting folder ("../" to go up;
//                 R = 0 when there is none)
#pragma once
#include "mac/Files.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

struct AliasRecord {
  UInt8 header[6];  // user type and size, big-endian: read them with the calls below
};
typedef AliasRecord* AliasPtr;
typedef AliasPtr* AliasHandle;

enum : UInt32 { kResolveAliasFileNoUI = 0x0001, kResolveAliasTryFileIDFirst = 0x0002 };

Size GetAliasSize(AliasHandle alias);  // 0 for no alias

// New records in new handles (the caller disposes of them). fromFile may be null.
OSErr FSNewAlias(const FSRef* fromFile, const FSRef* target, AliasHandle* inAlias);
OSErr FSNewAliasMinimal(const FSRef* target, AliasHandle* inAlias);
// An alias of an item that need not exist yet, in an existing folder.
OSErr FSNewAliasMinimalUnicode(const FSRef* targetParentRef, UniCharCount targetNameLength,
                               const UniChar* targetName, AliasHandle* inAlias,
                               Boolean* isDirectory);

// The target of a record (fnfErr when it is gone, nsvErr when its volume is, paramErr for a
// record that is not one). wasChanged: the target was found elsewhere than the record said,
// and the record (unless minimal) was brought up to date. Mount flags are accepted: there is
// nothing to mount and no one to ask.
OSErr FSResolveAlias(const FSRef* fromFile, AliasHandle alias, FSRef* target, Boolean* wasChanged);
OSErr FSResolveAliasWithMountFlags(const FSRef* fromFile, AliasHandle inAlias, FSRef* target,
                                   Boolean* wasChanged, UInt32 mountFlags);

// Whether an item is an alias file (and whether its target is a folder; fnfErr when not found).
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag);
// When theRef is an alias file, theRef becomes its target (chains followed when asked, up to
// ten links); unchanged on failure or when it is no alias.
OSErr FSResolveAliasFile(FSRef* theRef, Boolean resolveAliasChains, Boolean* targetIsFolder,
                         Boolean* wasAliased);
OSErr FSResolveAliasFileWithMountFlags(FSRef* theRef, Boolean resolveAliasChains,
                                       Boolean* targetIsFolder, Boolean* wasAliased,
                                       UInt32 mountFlags);

// Makes a Finder alias file `name` in `parent` pointing at target (what the Finder does when
// a user makes an alias).
OSErr OzMakeAliasFile(const FSRef* parent, const HFSUniStr255* name, const FSRef* target,
                      FSRef* aliasFile);

OZ_MAC_API_END
