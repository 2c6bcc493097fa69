// The XTension's utility layer: plain functions over the Carbon File Manager, Resource
// Manager and Core Foundation and over the host's file and string groups, for
// length-prefixed Mac Roman strings, classic file specs and colon-separated paths,
// folders, temporary files, the XTension's data files, the error map, string lists and
// versions. Results are Mac OS error codes (0 success) unless said otherwise.
#pragma once
#include "mac/CFString.h"
#include "mac/CFURL.h"
#include "mac/Files.h"
#include "mac/MacTypes.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPStrings.h"
#include "xpress/XPUndo.h"
#include "xtension/xcs.h"

// ---- Strings ----

// A signed decimal number with blanks around it: 1, or 0 for anything else (a second '-',
// a '-' after a digit, no digit, a value outside 32 bits).
SInt16 ozlib_str2long(SInt32* value, ConstStr255Param text);
SInt16 ozlib_strcontains(ConstStr255Param text, UInt8 byte);
// The part of a path after its last '\', '/' or ':'.
void ozlib_filenamefrompath(StringPtr name, ConstStr255Param path);
// 1 when the file name fits one wildcard pattern ('*' any run of at least one character,
// compared ignoring ASCII case), else 0.
SInt16 ozlib_namefitspattern(const UInt8* name, SInt32 nameLength, const UInt8* pattern, SInt32 patternLength);
// The same for a ';'-separated list of patterns.
SInt16 ozlib_fileinpattern(ConstStr255Param name, ConstStr255Param patterns);
// Item `index` of string list `list` as UTF-16 (or as a new host string the caller destroys).
void GetIndXString(xchar* text, SInt32 capacity, SInt16 list, SInt16 index);
void GetResQString(QXStringRef* text, SInt16 list, SInt16 index);

// ---- Files and folders ----

// A path handle: a file spec in a handle, as the host's picture import takes it.
//   offset  size  field
//   0       2     the import's flag word (kXPImportPlain or 0); the FSSpec leaves it alone
//   2       2     volume reference number
//   4       4     parent folder id
//   8       1+n   the name, length-prefixed (n up to 255); the handle grows to hold it
constexpr Size kOzPathHandleNameOffset = 8;
OSErr ozlib_fsspec2pathh(Handle handle, const FSSpec* spec);  // memFullErr when it cannot grow
void ozlib_setpathhflags(Handle handle, SInt16 flags);          // the flag word; nothing for a short handle
SInt16 ozlib_getpathhflags(Handle handle);                      // 0 for a short handle
// The FSSpec the handle names (FSMakeFSSpec's result: fnfErr for a missing file, with the
// spec filled); paramErr for a handle too short for its name.
OSErr ozlib_pathh2fsspec(FSSpec* spec, Handle handle);

