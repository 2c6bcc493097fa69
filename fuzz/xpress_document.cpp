// QuarkXPress document files come from disk: any document record must open as a document or
// fail with an error, never crash or read past what the record holds.
#include <cstdint>
#include <cstring>
#include <string>

#include "DocumentImage.h"
#include "FuzzScratch.h"
#include "mac/Files.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzscratch::PathOf("document.qxd");
  if (!fuzzdoc::WriteXPressDocument(data, size, path)) return 0;
  FSRef folder;
  FSCatalogInfo info;
  if (OzFSRefFromPOSIXPath(fuzzscratch::Folder().c_str(), &folder) != noErr ||
      FSGetCatalogInfo(&folder, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr) != noErr)
    return 0;
  static const unsigned char kName[] = "\x0c" "document.qxd";
  FSSpec spec;
  if (FSMakeFSSpec(SInt16(info.volume), SInt32(info.nodeID), kName, &spec) != noErr) return 0;
  OSErr err = noErr;
  XPDocRef doc = xtopendocument(&spec, &err);
  if (doc != kXPNoDoc) OzXPCloseDocument(doc);
  return 0;
}
