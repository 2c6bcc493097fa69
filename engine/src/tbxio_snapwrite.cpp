// Writing a snapshot back from its index.
//
// The new text is the old one with every indexed record replaced by its copy from the
// index (padded to the descriptor's field count), records that were never indexed (a
// header row, duplicates, empty or too long keys) kept byte for byte, and records created
// since appended at the end. It is written to a new file beside the snapshot and put in its
// place only once it is complete, so a failure leaves the snapshot as it was.
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "oz/OzFileStreamAgent.h"
#include "tbxio_snapinternal.h"

using namespace tbxsnap;

namespace {

constexpr int32_t kSiblingNameRoom = 240;

// Keys ordered as the index orders them, so "equal" means what it means to the index.
struct KeyLess {
  BTreeCompareProc compare;
  bool operator()(const std::string& a, const std::string& b) const {
    return compare(a.data(), b.data(), kTbxioIdxKeyBytes) < 0;
  }
};
std::string KeyString(ConstStr255Param key) {
  return std::string(reinterpret_cast<const char*>(key), size_t(key[0]) + 1);
}

// A file name beside `file` that is free: its name (cut to leave room), the suffix, and
// digits when that is taken.
OSErr FreeSibling(const OzFile& file, const char* suffix, OzFile* out) {
  tstring base = FileNameOf(&file);
  if (base.length() > uint32_t(kSiblingNameRoom)) base.resize(kSiblingNameRoom);
  for (int i = 0; i < 100; ++i) {
    tstring name = base;
    name.append(suffix, std::strlen(suffix));
    if (i) {
      char digits[4];
      int n = std::snprintf(digits, sizeof digits, "%d", i);
      name.append(digits, uint32_t(n));
    }
    *out = file;
    out->SetFileName(name);
    if (!out->exists()) return noErr;
  }
  return dupFNErr;
}

OSErr FinderInfoOf(const OzFile& file, FSCatalogInfo* info) {
  FSRef ref;
  OSErr err = file.MakeFSRef(&ref);
  if (err == noErr) err = FSGetCatalogInfo(&ref, kFSCatInfoFinderInfo, info, nullptr, nullptr, nullptr);
  return err;
}

// Puts `replacement` in the place of `target`: target goes aside, the replacement takes its
// name, then the old file is deleted. If the second step fails the target comes back.
OSErr ReplaceFile(const OzFile& target, const OzFile& replacement) {
  FSCatalogInfo info;
  FSRef newRef;
  OSErr err = FinderInfoOf(target, &info);
  if (err == noErr) err = replacement.MakeFSRef(&newRef);
  if (err == noErr) err = FSSetCatalogInfo(&newRef, kFSCatInfoFinderInfo, &info);
  if (err) return err;
  OzFile aside;
  if ((err = FreeSibling(target, ".old", &aside))) return err;
  const tstring targetName = FileNameOf(&target);
  if ((err = RenameFile(target, FileNameOf(&aside)))) return err;
  if ((err = RenameFile(replacement, targetName))) {
    RenameFile(aside, targetName);
    return err;
  }
  aside.Delete();
  return noErr;
}

// Copies bytes [from, to) of the original text to the new one.
bool CopyRaw(OzFileStreamAgent& in, OzStreamAgent& out, int32_t from, int32_t to) {
  if (to <= from) return true;
  if (in.xseekoff(from, kOzSeekBeg) != from) return false;
  char buffer[4096];
  for (int32_t left = to - from; left > 0;) {
    int32_t n = in.xgetn(buffer, left < int32_t(sizeof buffer) ? left : int32_t(sizeof buffer));
    if (n <= 0 || out.xputn(buffer, n) != n) return false;
    left -= n;
  }
  return true;
}

// The writer side of one write-back.
struct Writer {
  tbxio_state* state;
  tbxdd_tuple* tuple;
  OzFileStreamAgent agent;
  OzDelimitedTextStream* out = nullptr;

  Writer(tbxio_state* s, tbxdd_tuple* t)
      : state(s), tuple(t), agent(OzTextEncoding(tbxio_charsetencoding(s->charset))) {}
  ~Writer() { delete out; }

  bool Good() {
    OzTextStream* ts = out->GetTextStream();
    return ts && ts->good() && agent.GetLastError() == noErr;
  }

