// The cost of typing into a story, of undoing and redoing it, against the same in a short
// story, paired: each round makes a story of each size (100, 10,000 and 100,000 units;
// BENCH_UNITS="..." for others, the first the one compared against) and times the sizes in
// turn, a short slice of each operation at a time, so that the machine's load weighs on each
// size alike:
//   insert     one character inserted and deleted again, each by its own command inside one
//              open sequence, as an import or an update types;
//   keystroke  one character typed as an undo step of its own, the history full (of 100
//              steps: its oldest goes);
//   undo       one of those steps undone, over the whole history and again;
//   redo       one step redone, likewise.
// A first round, not counted, warms the heap and the code.
// The table gives the median over the rounds (BENCH_ROUNDS, 15) of the CPU and wall time per
// operation, and "cpu x": the median of each round's ratio to the first size; then the peak
// memory of a round above its stories. Goal: at most 1.5 between 100 and 100,000 units.
// Each figure comes with its spread over the rounds, every round counted, relative to its
// median: "iqr" is the interquartile range (quartiles interpolated between neighbouring
// rounds), the width of the middle half of the rounds, so one round the machine's load hit
// weighs as much as any other; "rng" is the whole range, max - min. Goal: iqr under 10 %.
// Then the keystroke with histories of 10, 100 and 1,000 steps, full, in a 10,000-unit story,
// paired the same way (slices of each length in turn): "cpu x" is each round's ratio to the
// 10-step history. Goal: a keystroke costs the same however many steps the history keeps.
// Last, 500 single-character undo steps in a 100,000-unit story and the heap they hold
// (goal: under 10 MB).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BenchDocument.h"
#include "BenchTiming.h"
#include "indesign/HostIDs.h"
#include "indesign/IApplication.h"
#include "indesign/ICommand.h"
#include "indesign/IDocumentCommands.h"
#include "indesign/IGenericData.h"
#include "indesign/IHierarchy.h"

