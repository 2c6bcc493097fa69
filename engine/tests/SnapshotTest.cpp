// Data snapshots: the index beside the text, reused or rebuilt; reading by key; writing
// into the index's record blocks and back into the text; files that are not ours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SnapshotTestSupport.h"
#include "engine/BTree.h"
#include "engine/tbxio.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/Folders.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"

namespace {

using namespace snaptest;
using oztest::A;
using oztest::PStr;
using oztest::T;
using btreetest::Exists;

// UTF-16 LE text with its mark, from ASCII.
std::string Utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}


TEST_F(Snapshot, ReadsByKeyThroughTheIndexBesideIt) {
  Write(kThree);
  ASSERT_EQ(1, Open());
  EXPECT_TRUE(Exists(Path("data.tsv.x")));
  EXPECT_EQ("Bolt", Get("B2"));
  EXPECT_EQ("Bolt", Get(" b2 ")) << "keys are normalised and compared without case";
  EXPECT_EQ("7", Get("C3", "Price"));
  EXPECT_EQ("#6", Get("Z9"));
  EXPECT_EQ(kTbxioSetNotWritable, Set("A1", "Name", T("x")));
  Close();
  EXPECT_EQ(kThree, ReadFile(Path()));
}

// A snapshot reached through a link (an alias) keeps its index beside the file the link
// leads to, where opening, writing back and the check all find it; the link stays a link.
TEST_F(Snapshot, ALinkedSnapshotKeepsItsIndexBesideWhatTheLinkLeadsTo) {
  Write(kThree);
  ASSERT_EQ(0, ::symlink("data.tsv", Path("link.tsv").c_str()));
  ASSERT_EQ(1, Open(true, true, "link.tsv"));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("4")));
  Close();
  EXPECT_TRUE(Exists(Path("data.tsv.x")));
  EXPECT_FALSE(Exists(Path("link.tsv.x")));
  EXPECT_EQ("A1\tAnvil\t10\rB2\tBolt\t4\rC3\tCrank\t7\r", ReadFile(Path()));
  char target[64] = {};
  EXPECT_EQ(8, ::readlink(Path("link.tsv").c_str(), target, sizeof target - 1));
  BTreeCheckReport report;
  EXPECT_EQ(noErr, tbxio_checkindex(File("link.tsv"), tuple(), &report)) << report.fault;
  EXPECT_EQ(3, int(report.items));
}

TEST_F(Snapshot, UnchangedSnapshotReusesItsIndexAndATouchedOneRebuildsIt) {
  Write(kThree);
  ASSERT_EQ(1, Open());
  Close();
  const std::string index = ReadFile(Path("data.tsv.x"));
  const Dates indexDates = DatesOf("data.tsv.x");
  EXPECT_EQ(DatesOf("data.tsv"), indexDates) << "the index carries the snapshot's dates";

  ASSERT_EQ(1, Open());
  EXPECT_EQ("Crank", Get("C3"));
  Close();
  EXPECT_EQ(index, ReadFile(Path("data.tsv.x")));
  EXPECT_EQ(indexDates, DatesOf("data.tsv.x"));

  Write("A1\tAnvil\t10\rD4\tDrill\t5\r");
  ASSERT_EQ(noErr, File().SetFileTimes(indexDates.created, indexDates.modified + 60));
  ASSERT_EQ(1, Open());
  EXPECT_EQ("Drill", Get("D4"));
  EXPECT_EQ("#6", Get("B2"));
  Close();
  EXPECT_NE(indexDates, DatesOf("data.tsv.x"));
}

TEST_F(Snapshot, KeysThatCannotBeIndexedAreSkippedAndLogged) {
  const std::string key63(63, 'k'), key64(64, 'm');
  Write("A1\tfirst\r" + key63 + "\tlong\r" + key64 + "\ttoo long\ra1\tsecond\r\tno key\r");
  ASSERT_EQ(1, Open());
  EXPECT_EQ("long", Get(key63));
  EXPECT_EQ("#6", Get(key64));
  EXPECT_EQ("first", Get("A1")) << "the first of two equal keys wins";
  EXPECT_TRUE(log.Logged(160));
  EXPECT_TRUE(log.Logged(164));
  EXPECT_FALSE(log.Logged(161)) << "an empty key warns only with option E";
}

TEST_F(Snapshot, KeyOptionsDecideWhatIsOneKey) {
  struct Case {
    std::string spec;
    bool twoKeys;
  };
  const Case cases[] = {{"*Code", false}, {"*Code[S]", true}};
  for (const Case& c : cases) {
    Descriptor("\t" + c.spec + "\tName\r");
    Write(" A\tspaced\rA\tplain\r");
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open()) << c.spec;
    EXPECT_EQ(c.twoKeys ? "plain" : "spaced", Get("A")) << c.spec;
    if (c.twoKeys) {
      EXPECT_EQ("spaced", Get(" A")) << c.spec;
    }
    Close();
  }
  Descriptor("\t*Code[A]\tName\r");
  Write("a\tlower\rA\tupper\r");
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open());
  EXPECT_EQ("upper", Get("A")) << "option A: case counts";
  EXPECT_EQ("lower", Get("a"));
}

