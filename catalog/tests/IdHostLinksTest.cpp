// The plug-in module in the host program, across runs of it: links, the data-set name and
// the preferences saved and read back by new idhost processes, also through a run without
// the plug-in, which must keep the plug-in's data as it found it.
#include <sqlite3.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <map>

#include "CatalogTestSupport.h"
#include "indesign/PlugIn.h"

namespace {

using namespace cattest;

struct HostRun {
  int status;
  std::string out;
};

// idhost with the script's lines, in the scratch folder; stderr joins stdout.
HostRun IdHost(const ScratchFolder& dir, const std::string& options, const std::vector<std::string>& lines) {
  std::string script = dir / "script.idh";
  {
    std::ofstream s(script);
    for (auto& l : lines) s << l << "\n";
  }
  std::string cmd = "cd '" + dir.path() + "' && '" OZ_IDHOST "' " + options + " '" + script + "' 2>&1";
  HostRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A script line idhost refuses, and what its error says.
struct Refused {
  std::string line, error;
};

// Each line, run after `first` by a new idhost, fails the run (status 1) with its error.
void ExpectRefused(const ScratchFolder& dir, const std::string& first, const std::vector<Refused>& refused) {
  for (const Refused& b : refused) {
    HostRun e = IdHost(dir, "", {first, b.line});
    EXPECT_EQ(e.status, 1) << b.line;
    EXPECT_NE(e.out.find(b.error), std::string::npos) << b.line << ": " << e.out;
  }
}

// The saved bytes of the plug-in's implementations in a document file, by object.
std::map<std::pair<int, int>, std::string> PlugInRows(const std::string& path) {
  std::map<std::pair<int, int>, std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT uid, impl, bytes FROM data WHERE impl >= ?1 AND impl < ?2", -1, &st, nullptr);
  sqlite3_bind_int(st, 1, int(kTabulonPrefix));
  sqlite3_bind_int(st, 2, int(kTabulonPrefix + 0x100));
  while (sqlite3_step(st) == SQLITE_ROW) {
    const char* b = static_cast<const char*>(sqlite3_column_blob(st, 2));
    rows[{sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)}] = std::string(b ? b : "", size_t(sqlite3_column_bytes(st, 2)));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

const std::vector<std::string> kMakeLinked = {
    "new pages=1 name=Linked",
    "frame 1 10 10 100 100",
    "tag last Catalog.dd A100 Name placement=4 keytype=b",
    "frame 1 110 10 200 100 text",
    "tag last Catalog.dd A100 Price flags=pu price=Euro sub=1",
    "frame 1 210 10 300 100",
    "dataset catalog",
    "save doc.idsub",
};

TEST(CatalogInTheHost, LinksSurviveNewProcessesAndARunWithoutThePlugIn) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "no-plugins");
  std::vector<std::string> make = kMakeLinked;
  make.push_back("links");
  HostRun made = IdHost(dir, "", make);
  ASSERT_EQ(made.status, 0) << made.out;
  EXPECT_NE(made.out.find("data set \"catalog\""), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("key \"A100\" field \"Price\" sub 1 keytype l placement 0 flags pu price \"Euro\" marked"),
            std::string::npos)
      << made.out;
  auto rows = PlugInRows(dir / "doc.idsub");
  ASSERT_FALSE(rows.empty());

  HostRun reopened = IdHost(dir, "", {"open doc.idsub", "links"});
  ASSERT_EQ(reopened.status, 0) << reopened.out;
  EXPECT_EQ(reopened.out, made.out);

  // Without the plug-in the document opens and saves, its links left as they were.
  HostRun without = IdHost(dir, "--plugins '" + (dir / "no-plugins") + "'", {"open doc.idsub", "list", "save", "links"});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.out.find("links: the catalog plug-in is not loaded"), std::string::npos) << without.out;
  EXPECT_EQ(PlugInRows(dir / "doc.idsub"), rows);

  HostRun back = IdHost(dir, "", {"open doc.idsub", "links"});
  ASSERT_EQ(back.status, 0) << back.out;
  EXPECT_EQ(back.out, made.out);
}

