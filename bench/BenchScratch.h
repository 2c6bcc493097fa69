// The benchmarks' scratch folder: made once under TMPDIR, removed at exit and also when the
// run is interrupted or aborts, so a stopped benchmark leaves nothing in the temp folder.
#pragma once
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace bench {

inline std::string& ScratchPath() {
  static std::string path;
  return path;
}

inline void RemoveScratch() {
  std::error_code ec;
  if (!ScratchPath().empty()) std::filesystem::remove_all(ScratchPath(), ec);
}

// Removes the folder, then lets the signal do what it would have done.
inline void RemoveScratchOnSignal(int sig) {
  RemoveScratch();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

inline const std::string& Scratch() {
  std::string& path = ScratchPath();
  if (path.empty()) {
    std::string tmpl = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/ozbench.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path = buf.data();
    std::atexit(RemoveScratch);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) std::signal(sig, RemoveScratchOnSignal);
  }
  return path;
}

}  // namespace bench
