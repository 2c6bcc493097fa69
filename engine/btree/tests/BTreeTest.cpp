// The B-tree index file: requests on one tree, page balance under random inserts and
// deletes, space reuse and shrinking, and files that are damaged or not B-tree files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "BTreeTestSupport.h"
#include "engine/BTree.h"
#include "mac/ByteOrder.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oztest/ScratchFolder.h"

namespace {

constexpr SInt16 kKeySize = 64;

SInt16 CompareBytes(const void* a, const void* b, SInt16 length) {
  int d = std::memcmp(a, b, size_t(length));
  return SInt16(d < 0 ? -1 : d > 0 ? 1 : 0);
}

struct OneTree {
  TreeListRecord list{};
  explicit OneTree(SInt16 items = 12, SInt16 keySize = kKeySize) {
    list.count = 1;
    list.trees[0] = TreeControlRecord{0, items, keySize, -1};
  }
};

// A B-tree file in a fresh temporary folder, with request helpers.
class BTreeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mScratch.ok());
    mDir = mScratch.path();
    mPath = mDir + "/index.x";
  }
  void TearDown() override {
    if (mFcb) {
      EXPECT_EQ(noErr, CloseBTreeFile(mFcb));
    }
    EXPECT_EQ(0, OzFileOpenForkCount());
    OzMemResetFailure();
    OzFileResetFaults();
  }

  void Create(SInt16 items = 12, SInt16 keySize = kKeySize, SInt16 blockSize = 512,
              SInt32 growth = 32) {
    OneTree tree(items, keySize);
    ASSERT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(mPath), OzFourCC("OZTQ"),
                                     OzFourCC("OzIX"), 0, &mFcb, blockSize, growth, &tree.list,
                                     false));
  }

  void Reopen() {
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb));
  }

  // One request with a key given as text; returns the function result.
  OSErr Request(SInt32 code, const std::string& key, SInt32* address, RequestStatus* outcome,
                std::string* foundKey = nullptr, SInt16 tree = 0) {
    std::vector<char> bytes(key.begin(), key.end());
    bytes.resize(std::max<size_t>(bytes.size(), 1));
    Ptr keyPtr = bytes.data();
    SInt16 length = SInt16(key.size());
    RequestStatus status = code;
    OSErr err = BTreeRequest(&status, mFcb, tree, address, &keyPtr, &length, CompareBytes);
    *outcome = status;
    if (keyPtr != bytes.data()) {
      if (foundKey) foundKey->assign(keyPtr, strnlen(keyPtr, size_t(kKeySize)));
      DisposePtr(keyPtr);
    }
    return err;
  }
  RequestStatus Do(SInt32 code, const std::string& key, SInt32 address = 0) {
    RequestStatus outcome;
    EXPECT_EQ(noErr, Request(code, key, &address, &outcome));
    return outcome;
  }

  // Random inserts, deletes and finds (one in `kinds` an insert, one a delete, the rest finds)
  // of the keys `key` makes of 0 to range - 1, each checked against the model, which follows.
  void ChangeAndFindAsTheModel(std::map<std::string, SInt32>& model, uint32_t seed, int steps, uint32_t range,
                               int kinds, SInt32 firstAddress, const std::function<std::string(uint32_t)>& key,
                               const std::string& what) {
    std::mt19937 rng(seed);
    for (int step = 0; step < steps; ++step) {
      const std::string k = key(uint32_t(rng() % range));
      const int kind = int(rng() % uint32_t(kinds));
      if (kind == 0) {
        EXPECT_EQ(model.emplace(k, firstAddress + step).second ? kBTInserted : kBTFound,
                  Do(kBTInsertUnique, k, firstAddress + step));
      } else if (kind == 1) {
        EXPECT_EQ(model.erase(k) ? kBTDeleted : kBTNotFound, Do(kBTDeleteKey, k));
      } else {
        SInt32 address = 0;
        RequestStatus outcome;
        ASSERT_EQ(noErr, Request(kBTFind, k, &address, &outcome));
        const auto it = model.find(k);
        ASSERT_EQ(it != model.end() ? kBTFound : kBTNotFound, outcome) << what << " step " << step;
        if (it != model.end()) {
          ASSERT_EQ(it->second, address) << what << " step " << step;
        }
      }
    }
  }

  SInt32 Root() { return (*mFcb)->treeListCopy.trees[0].root; }

  oztest::ScratchFolder mScratch{"btree."};
  std::string mDir, mPath;
  FileControlHandle mFcb = nullptr;
};

// The library's integrity check over the whole file: shape, order, page fill, free map.
struct TreeShape {
  size_t keys = 0;
  bool sound = true;
  std::string problem;
};

TreeShape Shape(FileControlHandle fcb) {
  BTreeCheckReport report;
  TreeShape shape;
  const OSErr err = CheckBTreeFile(fcb, CompareBytes, nullptr, nullptr, &report);
  shape.sound = err == noErr;
  shape.problem = err == noErr ? "" : std::to_string(err) + ": " + report.fault;
  shape.keys = size_t(report.items);
  return shape;
}

std::string KeyOf(uint32_t n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "k%08u", n);
  return buf;
}

TEST_F(BTreeFile, EmptyTreeAndFirstInsert) {
  Create();
  // The address stored back is the one searched with: the caller's, or the fixed bound of
  // next-key and previous-key.
  struct Case {
    SInt32 code;
    OSErr err;
    RequestStatus outcome;
    SInt32 address;
  };
  const Case empty[] = {
      {kBTFind, noErr, kBTNotFound, 77},         {kBTNextKey, noErr, kBTNotFound, 2147483647},
      {kBTPreviousKey, noErr, kBTNotFound, 0},   {kBTNextItem, noErr, kBTNotFound, 77},
      {kBTPreviousItem, noErr, kBTNotFound, 77}, {kBTDeleteKey, paramErr, kBTError, 77},
      {kBTDeleteItem, paramErr, kBTError, 77},
  };
  for (const Case& c : empty) {
    SInt32 address = 77;
    RequestStatus outcome;
    EXPECT_EQ(c.err, Request(c.code, "a", &address, &outcome)) << "code " << c.code;
    EXPECT_EQ(c.outcome, outcome) << "code " << c.code;
    EXPECT_EQ(c.address, address) << "code " << c.code;
  }
  EXPECT_EQ(-1, Root());

  SInt32 freeBefore = (*mFcb)->freeBlocks;
  EXPECT_EQ(kBTInserted, Do(kBTInsertUnique, "a", 100));
  EXPECT_NE(-1, Root());
  // 12 items of 64-byte keys: 12 × 72 + 6 = 870 bytes, two blocks of 512.
  EXPECT_EQ(870, BTreePageSize(12, 64));
  EXPECT_EQ(freeBefore - 2, (*mFcb)->freeBlocks);

  SInt32 address = 0;
  RequestStatus outcome;
  EXPECT_EQ(noErr, Request(kBTFind, "a", &address, &outcome));
  EXPECT_EQ(kBTFound, outcome);
  EXPECT_EQ(100, address);
}

TEST_F(BTreeFile, ExistingKeyAndBadRequestsChangeNothing) {
  Create();
  ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, "a", 100));
  ASSERT_EQ(noErr, WriteFileControl(mFcb));
  const std::string before = btreetest::ReadAll(mPath);

  SInt32 address = 200;
  RequestStatus outcome;
  EXPECT_EQ(noErr, Request(kBTInsertUnique, "a", &address, &outcome));
  EXPECT_EQ(kBTFound, outcome);

  std::string tooLong(kKeySize + 1, 'x');
  struct Case {
    SInt32 code;
    std::string key;
    SInt16 tree;
  };
  const Case bad[] = {{9, "a", 0}, {-1, "a", 0}, {kBTFind, "a", 1}, {kBTFind, "a", -1},
                      {kBTInsertUnique, tooLong, 0}};
  for (const Case& c : bad) {
    address = 300;
    EXPECT_EQ(paramErr, Request(c.code, c.key, &address, &outcome, nullptr, c.tree));
    EXPECT_EQ(c.code, outcome) << "the status keeps the request code";
    EXPECT_EQ(300, address);
  }
  ASSERT_EQ(noErr, WriteFileControl(mFcb));
  EXPECT_EQ(before, btreetest::ReadAll(mPath));
  address = 0;
  EXPECT_EQ(noErr, Request(kBTFind, "a", &address, &outcome));
  EXPECT_EQ(100, address);
}

