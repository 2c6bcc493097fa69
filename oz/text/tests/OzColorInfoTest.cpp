// Colour, stroke-type and text-wrap values.
#include "oz/OzColorInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "indesign/PMString.h"
#include "oz/OzRefCountedObject.h"

namespace {

const unsigned char kRed[] = "\x03Red";
const unsigned char kRedLower[] = "\x03rED";

// A refused value leaves the previous one in place: 11, the last accepted, reads as
// kOzStdColorUID0 and still does after 10, 12 and -1.
TEST(OzColorInfo, StandardColoursAcceptZeroToNineAndEleven) {
  OzColorInfo c;
  for (int v : {0, 9, 11}) EXPECT_TRUE(c.Set(OzStdColorType(v))) << v;
  EXPECT_EQ(c.GetStdColor(), kOzStdColorUID0);
  for (int v : {10, 12, -1}) EXPECT_FALSE(c.Set(OzStdColorType(v))) << v;
  EXPECT_EQ(c.GetStdColor(), kOzStdColorUID0);
}

TEST(OzColorInfo, EqualityByKind) {
  EXPECT_EQ(OzColorInfo(kRed), OzColorInfo(kRedLower));  // names without regard to case
  OzColorInfo a, b;
  // Both pairs differ in the fourth component alone, 0.4 against 0.5, so the result shows whether
  // the format compares it.
  a.Set(0, 1, 0.1, 0.2, 0.3, 0.4);
  b.Set(0, 1, 0.1, 0.2, 0.3, 0.5);
  EXPECT_NE(a, b);  // format 0 has four components
  a.Set(2, 1, 0.1, 0.2, 0.3, 0.4);
  b.Set(2, 1, 0.1, 0.2, 0.3, 0.5);
  EXPECT_EQ(a, b);  // other formats three
  EXPECT_NE(a, OzColorInfo(kRed));
  // The opposite of OzStrokeTypeInfo, where two values with no kind are equal.
  EXPECT_NE(OzColorInfo(), OzColorInfo());  // no kind: never equal
}

TEST(OzColorInfo, NamesAreCutTo63Units) {
  unsigned char longName[101] = {100};
  for (int i = 1; i <= 100; i++) longName[i] = 'x';
  OzColorInfo c(longName);
  int n = 0;
  while (c.GetName()[n]) n++;
  EXPECT_EQ(n, 63);
}

TEST(OzColorInfo, ACutNameNeverEndsInsideASurrogatePair) {
  // 62 units, then U+1F600 across the 63rd and 64th: the pair is left out whole.
  std::u16string name(62, u'x');
  name += u"\U0001F600tail";
  auto length = [](const UniChar* u) {
    int n = 0;
    while (u[n]) n++;
    return n;
  };
  OzColorInfo c;
  c.SetName(PMString(reinterpret_cast<const UniChar*>(name.data()), int32_t(name.size())));
  EXPECT_EQ(length(c.GetName()), 62);
  OzStrokeTypeInfo s;
  s.SetName(PMString(reinterpret_cast<const UniChar*>(name.data()), int32_t(name.size())));
  EXPECT_EQ(length(s.GetName()), 62);
}

TEST(OzColorInfo, TintsOwnTheirBasesOnce) {
  // Nested tints, copied and assigned: each value deletes its own bases (ASan checks).
  auto* inner = new OzColorInfo(kRed);
  auto* middle = new OzColorInfo;
  // A successful Set takes ownership of the base, so the chain is built from the inside out with
  // new: 30 over 50 over Red.
  ASSERT_TRUE(middle->Set(inner, 50));
  OzColorInfo tint;
  ASSERT_TRUE(tint.Set(middle, 30));
  {
    OzColorInfo copy(tint);
    EXPECT_EQ(copy, tint);
    // Equal, yet at different addresses: the copy has cloned the base, because a shared one would
    // be deleted twice.
    EXPECT_NE(copy.GetBase(), tint.GetBase());
    OzColorInfo assigned;
    assigned.Set(kOzStdColorBlack);
    assigned = copy;
    EXPECT_EQ(assigned, tint);
    // The target owns the source here, so assignment must copy it before deleting the old base.
    // The result is what middle held, a tint of 50 over Red.
    assigned = *assigned.GetBase();  // from its own base
    EXPECT_EQ(assigned.GetKind(), OzColorInfo::kTint);
    EXPECT_EQ(assigned.GetTint(), 50);
  }
  // A null base changes nothing; a tint always keeps a base.
  EXPECT_FALSE(tint.Set(nullptr, 10));
  EXPECT_EQ(tint.GetKind(), OzColorInfo::kTint);
  EXPECT_EQ(tint.GetTint(), 30);
  // Refused, since a value that owned itself would be deleted through its own base.
  EXPECT_FALSE(tint.Set(&tint, 10));
  tint.release();
  EXPECT_EQ(tint.GetBase(), nullptr);
  EXPECT_EQ(tint.GetKind(), OzColorInfo::kNone);
  // Setting another kind drops the base.
  OzColorInfo t2;
  t2.Set(new OzColorInfo(kRed), 20);
  t2.Set(kOzStdColorPaper);
  EXPECT_EQ(t2.GetBase(), nullptr);
}

TEST(OzStrokeTypeInfo, RangeAndEquality) {
  OzStrokeTypeInfo s;
  EXPECT_TRUE(s.Set(OzStdStrokeType(3)));
  EXPECT_FALSE(s.Set(OzStdStrokeType(11)));
  EXPECT_EQ(s.GetStdStrokeType(), 3);
  EXPECT_EQ(s.GetKind(), OzStrokeTypeInfo::kStandard);
  OzStrokeTypeInfo a, b;
  EXPECT_EQ(a, b);  // both none
  a.Set(PMString("Dotted"));
  b.Set(PMString("DOTTED"));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, s);
}

TEST(OzTextWrapInfo, SetModeKeepsFurtherRealsAndLastFlags) {
  OzTextWrapInfo w;
  EXPECT_EQ(w.mWrapSide, 5);
  // The fields start away from their reset values so that a reset shows. SetMode puts mWrapSide
  // back to 5 and zeroes the offsets and the first three flags, while mReals[2] and the last two
  // flags survive.
  w.mWrapSide = 2;
  for (int i = 0; i < 4; i++) w.mOffsets[i] = i + 1;
  for (int i = 0; i < 3; i++) w.mReals[i] = 10 + i;
  for (int i = 0; i < 5; i++) w.mFlags[i] = 1;
  w.SetMode(3);
  EXPECT_EQ(w.mMode, 3);
  EXPECT_EQ(w.mWrapSide, 5);
  for (double o : w.mOffsets) EXPECT_EQ(o, 0);
  EXPECT_EQ(w.mReals[2], 12);
  EXPECT_EQ((std::vector<int>{w.mFlags[0], w.mFlags[1], w.mFlags[2], w.mFlags[3], w.mFlags[4]}),
            (std::vector<int>{0, 0, 0, 1, 1}));
}

TEST(OzRefCountedObject, LastReleaseDeletes) {
  // Static because the methods of a local struct cannot use the function's automatic variables.
  static int deleted = 0;
  struct Counted : OzRefCountedObject {
    ~Counted() override { deleted++; }
  };
  auto* c = new Counted;
  // A new object already counts one reference, so this makes two and the second Release deletes
  // it.
  c->AddRef();
  c->Release();
  EXPECT_EQ(deleted, 0);
  c->Release();
  EXPECT_EQ(deleted, 1);
}

}  // namespace
