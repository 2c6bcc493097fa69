// What a snapshot's write-back and index reuse must never do: rewrite what nobody changed,
// trust a stale, foreign or damaged index, lose the text to a process killed half way,
// leave files behind or widen a private file's mode.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SnapshotTestSupport.h"

namespace {

using namespace snaptest;

std::string Catalog(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "K%04d\tname %d\t%d\r", i, i, i % 97);
    text += line;
  }
  return text;
}

// Gives a file a Finder type and creator, as a file this system made has.
OSErr SetTypeAndCreator(const OzFile& file, OSType type, OSType creator) {
  FSRef ref;
  FSCatalogInfo info;
  OSErr err = file.MakeFSRef(&ref);
  if (err == noErr) err = FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr);
  if (err) return err;
  FileInfo finder;
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  finder.fileType = type;
  finder.fileCreator = creator;
  std::memcpy(info.finderInfo, &finder, sizeof finder);
  return FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info);
}

constexpr OSErr kIndexDamagedForTests = 5;  // the B-tree library's "not a sound file"

int Count(const std::vector<int>& messages, int m) { return int(std::count(messages.begin(), messages.end(), m)); }

class SnapshotSafety : public Snapshot {
 protected:
  // Every key of Catalog(n) answers its own name.
  int WrongAnswers(int n) {
    int wrong = 0;
    for (int i = 0; i < n; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "K%04d", i);
      if (Get(key) != "name " + std::to_string(i)) ++wrong;
    }
    return wrong;
  }
  // Keeps the index's dates, so only its content tells it was touched.
  void KeepDates(const std::string& name, const Dates& d) {
    ASSERT_EQ(noErr, File(name).SetFileTimes(d.created, d.modified));
  }
  mode_t Mode(const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, ::stat(path.c_str(), &st));
    return st.st_mode & 07777;
  }
};

TEST_F(SnapshotSafety, RecordsNobodyChangedAreCopiedAsTheyWere) {
  // What reading drops or translates must survive a write-back of another record.
  struct Case {
    const char* what;
    std::string record;
    tbxio_charset charset;
    int quote, doublingOff;
  };
  const Case cases[] = {
      {"LF inside quotes", "\"line one\nline two\"\tx", kTbxioMacRoman, '"', 0},
      {"VT", "a\vb\tx", kTbxioMacRoman, -1, 0},
      {"form feed", "a\fb\tx", kTbxioMacRoman, -1, 0},
      {"U+200B in UTF-8", "a\xE2\x80\x8B" "b\tx", kTbxioUnicode, -1, 0},
      {"Windows Latin-1 holes", "\x81\x8D\x8F\x90\x9D\tx", kTbxioWinLatin1, -1, 0},
      {"quote doubling off", "\"x\"\"y\"\tx", kTbxioMacRoman, '"', 1},
  };
  for (const Case& c : cases) {
    charset = c.charset;
    options.mQuoteChar = c.quote;
    options.mQuoteDoublingOff = int16_t(c.doublingOff);
    std::remove(Path("data.tsv.x").c_str());
    const std::string untouched = "A1\t" + c.record + "\r";
    Write(untouched + "B2\tBolt\t2\r");
    ASSERT_EQ(1, Open(true)) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3"))) << c.what;
    Close();
    const std::string written = ReadFile(Path());
    EXPECT_EQ(untouched, written.substr(0, untouched.size())) << c.what;
    EXPECT_NE(std::string::npos, written.find("3", untouched.size())) << c.what;
    // And again: a record written once is copied as it is at the next write-back.
    ASSERT_EQ(1, Open(true)) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("A1", "Price", T("5"))) << c.what;
    Close();
    ASSERT_EQ(1, Open(true)) << c.what;
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("4"))) << c.what;
    const std::string before = ReadFile(Path());
    Close();
    const std::string after = ReadFile(Path());
    EXPECT_EQ(before.substr(0, before.find("B2")), after.substr(0, after.find("B2"))) << c.what;
  }
}

