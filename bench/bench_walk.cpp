// The document walker against the same work done directly, paired, medians of 5 rounds: a
// document of N linked text frames (N = 1000 and 10000; BENCH_LINKS="..." for others) is
// updated from a snapshot of 100,000 records (BENCH_RECORDS). Each round runs the walker's
// update of the document (tbxd_walkdocument: every frame's link read, its key resolved, the
// field read from the snapshot, the text replaced through the host) and then the peer: the
// same number of bare snapshot reads by key (tbxio_getfieldwithkey) and host text
// replacements (OzStory::ReplaceText) over the same frames, with the keys and frames known
// in advance. The table gives wall and CPU time per link and the peak resident memory above
// the document while each ran; "cpu x" is the walker's CPU time over the peer's; "doc B/frame"
// is the heap the document's frames hold after the rounds, per frame (what the walk of a link
// reads from memory); last, how the median CPU time grows from the first size (goal: 10,000 links within
// 11x 1,000 links).
// Each size runs in a session of its own, after rounds of its own: a round right after a
// larger document's would inherit that heap.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchScratch.h"
#include "BenchSnapshot.h"
#include "BenchTiming.h"
#include "CatalogInternal.h"
#include "catalog/TabulonID.h"
#include "engine/XClasses.h"
#include "engine/tbxd_tag.h"
#include "engine/tbxd_walk.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IHierarchy.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "oz/OzApplication.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace {

using bench::Median;
using bench::Sample;

constexpr int kRounds = 5;

std::string Key(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "K%06d", i);
  return b;
}

struct Run {
  double emptyHeap = 0;  // the heap in use once the document was made, before its frames
  OzRef<OzDocument> doc;
  OzRef<XDocument> xdoc;
  std::vector<UID> frames;
  std::vector<std::string> keys;
};

// A document of n text frames on one page, each linked whole to the Name of a random record.
Run MakeDocument(int n, int records, std::mt19937& rng) {
  Run r;
  static const double kMargins[4] = {36, 36, 36, 36};
  r.doc.reset(OzApplication::CreateDoc(reinterpret_cast<const unsigned char*>("\x01" "B"), 612, 792, kMargins,
                                       false, false, 1, 1, 0, true));
  IDataBase* db = r.doc->GetDataBase();
  r.emptyHeap = double(mallinfo2().uordblks);
  UID spread = InterfacePtr<ISpreadList>(db, db->GetRootUID())->GetNthSpreadUID(0);
  UID layer = InterfacePtr<IHierarchy>(db, spread)->GetChildUID(0);
  std::uniform_int_distribution<int> pick(0, records - 1);
  for (int i = 0; i < n; ++i) {
    InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kNewFrameCmdBoss));
    cmd->SetItemList(UIDList(db, layer));
    auto& p = InterfacePtr<INewFrameCmdData>(cmd, INewFrameCmdData::kDefaultIID)->GetParams();
    double x = -290 + (i % 50) * 11.0, y = -380 + (i / 50 % 60) * 12.0;
    p.bounds = PMRect(x, y, x + 10, y + 11);
    p.textFrame = true;
    if (CmdUtils::ProcessCommand(cmd) != kSuccess) std::abort();
    UID f = cmd->GetItemList()->First();
    r.frames.push_back(f);
    XPageItem item(OzPageItem(r.doc.get(), f));
    static const unsigned short kText[] = {'o', 'l', 'd'};
    OzRef<XStory>(new XStory(item))->PutText(0, kText, 3);
    tbx_keyfield link;
    std::memset(&link, 0, sizeof link);
    static const char16_t kSet[] = u"Bench.dd";
    std::memcpy(link.setname, kSet, sizeof kSet);
    std::string key = Key(pick(rng));
    r.keys.push_back(key);
    link.key[0] = UInt8(key.size());
    std::memcpy(link.key + 1, key.data(), key.size());
    link.field[0] = 4;
    std::memcpy(link.field + 1, "Name", 4);
    if (!tbxd_tagtextset(item, 0, 3, &link)) std::abort();
  }
  OzClearUndoHistory();
  r.xdoc.reset(new XDocument(db));
  return r;
}

}  // namespace

// One round of each, in functions of their own so that a profile tells them apart
// (valgrind --tool=callgrind --toggle-collect='WalkerRound*' or 'DirectRound*').
[[gnu::noinline]] long WalkerRound(Run& run, tbxdd_tuple* tuple, tbxio_state* state) {
  long count = 0;
  PMString name("update");
  CmdUtils::SequenceContext seq(&name);
  tbxd_walkdocument(run.xdoc.get(), 1, 0, 0, nullptr, kTbxdUpdateDocument, 0, tuple, state, state, nullptr, &count);
  return count;
}

[[gnu::noinline]] void DirectRound(Run& run, tbxdd_tuple* tuple, tbxio_state* state) {
  PMString name("direct");
  CmdUtils::SequenceContext seq(&name);
  Str255 key, field = {4, 'N', 'a', 'm', 'e'}, errtext;
  const size_t n = run.frames.size();
  for (size_t i = 0; i < n; ++i) {
    tstring value;
    int32_t error = 0;
    key[0] = UInt8(run.keys[i].size());
    std::memcpy(key + 1, run.keys[i].data(), key[0]);
    tbxio_getfieldwithkey(&value, &error, errtext, key, field, 0, state, tuple);
    OzRef<XStory> s(new XStory(OzPageItem(run.doc.get(), run.frames[i])));
    s->ReplaceText(0, s->GetLength(), value.data(), value.length());
  }
}

