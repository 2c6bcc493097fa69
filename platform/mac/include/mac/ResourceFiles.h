// Resource files named by FSRef or FSSpec, over the Resource Manager's POSIX-path
// primitives (mac/Resources.h). Resources live in the data fork, in our own format.
#pragma once
#include "mac/Files.h"
#include "mac/Resources.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

// -1 on failure, with ResError() telling why (fnfErr when the file is missing).
SInt16 FSOpenResFile(const FSRef* ref, SInt8 permission);
SInt16 FSpOpenResFile(const FSSpec* spec, SInt8 permission);
// A new, empty resource file; dupFNErr when the name is taken.
OSErr FSCreateResFile(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                      FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo,
                      FSRef* newRef, FSSpec* newSpec);
// Creates the file with its type and creator; ResError() gives the result.
void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);

OZ_MAC_API_END
