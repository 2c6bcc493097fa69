// idhost's page-item actions: frames and groups with their geometry, kept through saving
// and reopening, and their undo.
#include <gtest/gtest.h>

#include <sstream>

#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

struct Result {
  int status;
  std::string out, err;
};

Result Host(std::vector<std::string> actions) {
  int32 refs = K2ObjectModel::GetLiveReferenceCount();
  std::vector<std::string> args{"idhost"};
  for (auto& a : actions) {
    args.push_back("-e");
    args.push_back(a);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  int status = IdHostMain(int(argv.size()), argv.data(), out, err);
  EXPECT_EQ(K2ObjectModel::GetLiveReferenceCount(), refs) << "leaked references";
  return {status, out.str(), err.str()};
}

TEST(IdHostItems, FramesAndGroupsKeepTheirGeometryThroughSaveAndReopen) {
  oztest::ScratchFolder dir("items");
  ASSERT_TRUE(dir.ok());
  std::string doc = dir.path() + "/Items.idsub";
  Result made = Host({"new pages=2 facing=no frame=no", "frame 1 36 36 236 136 text", "frame 1 36 160 136 260",
                      "frame 1 160 160 260 260", "group last 33", "move last 10 20", "label 33 \"photo\"",
                      "bounds 29 36 36 336 186", "rotate 29 30", "duplicate 29", "delete 33", "undo",
                      "swatch \"Brand red\" 0 90 85 0", "items", "swatches", "save " + doc});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("text frame 29 on page 1 [36 36 336 186] rotated 30\n"), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("  group 35 on page 1 [46 180 270 280]\n"
                          "    graphic frame 34 on page 1 [170 180 270 280]\n"
                          "    graphic frame 33 on page 1 [46 180 146 280] label \"photo\"\n"),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("\"Brand red\""), std::string::npos);
  Result again = Host({"open " + doc, "items", "swatches"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(made.out, again.out);
}

TEST(IdHostItems, BadItemsAndNumbersAreRefused) {
  struct Case {
    const char* action;
    const char* error;
  } cases[] = {
      {"move 9999 1 1", "move: \"9999\" names no item"},
      {"move last 1", "move: give the item, DX and DY"},
      {"bounds last 10 10 5 5", "bounds: the rectangle is upside down"},
      {"group last", "group: give two items or more"},
      {"rotate last nan", "rotate: give the item and the angle"},
      {"swatch x 1 2 3", "swatch: give a name and four components"},
  };
  for (auto& c : cases) {
    Result r = Host({"new frame=no", "frame 1 0 0 10 10", c.action});
    EXPECT_NE(r.status, 0) << c.action;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.action << ": " << r.err;
  }
  Result none = Host({"items"});
  EXPECT_NE(none.err.find("items: no document is open"), std::string::npos) << none.err;
}

}  // namespace
