// Delimited records come from data snapshots and descriptors: any bytes read in any encoding
// with any import options end in a status, without a crash, a hang or a read out of bounds,
// and give the same records whether the reader takes runs of plain characters at once or
// meets every character through get() (an agent that hands over one byte at a time). The
// records written back and read again give each field as AsReadBack says, which is what an
// index that holds a value beside the text relies on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "oztest/Streams.h"

namespace {

OzDataImportOptions Options(const uint8_t* b) {
  static const int32_t kDelimiters[] = {'\t', ',', ';', '|'};
  static const int32_t kQuotes[] = {-1, '"', '\'', 0};
  OzDataImportOptions o;
  o.mFieldDelimiter = kDelimiters[b[0] & 3];
  o.mQuoteChar = kQuotes[(b[0] >> 2) & 3];
  o.mQuoteDoublingOff = (b[0] >> 4) & 1;
  o.mSkipFirstRecord = (b[0] >> 5) & 1;
  o.mRecordDelimiter = b[0] & 64 ? '\n' : '\r';
  o.mRepeatSeparator = b[1] & 1 ? ';' : -1;
  o.mCRReplacement = b[1] & 2 ? ' ' : 0;
  o.mLFReplacement = b[1] & 4 ? ' ' : 0;
  o.mVTReplacement = b[1] & 8 ? ' ' : 0;
  return o;
}

typedef std::vector<std::vector<tstring>> Records;

Records ReadAll(OzStreamAgent& agent, const OzDataImportOptions& o, OzTextEncoding encoding,
                bool detect = true, OzTextEncoding* detected = nullptr) {
  Records records;
  OzDelimitedTextStream stream(o, &agent);
  if (!stream.GetTextStream()) return records;
  stream.GetTextStream()->SetEncoding(encoding, detect);
  OzDataRecord rec;
  rec.init(0);
  for (int n = 0; n < 100000 && rec.Read(stream) == kOzRecordOK; ++n) {
    std::vector<tstring> fields;
    for (int32_t i = 0; i < rec.size(); ++i) fields.push_back(rec[i]);
    records.push_back(fields);
  }
  if (detected) *detected = stream.GetTextStream()->GetEncoding();
  return records;
}

// The records written as the snapshot's write-back writes them (a repeat mark as the
// separator) and read again: every field is what AsReadBack makes of it.
bool ReadsBackAsSaid(const Records& records, OzDataImportOptions o, OzTextEncoding encoding) {
  o.mSkipFirstRecord = 0;
  OzDelimitedTextStream said(o, static_cast<OzTextStream*>(nullptr));
  OzTextStream saying(nullptr, encoding, kOzStreamBinary);
  said.SetTextStream(&saying);
  const std::string bytes = oztest::WrittenBytes(encoding, kOzStreamBinary, [&](OzTextStream& s) {
    OzDelimitedTextStream d(o, &s);
    OzDataRecord rec;
    for (const std::vector<tstring>& fields : records) {
      rec.init(int32_t(fields.size()));
      for (size_t i = 0; i < fields.size(); ++i) {
        rec[int32_t(i)] = fields[i];
        if (o.mRepeatSeparator > 0)
          for (UniChar& u : rec[int32_t(i)])
            if (u == kOzRepeatMark) u = UniChar(o.mRepeatSeparator);
      }
      rec.Write(d);
    }
    d.SetTextStream(nullptr);
  });
  OzMemoryStreamAgent agent(bytes.data(), int32_t(bytes.size()), 0, encoding);
  const Records again = ReadAll(agent, o, encoding, false);
  bool same = again.size() == records.size();
  for (size_t r = 0; same && r < records.size(); ++r) {
    same = again[r].size() == records[r].size();
    for (size_t i = 0; same && i < records[r].size(); ++i) {
      tstring back = records[r][i];
      same = said.AsReadBack(back) && back == again[r][i];
    }
  }
  said.SetTextStream(nullptr);
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const OzDataImportOptions o = Options(data);
  static const OzTextEncoding kEncodings[] = {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1,
                                              kOzTextEncodingUTF8, kOzTextEncodingMacRoman};
  const OzTextEncoding encoding = kEncodings[data[2] & 3];
  Handle h = NewHandle(Size(size - 3));
  if (!h) return 0;
  std::memcpy(*h, data + 3, size - 3);
  OzMacHandleStreamAgent whole(h);
  oztest::ByteAtATimeAgent single(std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
  OzTextEncoding detected = encoding;
  const Records records = ReadAll(whole, o, encoding, true, &detected);
  const bool same = records == ReadAll(single, o, encoding);
  DisposeHandle(h);
  if (!same || !ReadsBackAsSaid(records, o, detected)) std::abort();
  return 0;
}
