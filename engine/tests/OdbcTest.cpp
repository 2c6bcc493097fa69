// The ODBC data source through the real iODBC driver manager and real drivers: SQLite's
// on a database file of the test's own, PostgreSQL's on a server the test starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "OdbcTestSupport.h"
#include "engine/tbxio.h"
#include "engine/tbxio_odbc.h"

namespace {

// Set before any driver is loaded: the drivers' own logs stay off (see fixtures/odbc/odbcinst.ini).
[[maybe_unused]] const bool kDriverSetUp = ::setenv("ODBCSYSINI", OZ_FIXTURE_DIR "/odbc", 1) == 0;

using oztest::A;
using oztest::Column;
using oztest::Exec;
using oztest::Loaded;
using oztest::PStr;
using oztest::T;

const PStr kLibrary("iODBC.framework");

// The descriptor of table Items: key Code (with the options given), then Name, Price, Pad
// (a CHAR(4) column) and PadS (the same column keeping spaces), Memo, Quoted (option ')
// and Loose (no table).
std::string Descriptor(const std::string& keyopts, const std::string& charset = "") {
  return "\tCode[K" + keyopts + oztest::CharsetOption(charset) +
         "]\tName[D\"Items\"]\tPrice[D\"Items\"]\tPad[D\"Items\"]\tPadS[D\"Items\" F\"Pad\" S]"
         "\tMemo[D\"Items\"]\tQuoted[D\"Items\" F\"Name\" ']\tLoose\r";
}

class Odbc : public oztest::OdbcBackendTest {
 protected:
  void SetUp() override {
    OdbcBackendTest::SetUp();
    if (HasFatalFailure()) return;
    mDd = std::make_unique<Loaded>(Descriptor(""));
    ASSERT_TRUE(mDd->result);
    mState = Open(mDd->tuple);
    ASSERT_NE(mState, nullptr);
    ASSERT_EQ(Exec(mState, "create table Items (Code varchar(40), Name varchar(12000), Price integer, "
                           "Pad char(4), Memo text)"),
              SQL_SUCCESS);
    for (const char* row : {"('Don''t', 'quote', 5, 'x', NULL)", "('A1', 'Name A1', 12, 'ab  ', NULL)",
                            "('B2', NULL, 3, NULL, NULL)"})
      ASSERT_EQ(Exec(mState, std::string("insert into Items values ") + row), SQL_SUCCESS) << row;
  }
  tbxio_state* Open(tbxdd_tuple* tuple) {
    tbxio_state* s = nullptr;
    tbxio_createstateodbc(&s, tuple, mLog.log(), PStr(mBackend.conn), PStr(mBackend.user), PStr(mBackend.password),
                          kLibrary);
    return s;
  }

