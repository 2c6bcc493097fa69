// Faults of the host-neutral layer that each once lost or corrupted data, or crashed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac/Files.h"
#include "mac/MacMemory.h"
#include "oz/OzFile.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"
#include "oztest/ScratchFolder.h"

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
  EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "012X456789");
  DisposeHandle(h);
}

TEST(Streams, WithoutAnAgentEveryCallIsRefusedEvenAfterClear) {
  OzStream bytes(nullptr, kOzStreamBinary);
  OzTextStream text(nullptr, kOzStreamText);
  for (OzStream* s : {&bytes, static_cast<OzStream*>(&text)}) {
    EXPECT_TRUE(s->bad());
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
  chars[20] = 0x1F600;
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
