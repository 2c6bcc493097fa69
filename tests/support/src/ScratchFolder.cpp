/*
 * Makes a uniquely named folder under the scratch root and deletes it recursively at the end; an
 * empty mPath marks failed creation and turns the destructor into a no-op.
 */
#include "oztest/ScratchFolder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace oztest {

std::string ScratchRoot() {
  const char* t = std::getenv("TMPDIR");
  // A TMPDIR set to nothing counts as unset.
  if (t && *t) return t;
  std::error_code ec;
  std::string p = std::filesystem::temp_directory_path(ec).string();
  return p.empty() ? std::string("/tmp") : p;
}

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string tmpl = ScratchRoot() + "/" + prefix + "XXXXXX";
  // mkdtemp fills in the six X's in place, so tmpl then holds the real path, such as
  // /tmp/ozAb3dE9.
  if (mkdtemp(tmpl.data())) mPath = tmpl;
}

ScratchFolder::~ScratchFolder() {
  if (mPath.empty()) return;
  // With ec passed, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(mPath, ec);
}

void ScratchFolder::Write(const std::string& rel, const std::string& bytes) const {
  std::ofstream(*this / rel, std::ios::binary) << bytes;
}

std::string ScratchFolder::Read(const std::string& rel) const {
  std::ifstream in(*this / rel, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool ScratchFolder::Exists(const std::string& rel) const {
  std::error_code ec;
  return std::filesystem::exists(*this / rel, ec);
}

void ScratchFolder::MakeDir(const std::string& rel) const {
  std::error_code ec;
  std::filesystem::create_directories(*this / rel, ec);
}

}  // namespace oztest
