// Data snapshots (data kind 0): opening with the index reused or rebuilt, reading and
// writing fields by key, writing the text back, closing.
//
// The index file "<snapshot>.x" is a B-tree file (engine/BTree.h) of one tree: 12 items a
// page, 64-byte keys holding the record key as a length-prefixed string; block size 512,
// growth step 32; creator 'OZTQ', type 'OzIX'. Its record addresses are the positions of
// the records in the snapshot text or, when the index holds records, the addresses of the
// record blocks (tbxio_snapblock.cpp). Its header's four client words hold, in order:
//   0  building: 1 while the index is being built, 0 once complete
//   1  unsaved changes: 1 when records in the index differ from the snapshot text
//   2  records held: 1 when the index holds a block per record
//   3  key size: 64
// The tree list's block (512 bytes) holds the list of one tree in its first 12 bytes; the
// set-up the index was built with follows in its spare bytes, at tree list + 12, 112 bytes
// (SnapSetup in tbxio_snapinternal.h):
//   offset  width  content
//   0       4      marker 'OzSU'
//   4       4      the key field's column
//   8       4      key options: bit 0 option A (case counts), bit 1 option S (spaces kept)
//   12      4      the state's character set
//   16      36     the import options (nine words, in OzDataImportOptions' order; the
//                  skip-first word says whether the text has a header row)
//   52      24     the text the index holds: its size (8), creation date (8), modification
//                  date (8), dates as seconds since 1904 × 65536 + the fraction
//   76      24     a replacement text being put in the snapshot's place, the same three
//                  words, else zero
//   100     4      keys the tree holds
//   104     8      the sum of the keys' digests
// After it: the settings' check value (6 bytes, 'OzCV'), the digest of the replacement text
// `pending` names (12, 'OzP2'), and the digest of the header, tree list and set-up as the
// last clean close left them (12, 'OzHD').
// The index is kept beside the snapshot and reused while both files' creation dates are
// equal, the snapshot was not modified after the index, the text is the one its set-up
// names and the set-up is the state's; it is trusted when its header digest, maps and root
// add up, else only after the full integrity check. Writes into it are journaled in
// "<snapshot>.j" (engine/BTree.h), which the next opening rolls back after a kill. A
// writable index has a text map beside it, "<snapshot>.p" (tbxio_snapmap.cpp), where its
// write-back finds the records it replaces.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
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
#include "engine_internal.h"
#include "tbxio_snapinternal.h"

using namespace tbxsnap;

namespace {

int64_t DateValue(const UTCDateTime& d) {
  return ((int64_t(d.highSeconds) << 32 | d.lowSeconds) << 16) | d.fraction;
}

}  // namespace

OSErr tbxsnap::TextIdentity(const OzFile& file, SnapIdentity* out) {
  *out = SnapIdentity{};
  FSRef ref;
  OSErr err = file.MakeFSRef(&ref);
  return err ? err : TextIdentity(ref, out);
}

OSErr tbxsnap::TextIdentity(const FSRef& ref, SnapIdentity* out) {
  *out = SnapIdentity{};
  FSCatalogInfo info;
  OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoCreateDate | kFSCatInfoContentMod | kFSCatInfoDataSizes, &info,
                               nullptr, nullptr, nullptr);
  if (err) return err;
  out->size = info.dataLogicalSize;
  out->created = DateValue(info.createDate);
  out->modified = DateValue(info.contentModDate);
  return noErr;
}

SnapSetup tbxsnap::SetupOf(const tbxio_state* state, const tbxdd_tuple* tuple) {
  SnapSetup setup;
  setup.marker = kSnapSetupMarker;
  setup.keyColumn = KeyColumn(tuple);
  setup.keyOptions = (KeyCaseMatters(tuple) ? 1 : 0) | (KeyKeepsSpaces(tuple) ? 2 : 0);
  setup.charset = state->charset;
  const auto* ds = static_cast<const SnapStream*>(state->dstream);
  setup.options = ds->GetOptions();
  setup.options.mSkipFirstRecord = ds->HasHeader() ? 1 : 0;
  setup.options.mReserved = 0;  // carried, never read
  return setup;
}

bool tbxsnap::SameSetup(const SnapSetup& a, const SnapSetup& b) {
  return a.marker == b.marker && a.keyColumn == b.keyColumn && a.keyOptions == b.keyOptions &&
         a.charset == b.charset && std::memcmp(&a.options, &b.options, sizeof a.options) == 0;
}

OSErr tbxsnap::ReadSetup(FileControlHandle fcb, SnapSetup* out) {
  return Read_Record(fcb, SetupAddress(fcb), SInt32(sizeof *out), out);
}

OSErr tbxsnap::WriteSetup(FileControlHandle fcb, const SnapSetup& setup) {
  return Write_Record(fcb, SetupAddress(fcb), SInt32(sizeof setup), &setup);
}

void tbxsnap::ResetChanges(tbxio_state* state, const tbxdd_tuple* tuple, bool complete) {
  FreeChanges(state);
  if (!(state->flags & kTbxioSnapWritable)) return;
  state->snapchanges = new (std::nothrow) tbxsnap_changes(KeyCompare(tuple));
  if (!state->snapchanges) return;
  state->snapchanges->complete = complete;
  SnapSetup setup;
  if (complete && state->index && ReadSetup(IndexOf(state), &setup) == noErr) {
    state->snapchanges->startKeys = setup.keys;
    state->snapchanges->startDigest = setup.keyDigest;
  }
}

void tbxsnap::NoteChange(tbxio_state* state, ConstStr255Param key, SInt32 before, SInt32 now) {
  if (!state->snapchanges || !state->snapchanges->complete) return;
  if (!state->snapchanges->Note(key, before, now)) {
    state->snapchanges->complete = false;  // the write-back then asks the index of every record
    state->snapchanges->Clear();
  }
}

void tbxsnap_changes::Wrote(SInt32 address, const char* bytes, int32_t count) {
  mWrittenAt = -1;
  if (mKept.size() + sizeof count + size_t(count) > kKeptMost) return;
  try {
    mWritten.resize(sizeof count + size_t(count));
  } catch (const std::bad_alloc&) {
    return;
  }
  // As mKept keeps them: the count, then the bytes.
  std::memcpy(mWritten.data(), &count, sizeof count);
  std::memcpy(mWritten.data() + sizeof count, bytes, size_t(count));
  mWrittenAt = address;
}

void tbxsnap_changes::Keep(Entry* e) {
  e->keptAt = -1;
  const size_t need = mKept.size() + mWritten.size();
  if (mWrittenAt < 0 || mWrittenAt != e->now || need > kKeptMost) return;
  try {
    // Grown by doubling up to the bound, never past it.
    if (need > mKept.capacity()) mKept.reserve(std::min(kKeptMost, std::max(need, 2 * mKept.capacity())));
    mKept.insert(mKept.end(), mWritten.begin(), mWritten.end());
  } catch (const std::bad_alloc&) {
    return;
  }
  e->keptAt = int32_t(mKept.size() - mWritten.size());
  mWrittenAt = -1;
}

bool tbxsnap_changes::Note(ConstStr255Param key, SInt32 before, SInt32 now) {
  // The fields of one record are mostly written one after the other: one entry for them.
  if (!mEntries.empty() && mCompare(Key(mEntries.size() - 1), key, kTbxioIdxKeyBytes) == 0) {
    mEntries.back().now = now;
    Keep(&mEntries.back());
    return true;
  }
  const size_t at = mBytes.size();
  try {
    mBytes.insert(mBytes.end(), key, key + key[0] + 1);
    mEntries.push_back(Entry{uint32_t(at), before, now, -1});
  } catch (const std::bad_alloc&) {
    mBytes.resize(at);
    return false;
  }
  Keep(&mEntries.back());
  return true;
}