TEST_F(SnapshotSafety, DamagedIndexIsCheckedBeforeItIsTrusted) {
  Write(Catalog(1500));
  ASSERT_EQ(1, Open(true));
  Close();
  const Dates d = DatesOf("data.tsv.x");
  {  // the root's item count zeroed
    FileControlHandle fcb = nullptr;
    ASSERT_EQ(noErr, OpenBTreeFile(File("data.tsv.x"), 3, &fcb));
    const SInt16 zero = 0;
    ASSERT_EQ(noErr, Write_Record(fcb, (*fcb)->treeListCopy.trees[0].root, 2, &zero));
    ASSERT_EQ(noErr, CloseBTreeFile(fcb));
    KeepDates("data.tsv.x", d);
  }
  ASSERT_EQ(1, Open(true));
  EXPECT_TRUE(log.Logged(177));
  EXPECT_EQ(0, WrongAnswers(1500));
  // A create for a key the text holds writes into that record, never over its line.
  ASSERT_EQ(kTbxioSetDone, Set("K0700", "Price", T("1"), true));
  Close();
  EXPECT_NE(std::string::npos, ReadFile(Path()).find("K0700\tname 700\t1\r"));
}

TEST_F(SnapshotSafety, TruncatedAndDamagedIndexFilesAreRebuilt) {
  const int n = 1500;
  Write(Catalog(n));
  ASSERT_EQ(1, Open());
  Close();
  const std::string good = ReadFile(Path("data.tsv.x"));
  const Dates d = DatesOf("data.tsv.x");
  struct Case {
    std::string what;
    std::string bytes;
  };
  std::vector<Case> cases = {{"cut to 50 %", good.substr(0, good.size() / 2)},
                             {"cut to 90 %", good.substr(0, good.size() * 9 / 10)},
                             {"empty", ""}};
  {  // a key changed in its leaf, still in order and counted right: K0700 lost
    std::string bytes = good;
    const size_t at = bytes.rfind(std::string("\x05K0700\0", 7));
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 7, std::string("\x06K07000", 7));
    cases.push_back({"a key renamed", bytes});
  }
  std::mt19937 rng(18);
  for (int i = 0; i < 12; ++i) {
    std::string bytes = good;
    const size_t at = rng() % (bytes.size() - 48);
    for (size_t k = 0; k < 48; ++k) bytes[at + k] = char(rng());
    cases.push_back({"48 bytes damaged at " + std::to_string(at), bytes});
  }
  // An opening trusts what a clean close recorded of the header, the maps and the root
  // without walking the tree: damage there, or a file of another length, is rebuilt; damage
  // deeper in the tree is found by the full check (tbxsnap --check) and by a request that
  // meets it.
  for (const Case& c : cases) {
    Write(c.bytes, "data.tsv.x");
    ASSERT_EQ(noErr, SetTypeAndCreator(File("data.tsv.x"), kTbxioIdxType, kTbxioIdxCreator)) << c.what;
    KeepDates("data.tsv.x", d);
    BTreeCheckReport report;
    const OSErr check = tbxio_checkindex(File(), tuple(), &report);
    ASSERT_EQ(1, Open()) << c.what;
    const int wrong = WrongAnswers(n);
    EXPECT_TRUE(wrong == 0 || check != noErr) << c.what << ": " << wrong << " wrong answers from an index the check passes";
    if (c.bytes.size() != good.size()) {
      EXPECT_EQ(0, wrong) << c.what;
    }
    EXPECT_EQ("#6", Get("K9999")) << c.what;
    Close();
  }
}

TEST_F(SnapshotSafety, StaleIndexIsKnownByFractionAndSize) {
  // Whole-second dates cannot tell a text rewritten within the second its index was made.
  struct Case {
    const char* what;
    std::string text;
    long nanos;  // -1: the old text's own time
  };
  const Case cases[] = {{"same size, another fraction", "A1\tAnvil\t11\rB2\tBolt\t2\rC3\tCrank\t7\r", 123456789},
                        {"same time, another size", "A1\tAnvil\t10\rB2\tBolts\t2\rC3\tCrank\t7\r", -1}};
  for (const Case& c : cases) {
    Write(kThree);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << c.what;
    Close();
    struct stat st;
    ASSERT_EQ(0, ::stat(Path().c_str(), &st));
    const Dates created = DatesOf("data.tsv");
    Write(c.text);
    ASSERT_EQ(noErr, File().SetFileTimes(created.created, created.modified));
    timespec times[2] = {st.st_atim, st.st_mtim};
    if (c.nanos >= 0) times[1].tv_nsec = c.nanos;
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, Path().c_str(), times, 0));
    ASSERT_EQ(1, Open(true)) << c.what;
    EXPECT_EQ(c.text.find("11") != std::string::npos ? "11" : "10", Get("A1", "Price")) << c.what;
    EXPECT_EQ(c.text.find("Bolts") != std::string::npos ? "Bolts" : "Bolt", Get("B2")) << c.what;
    Close();
  }
}

