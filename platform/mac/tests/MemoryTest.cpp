/*
 * Checks handles and pointer blocks: resizing, appending, copying, alignment and failure on
 * demand. The injected failure and the count of live blocks are shared state, so the test that
 * uses them resets the one and compares the other with its starting value.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

TEST(Memory, HandleResizeKeepsContentAndMasterPointer) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  SetHandleSize(h, 100000);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 100000);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  SetHandleSize(h, 2);
  EXPECT_EQ(GetHandleSize(h), 2);
  ASSERT_EQ(PtrAndHand("xy", h, 2), noErr);
  EXPECT_EQ(std::memcmp(*h, "abxy", 4), 0);
  DisposeHandle(h);
}

TEST(Memory, InjectedFailureFailsTheChosenAllocationOnly) {
  long live = OzMemLiveBlocks();
  // One allocation succeeds and later ones fail until the reset: a is made, b is not, and growing
  // a fails but leaves its 8 bytes.
  OzMemFailAfter(1);
  Handle a = NewHandle(8);
  Handle b = NewHandle(8);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  SetHandleSize(a, 64);  // growing allocates too
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(GetHandleSize(a), 8);
  OzMemResetFailure();
  SetHandleSize(a, 64);
  EXPECT_EQ(MemError(), noErr);
  Ptr p = NewPtrClear(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 16);
  EXPECT_EQ(p[15], 0);
  DisposePtr(p);
  DisposeHandle(a);
  EXPECT_EQ(OzMemLiveBlocks(), live);
}

TEST(Memory, HandToHandMakesAnIndependentCopy) {
  Handle h = NewHandle(3);
  std::memcpy(*h, "abc", 3);
  Handle copy = h;
  // The variable goes in holding the original handle and comes out holding the new one, so both
  // must be disposed of.
  ASSERT_EQ(HandToHand(&copy), noErr);
  ASSERT_NE(copy, h);
  (*copy)[0] = 'z';
  EXPECT_EQ((*h)[0], 'a');
  DisposeHandle(copy);
  DisposeHandle(h);
}

TEST(Memory, PointerBlocksAreAlignedForAnyRecord) {
  for (Size n : {1, 12, 100}) {
    Ptr p = NewPtr(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
    DisposePtr(p);
  }
}