void tbxsnap_changes::Sort() {
  // Equal keys stay in the order written (their bytes come later in the run).
  auto before = [&](const Entry& a, const Entry& b) {
    const SInt16 c = mCompare(mBytes.data() + a.keyAt, mBytes.data() + b.keyAt, kTbxioIdxKeyBytes);
    return c != 0 ? c < 0 : a.keyAt < b.keyAt;
  };
  // Sorted by the keys' first characters as words, the keys themselves compared only where
  // those are equal; without the memory for the words, by the keys alone.
  struct Sorted {
    uint64_t word[2];
    Entry entry;
  };
  std::vector<Sorted> sorted;
  bool byWords = true;
  try {
    sorted.resize(mEntries.size());
  } catch (const std::bad_alloc&) {
    byWords = false;
  }
  for (size_t i = 0; byWords && i < mEntries.size(); ++i) {
    sorted[i].entry = mEntries[i];
    byWords = tbxio_keyprefix(mCompare, mBytes.data() + mEntries[i].keyAt, kTbxioIdxKeyBytes, sorted[i].word);
  }
  if (byWords) {
    std::sort(sorted.begin(), sorted.end(), [&](const Sorted& a, const Sorted& b) {
      if (a.word[0] != b.word[0]) return a.word[0] < b.word[0];
      if (a.word[1] != b.word[1]) return a.word[1] < b.word[1];
      return before(a.entry, b.entry);
    });
    for (size_t i = 0; i < sorted.size(); ++i) mEntries[i] = sorted[i].entry;
  } else {
    std::sort(mEntries.begin(), mEntries.end(), before);
  }
  size_t kept = 0;
  for (size_t i = 0; i < mEntries.size(); ++i) {
    if (kept && mCompare(Key(kept - 1), Key(i), kTbxioIdxKeyBytes) == 0) {
      mEntries[kept - 1].now = mEntries[i].now;
      mEntries[kept - 1].keptAt = mEntries[i].keptAt;
      continue;
    }
    mEntries[kept++] = mEntries[i];
  }
  mEntries.resize(kept);
}

bool tbxsnap_changes::Contains(ConstStr255Param key) const {
  size_t low = 0, high = mEntries.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    const SInt16 c = mCompare(Key(mid), key, kTbxioIdxKeyBytes);
    if (c == 0) return true;
    if (c < 0)
      low = mid + 1;
    else
      high = mid;
  }
  return false;
}

void tbxsnap_changes::Clear() {
  mEntries.clear();
  mBytes.clear();
  mKept.clear();
  mWritten.clear();
  mWrittenAt = -1;
  mEntries.shrink_to_fit();
  mBytes.shrink_to_fit();
  mKept.shrink_to_fit();
}

void tbxsnap::FreeChanges(tbxio_state* state) {
  delete state->snapchanges;
  state->snapchanges = nullptr;
}

OSErr tbxsnap::HeaderDigest(FileControlHandle fcb, uint64_t* out) {
  char header[kBTHeaderLength];
  std::memcpy(header, *fcb, sizeof header);
  header[2] = header[3] = 0;           // changed, write-after-allocation: not the file's state
  std::memset(header + 38, 0, 16);     // cleared on every opening
  SnapSetup setup;
  OSErr err = ReadSetup(fcb, &setup);
  if (err) return err;
  Digest64 digest;
  digest.Add(header, sizeof header);
  digest.Add(&(*fcb)->treeListCopy, 2 + sizeof(TreeControlRecord));
  digest.Add(&setup, sizeof setup);
  *out = digest.Final();
  return noErr;
}

OSErr tbxsnap::WriteHeaderDigest(FileControlHandle fcb) {
  uint64_t value = 0;
  OSErr err = HeaderDigest(fcb, &value);
  SnapHeaderDigest record;
  record.marker = kSnapHeaderMarker;
  record.digest = value;
  if (err == noErr)
    err = Write_Record(fcb, HeaderDigestAddress(SetupAddress(fcb)), SInt32(sizeof record), &record);
  return err;
}

void tbxsnap::CloseIndex(tbxio_state* state, ozlog_state* log) {
  if (!state->index) return;
  // A writable session that ends here leaves the header whole: the next opening may trust
  // it without walking the tree. (A failure only costs that opening the walk.)
  if ((state->flags & kTbxioSnapWritable) && !(state->flags & kTbxioSnapTemporary) &&
      (*IndexOf(state))->treeCount == 1)
    (void)WriteHeaderDigest(IndexOf(state));
  const OSErr err = CloseBTreeFile(IndexOf(state));
  state->index = nullptr;
  if (err) {
    const tstring indexName = FileNameOf(state->indexfile);
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexClose, "td", &indexName, int32_t(err));
  }
}

namespace {

// What an existing index file says about itself before it is opened.
struct IndexFacts {
  bool ours = false;     // our type and creator: ours to replace or delete, whatever it holds
  bool sound = false;    // its header is an index header of ours
  bool unsaved = false;  // its header says it holds changes the text does not
  UInt32 created = 0, modified = 0;  // its dates' whole seconds, as GetFileTimes gives them
  bool hasSetup = false;
  SnapSetup setup;
  int16_t check = -1;  // the check value it carries, -1 none
  bool hasPendingDigest = false;
  uint64_t pendingDigest = 0;  // the digest of the replacement text the set-up names
};

// Reads the header and set-up of an index file without opening it as a B-tree file, so
// that a damaged one is still known for ours (and its changes kept aside). One read brings
// the header with the tree list's block behind it, where an index of ours keeps its set-up.
IndexFacts ReadIndexFacts(const FSRef& ref) {
  IndexFacts facts;
  FSCatalogInfo info;
  if (FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo | kFSCatInfoCreateDate | kFSCatInfoContentMod, &info, nullptr,
                       nullptr, nullptr) != noErr)
    return facts;
  FileInfo finder;
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  facts.ours = finder.fileType == kTbxioIdxType && finder.fileCreator == kTbxioIdxCreator;
  if (!facts.ours) return facts;
  facts.created = info.createDate.lowSeconds;
  facts.modified = info.contentModDate.lowSeconds;
  SInt16 refNum = 0;
  if (FSOpenFork(&ref, 0, nullptr, fsRdPerm, &refNum) != noErr) return facts;
  char head[1024];
  ByteCount held = 0;
  const OSErr readErr = FSReadFork(refNum, fsFromStart, 0, sizeof head, head, &held);
  // `count` bytes at `at`: from what the first read brought, else read.
  auto bytes = [&](SInt32 at, SInt32 count, void* out) {
    if (readErr != noErr && readErr != eofErr) return false;
    if (at >= 0 && SInt64(at) + count <= SInt64(held)) {
      std::memcpy(out, head + at, size_t(count));
      return true;
    }
    ByteCount n = 0;
    return at >= 0 && FSReadFork(refNum, fsFromStart, at, ByteCount(count), out, &n) == noErr &&
           n == ByteCount(count);
  };
  FileControlRecord header;
  const bool sound = bytes(0, kBTHeaderLength, &header) && header.version == kBTFormatVersion &&
                     header.headerLength == kBTHeaderLength && header.treeCount == 1 &&
                     header.clientWords[kTbxioIdxKeySize] == kTbxioIdxKeyBytes;
  facts.sound = sound;
  if (sound) {
    facts.unsaved = header.clientWords[kTbxioIdxUnsaved] != 0;
    const SInt32 setupAt = header.treeList + 2 + SInt32(sizeof(TreeControlRecord));
    facts.hasSetup = bytes(setupAt, SInt32(sizeof facts.setup), &facts.setup) && facts.setup.marker == kSnapSetupMarker;
    SnapCheck check;
    if (facts.hasSetup && bytes(CheckAddress(setupAt), SInt32(sizeof check), &check) &&
        check.marker == kSnapCheckMarker && check.value >= 0 && check.value <= 0xFF)
      facts.check = check.value;
    SnapPendingDigest pending;
    if (facts.hasSetup && !facts.setup.pending.Empty() &&
        bytes(PendingDigestAddress(setupAt), SInt32(sizeof pending), &pending) && pending.marker == kSnapPendingMarker) {
      facts.hasPendingDigest = true;
      facts.pendingDigest = pending.digest;
    }
  }
  FSCloseFork(refNum);
  return facts;
}

