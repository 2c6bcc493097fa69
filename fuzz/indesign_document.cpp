// Document files come from disk and from other people: any stored objects must open as a
// database or as none, never crash or read past what a part holds; and what opened saves and
// reopens as the same objects (reading a part and writing it back settles on one form).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "DocumentImage.h"
#include "FuzzScratch.h"
#include "indesign/IDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzscratch::PathOf("document.indd"), again = fuzzscratch::PathOf("again.indd");
  if (!fuzzdoc::WriteInDesignDocument(data, size, path)) return 0;
  ErrorCode err = kSuccess;
  std::unique_ptr<IDataBase> db(IDataBase::Open(path, &err));
  if (!db) return 0;
  if (db->SaveAs(again) != kSuccess) return 0;
  std::unique_ptr<IDataBase> reopened(IDataBase::Open(again, &err));
  if (!reopened || reopened->GetUIDs() != db->GetUIDs()) std::abort();
  for (UID u : db->GetUIDs()) {
    IDataBase::ObjectState a = db->CaptureState(u), b = reopened->CaptureState(u);
    if (a.cls != b.cls || a.data != b.data) std::abort();
  }
  return 0;
}
