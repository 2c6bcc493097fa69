/*
 * Loads descriptor texts held in memory and checks the tuple, its fields and the messages that
 * come out. A descriptor starts with a field row whose first cell names the default map; the rows
 * after it are maps that give the fields their positions. Loaded runs one load and keeps result,
 * tuple and log together, while two tests call the loader themselves with a handle they own.
 * Selecting a map writes columns and names into the same field records, so in the map tests a
 * check holds only until the next successful tbxdd_setmap.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineTestSupport.h"
#include "engine/tbxdd.h"
#include "engine/tbxio.h"

namespace oztest {
namespace {

TEST(Descriptor, FieldRowGivesFieldsKeyAndNames) {
  Loaded dd("\t*Code\tName[F\"ProductName\"]\tPrice[P\"Euro\"]\r");
  ASSERT_EQ(dd.result, 1);
  const tbxdd_tuple* t = dd.tuple;
  EXPECT_EQ(t->valid, 1);
  EXPECT_EQ(t->fieldcount, 3);
  EXPECT_EQ(t->keyfield, 0);
  EXPECT_EQ(P(dd.field(0).name), "Code");
  EXPECT_EQ(P(dd.field(1).name), "Name");
  EXPECT_EQ(P(dd.field(1).columnname), "ProductName");
  EXPECT_EQ(P(dd.field(2).pricestyle), "Euro");
  EXPECT_TRUE(dd.field(2).flags0 & kTbxddPrice);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(dd.field(k).column, k);
    EXPECT_EQ(dd.field(k).defkeytype, kTbxddNoKeyType);
    EXPECT_EQ(dd.field(k).linebreak, UTF32Char('~'));
  }
  EXPECT_EQ(dd.Messages(), std::vector<int>{142}) << "no price style file names Euro";
  EXPECT_NE(dd.capture.Line(142).find("Test.dd / Price / Euro"), std::string::npos);
  // Lookup by name ignores case but needs the whole name; a null tuple is answered with -1.
  EXPECT_EQ(tbxdd_getfieldidxbyname(t, PStr("PRICE")), 2);
  EXPECT_EQ(tbxdd_getfieldidxbyname(t, PStr("Prices")), -1);
  EXPECT_EQ(tbxdd_getfieldidxbyname(nullptr, PStr("Code")), -1);
  UniChar name[256];
  tbxdd_getname(name, t);
  EXPECT_EQ(name[0], 'T');
}

TEST(Descriptor, RejectedDescriptorsLeaveNoTuple) {
  struct Case {
    const char* name;
    std::string text;
    std::string map;
    int message;
  };
  // Sixty-four letters are too many for a map name and 256 for a field spec. The row with 32766
  // extra tabs has 32767 fields, counting *K, and is refused. The byte 0xFF cannot occur in UTF-8;
  // it sits in a map row, so a good field row does not save the load.
  const Case cases[] = {
      {"empty file", "", "", 122},
      {"one cell in the field row", "Default\r", "", 122},
      {"named default map asked for without its name", "Default\t*Code\tName\r", "", 141},
      {"no such map", "\t*Code\r", "Other", 141},
      {"default map name too long", std::string(64, 'm') + "\t*Code\r", "", 123},
      {"field spec too long", "\t*Code\t" + std::string(256, 'n') + "\r", "", 124},
      {"more fields than 16-bit indexes count", "\t*K" + std::string(32766, '\t') + "\r", "", 139},
      {"malformed UTF-8 drops no row silently", "\xEF\xBB\xBF\t*Code\rAlt\t1\xFF\r", "", 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded dd(c.text, c.map);
    EXPECT_EQ(dd.result, 0);
    EXPECT_EQ(dd.tuple, nullptr);
    EXPECT_TRUE(dd.Logged(c.message)) << ::testing::PrintToString(dd.Messages());
  }
  Loaded named("Default\t*Code\tName\r", "default");
  EXPECT_EQ(named.result, 1) << "the map name is compared without case";
  // The tuple keeps the name as the caller wrote it, not the Default of the file.
  EXPECT_EQ(P(named.tuple->mapname), "default");
}

TEST(Descriptor, OptionLetters) {
  struct Case {
    std::string spec;  // of field 1; field 0 is the key
    int message;       // 0: none
    std::function<void(const tbxdd_tuple&, const tbxdd_field&)> check;
  };
  // The argument of G is a character such as ; or its decimal code: "59" is ; in ASCII. "0" is
  // read as a code too and refused with 129, like -3, x1 and 256. L takes one letter in either
  // case; gb sets no key type and gives no message, while z gives 130.
  const Case cases[] = {
      {"A[G\";\"]", 0, [](auto& t, auto& f) {
         EXPECT_EQ(f.separator, UTF32Char(';'));
         EXPECT_EQ(f.flags1 & (kTbxddSeparator | kTbxddGlobal | kTbxddMultiValue),
                   kTbxddSeparator | kTbxddGlobal | kTbxddMultiValue);
         EXPECT_TRUE(f.flags2 & kTbxddQuoteKey);
         EXPECT_EQ(t.globalcount, 1);
       }},
      {"A[G\"59\"]", 0, [](auto&, auto& f) { EXPECT_EQ(f.separator, UTF32Char(';')); }},
      {"A[G\"\"]", 0, [](auto&, auto& f) {
         EXPECT_EQ(f.separator, 0u);
         // The flag, not a nonzero separator, tells that one was given: an empty argument sets the
         // flag and leaves 0.
         EXPECT_TRUE(f.flags1 & kTbxddSeparator);
       }},
      {"A[G\"0\"]", 129, nullptr},
      {"A[G\"-3\"]", 129, nullptr},
      {"A[G\"x1\"]", 129, nullptr},
      {"A[G\"256\"]", 129, nullptr},
      {"A[#\",\" G\",\"]", 0, [](auto& t, auto& f) {
         EXPECT_EQ(t.globalcount, 1) << "one field counts once";
         EXPECT_EQ(f.flags0 & kTbxddComputed, kTbxddComputed);
         EXPECT_TRUE(f.flags1 & kTbxddPageNumber);
       }},
      {"A[M\"|\"]", 0, [](auto& t, auto& f) {
         // Global is in the mask to show that M, unlike G, leaves it off.
         EXPECT_EQ(f.flags1 & (kTbxddSeparator | kTbxddMultiValue | kTbxddGlobal), kTbxddSeparator | kTbxddMultiValue);
         EXPECT_EQ(t.globalcount, 0);
       }},
      {"A[R\"/\"]", 0, [](auto&, auto& f) {
         EXPECT_EQ(f.flags1 & (kTbxddSeparator | kTbxddMultiValue), kTbxddSeparator);
       }},
      {"A[L\"g\"]", 0, [](auto&, auto& f) { EXPECT_EQ(f.defkeytype, 1); }},
      {"A[l\"C\"]", 0, [](auto&, auto& f) { EXPECT_EQ(f.defkeytype, 4); }},
      {"A[L\"gb\"]", 0, [](auto&, auto& f) { EXPECT_EQ(f.defkeytype, kTbxddNoKeyType); }},
      {"A[L\"z\"]", 130, nullptr},
      {"A[%\"UTF-8\"]", 0, [](auto& t, auto&) { EXPECT_EQ(t.charset, 4); }},
      {"A[%\"Windows\"]", 0, [](auto& t, auto&) { EXPECT_EQ(t.charset, 2); }},
      {"A[%\"\"]", 0, [](auto& t, auto&) { EXPECT_EQ(t.charset, 0); }},
      {"A[%\"ebcdic\"]", 144, nullptr},
      {"A[P\"x\" T]", 0, [](auto&, auto& f) {
         // Of P and T the later one wins. The field is no longer a price, so the absent style x is
         // not reported with 142.
         EXPECT_TRUE(f.flags0 & kTbxddText);
         EXPECT_FALSE(f.flags0 & kTbxddPrice);
         EXPECT_TRUE(f.flags2 & kTbxddQuoteKey);
       }},
      {"A[U P\"\"]", 0, [](auto&, auto& f) {
         EXPECT_TRUE(f.flags0 & kTbxddPrice);
         EXPECT_FALSE(f.flags0 & kTbxddText);
         EXPECT_TRUE(f.flags0 & kTbxddTextU) << "a later P leaves the U flag";
       }},
      {"A[,]", 0, [](auto&, auto& f) { EXPECT_EQ(f.flags0 & (kTbxddPrice | kTbxddComma), kTbxddPrice | kTbxddComma); }},
      {"A[P]", 0, [](auto&, auto& f) { EXPECT_FALSE(f.flags0 & kTbxddPrice) << "P without its argument"; }},
      {"A[abceinoqsw']", 0, [](auto& t, auto& f) {
         // The flag words are compared whole, so a letter that sets an extra bit fails the case.
         EXPECT_EQ(f.flags0, kTbxddNoBreaks | kTbxddParagraph | kTbxddComputed | kTbxddReadOnly);
         EXPECT_EQ(f.flags1, kTbxddKeyCase | kTbxddCreate | kTbxddEmptyKeyWarning | kTbxddSequence);
         EXPECT_EQ(f.flags2, kTbxddKeepSpaces | kTbxddQuoteKey | kTbxddQuoteValue | kTbxddKeyCondition);
         EXPECT_EQ(t.sequencecount, 1);
       }},
      {"  Long   Name [F\"Col\" D\"Tab\" Y\"KeyCol\" @\"Other\"] ", 0, [](auto&, auto& f) {
         EXPECT_EQ(P(f.name), "Long Name");
         EXPECT_EQ(P(f.columnname), "Col");
         EXPECT_EQ(P(f.tablename), "Tab");
         EXPECT_EQ(P(f.keycolumnname), "KeyCol");
         EXPECT_EQ(P(f.lookupfield), "Other");
       }},
      {"A[F\"a\\\"b\\\\c\"]", 0, [](auto&, auto& f) { EXPECT_EQ(P(f.columnname), "a\"b\\c"); }},
      {"A[?\"none\" ~\"|\"]", 0, [](auto& t, auto& f) {
         Str255 def;
         tbxdd_getdeftext(def, &t, 1, kTbxddDefTextNotFound);
         EXPECT_EQ(P(def), "none");
         tbxdd_getdeftext(def, &t, 1, kTbxddDefText0);
         EXPECT_EQ(P(def), "");
         EXPECT_EQ(f.linebreak, UTF32Char('|'));
       }},
      {"A[~\"\"]", 0, [](auto&, auto& f) { EXPECT_EQ(f.linebreak, 0u); }},
      {"A[&\"dsn\" $\"user\" !\"pw\" ^\"libiodbc\" X\"-\"]", 0, [](auto& t, auto&) {
         // The connection options and X are written in a field's brackets but stored on the tuple,
         // for the whole descriptor.
         EXPECT_EQ(P(t.odbcsource), "dsn");
         EXPECT_EQ(P(t.odbcuser), "user");
         EXPECT_EQ(P(t.odbcpassword), "pw");
         EXPECT_EQ(P(t.odbclibrary), "libiodbc");
         EXPECT_EQ(t.globalkeysep, '-');
       }},
      {"A[Z]", 125, nullptr},
      {"A[1]", 125, nullptr},
      {"*B", 127, nullptr},
      {"A[P\"" + std::string(64, 'p') + "\"]", 126, nullptr},
      {"A[F\"" + std::string(64, 'c') + "\"]", 128, nullptr},
      {std::string(64, 'n'), 128, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // The case goes into field 1 behind a marked key. Without that mark the load would log 131 and
    // the check for no messages would fail; with it, *B is a second key and gives 127.
    Loaded dd("\t*Key\t" + c.spec + "\r");
    if (c.message) {
      EXPECT_TRUE(dd.Logged(c.message)) << ::testing::PrintToString(dd.Messages());
    } else {
      EXPECT_TRUE(dd.Messages().empty()) << ::testing::PrintToString(dd.Messages());
    }
    if (c.check) {
      ASSERT_EQ(dd.result, 1);
      c.check(*dd.tuple, dd.field(1));
    }
  }
}

TEST(Descriptor, FieldSpecErrorsThatFailTheLoad) {
  // Errors that leave a field unusable fail the load; the others keep the field as scanned.
  struct Case {
    const char* spec;
    SInt16 result;
  };
  // The two long arguments have 64 characters. As a column name that fails the load; as a price
  // style name it is logged and the load succeeds.
  const Case cases[] = {{"A[Z]", 1}, {"*B", 1}, {"A[G\"0\"]", 0}, {"A[L\"z\"]", 0}, {"A[%\"x\"]", 0},
                        {"A[F\"" "0123456789012345678901234567890123456789012345678901234567890123" "\"]", 0},
                        {"A[P\"" "0123456789012345678901234567890123456789012345678901234567890123" "\"]", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    Loaded dd(std::string("\t*Key\t") + c.spec + "\r");
    EXPECT_EQ(dd.result, c.result);
  }
}

TEST(Descriptor, EncodingIsMacRomanUnlessMarked) {
  // 0x8E is e acute in Mac Roman, so the unmarked bytes pass through unchanged; the marked text
  // below holds U+00E9 and must convert to the same byte.
  Loaded roman("\t*Caf\x8E\r");
  ASSERT_EQ(roman.result, 1);
  EXPECT_EQ(P(roman.field(0).name), "Caf\x8E");
  // UTF-16 little-endian with its mark: tab, *, C, a, f, U+00E9, CR.
  Loaded marked(std::string("\xFF\xFE\t\0*\0C\0a\0f\0\xE9\0\r\0", 16));
  ASSERT_EQ(marked.result, 1);
  EXPECT_EQ(P(marked.field(0).name), "Caf\x8E");
}

TEST(Descriptor, NoKeyMarkedMakesFieldZeroTheKey) {
  Loaded dd("\tFirst\tSecond\r");
  ASSERT_EQ(dd.result, 1);
  EXPECT_EQ(dd.tuple->keyfield, 0);
  EXPECT_EQ(dd.Messages(), std::vector<int>{131});
  EXPECT_NE(dd.capture.Line(131).find("Test.dd / First"), std::string::npos);
}

TEST(Descriptor, LoggedFieldSpecsNeverShowTheLogin) {
  // The first password holds an escaped quote. A mask that stopped there would leave et" in the
  // log, which the search below would find. The password of field B is the one left on the tuple.
  Loaded dd("\t*Key\tA[&\"dsn\" $\"bob\" !\"s3cr\\\"et\" Z]\tB[!\"hunter2\"]\r");
  std::string line = dd.capture.Line(125);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.find("bob"), std::string::npos) << line;
  EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
  EXPECT_EQ(line.find("et\""), std::string::npos) << line;
  EXPECT_NE(line.find("&\"dsn\" $\"***\" !\"***\" Z"), std::string::npos) << line;
  ASSERT_EQ(dd.result, 1);
  EXPECT_EQ(P(dd.tuple->odbcpassword), "hunter2") << "the descriptor still carries the login";

  // Every message that quotes a spec masks the login, also where the quote is
  // left open or the cell is too long to be read.
  struct Case {
    std::string row;
    int message;
  };
  // This is 306 characters, so a spec that holds it is too long to be read and gives 124 in the
  // field row or 133 in a map row.
  const std::string secret = "s3cr" + std::string(300, 'x') + "et";
  const Case cases[] = {
      {"\t*Key\tA[Z !\"s3cret", 125},
      {"\t*Key\tA[Z $\"s3cret\"]", 125},
      {"\t*Key\tA[!\"" + secret + "\"]", 124},
      {"\t*Key\tV\rM\t1\t[!\"" + secret + "\"]", 133},
      // A row whose spec landed in its first cell: a name too long for a map.
      {"\t*Key\tV\rKey*[&\"DSN=x\" !\"s3cret\" ^\"" + std::string(60, 'l') + "\"]\t1", 123},
      {"x*Key[!\"s3cret\" ^\"" + std::string(60, 'l') + "\"]\tV", 123},
      // The same in a name short enough for a map: the messages naming the map mask it too.
      {"\t*Key\tV\rM[$\"u\" !\"s3cret\"]\t2\t1", 137},
      {"\t*Key\tV\rM[!\"s3cret\"]\t1\rM[!\"s3cret\"]\t1", 132},
      {"\t*Key\tV\rM[!\"s3cret\"]\t1\tQ", 135},
  };
  for (const Case& c : cases) {
    Loaded bad(c.row + "\r");
    std::string logged = bad.capture.Line(c.message);
    ASSERT_FALSE(logged.empty()) << c.row;
    EXPECT_EQ(logged.find("s3cr"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("et\""), std::string::npos) << logged;
    // The mask itself has to be there, so a message that dropped the spec altogether would fail
    // too.
    EXPECT_NE(logged.find("\"***"), std::string::npos) << logged;
  }
}

TEST(Descriptor, LoggedConnectionStringsNeverShowThePassword) {
  struct Case {
    std::string spec, shown;
  };
  // Only the value after PWD or password is masked, together with the blanks around it; DSN and
  // UID stay readable. Braces hold a value together in a connection string, so the ; in {hun;ter2}
  // does not end it. The last spec has no closing quote, and the mask runs to its end.
  const Case cases[] = {
      {"&\"DSN=sales;UID=u;PWD=hunter2\" Z", "&\"DSN=sales;UID=u;PWD=***\" Z"},
      {"&\"DSN=sales;password=hunter2;UID=u\" Z", "&\"DSN=sales;password=***;UID=u\" Z"},
      {"&\"DSN=s; Pwd = hunter2 ;X=1\" Z", "&\"DSN=s; Pwd =***;X=1\" Z"},
      {"&\"PWD={hun;ter2};DSN=s\" Z", "&\"PWD=***;DSN=s\" Z"},
      {"Z &\"DSN=s;PWD=hunter2", "Z &\"DSN=s;PWD=***"},
  };
  for (const Case& c : cases) {
    Loaded dd("\t*Key\tA[" + c.spec + "]\r");
    const std::string line = dd.capture.Line(125);
    ASSERT_FALSE(line.empty()) << c.spec;
    EXPECT_EQ(line.find("hun"), std::string::npos) << line;
    EXPECT_EQ(line.find("ter2"), std::string::npos) << line;
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
  }
}

TEST(Descriptor, FieldWithAnOptionErrorKeepsTheNamesItGot) {
  // The load goes on after message 125; selecting the default map must not drop the names
  // read before the unknown letter.
  Loaded dd("\t*K\tName[F\"Col\" D\"Tab\" Z]\r");
  ASSERT_EQ(dd.result, 1);
  EXPECT_TRUE(dd.Logged(125));
  EXPECT_EQ(P(dd.field(1).columnname), "Col");
  EXPECT_EQ(P(dd.field(1).tablename), "Tab");
}

TEST(Descriptor, MapRows) {
  Loaded dd(
      "\tA\tB\t*K\r"
      "Alt\t3[F\"C\"]\t\r"
      "\r"
      "Moved\t1\t2\t9\r"
      "alt\t4\t5\t3\r" +
      std::string(64, 'L') + "\t1\t2\t3\r"
      "Bad\tx\t2[Z]\t3\r"
      "Range\t513\t0[D\"" + std::string(64, 'd') + "\"]\t3\r");
  ASSERT_EQ(dd.result, 1);
  // In row order: 137 for Moved, whose key goes from column 2 to 8; 132 for the second alt; 123
  // for the name of 64 letters; 135 for x in Bad; then 136 and 134 from the first two cells of
  // Range. The load succeeds through all six.
  EXPECT_EQ(dd.Messages(), (std::vector<int>{137, 132, 123, 135, 136, 134}));
  tbxdd_tuple* t = dd.tuple;

  ASSERT_EQ(tbxdd_setmap(t, PStr("ALT")), 1);
  EXPECT_EQ(P(t->mapname), "ALT");
  EXPECT_EQ(dd.field(0).column, 2);
  EXPECT_EQ(P(dd.field(0).columnname), "C");
  EXPECT_EQ(dd.field(1).column, -1) << "an empty position is no column";
  EXPECT_EQ(dd.field(2).column, -1) << "a cell the row never reached is no column";

  ASSERT_EQ(tbxdd_setmap(t, PStr("Moved")), 1);
  EXPECT_EQ(dd.field(0).column, 0);
  EXPECT_EQ(dd.field(1).column, 1);
  // A position may lie beyond the field count: 9 gives column 8 in a descriptor of three fields.
  EXPECT_EQ(dd.field(2).column, 8);

  ASSERT_EQ(tbxdd_setmap(t, PStr("Bad")), 1);
  EXPECT_EQ(dd.field(0).column, -1);
  EXPECT_EQ(dd.field(1).column, -1) << "another letter in brackets: no column, no message";
  EXPECT_EQ(dd.field(2).column, 2);

  // The duplicate and the over-long name keep their indexes but hold no map.
  Str255 name;
  // Index 0 is the default map, unnamed here. The rows follow as 1 Alt, 2 Moved, 3 alt, 4 the long
  // name, 5 Bad and 6 Range; the blank row takes no index and 7 is past the end.
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 0), 1);
  EXPECT_EQ(P(name), "");
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 2), 1);
  EXPECT_EQ(P(name), "Moved");
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 3), 0);
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 4), 0);
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 5), 1);
  EXPECT_EQ(P(name), "Bad");
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 6), 1);
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, t, 7), 0);
  EXPECT_EQ(tbxdd_getmapnamebyindex(name, nullptr, 0), 0);

  ASSERT_EQ(tbxdd_setmap(t, PStr("")), 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(dd.field(k).column, k);
  // An unknown name returns 0 and leaves the current selection, so the map name stays empty.
  EXPECT_EQ(tbxdd_setmap(t, PStr("Nope")), 0);
  EXPECT_EQ(P(t->mapname), "");
}

TEST(Descriptor, RejectedMapIsNeverSelected) {
  // With a named default map, the empty name (interactive choosing) must not find a map
  // row that was rejected, and no field may read the key's column through it.
  Loaded dd("Default\t*K\tV\r" + std::string(64, 'L') + "\t1\t1\r", "Default");
  ASSERT_EQ(dd.result, 1);
  // A default map that has a name must be asked for by it, so the empty name has nothing to match,
  // and the refused selection leaves the columns as they were.
  EXPECT_EQ(tbxdd_setmap(dd.tuple, PStr("")), 0);
  EXPECT_EQ(dd.field(1).column, 1);

  // A row cut where the key moved leaves the fields after it without a column, not in
  // the key's column 0.
  Loaded cut("\t*K\tV\tW\rM\t2\t3\t4\r");
  ASSERT_EQ(cut.result, 1);
  EXPECT_EQ(cut.Messages(), std::vector<int>{137});
  // M's 2 moves the key to column 1 and gives 137; its 3 and 4 for V and W are then not used.
  ASSERT_EQ(tbxdd_setmap(cut.tuple, PStr("M")), 1);
  EXPECT_EQ(cut.field(0).column, 1) << "the key keeps what it got";
  EXPECT_EQ(cut.field(1).column, -1);
  EXPECT_EQ(cut.field(2).column, -1);
}

TEST(Descriptor, DefaultMapRestoresTheDescriptorsOwnNames) {
  Loaded dd("\t*K\tName[F\"Own\" D\"T\"]\tPlain\rA\t1\t2[F\"Other\"]\t3[D\"T2\"]\rB\t1\t2\t3\r");
  ASSERT_EQ(dd.result, 1);
  ASSERT_EQ(tbxdd_setmap(dd.tuple, PStr("A")), 1);
  EXPECT_EQ(P(dd.field(1).columnname), "Other");
  // A map replaces only the names it gives: row A has F for this field but no D, so the table
  // stays T.
  EXPECT_EQ(P(dd.field(1).tablename), "T");
  EXPECT_EQ(P(dd.field(2).tablename), "T2");
  // B is selected straight after A, so the descriptor's names have to be restored on this
  // selection too, not just for the default map. Plain had no table of its own and loses T2.
  ASSERT_EQ(tbxdd_setmap(dd.tuple, PStr("B")), 1);
  EXPECT_EQ(P(dd.field(1).columnname), "Own") << "a map without names does not inherit map A's";
  EXPECT_EQ(P(dd.field(2).tablename), "");
  ASSERT_EQ(tbxdd_setmap(dd.tuple, PStr("")), 1);
  EXPECT_EQ(P(dd.field(1).columnname), "Own");
  EXPECT_EQ(P(dd.field(1).tablename), "T");
}

TEST(Descriptor, ReplacementFlagSetsTheKeyReplacementFields) {
  Handle h = oztest::TextHandle("\t*K\tNew\tSet\r");
  tbxdd_tuple* t = nullptr;
  oztest::LogCapture capture;
  // The text comes from the handle, so the OzFile may be empty. The 1 asks for the key replacement
  // fields, here found at indexes 1 and 2.
  ASSERT_EQ(tbxdd_createtuple(&t, OzFile(), oztest::kTestName, h, PStr(""), 1, capture.log()), 1);
  EXPECT_EQ(t->newkeyfield, 1);
  EXPECT_EQ(t->setcheckfield, 2);
  tbxdd_deletetuple(&t);
  EXPECT_EQ(t, nullptr);
  // The first delete set t to null; deleting again and passing a null address must both do
  // nothing. The handle stays the caller's and is disposed of separately.
  tbxdd_deletetuple(&t);
  tbxdd_deletetuple(nullptr);
  DisposeHandle(h);
}

TEST(Descriptor, OutOfMemoryFailsCleanly) {
  // Every allocation of a load, failed in turn, gives no tuple and leaks nothing.
  Handle h = oztest::TextHandle("\t*K\tA[?\"x\"]\tB\rAlt\t1\t2\t3\rMore\t1\t3\t2\r");
  oztest::LogCapture capture;
  bool failedSome = false, loaded = false;
  oztest::LoadFailingEachAllocation(
      60, [&](tbxdd_tuple** t) { return tbxdd_createtuple(t, OzFile(), oztest::kTestName, h, PStr(""), 0, capture.log()); },
      [&](SInt16 ok, tbxdd_tuple* t) {
        // A run succeeds once the failing allocation lies beyond those the load makes. Both
        // outcomes must turn up, or the limit of 60 is too low.
        if (ok) {
          loaded = true;
          EXPECT_EQ(t->fieldcount, 3);
        } else {
          failedSome = true;
          EXPECT_EQ(t, nullptr);
        }
      });
  EXPECT_TRUE(failedSome);
  EXPECT_TRUE(loaded) << "60 allocations are enough for this descriptor";
  DisposeHandle(h);
}

}  // namespace
}  // namespace oztest
