// Resource Manager: typed, numbered resources in resource files of our own binary format
// (see src/Resources.cpp for the layout), read whole on opening and written back
// atomically. Open files form a chain; look-ups start at the current file and go down to
// the first one opened. String lists ('STR#') are compiled from each deliverable's
// resource source by the ozrez tool (tools/ozrez.cpp).
#pragma once
#include <string>
#include <vector>

#include "mac/MacTypes.h"
#include "mac/MacExport.h"

OZ_MAC_API_BEGIN

constexpr ResType kStringListResType = OzFourCC("STR#");
constexpr ResType kStringResType = OzFourCC("STR ");
constexpr ResType kTextResType = OzFourCC("TEXT");

enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3, fsRdWrShPerm = 4 };

// Files. The POSIX-path forms are the substitute's primitives; the File Manager adds the
// FSRef/FSSpec forms on top of them.
SInt16 OzOpenResFileAtPath(const char* posixPath, SInt8 permission);  // -1 on failure
OSErr OzCreateResFileAtPath(const char* posixPath);  // an empty resource file
void CloseResFile(SInt16 refNum);
void UpdateResFile(SInt16 refNum);
void UseResFile(SInt16 refNum);
SInt16 CurResFile();
OSErr ResError();

// Resources. Handles belong to the Resource Manager, which disposes of them when they are
// released or their file is closed.
Handle GetResource(ResType type, ResID id);
Handle Get1Resource(ResType type, ResID id);
Handle Get1NamedResource(ResType type, ConstStr255Param name);
void AddResource(Handle data, ResType type, ResID id, ConstStr255Param name);
void ChangedResource(Handle h);
void ReleaseResource(Handle h);

// String number `index` (1-based) of string list `id`; empty when either is missing.
void GetIndString(Str255 out, ResID id, SInt16 index);

// The substitute's view of a string list, for tools and tests.
std::vector<std::string> OzStringListBytes(ResID id);

// Resource file images, shared by the Resource Manager and the ozrez compiler.
struct OzResourceEntry {
  ResType type = 0;
  ResID id = 0;
  UInt16 attributes = 0;
  std::string name;  // bytes, at most 255
  std::string data;
};
std::string OzEncodeResourceFile(const std::vector<OzResourceEntry>& entries);
bool OzDecodeResourceFile(const std::string& image, std::vector<OzResourceEntry>* entries);

OZ_MAC_API_END
