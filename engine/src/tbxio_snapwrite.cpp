// Writing a snapshot back from its index.
//
// The new text is the old one with every changed record replaced by its copy from the
// index (padded to the descriptor's field count), every other record (unchanged, or never
// indexed: a header row, duplicates, empty or too long keys) kept byte for byte, and
// records created since appended at the end. It is written to a new file beside the snapshot and put in its
// place in one rename only once it is complete, so a failure leaves the snapshot as it was.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/LargeBlock.h"
#include "oz/OzFileStreamAgent.h"
#include "engine_internal.h"
#include "tbxio_snapinternal.h"

using namespace tbxsnap;

namespace {

constexpr int32_t kSiblingNameRoom = 240;
constexpr int kMaxSiblings = 100;
constexpr OSType kTextType = OzFourCC("TEXT");
constexpr SInt32 kWriteBackCacheBytes = SInt32(4) << 20;

// "<snapshot>.new", then "<snapshot>.new1" and on: the names a replacement text may have.
OzFile Replacement(const OzFile& file, int i) {
  tstring name = FileNameOf(&file);
  if (name.length() > uint32_t(kSiblingNameRoom)) name.resize(kSiblingNameRoom);
  name.append(".new", 4);
  if (i) {
    char digits[4];
    int n = std::snprintf(digits, sizeof digits, "%d", i);
    name.append(digits, uint32_t(n));
  }
  OzFile out(file);
  out.SetFileName(name);
  return out;
}

// A replacement text this system made (an interrupted write-back leaves one behind).
bool IsOurReplacement(const OzFile& file) {
  FSRef ref;
  FSCatalogInfo info;
  if (file.MakeFSRef(&ref) != noErr ||
      FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, &info, nullptr, nullptr, nullptr) != noErr)
    return false;
  FileInfo finder;
  std::memcpy(&finder, info.finderInfo, sizeof finder);
  return finder.fileType == kTextType && finder.fileCreator == kTbxioIdxCreator;
}


OSErr FinderInfoOf(const OzFile& file, FSCatalogInfo* info) {
  FSRef ref;
  OSErr err = file.MakeFSRef(&ref);
  if (err == noErr)
    err = FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo | kFSCatInfoPermissions, info, nullptr, nullptr, nullptr);
  return err;
}

OSErr PosixPath(const OzFile& file, std::string* out) {
  FSRef ref;
  UInt8 path[4096];
  OSErr err = file.MakeFSRef(&ref);
  if (err == noErr) err = FSRefMakePath(&ref, path, sizeof path);
  if (err == noErr) *out = reinterpret_cast<const char*>(path);
  return err;
}

// The replacement takes the target's mode and (where allowed) owner.
OSErr TakeMode(const OzFile& target, const OzFile& replacement) {
  FSCatalogInfo info;
  FSRef newRef;
  OSErr err = FinderInfoOf(target, &info);
  if (err == noErr) err = replacement.MakeFSRef(&newRef);
  if (err == noErr) err = FSSetCatalogInfo(&newRef, kFSCatInfoPermissions, &info);
  std::string path;
  if (err == noErr) err = PosixPath(replacement, &path);
  if (err) return err;
  // Only the superuser may give a file away; a file of another owner is then ours.
  if (::chown(path.c_str(), uid_t(info.permissions[0]), gid_t(info.permissions[1])) != 0 &&
      errno != EPERM)
    return ioErr;
  return noErr;
}

// The replacement takes the target's type and creator: from then on it is known for ours
// by the identity the index was told (AnnounceNewText), no longer by its creator.
OSErr TakeFinderInfo(const OzFile& target, const OzFile& replacement) {
  FSCatalogInfo info;
  FSRef newRef;
  OSErr err = FinderInfoOf(target, &info);
  if (err == noErr) err = replacement.MakeFSRef(&newRef);
  if (err == noErr) err = FSSetCatalogInfo(&newRef, kFSCatInfoFinderInfo, &info);
  return err;
}

// Puts `replacement` in the place of `target` in one step: the target's path holds the
// old text or the new, never nothing.
OSErr ReplaceFile(const OzFile& target, const OzFile& replacement) {
  std::string from, to;
  OSErr err = PosixPath(replacement, &from);
  if (err == noErr) err = PosixPath(target, &to);
  if (err) return err;
  return ::rename(from.c_str(), to.c_str()) == 0 ? OSErr(noErr) : OSErr(ioErr);
}

// The new text's bytes, gathered in one large buffer that goes to the file when it is full
// and at the end: the records written and the runs copied from the old text alike, so that a
// write-back makes a few large writes whatever it changes. The digest of the text is taken
// as it goes out, so that announcing it costs no second reading.
class TextOut : public OzStreamAgent {
 public:
  explicit TextOut(OzTextEncoding encoding) : OzStreamAgent(encoding) {}
  ~TextOut() override { Close(); }
  // `buffer`: kBufferBytes the text goes out through.
  OSErr Open(const OzFile& file, char* buffer) {
    mBuffer = buffer;
    OSErr err = file.OpenDF(kOzPermWrite, mRefNum);
    if (err == noErr) err = SetEOF(mRefNum, 0);
    setp(mBuffer, mBuffer + kBufferBytes);
    return mError = err;
  }
  static constexpr size_t kBufferBytes = size_t(1) << 20;
  int32_t overflow(int32_t c) override {
    if (!Flush()) return -1;
    if (c != -1) *mPutNext++ = char(c);
    return c;
  }
  // Only where the text stands can be asked: it is never read nor moved back.
  int32_t xseekoff(int32_t offset, uint16_t origin) override {
    return offset == 0 && origin == kOzSeekCur && mError == noErr ? Position() : -1;
  }
  bool Put(const char* bytes, size_t n) {
    while (n && mError == noErr) {
      if (mPutNext == mPutEnd && !Flush()) break;
      const size_t k = std::min(n, size_t(mPutEnd - mPutNext));
      std::memcpy(mPutNext, bytes, k);
      mPutNext += k;
      bytes += k;
      n -= k;
    }
    return mError == noErr;
  }
  int32_t Position() const { return int32_t(mWritten + (mPutNext - mPutStart)); }
  OSErr Error() const { return mError; }
  // The digest (TextDigest's) of what the file holds once it is closed without an error.
  uint64_t Digest() const { return mDigest.Final(); }
  // Writes what is pending, syncs it and closes the fork: the first error of the whole text.
  OSErr Close() {
    if (!mRefNum) return mError;
    Flush();
    // On the disk before it takes the old text's place: a volume's flush writes out only
    // the forks still open, and this one is closed before the rename.
    if (mError == noErr) mError = FSFlushFork(mRefNum);
    const OSErr err = FSClose(mRefNum);
    mRefNum = 0;
    if (mError == noErr) mError = err;
    return mError;
  }

