// The XTension build's ODBC data source through the real iODBC driver manager and real
// drivers: SQLite's on a database file of the test's own, PostgreSQL's on a server the test
// starts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "OdbcTestSupport.h"
#include "engine/tbxio.h"
#include "engine/tbxio_odbc.h"
#include "engine/tbxio_xt.h"
#include "mac/Folders.h"
#include "mac/MacErrors.h"

namespace {

[[maybe_unused]] const bool kDriverSetUp = ::setenv("ODBCSYSINI", OZ_ENGINE_FIXTURE_DIR "/odbc", 1) == 0;

using oztest::Loaded;
using oztest::PStr;

const PStr kLibrary("iODBC.framework");

// Runs SQL on a state's connection and commits it (setting up, looking behind the engine).
SQLRETURN Exec(tbxio_state* s, const std::string& sql, bool commit = true) {
  auto* link = static_cast<tbxio_odbclink*>(s->odbclink);
  SQLHANDLE stmt = nullptr;
  if (link->SQLAllocHandle(3, s->odbcconn, &stmt) != SQL_SUCCESS) return SQL_ERROR;
  SQLRETURN r = link->SQLExecDirect(stmt, reinterpret_cast<const unsigned char*>(sql.c_str()), -3);
  link->SQLFreeHandle(3, stmt);
  if (commit) link->SQLEndTran(2, s->odbcconn, 0);
  return r;
}

// The rows of a one-column query as bytes; "<NULL>" for a null.
std::vector<std::string> Column(tbxio_state* s, const std::string& sql) {
  auto* link = static_cast<tbxio_odbclink*>(s->odbclink);
  std::vector<std::string> rows;
  SQLHANDLE stmt = nullptr;
  if (link->SQLAllocHandle(3, s->odbcconn, &stmt) != SQL_SUCCESS) return rows;
  if (link->SQLExecDirect(stmt, reinterpret_cast<const unsigned char*>(sql.c_str()), -3) == SQL_SUCCESS) {
    while (link->SQLFetch(stmt) == SQL_SUCCESS) {
      std::vector<char> buf(1 << 16);
      SQLLEN ind = 0;
      link->SQLGetData(stmt, 1, 1, buf.data(), SQLLEN(buf.size()), &ind);
      rows.push_back(ind < 0 ? "<NULL>" : std::string(buf.data(), size_t(ind)));
    }
  }
  link->SQLFreeHandle(3, stmt);
  link->SQLEndTran(2, s->odbcconn, 0);
  return rows;
}

std::u16string U(const std::string& utf8) { return OzUTF8ToUTF16(utf8); }
std::string Utf8(const UniChar* u, SInt32 n) { return OzUTF16ToUTF8(u, n); }

// Key sku (text, option Q, unless other key options are given), price, priceS (the same
// column keeping spaces), quoted (option '), loose (no table); nums: key id (a number).
std::string Descriptor(const std::string& keyopts = "Q", const std::string& charset = "") {
  return "\tsku[K" + keyopts + oztest::CharsetOption(charset) +
         "]\tprice[D\"items\"]\tpriceS[D\"items\" F\"price\" S]\tquoted[D\"items\" F\"price\" ']\tloose\r";
}

class XTOdbc : public oztest::OdbcBackendTest {
 protected:
  void SetUp() override {
    OdbcBackendTest::SetUp();
    if (HasFatalFailure()) return;
    mDd = std::make_unique<Loaded>(Descriptor());
    ASSERT_TRUE(mDd->result);
    mState = Open(mDd->tuple);
    ASSERT_NE(mState, nullptr) << mLog.Bytes();
    ASSERT_EQ(Exec(mState, "create table items (sku varchar(40), price text)"), SQL_SUCCESS);
    ASSERT_EQ(Exec(mState, "insert into items values ('A1', '9.90  ')"), SQL_SUCCESS);
    ASSERT_EQ(Exec(mState, "insert into items values ('N0', NULL)"), SQL_SUCCESS);
  }
  tbxio_state* Open(tbxdd_tuple* tuple, const std::string& conn = "") {
    tbxio_state* s = nullptr;
    tbxio_createstateodbc(&s, kLibrary, mLog.log(), PStr(conn.empty() ? mBackend.conn : conn), PStr(mBackend.user),
                          PStr(mBackend.password), tuple);
    return s;
  }
  // Runs `body` with mState connected through the descriptor dd instead, then closes that.
  template <class Body>
  void WithState(Loaded& dd, Body body) {
    ASSERT_TRUE(dd.result);
    tbxio_state* s = Open(dd.tuple);
    ASSERT_NE(s, nullptr) << mLog.Bytes();
    std::swap(s, mState);
    body();
    std::swap(s, mState);
    tbxio_deletestate(&s, nullptr, mLog.log());
  }
  // Through the engine's dispatcher, as the walker reads.
  SInt16 Get(Loaded& dd, const std::string& key, const std::string& field, std::string* value,
             std::string* text = nullptr) {
    Handle h = NewHandle(0);
    SInt32 start = 0, length = 0;
    int32_t error = 0;
    Str255 t;
    SInt16 r = tbxio_getfieldwithkey(h, &start, &length, &error, t, PStr(key), PStr(field), -1, mState, dd.tuple);
    *value = Utf8(reinterpret_cast<const UniChar*>(*h) + start, length);
    DisposeHandle(h);
    if (text) *text = oztest::P(t);
    return r;
  }
  SInt16 Set(Loaded& dd, const std::string& key, const std::string& field, const std::string& value, bool create,
             std::string* text = nullptr) {
    int32_t error = 0;
    Str255 t;
    std::u16string u = U(value);
    SInt16 r = tbxio_setfieldwithkey(nullptr, &error, t, reinterpret_cast<const UniChar*>(u.data()), SInt32(u.size()),
                                     PStr(key), PStr(field), 0, nullptr, mState, dd.tuple, create);
    if (text) *text = oztest::P(t);
    return r;
  }
  std::vector<std::string> Prices(const std::string& where = "") {
    return Column(mState, "select price from items" + where + " order by sku");
  }
};

}  // namespace