TEST_F(SnapshotSafety, IndexOfAnotherKeySetUpIsRebuilt) {
  Write("A1\tAnvil\ta\rB2\tBolt\tb\r");
  ASSERT_EQ(1, Open(true));
  Close();
  struct Case {
    const char* what;
    std::string descriptor;
    int fieldDelimiter;
    std::string key, field, value;
  };
  const Case cases[] = {
      {"key moved", "\tCode\t*Name\tPrice\r", '\t', "Bolt", "Code", "B2"},
      {"option A", "\t*Code[A]\tName\tPrice\r", '\t', "b2", "Name", "#6"},
      {"option A, exact", "\t*Code[A]\tName\tPrice\r", '\t', "B2", "Name", "Bolt"},
      {"field delimiter", "\t*Code\tName\tPrice\r", ',', "A1\tAnvil\ta", "Code", "A1\tAnvil\ta"},
      {"back as it was", "\t*Code\tName\tPrice\r", '\t', "b2", "Name", "Bolt"},
  };
  for (const Case& c : cases) {
    Descriptor(c.descriptor);
    options.mFieldDelimiter = c.fieldDelimiter;
    ASSERT_EQ(1, Open(true)) << c.what;
    EXPECT_EQ(c.value, Get(c.key, c.field)) << c.what;
    Close();
  }
  EXPECT_EQ("A1\tAnvil\ta\rB2\tBolt\tb\r", ReadFile(Path())) << "nothing was written back";
}

TEST_F(SnapshotSafety, KilledAtEveryStepOfTheWriteBackLosesNothing) {
  const std::string changed = "A1\tAnvil\t10\rB2\tBolt\t3\rC3\tCrank\t7\r";
  static int killAt;
  for (killAt = kTbxioWriteTextWritten; killAt <= kTbxioWriteClosed; ++killAt) {
    Write(kThree);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true));
    Close();
    ASSERT_EQ((std::vector<std::string>{"data.tsv", "data.tsv.p", "data.tsv.x"}), dir.Files());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      tbxio_snapwritestep = [](int step) {
        if (step == killAt) ::_exit(0);
      };
      if (Open(true) != 1 || Set("B2", "Price", T("3")) != kTbxioSetDone) ::_exit(2);
      Close();
      ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << killAt << ": " << status;
    const std::string now = ReadFile(Path());
    EXPECT_TRUE(now == kThree || now == changed) << "step " << killAt << ": " << now;

    const int keptAside = Count(log.Messages(), 176);
    ASSERT_EQ(1, Open(true)) << "step " << killAt;
    EXPECT_FALSE(Exists(Path("data.tsv.new"))) << "step " << killAt;
    EXPECT_EQ("3", Get("B2", "Price")) << "step " << killAt;
    EXPECT_EQ(keptAside, Count(log.Messages(), 176)) << "step " << killAt << ": nothing reported lost";
    Close();
    EXPECT_EQ(changed, ReadFile(Path())) << "step " << killAt;
    EXPECT_FALSE(Exists(Path("data.tsv.x.bak"))) << "step " << killAt;
  }
}