IndexFacts ReadIndexFacts(const OzFile& file) {
  FSRef ref;
  return file.MakeFSRef(&ref) == noErr ? ReadIndexFacts(ref) : IndexFacts{};
}

// The one tree of an index this system made.
bool IndexShapeIsOurs(FileControlHandle fcb) {
  if ((*fcb)->treeCount != 1 || (*fcb)->treeListCopy.count != 1) return false;
  const TreeControlRecord& t = (*fcb)->treeListCopy.trees[0];
  return t.maxItems == kIndexItems && t.keySize == kTbxioIdxKeyBytes &&
         (*fcb)->blockSize == kIndexBlockSize;
}

// The index with its unsaved changes goes aside as "<index>.bak" instead of being lost;
// an older copy made the same way is replaced, so one (the latest) is kept.
[[nodiscard]] OSErr KeepIndexAside(const OzFile& index) {
  OzFile bak(index);
  tstring name = FileNameOf(&index);
  tstring ext;
  ext.assign(reinterpret_cast<const unsigned char*>("\4.bak"));
  name.append(ext);
  bak.SetFileName(name);
  if (bak.exists()) {
    if (!ReadIndexFacts(bak).ours) return dupFNErr;
    OSErr err = bak.Delete();
    if (err) return err;
  }
  return RenameFile(index, FileNameOf(&bak));
}

// Changes an index held are set aside, and the message names where they now are: the
// index's full path, to which the set-aside copy adds ".bak".
void LogKeptAside(const tbxio_state* state, ozlog_state* log) {
  tstring indexPath, snapName = FileNameOf(state->snapfile);
  state->indexfile->copy(indexPath);
  if (indexPath.empty()) indexPath = FileNameOf(state->indexfile);
  ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgChangesKeptAside, "tt", &indexPath, &snapName);
}

// The journal of a snapshot's index: "<snapshot>.j", beside it.
OzFile JournalOf(const tbxio_state* state) {
  OzFile journal(*state->snapfile);
  tstring name = FileNameOf(state->snapfile);
  name.append(".j", 2);
  journal.SetFileName(name);
  return journal;
}

SInt16 Fail(tbxio_state* state, ozlog_state* log) {
  CloseIndex(state, log);
  state->flags &= UInt8(~kTbxioSnapIndexed);
  return 0;
}

// Opens the index with the permission the state needs; the header flag that writes the
// header after every allocation stays set, so a crash leaves the maps consistent.
[[nodiscard]] OSErr OpenIndex(tbxio_state* state) {
  FileControlHandle fcb = nullptr;
  SInt8 perm = (state->flags & kTbxioSnapWritable) ? kOzPermReadWrite : kOzPermRead;
  OSErr err = OpenBTreeFile(*state->indexfile, perm, &fcb);
  state->index = reinterpret_cast<Handle>(fcb);
  if (err == noErr) (void)SetBTreeCacheBytes(fcb, CacheBound());
  // Writes into a kept index are journaled, so a session killed while writing leaves the
  // index as its last completed write left it.
  if (err == noErr && (state->flags & kTbxioSnapWritable) && !(state->flags & kTbxioSnapTemporary)) {
    const OzFile journal = JournalOf(state);
    err = SetBTreeJournal(fcb, &journal, kTbxioIdxCreator, kTbxioIdxJournalType);
    if (err) {
      (void)CloseBTreeFile(fcb);
      state->index = nullptr;
    }
  }
  return err;
}

// Puts back what a session killed in the middle of a write left half done in the index.
// True when the journal put something back (or could not be read).
bool RollBackIndex(const tbxio_state* state) {
  Boolean rolledBack = false;
  const OSErr err = RollBackBTreeFile(*state->indexfile, JournalOf(state), kTbxioIdxCreator, kTbxioIdxJournalType,
                                      &rolledBack);
  return rolledBack || err != noErr;
}

// What the integrity check asks of each item of a snapshot's index: a key as the index
// holds it and, when records are held, a record block of ours behind its address (else an
// address inside the text).
struct ItemCheck {
  FileControlHandle fcb;
  bool records;
  bool keepSpaces;
  SInt64 textLength;
  uint64_t digest = 0;  // the sum of the items' key digests
};

OSErr CheckItem(void* context, SInt16, const char* key, SInt16 keySize, SInt32 address, SInt32* extent) {
  auto* check = static_cast<ItemCheck*>(context);
  const UInt8 n = UInt8(key[0]);
  if (keySize != kTbxioIdxKeyBytes || n > kMaxKeyChars) return kIndexDamaged;
  for (int i = n + 1; i < keySize; ++i)
    if (key[i]) return kIndexDamaged;
  check->digest += KeyDigest(key);
  if (!check->keepSpaces) {
    Str255 normal;
    std::memcpy(normal, key, size_t(n) + 1);
    tbxio_keynormalize(normal);
    if (normal[0] != n) return kIndexDamaged;
  }
  if (!check->records)
    return address >= 0 && address < check->textLength ? OSErr(noErr) : kIndexDamaged;
  UInt8 header[16];
  OSErr err = Read_Record(check->fcb, address, sizeof header, header);
  if (err) return err;
  if (!BlockHeaderIsSound(header, address, (*check->fcb)->endOfFile)) return kBlockDamaged;
  std::memcpy(extent, header, sizeof *extent);
  return noErr;
}

// The library's integrity check over an open index of the snapshot `text`.
OSErr CheckIndexOf(FileControlHandle fcb, const OzFile& text, const tbxdd_tuple* tuple,
                   BTreeCheckReport* report, uint64_t* digest = nullptr) {
  SnapIdentity identity;
  OSErr err = TextIdentity(text, &identity);
  if (err) return err;
  ItemCheck check{fcb, (*fcb)->clientWords[kTbxioIdxRecords] != 0, KeyKeepsSpaces(tuple),
                  SInt64(identity.size)};
  err = CheckBTreeFile(fcb, KeyCompare(tuple), CheckItem, &check, report);
  if (digest) *digest = check.digest;
  return err;
}

// What an opening trusts without the walk: the header, tree list and set-up as a clean close
// recorded them, the maps adding up to the header's free count, and a sound root (holding
// every key when it is a leaf).
// `text` is the snapshot's identity as the opening read it.
bool HeaderAddsUp(tbxio_state* state, const tbxdd_tuple* tuple, const SnapSetup& setup, const SnapIdentity& text) {
  FileControlHandle fcb = IndexOf(state);
  SnapHeaderDigest recorded;
  uint64_t now = 0;
  if (Read_Record(fcb, HeaderDigestAddress(SetupAddress(fcb)), SInt32(sizeof recorded), &recorded) ||
      recorded.marker != kSnapHeaderMarker || HeaderDigest(fcb, &now) || now != recorded.digest)
    return false;
  ItemCheck check{fcb, (*fcb)->clientWords[kTbxioIdxRecords] != 0, KeyKeepsSpaces(tuple), SInt64(text.size)};
  BTreeCheckReport report;
  if (CheckBTreeHeader(fcb, KeyCompare(tuple), CheckItem, &check, &report)) return false;
  if ((*fcb)->treeListCopy.trees[0].root == kBTNoAddress) return setup.keys == 0;
  return report.depth == 2 || report.items == setup.keys;
}

// The check, and as many keys as the index says it holds.
OSErr CheckIndex(tbxio_state* state, const tbxdd_tuple* tuple, const SnapSetup& setup) {
  BTreeCheckReport report;
  uint64_t digest = 0;
  OSErr err = CheckIndexOf(IndexOf(state), *state->snapfile, tuple, &report, &digest);
  return err == noErr && (report.items != setup.keys || digest != setup.keyDigest) ? kIndexDamaged : err;
}