TEST_P(XTOdbc, ReadsAFieldByKey) {
  const std::string big(5000, 'b');  // more than the first buffer of 1024 bytes
  ASSERT_EQ(Exec(mState, "insert into items values ('B5', '" + big + "')"), SQL_SUCCESS);
  struct Case {
    std::string key, field;
    SInt16 result;
    std::string value;
  } cases[] = {
      {"A1", "price", 0, "9.90"},     {"A1", "priceS", 0, "9.90  "}, {"B5", "price", 0, big},
      {"N0", "price", 0, ""},         {"Z9", "price", 6, ""},        {"1' OR '1'='1", "price", 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.field);
    std::string value = "left over", text;
    EXPECT_EQ(Get(*mDd, c.key, c.field, &value, &text), c.result) << text;
    EXPECT_EQ(value, c.value);
  }
  // The Part's own form: the value record points into the state's value handle.
  tbxio_odbcvalue v{};
  int32_t error = 7;
  Str255 msg;
  EXPECT_EQ(tbxio_getfieldwithkeyodbc(&v, &error, msg, PStr("items"), PStr("sku"), PStr("A1"), PStr("price"), 1,
                                      mState, mDd->tuple, 0),
            0);
  EXPECT_EQ(Utf8(reinterpret_cast<const UniChar*>(*v.handle) + v.start, v.length), "9.90");
  EXPECT_EQ(error, 0);
  EXPECT_EQ(tbxio_getfieldwithkeyodbc(&v, &error, msg, PStr(""), PStr("sku"), PStr("A1"), PStr("price"), 1, mState,
                                      mDd->tuple, 0),
            11);
  EXPECT_EQ(error, -50);
  EXPECT_EQ(oztest::P(msg), "Field has no associated table in DD");
  // A missing table: the driver's words, without the bracketed prefixes.
  ASSERT_EQ(Exec(mState, "drop table items"), SQL_SUCCESS);
  std::string value, text;
  EXPECT_EQ(Get(*mDd, "A1", "price", &value, &text), 11);
  EXPECT_EQ(text.find('['), std::string::npos) << text;
  EXPECT_NE(text.find("items"), std::string::npos) << text;
}

