// The XTension as the host loads it: the module from its folder with its resource file
// beside it, started, sent idle and switch-out, and deactivated.
#include "StartFixture.h"
#include "mac/MacErrors.h"

using namespace xtstart;

namespace {
class Module : public StartTest {
 protected:
  void TearDown() override {
    OzXPStopXTensions();
    StartTest::TearDown();
  }
};
}  // namespace

TEST_F(Module, TheHostLoadsStartsAndStopsTheXTension) {
  std::string error;
  ASSERT_EQ(OzXPLoadXTension(OZ_TABULUX, &error), noErr) << error;
  EXPECT_EQ(OzXPStartXTensions(), 1);
  // The module's own callbacks, one of each.
  for (SInt32 code : {4, 5, 6, 10, 11, 956, 417})
    EXPECT_EQ(OzXPCallbacksOf(code).size(), 1u) << code;
  EXPECT_EQ(OzXPSendCallback(kXPCBIdle, nullptr), 0);
  EXPECT_EQ(OzXPSendCallback(kXPCBSwitchOut, nullptr), 0);
  EXPECT_EQ(StoredSettings(), "");
  OzXPStopXTensions();
  // Deactivation wrote the settings to the XTension's preferences file.
  EXPECT_EQ(StoredSettings(), Defaults());
  EXPECT_FALSE(OzXPHasCallback(kXPCBIdle));
}

TEST_F(Module, AModuleWithoutTheEntryPointIsRefused) {
  std::string error;
  EXPECT_EQ(OzXPLoadXTension(dir / "none.xnt", &error), fnfErr);
  EXPECT_FALSE(error.empty());
  OzXPSetCompatible(false);
  EXPECT_EQ(OzXPLoadXTension(OZ_TABULUX, &error), -1);
  OzXPSetCompatible(true);
  EXPECT_EQ(OzXPStartXTensions(), 0);
}
