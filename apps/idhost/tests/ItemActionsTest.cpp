// idhost's page-item actions: frames and groups with their geometry, kept through saving
// and reopening, and their undo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "HostRun.h"
#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

using Result = idhosttest::HostRun;
using idhosttest::Host;

// The UIDs of the items "items" lists whose lines begin with kind, in its order.
std::vector<std::string> ItemIds(const std::string& listing, const std::string& kind) {
  std::vector<std::string> ids;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    // Members of a group are listed with deeper indentation, so leading spaces are skipped before
    // the kind is compared. A blank line gives npos and is passed over.
    size_t at = line.find_first_not_of(' ');
    // The space after kind is compared too, so kind must be a whole leading phrase: "frame" does
    // not match a line that begins "text frame". For "text frame 30 on page 1" the comparison
    // covers 11 characters and at then moves on by 11, to the "30".
    if (at == std::string::npos || line.compare(at, kind.size() + 1, kind + " ") != 0) continue;
    at += kind.size() + 1;
    // The UID ends at the next space. When it is the last word, find gives npos and the oversized
    // count makes substr take the rest of the line.
    ids.push_back(line.substr(at, line.find(' ', at) - at));
  }
  return ids;
}

// Runs of the host share nothing here but the saved files, so the UIDs read from one run's listing
// are put into the script of the next. That works because a UID is expected to stay the same
// through saving and reopening.
TEST(IdHostItems, FramesAndGroupsKeepTheirGeometryThroughSaveAndReopen) {
  oztest::ScratchFolder dir("items");
  ASSERT_TRUE(dir.ok());
  std::string first = dir.path() + "/Frames.idsub", doc = dir.path() + "/Items.idsub";
  // A new document's own objects come first, so the frames' UIDs are read from the listing.
  Result frames = Host({"new pages=2 facing=no frame=no", "frame 1 36 36 236 136 text", "frame 1 36 160 136 260",
                        "frame 1 160 160 260 260", "items", "save " + first});
  ASSERT_EQ(frames.status, 0) << frames.err;
  std::vector<std::string> text = ItemIds(frames.out, "text frame"), graphic = ItemIds(frames.out, "graphic frame");
  ASSERT_EQ(text.size(), 1u) << frames.out;
  ASSERT_EQ(graphic.size(), 2u) << frames.out;
  // This run saves nothing and only finds out which UID the new group gets. The next run opens the
  // same file and begins with the same group action, so its group is expected to have that UID as
  // well. Putting another action that makes objects before the group there would break this.
  Result grouped = Host({"open " + first, "group last " + graphic[0], "items"});
  ASSERT_EQ(grouped.status, 0) << grouped.err;
  std::vector<std::string> group = ItemIds(grouped.out, "group");
  ASSERT_EQ(group.size(), 1u) << grouped.out;

  const std::string& t = text[0];
  // After the group action "last" is the group, so the move shifts both members: 36 160 136 260
  // becomes 46 180 146 280, and 160 160 260 260 becomes 170 180 270 280. The undo takes back the
  // delete alone, which is why the labelled frame is still expected in the listing.
  Result made = Host({"open " + first, "group last " + graphic[0], "move last 10 20", "label " + graphic[0] + " \"photo\"",
                      "bounds " + t + " 36 36 336 186", "rotate " + t + " 30", "duplicate " + t, "delete " + graphic[0],
                      "undo", "swatch \"Brand red\" 0 90 85 0", "items", "swatches", "save " + doc});
  ASSERT_EQ(made.status, 0) << made.err;
  // The listed bounds are those set before the rotation; the 30 degrees are shown beside them and
  // do not widen the box.
  EXPECT_NE(made.out.find("text frame " + t + " on page 1 [36 36 336 186] rotated 30\n"), std::string::npos)
      << made.out;
  // The three lines are looked for as one string, which also checks the nesting and the order of
  // the members. The group's own box is the union of the two moved frames, 46 180 270 280.
  EXPECT_NE(made.out.find("  group " + group[0] + " on page 1 [46 180 270 280]\n"
                          "    graphic frame " + graphic[1] + " on page 1 [170 180 270 280]\n"
                          "    graphic frame " + graphic[0] + " on page 1 [46 180 146 280] label \"photo\"\n"),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("\"Brand red\""), std::string::npos);
  Result again = Host({"open " + doc, "items", "swatches"});
  ASSERT_EQ(again.status, 0) << again.err;
  // The whole output is compared, so the editing actions of the first of these runs must print
  // nothing themselves. The frame action does print, but the frames were made in an earlier run
  // whose output is not compared.
  EXPECT_EQ(made.out, again.out);
}

