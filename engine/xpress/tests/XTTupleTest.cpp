// The current descriptor's reference frozen into the XTension's settings record and thawed
// from it, and the document's descriptor-set name.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "LogCapture.h"
#include "engine/tbxdd_xt.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oztest/MacStrings.h"
#include "oztest/ScratchFolder.h"
#include "xpress/XPDocuments.h"
#include "xpress/XPLayout.h"

namespace {

const UniChar kName[] = {'S', 'h', 'o', 'p', '.', 'd', 'd', 0};
using oztest::P;

class XTTuple : public testing::Test {
 protected:
  // The descriptor "Shop.dd" in the folder `rel` of the scratch folder, parsed with map "Default".
  tbxdd_tuple* Load(const std::string& rel) {
    std::string path = scratch.path();
    for (size_t at = 0; at <= rel.size();) {
      size_t slash = rel.find('/', at);
      if (slash == std::string::npos) slash = rel.size();
      path += "/" + rel.substr(at, slash - at);
      mkdir(path.c_str(), 0755);
      at = slash + 1;
    }
    scratch.Write(rel + "/Shop.dd", "Default\t*Code\tName\r");
    FSRef ref;
    EXPECT_EQ(OzFSRefFromPOSIXPath(path.c_str(), &ref), noErr);
    tbxdd_tuple* t = nullptr;
    const Str63 map = {7, 'D', 'e', 'f', 'a', 'u', 'l', 't'};
    EXPECT_EQ(tbxdd_createtuple(&t, OzFile(ref), kName, nullptr, map, 0, capture.log()), 1);
    return t;
  }
  oztest::ScratchFolder scratch{"xttuple"};
  oztest::LogCapture capture;
};

TEST_F(XTTuple, FrozenTupleThawsWithItsFileAndMap) {
  tbxdd_tuple* t = Load("Shop Data");
  ASSERT_NE(t, nullptr);
  tbxdd_icedtuple iced;
  tbxdd_freezetuple(&iced, t, capture.log());
  EXPECT_NE(iced.valid, 0);
  EXPECT_EQ(P(iced.ddname), "Shop.dd");
  EXPECT_EQ(P(iced.mapname), "Default");
  EXPECT_GT(tbxdd_icedaliassize(&iced), 0);

  tbxdd_tuple* thawed = nullptr;
  ASSERT_EQ(tbxdd_thawtuple(&thawed, &iced), 1);
  ASSERT_NE(thawed, nullptr);
  EXPECT_EQ(P(thawed->mapname), "Default");
  UniChar set[256];
  tbxdd_getsetname(set, thawed);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(set)), u"Shop Data");
  tbxdd_deletetuple(&thawed);

  // Records that must not be thawed: nothing set, an alias size the record cannot hold.
  tbxdd_icedtuple cleared{};
  EXPECT_EQ(tbxdd_thawtuple(&thawed, &cleared), 0);
  tbxdd_icedtuple oversized = iced;
  oversized.alias[4] = 0x10;
  oversized.alias[5] = 0x01;  // 4097
  EXPECT_EQ(tbxdd_thawtuple(&thawed, &oversized), 0);
  EXPECT_EQ(thawed, nullptr);
  // The folder gone: the resolution's error.
  std::filesystem::rename(scratch / "Shop Data", scratch / "Elsewhere");
  EXPECT_LT(tbxdd_thawtuple(&thawed, &iced), 0);
  EXPECT_EQ(thawed, nullptr);

  tbxdd_freezetuple(&iced, nullptr, capture.log());
  EXPECT_EQ(iced.valid, 0);
  tbxdd_deletetuple(&t);
}

TEST_F(XTTuple, AFailedFreezeClearsTheValidWord) {
  tbxdd_tuple* t = Load("Shop Data");
  ASSERT_NE(t, nullptr);
  tbxdd_icedtuple iced;
  OzMemFailAfter(0);  // the alias cannot be made
  tbxdd_freezetuple(&iced, t, capture.log());
  OzMemResetFailure();
  EXPECT_EQ(iced.valid, 0);
  EXPECT_EQ(capture.Line(120), "Error: #120 Shop.dd / -108 /  /  / ");
  tbxdd_deletetuple(&t);

  // A folder deep enough that its alias outgrows the record's 4096 bytes.
  std::string deep = "Deep";
  for (int i = 0; i < 9; ++i) deep += "/" + std::string(240, char('a' + i));
  t = Load(deep);
  ASSERT_NE(t, nullptr);
  tbxdd_freezetuple(&iced, t, capture.log());
  EXPECT_EQ(iced.valid, 0);
  EXPECT_EQ(capture.Line(119), "Error: #119 Shop.dd /  /  /  / ");
  tbxdd_deletetuple(&t);
}

TEST_F(XTTuple, DocumentSetNameIsTheFoldersName) {
  tbxdd_tuple* t = Load("Shop Data");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tbxdd_setdocset(t), paramErr) << "no front document";
  XPDocRef doc = OzXPNewDocument();
  EXPECT_FALSE(OzXPDocChanged(doc));
  EXPECT_EQ(tbxdd_setdocset(t), noErr);
  EXPECT_TRUE(OzXPDocChanged(doc));
  Str255 name;
  tbxdd_getdocset(name);
  EXPECT_EQ(P(name), "Shop Data");
  OzXPCloseAllDocuments();
  tbxdd_deletetuple(&t);
}

}  // namespace
