// Loading the ODBC driver manager, connecting by data-source name or connection string,
// and what real drivers do not do on demand (through a driver manager of the test's own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "EngineTestSupport.h"
#include "OdbcTestSupport.h"
#include "engine/tbxio.h"
#include "engine/tbxio_odbc.h"
#include "mac/Folders.h"

namespace {

using oztest::A;
using oztest::Loaded;
using oztest::PStr;
using oztest::T;

// A Frameworks folder of the user domain holding bundles for the test's driver managers:
// "Fake.framework" (every entry point) and "Fake17.framework" (no SQLBindParameter).
class OdbcConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    oztest::OpenEngineTexts();
    oztest::KeepDriversLoaded();
    for (auto [name, lib] : {std::pair{"Fake", TBX_FAKEODBC}, std::pair{"Fake17", TBX_FAKEODBC17}}) {
      std::filesystem::create_directories(mFrameworks.path() + "/" + name + ".framework");
      mFrameworks.Write(std::string(name) + ".framework/Info", std::string("CFBundleExecutable=") + lib + "\n");
    }
    OzSetFolderPath(kUserDomain, kFrameworksFolderType, mFrameworks.path().c_str());
    ::setenv("FAKE_ODBC_LOG", (mFrameworks.path() + "/statements").c_str(), 1);
  }
  void TearDown() override {
    OzSetFolderPath(kUserDomain, kFrameworksFolderType, nullptr);
    ::unsetenv("FAKE_ODBC_LOG");
    ::unsetenv("FAKE_ODBC_FAIL");
    ::unsetenv("FAKE_ODBC_ECHO");
    ::unsetenv("ODBCINI");
  }
  std::string Statements() {
    std::ifstream in(mFrameworks.path() + "/statements");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  tbxio_state* Open(const std::string& name, const std::string& library, tbxdd_tuple* tuple = nullptr,
                    const std::string& user = "", const std::string& password = "") {
    tbxio_state* s = nullptr;
    SInt16 r = tbxio_createstateodbc(&s, tuple, mLog.log(), PStr(name), PStr(user), PStr(password), PStr(library));
    EXPECT_EQ(r != 0, s != nullptr);
    return s;
  }

  oztest::TempFolder mFrameworks;
  oztest::LogCapture mLog;
};

TEST_F(OdbcConnection, ConnectionStrings) {
  oztest::ExpectConnectionStrings({
      {"DSN=x", "u", "p", "DSN=x;UID=u;PWD=p", true},
      {"DSN=x", "u", "", "DSN=x;UID=u", true},
      {"DSN=x", "", "", "DSN=x", true},
      // A value that would end the attribute or start another goes inside braces.
      {"DSN=x", "u", "a;DRIVER=/tmp/evil.so", "DSN=x;UID=u;PWD={a;DRIVER=/tmp/evil.so}", true},
      {"DSN=x", "u=v", "{p}", "DSN=x;UID={u=v};PWD={{p}}}", true},
      {"DSN=x", "u", " p ", "DSN=x;UID=u;PWD={ p }", true},
      {std::string(200, 'n'), std::string(30, 'u'), std::string(20, 'p'), "", false},  // over 256 with 12
      {std::string(233, 'n'), "u", std::string(10, ';'), "", false},                // braces make it too long
  });
}

TEST_F(OdbcConnection, StatementTextAndQuoting) {
  tbxio_state* s = tbxio_newstate(kTbxioODBC, kTbxioMacRoman);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(tbxio_sqlstmtcat(s, "Name = ", 7, 0), 1);
  ASSERT_EQ(tbxio_sqlstmtcat(s, "Don't\0x", 7, 1), 1);  // zero bytes dropped
  EXPECT_EQ(std::string(*s->odbcstmttext), "Name = 'Don''tx'");
  EXPECT_EQ(s->odbcstmtcapacity, 1024);
  const std::string big(3000, 'a');
  ASSERT_EQ(tbxio_sqlstmtcat(s, big.data(), int32_t(big.size()), 0), 1);
  EXPECT_EQ(s->odbcstmtcapacity, 4096);
  EXPECT_EQ(s->odbcstmtlength, 16 + 3000);
  DisposeHandle(s->odbcstmttext);
  s->odbcstmttext = nullptr;
  tbxio_deletestate(&s, nullptr, nullptr);
}

