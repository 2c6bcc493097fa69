// What the snapshot's sources share: the index's layout constants, the snapshot's stream,
// keys as the index holds them, and the engine messages the snapshot logs.
#pragma once
#include <algorithm>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BTree.h"
#include "engine/ozlog.h"
#include "engine/tbxdd.h"
#include "engine/tbxio_snap.h"
#include "mac/Files.h"
#include "mac/MacErrors.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/tstring.h"

namespace tbxsnap {

constexpr SInt16 kIndexBlockSize = 512;
constexpr OSType kTbxioIdxJournalType = OzFourCC("OzIJ");
constexpr SInt32 kIndexGrowth = 32;
constexpr SInt16 kIndexItems = 12;
constexpr int32_t kMaxKeyChars = 63;
constexpr int32_t kMaxSnapshotName = 253;
// What a damaged index gives: the B-tree library's error for a file that is not sound,
// and the block reader's for a record block that is not one.
constexpr OSErr kIndexDamaged = 5;
constexpr OSErr kBlockDamaged = 4;

// Messages of the engine's list.
enum : SInt16 {
  kMsgSnapOpen = 152,
  kMsgSnapMemory = 153,
  kMsgTempIndex = 154,
  kMsgNameTooLong = 155,
  kMsgSnapDates = 156,
  kMsgIndexCreate = 157,
  kMsgKeyTooLong = 160,
  kMsgEmptyKey = 161,
  kMsgBlockWrite = 162,
  kMsgKeyInsert = 163,
  kMsgDuplicateKey = 164,
  kMsgInsertOutcome = 165,
  kMsgRecordStatus = 166,  // + status 2 to 5
  kMsgIndexDates = 173,
  kMsgIndexReopen = 174,
  kMsgTreeListMemory = 175,
  kMsgChangesKeptAside = 176,
  kMsgIndexOpen = 177,
  kMsgWriteOpen = 178,
  kMsgWriteTraversal = 179,
  kMsgWriteBlock = 180,
  kMsgWriteDates = 181,
  kMsgNoDescriptor = 182,
  kMsgNotAnIndex = 194,
  kMsgIndexClose = 195,
};

// The snapshot file's reader (tbxio_snapagent.cpp): reads through a small cache of blocks
// and never writes. A seek lands in the cache rather than on the fork's mark. The cache is
// set-associative: a block can only sit in the ways of its set, so finding it reads one line
// of tags, and the least recently used of those ways makes room for it. It is made at the
// first read: an opening that reads no record touches none of it.
class SnapTextAgent : public OzStreamAgent, public OzFileAgentBase {
 public:
  explicit SnapTextAgent(OzTextEncoding encoding);
  ~SnapTextAgent() override;
  [[nodiscard]] OSErr Open(const OzFile& file);  // with the most permission the file allows
  void GetStreamName(tstring& name) const override;
  void GetStreamFile(OzFile& file) const override;
  int32_t underflow() override;
  int32_t xseekoff(int32_t offset, uint16_t origin) override;
  OSErr close();

 private:
  static constexpr int64_t kBlockBytes = 4096;
  static constexpr size_t kCacheBytes = size_t(4) << 20;
  static constexpr int64_t kAheadBlocks = 16;  // blocks one forward read brings
  static constexpr size_t kWays = 8;
  static constexpr size_t kSlots = kCacheBytes / size_t(kBlockBytes);
  // The slot holding block `index`, or -1.
  int32_t Find(int64_t index) const;
  // The slot block `index` goes into (the least recently used of its set), emptied.
  int32_t Claim(int64_t index);
  // Block `index`, read from the file when it is not at hand, and the bytes of it the file
  // holds; false on an error. The bytes stay valid until the next Load.
  bool Load(int64_t index, const char** bytes, int32_t* valid);
  int64_t Position() const;

