// idhost end to end: scripts of actions, their output and their errors.
#include "HostRun.h"
#include "idhost/IdHost.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "indesign/K2Registry.h"
#include "../src/Actions.h"
#include "oztest/ScratchFolder.h"

namespace {

using Result = idhosttest::HostRun;
using idhosttest::HostWithArgs;

// Scratch folders of this test program, removed when it ends.
std::string TempDir() {
  // Static, so the folders outlast the test that asked for them. Each call makes another one, so a
  // test calls this once and keeps the path.
  static std::vector<std::unique_ptr<oztest::ScratchFolder>> folders;
  folders.push_back(std::make_unique<oztest::ScratchFolder>("idhost"));
  return folders.back()->path();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(IdHost, HelpListsTheActions) {
  Result r = HostWithArgs({"--help"});
  EXPECT_EQ(r.status, 0);
  // The two spaces in front match the indent of the help's action lines, so a word inside a
  // description is less likely to pass for an entry.
  for (const char* action : {"new", "open", "save", "list", "idle", "alerts"})
    EXPECT_NE(r.out.find(std::string("  ") + action), std::string::npos) << action;
  // Status 2 stands for a command line that cannot be used, here an empty one and an unknown
  // option; an action that fails gives 1, as the tests below show.
  EXPECT_EQ(HostWithArgs({}).status, 2);
  EXPECT_EQ(HostWithArgs({"--bogus"}).status, 2);
}

TEST(IdHost, CreatesSavesReopensAndLists) {
  std::string dir = TempDir(), doc = dir + "/Catalog.idsub";
  Result made = HostWithArgs({"-e", "new pages=2 frame=yes name=Catalog", "-e", "primary", "-e", "type Hello|World", "-e",
                     "save " + doc, "-e", "list"});
  ASSERT_EQ(made.status, 0) << made.err;
  Result again = HostWithArgs({"-e", "open " + doc, "-e", "list"});
  ASSERT_EQ(again.status, 0) << again.err;
  // Both listings are taken after the save, so they already agree on the name and the saved state,
  // and a difference can only come from writing or reading the document.
  EXPECT_EQ(again.out, made.out);  // the reopened document lists the same
  EXPECT_NE(again.out.find("document \"Catalog.idsub\" saved: 2 page(s), 2 spread(s), 1 master(s), 1 layer(s)"),
            std::string::npos)
      << again.out;
  // The bar in "Hello|World" becomes a paragraph return, which counts as a character: 5 + 1 + 5 =
  // 11. The listing shows it as a backslash and an r.
  EXPECT_NE(again.out.find("story 2: 11 character(s) \"Hello\\rWorld\""), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("overrides"), std::string::npos);
}

TEST(IdHost, AScriptStopsAtTheFailingLineAndSavesNothingHalfWay) {
  std::string dir = TempDir(), script = dir + "/s.idh", doc = dir + "/out.idsub";
  std::ofstream(script) << "# comment\n\nnew pages=1\nsave " << doc << "\nframe 9 0 0 10 10\nsave " << doc << "2\n";
  Result r = HostWithArgs({script});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, script + ":5: frame: no such page\n");
  EXPECT_TRUE(Exists(doc));
  EXPECT_FALSE(Exists(doc + "2"));
  // Each word runs in a host of its own with no document, so list, save and undo must fail as well
  // as the bad settings and the unknown action.
  for (const char* bad : {"new pages=0", "new pages=x", "new width=0.5", "new colour=red", "list", "save",
                          "master 1 B-Master", "undo", "frob"}) {
    Result b = HostWithArgs({"-e", bad});
    EXPECT_EQ(b.status, 1) << bad;
    // Searching backwards from position 0 finds the text only at the very start, so this is a test
    // for a prefix.
    EXPECT_EQ(b.err.rfind("-e:1: ", 0), 0u) << b.err;
  }
  Result badSave = HostWithArgs({"-e", "new", "-e", "save " + dir + "/no/folder/x.idsub"});
  EXPECT_EQ(badSave.status, 1);
  // With -e the number after the colon counts the actions, so the save is 2.
  EXPECT_EQ(badSave.err, "-e:2: save: could not write \"" + dir + "/no/folder/x.idsub\": there is no such folder (-120)\n");
  EXPECT_FALSE(Exists(dir + "/no/folder/x.idsub.saving"));
  // The script file exists and can be read but is no document, which must give another message
  // than a missing file.
  Result junk = HostWithArgs({"-e", "open " + script});
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.err, "-e:1: open: \"" + script + "\" is damaged or no document of this host; nothing was opened\n");
}