TEST_P(XTOdbc, WritesAFieldByKey) {
  std::string text;
  // No row: nothing written, unless records are created.
  EXPECT_EQ(Set(*mDd, "Z9", "price", "1.00", false, &text), 15);
  EXPECT_EQ(text, "No rows found to update");
  EXPECT_EQ(Prices(), (std::vector<std::string>{"9.90  ", "<NULL>"}));
  EXPECT_EQ(Set(*mDd, "Z9", "price", "1.00", true, &text), 0) << text;
  EXPECT_EQ(Prices(" where sku = 'Z9'"), std::vector<std::string>{"1.00"});
  // Creating on a key that has its row updates it: no second row.
  EXPECT_EQ(Set(*mDd, "A1", "price", "2.00", true, &text), 0) << text;
  EXPECT_EQ(Prices(" where sku = 'A1'"), std::vector<std::string>{"2.00"});
  // The value is stored as it is, quoted field or not; a key is never SQL.
  EXPECT_EQ(Set(*mDd, "A1", "quoted", "O'Brien", false, &text), 0) << text;
  EXPECT_EQ(Prices(" where sku = 'A1'"), std::vector<std::string>{"O'Brien"});
  EXPECT_EQ(Set(*mDd, "1' OR '1'='1", "price", "x", false, &text), 15);
  EXPECT_EQ(Set(*mDd, "1 OR 1=1", "price", "x", false, &text), 15);
  EXPECT_EQ(Prices(), (std::vector<std::string>{"O'Brien", "<NULL>", "1.00"}));
  // A commit is seen by a second connection.
  tbxio_state* other = Open(mDd->tuple);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Column(other, "select price from items where sku = 'Z9'"), std::vector<std::string>{"1.00"});
  tbxio_deletestate(&other, nullptr, mLog.log());
  // A failed write rolls back what its transaction held.
  ASSERT_EQ(Exec(mState, "insert into items values ('T1', 'pending')", false), SQL_SUCCESS);
  EXPECT_EQ(Set(*mDd, "Q9", "price", "x", false, &text), 15);
  EXPECT_EQ(Prices(" where sku = 'T1'"), std::vector<std::string>{});
}

TEST_P(XTOdbc, KeysThatAreNotTextAndCustomConditions) {
  ASSERT_EQ(Exec(mState, "create table nums (id integer, price text)"), SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into nums values (1, 'one')"), SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into nums values (2, 'two')"), SQL_SUCCESS);
  Loaded nums("\tid[K]\tprice[D\"nums\"]\r");
  ASSERT_TRUE(nums.result);
  std::string value, text;
  EXPECT_EQ(Get(nums, "2", "price", &value, &text), 0) << text;
  EXPECT_EQ(value, "two");
  EXPECT_EQ(Get(nums, "1 OR 1=1", "price", &value, &text), 11);
  EXPECT_EQ(Set(nums, "1 OR 1=1", "price", "all", false, &text), 15);
  EXPECT_EQ(Set(nums, "-1.5", "price", "none", false, &text), 15);
  EXPECT_EQ(text, "No rows found to update");
  EXPECT_EQ(Column(mState, "select price from nums order by id"), (std::vector<std::string>{"one", "two"}));
  // A custom WHERE key is the descriptor author's SQL; records cannot be made through it.
  Loaded where("\tid[KW]\tprice[D\"nums\"]\r");
  ASSERT_TRUE(where.result);
  EXPECT_EQ(Get(where, "id > 1", "price", &value, &text), 0) << text;
  EXPECT_EQ(value, "two");
  EXPECT_EQ(Set(where, "id = 3", "price", "three", true, &text), 15);
  EXPECT_EQ(text, "Can't create records using a custom WHERE clause");
}