TEST_F(BTreeFile, NeighboursAndDuplicates) {
  Create(4);  // small pages: several levels with few keys
  for (int i = 0; i < 40; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i * 10), i));

  struct Case {
    SInt32 code;
    std::string key;
    RequestStatus outcome;
    std::string found;
  };
  const Case cases[] = {
      {kBTNextKey, KeyOf(0), kBTFound, KeyOf(10)},
      {kBTNextKey, KeyOf(5), kBTFound, KeyOf(10)},
      {kBTNextKey, "", kBTFound, KeyOf(0)},
      {kBTNextKey, KeyOf(390), kBTNotFound, ""},
      {kBTNextKey, "z", kBTNotFound, ""},
      {kBTPreviousKey, KeyOf(390), kBTFound, KeyOf(380)},
      {kBTPreviousKey, KeyOf(10), kBTFound, KeyOf(0)},
      {kBTPreviousKey, KeyOf(0), kBTNotFound, ""},
      {kBTPreviousKey, "a", kBTNotFound, ""},
      {kBTPreviousKey, "z", kBTFound, KeyOf(390)},
  };
  for (const Case& c : cases) {
    SInt32 address = 0;
    RequestStatus outcome;
    std::string found;
    EXPECT_EQ(noErr, Request(c.code, c.key, &address, &outcome, &found));
    EXPECT_EQ(c.outcome, outcome) << c.code << " " << c.key;
    EXPECT_EQ(c.found, found) << c.code << " " << c.key;
  }

  // Duplicates sort by record address among the items of their key.
  EXPECT_EQ(kBTInserted, Do(kBTInsertDuplicate, KeyOf(100), 500));
  EXPECT_EQ(kBTInserted, Do(kBTInsertDuplicate, KeyOf(100), 3));
  EXPECT_EQ(kBTFound, Do(kBTInsertDuplicate, KeyOf(100), 500));
  std::vector<SInt32> seen;
  SInt32 address = 0;
  std::string key = KeyOf(90);
  address = 9;
  for (;;) {
    RequestStatus outcome;
    std::string found;
    ASSERT_EQ(noErr, Request(kBTNextItem, key, &address, &outcome, &found));
    if (outcome != kBTFound || found != KeyOf(100)) break;
    seen.push_back(address);
    key = found;
  }
  EXPECT_EQ((std::vector<SInt32>{3, 10, 500}), seen);

  address = 500;
  RequestStatus outcome;
  std::string found;
  EXPECT_EQ(noErr, Request(kBTPreviousItem, KeyOf(100), &address, &outcome, &found));
  EXPECT_EQ(kBTFound, outcome);
  EXPECT_EQ(KeyOf(100), found);
  EXPECT_EQ(10, address);

  address = 3;
  EXPECT_EQ(noErr, Request(kBTDeleteItem, KeyOf(100), &address, &outcome));
  EXPECT_EQ(kBTDeleted, outcome);
  address = 3;
  EXPECT_EQ(noErr, Request(kBTDeleteItem, KeyOf(100), &address, &outcome));
  EXPECT_EQ(kBTNotFound, outcome);
}

// 100,000 random keys inserted, the shape checked as they go. Two tests share this, so
// that the walk and the deletes run side by side.
class HundredThousandKeys : public BTreeFile {
 protected:
  void InsertAll() {
    Create();
    keys_.resize(100000);
    for (uint32_t i = 0; i < keys_.size(); ++i) keys_[i] = i * 7 + 3;
    std::shuffle(keys_.begin(), keys_.end(), rng_);
    for (size_t i = 0; i < keys_.size(); ++i) {
      ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(keys_[i]), SInt32(keys_[i])));
      if (i % 20000 == 19999) {
        TreeShape shape = Shape(mFcb);
        ASSERT_TRUE(shape.sound) << shape.problem << " after " << i + 1 << " inserts";
        ASSERT_EQ(i + 1, shape.keys);
      }
    }
    Reopen();
  }
  std::vector<uint32_t> keys_;
  std::mt19937 rng_{5};
};

TEST_F(HundredThousandKeys, WalkedInOrderFromTheEmptyKey) {
  ASSERT_NO_FATAL_FAILURE(InsertAll());
  std::vector<std::string> expected;
  for (uint32_t k : keys_) expected.push_back(KeyOf(k));
  std::sort(expected.begin(), expected.end());
  std::string key;
  size_t n = 0;
  for (;;) {
    SInt32 address = 0;
    RequestStatus outcome;
    std::string found;
    ASSERT_EQ(noErr, Request(kBTNextKey, key, &address, &outcome, &found));
    if (outcome == kBTNotFound) break;
    ASSERT_EQ(kBTFound, outcome);
    ASSERT_LT(n, expected.size());
    ASSERT_EQ(expected[n], found);
    ASSERT_EQ(std::stoul(found.substr(1)), uint32_t(address));
    key = found;
    ++n;
  }
  EXPECT_EQ(expected.size(), n);
}

TEST_F(HundredThousandKeys, DeletedInRandomOrderLeaveAnEmptyShrunkFile) {
  ASSERT_NO_FATAL_FAILURE(InsertAll());
  const SInt32 peakSize = (*mFcb)->endOfFile;
  std::shuffle(keys_.begin(), keys_.end(), rng_);
  for (size_t i = 0; i < keys_.size(); ++i) {
    SInt32 address = 0;
    RequestStatus outcome;
    ASSERT_EQ(noErr, Request(kBTDeleteKey, KeyOf(keys_[i]), &address, &outcome));
    ASSERT_EQ(kBTDeleted, outcome);
    ASSERT_EQ(SInt32(keys_[i]), address);
    if (i % 20000 == 10000) {
      TreeShape shape = Shape(mFcb);
      ASSERT_TRUE(shape.sound) << shape.problem << " after " << i + 1 << " deletes";
      ASSERT_EQ(keys_.size() - i - 1, shape.keys);
    }
  }
  EXPECT_EQ(-1, Root());
  EXPECT_LT((*mFcb)->endOfFile, peakSize / 10);
  Reopen();
  EXPECT_EQ(SInt64((*mFcb)->endOfFile), btreetest::FileSize(mPath));
  EXPECT_EQ(-1, Root());
}

TEST_F(BTreeFile, RandomInsertsAndDeletesKeepEveryPageInRange) {
  Create(6);
  std::mt19937 rng(11);
  std::set<uint32_t> present;
  for (int step = 0; step < 20000; ++step) {
    uint32_t k = rng() % 3000;
    if (rng() % 2) {
      EXPECT_EQ(present.insert(k).second ? kBTInserted : kBTFound,
                Do(kBTInsertUnique, KeyOf(k), SInt32(k)));
    } else if (Root() == -1) {
      EXPECT_TRUE(present.empty());
    } else {
      EXPECT_EQ(present.erase(k) ? kBTDeleted : kBTNotFound, Do(kBTDeleteKey, KeyOf(k)));
    }
    if (step % 2000 == 0) {
      TreeShape shape = Shape(mFcb);
      ASSERT_TRUE(shape.sound) << shape.problem << " at step " << step;
      ASSERT_EQ(present.size(), shape.keys);
    }
  }
}

// Keys handed to a bulk load from a list, each with its place in the list as its address;
// past the list's end the feed refuses.
struct Feed {
  std::vector<std::string> keys;
  size_t at = 0;
};
OSErr NextOfFeed(void* context, char* key, SInt32* address) {
  auto* f = static_cast<Feed*>(context);
  if (f->at == f->keys.size()) return paramErr;
  std::memset(key, 0, kKeySize);
  std::memcpy(key, f->keys[f->at].data(), f->keys[f->at].size());
  *address = SInt32(f->at++);
  return noErr;
}