TEST(IdHost, LayersMastersUndoAndWordsInQuotes) {
  // The quotes keep the layer's name one word, also after "layer=". Undo followed by redo must
  // bring the frame back, so the checks on the list below cover both.
  Result r = HostWithArgs({"-e", "new pages=4 facing=yes frame=no", "-e", "layer \"Price tags\"", "-e",
                  "frame 1 10 10 100 50 layer=\"Price tags\"", "-e", "undo", "-e", "redo", "-e", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Four pages at three to a spread make two spreads, one of 3 pages and one of 1.
  Result wide = HostWithArgs({"-e", "new pages=4 spread=3 frame=no", "-e", "list"});
  ASSERT_EQ(wide.status, 0) << wide.err;
  EXPECT_NE(wide.out.find("4 page(s), 2 spread(s)"), std::string::npos) << wide.out;
  EXPECT_NE(wide.out.find("3 page(s) per spread"), std::string::npos) << wide.out;
  EXPECT_NE(r.out.find("layer 2 \"Price tags\""), std::string::npos);
  EXPECT_NE(r.out.find("graphic frame"), std::string::npos);
  EXPECT_NE(r.out.find("[10 10 100 50] layer \"Price tags\""), std::string::npos) << r.out;
  // Typing is one undo step of its own.
  Result typed = HostWithArgs({"-e", "new frame=yes", "-e", "primary", "-e", "type Hello", "-e", "type World", "-e", "undo",
                      "-e", "list"});
  ASSERT_EQ(typed.status, 0) << typed.err;
  // Had the two type actions been joined into one step, the undo would have removed Hello too.
  EXPECT_NE(typed.out.find("5 character(s) \"Hello\""), std::string::npos) << typed.out;
  // An empty pair of quotes is still a word, and an unquoted # ends the line.
  EXPECT_EQ(IdHostScript::Split("a \"b c\" \"\" # d"), (std::vector<std::string>{"a", "b c", ""}));
}

TEST(IdHost, OneTableServesDispatchAndHelp) {
  std::string help = HostWithArgs({"--help"}).out;
  std::set<std::string> names;
  for (const IdHostActionGroup& g : IdHostActionGroups())
    for (const IdHostAction& a : g.actions) {
      // insert reports false for a name that is already in the set, so this also catches
      // duplicates across groups.
      EXPECT_TRUE(names.insert(a.name).second) << "two actions named " << a.name;
      EXPECT_NE(help.find(std::string("\n  ") + a.name + (*a.usage ? " " : "")), std::string::npos) << a.name;
      // Compares addresses, so the lookup must return the very entry of the table and not a copy
      // of it.
      EXPECT_EQ(FindIdHostAction(a.name), &a);
      if (a.needs == kNeedsDocument) {
        // Run without arguments on purpose: the missing document has to be reported before the
        // action can complain about its words.
        Result r = HostWithArgs({"-e", a.name});
        EXPECT_EQ(r.err, std::string("-e:1: ") + a.name + ": no document is open\n");
      }
    }
  EXPECT_EQ(FindIdHostAction("frob"), nullptr);
}

TEST(IdHost, EveryActionReadsNumbersAlike) {
  // One row per spelling, read by each of the parsers below. A word can be a number and still fail
  // as a count: "301" and "0" are outside 1 to 300 and "-2.5" is not whole, while "1e2" is 100 and
  // "2.0" is 2, so both pass.
  struct Case {
    const char* word;
    bool number;  // a finite number
    bool whole;   // a whole one within [1, 300]
  } cases[] = {
      {"12", true, true},     {"0x1F", true, true}, {"+3", true, true},   {"-2.5", true, false},
      {"1e2", true, true},    {"301", true, false}, {"0", true, false},   {"2.0", true, true},
      {"", false, false},     {"12pt", false, false}, {"inf", false, false}, {"nan", false, false},
      {"1 2", false, false},  {"x", false, false},
  };
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ParseNumber(c.word, &v), c.number) << '"' << c.word << '"';
    EXPECT_EQ(ParseCount(c.word, 1, 300, &v), c.whole) << '"' << c.word << '"';
    long n = 0;
    // The integer form must judge each word as the floating-point form does.
    EXPECT_EQ(ParseCount(c.word, 1L, 300L, &n), c.whole) << '"' << c.word << '"';
  }
  int64_t id = 0;
  // 4294967295 does not fit a signed 32-bit integer, so the bounds and the result are 64 bits
  // wide. The upper bound itself is allowed.
  ASSERT_TRUE(ParseCount<int64_t>("0xFFFFFFFF", 0, 0xFFFFFFFF, &id));
  EXPECT_EQ(id, 0xFFFFFFFF);
  EXPECT_EQ(FormatNumber(1.0 / 3), "0.3333333333");
  // The value rounds to zero at the digits shown, and must then lose its minus sign too.
  EXPECT_EQ(FormatNumber(-1e-9), "0");
  EXPECT_EQ(FormatNumber(612), "612");
}