// Reuse test. 1 reused, 0 rebuild, -1 fail (logged).
// `facts` are the index file's, read once it was rolled back (null: there is no index file).
int ReuseIndex(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log, const IndexFacts* found, bool* keepAside) {
  const tstring snapName = FileNameOf(state->snapfile), indexName = FileNameOf(state->indexfile);
  SnapIdentity text;
  // The text open for reading is the one asked about (its fork knows it without a look-up).
  FSRef textRef;
  const auto* agent = dynamic_cast<const OzFileAgentBase*>(state->agent);
  const SInt16 textFork = agent && agent->IsOpen() ? agent->GetRefNum() : 0;
  OSErr err = textFork && FSGetForkCBInfo(textFork, 0, nullptr, nullptr, nullptr, &textRef, nullptr) == noErr
                  ? TextIdentity(textRef, &text)
                  : TextIdentity(*state->snapfile, &text);
  // The whole seconds of the dates, as GetFileTimes gives them.
  const UInt32 snapCreated = UInt32(UInt64(text.created) >> 16), snapModified = UInt32(UInt64(text.modified) >> 16);
  if (err) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSnapDates, "utd", DescriptorName(tuple),
              &snapName, int32_t(err));
    return -1;
  }
  if (!found) return 0;
  const IndexFacts& facts = *found;
  if (!facts.ours) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNotAnIndex, "ut", DescriptorName(tuple),
              &indexName);
    return -1;
  }
  // A replacement text that was put in place while its index still said "unsaved": the
  // changes are in the text, nothing is lost.
  // Size and dates are not enough: a same-length edit written within the second of the
  // text it replaces shares both, so the replacement's digest must be the text's too.
  bool landed = facts.hasSetup && !facts.setup.pending.Empty() && facts.setup.pending == text &&
                facts.hasPendingDigest;
  if (landed) {
    uint64_t digest = 0;
    landed = TextDigest(*state->snapfile, &digest) == noErr && digest == facts.pendingDigest;
  }
  const bool unsaved = facts.unsaved && !landed;
  if (!facts.sound)  // ours, but damaged or cut short (a crash while making it)
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexOpen, "td", &indexName, int32_t(kIndexDamaged));
  // Whatever makes the index be built anew (a newer or replaced snapshot, another key
  // set-up, a damaged index), changes a previous session left in it go aside, never lost.
  auto rebuild = [&] {
    if (unsaved) {
      *keepAside = true;
      LogKeptAside(state, log);
    }
    return 0;
  };
  if (facts.created != snapCreated || snapModified > facts.modified || !facts.hasSetup ||
      !SameSetup(facts.setup, SetupOf(state, tuple)) || !(landed || facts.setup.text == text) ||
      (state->snapcheck >= 0 && facts.check != state->snapcheck))
    return rebuild();
  if ((err = OpenIndex(state))) {
    state->index = nullptr;
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexOpen, "td", &indexName, int32_t(err));
    // An index another state is writing stays where it is (deleting it then fails).
    return err == opWrErr ? 0 : rebuild();
  }
  FileControlHandle fcb = IndexOf(state);
  const bool writable = state->flags & kTbxioSnapWritable;
  if (ClientWord(state, kTbxioIdxBuilding) != 0 || !IndexShapeIsOurs(fcb) ||
      (writable && ClientWord(state, kTbxioIdxRecords) != 1)) {
    CloseIndex(state, log);
    return rebuild();
  }
  if (!HeaderAddsUp(state, tuple, facts.setup, text) && (err = CheckIndex(state, tuple, facts.setup))) {
    ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexOpen, "td", &indexName, int32_t(err));
    CloseIndex(state, log);
    return rebuild();
  }
  if (landed && writable) {  // the interrupted write-back is finished here
    SnapSetup setup = facts.setup;
    setup.text = text;
    setup.pending = SnapIdentity{};
    SetClientWord(state, kTbxioIdxUnsaved, 0);
    (*fcb)->changed = 1;
    if ((err = WriteSetup(fcb, setup)) == noErr) err = WriteFileControl(fcb);
    if (err) {
      ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexOpen, "td", &indexName, int32_t(err));
      CloseIndex(state, log);
      return 0;
    }
  } else if (landed) {
    SetClientWord(state, kTbxioIdxUnsaved, 0);  // in memory only: the fork is read-only
  }
  state->flags |= kTbxioSnapIndexed;
  if (ClientWord(state, kTbxioIdxRecords)) state->flags |= kTbxioSnapRecords;
  ResetChanges(state, tuple, ClientWord(state, kTbxioIdxUnsaved) == 0);
  return 1;
}

// Builds an index from the text in three steps: Create makes the file and its header (the
// building word set), Scan reads the text into it a batch of keys at a time, Seal records
// what it holds, closes it whole and opens it again for use. Every failure logs its message
// and abandons the index (Fail); each step then answers false.
class IndexBuilder {
 public:
  IndexBuilder(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log)
      : mState(state), mTuple(tuple), mLog(log), mSnapName(FileNameOf(state->snapfile)),
        mTemporary(state->flags & kTbxioSnapTemporary), mWritable(state->flags & kTbxioSnapWritable),
        mKeys(KeyCompare(tuple), KeySorter::Order::kKey, tbxio_snapbuildmemory) {}

  bool Create();
  bool Scan();
  bool Seal();

 private:
  // Logs message `msg` (level 5) with the descriptor's name first and then `args`, as
  // `params` names them, and abandons the index.
  template <class... Args>
  bool Fail(SInt16 msg, const char* params, Args... args) {
    ozlog_log(mLog, kOzLogLevel5, nullptr, -1, -1, msg, params, DescriptorName(mTuple), args...);
    ::Fail(mState, mLog);
    // What was built goes: the next opening would only build it again, and on a full disk
    // it holds the room that opening needs.
    if (mCreated) (void)mState->indexfile->Delete();
    return false;
  }
  bool Index(Str255 key, int32_t start, int32_t end);
  bool Load();
  bool DropDuplicates(KeySorter& duplicates);
  FileControlHandle Fcb() const { return IndexOf(mState); }

  tbxio_state* mState;
  tbxdd_tuple* mTuple;
  ozlog_state* mLog;
  const tstring mSnapName;
  const bool mTemporary;
  const bool mWritable;
  bool mCreated = false;  // the index file is this build's (a temporary one goes at closing)
  alignas(8) SnapSetup mSetup;  // packed: its import options want their own alignment
  KeySorter mKeys;
  TextMapWriter mMap;     // a writable index's text map, written as the text is read
  bool mEndsRecord = true;  // the last record read ended with its delimiter
  int32_t mNumber = 0;    // records read, for messages
  int32_t mInserted = 0;  // keys the tree holds
  uint64_t mDigest = 0;   // the sum of their digests
};

constexpr SInt32 kBuildCacheBytes = SInt32(1) << 20;

bool IndexBuilder::Create() {
  TreeListRecord list{};
  list.count = 1;
  list.trees[0] = TreeControlRecord{0, kIndexItems, kTbxioIdxKeyBytes, kBTNoAddress};
  FileControlHandle fcb = nullptr;
  OSErr err = mTemporary ? InitBTreeFile(*mState->indexfile, &fcb, kIndexBlockSize, kIndexGrowth, &list)
                         : CreateBTreeFile(*mState->indexfile, kTbxioIdxCreator, kTbxioIdxType, 0, &fcb,
                                           kIndexBlockSize, kIndexGrowth, &list, false);
  if (err == memFullErr) return Fail(kMsgTreeListMemory, "ut", &mSnapName);
  if (err) return Fail(kMsgIndexCreate, "utd", &mSnapName, int32_t(err));
  mState->index = reinterpret_cast<Handle>(fcb);
  mCreated = !mTemporary;
  (*fcb)->writeAfterAlloc = 0;
  // A fresh index is written behind: the building word keeps it from being trusted until
  // it is closed whole. Without the memory for it, pages are written at once. The build
  // writes each page once, in order, and reads none back: a small share of the cache holds
  // them until they go out together (every page kept is memory the process touches anew).
  (void)SetBTreeCacheBytes(fcb, std::min<SInt32>(CacheBound(), kBuildCacheBytes));
  (void)SetBTreeWriteBehind(fcb, true);
  mState->flags |= kTbxioSnapIndexed;
  if (mWritable) mState->flags |= kTbxioSnapRecords;
  (*fcb)->clientWords[kTbxioIdxBuilding] = 1;
  (*fcb)->clientWords[kTbxioIdxUnsaved] = 0;
  (*fcb)->clientWords[kTbxioIdxRecords] = mWritable ? 1 : 0;
  (*fcb)->clientWords[kTbxioIdxKeySize] = kTbxioIdxKeyBytes;
  (*fcb)->changed = 1;
  if ((err = WriteFileControl(fcb)) == noErr && !mTemporary) mState->indexfile->FlushVolume();
  if (err) return Fail(kMsgIndexCreate, "utd", &mSnapName, int32_t(err));
  // The text is known by its identity before it is read: a change while it is read makes
  // the next opening build the index again.
  mSetup = SetupOf(mState, mTuple);
  if (!mTemporary && (err = TextIdentity(*mState->snapfile, &mSetup.text)))
    return Fail(kMsgSnapDates, "utd", &mSnapName, int32_t(err));
  if ((err = WriteSetup(fcb, mSetup))) return Fail(kMsgIndexCreate, "utd", &mSnapName, int32_t(err));
  if (mWritable && !mTemporary) (void)mMap.Open(*mState->snapfile);  // without it the write-back reads the text
  return true;
}