TEST(CatalogInTheHost, ClearingALinkIsUndoneAndTheSessionKeepsThePreferences) {
  ScratchFolder dir;
  std::vector<std::string> make = kMakeLinked;
  make.push_back("prefs CreateRecords=1 KeySelectionSearchString=-");
  make.push_back("links");
  HostRun made = IdHost(dir, "--session session", make);
  ASSERT_EQ(made.status, 0);
  // The name frame's UID, as the links name it.
  size_t name = made.out.find("field \"Name\"");
  ASSERT_NE(name, std::string::npos) << made.out;
  size_t line = made.out.rfind("link ", name);
  std::string uid = made.out.substr(line + 5, made.out.find(':', line) - line - 5);
  HostRun r = IdHost(dir, "--session session",
                 {"open doc.idsub", "untag " + uid, "links", "undo", "links", "redo", "links", "prefs"});
  ASSERT_EQ(r.status, 0) << r.out;
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = r.out.find(what); at != std::string::npos; at = r.out.find(what, at + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("link " + uid + ":"), 1u) << r.out;  // only between the undo and the redo
  EXPECT_EQ(count("field \"Price\""), 3u) << r.out;
  EXPECT_NE(r.out.find("CreateRecords=1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("KeySelectionSearchString=\"-\""), std::string::npos) << r.out;

  HostRun bad = IdHost(dir, "", {"open doc.idsub", "tag 1 Catalog.dd K F", "tag 24 Catalog.dd K F keytype=z"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("item 1 is no frame"), std::string::npos) << bad.out;
  ExpectRefused(dir, "new pages=1",
                {{"prefs KeySelectionSearchString=\xD0\x96", "prefs: the search string has U+0416, which Mac Roman lacks"}});
}

TEST(CatalogInTheHost, TextAndCellLinksLastInTheDocumentAndMarkersInTheSession) {
  ScratchFolder dir;
  // A table frame first, then the text frame: "last" is the text frame from then on.
  HostRun made = IdHost(dir, "--session session",
                        {"new pages=1", "frame 1 36 100 400 300 text", "table last 2 2",
                         "tag last Catalog.dd D400 Price cell=2,1", "tag last Catalog.dd D400 Price cell=3,1",
                         "frame 1 36 36 400 60 text", "text last \"Anvil 129.00\"",
                         "tag last Catalog.dd A100 Name text=0-5", "tag last Catalog.dd A100 Price flags=p text=6-12",
                         "markers off colour=3", "save doc.idsub"});
  ASSERT_EQ(made.status, 1) << made.out;  // the cell beyond the table
  EXPECT_NE(made.out.find("tag: the table has no cell 3,1"), std::string::npos) << made.out;
  made = IdHost(dir, "--session session",
                {"new pages=1", "frame 1 36 100 400 300 text", "table last 2 2",
                 "tag last Catalog.dd D400 Price cell=2,1", "frame 1 36 36 400 60 text", "text last \"Anvil 129.00\"",
                 "tag last Catalog.dd A100 Name text=0-5", "tag last Catalog.dd A100 Price flags=p text=6-12",
                 "markers off colour=3", "save doc.idsub"});
  ASSERT_EQ(made.status, 0) << made.out;
  HostRun r = IdHost(dir, "--session session", {"open doc.idsub", "links", "markers"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" 0-5: set \"Catalog.dd\" key \"A100\" field \"Name\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 6-12: set \"Catalog.dd\" key \"A100\" field \"Price\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2,1: set \"Catalog.dd\" key \"D400\" field \"Price\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("markers hidden colour 3"), std::string::npos) << r.out;
  // A caret cannot be cleared; what cannot be linked says why.
  ExpectRefused(dir, "open doc.idsub",
                {
                    {"untag last text=2-2", "untag: select at least one character"},
                    {"tag last Catalog.dd A100 Name text=5-99", "has no text 5-99"},
                    {"tag last Catalog.dd A100 Name cell=1,1", "holds no table"},
                    {"markers sideways", "markers: give on, off or colour=N"},
                });
  // A refused line changes no marker preference, not even through its words before the bad one.
  HostRun half = IdHost(dir, "--session session", {"markers on colour=-5"});
  EXPECT_NE(half.out.find("markers: colour takes an index from 0"), std::string::npos) << half.out;
  half = IdHost(dir, "--session session", {"markers"});
  EXPECT_NE(half.out.find("markers hidden colour 3"), std::string::npos) << half.out;
  HostRun cleared = IdHost(dir, "", {"open doc.idsub", "untag last text=2-3", "links"});
  EXPECT_EQ(cleared.out.find(" 0-5: "), std::string::npos) << cleared.out;
  EXPECT_NE(cleared.out.find(" 6-12: "), std::string::npos) << cleared.out;
}

// A link whose strings the record or its tagged text could not hold as typed is refused,
// never stored cut or with question marks (which would name another set or record).
TEST(CatalogInTheHost, ALinkThatCouldNotBeKeptAsTypedIsRefused) {
  ScratchFolder dir;
  const std::string frame = "new pages=1\nframe 1 36 36 300 80 text\ntext last Hello";
  ExpectRefused(dir, frame,
                {
                    {"tag last \"\" K F", "tag: give a set name"},
                    {"tag last " + std::string(256, 'S') + " K F", "tag: the set name is longer than 255 units"},
                    {"tag last S \"K\xD0\x9A\" F", "tag: the key has U+041A, which Mac Roman lacks"},
                    {"tag last S K \"\" text=0-2", "tag: give a field name"},
                    {"tag last S K \"F\xE7\x9B\xAE\"", "tag: the field name has U+76EE, which Mac Roman lacks"},
                    {"tag last S K F price=\xF0\x9F\x98\x80", "tag: the price style has U+1F600, which Mac Roman lacks"},
                    {"tag last S \"\" F text=0-2", "tag: a link of its own key (keytype=l) needs a key"},
                    {"tag last S K F sub=32768 text=0-2", "tag: sub takes 0 to 32767, not \"32768\""},
                    {"tag last S \"a\tb\" F text=0-2", "tag: the key has the control character U+0009"},
                    {"tag last \"S\tT\" K F", "tag: the set name has a control character"},
                    {"descriptor " + dir.path() + " Catalog.dd \xE7\x9B\xAE", "descriptor: the map name has U+76EE, which Mac Roman lacks"},
                });
  // A set name is UTF-16 and kept whole, but a Mac Roman file of tagged text cannot carry it.
  ExpectRefused(dir, frame + "\ntag last \"\xD0\x9A\" K F text=0-2",
                {{"export-tagged x.txt last", "U+041A of a style name or tag value has no Mac Roman character; "
                                              "nothing was written to \"x.txt\""}});
  EXPECT_FALSE(std::filesystem::exists(dir / "x.txt"));
  // What Mac Roman has is kept as typed, and a key from elsewhere may be empty.
  HostRun r = IdHost(dir, "", {frame, "tag last S\xC3\xBC \"\" F keytype=g", "tag last S K\xC3\xB6 F text=0-2", "links"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("set \"S\xC3\xBC\" key \"\" field \"F\" sub 0 keytype g"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0-2: set \"S\" key \"K\xC3\xB6\" field \"F\""), std::string::npos) << r.out;
}

// A quote inside a name that came with tagged text is printed escaped, so the listing keeps
// one reading.
TEST(CatalogInTheHost, LinksPrintTheirNamesQuotedAsActionsQuoteText) {
  ScratchFolder dir;
  dir.Write("q.txt", "<ASCII-MAC>\r<cOzDataLink:a\"b,,K\",l,F,,>x");
  HostRun r = IdHost(dir, "", {"new pages=1", "frame 1 36 36 300 80 text", "import-tagged q.txt last", "links"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("set \"a\\\"b\" key \"K\\\"\" field \"F\""), std::string::npos) << r.out;
}

TEST(CatalogInTheHost, TextLinksAndTheirFormattingSurviveARunWithoutThePlugIn) {
  ScratchFolder dir;
  std::filesystem::create_directory(dir / "no-plugins");
  HostRun made = IdHost(dir, "", {"new pages=1", "primary", "type \"Anvil 129.00 more\"",
                                  "tag last Catalog.dd A100 Name text=0-5", "format 2 8 size=20", "save doc.idsub"});
  ASSERT_EQ(made.status, 0) << made.out;
  HostRun before = IdHost(dir, "", {"open doc.idsub", "story", "links"});
  ASSERT_EQ(before.status, 0) << before.out;
  EXPECT_NE(before.out.find("0-5: set \"Catalog.dd\" key \"A100\""), std::string::npos) << before.out;
  // Without the plug-in the link is kept as it was read and the runs keep their formatting.
  HostRun without = IdHost(dir, "--plugins '" + (dir / "no-plugins") + "'", {"open doc.idsub", "story", "save"});
  ASSERT_EQ(without.status, 0) << without.out;
  EXPECT_NE(without.out.find("size=20 \" 129.\""), std::string::npos) << without.out;
  HostRun after = IdHost(dir, "", {"open doc.idsub", "story", "links"});
  EXPECT_EQ(after.out, before.out);
}

}  // namespace

namespace {

TEST(CatalogModule, LoadsThroughItsEntryPointAndNamesItsSteps) {
  std::string problem;
  ASSERT_TRUE(K2PlugInManager::LoadPlugIn(OZ_TABULON, &problem)) << problem;
  EXPECT_TRUE(K2PlugInManager::IsLoaded(kTabulonPluginID));
  EXPECT_TRUE(K2ObjectModel::IsClassRegistered(kSetItemTagCmdBoss));
  EXPECT_EQ(K2ObjectModel::GetImplementation(kSplineItemBoss, IID_ITAGDATA), kTabulonPersistLinkTagDataImpl);
  for (auto [key, text] : {std::pair<const char*, const char*>{"43A1cSetTag", "Set Link"},
                           {"43A1cSetPrefs", "Change Catalog Preferences"},
                           {"43A1cSetDDSet", "Set Data Set"},
                           {"43A1cSetDDTuple", "Choose Data Descriptor"},
                           {"43A1cTagOn", "Link Text"},
                           {"43A1cTagOff", "Unlink Text"},
                           {"43A1cTagClr", "Clear Links"},
                           {"43A1cSetLMShowing", "Show or Hide Link Markers"},
                           {"43A1cSetLMColor", "Link Marker Colour"}}) {
    PMString name(key);
    name.Translate();
    EXPECT_EQ(name.GetUTF8(), text);
  }
  OzResetSession();
  K2PlugInManager::UnloadAll();
  OzResetSession();
  EXPECT_FALSE(K2ObjectModel::IsClassRegistered(kSetItemTagCmdBoss));
  PMString after("43A1cSetTag");
  after.Translate();
  EXPECT_EQ(after.GetUTF8(), "43A1cSetTag");
}

TEST(CatalogUpdates, UpdateAndExtractReportWhatTheyDidAndWhyNot) {
  ScratchFolder dir("idhost-update");
  dir.Write("Shop.dd", "\t*Code\tName\tPrice\r");
  dir.Write("data.tsv", "A1\tAnvil\t12.50\r");
  HostRun r = IdHost(dir, "",
                     {"prefs QuoteChar=-1", "new pages=1", "frame 1 36 36 300 60 text", "text last name",
                      "tag last Shop.dd A1 Name text=0-4", "frame 1 36 70 300 90 text", "text last x",
                      "tag last Shop.dd A1 Nope text=0-1", "update snapshot Shop.dd data.tsv",
                      "extract snapshot Shop.dd new.tsv"});
  EXPECT_NE(r.out.find("updated 2 link(s)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("log: "), std::string::npos) << "the unknown field is reported: " << r.out;
  EXPECT_NE(r.out.find("extracted 2 link(s)"), std::string::npos) << r.out;
  // The other links are written (a new snapshot gets every record the document names), but
  // an extract that could not write a link fails: the data lacks that edit.
  EXPECT_EQ(dir.Read("new.tsv"), "A1\tAnvil\t\r") << r.out;
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("extract: 1 error(s) kept links from being written (see the log)"), std::string::npos) << r.out;

  ExpectRefused(dir, "new pages=1",
                {
                    {"update snapshot Missing.dd data.tsv", "update: no data descriptor"},
                    {"update snapshot Shop.dd missing.tsv", "update: no data file"},
                    {"update paper Shop.dd", "update: give the data source"},
                    {"extract snapshot Shop.dd data.tsv partial", "extract: \"partial\" is no option of extract"},
                    {"update snapshot Shop.dd data.tsv text=1-2", "update: text= needs item="},
                    {"update snapshot Shop.dd data.tsv spread=2", "update: spread 2 is beyond the document's 1 spread(s)"},
                });
}

// A map named beyond ASCII is found by its name as typed (the descriptor holds it in Mac
// Roman); a descriptor that cannot be read is named as what failed.
TEST(CatalogUpdates, AMapIsChosenByItsNameAsTypedAndABadDescriptorIsNamed) {
  ScratchFolder dir("idhost-update-map");
  dir.Write("Shop.dd", "\t*Code\tName\tPrice\rGr\x9A\xA7" "e\t1\t3\t2\r");
  dir.Write("Bad.dd", "only one cell\r");
  dir.Write("data.tsv", "A1\tAnvil\t12.50\r");
  HostRun r = IdHost(dir, "",
                     {"prefs QuoteChar=-1", "new pages=1", "frame 1 36 36 300 60 text", "text last x",
                      "tag last Shop.dd A1 Name", "update snapshot Shop.dd data.tsv map=Größe", "story last"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"12.50\""), std::string::npos) << "the map's column: " << r.out;

  ExpectRefused(dir, "new pages=1",
                {
                    {"update snapshot Bad.dd data.tsv", "/Bad.dd could not be read"},
                    {"update snapshot Shop.dd data.tsv map=" + std::string(64, 'M'),
                     "update: the map name \"" + std::string(64, 'M') + "\" is longer than 63 bytes"},
                });
}

// The preferences a script sets count for its own later walks, not only for the next run.
TEST(CatalogUpdates, PreferencesSetInTheRunCountForItsWalks) {
  ScratchFolder dir("idhost-update-prefs");
  dir.Write("Shop.dd", "\t*Code\tPic\r");
  dir.Write("data.tsv", "A1\t\r");
  HostRun r = IdHost(dir, "",
                     {"new pages=1", "frame 1 10 10 100 100", "place last " OZ_EXAMPLES_DIR "/images/square-10.png",
                      "tag last Shop.dd A1 Pic", "prefs PictureSearchLevels=1 QuoteChar=-1", "extract snapshot Shop.dd data.tsv"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(dir.Read("data.tsv"), "A1\tsquare-10.png\r") << r.out;
}

}  // namespace