// Resolves a colon-separated path: one without ':' or starting with ':' is relative to
// (volume, folder); otherwise it starts with a volume name. "::" and ".." go up, "."
// stays. A missing last component gives fnfErr with a spec that can create it (bdNamErr
// when it is longer than 31 bytes); a missing folder on the way gives dirNFErr.
OSErr ozlib_makefsspec(SInt16 volume, SInt32 folder, ConstStr255Param path, FSSpec* spec);
OSErr ozlib_makefsspecinfolder(const FSSpec* folder, ConstStr255Param path, FSSpec* spec);
SInt16 ozlib_folderexists(ConstStr255Param path);
SInt16 ozlib_fsspecisfolder(const FSSpec* spec);
SInt16 ozlib_ispathnameabsolute(ConstStr255Param path);
// The item's long name in Mac Roman ('?' for what it lacks); memFullErr when memory runs out.
OSErr ozlib_getnamefromfsspec(StringPtr name, const FSSpec* spec);
// "Volume:Folder:Name" (folders end with ':'); ioErr when it does not fit in 255 bytes or
// the FSSpec's folder cannot be found.
OSErr ozlib_getpathfromfsspec(StringPtr path, const FSSpec* spec);
OSErr ozlib_gethostpath(StringPtr path);  // the host application's folder, ending with ':'
OSErr xpf_gethostpath(StringPtr path);
// The file that holds a document (the front document for 0): 1, or 0 when there is no
// such document or it was never saved.
SInt16 ozlib_getdocfsspec(FSSpec* spec, XPDocRef document);
// The layout's name as UTF-16 in `capacity` units: 0; qErr when it was cut to the capacity;
// the host's error (the text empty) when the layout is unknown.
OSErr ozlib_getlayoutname(xchar* text, SInt32 capacity, XPLayoutRef layout);
// The first file of the folder, in catalog order, whose name is longer than the
// extension and ends with it (ignoring case); fnfErr when there is none.
OSErr ozlib_findfirstfilebyext(FSSpec* spec, ConstStr255Param folderPath, ConstStr255Param extension);
// Creates the file a file URL names, in the URL's parent folder; bdNamErr when the parent
// or the name (at most 255 characters) cannot be had.
OSErr ozlib_createfilefromurl(CFURLRef url, FSRef* file);
// A new file in the system volume's temporary-items folder (or on the desktop): the base
// name (".txt" added for 'TEXT'), then base ".00" to ".99" while the name is taken.
OSErr ozlib_maketempfss(FSSpec* spec, ConstStr255Param baseName, Boolean onDesktop, OSType creator, OSType type);
OSType ozlib_filename2OSType(ConstStr255Param name);  // by extension; 0 when unknown

// Where a data file may lie besides the usual places.
struct ozlib_location {
  SInt16 vRefNum;
  SInt32 dirID;
};
// Opens one of the XTension's data files: relative to `location` when given, else (or
// when not found there) in host folder:folderName:fileName, then in the Preferences
// folder's folderName:fileName. Aliases are resolved; a folder gives notAFileErr.
OSErr ozlib_openprefdata(SInt16* refnum, Boolean readOnly, ConstStr255Param folderName, ConstStr255Param fileName,
                         const ozlib_location* location);

// Creation and modification dates, seconds since 1904.
OSErr tbxio_getfiletimes(UInt32* created, UInt32* modified, const FSSpec* spec);
OSErr tbxio_setfiletimes(const FSSpec* spec, UInt32 created, UInt32 modified);

// ---- Error map, environment and versions ----

// One entry of the error map: entry i belongs to item i of the string list. The map lives
// only in memory, so an entry holds a whole pointer (16 bytes on a 64-bit host).
struct ozlib_errorentry {
  SInt16 code;       // the host's error code, kOzNoHostError for an empty item
  StringPtr text;    // the message (length-prefixed), null for an empty item
};
enum : SInt16 { kOzNoHostError = -1 };  // 65535
extern Handle ozlib_errormaph;  // n + 1 ozlib_errorentry
SInt16 ozlib_initmaperror(SInt16 list, SInt16 n);  // 0, or -1 when memory runs out
SInt16 ozlib_maperror(SInt16 index);
void ozlib_disposemaperror();

struct ozlib_environment {
  SInt32 sysversion;     // Gestalt 'sysv'
  SInt16 aeavailable;    // Gestalt 'evnt' answered and non-zero
};
extern ozlib_environment ozlib_environ;
void ozlib_initenviron();

constexpr char kOzBundleIdentifier[] = "com.ozpublish.tabulux";
CFStringRef ozlib_createbundleid();  // the caller releases it
// Registers the undo and redo texts, items item1 and item2 of string list `list`, with the
// host's undo group: the undo type, or kXPNoUndoType when the host refuses them (an empty
// or missing undo text).
XPUndoType xpf_registerUndoName(SInt16 kind, SInt16 list, SInt16 item1, SInt16 item2);

// The bundle's "CFBundleGetInfoString" and "CFBundleShortVersionString" in Mac Roman
// (either output may be null); 0 with both empty when the bundle is not found.
SInt16 ozlib_getversions(StringPtr info, StringPtr shortVersion);