 private:
  bool Flush() {
    if (mError != noErr || !mRefNum) return false;
    const ByteCount pending = ByteCount(mPutNext - mPutStart);
    ByteCount written = 0;
    mDigest.Add(mPutStart, pending);
    if (pending) mError = FSWriteFork(mRefNum, fsFromStart, mWritten, pending, mPutStart, &written);
    if (mError == noErr && written != pending) mError = ioErr;
    mWritten += SInt64(written);
    setp(mBuffer, mBuffer + kBufferBytes);
    return mError == noErr;
  }
  char* mBuffer = nullptr;
  WideDigest64 mDigest;
  SInt16 mRefNum = 0;
  SInt64 mWritten = 0;
  OSErr mError = noErr;
};

// The old text as the write-back copies it, front to back, through a window of 1 MB; and,
// as a stream agent, as the records the text map names are read from it to check the map,
// so that a text no larger than the window is read once for both.
class TextSource : public OzStreamAgent {
 public:
  ~TextSource() override { Close(); }
  OSErr Open(const OzFile& file, SInt32* length) {
    OSErr err = file.OpenDF(kOzPermRead, mRefNum);
    if (err == noErr) err = GetEOF(mRefNum, length);
    if (err == noErr) mLength = *length;
    return err;
  }
  // `window`: kWindowBytes the text is read through, before it is read.
  void SetWindow(char* window) { mWindow = window; }
  // Copies bytes [from, to) to `out`.
  bool CopyTo(TextOut& out, int32_t from, int32_t to) {
    while (from < to) {
      if ((from < mAt || from >= mAt + mValid) && !Load(from)) return false;
      const int32_t k = std::min(to, mAt + mValid) - from;
      if (!out.Put(mWindow + (from - mAt), size_t(k))) return false;
      from += k;
    }
    return true;
  }
  // Reads bytes [at, at + n) into `out`.
  bool Bytes(int32_t at, char* out, int32_t n) {
    for (int32_t done = 0; done < n;) {
      const int32_t from = at + done;
      if ((from < mAt || from >= mAt + mValid) && !Load(from)) return false;
      const int32_t k = std::min(n - done, mAt + mValid - from);
      std::memcpy(out + done, mWindow + (from - mAt), size_t(k));
      done += k;
    }
    return true;
  }
  void Close() {
    if (mRefNum) FSClose(mRefNum);
    mRefNum = 0;
    mAt = mValid = mPos = 0;
    setg(nullptr, nullptr, nullptr);
  }
  static constexpr size_t kWindowBytes = size_t(1) << 20;

  int32_t underflow() override {
    if (mGetNext < mGetEnd) return int32_t(UInt8(*mGetNext));
    const int32_t pos = Position();
    mReadFailed = 0;
    if ((pos < mAt || pos >= mAt + mValid) && (pos >= mLength || !Load(pos))) {
      mPos = pos;
      return -1;
    }
    setg(mWindow, mWindow + (pos - mAt), mWindow + mValid);
    return int32_t(UInt8(*mGetNext));
  }
  int32_t xseekoff(int32_t offset, uint16_t origin) override {
    const int64_t target = int64_t(origin == kOzSeekCur ? Position() : origin == kOzSeekEnd ? mLength : 0) + offset;
    if (!mRefNum || target < 0 || target > 0x7FFFFFFF) return -1;
    mPos = int32_t(target);
    setg(nullptr, nullptr, nullptr);
    return mPos;
  }

 private:
  int32_t Position() const { return mGetStart ? mAt + int32_t(mGetNext - mGetStart) : mPos; }
  // A window holding `at`, read from `at` on; a text no longer than the window is read whole,
  // so that it is read once whatever asks first (the map's check reads a record in the
  // middle, the copy then starts at 0). False on an error or at the end.
  bool Load(int32_t at) {
    mPos = Position();
    setg(nullptr, nullptr, nullptr);
    const int32_t from = mLength <= int32_t(kWindowBytes) ? 0 : at;
    ByteCount n = 0;
    const OSErr err = FSReadFork(mRefNum, fsFromStart, from, kWindowBytes, mWindow, &n);
    if (err != noErr && err != eofErr) mReadFailed = 1;
    if ((err != noErr && err != eofErr) || SInt64(from) + SInt64(n) <= at) return false;
    mAt = from;
    mValid = int32_t(n);
    return true;
  }
  char* mWindow = nullptr;
  SInt16 mRefNum = 0;
  int32_t mLength = 0;
  int32_t mAt = 0, mValid = 0;
  int32_t mPos = 0;  // the position while no window is in the get area
};

bool AnyChanged(const tbxio_state* state) {
  for (int32_t i = 0; i < kTbxioMaxColumns; ++i)
    if (state->changed[i] & 1) return true;
  return false;
}

