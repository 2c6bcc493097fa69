// idhost's tagged-text actions: a file read into a frame's story, written out again after
// the document was saved and reopened, and files that cannot be read or written.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "HostRun.h"
#include "idhost/IdHost.h"
#include "indesign/K2Registry.h"
#include "oztest/ScratchFolder.h"

namespace {

using idhosttest::Host;
using idhosttest::HostRun;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(TaggedTextActions, ImportSaveReopenExport) {
  oztest::ScratchFolder dir;
  const std::string in = dir / "in.txt", before = dir / "before.txt", after = dir / "after.txt", doc = dir / "t.idsub";
  {
    std::ofstream f(in, std::ios::binary);
    f << "<ASCII-MAC>\r<ParaStyle:Body>Lamp <CharStyle:Em>12\\<50\\><CharStyle:>\r<ParaStyle:Body><pLeftIndent:9>Caf\x8E";
  }
  HostRun made = Host({"new", "pstyle Body", "cstyle Em", "primary", "import-tagged " + in + " primary",
                       "export-tagged " + before + " primary", "save " + doc, "close", "open " + doc,
                       "export-tagged " + after + " primary"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("imported 16 character(s)"), std::string::npos) << made.out;
  EXPECT_EQ(Read(before), "<ASCII-MAC>\r<ParaStyle:Body>Lamp <CharStyle:Em>12\\<50\\><CharStyle:>\r<pLeftIndent:9>Caf\x8E");
  EXPECT_EQ(Read(after), Read(before));
}

TEST(TaggedTextActions, Failures) {
  oztest::ScratchFolder dir;
  struct {
    std::vector<std::string> actions;
    std::string error;
  } cases[] = {
      {{"new", "import-tagged " + (dir / "missing.txt")}, "cannot read"},
      {{"new", "export-tagged " + (dir / "x.txt") + " 9999"}, "no item"},
      {{"new", "primary", "export-tagged " + (dir / "x.txt") + " primary 0 99"}, "the range is not in the story"},
      {{"new", "primary", "export-tagged " + (dir / "no") + "/x.txt" + " primary"}, "cannot write"},
  };
  for (const auto& c : cases) {
    HostRun r = Host(c.actions);
    EXPECT_NE(r.status, 0) << c.actions.back() << "\n" << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}