  SInt16 Get(Loaded& dd, tbxio_state* s, const std::string& key, const std::string& field, tstring* value,
             std::string* text = nullptr) {
    int32_t error = 0;
    Str255 t;
    SInt16 r = tbxio_getfieldwithkey(value, &error, t, PStr(key), PStr(field), -1, s, dd.tuple);
    if (text) *text = oztest::P(t);
    return r;
  }
  SInt16 Set(Loaded& dd, tbxio_state* s, const std::string& key, const std::string& field, const tstring& value,
             bool create, std::string* text = nullptr) {
    int32_t error = 0;
    Str255 t;
    SInt16 r = tbxio_setfieldwithkey(nullptr, &error, t, &value, PStr(key), PStr(field), 0, nullptr, s, dd.tuple,
                                     create);
    if (text) *text = oztest::P(t);
    return r;
  }
  std::string Statement() const {
    return mState->odbcstmttext ? std::string(*mState->odbcstmttext, size_t(mState->odbcstmtlength)) : "";
  }
};

TEST_P(Odbc, ReadsAFieldByKey) {
  const std::string memo(10000, 'm');
  ASSERT_EQ(Exec(mState, "update Items set Memo = '" + memo + "' where Code = 'A1'"), SQL_SUCCESS);
  struct Case {
    std::string keyopts, key, field;
    SInt16 result;
    std::string value, statement;
  } cases[] = {
      {"Q", "Don't", "Name", 0, "quote", "select Name from Items where Code = ?"},
      {"", "Don't", "Name", 0, "quote", "select Name from Items where Code = ?"},
      {"", "A1", "Price", 0, "12", ""},
      {"W", "Price > 10", "Name", 0, "Name A1", "select Name from Items where Price > 10"},
      {"", "A1", "Pad", 0, "ab", ""},
      {"", "A1", "PadS", 0, "ab  ", "select Pad from Items where Code = ?"},
      {"", "B2", "Name", 0, "", ""},
      {"", "Z9", "Name", kTbxioGetNoRecord, "", ""},
      {"", "1' or '1'='1", "Name", kTbxioGetNoRecord, "", ""},
      {"", "A1", "Memo", 0, memo, ""},
  };
  for (const Case& c : cases) {
    Loaded dd(Descriptor(c.keyopts));
    tstring value = T("left over");
    std::string text;
    EXPECT_EQ(Get(dd, mState, c.key, c.field, &value, &text), c.result) << c.key << " " << c.field << ": " << text;
    EXPECT_EQ(A(value), c.value) << c.key << " " << c.field;
    if (!c.statement.empty()) {
      EXPECT_EQ(Statement(), c.statement);
    }
  }
  tstring value;
  std::string text;
  EXPECT_EQ(Get(*mDd, mState, "A1", "Loose", &value, &text), kTbxioGetODBCError);
  EXPECT_EQ(text, "Field has no associated table in DD");
  // The driver's own words, without the driver manager's bracketed prefixes.
  ASSERT_EQ(Exec(mState, "drop table Items"), SQL_SUCCESS);
  EXPECT_EQ(Get(*mDd, mState, "A1", "Name", &value, &text), kTbxioGetODBCError);
  EXPECT_EQ(text.find('['), std::string::npos) << text;
  std::string lower;
  for (char ch : text) lower += char(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_NE(lower.find("items"), std::string::npos) << text;  // "no such table: Items", "relation "items" ..."
}

TEST_P(Odbc, WritesAFieldByKey) {
  std::string text;
  // One row: updated and committed, which a second connection sees.
  EXPECT_EQ(Set(*mDd, mState, "A1", "Price", T("19"), false, &text), 0) << text;
  tbxio_state* other = Open(mDd->tuple);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Column(other, "select Price from Items where Code = 'A1'"), std::vector<std::string>{"19"});
  // No row: an insert of key and value when records may be created, else an error.
  EXPECT_EQ(Set(*mDd, mState, "N1", "Name", T("new"), false, &text), kTbxioSetODBCError);
  EXPECT_EQ(text, "No rows found to update");
  EXPECT_EQ(Set(*mDd, mState, "N1", "Name", T("new"), true, &text), 0) << text;
  EXPECT_EQ(Column(other, "select Name from Items where Code = 'N1'"), std::vector<std::string>{"new"});
  // A key condition never inserts.
  Loaded cond(Descriptor("W"));
  EXPECT_EQ(Set(cond, mState, "Price > 1000", "Name", T("x"), true, &text), kTbxioSetODBCError);
  EXPECT_EQ(text, "No rows found to update");
  // A key is a value, never SQL: it matches no row and changes none.
  EXPECT_EQ(Set(*mDd, mState, "1 or 1=1", "Name", T("all"), false, &text), kTbxioSetODBCError);
  EXPECT_EQ(Set(*mDd, mState, "x' or 'a'='a", "Name", T("all"), false, &text), kTbxioSetODBCError);
  EXPECT_EQ(Column(other, "select count(*) from Items where Name = 'all'"), std::vector<std::string>{"0"});
  EXPECT_EQ(Set(*mDd, mState, "1 or 1=1", "Name", T("one"), true, &text), 0) << text;
  EXPECT_EQ(Column(other, "select Name from Items where Code = '1 or 1=1'"), std::vector<std::string>{"one"});
  EXPECT_EQ(Column(other, "select count(*) from Items"), std::vector<std::string>{"5"});
  // A quoted-value field stores the value as it is: a bound value is no SQL literal.
  EXPECT_EQ(Set(*mDd, mState, "B2", "Quoted", T("abc"), false, &text), 0) << text;
  EXPECT_EQ(Column(other, "select Name from Items where Code = 'B2'"), std::vector<std::string>{"abc"});
  tbxio_deletestate(&other, nullptr, mLog.log());
}

// The descriptor's names beyond ASCII reach the statement in the data source's character
// set, as values do: a UTF-8 database finds its column; a name the character set cannot hold
// is refused with the reason, and nothing is read or written.
TEST_P(Odbc, NamesBeyondASCIITakeTheCharacterSetOfTheDataSource) {
  ASSERT_EQ(Exec(mState, "create table Artikel (Code varchar(10), d\xC3\xA9signation varchar(20))"), SQL_SUCCESS);
  ASSERT_EQ(Exec(mState, "insert into Artikel values ('A1', 'Lampe')"), SQL_SUCCESS);
  Loaded dd("\tCode[K%\"utf-8\"]\td\x8Esignation[D\"Artikel\"]\tN\xB6[D\"Artikel\"]\r");  // Mac Roman é, ∂
  ASSERT_TRUE(dd.result);
  tbxio_state* s = Open(dd.tuple);
  ASSERT_NE(s, nullptr);
  std::string text;
  tstring back;
  EXPECT_EQ(Get(dd, s, "A1", "d\x8Esignation", &back, &text), 0) << text;
  EXPECT_EQ(A(back), "Lampe");
  EXPECT_EQ(Set(dd, s, "A1", "d\x8Esignation", T("Leuchte"), false, &text), 0) << text;
  EXPECT_EQ(Set(dd, s, "B2", "d\x8Esignation", T("neu"), true, &text), 0) << text;
  EXPECT_EQ(Column(s, "select d\xC3\xA9signation from Artikel order by Code"),
            (std::vector<std::string>{"Leuchte", "neu"}));
  tbxio_deletestate(&s, nullptr, mLog.log());

  Loaded win("\tCode[K%\"windows\"]\td\x8Esignation[D\"Artikel\"]\tN\xB6[D\"Artikel\"]\r");
  s = Open(win.tuple);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Get(win, s, "A1", "N\xB6", &back, &text), kTbxioGetODBCError);
  EXPECT_NE(text.find("character set lacks"), std::string::npos) << text;
  EXPECT_EQ(Set(win, s, "A1", "N\xB6", T("x"), true, &text), kTbxioSetODBCError);
  EXPECT_NE(text.find("character set lacks"), std::string::npos) << text;
  tbxio_deletestate(&s, nullptr, mLog.log());
}