// An edit written back once and changed again: the second write-back's new text can share
// the size and dates of the first's (a same-length edit within the same second; the test
// gives the index the text's dates to make it so). Killed at any step, or failing once
// the index was told of the new text, the next session still finishes the job.
TEST_F(SnapshotSafety, ASecondEditInterruptedInItsWriteBackLandsNextTime) {
  struct Case {
    const char* value;
    int killAt;  // 0: no kill, the replacement fails (disk full) once announced
  };
  std::vector<Case> cases;
  for (const char* value : {"4", "44"}) {
    cases.push_back({value, 0});
    for (int step = kTbxioWriteTextWritten; step <= kTbxioWriteClosed; ++step) cases.push_back({value, step});
  }
  static int killAt;
  static std::string newText;
  newText = Path("data.tsv.new");
  for (const Case& c : cases) {
    const std::string what = std::string("\"") + c.value + "\" step " + std::to_string(c.killAt);
    const std::string edited = std::string("A1\tAnvil\t10\rB2\tBolt\t") + c.value + "\rC3\tCrank\t7\r";
    Write(kThree);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("3"))) << what;
    Close();
    ASSERT_EQ("A1\tAnvil\t10\rB2\tBolt\t3\rC3\tCrank\t7\r", ReadFile(Path())) << what;
    killAt = c.killAt;
    auto edit = [&] {
      if (Open(true) != 1 || Set("B2", "Price", T(c.value)) != kTbxioSetDone) return false;
      const Dates text = DatesOf("data.tsv");
      return File("data.tsv.x").SetFileTimes(text.created, text.modified) == noErr;
    };
    if (c.killAt == 0) {
      tbxio_snapwritestep = [](int step) {
        if (step == kTbxioWriteAnnounced) OzFileInjectError(kOzFileOpCatalog, dskFulErr, -1, newText.c_str());
      };
      ASSERT_TRUE(edit()) << what;
      Close();
      tbxio_snapwritestep = [](int) {};
      OzFileResetFaults();
      EXPECT_TRUE(log.Logged(178)) << what;
    } else {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        tbxio_snapwritestep = [](int step) {
          if (step == killAt) ::_exit(0);
        };
        if (!edit()) ::_exit(2);
        Close();
        ::_exit(3);
      }
      int status = 0;
      ASSERT_EQ(child, ::waitpid(child, &status, 0));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
    }
    ASSERT_EQ(1, Open(true)) << what;
    EXPECT_EQ(c.value, Get("B2", "Price")) << what;
    Close();
    EXPECT_EQ(edited, ReadFile(Path())) << what;
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    EXPECT_EQ(c.value, Get("B2", "Price")) << what << ": a rebuild keeps it";
    EXPECT_FALSE(Exists(Path("data.tsv.new"))) << what;
    EXPECT_FALSE(Exists(Path("data.tsv.x.bak"))) << what;
  }
}

// A session killed (kill -9) while it writes long values, which move their records' blocks
// and re-insert their keys: the next session reuses the index, with every edit that was
// accepted before the kill, and nothing is set aside.
TEST_F(SnapshotSafety, AKillWhileWritingLosesNoAcceptedEdit) {
  constexpr int kRecords = 300;
  auto key = [](int i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%04d", i % kRecords);
    return std::string(k);
  };
  auto value = [](int i) { return "v" + std::to_string(i) + std::string(size_t(i * 131 % 700), 'x'); };
  for (int round = 0; round < 6; ++round) {
    const std::string what = "round " + std::to_string(round);
    Write(Catalog(kRecords));
    std::remove(Path("data.tsv.x").c_str());
    std::remove(Path("data.tsv.x.bak").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    Close();
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      if (Open(true) != 1) ::_exit(2);
      for (int i = 0; i < 20000; ++i) {
        if (Set(key(i), "Name", T(value(i))) != kTbxioSetDone) ::_exit(3);
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
      }
      ::_exit(5);
    }
    ::close(fds[1]);
    // Past the first writes, at a different point each round.
    int first = 0;
    ASSERT_EQ(ssize_t(sizeof first), ::read(fds[0], &first, sizeof first)) << what;
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + 23 * round));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << what << ": the child ended first, " << status;
    int accepted = first, i = 0;
    while (::read(fds[0], &i, sizeof i) == ssize_t(sizeof i)) accepted = i;
    ::close(fds[0]);

    const size_t messages = log.Messages().size();
    ASSERT_EQ(1, Open(true)) << what;
    const std::vector<int> all = log.Messages();
    const std::vector<int> logged(all.begin() + long(messages), all.end());
    EXPECT_EQ(0, Count(logged, 176)) << what;
    EXPECT_EQ(0, Count(logged, 177)) << what << ": the index is sound and reused";
    EXPECT_FALSE(Exists(Path("data.tsv.x.bak"))) << what;
    // Each record holds its last accepted value (or the one being written when killed).
    int wrong = 0;
    for (int r = 0; r < kRecords; ++r) {
      int last = -1;
      for (int j = r; j <= accepted; j += kRecords) last = j;
      const std::string now = Get(key(r));
      const int next = last < 0 ? r : last + kRecords;
      const std::string before = last < 0 ? "name " + std::to_string(r) : value(last);
      if (now != before && !(next == accepted + 1 && now == value(next))) ++wrong;
    }
    EXPECT_EQ(0, wrong) << what << ", " << accepted + 1 << " edits accepted";
    Close();
    EXPECT_NE(std::string::npos, ReadFile(Path()).find(value(accepted))) << what;
    EXPECT_FALSE(Exists(Path("data.tsv.j"))) << what;
  }
}