// The demo's example scripts: each makes and saves a document, and its second script lists
// the reopened document as the first run did (less the first run's "frame N" lines).
TEST(IdHostItems, TheExamplePagesListAlikeAfterReopening) {
  struct Case {
    const char* script;
    const char* reopen;
    std::vector<std::string> shown;
  } cases[] = {
      {"page-items", "page-items-reopen",
       {"] rotated 30\n", "label \"product image\"", "  group "}},
      {"catalog-page", "catalog-page-reopen",
       {"240 x 160 holds", "scaled 2 2 at 0 0 wrap 2 [6 6 6 6]", "4 cells here: \"Size\" \"Price\"", "6 cells here:",
        "\"120 x 120\" \"49.00\"", "  anchored frame ", "scaled 4 4"}},
  };
  // The scripts are opened through this path after the chdir below, so it has to be absolute.
  const std::string examples = OZ_EXAMPLES_DIR;
  for (const Case& c : cases) {
    oztest::ScratchFolder dir("page");
    ASSERT_TRUE(dir.ok());
    std::filesystem::copy(examples + "/images", dir / "images", std::filesystem::copy_options::recursive);
    // The working directory belongs to the whole test process, so it is kept here to be put back
    // after the two runs.
    const std::string here = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);  // the scripts name their files relative to the folder
    Result made = idhosttest::HostWithArgs({examples + "/idhost/" + c.script + ".idh"});
    Result again = idhosttest::HostWithArgs({examples + "/idhost/" + c.reopen + ".idh"});
    // Goes back before the statuses are checked: a failing ASSERT returns from the test at once
    // and would leave later tests in the scratch folder.
    ASSERT_EQ(chdir(here.c_str()), 0);
    ASSERT_EQ(made.status, 0) << c.script << ": " << made.err;
    ASSERT_EQ(again.status, 0) << c.reopen << ": " << again.err;
    for (const std::string& shown : c.shown)
      EXPECT_NE(made.out.find(shown), std::string::npos) << c.script << ": " << shown << "\n" << made.out;
    std::string listed;
    std::istringstream lines(made.out);
    // Only lines that start with "frame " are dropped; "text frame" and indented "anchored frame"
    // lines stay. getline strips the line end, so it is added again.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("frame ", 0) != 0) listed += line + "\n";
    EXPECT_EQ(listed, again.out) << c.script;
  }
}

// Each action is one undo step: one undo gives back what was there before it, with nothing
// of it left half done.
TEST(IdHostItems, OneActionIsOneUndoStep) {
  const std::string picture = std::string(OZ_EXAMPLES_DIR) + "/images/product-120x80.png";
  const std::vector<std::string> setup = {"new pages=1 frame=no", "frame 1 36 300 300 340 text",
                                          "frame 1 36 36 276 216", "place last " + picture};
  // "last" is the second frame of the setup, the one holding the picture. In the create lines the
  // third number is the page and the four after it are the rectangle.
  const char* actions[] = {
      "fit last fill", "fit last proportional", "fit last fit", "fit last centre", "wrap last 2 6",
      "wrap last 2 1 2 3 4", "create 1 0 1 10 10 100 100 columns=2 rotate=10 locked",
      "create 2 1 1 10 10 100 100 stroke=2 corner=4", "create 3 2 1 300 300 400 400",
  };
  // Keeps what follows the last "--" line, so whatever the setup and the action printed is left
  // out. The output must contain that marker, hence the status is asserted before each use.
  auto listing = [](const std::string& out) { return out.substr(out.rfind("--\n") + 3); };
  // The expected listing comes from the setup alone. Each action then gets a host run of its own,
  // so nothing an earlier action left can reach the next comparison.
  std::vector<std::string> before = setup;
  before.insert(before.end(), {"echo --", "items", "content"});
  Result want = Host(before);
  ASSERT_EQ(want.status, 0) << want.err;
  for (const char* action : actions) {
    std::vector<std::string> after = setup;
    after.insert(after.end(), {action, "undo", "echo --", "items", "content"});
    Result got = Host(after);
    ASSERT_EQ(got.status, 0) << action << ": " << got.err;
    EXPECT_EQ(listing(got.out), listing(want.out)) << action;
  }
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
      {"group last last", "is given twice (a group holds each item once)"},
      {"rotate last nan", "rotate: give the item and the angle"},
      {"swatch x 1 2 3", "swatch: give a name and four components"},
      // Numbers that make no sense: the frame would collapse, be empty or wrap nothing.
      {"move last 1e308 1e308", "move: DX \"1e308\" is out of range (-100000 to 100000)"},
      {"move last 1 x", "move: DY \"x\" is no number"},
      {"bounds last 10 10 10 10", "bounds: the rectangle is empty"},
      {"bounds last 0 0 1e300 10", "bounds: R \"1e300\" is out of range (-100000 to 100000)"},
      {"rotate last 1e308", "rotate: the angle \"1e308\" is out of range (-360 to 360)"},
      {"swatch x 1 2 3 400", "swatch: K \"400\" is out of range (0 to 100)"},
      {"wrap last 2 1e308", "wrap: the offset \"1e308\" is out of range (0 to 100000)"},
      {"frame 1 0 0 1e308 10", "frame: the coordinate \"1e308\" is out of range (-100000 to 100000)"},
      // A page number too large to convert is no page either.
      {"frame 1e300 0 0 10 10", "frame: no such page"},
      {"create 1 0 1e300 0 0 10 10", "create: no such page"},
      {"create 1 0 1 0 0 x 10", "create: \"x\" is no number"},
  };
  // The refused action is the last line because a run stops at the first line that fails. Status 1
  // means a failed action, while a wrong command line would give 2. The message is searched for,
  // not compared whole, as the run puts the script's name and line before it.
  for (auto& c : cases) {
    Result r = Host({"new frame=no", "frame 1 0 0 10 10", c.action});
    EXPECT_EQ(r.status, 1) << c.action;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.action << ": " << r.err;
  }
  // A table too large names the frame, what it would hold and the limit.
  Result table = Host({"new frame=no", "frame 1 0 0 100 100 text", "table last 1000 100 header=2"});
  // The header rows count towards the limit: 1000 + 2 rows of 100 columns make 100200 cells.
  EXPECT_NE(table.status, 0);
  EXPECT_NE(table.err.find(": 1002 rows of 100 columns make 100200 cells; a table holds at most 65536"),
            std::string::npos)
      << table.err;
  EXPECT_NE(table.err.find("table: frame "), std::string::npos) << table.err;
  // With no document open the line is refused by the dispatcher, before the action itself runs.
  Result none = Host({"items"});
  EXPECT_NE(none.err.find("items: no document is open"), std::string::npos) << none.err;
}

}  // namespace
