// The XTension's update walk against the direct work it stands for. A document of N text
// boxes (100 a page), each linked by its slug to the Name field of its own record in a data
// snapshot of N records, is updated by tbxd_walkdocument; the peer does only what the walk
// must do for each box: the same field look-up by key in the same snapshot and the host's
// replacement of the box's text by the value (delete, insert with the first character's
// attributes). Paired: each round times the peer, the walk and, after undoing the walk's
// step untimed (so that neither later run has its changes noted in it), the walk with undo
// recording frozen; medians over the rounds (at least 5) of CPU time, wall time and peak
// resident memory above the process's, the per-link CPU cost of both and the machine's load.
//
//   bench_xtwalk [rounds] [links...]      (default: 5 rounds, 1000 and 10000 links)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BenchScratch.h"
#include "BenchTiming.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_xt.h"
#include "mac/Folders.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"
#include "xpress/XPSpreads.h"
#include "xpress/XPText.h"
#include "xpress/XPTextFormats.h"
#include "xtension/tbxd_walk.h"

namespace {

using bench::Median;
using bench::Measure;
using bench::Sample;

void PStr(Str255 out, const std::string& s) {
  out[0] = UInt8(std::min<size_t>(s.size(), 255));
  std::memcpy(out + 1, s.data(), out[0]);
}

std::string Key(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%06d", i);
  return b;
}

struct Fixture {
  std::string dir;
  tbxdd_tuple* tuple = nullptr;
  tbxio_state* state = nullptr;
  XPDocRef doc = kXPNoDoc;
  std::vector<boxid> boxes;
  SInt16 pages = 0;
  Handle value = NewHandle(0);

  explicit Fixture(int n) : dir(bench::Scratch() + "/xtwalk" + std::to_string(n)) {
    std::filesystem::create_directories(dir);
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, dir.c_str());
    {
      std::ofstream data(dir + "/products.tsv", std::ios::binary);
      for (int i = 0; i < n; ++i) data << Key(i) << "\tProduct number " << i << "\t" << i % 1000 << ".50\r";
    }
    std::ofstream(dir + "/Bench.dd", std::ios::binary) << "\t*Code\tName\tPrice\r";
    FSRef folderRef, fileRef;
    FSSpec spec;
    OzFSRefFromPOSIXPath(dir.c_str(), &folderRef);
    const UniChar name[] = {'B', 'e', 'n', 'c', 'h', '.', 'd', 'd', 0};
    const unsigned char noMap[1] = {0};
    if (!tbxdd_createtuple(&tuple, OzFile(folderRef), name, nullptr, noMap, 0, nullptr)) std::abort();
    OzFSRefFromPOSIXPath((dir + "/products.tsv").c_str(), &fileRef);
    FSGetCatalogInfo(&fileRef, kFSCatInfoNone, nullptr, nullptr, &spec, nullptr);
    di_settings dis;
    tbxio_setdefaultdis(&dis);
    if (!tbxio_createstatesnap(&state, &spec, nullptr, 0, 0, &dis, 0, tuple, nullptr)) std::abort();
    OzXPDocSetup setup;
    pages = SInt16((n + 99) / 100);
    setup.pages = pages;
    doc = OzXPNewDocumentWith(setup);
    for (int i = 0; i < n; ++i) {
      const SInt16 page = SInt16(i / 100 + 1);
      const Fixed top = Fixed((36 + (i % 100) * 7) << 16);
      fixedrect r{top, Fixed(36 << 16), Fixed(top + (6 << 16)), Fixed(560 << 16)};
      boxid b = xtnewbox(doc, SInt16(xtnummasters(doc) + page), kXPTextBoxTool, &r);
      xtinserttext(b, 0, u"old text");
      tbx_keyfield k{};
      PStr(k.ddname, "Bench.dd");
      PStr(k.key, Key(i));
      PStr(k.field, "Name");
      tbxd_tagboxset(b, &k, 0);
      boxes.push_back(b);
    }
  }
  ~Fixture() {
    DisposeHandle(value);
    tbxio_deletestate(&state, tuple, nullptr);
    tbxdd_deletetuple(&tuple);
    OzXPCloseAllDocuments();
    OzSetFolderPath(kUserDomain, kTemporaryFolderType, nullptr);
    std::filesystem::remove_all(dir);
  }

  // The direct work: the look-up and the text replacement of every box.
  void Direct() {
    Str255 key, field, errtext;
    PStr(field, "Name");
    for (size_t i = 0; i < boxes.size(); ++i) {
      PStr(key, Key(int(i)));
      SInt32 start = 0, length = 0;
      int32_t error = 0;
      if (tbxio_getfieldwithkey(value, &start, &length, &error, errtext, key, field, 0, state, tuple) != 0) std::abort();
      const boxid b = boxes[i];
      charrec attrs;
      SInt16 style;
      xtgetcharattrs(b, 0, &attrs, &style);
      const SInt32 n = xtgettextlength(b);
      xtinsertrun(b, n, length, reinterpret_cast<const UniChar*>(*value) + start, &attrs, style);
      xtdeletetext(b, 0, n);
    }
  }
  // The walk, recording its undo step (the host notes what each change replaces) or, as the
  // batch folder walks, with undo recording frozen.
  void Walk(bool undo) {
    xtsetundorecording(undo);
    SInt32 count = 0;
    tbxd_walkdocument(doc, 1, 1, pages, nullptr, kTbxdUpdateDocument, 0, tuple, state, nullptr, nullptr, &count);
    xtsetundorecording(true);
    if (size_t(count) != boxes.size()) std::abort();
  }
  // Untimed: the walk's step undone, so that no later change is noted in it.
  void Undo() {
    if (xtundo(doc) != noErr) std::abort();
  }
};

void Report(int n, int rounds) {
  Fixture f(n);
  std::vector<Sample> peer, walk, frozen;
  for (int r = 0; r < rounds; ++r) {
    peer.push_back(Measure([&] { f.Direct(); }));
    walk.push_back(Measure([&] { f.Walk(true); }));
    f.Undo();
    frozen.push_back(Measure([&] { f.Walk(false); }));
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%d linked boxes on %d pages, one snapshot record each (load %.1f %.1f %.1f)\n", n, int(f.pages),
              load[0], load[1], load[2]);
  for (auto [label, v] : {std::pair{"look-up + text", &peer}, std::pair{"update walk", &walk},
                          std::pair{"walk, undo off", &frozen}})
    std::printf("  %-15s wall %9.2f ms  cpu %9.2f ms  peak %8.0f kB  cpu per link %7.2f us\n", label,
                Median(*v, &Sample::wall_ms), Median(*v, &Sample::cpu_ms), Median(*v, &Sample::peak_kb),
                Median(*v, &Sample::cpu_ms) * 1000.0 / n);
  std::printf("  walk / direct work, median of %d paired rounds: wall %.2fx, cpu %.2fx (undo off: %.2fx, %.2fx)\n",
              rounds, Median(bench::Ratios(walk, peer, &Sample::wall_ms)), Median(bench::Ratios(walk, peer, &Sample::cpu_ms)),
              Median(bench::Ratios(frozen, peer, &Sample::wall_ms)), Median(bench::Ratios(frozen, peer, &Sample::cpu_ms)));
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 5;
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};
  for (int n : sizes) Report(n, rounds);
  return 0;
}
