// The engine front's interactive ODBC connection: opened from the current descriptor's
// connection data through the real driver manager and the SQLite driver, closed, and the
// driver-manager library chosen when the descriptor names none.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "OdbcTestSupport.h"
#include "engine/tbx.h"
#include "engine/tbx_odbclogin.h"
#include "engine/tbxdd.h"
#include "mac/Folders.h"
#include "oztest/DialogAnswers.h"

namespace {

using oztest::Loaded;

void SetP(StringPtr dst, const std::string& s) {
  dst[0] = UInt8(s.size());
  s.copy(reinterpret_cast<char*>(dst + 1), s.size());
}

constexpr SInt16 kDomains[] = {kUserDomain, kLocalDomain, kNetworkDomain, kSystemDomain};

class OdbcFront : public ::testing::Test {
 protected:
  void SetUp() override {
    oztest::OpenEngineTexts();
    oztest::KeepDriversLoaded();
    mDriver = oztest::SqliteDriver();
    ASSERT_FALSE(mDriver.empty()) << "the SQLite ODBC driver is not installed (scripts/install-deps)";
    tbx_logstatep = mLog.log();
    tbx_taggerchangehints = 0;
    tbx_defaultodbclibnamecache[0] = 0;
  }
  void TearDown() override {
    tbx_closeodbcconn(1);
    tbx_ddtuplep = nullptr;
    tbx_logstatep = nullptr;
    tbx_taggerchangehints = 0;
    tbx_defaultodbclibnamecache[0] = 0;
    for (SInt16 d : kDomains) OzSetFolderPath(d, kFrameworksFolderType, nullptr);
    EXPECT_EQ(OzLiveDialogCount(), 0);
  }
  // A descriptor whose key field carries the connection options (each "" leaves one out).
  std::unique_ptr<Loaded> Descriptor(const std::string& source, const std::string& user = "",
                                     const std::string& library = "iODBC.framework") {
    std::string opts = "&\"" + source + "\"";
    if (!user.empty()) opts += " $\"" + user + "\"";
    if (!library.empty()) opts += " ^\"" + library + "\"";
    auto dd = std::make_unique<Loaded>("\tCode[K " + opts + "]\tName[D\"Items\"]\r");
    EXPECT_TRUE(dd->result);
    return dd;
  }
  std::string Database() const { return "DRIVER=" + mDriver + ";Database=" + mDir.path() + "/items.db"; }

  std::string mDriver;
  oztest::TempFolder mDir, mNoFrameworks;
  oztest::LogCapture mLog;
  oztest::DialogAnswersScope mAnswers;
};

TEST_F(OdbcFront, TheConnectionOpensFromTheDescriptorAndCloses) {
  auto dd = Descriptor(Database());
  tbx_ddtuplep = dd->tuple;
  for (SInt16 quiet : {1, 0}) {
    tbx_taggerchangehints = 0;
    ASSERT_EQ(tbx_openodbcconn(quiet), 1) << quiet;
    tbxio_state* first = tbx_iostates[kTbxioODBC];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, kTbxioODBC);
    EXPECT_EQ(tbx_taggerchangehints, kTbxHintDataSource);
    ASSERT_EQ(oztest::Exec(first, "create table if not exists Items (Code text, Name text)"), SQL_SUCCESS);
    // Opening again replaces the connection.
    ASSERT_EQ(tbx_openodbcconn(quiet), 1);
    ASSERT_NE(tbx_iostates[kTbxioODBC], nullptr);
    EXPECT_EQ(oztest::Column(tbx_iostates[kTbxioODBC], "select count(*) from Items"), std::vector<std::string>{"0"});
    tbx_taggerchangehints = 0;
    EXPECT_EQ(tbx_closeodbcconn(quiet), 1);
    EXPECT_EQ(tbx_iostates[kTbxioODBC], nullptr);
    EXPECT_EQ(tbx_taggerchangehints, kTbxHintDataSource);
  }
  // Closing what is closed changes nothing.
  tbx_taggerchangehints = 0;
  EXPECT_EQ(tbx_closeodbcconn(1), 1);
  EXPECT_EQ(tbx_taggerchangehints, 0u);
}

