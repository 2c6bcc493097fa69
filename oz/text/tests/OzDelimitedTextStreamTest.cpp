#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oztest/Streams.h"
#include "indesign/K2Memory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"

using oztest::T;
using oztest::U;
using oztest::WrittenBytes;

namespace {

// TAB between fields, ";" between sub-fields, CR after records, quotes '"'.
OzDataImportOptions TabOptions() {
  OzDataImportOptions o;
  o.mFieldDelimiter = '\t';
  o.mRepeatSeparator = ';';
  o.mRecordDelimiter = '\r';
  o.mQuoteChar = '"';
  return o;
}

struct Reader {
  explicit Reader(const std::string& text, const OzDataImportOptions& options = TabOptions(),
                  OzTextEncoding enc = kOzTextEncodingMacRoman)
      : bytes(text), agent(bytes.data(), int32_t(bytes.size()), 0, enc), stream(options, &agent) {}
  std::vector<std::u16string> Next(int16_t* status = nullptr) {
    record.Read(stream);
    if (status) *status = record.GetStatus();
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < record.size(); ++i) out.push_back(U(record[i]));
    return out;
  }
  std::string bytes;
  OzMemoryStreamAgent agent;
  OzDelimitedTextStream stream;
  OzDataRecord record;
};

typedef std::vector<std::u16string> Fields;

}  // namespace

TEST(OzDelimitedTextStream, ReadsFieldsQuotesAndSubFields) {
  struct Case {
    const char* name;
    std::string input;
    Fields fields;
    bool doublingOff = false;
  } cases[] = {
      {"CR LF ends one record", "a\tb\r\nc\r", {u"a", u"b"}},
      {"doubled quote", "\"x\"\"y\"\r", {u"x\"y"}},
      {"doubling off", "\"x\"\"y\"\r", {u"x\"\"y"}, true},
      {"separator inside quotes", "\"a;b\"\r", {u"a\u200Bb"}},
      {"quoted second sub-field", "a;\"b\"\r", {u"a\u200Bb"}},
      {"quoted first sub-field", "\"a\";b\r", {u"a\u200Bb"}},
      {"quote then text", "\"a\"b\tc\r", {u"a\"b", u"c"}},
      {"TAB inside quotes stays, CR goes", "\"a\tb\rc\"\r", {u"a\tbc"}},
      {"lone LF ends a CR record", "a\nb\r", {u"a"}},
      {"controls and DEL dropped", "a\x01\x7F" "b\r", {u"ab"}},
      {"empty fields", "\t\"\"\t\r", {u"", u"", u""}},
      {"unbalanced quote runs to the end", "\"a\tb\rc", {u"a\tbc"}},
  };
  for (const Case& c : cases) {
    OzDataImportOptions o = TabOptions();
    o.mQuoteDoublingOff = c.doublingOff;
    Reader r(c.input, o);
    int16_t status;
    EXPECT_EQ(r.Next(&status), c.fields) << c.name;
    EXPECT_EQ(status, kOzRecordOK) << c.name;
  }
  Reader r("a\tb\r\nc\r");  // the LF went with the CR
  r.Next();
  EXPECT_EQ(r.Next(), (Fields{u"c"}));
}