namespace {

using bench::Median;
using bench::QuartileSpread;
using bench::RangeSpread;
using bench::Sample;

struct Story {
  IDataBase* db = nullptr;
  UID story;
};

Story NewStory(int32 units) {
  Story s;
  s.db = bench::NewDocument(true);
  for (UID u : s.db->GetUIDs())
    if (s.db->GetClass(u) == kTextStoryBoss) s.story = u;
  InterfacePtr<ITextModel> model(s.db, s.story, ITextModel::kDefaultIID);
  std::u16string text(size_t(units), u'x');
  for (size_t i = 60; i < text.size(); i += 61) text[i] = u' ';
  model->Insert(0, text);
  OzClearUndoHistory();
  return s;
}

bool Type(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kInsertTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IStringData>(cmd, IStringData::kDefaultIID)->Set(PMString("a"));
  return CmdUtils::ProcessCommand(cmd) == kSuccess;
}

bool Erase(const Story& s, int32 at) {
  InterfacePtr<ICommand> cmd(CmdUtils::CreateCommand(kDeleteTextCmdBoss));
  cmd->SetItemList(UIDList(s.db, s.story));
  InterfacePtr<IIntData>(cmd, IIntData::kDefaultIID)->Set(at);
  InterfacePtr<IIntData>(cmd, IID_ILENGTHDATA)->Set(1);
  return CmdUtils::ProcessCommand(cmd) == kSuccess;
}

// The place of the n-th keystroke: spread over the story.
int32 At(int32 n, int32 units) { return int32((int64_t(n) * 7919) % units); }

constexpr int32 kSteps = kDefaultUndoHistoryLimit;  // the history's length
// A round times its sizes in turn, a slice of each operation at a time, so that the machine's
// load weighs on every size alike; slices add up to batches of some 50 ms per size and round.
constexpr int kSlices = 40;
constexpr int32 kInserts = 500;    // insertions (and deletions) per slice
constexpr int32 kKeystrokes = 300;  // per slice, the history full
constexpr int kCycles = 50;         // undo (and redo) runs over the whole history per slice

enum Op { kInsert, kKeystroke, kUndo, kRedo, kOps };
const char* const kOpNames[kOps] = {"insert", "keystroke", "undo", "redo"};
const long kCounts[kOps] = {long(kInserts) * kSlices, long(kKeystrokes) * kSlices, long(kSteps) * kCycles * kSlices,
                            long(kSteps) * kCycles * kSlices};

// Adds the CPU and wall time of run() to *sum.
template <class F>
void Timed(Sample* sum, F&& run) {
  const double cpu0 = bench::CpuMs();
  const auto wall0 = std::chrono::steady_clock::now();
  run();
  sum->cpu_ms += bench::CpuMs() - cpu0;
  sum->wall_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
}

// One slice of every operation on story s of `units`, added to out[op]; n counts keystrokes.
bool Slice(const Story& s, int32 units, int32* n, Sample out[kOps]) {
  bool ok = true;
  ICommandSequence* seq = CmdUtils::BeginCommandSequence();
  Timed(&out[kInsert], [&] {
    for (int32 i = 0; i < kInserts && ok; i++) {
      const int32 at = At((*n)++, units);
      ok = Type(s, at) && Erase(s, at);
    }
  });
  CmdUtils::EndCommandSequence(seq);
  const int32 first = *n;
  for (int32 i = 0; i < kSteps && ok; i++) ok = Type(s, At((*n)++, units));  // the history is this story's
  Timed(&out[kKeystroke], [&] {
    for (int32 i = 0; i < kKeystrokes && ok; i++) ok = Type(s, At((*n)++, units));
  });
  ok = ok && OzUndoStepCount() == kSteps;
  for (int c = 0; c < kCycles && ok; c++) {
    Timed(&out[kUndo], [&] {
      for (int32 i = 0; i < kSteps && ok; i++) ok = OzUndo();
    });
    Timed(&out[kRedo], [&] {
      for (int32 i = 0; i < kSteps && ok; i++) ok = OzRedo();
    });
  }
  // The story gets its length back: what was typed goes, last first.
  for (int32 m = *n - 1; m >= first && ok; m--) ok = Erase(s, At(m, units));
  OzClearUndoHistory();
  return ok;
}

// One round over every size: out[size][op], and the peak memory of the round above its stories.
bool Round(const std::vector<int32>& sizes, int turn, std::vector<std::array<Sample, kOps>>* out, double* peakMB) {
  OzResetSession();
  std::vector<Story> stories;
  for (int32 units : sizes) stories.push_back(NewStory(units));
  out->assign(sizes.size(), {});
  std::vector<int32> typed(sizes.size(), 0);
  const double base = StartPeak();
  bool ok = true;
  for (int slice = 0; slice < kSlices && ok; slice++)
    for (size_t k = 0; k < sizes.size() && ok; k++) {
      const size_t at = (k + size_t(slice + turn)) % sizes.size();  // each size first in turn
      ok = Slice(stories[at], sizes[at], &typed[at], (*out)[at].data());
    }
  *peakMB = PeakAbove(base);
  OzResetSession();
  return ok;
}

// The keystroke with the history full at each of `limits` steps, in a story of its own: one
// round, a slice of each length at a time; out[limit] is its CPU and wall time.
constexpr int32 kHistoryUnits = 10000;
constexpr int kHistorySlices = 20;
constexpr int32 kHistoryKeystrokes = 1000;  // per slice
bool HistoryRound(const std::vector<int32>& limits, int turn, std::vector<Sample>* out) {
  OzResetSession();
  Story s = NewStory(kHistoryUnits);
  out->assign(limits.size(), Sample{});
  int32 n = 0;
  bool ok = true;
  for (int slice = 0; slice < kHistorySlices && ok; slice++)
    for (size_t k = 0; k < limits.size() && ok; k++) {
      const size_t at = (k + size_t(slice + turn)) % limits.size();
      OzSetUndoHistoryLimit(limits[at]);
      const int32 first = n;
      for (int32 i = 0; i < limits[at] && ok; i++) ok = Type(s, At(n++, kHistoryUnits));  // the history full
      ok = ok && OzUndoStepCount() == limits[at];
      Timed(&(*out)[at], [&] {
        for (int32 i = 0; i < kHistoryKeystrokes && ok; i++) ok = Type(s, At(n++, kHistoryUnits));
      });
      ok = ok && OzUndoStepCount() == limits[at];
      for (int32 m = n - 1; m >= first && ok; m--) ok = Erase(s, At(m, kHistoryUnits));
      OzClearUndoHistory();
    }
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  OzResetSession();
  return ok;
}

// 500 single-character undo steps in a 100,000-unit story: the heap they hold, in MB.
double HistoryMB() {
  OzResetSession();
  OzSetUndoHistoryLimit(1000);  // all 500 steps stay
  Story s = NewStory(100000);
  const size_t before = mallinfo2().uordblks;
  for (int32 i = 0; i < 500; i++) Type(s, At(i, 100000));
  const double mb = (double(mallinfo2().uordblks) - double(before)) / (1024 * 1024);
  const int32 steps = OzUndoStepCount();
  OzSetUndoHistoryLimit(kDefaultUndoHistoryLimit);
  OzResetSession();
  return steps == 500 ? mb : -1;
}

}  // namespace