TEST_F(OdbcConnection, DriverManagersByName) {
  Str255 name;
  for (auto [flavor, text] : {std::pair{tbxio_odbcflavor(kTbxioODBCiODBC), "iODBC.framework"},
                              std::pair{tbxio_odbcflavor(kTbxioODBCDriverManager), "ODBC Driver Manager"},
                              std::pair{tbxio_odbcflavor(7), "Unrecognized ODBC flavor"}}) {
    tbxio_getodbclibname(flavor, name);
    EXPECT_EQ(oztest::P(name), text);
  }
  EXPECT_TRUE(tbxio_odbclibispresent(PStr("iODBC.framework")));  // the system's framework: libiodbc.so.2
  EXPECT_TRUE(tbxio_odbclibispresent(PStr("Fake.framework")));
  EXPECT_FALSE(tbxio_odbclibispresent(PStr("Fake17.framework")));  // lacks SQLBindParameter: absent
  EXPECT_FALSE(tbxio_odbclibispresent(PStr("ODBC Driver Manager")));
  EXPECT_FALSE(tbxio_odbclibispresent(PStr("")));

  EXPECT_EQ(Open("DSN=x", "NoSuch.framework"), nullptr);
  EXPECT_NE(mLog.Line(193).find("NoSuch.framework"), std::string::npos) << mLog.Line(193);
}

TEST_F(OdbcConnection, DataSourcesOfTheDriverManager) {
  const std::string driver = oztest::SqliteDriver();
  ASSERT_FALSE(driver.empty());
  mFrameworks.Write("odbc.ini", "[ODBC Data Sources]\nTestDB = SQLite3\n\n[TestDB]\nDriver = " + driver +
                                    "\nDatabase = " + mFrameworks.path() + "/dsn.db\n");
  ::setenv("ODBCINI", (mFrameworks.path() + "/odbc.ini").c_str(), 1);
  tbxio_state* s = Open("TestDB", "iODBC.framework", nullptr, "someone", "");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(oztest::P(s->odbcsource), "TestDB");
  EXPECT_EQ(oztest::P(s->odbcuser), "someone");
  EXPECT_EQ(oztest::Exec(s, "create table t (a int)"), SQL_SUCCESS);  // a real connection
  tbxio_deletestate(&s, nullptr, mLog.log());
  // A name the driver manager does not list and that is no connection string: the
  // message names it and says why (the driver manager has no error to tell).
  EXPECT_EQ(Open("NoSuchDSN", "iODBC.framework"), nullptr);
  const std::string unknown = mLog.Line(191);
  EXPECT_NE(unknown.find("/ NoSuchDSN"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("lists no data source of that name"), std::string::npos) << unknown;
  EXPECT_EQ(unknown.find("{SQLERROR()"), std::string::npos) << unknown;
  // A connection string the driver refuses: its own words, and the data source without
  // its password.
  EXPECT_EQ(Open("DRIVER=/nonexistent/driver.so;PWD={se;cret}", "iODBC.framework", nullptr, "u", "hidden"), nullptr);
  const std::string refused = mLog.Line(193);
  EXPECT_NE(refused.find("/ DRIVER=/nonexistent/driver.so;PWD=***"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("cret"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("hidden"), std::string::npos) << refused;
}

TEST_F(OdbcConnection, MessagesNameTheDataSourceWithoutItsPassword) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"Catalog", "Catalog"},
      {"DSN=x;UID=u;PWD=p", "DSN=x;UID=u;PWD=***"},
      {"DSN=x;pwd = {a;b};Port=5", "DSN=x;pwd =***;Port=5"},
      {"DRIVER=d;Password=p", "DRIVER=d;Password=***"},
      {"DSN=x;PWD=", "DSN=x;PWD=***"},
      {"DSN=x;PWD={p}}w;x}};y};Port=5", "DSN=x;PWD=***;Port=5"},  // braces doubled inside
      {"DSN=x;PWD={p}}", "DSN=x;PWD=***"},
  };
  for (const Case& c : cases) {
    Str255 out;
    tbxio_odbcsourcename(PStr(c.name), out);
    EXPECT_EQ(oztest::P(out), c.shown) << c.name;
  }
}