TEST_P(XTOdbc, CharacterSets) {
  ASSERT_EQ(Exec(mState, "insert into items values ('E1', NULL)"), SQL_SUCCESS);
  struct Case {
    std::string charset, written, read;
  } cases[] = {
      {"mac", "Caf\xC3\xA9 \xE2\x82\xAC" "5", "Caf\xC3\xA9 \xE2\x82\xAC" "5"},
      {"utf-8", "Caf\xC3\xA9 \xE2\x82\xAC" "5", "Caf\xC3\xA9 \xE2\x82\xAC" "5"},
      // Wide characters of 4 bytes reach these drivers (built for 2) whole only in ASCII.
      {"utf-16", "it's 100% wide", "it's 100% wide"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset + " " + c.written);
    Loaded dd(Descriptor("Q", c.charset));
    WithState(dd, [&] {
      std::string text, value;
      EXPECT_EQ(Set(dd, "E1", "price", c.written, false, &text), 0) << text;
      EXPECT_EQ(Get(dd, "E1", "price", &value, &text), 0) << text;
      EXPECT_EQ(value, c.read);
    });
  }
  // A character the character set lacks is refused, naming it, where a '?' in its place
  // was written and reported done; the stored value stays.
  struct Refused {
    std::string charset, written, code;
  } refused[] = {
      {"mac", "\xC5\x82\xC3\xB3" "d\xC5\xBA", "U+0142"},  // Mac Roman has no l-stroke
      {"windows", "snow \xE2\x98\x83", "U+2603"},
      // Both Debian drivers are byte-wise: iODBC converts wide characters for them in the C
      // library's locale, dropping what does not fit, so only ASCII travels wide.
      {"utf-16", "cr\xC3\xA8me", "U+00E8"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.charset + " " + c.written);
    Loaded dd(Descriptor("Q", c.charset));
    WithState(dd, [&] {
      std::string text;
      EXPECT_EQ(Set(dd, "A1", "price", c.written, false, &text), 15);
      EXPECT_NE(text.find(c.code), std::string::npos) << text;
      EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
      EXPECT_EQ(Prices(" where sku = 'A1'"), std::vector<std::string>{"9.90  "});
      if (c.charset == "utf-16") {  // nor is a value beyond ASCII read without its characters
        ASSERT_EQ(Exec(mState, "insert into items values ('W9', 'Caf\xC3\xA9')"), SQL_SUCCESS);
        std::string value = "left over";
        EXPECT_EQ(Get(dd, "W9", "price", &value, &text), 11);
        EXPECT_NE(text.find("nothing was read"), std::string::npos) << text;
        EXPECT_EQ(value, "");
        EXPECT_EQ(Set(dd, "Caf\x8E", "price", "x", true, &text), 15);  // nor a key
        EXPECT_NE(text.find("the character U+00E9 to this driver"), std::string::npos) << text;
      }
    });
  }
}