  // Writes the current record of the state: padded to the descriptor's field count, and
  // with the repeat separator where the value holds U+200B (as it was read).
  bool PutRecord() {
    OzDataRecord& rec = *state->record;
    if (tuple && rec.size() < tuple->fieldcount && !rec.resize(tuple->fieldcount)) return false;
    const int32_t repeat = out->GetOptions().mRepeatSeparator;
    if (repeat > 0 && repeat <= 0xFFFF)
      for (int32_t i = 0; i < rec.size(); ++i)
        for (UniChar& u : rec[i])
          if (u == kOzRepeatMark) u = UniChar(repeat);
    state->curkeyvalid = 0;  // the record in memory is no longer the block's
    rec.Write(*out);
    return Good();
  }
};

}  // namespace

SInt16 tbxio_createsnapfromidx(tbxio_state* state, tbxdd_tuple* tuple, ozlog_state* log) {
  const UInt8 need = kTbxioSnapIndexed | kTbxioSnapRecords | kTbxioSnapOpen;
  if ((state->flags & need) != need || !state->index || (state->flags & kTbxioSnapTemporary))
    return 0;
  const tstring snapName = FileNameOf(state->snapfile), indexName = FileNameOf(state->indexfile);
  auto* ds = static_cast<SnapStream*>(state->dstream);

  OzFile temp;
  OSErr err = FreeSibling(*state->snapfile, ".new", &temp);
  if (err == noErr) err = temp.Create(kTbxioIdxCreator, OzFourCC("TEXT"), 0);
  if (err) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgWriteOpen, "td", &snapName, int32_t(err));
    return 0;
  }
  Writer w(state, tuple);
  OzFileStreamAgent raw(OzTextEncoding(tbxio_charsetencoding(state->charset)));
  err = w.agent.open(temp, kOzPermWrite, 0)->GetLastError();
  if (err == noErr) err = raw.open(*state->snapfile, kOzPermRead, 0)->GetLastError();
  if (err == noErr) {
    w.out = new (std::nothrow) OzDelimitedTextStream(ds->GetOptions(), &w.agent);
    if (!w.out || !w.out->GetTextStream()) err = memFullErr;
  }
  SInt32 textLength = 0;
  if (err == noErr) err = GetEOF(raw.GetRefNum(), &textLength);
  if (err) {
    ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, kMsgWriteOpen, "td", &snapName, int32_t(err));
    w.agent.close();
    raw.close();
    temp.Delete();
    return 0;
  }

  int32_t number = 0;        // records of the original text
  SInt16 failMsg = 0;
  int32_t failError = 0;
  Str255 failKey = {0};
  // The keys written are kept in memory: running out of it fails the write-back like any
  // other error, with the snapshot as it was.
  try {
    KeyLess less{KeyCompare(tuple)};
    std::set<std::string, KeyLess> done(less);
    bool endsRecord = true;
    // The copy of a record from the index into the state's record.
    auto readBlock = [&](SInt32 address, ConstStr255Param key) {
      state->recordaddress = address;
      OSErr blockErr = tbxio_getrecordfromidx(state);
      if (blockErr) {
        failMsg = kMsgWriteBlock;
        failError = blockErr;
        std::memcpy(failKey, key, size_t(key[0]) + 1);
      }
      return blockErr == noErr;
    };

    // The original records, in their order.
    OzTextStream* ts = ds->GetTextStream();
    ts->clear();
    ts->seekg(0, kOzSeekBeg);
    OzDataRecord original;
    original.init(0);
    int32_t copied = 0;
    if (ds->HasHeader()) {
      ++number;
      original.Read(*ds);
      int32_t end = original.GetPosition() < 0 ? textLength : original.GetPosition();
      if (!CopyRaw(raw, w.agent, 0, end)) failMsg = kMsgWriteTraversal;
      endsRecord = ds->EndOfRecord();
      copied = end;
    } else {
      SkipMark(ts);
      copied = ts->tellg() < 0 ? 0 : ts->tellg();
      if (!CopyRaw(raw, w.agent, 0, copied)) failMsg = kMsgWriteTraversal;
    }
    // The text read so far told the reader its encoding (a mark, or zero bytes): records
    // written go out in it, beside the records copied as they were.
    w.out->GetTextStream()->SetEncoding(ts->GetEncoding(), false);
    tstring keyText;
    while (!failMsg) {
      const int32_t start = copied;
      int16_t status = original.Read(*ds);
      if (status == kOzRecordEnd) break;
      ++number;
      if (status != kOzRecordOK) {
        failMsg = kMsgWriteTraversal;
        failError = status;
        break;
      }
      const int32_t end = original.GetPosition() < 0 ? textLength : original.GetPosition();
      Str255 key;
      bool substitute = false;
      if (RecordKey(original, tuple, key, &keyText) && key[0] && !done.count(KeyString(key))) {
        SInt32 address = 0;
        RequestStatus outcome;
        err = IndexRequest(state, tuple, kBTFind, key, &address, &outcome);
        if (err) {
          failMsg = kMsgWriteTraversal;
          failError = err;
          break;
        }
        if (outcome == kBTFound) {
          if (!readBlock(address, key)) break;
          substitute = true;
        }
      }
      if (substitute) {
        if (!w.PutRecord()) {
          failMsg = kMsgWriteTraversal;
          break;
        }
        done.insert(KeyString(key));
        endsRecord = true;
      } else {
        if (!CopyRaw(raw, w.agent, start, end)) {
          failMsg = kMsgWriteTraversal;
          break;
        }
        endsRecord = ds->EndOfRecord();
      }
      copied = end;
      if (end >= textLength) break;
    }

    // Records created since: whatever the index holds that the text did not.
    Str255 key = {0};
    while (!failMsg) {
      SInt32 address = 0;
      RequestStatus outcome;
      Str255 found;
      err = IndexRequest(state, tuple, kBTNextKey, key, &address, &outcome, found);
      if (err || outcome == kBTError) {
        failMsg = kMsgWriteTraversal;
        failError = err;
        break;
      }
      if (outcome != kBTFound) break;
      std::memcpy(key, found, size_t(found[0]) + 1);
      if (done.count(KeyString(key))) continue;
      if (!readBlock(address, key)) break;
      if (!endsRecord) w.out->GetTextStream()->put(w.out->GetOptions().mRecordDelimiter);
      endsRecord = true;
      if (!w.PutRecord()) {
        failMsg = kMsgWriteTraversal;
        break;
      }
      done.insert(KeyString(key));
    }
  } catch (const std::bad_alloc&) {
    failMsg = kMsgWriteTraversal;
    failError = memFullErr;
  }
  state->recordaddress = -1;
  state->curkeyvalid = 0;

  raw.close();
  OSErr closeErr = w.agent.close();
  if (!failMsg && (closeErr || !w.Good())) {
    failMsg = kMsgWriteTraversal;
    failError = closeErr ? closeErr : w.agent.GetLastError();
  }
  if (!failMsg) {
    temp.FlushVolume();
    // The snapshot's own fork closes before its file is replaced.
    if (auto* agent = dynamic_cast<OzFileStreamAgent*>(state->agent)) agent->close();
    state->flags &= UInt8(~kTbxioSnapOpen);
    if ((err = ReplaceFile(*state->snapfile, temp))) {
      failMsg = kMsgWriteOpen;
      failError = err;
    }
  }
  if (failMsg) {
    temp.Delete();
    if (failMsg == kMsgWriteBlock)
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "tsdd", &indexName, failKey, number,
                failError);
    else if (failMsg == kMsgWriteOpen)
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "td", &snapName, failError);
    else
      ozlog_log(log, kOzLogLevel5, nullptr, -1, -1, failMsg, "tdd", &snapName, number, failError);
    return 0;
  }

  FileControlHandle fcb = IndexOf(state);
  SetClientWord(state, kTbxioIdxUnsaved, 0);
  (*fcb)->changed = 1;
  CloseBTreeFile(fcb);
  state->index = nullptr;
  state->flags &= UInt8(~kTbxioSnapIndexed);
  UInt32 created = 0, modified = 0;
  err = state->indexfile->GetFileTimes(&created, &modified);
  if (err == noErr) err = state->snapfile->SetFileTimes(created, modified);
  if (err) ozlog_log(log, kOzLogLevel4, nullptr, -1, -1, kMsgWriteDates, "td", &snapName, int32_t(err));
  return 1;
}
