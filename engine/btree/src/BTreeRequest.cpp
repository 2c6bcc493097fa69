// B-tree requests: pages, binary search, search and insert, delete with underflow.
//
// The classic B-tree of order n: every page but the root holds n to 2n items, where 2n is
// the tree's maximum items per page. One request runs at a time; its parameters are module
// globals. gBTSearchOp starts as the request code and is overwritten by the outcome, so the
// codes 0-8 and the outcomes 9-18 are one state as the request goes down and back up:
//   14 leftmost item of a subtree wanted (successor), 15 rightmost wanted (predecessor),
//   16 an item is passed up to be inserted, 17 the page below underflowed, 18 deleted.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "BTreeInternal.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"

using namespace btree;

namespace {

enum : SInt32 {
  kWantLeftmost = 14,
  kWantRightmost = 15,
  kPassUp = 16,
  kUnderflow = 17,
  kDeletedNoUnderflow = 18,
};

constexpr SInt32 kPageCountOffset = offsetof(PageRecord, count);
constexpr SInt32 kPageLeftOffset = offsetof(PageRecord, leftChild);
constexpr SInt32 kPageItemsOffset = sizeof(PageRecord);
constexpr SInt32 kItemChildOffset = offsetof(ItemRecord, child);
constexpr SInt32 kItemAddressOffset = offsetof(ItemRecord, recordAddress);
constexpr SInt32 kItemKeyOffset = offsetof(ItemRecord, key);

// A tree is never deeper than this: a deeper descent means the pages form a cycle.
constexpr int kMaxDepth = 64;
constexpr SInt32 kSiblingsMost = 64;  // children of a page a find reads ahead among

}  // namespace

// Request state (one request at a time).
SInt32 gBTSearchOp;                    // request code, then the outcome
FileControlHandle gBTFileControlH;     // the open file
SInt16 gBTTreeIndex;                   // tree of the request
SInt32 gBTRecordAddr;                  // record address to match, then the one found
BTreeCompareProc gBTCompareP;          // the caller's key comparison
const char* gBTSearchKey;              // the search key, padded to the key size
Handle gBTCurrentPageH;                // page being searched
Boolean gBTCurrentPageChanged;         // that page differs from its copy on disk
SInt32 gBTMaxKeysPerPage;              // 2n
SInt32 gBTMaxKeySize;                  // key size of the tree
SInt32 gBTMinItems;                    // n
SInt32 gBTPageItemSize;                // key size + 8
SInt32 gBTPageSize;                    // 2n × item size + 6
Boolean gBTUniqueKeyFlag;              // compare keys only (else key, then record address)
SInt32 gBTKeyIndex;                    // last item compared by the binary search
SInt32 gBTSmallerKeyIndex;             // R: the key belongs between items R and R + 1
SInt32 gBTFoundKeyIndex;               // the item found, 0 when not found

namespace {

// Page access (items are numbered from 1).
SInt32 Count(const char* page) { return OzGetNative<SInt16>(page + kPageCountOffset); }
SInt32 Count(Handle page) { return Count(*page); }
void SetCount(Handle page, SInt32 n) { OzPutNative<SInt16>(*page + kPageCountOffset, SInt16(n)); }
SInt32 LeftChild(const char* page) { return OzGetNative<SInt32>(page + kPageLeftOffset); }
SInt32 LeftChild(Handle page) { return LeftChild(*page); }
void SetLeftChild(Handle page, SInt32 a) { OzPutNative<SInt32>(*page + kPageLeftOffset, a); }
const char* Item(const char* page, SInt32 k) { return page + kPageItemsOffset + (k - 1) * gBTPageItemSize; }
char* Item(Handle page, SInt32 k) { return *page + kPageItemsOffset + (k - 1) * gBTPageItemSize; }
SInt32 Child(const char* item) { return OzGetNative<SInt32>(item + kItemChildOffset); }
void SetChild(char* item, SInt32 a) { OzPutNative<SInt32>(item + kItemChildOffset, a); }
SInt32 Address(const char* item) { return OzGetNative<SInt32>(item + kItemAddressOffset); }
char* Key(char* item) { return item + kItemKeyOffset; }
const char* Key(const char* item) { return item + kItemKeyOffset; }
// The child left of item k: the child of item k − 1, or the leftmost child for k = 0.
SInt32 ChildAt(const char* page, SInt32 r) { return r == 0 ? LeftChild(page) : Child(Item(page, r)); }
SInt32 ChildAt(Handle page, SInt32 r) { return ChildAt(*page, r); }
void CopyItem(char* dst, const char* src) { std::memmove(dst, src, gBTPageItemSize); }
// Moves items from..to of a page by `by` places (negative: to the left).
void ShiftItems(Handle page, SInt32 from, SInt32 to, SInt32 by) {
  if (to < from) return;
  std::memmove(Item(page, from + by), Item(page, from), (to - from + 1) * gBTPageItemSize);
}

// One item's bytes, zeroed unless the request fills them before it reads them: on the stack
// for the usual key sizes (every level of a request takes one), else on the heap.
class ItemBuffer {
 public:
  explicit ItemBuffer(bool zeroed = true) : mHeap(gBTPageItemSize > kInline ? size_t(gBTPageItemSize) : 0, 0) {
    if (mHeap.empty() && zeroed) std::memset(mInline, 0, size_t(gBTPageItemSize));
  }
  char* data() { return mHeap.empty() ? mInline : mHeap.data(); }