TEST_F(Snapshot, NameWithoutRoomForTheIndexName) {
  const std::string name(254, 'n');
  Write(kThree, name);
  EXPECT_EQ(0, Open(false, true, name));
  EXPECT_EQ(nullptr, state);
  EXPECT_TRUE(log.Logged(155));
}

TEST_F(Snapshot, HeaderRowIsNeverTheFirstRecord) {
  options.mSkipFirstRecord = 1;
  Write("Code\tName\tPrice\rA1\tAnvil\t10\rB2\tBolt\t2\r");
  ASSERT_EQ(1, Open());
  EXPECT_EQ("Anvil", Get("A1"));
  EXPECT_EQ("#6", Get("Code"));
  EXPECT_EQ("Bolt", Get("B2"));
  EXPECT_EQ("Anvil", Get("A1"));
}

TEST_F(Snapshot, EmptySnapshotGivesAUsableEmptyIndex) {
  Write("");
  ASSERT_EQ(1, Open(true));
  EXPECT_EQ("#6", Get("A1"));
  EXPECT_EQ(kTbxioSetDone, Set("A1", "Name", T("new"), true));
  EXPECT_EQ("new", Get("A1"));
}

TEST_F(Snapshot, WritingGrowsRecordsAndMovesOutgrownBlocks) {
  Descriptor("\t*Code\tName\tPrice\tA\tB\tF\r");
  Write("A1\tAnvil\t10\rB2\tBolt\t2\r");
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("A1", "F", T("six")));
  EXPECT_EQ(6, state->record->size());
  EXPECT_EQ("six", Get("A1", "F"));

  const SInt32 block = state->recordaddress;
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T("Adze!")));
  EXPECT_EQ(block, state->recordaddress) << "a value of the same length stays in its block";
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T(std::string(300, 'x'))));
  const SInt32 moved = state->recordaddress;
  EXPECT_NE(block, moved);
  state->curkeyvalid = 0;  // read from the index, not from memory
  EXPECT_EQ(std::string(300, 'x'), Get("A1"));
  EXPECT_EQ(moved, state->recordaddress) << "the key now leads to the new block";
  EXPECT_EQ(kTbxioSetNoRecord, Set("Z9", "Name", T("x")));
  EXPECT_EQ(kTbxioSetDone, Set("Z9", "Name", T("zed"), true));
  // No record is made for an empty key, which no opening would index.
  EXPECT_EQ(kTbxioSetNoRecord, Set("", "Name", T("keyless"), true));
  EXPECT_EQ(kTbxioSetNoRecord, Set("   ", "Name", T("keyless"), true));

  // A move that fails leaves the key leading to the old block, whole, and no record created
  // after it gets that block.
  OzFileInjectError(kOzFileOpWrite, ioErr, 1, Path("data.tsv.x").c_str());
  EXPECT_EQ(kTbxioSetIndexError, Set("A1", "Name", T(std::string(2000, 'y'))));
  OzFileResetFaults();
  for (int i = 0; i < 40; ++i)
    ASSERT_EQ(kTbxioSetDone, Set("N" + std::to_string(i), "Name", T(std::string(200, 'n')), true));
  state->curkeyvalid = 0;
  EXPECT_EQ(std::string(300, 'x'), Get("A1"));
}

TEST_F(Snapshot, ClosingWritesBackOnlyWhatChanged) {
  // Dates long past, so that a file written now, in whatever second, never passes for
  // untouched and a date carried over is told from one the clock gave.
  constexpr UInt32 kPast = 3'700'000'000u;
  Write(kThree);
  ASSERT_EQ(noErr, File().SetFileTimes(kPast, kPast + 60));
  ASSERT_EQ(1, Open(true));
  Close();
  const Dates before = DatesOf("data.tsv");
  EXPECT_EQ(before, (Dates{kPast, kPast + 60}));
  ASSERT_EQ(1, Open(true));
  EXPECT_EQ("Bolt", Get("B2"));
  Close();
  EXPECT_EQ(kThree, ReadFile(Path()));
  EXPECT_EQ(before, DatesOf("data.tsv"));
  // Values written as their records hold them already are no change: an update of the data
  // that edits nothing leaves the text alone.
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Name", T("Bolt")));
  ASSERT_EQ(kTbxioSetDone, Set("C3", "Price", T("7")));
  Close();
  EXPECT_EQ(kThree, ReadFile(Path()));
  EXPECT_EQ(before, DatesOf("data.tsv"));

  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3")));
  ASSERT_EQ(kTbxioSetDone, Set("N5", "Name", T("Nail"), true));
  Close();
  EXPECT_EQ("A1\tAnvil\t10\rB2\tBolt\t3\rC3\tCrank\t7\rN5\tNail\t\r", ReadFile(Path()));
  // The new text keeps the creation date and carries the index's modification date; the
  // index, written after it (maybe a second later), is no older, so it is reused.
  const Dates text = DatesOf("data.tsv"), index = DatesOf("data.tsv.x");
  EXPECT_EQ(text.created, kPast);
  EXPECT_GT(text.modified, kPast + 60) << "written now";
  EXPECT_EQ(index.created, text.created);
  EXPECT_GE(index.modified, text.modified);
  EXPECT_FALSE(Exists(Path("data.tsv.new")));
  EXPECT_FALSE(Exists(Path("data.tsv.old")));

  // The written snapshot reuses its index: moved later, its date stays, where a rebuilt
  // index would take the text's.
  const Dates later{index.created, text.modified + 100};
  ASSERT_EQ(noErr, File("data.tsv.x").SetFileTimes(later.created, later.modified));
  ASSERT_EQ(1, Open());
  EXPECT_EQ("3", Get("B2", "Price"));
  EXPECT_EQ("Nail", Get("N5"));
  Close();
  EXPECT_EQ(later, DatesOf("data.tsv.x"));
}