// The blocks a write-back reads lie mostly in their records' text order (an
// index is built in it): those of the next stretch of the index from block(i) on are read
// ahead together, so that blocks close to one another come in one read rather than one by
// one. The index of the first not read ahead.
// What is read ahead of each block: its header and the text of a short record.
constexpr SInt32 kRecordBytes = 128;
template <typename BlockOf>
size_t ReadAhead(FileControlHandle fcb, size_t i, size_t n, BlockOf block) {
  constexpr SInt32 kStretch = 256 << 10;
  constexpr size_t kMost = 256;
  SInt32 at[kMost];
  size_t j = i, k = 0;
  for (; j < n && k < kMost; ++j) {
    const SInt32 a = block(j);
    if (a < 0) continue;  // not to be read
    if (k && (a < at[k - 1] || SInt64(a) - at[0] > kStretch)) break;
    at[k++] = a;
  }
  if (k > 1) (void)PrefetchBTreeBlocks(fcb, at, SInt32(k), kRecordBytes);
  return std::max(j, i + 1);
}

// One write-back, step by step: the new text is written beside the snapshot, then put in
// its place in one rename, with the index told first what text is coming, so that a
// process killed at any point leaves the old text and its unsaved index, or the new text
// and an index that knows its changes are written.
struct Writer {
  tbxio_state* state;
  tbxdd_tuple* tuple;
  ozlog_state* log;
  SnapStream* ds;
  tstring snapName, indexName;
  OzFile temp;
  // Both texts' buffers in one large block (or, for a small text or without one, apart),
  // kept past the streams.
  struct Buffers {
    void* large = nullptr;
    std::unique_ptr<char[]> out, in;
    ~Buffers() { DisposeLargeBlock(large); }
    bool Make(bool small) {
      static_assert(TextOut::kBufferBytes + TextSource::kWindowBytes <= kLargeBlockBytes);
      if (!small && (large = NewLargeBlock())) return true;
      out.reset(new (std::nothrow) char[TextOut::kBufferBytes]);
      in.reset(new (std::nothrow) char[TextSource::kWindowBytes]);
      return out && in;
    }
    char* Out() { return large ? static_cast<char*>(large) : out.get(); }
    char* In() { return large ? static_cast<char*>(large) + TextOut::kBufferBytes : in.get(); }
  } buffers;
  TextOut agent;             // the new text
  TextSource raw;            // the original text, copied from as it is
  OzDelimitedTextStream* out = nullptr;
  SInt32 textLength = 0;

  int32_t number = 0;  // records of the original text
  SInt16 failMsg = 0;
  int32_t failError = 0;
  Str255 failKey = {0};
  bool endsRecord = true;               // the text written so far ends with a record delimiter
  // Every change the index holds is among these keys: only their records are looked up.
  tbxsnap_changes* changes = nullptr;

  // A record the text map found for a key written in this session.
  // (Small: a write-back may replace a tenth of a million records.)
  struct Replaced {
    uint32_t change;                  // its key's place among the changes
    SInt32 before;                    // its block when the session began (the map's address)
    SInt32 now;                       // its block after the session's last write of it
    int32_t start = -1, end = -1;     // its bytes in the original text
    int32_t newStart = 0, newEnd = 0;  // and in the new one
    SInt32 address = -1;              // its block now
  };
  TextMapReader map;
  bool mapped = false;              // the records to replace came from the text map
  std::vector<Replaced> replaced;   // in text order
  std::vector<TextMapEntry> appended;  // records created since, as the new text holds them

  Writer(tbxio_state* s, tbxdd_tuple* t, ozlog_state* l)
      : state(s), tuple(t), log(l), ds(static_cast<SnapStream*>(s->dstream)),
        snapName(FileNameOf(s->snapfile)), indexName(FileNameOf(s->indexfile)),
        agent(OzTextEncoding(tbxio_charsetencoding(s->charset))) {}
  ~Writer() { delete out; }

  bool Good() {
    OzTextStream* ts = out->GetTextStream();
    return ts && ts->good() && agent.Error() == noErr;
  }
  void Failed(SInt16 msg, int32_t error = 0) {
    if (!failMsg) {
      failMsg = msg;
      failError = error;
    }
  }

  // The new text's file "<snapshot>.new" (a leftover of ours is replaced) and both streams.
  OSErr Open() {
    OSErr err = tbxsnap::FreeReplacementName(*state->snapfile, &temp);
    if (err == noErr) err = temp.Create(kTbxioIdxCreator, kTextType, 0);
    if (err) return err;
    // A text of less than half the window touches only a few of the buffers' pages: a large
    // page would be cleared whole for it at its first touch.
    err = raw.Open(*state->snapfile, &textLength);
    if (err == noErr) err = buffers.Make(textLength < SInt32(TextSource::kWindowBytes / 2)) ? OSErr(noErr) : OSErr(memFullErr);
    if (err == noErr) {
      raw.SetWindow(buffers.In());
      err = agent.Open(temp, buffers.Out());
    }
    if (err == noErr) {
      out = new (std::nothrow) OzDelimitedTextStream(ds->GetOptions(), &agent);
      if (!out || !out->GetTextStream()) err = memFullErr;
    }
    if (err) {
      agent.Close();
      raw.Close();
      temp.Delete();
    }
    return err;
  }

  // Whether the block at `address` holds the record of `key` (read into the state's record):
  // from the bytes the session's last write of the key put there when they were kept (null:
  // read from the block).
  bool BlockHolds(SInt32 address, ConstStr255Param key, const char* kept = nullptr, int32_t keptCount = 0) {
    if (address < 0) return false;
    state->recordaddress = address;
    return (kept ? RecordFromBlockBytes(state, address, kept, keptCount) : tbxio_getrecordfromidx(state)) == noErr &&
           RecordHoldsKey(*state->record, tuple, key);
  }