TEST_F(OdbcFront, AFailedOrCancelledOpenLeavesTheConnectionClosed) {
  auto good = Descriptor(Database());
  tbx_ddtuplep = good->tuple;
  ASSERT_EQ(tbx_openodbcconn(1), 1);

  // A driver that is not there: logged, nothing open.
  auto bad = Descriptor("DRIVER=" + mDir.path() + "/none.so;Database=x");
  tbx_ddtuplep = bad->tuple;
  tbx_taggerchangehints = 0;
  EXPECT_EQ(tbx_openodbcconn(1), 0);
  EXPECT_EQ(tbx_iostates[kTbxioODBC], nullptr);
  EXPECT_EQ(tbx_taggerchangehints, kTbxHintDataSource) << "an attempt counts";
  EXPECT_FALSE(mLog.Messages().empty());

  // A user to be asked for, and the prompt cancelled: the earlier connection is gone too.
  tbx_ddtuplep = good->tuple;
  ASSERT_EQ(tbx_openodbcconn(1), 1);
  auto ask = Descriptor(Database(), "?");
  tbx_ddtuplep = ask->tuple;
  oztest::Answer(OzDialogKind::kClassic, kTbxLoginDialogID, {oztest::Keys("\x1B")});
  EXPECT_EQ(tbx_openodbcconn(1), 0);
  EXPECT_EQ(tbx_iostates[kTbxioODBC], nullptr);

  // No descriptor: nothing to open.
  tbx_ddtuplep = nullptr;
  EXPECT_EQ(tbx_openodbcconn(1), 0);
  EXPECT_EQ(tbx_iostates[kTbxioODBC], nullptr);
}

// Whether the user and password were given or typed, connected or not, the login keeps
// no byte of them once the connection was tried; the source and library stay for messages.
TEST_F(OdbcFront, TheLoginIsWipedOnceConnected) {
  auto dd = Descriptor(Database());
  tbx_ddtuplep = dd->tuple;
  struct Case {
    const char* source;
    const char* user;
    const char* password;
    const char* typed;  // keys for the login dialog, null when it is not shown
    SInt16 made;
  } cases[] = {
      {"", "alice", "secret", nullptr, 1},
      {"", "?", "secret", "bob\r", 1},
      {"none", "alice", "secret", nullptr, 0},  // a driver that is not there
      {"", "?", "secret", "\x1B", 0},           // the prompt cancelled
  };
  for (const Case& c : cases) {
    const std::string source = c.source[0] ? "DRIVER=" + mDir.path() + "/none.so;Database=x" : Database();
    tbx_logininfo login{};
    SetP(login.source, source);
    SetP(login.user, std::string(c.user));
    SetP(login.password, std::string(c.password));
    SetP(login.library, std::string("iODBC.framework"));
    if (c.typed) oztest::Answer(OzDialogKind::kClassic, kTbxLoginDialogID, {oztest::Keys(c.typed)});
    EXPECT_EQ(tbx_connectodbc(&login), c.made) << c.user << " " << c.source;
    EXPECT_EQ(tbx_iostates[kTbxioODBC] != nullptr, c.made == 1);
    for (const unsigned char* secret : {login.user, login.password})
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(secret), sizeof(Str255)), std::string(sizeof(Str255), '\0'));
    EXPECT_EQ(oztest::P(login.source), source);
    EXPECT_EQ(oztest::P(login.library), "iODBC.framework");
    tbx_closeodbcconn(1);
  }
}

TEST_F(OdbcFront, TheLibraryIsTheDescriptorsElseTheFirstPresent) {
  Str255 name;
  EXPECT_EQ(tbx_getdefaultodbclibname(name), 1);
  EXPECT_EQ(oztest::P(name), "iODBC.framework");
  EXPECT_EQ(oztest::P(tbx_defaultodbclibnamecache), "iODBC.framework");
  EXPECT_EQ(tbx_allowodbc(), 1);

  auto dd = Descriptor(Database(), "", "Other.framework");
  tbx_ddtuplep = dd->tuple;
  EXPECT_EQ(tbx_getdefaultodbclibname(name), 1);
  EXPECT_EQ(oztest::P(name), "Other.framework");
  tbx_ddtuplep = nullptr;

  // With no driver manager anywhere, only the cache still answers; without it, nothing.
  for (SInt16 d : kDomains) OzSetFolderPath(d, kFrameworksFolderType, mNoFrameworks.path().c_str());
  EXPECT_EQ(tbx_allowodbc(), 1);
  tbx_defaultodbclibnamecache[0] = 0;
  EXPECT_EQ(tbx_getdefaultodbclibname(name), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(tbx_allowodbc(), 0);
}

}  // namespace
