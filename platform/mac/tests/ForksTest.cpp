// Fork I/O: reads and writes at offsets, the mark, end of file, the one-writer rule and the
// injectable faults.
#include "FilesTestSupport.h"
#include "mac/OSUtils.h"
#include "oztest/OtherProcess.h"

namespace {

class ForksTest : public OzVolumeTest {
 protected:
  // The expected result is checked here, so a call made just to see an open refused can drop the
  // number.
  FSIORefNum Open(const std::string& rel, SInt8 perm, OSErr expect = noErr) {
    FSRef r = Ref(rel);
    FSIORefNum ref = 0;
    EXPECT_EQ(FSOpenFork(&r, 0, nullptr, perm, &ref), expect) << rel;
    return ref;
  }
};

TEST_F(ForksTest, ReadWriteAtOffsetsAndMark) {
  WriteFile("a", "");
  FSIORefNum f = Open("a", fsRdWrPerm);
  ByteCount n = 0;
  EXPECT_EQ(FSWriteFork(f, fsFromStart, 0, 6, "abcdef", &n), noErr);
  EXPECT_EQ(n, 6u);
  // Overwrites in the middle: "abcdef" becomes "abXYef", and the mark moves to 2 + 2 = 4, from
  // where the next read takes "ef".
  EXPECT_EQ(FSWriteFork(f, fsFromStart, 2, 2, "XY", &n), noErr);
  SInt64 pos = 0;
  EXPECT_EQ(FSGetForkPosition(f, &pos), noErr);
  EXPECT_EQ(pos, 4);
  char buf[16] = {};
  EXPECT_EQ(FSReadFork(f, fsAtMark, 0, 2, buf, &n), noErr);
  EXPECT_EQ(std::string(buf, n), "ef");
  // Past the end: what there is, and eofErr.
  EXPECT_EQ(FSReadFork(f, fsFromLEOF, -3, 10, buf, &n), eofErr);
  EXPECT_EQ(std::string(buf, n), "Yef");
  EXPECT_EQ(FSSetForkPosition(f, fsFromStart, 100), eofErr);
  EXPECT_EQ(FSGetForkPosition(f, &pos), noErr);
  EXPECT_EQ(pos, 6);
  // The refused move to 100 left the mark at 6, and 6 - 7 is before the start. That is posErr,
  // where a place past the end is eofErr.
  EXPECT_EQ(FSSetForkPosition(f, fsFromMark, -7), posErr);
  // Shrinking pulls the mark back; growing zero-fills.
  EXPECT_EQ(FSSetForkSize(f, fsFromStart, 3), noErr);
  EXPECT_EQ(FSGetForkPosition(f, &pos), noErr);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(FSSetForkSize(f, fsFromStart, 5), noErr);
  SInt64 size = 0;
  EXPECT_EQ(FSGetForkSize(f, &size), noErr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(FSCloseFork(f), noErr);
  // The length is given because a string made from the literal alone would end at the first zero
  // byte.
  EXPECT_EQ(ReadFile("a"), std::string("abX\0\0", 5));
  EXPECT_EQ(FSCloseFork(f), rfNumErr);
  EXPECT_EQ(OzFileOpenForkCount(), 0);
}

TEST_F(ForksTest, ClassicCallsShareTheMark) {
  WriteFile("c", "hello");
  FSIORefNum f = Open("c", fsRdWrPerm);
  SInt32 eof = 0, pos = 0, count = 3;
  EXPECT_EQ(GetEOF(f, &eof), noErr);
  EXPECT_EQ(eof, 5);
  char buf[8] = {};
  // The count goes in as the bytes wanted and comes out as the bytes moved, so it is set again
  // before the next calls.
  EXPECT_EQ(FSRead(f, &count, buf), noErr);
  EXPECT_EQ(std::string(buf, 3), "hel");
  EXPECT_EQ(GetFPos(f, &pos), noErr);
  EXPECT_EQ(pos, 3);
  count = 4;
  // Writing starts at 3, where the read stopped: "hel" and "p me" make 7 bytes. The read of 8 from
  // the start therefore gives 7 and eofErr.
  EXPECT_EQ(FSWrite(f, &count, "p me"), noErr);
  EXPECT_EQ(SetFPos(f, fsFromStart, 0), noErr);
  count = 8;
  EXPECT_EQ(FSRead(f, &count, buf), eofErr);
  EXPECT_EQ(std::string(buf, size_t(count)), "help me");
  EXPECT_EQ(SetEOF(f, 4), noErr);
  EXPECT_EQ(GetEOF(f, &eof), noErr);
  EXPECT_EQ(eof, 4);
  EXPECT_EQ(FSClose(f), noErr);
  EXPECT_EQ(ReadFile("c"), "help");
}

TEST_F(ForksTest, OneWriterRule) {
  WriteFile("w", "x");
  FSIORefNum w = Open("w", fsRdWrPerm);
  Open("w", fsWrPerm, opWrErr);
  Open("w", fsRdWrShPerm, opWrErr);
  FSIORefNum r = Open("w", fsRdPerm);  // readers may come in
  ByteCount n;
  EXPECT_EQ(FSWriteFork(r, fsAtMark, 0, 1, "y", &n), wrPermErr);
  FSIORefNum cur = Open("w", fsCurPerm);  // falls back to reading
  EXPECT_EQ(FSWriteFork(cur, fsAtMark, 0, 1, "y", &n), wrPermErr);
  FSClose(cur);
  FSClose(r);
  FSClose(w);
  // The exclusive writer had to be closed first. Shared writers admit one another but still keep
  // an exclusive one out.
  FSIORefNum s1 = Open("w", fsRdWrShPerm);
  FSIORefNum s2 = Open("w", fsRdWrShPerm);
  Open("w", fsRdWrPerm, opWrErr);
  FSClose(s1);
  FSClose(s2);
  // A locked file opens for reading only.
  FSCatalogInfo info{};
  info.nodeFlags = kFSNodeLockedMask;
  FSRef ref = Ref("w");
  ASSERT_EQ(FSSetCatalogInfo(&ref, kFSCatInfoNodeFlags, &info), noErr);
  Open("w", fsRdWrPerm, permErr);
  FSClose(Open("w", fsRdPerm));
  EXPECT_EQ(OzFileOpenForkCount(), 0);
}

// Another process's forks count as this one's do: a writer there keeps writers here out and
// its file from being deleted; readers there keep nobody out.
TEST_F(ForksTest, OneWriterRuleHoldsAcrossProcesses) {
  // A row gives the permission held by the other process, then the results wanted here for an
  // exclusive open, a shared open and a delete.
  const struct {
    SInt8 there;
    OSErr write, shared, erase;
  } cases[] = {{fsRdWrPerm, opWrErr, opWrErr, fBsyErr},
               {fsRdWrShPerm, opWrErr, noErr, fBsyErr},
               {fsRdPerm, noErr, noErr, noErr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.there));
    WriteFile("w", "x");
    oztest::OtherProcess other([&] {
      FSRef r = Ref("w");
      FSIORefNum ref = 0;
      return FSOpenFork(&r, 0, nullptr, c.there, &ref) == noErr;
    });
    // The other process must have its fork open before anything is tried here, and it keeps it
    // until Release.
    ASSERT_TRUE(other.Holds());
    FSClose(Open("w", fsRdWrPerm, c.write));
    FSClose(Open("w", fsRdWrShPerm, c.shared));
    FSClose(Open("w", fsRdPerm));
    FSIORefNum cur = Open("w", fsCurPerm);
    ByteCount n = 0;
    // fsCurPerm gives a writable fork when no writer is in the way and a read-only one otherwise,
    // so the write shows which was granted.
    EXPECT_EQ(FSWriteFork(cur, fsAtMark, 0, 1, "y", &n), c.write == noErr ? noErr : wrPermErr);
    FSClose(cur);
    FSRef ref = Ref("w");
    EXPECT_EQ(FSDeleteObject(&ref), c.erase);
    EXPECT_TRUE(other.Release());
    // Where the delete was refused the file is still there, so it is deleted now that the other
    // process has let go.
    if (c.erase != noErr) {
      FSClose(Open("w", fsRdWrPerm));  // free again once the other process closed it
      ref = Ref("w");
      EXPECT_EQ(FSDeleteObject(&ref), noErr);
    }
  }
  EXPECT_EQ(OzFileOpenForkCount(), 0);
}

TEST_F(ForksTest, FoldersAndOtherForksDoNotOpen) {
  MakeDir("d");
  Open("d", fsRdPerm, notAFileErr);
  WriteFile("f", "");
  FSRef r = Ref("f");
  HFSUniStr255 rsrc;
  FSGetResourceForkName(&rsrc);
  FSIORefNum ref;
  // The file exists and the fork's name is the proper one, so the error is about the fork and not
  // the file.
  EXPECT_EQ(FSOpenFork(&r, rsrc.length, rsrc.unicode, fsRdPerm, &ref), errFSForkNotFound);
}

TEST_F(ForksTest, InjectedBusyOpenFreesLater) {
  WriteFile("b", "x");
  // The fault is bound to one path and counts down: two opens fail and the third succeeds. A count
  // of -1 does not run out.
  OzFileInjectError(kOzFileOpOpen, opWrErr, 2, P("b").c_str());
  Open("b", fsRdPerm, opWrErr);
  Open("b", fsRdPerm, opWrErr);
  FSClose(Open("b", fsRdPerm));
  // Another file is not affected; a permanent fault stays until reset.
  WriteFile("o", "x");
  OzFileInjectError(kOzFileOpOpen, permErr, -1, P("o").c_str());
  for (int i = 0; i < 3; ++i) Open("o", fsRdPerm, permErr);
  OzFileResetFaults();
  FSClose(Open("o", fsRdPerm));
}

TEST_F(ForksTest, ShortWriteAndDiskFull) {
  WriteFile("s", "");
  FSIORefNum f = Open("s", fsRdWrPerm);
  // The limit of 5 is shared by the writes: 3 bytes go through, then 2 of the next 4, reported in
  // the count beside the error, then none. Growing the fork is held to it too.
  OzFileSetWriteLimit(5);
  ByteCount n = 0;
  EXPECT_EQ(FSWriteFork(f, fsAtMark, 0, 3, "abc", &n), noErr);
  EXPECT_EQ(FSWriteFork(f, fsAtMark, 0, 4, "defg", &n), dskFulErr);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(FSWriteFork(f, fsAtMark, 0, 1, "h", &n), dskFulErr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(FSSetForkSize(f, fsFromStart, 100), dskFulErr);
  OzFileResetFaults();
  // The limit is lifted first, so that the error seen is the injected one. With no count given a
  // fault strikes once, as the two flushes show.
  OzFileInjectError(kOzFileOpWrite, ioErr);
  SInt32 count = 1;
  EXPECT_EQ(FSWrite(f, &count, "i"), ioErr);
  EXPECT_EQ(count, 0);
  OzFileInjectError(kOzFileOpFlush, ioErr);
  EXPECT_EQ(FSFlushFork(f), ioErr);
  EXPECT_EQ(FSFlushFork(f), noErr);
  FSClose(f);
  // "abc" and the "de" that still fitted; the failed write of "i" left nothing behind.
  EXPECT_EQ(ReadFile("s"), "abcde");
}

TEST_F(ForksTest, FlushVolAndForkOwner) {
  WriteFile("v", "");
  FSIORefNum f = Open("v", fsRdWrPerm);
  EXPECT_EQ(FlushVol(nullptr, mVol), noErr);
  EXPECT_EQ(FlushVol(PStr("Test:"), 0), noErr);
  EXPECT_EQ(FlushVol(PStr("NoSuchVolume"), 0), nsvErr);
  FSRef owner, expected = Ref("v");
  EXPECT_EQ(FSGetForkCBInfo(f, 0, nullptr, nullptr, nullptr, &owner, nullptr), noErr);
  EXPECT_EQ(FSCompareFSRefs(&owner, &expected), noErr);
  // The open fork keeps the volume busy, so it has to be closed before the volume can be
  // unmounted.
  EXPECT_EQ(OzUnmountVolume(mVol), fBsyErr);
  FSClose(f);
}

}  // namespace