  // The copy of a record from the index into the state's record.
  bool ReadBlock(SInt32 address, ConstStr255Param key) {
    state->recordaddress = address;
    OSErr err = tbxio_getrecordfromidx(state);
    if (err) {
      Failed(kMsgWriteBlock, err);
      std::memcpy(failKey, key, size_t(key[0]) + 1);
    }
    return err == noErr;
  }

  // Whether the old text's record that ends at `end` ends with CR LF, which the reader takes
  // as one record delimiter CR: its record written anew keeps the LF, so that the text's
  // lines end as they did (records copied as they were keep theirs).
  bool EndsWithCRLF(int32_t end) {
    if (out->GetOptions().mRecordDelimiter != '\r') return false;
    const OzTextEncoding e = ds->GetTextStream()->GetEncoding();
    const bool utf16 = e == kOzTextEncodingUTF16LE || e == kOzTextEncodingUTF16BE;
    const bool utf32 = e == kOzTextEncodingUTF32LE || e == kOzTextEncodingUTF32BE;
    const int32_t w = utf16 ? 2 : utf32 ? 4 : 1;
    const int32_t low = e == kOzTextEncodingUTF16BE || e == kOzTextEncodingUTF32BE ? w - 1 : 0;
    char found[8] = {}, crlf[8] = {};
    crlf[low] = '\r';
    crlf[w + low] = '\n';
    return end >= 2 * w && raw.Bytes(end - 2 * w, found, 2 * w) && std::memcmp(found, crlf, size_t(2 * w)) == 0;
  }

  // Writes the current record of the state with its delimiter (and an LF after it when
  // `crlf`): padded to the descriptor's field count, and with the repeat separator where the
  // value holds U+200B (as it was read).
  bool PutRecord(bool crlf) {
    OzDataRecord& rec = *state->record;
    if (tuple && rec.size() < tuple->fieldcount && !rec.resize(tuple->fieldcount)) return false;
    const int32_t repeat = out->GetOptions().mRepeatSeparator;
    if (repeat > 0 && repeat <= 0xFFFF)
      for (int32_t i = 0; i < rec.size(); ++i)
        for (UniChar& u : rec[i])
          if (u == kOzRepeatMark) u = UniChar(repeat);
    state->curkeyvalid = 0;  // the record in memory is no longer the block's
    rec.Write(*out);
    if (crlf) out->GetTextStream()->put('\n');
    return Good();
  }

  // The original text in its order: what nobody changed is copied byte for byte, a record
  // whose block carries a changed flag is written from the index.
  void CopyOriginal(std::set<std::string, KeyLess>& done) {
    OzTextStream* ts = ds->GetTextStream();
    ts->clear();
    ts->seekg(0, kOzSeekBeg);
    if (auto* file = dynamic_cast<OzFileAgentBase*>(state->agent)) file->ClearLastError();
    OzDataRecord original;
    original.init(0);
    int32_t copied = 0;
    if (ds->HasHeader()) {
      ++number;
      original.Read(*ds);
      int32_t end = original.GetPosition() < 0 ? textLength : original.GetPosition();
      if (!raw.CopyTo(agent, 0, end)) Failed(kMsgWriteTraversal);
      endsRecord = ds->EndOfRecord();
      copied = end;
    } else {
      SkipMark(ts);
      copied = ts->tellg() < 0 ? 0 : ts->tellg();
      if (!raw.CopyTo(agent, 0, copied)) Failed(kMsgWriteTraversal);
    }
    // The text read so far told the reader its encoding (a mark, or zero bytes): records
    // written go out in it, beside the records copied as they were.
    out->GetTextStream()->SetEncoding(ts->GetEncoding(), false);
    tstring keyText;
    int32_t runFrom = -1;  // the records copied as they are not yet written, from here to `copied`
    auto flushRun = [&] {
      const bool ok = runFrom < 0 || raw.CopyTo(agent, runFrom, copied);
      runFrom = -1;
      return ok;
    };
    while (!failMsg) {
      const int32_t start = copied;
      int16_t status = original.Read(*ds);
      if (status == kOzRecordEnd && tbx_readerror(state->agent) != noErr) status = kOzRecordBad;
      if (status == kOzRecordEnd) break;
      ++number;
      if (status != kOzRecordOK) {
        Failed(kMsgWriteTraversal, status);
        break;
      }
      const int32_t end = original.GetPosition() < 0 ? textLength : original.GetPosition();
      Str255 key;
      bool fromIndex = false;
      if (RecordKey(original, tuple, key, &keyText) && key[0] &&
          (!changes || changes->Contains(key)) && !done.count(KeyString(key))) {
        SInt32 address = 0;
        RequestStatus outcome;
        OSErr err = IndexRequest(state, tuple, kBTFind, key, &address, &outcome);
        if (err) {
          Failed(kMsgWriteTraversal, err);
          break;
        }
        if (outcome == kBTFound) {
          if (!ReadBlock(address, key)) break;
          done.insert(KeyString(key));
          fromIndex = AnyChanged(state);
        }
      }
      if (fromIndex) {
        if (!flushRun() || !PutRecord(EndsWithCRLF(end))) {
          Failed(kMsgWriteTraversal);
          break;
        }
        endsRecord = true;
      } else {
        if (runFrom < 0) runFrom = start;
        endsRecord = ds->EndOfRecord();
      }
      copied = end;
      if (end >= textLength) break;
    }
    if (!failMsg && !flushRun()) Failed(kMsgWriteTraversal);
  }

  // What the records a few places after replaced[i] will read of the changes, asked for
  // ahead of them.
  void Prefetch(size_t i) const {
    constexpr size_t kEntryAhead = 16, kBytesAhead = 8;
    if (i + kEntryAhead < replaced.size()) changes->PrefetchEntry(replaced[i + kEntryAhead].change);
    if (i + kBytesAhead < replaced.size()) changes->PrefetchBytes(replaced[i + kBytesAhead].change);
  }

