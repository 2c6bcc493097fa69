// Automatic page insertion: a threaded story of N pages of text poured into a one-page
// document, and the pages added for it, one a pass, until it fits.
//
// BM_AutoFlow/N: the story typed into the first page's frame and the observer's deferred
// flow run, N - 1 pages added with the master's thread frame linked in (one undo step).
// BM_AddPages/N: the peer, the same N - 1 pages added by the host's add-page command alone,
// without text, overrides or links: what adding a page costs at the least.
// Counters "us_per_page" and "cpu_us_per_page": wall and CPU time per page added. The goal
// is linear: at N = 1000 a page should cost about what it costs at N = 100. Every case runs kRepetitions times, paired
// (random interleaving), with the peak memory above the start ("peak_MB"):
//   build/release/bench/bench_autoflow --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <utility>

#include "BenchDocument.h"
#include "BenchMemory.h"
#include "BenchTiming.h"
#include "StrandexInternal.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocument.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"
#include "indesign/IHostUtils.h"
#include "indesign/IIdleTask.h"
#include "indesign/ISpread.h"
#include "indesign/K2Registry.h"
#include "threads/ITextThreadList.h"
#include "threads/StrandexID.h"
#include "threads/TextThreadUtils.h"

namespace {

constexpr int kRepetitions = 5;
constexpr int32 kPerFrame = 18;  // characters a 40 x 40 frame holds

void Session() {
  static bool registered = false;
  OzResetSession();
  OzClearUndoHistory();
  if (!registered) {
    strandex::RegisterThreadModel(kStrandexPluginID);
    strandex::RegisterThreadCommands(kStrandexPluginID);
    strandex::RegisterThreadManager(kStrandexPluginID);
    strandex::RegisterDocThreadObserver(kStrandexPluginID);
    registered = true;
  }
  strandex::RegisterDocResponder(kStrandexPluginID);  // the session's registry is new
}

struct Doc {
  IDataBase* db = nullptr;
  UID frame;  // the first page's thread frame
};

// A one-page document whose master carries a 40 x 40 frame of a thread, overridden on the page.
Doc NewDoc() {
  OzSetPageLimit(100000);
  Doc d;
  d.db = bench::NewDocument(false);
  IDataBase* db = d.db;
  UIDRef ws = Get<IDocument>(db, db->GetRootUID())->GetDocWorkSpace();
  UIDRef thread;
  TextThreadUtils::CreateTextThread(&thread, PMString("T"), ws, 0);
  UID master = Get<IMasterSpreadList>(db, db->GetRootUID())->GetNthMasterSpreadUID(0);
  UID masterPage = Get<ISpread>(db, master)->GetNthPageUID(0);
  PMRect pb = LayoutUtils::GetBoundsInSpread(db, masterPage);
  InterfacePtr<ICommand> nf(CmdUtils::CreateCommand(kNewFrameCmdBoss));
  nf->SetItemList(UIDList(db, Get<IHierarchy>(db, master)->GetChildUID(0)));
  auto& p = InterfacePtr<INewFrameCmdData>(nf, INewFrameCmdData::kDefaultIID)->GetParams();
  p.bounds = PMRect(pb.left + 10, pb.top + 10, pb.left + 50, pb.top + 50);
  p.textFrame = true;
  CmdUtils::ProcessCommand(nf);
  TextThreadUtils::ApplyTextThreadUIDToSplineItem(nf->GetItemList()->GetRef(0), thread.GetUID());
  UID page = Get<IPageList>(db, db->GetRootUID())->GetNthPageUID(0);
  InterfacePtr<ICommand> apply(CmdUtils::CreateCommand(kApplyMasterSpreadCmdBoss));
  apply->SetItemList(UIDList(db, page));
  InterfacePtr<IApplyMasterCmdData>(apply, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(master);
  CmdUtils::ProcessCommand(apply);
  InterfacePtr<IMasterOverrideList> overrides(db, page, IMasterOverrideList::kDefaultIID);
  d.frame = overrides->GetNthOverrideItemUID(0);
  OzClearUndoHistory();
  return d;
}

void Close(const Doc& d) {
  InterfacePtr<ICommand> close(CmdUtils::CreateCommand(kCloseDocCmdBoss));
  close->SetItemList(UIDList(d.db, d.db->GetRootUID()));
  CmdUtils::ProcessCommand(close);
  OzClearUndoHistory();
}

// Each iteration on a new document: `prepare(d)`, not timed, gives the work that is; the
// pages the work added, as `added(d)` counts them, share its wall and CPU time.
template <class Prepare, class Added>
void PerPage(benchmark::State& state, Prepare prepare, Added added) {
  Session();
  const double base = StartPeak();
  for (auto _ : state) {
    state.PauseTiming();
    Doc d = NewDoc();
    auto work = prepare(d);
    state.ResumeTiming();
    const double cpu = bench::CpuMs();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuMs = bench::CpuMs() - cpu;
    state.PauseTiming();
    const int32 pages = added(d);
    state.counters["us_per_page"] = pages > 0 ? seconds * 1e6 / pages : 0;
    state.counters["cpu_us_per_page"] = pages > 0 ? cpuMs * 1e3 / pages : 0;
    state.counters["peak_MB"] = PeakAbove(base);
    Close(d);
    state.ResumeTiming();
  }
}

void BM_AutoFlow(benchmark::State& state) {
  const int32 pages = int32(state.range(0));
  auto prepare = [pages](const Doc& d) {
    InterfacePtr<ICommand> type(CmdUtils::CreateCommand(kInsertTextCmdBoss));
    UIDRef list = TextThreadUtils::GetFrameListFromSplineItem(UIDRef(d.db, d.frame));
    type->SetItemList(UIDList(d.db, Get<IFrameList>(d.db, list.GetUID())->GetTextModelUID()));
    InterfacePtr<IIntData>(type, IIntData::kDefaultIID)->Set(-1);
    std::string text(size_t(pages * kPerFrame - 1), 'x');
    InterfacePtr<IStringData>(type, IStringData::kDefaultIID)->Set(PMString(text.c_str()));
    return [type = std::move(type)] {
      CmdUtils::ProcessCommand(type);
      OzRunIdle(0);  // composed, the deferred flow scheduled and run
    };
  };
  PerPage(state, prepare, [&](const Doc& d) {
    int32 made = Get<IPageList>(d.db, d.db->GetRootUID())->GetPageCount();
    if (made != pages) state.SkipWithError("the story did not get its pages");
    return made - 1;
  });
}

void BM_AddPages(benchmark::State& state) {
  const int32 pages = int32(state.range(0));
  auto prepare = [pages](const Doc& d) {
    IDataBase* db = d.db;
    UID master = Get<IMasterSpreadList>(db, db->GetRootUID())->GetNthMasterSpreadUID(0);
    return [db, master, pages] {
      for (int32 i = 1; i < pages; i++) {
        InterfacePtr<ICommand> spread(CmdUtils::CreateCommand(kNewSpreadCmdBoss));
        InterfacePtr<INewSpreadCmdData>(spread, INewSpreadCmdData::kDefaultIID)->Set(UIDRef(db, db->GetRootUID()), 1, -1);
        CmdUtils::ProcessCommand(spread);
        InterfacePtr<ICommand> page(CmdUtils::CreateCommand(kNewPageCmdBoss));
        InterfacePtr<IPageCmdData>(page, IPageCmdData::kDefaultIID)->Set(spread->GetItemList()->GetRef(0), 1, 0);
        InterfacePtr<IApplyMasterCmdData>(page, IApplyMasterCmdData::kDefaultIID)->SetApplyMasterCmdData(master);
        CmdUtils::ProcessCommand(page);
      }
    };
  };
  PerPage(state, prepare, [pages](const Doc&) { return pages - 1; });
}

}  // namespace

BENCHMARK(BM_AutoFlow)->Arg(100)->Arg(1000)->Repetitions(kRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPages)->Arg(100)->Arg(1000)->Repetitions(kRepetitions)->Iterations(1)->Unit(benchmark::kMillisecond);