// The feed of the even keys below `limit`, key(0), key(2) and on, in order, and the model of
// the tree a bulk load makes of it: each key at its place.
template <class KeyOfNumber>
Feed EvenKeys(uint32_t limit, KeyOfNumber key, std::map<std::string, SInt32>* model) {
  Feed feed;
  for (uint32_t i = 0; i < limit; i += 2) feed.keys.push_back(key(i));
  std::sort(feed.keys.begin(), feed.keys.end());
  for (size_t i = 0; i < feed.keys.size(); ++i) (*model)[feed.keys[i]] = SInt32(i);
  return feed;
}

// A bulk load gives a sound tree of every count (the shape's edges: one page, one page
// too many, the fewest keys a deeper tree holds), pages as full as they can be, which finds,
// walks, takes inserts and deletes as any other; keys out of order and a tree that is not
// empty are refused.
TEST_F(BTreeFile, BulkLoadFillsAnEmptyTreeInFullPages) {
  for (SInt32 count : {0, 1, 12, 13, 48, 49, 168, 169, 1000, 20000}) {
    Create();
    Feed feed;
    for (SInt32 i = 0; i < count; ++i) feed.keys.push_back(KeyOf(uint32_t(i)));
    std::sort(feed.keys.begin(), feed.keys.end());
    ASSERT_EQ(noErr, BTreeBulkLoad(mFcb, 0, count, NextOfFeed, &feed, CompareBytes)) << count;
    TreeShape shape = Shape(mFcb);
    ASSERT_TRUE(shape.sound) << shape.problem << " with " << count;
    EXPECT_EQ(size_t(count), shape.keys);
    BTreeCheckReport report;
    ASSERT_EQ(noErr, CheckBTreeFile(mFcb, CompareBytes, nullptr, nullptr, &report));
    if (count > 0) {
      EXPECT_LE(report.pages, (count + 11) / 12 + (count + 11) / 144 + 2) << "full pages: " << count;
    }
    std::string at;
    for (SInt32 i = 0; i < count; ++i) {
      SInt32 address = 0;
      RequestStatus outcome;
      std::string found;
      ASSERT_EQ(noErr, Request(kBTNextKey, at, &address, &outcome, &found));
      ASSERT_EQ(kBTFound, outcome) << count;
      ASSERT_EQ(feed.keys[size_t(i)], found);
      ASSERT_EQ(i, address);
      at = found;
    }
    for (SInt32 i = 0; i < count; i += 7) EXPECT_EQ(kBTDeleted, Do(kBTDeleteKey, feed.keys[size_t(i)]));
    EXPECT_EQ(kBTInserted, Do(kBTInsertUnique, "~ after every key"));
    shape = Shape(mFcb);
    EXPECT_TRUE(shape.sound) << shape.problem << " after changes, " << count;
    Feed again{feed.keys};
    if (count > 0) {
      EXPECT_EQ(paramErr, BTreeBulkLoad(mFcb, 0, count, NextOfFeed, &again, CompareBytes)) << "not empty";
    }
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
    std::remove(mPath.c_str());
  }
  Create();
  Feed backwards{{"b", "a"}};
  EXPECT_EQ(paramErr, BTreeBulkLoad(mFcb, 0, 2, NextOfFeed, &backwards, CompareBytes));
  Feed twice{{"a", "a"}};
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  std::remove(mPath.c_str());
  Create();
  EXPECT_EQ(paramErr, BTreeBulkLoad(mFcb, 0, 2, NextOfFeed, &twice, CompareBytes));
  EXPECT_EQ(paramErr, BTreeBulkLoad(mFcb, 1, 0, NextOfFeed, &twice, CompareBytes)) << "no tree 1";
}

// Finds in a bulk-loaded tree read the pages beside the one they go down to ahead: whatever
// the bound, finds between inserts and deletes that change those pages answer as the keys are.
TEST_F(BTreeFile, FindsThatReadAheadAnswerAsTheTreeIs) {
  for (SInt32 bound : {-1, 64 * 1024, 0}) {
    Create();
    std::map<std::string, SInt32> model;
    Feed feed = EvenKeys(20000, KeyOf, &model);
    ASSERT_EQ(noErr, BTreeBulkLoad(mFcb, 0, SInt32(feed.keys.size()), NextOfFeed, &feed, CompareBytes));
    Reopen();
    if (bound >= 0) {
      ASSERT_EQ(noErr, SetBTreeCacheBytes(mFcb, bound));
    }
    ChangeAndFindAsTheModel(model, 5, 6000, 20000, 5, 50000, KeyOf, "bound " + std::to_string(bound));
    const TreeShape shape = Shape(mFcb);
    EXPECT_TRUE(shape.sound) << shape.problem;
    EXPECT_EQ(model.size(), shape.keys);
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
    std::remove(mPath.c_str());
  }
}

// Once the cache is full, leaves of short keys are kept in their short form: over a
// bulk-loaded tree of more leaves than the bound holds, finds between inserts and deletes
// that change them answer as the keys are.
TEST_F(BTreeFile, LeavesKeptShortAnswerAsTheTreeIs) {
  auto key = [](uint32_t n) { return std::string(1, '\x09') + KeyOf(n); };  // length-prefixed
  Create();
  std::map<std::string, SInt32> model;
  Feed feed = EvenKeys(120000, key, &model);
  ASSERT_EQ(noErr, BTreeBulkLoad(mFcb, 0, SInt32(feed.keys.size()), NextOfFeed, &feed, CompareBytes));
  Reopen();
  ASSERT_EQ(noErr, SetBTreeCacheBytes(mFcb, 2 << 20));  // cells from the first megabyte on, full at two
  ChangeAndFindAsTheModel(model, 7, 30000, 120000, 8, 200000, key, "short leaves");
  const TreeShape shape = Shape(mFcb);
  EXPECT_TRUE(shape.sound) << shape.problem;
  EXPECT_EQ(model.size(), shape.keys);
}

TEST_F(BTreeFile, OddSizesAreRoundedUpAndTheListPersists) {
  Create(11, 63);
  EXPECT_EQ(12, (*mFcb)->treeListCopy.trees[0].maxItems);
  EXPECT_EQ(64, (*mFcb)->treeListCopy.trees[0].keySize);
  (*mFcb)->clientWords[3] = 64;
  (*mFcb)->changed = 1;
  ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, "key", 42));
  Reopen();
  EXPECT_EQ(1, (*mFcb)->treeCount);
  EXPECT_EQ(2, (*mFcb)->version);
  const SInt32 keySizeWord = (*mFcb)->clientWords[3];  // a copy: the header is packed
  EXPECT_EQ(64, keySizeWord);
  EXPECT_EQ(1, (*mFcb)->writeAfterAlloc);
  SInt32 address = 0;
  RequestStatus outcome;
  EXPECT_EQ(noErr, Request(kBTFind, "key", &address, &outcome));
  EXPECT_EQ(42, address);
}

TEST_F(BTreeFile, FileLevelArgumentChecks) {
  OneTree tree;
  TreeListRecord many{};
  many.count = 1001;
  struct Case {
    SInt16 blockSize;
    SInt32 growth;
    const TreeListRecord* list;
  };
  const Case bad[] = {{8, 32, &tree.list},    {16389, 32, &tree.list}, {512, 512 * 8 - 63, &tree.list},
                      {512, 32, nullptr},     {512, 32, &many}};
  for (const Case& c : bad) {
    FileControlHandle fcb = nullptr;
    EXPECT_EQ(paramErr, CreateBTreeFile(btreetest::FileAt(mPath), 0, 0, 0, &fcb, c.blockSize,
                                        c.growth, c.list, false));
    EXPECT_EQ(nullptr, fcb);
    EXPECT_FALSE(btreetest::Exists(mPath)) << "a failed creation deletes the half-made file";
  }
  // Deleting first reports the deletion's error, even for a file that is not there.
  FileControlHandle fcb = nullptr;
  EXPECT_EQ(fnfErr, CreateBTreeFile(btreetest::FileAt(mPath), 0, 0, 0, &fcb, 512, 32,
                                    &tree.list, true));
  // A tree whose page cannot fit one allocation.
  OneTree huge(16388, 16388);
  EXPECT_EQ(paramErr, CreateBTreeFile(btreetest::FileAt(mPath), 0, 0, 0, &fcb, 512, 32,
                                      &huge.list, false));
  EXPECT_FALSE(btreetest::Exists(mPath));
  EXPECT_EQ(paramErr, CloseBTreeFile(nullptr));
}