TEST_F(SnapshotSafety, LeftoversOfOursGoAndOthersStay) {
  Write(kThree);
  Write("half written", "data.tsv.new");
  ASSERT_EQ(noErr, SetTypeAndCreator(File("data.tsv.new"), OzFourCC("TEXT"), kTbxioIdxCreator));
  Write("someone's notes", "data.tsv.new1");
  ASSERT_EQ(1, Open(true));
  EXPECT_FALSE(Exists(Path("data.tsv.new")));
  EXPECT_EQ("someone's notes", ReadFile(Path("data.tsv.new1")));
  ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T("Adze")));
  Close();
  std::vector<std::string> files = dir.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ((std::vector<std::string>{"data.tsv", "data.tsv.new1", "data.tsv.p", "data.tsv.x"}), files);
}

TEST_F(SnapshotSafety, WriteBackKeepsTheFileMode) {
  for (mode_t mode : {mode_t(0640), mode_t(0600), mode_t(0664)}) {
    Write(kThree);
    ASSERT_EQ(0, ::chmod(Path().c_str(), mode));
    ASSERT_EQ(1, Open(true));
    ASSERT_EQ(kTbxioSetDone, Set("A1", "Name", T("Adze" + std::to_string(mode))));
    Close();
    EXPECT_NE(std::string::npos, ReadFile(Path()).find("Adze")) << std::oct << mode;
    EXPECT_EQ(mode, Mode(Path())) << std::oct << mode;
  }
}

// A key length byte of a leaf set above 63, in place, while the index is open. A write-back
// that walks the whole index (changes an earlier session left) stops at it; one that knows
// its session made every change writes them, and the next opening rebuilds the index.
TEST_F(SnapshotSafety, DamagedKeyLengthStopsTheWriteBack) {
  for (bool earlierSession : {true, false}) {
    const std::string what = earlierSession ? "earlier session" : "this session";
    std::remove(Path("data.tsv.x").c_str());
    Write(Catalog(100));
    ASSERT_EQ(1, Open(true, !earlierSession)) << what;
    ASSERT_EQ(kTbxioSetDone, Set("K0050", "Name", T("changed"))) << what;
    ASSERT_EQ(kTbxioSetDone, Set("N0001", "Name", T("created"), true)) << what;
    if (earlierSession) {
      Close();
      ASSERT_EQ(1, Open(true)) << what;
    }
    FileControlHandle fcb = reinterpret_cast<FileControlHandle>(state->index);
    SInt32 page = (*fcb)->treeListCopy.trees[0].root;
    for (;;) {
      SInt32 left;
      ASSERT_EQ(noErr, Read_Record(fcb, page + 2, 4, &left));
      if (left == -1) break;
      page = left;
    }
    const UInt8 longKey = 0xC8;
    ASSERT_EQ(noErr, Write_Record(fcb, page + 6 + 2 * 72 + 8, 1, &longKey));
    const bool stopped = log.Logged(179);
    Close();
    EXPECT_FALSE(Exists(Path("data.tsv.new"))) << what;
    if (earlierSession) {
      EXPECT_TRUE(log.Logged(179)) << what;
      EXPECT_EQ(Catalog(100), ReadFile(Path())) << what;
      continue;
    }
    EXPECT_EQ(stopped, log.Logged(179)) << what;
    const std::string text = ReadFile(Path());
    EXPECT_NE(std::string::npos, text.find("K0050\tchanged\t")) << what;
    EXPECT_NE(std::string::npos, text.find("N0001\tcreated")) << what;
    BTreeCheckReport report;
    EXPECT_EQ(kIndexDamagedForTests, tbxio_checkindex(File(), tuple(), &report)) << what << ": the check finds it";
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << what;
    EXPECT_EQ("changed", Get("K0050")) << what;
    EXPECT_EQ("name 2", Get("K0002")) << what;
    Close();
  }
}