  // Per slot, set by set (kWays slots each): the block it holds (-1 none), when it was last
  // used, the bytes of it the file holds, and the bytes (made when first needed).
  std::vector<int64_t> mIndex;
  std::vector<uint32_t> mUsed;
  std::vector<int32_t> mValid;
  std::vector<std::unique_ptr<char[]>> mBytes;
  std::unique_ptr<char[]> mSpan;  // a forward read's blocks, from mSpanFirst (-1 none)
  int64_t mSpanFirst = -1;
  int64_t mSpanBytes = 0;         // what that read brought
  OzFile mFile;             // the file open
  uint32_t mTick = 0;
  int64_t mBlockAt = 0;     // file offset of the block in the get area
  int64_t mPos = 0;         // the position while no block is in the get area
  int64_t mLastMiss = -1;   // the block last read from the file
};

// The snapshot's delimited stream remembers whether the text starts with a header row:
// the header is skipped explicitly, so the stream's own skip flag stays clear and record
// addresses point at records, never at the header.
class SnapStream : public OzDelimitedTextStream {
 public:
  explicit SnapStream(const OzDataImportOptions& options) {
    OzDataImportOptions o = options;
    mHasHeader = o.mSkipFirstRecord != 0;
    o.mSkipFirstRecord = 0;
    SetOptions(o);
  }
  bool HasHeader() const { return mHasHeader; }

 private:
  bool mHasHeader;
};

// The set-up an index was built with and the text it holds, kept in the slack of the tree
// list's block (a list of one tree takes 12 bytes of its 512); an index whose set-up
// differs from the state's, or whose text is not the snapshot's, is built anew.
// Dates are seconds since 1904 × 65536 + the fraction.
#pragma pack(push, 2)
struct SnapIdentity {
  uint64_t size = 0;
  int64_t created = 0;
  int64_t modified = 0;
  bool operator==(const SnapIdentity& o) const {
    return size == o.size && created == o.created && modified == o.modified;
  }
  bool Empty() const { return size == 0 && created == 0 && modified == 0; }
};
struct SnapSetup {
  OSType marker = 0;             // 0: 'OzSU'
  int32_t keyColumn = 0;         // 4: the key field's column
  int32_t keyOptions = 0;        // 8: bit 0 option A (case counts), bit 1 option S (spaces kept)
  int32_t charset = 0;           // 12: the state's character set
  OzDataImportOptions options;   // 16: the import options (mSkipFirstRecord: a header row)
  SnapIdentity text;             // 52: the snapshot text the index holds
  SnapIdentity pending;          // 76: a replacement text being put in its place, else zero
  int32_t keys = 0;              // 100: keys the tree holds (the integrity check counts them)
  uint64_t keyDigest = 0;        // 104: the sum of KeyDigest over those keys (the check sums them)
};
// The check value of the settings an index was built under, for openings that bring one:
// right after the set-up, where openings without one never read or write.
struct SnapCheck {
  OSType marker = 0;  // 0: 'OzCV'
  int16_t value = 0;  // 4: 0..255
};
// The content digest of the replacement text the set-up's `pending` names, right after the
// check value: a replacement shares its size and dates with the text it replaces often
// enough (whole-second dates, a same-length edit), so only its bytes tell whether it landed.
struct SnapPendingDigest {
  OSType marker = 0;    // 0: 'OzP2'
  uint64_t digest = 0;  // 4: TextDigest of the replacement text
};
// The digest of what an opening trusts without walking the tree (the header's words, the
// tree list and the set-up), written when a session closes the index whole, right after the
// pending digest. An index whose header no longer gives it (a session killed after it
// allocated or released space) gets the full check.
struct SnapHeaderDigest {
  OSType marker = 0;    // 0: 'OzHD'
  uint64_t digest = 0;  // 4
};
#pragma pack(pop)
static_assert(sizeof(SnapHeaderDigest) == 12);
static_assert(sizeof(SnapSetup) == 112);
static_assert(sizeof(SnapCheck) == 6);
static_assert(sizeof(SnapPendingDigest) == 12);
constexpr OSType kSnapSetupMarker = OzFourCC("OzSU");
constexpr OSType kSnapCheckMarker = OzFourCC("OzCV");
constexpr OSType kSnapPendingMarker = OzFourCC("OzP2");  // ("OzPD": the digest of one lane)
constexpr OSType kSnapHeaderMarker = OzFourCC("OzHD");

// One step of the digests below: word w into hash h.
inline uint64_t DigestRound(uint64_t h, uint64_t w) {
  h ^= w * 0x9E3779B97F4A7C15ull;
  return ((h << 31) | (h >> 33)) * 0xC2B2AE3D27D4EB4Full;
}
// A 64-bit digest of a byte stream, fed in pieces of any size, a word at a time: that of the
// header, tree list and set-up (HeaderDigest), whose value other builds check.
class Digest64 {
 public:
  void Add(const void* data, size_t n);
  uint64_t Final() const;