  // Where the new text stands: what the agent holds goes out first. -1 on a failure.
  int32_t OutPosition() { return agent.Error() == noErr ? agent.Position() : -1; }

  // The records the session's changes replace, found through the text map rather than by
  // reading the text: each the map names must be the record of its key, ending where the
  // map says. False (nothing written yet) when the map cannot be trusted for this text and
  // index; the text is then read record by record.
  bool FindByMap() {
    SnapIdentity text;
    SnapSetup setup;
    if (!changes || changes->startKeys < 0 || TextIdentity(*state->snapfile, &text) ||
        text.size != uint64_t(textLength) || ReadSetup(IndexOf(state), &setup) || !(setup.text == text) ||
        !map.Open(*state->snapfile, text, changes->startKeys, changes->startDigest))
      return false;
    for (size_t i = 0; i < changes->size(); ++i) {
      const tbxsnap_changes::Written at = changes->At(i);
      if (at.before != -1) replaced.push_back(Replaced{uint32_t(i), at.before, at.now});  // else appended
    }
    // By the block the map knows each by, to find them as the map goes by: each block (made
    // to sort as unsigned) above its record's place in `replaced`, in one word.
    std::vector<uint64_t> byBlock(replaced.size());
    for (size_t i = 0; i < replaced.size(); ++i)
      byBlock[i] = uint64_t(uint32_t(replaced[i].before) ^ 0x80000000u) << 32 | i;
    std::sort(byBlock.begin(), byBlock.end());
    auto blockOf = [](uint64_t w) { return SInt32(uint32_t(w >> 32) ^ 0x80000000u); };
    for (size_t i = 1; i < byBlock.size(); ++i)
      if (blockOf(byBlock[i - 1]) == blockOf(byBlock[i])) return false;
    // Most of the map's records were not written: a bit per 512 bytes of the index tells
    // them at once, and only the others are looked for among the writes.
    const bool filter = !byBlock.empty() && blockOf(byBlock.front()) >= 0;
    const SInt32 last = filter ? blockOf(byBlock.back()) : -1;
    std::vector<uint64_t> near(filter ? size_t(last >> 9) / 64 + 1 : 0);
    for (const Replaced& x : replaced)
      if (filter) near[size_t(x.before >> 9) / 64] |= uint64_t(1) << ((x.before >> 9) % 64);
    const TextMapEntry* run;
    size_t count;
    int r;
    // The records found, in the order the map gives them: the text's.
    std::vector<uint32_t> inText;
    inText.reserve(replaced.size());
    while ((r = map.NextRun(&run, &count)) == 1) {
      for (const TextMapEntry* e = run; e < run + count; ++e) {
        if (filter &&
            (e->block < 0 || e->block > last || !(near[size_t(e->block >> 9) / 64] >> ((e->block >> 9) % 64) & 1)))
          continue;
        auto it = std::lower_bound(byBlock.begin(), byBlock.end(), e->block,
                                   [&](uint64_t w, SInt32 block) { return blockOf(w) < block; });
        if (it == byBlock.end() || blockOf(*it) != e->block) continue;
        Replaced& x = replaced[size_t(uint32_t(*it))];
        if (x.start >= 0 || e->end > textLength) return false;
        x.start = e->start;
        x.end = e->end;
        inText.push_back(uint32_t(*it));
      }
    }
    if (r != 0 || inText.size() != replaced.size()) return false;
    std::vector<Replaced> ordered;
    ordered.reserve(replaced.size());
    for (uint32_t i : inText) ordered.push_back(replaced[i]);
    replaced.swap(ordered);
    // Read as the snapshot's stream reads them, from the bytes the copy is made of.
    OzTextStream* ts = ds->GetTextStream();
    OzDelimitedTextStream check(ds->GetOptions(), &raw);
    if (!check.GetTextStream()) return false;
    check.GetTextStream()->SetEncoding(ts->GetEncoding(), ts->IsDetecting());
    OzDataRecord rec;
    for (size_t i = 0; i < replaced.size(); ++i) {
      const Replaced& x = replaced[i];
      Prefetch(i);
      OzTextStream* cs = check.GetTextStream();
      cs->clear();
      cs->seekg(x.start, kOzSeekBeg);
      rec.init(0);
      if (rec.Read(check) != kOzRecordOK) return false;
      const int32_t end = rec.GetPosition() < 0 ? textLength : rec.GetPosition();
      if (end != x.end || !RecordHoldsKey(rec, tuple, changes->Key(x.change))) return false;
    }
    return true;
  }