// A build that fails, on reading the text or on writing the index (a full disk as the build
// begins or half way), leaves no index behind, and the next opening builds it whole.
TEST_F(SnapshotSafety, AReadErrorFailsTheOpeningInsteadOfDroppingRecords) {
  Write(Catalog(400));  // several blocks of text
  const struct {
    const char* what;
    void (*arm)(const std::string& text);
    int message;  // 0: whichever step meets the full disk says so
  } cases[] = {
      {"read error", [](const std::string& text) { OzFileInjectError(kOzFileOpRead, ioErr, -1, text.c_str()); }, 168},
      {"disk full", [](const std::string&) { OzFileSetWriteLimit(0); }, 157},
      {"disk full half way", [](const std::string&) { OzFileSetWriteLimit(60000); }, 0},
  };
  for (const auto& c : cases) {
    for (bool writable : {false, true}) {
      const std::string what = std::string(c.what) + (writable ? ", writable" : "");
      for (const char* file : {"data.tsv.x", "data.tsv.p"}) std::remove(Path(file).c_str());
      const size_t logged = log.Messages().size();
      c.arm(Path());
      EXPECT_EQ(0, Open(writable)) << what;
      OzFileResetFaults();
      EXPECT_TRUE(c.message ? log.Logged(c.message) : log.Messages().size() > logged) << what;
      EXPECT_EQ(nullptr, state);
      EXPECT_EQ(std::vector<std::string>{"data.tsv"}, dir.Files()) << what;
      ASSERT_EQ(1, Open(writable)) << what;
      EXPECT_EQ(0, WrongAnswers(400)) << what;
      Close();
    }
  }
}

}  // namespace

// The new text goes to the disk before it replaces the old, and the index's records and its
// word of the new text before that: when either cannot be synced, the old text stays whole,
// nothing is left beside it, the failure is logged, and the edit the index holds is written
// by the next closing.
TEST_F(SnapshotSafety, ANewTextThatCannotBeSyncedReplacesNothing) {
  const struct {
    const char* file;
    SInt16 message;
  } cases[] = {{"data.tsv.new", 179}, {"data.tsv.x", 178}};
  for (const auto& c : cases) {
    Write(kThree);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << c.file;
    ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("4"))) << c.file;
    OzFileInjectError(kOzFileOpFlush, ioErr, -1, Path(c.file).c_str());
    Close();
    OzFileResetFaults();
    EXPECT_EQ(kThree, ReadFile(Path())) << c.file;
    EXPECT_FALSE(Exists(Path("data.tsv.new"))) << c.file;
    EXPECT_TRUE(log.Logged(c.message)) << c.file;
    ASSERT_EQ(1, Open(true)) << c.file;
    EXPECT_EQ("4", Get("B2", "Price")) << c.file;
    Close();
    EXPECT_NE(std::string::npos, ReadFile(Path()).find("B2\tBolt\t4\r")) << c.file << ": " << ReadFile(Path());
  }
}