TEST_F(BTreeFile, SpaceRequestsAreChecked) {
  Create();
  SInt32 a = 0, b = 0;
  ASSERT_EQ(noErr, GetBytes(mFcb, &a, 1000));
  ASSERT_EQ(noErr, GetBytes(mFcb, &b, 10));
  const SInt32 bs = (*mFcb)->blockSize, first = (*mFcb)->firstMap;
  EXPECT_EQ(first + bs * 2, a) << "first fit after the tree list";
  EXPECT_EQ(first + bs * 4, b);
  SInt32 none;
  EXPECT_EQ(paramErr, GetBytes(mFcb, &none, 0));
  EXPECT_EQ(-1, none);
  EXPECT_EQ(paramErr, GetBytes(mFcb, &none, bs * ((*mFcb)->bitsPerMap + 1)));
  struct Case {
    SInt32 address, count;
  };
  const Case bad[] = {{first, 10},        {b + 1, 10},     {b, 0},
                      {(*mFcb)->endOfFile, 10}, {b, bs * 100}};
  for (const Case& c : bad) EXPECT_EQ(paramErr, RelBytes(mFcb, c.address, c.count)) << c.address;
  EXPECT_EQ(noErr, RelBytes(mFcb, b, 10));
  EXPECT_EQ(paramErr, RelBytes(mFcb, b, 10)) << "a block released twice";
  SInt32 again = 0;
  EXPECT_EQ(noErr, GetBytes(mFcb, &again, 10));
  EXPECT_EQ(b, again);
}

TEST_F(BTreeFile, LargeAllocationsGrowIntoNewMaps) {
  Create(12, kKeySize, 64, 16);  // 448 data blocks a map
  const SInt32 bitsPerMap = (*mFcb)->bitsPerMap;
  std::vector<SInt32> runs;
  for (int i = 0; i < 8; ++i) {
    SInt32 a;
    ASSERT_EQ(noErr, GetBytes(mFcb, &a, 64 * 300));
    runs.push_back(a);
  }
  EXPECT_GE((*mFcb)->lastMap, (*mFcb)->firstMap + 64 * (bitsPerMap + 1) * 4);
  for (SInt32 a : runs) ASSERT_EQ(noErr, RelBytes(mFcb, a, 64 * 300));
  EXPECT_EQ((*mFcb)->firstMap, (*mFcb)->lastMap) << "the emptied maps were given back";
  Reopen();
  EXPECT_EQ(SInt64((*mFcb)->endOfFile), btreetest::FileSize(mPath));
}

TEST_F(BTreeFile, DamagedPagesAndForeignFilesAreRefused) {
  Create();
  for (int i = 0; i < 30; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i), i));
  const SInt32 root = Root();
  SInt16 huge = 0x7FFF;
  ASSERT_EQ(noErr, Write_Record(mFcb, root, 2, &huge));
  SInt32 address = 0;
  RequestStatus outcome;
  EXPECT_EQ(5, Request(kBTFind, KeyOf(3), &address, &outcome));
  EXPECT_EQ(kBTError, outcome);
  EXPECT_EQ(5, Request(kBTInsertUnique, "new", &address, &outcome));
  EXPECT_EQ(kBTError, outcome);
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;

  const std::string foreign = mDir + "/data.tsv.x";
  struct Case {
    std::string name, bytes;
  };
  std::string badList(70, '\0');
  SInt16 v = 2, len = 70, bs = 512, trees = 5000;
  std::memcpy(&badList[0], &v, 2);
  std::memcpy(&badList[4], &len, 2);
  std::memcpy(&badList[6], &bs, 2);
  std::memcpy(&badList[32], &trees, 2);
  const Case cases[] = {{"text", std::string("key\tvalue\r", 10) + std::string(100, 'x')},
                        {"short", "abc"},
                        {"tree count", badList}};
  for (const Case& c : cases) {
    btreetest::WriteAll(foreign, c.bytes);
    FileControlHandle fcb = nullptr;
    OSErr err = OpenBTreeFile(btreetest::FileAt(foreign), 1, &fcb);
    EXPECT_NE(noErr, err) << c.name;
    EXPECT_EQ(nullptr, fcb) << c.name;
    EXPECT_EQ(0, OzFileOpenForkCount()) << c.name;
  }
}

// A file of ours whose header words were damaged: refused on opening (error 5), or, where
// the header still looks whole, every request ends with an error and never reads or writes
// outside the file's maps and pages.
TEST_F(BTreeFile, DamagedHeaderWordsAreRefused) {
  Create();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i), i));
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  const std::string good = btreetest::ReadAll(mPath);
  const SInt32 span = 512 * ((512 - 8) * 8 + 1);
  struct Case {
    const char* what;
    int offset, width;
    SInt32 value;
  };
  const Case cases[] = {
      {"header length", 4, 2, 72},           {"block size", 6, 2, 8},
      {"block size larger", 6, 2, 16389},     {"growth step", 12, 4, -1},
      {"end of file before the map", 16, 4, 100},
      {"end of file past the map", 16, 4, 70 + span + 1},
      {"first map", 20, 4, 70 + 512},         {"first map none", 20, 4, -1},
      {"search map misaligned", 24, 4, 71},  {"search map before the first", 24, 4, -1 - span},
      {"search map past the last", 24, 4, 70 + span * 3},
      {"last map misaligned", 28, 4, 70 + 512}, {"last map far", 28, 4, 70 + span * 1000},
      {"free blocks", 8, 4, -5},              {"tree count", 32, 2, 1001},
      {"tree count negative", 32, 2, -1},     {"tree count more than listed", 32, 2, 2},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    std::memcpy(&bytes[size_t(c.offset)], &c.value, size_t(c.width));
    btreetest::WriteAll(mPath, bytes);
    FileControlHandle fcb = nullptr;
    EXPECT_EQ(5, OpenBTreeFile(btreetest::FileAt(mPath), 3, &fcb)) << c.what;
    EXPECT_EQ(nullptr, fcb) << c.what;
    EXPECT_EQ(0, OzFileOpenForkCount()) << c.what;
  }
  // Damage the header cannot show: the tree's root and the list's address.
  const Case deeper[] = {{"root inside the header", 0, 4, 10}, {"root past the end", 0, 4, 1 << 30},
                         {"root negative", 0, 4, -7}};
  for (const Case& c : deeper) {
    btreetest::WriteAll(mPath, good);
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb));
    (*mFcb)->treeListCopy.trees[0].root = c.value;
    for (SInt32 code : {kBTFind, kBTNextKey, kBTInsertUnique, kBTDeleteKey}) {
      SInt32 address = 0;
      RequestStatus outcome;
      EXPECT_NE(noErr, Request(code, KeyOf(3), &address, &outcome)) << c.what << " code " << code;
      EXPECT_EQ(kBTError, outcome) << c.what << " code " << code;
    }
    (*mFcb)->treeListCopy.trees[0].root = -1;  // keep the list on disk as it was
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
  }
}

TEST_F(BTreeFile, OutOfMemoryEndsTheRequestCleanly) {
  Create(4);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i * 2), i));
  const long live = OzMemLiveBlocks();
  // Every allocation of an insert that splits pages up to a new root, failed in turn.
  for (long n = 0; n < 40; ++n) {
    OzMemFailAfter(n);
    SInt32 address = 1;
    RequestStatus outcome;
    OSErr err = Request(kBTInsertDuplicate, KeyOf(7), &address, &outcome);
    OzMemResetFailure();
    if (err == noErr) break;
    EXPECT_EQ(memFullErr, err) << n;
    EXPECT_EQ(kBTError, outcome) << n;
    EXPECT_EQ(live, OzMemLiveBlocks()) << "no page or key leaked at allocation " << n;
  }
  SInt32 address = 0;
  RequestStatus outcome;
  std::string found;
  EXPECT_EQ(noErr, Request(kBTNextKey, "", &address, &outcome, &found));
  OzMemFailAfter(0);
  EXPECT_EQ(memFullErr, Request(kBTNextKey, "", &address, &outcome, &found));
  EXPECT_EQ(kBTError, outcome);
  OzMemResetFailure();
  EXPECT_EQ(live, OzMemLiveBlocks());
}

