/*
 * Checks the byte stream and the agents that feed it from a memory block, a string or a Mac
 * handle. A stream asks its agent for bytes, folds line ends in text mode, and keeps state bits
 * that block further work until they are cleared. Agents work in byte offsets and accept a seek to
 * exactly the end but not beyond it. Some tests call an agent directly to see its blocks and
 * positions, while others go through a stream to see the state bits. The writing tests also follow
 * when buffered bytes reach the target, including when memory runs out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac/MacMemory.h"
#include "oz/OzStream.h"
#include "oz/OzTextStream.h"
#include "oz/tstring.h"

namespace {

// Stops at the first -1, which stands for a failure as well as the end, so a caller that cares has
// to look at rdstate afterwards. The stream needs a clear before it can be used again.
std::vector<int32_t> ReadAll(OzStream& s) {
  std::vector<int32_t> out;
  for (int32_t c; (c = s.get()) != -1;) out.push_back(c);
  return out;
}

// Exposes the get area so tests can see the blocks an agent delivers.
class HandleProbe : public OzMacHandleStreamAgent {
 public:
  using OzMacHandleStreamAgent::OzMacHandleStreamAgent;
  int32_t Available() const { return int32_t(mGetEnd - mGetNext); }
  // Marks the current block as used up, so that the next underflow has to fetch another one
  // instead of offering the same bytes.
  void SkipArea() { mGetNext = mGetEnd; }
};

}  // namespace

TEST(OzStream, TextModeFoldsLineEndsAndBinaryModeKeepsThem) {
  // The CR LF pair folds to a single CR and the lone LF becomes a CR too, so the 6 bytes give 5
  // characters in text mode and 6 in binary mode.
  const char bytes[] = {'a', 0x0D, 0x0A, 'b', 0x0A, 'c'};
  struct Case {
    OzStreamIOMode mode;
    std::vector<int32_t> expected;
  } cases[] = {
      {kOzStreamText, {'a', 0x0D, 'b', 0x0D, 'c'}},
      {kOzStreamBinary, {'a', 0x0D, 0x0A, 'b', 0x0A, 'c'}},
  };
  for (const Case& c : cases) {
    OzMemoryStreamAgent agent(bytes, 6);
    OzStream s(&agent, c.mode);
    EXPECT_EQ(ReadAll(s), c.expected) << "mode " << c.mode;
    EXPECT_EQ(s.rdstate(), kOzStreamEnd | kOzStreamFail);
  }
}

TEST(OzStream, UngetStepsBackOverACRLFPairAsOne) {
  const char bytes[] = {'a', 0x0D, 0x0A, 'b', 0x0A, 'c'};
  OzMemoryStreamAgent agent(bytes, 6);
  OzStream s(&agent, kOzStreamText);
  EXPECT_EQ(s.get(), 'a');
  EXPECT_EQ(s.get(), 0x0D);
  // Reading the pair moved from offset 1 to 3, so unget must go back two bytes. After the lone LF,
  // which moved from 4 to 5, it must go back just one.
  s.unget();
  EXPECT_EQ(s.tellg(), 1);  // before the CR
  EXPECT_EQ(s.get(), 0x0D);
  EXPECT_EQ(s.get(), 'b');
  EXPECT_EQ(s.get(), 0x0D);  // the lone LF
  s.unget();
  EXPECT_EQ(s.tellg(), 4);  // just before the LF, not before the b
  EXPECT_EQ(s.get(), 0x0D);
  EXPECT_EQ(s.get(), 'c');
}

TEST(OzStream, ByteGetlineStopsAtDelimiterEndOrFullBuffer) {
  const char text[] = "ab,cdefg";
  OzMemoryStreamAgent agent(text, 8);
  OzStream s(&agent, kOzStreamBinary);
  char line[4];
  s.getline(line, 4, ',');
  EXPECT_STREQ(line, "ab");
  // The count includes the comma, which is taken from the stream but not stored: 2 characters + 1.
  EXPECT_EQ(s.gcount(), 3);
  EXPECT_EQ(s.rdstate(), 0);
  s.getline(line, 4, ',');  // "cde" fills it; f is taken and dropped
  EXPECT_STREQ(line, "cde");
  EXPECT_EQ(s.rdstate(), kOzStreamFail);
  // The failure bit has to go first, or the next getline would store nothing but a terminator.
  // Since f was dropped, reading goes on at g.
  s.clear();
  s.getline(line, 4, ',');  // g, then the end: only the end bit
  EXPECT_STREQ(line, "g");
  EXPECT_EQ(s.rdstate(), kOzStreamEnd);
  s.clear();
  s.getline(line, 4, ',');  // nothing left: end and failure
  EXPECT_STREQ(line, "");
  EXPECT_EQ(s.rdstate(), kOzStreamEnd | kOzStreamFail);
  s.getline(line, 4, ',');  // a stream not good stores only the terminator
  EXPECT_STREQ(line, "");
}

TEST(OzStream, SeekAfterEndWaitsForClearAndTellgReportsMinusOne) {
  const char bytes[] = "xyz";
  OzMemoryStreamAgent agent(bytes, 3);
  OzStream s(&agent, kOzStreamBinary);
  EXPECT_EQ(s.seekg(0, kOzSeekEnd), 3);  // exactly the length is allowed
  EXPECT_EQ(s.get(), -1);
  // Going back to the start is a valid position, but the get at the end left the stream not good,
  // so both the seek and tellg answer -1 until clear.
  EXPECT_EQ(s.seekg(0, kOzSeekBeg), -1);
  EXPECT_EQ(s.tellg(), -1);
  s.clear();
  EXPECT_EQ(s.seekg(1, kOzSeekBeg), 1);
  EXPECT_EQ(s.get(), 'y');
  EXPECT_EQ(s.seekg(5, kOzSeekBeg), -1);  // outside the block: failure
  EXPECT_TRUE(s.fail());
  char buf[8];
  s.clear();
  s.seekg(0, kOzSeekBeg);
  // Asking for 8 bytes where 3 are left delivers those 3 and sets both the end and the failure
  // bit, so gcount is what tells how much of buf is filled.
  s.read(buf, 8);
  EXPECT_EQ(s.gcount(), 3);
  EXPECT_EQ(s.rdstate(), kOzStreamEnd | kOzStreamFail);
}

TEST(OzStream, NoAgentIsBadAndPutOnAReadOnlyAgentGetsBad) {
  OzStream none(nullptr, kOzStreamBinary);
  EXPECT_TRUE(none.bad());
  EXPECT_EQ(none.get(), -1);
  const char bytes[] = "a";
  OzMemoryStreamAgent agent(bytes, 1);
  OzStream s(&agent, kOzStreamBinary);
  s.put(300);  // not a byte: ignored
  EXPECT_EQ(s.rdstate(), 0);
  s.put('x');
  EXPECT_TRUE(s.bad());
}

TEST(OzStringStreamAgent, WritingReplacesTheTextAndSeeksStayInside) {
  // Seeks on this agent count bytes: the 3 units are 6 bytes, so 2 is the start of the second
  // unit, 6 is the end and 8 is refused.
  const UniChar init[] = {'q', 'r', 's'};
  tstring text(init, 3);
  OzStringStreamAgent<tstring> agent(text);
  EXPECT_EQ(agent.GetEncoding(), kOzTextEncodingUTF16Native);
  EXPECT_FALSE(agent.SupportsEncoding(kOzTextEncodingUTF8));
  EXPECT_EQ(agent.xseekoff(8, kOzSeekBeg), -1);  // beyond the 3 units
  EXPECT_EQ(agent.xseekoff(2, kOzSeekBeg), 2);
  EXPECT_EQ(agent.getc(), 'r');  // low byte of the second unit
  EXPECT_EQ(agent.xseekoff(6, kOzSeekBeg), 6);
  EXPECT_EQ(agent.getc(), -1);

  // The agent stands at the end of the text, yet the first write replaces "qrs" and does not
  // append to it. The second put adds to the new text.
  OzTextStream out(&agent, kOzTextEncodingUTF16Native, kOzStreamBinary);
  out.put('A');
  out.put('B');
  ASSERT_EQ(out.rdstate(), 0);
  ASSERT_EQ(text.length(), 2u);
  EXPECT_EQ(text[0], 'A');
  EXPECT_EQ(text[1], 'B');
}

TEST(OzStringStreamAgent, ByteStringIsReadAndWrittenByteForByte) {
  oz_basic_string<char> bytes("old", 3);
  OzStringStreamAgent<oz_basic_string<char>> agent(bytes);
  EXPECT_TRUE(agent.SupportsEncoding(kOzTextEncodingUTF8));
  EXPECT_FALSE(agent.SupportsEncoding(kOzTextEncodingUTF16LE));
  OzTextStream in(&agent, kOzStreamBinary);
  EXPECT_EQ(in.get(), 'o');
  // Both streams share one agent, and one character has been read by now. Writing still starts a
  // new text: U+00E9 becomes two bytes, and with the exclamation mark that makes 3.
  OzTextStream out(&agent, kOzTextEncodingUTF8, kOzStreamBinary);
  out.put(0xE9);
  out.put('!');
  ASSERT_EQ(bytes.length(), 3u);
  EXPECT_EQ(std::string(bytes.data(), 3), "\xC3\xA9!");
}

TEST(OzMacHandleStreamAgent, ReadsInBlocksOf256) {
  Handle h = NewHandle(600);
  ASSERT_NE(h, nullptr);
  // The pattern repeats after 251 bytes and not 256, so a wrong block shows in the value: offset
  // 300 holds 49, while offset 44, the same place in the first block, holds 44.
  for (int i = 0; i < 600; ++i) (*h)[i] = char(i % 251);
  HandleProbe agent(h);
  std::vector<int32_t> blocks;
  while (agent.underflow() != -1) {
    blocks.push_back(agent.Available());
    agent.SkipArea();
  }
  EXPECT_EQ(blocks, (std::vector<int32_t>{256, 256, 88}));
  EXPECT_EQ(agent.xseekoff(300, kOzSeekBeg), 300);
  EXPECT_EQ(agent.bumpc(), 300 % 251);
  // The position is that of the next unread byte, 301, even though the agent has fetched a block
  // beyond it.
  EXPECT_EQ(agent.xseekoff(0, kOzSeekCur), 301);
  EXPECT_EQ(agent.xseekoff(601, kOzSeekBeg), -1);
  DisposeHandle(h);
}

TEST(OzMacHandleStreamAgent, WritesGrowTheHandleAndFailWhenMemoryRunsOut) {
  Handle h = NewHandle(0);
  ASSERT_NE(h, nullptr);
  {
    OzMacHandleStreamAgent agent(h);
    OzStream s(&agent, kOzStreamBinary);
    for (int i = 0; i < 300; ++i) s.put(i & 0xFF);
    EXPECT_EQ(GetHandleSize(h), 257);  // the first byte, then a full buffer of 256
    EXPECT_EQ(s.tellg(), 300);          // the pending bytes count, and are written
    EXPECT_EQ(GetHandleSize(h), 300);
    EXPECT_EQ(UInt8((*h)[299]), 299 & 0xFF);
  }
  {
    OzMacHandleStreamAgent agent(h);  // what is still buffered goes in when the agent goes
    // A new agent starts at the beginning of the handle. Without this seek, p and q would replace
    // the first two bytes instead of following the 300 already there.
    agent.xseekoff(0, kOzSeekEnd);
    OzStream s(&agent, kOzStreamBinary);
    s.put('p');
    s.put('q');
  }
  EXPECT_EQ(GetHandleSize(h), 302);
  EXPECT_EQ(std::string(*h + 300, 2), "pq");
  {
    OzMacHandleStreamAgent agent(h);
    agent.xseekoff(0, kOzSeekEnd);
    OzStream s(&agent, kOzStreamBinary);
    OzMemFailAfter(0);
    // The first byte or a full buffer makes the handle grow, which now fails, so the loop ends as
    // soon as the stream is no longer good.
    for (int i = 0; i < 256 && s.good(); ++i) s.put('z');
    // Memory is available again before the agent is destroyed, so the last size check shows that
    // the refused bytes are not written late.
    OzMemResetFailure();
    EXPECT_TRUE(s.bad());
    EXPECT_EQ(GetHandleSize(h), 302);
  }
  EXPECT_EQ(GetHandleSize(h), 302);  // nor when the agent goes
  DisposeHandle(h);
}