// One record of the text with its key: its block when the index holds records, its entry
// in the text map, then its key into the sorter.
bool IndexBuilder::Index(Str255 key, int32_t start, int32_t end) {
  SortEntry e;
  e.address = start;
  e.number = mNumber;
  if (mWritable) {
    std::memset(mState->changed, 0, sizeof mState->changed);
    std::memset(mState->blockheader, 0, sizeof mState->blockheader);
    mState->recordaddress = -1;
    if (OSErr err = tbxio_putrecordtoidx(mState))
      return Fail(kMsgBlockWrite, "utsdd", &mSnapName, key, mNumber, int32_t(err));
    e.address = mState->recordaddress;
    std::memcpy(&e.blockSize, mState->blockheader, sizeof e.blockSize);
  }
  e.mapAt = mMap.Add(e.address, start, end);
  std::memcpy(e.key, key, size_t(key[0]) + 1);
  if (OSErr err = mKeys.Add(e)) return Fail(kMsgKeyInsert, "utsdd", &mSnapName, key, mNumber, int32_t(err));
  return true;
}

// The sorted keys fill the empty tree at once, every page full. A key equal to the one
// before it in key order is a later record's: a duplicate, which the first pass (it counts
// the keys the tree takes) sets apart.
bool IndexBuilder::Load() {
  const BTreeCompareProc compare = KeyCompare(mTuple);
  const Str255 noKey = {0};
  KeySorter duplicates(compare, KeySorter::Order::kNumber, tbxio_snapbuildmemory / 8);
  SInt32 unique = 0;
  SortEntry e, before;
  int r;
  OSErr err = mKeys.Rewind();
  for (bool first = true; err == noErr && (r = mKeys.Next(&e)) == 1; first = false) {
    if (!first && compare(before.key, e.key, kTbxioIdxKeyBytes) == 0) {
      err = duplicates.Add(e);
      continue;
    }
    before = e;
    ++unique;
  }
  if (err == noErr) err = mKeys.Error();
  if (err) return Fail(kMsgKeyInsert, "utsdd", &mSnapName, noKey, mNumber, int32_t(err));
  struct Feed {
    IndexBuilder* build;
    SortEntry last;
    bool first = true;
  } feed{this, {}};
  auto next = [](void* context, char* key, SInt32* address) -> OSErr {
    auto* f = static_cast<Feed*>(context);
    KeySorter& keys = f->build->mKeys;
    const BTreeCompareProc compare = KeyCompare(f->build->mTuple);
    SortEntry e;
    for (;;) {
      const int r = keys.Next(&e);
      if (r != 1) return r == 0 ? OSErr(paramErr) : keys.Error();
      if (f->first || compare(f->last.key, e.key, kTbxioIdxKeyBytes) != 0) break;
    }
    f->first = false;
    f->last = e;
    const KeyBlock block(e.key);
    std::memcpy(key, block.bytes, kTbxioIdxKeyBytes);
    *address = e.address;
    f->build->mDigest += KeyDigest(block.bytes);
    return noErr;
  };
  if ((err = mKeys.Rewind()) == noErr) err = BTreeBulkLoad(Fcb(), 0, unique, next, &feed, compare);
  if (err) return Fail(kMsgKeyInsert, "utsdd", &mSnapName, noKey, mNumber, int32_t(err));
  mInserted = unique;
  return DropDuplicates(duplicates);
}

// The duplicates, in text order: each logged, its text-map entry and (when the index holds
// records) its block given up, since no key of the index reaches them.
bool IndexBuilder::DropDuplicates(KeySorter& duplicates) {
  SortEntry e;
  int r;
  OSErr err = duplicates.Rewind();
  while (err == noErr && (r = duplicates.Next(&e)) == 1) {
    ozlog_log(mLog, kOzLogLevel4, nullptr, -1, -1, kMsgDuplicateKey, "utsd", DescriptorName(mTuple),
              &mSnapName, e.key, e.number);
    mMap.Forget(e.mapAt);
    if (e.blockSize > 0 && (err = RelBytes(Fcb(), e.address, e.blockSize)))
      return Fail(kMsgBlockWrite, "utsdd", &mSnapName, e.key, e.number, int32_t(err));
  }
  if (err == noErr) err = duplicates.Error();
  if (err) {
    const Str255 noKey = {0};
    return Fail(kMsgKeyInsert, "utsdd", &mSnapName, noKey, mNumber, int32_t(err));
  }
  return true;
}

bool IndexBuilder::Scan() {
  auto* ds = static_cast<SnapStream*>(mState->dstream);
  OzTextStream* ts = ds->GetTextStream();
  OzDataRecord& rec = *mState->record;
  rec.init(0);
  if (auto* file = dynamic_cast<OzFileAgentBase*>(mState->agent)) file->ClearLastError();
  ts->clear();
  ts->seekg(0, kOzSeekBeg);
  if (ds->HasHeader()) {
    ++mNumber;
    rec.Read(*ds);
    mEndsRecord = ds->EndOfRecord();
  } else {
    SkipMark(ts);
  }
  int16_t status = kOzRecordOK;
  tstring keyText;
  for (;;) {
    const int32_t position = ts->tellg();
    status = rec.Read(*ds);
    if (status != kOzRecordOK) break;
    ++mNumber;
    mEndsRecord = ds->EndOfRecord();
    const int32_t end = rec.GetPosition() < 0 ? int32_t(mSetup.text.size) : rec.GetPosition();
    Str255 key, shortKey;
    if (!RecordKey(rec, mTuple, key, &keyText)) {
      ShortKey(keyText, shortKey);
      ozlog_log(mLog, kOzLogLevel4, nullptr, -1, -1, kMsgKeyTooLong, "utsdd", DescriptorName(mTuple),
                &mSnapName, shortKey, mNumber, kMaxKeyChars);
      continue;
    }
    if (key[0] == 0) {
      if (KeyWarnsEmpty(mTuple))
        ozlog_log(mLog, kOzLogLevel4, nullptr, -1, -1, kMsgEmptyKey, "utd", DescriptorName(mTuple),
                  &mSnapName, mNumber);
      continue;
    }
    if (!Index(key, position, end)) return false;
  }
  if (!Load()) return false;
  // A read error is never the end of the text: an index without the records after it
  // would answer "no record" for them.
  if (status == kOzRecordEnd && tbx_readerror(mState->agent) != noErr) status = kOzRecordBad;
  if (status != kOzRecordEnd)
    return Fail(SInt16(kMsgRecordStatus + status), "utdd", &mSnapName, mNumber + 1, kTbxioMaxColumns);
  mState->recordaddress = -1;
  mState->curkeyvalid = 0;
  return true;
}