 private:
  static constexpr SInt32 kInline = 136;  // keys up to 128 bytes
  char mInline[kInline];
  std::vector<char> mHeap;
};
ItemBuffer NewItem() { return ItemBuffer(); }

}  // namespace

namespace btree {

void DisposeMemory(FileControlHandle fcb) {
  CloseJournal(fcb);
  delete (*fcb)->memory;
  (*fcb)->memory = nullptr;
}

}  // namespace btree

namespace {

[[nodiscard]] OSErr NewPage(Handle* page, SInt32* address) {
  *page = nullptr;
  OSErr err = GetBytes(gBTFileControlH, address, gBTPageSize);
  if (err) return err;
  Handle h = NewHandleClear(gBTPageSize);
  if (!h) {
    RelBytes(gBTFileControlH, *address, gBTPageSize);
    *address = kBTNoAddress;
    return memFullErr;
  }
  SetLeftChild(h, kBTNoAddress);
  *page = h;
  return noErr;
}

bool WritingBehind() {
  const BTreeMemory* m = MemoryOf(gBTFileControlH, false);
  return m && m->writeBehind;
}

// A page whose stored count exceeds the maximum is not one of this tree's.
bool SoundCount(const char* page) {
  const SInt32 n = Count(page);
  return n >= 0 && n <= gBTMaxKeysPerPage;
}

// The page at `address` as the cache or the file holds it, without a copy: valid until the
// next page is asked for.
std::vector<char> gBTSparePage;  // a page the cache cannot take
[[nodiscard]] OSErr ViewPage(SInt32 address, const char** page) {
  if (address == kBTNoAddress) return paramErr;
  const PageLayout layout{gBTPageItemSize, gBTMaxKeySize};
  OSErr err = LoadPage(gBTFileControlH, address, gBTPageSize, page, &gBTSparePage, &layout);
  if (err == noErr && !SoundCount(*page)) err = kBTBadFileErr;
  return err;
}

// A copy of the page that the request may change.
[[nodiscard]] OSErr ReadPage(SInt32 address, Handle* page) {
  *page = nullptr;
  const char* bytes = nullptr;
  if (OSErr err = ViewPage(address, &bytes)) return err;
  Handle h = NewHandle(gBTPageSize);
  if (!h) return memFullErr;
  std::memcpy(*h, bytes, size_t(gBTPageSize));
  *page = h;
  return noErr;
}

[[nodiscard]] OSErr WritePage(SInt32 address, Handle page, Boolean changed) {
  OSErr err = noErr;
  if (changed) {
    const bool behind = WritingBehind();
    if (!behind) err = Write_Record(gBTFileControlH, address, gBTPageSize, *page);
    if (err == noErr) err = KeepPage(gBTFileControlH, address, *page, gBTPageSize, behind);
  }
  DisposeHandle(page);
  return err;
}

[[nodiscard]] OSErr RelPage(SInt32 address, Handle page) {
  DisposeHandle(page);
  ForgetPages(gBTFileControlH, address, gBTPageSize);
  return RelBytes(gBTFileControlH, address, gBTPageSize);
}

// A page left with no items is released, any other is written when changed.
[[nodiscard]] OSErr FinishPage(SInt32 address, Handle page, Boolean changed) {
  return Count(page) == 0 ? RelPage(address, page) : WritePage(address, page, changed);
}

SInt16 CompareItem(const char* item) {
  SInt16 d = gBTCompareP(gBTSearchKey, Key(item), SInt16(gBTMaxKeySize));
  if (d == 0 && !gBTUniqueKeyFlag) {
    SInt32 a = Address(item);
    d = gBTRecordAddr < a ? -1 : gBTRecordAddr > a ? 1 : 0;
  }
  return d;
}

// Searches the current page: true when the search item is at gBTFoundKeyIndex; otherwise
// it belongs between items gBTSmallerKeyIndex and gBTSmallerKeyIndex + 1.
bool BinarySearch(const char* page) {
  SInt32 l = 1, r = Count(page), k = 0;
  while (l <= r) {
    k = (l + r) / 2;
    SInt16 d = CompareItem(Item(page, k));
    if (d != 1) r = k - 1;
    if (d != -1) l = k + 1;
  }
  gBTKeyIndex = k;
  gBTSmallerKeyIndex = r;
  gBTFoundKeyIndex = l - r >= 2 ? k : 0;
  return gBTFoundKeyIndex != 0;
}

// Inserts `item` after item r of the current page; a full page splits and passes its
// middle item up in `item`.
[[nodiscard]] OSErr InsertIntoPage(SInt32 r, char* item) {
  Handle a = gBTCurrentPageH;
  SInt32 count = Count(a), n = gBTMinItems;
  gBTCurrentPageChanged = true;
  if (count < gBTMaxKeysPerPage) {
    ShiftItems(a, r + 1, count, 1);
    CopyItem(Item(a, r + 1), item);
    SetCount(a, count + 1);
    gBTSearchOp = kBTInserted;
    return noErr;
  }
  Handle b;
  SInt32 bAddress;
  OSErr err = NewPage(&b, &bAddress);
  if (err) return err;
  ItemBuffer up = NewItem();
  if (r < n) {
    CopyItem(up.data(), Item(a, n));
    std::memcpy(Item(b, 1), Item(a, n + 1), n * gBTPageItemSize);
    ShiftItems(a, r + 1, n - 1, 1);
    CopyItem(Item(a, r + 1), item);
  } else if (r == n) {
    CopyItem(up.data(), item);
    std::memcpy(Item(b, 1), Item(a, n + 1), n * gBTPageItemSize);
  } else {
    CopyItem(up.data(), Item(a, n + 1));
    SInt32 before = r - n - 1;
    std::memcpy(Item(b, 1), Item(a, n + 2), before * gBTPageItemSize);
    CopyItem(Item(b, before + 1), item);
    std::memcpy(Item(b, before + 2), Item(a, r + 1), (2 * n - r) * gBTPageItemSize);
  }
  SetCount(a, n);
  SetCount(b, n);
  SetLeftChild(b, Child(up.data()));
  SetChild(up.data(), bAddress);
  CopyItem(item, up.data());
  return WritePage(bAddress, b, true);  // the outcome stays 16: the item goes on up
}

[[nodiscard]] OSErr BTreeInsert(SInt32 address, char* item, int depth);

// Descends for the leftmost (14) or rightmost (15) item of the current page's subtree.
[[nodiscard]] OSErr Search3(char* item, int depth) {
  Handle page = gBTCurrentPageH;
  bool rightmost = gBTSearchOp == kWantRightmost && Count(page) > 0;
  SInt32 child = rightmost ? Child(Item(page, Count(page))) : LeftChild(page);
  if (child != kBTNoAddress) return BTreeInsert(child, item, depth + 1);
  if (Count(page) > 0) {
    CopyItem(item, Item(page, rightmost ? Count(page) : 1));
    gBTSearchOp = kBTFound;
  }
  return noErr;
}

// The search item is item k of the current page.
[[nodiscard]] OSErr Search2(SInt32 k, char* item, int depth) {
  Handle page = gBTCurrentPageH;
  switch (gBTSearchOp) {
    case kBTInsertUnique:
    case kBTInsertDuplicate:
      gBTSearchOp = kBTFound;
      return noErr;
    case kBTFind:
      CopyItem(item, Item(page, k));
      gBTSearchOp = kBTFound;
      return noErr;
    case kBTPreviousKey:
    case kBTPreviousItem: {
      SInt32 child = ChildAt(page, k - 1);
      gBTSearchOp = kWantRightmost;
      if (child != kBTNoAddress) return BTreeInsert(child, item, depth + 1);
      if (k > 1) {  // at k = 1 the predecessor is in a page above
        CopyItem(item, Item(page, k - 1));
        gBTSearchOp = kBTFound;
      }
      return noErr;
    }
    case kBTNextKey:
    case kBTNextItem: {
      SInt32 child = Child(Item(page, k));
      gBTSearchOp = kWantLeftmost;
      if (child != kBTNoAddress) return BTreeInsert(child, item, depth + 1);
      if (k < Count(page)) {  // at the last item the successor is in a page above
        CopyItem(item, Item(page, k + 1));
        gBTSearchOp = kBTFound;
      }
      return noErr;
    }
    default:
      return noErr;
  }
}

// The search item is not in the current page: it belongs after item r.
[[nodiscard]] OSErr Search1(SInt32 r, char* item, int depth) {
  Handle page = gBTCurrentPageH;
  ItemBuffer fresh = NewItem();
  OSErr err = BTreeInsert(ChildAt(page, r), fresh.data(), depth + 1);
  if (err) return err;
  switch (gBTSearchOp) {
    case kBTNextKey:
    case kBTNextItem:
    case kWantLeftmost:
      if (r < Count(page)) {
        CopyItem(item, Item(page, r + 1));
        gBTSearchOp = kBTFound;
      }
      return noErr;
    case kBTPreviousKey:
    case kBTPreviousItem:
    case kWantRightmost:
      if (r > 0) {
        CopyItem(item, Item(page, r));
        gBTSearchOp = kBTFound;
      }
      return noErr;
    case kBTFound:
      CopyItem(item, fresh.data());
      return noErr;
    case kPassUp:
      CopyItem(item, fresh.data());
      return InsertIntoPage(r, item);
    default:
      return noErr;
  }
}

// Searches the subtree at `address` and, for inserts, inserts on the way back.
[[nodiscard]] OSErr BTreeInsert(SInt32 address, char* item, int depth) {
  if (depth > kMaxDepth) return kBTBadFileErr;
  if (address == kBTNoAddress) {
    if (gBTSearchOp == kBTInsertUnique || gBTSearchOp == kBTInsertDuplicate) {
      SetChild(item, kBTNoAddress);
      OzPutNative<SInt32>(item + kItemAddressOffset, gBTRecordAddr);
      std::memcpy(Key(item), gBTSearchKey, gBTMaxKeySize);
      gBTSearchOp = kPassUp;
    } else if (gBTSearchOp == kBTFind) {
      gBTSearchOp = kBTNotFound;
    }
    return noErr;
  }
  Handle page;
  OSErr err = ReadPage(address, &page);
  if (err) return err;
  Handle savedPage = gBTCurrentPageH;
  Boolean savedChanged = gBTCurrentPageChanged;
  gBTCurrentPageH = page;
  gBTCurrentPageChanged = false;
  if (gBTSearchOp == kWantLeftmost || gBTSearchOp == kWantRightmost)
    err = Search3(item, depth);
  else if (BinarySearch(*gBTCurrentPageH))
    err = Search2(gBTFoundKeyIndex, item, depth);
  else
    err = Search1(gBTSmallerKeyIndex, item, depth);
  OSErr writeErr = WritePage(address, page, gBTCurrentPageChanged);
  gBTCurrentPageH = savedPage;
  gBTCurrentPageChanged = savedChanged;
  return err ? err : writeErr;
}

// The depth the current tree's leaves were last found at by a find (0: not known): a find
// reads ahead more freely among the pages above them.
SInt16 LeafDepth() {
  const BTreeMemory* m = MemoryOf(gBTFileControlH, false);
  return m && size_t(gBTTreeIndex) < m->leafDepth.size() ? m->leafDepth[size_t(gBTTreeIndex)] : 0;
}
void NoteLeafDepth(int depth) {
  BTreeMemory* m = MemoryOf(gBTFileControlH, false);
  if (!m || depth + 1 > 0x7FFF) return;
  try {
    if (m->leafDepth.size() <= size_t(gBTTreeIndex)) m->leafDepth.resize(size_t(gBTTreeIndex) + 1, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  m->leafDepth[size_t(gBTTreeIndex)] = SInt16(depth + 1);
}

// The children of a page with children (at most kSiblingsMost) in `out`; their number.
SInt32 Children(const char* page, SInt32* out) {
  const SInt32 n = std::min<SInt32>(Count(page) + 1, kSiblingsMost);
  for (SInt32 r = 0; r < n; ++r) out[r] = ChildAt(page, r);
  return n;
}

// Before a find reads the page at `address` (at `depth`) that the cache does not keep, its
// siblings under `parent` may come with it (`parent` is valid until the next page is read).
// Only once the file's finds are many beside the pages at that depth (`pages`, about so
// many): siblings are of use when later finds pass by them, which few finds in a large tree
// do (writing a hundredth of its records would read most of its leaves and use one in ten).
void ReadAround(const char* parent, SInt32 address, int depth, double pages) {
  constexpr double kFindsPerPage = 1.0 / 8;
  const BTreeMemory* m = MemoryOf(gBTFileControlH, false);
  if (!m || double(m->finds) < pages * kFindsPerPage) return;
  const SInt16 leafDepth = LeafDepth();
  const bool leaves = leafDepth == 0 || depth >= leafDepth;
  if (!MayReadAhead(gBTFileControlH, gBTPageSize, leaves)) return;
  SInt32 children[kSiblingsMost];
  const SInt32 n = Children(parent, children);
  const PageLayout layout{gBTPageItemSize, gBTMaxKeySize};
  ReadSiblingsAhead(gBTFileControlH, address, children, n, gBTPageSize, leaves, &layout);
}

// A find goes down from the root reading each page where the cache holds it, with no copy:
// the outcome a search by BTreeInsert gives, and its errors. A page below the root is asked
// of the cache once; only one it does not keep is read, with its siblings.
[[nodiscard]] OSErr Find(SInt32 address, char* item) {
  if (BTreeMemory* m = MemoryOf(gBTFileControlH, false)) ++m->finds;
  const char* page = nullptr;
  double pages = 1;  // about how many pages the tree has at this depth
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) return kBTBadFileErr;
    if (address == kBTNoAddress) break;
    const char* parent = page;
    page = parent ? KeptPage(gBTFileControlH, address, gBTPageSize, true) : nullptr;
    if (page && !SoundCount(page)) return kBTBadFileErr;
    if (!page) {
      if (parent) ReadAround(parent, address, depth, pages);
      if (OSErr err = ViewPage(address, &page)) return err;
    }
    if (LeftChild(page) == kBTNoAddress) {
      NoteLeafDepth(depth);
    } else {
      SInt32 children[kSiblingsMost];
      PrefetchChildren(gBTFileControlH, children, Children(page, children));
    }
    if (BinarySearch(page)) {
      CopyItem(item, Item(page, gBTFoundKeyIndex));
      gBTSearchOp = kBTFound;
      return noErr;
    }
    address = ChildAt(page, gBTSmallerKeyIndex);
    pages *= Count(page) + 1;
  }
  gBTSearchOp = kBTNotFound;
  return noErr;
}

// Page c (at cAddress, the child of parent a at s) holds n − 1 items: borrow from a
// neighbour or merge with it.
[[nodiscard]] OSErr Underflow(Handle a, Boolean* aChanged, Handle c, Boolean* cChanged, SInt32 cAddress,
                SInt32 s) {
  SInt32 n = gBTMinItems, mc = Count(a);
  if (mc == 0) return kBTBadFileErr;  // a parent without items: not a sound tree
  *aChanged = *cChanged = true;
  Handle b;
  OSErr err;
  if (s < mc) {  // right neighbour
    SInt32 bAddress = Child(Item(a, s + 1));
    if ((err = ReadPage(bAddress, &b))) return err;
    SInt32 mb = Count(b), cc = Count(c);
    SInt32 k = (mb - n + 1) / 2;
    CopyItem(Item(c, cc + 1), Item(a, s + 1));
    SetChild(Item(c, cc + 1), LeftChild(b));
    if (k > 0) {
      std::memcpy(Item(c, cc + 2), Item(b, 1), (k - 1) * gBTPageItemSize);
      CopyItem(Item(a, s + 1), Item(b, k));
      SetLeftChild(b, Child(Item(b, k)));
      SetChild(Item(a, s + 1), bAddress);
      ShiftItems(b, k + 1, mb, -k);
      SetCount(b, mb - k);
      SetCount(c, cc + k);
      gBTSearchOp = kDeletedNoUnderflow;
    } else {
      std::memcpy(Item(c, cc + 2), Item(b, 1), mb * gBTPageItemSize);
      SetCount(c, cc + 1 + mb);
      SetCount(b, 0);
      ShiftItems(a, s + 2, mc, -1);
      SetCount(a, mc - 1);
      gBTSearchOp = mc - 1 < n ? kUnderflow : kDeletedNoUnderflow;
    }
    return FinishPage(bAddress, b, true);
  }
  // left neighbour
  SInt32 bAddress = ChildAt(a, s - 1);
  if ((err = ReadPage(bAddress, &b))) return err;
  SInt32 mb = Count(b) + 1, cc = Count(c);
  SInt32 k = (mb - n) / 2;
  if (k > 0) {
    ShiftItems(c, 1, cc, k);
    CopyItem(Item(c, k), Item(a, s));
    SetChild(Item(c, k), LeftChild(c));
    std::memcpy(Item(c, 1), Item(b, mb - k + 1), (k - 1) * gBTPageItemSize);
    SetLeftChild(c, Child(Item(b, mb - k)));
    CopyItem(Item(a, s), Item(b, mb - k));
    SetChild(Item(a, s), cAddress);
    SetCount(b, mb - k - 1);
    SetCount(c, cc + k);
    gBTSearchOp = kDeletedNoUnderflow;
  } else {
    CopyItem(Item(b, mb), Item(a, s));
    SetChild(Item(b, mb), LeftChild(c));
    std::memcpy(Item(b, mb + 1), Item(c, 1), cc * gBTPageItemSize);
    SetCount(b, mb + cc);
    SetCount(c, 0);  // the caller releases c
    SetCount(a, mc - 1);
    gBTSearchOp = mc - 1 < n ? kUnderflow : kDeletedNoUnderflow;
  }
  return FinishPage(bAddress, b, true);
}

// Replaces item k of page a by the rightmost item of the subtree of page p.
[[nodiscard]] OSErr del(Handle p, Boolean* pChanged, Handle a, Boolean* aChanged, SInt32 k, int depth) {
  if (depth > kMaxDepth) return kBTBadFileErr;
  SInt32 m = Count(p);
  if (m == 0) return kBTBadFileErr;
  SInt32 qAddress = Child(Item(p, m));
  if (qAddress != kBTNoAddress) {
    Handle q;
    OSErr err = ReadPage(qAddress, &q);
    if (err) return err;
    Boolean qChanged = false;
    err = del(q, &qChanged, a, aChanged, k, depth + 1);
    if (err == noErr && gBTSearchOp == kUnderflow)
      err = Underflow(p, pChanged, q, &qChanged, qAddress, m);
    OSErr finishErr = FinishPage(qAddress, q, qChanged);
    return err ? err : finishErr;
  }
  SInt32 keep = Child(Item(a, k));
  CopyItem(Item(a, k), Item(p, m));
  SetChild(Item(a, k), keep);
  SetCount(p, m - 1);
  *aChanged = *pChanged = true;
  gBTSearchOp = m - 1 < gBTMinItems ? kUnderflow : kDeletedNoUnderflow;
  return noErr;
}

[[nodiscard]] OSErr BTreeDelete(Handle page, Boolean* changed, int depth) {
  if (depth > kMaxDepth) return kBTBadFileErr;
  gBTCurrentPageH = page;
  bool found = BinarySearch(*gBTCurrentPageH);
  SInt32 r = gBTSmallerKeyIndex, k = gBTFoundKeyIndex;
  SInt32 qAddress = ChildAt(page, r);
  if (!found && qAddress == kBTNoAddress) {
    gBTSearchOp = kBTNotFound;
    return noErr;
  }
  if (found) {
    gBTRecordAddr = Address(Item(page, k));
    if (qAddress == kBTNoAddress) {  // a leaf
      SInt32 count = Count(page);
      ShiftItems(page, k + 1, count, -1);
      SetCount(page, count - 1);
      *changed = true;
      gBTSearchOp = count - 1 < gBTMinItems ? kUnderflow : kDeletedNoUnderflow;
      return noErr;
    }
  }
  Handle q;
  OSErr err = ReadPage(qAddress, &q);
  if (err) return err;
  Boolean qChanged = false;
  err = found ? del(q, &qChanged, page, changed, k, depth + 1) : BTreeDelete(q, &qChanged, depth + 1);
  if (err == noErr && gBTSearchOp == kUnderflow)
    err = Underflow(page, changed, q, &qChanged, qAddress, r);
  OSErr finishErr = FinishPage(qAddress, q, qChanged);
  return err ? err : finishErr;
}

// A new root holding the item passed up, with the old root as its leftmost child.
[[nodiscard]] OSErr NewRoot(TreeControlRecord* tree, char* item) {
  Handle page;
  SInt32 address;
  OSErr err = NewPage(&page, &address);
  if (err) return err;
  SetLeftChild(page, tree->root);
  CopyItem(Item(page, 1), item);
  SetCount(page, 1);
  if ((err = WritePage(address, page, true))) return err;
  TreeEntry(gBTFileControlH, gBTTreeIndex)->root = address;
  return WriteTreeList(gBTFileControlH);
}

SInt32 TreeRoot() { return TreeEntry(gBTFileControlH, gBTTreeIndex)->root; }

// The request globals of a request on tree `treeIndex`.
void SetRequestTree(FileControlHandle record, SInt16 treeIndex, BTreeCompareProc compare) {
  const TreeControlRecord* tree = TreeEntry(record, treeIndex);
  gBTFileControlH = record;
  gBTTreeIndex = treeIndex;
  gBTCompareP = compare;
  gBTMaxKeysPerPage = tree->maxItems;
  gBTMaxKeySize = tree->keySize;
  gBTMinItems = gBTMaxKeysPerPage / 2;
  gBTPageItemSize = gBTMaxKeySize + 8;
  gBTPageSize = BTreePageSize(gBTMaxKeysPerPage, gBTMaxKeySize);
}

}  // namespace