// A link's key is Mac Roman: it reaches the database in the descriptor's character set, as
// values do, so a UTF-8 database finds its row; a key the character set cannot hold is
// refused with the reason, never looked up as another key.
TEST_P(XTOdbc, KeysTravelInTheDescriptorsCharacterSet) {
  ASSERT_EQ(Exec(mState, "insert into items values ('Caf\xC3\xA9', 'cr\xC3\xA8me')"), SQL_SUCCESS);
  Loaded dd(Descriptor("Q", "utf-8"));
  ASSERT_TRUE(dd.result);
  tbxio_state* s = Open(dd.tuple);
  ASSERT_NE(s, nullptr);
  std::swap(s, mState);
  std::string value, text;
  EXPECT_EQ(Get(dd, "Caf\x8E", "price", &value, &text), 0) << text;
  EXPECT_EQ(value, "cr\xC3\xA8me");
  EXPECT_EQ(Set(dd, "Caf\x8E", "price", "br\xC3\xBBl\xC3\xA9" "e", false, &text), 0) << text;
  EXPECT_EQ(Set(dd, "Cr\x8F" "pe", "price", "new", true, &text), 0) << text;
  EXPECT_EQ(Column(mState, "select price from items where sku = 'Caf\xC3\xA9'"),
            std::vector<std::string>{"br\xC3\xBBl\xC3\xA9" "e"});
  EXPECT_EQ(Column(mState, "select price from items where sku = 'Cr\xC3\xA8pe'"), std::vector<std::string>{"new"});
  std::swap(s, mState);
  tbxio_deletestate(&s, nullptr, mLog.log());
  // Windows Latin has no Omega (Mac Roman 0xBD).
  Loaded win(Descriptor("Q", "windows"));
  ASSERT_TRUE(win.result);
  s = Open(win.tuple);
  ASSERT_NE(s, nullptr);
  std::swap(s, mState);
  EXPECT_EQ(Get(win, "\xBD" "1", "price", &value, &text), 11);
  EXPECT_EQ(text, "The key has a character the descriptor's character set lacks");
  EXPECT_EQ(Set(win, "\xBD" "1", "price", "x", true, &text), 15);
  EXPECT_EQ(text, "The key has a character the descriptor's character set lacks");
  std::swap(s, mState);
  tbxio_deletestate(&s, nullptr, mLog.log());
}

// A NULL reads as empty; written back empty, as an extract of an unchanged link does, it
// stays NULL: it neither becomes an empty text nor fails on a column of numbers.
TEST_P(XTOdbc, AnEmptyValueLeavesANullAsItIs) {
  ASSERT_EQ(Exec(mState, "create table counts (sku varchar(40), n integer)"), SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into counts values ('N0', NULL)"), SQL_SUCCESS);
  Loaded dd("\tsku[KQ]\tprice[D\"items\"]\tn[D\"counts\"]\r");
  ASSERT_TRUE(dd.result);
  std::string value, text;
  for (const char* field : {"price", "n"}) {
    EXPECT_EQ(Get(dd, "N0", field, &value, &text), 0) << field << ": " << text;
    EXPECT_EQ(Set(dd, "N0", field, value, false, &text), 0) << field << ": " << text;
  }
  EXPECT_EQ(Prices(" where sku = 'N0'"), std::vector<std::string>{"<NULL>"});
  EXPECT_EQ(Column(mState, "select n from counts"), std::vector<std::string>{"<NULL>"});
  // An empty value over a text is written; over no row it is still no row.
  EXPECT_EQ(Set(dd, "A1", "price", "", false, &text), 0) << text;
  EXPECT_EQ(Prices(" where sku = 'A1'"), std::vector<std::string>{""});
  EXPECT_EQ(Set(dd, "Z9", "price", "", false, &text), 15);
  EXPECT_EQ(text, "No rows found to update");
}

// The descriptor's names beyond ASCII reach the statement in its character set, as keys
// do: a UTF-8 database finds its column; a name the character set cannot hold is refused
// with the reason, and nothing is read or written. Bytes that are no character there are
// not read as U+FFFD or U+0000, which an extract would store over them.
TEST_P(XTOdbc, NamesAndBytesTakeTheDescriptorsCharacterSet) {
  ASSERT_EQ(Exec(mState, "create table artikel (code varchar(10), d\xC3\xA9signation varchar(20), note text)"),
            SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into artikel values ('A1', 'Lampe', '')"), SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into artikel values ('W1', 'Caf\xE9', 'a\x81z')"), SQL_SUCCESS);
  std::string value, text;
  Loaded dd("\tcode[KQ%\"utf-8\"]\td\x8Esignation[D\"artikel\"]\r");  // Mac Roman e-acute
  WithState(dd, [&] {
    EXPECT_EQ(Get(dd, "A1", "d\x8Esignation", &value, &text), 0) << text;
    EXPECT_EQ(value, "Lampe");
    EXPECT_EQ(Set(dd, "A1", "d\x8Esignation", "Leuchte", false, &text), 0) << text;
    EXPECT_EQ(Set(dd, "B2", "d\x8Esignation", "neu", true, &text), 0) << text;
    EXPECT_EQ(Get(dd, "W1", "d\x8Esignation", &value, &text), 11);
    EXPECT_EQ(text, "Conversion of SQL value failed");
    EXPECT_EQ(Column(mState, "select d\xC3\xA9signation from artikel order by code"),
              (std::vector<std::string>{"Leuchte", "neu", "Caf\xE9"}));
  });
  // Windows Latin-1 has no partial-differential sign (Mac Roman 0xB6) and leaves 0x81 undefined.
  Loaded win("\tcode[KQ%\"windows\"]\tN\xB6[D\"artikel\"]\tnote[D\"artikel\"]\r");
  WithState(win, [&] {
    EXPECT_EQ(Get(win, "A1", "N\xB6", &value, &text), 11);
    EXPECT_NE(text.find("character set lacks"), std::string::npos) << text;
    EXPECT_EQ(Set(win, "A1", "N\xB6", "x", true, &text), 15);
    EXPECT_NE(text.find("character set lacks"), std::string::npos) << text;
    value = "left over";
    EXPECT_EQ(Get(win, "W1", "note", &value, &text), 11);
    EXPECT_EQ(text, "Conversion of SQL value failed");
    EXPECT_EQ(value, "");
    EXPECT_EQ(Column(mState, "select note from artikel where code = 'W1'"), std::vector<std::string>{"a\x81z"});
  });
}