bool IndexBuilder::Seal() {
  FileControlHandle fcb = Fcb();
  OSErr err = noErr;
  if (mInserted == 0) {  // an empty snapshot still gets a tree
    Str255 empty = {0};
    SInt32 address = 0;
    RequestStatus outcome;
    err = IndexRequest(mState, mTuple, kBTInsertUnique, empty, &address, &outcome);
    if (err == noErr) err = IndexRequest(mState, mTuple, kBTDeleteKey, empty, &address, &outcome);
    if (err) return Fail(kMsgKeyInsert, "utsdd", &mSnapName, empty, mNumber, int32_t(err));
  }
  mSetup.keys = mInserted;
  mSetup.keyDigest = mDigest;
  err = WriteSetup(fcb, mSetup);
  if (err == noErr && mState->snapcheck >= 0) {
    SnapCheck check;
    check.marker = kSnapCheckMarker;
    check.value = mState->snapcheck;
    err = Write_Record(fcb, CheckAddress(SetupAddress(fcb)), SInt32(sizeof check), &check);
  }
  if (err) return Fail(kMsgIndexCreate, "utd", &mSnapName, int32_t(err));
  // Complete only now: an index abandoned before this line keeps its building word.
  (*fcb)->clientWords[kTbxioIdxBuilding] = 0;
  (*fcb)->changed = 1;
  if (!mTemporary && (err = WriteHeaderDigest(fcb))) return Fail(kMsgIndexCreate, "utd", &mSnapName, int32_t(err));
  err = CloseBTreeFile(fcb);
  mState->index = nullptr;
  const tstring indexName = FileNameOf(mState->indexfile);
  if (err) return Fail(kMsgIndexReopen, "utd", &indexName, int32_t(err));
  if (!mTemporary) {
    UInt32 created = 0, modified = 0;
    err = mState->snapfile->GetFileTimes(&created, &modified);
    if (err == noErr) err = mState->indexfile->SetFileTimes(created, modified);
    if (err) return Fail(kMsgIndexDates, "utd", &indexName, int32_t(err));
    mState->indexfile->FlushVolume();
  }
  if ((err = OpenIndex(mState))) {
    mState->index = nullptr;
    return Fail(kMsgIndexReopen, "utd", &indexName, int32_t(err));
  }
  if (mMap.Good() && !mMap.Finish(mSetup.text, mInserted, mDigest, mEndsRecord)) RemoveTextMap(*mState->snapfile);
  ResetChanges(mState, mTuple, true);
  return true;
}

// Builds the index from the text. 1 done.
SInt16 BuildIndex(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log) {
  IndexBuilder build(state, tuple, log);
  return build.Create() && build.Scan() && build.Seal() ? 1 : 0;
}

// ---- Kind procedures

SInt16 SnapGetField(tstring* value, int32_t* error, StringPtr, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple) {
  return tbxio_getfieldwithkeysnap(value, error, key, names.field, state, tuple);
}

SInt16 SnapSetField(int32_t* error, StringPtr errtext, const tstring* value, ConstStr255Param key,
                    const tbxio_fieldnames& names, tbxio_state* state, tbxdd_tuple* tuple,
                    SInt16 create, SInt16) {
  return tbxio_setfieldwithkeysnap(nullptr, error, errtext, value, key, names.field, state, tuple,
                                   create);
}

void SnapClose(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log) {
  if ((state->flags & kTbxioSnapIndexed) && state->index) {
    const UInt8 want = kTbxioSnapRecords | kTbxioSnapWriteBack;
    if ((state->flags & want) == want && !(state->flags & kTbxioSnapTemporary) &&
        ClientWord(state, kTbxioIdxUnsaved)) {
      if (tuple && tuple->valid) {
        // A reading session closes on changes an earlier one could not write back: writing
        // them needs the index open for writing, as a writing session has it.
        OSErr err = noErr;
        if (!(state->flags & kTbxioSnapWritable)) {
          CloseIndex(state, log);
          state->flags |= kTbxioSnapWritable;
          if ((err = OpenIndex(state))) {
            const tstring snapName = FileNameOf(state->snapfile);
            ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgWriteOpen, "td", &snapName, int32_t(err));
          }
        }
        if (err == noErr) tbxio_createsnapfromidx(state, tuple, log);
      } else {
        const tstring snapName = FileNameOf(state->snapfile);
        ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNoDescriptor, "t", &snapName);
      }
    }
  }
  CloseIndex(state, log);
  // The text stream and the agent go first: the snapshot's fork closes with them.
  delete state->dstream;
  state->dstream = nullptr;
  delete state->agent;
  state->agent = nullptr;
  if ((state->flags & kTbxioSnapTemporary) && state->indexfile) state->indexfile->Delete();
  state->flags &= UInt8(~(kTbxioSnapIndexed | kTbxioSnapOpen));
  FreeChanges(state);
}

const tbxio_kindprocs kSnapProcs = {SnapGetField, SnapSetField, SnapClose};

}  // namespace

SInt16 tbxio_createstatesnap(tbxio_state** out, const OzFile& snapshot, char** handle,
                             SInt16 extractable, SInt16 writeback, const OzDataImportOptions& options,
                             tbxio_charset charset, tbxdd_tuple* tuple, ozlog_state* log, SInt16 check) {
  *out = nullptr;
  tbxio_setkindprocs(kTbxioSnapshot, &kSnapProcs);
  tbxio_state* state = tbxio_newstate(kTbxioSnapshot, charset);
  if (state) state->snapcheck = check >= 0 && check <= 0xFF ? check : -1;
  SnapStream* ds = state ? new (std::nothrow) SnapStream(options) : nullptr;
  if (!ds) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSnapMemory, "u", DescriptorName(tuple));
    tbxio_deletestate(&state, nullptr, log);
    return 0;
  }
  state->dstream = ds;
  if (handle) {
    state->flags |= kTbxioSnapTemporary;
    state->agent = new (std::nothrow) OzMacHandleStreamAgent(handle);
    state->snapfile = new (std::nothrow) OzFile;
    if (state->snapfile) {
      tstring name;
      name.assign(reinterpret_cast<const unsigned char*>("\16(Memory-based)"));
      state->snapfile->SetFileName(name);
    }
  } else {
    auto* agent = new (std::nothrow) SnapTextAgent(OzTextEncoding(tbxio_charsetencoding(charset)));
    state->agent = agent;
    state->snapfile = new (std::nothrow) OzFile(snapshot);
    if (agent && state->snapfile) {
      Boolean isFolder = false, wasAliased = false;
      OSErr err = state->snapfile->ResolveAliasFile(true, &isFolder, &wasAliased);
      if (err == noErr) err = agent->Open(*state->snapfile);
      if (err) {
        const tstring snapName = FileNameOf(state->snapfile);
        ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSnapOpen, "utd", DescriptorName(tuple),
                  &snapName, int32_t(err));
        tbxio_deletestate(&state, nullptr, log);
        return 0;
      }
      state->flags |= kTbxioSnapOpen;
    }
  }
  state->indexfile = new (std::nothrow) OzFile;
  if (state->agent) ds->CreateTextStream(state->agent, kOzStreamBinary);
  if (!state->agent || !state->snapfile || !state->indexfile || !ds->GetTextStream()) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgSnapMemory, "u", DescriptorName(tuple));
    tbxio_deletestate(&state, nullptr, log);
    return 0;
  }
  if (extractable) state->flags |= kTbxioSnapWritable;
  state->snaplog = log;
  if (!tbxio_createidxfromsnap(state, tuple, log)) {
    tbxio_deletestate(&state, nullptr, log);
    return 0;
  }
  if (writeback) state->flags |= kTbxioSnapWriteBack;
  *out = state;
  return 1;
}