// A build that holds only a share of its keys sorts through runs in a scratch file: the
// index and text map it leaves are byte for byte those of a build in memory, duplicates are
// logged in the same (text) order, the scratch file goes, and a write-back over it is right.
TEST_F(Snapshot, ABuildLargerThanItsMemoryGivesTheSameIndex) {
  std::string text;
  std::set<int> ids;
  size_t duplicates = 0;
  for (int i = 0; i < 3000; ++i) {
    const int id = i % 11 == 10 ? (i * 7) % 2900 : i;  // every eleventh most likely a key seen before
    duplicates += ids.insert(id).second ? 0 : 1;
    text += (i % 2 ? "k" : "K") + std::to_string(id * 7919 % 3001) + "\tname " + std::to_string(i) + "\t" +
            std::to_string(i % 97) + "\r";
  }
  const size_t kept = tbxio_snapbuildmemory;
  struct Built {
    std::string index, map;
    std::vector<std::string> duplicates;
  };
  Write(text);  // once: the index and map carry its dates
  auto build = [&](bool writable, size_t memory) {
    std::remove(Path("data.tsv.x").c_str());
    std::remove(Path("data.tsv.p").c_str());
    const size_t before = log.Lines().size();
    tbxio_snapbuildmemory = memory;
    const SInt16 opened = Open(writable);
    tbxio_snapbuildmemory = kept;
    EXPECT_EQ(1, opened);
    EXPECT_EQ("name 17", Get("K" + std::to_string(17 * 7919 % 3001)));
    Close();
    EXPECT_TRUE(temp.Files().empty()) << "the scratch file is removed";
    Built b{ReadFile(Path("data.tsv.x")), writable ? ReadFile(Path("data.tsv.p")) : "", {}};
    const std::vector<std::string> lines = log.Lines();
    for (size_t i = before; i < lines.size(); ++i)
      if (lines[i].find("#164 ") != std::string::npos) b.duplicates.push_back(lines[i]);
    return b;
  };
  for (bool writable : {false, true}) {
    const Built whole = build(writable, kept), runs = build(writable, 1200);
    EXPECT_EQ(duplicates, whole.duplicates.size()) << writable;
    EXPECT_EQ(whole.duplicates, runs.duplicates) << writable;
    EXPECT_TRUE(whole.index == runs.index) << writable;
    EXPECT_TRUE(whole.map == runs.map) << writable;
    if (writable) {
      EXPECT_FALSE(runs.map.empty());
    }
  }
  // A write-back over the index built in runs.
  tbxio_snapbuildmemory = 1200;
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open(true));
  tbxio_snapbuildmemory = kept;
  ASSERT_EQ(kTbxioSetDone, Set("K0", "Name", T("zero")));
  ASSERT_EQ(kTbxioSetDone, Set("K" + std::to_string(2999 * 7919 % 3001), "Price", T("last")));
  Close();
  std::string expected = text;
  expected.replace(0, expected.find('\t', 3), "K0\tzero");
  expected.replace(expected.rfind('\t') + 1, std::string::npos, "last\r");
  EXPECT_EQ(expected, ReadFile(Path()));
}

