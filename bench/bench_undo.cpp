// The cost of typing into a story, of undoing and redoing it, and the memory of its undo
// history.
//
// BM_InsertIntoStory/N: one character inserted into an N-unit story and deleted again (so
// the story keeps its length), each by its own command inside one open sequence, as an
// import or an update types.
// BM_Keystroke/N, BM_Undo/N, BM_Redo/N: one character typed as an undo step of its own
// (the history full, so the oldest step goes), one step undone, one step redone.
// Into a 100,000-unit story each should cost at most 1.5 times what it costs in a 100-unit
// story. Every case runs kRepetitions times; the aggregates give the median, the
// coefficient of variation and "spread" ((max - min) / median), with the peak memory above
// the start ("peak_MB"). Run paired, in one process:
//   build/release/bench/bench_undo --benchmark_enable_random_interleaving=true
// BM_UndoHistoryMemory: 500 single-character undo steps in a 100,000-unit story; the bytes
// the heap grew by (counter "history_bytes") should stay under 10 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <vector>

#include "BenchMemory.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"

namespace {

struct Story {
  IDataBase* db = nullptr;
  UID story;
};

Story NewStory(int32 units) {
  InterfacePtr<ICommand> make(CmdUtils::CreateCommand(kNewDocCmdBoss));
  InterfacePtr<INewDocCmdData> data(make, INewDocCmdData::kDefaultIID);
  data->GetParams().masterTextFrame = true;
  CmdUtils::ProcessCommand(make);
  Story s;
  s.db = data->GetNewDocument().GetDataBase();
  for (UID u : s.db->GetUIDs())
    if (s.db->GetClass(u) == kTextStoryBoss) s.story = u;
  InterfacePtr<ITextModel> model(s.db, s.story, ITextModel::kDefaultIID);
  std::u16string text(size_t(units), u'x');
  for (size_t i = 60; i < text.size(); i += 61) text[i] = u' ';
  model->Insert(0, text);
  OzClearUndoHistory();
  return s;
}

void Type(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString("a"));
  CmdUtils::ProcessCommand(cmd);
}

void Erase(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(1);
  CmdUtils::ProcessCommand(cmd);
}

constexpr int kRepetitions = 15;
constexpr int32 kBatch = 200;  // undo and redo walk back and forth over this many steps

double Spread(const std::vector<double>& v) {
  if (v.empty()) return 0;
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  return median > 0 ? (sorted.back() - sorted.front()) / median : 0;
}

// The place of the n-th keystroke: spread over the story, never after its final return.
int32 At(int32 n, int32 units) { return int32((int64_t(n) * 7919) % units); }

void BM_Keystroke(benchmark::State& state) {
  OzResetSession();
  double base = StartPeak();
  Story s = NewStory(int32(state.range(0)));
  int32 n = 0;
  for (int32 i = 0; i < kDefaultUndoHistoryLimit; i++) Type(s, At(n++, int32(state.range(0))));
  for (auto _ : state) Type(s, At(n++, int32(state.range(0))));
  state.counters["peak_MB"] = PeakAbove(base);
  OzResetSession();
}

void BM_Undo(benchmark::State& state) {
  OzResetSession();
  double base = StartPeak();
  OzSetUndoHistoryLimit(kBatch);
  Story s = NewStory(int32(state.range(0)));
  int32 n = 0;
  for (auto _ : state) {
    if (OzUndoStepCount() == 0) {
      state.PauseTiming();
      for (int32 i = 0; i < kBatch; i++) Type(s, At(n++, int32(state.range(0))));
      state.ResumeTiming();
    }
    OzUndo();
  }
  state.counters["peak_MB"] = PeakAbove(base);
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  OzResetSession();
}

void BM_Redo(benchmark::State& state) {
  OzResetSession();
  double base = StartPeak();
  OzSetUndoHistoryLimit(kBatch);
  Story s = NewStory(int32(state.range(0)));
  for (int32 i = 0; i < kBatch; i++) Type(s, At(i, int32(state.range(0))));
  while (OzUndo()) {
  }
  for (auto _ : state) {
    if (OzRedoStepCount() == 0) {
      state.PauseTiming();
      while (OzUndo()) {
      }
      state.ResumeTiming();
    }
    OzRedo();
  }
  state.counters["peak_MB"] = PeakAbove(base);
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  OzResetSession();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(10000)->Arg(100000)->Repetitions(kRepetitions)->MinTime(0.2)->ReportAggregatesOnly(true);
  b->ComputeStatistics("spread", Spread, benchmark::StatisticUnit::kPercentage);
}
BENCHMARK(BM_Keystroke)->Apply(Sizes);
BENCHMARK(BM_Undo)->Apply(Sizes);
BENCHMARK(BM_Redo)->Apply(Sizes);

void BM_InsertIntoStory(benchmark::State& state) {
  OzResetSession();
  Story s = NewStory(int32(state.range(0)));
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  int32 n = 0;
  for (auto _ : state) {
    int32 at = (n++ * 7919) % int32(state.range(0));
    Type(s, at);
    Erase(s, at);
  }
  CmdUtils::EndCommandSequence(seq);
  OzResetSession();
}
BENCHMARK(BM_InsertIntoStory)->Apply(Sizes);

void BM_UndoHistoryMemory(benchmark::State& state) {
  OzResetSession();
  OzSetUndoHistoryLimit(1000);  // all 500 steps stay
  for (auto _ : state) {
    state.PauseTiming();
    Story s = NewStory(100000);
    size_t before = mallinfo2().uordblks;
    state.ResumeTiming();
    for (int32 i = 0; i < 500; i++) Type(s, (i * 7919) % 100000);
    state.PauseTiming();
    state.counters["history_bytes"] = double(mallinfo2().uordblks - before);
    state.counters["steps"] = OzUndoStepCount();
    OzResetSession();
    state.ResumeTiming();
  }
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
}
BENCHMARK(BM_UndoHistoryMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
