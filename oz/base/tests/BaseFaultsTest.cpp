// Faults of the host-neutral layer that each once lost or corrupted data, or crashed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oz/OzDelimitedTextStream.h"
#include "oz/OzFile.h"
#include "oz/OzFileStreamAgent.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "oztest/ScratchFolder.h"

// The three reads use up "012", but the agent fetches a handle in blocks, so all ten bytes are
// already buffered when the put comes. The X has to land at offset 3, where the reader stands, and
// not behind the block.
TEST(HandleAgent, WritingAfterReadingStartsWhereReadingStopped) {
  Handle h = NewHandle(10);
  std::memcpy(*h, "0123456789", 10);
  {
    OzMacHandleStreamAgent agent(h);
    OzStream s(&agent, kOzStreamBinary);
    EXPECT_EQ(s.get(), '0');
    EXPECT_EQ(s.get(), '1');
    EXPECT_EQ(s.get(), '2');
    s.put('X');
    EXPECT_TRUE(s.good());
  }
  // The handle is compared after the inner block has ended, because the agent may hold the X in
  // its buffer until it is destroyed. The test owns the handle and disposes of it after the agent
  // is gone.
  EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "012X456789");
  DisposeHandle(h);
}

TEST(Streams, WithoutAnAgentEveryCallIsRefusedEvenAfterClear) {
  OzStream bytes(nullptr, kOzStreamBinary);
  OzTextStream text(nullptr, kOzStreamText);
  for (OzStream* s : {&bytes, static_cast<OzStream*>(&text)}) {
    EXPECT_TRUE(s->bad());
    // clear cannot make a stream without an agent usable: the bad state is back at once, so the
    // calls below run against a stream that still refuses them.
    s->clear();
    EXPECT_TRUE(s->bad());
    EXPECT_EQ(s->get(), -1);
    s->put('a');
    s->unget();
    char buffer[4];
    s->read(buffer, 4);
    s->getline(buffer, 4, '\r');
    EXPECT_EQ(s->seekg(0, kOzSeekBeg), -1);
    EXPECT_EQ(s->tellg(), -1);
    EXPECT_TRUE(s->bad());
  }
  EXPECT_EQ(text.get(), -1);
  text.put(0x20AC);
  text.putBOM();
  EXPECT_EQ(text.seekg(0, kOzSeekBeg), -1);
}

TEST(TString, InsertingCharactersWhenMemoryRunsOutLeavesTheStringAsItWas) {
  tstring t(reinterpret_cast<const UniChar*>(u"ab"));
  std::vector<UTF32TextChar> chars(40, UTF32TextChar('x'));
  // This character lies above U+FFFF and takes two UTF-16 units, so the 40 characters need 41
  // units and the final length is 2 + 41 = 43.
  chars[20] = 0x1F600;
  // Memory is made to run out just for the insertion and restored before the checks, so the second
  // insertion can succeed on the same string.
  OzMemFailAfter(0);
  t.InsertUTF32Chars(1, chars.data(), tstring::size_type(chars.size()));
  OzMemResetFailure();
  EXPECT_EQ(t.length(), 2u);
  EXPECT_EQ(t[0], 'a');
  EXPECT_EQ(t[1], 'b');

  t.InsertUTF32Chars(1, chars.data(), tstring::size_type(chars.size()));
  EXPECT_EQ(t.length(), 43u);  // one character needs two units
  EXPECT_EQ(t[0], 'a');
  EXPECT_EQ(t[42], 'b');
}

TEST(OzFileFopen, APathTooLongIsRefusedBeforeAnythingIsMade) {
  oztest::ScratchFolder scratch("ozfile");
  ASSERT_TRUE(scratch.ok());
  // Three names of 100 characters fit the limit for a single name, yet with the 250-character file
  // name the whole path passes 550 characters.
  std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(100, 'f');
  scratch.MakeDir(deep);
  FSRef folder;
  ASSERT_EQ(OzFSRefFromPOSIXPath((scratch / deep).c_str(), &folder), noErr);
  HFSUniStr255 name{};
  name.length = 250;
  for (int i = 0; i < name.length; ++i) name.unicode[i] = 'n';
  OzFile file;
  ASSERT_EQ(file.set(folder, &name), fnfErr);
  EXPECT_EQ(file.fopen("w"), nullptr);
  EXPECT_FALSE(file.exists());
}

// An I/O error while reading is a failure of its own, never the end of the text: the
// stream goes bad and the record it cut has status 2, so nobody takes what came before
// for the whole file.
TEST(ReadErrors, AnIOErrorAfterTheFirstBlockIsBadNotTheEnd) {
  oztest::ScratchFolder scratch("readerr");
  ASSERT_TRUE(scratch.ok());
  std::string text;
  // Records grow from 8 to 11 bytes with the number, so 100000 bytes are reached after 9192
  // records. That is why the full read at the end expects more than 9000.
  for (int i = 0; text.size() < 100000; ++i) text += "K" + std::to_string(i) + "\tname\r";
  scratch.Write("data.tsv", text);
  const std::string path = scratch / "data.tsv";
  FSRef ref;
  ASSERT_EQ(OzFSRefFromPOSIXPath(path.c_str(), &ref), noErr);
  for (bool records : {false, true}) {
    OzFileStreamAgent agent;
    ASSERT_EQ(agent.open(OzFile(ref), kOzPermRead, 0)->GetLastError(), noErr);
    OzDataImportOptions options;
    options.mFieldDelimiter = '\t';
    options.mRecordDelimiter = '\r';
    options.mQuoteChar = -1;
    OzDelimitedTextStream ds(options, new OzTextStream(&agent, kOzStreamBinary));
    OzTextStream* ts = ds.GetTextStream();
    OzDataRecord rec;
    // This read must come before the error is injected, so that the fault strikes a later block
    // and not the first one.
    ASSERT_EQ(rec.Read(ds), kOzRecordOK);  // the first block is in
    OzFileInjectError(kOzFileOpRead, ioErr, 1, path.c_str());
    int16_t status = kOzRecordOK;
    // Counting starts at 1 because the record above has already been read.
    int32_t read = 1;
    if (records) {
      while ((status = rec.Read(ds)) == kOzRecordOK) ++read;
      EXPECT_EQ(status, kOzRecordBad);
      EXPECT_LT(read, 10000);
    } else {
      while (ts->get() != -1) {
      }
    }
    OzFileResetFaults();
    EXPECT_TRUE(ts->bad()) << records;
    EXPECT_FALSE(ts->eof()) << records;
    EXPECT_EQ(agent.GetLastError(), ioErr);
    // Read again from the start, the whole text comes back.
    ts->clear();
    ASSERT_EQ(ts->seekg(0, kOzSeekBeg), 0);
    read = 0;
    while ((status = rec.Read(ds)) == kOzRecordOK) ++read;
    EXPECT_EQ(status, kOzRecordEnd);
    EXPECT_FALSE(ts->bad());
    EXPECT_GT(read, 9000);
  }
}
