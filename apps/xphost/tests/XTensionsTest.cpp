// xphost with its XTensions folder: the XTension loaded, set up, given idle time and
// deactivated, its settings written to its preferences file.
#include <gtest/gtest.h>

#include <sstream>

#include "mac/Folders.h"
#include "oztest/ScratchFolder.h"
#include "xphost/XpHost.h"

namespace {

int Host(std::vector<std::string> args, std::string* out, std::string* err) {
  args.insert(args.begin(), "xphost");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream o, e;
  int status = XpHostMain(int(argv.size()), argv.data(), o, e);
  *out = o.str();
  *err = e.str();
  return status;
}

}  // namespace

TEST(XpHostXTensions, StartsTheXTensionsOfAFolderAndStopsThemAtTheEnd) {
  oztest::ScratchFolder prefs("xphostprefs");
  OzSetFolderPath(kUserDomain, kPreferencesFolderType, prefs.path().c_str());
  std::string out, err;
  EXPECT_EQ(Host({"--xtensions", OZ_XTENSION_DIR, "-e", "idle", "-e", "echo done"}, &out, &err), 0) << err;
  EXPECT_EQ(out, "xtensions: 1 loaded, 1 set up\ndone\n");
  EXPECT_TRUE(prefs.Exists("Tabulux.prf"));
  // Preferences that are no resource file fail the set-up, which the host names; the file is
  // left as it was.
  oztest::ScratchFolder damaged("xphostdamaged");
  OzSetFolderPath(kUserDomain, kPreferencesFolderType, damaged.path().c_str());
  const std::string garbage(100, 'x');
  damaged.Write("Tabulux.prf", garbage);
  EXPECT_EQ(Host({"--xtensions", OZ_XTENSION_DIR, "-e", "echo done"}, &out, &err), 1);
  EXPECT_EQ(out, "xtensions: 1 loaded, 0 set up\n");
  EXPECT_NE(err.find("an XTension's set-up failed with 0x51000401"), std::string::npos) << err;
  EXPECT_EQ(damaged.Read("Tabulux.prf"), garbage);
  // A folder without XTensions is an error, and no action runs.
  oztest::ScratchFolder empty("noxtensions");
  EXPECT_EQ(Host({"--xtensions", empty.path(), "-e", "echo done"}, &out, &err), 1);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("no XTension could be loaded"), std::string::npos) << err;
  OzSetFolderPath(kUserDomain, kPreferencesFolderType, nullptr);
}