TEST_F(BTreeFile, HeaderIsWrittenOnAllocationOnlyWhenAsked) {
  Create();
  ASSERT_EQ(noErr, WriteFileControl(mFcb));
  (*mFcb)->writeAfterAlloc = 0;
  const std::string before = btreetest::ReadAll(mPath).substr(0, 70);
  SInt32 a;
  ASSERT_EQ(noErr, GetBytes(mFcb, &a, 100));
  EXPECT_EQ(before, btreetest::ReadAll(mPath).substr(0, 70));
  (*mFcb)->writeAfterAlloc = 1;
  ASSERT_EQ(noErr, GetBytes(mFcb, &a, 100));
  EXPECT_NE(before, btreetest::ReadAll(mPath).substr(0, 70));
}

// Marks the block at `address` free in the map at `map` of a file's bytes, counted so by the
// map and the header and inside the map's hints: a map sound in itself that frees a block
// something holds.
void MarkFree(std::string& b, SInt32 map, SInt32 blockSize, SInt32 address) {
  auto get = [&](size_t at, auto v) { std::memcpy(&v, &b[at], sizeof v); return v; };
  auto put = [&](size_t at, auto v) { std::memcpy(&b[at], &v, sizeof v); };
  const SInt32 bit = (address - map) / blockSize - 1;
  b[size_t(map) + 8 + size_t(bit / 8)] |= char(1 << (bit % 8));
  const bool none = get(size_t(map), SInt32()) == 0;
  put(size_t(map) + 4, SInt16(none ? bit / 8 : std::min<SInt32>(get(size_t(map) + 4, SInt16()), bit / 8)));
  put(size_t(map) + 6, SInt16(none ? bit / 8 : std::max<SInt32>(get(size_t(map) + 6, SInt16()), bit / 8)));
  put(size_t(map), get(size_t(map), SInt32()) + 1);
  put(8, get(8, SInt32()) + 1);
}

TEST_F(BTreeFile, IntegrityCheckFindsEachKindOfDamage) {
  Create();
  for (uint32_t i = 0; i < 2000; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i * 3), SInt32(i)));
  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_TRUE(Shape(mFcb).sound) << Shape(mFcb).problem;
  EXPECT_EQ(2000u, Shape(mFcb).keys);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  const std::string good = btreetest::ReadAll(mPath);
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;

  auto at32 = [](const std::string& b, size_t o) { SInt32 v; std::memcpy(&v, b.data() + o, 4); return v; };
  auto put16 = [](std::string& b, size_t o, SInt16 v) { std::memcpy(&b[o], &v, 2); };
  auto put32 = [](std::string& b, size_t o, SInt32 v) { std::memcpy(&b[o], &v, 4); };
  const SInt32 treeList = at32(good, 34);
  const SInt32 root = at32(good, size_t(treeList) + 2 + 6);
  const SInt32 firstChild = at32(good, size_t(root) + 2);
  const SInt32 firstMap = at32(good, 20);
  auto markFree = [&](std::string& b, SInt32 address) { MarkFree(b, firstMap, 512, address); };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool atOpening;  // damage in what an opening checks (header, maps, tree list, root)
  };
  const Case cases[] = {
      {"file cut by a block", [&](std::string& b) { b.resize(b.size() - 512); }, true},
      {"root without items", [&](std::string& b) { put16(b, size_t(root), 0); }, true},
      {"leaf below half full", [&](std::string& b) { put16(b, size_t(firstChild), 3); }, false},
      {"two keys swapped", [&](std::string& b) {
         std::swap_ranges(b.begin() + firstChild + 6 + 8, b.begin() + firstChild + 6 + 8 + kKeySize,
                          b.begin() + firstChild + 6 + 72 + 8);
       }, false},
      {"a child that is its own parent", [&](std::string& b) { put32(b, size_t(root) + 2, root); }, false},
      {"a child off the grid", [&](std::string& b) { put32(b, size_t(root) + 2, firstChild + 3); }, false},
      {"map count off", [&](std::string& b) { put32(b, size_t(firstMap), at32(b, size_t(firstMap)) + 1); }, true},
      {"header free count off", [&](std::string& b) { put32(b, 8, at32(b, 8) - 1); }, true},
      {"a page's block marked free", [&](std::string& b) { markFree(b, firstChild); }, false},
      {"the root's block marked free", [&](std::string& b) { markFree(b, root + 512); }, true},
      {"the tree list's block marked free", [&](std::string& b) { markFree(b, treeList); }, true},
      {"the root on the tree list", [&](std::string& b) { put32(b, size_t(treeList) + 2 + 6, treeList); }, true},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    btreetest::WriteAll(mPath, bytes);
    FileControlHandle fcb = nullptr;
    OSErr err = OpenBTreeFile(btreetest::FileAt(mPath), 1, &fcb);
    if (err == noErr) {
      BTreeCheckReport report;
      EXPECT_EQ(c.atOpening ? 5 : 0, CheckBTreeHeader(fcb, CompareBytes, nullptr, nullptr, &report))
          << c.what << ": " << report.fault;
      err = CheckBTreeFile(fcb, CompareBytes, nullptr, nullptr, &report);
      EXPECT_NE(0, report.fault[0]) << c.what;
      ASSERT_EQ(noErr, CloseBTreeFile(fcb));
    }
    EXPECT_EQ(5, err) << c.what;
  }

  // A block allocated that nothing holds: a leak the check names.
  btreetest::WriteAll(mPath, good);
  ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb));
  SInt32 lost = 0;
  ASSERT_EQ(noErr, GetBytes(mFcb, &lost, 100));
  BTreeCheckReport report;
  EXPECT_EQ(5, CheckBTreeFile(mFcb, CompareBytes, nullptr, nullptr, &report));
  EXPECT_EQ(lost, report.address) << report.fault;
}

}  // namespace

namespace {

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The check of an opening keeps no map: what the tree list and the root claim is held
// against each map as it is read, also when the root lies in a later map than the list.
TEST_F(BTreeFile, AnOpeningsCheckHoldsTheRootAgainstItsOwnMap) {
  Create(4, 10, 64, 16);  // pages of two 64-byte blocks, 448 blocks a map
  for (uint32_t i = 0; i < 1500; ++i) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(i), SInt32(i)));
  const SInt32 root = Root(), firstMap = (*mFcb)->firstMap;
  const SInt64 span = 64 * SInt64((*mFcb)->bitsPerMap + 1);
  const SInt32 map = SInt32(firstMap + (root - firstMap) / span * span);
  ASSERT_GT(map, firstMap);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  BTreeCheckReport report;
  ASSERT_EQ(noErr, CheckBTreeHeader(mFcb, CompareBytes, nullptr, nullptr, &report)) << report.fault;
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  std::string bytes = btreetest::ReadAll(mPath);
  MarkFree(bytes, map, 64, root + 64);
  btreetest::WriteAll(mPath, bytes);
  ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 1, &mFcb));
  EXPECT_EQ(5, CheckBTreeHeader(mFcb, CompareBytes, nullptr, nullptr, &report));
  EXPECT_NE(nullptr, std::strstr(report.fault, "a page at")) << report.fault;
  EXPECT_EQ(root, report.address);
}