  // The original text with the records FindByMap found replaced by their copies from the
  // index; everything between them is copied as it is, in large runs.
  // (Every key the text held is among `replaced`: AppendCreated knows them without `done`.)
  void CopyByMap() {
    mapped = true;
    // The start of the text tells the reader its encoding, as a full read would.
    OzTextStream* ts = ds->GetTextStream();
    ts->clear();
    ts->seekg(0, kOzSeekBeg);
    if (auto* file = dynamic_cast<OzFileAgentBase*>(state->agent)) file->ClearLastError();
    if (ds->HasHeader()) {
      OzDataRecord header;
      header.init(0);
      header.Read(*ds);
    } else {
      SkipMark(ts);
    }
    out->GetTextStream()->SetEncoding(ts->GetEncoding(), false);
    int32_t copied = 0;
    bool lastWritten = false;
    size_t aheadTo = 0;
    for (size_t i = 0; i < replaced.size(); ++i) {
      Replaced& x = replaced[i];
      Prefetch(i);
      // (Blocks whose bytes were kept are not read.)
      if (i >= aheadTo)
        aheadTo = ReadAhead(IndexOf(state), i, replaced.size(),
                            [&](size_t k) { return changes->IsKept(replaced[k].change) ? -1 : replaced[k].now; });
      Str255 key;
      std::memcpy(key, changes->Key(x.change), size_t(changes->Key(x.change)[0]) + 1);
      if (!raw.CopyTo(agent, copied, x.start) || (x.newStart = OutPosition()) < 0)
        return Failed(kMsgWriteTraversal);
      ++number;
      // The block the session last wrote the record to, when it still holds the record;
      // else the index says where it is.
      SInt32 address = x.now;
      RequestStatus outcome = kBTFound;
      int32_t keptCount = 0;
      const char* kept = changes->Kept(x.change, &keptCount);
      if (!(kept && BlockHolds(address, key, kept, keptCount)) && !BlockHolds(address, key)) {
        OSErr err = IndexRequest(state, tuple, kBTFind, key, &address, &outcome);
        if (err) return Failed(kMsgWriteTraversal, err);
        if (outcome == kBTFound && !ReadBlock(address, key)) return;
      }
      x.address = outcome == kBTFound ? address : x.before;
      lastWritten = outcome == kBTFound && AnyChanged(state);
      if (lastWritten ? !PutRecord(EndsWithCRLF(x.end)) : !raw.CopyTo(agent, x.start, x.end))
        return Failed(kMsgWriteTraversal);
      if ((x.newEnd = OutPosition()) < 0) return Failed(kMsgWriteTraversal);
      copied = x.end;
    }
    if (!raw.CopyTo(agent, copied, textLength)) return Failed(kMsgWriteTraversal);
    endsRecord = copied == textLength && lastWritten ? true : map.EndsRecord();
  }

  // The new text's map: the old one's records where the new text holds them, the records
  // created since after them. Nothing fails for it: without it the next write-back reads
  // the text.
  void WriteMap(const SnapSetup& setup) {
    TextMapWriter next;
    // Over the old map, whose entries the new one takes one for one, run by run as they are
    // read; in a new file when the old one cannot be written.
    bool ok = map.Rewind() && (next.Reopen(*state->snapfile) || next.Open(*state->snapfile));
    size_t j = 0;
    int32_t delta = 0;
    const TextMapEntry* run;
    size_t count;
    int r = 0;
    // The last record, when the text did not end its line, ends where the delimiter put
    // before the records created since ends.
    const int32_t lastEnd = appended.empty() ? -1 : appended.front().start;
    while (ok && (r = map.NextRun(&run, &count)) == 1) {
      for (const TextMapEntry *e = run, *end = run + count; e < end;) {
        // The records up to the next one replaced (or the text's last) are where they were,
        // moved by what the records replaced before them grew or shrank.
        const int32_t replacedAt = j < replaced.size() ? replaced[j].start : INT32_MAX;
        const TextMapEntry* stop = e;
        while (stop < end && stop->start < replacedAt && stop->end != textLength) ++stop;
        next.AddMoved(e, size_t(stop - e), delta);
        if (stop == end) break;
        e = stop + 1;
        if (stop->start == replacedAt) {
          const Replaced& x = replaced[j++];
          next.Add(x.address, x.newStart, x.end == textLength && lastEnd >= 0 ? lastEnd : x.newEnd);
          delta = x.newEnd - x.end;
        } else if (stop->end == textLength) {
          next.Add(stop->block, stop->start + delta, lastEnd >= 0 ? lastEnd : stop->end + delta);
        } else {  // a record replaced that the map does not hold
          ok = false;
          break;
        }
      }
    }
    map.Close();
    for (const TextMapEntry& a : appended) next.Add(a.block, a.start, a.end);
    if (!ok || r != 0 || j != replaced.size() || !next.Finish(setup.text, setup.keys, setup.keyDigest, endsRecord))
      RemoveTextMap(*state->snapfile);
  }

  // Records created since: whatever the index holds that the text did not, in key order.
  void AppendCreated(const std::set<std::string, KeyLess>& done) {
    const bool crlf = EndsWithCRLF(textLength);  // new records end as the text's last does
    if (changes) {  // they are among the keys written
      for (size_t i = 0; i < changes->size() && !failMsg; ++i) {
        if (mapped && changes->At(i).before != -1) continue;  // a record of the text
        Str255 key;
        std::memcpy(key, changes->Key(i), size_t(changes->Key(i)[0]) + 1);
        if (!mapped && done.count(KeyString(key)) != 0) continue;
        SInt32 address = 0;
        RequestStatus outcome;
        OSErr err = IndexRequest(state, tuple, kBTFind, key, &address, &outcome);
        if (err) {
          Failed(kMsgWriteTraversal, err);
          break;
        }
        if (outcome != kBTFound) continue;
        if (!ReadBlock(address, key)) break;
        if (!AnyChanged(state)) continue;
        if (!endsRecord) out->GetTextStream()->put(out->GetOptions().mRecordDelimiter);
        endsRecord = true;
        const int32_t start = mapped ? OutPosition() : 0;
        if (!PutRecord(crlf)) {
          Failed(kMsgWriteTraversal);
          break;
        }
        if (mapped) {
          const int32_t end = OutPosition();
          if (start < 0 || end < 0) {
            Failed(kMsgWriteTraversal);
            break;
          }
          appended.push_back(TextMapEntry{address, start, end});
        }
      }
      return;
    }
    Str255 key = {0};
    const BTreeCompareProc compare = KeyCompare(tuple);
    while (!failMsg) {
      SInt32 address = 0;
      RequestStatus outcome;
      Str255 found;
      OSErr err = IndexRequest(state, tuple, kBTNextKey, key, &address, &outcome, found);
      if (err || outcome == kBTError) {
        Failed(kMsgWriteTraversal, err ? err : kIndexDamaged);
        break;
      }
      if (outcome != kBTFound) break;
      // Each key found must sort after the one searched with, or the walk never ends.
      if (compare(KeyBlock(found).bytes, KeyBlock(key).bytes, kTbxioIdxKeyBytes) <= 0) {
        Failed(kMsgWriteTraversal, kIndexDamaged);
        break;
      }
      std::memcpy(key, found, size_t(found[0]) + 1);
      if (done.count(KeyString(key))) continue;
      if (!ReadBlock(address, key)) break;
      if (!endsRecord) out->GetTextStream()->put(out->GetOptions().mRecordDelimiter);
      endsRecord = true;
      if (!PutRecord(crlf)) {
        Failed(kMsgWriteTraversal);
        break;
      }
    }
  }

