#include "oz/OzDelimitedTextStream.h"

#include <new>

#include "mac/UnicodeUtilities.h"
#include "oz/OzHostBinding.h"
#include "oz/OzUnicodeUtils.h"
#include "oz/tstring.h"

namespace {
constexpr int32_t kTab = 0x09;
constexpr int32_t kLF = 0x0A;
constexpr int32_t kVT = 0x0B;
constexpr int32_t kCR = 0x0D;
constexpr int32_t kDEL = 0x7F;
constexpr int32_t kSpace = 0x20;
}  // namespace

// ---- OzDelimitedTextStream

OzDelimitedTextStream::OzDelimitedTextStream() : mOptions() { Classify(); }

OzDelimitedTextStream::OzDelimitedTextStream(const OzDataImportOptions& options,
                                             OzTextStream* stream)
    : mStream(stream), mOptions(options) {
  Classify();
}

OzDelimitedTextStream::OzDelimitedTextStream(const OzDataImportOptions& options,
                                             OzStreamAgent* agent)
    : mStream(new OzTextStream(agent, kOzStreamBinary)), mOptions(options) {
  Classify();
}

// A character is plain when ContentRule keeps it as it is and no rule of ReadField looks at
// it first: outside quotes not the repeat separator nor either delimiter, inside them not the
// repeat separator nor the quote.
void OzDelimitedTextStream::Classify() {
  auto set = [](uint64_t* bits, int32_t c, bool on) {
    if (c < 0 || c >= 0x80) return;
    const uint64_t bit = uint64_t(1) << (c & 63);
    bits[c >> 6] = on ? bits[c >> 6] | bit : bits[c >> 6] & ~bit;
  };
  for (int32_t c = 0; c < 0x80; ++c) {
    const bool kept = c == kTab || (c >= kSpace && c != kDEL);
    set(mPlain, c, kept);
    set(mQuotedPlain, c, kept);
  }
  for (int32_t c : {mOptions.mRepeatSeparator, mOptions.mFieldDelimiter, mOptions.mRecordDelimiter})
    set(mPlain, c, false);
  for (int32_t c : {mOptions.mRepeatSeparator, mOptions.mQuoteChar}) set(mQuotedPlain, c, false);
}

// The plain characters that follow go into the unit buffer straight from the stream's bytes.
void OzDelimitedTextStream::TakePlain(tstring& field, const uint64_t plain[2]) {
  for (;;) {
    const int32_t room = kUnitBuffer - mUnitCount;
    const int32_t n = mStream->getplain(mUnits + mUnitCount, room, plain);
    mUnitCount += n;
    if (n < room) return;
    FlushUnits(field);
  }
}

OzDelimitedTextStream::~OzDelimitedTextStream() { delete mStream; }

OzTextStream* OzDelimitedTextStream::SetTextStream(OzTextStream* stream) {
  OzTextStream* previous = mStream;
  mStream = stream;
  mEndOfRecord = 0;
  return previous;
}

OzTextStream* OzDelimitedTextStream::CreateTextStream(OzStreamAgent* agent, OzStreamIOMode mode) {
  return SetTextStream(new OzTextStream(agent, mode));
}

void OzDelimitedTextStream::DeleteTextStream() { delete SetTextStream(nullptr); }

int32_t OzDelimitedTextStream::Kept(int32_t c) const {
  int32_t keep = -1;
  if (c == kTab || (c >= kSpace && c != kDEL)) keep = c;
  else if (c == kCR) keep = mOptions.mCRReplacement;
  else if (c == kLF) keep = mOptions.mLFReplacement;
  else if (c == kVT) keep = mOptions.mVTReplacement;
  return keep <= 0 ? -1 : keep;
}

void OzDelimitedTextStream::ContentRule(tstring& field, int32_t c) {
  const int32_t keep = Kept(c);
  if (keep >= 0) Keep(field, keep);
}

// Characters gather in a small buffer and go into the field a buffer at a time: appending
// one unit at a time was most of the cost of reading a large snapshot.
void OzDelimitedTextStream::Keep(tstring& field, int32_t c) {
  if (mUnitCount > kUnitBuffer - 2) FlushUnits(field);
  mUnitCount += OzUnicodeUtils::UTF32CharToUniChars(UTF32Char(c), mUnits + mUnitCount);
}