// A NULL reads as an empty value; written back empty, as an extract of an unchanged link
// does, it stays NULL: it neither becomes an empty text nor fails on a column of numbers.
TEST_P(Odbc, AnEmptyValueLeavesANullAsItIs) {
  ASSERT_EQ(Exec(mState, "update Items set Price = NULL where Code = 'B2'"), SQL_SUCCESS);
  std::string text;
  for (const char* field : {"Name", "Price", "Memo"}) {
    tstring back;
    EXPECT_EQ(Get(*mDd, mState, "B2", field, &back, &text), 0) << field << ": " << text;
    EXPECT_EQ(Set(*mDd, mState, "B2", field, back, false, &text), 0) << field << ": " << text;
  }
  EXPECT_EQ(Column(mState, "select Name from Items where Code = 'B2'"), std::vector<std::string>{"<NULL>"});
  EXPECT_EQ(Column(mState, "select Price from Items where Code = 'B2'"), std::vector<std::string>{"<NULL>"});
  EXPECT_EQ(Column(mState, "select Memo from Items where Code = 'B2'"), std::vector<std::string>{"<NULL>"});
  // An empty value over a text is written; over no row it is still no row.
  EXPECT_EQ(Set(*mDd, mState, "A1", "Name", T(""), false, &text), 0) << text;
  EXPECT_EQ(Column(mState, "select Name from Items where Code = 'A1'"), std::vector<std::string>{""});
  EXPECT_EQ(Set(*mDd, mState, "Z9", "Name", T(""), false, &text), kTbxioSetODBCError);
  EXPECT_EQ(text, "No rows found to update");
}