// A write-back finds the records it replaces through the text map beside the snapshot and
// writes the map anew for the text it leaves; a map that is missing or does not add up is
// not trusted: the text is then read, with the same result.
TEST_F(Snapshot, WriteBacksFindTheirRecordsThroughTheTextMap) {
  const std::string longName(60, 'k');
  const std::string first = "A1\tAnvil\t11\rB2\tBolt\t2\rB2\tBolt again\t9\rC3\t" + longName +
                            "\t7\rD4\tDrill\t4\rN5\tNail\t\r";
  const std::string second = "A1\tAnvil\t11\rB2\tB\t2\rB2\tBolt again\t9\rC3\t" + longName +
                             "\t7\rD4\tDrill\t40\rN5\tNail\t5\r";
  struct Case {
    const char* what;
    void (*damage)(const std::string& map);
    bool mapAfter;  // a map is left for the text written
  } cases[] = {
      {"a sound map", [](const std::string&) {}, true},
      {"no map", [](const std::string& map) { std::remove(map.c_str()); }, false},
      {"an entry changed",
       [](const std::string& map) {
         std::string bytes = ReadFile(map);
         bytes[bytes.size() - 20] ^= 0x10;
         btreetest::WriteAll(map, bytes);
       },
       false},
      {"a map being written over (its marker not yet back)",
       [](const std::string& map) {
         std::string bytes = ReadFile(map);
         bytes.replace(0, 4, 4, '\0');
         btreetest::WriteAll(map, bytes);
       },
       false},
      {"a map cut short",
       [](const std::string& map) {
         std::string bytes = ReadFile(map);
         btreetest::WriteAll(map, bytes.substr(0, bytes.size() - 12));
       },
       false},
  };
  for (const Case& c : cases) {
    Write("A1\tAnvil\t10\rB2\tBolt\t2\rB2\tBolt again\t9\rC3\tCrank\t7\rD4\tDrill\t4");
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << c.what;
    EXPECT_TRUE(Exists(Path("data.tsv.p"))) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("C3", "Name", T(longName))) << c.what;  // outgrows its block
    ASSERT_EQ(kTbxioSetDone, Set("A1", "Price", T("11"))) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("N5", "Name", T("Nail"), true)) << c.what;
    Close();
    ASSERT_EQ(first, ReadFile(Path())) << c.what;
    c.damage(Path("data.tsv.p"));
    ASSERT_EQ(1, Open(true)) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("D4", "Price", T("40"))) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Name", T("B"))) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("N5", "Price", T("5"))) << c.what;
    Close();
    EXPECT_EQ(second, ReadFile(Path())) << c.what;
    EXPECT_EQ(c.mapAfter, Exists(Path("data.tsv.p"))) << c.what;
    ASSERT_EQ(1, Open());
    EXPECT_EQ("B", Get("B2")) << "the first of a key is the one indexed: " << c.what;
    EXPECT_EQ("40", Get("D4", "Price")) << c.what;
    Close();
  }
}

// Keys alike in their first sixteen characters or more, in either case, one the start of
// another: every change goes back, each record once, through the text map and without it.
TEST_F(Snapshot, ChangesOfKeysThatStartAlikeAllGoBack) {
  const std::string p = "catalogue-entry-number-";
  const std::vector<std::string> keys = {p + "1", p + "10", p, "CATALOGUE-entry-number-2", p.substr(0, 16),
                                         p.substr(0, 15), p + "1a", "Catalogue-Entry-Number-3"};
  std::string text, changed;
  for (const std::string& k : keys) {
    text += k + "\tname\t1\r";
    changed += k + "\tnew " + k + "\t1\r";
  }
  for (bool withMap : {true, false}) {
    Write(text);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true));
    if (!withMap) std::remove(Path("data.tsv.p").c_str());
    for (size_t i : {3, 0, 7, 5, 1, 3, 6, 2, 4, 0})
      ASSERT_EQ(kTbxioSetDone, Set(keys[i], "Name", T("new " + keys[i]))) << keys[i];
    Close();
    EXPECT_EQ(changed, ReadFile(Path())) << (withMap ? "with the map" : "without it");
  }
}

// A text of several megabytes goes through the write-back's buffers more than once: the
// records changed at its start, on either side of each megabyte and at its end come back
// in place, everything else byte for byte, with the text map and without it; the records
// written are no longer changes in the index, which stays sound.
TEST_F(Snapshot, AWriteBackLongerThanItsBuffersKeepsEveryByte) {
  constexpr int kRecords = 60000;
  std::vector<std::string> lines;
  std::vector<size_t> starts;
  std::string text;
  for (int i = 0; i < kRecords; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "K%06d\tname %d of a catalog that fills megabytes\t%d\r", i, i, i % 97);
    starts.push_back(text.size());
    lines.push_back(line);
    text += line;
  }
  ASSERT_GT(text.size(), size_t(3) << 20);
  // The records that hold each megabyte's first byte, with their neighbours.
  std::vector<int> picks = {0, 1, kRecords - 1};
  for (size_t mb = size_t(1) << 20; mb < text.size(); mb += size_t(1) << 20) {
    const int at = int(std::upper_bound(starts.begin(), starts.end(), mb) - starts.begin()) - 1;
    picks.insert(picks.end(), {at - 1, at, at + 1});
  }
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%06d", i);
    return std::string(k);
  };
  for (const bool withMap : {true, false}) {
    const std::string what = withMap ? "with the map" : "without it";
    Write(text);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    Close();
    if (!withMap) std::remove(Path("data.tsv.p").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    std::vector<std::string> expected = lines;
    for (size_t n = 0; n < picks.size(); ++n) {
      const int i = picks[n];
      // Shorter, longer (the block moves) and much longer values in turn.
      const std::string name = n % 3 == 0 ? "n" : n % 3 == 1 ? "renamed " + std::to_string(i) : std::string(300, 'w');
      ASSERT_EQ(kTbxioSetDone, Set(key(i), "Name", T(name))) << what << " " << i;
      expected[size_t(i)] = key(i) + "\t" + name + "\t" + std::to_string(i % 97) + "\r";
    }
    Close();
    std::string all;
    for (const std::string& l : expected) all += l;
    ASSERT_EQ(all.size(), ReadFile(Path()).size()) << what;
    EXPECT_TRUE(all == ReadFile(Path())) << what;
    BTreeCheckReport report;
    EXPECT_EQ(noErr, tbxio_checkindex(File(), tuple(), &report)) << what << ": " << report.fault;
    ASSERT_EQ(1, Open(true)) << what;
    for (int i : picks) {
      EXPECT_EQ(expected[size_t(i)].substr(8, expected[size_t(i)].find('\t', 8) - 8), Get(key(i))) << what << " " << i;
      EXPECT_TRUE(std::all_of(state->changed, state->changed + kTbxioMaxColumns, [](auto c) { return c == 0; }))
          << what << " " << i << ": still a change";
    }
    Close();
    EXPECT_TRUE(all == ReadFile(Path())) << what << ": nothing more to write";
  }
}