void OzDelimitedTextStream::FlushUnits(tstring& field) {
  if (mUnitCount == 0) return;
  tstring::size_type before = field.length();
  field.append(mUnits, tstring::size_type(mUnitCount));
  if (field.length() == before) mFieldIncomplete = 1;
  mUnitCount = 0;
}

bool OzDelimitedTextStream::EndsRecord(int32_t c) {
  int32_t delimiter = mOptions.mRecordDelimiter;
  if (c == delimiter) {
    if (delimiter == kCR) {
      // CR LF is one record end; anything else after the CR is put back.
      int32_t next = mStream->get();
      if (next != -1 && next != kLF) mStream->unget();
    }
    return true;
  }
  return c == kLF && delimiter == kCR;
}

void OzDelimitedTextStream::AppendRepeatMark(tstring& field) { Keep(field, kOzRepeatMark); }

void OzDelimitedTextStream::getfield(tstring& field) {
  field.clear();
  mEndOfRecord = 0;
  mFieldIncomplete = 0;
  mUnitCount = 0;
  if (!mStream || mStream->rdstate() != 0) return;
  ReadField(field);
  FlushUnits(field);
}

void OzDelimitedTextStream::ReadField(tstring& field) {
  const int32_t quote = mOptions.mQuoteChar;
  const int32_t repeat = mOptions.mRepeatSeparator;
  const int32_t delimiter = mOptions.mFieldDelimiter;
  for (;;) {  // one sub-field per turn
    int32_t c = mStream->get();
    if (c == -1) return;
    bool quoted = c == quote;
    if (quoted) c = mStream->get();
    for (;; c = mStream->get()) {
      if (c == -1) return;
      if (quoted) {
        // Delimiters inside quotes are content; the repeat separator still splits.
        if (c == repeat) {
          AppendRepeatMark(field);
          continue;
        }
        if (c != quote) {
          ContentRule(field, c);
          TakePlain(field, mQuotedPlain);
          continue;
        }
        int32_t c2 = mStream->get();
        if (c2 == -1) return;
        if (c2 == quote) {
          ContentRule(field, quote);
          if (mOptions.mQuoteDoublingOff) ContentRule(field, quote);
          continue;
        }
        if (c2 == repeat) break;
        if (c2 == delimiter) return;
        if (EndsRecord(c2)) {
          mEndOfRecord = 1;
          return;
        }
        // A closing quote followed by other text: both stay, and the field goes on unquoted.
        ContentRule(field, quote);
        ContentRule(field, c2);
        quoted = false;
        continue;
      }
      if (c == repeat) break;
      if (c == delimiter) return;
      if (EndsRecord(c)) {
        mEndOfRecord = 1;
        return;
      }
      ContentRule(field, c);
      TakePlain(field, mPlain);
    }
    AppendRepeatMark(field);  // a repeat separator: the next sub-field may be quoted
  }
}

// Without quoting a delimiter, CR or LF inside the field would split the record when it is
// read back: it is written as its replacement (CR, LF) or, failing that, as a space.
int32_t OzDelimitedTextStream::Literal(UniChar unit) const {
  int32_t out = unit;
  if (unit == kCR && mOptions.mCRReplacement > 0) out = mOptions.mCRReplacement;
  else if (unit == kLF && mOptions.mLFReplacement > 0) out = mOptions.mLFReplacement;
  if (out == mOptions.mFieldDelimiter || out == mOptions.mRecordDelimiter || out == kCR ||
      out == kLF)
    out = kSpace;
  return out;
}

void OzDelimitedTextStream::PutLiteral(UniChar unit) { mStream->put(Literal(unit)); }

