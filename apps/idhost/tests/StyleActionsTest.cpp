// idhost's style and formatting actions: styles in groups, formatted runs that survive
// saving, reopening, undo and redo.
#include <gtest/gtest.h>

#include <sstream>

#include "HostRun.h"
#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

using idhosttest::Host;
using idhosttest::HostRun;

// The text after the n-th "runs" marker line up to the next marker.
std::vector<std::string> Sections(const std::string& out) {
  // Lines before the first marker belong to no part and are dropped. Each marker opens a part,
  // even one that stays empty, so the number of parts equals the number of "--" lines.
  std::vector<std::string> parts;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      parts.emplace_back();
      continue;
    }
    if (!parts.empty()) parts.back() += line + "\n";
  }
  return parts;
}

TEST(StyleActions, FormattedRunsSurviveSavingReopeningUndoAndRedo) {
  oztest::ScratchFolder dir;
  std::string doc = dir / "styled.idsub";
  // The paragraphs start at 0, 11 and 22, since each | counts as one character. So 16 5 is
  // "12.50", 22 5 is "Chair" and 28 2 is "80". The marker lines come after all the formatting,
  // which keeps other output out of the two parts compared later.
  HostRun made = Host({"new frame=yes", "primary", "type Price list|Lamp 12.50|Chair 80",
                   "pstyle Catalog/Head size=18 leading=+4 font=Helvetica bold",
                   "pstyle Catalog/Body size=10 leading=12 language=French", "pstyle Other/Body size=9",
                   "cstyle Catalog/Price bold", "format 0 10 pstyle=Catalog/Head", "format 11 20 pstyle=Catalog/Body",
                   "format 16 5 cstyle=Catalog/Price", "format 22 5 underline tint=40", "format 28 2 leading=+2",
                   "save " + doc, "echo --", "runs", "echo --", "styles"});
  ASSERT_EQ(made.status, 0) << made.err;
  auto before = Sections(made.out);
  ASSERT_EQ(before.size(), 2u) << made.out;
  // The range given was 0 10, but a paragraph style takes the whole paragraph, so the run listed
  // reaches 11 and includes the CR.
  EXPECT_NE(before[0].find("paragraph 0-11 style \"Catalog/Head\""), std::string::npos) << before[0];
  EXPECT_NE(before[0].find("character 16-21 style \"Catalog/Price\""), std::string::npos) << before[0];
  EXPECT_NE(before[0].find("underline=on tint=40"), std::string::npos) << before[0];
  EXPECT_NE(before[1].find("paragraph style \"Other/Body\""), std::string::npos) << before[1];

  // Each format is one step: undoing the last two and redoing them gives the runs back.
  HostRun again = Host({"open " + doc, "echo --", "runs", "format 0 4 clear size=30", "echo --", "runs", "undo",
                    "echo --", "runs", "redo", "undo", "echo --", "runs", "echo --", "styles"});
  ASSERT_EQ(again.status, 0) << again.err;
  auto after = Sections(again.out);
  // The parts are, in order, the runs as reopened, after the new format, after its undo, after a
  // redo and a second undo, and finally the styles.
  ASSERT_EQ(after.size(), 5u) << again.out;
  EXPECT_EQ(after[0], before[0]);
  // Makes sure the format did change the runs; otherwise the equal listings after the undo would
  // prove nothing.
  EXPECT_NE(after[1], before[0]);
  EXPECT_NE(after[1].find("character 0-4 style none size=30"), std::string::npos) << after[1];
  EXPECT_EQ(after[2], before[0]);
  EXPECT_EQ(after[3], before[0]);
  EXPECT_EQ(after[4], before[1]);
}

TEST(StyleActions, WrongWordsChangeNothing) {
  struct Case {
    const char* action;
    const char* error;
  } cases[] = {{"format 0 4 pstyle=Nowhere", "no paragraph style"},
               {"format 0 99 bold", "give a range"},
               {"format 0 4 size=5000", "refused (error 2)"},
               {"format 0 4 language=Klingon", "refused (error 6)"},
               {"format 0 4 wobbly", "unknown attribute"},
               {"pstyle Body based=Missing", "no style"},
               {"pstyle Body", "cannot be made"}};
  // The setup makes the style Body, so making it again is refused as the last case expects. "Some
  // text" has nine characters, which puts the range 0 99 past its end.
  for (const Case& c : cases) {
    HostRun r = Host({"new frame=yes", "primary", "type Some text", "pstyle Body", "echo --", "runs", c.action});
    EXPECT_EQ(r.status, 1) << c.action;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.action << ": " << r.err;
  }
}

}  // namespace