INSTANTIATE_TEST_SUITE_P(Drivers, XTOdbc, oztest::OdbcBackends(), oztest::OdbcBackendName);

// ---- One driver is enough for what follows ----

class XTOdbcSqlite : public ::testing::Test {
 protected:
  void SetUp() override {
    oztest::OpenEngineTexts();
    oztest::KeepDriversLoaded();
    mDriver = oztest::SqliteDriver();
    ASSERT_FALSE(mDriver.empty());
    mConn = "DRIVER=" + mDriver + ";Database=" + mDir.path() + "/items.db";
    mDd = std::make_unique<Loaded>(Descriptor());
  }
  void TearDown() override {
    OzSetFolderPath(kUserDomain, kFrameworksFolderType, nullptr);
    ::unsetenv("ODBCINI");
  }
  SInt16 Open(tbxio_state** s, const std::string& conn, const std::string& user = "", const std::string& pw = "",
              const std::string& library = "iODBC.framework") {
    return tbxio_createstateodbc(s, PStr(library), mLog.log(), PStr(conn), PStr(user), PStr(pw), mDd->tuple);
  }
  oztest::TempFolder mDir;
  oztest::LogCapture mLog;
  std::string mDriver, mConn;
  std::unique_ptr<Loaded> mDd;
};

TEST_F(XTOdbcSqlite, ConnectionStrings) {
  oztest::ExpectConnectionStrings({
      {"DRIVER=x", "u", "", "DRIVER=x;UID=u", true},
      {"DRIVER=x", "", "p", "DRIVER=x;PWD=p", true},
      {"DRIVER=x", "u", "p;w}", "DRIVER=x;UID=u;PWD={p;w}}}", true},
      {"DRIVER=x", "a=b", "", "DRIVER=x;UID={a=b}", true},
      {std::string(200, 'd'), std::string(30, 'u'), std::string(15, 'p'), "", false},  // 245 + 12 > 256
  });
}

// A server that takes the connection and then says nothing: the login gives up after the time-out.
TEST_F(XTOdbcSqlite, ASilentServerEndsAtTheLoginTimeOut) {
  oztest::SilentPostgres silent;
  ASSERT_FALSE(silent.driver.empty());
  ASSERT_GT(silent.server.port(), 0);
  const int32_t saved = tbxio_odbclogintimeout;
  tbxio_odbclogintimeout = 2;
  const auto started = std::chrono::steady_clock::now();
  tbxio_state* s = nullptr;
  const SInt16 opened = Open(&s, silent.ConnectionString(), "tbx", "secret");
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  tbxio_odbclogintimeout = saved;
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_LT(waited, 20.0);
  EXPECT_EQ(mLog.Bytes().find("secret"), std::string::npos) << mLog.Bytes();
}

