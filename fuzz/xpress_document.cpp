// QuarkXPress document files come from disk: any document record must open as a document or
// fail with an error, never crash or read past what the record holds; and what opened saves,
// reopens and saves again alike (the same size: box references are the session's, so a
// reopened document numbers its boxes anew).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzScratch.h"
#include "mac/Files.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"

namespace {

// The scratch file of that name (a length-prefixed name of at most 31 bytes); it need not
// exist yet.
bool Spec(const char* pname, FSSpec* spec) {
  FSRef folder;
  FSCatalogInfo info;
  if (OzFSRefFromPOSIXPath(fuzzscratch::Folder().c_str(), &folder) != noErr ||
      FSGetCatalogInfo(&folder, kFSCatInfoNodeID | kFSCatInfoVolume, &info, nullptr, nullptr, nullptr) != noErr)
    return false;
  OSErr err = FSMakeFSSpec(SInt16(info.volume), SInt32(info.nodeID), reinterpret_cast<const unsigned char*>(pname), spec);
  return err == noErr || err == fnfErr;
}

// The document record a file holds; empty when it holds none.
std::string Record(const std::string& path) {
  std::string record;
  OzXPReadDocumentRecord(path, &record);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string record(reinterpret_cast<const char*>(data), size);
  if (OzXPWriteDocumentFile(fuzzscratch::PathOf("document.qxd"), record) != noErr) return 0;
  FSSpec spec, again, third;
  if (!Spec("\x0c" "document.qxd", &spec) || !Spec("\x09" "again.qxd", &again) || !Spec("\x09" "third.qxd", &third))
    return 0;
  OSErr err = noErr;
  XPDocRef doc = xtopendocument(&spec, &err);
  if (doc == kXPNoDoc) return 0;
  // A save may fail for want of room (an input that asks for more than is there); what
  // saved must reopen and save again.
  std::remove(fuzzscratch::PathOf("again.qxd").c_str());
  OSErr saved = xtsavedocument(doc, &again);
  OzXPCloseDocument(doc);
  if (saved != noErr) return 0;
  doc = xtopendocument(&again, &err);
  if (doc == kXPNoDoc) std::abort();
  if (xtsavedocument(doc, &third) != noErr) std::abort();
  OzXPCloseDocument(doc);
  if (Record(fuzzscratch::PathOf("again.qxd")).size() != Record(fuzzscratch::PathOf("third.qxd")).size()) std::abort();
  return 0;
}