// One row pair of the table: the walker and the direct work over a document of n links; the
// medians of their CPU time go to *walkerMs and *directMs.
bool Report(int n, int records, std::mt19937& rng, tbxdd_tuple* tuple, tbxio_state* state, double* walkerMs,
            double* directMs) {
  Run run = MakeDocument(n, records, rng);
  std::vector<Sample> walker, direct;
  for (int round = 0; round < kRounds; ++round) {
    long count = 0;
    walker.push_back(bench::Measure([&] { count = WalkerRound(run, tuple, state); }));
    if (count != n) {
      std::fprintf(stderr, "bench_walk: the walk handled %ld links of %d\n", count, n);
      return false;
    }
    OzClearUndoHistory();
    direct.push_back(bench::Measure([&] { DirectRound(run, tuple, state); }));
    OzClearUndoHistory();
  }
  const double docBytes = (double(mallinfo2().uordblks) - run.emptyHeap) / n;
  const double mwc = Median(walker, &Sample::cpu_ms), mdc = Median(direct, &Sample::cpu_ms);
  *walkerMs = mwc;
  *directMs = mdc;
  std::printf("%-8d %-8s %12.2f %12.2f %10.1f %8.2f %12.0f\n", n, "walker", 1e3 * Median(walker, &Sample::wall_ms) / n,
              1e3 * mwc / n, Median(walker, &Sample::peak_kb) / 1024, mdc > 0 ? mwc / mdc : 0.0, docBytes);
  std::printf("%-8d %-8s %12.2f %12.2f %10.1f %8s\n", n, "direct", 1e3 * Median(direct, &Sample::wall_ms) / n,
              1e3 * mdc / n, Median(direct, &Sample::peak_kb) / 1024, "");
  return true;
}

int main() {
  std::vector<int> sizes = {1000, 10000};
  if (const char* e = std::getenv("BENCH_LINKS")) {
    sizes.clear();
    std::istringstream in(e);
    for (int n; in >> n;) sizes.push_back(n);
  }
  int records = 100000;
  if (const char* e = std::getenv("BENCH_RECORDS")) records = std::atoi(e);

  const std::string& scratch = bench::Scratch();
  OzSetFolderPath(kUserDomain, kTemporaryFolderType, scratch.c_str());
  {
    std::ofstream dd(scratch + "/Bench.dd", std::ios::binary);
    dd << "\t*Code\tName\r";
    std::ofstream data(scratch + "/data.tsv", std::ios::binary);
    for (int i = 0; i < records; ++i) data << Key(i) << "\tProduct number " << i << "\r";
  }

  tabulon::RegisterAll(kTabulonPluginID);
  OzResetSession();
  OzSetUndoHistoryLimit(1);
  tbxdd_tuple* tuple = nullptr;
  static const UniChar kName[] = {'B', 'e', 'n', 'c', 'h', '.', 'd', 'd', 0};
  Str255 nomap = {0};
  FSRef folder;
  if (OzFSRefFromPOSIXPath(scratch.c_str(), &folder) != noErr ||
      !tbxdd_createtuple(&tuple, OzFile(folder), kName, nullptr, nomap, 0, nullptr)) {
    std::fprintf(stderr, "bench_walk: the descriptor could not be read\n");
    return 1;
  }
  tbxio_state* state = nullptr;
  if (!tbxio_createstatesnap(&state, FileAt(scratch + "/data.tsv"), nullptr, 0, 1, TabOptions(), kTbxioMacRoman, tuple,
                             nullptr)) {
    std::fprintf(stderr, "bench_walk: the snapshot could not be opened\n");
    return 1;
  }

  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("bench_walk: %d records, %d rounds, %ld CPUs, load %.2f %.2f %.2f\n", records, kRounds, cpus, load[0],
              load[1], load[2]);
  std::printf("%-8s %-8s %12s %12s %10s %8s %12s\n", "links", "what", "wall us/link", "cpu us/link", "peak MB", "cpu x",
              "doc B/frame");
  std::mt19937 rng(7);
  std::vector<double> walkerMs(sizes.size()), directMs(sizes.size());
  for (size_t k = 0; k < sizes.size(); ++k) {
    if (!Report(sizes[k], records, rng, tuple, state, &walkerMs[k], &directMs[k])) return 1;
    OzResetSession();
  }
  // A cost linear in links gives the ratio of the sizes.
  for (size_t k = 1; k < sizes.size(); ++k)
    std::printf("%d links cost %.1fx the %d links' CPU time (the direct work %.1fx); the links are %.1fx\n", sizes[k],
                walkerMs[0] > 0 ? walkerMs[k] / walkerMs[0] : 0.0, sizes[0],
                directMs[0] > 0 ? directMs[k] / directMs[0] : 0.0, double(sizes[k]) / sizes[0]);
  tbxio_deletestate(&state, tuple, nullptr);
  tbxdd_deletetuple(&tuple);
  return 0;
}