  // The new text complete on disk, with the snapshot's mode and owner and the index's dates (so the index is reused at the next opening).
  void CloseNewText() {
    raw.Close();
    OSErr closeErr = agent.Close();
    if (!failMsg && (closeErr || !Good())) Failed(kMsgWriteTraversal, closeErr);
    if (failMsg) return;
    // The records the session wrote into the index are on the disk before it is told a text
    // that holds them is coming.
    OSErr err = SyncIndex(state);
    if (err == noErr) err = TakeMode(*state->snapfile, temp);
    if (err) {
      Failed(kMsgWriteOpen, err);
      return;
    }
    UInt32 created = 0, modified = 0;
    err = state->indexfile->GetFileTimes(&created, &modified);
    if (err == noErr) err = temp.SetFileTimes(created, modified);
    if (err) ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgWriteDates, "td", &snapName, int32_t(err));
  }

  // The index learns what text is coming before it comes: its identity, and its digest,
  // which alone tells it from the text it replaces when both share size and dates.
  void AnnounceNewText(SnapSetup* setup) {
    FileControlHandle fcb = IndexOf(state);
    OSErr err = ReadSetup(fcb, setup);
    if (err == noErr) err = TextIdentity(temp, &setup->pending);
    SnapPendingDigest digest;
    digest.marker = kSnapPendingMarker;
    digest.digest = agent.Digest();  // the packed record's word is not aligned: set by value
    if (err == noErr)
      err = Write_Record(fcb, PendingDigestAddress(SetupAddress(fcb)), SInt32(sizeof digest), &digest);
    if (err == noErr) err = WriteSetup(fcb, *setup);
    if (err == noErr) err = WriteFileControl(fcb);
    if (err == noErr) err = SyncIndex(state);
    if (err) Failed(kMsgWriteOpen, err);
  }

  // After the rename: the index holds the text that is there. The blocks keep their changed
  // flags, which an index without unsaved changes does not read (tbxio_getrecordfromidx): one
  // header write settles every record, and nothing else is written for them.
  void Settle(SnapSetup* setup) {
    FileControlHandle fcb = IndexOf(state);
    setup->text = setup->pending;
    setup->pending = SnapIdentity{};
    SetClientWord(state, kTbxioIdxUnsaved, 0);
    (*fcb)->changed = 1;
    OSErr err = WriteSetup(fcb, *setup);
    if (err == noErr) err = WriteFileControl(fcb);
    tbxio_snapwritestep(kTbxioWriteSettled);
    if (err) ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgIndexClose, "td", &indexName, int32_t(err));
  }

  void LogFailure() {
    if (failMsg == kMsgWriteBlock)
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "tsdd", &indexName, failKey, number, failError);
    else if (failMsg == kMsgWriteOpen)
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "td", &snapName, failError);
    else
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "tdd", &snapName, number, failError);
  }
};

}  // namespace