// The records a stream gives when its agent hands over one byte at a time, so that every
// character comes through get(), and when the whole text is in memory, where runs of plain
// characters are taken at once: the same fields and statuses, whatever the options.
TEST(OzDelimitedTextStream, RunsTakenAtOnceReadAsCharactersOneByOne) {
  auto readAll = [](OzStreamAgent* agent, const OzDataImportOptions& o, OzTextEncoding enc) {
    OzDelimitedTextStream stream(o, agent);
    stream.GetTextStream()->SetEncoding(enc, true);
    OzDataRecord rec;
    std::vector<std::pair<int16_t, Fields>> out;
    for (int n = 0; n < 100; ++n) {
      const int16_t status = rec.Read(stream);
      Fields fields;
      for (int32_t i = 0; i < rec.size(); ++i) fields.push_back(U(rec[i]));
      out.emplace_back(status, fields);
      if (status != kOzRecordOK) break;
    }
    return out;
  };
  const std::string plain(300, 'p');
  const std::string inputs[] = {
      "ART-1\tArticle 1\t1.00\rART-2\tArticle 2\t2.00\r",
      "a b,\"c;d\"\"e\",f;g\"h\r\n\"i\rj\"\x0Bk\x01\x7Fl\n|m|n\r",
      "x" + plain + "\t\"" + plain + "\"\t" + plain.substr(0, 255) + ";" + plain.substr(0, 257) + "\r",
      "caf\xC3\xA9\tna\xEFve\x8E\t\"\xE2\x82\xAC 5\"\rend",
      "\xEF\xBB\xBFmark\tafter\r",
      "tail\twithout\tdelimiter",
  };
  for (const std::string& input : inputs) {
    for (int variant = 0; variant < 8; ++variant) {
      OzDataImportOptions o = TabOptions();
      if (variant & 1) o.mFieldDelimiter = ',';
      if (variant & 2) o.mQuoteChar = -1;
      if (variant & 4) o.mRecordDelimiter = '|';
      o.mVTReplacement = variant == 3 ? 0x0B : 0;
      for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingUTF8, kOzTextEncodingUTF16LE}) {
        OzMemoryStreamAgent whole(input.data(), int32_t(input.size()), 0, enc);
        oztest::ByteAtATimeAgent single(input, enc);
        EXPECT_EQ(readAll(&whole, o, enc), readAll(&single, o, enc)) << input << " variant " << variant << " enc " << enc;
      }
    }
  }
}

TEST(OzDelimitedTextStream, ReplacementsForLineEndsInsideFields) {
  OzDataImportOptions o = TabOptions();
  o.mCRReplacement = 0x2029;
  o.mLFReplacement = 0x2028;
  o.mVTReplacement = 0x0B;
  o.mRecordDelimiter = '\n';  // so an unquoted CR reaches the content rule
  Reader r("a\rb\x0B" "c\t\"d\ne\"\n", o);
  EXPECT_EQ(r.Next(), (Fields{u"a\u2029b\x0B" u"c", u"d\u2028e"}));
}

TEST(OzDataRecord, StatusAtTheEndAndForFixedRecords) {
  {
    Reader r("a\tb\r");  // nothing after the last record delimiter
    EXPECT_EQ(r.Next(), (Fields{u"a", u"b"}));
    int16_t status;
    EXPECT_EQ(r.Next(&status), Fields{});
    EXPECT_EQ(status, kOzRecordEnd);
    EXPECT_EQ(r.record.GetPosition(), -1);
  }
  {
    Reader r("a\r\rb\r");  // an empty line inside is a record of one empty field
    r.Next();
    int16_t status;
    EXPECT_EQ(r.Next(&status), (Fields{u""}));
    EXPECT_EQ(status, kOzRecordOK);
    EXPECT_EQ(r.Next(), (Fields{u"b"}));
  }
  {
    Reader r("x\ty");  // no record delimiter on the last line
    int16_t status;
    EXPECT_EQ(r.Next(&status), (Fields{u"x", u"y"}));
    EXPECT_EQ(status, kOzRecordOK);
    r.Next(&status);
    EXPECT_EQ(status, kOzRecordEnd);
  }
  {
    Reader r("1\t2\t3\r4\t5\r");
    r.record.init(2);
    int16_t status;
    EXPECT_EQ(r.Next(&status), (Fields{u"1", u"2"}));
    EXPECT_EQ(status, kOzRecordTooManyFields);
    EXPECT_EQ(r.record.GetPosition(), 6);
    EXPECT_EQ(r.Next(&status), (Fields{u"4", u"5"}));
    EXPECT_EQ(status, kOzRecordOK);
    r.Next(&status);  // a fixed record keeps its fields, emptied
    EXPECT_EQ(status, kOzRecordEnd);
    EXPECT_EQ(r.record.size(), 2);
    EXPECT_EQ(U(r.record[0]), u"");
  }
  // A byte that is no UTF-8; the last record cut inside a character by the end of input is
  // no record either.
  for (const char* bytes : {"ok\r\xC3(\r", "ok\rab\xE2\x82"}) {
    Reader r(bytes, TabOptions(), kOzTextEncodingUTF8);
    r.stream.GetTextStream()->SetEncoding(kOzTextEncodingUTF8, false);
    int16_t status;
    r.Next(&status);
    EXPECT_EQ(status, kOzRecordOK) << bytes;
    r.Next(&status);
    EXPECT_EQ(status, kOzRecordFailed) << bytes;
  }
}