SInt16 tbxio_createidxfromsnap(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log) {
  const tstring snapName = FileNameOf(state->snapfile);
  if (state->flags & kTbxioSnapTemporary) {
    OSErr err = OzFile::MakeTemporaryFile(*state->indexfile, reinterpret_cast<ConstStr255Param>("\12snapshot.x"),
                                          kTbxioIdxCreator, kTbxioIdxType, false);
    if (err) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgTempIndex, "ud", DescriptorName(tuple),
                int32_t(err));
      return 0;
    }
    return BuildIndex(state, tuple, log);
  }
  if (snapName.length() > uint32_t(kMaxSnapshotName)) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgNameTooLong, "utd", DescriptorName(tuple),
              &snapName, kMaxSnapshotName);
    return 0;
  }
  *state->indexfile = *state->snapfile;
  tstring name = snapName;
  tstring ext;
  ext.assign(reinterpret_cast<const unsigned char*>("\2.x"));
  name.append(ext);
  state->indexfile->SetFileName(name);

  // After a roll-back the index is looked for again.
  FSRef indexRef;
  bool indexed = state->indexfile->MakeFSRef(&indexRef) == noErr;
  if (indexed && RollBackIndex(state)) indexed = state->indexfile->MakeFSRef(&indexRef) == noErr;
  const IndexFacts facts = indexed ? ReadIndexFacts(indexRef) : IndexFacts{};
  RemoveLeftovers(*state->snapfile, facts.hasSetup ? facts.setup.pending : SnapIdentity{});
  bool keepAside = false;
  int reuse = ReuseIndex(state, tuple, log, indexed ? &facts : nullptr, &keepAside);
  if (reuse < 0) return 0;
  if (reuse > 0) return 1;
  if (state->indexfile->exists()) {
    OSErr err = keepAside ? KeepIndexAside(*state->indexfile) : state->indexfile->Delete();
    if (err) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgIndexCreate, "utd", DescriptorName(tuple),
                &snapName, int32_t(err));
      return 0;
    }
  }
  return BuildIndex(state, tuple, log);
}

int16_t tbxio_getrecordfromsnap(tbxio_state* state) {
  OzTextStream* ts = state->dstream->GetTextStream();
  ts->clear();
  ts->seekg(state->recordaddress, kOzSeekBeg);
  state->record->init(0);
  return state->record->Read(*state->dstream);
}

namespace {

constexpr SInt16 kDamage = -1;  // FindRecord: the index is damaged

// Finds the record of a lookup key and reads it into the state. kDamage when what the
// index gives is not sound: a page or block that is not one, or a record of another key.
SInt16 FindRecord(tbxio_state* state, tbxdd_tuple* tuple, ConstStr255Param lookup, int32_t* error) {
  SInt32 address = 0;
  RequestStatus outcome;
  OSErr err = IndexRequest(state, tuple, kBTFind, lookup, &address, &outcome);
  if (err == kIndexDamaged) return kDamage;
  if (err) {
    *error = err;
    return kTbxioGetIndexError;
  }
  if (outcome != kBTFound) return kTbxioGetNoRecord;
  state->recordaddress = address;
  if (state->flags & kTbxioSnapRecords) {
    if ((err = tbxio_getrecordfromidx(state))) {
      state->recordaddress = -1;
      if (err == kBlockDamaged) return kDamage;
      *error = err;
      return kTbxioGetIndexError;
    }
  } else {
    int16_t status = tbxio_getrecordfromsnap(state);
    if (status != kOzRecordOK) {
      *error = status;
      state->recordaddress = -1;
      return kTbxioGetReadError;
    }
  }
  // The record must hold the key it was found by; one whose key field was written since
  // (its changed flag) holds what was written.
  if (!(state->changed[KeyColumn(tuple)] & 1) && !RecordHoldsKey(*state->record, tuple, lookup)) {
    state->recordaddress = -1;
    return kDamage;
  }
  return kTbxioGetDone;
}

// An index found damaged while in use is built anew from the text (its unsaved changes
// kept aside), never guessed from.
bool RebuildDamaged(tbxio_state* state, tbxdd_tuple* tuple) {
  ozlog_state* log = state->snaplog;
  const tstring snapName = FileNameOf(state->snapfile), indexName = FileNameOf(state->indexfile);
  ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexOpen, "td", &indexName, int32_t(kIndexDamaged));
  const bool unsaved = state->index && ClientWord(state, kTbxioIdxUnsaved) != 0;
  CloseIndex(state, log);
  state->flags &= UInt8(~(kTbxioSnapIndexed | kTbxioSnapRecords));
  state->curkeyvalid = 0;
  state->recordaddress = -1;
  if (state->flags & kTbxioSnapTemporary) {
    if (state->indexfile->Delete()) return false;
    if (OzFile::MakeTemporaryFile(*state->indexfile, reinterpret_cast<ConstStr255Param>("\12snapshot.x"),
                                  kTbxioIdxCreator, kTbxioIdxType, false))
      return false;
  } else {
    if (unsaved)
      LogKeptAside(state, log);
    OSErr err = unsaved ? KeepIndexAside(*state->indexfile) : state->indexfile->Delete();
    if (err) {
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgIndexCreate, "utd", DescriptorName(tuple),
                &snapName, int32_t(err));
      return false;
    }
  }
  return BuildIndex(state, tuple, log) != 0;
}

// Writes the state's record into its block and the key that leads there; the writes of one
// field are one journaled update of the index.
SInt16 WriteRecord(tbxio_state* state, tbxdd_tuple* tuple, ConstStr255Param lookup, bool isNew,
                   int32_t* error) {
  const int32_t oldAddress = state->recordaddress;
  OSErr err = tbxio_putrecordtoidx(state);
  if (err) {
    *error = err;
    state->curkeyvalid = 0;
    return kTbxioSetIndexError;
  }
  FileControlHandle fcb = IndexOf(state);
  if (ClientWord(state, kTbxioIdxUnsaved) == 0) {
    SetClientWord(state, kTbxioIdxUnsaved, 1);
    (*fcb)->changed = 1;
    // On the disk before any changed block can be.
    if ((err = WriteFileControl(fcb)) || (err = SyncIndex(state))) {
      *error = err;
      return kTbxioSetIndexError;
    }
  }
  RequestStatus outcome;
  SInt32 address = state->recordaddress;
  if (isNew) {
    err = IndexRequest(state, tuple, kBTInsertUnique, lookup, &address, &outcome);
    if (err || outcome != kBTInserted) {
      *error = err;
      return kTbxioSetIndexError;
    }
    SnapSetup setup;
    err = ReadSetup(fcb, &setup);
    ++setup.keys;
    setup.keyDigest += KeyDigest(KeyBlock(lookup).bytes);
    if (err == noErr) err = WriteSetup(fcb, setup);
    *error = err;
    return err ? kTbxioSetIndexError : kTbxioSetDone;
  }
  if (oldAddress == state->recordaddress) return kTbxioSetDone;
  SInt32 deleted = oldAddress;
  err = IndexRequest(state, tuple, kBTDeleteKey, lookup, &deleted, &outcome);
  if (err || outcome != kBTDeleted) {
    *error = err;
    return kTbxioSetIndexError;
  }
  err = IndexRequest(state, tuple, kBTInsertUnique, lookup, &address, &outcome);
  if (err || outcome != kBTInserted) {
    *error = err;
    return kTbxioSetIndexError;
  }
  return kTbxioSetDone;
}

// A write that failed half way is undone from the journal: the index is closed without
// another write, put back as it was before the write and opened again.
void UndoWrite(tbxio_state* state) {
  FileControlHandle fcb = IndexOf(state);
  const SInt16 refNum = (*fcb)->refNum;
  DisposeFileControl(fcb);  // keeps the journal of the open update
  if (refNum) FSClose(refNum);
  state->index = nullptr;
  state->curkeyvalid = 0;
  state->recordaddress = -1;
  RollBackIndex(state);
  if (OpenIndex(state)) {
    state->index = nullptr;
    state->flags &= UInt8(~(kTbxioSnapIndexed | kTbxioSnapRecords));
  }
}

