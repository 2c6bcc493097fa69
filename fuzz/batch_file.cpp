// Batch control files come from any program that drops one into the batch folder: any
// bytes must be read to the end of the batch session with 0 and leave the file as it was
// (never emptied, never deleted), with a front document and a descriptor in place so that
// a good second line opens its snapshot. A second line that names a file outside the
// harness's scratch folder is pointed into it (the engine keeps a snapshot's index beside
// the snapshot), keeping its last name.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzMaxLen.h"
#include "FuzzScratch.h"
#include "engine/tbx_front.h"
#include "engine/tbxdd.h"
#include "indesign/IApplication.h"
#include "indesign/IHierarchy.h"
#include "mac/Folders.h"
#include "mac/OzScriptedAnswers.h"
#include "mac/Resources.h"
#include "oz/OzApplication.h"
#include "oz/OzDocument.h"
#include "oz/tstring.h"

namespace {

std::string HfsOf(const std::string& posix) {
  FSRef ref;
  if (OzFSRefFromPOSIXPath(posix.c_str(), &ref) != noErr) return "";
  tstring path;
  OzFile(ref).copy(path);
  std::string out;
  for (size_t i = 0; i < path.length(); i++) out.push_back(char(path.data()[i] < 0x80 ? path.data()[i] : '?'));
  return out;
}

// The engine started once, with a descriptor, a snapshot and a front document.
bool Ready() {
  static const bool ready = [] {
    const char* dir = std::getenv("OZ_RESOURCE_DIR");
    OzOpenResFileAtPath((std::string(dir ? dir : OZ_RESOURCE_DIR) + "/engine.rsrc").c_str(), fsRdPerm);
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, fuzzscratch::Folder().c_str());
    std::ofstream(fuzzscratch::PathOf("Catalog.dd"), std::ios::binary) << "\t*Code\tName\tPrice\r";
    std::ofstream(fuzzscratch::PathOf("products.tsv"), std::ios::binary) << "A100\tAnvil\t129.00\rB220\tBolt\t0.35\r";
    if (!tbx_init()) return false;
    OzFile folder;
    tstring hfs(PMString(HfsOf(fuzzscratch::Folder()).c_str()));
    if (folder.set(hfs) != noErr) return false;
    const UniChar name[] = {'C', 'a', 't', 'a', 'l', 'o', 'g', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    if (tbxdd_createtuple(&tbx_ddtuplep, folder, name, nullptr, noMap, 0, nullptr) != 1) return false;
    static const double kMargins[4] = {36, 36, 36, 36};
    OzRef<OzDocument> doc(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "B"), 612, 792,
                                                   kMargins, false, false, 1, 1, 0, true));
    if (!doc) return false;
    LayoutUIUtils::OpenLayoutWindow(doc->GetDataBase());
    return true;
  }();
  return ready;
}

// Line 2 kept inside the scratch folder.
std::string Confined(std::string in, const std::string& prefix) {
  size_t a = in.find_first_of("\r\n");
  if (a == std::string::npos) return in;
  a += (in[a] == '\r' && a + 1 < in.size() && in[a + 1] == '\n') ? 2 : 1;
  size_t b = in.find_first_of("\r\n", a);
  std::string line = in.substr(a, b == std::string::npos ? std::string::npos : b - a);
  if (line.find(':') == std::string::npos || line.rfind(prefix + ":", 0) == 0) return in;
  std::string last = line.substr(line.rfind(':') + 1);
  return in.replace(a, line.size(), prefix + ":" + last);
}

}  // namespace

OZ_FUZZ_MAX_LEN(4096)  // lines past the 256 units a line is read into

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Ready()) std::abort();
  static const std::string prefix = HfsOf(fuzzscratch::Folder());
  const std::string in = Confined(std::string(reinterpret_cast<const char*>(data), size), prefix);
  const std::string job = fuzzscratch::PathOf("job.tbc");
  std::ofstream(job, std::ios::binary | std::ios::trunc) << in;
  if (tbx_processbatchfile(fuzzscratch::FileNamed("job.tbc")) != noErr) std::abort();
  std::error_code ec;
  if (std::filesystem::file_size(job, ec) != in.size() || ec) std::abort();  // read, never emptied
  OzTakeDialogErrors();  // the batch summaries nobody answers
  return 0;
}
