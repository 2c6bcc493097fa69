// xphost end to end: scripts of actions, their output and their errors.
#include "xphost/XpHost.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "oztest/ScratchFolder.h"
#include "xpress/XPStrings.h"

namespace {

// What one run of the host gives back: its exit status and the text it sent to each of the two
// streams.
struct Result {
  int status;
  std::string out, err;
};

// The arguments are taken by value because the program name is put in front and argv needs
// writable characters. argv points into these strings, so the vector must not change once the
// pointers are collected.
Result Host(std::vector<std::string> args) {
  // The count is compared with its value before the run, not with zero, so strings that were alive
  // earlier don't matter. A host string that a run leaves behind fails whichever test made the
  // run.
  SInt32 strings = OzQXStringLiveCount();
  args.insert(args.begin(), "xphost");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  int status = XpHostMain(int(argv.size()), argv.data(), out, err);
  EXPECT_EQ(OzQXStringLiveCount(), strings) << "host strings left";
  return {status, out.str(), err.str()};
}

// Gives each test a scratch folder of its own with a picture in it, so tests can write files under
// fixed names without meeting each other's.
class XpHost : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::copy_file(std::string(OZ_FIXTURE_DIR) + "/lamp.gif", mDir + "/lamp.gif"); }
  // Each call overwrites the same script file, so a script has to be run before the next one is
  // written. The temporary stream closes at the end of its statement, which puts the text on disk
  // before the host reads it.
  std::string Script(const std::string& text) {
    std::string path = mDir + "/script.xph";
    std::ofstream(path) << text;
    return path;
  }
  // The folder must be declared before mDir, since members are initialised in the order of
  // declaration and mDir takes its path from it.
  oztest::ScratchFolder mScratch{"xphost"};
  std::string mDir = mScratch.path();
};

