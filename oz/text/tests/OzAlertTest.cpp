/*
 * Exercises OzAlert against a fixture resource list: OS errors become plug-in error codes, codes
 * become text, and reports reach a handler or the recorded alerts. Lists, counts and handler are
 * static state that outlives a call, so setup empties them before each test and then notes the
 * number of live host blocks. Tests register the list, set substitution texts or inject allocation
 * failures, and teardown compares the block count, so a leak fails the test that caused it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "indesign/CAlert.h"
#include "indesign/K2Memory.h"
#include "indesign/PMString.h"
#include "mac/Resources.h"
#include "oz/OzAlert.h"
#include "oztest/MacStrings.h"

namespace {

constexpr int16_t kErrorList = 29570;  // 13 entries in tests/fixtures/alerts.rez
constexpr uint32_t kPlugin = 0x43A17;  // its low byte is not part of the error base
// kPlugin with its low byte cleared, leaving room for the entry: -43 has entry byte 247, so its
// code is 0x43A00 | 0xF7 = 0x43AF7.
constexpr int32_t kBase = 0x43A00;

// The first byte must hold the length of the rest. Callers split the literal after it because a
// hex escape swallows following hex digits: "\x01A" would be a single character.
const unsigned char* P(const char* withLength) { return reinterpret_cast<const unsigned char*>(withLength); }


class Alerts : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = std::string(OZ_RESOURCE_DIR) + "/oz_text_alerts.rsrc";
    ref_ = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
    ASSERT_GT(ref_, 0) << path;
    OzAlert::Deinit();
    OzAlert::Clear();
    OzAlert::SetHandler(nullptr);
    OzClearRecordedAlerts();
    live_ = OzHostAllocLiveBlocks();
  }
  void TearDown() override {
    // Lifts an injected failure in case a test ended early. Deinit has to precede the count, or a
    // list still registered would look like a leak.
    OzHostAllocResetFailure();
    OzAlert::Deinit();
    EXPECT_EQ(OzHostAllocLiveBlocks(), live_);
    CloseResFile(ref_);
  }
  static std::string Message(int16_t code) { return OzAlert::BuildErrorString(code).GetUTF8(); }
  SInt16 ref_ = 0;
  int32_t live_ = 0;
};

TEST_F(Alerts, BuiltInFileSystemErrors) {
  struct { int32_t err; int32_t low; const char* message; } cases[] = {
      {-43, 247, "File not found. [-43]"},
      {-33, 254, "Directory is full. [-33]"},
      {-45, 245, "File is locked. [-45]"},
      {-54, 240, "File is locked. [-54]"},
      {-61, 239, "Can't write to disk. [-61]"},
      {-5000, 255, "Unknown Error [0]"},  // the code names entry 0, whose OS code is 0
      {10000, 255, "Unknown Error [0]"},  // nothing registered
  };
  for (auto& c : cases) {
    // The low byte is 255 minus the entry number: -33 gives 254, entry 1, and -43 gives 247, entry
    // 8. An unknown error gets 255, entry 0.
    int32_t code = OzAlert::OSErrToErrorCode(c.err, kPlugin);
    EXPECT_EQ(code, kBase | c.low) << c.err;
    EXPECT_EQ(OzAlert::GetErrorString(code).GetUTF8(), c.message) << c.err;
  }
  EXPECT_EQ(OzAlert::OSErrToErrorCode(0, kPlugin), 0);
  PMString none = OzAlert::GetErrorString(0);
  EXPECT_TRUE(none.IsEmpty());
  // Built from the OS code itself, the text keeps the number; going through an error code loses it
  // and shows [0].
  EXPECT_EQ(Message(-5000), "Unknown Error [-5000]");
  EXPECT_EQ(Message(-43), "File not found. [-43]");
  EXPECT_FALSE(OzAlert::BuildErrorString(-43).GetTranslatable());
}

TEST_F(Alerts, RegisteredErrorsMapToCodesBelowTheBuiltInOnes) {
  ASSERT_TRUE(OzAlert::RegisterErrors(kErrorList, 13));
  // Registered entries count down from 238, just under the 239 of -61: 10011 is the twelfth, so
  // 238 - 11 = 227.
  struct { int32_t err; int32_t low; const char* message; } cases[] = {
      {10000, 238, "The data descriptor could not be read. [10000]"},
      {10011, 227, "Twelve [10011]"},
      {10006, 232, "Caf\xC3\xA9  is closed [10006]"},  // the resource text is Mac Roman
      {10005, 233, "Unknown Error [10005]"},          // an empty string in the list: no text
      {10013, 255, "Unknown Error [0]"},              // past the list
      {-43, 247, "File not found. [-43]"},
  };
  for (auto& c : cases) {
    int32_t code = OzAlert::OSErrToErrorCode(c.err, kPlugin);
    EXPECT_EQ(code, kBase | c.low) << c.err;
    EXPECT_EQ(OzAlert::GetErrorString(code).GetUTF8(), c.message) << c.err;
  }
  // A code whose custom entry does not exist names no error.
  EXPECT_EQ(OzAlert::GetErrorString(kBase | (238 - 13)).GetUTF8(), "Unknown Error [0]");

  // Indexes count from 1, so 13 gives 10012; one outside the list gives the first entry's code.
  struct { int32_t index; int16_t code; } map[] = {{1, 10000}, {13, 10012}, {0, 10000}, {14, 10000}, {-1, 10000}};
  for (auto& c : map) EXPECT_EQ(OzAlert::MapError(c.index), c.code) << c.index;

  // The fallback is an index from 1, used when the registered list has no text for the code: -43
  // with 9 gives "Nine" despite its built-in message. Indexes 0 and 14 end at the first entry, but
  // 6 is in range and yields its empty string. Carets come back unreplaced.
  struct { int16_t code; int32_t fallback; const char* text; } texts[] = {
      {10001, 0, "^1 and ^0"}, {10005, 3, "^ then ^"}, {-43, 9, "Nine"},
      {-43, 0, "The data descriptor could not be read."}, {-43, 6, ""}, {-43, 14, "The data descriptor could not be read."}};
  for (auto& c : texts) {
    // Filled beforehand, so an empty result proves that the length byte was written.
    Str255 s = {9, 'g', 'a', 'r', 'b', 'a', 'g', 'e', '!', '!'};
    OzAlert::GetErrorString(s, c.code, c.fallback);
    EXPECT_EQ(oztest::P(s), c.text) << c.code << "," << c.fallback;
  }
  // Registering again replaces the list.
  ASSERT_TRUE(OzAlert::RegisterErrors(kErrorList, 2));
  EXPECT_EQ(OzAlert::OSErrToErrorCode(10002, kPlugin), kBase | 255);
  EXPECT_EQ(OzAlert::MapError(3), 10000);
}

TEST_F(Alerts, AnEmptyListHasNoFirstEntry) {
  EXPECT_EQ(OzAlert::MapError(1), 0);
  EXPECT_EQ(OzAlert::MapError(0), 0);
  Str255 s = {3, 'o', 'l', 'd'};
  OzAlert::GetErrorString(s, 10000, 1);
  EXPECT_EQ(s[0], 0);
  ASSERT_TRUE(OzAlert::RegisterErrors(kErrorList, 0));
  EXPECT_EQ(OzAlert::MapError(1), 0);
}

TEST_F(Alerts, RegisteringFailsWhenMemoryRunsOut) {
  // The number of allocations that succeed before one fails. After the last round, with five, four
  // entries are usable: 10003 maps to 238 - 3 = 235, and 10004 is unknown.
  for (int32_t successes : {0, 1, 5}) {
    OzHostAllocFailAfter(successes);
    EXPECT_FALSE(OzAlert::RegisterErrors(kErrorList, 13)) << successes;
    OzHostAllocResetFailure();
  }
  // What was registered before memory ran out stays usable.
  EXPECT_EQ(OzAlert::OSErrToErrorCode(10003, kPlugin), kBase | 235);
  EXPECT_EQ(OzAlert::OSErrToErrorCode(10004, kPlugin), kBase | 255);
  EXPECT_TRUE(OzAlert::RegisterErrors(kErrorList, 13));
}

TEST_F(Alerts, SubstitutionTexts) {
  ASSERT_TRUE(OzAlert::RegisterErrors(kErrorList, 13));
  // Texts left out are null and insert nothing. A bare ^ takes the next text in turn, so 10002
  // gives "A then B"; ^0 and ^1 pick by number, so 10001 gives "B and A".
  struct { const char* p[4]; int16_t code; const char* message; } cases[] = {
      {{"\x01" "A", "\x01" "B"}, 10001, "B and A [10001]"},
      {{"\x01" "A", "\x01" "B"}, 10002, "A then B [10002]"},
      {{"\x01" "A", "\x01" "B"}, 10003, "Key  removed [10003]"},
      {{nullptr, "\x01" "B"}, 10002, " then B [10002]"},
      {{"\x01" "A"}, 10002, "A then  [10002]"},
      {{"\x02" "K1", "\x02" "T2", "\x02" "F3", "\x02" "S4"}, 10007, "Record K1 of T2 in F3 (S4) [10007]"},
      {{"\x01" "A", "\x01" "B", "\x01" "C", "\x01" "D"}, 10012, "A [10012]"},
      {{}, 10001, " and  [10001]"},
      // Inserted texts are not searched again, so carets in them stay and the loop ends.
      {{"\x02" "^0"}, 10004, "x^0y [10004]"},
      {{"\x02" "^1", "\x04" "^1^0"}, 10001, "^1^0 and ^1 [10001]"},
      {{"\x01" "^", "\x01" "^"}, 10002, "^ then ^ [10002]"},
  };
  for (auto& c : cases) {
    OzAlert::ParamText(P(c.p[0]), P(c.p[1]), P(c.p[2]), P(c.p[3]));
    EXPECT_EQ(Message(c.code), c.message) << c.code;
  }
}

TEST_F(Alerts, ReportsGoThroughTheHandler) {
  OzAlert::Error(P("\x0A" "Disk full\x8E"));
  OzAlert::FatalError(kErrorList, 9);
  OzAlert::Panic(P("\x05" "Panic"));
  OzAlert::GiveError(-43);
  std::vector<std::string> shown;
  for (auto& a : OzRecordedAlerts()) shown.push_back(a.text);
  EXPECT_EQ(shown, (std::vector<std::string>{"Disk full\xC3\xA9", "Nine", "Panic", "File not found. [-43]"}));
  // Four reports but one error and one fatal error: Panic and GiveError leave both counts alone.
  EXPECT_EQ(OzAlert::ErrorCount(), 1);
  EXPECT_EQ(OzAlert::FatalErrorCount(), 1);

  struct Recorder : COzAlertHandler {
    std::vector<std::string> calls;
    int32_t ReportError(const unsigned char* p) override { calls.push_back("error " + oztest::P(p)); return 7; }
    int32_t ReportFatalError(const unsigned char* p) override { calls.push_back("fatal " + oztest::P(p)); return 8; }
  } recorder;
  OzAlert::SetHandler(&recorder);
  EXPECT_EQ(OzAlert::Error(kErrorList, 10), 7);
  EXPECT_EQ(OzAlert::FatalError(P("\x01" "F")), 8);
  EXPECT_EQ(OzAlert::Panic(P("\x01" "P")), 7);  // the base Panic reports an error
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"error Ten", "fatal F", "error P"}));
  EXPECT_EQ(OzAlert::ErrorCount(), 2);
  EXPECT_EQ(OzAlert::FatalErrorCount(), 2);
  OzAlert::Clear();
  EXPECT_EQ(OzAlert::ErrorCount(), 0);
  EXPECT_EQ(OzAlert::FatalErrorCount(), 0);

  // The recorder is a local, so it must be unhooked before it goes out of scope. With no handler,
  // Error returns -1 and the alert is recorded.
  OzAlert::SetHandler(nullptr);
  EXPECT_EQ(OzAlert::Error(P("\x01" "X")), -1);
  EXPECT_EQ(OzRecordedAlerts().back().text, "X");
  EXPECT_EQ(recorder.calls.size(), 3u);
}

}  // namespace