// Pages kept by write-behind reach the file, each in its last form, whatever the cache's
// bound: the file is the one writing every page at once gives, byte for byte, and what is
// read from the file in between (the integrity check) sees the kept pages.
TEST_F(BTreeFile, WriteBehindGivesTheFileWritingThroughGives) {
  auto build = [&](const std::string& path, bool behind, SInt32 cacheBytes) {
    OneTree tree(6);
    FileControlHandle fcb = nullptr;
    EXPECT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(path), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0,
                                     &fcb, 512, 32, &tree.list, false));
    if (!fcb) return;
    (*fcb)->writeAfterAlloc = 0;
    if (behind) {
      EXPECT_EQ(noErr, SetBTreeWriteBehind(fcb, true, cacheBytes));
    }
    std::swap(fcb, mFcb);
    std::mt19937 rng(5);
    for (int step = 0; step < 6000; ++step) {
      uint32_t k = rng() % 2500;
      if (rng() % 3) {
        Do(kBTInsertUnique, KeyOf(k), SInt32(k));
      } else if (Root() != -1) {
        Do(kBTDeleteKey, KeyOf(k));
      }
      if (step == 3000) {
        TreeShape shape = Shape(mFcb);
        EXPECT_TRUE(shape.sound) << shape.problem;
      }
    }
    std::swap(fcb, mFcb);
    EXPECT_EQ(noErr, CloseBTreeFile(fcb));
  };
  build(mDir + "/through.x", false, 0);
  for (SInt32 cacheBytes : {0, 4096, 64 * 1024}) {
    const std::string path = mDir + "/behind" + std::to_string(cacheBytes) + ".x";
    build(path, true, cacheBytes);
    EXPECT_EQ(FileBytes(mDir + "/through.x"), FileBytes(path)) << cacheBytes;
    FileControlHandle fcb = nullptr;
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(path), 1, &fcb));
    TreeShape shape = Shape(fcb);
    EXPECT_TRUE(shape.sound) << shape.problem;
    EXPECT_EQ(noErr, CloseBTreeFile(fcb));
  }
}

// The cache never answers with a page older than the file, whatever its bound: under
// inserts, deletes and finds (found at the address last inserted with) and walks, with
// write-behind and without, every bound gives the same answers and a sound file, the same
// file byte for byte when written through. (Written behind, a page released before it was
// written leaves other bytes in its free blocks.)
TEST_F(BTreeFile, EveryCacheBoundGivesTheSameAnswersAndFile) {
  std::string reference;
  for (SInt32 bound : {-1, 0, 900, 8 * 1024, 256 * 1024}) {
    for (bool behind : {false, true}) {
      const std::string path = mDir + "/bound" + std::to_string(bound) + (behind ? "b" : "") + ".x";
      OneTree tree(6);
      ASSERT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(path), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0, &mFcb,
                                       512, 32, &tree.list, false));
      (*mFcb)->writeAfterAlloc = 0;
      if (bound >= 0) {
        ASSERT_EQ(noErr, SetBTreeCacheBytes(mFcb, bound));
      }
      if (behind) {
        ASSERT_EQ(noErr, SetBTreeWriteBehind(mFcb, true));
      }
      std::mt19937 rng(3);
      std::map<uint32_t, SInt32> present;
      for (int step = 0; step < 8000; ++step) {
        const uint32_t k = rng() % 1500;
        const int what = rng() % 4;
        SInt32 address = 0;
        RequestStatus outcome;
        if (what < 2) {
          const SInt32 at = SInt32(step);
          EXPECT_EQ(present.emplace(k, at).second ? kBTInserted : kBTFound, Do(kBTInsertUnique, KeyOf(k), at));
        } else if (what == 2 && Root() != -1) {
          EXPECT_EQ(present.erase(k) ? kBTDeleted : kBTNotFound, Do(kBTDeleteKey, KeyOf(k)));
        } else {
          ASSERT_EQ(noErr, Request(kBTFind, KeyOf(k), &address, &outcome));
          auto it = present.find(k);
          ASSERT_EQ(it != present.end() ? kBTFound : kBTNotFound, outcome) << bound << " step " << step;
          if (it != present.end()) {
            ASSERT_EQ(it->second, address) << bound << " step " << step;
          }
        }
      }
      std::string found, key;
      SInt32 address = 0;
      RequestStatus outcome;
      for (const auto& [k, at] : present) {
        ASSERT_EQ(noErr, Request(kBTNextKey, key, &address, &outcome, &found));
        ASSERT_EQ(kBTFound, outcome);
        EXPECT_EQ(KeyOf(k), found);
        EXPECT_EQ(at, address);
        key = found;
      }
      const TreeShape shape = Shape(mFcb);
      EXPECT_TRUE(shape.sound) << shape.problem;
      EXPECT_EQ(present.size(), shape.keys);
      ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
      mFcb = nullptr;
      if (behind) continue;
      const std::string bytes = FileBytes(path);
      if (reference.empty()) reference = bytes;
      const size_t differ = std::mismatch(reference.begin(), reference.end(), bytes.begin(), bytes.end()).first -
                            reference.begin();
      EXPECT_TRUE(reference == bytes) << "bound " << bound << (behind ? ", written behind" : "") << ": "
                                      << bytes.size() << " bytes, not " << reference.size() << ", from byte "
                                      << differ;
    }
  }
  EXPECT_EQ(paramErr, SetBTreeCacheBytes(nullptr, 0));
}

// A write of the kept pages that fails is reported by the close, never passed over.
// Blocks read ahead are the file's: whatever blocks are asked (some kept already, near and
// far apart, past the end, beyond what the cache may take), every read after it and after
// writes over them gives what the file holds.
TEST_F(BTreeFile, ReadingAheadGivesWhatTheFileHolds) {
  const std::string path = mDir + "/ahead.x";
  OneTree tree(6);
  ASSERT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(path), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0, &mFcb, 512, 32,
                                   &tree.list, false));
  SInt32 base = -1;
  ASSERT_EQ(noErr, GetBytes(mFcb, &base, 200 * 512));
  std::string model(200 * 512, '\0');
  for (size_t i = 0; i < model.size(); ++i) model[i] = char(i * 7 % 251);
  ASSERT_EQ(noErr, Write_Record(mFcb, base, SInt32(model.size()), model.data()));
  ASSERT_EQ(noErr, SetBTreeCacheBytes(mFcb, 64 * 1024));
  auto expectModel = [&](const char* what) {
    for (SInt32 at = 0; at + 700 <= SInt32(model.size()); at += 3001) {
      char got[700];
      ASSERT_EQ(noErr, Read_Record(mFcb, base + at, 700, got)) << what;
      EXPECT_EQ(0, std::memcmp(got, model.data() + at, 700)) << what << " at " << at;
    }
  };
  auto blocks = [&](std::initializer_list<int> numbers) {
    std::vector<SInt32> at;
    for (int b : numbers) at.push_back(base + b * 512);
    return at;
  };
  char one[16];
  ASSERT_EQ(noErr, Read_Record(mFcb, base + 5000, 16, one));  // one chunk kept before
  std::vector<SInt32> at = blocks({0, 1, 3, 9, 10, 30, 31, 90});
  ASSERT_EQ(noErr, PrefetchBTreeBlocks(mFcb, at.data(), SInt32(at.size()), 512));
  expectModel("read ahead");
  const std::string changed(900, 'z');
  ASSERT_EQ(noErr, Write_Record(mFcb, base + 4000, SInt32(changed.size()), changed.data()));
  model.replace(4000, changed.size(), changed);
  at = blocks({7, 8, 9, 40, 41, 199});
  ASSERT_EQ(noErr, PrefetchBTreeBlocks(mFcb, at.data(), SInt32(at.size()), 1024));
  expectModel("written over");
  const SInt32 end = (*mFcb)->endOfFile - 100;
  EXPECT_EQ(noErr, PrefetchBTreeBlocks(mFcb, &end, 1, 4000)) << "past the end";
  at.clear();
  for (int b = 0; b < 200; ++b) at.push_back(base + b * 512);
  EXPECT_EQ(noErr, PrefetchBTreeBlocks(mFcb, at.data(), SInt32(at.size()), 512)) << "more than the cache takes";
  const SInt32 bad = -1;
  EXPECT_EQ(paramErr, PrefetchBTreeBlocks(mFcb, &bad, 1, 512));
  EXPECT_EQ(paramErr, PrefetchBTreeBlocks(mFcb, at.data(), 1, (1 << 20) + 1));
  expectModel("at the end");
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  EXPECT_EQ(model, btreetest::ReadAll(path).substr(size_t(base), model.size()));
}

