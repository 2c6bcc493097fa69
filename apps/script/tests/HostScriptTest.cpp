// The script layer: the grammar of a line, numbers, --help and the run over a script.
#include "hostscript/HostScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "oztest/ScratchFolder.h"

namespace {

using Words = std::vector<std::string>;

// Beside plain words, the cases hold what a simple split would get wrong: an empty quoted word,
// quotes in the middle of a word, # inside a word or quotes, and a trailing \r.
TEST(HostScript, LinesSplitIntoWords) {
  struct Case {
    const char* line;
    Words words;
  } cases[] = {
      {"a \"b c\" \"\" # d", {"a", "b c", ""}},
      {"  move\t1  2 ", {"move", "1", "2"}},
      {"layer=\"Price tags\" x\"y z\"w", {"layer=Price tags", "xy zw"}},
      {"# only a comment", {}},
      {"a#b \"#c\" # d", {"a#b", "#c"}},
      {"echo done\r", {"echo", "done"}},
      {"name=Caf\xC3\xA9 \xF0\x9F\x98\x80", {"name=Caf\xC3\xA9", "\xF0\x9F\x98\x80"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Words w;
    std::string error;
    EXPECT_TRUE(ScriptSplit(c.line, &w, &error)) << c.line << ": " << error;
    EXPECT_EQ(w, c.words) << c.line;
  }
}

// Bytes count from 1 and the one named is where the bad character starts: "echo " fills bytes 1 to
// 5, so a bad first character after it is byte 6, and the E9 after Caf is byte 9.
TEST(HostScript, MalformedLinesAreRefusedWithTheReason) {
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"echo \"open", "a double quote is left open"},
      {"echo Caf\xE9", "the line is not UTF-8 (byte 9 is E9)"},
      {"echo \xC0\xAF", "the line is not UTF-8 (byte 6 is C0)"},          // overlong
      {"echo \xED\xA0\x80", "the line is not UTF-8 (byte 6 is ED)"},      // a surrogate
      {"echo \xE2\x82", "the line is not UTF-8 (byte 6 is E2)"},          // cut short
      {"echo \xF4\x90\x80\x80", "the line is not UTF-8 (byte 6 is F4)"},  // above U+10FFFF
  };
  for (const Case& c : cases) {
    Words w;
    std::string error;
    EXPECT_FALSE(ScriptSplit(c.line, &w, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

// 0x1F passes as a whole number because strtod reads hexadecimal (31). 1e308 is finite, so it is
// refused for its range and not as a non-number.
TEST(HostScript, NumbersSayWhyTheyAreRefused) {
  struct Case {
    const char* word;
    bool whole;
    const char* problem;
  } cases[] = {
      {"12", false, ""},
      {"-2.5", false, ""},
      {"0x1F", true, ""},
      {"1e308", false, "\"1e308\" is out of range (-1000 to 1000)"},
      {"-1001", true, "\"-1001\" is out of range (-1000 to 1000)"},
      {"2.5", true, "\"2.5\" is no whole number"},
      {"", false, "\"\" is no number"},
      {" 1", false, "\" 1\" is no number"},
      {"12pt", false, "\"12pt\" is no number"},
      {"inf", false, "\"inf\" is no number"},
      {"nan", false, "\"nan\" is no number"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberProblem(c.word, -1000, 1000, c.whole), c.problem) << c.word;
    double v = 0;
    // Ties the two routes together: a word without a problem must parse, and a word with one must
    // not, for whole and other numbers alike.
    bool fits = *c.problem == 0;
    EXPECT_EQ(c.whole ? ParseCount(c.word, -1000, 1000, &v) : ParseNumber(c.word, -1000, 1000, &v), fits) << c.word;
  }
  // Three words, so index 3 below is the first one missing and asks for "give" instead of naming a
  // bad value.
  Words w{"move", "1", "1e308"};
  std::ostringstream out;
  std::string error;
  ScriptCall call{w, out, &error};
  double v = 0;
  EXPECT_TRUE(call.Number(1, "DX", -10, 10, &v));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(call.Number(2, "DY", -10, 10, &v));
  EXPECT_EQ(error, "move: DY \"1e308\" is out of range (-10 to 10)");
  EXPECT_FALSE(call.Count(3, "the count", 0, 1, &v));
  EXPECT_EQ(error, "move: give the count");
  EXPECT_EQ(call.Rest(1), "1 1e308");
}

// A host of two actions over the layer.
struct TestCall : ScriptCall {
  bool open;
  bool HasDocument() const { return open; }
};

bool Say(TestCall& c) {
  c.out << c.Rest(1) << "\n";
  return true;
}
bool Refuse(TestCall& c) { return c.Fail("refuse: as asked"); }

// The two entries differ on purpose: one runs at any time and has one-line texts, the other needs
// a document and has two lines of usage and of description, which exercises the help layout.
const ScriptAction<TestCall> kActions[] = {
    {"say", "TEXT", "prints TEXT", kAnyTime, Say},
    {"refuse", "[A B C]\nD E", "fails\nalways", kNeedsDocument, Refuse},
};
const ScriptActionGroup<TestCall> kGroups[] = {{"talk:", kActions}};

// The lambda builds the call once the line is split, so each line gets its own words and error
// together with the chosen open flag.
bool RunLine(const std::string& line, std::ostream& out, bool open, std::string* error) {
  return RunScriptLine(std::span<const ScriptActionGroup<TestCall>>(kGroups), "tester", line, error,
                       [&](const Words& w, std::string* e) { return TestCall{{w, out, e}, open}; });
}

TEST(HostScript, OneTableServesDispatchAndHelp) {
  // "      D E" is shorter than the description column, so "fails" joins it and "always" goes on a
  // line of its own. "  refuse [A B C]" is written first, without any description.
  EXPECT_EQ(ScriptActionsHelp(std::span<const ScriptActionGroup<TestCall>>(kGroups)),
            "talk:\n"
            "  say TEXT                  prints TEXT\n"
            "  refuse [A B C]\n"
            "      D E                   fails\n"
            "                            always\n");
  std::ostringstream out;
  std::string error;
  // The two spaces inside the quotes survive, while c is joined by one space and the comment is
  // gone.
  EXPECT_TRUE(RunLine("say \"a  b\" c # not this", out, false, &error));
  EXPECT_EQ(out.str(), "a  b c\n");
  EXPECT_FALSE(RunLine("refuse", out, false, &error));
  // Without a document the refusal comes from the dispatch and Refuse does not run; with one, the
  // text is Refuse's own.
  EXPECT_EQ(error, "refuse: no document is open");
  EXPECT_FALSE(RunLine("refuse", out, true, &error));
  EXPECT_EQ(error, "refuse: as asked");
  EXPECT_FALSE(RunLine("frob", out, true, &error));
  EXPECT_EQ(error, "unknown action \"frob\" (tester --help lists them)");
  // A line without words counts as success, so blank lines and comments do not stop a script.
  EXPECT_TRUE(RunLine("   # nothing", out, true, &error));
}

// What one reading of a command line leaves behind: its status, both outputs, the lines to run and
// the value given to --folder.
struct Outcome {
  int status;
  std::string out, err;
  ScriptSource source;
  std::string option;
};

Outcome CommandLine(std::vector<std::string> args) {
  Outcome o;
  ScriptProgram program{"tester", "usage: tester SCRIPT\n", {{"--folder", "a folder", &o.option}}};
  // The program name goes in before any pointer is taken, since inserting can move the strings.
  // argv then points into args, which lives until the function returns.
  args.insert(args.begin(), "tester");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  o.status = ReadScriptCommandLine(program, int(argv.size()), argv.data(), out, err, &o.source);
  o.out = out.str();
  o.err = err.str();
  return o;
}

TEST(HostScript, CommandLinesAndScripts) {
  oztest::ScratchFolder dir("hostscript");
  std::string script = dir.path() + "/s.txt";
  // One file covers three things: a UTF-8 signature, a CRLF line and a plain one. The unnamed
  // stream is closed at the end of this statement, so the text is on disk before it is read.
  std::ofstream(script, std::ios::binary) << "\xEF\xBB\xBFsay one\r\nsay two\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"--help"}, 0, ""},
      {{}, 2, "usage: tester SCRIPT\n"},
      {{"-e"}, 2, "tester: -e needs a value (an action)\n"},
      {{"--folder"}, 2, "tester: --folder needs a value (a folder)\n"},
      {{"--frob"}, 2, "tester: unknown option \"--frob\" (tester --help lists them)\n"},
      {{script, script}, 2, "tester: give one script; \"" + script + "\" is a second\n"},
      {{script, "-e", "say"}, 2, "tester: give a script or -e actions, not both\n"},
      {{dir.path()}, 2, "tester: \"" + dir.path() + "\" is a folder, not a script\n"},
      {{script + "x"}, 2, "tester: there is no script \"" + script + "x\"\n"},
  };
  for (const Case& c : cases) {
    Outcome o = CommandLine(c.args);
    EXPECT_EQ(o.status, c.status) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(o.err, c.err);
  }
  EXPECT_EQ(CommandLine({"--help"}).out, "usage: tester SCRIPT\n");

  Outcome o = CommandLine({"--folder", "F", script});
  ASSERT_EQ(o.status, kScriptGoOn) << o.err;
  EXPECT_EQ(o.option, "F");
  EXPECT_EQ(o.source.where, script);
  // The \r is still there at this stage; it is ScriptSplit that drops it, which is why the output
  // below is "one" without it.
  EXPECT_EQ(o.source.lines, (Words{"say one\r", "say two"}));  // the signature dropped
  std::ostringstream out, err;
  std::string error;
  auto run = [&](const std::string& line, std::string* e) { return RunLine(line, out, true, e); };
  EXPECT_EQ(RunScriptLines(o.source, err, run), 0);
  EXPECT_EQ(out.str(), "one\ntwo\n");

  // The second of three actions fails, so the first has printed and the third must not. out still
  // holds the lines of the script run before, hence "one" and "two" in the last check.
  Outcome e = CommandLine({"-e", "say a", "-e", "refuse", "-e", "say never"});
  ASSERT_EQ(e.status, kScriptGoOn);
  EXPECT_EQ(RunScriptLines(e.source, err, run), 1);
  EXPECT_EQ(err.str(), "-e:2: refuse: as asked\n");
  EXPECT_EQ(out.str(), "one\ntwo\na\n");
}

}  // namespace
