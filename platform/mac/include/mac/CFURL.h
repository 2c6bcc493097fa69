// Core Foundation file URLs: made from FSRefs, file-system paths (POSIX or HFS colon
// style) or "file://" strings; they give back paths in either style, their last component
// and their parent. A URL keeps an absolute POSIX path; a folder's URL ends with "/".
#pragma once
#include "mac/CFBase.h"
#include "mac/CFString.h"
#include "mac/Files.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

typedef const struct __CFURL* CFURLRef;

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle { kCFURLPOSIXPathStyle = 0, kCFURLHFSPathStyle = 1 };

// Null when the reference names nothing.
CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const FSRef* fsRef);
// An HFS path starts with its volume's name ("Volume:Folder:File"); null for a path that
// names no volume or is not absolute.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// "file://" URLs with percent escapes; other schemes give null.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef urlString, CFURLRef baseURL);
CFStringRef CFURLGetString(CFURLRef url);  // owned by the URL
// HFS style: "Volume:Folder:File" (a folder without a trailing ":", a volume's root with
// one); null when the path lies on no mounted volume.
CFStringRef CFURLCopyFileSystemPath(CFURLRef url, CFURLPathStyle pathStyle);
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);  // decoded, "/" for the root
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
Boolean CFURLHasDirectoryPath(CFURLRef url);
// True when the item exists.
Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef);

OZ_MAC_API_END