 private:
  uint64_t mHash = 0x27D4EB2F165667C5ull;
  uint64_t mLength = 0;
  unsigned char mTail[8] = {};
  size_t mTailBytes = 0;
};
// The digest of a long stream (a text, a text map), fed in pieces of any size: the same
// steps in four lanes, which take the words of each 32 bytes in turn, so that digesting
// runs at the pace of the multiplier rather than of one chain of its results (four times
// Digest64's).
class WideDigest64 {
 public:
  void Add(const void* data, size_t n);
  uint64_t Final() const;

 private:
  uint64_t mLane[4] = {0x27D4EB2F165667C5ull, 0x165667B19E3779F9ull, 0x85EBCA77C2B2AE63ull, 0x9E3779B185EBCA87ull};
  uint64_t mLength = 0;
  unsigned char mTail[32] = {};
  size_t mTailBytes = 0;
};
// The digest (WideDigest64) of a file's data fork.
[[nodiscard]] OSErr TextDigest(const OzFile& file, uint64_t* out);

// A key block's share of the set-up's key digest (64-bit FNV-1a over its 64 bytes). A sum
// of them does not depend on the order keys went in, and a damaged index that lost, gained
// or changed a key no longer adds up, where a count alone would still match.
inline uint64_t KeyDigest(const char* block) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int i = 0; i < kTbxioIdxKeyBytes; ++i) h = (h ^ UInt8(block[i])) * 0x100000001B3ull;
  return h;
}

// Keys ordered as the index orders them, so "equal" means what it means to the index.
struct KeyLess {
  BTreeCompareProc compare;
  bool operator()(const std::string& a, const std::string& b) const {
    return compare(a.data(), b.data(), kTbxioIdxKeyBytes) < 0;
  }
};
inline std::string KeyString(ConstStr255Param key) {
  return std::string(reinterpret_cast<const char*>(key), size_t(key[0]) + 1);
}

// One record of an index build as the sorter keeps it (tbxio_snapsort.cpp).
struct SortEntry {
  SInt32 address = 0;     // its block, or its first byte in the text
  int32_t number = 0;     // its record number: unique, in text order
  int32_t blockSize = 0;  // its block's size, 0 when the index holds no records
  int32_t mapAt = -1;     // its entry in the text map, -1 none
  unsigned char key[kTbxioIdxKeyBytes] = {};  // length-prefixed, as RecordKey gives it
};

// Sorts a build's entries by key (equal keys in text order) or by record number, holding
// at most about `budget` bytes of them: past it, sorted runs go to a scratch file (removed
// with the sorter) and are merged as they are read. Without a scratch file the runs stay in
// memory. Add them all, then Rewind and Next as many times as wanted.
class KeySorter {
 public:
  enum class Order { kKey, kNumber };
  KeySorter(BTreeCompareProc compare, Order order, size_t budget);
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;
  ~KeySorter();
  [[nodiscard]] OSErr Add(const SortEntry& e);
  [[nodiscard]] OSErr Rewind();
  // 1 with the next entry, 0 at the end, -1 on an error (Error() tells which).
  int Next(SortEntry* e);
  OSErr Error() const { return mError; }
  size_t Count() const { return mCount; }
  size_t Runs() const { return mRuns.size(); }

