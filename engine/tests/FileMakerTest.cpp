// The FileMaker data source against the FileMaker substitute, started as a child process
// under the signatures a test asks for and stopped at the end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/tbxio.h"
#include "engine/tbxio_fm.h"

namespace {

using oztest::A;
using oztest::Loaded;
using oztest::PStr;
using oztest::T;

// Runs the peer program with these arguments; `wait` false keeps it running (as a server,
// until it said "ready") and returns its id.
pid_t Peer(const std::vector<std::string>& args, bool wait) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    std::vector<char*> argv{const_cast<char*>(TBX_FILEMAKER_PEER)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  int status = 0;
  if (wait) {
    char buf[512];
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
    ::close(out[0]);
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  char line[16] = {};
  ssize_t n = ::read(out[0], line, 6);
  ::close(out[0]);
  if (n != 6 || std::string(line, 6) != "ready\n") {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return pid;
}

class FileMaker : public ::testing::Test {
 protected:
  void SetUp() override {
    oztest::OpenEngineTexts();
    ::setenv("OZ_AE_RUN_DIR", mRun.path().c_str(), 1);
    ASSERT_EQ(Peer({"create", mData.path(), "Items", "Code", "Name", "Tags"}, true), 0);
    ASSERT_EQ(Peer({"add", mData.path(), "Items", "Code=A1", "Name=Lamp\nwith\vbreaks", "Tags=a;b"}, true), 0);
    ASSERT_EQ(Peer({"add", mData.path(), "Items", "Code=D2", "Name=first"}, true), 0);
    ASSERT_EQ(Peer({"add", mData.path(), "Items", "Code=D2", "Name=second"}, true), 0);
    ASSERT_TRUE(tbxio_createstatefilemaker(&mState, 0, mLog.log()));
  }
  void TearDown() override {
    tbxio_deletestate(&mState, nullptr, nullptr);
    for (pid_t pid : mPeers) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    ::unsetenv("OZ_AE_RUN_DIR");
  }
  void Start(const std::vector<std::string>& signatures, bool refuse = false) {
    std::vector<std::string> args{"serve", "--folder", mData.path(), "--log", mData.path() + "/events"};
    for (const std::string& s : signatures) args.insert(args.end(), {"--signature", s});
    if (refuse) args.push_back("--refuse");
    pid_t pid = Peer(args, false);
    ASSERT_GT(pid, 0);
    mPeers.push_back(pid);
  }
  std::vector<std::string> Events() {
    std::ifstream in(mData.path() + "/events");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove((mData.path() + "/events").c_str());
    return lines;
  }
  SInt16 Get(tbxio_state* s, const std::string& key, const std::string& field, tstring* value, int32_t sub = -1) {
    mError = 0;
    return tbxio_getfieldwithkey(value, &mError, mText, PStr(key), PStr(field), sub, s, mDd.tuple);
  }
  SInt16 Set(tbxio_state* s, const std::string& key, const std::string& field, const tstring& value, int32_t sub,
             bool create) {
    mError = 0;
    return tbxio_setfieldwithkey(nullptr, &mError, mText, &value, PStr(key), PStr(field), sub, nullptr, s, mDd.tuple,
                                 create);
  }

  oztest::TempFolder mRun, mData;
  oztest::LogCapture mLog;
  Loaded mDd{"\tCode[K]\tName[D\"Items\"]\tTags[D\"Items\" R\";\"]\tNowhere[D\"Absent\"]\r"};
  tbxio_state* mState = nullptr;
  std::vector<pid_t> mPeers;
  int32_t mError = 0;
  Str255 mText;
};

TEST_F(FileMaker, NobodyAnswersUnderAnySignature) {
  tbxio_state* runtime = nullptr;
  ASSERT_TRUE(tbxio_createstatefilemaker(&runtime, 1, mLog.log()));
  EXPECT_EQ(runtime->kind, kTbxioFileMakerRuntime);
  struct Case {
    tbxio_state* state;
    OSType first, last;
  } cases[] = {{mState, OzFourCC("FMP5"), OzFourCC("FMP3")}, {runtime, OzFourCC("UFS5"), OzFourCC("UFSR")}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.state->fmruntime ? c.state->fmruntimesignature : c.state->fmsignature, c.first);
    tstring value;
    EXPECT_EQ(Get(c.state, "A1", "Name", &value), kTbxioGetFileMakerError);
    EXPECT_EQ(mError, procNotFound);
    EXPECT_EQ(c.state->fmattempts, 3);  // FMP5, FMP7, FMP3 (UFS5, UFS7, UFSR)
    EXPECT_EQ(c.state->fmruntime ? c.state->fmruntimesignature : c.state->fmsignature, c.last);
  }
  // Not running at all under the three: the not-running text of the kind.
  Start({"FMP5", "FMP7", "FMP3", "UFS5", "UFS7", "UFSR"}, true);
  tstring value;
  EXPECT_EQ(Get(mState, "A1", "Name", &value), kTbxioGetFileMakerError);
  EXPECT_EQ(mError, connectionInvalid);
  EXPECT_EQ(oztest::P(mText), "FileMaker Pro\xA8 not running.");
  EXPECT_EQ(Set(runtime, "A1", "Name", T("x"), 0, false), kTbxioSetFileMakerError);
  EXPECT_EQ(mError, connectionInvalid);
  EXPECT_EQ(oztest::P(mText), "FileMaker Pro\xA8 runtime not running.");
  tbxio_deletestate(&runtime, nullptr, nullptr);
}

TEST_F(FileMaker, TheSignatureThatAnswersIsKept) {
  Start({"FMP7"});
  tstring value;
  EXPECT_EQ(Get(mState, "D2", "Name", &value), 0) << oztest::P(mText);
  EXPECT_EQ(mState->fmattempts, 2);
  EXPECT_EQ(mState->fmsignature, OzFourCC("FMP7"));
  EXPECT_EQ(mState->fmruntimesignature, OzFourCC("UFS7"));
  EXPECT_EQ(Get(mState, "A1", "Tags", &value, 1), 0);
  EXPECT_EQ(mState->fmattempts, 1);
  EXPECT_EQ(A(value), "a");
}

TEST_F(FileMaker, ReadsAndWritesCellsOfRows) {
  Start({"FMP5"});
  tstring value;
  // Line feeds and vertical tabs come back as CR; several rows of a key: the first.
  EXPECT_EQ(Get(mState, "A1", "Name", &value), 0) << oztest::P(mText);
  EXPECT_EQ(A(value), "Lamp\rwith\rbreaks");
  EXPECT_EQ(Get(mState, "D2", "Name", &value), 0);
  EXPECT_EQ(A(value), "first");
  Events();
  // Writing sets every row of the key; a character Mac Roman lacks goes as its code.
  EXPECT_EQ(Set(mState, "D2", "Name", T("snow \xE2\x98\x83 \xC3\xA9"), 0, false), 0) << oztest::P(mText);
  EXPECT_EQ(Events(), std::vector<std::string>{"setd ----=cell \"Name\" of row where cell \"Code\" of it = \"D2\" of "
                                               "document \"Items\" of application data=\"snow <0x2603> \x8E\""});
  EXPECT_EQ(Get(mState, "D2", "Name", &value), 0);
  EXPECT_EQ(A(value), "snow <0x2603> \xC3\xA9");
  ASSERT_EQ(Peer({"show", mData.path(), "Items"}, true), 0);
  // A sub-field written as it stands is not sent, as an extract of an unchanged link does:
  // the list would set the field's repetitions, and a;b come back as a CR b.
  Events();
  EXPECT_EQ(Set(mState, "A1", "Tags", T("b"), 2, false), 0) << oztest::P(mText);
  EXPECT_EQ(Events().size(), 1u);  // the read of the current value
  EXPECT_EQ(Get(mState, "A1", "Tags", &value, 1), 0);
  EXPECT_EQ(A(value), "a");
  // A sub-field goes as the list of the new value's pieces.
  Events();
  EXPECT_EQ(Set(mState, "A1", "Tags", T("x"), 2, false), 0) << oztest::P(mText);
  std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].substr(0, 4), "getd");
  EXPECT_NE(events[1].find("data={\"a\", \"x\"}"), std::string::npos) << events[1];
  // No row of the key: with create, made in the database, its key set, then the field.
  EXPECT_EQ(Set(mState, "N9", "Name", T("new"), 0, false), kTbxioSetFileMakerError);
  EXPECT_EQ(mError, -1728);
  Events();
  EXPECT_EQ(Set(mState, "N9", "Name", T("new"), 0, true), 0) << oztest::P(mText);
  events = Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].substr(0, 4), "doex");
  EXPECT_EQ(events[1], "crel kocl='crow' insh=document \"Items\" of application");
  EXPECT_EQ(events[2].substr(0, 4), "setd");
  EXPECT_NE(events[2].find("data=\"N9\""), std::string::npos) << events[2];
  EXPECT_NE(events[3].find("data=\"new\""), std::string::npos) << events[3];
  EXPECT_EQ(Get(mState, "N9", "Name", &value), 0);
  EXPECT_EQ(A(value), "new");
  // FileMaker's own errors come back with their text.
  EXPECT_EQ(Get(mState, "Z0", "Name", &value), kTbxioGetFileMakerError);
  EXPECT_EQ(mError, -1728);
  EXPECT_EQ(Get(mState, "A1", "Nowhere", &value), kTbxioGetFileMakerError);
  EXPECT_NE(oztest::P(mText).find("Absent"), std::string::npos) << oztest::P(mText);
}

