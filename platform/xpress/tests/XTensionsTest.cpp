/*
 * Exercises the XTension registry and the Unicode white-space query through their error codes and
 * outputs. An id is looked up to get a group number, and that number then fills a Handle with the
 * group's function pointers. The registry outlives single calls, so each step of the first test
 * builds on the state left before it.
 */
#include <gtest/gtest.h>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "xpress/XPTextServices.h"
#include "xpress/XPXTensions.h"

namespace {
void Op1() {}
void Op2() {}
}  // namespace

TEST(XPXTensions, GroupsByXTensionId) {
  const XPXTensionID other = 0x4C415953;
  XPFuncGroupID group = 0;
  EXPECT_EQ(xtgetxtfuncgrpid(other, &group), fnfErr);
  OzXPSetXTension(other, OzXPXTensionState::present, {&Op1, &Op2});
  ASSERT_EQ(xtgetxtfuncgrpid(other, &group), noErr);
  // Starts empty: the fill itself must grow the handle to two pointers, 16 bytes where a pointer
  // takes 8.
  Handle h = NewHandle(0);
  ASSERT_EQ(xtfillfuncgroup(group, h), noErr);
  ASSERT_EQ(GetHandleSize(h), Size(2 * sizeof(XPFuncPtr)));
  EXPECT_EQ(reinterpret_cast<XPFuncPtr*>(*h)[1], &Op2);
  EXPECT_EQ(xtfillfuncgroup(group + 1, h), paramErr);
  EXPECT_EQ(xtfillfuncgroup(group, nullptr), paramErr);

  XPFuncGroupID index = 0;
  ASSERT_EQ(xtgetxtfuncgrpid(kXPIndexXTensionID, &index), noErr);  // there from the start
  EXPECT_NE(index, group);
  // The group number fetched earlier is reused, so only the fill fails here, not the lookup.
  OzXPSetIndexXTension(OzXPXTensionState::refusesToFill);
  EXPECT_NE(xtfillfuncgroup(index, h), noErr);
  OzXPSetIndexXTension(OzXPXTensionState::absent);
  EXPECT_EQ(xtgetxtfuncgrpid(kXPIndexXTensionID, &index), fnfErr);
  // Reset drops the registered id and brings the index XTension back.
  OzXPResetXTensions();
  EXPECT_EQ(xtgetxtfuncgrpid(other, &group), fnfErr);
  EXPECT_EQ(xtgetxtfuncgrpid(kXPIndexXTensionID, &index), noErr);
  DisposeHandle(h);
}

TEST(XPText, WhiteSpaceProperty) {
  // 7 matches neither expected value, so the first case fails if nothing is written.
  Boolean yes = 7;
  const std::pair<UInt32, Boolean> cases[] = {{' ', 1}, {0x3000, 1}, {0x2028, 1}, {0x85, 1}, {'a', 0}, {0x200B, 0}};
  for (const auto& [c, white] : cases) {
    ASSERT_EQ(QXUnicodeIsWhiteSpace(c, &yes), noErr);
    EXPECT_EQ(yes, white) << std::hex << c;
  }
  yes = 7;
  // One past the last code point, 0x10FFFF; the output must stay untouched.
  EXPECT_EQ(QXUnicodeIsWhiteSpace(0x110000, &yes), paramErr);
  EXPECT_EQ(yes, 7);
  EXPECT_EQ(QXUnicodeIsWhiteSpace(' ', nullptr), paramErr);
}
