// The main of every test program. Temporary files go to the run's own scratch root
// (TMPDIR, and TEST_TMPDIR for ::testing::TempDir()), never to the shared temporary folder,
// so runs side by side do not meet and the run can check that nothing was left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  std::string root = OZ_TEST_SCRATCH_ROOT;
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  setenv("TMPDIR", root.c_str(), 1);
  std::string slash = root + "/";
  setenv("TEST_TMPDIR", slash.c_str(), 1);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