bool OzDelimitedTextStream::AsReadBack(tstring& field) const {
  const int32_t quote = mOptions.mQuoteChar, repeat = mOptions.mRepeatSeparator;
  const bool quoting = quote >= 0, marks = repeat > 0 && repeat <= 0xFFFF;
  const UniChar* units = field.data();
  const uint32_t count = field.length();
  tstring out;
  uint32_t same = 0;  // units that come back as they are, not yet in `out`
  UniChar pair[2];
  for (uint32_t i = 0; i < count;) {
    UTF32Char c = units[i];
    uint32_t width = 1;
    if (OzUniIsHighSurrogate(c) && i + 1 < count && OzUniIsLowSurrogate(units[i + 1])) {
      c = OzUniJoinSurrogates(units[i], units[i + 1]);
      width = 2;
    }
    // The repeat separator (and the mark standing for it) splits the field: its mark comes
    // back. A quote inside quotes is doubled, and read back twice when doubling is off.
    int32_t back = 0, times = 1;
    if (marks && (c == kOzRepeatMark || c == UTF32Char(repeat))) {
      back = kOzRepeatMark;
    } else if (quoting && c == UTF32Char(quote)) {
      back = Kept(int32_t(c));
      if (mOptions.mQuoteDoublingOff) times = 2;
    } else {
      const int32_t written = quoting || c > 0xFFFF ? int32_t(c) : Literal(UniChar(c));
      back = Kept(mStream && written >= 0x80 ? int32_t(mStream->ReadBack(UTF32Char(written))) : written);
    }
    if (back == int32_t(c) && times == 1) {
      same += width;
      i += width;
      continue;
    }
    // At most two units for each (a doubled quote): room once, and no append can fail.
    if (out.capacity() == 0 && !out.reserve(2 * count)) return false;
    out.append(units + i - same, same);
    same = 0;
    if (back >= 0) {
      const int32_t n = OzUnicodeUtils::UTF32CharToUniChars(UTF32Char(back), pair);
      for (int32_t t = 0; t < times; ++t) out.append(pair, tstring::size_type(n));
    }
    i += width;
  }
  if (same == count) return true;
  out.append(units + count - same, same);
  field.swap(out);
  return true;
}

void OzDelimitedTextStream::putfield(const tstring& field) {
  if (!mStream) return;
  const int32_t quote = mOptions.mQuoteChar;
  const int32_t repeat = mOptions.mRepeatSeparator;
  const bool quoting = quote >= 0;
  // The characters a reader takes as they are go out so too, a run at a time.
  const uint64_t p0 = quoting ? mQuotedPlain[0] : mPlain[0], p1 = quoting ? mQuotedPlain[1] : mPlain[1];
  auto isPlain = [p0, p1](UniChar u) { return u < 0x80 && (((u < 64 ? p0 : p1) >> (u & 63)) & 1); };
  if (quoting) mStream->put(quote);
  const UniChar* units = field.data();
  const uint32_t count = field.length();
  for (uint32_t i = 0; i < count;) {
    uint32_t run = i;
    while (run < count && isPlain(units[run])) ++run;
    if (run > i) {
      mStream->putplain(units + i, int32_t(run - i));
      i = run;
      continue;
    }
    const UniChar unit = units[i++];
    if (quoting) {
      if (unit == quote) {
        mStream->put(quote);
        mStream->put(quote);
      } else if (unit == repeat) {
        mStream->put(quote);
        mStream->put(repeat);
        mStream->put(quote);
      } else {
        mStream->put(unit);
      }
    } else if (unit == repeat) {
      mStream->put(unit);
    } else {
      PutLiteral(unit);
    }
  }
  if (quoting) mStream->put(quote);
}

// ---- OzDataRecord

OzDataRecord::OzDataRecord() = default;

OzDataRecord::~OzDataRecord() {
  for (int32_t i = 0; i < mCapacity; ++i) mFields[i].~tstring();
  OzBindFreeArray(mFields);
}

tstring& OzDataRecord::operator[](int32_t i) { return mFields[i]; }

const tstring& OzDataRecord::operator[](int32_t i) const { return mFields[i]; }

int32_t OzDataRecord::recommend(int32_t n) const {
  if (n <= 0) return 0;
  return mGrowable ? (n + 15) / 16 * 16 : n;
}

// Every slot of the array holds a constructed (possibly empty) string; growing moves the
// existing ones into the new array.
bool OzDataRecord::Grow(int32_t count) {
  int32_t capacity = recommend(count);
  if (capacity <= mCapacity) return true;
  void* raw = OzBindAllocateArray(size_t(capacity) * sizeof(tstring));
  if (!raw) return false;
  tstring* fields = static_cast<tstring*>(raw);
  for (int32_t i = 0; i < capacity; ++i) {
    if (i < mCapacity) {
      new (&fields[i]) tstring(static_cast<tstring&&>(mFields[i]));
      mFields[i].~tstring();
    } else {
      new (&fields[i]) tstring();
    }
  }
  OzBindFreeArray(mFields);
  mFields = fields;
  mCapacity = capacity;
  return true;
}

