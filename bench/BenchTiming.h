// How the paired benchmarks time one run: wall time, CPU time (of the process and of the
// children it waited for, so a peer run through `cp` counts) and the peak resident memory
// above what the process held before, and the median they report of each.
#pragma once
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "BenchMemory.h"

namespace bench {

struct Sample {
  double wall_ms = 0, cpu_ms = 0, peak_kb = 0;
};

inline double CpuMs() {
  double ms = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    getrusage(who, &u);
    ms += double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
  }
  return ms;
}

// One timed run of `run`; what is done before the call is not counted.
template <class F>
Sample Measure(F&& run) {
  const double base = StartPeak();
  const double cpu0 = CpuMs();
  const auto wall0 = std::chrono::steady_clock::now();
  run();
  const auto wall1 = std::chrono::steady_clock::now();
  Sample s;
  s.cpu_ms = CpuMs() - cpu0;
  s.wall_ms = std::chrono::duration<double, std::milli>(wall1 - wall0).count();
  s.peak_kb = std::max(0.0, PeakAbove(base)) * 1024;
  return s;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The q-quantile (0 <= q <= 1) of v, interpolated between the two values around it.
inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = q * double(v.size() - 1);
  const size_t lo = size_t(at);
  const size_t hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - double(lo));
}

// How far a figure strays over the rounds, relative to its median, every round counted:
// the interquartile range (the middle half of the rounds lies within it, so one round that
// the machine's load struck weighs no more than any other), and the whole range.
inline double QuartileSpread(const std::vector<double>& v) {
  const double m = Median(v);
  return m > 0 ? (Quantile(v, 0.75) - Quantile(v, 0.25)) / m : 0;
}
inline double RangeSpread(const std::vector<double>& v) {
  const double m = Median(v);
  return m > 0 && !v.empty() ? (*std::max_element(v.begin(), v.end()) - *std::min_element(v.begin(), v.end())) / m : 0;
}

// The median of one figure over a row of samples.
inline double Median(const std::vector<Sample>& samples, double Sample::*figure) {
  std::vector<double> v;
  v.reserve(samples.size());
  for (const Sample& s : samples) v.push_back(s.*figure);
  return Median(std::move(v));
}

// The paired rounds' ratios of one figure, `a` over `b`, round by round.
inline std::vector<double> Ratios(const std::vector<Sample>& a, const std::vector<Sample>& b, double Sample::*figure) {
  std::vector<double> v;
  for (size_t r = 0; r < a.size() && r < b.size(); ++r) v.push_back(a[r].*figure / std::max(b[r].*figure, 1e-6));
  return v;
}

// The report's line of one side: its medians of wall time, CPU time and peak memory.
inline void PrintRow(const char* label, const std::vector<Sample>& s) {
  std::printf("  %-16s wall %9.2f ms  cpu %9.2f ms  peak %8.0f kB\n", label, Median(s, &Sample::wall_ms),
              Median(s, &Sample::cpu_ms), Median(s, &Sample::peak_kb));
}

// The line of the paired rounds' ratios, `a` over its peer `b` (a note, such as the goal,
// after them).
inline void PrintRatios(const char* aName, const char* bName, const std::vector<Sample>& a,
                        const std::vector<Sample>& b, const char* note = "") {
  std::printf("  %s / %s, median of %d paired rounds: wall %.2fx, cpu %.2fx%s\n", aName, bName,
              int(std::min(a.size(), b.size())), Median(Ratios(a, b, &Sample::wall_ms)),
              Median(Ratios(a, b, &Sample::cpu_ms)), note);
}

}  // namespace bench