 private:
  struct Run {
    SInt64 start, end;
  };
  struct Cursor {
    SInt64 at = 0, end = 0;
    std::vector<unsigned char> buffer;
    size_t pos = 0, len = 0;
    const unsigned char* head = nullptr;
  };
  struct HeapAfter {
    const KeySorter* sorter;
    bool operator()(int32_t a, int32_t b) const;
  };
  bool Less(const unsigned char* a, const unsigned char* b) const;
  void SortMemory();
  [[nodiscard]] OSErr Spill();
  int Advance(Cursor* c);
  const unsigned char* HeadOf(int32_t cursor) const;

  BTreeCompareProc mCompare;
  Order mOrder;
  size_t mBudget;
  std::vector<unsigned char> mBytes;  // the entries in memory, packed as in a run
  std::vector<uint32_t> mOffsets;     // where each starts in mBytes
  size_t mCount = 0;
  bool mSorted = false;
  bool mInMemoryOnly = false;
  OzFile mScratch;
  bool mScratchMade = false;
  SInt16 mRefNum = 0;
  SInt64 mScratchEnd = 0;
  std::vector<Run> mRuns;
  std::vector<Cursor> mCursors;
  std::vector<int32_t> mHeap;  // cursors by their heads; -1 the run in memory
  size_t mMemoryNext = 0;
  OSErr mError = noErr;
};

// The text map of a writable snapshot (tbxio_snapmap.cpp): where each record the index
// holds lies in the text, by the address of its block.
struct TextMapEntry {
  SInt32 block;   // the record's block in the index
  int32_t start;  // its first byte in the text
  int32_t end;    // the byte after its record delimiter
};
OzFile TextMapOf(const OzFile& snapshot);
void RemoveTextMap(const OzFile& snapshot);

// Writes a map entry by entry, in text order, beside the one it replaces ("<snapshot>.pn");
// Finish makes it whole and puts it in that one's place. A map that cannot be written is
// deleted (nothing fails for it: a write-back then reads the text).
class TextMapWriter {
 public:
  TextMapWriter() = default;
  TextMapWriter(const TextMapWriter&) = delete;
  TextMapWriter& operator=(const TextMapWriter&) = delete;
  ~TextMapWriter();  // deletes a map not finished
  bool Open(const OzFile& snapshot);
  // Writes the map anew over the one there ("<snapshot>.p"), entry for entry from the
  // start: its marker goes first, so that until Finish it is a map cut short. For a map
  // built from the one it replaces, whose reader must be done with each run of entries
  // before the same run is written.
  bool Reopen(const OzFile& snapshot);
  bool Good() const { return mRefNum != 0; }
  static constexpr size_t kBufferEntries = 8192;
  // The entry's number, -1 when the map is not being written.
  int32_t Add(SInt32 block, int32_t start, int32_t end) {
    if (!mRefNum) return -1;
    mBuffer.push_back(TextMapEntry{block, start, end});
    if (mBuffer.size() >= kBufferEntries) Flush();
    return mCount++;
  }
  // Entries `run`, each `delta` bytes further in the text, in one go.
  void AddMoved(const TextMapEntry* run, size_t n, int32_t delta) {
    while (n && mRefNum) {
      const size_t at = mBuffer.size(), k = std::min(n, kBufferEntries - at);
      mBuffer.resize(at + k);
      for (size_t i = 0; i < k; ++i)
        mBuffer[at + i] = TextMapEntry{run[i].block, run[i].start + delta, run[i].end + delta};
      mCount += int32_t(k);
      run += k;
      n -= k;
      if (mBuffer.size() >= kBufferEntries) Flush();
    }
  }
  // Entry `at` maps text no block of the index holds (a later duplicate): block -1.
  void Forget(int32_t at);
  bool Finish(const SnapIdentity& text, int32_t keys, uint64_t keyDigest, bool endsRecord);
  void Abandon();

 private:
  // The entries' buffer, and the first entry's place, for a map open (false: abandoned).
  bool StartEntries();
  void Flush();
  OzFile mFile, mTarget;
  SInt16 mRefNum = 0;
  SInt64 mAt = 0;
  int32_t mCount = 0;
  bool mForgot = false;  // the digest is taken again from the file at Finish
  bool mInPlace = false;  // written over the map it replaces (Reopen)
  WideDigest64 mDigest;
  std::vector<TextMapEntry> mBuffer;
};

