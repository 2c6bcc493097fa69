// Document files come from disk and from other people: any bytes given as a document file must
// open as a whole document or as none, never crash or read past what the file holds.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzScratch.h"
#include "indesign/IDataBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzscratch::PathOf("document.indd");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  ErrorCode err = kSuccess;
  std::unique_ptr<IDataBase> db(IDataBase::Open(path, &err));
  return 0;
}
