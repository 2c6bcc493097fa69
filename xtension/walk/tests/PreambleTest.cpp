// The descriptor's tagged-text preamble: read beside the descriptor (busy files waited for),
// and its definitions kept by the walk's tag reader for every value it reads.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "WalkFixture.h"
#include "mac/Files.h"
#include "mac/OSUtils.h"
#include "oz/OzFile.h"
#include "xtension/sigilo.h"
#include "xtension/tbxd_walk.h"

using namespace walktest;

namespace {

class Preamble : public Doc {
 protected:
  void SetUp() override {
    Doc::SetUp();
    // A macro: its body goes in place of the call, between the call's brackets.
    folder.Write("TaggedTextPreamble.txt", "<&!(eur,\">!1 EUR<\")>");
    OzFSRefFromPOSIXPath(folder.path().c_str(), &ref);
  }
  void TearDown() override {
    OzFileResetFaults();
    Doc::TearDown();
  }
  std::unique_ptr<oztest::Loaded> Load() {
    return std::make_unique<oztest::Loaded>("\t*Code\tDesc[T]\r", "", OzFile(ref));
  }
  oztest::TempFolder folder;
  FSRef ref;
};

TEST_F(Preamble, ItsDefinitionsHoldForEveryValue) {
  auto dd = Load();
  ASSERT_NE(dd->tuple->preamble, nullptr);
  tbxd_util* u = nullptr;
  ASSERT_EQ(tbxd_createutil(&u, dd->tuple, doc), 1);
  boxid b = Text("x");
  xtsetcurbox(b);
  tbx_keyfield k = Link("K", "Desc");
  k.flags = kTbxLinkT;
  for (const char16_t* v : {u"<!eur(12)>", u"<!eur(7.50)> each"}) {
    const std::u16string value(v);
    ASSERT_EQ(tbxd_injecttext(b, b, 0, xtgettextlength(b), reinterpret_cast<const xchar*>(value.data()),
                              SInt32(value.size()), 0, &k, dd->tuple, u, dd->capture.log()),
              1);
  }
  std::u16string text;
  xtgettext(b, 0, -1, &text);
  EXPECT_EQ(text, u"7.50 EUR each");
  for (int m : dd->capture.Messages()) ADD_FAILURE() << dd->capture.Line(m);
  tbxd_deleteutil(&u);
}

TEST_F(Preamble, ABusyFileIsWaitedForAWhile) {
  const std::string path = folder.path() + "/TaggedTextPreamble.txt";
  OzFileInjectError(kOzFileOpOpen, opWrErr, 3, path.c_str());
  const UInt32 before = TickCount();
  auto dd = Load();
  EXPECT_NE(dd->tuple->preamble, nullptr);
  EXPECT_EQ(TickCount() - before, 180u);  // three waits of 60 ticks
  EXPECT_TRUE(dd->Messages().empty());
  // Thirty retries: the 31st busy answer is one too many.
  OzFileInjectError(kOzFileOpOpen, opWrErr, 31, path.c_str());
  auto busy = Load();
  EXPECT_EQ(busy->tuple->preamble, nullptr);
  EXPECT_EQ(busy->Messages(), std::vector<int>{187});
  EXPECT_NE(busy->capture.Line(187).find("-49"), std::string::npos) << busy->capture.Line(187);
}

}  // namespace