TEST_F(XTOdbcSqlite, ConnectsByNameOrStringAndLogsWhyNot) {
  // A data source the driver manager lists, found without regard to case.
  mDir.Write("odbc.ini", "[ODBC Data Sources]\nTestDB = SQLite3\n\n[TestDB]\nDriver = " + mDriver +
                             "\nDatabase = " + mDir.path() + "/dsn.db\n");
  ::setenv("ODBCINI", (mDir.path() + "/odbc.ini").c_str(), 1);
  tbxio_state* s = nullptr;
  ASSERT_EQ(Open(&s, "testdb"), 1) << mLog.Bytes();
  ASSERT_EQ(Exec(s, "create table t (a text)"), SQL_SUCCESS);
  // Automatic commit is off: what is not committed is rolled back.
  ASSERT_EQ(Exec(s, "insert into t values ('x')", false), SQL_SUCCESS);
  static_cast<tbxio_odbclink*>(s->odbclink)->SQLEndTran(2, s->odbcconn, 1);
  EXPECT_EQ(Column(s, "select a from t"), std::vector<std::string>{});
  EXPECT_EQ(oztest::P(s->odbcsource), "testdb");
  tbxio_deletestate(&s, nullptr, mLog.log());

  struct Case {
    std::string source, user, library;
    int message;
  } cases[] = {
      {"nosuchdsn", "", "iODBC.framework", 191},
      {mConn + ";" + std::string(250 - mConn.size(), 'x'), "someone", "iODBC.framework", 153},
      {mConn, "", "../x", 153},
      {mConn, "", "/usr/lib/x86_64-linux-gnu/libiodbc.so.2", 153},
      {mConn, "", "No Such Manager", 153},
      {"DRIVER=/nonexistent/driver.so", "", "iODBC.framework", 193},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40) + " " + c.library);
    oztest::LogCapture log;
    s = reinterpret_cast<tbxio_state*>(1);
    EXPECT_EQ(tbxio_createstateodbc(&s, PStr(c.library), log.log(), PStr(c.source), PStr(c.user), PStr(""), mDd->tuple),
              0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(log.Messages(), std::vector<int>{c.message});
    EXPECT_EQ(log.state().counters[kOzLogLevel5], 1);
  }
}

TEST_F(XTOdbcSqlite, ADriverManagerLackingAnEntryPointIsNotLoaded) {
  oztest::TempFolder frameworks;
  std::filesystem::create_directories(frameworks.path() + "/NoMore.framework");
  frameworks.Write("NoMore.framework/Info", std::string("CFBundleExecutable=") + TBX_FAKEODBC3_NOMORE + "\n");
  OzSetFolderPath(kUserDomain, kFrameworksFolderType, frameworks.path().c_str());
  tbxio_odbclink link;
  std::memset(&link, 0x5A, sizeof link);
  EXPECT_EQ(tbxio_openodbclib(PStr("NoMore.framework"), &link), 0);
  const tbxio_odbclink cleared{};
  EXPECT_EQ(std::memcmp(&link, &cleared, sizeof link), 0);
  EXPECT_EQ(tbxio_openodbclib(PStr("iODBC.framework"), &link), 1);
  EXPECT_NE(link.SQLMoreResults, nullptr);
  tbxio_closeodbclib(&link);
  // A bare name is also looked for as a library of the system's.
  EXPECT_EQ(tbxio_openodbclib(PStr("libiodbc.so.2"), &link), 1);
  EXPECT_NE(link.fragment, nullptr);
  tbxio_closeodbclib(&link);
}