TEST(IdHost, ScriptsAndCommandLinesAreReadAsWritten) {
  std::string dir = TempDir(), script = dir + "/crlf.idh";
  // CR LF line ends, a UTF-8 signature and UTF-8 text.
  std::ofstream(script, std::ios::binary) << "\xEF\xBB\xBFnew name=Caf\xC3\xA9\r\n# note\r\necho done\r\nlist\r\n";
  Result r = HostWithArgs({script});
  ASSERT_EQ(r.status, 0) << r.err;
  // If the signature stayed, the first word would not be "new"; if a CR stayed, it would follow
  // "done" or the document's name.
  EXPECT_NE(r.out.find("done\ndocument \"Caf\xC3\xA9\" unsaved"), std::string::npos) << r.out;

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // the start of what is said
  } cases[] = {
      {{dir}, 2, "idhost: \"" + dir + "\" is a folder, not a script"},
      {{dir + "/missing.idh"}, 2, "idhost: there is no script \"" + dir + "/missing.idh\""},
      {{"-e", "echo", "--plugins"}, 2, "idhost: --plugins needs a value (a folder)"},
      {{"-e"}, 2, "idhost: -e needs a value"},
      {{"--frob"}, 2, "idhost: unknown option \"--frob\""},
      {{script, script}, 2, "idhost: give one script"},
      {{script, "-e", "echo"}, 2, "idhost: give a script or -e actions, not both"},
      {{"-e", "new width=20000"}, 1, "-e:1: new: the page size is out of range (1 to 15552 points a side)"},
      {{"-e", "new pages=0"}, 1, "-e:1: new: bad pages \"0\" (a whole number from 1 to 9999)"},
      {{"-e", "new spread=11"}, 1, "-e:1: new: bad spread \"11\" (a whole number of pages from 1 to 10)"},
      {{"-e", "new width=100 margins=50"}, 1, "-e:1: new: the margins leave no room on the page"},
      {{"-e", "new width=100 margins=60"}, 1, "-e:1: new: the margins leave no room on the page"},
      {{"-e", "new width=100 margins=10 columns=5 gutter=30"}, 1, "-e:1: new: the columns and gutters are wider"},
      {{"-e", "new colour=red"}, 1, "-e:1: new: unknown setting \"colour\""},
      {{"-e", "open " + dir}, 1, "-e:1: open: \"" + dir + "\" is a folder"},
      {{"-e", "open " + dir + "/none.idsub"}, 1, "-e:1: open: there is no file"},
      {{"-e", "new", "-e", "front 3"}, 1, "-e:2: front: give the number of an open document (1 to 1)"},
      {{"-e", "echo \"open"}, 1, "-e:1: a double quote is left open\n"},
      {{"-e", "echo Caf\xE9"}, 1, "-e:1: the line is not UTF-8 (byte 9 is E9)\n"},
  };
  for (const Case& c : cases) {
    Result b = HostWithArgs(c.args);
    EXPECT_EQ(b.status, c.status) << c.args[0] << " " << b.err;
    // Only the start of the message is compared, so a row may leave out its end.
    EXPECT_EQ(b.err.rfind(c.err, 0), 0u) << c.args[0] << ": " << b.err;
  }
}

TEST(IdHost, SessionPreferencesAreKeptInTheirFile) {
  std::string dir = TempDir(), prefs = dir + "/session.prefs";
  // The file does not exist yet, so this run starts without it and has to create it; the next run
  // then reads it.
  EXPECT_EQ(HostWithArgs({"--session", prefs, "-e", "idle 2"}).status, 0);
  EXPECT_TRUE(Exists(prefs));
  EXPECT_EQ(HostWithArgs({"--session", prefs, "-e", "echo again"}).out, "again\n");
  std::ofstream(dir + "/junk") << "junk";
  // A preferences file that cannot be read ends the run with 2, like a bad command line.
  EXPECT_EQ(HostWithArgs({"--session", dir + "/junk", "-e", "echo x"}).status, 2);
  // A session that cannot be saved says why.
  Result lost = HostWithArgs({"--session", dir + "/gone/session.prefs", "-e", "echo x"});
  // The missing folder does not matter until the preferences are saved, so the failure gives 1,
  // not 2.
  EXPECT_EQ(lost.status, 1);
  EXPECT_EQ(lost.err, "idhost: could not save the session preferences to \"" + dir +
                          "/gone/session.prefs\": there is no such folder (-120)\n");
}

}  // namespace
