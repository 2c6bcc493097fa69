// The benchmarks' scratch folder: made once under TMPDIR, removed at exit and also when the
// run is interrupted or aborts, so a stopped benchmark leaves nothing in the temp folder.
// The removal runs inside a signal handler, where only async-signal-safe calls may be made:
// it allocates nothing (no std::filesystem, no malloc) and walks the folder with openat,
// getdents64 and unlinkat on buffers of its own stack.
#pragma once
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// The folder's path, kept in a fixed buffer so the handler can read it without allocating.
inline char gScratchDir[4096];

// The record getdents64 fills (the kernel's linux_dirent64).
struct ScratchDirent {
  unsigned long long ino;
  long long off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Removes `name` below the open folder `parent`: a file, or a folder with all it holds.
// Async-signal-safe; `depth` bounds the recursion, so the stack stays small. True when removed.
inline bool RemoveTreeAt(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buf[2048];
  // Removing entries while reading may make the kernel skip some: read again until a pass
  // finds nothing left to remove.
  for (bool again = true; again;) {
    again = false;
    lseek(fd, 0, SEEK_SET);
    long n;
    while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
      for (long at = 0; at < n;) {
        const auto* d = reinterpret_cast<const ScratchDirent*>(buf + at);
        at += d->reclen;
        if (std::strcmp(d->name, ".") == 0 || std::strcmp(d->name, "..") == 0) continue;
        if (depth < 32 && RemoveTreeAt(fd, d->name, depth + 1)) again = true;
      }
    }
  }
  close(fd);
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

inline void RemoveScratch() {
  if (gScratchDir[0] == '\0') return;
  const int saved = errno;
  RemoveTreeAt(AT_FDCWD, gScratchDir, 0);
  errno = saved;
}

// Removes the folder, then lets the signal do what it would have done (the handler was
// installed with SA_RESETHAND, so the raise meets the default action).
inline void RemoveScratchOnSignal(int sig) {
  RemoveScratch();
  raise(sig);
}

inline const std::string& Scratch() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ozbench.XXXXXX";
    if (tmpl.size() >= sizeof gScratchDir) std::abort();
    char buf[sizeof gScratchDir];
    std::memcpy(buf, tmpl.c_str(), tmpl.size() + 1);
    if (!mkdtemp(buf)) std::abort();
    std::memcpy(gScratchDir, buf, sizeof buf);
    std::atexit(RemoveScratch);
    struct sigaction sa {};
    sa.sa_handler = RemoveScratchOnSignal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) sigaction(sig, &sa, nullptr);
    return std::string(buf);
  }();
  return path;
}

}  // namespace bench
