// The order in which the index cache lets entries go.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../src/BTreeInternal.h"

namespace {

using btree::LongLeaf;
using btree::PageLayout;
using btree::ShortLeaf;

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

// Chunks made to leave first count apart until they are used again or let go; the one of
// them read longest ago is the one given to another chunk, which then counts as read last.
TEST(BTreeCacheOrder, ChunksReadOnceGiveWayInTheOrderTheyWereRead) {
  BTreeCache c;
  auto clean = [] { return true; };
  constexpr SInt32 kChunk = SInt32(BTreeCache::kChunkBytes);
  const size_t cost = BTreeCache::Cost(kChunk);
  for (int k = 0; k < 4; ++k) ASSERT_NE(nullptr, c.Add(false, k, kChunk, clean, true));
  EXPECT_EQ(4 * cost, c.ReadOnceBytes());
  c.Touch(c.FindChunk(0));  // used again, though the newest entry
  EXPECT_EQ(3 * cost, c.ReadOnceBytes());
  BTreeCache::Entry* e = c.TakeReadOnce(10);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(10, e->key);
  EXPECT_EQ(e, c.FindChunk(10));
  EXPECT_EQ(nullptr, c.FindChunk(1));
  EXPECT_EQ(3 * cost, c.ReadOnceBytes());
  c.Drop(c.FindChunk(2));
  EXPECT_EQ(2 * cost, c.ReadOnceBytes());
  ASSERT_NE(nullptr, c.TakeReadOnce(11));
  EXPECT_EQ(nullptr, c.FindChunk(3));
  EXPECT_EQ(nullptr, c.TakeReadOnce(10)) << "a chunk kept already";
  ASSERT_NE(nullptr, c.TakeReadOnce(12));
  EXPECT_EQ(nullptr, c.FindChunk(10));
  for (int k : {0, 11, 12}) EXPECT_NE(nullptr, c.FindChunk(k)) << k;
  c.SetLimit(0, clean);
  EXPECT_EQ(0u, c.ReadOnceBytes());
  EXPECT_EQ(nullptr, c.TakeReadOnce(13));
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

// Short leaves share cells three to one, and a cell goes back once its three are gone: the
// cells held follow the entries held, whatever mix of short and whole ones came and went.
TEST(BTreeCacheOrder, ShortLeavesShareCellsAndGiveThemBack) {
  BTreeCache c;
  auto clean = [] { return true; };
  c.SetLimit(size_t(3) << 20, clean);
  SInt32 k = 0;
  while (!c.TakesShort()) ASSERT_NE(nullptr, c.Add(true, At(k++), kPage, clean));  // full once, in cells
  std::mt19937 rng(3);
  std::vector<SInt32> kept;
  for (int i = 0; i < 20000; ++i) {
    const bool asShort = rng() % 4 != 0;
    BTreeCache::Entry* e = c.Add(true, At(k), kPage, clean, false, asShort);
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(asShort, e->shortLeaf);
    ++k;
  }
  size_t whole = 0, thirds = 0;
  c.ForEachPage([&](BTreeCache::Entry* e) { (e->shortLeaf ? thirds : whole) += 1; });
  EXPECT_LE(c.CellsInUse(), whole + (thirds + 2) / 3 + thirds / 8) << whole << " whole, " << thirds << " short";
  std::vector<BTreeCache::Entry*> shorts;
  c.ForEachPage([&](BTreeCache::Entry* e) {
    if (e->shortLeaf) shorts.push_back(e);
  });
  for (BTreeCache::Entry* e : shorts) c.Drop(e);
  EXPECT_EQ(whole, c.CellsInUse());
  c.SetLimit(0, clean);
  EXPECT_EQ(0u, c.CellsInUse());
}

// A leaf of short keys in its short form gives back every byte of the page; a page with a
// byte that form leaves out, or that does not fit it, is refused.
TEST(BTreeShortLeaf, GivesBackThePageOrRefusesIt) {
  const PageLayout layout{24 + 8, 24};
  constexpr SInt32 kItems = 12, kSize = 6 + kItems * 32 + 4;  // room to spare after the items
  std::mt19937 rng(11);
  auto leaf = [&](SInt32 count) {
    std::vector<char> page(kSize, 0);
    OzPutNative<SInt16>(page.data(), SInt16(count));
    OzPutNative<SInt32>(page.data() + 2, kBTNoAddress);
    for (SInt32 k = 0; k < count; ++k) {
      char* item = page.data() + 6 + k * 32;
      OzPutNative<SInt32>(item, kBTNoAddress);
      OzPutNative<SInt32>(item + 4, SInt32(rng()));
      const int length = k == 0 ? 0 : k == 1 ? 23 : int(rng() % 12);
      item[8] = char(length);
      for (int i = 0; i < length; ++i) item[9 + i] = char(rng() % 255 + 1);
    }
    return page;
  };
  char form[BTreeCache::kShortPayload];
  for (SInt32 count : {0, 1, 2, 7, kItems}) {
    const std::vector<char> page = leaf(count);
    const SInt32 n = ShortLeaf(page.data(), kSize, layout, form, SInt32(sizeof form));
    ASSERT_GE(n, 6) << count;
    std::vector<char> back(kSize, 'x');
    LongLeaf(form, kSize, back.data());
    EXPECT_EQ(page, back) << count;
  }
  struct Refused {
    const char* what;
    void (*spoil)(std::vector<char>&);
  };
  const Refused refused[] = {
      {"a page with children", [](std::vector<char>& p) { OzPutNative<SInt32>(p.data() + 2, 4096); }},
      {"an item with a child", [](std::vector<char>& p) { OzPutNative<SInt32>(p.data() + 6 + 32 * 3, 4096); }},
      {"a byte after a key", [](std::vector<char>& p) { p[6 + 32 * 2 + 8 + 23] = 1; }},
      {"a byte after the last item", [](std::vector<char>& p) { p[kSize - 1] = 1; }},
      {"a key as long as its block", [](std::vector<char>& p) { p[6 + 32 * 4 + 8] = 24; }},
      {"more items than the page holds", [](std::vector<char>& p) { OzPutNative<SInt16>(p.data(), 13); }},
      {"a count below zero", [](std::vector<char>& p) { OzPutNative<SInt16>(p.data(), -1); }},
  };
  for (const Refused& r : refused) {
    std::vector<char> page = leaf(kItems);
    page[6 + 32 * 2 + 8] = 3;  // a short key, so that bytes after it are padding
    std::fill(page.begin() + 6 + 32 * 2 + 9 + 3, page.begin() + 6 + 32 * 3, 0);
    ASSERT_GE(ShortLeaf(page.data(), kSize, layout, form, SInt32(sizeof form)), 0) << r.what;
    r.spoil(page);
    EXPECT_EQ(-1, ShortLeaf(page.data(), kSize, layout, form, SInt32(sizeof form))) << r.what;
  }
  const std::vector<char> full = leaf(kItems);
  const SInt32 n = ShortLeaf(full.data(), kSize, layout, form, SInt32(sizeof form));
  EXPECT_EQ(-1, ShortLeaf(full.data(), kSize, layout, form, n - 1)) << "a form longer than its room";
}

}  // namespace
