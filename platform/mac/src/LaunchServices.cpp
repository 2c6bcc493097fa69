// The recorder of opened URLs.
#include "mac/LaunchServices.h"

#include "mac/MacErrors.h"

namespace {
struct State {
  std::vector<std::string> opened;
  bool fail = false;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

// A refused open leaves no record.
OSStatus OzLSOpenURL(const std::string& url) {
  if (S().fail || url.empty()) return kLSApplicationNotFoundErr;
  S().opened.push_back(url);
  return noErr;
}

const std::vector<std::string>& OzOpenedURLs() { return S().opened; }
void OzLSFailOpens(bool fail) { S().fail = fail; }
// Leaves the failure switch as it is; only OzLSFailOpens changes that.
void OzClearOpenedURLs() { S().opened.clear(); }