// Bytes read through the chunks are the file's wherever they lie: in the header before the
// first chunk, across it, over several chunks of which some are kept, up to and past the end,
// and again after the bound shrinks (the cache lets everything go) and grows.
TEST_F(BTreeFile, ReadsOfAnySpanGiveWhatTheFileHolds) {
  const std::string path = mDir + "/spans.x";
  OneTree tree(6);
  ASSERT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(path), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0, &mFcb, 512, 32,
                                   &tree.list, false));
  SInt32 base = -1;
  ASSERT_EQ(noErr, GetBytes(mFcb, &base, 64 * 512));
  std::string model(size_t((*mFcb)->endOfFile - base), '\0');
  for (size_t i = 0; i < model.size(); ++i) model[i] = char(i * 13 % 251);
  ASSERT_EQ(noErr, Write_Record(mFcb, base, SInt32(model.size()), model.data()));
  const std::string file = btreetest::ReadAll(path);
  const SInt32 end = (*mFcb)->endOfFile;
  const struct {
    SInt32 at, count;
  } spans[] = {{0, 70}, {60, 20}, {70, 1}, {base + 5, 16}, {base + 1000, 3000}, {base + 100, 15000},
               {base + 2000, 600}, {end - 700, 700}, {end - 10, 10}};
  for (SInt32 bound : {1 << 20, 3000, 0, 1 << 20}) {
    ASSERT_EQ(noErr, SetBTreeCacheBytes(mFcb, bound));
    for (const auto& s : spans) {
      std::string got(size_t(s.count), '\0');
      ASSERT_EQ(noErr, Read_Record(mFcb, s.at, s.count, got.data())) << bound << ": " << s.at << "+" << s.count;
      EXPECT_EQ(file.substr(size_t(s.at), size_t(s.count)), got) << bound << ": " << s.at << "+" << s.count;
    }
    char past[8];
    EXPECT_EQ(eofErr, Read_Record(mFcb, end - 4, 8, past)) << bound;
  }
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
}

TEST_F(BTreeFile, AFailedWriteBehindFailsTheClose) {
  Create();
  ASSERT_EQ(noErr, SetBTreeWriteBehind(mFcb, true));
  for (uint32_t k = 0; k < 200; ++k) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(k), SInt32(k)));
  OzFileInjectError(kOzFileOpWrite, ioErr, -1);
  EXPECT_NE(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  OzFileResetFaults();
}

namespace {

// An update abandoned after any number of requests (the process "killed" there: the record
// is dropped without another write) is undone by the journal: the file is again the one
// the last commit left, byte for byte, sound and with its keys.
class BTreeJournalTest : public BTreeFile {};

TEST_F(BTreeJournalTest, AnUpdateCutShortAtAnyWriteIsRolledBack) {
  const std::string journalPath = mDir + "/index.j";
  const OzFile journal = btreetest::FileAt(journalPath);
  const OSType creator = OzFourCC("OZTQ"), type = OzFourCC("OzIJ");
  for (int cut = 1;; ++cut) {
    std::remove(mPath.c_str());
    Create(6);
    for (uint32_t k = 0; k < 200; k += 2) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(k), SInt32(k)));
    Reopen();
    const std::string before = btreetest::ReadAll(mPath);
    ASSERT_EQ(noErr, SetBTreeJournal(mFcb, &journal, creator, type));
    ASSERT_EQ(noErr, BeginBTreeUpdate(mFcb));
    // Inserts that split pages and deletes that merge them, cut short after `cut` requests.
    for (int i = 0; i < cut; ++i) {
      const uint32_t k = uint32_t(2 * i + 1);
      if (i % 3 == 2)
        ASSERT_EQ(kBTDeleted, Do(kBTDeleteKey, KeyOf(k - 1)));
      else
        ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(k), SInt32(k)));
    }
    const SInt16 refNum = (*mFcb)->refNum;
    DisposeFileControl(mFcb);  // no commit, no close: what a kill leaves
    FSClose(refNum);
    mFcb = nullptr;
    ASSERT_TRUE(btreetest::Exists(journalPath)) << cut;
    Boolean rolledBack = false;
    ASSERT_EQ(noErr, RollBackBTreeFile(btreetest::FileAt(mPath), journal, creator, type, &rolledBack));
    EXPECT_TRUE(rolledBack) << cut;
    EXPECT_FALSE(btreetest::Exists(journalPath)) << cut;
    EXPECT_EQ(before, btreetest::ReadAll(mPath)) << "cut after " << cut << " requests";
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb));
    TreeShape shape = Shape(mFcb);
    EXPECT_TRUE(shape.sound) << shape.problem;
    EXPECT_EQ(100u, shape.keys);
    // A committed update stays, and a clean close leaves no journal.
    ASSERT_EQ(noErr, SetBTreeJournal(mFcb, &journal, creator, type));
    ASSERT_EQ(noErr, BeginBTreeUpdate(mFcb));
    ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(1), 1));
    ASSERT_EQ(noErr, CommitBTreeUpdate(mFcb));
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
    EXPECT_FALSE(btreetest::Exists(journalPath));
    ASSERT_EQ(noErr, RollBackBTreeFile(btreetest::FileAt(mPath), journal, creator, type, &rolledBack));
    EXPECT_FALSE(rolledBack);
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb));
    EXPECT_EQ(101u, Shape(mFcb).keys);
    if (cut >= 60) break;
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
    cut += 6;
  }
}

// A write of its own (WriteBTreeAlone) needs no commit: a process killed after it leaves it
// in the file; one cut short (a short write) is undone; neither a plain write over the same
// bytes after it nor an update cut short after it is taken for it.
TEST_F(BTreeJournalTest, AWriteOfItsOwnLandsWholeOrNotAtAll) {
  const std::string journalPath = mDir + "/index.j";
  const OzFile journal = btreetest::FileAt(journalPath);
  const OSType creator = OzFourCC("OZTQ"), type = OzFourCC("OzIJ");
  constexpr SInt32 kBytes = 300;
  const std::string old(kBytes, 'o'), written(kBytes, 'n'), later(kBytes, 'l');
  enum Then { kKilled, kCutShort, kPlainWrite, kUpdateCutShort };
  const struct {
    Then then;
    const std::string* held;  // what the bytes hold after the rollback
    bool rolledBack;
  } cases[] = {
      {kKilled, &written, false},
      {kCutShort, &old, true},
      {kPlainWrite, &later, false},
      {kUpdateCutShort, &written, true},
  };
  for (const auto& c : cases) {
    const std::string what = "case " + std::to_string(int(c.then));
    std::remove(mPath.c_str());
    Create(6);
    for (uint32_t k = 0; k < 100; k += 2) ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(k), SInt32(k)));
    SInt32 at = -1;
    ASSERT_EQ(noErr, GetBytes(mFcb, &at, kBytes));
    ASSERT_EQ(noErr, Write_Record(mFcb, at, kBytes, old.data()));
    Reopen();
    ASSERT_EQ(noErr, SetBTreeJournal(mFcb, &journal, creator, type));
    // 100 bytes of the block (the journal's record is stored through its mapping, no write).
    if (c.then == kCutShort) OzFileSetWriteLimit(100);
    const OSErr err = WriteBTreeAlone(mFcb, at, kBytes, written.data());
    OzFileResetFaults();
    EXPECT_EQ(c.then == kCutShort ? dskFulErr : noErr, err) << what;
    if (c.then == kPlainWrite) {
      ASSERT_EQ(noErr, Write_Record(mFcb, at, kBytes, later.data())) << what;
    }
    if (c.then == kUpdateCutShort) {
      ASSERT_EQ(noErr, BeginBTreeUpdate(mFcb)) << what;
      ASSERT_EQ(noErr, Write_Record(mFcb, at, kBytes, later.data())) << what;
      ASSERT_EQ(kBTInserted, Do(kBTInsertUnique, KeyOf(1), 1)) << what;
    }
    EXPECT_EQ(paramErr, WriteBTreeAlone(mFcb, (*mFcb)->endOfFile - 10, 20, later.data())) << what << ": past the end";
    const SInt16 refNum = (*mFcb)->refNum;
    DisposeFileControl(mFcb);  // what a kill leaves
    FSClose(refNum);
    mFcb = nullptr;
    Boolean rolledBack = false;
    ASSERT_EQ(noErr, RollBackBTreeFile(btreetest::FileAt(mPath), journal, creator, type, &rolledBack)) << what;
    EXPECT_EQ(c.rolledBack, bool(rolledBack)) << what;
    EXPECT_FALSE(btreetest::Exists(journalPath)) << what;
    EXPECT_EQ(*c.held, btreetest::ReadAll(mPath).substr(size_t(at), size_t(kBytes))) << what;
    ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb)) << what;
    EXPECT_EQ(50u, Shape(mFcb).keys) << what;
    ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
    mFcb = nullptr;
  }
}

}  // namespace