TEST_F(XTOdbcSqlite, TheParameterBufferGrowsByDoubling) {
  tbxio_state* s = nullptr;
  ASSERT_EQ(Open(&s, mConn), 1) << mLog.Bytes();
  const UInt8* bytes = nullptr;
  int32_t cap = 0, pos = 0;
  for (int i = 0; i < 1022; ++i) ASSERT_EQ(tbxio_sqlbufcat(s, 3, 'a'), 1);
  tbxio_odbcparambuffer(s, &bytes, &cap, &pos);
  EXPECT_EQ(cap, 1024);  // the last one written at 1021: 1021 + 3 fit
  ASSERT_EQ(tbxio_sqlbufcat(s, 3, 'b'), 1);
  tbxio_odbcparambuffer(s, &bytes, &cap, &pos);
  EXPECT_EQ(cap, 2048);  // 1022 + 3 did not
  EXPECT_EQ(pos, 1023);
  EXPECT_EQ(bytes[1022], 'b');
  // Wide units are 4 bytes: 12 must fit.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(tbxio_sqlbufcat(s, 5, 0x20AC), 1);
  tbxio_odbcparambuffer(s, &bytes, &cap, &pos);
  EXPECT_EQ(pos, 1023 + 1024);
  EXPECT_EQ(cap, 4096);
  UInt32 unit = 0;
  std::memcpy(&unit, bytes + 1023, 4);
  EXPECT_EQ(unit, 0x20ACu);
  tbxio_deletestate(&s, nullptr, mLog.log());
}

TEST_F(XTOdbcSqlite, AValueBeyondSixteenMegabytesIsRefused) {
  tbxio_state* s = nullptr;
  ASSERT_EQ(Open(&s, mConn), 1) << mLog.Bytes();
  ASSERT_EQ(Exec(s, "create table items (sku text, price text)"), SQL_SUCCESS);
  ASSERT_EQ(Exec(s, "insert into items values ('BIG', replace(hex(zeroblob(8400000)), '0', 'a'))"), SQL_SUCCESS);
  tbxio_odbcvalue v{};
  int32_t error = 0;
  Str255 msg;
  EXPECT_EQ(tbxio_getfieldwithkeyodbc(&v, &error, msg, PStr("items"), PStr("sku"), PStr("BIG"), PStr("price"), 1, s,
                                      mDd->tuple, 0),
            11);
  EXPECT_EQ(oztest::P(msg), "Not enough memory for returned SQL value");
  tbxio_deletestate(&s, nullptr, mLog.log());
}

// Bytes that are no UTF-8 in a UTF-8 data source are not read as U+FFFD (which a write-back
// would then store): the read fails with the reason and the value is left as it was.
TEST_F(XTOdbcSqlite, AValueThatIsNoUTF8IsNotRead) {
  Loaded dd(Descriptor("Q", "utf-8"));
  ASSERT_TRUE(dd.result);
  tbxio_state* s = nullptr;
  ASSERT_EQ(tbxio_createstateodbc(&s, PStr("iODBC.framework"), mLog.log(), PStr(mConn), PStr(""), PStr(""), dd.tuple),
            1)
      << mLog.Bytes();
  ASSERT_EQ(Exec(s, "create table items (sku text, price text)"), SQL_SUCCESS);
  ASSERT_EQ(Exec(s, "insert into items values ('L1', cast(x'436166E9' as text)), ('U8', 'Caf\xC3\xA9')"), SQL_SUCCESS);
  tbxio_odbcvalue v{};
  int32_t error = 0;
  Str255 msg;
  EXPECT_EQ(tbxio_getfieldwithkeyodbc(&v, &error, msg, PStr("items"), PStr("sku"), PStr("L1"), PStr("price"), 1, s,
                                      dd.tuple, 0),
            11);
  EXPECT_EQ(error, -108);
  EXPECT_EQ(oztest::P(msg), "Conversion of SQL value failed");
  EXPECT_EQ(tbxio_getfieldwithkeyodbc(&v, &error, msg, PStr("items"), PStr("sku"), PStr("U8"), PStr("price"), 1, s,
                                      dd.tuple, 0),
            0);
  EXPECT_EQ(Utf8(reinterpret_cast<const UniChar*>(*v.handle) + v.start, v.length), "Caf\xC3\xA9");
  tbxio_deletestate(&s, nullptr, mLog.log());
}
