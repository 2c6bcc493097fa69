// A folder of its own for one test, made in the run's scratch root and removed with
// everything in it when the object goes.
#pragma once
#include <string>

namespace oztest {

class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& prefix = "oz");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !mPath.empty(); }
  const std::string& path() const { return mPath; }
  // The POSIX path of `rel` inside the folder.
  std::string operator/(const std::string& rel) const { return mPath + "/" + rel; }

  void Write(const std::string& rel, const std::string& bytes) const;
  std::string Read(const std::string& rel) const;  // empty when missing
  bool Exists(const std::string& rel) const;
  void MakeDir(const std::string& rel) const;

 private:
  std::string mPath;
};

// The scratch root of the run: TMPDIR, else the system's temporary folder.
std::string ScratchRoot();

}  // namespace oztest