bool OzDataRecord::reserve(int32_t n) { return Grow(n); }

bool OzDataRecord::resize(int32_t n) { return resize(n, tstring()); }

bool OzDataRecord::resize(int32_t n, const tstring& fill) {
  if (n < 0) n = 0;
  uint8_t wasGrowable = mGrowable;
  mGrowable = 0;
  if (!Grow(n)) {
    mGrowable = wasGrowable;
    return false;
  }
  bool filled = true;
  for (int32_t i = mCount; i < n; ++i) {
    mFields[i].assign(fill);
    if (mFields[i].length() != fill.length()) filled = false;
  }
  for (int32_t i = n; i < mCount; ++i) mFields[i].clear();
  mCount = n;
  return filled;
}

void OzDataRecord::init(int32_t n) {
  clear();
  mCount = 0;
  mGrowable = 1;
  if (n > 0) resize(n);
}

void OzDataRecord::clear() {
  for (int32_t i = 0; i < mCount; ++i) mFields[i].clear();
  if (mGrowable) mCount = 0;
}

int16_t OzDataRecord::ReadOne(OzDelimitedTextStream& stream) {
  OzTextStream* text = stream.GetTextStream();
  mStatus = kOzRecordOK;
  if (!text) {
    mStatus = kOzRecordBad;
    return mStatus;
  }
  if (mGrowable) clear();
  tstring scratch;
  int32_t n = 0;  // fields read into the record
  for (;;) {
    tstring* target = &scratch;
    if (mStatus == kOzRecordOK) {
      if (mGrowable) {
        if (n < mCapacity || Grow(n + 1)) target = &mFields[n];
        else mStatus = kOzRecordNoMemory;
      } else if (n < mCount) {
        target = &mFields[n];
      } else {
        mStatus = kOzRecordTooManyFields;
      }
    }
    stream.getfield(*target);
    if (target != &scratch && stream.FieldIncomplete()) mStatus = kOzRecordNoMemory;
    if (stream.EndOfRecord()) {
      if (target != &scratch) ++n;
      break;
    }
    if (text->rdstate() != 0) {
      if (mStatus == kOzRecordOK) {
        // A read error is never the end: the record it cut is not a record.
        uint16_t state = text->rdstate();
        if (state & kOzStreamBad) {
          mStatus = kOzRecordBad;
        } else if ((state & kOzStreamEnd) && !text->CutShort()) {
          if (n == 0 && target->length() == 0) mStatus = kOzRecordEnd;
          else ++n;  // the last line had no record delimiter
        } else {
          mStatus = kOzRecordFailed;
        }
      } else if (target != &scratch) {
        ++n;
      }
      if (text->rdstate() & kOzStreamBad) mStatus = kOzRecordBad;
      break;
    }
    if (target != &scratch) ++n;
  }
  if (mGrowable) {
    mCount = n;
  } else {
    for (int32_t i = n; i < mCount; ++i) mFields[i].clear();
  }
  mPosition = text->tellg();
  return mStatus;
}

int16_t OzDataRecord::Read(OzDelimitedTextStream& stream) {
  if (stream.GetOptions().mSkipFirstRecord) {
    stream.ClearSkipFirstRecord();
    int16_t status = ReadOne(stream);
    if (status != kOzRecordOK && status != kOzRecordTooManyFields) return status;
  }
  return ReadOne(stream);
}

int16_t OzDataRecord::Write(OzDelimitedTextStream& stream) {
  OzTextStream* text = stream.GetTextStream();
  if (!text) {
    mStatus = kOzRecordBad;
    return mStatus;
  }
  const OzDataImportOptions& options = stream.GetOptions();
  for (int32_t i = 0; i < mCount; ++i) {
    if (i > 0) text->put(options.mFieldDelimiter);
    stream.putfield(mFields[i]);
    if (text->rdstate() != 0) {
      mStatus = kOzRecordBad;
      text->put(options.mRecordDelimiter);
      return mStatus;
    }
  }
  text->put(options.mRecordDelimiter);
  if (text->rdstate() != 0) mStatus = kOzRecordBad;
  return mStatus;
}