OSErr BTreeRequest(RequestStatus* status, FileControlHandle record, SInt16 treeIndex,
                   SInt32* recordAddress, Ptr* key, const SInt16* keyLength,
                   BTreeCompareProc compare) {
  if (!status || !record || !recordAddress || !key || !*key || !keyLength || !compare)
    return paramErr;
  SInt32 code = *status;
  if (code < kBTInsertUnique || code > kBTDeleteItem) return paramErr;
  if (treeIndex < 0 || treeIndex >= (*record)->treeListCopy.count ||
      treeIndex >= (*record)->treeCount)
    return paramErr;
  const TreeControlRecord* tree = TreeEntry(record, treeIndex);
  // A longer key would overrun the search item.
  if (*keyLength < 0 || *keyLength > tree->keySize) return paramErr;

  SetRequestTree(record, treeIndex, compare);
  gBTCurrentPageH = nullptr;
  gBTCurrentPageChanged = false;
  gBTSearchOp = code;
  gBTUniqueKeyFlag = code == kBTInsertUnique || code == kBTFind || code == kBTDeleteKey;
  gBTRecordAddr = code == kBTNextKey ? 2147483647 : code == kBTPreviousKey ? 0 : *recordAddress;

  // The key padded to the key size, and the item the request fills, in item buffers (on
  // the stack for the usual key sizes).
  ItemBuffer searchKey(false);
  std::memcpy(searchKey.data(), *key, *keyLength);
  std::memset(searchKey.data() + *keyLength, 0, size_t(gBTPageItemSize - *keyLength));
  gBTSearchKey = searchKey.data();
  // A find copies a found item in whole before anything reads it.
  ItemBuffer item(code != kBTFind);

  OSErr err = noErr;
  if (code == kBTFind) {
    err = Find(TreeRoot(), item.data());
  } else if (code <= kBTPreviousItem) {
    err = BTreeInsert(TreeRoot(), item.data(), 0);
  } else {
    Handle root;
    SInt32 rootAddress = TreeRoot();
    err = ReadPage(rootAddress, &root);
    if (err == noErr) {
      Boolean changed = false;
      err = BTreeDelete(root, &changed, 0);
      if (err == noErr && Count(root) == 0) {
        TreeEntry(gBTFileControlH, gBTTreeIndex)->root = LeftChild(root);
        err = WriteTreeList(gBTFileControlH);
        OSErr relErr = RelPage(rootAddress, root);
        if (err == noErr) err = relErr;
      } else {
        OSErr writeErr = WritePage(rootAddress, root, changed);
        if (err == noErr) err = writeErr;
      }
    }
  }

  SInt32 outcome = gBTSearchOp;
  if (err) {
    outcome = kBTError;
  } else {
    switch (outcome) {
      case kBTNextKey:
      case kBTPreviousKey:
      case kBTNextItem:
      case kBTPreviousItem:
      case kWantLeftmost:
      case kWantRightmost:
        outcome = kBTNotFound;
        break;
      case kBTFound:
        if (code >= kBTFind && code <= kBTPreviousItem) {
          gBTRecordAddr = Address(item.data());
          if (code != kBTFind) {
            Ptr found = NewPtr(gBTMaxKeySize);
            if (!found) {
              err = memFullErr;
              outcome = kBTError;
              break;
            }
            std::memcpy(found, Key(item.data()), gBTMaxKeySize);
            *key = found;
          }
        }
        break;
      case kPassUp:
        err = NewRoot(TreeEntry(gBTFileControlH, gBTTreeIndex), item.data());
        outcome = err ? kBTError : kBTInserted;
        break;
      case kUnderflow:
      case kDeletedNoUnderflow:
        outcome = kBTDeleted;
        break;
      default:
        break;
    }
  }
  gBTSearchKey = nullptr;
  gBTCurrentPageH = nullptr;
  // Whatever the outcome: the found or deleted item's address, else the address the
  // request searched with (for codes 3 and 4 their fixed bounds).
  *status = outcome;
  *recordAddress = gBTRecordAddr;
  return err;
}