TEST_P(Odbc, ValuesTravelUnchangedInEveryCharacterSet) {
  const std::string common = "it's \"q\" back\\slash 100% _x_ ";
  struct Case {
    std::string charset, extra;
  } cases[] = {
      {"", "\xC3\xA9\xC3\xBC\xE2\x84\xA2"},                // é ü ™, all in Mac Roman
      {"mac", "\xC3\xA5\xE2\x80\xA0"},                    // å †
      {"windows", "\xC3\xA9\xE2\x82\xAC\xC3\xBF"},         // é € ÿ
      {"utf-8", "\xE2\x98\x83 \xE6\x97\xA5 \xF0\x9F\x98\x80"},  // ☃ 日 😀
  };
  for (const Case& c : cases) {
    Loaded dd(Descriptor("", c.charset));
    ASSERT_TRUE(dd.result);
    tbxio_state* s = Open(dd.tuple);
    ASSERT_NE(s, nullptr);
    const tstring value = T(common + c.extra);
    std::string text;
    EXPECT_EQ(Set(dd, s, "A1", "Name", value, false, &text), 0) << c.charset << ": " << text;
    tstring back;
    EXPECT_EQ(Get(dd, s, "A1", "Name", &back, &text), 0) << c.charset << ": " << text;
    EXPECT_EQ(A(back), A(value)) << c.charset;
    // The key travels in the same character set.
    EXPECT_EQ(Set(dd, s, "K\x8E", "Name", value, true, &text), 0) << text;  // Mac Roman é
    EXPECT_EQ(Get(dd, s, "K\x8E", "Name", &back, &text), 0) << c.charset << ": " << text;
    tbxio_deletestate(&s, nullptr, mLog.log());
  }
  // A character the character set lacks is refused, not replaced.
  Loaded mac(Descriptor("", "mac"));
  tbxio_state* s = Open(mac.tuple);
  std::string text;
  EXPECT_EQ(Set(mac, s, "A1", "Name", T("\xE2\x98\x83"), false, &text), kTbxioSetODBCError);
  EXPECT_EQ(text, "The value has the character U+2603, which the descriptor's character set lacks, so nothing was "
                  "written");
  tbxio_deletestate(&s, nullptr, mLog.log());
  // So is a key: Windows Latin-1 has no pi (Mac Roman 0xB9).
  Loaded windows(Descriptor("", "windows"));
  s = Open(windows.tuple);
  tstring back;
  EXPECT_EQ(Get(windows, s, "K\xB9", "Name", &back, &text), kTbxioGetODBCError);
  EXPECT_EQ(text, "The key has a character the descriptor's character set lacks");
  EXPECT_EQ(Set(windows, s, "K\xB9", "Name", T("x"), true, &text), kTbxioSetODBCError);
  EXPECT_EQ(text, "The key has a character the descriptor's character set lacks");
  tbxio_deletestate(&s, nullptr, mLog.log());
}