namespace {

// The FSSpec a record keeps, read back from its 70 classic bytes.
FSSpec KeptSpec(FileControlHandle fcb) {
  FSSpec spec{};
  Handle kept = (*fcb)->fileSpec;
  if (!kept || GetHandleSize(kept) != kBTSpecLength) return spec;
  spec.vRefNum = OzGetNative<SInt16>(*kept + kBTSpecVolumeOffset);
  spec.parID = OzGetNative<SInt32>(*kept + kBTSpecParentOffset);
  std::memcpy(spec.name, *kept + kBTSpecNameOffset, sizeof spec.name);
  return spec;
}


// A process killed while it stores the record of a write of its own: the marker is cleared
// first and stored again last, so a record cut short after any byte, over the record of an
// earlier write of the same size to another block, is no record (read as that record, it
// would put a mix of both blocks' old bytes into the second), and both blocks keep what they
// hold; the record whole, its write not yet begun, puts back what the block held.
TEST_F(BTreeJournalTest, ARecordCutShortAtAnyByteIsNoRecord) {
  const std::string journalPath = mDir + "/index.j";
  const OzFile journal = btreetest::FileAt(journalPath);
  const OSType creator = OzFourCC("OZTQ"), type = OzFourCC("OzIJ");
  constexpr SInt32 kBytes = 40;
  const std::string old(kBytes, 'o'), other(kBytes, 'p'), first(kBytes, 'f'), second(kBytes, 's');
  Create(6);
  SInt32 at = -1, otherAt = -1;
  ASSERT_EQ(noErr, GetBytes(mFcb, &at, kBytes));
  ASSERT_EQ(noErr, GetBytes(mFcb, &otherAt, kBytes));
  ASSERT_EQ(noErr, Write_Record(mFcb, at, kBytes, old.data()));
  ASSERT_EQ(noErr, Write_Record(mFcb, otherAt, kBytes, other.data()));
  Reopen();
  ASSERT_EQ(noErr, SetBTreeJournal(mFcb, &journal, creator, type));
  ASSERT_EQ(noErr, WriteBTreeAlone(mFcb, at, kBytes, first.data()));
  const std::string firstRecord = btreetest::ReadAll(journalPath), landed = btreetest::ReadAll(mPath);
  ASSERT_EQ(noErr, WriteBTreeAlone(mFcb, otherAt, kBytes, second.data()));
  const std::string secondRecord = btreetest::ReadAll(journalPath);
  ASSERT_EQ(firstRecord.size(), secondRecord.size());
  const size_t length = 16 + 16 + 2 * kBytes + 4 + 16;
  ASSERT_NE(firstRecord.substr(0, length), secondRecord.substr(0, length));
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  for (size_t cut = 4; cut <= length + 4; ++cut) {
    const std::string what = "cut after " + std::to_string(cut) + " bytes";
    // Stored so far: the cleared marker and the second record's bytes up to the cut; the
    // whole record with its marker past the end.
    std::string stored = (cut > length ? secondRecord : firstRecord).substr(0, length + 16);
    if (cut <= length) {
      stored.replace(0, 4, 4, '\0');
      stored.replace(4, cut - 4, secondRecord, 4, cut - 4);
    }
    btreetest::WriteAll(mPath, landed);
    ASSERT_EQ(noErr, btreetest::FileAt(journalPath).Create(creator, type, 0)) << what;
    btreetest::WriteAll(journalPath, stored);
    Boolean rolledBack = false;
    ASSERT_EQ(noErr, RollBackBTreeFile(btreetest::FileAt(mPath), journal, creator, type, &rolledBack)) << what;
    EXPECT_FALSE(btreetest::Exists(journalPath)) << what;
    EXPECT_TRUE(landed == btreetest::ReadAll(mPath)) << what;
  }
}

}  // namespace

TEST_F(BTreeFile, TheRecordKeepsTheFileSpecFromCreationAndOpening) {
  Create();
  FSSpec spec = KeptSpec(mFcb);
  EXPECT_EQ(mPath, OzFSSpecPOSIXPath(&spec)) << "created";
  EXPECT_EQ(std::string("\x07index.x"), std::string(reinterpret_cast<char*>(spec.name), 8));
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  const std::string onDisk = btreetest::ReadAll(mPath);
  ASSERT_EQ(noErr, OpenBTreeFile(btreetest::FileAt(mPath), 1, &mFcb));
  spec = KeptSpec(mFcb);
  EXPECT_EQ(mPath, OzFSSpecPOSIXPath(&spec)) << "opened";
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  EXPECT_EQ(onDisk, btreetest::ReadAll(mPath)) << "the copy stays in memory";

  // A name too long for the classic form still names the file.
  const std::string longPath = mDir + "/" + std::string(80, 'n') + ".x";
  OneTree tree;
  ASSERT_EQ(noErr, CreateBTreeFile(btreetest::FileAt(longPath), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0,
                                   &mFcb, 512, 32, &tree.list, false));
  spec = KeptSpec(mFcb);
  EXPECT_EQ(longPath, OzFSSpecPOSIXPath(&spec)) << "long name";

  // Saving again replaces the copy; a memory error keeps the earlier one.
  const long live = OzMemLiveBlocks();
  FSSpec other = spec;
  other.parID += 1;
  EXPECT_EQ(paramErr, SaveFSSpec(nullptr, mFcb));
  EXPECT_EQ(paramErr, SaveFSSpec(&other, nullptr));
  ASSERT_EQ(noErr, SaveFSSpec(&other, mFcb));
  EXPECT_EQ(other.parID, KeptSpec(mFcb).parID);
  EXPECT_EQ(live, OzMemLiveBlocks()) << "the earlier copy is freed";
  OzMemFailAfter(0);
  EXPECT_EQ(memFullErr, SaveFSSpec(&spec, mFcb));
  OzMemResetFailure();
  EXPECT_EQ(other.parID, KeptSpec(mFcb).parID);
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;

  // An open or a creation that cannot keep its copy fails whole: no record, no open fork,
  // nothing leaked, and a failed creation leaves no file.
  const long before = OzMemLiveBlocks();
  bool opened = false;
  for (long n = 0; n < 40 && !opened; ++n) {
    OzMemFailAfter(n);
    const OSErr err = OpenBTreeFile(btreetest::FileAt(mPath), 3, &mFcb);
    OzMemResetFailure();
    opened = err == noErr;
    if (opened) break;
    EXPECT_EQ(memFullErr, err) << n;
    EXPECT_EQ(nullptr, mFcb) << n;
    EXPECT_EQ(0, OzFileOpenForkCount()) << n;
    EXPECT_EQ(before, OzMemLiveBlocks()) << n;
  }
  ASSERT_TRUE(opened);
  EXPECT_EQ(mPath, OzFSSpecPOSIXPath(&(spec = KeptSpec(mFcb))));
  ASSERT_EQ(noErr, CloseBTreeFile(mFcb));
  mFcb = nullptr;
  const std::string fresh = mDir + "/fresh.x";
  bool created = false;
  for (long n = 0; n < 40 && !created; ++n) {
    OzMemFailAfter(n);
    const OSErr err = CreateBTreeFile(btreetest::FileAt(fresh), OzFourCC("OZTQ"), OzFourCC("OzIX"), 0,
                                      &mFcb, 512, 32, &tree.list, false);
    OzMemResetFailure();
    created = err == noErr;
    if (created) break;
    EXPECT_EQ(nullptr, mFcb) << n;
    EXPECT_FALSE(btreetest::Exists(fresh)) << n;
    EXPECT_EQ(before, OzMemLiveBlocks()) << n;
  }
  ASSERT_TRUE(created);
  EXPECT_EQ(fresh, OzFSSpecPOSIXPath(&(spec = KeptSpec(mFcb))));
}
