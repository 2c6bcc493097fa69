// Words in both byte orders and the bounded reader over bytes of outside origin.
#include "mac/ByteOrder.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteOrder, WordsInEitherOrder) {
  const UInt8 b[] = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(OzGetBE32(b), 0x12345678u);
  EXPECT_EQ(OzGetLE<UInt32>(b), 0x78563412u);
  EXPECT_EQ(OzGetBE<SInt16>(b + 2), SInt16(0x5678));
  UInt8 out[4];
  OzPutBE32(out, 0xA1B2C3D4);
  EXPECT_EQ(OzGetBE32(out), 0xA1B2C3D4u);
  std::string s;
  OzAppendNative<UInt32>(s, 0xCAFEF00D);
  EXPECT_EQ(OzGetNative<UInt32>(s.data()), 0xCAFEF00Du);
}

TEST(ByteOrder, TheReaderNeverReadsPastTheEnd) {
  std::string bytes;
  OzAppendNative<UInt32>(bytes, 2);  // a count of two 4-byte items
  OzAppendNative<UInt32>(bytes, 7);
  bytes += "\x01\x02xyz";
  OzByteReader r(bytes);
  EXPECT_EQ(r.Count(2), 2u);
  EXPECT_EQ(r.Get<UInt32>(), 7u);
  EXPECT_EQ(r.GetBE<UInt16>(), 0x0102);
  EXPECT_EQ(r.Bytes(3), "xyz");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.left, 0u);
  // Past the end: zero values, and not ok for good, even for what would fit later.
  EXPECT_EQ(r.Get<UInt8>(), 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.Bytes(0), "");
  EXPECT_FALSE(r.ok);

  struct Case {
    std::string bytes;
    size_t unit;
  } refused[] = {
      {std::string("\x03\x00\x00\x00", 4) + "abcdefgh", 4},  // three items of four in eight bytes
      {std::string("\x01\x00", 2), 0},                       // a count cut short
  };
  for (const Case& c : refused) {
    OzByteReader q(c.bytes);
    EXPECT_EQ(q.Count(c.unit), 0u);
    EXPECT_FALSE(q.ok);
  }
  OzByteReader cut(bytes.data(), 5);
  cut.Get<UInt32>();
  EXPECT_EQ(cut.Bytes(2), "");  // one byte left, two asked
  EXPECT_FALSE(cut.ok);
}

}  // namespace
