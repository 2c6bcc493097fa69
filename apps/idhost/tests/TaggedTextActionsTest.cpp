// idhost's tagged-text actions: a file read into a frame's story, written out again after
// the document was saved and reopened, and files that cannot be read or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HostRun.h"
#include "idhost/IdHost.h"
#include "indesign/IApplication.h"
#include "indesign/K2Registry.h"
#include "indesign/PlugIn.h"
#include "oztest/ScratchFolder.h"

namespace {

using idhosttest::Host;
using idhosttest::HostRun;

// Read in binary so that CR line ends and bytes above 0x7F arrive unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// The same story is exported twice, from the document as imported and from the one saved, closed
// and reopened, so a difference between the two files is something the saving lost.
TEST(TaggedTextActions, ImportSaveReopenExport) {
  oztest::ScratchFolder dir;
  const std::string in = dir / "in.txt", before = dir / "before.txt", after = dir / "after.txt", doc = dir / "t.idsub";
  {
    // The enclosing block closes the stream, and so writes out the file, before the host reads it.
    std::ofstream f(in, std::ios::binary);
    f << "<ASCII-MAC>\r<ParaStyle:Body>Lamp <CharStyle:Em>12\\<50\\><CharStyle:>\r<ParaStyle:Body><pLeftIndent:9>Caf\x8E";
  }
  HostRun made = Host({"new", "pstyle Body", "cstyle Em", "primary", "import-tagged " + in + " primary",
                       "export-tagged " + before + " primary", "save " + doc, "close", "open " + doc,
                       "export-tagged " + after + " primary"});
  ASSERT_EQ(made.status, 0) << made.err;
  // Tags are not counted and an escaped bracket counts once: "Lamp 12<50>" is 11 characters, the
  // CR is one and the last word four, which makes 16.
  EXPECT_NE(made.out.find("imported 16 character(s)"), std::string::npos) << made.out;
  // The second paragraph has the same style as the first, so the export does not repeat its
  // ParaStyle tag; the indent is written because it is set on that paragraph alone.
  EXPECT_EQ(Read(before), "<ASCII-MAC>\r<ParaStyle:Body>Lamp <CharStyle:Em>12\\<50\\><CharStyle:>\r<pLeftIndent:9>Caf\x8E");
  EXPECT_EQ(Read(after), Read(before));
}

TEST(TaggedTextActions, Failures) {
  oztest::ScratchFolder dir;
  // The failing action is the last of each list, and the actions before it must succeed. The
  // folder "no" is never made, so the file inside it cannot be opened for writing.
  struct {
    std::vector<std::string> actions;
    std::string error;
  } cases[] = {
      {{"new", "import-tagged " + (dir / "missing.txt")}, "cannot read"},
      {{"new", "export-tagged " + (dir / "x.txt") + " 9999"}, "no item"},
      {{"new", "primary", "export-tagged " + (dir / "x.txt") + " primary 0 99"}, "the range is not in the story"},
      {{"new", "primary", "export-tagged " + (dir / "no") + "/x.txt" + " primary"}, "cannot write"},
      // A style name Mac Roman cannot spell would read back as no style at all.
      {{"new", "pstyle \"Bod\xE4\xB8\x80\"", "primary", "type abc", "format 0 3 pstyle=\"Bod\xE4\xB8\x80\"",
        "export-tagged " + (dir / "x.txt") + " primary"},
       "U+4E00 of a style name or tag value has no Mac Roman character; nothing was written"},
  };
  for (const auto& c : cases) {
    HostRun r = Host(c.actions);
    EXPECT_NE(r.status, 0) << c.actions.back() << "\n" << r.out;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  // Checked once after all the cases, as several of them name this file: an export must find its
  // fault before it creates the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
}

TEST(TaggedTextActions, AnImportIntoAFrameIsOneUndoStep) {
  oztest::ScratchFolder dir;
  const std::string in = dir / "in.txt", before = dir / "before.txt", imported = dir / "imported.txt",
                    undone = dir / "undone.txt", redone = dir / "redone.txt";
  {
    std::ofstream f(in, std::ios::binary);
    f << "<ASCII-MAC>\r<ParaStyle:Body>one\r<ParaStyle:Body>two <cSize:20>big<cSize:>\r<ParaStyle:Body>three";
  }
  // Exporting is expected to be no undo step: the undo and the redo each follow an export and
  // still act on the import.
  HostRun r = Host({"new", "pstyle Body", "primary", "type Alpha", "export-tagged " + before + " primary",
                    "import-tagged " + in + " primary", "export-tagged " + imported + " primary", "undo",
                    "export-tagged " + undone + " primary", "redo", "export-tagged " + redone + " primary"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The last paragraph of the file must have arrived, so the comparison with the redone text below
  // is made against a full import.
  EXPECT_NE(Read(imported).find("three"), std::string::npos) << Read(imported);
  EXPECT_EQ(Read(undone), Read(before));  // exactly the text before, in one undo
  EXPECT_EQ(Read(redone), Read(imported));
}

// A file the reader refuses leaves the frame as it was, and the message says where and why.
TEST(TaggedTextActions, AFailedImportKeepsTheFrameAndSaysWhereAndWhy) {
  oztest::ScratchFolder dir;
  const std::string before = dir / "before.txt", after = dir / "after.txt";
  struct {
    std::string name, file, message;
  } cases[] = {
      {"range.txt", "<ASCII-MAC>\r<ParaStyle:Body>one\rtwo <cSize:99999>x",
       "line 3, character 5, tag <cSize>: the value \"99999\" is out of the attribute's range"},
      {"cut.txt", "<ASCII-MAC>\rone\r\nand <cSize:12", "line 3, character 5, tag <cSize>: the file ends inside the tag"},
      {"code.txt", "<ASCII-MAC>\rab<0xG1>", "line 2, character 3, tag <0xG1>: the tag is malformed"},
      {"row.txt", "<ASCII-MAC>\r<TableStart:1,2><RowStart:><CellStart:>a<CellEnd:><RowEnd:>",
       "line 2, character 51, tag <RowEnd>: the tag is malformed"},
      {"height.txt", "<ASCII-MAC>\r<TableStart:1,1<tRowHeight:12pt>>",
       "line 2, character 1, tag <TableStart>: the value \"12pt\" is no number (error 9)"},
      {"table.txt", "<ASCII-MAC>\rx<TableStart:1,1><RowStart:>", "line 2, character 29: the file ends inside the tag or "
       "inside a table"},
      {"bytes.txt", "\xEF\xBB\xBF<ASCII-MAC>\rab\rc\xFF", "line 3, character 2: the bytes there are no characters of the file's encoding"},
      {"tagbytes.txt", "\xEF\xBB\xBF<ASCII-MAC>\rab\r<cSize:1\xFF" "2>", "line 3, character 9, tag <cSize>: the bytes there are "
       "no characters of the file's encoding"},
  };
  for (const auto& c : cases) {
    // Adds the case's file name to each failure reported in this pass of the loop.
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    {
      std::ofstream f(path, std::ios::binary);
      f << c.file;
    }
    std::ostringstream out;
    {
      // The lines are run one by one on a script object, not through Host, since a host run would
      // end at the refused import and the frame could not be exported afterwards.
      IdHostScript run(out);
      std::string error;
      // The story gets a table with a filled cell besides its text, so the export taken before the
      // import covers both.
      for (const std::string& line : {std::string("new"), std::string("pstyle Body"), std::string("primary"),
                                      std::string("type Alpha|Beta"), std::string("table last 1 2"),
                                      std::string("cell last 1 2 Gamma"), "export-tagged " + before + " primary"})
        ASSERT_TRUE(run.Run(line, &error)) << line << ": " << error;
      EXPECT_FALSE(run.Run("import-tagged " + path + " primary", &error));
      EXPECT_NE(error.find("\"" + path + "\" " + c.message), std::string::npos) << error;
      EXPECT_NE(error.find("nothing was imported"), std::string::npos) << error;
      ASSERT_TRUE(run.Run("export-tagged " + after + " primary", &error)) << error;
      EXPECT_EQ(Read(after), Read(before));
      ASSERT_TRUE(run.Run("close", &error)) << error;
    }
    // The block above has ended, so the script object is already destroyed when the services stop
    // and the session is reset. The next case then starts from a new session in the same process.
    K2PlugInManager::StopServices();
    OzResetSession();
  }
}

// A Sigilo import or export that fails names the file and says why.
TEST(TaggedTextActions, AFailedSigiloImportOrExportNamesTheFileAndWhy) {
  oztest::ScratchFolder dir;
  const std::string missing = dir / "missing.sgl", bad = dir / "bad.sgl", folder = dir / "folder";
  // The temporary stream is destroyed at the end of the statement, which closes the file before a
  // host reads it.
  std::ofstream(bad, std::ios::binary) << "<e9>\r\xFF";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  struct {
    std::string action, error;
  } cases[] = {
      {"import-sigilo " + missing + " primary 6", "nothing was imported from \"" + missing + "\": File not found."},
      {"import-sigilo " + bad + " primary 6",
       "nothing was imported from \"" + bad + "\": The tagged text could not be imported."},
      {"import-sigilo " + folder + " primary 6", "\"" + folder + "\" is a folder, not a file"},
      {"export-sigilo " + folder + " primary", "\"" + folder + "\" is a folder, not a file"},
  };
  for (const auto& c : cases) {
    HostRun r = Host({"new", "primary", "type Alpha", c.action});
    EXPECT_EQ(r.status, 1) << c.action;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.action << ": " << r.err;
  }
  // An import that stops early fails, keeping what it read; messages written into the text do not.
  const std::string stops = dir / "stops.sgl", messages = dir / "messages.sgl";
  // The text before the faulty tag can be read, so this import fails part of the way through and
  // not at the start.
  std::ofstream(stops, std::ios::binary) << "read <&tt\"no such table\">never read";
  std::ofstream(messages, std::ios::binary) << "one <Q> two <Q> three";
  HostRun stopped = Host({"new", "primary", "import-sigilo " + stops + " primary 6", "story"});
  EXPECT_EQ(stopped.status, 1);
  EXPECT_NE(stopped.err.find("the import of \"" + stops + "\" stopped early: The character translation table"),
            std::string::npos) << stopped.err;
  HostRun written = Host({"new", "primary", "import-sigilo " + messages + " primary 6", "story"});
  EXPECT_EQ(written.status, 0) << written.err;
  // Each <Q> gives one message, hence two. They are reported in the normal output and the status
  // stays 0.
  EXPECT_NE(written.out.find("2 error messages were written"), std::string::npos) << written.out;
}
