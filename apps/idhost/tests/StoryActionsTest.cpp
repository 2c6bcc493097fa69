// idhost's story and selection actions: a story printed run by run, text, frames and
// selections as the layers see them, and wrong words refused.
#include <gtest/gtest.h>

#include <sstream>

#include "HostRun.h"
#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"

namespace {

using idhosttest::Host;
using idhosttest::HostRun;

// The | in type starts a new paragraph and is stored as one CR, so the text has 4 + 1 + 9 = 14
// characters. format takes a start and a length: 0 5 covers "Head" with its CR, and 7 3 covers 7
// to 10, the "dy " of "body".
TEST(StoryActions, AStoryPrintsRunByRunWithItsAttributes) {
  HostRun r = Host({"new frame=yes", "primary", "type Head|body text", "pstyle Head size=20",
                    "format 0 5 pstyle=Head", "format 7 3 bold", "story"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", 14 characters\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  0-5 text paragraph \"Head\" character none \"Head\\r\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  7-10 text paragraph none character none face=\"Bold\" \"dy \"\n"), std::string::npos) << r.out;
}

// "ab|cd" makes five characters, so the end 99 is cut back to 5. The UID 30 is written out here
// and would change if a new document came with more or fewer objects of its own.
TEST(StoryActions, TextAndFramesAreSelectedAsAPersonWould) {
  HostRun r = Host({"new frame=yes", "primary", "type ab|cd", "select-text last 1 99", "selection", "select last",
                    "selection"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("selection content, 1 entry\n  text frame 30 text 1-5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("selection frames, 1 entry\n  text frame 30\n"), std::string::npos) << r.out;
}

TEST(StoryActions, WrongWordsAreRefused) {
  // Only a non-zero status and some message are required, so the wording may change freely.
  for (const char* line : {"select-text last 3 1", "select-text", "select 999", "select-cells last 0 0", "story 999",
                           "selection now"}) {
    HostRun r = Host({"new frame=yes", "primary", line});
    EXPECT_NE(r.status, 0) << line;
    EXPECT_FALSE(r.err.empty()) << line;
  }
}

}  // namespace