// The record of a lookup key (LookupKey's form) in the state: the one it holds when it is
// that key's, else found. A get answer.
SInt16 CurrentRecord(tbxio_state* state, tbxdd_tuple* tuple, ConstStr255Param lookup, int32_t* error) {
  if (!state->index || !(state->flags & kTbxioSnapIndexed)) return kTbxioGetIndexError;
  if (state->curkeyvalid && std::memcmp(state->curkey, lookup, size_t(lookup[0]) + 1) == 0) return kTbxioGetDone;
  state->curkeyvalid = 0;
  SInt16 r = FindRecord(state, tuple, lookup, error);
  if (r == kDamage) {
    r = RebuildDamaged(state, tuple) ? FindRecord(state, tuple, lookup, error) : kDamage;
    if (r == kDamage) {
      *error = kIndexDamaged;
      return kTbxioGetIndexError;
    }
  }
  if (r != kTbxioGetDone) return r;
  std::memcpy(state->curkey, lookup, size_t(lookup[0]) + 1);
  state->curkeyvalid = 1;
  return kTbxioGetDone;
}

// A value set is held as the text will read it back, in the text's encoding: when the text
// has not been read yet (an index reused), its mark or zero bytes are looked at first.
// Every read of the text seeks first, so the position this leaves does not matter.
void KnowTextEncoding(tbxio_state* state) {
  OzTextStream* ts = state->dstream->GetTextStream();
  if (!ts || !ts->IsDetecting()) return;
  ts->clear();
  ts->seekg(0, kOzSeekBeg);
  SkipMark(ts);
}

}  // namespace

SInt16 tbxio_getfieldwithkeysnap(tstring* value, int32_t* error, ConstStr255Param key, int32_t field,
                                 tbxio_state* state, tbxdd_tuple* tuple) {
  *error = 0;
  if (!state->index || !(state->flags & kTbxioSnapIndexed)) return kTbxioGetIndexError;
  if (key[0] > kMaxKeyChars) return kTbxioGetNoRecord;
  Str255 lookup;
  LookupKey(key, tuple, lookup);
  if (SInt16 r = CurrentRecord(state, tuple, lookup, error)) return r;
  const OzDataRecord& rec = *state->record;
  int32_t column = tuple && field >= 0 ? tuple->fields[field].column : -1;
  value->clear();
  if (column >= 0 && column < rec.size()) value->assign(rec[column]);
  return kTbxioGetDone;
}

SInt16 tbxio_setfieldwithkeysnap(SInt16*, int32_t* error, StringPtr, const tstring* value,
                                 ConstStr255Param key, int32_t field, tbxio_state* state,
                                 tbxdd_tuple* tuple, SInt16 create) {
  *error = 0;
  if (!(state->flags & kTbxioSnapWritable) || !(state->flags & kTbxioSnapRecords))
    return kTbxioSetNotWritable;
  if (key[0] > kMaxKeyChars) return kTbxioSetNoRecord;
  int32_t column = tuple && field >= 0 ? tuple->fields[field].column : -1;
  if (column < 0 || column >= kTbxioMaxColumns) return kTbxioSetIndexError;
  Str255 lookup;
  LookupKey(key, tuple, lookup);
  int32_t readError = 0;
  SInt16 r = CurrentRecord(state, tuple, lookup, &readError);
  KnowTextEncoding(state);
  OzDataRecord& rec = *state->record;
  bool isNew = false;
  if (r == kTbxioGetNoRecord) {
    // A record of an empty key is never indexed when the snapshot opens again: made, it
    // would take what every keyless link writes and then be lost.
    if (!create || lookup[0] == 0) return kTbxioSetNoRecord;
    isNew = true;
    int32_t keyColumn = KeyColumn(tuple);
    rec.init(0);
    if (!rec.resize(keyColumn + 1)) return kTbxioSetIndexError;
    tstring keyText(lookup);
    rec[keyColumn].assign(keyText);
    if (rec[keyColumn].length() != keyText.length()) return kTbxioSetIndexError;
    // A key the text cannot hold as it is (a TAB, a control character) would read back as
    // another key once written: the record would be lost under its own.
    if (!state->dstream->AsReadBack(rec[keyColumn]) || !RecordHoldsKey(rec, tuple, lookup))
      return kTbxioSetIndexError;
    std::memset(state->changed, 0, sizeof state->changed);
    std::memset(state->blockheader, 0, sizeof state->blockheader);
    state->recordaddress = -1;
    std::memcpy(state->curkey, lookup, size_t(lookup[0]) + 1);
    state->curkeyvalid = 1;
  } else if (r != kTbxioGetDone) {
    *error = readError;
    return kTbxioSetIndexError;
  }
  // A value the record holds already is no change: an update of the data that edits nothing
  // leaves the snapshot's text as it was, byte for byte.
  if (!isNew && column < int32_t(rec.size())) {
    tstring same(*value);
    if (same.length() == value->length() && state->dstream->AsReadBack(same) && same == rec[column])
      return kTbxioSetDone;
  }
  if (rec.size() < column + 1 && !rec.resize(column + 1)) return kTbxioSetIndexError;
  // The index holds the value as the text will: what the text cannot hold as it is (a
  // delimiter in an unquoted field, a control character, a character its encoding lacks)
  // would otherwise read otherwise from the index than from the text once written back.
  rec[column].assign(*value);
  if (rec[column].length() != value->length() || !state->dstream->AsReadBack(rec[column]))
    return kTbxioSetIndexError;
  state->changed[column] = 1;
  // A record that still fits its block, in an index that already knows it holds changes, is
  // one write: it needs no update of its own.
  if (!isNew && ClientWord(state, kTbxioIdxUnsaved) != 0) {
    const SInt32 at = state->recordaddress;
    bool inPlace = false;
    const OSErr err = PutRecordInPlace(state, &inPlace);
    if (inPlace && err) {
      *error = err;
      UndoWrite(state);
      return kTbxioSetIndexError;
    }
    if (inPlace) {
      NoteChange(state, lookup, at, at);
      return kTbxioSetDone;
    }
  }
  FileControlHandle fcb = IndexOf(state);
  const bool journaled = BeginBTreeUpdate(fcb) == noErr;
  const SInt32 before = isNew ? -1 : state->recordaddress;
  const SInt16 r2 = WriteRecord(state, tuple, lookup, isNew, error);
  // A write is noted once it is in the index for good: one undone leaves its block's
  // address pointing at what the journal put back.
  if (r2 == kTbxioSetDone && journaled) {
    if (OSErr err = CommitBTreeUpdate(fcb)) {
      *error = err;
      UndoWrite(state);
      return kTbxioSetIndexError;
    }
  }
  if (r2 == kTbxioSetDone) NoteChange(state, lookup, before, state->recordaddress);
  if (r2 == kTbxioSetDone || !journaled) return r2;
  UndoWrite(state);
  return r2;
}

OSErr tbxio_checkindex(const OzFile& file, const tbxdd_tuple* tuple, BTreeCheckReport* report) {
  // The index lies beside the snapshot an alias leads to, as an opening finds it.
  OzFile snapshot(file);
  Boolean isFolder = false, wasAliased = false;
  OSErr err = snapshot.ResolveAliasFile(true, &isFolder, &wasAliased);
  if (err) return err;
  OzFile index(snapshot);
  tstring name = FileNameOf(&snapshot);
  name.append(".x", 2);
  index.SetFileName(name);
  FileControlHandle fcb = nullptr;
  err = OpenBTreeFile(index, kOzPermRead, &fcb);
  if (err) return err;
  uint64_t digest = 0;
  err = CheckIndexOf(fcb, snapshot, tuple, report, &digest);
  // The keys must add up to what the set-up counted: a key lost, gained or renamed in place
  // leaves the tree in order.
  SnapSetup setup;
  if (err == noErr && (*fcb)->treeCount == 1 && ReadSetup(fcb, &setup) == noErr &&
      setup.marker == kSnapSetupMarker && (report->items != setup.keys || digest != setup.keyDigest)) {
    std::snprintf(report->fault, sizeof report->fault, "the tree's %d keys are not the %d the index counted",
                  int(report->items), int(setup.keys));
    err = kIndexDamaged;
  }
  const OSErr closeErr = CloseBTreeFile(fcb);
  return err ? err : closeErr;
}
