// Memory figures of the benchmarks, from /proc/self/status (Linux).
#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A line "<field>: <n> kB" of /proc/self/status, in MB.
inline double StatusMB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::atof(line.c_str() + n + 1) / 1024.0;
  return 0;
}
// The peak resident size is measured from here (Linux: clear_refs 5 resets the peak).
inline double StartPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusMB("VmRSS");
}
// What the process grew to above `base` since StartPeak.
inline double PeakAbove(double base) { return StatusMB("VmHWM") - base; }