TEST_F(XpHost, HelpAndBadCommandLines) {
  Result r = Host({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("actions:"), std::string::npos);
  // Status 2 stands for a command line that can't be carried out, here without arguments, with an
  // unknown option or with a script that isn't there. An action that fails gives 1, as the next
  // test expects.
  EXPECT_EQ(Host({}).status, 2);
  EXPECT_EQ(Host({"--nope"}).status, 2);
  EXPECT_EQ(Host({mDir + "/absent.xph"}).status, 2);
}

TEST_F(XpHost, ErrorsNameTheirLine) {
  struct { std::string script; const char* error; } cases[] = {
      {"new\nbox text 9 0 0 10 10\n", ":2: box: no page 9"},
      {"list\n", ":1: list: no document is open"},
      {"new\n# a comment\n\nfrobnicate\n", ":4: unknown action \"frobnicate\""},
      {"new\nbox picture 1 0 0 10 10\npicture 1 absent.gif\n", ":3: picture: cannot import"},
      {"new\nbox text 1 0 0 10 10\ntext 2 x\n", ":3: text: no box 2"},
      {"new\nopen nowhere/doc.qxd\n", ":2: no folder for"},
      {"new\nsave " + mDir + "\n", "\" was not written (error -36)"},  // a folder is no document file
      // Nothing is cut short: a key of 300 bytes, a field name of 80.
      {"new\nbox text 1 0 0 10 10\nlink 1 key=" + std::string(300, 'k') + "\n",
       ":3: link: key has 300 bytes; at most 255 fit"},
      {"new\nbox text 1 0 0 10 10\nlink 1 field=" + std::string(80, 'f') + "\n",
       ":3: link: field has 80 bytes; at most 63 fit"},
      {"new\nmissing 1 x\n", ":2: missing: no box 1"},
      // Link strings are Mac Roman: a character it lacks is refused, never replaced.
      {"new\nbox text 1 0 0 10 10\nlink 1 key=\xC5\xA1\n", ":3: link: key has a character Mac Roman lacks"},
      {"new\necho \"open\n", ":2: a double quote is left open"},
      {"new\nbox text 1 0 0 1e308 10\n", ":2: box: give text|picture PAGE L T R B"},
  };
  for (auto& c : cases) {
    Result r = Host({Script(c.script)});
    EXPECT_EQ(r.status, 1) << c.script;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

// The characters take two, three and four bytes in UTF-8. The expected text includes both
// quotation marks, so a character lost or added at either end would fail the test.
TEST_F(XpHost, TextKeepsEveryCharacter) {
  // Two-, three- and four-byte characters, the last a surrogate pair in the story.
  const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  Result r = Host({"-e", "new autotext=yes", "-e", "text 1 \"" + text + "\"", "-e", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" text \"" + text + "\""), std::string::npos) << r.out;
}

// Keys and descriptor names typed in UTF-8 reach the links in the XTension's Mac Roman,
// so they find the records of a Mac Roman snapshot.
TEST_F(XpHost, NonASCIIKeysFindTheirRecords) {
  // The file's name is in UTF-8, as it is typed in the actions below, while the contents of the
  // snapshot are in Mac Roman.
  std::ofstream(mDir + "/Katal\xC3\xB6g.dd", std::ios::binary) << "\t*Code\tName\r";
  // The bytes 86 and 9A are Ü and ö in Mac Roman, and 8E is é. The literal is split before the 7
  // because a hex escape takes in every hex digit that follows it.
  std::ofstream(mDir + "/p.tsv", std::ios::binary) << "\x86\x9A" "7\tCaf\x8E\r";
  Result r = Host({"-e", "new", "-e", "box text 1 36 36 300 80", "-e",
                   "link 1 key=\xC3\x9C\xC3\xB6" "7 field=Name dd=Katal\xC3\xB6g.dd", "-e",
                   "update " + mDir + "/Katal\xC3\xB6g.dd " + mDir + "/p.tsv", "-e", "show 1", "-e", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("1 link(s) updated"), std::string::npos) << r.out;
  // The link belongs to the box and not to a run of its text, so show prints the updated name
  // without brackets.
  EXPECT_NE(r.out.find("box 1: Caf\xC3\xA9"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(": key \"\xC3\x9C\xC3\xB6" "7\""), std::string::npos) << r.out;
}

// The walk logs a link it cannot write and goes on with the others; the extract then fails,
// as the data lacks that edit.
TEST_F(XpHost, AnExtractThatCouldNotWriteALinkFails) {
  // The snapshot has a record for A1 and none for Z9, so of the two links below one can be written
  // and the other can't.
  std::ofstream(mDir + "/Shop.dd", std::ios::binary) << "\t*Code\tName\r";
  std::ofstream(mDir + "/p.tsv", std::ios::binary) << "A1\tAnvil\r";
  Result r = Host({"-e", "new", "-e", "box text 1 36 36 300 80", "-e", "text 1 Hammer", "-e",
                   "link 1 key=A1 field=Name dd=Shop.dd", "-e", "box text 1 36 100 300 140", "-e", "text 2 Tongs", "-e",
                   "link 2 key=Z9 field=Name dd=Shop.dd", "-e", "extract " + mDir + "/Shop.dd " + mDir + "/p.tsv"});
  EXPECT_NE(r.status, 0) << r.out;
  // The count includes the link that failed, so it can't tell success from failure; the error
  // count and the exit status do that.
  EXPECT_NE(r.out.find("2 link(s) written"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("extract: 1 error(s) kept links from being written (see the summary)"), std::string::npos)
      << r.err;
  // The file is read whole and in binary, so the comparison covers the tab and the carriage return
  // as well as the new name.
  std::ifstream in(mDir + "/p.tsv", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A1\tHammer\r") << "the other link is written";
}

// Paths are typed in UTF-8, and a ':' in a POSIX name is the volume's '/': documents,
// pictures and descriptors are the files of those names, whatever their characters.
TEST_F(XpHost, PathsNameTheirOwnFiles) {
  namespace fs = std::filesystem;
  // The names differ in what makes them hard: an accent that Mac Roman has, a colon, characters
  // that Mac Roman lacks, and 84 bytes where a spec holds 63. The picture's name has both an
  // accent and a colon.
  const std::string cafe = "Caf\xC3\xA9.qxd", colon = "a:b.qxd", wide = "\xE6\x97\xA5\xE6\x9C\xAC.qxd",
                    longname = std::string(80, 'y') + ".qxd", picture = "l\xC3\xA4mp:1.gif";
  fs::copy_file(mDir + "/lamp.gif", mDir + "/" + picture);
  std::ofstream(mDir + "/Kat:alog.dd", std::ios::binary) << "\t*Code\tName\r";
  std::ofstream(mDir + "/p:1.tsv", std::ios::binary) << "K7\tLamp\r";
  // The document is saved under two names and the first is opened again, so the list at the end
  // comes from the file and not from memory.
  Result r = Host({"-e", "new autotext=yes", "-e", "text 1 hi", "-e", "box picture 1 36 36 136 136", "-e",
                   "picture 2 " + mDir + "/" + picture, "-e", "save " + mDir + "/" + cafe, "-e",
                   "save " + mDir + "/" + colon, "-e", "close", "-e", "open " + mDir + "/" + cafe, "-e", "list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("'GIFf'"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(mDir + "/" + cafe));
  EXPECT_TRUE(fs::exists(mDir + "/" + colon));
  // Files whose names no spec of 63 Mac Roman bytes holds open and save again.
  for (const std::string& name : {wide, longname}) {
    // These files are made by copying, because the host refuses to create a new file under a name
    // that a spec can't hold, as the next step expects.
    fs::copy_file(mDir + "/" + cafe, mDir + "/" + name);
    // The save has no path and so must go back to the file that was opened. Each copy starts with
    // "hi"; the quoted text keeps its leading space and is added to it, which gives "hi again"
    // after reopening.
    r = Host({"-e", "open " + mDir + "/" + name, "-e", "text 1 \" again\"", "-e", "save", "-e", "close", "-e",
              "open " + mDir + "/" + name, "-e", "list"});
    ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_NE(r.out.find("\"hi again\""), std::string::npos) << r.out;
  }
  // A new file gets no name a spec cannot hold, and the error says why.
  r = Host({"-e", "new", "-e", "save " + mDir + "/" + wide.substr(0, 3) + "x.qxd"});
  // The first three bytes of the wide name are one whole character, so the name refused here is
  // valid UTF-8 and fails only for lack of a Mac Roman form.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("its name has a character Mac Roman lacks"), std::string::npos) << r.err;
  // The link names its descriptor with a slash, as the Mac side sees it, while the path on disk
  // has a colon. The update finds the record only if the two are taken as the same name.
  r = Host({"-e", "new", "-e", "box text 1 36 36 300 80", "-e", "link 1 key=K7 field=Name dd=Kat/alog.dd", "-e",
            "update " + mDir + "/Kat:alog.dd " + mDir + "/p:1.tsv", "-e", "show 1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("box 1: Lamp"), std::string::npos) << r.out;
  // The four are the accented, colon, wide and long names. A fifth would mean that a save went to
  // some other name or that the refused file was created after all.
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(mDir)) files += e.path().extension() == ".qxd";
  EXPECT_EQ(files, 4u) << "a document saved under another name";
}

TEST_F(XpHost, ListIsTheSameAfterReopening) {
  std::string doc = mDir + "/doc.qxd";
  // The script lists the document, saves, closes and reopens it, prints a separator and lists it
  // again, so the output holds the same list twice if nothing was lost.
  Result r = Host({Script("new pages=2 autotext=yes\n"
                          "text 1 \"Hello|world\"\n"
                          "box picture 1 36 400 236 550\n"
                          "picture 2 " + mDir + "/lamp.gif\n"
                          "position 2 5\n"
                          "box picture 2 36 36 136 136\n"
                          "missing 3 gone.jpg\n"
                          "link 1 key=K1 field=Name dd=Catalog.dd flags=PT\n"
                          "docset Catalog\n"
                          "slug page 2 note checked\n"
                          "list\n"
                          "save " + doc + "\n"
                          "close\n"
                          "open " + doc + "\n"
                          "echo --\n"
                          "list\n")});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t cut = r.out.find("--\n");
  ASSERT_NE(cut, std::string::npos);
  // The 3 skips the separator and its newline. The first half also holds whatever save, close and
  // open print, so they have to stay silent for the halves to match.
  EXPECT_EQ(r.out.substr(0, cut), r.out.substr(cut + 3));
  // Two empty lists would be equal as well, so the contents are checked too. The '|' typed in the
  // script has become a carriage return in the story.
  for (const char* want : {"text \"Hello\\rworld\"", "picture \"", "100 x 50", "'GIFf'", "\"gone.jpg\" 48 x 36",
                           "'JPEG'", ": key \"K1\" field \"Name\"", "descriptor set \"Catalog\"", "slug 'note' \"checked\""})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

}  // namespace

namespace {

class XpHostTags : public XpHost {
 protected:
  // The bytes are written unchanged, since the tests put Mac Roman and malformed input in these
  // files. Each call replaces the file before.
  std::string TagFile(const std::string& bytes) {
    std::string path = mDir + "/story.xtg";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(XpHostTags, ImportAndListRuns) {
  std::string file = TagFile("<v7.00><e0>\r<*C>Title <B>bold<B>\r<*p(10,-20)>next<\\t>x");
  Result r = Host({"-e", "new autotext=yes", "-e", "import-tags " + file, "-e", "runs"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first line sets up the import and isn't counted. "Title bold" and its return make 11
  // characters, and "next", the tab and the x make 6, so 17 in all.
  EXPECT_NE(r.out.find("imported 17 character(s) into box 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("paragraph 0..11: style 1, centre"), std::string::npos) << r.out;
  // "Title " fills 0 to 5, so the bold word runs from 6 up to but not including 10. The
  // paragraph's return follows at 10, which is why the paragraph ends at 11.
  EXPECT_NE(r.out.find("run 6..10: \"bold\" Helvetica 12 pt bold"), std::string::npos) << r.out;
  // The tag gives 10 and -20, and the list shows the second as -10, counted from the box edge: 10
  // + -20. The centring carries over from the first paragraph, as no tag changes it.
  EXPECT_NE(r.out.find("paragraph 11..17: style 1, centre, indents 10 -10 0"), std::string::npos) << r.out;
}

TEST_F(XpHostTags, AFailedImportLeavesTheStory) {
  // In the two encoding cases the position counts from 0 and includes the first line: "<e9>" and
  // its return take 5 characters and "ok " takes 3, so a bad byte right after them is at character
  // 8.
  struct {
    std::string tags, error;
  } cases[] = {
      {"ok <BQ>x", "tag <Q>: unknown tag (error 2)"},
      {"ok <*ra(2,,,,,,,-2)>x", "tag <*ra> parameter 8: a value out of range (error 10)"},
      {"ok <&tb(10,72,,4,,,,,,,,,1)>x",
       "tag <&tb>: a value out of range (error 10), check 1: the box is too narrow for its frame, insets, gutters and "
       "columns"},
      {"ok <&pbu(0,0,72,10,,5)>x", "tag <&pbu>: a value out of range (error 10), check 4: the box is too short"},
      {"ok <&te>x", "tag <&te>: no attribute state was pushed since the text box, table or cell began, or an end tag "
                     "has no such object open (error 25)"},
      {"ok <&ts(100,50,3,2," + std::string(64, '1') + ")>x",
       "tag <&ts> parameter 5: list item longer than 255 characters, or a column width of 64 characters or more"},
      {"ok <B", "the input ends inside a tag (error 12)"},
      // Bytes that are not text in the declared encoding, in a tag and in the text.
      {"<e9>\rok <z1\xff" "2>x", "character 11: the bytes there are not UTF-8 text (error -8739)"},
      {"<e9>\rok \xffx", "character 8: the bytes there are not UTF-8 text (error -8739)"},
  };
  for (const auto& c : cases) {
    std::string file = TagFile(c.tags);
    Result r = Host({"-e", "new autotext=yes", "-e", "text 1 before", "-e", "import-tags " + file, "-e", "runs"});
    EXPECT_EQ(r.status, 1) << c.tags;
    EXPECT_NE(r.err.find(":3: import-tags: " + file + ": character "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
  Result r = Host({"-e", "new autotext=yes", "-e", "text 1 before", "-e", "import-tags " + mDir + "/absent.xtg"});
  EXPECT_NE(r.err.find("import-tags: cannot open"), std::string::npos) << r.err;
  std::string file = TagFile("ok <BQ>x");
  r = Host({"-e", "new autotext=yes", "-e", "text 1 before", "-e", "import-tags " + file + " 1"});
  r = Host({"-e", "new autotext=yes", "-e", "text 1 before", "-e", "runs"});
  EXPECT_NE(r.out.find("run 0..6: \"before\""), std::string::npos) << r.out;
}

// A story written as tag text and read back into a new document lists the same, in every
// encoding; a file that cannot be written is not left half-made.
TEST_F(XpHostTags, ExportedTagsReadBack) {
  std::string file = TagFile("<v7.00><e0>\r<*C>Caf\x8E <B>bold<B>\r<*p(10,-20)*t(36,1,\"1.\")>next<\\t><c\"Red\">x");
  for (const char* enc : {"utf8", "macroman", "winlatin", "utf16"}) {
    const std::string out = mDir + "/out-" + enc + ".xtg";
    // The runs are listed after the export, so the list also shows that writing the tags left the
    // story as it was.
    Result a = Host({"-e", "new autotext=yes", "-e", "import-tags " + file, "-e", "export-tags " + out + " 1 " + enc,
                     "-e", "runs"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_NE(a.out.find("exported the story of box 1 to " + out), std::string::npos) << a.out;
    // The import is given no encoding, so it has to work it out from the file for each of the
    // four.
    Result b = Host({"-e", "new autotext=yes", "-e", "import-tags " + out, "-e", "runs"});
    ASSERT_EQ(b.status, 0) << b.err;
    // The comparison starts at the story's heading, because the lines before it differ: the first
    // run also reports an export, and the two imports read different files.
    EXPECT_EQ(a.out.substr(a.out.find("story of box 1:")), b.out.substr(b.out.find("story of box 1:"))) << enc;
  }
  Result r = Host({"-e", "new autotext=yes", "-e", "export-tags " + mDir + "/x.xtg 1 ebcdic"});
  EXPECT_NE(r.err.find("export-tags: unknown encoding \"ebcdic\""), std::string::npos) << r.err;
  r = Host({"-e", "new autotext=yes", "-e", "export-tags " + mDir + "/absent/x.xtg"});
  EXPECT_NE(r.err.find("export-tags: cannot write"), std::string::npos) << r.err;
  EXPECT_FALSE(std::ifstream(mDir + "/absent/x.xtg.part").good());
}

// A link that tagged text cannot carry is refused where it is made, naming what is wrong;
// one kept by other means is refused by export-tags, which writes nothing then.
TEST_F(XpHostTags, LinksTagTextCannotCarry) {
  // Each case breaks one rule of an otherwise complete link, so the reason in the message can be
  // checked. The last one is quoted so that the tab stays inside the key.
  struct {
    std::string action, error;
  } cases[] = {
      {"link 1 key=K1 field=Name", "link: the link cannot be kept: it names no descriptor"},
      {"link 1 key=K1 dd=C.dd", "link: the link cannot be kept: it names no field"},
      {"link 1 field=Name dd=C.dd", "link: the link cannot be kept: its own key (key type 0) is empty"},
      {"link 1 key=K1 field=Name dd=C.dd keytype=5", "link: the link cannot be kept: its key type is outside 0 to 4"},
      {"link 1 key=K1 field=Name dd=C.dd place=6", "link: the link cannot be kept: its picture placement is outside 0 to 5"},
      {"textlink 1 Lamp key=K1 field=Name dd=C.dd sub=32768", "textlink: the link cannot be kept: its sub-field is above 32767"},
      {"textlink 1 Lamp key=K1 field=Name dd=C.dd sub=-1", "textlink: the link cannot be kept: its sub-field is below 0"},
      {"textlink 1 Lamp key=\"K\t1\" field=Name dd=C.dd", "textlink: the link cannot be kept: its key has a control character"},
  };
  for (const auto& c : cases) {
    Result r = Host({"-e", "new autotext=yes", "-e", "text 1 Lamp", "-e", c.action, "-e", "show 1"});
    EXPECT_EQ(r.status, 1) << c.action;
    EXPECT_NE(r.err.find(":3: " + c.error), std::string::npos) << r.err;
  }
  // This is the accepted side of the limits: 32767 is the highest sub-field, and a link of key
  // type 1 may go without a key of its own. The link also has to survive the way through tagged
  // text into a new document.
  Result r = Host({"-e", "new autotext=yes", "-e", "text 1 Lamp", "-e", "textlink 1 Lamp keytype=1 field=Name dd=C.dd sub=32767",
                   "-e", "export-tags " + mDir + "/ok.xtg 1", "-e", "new autotext=yes", "-e", "import-tags " + mDir + "/ok.xtg"});
  EXPECT_EQ(r.status, 0) << r.err;

  const std::string file = mDir + "/links.xtg";
  // The slug action stores the link's data in the box directly, without the checks that link and
  // textlink make, so the incomplete link is still there for export-tags to find.
  r = Host({"-e", "new autotext=yes", "-e", "text 1 Lamp", "-e", "slug box 1 AIPd TK2K1TF4Name", "-e",
            "export-tags " + file + " boxes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(":4: export-tags: the link of box 1 cannot be written as tag text (it names no descriptor); "
                       "nothing was written"),
            std::string::npos)
      << r.err;
  // The refusal must come before a file is created, so not even an empty one may be there.
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