// A session keeps the bytes of the blocks it writes, up to a bound, and its write-back takes
// each changed record from them or, past the bound, from its block: long values outgrow what
// is kept, a key written first short (kept) and then long once the bound is passed must come
// back with its last value, and a key written long and then short with its short one.
TEST_F(Snapshot, AWriteBackTakesEachRecordFromItsLastWrite) {
  constexpr int kRecords = 400;
  std::vector<std::string> lines;
  std::string text;
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%04d", i);
    return std::string(k);
  };
  for (int i = 0; i < kRecords; ++i) {
    lines.push_back(key(i) + "\tname " + std::to_string(i) + "\t" + std::to_string(i % 97) + "\r");
    text += lines.back();
  }
  Write(text);
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open(true));
  Close();
  ASSERT_EQ(1, Open(true));
  std::vector<std::string> expected = lines;
  auto set = [&](int i, const std::string& name) {
    ASSERT_EQ(kTbxioSetDone, Set(key(i), "Name", T(name))) << i;
    expected[size_t(i)] = key(i) + "\t" + name + "\t" + std::to_string(i % 97) + "\r";
  };
  set(0, "short first");
  set(1, std::string(3000, 'L'));
  // About 6 KB a block: far more than a session keeps.
  for (int i = 2; i < kRecords; i += 2) set(i, std::string(2900, char('a' + i % 26)));
  set(0, std::string(2500, 'z'));  // its first write was kept, this one is not
  set(1, "short last");
  set(3, "an odd one");
  Close();
  std::string all;
  for (const std::string& l : expected) all += l;
  ASSERT_EQ(all.size(), ReadFile(Path()).size());
  EXPECT_TRUE(all == ReadFile(Path()));
  ASSERT_EQ(1, Open(true));
  EXPECT_EQ(std::string(2500, 'z'), Get(key(0)));
  EXPECT_EQ("short last", Get(key(1)));
  Close();
  EXPECT_TRUE(all == ReadFile(Path())) << "nothing more to write";
}

TEST_F(Snapshot, WriteBackKeepsWhatWasNeverIndexed) {
  options.mSkipFirstRecord = 1;
  const std::string longKey(70, 'L');
  const std::string text = "Code\tName\tPrice\rA1\tAnvil\r" + longKey + "\tlong\ra1\tduplicate\r\tno key\rB2\tBolt\t2";
  Write(text);
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Name", T("Bolts")));
  ASSERT_EQ(kTbxioSetDone, Set("C3", "Name", T("Crank"), true));
  Close();
  EXPECT_EQ("Code\tName\tPrice\rA1\tAnvil\r" + longKey + "\tlong\ra1\tduplicate\r\tno key\rB2\tBolts\t2\rC3\tCrank\t\r",
            ReadFile(Path()));
}

TEST_F(Snapshot, SubFieldsGoBackWithTheRepeatSeparator) {
  Descriptor("\t*Code\tSizes[R\";\"]\r");
  Write("A1\tS;M;L\r");
  ASSERT_EQ(1, Open(true));
  int32_t error;
  Str255 text;
  tstring value = T("XL");
  ASSERT_EQ(kTbxioSetDone, tbxio_setfieldwithkey(nullptr, &error, text, &value, PStr("A1"), PStr("Sizes"), 4,
                                                 nullptr, state, tuple(), 0));
  Close();
  EXPECT_EQ("A1\tS;M;L;XL\r", ReadFile(Path()));
}