TEST(OzDataRecord, SkipFirstRecordDropsOneLinePerStream) {
  OzDataImportOptions o = TabOptions();
  o.mSkipFirstRecord = 1;
  Reader r("head\r1\r2\r", o);
  EXPECT_EQ(r.Next(), (Fields{u"1"}));
  EXPECT_EQ(r.stream.GetOptions().mSkipFirstRecord, 0);
  EXPECT_EQ(r.Next(), (Fields{u"2"}));
}

TEST(OzDataRecord, StorageGrowsBySixteensAndFixedRecordsExactly) {
  OzDataRecord rec;
  EXPECT_TRUE(rec.IsGrowable());
  EXPECT_EQ(rec.recommend(1), 16);
  EXPECT_EQ(rec.recommend(17), 32);
  EXPECT_TRUE(rec.reserve(20));
  EXPECT_EQ(rec.capacity(), 32);
  EXPECT_EQ(rec.size(), 0);
  rec.init(3);
  EXPECT_FALSE(rec.IsGrowable());
  EXPECT_EQ(rec.recommend(5), 5);
  EXPECT_EQ(rec.size(), 3);
  rec[0] = T(u"kept");
  EXPECT_TRUE(rec.resize(40, T(u"f")));
  EXPECT_EQ(rec.capacity(), 40);
  EXPECT_EQ(U(rec[0]), u"kept");
  EXPECT_EQ(U(rec[39]), u"f");
  rec.clear();  // fixed: fields stay, emptied
  EXPECT_EQ(rec.size(), 40);
  EXPECT_EQ(U(rec[0]), u"");
  OzHostAllocFailAfter(0);
  EXPECT_FALSE(rec.resize(100));
  OzHostAllocResetFailure();
  EXPECT_EQ(rec.size(), 40);
}

TEST(OzDataRecord, OutOfMemoryWhileGrowingKeepsWhatWasRead) {
  // Twenty empty fields need no text: only the array of 16 can be had.
  Reader r(std::string(20, '\t') + "last\rnext\r");
  OzHostAllocFailAfter(1);
  int16_t status;
  Fields got = r.Next(&status);
  OzHostAllocResetFailure();
  EXPECT_EQ(status, kOzRecordNoMemory);
  EXPECT_EQ(got.size(), 16u);
  EXPECT_EQ(r.Next(&status), (Fields{u"next"}));  // the rest of the line was dropped
  EXPECT_EQ(status, kOzRecordOK);

  // A field whose text cannot grow is not passed off as complete.
  Reader cut("abc\tdef\r");
  ASSERT_TRUE(cut.record.reserve(2));
  OzHostAllocFailAfter(0);
  cut.Next(&status);
  OzHostAllocResetFailure();
  EXPECT_EQ(status, kOzRecordNoMemory);
}