int main() {
  std::vector<int32> sizes = {100, 10000, 100000};
  if (const char* e = std::getenv("BENCH_UNITS")) {
    sizes.clear();
    std::istringstream in(e);
    for (int32 n; in >> n;)
      if (n > 0) sizes.push_back(n);
  }
  int rounds = 15;
  if (const char* e = std::getenv("BENCH_ROUNDS")) rounds = std::max(5, std::atoi(e));
  if (sizes.empty()) return 2;

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("bench_undo: %d rounds, %ld CPUs, load %.2f %.2f %.2f\n", rounds, sysconf(_SC_NPROCESSORS_ONLN), load[0],
              load[1], load[2]);
  // samples[size][op][round]
  std::vector<std::vector<std::vector<Sample>>> samples(sizes.size(), std::vector<std::vector<Sample>>(kOps));
  std::vector<double> peaks;
  std::vector<std::array<Sample, kOps>> one;
  for (int r = -1; r < rounds; r++) {  // round -1, not counted, warms the heap and the code
    double peak = 0;
    if (!Round(sizes, r + 1, &one, &peak)) {
      std::fprintf(stderr, "bench_undo: a command failed\n");
      return 1;
    }
    if (r < 0) continue;
    peaks.push_back(peak);
    for (size_t k = 0; k < sizes.size(); k++)
      for (int op = 0; op < kOps; op++) samples[k][size_t(op)].push_back(one[k][size_t(op)]);
  }

  std::printf("%-10s %8s %11s %11s %8s %8s %7s %8s %8s\n", "op", "units", "wall us/op", "cpu us/op", "cpu iqr",
              "cpu rng", "cpu x", "x iqr", "x rng");
  for (int op = 0; op < kOps; op++)
    for (size_t k = 0; k < sizes.size(); k++) {
      const auto& mine = samples[k][size_t(op)];
      std::vector<double> cpu;
      for (const Sample& s : mine) cpu.push_back(s.cpu_ms);
      const std::vector<double> ratio = bench::Ratios(mine, samples[0][size_t(op)], &Sample::cpu_ms);
      const double per = 1e3 / double(kCounts[op]);
      std::printf("%-10s %8d %11.3f %11.3f %7.1f%% %7.1f%% %7.2f %7.1f%% %7.1f%%\n", kOpNames[op], sizes[k],
                  per * Median(mine, &Sample::wall_ms), per * Median(mine, &Sample::cpu_ms), 100 * QuartileSpread(cpu),
                  100 * RangeSpread(cpu), Median(ratio), 100 * QuartileSpread(ratio), 100 * RangeSpread(ratio));
    }
  std::printf("peak: %.2f MB above the stories in a round (median)\n", Median(peaks));

  const std::vector<int32> limits = {10, 100, 1000};
  std::vector<std::vector<Sample>> history(limits.size());  // [limit][round]
  std::vector<Sample> row;
  for (int r = -1; r < rounds; r++) {
    if (!HistoryRound(limits, r + 1, &row)) {
      std::fprintf(stderr, "bench_undo: a keystroke with a long history failed\n");
      return 1;
    }
    if (r < 0) continue;
    for (size_t k = 0; k < limits.size(); k++) history[k].push_back(row[k]);
  }
  std::printf("%-10s %8s %11s %11s %8s %8s %7s %8s %8s   (%d units)\n", "op", "steps", "wall us/op", "cpu us/op",
              "cpu iqr", "cpu rng", "cpu x", "x iqr", "x rng", kHistoryUnits);
  for (size_t k = 0; k < limits.size(); k++) {
    std::vector<double> cpu;
    for (const Sample& s : history[k]) cpu.push_back(s.cpu_ms);
    const std::vector<double> ratio = bench::Ratios(history[k], history[0], &Sample::cpu_ms);
    const double per = 1e3 / double(kHistorySlices * kHistoryKeystrokes);
    std::printf("%-10s %8d %11.3f %11.3f %7.1f%% %7.1f%% %7.2f %7.1f%% %7.1f%%\n", "keystroke", limits[k],
                per * Median(history[k], &Sample::wall_ms), per * Median(history[k], &Sample::cpu_ms),
                100 * QuartileSpread(cpu), 100 * RangeSpread(cpu), Median(ratio), 100 * QuartileSpread(ratio),
                100 * RangeSpread(ratio));
  }
  const double mb = HistoryMB();
  if (mb < 0) {
    std::fprintf(stderr, "bench_undo: the history did not keep 500 steps\n");
    return 1;
  }
  std::printf("history: 500 steps in a 100000-unit story hold %.2f MB of heap\n", mb);
  return 0;
}
