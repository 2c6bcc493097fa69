// Descriptors read from their folder, with the price style file and the tagged-text
// preamble beside them.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestSupport.h"
#include "engine/tbxdd.h"
#include "mac/Files.h"
#include "oz/OzFile.h"
#include "oz/tstring.h"

namespace oztest {
namespace {

// A data-set folder of the test's own: the descriptor, its price styles and preamble.
class DataSetFolder {
 public:
  // mDir is declared before mFolder, so the directory exists when its path is turned into an FSRef
  // here, and it outlives the OzFile that points to it.
  DataSetFolder() {
    FSRef ref;
    EXPECT_EQ(OzFSRefFromPOSIXPath(mDir.path().c_str(), &ref), noErr);
    mFolder.set(ref, nullptr);
  }
  void Write(const std::string& name, const std::string& bytes) { mDir.Write(name, bytes); }
  const OzFile& folder() const { return mFolder; }

  // Loads the descriptor file "Test.dd" of the folder.
  SInt16 Load(tbxdd_tuple** t, oztest::LogCapture& capture, const std::string& map = "") {
    return tbxdd_createtuple(t, mFolder, oztest::kTestName, nullptr, PStr(map), 0, capture.log());
  }

 private:
  oztest::TempFolder mDir;
  OzFile mFolder;
};

// A failing call comes back as "error 1" and the like, so success and failure are both checked by
// one string comparison.
std::string Tags(const tbxdd_tuple* t, const char* style, const char* value) {
  tstring out, v = T(value);
  SInt16 rc = tbxdd_pricedata2tags(t, &out, PStr(style), &v, ',', '.');
  return rc == 0 ? A(out) : "error " + std::to_string(rc);
}

TEST(DescriptorFolder, AReadErrorIsReportedAsOne) {
  // Failing once or for good: a read error (138), never "no field row" nor a descriptor
  // that lacks what the file holds.
  std::string text = "\t*Code\tName\r";
  // The rows add some 3 KB after a complete field row. A load that took a failed read for the end
  // of the file could still find good fields and return a tuple with maps missing.
  for (int i = 0; i < 300; ++i) text += "Map" + std::to_string(i) + "\t1\t2\r";
  for (int failing : {1, -1}) {
    DataSetFolder set;
    set.Write("Test.dd", text);
    oztest::LogCapture capture;
    tbxdd_tuple* t = nullptr;
    // The fault is set after the file is written and cleared right after the load. EXPECT goes on
    // after a failure, so the reset below runs either way and later tests do not meet the fault.
    OzFileInjectError(kOzFileOpRead, ioErr, failing);
    EXPECT_EQ(set.Load(&t, capture), 0) << failing;
    OzFileResetFaults();
    EXPECT_TRUE(capture.Logged(138)) << failing;
    EXPECT_FALSE(capture.Logged(122)) << failing;
    EXPECT_EQ(t, nullptr);
  }
}

TEST(DescriptorFolder, ReadsTheFileAndNamesTheDataSet) {
  DataSetFolder set;
  set.Write("Test.dd", "\t*Code\tName\r\nAlt\t1\t3\r\n");
  oztest::LogCapture capture;
  tbxdd_tuple* t = nullptr;
  ASSERT_EQ(set.Load(&t, capture), 1);
  EXPECT_EQ(t->fieldcount, 2);
  EXPECT_EQ(tbxdd_setmap(t, PStr("alt")), 1);
  // Positions in a map row count from 1 and columns from 0, so Alt's 3 becomes column 2.
  EXPECT_EQ(t->fields[1].column, 2);
  UniChar name[256];
  tbxdd_getsetname(name, t);
  tstring folderName;
  set.folder().GetFileName(folderName);
  EXPECT_EQ(tstring(name), folderName);
  EXPECT_EQ(t->preamble, nullptr);
  tbxdd_deletetuple(&t);
}

TEST(DescriptorFolder, MissingDescriptorIsReported) {
  DataSetFolder set;
  oztest::LogCapture capture;
  tbxdd_tuple* t = nullptr;
  EXPECT_EQ(set.Load(&t, capture), 0);
  EXPECT_EQ(t, nullptr);
  // -43 is the Mac OS fnfErr, file not found.
  EXPECT_NE(capture.Line(121).find("#121 Test.dd / -43"), std::string::npos) << capture.Line(121);
}

TEST(DescriptorFolder, PriceStylesFromTheStyleFile) {
  DataSetFolder set;
  set.Write("Test.dd", "\t*Code\tPrice[P\"euro\"]\tOther[P\"Dollar\"]\r");
  // Euro fills all six formats: general, whole amounts, amounts below one, zero, text that is no
  // number, and empty. ^W stands for the whole part, ^. for the decimal point and ^F for the
  // decimals.
  set.Write("PriceStyles.txt",
            "Euro\t,\t^W^.^F \xDB\t^W.-\t0^.^F\tfree\t?^W\t\r"
            "\t\tskipped\r"
            "Thin\tT3X\t^w|^f|^^W|^\r"
            "Zeros\tUF5-\t^W^.^F\r" +
            std::string(64, 'n') + "\t\t\r");
  oztest::LogCapture capture;
  tbxdd_tuple* t = nullptr;
  ASSERT_EQ(set.Load(&t, capture), 1);
  // 147 is the unknown option X of Thin, whose row is still kept; 146 comes from the name of 64
  // letters. Price asks for "euro" and matches Euro without regard to case, so 142 names Other
  // alone.
  EXPECT_EQ(capture.Messages(), (std::vector<int>{147, 146, 142})) << "only Dollar is missing";
  EXPECT_NE(capture.Line(147).find("Test.dd / Thin / X"), std::string::npos);
  EXPECT_NE(capture.Line(142).find("Test.dd / Other / Dollar"), std::string::npos);

  const tbxdd_pricestyleset* styles = reinterpret_cast<const tbxdd_pricestyleset*>(*t->pricestyles);
  // Named styles start at index 1, so Euro, Thin and Zeros together with entry 0 make 4.
  ASSERT_EQ(styles->count, 4);
  Str255 name;
  ASSERT_EQ(tbxdd_getpricestylenamebyindex(name, t, 1), 1);
  EXPECT_EQ(P(name), "Euro");
  EXPECT_EQ(tbxdd_lookuppricestyle(t, PStr("THIN")), 2);
  EXPECT_EQ(styles->styles[2].flags, kTbxddPriceThousands);
  EXPECT_EQ(styles->styles[2].decimals, 3);
  EXPECT_EQ(styles->styles[3].flags, kTbxddPriceKeepIntZeros | kTbxddPriceKeepDecZeros);
  EXPECT_EQ(styles->styles[3].decimals, 5);
  EXPECT_EQ(styles->styles[1].decimals, 2);

  EXPECT_EQ(Tags(t, "Euro", "1234.5"), "1,234.50 \xE2\x82\xAC") << "the Mac Roman euro sign";
  EXPECT_EQ(Tags(t, "Euro", "12"), "12.-");
  EXPECT_EQ(Tags(t, "Euro", "0.5"), "0.50");
  EXPECT_EQ(Tags(t, "Euro", "0"), "free");
  EXPECT_EQ(Tags(t, "Euro", "n/a"), "?n/a");
  EXPECT_EQ(Tags(t, "Euro", ""), "0.00 \xE2\x82\xAC") << "an empty format falls back to format 0";
  EXPECT_EQ(Tags(t, "Euro", "-1234.5"), "-1,234.50 \xE2\x82\xAC") << "a negative price keeps its sign";
  // T3 pads the decimals to 500. A ^ that starts no placeholder stays as text, so ^^W is a ^
  // followed by the whole part, and the last ^ is kept.
  EXPECT_EQ(Tags(t, "Thin", "1234.5"), "1,234|500|^1,234|^");
  EXPECT_EQ(Tags(t, "Zeros", "007.01"), "007.01000");
  EXPECT_EQ(Tags(t, "Dollar", "1"), "error 1");
  tbxdd_deletetuple(&t);
}

TEST(DescriptorFolder, BrokenStyleFileLeavesNoStyles) {
  DataSetFolder set;
  set.Write("Test.dd", "\t*Code\tPrice[P\"Dollar\"]\r");
  // The name without .txt is found too. The second row has nine cells, one more than name, options
  // and six formats; the whole set is refused with 149, the good Euro row included.
  set.Write("PriceStyles", "Euro\t,\t^W\r1\t2\t3\t4\t5\t6\t7\t8\t9\r");
  oztest::LogCapture capture;
  tbxdd_tuple* t = nullptr;
  ASSERT_EQ(set.Load(&t, capture), 1) << "the descriptor itself is good";
  EXPECT_EQ(capture.Messages(), std::vector<int>{149}) << "no style check without styles";
  EXPECT_EQ(t->pricestyles, nullptr);
  EXPECT_EQ(Tags(t, "", "1"), "error 1");
  tbxdd_deletetuple(&t);
}

TEST(DescriptorFolder, OutOfMemoryBuildingStylesLeavesAGoodTupleOrNone) {
  DataSetFolder set;
  set.Write("Test.dd", "\t*Code\tPrice[P\"Euro\"]\r");
  std::string styles;
  for (int i = 0; i < 6; ++i) styles += "Style" + std::to_string(i) + "\t,\t" + std::string(300, 'f') + "\r";
  set.Write("PriceStyles.txt", styles + "Euro\t2\t^W^.^F\r");
  set.Write("TaggedTextPreamble.txt", "<preamble>");
  oztest::LogCapture capture;
  bool withoutStyles = false, whole = false;
  oztest::LoadFailingEachAllocation(
      80, [&](tbxdd_tuple** t) { return set.Load(t, capture); },
      [&](SInt16 ok, tbxdd_tuple* t) {
        // A load that gives no tuple is a permitted outcome. A tuple with half-built styles is
        // not, hence the formatting check on Euro, the last style of the file.
        if (!ok) return;
        if (!t->pricestyles) withoutStyles = true;
        if (t->pricestyles && t->preamble) {
          whole = true;
          EXPECT_EQ(Tags(t, "Euro", "3.5"), "3.50");
        }
      });
  EXPECT_TRUE(withoutStyles) << "a style set that could not be built is dropped, the tuple kept";
  EXPECT_TRUE(whole);
  EXPECT_TRUE(capture.Logged(151));
}

// The explicit length of 14 keeps the zero bytes of the UTF-16 text: 2 bytes for the mark and 12
// for six units, of which five are left once CR LF is merged.
TEST(DescriptorFolder, TaggedTextPreamble) {
  DataSetFolder set;
  set.Write("Test.dd", "\t*Code\r");
  // UTF-16 with its mark; CR LF read as one CR.
  set.Write("TaggedTextPreamble.txt", std::string("\xFF\xFE<\0a\0>\0\r\0\n\0\xE9\0", 14));
  oztest::LogCapture capture;
  tbxdd_tuple* t = nullptr;
  ASSERT_EQ(set.Load(&t, capture), 1);
  ASSERT_NE(t->preamble, nullptr);
  const UniChar expected[] = {'<', 'a', '>', '\r', 0xE9, 0};
  EXPECT_EQ(tstring(t->preamble), tstring(expected));
  tbxdd_deletetuple(&t);
}

}  // namespace
}  // namespace oztest