namespace {

// A bulk load: the keys come in order, each subtree is built whole (its pages written as
// they are finished, children before their parent) from its share of the keys.
struct BulkLoad {
  BTreeBulkNextProc next;
  void* context;
  std::vector<char> previous;  // the last key given, to check the order
  bool first = true;

  // Keys a subtree of `height` levels holds at most.
  static SInt64 MaxKeys(int height) {
    SInt64 m = 1;
    for (int i = 0; i < height && m <= (SInt64(1) << 40); ++i) m *= gBTMaxKeysPerPage + 1;
    return m - 1;
  }

  // The next key into `item` (child -1), checked to follow the one before.
  OSErr Take(char* item) {
    SInt32 address = 0;
    std::memset(item, 0, size_t(gBTPageItemSize));
    if (OSErr err = next(context, Key(item), &address)) return err;
    if (!first && gBTCompareP(previous.data(), Key(item), SInt16(gBTMaxKeySize)) >= 0) return paramErr;
    std::memcpy(previous.data(), Key(item), size_t(gBTMaxKeySize));
    first = false;
    SetChild(item, kBTNoAddress);
    OzPutNative<SInt32>(item + kItemAddressOffset, address);
    return noErr;
  }

  // A subtree of `height` levels holding `keys` keys; its page's address in *address.
  OSErr Build(int height, SInt64 keys, bool root, SInt32* address) {
    Handle page = NewHandleClear(gBTPageSize);
    if (!page) return memFullErr;
    SetLeftChild(page, kBTNoAddress);
    OSErr err = noErr;
    if (height == 1) {
      for (SInt32 k = 1; err == noErr && k <= keys; ++k) err = Take(Item(page, k));
      SetCount(page, SInt32(keys));
    } else {
      // As few children as hold the keys, as many as a page below the root must have.
      const SInt64 below = MaxKeys(height - 1) + 1;
      const SInt64 children = std::max<SInt64>((keys + below) / below, root ? 2 : gBTMinItems + 1);
      const SInt64 shared = keys - (children - 1), base = shared / children, extra = shared % children;
      SInt32 child = kBTNoAddress;
      for (SInt64 c = 0; err == noErr && c < children; ++c) {
        if (c > 0) err = Take(Item(page, SInt32(c)));
        if (err == noErr) err = Build(height - 1, base + (c < extra ? 1 : 0), false, &child);
        if (err) break;
        if (c == 0) SetLeftChild(page, child);
        else SetChild(Item(page, SInt32(c)), child);
      }
      SetCount(page, SInt32(children - 1));
    }
    if (err == noErr) err = GetBytes(gBTFileControlH, address, gBTPageSize);
    if (err == noErr && *address == kBTNoAddress) err = dskFulErr;
    if (err) {
      DisposeHandle(page);
      return err;
    }
    return WritePage(*address, page, true);
  }
};

}  // namespace

OSErr BTreeBulkLoad(FileControlHandle record, SInt16 treeIndex, SInt32 count, BTreeBulkNextProc next,
                    void* context, BTreeCompareProc compare) {
  if (!record || !next || !compare || count < 0 || treeIndex < 0 ||
      treeIndex >= (*record)->treeListCopy.count || treeIndex >= (*record)->treeCount)
    return paramErr;
  const TreeControlRecord* tree = TreeEntry(record, treeIndex);
  if (tree->root != kBTNoAddress) return paramErr;
  if (count == 0) return noErr;
  SetRequestTree(record, treeIndex, compare);
  if (gBTMinItems < 1) return paramErr;
  BulkLoad load{next, context, {}};
  try {
    load.previous.resize(size_t(gBTMaxKeySize));
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  int height = 1;
  while (BulkLoad::MaxKeys(height) < count) ++height;
  SInt32 root = kBTNoAddress;
  OSErr err = load.Build(height, count, true, &root);
  if (err) return err;
  TreeEntry(gBTFileControlH, gBTTreeIndex)->root = root;
  return WriteTreeList(gBTFileControlH);
}