// The substitute's command line speaks UTF-8 and keeps Mac Roman, as the events carry it; an
// add that cannot be made whole adds nothing.
TEST_F(FileMaker, TheCommandLineKeepsWhatTheEventsRead) {
  ASSERT_EQ(Peer({"add", mData.path(), "Items", "Code=E\xC3\xA9", "Name=D\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC"}, true), 0);
  EXPECT_EQ(Peer({"add", mData.path(), "Items", "Code=F1", "Colour=red"}, true), 1);
  EXPECT_EQ(Peer({"add", mData.path(), "Items", "Code=F2", "Name=snow \xE2\x98\x83"}, true), 1);
  EXPECT_EQ(Peer({"add", mData.path(), "Items", "Code=F3", "Name=\xFF"}, true), 1);
  Start({"FMP5"});
  tstring value;
  EXPECT_EQ(Get(mState, "E\x8E", "Name", &value), 0) << oztest::P(mText);  // the key in Mac Roman
  EXPECT_EQ(A(value), "D\xC3\xA9j\xC3\xA0 vu \xE2\x82\xAC");
  for (const char* key : {"F1", "F2", "F3"}) {
    EXPECT_EQ(Get(mState, key, "Code", &value), kTbxioGetFileMakerError) << key;
    EXPECT_EQ(mError, -1728) << key;
  }
}