TEST_F(Snapshot, ByteOrderMarkStaysAtTheStart) {
  charset = kTbxioUnicode;
  const std::string text = "\xEF\xBB\xBF" "A1\tAnvil\t10\rB2\tBolt\t2\r";
  Write(text);
  for (bool writable : {false, true}) {
    ASSERT_EQ(1, Open(writable));
    EXPECT_EQ("A1", Get("A1", "Code")) << "the first record starts after the mark";
  }
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Price", T("11")));
  Close();
  EXPECT_EQ("\xEF\xBB\xBF" "A1\tAnvil\t11\rB2\tBolt\t2\r", ReadFile(Path()));
}

TEST_F(Snapshot, WriteBackKeepsTheEncodingItRead) {
  // UTF-16 found from its mark, whatever the character set says: the records written back
  // go out in it too, beside the records copied as they were.
  Write(Utf16("A1\tAnvil\t10\rB2\tBolt\t2\r"));
  ASSERT_EQ(1, Open(true));
  EXPECT_EQ("Bolt", Get("B2"));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3")));
  ASSERT_EQ(kTbxioSetDone, Set("C3", "Name", T("Crank"), true));
  Close();
  EXPECT_EQ(Utf16("A1\tAnvil\t10\rB2\tBolt\t3\rC3\tCrank\t\r"), ReadFile(Path()));
}

// Lines that end with CR LF keep it when their records are written anew, and records made
// since end as the text's last line does; in UTF-16 as in 8-bit text, through the text map
// or without it.
TEST_F(Snapshot, LinesEndingWithCRLFKeepItThroughAWriteBack) {
  const struct {
    const char *before, *after;
  } cases[] = {
      {"A1\tAnvil\t10\r\nB2\tBolt\t2\r\nC3\tCrank\t7\r\n", "A1\tAnvil\t10\r\nB2\tBolt\t3\r\nC3\tCrank\t7\r\nD4\tDrill\t\r\n"},
      {"A1\tAnvil\t10\r\nB2\tBolt\t2\rC3\tCrank\t7\r", "A1\tAnvil\t10\r\nB2\tBolt\t3\rC3\tCrank\t7\rD4\tDrill\t\r"},
      {"A1\tAnvil\t10\rB2\tBolt\t2\r\nC3\tCrank\t7", "A1\tAnvil\t10\rB2\tBolt\t3\r\nC3\tCrank\t7\rD4\tDrill\t\r"},
  };
  for (const auto& c : cases)
    for (bool wide : {false, true})
      for (bool withMap : {true, false}) {
        const std::string what = testing::PrintToString(std::string(c.before)) + (wide ? " in UTF-16" : "") +
                                 (withMap ? "" : " without the map");
        Write(wide ? Utf16(c.before) : c.before);
        std::remove(Path("data.tsv.x").c_str());
        ASSERT_EQ(1, Open(true)) << what;
        Close();
        if (!withMap) std::remove(Path("data.tsv.p").c_str());
        ASSERT_EQ(1, Open(true)) << what;
        ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3"))) << what;
        ASSERT_EQ(kTbxioSetDone, Set("D4", "Name", T("Drill"), true)) << what;
        Close();
        EXPECT_EQ(wide ? Utf16(c.after) : c.after, ReadFile(Path())) << what;
        ASSERT_EQ(1, Open(true)) << what;
        EXPECT_EQ("7", Get("C3", "Price")) << what;
        EXPECT_EQ("Drill", Get("D4")) << what;
      }
}

// A value the text cannot hold as it is (a delimiter, a line end, a control character, a
// character the encoding lacks) is held by the index as the text will read it back: the same
// before the write-back, after it, and from an index built anew.
TEST_F(Snapshot, TheIndexHoldsAValueAsTheTextWillReadIt) {
  Write(kThree);
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Name", T("Bolt\tM8")));
  ASSERT_EQ(kTbxioSetDone, Set("C3", "Name", T("Crank\rhandle")));
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Price", T("1\x01" "0")));
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T("An\u6F22vil")));
  const auto expect = [&](const char* when) {
    EXPECT_EQ("Bolt M8", Get("B2")) << when;
    EXPECT_EQ("Crank handle", Get("C3")) << when;
    EXPECT_EQ("10", Get("A1", "Price")) << when;
    EXPECT_EQ("An?vil", Get("A1")) << when;
  };
  expect("before the write-back");
  // A new record whose key would read back as another key is refused: it would be lost.
  EXPECT_EQ(kTbxioSetIndexError, Set("T\tab", "Name", T("Tab"), true));
  EXPECT_EQ(kTbxioSetIndexError, Set("D;4", "Name", T("Semi"), true));
  EXPECT_EQ("#6", Get("T\tab"));
  Close();
  EXPECT_EQ("A1\tAn?vil\t10\rB2\tBolt M8\t2\rC3\tCrank handle\t7\r", ReadFile(Path()));
  ASSERT_EQ(1, Open());
  expect("from the index reused");
  Close();
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open());
  expect("from an index built anew");
  Close();

  // A text whose encoding has the character keeps it, also when the index is reused and the
  // text has not been read yet.
  Write(Utf16(kThree));
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open(true));
  Close();
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Name", T("Bolt \u6F22")));
  EXPECT_EQ("Bolt \u6F22", Get("B2"));
  Close();
  const std::string kan("\x22\x6F", 2);  // U+6F22
  EXPECT_EQ(Utf16("A1\tAnvil\t10\rB2\tBolt ") + kan + Utf16("\t2\rC3\tCrank\t7\r").substr(2), ReadFile(Path()));
}