// Bytes that are no character of the descriptor's character set (malformed UTF-8, a byte
// Windows Latin-1 leaves undefined) are not read as U+FFFD or U+0000, which an extract
// would then store over them: the read fails, saying why, and the value is left empty.
TEST_P(Odbc, BytesThatAreNoCharacterAreNotRead) {
  struct Case {
    std::string charset, stored;
    bool reads;
  } cases[] = {
      {"utf-8", "Caf\xE9", false},       {"utf-8", "ab\xC3", false}, {"utf-8", "\xED\xA0\x80", false},
      {"utf-8", "Caf\xC3\xA9", true},   {"windows", "a\x81z", false}, {"windows", "\x80 \xE9", true},
      {"mac", "\x81\xFF", true},
  };
  for (const Case& c : cases) {
    Loaded dd(Descriptor("", c.charset));
    tbxio_state* s = Open(dd.tuple);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Exec(s, "update Items set Name = '" + c.stored + "' where Code = 'A1'"), SQL_SUCCESS);
    tstring back = T("left over");
    std::string text;
    SInt16 r = Get(dd, s, "A1", "Name", &back, &text);
    if (c.reads) {
      EXPECT_EQ(r, 0) << c.charset << ": " << text;
      EXPECT_NE(A(back), "") << c.charset;
    } else {
      EXPECT_EQ(r, kTbxioGetODBCError) << c.charset << " " << A(back);
      EXPECT_NE(text.find("nothing was read"), std::string::npos) << text;
      EXPECT_EQ(A(back), "");
    }
    tbxio_deletestate(&s, nullptr, mLog.log());
  }
}

// Character set 5: values and keys go as the driver manager's wide characters (4 bytes
// with iODBC here), converted from and to UTF-16 at the boundary. Both Debian drivers are
// byte-wise: iODBC converts wide characters for them in the C library's locale, cut to one
// byte a character, so only ASCII comes through; any other character is refused, both
// ways, and nothing changes.
TEST_P(Odbc, WideValuesTravelAsTheDriverManagersWideCharacters) {
  Loaded dd(Descriptor("", "utf-16"));
  tbxio_state* s = Open(dd.tuple);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->odbcwide, 1);
  std::string text;
  tstring back;
  EXPECT_EQ(Get(dd, s, "Don't", "Name", &back, &text), 0) << text;
  EXPECT_EQ(A(back), "quote");
  EXPECT_EQ(Set(dd, s, "A1", "Name", T("it's 100% \\ wide"), false, &text), 0) << text;
  EXPECT_EQ(Column(s, "select Name from Items where Code = 'A1'"), std::vector<std::string>{"it's 100% \\ wide"});
  EXPECT_EQ(Set(dd, s, "W1", "Name", T("new"), true, &text), 0) << text;
  EXPECT_EQ(Get(dd, s, "W1", "Name", &back, &text), 0) << text;
  EXPECT_EQ(A(back), "new");

  struct Case {
    std::string value, code;
  } cases[] = {{"ab \xC3\xA9 cd", "U+00E9"}, {"\xC3\xBC it", "U+00FC"}, {"x \xF0\x9F\x98\x80", "U+1F600"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Set(dd, s, "A1", "Name", T(c.value), true, &text), kTbxioSetODBCError) << c.value;
    EXPECT_NE(text.find(c.code), std::string::npos) << text;
    EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
    EXPECT_EQ(Set(dd, s, "K\x8E", "Name", T("ascii"), true, &text), kTbxioSetODBCError) << "a key beyond ASCII";
  }
  EXPECT_EQ(Column(s, "select Name from Items where Code = 'A1'"), std::vector<std::string>{"it's 100% \\ wide"});
  EXPECT_EQ(Column(s, "select count(*) from Items"), std::vector<std::string>{"4"});
  // A value beyond ASCII stored by others is refused too, never read changed.
  ASSERT_EQ(Exec(s, "update Items set Name = '\xC3\xBC it' where Code = 'A1'"), SQL_SUCCESS);
  back = T("left over");
  EXPECT_EQ(Get(dd, s, "A1", "Name", &back, &text), kTbxioGetODBCError);
  EXPECT_NE(text.find("nothing was read"), std::string::npos) << text;
  EXPECT_EQ(A(back), "");
  tbxio_deletestate(&s, nullptr, mLog.log());
}

INSTANTIATE_TEST_SUITE_P(Drivers, Odbc, oztest::OdbcBackends(), oztest::OdbcBackendName);

}  // namespace
