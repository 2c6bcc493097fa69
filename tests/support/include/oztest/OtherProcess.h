// Another program, for the tests of what holds across processes: a forked process that does
// `hold` (a file opened for writing, say), tells whether it worked, and keeps what it holds
// until it is let go.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace oztest {

class OtherProcess {
 public:
  explicit OtherProcess(const std::function<bool()>& hold) {
    if (::pipe(mHeld) != 0) return;
    if (::pipe(mGo) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      char c = hold() ? 'y' : 'n';
      ::_exit(::write(mHeld[1], &c, 1) == 1 && ::read(mGo[0], &c, 1) == 1 ? 0 : 2);
    }
    char c = 0;
    mHolds = mPid > 0 && ::read(mHeld[0], &c, 1) == 1 && c == 'y';
  }
  ~OtherProcess() { Release(); }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  bool Holds() const { return mHolds; }  // `hold` worked there
  // Lets it go and waits for its end: true when it ended cleanly.
  bool Release() {
    bool clean = false;
    if (mPid > 0) {
      int status = 0;
      clean = ::write(mGo[1], "x", 1) == 1 && ::waitpid(mPid, &status, 0) == mPid && WIFEXITED(status) &&
              WEXITSTATUS(status) == 0;
      mPid = -1;
    }
    for (int* fds : {mHeld, mGo})
      for (int i : {0, 1})
        if (fds[i] >= 0) ::close(fds[i]), fds[i] = -1;
    return clean;
  }

 private:
  int mHeld[2] = {-1, -1}, mGo[2] = {-1, -1};
  pid_t mPid = -1;
  bool mHolds = false;
};

}  // namespace oztest