TEST_F(Snapshot, FailedWriteBackLeavesTheSnapshotAsItWas) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "K" + std::to_string(i) + "\tname " + std::to_string(i) + "\t1\r";
  Write(text);
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("K7", "Name", T("changed")));
  OzFileSetWriteLimit(3000);  // the new text runs out of space half way
  Close();
  OzFileResetFaults();
  EXPECT_EQ(text, ReadFile(Path()));
  EXPECT_TRUE(log.Logged(179) || log.Logged(178));
  EXPECT_FALSE(Exists(Path("data.tsv.new")));

  ASSERT_EQ(1, Open(true));  // the changes are still in the index and go out next time
  EXPECT_EQ("changed", Get("K7"));
  Close();
  EXPECT_NE(std::string::npos, ReadFile(Path()).find("K7\tchanged\t1\r"));
}

TEST_F(Snapshot, OutOfMemoryDuringWriteBackLosesNothing) {
  Write(kThree);
  const std::string changed = "A1\tAnvil\t10\rB2\tBolt\t3\rC3\tCrank\t7\r";
  for (long n = 0; n < 400; ++n) {
    Write(kThree);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true));
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3")));
    const long live = OzMemLiveBlocks();
    OzMemFailAfter(n);
    tbxio_deletestate(&state, tuple(), nullptr);
    OzMemResetFailure();
    EXPECT_GE(live, OzMemLiveBlocks()) << "nothing leaked at allocation " << n;
    const std::string now = ReadFile(Path());
    EXPECT_TRUE(now == kThree || now == changed) << "allocation " << n << ": " << now;
    EXPECT_FALSE(Exists(Path("data.tsv.new"))) << n;
    EXPECT_FALSE(Exists(Path("data.tsv.old"))) << n;
    if (now == changed) break;
  }
  EXPECT_EQ(changed, ReadFile(Path()));
}

TEST_F(Snapshot, AFileInTheWayOfTheIndexIsLeftAlone) {
  Write(kThree);
  Write("my own notes\r", "data.tsv.x");
  EXPECT_EQ(0, Open());
  EXPECT_TRUE(log.Logged(194));
  EXPECT_EQ("my own notes\r", ReadFile(Path("data.tsv.x")));
}

TEST_F(Snapshot, UnsavedChangesOfAnOlderIndexAreKeptAside) {
  // Whatever makes the index be rebuilt: a snapshot modified later, or one replaced by
  // another file (a creation date of its own).
  struct Case {
    const char* what;
    int created, modified;
  };
  const Case cases[] = {{"modified later", 0, 60}, {"replaced", 120, 0}};
  for (const Case& c : cases) {
    std::remove(Path("data.tsv.x").c_str());
    std::remove(Path("data.tsv.x.bak").c_str());
    const long before = log.Count(176);  // kept aside
    Write(kThree);
    ASSERT_EQ(1, Open(true, false)) << c.what;  // no write-back: the changes stay in the index
    ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T("kept"))) << c.what;
    Close();
    const std::string withChanges = ReadFile(Path("data.tsv.x"));
    Dates d = DatesOf("data.tsv.x");
    ASSERT_EQ(noErr, File().SetFileTimes(d.created + c.created, d.modified + c.modified));
    ASSERT_EQ(1, Open(true)) << c.what;
    EXPECT_EQ("Anvil", Get("A1")) << c.what;
    EXPECT_EQ(withChanges, ReadFile(Path("data.tsv.x.bak"))) << c.what;
    EXPECT_EQ(before + 1, log.Count(176)) << c.what;
    EXPECT_EQ(kOzLogLevel5, log.state().worstlevel) << c.what;
    Close();
  }
}