// Reads a map that is one of the text `text` and of an index holding `keys` keys of that
// digest sum; NextRun gives 1 and the next entries (valid until the next call), 0 at the end
// of a sound map, -1 for one that is not.
class TextMapReader {
 public:
  TextMapReader() = default;
  TextMapReader(const TextMapReader&) = delete;
  TextMapReader& operator=(const TextMapReader&) = delete;
  ~TextMapReader();
  bool Open(const OzFile& snapshot, const SnapIdentity& text, int32_t keys, uint64_t keyDigest);
  // Back to the first entry: a map of at most kKeptEntries read through and found sound is
  // then given again from memory, without a second reading.
  bool Rewind();
  static constexpr int32_t kKeptEntries = int32_t(1) << 18;
  int NextRun(const TextMapEntry** run, size_t* count);
  bool EndsRecord() const { return mEndsRecord; }
  void Close();

 private:
  SInt16 mRefNum = 0;
  SInt64 mAt = 0;
  int32_t mCount = 0, mRead = 0;
  bool mEndsRecord = false;
  uint64_t mDigest = 0;
  WideDigest64 mRunning;
  int32_t mLastEnd = 0;
  std::vector<TextMapEntry> mBuffer;
  std::vector<TextMapEntry> mKept;  // the entries read so far, while they are kept
  bool mKeeping = false;            // mKept follows the reading
  bool mSound = false;              // the reading came to the end of a sound map
  bool mFromKept = false;           // the entries come from mKept
};

}  // namespace tbxsnap

// What a writable session wrote: the keys, and whether they are all the changes its index
// holds (none were left by an earlier session), so that a write-back need not ask the index
// about every record of the text. The keys follow one another in one run of bytes, each with
// two addresses: the address its record's block had before the session first wrote it (-1
// for a record the session created), what the text map knows it by; and where its block is
// after the last write, where the write-back looks for it first. The bytes each key's last
// write put into its block are kept beside them too, up to a bound, so that the write-back
// takes the record from them instead of reading its block again.
struct tbxsnap_changes {
  struct Written {
    SInt32 before;
    SInt32 now;
  };
  bool complete = false;
  // The index's keys and their digest sum when the session began (the text map's).
  int32_t startKeys = -1;
  uint64_t startDigest = 0;

  explicit tbxsnap_changes(BTreeCompareProc compare) : mCompare(compare) {}
  static constexpr size_t kKeptMost = size_t(1) << 20;
  // The bytes a write just put into the block at `address`, for the Note that follows it.
  void Wrote(SInt32 address, const char* bytes, int32_t count);
  // Notes a write of `key`; false when memory ran out (nothing noted).
  bool Note(ConstStr255Param key, SInt32 before, SInt32 now);
  // Puts the keys in key order, each once (its first write's `before`, its last's `now`).
  void Sort();
  // After Sort: the keys in key order and what was written for each.
  size_t size() const { return mEntries.size(); }
  const unsigned char* Key(size_t i) const { return mBytes.data() + mEntries[i].keyAt; }
  Written At(size_t i) const { return Written{mEntries[i].before, mEntries[i].now}; }
  // The bytes the last write of key i put into its block `now`, or null (not kept). Each
  // run of them in mKept follows its count.
  const char* Kept(size_t i, int32_t* count) const {
    *count = 0;
    if (mEntries[i].keptAt < 0) return nullptr;
    std::memcpy(count, mKept.data() + mEntries[i].keptAt, sizeof *count);
    return mKept.data() + mEntries[i].keptAt + sizeof *count;
  }
  bool IsKept(size_t i) const { return mEntries[i].keptAt >= 0; }
  // Has the processor fetch what Key(i) and Kept(i) read: key i's entry, and (once that is
  // at hand) its key's and its block's bytes. A write-back takes the keys in text order,
  // far from theirs, and would otherwise wait on memory for each.
  void PrefetchEntry(size_t i) const { __builtin_prefetch(mEntries.data() + i); }
  void PrefetchBytes(size_t i) const {
    const Entry& e = mEntries[i];
    __builtin_prefetch(mBytes.data() + e.keyAt);
    if (e.keptAt >= 0) {
      __builtin_prefetch(mKept.data() + e.keptAt);
      __builtin_prefetch(mKept.data() + e.keptAt + 64);
    }
  }
  size_t KeptBytes() const { return mKept.size(); }
  bool Contains(ConstStr255Param key) const;
  void Clear();

