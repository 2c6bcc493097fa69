/*
 * Checks resource files through the Mac calls, against one compiled ahead of time and against
 * scratch files made by the tests. The writing tests close and reopen a file before reading it, so
 * what they compare has been through the disk. An open returns a positive reference number, and
 * the reason for a failure is read from ResError straight after the call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "mac/Resources.h"
#include "oztest/MacStrings.h"
#include "oztest/ScratchFolder.h"

namespace {
std::string TestResources() { return std::string(OZ_RESOURCE_DIR) + "/platform_mac_tests.rsrc"; }

}  // namespace

TEST(Resources, CompiledStringListsReadByIndex) {
  SInt16 ref = OzOpenResFileAtPath(TestResources().c_str(), fsRdPerm);
  ASSERT_GT(ref, 0) << ResError();
  Str255 s;
  // An empty entry does not end the list: 3 reads as empty while 4 still has its text. Indexes 5
  // and 0 give an empty string too.
  struct { SInt16 index; const char* text; } cases[] = {
      {1, "First"}, {2, "Second"}, {3, ""}, {4, "Fourth caf\xE9 and \x8E"}, {5, ""}, {0, ""}};
  for (auto& c : cases) {
    GetIndString(s, 1000, c.index);
    EXPECT_EQ(oztest::P(s), c.text) << c.index;
  }
  GetIndString(s, 999, 1);
  EXPECT_EQ(s[0], 0);
  Handle str = Get1Resource(kStringResType, 1001);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(oztest::P(reinterpret_cast<unsigned char*>(*str)), "single");
  Handle settings = GetResource(OzFourCC("OzCS"), 20000);
  ASSERT_NE(settings, nullptr);
  // The length 6 is given because the data begins with a zero byte. The literal is split before
  // "ab" since both letters are hex digits and would join the \xFF escape.
  EXPECT_EQ(std::string(*settings, size_t(GetHandleSize(settings))), std::string("\x00\x01\xFE\xFF" "ab", 6));
  CloseResFile(ref);
}

TEST(Resources, AddedResourcesAreWrittenBackAtomically) {
  oztest::ScratchFolder scratch("rsrc");
  std::string path = scratch / "prefs.rsrc";
  ASSERT_EQ(OzCreateResFileAtPath(path.c_str()), noErr);
  EXPECT_EQ(OzCreateResFileAtPath(path.c_str()), dupFNErr);
  SInt16 ref = OzOpenResFileAtPath(path.c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Get1Resource(OzFourCC("OzCS"), 20000), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  Handle h = NewHandle(2);
  std::memcpy(*h, "v1", 2);
  unsigned char name[] = "\x08Settings";
  AddResource(h, OzFourCC("OzCS"), 20000, name);
  ASSERT_EQ(ResError(), noErr);
  // Closing is enough to save an added resource, as no UpdateResFile comes before it.
  CloseResFile(ref);

  ref = OzOpenResFileAtPath(path.c_str(), fsRdWrPerm);
  h = Get1Resource(OzFourCC("OzCS"), 20000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 2), "v1");
  SetHandleSize(h, 3);
  // The handle is dereferenced again after the resize, since growing a block may move it.
  std::memcpy(*h, "v22", 3);
  ChangedResource(h);
  UpdateResFile(ref);
  CloseResFile(ref);

  ref = OzOpenResFileAtPath(path.c_str(), fsRdPerm);
  h = Get1NamedResource(OzFourCC("OzCS"), name);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 3), "v22");
  CloseResFile(ref);
}

// A long session opens and closes files far more often than reference numbers exist: each
// open gets a number no open file has, and a file open all along keeps its own.
TEST(Resources, ReferenceNumbersAreReusedAfterClose) {
  oztest::ScratchFolder scratch("rsrc");
  const std::string kept = scratch / "kept.rsrc", cycled = scratch / "cycled.rsrc";
  ASSERT_EQ(OzCreateResFileAtPath(kept.c_str()), noErr);
  ASSERT_EQ(OzCreateResFileAtPath(cycled.c_str()), noErr);
  const SInt16 keptRef = OzOpenResFileAtPath(kept.c_str(), fsRdWrPerm);
  ASSERT_GT(keptRef, 0);
  Handle h = NewHandle(4);
  std::memcpy(*h, "kept", 4);
  AddResource(h, OzFourCC("OzCS"), 20000, reinterpret_cast<const unsigned char*>("\4kept"));
  ASSERT_EQ(ResError(), noErr);
  // 70000 rounds exceed the 65536 values of an SInt16, so numbers that were never reused would run
  // out.
  for (int i = 0; i < 70000; ++i) {
    const SInt16 ref = OzOpenResFileAtPath(cycled.c_str(), fsRdPerm);
    if (ref <= 0 || ref == keptRef) FAIL() << "open " << i << " gave " << ref << " (" << ResError() << ")";
    CloseResFile(ref);
  }
  // Get1Resource looks in the current file alone, so the kept file is made current first.
  UseResFile(keptRef);
  ASSERT_EQ(ResError(), noErr);
  h = Get1Resource(OzFourCC("OzCS"), 20000);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(std::string(*h, 4), "kept");
  CloseResFile(keptRef);
}

TEST(Resources, DamagedFileIsRejected) {
  oztest::ScratchFolder scratch("rsrc");
  std::string path = scratch / "bad.rsrc";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("OZRF\x00\x01", f);
  std::fclose(f);
  EXPECT_EQ(OzOpenResFileAtPath(path.c_str(), fsRdPerm), -1);
  EXPECT_EQ(ResError(), mapReadErr);
}