TEST_F(Snapshot, DamagedIndexIsRebuilt) {
  // 100 records: a root over several leaves.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "K" + std::to_string(100 + i) + "\tname " + std::to_string(i) + "\r";
  Write(text);
  ASSERT_EQ(1, Open());
  Close();
  const Dates d = DatesOf("data.tsv.x");
  // Writes a page count that no page holds at the root, or at the root's last child.
  auto damage = [&](bool lastLeaf) {
    FileControlHandle fcb = nullptr;
    ASSERT_EQ(noErr, OpenBTreeFile(File("data.tsv.x"), 3, &fcb));
    SInt32 page = (*fcb)->treeListCopy.trees[0].root;
    if (lastLeaf) {
      SInt16 n = 0;
      ASSERT_EQ(noErr, Read_Record(fcb, page, 2, &n));
      ASSERT_GT(n, 0);
      ASSERT_EQ(noErr, Read_Record(fcb, page + 6 + (n - 1) * 72, 4, &page));
      ASSERT_NE(-1, page);
    }
    SInt16 count = 5000;
    ASSERT_EQ(noErr, Write_Record(fcb, page, 2, &count));
    ASSERT_EQ(noErr, CloseBTreeFile(fcb));
    ASSERT_EQ(noErr, File("data.tsv.x").SetFileTimes(d.created, d.modified));
  };
  ASSERT_NO_FATAL_FAILURE(damage(false));
  ASSERT_EQ(1, Open());
  EXPECT_TRUE(log.Logged(177)) << "a damaged root is found on opening";
  EXPECT_EQ("name 99", Get("K199"));
  Close();

  ASSERT_NO_FATAL_FAILURE(damage(true));
  const long beforeLeaf = log.Count(177);  // rebuilt
  ASSERT_EQ(1, Open());
  // The opening trusts a sound header and root; the request that reads the leaf finds it.
  EXPECT_EQ("name 0", Get("K100"));
  EXPECT_EQ("name 99", Get("K199"));
  EXPECT_EQ(beforeLeaf + 1, log.Count(177)) << "a damaged leaf is found and the index built anew";
  Close();

  {  // a header that is ours with a tree list that is not: rebuilt on opening
    FileControlHandle fcb = nullptr;
    ASSERT_EQ(noErr, OpenBTreeFile(File("data.tsv.x"), 3, &fcb));
    (*fcb)->treeCount = 7;
    (*fcb)->changed = 1;
    ASSERT_EQ(noErr, CloseBTreeFile(fcb));
    ASSERT_EQ(noErr, File("data.tsv.x").SetFileTimes(d.created, d.modified));
  }
  const long before = log.Count(177);
  ASSERT_EQ(1, Open());
  EXPECT_EQ("name 99", Get("K199"));
  EXPECT_EQ(before + 1, log.Count(177));
}

TEST_F(Snapshot, MemorySnapshotLeavesNoFiles) {
  Handle h = oztest::TextHandle(kThree);
  ASSERT_EQ(1, tbxio_createstatesnap(&state, OzFile(), h, true, true, options, kTbxioMacRoman, tuple(),
                                     log.log()));
  EXPECT_EQ(1u, temp.Files().size()) << "a temporary index";
  EXPECT_EQ("Crank", Get("C3"));
  EXPECT_EQ(kTbxioSetDone, Set("C3", "Name", T("Cog")));
  Close();
  EXPECT_TRUE(temp.Files().empty());
  EXPECT_TRUE(dir.Files().empty());
  EXPECT_EQ(kThree, std::string(*h, size_t(GetHandleSize(h))));
  DisposeHandle(h);
}

TEST_F(Snapshot, RecordBlocks) {
  Write("A1\tAnvil\r");
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T(std::string(50, 'n'))));
  UInt8 block[20];
  ASSERT_EQ(noErr, Read_Record(reinterpret_cast<FileControlHandle>(state->index), state->recordaddress,
                               sizeof block, block));
  // Field 0 "A1" (4 bytes, unchanged), field 1 of 100 bytes with its changed flag.
  EXPECT_EQ(0x04, block[16]);
  EXPECT_EQ(0xE4, block[17]);
  EXPECT_EQ(0x01, block[18]);
  const UInt16 marker = UInt16(block[8] | block[9] << 8);
  EXPECT_EQ(0xDEAD, marker);

  // Damaged block headers: each is a bad block (4), never a buffer sized or filled from it;
  // met while reading, the index is built anew from the text (never guessed from).
  Close();
  struct Case {
    const char* what;
    int offset, width;
    int32_t value;
  };
  const Case cases[] = {
      {"marker", 8, 2, 0xBEEF},
      {"field count", 10, 2, 513},
      {"field count negative", 10, 2, -1},
      {"block past the file", 0, 4, 0x7FFFFFF0},
      {"text past the block", 4, 4, 0x7FFFFFF0},
      {"length area past the block", 12, 4, 0x7FFFFFFF},
      {"length area too short", 12, 4, 1},
      {"odd text", 4, 4, 105},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(1, Open(true)) << c.what;
    ASSERT_EQ(std::string(50, 'n'), Get("A1")) << c.what;
    FileControlHandle fcb = reinterpret_cast<FileControlHandle>(state->index);
    const SInt32 at = state->recordaddress;
    UInt8 bad[16];
    ASSERT_EQ(noErr, Read_Record(fcb, at, 16, bad));
    std::memcpy(bad + c.offset, &c.value, size_t(c.width));
    ASSERT_EQ(noErr, Write_Record(fcb, at, 16, bad));
    EXPECT_EQ(4, tbxio_getrecordfromidx(state)) << c.what;
    state->curkeyvalid = 0;
    const auto before = log.Messages().size();
    EXPECT_EQ(std::string(50, 'n'), Get("A1")) << c.what;
    EXPECT_GT(log.Messages().size(), before) << c.what << ": the rebuild is logged";
    Close();
  }
}

}  // namespace
