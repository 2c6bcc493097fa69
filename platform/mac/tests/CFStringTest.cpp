/*
 * Checks CFString creation, copying of character ranges and reference counting. The live object
 * count taken first is the baseline that the test must come back to after its releases and after
 * the refused creation.
 */
#include <gtest/gtest.h>

#include "mac/CFString.h"

TEST(CFString, CharactersAreCopiedInAndOutAndReleasedWithTheLastReference) {
  SInt32 live = OzCFLiveObjects();
  const UniChar text[] = {'a', 0xD83D, 0xDE00, 'z'};
  CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, text, 4);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CFStringGetLength(s), 4);
  EXPECT_EQ(OzCFLiveObjects(), live + 1);

  // The 9s mark slots of out that must stay untouched. Range {3, 5} asks for units 3 to 7 of a
  // 4-unit string, so just 'z' lands, in out[0]; a negative location copies nothing.
  struct { CFIndex location, length; UniChar want[4]; } ranges[] = {
      {0, 4, {'a', 0xD83D, 0xDE00, 'z'}},
      {1, 2, {0xD83D, 0xDE00, 9, 9}},
      {3, 5, {'z', 9, 9, 9}},  // only the part inside the string is copied
      {4, 1, {9, 9, 9, 9}},
      {-1, 2, {9, 9, 9, 9}},
  };
  for (auto& r : ranges) {
    UniChar out[4] = {9, 9, 9, 9};
    CFStringGetCharacters(s, CFRangeMake(r.location, r.length), out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], r.want[i]) << r.location << "," << r.length << " @" << i;
  }

  EXPECT_EQ(CFRetain(s), s);
  EXPECT_EQ(CFGetRetainCount(s), 2);
  CFRelease(s);
  EXPECT_EQ(OzCFLiveObjects(), live + 1);
  CFRelease(s);
  EXPECT_EQ(OzCFLiveObjects(), live);

  CFStringRef empty = CFStringCreateWithCharacters(kCFAllocatorDefault, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFStringGetLength(empty), 0);
  CFRelease(empty);
  EXPECT_EQ(CFStringCreateWithCharacters(kCFAllocatorDefault, text, -1), nullptr);
  EXPECT_EQ(OzCFLiveObjects(), live);
}
