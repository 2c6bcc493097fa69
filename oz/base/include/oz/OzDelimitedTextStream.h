// Delimited text records: fields separated by a field delimiter and ended by a record
// delimiter, with optional quoting and a repeat separator that splits a field into
// sub-fields (read as U+200B). Data snapshots and data-descriptor files are read and
// written with these, according to the import options of the catalog settings.
#pragma once
#include <cstdint>

#include "oz/OzTextStream.h"

class tstring;

// The delimited format, as the engine copies it from its settings record.
struct OzDataImportOptions {
  int16_t mSkipFirstRecord = 0;   // non-zero: the first Read of a stream drops one record
  int16_t mQuoteDoublingOff = 0;  // 0: two quotes in a quoted field stand for one
  int32_t mFieldDelimiter = 0;
  int32_t mRepeatSeparator = 0;   // splits a field into sub-fields
  int32_t mRecordDelimiter = 0;
  int32_t mQuoteChar = 0;         // -1: no quoting
  int32_t mCRReplacement = 0;     // for CR inside a field; 0 or negative drops it
  int32_t mLFReplacement = 0;     // for LF inside a field; 0 or negative drops it
  int32_t mVTReplacement = 0;     // for VT (0x0B) inside a field; 0 or negative drops it
  int32_t mReserved = 0;          // carried with the options, not read here
};
static_assert(sizeof(OzDataImportOptions) == 36);  // nine words

// The zero-width space that stands for a repeat separator inside a field.
constexpr UniChar kOzRepeatMark = 0x200B;

class OzDelimitedTextStream {
 public:
  OzDelimitedTextStream();  // no stream, options all zero
  OzDelimitedTextStream(const OzDataImportOptions& options, OzTextStream* stream);  // owns it
  OzDelimitedTextStream(const OzDataImportOptions& options, OzStreamAgent* agent);  // mode 0
  virtual ~OzDelimitedTextStream();  // frees the current text stream
  OzDelimitedTextStream(const OzDelimitedTextStream&) = delete;
  OzDelimitedTextStream& operator=(const OzDelimitedTextStream&) = delete;

  // Makes `stream` current and returns the previous one, not freed (a caller that lent its
  // own stream detaches it with SetTextStream(nullptr) before the destructor runs).
  OzTextStream* SetTextStream(OzTextStream* stream);
  OzTextStream* CreateTextStream(OzStreamAgent* agent, OzStreamIOMode mode);
  void DeleteTextStream();
  OzTextStream* GetTextStream() const { return mStream; }

  void getfield(tstring& field);  // one field; EndOfRecord() tells whether it was the last
  void putfield(const tstring& field);
  // `field` as getfield reads back what putfield writes of it, a repeat mark standing for the
  // repeat separator: what the text cannot hold as it is comes back as what is written in its
  // place (a delimiter, CR or LF of an unquoted field as a space, a character the encoding
  // lacks as "?") or not at all (a control character). False, the field as it was, when
  // memory ran out.
  bool AsReadBack(tstring& field) const;
  bool EndOfRecord() const { return mEndOfRecord != 0; }
  // The last field lost characters because memory ran out.
  bool FieldIncomplete() const { return mFieldIncomplete != 0; }

  const OzDataImportOptions& GetOptions() const { return mOptions; }
  void SetOptions(const OzDataImportOptions& options) {
    mOptions = options;
    Classify();
  }
  void ClearSkipFirstRecord() { mOptions.mSkipFirstRecord = 0; }

 private:
  void ReadField(tstring& field);  // getfield's reading, into the unit buffer
  int32_t Kept(int32_t c) const;  // what a field keeps of a character read: it, its replacement or -1
  void ContentRule(tstring& field, int32_t c);
  void AppendRepeatMark(tstring& field);
  void Keep(tstring& field, int32_t c);  // a character of the field
  void FlushUnits(tstring& field);       // the buffered units into the field
  bool EndsRecord(int32_t c);  // record delimiter (CR taking its LF) or LF after a CR one
  int32_t Literal(UniChar unit) const;  // what an unquoted field's unit is written as
  void PutLiteral(UniChar unit);          // a unit of an unquoted field
  // The characters below U+0080 that are a field's content as they are, outside quotes and
  // inside them (OzTextStream::getplain's sets), from the options.
  void Classify();
  void TakePlain(tstring& field, const uint64_t plain[2]);  // the run of them that follows

  OzTextStream* mStream = nullptr;
  OzDataImportOptions mOptions;
  uint8_t mEndOfRecord = 0;
  uint8_t mFieldIncomplete = 0;
  uint64_t mPlain[2] = {};
  uint64_t mQuotedPlain[2] = {};
  static constexpr int32_t kUnitBuffer = 256;
  int32_t mUnitCount = 0;
  UniChar mUnits[kUnitBuffer];
};

// Result of the last OzDataRecord::Read or Write.
enum : int16_t {
  kOzRecordOK = 0,
  kOzRecordEnd = 1,            // nothing but an empty first field was read
  kOzRecordBad = 2,            // the stream is bad
  kOzRecordFailed = 3,         // the stream failed (for example malformed UTF-8)
  kOzRecordTooManyFields = 4,  // a fixed record met more fields; the extra were dropped
  kOzRecordNoMemory = 5,       // memory ran out for a field; the rest of the line was dropped
};

// One record of fields. A growable record takes as many fields as a line has; a fixed
// record keeps a set number of fields.
class OzDataRecord {
 public:
  OzDataRecord();
  ~OzDataRecord();
  OzDataRecord(const OzDataRecord&) = delete;
  OzDataRecord& operator=(const OzDataRecord&) = delete;

  void init(int32_t n);  // empty and growable; n > 0: a fixed record of n empty fields
  bool resize(int32_t n);  // n fields, new ones empty; fixed; false when memory runs out
  bool resize(int32_t n, const tstring& fill);
  bool reserve(int32_t n);  // capacity at least n
  int32_t recommend(int32_t n) const;  // the capacity that n fields would get
  void clear();  // growable: no fields; fixed: every field emptied

  int16_t Read(OzDelimitedTextStream& stream);
  int16_t Write(OzDelimitedTextStream& stream);

  int32_t size() const { return mCount; }
  int32_t capacity() const { return mCapacity; }
  tstring& operator[](int32_t i);
  const tstring& operator[](int32_t i) const;
  int32_t GetPosition() const { return mPosition; }  // tellg after the last record read
  int16_t GetStatus() const { return mStatus; }
  bool IsGrowable() const { return mGrowable != 0; }

 private:
  bool Grow(int32_t count);  // capacity for count fields, keeping the fields
  int16_t ReadOne(OzDelimitedTextStream& stream);

  int32_t mCapacity = 0;
  int32_t mCount = 0;
  tstring* mFields = nullptr;
  int32_t mPosition = -1;
  int16_t mStatus = kOzRecordOK;
  uint8_t mGrowable = 1;
};