// A server that takes the connection and then says nothing: the login gives up after the
// time-out, and the message names the data source and says so.
TEST_F(OdbcConnection, ASilentServerEndsAtTheLoginTimeOut) {
  oztest::SilentPostgres silent;
  ASSERT_FALSE(silent.driver.empty());
  ASSERT_GT(silent.server.port(), 0);
  const std::string name = silent.ConnectionString();
  const int32_t saved = tbxio_odbclogintimeout;
  tbxio_odbclogintimeout = 2;
  const auto started = std::chrono::steady_clock::now();
  tbxio_state* s = Open(name, "iODBC.framework", nullptr, "tbx", "secret");
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  tbxio_odbclogintimeout = saved;
  EXPECT_EQ(s, nullptr);
  EXPECT_LT(waited, 20.0);
  const std::string line = mLog.Line(193);
  EXPECT_NE(line.find("no answer within the login time-out of 2 s"), std::string::npos) << line;
  EXPECT_NE(line.find("/ " + name), std::string::npos) << line;
  EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_EQ(tbxio_odbclogintimeout, 15);
}

TEST_F(OdbcConnection, WhatRealDriversDoNotDoOnDemand) {
  Loaded dd("\tCode[K]\tName[D\"Items\"]\r");
  tbxio_state* s = Open("DSN=fake", "Fake.framework", dd.tuple);
  ASSERT_NE(s, nullptr);
  int32_t error = 0;
  Str255 text;
  // A row count of -1 (unknown) counts as written: no second record is inserted.
  tstring value = T("v");
  EXPECT_EQ(tbxio_setfieldwithkey(nullptr, &error, text, &value, PStr("k"), PStr("Name"), 0, nullptr, s, dd.tuple, 1),
            0);
  EXPECT_EQ(Statements(), "update Items set Name = ? where Code = ?\ncommit\n");
  // A value that never stops coming ends at the cap with the memory text.
  EXPECT_EQ(tbxio_getfieldwithkey(&value, &error, text, PStr("k"), PStr("Name"), -1, s, dd.tuple),
            kTbxioGetODBCError);
  EXPECT_EQ(error, memFullErr);
  EXPECT_EQ(oztest::P(text), "Not enough memory for returned SQL value");
  // Error texts lose the bracketed prefixes, the second line and the closing full stops.
  ::setenv("FAKE_ODBC_FAIL", "1", 1);
  EXPECT_EQ(tbxio_getfieldwithkey(&value, &error, text, PStr("k"), PStr("Name"), -1, s, dd.tuple),
            kTbxioGetODBCError);
  EXPECT_EQ(oztest::P(text), "Table not found");
  tbxio_deletestate(&s, nullptr, mLog.log());
}

// A driver manager whose wide path keeps every character: wide values of every plane go
// and come back, given and taken in bytes of its own wide characters.
TEST_F(OdbcConnection, AWholeWidePathCarriesEveryCharacter) {
  ::setenv("FAKE_ODBC_ECHO", "1", 1);
  Loaded dd("\tCode[K%\"utf-16\"]\tName[D\"Items\"]\r");
  tbxio_state* s = Open("DSN=fake", "Fake.framework", dd.tuple);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->odbcwide, 1);
  const tstring value = T("ab \xC3\xA9 cd \xE6\x97\xA5 \xF0\x9F\x98\x80" + std::string(300, 'x'));
  const long bytes = long((value.length() - 1) * sizeof(wchar_t));  // the pair is one wide character
  int32_t error = 0;
  Str255 text;
  ASSERT_EQ(tbxio_setfieldwithkey(nullptr, &error, text, &value, PStr("k"), PStr("Name"), 0, nullptr, s, dd.tuple, 0),
            0)
      << oztest::P(text);
  const std::string b = std::to_string(bytes);
  EXPECT_NE(Statements().find("bind 1 ctype -8 sqltype -9 size " + b + " length " + b + " indicator " + b),
            std::string::npos)
      << Statements();
  tstring back;
  ASSERT_EQ(tbxio_getfieldwithkey(&back, &error, text, PStr("k"), PStr("Name"), -1, s, dd.tuple), 0)
      << oztest::P(text);
  EXPECT_EQ(A(back), A(value));
  tbxio_deletestate(&s, nullptr, mLog.log());
}

}  // namespace
