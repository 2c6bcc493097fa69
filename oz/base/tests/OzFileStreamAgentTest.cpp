/*
 * Checks how a file stream agent buffers, positions, opens and closes a file on a mounted scratch
 * volume. Test files are made and inspected through the host's own file streams, so the checks see
 * what has reached the disk and not what the agent still holds. Between those two steps a stream
 * drives the agent, which keeps written bytes until its buffer fills, a seek needs them placed, or
 * it is closed or destroyed. Injected errors, write limits and a hook on delays stand in for full
 * disks and busy files. Those faults are global state, so a test that loops over them resets them
 * after each case.
 */
#include <gtest/gtest.h>

#include <memory>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "oztest/MountedVolume.h"
#include "oztest/Streams.h"
#include "mac/Files.h"
#include "mac/OSUtils.h"
#include "oz/OzFile.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzTextStream.h"

namespace {

// A fresh folder mounted as the volume "Streams" for each test.
class FileAgentTest : public oztest::VolumeTest {
 protected:
  FileAgentTest() : VolumeTest("Streams", "ozfileagent") {}
  // The delay hook is removed first because a test may have installed a lambda that refers to its
  // own local variables, which no longer exist once the test body has returned.
  void TearDown() override {
    OzTicksOnDelay({});
    VolumeTest::TearDown();
  }
  // The result of set is ignored on purpose of the callers' needs: a name that does not exist
  // still gives an OzFile, which the missing-file test then tries to open.
  OzFile File(const char16_t* name) {
    OzFile f;
    f.set(oztest::T(std::u16string(u"Streams:") + name));
    return f;
  }
  // The temporary stream truncates the file and closes it at the end of the statement, so the
  // bytes are on disk before an agent opens it.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(mRoot + "/" + name, std::ios::binary) << bytes;
  }
  std::string Contents(const std::string& name) {
    std::ifstream in(mRoot + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST_F(FileAgentTest, KeepsAFullBufferLessOneByteAndWrites512AtOnce) {
  Write("out.txt", "");
  OzFileStreamAgent agent;
  agent.open(File(u"out.txt"), kOzPermWrite, 0);
  ASSERT_EQ(agent.GetLastError(), noErr);
  OzStream s(&agent, kOzStreamBinary);
  // 511 bytes stay in memory and the file remains empty. The 512th byte sends all 512 out in one
  // write, and the 513th waits in the buffer until close.
  for (int i = 0; i < 511; ++i) s.put('a' + i % 26);
  EXPECT_EQ(Contents("out.txt").size(), 0u);
  s.put('!');
  EXPECT_EQ(Contents("out.txt").size(), 512u);
  s.put('z');
  EXPECT_EQ(agent.close(), noErr);
  std::string got = Contents("out.txt");
  ASSERT_EQ(got.size(), 513u);
  EXPECT_EQ(got[511], '!');
  EXPECT_EQ(got[512], 'z');
}

TEST_F(FileAgentTest, PendingBytesLandWhereTheyWereWrittenBeforeASeek) {
  struct Case {
    const char* name;
    int32_t offset;
    uint16_t origin;
    int32_t mark;       // where the seek lands
    std::string after;  // the file after writing "X" at the new mark and closing
  } cases[] = {
      {"back to the start", 0, kOzSeekBeg, 0, "Xbc"},
      {"into the written bytes", 1, kOzSeekBeg, 1, "aXc"},
      {"from the end they make", -1, kOzSeekEnd, 2, "abX"},
      {"back from the current position", -2, kOzSeekCur, 1, "aXc"},
  };
  // Every case starts with "abc" still unwritten. The seek has to put those bytes in the file
  // first: the end is at 3 only if they count, so -1 from the end gives 2, and -2 from the current
  // position 3 gives 1.
  for (const Case& c : cases) {
    Write("out.txt", "");
    OzFileStreamAgent agent;
    agent.open(File(u"out.txt"), kOzPermWrite, 0);
    OzStream s(&agent, kOzStreamBinary);
    for (char b : std::string("abc")) s.put(b);
    EXPECT_EQ(s.tellg(), 3) << c.name;  // the buffered bytes count
    EXPECT_EQ(s.seekg(c.offset, c.origin), c.mark) << c.name;
    s.put('X');
    EXPECT_EQ(agent.close(), noErr) << c.name;
    EXPECT_EQ(Contents("out.txt"), c.after) << c.name;
  }
  // Bytes that cannot be written before the seek fail it.
  Write("out.txt", "");
  OzFileStreamAgent agent;
  agent.open(File(u"out.txt"), kOzPermWrite, 0);
  OzStream s(&agent, kOzStreamBinary);
  s.put('a');
  // The fault is set after the put, so it hits the write that the seek itself starts. The seek
  // then reports -1 instead of moving on and losing the byte.
  OzFileInjectError(kOzFileOpWrite, ioErr);
  EXPECT_EQ(s.seekg(0, kOzSeekBeg), -1);
  EXPECT_EQ(agent.GetLastError(), ioErr);
}

TEST_F(FileAgentTest, DestructorWritesWhatIsPending) {
  // The old text is longer than the new one, so a tail of it would remain if opening for writing
  // did not empty the file.
  Write("out.txt", "old contents that are longer");
  {
    OzFileStreamAgent agent(kOzTextEncodingUTF8);
    agent.open(File(u"out.txt"), kOzPermWrite, 0);
    OzTextStream s(&agent, kOzStreamBinary);
    // The agent's encoding decides the bytes: U+00E9 goes in as one UTF-16 unit and comes out as
    // the two UTF-8 bytes C3 A9. No close is called, so the end of the block must both write them
    // and close the fork.
    for (UniChar u : oztest::T(u"caf\u00E9")) s.put(u);
  }
  EXPECT_EQ(Contents("out.txt"), "caf\xC3\xA9");
  EXPECT_EQ(OzFileOpenForkCount(), 0);
}

TEST_F(FileAgentTest, AFailedWriteIsReportedAfterClose) {
  struct Case {
    const char* name;
    int bytes;
    bool limit;  // a short write (disk full) rather than an injected error
    OSErr err;
  } cases[] = {
      {"disk full at close", 300, true, dskFulErr},
      {"disk full at the 512th byte", 600, true, dskFulErr},
      {"I/O error at close", 10, false, ioErr},
  };
  for (const Case& c : cases) {
    Write("out.txt", "");
    OzFileStreamAgent agent;
    agent.open(File(u"out.txt"), kOzPermWrite, 0);
    // The faults are set after the open, so that they affect the agent's writes alone.
    if (c.limit) OzFileSetWriteLimit(100, c.err);
    else OzFileInjectError(kOzFileOpWrite, c.err);
    OzStream s(&agent, kOzStreamBinary);
    for (int i = 0; i < c.bytes; ++i) s.put('x');
    // The stream learns of the failure early only if the buffer filled. With 600 bytes the write
    // at the 512th byte fails, while 300 or 10 bytes are still pending and the stream looks fine
    // until close.
    EXPECT_EQ(s.bad(), c.bytes >= 512) << c.name;
    EXPECT_EQ(agent.close(), c.err) << c.name;
    EXPECT_EQ(agent.GetLastError(), c.err) << c.name;
    // Without the reset, the 100-byte limit would carry over into the next case.
    OzFileResetFaults();
  }
}

// A retry waits 60 ticks, one second. Two failures before success cost 120 ticks. Three failures
// with 2 retries use up the first attempt and both retries, so the error stands after the same 120
// ticks. A missing file is not a busy one and is reported without waiting.
TEST_F(FileAgentTest, BusyFilesAreRetriedOncePerSecond) {
  struct Case {
    OSErr err;
    int busy;  // opens that fail
    int32_t retries;
    OSErr result;
    UInt32 ticks;  // waited
  } cases[] = {
      {opWrErr, 2, 30, noErr, 120},
      {permErr, 1, 1, noErr, 60},
      {opWrErr, 3, 2, opWrErr, 120},
      {fnfErr, 1, 30, fnfErr, 0},
  };
  Write("data.txt", "abc");
  for (const Case& c : cases) {
    OzFileInjectError(kOzFileOpOpen, c.err, c.busy);
    UInt32 before = TickCount();
    OzFileStreamAgent agent;
    agent.open(File(u"data.txt"), kOzPermRead, c.retries);
    EXPECT_EQ(agent.GetLastError(), c.result) << "error " << c.err;
    EXPECT_EQ(agent.IsOpen(), c.result == noErr);
    EXPECT_EQ(TickCount() - before, c.ticks) << "error " << c.err;
    OzFileResetFaults();
  }
}

TEST_F(FileAgentTest, AWriterThatLetsGoIsWaitedFor) {
  Write("data.txt", "abc");
  OzFile file = File(u"data.txt");
  SInt16 other = 0;
  // This fork plays the other program: while it is open for writing, the agent's open for reading
  // and writing finds the file busy.
  ASSERT_EQ(file.OpenDF(kOzPermWrite, other), noErr);
  int delays = 0;
  // The hook runs when the agent waits between attempts. The second wait closes the other fork, so
  // the third attempt succeeds and exactly two delays are counted.
  OzTicksOnDelay([&](UInt32) {
    if (++delays == 2) FSCloseFork(other);
  });
  OzFileStreamAgent agent;
  agent.open(file, kOzPermReadWrite, 30);
  EXPECT_EQ(agent.GetLastError(), noErr);
  EXPECT_EQ(delays, 2);
  OzStream s(&agent, kOzStreamBinary);
  EXPECT_EQ(s.get(), 'a');
}

// Writing alone empties the file, while reading and writing together keeps it, so "XY" replaces
// the first two letters of "hello". The append and at-end modes keep the contents and start at 5.
TEST_F(FileAgentTest, OpenModesKeepOrEmptyTheFile) {
  struct Case {
    uint32_t mode;
    int32_t at;         // the position right after opening
    std::string after;  // the file after writing "XY" (when the mode writes) and closing
  } cases[] = {
      {kOzOpenRead, 0, "hello"},
      {kOzOpenWrite, 0, "XY"},
      {kOzOpenRead | kOzOpenWrite, 0, "XYllo"},  // reading and writing keeps the contents
      {kOzOpenWrite | kOzOpenAppend, 5, "helloXY"},
      {kOzOpenWrite | kOzOpenAtEnd, 5, "helloXY"},
      {kOzOpenRead | kOzOpenWrite | kOzOpenAppend, 5, "helloXY"},
  };
  for (const Case& c : cases) {
    Write("data.txt", "hello");
    OzFileStreamAgent agent;
    agent.fileopen(File(u"data.txt"), c.mode, 0);
    ASSERT_EQ(agent.GetLastError(), noErr) << "mode " << c.mode;
    OzStream s(&agent, kOzStreamBinary);
    EXPECT_EQ(s.tellg(), c.at) << "mode " << c.mode;
    if (c.mode & (kOzOpenWrite | kOzOpenAppend)) {
      s.put('X');
      s.put('Y');
    }
    EXPECT_EQ(agent.close(), noErr);
    EXPECT_EQ(Contents("data.txt"), c.after) << "mode " << c.mode;
  }
  // A control file opened to read and write is read whole.
  Write("batch.tbc", "request");
  OzFileStreamAgent agent;
  agent.fileopen(File(u"batch.tbc"), kOzOpenRead | kOzOpenWrite, 0);
  OzStream s(&agent, kOzStreamBinary);
  char text[16];
  // The delimiter -1 matches no byte, so getline runs to the end of the file. The 7 characters and
  // the terminator fit in the 16 bytes.
  s.getline(text, 16, -1);
  EXPECT_STREQ(text, "request");
  // Bytes written after reading go where reading stopped, not after the block read.
  Write("data.txt", "hello");
  OzFileStreamAgent both;
  both.fileopen(File(u"data.txt"), kOzOpenRead | kOzOpenWrite, 0);
  OzStream rw(&both, kOzStreamBinary);
  EXPECT_EQ(rw.get(), 'h');
  EXPECT_EQ(rw.get(), 'e');
  // The first get has buffered all of "hello", but the reader stands at 2. The X replaces the
  // first l there, the position becomes 3, and the next get must return the second l from the
  // file.
  rw.put('X');
  EXPECT_EQ(rw.tellg(), 3);
  EXPECT_EQ(rw.get(), 'l');
  EXPECT_EQ(both.close(), noErr);
  EXPECT_EQ(Contents("data.txt"), "heXlo");
}

TEST_F(FileAgentTest, ReadsSeeksAndStepsBackAcrossBuffers) {
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += char('A' + i % 23);
  Write("big.txt", bytes);
  OzFileStreamAgent agent;
  agent.open(File(u"big.txt"), kOzPermRead, 0);
  OzStream s(&agent, kOzStreamBinary);
  std::string got;
  // 513 reads take the whole first buffer of 512 and one byte of the second, so the two ungets
  // below cross the border between them.
  for (int i = 0; i < 513; ++i) got += char(s.get());
  EXPECT_EQ(s.tellg(), 513);
  s.unget();
  s.unget();  // before the second buffer: stepped back through the file
  EXPECT_EQ(s.tellg(), 511);
  EXPECT_EQ(s.get(), bytes[511]);
  EXPECT_EQ(s.get(), bytes[512]);
  // The two bytes stepped over were read again without being added to got, so reading resumes at
  // 513 and got ends up as the whole file, with nothing doubled or skipped.
  for (int32_t c; (c = s.get()) != -1;) got += char(c);
  EXPECT_EQ(got, bytes);
  // The loop ran into the end, and seeks are refused until that state is cleared.
  s.clear();
  EXPECT_EQ(s.seekg(1000, kOzSeekBeg), 1000);
  EXPECT_EQ(s.get(), bytes[1000]);
  // The get at 1000 moved the position to 1001, so 500 back is 501, whatever the agent has read
  // ahead.
  EXPECT_EQ(s.seekg(-500, kOzSeekCur), 501);
  EXPECT_EQ(s.get(), bytes[501]);
  EXPECT_EQ(s.seekg(-1, kOzSeekEnd), 1499);
  EXPECT_EQ(s.get(), bytes[1499]);

  tstring name;
  agent.GetStreamName(name);
  EXPECT_EQ(oztest::U(name), u"Streams:big.txt");
  OzFile same;
  agent.GetStreamFile(same);
  EXPECT_TRUE(same.isequal(File(u"big.txt")));
  agent.close();
  // The same object is reused, so the empty name shows that a closed agent replaces the file it
  // was given and does not leave the earlier one in it.
  agent.GetStreamFile(same);
  tstring none;
  same.GetFileName(none);
  EXPECT_EQ(none.length(), 0u);
}

TEST_F(FileAgentTest, AnAgentOverAnOpenForkLeavesItOpen) {
  Write("data.txt", "xyz");
  SInt16 refNum = 0;
  ASSERT_EQ(File(u"data.txt").OpenDF(kOzPermReadWrite, refNum), noErr);
  // An agent made from a fork number starts at the fork's current position, not at 0, so the first
  // byte read is y.
  ASSERT_EQ(FSSetForkPosition(refNum, fsFromStart, 1), noErr);
  {
    OzFileStreamAgent agent(refNum);
    OzStream s(&agent, kOzStreamBinary);
    EXPECT_EQ(s.tellg(), 1);
    EXPECT_EQ(s.get(), 'y');
  }
  EXPECT_EQ(OzFileOpenForkCount(), 1);
  {
    // The mark is set again because the first agent's reading ahead may have moved it. Position 3
    // is the end of "xyz", so the new byte is appended.
    ASSERT_EQ(FSSetForkPosition(refNum, fsFromStart, 3), noErr);
    OzFileStreamAgent agent(refNum);
    OzStream s(&agent, kOzStreamBinary);
    s.put('!');
  }
  // The agent did not open this fork and so does not close it. It must be gone before the test
  // does, because its pending byte is written as it is destroyed.
  FSCloseFork(refNum);
  EXPECT_EQ(Contents("data.txt"), "xyz!");
}

TEST_F(FileAgentTest, AMissingFileLeavesTheAgentClosed) {
  OzFileStreamAgent agent;
  agent.open(File(u"missing.txt"), kOzPermRead, 5);
  EXPECT_EQ(agent.GetLastError(), fnfErr);
  EXPECT_FALSE(agent.IsOpen());
  OzTextStream s(&agent, kOzStreamText);
  EXPECT_EQ(s.get(), -1);
  // The failed get has left the stream in a failed state, which is cleared so that the put can be
  // tried at all.
  s.clear();
  s.put('a');
  EXPECT_EQ(agent.close(), fnfErr);  // what was written went nowhere, and close says so
}
