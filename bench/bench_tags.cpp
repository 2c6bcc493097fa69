// The tag reader against plain decoding: a generated tag file (paragraphs of 40 to 200
// characters, an escape every 30 or so, ten translation entries), read by SigiloScanner::Run
// with a counting agent and by OzTextStream::get alone over the same bytes and stream, in
// Mac Roman and UTF-8.
//
// Each benchmark is paired: every iteration decodes and scans the same file once each (the
// order alternating), and the counters give the medians of the pairs' CPU and wall times,
// the median of the per-pair ratios, the ratio of the fastest scan to the fastest decode, and
// the scan's peak memory above the file. Cases: the plain table, whose sources the text holds
// nowhere; a table whose entries replace words the text is full of (the translation output
// path); a table whose source starts with "e" (the look-ahead must stay linear); and two
// sizes, 4 and 16 MB, whose ratio shows the cost linear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchMemory.h"
#include "BenchTagText.h"
#include "oz/OzDocument.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "tags/SigiloScanner.h"

namespace {

class CountingAgent : public CTagScannerAgent {
 public:
  int64_t units = 0, paragraphs = 0;
  int32_t PutText(unsigned short*, uint32_t count) override {
    units += count;
    return 0;
  }
  int32_t OnNewParagraph(OzTextAttributeMgr&) override {
    ++paragraphs;
    return 0;
  }
};

enum Table { kPlainTable, kReplacingTable, kTableStartingWithE };

// The file: its header and table entries, then paragraphs.
std::string MakeTags(bool utf8, size_t bytes, Table table) {
  std::mt19937 rng(19);
  std::string s = utf8 ? "<v2.00><e9>\r" : "<v2.00><e0>\r";
  const char* entries[] = {"(ae,\\#230)", "(oe,\\#156)", "(--,\\m)", "(qq,Q)", "(zz,Z)",
                           "(xyz,X)",     "(kk,K)",     "(jj,J)",   "(ww,W)", "(vv,V)"};
  for (const char* e : entries) {
    s += "<&tte";
    s += e;
    s += ">";
  }
  if (table == kTableStartingWithE) s += "<&tte(ex,E)>";
  if (table == kReplacingTable) s += "<&tte(quick,swift)><&tte(dog,hound)><&tte(the,THE)><&tte(over,across)>";
  s += "\r";
  const char* const words[] = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "Caf\xC3\xA9",
                               "na\xC3\xAFve", "einer", "stelle", "cr\xC3\xA8me"};
  const char* const markup[] = {"<\\q>", "<\\m>", "<\\!s>", "<\\#233>", "<\\p>", "<\\->"};
  bench::AppendTagParagraphs(&s, bytes, rng, words, markup, utf8, [] {});
  return s;
}

const std::string& File(bool utf8, Table table, size_t megabytes) {
  static std::string files[2][3][2];
  std::string& f = files[utf8 ? 1 : 0][table][megabytes > 4 ? 1 : 0];
  if (f.empty()) f = MakeTags(utf8, megabytes << 20, table);
  return f;
}

double Now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Times {
  double cpu, wall;
};

template <class F>
Times Timed(F run) {
  double c0 = Now(CLOCK_PROCESS_CPUTIME_ID), w0 = Now(CLOCK_MONOTONIC);
  run();
  return {Now(CLOCK_PROCESS_CPUTIME_ID) - c0, Now(CLOCK_MONOTONIC) - w0};
}

void Paired(benchmark::State& state, bool utf8, Table table, size_t megabytes) {
  const std::string& f = File(utf8, table, megabytes);
  const OzTextEncoding enc = utf8 ? kOzTextEncodingUTF8 : kOzTextEncodingMacRoman;
  OzDocument doc(static_cast<IDataBase*>(nullptr));
  auto decode = [&] {
    OzMemoryStreamAgent agent(f.data(), int32_t(f.size()), 0, enc);
    OzTextStream in(&agent, enc, kOzStreamText);
    int64_t sum = 0;
    for (int32_t c; (c = in.get()) != -1;) sum += c;
    benchmark::DoNotOptimize(sum);
  };
  int64_t units = 0;
  auto scan = [&] {
    OzMemoryStreamAgent agent(f.data(), int32_t(f.size()), 0, enc);
    OzTextStream in(&agent, enc, kOzStreamText);
    SigiloScanner scanner(&doc);
    CountingAgent client;
    if (scanner.Run(in, &client) != 0) state.SkipWithError("run failed");
    units = client.units;
    benchmark::DoNotOptimize(client.units);
  };
  std::vector<double> dc, dw, sc, sw, rc, rw;
  double peak = 0;
  bool scanFirst = false;
  for (auto _ : state) {
    Times d{}, s{};
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == scanFirst) {
        const double base = StartPeak();
        s = Timed(scan);
        peak = std::max(peak, PeakAbove(base));
      } else {
        d = Timed(decode);
      }
    }
    scanFirst = !scanFirst;
    state.SetIterationTime(s.wall);
    dc.push_back(d.cpu), dw.push_back(d.wall), sc.push_back(s.cpu), sw.push_back(s.wall);
    rc.push_back(s.cpu / d.cpu), rw.push_back(s.wall / d.wall);
  }
  state.counters["MB"] = double(f.size()) / (1 << 20);
  state.counters["decode_cpu_ms"] = Median(dc) * 1e3;
  state.counters["decode_wall_ms"] = Median(dw) * 1e3;
  state.counters["scan_cpu_ms"] = Median(sc) * 1e3;
  state.counters["scan_wall_ms"] = Median(sw) * 1e3;
  state.counters["ratio_cpu"] = Median(rc);
  state.counters["ratio_wall"] = Median(rw);
  // The fastest scan over the fastest decode: on a shared machine the ratio of a pair moves
  // with what else runs, and the two fastest come closest to a quiet one.
  state.counters["ratio_cpu_fastest"] =
      *std::min_element(sc.begin(), sc.end()) / *std::min_element(dc.begin(), dc.end());
  state.counters["scan_peak_MB"] = peak;
  state.counters["units"] = double(units);
}

void BM_MacRoman(benchmark::State& s) { Paired(s, false, kPlainTable, 16); }
void BM_UTF8(benchmark::State& s) { Paired(s, true, kPlainTable, 16); }
void BM_MacRomanReplacing(benchmark::State& s) { Paired(s, false, kReplacingTable, 16); }
void BM_UTF8Replacing(benchmark::State& s) { Paired(s, true, kReplacingTable, 16); }
void BM_MacRomanTableStartingWithE(benchmark::State& s) { Paired(s, false, kTableStartingWithE, 16); }
void BM_MacRoman4MB(benchmark::State& s) { Paired(s, false, kPlainTable, 4); }
void BM_UTF8Replacing4MB(benchmark::State& s) { Paired(s, true, kReplacingTable, 4); }

}  // namespace

// Fifteen pairs each; the counters are the medians. The machine is shared, and a run of seven
// moved by a tenth from one run to the next.
BENCHMARK(BM_MacRoman)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacRomanReplacing)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8Replacing)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacRomanTableStartingWithE)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MacRoman4MB)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UTF8Replacing4MB)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);
