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
  struct Case {
    std::string name, user, password, out;
    bool fits;
  } cases[] = {
      {"DSN=x", "u", "p", "DSN=x;UID=u;PWD=p", true},
      {"DSN=x", "u", "", "DSN=x;UID=u", true},
      {"DSN=x", "", "", "DSN=x", true},
      // A value that would end the attribute or start another goes inside braces.
      {"DSN=x", "u", "a;DRIVER=/tmp/evil.so", "DSN=x;UID=u;PWD={a;DRIVER=/tmp/evil.so}", true},
      {"DSN=x", "u=v", "{p}", "DSN=x;UID={u=v};PWD={{p}}}", true},
      {"DSN=x", "u", " p ", "DSN=x;UID=u;PWD={ p }", true},
      {std::string(200, 'n'), std::string(30, 'u'), std::string(20, 'p'), "", false},  // over 256 with 12
      {std::string(233, 'n'), "u", std::string(10, ';'), "", false},                // braces make it too long
  };
  for (const Case& c : cases) {
    Str255 out;
    EXPECT_EQ(tbxio_odbcconnectionstring(PStr(c.name), PStr(c.user), PStr(c.password), out), c.fits) << c.out;
    EXPECT_EQ(oztest::P(out), c.out);
  }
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
  // A name the driver manager does not list and that is no connection string.
  EXPECT_EQ(Open("NoSuchDSN", "iODBC.framework"), nullptr);
  EXPECT_TRUE(mLog.Logged(191));
  // A connection string the driver refuses: its own words.
  EXPECT_EQ(Open("DRIVER=/nonexistent/driver.so", "iODBC.framework"), nullptr);
  EXPECT_TRUE(mLog.Logged(193));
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

}  // namespace