namespace {

// Feeds n bytes at p to `step`, a whole step (sizeof tail bytes) at a time, through `tail`,
// which holds the bytes of a step begun: a piece that does not complete it keeps it for the
// next, so that a stream's digest does not depend on how it was cut.
template <size_t kStep, typename Step>
void Feed(unsigned char (&tail)[kStep], size_t* tailBytes, const unsigned char* p, size_t n, Step step) {
  if (*tailBytes) {
    const size_t k = std::min(n, kStep - *tailBytes);
    std::memcpy(tail + *tailBytes, p, k);
    *tailBytes += k;
    p += k;
    n -= k;
    if (*tailBytes < kStep) return;
    step(tail);
    *tailBytes = 0;
  }
  for (; n >= kStep; p += kStep, n -= kStep) step(p);
  std::memcpy(tail, p, n);
  *tailBytes = n;
}

uint64_t Finish(uint64_t h) {
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

}  // namespace

void tbxsnap::Digest64::Add(const void* data, size_t n) {
  mLength += n;
  Feed(mTail, &mTailBytes, static_cast<const unsigned char*>(data), n, [this](const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    mHash = DigestRound(mHash, w);
  });
}

uint64_t tbxsnap::Digest64::Final() const {
  uint64_t w = 0;
  std::memcpy(&w, mTail, mTailBytes);
  return Finish(DigestRound(DigestRound(mHash, w), mLength));
}

void tbxsnap::WideDigest64::Add(const void* data, size_t n) {
  mLength += n;
  Feed(mTail, &mTailBytes, static_cast<const unsigned char*>(data), n, [this](const unsigned char* p) {
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    for (int i = 0; i < 4; ++i) mLane[i] = DigestRound(mLane[i], w[i]);
  });
}

uint64_t tbxsnap::WideDigest64::Final() const {
  uint64_t h = mLane[0];
  for (int i = 1; i < 4; ++i) h = DigestRound(h, mLane[i]);
  size_t at = 0;
  for (; at + 8 <= mTailBytes; at += 8) {
    uint64_t w;
    std::memcpy(&w, mTail + at, 8);
    h = DigestRound(h, w);
  }
  uint64_t w = 0;
  std::memcpy(&w, mTail + at, mTailBytes - at);
  return Finish(DigestRound(DigestRound(h, w), mLength));
}

OSErr tbxsnap::TextDigest(const OzFile& file, uint64_t* out) {
  *out = 0;
  SInt16 refNum = 0;
  OSErr err = file.OpenDF(kOzPermRead, refNum);
  if (err) return err;
  SInt64 size = 0;
  if ((err = FSGetForkSize(refNum, &size))) {
    FSClose(refNum);
    return err;
  }
  std::vector<char> buffer;
  try {
    buffer.resize(size_t(std::min<SInt64>(size + 1, SInt64(1) << 18)));
  } catch (const std::bad_alloc&) {
    FSClose(refNum);
    return memFullErr;
  }
  WideDigest64 digest;
  for (SInt64 at = 0;;) {
    ByteCount n = 0;
    err = FSReadFork(refNum, fsFromStart, at, buffer.size(), buffer.data(), &n);
    digest.Add(buffer.data(), n);
    at += SInt64(n);
    if (err == eofErr || (err == noErr && n == 0)) {
      err = noErr;
      break;
    }
    if (err) break;
  }
  FSClose(refNum);
  if (err == noErr) *out = digest.Final();
  return err;
}

OSErr tbxsnap::FreeReplacementName(const OzFile& file, OzFile* out) {
  for (int i = 0; i < kMaxSiblings; ++i) {
    *out = Replacement(file, i);
    if (!out->exists()) return noErr;
    if (IsOurReplacement(*out)) return out->Delete();
  }
  return dupFNErr;
}

void tbxsnap::RemoveLeftovers(const OzFile& file, const SnapIdentity& pending) {
  for (int i = 0; i < kMaxSiblings; ++i) {
    OzFile leftover = Replacement(file, i);
    if (!leftover.exists()) return;
    SnapIdentity identity;
    if (IsOurReplacement(leftover) ||
        (!pending.Empty() && TextIdentity(leftover, &identity) == noErr && identity == pending))
      leftover.Delete();
  }
}

void (*tbxio_snapwritestep)(int step) = [](int) {};

SInt16 tbxio_createsnapfromidx(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log) {
  const UInt8 need = kTbxioSnapIndexed | kTbxioSnapRecords | kTbxioSnapOpen;
  if ((state->flags & need) != need || !state->index || (state->flags & kTbxioSnapTemporary))
    return 0;
  // The write-back reads each record it writes once, in text order: the index's cache gives
  // most of its room to what the write-back itself holds (the blocks' bytes the session kept
  // among them), and gets it back when the index stays open (a write-back that succeeds
  // closes it).
  struct CacheShare {
    tbxio_state* state;
    ~CacheShare() {
      if (state->index) (void)SetBTreeCacheBytes(IndexOf(state), CacheBound());
    }
  } share{state};
  const SInt32 kept = state->snapchanges ? SInt32(state->snapchanges->KeptBytes()) : 0;
  (void)SetBTreeCacheBytes(IndexOf(state), std::min<SInt32>(CacheBound(), kWriteBackCacheBytes - kept));
  Writer w(state, tuple, log);
  if (state->snapchanges && state->snapchanges->complete) {
    w.changes = state->snapchanges;
    w.changes->Sort();
  }
  OSErr err = w.Open();
  if (err) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgWriteOpen, "td", &w.snapName, int32_t(err));
    return 0;
  }
  // The keys written are kept in memory: running out of it fails the write-back like any
  // other error, with the snapshot as it was.
  try {
    std::set<std::string, KeyLess> done(KeyLess{KeyCompare(tuple)});
    if (w.FindByMap()) {
      w.CopyByMap();
    } else {
      w.map.Close();
      w.replaced.clear();
      w.CopyOriginal(done);
    }
    w.AppendCreated(done);
  } catch (const std::bad_alloc&) {
    w.Failed(kMsgWriteTraversal, memFullErr);
  }
  state->recordaddress = -1;
  state->curkeyvalid = 0;
  w.CloseNewText();
  tbxio_snapwritestep(kTbxioWriteTextWritten);
  SnapSetup setup;
  if (!w.failMsg) w.AnnounceNewText(&setup);
  tbxio_snapwritestep(kTbxioWriteAnnounced);
  if (!w.failMsg) {
    // The snapshot's own fork closes before its file is replaced.
    if (auto* agent = dynamic_cast<SnapTextAgent*>(state->agent)) agent->close();
    state->flags &= UInt8(~kTbxioSnapOpen);
    if ((err = TakeFinderInfo(*state->snapfile, w.temp)) == noErr) {
      tbxio_snapwritestep(kTbxioWriteReady);
      err = ReplaceFile(*state->snapfile, w.temp);
    }
    if (err) w.Failed(kMsgWriteOpen, err);
  }
  if (w.failMsg) {
    w.temp.Delete();
    w.LogFailure();
    if (!setup.pending.Empty()) {  // nothing is coming after all
      setup.pending = SnapIdentity{};
      if (WriteSetup(IndexOf(state), setup) == noErr) (void)SyncIndex(state);
    }
    return 0;
  }
  tbxio_snapwritestep(kTbxioWriteReplaced);
  w.Settle(&setup);
  // The new text's map, or none: the old one maps a text that is gone.
  if (w.mapped) w.WriteMap(setup);
  else RemoveTextMap(*state->snapfile);
  // The journal is done with before the index closes: what is written from here on is never
  // undone, and the volume's flush that closes the index would sync it just to remove it.
  (void)SetBTreeJournal(IndexOf(state), nullptr, 0, 0);
  CloseIndex(state, log);
  state->flags &= UInt8(~kTbxioSnapIndexed);
  tbxio_snapwritestep(kTbxioWriteClosed);
  return 1;
}
