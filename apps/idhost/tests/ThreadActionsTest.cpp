// idhost's text-thread actions: a threaded master frame whose story flows onto pages of its
// own when the host is idle, and the words the actions refuse.
#include <gtest/gtest.h>

#include <fstream>

#include "HostRun.h"
#include "oztest/ScratchFolder.h"

namespace {

using idhosttest::Host;
using idhosttest::HostRun;

TEST(ThreadActions, AStoryReadIntoAThreadedFrameGetsPagesWhenTheHostIsIdle) {
  oztest::ScratchFolder dir;
  {
    std::ofstream f(dir / "story.txt", std::ios::binary);
    // The header line is not part of the story; only the 200 letters flow through the frames.
    f << "<ASCII-MAC>\r" << std::string(200, 'x');
  }
  // A 60 x 40 frame holds 30 characters: 200 take seven pages.
  HostRun run = Host({"new pages=1 frame=no", "text-thread Body", "master-frame A-Master 1 36 36 96 76 Body",
                      "master 1 A-Master page-only", "autoflow document", "import-tagged " + (dir / "story.txt") + " last",
                      "threads", "idle", "threads", "undo", "threads"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same listing is printed three times: after the import, after idle and after the undo. The
  // first must still show one page, because reading the text adds none until the host is idle.
  size_t before = run.out.find("pages: 1, automatic pages: document\npages added: none\nthread");
  size_t after = run.out.find("pages: 7, automatic pages: document\npages added: 2 3 4 5 6 7\n");
  // The search starts at the second listing, as the first one holds the same words and would be
  // found instead.
  size_t undone = run.out.find("pages: 1, automatic pages: document\npages added: none\n", after);
  ASSERT_NE(before, std::string::npos) << run.out;
  ASSERT_NE(after, std::string::npos) << run.out;
  EXPECT_NE(undone, std::string::npos) << run.out;
  // Six full frames take 180 characters and the seventh takes the rest. The story counts one
  // character more than the 200 letters in the file.
  EXPECT_NE(run.out.find("story of 7 frame(s), 201 character(s), fits; frames on page(s) 1 2 3 4 5 6 7"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("page 7 (A-Master): 1 master item(s) overridden"), std::string::npos) << run.out;
}

TEST(ThreadActions, WrongWordsSayWhatIsWrong) {
  struct Case {
    const char* action;
    const char* error;
  };
  // The setup has already made the thread Body, so making it again is refused, while B-Master and
  // None are names it does not have. A rectangle with its corners swapped is called empty here,
  // whereas the bounds action calls it upside down.
  for (const Case& c : {Case{"autoflow sometimes", "autoflow: give off, story, section or document"},
                        Case{"master-frame B-Master 1 0 0 10 10 Body", "master-frame: no master \"B-Master\""},
                        Case{"master-frame A-Master 1 0 0 10 10 None", "master-frame: no thread \"None\""},
                        Case{"master-frame A-Master 1 10 10 0 0 Body", "master-frame: the rectangle is empty"},
                        Case{"text-thread Body", "text-thread: there is a thread \"Body\" already"}}) {
    HostRun run = Host({"new pages=1 frame=no", "text-thread Body", c.action});
    // The message is checked along with status 1, so a line that fails for some other reason does
    // not pass.
    EXPECT_EQ(run.status, 1) << c.action;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << c.action << ": " << run.err;
  }
}

}  // namespace
