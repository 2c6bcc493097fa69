// The order in which the index cache lets entries go.
#include <gtest/gtest.h>

#include "../src/BTreeInternal.h"

namespace {

constexpr SInt32 kPage = 870;
constexpr SInt32 At(int k) { return 70 + k * 1024; }

size_t CountPages(BTreeCache& c) {
  size_t n = 0;
  c.ForEachPage([&](BTreeCache::Entry*) { ++n; });
  return n;
}

// Pages with children outlast the leaves read after them, until they hold half the bound;
// then the oldest of them goes first. Every entry is still seen, found and let go.
TEST(BTreeCacheOrder, PagesAboveTheLeavesOutlastTheLeavesUpToHalfTheBound) {
  BTreeCache c;
  auto clean = [] { return true; };
  c.SetLimit(10 * BTreeCache::Cost(kPage), clean);
  for (int k = 0; k < 4; ++k) c.Above(c.Add(true, At(k), kPage, clean));
  for (int k = 100; k < 200; ++k) ASSERT_NE(nullptr, c.Add(true, At(k), kPage, clean));
  for (int k = 0; k < 4; ++k) EXPECT_NE(nullptr, c.FindPage(At(k))) << k;
  for (int k = 194; k < 200; ++k) EXPECT_NE(nullptr, c.FindPage(At(k))) << k;
  EXPECT_EQ(nullptr, c.FindPage(At(193)));
  EXPECT_EQ(10u, c.Pages());
  EXPECT_EQ(10u, CountPages(c));

  // A leaf used again stays in the leaves' order, ahead of the older leaves.
  c.Touch(c.FindPage(At(194)));
  for (int k = 4; k < 6; ++k) c.Above(c.Add(true, At(k), kPage, clean));  // six above: more than half
  EXPECT_NE(nullptr, c.FindPage(At(194)));
  EXPECT_EQ(nullptr, c.FindPage(At(195)));
  ASSERT_NE(nullptr, c.Add(true, At(300), kPage, clean));
  EXPECT_EQ(nullptr, c.FindPage(At(0)));  // the oldest above went
  for (int k = 1; k < 6; ++k) EXPECT_NE(nullptr, c.FindPage(At(k))) << k;
  EXPECT_EQ(10u, CountPages(c));

  c.SetLimit(0, clean);
  EXPECT_EQ(0u, c.Pages());
  EXPECT_EQ(0u, CountPages(c));
  EXPECT_EQ(0u, c.Bytes());
}

// A changed page above the leaves is made clean before it leaves, as any other.
TEST(BTreeCacheOrder, AChangedPageAboveIsSpilledBeforeItLeaves) {
  BTreeCache c;
  int spills = 0;
  auto spill = [&] {
    c.ForEachPage([&](BTreeCache::Entry* e) {
      if (e->changed) {
        e->changed = false;
        --c.changedPages;
      }
    });
    ++spills;
    return true;
  };
  c.SetLimit(2 * BTreeCache::Cost(kPage), spill);
  BTreeCache::Entry* above = c.Add(true, At(0), kPage, spill);
  above->changed = true;
  ++c.changedPages;
  c.Above(above);
  ASSERT_NE(nullptr, c.Add(true, At(1), kPage, spill));
  ASSERT_NE(nullptr, c.Add(true, At(2), kPage, spill));  // the one above holds half: a leaf goes
  EXPECT_EQ(0, spills);
  EXPECT_NE(nullptr, c.FindPage(At(0)));
  EXPECT_EQ(nullptr, c.FindPage(At(1)));
  c.SetLimit(BTreeCache::Cost(kPage), spill);  // now it holds more than half: it goes, made clean first
  EXPECT_EQ(1, spills);
  EXPECT_EQ(nullptr, c.FindPage(At(0)));
  EXPECT_NE(nullptr, c.FindPage(At(2)));
  EXPECT_EQ(0u, c.changedPages);
}

}  // namespace