// Changes a failed write-back left in the index are written back when the next session,
// one that only reads, closes with write-back asked; without it they stay in the index.
TEST_F(SnapshotSafety, AReadingSessionWritesBackWhatAFailedOneLeft) {
  Write(kThree);
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open(true));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("4")));
  OzFileInjectError(kOzFileOpFlush, ioErr, -1, Path("data.tsv.new").c_str());
  Close();
  OzFileResetFaults();
  ASSERT_TRUE(log.Logged(179));
  ASSERT_EQ(kThree, ReadFile(Path()));
  const long failures = log.Count(178) + log.Count(179);
  ASSERT_EQ(1, Open(false, false));
  EXPECT_EQ("4", Get("B2", "Price"));
  Close();
  EXPECT_EQ(kThree, ReadFile(Path())) << "no write-back asked";
  ASSERT_EQ(1, Open(false, true));
  EXPECT_EQ("4", Get("B2", "Price"));
  Close();
  EXPECT_EQ("A1\tAnvil\t10\rB2\tBolt\t4\rC3\tCrank\t7\r", ReadFile(Path()));
  EXPECT_EQ(failures, log.Count(178) + log.Count(179));
  ASSERT_EQ(1, Open(false, true));
  EXPECT_EQ("4", Get("B2", "Price"));
  Close();
  EXPECT_FALSE(Exists(Path("data.tsv.new")));
  EXPECT_FALSE(Exists(Path("data.tsv.x.bak")));
}

// The index's word that it holds changes reaches the disk before a first change can: an
// index that cannot be synced then takes no change, and says so.
TEST_F(SnapshotSafety, AFirstChangeThatCannotBeSyncedIsRefused) {
  Write(kThree);
  std::remove(Path("data.tsv.x").c_str());
  ASSERT_EQ(1, Open(true));
  OzFileInjectError(kOzFileOpFlush, ioErr, -1, Path("data.tsv.x").c_str());
  EXPECT_EQ(kTbxioSetIndexError, Set("B2", "Price", T("4")));
  OzFileResetFaults();
  EXPECT_EQ("2", Get("B2", "Price"));
  Close();
  EXPECT_EQ(kThree, ReadFile(Path()));
  ASSERT_EQ(1, Open(true));
  EXPECT_EQ("2", Get("B2", "Price"));
  ASSERT_EQ(kTbxioSetDone, Set("B2", "Price", T("4")));
  Close();
  EXPECT_EQ("A1\tAnvil\t10\rB2\tBolt\t4\rC3\tCrank\t7\r", ReadFile(Path()));
}

// A text longer than the write-back's window is read through it in turn: records replaced
// on either side of where one window ends and the next begins, and at both ends of the
// text, come out where they were, everything between them as it was, whether the text map
// finds them or the text is read record by record.
TEST_F(SnapshotSafety, ATextLongerThanTheWindowIsWrittenBackWhole) {
  constexpr int kRecords = 70000;  // about 1.6 MB
  const std::string text = Catalog(kRecords);
  const size_t window = size_t(1) << 20;
  // The record the first window ends in, and the one after it.
  int across = 0;
  for (size_t at = 0; at < window; at = text.find('\r', at) + 1) ++across;
  const std::vector<int> edited = {0, across - 1, across, kRecords / 2, kRecords - 1};
  std::string expected;
  for (int i = 0; i < kRecords; ++i) {
    char line[64];
    if (std::find(edited.begin(), edited.end(), i) != edited.end())
      std::snprintf(line, sizeof line, "K%04d\tname %d\tx\r", i, i);
    else
      std::snprintf(line, sizeof line, "K%04d\tname %d\t%d\r", i, i, i % 97);
    expected += line;
  }
  for (const bool withMap : {true, false}) {
    Write(text);
    std::remove(Path("data.tsv.x").c_str());
    ASSERT_EQ(1, Open(true)) << withMap;
    Close();
    if (!withMap) {
      ASSERT_EQ(0, std::remove(Path("data.tsv.p").c_str()));
    }
    ASSERT_EQ(1, Open(true)) << withMap;
    for (int i : edited) {
      char key[16];
      std::snprintf(key, sizeof key, "K%04d", i);
      ASSERT_EQ(kTbxioSetDone, Set(key, "Price", T("x"))) << withMap << " " << key;
    }
    Close();
    EXPECT_TRUE(ReadFile(Path()) == expected) << withMap;
  }
}