TEST(FileMakerData, CharactersWithoutAByteGoAsTheirCode) {
  struct Case {
    std::string in, out;
  } cases[] = {{"plain", "plain"}, {"\xE2\x98\x83", "<0x2603>"}, {"\xF0\x9F\x98\x80!", "<0x1F600>!"},
               {"\xC3\xA9\xE2\x82\xAC", "\x8E\xDB"}, {"", ""}};
  for (const Case& c : cases) {
    tstring t = T(c.in);
    std::string out = "old";
    EXPECT_EQ(tbxio_fmdataput(&out, t.data(), int32_t(t.length())), noErr);
    EXPECT_EQ(out, c.out);
  }
}

// Every error names the peer and why; FileMaker's own words are kept.
TEST(FileMakerErrors, EachTextNamesThePeer) {
  tbxio_state* s = nullptr;
  ASSERT_TRUE(tbxio_createstatefilemaker(&s, 0, nullptr));
  tbxio_state* runtime = nullptr;
  ASSERT_TRUE(tbxio_createstatefilemaker(&runtime, 1, nullptr));
  struct Case {
    tbxio_state* state;
    SInt16 code;
    std::string given, text;
  } cases[] = {
      {s, procNotFound, "", "FileMaker Pro\xA8 not running: no application with the signature 'FMP5', 'FMP7' or 'FMP3'."},
      {runtime, procNotFound, "",
       "FileMaker Pro\xA8 runtime not running: no application with the signature 'UFS5', 'UFS7' or 'UFSR'."},
      {s, errAETimeout, "", "FileMaker Pro\xA8 ('FMP5') did not answer in time: it may be busy or frozen."},
      {runtime, errAETimeout, "", "FileMaker Pro\xA8 runtime ('UFS5') did not answer in time: it may be busy or frozen."},
      {s, -1728, "", "FileMaker Pro\xA8 ('FMP5'): the event failed with error -1728."},
      {s, -1728, "No such record", "No such record"},
      {s, connectionInvalid, "", "FileMaker Pro\xA8 not running."},
  };
  for (const Case& c : cases) {
    int32_t error = 0;
    Str255 text;
    PStr given(c.given);
    std::memcpy(text, given, size_t(given[0]) + 1);
    tbxio_normalizeaeerror(&error, text, c.code, c.state);
    EXPECT_EQ(error, c.code);
    EXPECT_EQ(oztest::P(text), c.text);
    tbxio_normalizeaeerror(&error, text, -609, c.state);  // the first error is kept
    EXPECT_EQ(error, c.code);
    EXPECT_EQ(oztest::P(text), c.text);
  }
  tbxio_deletestate(&s, nullptr, nullptr);
  tbxio_deletestate(&runtime, nullptr, nullptr);
}

}  // namespace