TEST(OzDataRecord, WritesQuotedFieldsAndDelimiters) {
  auto write = [](const OzDataImportOptions& o, const std::vector<std::u16string>& fields,
                  OzTextEncoding enc = kOzTextEncodingMacRoman,
                  OzStreamIOMode mode = kOzStreamBinary) {
    return WrittenBytes(enc, mode, [&](OzTextStream& s) {
      OzDelimitedTextStream d(o, &s);
      OzDataRecord rec;
      rec.init(int32_t(fields.size()));
      for (size_t i = 0; i < fields.size(); ++i) rec[int32_t(i)] = T(fields[i]);
      EXPECT_EQ(rec.Write(d), kOzRecordOK);
      d.SetTextStream(nullptr);  // lent, not given
    });
  };
  OzDataImportOptions o = TabOptions();
  EXPECT_EQ(write(o, {u"a\"b", u"c;d"}), "\"a\"\"b\"\t\"c\";\"d\"\r");
  EXPECT_EQ(write(o, {u"", u"x"}), "\"\"\t\"x\"\r");
  EXPECT_EQ(write(o, {u"a"}, kOzTextEncodingWinLatin1, kOzStreamText), "\"a\"\r\n");
  // Runs of plain characters go out at once: a lone high surrogate before one is still "?",
  // and the characters around them are written one by one as before.
  EXPECT_EQ(write(o, {u"ab\xD800" u"cd\x7F" u"e\x01" u"f"}), "\"ab?cd\x7F" "e\x01" "f\"\r");
  EXPECT_EQ(write(o, {u"ab"}, kOzTextEncodingUTF16LE), std::string("\"\0a\0b\0\"\0\r\0", 10));

  // Without quoting, delimiters and line ends inside a field would split the record.
  o.mQuoteChar = -1;
  EXPECT_EQ(write(o, {u"a\tb", u"c\rd", u"e\nf", u"g;h"}), "a b\tc d\te f\tg;h\r");
  o.mCRReplacement = 0x0B;
  o.mLFReplacement = '|';
  EXPECT_EQ(write(o, {u"c\rd\ne"}), "c\x0B" "d|e\r");
  o.mCRReplacement = '\r';  // a replacement that is itself a line end is no help
  EXPECT_EQ(write(o, {u"c\rd"}), "c d\r");
}

TEST(OzDataRecord, RecordsRoundTripThroughUTF8) {
  OzDataImportOptions o = TabOptions();
  const Fields fields = {u"caf\u00E9", u"\U0001F600 smile", u"a\tb", u"x\u200By"};
  std::string bytes = WrittenBytes(kOzTextEncodingUTF8, kOzStreamBinary, [&](OzTextStream& s) {
    OzDelimitedTextStream d(o, &s);
    OzDataRecord rec;
    rec.init(0);
    rec.resize(int32_t(fields.size()));
    for (size_t i = 0; i < fields.size(); ++i) rec[int32_t(i)] = T(fields[i]);
    rec.Write(d);
    d.SetTextStream(nullptr);
  });
  Reader r(bytes, o, kOzTextEncodingUTF8);
  int16_t status;
  EXPECT_EQ(r.Next(&status), fields);
  EXPECT_EQ(status, kOzRecordOK);
}

TEST(OzDataRecord, AWriteThatFailsReportsABadStream) {
  const char none[] = "";
  OzMemoryStreamAgent readOnly(none, 0);
  OzDelimitedTextStream d(TabOptions(), &readOnly);
  OzDataRecord rec;
  rec.init(1);
  rec[0] = T(u"x");
  EXPECT_EQ(rec.Write(d), kOzRecordBad);
  OzDelimitedTextStream empty;
  EXPECT_EQ(rec.Read(empty), kOzRecordBad);
}