 private:
  struct Entry {
    uint32_t keyAt;  // its length byte in mBytes
    SInt32 before;
    SInt32 now;
    int32_t keptAt;  // its block's bytes (after their count) in mKept, -1 none
  };
  // Keeps the bytes of the last write for an entry whose block is `now`.
  void Keep(Entry* e);
  BTreeCompareProc mCompare;
  std::vector<unsigned char> mBytes;
  std::vector<Entry> mEntries;  // in the order written until sorted
  std::vector<char> mKept;       // at most kKeptMost bytes
  std::vector<char> mWritten;    // the last write's count and bytes (as mKept holds them), until noted
  SInt32 mWrittenAt = -1;        // its block, -1 none
};

namespace tbxsnap {

// Starts the session's record of changes afresh (none when it cannot be made).
void ResetChanges(tbxio_state* state, const tbxdd_tuple* tuple, bool complete);
// Notes a key written; `before` is its block's address before this write (-1: new), `now`
// the address after it.
void NoteChange(tbxio_state* state, ConstStr255Param key, SInt32 before, SInt32 now);
void FreeChanges(tbxio_state* state);

// The identity of a file's text: its length and dates with their fractions.
OSErr TextIdentity(const OzFile& file, SnapIdentity* out);
OSErr TextIdentity(const FSRef& ref, SnapIdentity* out);
// The set-up of a state, with an empty identity.
SnapSetup SetupOf(const tbxio_state* state, const tbxdd_tuple* tuple);
bool SameSetup(const SnapSetup& a, const SnapSetup& b);
// The set-up record of an open index (at the tree list's address + 12).
[[nodiscard]] OSErr ReadSetup(FileControlHandle fcb, SnapSetup* out);
[[nodiscard]] OSErr WriteSetup(FileControlHandle fcb, const SnapSetup& setup);

// Closes the state's index, logging a failure (the file may then lack what was written).
void CloseIndex(tbxio_state* state, ozlog_state* log);

// The record of the block at `address` from `count` bytes of it (header, length area and
// text) that were written there, into the state as tbxio_getrecordfromidx reads it; 4 when
// they are not a sound block of that address.
[[nodiscard]] OSErr RecordFromBlockBytes(tbxio_state* state, SInt32 address, const char* bytes, int32_t count);
// Writes the state's record into its block when it fits there, as one write of its own
// (WriteBTreeAlone); *inPlace false (nothing written) when the block must move.
[[nodiscard]] OSErr PutRecordInPlace(tbxio_state* state, bool* inPlace);

// A block header read from the index file at `address` is one of ours and lies inside
// a file of `fileEnd` bytes.
bool BlockHeaderIsSound(const UInt8* header, SInt32 address, SInt64 fileEnd);

// A free name beside the snapshot for its replacement text, "<snapshot>.new" (a leftover
// of ours there is removed first).
[[nodiscard]] OSErr FreeReplacementName(const OzFile& snapshot, OzFile* out);
// Removes the replacement texts of ours an interrupted write-back left beside the snapshot:
// by our creator, or (once it took the snapshot's) by the identity its index was told.
void RemoveLeftovers(const OzFile& snapshot, const SnapIdentity& pending);

// The set-up at `address` of a B-tree file's tree list: right after the list of one tree.
inline SInt32 SetupAddress(FileControlHandle fcb) {
  return (*fcb)->treeList + 2 + SInt32(sizeof(TreeControlRecord));
}
inline SInt32 CheckAddress(SInt32 setupAddress) { return setupAddress + SInt32(sizeof(SnapSetup)); }
inline SInt32 PendingDigestAddress(SInt32 setupAddress) {
  return CheckAddress(setupAddress) + SInt32(sizeof(SnapCheck));
}
inline SInt32 HeaderDigestAddress(SInt32 setupAddress) {
  return PendingDigestAddress(setupAddress) + SInt32(sizeof(SnapPendingDigest));
}
// The digest of an open index's header, tree list and set-up as they are now.
[[nodiscard]] OSErr HeaderDigest(FileControlHandle fcb, uint64_t* out);
// Records it, for the next opening.
[[nodiscard]] OSErr WriteHeaderDigest(FileControlHandle fcb);

// The index cache's bound (tbxio_snapcachememory), as the B-tree library takes it.
inline SInt32 CacheBound() { return SInt32(tbxio_snapcachememory < 0x7FFFFFFF ? tbxio_snapcachememory : 0x7FFFFFFF); }

inline FileControlHandle IndexOf(const tbxio_state* state) {
  return reinterpret_cast<FileControlHandle>(state->index);
}
// The header is packed (68K alignment): its words are read and written by value.
inline SInt32 ClientWord(const tbxio_state* state, int32_t word) {
  return (*IndexOf(state))->clientWords[word];
}
inline void SetClientWord(const tbxio_state* state, int32_t word, SInt32 value) {
  (*IndexOf(state))->clientWords[word] = value;
}
// The index's own fork on the disk. A volume's flush would sync every fork open on it, the
// snapshot's (only read) and the index's journal (never synced: it guards against kills)
// among them, for nothing.
inline OSErr SyncIndex(const tbxio_state* state) { return FSFlushFork((*IndexOf(state))->refNum); }

inline const UniChar* DescriptorName(const tbxdd_tuple* tuple) {
  static const UniChar kNoName[1] = {0};
  return tuple ? tuple->name : kNoName;
}

inline tstring FileNameOf(const OzFile* file) {
  tstring name;
  if (file) file->GetFileName(name);
  return name;
}

inline int32_t KeyColumn(const tbxdd_tuple* tuple) {
  if (!tuple || tuple->keyfield < 0) return 0;
  return tuple->fields[tuple->keyfield].column;
}
inline bool KeyCaseMatters(const tbxdd_tuple* tuple) {
  return tuple && tuple->keyfield >= 0 && (tuple->fields[tuple->keyfield].flags1 & kTbxddKeyCase);
}
inline bool KeyKeepsSpaces(const tbxdd_tuple* tuple) {
  return tuple && tuple->keyfield >= 0 && (tuple->fields[tuple->keyfield].flags2 & kTbxddKeepSpaces);
}
inline bool KeyWarnsEmpty(const tbxdd_tuple* tuple) {
  return tuple && tuple->keyfield >= 0 &&
         (tuple->fields[tuple->keyfield].flags1 & kTbxddEmptyKeyWarning);
}
inline BTreeCompareProc KeyCompare(const tbxdd_tuple* tuple) {
  return KeyCaseMatters(tuple) ? tbxio_keycompare : tbxio_keycomparecaseless;
}

// A key as the index holds it: a length-prefixed string in a 64-byte block.
struct KeyBlock {
  char bytes[kTbxioIdxKeyBytes] = {};
  explicit KeyBlock(ConstStr255Param key) {
    int n = key[0] > kMaxKeyChars ? kMaxKeyChars : key[0];
    bytes[0] = char(n);
    std::memcpy(bytes + 1, key + 1, size_t(n));
  }
};


// One request on the index's tree. For codes 3-6 a found key is copied into foundKey.
[[nodiscard]] inline OSErr IndexRequest(tbxio_state* state, const tbxdd_tuple* tuple, SInt32 code, ConstStr255Param key,
                   SInt32* address, RequestStatus* outcome, StringPtr foundKey = nullptr) {
  KeyBlock block(key);
  Ptr keyPtr = block.bytes;
  SInt16 length = kTbxioIdxKeyBytes;
  RequestStatus status = code;
  OSErr err = BTreeRequest(&status, IndexOf(state), 0, address, &keyPtr, &length, KeyCompare(tuple));
  *outcome = status;
  if (keyPtr != block.bytes) {
    // A stored key longer than a key holds is damage, never a key cut to fit.
    const UInt8 n = UInt8(keyPtr[0]);
    if (n > kMaxKeyChars) {
      err = kIndexDamaged;
      *outcome = kBTError;
    } else if (foundKey) {
      foundKey[0] = n;
      std::memcpy(foundKey + 1, keyPtr + 1, n);
    }
    DisposePtr(keyPtr);
  }
  return err;
}

// The key of a record read from the text, as the index holds it. False for a key of more
// than 63 characters; an empty key comes back empty.
inline bool RecordKey(const OzDataRecord& rec, const tbxdd_tuple* tuple, Str255 key, tstring* text) {
  int32_t column = KeyColumn(tuple);
  text->clear();
  if (column >= 0 && column < rec.size()) text->assign(rec[column]);
  key[0] = 0;
  if (text->NumUTF32Chars() > uint32_t(kMaxKeyChars)) return false;
  text->copy_sysstr(key, kMaxKeyChars);
  if (!KeyKeepsSpaces(tuple)) tbxio_keynormalize(key);
  return true;
}

// The record's key field is the lookup key (normalized, as lookups are) character for
// character, in plain ASCII: it is that key in every character set, so the key's conversion
// can be passed over.
inline bool HoldsKeyAsIs(const OzDataRecord& rec, const tbxdd_tuple* tuple, ConstStr255Param lookup) {
  const int32_t column = KeyColumn(tuple);
  if (column < 0 || column >= rec.size()) return false;
  const tstring& field = rec[column];
  const uint32_t n = field.length();
  if (n != lookup[0]) return false;
  const UniChar* units = field.data();  // (read once: the key's bytes may alias anything)
  for (uint32_t i = 0; i < n; ++i)
    if (lookup[i + 1] >= 0x80 || units[i] != lookup[i + 1]) return false;
  return true;
}
// The record's key is `lookup` as the index compares keys: as it is, or converted.
inline bool RecordHoldsKey(const OzDataRecord& rec, const tbxdd_tuple* tuple, ConstStr255Param lookup) {
  if (HoldsKeyAsIs(rec, tuple, lookup)) return true;
  Str255 key;
  tstring keyText;
  return RecordKey(rec, tuple, key, &keyText) &&
         KeyCompare(tuple)(KeyBlock(key).bytes, KeyBlock(lookup).bytes, kTbxioIdxKeyBytes) == 0;
}

// The form of a caller's key that the index is searched with.
inline void LookupKey(ConstStr255Param key, const tbxdd_tuple* tuple, Str255 out) {
  std::memcpy(out, key, size_t(key[0]) + 1);
  if (!KeyKeepsSpaces(tuple)) tbxio_keynormalize(out);
}

// Reads past a byte-order mark at the start of the text, so that the first record's
// address is that of its first character and a rewrite can keep the mark.
// The stream must stand at the start of the text.
inline void SkipMark(OzTextStream* ts) {
  ts->SetEncoding(ts->GetEncoding(), true);  // the mark is looked for again
  if (ts->get() == -1) {
    ts->clear();
    ts->seekg(0, kOzSeekBeg);
  } else {
    ts->unget();
  }
}

// The first 32 characters of a key, for messages.
inline void ShortKey(const tstring& text, Str255 out) {
  tstring cut(text, 0, text.UTF32IndexToUTF16Index(32));
  cut.copy_sysstr(out, 255);
}

[[nodiscard]] inline OSErr RenameFile(const OzFile& file, const tstring& newName) {
  FSRef ref;
  OSErr err = file.MakeFSRef(&ref);
  if (err == noErr) err = FSRenameUnicode(&ref, newName.length(), newName.data(), 0, nullptr);
  return err;
}

}  // namespace tbxsnap
