// Table tags: the table start, row start and cell lists, their token forms and the table
// record they fill, with their errors.
#include <gtest/gtest.h>

#include <string>

#include "ScannerFixture.h"
#include "xpress/XPLists.h"
#include "xpress/XPTextFormats.h"

namespace {

// Reads short table tags through a scanner and checks the records they leave behind. Read gives
// the scanner the text, a document and default attributes, then steps it until an error or the end
// of the text. The tests then look at the pending table, row, cell and box inside the same
// scanner, so each group of checks has to follow its own Read. Failing tags are compared by error
// number alone.
constexpr Fixed kPt = 1 << 16;

class SigiloTables : public testing::Test {
 protected:
  void SetUp() override { doc = OzXPNewDocument(); }
  void TearDown() override { OzXPCloseAllDocuments(); }
  // Steps over the text to its end or its first error; the error (0 none).
  SInt32 Read(const std::string& text) {
    s.Bytes(text);
    s->document = doc;
    s->curchar = xtdefaultcharrec();
    s->curpara = xtdefaultpararec();
    // The bound stops a scanner that makes no progress from hanging the test; the -1 returned then
    // matches no expected error.
    for (int i = 0; i < 1000; ++i) {
      sigilo_stepscanner(s.get());
      if (s->error || s->outstate == 28) return s->error;
    }
    return -1;
  }
  Scanner s;
  XPDocRef doc = kXPNoDoc;
};

TEST_F(SigiloTables, WidthsDimensionsAndBreaks) {
  // A width's kind tells how its value is meant: "P80" gives kind 4 with 0.8, "300^200" kind 1
  // with 300 pt and a break at 200 pt. A "^" with nothing after it still sets a break, at 3456 pt.
  struct {
    std::string tag;
    SInt16 count;
    SInt32 kind;
    Fixed value;
    SInt32 breakkind;
    Fixed breakvalue;
  } cases[] = {
      {"<&ts(P80)>", 1, 4, OzXPFixed(0.8), 0, 0},
      {"<&ts(C)>", 1, 2, kPt, 0, 0},
      {"<&ts(s)>", 1, 5, kPt, 0, 0},
      {"<&ts(300^200)>", 1, 1, 300 * kPt, 1, 200 * kPt},
      {"<&ts(300^)>", 1, 1, 300 * kPt, 1, 3456 * kPt},
      {"<&ts((10,20,30,40,50,60,70,80,90))>", 8, 1, 10 * kPt, 0, 0},
      {"<&ts()>", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Read(c.tag + "<&tse>"), 0) << c.tag;
    const sigilo_pendingtable& t = s->table;
    EXPECT_EQ(t.widthcount, c.count) << c.tag;
    if (c.count) {
      EXPECT_EQ(t.widths[0].kind, c.kind) << c.tag;
      EXPECT_EQ(t.widths[0].value, c.value) << c.tag;
    }
    EXPECT_EQ(t.widthbreak.kind, c.breakkind) << c.tag;
    EXPECT_EQ(t.widthbreak.value, c.breakvalue) << c.tag;
    // Nine widths were given and eight are kept, so the last is 80 pt and the 90 is dropped
    // without an error.
    if (c.count == 8) {
      EXPECT_EQ(t.widths[7].value, 80 * kPt);
    }
    EXPECT_EQ(s->pendingbox.tablemarker, 1);
  }
}

TEST_F(SigiloTables, ColumnWidthsAndExtents) {
  // Anchored table start: column widths are the fifth parameter.
  ASSERT_EQ(Read("<&ts(,,,,(20,30|R,40:5))><&tse>"), 0);
  const sigilo_pendingtable& t = s->table;
  EXPECT_EQ(t.columnsgiven, 3);
  EXPECT_EQ(t.column[0].width.kind, 2);
  EXPECT_EQ(t.column[0].width.low, 20 * kPt);
  EXPECT_EQ(t.column[1].width.low, 30 * kPt);
  EXPECT_EQ(t.column[1].align.kind, 5);
  EXPECT_EQ(t.column[2].width.low, 40 * kPt);
  EXPECT_EQ(t.column[2].colon.kind, 2);
  EXPECT_EQ(t.column[2].colon.low, 5 * kPt);
  // The flag tells a lone width from a sub-list: it is clear after three widths in parentheses and
  // set below for "2*".
  EXPECT_EQ(t.flags & kSigiloTableOneWidth, 0u);

  ASSERT_EQ(Read("<&ts(,,,,2*)><&tse>"), 0);
  EXPECT_EQ(s->table.column[0].width.kind, 3);
  EXPECT_EQ(s->table.column[0].width.high, 2 * kPt);
  EXPECT_NE(s->table.flags & kSigiloTableOneWidth, 0u);
  // The 6 after "[]" goes to both brackets, and a quote after "|" makes the next character the one
  // to align on.
  ASSERT_EQ(Read("<&ts(,,,,40[]6|'a)><&tse>"), 0);
  EXPECT_EQ(s->table.leftbracket.low, 6 * kPt);
  EXPECT_EQ(s->table.rightbracket.low, 6 * kPt);
  EXPECT_EQ(s->table.column[0].align.kind, 6);
  EXPECT_EQ(s->table.column[0].align.character, 'a');

  // A range whose low end exceeds its high end is lowered to it: "60?50" gives 50 to 50.
  struct {
    std::string text;
    Fixed low, high;
    SInt32 kind;
  } extents[] = {
      {"<&ts><&trs(,10?50)>", 10 * kPt, 50 * kPt, 1},
      {"<&ts><&trs(,60?50)>", 50 * kPt, 50 * kPt, 1},
      {"<&ts><&trs(,3*)>", 2 * kPt, 3 * kPt, 3},
      {"<&ts><&trs(H)>", 2 * kPt, 3456 * kPt, 0},
  };
  for (const auto& e : extents) {
    ASSERT_EQ(Read(e.text + "<&tre><&tse>"), 0) << e.text;
    EXPECT_EQ(s->row.height.low, e.low) << e.text;
    EXPECT_EQ(s->row.height.high, e.high) << e.text;
    EXPECT_EQ(s->row.height.kind, e.kind) << e.text;
  }
  // The row is still that of the last case, whose "H" sets the role.
  EXPECT_EQ(s->row.role, 1);
}

TEST_F(SigiloTables, LinesCellOrderAndVersions) {
  // Line width sub-list item 10 (from 0) is column entry 7's line.
  ASSERT_EQ(Read("<&ts(,,,,,,,,,,,,,,(,,,,,,,,,,2))><&tse>"), 0);
  const sigilo_pendingtable& t = s->table;
  // Entries passed over on the way to 7 hold -2 and -1 for "not given", which sets them apart from
  // the untouched 0 of entry 8.
  EXPECT_EQ(t.highestlined, 7);
  EXPECT_EQ(t.column[7].line.width, 2 * kPt);
  EXPECT_EQ(t.column[3].line.width, -2);
  EXPECT_EQ(t.column[3].line.percent[0], -1);
  EXPECT_EQ(t.column[8].line.width, 0);  // never reached

  ASSERT_EQ(Read("<&ts(,,,,,,,,,,,,,,,,,,,,,,tblr)><&tse>"), 0);
  EXPECT_EQ(s->table.cellorder, 2);
  ASSERT_EQ(Read("<&ts(,,,,,,,,,,,,,,,,,,,,,,ABCD)><&tse>"), 0);
  EXPECT_EQ(s->table.cellorder, 0);

  // A free table start: the 21st parameter is the first line percentage in 7.0, the second
  // in 6.0, where the 22nd is the gap colour.
  const std::string params = "<&tsu(,,,,,,,,,,,,,,,,,,,,50,\"Red\")>";
  ASSERT_EQ(Read("<&tsu(,,,,,,,,,,,,,,,,,,,,50)><&tse>"), 0);
  EXPECT_EQ(s->table.lineall.percent[0], kPt / 2);
  EXPECT_EQ(s->table.lineall.percent[1], -1);
  // "Red" is read as a measurement here and fails with 9.
  EXPECT_EQ(Read(params), 9);  // in 7.0 the 22nd is the second percentage
  ASSERT_EQ(Read("<v6.00>" + params + "<&tse>"), 0);
  EXPECT_EQ(s->table.lineall.percent[1], kPt / 2);
  EXPECT_EQ(s->table.lineall.gapcolor, 2);
}

TEST_F(SigiloTables, Errors) {
  std::string eight;
  for (int i = 0; i < 8; ++i) eight += "<&ts>";
  const std::pair<std::string, SInt32> cases[] = {
      {eight + "<&ts(C)>", 1},
      {"<&ts 5>", 1},
      {"<&ts(,,,,,Q)>", 1},
      {"<&ts><&trs(X)>", 1},
      {"<&ts(,,,," + std::string(64, '1') + ")>", 40},
      {"<&ts><&trs><&tcs(2*)>", 9},
      {"<&ts><&trs><&tcs(20[5)>", 1},
      {"<&ts><&trs><&tcp(,,,,A)>", 1},
      {"<&ts><&trs(,,,,,\"Wavy\")>", 8},
      {"<&ts><&trs(,,,,,,\"Mauve\")>", 5},
      {"<&ts(,,,,(" + std::string(64, ',') + "1))>", 1},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(Read(text), want) << text;
  // Each start is five characters long, so 35 of them open seven tables; leaving these unclosed is
  // no error.
  ASSERT_EQ(Read(eight.substr(0, 35)), 0);
  // A cell: its width straight after the name, its options and spans.
  ASSERT_EQ(Read("<&ts><&trs><&tcs 30:0><&tce><&tcs(,,2,3,WG)>x<&tce><&tre><&tse>"), 0);
  EXPECT_EQ(s->cell.colspan, 2);
  EXPECT_EQ(s->cell.rowspan, 3);
  // The flags are compared whole, so an option bit set by mistake fails too.
  EXPECT_EQ(s->cell.flags, UInt32(kSigiloCellText | kSigiloCellOptionW | kSigiloCellOptionG));
}

}  // namespace
