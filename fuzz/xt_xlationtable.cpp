// Any bytes as a character-translation table file, found through the aux-file finder in a scratch
// folder (in the temporary folder, removed at exit), loaded with and without escapes; a text is
// then read through the table. Loading either fails with an error code or gives a table whose
// translations never exceed their buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mac/Files.h"
#include "mac/Folders.h"
#include "xpress/XPApplication.h"
#include "xtension/sigilo.h"

namespace {

struct Scratch {
  std::string folder, file;
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/xtableXXXXXX";
    if (!mkdtemp(t.data())) std::abort();
    folder = t;
    file = folder + "/t.tbl";
    // Should the finder miss, the usual places are in the scratch folder too.
    OzXPSetApplicationFolder(folder.c_str());
    OzSetFolderPath(kUserDomain, kPreferencesFolderType, folder.c_str());
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

OSErr FindInScratch(FSSpec* spec, const xchar*, sigilo_scanner*) {
  FSRef ref;
  OSErr err = OzFSRefFromPOSIXPath(TheScratch().file.c_str(), &ref);
  if (err == noErr) err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, spec, nullptr);
  return err;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  {
    std::ofstream out(TheScratch().file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  for (SInt32 flags : {0, SInt32(kSigiloXlateEscapes)}) {
    static std::unique_ptr<sigilo_scanner> s(new sigilo_scanner());  // large: one for every run
    // The tag's name, then the table file's own bytes as the text to translate.
    std::string text = "\"t.tbl\"" + std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
    sigilo_initstringscanner(s.get(), kSigiloTagsOn, text.data(), 0, SInt32(text.size()), kXPNoDoc);
    sigilo_setauxfilefinder(s.get(), FindInScratch);
    SInt16 ok = sigilo_usexlationtable(s.get(), flags);
    if (ok != (s->error == 0) || (!ok && s->error != 15 && s->error != 16 && s->error != 17 && s->error != 18))
      std::abort();
    for (SInt32 n = 0; n < 1 << 20 && sigilo_getc(s.get()) >= 0; ++n)
      if (s->xlateleft < 0 || s->xlateleft > kSigiloXlateOutSize || s->window < -1) std::abort();
    sigilo_finalizescanner(s.get());
  }
  return 0;
}