TEST(OzDataRecord, RewrittenRecordsKeepTheirFieldsInEveryEncoding) {
  const std::vector<Fields> records = {
      {u"plain", u"tab\there", u"semi;colon", u"quote\"d"},
      {u"line\rbreak", u"lf\nhere", u"", u"caf\u00E9 \u20AC"},
  };
  for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                             kOzTextEncodingUTF16LE, kOzTextEncodingUTF32BE}) {
    for (int32_t quote : {int32_t('"'), int32_t(-1)}) {
      OzDataImportOptions o = TabOptions();
      o.mQuoteChar = quote;
      std::string bytes = WrittenBytes(enc, kOzStreamText, [&](OzTextStream& s) {
        s.putBOM();
        OzDelimitedTextStream d(o, &s);
        OzDataRecord rec;
        for (const Fields& fields : records) {
          rec.init(int32_t(fields.size()));
          for (size_t i = 0; i < fields.size(); ++i) rec[int32_t(i)] = T(fields[i]);
          rec.Write(d);
        }
        d.SetTextStream(nullptr);
      });
      Reader r(bytes, o, enc);
      for (const Fields& fields : records) {
        int16_t status;
        Fields got = r.Next(&status);
        ASSERT_EQ(status, kOzRecordOK) << "encoding " << enc << " quote " << quote;
        ASSERT_EQ(got.size(), fields.size()) << "encoding " << enc << " quote " << quote;
        // Quoted text without line ends comes back as it was, sub-fields marked.
        if (quote != -1 && &fields == &records[0]) {
          EXPECT_EQ(got, (Fields{u"plain", u"tab\there", u"semi\u200Bcolon", u"quote\"d"}))
              << "encoding " << enc;
        }
      }
      int16_t status;
      r.Next(&status);
      EXPECT_EQ(status, kOzRecordEnd) << "encoding " << enc << " quote " << quote;
    }
  }
}

// What a reader gets back from a written field is what AsReadBack says of it, whatever the
// field holds, the encoding and the quoting: an index that keeps a value beside the text
// must keep what the text will read.
TEST(OzDelimitedTextStream, AsReadBackIsWhatAWrittenFieldReadsBackAs) {
  const Fields fields = {
      u"", u"plain", u"tab\there", u"semi;colon", u"mark\u200Bhere", u"quote\"d\"\"",
      u"cr\rlf\ncrlf\r\nend", u"vt\x0B" u"del\x7F" u"soh\x01", u"caf\u00E9 \u20AC \u2126",
      u"\u6F22\u5B57", u"\U0001F600 and \U0001000D", u"lone \xD800 high", u"lone \xDC00 low",
      u"ends high \xD800",
  };
  struct Case {
    const char* name;
    int32_t quote;
    int16_t doublingOff;
    int32_t cr, lf, vt;
  };
  const Case cases[] = {
      {"quoted", '"', 0, 0, 0, 0},
      {"quoted, doubling off", '"', 1, 0, 0, 0},
      {"quoted, replacements", '"', 0, '|', 0x0B, '_'},
      {"unquoted", -1, 0, 0, 0, 0},
      {"unquoted, replacements", -1, 0, 0x0B, '|', '_'},
  };
  for (const Case& c : cases) {
    for (OzTextEncoding enc : {kOzTextEncodingMacRoman, kOzTextEncodingWinLatin1, kOzTextEncodingUTF8,
                               kOzTextEncodingUTF16LE, kOzTextEncodingUTF32BE}) {
      OzDataImportOptions o = TabOptions();
      o.mQuoteChar = c.quote;
      o.mQuoteDoublingOff = c.doublingOff;
      o.mCRReplacement = c.cr;
      o.mLFReplacement = c.lf;
      o.mVTReplacement = c.vt;
      std::vector<std::u16string> expected;
      std::string bytes = WrittenBytes(enc, kOzStreamBinary, [&](OzTextStream& s) {
        OzDelimitedTextStream d(o, &s);
        OzDataRecord rec;
        rec.init(int32_t(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i) {
          tstring back = T(fields[i]);
          ASSERT_TRUE(d.AsReadBack(back));
          expected.push_back(U(back));
          // The writer puts a mark out as the separator it stands for.
          std::u16string out = fields[i];
          for (char16_t& u : out)
            if (u == kOzRepeatMark) u = ';';
          rec[int32_t(i)] = T(out);
        }
        rec.Write(d);
        d.SetTextStream(nullptr);
      });
      Reader r(bytes, o, enc);
      int16_t status;
      Fields got = r.Next(&status);
      EXPECT_EQ(status, kOzRecordOK) << c.name << ", encoding " << enc;
      ASSERT_EQ(got.size(), fields.size()) << c.name << ", encoding " << enc;
      for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << c.name << ", encoding " << enc << ", field " << i;
    }
  }
}
